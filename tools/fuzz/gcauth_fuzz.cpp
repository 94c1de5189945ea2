// The auth and game connections over hostile server bytes, through their real
// connection procedures and receive handlers: an auth connection (with a
// few transactions of every shape waiting for their replies, ids 1 to 9) and
// a game connection (waiting for the play request's key exchange), each fed
// the enciphered stream of the input's clear bytes. Nothing may read or
// write out of bounds or assert; every posted result is read whole.
//
// Input: a byte choosing the connection (bit 0: the game's, else the
// auth's), a count byte n (mod 16) and n 16-bit split points, then the clear
// bytes of the server's messages.
//
// The services beneath that the native build leaves out (the event queue
// and timers, the socket connections and the router, the data archive, the
// agents and graphics counters) are small in-memory stand-ins here.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/os/host/hostfile.h"
#include "base/os/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/services/bignum.h"
#include "engine/event/event.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/gcsrv.h"
#include "game/net/cli/gcsrv_int.h"
#include "game/net/cli/win32/gcportal.h"
#include "game/param/param.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgconn.h"
#include "tools/fuzz/fuzz_input.h"

// ---------------------------------------------------------------------------
// Stand-ins of the services beneath.

struct EventContext {
    int unused;
};
namespace {
EventContext s_context;
std::vector<uint8_t> s_posted;  // the last payload posted
}  // namespace

EventContext* EventContextGet() {
    return &s_context;
}
bool EventPostMessage(EventContext*, uint32_t, uint32_t, const void* data, uint32_t bytes) {
    // Copied, so every byte is read: the payload must be whole.
    const uint8_t* p = static_cast<const uint8_t*>(data);
    s_posted.assign(p, p + bytes);
    return true;
}
void EventSetTimer(float, EventHandler, uint32_t) {}
void EventKillTimer(EventHandler, uint32_t) {}
void EventContextDrainQueue(EventContext*, bool) {}
void EventRegisterHandler(uint32_t, EventHandler, int32_t) {}
void EventUnregisterHandler(uint32_t, EventHandler) {}

void GcConnInit(EventContext*, uint32_t) {}
bool GcConnStartAuth(uint32_t, const ExeAddress*) {
    return false;
}
void GcConnConnectGame(const ExeAddress*, const void*, uint32_t) {}
void GcConnDisconnect(uint32_t) {}
int32_t GcConnGetAuthProgress() {
    return 58;
}
void GcConnShutdown() {}
void GcConnWaitIdle() {}
void GcSrvInit() {}
void GcSrvShutdown() {}
void GcSrvDisconnectAll() {}
void GcSrvDestroyAll() {}

void AgentSetTrackerSink(void*) {}
void GcAgentRegister() {}
void GcConnSetFqdn(bool) {}
bool GcPortalLoad(const wchar_t*, uint32_t, bool* needsElevation) {
    *needsElevation = false;
    return false;
}
void GcPortalUnload() {}
bool GcPortalIsLoaded() {
    return false;
}
void GcPortalStartCleanup() {}
void GcPortalCancelLogin() {}
void GcPortalSetLanguage(uint32_t) {}
// Never reached while the login client is not loaded.
void GcPortalRegisterNotify(GcPortalNotifyProc, uint32_t) {}
uint32_t GcPortalLogin(const wchar_t*, const wchar_t*) {
    return 0;
}
uint32_t GcPortalLoginSecondaryAuth(const wchar_t*, uint32_t) {
    return 0;
}
const uint8_t* GcPortalGetUserId() {
    static const uint8_t id[16] = {};
    return id;
}
uint32_t GcPortalListGameAccounts(const char*) {
    return 0;
}
uint32_t GcPortalRequestGameToken(const char*) {
    return 0;
}
uint32_t GcPortalGetGameAccountList(GcPortalNotifyData*) {
    return 0;
}
uint32_t ParamGetFlag(uint32_t) {
    return 0;
}
const wchar_t* ParamGetString(uint32_t) {
    return L"";
}
int ParamSetFlag(uint32_t, uint32_t) {
    return 1;
}
uint32_t GrPerfGetCounter(uint32_t, uint32_t) {
    return 30;
}

void OsGetUserName(unsigned chars, wchar_t* dest) {
    if (chars)
        dest[0] = 0;
}
void OsGetComputerName(unsigned chars, wchar_t* dest) {
    if (chars)
        dest[0] = 0;
}
bool OsCreateGuid(OsGuid* out) {
    memset(out, 1, sizeof(*out));
    return true;
}
uint64_t OsTimeFromDayMinute(uint32_t packed) {
    return (uint64_t)packed * 600000000ull;
}

// The archive's streams as host files named by id and stream.
namespace {
std::wstring StreamPath(uint32_t fileId, uint32_t stream) {
    return L"archive:" + std::to_wstring(fileId) + L":" + std::to_wstring(stream);
}
}  // namespace
HFile ArchiveOpenFile(HArchive, uint32_t fileId, uint32_t stream, uint32_t flags,
                      uint32_t* error) {
    return FileHandleOpen(StreamPath(fileId, stream).c_str(), flags, error);
}
HFile FileHandleOpenId(uint32_t fileId, uint32_t flags, uint32_t* error) {
    return ArchiveOpenFile(nullptr, fileId, 0, flags, error);
}
bool ArchiveDeleteFile(HArchive, uint32_t) {
    return true;
}

// Every connection agrees on its key with two 512-bit powers modulo the
// built-in prime, on values no input steers (the built-in parameters and the
// connect record's private value): two thirds of a run's time when every run
// computed them. The link sends the library's calls of CBigNum::PowMod here
// (-Wl,--wrap). A power modulo that prime is computed by the real code in its
// first runs (under the same sanitizers, and counted for coverage: libFuzzer
// counts none from the process's first, empty run), must come out the same
// each time, and is then answered from the kept result. Every other power
// (the purchase encryption's, with its random seed) is computed each time.
extern "C" void __real__ZN7CBigNum6PowModERKS_S1_S1_(CBigNum* self, const CBigNum* base,
                                                     const CBigNum* exponent,
                                                     const CBigNum* modulus);

namespace {

constexpr unsigned PRIME_BYTES = 64;
constexpr unsigned COMPUTE_RUNS = 16;

struct KeptPower {
    uint8_t base[PRIME_BYTES], exponent[PRIME_BYTES], result[PRIME_BYTES];
    unsigned baseBytes, exponentBytes, resultBytes;
    unsigned computed;
};
KeptPower s_kept[4];
unsigned s_keptCount;

// The kept power of base and exponent modulo the key-agreement prime (a new
// one when there is room), or null.
KeptPower* Kept(const CBigNum& base, const CBigNum& exponent, const CBigNum& modulus) {
    unsigned paramBytes = 0, modulusBytes = 0, baseBytes = 0, exponentBytes = 0;
    const uint8_t* params = static_cast<const uint8_t*>(MsgGetKeyParams(&paramBytes));
    const void* m = modulus.GetData(&modulusBytes);
    const void* b = base.GetData(&baseBytes);
    const void* e = exponent.GetData(&exponentBytes);
    if (paramBytes < 8 + PRIME_BYTES || modulusBytes != PRIME_BYTES ||
        memcmp(m, params + 8, PRIME_BYTES) || !baseBytes || baseBytes > PRIME_BYTES ||
        !exponentBytes || exponentBytes > PRIME_BYTES)
        return nullptr;
    for (unsigned i = 0; i < s_keptCount; ++i) {
        KeptPower& kept = s_kept[i];
        if (kept.baseBytes == baseBytes && kept.exponentBytes == exponentBytes &&
            !memcmp(kept.base, b, baseBytes) && !memcmp(kept.exponent, e, exponentBytes))
            return &kept;
    }
    if (s_keptCount == sizeof(s_kept) / sizeof(s_kept[0]))
        return nullptr;
    KeptPower& kept = s_kept[s_keptCount++];
    memcpy(kept.base, b, baseBytes);
    memcpy(kept.exponent, e, exponentBytes);
    kept.baseBytes = baseBytes;
    kept.exponentBytes = exponentBytes;
    kept.computed = 0;
    return &kept;
}

}  // namespace

extern "C" void __wrap__ZN7CBigNum6PowModERKS_S1_S1_(CBigNum* self, const CBigNum* base,
                                                     const CBigNum* exponent,
                                                     const CBigNum* modulus) {
    KeptPower* kept = Kept(*base, *exponent, *modulus);
    if (kept && kept->computed >= COMPUTE_RUNS) {
        self->SetBytes(kept->resultBytes, kept->result);
        return;
    }
    __real__ZN7CBigNum6PowModERKS_S1_S1_(self, base, exponent, modulus);
    if (!kept)
        return;
    unsigned bytes = 0;
    const void* result = self->GetData(&bytes);
    FUZZ_CHECK(bytes && bytes <= PRIME_BYTES);
    if (kept->computed++ == 0) {
        memcpy(kept->result, result, bytes);
        kept->resultBytes = bytes;
    }
    FUZZ_CHECK(bytes == kept->resultBytes && !memcmp(result, kept->result, bytes));
}

// ---------------------------------------------------------------------------

namespace {

struct Setup {
    Setup() {
        GcAuthRegister();
        GcGameRegister();
    }
};

// The transactions that wait for replies: every reply shape has a taker.
void StartTransactions() {
    static const uint32_t ids[] = {1, 2};
    static const uint32_t values[5] = {1, 2, 3, 4, 5};
    static const wchar_t* const texts[16] = {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h",
                                             L"i", L"j", L"k", L"l", L"m", L"n", L"o", L"p"};
    static const wchar_t* const card[GC_CARD_TEXTS] = {L"1", L"2", L"3", L"4", L"5",
                                                       L"4111111111111111", L"6", L"1/27",
                                                       L"7", L"8", L"9", L"10", L"11", L"123"};
    GcApiQueryAccountContent();        // 1
    GcApiQueryDistrictCounts(1, 2, 3);  // 2
    GcApiStoreGetCatalogue(0);          // 3
    GcApiStorePurchaseByCard(2, ids, ids, values, card);  // 4
    GcApiStoreSetCart(2, ids, ids);     // 5
    GcApiStoreGetValues(1, 2);          // 6
    GcApiStoreGetCharacterScreenValue();  // 7
    GcApiSetFriend(L"Me", L"Pal", 1);   // 8
    GcApiStoreSetAccountDetails(values, texts);  // 9
}

void Feed(uint32_t protocol, const std::vector<size_t>& splits, std::vector<uint8_t> stream) {
    GcConnectRecord record = {};
    record.protocol = protocol;
    record.connectionId = 7;
    for (unsigned k = 0; k < sizeof(record.privateValue); ++k)
        record.privateValue[k] = (uint8_t)(k + 1);
    const GcConnProc proc = protocol == GC_PROTOCOL_AUTH ? GcAuthConnProc : GcGameConnProc;
    if (protocol == GC_PROTOCOL_GAME)
        GcApiPlay(1, 2, &record.address, 3, 4, 5);
    void* object = nullptr;
    FUZZ_CHECK(proc(GC_PROC_CONNECTED, nullptr, sizeof(record), &record, &object));
    FUZZ_CHECK(object);
    // The key reply, with a zero body: the stream key is the agreed value.
    uint8_t reply[22] = {1, 22};
    MsgConn* mc = protocol == GC_PROTOCOL_AUTH ? IGcAuthGetMsgConn(object) : GcGameGetConnection();
    FUZZ_CHECK(mc);
    bool ok = proc(GC_PROC_DATA, nullptr, sizeof(reply), reply, &object);
    FUZZ_CHECK(ok);
    if (protocol == GC_PROTOCOL_AUTH)
        StartTransactions();
    // The server's side of the cipher, from the connection's agreed value.
    {
        MsgCipher server;
        IMsgCipherInit(&server, 20, IMsgConnGetAgreed(mc));
        IMsgCipherProcess(&server, (unsigned)stream.size(), stream.data(), stream.data());
    }
    size_t at = 0;
    std::vector<size_t> points = splits;
    std::sort(points.begin(), points.end());
    for (size_t k = 0; k <= points.size() && ok; ++k) {
        const size_t to = k < points.size() ? std::min(points[k], stream.size()) : stream.size();
        if (to < at)
            continue;
        ok = proc(GC_PROC_DATA, nullptr, (uint32_t)(to - at), stream.data() + at, &object);
        GcApiRunTransactions();
        at = to;
    }
    proc(GC_PROC_CLOSED, nullptr, 0, nullptr, &object);
    GcApiRunTransactions();
    proc(GC_PROC_DESTROY, nullptr, 0, nullptr, &object);
    FUZZ_CHECK(!object);
    IGcApiReset();
    IGcAuthReset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    CFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    std::vector<size_t> splits;
    for (unsigned n = in.Byte() % 16; n; --n)
        splits.push_back(in.U16());
    Feed(mode & 1 ? GC_PROTOCOL_GAME : GC_PROTOCOL_AUTH, splits, in.Rest());
    return 0;
}
