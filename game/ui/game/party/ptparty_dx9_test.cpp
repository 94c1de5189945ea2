// The join panel with two invitations, and an assist button and a
// commander button beside it, drawn through Direct3D 9 with the placeholder
// art of tools/content/make_ui_art.py packed into the test's archive, and
// read from the screen after the present at the rectangles the layouts gave
// the frames. Each placeholder cell has a colour of its own
// (vhtest::UiArtColour repeats the generator's rule): the selected
// invitation row shows the centre cell of the selection frame, Accept and
// Decline the centre cell of the enabled button face, the active assist
// button on the left its cell 2, the unchecked commander button its cell 0.
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/prop.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/event/event_test.h"
#include "engine/frame/frame_int.h"
#include "game/mission/missioncli_int.h"
#include "game/party/partycli_int.h"
#include "game/ui/controls/uictlbtn_int.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/party_int.h"
#include "game/ui/uiart_int.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/missionseam.h"
#include "testsupport/ppmshot.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

constexpr uint32_t PT_DX9_CLEAR = 0xFF000000;

struct PtDx9Probe {
    const char* what;
    uint32_t frame;
    uint32_t art, cell;
    int x, y;  // the frame's centre on the screen
};

// An unpacked party server message: the id, then a slot per field.
void PtDx9Feed(std::initializer_list<uint32_t> words) {
    std::vector<uint32_t> message(words);
    IPartyDispatch(reinterpret_cast<const uint8_t*>(message.data()), nullptr);
}

void ExpectShown(vhtest::CtlScreen& screen, std::vector<PtDx9Probe> probes, const char* shotName) {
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
    vhtest::DrawAndExpectSpots(screen, PT_DX9_CLEAR, spots, 9, shotName);
}

TEST(PtPartyDx9Test, InvitationRowJoinPanelAndButtonsAtTheirRectangles) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_ptparty_dx9_archive");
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
    FrameSetMouseFlags(1, 0, 0xFF);

    // An outpost; the own party 7 may form; parties 20 and 21 invite it.
    PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
    PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
    unsigned rows = 0;
    IPartyGetRecvRows(&rows);
    MissionSeamReset();
    MissionSeamGet()->map = 0;
    MissionSeamApply();
    IMissionCliGetContext()->playerId = 10;
    for (uint32_t party : {7u, 20u, 21u}) {
        PtDx9Feed({465, party});
        PtDx9Feed({458, party, party == 7 ? 10u : party + 10, 0});
        PtDx9Feed({466, party});
    }
    PtDx9Feed({433, 7, 1});
    PtDx9Feed({452, 20});
    PtDx9Feed({452, 21});

    uint32_t panel = 0, assist = 0, commander = 0;
    const auto failure = vhtest::CatchAssertion([&] {
        panel = FrameCreate(0, 0, 5, PtJoinPanelProc, nullptr, L"Join");
        FrameSetRect(panel, {4, 40}, {200, 150});
        assist = FrameCreate(0, 0, 6, PtAssistButtonProc, nullptr, L"Assist");
        FrameSendMessage(assist, PT_ASSIST_MSG_SET_ACTIVE, (void*)1, nullptr);
        FrameSetRect(assist, {220, 150}, {32, 16});
        commander = FrameCreate(0, 0, 7, PtAgentCommanderBtnProc, nullptr, L"Commander");
        FrameSetRect(commander, {220, 100}, {20, 20});
        FrameLayoutPass();
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    const uint32_t roster = CtlViewGetPage(FrameGetChild(panel, PT_JOIN_CHILD_VIEW));
    const uint32_t entry = CtlFrameListGetItemFrameId(FrameGetChild(roster, PT_ROSTER_CHILD_INVITES_IN), 20);
    ASSERT_TRUE(entry);
    const uint32_t selection = FrameGetChild(entry, PT_ENTRY_CHILD_SELECTION);
    ASSERT_TRUE(selection);
    FrameRect grown = {};
    const uint32_t selectionArt = IUiArtSelectionFrame(FrameFromId(selection)->geometry.frameRect, true, false, &grown);
    ASSERT_TRUE(selectionArt);
    const uint32_t faceArt = IUiCtlBtnFaceArt(0, false, true, false);
    ExpectShown(screen, {
        {"selected invitation", selection, selectionArt, 4, 0, 0},
        {"accept", FrameGetChild(panel, PT_JOIN_CHILD_ACCEPT), faceArt, 4, 0, 0},
        {"decline", FrameGetChild(panel, PT_JOIN_CHILD_DECLINE), faceArt, 4, 0, 0},
        {"assist", assist, PT_ART_ASSIST_ICONS, 2, 0, 0},
        {"commander", commander, PT_ART_COMMANDER_BUTTON, 0, 0, 0},
    }, "ptjoin.ppm");
    FrameDestroy(panel);
    FrameDestroy(assist);
    FrameDestroy(commander);

    screen.Stop();
    MissionSeamReset();
    IMissionCliGetContext()->playerId = 0;
    PartyCliContextDestroy(PropGet(PROP_SLOT_PARTY));
    PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
    IFrameFormReset();
    props.reset();
    archive.TearDown();
}

}  // namespace
