// Transfers between instances: the requests and their retry, the replies
// the network client posts (29 to 31), the deferred connect of message 420,
// the error redirect, the map-load notice's result word, the module
// shutdown's order and the reconnect record's life, against recording
// services, an archive in memory and set clocks.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/mission/missionstate.h"
#include "game/mission/missiontransfer.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

std::vector<std::string> s_missiontransferCalls;      // the connections, timers and modules, in order
std::vector<std::string> s_missiontransferPosted;     // UI messages: "<code hex> <words>"
std::vector<std::string> s_missiontransferSent;       // game messages: their ids
std::map<uint32_t, std::vector<uint8_t>> s_missiontransferFiles;
int32_t s_minutes;
uint32_t s_missiontransferBuild;
bool s_mapCreated;
uint32_t s_answer;  // what the map-load notice's receiver writes (0: nobody answers)
uint32_t s_guildMark;

std::string MissiontransferWords(const uint32_t* w, int count) {
    std::string line;
    for (int k = 0; k < count; ++k)
        line += (k ? " " : "") + std::to_string(w[k]);
    return line;
}

void MissiontransferBroadcast(uint32_t code, void* param) {
    char head[16];
    snprintf(head, sizeof(head), "%08x", code);
    std::string line = head;
    switch (code) {
    case MISSION_MSG_LOADING:
        line += " " + MissiontransferWords(static_cast<const uint32_t*>(param), 3);
        break;
    case MISSION_MSG_GAME_LEFT:
        line += " " + MissiontransferWords(static_cast<const uint32_t*>(param), 1);
        break;
    case MISSION_MSG_CONNECT_ERROR: {
        const MissionConnectError* e = static_cast<const MissionConnectError*>(param);
        uint32_t server[6];
        memcpy(server, e->address, sizeof(server));
        line += " " + std::to_string(e->code) + " " + MissiontransferWords(server, 6) + " " + std::to_string(e->extra);
        break;
    }
    case MISSION_MSG_MAP_LOAD: {
        MissionMapLoad* load = static_cast<MissionMapLoad*>(param);
        char fields[96];
        snprintf(fields, sizeof(fields), " %ls %u %u %.1f %.1f %.4f %u", load->fileName ? load->fileName : L"-",
                 load->missionId, load->mapFlag, load->spawnX, load->spawnY, load->rotation,
                 load->connectFlags);
        line += fields;
        *load->result = s_answer;
        break;
    }
    default:
        break;
    }
    s_missiontransferPosted.push_back(line);
}

MsgConn* MissiontransferConnection() {
    return reinterpret_cast<MsgConn*>(&s_missiontransferSent);
}

void MissiontransferSendData(MsgConn*, unsigned, const void* data) {
    uint32_t id;
    memcpy(&id, data, sizeof(id));
    s_missiontransferSent.push_back(std::to_string(id));
}

void MissiontransferSendWords(MsgConn*, const uintptr_t* msg, unsigned) {
    s_missiontransferSent.push_back(std::to_string(msg[0]));
}

void Call(const std::string& line) {
    s_missiontransferCalls.push_back(line);
}

MissionTransferServices TransferHooks() {
    MissionTransferServices s = {};
    s.requestTransfer = [](int32_t gameType, uint32_t map, uint32_t value, int32_t district, const wchar_t*,
                           const uint8_t*, const uint8_t* key, uint32_t trailing) {
        Call("transfer " + std::to_string(gameType) + " " + std::to_string(map) + " " + std::to_string(value) +
             " " + std::to_string(district) + " key " + std::to_string(key[0]) + " " +
             std::to_string((int32_t)trailing));
    };
    s.requestTransferDefault = [] { Call("transfer default"); };
    s.connectGameServer = [](uint32_t value, uint32_t map, const uint32_t server[6], uint32_t word,
                             uint32_t guildWord, uint32_t secondWord) {
        Call("connect " + std::to_string(value) + " " + std::to_string(map) + " [" + MissiontransferWords(server, 6) + "] " +
             std::to_string(word) + " " + std::to_string(guildWord) + " " + std::to_string(secondWord));
    };
    s.setDistrictRegion = [](int32_t region) { Call("region " + std::to_string(region)); };
    s.cancelTransaction = [](uint32_t kind) { Call("cancel " + std::to_string(kind)); };
    s.gameDisconnect = [] { Call("disconnect"); };
    s.mapIsCreated = [] { return s_mapCreated; };
    s.setMapId = [](uint32_t map) { Call("map id " + std::to_string(map)); };
    s.setTimer = [](float seconds, EventHandler, uint32_t) { Call("timer " + std::to_string((int)seconds)); };
    s.killTimer = [](EventHandler, uint32_t) { Call("timer off"); };
    s.fileIdToPath = [](uint32_t fileId, wchar_t out[3]) {
        out[0] = (wchar_t)(L'A' + fileId % 26);
        out[1] = L'x';
        out[2] = 0;
        return true;
    };
    s.getIdRange = [](uint32_t fileId, uint32_t* lowest, uint32_t* highest) {
        *lowest = fileId - 1;
        *highest = fileId + 1;
        return true;
    };
    s.deleteFile = [](uint32_t fileId) { Call("delete file " + std::to_string(fileId)); };
    s.registerHandler = [](EventHandler) { Call("handler on"); };
    s.unregisterHandler = [](EventHandler) { Call("handler off"); };
    return s;
}

const MissionModuleHooks s_modules = {
    [] { Call("guild clear"); },
    [] { return s_guildMark; },
    [] { Call("guild clear own"); },
    [] { Call("account connect"); },
    [] { Call("reset account"); },
    [] { Call("reset cinematic"); },
    [] { Call("reset comm"); },
    [] { Call("reset party"); },
    [] { Call("reset char"); },
    [] { Call("reset item"); },
    [] { Call("reset guild"); },
    [] { Call("reset trade"); },
};

const MissionFileIo s_missiontransferIo = {
    [](uint32_t id, std::vector<uint8_t>* out) {
        auto it = s_missiontransferFiles.find(id);
        if (it == s_missiontransferFiles.end())
            return false;
        *out = it->second;
        return true;
    },
    [](uint32_t id, const void* data, uint32_t bytes) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        s_missiontransferFiles[id].assign(p, p + bytes);
        return true;
    },
    [](uint32_t id) { s_missiontransferFiles.erase(id); },
    [] { return 133000000000000000ull; },
    [] { return s_minutes; },
    [] { return s_missiontransferBuild; },
};

// A map of a given kind of type: flagged (2, 14 or 18) or not, with a game type.
uint32_t FindMap(bool flagged) {
    for (uint32_t map = 1; map < MISSIONS; ++map) {
        const uint32_t type = ConstMissionGet(map)->type;
        const bool isFlagged = type == 2 || type == 14 || type == 18;
        if (isFlagged == flagged && MissionGetGameType(flagged ? 1 : 0, type) != MISSION_CLI_GAME_TYPES)
            return map;
    }
    return MISSIONS;
}

// The network client's post of a reply (event 35, tag 0): the head, then
// the data words from word 3 on.
void Post(uint32_t code, std::vector<uint32_t> data) {
    std::vector<uint32_t> words = {code, 0, (uint32_t)(4 * data.size())};
    words.insert(words.end(), data.begin(), data.end());
    uint32_t consumed = 0;
    const EventHdr hdr = {0, EVENT_MESSAGE, (uint32_t)(4 * words.size()), &consumed, nullptr};
    IMissionOnPostedEvent(&hdr, words.data());
}

// A transfer reply: result, value, map, word 6, then the server record at
// words 17-22 and word 23.
void TransferReply(uint32_t result, uint32_t value, uint32_t map, uint32_t extra = 0) {
    std::vector<uint32_t> data(21, 0);
    data[0] = result;
    data[1] = value;
    data[2] = map;
    data[3] = extra;
    for (uint32_t k = 0; k < 6; ++k)
        data[14 + k] = 100 + k;
    data[20] = 77;
    Post(MISSION_EVENT_TRANSFER, data);
}

void ConnectReply(uint32_t result) {
    Post(MISSION_EVENT_CONNECT, {result, 0, 0, 200, 201, 202, 203, 204, 205});
}

// Message 420: the server record, value, region, map, map flag, word.
void Message420(uint32_t value, int32_t region, uint32_t map, uint32_t flag, uint32_t word) {
    uint32_t m[12] = {420, 50, 51, 52, 53, 54, 55, value, (uint32_t)region & 0xFF, map, flag, word};
    IMissionOnTransferMessage(420, m);
}

class MissionTransferTest : public testing::Test {
protected:
    void SetUp() override {
        s_missiontransferCalls.clear();
        s_missiontransferPosted.clear();
        s_missiontransferSent.clear();
        s_missiontransferFiles.clear();
        s_minutes = 13000000;
        s_missiontransferBuild = 37286;
        s_mapCreated = false;
        s_answer = 1;
        s_guildMark = 9;
        MissionCliServices hooks = {};
        hooks.getConnection = MissiontransferConnection;
        hooks.sendData = MissiontransferSendData;
        hooks.sendWords = MissiontransferSendWords;
        hooks.broadcast = MissiontransferBroadcast;
        MissionCliSetTestHooks(&hooks);
        const MissionTransferServices transfer = TransferHooks();
        MissionSetTransferServices(&transfer);
        MissionCliSetModuleHooks(&s_modules);
        MissionSetFileIo(&s_missiontransferIo);
        MissionCliContextDestroy(PropGet(PROP_SLOT_MISSION));
        PropSet(PROP_SLOT_MISSION, MissionCliContextCreate());
        const uint8_t guid[16] = {0x42, 1, 2, 3};
        MissionCliSetCharacterGuid(guid);
    }
    void TearDown() override {
        MissionCliSetTestHooks(nullptr);
        MissionSetTransferServices(nullptr);
        MissionCliSetModuleHooks(nullptr);
        MissionSetFileIo(nullptr);
    }
    MissionCliContext* Ctx() { return IMissionCliGetContext(); }
    std::vector<std::string> TakeCalls() {
        std::vector<std::string> calls;
        calls.swap(s_missiontransferCalls);
        return calls;
    }
    std::vector<std::string> TakePosted() {
        std::vector<std::string> posted;
        posted.swap(s_missiontransferPosted);
        return posted;
    }
};

// The whole way: a request, its reply, the connect and its reply, the map
// entered (the record written and rewritten), the close with reason 7 (the
// record stays, the modules reset in order), and the record read again.
TEST_F(MissionTransferTest, TransferConnectEnterAndClose) {
    const uint32_t map = FindMap(true);
    ASSERT_LT(map, MISSIONS);
    MissionCliRedirectMission(1, map, -3, 4, -1);
    EXPECT_TRUE(MissionCliIsTransferPending());
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"transfer 1 " + std::to_string(map) + " 4 -3 key 0 -1"}));

    TransferReply(0, 6, map);
    EXPECT_EQ(Ctx()->connFlags & MISSION_CONN_TRANSFER, 0u);
    EXPECT_NE(Ctx()->connFlags & MISSION_CONN_CONNECTING, 0u);
    EXPECT_EQ(TakePosted(), (std::vector<std::string>{"1000010f " + std::to_string(map) + " 0 1"}));
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               "map id " + std::to_string(map),
                               "connect 6 " + std::to_string(map) + " [100 101 102 103 104 105] 77 9 0"}));
    uint32_t server[6];
    MissionCliGetConnectRecord(server);
    EXPECT_EQ(MissiontransferWords(server, 6), "100 101 102 103 104 105");

    ConnectReply(0);
    EXPECT_TRUE(MissionCliIsConnected());
    EXPECT_FALSE(MissionCliIsTransferPending());
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"account connect", "guild clear own"}));
    EXPECT_EQ(TakePosted(), (std::vector<std::string>{"10000110 0 200 201 202 203 204 205 0"}));

    // The instance identity (bit 7) and the map entered: the record is
    // written at once and every 60 s.
    Ctx()->connFlags |= MISSION_CONN_LANG_B;
    const uint32_t entered[1] = {397};
    IMissionOnTransferMessage(397, entered);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"timer off", "timer 60"}));
    ASSERT_EQ(s_missiontransferFiles[MISSION_RECONNECT_FILE_ID].size(), (size_t)MISSION_RECONNECT_BYTES);
    s_minutes += 1;
    IMissionOnRecordTimer(nullptr, nullptr);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"timer 60"}));
    uint32_t stamp;
    memcpy(&stamp, s_missiontransferFiles[MISSION_RECONNECT_FILE_ID].data() + 65, 4);
    EXPECT_EQ(stamp, (uint32_t)s_minutes) << "rewritten with the new minute";

    // The peer closes with reason 7: the record stays, the modules reset
    // in order, the UI hears the reason.
    Post(MISSION_EVENT_CLOSED, {7});
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"timer off", "reset account", "reset cinematic", "reset comm",
                                                     "reset party", "reset char", "reset item", "reset guild",
                                                     "reset trade"}));
    EXPECT_EQ(TakePosted(), (std::vector<std::string>{"1000010e 7"}));
    EXPECT_FALSE(MissionCliIsConnected());
    EXPECT_EQ(Ctx()->mapId, (uint32_t)MISSION_CLI_NO_MAP) << "the instance state is reset";

    // A restart within ten minutes reads the record and returns to the
    // instance; after eleven minutes, or from another build, it does not.
    const uint8_t guid[16] = {0x42, 1, 2, 3};
    s_minutes += 9;
    EXPECT_TRUE(MissionCliIsReconnectFor(guid));
    MissionCliGetReconnectServerRecord(server);
    EXPECT_EQ(MissiontransferWords(server, 6), "100 101 102 103 104 105");
    EXPECT_TRUE(MissionCliReconnect());
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{
                               "guild clear", "map id " + std::to_string(map),
                               "connect 6 " + std::to_string(map) + " [100 101 102 103 104 105] 77 9 0"}));
    EXPECT_EQ(TakePosted(), (std::vector<std::string>{"1000010f " + std::to_string(map) + " 0 0"}));
    s_minutes += 2;
    EXPECT_FALSE(MissionCliIsReconnectFor(guid));
    EXPECT_FALSE(MissionCliReconnect());
    s_minutes -= 2;
    s_missiontransferBuild = 37287;
    EXPECT_FALSE(MissionCliIsReconnectFor(guid));
    MissionCliGetReconnectServerRecord(server);
    EXPECT_EQ(MissiontransferWords(server, 6), "0 0 0 0 0 0");
}

// The close: only reason 7 with the map entered keeps the record; without
// a connection there is no shutdown.
TEST_F(MissionTransferTest, CloseKeepsTheRecordOnlyForReasonSevenAfterTheMapWasEntered) {
    const struct {
        uint32_t reason;
        bool entered, connected, recordStays, shutdown;
    } cases[] = {
        {7, true, true, true, true},
        {1, true, true, false, true},
        {7, false, true, false, true},
        {7, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason * 100 + c.entered * 10 + c.connected);
        s_missiontransferFiles.clear();
        MissionConnectRecord record = {1, FindMap(true), 1, {1, 2, 3, 4, 5, 6}, 7, 9, 0};
        Ctx()->connect = record;
        const uint8_t guid[16] = {0x42};
        MissionReconnectWrite(record, guid, true);
        Ctx()->connFlags = c.entered ? (uint32_t)MISSION_CONN_RECORD_TIMER : 0u;
        Ctx()->playerFlags = c.connected ? PLAYER_FLAG_CONNECTED : 0u;
        s_missiontransferCalls.clear();
        Post(MISSION_EVENT_CLOSED, {c.reason});
        EXPECT_EQ(s_missiontransferFiles.count(MISSION_RECONNECT_FILE_ID) == 1, c.recordStays);
        bool shut = false;
        for (const std::string& call : s_missiontransferCalls)
            shut |= call == "reset trade";
        EXPECT_EQ(shut, c.shutdown);
        // The connection has answered; the shutdown's reset of the instance
        // clears every flag.
        EXPECT_EQ((Ctx()->connFlags & MISSION_CONN_LANG_A) != 0, !c.shutdown);
    }
}

// Transfer results: 0 connects, 1 does nothing, 20 redirects once to game
// type 1 when the request had a key or a map, the rest reach the UI.
TEST_F(MissionTransferTest, TransferResults) {
    const uint32_t key[4] = {5, 0, 0, 0};
    const struct {
        uint32_t kind;  // 1 default, 2 by key, 3 to a map (with map)
        uint32_t map;
        uint32_t result;
        const char* call;    // after the reply ("" none)
        const char* posted;  // after the reply ("" none)
    } cases[] = {
        {1, 0, 1, "", ""},
        {3, 30, 20, "transfer 1 0 0 -3 key 0 -1", ""},
        {2, 0, 20, "transfer 1 0 0 -3 key 0 -1", ""},
        {3, 0, 20, "", "10000110 20 100 101 102 103 104 105 8"},
        {1, 0, 20, "", "10000110 20 100 101 102 103 104 105 8"},
        {3, 30, 33, "", "10000110 33 100 101 102 103 104 105 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind * 1000 + c.result);
        if (c.kind == 1)
            MissionCliTransferDefault(1);
        else if (c.kind == 2)
            MissionCliTransferByKey(2, key);
        else
            MissionCliRedirectMission(3, c.map, -3, 0, -1);
        s_missiontransferCalls.clear();
        s_missiontransferPosted.clear();
        TransferReply(c.result, 6, 30, 8);
        EXPECT_EQ(s_missiontransferCalls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(s_missiontransferPosted, *c.posted ? std::vector<std::string>{c.posted} : std::vector<std::string>{});
    }
    // The redirect of result 20 is of kind 3 without a map: a second 20
    // reaches the UI.
    MissionCliRedirectMission(3, 30, -3, 0, -1);
    TransferReply(20, 6, 30, 8);
    s_missiontransferCalls.clear();
    s_missiontransferPosted.clear();
    TransferReply(20, 6, 30, 8);
    EXPECT_TRUE(s_missiontransferCalls.empty());
    EXPECT_EQ(s_missiontransferPosted.size(), 1u);
}

// The retry repeats the last request with its arguments; the default
// transfer keeps its flag, which becomes the connect's second word.
TEST_F(MissionTransferTest, RetryRepeatsTheLastRequest) {
    MissionCliRetryTransfer();
    EXPECT_TRUE(s_missiontransferCalls.empty()) << "nothing to repeat";
    const uint32_t key[4] = {0x07, 0, 0, 0};
    MissionCliTransferByKey(2, key);
    MissionCliRetryTransfer();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"transfer 2 0 0 -3 key 7 -1", "transfer 2 0 0 -3 key 7 -1"}));
    MissionCliTransferDefault(1);
    MissionCliRetryTransfer();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"transfer default", "transfer default"}));
    TransferReply(0, 6, 30);
    EXPECT_EQ(TakeCalls().back(), "connect 6 30 [100 101 102 103 104 105] 77 9 1");
}

// Message 420 while a connect is under way waits for the first reply; the
// district region goes to the connection unless it is -3.
TEST_F(MissionTransferTest, ConnectDuringConnectWaitsForTheFirstReply) {
    Message420(6, 3, 30, 1, 88);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"region 3", "map id 30", "connect 6 30 [50 51 52 53 54 55] 88 9 0"}));
    s_guildMark = 10;
    Message420(7, -3, 31, 0, 89);
    EXPECT_TRUE(TakeCalls().empty()) << "the second connect waits";
    EXPECT_NE(Ctx()->connFlags & MISSION_CONN_DEFERRED, 0u);
    ConnectReply(0);
    const std::vector<std::string> calls = TakeCalls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "connect 7 31 [50 51 52 53 54 55] 89 10 0");
    EXPECT_EQ(Ctx()->connFlags & MISSION_CONN_DEFERRED, 0u);
    EXPECT_EQ(Ctx()->connFlags & MISSION_CONN_LANG_A, 0u) << "the deferred connect has not answered";
}

// A second successful connect reply without a close in between breaks the
// protocol: logged and dropped, the modules are not told again.
TEST_F(MissionTransferTest, SecondSuccessfulConnectReplyIsDropped) {
    ConnectReply(0);
    s_missiontransferCalls.clear();
    s_missiontransferPosted.clear();
    vhtest::LogCapture capture;
    ConnectReply(0);
    EXPECT_TRUE(s_missiontransferCalls.empty());
    EXPECT_TRUE(s_missiontransferPosted.empty());
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Mission protocol: message 30 dropped: no successful connect reply while connected"), 1u);
    EXPECT_TRUE(MissionCliIsConnected());
    // A failed reply reaches the UI whatever the state.
    ConnectReply(5);
    EXPECT_EQ(s_missiontransferPosted, (std::vector<std::string>{"10000110 5 200 201 202 203 204 205 0"}));
}

// The error redirect: the map's game type with the flag of its type; a map
// whose type has no game type, or no map, is dropped.
TEST_F(MissionTransferTest, ErrorRedirect) {
    const uint32_t flagged = FindMap(true);
    const uint32_t alone = FindMap(false);
    ASSERT_LT(flagged, MISSIONS);
    ASSERT_LT(alone, MISSIONS);
    for (uint32_t map : {flagged, alone}) {
        const uint32_t msg[2] = {400, map};
        IMissionOnTransferMessage(400, msg);
        const uint32_t type = ConstMissionGet(map)->type;
        const uint32_t gameType = MissionGetGameType(map == flagged ? 1 : 0, type);
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"transfer " + std::to_string(gameType) + " " +
                                                         std::to_string(map) + " 0 -3 key 0 -1"}));
    }
    uint32_t none = MISSIONS;
    for (uint32_t map = 0; map < MISSIONS && none == MISSIONS; ++map) {
        const uint32_t type = ConstMissionGet(map)->type;
        const bool flag = type == 2 || type == 14 || type == 18;
        if (MissionGetGameType(flag ? 1 : 0, type) == MISSION_CLI_GAME_TYPES)
            none = map;
    }
    vhtest::LogCapture capture;
    for (uint32_t map : {none, (uint32_t)MISSIONS, 0xFFFFu}) {
        if (map == MISSIONS && none == MISSIONS)
            continue;
        const uint32_t msg[2] = {400, map};
        IMissionOnTransferMessage(400, msg);
    }
    EXPECT_TRUE(s_missiontransferCalls.empty());
    EXPECT_GE(capture.Count(LOG_WARNING, L"Mission protocol: message 400 dropped"), 2u);
}

// The map-load notice: the receiver's answer sends 142 (404 only); no
// answer deletes the ends of the map file's id range and sends 138.
TEST_F(MissionTransferTest, MapLoadNoticeResultWord) {
    Ctx()->mapId = 30;
    Ctx()->map = MISSION_CLI_MAP_GAME;
    float x = 1.5f, y = -2.5f;
    uint32_t xBits, yBits;
    memcpy(&xBits, &x, 4);
    memcpy(&yBits, &y, 4);
    const struct {
        uint32_t id;
        uint32_t answer;
        std::vector<std::string> calls;
        std::vector<std::string> sent;
    } cases[] = {
        {404, 1, {}, {"142"}},
        {404, 0, {"delete file 4999", "delete file 5001"}, {"138"}},
        {419, 1, {}, {}},
        {419, 0, {"delete file 4999", "delete file 5001"}, {"138"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id * 10 + c.answer);
        s_missiontransferCalls.clear();
        s_missiontransferSent.clear();
        s_missiontransferPosted.clear();
        s_answer = c.answer;
        std::vector<uint32_t> m = {c.id};
        if (c.id == 419)
            m.insert(m.end(), {1, 30, 1, 2, 3, 0});
        m.insert(m.end(), {5000, xBits, yBits, 12, 255, 3, 0, 0});
        IMissionOnTransferMessage(c.id, m.data());
        ASSERT_EQ(s_missiontransferPosted.size(), 1u);
        EXPECT_EQ(s_missiontransferPosted[0], "10000096 Ix 30 1 1.5 -2.5 6.2832 3");
        EXPECT_EQ(s_missiontransferCalls, c.calls);
        EXPECT_EQ(s_missiontransferSent, c.sent);
    }
}

// Cancels: each transaction kind once while its bit stands; the game
// connect's cancel also takes the connection down.
TEST_F(MissionTransferTest, Cancels) {
    MissionCliCancelTransfers();
    EXPECT_TRUE(TakeCalls().empty());
    MissionCliRedirectMission(1, 30, -3, 0, -1);
    Message420(6, -3, 30, 1, 88);
    s_missiontransferCalls.clear();
    MissionCliCancelTransfers();
    MissionCliCancelTransfers();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"cancel 15", "cancel 16"}));
    MissionCliCancelGameConnect();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"disconnect"}));
    TransferReply(1, 0, 0);
    ConnectReply(1);
    EXPECT_EQ(Ctx()->connFlags & (MISSION_CONN_CANCEL_CONNECT | MISSION_CONN_CANCEL_TRANSFER), 0u);
    Message420(6, -3, 30, 1, 88);
    s_missiontransferCalls.clear();
    MissionCliCancelGameConnect();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"cancel 16", "disconnect"}));
}

// A PvP map (connection flag bit 0) and a connect without the map flag
// write no record; the end of the game deletes it and shuts the modules
// down while connected.
TEST_F(MissionTransferTest, RecordWritingAndTheEndOfTheGame) {
    const uint32_t entered[1] = {397};
    Message420(6, -3, 30, 0, 88);
    IMissionOnTransferMessage(397, entered);
    EXPECT_EQ(s_missiontransferFiles.count(MISSION_RECONNECT_FILE_ID), 0u) << "map flag 0";
    Ctx()->connect.mapFlag = 1;
    Ctx()->connFlags |= MISSION_CONN_PVP;
    IMissionOnTransferMessage(397, entered);
    EXPECT_EQ(s_missiontransferFiles.count(MISSION_RECONNECT_FILE_ID), 0u) << "PvP";
    Ctx()->connFlags &= ~MISSION_CONN_PVP;
    IMissionOnTransferMessage(397, entered);
    EXPECT_EQ(s_missiontransferFiles.count(MISSION_RECONNECT_FILE_ID), 1u);
    Ctx()->playerFlags |= PLAYER_FLAG_CONNECTED;
    s_missiontransferCalls.clear();
    MissionCliEndGame();
    EXPECT_EQ(s_missiontransferFiles.count(MISSION_RECONNECT_FILE_ID), 0u);
    EXPECT_EQ(s_missiontransferCalls.back(), "reset trade");
    EXPECT_FALSE(MissionCliIsConnected());
}

}  // namespace
