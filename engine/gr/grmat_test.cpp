// Materials: layer drop, interning, sort order rules, readiness, AMAT
// materials finished from their GRMT, passes and program materials, one-colour
// materials, read back through the query table as the back end reads them.
#include "engine/gr/grmat.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grtex2d_int.h"
#include "engine/gr/grtexcube.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/img/imgdxt.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/logcapture.h"

namespace {

using grtest::GrTest;

// Exercises the material creators and queries, reading many results back through the device's
// query table. Query casts a table slot to the function type its caller names, so that type has to
// match the slot. GrMatTest notes the number of live materials, collages and textures before each
// test, closes the handles it was given to hold, and expects the same numbers afterwards. Its
// helpers make textures and layer materials, Image builds small AMAT images byte by byte, and
// BindingOf reads a material's values, which also finishes an AMAT material.
template <class F>
F Query(uint32_t slot) {
    DdiQueryProc proc = IGrDeviceQueryTable()->slot[slot];
    EXPECT_TRUE(proc) << "slot " << slot;
    return reinterpret_cast<F>(proc);
}

using IdListGet = void (*)(uint32_t, uint32_t*, const uint32_t**);
using PassState = int (*)(uint32_t, uint32_t, uint32_t*, GrStage*, uint32_t*, uint32_t*);
using ProgramGet = void (*)(uint32_t, uint32_t*, const void**, uint32_t*, const char* const**);

// The texture data ids the back end gets for a collage.
std::vector<uint32_t> CollageIds(uint32_t collageId) {
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    Query<IdListGet>(DDI_QUERY_ID_LIST_GET)(collageId, &count, &ids);
    // Copied, because the list belongs to the collage and changes with the next refresh. A collage
    // without textures gives a null pointer, so the range is built only for a count above zero.
    return count ? std::vector<uint32_t>(ids, ids + count) : std::vector<uint32_t>{};
}

struct Binding {
    uint32_t shaderId, shaderFlags, collageId, flags, sortOrder;
};

Binding BindingOf(HGrMaterial material) {
    Binding b{};
    IGrMaterialGetDrawValues(material, &b.shaderId, &b.shaderFlags, &b.collageId, &b.flags,
                             &b.sortOrder);
    return b;
}

// A small AMAT image: GRMT, optionally GRSN with one load layer, DX9S.
struct ImageLayout {
    uint8_t texArrayRange = 1, textureCount = 1, texTransformRange = 0, sortIndex = 1;
    uint16_t flags = 0, textureTypes = 0;
    bool layers = false;
};

// Writes the chunks in a fixed order, each as a tag, a byte count and that many bytes. The counts
// are literals, so a change to a chunk's fields has to change its count as well.
std::vector<uint8_t> Image(const ImageLayout& layout) {
    std::vector<uint8_t> out;
    // Appends the low byte first, so 0x11223344 becomes the bytes 44 33 22 11 whatever the byte
    // order of the machine.
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back((uint8_t)(v >> (8 * i)));
    };
    u32(AMAT_SIGNATURE);
    u32(AMAT_VERSION);
    u32(AMAT_CHUNK_GRMT);
    // Eight single bytes, the last four of them two 16-bit values split low byte first, and four
    // 32-bit masks: 8 + 16 = 24.
    u32(24);
    out.insert(out.end(), {layout.texArrayRange, layout.textureCount, layout.texTransformRange,
                           layout.sortIndex, (uint8_t)layout.flags, (uint8_t)(layout.flags >> 8),
                           (uint8_t)layout.textureTypes, (uint8_t)(layout.textureTypes >> 8)});
    for (uint32_t mask : {0x1u, 0x1u, 0x3u, 0xFu})
        u32(mask);
    if (layout.layers) {
        u32(AMAT_CHUNK_GRSN);
        // Eleven 32-bit values follow, one and then two groups of five: 11 * 4 = 44.
        u32(44);
        u32(1);
        for (uint32_t k = 0; k < 5; ++k)
            u32(20);
        for (uint32_t v : {0u, 0u, 0xFFFFFFFFu, 0u, 0u})
            u32(v);
    }
    u32(AMAT_CHUNK_DX9S);
    u32(4);
    u32(0x11223344);
    return out;
}

// Base of the tests here. The counts are compared as differences from SetUp, so objects that were
// alive before the test do not disturb them.
class GrMatTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        m_materials = IGrMaterialGetCount();
        m_collages = IGrCollageGetCount();
        m_textures = IGrTextureGetCount();
        QuietDevice();
    }
    // Every handle has to be closed before the counts are read, because a material keeps its
    // collage alive and the collage its textures. A test that makes a handle without Keep or the
    // texture helpers must close it itself.
    void TearDown() override {
        for (HGrMaterial material : m_held)
            HandleClose(material);
        for (HGrTexture texture : m_heldTextures)
            HandleClose(texture);
        EXPECT_EQ(IGrMaterialGetCount(), m_materials) << "materials left behind";
        EXPECT_EQ(IGrCollageGetCount(), m_collages) << "collages left behind";
        EXPECT_EQ(IGrTextureGetCount(), m_textures) << "textures left behind";
        GrTest::TearDown();
    }

    // A null handle fails the expectation but is still stored and returned, as EXPECT does not
    // stop the test.
    HGrMaterial Keep(HGrMaterial material) {
        EXPECT_TRUE(material);
        m_held.push_back(material);
        return material;
    }
    // Each call makes a texture of its own, even for a colour used before; the interning test
    // depends on that to get two collages from equal colours.
    HGrTexture Texture(uint32_t argb, uint32_t flags = 0) {
        const GrColor color{argb};
        HGrTexture texture = GrBuildTextureColorEx(&color, flags);
        m_heldTextures.push_back(texture);
        return texture;
    }
    // An ARGB texture the caller may modify.
    HGrTexture Modifiable(uint32_t argb) {
        // One level of 8 by 8 texels, hence the 64 values filled below. The modification flag is
        // what the clone test needs to adjust the colour later.
        const uint32_t dims[2] = {8, 8};
        void* level = nullptr;
        void* bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, &level);
        for (uint32_t i = 0; i < 64; ++i)
            static_cast<uint32_t*>(level)[i] = argb;
        HGrTexture texture =
            GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_ENABLE_MODIFICATION);
        GrImageFree(bits);
        m_heldTextures.push_back(texture);
        return texture;
    }
    // A cube texture of one colour, under the handle type collages take.
    HGrTexture Cube() {
        // One DXT1 block is 8 bytes and covers 4 by 4 texels, so it is a whole face, and all six
        // faces can point to the same level list. Only the converted handle is stored, so the
        // record is closed once.
        uint32_t block[2];
        ImgPrecSolidColorBlock(block, 0xFF808080, true);
        void* level[2] = {block, nullptr};
        void** faces[6] = {level, level, level, level, level, level};
        const uint32_t dims[2] = {4, 4};
        HGrTextureCube cube = GrTextureCubeCreate(faces, GR_FORMAT_DXT1, dims, 1, 0);
        HGrTexture texture = HandleFromRec<HGrTexture>(HandleToRec(cube));
        m_heldTextures.push_back(texture);
        return texture;
    }
    // Layers without a given texture get a new one each, coloured by its index (0xFF000000,
    // 0xFF000001 and so on), so callers that care only about ops and flags can leave the textures
    // out.
    HGrMaterial Layers(std::vector<uint32_t> ops, uint32_t flags, uint32_t sortOrder,
                       std::vector<HGrTexture> textures = {}) {
        while (textures.size() < ops.size())
            textures.push_back(Texture(0xFF000000 + (uint32_t)textures.size()));
        return Keep(GrMaterialCreate((uint32_t)ops.size(), textures.data(), ops.data(), nullptr,
                                     nullptr, nullptr, flags, sortOrder));
    }

    std::vector<HGrMaterial> m_held;
    std::vector<HGrTexture> m_heldTextures;

private:
    uint32_t m_materials = 0, m_collages = 0, m_textures = 0;
};

TEST_F(GrMatTest, ALoadLayerDropsTheLayersBelowIt) {
    std::vector<HGrTexture> textures = {Texture(0xFF0000FF), Texture(0xFF00FF00),
                                        Texture(0xFFFF0000)};
    // Op 0 is the load, at layer 1, so layer 0 with op 5 and its texture disappear and two layers
    // remain.
    HGrMaterial material = Layers({5, 0, 7}, 0, 0, textures);
    const Binding b = BindingOf(material);
    EXPECT_EQ(CollageIds(b.collageId),
              (std::vector<uint32_t>{IGrTextureGetId(textures[1]), IGrTextureGetId(textures[2])}));
    // The shader has the load and the op-7 layer: one pass of two stages.
    uint32_t counts[1] = {8};
    GrStage records[8];
    uint32_t flags = 0, last = 0;
    ASSERT_EQ(Query<PassState>(DDI_QUERY_MATERIAL_GET_PASS_STATE)(b.shaderId, 0, counts, records,
                                                                  &flags, &last),
              1);
    // Two stages and the record that closes the pass. texLayer counts within the collage, so 0
    // means textures[1] of the request, the first one left after the drop.
    ASSERT_EQ(counts[0], 3u);
    EXPECT_EQ(records[0].texLayer, 0);
    EXPECT_EQ(records[1].colorOp, 7u);
    EXPECT_EQ(records[1].texLayer, 1);
    EXPECT_EQ(last, 1u);
    // The same request without the hidden layer is the same material.
    std::vector<HGrTexture> upper(textures.begin() + 1, textures.end());
    EXPECT_EQ(IGrMaterialFromHandle(Layers({0, 7}, 0, 0, upper)),
              IGrMaterialFromHandle(material));
}

TEST_F(GrMatTest, EqualRequestsGiveOneObjectAndOneId) {
    HGrTexture t = Texture(0xFF336699);
    HGrMaterial a = Layers({0, 13}, 0x100, 2, {t, t});
    HGrMaterial b = Layers({0, 13}, 0x100, 2, {t, t});
    // Each request gets a handle of its own; the sharing shows only in the object behind it.
    EXPECT_NE(a, b);
    EXPECT_EQ(IGrMaterialFromHandle(a), IGrMaterialFromHandle(b));
    EXPECT_EQ(BindingOf(a).shaderId, BindingOf(b).shaderId);
    EXPECT_EQ(BindingOf(a).collageId, BindingOf(b).collageId);

    // Each part that differs makes another material; the parts that are
    // equal stay shared.
    struct Case {
        const char* what;
        std::vector<uint32_t> ops;
        uint32_t flags, sortOrder;
        bool sameShader, sameCollage;
    };
    // Every row changes one thing against the request for `a`. Flag 0x200 and the sort order are
    // kept in the material alone, so the shader stays shared, while flag 0x1 and another op lead
    // to a different shader.
    const Case cases[] = {
        {"instance flag without a shader bit", {0, 13}, 0x100 | 0x200, 2, true, true},
        {"flag with a shader bit", {0, 13}, 0x100 | 0x1, 2, false, true},
        {"sort order", {0, 13}, 0x100, 3, true, true},
        {"op", {0, 3}, 0x100, 2, false, true},
    };
    for (const Case& c : cases) {
        HGrMaterial other = Layers(c.ops, c.flags, c.sortOrder, {t, t});
        EXPECT_NE(IGrMaterialFromHandle(other), IGrMaterialFromHandle(a)) << c.what;
        EXPECT_EQ(BindingOf(other).shaderId == BindingOf(a).shaderId, c.sameShader) << c.what;
        EXPECT_EQ(BindingOf(other).collageId == BindingOf(a).collageId, c.sameCollage) << c.what;
    }
    // Same colour but another texture object: collages compare textures by identity and not by
    // content, while the shader does not depend on the textures and stays the same.
    HGrMaterial otherTexture = Layers({0, 13}, 0x100, 2, {t, Texture(0xFF336699)});
    EXPECT_NE(BindingOf(otherTexture).collageId, BindingOf(a).collageId);
    EXPECT_EQ(BindingOf(otherTexture).shaderId, BindingOf(a).shaderId);
}

TEST_F(GrMatTest, ObjectsLeaveTheirTablesWithTheLastReference) {
    HGrTexture t = Texture(0xFF123456);
    const uint32_t ops[] = {0};
    uint32_t shaderId, collageId;
    {
        // Made without Keep, since the handle has to close inside the test. The ids are copied
        // first, as the objects are gone after the close.
        HGrMaterial m = GrMaterialCreate(1, &t, ops, nullptr, nullptr, nullptr, 0, 0);
        const Binding b = BindingOf(m);
        shaderId = b.shaderId;
        collageId = b.collageId;
        HandleClose(m);
    }
    EXPECT_FALSE(IGrIdIsValid(DDI_ID_MATERIAL_SHADER, shaderId));
    EXPECT_FALSE(IGrIdIsValid(DDI_ID_LIST, collageId));
}

// A material may outlive its device and be held until the process ends (a
// dialog's icons are), or be let go by a handler that runs at exit. The
// child makes one over a device it then closes, and ends the process with the
// material still held; a watchdog turns a hang at exit into exit code 3.
HGrMaterial s_releasedAtExit;

void ReleaseAtExit() {
    HandleClose(s_releasedAtExit);
}

// Runs its body in a child process, because ending the process is the very thing under test. The
// fixture's counts in the parent are not touched by what the child leaves open.
class GrMatDeathTest : public GrMatTest {
protected:
    // The child's body: it never returns.
    [[noreturn]] void EndWithAMaterialKept(bool releaseAtExit) {
        // Detached, so nothing waits for it when the process ends in time. _Exit skips the exit
        // handlers and static destructors, so it works even while one of those hangs.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(60));
            std::_Exit(3);
        }).detach();
        // Handlers and static destructors run in reverse order, so a static first made after this
        // line is destroyed before ReleaseAtExit runs. The handler then still needs the material
        // tables, which is why those are never destroyed.
        if (releaseAtExit)
            std::atexit(ReleaseAtExit);
        HGrDevice device = GrDeviceCreate(GR_INTERFACE_DIRECT3D, 0, nullptr);
        HGrTexture t = Texture(0xFF102030);
        const uint32_t ops[] = {0, 3};
        const HGrTexture textures[] = {t, t};
        HGrMaterial material = GrMaterialCreate(2, textures, ops, nullptr, nullptr, nullptr, 0, 0);
        BindingOf(material);
        HandleClose(device);
        // Stored last, just before the exit. std::exit runs the handler but does not unwind this
        // function, so no fixture teardown closes handles in the child.
        s_releasedAtExit = material;
        std::exit(0);
    }
};

TEST_F(GrMatDeathTest, AMaterialKeptPastItsDeviceLetsTheProcessEnd) {
    for (const bool releaseAtExit : {false, true}) {
        SCOPED_TRACE(releaseAtExit ? "released by an exit handler" : "held to the end");
        // An exit code of 0 means the process ended by itself; the watchdog's 3 or a crash fails
        // the case.
        EXPECT_EXIT(EndWithAMaterialKept(releaseAtExit), testing::ExitedWithCode(0), "");
    }
}

TEST_F(GrMatTest, SortOrderRules) {
    struct Case {
        std::vector<uint32_t> ops;  // 5: translucent, 0: opaque
        uint32_t flags, sortOrder, expected;
        const wchar_t* message;
    };
    // Covers each branch of SortOrderFor. Order 0 leaves the choice to the flags or to
    // translucency, and a sort flag wins even for a translucent op, as in the row that gives 13.
    // With two sort flags the lower order, 12, is taken.
    const Case cases[] = {
        {{5}, 0, 2, 11, L"Sort order 2 not valid for translucent material"},
        {{5}, 0, 1, 11, L"Sort order 1 not valid for translucent material"},
        {{5}, 0, 0, 11, nullptr},
        {{5}, 0, 7, 7, nullptr},
        {{5}, 0, 16, 16, nullptr},
        {{0}, 0, 7, 2, L"Sort order 7 not valid for opaque material"},
        {{0}, 0, 11, 2, L"Sort order 11 not valid for opaque material"},
        {{0}, 0, 13, 13, nullptr},
        {{0}, 0, 3, 3, nullptr},
        {{0}, 0, 0, 2, nullptr},
        {{0}, 0x100000, 0, 12, nullptr},
        {{5}, 0x200000, 0, 13, nullptr},
        {{0}, 0x400000, 0, 14, nullptr},
        {{0}, 0x100000 | 0x200000, 0, 12, nullptr},
    };
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        HGrMaterial m = Layers(c.ops, c.flags, c.sortOrder);
        EXPECT_EQ(BindingOf(m).sortOrder, c.expected) << c.ops[0] << " " << c.sortOrder;
        if (c.message) {
            EXPECT_EQ(log.Count(2, c.message), 1u);
        }
        // Counts every captured line, so an accepted or defaulted order has to be silent. The
        // capture is made anew in each round and does not see earlier messages.
        EXPECT_EQ(log.Lines().size(), c.message ? 1u : 0u) << c.ops[0] << " " << c.sortOrder;
    }
    HGrTexture t = Texture(0xFF000000);
    const uint32_t op = 0;
    // 16 was accepted above, and 17 equals GR_SORTS, the first value out of range.
    EXPECT_ASSERTS(GrMaterialCreate(1, &t, &op, nullptr, nullptr, nullptr, 0, 17),
                   "sortOrder < GR_SORTS");
}

TEST_F(GrMatTest, MixedBlendFlagsStayOnlyWithMixedBlendShaders) {
    // Two of the three bits in GR_MATERIAL_MIXED_ONLY. The extra 0x4 lies outside that mask and
    // has to survive in each case.
    constexpr uint32_t particleSort = 0x20000 | 0x80000;
    struct Case {
        std::vector<uint32_t> ops;
        bool kept;
    };
    // Only op 5 gives a shader with mixed blending here, so it keeps 0xA0004. The two layers of op
    // 3 and the single load layer are left with 0x4.
    for (const Case& c : {Case{{5}, true}, Case{{3, 3}, false}, Case{{0}, false}}) {
        HGrMaterial m = Layers(c.ops, particleSort | 0x4, 0);
        EXPECT_EQ(BindingOf(m).flags, c.kept ? particleSort | 0x4 : 0x4u) << c.ops[0];
    }
}

TEST_F(GrMatTest, ArgumentFaultsAssertAndGiveNull) {
    HGrTexture t = Texture(0xFF000000);
    // Op 16 is refused for layers, though the passes test below uses it as an alpha op:
    // GrMaterialCreate stops at the effect ops, GrMaterialCreatePasses only at GR_TEXOPS.
    const uint32_t op = 0, effect = 16;
    EXPECT_ASSERTS(GrMaterialCreate(0, &t, &op, nullptr, nullptr, nullptr, 0, 0),
                   "layerCount");
    EXPECT_ASSERTS(GrMaterialCreate(1, nullptr, &op, nullptr, nullptr, nullptr, 0, 0),
                   "texture");
    EXPECT_ASSERTS(GrMaterialCreate(1, &t, &effect, nullptr, nullptr, nullptr, 0, 0),
                   "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
    // The array itself is given and only its entry is null, so the argument checks pass and the
    // fault comes from ResolveTextures.
    const HGrTexture none = nullptr;
    EXPECT_ASSERTS(GrMaterialCreate(1, &none, &op, nullptr, nullptr, nullptr, 0, 0),
                   "texturePtr[layer]");
    // The image is a good one and the texture valid, which leaves the flag 0x10, a bit of the
    // refused mask 0x718418, as the only fault.
    const std::vector<uint8_t> image = Image({});
    EXPECT_ASSERTS(GrMaterialCreateFromData((uint32_t)image.size(), image.data(), 1, &t,
                                                      0, nullptr, 0x10),
                   "!(materialFlags & invalidFlags)");
}

TEST_F(GrMatTest, ACloneInACollageGivesTheBackEndTheNewId) {
    HGrTexture original = Modifiable(0xFF808080);
    HGrMaterial m = Layers({0}, 0, 0, {original});
    const uint32_t collageId = BindingOf(m).collageId;
    const uint32_t before = IGrTextureGetId(original);
    EXPECT_EQ(CollageIds(collageId), (std::vector<uint32_t>{before}));

    HGrTexture clone = GrTextureClone(original);
    m_heldTextures.push_back(clone);
    // The material's own texture changes: it gets data of its own.
    GrTextureAdjustColor(original, 0.5f, 1, 0, 1, 1);
    const uint32_t after = IGrTextureGetId(original);
    ASSERT_NE(after, before);
    // The collage keeps its own id and only the list behind it changes, so a collage id copied
    // earlier stays usable. The query refreshes the list itself because the clone serial has moved
    // on.
    EXPECT_EQ(CollageIds(collageId), (std::vector<uint32_t>{after}));
    // The clone stays on the data both handles shared; it is the adjusted texture that moved to
    // new data.
    EXPECT_EQ(IGrTextureGetId(clone), before);
}

TEST_F(GrMatTest, ReadinessWaitsForTexturesOnlyWhenAsked) {
    vhtest::FakeExeFiles files;
    // An 18-byte header and 4 by 4 texels of 4 bytes, 82 bytes in all. Below, bytes 12 and 14 hold
    // the low bytes of width and height and byte 16 the bits per texel.
    std::vector<uint8_t> tga(18 + 4 * 4 * 4, 0);
    tga[2] = 2;  // uncompressed true colour
    tga[12] = 4;
    tga[14] = 4;
    tga[16] = 32;
    files.SetFile(L"C:\\art\\late.tga", tga);
    HGrTexture late = GrTextureCreateFromFile(L"C:\\art\\late.tga", 0);
    m_heldTextures.push_back(late);
    ASSERT_FALSE(IGrTextureIsReady(late));
    // The two materials share one collage, as their texture lists are equal, but differ in flags
    // and so are separate objects. The wait belongs to the material, not to the textures.
    HGrMaterial waits = Layers({0}, GR_MATERIAL_WAIT_READY, 0, {late});
    HGrMaterial draws = Layers({0}, 0, 0, {late});
    EXPECT_FALSE(GrMaterialIsReady(waits));
    // True while the texture is still unread: without the flag the check returns before it looks
    // at the collage, so this call cannot mark the collage ready for the other material.
    EXPECT_TRUE(GrMaterialIsReady(draws));
    IGrTextureMakeReady(late);
    EXPECT_TRUE(GrMaterialIsReady(waits));
    files.CompleteAll();
}

// ---------------------------------------------------------------------------
// AMAT materials.

TEST_F(GrMatTest, AFileMaterialIsFinishedOnFirstBinding) {
    vhtest::FakeExeFiles files;
    ImageLayout layout;
    // The index in the image is not the sort order itself; this one leads to 9, which differs from
    // the 2 a material has before it is finished, so the check below shows that the image was
    // used.
    layout.sortIndex = 11;  // sort order 9
    layout.layers = true;
    files.SetFile(L"C:\\art\\glow.amat", Image(layout));
    HGrTexture t = Texture(0xFF202020);
    HGrMaterial waits = Keep(GrMaterialCreateFromFile(L"C:\\art\\glow.amat", 1, &t, 0, nullptr,
                                                      GR_MATERIAL_WAIT_READY));
    HGrMaterial draws = Keep(GrMaterialCreateFromFile(L"C:\\art\\glow.amat", 1, &t, 0, nullptr, 0));
    // File, texture and transforms are equal, but the instance flags are part of the match, so the
    // flag that asks for waiting makes a second material.
    EXPECT_NE(IGrMaterialFromHandle(waits), IGrMaterialFromHandle(draws));
    EXPECT_FALSE(GrMaterialIsReady(waits)) << "not finished";
    EXPECT_TRUE(GrMaterialIsReady(draws));
    // The first binding waits for the file and takes the GRMT.
    const Binding b = BindingOf(waits);
    EXPECT_EQ(b.sortOrder, 9u);
    EXPECT_FALSE(b.shaderFlags & GR_SHADER_TRANSLUCENT);
    // Now true, because the binding set m_finished and the one-colour texture is ready. Asking for
    // readiness alone would not have got there.
    EXPECT_TRUE(GrMaterialIsReady(waits));
    EXPECT_TRUE(IGrMaterialIsValid(IGrMaterialFromHandle(waits)));
    EXPECT_EQ(IGrMaterialGetTexArrayRange(IGrMaterialFromHandle(waits)), 1u);
    files.CompleteAll();
}

TEST_F(GrMatTest, AMissingFileLeavesItsMaterialInvalid) {
    vhtest::FakeExeFiles files;
    vhtest::LogCapture log;
    HGrTexture t = Texture(0xFF202020);
    HGrMaterial m = Keep(GrMaterialCreateFromFile(L"C:\\art\\gone.amat", 1, &t, 0, nullptr, 0));
    // False although nothing was finished yet: the creator already marked the material invalid.
    // The validity query after it runs Finish, which leaves at once, and the message is still
    // logged only once.
    EXPECT_FALSE(GrMaterialIsReady(m));
    EXPECT_FALSE(IGrMaterialIsValid(IGrMaterialFromHandle(m)));
    EXPECT_EQ(log.Count(2, L"Material 'C:\\art\\gone.amat' file not found"), 1u);
}

TEST_F(GrMatTest, TheGrmtChecksTheMaterialsTexturesAndTransforms) {
    HGrTexture flat = Texture(0xFF000000);
    HGrTexture cube = Cube();
    struct Case {
        const char* what;
        ImageLayout layout;
        std::vector<HGrTexture> textures;
        std::vector<uint32_t> transforms;
        bool valid;
        const char* message;
        const wchar_t* wideMessage;
    };
    // Each layout differs from the default in one field. The default expects one flat texture, no
    // transforms and a coordinate-set range of 1.
    ImageLayout two;
    two.textureCount = 2;
    ImageLayout cubeFirst;
    cubeFirst.textureTypes = 0x1;
    ImageLayout oneTransform;
    oneTransform.texTransformRange = 1;
    ImageLayout badRange;
    badRange.texArrayRange = 9;
    // Each row differs from the others in its image, textures or transforms, so none finds the
    // material of an earlier row, which is still held. A found material would already be finished
    // and log nothing.
    const Case cases[] = {
        {"as expected", {}, {flat}, {}, true, nullptr, nullptr},
        {"too few textures", two, {flat}, {}, false, "Material expected 2 textures but got 1.",
         nullptr},
        {"too many textures", {}, {flat, flat}, {}, true,
         "Material expected 1 textures but got 2.", nullptr},
        {"a cube expected", cubeFirst, {flat}, {}, true, nullptr,
         L"Embedded material texture types 0x1 don't match collage 0x0!"},
        {"the cube given", cubeFirst, {cube}, {}, true, nullptr, nullptr},
        {"too few transforms", oneTransform, {flat}, {}, false,
         "Material (embedded) expected 1 texture transform indices but got 0.", nullptr},
        {"too many transforms", {}, {flat}, {0}, true,
         "Material (embedded) expected 0 texture transform indices but got 1.", nullptr},
        // (its reader's line is logged once per text: not counted here)
        {"an unusable GRMT", badRange, {flat}, {}, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vhtest::LogCapture log;
        const std::vector<uint8_t> image = Image(c.layout);
        HGrMaterial m = Keep(GrMaterialCreateFromData(
            (uint32_t)image.size(), image.data(), (uint32_t)c.textures.size(), c.textures.data(),
            (uint32_t)c.transforms.size(), c.transforms.empty() ? nullptr : c.transforms.data(),
            0));
        // A memory material is finished by its creator, so its messages are captured before this
        // line. Readiness follows validity here, since the flags are 0.
        EXPECT_EQ(IGrMaterialIsValid(IGrMaterialFromHandle(m)), c.valid);
        EXPECT_EQ(GrMaterialIsReady(m), c.valid);
        size_t lines = 0;
        if (c.message) {
            // The capture compares wide text, so the plain ASCII message is widened character by
            // character.
            const std::string text = c.message;
            EXPECT_EQ(log.Count(0, std::wstring(text.begin(), text.end()).c_str()), 1u);
            ++lines;
        }
        if (c.wideMessage) {
            EXPECT_EQ(log.Count(2, c.wideMessage), 1u);
            ++lines;
        }
        const size_t logged = log.Lines().size();
        // The row with range 9 compares the count with itself, as its reader's line appears once
        // per text and may have been logged before. In the other rows just the expected messages
        // may be there.
        EXPECT_EQ(logged, c.layout.texArrayRange > 8 ? logged : lines);
        // Asking again logs nothing: a material is finished once.
        BindingOf(m);
        EXPECT_EQ(log.Lines().size(), logged);
    }
}

TEST_F(GrMatTest, AmatMaterialsTakeTheirOrderFromTheImage) {
    HGrTexture t = Texture(0xFF000000);
    struct Case {
        uint8_t sortIndex;
        uint32_t order;
    };
    // The index is mapped and not merely shifted: 0 gives 1 and 3 gives 4, but 11 gives 9 and 12
    // gives 2.
    for (const Case& c : {Case{0, 1}, Case{3, 4}, Case{11, 9}, Case{12, 2}}) {
        ImageLayout layout;
        layout.sortIndex = c.sortIndex;
        const std::vector<uint8_t> image = Image(layout);
        HGrMaterial m =
            Keep(GrMaterialCreateFromData((uint32_t)image.size(), image.data(), 1, &t, 0, nullptr, 0x80));
        const Binding b = BindingOf(m);
        EXPECT_EQ(b.sortOrder, c.order) << (int)c.sortIndex;
        // The instance flag 0x80 is GR_MATERIAL_DISABLE_CULLING. It shows up in the shader's
        // culling bits and, unchanged, in the material's own flags.
        EXPECT_EQ(b.shaderFlags & 0x1C, (uint32_t)GR_SHADER_CULL_NONE);
        EXPECT_EQ(b.flags, 0x80u);
        // Equal images and flags share the material.
        HGrMaterial again =
            Keep(GrMaterialCreateFromData((uint32_t)image.size(), image.data(), 1, &t, 0, nullptr, 0x80));
        // The first material took its order from the image by now, while the second request starts
        // with 2. They still match, because the sort order is not compared for a binary shader.
        EXPECT_EQ(IGrMaterialFromHandle(again), IGrMaterialFromHandle(m));
    }
}

// ---------------------------------------------------------------------------
// Passes and programs.

TEST_F(GrMatTest, PassStagesWithTexturesFormTheCollage) {
    HGrTexture a = Texture(0xFF0000FF);
    HGrTexture b = Texture(0xFF00FF00);
    const uint32_t bufferOp[] = {0, 13};
    const uint32_t stageCount[] = {2, 1};
    const uint32_t args[] = {3, 0x10, 3};
    // The middle stage has no texture and takes no place in the collage, so b becomes texture 1
    // although it belongs to stage 2.
    const HGrTexture textures[] = {a, nullptr, b};
    const uint32_t colorOp[] = {0, 3, 0};
    const uint32_t alphaOp[] = {16, 16, 16};
    HGrMaterial m = Keep(GrMaterialCreatePasses(2, bufferOp, stageCount, 3, args, textures,
                                                colorOp, alphaOp, nullptr, nullptr, nullptr, 0, 0));
    const Binding binding = BindingOf(m);
    EXPECT_EQ(CollageIds(binding.collageId),
              (std::vector<uint32_t>{IGrTextureGetId(a), IGrTextureGetId(b)}));
    EXPECT_EQ(binding.sortOrder, 2u);  // the first pass is opaque
    uint32_t counts[2] = {8, 8};
    GrStage records[8];
    uint32_t flags = 0, last = 0;
    ASSERT_EQ(Query<PassState>(DDI_QUERY_MATERIAL_GET_PASS_STATE)(binding.shaderId, 1, counts,
                                                                  records, &flags, &last),
              1);
    // One stage and the closing record, which carries the buffer op of this pass, 13. The texture
    // index of the stage counts through the whole collage and does not restart with the pass.
    EXPECT_EQ(counts[1], 2u);
    EXPECT_EQ(records[0].texLayer, 1);
    EXPECT_EQ(records[1].colorOp, 13u);

    // Only the second stage has a bad op, so the checks have to reach beyond the first one.
    const uint32_t badOp[] = {0, 24, 0};
    EXPECT_ASSERTS(GrMaterialCreatePasses(2, bufferOp, stageCount, 3, args, textures,
                                                    badOp, alphaOp, nullptr, nullptr, nullptr, 0, 0),
                   "texColorOp[stage] < GR_TEXOPS");
}

// Closes the program handles when the test body ends, before the fixture closes the materials, so
// kept materials have to hold their programs themselves. A test that closes a handle early sets
// its entry to null.
struct ProgramHandles {
    ~ProgramHandles() {
        for (HGrMaterialProgram p : held)
            HandleCloseSafe(p);
    }
    HGrMaterialProgram Make(uint32_t kind, const std::string& bytes,
                            std::vector<const char*> names = {}) {
        HGrMaterialProgram p = GrMaterialProgramCreate(kind, (uint32_t)bytes.size(), bytes.data(),
                                                       (uint32_t)names.size(),
                                                       names.empty() ? nullptr : names.data());
        held.push_back(p);
        return p;
    }
    std::vector<HGrMaterialProgram> held;
};

TEST_F(GrMatTest, ProgramsAreSharedByBytesAndKindAndReadBackByTheirType) {
    ProgramHandles programs;
    HGrMaterialProgram pixel = programs.Make(0, "ps-bytes", {"gWater", "gSky"});
    // Bytes and kind decide the match and the names do not, so this request gets the first object,
    // and its name "other" is dropped.
    HGrMaterialProgram same = programs.Make(0, "ps-bytes", {"other"});
    HGrMaterialProgram vertex = programs.Make(1, "ps-bytes");
    // Kinds 1 and 7 both become the vertex type and share one object for equal bytes. Kind 0 with
    // the same bytes stays apart from them.
    HGrMaterialProgram vertex7 = programs.Make(7, "ps-bytes");
    CIGrMaterialProgram* p = IGrMaterialProgramFromHandle(pixel);
    EXPECT_EQ(IGrMaterialProgramFromHandle(same), p);
    EXPECT_EQ(p->m_type, (uint32_t)DDI_ID_MATERIAL_PROGRAM);
    CIGrMaterialProgram* v = IGrMaterialProgramFromHandle(vertex);
    EXPECT_NE(v, p);
    EXPECT_EQ(v->m_type, (uint32_t)DDI_ID_MATERIAL_PROGRAM_VERTEX);
    EXPECT_EQ(IGrMaterialProgramFromHandle(vertex7), v);

    uint32_t bytes = 0, count = 0;
    const void* data = nullptr;
    const char* const* names = nullptr;
    Query<ProgramGet>(DDI_QUERY_MATERIAL_PROGRAM_GET)(p->m_ddiId, &bytes, &data, &count, &names);
    ASSERT_EQ(bytes, 8u);
    EXPECT_EQ(std::memcmp(data, "ps-bytes", 8), 0);
    ASSERT_EQ(count, 2u);  // the names of the first request
    EXPECT_STREQ(names[0], "gWater");
    EXPECT_STREQ(names[1], "gSky");
    Query<ProgramGet>(DDI_QUERY_MATERIAL_PROGRAM_GET_VERTEX)(v->m_ddiId, &bytes, &data, &count,
                                                             &names);
    EXPECT_EQ(bytes, 8u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(names, nullptr);
    // A program dies with its last handle and material.
    const uint32_t vertexId = v->m_ddiId;
    // Both vertex handles lead to the same object, so both have to close before it dies. The loop
    // takes entries by reference so that the null reaches the list and the destructor does not
    // close them again.
    for (HGrMaterialProgram& handle : programs.held) {
        if (handle == vertex || handle == vertex7) {
            HandleClose(handle);
            handle = nullptr;
        }
    }
    EXPECT_FALSE(IGrIdIsValid(DDI_ID_MATERIAL_PROGRAM_VERTEX, vertexId));
    EXPECT_TRUE(IGrIdIsValid(DDI_ID_MATERIAL_PROGRAM, p->m_ddiId));
}

TEST_F(GrMatTest, ProgramMaterialsHandTheirProgramsInTheClosingRecords) {
    ProgramHandles programs;
    HGrMaterialProgram ps1 = programs.Make(0, "blend-and-light");
    HGrMaterialProgram ps2 = programs.Make(0, "reflection");
    HGrMaterialProgram vs2 = programs.Make(1, "reflection-vs");
    HGrTexture a = Texture(0xFF0000FF);
    HGrTexture b = Texture(0xFF00FF00);
    const HGrMaterialProgram pixel[] = {ps1, ps2};
    const HGrMaterialProgram vertex[] = {nullptr, vs2};
    const uint32_t textureCount[] = {2, 1};
    const HGrTexture textures[] = {a, b, a};
    // Only the second texture has the transform flag, so slot 2 is passed on for it, while the
    // first reads back -1 in spite of its slot 4. The coordinate set -3 of the third texture is
    // expected back as the no-coordinates flag.
    const uint32_t layerFlags[] = {0x180, 0x180 | GR_TEXFLAG_TRANSFORM, 0};
    const int32_t texArray[] = {0, 1, -3};
    const int32_t texTransform[] = {4, 2, 0};
    struct Case {
        std::vector<uint32_t> blend;
        bool withVertex;
        uint32_t sortOrder;
        bool translucent, mixed;
    };
    // The blend of the first pass decides translucency: {1, 5} is opaque although its second pass
    // blends. Of the translucent rows only {5, 3} counts as mixed. The first row is the one
    // matched again at the end.
    const Case cases[] = {
        {{0, 3}, true, 1, false, false},
        {{3, 3}, true, 0, true, false},
        {{13, 3}, false, 0, true, false},
        {{5, 3}, false, 0, true, true},
        {{1, 5}, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blend[0]);
        HGrMaterial m = Keep(GrMaterialCreateWithProgram(
            2, pixel, c.withVertex ? vertex : nullptr, textureCount, textures, layerFlags, texArray,
            texTransform, c.blend.data(), 0x1000400, c.sortOrder));
        const Binding binding = BindingOf(m);
        const uint32_t f = binding.shaderFlags;
        EXPECT_TRUE(f & GR_SHADER_PROGRAM);
        EXPECT_TRUE(f & GR_SHADER_VERTEX_PROGRAM);  // public 0x400 requests it too
        EXPECT_EQ((f & GR_SHADER_TRANSLUCENT) != 0, c.translucent);
        EXPECT_EQ((f & GR_SHADER_MIXED_BLEND) != 0, c.mixed);
        // The order 1 of the first row is allowed for an opaque material and kept; 0 becomes 11 or
        // 2 by translucency.
        EXPECT_EQ(binding.sortOrder, c.sortOrder ? c.sortOrder : c.translucent ? 11u : 2u);
        EXPECT_EQ(CollageIds(binding.collageId),
                  (std::vector<uint32_t>{IGrTextureGetId(a), IGrTextureGetId(b),
                                         IGrTextureGetId(a)}));
        uint32_t counts[2] = {8, 8};
        GrStage r[8];
        uint32_t flags = 0, last = 0;
        auto passState = Query<PassState>(DDI_QUERY_MATERIAL_GET_PASS_STATE);
        ASSERT_EQ(passState(binding.shaderId, 0, counts, r, &flags, &last), 1);
        // Two textures and the closing record, which names no stage and carries the pass's blend
        // and program ids, with -1 for a missing vertex program.
        ASSERT_EQ(counts[0], 3u);
        EXPECT_EQ(last, 0u);
        EXPECT_EQ(r[0].args, 3u);
        EXPECT_EQ(r[0].alphaOp, 16u);
        EXPECT_EQ(r[1].texLayer, 1);
        EXPECT_EQ(r[1].texArray, 1);
        EXPECT_EQ(r[1].texTransform, 2);
        EXPECT_EQ(r[0].texTransform, -1);
        EXPECT_EQ(r[2].args, (uint32_t)GR_STAGE_NONE);
        EXPECT_EQ(r[2].colorOp, c.blend[0]);
        EXPECT_EQ(r[2].alphaOp, (uint32_t)GR_TEXOPS);
        EXPECT_EQ(r[2].program, (int32_t)IGrMaterialProgramFromHandle(ps1)->m_ddiId);
        EXPECT_EQ(r[2].vertexProgram, -1);
        ASSERT_EQ(passState(binding.shaderId, 1, counts, r, &flags, &last), 1);
        ASSERT_EQ(counts[1], 2u);
        EXPECT_EQ(last, 1u);
        // The third texture of the whole request: the first pass used indices 0 and 1.
        EXPECT_EQ(r[0].texLayer, 2);
        EXPECT_EQ(r[0].flags, (uint32_t)GR_TEXFLAG_NO_COORDS);
        EXPECT_EQ(r[1].program, (int32_t)IGrMaterialProgramFromHandle(ps2)->m_ddiId);
        EXPECT_EQ(r[1].vertexProgram,
                  c.withVertex ? (int32_t)IGrMaterialProgramFromHandle(vs2)->m_ddiId : -1);
        // A budget below the pass's records gives the default pass.
        counts[1] = 1;
        // With room for one record the call returns 0, but still reports the two that the pass
        // needs.
        EXPECT_EQ(passState(binding.shaderId, 1, counts, r, &flags, &last), 0);
        EXPECT_EQ(counts[1], 2u);
    }
    // Equal requests share the shader; other programs do not.
    const uint32_t blend[] = {0, 3};
    HGrMaterial x = Keep(GrMaterialCreateWithProgram(2, pixel, vertex, textureCount, textures,
                                                     layerFlags, texArray, texTransform, blend,
                                                     0x1000400, 1));
    const HGrMaterialProgram swapped[] = {ps2, ps1};
    HGrMaterial y = Keep(GrMaterialCreateWithProgram(2, swapped, vertex, textureCount, textures,
                                                     layerFlags, texArray, texTransform, blend,
                                                     0x1000400, 1));
    // The first handle kept in this test is the row {0, 3} with vertex programs and order 1, the
    // same request as `x`. Swapping the two pixel programs changes the shader, as the order of the
    // passes matters.
    EXPECT_EQ(IGrMaterialFromHandle(x), IGrMaterialFromHandle(m_held[0]));
    EXPECT_NE(BindingOf(y).shaderId, BindingOf(x).shaderId);
}

// ---------------------------------------------------------------------------
// One-colour textures and materials.

TEST_F(GrMatTest, OneColourTexturesAndMaterials) {
    struct Case {
        uint32_t argb, format;
        bool translucent;
    };
    // Full alpha and zero alpha both fit DXT1, while half alpha needs DXT5. Any alpha below full
    // makes the material translucent in these cases, which moves the default order from 2 to 11.
    for (const Case& c : {Case{0xFF336699, GR_FORMAT_DXT1, false},
                          Case{0x00000000, GR_FORMAT_DXT1, true},
                          Case{0x80FF0000, GR_FORMAT_DXT5, true}}) {
        SCOPED_TRACE(c.argb);
        const GrColor color{c.argb};
        // Sixteen bytes, enough for a DXT5 block; DXT1 fills only the first eight.
        uint32_t block[4] = {};
        uint32_t format = 0;
        GrBuildColorBits(&color, &format, block);
        EXPECT_EQ(format, c.format);
        HGrTexture texture = GrBuildTextureColor(&color);
        uint32_t dims[2], levels, flags;
        DdiTextureGetInfo(IGrTextureGetId(texture), dims, &levels, &flags);
        EXPECT_EQ(dims[0], 4u);
        // A side of 4 texels halves to 2 and then 1, which makes three levels.
        EXPECT_EQ(levels, 3u);
        // Closed here because it was made without the fixture's helper, and TearDown would count
        // it as left behind.
        HandleClose(texture);
        HGrMaterial m = Keep(GrBuildMaterialColor(&color, 0x100, 0));
        const Binding b = BindingOf(m);
        EXPECT_EQ((b.shaderFlags & GR_SHADER_TRANSLUCENT) != 0, c.translucent);
        EXPECT_EQ(b.sortOrder, c.translucent ? 11u : 2u);
        EXPECT_EQ(b.flags, 0x100u);
    }
    const GrColor clear{0};
    uint32_t block[4] = {};
    uint32_t format = 0;
    GrBuildColorBits(&clear, &format, block);
    // In DXT1 two equal end colours select the mode with a transparent entry, and index bits of
    // all ones pick that entry for each texel. The block is therefore fully clear, although its
    // end colours are white.
    EXPECT_EQ(block[0], 0xFFFFFFFFu);
    EXPECT_EQ(block[1], 0xFFFFFFFFu);
}

}  // namespace
