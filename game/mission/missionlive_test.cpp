// The mission protocol on a real game connection against the test server
// (tools/peers/gcpeer.py with its own copy of the protocol,
// tools/peers/missionproto.py): a scripted instance step by step (script
// 11), every client message as the server decodes it (script 10), and
// hostile server messages (script 12). CTest's game_mission_live runs these
// cases through tools/peers/withpeers.py, which passes the server's port as
// VH_PEER_GC. A whole transfer runs against the test auth server
// (tools/peers/authpeer.py, script "transfer", VH_PEER_AUTH), whose port
// also takes the game connection (gcpeer.py's script 50):
// game_mission_transfer_live.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/mission/missionstate.h"
#include "game/mission/missiontransfer.h"
#include "game/net/cli/gcauthlive_test.h"
#include "game/net/cli/gcgamelive_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcgamecmd.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "testsupport/archivefixture.h"

namespace {

std::vector<gctest::Posted>& s_posted = gctest::PostedList();

constexpr uint32_t SCRIPT_MISSION_MESSAGES = 10;
constexpr uint32_t SCRIPT_MISSION_INSTANCE = 11;
constexpr uint32_t SCRIPT_MISSION_HOSTILE = 12;
constexpr uint32_t SCRIPT_TRANSFER_ENTER = 50;
constexpr uint32_t END_ID = 0xFFFF;
constexpr uint32_t STEP_ID = 0xFFFE;
constexpr uint32_t LAST_PART = 0x80000000;

// The UI messages of the mission client, as "code words..." lines.
std::vector<std::string> s_ui;
uint32_t s_nowMs = 1000000;
uint32_t s_prefs[2] = {12, 3};

// A text's units: printable ASCII as it is, any other unit as \uXXXX.
std::string MissionLiveUnits(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; *p; ++p) {
        if (*p >= 0x20 && *p < 0x7F) {
            out.push_back((char)*p);
        } else {
            char unit[8];
            snprintf(unit, sizeof(unit), "\\u%04x", (unsigned)*p);
            out += unit;
        }
    }
    return out;
}

void RecordUi(uint32_t code, void* param) {
    char line[256];
    switch (code) {
    case MISSION_MSG_NOTICE: {
        const MissionNotice* n = static_cast<const MissionNotice*>(param);
        const std::string text = MissionLiveUnits(n->text);
        snprintf(line, sizeof(line), "%08x \"%s\" %08x", code, text.c_str(), n->color);
        break;
    }
    case MISSION_MSG_CLOCK: {
        const MissionClockMsg* c = static_cast<const MissionClockMsg*>(param);
        snprintf(line, sizeof(line), "%08x %u %u", code, c->flag0, c->flag1);
        break;
    }
    case MISSION_MSG_BAR_ADDED:
    case MISSION_MSG_BAR_CHANGED:
        snprintf(line, sizeof(line), "%08x %u", code, *static_cast<const uint32_t*>(param));
        break;
    case MISSION_MSG_SCORE: {
        const MissionScoreMsg* s = static_cast<const MissionScoreMsg*>(param);
        snprintf(line, sizeof(line), "%08x %u %u %u", code, s->id, (unsigned)s->record[0],
                 (unsigned)s->record[1]);
        break;
    }
    case MISSION_MSG_GAME_LEFT:
        snprintf(line, sizeof(line), "%08x %u", code, *static_cast<const uint32_t*>(param));
        break;
    case MISSION_MSG_CONNECT_ERROR:
        snprintf(line, sizeof(line), "%08x %u", code, static_cast<const MissionConnectError*>(param)->code);
        break;
    case MISSION_MSG_MAP_LOAD: {
        // The map's files are present: the receiver answers.
        MissionMapLoad* load = static_cast<MissionMapLoad*>(param);
        snprintf(line, sizeof(line), "%08x %u %u %.1f %.1f %.4f %u", code, load->missionId, load->mapFlag,
                 load->spawnX, load->spawnY, load->rotation, load->connectFlags);
        *load->result = 1;
        break;
    }
    default:
        snprintf(line, sizeof(line), "%08x", code);
        break;
    }
    s_ui.push_back(line);
}

void SetMissionHooks() {
    s_ui.clear();
    MissionCliServices services = {};
    services.broadcast = RecordUi;
    services.nowMs = [] { return s_nowMs; };
    services.prefGetValue = [](uint32_t pref) {
        return pref == 10 ? s_prefs[0] : pref == 11 ? s_prefs[1] : 0u;
    };
    services.partyGetPlayerPartyId = [] { return 5u; };
    MissionCliSetTestHooks(&services);
}

// The client messages the game server decoded (its texts 14 of ids 134 to
// 148), in order.
std::vector<std::string> DecodedOf(const std::vector<gctest::Posted>& posted) {
    std::vector<std::string> out;
    for (const gctest::Posted& p : posted) {
        if (p.code != GC_CODE_SERVER_TEXT || p.data.size() != sizeof(GcServerText))
            continue;
        GcServerText t;
        memcpy(&t, p.data.data(), sizeof(t));
        if (t.a < 134 || t.a > 148)
            continue;
        std::string text;
        for (const wchar_t* c = t.text1; *c; ++c)
            text.push_back((char)*c);
        out.push_back(text);
    }
    return out;
}

class MissionLiveTest : public gctest::GameLiveTest {
protected:
    static void TearDownTestSuite() {
        GcGameUnregister();
        IMissionRegister();
    }

    const char* CtestName() const override { return "game_mission_live"; }
    void SetUpClient() override { SetMissionHooks(); }
    void TearDownClient() override {
        MissionCliSetTestHooks(nullptr);
    }

    // The client messages the server decoded, in order.
    std::vector<std::string> Decoded() {
        std::vector<std::string> out;
        for (const Answer& a : Answers())
            if (a.a >= 134 && a.a <= 148)
                out.push_back(a.text);
        return out;
    }
    // Asks for step k and waits for its end.
    void Step(uint32_t k) {
        s_ui.clear();
        MissionCliSendMissionRequest(k);
        ASSERT_TRUE(WaitFor([&] {
            for (const Answer& a : Answers())
                if (a.a == STEP_ID && a.b == (k | LAST_PART))
                    return true;
            return Find(GC_CODE_GAME_CLOSED) != nullptr;
        })) << k;
        ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED)) << k;
    }
    // Waits until the server decoded count client messages.
    std::vector<std::string> DecodedAfter(size_t count) {
        WaitFor([&] { return Decoded().size() >= count || Find(GC_CODE_GAME_CLOSED); });
        return Decoded();
    }
};

// The instance of gcpeer.py script 11 (missionproto.INSTANCE_STEPS), step by
// step: 408, 408 observing, 379, 386/388, 430 + 377, 383, 415/417, 412 +
// 413, 392, 408, 428/429/427, 421.
TEST_F(MissionLiveTest, AScriptedInstance) {
    Play(SCRIPT_MISSION_INSTANCE, 0, 0);
    // The connect reply of the transfer code sets connection flag 6.
    IMissionCliGetContext()->connFlags |= MISSION_CONN_LANG_A;

    Step(0);
    EXPECT_EQ(MissionCliGetMapId(), 30u);
    EXPECT_EQ(MissionCliGetPlayedMapId(), 30u);
    EXPECT_EQ(MissionCliGetMap(), MISSION_CLI_MAP_OUTPOST);
    EXPECT_EQ(MissionCliGetPlayerId(), 7u);
    EXPECT_EQ(MissionCliGetDistrictNumber(), 3);
    EXPECT_EQ(MissionCliGetDistrictRegion(), 2u);
    EXPECT_FALSE(MissionCliIsObserver());
    // Text language 12 is above 10: 0; audio 3 passes.
    EXPECT_EQ(DecodedAfter(2), (std::vector<std::string>{"145 0", "143 0 3"}));

    Step(1);
    EXPECT_EQ(MissionCliGetMapId(), 31u);
    EXPECT_EQ(MissionCliGetPlayedMapId(), 30u);
    EXPECT_TRUE(MissionCliIsObserver());

    Step(2);
    EXPECT_EQ(MissionCliGetPvmChapterMask(), 14u);
    EXPECT_EQ(MissionCliGetOwnedChapterMask(), 6u);
    EXPECT_EQ(MissionCliGetPvpChapterMask(), 2u);
    EXPECT_EQ(s_ui, std::vector<std::string>{"10000006"});

    Step(3);
    EXPECT_EQ(MissionCliConfigGet("MsgQueueFlushMs", 16), 33u);
    EXPECT_EQ(MissionCliConfigGet("Num", 9), 9u);  // a number, not a value

    Step(4);
    // The server's plain text comes as the literal of text 8.
    EXPECT_EQ(s_ui, std::vector<std::string>{"10000029 \"" +
                                             MissionLiveUnits(TextEncode(8, {{TEXT_PARAM_STR1, L"Hello world"}})) +
                                             "\" ffff0000"});

    Step(5);
    uint32_t ms = 0;
    EXPECT_EQ(MissionCliClockGet(&ms), 1);
    EXPECT_EQ(ms, 50000u);
    s_nowMs += 60000;
    MissionCliClockGet(&ms);
    EXPECT_EQ(ms, 0u);
    EXPECT_EQ(s_ui, std::vector<std::string>{"10000092 1 0"});

    Step(6);
    MissionProgress bar;
    ASSERT_EQ(MissionCliProgressGet(3, &bar), 1);
    EXPECT_STREQ(bar.caption1, L"Cap");
    EXPECT_EQ(bar.caption2, nullptr);
    EXPECT_EQ(bar.value, 5);
    EXPECT_EQ(bar.colorA, 0xFF778899u);
    MissionCliProgressTick(1.0f);
    MissionCliProgressTick(1.0f);
    MissionCliProgressGet(3, &bar);
    EXPECT_FLOAT_EQ(bar.fill, 1.0f);
    EXPECT_EQ(s_ui, (std::vector<std::string>{"100000ac 3", "100000ae 3"}));

    Step(7);
    ASSERT_EQ(MissionCliObserveCount(), 1u);
    const MissionObserveEntry* entry = MissionCliObserveFind(0xABCDEF01);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->fields[6], 2u);
    EXPECT_STREQ(entry->teams[0].name, L"Red");
    EXPECT_STREQ(entry->teams[1].name, L"Blue");
    EXPECT_EQ(entry->teams[1].words[0], 22u);
    EXPECT_EQ(s_ui, std::vector<std::string>{"1000010d"});

    Step(8);
    EXPECT_TRUE(MissionCliIsPvpMap());
    Step(9);
    EXPECT_EQ(MissionCliGetPlayedMapId(), 31u);
    EXPECT_FALSE(MissionCliIsObserver());
    // 143 twice (steps 0 and 1), then 135 on 392 and on 408.
    std::vector<std::string> languages;
    for (const std::string& line : DecodedAfter(14))
        if (line.rfind("145", 0) != 0)
            languages.push_back(line);
    EXPECT_EQ(languages, (std::vector<std::string>{"143 0 3", "143 0 3", "135", "135"}));

    Step(10);
    EXPECT_EQ(MissionCliTeamGet(77, 0), 5u);
    EXPECT_EQ(MissionCliTeamGet(77, 1), 6u);
    EXPECT_EQ(MissionCliTeamPartyGetInfoA(5), 8u);
    EXPECT_EQ(MissionCliTeamPartyGetInfoB(6), 12u);
    EXPECT_EQ(IMissionCliGetContext()->teamParties[5]->guild->tag, std::wstring(L"ABCD"));
    ASSERT_TRUE(MissionCliTeamPartyGetCape(5));
    EXPECT_EQ(MissionCliTeamPartyGetCape(5)[5], 600u);

    Step(11);
    EXPECT_EQ(MissionCliScoreGetTime(2), 60000u);
    s_nowMs += 15000;
    EXPECT_EQ(MissionCliScoreGetTime(2), 45000u);
    // The record carries the flags as sent (timer bit 2; the running bit
    // is the client's own).
    EXPECT_EQ(s_ui, std::vector<std::string>{"100000af 2 2 60000"});
    GcGameDisconnect();
}

// Every client message as the server decodes it with its own table.
TEST_F(MissionLiveTest, TheServerDecodesEveryClientMessage) {
    Play(SCRIPT_MISSION_MESSAGES, 0, 0);
    const uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t mask[MISSION_MASK_BYTES];
    for (uint32_t k = 0; k < MISSION_MASK_BYTES; ++k)
        mask[k] = (uint8_t)k;
    MissionCliSendManifestDone();
    MissionCliSendReady();
    MissionCliSendAck136();
    MissionCliSendCharCreateName(L"A name that is far too long", block);
    MissionCliSendMapMissing();
    MissionCliSendFeatureRequest(0x1234, 0x56);
    {
        // A listed game.
        MissionCliContext* ctx = IMissionCliGetContext();
        auto listed = std::make_unique<MissionObserveEntry>();
        listed->gameKey = 0x89ABCDEF;
        ctx->observeByKey[listed->gameKey] = listed.get();
        ctx->observeTable.push_back(std::move(listed));
        MissionCliObserve(0x89ABCDEF);
    }
    MissionCliSendObserveListRequest();
    MissionCliSendGuid();
    MissionCliSendLanguages(10, 7);
    MissionCliSendMissionMask(3, mask);
    MissionCliSendMissionMask(MISSION_MASK_BYTES, mask);
    MissionCliSendMissionRequest(876);
    MissionCliSendTextLanguage(4);
    MissionCliSendAudioLanguage(5);
    MissionCliSendTournamentWatch(0xFEDCBA98, 0xFFFF, 1);
    std::string maskHex;
    char part[3];
    for (uint32_t k = 0; k < MISSION_MASK_BYTES; ++k) {
        snprintf(part, sizeof(part), "%02x", k);
        maskHex += part;
    }
    const std::vector<std::string> want = {
        "134", "135", "136", "137 \"A name that is far \" 0102030405060708", "138",
        "139 4660 86", "140 2309737967", "141", "142 00000000000000000000000000000000",
        "143 10 7", "144 [000102]", "144 [" + maskHex + "]", "145 876", "146 4", "147 5",
        "148 4275878552 65535 1",
    };
    EXPECT_EQ(DecodedAfter(want.size()), want);
    GcGameDisconnect();
}

// Hostile server messages never reach an assertion, and what the server can
// make the client keep stays under the tables' ceilings. The mission state
// lives on from round to round (only the transfer code resets it), so the
// ceilings hold over every round together. VH_MISSION_HOSTILE_ROUNDS sets the
// number of rounds and VH_MISSION_HOSTILE_SEED the first seed
// (tools/peers/missionhostile.sh runs many).
TEST_F(MissionLiveTest, HostileServerMessages) {
    const char* roundsText = std::getenv("VH_MISSION_HOSTILE_ROUNDS");
    const uint32_t rounds = roundsText ? (uint32_t)std::strtoul(roundsText, nullptr, 10) : 8;
    const char* seedText = std::getenv("VH_MISSION_HOSTILE_SEED");
    const uint32_t first = seedText ? (uint32_t)std::strtoul(seedText, nullptr, 10) : 1;
    const auto within = [] {
        const MissionCliContext* ctx = IMissionCliGetContext();
        size_t features = 0;
        for (const auto& f : ctx->features)
            features += f.second->details.size();
        return ctx->tournTables[0].size() <= MISSION_TOURN_MAX &&
               ctx->tournTables[1].size() <= MISSION_TOURN_MAX &&
               ctx->tournEntries.size() <= MISSION_TOURN_ENTRY_MAX &&
               ctx->matchQueue.size() <= MISSION_MATCH_QUEUE_MAX &&
               ctx->features.size() <= MISSION_FEATURE_MAX &&
               features <= MISSION_FEATURE_MAX * (MISSION_FEATURE_INDEX_MAX + 1) &&
               ctx->observeReceived.size() <= MISSION_OBSERVE_MAX &&
               ctx->observeTable.size() <= MISSION_OBSERVE_MAX &&
               ctx->configValues.size() <= MISSION_CONFIG_MAX &&
               ctx->configNumbers.size() <= MISSION_CONFIG_MAX &&
               ctx->configTexts.size() <= MISSION_CONFIG_MAX &&
               ctx->teamParties.size() <= MISSION_TEAM_PARTY_ID_MAX + 1 &&
               ctx->scores.size() <= 256 &&
               ctx->textAccumulator.size() <= MISSION_TEXT_ACCUMULATOR_CHARS;
    };
    for (uint32_t seed = first; seed < first + rounds; ++seed) {
        s_posted.clear();
        Play(SCRIPT_MISSION_HOSTILE, seed, 400, false);
        ASSERT_TRUE(WaitFor([&] {
            for (const Answer& a : Answers())
                if (a.a == END_ID)
                    return true;
            return Find(GC_CODE_GAME_CLOSED) != nullptr;
        })) << seed;
        EXPECT_TRUE(within()) << seed;
        if (!Find(GC_CODE_GAME_CLOSED))
            GcSrvDisconnectAll();
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    }
}

// ---------------------------------------------------------------------------
// A whole transfer against the test auth server (script "transfer") and the
// game peer's script 50 on the same port.

constexpr uint32_t HELLO_CHECK_ID = 0xFFFD;
constexpr uint32_t TRANSFER_REDIRECT = 20;

std::vector<std::string> s_transferCalls;
std::map<uint32_t, std::vector<uint8_t>> s_archive;
int32_t s_minutes = 13000000;
uint32_t s_build = 37286;

// The connect replies the mission client has taken (its connect results).
size_t ConnectReplies() {
    char code[16];
    snprintf(code, sizeof(code), "%08x ", (unsigned)MISSION_MSG_CONNECT_ERROR);
    size_t replies = 0;
    for (const std::string& line : s_ui)
        replies += line.rfind(code, 0) == 0;
    return replies;
}

class MissionTransferLiveTest : public gctest::AuthLiveTest {
protected:
    // The auth client opens its data file in the default archive: one for
    // this suite alone.
    static void SetUpTestSuite() {
        s_archiveEnvironment = new vhtest::DefaultArchiveEnvironment(L"vh_missiontransfer_archive");
        s_archiveEnvironment->SetUp();
        gctest::AuthLiveTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        gctest::AuthLiveTest::TearDownTestSuite();
        IMissionRegister();
        s_archiveEnvironment->TearDown();
        delete s_archiveEnvironment;
        s_archiveEnvironment = nullptr;
    }
    static vhtest::DefaultArchiveEnvironment* s_archiveEnvironment;

    const char* CtestName() const override { return "game_mission_transfer_live"; }
    void SetUpClient() override {
        SetMissionHooks();
        s_transferCalls.clear();
        s_archive.clear();
        s_minutes = 13000000;
        s_build = 37286;
        // The transfer and connect go to the network client as in the
        // product; the rewrite timer is recorded and fired by the test.
        MissionTransferServices services = {};
        services.setTimer = [](float seconds, EventHandler, uint32_t) {
            s_transferCalls.push_back("timer " + std::to_string((int)seconds));
        };
        services.killTimer = [](EventHandler, uint32_t) {};
        // Each connect and district region is recorded with the number of
        // connect replies the mission client had taken by then, and made.
        services.connectGameServer = [](uint32_t value, uint32_t map, const uint32_t server[6], uint32_t word,
                                        uint32_t guildWord, uint32_t secondWord) {
            s_transferCalls.push_back("connect " + std::to_string(value) + " " + std::to_string(map) + " " +
                                      std::to_string(word) + " " + std::to_string(guildWord) + " " +
                                      std::to_string(secondWord) + " after " + std::to_string(ConnectReplies()));
            IMissionDefaultTransferServices()->connectGameServer(value, map, server, word, guildWord,
                                                                 secondWord);
        };
        services.setDistrictRegion = [](int32_t region) {
            s_transferCalls.push_back("region " + std::to_string(region) + " after " +
                                      std::to_string(ConnectReplies()));
            IMissionDefaultTransferServices()->setDistrictRegion(region);
        };
        MissionSetTransferServices(&services);
        static const MissionModuleHooks modules = {
            nullptr, nullptr, nullptr, nullptr,
            [] { s_transferCalls.push_back("reset account"); },
            [] { s_transferCalls.push_back("reset cinematic"); },
            [] { s_transferCalls.push_back("reset comm"); },
            [] { s_transferCalls.push_back("reset party"); },
            [] { s_transferCalls.push_back("reset char"); },
            [] { s_transferCalls.push_back("reset item"); },
            [] { s_transferCalls.push_back("reset guild"); },
            [] { s_transferCalls.push_back("reset trade"); },
        };
        MissionCliSetModuleHooks(&modules);
        static const MissionFileIo io = {
            [](uint32_t id, std::vector<uint8_t>* out) {
                auto it = s_archive.find(id);
                if (it == s_archive.end())
                    return false;
                *out = it->second;
                return true;
            },
            [](uint32_t id, const void* data, uint32_t bytes) {
                const uint8_t* p = static_cast<const uint8_t*>(data);
                s_archive[id].assign(p, p + bytes);
                return true;
            },
            [](uint32_t id) { s_archive.erase(id); },
            nullptr,
            [] { return s_minutes; },
            [] { return s_build; },
        };
        MissionSetFileIo(&io);
    }
    void ReleaseClient() override {
        MissionSetTransferServices(nullptr);
        MissionCliSetModuleHooks(nullptr);
        MissionSetFileIo(nullptr);
        MissionCliSetTestHooks(nullptr);
    }

    const gctest::Posted* Find(uint32_t code) {
        for (const gctest::Posted& p : s_posted)
            if (p.code == code)
                return &p;
        return nullptr;
    }
    // The results (first words) of the posts of code, in order.
    std::vector<uint32_t> ResultsOf(uint32_t code) {
        std::vector<uint32_t> out;
        for (const gctest::Posted& p : s_posted)
            if (p.code == code && p.data.size() >= 4)
                out.push_back(gctest::LoadU32(p.data.data()));
        return out;
    }
    // The game server's text 14 of id, or "" before it came.
    std::string GameText(uint32_t id) {
        for (const gctest::Posted& p : s_posted) {
            if (IsReport(p) || p.code != GC_CODE_SERVER_TEXT || p.data.size() != sizeof(GcServerText))
                continue;
            GcServerText t;
            memcpy(&t, p.data.data(), sizeof(t));
            if (t.a != id)
                continue;
            std::string text;
            for (const wchar_t* c = t.text1; *c; ++c)
                text.push_back((char)*c);
            return text;
        }
        return "";
    }
};

vhtest::DefaultArchiveEnvironment* MissionTransferLiveTest::s_archiveEnvironment = nullptr;

// The character the auth server's transfer script knows (TRANSFER_GUID).
const uint8_t s_guid[16] = {0x5A, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE7};

// A map whose connect carries map flag 1.
uint32_t FlaggedMap() {
    for (uint32_t m = 1; m < MISSIONS; ++m) {
        const uint32_t type = ConstMissionGet(m)->type;
        if (type == 2 || type == 14 || type == 18)
            return m;
    }
    return MISSIONS;
}

// The whole way: the transfer request goes to the auth server, which
// refuses the first with result 20 and answers the one redirect (game type
// 1) with the game server's address and its script as the value; the
// connect carries what that reply said (the game server checks its hello);
// the connect reply, the instance (408), the map-load notice answered (142
// goes), the map entered (397: the record written, rewritten a simulated
// minute later), then the game server drops the connection (reason 7): the
// record stays, the modules reset in order, and a restart within ten
// minutes finds it.
TEST_F(MissionTransferLiveTest, TransferEnterAndLoseTheConnection) {
    const uint32_t map = FlaggedMap();
    ASSERT_LT(map, (uint32_t)MISSIONS);
    const std::wstring script = L"transfer " + std::to_wstring(map);
    gctest::AuthLiveScript() = script.c_str();
    MissionCliSetCharacterGuid(s_guid);
    MissionCliStartGame();
    const uint8_t* const guid = s_guid;

    MissionCliRedirectMission(2, map, -3, 0, -1);
    EXPECT_TRUE(MissionCliIsTransferPending());
    // Event 29 twice (20, then the reply), then event 30.
    ASSERT_TRUE(WaitFor([&] { return Find(GC_RESULT_PLAY) != nullptr; }));
    EXPECT_EQ(ReportsOf("transfer-1:"), std::vector<std::string>{"transfer-1:ok"});
    EXPECT_EQ(ReportsOf("transfer-2:"), std::vector<std::string>{"transfer-2:ok"});
    EXPECT_EQ(ResultsOf(GC_RESULT_TERRITORY), (std::vector<uint32_t>{TRANSFER_REDIRECT, 0}));
    ASSERT_EQ(ResultsOf(GC_RESULT_PLAY), std::vector<uint32_t>{0});
    EXPECT_TRUE(MissionCliIsConnected()) << "the connect reply reached the mission client";
    EXPECT_FALSE(MissionCliIsTransferPending());

    // The game server's check of the hello, its 408 and 404: the notice
    // answered, 142 goes; then 397.
    ASSERT_TRUE(WaitFor([&] { return !GameText(STEP_ID).empty() || Find(GC_CODE_GAME_CLOSED); }));
    ASSERT_FALSE(Find(GC_CODE_GAME_CLOSED));
    EXPECT_EQ(GameText(HELLO_CHECK_ID), "hello:ok");
    EXPECT_EQ(MissionCliGetMapId(), 30u);
    const std::vector<std::string> decoded = DecodedOf(s_posted);
    EXPECT_NE(std::find(decoded.begin(), decoded.end(), "142 00000000000000000000000000000000"), decoded.end());
    EXPECT_EQ(std::find(decoded.begin(), decoded.end(), "138"), decoded.end());
    EXPECT_NE(std::find(s_ui.begin(), s_ui.end(), "10000096 30 0 1.5 -2.5 6.2832 1"), s_ui.end());
    ASSERT_EQ(s_archive[MISSION_RECONNECT_FILE_ID].size(), (size_t)MISSION_RECONNECT_BYTES);
    EXPECT_EQ(s_transferCalls.back(), "timer 60");
    // Every simulated minute the record is written again with the time.
    for (int minute = 1; minute <= 2; ++minute) {
        s_minutes += 1;
        IMissionOnRecordTimer(nullptr, nullptr);
        uint32_t stamp;
        memcpy(&stamp, s_archive[MISSION_RECONNECT_FILE_ID].data() + 65, 4);
        EXPECT_EQ(stamp, (uint32_t)s_minutes) << minute;
        EXPECT_EQ(s_transferCalls.back(), "timer 60") << minute;
    }

    // The game server drops the connection after 145.
    s_transferCalls.clear();
    s_ui.clear();
    MissionCliSendMissionRequest(0);
    ASSERT_TRUE(WaitFor([&] { return Find(GC_CODE_GAME_CLOSED) != nullptr; }));
    EXPECT_EQ(gctest::LoadU32(Find(GC_CODE_GAME_CLOSED)->data.data()), 7u);
    EXPECT_EQ(s_transferCalls, (std::vector<std::string>{"reset account", "reset cinematic", "reset comm",
                                                         "reset party", "reset char", "reset item",
                                                         "reset guild", "reset trade"}));
    EXPECT_EQ(s_ui, (std::vector<std::string>{"1000010e 7"}));
    EXPECT_FALSE(MissionCliIsConnected());
    ASSERT_EQ(s_archive.count(MISSION_RECONNECT_FILE_ID), 1u) << "reason 7 keeps the record";
    // One redirect only: no third transfer request reached the server.
    EXPECT_TRUE(ReportsOf("transfer-3:").empty());

    // A restart within ten minutes reads it; after eleven, or another
    // build's, does not. The server record is the auth server's reply.
    s_minutes += 9;
    EXPECT_TRUE(MissionCliIsReconnectFor(guid));
    uint32_t server[6];
    MissionCliGetReconnectServerRecord(server);
    const ExeAddress address = gctest::Address((L"127.0.0.1:" + std::to_wstring(m_port)).c_str());
    EXPECT_EQ(memcmp(server, &address, sizeof(server)), 0);
    s_minutes += 2;
    EXPECT_FALSE(MissionCliIsReconnectFor(guid));
    s_minutes -= 2;
    s_build += 1;
    EXPECT_FALSE(MissionCliIsReconnectFor(guid));
    MissionCliEndGame();
    EXPECT_EQ(s_archive.count(MISSION_RECONNECT_FILE_ID), 0u);
}

// Message 420 read before the connect reply (the game peer's script 51
// sends it with the key agreement's reply): its district region is taken at
// once, and the connect it asks for waits for that reply, then goes with
// the message's fields. (That second connect ends the first connection;
// how it fares is the network client's.)
TEST_F(MissionTransferLiveTest, ConnectMessageDuringAConnectWaitsForTheReply) {
    const uint32_t map = FlaggedMap();
    ASSERT_LT(map, (uint32_t)MISSIONS);
    const std::wstring script = L"transfer " + std::to_wstring(map) + L" 51";
    gctest::AuthLiveScript() = script.c_str();
    MissionCliSetCharacterGuid(s_guid);
    MissionCliStartGame();

    MissionCliRedirectMission(2, map, -3, 0, -1);
    ASSERT_TRUE(WaitFor([&] { return ResultsOf(GC_RESULT_PLAY).size() >= 2; }));
    EXPECT_EQ(ReportsOf("transfer-2:"), std::vector<std::string>{"transfer-2:ok"});
    EXPECT_EQ(GameText(HELLO_CHECK_ID), "hello:ok");
    EXPECT_EQ(ResultsOf(GC_RESULT_PLAY)[0], 0u);
    // The first connect (the auth server's reply: script 51, word
    // 0xC0FFEE), 420's region before its reply, then 420's connect (value
    // 52, map 31, word 0x5EC0).
    const std::vector<std::string> want = {"connect 51 " + std::to_string(map) + " 12648430 0 0 after 0",
                                           "region 5 after 0", "connect 52 31 24256 0 0 after 1"};
    ASSERT_GE(s_transferCalls.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(s_transferCalls.begin(), s_transferCalls.begin() + 3), want);
    uint32_t server[6];
    MissionCliGetConnectRecord(server);
    const ExeAddress address = gctest::Address((L"127.0.0.1:" + std::to_wstring(m_port)).c_str());
    EXPECT_EQ(memcmp(server, &address, sizeof(server)), 0);
    MissionCliEndGame();
}

}  // namespace
