// The state the client connection API's files share (gcapi.cpp: transactions
// and results; gcapirequest.cpp: the requests; gcapirecv.cpp: the auth
// server's replies; gcapisession.cpp: the login and the account session): the
// transaction record, its kinds, the account session and the helpers that
// reach them. Only those files include this header. Game thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/os/exesocket.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcapi_int.h"
#include "net/gamelib/gmdigest.h"

// Transaction type bits: every kind, the play group (kinds 14, 15, 16), and a
// request that ends the session while it runs.
constexpr uint32_t GC_TRANS_TYPE_ALL = 0x80000000;
constexpr uint32_t GC_TRANS_TYPE_PLAY_GROUP = 0x40000000;  // kinds 14, 15, 16
constexpr uint32_t GC_TRANS_TYPE_ENDS_SESSION = 0x10000000;
// Masks of GcApiCancelMatching: the bit that also ends the game connection,
// and what a login, a play request and a logout cancel.
constexpr uint32_t GC_TRANS_MASK_END_GAME = 0x20000000;
constexpr uint32_t GC_TRANS_MASK_LOGIN = 0xDFFFFFFF;
constexpr uint32_t GC_TRANS_MASK_PLAY = 0x60000000;
constexpr uint32_t GC_TRANS_MASK_LOGOUT = 0xFFFFFFFF;
constexpr unsigned GC_CARD_CLEAR_CHARS = 4;     // matrix card characters kept in clear
constexpr uint32_t GC_GAME_TYPE_RETURN = 11;    // the game type of a return to the territory
constexpr int32_t GC_TERRITORY_CURRENT = -3;    // a territory argument: the current one
constexpr unsigned GC_PRODUCTS_MAX = 50;        // product values a message carries at most
constexpr unsigned GC_HELLO_WORDS = 16;         // words of the game connection's hello

enum : uint32_t {
    GC_TRANS_STATE_NEW = 0,
    GC_TRANS_STATE_DONE = 1,
    GC_TRANS_STATE_CONNECTING = 2,
    GC_TRANS_STATE_WAITING = 3,
};

enum : uint32_t {
    GC_TRANS_KIND_LOGIN = 1,
    GC_TRANS_KIND_CHANGE_EMAIL = 2,
    GC_TRANS_KIND_VALIDATION = 3,
    GC_TRANS_KIND_PASSWORD_RESET = 4,
    GC_TRANS_KIND_CHANGE_PASSWORD = 5,
    GC_TRANS_KIND_ACCOUNT_DATA = 7,
    GC_TRANS_KIND_ACCOUNT_CONTENT = 11,
    GC_TRANS_KIND_DELETE_CHARACTER = 12,
    GC_TRANS_KIND_DISTRICT_COUNTS = 14,
    GC_TRANS_KIND_TERRITORY = 15,
    GC_TRANS_KIND_PLAY = 16,
    GC_TRANS_KIND_SELECT_CHARACTER = 17,
    GC_TRANS_KIND_CREATE_CHARACTER = 18,
    GC_TRANS_KIND_RENAME = 19,
    GC_TRANS_KIND_CHARACTER_LIST = 21,
    GC_TRANS_KIND_FRIEND = 22,
    GC_TRANS_KIND_FRIEND_NAME = 24,
    GC_TRANS_KIND_STORE_REQUEST = 28,
    GC_TRANS_KIND_STORE_CATALOGUE = 29,
    GC_TRANS_KIND_STORE_ACCOUNT = 30,
    GC_TRANS_KIND_STORE_TEXTS = 31,
    GC_TRANS_KIND_STORE_CARD = 32,
    GC_TRANS_KIND_STORE_PHONE = 33,
    GC_TRANS_KIND_STORE_VALUES = 34,
    GC_TRANS_KIND_STORE_CART = 35,
    GC_TRANS_KIND_STORE_ACK = 36,
    GC_TRANS_KIND_STORE_CHARACTER_SCREEN = 37,
    GC_TRANS_KIND_STORE_LOGIN_SCREEN = 38,
};

// Builds a message in its unpacked layout (what MsgConnSendData takes).
class GcPacker {
public:
    explicit GcPacker(TArray<uint8_t>* out, uint32_t id) : m_out(out) {
        m_out->SetCount(0, 0);
        U32(id);
    }
    void U32(uint32_t value) { Bytes(&value, 4); }
    void Bytes(const void* data, unsigned bytes) {
        const unsigned at = Grow(bytes);
        memcpy(m_out->Ptr() + at, data, bytes);
    }
    // A text in a slot of chars characters: cut to chars - 1 and terminated.
    void Text(const wchar_t* text, unsigned chars) {
        const unsigned at = Grow(2 * chars);
        unsigned n = 0;
        for (; text && text[n] && n + 1 < chars; ++n) {
            const uint16_t c = (uint16_t)text[n];
            memcpy(m_out->Ptr() + at + 2 * n, &c, 2);
        }
    }
    // A variable block of count elements (at most maxCount) of elementBytes.
    void Var(const void* data, unsigned count, unsigned maxCount, unsigned elementBytes) {
        ASSERT(count <= maxCount);
        U32(count);
        const unsigned at = Grow(maxCount * elementBytes);
        if (count)
            memcpy(m_out->Ptr() + at, data, count * elementBytes);
    }

private:
    unsigned Grow(unsigned bytes) {
        const unsigned at = m_out->Count();
        m_out->SetCount(at + bytes, at + bytes);
        memset(m_out->Ptr() + at, 0, bytes);
        return at;
    }
    TArray<uint8_t>* m_out;
};

// The store catalogue as it arrives.
struct GcCatalogue {
    uint32_t y;
    uint32_t x;
    uint32_t count;
    uint32_t values[GC_CATALOGUE_ENTRIES];
    float blocks[12][GC_CATALOGUE_ENTRIES];
    wchar_t text[16];
};

// A transaction: one request to the auth server (or the play request) from
// its start to its result.
struct GcTransaction {
    uint32_t type;
    uint32_t protocol;
    uint32_t state;
    uint32_t error;
    uint32_t connectionId;
    uint32_t transId;
    uint32_t code;               // the result code
    TArray<uint8_t> request;     // the request's unpacked layout (kind 7: none)
    uint32_t requestId;          // its message id
    // Kind fields.
    wchar_t text1[GC_EMAIL_CHARS];
    wchar_t text2[GC_EMAIL_CHARS];
    uint8_t id[GC_ID_BYTES];
    uint8_t digest1[GM_DIGEST_BYTES];
    uint8_t digest2[GM_DIGEST_BYTES];
    uint32_t values[4];
    float floats[5];
    uint32_t summaryBytes;
    uint8_t summary[GC_SUMMARY_MAX_BYTES];
    uint32_t counts[GC_DISTRICT_COUNTS];
    wchar_t short1[4];
    wchar_t short2[20];
    wchar_t short3[16];
    uint32_t cartCount;
    uint32_t cartFirst[16];
    uint32_t cartSecond[16];
    GcCatalogue* catalogue;
    // The login (kind 1): its result as it fills, the session info's
    // product values; kinds 15 to 17: the server address and the request's
    // values; kind 16: the game hello.
    GcLoginResult login;
    TArray<uint32_t> products;
    ExeAddress address;
    uint32_t args[8];
    uint8_t block[GC_ID_BYTES];
    uint32_t hello[GC_HELLO_WORDS];
};

// A friend record as the friend list reads it (GcApiGetFriendRecord).
struct GcFriendRecord {
    uint8_t id[GC_ID_BYTES];
    uint32_t a;
    wchar_t name1[GC_NAME_CHARS];
    wchar_t name2[GC_NAME_CHARS];
    uint64_t time;
    wchar_t text[256];
};
static_assert(sizeof(GcFriendRecord) == GC_FRIEND_RECORD_BYTES, "a friend record is 624 bytes");
static_assert(offsetof(GcFriendRecord, time) == 104, "the time is 8-byte aligned");

// The result payload.
class GcPayload {
public:
    void U32(uint32_t value) { Bytes(&value, 4); }
    void F32(float value) { Bytes(&value, 4); }
    void Text(const wchar_t* text, unsigned chars) {
        const unsigned at = Grow(2 * chars);
        for (unsigned n = 0; text[n] && n + 1 < chars; ++n) {
            const uint16_t c = (uint16_t)text[n];
            memcpy(m_bytes.Ptr() + at + 2 * n, &c, 2);
        }
    }
    void Bytes(const void* data, unsigned bytes) {
        const unsigned at = Grow(bytes);
        memcpy(m_bytes.Ptr() + at, data, bytes);
    }
    void ZeroTo(unsigned bytes) {
        if (m_bytes.Count() < bytes)
            Grow(bytes - m_bytes.Count());
    }
    void Post(uint32_t code) { GcApiPost(code, m_bytes.Ptr(), m_bytes.Count()); }

private:
    unsigned Grow(unsigned bytes) {
        const unsigned at = m_bytes.Count();
        m_bytes.SetCount(at + bytes, at + bytes);
        memset(m_bytes.Ptr() + at, 0, bytes);
        return at;
    }
    TArray<uint8_t> m_bytes;
};

// The account data upload's state.
extern TArray<uint8_t> g_gcApiAccountData;
extern int32_t g_gcApiAuthDataError;

// The account name and its mode.
extern wchar_t g_gcApiAccountName[GC_EMAIL_CHARS];
extern uint32_t g_gcApiAccountMode;

// The friend records the auth server sent; capped at GC_FRIEND_RECORDS_MAX.
extern TArray<GcFriendRecord> g_gcApiFriends;
extern bool g_gcApiFriendsCapped;

// The account session.
extern wchar_t g_gcApiLoginCharacter[GC_NAME_CHARS];
extern bool g_gcApiNoCharacter;
extern wchar_t g_gcApiCurrentCharacter[GC_NAME_CHARS];
extern uint8_t g_gcApiCharacterId[GC_ID_BYTES];
extern uint8_t g_gcApiSessionKey[GC_ID_BYTES];
extern uint32_t g_gcApiAccountTerritory;
extern uint32_t g_gcApiTerritory;
extern uint32_t g_gcApiAccountType;
extern uint64_t g_gcApiAccessMask[2];   // as received, effective
extern uint64_t g_gcApiFeatureMask[2];
extern TArray<uint32_t> g_gcApiProducts;  // {u16 id, u16 value}, sorted by id
extern uint32_t g_gcApiRenamesUsed;
extern TArray<GcCharSummary> g_gcApiCharacters;
extern wchar_t g_gcApiLoginAccount[GC_EMAIL_CHARS];   // the account text of the login
extern wchar_t g_gcApiGameAccount[GC_EMAIL_CHARS];    // the login client's game account
// A login is in the login client's hands (before the auth server's
// transaction): its cancel gets no notification from there.
extern bool g_gcApiLoginInPortal;

// A character is current and the auth connection is established.
bool IGcApiIsLoggedIn();

// The effective access and feature masks from the received ones and the
// account type.
void IGcApiApplyAccountType();

// The product values {u16 id, u16 value}, sorted by id.
void IGcApiSetProducts(const uint32_t* values, unsigned count);

// The entry of name, appended zeroed with its name when missing (null when
// the list is full).
GcCharSummary* IGcApiCharacterEntry(const wchar_t* name, bool add);

// No current character: its name and id cleared.
void IGcApiClearCurrentCharacter();

// A new transaction of kind with its result code and request message id;
// IGcApiStartTransaction lists it and runs the transactions.
GcTransaction* IGcApiCreateTransaction(uint32_t kind, uint32_t code, uint32_t requestId);
void IGcApiStartTransaction(GcTransaction* t);

// Starts a transaction whose request is the transaction id alone.
void IGcApiStartPlain(uint32_t kind, uint32_t code, uint32_t requestId);

// The listed transaction transId (and its index), else null.
GcTransaction* IGcApiFindTransaction(uint32_t transId, unsigned* index = nullptr);

// The transaction transId when it waits for its reply and is of kind (0:
// any kind), else null.
GcTransaction* IGcApiWaiting(uint32_t transId, uint32_t kind = 0);

// The kind: the low 16 bits of the type.
uint32_t IGcApiKindOf(const GcTransaction* t);
