/*
 * Runs small layer lists through GrStageBuildPass and compares the records it writes with passes
 * written out by hand. BuildAll drives the builder as its callers must: pass 0 first, one shared
 * array of counts, until done is set. Each result is copied into Rec values so whole passes
 * compare with ==, and Show prints them when they differ. The remaining tests cover
 * order-sensitive colour arguments, refused input with its effect on the outputs, and the table
 * behind GrStageCheckLoadOp.
 */
#include "engine/gr/grstage.h"

#include <sstream>
#include <string>
#include <vector>

#include "testsupport/vh_test.h"

namespace {

// A stage as the builder writes it: colour op, alpha op, flags, layer.
struct Rec {
    // In a closing record alphaOp is GRSTAGE_END, colorOp is the frame-buffer blend of the pass
    // and layer is -1, so one Rec type describes stages and pass ends alike.
    uint32_t colorOp, alphaOp, flags;
    int32_t layer;
    bool operator==(const Rec& o) const {
        return colorOp == o.colorOp && alphaOp == o.alphaOp && flags == o.flags &&
               layer == o.layer;
    }
};
using Pass = std::vector<Rec>;

// Only the flags print in hex, with the prefix 0x, so they can be compared directly with the
// constants in the case tables.
std::string Show(const std::vector<Pass>& passes) {
    std::ostringstream out;
    for (const Pass& pass : passes) {
        out << "[";
        for (const Rec& r : pass)
            out << " {" << r.colorOp << "," << r.alphaOp << ",0x" << std::hex << r.flags << std::dec
                << "," << r.layer << "}";
        out << " ]";
    }
    return out.str();
}

// Builds every pass with the same stage budget, the way the material code
// asks: pass 0 first, each with the counts of the earlier calls.
std::vector<Pass> BuildAll(const std::vector<uint32_t>& ops, const std::vector<uint32_t>& flags,
                           uint32_t budget) {
    std::vector<Pass> passes;
    std::vector<uint32_t> counts;
    uint32_t done = 0;
    // The limit of 16 ends the loop even if the builder never reports its last pass; done is then
    // still 0 and the check after the loop fails instead of the test hanging.
    for (uint32_t p = 0; !done && p < 16; ++p) {
        // The entry goes in as the budget and comes back as the number of records written. Earlier
        // entries must stay as returned, because the builder finds where pass p starts from them.
        counts.push_back(budget);
        // Every word starts with a marker that differs from what the cases expect, so a record
        // counted but not filled shows up as a mismatch, and a write to a word that belongs to the
        // caller is noticed.
        std::vector<GrStage> stages(budget, GrStage{0xEEEEEEEE, 99, 99, 0xEEEEEEEE, 77, 77, 5, 5, 5});
        EXPECT_TRUE(GrStageBuildPass((uint32_t)ops.size(), ops.data(), flags.data(), p,
                                     counts.data(), stages.data(), &done));
        Pass pass;
        EXPECT_LE(counts[p], budget);
        // The second condition keeps the reads inside the vector when the returned count is too
        // large, since EXPECT_LE above reports that but does not stop.
        for (uint32_t i = 0; i < counts[p] && i < budget; ++i) {
            pass.push_back({stages[i].colorOp, stages[i].alphaOp, stages[i].flags,
                            stages[i].texLayer});
            EXPECT_EQ(stages[i].texArray, -1);
            // The words the caller fills are left alone.
            EXPECT_EQ(stages[i].args, 0xEEEEEEEEu);
            EXPECT_EQ(stages[i].texTransform, 5);
        }
        passes.push_back(pass);
    }
    EXPECT_EQ(done, 1u);
    return passes;
}

constexpr uint32_t GRSTAGE_END = GR_TEXOPS;

TEST(GrStageTest, LayerListsBecomeStagesAndPasses) {
    // ops and flags run in parallel and must have the same length, because BuildAll passes on only
    // the length of ops.
    struct Case {
        const char* what;
        std::vector<uint32_t> ops, flags;
        uint32_t budget;
        std::vector<Pass> passes;
    };
    // A budget of 3 leaves two stages beside the closing record, so five layers split 2 + 2 + 1.
    // In a later pass the first layer is written with colour operation 0 and its own operation
    // moves to the closing record: layer 2 becomes {0, 16, 0, 2} and the pass closes with 13.
    // Stages need not follow layer order: with the shared colour argument, layer 1 comes before
    // layer 0 and one stage has no layer.
    const Case cases[] = {
        {"one load layer", {0}, {0}, 8, {{{0, 16, 0, 0}, {0, GRSTAGE_END, 0, -1}}}},
        {"operation-13 layers fill each pass to its budget, later passes blend with 13",
         {0, 13, 13, 13, 13},
         {0, 0, 0, 0, 0},
         3,
         {{{0, 16, 0, 0}, {13, 16, 0, 1}, {0, GRSTAGE_END, 0, -1}},
          {{0, 16, 0, 2}, {13, 16, 0, 3}, {13, GRSTAGE_END, 0, -1}},
          {{0, 16, 0, 4}, {13, GRSTAGE_END, 0, -1}}}},
        {"the same layers in one pass when the budget allows",
         {0, 13, 13},
         {0, 0, 0},
         8,
         {{{0, 16, 0, 0}, {13, 16, 0, 1}, {13, 16, 0, 2}, {0, GRSTAGE_END, 0, -1}}}},
        {"a 0x400000 layer starts a pass, which it ends",
         {0, 13, 13},
         {0, 0, 0x400000},
         8,
         {{{0, 16, 0, 0}, {13, 16, 0, 1}, {0, GRSTAGE_END, 0, -1}},
          {{0, 16, 0x400000, 2}, {13, GRSTAGE_END, 0x400000, -1}}}},
        {"0x80000 is carried to the later stages and the closing record",
         {0, 13, 13},
         {0, 0x80000, 0},
         8,
         {{{0, 16, 0, 0}, {13, 16, 0x80000, 1}, {13, 16, 0x80000, 2}, {0, GRSTAGE_END, 0x80000, -1}}}},
        {"two order-sensitive colour arguments go to separate groups",
         {0, 5},
         {0x1, 0x1},
         8,
         {{{3, 16, 0x1, 0}, {0, GRSTAGE_END, 0, -1}}, {{3, 3, 0x1, 1}, {5, GRSTAGE_END, 0, -1}}}},
        {"a non-associative pass operation ends its pass (4 needs the first alpha)",
         {4, 4},
         {0, 0},
         8,
         {{{0, 0, 0, 0}, {4, GRSTAGE_END, 0, -1}}, {{0, 0, 0, 1}, {4, GRSTAGE_END, 0, -1}}}},
        {"an associative one keeps filling it",
         {3, 3},
         {0, 0},
         8,
         {{{0, 16, 0, 0}, {3, 16, 0, 1}, {3, GRSTAGE_END, 0, -1}}}},
        {"a pass operation that needs the first stage's alpha loads it",
         {11},
         {0},
         8,
         {{{0, 0, 0, 0}, {11, GRSTAGE_END, 0, -1}}}},
        {"a shared colour argument goes first, the load becomes its reversed form",
         {0, 3, 3},
         {0, 0x1, 0x1},
         8,
         {{{3, 16, 0x1, 1}, {3, 16, 0, 0}, {3, 16, 0x1, 2}, {3, 16, 0x1, -1}, {0, GRSTAGE_END, 0, -1}}}},
        {"a colour argument alone opens the pass and becomes its operation",
         {3},
         {0x1 | 0x20},
         8,
         {{{3, 16, 0x21, 0}, {3, GRSTAGE_END, 0, -1}}}},
    };
    for (const Case& c : cases) {
        const std::vector<Pass> got = BuildAll(c.ops, c.flags, c.budget);
        EXPECT_EQ(got, c.passes) << c.what << ": " << Show(got);
    }
}

TEST(GrStageTest, OrderSensitiveColorArgumentsNeverShareAPass) {
    // Each order-sensitive layer (colour argument 3 over operations 5, 7, 8)
    // is the first stage of its own pass.
    const std::vector<uint32_t> ops = {0, 5, 7, 8};
    // All four layers carry colour-argument operation 3 while none has operation 3 of its own, so
    // a stage with colour operation 3 marks an applied argument.
    const std::vector<uint32_t> flags = {0x1, 0x1, 0x1, 0x1};
    const std::vector<Pass> got = BuildAll(ops, flags, 8);
    ASSERT_EQ(got.size(), 4u) << Show(got);
    for (size_t p = 0; p < got.size(); ++p) {
        unsigned colorArgs = 0;
        // The closing record is left out because its colorOp is a blend, not a stage operation.
        for (const Rec& r : got[p])
            colorArgs += r.alphaOp != GRSTAGE_END && r.colorOp == 3;
        EXPECT_EQ(colorArgs, 1u) << Show(got);
        EXPECT_EQ(got[p][0].layer, (int32_t)p);
    }
}

TEST(GrStageTest, LayersThatCannotBeBuiltAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint32_t> ops, flags;
    };
    const Case cases[] = {
        {"an effect operation as a layer", {0, 16}, {0, 0}},
        {"a colour-only layer without a colour argument", {0, 3}, {0, 0x200000}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(GrStageCheckLayers((uint32_t)c.ops.size(), c.ops.data(), c.flags.data()))
            << c.what;
        // Eight records are ample for two layers, so the refusal can only come from the layers
        // themselves.
        uint32_t counts[1] = {8};
        GrStage stages[8] = {};
        // Starting from 7 shows that a refused call still writes 0 to done, which keeps a caller's
        // loop from taking the failure for the last pass.
        uint32_t done = 7;
        EXPECT_FALSE(GrStageBuildPass((uint32_t)c.ops.size(), c.ops.data(), c.flags.data(), 0,
                                      counts, stages, &done))
            << c.what;
        EXPECT_EQ(done, 0u);
    }
    const uint32_t ops[] = {0, 3};
    // The same layer as in the second refused case, now with colour-argument operation 3 beside
    // 0x200000, which is what makes it acceptable.
    const uint32_t flags[] = {0, 0x200000 | 0x1};
    EXPECT_TRUE(GrStageCheckLayers(2, ops, flags));

    // A budget without room for a stage and the closing record, also for a
    // layer whose colour argument would go first.
    const uint32_t argFlags[] = {0x1, 0};
    for (uint32_t budget : {0u, 1u}) {
        uint32_t counts[1] = {budget};
        GrStage stages[2] = {};
        uint32_t done = 7;
        EXPECT_FALSE(GrStageBuildPass(2, ops, argFlags, 0, counts, stages, &done)) << budget;
        // A call refused for its budget leaves the count as it was, so the entry still holds the
        // budget and not a number of records.
        EXPECT_EQ(counts[0], budget);
        EXPECT_EQ(done, 0u);
    }
}

TEST(GrStageTest, CheckLoadOp) {
    // Effects, operations whose reversed form is an effect, 11 and 12.
    for (uint32_t op = 0; op < GR_TEXOPS; ++op) {
        // Operations 1, 2, 4, 5, 7, 8 and 15 are the ones with an effect as reversed form. The
        // answer shows in the pass table above: blends 4 and 11 give a first stage with alpha
        // operation 0, while 3 and 13 leave it at 16.
        const bool expected = op >= 16 || op == 1 || op == 2 || op == 4 || op == 5 || op == 7 ||
                              op == 8 || op == 11 || op == 12 || op == 15;
        EXPECT_EQ(GrStageCheckLoadOp(op), expected) << op;
    }
}

}  // namespace
