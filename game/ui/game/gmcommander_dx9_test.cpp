// A hero commander and the vote dialog drawn through Direct3D 9 with the
// placeholder art of tools/content/make_ui_art.py packed into the test's
// archive, and read from the screen after the present at the rectangles the
// dialogs' layouts gave their children. Each placeholder cell has a colour
// of its own (vhtest::UiArtColour repeats the generator's rule): a mode
// button shows cell 2 x mode of the mode art (no hero: none is current),
// the target button without a hero the disabled cell 2, the vote dialog's
// picture cell 1 of its art.
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmcommander.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/game/gmvote.h"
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

constexpr uint32_t GM_CMD_DX9_CLEAR = 0xFF000000;

struct GmCmdDx9Probe {
    const char* what;
    uint32_t frame;
    uint32_t art, cell;
    int x, y;  // the frame's centre on the screen
};

// Draws until every probe shows its cell's colour at the centre of its
// frame, then checks each (the picture goes to shotName for a look).
void ExpectShown(vhtest::CtlScreen& screen, std::vector<GmCmdDx9Probe> probes, const char* shotName) {
    for (auto& p : probes) {
        ASSERT_NE(p.frame, 0u) << p.what;
        const FrameRect r = FrameFromId(p.frame)->geometry.frameRect;
        ASSERT_GT(r.x1 - r.x0, 8.0f) << p.what;
        ASSERT_GT(r.y1 - r.y0, 8.0f) << p.what;
        p.x = (int)((r.x0 + r.x1) / 2);
        p.y = (int)((r.y0 + r.y1) / 2);
    }
    std::vector<vhtest::Spot> spots;
    for (const auto& p : probes)
        spots.push_back({p.what, p.x, p.y, vhtest::UiArtColour(p.art, p.cell)});
    vhtest::DrawAndExpectSpots(screen, GM_CMD_DX9_CLEAR, spots, 9, shotName);
}

TEST(GmCommanderDx9Test, ModeTargetAndVotePictureAtTheirRectangles) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_gmcommander_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    wchar_t forms[3];
    ASSERT_TRUE(FileIdToPath(96337, forms));
    FrameLoadForms(forms);
    auto props = std::make_unique<evtest::BareContext>();
    props->SetClock(0);
    vhtest::CtlScreen screen;
    bool started = false;
    const auto startFailure = vhtest::CatchAssertion([&] { started = screen.Start(true); });
    ASSERT_FALSE(startFailure) << startFailure->expression << " at " << startFailure->path << ":" << startFailure->line;
    ASSERT_TRUE(started);
    GmContextCreate();
    // The vote dialog reads its reason from the preferences.
    ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 1);
    PrefLoad();
    FrameSetMouseFlags(1, 0, 0xFF);

    // Each dialog alone on the small screen, the commander first.
    uint32_t commander = 0;
    const auto failure = vhtest::CatchAssertion([&] {
        commander = FrameCreate(0, 0x20, 18, AgentCommanderProc, nullptr, L"AgentCommander0");
        FrameSetRect(commander, {4, 60}, {220, 92});
        FrameLayoutPass();
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ExpectShown(screen, {
        {"mode 0", FrameGetChild(commander, 0), GM_COMMANDER_ART_HERO_MODES, 0, 0, 0},
        {"mode 1", FrameGetChild(commander, 1), GM_COMMANDER_ART_HERO_MODES, 2, 0, 0},
        {"mode 2", FrameGetChild(commander, 2), GM_COMMANDER_ART_HERO_MODES, 4, 0, 0},
        {"target", FrameGetChild(commander, GM_AGENT_COMMANDER_CHILD_TARGET), GM_COMMANDER_ART_TARGET, 2, 0, 0},
    }, "commander.ppm");
    FrameDestroy(commander);

    uint32_t vote = 0;
    static GmVoteParam voteParam = {1, L"Rowan"};
    const auto voteFailure = vhtest::CatchAssertion([&] {
        vote = FrameCreate(0, 0x30, 74, VoteProc, &voteParam, L"Vote");
        FrameSubclass(vote, UiCtlDlgProc, 0);
        FrameSetRect(vote, {4, 4}, {310, 190});
        FrameLayoutPass();
    });
    ASSERT_FALSE(voteFailure) << voteFailure->expression << " at " << voteFailure->path << ":" << voteFailure->line;
    ExpectShown(screen, {{"vote picture", FrameGetChild(vote, GM_VOTE_CHILD_IMAGE), GM_VOTE_ART_FILE, 1, 0, 0}},
                "vote.ppm");
    FrameDestroy(vote);

    screen.Stop();
    IPrefReset();
    ParamSetFlag(PARAM_FLAG_PREFRESETLOCAL, 0);
    GmContextDestroy();
    IFrameFormReset();
    props.reset();
    archive.TearDown();
}

}  // namespace
