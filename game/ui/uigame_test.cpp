// The Game frame under the root frame on the recording device, with the
// scripted stand-ins of the clients it drives and a recording pre-game
// scene; its destination rules; the banner and quad geometry against
// tools/refs/gen_uigame_vectors.py.
#include "game/pref/prdata.h"
#include "game/ui/account/actdlgconciseskilltextoffer.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/uiroot_fixture_test.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/frame/frame_int.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo_int.h"
#include "engine/map/map.h"
#include "engine/map/mapstandin.h"
#include "game/agentview/avmanager.h"
#include "game/composite/composite.h"
#include "game/composite/data/cpsdata.h"
#include "game/item/itemcli.h"
#include "testsupport/compositedata.h"
#include "game/const/const.h"
#include "game/friend/friendcli.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "game/main/maincli.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionmanifest.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/controls/gmctltexturecache.h"
#include "testsupport/missionseam.h"
#include "game/mission/missionstate.h"
#include "game/mission/missiontransfer.h"
#include "game/net/cli/gcapi.h"
#include "game/party/partycli_int.h"
#include "game/mission/missioncli_int.h"
#include "net/msg/msgdesc.h"
#include "engine/controls/ctl.h"
#include "game/pref/prapi.h"
#include "game/ui/game/charcreate/charcreate.h"
#include "game/const/constmanifest.h"
#include "game/download/dnapi.h"
#include "game/ui/uigame.h"
#include "game/ui/loading/loading_int.h"
#include "game/ui/uigame_int.h"
#include "game/ui/uipregame.h"
#include "game/ui/uireconnect.h"
#include "testsupport/recsnddev.h"

namespace {

#include "game/ui/uigame_vectors.inc"

// The pre-game scene as the Game frame sees it: it answers the state query
// with s_pregameState and records what it is sent.
struct PregameRecord {
    uint32_t creates = 0;
    bool lastCreateHadAccount = false;
    std::vector<uint32_t> messages;
    std::wstring autoLoginPassword;
};
PregameRecord s_pregame;
uint32_t s_pregameState = UI_PREGAME_STATE_LOGIN;

int FakePregameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        ++s_pregame.creates;
        s_pregame.lastCreateHadAccount = *static_cast<void**>(param) != nullptr;
        break;
    case UI_PREGAME_MSG_GET_STATE:
        *static_cast<uint32_t*>(out) = s_pregameState;
        return 1;
    default:
        if (hdr->msgId >= UI_PREGAME_MSG_CREATION_ENDED && hdr->msgId <= UI_PREGAME_MSG_SHOW) {
            s_pregame.messages.push_back(hdr->msgId);
            if (hdr->msgId == UI_PREGAME_MSG_AUTO_LOGIN)
                s_pregame.autoLoginPassword = static_cast<const UiPregameAutoLogin*>(param)->password;
            return 1;
        }
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int32_t s_registryTerritory;
MainCliStartInfo s_startInfo;
const UiGameTestHooks GAME_HOOKS = {
    FakePregameProc,
    []() { return s_registryTerritory; },
    [](uint32_t territory) { s_registryTerritory = static_cast<int32_t>(territory); },
    []() { return &s_startInfo; },
};

// What the party client sends, as the wire carries it: each field of the
// client's send row cut to its width ("175 30 2 7 4 1"); the key of 174 is
// kept apart.
std::vector<std::string> s_partySent;
std::vector<uint8_t> s_partyKey;

void RecordPartySend(unsigned bytes, const void* data) {
    const auto* at = static_cast<const uint8_t*>(data);
    const uint8_t* const end = at + bytes;
    uint32_t id;
    memcpy(&id, at, 4);
    at += 4;
    std::string line = std::to_string(id);
    unsigned count = 0;
    const MsgSendRow* rows = IPartyGetSendRows(&count);
    const MsgSendRow* row = nullptr;
    for (unsigned k = 0; k < count; ++k)
        if (rows[k].cmds[0] == id)
            row = &rows[k];
    if (!row) {
        s_partySent.push_back(line + " (no row)");
        return;
    }
    for (unsigned w = 1; w < row->count && at < end; ++w) {
        const uint32_t type = row->cmds[w] & 0xF;
        const uint32_t size = row->cmds[w] >> 8;
        if (type == 5) {  // a block of size bytes
            s_partyKey.assign(at, at + size);
            at += size;
            continue;
        }
        uint32_t word;
        memcpy(&word, at, 4);
        at += 4;
        if (size < 4)
            word &= (1u << (8 * size)) - 1;
        line += " " + std::to_string(word);
    }
    s_partySent.push_back(line);
}

// What the mission client asks of the auth and game connections, as
// "redirect <type> <map> <district> <value> <trailing>", "redirect-id
// <type>" (a transfer by key), "default" (the default transfer), "cancel
// <kind>", "disconnect", "connect <value> <map>" and "delete" (the reconnect
// record); and the reconnect record the archive holds.
struct MissionRecorder {
    std::vector<std::string> calls;
    uint8_t key[16] = {};
    bool record = false;       // file 11 exists
    bool recordValid = true;   // written a minute ago by this build (else 11 minutes ago)
    uint8_t recordId[16] = {};
};
MissionRecorder s_mission;

void RecordTransfer(int32_t gameType, uint32_t map, uint32_t value, int32_t district, const wchar_t*,
                    const uint8_t*, const uint8_t* key, uint32_t trailing) {
    static const uint8_t zero[16] = {};
    if (key && memcmp(key, zero, 16)) {
        memcpy(s_mission.key, key, 16);
        s_mission.calls.push_back("redirect-id " + std::to_string(gameType));
        return;
    }
    s_mission.calls.push_back("redirect " + std::to_string(gameType) + " " + std::to_string(map) + " " +
                              std::to_string(district) + " " + std::to_string(value) + " " +
                              std::to_string((int32_t)trailing));
}

bool ReadMissionFile(uint32_t fileId, std::vector<uint8_t>* out) {
    if (fileId != MISSION_RECONNECT_FILE_ID || !s_mission.record)
        return false;
    const MissionFileIo* product = IMissionDefaultFileIo();
    MissionConnectRecord fields = {};
    fields.value = 5;
    fields.map = 30;
    fields.mapFlag = 1;
    out->resize(MISSION_RECONNECT_BYTES);
    MissionReconnectBuild(fields, s_mission.recordId, product->build(),
                          product->nowMinutes() - (s_mission.recordValid ? 1 : 11), out->data());
    return true;
}

void ResetMission() {
    MissionSeamReset();
    s_mission = MissionRecorder();
    MissionTransferServices services = {};
    services.requestTransfer = RecordTransfer;
    services.requestTransferDefault = [] { s_mission.calls.push_back("default"); };
    services.connectGameServer = [](uint32_t value, uint32_t map, const uint32_t*, uint32_t, uint32_t,
                                    uint32_t) {
        s_mission.calls.push_back("connect " + std::to_string(value) + " " + std::to_string(map));
    };
    services.setDistrictRegion = [](int32_t) {};
    services.cancelTransaction = [](uint32_t kind) {
        s_mission.calls.push_back("cancel " + std::to_string(kind));
    };
    services.gameDisconnect = [] { s_mission.calls.push_back("disconnect"); };
    services.setMapId = [](uint32_t) {};
    MissionSetTransferServices(&services);
    MissionFileIo io = {};
    io.read = ReadMissionFile;
    io.write = [](uint32_t, const void*, uint32_t) { return true; };
    io.remove = [](uint32_t fileId) {
        if (fileId == MISSION_RECONNECT_FILE_ID) {
            s_mission.record = false;
            s_mission.calls.push_back("delete");
        }
    };
    MissionSetFileIo(&io);
}

// The network client's reply of a transfer or a connect (event 35, tag 0)
// with the result word alone.
void PostMissionReply(uint32_t code, uint32_t result) {
    uint32_t words[24] = {code, 0, 4, result};
    uint32_t consumed = 0;
    const EventHdr hdr = {0, EVENT_MESSAGE, sizeof(words), &consumed, nullptr};
    IMissionOnPostedEvent(&hdr, words);
}

class UiGameTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        s_pregame = PregameRecord();
        s_pregameState = UI_PREGAME_STATE_LOGIN;
        s_registryTerritory = 0;
        s_startInfo = MainCliStartInfo();
        wcscpy(s_startInfo.email, L"player@example.test");
        ResetMission();
        FriendListClear();
        UiGameSetTestHooks(&GAME_HOOKS);
        m_ownGameHooks = true;
        static PartyCliServices partyHooks = *IPartyCliDefaultServices();
        partyHooks.sendData = RecordPartySend;
        PartyCliSetTestHooks(&partyHooks);
        s_partySent.clear();
        s_partyKey.clear();
        UiRootFrameTest::SetUp();
        m_game = FrameGetChild(m_root, UI_ROOT_CHILD_GAME);
        ASSERT_TRUE(m_game);
    }
    void TearDown() override {
        UiRootFrameTest::TearDown();
        UiGameSetTestHooks(nullptr);
        PartyCliSetTestHooks(nullptr);
        MissionSeamReset();
        MissionSetTransferServices(nullptr);
        MissionSetFileIo(nullptr);
        HandleCloseSafe(m_player);
        m_player = nullptr;
        CompositeSetControlledPlayer(nullptr);
        CompositeFlushCache();
        CompositeDataFree();
    }
    // The controlled player: a player composite of the appearance word over
    // the generated composite data.
    void ControlledPlayer(uint32_t appearance) {
        ASSERT_TRUE(vhtest::LoadGeneratedCompositeData(VH_COMPOSITE_DATA));
        const float origin[3] = {0, 0, 0};
        HandleCloseSafe(m_player);
        m_player = CompositeCreatePlayer(0, 1, appearance, origin, nullptr, nullptr);
        CompositeSetControlledPlayer(m_player);
    }
    // A composite item in the item client on a slot of the controlled player.
    void Wear(uint32_t slot, uint32_t itemId, uint32_t compositeId, uint32_t colorOverride) {
        bool existed = false;
        ASSERT_TRUE(ItemCliItemSetBasic(itemId, compositeId, 0, 0, 0xE038, 0, 0, ITEM_FLAG_COMPOSITE,
                                        0, &existed));
        CompositeSetSlot(m_player, slot, itemId, colorOverride);
    }
    HComposite m_player = nullptr;

    uint32_t Child(uint32_t code) {
        const uint32_t child = FrameGetChild(m_game, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    // A frame tick, as the frame system broadcasts it.
    void Tick() {
        FrameMsgTick tick = {0.016f, 0.016f};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    // What reaches the file client over two ticks: after each.
    std::vector<std::wstring> TwoTicks() {
        std::vector<std::wstring> handed;
        for (int i = 0; i < 2; ++i) {
            std::wstring line;
            m_download.onCall = [&](const std::wstring& call) {
                // A request by the number of its ids and its options.
                if (call.rfind(L"FcRequestFiles(", 0) == 0) {
                    const vhtest::FakeDownloadRequest& r = m_download.requests.back();
                    line += L"FcRequestFiles(" + std::to_wstring(r.ids.size()) + L" ids; " +
                            std::to_wstring(r.options) + L");";
                    return;
                }
                line += call + L";";
            };
            Tick();
            m_download.onCall = nullptr;
            handed.push_back(line);
        }
        return handed;
    }
    void Notify(uint32_t code, uint32_t notifyId, void* param = nullptr) {
        const uint32_t child = FrameGetChild(m_game, code);
        ASSERT_TRUE(child) << code;
        const auto failure =
            vhtest::CatchAssertion([&] { FrameNotifyParent(child, notifyId, param, nullptr); });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    std::vector<std::string> MissionCalls() {
        return s_mission.calls;
    }
    uint32_t m_game = 0;
};

// A manifest's request as TwoTicks shows it.
std::wstring ManifestRequest(uint32_t manifest, uint32_t options) {
    uint32_t count = 0;
    ConstManifestGet(manifest, &count);
    return L"FcRequestFiles(" + std::to_wstring(count) + L" ids; " + std::to_wstring(options) + L");";
}

// The way from the start to play and back, with the UI state at each step
// and the download mode handed over on the second tick only.
TEST_F(UiGameTest, StartToPlayAndBack) {
    EXPECT_TRUE(Child(UI_GAME_CHILD_PREGAME));
    EXPECT_EQ(s_pregame.creates, 1u);
    EXPECT_TRUE(s_pregame.lastCreateHadAccount);
    EXPECT_STREQ(MissionCliGetTransferText(), L"player@example.test");
    EXPECT_EQ(UiGetState(), UI_STATE_LOGIN);
    // Mode 1 defers the file client and requests the map manifests: the
    // first (priority 1) goes out once the second (low priority) starts a
    // new batch, which waits for the next mode.
    EXPECT_EQ(TwoTicks(),
              (std::vector<std::wstring>{L"", L"FcSetMode(0x40000002);" + ManifestRequest(1, 1)}));
    EXPECT_EQ(DownloadGetTrackedCount(1), 1u);
    EXPECT_EQ(TwoTicks(), (std::vector<std::wstring>{L"", L""}));  // no longer registered

    // Logged in: the scene gets the result and shows the selection; the
    // guild data of an earlier account is cleared, announced once.
    static std::vector<uint32_t> guildPosts;
    guildPosts.clear();
    GuildCliServices guildHooks = {};
    guildHooks.broadcast = [](uint32_t code, void*) { guildPosts.push_back(code); };
    GuildCliSetTestHooks(&guildHooks);
    IGuildCliGetContext()->connected = 1;
    IGuildCliGetContext()->ownGuildIndex = 4;
    IGuildCliGetContext()->motd[0] = L'x';
    GcLoginResult login = {};
    wcscpy(login.accountName, L"player@example.test");
    login.sessionKey[0] = 7;
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_LOGIN_COMPLETE, &login);
    GuildCliSetTestHooks(nullptr);
    EXPECT_EQ(std::count(guildPosts.begin(), guildPosts.end(), (uint32_t)GUILD_MSG_OWN_LEFT), 1);
    EXPECT_FALSE(GuildCliIsConnected());
    EXPECT_EQ(GuildCliGetPlayerGuildId(), 0u);
    EXPECT_STREQ(GuildCliGetMotd(), L"");
    EXPECT_EQ(GuildCliGetGuildHall(), (uint32_t)GUILD_NO_HALL);
    EXPECT_EQ(s_pregame.messages.back(), uint32_t(UI_PREGAME_MSG_LOGIN_RESULT));
    EXPECT_STREQ(MissionCliGetTransferText(), L"player@example.test");
    s_pregameState = UI_PREGAME_STATE_SELECTION;
    EXPECT_EQ(UiGetState(), UI_STATE_CHAR_SELECT);

    // Play: no game connection, so a redirect under the travel wait, which
    // holds the scene's input.
    GcCharSummary entry = {};
    entry.id[0] = 0x42;
    wcscpy(entry.name, L"Egil");
    entry.value = 4;
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_PLAY, &entry);
    EXPECT_EQ(FriendGetStatus(), 1u);
    EXPECT_STREQ(MissionCliGetCharacterName(), L"Egil");
    ASSERT_EQ(MissionCalls().size(), 1u);
    // Map 0 alone: game type 5 of the mission client's table.
    EXPECT_EQ(MissionCalls()[0], "redirect 5 0 -3 0 -1");
    EXPECT_TRUE(Child(UI_GAME_CHILD_WAIT_TRAVEL));
    EXPECT_FALSE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
    EXPECT_TRUE(MissionCliIsTransferPending());
    // The auth server's answer ends the request (result 1: nothing more).
    PostMissionReply(MISSION_EVENT_TRANSFER, 1);
    EXPECT_FALSE(MissionCliIsTransferPending());

    // Loading: every other screen goes.
    uint32_t abc[3] = {1, 2, 3};
    FrameBroadcastMessage(MISSION_MSG_LOADING, abc, nullptr);
    EXPECT_TRUE(Child(UI_GAME_CHILD_LOADING));
    EXPECT_FALSE(Child(UI_GAME_CHILD_PREGAME));
    EXPECT_FALSE(Child(UI_GAME_CHILD_WAIT_TRAVEL));
    EXPECT_EQ(UiGetState(), UI_STATE_LOADING);
    // The loading screen cancels what was tracked and asks for the map
    // manifests again; what reaches the file client on the first tick is
    // one file of the screen's own, the mode on the second.
    EXPECT_EQ(TwoTicks(), (std::vector<std::wstring>{L"FcRequestFiles(1 ids; 1);", L"FcSetMode(0x1);"}));

    // The map loads: mode 4 at once.
    uint32_t loaded = 0;
    MissionMapLoad load = {L"map.dat", 33, 0, 10.0f, 20.0f, 0.5f, 0, &loaded};
    {
        vhtest::LogCapture capture;
        vhtest::SndCallRecorder sound;
        FrameBroadcastMessage(MISSION_MSG_MAP_LOAD, &load, nullptr);
        EXPECT_EQ(m_download.modes.back(), 0xC0000002u) << "mode 4: deferred, slow";
        EXPECT_EQ(sound.Lines(), (std::vector<std::wstring>{L"SndStopAll(500)", L"SndSetRequestParam(33)"}));
        EXPECT_TRUE(AvManagerIsCreated()) << "the agent views start over the new map";
    }
    EXPECT_EQ(loaded, 1u) << "the map's files are present";
    EXPECT_TRUE(MapIsCreated());
    EXPECT_EQ(TwoTicks(), (std::vector<std::wstring>{L"", L""}));

    // The player's agent: the game view, and the loading screen dismissed.
    ASSERT_EQ(ILoadingFrame(), Child(UI_GAME_CHILD_LOADING));
    EXPECT_FALSE(ILoadingIsClosing());
    FrameBroadcastMessage(UI_MSG_PLAYER_AGENT_SET, nullptr, nullptr);
    EXPECT_TRUE(!ILoadingFrame() || ILoadingIsClosing());
    EXPECT_TRUE(Child(UI_GAME_CHILD_VIEW));
    EXPECT_EQ(UiGetState(), UI_STATE_GAME);
    // The game view turns the chat line's name completion on: a whisper
    // name is kept for it.
    const uint32_t whisperNames = ChatEditGetWhisperNameCount();
    ChatEditAddWhisperName(L"Whisperer");
    EXPECT_EQ(ChatEditGetWhisperNameCount(), whisperNames + 1);
    uint32_t logout[2] = {1, 1};
    FrameBroadcastMessage(UI_MSG_ENTER_GAME_DONE, logout, nullptr);
    EXPECT_EQ(UiGetState(), UI_STATE_GAME_LEAVING);

    // Play ended: back to the scene's selection (no account name), the map gone.
    uint32_t result = 0;
    FrameBroadcastMessage(MISSION_MSG_GAME_LEFT, &result, nullptr);
    EXPECT_FALSE(Child(UI_GAME_CHILD_VIEW));
    const uint32_t namesAfterView = ChatEditGetWhisperNameCount();
    ChatEditAddWhisperName(L"Later");
    EXPECT_EQ(ChatEditGetWhisperNameCount(), namesAfterView) << "off with the game view";
    EXPECT_FALSE(MapIsCreated());
    EXPECT_TRUE(Child(UI_GAME_CHILD_PREGAME));
    EXPECT_EQ(s_pregame.creates, 2u);
    EXPECT_FALSE(s_pregame.lastCreateHadAccount);
    EXPECT_FALSE(Child(UI_GAME_CHILD_ERROR));
    EXPECT_EQ(FriendGetStatus(), 0u);
    EXPECT_EQ(UiGetState(), UI_STATE_CHAR_SELECT);
    // The extra manifest's requests are cancelled before the manifests go
    // out again (after the string files the game view's window titles
    // asked for after the download status frame's first look at the bytes
    // received sent the ones asked for before it).
    EXPECT_EQ(TwoTicks(), (std::vector<std::wstring>{L"", L"FcRequestFiles(2 ids; 1);FcSetMode(0x40000002);"
                                                          L"FcCancel(103);FcCancel(104);" +
                                                              ManifestRequest(1, 1)}));
}

// The game frame holds the skill icon cache while it lives: the icons a
// map's manifest names are loaded unreferenced, and leaving the map trims
// the cache to 100, the least recently loaded first.
TEST_F(UiGameTest, SkillIconCacheFollowsTheGameFrame) {
    GmCtlTextureCache* cache = SkillImageIconCache();
    ASSERT_TRUE(cache);
    std::vector<uint32_t> icons;
    for (uint32_t skill = 1; skill < CONST_SKILLS; ++skill)
        if (ConstSkillGet(skill)->icon)
            icons.push_back(ConstSkillGet(skill)->icon);
    std::sort(icons.begin(), icons.end());
    icons.erase(std::unique(icons.begin(), icons.end()), icons.end());
    ASSERT_GT(icons.size(), 120u);
    icons.resize(120);
    // As the mission client posts it when a game map's manifest completes.
    MissionSkillFiles files = {(uint32_t)icons.size(), icons.data()};
    IMissionPost(MISSION_MSG_SKILL_FILES, &files);
    ASSERT_EQ(GmCtlTextureCacheCount(cache), 120u);
    for (uint32_t icon : icons) {
        EXPECT_TRUE(GmCtlTextureCacheHolds(cache, icon)) << icon;
        EXPECT_EQ(GmCtlTextureCacheReferences(cache, icon), 0u) << icon;
    }
    // An empty or missing list changes nothing.
    MissionSkillFiles none = {0, nullptr};
    IMissionPost(MISSION_MSG_SKILL_FILES, &none);
    IMissionPost(MISSION_MSG_SKILL_FILES, nullptr);
    EXPECT_EQ(GmCtlTextureCacheCount(cache), 120u);

    uint32_t result = 0;
    FrameBroadcastMessage(MISSION_MSG_GAME_LEFT, &result, nullptr);
    EXPECT_EQ(GmCtlTextureCacheCount(cache), 100u);
    EXPECT_FALSE(GmCtlTextureCacheHolds(cache, icons[19]));
    EXPECT_TRUE(GmCtlTextureCacheHolds(cache, icons[20]));
    EXPECT_EQ(SkillImageIconCache(), cache) << "the frame keeps it";

    FrameDestroy(m_game);
    EXPECT_FALSE(SkillImageIconCache()) << "the last user is gone";
}

// Creation being prepared keeps a loading message out; a travel back to the
// played map needs one; the creation instance opens character creation.
TEST_F(UiGameTest, CreationAndIgnoredMessages) {
    FrameBroadcastMessage(UI_MSG_TRAVEL_PLAYED_MAP, nullptr, nullptr);
    EXPECT_TRUE(MissionCalls().empty());
    EXPECT_FALSE(Child(UI_GAME_CHILD_WAIT_TRAVEL));

    uint32_t pvp = 1;
    Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_PREPARE_CREATION, &pvp);
    EXPECT_EQ(MissionCalls(), std::vector<std::string>{"default"});
    EXPECT_TRUE(Child(UI_GAME_CHILD_WAIT_CREATION));
    EXPECT_EQ(IUiGameGetFlags(), uint32_t(UI_GAME_FLAG_CREATING | UI_GAME_FLAG_CREATE_PVP));

    uint32_t abc[3] = {};
    FrameBroadcastMessage(MISSION_MSG_LOADING, abc, nullptr);
    EXPECT_FALSE(Child(UI_GAME_CHILD_LOADING));
    EXPECT_TRUE(Child(UI_GAME_CHILD_PREGAME));

    s_pregameState = UI_PREGAME_STATE_CREATE_PREPARE;
    FrameBroadcastMessage(MISSION_MSG_CREATION_READY, nullptr, nullptr);
    EXPECT_FALSE(Child(UI_GAME_CHILD_WAIT_CREATION));
    EXPECT_TRUE(Child(UI_GAME_CHILD_CHAR_CREATE));
    EXPECT_EQ(PrefGetFlag(14), 1u) << "creation stores the PvP choice";
    // The scene hears creation start, then the creation's camera mode.
    EXPECT_EQ(s_pregame.messages.back(), uint32_t(UI_PREGAME_MSG_CAMERA_MODE));
    EXPECT_NE(std::find(s_pregame.messages.begin(), s_pregame.messages.end(),
                        uint32_t(UI_PREGAME_MSG_CREATION_STARTS)),
              s_pregame.messages.end());
    EXPECT_EQ(UiGetState(), UI_STATE_CHAR_CREATE);

    // A second ready message is the server's fault: logged, nothing more.
    FrameBroadcastMessage(MISSION_MSG_CREATION_READY, nullptr, nullptr);
    EXPECT_TRUE(Child(UI_GAME_CHILD_CHAR_CREATE));

    // The player cancels creation and play ends: creation goes, the scene
    // shows the selection again.
    PostMissionReply(MISSION_EVENT_TRANSFER, 1);
    const uint32_t cancel = FrameGetChild(Child(UI_GAME_CHILD_CHAR_CREATE), 10);
    ASSERT_TRUE(cancel);
    FrameNotifyParent(cancel, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    uint32_t result = 0;
    FrameBroadcastMessage(MISSION_MSG_GAME_LEFT, &result, nullptr);
    EXPECT_FALSE(Child(UI_GAME_CHILD_CHAR_CREATE));
    EXPECT_EQ(s_pregame.messages.back(), uint32_t(UI_PREGAME_MSG_CREATION_ENDED));
}

// The start record's account, password and character log in at once; the
// password is gone once the login screen has it.
TEST_F(UiGameTest, AutomaticLoginForgetsThePassword) {
    EXPECT_TRUE(s_pregame.messages.empty());
    struct Case {
        const wchar_t* password;
        const wchar_t* character;
        bool login;
    };
    const Case cases[] = {
        {L"secret", L"Egil", true},
        {L"", L"Egil", false},
        {L"secret", L"", false},
    };
    for (const Case& c : cases) {
        wcscpy(s_startInfo.password, c.password);
        wcscpy(s_startInfo.characterName, c.character);
        s_pregame = PregameRecord();
        UiGameStartPregame(m_game);
        const bool sent = !s_pregame.messages.empty() &&
                          s_pregame.messages[0] == uint32_t(UI_PREGAME_MSG_AUTO_LOGIN);
        EXPECT_EQ(sent, c.login) << c.password << "/" << c.character;
        if (c.login) {
            EXPECT_EQ(s_pregame.autoLoginPassword, L"secret");
            EXPECT_STREQ(s_startInfo.password, L"");
        }
    }
}

// The notice and question dialogs open only with a text; the question's
// yes repeats the last travel, its no tells the travel was dropped.
TEST_F(UiGameTest, NoticeAndQuestion) {
    FrameBroadcastMessage(UI_MSG_NOTICE, nullptr, nullptr);
    UiGameQuestion none = {0, nullptr};
    FrameBroadcastMessage(UI_MSG_QUESTION, &none, nullptr);
    EXPECT_FALSE(Child(UI_GAME_CHILD_NOTICE));
    EXPECT_FALSE(Child(UI_GAME_CHILD_QUESTION));

    const CodedString* text = TextEncodeId(23);
    const CodedString* notice[1] = {text};
    FrameBroadcastMessage(UI_MSG_NOTICE, notice, nullptr);
    EXPECT_TRUE(Child(UI_GAME_CHILD_NOTICE));
    EXPECT_TRUE(FrameTestStyles(Child(UI_GAME_CHILD_NOTICE), 0x288000) == 0x288000);
    EXPECT_TRUE(FrameHasClass(Child(UI_GAME_CHILD_NOTICE), UiCtlDlgMsgProc));
    EXPECT_TRUE(FrameHasClass(Child(UI_GAME_CHILD_NOTICE), UiCtlDlgProc));

    MissionSeamGet()->connected = true;
    MissionSeamApply();
    UiGameTravel(m_game, UiGameTargetMap(30), 0);
    UiGameQuestion question = {0, text};
    FrameBroadcastMessage(UI_MSG_QUESTION, &question, nullptr);
    ASSERT_TRUE(Child(UI_GAME_CHILD_QUESTION));
    EXPECT_TRUE(FrameTestStyles(Child(UI_GAME_CHILD_QUESTION), 0x294000) == 0x294000);
    EXPECT_TRUE(FrameHasClass(Child(UI_GAME_CHILD_QUESTION), UiCtlDlgMsgProc));
    EXPECT_TRUE(FrameHasClass(Child(UI_GAME_CHILD_QUESTION), UiCtlDlgProc));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(Child(UI_GAME_CHILD_QUESTION), DLG_MSG_CHILD_BTN_6), UiCtlBtnProc));
    Notify(UI_GAME_CHILD_QUESTION, DLG_MSG_NOTIFY_BTN_6);
    // Territory -3 and language -1 go as the bytes 253 and 255.
    EXPECT_TRUE(MissionCalls().empty());
    EXPECT_EQ(s_partySent, (std::vector<std::string>{"175 30 253 0 255 0", "175 30 253 0 255 0"}));
}

// Server notices (mission message 411, party message 467) reach the notice
// dialog through the clients' own receive rows: coded text opens it; a text
// that is not coded text is dropped with one line and never reaches the
// text decoder.
TEST_F(UiGameTest, ServerNoticesOpenTheDialogOnlyWithCodedText) {
    const std::wstring coded = TextEncodeId(23);
    const std::wstring codedWithParam = TextEncode(8, {{TEXT_PARAM_STR1, L"Hello"}});
    const struct {
        uint32_t id;
        std::wstring text;
        bool shown;
    } cases[] = {
        {411, L"Hello", false},
        {467, L"Hello", false},
        {411, L"", false},
        {467, std::wstring(1, wchar_t(0x0101)) + L"\x0005", false},
        {411, coded, true},
        {467, codedWithParam, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.text.size() << " words");
        if (const uint32_t old = Child(UI_GAME_CHILD_NOTICE))
            FrameDestroy(old);
        // The unpacked message: the id, then the text field of 122 units.
        uint8_t message[4 + 2 * 122] = {};
        memcpy(message, &c.id, 4);
        memcpy(message + 4, c.text.data(), 2 * std::min<size_t>(c.text.size(), 121));
        unsigned count = 0;
        const MsgRecvRow* rows = c.id == 411 ? IMissionGetRecvRows(&count) : IPartyGetRecvRows(&count);
        const MsgRecvRow* row = nullptr;
        for (unsigned i = 0; i < count; ++i)
            if (rows[i].cmds[0] == c.id)
                row = &rows[i];
        ASSERT_TRUE(row);
        ASSERT_EQ(MsgDescGetBytes(row->cmds, row->count, 4096), sizeof(message));
        vhtest::LogCapture log;
        const auto failure = vhtest::CatchAssertion([&] {
            EXPECT_EQ(row->dispatch(message, nullptr), 1);
            Tick();
        });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        EXPECT_EQ(Child(UI_GAME_CHILD_NOTICE) != 0, c.shown);
        const std::wstring line = c.id == 411 ? L"Mission protocol: message 411 dropped"
                                              : L"Party: server message 467 dropped";
        EXPECT_EQ(log.Count(LOG_WARNING, line), c.shown ? 0u : 1u);
    }
}

// Party notice 484 reaches the Game frame's question dialog through the
// party's own receive row: the record {code, coded text} that the party
// posts is the one the frame reads. Every code, also those without a text
// of their own, opens the dialog with coded text and no assertion.
TEST_F(UiGameTest, PartyNotice484OpensTheQuestion) {
    unsigned count = 0;
    const MsgRecvRow* rows = IPartyGetRecvRows(&count);
    const MsgRecvRow* row = nullptr;
    for (unsigned i = 0; i < count; ++i)
        if (rows[i].cmds[0] == 484)
            row = &rows[i];
    ASSERT_TRUE(row);
    // The unpacked message: the id, then the code widened to a word.
    uint32_t message[2] = {484, 0};
    ASSERT_EQ(MsgDescGetBytes(row->cmds, row->count, 4096), sizeof(message));
    for (uint32_t code : {0u, 3u, 7u, 8u, 255u}) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        if (const uint32_t old = Child(UI_GAME_CHILD_QUESTION))
            FrameDestroy(old);
        message[1] = code;
        const auto failure = vhtest::CatchAssertion([&] {
            EXPECT_EQ(row->dispatch(message, nullptr), 1);
            Tick();
        });
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
        ASSERT_TRUE(Child(UI_GAME_CHILD_QUESTION));
        EXPECT_TRUE(FrameHasClass(Child(UI_GAME_CHILD_QUESTION), UiCtlDlgMsgProc));
    }
}

// The panel's insets and hit test; the root's caption buttons.
TEST_F(UiGameTest, PanelAndCaptionButtons) {
    const uint32_t panel = FrameCreate(m_root, 0, 30, UiPanelProc, nullptr, nullptr);
    const FrameInsets insets = FrameGetInsets(panel);
    EXPECT_EQ(insets.left, 8.0f);
    EXPECT_EQ(insets.bottom, 14.0f);
    EXPECT_EQ(insets.right, 16.0f);
    EXPECT_EQ(insets.top, 10.0f);
    for (uint32_t code : {UI_ROOT_CHILD_BTN_EXIT, UI_ROOT_CHILD_BTN_RESTORE, UI_ROOT_CHILD_BTN_MIN})
        EXPECT_TRUE(FrameHasClass(FrameGetChild(m_root, code), UiRootSysBtnProc)) << code;
}

// The pre-game scene's requests for the account dialogs and the store, and
// their ends: the scene hides under them and shows again after.
TEST_F(UiGameTest, AccountDialogsAndStore) {
    struct Case {
        uint32_t notify;
        uint32_t child;   // opened
        uint32_t styles;  // its styles
        uint32_t state;   // the UI state while it is open
    };
    const Case cases[] = {
        // The account frames fill the Game frame (their class style 0x80).
        {UI_PREGAME_NOTIFY_ACCOUNT_CREATE, UI_GAME_CHILD_ACCOUNT_CREATE, 0x80, UI_STATE_LOGIN},
        {UI_PREGAME_NOTIFY_ACCOUNT_CREATE_NEW, UI_GAME_CHILD_ACCOUNT_CREATE, 0x8080, UI_STATE_LOGIN},
        {UI_PREGAME_NOTIFY_ACCOUNT_DIALOG, UI_GAME_CHILD_ACCOUNT_DIALOG, 0x80, UI_STATE_ACCOUNT_DIALOG},
        {UI_PREGAME_NOTIFY_ACCOUNT_DIALOG_2, UI_GAME_CHILD_ACCOUNT_DIALOG, 0x2080, UI_STATE_ACCOUNT_DIALOG},
        {UI_PREGAME_NOTIFY_OPEN_STORE, UI_GAME_CHILD_STORE, 0x40, UI_STATE_STORE},
    };
    for (const Case& c : cases) {
        s_pregame.messages.clear();
        uint32_t abc[3] = {1, 2, 3};
        Notify(UI_GAME_CHILD_PREGAME, c.notify, abc);
        const uint32_t child = Child(c.child);
        ASSERT_TRUE(child) << c.notify;
        EXPECT_EQ(FrameTestStyles(child, 0xFFFFFF), c.styles) << c.notify;
        EXPECT_EQ(UiGetState(), c.state) << c.notify;
        EXPECT_EQ(s_pregame.messages, std::vector<uint32_t>{UI_PREGAME_MSG_SHOW}) << c.notify;
        s_pregame.messages.clear();
        Notify(c.child, 6);
        const std::vector<uint32_t> shown =
            c.child == UI_GAME_CHILD_STORE
                ? std::vector<uint32_t>{UI_PREGAME_MSG_SHOW, UI_PREGAME_MSG_REFRESH_SELECTION}
                : std::vector<uint32_t>{UI_PREGAME_MSG_SHOW};
        EXPECT_EQ(s_pregame.messages, shown) << c.notify;
        FrameDestroy(child);
    }
}

// The destination rules of a play request.
TEST(UiGameDestination, FirstRuleThatApplies) {
    static const uint8_t ID[16] = {1, 2, 3};
    static const uint8_t ZERO[16] = {};
    static const uint8_t HALL[16] = {9};
    struct Case {
        const char* name;
        uint32_t map;
        const uint8_t* id;
        bool resetMap;
        bool decoded;
        const uint8_t* instance;
        uint32_t summaryMap;
        bool accepted;
        uint32_t kind, wantMap;
        int32_t territory, language;
        const uint8_t* wantId;
    };
    const Case cases[] = {
        {"map given", 12, ID, true, true, HALL, 30, true, 1, 12, -3, -1, nullptr},
        {"map out of the table", 877, nullptr, false, false, nullptr, 0, true, 1, 0, -3, -1, nullptr},
        {"map of type 21", 21, nullptr, false, false, nullptr, 0, true, 1, 0, -3, -1, nullptr},
        {"id", 877, ID, true, true, HALL, 30, true, 0, 877, -3, -1, ID},
        {"zero id, resetmap", 877, ZERO, true, true, HALL, 30, true, 1, 0, -3, -1, nullptr},
        {"summary instance", 877, nullptr, false, true, HALL, 30, true, 0, 877, -3, -1, HALL},
        {"summary map, district accepted", 877, nullptr, false, true, ZERO, 30, true, 1, 30, 2, 4, nullptr},
        {"summary map, district refused", 877, nullptr, false, true, ZERO, 30, false, 1, 30, -3, -1,
         nullptr},
        {"summary map of type 21", 877, nullptr, false, true, ZERO, 21, true, 1, 0, -3, -1, nullptr},
        {"summary map out of the table", 877, nullptr, false, true, ZERO, 900, true, 1, 0, -3, -1,
         nullptr},
        {"nothing", 877, nullptr, false, false, nullptr, 0, true, 1, 0, -3, -1, nullptr},
    };
    static bool s_accepted;
    for (const Case& c : cases) {
        s_accepted = c.accepted;
        UiGamePlayInputs in = {};
        in.map = c.map;
        in.id = c.id;
        in.resetMap = c.resetMap;
        in.summaryDecoded = c.decoded;
        in.summaryInstance = c.instance;
        in.summaryMap = c.summaryMap;
        in.preferred = [](uint32_t, int32_t* territory, int32_t* language) {
            *territory = 2;
            *language = 4;
            return s_accepted;
        };
        in.mapType = [](uint32_t map) { return map == 21 ? 21u : 3u; };
        const UiGameTarget t = IUiGameChooseDestination(in);
        EXPECT_EQ(t.kind, c.kind) << c.name;
        EXPECT_EQ(t.map, c.map == 877 && c.kind == 0 ? 877u : c.wantMap) << c.name;
        EXPECT_EQ(t.territory, c.territory) << c.name;
        EXPECT_EQ(t.language, c.language) << c.name;
        EXPECT_EQ(t.district, 0u) << c.name;
        EXPECT_EQ(std::memcmp(t.id, c.wantId ? c.wantId : ZERO, 16), 0) << c.name;
    }
}

// Travel goes on the game connection only while it is live, the player
// plays and the map has no PvP rules; else it is a redirect under a wait.
TEST_F(UiGameTest, TravelDirectOrRedirected) {
    const uint8_t id[16] = {5, 6};
    // Maps of types 2, 14 and 18 start as a group (game type 1), others
    // alone (map 30: game type 3): the type comes from the mission table.
    uint32_t group = CONST_MISSIONS;
    for (uint32_t map = 1; map < CONST_MISSIONS && group == CONST_MISSIONS; ++map) {
        const uint32_t type = ConstMissionGet(map)->type;
        if (type == 2 || type == 14 || type == 18)
            group = map;
    }
    ASSERT_LT(group, CONST_MISSIONS);
    const uint32_t alone = 30;
    const uint32_t aloneType = ConstMissionGet(alone)->type;
    ASSERT_TRUE(aloneType != 2 && aloneType != 14 && aloneType != 18);
    const std::string groupCall = "redirect 1 " + std::to_string(group) + " 2 7 4";
    struct Case {
        bool connected, observer, pvp;
        UiGameTarget target;
        const char* call;
    };
    const Case cases[] = {
        {true, false, false, UiGameTargetMapIn(30, 2, 4, 7), "175 30 2 7 4 1"},
        {true, false, false, UiGameTargetById(id), "174 1"},
        {true, false, false, UiGameTarget{{}, 0, -1, 877, -3, UI_GAME_TARGET_RETURN}, "176 1"},
        {true, true, false, UiGameTargetMapIn(alone, 2, 4, 7), "redirect 3 30 2 7 4"},
        {false, false, false, UiGameTargetMapIn(group, 2, 4, 7), groupCall.c_str()},
        {true, false, true, UiGameTargetById(id), "redirect-id 2"},
        {false, false, false, UiGameTarget{{}, 0, -1, 877, -3, UI_GAME_TARGET_RETURN},
         "redirect 1 0 -3 0 -1"},
    };
    for (const Case& c : cases) {
        ResetMission();
        MissionSeamState* state = MissionSeamGet();
        state->connected = c.connected;
        state->observer = c.observer;
        state->pvpMap = c.pvp;
        MissionSeamApply();
        s_partySent.clear();
        s_partyKey.clear();
        UiGameTravel(m_game, c.target, 1);
        // A redirect asks the mission client; direct travel is the party
        // client's message on the game connection.
        const bool redirected = std::string(c.call).rfind("redirect", 0) == 0;
        const std::vector<std::string> calls = redirected ? MissionCalls() : s_partySent;
        EXPECT_TRUE((redirected ? s_partySent : MissionCalls()).empty()) << c.call;
        ASSERT_EQ(calls.size(), 1u) << c.call;
        EXPECT_EQ(calls[0], c.call);
        EXPECT_EQ(Child(UI_GAME_CHILD_WAIT_TRAVEL) != 0, redirected) << c.call;
        if (c.target.kind == UI_GAME_TARGET_ID) {
            const uint8_t* sent = redirected ? s_mission.key : s_partyKey.data();
            ASSERT_TRUE(redirected || s_partyKey.size() == 16u) << c.call;
            EXPECT_EQ(std::memcmp(sent, id, 16), 0) << c.call;
        }
        EXPECT_EQ(std::memcmp(&IUiGameGetLastTarget(), &c.target, sizeof(c.target)), 0) << c.call;
        if (const uint32_t wait = Child(UI_GAME_CHILD_WAIT_TRAVEL))
            FrameDestroy(wait);
    }

    // Cancelling the wait cancels the requests and gives the input back.
    ResetMission();
    UiGameTravel(m_game, UiGameTargetMap(30), 0);
    EXPECT_FALSE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
    Notify(UI_GAME_CHILD_WAIT_TRAVEL, 7);
    EXPECT_EQ(MissionCalls().back(), "cancel 15");
    EXPECT_FALSE(Child(UI_GAME_CHILD_WAIT_TRAVEL));
    EXPECT_TRUE(FrameIsEnabled(Child(UI_GAME_CHILD_PREGAME)));
}

// Connection errors: which dialog opens and whether the player is logged
// out, with and without a reconnect record for the current character.
TEST_F(UiGameTest, ConnectionErrors) {
    const uint8_t character[16] = {0x11, 0x22};
    struct Case {
        uint32_t code;
        bool record;
        uint32_t dialog;        // child opened (0: none)
        bool loggedOut;
        bool recordDeleted;
    };
    const Case cases[] = {
        {0, true, 0, false, false},
        {1, false, 0, true, true},
        {5, true, UI_GAME_CHILD_RECONNECT, false, false},
        {187, true, UI_GAME_CHILD_RECONNECT, false, false},
        {5, false, UI_GAME_CHILD_ERROR_TRAVEL, false, true},
        {106, false, UI_GAME_CHILD_ERROR_REAUTH, false, true},
        {116, true, UI_GAME_CHILD_ERROR_REAUTH, false, true},
        {33, true, UI_GAME_CHILD_ERROR_TRAVEL, false, true},
    };
    for (const Case& c : cases) {
        ResetMission();
        MissionCliSetCharacterGuid(character);
        s_mission.record = c.record;
        memcpy(s_mission.recordId, character, 16);
        UiGameTravel(m_game, UiGameTargetMap(30), 0);
        ASSERT_TRUE(Child(UI_GAME_CHILD_WAIT_TRAVEL));
        const uint32_t creates = s_pregame.creates;
        MissionConnectError error = {c.code, {}, 0};
        FrameBroadcastMessage(MISSION_MSG_CONNECT_ERROR, &error, nullptr);
        EXPECT_FALSE(Child(UI_GAME_CHILD_WAIT_TRAVEL)) << c.code;
        for (uint32_t code : {UI_GAME_CHILD_RECONNECT, UI_GAME_CHILD_ERROR_TRAVEL, UI_GAME_CHILD_ERROR_REAUTH})
            EXPECT_EQ(Child(code) != 0, code == c.dialog) << c.code << " child " << code;
        if (c.dialog == UI_GAME_CHILD_ERROR_REAUTH) {
            EXPECT_TRUE(Child(UI_GAME_CHILD_ACCOUNT_DIALOG)) << c.code;
        }
        EXPECT_EQ(s_pregame.creates != creates, c.loggedOut) << c.code;
        EXPECT_EQ(!s_mission.record, c.recordDeleted || !c.record) << c.code;
        FrameDestroyChildren(m_game);
        FrameCreate(m_game, 0x80, UI_GAME_CHILD_PREGAME, FakePregameProc, nullptr, nullptr);
    }
}

// The reconnect offers' answers: the offer after an error logs out before
// its failure's dialog; the one after the login only shows the dialog.
TEST_F(UiGameTest, ReconnectOffers) {
    const uint8_t character[16] = {0x33};
    struct Case {
        uint32_t child;
        uint32_t notify;
        bool succeeds;
        const char* calls;  // the mission client's, joined by ','
        bool loggedOut;
        bool errorShown;
    };
    const Case cases[] = {
        {UI_GAME_CHILD_RECONNECT, UI_RECONNECT_NOTIFY_DECLINE, true, "delete", true, false},
        {UI_GAME_CHILD_RECONNECT, UI_RECONNECT_NOTIFY_ACCEPT, true, "connect 5 30", false, false},
        {UI_GAME_CHILD_RECONNECT, UI_RECONNECT_NOTIFY_ACCEPT, false, "", true, true},
        {UI_GAME_CHILD_RECONNECT_LOGIN, UI_RECONNECT_NOTIFY_DECLINE, true, "delete", false, false},
        {UI_GAME_CHILD_RECONNECT_LOGIN, UI_RECONNECT_NOTIFY_ACCEPT, true, "connect 5 30", false, false},
        {UI_GAME_CHILD_RECONNECT_LOGIN, UI_RECONNECT_NOTIFY_ACCEPT, false, "", false, true},
    };
    for (const Case& c : cases) {
        ResetMission();
        MissionCliSetCharacterGuid(character);
        s_mission.record = true;
        memcpy(s_mission.recordId, character, 16);
        if (c.child == UI_GAME_CHILD_RECONNECT) {
            uint32_t lost = 7;
            FrameBroadcastMessage(MISSION_MSG_GAME_LEFT, &lost, nullptr);
        } else {
            GcLoginResult login = {};
            memcpy(login.characterId, character, 16);
            Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_LOGIN_COMPLETE, &login);
        }
        ASSERT_TRUE(Child(c.child)) << c.child;
        ResetMission();
        // A failing offer's record went stale while it was shown.
        s_mission.record = true;
        s_mission.recordValid = c.succeeds;
        memcpy(s_mission.recordId, character, 16);
        const uint32_t creates = s_pregame.creates;
        Notify(c.child, c.notify);
        std::string calls;
        for (const std::string& call : MissionCalls())
            calls += (calls.empty() ? "" : ",") + call;
        EXPECT_EQ(calls, c.calls) << c.child << "/" << c.notify;
        EXPECT_EQ(s_pregame.creates != creates, c.loggedOut) << c.child << "/" << c.notify;
        EXPECT_EQ(Child(UI_GAME_CHILD_ERROR) != 0, c.errorShown) << c.child << "/" << c.notify;
        FrameDestroyChildren(m_game);
        FrameCreate(m_game, 0x80, UI_GAME_CHILD_PREGAME, FakePregameProc, nullptr, nullptr);
    }
}

// Server values that break a rule are logged and skipped: the game view
// without a loading screen, districts out of range, bad summaries.
TEST_F(UiGameTest, BadServerInputIsSkipped) {
    vhtest::LogCapture capture;
    FrameBroadcastMessage(UI_MSG_PLAYER_AGENT_SET, nullptr, nullptr);
    EXPECT_TRUE(Child(UI_GAME_CHILD_VIEW));
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"UI_MSG_AGENT_INIT_REPORTING"), 1u);
    FrameDestroy(Child(UI_GAME_CHILD_VIEW));

    struct Case {
        uint32_t region;
        int32_t territory;
        uint32_t want3, want4, want5, want6;
    };
    const uint32_t none = 99;
    const Case cases[] = {
        {2, 1, 2, 1, 2, 1},
        {4, -2, 4, uint32_t(-2), none, none},
        {18, 1, none, none, none, none},
        {2, 7, none, none, none, none},
        {2, -1, none, none, none, none},
    };
    // An outpost of map type 3: its district is stored.
    uint32_t typeThreeMap = 0;
    while (typeThreeMap < CONST_MISSIONS && ConstMissionGet(typeThreeMap)->type != 3)
        ++typeThreeMap;
    ASSERT_LT(typeThreeMap, CONST_MISSIONS);
    for (const Case& c : cases) {
        for (uint32_t pref = 3; pref <= 6; ++pref)
            PrefSetValue(pref, none);
        MissionSeamState* state = MissionSeamGet();
        state->map = MISSION_CLI_MAP_OUTPOST;
        state->mapId = typeThreeMap;
        state->districtRegion = c.region;
        MissionSeamApply();
        GcApiSetTerritoryValue(c.territory);
        UiGameCreateView(m_game);
        EXPECT_EQ(PrefGetValue(3), c.want3) << c.region << " " << c.territory;
        EXPECT_EQ(PrefGetValue(4), c.want4) << c.region << " " << c.territory;
        EXPECT_EQ(PrefGetValue(5), c.want5) << c.region << " " << c.territory;
        EXPECT_EQ(PrefGetValue(6), c.want6) << c.region << " " << c.territory;
        FrameDestroy(Child(UI_GAME_CHILD_VIEW));
    }

    // A profession above 10 or a part that is no item: nothing is sent.
    EXPECT_FALSE(UiGameSendCharacterSummary(30, 0)) << "no controlled player";
    ControlledPlayer(11u << 20);
    EXPECT_FALSE(UiGameSendCharacterSummary(30, 0));
    ControlledPlayer(3u << 20);
    const uint32_t body = vhtest::FindCompositeId([](const CompositeDataItem& item) {
        return item.header < COMPOSITE_HEADER_ITEM_FIRST && CompositeHeaderKind(item.header) > 0;
    });
    ASSERT_TRUE(body);
    Wear(4, 500, body, 0);
    EXPECT_FALSE(UiGameSendCharacterSummary(30, 0));
}

// A summary goes to the auth server when it changed, and only then; the
// current instance counts only once a map is entered.
TEST_F(UiGameTest, SummaryIsSentWhenItChanged) {
    ControlledPlayer(0x300000);
    const uint32_t item = vhtest::FindCompositeId([](const CompositeDataItem& record) {
        return record.header >= COMPOSITE_HEADER_ITEM_FIRST;
    });
    ASSERT_TRUE(item);
    Wear(4, 500, item, 2);
    EXPECT_FALSE(UiGameSendCharacterSummary(UI_GAME_NO_MAP, 0));  // no map entered
    EXPECT_TRUE(UiGameSendCharacterSummary(30, 5));
    EXPECT_FALSE(UiGameSendCharacterSummary(30, 5));
    EXPECT_TRUE(UiGameSendCharacterSummary(31, 5));
    // A map flagged 0x400 in the mission table stores no location: going
    // there changes nothing to send.
    uint32_t noLocation = CONST_MISSIONS;
    for (uint32_t map = 1; map < CONST_MISSIONS && noLocation == CONST_MISSIONS; ++map) {
        if (ConstMissionGet(map)->flags & 0x400)
            noLocation = map;
    }
    ASSERT_LT(noLocation, CONST_MISSIONS);
    ASSERT_FALSE(ConstMissionGet(31)->flags & 0x400);
    EXPECT_FALSE(UiGameSendCharacterSummary(noLocation, 5));
    EXPECT_FALSE(UiGameSendCharacterSummary(noLocation, 9));
    Wear(4, 500, item, 3);
    EXPECT_TRUE(UiGameSendCharacterSummary(31, 5));
    IGcApiReset();
}

// The map's kind comes from its row of the mission table: a map of kind 19
// plays in the shared region, one of another kind in the stored district.
TEST_F(UiGameTest, PreferredDistrictTakesTheMapKindFromTheMissionTable) {
    uint32_t shared = CONST_MISSIONS, other = CONST_MISSIONS;
    for (uint32_t map = 1; map < CONST_MISSIONS; ++map) {
        const uint32_t type = ConstMissionGet(map)->type;
        if (type == 19 && shared == CONST_MISSIONS)
            shared = map;
        if (type != 19 && other == CONST_MISSIONS)
            other = map;
    }
    ASSERT_LT(shared, CONST_MISSIONS) << "no map of kind 19";
    ASSERT_LT(other, CONST_MISSIONS);
    PrefSetValue(PREF_VALUE_DISTRICT_LAST_TERRITORY, 2);
    PrefSetValue(PREF_VALUE_DISTRICT_LAST_LANGUAGE, 3);
    MissionSeamGet()->districtRegion = 18;
    MissionSeamApply();
    int32_t territory = 99;
    uint32_t language = 99;
    UiGetPreferredDistrict(other, &territory, &language);
    EXPECT_EQ(territory, 2);
    EXPECT_EQ(language, 3u);
    UiGetPreferredDistrict(shared, &territory, &language);
    EXPECT_EQ(territory, UI_TERRITORY_SHARED);
}

// The banner and quad vertices against the reference.
TEST(UiGameGeometry, BannerAgainstTheReference) {
    for (const UiBannerCase& c : UI_BANNER_CASES) {
        UiBannerVertex v[8];
        IUiBannerVertices(c.width, c.height, nullptr, v);
        for (unsigned i = 0; i < 8; ++i) {
            EXPECT_FLOAT_EQ(v[i].x, c.vertices[i][0]) << c.width << " vertex " << i;
            EXPECT_FLOAT_EQ(v[i].y, c.vertices[i][1]) << c.width << " vertex " << i;
            EXPECT_FLOAT_EQ(v[i].z, 0.0f);
            EXPECT_FLOAT_EQ(v[i].u, c.vertices[i][2]) << c.width << " vertex " << i;
            EXPECT_FLOAT_EQ(v[i].v, c.vertices[i][3]) << c.width << " vertex " << i;
        }
    }
    for (unsigned i = 0; i < 18; ++i)
        EXPECT_EQ(UI_BANNER_INDICES[i], UI_BANNER_INDEX_REFERENCE[i]) << i;
}

TEST_F(UiGameTest, QuadGeosetAgainstTheReference) {
    for (const UiQuadCase& c : UI_QUAD_CASES) {
        HGrGeoset geoset = UiBuildQuadGeoset({c.width, c.height}, c.sets, c.extents, c.offsets);
        ASSERT_TRUE(geoset);
        const CIGrGeosetData* data = IGrGeosetFromHandle(geoset)->m_data;
        const unsigned floatsPerVertex = 3 + 2 * c.sets;
        ASSERT_EQ(data->m_vertices.Count(), 4 * floatsPerVertex * sizeof(float));
        const float* v = reinterpret_cast<const float*>(data->m_vertices.Ptr());
        for (unsigned i = 0; i < 4 * floatsPerVertex; ++i)
            EXPECT_FLOAT_EQ(v[i], c.vertices[i]) << c.sets << " sets, float " << i;
        ASSERT_EQ(data->m_indices.Count(), 6u);
        for (unsigned i = 0; i < 6; ++i)
            EXPECT_EQ(data->m_indices[i], UI_QUAD_INDEX_REFERENCE[i]) << i;
        HandleClose(geoset);
    }
}

// The concise skill text offer: only while flag preference 37 is set;
// either answer stores the choice in flag 50 and clears 37, so a second
// login offers nothing.
TEST_F(UiGameTest, ConciseSkillTextOfferIsMadeAtMostOnce) {
    // The account's stored preferences, as the login brings them.
    auto login = [&] {
        TArray<uint8_t> record;
        PrefEncodeRecord(PREF_LOCATION_ACCT, &record);
        IGcApiSetAccountData(0, record.Count(), record.Ptr());
        GcLoginResult result = {};
        wcscpy(result.accountName, L"player@example.test");
        result.sessionKey[0] = 7;
        Notify(UI_GAME_CHILD_PREGAME, UI_PREGAME_NOTIFY_LOGIN_COMPLETE, &result);
    };
    PrefSetFlag(ACT_CONCISE_PREF_FLAG_OFFER, 0);
    login();
    EXPECT_FALSE(Child(UI_GAME_CHILD_SKILL_TEXT_OFFER)) << "flag 37 clear: never shown";
    const struct {
        uint32_t button, concise;
    } answers[] = {{ACT_CONCISE_CHILD_USE, 1}, {ACT_CONCISE_CHILD_KEEP, 0}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.button);
        PrefSetFlag(ACT_CONCISE_PREF_FLAG_OFFER, 1);
        PrefSetFlag(ACT_CONCISE_PREF_FLAG_CONCISE, 1 - a.concise);
        login();
        const uint32_t offer = Child(UI_GAME_CHILD_SKILL_TEXT_OFFER);
        ASSERT_TRUE(offer);
        FrameNotifyParent(FrameGetChild(offer, a.button), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
        EXPECT_EQ(PrefGetFlag(ACT_CONCISE_PREF_FLAG_CONCISE), a.concise);
        EXPECT_EQ(PrefGetFlag(ACT_CONCISE_PREF_FLAG_OFFER), 0u);
        EXPECT_FALSE(Child(UI_GAME_CHILD_SKILL_TEXT_OFFER));
        login();
        EXPECT_FALSE(Child(UI_GAME_CHILD_SKILL_TEXT_OFFER)) << "offered once";
    }
}

}  // namespace
