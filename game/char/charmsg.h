// The character protocol's client messages: one sender per message that the
// client sends on the game connection (protocol 0), and the send step that
// every sender of the character and item protocols shares.
//
// Each sender takes the message's fields in order, fills the message's packed
// block on the stack (the 32-bit id, then every field unpacked: integers as
// 32-bit values, a point as two floats, a text as its full room of 16-bit
// units, a list or byte list as a 32-bit count and its full room) and sends
// it. The client operations decide whether a message may be sent; a sender
// only checks its counts against the room of its fields (fatal assertions,
// named below) and cuts texts to their room. With no game connection a
// message is dropped with a log line. Game thread only.
#pragma once

#include <cstdint>

enum : uint32_t {
    CHAR_MAX_TRANSACT_ITEM_COUNT = 16,
    CHAR_SKILL_HOTKEYS = 8,
    CHAR_AI_MODES = 3,
    CHAR_VOTES = 6,
    CHAR_VOTE_LEECH = 3,            // the vote reason a match may disable
    CHAR_MSG_ATTRIB_LIST = 16,      // attributes of message 14
    CHAR_MSG_COMPASS_KNOTS = 16,    // knots of message 41
    CHAR_MSG_VENDOR_ITEMS = 4,      // items of message 50
    CHAR_MSG_PREF_BYTES = 256,      // bytes of message 67
    CHAR_MSG_NAME_CHARS = 32,       // text rooms, terminator included
    CHAR_MSG_TAG_CHARS = 6,
    CHAR_MSG_TEXT_CHARS = 122,
    CHAR_MSG_TABARD_VALUES = 7,     // the design record of message 54
};

// Transaction kinds of messages 72 to 76.
enum : uint32_t {
    CHAR_TRANSACTION_ACCT_NAME_SET = 0,
    CHAR_TRANSACTION_BUY = 1,
    CHAR_TRANSACTION_COLLECT = 2,
    CHAR_TRANSACTION_CRAFT = 3,
    CHAR_TRANSACTION_CUSTOMIZE = 4,
    CHAR_TRANSACTION_GUILD_ADD_SERVICE = 5,
    CHAR_TRANSACTION_GUILD_ADJUST_FACTION = 6,
    CHAR_TRANSACTION_GUILD_REGISTER = 8,
    CHAR_TRANSACTION_GUILD_TABARD = 9,
    CHAR_TRANSACTION_LEARN_SKILL = 10,
    CHAR_TRANSACTION_SELL = 11,
    CHAR_TRANSACTION_TRADE_BUY = 12,
    CHAR_TRANSACTION_TRADE_SELL = 13,
    CHAR_TRANSACTION_UNLOCK_ITEM = 15,
    CHAR_TRANSACTION_UNLOCK_SKILL = 16,
};

// A knot of a compass drawing: map coordinates, each sent in 16 bits.
struct CharMsgKnot {
    int32_t x;
    int32_t y;
};

// Sends one packed block (word 0 the message id) on the game connection; with
// none, logs "Character protocol: message <id> dropped: no game connection"
// (severity 2) and sends nothing.
void CharMsgSendBlock(unsigned bytes, const void* block);

// Attributes (12-14). Message 14 sends min(count, 16) of each list.
void CharMsgSendAttribLower(uint32_t agent, uint32_t sequence, uint32_t attribute);    // 12
void CharMsgSendAttribRaise(uint32_t agent, uint32_t sequence, uint32_t attribute);    // 13
void CharMsgSendAttribSetAll(uint32_t agent, uint32_t count, const uint32_t* attributes,
                             const uint32_t* ranks);                                  // 14

// Quests (15-18).
void CharMsgSendQuestAbandon(uint32_t quest);                  // 15
void CharMsgSendQuestRequestDescription(uint32_t quest);       // 16
void CharMsgSendQuestSelectOther();                            // 17
void CharMsgSendQuestSetActive(uint32_t quest, uint32_t flag); // 18

// Heroes and pets under command (19-29).
void CharMsgSendCommandSetMode(uint32_t agent, uint32_t mode);                      // 19
void CharMsgSendCommandTarget(uint32_t agent, uint32_t target);                     // 20
void CharMsgSendCommandClear(uint32_t agent);                                       // 21
void CharMsgSendCommandSkillToggle(uint32_t agent, uint32_t hotKey);                // 23
void CharMsgSendCommandFlag(uint32_t agent, float x, float y, uint32_t plane);      // 24
void CharMsgSendCommandFlagAll(float x, float y, uint32_t plane);                   // 25
void CharMsgSendCommandUseSkillOn(uint32_t agent, uint32_t skill, uint32_t copy,
                                  uint32_t target);                                 // 26
void CharMsgSendCommandUseSkill(uint32_t agent, uint32_t skill, uint32_t copy);     // 27
void CharMsgSendHeroAdd(uint32_t hero);                                             // 28
void CharMsgSendHeroKick(uint32_t hero);                                            // 29

// Notices and actions of the game view and its windows (30-49).
void CharMsgSendObserveTarget(uint32_t value);                                      // 30
void CharMsgSendEffectNotice(uint32_t agent, uint32_t value);                       // 31
void CharMsgSendEffectAgentNotice(uint32_t agent, uint32_t value);                  // 32
void CharMsgSendAgentAction(uint32_t action, uint32_t agent);                       // 33
void CharMsgSendSkillBarNotice(uint32_t agent, uint32_t skill);                     // 34
void CharMsgSendWeaponBarNotice(uint32_t agent, uint32_t item1, uint32_t item2);    // 35
void CharMsgSendWorldAction0(uint32_t target, uint32_t callOut);                    // 36
void CharMsgSendUseAttackSkill(uint32_t skill, uint32_t copy, uint32_t target,
                               uint32_t flag);                                      // 37
void CharMsgSendGameViewCommand();                                                  // 38
void CharMsgSendEffectValueNotice(uint32_t value);                                  // 39
// Asserts "knotCount <= arrsize(message.knotData)" (16); each knot travels as
// (y << 16) | (x & 0xFFFF).
void CharMsgSendCompassDraw(uint32_t value, uint32_t knotCount, const CharMsgKnot* knots);  // 41
void CharMsgSendGameValue(uint32_t value, uint32_t flag);                           // 42
void CharMsgSendBundleDrop();                                                       // 44
void CharMsgSendGameViewTarget(uint32_t value);                                     // 45
void CharMsgSendItemUse(uint32_t item);                                             // 46
void CharMsgSendItemUseOn(uint32_t agent, uint32_t item);                           // 47
void CharMsgSendWeaponSetChange(uint32_t slot);                                     // 48
void CharMsgSendWorldAction1(uint32_t agent);                                       // 49

// Vendor requests (50-54). Message 50 asserts "itemCount <= arrsize(message.items)"
// (4); its cost travels in 8 bits. Texts of 52 are cut to 31 and 5 units.
void CharMsgSendVendorRequestItems(uint32_t service, uint32_t cost, uint32_t itemCount,
                                   const uint32_t* items);                          // 50
void CharMsgSendVendorRequestValues(uint32_t value, uint32_t value8, uint32_t amount);  // 51
void CharMsgSendVendorRequestNames(uint32_t value, const wchar_t* guildName,
                                   const wchar_t* guildTag);                        // 52
// design: the five 8-bit values, the 16-bit value and the last 8-bit value.
void CharMsgSendVendorRequestPair(uint32_t value, const uint32_t design[CHAR_MSG_TABARD_VALUES]);  // 54

// World and walking (55-71).
void CharMsgSendWorldAction2(uint32_t target, uint32_t callOut);                    // 55
void CharMsgSendPreviewSelection(uint32_t taggedId);                                // 57
void CharMsgSendSkillPlace(uint32_t skill);                                         // 58
void CharMsgSendWalkDirection(float x, float y, uint32_t plane, float dirX, float dirY,
                              uint32_t code);                                       // 59
void CharMsgSendWalkToPoint(float x, float y, uint32_t plane);                      // 60
void CharMsgSendWorldAction3(uint32_t target, uint32_t callOut);                    // 61
// Both floats travel as their bit patterns.
void CharMsgSendRotate(float targetAngle, float rateFactor);                        // 62
void CharMsgSendSetSecondaryProfession(uint32_t agent, uint32_t profession);        // 63
void CharMsgSendGameViewAgent(uint32_t agent);                                      // 64
void CharMsgSendMapWindowValue(uint32_t value);                                     // 65
void CharMsgSendGameViewValue(uint32_t value);                                      // 66
// Asserts "bytes <= sizeof(message.data)" (256).
void CharMsgSendPrefData(uint32_t bytes, const void* data);                         // 67
void CharMsgSendUseSkill(uint32_t skill, uint32_t copy, uint32_t target, uint32_t flag);  // 68
void CharMsgSendWalkStop(float x, float y, uint32_t plane);                         // 69
void CharMsgSendMapPoint(float x, float y, uint32_t plane);                         // 70
void CharMsgSendGameViewAgentAction(uint32_t agent);                                // 71

// NPC-service transactions (72-76). Both counts assert
// "giveItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT" and
// "recvItemCount <= CHAR_MAX_TRANSACT_ITEM_COUNT". Without quantity arrays
// message 72 goes; else message 75 with the low byte of each quantity, and 1
// for every item of a side whose array is null.
void CharMsgSendTransaction(uint32_t kind, uint32_t goldGiven, uint32_t giveItemCount,
                            const uint32_t* giveItems, const uint32_t* giveQuantities,
                            uint32_t goldReceived, uint32_t recvItemCount,
                            const uint32_t* recvItems, const uint32_t* recvQuantities);  // 72, 75
void CharMsgSendVendorRequestValue(uint32_t kind);                                  // 73
// The flag travels as 0 or 1.
void CharMsgSendVendorRequestLists(uint32_t kind, uint32_t flag, uint32_t goldGiven,
                                   uint32_t giveItemCount, const uint32_t* giveItems,
                                   uint32_t goldReceived, uint32_t recvItemCount,
                                   const uint32_t* recvItems);                      // 74
// The text is cut to 121 units.
void CharMsgSendVendorRequestText(uint32_t kind, const wchar_t* text);              // 76

// Items, dialogs and windows (77-94).
void CharMsgSendItemRequest(uint32_t value, uint32_t bag, uint32_t slot);           // 77
void CharMsgSendItemRequestOn(uint32_t agent, uint32_t value, uint32_t bag, uint32_t slot);  // 78
void CharMsgSendWorldAction5(uint32_t target, uint32_t callOut);                    // 79
void CharMsgSendGameViewAgentCommand(uint32_t agent, uint32_t value);               // 80
void CharMsgSendNpcDialogReply(uint32_t value);                                     // 81
void CharMsgSendHairStyle(uint32_t appearance);                                     // 83
void CharMsgSendMercenary(uint32_t hero, uint32_t value);                           // 84
void CharMsgSendInventoryValue(uint32_t value1, uint32_t value2);                   // 85
void CharMsgSendAttributeWindowValue(uint32_t value);                               // 86
void CharMsgSendAttributeWindowReset();                                             // 87
void CharMsgSendSkillCaptureConfirm();                                              // 88
void CharMsgSendSkillCaptureChoose(uint32_t skill);                                 // 89
void CharMsgSendSkillBarSet(uint32_t agent, uint32_t hotKey, uint32_t skill, uint32_t copy);  // 90
// Sends min(count, CHAR_SKILL_HOTKEYS) skills.
void CharMsgSendSkillBarSetAll(uint32_t agent, uint32_t count, const uint32_t* skills);  // 91
void CharMsgSendSkillBarSwap(uint32_t agent, uint32_t skill1, uint32_t copy1, uint32_t skill2,
                             uint32_t copy2);                                       // 92
void CharMsgSendSkillBarMove(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t hotKey);  // 93
void CharMsgSendCreateCharacterValue(uint32_t value1, uint32_t value2);             // 94

// Votes and selections (190, 191). The name is cut to 31 units.
void CharMsgSendVote(const wchar_t* name, uint32_t vote);                           // 190
void CharMsgSendSelection(uint32_t agent1, uint32_t agent2);                        // 191
