/*
 * Tests the loading screen through its frame procedure, with download progress and server address
 * supplied by hooks instead of the network. The fixture creates the screen under a test root,
 * sends it ticks and layouts by hand, and reads the coded texts of its children back. Expected
 * texts are built with the same encoder, so the tests compare text ids and parameters, not
 * translated wording. Child codes and metric numbers are written as plain numbers and must agree
 * with the constants in the screen's code.
 */
#include "game/ui/loading/loading.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/gr/ddicmd.h"
#include "engine/text/text.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/mission/missiontransfer.h"
#include "game/ui/loading/loading_int.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// Read by the hook on each tick, so a test changes the download simply by assigning here. SetUp
// resets it, since it outlives a single test.
LoadingProgress s_progress;
bool s_addressKnown;

// Static because the screen keeps only the pointer. The second hook reports no address until
// s_addressKnown is set.
const LoadingTestHooks LDFRAME_HOOKS = {
    [](LoadingProgress* out) { *out = s_progress; },
    [](ExeAddress* out) {
        if (!s_addressKnown)
            return false;
        AddrFromString(out, L"10.1.2.3", 6112);
        return true;
    },
};

// Copies the coded text, so an expected value does not depend on the encoder's pointer staying
// valid; null becomes an empty string.
std::wstring LdframeCoded(const wchar_t* coded) {
    return coded ? std::wstring(coded) : std::wstring();
}

class LoadingScreenTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // Change key 0 with a remaining count of -1. The first tick past 100 ms would accept even
        // this key, as the screen starts from another value.
        s_progress = {0, 0, 0, 0, 0, -1};
        s_addressKnown = false;
        ILoadingSetTestHooks(&LDFRAME_HOOKS);
    }
    void TearDown() override {
        // The screen goes while the hooks and the fixture's root are still there. Tests that
        // destroyed it themselves have a frame id of 0 and skip this.
        if (ILoadingFrame())
            FrameDestroy(ILoadingFrame());
        ILoadingSetTestHooks(nullptr);
        UiRootFrameTest::TearDown();
    }
    // The three words are in the order OnCreate reads them: mission, snapshot, tracking. An
    // assertion raised during creation becomes a test failure with its place, and the returned id
    // is then 0.
    uint32_t Create(uint32_t mission, uint32_t snapshot) {
        uint32_t create[3] = {mission, snapshot, 0};
        uint32_t frame = 0;
        const auto failure = vhtest::CatchAssertion(
            [&] { frame = FrameCreate(m_root, FRAME_STYLE_FILL_PARENT, 90, LoadingScreenProc, create, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        return frame;
    }
    // The device's read-back capability and render size, as the back end
    // would report them for the current mode.
    void SetDevice(uint32_t caps, uint32_t width, uint32_t height) {
        // Metrics 19, 10 and 11 are the capability word, the render width and the render height
        // that the snapshot check reads. They are set for mode 2, which is then made current.
        const uint32_t id = GrDeviceGetDefaultId();
        IGrDeviceSetModeMetric(id, 2, 19, caps, 0);
        IGrDeviceSetModeMetric(id, 2, 10, width, 0);
        IGrDeviceSetModeMetric(id, 2, 11, height, 0);
        IGrDeviceSetMode(id, 2, 0);
    }
    // Broadcast rather than sent to the screen, so the tick registration made in OnCreate is
    // tested too.
    void Tick(float seconds) {
        FrameMsgTick tick = {seconds, seconds};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    std::wstring ChildText(uint32_t code) {
        TArray<wchar_t> text;
        CtlTextGetCodedText(FrameGetChild(ILoadingFrame(), code), &text);
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }
};

// Mission 855 and a clear snapshot flag take the artwork at once; a device
// without read-back or without a render size falls back quietly; a device
// that could render but has no map says so and falls back too.
TEST_F(LoadingScreenTest, TheBackgroundFallsBackToTheRegionArtwork) {
    // Each row fails one condition of the snapshot: the excluded mission, the flag, the capability
    // bit (0x7ffff has the bits below it but not the bit itself), the width, the height. The last
    // passes these and lacks just the map, so it alone logs a line.
    const struct {
        uint32_t mission, snapshot, caps, width, height;
        unsigned noMapLines;
    } cases[] = {
        {855, 1, 0x80000, 800, 600, 0}, {1, 0, 0x80000, 800, 600, 0}, {1, 1, 0x7ffff, 800, 600, 0},
        {1, 1, 0x80000, 0, 600, 0},     {1, 1, 0x80000, 800, 0, 0},   {1, 1, 0x80000, 800, 600, 1},
    };
    for (const auto& c : cases) {
        // Set before Create, because the background is built during creation.
        SetDevice(c.caps, c.width, c.height);
        vhtest::LogCapture capture;
        ASSERT_TRUE(Create(c.mission, c.snapshot)) << c.mission;
        const LoadingBackground& bg = ILoadingLastBackground();
        EXPECT_EQ(bg.kind, 2u) << c.mission << " " << c.snapshot << " " << c.caps << " " << c.width;
        // An id beyond the table uses region 0, the same fallback the screen makes.
        const uint32_t region = c.mission < MISSIONS ? ConstMissionGet(c.mission)->region : 0;
        EXPECT_EQ(bg.fileId, ILoadingRegionArtFile(region));
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Loading screen: no map to render"), c.noMapLines)
            << c.caps << " " << c.width << "x" << c.height;
        // Needed before the next case, as a second screen would trip the count assertion.
        FrameDestroy(ILoadingFrame());
        EXPECT_FALSE(ILoadingFrame());
    }
}

TEST_F(LoadingScreenTest, RegionArtworkAndSnapshotSizes) {
    // Region 26 is the last table entry; 27 and 400 lie beyond it and must give the default, as 0
    // does.
    const uint32_t art[][2] = {{0, 134761},  {1, 134767},  {4, 134769},  {8, 164522},  {12, 205497},
                               {21, 293929}, {26, 369352}, {27, 134761}, {400, 134761}};
    for (const auto& a : art)
        EXPECT_EQ(ILoadingRegionArtFile(a[0]), a[1]) << a[0];
    // Values on and around the powers of two, then 1025 and 2560 to show that the side stops at
    // 1024.
    const uint32_t sides[][2] = {{1, 1},      {2, 2},      {3, 4},       {300, 512},  {512, 512},
                                 {513, 1024}, {768, 1024}, {1024, 1024}, {1025, 1024}, {2560, 1024}};
    for (const auto& s : sides)
        EXPECT_EQ(ILoadingTextureSide(s[0]), s[1]) << s[0];
}

// Kilobytes below 1000 in text 681, from 1000 on whole megabytes and a tenth
// digit in text 682; the rate rounds to the nearest kilobyte.
TEST_F(LoadingScreenTest, TheStatusLineByStateAndBytes) {
    // The pairs sit on the limits: 1535 and 1536 bytes per second round to 1 and 2; 1023999 bytes
    // are the last in kilobytes and 1024000 the first in megabytes. The largest 32-bit values give
    // 4194303 KB, so 4194 and 3, and a rate of 4194304, which shows that the rounding does not
    // wrap. Status 9 stands for an unlisted one.
    const struct {
        uint32_t status, bytes, rate;
        std::wstring expected;
    } cases[] = {
        {2, 1023999, 1535, LdframeCoded(TextEncode(681, {{1, 999u}, {2, 1u}}))},
        {2, 1023999, 1536, LdframeCoded(TextEncode(681, {{1, 999u}, {2, 2u}}))},
        {2, 1024000, 0, LdframeCoded(TextEncode(682, {{1, 1u}, {2, 0u}, {3, 0u}}))},
        {2, 1126400, 2048, LdframeCoded(TextEncode(682, {{1, 1u}, {2, 1u}, {3, 2u}}))},
        {2, 0xffffffffu, 0xffffffffu, LdframeCoded(TextEncode(682, {{1, 4194u}, {2, 3u}, {3, 4194304u}}))},
        {0, 5000, 0, LdframeCoded(TextEncodeId(680))},
        {3, 5000, 0, LdframeCoded(TextEncodeId(683))},
        {4, 5000, 0, LdframeCoded(TextEncodeId(684))},
        {5, 5000, 0, LdframeCoded(TextEncodeId(685))},
        {9, 5000, 0, LdframeCoded(TextEncodeId(680))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LdframeCoded(ILoadingStatusText(c.status, c.bytes, c.rate)), c.expected) << c.status << " " << c.bytes;
}

// Texts change at most every 100 ms and only with a new change value; once
// dismissed, nothing changes though ticks go on.
TEST_F(LoadingScreenTest, ProgressTextsFollowTheDownloadUntilDismissed) {
    ASSERT_TRUE(Create(1, 0));
    const std::wstring first = LdframeCoded(TextEncodeId(680));
    EXPECT_EQ(ChildText(4), first);
    s_progress = {1, 40, 2, 1024000, 2048, 7};
    // The clock is at 50 ms; the next tick brings it to 110 ms and the same pending key is then
    // accepted.
    Tick(0.05f);
    EXPECT_EQ(ChildText(4), first) << "before 100 ms";
    Tick(0.06f);
    EXPECT_EQ(ChildText(4), LdframeCoded(TextEncode(682, {{1, 1u}, {2, 0u}, {3, 2u}})));
    EXPECT_EQ(ChildText(5), LdframeCoded(TextEncode(686, {{1, 7u}})));
    // The same change value: no rebuild even with other figures.
    s_progress = {1, 50, 2, 2048, 0, -1};
    Tick(0.2f);
    EXPECT_EQ(ChildText(4), LdframeCoded(TextEncode(682, {{1, 1u}, {2, 0u}, {3, 2u}})));
    // With a new key the figures assigned above take effect: 2048 bytes are 2 KB, and a remaining
    // count of -1 gives text 1.
    s_progress.changeKey = 2;
    Tick(0.2f);
    EXPECT_EQ(ChildText(4), LdframeCoded(TextEncode(681, {{1, 2u}, {2, 0u}})));
    EXPECT_EQ(ChildText(5), LdframeCoded(TextEncodeId(1)));

    EXPECT_EQ(FrameSendMessage(ILoadingFrame(), LOADING_MSG_DISMISS, nullptr, nullptr), 1);
    EXPECT_TRUE(ILoadingIsClosing());
    // A new key, other figures and a known address, with a full second of ticks: without the
    // closing flag the status, the count and the address would all change.
    s_progress = {3, 90, 3, 0, 0, 2};
    s_addressKnown = true;
    for (int i = 0; i < 5; ++i)
        Tick(0.2f);
    EXPECT_EQ(ChildText(4), LdframeCoded(TextEncode(681, {{1, 2u}, {2, 0u}})));
    EXPECT_EQ(ChildText(5), LdframeCoded(TextEncodeId(1)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(ILoadingFrame(), 1)));
}

TEST_F(LoadingScreenTest, TheServerAddressShowsOnceKnown) {
    ASSERT_TRUE(Create(1, 0));
    const uint32_t server = FrameGetChild(ILoadingFrame(), 1);
    // The address does not wait for the 100 ms text interval, so a tick of 20 ms is enough.
    Tick(0.02f);
    EXPECT_FALSE(FrameIsShown(server));
    s_addressKnown = true;
    Tick(0.02f);
    EXPECT_TRUE(FrameIsShown(server));
    EXPECT_EQ(ChildText(1), LdframeCoded(TextEncode(8, {{TEXT_PARAM_STR1, L"10.1.2.3"}})));
}

// Without a hook the screen shows the game server of the mission client's
// game connect: the server record it connected with is the address record.
TEST_F(LoadingScreenTest, TheServerAddressIsTheGameConnectsRecord) {
    // The progress hook stays, but the null second entry sends the address lookup to the mission
    // client.
    const LoadingTestHooks progressOnly = {LDFRAME_HOOKS.getProgress, nullptr};
    ILoadingSetTestHooks(&progressOnly);
    MissionTransferServices transfer = {};
    // Empty services, so the game connect below records its server without opening a connection or
    // setting a map.
    transfer.connectGameServer = [](uint32_t, uint32_t, const uint32_t*, uint32_t, uint32_t, uint32_t) {};
    transfer.setMapId = [](uint32_t) {};
    MissionSetTransferServices(&transfer);
    MissionCliServices quiet = {};
    quiet.broadcast = [](uint32_t, void*) {};
    MissionCliSetTestHooks(&quiet);
    // Starts from an empty connect record, so an address left by an earlier test cannot show.
    IMissionCliGetContext()->connect = MissionConnectRecord();

    ASSERT_TRUE(Create(1, 0));
    const uint32_t server = FrameGetChild(ILoadingFrame(), 1);
    Tick(0.02f);
    EXPECT_FALSE(FrameIsShown(server)) << "no game connect yet";
    ExeAddress address = {};
    ASSERT_TRUE(AddrFromString(&address, L"10.9.8.7", 6112));
    // The connect call takes the address as six 32-bit words, so its first 24 bytes are copied
    // over.
    uint32_t record[6];
    memcpy(record, &address, sizeof(record));
    MissionCliGameConnect(5, 30, 0, record, 0, 0, 0);
    Tick(0.02f);
    EXPECT_TRUE(FrameIsShown(server));
    EXPECT_EQ(ChildText(1), LdframeCoded(TextEncode(8, {{TEXT_PARAM_STR1, L"10.9.8.7"}})));

    // The mission client's context and services are shared by other tests and are put back by
    // hand; the fixture's TearDown handles only the loading hooks.
    IMissionCliGetContext()->connect = MissionConnectRecord();
    IMissionCliGetContext()->connFlags = 0;
    MissionCliSetTestHooks(nullptr);
    MissionSetTransferServices(nullptr);
}

// Modes 0 and 2 each get their own value back.
TEST_F(LoadingScreenTest, BothModesGetTheirMetricBack) {
    // Two different values, so that mixing up the saved slots would be noticed.
    GrDeviceSetModeMetric(nullptr, 0, 3, 75);
    GrDeviceSetModeMetric(nullptr, 2, 3, 85);
    ASSERT_TRUE(Create(1, 0));
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, 0, 3), 60u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, 2, 3), 60u);
    FrameDestroy(ILoadingFrame());
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, 0, 3), 75u);
    EXPECT_EQ(GrDeviceGetModeMetric(nullptr, 2, 3), 85u);
}

// The remaining-count line goes when it would run into the status line.
TEST_F(LoadingScreenTest, ANarrowScreenHidesTheRemainingCount) {
    ASSERT_TRUE(Create(1, 0));
    const uint32_t frame = ILoadingFrame();
    // Long texts are set directly, without a tick, so that their widths decide the layout.
    CtlTextSetText(FrameGetChild(frame, 4), L"Downloading 1.2 MB at 300 KB per second");
    CtlTextSetText(FrameGetChild(frame, 5), L"12 files to go");
    // Wide, narrow, wide again: the last step shows that a hidden count comes back once there is
    // room.
    for (const auto& c : {std::pair<float, bool>{2000.0f, true}, {60.0f, false}, {1600.0f, true}}) {
        FrameMsgLayout layout = {c.first, 900.0f, {0.0f, 0.0f, c.first, 900.0f}};
        IFrameSend(FrameFromId(frame), FRAME_MSG_LAYOUT, &layout, nullptr);
        EXPECT_EQ(FrameIsShown(FrameGetChild(frame, 5)), c.second) << c.first;
    }
}

// A material the device refuses is not an end: the artwork, then nothing,
// each with a log line.
TEST_F(LoadingScreenTest, ARefusedMaterialFallsBackWithoutAsserting) {
    // Answers a result other than DDI_OK to each device call that contains a material validation,
    // which is how a driver's refusal looks to the screen.
    m_rec->hook = [](const vhtest::RecDdiCall& call, uint32_t& result) {
        for (uint32_t type : vhtest::CRecordingDdi::Types(call.bytes))
            if (type == DDI_CMD_VALIDATE_MATERIAL)
                result = DDI_OK + 1;
    };
    vhtest::LogCapture capture;
    ASSERT_TRUE(Create(1, 0));
    // Removed at once, so the calls made while the test ends get their normal results.
    m_rec->hook = nullptr;
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Loading screen: the device refused the material of the region artwork"),
              1u);
    // The artwork was loaded and recorded, then refused, so the record must be back at 0. The
    // image child still has to exist, only without a picture.
    EXPECT_EQ(ILoadingLastBackground().kind, 0u);
    EXPECT_TRUE(FrameGetChild(ILoadingFrame(), 6));
}

}  // namespace
