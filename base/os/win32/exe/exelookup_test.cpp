/*
 * Checks address parsing, printing, comparison and layout on fixed texts, and host-name lookups by
 * resolving localhost for real. The address tests build their records with AddrFromString, so a
 * parsing error shows up in the others too. The lookup tests share one path: a test resets a
 * static recorder, points s_lookupRecorder at it, starts lookups with RecordLookup as their
 * procedure and waits for the recorder's event. The calls arrive on the lookup thread, so what
 * they saw passes to the test under the recorder's mutex.
 */
#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/exesocket.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/os/win32/exe/exe_test.h"
#include "testsupport/vh_test.h"

namespace {

// Ip(10, 1, 2, 3) makes 0x0A010203 in host order, and htonl stores it as the bytes 10, 1, 2, 3,
// the order ExeAddress keeps.
uint32_t Ip(unsigned a, unsigned b, unsigned c, unsigned d) {
    return htonl((a << 24) | (b << 16) | (c << 8) | d);
}

TEST(AddrFromString, AcceptsAndRefuses) {
    struct Case {
        const wchar_t* text;
        int ok;
        uint32_t address;  // network order
        uint32_t port;     // host order
    };
    // Each number picks its own base: in the fourth case 0x0A is 10, octal 010 is 8, and port 0x50
    // is 80. The port 99999999999 saturates at 0x1000000 while being read, so the 65535 limit
    // refuses it.
    const Case cases[] = {
        {L"10.1.2.3:80", 1, Ip(10, 1, 2, 3), 80},
        {L" \t10.1.2.3", 1, Ip(10, 1, 2, 3), 6112},  // leading white space, default port
        {L"10.1", 1, Ip(10, 1, 0, 0), 6112},          // missing low bytes are 0
        {L"0x0A.010.0xff.7:0x50", 1, Ip(10, 8, 255, 7), 80},
        {L"127.0.0.1 trailing", 1, Ip(127, 0, 0, 1), 6112},
        {L"0.0.0.0", 0, 0, 0},
        {L"10.1.2.3.4", 0, 0, 0},
        {L"256.1.2.3", 0, 0, 0},
        {L"10.1.2.3:0", 0, 0, 0},
        {L"10.1.2.3:70000", 0, 0, 0},
        {L"10.1.2.3:99999999999", 0, 0, 0},
        {L"10..2.3", 0, 0, 0},
        {L"10.1.2.", 0, 0, 0},
        {L"a.b.c.d", 0, 0, 0},
        {L"", 0, 0, 0},
        {L"10.1.2.3:", 0, 0, 0},
        {L"10.1.2.3:80x", 0, 0, 0},
        {L"10.1x", 0, 0, 0},
        {L"09.1.2.3", 0, 0, 0},  // 9 is no octal digit
    };
    for (const Case& c : cases) {
        ExeAddress addr;
        // The fill makes untouched bytes visible: a refused text must still leave the record
        // zeroed, not merely unwritten.
        memset(&addr, 0xCC, sizeof(addr));
        const int ok = AddrFromString(&addr, c.text, 6112);
        SCOPED_TRACE(testing::Message() << std::string(c.text, c.text + wcslen(c.text)));
        ASSERT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_EQ(addr.family, 2u);
            EXPECT_EQ(addr.address, c.address);
            EXPECT_EQ(AddrGetPort(&addr), c.port);
            for (uint8_t byte : addr.zero)
                EXPECT_EQ(byte, 0u);
        } else {
            // AddrFromString zeroes the record first and stores its fields only after the last
            // check, so no refusal leaves a partial address behind.
            const ExeAddress zero = {};
            EXPECT_EQ(memcmp(&addr, &zero, sizeof(addr)), 0);
        }
    }
    ExeAddress addr;
    EXPECT_EQ(AddrFromString(&addr, L"10.1.2.3", 0), 0);  // no port at all
    EXPECT_ASSERTS(AddrFromString(nullptr, L"1.2.3.4", 1), "addr");
    EXPECT_ASSERTS(AddrFromString(&addr, nullptr, 1), "str");
}

// IExeSocketConnect copies an ExeAddress straight over a sockaddr_in for connect, so the two must
// agree byte for byte.
TEST(AddrFromString, IsWinsockLayout) {
    ExeAddress addr;
    ASSERT_EQ(AddrFromString(&addr, L"10.1.2.3:80", 0), 1);
    sockaddr_in in;
    memcpy(&in, &addr, sizeof(in));
    EXPECT_EQ(in.sin_family, AF_INET);
    EXPECT_EQ(ntohs(in.sin_port), 80u);
    EXPECT_EQ(in.sin_addr.s_addr, inet_addr("10.1.2.3"));
}

TEST(AddrToString, PrintsBothFormats) {
    ExeAddress addr;
    ASSERT_EQ(AddrFromString(&addr, L"10.1.2.3:80", 0), 1);
    wchar_t text[32];
    EXPECT_EQ(AddrToString(&addr, text, 32, ADDR_FORMAT_ADDRESS_AND_PORT), 11u);
    EXPECT_STREQ(text, L"10.1.2.3:80");
    EXPECT_EQ(AddrToString(&addr, text, 32, ADDR_FORMAT_ADDRESS), 8u);
    EXPECT_STREQ(text, L"10.1.2.3");
    // The format indexes a table of two strings, so 2 is the first value refused.
    EXPECT_ASSERTS(AddrToString(&addr, text, 32, 2), "format < arrsize(s_fmts)");
    EXPECT_ASSERTS(AddrToString(&addr, nullptr, 32, 0), "str");
}

TEST(AddrCompare, OrdersByStoredWords) {
    ExeAddress a, b, c;
    ASSERT_EQ(AddrFromString(&a, L"10.1.2.3:80", 0), 1);
    ASSERT_EQ(AddrFromString(&b, L"10.1.2.3:81", 0), 1);
    ASSERT_EQ(AddrFromString(&c, L"10.1.2.4:80", 0), 1);
    EXPECT_EQ(AddrCompare(&a, &a), 0);
    // Equal addresses fall back to the stored ports, unswapped: on a little-endian machine 80 is
    // 0x5000 and 81 is 0x5100, which gives -256 rather than -1.
    EXPECT_EQ(AddrCompare(&a, &b), (int)a.port - (int)b.port);
    EXPECT_NE(AddrCompare(&a, &b), 0);
    // Stored in network order: 10.1.2.3 and 10.1.2.4 differ in the highest
    // byte of the little-endian word.
    EXPECT_EQ(AddrCompare(&a, &c), a.address < c.address ? -1 : 1);
    EXPECT_EQ(AddrCompare(&c, &a), -AddrCompare(&a, &c));
    EXPECT_TRUE(AddrSameHost(&a, &b));
    EXPECT_FALSE(AddrSameHost(&a, &c));
    AddrSetPort(6112, &a);
    EXPECT_EQ(AddrGetPort(&a), 6112u);
    EXPECT_EQ(a.port, htons(6112));
}

// What one lookup procedure call saw.
struct LookupResult {
    std::wstring name;
    // A copy, because EndLookup frees its array as soon as the procedure returns.
    std::vector<ExeAddress> addresses;
    DWORD thread;
    void* param;
};

// The mutex guards results and expected, which the test and the lookup thread both use.
struct LookupRecorder {
    std::mutex mutex;
    std::vector<LookupResult> results;
    exetest::Event done;
    size_t expected = 1;

    // Ready for a test that waits for `calls` calls (the recorders are
    // static and serve every repetition of a test).
    void Reset(size_t calls) {
        std::lock_guard<std::mutex> lock(mutex);
        results.clear();
        // A signal left from an earlier repetition would end the next wait before its calls had
        // come.
        ResetEvent(done.handle);
        expected = calls;
    }
};
// RecordLookup follows this pointer before it holds any lock, so it must be set before a lookup
// starts and stay put until the awaited calls have come; a call after it is nulled would
// dereference null.
LookupRecorder* s_lookupRecorder;

void RecordLookup(void* param, const wchar_t* name, unsigned count, const ExeAddress* addresses) {
    std::lock_guard<std::mutex> lock(s_lookupRecorder->mutex);
    // A failed or cancelled lookup passes count 0 and a null array, which gives an empty vector.
    s_lookupRecorder->results.push_back(
        {name, std::vector<ExeAddress>(addresses, addresses + count), GetCurrentThreadId(), param});
    if (s_lookupRecorder->results.size() == s_lookupRecorder->expected)
        s_lookupRecorder->done.Set();
}

TEST(AddrLookup, LocalhostKeepsTheNamedPort) {
    // Static: the lookup thread may still be leaving the recorder's lock
    // after the test has seen the call it waited for.
    static LookupRecorder recorder;
    recorder.Reset(1);
    s_lookupRecorder = &recorder;
    const uint32_t startedBefore = IoPerfGetCounter(IOPERF_LOOKUPS_STARTED);
    int param = 0;
    uint32_t id = 0;
    AddrLookup(&id, RecordLookup, L"localhost:6112", 80, &param);
    // Ids start odd and grow by 2, so they never become 0, which AddrLookupCancel takes to mean
    // every lookup of the procedure.
    EXPECT_EQ(id & 1, 1u);
    EXPECT_EQ(IoPerfGetCounter(IOPERF_LOOKUPS_STARTED), startedBefore + 1);
    ASSERT_TRUE(recorder.done.Wait());

    std::lock_guard<std::mutex> lock(recorder.mutex);
    ASSERT_EQ(recorder.results.size(), 1u);
    const LookupResult& result = recorder.results[0];
    // The port is cut off only in the copy given to Winsock; the procedure gets the name as the
    // caller wrote it.
    EXPECT_EQ(result.name, L"localhost:6112");
    EXPECT_EQ(result.param, &param);
    EXPECT_NE(result.thread, GetCurrentThreadId());
    ASSERT_FALSE(result.addresses.empty());
    bool loopback = false;
    for (const ExeAddress& addr : result.addresses) {
        EXPECT_EQ(addr.family, 2u);
        // The port after the colon wins over the default of 80.
        EXPECT_EQ(AddrGetPort(&addr), 6112u);
        loopback |= addr.address == Ip(127, 0, 0, 1);
    }
    EXPECT_TRUE(loopback);
    s_lookupRecorder = nullptr;
}

TEST(AddrLookup, IdsAreOddAndDistinctAndCancelEndsEachOnce) {
    static LookupRecorder recorder;
    recorder.Reset(3);
    s_lookupRecorder = &recorder;
    uint32_t ids[3];
    for (uint32_t& id : ids)
        AddrLookup(&id, RecordLookup, L"localhost", 80, nullptr);
    EXPECT_EQ(ids[1], ids[0] + 2);
    EXPECT_EQ(ids[2], ids[1] + 2);
    // Whether each was answered first or cancelled, each ends exactly once;
    // a cancelled one carries no addresses, an answered one port 80.
    AddrLookupCancel(RecordLookup, 0);
    ASSERT_TRUE(recorder.done.Wait());

    // A further lookup as a barrier: the thread has handled everything posted
    // before it, so a second call for any of the three would show by now.
    static LookupRecorder barrier;
    barrier.Reset(1);
    s_lookupRecorder = &barrier;
    AddrLookup(nullptr, RecordLookup, L"localhost", 80, nullptr);
    ASSERT_TRUE(barrier.done.Wait());
    EXPECT_EQ(recorder.results.size(), 3u);
    for (const LookupResult& result : recorder.results) {
        for (const ExeAddress& addr : result.addresses)
            EXPECT_EQ(AddrGetPort(&addr), 80u);
    }
    s_lookupRecorder = nullptr;
}

TEST(AddrLookup, NullArgumentsAreFatal) {
    EXPECT_ASSERTS(AddrLookup(nullptr, nullptr, L"localhost", 80, nullptr), "lookupProc");
    EXPECT_ASSERTS(AddrLookup(nullptr, RecordLookup, nullptr, 80, nullptr), "name");
}

}  // namespace
