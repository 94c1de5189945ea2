/*
 * Checks the device reference through a full cycle of setting, refusal, release and setting again,
 * then the failure of a device that does not validate, and last the fix-up search. The device is
 * global state shared by the tests, so the fixture releases whatever a test leaves set before the
 * base class tears down.
 */
#include "engine/gr/evtgr.h"

#include "engine/gr/gr_test.h"

namespace {

using namespace grtest;

class EvtGrTest : public GrTest {
protected:
    void TearDown() override {
        // EvtGrRelease asserts when no device is set, so it is called only if one is left, as
        // after the failed validation, where the device was stored before the assertion.
        if (EvtGrGetDevice())
            EvtGrRelease();
        GrTest::TearDown();
    }
};

TEST_F(EvtGrTest, TheDeviceIsHeldOnceUntilReleased) {
    GrDevice* device = QuietDevice();
    // Later counts are compared with this one, so the test does not depend on how many references
    // a new device starts with.
    const long refs = device->RefCount();
    EXPECT_ASSERTS(EvtGrSetDevice(nullptr), "device");
    EvtGrSetDevice(device);
    EXPECT_EQ(EvtGrGetDevice(), device);
    EXPECT_EQ(device->RefCount(), refs + 1);
    GrDevice* other = QuietDevice();
    EXPECT_ASSERTS(EvtGrSetDevice(other), "!s_grDevice");
    // Even the device already held is refused: setting is not idempotent.
    EXPECT_ASSERTS(EvtGrSetDevice(device), "!s_grDevice");
    EXPECT_EQ(EvtGrGetDevice(), device);

    EvtGrRelease();
    EXPECT_EQ(EvtGrGetDevice(), nullptr);
    // Back at the starting count, which also shows that the refused second call for this device
    // left no reference behind.
    EXPECT_EQ(device->RefCount(), refs);
    EXPECT_ASSERTS(EvtGrRelease(), "s_grDevice");
    EvtGrSetDevice(other);  // a new start after the release
    EXPECT_EQ(EvtGrGetDevice(), other);
}

TEST_F(EvtGrTest, ADeviceThatCannotApplyItsSettingsIsFatal) {
    GrDevice* device = NewDevice();
    GrDeviceSetMode(device, GR_MODE_WINDOWED);
    // The device validates at first, so the failure below comes from what is changed after this
    // point.
    EXPECT_TRUE(GrDeviceValidate(device));
    GrDeviceSetTitle(device, L"t");
    const uint32_t id = GrDeviceGetId(device);
    rec.hook = [&](const vhtest::RecDdiCall&, uint32_t&) {
        rec.hook = nullptr;
        IGrDeviceSetModeMetric(id, GR_MODE_WINDOWED, 10, 800, 1);  // changed meanwhile
    };
    EXPECT_ASSERTS(EvtGrSetDevice(device), "Failed to validate Gr device");
}

TEST(EvtGrLookup, FindsTheRowOfHashLanguageAndPosition) {
    // Not a possible table index, so it can stand for a null result.
    constexpr int NONE = -1;
    const struct {
        uint32_t hash, language, position;
        int row;
    } cases[] = {
        {0x0EE05432, 3, 0, 5},   // not row 4 (language 4)
        {0x0EE05432, 4, 0, 4},
        {0x0EE05432, 0, 0, NONE},
        {0x0EE05432, 3, 1, NONE},
        {0x0EE05432, 3, 2, 5},   // either position
        {0x9BB7CEB3, 0, 1, 42},  // the any-language row
        {0x9BB7CEB3, 3, 0, 41},
        {0x9BB7CEB3, 3, 1, 42},
        {0x9BB7CEB3, 0, 0, NONE},
        {0x33A5EAC2, 18, 0, 13},  // a query for every language takes the first
        {0x33A5EAC2, 2, 0, 15},
        {0x33A5EAC2, 18, 1, NONE},
        {0x0F42F2A2, 1, 0, 6},   // a row for both positions
        {0x0F42F2A2, 1, 1, 6},
        {0x0477E01A, 5, 1, 0},   // the first row
        {0xF86832CC, 2, 0, 58},  // the last row
        {0xF86832CD, 2, 0, NONE},  // above the last hash
        {0xFFFFFFFF, 18, 2, NONE},
        {0x00000000, 18, 2, NONE},  // below the first
        {0x0EE05403, 18, 2, NONE},  // between two hashes
        {0x9BB7CEB2, 18, 2, NONE},
    };
    for (const auto& c : cases) {
        // Rows are compared by address within g_textFixupTable, so adding, removing or reordering
        // table rows shifts the expected numbers above.
        const TextFixupData* row = EvtGrLookup(c.hash, c.language, c.position);
        // Handled apart because -1 must not be used to index the table.
        if (c.row == NONE)
            EXPECT_EQ(row, nullptr) << std::hex << c.hash << " " << c.language;
        else
            EXPECT_EQ(row, &g_textFixupTable[c.row]) << std::hex << c.hash << " " << c.language;
    }
}

}  // namespace
