// The model transform combiner: slot layouts and instruction lists, the run
// of the instructions, bounds, bad transforms and corrupted lists.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grcombiner_int.h"
#include "engine/gr/grtrans.h"
#include "testsupport/logcapture.h"

using namespace grtest;

namespace {

// Drives the transform combiner from its built tables through to the final matrices and bounds.
// The fixture turns short lists of groups into geosets, and a build gives each group a matrix
// slot, with extra slots for world transforms that find no place among them. World matrices go in
// through the top of the model transform stack, and an update then runs the instruction list and
// derives the bounds. The expected lists have four sections, for blends of four, three and two
// slots and then plain copies; an entry names its target slot before its sources, and END closes
// each section.
constexpr uint32_t END = COMBINE_END;

// The transforms are world transform indices: one makes the group rigid, several make it an
// equal-weight blend.
struct Group {
    uint32_t vertices;
    std::vector<uint32_t> transforms;
};

class GrCombinerTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    }
    void TearDown() override {
        // The tests' combiners and submodels are locals of the test bodies, so they are gone
        // before the handles they were built from are closed here.
        for (HGrGeoset geoset : m_geosets)
            HandleClose(geoset);
        for (HGrDynaset dynaset : m_dynasets)
            HandleClose(dynaset);
        // SetWorld leaves its last matrix on the model stack, which may be an infinite or a
        // sheared one, so identity is put back for whatever runs next.
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        GrTest::TearDown();
    }

    // A submodel of a geoset whose groups have the vertex counts and
    // transform lists given; group g's vertices lie at x = 10 g, spread by
    // 1 around it on y.
    GrCombinerSubmodel Geoset(const std::vector<Group>& groups) {
        // The member order has to match the vertex format passed to GrGeosetCreateGrouped below:
        // the position first, then the group index.
        struct Vertex {
            float x, y, z;
            uint32_t group;
        };
        std::vector<Vertex> vertices;
        // Parallel inputs: counts has one entry per group, and list holds the groups' transforms
        // end to end, so a group's part of list starts at the sum of the counts before it.
        std::vector<uint32_t> counts, list;
        for (uint32_t g = 0; g < groups.size(); ++g) {
            for (uint32_t i = 0; i < groups[g].vertices; ++i)
                vertices.push_back({10.0f * g, i % 2 ? 1.0f : -1.0f, 0, g});
            counts.push_back((uint32_t)groups[g].transforms.size());
            list.insert(list.end(), groups[g].transforms.begin(), groups[g].transforms.end());
        }
        // One degenerate triangle is enough, because these tests look only at groups, matrices and
        // bounds and draw nothing.
        const uint16_t indices[3] = {0, 0, 0};
        HGrGeoset handle = GrGeosetCreateGrouped(
            (uint32_t)vertices.size(), GR_FVF_POSITION | GR_FVF_GROUP, vertices.data(), 3, indices,
            (uint32_t)groups.size(), counts.data(), (uint32_t)list.size(), list.data(), 0);
        // The handle is kept until TearDown, since the submodel returned below carries only a
        // pointer obtained from it.
        m_geosets.push_back(handle);
        return GrCombinerSubmodel{IGrGeosetFromHandle(handle), nullptr, {}};
    }

    GrCombinerSubmodel Dynaset() {
        // The submodel must come from the handle just added, hence back(); a test that needs the
        // handle itself finds it in m_dynasets.
        m_dynasets.push_back(GrDynasetCreate(GR_FVF_POSITION, 0));
        return GrCombinerSubmodel{nullptr, IGrDynasetFromHandle(m_dynasets.back()), {}};
    }

    // Stack 2 = the matrix of the rows, stored as world transform index.
    static void SetWorld(GrCombiner* combiner, uint32_t index, const float r0[4],
                         const float r1[4], const float r2[4], uint32_t key = 0x2A) {
        GrMatrix m;
        GrMatrixFromRows(&m, r0, r1, r2);
        // IGrCombinerSetWorld takes no matrix argument: it stores what is on the model stack, so
        // the load has to come first.
        GrTransformLoad(GR_TRANSFORM_MODEL, &m);
        IGrCombinerSetWorld(combiner, index, key);
    }
    static void SetTranslation(GrCombiner* combiner, uint32_t index, float x, float y, float z) {
        // Identity rows with the offset in the fourth column, which is why the tests read a
        // translation back as m[row][3].
        const float r0[4] = {1, 0, 0, x}, r1[4] = {0, 1, 0, y}, r2[4] = {0, 0, 1, z};
        SetWorld(combiner, index, r0, r1, r2);
    }

    std::vector<HGrGeoset> m_geosets;
    std::vector<HGrDynaset> m_dynasets;
};

// A copy, so it keeps the old words when the combiner's array is later changed or rebuilt, and
// gtest can compare and print it whole.
std::vector<uint32_t> Array(const TArray<uint32_t>& array) {
    return std::vector<uint32_t>(array.Ptr(), array.Ptr() + array.Count());
}

// Keeps only the message texts, in logged order; the first half of each captured pair is dropped.
std::vector<std::wstring> Texts(const vhtest::LogCapture& capture) {
    std::vector<std::wstring> texts;
    for (const auto& line : capture.Lines())
        texts.push_back(line.second);
    return texts;
}

TEST_F(GrCombinerTest, SlotsAndInstructionsFollowTheGroupsTransforms) {
    struct Case {
        const char* name;
        std::vector<std::vector<Group>> submodels;
        // Indexed by world transform, giving the slot that stores its matrix. {2, 1, 0} means that
        // world 0 lives in slot 2 and world 2 in slot 0.
        std::vector<uint32_t> worldToCombined;
        uint32_t slots;
        // A group whose own slot stores its single transform needs no entry, so a model of nothing
        // but such groups has four bare END words.
        std::vector<uint32_t> instructions;
    };
    // The last case shows why wide blends run first. Slot 3 averages slots 0, 2, 4 and 5 while
    // slot 4 still stores world 2; only then does the three-way entry overwrite slot 4 with the
    // average of 2, 4 and 5. In the opposite order slot 3 would read that finished blend instead
    // of world 2.
    const Case cases[] = {
        {"one group on transform 0", {{{3, {0}}}}, {0}, 1, {END, END, END, END}},
        {"a blend of 0 and 1 used by no single group", {{{3, {0, 1}}}}, {0, 1}, 2,
         {END, END, 0, 0, 1, END, END}},
        {"two one-transform groups on transform 0", {{{3, {0}}, {3, {0}}}}, {1}, 2,
         {END, END, END, 0, 1, END}},
        {"transforms no group names get extra slots", {{{3, {2}}}}, {2, 1, 0}, 3,
         {END, END, END, END}},
        {"rigid parts and blends over two submodels",
         {{{3, {0}}, {3, {0, 1}}}, {{3, {1}}, {3, {0, 1, 2, 3}}, {3, {1, 2, 3}}}},
         // World 0 is placed directly in slot 0, world 1 in slot 2; 2 and 3
         // pick the three-way group 4, so world 2 (the lower) keeps it and
         // world 3 gets the extra slot 5.
         {0, 2, 4, 5}, 6,
         {3, 0, 2, 4, 5, END, 4, 2, 4, 5, END, 1, 0, 2, END, END}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GrCombinerSubmodel> submodels;
        for (const auto& groups : c.submodels)
            submodels.push_back(Geoset(groups));
        GrCombiner combiner;
        IGrCombinerBuild(&combiner, (uint32_t)submodels.size(), submodels.data());
        EXPECT_EQ(Array(combiner.m_worldToCombined), c.worldToCombined);
        EXPECT_EQ(combiner.m_combined.Count(), c.slots);
        EXPECT_EQ(Array(combiner.m_instructions), c.instructions);
        EXPECT_TRUE(combiner.m_combinedDirty);

        // R + T - 2P + 4 words, P the transforms placed directly.
        uint32_t groups = 0, transforms = 0, direct = 0;
        for (const auto& submodel : c.submodels)
            for (const Group& group : submodel) {
                ++groups;
                transforms += (uint32_t)group.transforms.size();
            }
        // Recounts the directly placed transforms from the inputs: world t counts when its slot
        // belongs to a group that names t and nothing else. Slots number the groups of all
        // submodels in sequence, so an extra slot, past the last group, never matches.
        for (uint32_t t = 0; t < c.worldToCombined.size(); ++t) {
            bool placed = false;
            uint32_t slot = 0;
            for (const auto& submodel : c.submodels)
                for (const Group& group : submodel) {
                    if (group.transforms.size() == 1 && group.transforms[0] == t &&
                        c.worldToCombined[t] == slot)
                        placed = true;
                    ++slot;
                }
            direct += placed;
        }
        // An entry costs one target word plus its sources, which sums to groups + transforms. Each
        // direct placement saves the two words of a copy, and the four END words are added. In the
        // last case that is 5 + 11 - 2 * 2 + 4 = 16.
        EXPECT_EQ(combiner.m_instructions.Count(), groups + transforms - 2 * direct + 4);
        // The ranges end at the group count, not the slot count: the last case has 5 groups but 6
        // slots, and the extra slot belongs to no submodel.
        EXPECT_EQ(Array(combiner.m_range).back(), groups);
    }
}

TEST_F(GrCombinerTest, AnUpdateAveragesCopiesAndPlacesTheBounds) {
    // Slot 0: transform 0 alone; slot 1: the blend of 0 and 1; slot 2:
    // transform 0 again, so slot 2 holds it and slot 0 copies it. Transform 1
    // is kept in the blend's own slot, which the blend then overwrites.
    GrCombinerSubmodel submodels[2] = {Geoset({{2, {0}}, {2, {0, 1}}}), Geoset({{2, {0}}})};
    GrCombiner combiner;
    IGrCombinerBuild(&combiner, 2, submodels);
    EXPECT_EQ(Array(combiner.m_worldToCombined), (std::vector<uint32_t>{2, 1}));
    // The two offsets differ on both x and y, so an average, a copy and an untouched slot can be
    // told apart.
    SetTranslation(&combiner, 0, 2, 0, 0);
    SetTranslation(&combiner, 1, 4, 6, 0);
    IGrCombinerUpdate(&combiner, 2, submodels, 0x2A);
    EXPECT_FALSE(combiner.m_combinedDirty);

    const GrMatrix* m = combiner.m_combined.Ptr();
    EXPECT_EQ(m[0].m[0][3], 2);  // copied
    // Slot 1 is both source and target here: it still stores world 1 when it is read together with
    // slot 2, and then takes the result.
    EXPECT_EQ(m[1].m[0][3], 3);  // (2 + 4) / 2
    EXPECT_EQ(m[1].m[1][3], 3);
    EXPECT_EQ(m[1].m[0][0], 1);
    EXPECT_EQ(m[2].m[0][3], 2);

    // Group spheres: group 1's vertices lie about (10, 0, 0) in the geoset.
    const GrSphere& blended = combiner.m_combinedTransformedBound[1];
    // The group's centre (10, 0, 0) moved by the blended offset (3, 3, 0). A pure translation
    // leaves the radius as it was.
    EXPECT_FLOAT_EQ(blended.x, 13);
    EXPECT_FLOAT_EQ(blended.y, 3);
    EXPECT_FLOAT_EQ(blended.r, combiner.m_combinedBound[1].m_sphereRadius);
    // A one-slot rigid submodel's bound is its group bound moved.
    EXPECT_FLOAT_EQ(submodels[1].bound.m_center.x, 2);
    EXPECT_EQ(submodels[1].bound.m_boxExtent.y, combiner.m_combinedBound[2].m_boxExtent.y);
    // A submodel of two slots gets the bound of their spheres.
    EXPECT_LE(submodels[0].bound.m_center.x - submodels[0].bound.m_boxExtent.x, 2 - 1);
    // Slot 0's sphere lies about x = 2 and slot 1's about x = 13, each with a radius of at least
    // 1, so the box must reach from 1 or lower to 14 or higher.
    EXPECT_GE(submodels[0].bound.m_center.x + submodels[0].bound.m_boxExtent.x, 13 + 1);

    uint32_t count;
    const GrMatrix* first;
    IGrCombinerGetRange(&combiner, 1, &count, &first);
    EXPECT_EQ(count, 1u);
    // The second submodel has one group, and its range starts after the two slots of the first.
    EXPECT_EQ(first, &m[2]);

    // Rotated and scaled slots move the centre through the matrix and scale
    // the radius.
    const float r0[4] = {0, -2, 0, 1}, r1[4] = {2, 0, 0, 0}, r2[4] = {0, 0, 2, 0};
    SetWorld(&combiner, 0, r0, r1, r2);
    SetTranslation(&combiner, 1, 0, 0, 0);
    IGrCombinerUpdate(&combiner, 2, submodels, 0x2A);
    const GrSphere& turned = combiner.m_combinedTransformedBound[2];
    EXPECT_FLOAT_EQ(turned.x, 1);
    EXPECT_FLOAT_EQ(turned.y, 0);
    EXPECT_NEAR(turned.r, 2 * combiner.m_combinedBound[2].m_sphereRadius, 0.02f);
    EXPECT_FLOAT_EQ(submodels[1].bound.m_center.x, 1);
}

TEST_F(GrCombinerTest, DynamicGeometryBoundsAreCopiedAtEveryUpdate) {
    GrCombinerSubmodel submodels[2] = {Geoset({{2, {0}}}), Dynaset()};
    GrCombiner combiner;
    IGrCombinerBuild(&combiner, 2, submodels);
    // Only the submodel with dynamic geometry gets an entry; it names slot 1 because the geoset's
    // single group takes slot 0.
    ASSERT_EQ(combiner.m_dynasetToBound.Count(), 1u);
    EXPECT_EQ(combiner.m_dynasetToBound[0].slot, 1u);
    // Both submodels name transform 0: the later slot holds it.
    EXPECT_EQ(Array(combiner.m_worldToCombined), (std::vector<uint32_t>{1}));
    // This first update clears the dirty flag, so that the one after the vertex lock runs with
    // unchanged matrices.
    SetTranslation(&combiner, 0, 0, 0, 5);
    IGrCombinerUpdate(&combiner, 2, submodels, 1);

    HGrDynaset dynaset = m_dynasets.back();
    GrDynasetLockVertices(dynaset, 1);
    // The box from 0 to 2 has its centre at 1 on each axis; world 0's offset of 5 on z then puts
    // the moved centre at 6.
    GrDynasetUnlockVertices(dynaset, MathVec3{0, 0, 0}, MathVec3{2, 2, 2});
    IGrCombinerUpdate(&combiner, 2, submodels, 1);  // not dirty: bounds only
    EXPECT_EQ(combiner.m_combinedBound[1].m_center.x, 1);
    EXPECT_FLOAT_EQ(combiner.m_combinedTransformedBound[1].z, 6);
    EXPECT_FLOAT_EQ(submodels[1].bound.m_center.z, 6);
}

TEST_F(GrCombinerTest, WorldTransformsSurviveARebuild) {
    // The groups name the worlds in reverse, so world 0 is stored in slot 1 and world 1 in slot 0.
    // Saving in slot order instead of world order would show up in saved[0].
    GrCombinerSubmodel submodel = Geoset({{2, {1}}, {2, {0}}});
    GrCombiner combiner;
    IGrCombinerBuild(&combiner, 1, &submodel);
    SetTranslation(&combiner, 0, 7, 0, 0);
    SetTranslation(&combiner, 1, 0, 9, 0);
    TArray<GrMatrix> saved;
    IGrCombinerSaveWorld(&combiner, &saved);
    ASSERT_EQ(saved.Count(), 2u);
    EXPECT_EQ(saved[0].m[0][3], 7);

    // The new geometry swaps the groups' transforms and adds world 2.
    GrCombinerSubmodel rebuilt = Geoset({{2, {0}}, {2, {1}}, {2, {2}}});
    IGrCombinerBuild(&combiner, 1, &rebuilt);
    // Two matrices are restored into a combiner with three worlds; world 2 was never set and is
    // expected to have no offset.
    IGrCombinerRestoreWorld(&combiner, saved.Count(), saved.Ptr());
    EXPECT_TRUE(combiner.m_combinedDirty);
    IGrCombinerUpdate(&combiner, 1, &rebuilt, 0);
    // Every group is rigid and placed directly, so the slots show the restored worlds unchanged:
    // world 0 in slot 0 and world 1 in slot 1.
    EXPECT_EQ(combiner.m_combined[0].m[0][3], 7);
    EXPECT_EQ(combiner.m_combined[1].m[1][3], 9);
    EXPECT_EQ(combiner.m_combined[2].m[0][3], 0);
}

TEST_F(GrCombinerTest, BadTransformsAreStoredAsIdentityAndLogged) {
    GrCombinerSubmodel submodel = Geoset({{2, {0}}, {2, {1}}});
    GrCombiner combiner;
    IGrCombinerBuild(&combiner, 1, &submodel);
    // The log limit holds for the whole process, so the hooks are put into a known state before
    // the exact lines are compared.
    GrCombinerSetTestHooks(nullptr);
    vhtest::LogCapture capture;
    SetTranslation(&combiner, 0, 1000000, 0, 0);
    EXPECT_EQ(Texts(capture), (std::vector<std::wstring>{
                                  L"Bad transform (index 0) set on model 0x2a. (1.000000, 1.000000, 1.000000)",
                                  L"(1.000000, 0.000000, 0.000000, 1000000.000000)",
                                  L"(0.000000, 1.000000, 0.000000, 0.000000)",
                                  L"(0.000000, 0.000000, 1.000000, 0.000000)"}));
    GrMatrix identity;
    GrMatrixSetIdentity(&identity);
    // The comparison covers the whole struct, so the matrix's flags must match those of an
    // identity as well as its rows.
    EXPECT_EQ(std::memcmp(&combiner.m_combined[0], &identity, sizeof(identity)), 0);

    // Just below the limit, and a NaN, pass; an infinite row does not.
    SetTranslation(&combiner, 1, 999999, 0, 0);
    EXPECT_EQ(combiner.m_combined[1].m[0][3], 999999);
    SetTranslation(&combiner, 1, NAN, 0, 0);
    EXPECT_TRUE(std::isnan(combiner.m_combined[1].m[0][3]));
    const float r0[4] = {INFINITY, 0, 0, 0}, r1[4] = {0, 1, 0, 0}, r2[4] = {0, 0, 1, 0};
    SetWorld(&combiner, 1, r0, r1, r2);
    EXPECT_EQ(std::memcmp(&combiner.m_combined[1], &identity, sizeof(identity)), 0);
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Bad transform"), 2u);

    // Only the first eight of the process are logged; later ones are still
    // repaired.
    const GrCombinerTestHooks sevenLogged{7};
    GrCombinerSetTestHooks(&sevenLogged);
    SetTranslation(&combiner, 1, 0, -2000000, 0);
    SetTranslation(&combiner, 0, 0, 0, 3000000);
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Bad transform"), 3u);
    EXPECT_EQ(std::memcmp(&combiner.m_combined[0], &identity, sizeof(identity)), 0);
    GrCombinerSetTestHooks(nullptr);

    // Two worlds exist, so 2 is the first index out of range.
    EXPECT_ASSERTS(SetTranslation(&combiner, 2, 0, 0, 0), "index < m_worldToCombined.Count()");
    GrMatrix sheared;
    GrMatrixSetIdentity(&sheared);
    // The flag alone triggers the check; the rows are still those of an identity.
    sheared.flags = GR_MATRIX_SHEAR;
    GrTransformLoad(GR_TRANSFORM_MODEL, &sheared);
    EXPECT_ASSERTS(IGrCombinerSetWorld(&combiner, 0, 1), "!(m.flags & GR_MATRIX_SHEAR)");
}

TEST_F(GrCombinerTest, ACorruptedInstructionIsLoggedAndTheCombinerRebuilt) {
    struct Case {
        const char* name;
        std::vector<Group> groups;
        uint32_t corrupt;  // the word set to 99
        std::vector<std::wstring> log;
    };
    const Case cases[] = {
        {"a short list is logged whole",
         {{2, {0, 1}}},
         3,
         {L"GrCombiner: Invalid combine instruction at 2 of 7 for model 0x2a",
          L"GrCombiner: All instructions: ffffffff ffffffff 00000000 00000063 00000001 ffffffff "
          L"ffffffff "}},
        {"a long list from the failing entry",
         {{2, {0, 1}}, {2, {0, 1}}, {2, {1}}, {2, {2}}},
         6,
         // Slots 0 and 1 blend worlds 0 and 1 ({0, 1, 2} and {1, 1, 2} from
         // word 2); worlds 1 and 2 are placed directly in slots 2 and 3.
         {L"GrCombiner: Invalid combine instruction at 5 of 10 for model 0x2a",
          L"GrCombiner: Instructions: 00000001 00000063 00000002 ffffffff ffffffff "}},
        {"a list whose end was overwritten",
         {{2, {0}}},
         3,
         {L"GrCombiner: Invalid combine instruction at 3 of 4 for model 0x2a",
          L"GrCombiner: All instructions: ffffffff ffffffff ffffffff 00000063 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GrCombinerSubmodel submodel = Geoset(c.groups);
        GrCombiner combiner;
        IGrCombinerBuild(&combiner, 1, &submodel);
        // Taken before the damage, to show later that the rebuild gives back the same list word
        // for word.
        const std::vector<uint32_t> built = Array(combiner.m_instructions);
        // No slot has the number 99 and it is not END, so it can pass neither as a source, nor as
        // a target, nor as the end of a section. The log names the word where the entry starts:
        // damage to word 3 is reported at 2, because that entry's target is word 2.
        combiner.m_instructions[c.corrupt] = 99;
        vhtest::LogCapture capture;
        IGrCombinerUpdate(&combiner, 1, &submodel, 0x2A);
        EXPECT_EQ(Texts(capture), c.log);
        EXPECT_EQ(Array(combiner.m_instructions), built);
        // The failed update only repairs the list. The flag stays set so that the next update
        // computes the matrices.
        EXPECT_TRUE(combiner.m_combinedDirty);
        IGrCombinerUpdate(&combiner, 1, &submodel, 0x2A);
        EXPECT_FALSE(combiner.m_combinedDirty);
        // Still the two lines of the first update: the second one ran the rebuilt list without a
        // complaint.
        EXPECT_EQ(capture.Lines().size(), 2u);
    }
}

TEST_F(GrCombinerTest, StructuralFaultsAreFatal) {
    GrCombiner combiner;
    EXPECT_ASSERTS(IGrCombinerBuild(&combiner, 0, nullptr), "combinedTransformRange");
    // Five list entries but only four different transforms: the limit is on the length of a
    // group's list, repeats included.
    GrCombinerSubmodel submodel = Geoset({{2, {0, 1, 2, 3, 0}}});
    EXPECT_ASSERTS(IGrCombinerBuild(&combiner, 1, &submodel), "transformCount <= 4");
}

}  // namespace
