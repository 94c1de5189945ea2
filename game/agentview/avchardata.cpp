// The stored records of character agents and the statistic arithmetic.
#include <new>

#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/spare.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avenv.h"
#include "game/char/charcli_int.h"
#include "game/char/charplayer.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avstandin.h"


namespace {

// Keeps character records in an array indexed by agent id, with null where an id has none, and
// does the arithmetic on their energy and health fractions. CharDataGet creates a record the first
// time an id is asked for, while the plain getters go through CharDataFind and answer with
// defaults. CharDataUpdateAll moves both statistics of each record by their rates, through the
// same clamped addition that CharStatChangeShown uses for single changes. CharDataShutdown empties
// the shared store, after which CharDataGet can fill it again.
struct AvCharDataStore {
    TArray<IAgentView::CCharData*> records;
    CSpareAlloc pool;
    uint32_t count = 0;
};

AvCharDataStore& AvCharDataState() {
    static AvCharDataStore* store = new AvCharDataStore;  // lives to the end of the process
    return *store;
}

}  // namespace

// ---------------------------------------------------------------------------

bool AvCharClassRecord(uint32_t classId, AvCharClass* out) {
    // Bases other than monster and player return false with out untouched, so the result must be
    // checked before out is read.
    const uint32_t base = classId & CHAR_CLASS_BASE_MASK;
    if (base != CHAR_CLASS_MONSTER_BASE && base != CHAR_CLASS_PLAYER_BASE)
        return false;
    // Which word holds the class level is the client's record layout: its
    // first word's low byte.
    const CharInfo* info = CharCliAgentGetRecord(classId);
    out->appearance = info->word[3];
    out->flags = info->word[4];
    out->level = info->word[0] & 0xFF;
    out->profession = info->word[5];
    return true;
}

// ---------------------------------------------------------------------------

float CharStatAddClamped(float value, float delta, float* applied) {
    float result = value + delta;
    if (result > 1.0f)
        result = 1.0f;
    // Only a decrease is floored: 0.25 with delta -0.5 gives 0 and applied -0.25. A value already
    // at or below 0 stays as it is instead of being lifted to 0.
    if (delta < 0) {
        if (value <= 0)
            result = value;
        else if (result < 0)
            result = 0;
    }
    if (applied)
        *applied = result - value;
    return result;
}

void CharStatAdvance(IAgentView::CCharStat* stat, float seconds) {
    if (stat->shownRate != 0)
        stat->shown = CharStatAddClamped(stat->shown, stat->shownRate * seconds, nullptr);
    if (stat->valueRate != 0)
        stat->value = CharStatAddClamped(stat->value, stat->valueRate * seconds, nullptr);
}

float CharStatChangeShown(IAgentView::CCharStat* stat, float delta) {
    // Starts from the lower fraction, so the result is measured from there and not from the old
    // shown: value 0.4, shown 0.7 and delta -0.1 give shown 0.3 and return -0.1.
    const float from = stat->value < stat->shown ? stat->value : stat->shown;
    float applied = 0;
    stat->shown = CharStatAddClamped(from, delta, &applied);
    return applied;
}

void CharStatSetMaximum(IAgentView::CCharStat* stat, uint32_t maximum) {
    if (!maximum) {
        CharStatReset(stat);
        return;
    }
    const uint32_t old = stat->maximum;
    // With no earlier maximum there is nothing to scale from, so the fractions and rates stay as
    // they are.
    if (old) {
        const float o = (float)old, n = (float)maximum;
        auto rescale = [o, n](float value) {
            // Keeps the missing points constant: half of 100 becomes 70 of 120, and 50 are missing
            // both times. Taking the smaller term caps the result at 1 when the old fraction was
            // above 1. A large cut can give a negative fraction, as half of 100 does with a
            // maximum of 40: -10 / 40.
            const float gap = n - o, kept = n - o * value;
            return (o * value + (gap < kept ? gap : kept)) / n;
        };
        stat->shown = rescale(stat->shown);
        // Rates are fractions per second, so this keeps the points per second unchanged.
        stat->shownRate = stat->shownRate * o / n;
        stat->value = rescale(stat->value);
        stat->valueRate = stat->valueRate * o / n;
    }
    stat->maximum = maximum;
}

void CharStatReset(IAgentView::CCharStat* stat) {
    *stat = {0, 0, 1.0f, 1.0f, 0};
}

float CharStatFraction(const IAgentView::CCharStat& stat) {
    return stat.value < stat.shown ? stat.value : stat.shown;
}

// ---------------------------------------------------------------------------

void CharDataResetRecord(IAgentView::CCharData* data) {
    const uint8_t pose = data->sitPose;
    data->guildId = 0;
    data->primary = data->secondary = 0;
    data->level = AV_CHAR_LEVEL_UNKNOWN;
    data->teamColor = 0;
    data->sitPose = pose;
    CharStatReset(&data->energy);
    CharStatReset(&data->health);
    data->statusFlags = 0;
}

IAgentView::CCharData* CharDataFind(uint32_t agentId) {
    AvCharDataStore& s = AvCharDataState();
    // Null means either an id past the end of the array or a gap within it.
    return agentId < s.records.Count() ? s.records[agentId] : nullptr;
}

IAgentView::CCharData* CharDataGet(uint32_t agentId) {
    if (agentId > AV_AGENT_ID_MAX)
        return nullptr;
    AvCharDataStore& s = AvCharDataState();
    if (agentId >= s.records.Count()) {
        const unsigned old = s.records.Count();
        s.records.SetCount(0, agentId + 1);
        // Growing for id 5 from 3 slots adds 3, 4 and 5. They must be null because lookups and
        // CharDataUpdateAll take any other pointer for a record.
        for (unsigned i = old; i <= agentId; ++i)
            s.records[i] = nullptr;
    }
    IAgentView::CCharData*& slot = s.records[agentId];
    if (!slot) {
        slot = new (s.pool.Alloc(sizeof(IAgentView::CCharData), "IAgentView::CCharData")) IAgentView::CCharData;
        // CharDataResetRecord carries sitPose over, so a new record needs it set first.
        slot->sitPose = 0;
        CharDataResetRecord(slot);
        ++s.count;
    }
    return slot;
}

uint8_t CharDataGetLevel(uint32_t agentId) {
    const IAgentView::CCharData* data = CharDataFind(agentId);
    return data ? data->level : AV_CHAR_LEVEL_UNKNOWN;
}

uint32_t CharDataGetStatusFlags(uint32_t agentId) {
    const IAgentView::CCharData* data = CharDataFind(agentId);
    return data ? data->statusFlags : 0;
}

bool CharDataHasRecord(uint32_t agentId) {
    const IAgentView::CCharData* data = CharDataFind(agentId);
    // A record that was created or reset but has no level yet counts as absent here.
    return data && data->level != AV_CHAR_LEVEL_UNKNOWN;
}

uint32_t CharDataGetProfession(uint32_t agentId, uint32_t which) {
    const IAgentView::CCharData* data = CharDataFind(agentId);
    if (!data)
        return 0;
    return which ? data->secondary : data->primary;
}

void CharDataReset(uint32_t agentId) {
    if (IAgentView::CCharData* data = CharDataGet(agentId))
        CharDataResetRecord(data);
}

void CharDataUpdateAll(float seconds) {
    AvStandInRecordStep("CharDataUpdateAll");
    AvCharDataStore& s = AvCharDataState();
    for (unsigned i = 0; i < s.records.Count(); ++i) {
        if (IAgentView::CCharData* data = s.records[i]) {
            CharStatAdvance(&data->energy, seconds);
            CharStatAdvance(&data->health, seconds);
        }
    }
}

void CharDataShutdown() {
    AvCharDataStore& s = AvCharDataState();
    // The pointers are dropped before the pool frees the records they refer to. Record pointers
    // that callers still hold are invalid from here on.
    s.records.SetCount(0, 0);
    s.records.Attach(nullptr, 0);
    s.pool.FreeAll();
    s.count = 0;
}

uint32_t CharDataCount() {
    return AvCharDataState().count;
}
