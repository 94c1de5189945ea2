// The character selection drawn through the real Direct3D 9 back end and
// read from the screen after the present: four characters on four cards,
// each card's face the render target its figure is drawn into, the info
// panel of the selected character, the buttons and lists. The placeholder
// art of tools/content/make_ui_art.py (each cell a flat colour of its own),
// a form file of this test and generated figures (a fan of triangles per
// character, its size by the character's place) paint everything. The
// picture goes to shots/select.ppm, which tools/checks/check_login_screens.py
// compares with the committed reference image (game/ui/char/testdata).
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/gr/gr.h"
#include "engine/gr/grtrans.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcapistate_int.h"
#include "game/ui/char/uicharselect.h"
#include "game/ui/char/uicharsummary.h"
#include "game/ui/char/uichmodel_int.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/dx9pump.h"
#include "testsupport/figureenv.h"
#include "testsupport/missionseam.h"
#include "testsupport/ppmshot.h"
#include "testsupport/uiartcolour.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif
#ifndef VH_SELECT_SHOT_DIR
#error "VH_SELECT_SHOT_DIR names the folder the pictures go to"
#endif

namespace {

::testing::Environment* const s_uiCharSelectDx9Archive =
    ::testing::AddGlobalTestEnvironment(new vhtest::DefaultArchiveEnvironment(L"vh_select_screen_archive"));

constexpr uint32_t UICHARSELECTDX9_W = 640, UICHARSELECTDX9_H = 480;
constexpr uint32_t UICHARSELECTDX9_FORMS_FILE_ID = 96337;
// The enabled button's face art (game/ui/controls/uictlbtn.cpp).
constexpr uint32_t UICHARSELECTDX9_BUTTON_ART = 134705;

const wchar_t UICHARSELECTDX9_FORMS[] =
    L"\xfeff[UiCharSelect]\r\nDefSize=640,480\r\n"
    L"Info=10,10,220,120,LT\r\n"
    L"TxtCharRestrict=10,136,220,40,LT\r\n"
    L"SlotCount=420,10,210,18,LT\r\n"
    L"SortLabel=420,32,60,18,LT\r\n"
    L"Sort=484,32,146,18,LT\r\n"
    L"Selector=0,200,640,230,LT\r\n"
    L"Logout=10,440,90,28,LT\r\n"
    L"EditAcct=104,440,90,28,LT\r\n"
    L"CharDelete=198,440,90,28,LT\r\n"
    L"CharRename=292,440,90,28,LT\r\n"
    L"CharCreate=386,440,80,28,LT\r\n"
    L"CharCreateNoChar=386,440,80,28,LT\r\n"
    L"StatusOverride=470,444,70,20,LT\r\n"
    L"Play=544,440,90,28,LT\r\n"
    L"PlayNoChar=544,440,90,28,LT\r\n";

uint32_t UiCharSelectDx9ArtColour(uint32_t art, uint32_t cell) {
    return vhtest::UiArtColour(art, cell) & 0xffffffu;
}

struct UiCharSelectDx9Probe {
    const char* what;
    int x, y;
    uint32_t rgb;
};

uint32_t UiCharSelectDx9Pixel(const std::vector<uint32_t>& picture, int x, int y) {
    return picture[(size_t)y * UICHARSELECTDX9_W + (size_t)x] & 0xffffff;
}

bool UiCharSelectDx9Near(uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16}) {
        const int a = (int)(got >> shift & 0xff), b = (int)(want >> shift & 0xff);
        if (a - b > 9 || b - a > 9)
            return false;
    }
    return true;
}

bool UiCharSelectDx9Shown(const std::vector<uint32_t>& picture, const std::vector<UiCharSelectDx9Probe>& probes) {
    if (picture.size() != (size_t)UICHARSELECTDX9_W * UICHARSELECTDX9_H)
        return false;
    for (const UiCharSelectDx9Probe& p : probes)
        if (!UiCharSelectDx9Near(UiCharSelectDx9Pixel(picture, p.x, p.y), p.rgb))
            return false;
    return true;
}

void UiCharSelectDx9WriteFile(uint32_t id, const void* data, unsigned bytes) {
    uint32_t error = 0;
    HFile file = FileHandleOpenId(id, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file) << id << ": " << error;
    ASSERT_TRUE(FileHandleWrite(file, data, bytes));
    FileHandleWaitWritten(file);
    HandleClose(file);
}

// The figures: one graphics model each, a white fan whose height grows with
// the figure's place, standing about the spot the card's camera looks at.
std::vector<HGrModel> s_uiCharSelectDx9Figures;

HGrModel UiCharSelectDx9Figure(uint32_t place) {
    const float top = -60.0f - 10.0f - 8.0f * (float)place;
    const float vertices[] = {-30, 0, -20, 0, 0, 30, 0, -20, 1, 0, 0, 0, top, 0.5f, 1, -15, 0, -60, 0, 0.5f,
                              15, 0, -60, 1, 0.5f};
    // Both windings: seen from either side.
    const uint16_t indices[] = {0, 1, 2, 0, 1, 3, 3, 4, 2, 2, 1, 0, 3, 1, 0, 2, 4, 3};
    HGrGeoset geoset = GrGeosetCreate(5, GR_VERTEX_XYZ_UV, vertices, 18, indices, 0);
    const GrColor colour = {0xFFFFFFFF - 0x303000 * place};
    HGrMaterial material = GrBuildMaterialColor(&colour, 0, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    HandleClose(material);
    // Standing where it was made.
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrModelSetTransform(model, 0);
    return model;
}

// A figure's look (its place) gives its fan.
HGrModel UiCharSelectDx9Draw(uint32_t place) {
    return place < s_uiCharSelectDx9Figures.size() ? s_uiCharSelectDx9Figures[place] : nullptr;
}

// The pre-game scene's place: gives each listed figure its look, as the
// scene does, and takes the other notifications.
int UiCharSelectDx9HostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *static_cast<const FrameMsgNotify*>(param);
        if (n.notifyId == UI_CHARSELECT_NOTIFY_ADD_SLOT) {
            const auto* add = static_cast<const UiCharSelectAddSlot*>(n.param);
            if (add->entry && add->model) {
                UiCharSummary s;
                UiCharSummaryInit(&s);
                UiCharSummaryDecode(&s, add->entry->summaryBytes, add->entry->summary, nullptr);
                UichmodelSetAppearance(add->model, s.appearance);
            }
        }
        if (n.notifyId >= FRAME_NOTIFY_EX)
            return 1;
    }
    return FrameDefProc(hdr, param, out);
}

GcCharSummary UiCharSelectDx9Character(const wchar_t* name, uint32_t place) {
    GcCharSummary record = {};
    StrCopy(record.name, name, GC_NAME_CHARS);
    UiCharSummary s;
    UiCharSummaryInit(&s);
    // The place in the appearance word's first slot; profession 1.
    s.appearance = place | (1u << 20);
    s.level = 10 + place;
    s.mapId = 20 + 30 * place;
    std::vector<uint8_t> bytes;
    UiCharSummaryEncode(&s, &bytes);
    record.summaryBytes = (uint32_t)bytes.size();
    memcpy(record.summary, bytes.data(), bytes.size());
    return record;
}

class UiCharSelectDx9Test : public UiRootFrameTest {
protected:
    void SetUp() override {
        m_interface = GR_INTERFACE_DIRECT3D;
        m_windowWidth = UICHARSELECTDX9_W;
        m_windowHeight = UICHARSELECTDX9_H;
        uint32_t failed = 0;
        ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
        ASSERT_EQ(failed, 0u);
        UiCharSelectDx9WriteFile(UICHARSELECTDX9_FORMS_FILE_ID, UICHARSELECTDX9_FORMS,
                                 (unsigned)(wcslen(UICHARSELECTDX9_FORMS) * sizeof(wchar_t)));
        UiRootFrameTest::SetUp();
        IFrameSetScreenMetrics({(float)UICHARSELECTDX9_W, (float)UICHARSELECTDX9_H}, 1.0f);
        FrameSetRect(m_root, {0, 0}, {(float)UICHARSELECTDX9_W, (float)UICHARSELECTDX9_H});
        FrameDefineFont(0, 0, 0, 0, {8, 16}, 0, nullptr, nullptr);
        wchar_t forms[3];
        FileIdToPath(UICHARSELECTDX9_FORMS_FILE_ID, forms);
        FrameLoadForms(forms);
        m_oldEnv = UichmodelSetEnv(vhtest::FigureEnv(UiCharSelectDx9Draw));
        for (uint32_t place = 0; place < 4; ++place)
            s_uiCharSelectDx9Figures.push_back(UiCharSelectDx9Figure(place));
        IGcApiReset();
        g_gcApiCharacters.Truncate(0);
        MissionSeamSetChapterMasks(0xFF, 0xFF);
        m_host = FrameCreate(m_root, 0, 90, UiCharSelectDx9HostProc, nullptr, nullptr);
        FrameSetRect(m_host, {0, 0}, {(float)UICHARSELECTDX9_W, (float)UICHARSELECTDX9_H});
    }
    void TearDown() override {
        IGcApiReset();
        g_gcApiCharacters.Truncate(0);
        IGcApiSetProducts(nullptr, 0);
        MissionSeamReset();
        auto failure = vhtest::CatchAssertion([&] { UiRootFrameTest::TearDown(); });
        EXPECT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        UichmodelSetEnv(m_oldEnv);
        for (HGrModel figure : s_uiCharSelectDx9Figures)
            HandleClose(figure);
        s_uiCharSelectDx9Figures.clear();
        IFrameFormReset();
        vhtest::Dx9Shutdown();
    }

    // Pixels of the selector (rows 200-429) in the grey of a card's face
    // around its figure: the cards as they have faded in over the strip.
    static uint32_t CardPixels(const std::vector<uint32_t>& pixels) {
        uint32_t faces = 0;
        for (uint32_t y = 200; y < 430 && pixels.size() == (size_t)UICHARSELECTDX9_W * UICHARSELECTDX9_H; ++y)
            for (uint32_t x = 0; x < UICHARSELECTDX9_W; ++x)
                faces += UiCharSelectDx9Near(pixels[(size_t)y * UICHARSELECTDX9_W + x] & 0xffffff, 0x1b1b1b);
        return faces;
    }

    std::vector<uint32_t> Shot(const std::vector<UiCharSelectDx9Probe>& probes) {
        GrDevice* device = GrDeviceFromHandle(m_device);
        void* window = GrDeviceGetWindow(device);
        EXPECT_TRUE(window);
        if (!window)
            return {};
        uint32_t shownW = 0, shownH = 0;
        std::vector<uint32_t> last;
        // A twentieth of a second a picture, as the frame loop gives it: the
        // cards fade in and slide to their places, and the figures are drawn
        // into their targets.
        auto frame = [&] {
            const GrColor clear = {0xff000000};
            GrDeviceClear(device, GR_CLEAR_COLOR, &clear);
            FrameLayoutPass();
            FrameMsgPreRender pre = {0.05f};
            IFrameBroadcast(FRAME_MSG_PRE_RENDER, &pre, nullptr);
            IFrameContentUpdate(0);
            IFrameRenderDraw(0.05f);
            GrDeviceEndFrame(device);
            vhtest::Dx9PumpMessages();
        };
        // Ten seconds of frames bring everything to rest first: two equal
        // read-backs alone could be one stale screen read twice on a busy
        // machine, while the cards were still moving.
        for (int i = 0; i < 200; ++i)
            frame();
        std::vector<uint32_t> shown = vhtest::PresentUntilShown(
            window, frame,
            [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
                const bool settled = pixels == last;
                last = pixels;
                return w == UICHARSELECTDX9_W && h == UICHARSELECTDX9_H && settled &&
                       UiCharSelectDx9Shown(pixels, probes) && CardPixels(pixels) >= kCardPixels;
            },
            &shownW, &shownH);
        EXPECT_EQ(shownW, UICHARSELECTDX9_W);
        EXPECT_EQ(shownH, UICHARSELECTDX9_H);
        EXPECT_GE(CardPixels(shown), kCardPixels) << "the four cards";
        for (const UiCharSelectDx9Probe& p : probes) {
            if (shown.size() == (size_t)UICHARSELECTDX9_W * UICHARSELECTDX9_H) {
                EXPECT_TRUE(UiCharSelectDx9Near(UiCharSelectDx9Pixel(shown, p.x, p.y), p.rgb))
                    << p.what << ": " << std::hex << UiCharSelectDx9Pixel(shown, p.x, p.y) << " for " << p.rgb;
            }
        }
        return shown;
    }

    // Four cards of at least 60 x 80 pixels each.
    static constexpr uint32_t kCardPixels = 4 * 60 * 80;
    uint32_t m_host = 0;
    const UichmodelEnv* m_oldEnv = nullptr;
};

TEST_F(UiCharSelectDx9Test, TheScreenWithFourCardsMatchesItsReference) {
    const std::string path = std::string(VH_SELECT_SHOT_DIR) + "/select.ppm";
    remove(path.c_str());
    RandomSeed(23, 110);
    const wchar_t* names[] = {L"Aldric Varn", L"Mira Holt", L"Tobin Ash", L"Wren Dale"};
    for (uint32_t place = 0; place < 4; ++place)
        g_gcApiCharacters.Add(UiCharSelectDx9Character(names[place], place));
    // Two bought slots: four slots, all taken.
    const uint32_t slots = 1u | 2u << 16;
    IGcApiSetProducts(&slots, 1);
    StrCopy(g_gcApiCurrentCharacter, L"Mira Holt", GC_NAME_CHARS);
    uint32_t screen = 0;
    const auto failure = vhtest::CatchAssertion(
        [&] { screen = FrameCreate(m_host, 0, 3, UiCharSelectProc, nullptr, L"UiCharSelect"); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ASSERT_TRUE(screen);
    FrameSetRect(screen, {0, 0}, {(float)UICHARSELECTDX9_W, (float)UICHARSELECTDX9_H});
    // The fades have run their course (this test runs no ticks).
    FrameSetOpacity(screen, 1.0f);
    if (const uint32_t info = FrameGetChild(screen, UI_CHARSELECT_CHILD_INFO))
        FrameSetOpacity(info, 1.0f);
    // The Log Out button's face (its left middle cell) and the cleared top
    // corners.
    const std::vector<UiCharSelectDx9Probe> probes = {
        {"Log Out button", 12, 454, UiCharSelectDx9ArtColour(UICHARSELECTDX9_BUTTON_ART, 3)},
        {"top-left corner", 2, 2, 0},
        {"top-right corner", UICHARSELECTDX9_W - 3, 2, 0},
    };
    std::vector<uint32_t> picture;
    const auto drawn = vhtest::CatchAssertion([&] { picture = Shot(probes); });
    ASSERT_FALSE(drawn) << drawn->expression << " at " << drawn->path << ":" << drawn->line;
    ASSERT_EQ(picture.size(), (size_t)UICHARSELECTDX9_W * UICHARSELECTDX9_H);
    vhtest::WritePpmShot(path, picture, UICHARSELECTDX9_W, UICHARSELECTDX9_H);
    FrameDestroy(screen);
}

}  // namespace
