// The auth connection's tables, records and the transactions' paths that
// need no server: the fake sockets and lookups of gc_test.h stand in for the
// socket threads. The exchanges with a server are gcauthlive_test.cpp's.
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "base/os/exe.h"
#include "base/os/osclock.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcapi_int.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/win32/gcportal.h"
#include "net/msg/msgchannel.h"
#include "testsupport/archivefixture.h"
#include "testsupport/logcapture.h"

namespace {

#include "game/net/cli/gcauth_peer_tables.inc"

// One data archive for the program: the auth connection keeps its records
// there.
const auto* const s_environment = ::testing::AddGlobalTestEnvironment(
    new vhtest::DefaultArchiveEnvironment(L"vh_gcauth_archive"));

using gctest::FakeNet;
std::vector<gctest::Posted>& s_posted = gctest::PostedList();

// The client's registered tables are word for word the test server's, which
// were written apart from the client.
TEST(GcAuthTables, MatchTheServersTables) {
    const MsgSendRow* send = nullptr;
    const MsgRecvRow* recv = nullptr;
    unsigned sendCount = 0;
    unsigned recvCount = 0;
    IGcAuthGetTables(&send, &sendCount, &recv, &recvCount);
    ASSERT_EQ(sendCount, PEER_CLIENT_ROWS.size());
    ASSERT_EQ(recvCount, PEER_SERVER_ROWS.size());
    for (unsigned i = 0; i < sendCount; ++i)
        EXPECT_EQ(std::vector<uint32_t>(send[i].cmds, send[i].cmds + send[i].count),
                  PEER_CLIENT_ROWS[i])
            << "send row " << i;
    for (unsigned i = 0; i < recvCount; ++i)
        EXPECT_EQ(std::vector<uint32_t>(recv[i].cmds, recv[i].cmds + recv[i].count),
                  PEER_SERVER_ROWS[i])
            << "receive row " << i;
}

class GcAuthTest : public evtest::EventTest {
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
        EventTest::SetUp();
        FakeNet::Reset();
        FakeNet::Install();
        m_context = std::make_unique<evtest::BareContext>();
        m_context->SetClock(1000);
        EventRegisterHandler(EVENT_MESSAGE, gctest::RecordMessage, 5);
        GcSrvInit();
        GcConnInit(m_context->Get(), 6112);
        IGcApiReset();
        IGcAuthReset();
        s_posted.clear();
    }
    void TearDown() override {
        IGcApiReset();
        GcConnShutdown();
        GcSrvDestroyAll();
        GcSrvShutdown();
        IGcConnReset();
        IGcAuthReset();
        GcAuthSetTestHooks(nullptr);
        GcConnSetTestHooks(nullptr);
        m_context.reset();
        EventTest::TearDown();
    }
    std::vector<gctest::Posted> Posted() {
        EventContextDrainQueue(m_context->Get(), false);
        std::vector<gctest::Posted> posted;
        posted.swap(s_posted);
        return posted;
    }
    // The errors of the results posted with code.
    std::vector<uint32_t> Errors(const std::vector<gctest::Posted>& posted, uint32_t code) {
        std::vector<uint32_t> errors;
        for (const gctest::Posted& p : posted)
            if (p.code == code && p.data.size() >= 4)
                errors.push_back(gctest::LoadU32(p.data.data()));
        return errors;
    }

    std::unique_ptr<evtest::BareContext> m_context;
};

// Transactions wait while the servers are looked up or connected, and fail
// with 26 when none was found or 58 when none could be reached.
TEST_F(GcAuthTest, NoServerOrNoneReachable) {
    struct Case {
        unsigned addresses;
        uint32_t error;
    };
    for (const Case& c : {Case{0, GC_ERROR_NO_SERVER}, Case{2, GC_ERROR_NONE_REACHABLE}}) {
        SCOPED_TRACE(c.addresses);
        FakeNet::Reset();
        GcConnStartAuth(0, nullptr);
        GcApiRequestValidation();
        GcApiDeleteCharacter(L"Someone");
        EXPECT_EQ(IGcApiGetTransactionCount(), 2u);
        EXPECT_TRUE(Posted().empty());
        std::vector<ExeAddress> found;
        for (unsigned i = 0; i < c.addresses; ++i)
            found.push_back(gctest::Address(i ? L"10.0.0.2" : L"10.0.0.1"));
        // Each transaction that reaches the head starts the servers' search
        // again: every lookup finds the same, every connect fails (and its
        // retry).
        std::vector<gctest::Posted> posted;
        unsigned answered = 0;
        unsigned failed = 0;
        for (int round = 0; round < 20 && IGcApiGetTransactionCount(); ++round) {
            while (answered < FakeNet::lookups.size()) {
                const FakeNet::Lookup lookup = FakeNet::lookups[answered++];
                lookup.proc(lookup.param, lookup.name.c_str(), (unsigned)found.size(),
                            found.data());
            }
            while (failed < FakeNet::connects.size())
                FakeNet::Failed(failed++);
            for (const gctest::Posted& p : Posted())
                posted.push_back(p);
        }
        for (const gctest::Posted& p : Posted())
            posted.push_back(p);
        EXPECT_EQ(Errors(posted, GC_RESULT_VALIDATION), std::vector<uint32_t>{c.error});
        EXPECT_EQ(Errors(posted, GC_RESULT_DELETE_CHARACTER), std::vector<uint32_t>{c.error});
        EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
        IGcConnReset();
    }
}

// Cancelling: by the type's upper bits or by kind; the cancelled ones end
// with error 1 at their next step, the others wait on.
TEST_F(GcAuthTest, CancelMasks) {
    struct Case {
        uint32_t mask;
        std::vector<uint32_t> cancelledCodes;  // of district counts, validation, reset
    };
    const Case cases[] = {
        {0x40000000, {GC_RESULT_DISTRICT_COUNTS}},
        {0xFFFFFFFF, {GC_RESULT_DISTRICT_COUNTS, GC_RESULT_VALIDATION, GC_RESULT_PASSWORD_RESET}},
        {0xDFFFFFFF, {GC_RESULT_DISTRICT_COUNTS, GC_RESULT_VALIDATION, GC_RESULT_PASSWORD_RESET}},
        // Behind a waiting head nothing moves.
        {3, {}},
        {0x40000003, {GC_RESULT_DISTRICT_COUNTS, GC_RESULT_VALIDATION}},
        {0x00000011, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.mask);
        FakeNet::Reset();
        GcConnStartAuth(0, nullptr);  // the lookup stays pending
        GcApiQueryDistrictCounts(1, 2, 3);
        GcApiRequestValidation();
        GcApiRequestPasswordReset(L"A@B.c");
        Posted();
        GcApiCancelMatching(c.mask);
        GcApiRunTransactions();
        std::vector<uint32_t> codes;
        for (const gctest::Posted& p : Posted()) {
            codes.push_back(p.code);
            EXPECT_EQ(gctest::LoadU32(p.data.data()), GC_ERROR_CANCELLED);
        }
        EXPECT_EQ(codes, c.cancelledCodes);
        EXPECT_EQ(IGcApiGetTransactionCount(), 3 - c.cancelledCodes.size());
        IGcApiReset();
        GcConnShutdown();
        IGcConnReset();
        GcConnInit(m_context->Get(), 6112);
    }
}

// The reset's e-mail is lower-cased (A-Z only) and cut to its slot.
TEST_F(GcAuthTest, ResultTextsAreCutAndLowerCased) {
    GcConnStartAuth(0, nullptr);
    const std::wstring longMail = L"\u00C4BC@EXAMPLE.COM" + std::wstring(80, L'X');
    GcApiRequestPasswordReset(longMail.c_str());
    GcApiCancelTransaction(4);
    const std::vector<gctest::Posted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].data.size(), 4u + 2 * GC_EMAIL_CHARS);
    std::wstring mail;
    for (unsigned i = 0; i < GC_EMAIL_CHARS; ++i) {
        uint16_t c;
        memcpy(&c, posted[0].data.data() + 4 + 2 * i, 2);
        if (!c)
            break;
        mail += (wchar_t)c;
    }
    EXPECT_EQ(mail, (L"\u00C4bc@example.com" + std::wstring(80, L'x')).substr(0, 63));
}

// A login that delivered no account data leaves nothing to copy: no data and
// a log line, never an assertion.
TEST_F(GcAuthTest, AccountDataWhileNotKnown) {
    uint8_t data[GC_ACCOUNT_DATA_MAX_BYTES];
    uint32_t bytes = 99;
    IGcApiSetAccountData(NET_PENDING, 0, nullptr);
    vhtest::LogCapture log;
    EXPECT_FALSE(GcApiGetAccountData(data, &bytes));
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(log.Count(LOG_WARNING, L"GcApi: no account data yet"), 1u);
    EXPECT_FALSE(GcApiStoreAccountData(3, "abc"));
    EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
    IGcApiSetAccountData(0, 3, "abc");
    EXPECT_TRUE(GcApiGetAccountData(data, &bytes));
    EXPECT_EQ(std::string((const char*)data, bytes), "abc");
    // Unchanged after a successful upload: nothing to send.
    EXPECT_TRUE(GcApiStoreAccountData(3, "abc"));
    EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
}

// A friend record message in its unpacked layout.
std::vector<uint8_t> FriendRecordMessage(uint32_t id, uint32_t a, uint32_t dayMinute, uint8_t tag,
                                         const wchar_t* name) {
    std::vector<uint8_t> m(4 + 4 + 4 + 16 + 40 + 40 + 512);
    memcpy(m.data(), &id, 4);
    memcpy(m.data() + 4, &a, 4);
    memcpy(m.data() + 8, &dayMinute, 4);
    memset(m.data() + 12, tag, 16);
    for (unsigned i = 0; name[i]; ++i) {
        const uint16_t c = (uint16_t)name[i];
        memcpy(m.data() + 28 + 2 * i, &c, 2);
    }
    return m;
}

// Friend records are kept up to a bound; the rest are dropped with one log
// line. Message 18 also posts code 48 with the id.
TEST_F(GcAuthTest, FriendRecordsAreBounded) {
    vhtest::LogCapture log;
    const uint32_t dayMinute = (600u << 16) | 44000u;
    for (unsigned i = 0; i < GC_FRIEND_RECORDS_MAX + 5; ++i) {
        const std::vector<uint8_t> m =
            FriendRecordMessage(i % 2 ? 18 : 16, i, dayMinute, (uint8_t)i, L"Pal");
        EXPECT_EQ(GcApiOnAuthMessage(i % 2 ? 18 : 16, m.data()), 1);
    }
    EXPECT_EQ(GcApiGetFriendCount(), GC_FRIEND_RECORDS_MAX);
    EXPECT_EQ(log.Count(LOG_WARNING, L"GcApi: more than 1000 friend records"), 1u);
    const std::vector<gctest::Posted> posted = Posted();
    EXPECT_EQ(posted.size(), GC_FRIEND_RECORDS_MAX / 2);
    uint8_t id[GC_ID_BYTES];
    memset(id, 7, sizeof(id));
    uint8_t record[GC_FRIEND_RECORD_BYTES];
    ASSERT_TRUE(GcApiGetFriendRecord(id, record));
    EXPECT_EQ(gctest::LoadU32(record + 16), 7u);
    EXPECT_EQ(std::wstring((const wchar_t*)(record + 20)), L"Pal");
    uint64_t time;
    memcpy(&time, record + 104, 8);
    EXPECT_EQ(time, OsTimeFromDayMinute(dayMinute));
    id[0] = 1;
    EXPECT_FALSE(GcApiGetFriendRecord(id, record));
}

void StoreStream(uint32_t stream, const void* data, unsigned bytes) {
    HFile file = ArchiveOpenFile(nullptr, GC_AUTH_RECORDS_FILE_ID, stream, FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileHandleWrite(file, data, bytes));
    HandleClose(file);
}

// The last server is used while it is at most 43199 seconds old.
TEST_F(GcAuthTest, LastServerAge) {
    struct Case {
        int64_t age;
        bool kept;
    };
    const ExeAddress address = gctest::Address(L"10.1.2.3:6112");
    for (const Case& c : {Case{0, true}, Case{43199, true}, Case{43200, false},
                          Case{-5, true}, Case{90000, false}}) {
        SCOPED_TRACE(c.age);
        uint8_t record[28];
        memcpy(record, &address, 24);
        const uint32_t seconds = (uint32_t)(TimeGetSeconds() - c.age);
        memcpy(record + 24, &seconds, 4);
        StoreStream(GC_AUTH_LAST_SERVER_STREAM, record, sizeof(record));
        IGcAuthReset();
        const ExeAddress* loaded = GcAuthLoadLastServer();
        EXPECT_EQ(loaded->address, c.kept ? address.address : 0u);
        // Read once: a later change of the record is not seen.
        StoreStream(GC_AUTH_LAST_SERVER_STREAM, "short", 5);
        EXPECT_EQ(GcAuthLoadLastServer()->address, loaded->address);
    }
    // A saved server comes back with the current time.
    GcAuthSaveLastServer(&address);
    IGcAuthReset();
    EXPECT_EQ(GcAuthLoadLastServer()->address, address.address);
    // A failed connect forgets it.
    GcAuthConnProc(GC_PROC_CONNECT_FAILED, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(GcAuthLoadLastServer()->address, 0u);
}

const wchar_t* s_computerName = L"";
unsigned s_guids;
void ComputerName(unsigned chars, wchar_t* dest) {
    StrCopy(dest, s_computerName, chars);
}
bool NextGuid(uint8_t id[16]) {
    memset(id, 0, 16);
    id[0] = (uint8_t)++s_guids;
    return true;
}
bool NoGuid(uint8_t id[16]) {
    memset(id, 0x55, 16);
    return false;
}

// The machine id: a new one for each of the first computer names, then it
// stays, whatever the name.
TEST_F(GcAuthTest, MachineIdAcrossComputerNameChanges) {
    ArchiveDeleteFile(nullptr, GC_AUTH_RECORDS_FILE_ID);
    const GcAuthTestHooks hooks = {nullptr, ComputerName, NextGuid};
    GcAuthSetTestHooks(&hooks);
    s_guids = 0;
    struct Step {
        const wchar_t* name;
        uint8_t id;
    };
    const Step steps[] = {{L"ALPHA", 1}, {L"alpha", 1}, {L"BETA", 2}, {L"GAMMA", 3},
                          {L"DELTA", 3}, {L"ALPHA", 3}, {L"EPSILON", 3}};
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.name);
        s_computerName = s.name;
        IGcAuthReset();
        const uint8_t* id = GcAuthGetMachineId();
        EXPECT_EQ(id[0], s.id);
        // Worked out once per run.
        s_computerName = L"OTHER";
        EXPECT_EQ(GcAuthGetMachineId(), id);
        EXPECT_EQ(GcAuthGetMachineId()[0], s.id);
    }
    // No GUID: zeros, nothing stored.
    ArchiveDeleteFile(nullptr, GC_AUTH_RECORDS_FILE_ID);
    const GcAuthTestHooks none = {nullptr, ComputerName, NoGuid};
    GcAuthSetTestHooks(&none);
    IGcAuthReset();
    const uint8_t zero[16] = {};
    EXPECT_EQ(memcmp(GcAuthGetMachineId(), zero, 16), 0);
    EXPECT_FALSE(ArchiveFileExists(nullptr, GC_AUTH_RECORDS_FILE_ID, GC_AUTH_MACHINE_ID_STREAM));
}

// A message in its unpacked layout, field by field.
class Unpacked {
public:
    explicit Unpacked(uint32_t id) { U32(id); }
    Unpacked& U32(uint32_t v) { return Bytes(&v, 4); }
    Unpacked& U64(uint64_t v) { return Bytes(&v, 8); }
    Unpacked& Bytes(const void* p, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
        return *this;
    }
    // A variable block: its element count and a slot of maxBytes.
    Unpacked& Var(const std::vector<uint8_t>& data, size_t maxBytes) {
        U32((uint32_t)data.size());
        Bytes(data.data(), data.size());
        m_bytes.resize(m_bytes.size() + maxBytes - data.size());
        return *this;
    }
    const uint8_t* Data() const { return m_bytes.data(); }

private:
    std::vector<uint8_t> m_bytes;
};

std::vector<uint8_t> Products(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
    std::vector<uint8_t> out;
    for (const auto& [id, value] : pairs) {
        const uint32_t word = id | (uint32_t)value << 16;
        out.insert(out.end(), (const uint8_t*)&word, (const uint8_t*)&word + 4);
    }
    return out;
}

// Every failure the login client reports ends the login with code 14 and an
// error (its status words at offset 200), never a hung login; the
// secondary check posts code 205 and notification 6 is ignored. With no
// login waiting in the login client every notification is ignored.
TEST_F(GcAuthTest, LoginClientNotifications) {
    struct Case {
        uint32_t code;
        uint16_t status;
        uint32_t count;        // game accounts (code 4)
        uint32_t postedCode;   // 0: nothing posted
        uint32_t value;        // the error, or code 205's value
        const wchar_t* log;    // a line expected, or null
    };
    const Case cases[] = {
        {0, 42, 0, GC_RESULT_LOGIN, GC_ERROR_PORTAL_42, nullptr},
        {0, 7, 0, GC_RESULT_LOGIN, 7, nullptr},
        {1, 42, 0, GC_RESULT_LOGIN, 42, nullptr},
        {1, 0, 0, GC_NOTICE_SECONDARY_AUTH, 0x1234, nullptr},
        {2, 9, 0, GC_RESULT_LOGIN, 9, L"Portal login failure"},
        {4, 0, 0, GC_RESULT_LOGIN, GC_ERROR_NO_GAME_ACCOUNT,
         L"No Vh1 account associated with this portal account"},
        {4, 3, 0, GC_RESULT_LOGIN, GC_ERROR_ACCOUNT_LIST,
         L"No Vh1 account associated with this portal account"},
        {4, 0, 2, GC_RESULT_LOGIN, GC_ERROR_GAME_ACCOUNTS,
         L"Too many Vh1 accounts associated with this portal account (n=2)"},
        {5, 0, 0, GC_RESULT_LOGIN, GC_ERROR_PORTAL_NOTIFY,
         L"Unknown PortalNotify code = PORTAL_NOTIFY_MIGRATE_ACCOUNT"},
        {3, 0, 0, GC_RESULT_LOGIN, GC_ERROR_PORTAL_NOTIFY,
         L"Unknown PortalNotify code = PORTAL_NOTIFY_UNKNOWN_CODE"},
        {11, 0, 0, GC_RESULT_LOGIN, GC_ERROR_PORTAL_NOTIFY,
         L"Unknown PortalNotify code = PORTAL_NOTIFY_AUTHZ_REQUEST"},
        {16, 0, 0, GC_RESULT_LOGIN, GC_ERROR_PORTAL_NOTIFY,
         L"Unknown PortalNotify code = PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK"},
        {17, 0, 0, GC_RESULT_LOGIN, GC_ERROR_PORTAL_NOTIFY,
         L"Unknown PortalNotify code = PORTAL_NOTIFY_UNKNOWN_CODE"},
        {6, 0, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " status " << c.status);
        vhtest::LogCapture log;
        GcPortalNotifyData data = {};
        data.status[0] = c.status;
        data.status[1] = 0x1111;
        data.status[3] = 0x3333;
        if (c.code == 1)
            data.value = 0x1234;
        const wchar_t* const names[] = {L"one", L"two"};
        if (c.code == 4) {
            data.list.names = names;
            data.list.count = c.count;
        }
        // Without a login in the login client the notification is dropped.
        IGcApiSetLoginInPortal(false);
        GcApiPortalNotify(c.code, 0, &data);
        EXPECT_TRUE(Posted().empty());
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"GcApi: login client notification " +
                                                std::to_wstring(c.code) + L" without a login ignored"),
                  1u);
        IGcApiSetLoginInPortal(true);
        GcApiPortalNotify(c.code, 0, &data);
        const std::vector<gctest::Posted> posted = Posted();
        if (!c.postedCode) {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].code, c.postedCode);
        ASSERT_GE(posted[0].data.size(), 4u);
        EXPECT_EQ(gctest::LoadU32(posted[0].data.data()), c.value);
        if (c.postedCode == GC_RESULT_LOGIN) {
            ASSERT_EQ(posted[0].data.size(), sizeof(GcLoginResult));
            GcLoginResult r;
            memcpy(&r, posted[0].data.data(), sizeof(r));
            EXPECT_EQ(r.portalStatus[0], c.status);
            EXPECT_EQ(r.portalStatus[1], 0x1111);
            EXPECT_EQ(r.portalStatus[3], 0x3333);
            EXPECT_EQ(r.accessMask, 0u);
        }
        if (c.log) {
            EXPECT_EQ(log.Count(c.code == 2 ? LOG_WARNING : LOG_DIAGNOSTIC, c.log), 1u);
        }
    }
}

// Without the login client a login ends at once with error 248.
TEST_F(GcAuthTest, LoginWithoutTheLoginClient) {
    GcConnStartAuth(0, nullptr);
    GcApiRequestValidation();
    Posted();
    GcApiLogin(L"a@b.c", L"secret", nullptr);
    const std::vector<gctest::Posted> posted = Posted();
    // The pending request is cancelled first.
    EXPECT_EQ(Errors(posted, GC_RESULT_VALIDATION), std::vector<uint32_t>{GC_ERROR_CANCELLED});
    EXPECT_EQ(Errors(posted, GC_RESULT_LOGIN), std::vector<uint32_t>{GC_ERROR_NO_PORTAL});
    EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
    // So does a second factor; the game account list is empty.
    EXPECT_EQ(GcApiLoginSecondaryAuth(L"246810", 0), GC_ERROR_NO_PORTAL);
    EXPECT_EQ(Errors(Posted(), GC_RESULT_LOGIN), std::vector<uint32_t>{GC_ERROR_NO_PORTAL});
    GcPortalNotifyData list;
    memset(&list, 0xFF, sizeof(list));
    EXPECT_EQ(GcApiGetGameAccountList(&list), GC_ERROR_NO_PORTAL);
    EXPECT_EQ(list.list.count, 0u);
}

// New masks and products: the account type's grants on bit 62, code 26, and
// the products searched after sorting; logout forgets the masks.
TEST_F(GcAuthTest, MasksProductsAndLogout) {
    constexpr uint64_t BIT_62 = 1ull << 62;
    struct Case {
        uint32_t accountType;
        uint64_t access;
        uint64_t effectiveAccess;
        uint64_t effectiveFeature;  // received: 0x100
    };
    const Case cases[] = {
        {12, BIT_62, BIT_62 | 0x2D, 0x100},
        {10, BIT_62 | 0x40, BIT_62 | 0x6D, 0x100},
        {3, BIT_62, BIT_62 | 0x3F, 0x100 | 1ull << 17 | 1ull << 32},
        {12, 0x10, 0x10, 0x100},
        {3, 0x10, 0x10, 0x100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.accountType << " access " << c.access);
        IGcApiSetAccountType(c.accountType);
        const Unpacked m = Unpacked(GC_AUTH_RECV_MASKS)
                               .U32(0)
                               .U64(c.access)
                               .U64(0x100)
                               .Var(Products({{89, 3}, {4, 40}, {300, 7}, {12, 9}}), 200);
        EXPECT_EQ(GcApiOnAuthMessage(GC_AUTH_RECV_MASKS, m.Data()), 1);
        EXPECT_EQ(GcApiGetAccessMask(0), c.access);
        EXPECT_EQ(GcApiGetFeatureMask(0), 0x100u);
        EXPECT_EQ(GcApiGetAccessMask(1), c.effectiveAccess);
        EXPECT_EQ(GcApiGetFeatureMask(1), c.effectiveFeature);
        const std::vector<gctest::Posted> posted = Posted();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].code, GC_NOTICE_MASKS);
        EXPECT_TRUE(posted[0].data.empty());
    }
    const std::pair<uint32_t, uint32_t> products[] = {{89, 3}, {4, 40}, {300, 7}, {12, 9},
                                                      {5, 0},  {0, 0},  {999, 0}};
    for (const auto& [id, value] : products) {
        EXPECT_EQ(GcApiGetProductValue(id), value) << id;
    }
    GcApiLogout();
    EXPECT_EQ(GcApiGetAccessMask(0), 0u);
    EXPECT_EQ(GcApiGetAccessMask(1), 0u);
    EXPECT_EQ(GcApiGetFeatureMask(1), 0u);
    EXPECT_EQ(GcApiGetProductValue(89), 0u);
    const std::vector<gctest::Posted> posted = Posted();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].code, GC_CODE_SESSION_CHANGED);
    EXPECT_EQ(gctest::LoadU32(posted[0].data.data()), 0u);
}

// A territory change takes message 9 even before its request went: the
// reply's values replace the game type and b, and code 29 then code 43
// follow; the territory becomes current. -3 names the current territory.
TEST_F(GcAuthTest, TerritoryChangeTakesItsReplyEarly) {
    GcConnStartAuth(0, nullptr);  // the request cannot go yet
    GcApiSetTerritoryValue(17);
    GcApiSetTerritoryValue(-3);
    EXPECT_EQ(GcApiGetTerritory(), 17u);
    uint8_t id[GC_ID_BYTES];
    uint8_t block[GC_ID_BYTES];
    memset(id, 0xA1, sizeof(id));
    memset(block, 0xB2, sizeof(block));
    IGcApiSetNextTransId(40);
    GcApiChangeTerritory(2, 5, 6, -3, L"Hero", id, block, 8);
    EXPECT_EQ(IGcApiGetTransactionCount(), 1u);
    ExeAddress address = gctest::Address(L"10.1.2.3:7000");
    const Unpacked m = Unpacked(GC_AUTH_RECV_TERRITORY)
                           .U32(40)
                           .U32(34)
                           .U32(35)
                           .Bytes(&address, sizeof(address))
                           .U32(36);
    EXPECT_EQ(GcApiOnAuthMessage(GC_AUTH_RECV_TERRITORY, m.Data()), 1);
    GcApiRunTransactions();
    const std::vector<gctest::Posted> posted = Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].code, GC_RESULT_TERRITORY);
    EXPECT_EQ(posted[1].code, GC_CODE_SESSION_CHANGED);
    const std::vector<uint8_t>& d = posted[0].data;
    ASSERT_EQ(d.size(), 4u * 6 + 16 + 16 + 24 + 4);
    const uint32_t words[] = {0, 34, 35, 6, 17, 8};
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(gctest::LoadU32(d.data() + 4 * i), words[i]) << i;
    }
    EXPECT_EQ(std::vector<uint8_t>(d.begin() + 24, d.begin() + 40), std::vector<uint8_t>(16, 0xA1));
    EXPECT_EQ(std::vector<uint8_t>(d.begin() + 40, d.begin() + 56), std::vector<uint8_t>(16, 0xB2));
    EXPECT_EQ(memcmp(d.data() + 56, &address, sizeof(address)), 0);
    EXPECT_EQ(gctest::LoadU32(d.data() + 80), 36u);
    wchar_t name[GC_NAME_CHARS];
    uint8_t current[GC_ID_BYTES];
    GcApiGetCurrentCharacter(name, current);
    EXPECT_EQ(std::wstring(name), L"Hero");
    EXPECT_EQ(memcmp(current, id, sizeof(id)), 0);
    EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
}

// The login's list of characters in the log: the count of listed ones and
// their names, deleted ones left out, control characters shown as '?' and
// the line cut short with "..." when the next name does not fit.
TEST(GcApiCharacterListText, NamesTheListedCharacters) {
    auto entry = [](const wchar_t* name, uint32_t deletion) {
        GcCharSummary c = {};
        c.deletion = deletion;
        StrCopy(c.name, name, GC_NAME_CHARS);
        return c;
    };
    const GcCharSummary three[] = {entry(L"Aldric Varn", 0), entry(L"Gone", 3600), entry(L"Mira Holt", 0),
                                   entry(L"Line\nBreak\x7F", 0)};
    const GcCharSummary full[] = {entry(L"Nineteen characters", 0), entry(L"Nineteen character2", 0)};
    const struct {
        const GcCharSummary* list;
        unsigned count;
        unsigned chars;
        unsigned listed;
        const wchar_t* text;
    } cases[] = {
        {nullptr, 0, 16, 0, L""},
        {three, 1, 64, 1, L"Aldric Varn"},
        {three, 4, 64, 3, L"Aldric Varn, Mira Holt, Line?Break?"},
        {three + 1, 1, 64, 0, L""},
        // A name goes in while it leaves room for "..." and the terminator:
        // 19 + 2 + 19 + 4 characters.
        {full, 2, 44, 2, L"Nineteen characters, Nineteen character2"},
        {full, 2, 43, 2, L"Nineteen characters..."},
        {full, 2, 22, 2, L"..."},
    };
    for (const auto& c : cases) {
        wchar_t out[64];
        wmemset(out, L'#', 64);
        EXPECT_EQ(IGcApiCharacterListText(c.list, c.count, out, c.chars), c.listed) << c.text;
        EXPECT_EQ(std::wstring(out), c.text) << c.chars;
    }
}

}  // namespace

namespace {

// Account creation has no request in the auth protocol: the call answers at
// once with its client error, sends nothing and wipes the password.
TEST_F(GcAuthTest, AccountCreationAnswersAtOnceAndWipesThePassword) {
    wchar_t password[101] = L"secret-password";
    GcApiCreateAccount(L"new@example.test", password, 101);
    for (wchar_t c : password)
        ASSERT_EQ(c, 0);
    EXPECT_EQ(IGcApiGetTransactionCount(), 0u);
    const std::vector<gctest::Posted> posted = Posted();
    EXPECT_EQ(Errors(posted, GC_RESULT_CREATE_ACCOUNT), std::vector<uint32_t>{GC_ERROR_CREATE_ACCOUNT_WEB_ONLY});
    EXPECT_TRUE(FakeNet::connects.empty());
}

}  // namespace
