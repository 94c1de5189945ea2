// The client connection API: the transactions that carry every request of
// the UI and the game modules to the servers, start-up and shut-down of the
// network client, and the smaller calls that send without a transaction.
//
// A request function creates a transaction and runs the list at once. A
// transaction waits for the auth connection, sends its request with its
// 32-bit transaction id as the first field, collects the server's replies
// and then posts its result to the client event context as event 35, tag 0,
// with the code of its kind (below); the payload begins with the u32 error:
// 0 success; the client's own 1 cancelled, 7 connection lost or changed
// while waiting for the reply, 10 more than 128 store catalogue entries, 26
// no auth server found, 58 auth servers known but none reachable; any other
// value is the server's. Game thread only.
//
// Texts are copied with truncation and always terminated. Passwords, card
// and code texts are turned into what travels at once and wiped; they are
// never logged.
#pragma once

#include <cstdint>

struct MsgQueue;

// Replaces the auth server (gcconn.h): a dotted IPv4 address with an optional
// port (default 6112). Before any connection exists.
void GcApiSetAuthServer(const wchar_t* text);

// Starts the network client with the file-server port in use: registers the
// protocols, the router, and starts the first auth connection. False when it
// cannot start.
bool GcApiInit(uint32_t port);
// GcApiRunTransactions calls since the last call (tests).
unsigned IGcApiTakeRunCount();
// Destroys every transaction without completing it, ends every connection and
// waits for the socket threads, unregisters the protocols.
void GcApiShutdown();
// Sets the send queue's flush interval and flushes when a flush is due.
void GcApiSetQueueFlushMs(uint32_t ms);

// Runs the waiting transactions: steps the head of the list until it blocks
// or the list is empty. The router calls it after every server event.
void GcApiRunTransactions();

// Every transaction whose type shares a bit of mask's upper 16 bits, or whose
// kind equals mask's low 16 bits, ends with error 1 at its next step; bit 29
// also ends the game connection.
void GcApiCancelMatching(uint32_t mask);
void GcApiCancelTransaction(uint32_t kind);

// Completes transaction transId with error (0 success) when it waits for its
// reply: true then (auth message 3, game message 10).
bool GcApiCompleteTransaction(uint32_t transId, uint32_t error);

// The send queue of the auth and game connections (created on first use).
MsgQueue* GcApiGetSendQueue();

// Result codes of the transaction kinds.
enum : uint32_t {
    GC_RESULT_CHANGE_EMAIL = 16,
    GC_RESULT_VALIDATION = 17,
    GC_RESULT_PASSWORD_RESET = 18,
    GC_RESULT_CHANGE_PASSWORD = 19,
    GC_RESULT_ACCOUNT_DATA = 21,
    GC_RESULT_ACCOUNT_CONTENT = 25,
    GC_RESULT_DISTRICT_COUNTS = 27,
    GC_RESULT_DELETE_CHARACTER = 33,
    GC_RESULT_CREATE_CHARACTER = 36,
    GC_RESULT_RENAME = 37,
    GC_RESULT_FRIEND = 38,
    GC_RESULT_FRIEND_NAME = 39,
    GC_RESULT_STORE_VALUE = 55,
    GC_RESULT_STORE_CATALOGUE = 56,
    GC_RESULT_STORE_CARD = 59,
    GC_RESULT_STORE_CART = 60,
    GC_RESULT_STORE_REQUEST = 62,
    GC_RESULT_STORE_VALUES = 190,
    GC_RESULT_STORE_LOGIN_SCREEN = 191,
    GC_RESULT_STORE_CHARACTER_SCREEN = 193,
    GC_RESULT_STORE_PHONE = 201,
    GC_RESULT_PAID_RENAME = 203,
};

// Notices that are not transaction results.
enum : uint32_t {
    GC_NOTICE_FRIEND_ONLINE = 40,
    GC_NOTICE_FRIEND_OFFLINE = 41,
    GC_NOTICE_FRIEND = 44,
    GC_NOTICE_FRIEND_MESSAGE = 45,
    GC_NOTICE_FRIEND_ADDED = 48,
    GC_NOTICE_FRIEND_LIST_END = 50,
};

// Client errors.
enum : uint32_t {
    GC_ERROR_CANCELLED = 1,
    GC_ERROR_LOST = 7,
    GC_ERROR_CATALOGUE_FULL = 10,
    GC_ERROR_NO_SERVER = 26,
    GC_ERROR_NONE_REACHABLE = 58,
};

constexpr unsigned GC_EMAIL_CHARS = 64;
constexpr unsigned GC_NAME_CHARS = 20;
constexpr unsigned GC_ID_BYTES = 16;
constexpr unsigned GC_ACCOUNT_DATA_MAX_BYTES = 2048;
constexpr unsigned GC_SUMMARY_MAX_BYTES = 64;
constexpr unsigned GC_CATALOGUE_ENTRIES = 128;
constexpr unsigned GC_CART_MAX_ITEMS = 128;
constexpr unsigned GC_CATALOGUE_RESULT_BYTES = 10768;
constexpr unsigned GC_DISTRICT_COUNTS = 11;

// Account transactions.
void GcApiChangeEmail(const wchar_t* newEmail, const wchar_t* password);      // 16
void GcApiRequestValidation();                                                // 17
void GcApiRequestPasswordReset(const wchar_t* email);                         // 18
void GcApiChangePassword(const wchar_t* password, const wchar_t* newPassword);  // 19
// 21; true when nothing needed sending (unchanged since the last successful
// upload), false while the account data is not known yet. More than 2048
// bytes is fatal.
bool GcApiStoreAccountData(uint32_t bytes, const void* data);
void GcApiQueryAccountContent();                                              // 25
void GcApiDeleteCharacter(const wchar_t* name);                               // 33
// 27: sent as {a, c, b}.
void GcApiQueryDistrictCounts(uint32_t a, uint32_t b, uint32_t c);
// 36: summaryBytes above 64 is fatal.
void GcApiCreateCharacter(const wchar_t* name, uint32_t id, uint32_t summaryBytes,
                          const void* summary);
void GcApiRenameCharacter(const wchar_t* oldName, const wchar_t* newName);      // 37
void GcApiPaidRenameCharacter(const wchar_t* oldName, const wchar_t* newName);  // 203
// 38.
void GcApiSetFriend(const wchar_t* characterName, const wchar_t* friendName, uint32_t category);
void GcApiSetFriendById(const uint8_t id[GC_ID_BYTES], const wchar_t* name, uint32_t category);
void GcApiSetFriendName(const uint8_t id[GC_ID_BYTES], const wchar_t* name);  // 39

// Store transactions.
void GcApiStoreRequest(uint32_t value);                                       // 55
// 56: form 0 sends message 39, form 1 message 48.
void GcApiStoreGetCatalogue(uint32_t form);
// 55: five values and sixteen texts of 64, 16, 256, 32, 28, 28, 32, 32, 28,
// 4, 32, 4, 28, 12, 20 and 64 characters.
void GcApiStoreSetAccountDetails(const uint32_t values[5], const wchar_t* const texts[16]);
void GcApiStoreSendTexts(const wchar_t* text64, const wchar_t* text16);       // 55
// 59: the card purchase. texts: t1 (64), t2 (64), t3 (28), t4 (4), t5 (4),
// card (32), t6 (12), date (8), t7 (32), t8 (28), t9 (64), t10 (64),
// t11 (10), code (6). count above 128 is fatal.
constexpr unsigned GC_CARD_TEXTS = 14;
void GcApiStorePurchaseByCard(uint32_t count, const uint32_t* first, const uint32_t* second,
                              const uint32_t values[5], const wchar_t* const texts[GC_CARD_TEXTS]);
void GcApiStorePurchaseByPhone(uint32_t a, uint32_t b, uint32_t c, const wchar_t* text);  // 201
void GcApiStoreGetValues(uint32_t a, uint32_t b);                             // 190
// 60: count above 128 is fatal.
void GcApiStoreSetCart(uint32_t count, const uint32_t* productIds, const uint32_t* quantities);
void GcApiStoreRequestAck();                                                  // 62
void GcApiStoreGetCharacterScreenValue();                                     // 193
void GcApiSubmitMatrixCard(const wchar_t* text);                              // 191

// Calls without a transaction.
void GcApiSetLanguage(uint32_t language);
void GcApiSetFriendStatus(uint32_t status);
int32_t GcApiSendClientText(const wchar_t* text);
int32_t GcApiSendLoginOption(uint32_t value);
int32_t GcApiCheckAuthConnection();
// Copies the stored account data (at most 2048 bytes) into out; false, with
// a log line and nothing copied, while the account data is not known.
bool GcApiGetAccountData(uint8_t out[GC_ACCOUNT_DATA_MAX_BYTES], uint32_t* bytes);
// The 624-byte friend record of id; false when none.
constexpr unsigned GC_FRIEND_RECORD_BYTES = 624;
bool GcApiGetFriendRecord(const uint8_t id[GC_ID_BYTES], void* out);
unsigned GcApiGetFriendCount();
void GcApiGetMachineId(uint8_t out[GC_ID_BYTES]);
void GcApiGetAccountName(wchar_t* buffer, unsigned chars);

// Bounds on what a server can make the client keep.
constexpr unsigned GC_FRIEND_RECORDS_MAX = 1000;

// The session's account name and account data are the login's to set; the
// tests set them here.
void IGcApiSetAccountName(const wchar_t* name, uint32_t mode);
void IGcApiSetAccountData(int32_t error, uint32_t bytes, const void* data);
// The transaction id counter's next value (tests).
void IGcApiSetNextTransId(uint32_t next);
// Transactions in the list (tests).
unsigned IGcApiGetTransactionCount();
// GcApiRunTransactions calls since the last call (tests).
unsigned IGcApiTakeRunCount();
// Destroys every transaction and forgets the friend records (tests).
void IGcApiReset();
