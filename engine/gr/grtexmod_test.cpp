// The texture modification queue: the per-frame budget, the order of work
// across textures, blits and copies with the changes the back end is told
// of (on the recording back end), level removal, copy on write and the
// dropping of work nobody can observe.
#include "engine/gr/grtexmod.h"

#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "base/rtl/log.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtex2d_int.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/logcapture.h"

namespace {

using grtest::GrTest;
using grtest::Records;
using vhtest::FakeExeFiles;

constexpr uint32_t MODIFIABLE = GR_TEXTURE_ENABLE_MODIFICATION;

// The cast is unchecked, so this is for 2-D textures only. A change to a shared texture gives it
// new data, so a pointer fetched earlier may then belong to another owner.
CIGrTexture2dData* TexModDataOf(HGrTexture texture) {
    return static_cast<CIGrTexture2dData*>(IGrTextureRefOf(texture)->m_data);
}

// Reads level 0 directly as 32-bit texels and does not run the queue, so a waiting change does not
// show. The texture must already have bits.
uint32_t Pixel(HGrTexture texture, uint32_t x, uint32_t y) {
    const CIGrTexture2dData* data = TexModDataOf(texture);
    return static_cast<const uint32_t*>(data->m_bits[0])[y * data->m_dims.x + x];
}

// Closes the textures handed to Keep and then checks that the count of texture data is back where
// it began, so a record that failed to release its source would fail the test.
class GrTexModTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        m_files = std::make_unique<FakeExeFiles>();
        m_startCount = IGrTextureGetCount();
        m_device = QuietDevice();
        // The limit and the count are statics that outlive a test, so they are put back both here
        // and in TearDown.
        GrTextureLimitModifications(1);
        GrTextureResetModificationCount();
    }
    void TearDown() override {
        // The handles must be closed before the counts are compared, and while the fake files
        // still exist.
        for (HGrTexture texture : m_textures)
            HandleClose(texture);
        EXPECT_EQ(IGrTextureGetCount(), m_startCount) << "texture data left behind";
        EXPECT_TRUE(IGrTexturePendingList().empty());
        GrTextureLimitModifications(1);
        GrTextureResetModificationCount();
        m_files.reset();
        GrTest::TearDown();
    }

    // TearDown closes what is registered here, so a test that closes such a handle itself must
    // also erase it from m_textures.
    HGrTexture Keep(HGrTexture texture) {
        m_textures.push_back(texture);
        return texture;
    }

    // An ARGB 8888 texture of one colour (a full chain, unless flags say).
    HGrTexture Solid(uint32_t side, uint32_t argb, uint32_t flags = MODIFIABLE) {
        const uint32_t dims[2] = {side, side};
        void* level[16];
        void* block = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, level);
        for (uint32_t i = 0; i < side * side; ++i)
            static_cast<uint32_t*>(level[0])[i] = argb;
        HGrTexture texture = GrTextureCreate(block, GR_FORMAT_ARGB_8888, dims, 1, flags);
        GrImageFree(block);
        return Keep(texture);
    }

    // Has no pixels until the first blit allocates them, so Pixel must not be used on it before
    // that.
    HGrTexture Empty(uint32_t side) {
        const uint32_t dims[2] = {side, side};
        return Keep(GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, dims, 0, 0));
    }

    // A texture whose file read waits until the fake completes it.
    HGrTexture Waiting(const wchar_t* path, uint32_t side, uint32_t argb) {
        const Coord2u dims = {side, side};
        void** image = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
        for (uint32_t i = 0; i < side * side; ++i)
            static_cast<uint32_t*>(image[0])[i] = argb;
        TArray<uint8_t> file;
        GrImageEncodeByName(L"tga", image, nullptr, GR_FORMAT_ARGB_8888, dims, 1, &file);
        MemFree(image);
        // The file is in place under this path before the texture asks for it.
        m_files->SetFile(path, std::vector<uint8_t>(file.Ptr(), file.Ptr() + file.Count()));
        return Keep(GrTextureCreateFromFile(path, GR_TEXTURE_BLIT_SOURCE));
    }

    // Only drains the queue; the budget's count is not reset between these updates, so costs add
    // up over the whole run.
    void Frames(int count) {
        for (int i = 0; i < count; ++i)
            GrTextureFrameUpdate();
    }

    std::unique_ptr<FakeExeFiles> m_files;
    std::vector<HGrTexture> m_textures;
    uint32_t m_startCount = 0;
    GrDevice* m_device = nullptr;
};

// ---------------------------------------------------------------------------
// The budget.

TEST_F(GrTexModTest, SixtyUnitsRunAtOnceInAFrameAndTheRestWaits) {
    HGrTexture texture = Solid(8, 0xFF404040);
    // Neutral values leave the pixels alone but still cost a unit each, so the count reaches 60
    // exactly and the budget is spent.
    for (int i = 0; i < 60; ++i)
        GrTextureAdjustColor(texture, 0, 1, 0, 1, 1);
    EXPECT_EQ(IGrTextureGetModificationCount(), 60u);
    EXPECT_TRUE(IGrTextureIsReady(texture));
    GrTextureAdjustColor(texture, 0.5f, 1, 0, 1, 1);  // the 61st
    EXPECT_FALSE(IGrTextureIsReady(texture));
    EXPECT_EQ(Pixel(texture, 0, 0), 0xFF404040u);
    // The count is still 60, so the drain loop ends before taking a texture.
    GrTextureFrameUpdate();  // still over the budget
    EXPECT_FALSE(IGrTextureIsReady(texture));

    GrTextureResetModificationCount();  // the end of frame
    EXPECT_EQ(IGrTextureGetModificationCount(), 0u);
    GrTextureFrameUpdate();
    EXPECT_TRUE(IGrTextureIsReady(texture));
    EXPECT_NE(Pixel(texture, 0, 0), 0xFF404040u);
    EXPECT_EQ(IGrTextureGetModificationCount(), 1u);

    // The back end needs a texture: its queue runs whatever the budget.
    GrTextureResetModificationCount();
    // The first 60 run at once and two stay queued. Asking for the texture's information forces
    // those two through, and they are counted as well, which gives 62.
    for (int i = 0; i < 62; ++i)
        GrTextureAdjustColor(texture, 0, 1, 0, 1, 1);
    EXPECT_FALSE(IGrTextureIsReady(texture));
    uint32_t dims[2], levels, flags;
    DdiTextureGetInfo(IGrTextureGetId(texture), dims, &levels, &flags);
    EXPECT_TRUE(IGrTextureIsReady(texture));
    EXPECT_EQ(IGrTextureGetModificationCount(), 62u);

    // Without the limit everything runs at once.
    GrTextureLimitModifications(0);
    // The count still stands at 62 or more here; only the limit has moved out of reach.
    for (int i = 0; i < 100; ++i)
        GrTextureAdjustColor(texture, 0, 1, 0, 1, 1);
    EXPECT_TRUE(IGrTextureIsReady(texture));
}

TEST_F(GrTexModTest, BlendingBlitsCostByTheSourcesSize) {
    // The side of 64 sits on the boundary, where the cost is still 1, and the unblended 128 shows
    // that size alone costs nothing.
    struct Case {
        uint32_t sourceSide;
        uint32_t flags;
        uint32_t units;
    } cases[] = {{128, GR_BLT_BLEND, 10}, {64, GR_BLT_BLEND, 1}, {128, 0, 0}, {8, GR_BLT_BLEND, 1}};
    HGrTexture target = Solid(128, 0xFF000000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceSide);
        HGrTexture source = Solid(c.sourceSide, 0x80FFFFFF, GR_TEXTURE_BLIT_SOURCE);
        // Reset for each case, so the count afterwards is the cost of that one blit.
        GrTextureResetModificationCount();
        const int32_t pos[2] = {0, 0};
        GrTextureCopy(target, pos, source, c.flags);
        EXPECT_EQ(IGrTextureGetModificationCount(), c.units);
    }
}

// ---------------------------------------------------------------------------
// Order.

TEST_F(GrTexModTest, ABlitBehindWorkWaitingForItsSourceWaitsToo) {
    HGrTexture target = Empty(16);
    HGrTexture late = Waiting(L"C:\\art\\late.tga", 8, 0xFFFF0000);  // red, not read yet
    HGrTexture ready = Solid(4, 0xFF00FF00, GR_TEXTURE_BLIT_SOURCE);  // green
    const int32_t origin[2] = {0, 0};
    // The source has no pixels yet, so the blit is queued although the target itself is idle.
    GrTextureCopy(target, origin, late, 0);
    EXPECT_EQ(TexModDataOf(target)->m_mods.size(), 1u);
    GrTextureCopy(target, origin, ready, 0);  // the budget allows, the order does not
    EXPECT_EQ(TexModDataOf(target)->m_mods.size(), 2u);
    EXPECT_FALSE(IGrTextureIsReady(target));
    // Thirty updates change nothing while the file read is held back: the red blit heads the
    // target's list and the green one may not pass it.
    Frames(30);
    EXPECT_FALSE(IGrTextureIsReady(target));

    m_files->CompleteAll();
    Frames(10);  // the source loads; both blits follow in their order
    EXPECT_TRUE(IGrTextureIsReady(target));
    // The red 8 x 8 image lands first and the green 4 x 4 one on top of it, so (0, 0) is green and
    // (5, 5) still red. In the opposite order (0, 0) would be red.
    EXPECT_EQ(Pixel(target, 0, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(target, 5, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(target, 12, 12), 0u) << "the rest was cleared";
}

TEST_F(GrTexModTest, TexturesSetAsideByTheDrainGoBackToTheFrontInReverse) {
    HGrTexture late = Waiting(L"C:\\art\\later.tga", 8, 0xFFFF0000);
    HGrTexture waiting = Empty(16);
    HGrTexture busy = Solid(8, 0xFF404040);
    HGrTexture untouched = Solid(8, 0xFF404040);
    const int32_t origin[2] = {0, 0};
    // Queuing links the source before the target, which puts late ahead of waiting in the list
    // checked below.
    GrTextureCopy(waiting, origin, late, 0);  // waits for its source: late, waiting
    for (int i = 0; i < 60 + 65; ++i)          // 60 run at once, 65 wait
        GrTextureAdjustColor(busy, 0, 1, 0, 1, 1);
    // The budget is already spent by the busy texture, so this one is queued too and comes last.
    GrTextureAdjustColor(untouched, 0, 1, 0, 1, 1);
    using List = std::vector<CIGrTexture2dData*>;
    auto pendingNow = [] {
        const std::list<CIGrTexture2dData*>& pending = IGrTexturePendingList();
        return List(pending.begin(), pending.end());
    };
    ASSERT_EQ(pendingNow(), (List{TexModDataOf(late), TexModDataOf(waiting), TexModDataOf(busy), TexModDataOf(untouched)}));

    // The frame's drain passes the two waiting on the file, spends its budget
    // on 60 of the busy texture's changes and never reaches the last one.
    GrTextureResetModificationCount();
    GrTextureFrameUpdate();
    // 65 changes were waiting and the fresh budget paid for 60 of them.
    EXPECT_EQ(TexModDataOf(busy)->m_mods.size(), 5u);
    // Late, waiting and busy were set aside in that order and each was put back at the very front,
    // so busy ends up first. The untouched texture never left the list and stays behind them.
    EXPECT_EQ(pendingNow(), (List{TexModDataOf(busy), TexModDataOf(waiting), TexModDataOf(late), TexModDataOf(untouched)}));

    m_files->CompleteAll();
    // With the limit off and the file read, the remaining work can finish; TearDown expects an
    // empty pending list.
    GrTextureLimitModifications(0);
    Frames(10);
    EXPECT_TRUE(pendingNow().empty());
}

// ---------------------------------------------------------------------------
// Blits and the changes the back end hears of.

TEST_F(GrTexModTest, CopiesChangeTheWholeTextureOrJustTheirRectangle) {
    HGrTexture target = Empty(16);
    HGrTexture source = Solid(8, 0xFF123456, GR_TEXTURE_BLIT_SOURCE);
    const uint32_t id = IGrTextureGetId(target);
    const uint32_t deviceId = GrDeviceGetId(m_device);
    const int32_t at[2] = {4, 4};

    // Into an empty texture: new bits, cleared, the whole texture changed.
    uint32_t dims[2], levels, flags;
    DdiTextureGetInfo(id, dims, &levels, &flags);  // the back end has seen it
    IGrIdMarkDevice(deviceId, DDI_ID_TEXTURE, id);
    GrTextureCopy(target, at, source, 0);
    // The 8 x 8 source placed at (4, 4) covers 4 to 11 on both axes, so (0, 0) and (12, 12) lie
    // just outside it and show the cleared background.
    EXPECT_EQ(Pixel(target, 0, 0), 0u);
    EXPECT_EQ(Pixel(target, 4, 4), 0xFF123456u);
    EXPECT_EQ(Pixel(target, 11, 11), 0xFF123456u);
    EXPECT_EQ(Pixel(target, 12, 12), 0u);
    // DoBlt had to allocate the bits, so it marks the whole texture instead of adding a rectangle.
    EXPECT_TRUE(TexModDataOf(target)->m_wholeChanged);
    GrTextureFlushDirtyRects();
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    ASSERT_EQ(rec.calls.size(), 1u);
    // A change of the whole texture reaches the back end as the destruction of its id, with no
    // update rectangle.
    EXPECT_EQ(Words(0), (Records{{16, DDI_CMD_DESTROY_ID, DDI_ID_TEXTURE, id}}));

    // Into bits the back end holds: just the copy's own rectangle.
    rec.Clear();
    // The id was just destroyed, so the back end has to ask for the texture and be marked as
    // holding it again before an update can be expected.
    DdiTextureGetInfo(id, dims, &levels, &flags);
    IGrIdMarkDevice(deviceId, DDI_ID_TEXTURE, id);
    GrTextureCopy(target, at, source, 0);
    GrTextureFlushDirtyRects();
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    ASSERT_EQ(rec.calls.size(), 1u);
    // The position 4 plus the copied 8 texels gives the exclusive end of 12.
    EXPECT_EQ(Words(0), (Records{{28, DDI_CMD_UPDATE_TEXTURE, id, 4, 4, 12, 12}}));

    // Rectangles of one flush are merged.
    rec.Clear();
    GrTextureCopy(target, at, source, 0);
    const int32_t corner[2] = {0, 0};
    const int32_t small[4] = {0, 0, 2, 2};
    // The rectangles 4 to 12 and 0 to 2 merge into their bounding box, 0 to 12, which also takes
    // in texels that neither blit wrote.
    GrTextureBlt(target, corner, source, small, 0, 0);
    GrTextureFlushDirtyRects();
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(Words(0), (Records{{28, DDI_CMD_UPDATE_TEXTURE, id, 0, 0, 12, 12}}));

    // From a lower level of the source: the whole texture as a rectangle.
    rec.Clear();
    const int32_t whole[4] = {0, 0, -1, -1};
    // Level 1 of the 8 x 8 source is only 4 x 4, yet the dirty rectangle is the full 16 x 16,
    // because DoBlt marks everything when it reads from a lower level.
    GrTextureBlt(target, corner, source, whole, 1, 0);
    EXPECT_EQ(Pixel(target, 0, 0), 0xFF123456u);
    GrTextureFlushDirtyRects();
    EXPECT_TRUE(GrDeviceFlushQueues(m_device));
    EXPECT_EQ(Words(0), (Records{{28, DDI_CMD_UPDATE_TEXTURE, id, 0, 0, 16, 16}}));
}

TEST_F(GrTexModTest, UnpackingKeepsOneAlphaMaskOnEveryLevel) {
    // Variant 1 keeps the low mask (A < 128 becomes 2A, the rest 255), 0 the
    // high one (A >= 128 becomes 2(A - 128), the rest 0); any other non-zero
    // variant is 1.
    auto unpacked = [](uint32_t alpha, uint32_t variant) -> uint32_t {
        if (variant)
            return alpha < 128 ? 2 * alpha : 255;
        return alpha >= 128 ? 2 * (alpha - 128) : 0;
    };
    // The values sit on both sides of the threshold at 128. For example 0x40 (64) becomes 128
    // under variant 1 and 0 under variant 0, while 0x81 (129) becomes 255 and 2.
    const uint32_t alphas[8] = {0x00, 0x01, 0x40, 0x7F, 0x80, 0x81, 0xC0, 0xFF};
    const uint32_t deviceId = GrDeviceGetId(m_device);
    // The 7 checks that GrTextureUnpack turns any non-zero variant into 1.
    for (uint32_t variant : {0u, 1u, 7u}) {
        SCOPED_TRACE(variant);
        // Column x has alpha alphas[x]; the colour stays.
        const uint32_t dims[2] = {8, 8};
        void* level[4];
        void* block = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, level);
        for (uint32_t i = 0; i < 64; ++i)
            static_cast<uint32_t*>(level[0])[i] = alphas[i % 8] << 24 | 0x336699;
        HGrTexture texture = Keep(GrTextureCreate(block, GR_FORMAT_ARGB_8888, dims, 1, MODIFIABLE));
        GrImageFree(block);
        const CIGrTexture2dData* data = TexModDataOf(texture);
        ASSERT_EQ(data->m_levels, 4u);
        // The smaller levels hold filtered alphas that are not in the table, so the expected
        // values come from a snapshot of each level taken before unpacking.
        std::vector<std::vector<uint32_t>> before;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t* bits = static_cast<const uint32_t*>(data->m_bits[k]);
            // Each level has a quarter of the texels of the one above: 64, 16, 4 and 1.
            before.emplace_back(bits, bits + (64 >> (2 * k)));
        }
        const uint32_t id = IGrTextureGetId(texture);
        uint32_t size[2], levels, flags;
        DdiTextureGetInfo(id, size, &levels, &flags);
        IGrIdMarkDevice(deviceId, DDI_ID_TEXTURE, id);
        rec.Clear();
        GrTextureResetModificationCount();

        GrTextureUnpack(texture, variant);
        // One unit pays for the whole texture, however many levels are unpacked.
        EXPECT_EQ(IGrTextureGetModificationCount(), 1u);
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t* bits = static_cast<const uint32_t*>(TexModDataOf(texture)->m_bits[k]);
            for (uint32_t i = 0; i < before[k].size(); ++i) {
                const uint32_t was = before[k][i];
                ASSERT_EQ(bits[i], unpacked(was >> 24, variant) << 24 | (was & 0xFFFFFF))
                    << "level " << k << " texel " << i;
            }
        }
        // The back end is told of the whole texture.
        GrTextureFlushDirtyRects();
        EXPECT_TRUE(GrDeviceFlushQueues(m_device));
        ASSERT_EQ(rec.calls.size(), 1u);
        // The bits existed already, so the change is sent as an update rectangle over the full 8 x
        // 8 and not as a destroyed id.
        EXPECT_EQ(Words(0), (Records{{28, DDI_CMD_UPDATE_TEXTURE, id, 0, 0, 8, 8}}));
    }
}

TEST_F(GrTexModTest, BlitsOutsideTheImagesAreLoggedAndLeaveItAsItWas) {
    HGrTexture target = Solid(16, 0xFF000000);
    HGrTexture source = Solid(8, 0xFFFFFFFF, GR_TEXTURE_BLIT_SOURCE);
    // How each case fails against the 16 x 16 target and the 8 x 8 source: at x = 16 no room is
    // left, so the rectangle ends at 0; x = 40 is first clamped to 16 and then does the same; a
    // rectangle starting at 8 begins where the source ends; and level 4 does not exist, as the
    // source has levels 0 to 3.
    struct Case {
        int32_t pos[2];
        int32_t rect[4];
        uint32_t level;
        const wchar_t* message;
    } cases[] = {
        {{16, 0}, {0, 0, 8, 8}, 0, L"ProcessBlt(): Rectangle entirely outside bounds"},
        {{40, 3}, {0, 0, -1, -1}, 0, L"ProcessBlt(): Rectangle entirely outside bounds"},
        {{0, 0}, {8, 0, 16, 8}, 0, L"ProcessBlt(): Rectangle entirely outside bounds"},
        {{0, 0}, {0, 0, 4, 4}, 4, L"ProcessBlt(): Level offset beyond available level data"},
    };
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        GrTextureBlt(target, c.pos, source, c.rect, c.level, 0);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.message), 1u) << c.pos[0] << " " << c.level;
    }
    // The source is white and the target black, so a single stray texel would show.
    for (uint32_t i = 0; i < 256; ++i)
        ASSERT_EQ(static_cast<const uint32_t*>(TexModDataOf(target)->m_bits[0])[i], 0xFF000000u) << i;
}

TEST_F(GrTexModTest, LevelsGoDownToTheBlockSize) {
    // A 4 x 4 DXT1 texture is one block already.
    const uint8_t block[8] = {};
    const void* dxtLevels[2] = {block, nullptr};
    const uint32_t four[2] = {4, 4};
    // The chain goes 4, 2, 1, so three levels exist; the removal is refused because of the block
    // size and not for lack of levels.
    HGrTexture dxt = Keep(GrTextureCreate(dxtLevels, GR_FORMAT_DXT1, four, 1, MODIFIABLE));
    {
        vhtest::LogCapture log;
        GrTextureRemoveLevel(dxt, 1);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"ProcessRemoveLevel(): Attempted to remove last level"), 1u);
        EXPECT_EQ(TexModDataOf(dxt)->m_levels, 3u);
    }

    const uint32_t sixteen[2] = {16, 16};
    void* level[8];
    void* bits = GrImageAlloc(GR_FORMAT_RGB_565, sixteen, 1, level);
    // 16 x 16 texels of two bytes are 512 bytes, and each texel becomes 0x1111. One uniform colour
    // lets the check below expect the same value whichever level has moved to the top.
    std::memset(level[0], 0x11, 512);
    HGrTexture rgb = Keep(GrTextureCreate(bits, GR_FORMAT_RGB_565, sixteen, 1, MODIFIABLE));
    GrImageFree(bits);
    EXPECT_EQ(TexModDataOf(rgb)->m_levels, 5u);
    // Four removals take the sides to 8, 4, 2 and 1 and the level count from 5 to 1. The loop ends
    // because 1 / 2 is 0.
    for (uint32_t side = 8; side >= 1; side /= 2) {
        GrTextureRemoveLevel(rgb, 1);
        EXPECT_EQ(TexModDataOf(rgb)->m_dims.x, side);
        EXPECT_EQ(TexModDataOf(rgb)->m_dims.y, side);
        EXPECT_EQ(static_cast<const uint16_t*>(TexModDataOf(rgb)->m_bits[0])[0], 0x1111u);
    }
    EXPECT_EQ(TexModDataOf(rgb)->m_levels, 1u);
    vhtest::LogCapture log;
    // Now a single level is left, which is the other reason for a refusal.
    GrTextureRemoveLevel(rgb, 1);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"ProcessRemoveLevel(): Attempted to remove last level"), 1u);
}

// ---------------------------------------------------------------------------
// Sharing.

TEST_F(GrTexModTest, AModifiedCloneLeavesTheOriginalAlone) {
    HGrTexture original = Solid(8, 0xFF808080);
    HGrTexture clone = Keep(GrTextureClone(original));
    // The clone is a separate reference to the same data, so the two share one id until one of
    // them is changed.
    EXPECT_NE(IGrTextureRefOf(clone), IGrTextureRefOf(original));
    EXPECT_EQ(IGrTextureGetId(clone), IGrTextureGetId(original));
    const uint32_t serial = IGrTextureGetCloneSerial();
    GrTextureAdjustColor(clone, 0.5f, 1, 0, 1, 1);
    // The serial went up by one, so the change made exactly one separate copy of the data.
    EXPECT_EQ(IGrTextureGetCloneSerial(), serial + 1);
    EXPECT_NE(IGrTextureGetId(clone), IGrTextureGetId(original));
    EXPECT_EQ(Pixel(original, 3, 3), 0xFF808080u);
    EXPECT_NE(Pixel(clone, 3, 3), 0xFF808080u);

    // Alone again, each one changes in place.
    GrTextureAdjustColor(original, 0.5f, 1, 0, 1, 1);
    // The original no longer shares its data, so no further copy is made.
    EXPECT_EQ(IGrTextureGetCloneSerial(), serial + 1);
    // The same adjustment applied to the same starting colour must give the same result, whether
    // on the copy or in place.
    EXPECT_EQ(Pixel(original, 3, 3), Pixel(clone, 3, 3));
}

TEST_F(GrTexModTest, ClosingTheLastHandleDropsWorkNobodyCanSee) {
    HGrTexture late = Waiting(L"C:\\art\\source.tga", 8, 0xFFFF0000);
    HGrTexture target = Empty(16);
    const int32_t origin[2] = {0, 0};
    GrTextureCopy(target, origin, late, 0);
    // Waits behind the blit and appears in the target's list only, as it has no source; that is
    // why the source's list below holds a single record.
    GrTextureAdjustColor(target, 0.5f, 1, 0, 1, 1);
    CIGrTexture2dData* source = TexModDataOf(late);
    EXPECT_EQ(source->m_mods.size(), 1u);
    // With its only owner gone, the target's records are dropped from the newest back: first the
    // colour change, then the blit, which also leaves the source's list.
    HandleClose(target);
    // The handle is already closed, so it is taken out of the list that TearDown closes.
    m_textures.erase(m_textures.begin() + 1);
    EXPECT_TRUE(source->m_mods.empty()) << "the records targeting it are gone unrun";

    // Work that a living texture reads from the closed one stays.
    HGrTexture reader = Empty(16);
    GrTextureCopy(reader, origin, late, 0);
    // The record's reference keeps the source's data alive without a handle, and the reader still
    // has an owner, so the blit can be observed and is not dropped.
    HandleClose(late);
    m_textures.erase(m_textures.begin());
    EXPECT_EQ(TexModDataOf(reader)->m_mods.size(), 1u);
    m_files->CompleteAll();
    // Forces the queue, so the source is loaded and blitted without waiting for frame updates.
    IGrTextureMakeReady(reader);
    EXPECT_TRUE(IGrTextureIsReady(reader));
    // (7, 7) is the last texel of the 8 x 8 source, so the blit arrived in full.
    EXPECT_EQ(Pixel(reader, 7, 7), 0xFFFF0000u);
}

TEST_F(GrTexModTest, ChangesNeedAModifiableTexture) {
    HGrTexture plain = Solid(8, 0, 0);
    HGrTexture source = Solid(8, 0, GR_TEXTURE_BLIT_SOURCE);
    const int32_t origin[2] = {0, 0};
    // TargetOf raises these assertions with the text its caller passes, so a blit names the
    // destination while the other changes use the general wording.
    EXPECT_ASSERTS(GrTextureAdjustColor(plain, 0, 1, 0, 1, 1),
                   "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    EXPECT_ASSERTS(GrTextureCopy(plain, origin, source, 0),
                   "destData.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    EXPECT_ASSERTS(GrTextureCopy(nullptr, origin, source, 0), "destPtr");
    // The target is not modifiable either, but GrTextureBlt checks the source first, so the
    // missing source is what gets reported.
    EXPECT_ASSERTS(GrTextureCopy(plain, origin, nullptr, 0), "sourcePtr");
}

}  // namespace
