// The game's top frame "Game" and the shared procedures of the top frames.
#include "game/ui/uigame.h"

#include <cstring>
#include <vector>

#include "base/os/ininstall.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentmap.h"
#include "engine/controls/ctl.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/gr/gr.h"
#include "engine/gr/grfvf.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapquery.h"
#include "engine/sound/snd.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/comm/comm.h"
#include "game/composite/composite.h"
#include "game/const/const.h"
#include "game/download/download.h"
#include "game/ui/game/gmhudstat.h"
#include "game/friend/friendcli.h"
#include "game/guild/guildcli.h"
#include "game/main/maincli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmanifest.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"
#include "game/party/partycli.h"
#include "game/pref/prapi.h"
#include "game/ui/account/actcreate.h"
#include "game/ui/account/actdlgconciseskilltextoffer.h"
#include "game/ui/account/actedit.h"
#include "game/ui/char/uicharsummary.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/game/charcreate/charcreate.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/loading/loading.h"
#include "game/ui/store/store.h"
#include "game/ui/store/storemsg.h"
#include "game/ui/uiapi.h"
#include "game/ui/uicontext.h"
#include "game/ui/uidistrictcountscontext.h"
#include "game/ui/uierror.h"
#include "game/ui/uigame_int.h"
#include "game/ui/uilanguage.h"
#include "game/ui/uipregame.h"
#include "game/ui/uireconnect.h"
#include "game/ui/uiroot.h"

namespace {

// Download modes are handed over on the second tick after they change.
constexpr uint32_t DOWNLOAD_TICKS = 2;

// Styles and layers of the children.
constexpr uint32_t STYLES_FILL = FRAME_STYLE_FILL_PARENT;
constexpr uint32_t STYLES_STORE = FRAME_STYLE_VIEWPORT;
constexpr uint32_t STYLES_POPUP = FRAME_STYLE_POPUP;
constexpr uint32_t STYLES_ACCOUNT_DIALOG_ERROR = 0x4000;
constexpr uint32_t STYLES_ACCOUNT_CREATE_NEW = 0x8000;
constexpr uint32_t STYLES_ACCOUNT_DIALOG_2 = 0x2000;
// The game view is made at this layer while the loading screen sits at the middle one, so the view
// can be built underneath before the screen is dismissed. Character creation uses the front layer,
// over the pregame frame that stays alive during it.
constexpr int32_t LAYER_BEHIND = -1;
constexpr int32_t LAYER_MIDDLE = 0;
constexpr int32_t LAYER_FRONT = 1;

// Texts.
constexpr uint32_t TEXT_RECONNECT_LOST = 47342;
constexpr uint32_t TEXT_RECONNECT_ERROR = 47343;
constexpr uint32_t TEXT_RECONNECT_LOGIN = 47344;
constexpr uint32_t TEXT_RECONNECT_FAILED = 47358;
constexpr uint32_t TEXT_REAUTH = 1260;
constexpr uint32_t TEXT_LANGUAGE_REFUSED = 1382;
constexpr uint32_t UI_GAME_TEXT_OK = 23;
constexpr uint32_t TEXT_YES = 25;
constexpr uint32_t TEXT_NO = 26;

// Error dialog kinds (the result code the dialog explains).
constexpr uint32_t ERROR_KIND_TRAVEL = 29;
constexpr uint32_t ERROR_KIND_GAME_LEFT = 31;

// Connection error codes.
constexpr uint32_t CONNECT_ERROR_NONE = 0;
constexpr uint32_t CONNECT_ERROR_CANCELLED = 1;
constexpr uint32_t CONNECT_ERROR_GAME_CONNECT = 5;
constexpr uint32_t CONNECT_ERROR_SERVER_GONE = 187;
constexpr uint32_t CONNECT_ERROR_REAUTH_A = 106;
constexpr uint32_t CONNECT_ERROR_REAUTH_B = 116;
// The game connection was lost (a play-ended result).
constexpr uint32_t RESULT_CONNECTION_LOST = 7;

// Travel destinations and mission-table types.
constexpr uint32_t MAP_HOME = 549;
constexpr uint32_t MAP_TYPE_EXCLUDED = 21;
constexpr uint32_t MAP_TYPE_GUILD_HALL = 4;
constexpr uint32_t MAP_TYPE_NO_DISTRICT = 19;
constexpr uint32_t GAME_TYPE_BY_ID = 2;
constexpr uint32_t GAME_TYPE_RETURN = 1;
constexpr uint32_t FRIEND_STATUS_AS_ONLINE = 4;

// District preferences: the last district's language and territory, and
// the same for the last one outside the shared region.
constexpr uint32_t PREF_VALUE_DISTRICT_LANGUAGE_OWN = 5;
// Written only when the territory in use is not the international one, so a visit to an
// international district leaves the last ordinary district remembered.
constexpr uint32_t PREF_VALUE_DISTRICT_TERRITORY_OWN = 6;
constexpr uint32_t DISTRICT_REGIONS = 18;
constexpr int32_t TERRITORY_MAX = 6;
constexpr int32_t TERRITORY_INTERNATIONAL = -2;
constexpr int32_t TERRITORY_NONE = -1;
constexpr uint32_t PROFESSION_MAX = 10;

// The flag preference of the concise skill texts' offer.
constexpr uint32_t PREF_FLAG_CONCISE_SKILL_OFFER = 37;
// Web pages: the account page of the account dialog, account creation.
constexpr uint32_t URL_ACCOUNT_PAGE = 48;
constexpr uint32_t URL_ACCOUNT_CREATE = 26;
constexpr uint32_t LANGUAGE_ACCOUNT_CREATE_WEB = 7;
constexpr int32_t TERRITORY_ACCOUNT_CREATE_WEB_A = 5;
constexpr int32_t TERRITORY_ACCOUNT_CREATE_WEB_B = 6;

constexpr uint32_t SOUND_FADE_MS = 500;

// The UI messages the frame registers for.
const uint32_t UI_MESSAGES[] = {
    UI_MSG_PLAYER_AGENT_SET,  UI_MSG_AGENT_VIEW_READY, UI_MSG_LOADING_DONE,   MISSION_MSG_CREATION_READY,
    MISSION_MSG_MAP_LOAD,     UI_MSG_SEND_SUMMARY,     UI_MSG_ENTER_GAME_DONE, UI_MSG_NOTICE,
    MISSION_MSG_GAME_LEFT,    MISSION_MSG_LOADING,     MISSION_MSG_CONNECT_ERROR, MISSION_MSG_SKILL_FILES,
    UI_MSG_QUESTION,          UI_MSG_GET_STATE,        UI_MSG_TRAVEL_HOME,     UI_MSG_TRAVEL_TO_ID,
    UI_MSG_TRAVEL_PLAYED_MAP, UI_MSG_TRAVEL_RETURN,    UI_MSG_TRAVEL_TO_MAP,
};

// Module state.
int s_instance;
// UI_GAME_FLAG_CREATING is set when the pregame asks for character creation and makes OnLoading
// ignore its message. UI_GAME_FLAG_QUIT and UI_GAME_FLAG_LEAVING record how the player is leaving;
// UiGameOnGameLeft reads the first, GetState the second. Every start or return to the pregame sets
// the word to 0.
uint32_t s_flags;
// Taken from the last map that loaded successfully. UiGameCreateView hands it to the view, and
// MISSION_CONNECT_DISMISS_BY_MESSAGE in it decides which of two places dismisses the loading
// screen.
uint32_t s_missionConnectFlags;
uint32_t s_downloadMode;
uint32_t s_downloadModeFrameCount;
UiGameTarget s_lastTarget = {{}, 0, UI_GAME_LANGUAGE_ANY, UI_GAME_NO_MAP, UI_GAME_TERRITORY_DEFAULT,
                             UI_GAME_TARGET_NONE};
// The summary as last updated for the server. UiGameSendCharacterSummary updates it in place and
// sends nothing when the update returns false.
UiCharSummary s_sentSummary;
bool s_sentSummaryValid;
// Null outside tests. Each hook may also be null on its own, in which case the real function is
// used for that one.
const UiGameTestHooks* s_uiGameHooks;

FrameProc PregameProc() {
    return s_uiGameHooks && s_uiGameHooks->pregameProc ? s_uiGameHooks->pregameProc : UiPregameProc;
}

const MainCliStartInfo* StartInfo() {
    return s_uiGameHooks && s_uiGameHooks->getStartInfo ? s_uiGameHooks->getStartInfo() : UiGetStartInfo();
}

// Clears the password in the same record StartInfo reads: with a test hook that is the hook's own
// record, which may be null.
void ClearStartPassword() {
    if (s_uiGameHooks && s_uiGameHooks->getStartInfo) {
        if (MainCliStartInfo* start = s_uiGameHooks->getStartInfo())
            memset(start->password, 0, sizeof(start->password));
        return;
    }
    UiClearStartPassword();
}

int32_t RegistryTerritory() {
    return s_uiGameHooks && s_uiGameHooks->getTerritory ? s_uiGameHooks->getTerritory() : InGetTerritory();
}

void StoreRegistryTerritory(uint32_t territory) {
    if (s_uiGameHooks && s_uiGameHooks->setTerritory)
        s_uiGameHooks->setTerritory(territory);
    else
        InSetTerritory(territory);
}

// A live (not dying) child.
uint32_t Child(uint32_t frame, uint32_t code) {
    const uint32_t child = FrameGetChild(frame, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

// A missing child is no error. Callers run it just before CreateChild with the same code, so that
// a dialog opened twice replaces itself and does not pile up.
void DestroyChild(uint32_t frame, uint32_t code) {
    if (const uint32_t child = FrameGetChild(frame, code))
        FrameDestroy(child);
}

// The parameter is often the address of a local variable of the caller, as with the loading screen
// or the reconnect dialog. The child has to take what it needs while it is being created and must
// not keep the pointer.
uint32_t CreateChild(uint32_t frame, uint32_t styles, uint32_t code, FrameProc proc, void* param,
                     int32_t layer) {
    const uint32_t child = FrameCreate(frame, styles, code, proc, param, nullptr);
    FrameSetLayer(child, layer);
    return child;
}

// Calling it again before the handover replaces the pending mode and restarts the count, so of
// several quick changes only the last reaches DownloadSetMode.
void SetDownloadMode(uint32_t frame, uint32_t mode) {
    s_downloadMode = mode;
    s_downloadModeFrameCount = 0;
    FrameRegisterBroadcast(frame, FRAME_MSG_TICK);
}

void OnTick(uint32_t frame) {
    ASSERT_TEXT(s_downloadModeFrameCount < DOWNLOAD_TICKS, "s_downloadModeFrameCount < 2");
    // The first tick raises the count to 1 and returns. The second raises it to 2, hands the mode
    // over and unregisters, which keeps a third tick from tripping the assertion above.
    if (++s_downloadModeFrameCount < DOWNLOAD_TICKS)
        return;
    DownloadSetMode(s_downloadMode);
    if (s_downloadMode == DOWNLOAD_MODE_PREGAME)
        DownloadRequestMapManifests();
    FrameUnregisterBroadcast(frame, FRAME_MSG_TICK);
}

// Children 3, 5 and 6 take input while no network wait is open.
void EnableTopFrames(uint32_t frame, bool enable) {
    for (uint32_t code : {UI_GAME_CHILD_CHAR_CREATE, UI_GAME_CHILD_PREGAME, UI_GAME_CHILD_VIEW}) {
        if (const uint32_t child = Child(frame, code))
            FrameEnable(child, enable ? 1 : 0);
    }
}

// The top frames are disabled last on purpose. Destroying an earlier wait dialog sends
// FRAME_NOTIFY_DESTROYING, and UiGameOnNotify answers that by enabling them again.
void OpenNetWait(uint32_t frame, uint32_t code) {
    DestroyChild(frame, code);
    CreateChild(frame, 0, code, DlgNetCancelProc, nullptr, LAYER_MIDDLE);
    EnableTopFrames(frame, false);
}

// The transfer text doubles as the store of the account name: UiGameStartPregame reads it back to
// fill in the login screen, so this has to run before the pregame is opened.
void SetAccountName(const wchar_t* name) {
    MissionCliSetTransferText(name);
    UiSetReportSender(name);
}

// Silently does nothing when the pregame is absent or being destroyed, so callers need not check
// for it.
void PregameSend(uint32_t frame, uint32_t msg, void* param) {
    if (const uint32_t pregame = Child(frame, UI_GAME_CHILD_PREGAME))
        FrameSendMessage(pregame, msg, param, nullptr);
}

void PregameShow(uint32_t frame, uint32_t show) {
    PregameSend(frame, UI_PREGAME_MSG_SHOW, &show);
}

// The answer starts at 0, so a broadcast that nobody answers reads as no.
uint32_t BroadcastQuery(uint32_t msg) {
    uint32_t answer = 0;
    FrameBroadcastMessage(msg, nullptr, &answer);
    return answer;
}

void OpenReconnect(uint32_t frame, uint32_t code, uint32_t countdown, uint32_t textId) {
    DestroyChild(frame, code);
    UiReconnectCreate create = {countdown, TextEncodeId(textId)};
    CreateChild(frame, STYLES_POPUP, code, UiReconnectProc, &create, LAYER_MIDDLE);
}

bool CurrentCharacterHasReconnectRecord() {
    uint8_t id[MISSION_CLI_ID_BYTES];
    memcpy(id, MissionCliGetCharacterGuid(), sizeof(id));
    return MissionCliIsReconnectFor(id);
}

void OpenErrorText(uint32_t frame, uint32_t code, uint32_t textId) {
    DestroyChild(frame, code);
    UiErrorCreateDialog(frame, code, TextEncodeId(textId), false, false);
}

// A failed travel's dialog reads a territory change's result record: the
// code first, the server's address at 56 and the extra word at 80.
constexpr uint32_t TRAVEL_RECORD_ADDRESS = 56;
constexpr uint32_t TRAVEL_RECORD_EXTRA = 80;
// The extra word ends the record: 80 + 4 = 84 bytes. The rest of the buffer is zeroed, so the
// fields not filled in here read as 0.
constexpr uint32_t TRAVEL_RECORD_BYTES = 84;

void OpenTravelError(uint32_t frame, const MissionConnectError& error) {
    DestroyChild(frame, UI_GAME_CHILD_ERROR_TRAVEL);
    uint8_t record[TRAVEL_RECORD_BYTES] = {};
    memcpy(record, &error.code, sizeof(uint32_t));
    memcpy(record + TRAVEL_RECORD_ADDRESS, error.address, sizeof(error.address));
    memcpy(record + TRAVEL_RECORD_EXTRA, &error.extra, sizeof(uint32_t));
    UiErrorCreateFromRecord(frame, UI_GAME_CHILD_ERROR_TRAVEL, ERROR_KIND_TRAVEL, record, sizeof(record));
}

// ---------------------------------------------------------------------------
// Map load.

void OnMapLoad(uint32_t frame, MissionMapLoad* load) {
    // Drops a mode change still waiting for its second tick. OnLoading asks for the loading mode
    // in that way, and without this a late tick would replace the map mode that is set directly
    // below.
    FrameUnregisterBroadcast(frame, FRAME_MSG_TICK);
    s_downloadMode = DOWNLOAD_MODE_MAP;
    DownloadSetMode(DOWNLOAD_MODE_MAP);
    SndStopAll(SOUND_FADE_MS);
    const bool created = load->fileName && MapCreate(load->fileName, nullptr, 0);
    // The sender gets its answer on both outcomes, before the early return. A missing file name
    // counts as a failed load.
    if (load->result)
        *load->result = created ? 1 : 0;
    if (!created) {
        LogMsg(LOG_WARNING, L"UiGame: the map %s did not load", load->fileName ? load->fileName : L"");
        return;
    }
    // Reached only once the map exists, so a failed load leaves the flags of the previous map in
    // place and sets up no agents, camera or view data.
    s_missionConnectFlags = load->connectFlags;
    MapSetMissionId(load->missionId);
    SndSetRequestParam((int32_t)load->missionId);
    float rect[4];
    MapGetRect(rect);
    // The agents' world bounds come from the map just created, so this has to follow MapCreate.
    AgentSetWorldRect(rect);
    // The agents meet this map's obstacles and walk, route and measure over
    // its path maps.
    static const AgentMapQueries s_agentMapQueries = {MapQueryObstacle, MapIsPointOnPath, MapWalkDir,
                                                      MapFindPathTo, MapFindPath};
    AgentSetMapQueries(&s_agentMapQueries);
    // Paired with AvShutdown in UiGameReleaseWorld, which runs it only when MapIsCreated says
    // there is a map.
    AvInit();
    const float spawn[2] = {load->spawnX, load->spawnY};
    float eye[3], target[3];
    // Works out where the camera will first stand from the spawn point and rotation, so that the
    // warm-up draw below covers what the player will see first.
    GmCamStartView(spawn, load->rotation, eye, target);
    // One update and one draw of the map's models into a sub-frame that is
    // not shown loads what the first shown frame needs.
    if (GrDeviceHasDefault()) {
        const MathVec3 up{0.0f, 0.0f, -1.0f};
        MathVec3 direction;
        MapUpdate(0.0f, MathVec3{eye[0], eye[1], eye[2]}, MathVec3{target[0], target[1], target[2]}, up,
                  &direction);
        const GrColor none = {};
        GrDeviceClear(nullptr, 0, &none);
        TArray<HGrModel> models;
        MapRenderBegin(0.0f, &models, nullptr, nullptr, nullptr);
        GrDeviceDrawModels(nullptr, models.Count(), models.Ptr(), 0);
        // The handles MapRenderBegin put in the array belong to this function. They are closed
        // after the draw call has used them; leaving the loop out would leak every model of the
        // map on each load.
        for (unsigned i = 0; i < models.Count(); ++i)
            HandleClose(models[i]);
        GrDeviceEndSubFrame(nullptr);
    }
}

// ---------------------------------------------------------------------------
// Character creation and loading.

void OnCreationReady(uint32_t frame) {
    // The wait dialog goes before any check, so it cannot stay on screen when the message is then
    // ignored.
    DestroyChild(frame, UI_GAME_CHILD_WAIT_CREATION);
    if (!(s_flags & UI_GAME_FLAG_CREATING))
        return;
    // The mission client says so only when it was asked: a second message
    // (or one after the scene left the preparation) is the server's fault.
    const uint32_t state = UiGetState();
    if (Child(frame, UI_GAME_CHILD_CHAR_CREATE) || state != UI_STATE_PREGAME_CHAR_CREATE_PREPARE) {
        LogMsgA(LOG_WARNING, "UiGame: creation instance ready out of turn (state %u); ignored", state);
        return;
    }
    // Downloads queued for the pregame are dropped at once, while the creation mode itself takes
    // over two ticks later through SetDownloadMode.
    DownloadCancelAll();
    SetDownloadMode(frame, DOWNLOAD_MODE_CREATION);
    const uint32_t pregame = Child(frame, UI_GAME_CHILD_PREGAME);
    if (pregame)
        FrameSendMessage(pregame, UI_PREGAME_MSG_CREATION_STARTS, nullptr, nullptr);
    // The creation scene gets the pregame's frame id, which may be 0. The pregame is told first
    // and is not destroyed, because a cancelled creation goes back to it.
    CharCreateParams params = {(s_flags & UI_GAME_FLAG_CREATE_PVP) ? 1u : 0u, pregame};
    CreateChild(frame, STYLES_FILL, UI_GAME_CHILD_CHAR_CREATE, CharCreateProc, &params, LAYER_FRONT);
}

void OnLoading(uint32_t frame, const uint32_t* abc) {
    // Loading the creation scene must not tear down the pregame and the creation frames. The flag
    // is cleared before the finished character starts to play, so the loading of a real map does
    // get past this line.
    if (s_flags & UI_GAME_FLAG_CREATING)
        return;
    s_flags = 0;
    DnStatEnable(false);
    // Everything goes, the pregame and the view included; from here until the view is created the
    // loading screen is the only child made.
    FrameDestroyChildren(frame);
    // Stays all zero when the message brings no data, so the loading screen can read three words
    // in either case.
    uint32_t copy[3] = {};
    if (abc)
        memcpy(copy, abc, sizeof(copy));
    CreateChild(frame, STYLES_FILL, UI_GAME_CHILD_LOADING, LoadingScreenProc, copy, LAYER_MIDDLE);
    SetDownloadMode(frame, DOWNLOAD_MODE_LOADING);
}

void OnConnectError(uint32_t frame, const MissionConnectError* error) {
    DestroyChild(frame, UI_GAME_CHILD_WAIT_TRAVEL);
    // A null record or code 0 means the travel went through. Only the travel wait is closed then;
    // a wait for character creation is left open, and the reconnect record is kept.
    if (!error || error->code == CONNECT_ERROR_NONE) {
        EnableTopFrames(frame, true);
        return;
    }
    DestroyChild(frame, UI_GAME_CHILD_WAIT_CREATION);
    EnableTopFrames(frame, true);
    const uint32_t code = error->code;
    // These two codes mean the character's game may still be there. If the stored record belongs
    // to the current character, a reconnect is offered in place of an error, and the record has to
    // survive for that; past this point it is deleted.
    if ((code == CONNECT_ERROR_GAME_CONNECT || code == CONNECT_ERROR_SERVER_GONE) &&
        CurrentCharacterHasReconnectRecord()) {
        OpenReconnect(frame, UI_GAME_CHILD_RECONNECT, 1, TEXT_RECONNECT_ERROR);
        return;
    }
    MissionCliDeleteReconnectRecord();
    // The player's own cancel needs no message. During character creation nothing more happens,
    // otherwise the player is logged out.
    if (code == CONNECT_ERROR_CANCELLED) {
        if (!(s_flags & UI_GAME_FLAG_CREATING))
            UiGameLogout(frame);
        return;
    }
    // Both codes lead to the account dialog with the explaining text opened after it. All codes
    // not handled so far, including 5 and 187 without a matching record, end in the travel error
    // dialog.
    if (code == CONNECT_ERROR_REAUTH_A || code == CONNECT_ERROR_REAUTH_B) {
        UiGameOpenAccountDialog(frame, STYLES_ACCOUNT_DIALOG_ERROR);
        OpenErrorText(frame, UI_GAME_CHILD_ERROR_REAUTH, TEXT_REAUTH);
        return;
    }
    OpenTravelError(frame, *error);
}

// The UI state: first rule that applies.
uint32_t GetState(uint32_t frame) {
    // The order matters because several children can be alive together. Character creation, the
    // store and the account dialog are opened while the pregame still exists, so it comes last,
    // and the view is made under the loading screen, so it is tested before it.
    if (Child(frame, UI_GAME_CHILD_CHAR_CREATE))
        return UI_STATE_CHAR_CREATE;
    if (Child(frame, UI_GAME_CHILD_STORE))
        return UI_STATE_STORE;
    if (Child(frame, UI_GAME_CHILD_VIEW))
        return (s_flags & UI_GAME_FLAG_LEAVING) ? UI_STATE_GAME_LEAVING : UI_STATE_GAME;
    if (Child(frame, UI_GAME_CHILD_LOADING))
        return UI_STATE_LOADING;
    if (Child(frame, UI_GAME_CHILD_ACCOUNT_DIALOG))
        return UI_STATE_ACCOUNT_DIALOG;
    if (const uint32_t pregame = Child(frame, UI_GAME_CHILD_PREGAME)) {
        // Keeps its value if the pregame does not answer, so the caller reads UI_STATE_NONE and
        // not garbage.
        uint32_t state = UI_STATE_NONE;
        FrameSendMessage(pregame, UI_PREGAME_MSG_GET_STATE, nullptr, &state);
        return state;
    }
    return UI_STATE_NONE;
}

void UiGameOnCreate(uint32_t frame) {
    // Only one game frame may exist, as its state is static. The count goes from 0 to 1 here and
    // back to 0 in UiGameOnDestroy; a second frame would find 1 and assert.
    ASSERT_TEXT(!s_instance++, "!s_instance++");
    // Makes the first summary of this session start from a freshly initialised record, so it is
    // not compared with the one left by an earlier game frame.
    s_sentSummaryValid = false;
    FriendListStart();
    MissionCliStartGame();
    ASSERT_TEXT(!MapIsCreated(), "!MapIsCreated()");
    for (uint32_t msg : UI_MESSAGES)
        FrameRegisterBroadcast(frame, msg);
    const MainCliStartInfo* start = StartInfo();
    // Without start information the name is empty, and UiGameStartPregame then finds no account to
    // log in with automatically.
    SetAccountName(start ? start->email : L"");
    SkillImageCacheAcquire();
    UiGameStartPregame(frame);
}

void UiGameOnDestroy() {
    ASSERT_TEXT(!--s_instance, "!--s_instance");
    // Releasing the world may send a last character summary, which reads the map and the
    // character's name from the mission client. It therefore runs before MissionCliEndGame, and
    // before s_flags is cleared, since it checks UI_GAME_FLAG_CREATING.
    UiGameReleaseWorld();
    MissionCliEndGame();
    FriendListStop();
    SkillImageCacheRelease();
    s_flags = 0;
    s_downloadModeFrameCount = 0;
}

// Returns true when the message was one of the frame's UI messages.
bool OnUiMessage(uint32_t frame, uint32_t msg, void* param, void* out) {
    switch (msg) {
    case UI_MSG_PLAYER_AGENT_SET:
        UiGameCreateView(frame);
        return true;
    // Comes as a second way to open the view. Finding one already open is normal here, so it is
    // tested first and UiGameCreateView does not log a warning.
    case UI_MSG_AGENT_VIEW_READY:
        if (!Child(frame, UI_GAME_CHILD_VIEW))
            UiGameCreateView(frame);
        return true;
    case UI_MSG_LOADING_DONE:
        // With the flag the loading screen waits for this message; without it UiGameCreateView has
        // already dismissed the screen and nothing is left to do.
        if (s_missionConnectFlags & MISSION_CONNECT_DISMISS_BY_MESSAGE) {
            if (const uint32_t loading = Child(frame, UI_GAME_CHILD_LOADING))
                FrameSendMessage(loading, LOADING_MSG_DISMISS, nullptr, nullptr);
        }
        return true;
    case MISSION_MSG_CREATION_READY:
        OnCreationReady(frame);
        return true;
    case MISSION_MSG_MAP_LOAD:
        if (param)
            OnMapLoad(frame, static_cast<MissionMapLoad*>(param));
        return true;
    // The first word is the map and the third the location code; the second is not read here.
    // UI_GAME_NO_MAP as the map asks for the current place.
    case UI_MSG_SEND_SUMMARY: {
        const auto* words = static_cast<const uint32_t*>(param);
        if (words)
            UiGameSendCharacterSummary(words[0], words[2]);
        return true;
    }
    case UI_MSG_ENTER_GAME_DONE: {
        const auto* words = static_cast<const uint32_t*>(param);
        // Creation that was cancelled broadcasts {0, 0}, which ends here without touching the
        // flags.
        if (!words || !words[0])
            return true;
        // The second word decides what follows the game. Nonzero leaves UI_GAME_FLAG_QUIT clear,
        // so UiGameOnGameLeft returns to the pregame still logged in; zero sets it, and the player
        // is logged out.
        if (words[1])
            s_flags = (s_flags & ~UI_GAME_FLAG_QUIT) | UI_GAME_FLAG_LEAVING;
        else
            s_flags |= UI_GAME_FLAG_QUIT | UI_GAME_FLAG_LEAVING;
        return true;
    }
    case UI_MSG_NOTICE: {
        // The record {text address}; the dialog decodes the text.
        const wchar_t* text = param ? *static_cast<const wchar_t* const*>(param) : nullptr;
        if (!text)
            return true;
        // The text comes from outside and the dialog will decode it, so malformed text is refused
        // here. A notice already open stays, because it is destroyed only after this check.
        if (!TextValidateCoded(text)) {
            LogMsgA(LOG_WARNING, "Game: notice dropped: its text is not coded text");
            return true;
        }
        DestroyChild(frame, UI_GAME_CHILD_NOTICE);
        CreateChild(frame, 0, UI_GAME_CHILD_NOTICE, UiGameNoticeDialogProc, const_cast<wchar_t*>(text),
                    LAYER_MIDDLE);
        return true;
    }
    case MISSION_MSG_GAME_LEFT:
        // No parameter counts as result 0, which returns to the pregame without an error dialog.
        UiGameOnGameLeft(frame, param ? *static_cast<const uint32_t*>(param) : 0);
        return true;
    case MISSION_MSG_LOADING:
        OnLoading(frame, static_cast<const uint32_t*>(param));
        return true;
    case MISSION_MSG_CONNECT_ERROR:
        OnConnectError(frame, static_cast<const MissionConnectError*>(param));
        return true;
    case MISSION_MSG_SKILL_FILES: {
        // The icons a map's manifest brought start loading before any image
        // asks for them.
        const auto* files = static_cast<const MissionSkillFiles*>(param);
        if (files && files->ids)
            SkillImagePrefetchIcons(files->count, files->ids);
        return true;
    }
    case UI_MSG_QUESTION: {
        const auto* question = static_cast<const UiGameQuestion*>(param);
        if (question && question->text) {
            // Checked like the notice text, and again before the old dialog is closed. The answer
            // arrives in UiGameOnNotify under UI_GAME_CHILD_QUESTION.
            if (!TextValidateCoded(question->text)) {
                LogMsgA(LOG_WARNING, "Game: question dropped: its text is not coded text");
                return true;
            }
            DestroyChild(frame, UI_GAME_CHILD_QUESTION);
            CreateChild(frame, 0, UI_GAME_CHILD_QUESTION, UiGameQuestionDialogProc,
                        const_cast<wchar_t*>(question->text), LAYER_MIDDLE);
        }
        return true;
    }
    case UI_MSG_GET_STATE:
        if (out)
            *static_cast<uint32_t*>(out) = GetState(frame);
        return true;
    case UI_MSG_TRAVEL_HOME:
        UiGameTravel(frame, UiGameTargetMap(MAP_HOME), 1);
        return true;
    case UI_MSG_TRAVEL_TO_ID:
        if (param)
            UiGameTravel(frame, UiGameTargetById(static_cast<const uint8_t*>(param)), 1);
        return true;
    case UI_MSG_TRAVEL_PLAYED_MAP: {
        const uint32_t played = MissionCliGetPlayedMapId();
        if (played != UI_GAME_NO_MAP)
            UiGameTravel(frame, UiGameTargetMap(played), 0);
        return true;
    }
    case UI_MSG_TRAVEL_RETURN: {
        // Only the kind is set; the remaining fields keep their neutral values, since the place to
        // return to is not chosen on this side.
        UiGameTarget target = UiGameTargetNone();
        target.kind = UI_GAME_TARGET_RETURN;
        UiGameTravel(frame, target, 1);
        return true;
    }
    case UI_MSG_TRAVEL_TO_MAP: {
        const auto* to = static_cast<const UiGameTravelToMap*>(param);
        if (to)
            UiGameTravel(frame, UiGameTargetMapIn(to->map, to->territory, to->language, to->district), 1);
        return true;
    }
    default:
        return false;
    }
}

// The destination rules' outside inputs.
bool PreferredDistrict(uint32_t map, int32_t* territory, int32_t* language) {
    uint32_t lang = 0;
    UiGetPreferredDistrict(map, territory, &lang);
    *language = static_cast<int32_t>(lang);
    // The district counts only in the account's own territory or the international one. For an
    // account in territory 2, a preference of 2 or -2 is accepted and 1 is refused. The outputs
    // are written in both cases, so the result has to be checked.
    const int32_t account = static_cast<int32_t>(GcApiGetAccountTerritory());
    return *territory == account || *territory == TERRITORY_INTERNATIONAL;
}

uint32_t MissionType(uint32_t map) {
    // Guards the table lookup: a map id at or beyond CONST_MISSIONS, such as a bad one from a
    // summary, has type 0 and is not looked up.
    const MissionClientData* row = map < CONST_MISSIONS ? ConstMissionGet(map) : nullptr;
    return row ? row->type : 0;
}

uint32_t MissionFlags(uint32_t map) {
    const MissionClientData* row = map < CONST_MISSIONS ? ConstMissionGet(map) : nullptr;
    return row ? row->flags : 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Destinations.

UiGameTarget UiGameTargetById(const uint8_t id[16]) {
    UiGameTarget target = UiGameTargetNone();
    memcpy(target.id, id, sizeof(target.id));
    target.kind = UI_GAME_TARGET_ID;
    return target;
}

UiGameTarget UiGameTargetMap(uint32_t map) {
    return UiGameTargetMapIn(map, UI_GAME_TERRITORY_DEFAULT, UI_GAME_LANGUAGE_ANY, 0);
}

UiGameTarget UiGameTargetMapIn(uint32_t map, int32_t territory, int32_t language, uint32_t district) {
    UiGameTarget target = UiGameTargetNone();
    target.map = map;
    target.territory = territory;
    target.language = language;
    target.district = district;
    target.kind = UI_GAME_TARGET_MAP;
    return target;
}

// The base of the other constructors. It sets every field, so a target holds defined values even
// in the fields its kind does not use.
UiGameTarget UiGameTargetNone() {
    UiGameTarget target;
    memset(target.id, 0, sizeof(target.id));
    target.district = 0;
    target.language = UI_GAME_LANGUAGE_ANY;
    target.map = UI_GAME_NO_MAP;
    target.territory = UI_GAME_TERRITORY_DEFAULT;
    target.kind = UI_GAME_TARGET_NONE;
    return target;
}

bool UiIdIsZero(const uint8_t id[16]) {
    for (unsigned i = 0; i < 16; ++i) {
        if (id[i])
            return false;
    }
    return true;
}

UiGameTarget IUiGameChooseDestination(const UiGamePlayInputs& in) {
    UiGameTarget target;
    // The first rule that applies wins: a map named by the caller, then an id, then the reset
    // flag, then the character's summary, and map 0 if nothing else is known. The result is a map
    // or an id, never an empty target.
    if (in.map != UI_GAME_NO_MAP) {
        target = UiGameTargetMap(in.map);
    } else if (in.id && !UiIdIsZero(in.id)) {
        target = UiGameTargetById(in.id);
    } else if (in.resetMap) {
        target = UiGameTargetMap(0);
    } else if (in.summaryDecoded) {
        // A summary can carry a guild hall's id, which is more exact than its map.
        // UiGameSendCharacterSummary fills it in when the character is in the hall of its own
        // guild.
        if (in.summaryInstance && !UiIdIsZero(in.summaryInstance)) {
            target = UiGameTargetById(in.summaryInstance);
        } else {
            // Holds the values used when the preferred district is refused. If a summary names a
            // known map and PreferredDistrict gives territory 2 and accepts it, the target is that
            // map in territory 2 with the preferred language and district 0.
            int32_t territory = UI_GAME_TERRITORY_DEFAULT;
            int32_t language = UI_GAME_LANGUAGE_ANY;
            // The preferred district is known only for maps of the table.
            if (in.summaryMap < UI_GAME_NO_MAP && in.preferred &&
                in.preferred(in.summaryMap, &territory, &language))
                target = UiGameTargetMapIn(in.summaryMap, territory, language, 0);
            else
                target = UiGameTargetMap(in.summaryMap);
        }
    } else {
        target = UiGameTargetMap(0);
    }
    // Checks the outcome of all the rules in one place: a map outside the table or of the excluded
    // type becomes map 0, whether it came from the caller or from a summary. Targets by id are not
    // checked.
    if (target.kind == UI_GAME_TARGET_MAP &&
        (target.map >= UI_GAME_NO_MAP || (in.mapType && in.mapType(target.map) == MAP_TYPE_EXCLUDED)))
        target = UiGameTargetMap(0);
    return target;
}

// ---------------------------------------------------------------------------
// Requests.

void UiGameTravel(uint32_t gameFrame, const UiGameTarget& target, uint32_t flag) {
    if (Child(gameFrame, UI_GAME_CHILD_PREGAME))
        FrameFreeHeldObjects();
    // Kept so that a yes to the question dialog can ask for the same travel again. In that case
    // the argument is s_lastTarget itself, and the assignment leaves it as it is.
    s_lastTarget = target;
    // Inside an ordinary game the party client carries the request and no wait dialog is opened
    // here. Outside a game, as an observer or on a PvP map the mission client is asked directly,
    // behind a wait dialog the player can cancel.
    if (MissionCliIsConnected() && !MissionCliIsObserver() && !MissionCliIsPvpMap()) {
        switch (target.kind) {
        case UI_GAME_TARGET_MAP:
            PartyCliTravelToMap(target.map, (uint32_t)target.territory, target.district,
                                (uint32_t)target.language, flag);
            break;
        case UI_GAME_TARGET_ID:
            PartyCliTravelByKey(target.id, flag);
            break;
        case UI_GAME_TARGET_RETURN:
            PartyCliTravelBack(flag);
            break;
        default:
            LogMsgA(LOG_WARNING, "UiGameTravel: no destination (kind %u); nothing sent", target.kind);
            break;
        }
        return;
    }
    switch (target.kind) {
    case UI_GAME_TARGET_MAP: {
        const uint32_t type = MissionType(target.map);
        // Maps of type 2, 14 and 18 ask MissionCliGetGameType with 1, the others with 0. A map
        // outside the table has type 0 and so passes 0.
        const bool group = type == 2 || type == 14 || type == 18;
        // Opened before the request, so that an answer finds the dialog to close. OnConnectError,
        // which also reports success, destroys it.
        OpenNetWait(gameFrame, UI_GAME_CHILD_WAIT_TRAVEL);
        MissionCliRedirectMission(MissionCliGetGameType(target.map, group ? 1 : 0), target.map,
                                  target.territory, target.district, target.language);
        break;
    }
    case UI_GAME_TARGET_ID: {
        OpenNetWait(gameFrame, UI_GAME_CHILD_WAIT_TRAVEL);
        // The id is bytes and the mission client wants four words; copying avoids reading the
        // bytes through a pointer of another type, which need not be aligned.
        uint32_t key[4];
        memcpy(key, target.id, sizeof(key));
        MissionCliTransferByKey(GAME_TYPE_BY_ID, key);
        break;
    }
    case UI_GAME_TARGET_RETURN:
        OpenNetWait(gameFrame, UI_GAME_CHILD_WAIT_TRAVEL);
        MissionCliRedirectMission(GAME_TYPE_RETURN, 0, UI_GAME_TERRITORY_DEFAULT, 0, UI_GAME_LANGUAGE_ANY);
        break;
    // No wait dialog is opened here, since no answer would come to close it and the top frames
    // would stay disabled.
    default:
        LogMsgA(LOG_WARNING, "UiGameTravel: no destination (kind %u); nothing asked", target.kind);
        break;
    }
}

void UiGamePlayCharacter(uint32_t gameFrame, uint32_t map, const uint8_t* id, uint32_t friendStatus,
                         uint32_t summaryBytes, const void* summary) {
    // The pair {1, 0} announces that play begins; the ways back to the pregame broadcast {0, 0}.
    uint32_t play[2] = {1, 0};
    FrameBroadcastMessage(UI_MSG_PLAY_STATE, play, nullptr);
    // The character list's status 4 is shown as online; a status the list
    // should not hold is the server's fault.
    uint32_t status = friendStatus;
    // Tested before the range check, so that 4 is turned into online without a warning, whatever
    // the number of statuses is.
    if (status == FRIEND_STATUS_AS_ONLINE) {
        status = FRIEND_STATUS_ONLINE;
    } else if (status >= FRIEND_STATUSES) {
        LogMsgA(LOG_WARNING, "UiGamePlayCharacter: friend status %u out of range; online", status);
        status = FRIEND_STATUS_ONLINE;
    }
    FriendSetStatus(status);
    UiCharSummary decoded;
    // Gives every field a defined value, because the map and guild id are copied into the inputs
    // below even when there is no summary or it fails to decode. summaryDecoded keeps them from
    // being used then.
    UiCharSummaryInit(&decoded);
    const bool ok = summary && summaryBytes && UiCharSummaryDecode(&decoded, summaryBytes, summary, nullptr);
    UiGamePlayInputs in = {};
    in.map = map;
    in.id = id;
    in.resetMap = ParamGetFlag(PARAM_FLAG_RESETMAP) != 0;
    in.summaryDecoded = ok;
    // Points into the local summary. That is enough, since the chosen target holds its own copy of
    // the id before this function returns.
    in.summaryInstance = decoded.guildGuid;
    in.summaryMap = decoded.mapId;
    in.preferred = PreferredDistrict;
    in.mapType = MissionType;
    UiGameTravel(gameFrame, IUiGameChooseDestination(in), 0);
}

void UiGameStartPregame(uint32_t gameFrame) {
    s_flags = 0;
    SetDownloadMode(gameFrame, DOWNLOAD_MODE_PREGAME);
    FrameDestroyChildren(gameFrame);
    wchar_t account[MISSION_CLI_TRANSFER_TEXT_CHARS];
    wcsncpy(account, MissionCliGetTransferText(), MISSION_CLI_TRANSFER_TEXT_CHARS - 1);
    // wcsncpy writes no terminator when the text fills the buffer, so the last character is set by
    // hand.
    account[MISSION_CLI_TRANSFER_TEXT_CHARS - 1] = 0;
    const uint32_t pregame =
        CreateChild(gameFrame, STYLES_FILL, UI_GAME_CHILD_PREGAME, PregameProc(), account, LAYER_MIDDLE);
    const MainCliStartInfo* start = StartInfo();
    // All three parts are needed: account, password and character name. As the password is cleared
    // after one use, a later return to the login screen does not log in again by itself.
    if (start && account[0] && start->password[0] && start->characterName[0]) {
        UiPregameAutoLogin login = {account, start->password, start->characterName};
        FrameSendMessage(pregame, UI_PREGAME_MSG_AUTO_LOGIN, &login, nullptr);
        // The login screen has it now; it is kept nowhere else.
        ClearStartPassword();
    }
    FrameBroadcastMessage(UI_MSG_PREGAME_OPENED, nullptr, nullptr);
}

// Leaves the game but keeps the login: GcApiLogout is not called, and the pregame gets no account
// name and no automatic login. UiGameLogout is the way back to the login screen.
void UiGameReturnToPregame(uint32_t gameFrame) {
    FriendSetStatus(FRIEND_STATUS_OFFLINE);
    uint32_t play[2] = {0, 0};
    FrameBroadcastMessage(UI_MSG_PLAY_STATE, play, nullptr);
    s_flags = 0;
    SetDownloadMode(gameFrame, DOWNLOAD_MODE_PREGAME);
    FrameDestroyChildren(gameFrame);
    CreateChild(gameFrame, STYLES_FILL, UI_GAME_CHILD_PREGAME, PregameProc(), nullptr, LAYER_MIDDLE);
}

void UiGameLogout(uint32_t gameFrame) {
    ChatShutdown();
    // The status is set while the login still stands; GcApiLogout ends it on the next line.
    FriendSetStatus(FRIEND_STATUS_OFFLINE);
    GcApiLogout();
    uint32_t play[2] = {0, 0};
    FrameBroadcastMessage(UI_MSG_PLAY_STATE, play, nullptr);
    UiGameStartPregame(gameFrame);
}

void UiGameOpenAccountCreate(uint32_t gameFrame, uint32_t styles, void* param) {
    const int32_t territory = RegistryTerritory();
    // Both conditions must hold for the web page: language 7 and territory 5 or 6. The browser
    // takes over then, and the pregame stays visible because no dialog is opened.
    if (UiGetLanguage(LANGUAGE_USE_TEXT) == LANGUAGE_ACCOUNT_CREATE_WEB &&
        (territory == TERRITORY_ACCOUNT_CREATE_WEB_A || territory == TERRITORY_ACCOUNT_CREATE_WEB_B)) {
        UiOpenUrl(URL_ACCOUNT_CREATE);
        return;
    }
    // The pregame is only hidden. Notification 6 from the account creation dialog shows it again
    // in UiGameOnNotify.
    PregameShow(gameFrame, 0);
    DestroyChild(gameFrame, UI_GAME_CHILD_ACCOUNT_CREATE);
    CreateChild(gameFrame, styles, UI_GAME_CHILD_ACCOUNT_CREATE, ActCreateProc, param, LAYER_MIDDLE);
}

void UiGameOpenAccountDialog(uint32_t gameFrame, uint32_t styles) {
    // Hidden the same way for the account dialog, which also brings the pregame back through
    // notification 6. The styles select which form of the dialog opens.
    PregameShow(gameFrame, 0);
    DestroyChild(gameFrame, UI_GAME_CHILD_ACCOUNT_DIALOG);
    CreateChild(gameFrame, styles, UI_GAME_CHILD_ACCOUNT_DIALOG, ActEditProc, nullptr,
                LAYER_MIDDLE);
}

// ---------------------------------------------------------------------------
// The world.

void UiGameCreateView(uint32_t gameFrame) {
    // The character client says so once per map: a second time is the
    // server's doing, not a fault of ours.
    if (Child(gameFrame, UI_GAME_CHILD_VIEW)) {
        LogMsgA(LOG_WARNING, "UiGame: the player's agent was set again while in game; ignored");
        return;
    }
    // Closes whatever dialogs were still open, by walking a range of child codes. The numbering of
    // the codes therefore decides what is closed when the game starts; a new child placed inside
    // the range is closed too.
    for (uint32_t code = UI_GAME_CHILD_ACCOUNT_CREATE; code <= UI_GAME_CHILD_ERROR; ++code)
        DestroyChild(gameFrame, code);
    // A copy is passed, so the view's create parameter does not point at the module's own word.
    uint32_t connectFlags = s_missionConnectFlags;
    CreateChild(gameFrame, STYLES_FILL, UI_GAME_CHILD_VIEW, GmViewProc, &connectFlags, LAYER_BEHIND);
    // Without the flag nothing else would dismiss the loading screen, so it goes as soon as the
    // view exists. With it the screen stays until UI_MSG_LOADING_DONE.
    if (!(s_missionConnectFlags & MISSION_CONNECT_DISMISS_BY_MESSAGE)) {
        const uint32_t loading = Child(gameFrame, UI_GAME_CHILD_LOADING);
        if (loading) {
            FrameSendMessage(loading, LOADING_MSG_DISMISS, nullptr, nullptr);
        } else {
            LogMsgA(LOG_DIAGNOSTIC,
                    "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. "
                    "(s_flags = %u) (s_missionConnectFlags = %u)",
                    s_flags, s_missionConnectFlags);
        }
    }
    DnStatEnable(true);
    // Everything below only remembers the district, which makes sense just for outposts that have
    // one; guild halls and maps of type 19 are left out next.
    if (MissionCliGetMap() != MISSION_CLI_MAP_OUTPOST)
        return;
    const uint32_t type = MissionCliGetMapType();
    if (type == MAP_TYPE_GUILD_HALL || type == MAP_TYPE_NO_DISTRICT)
        return;
    const uint32_t region = MissionCliGetDistrictRegion();
    // The territory in use (-2: the international one).
    const int32_t territory = static_cast<int32_t>(GcApiGetTerritory());
    // Accepts regions 0 to 17 and territories 0 to 6 or -2. A territory of -1 or 7 is refused, so
    // the preferences never receive a value outside these ranges from here.
    if (region >= DISTRICT_REGIONS ||
        ((territory < 0 || territory > TERRITORY_MAX) && territory != TERRITORY_INTERNATIONAL)) {
        LogMsgA(LOG_WARNING, "UiGame: district region %u or territory %d out of range; not stored",
                region, territory);
        return;
    }
    PrefSetValue(PREF_VALUE_DISTRICT_LAST_LANGUAGE, region);
    PrefSetValue(PREF_VALUE_DISTRICT_LAST_TERRITORY, static_cast<uint32_t>(territory));
    // An international district updates only the last-used pair; the pair kept for the player's
    // own territories still holds the earlier choice.
    if (territory != TERRITORY_INTERNATIONAL) {
        PrefSetValue(PREF_VALUE_DISTRICT_LANGUAGE_OWN, region);
        PrefSetValue(PREF_VALUE_DISTRICT_TERRITORY_OWN, static_cast<uint32_t>(territory));
    }
}

void UiGameOnGameLeft(uint32_t gameFrame, uint32_t result) {
    // The view goes before the world it shows, and UiGameReleaseWorld follows while s_flags still
    // tells whether a character was being created.
    DestroyChild(gameFrame, UI_GAME_CHILD_VIEW);
    SkillImageCacheTrim();
    UiDistrictCountsReset();
    UiGameReleaseWorld();
    // Another map is already on its way, either for a new character or through a transfer. The
    // pregame is not opened and s_flags stays as it is; no error is shown either.
    if (BroadcastQuery(CHAR_CREATE_MSG_PLAY_PENDING) || MissionCliIsTransferPending())
        return;
    // Only the creation scene is removed and the pregame beneath it is told to carry on, so the
    // player returns to where creation was started without a new login.
    if (BroadcastQuery(CHAR_CREATE_MSG_CANCELLED)) {
        const uint32_t create = FrameGetChild(gameFrame, UI_GAME_CHILD_CHAR_CREATE);
        const uint32_t pregame = Child(gameFrame, UI_GAME_CHILD_PREGAME);
        ASSERT_TEXT(create, "createFrame");
        ASSERT_TEXT(pregame, "pregameFrame");
        FrameDestroy(create);
        FrameSendMessage(pregame, UI_PREGAME_MSG_CREATION_ENDED, nullptr, nullptr);
        SetDownloadMode(gameFrame, DOWNLOAD_MODE_PREGAME);
    } else if (result == RESULT_CONNECTION_LOST && CurrentCharacterHasReconnectRecord()) {
        OpenReconnect(gameFrame, UI_GAME_CHILD_RECONNECT, 0, TEXT_RECONNECT_LOST);
        return;
    } else if (s_flags & (UI_GAME_FLAG_CREATING | UI_GAME_FLAG_QUIT)) {
        // Quitting, or losing the connection during creation, ends in a logout. Any other
        // departure falls through to the return that keeps the login.
        s_flags &= ~(UI_GAME_FLAG_CREATING | UI_GAME_FLAG_QUIT);
        UiGameLogout(gameFrame);
    } else {
        UiGameReturnToPregame(gameFrame);
    }
    // Opened last because UiGameLogout and UiGameReturnToPregame destroy all children, this dialog
    // included. Results 0 and 1 show nothing; result 7 without a matching reconnect record does
    // get the dialog.
    if (result != 0 && result != CONNECT_ERROR_CANCELLED) {
        DestroyChild(gameFrame, UI_GAME_CHILD_ERROR);
        UiErrorCreateFromRecord(gameFrame, UI_GAME_CHILD_ERROR, ERROR_KIND_GAME_LEFT, &result, sizeof(result));
    }
}

void UiGameReleaseWorld() {
    // The summary is collected while the map and the character still exist. A scene for creating a
    // character is skipped, since there is no played character to describe yet.
    if (!(s_flags & UI_GAME_FLAG_CREATING) && !BroadcastQuery(CHAR_CREATE_MSG_CANCELLED))
        UiGameSendCharacterSummary(UI_GAME_NO_MAP, 0);
    CompositeSetControlledPlayer(nullptr);
    if (MapIsCreated()) {
        // Undoes OnMapLoad in reverse order: the agent views go before the map they were set up
        // on. Without a map both steps are skipped, so this can be called when no game was
        // running.
        AvShutdown();
        MapDestroy();
    }
    FrameFlushFonts();
}

// With a map given, the caller's value is the location code. With UI_GAME_NO_MAP the place is read
// from the mission client. The result is true only when a summary was handed to the server
// connection.
bool UiGameSendCharacterSummary(uint32_t map, uint32_t value) {
    CompositeSummary composite;
    if (!CompositeGetSummary(nullptr, &composite))
        return false;
    const uint32_t profession = CharCliAppearanceGetSlot(3, composite.appearance);
    if (profession > PROFESSION_MAX) {
        LogMsgA(LOG_WARNING, "UiGame: character summary profession invalid (%u); not sent",
                profession);
        return false;
    }
    // The count is limited to the slots the record has, so the loop cannot read past the arrays.
    // One bad item stops the whole summary and not just its own part.
    const uint32_t parts = composite.count < COMPOSITE_SUMMARY_SLOTS ? composite.count
                                                                     : COMPOSITE_SUMMARY_SLOTS;
    for (uint32_t i = 0; i < parts; ++i) {
        if (!CompositeIsItem(composite.compositeId[i])) {
            LogMsgA(LOG_WARNING, "UiGame: character summary item invalid (part %u); not sent",
                    composite.compositeId[i]);
            return false;
        }
    }
    // Stays zero unless the character stands in its own guild's hall. IUiGameChooseDestination
    // treats a zero id as absent and uses the map.
    uint8_t instance[16] = {};
    bool withLocation = true;
    uint32_t locationCode = value;
    if (map == UI_GAME_NO_MAP) {
        map = MissionCliGetMapId();
        if (map == UI_GAME_NO_MAP)
            return false;
        const uint32_t kind = MissionCliGetMap();
        const uint32_t type = MissionCliGetMapType();
        locationCode = static_cast<uint32_t>(MissionCliGetDistrictNumber());
        // The location counts only in an outpost whose type is not 0; elsewhere the map id is
        // still sent but marked as having no valid location.
        withLocation = kind == MISSION_CLI_MAP_OUTPOST && type != 0;
        // The type alone does not tell whose hall it is, so the level and the player's guild are
        // checked as well. Without a guild, or with the guild's flag 4 set, the id stays zero and
        // the map is used next time.
        if (type == MAP_TYPE_GUILD_HALL && GuildCliGetLevel(0) >= GUILD_LEVEL_HALL) {
            const uint32_t own = GuildCliGetPlayerGuildId();
            if (own && !GuildCliHasFlag4(own))
                memcpy(instance, GuildCliGetPlayerGuild(), sizeof(instance));
        }
    }
    // Applied after both ways of finding the place, so it also overrules a map named by the
    // caller.
    if (MissionFlags(map) & MISSION_FLAG_NO_LOCATION)
        withLocation = false;
    const uint32_t agent = CharCliAgentGetControlled();
    // Both stay 0 when the controlled agent is not valid. Only the secondary one is passed on
    // here; the appearance already carries the primary profession.
    uint32_t primary = 0, secondary = 0;
    if (AvValidate(agent))
        AvGetCharProfessions(agent, &primary, &secondary);
    UiCharSummaryUpdateArgs args = {};
    args.isPvp = CharCliIsPvpCharacter() ? 1 : 0;
    args.locationValid = withLocation ? 1 : 0;
    args.mapId = map;
    args.locationCode = locationCode;
    // This and the item arrays point at locals, which live until UiCharSummaryUpdate has run.
    args.guildGuid = instance;
    args.appearance = composite.appearance;
    args.chapter = CharCliGetCampaign();
    // A second limit, as the summary may hold fewer items than the composite record. The surplus
    // items were still checked above.
    args.itemCount = parts < UI_CHAR_SUMMARY_MAX_ITEMS ? parts : UI_CHAR_SUMMARY_MAX_ITEMS;
    args.compositeIds = composite.compositeId;
    args.colors = composite.color;
    args.extras = composite.dye;
    args.profSecondary = secondary;
    args.level = CharCliGetLevel();
    args.statsVisible3 = CharCliIsStatVisible(3) ? 1 : 0;
    if (!s_sentSummaryValid) {
        UiCharSummaryInit(&s_sentSummary);
        s_sentSummaryValid = true;
    }
    // A false result ends the call before anything is encoded or stored.
    if (!UiCharSummaryUpdate(&s_sentSummary, args))
        return false;
    std::vector<uint8_t> bytes;
    UiCharSummaryEncode(&s_sentSummary, &bytes);
    if (bytes.size() > UI_CHAR_SUMMARY_MAX_BYTES) {
        LogMsgA(LOG_WARNING, "UiGame: character summary of %u bytes too long; not sent",
                static_cast<unsigned>(bytes.size()));
        return false;
    }
    uint8_t id[MISSION_CLI_ID_BYTES];
    memcpy(id, MissionCliGetCharacterGuid(), sizeof(id));
    GcApiStoreCharacterSummary(MissionCliGetCharacterName(), id, static_cast<uint32_t>(bytes.size()),
                              bytes.data());
    return true;
}

// ---------------------------------------------------------------------------
// The login.

void UiGameOnLoginComplete(uint32_t gameFrame, const GcLoginResult* result) {
    if (!result) {
        LogMsgA(LOG_WARNING, "UiGame: login complete without a result; ignored");
        return;
    }
    // Copied into words because the result holds the key as raw bytes. The copy is also tested
    // further down.
    uint32_t key[4];
    memcpy(key, result->sessionKey, sizeof(key));
    UiContextSetAccount(key);
    // The old account's preferences and guild data are dropped before the new account's data is
    // read in, so nothing of the former account shows through.
    PrefResetAccount();
    GuildCliClear();
    wchar_t name[MISSION_CLI_TRANSFER_TEXT_CHARS];
    wcsncpy(name, result->accountName, MISSION_CLI_TRANSFER_TEXT_CHARS - 1);
    name[MISSION_CLI_TRANSFER_TEXT_CHARS - 1] = 0;
    SetAccountName(name);
    // Sized for the largest account data and kept static, off the stack. Its content is
    // overwritten by each login, and only the first bytes counted by GcApiGetAccountData are
    // passed on.
    static uint8_t data[GC_ACCOUNT_DATA_MAX_BYTES];
    uint32_t bytes = 0;
    // An account with no stored data is a success with 0 bytes, and null is passed for it. Only a
    // failed call leaves the defaults from PrefResetAccount standing.
    if (GcApiGetAccountData(data, &bytes))
        PrefSetAccountData(bytes, bytes ? data : nullptr);
    else
        LogMsgA(LOG_WARNING, "UiGame: the login brought no account data; the defaults stay");
    // The pregame hears of the login once the account name and preferences are in place, so it can
    // read them while handling the message.
    PregameSend(gameFrame, UI_PREGAME_MSG_LOGIN_RESULT, const_cast<GcLoginResult*>(result));
    const uint32_t territory = GcApiGetAccountTerritory();
    if (static_cast<int32_t>(territory) == TERRITORY_NONE && !key[0] && !key[1] && !key[2] && !key[3])
        UiGameOpenAccountDialog(gameFrame, STYLES_ACCOUNT_DIALOG_ERROR);
    StoreRegistryTerritory(territory);
    PrefSetValue(PREF_VALUE_TERRITORY, territory);
    const uint32_t language = UiGetLanguage(LANGUAGE_USE_TEXT);
    uint32_t reason = 0;
    if (!UiIsLanguageAllowed(language, LANGUAGE_USE_TEXT, &reason)) {
        // Falls back to the default language for any refusal, but a message appears only when the
        // account is the reason. If the refused language has no name text, the plain text without
        // a parameter is used.
        UiSetLanguageNow(UiGetDefaultLanguage(), LANGUAGE_USE_TEXT);
        if (reason == UI_LANGUAGE_REFUSED_ACCOUNT) {
            const uint32_t nameText = MissionCliGetDistrictRegionText(language);
            const CodedString* text =
                nameText ? TextEncode(TEXT_LANGUAGE_REFUSED, {{TEXT_PARAM_CODED1, TextEncodeId(nameText)}})
                         : TextEncodeId(TEXT_LANGUAGE_REFUSED);
            UiErrorCreateDialog(0, 0, text, false, false);
        }
    }
    // Uses the character id from the login result, since no character has been chosen yet. The
    // reconnect dialog has a child code of its own because declining here must not log the player
    // out.
    if (MissionCliIsReconnectFor(result->characterId))
        OpenReconnect(gameFrame, UI_GAME_CHILD_RECONNECT_LOGIN, 0, TEXT_RECONNECT_LOGIN);
    if (PrefGetFlag(PREF_FLAG_CONCISE_SKILL_OFFER)) {
        DestroyChild(gameFrame, UI_GAME_CHILD_SKILL_TEXT_OFFER);
        CreateChild(gameFrame, 0, UI_GAME_CHILD_SKILL_TEXT_OFFER, ActDlgConciseSkillTextOfferProc, nullptr,
                    LAYER_MIDDLE);
    }
}

// ---------------------------------------------------------------------------
// Notifications.

void UiGameOnNotify(uint32_t gameFrame, const FrameMsgNotify& notify) {
    // The child's code is looked at first because the same notification number means different
    // things: 6 closes an account dialog but asks for a logout in the leave question.
    const uint32_t child = notify.childCode;
    const uint32_t id = notify.notifyId;
    switch (child) {
    case UI_GAME_CHILD_ACCOUNT_CREATE:
        if (id == 6) {
            uint32_t show = 1;
            PregameSend(gameFrame, UI_PREGAME_MSG_SHOW, &show);
        }
        break;
    case UI_GAME_CHILD_ACCOUNT_DIALOG:
        if (id == 6) {
            uint32_t show = 1;
            PregameSend(gameFrame, UI_PREGAME_MSG_SHOW, &show);
        } else if (id == 7) {
            UiOpenUrl(URL_ACCOUNT_PAGE);
        }
        break;
    case UI_GAME_CHILD_CHAR_CREATE:
        if (id == CHAR_CREATE_NOTIFY_LOGOUT) {
            UiGameLogout(gameFrame);
        } else if (id == CHAR_CREATE_NOTIFY_CANCELLED) {
            // The broadcast that follows carries {0, 0}, which this frame's own handler ignores;
            // it is meant for other listeners.
            s_flags &= ~UI_GAME_FLAG_CREATING;
            uint32_t done[2] = {0, 0};
            FrameBroadcastMessage(UI_MSG_ENTER_GAME_DONE, done, nullptr);
        } else if (id == CHAR_CREATE_NOTIFY_CREATED) {
            const auto* record = static_cast<const CharCreateRecord*>(notify.param);
            if (!record)
                break;
            // Has to be cleared before play starts, or OnLoading would ignore the loading message
            // of the character's first map. The character's id and name are also set before the
            // travel request goes out.
            s_flags &= ~UI_GAME_FLAG_CREATING;
            MissionCliSetCharacterGuid(record->id);
            MissionCliSetCharacterName(record->name);
            // The size comes with the record and is cut to the buffer it describes, so decoding
            // cannot run past the end of the summary.
            const uint32_t bytes =
                record->summaryBytes < sizeof(record->summary) ? record->summaryBytes : sizeof(record->summary);
            UiGamePlayCharacter(gameFrame, record->map, nullptr, FRIEND_STATUS_AS_ONLINE, bytes,
                                record->summary);
        }
        break;
    case UI_GAME_CHILD_STORE:
        if (id == STORE_NOTIFY_CLOSED) {
            // Undoes the two steps taken when the store was opened, rendering and visibility, and
            // then lets the pregame refresh what is selected.
            if (const uint32_t pregame = Child(gameFrame, UI_GAME_CHILD_PREGAME))
                FrameEnableRenderMessage(pregame, 1);
            uint32_t show = 1;
            PregameSend(gameFrame, UI_PREGAME_MSG_SHOW, &show);
            PregameSend(gameFrame, UI_PREGAME_MSG_REFRESH_SELECTION, nullptr);
        }
        break;
    case UI_GAME_CHILD_PREGAME:
        switch (id) {
        case UI_PREGAME_NOTIFY_ACCOUNT_CREATE:
            UiGameOpenAccountCreate(gameFrame, 0, notify.param);
            break;
        case UI_PREGAME_NOTIFY_ACCOUNT_DIALOG:
            UiGameOpenAccountDialog(gameFrame, 0);
            break;
        case UI_PREGAME_NOTIFY_ACCOUNT_CREATE_NEW:
            UiGameOpenAccountCreate(gameFrame, STYLES_ACCOUNT_CREATE_NEW, nullptr);
            break;
        case UI_PREGAME_NOTIFY_ACCOUNT_DIALOG_2:
            UiGameOpenAccountDialog(gameFrame, STYLES_ACCOUNT_DIALOG_2);
            break;
        case UI_PREGAME_NOTIFY_OPEN_STORE: {
            DownloadCancelAll();
            SetDownloadMode(gameFrame, DOWNLOAD_MODE_CREATION);
            // The pregame is kept alive behind the store, but it neither renders nor shows until
            // STORE_NOTIFY_CLOSED arrives.
            if (const uint32_t pregame = Child(gameFrame, UI_GAME_CHILD_PREGAME))
                FrameEnableRenderMessage(pregame, 0);
            PregameShow(gameFrame, 0);
            // Zeroed first, so the store gets a defined parameter even when the pregame sends
            // none.
            StoreCreateParam param = {};
            if (notify.param)
                memcpy(&param, notify.param, sizeof(param));
            DestroyChild(gameFrame, UI_GAME_CHILD_STORE);
            CreateChild(gameFrame, STYLES_STORE, UI_GAME_CHILD_STORE, StoreProc, &param, LAYER_MIDDLE);
            break;
        }
        case UI_PREGAME_NOTIFY_LOGIN_COMPLETE:
            UiGameOnLoginComplete(gameFrame, static_cast<const GcLoginResult*>(notify.param));
            break;
        case UI_PREGAME_NOTIFY_PLAY: {
            const auto* entry = static_cast<const GcCharSummary*>(notify.param);
            if (!entry)
                break;
            // The chosen character's id and name go to the mission client first, because the
            // travel at the end of UiGamePlayCharacter is made for that character.
            MissionCliSetCharacterGuid(entry->id);
            wchar_t name[MISSION_CLI_CHARACTER_NAME_CHARS];
            wcsncpy(name, entry->name, MISSION_CLI_CHARACTER_NAME_CHARS - 1);
            name[MISSION_CLI_CHARACTER_NAME_CHARS - 1] = 0;
            MissionCliSetCharacterName(name);
            const uint32_t bytes = entry->summaryBytes < sizeof(entry->summary) ? entry->summaryBytes
                                                                                : sizeof(entry->summary);
            // Neither a map nor an id is given, so the destination comes from the reset flag or
            // the character's summary.
            UiGamePlayCharacter(gameFrame, UI_GAME_NO_MAP, nullptr, entry->value, bytes, entry->summary);
            break;
        }
        case UI_PREGAME_NOTIFY_ACCOUNT_NAME:
            SetAccountName(static_cast<const wchar_t*>(notify.param));
            break;
        case UI_PREGAME_NOTIFY_PREPARE_CREATION: {
            const auto* pvp = static_cast<const uint32_t*>(notify.param);
            OpenNetWait(gameFrame, UI_GAME_CHILD_WAIT_CREATION);
            // Set before the transfer is asked for, as OnCreationReady drops the answer when
            // UI_GAME_FLAG_CREATING is missing. The PvP bit is cleared first, so a choice from an
            // earlier attempt cannot linger.
            s_flags = (s_flags & ~UI_GAME_FLAG_CREATE_PVP) | UI_GAME_FLAG_CREATING |
                      (pvp && *pvp ? uint32_t(UI_GAME_FLAG_CREATE_PVP) : 0u);
            MissionCliTransferDefault(pvp && *pvp ? 1 : 0);
            break;
        }
        default:
            break;
        }
        break;
    case UI_GAME_CHILD_WAIT_CREATION:
        if (id == DLG_NET_CANCEL_NOTIFY_CANCEL) {
            MissionCliCancelTransfers();
            EnableTopFrames(gameFrame, true);
            DestroyChild(gameFrame, UI_GAME_CHILD_WAIT_CREATION);
        } else if (id == FRAME_NOTIFY_DESTROYING) {
            // However the dialog went away, the top frames must not stay disabled; this also
            // covers DestroyChild calls made elsewhere in the frame.
            EnableTopFrames(gameFrame, true);
        }
        break;
    case UI_GAME_CHILD_RECONNECT:
        if (id == UI_RECONNECT_NOTIFY_DECLINE) {
            // Deleted before the logout, so that the next login does not offer the game the player
            // has just declined.
            MissionCliDeleteReconnectRecord();
            UiGameLogout(gameFrame);
        } else if (id == UI_RECONNECT_NOTIFY_ACCEPT) {
            DestroyChild(gameFrame, UI_GAME_CHILD_RECONNECT);
            if (!MissionCliReconnect()) {
                // Logging out destroys all children, so the error text is opened afterwards. In
                // the other order the player would not see it.
                UiGameLogout(gameFrame);
                OpenErrorText(gameFrame, UI_GAME_CHILD_ERROR, TEXT_RECONNECT_FAILED);
            }
        }
        break;
    case UI_GAME_CHILD_RECONNECT_LOGIN:
        if (id == UI_RECONNECT_NOTIFY_DECLINE) {
            DestroyChild(gameFrame, UI_GAME_CHILD_RECONNECT_LOGIN);
            MissionCliDeleteReconnectRecord();
        } else if (id == UI_RECONNECT_NOTIFY_ACCEPT) {
            DestroyChild(gameFrame, UI_GAME_CHILD_RECONNECT_LOGIN);
            // Declining stays in the pregame, but accepting starts play without going through
            // UiGamePlayCharacter. The character, the play state and the online status are
            // therefore set here, and no destination is chosen.
            GcCharSummary current;
            GcApiGetCharacterSummary(nullptr, &current);
            MissionCliSetCharacterGuid(current.id);
            wchar_t name[MISSION_CLI_CHARACTER_NAME_CHARS];
            wcsncpy(name, current.name, MISSION_CLI_CHARACTER_NAME_CHARS - 1);
            name[MISSION_CLI_CHARACTER_NAME_CHARS - 1] = 0;
            MissionCliSetCharacterName(name);
            uint32_t play[2] = {1, 0};
            FrameBroadcastMessage(UI_MSG_PLAY_STATE, play, nullptr);
            FriendSetStatus(FRIEND_STATUS_ONLINE);
            // The player is not logged out on failure, unlike in the case above: the pregame is
            // still there behind the dialog.
            if (!MissionCliReconnect())
                OpenErrorText(gameFrame, UI_GAME_CHILD_ERROR, TEXT_RECONNECT_FAILED);
        }
        break;
    case UI_GAME_CHILD_QUESTION:
        // Buttons 6 and 4 are the yes and no that GameDialogProc labels. Yes repeats the travel
        // that raised the question; no tells listeners it will not happen.
        if (id == DLG_MSG_NOTIFY_BTN_6)
            UiGameTravel(gameFrame, s_lastTarget, 0);
        else if (id == DLG_MSG_NOTIFY_BTN_4)
            FrameBroadcastMessage(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
        break;
    case UI_GAME_CHILD_WAIT_TRAVEL:
        if (id == DLG_NET_CANCEL_NOTIFY_CANCEL) {
            MissionCliCancelTransfers();
            EnableTopFrames(gameFrame, true);
            DestroyChild(gameFrame, UI_GAME_CHILD_WAIT_TRAVEL);
            // Tells whoever asked for the travel that it is over. A dialog that merely closes, as
            // after a finished transfer, sends no such message.
            FrameBroadcastMessage(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
        } else if (id == FRAME_NOTIFY_DESTROYING) {
            EnableTopFrames(gameFrame, true);
        }
        break;
    case UI_GAME_CHILD_LEAVE_QUESTION:
        // Two ways out of the game: 6 ends the login as well, 7 keeps it and goes back to the
        // pregame.
        if (id == 6)
            UiGameLogout(gameFrame);
        else if (id == 7)
            UiGameReturnToPregame(gameFrame);
        break;
    case UI_GAME_CHILD_ERROR_TRAVEL:
        // OK gives the travel up and logs out. The cancel button stands for another try, so a new
        // wait dialog opens before the transfer is repeated.
        if (id == UI_ERROR_NOTIFY_OK) {
            UiGameLogout(gameFrame);
            FrameBroadcastMessage(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
        } else if (id == UI_ERROR_NOTIFY_CANCEL) {
            OpenNetWait(gameFrame, UI_GAME_CHILD_WAIT_TRAVEL);
            MissionCliRetryTransfer();
        }
        break;
    default:
        break;
    }
}

uint32_t IUiGameGetFlags() {
    return s_flags;
}

uint32_t IUiGameGetConnectFlags() {
    return s_missionConnectFlags;
}

uint32_t IUiGameGetDownloadMode() {
    return s_downloadMode;
}

// The reference is to the live record, so its content changes with the next UiGameTravel.
const UiGameTarget& IUiGameGetLastTarget() {
    return s_lastTarget;
}

void UiGameSetTestHooks(const UiGameTestHooks* hooks) {
    // Only the pointer is kept, so the hooks must outlive their use; null brings back the real
    // functions.
    s_uiGameHooks = hooks;
}

int UiGameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t frame = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        UiGameOnCreate(frame);
        return 0;
    case FRAME_MSG_DESTROY:
        UiGameOnDestroy();
        return 0;
    case FRAME_MSG_NOTIFY:
        UiGameOnNotify(frame, *static_cast<const FrameMsgNotify*>(param));
        return 0;
    case FRAME_MSG_TICK:
        OnTick(frame);
        return 0;
    default:
        // The result is not needed, as 0 is returned for handled and unknown messages alike and
        // neither goes on to FrameDefProc.
        OnUiMessage(frame, hdr->msgId, param, out);
        return 0;
    }
}

// ---------------------------------------------------------------------------
// The notice and question dialogs.

namespace {

constexpr uint32_t NOTICE_STYLES = 0x288000;
constexpr uint32_t QUESTION_STYLES = 0x294000;

void SetDialogText(uint32_t id, uint32_t msg, const CodedString* text) {
    FrameSendMessage(id, msg, const_cast<CodedString*>(text), nullptr);
}

int GameDialogProc(const FrameMsgHdr* hdr, void* param, void* out, bool question) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        // The styles are added to those already chosen by the creator, and the message dialog
        // becomes the base that does the layout and the buttons.
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->styles |= question ? QUESTION_STYLES : NOTICE_STYLES;
        *info->baseProc = UiCtlDlgMsgProc;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        const uint32_t id = hdr->frameId;
        // Only the buttons that get a text differ: a question uses 4 and 6, whose numbers come
        // back in the notification, and a notice uses 5.
        if (question) {
            SetDialogText(id, DLG_MSG_SET_BTN_4_TEXT, TextEncodeId(TEXT_NO));
            SetDialogText(id, DLG_MSG_SET_BTN_6_TEXT, TextEncodeId(TEXT_YES));
        } else {
            SetDialogText(id, DLG_MSG_SET_BTN_5_TEXT, TextEncodeId(UI_GAME_TEXT_OK));
        }
        // The message parameter is the address of the create parameter, so one dereference gives
        // the text. CreateChild was handed the text pointer itself.
        const auto* text = *static_cast<const wchar_t* const*>(param);
        if (text)
            FrameSendMessage(id, DLG_MSG_SET_TEXT, const_cast<wchar_t*>(text), nullptr);
        FrameSubclass(id, UiCtlDlgProc, 0);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// The panel art: a 128 x 128 sheet cut in thirds.
constexpr uint32_t FILE_PANEL_ART = 164437;
constexpr FrameDims PANEL_ART_DIMS = {128, 128};
constexpr uint32_t ART_TEXTURE_OP = 7;
constexpr uint32_t PANEL_LAYER = 0;
constexpr FrameInsets PANEL_INSETS = {8, 14, 16, 10};

// The caption buttons' six 21 x 21 images in a 128 x 32 sheet: close,
// restore and minimise, each followed by its pushed look.
constexpr uint32_t FILE_SYS_BTN_ART = 143762;
constexpr FrameDims SYS_BTN_CELL = {21, 21};
// The six cells need 6 x 21 = 126 of the 128 pixels across and 21 of the 32 down.
constexpr FrameDims SYS_BTN_ART_DIMS = {128, 32};
constexpr uint32_t SYS_BTN_IMAGES = 6;
constexpr uint32_t SYS_BTN_STAGE_FLAGS = 18;
constexpr uint32_t SYS_BTN_STYLE_MIN = 0x800000;
constexpr uint32_t SYS_BTN_STYLE_RESTORE = 0x1000000;
constexpr uint32_t SYS_BTN_CELL_CLOSE = 0;
constexpr uint32_t SYS_BTN_CELL_RESTORE = 2;
constexpr uint32_t SYS_BTN_CELL_MIN = 4;
// One list serves all caption buttons. It is loaded when the class is registered and closed when
// it is unregistered.
HFrameImageList s_sysBtnImages;

// The banner: texture 205455 without mip levels on a one-layer material.
constexpr uint32_t FILE_BANNER = 205455;
constexpr uint32_t BANNER_TEXTURE_FLAGS = 0x20;
constexpr uint32_t BANNER_TEXTURE_OP = 7;
constexpr uint32_t BANNER_LAYER_FLAGS = 18;
constexpr uint32_t BANNER_MATERIAL_FLAGS = 0x3E0;
constexpr float BANNER_CAP = 384.0f;
constexpr float BANNER_HEIGHT = 128.0f;
constexpr float BANNER_FULL_WIDTH = 768.0f;
constexpr float BANNER_INNER_U = 0.75f;

// Stands in for the snapping function when none is given, so the vertices come out at the exact
// positions.
float NoSnap(float value) {
    return value;
}

}  // namespace

int UiGameNoticeDialogProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return GameDialogProc(hdr, param, out, false);
}

int UiGameQuestionDialogProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return GameDialogProc(hdr, param, out, true);
}

// ---------------------------------------------------------------------------
// Shared procedures.

int UiPanelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        // The paint message names the layers to redraw as bits; layer 0 is bit 0, so the art is
        // added only when that bit is set.
        if (paint->layers & (1u << PANEL_LAYER)) {
            wchar_t path[3];
            if (FileIdToPath(FILE_PANEL_ART, path))
                FrameAddArtNineSliceThirds(hdr->frameId, paint->frameRect, path, PANEL_ART_DIMS, ART_TEXTURE_OP, 0,
                                           PANEL_LAYER, nullptr);
        }
        break;
    }
    case FRAME_MSG_GET_INSETS:
        if (out)
            *static_cast<FrameInsets*>(out) = PANEL_INSETS;
        return 1;
    case FRAME_MSG_HIT_TEST_FRAME: {
        const auto* hit = static_cast<const FrameMsgHitTest*>(param);
        if (hit && hit->result)
            *hit->result = 0;
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiRootSysBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = CtlBtnProc;
        return 0;
    case FRAME_MSG_CLASS_REGISTER: {
        wchar_t path[3];
        // Testing the handle keeps a second registration from loading the sheet again and losing
        // the first list.
        if (!s_sysBtnImages && FileIdToPath(FILE_SYS_BTN_ART, path))
            s_sysBtnImages = FrameImageListLoad(0, ART_TEXTURE_OP, SYS_BTN_STAGE_FLAGS, SYS_BTN_CELL,
                                                SYS_BTN_ART_DIMS, path, SYS_BTN_IMAGES);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_sysBtnImages) {
            HandleClose(s_sysBtnImages);
            // Set to null so that a later registration loads the images again and no draw uses a
            // closed handle.
            s_sysBtnImages = nullptr;
        }
        return 0;
    case FRAME_MSG_GET_INSETS:
        return 0;
    case FRAME_MSG_LAYER_RECT: {
        const auto* rect = static_cast<const FrameMsgLayerRect*>(param);
        // Other layers, and all of them when the images did not load, fall back to the drawing of
        // the base button.
        if (rect->layer != 0 || !s_sysBtnImages)
            break;
        // Close is the default, and the minimise style wins if both are set. The pushed look is
        // the next cell, so a pushed minimise button uses 4 + 1 = 5.
        uint32_t cell = SYS_BTN_CELL_CLOSE;
        if (hdr->styles & SYS_BTN_STYLE_MIN)
            cell = SYS_BTN_CELL_MIN;
        else if (hdr->styles & SYS_BTN_STYLE_RESTORE)
            cell = SYS_BTN_CELL_RESTORE;
        if (CtlBtnIsPushed(hdr->frameId))
            ++cell;
        FrameAddImage(hdr->frameId, rect->rect, s_sysBtnImages, cell, rect->layer, rect->outModel);
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN:
    case FRAME_MSG_MOUSE_UP: {
        // The pushed look follows the button.
        const uint32_t id = hdr->frameId;
        // The base button acts first so that its pushed state is up to date. That action may
        // destroy the button, which is why the id was saved and is checked before the redraw is
        // asked for.
        const int result = FrameDefProc(hdr, param, out);
        if (FrameIsValid(id))
            FrameInvalidate(id);
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// Built models.

const uint16_t UI_BANNER_INDICES[18] = {0, 2, 3, 0, 3, 1, 2, 4, 5, 2, 5, 3, 4, 6, 7, 4, 7, 5};
// Two triangles over the corner order of IUiQuadVertices, sharing the edge between corners 1 and
// 2, with the same winding.
const uint16_t UI_QUAD_INDICES[6] = {0, 1, 2, 1, 3, 2};

void IUiBannerVertices(float w, float h, float (*snap)(float), UiBannerVertex out[8]) {
    if (!snap)
        snap = NoSnap;
    // The banner is two caps with a stretched strip between. At width 1000 the inner edges are 384
    // and 616 and s is 0.75. At width 600 the second would fall to 216, left of the first, so both
    // meet at 300 and s is 600 / 768, about 0.78.
    float inner0 = BANNER_CAP;
    float inner1 = w - BANNER_CAP;
    float s = BANNER_INNER_U;
    if (inner1 < inner0)
        inner0 = inner1 = w / 2.0f;
    if (w < BANNER_FULL_WIDTH)
        s = w / BANNER_FULL_WIDTH;
    const float xs[4] = {snap(0.0f), inner0, inner1, snap(w)};
    // The coordinate climbs to s and comes back, so the right cap mirrors the left one and the
    // strip between repeats a single column of the texture.
    const float us[4] = {1.0f / 1024.0f, s, s, 0.0f};
    // The banner hangs from the top edge: at height 720 it spans 720 down to 592.
    const float ys[2] = {snap(h), snap(h - BANNER_HEIGHT)};
    const float vs[2] = {1.0f / 256.0f, 255.0f / 256.0f};
    // Fills the vertices column by column, upper before lower, so column 2, row 1 is vertex 5.
    // UI_BANNER_INDICES counts on this order.
    for (unsigned column = 0; column < 4; ++column) {
        for (unsigned row = 0; row < 2; ++row)
            out[column * 2 + row] = {xs[column], ys[row], 0.0f, us[column], vs[row]};
    }
}

void UiBuildBannerModel(uint32_t frameId, FrameSize size, uint32_t layer) {
    UiBannerVertex vertices[8];
    IUiBannerVertices(size.width, size.height, FrameSnapValue, vertices);
    wchar_t path[3];
    // Leaves before any graphics object is created, so there is nothing to close on this path.
    if (!FileIdToPath(FILE_BANNER, path))
        return;
    HGrTexture texture = GrTextureCreateFromFile(path, BANNER_TEXTURE_FLAGS);
    const uint32_t op = BANNER_TEXTURE_OP;
    const uint32_t layerFlags = BANNER_LAYER_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, BANNER_MATERIAL_FLAGS, 0);
    static_assert(sizeof(UiBannerVertex) == 20, "a banner vertex is position and one uv pair");
    HGrGeoset geoset = GrGeosetCreate(8, GR_VERTEX_XYZ_UV, vertices, 18, UI_BANNER_INDICES, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    if (model) {
        GrTransformSetIdentity(2);
        GrModelSetTransform(model, 0);
        // The model goes to the frame before this function gives up its own handle. The geoset,
        // material and texture handles are likewise closed only after the model has been created
        // from them.
        FrameAddModels(frameId, 1, &model, layer);
        HandleClose(model);
    }
    HandleClose(geoset);
    if (material)
        HandleClose(material);
    if (texture)
        HandleClose(texture);
}

void IUiQuadVertices(FrameSize size, uint32_t n, const FramePoint* extents, const FramePoint* offsets,
                     float* out) {
    // Corners in vertex order: (0, H), (W, H), (0, 0), (W, 0), with the
    // share of the extent each takes.
    const float corners[4][4] = {{0.0f, size.height, 0.0f, 0.0f},
                                 {size.width, size.height, 1.0f, 0.0f},
                                 {0.0f, 0.0f, 0.0f, 1.0f},
                                 {size.width, 0.0f, 1.0f, 1.0f}};
    // Writes 4 x (3 + 2n) floats, which the caller must have room for. With offset (0.25, 0) and
    // extent (0.5, 1), corner 1 gets the pair (0.75, 0) and corner 2 gets (0.25, 1).
    for (unsigned v = 0; v < 4; ++v) {
        *out++ = corners[v][0];
        *out++ = corners[v][1];
        *out++ = 0.0f;
        for (uint32_t i = 0; i < n; ++i) {
            *out++ = offsets[i].x + corners[v][2] * extents[i].x;
            *out++ = offsets[i].y + corners[v][3] * extents[i].y;
        }
    }
}

HGrGeoset UiBuildQuadGeoset(FrameSize size, uint32_t n, const FramePoint* extents, const FramePoint* offsets) {
    // The limit matches the local buffer, which has room for eight pairs on each corner: 4 x 19 =
    // 76 floats. With n = 0 both arrays may be null, as no pair is read.
    ASSERT_TEXT(n <= 8, "n <= 8");
    ASSERT_TEXT(!n || (extents && offsets), "extents && offsets");
    float vertices[4 * (3 + 2 * 8)];
    IUiQuadVertices(size, n, extents, offsets, vertices);
    // The vertex format is built from the same n as the data, so the stride agrees with what
    // IUiQuadVertices packed: for n = 2 it is 7 floats a vertex and 28 of the 76 are used.
    return GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORDS(n), vertices, 6, UI_QUAD_INDICES, 0);
}
