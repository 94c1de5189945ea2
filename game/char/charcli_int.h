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
#include "game/char/chardata.h"

// Character class ids: the top four bits say which table the low 28 index.
enum : uint32_t {
    CHAR_CLASS_BASE_MASK = 0xF0000000,
    CHAR_CLASS_MONSTER_BASE = 0x20000000,
    CHAR_CLASS_PLAYER_BASE = 0x30000000,
};

// Ceilings of the tables that grow to an id a server message names
// (CharTableGrowTo): an id above its ceiling is refused and allocates nothing.
enum : uint32_t {
    CHAR_AGENT_ID_MAX = 0xFFFF,   // agentPools, agentExtras
    CHAR_PLAYER_ID_MAX = 0x3FFF,  // players
    CHAR_MONSTER_ID_MAX = 0xFFFF, // monsters
    CHAR_MARKER_ID_MAX = 0x3FF,   // markers
    CHAR_TITLE_ID_MAX = 0xFF,     // titles
    CHAR_TRACK_ID_MAX = 0xFF,     // titleTracks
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

// What the agent factory makes for every character agent; the controlled
// character's behaviour joins it with the character agents' module.
struct CharObject {
    uint32_t agentId;
    uint32_t userValue;
    uint32_t serverData;
    TLink<CharObject> link;
};

struct CharCliContext {
    CharCliContext();
    ~CharCliContext();
    CharCliContext(const CharCliContext&) = delete;
    CharCliContext& operator=(const CharCliContext&) = delete;

    CharAcctNameData* acctNameData = nullptr;
    TArray<wchar_t> accumMessageText;
    TArray<wchar_t> accumDialogText;
    TArray<uint32_t> accumIntList[2];
    TArray<uint8_t> accumMapInitData;
    uint32_t accumMapInitDims[2] = {};
    uint32_t accumMapInitOffset = 0;
    TArray<CharCompletionEntry> accumCompletionEntries;
    TArray<uint32_t> accumScoreList;
    TArray<CharAgentPools> agentPools;  // by agent id
    TArray<CharAgentDisplay> agentDisplays;
    CharPoint objectivePoint;
    LIST_DECLARE(CharObject, link) charObjects;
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
    CharObject* playerControlledChar = nullptr;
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
};

// The calling thread's context (fatal when its slot is empty).
CharCliContext* ICharCliGetContext();

// The slot's creator and destroyer (registered by the character client).
void* CharCliContextCreate();
void CharCliContextDestroy(void* context);

// The element at id of a table indexed by an id from a server message, grown
// (new elements value-initialised) to hold it; null, allocating nothing, when
// id is above ceiling.
template <class T>
T* CharTableGrowTo(TArray<T>* table, uint32_t id, uint32_t ceiling) {
    if (id > ceiling)
        return nullptr;
    if (id >= table->Count()) {
        const unsigned old = table->Count();
        table->SetCount(id + 1, id + 1);
        if constexpr (std::is_trivially_copyable_v<T>) {
            table->Zero(old, id + 1 - old);
        } else {
            for (unsigned i = old; i <= id; ++i)
                (*table)[i] = T{};
        }
    }
    return &(*table)[id];
}
