/*
 * Times the skill table's lookups and bar rules while checking them against local copies of the
 * same arithmetic. Both sides of a comparison get the same generated ids and ranks, fold their
 * results into one sum, and leave it in a variable that the last lambda compares, so that lambda
 * means something only after both sides have run. Scale and Conflicts must therefore change
 * together with the table's own rules, or the sums can part.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench.h"
#include "game/const/constskill.h"

namespace {

// Skill ids spread over the table, as a skill list or a bar reads them.
uint32_t SkillAt(uint32_t i) {
    // The product wraps modulo 2^32, which scatters neighbouring values of i, and the remainder
    // keeps the id below CONST_SKILLS. An i of 0 gives id 0.
    return (i * 2654435761u) % CONST_SKILLS;
}

int32_t Scale(uint32_t rank, int32_t base, int32_t max) {
    // Unsigned arithmetic wraps where signed would overflow, and the cast restores the sign: base
    // 20, max 5 at rank 15 gives -225, then -15, so the value is 5.
    const int32_t product = (int32_t)(((uint32_t)max - (uint32_t)base) * rank);
    const int32_t value = base + (int32_t)std::nearbyint((float)product / 15.0f);
    // Base 5, max -10 at rank 12 gives 5 - 12 = -7, returned as 0.
    return value < 0 ? 0 : value;
}

// The bar rules over rows held by the caller.
uint8_t Conflicts(const std::vector<SkillData>& rows, uint32_t skill, uint32_t hotkey,
                  const uint32_t* bar) {
    const SkillData& placed = rows[skill];
    uint8_t mask = 0;
    uint32_t limited = 0;
    for (uint32_t s = CONST_SKILL_BAR_SLOTS; s-- > 0;) {
        const SkillData& other = rows[bar[s]];
        // The hotkey is not exempt here: a skill that may not repeat is marked even in the slot it
        // is being placed in.
        if (bar[s] == skill && !(placed.flags & SKILLFLAG_REPEATABLE)) {
            mask |= (uint8_t)(1u << s);
            continue;
        }
        if ((placed.flags & other.flags & SKILLFLAG_ELITE) && s != hotkey) {
            mask |= (uint8_t)(1u << s);
        } else if ((placed.flags & other.flags & SKILLFLAG_LIMITED) && s != hotkey) {
            // Two other limited skills are tolerated and further ones marked. Slots are visited
            // from the highest down, so limited skills in slots 7, 5, 2 and 0 mark 2 and 0, a mask
            // of 5.
            if (++limited >= 3)
                mask |= (uint8_t)(1u << s);
        } else if ((placed.title == 5 && other.title == 6) ||
                   (placed.title == 6 && other.title == 5)) {
            mask |= (uint8_t)(1u << s);
        }
    }
    return mask;
}

}  // namespace

// A skill's row with its three scaled values at a rank, and the conflicts of
// placing a skill on full bars, beside the same reads from a std::vector of
// the same rows.
BENCH(ConstSkill) {
    std::vector<SkillData> rows;
    for (uint32_t i = 0; i < CONST_SKILLS; ++i)
        rows.push_back(*ConstSkillGet(i));

    const uint32_t calls = 1 << 16;
    int64_t ours = 0, theirs = 0;
    BenchCompare(
        "ConstSkillGet with three scaled values", "std::vector indexed read",
        BenchRate("calls/s", calls),
        [&] {
            int64_t sum = 0;
            for (uint32_t i = 0; i < calls; ++i) {
                const SkillData* row = ConstSkillGet(SkillAt(i));
                const uint32_t rank = i & 15;
                sum += ConstSkillScaleValue(rank, row->value1Base, row->value1Max) +
                       ConstSkillScaleValue(rank, row->value2Base, row->value2Max) +
                       ConstSkillScaleValue(rank, row->value3Base, row->value3Max);
            }
            ours = sum;
            BenchKeep(sum);
        },
        [&] {
            int64_t sum = 0;
            for (uint32_t i = 0; i < calls; ++i) {
                const SkillData& row = rows[SkillAt(i)];
                const uint32_t rank = i & 15;
                sum += Scale(rank, row.value1Base, row.value1Max) +
                       Scale(rank, row.value2Base, row.value2Max) +
                       Scale(rank, row.value3Base, row.value3Max);
            }
            theirs = sum;
            BenchKeep(sum);
        },
        [&] { return ours == theirs; });

    const uint32_t bars = 1024;
    std::vector<uint32_t> slots(bars * CONST_SKILL_BAR_SLOTS);
    for (uint32_t i = 0; i < slots.size(); ++i)
        slots[i] = 1 + SkillAt(i * 7 + 3) % (CONST_SKILLS - 1);
    uint64_t oursMask = 0, theirMask = 0;
    BenchCompare(
        "ConstSkillGetHotkeyConflicts, full bars", "std::vector indexed read",
        BenchRate("calls/s", bars),
        [&] {
            uint64_t sum = 0;
            for (uint32_t b = 0; b < bars; ++b) {
                const uint32_t* bar = &slots[b * CONST_SKILL_BAR_SLOTS];
                // The factor 31 makes the total depend on the order of the masks as well as their
                // values.
                sum = sum * 31 + ConstSkillGetHotkeyConflicts(SkillAt(b + 11), b & 7, bar);
            }
            oursMask = sum;
            BenchKeep(sum);
        },
        [&] {
            uint64_t sum = 0;
            for (uint32_t b = 0; b < bars; ++b) {
                const uint32_t* bar = &slots[b * CONST_SKILL_BAR_SLOTS];
                sum = sum * 31 + Conflicts(rows, SkillAt(b + 11), b & 7, bar);
            }
            theirMask = sum;
            BenchKeep(sum);
        },
        [&] { return oursMask == theirMask; });
}
