// The character protocol's server messages: the receiving operations of the
// character client and its state modules, as the message handlers call them.
//
// Every server message of the character rows (ids 48 to 252; none for 78, 84
// and 126) has one handler, which only unpacks the message and calls its
// receiving operation: fields in order, a text as its zero-terminated units, a
// list as its count and values, a point followed by its plane as one
// CharRecvPoint. A field that carries a float arrives as its 32-bit pattern.
// Handlers accept every message the message layer decodes (the layer already
// refuses counts above a field's room and texts longer than theirs).
//
// The operations sit in one table (charrecvtable.cpp), beside the map of
// every receive id to the part of the client that handles it. Game thread
// only.
#pragma once

#include <cstdint>

#include "game/char/charmsg.h"

// Declares the calls through which decoded character messages change the client's state. A message
// reaches its handler by the rows of ICharMsgGetRecvRows; the handler turns the fields into plain
// arguments and calls through the table in use, either the client's own or the one given to
// CharCliSetTestHooks. The operations are bare function pointers without a context argument, so
// each has to find its state by itself, and replacing the table redirects the handlers without
// touching them. Some messages call two operations in a fixed order, while 114 and 115 share one.
// The routes answer a separate question: which part of the client the handler of an id belongs to.
struct MsgRecvRow;

enum : uint32_t {
    // Ids 48 to 252 are 205 numbers, and the three without a row (78, 84 and 126) leave 202.
    // Adding or dropping a message changes this count together with the receive rows and the
    // routes.
    CHAR_RECV_MESSAGES = 202,
    // The stride of the records given to CharCliOnTriple: record i starts at records + i * 30, so
    // record 2 starts at word 60. A full message of 32 entries is 960 words.
    CHAR_RECV_HERO_RECORD_WORDS = 30,       // a hero record of message 119
    CHAR_RECV_HERO_ENTRIES = 32,            // entries of message 119
    // The upper bound of knotCount in CharCliOnQuad. The message layer refuses a larger count
    // before the handler runs, so storage for 16 knots is enough.
    CHAR_MAX_DRAW_MINIMAP_KNOT_COUNT = 16,  // knots of message 144
    MONSTER_COMPOSITE_MAX_DWORDS = 8,       // values of message 86
    CHAR_RECV_DIALOG_NUMBERS = 16,          // numbers of message 198
    CHAR_RECV_ATTRIB_WORDS = 48,            // attribute words of message 58
    // Counts words, while CharCliOnMissionBits is given byte counts: a full list of 32 words
    // arrives with a count of 128.
    CHAR_RECV_MISSION_WORDS = 32,           // each list of message 147
};

// A map point and its plane.
struct CharRecvPoint {
    // Real floats, already converted, unlike the floatValue parameters of the operations, which
    // are still bit patterns in a uint32_t. The two need different treatment even when they arrive
    // in the same call, as in CharCliOnAgentPointValue.
    float x;
    float y;
    uint32_t plane;
};

// The player record of message 88; primary is slot 3 of the appearance word.
struct CharRecvPlayer {
    uint32_t appearance;
    uint32_t primaryProfession;
    uint32_t secondaryProfession;
    uint32_t flags;
};

// A hero of the pool (messages 114 and 115; 114 carries no look, dyes or name:
// look source 0, zero words and an empty name).
struct CharRecvHeroData {
    // Identifies the hero in the pool and is a different number from the agent id a hero gets in
    // HeroActivate. HeroEnable, HeroDisable and HeroSetValueB take this one.
    uint32_t hero;
    uint32_t level;
    uint32_t primaryProfession;
    uint32_t secondaryProfession;
    uint32_t valueA;
    uint32_t valueB;
    uint32_t valueC;
    uint32_t disabled;
    // Is 0 for message 114, where the zero words in look and dye mean that no look was sent, not
    // that the hero has a look made of zeros.
    uint32_t lookSource;
    uint32_t look[5];
    uint32_t dye[5];
    // Points at a zero-terminated text. Message 114 gives an empty text and not null, so the name
    // can be read in both cases. Copying the struct copies the pointer and not the text, so an
    // operation that keeps the name must copy its characters.
    const wchar_t* name;
};

// The number after a member is the id of the message that calls it. Nearly all arguments are
// uint32_t whatever their width in the message, so the compiler does not catch swapped arguments.
// Member order matters as well to a table filled by position: CharCliSkillOnPendingRemove,
// CharCliSkillOnRechargeEnd and CharCliSkillOnDisable have the same signature, and exchanging them
// would still compile. The struct can be copied, so a test can take a copy of CharCliGetRecvOps()
// and replace a single member.
struct CharCliRecvOps {
    void (*CharCliOnAcctNameData)(const wchar_t* name, uint32_t value1, uint32_t value2,
                                  uint32_t value3, uint32_t value4, uint32_t value5,
                                  uint32_t value6);  // 48
    void (*CharCliOnAcctName)(const wchar_t* name);  // 49
    void (*CharCliOnAcctValues)(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                                uint32_t value5, uint32_t value6);                            // 50
    void (*CharCliOnServerString)(const wchar_t* text);                                       // 51
    void (*CharCliOnPartyValue)(uint32_t player, uint32_t agent);                             // 52
    // Both values are float bit patterns and must be reinterpreted by copying the bits, not
    // converted as numbers. 1.0f arrives as 0x3F800000; a plain cast to float would turn that into
    // 1065353216. The same holds for the other parameters named floatA, floatB, floatValue or
    // floatRate.
    void (*CharCliOnAgentFloats)(uint32_t agent, uint32_t floatValue, uint32_t floatValue2);  // 53
    void (*CharAttribOnAck)(uint32_t agent, uint32_t sequence);                               // 54
    void (*CharAttribOnCreate)(uint32_t agent, uint32_t pointsAvailable,
                               uint32_t pointsTotal);                           // 55
    void (*CharAttribOnPointsAvail)(uint32_t agent, uint32_t pointsAvailable);  // 56
    void (*CharAttribOnPointsTotal)(uint32_t agent, uint32_t pointsTotal);      // 57
    // Sends base and value of one attribute. CharAttribOnSetAll (58) sends the same two for
    // several attributes in parallel arrays: ids[i], bases[i] and values[i] belong together, and
    // the one count covers all three.
    void (*CharAttribOnSetOne)(uint32_t agent, uint32_t attribute, uint32_t base,
                               uint32_t value);  // 59
    void (*CharCliOnNotice)(const wchar_t* text, const wchar_t* text2, uint32_t byte,
                            uint32_t value);       // 60
    void (*CharCliOnAgentRemove)(uint32_t agent);  // 61
    // The first two arguments are both agents, here with the target first. BuffTargetAdd puts the
    // agent it is about first and the source second, so the two argument lists cannot be exchanged
    // although their types are identical.
    void (*BuffSourceAdd)(uint32_t targetAgent, uint32_t agent, uint32_t skill, uint32_t value,
                          uint32_t buffId);                     // 62
    // Finds the entry by agent and buffId, with no skill to go by, so buffId has to be kept when
    // the entry is added. BuffTargetRemove and BuffTargetExtendTimed rely on it in the same way.
    void (*BuffSourceRemove)(uint32_t agent, uint32_t buffId);  // 63
    void (*BuffTargetAdd)(uint32_t agent, uint32_t sourceAgent, uint32_t skill, uint32_t value,
                          uint32_t buffId);  // 64
    // Takes a duration where BuffTargetAdd takes a source agent, and the arguments after the agent
    // are shifted by one: skill is second here and third there. Both signatures are five uint32_t,
    // so a mix-up compiles.
    void (*BuffTargetAddTimed)(uint32_t agent, uint32_t skill, uint32_t value, uint32_t buffId,
                               uint32_t duration);  // 65
    void (*BuffTargetExtendTimed)(uint32_t agent, uint32_t value, uint32_t buffId,
                                  uint32_t duration);                                   // 66
    void (*BuffTargetRemove)(uint32_t agent, uint32_t buffId);                          // 67
    void (*CharCliOnFloatPair)(uint32_t floatA, uint32_t floatB);                       // 68
    void (*CharCliOnFloatPairAgent)(uint32_t floatA, uint32_t floatB, uint32_t agent);  // 69
    void (*CharCliOnFloatPairPoint)(uint32_t floatA, uint32_t floatB,
                                    const CharRecvPoint& position);  // 70
    void (*CharCliOnAgentByte)(uint32_t agent, uint32_t byte);       // 71
    // Brings everything about the quest at once: place, flags and texts. The later messages each
    // carry a part of it under the same quest id: 76, 80 and 82 a point and map without text, 79
    // the flags and texts without a place, 75 and 83 other texts. Name, objective and log text are
    // adjacent pointers of one type, so their order has to be kept.
    void (*CharCliOnQuestAdd)(uint32_t quest, const CharRecvPoint& position, uint32_t map,
                              uint32_t flags, const wchar_t* name, const wchar_t* objective,
                              const wchar_t* logText, uint32_t logValue);      // 72
    void (*CharCliOnQuestDone)(uint32_t quest);                                // 73
    // listCount is the number of 32-bit values in list, not of bits or quests: 4 values hold 128
    // bits. CharCliOnLocationBits counts in the same way, but CharCliOnMissionBits counts bytes.
    void (*CharCliOnQuestDoneBits)(uint32_t listCount, const uint32_t* list);  // 74
    void (*CharCliOnQuestDescription)(uint32_t quest, const wchar_t* text,
                                      const wchar_t* text2);  // 75
    void (*CharCliOnQuestMarker)(uint32_t quest, const CharRecvPoint& position,
                                 uint32_t map);                                           // 76
    void (*CharCliOnCompletionReward)(uint32_t value, uint32_t value2, uint32_t value3);  // 77
    // Carries no point or map, so whatever place is held for the quest has to come from one of the
    // messages that do carry one. The last four arguments match those of CharCliOnQuestAdd.
    void (*CharCliOnQuestInfo)(uint32_t quest, uint32_t flags, const wchar_t* name,
                               const wchar_t* objective, const wchar_t* logText,
                               uint32_t logValue);  // 79
    void (*CharCliOnQuestMarkerMove)(uint32_t quest, const CharRecvPoint& position,
                                     uint32_t map);  // 80
    void (*CharCliOnQuestRemove)(uint32_t quest);    // 81
    void (*CharCliOnQuestActive)(uint32_t quest, const CharRecvPoint& position,
                                 uint32_t map);                          // 82
    void (*CharCliOnQuestSummary)(uint32_t quest, const wchar_t* text);  // 83
    void (*CharCliOnMonsterClass)(uint32_t monsterIndex, uint32_t value, uint32_t value2,
                                  uint32_t value3, uint32_t appearance, uint32_t value4,
                                  uint32_t profession, uint32_t level, const wchar_t* name);  // 85
    void (*CharCliOnPlayerCharName)(uint32_t index, const wchar_t* name);                     // 87
    void (*CharCliOnPlayerRemove)(uint32_t index);                                            // 89
    void (*CharCliOnClientFlags)(uint32_t clientFlags);                                       // 90
    void (*CharCliOnAgentLink)(uint32_t agent, uint32_t secondAgent, uint32_t value);         // 91
    // Carries text without a sender, while the next three (93 to 95) carry a sender or a tag
    // without the message's text. No argument links a piece to its sender, so the connection can
    // come from the order of arrival alone, and that order must be preserved.
    void (*CharCliOnMessageTextPiece)(const wchar_t* text);                                   // 92
    void (*CharCliOnPlayerMessage)(uint32_t player, uint32_t channel);                        // 93
    void (*CharCliOnAgentMessage)(uint32_t agent, uint32_t value, const wchar_t* name);       // 94
    void (*CharCliOnNamedMessage)(uint32_t value, const wchar_t* senderName,
                                  const wchar_t* tag);                                     // 95
    void (*CharCliOnPlayerNotice)(uint32_t player, uint32_t value);                        // 96
    // Changes one hotkey, with on as its new state. CharCliSkillOnSlotFlags replaces the separate
    // hotkey and state by one mask for the agent.
    void (*CharCliSkillOnSlotFlag)(uint32_t agent, uint32_t hotkey, uint32_t on);          // 99
    void (*CharCliSkillOnSlotFlags)(uint32_t agent, uint32_t mask);                        // 100
    void (*CommandMoveToPoint)(uint32_t agent, const CharRecvPoint& position);             // 101
    void (*CharCliOnObjectivePoint)(const CharRecvPoint& position);                        // 102
    void (*CharCliSkillOnActivate)(uint32_t agent, uint32_t skill, uint32_t copy);         // 103
    // Names no skill or copy, unlike CharCliSkillOnActivate, so the activation that ends has to be
    // found from the agent alone.
    void (*CharCliSkillOnActivateEnd)(uint32_t agent);                                     // 104
    void (*CharCliOnPreloadFile)(uint32_t fileId);                                         // 105
    void (*CharCliOnScaledValue)(uint32_t value, uint32_t value2);                         // 106
    void (*CharCliOnCompletionRewardB)(uint32_t value, uint32_t value2, uint32_t value3);  // 107
    void (*CharCliOnEquipPair)(uint32_t agent, uint32_t item, uint32_t item2);             // 108
    // Nine items in fixed positions with no count or slot numbers, so the position of an argument
    // is all that tells the items apart. CharCliOnEquipOne names its slot instead.
    void (*CharCliOnEquipAll)(uint32_t agent, uint32_t item0, uint32_t item1, uint32_t item2,
                              uint32_t item3, uint32_t item4, uint32_t item5, uint32_t item6,
                              uint32_t item7, uint32_t item8);                // 109
    void (*CharCliOnEquipOne)(uint32_t agent, uint32_t slot, uint32_t item);  // 110
    void (*CharCliOnPartyFormationFlag)(uint32_t byte);                       // 111
    void (*CharCliOnHenchmanAdd)(uint32_t agent);                             // 112
    // Brings the hero number and the agent id together, and this pairing is needed later:
    // HeroDeactivate, HeroSetAiMode and HeroSetTarget identify the hero by agent, while
    // HeroDisable, HeroEnable and HeroSetValueB use the hero number. Both are uint32_t, so passing
    // the wrong one compiles.
    void (*HeroActivate)(uint32_t hero, uint32_t agent, uint32_t inventoryId,
                         uint32_t aiMode);                  // 113
    void (*HeroDeactivate)(uint32_t agent);                 // 116
    void (*HeroDisable)(uint32_t hero);                     // 117
    void (*HeroEnable)(uint32_t hero);                      // 118
    void (*HeroSetValueB)(uint32_t hero, uint32_t valueB);  // 120
    void (*CharCliOnHint)(uint32_t hintId, const wchar_t* text, uint32_t seconds, uint32_t value,
                          uint32_t value2);               // 121
    void (*CharCliOnValueE0)(uint32_t value);             // 122
    void (*CharCliOnCharacterValue)(uint32_t value);      // 123
    void (*CharCliOnIgnoredValue)(uint32_t inventoryId);  // 124
    void (*CharCliOnRecordA1)(uint32_t value, const wchar_t* text, uint32_t value2,
                              uint32_t value3);                                       // 125
    // Works like 92 and 93: the piece has no agent, and CharCliOnDialogText (128) gives the agent
    // without any text, so the order of the two messages is what joins them.
    void (*CharCliOnDialogTextPiece)(const wchar_t* text);                            // 127
    void (*CharCliOnDialogText)(uint32_t agent);                                      // 128
    void (*CharCliOnSkillNotice)(uint32_t agent, uint32_t skill);                     // 129
    void (*CharCliOnAgentNotice)(uint32_t agent, uint32_t kind, uint32_t value);      // 130
    // Adds a batch of values and says nothing about how many more will come, so a batch must not
    // be taken for the whole list. The end of a list shows in a separate flush message such as
    // 132.
    void (*CharCliOnListAppend0)(uint32_t listCount, const uint32_t* list);           // 131
    void (*CharCliOnListFlush0)(uint32_t value);                                      // 132
    void (*CharCliOnListFlushPairs)(uint32_t value);                                  // 133
    void (*AvManagerReusableRemove)(uint32_t value);                                  // 135
    void (*CharCliOnMapInitData)(uint32_t listCount, const uint32_t* list);           // 137
    void (*CharCliOnMapInitStart)(uint32_t value, uint32_t value2, uint32_t value3);  // 138
    void (*CharCliOnMapExplore)(uint32_t value, uint32_t value2);                     // 139
    // Sets the whole marker under its id. Messages 142 and 143 change value1 and value3 alone;
    // value2, the point and the label have no such message and arrive with this one.
    void (*CharCliOnMarkerSet)(uint32_t marker, const CharRecvPoint& position, uint32_t value1,
                               uint32_t value2, uint32_t value3, const wchar_t* label);  // 140
    void (*CharCliOnMarkerRemove)(uint32_t marker);                                      // 141
    void (*CharCliOnMarkerValue1)(uint32_t marker, uint32_t value1);                     // 142
    void (*CharCliOnMarkerValue3)(uint32_t marker, uint32_t value3);                     // 143
    void (*CharCliOnAgentCounter)(uint32_t agent, uint32_t counter);                     // 146
    void (*CharCliOnMissionBit)(uint32_t mission, uint32_t flags);                       // 148
    void (*CharCliOnCompletionRecord)(uint32_t value, uint32_t value2, uint32_t value3,
                                      uint32_t value4, uint32_t value5);  // 149
    void (*CharCliOnCompletion)(uint32_t medal, const wchar_t* text);     // 150
    void (*CharCliOnCompletionEntry)(uint32_t kind, uint32_t value, uint32_t value2,
                                     uint32_t value3);                                       // 151
    void (*CharCliOnMissionMark)(uint32_t mission, uint32_t value);                          // 152
    void (*CharCliOnAgentLook)(uint32_t agent, uint32_t infoOverride);                       // 153
    void (*CharCliOnAgentName)(uint32_t agent, const wchar_t* name);                         // 154
    void (*MoraleSet)(uint32_t agent, uint32_t morale);                                      // 155
    void (*CharCliOnAgentPoolMax)(uint32_t agent, uint32_t floatValue, uint32_t floatRate);  // 156
    void (*CharCliOnValues0C)(uint32_t agent, const wchar_t* name, uint32_t byte,
                              const wchar_t* text);  // 157
    // Has kind first and agent second, as CharCliOnAgentFloat (162) does with an identical
    // signature. CharCliOnAgentNotice (130) has them the other way round, so the order must be
    // checked for each operation.
    void (*CharCliOnAgentValue)(uint32_t kind, uint32_t agent, uint32_t sourceAgent,
                                uint32_t value);  // 159
    void (*CharCliOnAgentView160)(const CharRecvPoint& position, uint32_t agent, uint32_t value,
                                  uint32_t value2, uint32_t value3);  // 160
    void (*CharCliOnAgentFloat)(uint32_t kind, uint32_t agent, uint32_t sourceAgent,
                                uint32_t value);  // 162
    void (*CharCliOnAgentPointValue)(uint32_t agent, const CharRecvPoint& position,
                                     uint32_t floatValue, uint32_t index, uint32_t value,
                                     uint32_t byte);                 // 163
    void (*CharCliOnValues17)(uint32_t agent, const wchar_t* text);  // 164
    void (*CharCliOnAgentProfessions)(uint32_t agent, uint32_t profession,
                                      uint32_t profession2);                            // 165
    void (*CharCliOnAgentPair)(uint32_t agent, uint32_t value, uint32_t value2);        // 166
    void (*CharCliOnMapSound)(const CharRecvPoint& position, uint32_t value);           // 167
    void (*CharCliOnAgentFile)(uint32_t agent, uint32_t fileId);                        // 168
    void (*CharCliOnAgentDisplay)(uint32_t agent, uint32_t teamToken, uint32_t index);  // 169
    void (*CharCliOnTextsClear)();                                                      // 170
    void (*CharCliOnAgentClass)(uint32_t agent, uint32_t index);                        // 173
    void (*CharCliOnOwnPlayerName)(const wchar_t* name);                                // 174
    void (*CharCliOnGroupValue)(uint32_t player, uint32_t value);                       // 175
    void (*CharCliOnGroupLeader)(uint32_t player, uint32_t targetPlayer);               // 176
    // Pet and owner are both agent ids, with the pet first. Later messages name the pet by
    // petAgent alone, and aiMode given here can be changed by message 97 through PetSetAiMode.
    void (*PetAdd)(uint32_t petAgent, uint32_t ownerAgent, const wchar_t* name, uint32_t value1,
                   uint32_t value2, uint32_t aiMode);                                      // 177
    void (*PetRemove)(uint32_t petAgent);                                                  // 178
    void (*PetRename)(uint32_t petAgent, const wchar_t* name);                             // 179
    // The one list in the table made of uint8_t, so here the count really is the size in bytes and
    // no scaling is needed.
    void (*CharCliOnPrefData)(uint32_t bytesCount, const uint8_t* bytes);                  // 180
    void (*OnProfessionSecondaryBits)(uint32_t agent, uint32_t secondaryBits);             // 181
    void (*CharCliOnFlag146)();                                                            // 183
    void (*CharCliOnInfoLine)(const wchar_t* text, uint32_t value);                        // 184
    void (*CharCliOnInfoClear)();                                                          // 185
    // Creates or fills the entry under id. The two that follow refer to it by id alone: 187 has no
    // further data, and 188 has the text but no value, so the value must come from here.
    void (*CharCliOnTextEntry)(uint32_t id, uint32_t value, const wchar_t* text);          // 186
    void (*CharCliOnTextEntryMark)(uint32_t id);                                           // 187
    void (*CharCliOnTextEntryText)(uint32_t id, const wchar_t* text);                      // 188
    void (*CharCliOnAgentValueShort)(uint32_t agent);                                      // 189
    // Delivers score words in batches, without a total. CharCliOnScores (192) and
    // CharCliOnScoreUpdate (193) carry a slice count or index and a column mask but no scores, so
    // the data they speak of has to come through this call.
    void (*CharCliOnScoreListAppend)(uint32_t scoreDataCount, const uint32_t* scoreData);  // 190
    void (*CharCliOnValues158)(uint32_t value, uint32_t value2, uint32_t value3,
                               const wchar_t* text, const wchar_t* text2);        // 191
    void (*CharCliOnScores)(uint32_t sliceCount, uint32_t columnsetMask);         // 192
    void (*CharCliOnScoreUpdate)(uint32_t sliceIndex, uint32_t columnsetMask);    // 193
    void (*CharCliOnDialogValue)(uint32_t kind, uint32_t value);                  // 194
    void (*CharCliOnDialogAgent)(uint32_t agent);                                 // 195
    void (*CharCliOnDialogButton)(uint32_t kind, const wchar_t* text);            // 196
    void (*CharCliOnDialogNotice)(uint32_t byte, uint32_t value);                 // 197
    void (*CharCliOnDialogPair)(uint32_t kind, uint32_t value, uint32_t value2);  // 199
    void (*CharCliOnDialogByte)(uint32_t kind, uint32_t byte);                    // 200
    void (*CharCliOnDialogFloatList)(uint32_t kind, uint32_t floatValue);         // 201
    void (*CharCliOnDialogFlagList)(uint32_t kind);                               // 202
    void (*CharCliOnDialogClose)(uint32_t byte);                                  // 203
    void (*CharCliOnDialogKinded)(uint32_t kind, uint32_t value, uint32_t byte,
                                  uint32_t byte2);                          // 204
    void (*CharCliOnDialogCost)(uint32_t value, uint32_t value2);           // 205
    void (*CharCliSkillOnAdrenalineGain)(uint32_t agent, uint32_t amount);  // 206
    void (*CharCliSkillOnAdrenalineClear)(uint32_t agent);                  // 207
    void (*CharCliSkillOnAdrenalineSet)(uint32_t agent, uint32_t skill, uint32_t copy,
                                        uint32_t value);                                   // 208
    // Gives no amount, so how much to take off has to be known on the client's side.
    // CharCliSkillOnAdrenalineSet, by contrast, brings the value itself.
    void (*CharCliSkillOnAdrenalineSpend)(uint32_t agent, uint32_t skill, uint32_t copy);  // 209
    void (*CharCliSkillOnOwnedSkillBytes)(uint32_t listCount, const uint32_t* list);       // 210
    void (*CharCliOnListFlushSkills)();                                                    // 211
    void (*CharCliOnSkillListDone)();                                                      // 212
    void (*CharCliSkillOnReplace)(uint32_t targetSkill, uint32_t sourceSkill,
                                  uint32_t sourceCopy);                      // 213
    void (*CharCliOnListAppend1)(uint32_t listCount, const uint32_t* list);  // 215
    void (*CharCliSkillOnHotkeySet)(uint32_t agent, uint32_t hotkey, uint32_t skill,
                                    uint32_t copy);  // 216
    // Skills and copies are two lists with a count each, and nothing in the signature makes the
    // counts equal. Each array may be read only up to its own count, so pairing skills[i] with
    // copies[i] needs i below both.
    void (*CharCliSkillOnBarSet)(uint32_t agent, uint32_t skillsCount, const uint32_t* skills,
                                 uint32_t copiesCount, const uint32_t* copies,
                                 uint32_t createFlag);                            // 217
    void (*CharCliSkillOnOwnedSkills)(uint32_t listCount, const uint32_t* list);  // 218
    void (*CharCliSkillOnSkillAdd)(uint32_t skill, uint32_t copies);              // 219
    void (*CharCliSkillOnSkillCopies)(uint32_t skill, uint32_t copies);           // 220
    void (*CharCliSkillOnSkillRemove)(uint32_t skill);                            // 221
    void (*CharCliOnPrefReset)(uint32_t agent, uint32_t value);                   // 222
    // Picks its list by listSelector, where 131 and 215 have one operation per list. Like them it
    // adds a batch, so earlier batches have to stay in place until a flush.
    void (*CharCliOnListAppend)(uint32_t listSelector, uint32_t numbersCount,
                                const uint32_t* numbers);                                // 223
    void (*CharCliOnListFlushBoth)(uint32_t value);                                      // 224
    void (*CharCliSkillOnPendingRemove)(uint32_t agent, uint32_t skill, uint32_t copy);  // 225
    void (*CharCliSkillOnRechargeStart)(uint32_t agent, uint32_t skill, uint32_t copy,
                                        uint32_t seconds);                             // 228
    void (*CharCliSkillOnRechargeEnd)(uint32_t agent, uint32_t skill, uint32_t copy);  // 229
    void (*CharCliSkillOnDisable)(uint32_t agent, uint32_t skill, uint32_t copy);      // 230
    // Gives both the full length and what is left of it, so a recharge already under way can be
    // shown at the right point. CharCliSkillOnRechargeStart has a single duration and suits one
    // that begins now.
    void (*CharCliSkillOnRecharge)(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t total,
                                   uint32_t remaining);  // 231
    // Fifteen values told apart by position alone. Two swapped arguments compile and would put
    // values under the wrong stats, so the order must match from the message through to the
    // implementation.
    void (*CharCliOnStats)(uint32_t stat0, uint32_t stat1, uint32_t stat2, uint32_t stat3,
                           uint32_t stat4, uint32_t stat5, uint32_t stat6, uint32_t stat7,
                           uint32_t stat8, uint32_t stat9, uint32_t stat10, uint32_t stat11,
                           uint32_t stat12, uint32_t stat13, uint32_t stat14);  // 232
    void (*CharCliOnStatExtra0)(uint32_t value);                                // 233
    void (*CharCliOnStatExtra1)(uint32_t value);                                // 234
    void (*CharCliOnStatExtra2)(uint32_t value);                                // 235
    void (*CharCliOnStatExtra3)(uint32_t value);                                // 236
    void (*CharCliOnStatDelta)(uint32_t stat, uint32_t delta);                  // 237
    void (*CharCliOnVisFlags)(uint32_t bits, uint32_t mask);                    // 238
    void (*CharCliOnAgentStatus)(uint32_t agent, uint32_t status);              // 239
    void (*CharCliOnAgentStatusSet)(uint32_t agent, uint32_t status);           // 240
    void (*CharCliOnTeamToken)(uint32_t teamToken);                             // 241
    void (*CharCliOnTitleTrack)(uint32_t trackId, uint32_t flags, uint32_t tier,
                                const wchar_t* name);               // 242
    void (*CharCliOnPlayerValue)(uint32_t player, uint32_t value);  // 243
    void (*CharCliOnTitleValue)(uint32_t titleId, uint32_t value);  // 244
    void (*CharCliOnTitle)(uint32_t titleId, uint32_t word1, uint32_t word2, uint32_t word3,
                           uint32_t word4, uint32_t word5, uint32_t word6, uint32_t word7,
                           uint32_t word8, const wchar_t* name, const wchar_t* description);  // 245
    void (*CharCliOnPairBB)(uint32_t value, uint32_t value2);                                 // 246
    void (*CharCliOnAgentForget)(uint32_t agent);                                             // 247
    void (*CharCliOnLocationBits)(uint32_t listCount, const uint32_t* list);                  // 249
    void (*CharCliOnLocationBit)(uint32_t locationBit, uint32_t value, uint32_t value2);      // 250
    void (*CharCliOnEffectCount)(uint32_t effectCount, uint32_t effectMode);                  // 251
    void (*CharCliOnNamedValue)(const wchar_t* name, uint32_t byte);                          // 252
    // Hand-unpacked rows.
    void (*CharAttribOnSetAll)(uint32_t agent, uint32_t count, const uint32_t* ids,
                               const uint32_t* bases, const uint32_t* values);               // 58
    // count is at most MONSTER_COMPOSITE_MAX_DWORDS (8) and can be smaller, so values must be read
    // up to count and not to the limit.
    void (*CharCliOnMonsterValues)(uint32_t index, uint32_t count, const uint32_t* values);  // 86
    void (*CharCliOnPlayerAdd)(uint32_t playerIndex, uint32_t agent, const CharRecvPlayer& info,
                               const wchar_t* name);         // 88
    // Message 97 calls this and then PetSetAiMode with the same agent, without first deciding
    // whether it is a hero or a pet. Each of the two must therefore accept an agent that is not
    // its own kind and leave it alone. Message 98 does the same with the target pair.
    void (*HeroSetAiMode)(uint32_t agent, uint32_t aiMode);  // 97, then PetSetAiMode
    void (*PetSetAiMode)(uint32_t agent, uint32_t aiMode);
    void (*HeroSetTarget)(uint32_t agent, uint32_t targetAgent);  // 98, then PetSetTarget
    void (*PetSetTarget)(uint32_t agent, uint32_t targetAgent);
    // Serves both messages through one struct, so the operation is not told which of them arrived;
    // what 114 lacks shows only in the zero words and the empty name.
    void (*HeroDataAdd)(const CharRecvHeroData& data);  // 114, 115
    // records: count records of CHAR_RECV_HERO_RECORD_WORDS words.
    void (*CharCliOnTriple)(uint32_t value, uint32_t count, const uint32_t* records);  // 119
    // The first three fields, then the three groups of five values.
    void (*AvManagerReusableAdd)(uint32_t value0, uint32_t value1, uint32_t value2,
                                 const uint32_t* group32, const uint32_t* group16,
                                 const uint32_t* group8);  // 134
    // The two arrays come without counts and have different types: vec3 is still 32-bit words,
    // position is real floats. Reading vec3 as numbers needs the same bit copy as other float
    // patterns, and position must not get it.
    void (*AvManagerReusableUpdate)(uint32_t value, const uint32_t* vec3,
                                    const float* position);  // 136
    void (*CharCliOnQuad)(uint32_t player, uint32_t value, uint32_t knotCount,
                          const CharMsgKnot* knots);                       // 144
    // Passes one knot by pointer, not a list; reading point[1] would go past it. CharCliOnQuad has
    // the same pointer type but gives a count with it.
    void (*CharCliOnPairValue)(const CharMsgKnot* point, uint32_t value);  // 145
    // Five (byte count, values) pairs.
    void (*CharCliOnMissionBits)(uint32_t bytes0, const uint32_t* bits0, uint32_t bytes1,
                                 const uint32_t* bits1, uint32_t bytes2, const uint32_t* bits2,
                                 uint32_t bytes3, const uint32_t* bits3, uint32_t bytes4,
                                 const uint32_t* bits4);                 // 147
    void (*ObserverObserveAgent)(uint32_t agent, uint32_t value);        // 171
    void (*ObserverObserveLocation)(uint32_t location, uint32_t value);  // 172
    // Message 171 makes this call after ObserverObserveAgent and only with its flag set, so
    // observing an agent does not by itself select it.
    void (*AvSetSelectedAgent)(uint32_t agent);  // 171 with its flag set, 172
    void (*ProfessionSet)(uint32_t agent, uint32_t primaryProfession, uint32_t secondaryProfession,
                          uint32_t flags);                   // 182
    // Receives the agent but not the professions, so it can learn the new ones only from state
    // that ProfessionSet has stored. Calling it first would leave the attributes working from the
    // old professions.
    void (*CharAttribOnProfessionsChanged)(uint32_t agent);  // 182, after ProfessionSet
    // numbers holds count values, at most CHAR_RECV_DIALOG_NUMBERS (16); the separate value
    // argument is not part of the list.
    void (*CharCliOnDialogList)(uint32_t kind, uint32_t value, uint32_t count,
                                const uint32_t* numbers);                             // 198
    void (*CharCliSkillOnPendingAdd)(uint32_t agent, uint32_t skill, uint32_t copy);  // 227
};

// Replaces the table of receiving operations (tests record the calls); null
// restores the client's own.
void CharCliSetTestHooks(const CharCliRecvOps* ops);

// The client's own table.
const CharCliRecvOps* CharCliGetRecvOps();

// The 202 receive rows, as registered on protocol 0.
const MsgRecvRow* ICharMsgGetRecvRows(unsigned* count);

// Where the handler of each server message belongs: one of the client's
// state parts (players and names; agent values and looks; server texts and
// dialogs; quests and the map; stats and titles), or a forwarding handler
// that passes its fields unchanged to the operations named in order
// (space-separated; 171 calls its second only when the flag field is set).
enum CharRoutePart : uint32_t {
    CHAR_ROUTE_PLAYERS,
    CHAR_ROUTE_VALUES,
    CHAR_ROUTE_TEXTS,
    CHAR_ROUTE_QUESTS,
    CHAR_ROUTE_STATS,
    // Marks handlers whose whole work is passing their fields on, so for these the operations
    // string tells what the message does. The other parts name an area of the client's state
    // instead.
    CHAR_ROUTE_FORWARD,
};
struct CharRoute {
    // Not an index into the route array, because ids without a row leave gaps. Ids 48 to 77 sit at
    // 0 to 29, but 79 sits at 30, 85 at 35, 127 at 76 and 252 at 201. Look an id up with
    // CharCliGetRoute, and check for null, instead of subtracting 48.
    uint32_t id;
    CharRoutePart part;
    // Must be checked for null before it is read as text, since the five state parts leave it
    // null. For 171 it names ObserverObserveAgent and then AvSetSelectedAgent, but the string does
    // not show that the second call depends on the flag.
    const char* operations;  // CHAR_ROUTE_FORWARD only, else null
};
// The CHAR_RECV_MESSAGES routes in id order.
const CharRoute* CharCliGetRoutes(unsigned* count);
// The route of a receive id, null when the id has no row.
const CharRoute* CharCliGetRoute(uint32_t id);
