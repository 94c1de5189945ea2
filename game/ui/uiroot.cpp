// The root frame of the UI and the web pages it opens.
#include "game/ui/uiroot.h"

#include <cstring>
#include <string>

#include "base/os/oserr.h"
#include "base/os/oswindow.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "base/services/url.h"
#include "engine/controls/ctl.h"
#include "engine/dialog/dlgmsg.h"
#include "game/ui/controls/uictl.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "game/download/download.h"
#include "game/ui/game/gmhudstat.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msgconn.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/comm/comm.h"
#include "game/const/consttime.h"
#include "game/pref/prapi.h"
#include "game/ui/uiapi.h"
#include "game/ui/uicontext.h"
#include "game/ui/uigame.h"
#include "game/ui/uilanguage.h"
#include "game/ui/uiroot_int.h"
#include "game/ui/uiscreen.h"
#include "game/ui/uiscreenshot.h"

namespace {

// Runs the root frame of the UI: UiRootProc sends keys, timers, broadcasts and notifications from
// children to the functions above it, which share the file's static state. UiRootOnCreate sets
// that state up and UiRootOnDestroy clears it, with one root alive at a time. A web address
// travels from the UiOpenUrl functions by broadcast to OnOpenUrl, which launches it or asks first;
// the question's answer then comes back as a notification and works on the stored address. The
// periodic timers are set again by their own handlers. UiRatingProc is a separate frame that the
// root's rating timer creates and that removes itself.
constexpr uint32_t MINUTES_BETWEEN_NOTICES = 60;
constexpr uint32_t MINUTES_LONG_PLAY = 120;
// Seconds between checks, not between notices. A notice therefore appears at the first check at or
// after its hour and can be up to about five minutes late.
constexpr float PLAY_TIME_PERIOD = 300.0f;
constexpr uint32_t TEXT_PLAY_TIME = 31476;
constexpr uint32_t TEXT_PLAY_TIME_LONG = 31477;

constexpr uint32_t UI_ROOT_TEXT_YES = 23;
constexpr uint32_t UI_ROOT_TEXT_NO = 24;
constexpr uint32_t TEXT_URL_QUESTION = 68604;
constexpr uint32_t TEXT_URL_CONFIRM = 68605;
constexpr uint32_t TEXT_URL_WIKI = 69099;
constexpr uint32_t TEXT_ROOT_QUESTION = 87737;
// Chat-log lines: "<name>: <message>", an observer's, a sender with a tag.
constexpr uint32_t TEXT_CHAT_LINE = 1643;
constexpr uint32_t TEXT_CHAT_LINE_OBSERVER = 1644;
constexpr uint32_t TEXT_CHAT_SENDER_TAG = 2067;
// Their parameters: the name as literal text (or coded, with a tag), the
// message coded.
constexpr unsigned PARAM_NAME = TEXT_PARAM_STR1;
constexpr unsigned PARAM_TAG = TEXT_PARAM_STR1 + 1;
constexpr unsigned PARAM_CODED_NAME = TEXT_PARAM_CODED1;
constexpr unsigned PARAM_MESSAGE = TEXT_PARAM_CODED1 + 1;
constexpr uint32_t URL_QUESTION_STYLES = 0x2B000;
constexpr uint32_t ROOT_QUESTION_STYLES = 0x89000;

constexpr uint32_t BTN_EXIT_STYLES = 0x20000;
constexpr uint32_t BTN_RESTORE_STYLES = 0x1020000;
constexpr uint32_t BTN_MIN_STYLES = 0x820000;
constexpr int32_t GAME_LAYER = -1;
constexpr uint32_t CAPTION_NOTIFY_CLICK = FRAME_NOTIFY_EX;

constexpr uint32_t MOD_CTRL = 4;
// Holds the MOD_CTRL bit as well (6 = 4 + 2). OnKeyDown compares these two for equality, so an
// extra modifier makes the shortcut fail.
constexpr uint32_t MOD_CTRL_SHIFT = 6;
constexpr uint32_t DEBUG_MODE_HUD = 1;

constexpr uint32_t METRIC_POS_X = 6;
constexpr uint32_t METRIC_POS_Y = 7;
constexpr uint32_t METRIC_WIDTH = 10;
constexpr uint32_t METRIC_HEIGHT = 11;
constexpr uint32_t METRIC_BORDERLESS = 16;
constexpr uint32_t MODE_FULLSCREEN = 0;
constexpr uint32_t MODE_WINDOWED = 2;
// Below this size the text scale steps down.
constexpr uint32_t SMALL_WIDTH = 801;
// Both bounds are exclusive: 800 x 600 counts as small, 801 x 600 does not.
constexpr uint32_t SMALL_HEIGHT = 601;

// UI messages the root listens to.
constexpr uint32_t MSG_LEAVE_GAME_A = 0x10000013;
constexpr uint32_t MSG_LEAVE_GAME_B = 0x1000006F;
// The pre-game scene shows the character selection (the rating notice's
// timer starts) or the login screen (it stops).
constexpr uint32_t MSG_RATING_START = 0x10000142;
constexpr uint32_t MSG_RATING_STOP = 0x10000143;
// The four chat messages must stay consecutive, because the play-state handler registers them with
// a loop from the first to the last.
constexpr uint32_t MSG_CHAT_LINE = 0x1000007E;
constexpr uint32_t MSG_CHAT_LINE_AGENT = 0x1000007F;
constexpr uint32_t MSG_CHAT_LINE_NAMED = 0x10000080;
constexpr uint32_t MSG_CHAT_LINE_PLAYER = 0x10000081;
// Guild, guild member and party changes: the chat line's name set is built
// again.
constexpr uint32_t MSG_CHAT_NAME_CHANGES[] = {0x100000C9, 0x100000CA, 0x100000D6, 0x100000D7,
                                        0x100000D8, 0x10000112, 0x10000121, 0x10000126};
// Registered before the root creates its children; the chat-name changes, UI_MSG_OPEN_URL and
// FRAME_MSG_SCREEN_SIZE follow at the end of UiRootOnCreate.
constexpr uint32_t EARLY_BROADCASTS[] = {MSG_LEAVE_GAME_A,   MSG_LEAVE_GAME_B, UI_MSG_PLAY_STATE,
                                         UI_MSG_ENTER_GAME_DONE, MSG_RATING_START, MSG_RATING_STOP,
                                         UI_MSG_ROOT_ASK,    UI_MSG_ROOT_ANSWER, FRAME_MSG_UPDATE};

// The icons of the message boxes: three 64 x 64 images.
constexpr uint32_t FILE_MSGBOX_IMAGES = 144535;
// The caption of the system's own message boxes.
constexpr char APP_TITLE[] = "Varnholt";
constexpr FrameDims MSGBOX_IMAGE_DIMS = {64, 64};
constexpr FrameDims MSGBOX_ART_DIMS = {256, 64};
constexpr uint32_t MSGBOX_IMAGES = 3;
constexpr uint32_t MSGBOX_MATERIAL = 7;
constexpr uint32_t MSGBOX_STAGE_FLAGS = 18;

// Cursors 0 to 5: archive file and hot spot.
struct CursorArt {
    uint32_t fileId;
    int32_t hotspot[2];
};
// The position in this table is the cursor number passed to FrameSetCursorArt, so entries can't be
// reordered freely.
const CursorArt CURSORS[] = {{8957, {0, 0}},     {134682, {8, 0}},   {134688, {16, 16}},
                             {134690, {16, 16}}, {134692, {16, 16}}, {134694, {16, 16}}};

// Hot keys: key and registration flags.
const uint32_t HOT_KEYS[][2] = {{UI_KEY_SCREENSHOT, 5}, {UI_KEY_LANGUAGE, 5}, {UI_KEY_HIDE_UI, 41},
                                {UI_KEY_DEBUG, 33}};

// The graphs of the debug drawing, sampled every second: network traffic
// (bytes per second in and out), for game masters the ping, for account
// type 1 the server's load.
constexpr float NET_GRAPH_PERIOD = 1.0f;
constexpr uint32_t ACCOUNT_TYPE_SERVER_LOAD = 1;
// Shares the root's timer codes with UI_ROOT_TIMER_RATING and UI_ROOT_TIMER_PLAY_TIME and must
// differ from both.
constexpr uint32_t TIMER_NET_GRAPH = 2;
constexpr uint32_t QUEUE_FLUSH_MS_DEFAULT = 16;

// The hourly rating notice of territory 1: child 6 of the root, shown for
// a while on layer 1 when flag preference 18 (it has no name) is set.
constexpr float RATING_PERIOD = 3600.0f;
constexpr float RATING_FIRST = 1.0f;
constexpr uint32_t RATING_TERRITORY = 1;
constexpr uint32_t PREF_FLAG_RATING_NOTICE = 18;
constexpr uint32_t RATING_STYLES = 0x20;
constexpr int32_t RATING_LAYER = 1;
constexpr float RATING_FADE = 0.25f;
// How long the notice stays before it fades out and goes.
constexpr float RATING_SHOWN = 10.0f;
constexpr uint32_t RATING_TIMER_CLOSE = 0;
// Its art: the archive file of the server setting, by default the
// message-box images (a sheet every installation holds), drawn whole.
constexpr char RATING_ART_SETTING[] = "RatingArtFileId";
constexpr uint32_t RATING_ART_DEFAULT = FILE_MSGBOX_IMAGES;
constexpr FrameDims RATING_ART_DIMS = MSGBOX_ART_DIMS;
constexpr uint32_t RATING_ART_LAYER = 0;
constexpr uint32_t RATING_ART_MATERIAL = 7;
constexpr uint32_t RATING_ART_STAGE_FLAGS = 18;

// Number of live root frames. The assertions in UiRootOnCreate and UiRootOnDestroy step it and
// hold it to 0 or 1.
int s_count;
uint32_t s_rootId;
// Also the sign that the graphs were made: while it is null the debug key may create them and
// OnNetGraphTick does nothing.
HGrPerfGraph s_netGraph;
HGrPerfGraph s_pingGraph;
HGrPerfGraph s_cpuGraph;
bool s_uiHidden;
// Set by UI_MSG_ROOT_ASK, replaced by 1 when the player accepts, and read back through
// UI_MSG_ROOT_ANSWER.
uint32_t s_questionValue;
// The address the web-page question is about.
std::string s_url;
// Not owned here. Null, or a null member, selects the real clock or the real way of opening an
// address.
const UiRootTestHooks* s_uiRootHooks;

int32_t NowMinutes() {
    return s_uiRootHooks && s_uiRootHooks->getMinutes ? s_uiRootHooks->getMinutes() : TimeGetMinutes();
}

void OnWindowMoved(const EventHdr*, const void*) {
    // Only a windowed position is worth keeping; in another mode the preferences keep the last
    // one.
    if (!GrDeviceHasDefault() || GrDeviceGetMode(nullptr) != MODE_WINDOWED)
        return;
    PrefSetValue(PREF_VALUE_WINDOW_POS_X, GrDeviceGetModeMetric(nullptr, MODE_WINDOWED, METRIC_POS_X));
    PrefSetValue(PREF_VALUE_WINDOW_POS_Y, GrDeviceGetModeMetric(nullptr, MODE_WINDOWED, METRIC_POS_Y));
}

void UiRootOnCreate(uint32_t id) {
    ASSERT_TEXT(!s_count++, "!s_count++");
    s_rootId = id;
    s_uiHidden = false;
    s_questionValue = 0;
    EventRegisterHandler(EVENT_WINDOW_MOVE, OnWindowMoved, 0);
    OsSetAppTitle(APP_TITLE, 0);
    wchar_t images[3];
    if (FileIdToPath(FILE_MSGBOX_IMAGES, images)) {
        HFrameImageList list = FrameImageListLoad(0, MSGBOX_MATERIAL, MSGBOX_STAGE_FLAGS, MSGBOX_IMAGE_DIMS,
                                                  MSGBOX_ART_DIMS, images, MSGBOX_IMAGES);
        DlgMsgSetImageList(list);
        // This function closes the handle it opened; nothing here uses the list afterwards.
        HandleClose(list);
    }
    for (uint32_t cursor = 0; cursor < sizeof(CURSORS) / sizeof(CURSORS[0]); ++cursor) {
        // A cursor whose file has no path is skipped and the rest are still set.
        wchar_t path[3];
        if (FileIdToPath(CURSORS[cursor].fileId, path))
            FrameSetCursorArt(cursor, path, CURSORS[cursor].hotspot);
    }
    for (const auto& key : HOT_KEYS)
        FrameRegisterKey(id, key[0], key[1]);
    for (uint32_t msg : EARLY_BROADCASTS)
        FrameRegisterBroadcast(id, msg);
    DnStatEnable(true);
    FrameCreate(id, BTN_EXIT_STYLES, UI_ROOT_CHILD_BTN_EXIT, UiRootSysBtnProc, nullptr, L"BtnExit");
    FrameCreate(id, BTN_RESTORE_STYLES, UI_ROOT_CHILD_BTN_RESTORE, UiRootSysBtnProc, nullptr,
                L"BtnRestore");
    FrameCreate(id, BTN_MIN_STYLES, UI_ROOT_CHILD_BTN_MIN, UiRootSysBtnProc, nullptr, L"BtnMin");
    const uint32_t game = FrameCreate(id, 0, UI_ROOT_CHILD_GAME, UiGameProc, nullptr, L"Game");
    if (FrameIsValid(game))
        FrameSetLayer(game, GAME_LAYER);
    FrameSubclass(id, UiRootScreenProc, 0);
    FrameApplyForm(id, L"UiRoot");
    for (uint32_t msg : MSG_CHAT_NAME_CHANGES)
        FrameRegisterBroadcast(id, msg);
    FrameRegisterBroadcast(id, UI_MSG_OPEN_URL);
    FrameRegisterBroadcast(id, FRAME_MSG_SCREEN_SIZE);
}

void UiRootOnDestroy() {
    ChatShutdown();
    EventUnregisterHandler(EVENT_WINDOW_MOVE, OnWindowMoved);
    // The ping and load graphs may be missing even when the network graph exists. Resetting each
    // handle lets the debug key build them afresh under a later root.
    for (HGrPerfGraph* graph : {&s_netGraph, &s_pingGraph, &s_cpuGraph}) {
        if (*graph) {
            HandleClose(*graph);
            *graph = nullptr;
        }
    }
    // Needs s_rootId, so it has to run before the id is cleared below.
    FrameKillTimer(s_rootId, TIMER_NET_GRAPH);
    s_url.clear();
    s_rootId = 0;
    ASSERT_TEXT(!--s_count, "!--s_count");
}

// A sample of the network graph, and the next one in a second.
void OnNetGraphTick(uint32_t id) {
    // Returning here also leaves the timer unset, which ends the chain of samples.
    if (!s_netGraph)
        return;
    // The two values must follow the order of the labels in CreateGraphs, in before out. The same
    // holds for latest and average ping, and for load and tick rate.
    const float traffic[2] = {static_cast<float>(MsgPerfGetRate(0)),
                              static_cast<float>(MsgPerfGetRate(1))};
    GrPerfGraphAddSample(s_netGraph, traffic);
    if (s_pingGraph) {
        uint32_t latest = 0, average = 0;
        GcApiGetPing(&latest, &average);
        const float ping[2] = {static_cast<float>(latest), static_cast<float>(average)};
        GrPerfGraphAddSample(s_pingGraph, ping);
    }
    if (s_cpuGraph) {
        float cpu = 0, tickRate = 0;
        GcApiGetServerLoad(&cpu, &tickRate);
        // Scaled to fit the graph's range of 0 to 100: a load of 0.25 is drawn as 25. The tick
        // rate goes onto the same axis unscaled.
        const float load[2] = {cpu * 100.0f, tickRate};
        GrPerfGraphAddSample(s_cpuGraph, load);
    }
    // Sampling goes on while the debug drawing is switched off, because only the root's end kills
    // this timer. Showing the graphs again thus continues the old curves.
    FrameSetTimer(id, TIMER_NET_GRAPH, NET_GRAPH_PERIOD);
}

// Runs when the debug drawing is first switched on. Game master status and account type are read
// only then, so a later change adds no graph.
void CreateGraphs() {
    static const uint32_t colors[] = {0xFF00FF00, 0xFFFF0000};
    static const wchar_t* const traffic[] = {L"Bytes in", L"Bytes out"};
    const float trafficRange[2] = {0, 2000};
    s_netGraph = GrPerfGraphCreate(L"Network Traffic", 2, traffic, colors, trafficRange, 0, nullptr);
    if (MissionCliIsGameMaster()) {
        static const wchar_t* const ping[] = {L"Current", L"Average"};
        const float pingRange[2] = {0, 1000};
        s_pingGraph = GrPerfGraphCreate(L"Ping (ms)", 2, ping, colors, pingRange, 0, nullptr);
    }
    if (GcApiGetAccountType() == ACCOUNT_TYPE_SERVER_LOAD) {
        static const wchar_t* const load[] = {L"Last CPU", L"Last Tick Rate"};
        const float loadRange[2] = {0, 100};
        s_cpuGraph = GrPerfGraphCreate(L"Srv Context Cpu", 2, load, colors, loadRange, 0, nullptr);
    }
}

// True means the key was used and UiRootProc returns 1; false lets the default handler have it.
bool OnKeyDown(uint32_t id, const FrameMsgKey& key) {
    switch (key.key) {
    case UI_KEY_DEBUG:
        if (key.modifiers != MOD_CTRL || !GrDeviceHasDefault())
            return false;
        // Any non-zero debug mode goes back to 0, not just the one set here.
        GrDeviceSetDebugMode(nullptr, GrDeviceGetDebugMode(nullptr) ? 0 : DEBUG_MODE_HUD);
        // Reads the mode again after the switch, so the graphs are made only on the way in. The
        // handle test keeps a second switch from starting another timer chain.
        if (GrDeviceGetDebugMode(nullptr) && !s_netGraph) {
            CreateGraphs();
            // Takes the first sample at once and sets the timer for the next.
            OnNetGraphTick(id);
        }
        return true;
    case UI_KEY_HIDE_UI:
        if (key.modifiers != MOD_CTRL_SHIFT)
            return false;
        s_uiHidden = !s_uiHidden;
        FrameShowUi(!s_uiHidden);
        // The flag flips with each press, so each push is followed by exactly one pop. Changing
        // the flag elsewhere would unbalance the two.
        if (s_uiHidden)
            AvPushHidden();
        else
            AvPopHidden();
        return true;
    case UI_KEY_SCREENSHOT:
        // The argument is true without Ctrl and false with it; other modifiers don't matter.
        UiScreenshotPrepare(!(key.modifiers & MOD_CTRL));
        // The picture is completed after rendering. UiRootProc drops this broadcast again on the
        // first such message, so one press takes part in one frame only.
        FrameRegisterBroadcast(id, FRAME_MSG_POST_RENDER);
        return true;
    case UI_KEY_LANGUAGE:
        // This only toggles. The release of the same key calls UiLanguageApplyPending in
        // UiRootProc.
        UiLanguageToggle();
        return true;
    default:
        return false;
    }
}

void OnCaptionButton(uint32_t childCode) {
    switch (childCode) {
    case UI_ROOT_CHILD_BTN_EXIT:
        EventRequestExit();
        break;
    case UI_ROOT_CHILD_BTN_RESTORE:
        if (!GrDeviceHasDefault())
            break;
        // The caption buttons show in fullscreen or with the borderless metric set. A click in
        // windowed mode therefore means a borderless window, and clearing the metric is enough;
        // otherwise the mode itself changes.
        if (GrDeviceGetMode(nullptr) == MODE_WINDOWED)
            GrDeviceSetModeMetric(nullptr, MODE_WINDOWED, METRIC_BORDERLESS, 0);
        else
            GrDeviceSetMode(nullptr, MODE_WINDOWED);
        break;
    case UI_ROOT_CHILD_BTN_MIN:
        if (GrDeviceHasDefault()) {
            if (auto window = static_cast<OsWindowHandle>(GrDeviceGetWindow(nullptr)))
                OsWindowMinimize(window);
        }
        break;
    default:
        break;
    }
}

void OnUrlQuestion(const FrameMsgNotify& notify) {
    switch (notify.notifyId) {
    // Clears the address whatever the answer was. The two answers below leave it in place.
    case UI_DLG_RESULT_CLOSED:
        s_url.clear();
        break;
    case UI_DLG_RESULT_DECLINED: {
        // A copy, because a listener that closes the dialog during the broadcast would clear s_url
        // while its characters are still in use.
        std::string url = s_url;
        FrameBroadcastMessage(UI_MSG_URL_DECLINED, const_cast<char*>(url.c_str()), nullptr);
        break;
    }
    case UI_DLG_RESULT_ACCEPTED: {
        // Stays 0 if the dialog doesn't answer the message, which leaves the warning on.
        int checked = 0;
        FrameSendMessage(notify.frameId, DLG_MSG_IS_CHECKED, nullptr, &checked);
        const bool wiki = UiIsWikiUrl(s_url.c_str());
        // The ticked box switches off the warning for this kind of address only: accepting a wiki
        // page keeps the question for other pages.
        if (checked)
            PrefSetFlag(wiki ? PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI : PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, 0);
        if (!s_url.empty()) {
            // Copied for the same reason as above: UiLaunchUrl broadcasts this pointer after
            // opening the page.
            const std::string url = s_url;
            UiLaunchUrl(url.c_str());
        }
        break;
    }
    default:
        break;
    }
}

void UiRootOnNotify(const FrameMsgNotify& notify) {
    switch (notify.childCode) {
    case UI_ROOT_CHILD_BTN_EXIT:
    case UI_ROOT_CHILD_BTN_RESTORE:
    case UI_ROOT_CHILD_BTN_MIN:
        if (notify.notifyId == CAPTION_NOTIFY_CLICK)
            OnCaptionButton(notify.childCode);
        break;
    case UI_ROOT_CHILD_URL_QUESTION:
        OnUrlQuestion(notify);
        break;
    case UI_ROOT_CHILD_QUESTION:
        if (notify.notifyId == UI_DLG_RESULT_ACCEPTED) {
            // Stored before the broadcast, so a listener that sends UI_MSG_ROOT_ANSWER already
            // reads 1. Declining changes nothing and leaves the value that came with the question.
            s_questionValue = 1;
            MissionCliResetChapterMasks();
            uint32_t done[2] = {1, 1};
            // The root is registered for this message itself, so its own UI_MSG_ENTER_GAME_DONE
            // case runs too.
            FrameBroadcastMessage(UI_MSG_ENTER_GAME_DONE, done, nullptr);
        }
        break;
    default:
        break;
    }
}

// The display mode goes back to the preferences.
void OnLayout(uint32_t id) {
    if (!GrDeviceHasDefault())
        return;
    const uint32_t mode = GrDeviceGetMode(nullptr);
    const uint32_t borderless = GrDeviceGetModeMetric(nullptr, mode, METRIC_BORDERLESS);
    // Worked out at each layout, so the buttons follow a change of mode or border without being
    // told.
    const int show = IUiRootCaptionButtonsShown(mode, borderless) ? 1 : 0;
    for (uint32_t code : {UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE, UI_ROOT_CHILD_BTN_MIN}) {
        if (const uint32_t child = FrameGetChild(id, code))
            FrameShow(child, show);
    }
    PrefSetFlag(PREF_FLAG_WINDOWED, mode == MODE_WINDOWED ? 1 : 0);
    PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, borderless);
    const uint32_t width = GrDeviceGetModeMetric(nullptr, mode, METRIC_WIDTH);
    const uint32_t height = GrDeviceGetModeMetric(nullptr, mode, METRIC_HEIGHT);
    // Window and fullscreen sizes have separate preferences, so a stay in one mode doesn't
    // overwrite the size of the other. Any further mode stores no size.
    if (mode == MODE_WINDOWED) {
        PrefSetValue(PREF_VALUE_WINDOW_SIZE_X, width);
        PrefSetValue(PREF_VALUE_WINDOW_SIZE_Y, height);
    } else if (mode == MODE_FULLSCREEN) {
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_X, width);
        PrefSetValue(PREF_VALUE_SCREEN_SIZE_Y, height);
    }
}

// Every hour from the first second after MSG_RATING_START: the notice,
// created once (one still shown is left as it is).
void OnRatingTimer(uint32_t id) {
    // Set again before the checks, so a wrong territory, a cleared preference or a notice still on
    // screen costs only this turn and not the later ones.
    FrameSetTimer(id, UI_ROOT_TIMER_RATING, RATING_PERIOD);
    if (GcApiGetAccountTerritory() != RATING_TERRITORY || !PrefGetFlag(PREF_FLAG_RATING_NOTICE))
        return;
    if (FrameGetChild(id, UI_ROOT_CHILD_RATING))
        return;
    const uint32_t notice =
        FrameCreate(id, RATING_STYLES, UI_ROOT_CHILD_RATING, UiRatingProc, nullptr, L"RatingKorea");
    if (!FrameIsValid(notice))
        return;
    FrameSetLayer(notice, RATING_LAYER);
    // The notice didn't exist when UiRootOnCreate applied the form, so it is applied once more.
    FrameApplyForm(id, L"UiRoot");
}

void OnPlayTimeTimer(uint32_t id) {
    // Set first, because most checks end in the early return below.
    FrameSetTimer(id, UI_ROOT_TIMER_PLAY_TIME, PLAY_TIME_PERIOD);
    UiContext* context = UiContextGet();
    const int32_t now = NowMinutes();
    const uint32_t text =
        IUiRootPlayTimeNotice(context->playStartMinutes, context->lastNoticeMinutes, now);
    if (!text)
        return;
    // Moved only when a notice is shown. Moving it at each check would keep the gap at about five
    // minutes, and the hour would never be reached.
    context->lastNoticeMinutes = now;
    // Counts from the start of play, not from the last notice: 125 minutes are passed on as 7500
    // seconds.
    const uint32_t minutes = static_cast<uint32_t>(now - context->playStartMinutes);
    CommCliShowMessage(COMM_CHANNEL_NOTICE,
                       TextEncode(text, {{TEXT_PARAM_CODED1, ConstTimeFormatElapsed(minutes * 60)}}));
}

void OnScreenSize() {
    if (!GrDeviceHasDefault())
        return;
    const uint32_t mode = GrDeviceGetMode(nullptr);
    const uint32_t width = GrDeviceGetModeMetric(nullptr, mode, METRIC_WIDTH);
    const uint32_t height = GrDeviceGetModeMetric(nullptr, mode, METRIC_HEIGHT);
    // Both sides must be small for the step down: 800 x 600 gets -1, whereas 800 x 700 keeps the
    // player's preference.
    const int32_t scale =
        width < SMALL_WIDTH && height < SMALL_HEIGHT ? -1 : PrefGetEnum(PREF_ENUM_UI_SCALE);
    // Sets the scale only when it differs, so a resize that keeps it causes no needless work.
    if (scale != FrameGetTextScale())
        FrameSetTextScale(scale);
}

// "<name>: <message>" of a chat line, the name literal text or coded.
const CodedString* ChatLine(uint32_t textId, const wchar_t* name, const CodedString* text) {
    return TextEncode(textId, {{PARAM_NAME, name}, {PARAM_MESSAGE, text}});
}

// The message number decides which structure param points to, so the cases must match the senders.
// UiRootProc has already dropped null parameters.
void OnChatLine(uint32_t msg, const void* param) {
    switch (msg) {
    case MSG_CHAT_LINE: {
        const auto* line = static_cast<const CommChatLine*>(param);
        if (line->text)
            ChatLogAdd(line->text, line->channel);
        break;
    }
    case MSG_CHAT_LINE_AGENT: {
        const auto* line = static_cast<const CommAgentChatLine*>(param);
        ChatLogAdd(ChatLine(TEXT_CHAT_LINE, line->name, line->text), line->channel);
        break;
    }
    case MSG_CHAT_LINE_NAMED: {
        const auto* line = static_cast<const CommNamedChatLine*>(param);
        // A null tag and an empty one are treated alike: the sender goes in as literal text.
        if (!line->tag || !line->tag[0]) {
            ChatLogAdd(ChatLine(TEXT_CHAT_LINE, line->sender, line->text), line->channel);
            break;
        }
        // Sender and tag are encoded into one coded string first. That result needs the coded name
        // parameter below, not the literal one used for plain names.
        const CodedString* name = TextEncode(
            TEXT_CHAT_SENDER_TAG, {{PARAM_NAME, line->sender}, {PARAM_TAG, line->tag}});
        ChatLogAdd(TextEncode(TEXT_CHAT_LINE, {{PARAM_CODED_NAME, name}, {PARAM_MESSAGE, line->text}}),
                     line->channel);
        break;
    }
    case MSG_CHAT_LINE_PLAYER: {
        const auto* line = static_cast<const CommPlayerChatLine*>(param);
        // A player not known (yet) still has the line logged, without a name.
        const wchar_t* name = CharCliPlayerGetName(line->player);
        if (!name) {
            if (line->text)
                ChatLogAdd(line->text, line->channel);
            break;
        }
        // The observer channel only changes the text's pattern; name and message fill the same
        // parameters.
        const uint32_t textId =
            line->channel == COMM_CHANNEL_OBSERVER ? TEXT_CHAT_LINE_OBSERVER : TEXT_CHAT_LINE;
        ChatLogAdd(ChatLine(textId, name, line->text), line->channel);
        break;
    }
    default:
        break;
    }
}

// Replaces a question child of the root by a new message dialog.
uint32_t AskQuestion(uint32_t id, uint32_t code, uint32_t styles, const CodedString* text) {
    // Keeps at most one child per code, so a new question takes the place of one still open. The
    // old dialog's end can send notifications that run before the new one exists.
    if (const uint32_t old = FrameGetChild(id, code))
        FrameDestroy(old);
    const uint32_t dialog = FrameCreate(id, styles, code, UiCtlDlgMsgProc, const_cast<CodedString*>(text),
                                        nullptr);
    // Button 5 carries yes and button 2 carries no; callers supply only the question.
    FrameSendMessage(dialog, DLG_MSG_SET_BTN_5_TEXT, const_cast<CodedString*>(TextEncodeId(UI_ROOT_TEXT_YES)),
                     nullptr);
    FrameSendMessage(dialog, DLG_MSG_SET_BTN_2_TEXT, const_cast<CodedString*>(TextEncodeId(UI_ROOT_TEXT_NO)),
                     nullptr);
    return dialog;
}

void OnOpenUrl(uint32_t id, const char* url) {
    ASSERT(url);
    // Each kind of address has its own warning preference. With it off, the page opens without a
    // dialog and s_url isn't touched.
    if (!IUiRootUrlNeedsQuestion(url, PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_WIKI) != 0,
                                 PrefGetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC) != 0)) {
        UiLaunchUrl(url);
        return;
    }
    const bool wiki = UiIsWikiUrl(url);
    const CodedString* text = TextEncodeId(TEXT_URL_QUESTION);
    // A wiki address gets the same question with one more text appended, not a question of its
    // own.
    if (wiki)
        text = TextAppendId(text, TEXT_URL_WIKI);
    const uint32_t dialog = AskQuestion(id, UI_ROOT_CHILD_URL_QUESTION, URL_QUESTION_STYLES, text);
    // Set after the old dialog went, whose end clears the address.
    s_url = url;
    FrameSendMessage(dialog, DLG_MSG_SET_CHECK_TEXT,
                     const_cast<CodedString*>(TextEncodeId(TEXT_URL_CONFIRM)), nullptr);
}

}  // namespace

// Works on minutes alone and returns the notice's text id, or 0 for none. The caller records the
// time of the notice.
uint32_t IUiRootPlayTimeNotice(int32_t playStart, int32_t lastNotice, int32_t now) {
    // With the last notice at minute 100, minute 159 gives none and minute 160 gives one.
    if (now - lastNotice < static_cast<int32_t>(MINUTES_BETWEEN_NOTICES))
        return 0;
    // Strictly more than 120 minutes: play begun at minute 40 gets the ordinary text at 160 and
    // the long one at 161.
    return now - playStart > static_cast<int32_t>(MINUTES_LONG_PLAY) ? TEXT_PLAY_TIME_LONG
                                                                      : TEXT_PLAY_TIME;
}

bool IUiRootCaptionButtonsShown(uint32_t mode, uint32_t borderless) {
    // Only windowed mode with its normal border, or another non-fullscreen mode without the
    // borderless metric, hides the buttons.
    return mode == MODE_FULLSCREEN || borderless != 0;
}

bool IUiRootUrlNeedsQuestion(const char* url, bool warnWiki, bool warnGeneric) {
    return UiIsWikiUrl(url) ? warnWiki : warnGeneric;
}

void UiRootSetTestHooks(const UiRootTestHooks* hooks) {
    s_uiRootHooks = hooks;
}

// A case that breaks goes on to FrameDefProc; one that returns ends the message here. Moving a
// case from one form to the other changes what the default handler and the subclass chain get to
// see.
int UiRootProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiRootOnCreate(id);
        break;
    case FRAME_MSG_DESTROY:
        UiRootOnDestroy();
        break;
    case FRAME_MSG_KEY_DOWN:
        // Keys that OnKeyDown doesn't use fall through to the default handler.
        if (OnKeyDown(id, *static_cast<const FrameMsgKey*>(param)))
            return 1;
        break;
    case FRAME_MSG_KEY_UP:
        if (static_cast<const FrameMsgKey*>(param)->key == UI_KEY_LANGUAGE) {
            UiLanguageApplyPending();
            return 1;
        }
        break;
    case FRAME_MSG_NOTIFY:
        UiRootOnNotify(*static_cast<const FrameMsgNotify*>(param));
        break;
    case FRAME_MSG_LAYOUT:
        OnLayout(id);
        break;
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(param)->code == UI_ROOT_TIMER_RATING)
            OnRatingTimer(id);
        else if (static_cast<const FrameMsgTimer*>(param)->code == UI_ROOT_TIMER_PLAY_TIME)
            OnPlayTimeTimer(id);
        else if (static_cast<const FrameMsgTimer*>(param)->code == TIMER_NET_GRAPH)
            OnNetGraphTick(id);
        return 0;
    case FRAME_MSG_UPDATE: {
        const auto* update = static_cast<const FrameMsgUpdate*>(param);
        DownloadPollArchive();
        // Seconds become whole milliseconds, with the fraction cut off: 0.0169 is passed as 16.
        TextUpdate(static_cast<uint32_t>(update->elapsed * 1000.0f));
        TextReleaseBuffers();
        // Read at every update, so a changed setting takes effect without a restart.
        GcApiSetQueueFlushMs(MissionCliConfigGet("MsgQueueFlushMs", QUEUE_FLUSH_MS_DEFAULT));
        SndUpdate();
        return 0;
    }
    case FRAME_MSG_POST_RENDER:
        UiScreenshotComplete();
        FrameUnregisterBroadcast(id, FRAME_MSG_POST_RENDER);
        return 0;
    case FRAME_MSG_SCREEN_SIZE:
        OnScreenSize();
        break;
    case UI_MSG_PLAY_STATE: {
        const auto* play = static_cast<const uint32_t*>(param);
        // Stopped in any case, so a null parameter or two zeros end the notices, and a new start
        // begins a full period.
        FrameKillTimer(id, UI_ROOT_TIMER_PLAY_TIME);
        if (play && (play[0] || play[1])) {
            // The chat is set up before the root starts listening for chat lines, which OnChatLine
            // adds to the log.
            ChatInit();
            for (uint32_t msg = MSG_CHAT_LINE; msg <= MSG_CHAT_LINE_PLAYER; ++msg)
                FrameRegisterBroadcast(id, msg);
            FrameSetTimer(id, UI_ROOT_TIMER_PLAY_TIME, PLAY_TIME_PERIOD);
        }
        return 0;
    }
    case MSG_CHAT_LINE:
    case MSG_CHAT_LINE_AGENT:
    case MSG_CHAT_LINE_NAMED:
    case MSG_CHAT_LINE_PLAYER:
        // OnChatLine reads through the pointer without a test of its own.
        if (param)
            OnChatLine(hdr->msgId, param);
        return 0;
    case UI_MSG_ENTER_GAME_DONE:
        ChatShutdown();
        MissionCliReleaseEnterGame();
        // Brings back the three broadcasts that leaving a game removes. At first start they are
        // already registered through EARLY_BROADCASTS.
        for (uint32_t msg : {static_cast<uint32_t>(FRAME_MSG_UPDATE), MSG_LEAVE_GAME_A, MSG_LEAVE_GAME_B})
            FrameRegisterBroadcast(id, msg);
        return 0;
    case MSG_LEAVE_GAME_A:
    case MSG_LEAVE_GAME_B:
        // From here the root gets no updates, and so does none of the work of its update case,
        // until UI_MSG_ENTER_GAME_DONE registers them again. Dropping both leave messages also
        // means the second one finds nothing to do.
        for (uint32_t msg : {static_cast<uint32_t>(FRAME_MSG_UPDATE), MSG_LEAVE_GAME_A, MSG_LEAVE_GAME_B})
            FrameUnregisterBroadcast(id, msg);
        return 0;
    case MSG_RATING_START:
        // A repeated start replaces the running timer, so the first check comes one second after
        // the latest start.
        FrameKillTimer(id, UI_ROOT_TIMER_RATING);
        FrameSetTimer(id, UI_ROOT_TIMER_RATING, RATING_FIRST);
        return 0;
    case MSG_RATING_STOP:
        FrameKillTimer(id, UI_ROOT_TIMER_RATING);
        return 0;
    case UI_MSG_OPEN_URL:
        OnOpenUrl(id, static_cast<const char*>(param));
        return 0;
    case UI_MSG_ROOT_ASK:
        // A null parameter counts as 0, and 0 only resets the stored value without asking.
        s_questionValue = param ? *static_cast<const uint32_t*>(param) : 0;
        if (s_questionValue)
            AskQuestion(id, UI_ROOT_CHILD_QUESTION, ROOT_QUESTION_STYLES,
                        TextEncodeId(TEXT_ROOT_QUESTION));
        return 0;
    case UI_MSG_ROOT_ANSWER:
        if (out)
            *static_cast<uint32_t*>(out) = s_questionValue;
        return 0;
    default:
        // These numbers live in a table instead of case labels, so they are compared here. Each of
        // them rebuilds the names at once; anything else goes to the default handler.
        for (uint32_t msg : MSG_CHAT_NAME_CHANGES) {
            if (hdr->msgId == msg) {
                ChatEditRebuildNamesNow();
                return 0;
            }
        }
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiRatingProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameFadeOpacity(id, 0, 1, RATING_FADE, FRAME_FADE_FROM_SOURCE);
        // Counts from creation, so the fade-in is part of the ten seconds. With the closing fade
        // of 0.25 the notice is there for about 10.25 seconds.
        FrameSetTimer(id, RATING_TIMER_CLOSE, RATING_SHOWN);
        break;
    case FRAME_MSG_TIMER:
        // The fade ends by destroying the frame, which lets OnRatingTimer create a new notice the
        // next hour.
        if (static_cast<const FrameMsgTimer*>(param)->code == RATING_TIMER_CLOSE)
            FrameFadeOpacity(id, 1, 0, RATING_FADE, FRAME_FADE_DESTROY);
        return 0;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = {
            // Always 256 x 64, whichever file the server setting names, and also when that file
            // can't be found.
            static_cast<float>(RATING_ART_DIMS.width), static_cast<float>(RATING_ART_DIMS.height)};
        return 1;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        wchar_t path[3];
        // The layers are a bit mask and the art belongs to layer 0, so it is added only when bit 0
        // is set. A file without a path leaves the notice blank.
        if ((paint->layers & (1u << RATING_ART_LAYER)) &&
            FileIdToPath(MissionCliConfigGet(RATING_ART_SETTING, RATING_ART_DEFAULT), path)) {
            const FramePoint texSize = {static_cast<float>(RATING_ART_DIMS.width),
                                        static_cast<float>(RATING_ART_DIMS.height)};
            FrameAddArt(id, paint->clientRect, path, RATING_ART_DIMS, FramePoint{0, 0}, texSize,
                        RATING_ART_MATERIAL, RATING_ART_STAGE_FLAGS, RATING_ART_LAYER, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

void UiCreateRoot() {
    const uint32_t root = FrameCreate(0, 0, 0, UiRootProc, nullptr, L"Root");
    // This form goes to the root's parent; the root's own form was applied during its creation.
    FrameApplyForm(FrameGetParent(root), L"SCREEN");
}

void UiLaunchUrl(const char* url) {
    ASSERT_TEXT(url, "url");
    ASSERT_TEXT(url[0], "url[0]");
    if (StrCmpIA(url, "http://", 7) && StrCmpIA(url, "https://", 8)) {
        LogMsgA(LOG_WARNING, "UiLaunchUrl: refused to open \"%s\" (not an http or https address)",
                url);
        return;
    }
    // A fullscreen window would cover the page, so it is minimised before the page opens. Windowed
    // mode is left alone.
    if (GrDeviceHasDefault() && GrDeviceGetMode(nullptr) == MODE_FULLSCREEN) {
        if (auto window = static_cast<OsWindowHandle>(GrDeviceGetWindow(nullptr)))
            OsWindowMinimize(window);
    }
    const bool opened = s_uiRootHooks && s_uiRootHooks->openUrl ? s_uiRootHooks->openUrl(url) : UrlOpenA(url);
    if (!opened)
        LogMsgA(LOG_WARNING, "UiLaunchUrl: the shell did not open \"%s\"", url);
    // Sent whether or not the shell reported success, since a failure is only logged. A refused
    // address has returned earlier and sends nothing.
    FrameBroadcastMessage(UI_MSG_URL_OPENED, const_cast<char*>(url), nullptr);
}

void UiOpenUrl(uint32_t urlId) {
    // Valid ids lie below URL_IDS and exclude URL_ID_NONE; the id's address must not be empty
    // either.
    ASSERT_TEXT(urlId != URL_ID_NONE, "urlId != URL_ID_NONE");
    ASSERT_TEXT(urlId < URL_IDS, "urlId < URL_IDS");
    wchar_t url[URL_CHARS];
    UrlGet(urlId, URL_CHARS, url);
    ASSERT_TEXT(url[0], "url[0]");
    UiOpenUrlW(url);
}

void UiOpenUrlA(const char* url) {
    ASSERT_TEXT(url, "url");
    ASSERT_TEXT(url[0], "url[0]");
    // The pointer is passed on as it is, so a receiver that needs the address later must copy it,
    // as OnOpenUrl does into s_url.
    FrameBroadcastMessage(UI_MSG_OPEN_URL, const_cast<char*>(url), nullptr);
}

void UiOpenUrlW(const wchar_t* url) {
    ASSERT_TEXT(url, "url");
    ASSERT_TEXT(url[0], "url[0]");
    // One UTF-16 unit takes at most three bytes in UTF-8, so any address that fits UiOpenUrl's
    // buffer fits here. The buffer lives on the stack and is gone once the broadcast returns.
    char narrow[URL_CHARS * 3];
    StrToUtf8(narrow, url, sizeof(narrow));
    UiOpenUrlA(narrow);
}
