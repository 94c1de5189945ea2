// Situation music: the danger measurement, the combat state machine and the
// animation categories.
#include "game/agentview/avmusic.h"

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/sound/snd.h"
#include "game/agentview/av.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avselect.h"
#include "game/const/consteffect.h"

namespace {

// The query kinds of the measurement: living hostile characters, and the
// characters the party strength counts.
constexpr uint32_t AV_MUSIC_KIND_HOSTILE = 129032;
// These must equal the hexadecimal words asserted below; changing one spelling alone stops the
// build.
constexpr uint32_t AV_MUSIC_KIND_PARTY = 129409;
static_assert(AV_MUSIC_KIND_HOSTILE == 0x1F808 && AV_MUSIC_KIND_PARTY == 0x1F981);

constexpr float AV_MUSIC_MEASURE_SECONDS = 1.0f;
constexpr float AV_MUSIC_THREAT_RANGE = 2400.0f;
constexpr float AV_MUSIC_THREAT_NEAR = 1200.0f;  // farther ones count a third
// Multiplies the level of a glowing hostile before the distance division, so a level 10 one weighs
// 40 near and 40 / 3 = 13 far away.
constexpr uint32_t AV_MUSIC_BOSS_FACTOR = 4;
constexpr uint32_t AV_MUSIC_FAR_DIVISOR = 3;
constexpr uint32_t AV_MUSIC_MIN_STRENGTH = 2;  // a weaker party counts as 1

// The combat state machine.
constexpr float AV_MUSIC_COMBAT_WINDOW = 30.0f;  // seconds since the last shown damage
// Low danger ends combat only when at least this many seconds have passed since damage was last
// shown.
constexpr float AV_MUSIC_COMBAT_CALM = 5.0f;
constexpr float AV_MUSIC_DANGER_START = 0.5f;
constexpr float AV_MUSIC_DANGER_END = 0.1f;
constexpr float AV_MUSIC_DANGER_CHECK_END = 0.2f;  // the music script's check
constexpr float AV_MUSIC_DANGER_HIGH = 1.5f;

// Music modes (SndGetParamDefault): exploring and combat switch here; the
// other two follow animation categories.
constexpr int32_t AV_MUSIC_MODE_EXPLORE = 0;
constexpr int32_t AV_MUSIC_MODE_CATEGORIES_A = 1;
constexpr int32_t AV_MUSIC_MODE_COMBAT = 2;
constexpr int32_t AV_MUSIC_MODE_CATEGORIES_B = 3;

// Keyed parameters the music scripts read.
constexpr uint32_t AV_MUSIC_KEY_COMBAT = 0x8F249BB0;
constexpr uint32_t AV_MUSIC_KEY_BOSS = 0xCCBDD8BD;
constexpr uint32_t AV_MUSIC_KEY_HIGH_DANGER = 0x44F40CE5;
// The key of the music check callback.
constexpr uint32_t AV_MUSIC_CALLBACK_KEY = 0x4F262824;

constexpr uint32_t AV_MUSIC_AREAS = 23;
constexpr uint32_t AV_MUSIC_AGENTS_RESERVED = 64;

// --- Animation categories.
constexpr uint32_t AV_MUSIC_CATEGORIES = 7;
// Equals 7 categories times 4 entries. Raising either of those without raising this would let the
// pool run out before the categories are full.
constexpr uint32_t AV_MUSIC_POOL = 28;
constexpr uint32_t AV_MUSIC_CATEGORY_ROOM = 4;
constexpr float AV_MUSIC_CATEGORY_SECONDS = 12.0f;
constexpr float AV_MUSIC_CATEGORY_RANGE = 1800.0f;

struct AvMusicCategoryRow {
    uint32_t sequenceId;
    uint32_t category;
};
// Several sequences may share a category, as the two rows of category 2 do; each category must
// stay below AV_MUSIC_CATEGORIES because it indexes the list array.
constexpr AvMusicCategoryRow s_categoryRows[] = {
    {0x363540B9, 0}, {0x303BDCAA, 1}, {0x31939CBB, 2}, {0x43394F1D, 2},
    {0x36B83630, 3}, {0x31D95054, 4}, {0xBD7C136B, 5}, {0x9D210D0E, 6},
};
static_assert(sizeof(s_categoryRows) / sizeof(s_categoryRows[0]) == 8);

// Marks the end of a list. Slot 0 is a real entry, so zero cannot serve for this.
constexpr int32_t AV_MUSIC_NONE = -1;

// A pool entry: on its category's list (oldest first) while in use, else on
// the free list (through next).
struct AvMusicEntry {
    uint32_t agentId;
    uint32_t category;
    float expiry;  // on the category clock
    int32_t prev;
    int32_t next;
    bool used;
};

struct AvMusicCategory {
    int32_t head;
    int32_t tail;
    uint32_t count;
};

// The zeroed category heads name slot 0 rather than an empty list, so AvMusicInit has to run
// before any list is walked.
struct AvMusicState {
    float dangerTimer = 0;
    float danger = 0;
    uint32_t combat = 0;
    float combatClock = AV_MUSIC_COMBAT_WINDOW;
    TArray<uint32_t> agents;
    AvMusicEntry pool[AV_MUSIC_POOL] = {};
    int32_t freeHead = AV_MUSIC_NONE;
    AvMusicCategory categories[AV_MUSIC_CATEGORIES] = {};
    float categoryClock = 0;
};

AvMusicState s_avMusic;

// Drops all entries at once. The free list is threaded from the last slot down, so slot 0 ends up
// at its head and slots are handed out in rising order.
void AvMusicEmptyCategories() {
    AvMusicState& s = s_avMusic;
    for (AvMusicCategory& c : s.categories)
        c = {AV_MUSIC_NONE, AV_MUSIC_NONE, 0};
    s.freeHead = AV_MUSIC_NONE;
    for (int32_t i = (int32_t)AV_MUSIC_POOL - 1; i >= 0; --i) {
        s.pool[i] = {0, 0, 0, AV_MUSIC_NONE, s.freeHead, false};
        s.freeHead = i;
    }
}

// Unlinks a used entry from its category and pushes its slot on the free list. The neighbours are
// patched first, because the final overwrite destroys prev, next and category. Other entries keep
// their slots, so callers may remove while scanning the pool by index.
void AvMusicRemoveEntry(int32_t index) {
    AvMusicState& s = s_avMusic;
    AvMusicEntry& e = s.pool[index];
    ASSERT(e.used);
    AvMusicCategory& c = s.categories[e.category];
    if (e.prev != AV_MUSIC_NONE)
        s.pool[e.prev].next = e.next;
    else
        c.head = e.next;
    if (e.next != AV_MUSIC_NONE)
        s.pool[e.next].prev = e.prev;
    else
        c.tail = e.prev;
    --c.count;
    e = {0, 0, 0, AV_MUSIC_NONE, s.freeHead, false};
    s.freeHead = index;
}

// The pool entry of an agent (the pool is small: a scan is the lookup).
int32_t AvMusicFindEntry(uint32_t agentId) {
    for (int32_t i = 0; i < (int32_t)AV_MUSIC_POOL; ++i)
        if (s_avMusic.pool[i].used && s_avMusic.pool[i].agentId == agentId)
            return i;
    return AV_MUSIC_NONE;
}

// Writes *category only when it returns true.
bool AvMusicCategoryOf(uint32_t sequenceId, uint32_t* category) {
    for (const AvMusicCategoryRow& row : s_categoryRows) {
        if (row.sequenceId == sequenceId) {
            *category = row.category;
            return true;
        }
    }
    return false;
}

bool AvMusicFollowsCategories(int32_t mode) {
    return mode == AV_MUSIC_MODE_CATEGORIES_A || mode == AV_MUSIC_MODE_CATEGORIES_B;
}

// The character view of a collected agent. The base view's query answers by
// its flag word, which can share bits with the measurement's kinds: such a
// view of another kind counts nothing.
CAgentChar* AvMusicCharOf(uint32_t agentId) {
    CAvView* view = AvManagerFindView(agentId);
    return view ? view->AsCharView() : nullptr;
}

// D = T / S; *boss when a glowing boss counts.
float AvMusicMeasure(bool* boss) {
    AvMusicState& s = s_avMusic;
    TArray<uint32_t>& agents = s.agents;

    agents.Truncate(0);
    AvCollectAgents(AV_MUSIC_KIND_PARTY, &agents);
    uint32_t strength = 0;
    for (unsigned i = 0; i < agents.Count(); ++i) {
        const CAgentChar* view = AvMusicCharOf(agents[i]);
        if (view && (view->m_charFlags & AV_CHAR_PARTY))
            strength += view->m_dataVisible.level;
    }
    // Besides evening out a party of level 1, this keeps the division below from meeting zero when
    // no character with the party flag was found.
    if (strength < AV_MUSIC_MIN_STRENGTH)
        strength = 1;

    agents.Truncate(0);
    AvCollectAgents(AV_MUSIC_KIND_HOSTILE, &agents);
    uint32_t threat = 0;
    for (unsigned i = 0; i < agents.Count(); ++i) {
        const CAgentChar* view = AvMusicCharOf(agents[i]);
        if (!view)
            continue;
        const float distance = AvGetViewDistance(&view->m_position);
        // Written as a negated test so that a distance that is not a number is skipped too;
        // exactly 2400 still counts.
        if (!(distance <= AV_MUSIC_THREAT_RANGE))
            continue;
        uint32_t v = view->m_dataVisible.level;
        if (view->m_charFlags & AV_CHAR_GLOW) {
            v *= AV_MUSIC_BOSS_FACTOR;
            *boss = true;
        }
        // Whole-number division rounds down, so a far hostile of level 1 or 2 without the glow
        // adds nothing.
        if (distance > AV_MUSIC_THREAT_NEAR)
            v /= AV_MUSIC_FAR_DIVISOR;
        threat += v;
    }
    agents.Truncate(0);
    return (float)threat / (float)strength;
}

// The music script asks whether the combat music may end.
void AvMusicCheck(void*) {
    AvMusicState& s = s_avMusic;
    // There is no wait for calm here and the limit is looser than in AvMusicUpdate: a danger of
    // 0.15 keeps combat up there but ends it here. The danger is that of the last measurement. As
    // the mode changes here as well, the next update finds nothing to switch and only writes the
    // combat key.
    if (s.combat == 1 && SndGetParamDefault() == AV_MUSIC_MODE_COMBAT && s.danger <= AV_MUSIC_DANGER_CHECK_END) {
        s.combat = 0;
        SndSetParamPair(AV_MUSIC_MODE_EXPLORE, 0);
    }
}

}  // namespace

// ---------------------------------------------------------------------------

void AvMusicInit() {
    AvMusicState& s = s_avMusic;
    // Starts at the full window so that a new session does not look as if damage had just been
    // shown.
    s.combatClock = AV_MUSIC_COMBAT_WINDOW;
    s.dangerTimer = 0;
    s.danger = 0;
    s.combat = 0;
    s.categoryClock = 0;
    AvMusicEmptyCategories();
    // Sizes the scratch array ahead of use; AvMusicMeasure truncates it before collecting, so
    // these zeros are never read as agents.
    s.agents.SetCount(AV_MUSIC_AGENTS_RESERVED, 0);
    SndRegisterScriptCallback(AvMusicCheck, AV_MUSIC_CALLBACK_KEY, nullptr);
}

void AvMusicShutdown() {
    SndUnregisterScriptCallback(AV_MUSIC_CALLBACK_KEY);
    s_avMusic.agents.SetAlloc(0, 0);
    AvMusicEmptyCategories();
}

void AvMusicUpdate(float dt) {
    AvMusicState& s = s_avMusic;

    // Danger.
    s.dangerTimer += dt;
    bool boss = false;
    if (AvMapGetKind() == 0) {
        // Set on every frame, so the start threshold of 0.5 cannot be reached on such a map. The
        // timer keeps running, and the first update on another map kind measures at once if a
        // second has built up.
        s.danger = 0;
    } else if (s.dangerTimer >= AV_MUSIC_MEASURE_SECONDS) {
        // The excess is dropped, not carried over: a frame of 3 seconds leads to one measurement,
        // not three.
        s.dangerTimer = 0;
        s.danger = AvMusicMeasure(&boss);
    }

    // Combat.
    s.combatClock += dt;
    const bool alert = AvManagerIsAlert();
    // Starting needs all three conditions together; ending needs either of two. With the alert
    // still on and the danger above 0.1, combat lasts however old the last damage is. If the
    // danger falls to 0 two seconds after damage, combat ends once the clock reaches 5.
    if (!s.combat) {
        if (alert && s.combatClock < AV_MUSIC_COMBAT_WINDOW && s.danger >= AV_MUSIC_DANGER_START)
            s.combat = 1;
    } else if ((!alert && s.combatClock >= AV_MUSIC_COMBAT_WINDOW) ||
               (s.danger <= AV_MUSIC_DANGER_END && s.combatClock >= AV_MUSIC_COMBAT_CALM)) {
        s.combat = 0;
    }

    // Parameters.
    const int32_t mode = SndGetParamDefault();
    // Only modes 0 and 2 are switched. In any other mode the flag still changes but the music pair
    // is left alone.
    if (s.combat == 1 && mode == AV_MUSIC_MODE_EXPLORE) {
        SndSetParam(AV_MUSIC_KEY_BOSS, 0);
        SndSetParam(AV_MUSIC_KEY_HIGH_DANGER, 0);
        SndSetParamPair(AV_MUSIC_MODE_COMBAT, 0);
    } else if (s.combat == 0 && mode == AV_MUSIC_MODE_COMBAT) {
        SndSetParam(AV_MUSIC_KEY_BOSS, boss ? 1 : 0);
        SndSetParam(AV_MUSIC_KEY_HIGH_DANGER, s.danger >= AV_MUSIC_DANGER_HIGH ? 1 : 0);
        SndSetParamPair(AV_MUSIC_MODE_EXPLORE, 0);
    }
    SndSetParam(AV_MUSIC_KEY_COMBAT, (int32_t)s.combat);

    // Categories.
    if (AvMusicFollowsCategories(mode)) {
        // This clock runs only in the category modes, so entries kept through another mode do not
        // age meanwhile.
        s.categoryClock += dt;
        for (int32_t i = 0; i < (int32_t)AV_MUSIC_POOL; ++i)
            if (s.pool[i].used && s.pool[i].expiry <= s.categoryClock)
                AvMusicRemoveEntry(i);
    } else {
        bool any = false;
        // Categories 0 and 1 alone survive leaving the category modes; a single entry in 2 to 6
        // causes all entries to go, those of 0 and 1 included.
        for (uint32_t c = 2; c < AV_MUSIC_CATEGORIES; ++c)
            any = any || s.categories[c].count;
        if (any)
            for (int32_t i = 0; i < (int32_t)AV_MUSIC_POOL; ++i)
                if (s.pool[i].used)
                    AvMusicRemoveEntry(i);
    }
}

void AvMusicResetCombatClock() {
    s_avMusic.combatClock = 0;
}

void AvMusicNoteAnimation(uint32_t agentId, const MathVec3* p, uint32_t sequenceId) {
    AvMusicState& s = s_avMusic;
    uint32_t category;
    if (!AvMusicFollowsCategories(SndGetParamDefault()) || !AvMusicCategoryOf(sequenceId, &category))
        return;
    if (!(AvGetViewDistance(p) <= AV_MUSIC_CATEGORY_RANGE))
        return;
    // Making room first keeps each category at four or fewer, which in turn means the pool has a
    // free slot below.
    if (s.categories[category].count >= AV_MUSIC_CATEGORY_ROOM)
        AvMusicRemoveEntry(s.categories[category].head);
    // An agent holds one entry at most, so a new sequence moves it to the newest place or to
    // another category.
    const int32_t old = AvMusicFindEntry(agentId);
    if (old != AV_MUSIC_NONE)
        AvMusicRemoveEntry(old);
    const int32_t index = s.freeHead;
    if (index == AV_MUSIC_NONE)
        return;
    AvMusicEntry& e = s.pool[index];
    // The free list must advance before the entry is overwritten, since its next field is the
    // link.
    s.freeHead = e.next;
    AvMusicCategory& c = s.categories[category];
    // Appended at the tail, which keeps the list oldest first. Noted at clock 6, an entry expires
    // at 18.
    e = {agentId, category, s.categoryClock + AV_MUSIC_CATEGORY_SECONDS, c.tail, AV_MUSIC_NONE, true};
    if (c.tail != AV_MUSIC_NONE)
        s.pool[c.tail].next = index;
    else
        c.head = index;
    c.tail = index;
    ++c.count;
}

void AvMusicForgetAgent(uint32_t agentId) {
    const int32_t index = AvMusicFindEntry(agentId);
    if (index != AV_MUSIC_NONE)
        AvMusicRemoveEntry(index);
}

void AvMusicSetArea(uint32_t area) {
    if (area >= AV_MUSIC_AREAS)
        return;
    // The mode set here also steers this module: AvMusicUpdate and AvMusicNoteAnimation read it
    // back through SndGetParamDefault.
    uint32_t mode, track;
    ConstMusicGetPair(area, &mode, &track);
    SndSetParamPair((int32_t)mode, (int32_t)track);
}

float AvMusicGetDanger() {
    return s_avMusic.danger;
}

uint32_t AvMusicGetCombat() {
    return s_avMusic.combat;
}

float AvMusicGetCombatClock() {
    return s_avMusic.combatClock;
}

// Returns the full length of the list even when it exceeds room; only the first room agents are
// written, so a caller must not read past the smaller of the two.
uint32_t AvMusicCategoryAgents(uint32_t category, uint32_t* agents, uint32_t room) {
    ASSERT(category < AV_MUSIC_CATEGORIES);
    uint32_t n = 0;
    for (int32_t i = s_avMusic.categories[category].head; i != AV_MUSIC_NONE; i = s_avMusic.pool[i].next) {
        if (n < room)
            agents[n] = s_avMusic.pool[i].agentId;
        ++n;
    }
    return n;
}
