// The character client's state: CharCliContext and its records, held in
// property-context slot PROP_SLOT_CHARACTER. Only the character client's own
// files (and their tests) include this header; every other module goes
// through the operations of game/char/charcli.h.
//
// The state blocks of the attribute, buff, hero, morale, observer, score and
// pet, and skill modules join the record with those modules.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "engine/sound/snd.h"
#include "game/char/charagent.h"
#include "game/char/chartable.h"
#include "game/char/charattrib.h"
#include "game/char/charbuff.h"
#include "game/char/chardata.h"
#include "game/char/charhero.h"
#include "game/char/charmorale.h"
#include "game/char/charobserver.h"

// Character class ids: the top four bits say which table the low 28 index.
enum : uint32_t {
    CHAR_CLASS_BASE_MASK = 0xF0000000,
    CHAR_CLASS_MONSTER_BASE = 0x20000000,
    CHAR_CLASS_PLAYER_BASE = 0x30000000,
};

constexpr uint32_t CHAR_STATS = 15;
constexpr uint32_t CHAR_STATS_VIS = 8;
constexpr uint32_t CHAR_CLIENT_FLAG_SYNTH = 2;
constexpr uint32_t CHAR_CHALLENGE_FLAG_DESC_FILLED = 1;
constexpr uint32_t CHAR_MAP_NONE = 877;
// The fade of the map sounds that a reset stops.
constexpr uint32_t CHAR_MAP_SOUND_FADE_MS = 500;

// A wide string owned by the record that holds it; empty is no buffer.
class CharText {
public:
    CharText() = default;
    CharText(const CharText& other) { Set(other.m_text); }
    CharText& operator=(const CharText& other) {
        if (this != &other)
            Set(other.m_text);
        return *this;
    }
    ~CharText() { Clear(); }

    // Copies text (null or "" leaves no buffer).
    void Set(const wchar_t* text);
    void Clear();
    // Never null.
    const wchar_t* Get() const { return m_text ? m_text : L""; }
    bool IsEmpty() const { return !m_text; }

private:
    wchar_t* m_text = nullptr;
};

// A point of the map: x, y (+infinity when unset), plane, a fourth word.
struct CharPoint {
    float x;
    float y;
    uint32_t plane;
    uint32_t reserved;
};
CharPoint CharPointUnset();

// The eight words of a character's look and kind.
struct CharInfo {
    uint32_t word[8];  // 3: packed appearance; 4: flags; 5: primary; 6: secondary
};

struct CharAcctNameData {
    uint32_t value[6];
    uint32_t reserved;
    CharText name;
};

struct CharPlayerLink {
    uint32_t playerId;
    uint32_t value;
    TArray<uint32_t> pointers;  // players whose link targets this one
};

struct CharPlayer {
    uint32_t agentId;  // 0: no agent in this map
    CharInfo info;
    CharText displayName;
    CharText charName;
    uint32_t linkTarget;
    uint32_t playerValue;
    CharPlayerLink link;
};

struct CharMonster {
    CharInfo info;
    CharText name;
    TArray<uint32_t> values;
};

struct CharAgentDisplay {
    uint32_t agentId;  // sort key
    uint32_t teamKey;
    uint32_t classId;
};

struct CharAgentExtra {
    uint32_t value0;
    uint32_t value14[5];
    uint32_t value15[5];
    uint32_t value11;
    uint32_t infoOverride;  // top byte set: replaces CharInfo word 2
    uint32_t nameSet;       // a name override was stored (an empty one counts)
    CharText nameOverride;
};

struct CharMarker {
    uint32_t markerId;  // 0: a free slot
    CharPoint point;
    uint32_t values[3];
    uint32_t unused;
    CharText label;
};

struct CharQuest {
    uint32_t questId;  // sort key
    uint32_t flags;    // CHAR_CHALLENGE_FLAG_DESC_FILLED; bit 1: has a marker
    CharText name;
    CharText objective;
    CharText logText;
    uint32_t logValue;
    CharPoint markerPoint;
    uint32_t markerMap;  // CHAR_MAP_NONE: none
    CharText description;
    CharText summary;
};

struct CharTitle {
    uint32_t values[8];  // as sent; the current points are values[1]
    CharText name;
    CharText description;
};

struct CharTitleTrack {
    uint32_t flags;  // bit 0: the tier shows as two digits
    uint32_t tier;
    CharText name;
};

struct CharInfoLine {
    uint32_t value;
    CharText text;
};

struct CharTextEntry {
    uint32_t id;  // sort key
    CharText text;
    uint32_t value;
};

struct CharCompletionEntry {
    uint32_t kind;
    uint32_t values[3];
};

struct CharAgentCounter {
    uint32_t agentId;
    uint32_t counter;
};

struct CharAgentPools {
    CharPool pool[3];
    uint32_t status;
};


// Skill bars: one hot-key slot.
struct CharSkillSlot {
    uint32_t adrenaline;       // 1/25 strike units
    uint32_t shownAdrenaline;  // follows adrenaline after each settle
    uint32_t rechargeEnd;      // client clock ms; 0 ready, 0xFFFFFFFF disabled
    uint32_t skill;            // 0 empty
    uint32_t copy;
};

// A pending skill use: key (skill << 16) + copy.
struct CharSkillPending {
    uint32_t key;
    uint32_t refCount;
};

// The skill bar of one agent (sorted by agent id).
struct CharHotKeyState {
    uint32_t agent = 0;
    CharSkillSlot hotKey[8] = {};
    uint32_t flagMask = 0;
    TArray<CharSkillPending> pending;
    uint32_t activeSlot = 8;  // 8: none
};

// Copies of an owned skill beyond one (sorted by skill id).
struct CharSkillCount {
    uint32_t skill;
    uint32_t copies;
};

struct CharProfessionRecord {
    uint32_t agent;  // sort key
    uint32_t primary;
    uint32_t secondary;
    uint32_t secondaryBits;
    uint32_t flags;
};

struct CharPetRecord {
    uint32_t petAgent;  // sort key
    uint32_t ownerAgent;
    CharText name;
    uint32_t value1;
    uint32_t value2;
    uint32_t aiMode;
    uint32_t lockedTarget;
};

// A score series: three values per time slice.
struct CharScoreSlice {
    uint32_t value[3];
};

struct CharCliContext {
    CharCliContext();
    ~CharCliContext();
    CharCliContext(const CharCliContext&) = delete;
    CharCliContext& operator=(const CharCliContext&) = delete;

    CharAcctNameData* acctNameData = nullptr;
    TArray<wchar_t> accumMessageText;
    TArray<wchar_t> accumDialogText;
    // The open NPC dialog: its agent (message 195) and whether no dialog
    // message has been posted since (1 until the next post).
    uint32_t dialogAgent = 0;
    uint32_t dialogFresh = 0;
    TArray<uint32_t> accumIntList[2];
    TArray<uint8_t> accumMapInitData;
    uint32_t accumMapInitDims[2] = {};
    uint32_t accumMapInitOffset = 0;
    TArray<CharCompletionEntry> accumCompletionEntries;
    TArray<uint32_t> accumScoreList;
    TArray<CharAgentPools> agentPools;  // by agent id
    TArray<CharAgentDisplay> agentDisplays;
    CharPoint objectivePoint;
    LIST_DECLARE(CharCliChar, link) charObjects;
    TArray<CharInfoLine> infoLines;
    CBitArray questDoneBits;
    uint32_t activeQuest = 0;
    TArray<CharQuest> challengeSortArray;
    uint32_t clientFlags = 0;
    TArray<uint32_t> preloadFiles;
    uint32_t pendingEffect[5] = {};
    TArray<CharTextEntry> textEntries;
    TArray<uint32_t> henchmanAgents;
    CBitArray mapBits;
    uint32_t mapDims[2] = {};
    TArray<CharAgentCounter> agentCounters;
    CBitArray missionBits[5];
    uint32_t pendingFloatParam = 0;
    uint32_t pendingStat = 0;
    uint32_t playerId = 0;
    CharCliChar* playerControlledChar = nullptr;
    uint32_t partyFormationFlag = 0;
    uint32_t characterValue = 0;
    CharText playerName;
    CharPoint lastSentPoint;
    uint32_t agentLastValue64 = 0;
    uint32_t playerTeamToken = 0;
    TArray<HSound> mapSounds;
    uint32_t stat[CHAR_STATS][2] = {};  // value, announced value
    uint32_t statExtra[4] = {};
    uint32_t visFlags = 0;
    TArray<CharAgentExtra> agentExtras;  // by agent id
    TArray<CharMarker> markers;          // by marker id
    TArray<CharMonster> monsters;        // by class id - CHAR_CLASS_MONSTER_BASE
    TArray<CharPlayer> players;          // by player id
    TArray<CharTitle> titles;            // by title id
    TArray<CharTitleTrack> titleTracks;  // by track id
    CBitArray locationBits;
    uint32_t effectCount = 0;
    uint32_t effectMode = 0;

    // Skill bars and skill state.
    TArray<uint32_t> skillAdrenalineUpdateArray;  // the settle queue
    TArray<CharHotKeyState> hotKeyStates;         // by agent id
    CBitArray skillInventoryBits;                 // message 210's set, kept only
    CBitArray skillOwnedBits;
    TArray<CharSkillCount> m_inventoryCountSortArray;

    // Professions, pets and scores (the player links live in players).
    TArray<CharProfessionRecord> professions;  // by agent id
    TArray<CharPetRecord> pets;                // by pet agent
    TArray<CharScoreSlice> scoreSeries[32];    // by column set
    uint32_t m_timeSliceCount = 0;

    // Heroes: the pool (by hero id) and the activated heroes (by agent id).
    TArray<HeroData> heroData;
    TArray<HeroAgent> heroAgents;

    // Attributes, buffs and morale (each by agent id).
    TArray<AttribState> attribStates;
    TArray<BuffState> buffStates;
    TArray<CharMoraleEntry> morale;
    ObserverRanking observer;
};

// The calling thread's context (fatal when its slot is empty).
CharCliContext* ICharCliGetContext();

// The slot's creator and destroyer (registered by the character client).
void* CharCliContextCreate();
void CharCliContextDestroy(void* context);

