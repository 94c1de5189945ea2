// Sequence choice: the fallback hash, the weapon-letter fallbacks, variants,
// key times and lengths.
#include <cmath>
#include <limits>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "base/rtl/random.h"
#include "game/agentview/avseq.h"

namespace {

struct AvSeqSlot {
    uint32_t key;
    uint32_t fallback[SEQ_FALLBACKS];
    uint32_t weaponFallback;
};

std::vector<AvSeqSlot> s_avSeqSlots;

const AvSeqSlot* AvSeqFind(uint32_t id) {
    const uint32_t slots = (uint32_t)s_avSeqSlots.size();
    // Empty slots carry AV_SEQ_NONE as their key, so searching for that id would match one of
    // them. With no slots the mask would wrap to all ones.
    if (!slots || id == AV_SEQ_NONE)
        return nullptr;
    uint32_t at = HashKey32(id) & (slots - 1);
    for (uint32_t probes = 0; probes < slots; ++probes, at = (at + 1) & (slots - 1)) {
        const AvSeqSlot& slot = s_avSeqSlots[at];
        if (slot.key == id)
            return &slot;
        // Rows are never removed singly, so the first empty slot ends the probe chain.
        if (slot.key == AV_SEQ_NONE)
            return nullptr;
    }
    return nullptr;
}

// Letters k to u move down one place and w to z two: p gives 15 - 1 = 14, w gives 22 - 1 - 1 = 20.
uint32_t AvSeqLetterIndex(char letter) {
    uint32_t index = (uint32_t)(letter - 'a');
    if (letter >= 'k')
        index -= 1;
    if (letter >= 'v')
        index -= 1;
    if (letter == 'v')
        index -= 4;
    if (letter >= 'z')
        index -= 1;
    if (letter == 'z')
        index += 1;
    return index;
}

// Both tables are ready before main runs.
const bool s_avSeqTablesReady = [] {
    // This initializer must stay below s_avSeqSlots, because statics of one file are initialized
    // in order.
    AvSeqInitFallbacks();
    AvSeqInitFallbackHash(CONST_SEQ_FALLBACK_ROWS, ConstSeqFallbackRows());
    return true;
}();

}  // namespace

void AvSeqInitFallbacks() {
    const SeqFallbackData* rows = ConstSeqFallbackRows();
    std::vector<ModelSequenceFallback> pairs;
    for (uint32_t r = 0; r < CONST_SEQ_FALLBACK_ROWS; ++r) {
        if (rows[r].weaponFallback == AV_SEQ_NONE)
            continue;
        for (const char* l = AV_SEQ_WEAPON_LETTERS; *l; ++l)
            pairs.push_back({AvSeqWeaponVariant(rows[r].base, *l), rows[r].weaponFallback});
    }
    ModelSetSequenceFallback((uint32_t)pairs.size(), pairs.data());
}

void AvSeqInitFallbackHash(uint32_t count, const SeqFallbackData* rows) {
    uint32_t size = 1;
    // Rounding up to a power of two lets a mask replace the modulo. Doubling it keeps the table
    // under half full, so the insert loop below finds an empty slot: 7 rows give 8, then 16 slots.
    while (size < count + 1)
        size <<= 1;
    s_avSeqSlots.assign(size * 2, {AV_SEQ_NONE, {AV_SEQ_NONE, AV_SEQ_NONE}, AV_SEQ_NONE});
    const uint32_t mask = size * 2 - 1;
    for (uint32_t r = 0; r < count; ++r) {
        uint32_t at = HashKey32(rows[r].base) & mask;
        // A repeated base lands behind the earlier one, and AvSeqFind returns the earlier.
        while (s_avSeqSlots[at].key != AV_SEQ_NONE)
            at = (at + 1) & mask;
        s_avSeqSlots[at] = {rows[r].base, {rows[r].fallback1, rows[r].fallback2}, rows[r].weaponFallback};
    }
}

uint32_t AvSeqGetFallbackSlots() {
    return (uint32_t)s_avSeqSlots.size();
}

uint32_t AvSeqGetFallback(uint32_t sequenceId, uint32_t attempt) {
    ASSERT_TEXT(attempt <= SEQ_FALLBACKS, "attempt <= SEQ_FALLBACKS");
    if (!attempt)
        return sequenceId;
    const AvSeqSlot* slot = AvSeqFind(sequenceId);
    return slot ? slot->fallback[attempt - 1] : AV_SEQ_NONE;
}

uint32_t AvSeqWeaponVariant(uint32_t base, char letter) {
    // Base 1 with letter b gives 23 + 1 - 0x20000000, which wraps to 0xE0000018.
    return base * 23u + AvSeqLetterIndex(letter) - 0x20000000u;
}

int32_t AvSeqPickIndex(uint32_t first, uint32_t count, uint32_t variant) {
    if (!count)
        return -1;
    if (count == 1)
        return (int32_t)first;
    if (variant)
        return (int32_t)(first + (variant - 1) % count);
    return (int32_t)(first + RandomUnsigned() % count);
}

int32_t AvSeqPickVariant(HModel model, uint32_t sequenceId, uint32_t variant) {
    uint32_t count = 0, first = 0;
    ModelGetSequences(model, sequenceId, &count, &first);
    return AvSeqPickIndex(first, count, variant);
}

float AvSeqGetKeyTime(HModel model, int32_t sequenceIndex, uint32_t keyId) {
    if (sequenceIndex == -1)
        return std::numeric_limits<float>::infinity();
    uint32_t count = 0;
    const ModelSequenceKey* keys = ModelGetSequenceKeys(model, (uint32_t)sequenceIndex, &count);
    // The first key with the tag wins.
    for (uint32_t i = 0; i < count; ++i)
        if (keys[i].tag == keyId)
            return keys[i].time;
    return std::numeric_limits<float>::infinity();
}

float AvSeqGetLength(HModel model, int32_t sequenceIndex) {
    if (sequenceIndex == -1)
        return 1.0f;
    ModelSequenceInfo info = {};
    ModelGetSequenceInfo(model, (uint32_t)sequenceIndex, &info);
    return info.duration;
}
