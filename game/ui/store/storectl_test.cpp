// The store's shared controls: the button's art and cell, the product
// flight against an independent reference (tools/refs/store_flight_reference.py)
// and the text fields' filter on a frame.
#include "game/ui/store/storectl.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/frame/frame_int.h"
#include "engine/frame/frame_test.h"
#include "base/rtl/handle.h"
#include "testsupport/fakegr.h"

namespace {

#include "storectl_flight_reference.inc"

// Runs the store's shared controls against fixed tables and small fakes. The button tests feed
// style bits and state flags to pure functions, and the flight test compares computed corners with
// reference rows. The filter test sends characters through a real frame whose procedure records
// what gets past the filter in a shared string. The material test reads the call log and live
// object count of the fake graphics layer, so it resets that layer first.
TEST(StoreButtonTest, ArtListsAndCells) {
    const struct {
        uint32_t styles, list;
    } lists[] = {
        {0, 0}, {0x1000, 0}, {0x10000, 4}, {0x4000, 2}, {0x2000, 1}, {0x8000, 3},
        {0x1000 | 0x10000, 0}, {0x10000 | 0x4000, 4}, {0x4000 | 0x2000 | 0x20000, 2}, {0x20000, 0},
    };
    // The rows with several bits fix the precedence: 0x1000 beats 0x10000 (list 0), 0x10000 beats
    // 0x4000 (list 4) and 0x4000 beats 0x2000 (list 2). 0x20000 does not change the list.
    for (const auto& c : lists)
        EXPECT_EQ(StoreButtonArtList(c.styles), c.list) << std::hex << c.styles;
    EXPECT_TRUE(StoreButtonArtLeft(0));
    EXPECT_TRUE(StoreButtonArtLeft(4));
    EXPECT_FALSE(StoreButtonArtLeft(1));
    EXPECT_FALSE(StoreButtonArtLeft(3));
    EXPECT_EQ(s_storeButtonArt[4], 200547u);

    const struct {
        uint32_t styles;
        bool enabled, hovered, pressed;
        uint32_t cell;
    } cells[] = {
        {0x1000, true, false, false, STORE_BUTTON_CELL_NORMAL},
        {0x1000, true, true, false, STORE_BUTTON_CELL_HOVER},
        {0x1000, true, false, true, STORE_BUTTON_CELL_PRESSED},
        {0x1000, true, true, true, STORE_BUTTON_CELL_HOVER},  // pressed and hovered: hover
        {0x10000, true, false, true, STORE_BUTTON_CELL_PRESSED},
        {0x4000, true, false, true, STORE_BUTTON_CELL_NORMAL},  // only wide and large show pressed
        {0x2000, true, true, true, STORE_BUTTON_CELL_HOVER},
        {0x1000, false, true, true, STORE_BUTTON_CELL_NORMAL},
    };
    // The last row covers a disabled button: it keeps the normal cell although it is both hovered
    // and pressed.
    for (const auto& c : cells)
        EXPECT_EQ(StoreButtonCell(c.styles, c.enabled, c.hovered, c.pressed), c.cell)
            << std::hex << c.styles << " " << c.enabled << c.hovered << c.pressed;
}

// The flight's rectangle along its path equals the reference's.
TEST(StoreFlightTest, PathAgainstTheReference) {
    unsigned compared = 0;
    for (const StoreFlightCase& c : s_storeFlightCases) {
        const StoreFlightParam flight = {c.picture,    (float)c.startX, (float)c.startY, (float)c.startWidth,
                                         (float)c.startHeight, (float)c.endX, (float)c.endY, 0,
                                         (float)c.endSize};
        float got[4];
        StoreFlightRect(flight, (float)c.v, got);
        for (int k = 0; k < 4; ++k) {
            // The tolerance is absolute near zero and relative for large values: a reference of 0
            // allows 0.002, one of 100 allows 0.202.
            EXPECT_NEAR(got[k], c.rect[k], 2e-3 * (1.0 + std::fabs(c.rect[k])))
                << "picture " << c.picture << " v " << c.v << " corner " << k;
            ++compared;
        }
    }
    // Guards against a shortened table, which would pass the loop with fewer comparisons: 224
    // values are expected, four for each of 56 cases.
    EXPECT_EQ(compared, 8u * 7u * 4u);
}

// "<" and ">" never reach the frame the filter is pushed onto.
class StoreFilterTest : public frametest::FrameTest {};

// Shared between the frame procedure, which has no instance of its own, and the test, which clears
// it before use.
std::wstring s_storeFilterSeen;

int StoreFilterFieldProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CHAR) {
        s_storeFilterSeen += (wchar_t) static_cast<const FrameMsgKey*>(param)->key;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

TEST_F(StoreFilterTest, DropsAngleBrackets) {
    s_storeFilterSeen.clear();
    const uint32_t field = FrameCreate(1, 0, 3, StoreFilterFieldProc, nullptr, nullptr);
    // Pushed on after creation, so the filter sees each character before the recording procedure
    // does.
    FrameSubclass(field, StoreQuantityFilterProc, 0);
    for (wchar_t ch : std::wstring(L"1<2>3 <>x")) {
        FrameMsgKey key = {(uint32_t)ch, 0, 0};
        // A dropped bracket never reaches the recorder, so the 1 for it comes from the filter
        // itself: the character counts as handled.
        EXPECT_EQ(IFrameSend(FrameFromId(field), FRAME_MSG_CHAR, &key, nullptr), 1);
    }
    EXPECT_EQ(s_storeFilterSeen, L"123 x");
    FrameDestroy(field);
}

// A store picture's material: flags 0x3E0 and sort order 0 (the graphics
// layer takes sort orders below 17 only), the texture closed again.
TEST(StorePictureTest, Material) {
    vhtest::FakeGrReset();
    EXPECT_EQ(StoreCreatePictureMaterial(0, nullptr), nullptr);
    // The baseline for the leak check at the end, taken before the first material is made.
    const uint32_t live = vhtest::FakeGrLiveObjects();
    HGrMaterial plain = StoreCreatePictureMaterial(360017, nullptr);
    ASSERT_NE(plain, nullptr);
    const float shift[5] = {0.0f, 1.0f, 0.0f, 0.3f, 0.8f};
    HGrMaterial adjusted = StoreCreatePictureMaterial(360018, shift);
    ASSERT_NE(adjusted, nullptr);
    std::vector<std::string> calls;
    // Keeps only texture and material calls, by prefix. Five are left: texture and material for
    // the plain picture, then texture, colour adjustment and material for the adjusted one.
    for (const std::string& call : vhtest::FakeGrCalls())
        if (call.rfind("GrTexture", 0) == 0 || call.rfind("GrMaterial", 0) == 0)
            calls.push_back(call);
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_NE(calls[0].find(", 48)"), std::string::npos) << calls[0];
    EXPECT_EQ(calls[1], "GrMaterialCreate(1, op 7 stage 0x12, 992, 0)");
    // The adjusted picture's texture is created with 112 (0x70) where the plain one has 48 (0x30).
    EXPECT_NE(calls[2].find(", 112)"), std::string::npos) << calls[2];
    EXPECT_EQ(calls[3].rfind("GrTextureAdjustColor(", 0), 0u) << calls[3];
    EXPECT_EQ(calls[4], "GrMaterialCreate(1, op 7 stage 0x12, 992, 0)");
    // The materials hold their textures; closing them leaves nothing behind.
    HandleClose(plain);
    HandleClose(adjusted);
    EXPECT_EQ(vhtest::FakeGrLiveObjects(), live);
}

}  // namespace
