// Composite texture painting, components and the texture caches, through the
// real graphics layer: every painting call is recorded through the painting's
// test hook and checked against the regions of the rule tables.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "game/composite/cpscache.h"
#include "game/composite/cpscomponent.h"
#include "game/composite/cpstex.h"
#include "game/composite/cpstex_int.h"
#include "game/composite/data/cpsdata.h"
#include "game/const/constdeck.h"
#include "testsupport/archivefixture.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

#ifndef VH_COMPOSITE_DATA
#error "VH_COMPOSITE_DATA names the folder of the generated composite data"
#endif

namespace {

// Exercises texture painting by comparing recorded graphics calls with expectations worked out
// separately from the rule tables. The fixture installs a recording hook, so a test creates its
// textures, empties the record, paints, and then reads operations, modes and rectangles from the
// record in call order. The cache and component tests also put image files in the archive to steer
// which texture a request gets, and one test reads painted pixels back instead of trusting the
// arguments. The record, the part-image cache and the parsed part data outlive a test, so the
// fixture resets them around each one.
const auto* const s_cpsTexEnvironment = ::testing::AddGlobalTestEnvironment(
    new vhtest::DefaultArchiveEnvironment(L"vh_cpstex_archive"));

// Creating a blit texture is recorded too, so a test that counts or indexes calls has to clear the
// record after its setup and before the painting it measures.
std::vector<CompositeTexCall> s_texCalls;
// The texture id of each call's target, taken while the handle is open (the
// painting closes the handles it got from the model).
std::vector<uint32_t> s_texTargetIds;
// Pushes to both vectors on every call, so index i in one always describes the same call as index
// i in the other.
void RecordTexCall(const CompositeTexCall& call) {
    s_texCalls.push_back(call);
    s_texTargetIds.push_back(IGrTextureGetId(call.target));
}
// Has static lifetime because the painting keeps only the pointer it is given.
const CompositeTexTestHooks s_texHooks = {RecordTexCall};

// An ARGB image of one colour, modifiable, of the given size.
HGrTexture Image(uint32_t width, uint32_t height, uint32_t argb = 0xFF808080) {
    // The caller owns the returned handle and must close it; the tests do so by passing it through
    // Keep.
    const uint32_t dims[2] = {width, height};
    void* level = nullptr;
    void* bits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, &level);
    for (uint32_t i = 0; i < width * height; ++i)
        static_cast<uint32_t*>(level)[i] = argb;
    HGrTexture texture =
        GrTextureCreate(bits, GR_FORMAT_ARGB_8888, dims, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    GrImageFree(bits);
    return texture;
}

// A DXT5 image of zeros (transparent black), modifiable.
HGrTexture Dxt5(uint32_t width, uint32_t height) {
    const uint32_t dims[2] = {width, height};
    void* level = nullptr;
    void* bits = GrImageAlloc(19, dims, 1, &level);
    // DXT5 stores each 4 x 4 block in 16 bytes, one byte per pixel, so width x height is the
    // level's size when both sides are multiples of 4: 256 x 128 takes 32768 bytes.
    memset(level, 0, width * height);
    HGrTexture texture = GrTextureCreate(bits, 19, dims, 1, GR_TEXTURE_ENABLE_MODIFICATION);
    GrImageFree(bits);
    return texture;
}

// The bytes of a TGA file of one colour, with its mip chain.
std::vector<uint8_t> TgaFile(uint32_t side, uint32_t argb) {
    // Fills a single level and leaves the smaller ones to the encoder. The bytes are copied into a
    // vector because the encoder's array ends with this function.
    const uint32_t dims[2] = {side, side};
    void* level = nullptr;
    void* bits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, &level);
    for (uint32_t i = 0; i < side * side; ++i)
        static_cast<uint32_t*>(level)[i] = argb;
    TArray<uint8_t> data;
    // A non-fatal check, since gtest's ASSERT macros return without a value and cannot be used in
    // a function that returns one.
    EXPECT_EQ(GrImageEncode(&data, L"x.tga", static_cast<void* const*>(bits), nullptr,
                            GR_FORMAT_ARGB_8888, Coord2u{side, side}, 1),
              1);
    GrImageFree(bits);
    return std::vector<uint8_t>(data.Ptr(), data.Ptr() + data.Count());
}

// Both vectors are emptied together; clearing one alone would pair later calls with the wrong
// target ids.
void ClearCalls() {
    s_texCalls.clear();
    s_texTargetIds.clear();
}

// The targets of the recorded blits, as texture ids.
std::vector<uint32_t> BltTargetIds() {
    // Keeps recording order, so entry k belongs to entry k of Calls(COMPOSITE_TEX_BLT). The ids
    // must come from the parallel vector because a recorded target handle may be closed by the
    // time a test looks at it.
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < s_texCalls.size(); ++i)
        if (s_texCalls[i].op == COMPOSITE_TEX_BLT)
            ids.push_back(s_texTargetIds[i]);
    return ids;
}

void StoreFile(uint32_t fileId, const std::vector<uint8_t>& bytes) {
    HFile file = FileHandleOpenId(fileId, FILE_OPEN_WRITE);
    // A failure here returns from this helper only; the calling test carries on and fails later
    // where it needs the file.
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
    HandleClose(file);
}

// Owns everything a test creates: textures and models by handle, archive files by id. Tests
// register them through Keep, Model and Store and do not close or delete them themselves.
class CompositeTexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The record is file-wide and still holds the previous test's calls at this point.
        ClearCalls();
        CompositeTexSetTestHooks(&s_texHooks);
    }
    void TearDown() override {
        // The hook comes out before anything is released. Clearing the cache matters to the tests
        // that expect exact entry counts, and deleting the stored files keeps a later test from
        // finding an image it expects to be missing.
        CompositeTexSetTestHooks(nullptr);
        for (HGrTexture texture : m_textures)
            HandleClose(texture);
        for (HModel model : m_models)
            HandleClose(model);
        CompositeTextureCacheClear();
        CompositeDataFree();
        for (uint32_t fileId : m_files)
            ArchiveDeleteFile(nullptr, fileId);
    }
    // Takes over the handle and returns the same one, so creation can be wrapped in place. A
    // handle must be passed once only, because TearDown closes each entry of the list.
    HGrTexture Keep(HGrTexture texture) {
        m_textures.push_back(texture);
        return texture;
    }
    void Store(uint32_t fileId, const std::vector<uint8_t>& bytes) {
        // The id is remembered even if writing failed, so TearDown also asks for the deletion of a
        // file that was not completed.
        StoreFile(fileId, bytes);
        m_files.push_back(fileId);
    }
    // A model (its file need not exist) with the three painted blit
    // textures at a resolution; the textures are returned.
    HModel Model(uint32_t resolution, HGrTexture blits[3]) {
        // Slots above 2 stay null. The missing-texture test depends on this when it paints into
        // blit 3.
        HGrTexture all[MODEL_NUM_TEX_BLITIDS] = {};
        for (uint32_t blit = 0; blit < 3; ++blit)
            blits[blit] = all[blit] = Keep(CompositeTexCreateBlitTexture(blit, resolution, 0));
        const float origin[3] = {0, 0, 0};
        HModel model = nullptr;
        // Turns an assertion raised inside ModelCreate into an ordinary test failure that names
        // the expression and its place.
        auto failure = vhtest::CatchAssertion(
            [&] { model = ModelCreate(L"cpstex_missing.mdl", origin, 0, all); });
        // gtest evaluates the streamed text only when the check fails, so failure is dereferenced
        // only when it holds something.
        EXPECT_FALSE(failure) << failure->expression << " " << failure->path << ":" << failure->line;
        m_models.push_back(model);
        return model;
    }
    // Returns copies in recording order, so they stay valid after ClearCalls. Indices count only
    // calls of the given operation.
    std::vector<CompositeTexCall> Calls(uint32_t op) const {
        std::vector<CompositeTexCall> out;
        for (const CompositeTexCall& call : s_texCalls)
            if (call.op == op)
                out.push_back(call);
        return out;
    }

    std::vector<HGrTexture> m_textures;
    std::vector<HModel> m_models;
    std::vector<uint32_t> m_files;
};

// --- Blit textures and dyed work textures -----------------------------------

TEST_F(CompositeTexTest, BlitTexturesTakeTheSlotsFormatAndSize) {
    struct Case {
        uint32_t blit, resolution;
        uint32_t format, width, height, flags;
    };
    // Half resolution halves both sides, so slot 0 goes from 512 x 256 to 256 x 128, and it adds
    // the detail flag to whatever flags the caller passed. The format stays that of the slot.
    const Case cases[] = {
        {0, 0, 15, 512, 256, GR_TEXTURE_ENABLE_MODIFICATION},
        {1, 0, 19, 512, 512, GR_TEXTURE_ENABLE_MODIFICATION},
        {2, 0, 19, 256, 128, GR_TEXTURE_ENABLE_MODIFICATION},
        {0, 1, 15, 256, 128, GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_PREFER_DETAIL},
        {2, 1, 19, 128, 64, GR_TEXTURE_ENABLE_MODIFICATION | GR_TEXTURE_PREFER_DETAIL},
    };
    for (const Case& c : cases) {
        ClearCalls();
        Keep(CompositeTexCreateBlitTexture(c.blit, c.resolution, GR_TEXTURE_ENABLE_MODIFICATION));
        ASSERT_EQ(s_texCalls.size(), 1u);
        const CompositeTexCall& call = s_texCalls[0];
        EXPECT_EQ(call.op, (uint32_t)COMPOSITE_TEX_CREATE_EMPTY);
        EXPECT_EQ(call.format, c.format) << c.blit;
        EXPECT_EQ(call.dims[0], c.width) << c.blit;
        EXPECT_EQ(call.dims[1], c.height) << c.blit;
        // A creation record carries the texture flags in its mode field, not a blit mode.
        EXPECT_EQ(call.mode, c.flags) << c.blit;
    }
    // Resolutions are 0 and 1, so 2 is the first value refused. Each of the two calls breaks one
    // argument only, so the expected expression identifies the check that fired.
    EXPECT_ASSERTS(CompositeTexCreateBlitTexture(0, 2, 0), "resolution < arrsize(s_scaleR)");
    EXPECT_ASSERTS(CompositeTexCreateBlitTexture(6, 0, 0), "blitId < MODEL_NUM_TEX_BLITIDS");
}

TEST_F(CompositeTexTest, DyedWorkTextureIsAPowerOfTwoNoNarrowerThanHigh) {
    struct Case {
        CompositeRect bounds;
        uint32_t resolution;
        uint32_t width, height;
    };
    // Traced for 64 x 200: the height rounds up to 256, the width 64 is already a power of two,
    // and it is then raised to the height, giving 256 x 256. At half resolution 32 x 100 becomes
    // 32 x 128 and then 128 x 128. Sides that are already powers of two are kept, not doubled, as
    // 128 x 128 and 2 x 2 show.
    const Case cases[] = {
        {{16, 8, 316, 108}, 0, 512, 128},  // 300 x 100
        {{16, 8, 316, 108}, 1, 256, 64},   // 150 x 50
        {{0, 0, 64, 200}, 0, 256, 256},    // 64 x 200: as wide as high
        {{0, 0, 64, 200}, 1, 128, 128},
        {{128, 0, 256, 128}, 0, 128, 128},
        {{0, 0, 4, 4}, 1, 2, 2},
    };
    for (const Case& c : cases) {
        uint32_t dims[2] = {};
        CompositeTexDyedDims(c.bounds, c.resolution, dims);
        EXPECT_EQ(dims[0], c.width) << c.bounds.x1 << " at " << c.resolution;
        EXPECT_EQ(dims[1], c.height) << c.bounds.x1 << " at " << c.resolution;
    }
}

TEST_F(CompositeTexTest, DyedPaintingCopiesTheImageThenTheColouredCopyOverIt) {
    // Part images as the archive holds them: DXT5.
    HGrTexture target = Keep(CompositeTexCreateBlitTexture(1, 0, 0));
    // Only call arguments are compared in this test, so images of zeros are enough.
    HGrTexture image = Keep(Dxt5(256, 128));
    HGrTexture mask = Keep(Dxt5(256, 128));
    const CompositeColor color = {{0.1f, 1.0f, 0.5f, 1.0f, 1.0f}};
    // Together the regions span x 64 to 320 and y 32 to 160. These 256 x 128 bounds fix the size
    // of the work texture and the origin from which source rectangles are measured.
    const CompositeRect regions[2] = {{64, 32, 192, 96}, {192, 32, 320, 160}};
    for (uint32_t resolution = 0; resolution < 2; ++resolution) {
        SCOPED_TRACE(resolution);
        ClearCalls();
        CompositeITextureBlitRects(target, image, regions, 2, resolution, COMPOSITE_BLT_COPY, color,
                                   mask);
        // The work texture, the image and mask into it, the colour, then per
        // region the undyed image and the dyed one over it.
        ASSERT_EQ(s_texCalls.size(), 8u);
        // Both sides of the bounds are powers of two already, so the work texture is exactly 256 x
        // 128, or 128 x 64 at half resolution.
        const CompositeTexCall& create = s_texCalls[0];
        EXPECT_EQ(create.op, (uint32_t)COMPOSITE_TEX_CREATE_EMPTY);
        EXPECT_EQ(create.format, 19u);
        EXPECT_EQ(create.dims[0], 256u >> resolution);
        EXPECT_EQ(create.dims[1], 128u >> resolution);
        const HGrTexture dyed = create.target;
        EXPECT_EQ(s_texCalls[1].op, (uint32_t)COMPOSITE_TEX_COPY);
        EXPECT_EQ(s_texCalls[1].target, dyed);
        EXPECT_EQ(s_texCalls[1].source, image);
        EXPECT_EQ(s_texCalls[1].mode, 0u);
        // Mode 4 writes only alpha: the work texture keeps the image's colours from the copy
        // before and takes its alpha from the mask. In the other order the plain copy would
        // overwrite the mask.
        EXPECT_EQ(s_texCalls[2].source, mask);
        EXPECT_EQ(s_texCalls[2].mode, 4u);
        // The colour goes on the work texture, not on the image, which is still needed undyed for
        // every region below.
        EXPECT_EQ(s_texCalls[3].op, (uint32_t)COMPOSITE_TEX_ADJUST);
        EXPECT_EQ(s_texCalls[3].target, dyed);
        EXPECT_EQ(s_texCalls[3].values[2], 0.5f);
        // The divisor is 1 at full and 2 at half resolution.
        const int32_t d = (int32_t)resolution + 1;
        for (uint32_t r = 0; r < 2; ++r) {
            // Records 4 and 5 belong to the first region, 6 and 7 to the second; each region gets
            // its undyed base immediately before the dyed layer.
            const CompositeTexCall& undyed = s_texCalls[4 + 2 * r];
            const CompositeTexCall& over = s_texCalls[5 + 2 * r];
            EXPECT_EQ(undyed.source, image);
            EXPECT_EQ(undyed.mode, 0u);
            EXPECT_EQ(over.source, dyed);
            // Mode 3 blends by the work texture's alpha, which is the mask, and leaves the
            // destination's own alpha alone, so dyeing does not alter the alpha laid down by the
            // undyed copy.
            EXPECT_EQ(over.mode, 3u);
            const int32_t expectedPos[2] = {(int32_t)regions[r].x0 / d, (int32_t)regions[r].y0 / d};
            // Source rectangles are relative to the corner of the bounds, (64, 32). The second
            // region at half resolution lands at (96, 16) and reads (64, 0) to (128, 64) of the
            // source.
            const int32_t expectedRect[4] = {
                ((int32_t)regions[r].x0 - 64) / d, ((int32_t)regions[r].y0 - 32) / d,
                ((int32_t)regions[r].x1 - 64) / d, ((int32_t)regions[r].y1 - 32) / d};
            for (const CompositeTexCall* call : {&undyed, &over}) {
                EXPECT_EQ(call->pos[0], expectedPos[0]);
                EXPECT_EQ(call->pos[1], expectedPos[1]);
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(call->rect[i], expectedRect[i]) << i;
            }
        }
    }
    // Without a mask the colour goes on a clone, which is copied with the mode.
    ClearCalls();
    // One region without a mask takes three calls: clone, adjust, blit. The caller's mode now
    // applies to the coloured clone itself, because there is no undyed layer beneath it.
    CompositeITextureBlitRects(target, image, regions, 1, 0, COMPOSITE_BLT_BLEND, color, nullptr);
    ASSERT_EQ(s_texCalls.size(), 3u);
    EXPECT_EQ(s_texCalls[0].op, (uint32_t)COMPOSITE_TEX_CLONE);
    EXPECT_EQ(s_texCalls[0].source, image);
    EXPECT_EQ(s_texCalls[1].op, (uint32_t)COMPOSITE_TEX_ADJUST);
    EXPECT_EQ(s_texCalls[2].source, s_texCalls[0].target);
    EXPECT_EQ(s_texCalls[2].mode, 1u);
    // A mask over no region is a caller's fault.
    EXPECT_ASSERTS(CompositeITextureBlitRects(target, image, nullptr, 0, 0, 0, color, mask),
                   "MathRectIsValid(rect)");
}

// Each region of a component is one blit: its place in the texture divided
// by the resolution, and the matching rectangle of the image, which covers
// the component's bounds.
TEST_F(CompositeTexTest, ComponentBlitsOnePerRegionAtBothResolutions) {
    HGrTexture image = Keep(Dxt5(128, 256));
    // Counts components with more than one region. If there were none, the offsets inside an image
    // would always be zero and the test would prove little about them.
    uint32_t multiRegion = 0;
    for (uint32_t resolution = 0; resolution < 2; ++resolution) {
        HGrTexture blits[3];
        HModel model = Model(resolution, blits);
        const uint32_t d = resolution + 1;
        // 10 is the highest valid profession; the argument test below shows 11 being refused.
        for (uint32_t prof : {1u, 3u, 10u}) {
            for (uint32_t component = 0; component < COMPOSITE_COMPONENTS; ++component) {
                SCOPED_TRACE(testing::Message() << "resolution " << resolution << " profession "
                                                << prof << " component " << component);
                uint32_t count = 0;
                const CompositeRect* rects =
                    ConstCompositeGetComponentRects(prof, 1, 1, component, &count);
                ASSERT_GT(count, 0u);
                multiRegion += count > 1;
                // Finds the upper left corner of the component's bounds. The part image's origin
                // sits there, so source rectangles are measured from it.
                uint32_t bx = rects[0].x0, by = rects[0].y0;
                for (uint32_t i = 1; i < count; ++i) {
                    bx = std::min(bx, rects[i].x0);
                    by = std::min(by, rects[i].y0);
                }
                ClearCalls();
                // Caught here so that a failing combination is reported with the resolution,
                // profession and component of the trace above.
                auto failure = vhtest::CatchAssertion(
                    [&] { CompositeTexBlit(model, image, prof, 1, 1, component, resolution, 0); });
                ASSERT_FALSE(failure) << failure->expression << " " << failure->path << ":"
                                      << failure->line;
                ASSERT_EQ(s_texCalls.size(), count);
                for (uint32_t i = 0; i < count; ++i) {
                    const CompositeTexCall& call = s_texCalls[i];
                    EXPECT_EQ(call.op, (uint32_t)COMPOSITE_TEX_BLT);
                    // Compared by texture id because the painting gets its own handle from the
                    // model, which need not equal the one kept by the test.
                    EXPECT_EQ(s_texTargetIds[i], IGrTextureGetId(blits[1])) << "the armour texture";
                    EXPECT_EQ(call.source, image);
                    EXPECT_EQ(call.mode, 0u);
                    const int32_t pos[2] = {(int32_t)(rects[i].x0 / d), (int32_t)(rects[i].y0 / d)};
                    EXPECT_EQ(call.pos[0], pos[0]);
                    EXPECT_EQ(call.pos[1], pos[1]);
                    // Both corners are divided before subtracting, which matters for odd
                    // coordinates: with x0 66 and bounds starting at 33, half resolution gives 33
                    // - 16 = 17, while halving the difference 33 would give 16.
                    EXPECT_EQ(call.rect[0], pos[0] - (int32_t)(bx / d));
                    EXPECT_EQ(call.rect[1], pos[1] - (int32_t)(by / d));
                    // The size is checked separately from the position: a region 100 wide must
                    // read 50 pixels at half resolution.
                    EXPECT_EQ(call.rect[2] - call.rect[0], (int32_t)((rects[i].x1 - rects[i].x0) / d));
                    EXPECT_EQ(call.rect[3] - call.rect[1], (int32_t)((rects[i].y1 - rects[i].y0) / d));
                }
            }
        }
    }
    EXPECT_GT(multiRegion, 0u) << "the tables hold components of two regions";
}

TEST_F(CompositeTexTest, PaintingChecksItsArgumentsAndLogsAMissingTexture) {
    HGrTexture image = Keep(Image(64, 64));
    HGrTexture blits[3];
    HModel model = Model(0, blits);
    // Drops the three creation records made by Model, so the check for an empty record at the end
    // covers the refused calls as well as the ones without a texture.
    ClearCalls();
    // In these four calls one argument is out of range and the rest are valid. Profession 11,
    // component 8 and resolution 2 are the first values beyond their ranges.
    EXPECT_ASSERTS(CompositeTexBlit(model, image, 11, 0, 0, 0, 0, 0), "profession < CHAR_PROFESSIONS");
    EXPECT_ASSERTS(CompositeTexBlit(model, image, 1, 0, 0, 8, 0, 0), "component < COMPOSITE_COMPONENTS");
    EXPECT_ASSERTS(CompositeTexBlit(model, image, 1, 0, 6, 0, 0, 0), "blitId < MODEL_NUM_TEX_BLITIDS");
    EXPECT_ASSERTS(CompositeTexBlit(model, image, 1, 0, 0, 0, 2, 0), "resolution < arrsize(s_scaleR)");
    // Blit 3 has no texture on this model: nothing is painted; the dyed
    // painting says so.
    CompositeTexBlit(model, image, 1, 0, 3, 0, 0, 0);
    // The capture starts after the plain blit, so the one expected line can only come from the
    // dyed painting.
    vhtest::LogCapture log;
    CompositeITextureBlit(model, image, 1, 0, 3, 0, 0, 0, CompositeColor{{0, 1, 0, 1, 1}}, nullptr);
    EXPECT_TRUE(s_texCalls.empty());
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC,
                        L"Composite::ITextureBlit(): ModelGetTexture() with blit id 3 failed"),
              1u);
}

// --- Capes and team colours ---------------------------------------------------

struct CapeStep {
    uint32_t op;
    // The blit mode for whole-texture copies; Steps sets it to 0 for all other operations.
    uint32_t mode;
    int32_t x;
};

std::vector<CapeStep> Steps() {
    // Reduces the record to what identifies a layer. The mode is dropped for anything but a copy,
    // because an unpack record, for example, uses that field for its variant. Sources and targets
    // are not compared, so tests that care about them look at the record itself.
    std::vector<CapeStep> steps;
    for (const CompositeTexCall& call : s_texCalls)
        steps.push_back({call.op, call.op == COMPOSITE_TEX_COPY ? call.mode : 0, call.pos[0]});
    return steps;
}

// Lets gtest compare whole vectors of steps. Both this and the stream operator must stay in the
// namespace of CapeStep, where argument-dependent lookup finds them.
bool operator==(const CapeStep& a, const CapeStep& b) {
    return a.op == b.op && a.mode == b.mode && a.x == b.x;
}
std::ostream& operator<<(std::ostream& out, const CapeStep& s) {
    return out << "{" << s.op << ", " << s.mode << ", " << s.x << "}";
}

TEST_F(CompositeTexTest, CapesPaintTheirLayersInOrder) {
    const uint32_t copy = COMPOSITE_TEX_COPY, adjust = COMPOSITE_TEX_ADJUST,
                   clone = COMPOSITE_TEX_CLONE, unpack = COMPOSITE_TEX_UNPACK;
    // The background is copied whole and then coloured in place, so it has to come first: an
    // adjustment of the target after other layers would recolour them too.
    const std::vector<CapeStep> background = {{copy, 0, 0}, {adjust, 0, 0}};
    // The variant is prepared on a clone. Mode 4 sets alpha alone, the adjustment colours it, and
    // the final mode 3 copy blends it in while keeping the destination's alpha.
    const std::vector<CapeStep> variant = {{clone, 0, 0}, {copy, 4, 0}, {adjust, 0, 0}, {copy, 3, 0}};
    auto style = [&](int32_t) {
        // Unlike the variant, a style blends alpha with mode 5 and has an unpack step between the
        // colouring and the final blend.
        return std::vector<CapeStep>{{clone, 0, 0}, {copy, 5, 0}, {adjust, 0, 0}, {unpack, 0, 0},
                                     {copy, 3, 0}};
    };
    // An emblem takes the same five operations as a style but sits at its own horizontal position.
    auto emblem = [&](int32_t x) {
        return std::vector<CapeStep>{{clone, 0, 0}, {copy, 5, x}, {adjust, 0, x}, {unpack, 0, x},
                                     {copy, 3, x}};
    };
    auto join = [](std::vector<std::vector<CapeStep>> parts) {
        std::vector<CapeStep> all;
        for (auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // The adjust and unpack records carry no position: their x reads 0.
    auto emblemSteps = [&](int32_t x) {
        // Entries 2 and 3 are the adjust and the unpack; the copies at entries 1 and 4 keep x.
        auto e = emblem(x);
        e[2].x = 0;
        e[3].x = 0;
        return e;
    };
    struct Case {
        const char* name;
        bool cape;
        CompositeCape record;
        uint32_t team, resolution;
        std::vector<CapeStep> steps;
    };
    // No emblem is written as GUILD_EMBLEMS, not 0: the last case has emblem 0 and still expects
    // the emblem's steps, whereas variant 0 and style 0 mean none. Pattern 8, variant 31 and style
    // 13 are the highest values in range. The emblem's x of 104 becomes 52 at half resolution.
    const Case cases[] = {
        {"team colour only", false, {}, 3, 0, background},
        {"style 0, no variant, no emblem", true, {0x21, 0x40, 0x55, 2, 0, GUILD_EMBLEMS, 0}, 0, 0,
         background},
        {"variant only", true, {0x21, 0x40, 0x55, 2, 5, GUILD_EMBLEMS, 0}, 0, 0,
         join({background, variant})},
        {"style 7", true, {0x21, 0x40, 0x55, 2, 0, GUILD_EMBLEMS, 7}, 0, 0,
         join({background, style(0)})},
        {"everything at full resolution", true, {0x21, 0x40, 0x55, 8, 31, 12, 13}, 0, 0,
         join({background, variant, style(0), emblemSteps(104)})},
        {"everything at half resolution with a team colour", true, {0x21, 0x40, 0x55, 1, 1, 0, 1},
         2, 1, join({background, variant, style(0), emblemSteps(52)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HGrTexture target = Keep(CompositeTexCreateBlitTexture(2, c.resolution, 0));
        // Creating the target was recorded as well, and would otherwise appear as an extra first
        // step.
        ClearCalls();
        CompositeTexBlitTabard(target, c.resolution, c.team, c.cape ? &c.record : nullptr);
        EXPECT_EQ(Steps(), c.steps);
        // The background's colour: the team's, else the cape's.
        ASSERT_GE(s_texCalls.size(), 2u);
        ColorShift shift;
        // A team colour wins over the cape's background colour when both are given, as in the last
        // case. It changes the values only; the sequence of steps is the same.
        if (c.team)
            shift = *ConstColorGetTeamColor(c.team);
        else
            ConstColorGetGuildColorPacked(c.record.backgroundColor, &shift);
        // Record 1 is the background's adjustment, and its target is the emblem texture itself,
        // not a clone.
        EXPECT_EQ(s_texCalls[1].target, target);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(s_texCalls[1].values[i], shift.c[i]);
    }
    EXPECT_ASSERTS(CompositeTexBlitTabard(Keep(CompositeTexCreateBlitTexture(2, 0, 0)), 0, 0, nullptr),
                   "teamColorId || tabard");
}

TEST_F(CompositeTexTest, StyleValuesAndTheVariantsTeamColour) {
    HGrTexture target = Keep(CompositeTexCreateBlitTexture(2, 0, 0));
    // With a variant, a style and no emblem there are exactly three adjustments: background,
    // variant, style, in that order.
    const CompositeCape cape = {0x21, 0x40, 0x55, 2, 3, GUILD_EMBLEMS, 5};
    CompositeTexBlitTabard(target, 0, 4, &cape);
    const std::vector<CompositeTexCall> adjusts = Calls(COMPOSITE_TEX_ADJUST);
    ASSERT_EQ(adjusts.size(), 3u);
    const ColorShift& team = *ConstColorGetTeamColor(4);
    // The team colour replaces the cape's variant colour 0x40 as well; only its brightness is
    // lowered, by 0.25, while the hue stays the team's.
    EXPECT_FLOAT_EQ(adjusts[1].values[0], team.c[0] - 0.25f) << "the variant: the team's, darker";
    EXPECT_FLOAT_EQ(adjusts[1].values[2], team.c[2]);
    // In the order brightness, contrast, hue in radians, saturation, value. These are fixed for
    // style 5 and do not depend on the team colour.
    const float style5[5] = {0.15f, 1.0f, 3.8f, 0.8f, 0.5f};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(adjusts[2].values[i], style5[i]);
}

// A server's cape with fields out of range paints as a cape without them,
// and says so once.
TEST_F(CompositeTexTest, CapeFieldsOutOfRangePaintAsNone) {
    HGrTexture target = Keep(CompositeTexCreateBlitTexture(2, 0, 0));
    const CompositeCape none = {0x21, 0x40, 0x55, 0, 0, GUILD_EMBLEMS, 0};
    ClearCalls();
    CompositeTexBlitTabard(target, 0, 0, &none);
    // The expected steps are recorded from a valid cape with no variant, emblem or style, so the
    // comparison follows any change in how the background is painted.
    const std::vector<CapeStep> expected = Steps();
    // 9, 32, 174 and 14 are the first values past the ranges of pattern, variant, emblem and
    // style. The last record breaks all four fields at once.
    const CompositeCape bad[] = {
        {0x21, 0x40, 0x55, 9, 0, GUILD_EMBLEMS, 0},
        {0x21, 0x40, 0x55, 0, 32, GUILD_EMBLEMS, 0},
        {0x21, 0x40, 0x55, 0, 0, 174, 0},
        {0x21, 0x40, 0x55, 0, 0, 0xFFFFFFFF, 14},
        {0x21, 0x40, 0x55, 77, 99, 500, 0xFFFFFFFF},
    };
    vhtest::LogCapture log;
    for (const CompositeCape& cape : bad) {
        ClearCalls();
        CompositeTexBlitTabard(target, 0, 0, &cape);
        EXPECT_EQ(Steps(), expected) << cape.pattern << " " << cape.variant << " " << cape.emblem
                                     << " " << cape.style;
    }
    // Colours out of range paint as colour 0.
    const CompositeCape badColor = {0x1234, 0x40, 0x55, 0, 0, GUILD_EMBLEMS, 0};
    ClearCalls();
    CompositeTexBlitTabard(target, 0, 0, &badColor);
    ColorShift zero;
    ConstColorGetGuildColorPacked(0, &zero);
    // Two calls, copy and adjust, mean that the bad colour did not stop the background from being
    // painted.
    ASSERT_EQ(s_texCalls.size(), 2u);
    EXPECT_EQ(s_texCalls[1].values[0], zero.c[0]);
    // At most one, not exactly one: the line is written once, so the capture holds none if it was
    // already written before the capture began.
    EXPECT_LE(log.Count(LOG_DIAGNOSTIC, L"Composite: cape out of range"), 1u);
}

// --- The part-image cache -----------------------------------------------------

TEST_F(CompositeTexTest, PlaceholdersMakeWayForTheFullImage) {
    const uint32_t file = 0x60010;
    // Only the companion, file + 1, is stored at first, so the full image cannot be found yet.
    Store(file + 1, TgaFile(32, 0xFF00FF00));
    bool placeholder = false;
    HGrTexture first = Keep(CompositeTextureCacheGet(file, COMPOSITE_CACHE_FULL, &placeholder));
    EXPECT_TRUE(placeholder) << "made from the half-resolution companion";
    uint32_t dims[2] = {}, levels = 0, flags = 0;
    DdiTextureGetInfo(IGrTextureGetId(first), dims, &levels, &flags);
    // The companion is 32 x 32 and the placeholder 64 x 64, so the placeholder already has the
    // size of the full image it stands in for.
    EXPECT_EQ(dims[0], 64u);
    EXPECT_EQ(dims[1], 64u);
    // While the full file is away, the placeholder is what every caller gets.
    HGrTexture again = Keep(CompositeTextureCacheGet(file, COMPOSITE_CACHE_FULL, &placeholder));
    EXPECT_TRUE(placeholder);
    EXPECT_EQ(IGrTextureGetId(again), IGrTextureGetId(first));
    // Two requests, one entry: a placeholder is cached under the same entry that the full image
    // later takes over.
    EXPECT_EQ(CompositeTextureCacheCount(), 1u);

    Store(file, TgaFile(64, 0xFF0000FF));
    HGrTexture full = Keep(CompositeTextureCacheGet(file, COMPOSITE_CACHE_FULL, &placeholder));
    EXPECT_FALSE(placeholder);
    // The first handle is still held by the fixture, so these are the ids of two textures that
    // exist at the same time.
    EXPECT_NE(IGrTextureGetId(full), IGrTextureGetId(first));
    EXPECT_EQ(CompositeTextureCacheCount(), 1u) << "the entry was replaced";
}

TEST_F(CompositeTexTest, LowResolutionEntriesAreKeptApart) {
    vhtest::LogCapture log;
    // Starts true so that the check after the call proves the function writes the flag even when
    // there is no placeholder.
    bool placeholder = true;
    HGrTexture low = Keep(CompositeTextureCacheGet(500, COMPOSITE_CACHE_LOW, &placeholder));
    EXPECT_FALSE(placeholder);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Composite texture file 501 missing."), 1u)
        << "the low-resolution request reads file + 1";
    HGrTexture full = Keep(CompositeTextureCacheGet(500, 0, &placeholder));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Composite texture file 500 missing."), 1u);
    // One file id gives two separate textures, so the resolution has to be part of what the cache
    // looks entries up by.
    EXPECT_NE(IGrTextureGetId(low), IGrTextureGetId(full));
    EXPECT_EQ(CompositeTextureCacheCount(), 2u);
    // Asked again, both come from the cache without a new line.
    Keep(CompositeTextureCacheGet(500, COMPOSITE_CACHE_LOW, &placeholder));
    Keep(CompositeTextureCacheGet(500, 0, &placeholder));
    EXPECT_EQ(CompositeTextureCacheCount(), 2u);
    // The shorter text matches the lines for both 500 and 501, so a total of 2 shows that the
    // repeated requests logged nothing. It also shows that a missing file still leaves a cached
    // entry.
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Composite texture file"), 2u);
    // Without a companion a full request with placeholders allowed waits for
    // the file itself.
    Keep(CompositeTextureCacheGet(0x60100, COMPOSITE_CACHE_FULL, &placeholder));
    EXPECT_FALSE(placeholder);
    CompositeTextureCacheClear();
    EXPECT_EQ(CompositeTextureCacheCount(), 0u);
    EXPECT_ASSERTS(CompositeTextureCacheGet(0, 0, &placeholder), "fileId");
}

// --- Components ---------------------------------------------------------------

// A data file of three records: 1 an item of kind 15 (component 3) for both
// sexes with an armour mask and a skin layer without its mask, 2 a body
// part of kind 3 with only geometry and a skin layer, 3 an overlay.
std::vector<uint8_t> ComponentData(uint32_t base) {
    std::vector<uint8_t> bytes{1};
    // The leading byte and the zeros after it take 1 + 440 = 441 bytes; the 32-bit words follow
    // directly, without alignment.
    bytes.resize(1 + 11 * 20 * 2, 0);
    // Appends a word with its lowest byte first.
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back((uint8_t)(v >> (8 * i)));
    };
    u32(0);
    // The kind starts at bit 22. The low five bits say which file slots sex 0 has and the next
    // five do the same for sex 1; only the slots present are followed by a file id. 0xF in both
    // groups means slots 0 to 3 of each sex, which makes eight ids, with slot 4, the skin mask,
    // left out.
    u32((15u << 22) | (3u << 18) | 0xF | (0xF << 5));
    // Ids are two apart because id + 1 is the half-resolution companion. Sex 0 gets base + 0, 2, 4
    // and 6, sex 1 gets base + 8, 10, 12 and 14.
    for (uint32_t i = 0; i < 8; ++i)
        u32(base + 2 * i);
    // 0x9 sets bits 0 and 3, geometry and skin layer, so exactly two ids follow.
    u32((3u << 22) | (3u << 18) | 0x9);
    u32(base + 100);
    u32(base + 102);
    // Only bit 0 is set, so one geometry id follows. The skin dye comes from the header bit, as
    // there is no skin mask.
    u32((16u << 22) | (3u << 18) | COMPOSITE_HEADER_OVERLAY | COMPOSITE_HEADER_SKIN_DYE | 0x1);
    u32(base + 200);
    return bytes;
}

TEST_F(CompositeTexTest, ComponentsTakeTheirImagesAndPaintBothLayers) {
    const uint32_t base = 0x61000;
    const std::vector<uint8_t> data = ComponentData(base);
    ASSERT_TRUE(CompositeDataParse(data.data(), (uint32_t)data.size()));
    // Sex 0's armour image (slot 1) is there in full, its mask (slot 2) only
    // as its half-resolution companion, its skin layer (slot 3) not at all.
    Store(base + 2, TgaFile(64, 0xFFFF0000));
    // base + 5 is the companion of base + 4, the armour mask, so a full-resolution request for the
    // mask can only be met with a placeholder.
    Store(base + 5, TgaFile(32, 0xFF00FF00));

    CompositeComponent component;
    CompositeComponentInit(&component);
    bool pending = false;
    CompositeComponentSet(&component, 1, 0, 0, &pending);
    EXPECT_TRUE(pending) << "the armour mask is a placeholder";
    // Texture i is file slot i + 1, and its placeholder bit is COMPOSITE_COMPONENT_PLACEHOLDER
    // shifted by i; the mask is texture 1. Comparing the whole word also shows that no other flag
    // is set.
    EXPECT_EQ(component.flags,
              (uint32_t)(COMPOSITE_COMPONENT_ARMOR_DYE | (COMPOSITE_COMPONENT_PLACEHOLDER << 1)))
        << "an item's skin layer without a mask is not dyeable";
    bool overlay = true;
    EXPECT_EQ(CompositeComponentGetGeometry(&component, &overlay), base + 0);
    EXPECT_FALSE(overlay);
    // The skin layer has a texture although its file is missing; only texture 3, whose slot has no
    // file id at all, is null.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(component.m_texture[i]) << i;
    EXPECT_FALSE(component.m_texture[3]);

    // Painting: the skin layer plainly into blit 0; the armour layer with its
    // colour through its mask into blit 1.
    HGrTexture blits[3];
    HModel model = Model(0, blits);
    const CompositeColor color = {{0.2f, 1, 1, 1, 1}};
    CompositeComponentSetItemColor(&component, color);
    ClearCalls();
    auto failure = vhtest::CatchAssertion([&] { CompositeComponentPaint(&component, model, 3, 0, 3, 0); });
    ASSERT_FALSE(failure) << failure->expression << " " << failure->path << ":" << failure->line;
    // The region counts come from the same tables as the painting, so the expected number of blits
    // follows the data.
    uint32_t skinRegions = 0, armourRegions = 0;
    ConstCompositeGetComponentRects(3, 0, 0, 3, &skinRegions);
    ConstCompositeGetComponentRects(3, 0, 1, 3, &armourRegions);
    const std::vector<CompositeTexCall> blts = Calls(COMPOSITE_TEX_BLT);
    // The undyed skin layer takes one blit per region. The armour takes two, the plain image and
    // the masked coloured copy over it.
    ASSERT_EQ(blts.size(), skinRegions + 2 * armourRegions);
    const std::vector<uint32_t> targets = BltTargetIds();
    // All skin blits come first, so index skinRegions is the first armour blit and the one after
    // it is that region's dyed layer.
    EXPECT_EQ(targets[0], IGrTextureGetId(blits[0]));
    EXPECT_EQ(blts[0].source, component.m_texture[2]);
    EXPECT_EQ(blts[0].mode, 1u);
    EXPECT_EQ(targets[skinRegions], IGrTextureGetId(blits[1]));
    EXPECT_EQ(blts[skinRegions].source, component.m_texture[0]);
    EXPECT_EQ(blts[skinRegions].mode, 0u);
    EXPECT_EQ(blts[skinRegions + 1].mode, 3u);
    // One work texture serves all armour regions; the undyed skin layer needs none.
    EXPECT_EQ(Calls(COMPOSITE_TEX_CREATE_EMPTY).size(), 1u);

    // The full mask arrives: the upgrade swaps it in.
    EXPECT_TRUE(pending);
    // Kept only for comparison after the upgrade; the component still owns this handle.
    HGrTexture placeholderMask = component.m_texture[1];
    Store(base + 4, TgaFile(64, 0xFF0000FF));
    CompositeComponentUpgrade(&component, &pending);
    EXPECT_FALSE(pending);
    EXPECT_NE(component.m_texture[1], placeholderMask);
    // Multiplying by 0xF covers four neighbouring bits, one for each of the component's textures.
    EXPECT_EQ(component.flags & (0xFu * COMPOSITE_COMPONENT_PLACEHOLDER), 0u);

    // Sex 1 at half resolution: no placeholders, low-resolution flag.
    CompositeComponentSet(&component, 1, 1, 1, &pending);
    EXPECT_FALSE(pending);
    EXPECT_TRUE(component.flags & COMPOSITE_COMPONENT_LOW_RES);
    // Sex 1's geometry is the fifth id of record 1, base + 2 x 4 = base + 8.
    EXPECT_EQ(CompositeComponentGetGeometry(&component, &overlay), base + 8);

    // A body part is dyeable on both layers; a part without images paints
    // nothing of them.
    CompositeComponentSet(&component, 2, 0, 0, &pending);
    // The two low bits are the dye flags. The record has no mask for either layer, so for a body
    // part they cannot depend on masks.
    EXPECT_EQ(component.flags & 3u, 3u);
    EXPECT_TRUE(component.m_texture[2]);
    EXPECT_FALSE(component.m_texture[0]);
    // A neutral record: brightness (128 - 128) / 255 = 0, contrast and saturation 64 x 4 / 256 =
    // 1, value 128 x 2 / 256 = 1.
    const uint8_t skin[5] = {128, 64, 0, 64, 128};
    CompositeComponentSetSkinColorRecord(&component, skin);
    EXPECT_FLOAT_EQ(component.skinColor.c[0], 0.0f);
    EXPECT_FLOAT_EQ(component.skinColor.c[1], 1.0f);
    EXPECT_FLOAT_EQ(component.skinColor.c[3], 1.0f);
    EXPECT_FLOAT_EQ(component.skinColor.c[4], 1.0f);
    ClearCalls();
    CompositeComponentPaint(&component, model, 3, 0, 3, 0);
    EXPECT_EQ(Calls(COMPOSITE_TEX_CLONE).size(), 1u) << "no mask: a coloured clone";
    // Only the skin regions are painted, once each, because the part has no armour image.
    EXPECT_EQ(Calls(COMPOSITE_TEX_BLT).size(), skinRegions);

    // The overlay item: geometry only, its overlay bit and the skin dye of
    // its header.
    CompositeComponentSet(&component, 3, 0, 0, &pending);
    EXPECT_EQ(CompositeComponentGetGeometry(&component, &overlay), base + 200);
    EXPECT_TRUE(overlay);
    // 2 is the skin dye bit alone: an item without an armour mask has no armour dye.
    EXPECT_EQ(component.flags & 3u, 2u);

    CompositeComponentReset(&component);
    // An id of 0 marks an empty component, and asking an empty component for its geometry is what
    // asserts below.
    EXPECT_EQ(component.m_id, 0u);
    EXPECT_FALSE(component.m_texture[2]);
    EXPECT_ASSERTS(CompositeComponentGetGeometry(&component, &overlay), "component->m_id");
}

}  // namespace

namespace {

// The pixels the back end would receive: painted part images land in their
// component regions and nowhere else, at both resolutions. Each component's
// image is one colour exact in DXT's 5:6:5 (the texture is compressed).
TEST_F(CompositeTexTest, PaintedRegionsReadBackInTheirColours) {
    // 0x84 fits because it is the 5-bit value 16 widened to 8 bits: 16 x 8 + 16 / 4 = 132. Each
    // colour has full alpha, so none can be mistaken for an unpainted 0.
    const uint32_t colours[COMPOSITE_COMPONENTS] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                                                    0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF, 0xFF840000};
    HGrTexture images[COMPOSITE_COMPONENTS];
    for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c)
        images[c] = Keep(Image(128, 256, colours[c]));
    const uint32_t prof = 6, sex = 1;
    for (uint32_t resolution = 0; resolution < 2; ++resolution) {
        SCOPED_TRACE(resolution);
        HGrTexture blits[3];
        HModel model = Model(resolution, blits);
        // Painted in ascending component order. The expected picture below is filled in the same
        // order, so if regions overlap the later component wins in both.
        for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c)
            CompositeTexBlit(model, images[c], prof, sex, 1, c, resolution, COMPOSITE_BLT_COPY);
        const uint32_t id = IGrTextureGetId(blits[1]);
        uint32_t dims[2] = {}, levels = 0, flags = 0;
        DdiTextureGetInfo(id, dims, &levels, &flags);
        ASSERT_EQ(dims[0], 512u >> resolution);
        ASSERT_EQ(dims[1], 512u >> resolution);
        // One 32-bit word per pixel without padding, which matches the row pitch of dims[0] x 4
        // bytes passed to the read.
        std::vector<uint32_t> pixels(dims[0] * dims[1]);
        DdiTextureBlt(id, pixels.data(), GR_FORMAT_ARGB_8888, dims[0] * 4, 0);

        // The expected picture from the regions, at the resolution's scale.
        std::vector<uint32_t> expected(pixels.size(), 0);
        const uint32_t d = resolution + 1;
        for (uint32_t c = 0; c < COMPOSITE_COMPONENTS; ++c) {
            uint32_t count = 0;
            const CompositeRect* rects = ConstCompositeGetComponentRects(prof, sex, 1, c, &count);
            // Regions are half open: x1 and y1 are the first column and row outside, so
            // neighbouring regions share an edge without sharing pixels.
            for (uint32_t i = 0; i < count; ++i)
                for (uint32_t y = rects[i].y0 / d; y < rects[i].y1 / d; ++y)
                    for (uint32_t x = rects[i].x0 / d; x < rects[i].x1 / d; ++x)
                        expected[y * dims[0] + x] = colours[c];
        }
        uint32_t wrong = 0, painted = 0;
        for (size_t i = 0; i < pixels.size(); ++i) {
            // Zero means unpainted in the expected picture, so this counts the pixels that the
            // tables say must be covered.
            painted += expected[i] != 0;
            // Unpainted blocks read as transparent black whatever their
            // colour bits.
            const uint32_t got = (pixels[i] >> 24) ? pixels[i] : 0;
            // Each mismatch is counted, but only the first five are printed. The coordinates are
            // written before std::hex and stay decimal.
            if (got != expected[i] && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << i % dims[0] << ", " << i / dims[0] << ") " << std::hex
                              << got << " expected " << expected[i];
        }
        EXPECT_EQ(wrong, 0u);
        // Guards against an empty success: with no regions in the tables both pictures would be
        // blank and agree. At full resolution more than 65536 of the 262144 pixels must be
        // painted.
        EXPECT_GT(painted, pixels.size() / 4);
    }
}

}  // namespace

namespace {

// Every part of the generated data file sets a component for either sex at
// either resolution: geometry from its sex's first slot, the overlay and dye
// bits from its header and slots, an image for each image slot.
TEST_F(CompositeTexTest, EveryGeneratedPartSetsAComponent) {
    std::ifstream in(std::string(VH_COMPOSITE_DATA) + "/cpsdata.bin", std::ios::binary);
    ASSERT_TRUE(in) << "made by tools/content/make_composite_data.py";
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(CompositeDataParse(bytes.data(), (uint32_t)bytes.size()));
    uint32_t items = 0;
    const CompositeDataItem* table = CompositeDataGetItems(&items);
    ASSERT_GT(items, 100u);
    // One component is reused for every combination, so a flag or texture left over from the
    // previous part would fail the next one's checks.
    CompositeComponent component;
    CompositeComponentInit(&component);
    uint32_t overlays = 0, skinDyes = 0, armourDyes = 0;
    // Starts at 1 because id 0 marks an empty component.
    for (uint32_t id = 1; id < items; ++id) {
        const CompositeDataItem& item = table[id];
        for (uint32_t sex = 0; sex < 2; ++sex) {
            for (uint32_t resolution = 0; resolution < 2; ++resolution) {
                SCOPED_TRACE(testing::Message() << "part " << id << " sex " << sex << " resolution "
                                                << resolution);
                bool pending = true;
                CompositeComponentSet(&component, id, sex, resolution, &pending);
                // A part has ten file slots, five per sex: geometry, armour image, armour mask,
                // skin layer, skin mask. Sex 1 therefore starts at slot 5.
                const uint32_t base = sex ? 5 : 0;
                bool overlay = false;
                EXPECT_EQ(CompositeComponentGetGeometry(&component, &overlay), item.file[base]);
                EXPECT_EQ(overlay, (item.header & COMPOSITE_HEADER_OVERLAY) != 0);
                for (uint32_t i = 0; i < 4; ++i)
                    EXPECT_EQ(component.m_texture[i] != nullptr, item.file[base + 1 + i] != 0) << i;
                // Kinds from 14 up are items, which need a mask or, for skin, the header bit to be
                // dyeable; lower kinds are body parts and are dyeable on both layers.
                const bool isItem = CompositeHeaderKind(item.header) >= 14;
                const bool armourDye = !isItem || item.file[base + 2];
                const bool skinDye =
                    !isItem || item.file[base + 4] || (item.header & COMPOSITE_HEADER_SKIN_DYE);
                EXPECT_EQ((component.flags & COMPOSITE_COMPONENT_ARMOR_DYE) != 0, armourDye);
                EXPECT_EQ((component.flags & COMPOSITE_COMPONENT_SKIN_DYE) != 0, skinDye);
                EXPECT_EQ((component.flags & COMPOSITE_COMPONENT_LOW_RES) != 0, resolution == 1);
                // None of the parts' files is in the archive: no placeholders.
                EXPECT_FALSE(pending);
                overlays += overlay;
                // Counts items only. Body parts are dyeable anyway and would make the totals at
                // the end pass without one dyeable item in the data.
                skinDyes += isItem && skinDye;
                armourDyes += isItem && armourDye;
            }
        }
    }
    // Lets go of the component's textures here, because the fixture knows nothing of this local
    // and clears the cache and part data afterwards.
    CompositeComponentReset(&component);
    EXPECT_GT(overlays, 0u);
    EXPECT_GT(skinDyes, 0u);
    EXPECT_GT(armourDyes, 0u);
}

}  // namespace
