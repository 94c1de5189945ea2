/*
 * Builds shaders from layers, passes, in-memory images and files, then checks the flags and ranges
 * derived from them and the stage records the back end reads by id. Each test holds its shaders in
 * ShaderRef, so an interned shader lives as long as some reference in the test does, and reference
 * counts and id reuse can be predicted. The file tests also need a set order: reads are completed
 * first, then the frame's poll picks them up.
 */
#include "engine/gr/grshader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "base/rtl/file.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// A reference to an interned shader, released at the end of the scope.
struct ShaderRef {
    // Takes over the reference the create call returned and adds none, so a shader's RefCount()
    // equals the number of ShaderRefs made for it.
    explicit ShaderRef(CIGrShader* s) : shader(s) {}
    ~ShaderRef() {
        // A null shader is accepted and simply not released.
        if (shader)
            shader->DecRef();
    }
    // A copy would release the same reference a second time, so copying is ruled out.
    ShaderRef(const ShaderRef&) = delete;
    ShaderRef& operator=(const ShaderRef&) = delete;
    CIGrShader* operator->() const { return shader; }
    CIGrShader* shader;
};

// A passes shader with one textured stage per pass, ending in the blends.
CIGrShader* PassesWithBlends(const std::vector<uint32_t>& blends, uint32_t stageFlags = 0,
                             uint32_t alphaOp = 0) {
    // n serves as both the pass count and the total stage count, which holds only because each
    // pass gets exactly one stage.
    const uint32_t n = (uint32_t)blends.size();
    std::vector<uint32_t> stageCount(n, 1), args(n, 3), colorOp(n, 0), alpha(n, alphaOp),
        flags(n, stageFlags);
    std::vector<int32_t> layer(n, 0), texArray(n, 0);
    return IGrShaderPassesCreate(n, blends.data(), stageCount.data(), n, layer.data(),
                                 args.data(), colorOp.data(), alpha.data(), flags.data(),
                                 texArray.data(), nullptr, 0);
}

TEST(GrShaderTest, TranslucencyOfPasses) {
    struct Case {
        std::vector<uint32_t> blends;
        uint32_t stageFlags, alphaOp;
        bool translucent, mixed, noOpaquePass;
    };
    // The three flags vary independently. noOpaquePass depends only on whether some blend is 0:
    // {3, 0} clears it, while {1, 2} sets it although that shader is not translucent.
    const Case cases[] = {
        {{0, 3}, 0, 0, false, false, false},    // first pass ends with blend 0
        {{3, 0}, 0, 0, false, false, false},    // blend 0 anywhere ends the walk opaque
        {{3, 13}, 0, 0, true, true, true},      // mixed blends
        {{13, 13}, 0, 0, true, false, true},    // all 13
        {{3}, 0, 0, true, false, true},
        {{5}, 0, 0, true, true, true},          // a blend other than 3 and 13
        {{1, 2}, 0, 0, false, false, true},     // blends that leave it opaque
        {{3}, 0x40000, 0, false, false, true},  // the stage keeps its alpha
        {{3}, 0x40000, 16, true, false, true},  // ... unless it leaves alpha alone
    };
    for (const Case& c : cases) {
        ShaderRef shader(PassesWithBlends(c.blends, c.stageFlags, c.alphaOp));
        const uint32_t f = shader->m_flags;
        EXPECT_EQ((f & GR_SHADER_TRANSLUCENT) != 0, c.translucent) << c.blends[0];
        EXPECT_EQ((f & GR_SHADER_MIXED_BLEND) != 0, c.mixed) << c.blends[0];
        EXPECT_EQ((f & GR_SHADER_NO_OPAQUE_PASS) != 0, c.noOpaquePass) << c.blends[0];
    }
}

TEST(GrShaderTest, TranslucencyOfLayers) {
    struct Case {
        std::vector<uint32_t> ops;
        uint32_t flags;
        bool translucent, mixed;
    };
    const Case cases[] = {
        {{2, 5}, 0, false, false},  // a first layer of op 2 never is
        {{2, 3, 3}, 0, false, false},
        {{0, 5}, 0, false, false},
        {{3, 3}, 0, true, false},
        {{13}, 0, true, false},
        {{3, 13}, 0, true, true},
        {{5}, 0, true, true},
        {{5}, 0x40000, false, false},  // every layer keeps its alpha
        {{3}, 0x40000, true, false},   // op 3 cannot keep it
        {{3, 1}, 0, false, false},     // a last layer of op 1
    };
    for (const Case& c : cases) {
        // All layers of a case get the same flags, so a row cannot describe a shader where only
        // some layers keep their alpha.
        std::vector<uint32_t> flags(c.ops.size(), c.flags);
        ShaderRef shader(IGrShaderLayersCreate((uint32_t)c.ops.size(), c.ops.data(),
                                               flags.data(), nullptr, nullptr, 0));
        const uint32_t f = shader->m_flags;
        EXPECT_EQ((f & GR_SHADER_TRANSLUCENT) != 0, c.translucent) << c.ops[0] << " " << c.ops.size();
        EXPECT_EQ((f & GR_SHADER_MIXED_BLEND) != 0, c.mixed) << c.ops[0] << " " << c.ops.size();
        // For layers only the first op decides this: {0, 5} has the flag clear and {2, 5} has it
        // set. In the passes test above, a blend of 0 in any position clears it.
        EXPECT_EQ((f & GR_SHADER_NO_OPAQUE_PASS) != 0, c.ops[0] != 0);
    }
}

TEST(GrShaderTest, LayerRecordsAsTheBackEndReadsThem) {
    // A load layer modulated by the vertex colour, reading coordinate set 1
    // and transform slot 5 only when it says so.
    const uint32_t ops[] = {0};
    const int32_t texArray[] = {1};
    const int32_t texTransform[] = {5};
    struct Case {
        uint32_t flags;
        int32_t transform;
    };
    // The ranges are the highest index used plus one. Set 1 gives 2 in both cases, and slot 5
    // gives 6 with the TRANSFORM flag; without it the slot is ignored and the range stays 0.
    for (const Case& c : {Case{0x21, -1}, Case{0x21 | GR_TEXFLAG_TRANSFORM, 5}}) {
        const uint32_t flags[] = {c.flags};
        ShaderRef shader(IGrShaderLayersCreate(1, ops, flags, texArray, texTransform, 0));
        EXPECT_EQ(shader->m_texArrayRange, 2u);
        EXPECT_EQ(shader->m_texTransformRange, c.transform < 0 ? 0u : 6u);
        EXPECT_TRUE(shader->m_flags & GR_SHADER_ARG_DIFFUSE);
        // An in-out array indexed by pass: it goes in as the number of records that may be written
        // and comes back as the number used. The budget of 8 must not exceed the size of records.
        uint32_t counts[1] = {8};
        GrStage records[8];
        uint32_t shaderFlags = 0, last = 0;
        ASSERT_EQ(IGrMaterialGetPassState(shader->m_ddiId, 0, counts, records, &shaderFlags,
                                          &last),
                  1);
        EXPECT_EQ(shaderFlags, shader->m_flags);
        EXPECT_EQ(last, 1u);
        ASSERT_EQ(counts[0], 2u);
        // GrStageBuildPass gives these operations for one layer of op 0 with flags 0x21.
        // ColorArgOp picks 3, which differs from the layer's op and is therefore order-sensitive,
        // so it goes into the first stage as the colour operation. GrStageCheckLoadOp(0) is false,
        // so the alpha operation is 16, which leaves the alpha as it comes.
        const GrStage& s = records[0];
        EXPECT_EQ(s.args, 0x401u);
        EXPECT_EQ(s.colorOp, 3u);
        EXPECT_EQ(s.alphaOp, 16u);
        EXPECT_EQ(s.texLayer, 0);
        EXPECT_EQ(s.texArray, 1);
        EXPECT_EQ(s.texTransform, c.transform);
        EXPECT_EQ(s.program, -1);
        EXPECT_EQ(s.vertexProgram, -1);
        // The closing record. Its colour operation is the one the whole pass is blended with, here
        // the layer's op 0, and an alpha operation of GR_TEXOPS marks it as the end of the pass.
        const GrStage& e = records[1];
        EXPECT_EQ(e.args, 0u);
        EXPECT_EQ(e.colorOp, 0u);
        EXPECT_EQ(e.alphaOp, (uint32_t)GR_TEXOPS);
        EXPECT_EQ(e.texArray, GR_STAGE_NONE);
        EXPECT_EQ(e.texTransform, -1);
        EXPECT_FALSE(IGrMaterialIsBinary(shader->m_ddiId));
    }
}

// The records of a layers shader are kept once built; a call with other
// budgets must still get the passes those budgets give, and a call from
// another thread the same records.
TEST(GrShaderTest, LayerPassStateFollowsTheBudgets) {
    // A load followed by a run of op 13 forms a single group in GroupLayers, because 13 is
    // commutative. The group can therefore be cut at any layer, and the budget alone decides where
    // passes end.
    const uint32_t ops[] = {0, 13, 13, 13, 13};
    ShaderRef shader(IGrShaderLayersCreate(5, ops, nullptr, nullptr, nullptr, 0));
    struct Result {
        int ok;
        uint32_t count, last;
        GrStage records[8];
        bool untouchedPast;
    };
    auto query = [&](uint32_t pass, uint32_t budget) {
        Result r;
        // The fill pattern makes stray writes visible: a byte past the returned records that is no
        // longer 0xCD was written by the query.
        std::memset(&r, 0xCD, sizeof(r));
        // Every entry is set, not just the one for the requested pass. GrStageBuildPass walks the
        // earlier passes again with their own budgets, so pass 2 starts at the right layer only if
        // counts[0] and counts[1] are the same as in the earlier queries.
        uint32_t counts[4] = {budget, budget, budget, budget};
        uint32_t shaderFlags = 0;
        r.ok = IGrMaterialGetPassState(shader->m_ddiId, pass, counts, r.records, &shaderFlags,
                                       &r.last);
        r.count = counts[pass];
        // Nothing past the pass's records is written.
        const auto* past = reinterpret_cast<const uint8_t*>(r.records + r.count);
        const auto* end = reinterpret_cast<const uint8_t*>(r.records + 8);
        // The range is valid only while the returned count is at most 8, the size of records.
        r.untouchedPast = std::all_of(past, end, [](uint8_t b) { return b == 0xCD; });
        return r;
    };
    // Only the first count records are compared byte by byte; the rest of each array is covered by
    // its untouchedPast.
    auto same = [](const Result& a, const Result& b) {
        return a.ok == b.ok && a.count == b.count && a.last == b.last && a.untouchedPast &&
               b.untouchedPast && std::memcmp(a.records, b.records, a.count * sizeof(GrStage)) == 0;
    };

    // One pass of five stages and its closing record when eight fit.
    const Result wide = query(0, 8);
    ASSERT_EQ(wide.ok, 1);
    // Stops the test on a mismatch, since records[5] below is the closing record only if the count
    // is 6.
    ASSERT_EQ(wide.count, 6u);
    EXPECT_TRUE(wide.untouchedPast);
    EXPECT_EQ(wide.last, 1u);
    EXPECT_EQ(wide.records[5].alphaOp, (uint32_t)GR_TEXOPS);
    EXPECT_TRUE(same(query(0, 8), wide));

    // Three records a pass: two, two and one stage.
    Result narrow[3];
    // With room for three records a pass holds two stages and its closing record. Layers 0 and 1
    // fill pass 0, layers 2 and 3 fill pass 1, and layer 4 is left for pass 2 with two records.
    // Hence the first texLayer of a pass is 2 * pass, and only pass 2 reports itself as the last.
    const uint32_t narrowCounts[] = {3, 3, 2};
    for (uint32_t pass = 0; pass < 3; ++pass) {
        narrow[pass] = query(pass, 3);
        ASSERT_EQ(narrow[pass].ok, 1) << pass;
        EXPECT_EQ(narrow[pass].count, narrowCounts[pass]) << pass;
        EXPECT_TRUE(narrow[pass].untouchedPast) << pass;
        EXPECT_EQ(narrow[pass].last, pass == 2 ? 1u : 0u) << pass;
        EXPECT_EQ(narrow[pass].records[narrowCounts[pass] - 1].alphaOp, (uint32_t)GR_TEXOPS)
            << pass;
        EXPECT_EQ(narrow[pass].records[0].texLayer, (int32_t)(2 * pass)) << pass;
        EXPECT_TRUE(same(query(pass, 3), narrow[pass])) << pass;
    }
    // Asks for the wide budget again after the narrow ones, so records built for a budget of 3
    // must not be handed out for a budget of 8.
    EXPECT_TRUE(same(query(0, 8), wide));

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because it changes while the threads run. Everything else is
        // captured by reference and stays alive until the joins below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // The offset by t makes the threads ask for different passes at the same step: at
                // i = 0 they start with passes 0, 1, 2 and 0. Each step also switches between
                // budgets 3 and 8 on the one shader.
                const uint32_t pass = (uint32_t)(i + t) % 3;
                if (!same(query(pass, 3), narrow[pass]) || !same(query(0, 8), wide))
                    ++mismatches;
            }
        });
    }
    // All threads must be joined before the count is read and before the shader and the results
    // they refer to go out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(GrShaderTest, ABudgetTooSmallGivesTheDefaultPass) {
    const uint32_t ops[] = {0};
    ShaderRef layers(IGrShaderLayersCreate(1, ops, nullptr, nullptr, nullptr, 0));
    ShaderRef passes(PassesWithBlends({0}));
    // A budget of 1 cannot hold a stage and its closing record, which is the least
    // GrStageBuildPass accepts. Both kinds of shader must then answer alike.
    for (CIGrShader* shader : {layers.shader, passes.shader}) {
        uint32_t counts[1] = {1};
        // Two records are needed although the budget says one, because the default pass is written
        // in full and the count is raised to 2.
        GrStage records[2];
        uint32_t shaderFlags = 0, last = 7;
        EXPECT_EQ(IGrMaterialGetPassState(shader->m_ddiId, 0, counts, records, &shaderFlags,
                                          &last),
                  0);
        EXPECT_EQ(counts[0], 2u);
        // The shader's own flags are reported even when the default pass stands in for its stages.
        EXPECT_EQ(shaderFlags, shader->m_flags);
        EXPECT_EQ(records[0].args, 0x10u);
        EXPECT_EQ(records[0].alphaOp, 16u);
        EXPECT_EQ(records[0].texLayer, -1);
        EXPECT_EQ(records[1].args, 0u);
        EXPECT_EQ(records[1].alphaOp, (uint32_t)GR_TEXOPS);
        EXPECT_EQ(records[1].texArray, -1);
    }
}

TEST(GrShaderTest, PassRecordsAndCoordinateSets) {
    // Two passes; the first stage's 0x80000 is carried to its closing record;
    // buffer op 19 is blended as 4; a stage without TRANSFORM has no slot.
    const uint32_t bufferOp[] = {19, 13};
    // The per-stage arrays below are flat. These counts split them, so entries 0 and 1 belong to
    // pass 0 and entry 2 to pass 1.
    const uint32_t stageCount[] = {2, 1};
    const int32_t layer[] = {0, 1, -1};
    const uint32_t args[] = {3, 1, 0x10};
    const uint32_t colorOp[] = {0, 23, 0};
    const uint32_t alphaOp[] = {0, 16, 16};
    const uint32_t flags[] = {0x80000, GR_TEXFLAG_TRANSFORM, 0};
    const int32_t texArray[] = {0, 1, -2};
    const int32_t texTransform[] = {4, 2, 9};
    ShaderRef shader(IGrShaderPassesCreate(2, bufferOp, stageCount, 3, layer, args, colorOp,
                                           alphaOp, flags, texArray, texTransform, 0));
    EXPECT_EQ(shader->m_texArrayRange, 2u);
    // Only stage 1 has the TRANSFORM flag, so only its slot 2 counts and gives 3. Slots 4 and 9 of
    // the other stages are ignored.
    EXPECT_EQ(shader->m_texTransformRange, 3u);
    EXPECT_TRUE(shader->m_flags & GR_SHADER_OP23);
    EXPECT_TRUE(shader->m_flags & GR_SHADER_GENERATED_COORDS);
    uint32_t counts[2] = {8, 8};
    GrStage records[8];
    uint32_t shaderFlags = 0, last = 0;
    ASSERT_EQ(IGrMaterialGetPassState(shader->m_ddiId, 0, counts, records, &shaderFlags, &last), 1);
    EXPECT_EQ(counts[0], 3u);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(records[0].texTransform, -1);
    // Three sources meet here: the stage's own TRANSFORM, 0x80000 carried from stage 0, and OP23
    // for its colour operation 23. Only 0x80000 goes on to the closing record.
    EXPECT_EQ(records[1].flags, GR_TEXFLAG_TRANSFORM | 0x80000u | GR_TEXFLAG_OP23);
    EXPECT_EQ(records[1].texTransform, 2);
    EXPECT_EQ(records[2].colorOp, 4u);
    EXPECT_EQ(records[2].flags, 0x80000u);
    EXPECT_EQ(records[2].args, (uint32_t)GR_STAGE_NONE);
    ASSERT_EQ(IGrMaterialGetPassState(shader->m_ddiId, 1, counts, records, &shaderFlags, &last), 1);
    EXPECT_EQ(counts[1], 2u);
    EXPECT_EQ(last, 1u);
    // The second pass starts afresh; the 0x80000 of the first pass does not reach it.
    EXPECT_EQ(records[0].flags, GR_TEXFLAG_NO_COORDS);

    // Sets 0 and 2 without 1.
    const int32_t gap[] = {0, 2, 0};
    // Sets 0 and 2 give the bits 0x5, while a range of 3 calls for 0x7, so the check that sets are
    // used without gaps fails.
    EXPECT_ASSERTS(IGrShaderPassesCreate(2, bufferOp, stageCount, 3, layer, args, colorOp,
                                         alphaOp, flags, gap, texTransform, 0x20),
                   "(1u << m_texArrayRange) - 1 == texArrayBits");
}

TEST(GrShaderTest, EqualRequestsShareOneShader) {
    const uint32_t ops[] = {0, 13};
    const uint32_t flags[] = {0, 0};
    ShaderRef a(IGrShaderLayersCreate(2, ops, flags, nullptr, nullptr, 0x4));
    // Null flags count as all zeros, so this request equals the one for a.
    ShaderRef b(IGrShaderLayersCreate(2, ops, nullptr, nullptr, nullptr, 0x4));
    ShaderRef c(IGrShaderLayersCreate(2, ops, flags, nullptr, nullptr, 0x10));
    // A bit outside the request mask does not make another shader.
    ShaderRef d(IGrShaderLayersCreate(2, ops, flags, nullptr, nullptr, 0x4 | 0x1));
    EXPECT_EQ(a.shader, b.shader);
    EXPECT_EQ(a.shader, d.shader);
    // One reference each for a, b and d; c is a separate shader.
    EXPECT_EQ(a->RefCount(), 3);
    EXPECT_NE(a.shader, c.shader);
    EXPECT_NE(a->m_ddiId, c->m_ddiId);
    EXPECT_EQ(IGrShaderFromId(a->m_ddiId), a.shader);

    // Shaders with derived bits (diffuse and constant arguments, translucency)
    // are found again too.
    const uint32_t argOps[] = {5, 13};
    const uint32_t argFlags[] = {0x21, 0x19};
    // The finished shader's flags hold more bits than the requested 0x4, and a lookup must still
    // match the same request against it.
    ShaderRef e(IGrShaderLayersCreate(2, argOps, argFlags, nullptr, nullptr, 0x4));
    ShaderRef f(IGrShaderLayersCreate(2, argOps, argFlags, nullptr, nullptr, 0x4));
    EXPECT_TRUE(e->m_flags & GR_SHADER_TRANSLUCENT);
    EXPECT_TRUE(e->m_flags & GR_SHADER_ARG_DIFFUSE);
    EXPECT_EQ(e.shader, f.shader);
    ShaderRef g(PassesWithBlends({3, 13}));
    ShaderRef h(PassesWithBlends({3, 13}));
    EXPECT_TRUE(g->m_flags & GR_SHADER_MIXED_BLEND);
    EXPECT_EQ(g.shader, h.shader);
}

TEST(GrShaderTest, DroppedAndDeadShadersGiveTheirIdsBack) {
    const uint32_t ops[] = {0, 3};
    // Kept outside the block so that the id can be tested after its shader is gone.
    uint32_t id;
    {
        ShaderRef a(IGrShaderLayersCreate(2, ops, nullptr, nullptr, nullptr, 0));
        id = a->m_ddiId;
        // Each round finds the living shader and drops the extra reference again, which must
        // neither free the id nor take a new one.
        for (int i = 0; i < 3; ++i) {
            ShaderRef again(IGrShaderLayersCreate(2, ops, nullptr, nullptr, nullptr, 0));
            EXPECT_EQ(again->m_ddiId, id);
        }
        EXPECT_TRUE(IGrIdIsValid(DDI_ID_MATERIAL_SHADER, id));
        // The lookup adds no reference: its result is not released here, yet the id becomes
        // invalid as soon as a goes out of scope.
        EXPECT_EQ(IGrShaderFromId(id), a.shader);
    }
    EXPECT_FALSE(IGrIdIsValid(DDI_ID_MATERIAL_SHADER, id));
    // The back end's queries no longer find the dead shader...
    EXPECT_ASSERTS(IGrShaderFromId(id), "ptr");
    // ...and find the next one that takes its id.
    const uint32_t otherOps[] = {0, 13, 13};
    ShaderRef b(IGrShaderLayersCreate(3, otherOps, nullptr, nullptr, nullptr, 0));
    // Relies on the freed id being the next one given out. The remaining checks mean nothing if b
    // has another id, so the test stops here.
    ASSERT_EQ(b->m_ddiId, id);
    EXPECT_EQ(IGrShaderFromId(id), b.shader);
    uint32_t counts[1] = {8};
    GrStage records[8];
    uint32_t shaderFlags = 0, last = 0;
    ASSERT_EQ(IGrMaterialGetPassState(id, 0, counts, records, &shaderFlags, &last), 1);
    // Three stages and a closing record. The dead shader with ops {0, 3} would give 3, so the
    // answer must come from b.
    EXPECT_EQ(counts[0], 4u);
    EXPECT_EQ(shaderFlags, b->m_flags);
}

// A small AMAT image: GRMT, an optional GRSN of one layer, DX9S.
std::vector<uint8_t> GrshaderImage(uint8_t sortIndex, uint16_t grmtFlags, bool withLayers, uint8_t dx9sByte) {
    std::vector<uint8_t> out;
    // Appends a value with its low byte first, so 24 becomes 18 00 00 00 in hexadecimal.
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back((uint8_t)(v >> (8 * i)));
    };
    u32(AMAT_SIGNATURE);
    u32(AMAT_VERSION);
    u32(AMAT_CHUNK_GRMT);
    // The chunk's size in bytes: eight single bytes and four masks of four bytes each. It must be
    // changed together with the data below.
    u32(24);
    out.insert(out.end(), {2, 1, 1, sortIndex, (uint8_t)grmtFlags, (uint8_t)(grmtFlags >> 8), 0, 0});
    for (uint32_t mask : {0x0u, 0x1u, 0x3u, 0xFu})
        u32(mask);
    if (withLayers) {
        u32(AMAT_CHUNK_GRSN);
        // Eleven words of four bytes: the layer count, five words of 20 and the five values of the
        // layer.
        u32(44);
        u32(1);
        for (uint32_t k = 0; k < 5; ++k)
            u32(20);
        for (uint32_t v : {0u, 1u, 0u, 0u, 0u})  // load op, set 1, slot 0, no flags, texture 0
            u32(v);
    }
    u32(AMAT_CHUNK_DX9S);
    u32(4);
    for (int i = 0; i < 4; ++i)
        out.push_back(dx9sByte);
    return out;
}

TEST(GrShaderTest, ImageShadersShareTheirSourceAndAnswerTheBackEnd) {
    const std::vector<uint8_t> image = GrshaderImage(11, 0x80 | 0x1, true, 0x5A);
    const uint32_t list[] = {3, 1};
    ShaderRef a(IGrShaderFromImage((uint32_t)image.size(), image.data(), 2, list,
                                   IGrMaterialAmatFlags(0x80 | 0x1)));
    // The same bytes at another address must find the same shader, so the comparison goes by
    // content and not by pointer.
    std::vector<uint8_t> copy = image;
    ShaderRef b(IGrShaderFromImage((uint32_t)copy.size(), copy.data(), 2, list,
                                   IGrMaterialAmatFlags(0x80 | 0x1)));
    // Same image, but a shorter transform list and other flags, so it is a shader of its own.
    ShaderRef c(IGrShaderFromImage((uint32_t)copy.size(), copy.data(), 1, list, 0));
    EXPECT_EQ(a.shader, b.shader);
    EXPECT_NE(a.shader, c.shader);
    EXPECT_EQ(a->m_flags, 0x2u | 0x10u);
    // The highest slot in the list {3, 1} plus one. For c only the 3 is passed, which gives the
    // same range.
    EXPECT_EQ(a->m_texTransformRange, 4u);
    EXPECT_EQ(c->m_texTransformRange, 4u);
    EXPECT_TRUE(IGrMaterialIsBinary(a->m_ddiId));

    uint32_t flags = 0, count = 0;
    const uint32_t* transforms = nullptr;
    const void* dx9s =
        IGrMaterialGetShaderBinary(a->m_ddiId, AMAT_CHUNK_DX9S, &flags, &count, &transforms);
    ASSERT_TRUE(dx9s);
    // The chunk's header, then its data.
    uint32_t header[2];
    std::memcpy(header, dx9s, sizeof(header));
    EXPECT_EQ(header[0], uint32_t(AMAT_CHUNK_DX9S));
    EXPECT_EQ(header[1], 4u);
    // The returned pointer is at the chunk's header, so the data begins after its eight bytes.
    EXPECT_EQ(static_cast<const uint8_t*>(dx9s)[8], 0x5A);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(transforms[0], 3u);
    // A chunk the image does not hold gives null.
    EXPECT_EQ(IGrMaterialGetShaderBinary(a->m_ddiId, 0x12345678, &flags, &count, &transforms),
              nullptr);

    GrMaterialGrmt grmt;
    ASSERT_TRUE(IGrShaderApplyGrmt(a.shader, &grmt));
    EXPECT_EQ(grmt.sortOrder, 9u);
    // Applying the GRMT chunk adds bits to the requested 0x12 and keeps those already there. The
    // request made below must still find the shader although its flags have changed.
    EXPECT_EQ(a->m_flags, 0x2u | 0x10u | 0x4000u | 0x4000000u);
    EXPECT_EQ(a->m_texArrayRange, 2u);
    EXPECT_EQ(a->GetTextureMask(2), 0x3u);
    {
        // A later equal request finds the finished shader.
        ShaderRef again(IGrShaderFromImage((uint32_t)image.size(), image.data(), 2, list,
                                           IGrMaterialAmatFlags(0x80 | 0x1)));
        EXPECT_EQ(again.shader, a.shader);
    }
    EXPECT_EQ(c->GetTextureMask(3), 0xFu);  // the masks belong to the shared source

    // The layer reads transform slot 0 of the shader's own list.
    uint32_t counts[1] = {8};
    GrStage records[8];
    uint32_t last = 0;
    ASSERT_EQ(IGrMaterialGetPassState(a->m_ddiId, 0, counts, records, &flags, &last), 1);
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(records[0].texArray, 1);
    EXPECT_EQ(records[0].texTransform, 3);

    // Without layers the back end gets the default pass.
    const std::vector<uint8_t> bare = GrshaderImage(0, 0, false, 1);
    ShaderRef d(IGrShaderFromImage((uint32_t)bare.size(), bare.data(), 0, nullptr, 0));
    EXPECT_EQ(IGrMaterialGetPassState(d->m_ddiId, 0, counts, records, &flags, &last), 0);
    EXPECT_EQ(counts[0], 2u);
    EXPECT_EQ(records[0].args, 0x10u);
    EXPECT_EQ(d->m_texTransformRange, 0u);

    const uint32_t ops[] = {0};
    ShaderRef layers(IGrShaderLayersCreate(1, ops, nullptr, nullptr, nullptr, 0));
    EXPECT_ASSERTS(IGrMaterialGetShaderBinary(layers->m_ddiId, AMAT_CHUNK_DX9S, &flags, &count,
                                              &transforms),
                   "shader->IsBinary()");
}

TEST(GrShaderTest, PublicFlagsRequestShaderBits) {
    struct Case {
        uint32_t material, sortOrder, shader;
    };
    // Every row yields exactly one of 0x4, 0x8 and 0x10. With 0x80 it is 0x10, even when 0x200000
    // is also given, and a material with neither gets 0x4.
    const Case cases[] = {
        {0, 2, 0x4},
        {0x1, 2, 0x2 | 0x4},
        {0x80, 2, 0x10},
        {0x200000, 13, 0x8 | 0x1000000},
        {0x200080, 13, 0x10 | 0x1000000},
        {0x10000, 2, 0x4 | 0x10000},
        {0x110000, 12, 0x4 | 0x800000},
        {0x400, 2, 0x4 | 0x800 | 0x20000000},
        {0x800000 | 0x1000000, 2, 0x4 | 0x20000 | 0x80000},
        {0, 1, 0x4 | 0x2000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IGrMaterialShaderFlags(c.material, c.sortOrder), c.shader) << std::hex << c.material;
}

}  // namespace

namespace {

TEST(GrShaderTest, MaterialFilesAreReadOnceAndShared) {
    vhtest::FakeExeFiles files;
    const std::vector<uint8_t> image = GrshaderImage(2, 0, true, 7);
    files.SetFile(L"C:\\art\\water.amat", image);
    std::vector<uint8_t> badVersion = image;
    // The signature fills bytes 0 to 3, so this is the low byte of the version.
    badVersion[4] = 3;
    files.SetFile(L"C:\\art\\old.amat", badVersion);
    files.SetFile(L"C:\\art\\tiny.amat", {0x41, 0x4D, 0x41});
    vhtest::LogCapture log;

    // A file that is there: pending until the frame's poll finds it loaded.
    bool missing = true;
    ShaderRef a(IGrShaderFromFile(L"C:\\art\\water.amat", 0, nullptr, 0, &missing));
    // missing was true before the call, so false shows that the call sets it for a file that is
    // present.
    EXPECT_FALSE(missing);
    ShaderRef b(IGrShaderFromFile(L"C:\\art\\water.amat", 0, nullptr, 0, &missing));
    // The two requests share one shader while the file is still loading.
    EXPECT_EQ(a.shader, b.shader);
    // The read has to be finished before the poll, which is what takes in loaded files.
    files.CompleteAll();
    IGrMaterialPollFiles();
    EXPECT_TRUE(IGrShaderHasImage(a.shader));
    GrMaterialGrmt grmt;
    EXPECT_TRUE(IGrShaderApplyGrmt(a.shader, &grmt));
    EXPECT_EQ(grmt.sortOrder, 3u);

    // A missing disk file: logged once, reported missing, no image.
    ShaderRef m(IGrShaderFromFile(L"C:\\art\\none.amat", 0, nullptr, 0, &missing));
    EXPECT_TRUE(missing);
    EXPECT_FALSE(IGrShaderHasImage(m.shader));
    EXPECT_EQ(log.Count(2, L"Material 'C:\\art\\none.amat' file not found"), 1u);

    // Unusable images: logged with their reason; the source stays empty.
    struct Bad {
        const wchar_t* name;
        const wchar_t* line;
    };
    for (const Bad& bad :
         {Bad{L"C:\\art\\old.amat",
              L"Failed to load material from 'C:\\art\\old.amat': Incorrect version"},
          Bad{L"C:\\art\\tiny.amat",
              L"Failed to load material from 'C:\\art\\tiny.amat': No or insufficient data"}}) {
        ShaderRef s(IGrShaderFromFile(bad.name, 0, nullptr, 0, &missing));
        EXPECT_FALSE(missing);
        EXPECT_FALSE(IGrShaderHasImage(s.shader));  // reads, waiting
        // No poll runs in this loop; the line is logged by the time IGrShaderHasImage returns.
        EXPECT_EQ(log.Count(2, bad.line), 1u);
        // Without an image there is nothing to apply, and the call reports that by returning
        // false.
        EXPECT_FALSE(IGrShaderApplyGrmt(s.shader, &grmt));
    }
    // One line each for none.amat, old.amat and tiny.amat. The good file logs nothing and no
    // failure is logged twice.
    EXPECT_EQ(log.Lines().size(), 3u);
}

TEST(GrShaderTest, AnArchiveMaterialNotYetThereIsRetriedSilently) {
    vhtest::FakeExeFiles files;
    files.SetFile(L"C:\\vh\\Vh.dat", {});
    HArchive archive = ArchiveOpen(L"C:\\vh\\Vh.dat", FILE_OPEN_READ | FILE_OPEN_WRITE);
    ASSERT_TRUE(archive);
    // Completes the requests opening the archive may have left pending before it becomes the
    // default.
    files.CompleteAll();
    ArchiveSetDefault(archive);
    wchar_t path[3];
    FileIdToPath(0x23456, path);
    {
        vhtest::LogCapture log;
        bool missing = true;
        ShaderRef s(IGrShaderFromFile(path, 0, nullptr, 0, &missing));
        // Unlike a missing disk file, a file the archive does not hold yet is not reported as
        // missing.
        EXPECT_FALSE(missing);
        for (int frame = 0; frame < 30; ++frame)
            IGrMaterialPollFiles();
        EXPECT_EQ(log.Lines().size(), 0u);
        EXPECT_FALSE(IGrShaderHasImage(s.shader));
        // Checked again because IGrShaderHasImage reads for itself and can log, as the unusable
        // files in the previous test show.
        EXPECT_EQ(log.Lines().size(), 0u);
    }
    // The shader has been released with the block above. The default is cleared before the handle
    // is closed, so it never refers to a closed archive.
    ArchiveSetDefault(nullptr);
    HandleClose(archive);
    files.CompleteAll();
}

}  // namespace
