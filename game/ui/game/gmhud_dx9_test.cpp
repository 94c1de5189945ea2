// The blurb and the help guide drawn through Direct3D 9 with the
// placeholder art of tools/content/make_ui_art.py packed into the test's
// archive, and read from the screen after the present at the rectangles
// their layouts gave them: the blurb's tooltip frame cells (faded in) and
// the help guide's search button face.
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/services/url.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "game/char/charsrv.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmagentdialogue.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmhelpguide.h"
#include "game/ui/game/gmhint.h"
#include "game/ui/uiframequeue.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/ppmshot.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

// Builds each widget as live frames, lets the layout pass place it, and compares screen pixels
// just inside its corners with the colours of the art expected there. The archive is filled before
// the forms and the screen start, since the art is read from it. Steps that may assert run inside
// CatchAssertion, which turns an assertion into a test failure naming its expression and place.
// The two widgets are drawn one after the other, and the first is destroyed before the second is
// made.
constexpr uint32_t HUD_DX9_CLEAR = 0xFF000000;
constexpr uint32_t HUD_DX9_TIP_ART = 143005;      // the tooltip frame's plain art
constexpr uint32_t HUD_DX9_BUTTON_ART = 134709;   // a standard button's second art, up

using HudDx9Probe = vhtest::Spot;

void ExpectProbes(vhtest::CtlScreen& screen, const std::vector<HudDx9Probe>& probes, const char* shotName) {
    vhtest::DrawAndExpectSpots(screen, HUD_DX9_CLEAR, probes, 9, shotName);
}

// Meaningful only after a layout pass, and only for a live frame, as the looked-up frame is used
// unchecked. (x0, y0) is the bottom-left corner, because y grows upwards.
FrameRect HudDx9Rect(uint32_t frameId) {
    return FrameFromId(frameId)->geometry.frameRect;
}

TEST(GmHudDx9Test, BlurbAndHelpGuideAtTheirRectangles) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_gmhud_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    // A missing or thinned-out art folder stops the test here instead of showing up later as wrong
    // colours.
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    wchar_t forms[3];
    ASSERT_TRUE(FileIdToPath(96337, forms));
    FrameLoadForms(forms);
    auto props = std::make_unique<evtest::BareContext>();
    props->SetClock(0);
    vhtest::CtlScreen screen;
    bool started = false;
    // Starting can fail in two ways, by an assertion or by returning false, and each has its own
    // check.
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(true); });
    ASSERT_FALSE(startFailure) << startFailure->expression << " at " << startFailure->path << ":" << startFailure->line;
    ASSERT_TRUE(started);
    GmContextCreate();
    UrlSetLanguage(0);
    // Reset here and again at the end, so no queue state crosses into or out of this test.
    IUiFrameQueueReset();
    FrameSetMouseFlags(1, 0, 0xFF);

    // The blurb with one line, faded in.
    uint32_t queue = 0, blurb = 0;
    // Kept in a named string because the info record carries only a pointer to its characters.
    const std::wstring line = TextEncode(8, {{TEXT_PARAM_STR1, L"Lorem"}});
    const auto blurbFailure = vhtest::CatchAssertion([&] {
        uint32_t priority = 0;
        queue = FrameCreate(0, 0, 94, UiFrameQueueProc, &priority, L"Blurb");
        FrameSetRect(queue, {20, 20}, {200, 120});
        UiPlacementItemCreate item = {0, 0, GmBlurbItemProc, nullptr};
        // The queue writes the new frame's id to blurb, which stays 0 if no entry was made. The
        // entry has to exist before the line is broadcast, or it would not hear it.
        FrameSendMessage(queue, UI_QUEUE_MSG_ADD_ENTRY, &item, &blurb);
        CharMsgInfoLine info = {line.c_str(), 0};
        FrameBroadcastMessage(CHAR_MSG_INFO_LINE, &info, nullptr);
        FrameLayoutPass();
        // Moves time on so that the blurb is faded in; half-faded art would mix with the black
        // clear colour and miss the expected one.
        IFrameContentUpdate(1.1f);
    });
    ASSERT_FALSE(blurbFailure) << blurbFailure->expression << " at " << blurbFailure->path << ":" << blurbFailure->line;
    ASSERT_TRUE(blurb);
    const FrameRect b = HudDx9Rect(blurb);
    // The probes stand 3 pixels inside opposite corners, so a collapsed blurb would make them meet
    // or cross. At 40 wide they are still 34 apart.
    ASSERT_GT(b.x1 - b.x0, 40.0f);
    ASSERT_GT(b.y1 - b.y0, 20.0f);
    // Two opposite corners with different cells, 6 and 2, also catch a frame drawn upside down or
    // mirrored.
    ExpectProbes(screen,
                 {{"blurb bottom-left", (int)b.x0 + 3, (int)b.y0 + 3, vhtest::UiArtColour(HUD_DX9_TIP_ART, 6)},
                  {"blurb top-right", (int)b.x1 - 3, (int)b.y1 - 3, vhtest::UiArtColour(HUD_DX9_TIP_ART, 2)}},
                 "hud_blurb.ppm");
    FrameDestroy(queue);

    // The help guide over the screen: its search button's face.
    uint32_t guide = 0;
    const auto guideFailure = vhtest::CatchAssertion([&] {
        guide = FrameCreate(0, 0x20, 34, HelpGuideProc, nullptr, L"HelpGuide");
        FrameSetRect(guide, {0, 0}, {(float)vhtest::CtlScreen::W, (float)vhtest::CtlScreen::H});
        FrameLayoutPass();
    });
    ASSERT_FALSE(guideFailure) << guideFailure->expression << " at " << guideFailure->path << ":" << guideFailure->line;
    // The rectangle comes from the button child, not from the guide, which fills the screen.
    const FrameRect s = HudDx9Rect(FrameGetChild(guide, HELP_GUIDE_CHILD_SEARCH_BUTTON));
    ASSERT_GE(s.x1 - s.x0, 100.0f);
    ASSERT_GT(s.y1 - s.y0, 8.0f);
    ExpectProbes(screen,
                 {{"search button bottom-left", (int)s.x0 + 3, (int)s.y0 + 3, vhtest::UiArtColour(HUD_DX9_BUTTON_ART, 6)}},
                 "hud_helpguide.ppm");
    FrameDestroy(guide);

    screen.Stop();
    GmContextDestroy();
    IUiFrameQueueReset();
    IFrameFormReset();
    // Released by hand, because its destructor would otherwise run only after the archive's
    // TearDown.
    props.reset();
    archive.TearDown();
}

}  // namespace
