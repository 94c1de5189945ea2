/*
 * Checks the screenshot code in three layers: the choice of a number from plain lists of names,
 * the path made in temporary folders, and the whole capture started by the root frame's key. For
 * the capture, a recording device hands back a known pixel pattern, the key raises the settings,
 * and FRAME_MSG_POST_RENDER then completes the shot. The tests compare settings, chat lines and
 * files before and after. The user data folder comes from a hook that reads a file-scope string,
 * so that string must be set before a path is made.
 */
#include "game/ui/uiscreenshot.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/gr/ddicmd.h"
#include "engine/map/map.h"
#include "engine/map/mapstandin.h"
#include "engine/model/mdlinst.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/agentview/avmanager.h"
#include "game/param/param.h"
#include "game/param/param_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "game/ui/uiscreenshot_test.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// The pointers borrow from names, which outlives the call.
uint32_t Pick(const std::vector<std::wstring>& names) {
    std::vector<const wchar_t*> pointers;
    for (const std::wstring& name : names)
        pointers.push_back(name.c_str());
    return UiScreenshotPickNumber(pointers.data(), (unsigned)pointers.size());
}

// Both ends are included, so Numbered(1, 999) fills the whole range.
std::vector<std::wstring> Numbered(uint32_t first, uint32_t last) {
    std::vector<std::wstring> names;
    for (uint32_t n = first; n <= last; ++n) {
        wchar_t name[16];
        swprintf(name, 16, L"vh%03u.jpg", (unsigned)n);
        names.push_back(name);
    }
    return names;
}

// number is the expected pick, with 0 for a folder where nothing is free.
struct PickCase {
    const char* name;
    std::vector<std::wstring> files;
    uint32_t number;
};

TEST(UiScreenshotTest, PicksTheNextNumber) {
    std::vector<std::wstring> full = Numbered(1, 999);
    std::vector<std::wstring> allBut500 = Numbered(1, 499);
    // Joined with the names up to 499, this leaves 500 as the only gap.
    for (const std::wstring& name : Numbered(501, 999))
        allBut500.push_back(name);
    // Some rows follow from reading just the three characters before the dot. "vh12.jpg" starts at
    // the h and is ignored, "vh1234.jpg" counts as 234 and beats 004, and the long run of nines
    // counts as 999, so with 001 taken the answer is 2. "vh000.jpg" leaves the largest at 0, and
    // the next is 1.
    const PickCase cases[] = {
        {"empty folder", {}, 1},
        {"only 005", {L"vh005.jpg"}, 6},
        {"998 and 999: the smallest free", {L"vh998.jpg", L"vh999.jpg"}, 1},
        {"999 with 001 taken", {L"vh001.jpg", L"vh999.jpg"}, 2},
        {"bmp files count", {L"vh041.bmp", L"vh007.jpg"}, 42},
        {"full paths", {L"C:\\x.y\\Screens\\vh012.jpg"}, 13},
        {"all taken", full, 0},
        {"one gap", allBut500, 500},
        {"names of other shapes are ignored",
         {L"vhabc.jpg", L"vh.jpg", L"v.jpg", L"", L".", L"vh12.jpg", L"vh-01.jpg", L"vh 9x.jpg"}, 1},
        {"the number before the extension", {L"vh12.jpg"}, 1},
        {"no extension", {L"vh321"}, 322},
        {"only the three characters before the extension count", {L"vh1234.jpg", L"vh004.jpg"}, 235},
        {"numbers from the last three characters", {L"vhx17.jpg"}, 1},
        {"000 does not count as a screenshot number", {L"vh000.jpg"}, 1},
        {"upper case", {L"VH100.JPG"}, 101},
        {"a long digit run does not overflow", {L"vh99999999999999999999.jpg", L"vh001.jpg"}, 2},
    };
    for (const PickCase& c : cases)
        EXPECT_EQ(Pick(c.files), c.number) << c.name;
}

// At file scope because the hook is a plain function pointer and cannot carry the fixture.
std::wstring s_userData;
void FakeUserData(wchar_t* path, unsigned chars) {
    StrCopy(path, s_userData.c_str(), chars);
}
const UiScreenshotTestHooks UISCREENSHOT_HOOKS = {FakeUserData};

// Makes an empty file, or empties one that exists. A failed ASSERT in this helper returns from the
// helper only, so the calling test would go on.
void Touch(const std::wstring& path) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    ASSERT_TRUE(f);
    fclose(f);
}

// Points the user data folder at a temporary one for each test and takes the hook out afterwards,
// so that later tests do not get the fake path.
class UiScreenshotPathTest : public ::testing::Test {
protected:
    void SetUp() override { UiScreenshotSetTestHooks(&UISCREENSHOT_HOOKS); }
    void TearDown() override { UiScreenshotSetTestHooks(nullptr); }
    vhtest::TempDir m_dir{L"vh_uiscreenshot_test"};
};

TEST_F(UiScreenshotPathTest, CreatesTheFolderWithItsParents) {
    s_userData = m_dir.At(L"a\\b");
    wchar_t path[260];
    ASSERT_TRUE(UiScreenshotMakePath(path, 260));
    EXPECT_EQ(std::wstring(path), m_dir.At(L"a\\b\\Screens\\vh001.jpg"));
    // Making a path creates the folder but no file, which is why the call below gets vh001 again.
    EXPECT_FALSE(PathIsFile(path));
    // A trailing separator on the data folder is fine.
    s_userData = m_dir.At(L"a\\b\\");
    ASSERT_TRUE(UiScreenshotMakePath(path, 260));
    EXPECT_EQ(std::wstring(path), m_dir.At(L"a\\b\\Screens\\vh001.jpg"));
}

TEST_F(UiScreenshotPathTest, NamesFollowTheFilesPresent) {
    s_userData = m_dir.Path();
    wchar_t path[260];
    ASSERT_TRUE(UiScreenshotMakePath(path, 260));  // creates the folder
    Touch(m_dir.At(L"Screens\\vh005.jpg"));
    ASSERT_TRUE(UiScreenshotMakePath(path, 260));
    EXPECT_EQ(std::wstring(path), m_dir.At(L"Screens\\vh006.jpg"));

    // With 005 gone and 998 and 999 taken, the largest plus one would be 1000. The search starts
    // again from the bottom and finds 1; the .bmp counts like a .jpg.
    PathDeleteFile(m_dir.At(L"Screens\\vh005.jpg").c_str());
    Touch(m_dir.At(L"Screens\\vh998.jpg"));
    Touch(m_dir.At(L"Screens\\vh999.bmp"));
    ASSERT_TRUE(UiScreenshotMakePath(path, 260));
    EXPECT_EQ(std::wstring(path), m_dir.At(L"Screens\\vh001.jpg"));
}

TEST_F(UiScreenshotPathTest, FullFolderFailsWithoutNamingAFile) {
    s_userData = m_dir.Path();
    wchar_t path[260] = L"untouched";
    ASSERT_TRUE(UiScreenshotMakePath(path, 260));
    for (const std::wstring& name : Numbered(1, 999))
        Touch(m_dir.At(L"Screens\\" + name));
    EXPECT_FALSE(UiScreenshotMakePath(path, 260));
}

TEST_F(UiScreenshotPathTest, FolderThatCannotBeMadeFails) {
    // A file stands where the folder should be.
    s_userData = m_dir.Path();
    Touch(m_dir.At(L"Screens"));
    wchar_t path[260];
    EXPECT_FALSE(UiScreenshotMakePath(path, 260));
    s_userData = L"";
    EXPECT_FALSE(UiScreenshotMakePath(path, 260));
}

}  // namespace

// Capture: the frame read back from the device and written, with the
// settings raised for it.

namespace {

// A row takes 95 * 3 = 285 bytes and is padded to 288.
constexpr uint32_t WIDTH = 95;  // rows of a 24-bit BMP then need padding
constexpr uint32_t HEIGHT = 61;
// The root frame takes this key as the screenshot request. Alone it keeps the UI in the picture;
// with MOD_CTRL it hides it.
constexpr uint32_t SHOT_KEY = 174;
constexpr uint32_t MOD_CTRL = 4;

// What the recording back end reads back: smooth ramps (which a JPEG file
// keeps well) and an alpha that the files drop.
uint32_t PatternPixel(uint32_t x, uint32_t y) {
    // Dividing by the size less one makes the ramps reach both ends: the first pixel is 0x7F0000FF
    // and the last, at (94, 60), is 0x7FFFFF00.
    const uint32_t r = x * 255 / (WIDTH - 1);
    const uint32_t g = y * 255 / (HEIGHT - 1);
    const uint32_t b = 255 - (x + y) * 255 / (WIDTH + HEIGHT - 2);
    return 0x7F000000u | r << 16 | g << 8 | b;
}

using uitest::Le32;
using uitest::ReadWritten;

std::wstring s_shotUserData;
void ShotUserData(wchar_t* path, unsigned chars) {
    StrCopy(path, s_shotUserData.c_str(), chars);
}
const UiScreenshotTestHooks SHOT_HOOKS = {ShotUserData};

// Runs captures through the real root frame on a recording device that answers reads with
// m_pattern, and counts those reads in m_reads.
class UiScreenshotCaptureTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        IParamReset();
        UiScreenshotSetTestHooks(&SHOT_HOOKS);
        s_shotUserData = m_dir.Path();
        // Filled row by row from the top, which is the layout the hook passes on with a pitch of
        // WIDTH * 4 bytes.
        for (uint32_t y = 0; y < HEIGHT; ++y)
            for (uint32_t x = 0; x < WIDTH; ++x)
                m_pattern.push_back(PatternPixel(x, y));
        m_rec->hook = [this](const vhtest::RecDdiCall& call, uint32_t&) {
            // One call may carry several commands, so each record is looked at and only the reads
            // are served.
            for (const auto& record : vhtest::CRecordingDdi::Records(call.bytes)) {
                if (DdiCmdRead<DdiCmd>(record.data()).type != DDI_CMD_READ_PIXELS)
                    continue;
                const auto read = DdiCmdRead<DdiCmdReadPixels>(record.data());
                const uint32_t dims[2] = {read.width, read.height};
                const uint32_t targetDims[2] = {WIDTH, HEIGHT};
                // Uses the converter that the command brings along, so the caller gets the pixels
                // in the format and size it asked for.
                read.convert(read.bits, read.format, dims, m_pattern.data(), GR_FORMAT_ARGB_8888,
                             targetDims, WIDTH * 4);
                ++m_reads;
            }
        };
        SetDisplay(GR_MODE_WINDOWED, WIDTH, HEIGHT, 0);
    }
    // A test stopped between the key and the frame would leave the settings raised and the wait
    // flag set. The cancel comes before the base tear-down so that it can still restore them.
    void TearDown() override {
        UiScreenshotCancel();
        UiScreenshotSetTestHooks(nullptr);
        IParamReset();
        UiRootFrameTest::TearDown();
    }

    // The device's multisampling of modes 0 and 2.
    std::pair<uint32_t, uint32_t> Multisample() const {
        return {GrDeviceGetModeMetric(nullptr, GR_MODE_FULLSCREEN, 13),
                GrDeviceGetModeMetric(nullptr, GR_MODE_WINDOWED, 13)};
    }

    vhtest::TempDir m_dir{L"vh_uiscreenshot_capture"};
    std::vector<uint32_t> m_pattern;
    unsigned m_reads = 0;
};

// Whatever becomes of the file, everything the screenshot raised comes back
// and the chat hears the outcome: saved (with the path), no name (text
// 1863), or nothing when the device has no size or no file could be written.
TEST_F(UiScreenshotCaptureTest, EverySettingComesBackWhateverTheOutcome) {
    // The five ways a shot can end; each row names the one that its set-up below brings about.
    enum Outcome { SAVED_JPEG, SAVED_BMP, NO_NAME, NO_SIZE, NOT_WRITTEN };
    const struct {
        const char* name;
        bool keepUi;
        uint32_t shadow;
        Outcome outcome;
    } cases[] = {
        {"saved with the UI", true, 1, SAVED_JPEG},
        {"saved without the UI, high shadows kept", false, 4, SAVED_JPEG},
        {"no user data folder", false, 0, NO_NAME},
        {"a device without a size", true, 2, NO_SIZE},
        {"the JPEG file cannot be made: BMP", false, 3, SAVED_BMP},
        {"no file can be made", true, 1, NOT_WRITTEN},
    };
    // A map that takes the settings.
    ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    RecordChatLines(m_root);
    for (const auto& c : cases) {
        // Clears the recorded map calls, so the count checked further down belongs to this case
        // alone.
        MapStandInReset();
        s_chatLines.clear();
        // A folder of its own: a written file stays open a moment.
        const vhtest::TempDir dir(L"vh_uiscreenshot_case");
        s_shotUserData = c.outcome == NO_NAME ? L"" : dir.Path();
        // A zero size lets the key raise the settings as usual, and the save then stops before
        // reading any pixels.
        SetDisplay(GR_MODE_WINDOWED, c.outcome == NO_SIZE ? 0 : WIDTH, c.outcome == NO_SIZE ? 0 : HEIGHT, 0);
        // A folder that bears the file's name makes the write fail, yet the search for used
        // numbers asks for files only and still picks 001. Blocking just the .jpg brings the BMP
        // fallback; blocking both leaves nothing written.
        if (c.outcome == SAVED_BMP || c.outcome == NOT_WRITTEN) {
            // Folders where the files would go.
            PathCreateDirectory(dir.At(L"Screens\\vh001.jpg").c_str(), PATH_CREATE_ALL_LEVELS);
            if (c.outcome == NOT_WRITTEN)
                PathCreateDirectory(dir.At(L"Screens\\vh001.bmp").c_str(), PATH_CREATE_ALL_LEVELS);
        }
        // The map starts from values other than 3, so both the raising and the restoring show. The
        // shadows vary by case: 4 lies above the floor and must not be lowered.
        MapSetPref(MAP_PREF_REFLECTIONS, 1);
        MapSetPref(MAP_PREF_TERRAIN_QUALITY, 0);
        AvSetShadowPref(0, c.shadow);
        const uint32_t id = GrDeviceGetDefaultId();
        // The two modes get different values, 4 and 2, so a restore that mixed them up would fail.
        IGrDeviceSetModeMetric(id, GR_MODE_FULLSCREEN, 13, 4, 0);
        IGrDeviceSetModeMetric(id, GR_MODE_WINDOWED, 13, 2, 0);
        // Show counts are relative, so the later checks compare with the value at this point.
        const int32_t cursor = IFrameCursorGetShowCount();
        m_reads = 0;

        vhtest::LogCapture capture;
        const int32_t fullDetail = ModelGetFullDetailCount();
        EXPECT_EQ(Key(FRAME_MSG_KEY_DOWN, SHOT_KEY, c.keepUi ? 0 : MOD_CTRL), 1) << c.name;
        EXPECT_TRUE(UiScreenshotIsWaiting()) << c.name;
        EXPECT_EQ(FrameIsUiShown(), c.keepUi) << c.name;
        EXPECT_EQ(IFrameCursorGetShowCount(), cursor - 1) << c.name;
        EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 3) << c.name;
        EXPECT_EQ(MapGetPref(MAP_PREF_TERRAIN_QUALITY), 3) << c.name;
        EXPECT_EQ(AvGetShadowPref(0), std::max(3u, c.shadow)) << c.name;
        EXPECT_EQ(Multisample(), std::make_pair(0u, 0u)) << c.name;
        // A second key before the frame changes nothing.
        Key(FRAME_MSG_KEY_DOWN, SHOT_KEY, c.keepUi ? MOD_CTRL : 0);
        // The second key carried the opposite modifier. Had it been taken, the UI could have
        // changed and the counts would have moved by two.
        EXPECT_EQ(FrameIsUiShown(), c.keepUi) << c.name;
        EXPECT_EQ(IFrameCursorGetShowCount(), cursor - 1) << c.name;
        EXPECT_EQ(ModelGetFullDetailCount(), fullDetail + 1) << c.name << ": models at full detail";
        EXPECT_EQ(AvManagerIsShown(), c.keepUi) << c.name << ": the agent views hidden with the UI";

        // Stands for the drawn frame: the root completes the waiting shot on this message.
        Send(FRAME_MSG_POST_RENDER, nullptr);
        EXPECT_FALSE(UiScreenshotIsWaiting()) << c.name;
        EXPECT_TRUE(FrameIsUiShown()) << c.name;
        EXPECT_EQ(IFrameCursorGetShowCount(), cursor) << c.name;
        EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 1) << c.name;
        EXPECT_EQ(MapGetPref(MAP_PREF_TERRAIN_QUALITY), 0) << c.name;
        EXPECT_EQ(AvGetShadowPref(0), c.shadow) << c.name;
        EXPECT_EQ(Multisample(), std::make_pair(4u, 2u)) << c.name;
        EXPECT_EQ(ModelGetFullDetailCount(), fullDetail) << c.name;
        EXPECT_TRUE(AvManagerIsShown()) << c.name;
        // The map took the settings both times.
        EXPECT_EQ(std::count(MapStandInCalls().begin(), MapStandInCalls().end(), "TerrainApplyPrefs()"), 2)
            << c.name;

        const std::wstring jpeg = dir.At(L"Screens\\vh001.jpg");
        const std::wstring bmp = dir.At(L"Screens\\vh001.bmp");
        std::wstring chat;
        // Works out the chat line each outcome should give. It stays empty for the last two, where
        // only the log hears of the failure.
        switch (c.outcome) {
        case SAVED_JPEG:
            chat = TextEncode(UI_SCREENSHOT_TEXT_SAVED, {{TEXT_PARAM_STR1, jpeg.c_str()}});
            EXPECT_FALSE(ReadWritten(jpeg).empty()) << c.name;
            break;
        case SAVED_BMP:
            chat = TextEncode(UI_SCREENSHOT_TEXT_SAVED, {{TEXT_PARAM_STR1, bmp.c_str()}});
            EXPECT_FALSE(ReadWritten(bmp).empty()) << c.name;
            break;
        case NO_NAME:
            chat = TextEncodeId(UI_SCREENSHOT_TEXT_FAILED);
            break;
        case NO_SIZE:
        case NOT_WRITTEN:
            // PathIsFile is expected to be false even where NOT_WRITTEN has put folders under
            // these names.
            EXPECT_FALSE(PathIsFile(jpeg.c_str()) || PathIsFile(bmp.c_str())) << c.name;
            break;
        }
        // On the screenshot channel.
        std::vector<std::pair<uint32_t, std::wstring>> expected;
        if (!chat.empty())
            expected.emplace_back(10u, chat);
        EXPECT_EQ(s_chatLines, expected) << c.name;
        // NOT_WRITTEN still reads once, because the failure comes after the read and the BMP
        // attempt uses the same pixels. NO_NAME and NO_SIZE end before any read.
        EXPECT_EQ(m_reads, c.outcome == SAVED_JPEG || c.outcome == SAVED_BMP || c.outcome == NOT_WRITTEN ? 1u : 0u)
            << c.name;
    }
    MapDestroy();
}

// The root going before its frame was drawn gives every setting back.
TEST_F(UiScreenshotCaptureTest, TheRootGoingRestoresAWaitingScreenshot) {
    MapSetPref(MAP_PREF_REFLECTIONS, 2);
    AvSetShadowPref(0, 1);
    const int32_t cursor = IFrameCursorGetShowCount();
    Key(FRAME_MSG_KEY_DOWN, SHOT_KEY, MOD_CTRL);
    ASSERT_FALSE(FrameIsUiShown());
    // No FRAME_MSG_POST_RENDER has been sent, so the restore can come only from the root's
    // destruction, and no file may appear.
    FrameDestroy(m_root);
    EXPECT_FALSE(UiScreenshotIsWaiting());
    EXPECT_TRUE(FrameIsUiShown());
    EXPECT_EQ(IFrameCursorGetShowCount(), cursor);
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 2);
    EXPECT_EQ(AvGetShadowPref(0), 1u);
    EXPECT_FALSE(PathIsFile(m_dir.At(L"Screens\\vh001.jpg").c_str()));
    // Nothing waits any longer, so completing now breaks the precondition.
    EXPECT_ASSERTS(UiScreenshotComplete(), "s_waitComplete");
}

// The full path of a folder under the written files' folder (relative to the
// folder the test program runs in).
std::wstring WriteDir(const wchar_t* sub) {
    // Widens the path character by character and turns its slashes round. The step through
    // unsigned char keeps characters above 127 from becoming negative.
    std::wstring relative;
    for (const char* p = VH_UI_WRITE_DIR; *p; ++p)
        relative += *p == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*p));
    relative += std::wstring(L"\\") + sub;
    wchar_t full[1024];
    // EXPECT and not ASSERT, because ASSERT can be used only in functions that return nothing.
    EXPECT_TRUE(PathFromString(full, relative.c_str(), 1024)) << "no full path";
    return full;
}

// The pixels the files must hold, for tools/checks/check_screenshots.py: a line
// "width height 8 8 8 0 1" and the RGBA bytes.
void WriteExpect(const std::wstring& path, const std::vector<uint32_t>& pixels) {
    // Binary mode keeps a pixel byte of value 10 from being written as two bytes.
    std::ofstream out(path.c_str(), std::ios::binary);
    out << WIDTH << " " << HEIGHT << " 8 8 8 0 1\n";
    for (uint32_t p : pixels) {
        // Takes the ARGB word apart into red, green and blue, and writes full alpha in place of
        // the pattern's 0x7F.
        const char rgba[4] = {char(p >> 16), char(p >> 8), char(p), char(0xFF)};
        out.write(rgba, 4);
    }
}

// One frame saved by the key as "vh001.jpg", and with the command-line flag
// bmp as a 24-bit "vh001.bmp"; Pillow reads both afterwards
// (tools/checks/check_screenshots.py).
TEST_F(UiScreenshotCaptureTest, AFrameIsSavedAsJpegOrWithTheFlagAs24BitBmp) {
    for (bool bmp : {false, true}) {
        const std::wstring folder = WriteDir(bmp ? L"bmp" : L"jpeg");
        // Unlike the temporary folders, this one stays after the run for the checking script. It
        // is emptied first so that vh001 is free again.
        vhtest::RemoveTree(folder);
        s_shotUserData = folder;
        ParamSetFlag(PARAM_FLAG_BMP, bmp ? 1 : 0);
        m_reads = 0;
        Key(FRAME_MSG_KEY_DOWN, SHOT_KEY, 0);
        Send(FRAME_MSG_POST_RENDER, nullptr);
        EXPECT_EQ(m_reads, 1u);
        const std::wstring jpeg = folder + L"\\Screens\\vh001.jpg";
        const std::wstring file = bmp ? folder + L"\\Screens\\vh001.bmp" : jpeg;
        const std::vector<uint8_t> bytes = ReadWritten(file);
        // A BMP begins with 14 + 40 = 54 bytes of headers. This has to stop the test on failure,
        // since bytes up to 29 are read below.
        ASSERT_GT(bytes.size(), 54u) << bmp;
        if (bmp) {
            // With the flag the JPEG write is not tried at all, so no such file may exist.
            EXPECT_FALSE(PathIsFile(jpeg.c_str()));
            EXPECT_EQ(bytes[0], 'B');
            EXPECT_EQ(bytes[1], 'M');
            EXPECT_EQ(Le32(bytes, 18), WIDTH);
            EXPECT_EQ(bytes[28] | bytes[29] << 8, 24);
        } else {
            // FF D8 is the marker that starts a JPEG stream.
            EXPECT_EQ(bytes[0], 0xFF);
            EXPECT_EQ(bytes[1], 0xD8);
        }
        // Both passes expect the same pattern; the comparison with the pixels is left to the
        // script.
        WriteExpect(folder + L"\\Screens\\vh001.expect", m_pattern);
    }
}

}  // namespace
