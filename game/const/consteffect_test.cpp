/*
 * Holds the effect, costume and composite accessors to their contract by calling them and
 * comparing the results with literals or with each other. The tests share no state and can run in
 * any order; each works on the constant rows that the accessors return by pointer, or on a run
 * whose length comes back through a count argument. Bounds are tested by matching the text of the
 * failed assertion, so rewording an assertion in an accessor breaks a test here. The costume
 * lookups are checked as round trips, and the composite regions by geometry, with the blit extents
 * as their limits.
 */
#include "game/const/consteffect.h"

#include <algorithm>
#include <set>
#include <vector>

#include "testsupport/vh_test.h"

TEST(ConstEffectTest, BoundsAreFatal) {
    EXPECT_EQ(ConstEffectGet(CONST_EFFECTS - 1)->effectId, CONST_EFFECTS - 1);
    EXPECT_ASSERTS(ConstEffectGet(CONST_EFFECTS), "index < arrsize(s_effect)");
    EXPECT_ASSERTS(ConstAuraGet(CONST_AURAS), "index < arrsize(s_aura)");
    EXPECT_ASSERTS(ConstGlowGet(CONST_GLOWS), "index < arrsize(s_glow)");
    EXPECT_ASSERTS(ConstNpcBangGet(CONST_NPC_BANGS), "index < arrsize(s_npcBang)");
    EXPECT_ASSERTS(ConstStreakGetClass(CONST_STREAK_CLASSES), "index < arrsize(s_streakClass)");
    // Set numbers start at 1, and one unsigned comparison guards both ends: set 0 wraps to
    // 0xFFFFFFFF, and set 24 gives 23, which is not below 23.
    EXPECT_ASSERTS(ConstCostumeGetBody(0), "set - 1 < COSTUME_BODY_COUNT");
    EXPECT_ASSERTS(ConstCostumeGetBody(24), "set - 1 < COSTUME_BODY_COUNT");
    EXPECT_ASSERTS(ConstCostumeGetHat(60), "set - 1 < COSTUME_HAT_COUNT");
    EXPECT_ASSERTS(ConstCostumeGetHat(0), "set - 1 < COSTUME_HAT_COUNT");
    EXPECT_ASSERTS(ConstCostumeGetBodyPart(1, 4, 1), "slot < 4");
    EXPECT_ASSERTS(ConstCostumeGetBodyPart(1, 0, 11), "profession < CHAR_PROFESSIONS");
    EXPECT_ASSERTS(ConstCompositeGetComponent(20), "type < arrsize(s_components)");
    EXPECT_ASSERTS(ConstCompositeGetBlitDims(6), "blitId < arrsize(s_dims)");
    EXPECT_ASSERTS(ConstCompositeGetBlitFormat(6), "blitId < arrsize(s_format)");
    // Left unset because the calls below are expected to assert. Each breaks a single argument, so
    // the matched text shows which check fired.
    uint32_t count;
    EXPECT_ASSERTS(ConstCompositeGetComponentFile(0, 0, 0, 8, &count),
                   "component < COMPOSITE_COMPONENTS");
    EXPECT_ASSERTS(ConstCompositeGetComponentFile(0, 2, 0, 0, &count),
                   "sex < CHAR_APPEARANCE_SEXES");
    EXPECT_ASSERTS(ConstCompositeGetComponentFile(0, 0, 0, 0, nullptr), "count");
}

// Going from set to part and back must end at the same set. That holds only if no two sets share a
// part within a profession, since the reverse lookup can name just one set. Profession 0 is left
// out because it wears no parts.
TEST(ConstEffectTest, CostumeSetsByPart) {
    for (uint32_t set = 1; set <= COSTUME_BODY_COUNT; ++set) {
        EXPECT_EQ(ConstCostumeGetBody(set)->value, 44u);
        for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
            for (uint32_t slot = 0; slot < COSTUME_BODY_SLOTS; ++slot) {
                const uint32_t part = ConstCostumeGetBodyPart(set, slot, profession);
                // Part 0 looks up to set 0, so this also requires a part in every body slot for
                // professions 1 and up.
                EXPECT_EQ(ConstCostumeGetBodyByProfession(part, profession), set);
            }
        }
    }
    // Gathers the hat parts of all the professions looped over, for the search for an unused part
    // below.
    std::set<uint32_t> hatParts;
    for (uint32_t set = 1; set <= COSTUME_HAT_COUNT; ++set) {
        EXPECT_EQ(ConstCostumeGetHat(set)->value, 44u);
        for (uint32_t profession = 1; profession < CHAR_PROFESSIONS; ++profession) {
            const uint32_t part = ConstCostumeGetHatPart(set, profession);
            hatParts.insert(part);
            EXPECT_EQ(ConstCostumeGetHatByProfession(part, profession), set);
        }
    }
    // A part that no set holds, a body part asked of the hats, part 0.
    uint32_t unheld = 1;
    // Starts at 1 because 0 means no part, and stops at the smallest id outside the collected
    // parts: with 1, 2 and 4 held it would stop at 3.
    while (hatParts.count(unheld))
        ++unheld;
    EXPECT_EQ(ConstCostumeGetHatByProfession(unheld, 3), 0u);
    EXPECT_EQ(ConstCostumeGetHatByProfession(ConstCostumeGetBodyPart(2, 1, 3), 3), 0u);
    EXPECT_EQ(ConstCostumeGetHatByProfession(0, 0), 0u);
    EXPECT_EQ(ConstCostumeGetBodyByProfession(0, 0), 0u);
    // A hat of one profession is not another's.
    EXPECT_EQ(ConstCostumeGetHatByProfession(ConstCostumeGetHatPart(7, 2), 3), 0u);
}

TEST(ConstEffectTest, CompositeTables) {
    // The value 8 equals COMPOSITE_COMPONENTS, one past the last component. Types 0 to 2 give it,
    // so a result must be tested before it goes to ConstCompositeGetComponentFile, which asserts
    // on 8.
    const uint32_t components[] = {8, 8, 8, 3, 6, 4, 5, 7, 7, 7, 0, 0, 2, 2, 6, 3, 4, 2, 5, 1};
    for (uint32_t type = 0; type < CONST_COMPOSITE_COMPONENT_TYPES; ++type)
        EXPECT_EQ(ConstCompositeGetComponent(type), components[type]);
    EXPECT_EQ(ConstCompositeGetBlitDims(0)->width, 512u);
    EXPECT_EQ(ConstCompositeGetBlitDims(1)->height, 512u);
    EXPECT_EQ(ConstCompositeGetBlitDims(2)->width, 256u);
    EXPECT_EQ(ConstCompositeGetBlitDims(2)->height, 128u);
    const uint32_t formats[] = {15, 19, 19, 23, 23, 23};
    for (uint32_t blit = 0; blit < MODEL_NUM_TEX_BLITIDS; ++blit)
        EXPECT_EQ(ConstCompositeGetBlitFormat(blit), formats[blit]);
    // The runs of one list follow each other.
    uint32_t count = 0;
    // One profession, sex and blit serve as the sample; at marks the end of the run just read.
    const uint32_t* first = ConstCompositeGetComponentFile(4, 1, 3, 0, &count);
    const uint32_t* at = first + count;
    for (uint32_t component = 1; component < COMPOSITE_COMPONENTS; ++component) {
        const uint32_t* files = ConstCompositeGetComponentFile(4, 1, 3, component, &count);
        // Compares addresses, not contents. An empty run must still return its position in the
        // list: with count 0, at stays where it was and the next component has to start there.
        EXPECT_EQ(files, at);
        EXPECT_LE(count, 4u);
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_NE(files[i], 0u);
        at = files + count;
    }
}

// The component regions: inside their blit texture, on 8-pixel steps (so
// that half resolution stays on 4 x 4 blocks), and no two components of one
// texture overlap, since painting one part must not reach another's pixels.
TEST(ConstEffectTest, ComponentRegions) {
    uint32_t count = 0;
    EXPECT_ASSERTS(ConstCompositeGetComponentRects(0, 0, 0, 8, &count),
                   "component < COMPOSITE_COMPONENTS");
    EXPECT_ASSERTS(ConstCompositeGetComponentRects(11, 0, 0, 0, &count),
                   "profession < CHAR_PROFESSIONS");
    EXPECT_ASSERTS(ConstCompositeGetComponentRects(0, 0, 6, 0, &count),
                   "blitId < MODEL_NUM_TEX_BLITIDS");
    EXPECT_ASSERTS(ConstCompositeGetComponentRects(0, 0, 0, 0, nullptr), "count");
    for (uint32_t prof = 0; prof < CHAR_PROFESSIONS; ++prof) {
        for (uint32_t sex = 0; sex < CHAR_APPEARANCE_SEXES; ++sex) {
            for (uint32_t blit = 0; blit < MODEL_NUM_TEX_BLITIDS; ++blit) {
                SCOPED_TRACE(testing::Message() << prof << " " << sex << " " << blit);
                const CompositeBlitDims* dims = ConstCompositeGetBlitDims(blit);
                // Starts empty for each texture, so regions are compared within one profession,
                // sex and blit only. Regions of the same component are compared with each other
                // too.
                std::vector<CompositeRect> all;
                for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component) {
                    const CompositeRect* rects =
                        ConstCompositeGetComponentRects(prof, sex, blit, component, &count);
                    // Blits 0 and 1 need at least one region for every component; the other blits
                    // must have none, and the checks below then work on zero bounds.
                    EXPECT_EQ(count != 0, blit < 2) << component;
                    // The bounds, which a part image covers: powers of two.
                    CompositeRect bounds = count ? rects[0] : CompositeRect{};
                    // Grows from the first region; starting from a zero rectangle would pin x0 and
                    // y0 at 0 and make the bounds too large.
                    for (uint32_t i = 1; i < count; ++i) {
                        bounds.x0 = std::min(bounds.x0, rects[i].x0);
                        bounds.y0 = std::min(bounds.y0, rects[i].y0);
                        bounds.x1 = std::max(bounds.x1, rects[i].x1);
                        bounds.y1 = std::max(bounds.y1, rects[i].y1);
                    }
                    const uint32_t w = bounds.x1 - bounds.x0, h = bounds.y1 - bounds.y0;
                    // A power of two shares no bit with the number below it: 128 & 127 is 0, but
                    // 96 & 95 is 64. Zero passes as well, which the blits without regions need.
                    EXPECT_EQ(w & (w - 1), 0u) << component;
                    EXPECT_EQ(h & (h - 1), 0u) << component;
                    for (uint32_t i = 0; i < count; ++i) {
                        const CompositeRect& r = rects[i];
                        EXPECT_LT(r.x0, r.x1);
                        EXPECT_LT(r.y0, r.y1);
                        EXPECT_LE(r.x1, dims->width);
                        EXPECT_LE(r.y1, dims->height);
                        // Any edge off the 8-pixel grid leaves a low bit in the combined value: 8,
                        // 16, 24 and 36 combine to 60, which leaves 4.
                        EXPECT_EQ((r.x0 | r.y0 | r.x1 | r.y1) % 8, 0u);
                        // The comparisons are strict because x1 and y1 are exclusive: a region
                        // ending at 64 and one starting at 64 touch without overlapping.
                        for (const CompositeRect& o : all)
                            EXPECT_FALSE(r.x0 < o.x1 && o.x0 < r.x1 && r.y0 < o.y1 && o.y0 < r.y1);
                        // Added only after its own comparison, or each region would overlap
                        // itself.
                        all.push_back(r);
                    }
                }
            }
        }
    }
}
