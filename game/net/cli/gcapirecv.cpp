// The auth server's replies and notices for the client connection API (GcApiOnAuthMessage).
#include "game/net/cli/gcapi.h"

#include <cstring>

#include "base/os/osclock.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/net/cli/gcapi_int.h"
#include "game/net/cli/gcapistate_int.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcgamecmd.h"

namespace {

// Decodes messages from the auth server and passes their contents on, either into the transaction
// that waits for them or as a notice posted to the API's user. A reply names its transaction by
// id, and the handler also checks that the transaction's kind suits the message; if nothing fits,
// the fields are dropped. Some replies only store fields and leave the transaction open, while
// others mark it done or complete it with the message's last word. Notices are repacked, often in
// another field order. Account data, masks, products and friend records go to shared state that
// outlives a single message. Reads advance a cursor, so their order is the message layout.
void PostFriendNotice(uint32_t code, const void* message) {
    GcUnpacked in(message);
    const uint32_t first = in.U32();
    const uint32_t second = in.U32();
    const uint32_t third = in.U32();
    const uint32_t fourth = in.U32();
    wchar_t name[GC_NAME_CHARS];
    in.Text(GC_NAME_CHARS, name, GC_NAME_CHARS);
    GcPayload out;
    out.Text(name, GC_NAME_CHARS);
    // The second word moves to the end: message words 1, 2, 3, 4 leave as 1, 3, 4, 2 behind the
    // name.
    out.U32(first);
    out.U32(third);
    out.U32(fourth);
    out.U32(second);
    out.Post(code);
}

// Decodes one friend record and appends it to g_gcApiFriends. The id is handed back even when the
// list is full, so the caller must go by the return value, which is true only if the record was
// stored.
bool AddFriendRecord(const void* message, uint8_t id[GC_ID_BYTES]) {
    GcUnpacked in(message);
    GcFriendRecord record = {};
    record.a = in.U32();
    const uint32_t dayMinute = in.U32();
    memcpy(record.id, in.Block(GC_ID_BYTES), GC_ID_BYTES);
    in.Text(GC_NAME_CHARS, record.name1, GC_NAME_CHARS);
    in.Text(GC_NAME_CHARS, record.name2, GC_NAME_CHARS);
    in.Text(256, record.text, 256);
    record.time = OsTimeFromDayMinute(dayMinute);
    memcpy(id, record.id, GC_ID_BYTES);
    // The list stops growing at GC_FRIEND_RECORDS_MAX. The flag limits the warning to the first
    // dropped record, however many follow.
    if (g_gcApiFriends.Count() >= GC_FRIEND_RECORDS_MAX) {
        if (!g_gcApiFriendsCapped)
            LogMsgA(LOG_WARNING, "GcApi: more than %u friend records; the rest are dropped",
                    GC_FRIEND_RECORDS_MAX);
        g_gcApiFriendsCapped = true;
        return false;
    }
    g_gcApiFriends.Add(record);
    return true;
}

// Adds one entry to the table that GcApiStoreGetCatalogue allocated. An entry leaves the
// transaction open; only a full table ends it here, with an error.
void OnCatalogueEntry(GcTransaction* t, GcUnpacked* in) {
    GcCatalogue* c = t->catalogue;
    if (c->count >= GC_CATALOGUE_ENTRIES) {
        t->error = GC_ERROR_CATALOGUE_FULL;
        t->state = GC_TRANS_STATE_DONE;
        return;
    }
    // Columns are stored apart, so entry n is spread over values[n] and blocks[0..11][n]. With
    // count at 3, this entry takes index 3 and count becomes 4.
    const unsigned n = c->count++;
    c->values[n] = in->U32();
    for (unsigned b = 0; b < 12; ++b) {
        float f;
        // Copies the four bytes as they are, because they already hold a float; reading them as an
        // integer and converting would change the value.
        memcpy(&f, in->Block(4), 4);
        c->blocks[b][n] = f;
    }
    // There is one text for the whole catalogue, so each entry's text replaces the one before.
    in->Text(16, c->text, 16);
}

}  // namespace
// Returns 1 for handled, ignored and unknown messages alike, and 0 only when the two cart lists
// differ in length. The friend helpers get the raw message, not this reader, and decode it again
// from its start.
int GcApiOnAuthMessage(uint32_t id, const void* message) {
    GcUnpacked in(message);
    switch (id) {
    case GC_AUTH_RECV_DONE: {
        // The id is read in its own statement because C++ does not fix the order in which call
        // arguments are evaluated; two reads inside one call could swap the fields.
        const uint32_t transId = in.U32();
        GcApiCompleteTransaction(transId, in.U32());
        return 1;
    }
    case GC_AUTH_RECV_TEXT: {
        GcTransaction* t = IGcApiWaiting(in.U32());
        wchar_t text[GC_NAME_CHARS];
        // The field may run to 2048 characters, but only what fits a name buffer is kept.
        in.Text(2048, text, GC_NAME_CHARS);
        // A name from the server replaces the one the request stored: GcApiSetFriend and
        // GcApiSetFriendById keep it in text2, GcApiSetFriendName in text1. An empty text leaves
        // the requested name in place.
        if (t && text[0]) {
            if (IGcApiKindOf(t) == GC_TRANS_KIND_FRIEND)
                StrCopy(t->text2, text, GC_NAME_CHARS);
            else if (IGcApiKindOf(t) == GC_TRANS_KIND_FRIEND_NAME)
                StrCopy(t->text1, text, GC_NAME_CHARS);
        }
        return 1;
    }
    case GC_AUTH_RECV_ADDRESS: {
        const uint32_t transId = in.U32();
        const uint32_t value = in.U32();
        const uint8_t* address = in.Block(sizeof(ExeAddress));
        // The value and address are read before the lookup, so the cursor stands at the closing
        // word even when no transaction is found. Each kind keeps the value in a different field,
        // and this must happen before the completion below.
        if (GcTransaction* t = IGcApiWaiting(transId)) {
            switch (IGcApiKindOf(t)) {
            case GC_TRANS_KIND_LOGIN:
                memcpy(t->login.serverAddress, address, sizeof(ExeAddress));
                t->login.territory = value;
                break;
            case GC_TRANS_KIND_TERRITORY:
                memcpy(&t->address, address, sizeof(ExeAddress));
                t->args[3] = value;
                break;
            case GC_TRANS_KIND_SELECT_CHARACTER:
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
        // Only a login keeps the two values, but the completion below is called for whatever
        // transaction the id names.
        if (GcTransaction* t = IGcApiWaiting(transId, GC_TRANS_KIND_LOGIN)) {
            t->login.finalValues[0] = first;
            t->login.finalValues[1] = second;
        }
        GcApiCompleteTransaction(transId, in.U32());
        return 1;
    }
    case GC_AUTH_RECV_CHARACTER: {
        GcTransaction* t = IGcApiWaiting(in.U32());
        if (!t || (IGcApiKindOf(t) != GC_TRANS_KIND_LOGIN &&
                   IGcApiKindOf(t) != GC_TRANS_KIND_CHARACTER_LIST))
            return 1;
        uint8_t characterId[GC_ID_BYTES];
        memcpy(characterId, in.Block(GC_ID_BYTES), GC_ID_BYTES);
        const uint32_t value = in.U32();
        wchar_t name[GC_NAME_CHARS];
        in.Text(GC_NAME_CHARS, name, GC_NAME_CHARS);
        uint32_t bytes = 0;
        const uint8_t* summary = in.Var(GC_SUMMARY_MAX_BYTES, 1, &bytes);
        // Entries are looked up by name, so a second message for the same name overwrites the
        // first one's data. Without an entry the message is ignored.
        GcCharSummary* entry = IGcApiCharacterEntry(name, true);
        if (!entry)
            return 1;
        memcpy(entry->id, characterId, GC_ID_BYTES);
        entry->summaryBytes = bytes;
        // Clearing first keeps the tail of a longer, older summary from surviving: if 40 bytes are
        // followed by 10, bytes 10 to 39 end up zero.
        memset(entry->summary, 0, sizeof(entry->summary));
        memcpy(entry->summary, summary, bytes);
        entry->value = value;
        return 1;
    }
    case GC_AUTH_RECV_MODE: {
        GcTransaction* t = IGcApiWaiting(in.U32(), GC_TRANS_KIND_LOGIN);
        if (!t)
            return 1;
        const uint32_t mode = in.U32();
        // The mode is kept for the account and for this login, and posted at once; the login
        // itself stays open and ends with a later message.
        g_gcApiAccountMode = mode;
        t->login.mode = mode;
        GcApiPost(GC_NOTICE_LOGIN_MODE, &mode, sizeof(mode));
        return 1;
    }
    case GC_AUTH_RECV_ACCOUNT_DATA: {
        if (!IGcApiWaiting(in.U32(), GC_TRANS_KIND_LOGIN))
            return 1;
        uint32_t bytes = 0;
        const uint8_t* data = in.Var(GC_ACCOUNT_DATA_MAX_BYTES, 1, &bytes);
        // Replaces the whole stored copy; a message with no bytes empties it.
        g_gcApiAccountData.SetCount(bytes, bytes);
        if (bytes)
            memcpy(g_gcApiAccountData.Ptr(), data, bytes);
        // Marks the copy as matching the server, which lets GcApiStoreAccountData skip sending
        // identical data.
        g_gcApiAuthDataError = 0;
        return 1;
    }
    case GC_AUTH_RECV_SESSION_INFO: {
        GcTransaction* t = IGcApiWaiting(in.U32());
        if (!t)
            return 1;
        if (IGcApiKindOf(t) == GC_TRANS_KIND_SELECT_CHARACTER) {
            // Skips the fields that a login reads below as territory, session value, the two masks
            // and the session key, so that the next block is the character id. A change to the
            // layout must be made in both branches.
            in.Block(4 + 4 + 8 + 8 + GC_ID_BYTES);
            memcpy(t->id, in.Block(GC_ID_BYTES), GC_ID_BYTES);
            return 1;
        }
        if (IGcApiKindOf(t) != GC_TRANS_KIND_LOGIN)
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
        const uint8_t* products = in.Var(4 * GC_PRODUCTS_MAX, 1, &bytes);
        // Bytes become whole 32-bit ids and a partial one is cut: 10 bytes give 2 ids and 8 bytes
        // copied.
        t->products.SetCount(bytes / 4, bytes / 4);
        if (bytes / 4)
            memcpy(t->products.Ptr(), products, bytes / 4 * 4);
        r.byteValue = in.U32();  // small integers arrive widened to 32 bits
        r.renamesUsed = in.U32();
        return 1;
    }
    case GC_AUTH_RECV_MASKS: {
        in.U32();
        memcpy(&g_gcApiAccessMask[0], in.Block(8), 8);
        memcpy(&g_gcApiFeatureMask[0], in.Block(8), 8);
        // Called after both masks are replaced, so it runs on the new values.
        IGcApiApplyAccountType();
        uint32_t bytes = 0;
        const uint8_t* products = in.Var(4 * GC_PRODUCTS_MAX, 1, &bytes);
        uint32_t values[GC_PRODUCTS_MAX];
        memcpy(values, products, bytes / 4 * 4);
        IGcApiSetProducts(values, bytes / 4);
        // The notice has no body; it is posted last, when the masks and products have already been
        // updated.
        GcApiPost(GC_NOTICE_MASKS, nullptr, 0);
        return 1;
    }
    case GC_AUTH_RECV_SESSION_BYTES: {
        if (GcTransaction* t = IGcApiWaiting(in.U32(), GC_TRANS_KIND_LOGIN)) {
            memcpy(t->login.extra, in.Block(sizeof(t->login.extra)), sizeof(t->login.extra));
            // Records that the block arrived, which its bytes alone could not show.
            t->login.hasExtra = 1;
        }
        return 1;
    }
    case GC_AUTH_RECV_TERRITORY: {
        // Taken whether or not the request already went.
        GcTransaction* t = IGcApiFindTransaction(in.U32());
        // The plain lookup also returns finished transactions, so the state is tested here to keep
        // a late reply from overwriting a result.
        if (!t || IGcApiKindOf(t) != GC_TRANS_KIND_TERRITORY || t->state == GC_TRANS_STATE_DONE)
            return 1;
        t->args[0] = in.U32();
        t->args[1] = in.U32();
        memcpy(&t->address, in.Block(sizeof(ExeAddress)), sizeof(ExeAddress));
        t->args[5] = in.U32();
        t->state = GC_TRANS_STATE_DONE;
        return 1;
    }
    case GC_AUTH_RECV_ACCOUNT_CONTENT: {
        GcTransaction* t = IGcApiWaiting(in.U32(), GC_TRANS_KIND_ACCOUNT_CONTENT);
        if (!t)
            return 1;
        t->values[0] = in.U32();
        uint32_t bytes = 0;
        const uint8_t* block = in.Var(32, 1, &bytes);
        t->values[1] = bytes / 4;
        // Each four-byte group holds two 16-bit numbers, widened into neighbouring slots of
        // cartFirst, which this kind borrows. With 10 bytes, values[1] is 2, slots 0 to 3 are
        // filled and the last 2 bytes are ignored.
        for (unsigned i = 0; i < 8 && 4 * i + 4 <= bytes; ++i) {
            uint16_t a, b;
            memcpy(&a, block + 4 * i, 2);
            memcpy(&b, block + 4 * i + 2, 2);
            t->cartFirst[2 * i] = a;
            t->cartFirst[2 * i + 1] = b;
        }
        t->state = GC_TRANS_STATE_DONE;
        return 1;
    }
    case GC_AUTH_RECV_DISTRICT_COUNTS: {
        GcTransaction* t = IGcApiWaiting(in.U32(), GC_TRANS_KIND_DISTRICT_COUNTS);
        if (!t)
            return 1;
        const uint32_t pairs = in.U32();
        for (uint32_t i = 0; i < pairs; ++i) {
            const uint32_t index = in.U32();
            const uint32_t count = in.U32();
            // An index beyond the table is not stored, yet its count still goes into the total.
            // Pairs (0, 5) and (GC_DISTRICT_COUNTS, 7) set counts[0] to 5 and add 12 to values[3],
            // the slot after the three request values.
            if (index < GC_DISTRICT_COUNTS)
                t->counts[index] = count;
            t->values[3] += count;
        }
        t->state = GC_TRANS_STATE_DONE;
        return 1;
    }
    case GC_AUTH_RECV_FRIEND_REPLY: {
        GcTransaction* t = IGcApiWaiting(in.U32());
        if (!t)
            return 1;
        // The result is built from the message alone; the transaction is only checked for being
        // there, and its state is not changed.
        GcPayload out;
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
        GcPayload out;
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
        GcPayload out;
        out.U32(first);
        out.Text(name, GC_NAME_CHARS);
        // Sends only the characters in use plus the terminator, so "hi" takes 3, unlike the name,
        // which has a fixed slot.
        out.Text(text, StrLen(text) + 1);
        out.Post(GC_NOTICE_FRIEND_MESSAGE);
        return 1;
    }
    case GC_AUTH_RECV_SERVER_TEXT: {
        // Zeroed first because the whole structure is posted, including the parts the texts do not
        // fill.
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
        // The call must stay on the left of &&: both message ids store the record, and only the
        // notice form also posts the id, provided the record was kept.
        if (AddFriendRecord(message, friendId) && id == GC_AUTH_RECV_FRIEND_RECORD_NOTICE)
            GcApiPost(GC_NOTICE_FRIEND_ADDED, friendId, GC_ID_BYTES);
        return 1;
    }
    case GC_AUTH_RECV_FRIEND_LIST_END: {
        const uint32_t value = in.U32();
        // A nonzero word is passed on as a server text with empty strings. Zero closes the list
        // and posts the number of records held, with an empty body if there are none.
        if (value) {
            GcServerText text = {};
            text.a = value;
            GcApiPost(GC_CODE_SERVER_TEXT, &text, sizeof(text));
        } else {
            const uint32_t count = g_gcApiFriends.Count();
            GcApiPost(GC_NOTICE_FRIEND_LIST_END, &count, count ? sizeof(count) : 0);
        }
        return 1;
    }
    case GC_AUTH_RECV_STORE_VALUE: {
        const uint32_t transId = in.U32();
        GcTransaction* t = IGcApiWaiting(transId);
        // Kind 0 stands for no transaction, so none of the kinds tested may be 0, as t is used on
        // a match.
        const uint32_t kind = t ? IGcApiKindOf(t) : 0;
        if (kind == GC_TRANS_KIND_STORE_ACCOUNT || kind == GC_TRANS_KIND_STORE_TEXTS ||
            kind == GC_TRANS_KIND_STORE_CARD)
            t->values[0] = in.U32();
        return 1;
    }
    case GC_AUTH_RECV_CATALOGUE_HEADER: {
        GcTransaction* t = IGcApiWaiting(in.U32(), GC_TRANS_KIND_STORE_CATALOGUE);
        if (!t)
            return 1;
        const uint32_t x = in.U32();
        // Unlike the entries, the header ends the transaction; the table exists because the
        // request allocates it before starting.
        t->catalogue->y = in.U32();
        t->catalogue->x = x;
        t->state = GC_TRANS_STATE_DONE;
        return 1;
    }
    case GC_AUTH_RECV_CATALOGUE_ENTRY: {
        GcTransaction* t = IGcApiWaiting(in.U32(), GC_TRANS_KIND_STORE_CATALOGUE);
        if (t)
            OnCatalogueEntry(t, &in);
        return 1;
    }
    case GC_AUTH_RECV_PRICE: {
        GcTransaction* t = IGcApiWaiting(in.U32());
        const uint32_t kind = t ? IGcApiKindOf(t) : 0;
        if (kind != GC_TRANS_KIND_STORE_CARD && kind != GC_TRANS_KIND_STORE_PHONE &&
            kind != GC_TRANS_KIND_STORE_CART)
            return 1;
        t->values[0] = in.U32();
        t->values[1] = in.U32();
        t->values[2] = in.U32();
        for (unsigned i = 0; i < 5; ++i) {
            float f;
            memcpy(&f, in.Block(4), 4);
            // The third float changes sign on the way in, so 2.5 is stored as -2.5.
            t->floats[i] = i == 2 ? -f : f;
        }
        return 1;
    }
    case GC_AUTH_RECV_STORE_RESULT: {
        GcTransaction* t = IGcApiWaiting(in.U32(), GC_TRANS_KIND_STORE_VALUES);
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
        // Both lists share one cartCount, so unequal lengths are refused before the transaction is
        // touched. Lengths are in bytes: 12 and 8 are logged as 3 and 2 elements.
        if (firstBytes != secondBytes) {
            LogMsgA(LOG_WARNING, "GcApi: store cart result with %u and %u elements",
                    firstBytes / 4, secondBytes / 4);
            return 0;
        }
        GcTransaction* t = IGcApiWaiting(transId, GC_TRANS_KIND_STORE_CART);
        if (t) {
            t->cartCount = firstBytes / 4;
            memcpy(t->cartFirst, first, firstBytes);
            memcpy(t->cartSecond, second, secondBytes);
        }
        return 1;
    }
    case GC_AUTH_RECV_STORE_CHARACTER_SCREEN: {
        GcTransaction* t = IGcApiWaiting(in.U32(), GC_TRANS_KIND_STORE_CHARACTER_SCREEN);
        if (t)
            t->values[0] = in.U32();
        return 1;
    }
    default:
        return 1;  // 2 (accepted) has no taker
    }
}
