// The auth connection and the transactions over real sockets against the
// test auth server (tools/peers/authpeer.py), which the test runner starts:
// CTest's game_net_cli_auth runs these cases through tools/peers/withpeers.py,
// which passes the server's port as VH_PEER_AUTH. The server reports every
// message it decoded back as server texts (code 46 with REPORT as first
// field); the client's user name chooses the server's script.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cwctype>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/exe.h"
#include "base/os/osalloc.h"
#include "base/os/ospath.h"
#include "base/rtl/crc.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/win32/gcportal.h"
#include "game/net/cli/win32/gcportallive_test.h"
#include "net/msg/msgconn.h"
#include "testsupport/logcapture.h"

namespace {

std::vector<gctest::Posted>& s_gcauthlivePosted = gctest::PostedList();

constexpr uint32_t REPORT = 0x52455054;
constexpr uint32_t HELLO_VALUE = 0xC0FFEE;
constexpr uint32_t ERROR_BAD_PROOF = 213;

struct PostSignal {
    std::mutex mutex;
    std::condition_variable changed;
    unsigned posts = 0;
};
PostSignal* const s_signal = new PostSignal;  // outlives late socket-thread calls

bool SignalledPost(EventContext* context, uint32_t tag, uint32_t code, const void* data,
                   uint32_t bytes) {
    const bool posted = EventPostMessage(context, tag, code, data, bytes);
    std::lock_guard<std::mutex> lock(s_signal->mutex);
    ++s_signal->posts;
    s_signal->changed.notify_all();
    return posted;
}

std::wstring s_script;
void ScriptAsUserName(unsigned chars, wchar_t* dest) {
    StrCopy(dest, s_script.c_str(), chars);
}
void GcauthliveComputerName(unsigned chars, wchar_t* dest) {
    StrCopy(dest, L"TESTBOX", chars);
}

constexpr auto HANDOFF = std::chrono::seconds(60);

// Expected payloads.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& U(uint32_t v) { return Raw(&v, 4); }
    Bytes& F(float v) { return Raw(&v, 4); }
    Bytes& Raw(const void* p, size_t n) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        b.insert(b.end(), q, q + n);
        return *this;
    }
    Bytes& T(const wchar_t* text, unsigned chars) {
        for (unsigned i = 0; i < chars; ++i) {
            const uint16_t c = i < wcslen(text) ? (uint16_t)text[i] : 0;
            Raw(&c, 2);
        }
        return *this;
    }
    Bytes& Z(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
};

std::string Hex(const void* data, size_t bytes) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        const uint8_t c = static_cast<const uint8_t*>(data)[i];
        out += DIGITS[c >> 4];
        out += DIGITS[c & 15];
    }
    return out;
}

class GcAuthLiveTest : public evtest::EventTest {
protected:
    static void SetUpTestSuite() {
        GcAuthRegister();
        GcGameRegister();
    }
    static void TearDownTestSuite() {
        GcAuthUnregister();
        GcGameUnregister();
    }

    void SetUp() override {
        const char* text = std::getenv("VH_PEER_AUTH");
        if (!text)
            GTEST_SKIP() << "needs the test server: run through CTest (game_net_cli_auth)";
        m_port = (unsigned)std::strtoul(text, nullptr, 10);
        EventTest::SetUp();
        static const GcConnTestHooks hooks = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, SignalledPost};
        GcConnSetTestHooks(&hooks);
        static const GcAuthTestHooks authHooks = {ScriptAsUserName, GcauthliveComputerName, nullptr};
        GcAuthSetTestHooks(&authHooks);
        m_context = std::make_unique<evtest::BareContext>();
        m_context->SetClock(1000);
        EventRegisterHandler(EVENT_MESSAGE, gctest::RecordMessage, 5);
        IGcApiReset();
        IGcAuthReset();
        m_live = true;
        s_gcauthlivePosted.clear();
        if (StartsItself())
            return;
        GcSrvInit();
        GcConnInit(m_context->Get(), m_port);
        const std::wstring server = L"127.0.0.1:" + std::to_wstring(m_port);
        GcApiSetAuthServer(server.c_str());
    }
    // The network client's own start-up and shut-down do the server
    // connections' part.
    virtual bool StartsItself() const { return false; }
    void TearDown() override {
        if (!m_live)
            return;
        if (StartsItself()) {
            IGcConnReset();
            IGcAuthReset();
            GcConnSetTestHooks(nullptr);
            GcAuthSetTestHooks(nullptr);
            m_context.reset();
            EventTest::TearDown();
            return;
        }
        IGcApiReset();
        GcSrvDisconnectAll();
        WaitFor([] { return GcSrvGetLinkCount() == 0; });
        GcConnShutdown();
        Drain();
        GcSrvDestroyAll();
        GcConnWaitIdle();
        Drain();
        EXPECT_EQ(GcSrvGetLinkCount(), 0u);
        GcSrvShutdown();
        IGcConnReset();
        IGcAuthReset();
        GcConnSetTestHooks(nullptr);
        GcAuthSetTestHooks(nullptr);
        m_context.reset();
        EventTest::TearDown();
    }

    void Drain() {
        for (int pass = 0; pass < 3; ++pass)
            EventContextDrainQueue(m_context->Get(), false);
        MsgQueueFlush(GcApiGetSendQueue());
    }
    template <typename Done>
    bool WaitFor(Done done) {
        for (;;) {
            unsigned seen;
            {
                std::lock_guard<std::mutex> lock(s_signal->mutex);
                seen = s_signal->posts;
            }
            Drain();
            if (done())
                return true;
            std::unique_lock<std::mutex> lock(s_signal->mutex);
            if (!s_signal->changed.wait_for(lock, HANDOFF, [&] { return s_signal->posts != seen; })) {
                ADD_FAILURE() << "no server event for " << HANDOFF.count() << " s";
                return false;
            }
        }
    }
    // The last record of code (the server's reports left out).
    const gctest::Posted* Last(uint32_t code) {
        const gctest::Posted* last = nullptr;
        for (const gctest::Posted& p : s_gcauthlivePosted)
            if (p.code == code && !(code == GC_CODE_SERVER_TEXT && IsReport(p)))
                last = &p;
        return last;
    }
    unsigned CountOf(uint32_t code) {
        unsigned n = 0;
        for (const gctest::Posted& p : s_gcauthlivePosted)
            n += p.code == code && !(code == GC_CODE_SERVER_TEXT && IsReport(p));
        return n;
    }
    static bool IsReport(const gctest::Posted& p) {
        return p.data.size() == sizeof(GcServerText) && gctest::LoadU32(p.data.data()) == REPORT;
    }
    std::vector<uint8_t> WaitForResult(uint32_t code) {
        EXPECT_TRUE(WaitFor([&] { return Last(code) != nullptr; }));
        const gctest::Posted* p = Last(code);
        return p ? p->data : std::vector<uint8_t>();
    }
    // Every message the server decoded, in order.
    std::vector<std::string> Reports() {
        std::vector<std::string> lines;
        std::string line;
        for (const gctest::Posted& p : s_gcauthlivePosted) {
            if (p.code != GC_CODE_SERVER_TEXT || !IsReport(p))
                continue;
            GcServerText text;
            memcpy(&text, p.data.data(), sizeof(text));
            for (const wchar_t* t : {text.text1, text.text2})
                for (; *t; ++t)
                    line += (char)*t;
            if (!text.b) {
                lines.push_back(line);
                line.clear();
            }
        }
        return lines;
    }
    std::vector<std::string> ReportsOf(const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& line : Reports())
            if (line.compare(0, prefix.size(), prefix) == 0)
                found.push_back(line);
        return found;
    }
    bool WaitForReport(const std::string& prefix) {
        return WaitFor([&] { return !ReportsOf(prefix).empty(); });
    }

    // Connects with a script of the server and waits for its hello.
    void Connect(const wchar_t* script) {
        s_script = script;
        GcConnStartAuth(0, nullptr);
        ASSERT_TRUE(WaitFor([&] { return Last(GC_CODE_SERVER_HELLO) != nullptr; }));
    }
    // A round trip: everything sent before has reached the server and what
    // it answered has been handled.
    void Sync() {
        const size_t before = ReportsOf("23:").size();
        GcApiRequestValidation();
        ASSERT_TRUE(WaitFor([&] { return ReportsOf("23:").size() > before; }));
        ASSERT_TRUE(WaitFor([&] { return CountOf(GC_RESULT_VALIDATION) > before; }));
    }
    void Tick(uint32_t elapsed) {
        EventDispatch(m_context->Get(), EVENT_ELAPSED, 4, &elapsed, false, true);
        EventDispatch(m_context->Get(), EVENT_UPDATE, 4, &elapsed, false, true);
    }

    unsigned m_port = 0;
    bool m_live = false;
    std::unique_ptr<evtest::BareContext> m_context;
};

// After the key exchange: the names (one 132-byte block), the build and
// machine id, the language when not 0; the hello makes the connection
// current, sends the data file's CRC and posts code 10; the keep-alive goes
// at once and then every 120 s.
TEST_F(GcAuthLiveTest, KeyExchangeHelloAndKeepAlive) {
    GcApiSetLanguage(3);
    Connect(L"normal");
    Sync();
    const std::vector<std::string> reports = Reports();
    ASSERT_GE(reports.size(), 5u);
    EXPECT_EQ(reports[0], "1:normal,TESTBOX");
    EXPECT_EQ(reports[1], "2:37286," + Hex(GcAuthGetMachineId(), 16));
    EXPECT_EQ(reports[2], "22:3");
    EXPECT_EQ(reports[3].substr(0, 2), "0:");
    EXPECT_EQ(std::stoul(reports[3].substr(2)) & 1, 1u);
    EXPECT_EQ(reports[4].substr(0, 3), "35:");
    const std::vector<uint8_t> hello = WaitForResult(GC_CODE_SERVER_HELLO);
    ASSERT_EQ(hello.size(), 4u);
    EXPECT_EQ(gctest::LoadU32(hello.data()), HELLO_VALUE);
    uint32_t value = 0;
    EXPECT_EQ(GcApiGetServerHelloValue(&value), 0);
    EXPECT_EQ(value, HELLO_VALUE);
    EXPECT_EQ(GcApiCheckAuthConnection(), 0);
    EXPECT_FALSE(GcAuthIsEstablished());
    // The keep-alive runs on the event clock.
    Tick(119999);
    Sync();
    EXPECT_EQ(ReportsOf("0:").size(), 1u);
    Tick(1);
    Sync();
    EXPECT_EQ(ReportsOf("0:").size(), 2u);
    Tick(120000);
    Sync();
    EXPECT_EQ(ReportsOf("0:").size(), 3u);
    // A language change goes out at once; an unchanged or unknown one not.
    GcApiSetLanguage(3);
    GcApiSetLanguage(11);
    GcApiSetLanguage(4);
    Sync();
    EXPECT_EQ(ReportsOf("22:").size(), 2u);
    EXPECT_EQ(ReportsOf("22:").back(), "22:4");
    // The calls without a transaction.
    GcApiSetFriendStatus(1);
    EXPECT_EQ(GcApiSendClientText(L"client text"), 0);
    EXPECT_EQ(GcApiSendLoginOption(0x102), 0);
    Sync();
    EXPECT_EQ(ReportsOf("14:"), std::vector<std::string>{"14:1"});
    EXPECT_EQ(ReportsOf("17:"), std::vector<std::string>{"17:client text"});
    EXPECT_EQ(ReportsOf("38:"), std::vector<std::string>{"38:2"});
}

// Start-up and shut-down of the network client: the first auth connection
// starts at once; shut-down destroys the waiting transactions without
// results and ends every connection, whether the session was established
// or the connect still pending.
class GcApiStartLiveTest : public GcAuthLiveTest {
protected:
    static void SetUpTestSuite() {}
    static void TearDownTestSuite() {}
    bool StartsItself() const override { return true; }
};

TEST_F(GcApiStartLiveTest, InitConnectsAndShutdownEndsEverything) {
    for (bool established : {true, false}) {
        SCOPED_TRACE(established);
        s_gcauthlivePosted.clear();
        s_script = L"session";
        vhtest::LogCapture log;
        const std::wstring server = L"127.0.0.1:" + std::to_wstring(m_port);
        GcApiSetAuthServer(server.c_str());
        ASSERT_TRUE(GcApiInit(6112));
        if (established) {
            ASSERT_TRUE(WaitFor([&] { return Last(GC_CODE_SERVER_HELLO) != nullptr; }));
            Sync();
            EXPECT_TRUE(GcAuthIsEstablished());
        }
        GcApiDeleteCharacter(L"Hero");
        GcApiShutdown();
        EXPECT_EQ(GcSrvGetLinkCount(), 0u);
        EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
        EventContextDrainQueue(m_context->Get(), false);
        EXPECT_EQ(Last(GC_RESULT_DELETE_CHARACTER), nullptr);
        EXPECT_EQ(log.Count(LOG_SEVERE, L"Login server connection lost"), 0u);
        EXPECT_EQ(log.Count(LOG_VERBOSE, L"GcApiShutdown()"), 1u);
        IGcConnReset();
        IGcAuthReset();
    }
}

// A second socket that connects while one is current is refused.
TEST_F(GcAuthLiveTest, SecondSocketRefused) {
    Connect(L"normal");
    GcConnectRecord record = {};
    record.protocol = GC_PROTOCOL_AUTH;
    record.connectionId = 999;
    void* object = nullptr;
    EXPECT_FALSE(GcAuthConnProc(GC_PROC_CONNECTED, nullptr, sizeof(record), &record, &object));
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(GcApiCheckAuthConnection(), 0);
}

// Session info: the system report goes once per connection, and the session
// is established; its loss is logged and posted.
TEST_F(GcAuthLiveTest, SessionInfoSendsTheSystemReportOnce) {
    vhtest::LogCapture log;
    Connect(L"session");
    // The report answers the session info, which may reach the client after
    // the round trip's request went out: wait for it, then a round trip
    // sent after it shows that no second one follows.
    ASSERT_TRUE(WaitForReport("15:"));
    Sync();
    const std::vector<std::string> reports = ReportsOf("15:");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].substr(0, 13), "15:-,03005c00");
    EXPECT_EQ(reports[0].substr(reports[0].size() - 33), "," + Hex(GcAuthGetMachineId(), 16));
    EXPECT_TRUE(GcAuthIsEstablished());
    GcConnDisconnect(GC_PROTOCOL_AUTH);
    ASSERT_TRUE(WaitFor([&] { return Last(GC_CODE_SESSION_CHANGED) != nullptr; }));
    EXPECT_EQ(gctest::LoadU32(Last(GC_CODE_SESSION_CHANGED)->data.data()), 0u);
    EXPECT_EQ(log.Count(LOG_SEVERE, L"Login server connection lost"), 1u);
    EXPECT_FALSE(GcAuthIsEstablished());
    // The next connection sends it again.
    ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    s_gcauthlivePosted.clear();
    Connect(L"session");
    ASSERT_TRUE(WaitForReport("15:"));
    Sync();
    EXPECT_EQ(ReportsOf("15:").size(), 1u);
}

std::vector<uint8_t> DataFileContents() {
    std::vector<uint8_t> contents(300);
    for (unsigned k = 0; k < contents.size(); ++k)
        contents[k] = (uint8_t)(k * 7);
    return contents;
}

std::vector<uint8_t> ArchiveFile10() {
    HFile file = FileHandleOpenId(GC_AUTH_DATA_FILE_ID, FILE_OPEN_READ);
    if (!file)
        return {};
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(FileHandleLock(file, &bytes));
    std::vector<uint8_t> copy(data, data + bytes);
    FileHandleUnlock(file, data);
    HandleClose(file);
    return copy;
}

// The server data file: a good one becomes archive file 10 and its CRC the
// one the next hello sends; a bad CRC, a size above 32768 and an oversized
// transfer are dropped; size 0 deletes the file. Code 51 each time.
TEST_F(GcAuthLiveTest, ServerDataFile) {
    const std::vector<uint8_t> contents = DataFileContents();
    const uint32_t crc = CrcCompute(0, contents.data(), contents.size());
    struct Case {
        const wchar_t* mode;
        bool present;
        uint32_t crc;
        const wchar_t* log;
    };
    const Case cases[] = {
        {L"good", true, crc, nullptr},
        {L"badcrc", true, crc, nullptr},
        {L"bigsize", true, crc, L"GcAuth: server data file of 32769 bytes ignored"},
        {L"big", true, crc, L"GcAuth: server data file above "},
        {L"empty", false, 0, nullptr},
    };
    ArchiveDeleteFile(nullptr, GC_AUTH_DATA_FILE_ID);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode);
        s_gcauthlivePosted.clear();
        vhtest::LogCapture log;
        Connect((std::wstring(L"datafile ") + c.mode).c_str());
        ASSERT_TRUE(WaitFor([&] { return Last(GC_CODE_DATA_FILE_DONE) != nullptr; }));
        EXPECT_EQ(CountOf(GC_CODE_DATA_FILE_DONE), 1u);
        EXPECT_EQ(GcApiGetDataFileStatus(), 0);
        EXPECT_EQ(ArchiveFile10(), c.present ? contents : std::vector<uint8_t>());
        if (c.log) {
            EXPECT_EQ(log.Count(LOG_WARNING, c.log), 1u);
        }
        GcConnDisconnect(GC_PROTOCOL_AUTH);
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
        // The next connection's hello sends the CRC.
        s_gcauthlivePosted.clear();
        Connect(L"normal");
        Sync();
        EXPECT_EQ(ReportsOf("35:"), std::vector<std::string>{"35:" + std::to_string(c.crc)});
        GcConnDisconnect(GC_PROTOCOL_AUTH);
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    }
}

// Every transaction kind: the request as the server decoded it and the
// result's payload.
TEST_F(GcAuthLiveTest, TransactionKinds) {
    const uint8_t id[16] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                            0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
    const std::string idHex = Hex(id, 16);
    const uint8_t replyId[16] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    const uint32_t cartIds[] = {10, 11, 12};
    const uint32_t cartQuantities[] = {1, 2, 3};
    const uint32_t storeValues[5] = {1, 2, 3, 4, 5};
    const wchar_t* const storeTexts[16] = {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h",
                                           L"i", L"j", L"k", L"l", L"m", L"n", L"o", L"p"};
    const auto price = [](Bytes& b, bool cart) -> Bytes& {
        b.U(11);
        if (cart)
            b.U(13).U(0);
        else
            b.U(13).U(12);
        return b.F(1.5f).F(2.0f).F(-3.0f).F(4.0f).F(5.0f);
    };
    struct Case {
        const char* name;
        std::function<void()> request;
        std::string report;
        uint32_t code;
        std::vector<uint8_t> payload;
    };
    Bytes b;
    std::vector<Case> cases;
    cases.push_back({"validation", [] { GcApiRequestValidation(); }, "23:500", 17, Bytes().U(0).b});
    cases.push_back({"password reset", [] { GcApiRequestPasswordReset(L"Mixed@Case.COM"); },
                     "24:500,mixed@case.com", 18, Bytes().U(0).T(L"mixed@case.com", 64).b});
    cases.push_back({"delete", [] { GcApiDeleteCharacter(L"Hero"); }, "7:500,Hero", 33,
                     Bytes().U(0).T(L"Hero", 20).b});
    {
        Bytes d;
        d.U(0).U(1).U(2).U(3).U(5 + 7 + 1 + 100 + 2).U(5).U(0).U(0).U(7);
        d.U(0).U(0).U(0).U(0).U(0).U(0).U(1);
        cases.push_back({"district counts {a, c, b}", [] { GcApiQueryDistrictCounts(1, 2, 3); },
                         "11:500,1,3,2", 27, d.b});
    }
    cases.push_back({"create",
                     [] { GcApiCreateCharacter(L"Newbie", 9, 3, "\x01\x02\x03"); },
                     "9:500,Newbie,-,010203", 36,
                     Bytes().U(0).U(3).T(L"Newbie", 20).Raw("\x01\x02\x03", 3).Z(61).b});
    cases.push_back({"rename", [] { GcApiRenameCharacter(L"Old", L"New"); }, "42:500,Old,New",
                     37, Bytes().U(0).T(L"New", 20).T(L"Old", 20).b});
    cases.push_back({"paid rename", [] { GcApiPaidRenameCharacter(L"Old", L"New"); },
                     "55:500,Old,New", 203, Bytes().U(0).T(L"New", 20).T(L"Old", 20).b});
    cases.push_back({"friend by name", [] { GcApiSetFriend(L"Me", L"Pal", 2); },
                     "26:500,2,Me,Pal", 38,
                     Bytes().U(0).U(2).Z(16).T(L"Me", 20).T(L"Peer Name", 20).b});
    cases.push_back({"friend by id", [&] { GcApiSetFriendById(id, L"Pal", 4); },
                     "12:500,4," + idHex, 38,
                     Bytes().U(0).U(4).Raw(id, 16).T(L"", 20).T(L"Peer Name", 20).b});
    cases.push_back({"friend name", [&] { GcApiSetFriendName(id, L"Nick"); },
                     "27:500," + idHex + ",Nick", 39,
                     Bytes().U(0).Raw(id, 16).T(L"Peer Name", 20).b});
    cases.push_back({"account content", [] { GcApiQueryAccountContent(); }, "21:500", 25,
                     Bytes().U(0).U(99).U(4).U(1).U(2).U(3).U(4).U(5).U(6).U(0xFFFF).U(8).Z(32).b});
    cases.push_back({"store request", [] { GcApiStoreRequest(5); }, "29:500,5", 55,
                     Bytes().U(0).b});
    cases.push_back({"store account details",
                     [&] { GcApiStoreSetAccountDetails(storeValues, storeTexts); },
                     "31:500,1,2,3,4,5,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p", 55, Bytes().U(0).U(77).b});
    cases.push_back({"store texts", [] { GcApiStoreSendTexts(L"store pw", L"x"); },
                     "36:500,store pw,x", 55, Bytes().U(0).U(78).b});
    {
        Bytes p;
        p.U(0);
        price(p, false);
        cases.push_back({"phone purchase", [] { GcApiStorePurchaseByPhone(1, 2, 3, L"555"); },
                         "51:500,1,2,3,555", 201, p.b});
    }
    cases.push_back({"store values", [] { GcApiStoreGetValues(7, 8); }, "52:500,7,8", 190,
                     Bytes().U(0).U(5).F(1.5f).T(L"ab", 4).T(L"name", 20).T(L"cur", 16).b});
    {
        Bytes p;
        p.U(0);
        price(p, true).U(3).U(1).U(2).U(3).Z(52).U(10).U(11).U(12).Z(52);
        cases.push_back({"cart", [&] { GcApiStoreSetCart(3, cartIds, cartQuantities); },
                         "43:500,-,0a0000000b0000000c000000,-,010000000200000003000000", 60, p.b});
    }
    cases.push_back({"store ack", [] { GcApiStoreRequestAck(); }, "45:500", 62, Bytes().U(0).b});
    cases.push_back({"character screen", [] { GcApiStoreGetCharacterScreenValue(); }, "53:500",
                     193, Bytes().U(0).U(42).b});
    cases.push_back({"matrix card", [] { GcApiSubmitMatrixCard(L"A1B2"); }, "50:500,A1B2", 191,
                     Bytes().U(0).b});
    (void)replyId;

    Connect(L"normal");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_gcauthlivePosted.clear();
        IGcApiSetNextTransId(500);
        c.request();
        ASSERT_TRUE(WaitFor([&] { return Last(c.code) != nullptr; }));
        EXPECT_EQ(ReportsOf(c.report.substr(0, c.report.find(':') + 1)),
                  std::vector<std::string>{c.report});
        EXPECT_EQ(Last(c.code)->data, c.payload);
        EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
    }
}

// The friend reply posts code 38 for the waiting transaction before its
// result.
TEST_F(GcAuthLiveTest, FriendReplyNotice) {
    Connect(L"normal");
    GcApiSetFriend(L"Me", L"Pal", 2);
    ASSERT_TRUE(WaitFor([&] { return CountOf(GC_RESULT_FRIEND) == 2; }));
    const uint8_t replyId[16] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    std::vector<uint8_t> first;
    for (const gctest::Posted& p : s_gcauthlivePosted)
        if (p.code == GC_RESULT_FRIEND && first.empty())
            first = p.data;
    EXPECT_EQ(first, Bytes().U(0).U(3).Raw(replyId, 16).T(L"", 20).T(L"Reply", 20).b);
}

// Password proofs, checked by the server with the account's digests.
TEST_F(GcAuthLiveTest, PasswordProofs) {
    struct Case {
        const char* name;
        bool email;
        const wchar_t* password;
        uint32_t error;
    };
    const Case cases[] = {
        {"e-mail, right password", true, L"old secret", 0},
        {"e-mail, wrong password", true, L"guess", ERROR_BAD_PROOF},
        {"password, right password", false, L"old secret", 0},
        {"password, wrong password", false, L"Old secret", ERROR_BAD_PROOF},
    };
    Connect(L"normal");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_gcauthlivePosted.clear();
        IGcApiSetAccountName(L"Tester@Example.com", 1);
        IGcApiSetNextTransId(600);
        const uint32_t code = c.email ? GC_RESULT_CHANGE_EMAIL : GC_RESULT_CHANGE_PASSWORD;
        if (c.email)
            GcApiChangeEmail(L"New@Example.com", c.password);
        else
            GcApiChangePassword(c.password, L"new secret");
        const std::vector<uint8_t> result = WaitForResult(code);
        ASSERT_GE(result.size(), 4u);
        EXPECT_EQ(gctest::LoadU32(result.data()), c.error);
        Bytes expected;
        expected.U(c.error).T(L"tester@example.com", 64);
        if (c.email)
            expected.T(L"new@example.com", 64);
        EXPECT_EQ(result, expected.b);
        const std::vector<std::string> reports = ReportsOf(c.email ? "5:600," : "25:600,");
        ASSERT_EQ(reports.size(), 1u);
        if (c.email) {
            EXPECT_EQ(reports[0].substr(reports[0].size() - 16), ",new@example.com");
        }
    }
    // With mode 2 a changed e-mail becomes the account name.
    IGcApiSetAccountName(L"Tester@Example.com", 2);
    s_gcauthlivePosted.clear();
    GcApiChangeEmail(L"Tester@Example.com", L"old secret");
    EXPECT_EQ(gctest::LoadU32(WaitForResult(GC_RESULT_CHANGE_EMAIL).data()), 0u);
    EXPECT_EQ(ReportsOf("5:").back().substr(ReportsOf("5:").back().size() - 1), ",");
}

// The account data upload: a total, then parts of at most 512 bytes; the
// same data again sends nothing.
TEST_F(GcAuthLiveTest, AccountDataUpload) {
    Connect(L"normal");
    std::vector<uint8_t> data(1000);
    for (unsigned k = 0; k < data.size(); ++k)
        data[k] = (uint8_t)(k * 13 + 1);
    IGcApiSetNextTransId(700);
    EXPECT_TRUE(GcApiStoreAccountData((uint32_t)data.size(), data.data()));
    EXPECT_EQ(gctest::LoadU32(WaitForResult(GC_RESULT_ACCOUNT_DATA).data()), 0u);
    EXPECT_EQ(ReportsOf("33:"), std::vector<std::string>{"33:700,1000"});
    const std::vector<std::string> parts = ReportsOf("32:");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0], "32:700,-," + Hex(data.data(), 512));
    EXPECT_EQ(parts[1], "32:700,-," + Hex(data.data() + 512, 488));
    EXPECT_EQ(ReportsOf("upload:"), std::vector<std::string>{"upload:1000:" + Hex(data.data(), 1000)});
    EXPECT_TRUE(GcApiStoreAccountData((uint32_t)data.size(), data.data()));
    EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
    // Empty data: one empty part.
    s_gcauthlivePosted.clear();
    EXPECT_TRUE(GcApiStoreAccountData(0, nullptr));
    EXPECT_EQ(gctest::LoadU32(WaitForResult(GC_RESULT_ACCOUNT_DATA).data()), 0u);
    EXPECT_EQ(ReportsOf("32:"), std::vector<std::string>{"32:701,-,"});
}

// The card purchase: the server decrypts "card:code"; only the card's last
// four characters travel in the clear (none for a shorter card); the date
// gets its leading zero.
TEST_F(GcAuthLiveTest, CardPurchase) {
    struct Case {
        const wchar_t* card;
        const wchar_t* code;
        const wchar_t* date;
        std::string plain;
        std::string clear;
        std::string date8;
    };
    const Case cases[] = {
        {L"4111111111111111", L"123", L"1/27", "4111111111111111:123", "1111", "01/27"},
        {L"12", L"9", L"12/30", "12:9", "", "12/30"},
        {L"", L"", L"", ":", "", ""},
        {L"123", L"4567890", L"7/7", "123:45678", "", "07/7"},
        {L"1234", L"", L"", "1234:", "1234", ""},
    };
    const uint32_t first[] = {7, 8};
    const uint32_t second[] = {1, 1};
    const uint32_t values[5] = {21, 22, 23, 24, 25};
    Connect(L"normal");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain);
        s_gcauthlivePosted.clear();
        IGcApiSetNextTransId(800);
        const wchar_t* const texts[GC_CARD_TEXTS] = {L"t1", L"t2", L"t3", L"t4", L"t5", c.card,
                                                     L"t6", c.date, L"t7", L"t8", L"t9", L"t10",
                                                     L"t11", c.code};
        vhtest::LogCapture log;
        GcApiStorePurchaseByCard(2, first, second, values, texts);
        const std::vector<uint8_t> result = WaitForResult(GC_RESULT_STORE_CARD);
        Bytes expected;
        // Message 28's value lands in the first word; the price result that
        // follows writes it again.
        expected.U(0).U(11).U(13).U(12).F(1.5f).F(2.0f).F(-3.0f).F(4.0f).F(5.0f);
        EXPECT_EQ(result, expected.b);
        EXPECT_EQ(ReportsOf("54:"),
                  std::vector<std::string>{"54:800,21,22,23,24,25," + c.plain + "," + c.clear +
                                           ",t1,t2,t3,t4,t5,t6," + c.date8 +
                                           ",t7,t8,t9,t10,t11,-,0700000008000000,-,0100000001000000"});
        // No log line carries the card or the code.
        for (const auto& line : log.Lines()) {
            if (c.card[0]) {
                EXPECT_EQ(line.second.find(c.card), std::wstring::npos) << line.second;
            }
        }
    }
}

// The store catalogue: 128 entries complete; a 129th ends it with error 10.
TEST_F(GcAuthLiveTest, StoreCatalogue) {
    for (unsigned entries : {2u, 128u, 129u}) {
        SCOPED_TRACE(entries);
        s_gcauthlivePosted.clear();
        Connect((L"normal " + std::to_wstring(entries)).c_str());
        GcApiStoreGetCatalogue(entries == 2 ? 1 : 0);
        const std::vector<uint8_t> result = WaitForResult(GC_RESULT_STORE_CATALOGUE);
        ASSERT_EQ(result.size(), GC_CATALOGUE_RESULT_BYTES);
        EXPECT_EQ(ReportsOf(entries == 2 ? "48:" : "39:").size(), 1u);
        if (entries > 128) {
            EXPECT_EQ(gctest::LoadU32(result.data()), GC_ERROR_CATALOGUE_FULL);
        } else {
            Bytes expected;
            expected.U(0).U(22).U(21).U(entries);
            for (unsigned n = 0; n < 128; ++n)
                expected.U(n < entries ? 1000 + n : 0);
            for (unsigned b = 0; b < 12; ++b)
                for (unsigned n = 0; n < 128; ++n)
                    expected.F(n < entries ? (float)(n + b) : 0.0f);
            expected.Z(128);
            expected.T((L"entry" + std::to_wstring(entries - 1)).c_str(), 16);
            expected.Z(GC_CATALOGUE_RESULT_BYTES - expected.b.size());
            EXPECT_EQ(result, expected.b);
        }
        GcConnDisconnect(GC_PROTOCOL_AUTH);
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    }
}

// Unequal counts in the cart result break the connection; the cart fails
// with 7.
TEST_F(GcAuthLiveTest, UnequalCartCounts) {
    vhtest::LogCapture log;
    Connect(L"cart");
    const uint32_t ids[] = {1, 2, 3, 4, 5, 6, 7, 8};
    GcApiStoreSetCart(8, ids, ids);
    EXPECT_EQ(gctest::LoadU32(WaitForResult(GC_RESULT_STORE_CART).data()), GC_ERROR_LOST);
    EXPECT_EQ(log.Count(LOG_WARNING, L"GcApi: store cart result with 2 and 1 elements"), 1u);
    ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
}

// A connection lost after the request was sent fails the transaction with 7.
TEST_F(GcAuthLiveTest, LostConnectionAfterTheSend) {
    Connect(L"drop");
    GcApiDeleteCharacter(L"Hero");
    EXPECT_EQ(gctest::LoadU32(WaitForResult(GC_RESULT_DELETE_CHARACTER).data()), GC_ERROR_LOST);
    EXPECT_EQ(ReportsOf("7:").size(), 1u);
}

// The transaction id counter goes from the largest value back to 1; a
// transaction whose begin fails stays new behind the head and is stepped
// again at the next run.
TEST_F(GcAuthLiveTest, TransactionIdsAndBegin) {
    Connect(L"normal");
    IGcApiSetNextTransId(0xFFFFFFFF);
    GcApiRequestValidation();
    GcApiRequestValidation();
    ASSERT_TRUE(WaitFor([&] { return CountOf(GC_RESULT_VALIDATION) == 2; }));
    EXPECT_EQ(ReportsOf("23:"), (std::vector<std::string>{"23:4294967295", "23:1"}));

    s_gcauthlivePosted.clear();
    IGcApiSetAccountData(0, 0, nullptr);
    GcApiRequestValidation();                 // sent; waits for its reply
    GcApiStoreAccountData(3, "abc");          // behind it: new
    IGcApiSetAccountData(NET_PENDING, 0, nullptr);
    ASSERT_TRUE(WaitFor([&] { return CountOf(GC_RESULT_VALIDATION) == 1; }));
    GcApiRunTransactions();
    EXPECT_EQ(IGcApiGetTransactionCount(), 1u);
    EXPECT_TRUE(ReportsOf("33:").empty());
    IGcApiSetAccountData(0, 0, nullptr);
    GcApiRunTransactions();
    EXPECT_EQ(gctest::LoadU32(WaitForResult(GC_RESULT_ACCOUNT_DATA).data()), 0u);
    EXPECT_EQ(ReportsOf("33:").size(), 1u);
}

// Friend notices and records.
TEST_F(GcAuthLiveTest, FriendNoticesAndRecords) {
    Connect(L"friends");
    ASSERT_TRUE(WaitFor([&] { return Last(GC_NOTICE_FRIEND_LIST_END) != nullptr; }));
    uint8_t uid[16];
    for (unsigned k = 0; k < 16; ++k)
        uid[k] = (uint8_t)k;
    const uint8_t added[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(Last(GC_NOTICE_FRIEND)->data,
              Bytes().Raw(uid, 16).T(L"Ally", 20).T(L"Note", 20).U(1).b);
    EXPECT_EQ(Last(GC_NOTICE_FRIEND_ONLINE)->data, Bytes().T(L"Online", 20).U(2).U(4).U(5).U(3).b);
    EXPECT_EQ(Last(GC_NOTICE_FRIEND_OFFLINE)->data,
              Bytes().T(L"Offline", 20).U(6).U(8).U(9).U(7).b);
    EXPECT_EQ(Last(GC_NOTICE_FRIEND_MESSAGE)->data,
              Bytes().U(10).T(L"Sender", 20).T(L"a message", 10).b);
    EXPECT_EQ(Last(GC_NOTICE_FRIEND_ADDED)->data, Bytes().Raw(added, 16).b);
    EXPECT_EQ(Last(GC_NOTICE_FRIEND_LIST_END)->data, Bytes().U(2).b);
    std::vector<GcServerText> texts;
    for (const gctest::Posted& p : s_gcauthlivePosted) {
        if (p.code == GC_CODE_SERVER_TEXT && !IsReport(p)) {
            texts.emplace_back();
            memcpy(&texts.back(), p.data.data(), sizeof(GcServerText));
        }
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].a, 11u);
    EXPECT_EQ(texts[0].b, 12u);
    EXPECT_EQ(std::wstring(texts[0].text1), L"first");
    EXPECT_EQ(std::wstring(texts[0].text2), L"second");
    EXPECT_EQ(texts[1].a, 5u);
    EXPECT_EQ(std::wstring(texts[1].text1), L"");
    EXPECT_EQ(GcApiGetFriendCount(), 2u);
    uint8_t record[GC_FRIEND_RECORD_BYTES];
    ASSERT_TRUE(GcApiGetFriendRecord(uid, record));
    EXPECT_EQ(gctest::LoadU32(record + 16), 13u);
    EXPECT_EQ(std::wstring((const wchar_t*)(record + 20)), L"Friend");
    EXPECT_EQ(std::wstring((const wchar_t*)(record + 60)), L"Other");
    EXPECT_EQ(std::wstring((const wchar_t*)(record + 112)), L"text");
    ASSERT_TRUE(GcApiGetFriendRecord(added, record));
    EXPECT_EQ(std::wstring((const wchar_t*)(record + 20)), L"Added");
}

// A hostile auth server: every receive row truncated, oversized and with
// bit 15 in its id, and unknown ids, after the session was established. Each
// ends the connection cleanly: the message layer's line (not for a
// truncated message, which the close cuts), "Login server connection lost"
// and code 43.
TEST_F(GcAuthLiveTest, BrokenAuthMessagesEndTheSession) {
    struct Case {
        uint32_t kind;  // 0 truncated, 1 oversized, 2 id with bit 15, 3 unknown id
        uint32_t row;
    };
    const uint32_t rows[] = {0, 1, 3, 4, 17, 20, 22, 14, 24, 7, 10, 11, 32, 33, 26, 9, 12,
                             13, 16, 19, 18, 8, 27, 23, 2, 28, 29, 35, 30, 36, 31, 38, 34};
    std::vector<Case> cases;
    for (uint32_t row : rows)
        for (uint32_t kind : {0u, 1u, 2u})
            cases.push_back({kind, row});
    for (uint32_t id : {5u, 6u, 15u, 21u, 25u, 37u, 39u, 56u, 0x7FFFu})
        cases.push_back({3, id});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", row " << c.row);
        s_gcauthlivePosted.clear();
        vhtest::LogCapture log;
        Connect((L"hostile " + std::to_wstring(c.kind) + L" " + std::to_wstring(c.row)).c_str());
        ASSERT_TRUE(WaitFor([&] { return Last(GC_CODE_SESSION_CHANGED) != nullptr; }));
        ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
        EXPECT_EQ(log.Count(LOG_SEVERE, L"Login server connection lost"), 1u);
        EXPECT_EQ(log.Count(LOG_WARNING, L"MsgConn: protocol 3, message "), c.kind ? 1u : 0u);
        EXPECT_EQ(CountOf(GC_CODE_SESSION_CHANGED), 1u);
        EXPECT_NE(GcApiCheckAuthConnection(), 0);
    }
}

// Random damage from the server's seeds: whatever arrives, the connection
// ends and nothing is left, memory included (bounds as in the game
// connection's case, with the socket's 36 KB staging buffer: a round's peak
// lies at most some 54 KB above the bytes in use at its hello; a buffer sized by a damaged count or a
// data file kept beyond its bound would pass PEAK_CAP, a connection left
// behind per round GROWTH_CAP). A round's record writes to the data archive
// sit in the archive's gathered-write buffer until its next flush: that
// buffer is sized by the bytes written (a few KB here), so it stays well
// inside the bound and does not hide what it is there to catch.
// VH_AUTH_HOSTILE_ROUNDS and VH_AUTH_HOSTILE_SEED set the rounds
// (tools/peers/authhostile.sh runs many).
constexpr size_t PEAK_CAP = 64 << 10;
constexpr size_t GROWTH_CAP = 32 << 10;

TEST_F(GcAuthLiveTest, RandomlyDamagedAuthMessages) {
    const char* text = std::getenv("VH_AUTH_HOSTILE_ROUNDS");
    const unsigned rounds = text ? (unsigned)std::strtoul(text, nullptr, 10) : 30;
    const char* seedText = std::getenv("VH_AUTH_HOSTILE_SEED");
    const unsigned first = seedText ? (unsigned)std::strtoul(seedText, nullptr, 10) : 1;
    size_t settled = 0, roundStart = 0;
    for (unsigned seed = first; seed < first + rounds; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        s_gcauthlivePosted.clear();
        {
            vhtest::LogCapture log;
            Connect((L"random " + std::to_wstring(seed)).c_str());
            // The peak counts from the hello on, over what was in use then:
            // the connect's record writes to the data archive are the
            // archive's, and how much of the damaged stream one receive
            // gathers depends on the machine's load, not on the client.
            roundStart = MemGetBytesInUse();
            MemTakePeakBytesInUse();
            ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
            EXPECT_EQ(log.Count(LOG_SEVERE, L"Login server connection lost"), 1u);
            EXPECT_LE(log.Count(LOG_WARNING, L"MsgConn: protocol 3, message "), 1u);
            EXPECT_NE(GcApiCheckAuthConnection(), 0);
        }
        IGcApiReset();
        const size_t inUse = MemGetBytesInUse();
        const size_t peak = MemTakePeakBytesInUse();
        if (seed == first) {
            settled = inUse;
            continue;
        }
        ASSERT_LE(peak, roundStart + PEAK_CAP) << "peak bytes in use above the round's start";
        ASSERT_LE(inUse, settled + GROWTH_CAP) << "bytes in use grew since the first round";
    }
}

// The login through the login client (the library this build made, against
// the portal peer that portalpeer.py --run names in VH_PORTAL_PEER) and on
// to the auth peer's login script, which decodes the client's copy of its
// login result field by field.
class GcLoginLiveTest : public GcAuthLiveTest {
protected:
    void SetUp() override {
        const char* peer = std::getenv("VH_PORTAL_PEER");
        if (!peer)
            GTEST_SKIP() << "runs under tools/peers/portalpeer.py --run";
        GcAuthLiveTest::SetUp();
        if (!m_live)
            return;
        gctest::LoadPortalBesideProgram(peer);
    }
    void TearDown() override {
        if (GcPortalIsLoaded()) {
            GcPortalRegisterNotify(nullptr, 0);
            GcPortalUnload();
        }
        GcAuthLiveTest::TearDown();
    }
    // The login client's answers come as events of their own: polled.
    template <typename Done>
    bool Poll(Done done) {
        for (int ms = 0; ms < 30000; ms += 2) {
            Drain();
            if (done())
                return true;
            ThreadSleep(2);
        }
        ADD_FAILURE() << "nothing for 30 s";
        return false;
    }
    // The records of code in order.
    std::vector<std::vector<uint8_t>> All(uint32_t code) {
        std::vector<std::vector<uint8_t>> out;
        for (const gctest::Posted& p : s_gcauthlivePosted)
            if (p.code == code)
                out.push_back(p.data);
        return out;
    }
    // Codes of the records after the first of code first (reports left out).
    std::vector<uint32_t> CodesFrom(uint32_t first) {
        std::vector<uint32_t> codes;
        bool on = false;
        for (const gctest::Posted& p : s_gcauthlivePosted) {
            on = on || p.code == first;
            if (on && !IsReport(p) && p.code != GC_CODE_SERVER_HELLO)
                codes.push_back(p.code);
        }
        return codes;
    }
};

std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// The login client's notification codes as the client receives them, in
// order: registered after GcApiLogin (which registers its own procedure), it
// records each code and hands it on unchanged.
std::vector<uint32_t> s_portalCodes;

void RecordPortalNotify(uint32_t code, uint32_t param, const GcPortalNotifyData* data) {
    s_portalCodes.push_back(code);
    GcApiPortalNotify(code, param, data);
}

// The game account names of the login client's last list (code 4) and the
// status of its last notification.
std::vector<std::wstring> s_portalNames;
uint32_t s_portalStatus;

void RecordPortalList(uint32_t code, uint32_t, const GcPortalNotifyData* data) {
    s_portalCodes.push_back(code);
    s_portalStatus = data ? data->status[0] : 0xFFFFFFFFu;
    if (code == 4 && data) {
        s_portalNames.clear();
        for (uint32_t i = 0; i < data->list.count; ++i)
            s_portalNames.push_back(data->list.names[i]);
    }
}

TEST_F(GcLoginLiveTest, FullLoginThenCharactersTerritoryAndLogout) {
    for (const wchar_t* script : {L"login 8", L"login 27"}) {
        SCOPED_TRACE(testing::Message() << (script[6] == L'8' ? "final 8" : "final 27"));
        s_gcauthlivePosted.clear();
        vhtest::LogCapture log;
        Connect(script);
        s_portalCodes.clear();
        GcApiLogin(L"player@example.test", L"correct horse \u00e9", nullptr);
        GcPortalRegisterNotify(RecordPortalNotify, 0);
        ASSERT_TRUE(Poll([&] { return Last(GC_RESULT_LOGIN) != nullptr; }));
        const std::vector<uint8_t> result = Last(GC_RESULT_LOGIN)->data;
        ASSERT_EQ(result.size(), sizeof(GcLoginResult));
        EXPECT_EQ(gctest::LoadU32(result.data()), 0u);
        // The login client: login finished, the game accounts, the token.
        EXPECT_EQ(s_portalCodes, (std::vector<uint32_t>{0, 4, 2}));
        // Code 15 during the login, then 14, then 43 with the session up.
        EXPECT_EQ(CountOf(GC_NOTICE_LOGIN_MODE), 1u);
        ASSERT_TRUE(Poll([&] { return Last(GC_CODE_SESSION_CHANGED) != nullptr; }));
        EXPECT_EQ(gctest::LoadU32(Last(GC_CODE_SESSION_CHANGED)->data.data()), 1u);
        EXPECT_TRUE(GcApiIsLoggedIn());
        // Message 56: the library's user id, the token, no character (none
        // is current before the first login).
        const std::vector<std::string> logins = ReportsOf("56:");
        ASSERT_EQ(logins.size(), 1u);
        EXPECT_NE(logins[0].find("," + Hex(GcPortalGetUserId(), 16) + ","), std::string::npos)
            << logins[0];
        EXPECT_EQ(logins[0].substr(logins[0].size() - 1), ",") << logins[0];
        {
            // The portal peer checks the token against the user id with the
            // auth side's rule.
            const size_t user = logins[0].find(',') + 1;
            const size_t token = logins[0].find(',', user) + 1;
            printf("PORTAL-TOKEN %s %s\n", logins[0].substr(user, 32).c_str(),
                   logins[0].substr(token, 32).c_str());
            fflush(stdout);
            // Neither the password nor the token nor the session key (the
            // peer's bytes 0x20 to 0x2f) reaches the log, in any case.
            const std::wstring secrets[] = {L"correct horse", Widen(logins[0].substr(token, 32)),
                                            L"202122232425262728292a2b2c2d2e2f"};
            for (const auto& [severity, line] : log.Lines()) {
                std::wstring lower = line;
                for (wchar_t& c : lower)
                    c = (wchar_t)towlower(c);
                for (const std::wstring& secret : secrets) {
                    EXPECT_EQ(lower.find(secret), std::wstring::npos) << severity;
                }
            }
        }
        // The server decodes the result it caused.
        const std::string hex = Hex(result.data(), result.size());
        for (unsigned n = 0; n < 3; ++n) {
            const std::string part = "LR" + std::to_string(n) + ":" +
                                     hex.substr(n * 203, n < 2 ? 203 : std::string::npos);
            EXPECT_EQ(GcApiSendClientText(Widen(part).c_str()), 0);
        }
        ASSERT_TRUE(WaitForReport("login-result:"));
        EXPECT_EQ(ReportsOf("login-result:")[0], "login-result:ok");
        // No character given: the first listed one is current, and the
        // friend status went out.
        EXPECT_EQ(ReportsOf("14:"), std::vector<std::string>{"14:1"});
        wchar_t name[GC_NAME_CHARS];
        uint8_t id[GC_ID_BYTES];
        GcApiGetCurrentCharacter(name, id);
        EXPECT_EQ(std::wstring(name), L"Brynja");
        EXPECT_EQ(GcApiGetCharacterCount(), 2u);
        // The list as the login left it, once, as a notice.
        EXPECT_EQ(log.Count(LOG_WARNING, L"Character list (2): Brynja, Egil"), 1u);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Character list"), 1u);
        GcCharSummary summary;
        GcApiGetCharacterSummary(L"Egil", &summary);
        EXPECT_EQ(summary.value, 72u);
        EXPECT_EQ(GcApiGetProductValue(89), 2u);
        EXPECT_EQ(GcApiGetAccessMask(1), (1ull << 62) | 0x100 | 0x2D);
        EXPECT_EQ(GcApiGetAccountType(), 12u);
        uint8_t data[GC_ACCOUNT_DATA_MAX_BYTES];
        uint32_t bytes = 0;
        ASSERT_TRUE(GcApiGetAccountData(data, &bytes));
        EXPECT_EQ(std::string((const char*)data, bytes), "stored account data");

        // Select: code 35 and the id from the session info becomes current.
        GcApiSelectCharacter(L"Egil");
        const std::vector<uint8_t> selected = WaitForResult(GC_RESULT_SELECT_CHARACTER);
        ASSERT_EQ(selected.size(), 4u + 40 + 16 + 24 + 4);
        EXPECT_EQ(gctest::LoadU32(selected.data()), 0u);
        EXPECT_EQ(gctest::LoadU32(selected.data() + 84), 13u);
        GcApiGetCurrentCharacter(name, id);
        EXPECT_EQ(std::wstring(name), L"Egil");
        EXPECT_EQ(id[0], 0x70);
        EXPECT_EQ(id[15], 0x7F);

        // Territory changes: message 37 for game type 2 (low five bits),
        // else 41 (the server answers 37 with message 9, 41 with message 8);
        // code 29 then 43.
        struct Change {
            int32_t gameType;
            const char* request;
            uint32_t words[5];  // error, game type, b, c, territory
            uint32_t lastC;     // message 9's c
        };
        const Change changes[] = {{2, "37:", {0, 34, 35, 2, 7}, 36},
                                  {34, "37:", {0, 34, 35, 2, 7}, 36},
                                  {3, "41:", {0, 3, 1, 2, 14}, 0}};
        for (const Change& c : changes) {
            const size_t before = ReportsOf(c.request).size();
            s_gcauthlivePosted.erase(std::remove_if(s_gcauthlivePosted.begin(), s_gcauthlivePosted.end(),
                                          [](const gctest::Posted& p) { return !IsReport(p); }),
                           s_gcauthlivePosted.end());
            GcApiChangeTerritory(c.gameType, 1, 2, 7, L"Egil", id, nullptr, 0);
            ASSERT_TRUE(WaitFor([&] { return Last(GC_CODE_SESSION_CHANGED) != nullptr; }));
            EXPECT_EQ(ReportsOf(c.request).size(), before + 1) << c.gameType;
            EXPECT_EQ(CodesFrom(GC_RESULT_TERRITORY),
                      (std::vector<uint32_t>{GC_RESULT_TERRITORY, GC_CODE_SESSION_CHANGED}));
            const std::vector<uint8_t> changed = Last(GC_RESULT_TERRITORY)->data;
            ASSERT_EQ(changed.size(), 84u);
            for (unsigned i = 0; i < 5; ++i) {
                EXPECT_EQ(gctest::LoadU32(changed.data() + 4 * i), c.words[i]) << i;
            }
            EXPECT_EQ(gctest::LoadU32(changed.data() + 80), c.lastC);
            EXPECT_EQ(GcApiGetTerritory(), c.words[4]);
        }
        const size_t returns = ReportsOf("41:").size();
        GcApiReturnToTerritory();
        ASSERT_TRUE(WaitFor([&] { return ReportsOf("41:").size() > returns; }));
        EXPECT_NE(ReportsOf("41:").back().find(",11,0,0,14,0"), std::string::npos)
            << ReportsOf("41:").back();

        // Logout: message 13 {0}, code 43 false, nothing of the session left.
        s_gcauthlivePosted.erase(std::remove_if(s_gcauthlivePosted.begin(), s_gcauthlivePosted.end(),
                                      [](const gctest::Posted& p) { return !IsReport(p); }),
                       s_gcauthlivePosted.end());
        GcApiLogout();
        Drain();
        ASSERT_NE(Last(GC_CODE_SESSION_CHANGED), nullptr);
        EXPECT_EQ(gctest::LoadU32(Last(GC_CODE_SESSION_CHANGED)->data.data()), 0u);
        EXPECT_FALSE(GcApiIsLoggedIn());
        EXPECT_EQ(GcApiGetCharacterCount(), 0u);
        EXPECT_EQ(GcApiGetAccessMask(0), 0u);
        EXPECT_EQ(GcApiGetFeatureMask(1), 0u);
        ASSERT_TRUE(WaitForReport("13:"));
        EXPECT_EQ(ReportsOf("13:").back(), "13:0");
        IGcApiReset();
        GcSrvDisconnectAll();
        WaitFor([] { return GcSrvGetLinkCount() == 0; });
    }
}

// A wrong password ends the login with 242 (the login client's status 42)
// and its status words; nothing reaches the auth server.
TEST_F(GcLoginLiveTest, WrongPasswordEndsWith242) {
    Connect(L"login 8");
    GcApiLogin(L"player@example.test", L"not the password", L"Brynja");
    ASSERT_TRUE(Poll([&] { return Last(GC_RESULT_LOGIN) != nullptr; }));
    const std::vector<uint8_t> result = Last(GC_RESULT_LOGIN)->data;
    ASSERT_EQ(result.size(), sizeof(GcLoginResult));
    EXPECT_EQ(gctest::LoadU32(result.data()), GC_ERROR_PORTAL_42);
    EXPECT_EQ(result[200], 42);
    EXPECT_TRUE(ReportsOf("56:").empty());
    EXPECT_FALSE(GcApiIsLoggedIn());
}

// The login client's failures as its portal causes them: each ends the
// login with code 14 and the client's error, the account name where the
// game accounts were looked for and the login client's status words; nothing
// reaches the auth server. The second factor is asked for with code 205 and
// given through the connection API.
TEST_F(GcLoginLiveTest, LoginClientFailuresFromThePortal) {
    struct Case {
        const wchar_t* account;
        const wchar_t* password;
        uint32_t error;     // 0: the login client's own status
        bool named;         // the account name is in the result
        const wchar_t* log;
    };
    const Case cases[] = {
        {L"no-game@example.test", L"no game pw", GC_ERROR_NO_GAME_ACCOUNT, true,
         L"No Vh1 account associated with this portal account"},
        {L"short-list@example.test", L"broken frames pw", GC_ERROR_ACCOUNT_LIST, true,
         L"No Vh1 account associated with this portal account"},
        {L"guarded@example.test", L"second secret", GC_ERROR_GAME_ACCOUNTS, false,
         L"Too many Vh1 accounts associated with this portal account (n=2)"},
        {L"huge-frame@example.test", L"broken frames pw", 0, false, nullptr},
    };
    Connect(L"login 8");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.account, c.account + wcslen(c.account)));
        s_gcauthlivePosted.clear();
        vhtest::LogCapture log;
        GcApiLogin(c.account, c.password, L"Brynja");
        if (c.error == GC_ERROR_GAME_ACCOUNTS) {
            ASSERT_TRUE(Poll([&] { return Last(GC_NOTICE_SECONDARY_AUTH) != nullptr; }));
            const std::vector<uint8_t>& asked = Last(GC_NOTICE_SECONDARY_AUTH)->data;
            ASSERT_EQ(asked.size(), 4u);
            EXPECT_EQ(gctest::LoadU32(asked.data()), 2u);
            EXPECT_EQ(GcApiLoginSecondaryAuth(L"246810", 0), 0u);
        }
        ASSERT_TRUE(Poll([&] { return Last(GC_RESULT_LOGIN) != nullptr; }));
        EXPECT_EQ(CountOf(GC_RESULT_LOGIN), 1u);
        const std::vector<uint8_t>& result = Last(GC_RESULT_LOGIN)->data;
        ASSERT_EQ(result.size(), sizeof(GcLoginResult));
        GcLoginResult r;
        memcpy(&r, result.data(), sizeof(r));
        if (c.error) {
            EXPECT_EQ(r.error, c.error);
        } else {
            const uint32_t status = r.portalStatus[0];
            EXPECT_NE(status, 0u);
            EXPECT_EQ(r.error, status == 42 ? (uint32_t)GC_ERROR_PORTAL_42 : status);
        }
        EXPECT_EQ(std::wstring(r.accountName), c.named ? c.account : L"");
        if (c.log) {
            EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.log), 1u);
        }
        EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
        EXPECT_FALSE(GcApiIsLoggedIn());
    }
    Sync();
    EXPECT_TRUE(ReportsOf("56:").empty());
}

// Cancelling the login while it waits for the auth server: code 14 with
// error 1 (the account name it was for, nothing of a session), code 43, and
// the auth connection is dropped; the next login starts afresh.
TEST_F(GcLoginLiveTest, CancelledLoginDropsTheAuthConnection) {
    Connect(L"login hold");
    GcApiLogin(L"player@example.test", L"correct horse \u00e9", L"Brynja");
    ASSERT_TRUE(Poll([&] { return !ReportsOf("56:").empty(); }));
    EXPECT_EQ(IGcApiGetTransactionCount(), 1u);
    EXPECT_EQ(CountOf(GC_RESULT_LOGIN), 0u);
    GcApiCancelTransaction(1);
    Drain();
    std::vector<uint32_t> codes;  // the results and notices (network records left out)
    for (const gctest::Posted& p : s_gcauthlivePosted)
        if (p.code >= GC_RESULT_LOGIN && !IsReport(p))
            codes.push_back(p.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{GC_RESULT_LOGIN, GC_CODE_SESSION_CHANGED}));
    const std::vector<uint8_t> result = Last(GC_RESULT_LOGIN)->data;
    ASSERT_EQ(result.size(), sizeof(GcLoginResult));
    GcLoginResult r;
    memcpy(&r, result.data(), sizeof(r));
    EXPECT_EQ(r.error, GC_ERROR_CANCELLED);
    EXPECT_EQ(std::wstring(r.accountName), L"player@example.test");
    EXPECT_EQ(r.accountType, 0u);
    EXPECT_EQ(gctest::LoadU32(Last(GC_CODE_SESSION_CHANGED)->data.data()), 0u);
    EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
    ASSERT_TRUE(WaitFor([] { return GcSrvGetLinkCount() == 0; }));
    EXPECT_NE(GcApiCheckAuthConnection(), 0);
    EXPECT_FALSE(GcApiIsLoggedIn());

    s_gcauthlivePosted.clear();
    s_script = L"login 8";
    GcApiLogin(L"player@example.test", L"correct horse \u00e9", L"Brynja");
    ASSERT_TRUE(Poll([&] { return Last(GC_RESULT_LOGIN) != nullptr; }));
    EXPECT_EQ(gctest::LoadU32(Last(GC_RESULT_LOGIN)->data.data()), 0u);
    EXPECT_TRUE(GcApiIsLoggedIn());
    GcApiLogout();
    Drain();
}

// Cancelling a login that waits for its second factor ends the login
// client's login: its connection to the portal closes (the portal peer counts
// such abandoned logins and names the count as its probe account's one game
// account) and the right code no longer completes it.
TEST_F(GcLoginLiveTest, CancelledLoginClosesTheLoginClientsConnection) {
    Connect(L"login 8");
    auto abandoned = [&]() -> std::wstring {
        s_portalCodes.clear();
        s_portalNames.clear();
        GcPortalRegisterNotify(RecordPortalList, 0);
        GcPortalLogin(L"cancel-probe@example.test", L"probe pw");
        if (!Poll([&] { return !s_portalCodes.empty(); }))
            return L"";
        EXPECT_EQ(s_portalCodes, std::vector<uint32_t>{0});
        GcPortalListGameAccounts(GC_PORTAL_PRODUCT);
        if (!Poll([&] { return s_portalCodes.size() == 2; }))
            return L"";
        EXPECT_EQ(s_portalNames.size(), 1u);
        return s_portalNames.empty() ? L"" : s_portalNames[0];
    };
    const std::wstring before = abandoned();
    ASSERT_EQ(before.rfind(L"abandoned ", 0), 0u) << std::string(before.begin(), before.end());
    const int count = _wtoi(before.c_str() + 10);

    s_gcauthlivePosted.clear();
    GcApiLogin(L"guarded@example.test", L"second secret", L"Brynja");
    s_portalCodes.clear();
    GcPortalRegisterNotify(RecordPortalNotify, 0);
    ASSERT_TRUE(Poll([&] { return Last(GC_NOTICE_SECONDARY_AUTH) != nullptr; }));
    EXPECT_EQ(s_portalCodes, std::vector<uint32_t>{1});
    EXPECT_EQ(Last(GC_RESULT_LOGIN), nullptr);
    GcApiCancelTransaction(1);
    // The login client says nothing more of a cancelled login: the login
    // ends here with code 1 for the account it was for.
    ASSERT_TRUE(Poll([&] { return Last(GC_RESULT_LOGIN) != nullptr; }));
    {
        const std::vector<uint8_t> result = Last(GC_RESULT_LOGIN)->data;
        ASSERT_EQ(result.size(), sizeof(GcLoginResult));
        GcLoginResult r;
        memcpy(&r, result.data(), sizeof(r));
        EXPECT_EQ(r.error, GC_ERROR_CANCELLED);
        EXPECT_EQ(std::wstring(r.accountName), L"guarded@example.test");
    }
    s_portalCodes.clear();
    GcPortalRegisterNotify(RecordPortalList, 0);
    EXPECT_EQ(GcApiLoginSecondaryAuth(L"246810", 0), 0u);
    ASSERT_TRUE(Poll([&] { return !s_portalCodes.empty(); }));
    EXPECT_EQ(s_portalCodes, std::vector<uint32_t>{0});
    EXPECT_NE(s_portalStatus, 0u);
    EXPECT_EQ(abandoned(), L"abandoned " + std::to_wstring(count + 1));
    EXPECT_TRUE(ReportsOf("56:").empty());
    EXPECT_FALSE(GcApiIsLoggedIn());
}

// The login client's game token held back as if it waited in the event
// queue; every other notification goes on to the client.
GcPortalNotifyData s_heldToken;
bool s_tokenHeld;

void HoldToken(uint32_t code, uint32_t param, const GcPortalNotifyData* data) {
    if (code == 2 && data) {
        s_heldToken = *data;
        s_tokenHeld = true;
        return;
    }
    GcApiPortalNotify(code, param, data);
}

// A notification that was queued before the login was cancelled (here the
// game token, the last step before the auth server) belongs to no login:
// it is ignored with a log line and starts no auth login.
TEST_F(GcLoginLiveTest, NotificationQueuedBeforeTheCancelStartsNoLogin) {
    Connect(L"login 8");
    s_tokenHeld = false;
    GcApiLogin(L"player@example.test", L"correct horse \u00e9", L"Brynja");
    GcPortalRegisterNotify(HoldToken, 0);
    ASSERT_TRUE(Poll([] { return s_tokenHeld; }));
    EXPECT_EQ(s_heldToken.status[0], 0u);
    GcApiCancelTransaction(1);
    Drain();
    EXPECT_EQ(CountOf(GC_RESULT_LOGIN), 1u) << "the cancel's result";
    GcPortalRegisterNotify(GcApiPortalNotify, 0);
    vhtest::LogCapture log;
    GcApiPortalNotify(2, 0, &s_heldToken);
    EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"GcApi: login client notification 2 without a login ignored"), 1u);
    Sync();
    EXPECT_TRUE(ReportsOf("56:").empty());
    EXPECT_EQ(CountOf(GC_RESULT_LOGIN), 1u);
    EXPECT_FALSE(GcApiIsLoggedIn());
}

// Play: the 64-byte game hello that the game peer (on the auth server's
// port) reports back word by word (the session key and character id are the
// login's), code 30 with the request's values; a close before the key
// exchange ends it with 7.
TEST_F(GcLoginLiveTest, PlaySendsTheGameHello) {
    Connect(L"login 8");
    GcApiLogin(L"player@example.test", L"correct horse \u00e9", L"Brynja");
    ASSERT_TRUE(Poll([&] { return Last(GC_RESULT_LOGIN) != nullptr; }));
    ASSERT_EQ(gctest::LoadU32(Last(GC_RESULT_LOGIN)->data.data()), 0u);
    constexpr uint32_t CLOSE_AT_ONCE = 0xC105ED;
    struct Case {
        uint32_t a;
        uint32_t error;
    };
    // (a small a would choose one of the game peer's numbered scripts;
    // 0x5A5A5A is none of them.)
    const Case cases[] = {{CLOSE_AT_ONCE, GC_ERROR_LOST}, {0x5A5A5A, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a);
        s_gcauthlivePosted.clear();
        const std::wstring text = L"127.0.0.1:" + std::to_wstring(m_port);
        const ExeAddress address = gctest::Address(text.c_str());
        GcApiPlay(c.a, 6, &address, 7, 8, 9);
        const std::vector<uint8_t> played = WaitForResult(GC_RESULT_PLAY);
        ASSERT_EQ(played.size(), 48u);
        EXPECT_EQ(gctest::LoadU32(played.data()), c.error);
        EXPECT_EQ(gctest::LoadU32(played.data() + 4), c.a);
        EXPECT_EQ(gctest::LoadU32(played.data() + 8), 6u);
        EXPECT_EQ(memcmp(played.data() + 12, &address, sizeof(address)), 0);
        const uint32_t tail[] = {7, 8, 9};
        for (unsigned i = 0; i < 3; ++i) {
            EXPECT_EQ(gctest::LoadU32(played.data() + 36 + 4 * i), tail[i]) << i;
        }
        if (c.error) {
            ASSERT_TRUE(WaitFor([] { return GcGameGetConnection() == nullptr; }));
            continue;
        }
        ASSERT_TRUE(Poll([&] { return Last(GC_CODE_SERVER_TEXT) != nullptr; }));
        GcServerText reply;
        memcpy(&reply, Last(GC_CODE_SERVER_TEXT)->data.data(), sizeof(reply));
        EXPECT_EQ(reply.a, 0x504C4159u);
        // Words 3 to 15: a, b, c, the session key, the character id, d, e.
        Bytes expected;
        expected.U(c.a).U(6).U(7);
        for (uint8_t k = 0x20; k < 0x30; ++k)
            expected.Raw(&k, 1);
        for (uint8_t k = 0x40; k < 0x50; ++k)
            expected.Raw(&k, 1);
        expected.U(8).U(9);
        std::string words;
        for (const wchar_t* t = reply.text1; *t; ++t)
            words += (char)*t;
        EXPECT_EQ(words, Hex(expected.b.data(), expected.b.size()));
    }
    GcApiLogout();
    Drain();
}

// A login called without a character logs in as the current one: message
// 56 names it (the first listed after a first login that named none), and
// it stays current; the friend status goes out as for any login without a
// character.
TEST_F(GcLoginLiveTest, ReloginWithoutACharacterNamesTheCurrentOne) {
    Connect(L"login 8");
    GcApiLogin(L"player@example.test", L"correct horse \u00e9", nullptr);
    ASSERT_TRUE(Poll([&] { return CountOf(GC_RESULT_LOGIN) == 1; }));
    ASSERT_EQ(gctest::LoadU32(Last(GC_RESULT_LOGIN)->data.data()), 0u);
    ASSERT_EQ(ReportsOf("56:").size(), 1u);
    EXPECT_EQ(ReportsOf("56:")[0].substr(ReportsOf("56:")[0].size() - 1), ",");
    wchar_t name[GC_NAME_CHARS];
    uint8_t id[GC_ID_BYTES];
    GcApiGetCurrentCharacter(name, id);
    ASSERT_EQ(std::wstring(name), L"Brynja");
    // The friend status of a login without a character: the server's report
    // of it may come after the login's result, and must be in before the
    // next login counts its own.
    ASSERT_TRUE(WaitFor([&] { return ReportsOf("14:").size() == 1; }));

    for (const wchar_t* account : {L"player@example.test", (const wchar_t*)nullptr}) {
        SCOPED_TRACE(account ? "with the account" : "with the login client's login");
        const size_t logins = ReportsOf("56:").size();
        const size_t friends = ReportsOf("14:").size();
        s_gcauthlivePosted.erase(std::remove_if(s_gcauthlivePosted.begin(), s_gcauthlivePosted.end(),
                                      [](const gctest::Posted& p) { return !IsReport(p); }),
                       s_gcauthlivePosted.end());
        GcApiLogin(account, account ? L"correct horse \u00e9" : nullptr, nullptr);
        ASSERT_TRUE(Poll([&] { return CountOf(GC_RESULT_LOGIN) == 1; }));
        EXPECT_EQ(gctest::LoadU32(Last(GC_RESULT_LOGIN)->data.data()), 0u);
        ASSERT_EQ(ReportsOf("56:").size(), logins + 1);
        const std::string login = ReportsOf("56:").back();
        EXPECT_EQ(login.substr(login.size() - 7), ",Brynja") << login;
        ASSERT_TRUE(WaitFor([&] { return ReportsOf("14:").size() == friends + 1; }));
        EXPECT_EQ(ReportsOf("14:").back(), "14:1");
        GcApiGetCurrentCharacter(name, id);
        EXPECT_EQ(std::wstring(name), L"Brynja");
    }
    GcApiLogout();
    Drain();
}

// Deleting the current character clears it and ends the session's "logged
// in" (code 33 then 43 false); a login with no account reuses the login
// client's login and asks for a game token at once.
TEST_F(GcLoginLiveTest, DeleteCurrentThenLoginAgainWithoutAccount) {
    Connect(L"login 8");
    GcApiLogin(L"player@example.test", L"correct horse \u00e9", L"Brynja");
    ASSERT_TRUE(Poll([&] { return CountOf(GC_RESULT_LOGIN) == 1; }));
    ASSERT_EQ(gctest::LoadU32(Last(GC_RESULT_LOGIN)->data.data()), 0u);
    EXPECT_TRUE(ReportsOf("14:").empty());  // a character was given
    EXPECT_NE(ReportsOf("56:")[0].find(",Brynja"), std::string::npos) << ReportsOf("56:")[0];
    EXPECT_TRUE(GcApiIsLoggedIn());
    s_gcauthlivePosted.erase(std::remove_if(s_gcauthlivePosted.begin(), s_gcauthlivePosted.end(),
                                  [](const gctest::Posted& p) { return !IsReport(p); }),
                   s_gcauthlivePosted.end());
    GcApiDeleteCharacter(L"Brynja");
    ASSERT_TRUE(WaitFor([&] { return Last(GC_CODE_SESSION_CHANGED) != nullptr; }));
    EXPECT_EQ(CodesFrom(GC_RESULT_DELETE_CHARACTER),
              (std::vector<uint32_t>{GC_RESULT_DELETE_CHARACTER, GC_CODE_SESSION_CHANGED}));
    EXPECT_EQ(gctest::LoadU32(Last(GC_CODE_SESSION_CHANGED)->data.data()), 0u);
    EXPECT_FALSE(GcApiIsLoggedIn());
    GcCharSummary summary;
    GcApiGetCharacterSummary(L"Brynja", &summary);
    EXPECT_EQ(summary.deletion, 3600u);
    GcApiGetCharacterSummary(nullptr, &summary);
    EXPECT_EQ(summary.name[0], 0);

    // Create and rename keep the character list.
    const uint8_t look[3] = {1, 2, 3};
    GcApiCreateCharacter(L"Sigrun", 0x01020304, sizeof(look), look);
    WaitForResult(GC_RESULT_CREATE_CHARACTER);
    GcApiGetCharacterSummary(L"Sigrun", &summary);
    EXPECT_EQ(summary.summaryBytes, 3u);
    EXPECT_EQ(summary.summary[2], 3);
    EXPECT_EQ(gctest::LoadU32(summary.id), 0x01020304u);
    GcApiRenameCharacter(L"Egil", L"Egill");
    WaitForResult(GC_RESULT_RENAME);
    GcApiGetCharacterSummary(L"Egill", &summary);
    EXPECT_EQ(summary.id[0], 0xC2);
    EXPECT_EQ(summary.value, 0u);
    EXPECT_EQ(GcApiGetCharacterCount(), 3u);

    GcApiLogin(nullptr, nullptr, nullptr);
    ASSERT_TRUE(Poll([&] { return CountOf(GC_RESULT_LOGIN) == 1; }));
    EXPECT_EQ(gctest::LoadU32(Last(GC_RESULT_LOGIN)->data.data()), 0u);
    ASSERT_EQ(ReportsOf("56:").size(), 2u);
    GcApiLogout();
    Drain();
}

}  // namespace
