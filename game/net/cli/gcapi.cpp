#include "game/net/cli/gcapi.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/osclock.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "game/net/cli/gcagent.h"
#include "game/net/cli/gcapi_int.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/net/cli/gcsrv.h"
#include "game/net/cli/win32/gcportal.h"
#include "game/param/param.h"
#include "net/gamelib/gmdigest.h"
#include "net/gamelib/gmrandom.h"
#include "net/msg/msgconn.h"
#include "net/services/qloencrypt.h"

namespace {

constexpr uint32_t SEND_QUEUE_MS = 16;
constexpr uint32_t TYPE_ALL = 0x80000000;
constexpr uint32_t TYPE_PLAY_GROUP = 0x40000000;  // kinds 14, 15, 16
constexpr uint32_t TYPE_ENDS_SESSION = 0x10000000;
constexpr uint32_t MASK_END_GAME = 0x20000000;
constexpr uint32_t ERROR_SESSION_ENDED = 14;
constexpr unsigned DATA_PART_BYTES = 512;
constexpr unsigned CARD_CLEAR_CHARS = 4;
constexpr uint32_t PROTOCOL_AUTH = 3;
constexpr uint32_t PROTOCOL_GAME = 0;
constexpr uint32_t MASK_LOGIN = 0xDFFFFFFF;
constexpr uint32_t MASK_PLAY = 0x60000000;
constexpr uint32_t MASK_LOGOUT = 0xFFFFFFFF;
constexpr uint32_t GAME_TYPE_RETURN = 11;
constexpr int32_t TERRITORY_CURRENT = -3;
constexpr uint32_t DELETED_VALUE = 3600;
constexpr unsigned PRODUCTS_MAX = 50;
constexpr unsigned CHARACTERS_MAX = 256;
constexpr unsigned HELLO_WORDS = 16;

enum : uint32_t {
    STATE_NEW = 0,
    STATE_DONE = 1,
    STATE_CONNECTING = 2,
    STATE_WAITING = 3,
};

enum : uint32_t {
    KIND_LOGIN = 1,
    KIND_CHANGE_EMAIL = 2,
    KIND_VALIDATION = 3,
    KIND_PASSWORD_RESET = 4,
    KIND_CHANGE_PASSWORD = 5,
    KIND_ACCOUNT_DATA = 7,
    KIND_ACCOUNT_CONTENT = 11,
    KIND_DELETE_CHARACTER = 12,
    KIND_DISTRICT_COUNTS = 14,
    KIND_TERRITORY = 15,
    KIND_PLAY = 16,
    KIND_SELECT_CHARACTER = 17,
    KIND_CREATE_CHARACTER = 18,
    KIND_RENAME = 19,
    KIND_CHARACTER_LIST = 21,
    KIND_FRIEND = 22,
    KIND_FRIEND_NAME = 24,
    KIND_STORE_REQUEST = 28,
    KIND_STORE_CATALOGUE = 29,
    KIND_STORE_ACCOUNT = 30,
    KIND_STORE_TEXTS = 31,
    KIND_STORE_CARD = 32,
    KIND_STORE_PHONE = 33,
    KIND_STORE_VALUES = 34,
    KIND_STORE_CART = 35,
    KIND_STORE_ACK = 36,
    KIND_STORE_CHARACTER_SCREEN = 37,
    KIND_STORE_LOGIN_SCREEN = 38,
};

// Builds a message in its unpacked layout (what MsgConnSendData takes).
class Packer {
public:
    explicit Packer(TArray<uint8_t>* out, uint32_t id) : m_out(out) {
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
struct Catalogue {
    uint32_t y;
    uint32_t x;
    uint32_t count;
    uint32_t values[GC_CATALOGUE_ENTRIES];
    float blocks[12][GC_CATALOGUE_ENTRIES];
    wchar_t text[16];
};

struct Transaction {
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
    Catalogue* catalogue;
    // The login (kind 1): its result as it fills, the session info's
    // product values; kinds 15 to 17: the server address and the request's
    // values; kind 16: the game hello.
    GcLoginResult login;
    TArray<uint32_t> products;
    ExeAddress address;
    uint32_t args[8];
    uint8_t block[GC_ID_BYTES];
    uint32_t hello[HELLO_WORDS];
};

// The account data upload's state.
TArray<uint8_t> s_accountData;
int32_t s_authDataError;

EventContext* s_context;
MsgQueue* s_sendQueue;
TArray<Transaction*> s_transactions;
uint32_t s_nextTransId = 1;
bool s_started;
bool s_registered;

uint32_t s_language;
unsigned s_runs;
wchar_t s_accountName[GC_EMAIL_CHARS];
uint32_t s_accountMode;

struct FriendRecord {
    uint8_t id[GC_ID_BYTES];
    uint32_t a;
    wchar_t name1[GC_NAME_CHARS];
    wchar_t name2[GC_NAME_CHARS];
    uint64_t time;
    wchar_t text[256];
};
static_assert(sizeof(FriendRecord) == GC_FRIEND_RECORD_BYTES, "a friend record is 624 bytes");
static_assert(offsetof(FriendRecord, time) == 104, "the time is 8-byte aligned");
TArray<FriendRecord> s_friends;
bool s_friendsCapped;

// The account session.
wchar_t s_loginCharacter[GC_NAME_CHARS];
bool s_noCharacter;
wchar_t s_currentCharacter[GC_NAME_CHARS];
uint8_t s_characterId[GC_ID_BYTES];
uint8_t s_sessionKey[GC_ID_BYTES];
uint32_t s_accountTerritory;
uint32_t s_territory;
uint32_t s_accountType;
float s_serverCpu;
float s_serverTickRate;
uint64_t s_accessMask[2];   // as received, effective
uint64_t s_featureMask[2];
TArray<uint32_t> s_products;  // {u16 id, u16 value}, sorted by id
uint32_t s_renamesUsed;
TArray<GcCharSummary> s_characters;
wchar_t s_loginAccount[GC_EMAIL_CHARS];   // the account text of the login
wchar_t s_gameAccount[GC_EMAIL_CHARS];    // the login client's game account
// A login is in the login client's hands (before the auth server's
// transaction): its cancel gets no notification from there.
bool s_loginInPortal;

bool IsLoggedIn() {
    return s_currentCharacter[0] && GcAuthIsEstablished();
}

void ApplyAccountType() {
    constexpr uint64_t BIT_62 = 1ull << 62;
    s_accessMask[1] = s_accessMask[0];
    s_featureMask[1] = s_featureMask[0];
    if (!(s_accessMask[1] & BIT_62))
        return;
    if (s_accountType == 10 || s_accountType == 12) {
        s_accessMask[1] |= 0x2D;
    } else {
        s_accessMask[1] |= 0x3F;
        s_featureMask[1] |= (1ull << 17) | (1ull << 32);
    }
}

void SetProducts(const uint32_t* values, unsigned count) {
    s_products.SetCount(count, count);
    if (count)
        memcpy(s_products.Ptr(), values, 4 * count);
    // Few entries: an insertion sort by id (the low 16 bits).
    for (unsigned i = 1; i < count; ++i) {
        const uint32_t v = s_products[i];
        unsigned j = i;
        for (; j && (s_products[j - 1] & 0xFFFF) > (v & 0xFFFF); --j)
            s_products[j] = s_products[j - 1];
        s_products[j] = v;
    }
}

// The entry of name, appended zeroed with its name when missing (null when
// the list is full).
GcCharSummary* CharacterEntry(const wchar_t* name, bool add) {
    for (unsigned i = 0; i < s_characters.Count(); ++i)
        if (!StrCmp(s_characters[i].name, name, GC_NAME_CHARS))
            return &s_characters[i];
    if (!add)
        return nullptr;
    if (s_characters.Count() >= CHARACTERS_MAX) {
        LogMsgA(LOG_WARNING, "GcApi: more than %u characters; the rest are dropped",
                CHARACTERS_MAX);
        return nullptr;
    }
    GcCharSummary entry = {};
    StrCopy(entry.name, name, GC_NAME_CHARS);
    s_characters.Add(entry);
    return &s_characters[s_characters.Count() - 1];
}

void ClearCurrentCharacter() {
    s_currentCharacter[0] = 0;
    memset(s_characterId, 0, sizeof(s_characterId));
}

uint32_t NextTransId() {
    const uint32_t id = s_nextTransId++;
    if (!s_nextTransId)
        s_nextTransId = 1;
    return id;
}

void Wipe(Transaction* t) {
    if (t->request.Count())
        QloWipe(t->request.Ptr(), t->request.Count());
    QloWipe(t->digest1, sizeof(t->digest1));
    QloWipe(t->digest2, sizeof(t->digest2));
    QloWipe(t->hello, sizeof(t->hello));
    QloWipe(t->login.sessionKey, sizeof(t->login.sessionKey));
}

void Destroy(Transaction* t) {
    Wipe(t);
    if (t->catalogue)
        MemFree(t->catalogue);
    t->~Transaction();
    MemFree(t);
}

Transaction* Create(uint32_t kind, uint32_t code, uint32_t requestId) {
    Transaction* t = new (MEM_ALLOC(sizeof(Transaction), MEM_FLAG_ZERO)) Transaction();
    t->type = TYPE_ALL | kind;
    if (kind == KIND_DISTRICT_COUNTS || kind == KIND_TERRITORY || kind == KIND_PLAY)
        t->type |= TYPE_PLAY_GROUP;
    t->protocol = kind == KIND_PLAY ? PROTOCOL_GAME : PROTOCOL_AUTH;
    t->transId = NextTransId();
    t->code = code;
    t->requestId = requestId;
    return t;
}

void Start(Transaction* t) {
    s_transactions.Add(t);
    GcApiRunTransactions();
}

// Starts a transaction whose request is the transaction id alone.
void StartPlain(uint32_t kind, uint32_t code, uint32_t requestId) {
    Transaction* t = Create(kind, code, requestId);
    Packer p(&t->request, requestId);
    p.U32(t->transId);
    Start(t);
}

Transaction* FindTransaction(uint32_t transId, unsigned* index = nullptr) {
    for (unsigned i = 0; i < s_transactions.Count(); ++i) {
        if (s_transactions[i]->transId == transId) {
            if (index)
                *index = i;
            return s_transactions[i];
        }
    }
    return nullptr;
}

// The transaction transId when it waits for its reply and is of kind (0:
// any kind), else null.
Transaction* Waiting(uint32_t transId, uint32_t kind = 0) {
    Transaction* t = FindTransaction(transId);
    if (!t || t->state != STATE_WAITING || (kind && (t->type & 0xFFFF) != kind))
        return nullptr;
    return t;
}

uint32_t KindOf(const Transaction* t) {
    return t->type & 0xFFFF;
}

bool Begin(Transaction* t) {
    if (KindOf(t) == KIND_PLAY) {
        // One game connection at a time: wait while another play request
        // waits for its connection.
        for (unsigned i = 0; i < s_transactions.Count(); ++i) {
            const Transaction* other = s_transactions[i];
            if (other != t && KindOf(other) == KIND_PLAY && other->state == STATE_CONNECTING)
                return false;
        }
        // Nor while the previous game connection is still there (GcApiPlay
        // ended it; its goodbye is under way): the game error and the
        // goodbye timer are the one connection's, so its close would be
        // taken for a loss of the new one and its timer would end it.
        if (GcGameIsConnecting() || GcGameGetConnection())
            return false;
        GcGameClearLatency();
        GcGameConnect(t->transId, &t->address, sizeof(t->hello), t->hello);
        return true;
    }
    ASSERT_TEXT(t->protocol == PROTOCOL_AUTH, "No valid case for switch variable 'protocol'");
    if (KindOf(t) == KIND_ACCOUNT_DATA && s_authDataError == NET_PENDING)
        return false;
    if (KindOf(t) == KIND_LOGIN)
        GcAuthRestart();
    else
        GcConnStartAuth(1, GcAuthLoadLastServer());
    return true;
}

// The connection status a transaction waits on: the auth status, or the
// game error for the play request.
int32_t Status(const Transaction* t, uint32_t* connectionId) {
    if (t->protocol == PROTOCOL_GAME) {
        *connectionId = 0;
        return (int32_t)GcGameGetError();
    }
    return GcAuthGetStatus(connectionId);
}

void SendAccountData(Transaction* t) {
    const uintptr_t total[] = {GC_AUTH_SEND_DATA_TOTAL, t->transId, s_accountData.Count()};
    GcAuthSend(total, 3);
    unsigned sent = 0;
    do {
        const unsigned part = s_accountData.Count() - sent < DATA_PART_BYTES
                                  ? s_accountData.Count() - sent
                                  : DATA_PART_BYTES;
        const uintptr_t args[] = {GC_AUTH_SEND_DATA_PART, t->transId, part,
                                  (uintptr_t)(s_accountData.Ptr() + sent)};
        GcAuthSend(args, 4);
        sent += part;
    } while (sent < s_accountData.Count());
}

// A password proof: a fresh nonce, and SHA-1 of the nonce, the current
// connection's challenge and the password digest.
uint32_t Proof(const uint8_t digest[GM_DIGEST_BYTES], uint8_t proof[GM_DIGEST_BYTES]) {
    uint32_t nonce = 0;
    GmRandomBytes(sizeof(nonce), &nonce);
    GmChallengeDigest(nonce, GcAuthGetChallenge(), digest, proof);
    return nonce;
}

void Send(Transaction* t) {
    switch (KindOf(t)) {
    case KIND_ACCOUNT_DATA:
        SendAccountData(t);
        break;
    case KIND_PLAY:
        break;  // the hello went with the connect
    case KIND_LOGIN:
        GcAuthSendData(t->request.Count(), t->request.Ptr());
        StrCopy(t->login.accountName, s_loginAccount, GC_EMAIL_CHARS);
        GcApiClearSession();
        t->type |= TYPE_ENDS_SESSION;
        break;
    case KIND_CHANGE_EMAIL:
    case KIND_CHANGE_PASSWORD: {
        uint8_t proof[GM_DIGEST_BYTES];
        const uint32_t nonce = Proof(t->digest1, proof);
        // The nonce and proof follow the transaction id in the request.
        memcpy(t->request.Ptr() + 8, &nonce, 4);
        memcpy(t->request.Ptr() + 12, proof, GM_DIGEST_BYTES);
        QloWipe(proof, sizeof(proof));
        GcAuthSendData(t->request.Count(), t->request.Ptr());
        break;
    }
    default:
        GcAuthSendData(t->request.Count(), t->request.Ptr());
        break;
    }
    // What was sent may hold secrets (card block and texts, digests): wiped.
    Wipe(t);
}

// The result payload.
class Payload {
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

void PriceResult(const Transaction* t, Payload* out) {
    out->U32(t->values[0]);
    if (KindOf(t) == KIND_STORE_CART) {
        out->U32(t->values[2]);
        out->U32(0);
    } else {
        out->U32(t->values[2]);
        out->U32(t->values[1]);
    }
    for (unsigned i = 0; i < 5; ++i)
        out->F32(t->floats[i]);
}

// The account's characters as a login leaves them, in the log.
void LogCharacterList() {
    wchar_t names[LOG_MAX_CHARS - 64];
    const unsigned count = IGcApiCharacterListText(s_characters.Ptr(), s_characters.Count(), names,
                                                   LOG_MAX_CHARS - 64);
    LogMsg(LOG_WARNING, L"Character list (%u): %s", count, names);
}

// The login's end: on success the session takes what the login brought.
void CompleteLogin(Transaction* t) {
    GcLoginResult& r = t->login;
    r.error = t->error;
    if (t->error == GC_ERROR_CANCELLED)
        GcConnDisconnect(PROTOCOL_AUTH);
    if (!t->error) {
        s_accountTerritory = r.territory;
        s_territory = r.territory;
        memcpy(s_sessionKey, r.sessionKey, GC_ID_BYTES);
        memcpy(s_characterId, r.characterId, GC_ID_BYTES);
        s_accountType = r.accountType;
        s_accessMask[0] = r.accessMask;
        s_featureMask[0] = r.featureMask;
        ApplyAccountType();
        s_renamesUsed = r.renamesUsed;
        SetProducts(t->products.Ptr(), t->products.Count());
        StrCopy(s_accountName, r.accountName, GC_EMAIL_CHARS);
        if (s_loginCharacter[0])
            StrCopy(s_currentCharacter, s_loginCharacter, GC_NAME_CHARS);
        else if (s_characters.Count())
            StrCopy(s_currentCharacter, s_characters[0].name, GC_NAME_CHARS);
        StrCopy(r.characterName, s_currentCharacter, GC_NAME_CHARS);
        LogCharacterList();
        uint32_t connectionId;
        if (s_noCharacter && GcAuthGetStatus(&connectionId) == 0)
            GcApiSetFriendStatus(1);
    }
    GcApiPost(GC_RESULT_LOGIN, &r, sizeof(r));
    QloWipe(r.sessionKey, sizeof(r.sessionKey));
}

void Complete(Transaction* t) {
    if (KindOf(t) == KIND_LOGIN) {
        CompleteLogin(t);
        return;
    }
    Payload out;
    out.U32(t->error);
    switch (KindOf(t)) {
    case KIND_SELECT_CHARACTER:
        if (!t->error) {
            StrCopy(s_currentCharacter, t->text1, GC_NAME_CHARS);
            memcpy(s_characterId, t->id, GC_ID_BYTES);
        }
        out.Text(t->text1, GC_NAME_CHARS);
        out.Bytes(t->id, GC_ID_BYTES);
        out.Bytes(&t->address, sizeof(t->address));
        out.U32(t->args[0]);
        break;
    case KIND_TERRITORY:
        if (!t->error)
            s_territory = t->args[3];
        for (unsigned i = 0; i < 5; ++i)  // game type, b, c, territory, value
            out.U32(t->args[i]);
        out.Bytes(t->id, GC_ID_BYTES);
        out.Bytes(t->block, GC_ID_BYTES);
        out.Bytes(&t->address, sizeof(t->address));
        out.U32(t->args[5]);
        break;
    case KIND_PLAY:
        out.U32(t->args[0]);
        out.U32(t->args[1]);
        out.Bytes(&t->address, sizeof(t->address));
        out.U32(t->args[2]);
        out.U32(t->args[3]);
        out.U32(t->args[4]);
        break;
    case KIND_CHANGE_EMAIL:
        if (!t->error && (s_accountMode == 2 || s_accountMode == 3))
            StrCopy(s_accountName, t->text2, GC_EMAIL_CHARS);
        out.Text(t->text1, GC_EMAIL_CHARS);
        out.Text(t->text2, GC_EMAIL_CHARS);
        break;
    case KIND_PASSWORD_RESET:
    case KIND_CHANGE_PASSWORD:
        out.Text(t->text1, GC_EMAIL_CHARS);
        break;
    case KIND_ACCOUNT_DATA:
        s_authDataError = (int32_t)t->error;
        break;
    case KIND_ACCOUNT_CONTENT:
        out.U32(t->values[0]);
        out.U32(t->values[1]);
        for (unsigned i = 0; i < 16; ++i)
            out.U32(t->cartFirst[i]);
        break;
    case KIND_DELETE_CHARACTER:
        if (!t->error)
            if (GcCharSummary* entry = CharacterEntry(t->text1, true))
                entry->deletion = DELETED_VALUE;
        out.Text(t->text1, GC_NAME_CHARS);
        break;
    case KIND_DISTRICT_COUNTS: {
        out.U32(t->values[0]);
        out.U32(t->values[1]);
        out.U32(t->values[2]);
        out.U32(t->values[3]);
        for (unsigned i = 0; i < GC_DISTRICT_COUNTS; ++i)
            out.U32(t->counts[i]);
        break;
    }
    case KIND_CREATE_CHARACTER:
        if (!t->error) {
            if (GcCharSummary* entry = CharacterEntry(t->text1, true)) {
                memcpy(entry->id, t->id, GC_ID_BYTES);
                entry->deletion = 0;
                entry->summaryBytes = t->summaryBytes;
                memcpy(entry->summary, t->summary, GC_SUMMARY_MAX_BYTES);
            }
        }
        out.U32(t->summaryBytes);
        out.Text(t->text1, GC_NAME_CHARS);
        out.Bytes(t->summary, GC_SUMMARY_MAX_BYTES);
        break;
    case KIND_RENAME:
        if (!t->error) {
            if (GcCharSummary* entry = CharacterEntry(t->text1, false)) {
                StrCopy(entry->name, t->text2, GC_NAME_CHARS);
                entry->value = 0;
            }
        }
        out.Text(t->text2, GC_NAME_CHARS);
        out.Text(t->text1, GC_NAME_CHARS);
        break;
    case KIND_FRIEND:
        out.U32(t->values[0]);
        out.Bytes(t->id, GC_ID_BYTES);
        out.Text(t->text1, GC_NAME_CHARS);
        out.Text(t->text2, GC_NAME_CHARS);
        break;
    case KIND_FRIEND_NAME:
        out.Bytes(t->id, GC_ID_BYTES);
        out.Text(t->text1, GC_NAME_CHARS);
        break;
    case KIND_STORE_ACCOUNT:
    case KIND_STORE_TEXTS:
        out.U32(t->values[0]);
        break;
    case KIND_STORE_CATALOGUE: {
        const Catalogue* c = t->catalogue;
        out.U32(c->y);
        out.U32(c->x);
        out.U32(c->count);
        out.Bytes(c->values, sizeof(c->values));
        out.Bytes(c->blocks, sizeof(c->blocks));
        out.ZeroTo(4 + 12 + sizeof(c->values) + sizeof(c->blocks) + 128);
        out.Text(c->text, 16);
        out.ZeroTo(GC_CATALOGUE_RESULT_BYTES);
        break;
    }
    case KIND_STORE_CARD:
    case KIND_STORE_PHONE:
        PriceResult(t, &out);
        break;
    case KIND_STORE_CART:
        PriceResult(t, &out);
        out.U32(t->cartCount);
        out.Bytes(t->cartSecond, sizeof(t->cartSecond));
        out.Bytes(t->cartFirst, sizeof(t->cartFirst));
        break;
    case KIND_STORE_VALUES:
        out.U32(t->values[0]);
        out.F32(t->floats[0]);
        out.Text(t->short1, 4);
        out.Text(t->short2, 20);
        out.Text(t->short3, 16);
        break;
    case KIND_STORE_CHARACTER_SCREEN:
        out.U32(t->values[0]);
        break;
    default:  // 3, 28, 36, 38: the error alone
        break;
    }
    out.Post(t->code);
}

// One step; false when the transaction could not move.
void Step(unsigned index) {
    Transaction* t = s_transactions[index];
    for (;;) {
        if (t->error || t->state == STATE_DONE) {
            Complete(t);
            if (t->error == ERROR_SESSION_ENDED || (t->type & TYPE_ENDS_SESSION)) {
                const uint32_t loggedIn = IsLoggedIn();
                GcApiPost(GC_CODE_SESSION_CHANGED, &loggedIn, sizeof(loggedIn));
            }
            FindTransaction(t->transId, &index);
            s_transactions.DeleteOrdered(index);
            Destroy(t);
            return;
        }
        const uint32_t oldState = t->state;
        switch (t->state) {
        case STATE_NEW:
            if (!Begin(t))
                return;
            t->state = STATE_CONNECTING;
            break;
        case STATE_CONNECTING: {
            const int32_t status = Status(t, &t->connectionId);
            if (status == NET_PENDING)
                return;
            if (status) {
                t->error = (uint32_t)status;
            } else {
                Send(t);
                t->state = STATE_WAITING;
            }
            break;
        }
        case STATE_WAITING: {
            uint32_t connectionId = 0;
            const int32_t status = Status(t, &connectionId);
            // The request went on a connection that is gone or replaced (the
            // game connection's own error when it ended).
            if (status > 0 && t->protocol == PROTOCOL_GAME)
                t->error = (uint32_t)status;
            else if (status || connectionId != t->connectionId)
                t->error = GC_ERROR_LOST;
            else
                return;
            break;
        }
        default:
            break;
        }
        ASSERT_TEXT(t->error || t->state != oldState, "m_error || (m_state != oldState)");
    }
}

// ---------------------------------------------------------------------------
// Receive handlers.

void PostFriendNotice(uint32_t code, const void* message) {
    GcUnpacked in(message);
    const uint32_t first = in.U32();
    const uint32_t second = in.U32();
    const uint32_t third = in.U32();
    const uint32_t fourth = in.U32();
    wchar_t name[GC_NAME_CHARS];
    in.Text(GC_NAME_CHARS, name, GC_NAME_CHARS);
    Payload out;
    out.Text(name, GC_NAME_CHARS);
    out.U32(first);
    out.U32(third);
    out.U32(fourth);
    out.U32(second);
    out.Post(code);
}

bool AddFriendRecord(const void* message, uint8_t id[GC_ID_BYTES]) {
    GcUnpacked in(message);
    FriendRecord record = {};
    record.a = in.U32();
    const uint32_t dayMinute = in.U32();
    memcpy(record.id, in.Block(GC_ID_BYTES), GC_ID_BYTES);
    in.Text(GC_NAME_CHARS, record.name1, GC_NAME_CHARS);
    in.Text(GC_NAME_CHARS, record.name2, GC_NAME_CHARS);
    in.Text(256, record.text, 256);
    record.time = OsTimeFromDayMinute(dayMinute);
    memcpy(id, record.id, GC_ID_BYTES);
    if (s_friends.Count() >= GC_FRIEND_RECORDS_MAX) {
        if (!s_friendsCapped)
            LogMsgA(LOG_WARNING, "GcApi: more than %u friend records; the rest are dropped",
                    GC_FRIEND_RECORDS_MAX);
        s_friendsCapped = true;
        return false;
    }
    s_friends.Add(record);
    return true;
}

void OnCatalogueEntry(Transaction* t, GcUnpacked* in) {
    Catalogue* c = t->catalogue;
    if (c->count >= GC_CATALOGUE_ENTRIES) {
        t->error = GC_ERROR_CATALOGUE_FULL;
        t->state = STATE_DONE;
        return;
    }
    const unsigned n = c->count++;
    c->values[n] = in->U32();
    for (unsigned b = 0; b < 12; ++b) {
        float f;
        memcpy(&f, in->Block(4), 4);
        c->blocks[b][n] = f;
    }
    in->Text(16, c->text, 16);
}

}  // namespace

int GcApiOnAuthMessage(uint32_t id, const void* message) {
    GcUnpacked in(message);
    switch (id) {
    case GC_AUTH_RECV_DONE: {
        const uint32_t transId = in.U32();
        GcApiCompleteTransaction(transId, in.U32());
        return 1;
    }
    case GC_AUTH_RECV_TEXT: {
        Transaction* t = Waiting(in.U32());
        wchar_t text[GC_NAME_CHARS];
        in.Text(2048, text, GC_NAME_CHARS);
        if (t && text[0]) {
            if (KindOf(t) == KIND_FRIEND)
                StrCopy(t->text2, text, GC_NAME_CHARS);
            else if (KindOf(t) == KIND_FRIEND_NAME)
                StrCopy(t->text1, text, GC_NAME_CHARS);
        }
        return 1;
    }
    case GC_AUTH_RECV_ADDRESS: {
        const uint32_t transId = in.U32();
        const uint32_t value = in.U32();
        const uint8_t* address = in.Block(sizeof(ExeAddress));
        if (Transaction* t = Waiting(transId)) {
            switch (KindOf(t)) {
            case KIND_LOGIN:
                memcpy(t->login.serverAddress, address, sizeof(ExeAddress));
                t->login.territory = value;
                break;
            case KIND_TERRITORY:
                memcpy(&t->address, address, sizeof(ExeAddress));
                t->args[3] = value;
                break;
            case KIND_SELECT_CHARACTER:
                memcpy(&t->address, address, sizeof(ExeAddress));
                t->args[0] = value;
                break;
            default:
                break;
            }
        }
        GcApiCompleteTransaction(transId, in.U32());
        return 1;
    }
    case GC_AUTH_RECV_DONE_VALUES: {
        const uint32_t transId = in.U32();
        const uint32_t first = in.U32();
        const uint32_t second = in.U32();
        if (Transaction* t = Waiting(transId, KIND_LOGIN)) {
            t->login.finalValues[0] = first;
            t->login.finalValues[1] = second;
        }
        GcApiCompleteTransaction(transId, in.U32());
        return 1;
    }
    case GC_AUTH_RECV_CHARACTER: {
        Transaction* t = Waiting(in.U32());
        if (!t || (KindOf(t) != KIND_LOGIN && KindOf(t) != KIND_CHARACTER_LIST))
            return 1;
        uint8_t characterId[GC_ID_BYTES];
        memcpy(characterId, in.Block(GC_ID_BYTES), GC_ID_BYTES);
        const uint32_t value = in.U32();
        wchar_t name[GC_NAME_CHARS];
        in.Text(GC_NAME_CHARS, name, GC_NAME_CHARS);
        uint32_t bytes = 0;
        const uint8_t* summary = in.Var(GC_SUMMARY_MAX_BYTES, 1, &bytes);
        GcCharSummary* entry = CharacterEntry(name, true);
        if (!entry)
            return 1;
        memcpy(entry->id, characterId, GC_ID_BYTES);
        entry->summaryBytes = bytes;
        memset(entry->summary, 0, sizeof(entry->summary));
        memcpy(entry->summary, summary, bytes);
        entry->value = value;
        return 1;
    }
    case GC_AUTH_RECV_MODE: {
        Transaction* t = Waiting(in.U32(), KIND_LOGIN);
        if (!t)
            return 1;
        const uint32_t mode = in.U32();
        s_accountMode = mode;
        t->login.mode = mode;
        GcApiPost(GC_NOTICE_LOGIN_MODE, &mode, sizeof(mode));
        return 1;
    }
    case GC_AUTH_RECV_ACCOUNT_DATA: {
        if (!Waiting(in.U32(), KIND_LOGIN))
            return 1;
        uint32_t bytes = 0;
        const uint8_t* data = in.Var(GC_ACCOUNT_DATA_MAX_BYTES, 1, &bytes);
        s_accountData.SetCount(bytes, bytes);
        if (bytes)
            memcpy(s_accountData.Ptr(), data, bytes);
        s_authDataError = 0;
        return 1;
    }
    case GC_AUTH_RECV_SESSION_INFO: {
        Transaction* t = Waiting(in.U32());
        if (!t)
            return 1;
        if (KindOf(t) == KIND_SELECT_CHARACTER) {
            in.Block(4 + 4 + 8 + 8 + GC_ID_BYTES);
            memcpy(t->id, in.Block(GC_ID_BYTES), GC_ID_BYTES);
            return 1;
        }
        if (KindOf(t) != KIND_LOGIN)
            return 1;
        GcLoginResult& r = t->login;
        r.territory = in.U32();
        r.sessionValue = in.U32();
        memcpy(&r.accessMask, in.Block(8), 8);
        memcpy(&r.featureMask, in.Block(8), 8);
        memcpy(r.sessionKey, in.Block(GC_ID_BYTES), GC_ID_BYTES);
        memcpy(r.characterId, in.Block(GC_ID_BYTES), GC_ID_BYTES);
        r.accountType = in.U32();
        uint32_t bytes = 0;
        const uint8_t* products = in.Var(4 * PRODUCTS_MAX, 1, &bytes);
        t->products.SetCount(bytes / 4, bytes / 4);
        if (bytes / 4)
            memcpy(t->products.Ptr(), products, bytes / 4 * 4);
        r.byteValue = in.U32();  // small integers arrive widened to 32 bits
        r.renamesUsed = in.U32();
        return 1;
    }
    case GC_AUTH_RECV_MASKS: {
        in.U32();
        memcpy(&s_accessMask[0], in.Block(8), 8);
        memcpy(&s_featureMask[0], in.Block(8), 8);
        ApplyAccountType();
        uint32_t bytes = 0;
        const uint8_t* products = in.Var(4 * PRODUCTS_MAX, 1, &bytes);
        uint32_t values[PRODUCTS_MAX];
        memcpy(values, products, bytes / 4 * 4);
        SetProducts(values, bytes / 4);
        GcApiPost(GC_NOTICE_MASKS, nullptr, 0);
        return 1;
    }
    case GC_AUTH_RECV_SESSION_BYTES: {
        if (Transaction* t = Waiting(in.U32(), KIND_LOGIN)) {
            memcpy(t->login.extra, in.Block(sizeof(t->login.extra)), sizeof(t->login.extra));
            t->login.hasExtra = 1;
        }
        return 1;
    }
    case GC_AUTH_RECV_TERRITORY: {
        // Taken whether or not the request already went.
        Transaction* t = FindTransaction(in.U32());
        if (!t || KindOf(t) != KIND_TERRITORY || t->state == STATE_DONE)
            return 1;
        t->args[0] = in.U32();
        t->args[1] = in.U32();
        memcpy(&t->address, in.Block(sizeof(ExeAddress)), sizeof(ExeAddress));
        t->args[5] = in.U32();
        t->state = STATE_DONE;
        return 1;
    }
    case GC_AUTH_RECV_ACCOUNT_CONTENT: {
        Transaction* t = Waiting(in.U32(), KIND_ACCOUNT_CONTENT);
        if (!t)
            return 1;
        t->values[0] = in.U32();
        uint32_t bytes = 0;
        const uint8_t* block = in.Var(32, 1, &bytes);
        t->values[1] = bytes / 4;
        for (unsigned i = 0; i < 8 && 4 * i + 4 <= bytes; ++i) {
            uint16_t a, b;
            memcpy(&a, block + 4 * i, 2);
            memcpy(&b, block + 4 * i + 2, 2);
            t->cartFirst[2 * i] = a;
            t->cartFirst[2 * i + 1] = b;
        }
        t->state = STATE_DONE;
        return 1;
    }
    case GC_AUTH_RECV_DISTRICT_COUNTS: {
        Transaction* t = Waiting(in.U32(), KIND_DISTRICT_COUNTS);
        if (!t)
            return 1;
        const uint32_t pairs = in.U32();
        for (uint32_t i = 0; i < pairs; ++i) {
            const uint32_t index = in.U32();
            const uint32_t count = in.U32();
            if (index < GC_DISTRICT_COUNTS)
                t->counts[index] = count;
            t->values[3] += count;
        }
        t->state = STATE_DONE;
        return 1;
    }
    case GC_AUTH_RECV_FRIEND_REPLY: {
        Transaction* t = Waiting(in.U32());
        if (!t)
            return 1;
        Payload out;
        out.U32(0);
        out.U32(in.U32());
        out.Bytes(in.Block(GC_ID_BYTES), GC_ID_BYTES);
        wchar_t name[GC_NAME_CHARS];
        in.Text(GC_NAME_CHARS, name, GC_NAME_CHARS);
        out.Text(L"", GC_NAME_CHARS);
        out.Text(name, GC_NAME_CHARS);
        out.Post(GC_RESULT_FRIEND);
        return 1;
    }
    case GC_AUTH_RECV_FRIEND_NOTICE: {
        const uint32_t first = in.U32();
        Payload out;
        out.Bytes(in.Block(GC_ID_BYTES), GC_ID_BYTES);
        wchar_t text[GC_NAME_CHARS];
        in.Text(GC_NAME_CHARS, text, GC_NAME_CHARS);
        out.Text(text, GC_NAME_CHARS);
        in.Text(GC_NAME_CHARS, text, GC_NAME_CHARS);
        out.Text(text, GC_NAME_CHARS);
        out.U32(first);
        out.Post(GC_NOTICE_FRIEND);
        return 1;
    }
    case GC_AUTH_RECV_FRIEND_ONLINE:
    case GC_AUTH_RECV_FRIEND_OFFLINE:
        PostFriendNotice(id == GC_AUTH_RECV_FRIEND_ONLINE ? GC_NOTICE_FRIEND_ONLINE
                                                          : GC_NOTICE_FRIEND_OFFLINE,
                         message);
        return 1;
    case GC_AUTH_RECV_FRIEND_MESSAGE: {
        const uint32_t first = in.U32();
        wchar_t name[GC_NAME_CHARS];
        in.Text(GC_NAME_CHARS, name, GC_NAME_CHARS);
        wchar_t text[256];
        in.Text(256, text, 256);
        Payload out;
        out.U32(first);
        out.Text(name, GC_NAME_CHARS);
        out.Text(text, StrLen(text) + 1);
        out.Post(GC_NOTICE_FRIEND_MESSAGE);
        return 1;
    }
    case GC_AUTH_RECV_SERVER_TEXT: {
        GcServerText text = {};
        text.a = in.U32();
        text.b = in.U32();
        in.Text(256, text.text1, GC_SERVER_TEXT_CHARS);
        in.Text(256, text.text2, GC_SERVER_TEXT_CHARS);
        GcApiPost(GC_CODE_SERVER_TEXT, &text, sizeof(text));
        return 1;
    }
    case GC_AUTH_RECV_FRIEND_RECORD:
    case GC_AUTH_RECV_FRIEND_RECORD_NOTICE: {
        uint8_t friendId[GC_ID_BYTES];
        if (AddFriendRecord(message, friendId) && id == GC_AUTH_RECV_FRIEND_RECORD_NOTICE)
            GcApiPost(GC_NOTICE_FRIEND_ADDED, friendId, GC_ID_BYTES);
        return 1;
    }
    case GC_AUTH_RECV_FRIEND_LIST_END: {
        const uint32_t value = in.U32();
        if (value) {
            GcServerText text = {};
            text.a = value;
            GcApiPost(GC_CODE_SERVER_TEXT, &text, sizeof(text));
        } else {
            const uint32_t count = s_friends.Count();
            GcApiPost(GC_NOTICE_FRIEND_LIST_END, &count, count ? sizeof(count) : 0);
        }
        return 1;
    }
    case GC_AUTH_RECV_STORE_VALUE: {
        const uint32_t transId = in.U32();
        Transaction* t = Waiting(transId);
        const uint32_t kind = t ? KindOf(t) : 0;
        if (kind == KIND_STORE_ACCOUNT || kind == KIND_STORE_TEXTS || kind == KIND_STORE_CARD)
            t->values[0] = in.U32();
        return 1;
    }
    case GC_AUTH_RECV_CATALOGUE_HEADER: {
        Transaction* t = Waiting(in.U32(), KIND_STORE_CATALOGUE);
        if (!t)
            return 1;
        const uint32_t x = in.U32();
        t->catalogue->y = in.U32();
        t->catalogue->x = x;
        t->state = STATE_DONE;
        return 1;
    }
    case GC_AUTH_RECV_CATALOGUE_ENTRY: {
        Transaction* t = Waiting(in.U32(), KIND_STORE_CATALOGUE);
        if (t)
            OnCatalogueEntry(t, &in);
        return 1;
    }
    case GC_AUTH_RECV_PRICE: {
        Transaction* t = Waiting(in.U32());
        const uint32_t kind = t ? KindOf(t) : 0;
        if (kind != KIND_STORE_CARD && kind != KIND_STORE_PHONE && kind != KIND_STORE_CART)
            return 1;
        t->values[0] = in.U32();
        t->values[1] = in.U32();
        t->values[2] = in.U32();
        for (unsigned i = 0; i < 5; ++i) {
            float f;
            memcpy(&f, in.Block(4), 4);
            t->floats[i] = i == 2 ? -f : f;
        }
        return 1;
    }
    case GC_AUTH_RECV_STORE_RESULT: {
        Transaction* t = Waiting(in.U32(), KIND_STORE_VALUES);
        if (!t)
            return 1;
        t->values[0] = in.U32();
        memcpy(&t->floats[0], in.Block(4), 4);
        in.Text(4, t->short1, 4);
        in.Text(20, t->short2, 20);
        in.Text(16, t->short3, 16);
        return 1;
    }
    case GC_AUTH_RECV_CART: {
        const uint32_t transId = in.U32();
        uint32_t firstBytes = 0;
        uint32_t secondBytes = 0;
        const uint8_t* first = in.Var(16, 4, &firstBytes);
        const uint8_t* second = in.Var(16, 4, &secondBytes);
        if (firstBytes != secondBytes) {
            LogMsgA(LOG_WARNING, "GcApi: store cart result with %u and %u elements",
                    firstBytes / 4, secondBytes / 4);
            return 0;
        }
        Transaction* t = Waiting(transId, KIND_STORE_CART);
        if (t) {
            t->cartCount = firstBytes / 4;
            memcpy(t->cartFirst, first, firstBytes);
            memcpy(t->cartSecond, second, secondBytes);
        }
        return 1;
    }
    case GC_AUTH_RECV_STORE_CHARACTER_SCREEN: {
        Transaction* t = Waiting(in.U32(), KIND_STORE_CHARACTER_SCREEN);
        if (t)
            t->values[0] = in.U32();
        return 1;
    }
    default:
        return 1;  // 2 (accepted) has no taker
    }
}

void GcApiPost(uint32_t code, const void* data, uint32_t bytes) {
    EventContext* context = s_context ? s_context : EventContextGet();
    if (context)
        EventPostMessage(context, 0, code, data, bytes);
}

bool GcApiInit(uint32_t port) {
    ASSERT(!s_started);
    LogMsgA(LOG_VERBOSE, "GcApiInit(%u)", port);
    s_started = true;
    s_context = EventContextGet();
    GcApiGetSendQueue();
    // The login client: a library that had to be written without the rights
    // to write it ends the start-up; any other failure leaves the client
    // without it.
    const wchar_t* portal = ParamGetString(PARAM_STRING_PORTAL);
    bool needsElevation = false;
    if (!GcPortalLoad(portal && portal[0] ? portal : nullptr, 0, &needsElevation)) {
        if (needsElevation) {
            s_started = false;
            s_context = nullptr;
            return false;
        }
        LogMsgA(LOG_WARNING, "Portal initialize failed = %u", 0u);
    }
    ParamSetFlag(PARAM_FLAG_FQDN, 1);
    if (ParamGetFlag(PARAM_FLAG_NOFQDN))
        ParamSetFlag(PARAM_FLAG_FQDN, 0);
    GcConnSetFqdn(ParamGetFlag(PARAM_FLAG_FQDN) != 0);
    GcAuthRegister();
    GcGameRegister();
    GcAgentRegister();
    s_registered = true;
    GcConnInit(s_context, port);
    GcSrvInit();
    GcConnStartAuth(0, GcAuthLoadLastServer());
    return true;
}

void GcApiShutdown() {
    if (!s_started)
        return;
    LogMsgA(LOG_VERBOSE, "GcApiShutdown()");
    while (s_transactions.Count())
        Destroy(s_transactions.Pop());
    if (s_sendQueue)
        MsgQueueFlush(s_sendQueue);
    GcSrvDisconnectAll();
    GcConnShutdown();
    GcPortalStartCleanup();
    // Records queued before the shut-down (connect records hold references)
    // are handled; then every link goes and the connections end.
    if (s_context)
        EventContextDrainQueue(s_context, false);
    GcSrvDestroyAll();
    GcConnWaitIdle();
    GcSrvShutdown();
    if (s_registered) {
        GcAuthUnregister();
        GcGameUnregister();
        s_registered = false;
    }
    GcPortalUnload();
    if (s_sendQueue) {
        MsgQueueDestroy(s_sendQueue);
        s_sendQueue = nullptr;
    }
    s_context = nullptr;
    s_started = false;
}

void GcApiSetQueueFlushMs(uint32_t ms) {
    MsgQueue* queue = GcApiGetSendQueue();
    MsgQueueSetFlushInterval(queue, ms);
    if (MsgQueueGetFlushDelay(queue) <= 0.0f)
        MsgQueueFlush(queue);
}

void GcApiRunTransactions() {
    ++s_runs;
    while (s_transactions.Count()) {
        Transaction* head = s_transactions[0];
        const uint32_t state = head->state;
        Step(0);
        if (s_transactions.Count() && s_transactions[0] == head && head->state == state)
            break;
    }
    if (s_sendQueue && MsgQueueGetFlushDelay(s_sendQueue) <= 0.0f)
        MsgQueueFlush(s_sendQueue);
}

void GcApiCancelMatching(uint32_t mask) {
    for (unsigned i = 0; i < s_transactions.Count(); ++i) {
        Transaction* t = s_transactions[i];
        if ((t->type & mask & 0xFFFF0000) || KindOf(t) == (mask & 0xFFFF)) {
            if (!t->error)
                t->error = GC_ERROR_CANCELLED;
        }
    }
    if (mask & MASK_END_GAME)
        GcGameDisconnect();
}

void GcApiCancelTransaction(uint32_t kind) {
    if (kind == 1 && GcPortalIsLoaded())
        GcPortalCancelLogin();
    if (kind == 1 && s_loginInPortal) {
        // The login client drops a cancelled login's notifications: end the
        // login here so that whoever waits for its result gets one.
        s_loginInPortal = false;
        GcLoginResult r = {};
        r.error = GC_ERROR_CANCELLED;
        StrCopy(r.accountName, s_loginAccount, GC_EMAIL_CHARS);
        GcApiPost(GC_RESULT_LOGIN, &r, sizeof(r));
    }
    GcApiCancelMatching(kind);
    GcApiRunTransactions();
}

bool GcApiCompleteTransaction(uint32_t transId, uint32_t error) {
    Transaction* t = Waiting(transId);
    if (!t)
        return false;
    t->error = error;
    t->state = STATE_DONE;
    return true;
}

MsgQueue* GcApiGetSendQueue() {
    if (!s_sendQueue)
        s_sendQueue = MsgQueueCreate(SEND_QUEUE_MS);
    return s_sendQueue;
}

// ---------------------------------------------------------------------------
// Request functions.

void GcApiChangeEmail(const wchar_t* newEmail, const wchar_t* password) {
    ASSERT(newEmail);
    ASSERT(password);
    Transaction* t = Create(KIND_CHANGE_EMAIL, GC_RESULT_CHANGE_EMAIL, GC_AUTH_SEND_CHANGE_EMAIL);
    StrLowerCopy(t->text1, s_accountName, GC_EMAIL_CHARS);
    StrLowerCopy(t->text2, newEmail, GC_EMAIL_CHARS);
    GmPasswordDigest(t->text1, password, t->digest1);
    GmPasswordDigest(t->text2, password, t->digest2);
    Packer p(&t->request, GC_AUTH_SEND_CHANGE_EMAIL);
    p.U32(t->transId);
    p.U32(0);  // nonce and proof: filled when sent
    p.Bytes(t->digest1, GM_DIGEST_BYTES);
    p.Bytes(t->digest2, GM_DIGEST_BYTES);
    p.Text(StrCmp(t->text1, t->text2) ? t->text2 : L"", GC_EMAIL_CHARS);
    Start(t);
}

void GcApiRequestValidation() {
    StartPlain(KIND_VALIDATION, GC_RESULT_VALIDATION, GC_AUTH_SEND_VALIDATION);
}

void GcApiRequestPasswordReset(const wchar_t* email) {
    ASSERT(email);
    Transaction* t =
        Create(KIND_PASSWORD_RESET, GC_RESULT_PASSWORD_RESET, GC_AUTH_SEND_PASSWORD_RESET);
    StrLowerCopy(t->text1, email, GC_EMAIL_CHARS);
    Packer p(&t->request, GC_AUTH_SEND_PASSWORD_RESET);
    p.U32(t->transId);
    p.Text(t->text1, GC_EMAIL_CHARS);
    Start(t);
}

void GcApiChangePassword(const wchar_t* password, const wchar_t* newPassword) {
    ASSERT(password);
    ASSERT(newPassword);
    Transaction* t =
        Create(KIND_CHANGE_PASSWORD, GC_RESULT_CHANGE_PASSWORD, GC_AUTH_SEND_CHANGE_PASSWORD);
    StrLowerCopy(t->text1, s_accountName, GC_EMAIL_CHARS);
    GmPasswordDigest(s_accountName, password, t->digest1);
    GmPasswordDigest(s_accountName, newPassword, t->digest2);
    Packer p(&t->request, GC_AUTH_SEND_CHANGE_PASSWORD);
    p.U32(t->transId);
    p.U32(0);
    p.Bytes(t->digest1, GM_DIGEST_BYTES);
    p.Bytes(t->digest2, GM_DIGEST_BYTES);
    Start(t);
}

bool GcApiStoreAccountData(uint32_t bytes, const void* data) {
    ASSERT(bytes <= GC_ACCOUNT_DATA_MAX_BYTES);
    ASSERT(data || !bytes);
    if (s_authDataError == NET_PENDING)
        return false;
    if (!s_authDataError && bytes == s_accountData.Count() &&
        (!bytes || !memcmp(data, s_accountData.Ptr(), bytes)))
        return true;
    s_accountData.SetCount(bytes, bytes);
    if (bytes)
        memcpy(s_accountData.Ptr(), data, bytes);
    Start(Create(KIND_ACCOUNT_DATA, GC_RESULT_ACCOUNT_DATA, GC_AUTH_SEND_DATA_TOTAL));
    return true;
}

void GcApiQueryAccountContent() {
    StartPlain(KIND_ACCOUNT_CONTENT, GC_RESULT_ACCOUNT_CONTENT, GC_AUTH_SEND_ACCOUNT_CONTENT);
}

void GcApiDeleteCharacter(const wchar_t* name) {
    ASSERT(name);
    Transaction* t =
        Create(KIND_DELETE_CHARACTER, GC_RESULT_DELETE_CHARACTER, GC_AUTH_SEND_DELETE_CHARACTER);
    StrCopy(t->text1, name, GC_NAME_CHARS);
    if (s_currentCharacter[0] && !StrCmp(s_currentCharacter, t->text1, GC_NAME_CHARS)) {
        ClearCurrentCharacter();
        t->type |= TYPE_ENDS_SESSION;
    }
    Packer p(&t->request, GC_AUTH_SEND_DELETE_CHARACTER);
    p.U32(t->transId);
    p.Text(t->text1, GC_NAME_CHARS);
    Start(t);
}

void GcApiQueryDistrictCounts(uint32_t a, uint32_t b, uint32_t c) {
    Transaction* t =
        Create(KIND_DISTRICT_COUNTS, GC_RESULT_DISTRICT_COUNTS, GC_AUTH_SEND_DISTRICT_COUNTS);
    t->values[0] = a;
    t->values[1] = b;
    t->values[2] = c;
    Packer p(&t->request, GC_AUTH_SEND_DISTRICT_COUNTS);
    p.U32(t->transId);
    p.U32(a);
    p.U32(c);
    p.U32(b);
    Start(t);
}

namespace {

// The create-character transaction carries a character's name, id and
// summary; idBytes of id fill the front of the character id.
void StartCharacterData(const wchar_t* name, const void* id, size_t idBytes, uint32_t summaryBytes,
                        const void* summary) {
    ASSERT(name);
    ASSERT_TEXT(summaryBytes <= GC_SUMMARY_MAX_BYTES,
                "charSummaryBytes <= sizeof(trans->m_event.inCharacterData)");
    ASSERT(summary || !summaryBytes);
    Transaction* t =
        Create(KIND_CREATE_CHARACTER, GC_RESULT_CREATE_CHARACTER, GC_AUTH_SEND_CREATE_CHARACTER);
    StrCopy(t->text1, name, GC_NAME_CHARS);
    memcpy(t->id, id, idBytes);
    t->summaryBytes = summaryBytes;
    if (summaryBytes)
        memcpy(t->summary, summary, summaryBytes);
    Packer p(&t->request, GC_AUTH_SEND_CREATE_CHARACTER);
    p.U32(t->transId);
    p.Text(t->text1, GC_NAME_CHARS);
    p.Var(t->summary, summaryBytes, GC_SUMMARY_MAX_BYTES, 1);
    Start(t);
}

}  // namespace

void GcApiCreateCharacter(const wchar_t* name, uint32_t id, uint32_t summaryBytes,
                          const void* summary) {
    // The caller's id goes in the character id's first word.
    StartCharacterData(name, &id, sizeof(id), summaryBytes, summary);
}

void GcApiStoreCharacterSummary(const wchar_t* name, const uint8_t id[GC_ID_BYTES],
                                uint32_t summaryBytes, const void* summary) {
    ASSERT(id);
    StartCharacterData(name, id, GC_ID_BYTES, summaryBytes, summary);
}

namespace {
void Rename(const wchar_t* oldName, const wchar_t* newName, uint32_t code, uint32_t requestId) {
    ASSERT(oldName);
    ASSERT(newName);
    Transaction* t = Create(KIND_RENAME, code, requestId);
    StrCopy(t->text1, oldName, GC_NAME_CHARS);
    StrCopy(t->text2, newName, GC_NAME_CHARS);
    Packer p(&t->request, requestId);
    p.U32(t->transId);
    p.Text(t->text1, GC_NAME_CHARS);
    p.Text(t->text2, GC_NAME_CHARS);
    Start(t);
}
}  // namespace

void GcApiRenameCharacter(const wchar_t* oldName, const wchar_t* newName) {
    Rename(oldName, newName, GC_RESULT_RENAME, GC_AUTH_SEND_RENAME);
}

void GcApiPaidRenameCharacter(const wchar_t* oldName, const wchar_t* newName) {
    Rename(oldName, newName, GC_RESULT_PAID_RENAME, GC_AUTH_SEND_PAID_RENAME);
}

void GcApiSetFriend(const wchar_t* characterName, const wchar_t* friendName, uint32_t category) {
    ASSERT(characterName);
    ASSERT(friendName);
    Transaction* t = Create(KIND_FRIEND, GC_RESULT_FRIEND, GC_AUTH_SEND_FRIEND_BY_NAME);
    t->values[0] = category;
    StrCopy(t->text1, characterName, GC_NAME_CHARS);
    StrCopy(t->text2, friendName, GC_NAME_CHARS);
    Packer p(&t->request, GC_AUTH_SEND_FRIEND_BY_NAME);
    p.U32(t->transId);
    p.U32(category);
    p.Text(t->text1, GC_NAME_CHARS);
    p.Text(t->text2, GC_NAME_CHARS);
    Start(t);
}

void GcApiSetFriendById(const uint8_t id[GC_ID_BYTES], const wchar_t* name, uint32_t category) {
    ASSERT(id);
    ASSERT(name);
    Transaction* t = Create(KIND_FRIEND, GC_RESULT_FRIEND, GC_AUTH_SEND_FRIEND_BY_ID);
    t->values[0] = category;
    memcpy(t->id, id, GC_ID_BYTES);
    StrCopy(t->text2, name, GC_NAME_CHARS);
    Packer p(&t->request, GC_AUTH_SEND_FRIEND_BY_ID);
    p.U32(t->transId);
    p.U32(category);
    p.Bytes(id, GC_ID_BYTES);
    Start(t);
}

void GcApiSetFriendName(const uint8_t id[GC_ID_BYTES], const wchar_t* name) {
    ASSERT(id);
    ASSERT(name);
    Transaction* t = Create(KIND_FRIEND_NAME, GC_RESULT_FRIEND_NAME, GC_AUTH_SEND_FRIEND_NAME);
    memcpy(t->id, id, GC_ID_BYTES);
    StrCopy(t->text1, name, GC_NAME_CHARS);
    Packer p(&t->request, GC_AUTH_SEND_FRIEND_NAME);
    p.U32(t->transId);
    p.Bytes(id, GC_ID_BYTES);
    p.Text(t->text1, GC_NAME_CHARS);
    Start(t);
}

void GcApiStoreRequest(uint32_t value) {
    Transaction* t = Create(KIND_STORE_REQUEST, GC_RESULT_STORE_VALUE, GC_AUTH_SEND_STORE_REQUEST);
    Packer p(&t->request, GC_AUTH_SEND_STORE_REQUEST);
    p.U32(t->transId);
    p.U32(value);
    Start(t);
}

void GcApiStoreGetCatalogue(uint32_t form) {
    const uint32_t requestId = form ? GC_AUTH_SEND_STORE_CATALOGUE_2 : GC_AUTH_SEND_STORE_CATALOGUE;
    Transaction* t = Create(KIND_STORE_CATALOGUE, GC_RESULT_STORE_CATALOGUE, requestId);
    t->catalogue = (Catalogue*)MEM_ALLOC(sizeof(Catalogue), MEM_FLAG_ZERO);
    Packer p(&t->request, requestId);
    p.U32(t->transId);
    Start(t);
}

void GcApiStoreSetAccountDetails(const uint32_t values[5], const wchar_t* const texts[16]) {
    static const unsigned CHARS[16] = {64, 16, 256, 32, 28, 28, 32, 32, 28, 4, 32, 4, 28, 12, 20, 64};
    ASSERT(values);
    ASSERT(texts);
    Transaction* t = Create(KIND_STORE_ACCOUNT, GC_RESULT_STORE_VALUE, GC_AUTH_SEND_STORE_ACCOUNT);
    Packer p(&t->request, GC_AUTH_SEND_STORE_ACCOUNT);
    p.U32(t->transId);
    for (unsigned i = 0; i < 5; ++i)
        p.U32(values[i]);
    for (unsigned i = 0; i < 16; ++i) {
        ASSERT(texts[i]);
        p.Text(texts[i], CHARS[i]);
    }
    Start(t);
}

void GcApiStoreSendTexts(const wchar_t* text64, const wchar_t* text16) {
    ASSERT(text64);
    ASSERT(text16);
    Transaction* t = Create(KIND_STORE_TEXTS, GC_RESULT_STORE_VALUE, GC_AUTH_SEND_STORE_TEXTS);
    Packer p(&t->request, GC_AUTH_SEND_STORE_TEXTS);
    p.U32(t->transId);
    p.Text(text64, 64);
    p.Text(text16, 16);
    Start(t);
}

void GcApiStorePurchaseByCard(uint32_t count, const uint32_t* first, const uint32_t* second,
                              const uint32_t values[5], const wchar_t* const texts[GC_CARD_TEXTS]) {
    enum { T1, T2, T3, T4, T5, CARD, T6, DATE, T7, T8, T9, T10, T11, CODE };
    ASSERT_TEXT(count <= GC_CART_MAX_ITEMS, "itemCount <= arrsize(trans->m_productIds)");
    ASSERT((first && second) || !count);
    ASSERT(values);
    ASSERT(texts);
    for (unsigned i = 0; i < GC_CARD_TEXTS; ++i)
        ASSERT(texts[i]);
    Transaction* t = Create(KIND_STORE_CARD, GC_RESULT_STORE_CARD, GC_AUTH_SEND_STORE_CARD);
    // The card and code texts as typed (cut to their slots), encrypted
    // together; only the card's last characters travel in the clear.
    wchar_t card[32];
    wchar_t code[6];
    StrCopy(card, texts[CARD], 32);
    StrCopy(code, texts[CODE], 6);
    uint8_t block[QLO_BLOCK_BYTES];
    QloEncrypt(sizeof(block), block, card, code);
    const unsigned cardChars = StrLen(card);
    wchar_t clear[CARD_CLEAR_CHARS + 1] = {};
    if (cardChars >= CARD_CLEAR_CHARS)
        StrCopy(clear, card + cardChars - CARD_CLEAR_CHARS, CARD_CLEAR_CHARS + 1);
    QloWipe(card, sizeof(card));
    QloWipe(code, sizeof(code));
    wchar_t date[8];
    if (texts[DATE][0] && texts[DATE][1] == L'/')
        StrPrintf(date, 8, L"0%s", texts[DATE]);
    else
        StrCopy(date, texts[DATE], 8);
    Packer p(&t->request, GC_AUTH_SEND_STORE_CARD);
    p.U32(t->transId);
    for (unsigned i = 0; i < 5; ++i)
        p.U32(values[i]);
    p.Bytes(block, sizeof(block));
    QloWipe(block, sizeof(block));
    p.Text(clear, 32);
    QloWipe(clear, sizeof(clear));
    p.Text(texts[T1], 64);
    p.Text(texts[T2], 64);
    p.Text(texts[T3], 28);
    p.Text(texts[T4], 4);
    p.Text(texts[T5], 4);
    p.Text(texts[T6], 12);
    p.Text(date, 8);
    p.Text(texts[T7], 32);
    p.Text(texts[T8], 28);
    p.Text(texts[T9], 64);
    p.Text(texts[T10], 64);
    p.Text(texts[T11], 10);
    p.Var(first, count, GC_CART_MAX_ITEMS, 4);
    p.Var(second, count, GC_CART_MAX_ITEMS, 4);
    Start(t);
}

void GcApiStorePurchaseByPhone(uint32_t a, uint32_t b, uint32_t c, const wchar_t* text) {
    ASSERT(text);
    Transaction* t = Create(KIND_STORE_PHONE, GC_RESULT_STORE_PHONE, GC_AUTH_SEND_STORE_PHONE);
    Packer p(&t->request, GC_AUTH_SEND_STORE_PHONE);
    p.U32(t->transId);
    p.U32(a);
    p.U32(b);
    p.U32(c);
    p.Text(text, 18);
    Start(t);
}

void GcApiStoreGetValues(uint32_t a, uint32_t b) {
    Transaction* t = Create(KIND_STORE_VALUES, GC_RESULT_STORE_VALUES, GC_AUTH_SEND_STORE_VALUES);
    Packer p(&t->request, GC_AUTH_SEND_STORE_VALUES);
    p.U32(t->transId);
    p.U32(a);
    p.U32(b);
    Start(t);
}

void GcApiStoreSetCart(uint32_t count, const uint32_t* productIds, const uint32_t* quantities) {
    ASSERT_TEXT(count <= GC_CART_MAX_ITEMS, "itemCount <= arrsize(trans->m_productIds)");
    ASSERT((productIds && quantities) || !count);
    Transaction* t = Create(KIND_STORE_CART, GC_RESULT_STORE_CART, GC_AUTH_SEND_STORE_CART);
    Packer p(&t->request, GC_AUTH_SEND_STORE_CART);
    p.U32(t->transId);
    p.Var(productIds, count, GC_CART_MAX_ITEMS, 4);
    p.Var(quantities, count, GC_CART_MAX_ITEMS, 4);
    Start(t);
}

void GcApiStoreRequestAck() {
    StartPlain(KIND_STORE_ACK, GC_RESULT_STORE_REQUEST, GC_AUTH_SEND_STORE_REQUEST_36);
}

void GcApiStoreGetCharacterScreenValue() {
    StartPlain(KIND_STORE_CHARACTER_SCREEN, GC_RESULT_STORE_CHARACTER_SCREEN,
               GC_AUTH_SEND_STORE_CHARACTER_SCREEN);
}

void GcApiSubmitMatrixCard(const wchar_t* text) {
    ASSERT(text);
    Transaction* t =
        Create(KIND_STORE_LOGIN_SCREEN, GC_RESULT_STORE_LOGIN_SCREEN, GC_AUTH_SEND_STORE_LOGIN_SCREEN);
    Packer p(&t->request, GC_AUTH_SEND_STORE_LOGIN_SCREEN);
    p.U32(t->transId);
    p.Text(text, 10);
    Start(t);
}

// ---------------------------------------------------------------------------
// Calls without a transaction.

void GcApiSetLanguage(uint32_t language) {
    if (language > 10 || language == s_language)
        return;
    s_language = language;
    GcAuthSetLanguage(language);
    GcPortalSetLanguage(language);
}

void GcApiSetFriendStatus(uint32_t status) {
    uint32_t connectionId;
    if (GcAuthGetStatus(&connectionId))
        return;
    const uintptr_t args[] = {GC_AUTH_SEND_FRIEND_STATUS, status};
    GcAuthSend(args, 2);
}

int32_t GcApiSendClientText(const wchar_t* text) {
    ASSERT(text);
    uint32_t connectionId;
    const int32_t status = GcAuthGetStatus(&connectionId);
    if (status)
        return status;
    wchar_t slot[256];
    StrCopy(slot, text, 256);
    const uintptr_t args[] = {GC_AUTH_SEND_CLIENT_TEXT, (uintptr_t)slot};
    GcAuthSend(args, 2);
    return 0;
}

int32_t GcApiSendLoginOption(uint32_t value) {
    uint32_t connectionId;
    const int32_t status = GcAuthGetStatus(&connectionId);
    if (status)
        return status;
    const uintptr_t args[] = {GC_AUTH_SEND_LOGIN_OPTION, value & 0xFF};
    GcAuthSend(args, 2);
    return 0;
}

int32_t GcApiCheckAuthConnection() {
    uint32_t connectionId;
    return GcAuthGetStatus(&connectionId);
}

void GcApiSetServerLoad(float cpu, float tickRate) {
    s_serverCpu = cpu;
    s_serverTickRate = tickRate;
}

void GcApiGetServerLoad(float* cpu, float* tickRate) {
    ASSERT(cpu);
    ASSERT(tickRate);
    *cpu = s_serverCpu;
    *tickRate = s_serverTickRate;
}

bool GcApiGetAccountData(uint8_t out[GC_ACCOUNT_DATA_MAX_BYTES], uint32_t* bytes) {
    ASSERT_TEXT(out, "data");
    ASSERT(bytes);
    *bytes = 0;
    if (s_authDataError == NET_PENDING) {
        LogMsgA(LOG_WARNING, "GcApi: no account data yet; none returned");
        return false;
    }
    *bytes = s_accountData.Count();
    if (*bytes)
        memcpy(out, s_accountData.Ptr(), *bytes);
    return true;
}

bool GcApiGetFriendRecord(const uint8_t id[GC_ID_BYTES], void* out) {
    ASSERT(id);
    ASSERT_TEXT(out, "info");
    for (unsigned i = 0; i < s_friends.Count(); ++i) {
        if (!memcmp(s_friends[i].id, id, GC_ID_BYTES)) {
            memcpy(out, &s_friends[i], sizeof(FriendRecord));
            return true;
        }
    }
    return false;
}

unsigned GcApiGetFriendCount() {
    return s_friends.Count();
}

void GcApiGetMachineId(uint8_t out[GC_ID_BYTES]) {
    ASSERT_TEXT(out, "guid");
    memcpy(out, GcAuthGetMachineId(), GC_ID_BYTES);
}

void GcApiGetAccountName(wchar_t* buffer, unsigned chars) {
    ASSERT_TEXT(buffer, "buffer");
    StrCopy(buffer, s_accountName, chars);
}

void IGcApiSetAccountName(const wchar_t* name, uint32_t mode) {
    StrLowerCopy(s_accountName, name, GC_EMAIL_CHARS);
    s_accountMode = mode;
}

void IGcApiSetAccountData(int32_t error, uint32_t bytes, const void* data) {
    ASSERT(bytes <= GC_ACCOUNT_DATA_MAX_BYTES);
    s_authDataError = error;
    s_accountData.SetCount(bytes, bytes);
    if (bytes)
        memcpy(s_accountData.Ptr(), data, bytes);
}

void IGcApiSetAccountType(uint32_t type) {
    s_accountType = type;
}

void IGcApiSetAccountTerritory(uint32_t territory) {
    s_accountTerritory = territory;
}

unsigned IGcApiCharacterListText(const GcCharSummary* list, unsigned count, wchar_t* out, unsigned chars) {
    unsigned used = 0;
    unsigned listed = 0;
    bool full = chars < 4;
    for (unsigned i = 0; i < count; ++i) {
        const GcCharSummary& c = list[i];
        if (c.deletion)
            continue;
        if (full) {
            ++listed;
            continue;
        }
        wchar_t name[GC_NAME_CHARS + 2];
        unsigned n = 0;
        if (listed++) {
            name[n++] = L',';
            name[n++] = L' ';
        }
        for (unsigned k = 0; k < GC_NAME_CHARS && c.name[k]; ++k)
            name[n++] = c.name[k] < 0x20 || c.name[k] == 0x7F ? L'?' : c.name[k];
        // Room for the name, "..." and the terminator, or the list ends here.
        if (used + n + 4 > chars) {
            memcpy(out + used, L"...", 3 * sizeof(wchar_t));
            used += 3;
            full = true;
            continue;
        }
        memcpy(out + used, name, n * sizeof(wchar_t));
        used += n;
    }
    if (chars)
        out[used] = 0;
    return listed;
}

void IGcApiSetLoginInPortal(bool on) {
    s_loginInPortal = on;
}

bool IGcApiLoginInPortal() {
    return s_loginInPortal;
}

void IGcApiSetNextTransId(uint32_t next) {
    s_nextTransId = next;
}

unsigned IGcApiGetTransactionCount() {
    return s_transactions.Count();
}

void IGcApiReset() {
    while (s_transactions.Count())
        Destroy(s_transactions.Pop());
    s_friends.SetCount(0, 0);
    s_friendsCapped = false;
    s_accountData.SetCount(0, 0);
    s_authDataError = 0;
    s_accountName[0] = 0;
    s_accountMode = 0;
    s_nextTransId = 1;
    s_language = 0;
    GcApiClearSession();
    s_authDataError = 0;
    s_characters.SetCount(0, 0);
    s_accessMask[0] = s_accessMask[1] = 0;
    s_featureMask[0] = s_featureMask[1] = 0;
    s_accountType = 0;
    s_serverCpu = s_serverTickRate = 0;
    s_accountTerritory = s_territory = 0;
    s_renamesUsed = 0;
    s_loginCharacter[0] = 0;
    s_noCharacter = false;
    s_loginAccount[0] = 0;
    s_gameAccount[0] = 0;
    s_loginInPortal = false;
    QloWipe(s_sessionKey, sizeof(s_sessionKey));
}

unsigned IGcApiTakeRunCount() {
    const unsigned runs = s_runs;
    s_runs = 0;
    return runs;
}

// ---------------------------------------------------------------------------
// The login and the account session.

namespace {

// A login that ended before the auth server: code 14 with error, the login
// client's status words and, when given, the account name.
void PostLoginFailure(uint32_t error, const GcPortalNotifyData* data, const wchar_t* account) {
    s_loginInPortal = false;
    GcLoginResult r = {};
    r.error = error;
    if (account)
        StrCopy(r.accountName, account, GC_EMAIL_CHARS);
    if (data)
        memcpy(r.portalStatus, data->status, sizeof(r.portalStatus));
    GcApiPost(GC_RESULT_LOGIN, &r, sizeof(r));
}

const char* NotifyName(uint32_t code) {
    static const char* const NAMES[] = {
        "PORTAL_NOTIFY_MIGRATE_ACCOUNT",          "PORTAL_NOTIFY_UNKNOWN_CODE",
        "PORTAL_NOTIFY_AUTH_ASSOCIATE_DEVICE",    "PORTAL_NOTIFY_AUTH_DISASSOCIATE_DEVICE",
        "PORTAL_NOTIFY_AUTH_PORTAL_ID",           "PORTAL_NOTIFY_REGISTER_PHONE",
        "PORTAL_NOTIFY_AUTHZ_REQUEST",            "PORTAL_NOTIFY_GRANT_AUTHZ",
        "PORTAL_NOTIFY_DENY_AUTHZ",               "PORTAL_NOTIFY_WHITELIST_IP",
        "PORTAL_NOTIFY_PRESENCE_WHISPER",         "PORTAL_NOTIFY_PRESENCE_CHANNEL_TALK",
    };
    if (code >= 5 && code <= 16)
        return NAMES[code - 5];
    return "PORTAL_NOTIFY_UNKNOWN_CODE";
}

void StartLogin(const uint8_t token[GC_ID_BYTES]) {
    s_loginInPortal = false;
    Transaction* t = Create(KIND_LOGIN, GC_RESULT_LOGIN, GC_AUTH_SEND_LOGIN);
    Packer p(&t->request, GC_AUTH_SEND_LOGIN);
    p.U32(t->transId);
    p.Bytes(GcPortalGetUserId(), GC_ID_BYTES);
    p.Bytes(token, GC_ID_BYTES);
    p.Text(s_loginCharacter, GC_NAME_CHARS);
    Start(t);
}

}  // namespace

void GcApiLogin(const wchar_t* account, const wchar_t* password, const wchar_t* character) {
    GcApiCancelMatching(MASK_LOGIN);
    GcApiRunTransactions();
    if (!GcPortalIsLoaded()) {
        LogMsgA(LOG_WARNING, "GcApi: login without the login client");
        PostLoginFailure(GC_ERROR_NO_PORTAL, nullptr, nullptr);
        return;
    }
    wchar_t chosen[GC_NAME_CHARS];
    StrCopy(chosen, character ? character : s_currentCharacter, GC_NAME_CHARS);
    StrCopy(s_loginCharacter, chosen, GC_NAME_CHARS);
    s_noCharacter = !character;
    GcPortalRegisterNotify(GcApiPortalNotify, 0);
    s_loginInPortal = true;
    if (!account || !password) {
        GcPortalRequestGameToken(GC_PORTAL_PRODUCT);
        return;
    }
    StrCopy(s_loginAccount, account, GC_EMAIL_CHARS);
    StrCopy(s_currentCharacter, chosen, GC_NAME_CHARS);
    GcPortalLogin(account, password);
}

void GcApiSelectGameAccount(const wchar_t* name) {
    ASSERT(name);
    StrCopy(s_gameAccount, name, GC_EMAIL_CHARS);
    s_loginInPortal = true;
    GcPortalRequestGameToken(GC_PORTAL_PRODUCT);
}

uint32_t GcApiLoginSecondaryAuth(const wchar_t* code, uint32_t flags) {
    if (!GcPortalIsLoaded()) {
        LogMsgA(LOG_WARNING, "GcApi: second factor without the login client");
        PostLoginFailure(GC_ERROR_NO_PORTAL, nullptr, nullptr);
        return GC_ERROR_NO_PORTAL;
    }
    return GcPortalLoginSecondaryAuth(code, flags);
}

uint32_t GcApiGetGameAccountList(GcPortalNotifyData* out) {
    ASSERT(out);
    if (!GcPortalIsLoaded()) {
        memset(out, 0, sizeof(*out));
        return GC_ERROR_NO_PORTAL;
    }
    return GcPortalGetGameAccountList(out);
}

void GcApiPortalNotify(uint32_t code, uint32_t, const GcPortalNotifyData* data) {
    // The library's answers wait in the event queue: one that was queued
    // before the login ended (cancelled, failed, or handed to the auth
    // server) belongs to no login and must not move one on.
    if (!s_loginInPortal) {
        LogMsgA(LOG_DIAGNOSTIC, "GcApi: login client notification %u without a login ignored", code);
        return;
    }
    if (!data) {
        LogMsgA(LOG_WARNING, "GcApi: login client notification %u without data", code);
        PostLoginFailure(GC_ERROR_PORTAL_NOTIFY, nullptr, nullptr);
        return;
    }
    const uint32_t status = data->status[0];
    switch (code) {
    case 0:  // login finished
        if (status) {
            PostLoginFailure(status == 42 ? GC_ERROR_PORTAL_42 : status, data, nullptr);
            return;
        }
        GcPortalListGameAccounts(GC_PORTAL_PRODUCT);
        return;
    case 1:  // a second factor is needed
        if (status) {
            PostLoginFailure(status, data, nullptr);
            return;
        }
        GcApiPost(GC_NOTICE_SECONDARY_AUTH, &data->value, sizeof(data->value));
        return;
    case 2:  // the game token
        if (status) {
            LogMsgA(LOG_WARNING, "Portal login failure");
            PostLoginFailure(status, data, nullptr);
            return;
        }
        StartLogin(data->token);
        return;
    case 4: {  // the game accounts
        const uint32_t count = data->list.count;
        if (!count) {
            LogMsgA(LOG_DIAGNOSTIC, "No Vh1 account associated with this portal account");
            PostLoginFailure(status ? GC_ERROR_ACCOUNT_LIST : GC_ERROR_NO_GAME_ACCOUNT, data,
                             s_loginAccount);
            return;
        }
        if (count > 1) {
            LogMsgA(LOG_DIAGNOSTIC,
                    "Too many Vh1 accounts associated with this portal account (n=%u)", count);
            PostLoginFailure(GC_ERROR_GAME_ACCOUNTS, data, nullptr);
            return;
        }
        s_gameAccount[0] = 0;
        if (data->list.names && data->list.names[0])
            StrCopy(s_gameAccount, data->list.names[0], GC_EMAIL_CHARS);
        GcPortalRequestGameToken(GC_PORTAL_PRODUCT);
        return;
    }
    case 6:
        return;
    default:
        LogMsgA(LOG_DIAGNOSTIC, "Unknown PortalNotify code = %s", NotifyName(code));
        PostLoginFailure(GC_ERROR_PORTAL_NOTIFY, data, nullptr);
        return;
    }
}

void GcApiClearSession() {
    ClearCurrentCharacter();
    s_friends.SetCount(0, 0);
    s_friendsCapped = false;
    s_products.SetCount(0, 0);
    s_authDataError = NET_PENDING;
}

void GcApiLogout() {
    GcApiCancelMatching(MASK_LOGOUT);
    GcApiRunTransactions();
    uint32_t connectionId;
    if (GcAuthGetStatus(&connectionId) == 0) {
        const uintptr_t args[] = {GC_AUTH_SEND_LOGOUT, 0};
        GcAuthSend(args, 2);
        GcAuthEndSession();
    }
    GcApiClearSession();
    const uint32_t loggedIn = IsLoggedIn();
    GcApiPost(GC_CODE_SESSION_CHANGED, &loggedIn, sizeof(loggedIn));
    s_characters.SetCount(0, 0);
    s_accessMask[0] = s_accessMask[1] = 0;
    s_featureMask[0] = s_featureMask[1] = 0;
}

void GcApiSelectCharacter(const wchar_t* name) {
    ASSERT(name);
    Transaction* t =
        Create(KIND_SELECT_CHARACTER, GC_RESULT_SELECT_CHARACTER, GC_AUTH_SEND_SELECT_CHARACTER);
    t->type |= TYPE_ENDS_SESSION;
    StrCopy(t->text1, name, GC_NAME_CHARS);
    ClearCurrentCharacter();
    Packer p(&t->request, GC_AUTH_SEND_SELECT_CHARACTER);
    p.U32(t->transId);
    p.Text(t->text1, GC_NAME_CHARS);
    Start(t);
}

void GcApiChangeTerritory(int32_t gameType, uint32_t b, uint32_t c, int32_t territory,
                          const wchar_t* name, const uint8_t* id, const uint8_t* block,
                          uint32_t value) {
    GcApiCancelMatching(TYPE_PLAY_GROUP);
    if (name)
        StrCopy(s_currentCharacter, name, GC_NAME_CHARS);
    if (id)
        memcpy(s_characterId, id, GC_ID_BYTES);
    else
        memset(s_characterId, 0, GC_ID_BYTES);
    const uint32_t where = territory == TERRITORY_CURRENT ? s_territory : (uint32_t)territory;
    const bool mission = gameType >= 0 && (gameType & 0x1F) == 2;
    const uint32_t requestId = mission ? GC_AUTH_SEND_TERRITORY_MISSION : GC_AUTH_SEND_TERRITORY;
    Transaction* t = Create(KIND_TERRITORY, GC_RESULT_TERRITORY, requestId);
    t->type |= TYPE_ENDS_SESSION;
    t->args[0] = (uint32_t)gameType;
    t->args[1] = b;
    t->args[2] = c;
    t->args[3] = where;
    t->args[4] = value;
    memcpy(t->id, s_characterId, GC_ID_BYTES);
    if (block)
        memcpy(t->block, block, GC_ID_BYTES);
    Packer p(&t->request, requestId);
    p.U32(t->transId);
    p.U32((uint32_t)gameType);
    p.U32(b);
    p.U32(c);
    p.U32(where);
    if (mission)
        p.Bytes(t->block, GC_ID_BYTES);
    else
        p.U32(value);
    Start(t);
}

void GcApiReturnToTerritory() {
    // The same request for the current character, which stays.
    wchar_t name[GC_NAME_CHARS];
    uint8_t id[GC_ID_BYTES];
    StrCopy(name, s_currentCharacter, GC_NAME_CHARS);
    memcpy(id, s_characterId, GC_ID_BYTES);
    GcApiChangeTerritory(GAME_TYPE_RETURN, 0, 0, TERRITORY_CURRENT, name, id, nullptr, 0);
}

void GcApiPlay(uint32_t a, uint32_t b, const ExeAddress* address, uint32_t c, uint32_t d,
               uint32_t e) {
    ASSERT(address);
    GcApiCancelMatching(MASK_PLAY);
    Transaction* t = Create(KIND_PLAY, GC_RESULT_PLAY, 0);
    t->args[0] = a;
    t->args[1] = b;
    t->args[2] = c;
    t->args[3] = d;
    t->args[4] = e;
    t->address = *address;
    uint32_t* h = t->hello;
    h[0] = GC_GAME_HELLO_TAG;
    h[1] = GC_AUTH_BUILD;
    h[2] = GC_PORTAL_PROGRAM_ID;
    h[3] = a;
    h[4] = b;
    h[5] = c;
    memcpy(h + 6, s_sessionKey, GC_ID_BYTES);
    memcpy(h + 10, s_characterId, GC_ID_BYTES);
    h[14] = d;
    h[15] = e;
    Start(t);
}

uint32_t GcApiGetAccountType() {
    return s_accountType;
}

uint64_t GcApiGetAccessMask(int effective) {
    return s_accessMask[effective ? 1 : 0];
}

uint64_t GcApiGetFeatureMask(int effective) {
    return s_featureMask[effective ? 1 : 0];
}

uint32_t GcApiGetProductValue(uint32_t id) {
    unsigned lo = 0;
    unsigned hi = s_products.Count();
    while (lo < hi) {
        const unsigned mid = (lo + hi) / 2;
        const uint32_t entry = s_products[mid];
        if ((entry & 0xFFFF) == id)
            return entry >> 16;
        if ((entry & 0xFFFF) < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

uint32_t GcApiGetTerritory() {
    return s_territory;
}

uint32_t GcApiGetAccountTerritory() {
    return s_accountTerritory;
}

void GcApiSetTerritoryValue(int32_t territory) {
    if (territory != TERRITORY_CURRENT)
        s_territory = (uint32_t)territory;
}

uint32_t GcApiGetRenamesUsed() {
    return s_renamesUsed;
}

void GcApiIncrementRenamesUsed() {
    ++s_renamesUsed;
}

void GcApiGetCharacterSummary(const wchar_t* name, GcCharSummary* out) {
    ASSERT(out);
    const GcCharSummary* entry = CharacterEntry(name ? name : s_currentCharacter, false);
    if (entry)
        *out = *entry;
    else
        memset(out, 0, sizeof(*out));
}

bool GcApiGetCharacterByIndex(unsigned index, GcCharSummary* out) {
    ASSERT(out);
    if (index >= s_characters.Count())
        return false;
    *out = s_characters[index];
    return true;
}

unsigned GcApiGetCharacterCount() {
    return s_characters.Count();
}

void GcApiGetCurrentCharacter(wchar_t name[GC_NAME_CHARS], uint8_t id[GC_ID_BYTES]) {
    ASSERT(name);
    ASSERT(id);
    StrCopy(name, s_currentCharacter, GC_NAME_CHARS);
    memcpy(id, s_characterId, GC_ID_BYTES);
}

bool GcApiIsLoggedIn() {
    return IsLoggedIn();
}

// ---------------------------------------------------------------------------
// The account id and the instance values of the game connection.

namespace {
uint32_t s_instanceValues[2];
}  // namespace

void GcApiGetGuid(uint8_t out[GC_ID_BYTES]) {
    ASSERT(out);
    memcpy(out, s_sessionKey, GC_ID_BYTES);
}

void GcApiSetInstanceValues(uint32_t a, uint32_t b) {
    s_instanceValues[0] = a;
    s_instanceValues[1] = b;
}

void GcApiGetInstanceValues(uint32_t* a, uint32_t* b) {
    ASSERT(a && b);
    *a = s_instanceValues[0];
    *b = s_instanceValues[1];
}
