// The root frame on a recording device in a bare event context, shared by
// the folder's frame tests (the program registers the default archive).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/os/oswindow.h"
#include "base/rtl/handle.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/frame/frame_int.h"
#include "engine/event/event_test.h"
#include "engine/gr/evtgr.h"
#include "engine/gr/grdev_int.h"
#include "game/comm/comm.h"
#include "game/pref/prapi.h"
#include "game/pref/prapi_int.h"
#include "game/ui/uiapi.h"
#include "game/ui/uicontext.h"
#include "game/ui/uigame_int.h"
#include "game/ui/uidistrictcountscontext.h"
#include "game/ui/uidistrictcountscontext_int.h"
#include "game/ui/uilanguage.h"
#include "game/ui/game/gmhudstat.h"
#include "game/ui/uipregame.h"
#include "game/ui/uiroot.h"
#include "game/ui/uiroot_int.h"
#include "testsupport/archivefixture.h"
#include "testsupport/fakedownload.h"
#include "testsupport/logcapture.h"
#include "testsupport/recddi.h"
#include "testsupport/vh_test.h"

namespace {

std::vector<std::string> s_opened;
int32_t s_minutes;

const UiRootTestHooks ROOT_HOOKS = {
    []() { return s_minutes; },
    [](const char* url) {
        s_opened.push_back(url);
        return true;
    },
};

// A free region (unless a case sets another), no game screen, French as the
// user's language.
int32_t s_territory;
uint32_t s_state;
const UiLanguageTestHooks LANGUAGE_HOOKS = {
    []() { return s_territory; },
    []() { return s_state; },
    []() { return 2; },
};

// The Game frame's pre-game scene in the root's tests: an empty frame on
// the login screen (the scene itself has its own tests, and one scene
// exists at a time).
int QuietPregameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == UI_PREGAME_MSG_GET_STATE) {
        *static_cast<uint32_t*>(out) = UI_PREGAME_STATE_LOGIN;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}
const UiGameTestHooks QUIET_GAME_HOOKS = {QuietPregameProc, nullptr, nullptr, nullptr};

// The lines the chat posts to its windows (0x1000007E), {channel, text},
// through a frame of the root that listens to them.
std::vector<std::pair<uint32_t, std::wstring>> s_chatLines;
inline int ChatLineProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == COMM_MSG_LINE && param) {
        const auto* line = static_cast<const CommChatLine*>(param);
        s_chatLines.emplace_back(line->channel, line->text ? line->text : L"");
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}
inline void RecordChatLines(uint32_t root) {
    s_chatLines.clear();
    const uint32_t frame = FrameCreate(root, 0, 30, ChatLineProc, nullptr, nullptr);
    FrameRegisterBroadcast(frame, COMM_MSG_LINE);
}

// The root frame, its device and the recording file client, started and
// stopped on a given event context: the fixture below and the live tests
// share it.
class UiRootFrames {
protected:
    void StartFrames() {
        s_opened.clear();
        s_minutes = 0;
        s_territory = 0;
        s_state = UI_STATE_NONE;
        // The screens' requests reach a recording file client.
        m_download.Install();
        UiRootSetTestHooks(&ROOT_HOOKS);
        UiLanguageSetTestHooks(&LANGUAGE_HOOKS);
        if (!m_ownGameHooks)
            UiGameSetTestHooks(&QUIET_GAME_HOOKS);
        IUiLanguageReset();
        IPrefReset();
        PrefLoad();
        IGrDeviceResetInterface();
        if (!m_interface)
            m_rec = std::make_unique<vhtest::CRecordingDdi>();
        m_device = GrDeviceCreate(m_interface, 0, nullptr);
        GrDeviceSetDefault(GrDeviceFromHandle(m_device));
        if (m_interface) {
            // A real back end draws into a window of the given size.
            GrDevice* device = GrDeviceFromHandle(m_device);
            GrDeviceSetMode(device, GR_MODE_WINDOWED);
            GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 10, m_windowWidth);
            GrDeviceSetModeMetric(device, GR_MODE_WINDOWED, 11, m_windowHeight);
        }
        FrameInit(GrDeviceFromHandle(m_device));
        UiLanguageRegisterTextFiles();
        UiContextCreate();
        OsSetAppTitle(nullptr, 0);
        DnStatEnable(false);
        UiCreateRoot();
        m_statsAllowed = DnStatIsEnabled() ? 1 : 0;
        m_root = FrameGetChild(0, 0);
    }
    // The event context the frames ran on stays (its owner ends it).
    void StopFrames(EventContext* context) {
        // The client's end: the quit event lets its handlers free what they
        // hold (the message dialogs' icons) before the frames and device go.
        EventDispatch(context, EVENT_QUIT, 0, nullptr, false, true);
        FrameShutdown();
        UiContextDestroy();
        // The event system gives the frames' device back at its exit, which
        // a bare context never reaches.
        if (EvtGrGetDevice())
            EvtGrRelease();
        HandleClose(m_device);
        m_rec.reset();
        IGrDeviceResetInterface();
    }
    void ForgetHooks() {
        IPrefReset();
        IUiLanguageReset();
        UiLanguageSetTestHooks(nullptr);
        UiRootSetTestHooks(nullptr);
        if (!m_ownGameHooks)
            UiGameSetTestHooks(nullptr);
        m_download.Uninstall();
    }

    std::unique_ptr<vhtest::CRecordingDdi> m_rec;
    HGrDevice m_device = nullptr;
    uint32_t m_root = 0;
    size_t m_statsAllowed = 0;  // the download statistics allowed at the root's start
    bool m_ownGameHooks = false;  // the test sets the Game frame's hooks itself
    // Set before SetUp to draw through a real back end (GR_INTERFACE_DIRECT3D)
    // in a window of this size; 0 is the recording device.
    uint32_t m_interface = 0;
    uint32_t m_windowWidth = 0, m_windowHeight = 0;
    vhtest::FakeDownloadClient m_download;
};

class UiRootFrameTest : public ::testing::Test, protected UiRootFrames {
protected:
    void SetUp() override {
        const auto failure = vhtest::CatchAssertion([this] { Start(); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":"
                              << failure->line;
        ASSERT_TRUE(m_root);
    }
    void Start() {
        m_context = std::make_unique<evtest::BareContext>();
        m_context->SetClock(0);
        StartFrames();
    }
    void TearDown() override {
        StopFrames(m_context->Get());
        m_context.reset();
        ForgetHooks();
    }

    int Key(uint32_t msg, uint32_t key, uint32_t modifiers) {
        FrameMsgKey k = {key, 0, modifiers};
        return Send(msg, &k);
    }

    // A frame system message to the root.
    int Send(uint32_t msg, void* param) {
        return IFrameSend(FrameFromId(m_root), msg, param, nullptr);
    }

    // The display as the back end reports it: the mode and its size.
    void SetDisplay(uint32_t mode, uint32_t width, uint32_t height, uint32_t borderless) {
        const uint32_t id = GrDeviceGetDefaultId();
        IGrDeviceSetModeMetric(id, mode, 10, width, 0);
        IGrDeviceSetModeMetric(id, mode, 11, height, 0);
        IGrDeviceSetModeMetric(id, mode, 16, borderless, 0);
        IGrDeviceSetMode(id, mode, 0);
    }

    std::unique_ptr<evtest::BareContext> m_context;
};

}  // namespace
