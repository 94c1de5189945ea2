// The login screen drawn through the real Direct3D 9 back end and read from
// the screen after the present: the screen with its message-of-the-day
// panel and the Korean rating notice, the licence agreement, the matrix
// card with three marked cells, then the account-create frame's e-mail page
// and the account overview's content list. The placeholder art of tools/content/make_ui_art.py
// (each cell a flat colour of its own) and a form file of this test place
// and paint everything; the pad's layout comes from a fixed seed. Each
// picture goes to shots/<name>.ppm, which tools/checks/check_login_screens.py
// compares with the committed reference image (game/ui/account/testdata).
#include "game/ui/account/actfrlogin.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/random.h"
#include "engine/gr/gr.h"
#include "game/const/constaccount.h"
#include "game/net/cli/gcapi.h"
#include "engine/controls/ctledit.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actdlglogin.h"
#include "game/ui/account/actedit.h"
#include "game/ui/account/actdlglogin_int.h"
#include "game/ui/account/actmotd.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/dx9pump.h"
#include "testsupport/ppmshot.h"
#include "testsupport/uiartcolour.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif
#ifndef VH_LOGIN_SHOT_DIR
#error "VH_LOGIN_SHOT_DIR names the folder the pictures go to"
#endif

namespace {

::testing::Environment* const s_archive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_login_screen_archive"));

constexpr uint32_t W = 640, H = 480;
constexpr uint32_t FORMS_FILE_ID = 96337;

// The screen's places (top-down, from the top-left of the window).
const wchar_t FORMS[] =
    L"\xfeff[ActFrLogin]\r\nDefSize=640,480\r\n"
    L"Motd=10,150,200,250,LT\r\n"
    L"Login=225,160,210,150,LT\r\n"
    L"OptionsBtn=10,420,100,28,LT\r\n"
    L"HideUi=606,8,24,24,LT\r\n"
    L"BottomBar=0,416,640,64,LT\r\n"
    L"RatingKoreaReason=455,160,167,128,LT\r\n"
    L"RatingKorea=455,310,85,96,LT\r\n"
    L"RatingKoreaTxt=545,310,90,40,LT\r\n"
    L"Eula=40,150,400,250,LT\r\n"
    L"MatrixCard=20,150,0,0,LT\r\n"
    L"[ActDlgLogin]\r\nDefSize=210,150\r\n"
    L"Login=10,10,190,96,LT\r\n"
    L"BtnLogin=55,112,100,28,LT\r\n"
    L"[ActCtlLogin]\r\nDefSize=190,96\r\n"
    L"TxtAccount=0,0,190,16,LT\r\n"
    L"EditAccount=0,18,190,24,LT\r\n"
    L"TxtPassword=0,48,190,16,LT\r\n"
    L"EditPassword=0,66,190,24,LT\r\n"
    L"[Motd]\r\nDefSize=200,250\r\n"
    L"Announce=10,10,180,20,LT\r\n"
    L"List=10,34,180,206,LT\r\n"
    L"[ActCreate-Base]\r\nDefSize=640,480\r\n"
    L"BottomBar=0,416,640,64,LT\r\n"
    L"TopBarText=170,8,300,24,LT\r\n"
    L"Login=120,40,400,360,LT\r\n"
    L"Email=120,40,400,360,LT\r\n"
    L"BtnCreate=420,384,100,28,LT\r\n"
    L"BtnNext=420,384,100,28,LT\r\n"
    L"BtnPrev=120,384,100,28,LT\r\n"
    L"BtnCancel=120,384,100,28,LT\r\n"
    L"[ActCrEmail]\r\nDefSize=400,360\r\n"
    L"EmailExplain=12,12,376,18,LT\r\n"
    L"EmailPolicyText=12,32,376,18,LT\r\n"
    L"EmailAgeText=12,52,376,18,LT\r\n"
    L"EmailText=12,80,200,16,LT\r\n"
    L"EmailEdit=12,98,280,24,LT\r\n"
    L"ErrorEmailImg=300,94,32,32,LT\r\n"
    L"ErrorEmail=12,124,376,16,LT\r\n"
    L"EmailVerifyText=12,146,200,16,LT\r\n"
    L"EmailVerifyEdit=12,164,280,24,LT\r\n"
    L"ErrorEmailVerifyImg=300,160,32,32,LT\r\n"
    L"ErrorEmailVerify=12,190,376,16,LT\r\n"
    L"PasswordText=12,212,200,16,LT\r\n"
    L"PasswordEdit=12,230,280,24,LT\r\n"
    L"ErrorPasswordImg=300,226,32,32,LT\r\n"
    L"ErrorPassword=12,256,376,16,LT\r\n"
    L"PasswordVerifyText=12,278,200,16,LT\r\n"
    L"PasswordVerifyEdit=12,296,280,24,LT\r\n"
    L"ErrorPasswordVerifyImg=300,292,32,32,LT\r\n"
    L"ErrorPasswordVerify=12,322,376,16,LT\r\n"
    L"Border=6,76,388,268,LT\r\n"
    L"[ActEdit-Base]\r\nDefSize=640,480\r\n"
    L"BottomBar=0,416,640,64,LT\r\n"
    L"TopBarText=170,8,300,24,LT\r\n"
    L"Content=120,40,400,330,LT\r\n"
    L"BtnClose=120,384,100,28,LT\r\n"
    L"[ActEdContent]\r\nDefSize=400,330\r\n"
    L"TextMajor=12,12,376,18,LT\r\n"
    L"ListMajor=12,34,376,100,LT\r\n"
    L"TextMinor=12,142,376,18,LT\r\n"
    L"ListMinor=12,164,376,120,LT\r\n"
    L"TextStore=12,296,376,18,LT\r\n";

const wchar_t MOTD_FILE[] =
    L"\xfeff[Everyone]\r\nheader=Servers\r\ntext=Up\r\n"
    L"[Second]\r\nheader=News\r\ntext=More\r\n";

// tools/content/make_ui_art.py's colour of an art cell, without its alpha.
uint32_t ArtColour(uint32_t art, uint32_t cell) {
    return vhtest::UiArtColour(art, cell) & 0xffffffu;
}

// A colour expected at a point, in window pixels from the top-left.
struct Probe {
    const char* what;
    int x, y;
    uint32_t rgb;
};

uint32_t PixelAt(const std::vector<uint32_t>& picture, int x, int y) {
    return picture[(size_t)y * W + (size_t)x] & 0xffffff;
}

// Within a step of a block-compressed texture's end points.
bool Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16}) {
        const int a = (int)(got >> shift & 0xff), b = (int)(want >> shift & 0xff);
        if (a - b > 9 || b - a > 9)
            return false;
    }
    return true;
}

bool ProbesShown(const std::vector<uint32_t>& picture, const std::vector<Probe>& probes) {
    if (picture.size() != (size_t)W * H)
        return false;
    for (const Probe& p : probes) {
        if (!Near(PixelAt(picture, p.x, p.y), p.rgb))
            return false;
    }
    return true;
}

// The window's top corners, which every picture leaves cleared (the bottom
// bar runs across the bottom ones).
const std::vector<Probe> CORNERS = {
    {"top-left corner", 2, 2, 0},
    {"top-right corner", W - 3, 2, 0},
};

// The picture as a binary PPM, for the reference check.
void WriteShot(const char* name, const std::vector<uint32_t>& picture) {
    vhtest::WritePpmShot(std::string(VH_LOGIN_SHOT_DIR) + "/" + name + ".ppm", picture, W, H);
}

void WriteArchiveFile(uint32_t id, const void* data, unsigned bytes) {
    uint32_t error = 0;
    HFile file = FileHandleOpenId(id, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file) << id << ": " << error;
    ASSERT_TRUE(FileHandleWrite(file, data, bytes));
    FileHandleWaitWritten(file);
    HandleClose(file);
}

uint32_t s_localRegion;
const ActFrLoginTestHooks HOOKS = {[]() { return s_localRegion; }};
const ActDlgLoginTestHooks LOGIN_HOOKS = {[](const wchar_t*) { return 0; }, []() { return (int32_t)0; }};
// 2026-08-01 12:00 UTC: no seasonal entry; no rotation texts.
const ActMotdTestHooks MOTD_HOOKS = {
    []() { return (int32_t)1; },
    []() { return (uint64_t)134300592000000000ull; },
    []() { return 0u; },
    []() { return 0u; },
};

// The pre-game scene's place: takes the screen's notifications.
int HostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify*>(param)->notifyId >= FRAME_NOTIFY_EX)
        return 1;
    return FrameDefProc(hdr, param, out);
}

// A sample account for the content list: two campaigns, a feature line,
// an extra and two products with their counts.
uint32_t SampleProduct(uint32_t id) {
    return id == 1 ? 3 : id == 89 ? 12 : 0;
}
const ActEdContentOps SAMPLE_ACCOUNT = {
    []() { return 0u; },
    []() { return 0u; },
    []() { return (uint64_t)0x3; },
    []() { return (uint64_t)((1ull << 6) | (1ull << 34)); },
    SampleProduct,
    []() {},
};

class ActFrLoginDx9Test : public UiRootFrameTest {
protected:
    void SetUp() override {
        m_interface = GR_INTERFACE_DIRECT3D;
        m_windowWidth = W;
        m_windowHeight = H;
        uint32_t failed = 0;
        ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
        ASSERT_EQ(failed, 0u);
        WriteArchiveFile(FORMS_FILE_ID, FORMS, (unsigned)(wcslen(FORMS) * sizeof(wchar_t)));
        WriteArchiveFile(ACT_MOTD_FILE_ID, MOTD_FILE, (unsigned)(wcslen(MOTD_FILE) * sizeof(wchar_t)));
        UiRootFrameTest::SetUp();
        IFrameSetScreenMetrics({(float)W, (float)H}, 1.0f);
        FrameSetRect(m_root, {0, 0}, {(float)W, (float)H});
        FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
        wchar_t forms[3];
        FileIdToPath(FORMS_FILE_ID, forms);
        FrameLoadForms(forms);
        ActFrLoginSetTestHooks(&HOOKS);
        ActDlgLoginSetTestHooks(&LOGIN_HOOKS);
        ActMotdSetTestHooks(&MOTD_HOOKS);
        IGcApiSetAccountTerritory(0);
        m_host = FrameCreate(m_root, 0, 90, HostProc, nullptr, nullptr);
        FrameSetRect(m_host, {0, 0}, {(float)W, (float)H});
    }
    void TearDown() override {
        ActFrLoginSetTestHooks(nullptr);
        ActDlgLoginSetTestHooks(nullptr);
        ActMotdSetTestHooks(nullptr);
        IGcApiReset();
        auto failure = vhtest::CatchAssertion([&] { UiRootFrameTest::TearDown(); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        IFrameFormReset();
        vhtest::Dx9Shutdown();
    }
    void Open() {
        const wchar_t* account = L"player@example.test";
        const auto failure = vhtest::CatchAssertion(
            [&] { m_screen = FrameCreate(m_host, 0, 3, ActFrLoginProc, &account, L"ActFrLogin"); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        ASSERT_TRUE(m_screen);
        FrameSetRect(m_screen, {0, 0}, {(float)W, (float)H});
    }
    // The login dialog reports a login with this reply.
    void LoggedIn(uint32_t accepted, uint32_t matrix, const uint32_t cells[3]) {
        GcLoginResult reply = {};
        wcscpy(reply.accountName, L"player@example.test");
        reply.byteValue = accepted;
        reply.hasExtra = matrix;
        memcpy(reply.extra, cells, 3 * sizeof(uint32_t));
        ActDlgLoginSuccess success = {&reply, 0};
        const auto failure = vhtest::CatchAssertion([&] {
            FrameNotifyParent(FrameGetChild(m_screen, ACT_FR_LOGIN_CHILD_LOGIN), ACT_DLG_LOGIN_NOTIFY_LOGGED_IN,
                              &success, nullptr);
        });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    // Presents frames until the probes show (the art loads in its own time)
    // and returns the last picture read from the screen. With the picture of
    // the screen before a change, the window must also show something else:
    // under load the window can still hold the last frame presented before
    // the change, read twice alike.
    std::vector<uint32_t> Shot(const std::vector<Probe>& probes, const std::vector<uint32_t>* before = nullptr) {
        GrDevice* device = GrDeviceFromHandle(m_device);
        void* window = GrDeviceGetWindow(device);
        EXPECT_TRUE(window);
        if (!window)
            return {};
        uint32_t shownW = 0, shownH = 0;
        std::vector<uint32_t> last;
        std::vector<uint32_t> shown = vhtest::PresentUntilShown(
            window,
            [&] {
                const GrColor clear = {0xff000000};
                GrDeviceClear(device, GR_CLEAR_COLOR, &clear);
                FrameLayoutPass();
                IFrameContentUpdate(0);
                IFrameRenderDraw(0);
                GrDeviceEndFrame(device);
                vhtest::Dx9PumpMessages();
            },
            [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
                // A window of another program that is mapped for a moment
                // (new ones appear at the top-left corner) would cover part
                // of the picture: the corners must show the cleared screen,
                // and two reads in a row must agree.
                const bool settled = pixels == last;
                last = pixels;
                return w == W && h == H && settled && (!before || pixels != *before) && ProbesShown(pixels, probes) &&
                       ProbesShown(pixels, CORNERS);
            },
            &shownW, &shownH);
        EXPECT_EQ(shownW, W);
        EXPECT_EQ(shownH, H);
        for (const Probe& p : probes) {
            if (shown.size() == (size_t)W * H) {
                EXPECT_TRUE(Near(PixelAt(shown, p.x, p.y), p.rgb))
                    << p.what << ": " << std::hex << PixelAt(shown, p.x, p.y) << " for " << p.rgb;
            }
        }
        return shown;
    }

    // The account-create frame's e-mail page with rules 2 and 4 failing,
    // and the account overview's content list of the sample account.
    void DrawAccountPages() {
        for (const char* name : {"email", "content"})
            remove((std::string(VH_LOGIN_SHOT_DIR) + "/" + name + ".ppm").c_str());
        uint32_t create = 0;
        auto failure =
            vhtest::CatchAssertion([&] { create = FrameCreate(m_host, 0, 1, ActCreateProc, nullptr, nullptr); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        failure = vhtest::CatchAssertion([&] {
            FrameNotifyParent(FrameGetChild(create, ACT_CREATE_CHILD_LOGIN), ACT_CREATE_START_NOTIFY_CHOSEN,
                              (void*)(uintptr_t)1, nullptr);
            FrameNotifyParent(FrameGetChild(create, ACT_CREATE_CHILD_BTN_NEXT), CTL_BTN_NOTIFY_CLICKED, nullptr,
                              nullptr);
        });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        const uint32_t page = FrameGetChild(create, ACT_CREATE_CHILD_EMAIL);
        ASSERT_TRUE(page);
        const struct {
            uint32_t code;
            const wchar_t* text;
        } typed[] = {
            {ACT_CR_EMAIL_CHILD_EMAIL_EDIT, L"new@example.test"},
            {ACT_CR_EMAIL_CHILD_EMAIL_VERIFY_EDIT, L"new@example.tst"},
            {ACT_CR_EMAIL_CHILD_PASSWORD_EDIT, L"1234567"},
            {ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT, L"1234576"},
        };
        for (const auto& t : typed) {
            const uint32_t edit = FrameGetChild(page, t.code);
            ASSERT_TRUE(edit) << t.code;
            CtlEditSetText(edit, t.text);
            FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
        }
        // Beside the bottom bar, points the pages leave cleared: a window of
        // another program mapped for a moment at the top-left corner must
        // not be read as part of the picture.
        const std::vector<Probe> bar = {
            {"bottom bar", 320, 470, ArtColour(164426, 0)},
            {"cleared left of the title", 108, 2, 0},
            {"cleared above the page", 60, 25, 0},
            {"cleared left of the page", 60, 200, 0},
        };
        std::vector<uint32_t> email;
        failure = vhtest::CatchAssertion([&] { email = Shot(bar); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        ASSERT_EQ(email.size(), (size_t)W * H);
        WriteShot("email", email);
        FrameDestroy(create);

        ActEdContentSetOps(&SAMPLE_ACCOUNT);
        uint32_t edit = 0;
        failure = vhtest::CatchAssertion(
            [&] { edit = FrameCreate(m_host, ACT_EDIT_STYLE_CONTENT_EMPTY, 2, ActEditProc, nullptr, nullptr); });
        ActEdContentSetOps(nullptr);
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        ASSERT_TRUE(FrameGetChild(edit, ACT_EDIT_CHILD_CONTENT));
        const std::vector<uint32_t> content = Shot(bar, &email);
        ASSERT_EQ(content.size(), (size_t)W * H);
        WriteShot("content", content);
        FrameDestroy(edit);
    }

    uint32_t m_host = 0;
    uint32_t m_screen = 0;
};

TEST_F(ActFrLoginDx9Test, LoginAndAccountScreensMatchTheirReferences) {
    for (const char* name : {"login", "eula", "matrix"})
        remove((std::string(VH_LOGIN_SHOT_DIR) + "/" + name + ".ppm").c_str());
    RandomSeed(154, 23);
    s_localRegion = 1;  // Korean default country, no auth connection
    Open();
    // The panel fades in over the ticks, which this test does not run: the
    // fade has run its course.
    ASSERT_TRUE(FrameGetChild(m_screen, ACT_FR_LOGIN_CHILD_MOTD));
    FrameSetOpacity(FrameGetChild(m_screen, ACT_FR_LOGIN_CHILD_MOTD), 1.0f);

    // The screen: the logo across the top, the message-of-the-day panel, the
    // rating notice in its border.
    const std::vector<Probe> screen = {
        {"logo", 320, 60, ArtColour(134737, 0)},
        {"message-of-the-day panel", 14, 154, ArtColour(164437, 0)},
        {"rating reason (the sheet's first cell)", 500, 220, ArtColour(106033, 0)},
        {"rating reason (the sheet's second cell)", 600, 220, ArtColour(106033, 1)},
        {"rating border, left", 453, 220, ArtColour(106034, 3)},
        {"rating border, below", 540, 294, ArtColour(106034, 7)},
        {"rating mark (third cell)", 497, 358, ArtColour(106033, 2)},
    };
    const std::vector<uint32_t> login = Shot(screen);
    ASSERT_EQ(login.size(), (size_t)W * H);
    WriteShot("login", login);

    // The agreement: territory 0's file in English.
    const char text[] = "Terms of use\r\nArticle one\r\nArticle two";
    HFile file = FileHandleOpen(ConstEulaGet(0)->files[0], FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    ASSERT_TRUE(FileHandleWrite(file, text, (unsigned)strlen(text)));
    FileHandleWaitWritten(file);
    HandleClose(file);
    const uint32_t none[3] = {0, 0, 0};
    LoggedIn(0, 0, none);
    ASSERT_TRUE(FrameGetChild(m_screen, ACT_FR_LOGIN_CHILD_EULA));
    const std::vector<uint32_t> eula = Shot(
        {
            {"logo", 320, 60, ArtColour(134737, 0)},
        },
        &login);
    ASSERT_EQ(eula.size(), (size_t)W * H);
    WriteShot("eula", eula);
    FrameNotifyParent(FrameGetChild(m_screen, ACT_FR_LOGIN_CHILD_EULA), 7, nullptr, nullptr);
    ASSERT_FALSE(FrameGetChild(m_screen, ACT_FR_LOGIN_CHILD_EULA));

    // The matrix card asking for cells 0, 40 and 80 (the agreement taken).
    const uint32_t cells[3] = {0, 40, 80};
    LoggedIn(ActFrLoginEulaVersion(0), 1, cells);
    ASSERT_TRUE(FrameGetChild(m_screen, ACT_FR_LOGIN_CHILD_MATRIX_CARD));
    const std::vector<uint32_t> matrix = Shot(
        {
            {"logo", 320, 60, ArtColour(134737, 0)},
        },
        &eula);
    ASSERT_EQ(matrix.size(), (size_t)W * H);
    WriteShot("matrix", matrix);

    // The account pages, on the same device (one a program).
    FrameDestroy(m_screen);
    DrawAccountPages();
}


}  // namespace
