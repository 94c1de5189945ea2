// The client connection API's requests: each call starts the transaction of its kind.
#include "game/net/cli/gcapi.h"

#include <cstddef>
#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/str.h"
#include "game/net/cli/gcapistate_int.h"
#include "game/net/cli/gcauthcmd.h"
#include "net/gamelib/gmdigest.h"
#include "net/services/qloencrypt.h"

// Turns API calls into requests to the auth server. A typical call checks its arguments, creates a
// transaction with its kind, result code and request id, stores what the reply handling may need,
// packs the message and starts it. The transaction id is packed first, since GcApiOnAuthMessage
// uses it to match replies. Requests without fields of their own go through one shared helper.
// Results come later as posted events, not as return values. Packing must be finished before the
// start call, in the field order and with the limits the server expects.
void GcApiChangeEmail(const wchar_t* newEmail, const wchar_t* password) {
    ASSERT(newEmail);
    ASSERT(password);
    GcTransaction* t = IGcApiCreateTransaction(GC_TRANS_KIND_CHANGE_EMAIL, GC_RESULT_CHANGE_EMAIL,
                                               GC_AUTH_SEND_CHANGE_EMAIL);
    // Both addresses are lowered before use, so the digests and the comparison below do not depend
    // on how the user typed the case.
    StrLowerCopy(t->text1, g_gcApiAccountName, GC_EMAIL_CHARS);
    StrLowerCopy(t->text2, newEmail, GC_EMAIL_CHARS);
    GmPasswordDigest(t->text1, password, t->digest1);
    // The digest mixes address and password, so a new address needs a new digest even though the
    // password stays the same.
    GmPasswordDigest(t->text2, password, t->digest2);
    GcPacker p(&t->request, GC_AUTH_SEND_CHANGE_EMAIL);
    p.U32(t->transId);
    p.U32(0);  // nonce and proof: filled when sent
    p.Bytes(t->digest1, GM_DIGEST_BYTES);
    p.Bytes(t->digest2, GM_DIGEST_BYTES);
    // An unchanged address is sent as an empty text. Since both copies are lowered, a change of
    // case alone counts as unchanged.
    p.Text(StrCmp(t->text1, t->text2) ? t->text2 : L"", GC_EMAIL_CHARS);
    IGcApiStartTransaction(t);
}

void GcApiRequestValidation() {
    IGcApiStartPlain(GC_TRANS_KIND_VALIDATION, GC_RESULT_VALIDATION, GC_AUTH_SEND_VALIDATION);
}

// Takes the address from the caller instead of g_gcApiAccountName, and packs no password or
// digest.
void GcApiRequestPasswordReset(const wchar_t* email) {
    ASSERT(email);
    GcTransaction* t = IGcApiCreateTransaction(
        GC_TRANS_KIND_PASSWORD_RESET, GC_RESULT_PASSWORD_RESET, GC_AUTH_SEND_PASSWORD_RESET);
    StrLowerCopy(t->text1, email, GC_EMAIL_CHARS);
    GcPacker p(&t->request, GC_AUTH_SEND_PASSWORD_RESET);
    p.U32(t->transId);
    p.Text(t->text1, GC_EMAIL_CHARS);
    IGcApiStartTransaction(t);
}

// Sends a digest of the old password and one of the new, both made with the current account name.
// Neither password is packed as text.
void GcApiChangePassword(const wchar_t* password, const wchar_t* newPassword) {
    ASSERT(password);
    ASSERT(newPassword);
    GcTransaction* t = IGcApiCreateTransaction(
        GC_TRANS_KIND_CHANGE_PASSWORD, GC_RESULT_CHANGE_PASSWORD, GC_AUTH_SEND_CHANGE_PASSWORD);
    StrLowerCopy(t->text1, g_gcApiAccountName, GC_EMAIL_CHARS);
    GmPasswordDigest(g_gcApiAccountName, password, t->digest1);
    GmPasswordDigest(g_gcApiAccountName, newPassword, t->digest2);
    GcPacker p(&t->request, GC_AUTH_SEND_CHANGE_PASSWORD);
    p.U32(t->transId);
    // The same zero word, in the same place before the digests, as in GcApiChangeEmail.
    p.U32(0);
    p.Bytes(t->digest1, GM_DIGEST_BYTES);
    p.Bytes(t->digest2, GM_DIGEST_BYTES);
    IGcApiStartTransaction(t);
}

// Replaces the local copy of the account data and starts sending it. Returns false, changing
// nothing, while the data status is pending. True means either that a transaction was started or
// that the data already matched, in which case none is started here.
bool GcApiStoreAccountData(uint32_t bytes, const void* data) {
    ASSERT(bytes <= GC_ACCOUNT_DATA_MAX_BYTES);
    ASSERT(data || !bytes);
    // The shared copy must not change while its status is pending, so the caller has to try again
    // later.
    if (g_gcApiAuthDataError == NET_PENDING)
        return false;
    // Sending is skipped only if the last status was success and the bytes are equal. After an
    // error even identical data goes out again. The length test comes first, so memcmp stays
    // inside both buffers.
    if (!g_gcApiAuthDataError && bytes == g_gcApiAccountData.Count() &&
        (!bytes || !memcmp(data, g_gcApiAccountData.Ptr(), bytes)))
        return true;
    g_gcApiAccountData.SetCount(bytes, bytes);
    if (bytes)
        memcpy(g_gcApiAccountData.Ptr(), data, bytes);
    // No fields are packed here; the new bytes are left in g_gcApiAccountData, which must
    // therefore be filled before the start.
    IGcApiStartTransaction(IGcApiCreateTransaction(
        GC_TRANS_KIND_ACCOUNT_DATA, GC_RESULT_ACCOUNT_DATA, GC_AUTH_SEND_DATA_TOTAL));
    return true;
}

void GcApiQueryAccountContent() {
    IGcApiStartPlain(GC_TRANS_KIND_ACCOUNT_CONTENT, GC_RESULT_ACCOUNT_CONTENT,
                     GC_AUTH_SEND_ACCOUNT_CONTENT);
}

// Asks for a character to be deleted by name. If it is the current character, that selection is
// dropped at once, without waiting for the server's answer.
void GcApiDeleteCharacter(const wchar_t* name) {
    ASSERT(name);
    GcTransaction* t = IGcApiCreateTransaction(
        GC_TRANS_KIND_DELETE_CHARACTER, GC_RESULT_DELETE_CHARACTER, GC_AUTH_SEND_DELETE_CHARACTER);
    StrCopy(t->text1, name, GC_NAME_CHARS);
    // The first test keeps an empty name from matching when no character is current. The
    // comparison uses the stored copy, already cut to GC_NAME_CHARS.
    if (g_gcApiCurrentCharacter[0] && !StrCmp(g_gcApiCurrentCharacter, t->text1, GC_NAME_CHARS)) {
        IGcApiClearCurrentCharacter();
        t->type |= GC_TRANS_TYPE_ENDS_SESSION;
    }
    GcPacker p(&t->request, GC_AUTH_SEND_DELETE_CHARACTER);
    p.U32(t->transId);
    p.Text(t->text1, GC_NAME_CHARS);
    IGcApiStartTransaction(t);
}

void GcApiQueryDistrictCounts(uint32_t a, uint32_t b, uint32_t c) {
    GcTransaction* t = IGcApiCreateTransaction(
        GC_TRANS_KIND_DISTRICT_COUNTS, GC_RESULT_DISTRICT_COUNTS, GC_AUTH_SEND_DISTRICT_COUNTS);
    // The arguments are kept in call order in slots 0 to 2; the reply adds its total to slot 3.
    t->values[0] = a;
    t->values[1] = b;
    t->values[2] = c;
    GcPacker p(&t->request, GC_AUTH_SEND_DISTRICT_COUNTS);
    p.U32(t->transId);
    p.U32(a);
    // The message swaps the last two: a call with (1, 2, 3) packs 1, 3, 2.
    p.U32(c);
    p.U32(b);
    IGcApiStartTransaction(t);
}

namespace {

// The create-character transaction carries a character's name, id and
// summary; idBytes of id fill the front of the character id.
void StartCharacterData(const wchar_t* name, const void* id, size_t idBytes, uint32_t summaryBytes,
                        const void* summary) {
    ASSERT(name);
    // The summary is copied into a fixed array in the transaction, so a larger size would run past
    // its end.
    ASSERT_TEXT(summaryBytes <= GC_SUMMARY_MAX_BYTES,
                "charSummaryBytes <= sizeof(trans->m_event.inCharacterData)");
    ASSERT(summary || !summaryBytes);
    GcTransaction* t = IGcApiCreateTransaction(
        GC_TRANS_KIND_CREATE_CHARACTER, GC_RESULT_CREATE_CHARACTER, GC_AUTH_SEND_CREATE_CHARACTER);
    StrCopy(t->text1, name, GC_NAME_CHARS);
    // Copies only as much as the caller has: a four-byte id sets the first word and leaves the
    // other bytes of t->id as they were.
    memcpy(t->id, id, idBytes);
    t->summaryBytes = summaryBytes;
    if (summaryBytes)
        memcpy(t->summary, summary, summaryBytes);
    // The message carries the name and summary only; the id stays behind in the transaction.
    GcPacker p(&t->request, GC_AUTH_SEND_CREATE_CHARACTER);
    p.U32(t->transId);
    p.Text(t->text1, GC_NAME_CHARS);
    p.Var(t->summary, summaryBytes, GC_SUMMARY_MAX_BYTES, 1);
    IGcApiStartTransaction(t);
}

}  // namespace

// Starts the transaction for a new character. The id is a by-value parameter whose address is
// passed on, which works because the helper copies it before returning.
void GcApiCreateCharacter(const wchar_t* name, uint32_t id, uint32_t summaryBytes,
                          const void* summary) {
    // The caller's id goes in the character id's first word.
    StartCharacterData(name, &id, sizeof(id), summaryBytes, summary);
}

// Sends the same request as GcApiCreateCharacter and so posts the same result code; the difference
// is that the caller supplies the full id.
void GcApiStoreCharacterSummary(const wchar_t* name, const uint8_t id[GC_ID_BYTES],
                                uint32_t summaryBytes, const void* summary) {
    ASSERT(id);
    StartCharacterData(name, id, GC_ID_BYTES, summaryBytes, summary);
}

namespace {
// Shared by the free and the paid rename. Both use one transaction kind and one message layout, so
// only the result code and request id tell them apart.
void Rename(const wchar_t* oldName, const wchar_t* newName, uint32_t code, uint32_t requestId) {
    ASSERT(oldName);
    ASSERT(newName);
    GcTransaction* t = IGcApiCreateTransaction(GC_TRANS_KIND_RENAME, code, requestId);
    StrCopy(t->text1, oldName, GC_NAME_CHARS);
    StrCopy(t->text2, newName, GC_NAME_CHARS);
    GcPacker p(&t->request, requestId);
    p.U32(t->transId);
    p.Text(t->text1, GC_NAME_CHARS);
    p.Text(t->text2, GC_NAME_CHARS);
    IGcApiStartTransaction(t);
}
}  // namespace

void GcApiRenameCharacter(const wchar_t* oldName, const wchar_t* newName) {
    Rename(oldName, newName, GC_RESULT_RENAME, GC_AUTH_SEND_RENAME);
}

void GcApiPaidRenameCharacter(const wchar_t* oldName, const wchar_t* newName) {
    Rename(oldName, newName, GC_RESULT_PAID_RENAME, GC_AUTH_SEND_PAID_RENAME);
}

// Names both sides by text. The friend's name goes to text2 because a text reply for this kind
// overwrites that field with the server's version.
void GcApiSetFriend(const wchar_t* characterName, const wchar_t* friendName, uint32_t category) {
    ASSERT(characterName);
    ASSERT(friendName);
    GcTransaction* t = IGcApiCreateTransaction(GC_TRANS_KIND_FRIEND, GC_RESULT_FRIEND,
                                               GC_AUTH_SEND_FRIEND_BY_NAME);
    t->values[0] = category;
    StrCopy(t->text1, characterName, GC_NAME_CHARS);
    StrCopy(t->text2, friendName, GC_NAME_CHARS);
    GcPacker p(&t->request, GC_AUTH_SEND_FRIEND_BY_NAME);
    p.U32(t->transId);
    p.U32(category);
    p.Text(t->text1, GC_NAME_CHARS);
    p.Text(t->text2, GC_NAME_CHARS);
    IGcApiStartTransaction(t);
}

// Same kind and result as GcApiSetFriend, but the friend is named by id. The name is not sent; it
// is only kept in text2, where a text reply may replace it.
void GcApiSetFriendById(const uint8_t id[GC_ID_BYTES], const wchar_t* name, uint32_t category) {
    ASSERT(id);
    ASSERT(name);
    GcTransaction* t =
        IGcApiCreateTransaction(GC_TRANS_KIND_FRIEND, GC_RESULT_FRIEND, GC_AUTH_SEND_FRIEND_BY_ID);
    t->values[0] = category;
    memcpy(t->id, id, GC_ID_BYTES);
    StrCopy(t->text2, name, GC_NAME_CHARS);
    GcPacker p(&t->request, GC_AUTH_SEND_FRIEND_BY_ID);
    p.U32(t->transId);
    p.U32(category);
    p.Bytes(id, GC_ID_BYTES);
    IGcApiStartTransaction(t);
}

// The name goes to text1, the field that a text reply updates for this kind.
void GcApiSetFriendName(const uint8_t id[GC_ID_BYTES], const wchar_t* name) {
    ASSERT(id);
    ASSERT(name);
    GcTransaction* t = IGcApiCreateTransaction(GC_TRANS_KIND_FRIEND_NAME, GC_RESULT_FRIEND_NAME,
                                               GC_AUTH_SEND_FRIEND_NAME);
    memcpy(t->id, id, GC_ID_BYTES);
    StrCopy(t->text1, name, GC_NAME_CHARS);
    GcPacker p(&t->request, GC_AUTH_SEND_FRIEND_NAME);
    p.U32(t->transId);
    p.Bytes(id, GC_ID_BYTES);
    p.Text(t->text1, GC_NAME_CHARS);
    IGcApiStartTransaction(t);
}

void GcApiStoreRequest(uint32_t value) {
    GcTransaction* t = IGcApiCreateTransaction(GC_TRANS_KIND_STORE_REQUEST, GC_RESULT_STORE_VALUE,
                                               GC_AUTH_SEND_STORE_REQUEST);
    GcPacker p(&t->request, GC_AUTH_SEND_STORE_REQUEST);
    p.U32(t->transId);
    p.U32(value);
    IGcApiStartTransaction(t);
}

// Any nonzero form selects the second request id. Kind and result are the same for both, so the
// reply handling does not tell them apart.
void GcApiStoreGetCatalogue(uint32_t form) {
    const uint32_t requestId = form ? GC_AUTH_SEND_STORE_CATALOGUE_2 : GC_AUTH_SEND_STORE_CATALOGUE;
    GcTransaction* t = IGcApiCreateTransaction(GC_TRANS_KIND_STORE_CATALOGUE,
                                               GC_RESULT_STORE_CATALOGUE, requestId);
    // Must be in place before the start, as the catalogue replies write through this pointer
    // without testing it. Zeroed memory makes the entry count begin at 0.
    t->catalogue = (GcCatalogue*)MEM_ALLOC(sizeof(GcCatalogue), MEM_FLAG_ZERO);
    GcPacker p(&t->request, requestId);
    p.U32(t->transId);
    IGcApiStartTransaction(t);
}

void GcApiStoreSetAccountDetails(const uint32_t values[5], const wchar_t* const texts[16]) {
    // Character limits matched to texts by position: texts[0] may take 64, texts[9] only 4.
    // Reordering either side alone would cut the wrong fields.
    static const unsigned CHARS[16] = {64, 16, 256, 32, 28, 28, 32, 32,
                                       28, 4,  32,  4,  28, 12, 20, 64};
    ASSERT(values);
    ASSERT(texts);
    GcTransaction* t = IGcApiCreateTransaction(GC_TRANS_KIND_STORE_ACCOUNT, GC_RESULT_STORE_VALUE,
                                               GC_AUTH_SEND_STORE_ACCOUNT);
    GcPacker p(&t->request, GC_AUTH_SEND_STORE_ACCOUNT);
    p.U32(t->transId);
    for (unsigned i = 0; i < 5; ++i)
        p.U32(values[i]);
    for (unsigned i = 0; i < 16; ++i) {
        ASSERT(texts[i]);
        p.Text(texts[i], CHARS[i]);
    }
    IGcApiStartTransaction(t);
}

void GcApiStoreSendTexts(const wchar_t* text64, const wchar_t* text16) {
    ASSERT(text64);
    ASSERT(text16);
    GcTransaction* t = IGcApiCreateTransaction(GC_TRANS_KIND_STORE_TEXTS, GC_RESULT_STORE_VALUE,
                                               GC_AUTH_SEND_STORE_TEXTS);
    GcPacker p(&t->request, GC_AUTH_SEND_STORE_TEXTS);
    p.U32(t->transId);
    p.Text(text64, 64);
    p.Text(text16, 16);
    IGcApiStartTransaction(t);
}

// Starts a card purchase for count items, given as two parallel arrays that may be null only when
// count is 0. All texts must be non-null, though they may be empty.
void GcApiStorePurchaseByCard(uint32_t count, const uint32_t* first, const uint32_t* second,
                              const uint32_t values[5], const wchar_t* const texts[GC_CARD_TEXTS]) {
    // Positions in texts, counted from 0: CARD is 5, DATE is 7 and CODE is 13. The order must
    // follow the caller's array.
    enum { T1, T2, T3, T4, T5, CARD, T6, DATE, T7, T8, T9, T10, T11, CODE };
    ASSERT_TEXT(count <= GC_CART_MAX_ITEMS, "itemCount <= arrsize(trans->m_productIds)");
    ASSERT((first && second) || !count);
    ASSERT(values);
    ASSERT(texts);
    for (unsigned i = 0; i < GC_CARD_TEXTS; ++i)
        ASSERT(texts[i]);
    GcTransaction* t = IGcApiCreateTransaction(GC_TRANS_KIND_STORE_CARD, GC_RESULT_STORE_CARD,
                                               GC_AUTH_SEND_STORE_CARD);
    // The card and code texts as typed (cut to their slots), encrypted
    // together; only the card's last characters travel in the clear.
    wchar_t card[32];
    wchar_t code[6];
    StrCopy(card, texts[CARD], 32);
    StrCopy(code, texts[CODE], 6);
    uint8_t block[QLO_BLOCK_BYTES];
    QloEncrypt(sizeof(block), block, card, code);
    const unsigned cardChars = StrLen(card);
    // Holds the card's last GC_CARD_CLEAR_CHARS characters. A shorter card leaves it empty, since
    // the start of the copy would otherwise lie before the buffer.
    wchar_t clear[GC_CARD_CLEAR_CHARS + 1] = {};
    if (cardChars >= GC_CARD_CLEAR_CHARS)
        StrCopy(clear, card + cardChars - GC_CARD_CLEAR_CHARS, GC_CARD_CLEAR_CHARS + 1);
    // The local copies are wiped as soon as the block and the clear characters have been made from
    // them; nothing below may use them.
    QloWipe(card, sizeof(card));
    QloWipe(code, sizeof(code));
    wchar_t date[8];
    // Pads a one-digit first part: "4/27" becomes "04/27", while "12/27" is copied as it is.
    // Testing the first character first avoids reading past the end of an empty text.
    if (texts[DATE][0] && texts[DATE][1] == L'/')
        StrPrintf(date, 8, L"0%s", texts[DATE]);
    else
        StrCopy(date, texts[DATE], 8);
    GcPacker p(&t->request, GC_AUTH_SEND_STORE_CARD);
    p.U32(t->transId);
    for (unsigned i = 0; i < 5; ++i)
        p.U32(values[i]);
    p.Bytes(block, sizeof(block));
    // The packer has taken the block by now, so the local copy can go; wiping it any earlier would
    // send wiped bytes.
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
    // Counts here are elements of 4 bytes, not bytes. Both lists use the same count, so entry i of
    // one belongs with entry i of the other.
    p.Var(first, count, GC_CART_MAX_ITEMS, 4);
    p.Var(second, count, GC_CART_MAX_ITEMS, 4);
    IGcApiStartTransaction(t);
}

void GcApiStorePurchaseByPhone(uint32_t a, uint32_t b, uint32_t c, const wchar_t* text) {
    ASSERT(text);
    GcTransaction* t = IGcApiCreateTransaction(GC_TRANS_KIND_STORE_PHONE, GC_RESULT_STORE_PHONE,
                                               GC_AUTH_SEND_STORE_PHONE);
    GcPacker p(&t->request, GC_AUTH_SEND_STORE_PHONE);
    p.U32(t->transId);
    p.U32(a);
    p.U32(b);
    p.U32(c);
    p.Text(text, 18);
    IGcApiStartTransaction(t);
}

// The reply for this kind fills values[0], floats[0] and three short texts in the transaction.
void GcApiStoreGetValues(uint32_t a, uint32_t b) {
    GcTransaction* t = IGcApiCreateTransaction(GC_TRANS_KIND_STORE_VALUES, GC_RESULT_STORE_VALUES,
                                               GC_AUTH_SEND_STORE_VALUES);
    GcPacker p(&t->request, GC_AUTH_SEND_STORE_VALUES);
    p.U32(t->transId);
    p.U32(a);
    p.U32(b);
    IGcApiStartTransaction(t);
}

// Sends ids and quantities as parallel lists of equal length. The reply may bring back two lists,
// which the handler accepts only if their lengths also agree.
void GcApiStoreSetCart(uint32_t count, const uint32_t* productIds, const uint32_t* quantities) {
    ASSERT_TEXT(count <= GC_CART_MAX_ITEMS, "itemCount <= arrsize(trans->m_productIds)");
    ASSERT((productIds && quantities) || !count);
    GcTransaction* t = IGcApiCreateTransaction(GC_TRANS_KIND_STORE_CART, GC_RESULT_STORE_CART,
                                               GC_AUTH_SEND_STORE_CART);
    GcPacker p(&t->request, GC_AUTH_SEND_STORE_CART);
    p.U32(t->transId);
    p.Var(productIds, count, GC_CART_MAX_ITEMS, 4);
    p.Var(quantities, count, GC_CART_MAX_ITEMS, 4);
    IGcApiStartTransaction(t);
}

void GcApiStoreRequestAck() {
    IGcApiStartPlain(GC_TRANS_KIND_STORE_ACK, GC_RESULT_STORE_REQUEST,
                     GC_AUTH_SEND_STORE_REQUEST_36);
}

// Has no arguments to pack; the reply's single word lands in values[0].
void GcApiStoreGetCharacterScreenValue() {
    IGcApiStartPlain(GC_TRANS_KIND_STORE_CHARACTER_SCREEN, GC_RESULT_STORE_CHARACTER_SCREEN,
                     GC_AUTH_SEND_STORE_CHARACTER_SCREEN);
}

// Sends the text in a slot of 10 characters; no copy is kept in the transaction's own text fields.
void GcApiSubmitMatrixCard(const wchar_t* text) {
    ASSERT(text);
    GcTransaction* t =
        IGcApiCreateTransaction(GC_TRANS_KIND_STORE_LOGIN_SCREEN, GC_RESULT_STORE_LOGIN_SCREEN,
                                GC_AUTH_SEND_STORE_LOGIN_SCREEN);
    GcPacker p(&t->request, GC_AUTH_SEND_STORE_LOGIN_SCREEN);
    p.U32(t->transId);
    p.Text(text, 10);
    IGcApiStartTransaction(t);
}
