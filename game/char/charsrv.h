// What the game server says and keeps for the player: texts sent in pieces,
// NPC dialogs, number lists, information lines and numbered texts, notices
// (charsrvtext.cpp); quests, map markers, the explored map and mission
// completion (charquest.cpp); stats, titles and other player values
// (charstat.cpp). Each server message changes the character client's state
// and posts one UI message; a message that breaks the client's limits or
// names what is not there is dropped with a log line. Game thread only.
#pragma once

#include <cstdint>

#include "engine/text/text.h"
#include "game/char/charmsg.h"
#include "game/char/charrecv.h"

// Limits of the buffers and tables that grow by a server's word: a message
// that would pass one is dropped and its buffer emptied, with a log line.
enum : uint32_t {
    CHAR_ACCUM_TEXT_MAX = 4096,           // units of accumMessageText, accumDialogText
    CHAR_ACCUM_LIST_MAX = 1024,           // numbers of each accumIntList
    CHAR_COMPLETION_ENTRIES_MAX = 256,    // accumCompletionEntries
    CHAR_SCORE_LIST_MAX = 8192,           // words of accumScoreList
    CHAR_INFO_LINES_MAX = 256,            // infoLines
    CHAR_TEXT_ENTRIES_MAX = 1024,         // textEntries
    CHAR_MAP_DIM_MAX = 4096,              // map blocks per side of the explored map
    CHAR_MAP_IMAGE_BYTES_MAX = 1u << 22,  // band records of one explored-map image
};

// The UI messages of these modules (the payload after each).
enum : uint32_t {
    CHAR_MSG_TEXTS_CLEAR = 0x10000013,
    CHAR_MSG_SERVER_STRING = 0x10000028,   // const wchar_t*
    CHAR_MSG_NOTICE = 0x10000029,          // CharMsgNotice
    CHAR_MSG_SCALED_VALUE = 0x10000034,    // {value, float}
    CHAR_MSG_AGENT_NOTICE0 = 0x10000040,   // {agent, bit 0, bit 1}
    CHAR_MSG_SKILL_LIST = 0x10000052,      // CharMsgSkillLists
    CHAR_MSG_SKILL_LIST_DONE = 0x10000053,
    CHAR_MSG_PREF_RESET = 0x10000061,         // value
    CHAR_MSG_TITLE = 0x10000065,              // title id
    CHAR_MSG_STAT = 0x10000066,               // stat index
    CHAR_MSG_STAT_EXTRA0 = 0x10000067,        // to 0x1000006A
    CHAR_MSG_VIS_FLAGS = 0x1000006B,          // {mask, flags}
    CHAR_MSG_EFFECT_COUNT = 0x1000006C,       // {count, mode}
    CHAR_MSG_NAMED_VALUE = 0x1000006D,        // CharMsgNamedValue
    CHAR_MSG_FLOAT_PAIR = 0x10000070,
    CHAR_MSG_FLOAT_PAIR_AGENT = 0x10000072,
    CHAR_MSG_FLOAT_PAIR_POINT = 0x10000073,
    CHAR_MSG_PLAYER_MESSAGE = 0x1000007E,  // CharMsgText {channel, text}
    CHAR_MSG_AGENT_MESSAGE = 0x1000007F,   // CharMsgAgentMessage
    CHAR_MSG_NAMED_MESSAGE = 0x10000080,   // CharMsgNamedMessage
    CHAR_MSG_PLAYER_NOTICE = 0x10000081,   // CharMsgPlayerNotice
    CHAR_MSG_MAP_EXPLORED = 0x1000008E,
    CHAR_MSG_MARKER = 0x1000008F,          // marker id
    CHAR_MSG_MINIMAP_STROKE = 0x1000009C,  // CharMsgStroke
    CHAR_MSG_MINIMAP_POINT = 0x1000009D,   // {x, y, value}
    CHAR_MSG_OBJECTIVE_POINT = 0x1000009F, // four words
    CHAR_MSG_RECORD_A1 = 0x100000A1,       // CharMsgRecordA1
    CHAR_MSG_SKILL_NOTICE = 0x100000A3,    // {skill, value, known}
    CHAR_MSG_DIALOG_TEXT = 0x100000A4,     // CharMsgDialogText
    CHAR_MSG_DIALOG = 0x100000B3,          // CharMsgDialog
    CHAR_MSG_DIALOG_NOTICE = 0x100000B4,   // {byte, value}
    CHAR_MSG_HEROES = 0x100000B5,          // CharMsgHeroes
    CHAR_MSG_LIST0 = 0x100000B6,           // CharMsgList
    CHAR_MSG_LIST_PAIRS = 0x100000B7,      // CharMsgListPairs
    CHAR_MSG_LIST_BOTH = 0x100000B8,       // CharMsgTwoLists
    CHAR_MSG_DIALOG_CLOSE = 0x100000B9,    // record {byte}
    CHAR_MSG_DIALOG_COST = 0x100000BA,     // {15, value, value}
    CHAR_MSG_PAIR_BB = 0x100000BB,         // {value, value}
    CHAR_MSG_MISSION_MARK = 0x100000C0,    // {mission, value}
    CHAR_MSG_MISSION_BITS = 0x100000C5,
    CHAR_MSG_HINT = 0x100000DF,            // CharMsgHint
    CHAR_MSG_VALUE_E0 = 0x100000E0,        // {value}
    CHAR_MSG_VALUES_0C = 0x1000000C,       // CharMsgValues0C
    CHAR_MSG_VALUES_17 = 0x10000017,       // CharMsgValues17
    CHAR_MSG_INFO_LINE = 0x10000147,       // CharMsgInfoLine
    CHAR_MSG_INFO_CLEAR = 0x10000148,
    CHAR_MSG_FLAG_146 = 0x10000146,        // {0, 0, 1}
    CHAR_MSG_QUEST = 0x10000149,           // CharQuestNotice
    CHAR_MSG_QUEST_DESCRIPTION = 0x1000014A,
    CHAR_MSG_QUEST_LIST = 0x1000014B,
    CHAR_MSG_QUEST_MOVED = 0x1000014C,
    CHAR_MSG_QUEST_REMOVED = 0x1000014D,   // {quest id}
    CHAR_MSG_QUEST_ACTIVE = 0x1000014E,
    CHAR_MSG_QUEST_MARKER = 0x1000014F,
    CHAR_MSG_REWARD = 0x10000150,          // CharMsgReward
    CHAR_MSG_REWARD_B = 0x10000151,        // CharMsgReward
    CHAR_MSG_COMPLETION = 0x10000152,      // CharMsgCompletion
    CHAR_MSG_COMPLETION_RECORD = 0x10000153,  // CharMsgCompletionRecord
    CHAR_MSG_LOCATION = 0x10000154,        // CharMsgReward
    CHAR_MSG_TEXT_ENTRY = 0x10000155,      // CharMsgTextEntry
    CHAR_MSG_TEXT_ENTRY_MARK = 0x10000156, // {id}
    CHAR_MSG_TEXT_ENTRY_TEXT = 0x10000157, // {id}
    CHAR_MSG_VALUES_158 = 0x10000158,      // CharMsgValues158
    CHAR_MSG_SCORES = 0x10000159,          // slice count
    CHAR_MSG_SCORE_UPDATE = 0x1000015A,    // {slice count}
};

// Chat channel of the stat-9 line and its text.
constexpr uint32_t CHAR_STAT_LINE_CHANNEL = 10;
constexpr uint32_t CHAR_STAT_LINE_TEXT = 84410;

struct CharMsgText {
    uint32_t channel;
    const CodedString* text;
};
struct CharMsgAgentMessage {
    uint32_t byte;
    const CodedString* text;
    const wchar_t* name;
    uint32_t agent;
    uint32_t zero;
};
struct CharMsgNamedMessage {
    uint32_t byte;
    const CodedString* text;
    const wchar_t* senderName;
    const wchar_t* tag;
};
struct CharMsgPlayerNotice {
    uint32_t byte;
    const CodedString* text;
    uint32_t player;
};
struct CharMsgDialogText {
    uint32_t one;
    uint32_t agent;
    const wchar_t* text;  // null when empty
};
// 0x100000B3: the head, then per kind the words of the message (values,
// counts, list pointers and texts in the order the handler names them).
struct CharMsgDialog {
    uint32_t kind;
    uint32_t agent;
    uint32_t value;
    uint32_t fresh;
    uintptr_t word[6];
};
struct CharMsgList {
    uint32_t value;
    uint32_t count;
    const uint32_t* list;
};
struct CharMsgListPairs {
    uint32_t value;
    uint32_t count;
    const uint32_t* list0;
    const uint32_t* list1;
};
struct CharMsgTwoLists {
    uint32_t value;
    uint32_t count0;
    const uint32_t* list0;
    uint32_t count1;
    const uint32_t* list1;
};
struct CharMsgSkillLists {
    uint32_t count1;
    const uint32_t* list1;
    uint32_t count0;
    const uint32_t* list0;
};
struct CharMsgInfoLine {
    const wchar_t* text;
    uint32_t value;
};
struct CharMsgTextEntry {
    uint32_t id;
    const wchar_t* text;
    uint32_t value;
};
struct CharMsgNotice {
    const wchar_t* shortText;  // null when empty
    const wchar_t* longText;   // null when empty
    uint32_t byte;
    float minusOne;
    uint32_t value;
};
struct CharMsgHint {
    uint32_t hintId;
    const wchar_t* text;
    uint32_t value;
    uint32_t milliseconds;  // seconds * 1000 + 500
    uint32_t value2;
};
struct CharMsgHeroes {
    uint32_t value;
    uint32_t count;
    const uint32_t* records;  // count * CHAR_RECV_HERO_RECORD_WORDS words
};
struct CharMsgStroke {
    uint32_t player;
    uint32_t value;
    uint32_t knotCount;
    const CharMsgKnot* knots;
};
struct CharMsgRecordA1 {
    uint32_t value;
    const wchar_t* text;
    uint32_t value2;
    uint32_t value3;
};
struct CharMsgValues0C {
    uint32_t agent;
    const wchar_t* name;
    uint32_t byte;
    uint32_t zero;
    const wchar_t* text;
};
struct CharMsgValues17 {
    uint32_t agent;
    const wchar_t* text;
    uint32_t zero[2];
};
struct CharMsgValues158 {
    uint32_t value[3];
    const wchar_t* text;
    const wchar_t* text2;
};
struct CharMsgNamedValue {
    uint32_t byte;
    const wchar_t* name;
};
// The quest record of the quest UI messages.
struct CharQuestNotice {
    uint32_t questId;
    float x;
    float y;
    uint32_t plane;
    uint32_t reserved;
    uint32_t markerMap;
    uint32_t flags;
};
struct CharRewardRecord {
    uint32_t four;
    uint32_t value[3];
};
struct CharMsgReward {
    uint32_t zero;
    uint32_t present;
    const CharRewardRecord* record;  // null when not present
};
struct CharMsgCompletionRecord {
    uint32_t zero;
    uint32_t present;
    const CharRewardRecord* record;
    uint32_t secondFlags;
    uint32_t firstFlags;
};
struct CharMsgCompletion {
    const wchar_t* text;
    uint32_t count;
    const struct CharCompletionEntry* entries;
    uint32_t medal;
};

// What these modules ask of the chat, the friend list, the preferences and
// the agent view; tests replace them (null restores the product's).
struct CharSrvServices {
    bool (*isIgnored)(const wchar_t* characterName);
    void (*showMessage)(uint32_t channel, const CodedString* text);
    void (*prefSetCharacterData)(uint32_t bytes, const void* data);
    void (*prefSetValue)(uint32_t pref, uint32_t value);
    void (*prefSetFlag)(uint32_t pref, uint32_t value);
    void (*queueCallback)(void (*callback)(void* param), void* param);
    void (*showExperience)(uint32_t agent, uint32_t amount);
    void (*showStatGain)(uint32_t agent, uint32_t kind, uint32_t amount);
};
void CharSrvSetServices(const CharSrvServices* services);
const CharSrvServices& ICharSrvServices();
// The product's bindings (charsrvservices.cpp; a host file in builds
// without the chat and preferences).
const CharSrvServices& ICharSrvDefaultServices();

// ---------------------------------------------------------------------------
// Server texts, NPC dialogs and notices.

void CharCliOnServerString(const wchar_t* text);
void CharCliOnNotice(const wchar_t* text, const wchar_t* text2, uint32_t byte, uint32_t value);
void CharCliOnFloatPair(uint32_t floatA, uint32_t floatB);
void CharCliOnFloatPairAgent(uint32_t floatA, uint32_t floatB, uint32_t agent);
void CharCliOnFloatPairPoint(uint32_t floatA, uint32_t floatB, const CharRecvPoint& position);
void CharCliOnMessageTextPiece(const wchar_t* text);
void CharCliOnPlayerMessage(uint32_t player, uint32_t channel);
void CharCliOnAgentMessage(uint32_t agent, uint32_t value, const wchar_t* name);
void CharCliOnNamedMessage(uint32_t value, const wchar_t* senderName, const wchar_t* tag);
void CharCliOnPlayerNotice(uint32_t player, uint32_t value);
void CharCliOnScaledValue(uint32_t value, uint32_t value2);
void CharCliOnHint(uint32_t hintId, const wchar_t* text, uint32_t seconds, uint32_t value,
                   uint32_t value2);
void CharCliOnValueE0(uint32_t value);
void CharCliOnRecordA1(uint32_t value, const wchar_t* text, uint32_t value2, uint32_t value3);
void CharCliOnDialogTextPiece(const wchar_t* text);
void CharCliOnDialogText(uint32_t agent);
void CharCliOnSkillNotice(uint32_t agent, uint32_t skill);
void CharCliOnAgentNotice(uint32_t agent, uint32_t kind, uint32_t value);
void CharCliOnListAppend0(uint32_t count, const uint32_t* list);
void CharCliOnListAppend1(uint32_t count, const uint32_t* list);
void CharCliOnListAppend(uint32_t selector, uint32_t count, const uint32_t* list);
void CharCliOnListFlush0(uint32_t value);
void CharCliOnListFlushPairs(uint32_t value);
void CharCliOnListFlushBoth(uint32_t value);
void CharCliOnListFlushSkills();
void CharCliOnSkillListDone();
void CharCliOnValues0C(uint32_t agent, const wchar_t* name, uint32_t byte, const wchar_t* text);
void CharCliOnValues17(uint32_t agent, const wchar_t* text);
void CharCliOnTextsClear();
void CharCliOnFlag146();
void CharCliOnInfoLine(const wchar_t* text, uint32_t value);
void CharCliOnInfoClear();
void CharCliOnTextEntry(uint32_t id, uint32_t value, const wchar_t* text);
void CharCliOnTextEntryMark(uint32_t id);
void CharCliOnTextEntryText(uint32_t id, const wchar_t* text);
void CharCliOnValues158(uint32_t value, uint32_t value2, uint32_t value3, const wchar_t* text,
                        const wchar_t* text2);
void CharCliOnDialogValue(uint32_t kind, uint32_t value);
void CharCliOnDialogAgent(uint32_t agent);
void CharCliOnDialogButton(uint32_t kind, const wchar_t* text);
void CharCliOnDialogNotice(uint32_t byte, uint32_t value);
void CharCliOnDialogList(uint32_t kind, uint32_t value, uint32_t count, const uint32_t* numbers);
void CharCliOnDialogPair(uint32_t kind, uint32_t value, uint32_t value2);
void CharCliOnDialogByte(uint32_t kind, uint32_t byte);
void CharCliOnDialogFloatList(uint32_t kind, uint32_t floatValue);
void CharCliOnDialogFlagList(uint32_t kind);
void CharCliOnDialogClose(uint32_t byte);
void CharCliOnDialogKinded(uint32_t kind, uint32_t value, uint32_t byte, uint32_t byte2);
void CharCliOnDialogCost(uint32_t value, uint32_t value2);
void CharCliOnPairBB(uint32_t value, uint32_t value2);
void CharCliOnNamedValue(const wchar_t* name, uint32_t byte);
void CharCliOnTriple(uint32_t value, uint32_t count, const uint32_t* records);
void CharCliOnQuad(uint32_t player, uint32_t value, uint32_t knotCount, const CharMsgKnot* knots);
void CharCliOnPairValue(const CharMsgKnot* point, uint32_t value);

// The agent of the open NPC dialog and whether no dialog message was posted
// since it opened (they outlive the context's reset).
uint32_t CharCliDialogGetAgent();
uint32_t CharCliDialogIsFresh();

// Information lines: the next from *cursor (value and text); false past the end.
bool CharCliInfoLineEnum(uint32_t* cursor, uint32_t* value, const wchar_t** text);
// Numbered texts: the next id from *cursor, -1 past the end.
int CharCliTextEntryEnum(uint32_t* cursor);
// The entry must exist.
void CharCliTextEntryGet(uint32_t id, const wchar_t** text, uint32_t* flags);

// ---------------------------------------------------------------------------
// Quests, markers, the explored map and mission completion.

void CharCliOnQuestAdd(uint32_t quest, const CharRecvPoint& position, uint32_t map, uint32_t flags,
                       const wchar_t* name, const wchar_t* objective, const wchar_t* logText,
                       uint32_t logValue);
void CharCliOnQuestDone(uint32_t quest);
void CharCliOnQuestDoneBits(uint32_t count, const uint32_t* words);
void CharCliOnQuestDescription(uint32_t quest, const wchar_t* description, const wchar_t* summary);
void CharCliOnQuestMarker(uint32_t quest, const CharRecvPoint& position, uint32_t map);
void CharCliOnCompletionReward(uint32_t value, uint32_t value2, uint32_t value3);
void CharCliOnQuestInfo(uint32_t quest, uint32_t flags, const wchar_t* name,
                        const wchar_t* objective, const wchar_t* logText, uint32_t logValue);
void CharCliOnQuestMarkerMove(uint32_t quest, const CharRecvPoint& position, uint32_t map);
void CharCliOnQuestRemove(uint32_t quest);
void CharCliOnQuestActive(uint32_t quest, const CharRecvPoint& position, uint32_t map);
void CharCliOnQuestSummary(uint32_t quest, const wchar_t* summary);
void CharCliOnObjectivePoint(const CharRecvPoint& position);
void CharCliOnCompletionRewardB(uint32_t value, uint32_t value2, uint32_t value3);
void CharCliOnMapInitData(uint32_t count, const uint32_t* words);
void CharCliOnMapInitStart(uint32_t x, uint32_t y, uint32_t bytes);
void CharCliOnMapExplore(uint32_t x, uint32_t y);
void CharCliOnMarkerSet(uint32_t marker, const CharRecvPoint& position, uint32_t value1,
                        uint32_t value2, uint32_t value3, const wchar_t* label);
void CharCliOnMarkerRemove(uint32_t marker);
void CharCliOnMarkerValue1(uint32_t marker, uint32_t value1);
void CharCliOnMarkerValue3(uint32_t marker, uint32_t value3);
void CharCliOnMissionBits(uint32_t bytes0, const uint32_t* bits0, uint32_t bytes1,
                          const uint32_t* bits1, uint32_t bytes2, const uint32_t* bits2,
                          uint32_t bytes3, const uint32_t* bits3, uint32_t bytes4,
                          const uint32_t* bits4);
void CharCliOnMissionBit(uint32_t mission, uint32_t flags);
void CharCliOnMissionMark(uint32_t mission, uint32_t value);
void CharCliOnCompletionEntry(uint32_t kind, uint32_t value, uint32_t value2, uint32_t value3);
void CharCliOnCompletion(uint32_t medal, const wchar_t* text);
void CharCliOnCompletionRecord(uint32_t value, uint32_t value2, uint32_t value3, uint32_t value4,
                               uint32_t value5);
void CharCliOnLocationBits(uint32_t count, const uint32_t* words);
void CharCliOnLocationBit(uint32_t bit, uint32_t value, uint32_t value2);

int CharCliQuestEnum(uint32_t* cursor);
void CharCliQuestGetText(uint32_t quest, const wchar_t** name, const wchar_t** objective,
                         uint32_t* flags);
bool CharCliQuestGetDescription(uint32_t quest, const wchar_t** description,
                                const wchar_t** summary, const wchar_t** logText,
                                uint32_t* logValue);
bool CharCliQuestGetActive(uint32_t* quest, uint32_t point[4], uint32_t* map);
const uint32_t* CharCliGetQuestDoneBits(uint32_t* words);
void CharCliGetObjectivePoint(uint32_t point[4]);
struct CharMarkerCopy {
    uint32_t markerId;
    uint32_t point[4];
    uint32_t values[3];
    const wchar_t* label;
};
bool CharCliMarkerEnum(uint32_t* cursor, CharMarkerCopy* out);
bool CharCliMarkerGet(uint32_t marker, CharMarkerCopy* out);
const uint32_t* CharCliGetExploredMapBits(uint32_t* words);
void CharCliGetMapDims(uint32_t* x, uint32_t* y);
uint32_t CharCliMissionGetCompletion(uint32_t mission);
uint32_t CharCliMissionGetCompletionHard(uint32_t mission);
const uint32_t* CharCliGetMissionBits(uint32_t set, uint32_t* words);  // set 0..4
const uint32_t* CharCliGetLocationBits(uint32_t* words);

// The explored map's band records (bytes bytes) decoded into the x * y / 32
// words of bits (zeroed by the caller): one record per 16 rows, each a
// little-endian u16 length and that many bytes of alternating clear and set
// run lengths. x must be a multiple of 32. Reads nothing past the image and
// writes nothing past the words.
void CharMapDecodeBands(const uint8_t* image, uint32_t bytes, uint32_t x, uint32_t y,
                        uint32_t* words);

// ---------------------------------------------------------------------------
// Stats, titles and other player values.

void CharCliOnStats(uint32_t stat0, uint32_t stat1, uint32_t stat2, uint32_t stat3, uint32_t stat4,
                    uint32_t stat5, uint32_t stat6, uint32_t stat7, uint32_t stat8, uint32_t stat9,
                    uint32_t stat10, uint32_t stat11, uint32_t stat12, uint32_t stat13,
                    uint32_t stat14);
void CharCliOnStatDelta(uint32_t stat, uint32_t delta);
void CharCliOnStatExtra0(uint32_t value);
void CharCliOnStatExtra1(uint32_t value);
void CharCliOnStatExtra2(uint32_t value);
void CharCliOnStatExtra3(uint32_t value);
void CharCliOnVisFlags(uint32_t bits, uint32_t mask);
void CharCliOnTitleTrack(uint32_t track, uint32_t flags, uint32_t tier, const wchar_t* name);
void CharCliOnTitle(uint32_t title, uint32_t word1, uint32_t word2, uint32_t word3, uint32_t word4,
                    uint32_t word5, uint32_t word6, uint32_t word7, uint32_t word8,
                    const wchar_t* name, const wchar_t* description);
void CharCliOnTitleValue(uint32_t title, uint32_t value);
void CharCliOnScoreListAppend(uint32_t count, const uint32_t* data);
void CharCliOnScores(uint32_t sliceCount, uint32_t columnSetMask);
void CharCliOnScoreUpdate(uint32_t sliceIndex, uint32_t columnSetMask);
void CharCliOnEffectCount(uint32_t count, uint32_t mode);
void CharCliOnPrefData(uint32_t bytes, const uint8_t* data);
void CharCliOnPrefReset(uint32_t agent, uint32_t value);

uint32_t CharCliGetStat(uint32_t stat);
uint32_t CharCliCompareStat1And3();
uint32_t CharCliGetStatExtra(uint32_t index);  // 0..3
bool CharCliVisIsSet(uint32_t vis);
// The whole visFlags word is CharCliGetFeatureFlags (charplayer.h).
uint32_t CharCliExperienceGetLevelBounds(uint32_t experience, uint64_t* requirement,
                                         uint64_t* nextRequirement);
uint32_t CharCliGetCharacterValue();
uint32_t CharCliGetEffectCount();
uint32_t CharCliGetEffectMode();
int CharCliTitleEnum(uint32_t* cursor);
const uint32_t* CharCliTitleGet(uint32_t title);  // the eight words
const wchar_t* CharCliTitleGetName(uint32_t title);
const wchar_t* CharCliTitleGetDescription(uint32_t title);
uint32_t CharCliTitleGetValue(uint32_t title);
bool CharCliTitleTrackGet(uint32_t track, uint32_t* flags, uint32_t* tier);
// A scratch coded string.
const CodedString* CharCliTitleTrackGetName(uint32_t track, uint32_t grammar, bool withTier);
const CodedString* CharCliFormatTier(uint32_t flags, uint32_t tier);
