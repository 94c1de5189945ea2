// The client connection API's transactions: their list, steps and results, start-up and
// shut-down, and the calls that need no transaction.
#include "game/net/cli/gcapi.h"

#include <cstring>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/event/event.h"
#include "game/net/cli/gcagent.h"
#include "game/net/cli/gcapi_int.h"
#include "game/net/cli/gcapistate_int.h"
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
constexpr uint32_t ERROR_SESSION_ENDED = 14;
// The largest piece of account data that goes into one message; see SendAccountData.
constexpr unsigned DATA_PART_BYTES = 512;
constexpr uint32_t PROTOCOL_AUTH = 3;
constexpr uint32_t PROTOCOL_GAME = 0;
// Put into a character's deletion field once its deletion succeeds. Nonzero is what matters to
// IGcApiCharacterListText, which leaves such characters out.
constexpr uint32_t DELETED_VALUE = 3600;
constexpr unsigned CHARACTERS_MAX = 256;

// The event context that was current in GcApiInit. It is null before start-up and after shut-down,
// and GcApiPost then uses the current context.
EventContext* s_context;
MsgQueue* s_sendQueue;
// Owns its transactions and works as a queue: GcApiRunTransactions steps the first entry only, so
// a later request is not sent before the earlier ones have ended.
TArray<GcTransaction*> s_transactions;
uint32_t s_nextTransId = 1;
bool s_started;
bool s_registered;

uint32_t s_language;
unsigned s_runs;
float s_serverCpu;
float s_serverTickRate;

}  // namespace

// The account data upload's state.
TArray<uint8_t> g_gcApiAccountData;
// NET_PENDING here means that the data has not come yet: Begin then holds an upload back and
// GcApiGetAccountData returns nothing.
int32_t g_gcApiAuthDataError;

wchar_t g_gcApiAccountName[GC_EMAIL_CHARS];
uint32_t g_gcApiAccountMode;
TArray<GcFriendRecord> g_gcApiFriends;
bool g_gcApiFriendsCapped;

// The account session.
wchar_t g_gcApiLoginCharacter[GC_NAME_CHARS];
bool g_gcApiNoCharacter;
wchar_t g_gcApiCurrentCharacter[GC_NAME_CHARS];
uint8_t g_gcApiCharacterId[GC_ID_BYTES];
uint8_t g_gcApiSessionKey[GC_ID_BYTES];
uint32_t g_gcApiAccountTerritory;
uint32_t g_gcApiTerritory;
uint32_t g_gcApiAccountType;
// In both masks, entry 0 is the value the login brought and entry 1 the one in effect, which
// IGcApiApplyAccountType derives from it.
uint64_t g_gcApiAccessMask[2];
uint64_t g_gcApiFeatureMask[2];
// Kept sorted by the low 16 bits of each value; IGcApiSetProducts sees to that.
TArray<uint32_t> g_gcApiProducts;
uint32_t g_gcApiRenamesUsed;
TArray<GcCharSummary> g_gcApiCharacters;
wchar_t g_gcApiLoginAccount[GC_EMAIL_CHARS];
wchar_t g_gcApiGameAccount[GC_EMAIL_CHARS];
bool g_gcApiLoginInPortal;

// Needs a current character as well as the auth connection, so an account without a character does
// not count as logged in.
bool IGcApiIsLoggedIn() {
    return g_gcApiCurrentCharacter[0] && GcAuthIsEstablished();
}

// Starts again from entry 0 each time, so repeated calls do not pile up bits of an earlier account
// type. Without bit 62 in the access mask the effective masks equal the received ones.
void IGcApiApplyAccountType() {
    constexpr uint64_t BIT_62 = 1ull << 62;
    g_gcApiAccessMask[1] = g_gcApiAccessMask[0];
    g_gcApiFeatureMask[1] = g_gcApiFeatureMask[0];
    if (!(g_gcApiAccessMask[1] & BIT_62))
        return;
    // These two types get 0x2D, which is 0x3F without bits 1 and 4, and no additional feature
    // bits.
    if (g_gcApiAccountType == 10 || g_gcApiAccountType == 12) {
        g_gcApiAccessMask[1] |= 0x2D;
    } else {
        g_gcApiAccessMask[1] |= 0x3F;
        g_gcApiFeatureMask[1] |= (1ull << 17) | (1ull << 32);
    }
}

// Replaces the whole list; a count of 0 empties it and values is then not read.
void IGcApiSetProducts(const uint32_t* values, unsigned count) {
    g_gcApiProducts.SetCount(count, count);
    if (count)
        memcpy(g_gcApiProducts.Ptr(), values, 4 * count);
    // Few entries: an insertion sort by id (the low 16 bits).
    for (unsigned i = 1; i < count; ++i) {
        // Entries with a greater id move up one place until v fits. With 0x00020005 followed by
        // 0x00010003 the ids are 5 and 3, so the second value goes to the front. The comparison is
        // strict, so entries of equal id keep their order.
        const uint32_t v = g_gcApiProducts[i];
        unsigned j = i;
        for (; j && (g_gcApiProducts[j - 1] & 0xFFFF) > (v & 0xFFFF); --j)
            g_gcApiProducts[j] = g_gcApiProducts[j - 1];
        g_gcApiProducts[j] = v;
    }
}

// The entry of name, appended zeroed with its name when missing (null when
// the list is full).
GcCharSummary* IGcApiCharacterEntry(const wchar_t* name, bool add) {
    // The returned pointer leads into the array, so it should not be kept across a call that may
    // add an entry.
    for (unsigned i = 0; i < g_gcApiCharacters.Count(); ++i)
        if (!StrCmp(g_gcApiCharacters[i].name, name, GC_NAME_CHARS))
            return &g_gcApiCharacters[i];
    if (!add)
        return nullptr;
    // With 256 entries in the list a new name is refused, so callers that add have to check for
    // null as well.
    if (g_gcApiCharacters.Count() >= CHARACTERS_MAX) {
        LogMsgA(LOG_WARNING, "GcApi: more than %u characters; the rest are dropped",
                CHARACTERS_MAX);
        return nullptr;
    }
    GcCharSummary entry = {};
    StrCopy(entry.name, name, GC_NAME_CHARS);
    g_gcApiCharacters.Add(entry);
    return &g_gcApiCharacters[g_gcApiCharacters.Count() - 1];
}

// With the name empty IGcApiIsLoggedIn is false, even while the auth connection stands.
void IGcApiClearCurrentCharacter() {
    g_gcApiCurrentCharacter[0] = 0;
    memset(g_gcApiCharacterId, 0, sizeof(g_gcApiCharacterId));
}

namespace {

// After 0xFFFFFFFF the counter would become 0; it goes on at 1 instead, so wrapping does not hand
// out 0 as an id.
uint32_t NextTransId() {
    const uint32_t id = s_nextTransId++;
    if (!s_nextTransId)
        s_nextTransId = 1;
    return id;
}

// Runs twice for a transaction that was sent, after Send and again in Destroy. The buffers are
// overwritten but keep their sizes, so the request cannot be sent a second time after this.
void Wipe(GcTransaction* t) {
    if (t->request.Count())
        QloWipe(t->request.Ptr(), t->request.Count());
    QloWipe(t->digest1, sizeof(t->digest1));
    QloWipe(t->digest2, sizeof(t->digest2));
    QloWipe(t->hello, sizeof(t->hello));
    QloWipe(t->login.sessionKey, sizeof(t->login.sessionKey));
}

// The object was built in place in MEM_ALLOC memory, hence the explicit destructor call and
// MemFree. Wiping comes first, while the request still has its buffer. The caller has to take t
// out of s_transactions.
void Destroy(GcTransaction* t) {
    Wipe(t);
    if (t->catalogue)
        MemFree(t->catalogue);
    t->~GcTransaction();
    MemFree(t);
}

}  // namespace

// The new transaction is not in the list yet and belongs to the caller until
// IGcApiStartTransaction. The low 16 bits of type hold the kind and the upper ones group flags, so
// that a single mask can cancel a whole group.
GcTransaction* IGcApiCreateTransaction(uint32_t kind, uint32_t code, uint32_t requestId) {
    GcTransaction* t = new (MEM_ALLOC(sizeof(GcTransaction), MEM_FLAG_ZERO)) GcTransaction();
    t->type = GC_TRANS_TYPE_ALL | kind;
    // These three kinds form the play group, so GcApiCancelMatching can end them together by the
    // flag.
    if (kind == GC_TRANS_KIND_DISTRICT_COUNTS || kind == GC_TRANS_KIND_TERRITORY ||
        kind == GC_TRANS_KIND_PLAY)
        t->type |= GC_TRANS_TYPE_PLAY_GROUP;
    t->protocol = kind == GC_TRANS_KIND_PLAY ? PROTOCOL_GAME : PROTOCOL_AUTH;
    t->transId = NextTransId();
    t->code = code;
    t->requestId = requestId;
    return t;
}

// Takes ownership. The transaction may be complete and destroyed before this returns, for instance
// when the connection status is already an error, so t must not be used afterwards.
void IGcApiStartTransaction(GcTransaction* t) {
    s_transactions.Add(t);
    GcApiRunTransactions();
}

// Starts a transaction whose request is the transaction id alone.
void IGcApiStartPlain(uint32_t kind, uint32_t code, uint32_t requestId) {
    GcTransaction* t = IGcApiCreateTransaction(kind, code, requestId);
    GcPacker p(&t->request, requestId);
    p.U32(t->transId);
    IGcApiStartTransaction(t);
}

// A linear search; index may be null when only the transaction is wanted.
GcTransaction* IGcApiFindTransaction(uint32_t transId, unsigned* index) {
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
GcTransaction* IGcApiWaiting(uint32_t transId, uint32_t kind) {
    // A reply to a transaction that is not sent yet, already done or gone finds nothing here, and
    // so does one that is meant for another kind.
    GcTransaction* t = IGcApiFindTransaction(transId);
    if (!t || t->state != GC_TRANS_STATE_WAITING || (kind && (t->type & 0xFFFF) != kind))
        return nullptr;
    return t;
}

uint32_t IGcApiKindOf(const GcTransaction* t) {
    return t->type & 0xFFFF;
}

namespace {

// False means not yet: the transaction stays in GC_TRANS_STATE_NEW and the next run tries again.
bool Begin(GcTransaction* t) {
    if (IGcApiKindOf(t) == GC_TRANS_KIND_PLAY) {
        // One game connection at a time: wait while another play request
        // waits for its connection.
        for (unsigned i = 0; i < s_transactions.Count(); ++i) {
            const GcTransaction* other = s_transactions[i];
            if (other != t && IGcApiKindOf(other) == GC_TRANS_KIND_PLAY &&
                other->state == GC_TRANS_STATE_CONNECTING)
                return false;
        }
        // Nor while the previous game connection is still there (GcApiPlay
        // ended it; its goodbye is under way): the game error and the
        // goodbye timer are the one connection's, so its close would be
        // taken for a loss of the new one and its timer would end it.
        if (GcGameIsConnecting() || GcGameGetConnection())
            return false;
        GcGameClearLatency();
        // The hello is handed over here. It can be wiped only after the connection stands, which
        // Send does in its common ending.
        GcGameConnect(t->transId, &t->address, sizeof(t->hello), t->hello);
        return true;
    }
    ASSERT_TEXT(t->protocol == PROTOCOL_AUTH, "No valid case for switch variable 'protocol'");
    // The upload waits until the data to be sent is there.
    if (IGcApiKindOf(t) == GC_TRANS_KIND_ACCOUNT_DATA && g_gcApiAuthDataError == NET_PENDING)
        return false;
    // A login begins with a restart of the auth connection; the other auth kinds ask for a
    // connection to the last server.
    if (IGcApiKindOf(t) == GC_TRANS_KIND_LOGIN)
        GcAuthRestart();
    else
        GcConnStartAuth(1, GcAuthLoadLastServer());
    return true;
}

// The connection status a transaction waits on: the auth status, or the
// game error for the play request.
int32_t Status(const GcTransaction* t, uint32_t* connectionId) {
    // The game connection has no id here. Reporting 0 both before and after the send makes the id
    // comparison in Step always match for it, which leaves the error to decide.
    if (t->protocol == PROTOCOL_GAME) {
        *connectionId = 0;
        return (int32_t)GcGameGetError();
    }
    return GcAuthGetStatus(connectionId);
}

// The total goes first and the pieces follow in order: 1300 bytes make parts of 512, 512 and 276.
// Exactly 1024 bytes end after two parts, while empty data still sends one part of length 0,
// because the loop tests its condition last.
void SendAccountData(GcTransaction* t) {
    const uintptr_t total[] = {GC_AUTH_SEND_DATA_TOTAL, t->transId, g_gcApiAccountData.Count()};
    GcAuthSend(total, 3);
    unsigned sent = 0;
    do {
        const unsigned part = g_gcApiAccountData.Count() - sent < DATA_PART_BYTES
                                  ? g_gcApiAccountData.Count() - sent
                                  : DATA_PART_BYTES;
        const uintptr_t args[] = {GC_AUTH_SEND_DATA_PART, t->transId, part,
                                  (uintptr_t)(g_gcApiAccountData.Ptr() + sent)};
        GcAuthSend(args, 4);
        sent += part;
    } while (sent < g_gcApiAccountData.Count());
}

// A password proof: a fresh nonce, and SHA-1 of the nonce, the current
// connection's challenge and the password digest.
uint32_t Proof(const uint8_t digest[GM_DIGEST_BYTES], uint8_t proof[GM_DIGEST_BYTES]) {
    // The nonce is returned because it has to travel with the proof. The digest covers the
    // challenge of the current connection, so this runs when the request is sent and not when it
    // is created.
    uint32_t nonce = 0;
    GmRandomBytes(sizeof(nonce), &nonce);
    GmChallengeDigest(nonce, GcAuthGetChallenge(), digest, proof);
    return nonce;
}

void Send(GcTransaction* t) {
    switch (IGcApiKindOf(t)) {
    case GC_TRANS_KIND_ACCOUNT_DATA:
        SendAccountData(t);
        break;
    case GC_TRANS_KIND_PLAY:
        break;  // the hello went with the connect
    case GC_TRANS_KIND_LOGIN:
        GcAuthSendData(t->request.Count(), t->request.Ptr());
        StrCopy(t->login.accountName, g_gcApiLoginAccount, GC_EMAIL_CHARS);
        GcApiClearSession();
        // Set only now, after the session has been cleared. A login that fails before it is sent
        // does not announce a session change on account of this flag.
        t->type |= GC_TRANS_TYPE_ENDS_SESSION;
        break;
    case GC_TRANS_KIND_CHANGE_EMAIL:
    case GC_TRANS_KIND_CHANGE_PASSWORD: {
        uint8_t proof[GM_DIGEST_BYTES];
        const uint32_t nonce = Proof(t->digest1, proof);
        // The nonce and proof follow the transaction id in the request.
        memcpy(t->request.Ptr() + 8, &nonce, 4);
        // The request id and the transaction id take bytes 0 to 7, the nonce 8 to 11 and the proof
        // starts at 12. The request therefore has to be created with at least 12 + GM_DIGEST_BYTES
        // bytes.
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

// Three words and five floats, 32 bytes for each kind. The cart has 0 in the third word, where the
// others have values[1], so the floats stay at the same offsets.
void PriceResult(const GcTransaction* t, GcPayload* out) {
    out->U32(t->values[0]);
    if (IGcApiKindOf(t) == GC_TRANS_KIND_STORE_CART) {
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
    // The 64 characters held back are for the text around the names: "Character list (", at most
    // ten digits and "): " come to 29.
    wchar_t names[LOG_MAX_CHARS - 64];
    const unsigned count = IGcApiCharacterListText(
        g_gcApiCharacters.Ptr(), g_gcApiCharacters.Count(), names, LOG_MAX_CHARS - 64);
    LogMsg(LOG_WARNING, L"Character list (%u): %s", count, names);
}

// The login's end: on success the session takes what the login brought.
void CompleteLogin(GcTransaction* t) {
    // The result is posted on success and on failure alike, but the session takes the login's
    // values only when there was no error.
    GcLoginResult& r = t->login;
    r.error = t->error;
    // A cancelled login may already have been sent, so the connection it went on is dropped with
    // it.
    if (t->error == GC_ERROR_CANCELLED)
        GcConnDisconnect(PROTOCOL_AUTH);
    if (!t->error) {
        g_gcApiAccountTerritory = r.territory;
        g_gcApiTerritory = r.territory;
        memcpy(g_gcApiSessionKey, r.sessionKey, GC_ID_BYTES);
        memcpy(g_gcApiCharacterId, r.characterId, GC_ID_BYTES);
        g_gcApiAccountType = r.accountType;
        g_gcApiAccessMask[0] = r.accessMask;
        g_gcApiFeatureMask[0] = r.featureMask;
        // Reads the account type and entry 0 of both masks, so it has to come after the
        // assignments above.
        IGcApiApplyAccountType();
        g_gcApiRenamesUsed = r.renamesUsed;
        IGcApiSetProducts(t->products.Ptr(), t->products.Count());
        StrCopy(g_gcApiAccountName, r.accountName, GC_EMAIL_CHARS);
        // The character asked for at login comes first, then the first of the list. With neither,
        // the current name stays as it is.
        if (g_gcApiLoginCharacter[0])
            StrCopy(g_gcApiCurrentCharacter, g_gcApiLoginCharacter, GC_NAME_CHARS);
        else if (g_gcApiCharacters.Count())
            StrCopy(g_gcApiCurrentCharacter, g_gcApiCharacters[0].name, GC_NAME_CHARS);
        StrCopy(r.characterName, g_gcApiCurrentCharacter, GC_NAME_CHARS);
        LogCharacterList();
        uint32_t connectionId;
        if (g_gcApiNoCharacter && GcAuthGetStatus(&connectionId) == 0)
            GcApiSetFriendStatus(1);
    }
    GcApiPost(GC_RESULT_LOGIN, &r, sizeof(r));
    // Wiped only after the post, since the posted result includes the key.
    QloWipe(r.sessionKey, sizeof(r.sessionKey));
}

// Builds the result for its listener: the error first, then the fields of the kind in a fixed
// order. The values follow a failure too, so that the layout does not depend on the outcome, while
// the session's own state changes only without an error. Reordering the writes changes what the
// listener reads.
void Complete(GcTransaction* t) {
    if (IGcApiKindOf(t) == GC_TRANS_KIND_LOGIN) {
        CompleteLogin(t);
        return;
    }
    GcPayload out;
    out.U32(t->error);
    switch (IGcApiKindOf(t)) {
    case GC_TRANS_KIND_SELECT_CHARACTER:
        if (!t->error) {
            StrCopy(g_gcApiCurrentCharacter, t->text1, GC_NAME_CHARS);
            memcpy(g_gcApiCharacterId, t->id, GC_ID_BYTES);
        }
        out.Text(t->text1, GC_NAME_CHARS);
        out.Bytes(t->id, GC_ID_BYTES);
        out.Bytes(&t->address, sizeof(t->address));
        out.U32(t->args[0]);
        break;
    case GC_TRANS_KIND_TERRITORY:
        if (!t->error)
            g_gcApiTerritory = t->args[3];
        for (unsigned i = 0; i < 5; ++i)  // game type, b, c, territory, value
            out.U32(t->args[i]);
        out.Bytes(t->id, GC_ID_BYTES);
        out.Bytes(t->block, GC_ID_BYTES);
        out.Bytes(&t->address, sizeof(t->address));
        out.U32(t->args[5]);
        break;
    case GC_TRANS_KIND_PLAY:
        out.U32(t->args[0]);
        out.U32(t->args[1]);
        out.Bytes(&t->address, sizeof(t->address));
        out.U32(t->args[2]);
        out.U32(t->args[3]);
        out.U32(t->args[4]);
        break;
    case GC_TRANS_KIND_CHANGE_EMAIL:
        // Only in these two account modes is the stored account name replaced by the new address.
        if (!t->error && (g_gcApiAccountMode == 2 || g_gcApiAccountMode == 3))
            StrCopy(g_gcApiAccountName, t->text2, GC_EMAIL_CHARS);
        out.Text(t->text1, GC_EMAIL_CHARS);
        out.Text(t->text2, GC_EMAIL_CHARS);
        break;
    case GC_TRANS_KIND_PASSWORD_RESET:
    case GC_TRANS_KIND_CHANGE_PASSWORD:
        out.Text(t->text1, GC_EMAIL_CHARS);
        break;
    case GC_TRANS_KIND_ACCOUNT_DATA:
        g_gcApiAuthDataError = (int32_t)t->error;
        break;
    case GC_TRANS_KIND_ACCOUNT_CONTENT:
        out.U32(t->values[0]);
        out.U32(t->values[1]);
        // This kind borrows cartFirst to hold sixteen words of its reply.
        for (unsigned i = 0; i < 16; ++i)
            out.U32(t->cartFirst[i]);
        break;
    case GC_TRANS_KIND_DELETE_CHARACTER:
        // A deleted character stays in the list and is only marked. Creating one of the same name
        // finds that entry again and sets deletion back to 0.
        if (!t->error)
            if (GcCharSummary* entry = IGcApiCharacterEntry(t->text1, true))
                entry->deletion = DELETED_VALUE;
        out.Text(t->text1, GC_NAME_CHARS);
        break;
    case GC_TRANS_KIND_DISTRICT_COUNTS: {
        out.U32(t->values[0]);
        out.U32(t->values[1]);
        out.U32(t->values[2]);
        out.U32(t->values[3]);
        for (unsigned i = 0; i < GC_DISTRICT_COUNTS; ++i)
            out.U32(t->counts[i]);
        break;
    }
    case GC_TRANS_KIND_CREATE_CHARACTER:
        if (!t->error) {
            if (GcCharSummary* entry = IGcApiCharacterEntry(t->text1, true)) {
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
    case GC_TRANS_KIND_RENAME:
        if (!t->error) {
            // A name that is not in the list is ignored, as a rename should not add an entry. The
            // result carries the new name before the old one.
            if (GcCharSummary* entry = IGcApiCharacterEntry(t->text1, false)) {
                StrCopy(entry->name, t->text2, GC_NAME_CHARS);
                entry->value = 0;
            }
        }
        out.Text(t->text2, GC_NAME_CHARS);
        out.Text(t->text1, GC_NAME_CHARS);
        break;
    case GC_TRANS_KIND_FRIEND:
        out.U32(t->values[0]);
        out.Bytes(t->id, GC_ID_BYTES);
        out.Text(t->text1, GC_NAME_CHARS);
        out.Text(t->text2, GC_NAME_CHARS);
        break;
    case GC_TRANS_KIND_FRIEND_NAME:
        out.Bytes(t->id, GC_ID_BYTES);
        out.Text(t->text1, GC_NAME_CHARS);
        break;
    case GC_TRANS_KIND_STORE_ACCOUNT:
    case GC_TRANS_KIND_STORE_TEXTS:
        out.U32(t->values[0]);
        break;
    case GC_TRANS_KIND_STORE_CATALOGUE: {
        const GcCatalogue* c = t->catalogue;
        out.U32(c->y);
        out.U32(c->x);
        out.U32(c->count);
        out.Bytes(c->values, sizeof(c->values));
        out.Bytes(c->blocks, sizeof(c->blocks));
        // The text has a fixed place: 4 bytes of error, 12 of the three words above, both arrays,
        // then zeros for 128 bytes. The second padding brings the result to its full size.
        out.ZeroTo(4 + 12 + sizeof(c->values) + sizeof(c->blocks) + 128);
        out.Text(c->text, 16);
        out.ZeroTo(GC_CATALOGUE_RESULT_BYTES);
        break;
    }
    case GC_TRANS_KIND_STORE_CARD:
    case GC_TRANS_KIND_STORE_PHONE:
        PriceResult(t, &out);
        break;
    case GC_TRANS_KIND_STORE_CART:
        // The second cart array goes out before the first, after the count.
        PriceResult(t, &out);
        out.U32(t->cartCount);
        out.Bytes(t->cartSecond, sizeof(t->cartSecond));
        out.Bytes(t->cartFirst, sizeof(t->cartFirst));
        break;
    case GC_TRANS_KIND_STORE_VALUES:
        out.U32(t->values[0]);
        out.F32(t->floats[0]);
        out.Text(t->short1, 4);
        out.Text(t->short2, 20);
        out.Text(t->short3, 16);
        break;
    case GC_TRANS_KIND_STORE_CHARACTER_SCREEN:
        out.U32(t->values[0]);
        break;
    default:  // 3, 28, 36, 38: the error alone
        break;
    }
    out.Post(t->code);
}

// One step; false when the transaction could not move.
void Step(unsigned index) {
    // Moves the transaction as far as it can go now, from new through connecting to waiting. It
    // returns when there is something to wait for or when the transaction has been completed and
    // destroyed.
    GcTransaction* t = s_transactions[index];
    for (;;) {
        // Tested before the state, so a transaction that was cancelled while still new completes
        // without being sent.
        if (t->error || t->state == GC_TRANS_STATE_DONE) {
            Complete(t);
            // Posted after the transaction's own result. The login state is read after Complete,
            // because a successful login has set the current character there.
            if (t->error == ERROR_SESSION_ENDED || (t->type & GC_TRANS_TYPE_ENDS_SESSION)) {
                const uint32_t loggedIn = IGcApiIsLoggedIn();
                GcApiPost(GC_CODE_SESSION_CHANGED, &loggedIn, sizeof(loggedIn));
            }
            // The position is looked up again, since Complete and the posts have run in between.
            // DeleteOrdered keeps the remaining requests in their order.
            IGcApiFindTransaction(t->transId, &index);
            s_transactions.DeleteOrdered(index);
            Destroy(t);
            return;
        }
        const uint32_t oldState = t->state;
        switch (t->state) {
        case GC_TRANS_STATE_NEW:
            if (!Begin(t))
                return;
            t->state = GC_TRANS_STATE_CONNECTING;
            break;
        case GC_TRANS_STATE_CONNECTING: {
            // The id is kept in the transaction so that a later change of connection can be
            // noticed.
            const int32_t status = Status(t, &t->connectionId);
            if (status == NET_PENDING)
                return;
            if (status) {
                t->error = (uint32_t)status;
            } else {
                Send(t);
                t->state = GC_TRANS_STATE_WAITING;
            }
            break;
        }
        case GC_TRANS_STATE_WAITING: {
            // For example, a request sent on connection 5 is lost once the status reports
            // connection 6, even though that one works: the reply would have come on the old one.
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
        // Each pass has to change the state or set an error; otherwise this loop would not end.
        ASSERT_TEXT(t->error || t->state != oldState, "m_error || (m_state != oldState)");
    }
}

}  // namespace

// With neither a stored nor a current context the message is dropped without notice.
void GcApiPost(uint32_t code, const void* data, uint32_t bytes) {
    EventContext* context = s_context ? s_context : EventContextGet();
    if (context)
        EventPostMessage(context, 0, code, data, bytes);
}

bool GcApiInit(uint32_t port) {
    ASSERT(!s_started);
    LogMsgA(LOG_VERBOSE, "GcApiInit(%u)", port);
    s_started = true;
    // Set before anything below can post a result.
    s_context = EventContextGet();
    GcApiGetSendQueue();
    // The login client: a library that had to be written without the rights
    // to write it ends the start-up; any other failure leaves the client
    // without it.
    const wchar_t* portal = ParamGetString(PARAM_STRING_PORTAL);
    bool needsElevation = false;
    if (!GcPortalLoad(portal && portal[0] ? portal : nullptr, 0, &needsElevation)) {
        // Undoes the start, so that GcApiInit can be called again once the rights are there. The
        // send queue made above stays and is used again.
        if (needsElevation) {
            s_started = false;
            s_context = nullptr;
            return false;
        }
        LogMsgA(LOG_WARNING, "Portal initialize failed = %u", 0u);
    }
    // The flag is on by default and PARAM_FLAG_NOFQDN turns it off, so that one wins when both are
    // given.
    ParamSetFlag(PARAM_FLAG_FQDN, 1);
    if (ParamGetFlag(PARAM_FLAG_NOFQDN))
        ParamSetFlag(PARAM_FLAG_FQDN, 0);
    GcConnSetFqdn(ParamGetFlag(PARAM_FLAG_FQDN) != 0);
    // The message tables have to be registered before the first connection starts at the end of
    // this function. The agent tables join those of the game protocol and so come after them.
    GcAuthRegister();
    GcGameRegister();
    GcAgentRegister();
    s_registered = true;
    GcConnInit(s_context, port);
    GcSrvInit();
    GcConnStartAuth(0, GcAuthLoadLastServer());
    return true;
}

// Does nothing unless started, so a second call has no effect. The order matters: pending sends go
// out before the links are cut, and the tables and the queue go only after the connections have
// ended.
void GcApiShutdown() {
    if (!s_started)
        return;
    LogMsgA(LOG_VERBOSE, "GcApiShutdown()");
    // Open transactions are dropped without a result being posted, so nobody should still wait for
    // one.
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
        // Only after GcConnWaitIdle, since a live connection still needs its message tables.
        GcAuthUnregister();
        GcGameUnregister();
        s_registered = false;
    }
    GcPortalUnload();
    if (s_sendQueue) {
        MsgQueueDestroy(s_sendQueue);
        s_sendQueue = nullptr;
    }
    // Cleared late, because the queue drained above belongs to this context.
    s_context = nullptr;
    s_started = false;
}

// Creates the queue if there is none. A shorter interval may already have run out for what is
// queued; the delay is then 0 or less and the queue is flushed at once.
void GcApiSetQueueFlushMs(uint32_t ms) {
    MsgQueue* queue = GcApiGetSendQueue();
    MsgQueueSetFlushInterval(queue, ms);
    if (MsgQueueGetFlushDelay(queue) <= 0.0f)
        MsgQueueFlush(queue);
}

// Has to be called whenever something may have changed, as a transaction moves only here. It goes
// on while the head makes progress; when the head completes, the next one gets its turn in the
// same call.
void GcApiRunTransactions() {
    ++s_runs;
    while (s_transactions.Count()) {
        GcTransaction* head = s_transactions[0];
        const uint32_t state = head->state;
        Step(0);
        // The pointer comparison comes first because a completed head has been freed; its state
        // may be read only while it is still at the front.
        if (s_transactions.Count() && s_transactions[0] == head && head->state == state)
            break;
    }
    // A flush delay of 0 or less means that the interval has passed, so every run also serves the
    // queue.
    if (s_sendQueue && MsgQueueGetFlushDelay(s_sendQueue) <= 0.0f)
        MsgQueueFlush(s_sendQueue);
}

void GcApiCancelMatching(uint32_t mask) {
    for (unsigned i = 0; i < s_transactions.Count(); ++i) {
        GcTransaction* t = s_transactions[i];
        // The upper 16 bits of mask select by group flag and the lower 16 by exact kind.
        // GC_TRANS_TYPE_PLAY_GROUP alone thus reaches the three kinds that IGcApiCreateTransaction
        // marks with it.
        if ((t->type & mask & 0xFFFF0000) || IGcApiKindOf(t) == (mask & 0xFFFF)) {
            // An error that is already set is kept. Nothing completes here: the results follow
            // when GcApiRunTransactions reaches each transaction.
            if (!t->error)
                t->error = GC_ERROR_CANCELLED;
        }
    }
    if (mask & GC_TRANS_MASK_END_GAME)
        GcGameDisconnect();
}

void GcApiCancelTransaction(uint32_t kind) {
    if (kind == 1 && GcPortalIsLoaded())
        GcPortalCancelLogin();
    if (kind == 1 && g_gcApiLoginInPortal) {
        // The login client drops a cancelled login's notifications: end the
        // login here so that whoever waits for its result gets one.
        g_gcApiLoginInPortal = false;
        // No transaction stands for a login inside the login client, so the cancelled result is
        // built and posted by hand.
        GcLoginResult r = {};
        r.error = GC_ERROR_CANCELLED;
        StrCopy(r.accountName, g_gcApiLoginAccount, GC_EMAIL_CHARS);
        GcApiPost(GC_RESULT_LOGIN, &r, sizeof(r));
    }
    GcApiCancelMatching(kind);
    GcApiRunTransactions();
}

// Only records the outcome. The result is posted and the transaction destroyed at the next
// GcApiRunTransactions. False means that no transaction with this id is waiting.
bool GcApiCompleteTransaction(uint32_t transId, uint32_t error) {
    GcTransaction* t = IGcApiWaiting(transId);
    if (!t)
        return false;
    t->error = error;
    t->state = GC_TRANS_STATE_DONE;
    return true;
}

// Made on first use; GcApiShutdown destroys it, and a later call would make a new one.
MsgQueue* GcApiGetSendQueue() {
    if (!s_sendQueue)
        s_sendQueue = MsgQueueCreate(SEND_QUEUE_MS);
    return s_sendQueue;
}


// ---------------------------------------------------------------------------
// Calls without a transaction.

void GcApiSetLanguage(uint32_t language) {
    // Accepts 0 to 10. As s_language starts at 0, setting 0 before any other language is passed on
    // to nobody.
    if (language > 10 || language == s_language)
        return;
    s_language = language;
    GcAuthSetLanguage(language);
    GcPortalSetLanguage(language);
}

void GcApiSetFriendStatus(uint32_t status) {
    uint32_t connectionId;
    // Any status other than 0, pending included, drops the call without notice.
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
    // The send gets a full buffer of 256 characters instead of the caller's string, which may be
    // shorter. A longer text is cut to fit.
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
    // Only the low byte is sent: 0x1FF goes out as 0xFF.
    const uintptr_t args[] = {GC_AUTH_SEND_LOGIN_OPTION, value & 0xFF};
    GcAuthSend(args, 2);
    return 0;
}

// Returns 0 when the auth connection stands, else its status, which may be NET_PENDING.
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

// The buffer has to hold GC_ACCOUNT_DATA_MAX_BYTES, for no size is passed in. False is returned
// only while the data is pending; after another error the result is true with whatever is stored,
// possibly 0 bytes.
bool GcApiGetAccountData(uint8_t out[GC_ACCOUNT_DATA_MAX_BYTES], uint32_t* bytes) {
    ASSERT_TEXT(out, "data");
    ASSERT(bytes);
    *bytes = 0;
    if (g_gcApiAuthDataError == NET_PENDING) {
        LogMsgA(LOG_WARNING, "GcApi: no account data yet; none returned");
        return false;
    }
    *bytes = g_gcApiAccountData.Count();
    if (*bytes)
        memcpy(out, g_gcApiAccountData.Ptr(), *bytes);
    return true;
}

// Copies the whole record, so out needs room for sizeof(GcFriendRecord). It stays untouched when
// the id is not found.
bool GcApiGetFriendRecord(const uint8_t id[GC_ID_BYTES], void* out) {
    ASSERT(id);
    ASSERT_TEXT(out, "info");
    for (unsigned i = 0; i < g_gcApiFriends.Count(); ++i) {
        if (!memcmp(g_gcApiFriends[i].id, id, GC_ID_BYTES)) {
            memcpy(out, &g_gcApiFriends[i], sizeof(GcFriendRecord));
            return true;
        }
    }
    return false;
}

unsigned GcApiGetFriendCount() {
    return g_gcApiFriends.Count();
}

void GcApiGetMachineId(uint8_t out[GC_ID_BYTES]) {
    ASSERT_TEXT(out, "guid");
    memcpy(out, GcAuthGetMachineId(), GC_ID_BYTES);
}

void GcApiGetAccountName(wchar_t* buffer, unsigned chars) {
    ASSERT_TEXT(buffer, "buffer");
    StrCopy(buffer, g_gcApiAccountName, chars);
}

// Stores the name in lower case. The mode decides whether a later change of email replaces it; see
// Complete.
void IGcApiSetAccountName(const wchar_t* name, uint32_t mode) {
    StrLowerCopy(g_gcApiAccountName, name, GC_EMAIL_CHARS);
    g_gcApiAccountMode = mode;
}

void IGcApiSetAccountData(int32_t error, uint32_t bytes, const void* data) {
    // This limit is what lets GcApiGetAccountData copy into its caller's buffer without a size
    // check.
    ASSERT(bytes <= GC_ACCOUNT_DATA_MAX_BYTES);
    g_gcApiAuthDataError = error;
    g_gcApiAccountData.SetCount(bytes, bytes);
    if (bytes)
        memcpy(g_gcApiAccountData.Ptr(), data, bytes);
}

// Changes the type alone; the masks in effect follow only when IGcApiApplyAccountType runs.
void IGcApiSetAccountType(uint32_t type) {
    g_gcApiAccountType = type;
}

void IGcApiSetAccountTerritory(uint32_t territory) {
    g_gcApiAccountTerritory = territory;
}

// Returns how many characters are not deleted, including those that found no room. With 12
// characters of space, Ann, Bob and Cy give "Ann, Bob..." and 3: Ann uses 3, ", Bob" just fits as
// 3 + 5 + 4 = 12, and ", Cy" would need 16.
unsigned IGcApiCharacterListText(const GcCharSummary* list, unsigned count, wchar_t* out,
                                 unsigned chars) {
    unsigned used = 0;
    unsigned listed = 0;
    // Below four characters not even "..." and its terminator fit. The text stays empty, but the
    // characters are still counted.
    bool full = chars < 4;
    for (unsigned i = 0; i < count; ++i) {
        const GcCharSummary& c = list[i];
        if (c.deletion)
            continue;
        if (full) {
            ++listed;
            continue;
        }
        // Room for the separator and a full name. No terminator is stored, as n gives the length.
        wchar_t name[GC_NAME_CHARS + 2];
        unsigned n = 0;
        if (listed++) {
            name[n++] = L',';
            name[n++] = L' ';
        }
        // Control characters become '?', so that a name cannot break the log line.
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
    // With chars 0, out is not touched at all and may be null.
    if (chars)
        out[used] = 0;
    return listed;
}

void IGcApiSetLoginInPortal(bool on) {
    g_gcApiLoginInPortal = on;
}

bool IGcApiLoginInPortal() {
    return g_gcApiLoginInPortal;
}

// Takes the value as it is: after 0xFFFFFFFF the next two ids are 0xFFFFFFFF and 1.
void IGcApiSetNextTransId(uint32_t next) {
    s_nextTransId = next;
}

unsigned IGcApiGetTransactionCount() {
    return s_transactions.Count();
}

// Forgets transactions, without posting results, and the account's state. The start-up state
// stays: context, send queue and registered tables are for GcApiShutdown to release.
void IGcApiReset() {
    while (s_transactions.Count())
        Destroy(s_transactions.Pop());
    g_gcApiFriends.SetCount(0, 0);
    g_gcApiFriendsCapped = false;
    g_gcApiAccountData.SetCount(0, 0);
    g_gcApiAuthDataError = 0;
    g_gcApiAccountName[0] = 0;
    g_gcApiAccountMode = 0;
    s_nextTransId = 1;
    s_language = 0;
    GcApiClearSession();
    g_gcApiAuthDataError = 0;
    g_gcApiCharacters.SetCount(0, 0);
    g_gcApiAccessMask[0] = g_gcApiAccessMask[1] = 0;
    g_gcApiFeatureMask[0] = g_gcApiFeatureMask[1] = 0;
    g_gcApiAccountType = 0;
    s_serverCpu = s_serverTickRate = 0;
    g_gcApiAccountTerritory = g_gcApiTerritory = 0;
    g_gcApiRenamesUsed = 0;
    g_gcApiLoginCharacter[0] = 0;
    g_gcApiNoCharacter = false;
    g_gcApiLoginAccount[0] = 0;
    g_gcApiGameAccount[0] = 0;
    g_gcApiLoginInPortal = false;
    QloWipe(g_gcApiSessionKey, sizeof(g_gcApiSessionKey));
}

// Counts the calls of GcApiRunTransactions since the last time this was asked, then starts again
// at 0.
unsigned IGcApiTakeRunCount() {
    const unsigned runs = s_runs;
    s_runs = 0;
    return runs;
}
