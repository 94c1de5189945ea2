// The in-game root frame: its state, the HUD it builds, the per-tick and
// per-frame work, rendering, layout, timers and the mouse.
#include "game/ui/game/gmview.h"

#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "base/rtl/time.h"
#include "engine/map/map.h"
#include "engine/text/text.h"
#include "engine/model/model.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grpostchain.h"
#include "engine/gr/grtrans.h"
#include "game/agentview/av.h"
#include "game/agentview/avagent.h"
#include "game/cinematic/cineclient.h"
#include "game/comm/comm.h"
#include "game/const/constmission.h"
#include "game/ui/game/gmhudstat.h"
#include "game/ui/game/gmperson.h"
#include "game/mission/missioncli.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/ui/dialog/dlgdev.h"
#include "game/ui/game/agenttext/at.h"
#include "game/char/charcli.h"
#include "game/ui/game/gmskbar.h"
#include "game/ui/game/gmskwarmup.h"
#include "game/ui/game/gmweaponbar.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/gmcam.h"
#include "game/ui/game/gmagentdialogue.h"
#include "game/ui/game/gmbundle.h"
#include "game/char/charequip.h"
#include "game/char/charsrv.h"
#include "game/ui/game/gmdmgmonitor.h"
#include "game/ui/game/gmhelpguide.h"
#include "game/ui/game/gmhint.h"
#include "game/ui/game/gmhud.h"
#include "game/ui/uiframequeue.h"
#include "game/ui/game/gmview_int.h"
#include "game/ui/game/gmcoreaction.h"
#include "game/ui/game/gmviewkeys.h"
#include "game/ui/game/gmwalk.h"
#include "game/char/charplayer.h"
#include "game/ui/uiroot.h"

namespace {

// The HUD windows the player may place: child code, window preference and
// whether the window is always shown.
const uint32_t s_gmHudPlayerCodes[] = {11, 12, 13, 14, 15, 76, 77, 75, 79, 84, 85, 92, 93,
                                       94, 95, 96, 101, 102, 103, 104, 110, 108, 109, 111, 112, 113};
// The three player arrays run in parallel: index i names one window in all of them. Index 0 is
// child code 11, window preference 3, flag 1. A new window needs an entry at the same index in
// each array; the static_asserts below catch a length mismatch but not a shifted order.
const uint32_t s_gmHudPlayerPrefs[] = {3, 4, 7, 8, 6, 10, 11, 12, 29, 14, 15, 0, 1,
                                       2, 13, 17, 20, 21, 23, 24, 26, 28, 30, 31, 33, 34};
// The 1s stand at indices 0, 10 and 20, which are child codes 11, 85 and 110.
const uint32_t s_gmHudPlayerFlags[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                       0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
const uint32_t s_gmHudObserverCodes[] = {12, 14, 85, 86, 88, 102, 104, 110, 111};
// No preference number here occurs in the player's list, so placing windows as an observer leaves
// the player's saved layout alone, even for a window both have: code 12 uses preference 4 for a
// player and 5 for an observer.
const uint32_t s_gmHudObserverPrefs[] = {5, 9, 16, 18, 19, 22, 25, 27, 32};
const uint32_t s_gmHudObserverFlags[] = {0, 0, 0, 0, 0, 0, 0, 1, 0};
static_assert(sizeof(s_gmHudPlayerCodes) / sizeof(uint32_t) == 26);
static_assert(sizeof(s_gmHudPlayerPrefs) == sizeof(s_gmHudPlayerCodes));
static_assert(sizeof(s_gmHudPlayerFlags) == sizeof(s_gmHudPlayerCodes));
static_assert(sizeof(s_gmHudObserverCodes) / sizeof(uint32_t) == 9);
static_assert(sizeof(s_gmHudObserverPrefs) == sizeof(s_gmHudObserverCodes));
static_assert(sizeof(s_gmHudObserverFlags) == sizeof(s_gmHudObserverCodes));

// A HUD window GmView builds: its name, child code, styles, title text and
// layer; GM_VIEW_NO_LAYER keeps the default layer.
constexpr int32_t GM_VIEW_NO_LAYER = 1000;
// Rows are constant data; what depends on the map or on the observer state is decided by the
// functions that walk the tables, which may replace the styles or skip a row.
struct GmViewHudRow {
    const wchar_t* name;
    uint32_t code;
    uint32_t styles;
    uint32_t title;
    int32_t layer;
    FrameProc proc = nullptr;  // null: a plain frame until the window's own procedure comes
    const void* create = nullptr;  // the procedure's create parameter
};
// The frame queues' priorities (their create parameter).
constexpr uint32_t s_gmViewQueueBlurb = 0;
// The priorities are variables and not plain literals because the rows store their addresses as
// the create parameter. With static storage the pointers stay valid for as long as the program
// runs.
constexpr uint32_t s_gmViewQueueHint = 2;
constexpr uint32_t s_gmViewQueueDialogue = 3;
// Every map, for players and observers alike (the observer's two first).
const GmViewHudRow s_gmViewHudObserverPanels[] = {
    {L"ObserveAuto", 86, 0, 743, GM_VIEW_NO_LAYER},
    {L"ObservedPartiesHud", 88, 0, 744, -3},
};
const GmViewHudRow s_gmViewHudPanels[] = {
    {L"Blurb", GM_VIEW_CHILD_BLURB, 0, 733, GM_VIEW_NO_LAYER, UiFrameQueueProc, &s_gmViewQueueBlurb},
    {L"Chat", 12, 0, 845, GM_VIEW_NO_LAYER},
    {L"DamageMonitor", 14, 0, 51742, 1, GmDmgMonitorProc},
};
// Kept out of the arrays because it is created on a condition, between two groups that are always
// built.
const GmViewHudRow s_gmViewHudDistrict = {L"District", 76, 8192, 736, GM_VIEW_NO_LAYER};
const GmViewHudRow s_gmViewHudPanelsMid[] = {
    {L"DnStat", 77, 0, 57883, GM_VIEW_NO_LAYER, DnStatProc},
    {L"StClock", 15, 2048, 78872, 9, StClockProc},
};
const GmViewHudRow s_gmViewHudPanelsLate[] = {
    {L"MissionStatus", 85, 0, 59866, 4},
    {L"NotifyText", 96, 0, 51771, GM_VIEW_NO_LAYER},
};
// Created when the performance parameter flag is set. Its title id, 100298, is the value for which
// GmViewCreateHudWindow sets no title.
const GmViewHudRow s_gmViewHudPerf = {L"Perf", GM_VIEW_CHILD_PERF, 0, 100298, 8};
const GmViewHudRow s_gmViewHudPanelsEnd[] = {
    {L"SkillMonitor", 102, 0, 746, 1, SkillMonitorProc},
    {L"StartMenuBar", 110, 32, 749, 7},
    {L"Target", 111, 0, 750, GM_VIEW_NO_LAYER},
};
// The player's controls (not for observers). The skill bar's and the weapon
// bar's styles and presence depend on the map: see GmViewCreateHudControls.
const GmViewHudRow s_gmViewHudControls[] = {
    {L"NpcDialogue1", GM_VIEW_CHILD_DIALOGUE1, 0, 731, GM_VIEW_NO_LAYER, UiFrameQueueProc, &s_gmViewQueueDialogue},
    {L"NpcDialogue2", GM_VIEW_CHILD_DIALOGUE2, 0, 732, GM_VIEW_NO_LAYER, UiFrameQueueProc, &s_gmViewQueueDialogue},
    {L"Bundle", 11, 0, 734, 2, GmBundleProc},
    {L"Compass", 13, 0, 735, -1},
    {L"Effects", 75, 4096, 737, -2},
    {L"Hint", GM_VIEW_CHILD_HINT, 0, 741, GM_VIEW_NO_LAYER, UiFrameQueueProc, &s_gmViewQueueHint},
    {L"LevelProgress", 79, 0, 739, GM_VIEW_NO_LAYER},
    {L"MissionProgress", 84, 0, 742, GM_VIEW_NO_LAYER},
    {L"SkillBar", GM_VIEW_CHILD_SKILL_BAR, 0xE000, 745, GM_VIEW_NO_LAYER, SkillBarProc},
    {L"SkillWarmup", 104, 0, 747, 1, SkillWarmupProc},
    {L"SkillUpkeep", 103, 0x3000, 748, GM_VIEW_NO_LAYER},
    {L"StatEnergy", 108, 0x92000, 738, 1},
    {L"StatHealth", 109, 0xA2000, 740, 1},
    {L"BtnTrade", GM_VIEW_CHILD_TRADE, 0x20000, 39368, GM_VIEW_NO_LAYER},
    {L"WeaponBar", 113, 0, 752, GM_VIEW_NO_LAYER, WeaponBarProc},
};

// The name-plate masks.
constexpr uint32_t GM_VIEW_NAMES_B_GAME = 0x2008;
constexpr uint32_t GM_VIEW_NAMES_B_ELSEWHERE = 0x2000001;
constexpr uint32_t GM_VIEW_NAMES_A_ELSEWHERE = 0x6A0;
constexpr uint32_t GM_VIEW_NAMES_A_OBSERVER = 0x8000693;
constexpr uint32_t GM_VIEW_NAMES_A_PLAYER = 0xA000693;
// In this group, as in the name masks above and the pick kinds below, the player's value is the
// observer's plus the bit 0x2000000.
constexpr uint32_t GM_VIEW_NEAR_OBSERVER = 0x800249F;
constexpr uint32_t GM_VIEW_NEAR_PLAYER = 0xA00249F;
constexpr uint32_t GM_VIEW_NEAR_DEFAULT = 0x404;
static_assert(GM_VIEW_NAMES_B_GAME == 8200 && GM_VIEW_NAMES_B_ELSEWHERE == 33554433);
static_assert(GM_VIEW_NAMES_A_ELSEWHERE == 1696 && GM_VIEW_NAMES_A_OBSERVER == 134219411 &&
              GM_VIEW_NAMES_A_PLAYER == 167773843);
static_assert(GM_VIEW_NEAR_OBSERVER == 134227103 && GM_VIEW_NEAR_PLAYER == 167781535 && GM_VIEW_NEAR_DEFAULT == 1028);

// Preferences GmView reads.
constexpr uint32_t GM_VIEW_PREF_CLICK_SELECTS = 21;
constexpr uint32_t GM_VIEW_PREF_INVERT_Y = 22;
constexpr uint32_t GM_VIEW_PREF_CLICK_WALK = 23;
constexpr uint32_t GM_VIEW_PREF_OBSERVE_FOLLOW = 24;
constexpr uint32_t GM_VIEW_PREF_OUTPOST_NAMES = 59;
constexpr uint32_t GM_VIEW_PREF_DOUBLE_TAP = 66;
constexpr uint32_t GM_VIEW_PREF_NAMES_A = 89;
constexpr uint32_t GM_VIEW_PREF_NAMES_B = 90;
constexpr uint32_t GM_VIEW_MAP_FLAG_OUTPOST_NAMES = 0x40000;
constexpr uint32_t GM_VIEW_MAP_FLAG_AGENT_MODELS = 0x20000;

// The pick kinds and the cursor art of the hover pick.
constexpr uint32_t GM_VIEW_PICK_OBSERVER = 0x40026DB;
constexpr uint32_t GM_VIEW_PICK_PLAYER = 0x60026DB;
constexpr uint32_t GM_VIEW_PICK_DRAG_OBSERVER = 0x200;
constexpr uint32_t GM_VIEW_PICK_DRAG_PLAYER = 0x2000200;
// The hover pick runs on one pre-render in this many: with 4, on counts 0, 4, 8 and so on.
constexpr uint32_t GM_VIEW_PICK_EVERY = 4;
// Marks that nothing is under the cursor. It is also the starting value, so a first pick that hits
// nothing leaves the cursor alone.
constexpr uint32_t GM_VIEW_NO_VIEW_TYPE = 0xFFFFFFFFu;
constexpr uint32_t GM_VIEW_CURSOR_AGENT = 9075;
constexpr uint32_t GM_VIEW_CURSOR_CHARACTER = 9077;

// Timer codes on the root frame, told apart in GmViewOnTimer.
constexpr uint32_t GM_VIEW_TIMER_ERROR_FADE = 0;
constexpr uint32_t GM_VIEW_TIMER_WORLD_MAP = 1;
constexpr uint32_t GM_VIEW_CHILD_ERROR = 4;
// The three world map states live in the map window's user data. Opening becomes open when the
// timer fires, either of them becomes closing on a close request, and closing goes back to opening
// if the map is asked for again.
constexpr uint32_t GM_VIEW_WORLD_MAP_OPENING = 0;
constexpr uint32_t GM_VIEW_WORLD_MAP_CLOSING = 1;
constexpr uint32_t GM_VIEW_WORLD_MAP_OPEN = 2;
constexpr float GM_VIEW_FAR_PLANE = 48000.0f;
constexpr float GM_VIEW_FRUSTUM_LIMIT = 1e6f;

// One static instance serves the view, so values outlive the frame unless something clears them.
// GmViewResetState refreshes the map, camera, cursor and flag fields, but leaves createFlags,
// size, hiddenPushed and the model arrays as they are.
struct GmViewState {
    uint32_t flags;
    // One byte per child code and one bit per reason to hide it (the GM_VIEW_SHOW_ types). The
    // window shows only while the whole byte is zero.
    uint8_t hideMask[GM_VIEW_CONTROL_TERM];
    uint32_t mapKind;
    uint32_t mapFlags;
    bool observer;
    MathVec3 eye, lookAt;
    // Zero until the first camera update after a reset; GmViewProc takes zero to mean that there
    // is no camera to project yet.
    float fov;
    float cursor[2];
    FrameSize size;
    // Runs down by the tick's step and stops at zero.
    float attackClicks;
    uint32_t lastDropConfirm;
    uint32_t partyFrames;
    uint32_t vendorAgent;
    uint32_t preRenders;
    // View type found by the last hover pick, kept so that the cursor is set on a change of type
    // and not on every pick.
    uint32_t pickedType;
    uint32_t createFlags;
    uint32_t hiddenPushed;  // the agent view's hide-all counter pushed while the UI was hidden
    uint32_t clear;
    GrColor clearColor;
    TArray<HGrModel> agentModels;  // the agent views' models (no references of ours)
    TArray<HGrModel> sceneModels;  // the map's models (references of ours)
    TArray<HGrModel> drawModels;   // both, drawn by the render
};
GmViewState s_gmView;

// The view's own cursor from an archive file id (0: none).
void GmViewSetCursorFile(uint32_t frameId, uint32_t fileId) {
    static const int32_t hotspot[2] = {0, 0};
    wchar_t path[3];
    // A zero id and an id that gives no path end the same way: the frame's own cursor is cleared.
    if (fileId && FileIdToPath(fileId, path))
        FrameSetCursorArtFile(frameId, path, hotspot);
    else
        FrameClearCursor(frameId);
}

// The initialisers are positional, so their order must match the members of GmViewCalls.
const GmViewCalls s_gmViewRealCalls = {
    GmWalkUpdate, AvUpdate, MissionCliProgressTick, GmCamUpdate, AvSetViewRay, ModelUpdate, MapUpdate,
    AvCollectModels, AvPick, MapRenderReflection, MapRenderBegin, FrameSetProjection, GmViewSetCursorFile,
    AvSetPlateMask, AvSetNearPlateMask, PostProcRender,
};
// Never null: GmViewSetCalls puts the real table back when it is given null, so the callers here
// use it without a check.
const GmViewCalls* s_gmViewCalls = &s_gmViewRealCalls;

// A HUD window until its own procedure comes: a plain frame that carries
// its name, code and the form's place.
int GmViewHudStandInProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

// Takes the styles apart from the row because some callers change them. The const_cast is there
// because FrameCreate takes a plain void pointer for the create parameter.
uint32_t GmViewCreateHudWindow(uint32_t frameId, const GmViewHudRow& row, uint32_t styles) {
    const uint32_t child = FrameCreate(frameId, styles, row.code, row.proc ? row.proc : GmViewHudStandInProc,
                                       const_cast<void*>(row.create), row.name);
    if (row.title != 100298)
        FrameSetTitle(child, TextEncodeId(row.title));
    if (row.layer != GM_VIEW_NO_LAYER)
        FrameSetLayer(child, row.layer);
    // Hide bits may be set before their window exists, so a new window must look at them once.
    // Codes from GM_VIEW_CONTROL_TERM up have no byte in the array, hence the range test first.
    if (row.code < GM_VIEW_CONTROL_TERM && s_gmView.hideMask[row.code])
        FrameShow(child, 0);
    return child;
}

bool GmViewInGameMap() {
    return s_gmView.mapKind == MISSION_CLI_MAP_GAME;
}

void GmViewCreateHudControls(uint32_t frameId) {
    for (const GmViewHudRow& row : s_gmViewHudControls) {
        uint32_t styles = row.styles;
        // Away from outposts the row's 0xE000 becomes 0xC000, which drops the style bit 0x2000.
        if (row.code == GM_VIEW_CHILD_SKILL_BAR && s_gmView.mapKind != MISSION_CLI_MAP_OUTPOST)
            styles = 0xC000;
        // Code 113 is the weapon bar; a restricted game map goes without it. Later calls that look
        // up the child must therefore accept that it is missing.
        if (row.code == 113 && GmViewInGameMap() && MissionCliIsRestrictedMap())
            continue;
        // Set before the window is created, so that GmViewCreateHudWindow finds the bit and hides
        // the button at once. It stays hidden until the GM_VIEW_SHOW_LOGIC bit is cleared,
        // whatever the player's own preference says.
        if (row.code == GM_VIEW_CHILD_TRADE)
            s_gmView.hideMask[row.code] |= 1u << GM_VIEW_SHOW_LOGIC;
        const uint32_t child = GmViewCreateHudWindow(frameId, row, styles);
        // The skill bar shows the controlled character's slots.
        if (row.code == GM_VIEW_CHILD_SKILL_BAR)
            FrameSendMessage(child, SKILL_BAR_MSG_SET_AGENT,
                             reinterpret_cast<void*>(static_cast<uintptr_t>(CharCliAgentGetControlled())), nullptr);
    }
}

// Builds the windows group by group. It reads observer, mapKind and hideMask, so GmViewResetState
// has to run first.
void GmViewCreateHudPanels(uint32_t frameId) {
    if (s_gmView.observer) {
        for (const GmViewHudRow& row : s_gmViewHudObserverPanels)
            GmViewCreateHudWindow(frameId, row, row.styles);
    } else {
        GmViewCreateHudControls(frameId);
    }
    for (const GmViewHudRow& row : s_gmViewHudPanels)
        GmViewCreateHudWindow(frameId, row, row.styles);
    // The blurb queue holds its one item from the start.
    UiPlacementItemCreate blurb = {0, 0, GmBlurbItemProc, nullptr};
    // The queue is looked up by its child code, so this has to follow the loop above that creates
    // it.
    FrameSendMessage(FrameGetChild(frameId, GM_VIEW_CHILD_BLURB), UI_QUEUE_MSG_ADD_ENTRY, &blurb, nullptr);
    // A district number of zero or less means there is no district to show.
    if (s_gmView.mapKind == MISSION_CLI_MAP_OUTPOST && MissionCliGetDistrictNumber() > 0)
        GmViewCreateHudWindow(frameId, s_gmViewHudDistrict, s_gmViewHudDistrict.styles);
    for (const GmViewHudRow& row : s_gmViewHudPanelsMid)
        GmViewCreateHudWindow(frameId, row, row.styles);
    for (const GmViewHudRow& row : s_gmViewHudPanelsLate)
        GmViewCreateHudWindow(frameId, row, row.styles);
    if (ParamGetFlag(PARAM_FLAG_PERF))
        GmViewCreateHudWindow(frameId, s_gmViewHudPerf, s_gmViewHudPerf.styles);
    for (const GmViewHudRow& row : s_gmViewHudPanelsEnd)
        GmViewCreateHudWindow(frameId, row, row.styles);
}

// Hands out pointers to the static arrays, so the receiver neither frees nor changes them. The
// same index must be used in codes, flags and prefs. The observer state is asked from the mission
// client each time and not taken from s_gmView.
void GmViewGetHudTableOf(uint32_t frameId, GmHudTable* out) {
    ASSERT_TEXT(out, "create");
    out->frameId = frameId;
    out->firstHandleCode = 135;
    if (MissionCliIsObserver()) {
        out->count = sizeof(s_gmHudObserverCodes) / sizeof(s_gmHudObserverCodes[0]);
        out->codes = s_gmHudObserverCodes;
        out->flags = s_gmHudObserverFlags;
        out->prefs = s_gmHudObserverPrefs;
    } else {
        out->count = sizeof(s_gmHudPlayerCodes) / sizeof(s_gmHudPlayerCodes[0]);
        out->codes = s_gmHudPlayerCodes;
        out->flags = s_gmHudPlayerFlags;
        out->prefs = s_gmHudPlayerPrefs;
    }
}

// An NPC's line: a balloon in "NpcDialogue1" when the line names a second
// speaker (its byte), else in "NpcDialogue2" with the portrait on the right;
// into the chat log only when the player hid that queue.
void GmViewOnNpcDialogue(uint32_t frameId, const CharMsgValues0C* line) {
    // A line without text is dropped altogether and does not reach the chat log either.
    if (!line || !line->text)
        return;
    const uint32_t code = line->byte ? GM_VIEW_CHILD_DIALOGUE1 : GM_VIEW_CHILD_DIALOGUE2;
    const uint32_t queue = FrameGetChild(frameId, code);
    // The code is compared with GM_VIEW_CONTROL_TERM before it is used as an index. Only the
    // player's own hide bit sends the line to the chat; a queue hidden for another reason, such as
    // the world map, still takes the balloon.
    if (!queue || (code < GM_VIEW_CONTROL_TERM && (s_gmView.hideMask[code] & (1u << GM_VIEW_SHOW_USER)))) {
        CommAgentChatLine chat = {GM_NPC_DIALOGUE_CHAT_CHANNEL, line->text, line->name ? line->name : L"",
                                  line->agent, 0};
        FrameBroadcastMessage(CHAR_MSG_AGENT_MESSAGE, &chat, nullptr);
        return;
    }
    const GmNpcDialogueCreate create = {line->agent, line->name ? line->name : L"", line->text, 0};
    // The agent id doubles as the item's child code inside the queue, which is what lets the code
    // below find a speaker's earlier balloon.
    UiPlacementItemCreate item = {line->byte ? 0u : uint32_t(GM_NPC_DIALOGUE_STYLE_PORTRAIT_RIGHT), line->agent,
                                  GmNpcDialogueItemProc, const_cast<GmNpcDialogueCreate*>(&create)};
    // One balloon per speaker in a queue: a later line of the speaker
    // closes the earlier one.
    if (FrameGetChild(queue, line->agent))
        FrameSendMessage(queue, UI_QUEUE_MSG_CLOSE_ENTRY, reinterpret_cast<void*>(uintptr_t{line->agent}), nullptr);
    // Whatever still answers to this code after the close request is destroyed at once, so the
    // entry added next does not share its code with an old one.
    if (FrameGetChild(queue, line->agent))
        FrameDestroy(FrameGetChild(queue, line->agent));
    FrameSendMessage(queue, UI_QUEUE_MSG_ADD_ENTRY, &item, nullptr);
}

// A server hint: its picture file is the hint's value.
void GmViewOnHint(uint32_t frameId, const CharMsgHint* hint) {
    const uint32_t queue = FrameGetChild(frameId, GM_VIEW_CHILD_HINT);
    if (!hint || !queue)
        return;
    const GmHintCreate create = {0, hint->text, hint->value, hint->milliseconds, hint->hintId};
    UiPlacementItemCreate item = {0, hint->hintId, GmHintItemProc, const_cast<GmHintCreate*>(&create)};
    // The hint id is the child code, so a hint that is sent again replaces its earlier copy
    // instead of stacking.
    if (FrameGetChild(queue, hint->hintId))
        FrameDestroy(FrameGetChild(queue, hint->hintId));
    FrameSendMessage(queue, UI_QUEUE_MSG_ADD_ENTRY, &item, nullptr);
}

// False while eye and target are the same point, where a look-at transform has no direction.
// GmViewProc tests this before it projects outside the update.
bool GmViewEyeDiffers() {
    return s_gmView.eye.x != s_gmView.lookAt.x || s_gmView.eye.y != s_gmView.lookAt.y ||
           s_gmView.eye.z != s_gmView.lookAt.z;
}

void GmViewCreate(uint32_t frameId, const uint32_t* createFlags) {
    const uint32_t mapId = MissionCliGetMapId();
    // A map id outside the table gives null, and the mission test further down then leaves
    // GM_VIEW_FLAG_LABELS_HELD unset.
    const MissionClientData* mission = mapId < MISSIONS ? ConstMissionGet(mapId) : nullptr;
    ChatEditEnable();
    FrameSetHideWithUi(frameId, 0);
    s_gmView.createFlags = createFlags ? *createFlags : 0;

    // Comes before the HUD is built and before any flag is set, since it zeroes the flags and hide
    // bytes and fills in mapKind and observer. createFlags is stored above because the reset does
    // not touch it.
    GmViewResetState();
    ASSERT_TEXT(!FrameGetChild(frameId, GM_VIEW_CHILD_PARTY), "!FrameGetChild(frame, CONTROL_PARTY_MAIN)");
    // The map met goes to the help guide's recent missions.
    if (s_gmView.mapKind <= HELP_GUIDE_MAP_EXPLORABLE && HelpGuideContextExists())
        HelpGuideAddRecentMission(mapId, s_gmView.mapKind);
    GmViewCreateHudPanels(frameId);
    GmViewReopenDialogs(frameId);

    // The form gives the default places first; the loop below then moves the windows the player
    // may place. In the opposite order the form would override the saved positions.
    FrameApplyForm(frameId, L"GmView");
    GmHudTable table;
    GmViewGetHudTableOf(frameId, &table);
    for (uint32_t i = 0; i < table.count; ++i)
        GmViewApplyHudPref(frameId, i);

    FrameRegisterBroadcast(frameId, GM_MSG_GET_HUD_TABLE);
    FrameRegisterBroadcast(frameId, CHAR_MSG_VALUES_0C);
    FrameRegisterBroadcast(frameId, CHAR_MSG_HINT);
    FrameRegisterBroadcast(frameId, GM_VIEW_MSG_CINEMATIC_BEGIN);
    FrameRegisterBroadcast(frameId, FRAME_MSG_TICK);
    FrameRegisterBroadcast(frameId, FRAME_MSG_UPDATE);
    FrameRegisterBroadcast(frameId, FRAME_MSG_PRE_RENDER);
    FrameRegisterBroadcast(frameId, MISSION_MSG_RIGHTS);
    FrameRegisterBroadcast(frameId, GM_MSG_SELECT_AGENT);
    FrameRegisterBroadcast(frameId, GM_MSG_SELECT_PLAYER);
    // Keys can be registered again later: GmViewProc drops them all and calls this once more when
    // MISSION_MSG_RIGHTS arrives.
    GmViewRegisterKeys(frameId);
    FrameSetMouseFlags(frameId, 47, 0);

    if (mission && (mission->type == 4 || mission->small[0] != 0))
        s_gmView.flags |= GM_VIEW_FLAG_LABELS_HELD;
    // With this create flag the view starts with its HUD hidden and the letterbox on, and
    // GmViewRender draws no scene until the letterbox flag is cleared, as
    // GM_VIEW_MSG_CINEMATIC_BEGIN does.
    if (s_gmView.createFlags & GM_VIEW_CREATE_HUD_HIDDEN) {
        s_gmView.flags |= GM_VIEW_FLAG_LETTERBOX | GM_VIEW_FLAG_HUD_HIDDEN;
        GmViewSetHudHidden(frameId, GM_VIEW_SHOW_HUD, false);
    } else {
        s_gmView.flags &= ~GM_VIEW_FLAG_HUD_HIDDEN;
        s_gmView.flags |= GM_VIEW_FLAG_HINT_SHOWN;
    }
    if (PrefGetFlag(GM_VIEW_PREF_NAMES_A))
        s_gmView.flags |= GM_VIEW_FLAG_NAMES_A;
    if (PrefGetFlag(GM_VIEW_PREF_NAMES_B))
        s_gmView.flags |= GM_VIEW_FLAG_NAMES_B;
    // Must follow the two preference reads above, because the mask is worked out from the flags
    // they set.
    GmViewUpdateNameMasks();

    // The agent texts over the view, stacked once per drawn frame.
    AtInit();
}

// Undoes what creation and play left in global state: agent texts, chat editing, the walk and
// camera controllers, the hidden counter and the model references. s_gmView itself survives, so
// anything left in it would carry over to the next view.
void GmViewDestroy() {
    AtShutdown();
    ChatEditDisable();
    GmWalkReset();
    GmCamReset();
    // Pops only if GmViewResetState pushed, which keeps the agent view's counter balanced.
    // Clearing the mark lets the next view push again.
    if (s_gmView.hiddenPushed) {
        AvPopHidden();
        s_gmView.hiddenPushed = 0;
    }
    for (unsigned i = 0; i < s_gmView.sceneModels.Count(); ++i)
        HandleClose(s_gmView.sceneModels[i]);
    // Emptied right after the handles are closed, otherwise a later GmViewReleaseScene would close
    // the same handles twice.
    s_gmView.sceneModels.Truncate(0);
    s_gmView.agentModels.Truncate(0);
    s_gmView.drawModels.Truncate(0);
    // The game is left without a quit request.
    uint32_t done[2] = {0, 0};
    FrameBroadcastMessage(UI_MSG_ENTER_GAME_DONE, done, nullptr);
    GmViewRememberSize({0.0f, 0.0f});
}

// Movement, agent views and the click count advance by the tick's step, while mission progress and
// PersonTick get its elapsed value. The walk goes before the agent views, and observers have no
// walk.
void GmViewTick(const FrameMsgTick* tick) {
    if (!s_gmView.observer)
        s_gmViewCalls->walkUpdate(tick->step);
    s_gmViewCalls->avUpdate(tick->step);
    s_gmViewCalls->progressTick(tick->elapsed);
    PersonTick(tick->elapsed);
    // Clamped at zero: 0.3 left with a step of 0.5 gives 0, not -0.2.
    s_gmView.attackClicks = std::fmax(0.0f, s_gmView.attackClicks - tick->step);
}

void GmViewUpdate(uint32_t frameId, const FrameMsgUpdate* update) {
    // The download poll, the text clock and the flush interval are the UI
    // root's every frame, in a map or not.
    s_gmViewCalls->camUpdate(update->step, &s_gmView.eye, &s_gmView.lookAt, &s_gmView.fov);
    // Uses the eye, target and field of view the camera has just written, so this order keeps the
    // projection from lagging a frame behind. The camera must have given a non-zero field of view,
    // which GmViewSetProjection asserts.
    GmViewSetProjection(frameId, s_gmView.eye, s_gmView.lookAt, s_gmView.fov);
    s_gmViewCalls->setViewRay(&s_gmView.eye, &s_gmView.lookAt);
    AtAvoidUpdate(update->step);
    // The sender may leave the result pointer null. If it is given, it must have room for two
    // words.
    if (update->updateResult) {
        update->updateResult[0] = RandomUnsigned();
        update->updateResult[1] = 0;
    }
}

// Only the scene models hold references to close. drawModels repeats handles from the other two
// arrays, so all three are emptied together and no closed handle is left to be drawn.
void GmViewReleaseScene() {
    for (unsigned i = 0; i < s_gmView.sceneModels.Count(); ++i)
        HandleClose(s_gmView.sceneModels[i]);
    s_gmView.sceneModels.Truncate(0);
    s_gmView.agentModels.Truncate(0);
    s_gmView.drawModels.Truncate(0);
}

void GmViewHoverPick(uint32_t frameId) {
    // Off the world, the last picked type and the cursor stay as they were.
    if (!(s_gmView.flags & GM_VIEW_FLAG_OVER_WORLD))
        return;
    uint32_t kind = s_gmView.observer ? GM_VIEW_PICK_OBSERVER : GM_VIEW_PICK_PLAYER;
    // While a skill is dragged the pick narrows to the drag kinds, for example from 0x60026DB to
    // 0x2000200 for a player.
    if (s_gmView.flags & GM_VIEW_FLAG_SKILL_DRAG)
        kind = s_gmView.observer ? GM_VIEW_PICK_DRAG_OBSERVER : GM_VIEW_PICK_DRAG_PLAYER;
    const int32_t point[2] = {(int32_t)s_gmView.cursor[0], (int32_t)s_gmView.cursor[1]};
    const uint32_t agent = s_gmViewCalls->pick(kind, point);
    const uint32_t type = agent ? AvGetType(agent) : GM_VIEW_NO_VIEW_TYPE;
    // Returns early while the view type is unchanged, so moving from one agent to another of the
    // same type does not touch the cursor.
    if (type == s_gmView.pickedType)
        return;
    s_gmView.pickedType = type;
    if (!agent)
        s_gmViewCalls->setCursor(frameId, 0);
    else if (type == AV_TYPE_CHAR && AvGetCharKind(agent) == 3)
        s_gmViewCalls->setCursor(frameId, GM_VIEW_CURSOR_CHARACTER);
    else
        s_gmViewCalls->setCursor(frameId, GM_VIEW_CURSOR_AGENT);
}

// Prepares what GmViewRender draws. The order matters: last frame's models are released, models
// and map are advanced, the view is set from the map's direction, agent models are collected, then
// the reflection and the main pass are set up and both model lists are merged.
void GmViewPreRender(uint32_t frameId, float seconds) {
    GmViewReleaseScene();
    s_gmViewCalls->modelUpdate(seconds);
    const MathVec3 up{0.0f, 0.0f, -1.0f};
    MathVec3 direction{0.0f, 0.0f, -1.0f};
    s_gmViewCalls->mapUpdate(seconds, s_gmView.eye, s_gmView.lookAt, up, &direction);
    ModelSetView(s_gmView.eye.x, s_gmView.eye.y, s_gmView.eye.z, direction.x, direction.y, direction.z);

    uint32_t first = 0, count = 0;
    // The call fills the whole list and reports a range in it. Only the models from first up to
    // first + count get lights attached below.
    s_gmViewCalls->collectModels(seconds, &s_gmView.agentModels, &first, &count);
    if (count)
        GrModelsAttachLights(count, s_gmView.agentModels.Ptr() + first);

    if (CineCliIsPlaying()) {
        // A cinematic takes the pick cursor away once. Resetting the type afterwards makes the
        // first pick after the cinematic set the cursor again, even over an agent of the same type
        // as before.
        if (s_gmView.pickedType != GM_VIEW_NO_VIEW_TYPE)
            s_gmViewCalls->setCursor(frameId, 0);
        s_gmView.pickedType = GM_VIEW_NO_VIEW_TYPE;
    } else if (s_gmView.preRenders++ % GM_VIEW_PICK_EVERY == 0) {
        GmViewHoverPick(frameId);
    }

    // The reflection pass works on a pushed copy of the view, and the matching pop brings the main
    // view back. A return between the two would leave the stack unbalanced.
    ModelPushViewCopy();
    // The agents appear in the reflection only when the flag from GmViewResetState is set;
    // otherwise the pass gets a count of zero and a null list.
    const bool withAgents = (s_gmView.flags & GM_VIEW_FLAG_AGENT_MODELS) != 0;
    s_gmViewCalls->renderReflection(seconds, withAgents ? s_gmView.agentModels.Count() : 0,
                                    withAgents ? s_gmView.agentModels.Ptr() : nullptr);
    ModelPopView();
    // Defaults for this frame, set before renderBegin receives pointers to both values. Without
    // them last frame's clear request could remain.
    s_gmView.clear = 0;
    s_gmView.clearColor = {0xFF000000u};
    s_gmViewCalls->renderBegin(seconds, &s_gmView.sceneModels, &s_gmView.agentModels, &s_gmView.clear,
                               &s_gmView.clearColor);
    // Read again on every pre-render, so a changed preference shows in the flag without a new
    // view.
    if (PrefGetFlag(PREF_FLAG_POST_PROCESS))
        s_gmView.flags |= GM_VIEW_FLAG_POST_PROCESS;
    else
        s_gmView.flags &= ~GM_VIEW_FLAG_POST_PROCESS;
    // Scene models go in before agent models. The list holds plain copies of the handles and adds
    // no references, so it is good until the next GmViewReleaseScene.
    for (unsigned i = 0; i < s_gmView.sceneModels.Count(); ++i)
        s_gmView.drawModels.Add(s_gmView.sceneModels[i]);
    for (unsigned i = 0; i < s_gmView.agentModels.Count(); ++i)
        s_gmView.drawModels.Add(s_gmView.agentModels[i]);
}

void GmViewRender(uint32_t frameId) {
    // A full world map covers the scene, so drawing is skipped. If the map window itself is hidden
    // for any reason, the scene must be drawn again, hence the second test.
    const bool mapFull = (s_gmView.flags & GM_VIEW_FLAG_WORLD_MAP_FULL) &&
                         !s_gmView.hideMask[GM_VIEW_CHILD_WORLD_MAP];
    (void)frameId;
    if (mapFull || (s_gmView.flags & GM_VIEW_FLAG_LETTERBOX))
        return;
    s_gmViewCalls->postProcess(&s_gmView.drawModels, nullptr, s_gmView.clear != 0, &s_gmView.clearColor);
}

void GmViewLayout(uint32_t frameId, const FrameSize* size) {
    // y is where the score's lower bound goes: its height is taken off below. For a size of 800 by
    // 600 and a score of 200 by 50, y is 505 and the score is placed at 300, 455; with the
    // letterbox y is 405 and the score is placed at 300, 355.
    float y = size->height - 95.0f;
    if (s_gmView.flags & GM_VIEW_FLAG_LETTERBOX)
        y -= 100.0f;
    const uint32_t score = FrameGetChild(frameId, GM_VIEW_CHILD_SCORE);
    if (score) {
        const FrameSize measured = FrameMeasure(score, {size->width * 0.4f, size->height});
        FrameSetRect(score, {(size->width - measured.width) / 2.0f, y - measured.height}, measured);
    }
    // The windowed form needs both a device and a non-zero mode. Without a device the full-screen
    // form is applied, and the first test keeps the mode from being asked.
    FrameApplyForm(frameId, GrDeviceHasDefault() && GrDeviceGetMode(nullptr) ? L"GmView-Windowed" : L"GmView-FullScreen");
    s_gmView.size = *size;
    GmViewRememberSize(*size);
}

void GmViewOnTimer(uint32_t frameId, uint32_t code) {
    if (code == GM_VIEW_TIMER_ERROR_FADE) {
        const uint32_t error = FrameGetChild(frameId, GM_VIEW_CHILD_ERROR);
        ASSERT_TEXT(error, "error");
        // Starts from the present opacity, so a message that is already partly faded does not jump
        // back to full.
        FrameFadeOpacity(error, FrameGetOpacity(error), 0.0f, 1.5f, 0);
    } else if (code == GM_VIEW_TIMER_WORLD_MAP) {
        const uint32_t worldMap = FrameGetChild(frameId, GM_VIEW_CHILD_WORLD_MAP);
        ASSERT_TEXT(worldMap, "worldMapFrameId");
        // The opening fade has run its time. Only now does the map count as full and the HUD go
        // away, so the HUD stays visible behind the map while it fades in.
        FrameSetUserData(worldMap, GM_VIEW_WORLD_MAP_OPEN);
        s_gmView.flags |= GM_VIEW_FLAG_WORLD_MAP_FULL;
        GmViewSetHudHidden(frameId, GM_VIEW_SHOW_WORLD_MAP, false);
    }
}

// UI messages 0x100000B1 {flags, agent} and 0x100000B2 {flags, player}: the
// selection, the camera's note of a click and the world action.
void GmViewOnSelectMessage(uint32_t msg, const uint32_t* words) {
    if (!words)
        return;
    const uint32_t flags = words[0];
    // The second word is an agent or a player depending on the message; both names start from it
    // and the branch below replaces the one that was not sent.
    uint32_t agent = words[1], player = words[1];
    // The agent may be gone by the time the message arrives; it then counts as having no player,
    // which is 0.
    if (msg == GM_MSG_SELECT_AGENT)
        player = AvValidate(agent) ? AvGetCharPlayerId(agent) : 0;
    else
        agent = CharCliPlayerGetAgentId(player);
    GmViewSelectPlayer(agent, player);
    if (flags & GM_SELECT_DUE_TO_CLICK)
        GmCamNoteAction();
    // The selection above has already been made here; this flag only holds back the action on the
    // agent.
    if (!(flags & GM_SELECT_NO_INTERACT))
        GmViewSelect(agent, false, flags);
}

void GmViewMouseDown(uint32_t frameId, const FrameMsgMouse* mouse) {
    // Under a full world map or in a cinematic a press does nothing at all, so the walk controller
    // is not told of the button either.
    if (GmViewIsWorldMapFull(frameId) || CineCliIsPlaying())
        return;
    // Button 1 starts camera mode 5 only while state bit 4 is clear, and button 2 only while bit 2
    // is clear, so a second press during a camera drag does not start it again.
    if ((mouse->button == 1 && !(mouse->buttonState & 4)) || (mouse->button == 2 && !(mouse->buttonState & 2))) {
        GmCamSetMode(5, true);
        FrameCaptureCursor(mouse->button);
    } else if (mouse->button == 0 && mouse->buttonState == 1 && !std::isinf(mouse->x) && !std::isinf(mouse->y)) {
        GmViewCloseNpcDialogs(frameId);
        const int32_t point[2] = {(int32_t)mouse->x, (int32_t)mouse->y};
        const uint32_t agent =
            s_gmViewCalls->pick(s_gmView.observer ? GM_VIEW_PICK_OBSERVER : GM_VIEW_PICK_PLAYER, point);
        // An agent that is picked but no longer valid matches neither branch: nothing is selected,
        // and the click does not count as a click on the ground.
        if (agent && AvValidate(agent)) {
            // Word 0 holds the flags, 2 for a single click and 3 for a double click. The message
            // goes to this same frame, so it comes back through GmViewProc to
            // GmViewOnSelectMessage like a selection from elsewhere.
            const uint32_t select[2] = {mouse->doubleClick ? 3u : 2u, agent};
            FrameSendMessage(frameId, 0x100000B1, const_cast<uint32_t*>(select), nullptr);
        } else if (!agent && !s_gmView.observer &&
                   !(s_gmView.flags & (GM_VIEW_FLAG_NO_CLICK_WALK | GM_VIEW_FLAG_ACTIONS_HELD)) &&
                   MissionCliGetMapId() != 467) {
            GmCamNoteClick();
            GmWalkClickGround(mouse->x, mouse->y);
        }
    } else if (mouse->button == 0 && !s_gmView.observer) {
        // Reached by a left press with other buttons held or with infinite coordinates; it has no
        // usable ground point, so no pick is made.
        GmViewCloseNpcDialogs(frameId);
        GmWalkClickElsewhere();
    }
    // Told last, after the click has been handled, and for the other buttons as well.
    if (!s_gmView.observer)
        GmWalkSetButtons(mouse->buttonState, true);
}

// Unlike the press, a release is handled under a full map and in a cinematic too. Otherwise a drag
// begun before either of them would leave camera mode 5 on.
void GmViewMouseUp(const FrameMsgMouse* mouse) {
    if (mouse->button == 0 && !s_gmView.observer)
        GmWalkLeftUp();
    if (mouse->button == 1 || mouse->button == 2)
        GmCamSetMode(5, false);
    if (!s_gmView.observer)
        GmWalkSetButtons(mouse->buttonState, false);
}

void GmViewMouseMove(const FrameMsgMouse* mouse) {
    // A move message may repeat the same position; only a real change sets the hover flag.
    if (mouse->x != s_gmView.cursor[0] || mouse->y != s_gmView.cursor[1]) {
        s_gmView.cursor[0] = mouse->x;
        s_gmView.cursor[1] = mouse->y;
        s_gmView.flags |= GM_VIEW_FLAG_HOVER_FOLLOWS;
    }
    // GmViewHoverPick relies on this flag and does nothing while the pointer is off the world.
    if (mouse->over)
        s_gmView.flags |= GM_VIEW_FLAG_OVER_WORLD;
    else
        s_gmView.flags &= ~GM_VIEW_FLAG_OVER_WORLD;
    // Any mouse move of this kind ends the drag state, so the hover pick returns to the wide kind
    // until the flag is set again.
    s_gmView.flags &= ~GM_VIEW_FLAG_SKILL_DRAG;
    if (!s_gmView.observer)
        GmWalkCursorMoved(mouse->x, mouse->y);
}

}  // namespace

// Replaces the whole table; the pointer is kept, not its content, so the given table must outlive
// its use. Null restores the real calls.
void GmViewSetCalls(const GmViewCalls* calls) {
    s_gmViewCalls = calls ? calls : &s_gmViewRealCalls;
}

const GmViewCalls* GmViewGetRealCalls() {
    return &s_gmViewRealCalls;
}

uint32_t GmViewGetFlags() {
    return s_gmView.flags;
}

// Clears first and sets second, so a bit named in both ends up set: flags 6 with clear 2 and set 2
// stay 6.
void GmViewModifyFlags(uint32_t set, uint32_t clear) {
    s_gmView.flags = (s_gmView.flags & ~clear) | set;
}

void GmViewGetCursor(float out[2]) {
    out[0] = s_gmView.cursor[0];
    out[1] = s_gmView.cursor[1];
}

float GmViewGetAttackClicks() {
    return s_gmView.attackClicks;
}

void GmViewSetAttackClicks(float clicks) {
    s_gmView.attackClicks = clicks;
}

// Returns the raw reasons, not a yes or no: zero means shown, and each set bit is a show type that
// hides the control.
uint8_t GmViewGetHideByte(uint32_t controlCode) {
    ASSERT_TEXT(controlCode < GM_VIEW_CONTROL_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    return s_gmView.hideMask[controlCode];
}

// Brings the state to a fresh view of the current map. The mission values are read first because
// the masks, camera modes and flags below depend on them.
void GmViewResetState() {
    s_gmView.mapKind = MissionCliGetMap();
    s_gmView.mapFlags = MissionCliGetMapFlags();
    s_gmView.observer = MissionCliIsObserver();
    s_gmView.flags = 0;
    s_gmView.vendorAgent = 0;
    s_gmView.partyFrames = 0;
    s_gmView.attackClicks = 0.0f;
    // Backdated by 60000 ms, so at the start the last confirmation already looks a minute old. The
    // arithmetic is unsigned: on a clock below 60000 the value wraps, and the difference from now
    // is still 60000.
    s_gmView.lastDropConfirm = TimeGetCurrentMs() - 60000u;
    s_gmView.preRenders = 0;
    s_gmView.pickedType = GM_VIEW_NO_VIEW_TYPE;
    // Equal points and a zero field of view keep GmViewProc from projecting until the camera has
    // updated.
    s_gmView.eye = s_gmView.lookAt = {0.0f, 0.0f, 0.0f};
    s_gmView.fov = 0.0f;
    s_gmView.cursor[0] = s_gmView.cursor[1] = 0.0f;

    GmViewUpdateOutpostMask();
    // hiddenPushed is not cleared by this reset, so a second reset with the UI still hidden does
    // not push the counter again.
    if (!FrameIsUiShown() && !s_gmView.hiddenPushed) {
        AvPushHidden();
        s_gmView.hiddenPushed = 1;
    }
    // Forgets every reason to hide, so it has to come before the HUD windows are made; cleared
    // later, the bytes would disagree with what is on screen.
    std::memset(s_gmView.hideMask, 0, sizeof(s_gmView.hideMask));

    GmCamSetAgent(AvGetPlayerAgent());
    GmCamReset();
    GmCamSetMode(7, s_gmView.observer);
    GmCamSetMode(8, s_gmView.observer && PrefGetFlag(GM_VIEW_PREF_OBSERVE_FOLLOW));
    GmCamSetMode(9, s_gmView.mapKind == MISSION_CLI_MAP_OUTPOST);
    GmCamSetInvertY(PrefGetFlag(GM_VIEW_PREF_INVERT_Y) != 0);
    // The walking controller's reset forgets the player, so the player is
    // given after it (unless an observer), or nobody could walk.
    GmWalkReset();
    if (!s_gmView.observer)
        GmWalkSetPlayer(MissionCliGetPlayerId());
    GmWalkSetDoubleTap(PrefGetFlag(GM_VIEW_PREF_DOUBLE_TAP) != 0);

    // Both click flags are set when their preference is off.
    if (!PrefGetFlag(GM_VIEW_PREF_CLICK_WALK))
        s_gmView.flags |= GM_VIEW_FLAG_NO_CLICK_WALK;
    if (!PrefGetFlag(GM_VIEW_PREF_CLICK_SELECTS))
        s_gmView.flags |= GM_VIEW_FLAG_CLICK_SELECTS;
    if (GmViewInGameMap() && (s_gmView.mapFlags & GM_VIEW_MAP_FLAG_AGENT_MODELS))
        s_gmView.flags |= GM_VIEW_FLAG_AGENT_MODELS;
}

// Each show type owns one bit, so one reason to hide cannot undo another. With types 0 and 2
// hiding a control its byte is 5; showing it for type 0 leaves 4 and the window stays hidden. The
// byte limits the types to eight.
void GmViewSetChildHidden(uint32_t frameId, uint32_t controlCode, bool show, uint32_t showType) {
    ASSERT_TEXT(controlCode < GM_VIEW_CONTROL_TERM, "controlCode < CONTROL_DIRECTLY_MAPPED_TERM");
    ASSERT_TEXT(showType < GM_VIEW_SHOW_TYPES, "showType < SHOW_TYPES");
    if (show)
        s_gmView.hideMask[controlCode] &= (uint8_t)~(1u << showType);
    else
        s_gmView.hideMask[controlCode] |= (uint8_t)(1u << showType);
    // The bit is kept even if the window does not exist, and GmViewCreateHudWindow applies it when
    // the window is made.
    const uint32_t child = FrameGetChild(frameId, controlCode);
    if (child)
        FrameShow(child, s_gmView.hideMask[controlCode] == 0);
}

// Changes one show type's bit over a fixed range of child codes, both ends included. Hiding and
// showing must use the same type, or the bit that was set stays behind.
void GmViewSetHudHidden(uint32_t frameId, uint32_t showType, bool show) {
    uint32_t first = 0, last = 0;
    switch (showType) {
    case GM_VIEW_SHOW_HUD:
        first = 10;
        last = 133;
        break;
    case GM_VIEW_SHOW_WORLD_MAP:
        first = 11;
        last = 131;
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable '\"\"'");
        return;
    }
    for (uint32_t code = first; code <= last; ++code)
        GmViewSetChildHidden(frameId, code, show, showType);
}

void GmViewGetHudTable(uint32_t frameId, GmHudTable* out) {
    GmViewGetHudTableOf(frameId, out);
}

// The index is a position in the HUD table, not a child code: for a player, index 0 means child
// code 11 with window preference 3.
void GmViewApplyHudPref(uint32_t frameId, uint32_t index) {
    GmHudTable table;
    GmViewGetHudTableOf(frameId, &table);
    ASSERT_TEXT(index < table.count, "customizeIndex < create.codeCount");
    PrefWindowRecord record;
    PrefGetWindow(table.prefs[index], &record);
    const uint32_t child = FrameGetChild(frameId, table.codes[index]);
    // A window that this map did not get is skipped here, but its visibility is still recorded
    // below.
    if (child) {
        FramePosition position;
        PrefWindowToPosition(record, &position);
        FrameSetPosition(child, position);
    }
    // The table flag wins over the saved record, so the player cannot hide these windows through
    // the preference. Only the player's own bit changes, and a window hidden for another reason
    // remains hidden.
    const bool show = (table.flags[index] & GM_HUD_FLAG_ALWAYS_SHOWN) || (record.flags & PREF_WINDOW_SHOWN);
    GmViewSetChildHidden(frameId, table.codes[index], show, GM_VIEW_SHOW_USER);
}

// Saves the position under the given preference; PrefWindowFromPosition and PrefWindowToPosition
// are the two directions of this conversion.
void GmViewSaveWindowPref(uint32_t childFrameId, uint32_t pref) {
    FramePosition position;
    FrameGetPosition(childFrameId, &position);
    PrefWindowRecord record;
    PrefWindowFromPosition(pref, position, &record);
    PrefSetWindow(pref, record);
}

// Applies the saved position only. Unlike GmViewApplyHudPref it does not look at the record's
// shown flag.
void GmViewLoadWindowPref(uint32_t childFrameId, bool widthFree, bool heightFree, uint32_t pref) {
    PrefWindowRecord record;
    PrefGetWindow(pref, &record);
    FramePosition position;
    PrefWindowToPosition(record, &position);
    FrameSetPosition(childFrameId, position);
    (void)widthFree;
    (void)heightFree;
}

// True only once the opening fade has ended. While the map fades in or out the view still takes
// mouse presses and the wheel.
bool GmViewIsWorldMapFull(uint32_t frameId) {
    const uint32_t worldMap = FrameGetChild(frameId, GM_VIEW_CHILD_WORLD_MAP);
    return worldMap && FrameGetUserData(worldMap) == GM_VIEW_WORLD_MAP_OPEN;
}

// The world map's window until its own procedure comes.
static int GmViewWorldMapStandInProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

// Opens or closes the map with a 0.3 fade and keeps the state in the window's user data. The
// window is not destroyed on closing, so a later opening finds it in the closing state and uses it
// again.
void GmViewShowWorldMap(uint32_t frameId, bool open) {
    uint32_t worldMap = FrameGetChild(frameId, GM_VIEW_CHILD_WORLD_MAP);
    if (open) {
        // Already opening or open: starting again would restart the fade and the timer.
        if (worldMap && FrameGetUserData(worldMap) != GM_VIEW_WORLD_MAP_CLOSING)
            return;
        if (!worldMap) {
            worldMap = FrameCreate(frameId, 160, GM_VIEW_CHILD_WORLD_MAP, GmViewWorldMapStandInProc, nullptr,
                                   L"WorldMap");
            // A new window begins transparent, so the fade below, which starts from the present
            // opacity, runs from 0. One caught while closing at 0.4 goes from 0.4 to 1 without a
            // jump.
            FrameSetOpacity(worldMap, 0.0f);
        }
        FrameSetUserData(worldMap, GM_VIEW_WORLD_MAP_OPENING);
        FrameFadeOpacity(worldMap, FrameGetOpacity(worldMap), 1.0f, 0.3f, 0);
        // The timer lasts as long as the fade, so GmViewOnTimer marks the map open just as it
        // becomes opaque.
        FrameSetTimer(frameId, GM_VIEW_TIMER_WORLD_MAP, 0.3f);
        return;
    }
    if (!worldMap)
        return;
    const uint32_t state = FrameGetUserData(worldMap);
    // The timer has to be stopped, or it would mark a closing map as open and hide the HUD. The
    // HUD has not been hidden yet in this state, so there is nothing to bring back.
    if (state == GM_VIEW_WORLD_MAP_OPENING) {
        FrameKillTimer(frameId, GM_VIEW_TIMER_WORLD_MAP);
    } else if (state == GM_VIEW_WORLD_MAP_OPEN) {
        // Cleared at the start of the closing fade, so the scene is drawn and the HUD is back
        // while the map fades out.
        s_gmView.flags &= ~GM_VIEW_FLAG_WORLD_MAP_FULL;
        GmViewSetHudHidden(frameId, GM_VIEW_SHOW_WORLD_MAP, true);
    }
    FrameSetUserData(worldMap, GM_VIEW_WORLD_MAP_CLOSING);
    FrameFadeOpacity(worldMap, FrameGetOpacity(worldMap), 0.0f, 0.3f, 0);
}

void GmViewToggleWorldMap(uint32_t frameId) {
    const uint32_t worldMap = FrameGetChild(frameId, GM_VIEW_CHILD_WORLD_MAP);
    if (!worldMap) {
        GmViewShowWorldMap(frameId, true);
        return;
    }
    // A map on its way in or out turns round at once, without waiting for the fade to finish.
    switch (FrameGetUserData(worldMap)) {
    case GM_VIEW_WORLD_MAP_OPENING:
    case GM_VIEW_WORLD_MAP_OPEN:
        GmViewShowWorldMap(frameId, false);
        break;
    case GM_VIEW_WORLD_MAP_CLOSING:
        GmViewShowWorldMap(frameId, true);
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable '\"\"'");
        break;
    }
}

// Sets view and projection, then checks the result by unprojecting the eight corners of the view
// volume and measuring the box around them.
void GmViewSetProjection(uint32_t frameId, const MathVec3& eye, const MathVec3& lookAt, float fov) {
    ASSERT_TEXT(fov != 0.0f, "fov != 0.0f");
    const MathVec3 up{0.0f, 0.0f, -1.0f};
    GrTransformSetIdentity(1);
    GrTransformLookAt(1, &eye, &lookAt, &up);
    // Projection flag 2 is dropped in cinematics and with the old field of view parameter.
    const uint32_t projectionFlags = (CineCliIsPlaying() || ParamGetFlag(PARAM_FLAG_OLDFOV)) ? 0 : 2;
    s_gmViewCalls->setProjection(frameId, fov, GM_VIEW_FAR_PLANE, projectionFlags);
    MathVec3 corners[8];
    // Starting from opposite infinities lets the first corner set both bounds.
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (uint32_t i = 0; i < 8; ++i) {
        // The bits of i pick the corner: bit 0 for x, bit 1 for y, bit 2 for the near or far end.
        // So i = 5 gives 1, -1 and the far end.
        const MathVec3 screen{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : 0.0f};
        GrTransformUnprojectPoint(&corners[i], screen.x, screen.y, screen.z != 0.0f);
        const float c[3] = {corners[i].x, corners[i].y, corners[i].z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], c[k]);
            hi[k] = std::fmax(hi[k], c[k]);
        }
    }
    bool valid = true;
    for (int k = 0; k < 3; ++k)
        if (!(lo[k] >= -GM_VIEW_FRUSTUM_LIMIT && hi[k] <= GM_VIEW_FRUSTUM_LIMIT))
            valid = false;
    if (valid)
        return;
    LogMsgA(LOG_DIAGNOSTIC, "Invalid frustum:");
    LogMsgA(LOG_DIAGNOSTIC, "Fov = %f", fov);
    LogMsgA(LOG_DIAGNOSTIC, "Position = %f, %f, %f", eye.x, eye.y, eye.z);
    LogMsgA(LOG_DIAGNOSTIC, "Target = %f, %f, %f", lookAt.x, lookAt.y, lookAt.z);
    LogMsgA(LOG_DIAGNOSTIC, "Fov = %f", fov);
    for (uint32_t i = 0; i < 8; ++i)
        LogMsgA(LOG_DIAGNOSTIC, "Point %u: %f, %f, %f", i, corners[i].x, corners[i].y, corners[i].z);
    // The bad view is not kept: transform 1 goes back to identity after the values are logged.
    GrTransformSetIdentity(1);
}

// Joins the masks of the two name flags. A player on a game map with both gets 0x2008 | 0xA000693
// = 0xA00269B; with neither flag the mask is 0. It has to be called again when either flag
// changes.
void GmViewUpdateNameMasks() {
    uint32_t mask = 0;
    if (s_gmView.flags & GM_VIEW_FLAG_NAMES_B)
        mask |= GmViewInGameMap() ? GM_VIEW_NAMES_B_GAME : GM_VIEW_NAMES_B_ELSEWHERE;
    if (s_gmView.flags & GM_VIEW_FLAG_NAMES_A) {
        if (!GmViewInGameMap())
            mask |= GM_VIEW_NAMES_A_ELSEWHERE;
        else
            mask |= s_gmView.observer ? GM_VIEW_NAMES_A_OBSERVER : GM_VIEW_NAMES_A_PLAYER;
    }
    s_gmViewCalls->setPlateMask(mask);
}

void GmViewUpdateOutpostMask() {
    // The special mask needs three things together: the preference, a game map and the map's own
    // flag. Otherwise the default is set explicitly, which also removes a mask left from an
    // earlier map.
    if (PrefGetFlag(GM_VIEW_PREF_OUTPOST_NAMES) && GmViewInGameMap() &&
        (s_gmView.mapFlags & GM_VIEW_MAP_FLAG_OUTPOST_NAMES))
        s_gmViewCalls->setNearPlateMask(s_gmView.observer ? GM_VIEW_NEAR_OBSERVER : GM_VIEW_NEAR_PLAYER);
    else
        s_gmViewCalls->setNearPlateMask(GM_VIEW_NEAR_DEFAULT);
}

bool GmViewDestroyChild(uint32_t frameId, uint32_t code) {
    const uint32_t child = FrameGetChild(frameId, code);
    if (!child)
        return false;
    FrameDestroy(child);
    return true;
}

// Several children may share one code. The loop ends when the lookup finds none, so it relies on a
// destroyed child no longer being found.
void GmViewDestroyChildren(uint32_t frameId, uint32_t code) {
    while (GmViewDestroyChild(frameId, code)) {
    }
}

void GmViewCloseNpcDialogs(uint32_t frameId) {
    // The numbers are dialog rows; the child code is the row added to GM_VIEW_CHILD_FIRST_DIALOG.
    for (uint32_t row : {25u, 55u}) {
        // Dialogs that are remembered are marked as not shown before the window goes, so the saved
        // state does not list them as open. The range test keeps rows without a window preference
        // out of the call.
        if ((GmViewGetDialog(row)->remember & 1) && GmViewGetDialog(row)->positionPref < GM_DIALOG_NO_PREF)
            PrefSetWindowShown(GmViewGetDialog(row)->positionPref, 0);
        GmViewDestroyChild(frameId, GM_VIEW_CHILD_FIRST_DIALOG + row);
    }
}

// The in-game root frame.
int GmViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Cases that return end the message here; those that break go on to FrameDefProc. The test
    // below leaves out the create and class messages, which come before there is a camera of this
    // view to apply.
    const uint32_t id = hdr->frameId;
    // The camera moved since the last projection: apply it before the
    // message (never for a camera that looks at its own eye).
    if (hdr->msgId != FRAME_MSG_CREATE && hdr->msgId != FRAME_MSG_CLASS_INFO &&
        hdr->msgId != FRAME_MSG_CLASS_REGISTER && hdr->msgId != FRAME_MSG_CLASS_UNREGISTER &&
        s_gmView.fov != 0.0f && GmViewEyeDiffers())
        GmViewSetProjection(id, s_gmView.eye, s_gmView.lookAt, s_gmView.fov);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->styles |= FRAME_STYLE_VIEWPORT;
        break;
    case FRAME_MSG_CREATE:
        GmViewCreate(id, *static_cast<const uint32_t* const*>(param));
        break;
    case FRAME_MSG_DESTROY:
        // The view's state is taken down while the frame still exists; the message then goes on to
        // the default procedure.
        GmViewDestroy();
        FrameUnregisterAllKeys(id);
        break;
    case FRAME_MSG_KEY_DOWN: {
        const auto* key = static_cast<const FrameMsgKey*>(param);
        // A key that triggers no action goes on to the default procedure.
        if (GmViewOnKeyAction(id, key->key, key->modifiers))
            return 1;
        break;
    }
    case FRAME_MSG_KEY_UP:
        GmViewOnKeyUp(id, static_cast<const FrameMsgKey*>(param)->key);
        break;
    case MISSION_MSG_RIGHTS:
        // The developer keys follow the game-master right: every key is
        // registered again from scratch.
        FrameUnregisterAllKeys(id);
        GmViewRegisterKeys(id);
        return 0;
    case GM_MSG_SELECT_AGENT:
    case GM_MSG_SELECT_PLAYER:
        GmViewOnSelectMessage(hdr->msgId, static_cast<const uint32_t*>(param));
        return 0;
    case FRAME_MSG_TICK:
        GmViewTick(static_cast<const FrameMsgTick*>(param));
        return 0;
    case FRAME_MSG_UPDATE:
        GmViewUpdate(id, static_cast<const FrameMsgUpdate*>(param));
        return 0;
    case FRAME_MSG_PRE_RENDER:
        GmViewPreRender(id, *static_cast<const float*>(param));
        return 0;
    case FRAME_MSG_RENDER:
        GmViewRender(id);
        break;
    case FRAME_MSG_LAYOUT:
        GmViewLayout(id, static_cast<const FrameSize*>(param));
        break;
    case FRAME_MSG_TIMER:
        GmViewOnTimer(id, static_cast<const FrameMsgTimer*>(param)->code);
        return 0;
    case FRAME_MSG_MOUSE_DOWN:
        GmViewMouseDown(id, static_cast<const FrameMsgMouse*>(param));
        return 1;
    case FRAME_MSG_MOUSE_UP:
        GmViewMouseUp(static_cast<const FrameMsgMouse*>(param));
        return 1;
    case FRAME_MSG_MOUSE_MOVE:
        GmViewMouseMove(static_cast<const FrameMsgMouse*>(param));
        break;
    case FRAME_MSG_MOUSE_MOTION: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        GmCamMouse(mouse->buttonState, mouse->x, mouse->y);
        return 1;
    }
    case FRAME_MSG_MOUSE_WHEEL:
        // The wheel's distance arrives in the unsigned button field, so it is read as signed
        // before dividing by 120, the size of one notch: -240 becomes -2.
        if (!GmViewIsWorldMapFull(id) && !CineCliIsPlaying())
            GmCamWheel((float)(int32_t) static_cast<const FrameMsgMouse*>(param)->button / 120.0f);
        return 1;
    case GM_MSG_GET_HUD_TABLE:
        // The answer is written through the message's out pointer, which the sender must supply;
        // GmViewGetHudTableOf asserts it.
        GmViewGetHudTable(id, static_cast<GmHudTable*>(out));
        return 1;
    case CHAR_MSG_VALUES_0C:
        GmViewOnNpcDialogue(id, static_cast<const CharMsgValues0C*>(param));
        return 1;
    case CHAR_MSG_HINT:
        GmViewOnHint(id, static_cast<const CharMsgHint*>(param));
        return 1;
    case GM_VIEW_MSG_CINEMATIC_BEGIN:
        if (s_gmView.flags & GM_VIEW_FLAG_LETTERBOX) {
            s_gmView.flags &= ~GM_VIEW_FLAG_LETTERBOX;
            // The score's place depends on the letterbox flag, so the layout is asked for again.
            // This is done only if the flag was really set.
            FrameInvalidateLayout(id);
        }
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
