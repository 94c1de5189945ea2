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

#include <cstddef>
#include <cstdint>

struct ExeAddress;
struct GcPortalNotifyData;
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

// The login and the account session's results.
enum : uint32_t {
    GC_RESULT_CREATE_ACCOUNT = 13,
    GC_RESULT_LOGIN = 14,
    GC_RESULT_TERRITORY = 29,
    GC_RESULT_PLAY = 30,
    GC_RESULT_SELECT_CHARACTER = 35,
};

// Notices that are not transaction results.
enum : uint32_t {
    GC_NOTICE_LOGIN_MODE = 15,
    GC_NOTICE_MASKS = 26,
    GC_NOTICE_SECONDARY_AUTH = 205,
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
    GC_ERROR_PLAY_CONNECT = 5,
    GC_ERROR_LOST = 7,
    GC_ERROR_CATALOGUE_FULL = 10,
    GC_ERROR_NO_SERVER = 26,
    GC_ERROR_NONE_REACHABLE = 58,
    // The login's own: the login client's status 42, an unexpected
    // notification, no game account, more than one, no login client, the
    // account list failed.
    GC_ERROR_PORTAL_42 = 242,
    GC_ERROR_PORTAL_NOTIFY = 243,
    GC_ERROR_NO_GAME_ACCOUNT = 244,
    GC_ERROR_GAME_ACCOUNTS = 245,
    GC_ERROR_NO_PORTAL = 248,
    GC_ERROR_ACCOUNT_LIST = 249,
    // The auth protocol has no account-creation request: accounts are made
    // on the account web site.
    GC_ERROR_CREATE_ACCOUNT_WEB_ONLY = 250,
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

// A character of the account's list.
struct GcCharSummary {
    uint32_t deletion;      // 0; 3600 after a successful delete
    uint32_t summaryBytes;
    uint8_t id[16];
    wchar_t name[20];
    uint8_t summary[64];
    uint32_t value;
};
static_assert(sizeof(GcCharSummary) == 132, "a character summary is 132 bytes");

// The login's result (code 14), little-endian.
struct GcLoginResult {
    uint32_t error;
    wchar_t accountName[64];
    wchar_t characterName[20];
    uint8_t serverAddress[24];  // an ExeAddress
    uint32_t territory;
    uint16_t portalStatus[4];   // the login client's status words when it failed
    uint32_t mode;
    uint32_t sessionValue;      // the session info's second value
    uint32_t accountType;
    uint8_t sessionKey[16];
    uint8_t characterId[16];
    uint32_t zero;
    uint64_t accessMask;        // as received
    uint64_t featureMask;
    uint32_t byteValue;
    uint32_t renamesUsed;
    uint32_t finalValues[2];    // auth message 27's
    uint32_t hasExtra;          // 1 when auth message 34 arrived
    uint8_t extra[12];
};
static_assert(sizeof(GcLoginResult) == 304, "the login result is 304 bytes");
static_assert(offsetof(GcLoginResult, serverAddress) == 172, "address at 172");
static_assert(offsetof(GcLoginResult, portalStatus) == 200, "status at 200");
static_assert(offsetof(GcLoginResult, accessMask) == 256, "masks at 256");
static_assert(offsetof(GcLoginResult, extra) == 292, "extra bytes at 292");

// The login: cancels every pending transaction (the game connection stays)
// and logs in through the login client; account or password null asks the
// login client for a game token with its last login. character null: the
// current character, and the first listed one when none. The password is
// handed to the login client and kept nowhere. Ends with code 14 (a
// GcLoginResult), then code 43.
void GcApiLogin(const wchar_t* account, const wchar_t* password, const wchar_t* character);
// Asks the login client for a game token of the chosen game account.
void GcApiSelectGameAccount(const wchar_t* name);
// Continues a login that asked for a second factor (code 205) with what the
// login screen took; the login client's result. Without the login client
// the login ends with code 14, error 248 (returned too).
uint32_t GcApiLoginSecondaryAuth(const wchar_t* code, uint32_t flags);
// The login client's last game account list into out; the login client's
// result. Without it out is zeroed and 248 returned.
uint32_t GcApiGetGameAccountList(GcPortalNotifyData* out);
// The login client's notifications (registered by GcApiLogin).
void GcApiPortalNotify(uint32_t code, uint32_t param, const GcPortalNotifyData* data);
// Cancels everything, ends the game connection, tells the auth server, and
// forgets the session: code 43 false.
void GcApiLogout();
// Forgets the current character, its id, the friend records and product
// values; the account data become unknown until the next login.
void GcApiClearSession();

// 35: on success the character becomes current.
void GcApiSelectCharacter(const wchar_t* name);
// 29: territory -3 keeps the current one; message 37 when gameType is not
// negative and its low five bits are 2, else message 41. id and block may
// be null (zeros).
void GcApiChangeTerritory(int32_t gameType, uint32_t b, uint32_t c, int32_t territory,
                          const wchar_t* name, const uint8_t* id, const uint8_t* block,
                          uint32_t value);
void GcApiReturnToTerritory();
// 30: opens the game connection at address with the game hello.
void GcApiPlay(uint32_t a, uint32_t b, const ExeAddress* address, uint32_t c, uint32_t d,
               uint32_t e);
constexpr uint32_t GC_GAME_HELLO_TAG = 0x000C0500;

// The account session.
uint32_t GcApiGetAccountType();
// effective 1: with the account type's grants; 0: as received.
uint64_t GcApiGetAccessMask(int effective);
uint64_t GcApiGetFeatureMask(int effective);
// 0 when id is not listed.
uint32_t GcApiGetProductValue(uint32_t id);
uint32_t GcApiGetTerritory();
uint32_t GcApiGetAccountTerritory();
void GcApiSetTerritoryValue(int32_t territory);  // -3 ignored
uint32_t GcApiGetRenamesUsed();
void GcApiIncrementRenamesUsed();
// name null: the current character. Zeros when not listed.
void GcApiGetCharacterSummary(const wchar_t* name, GcCharSummary* out);
bool GcApiGetCharacterByIndex(unsigned index, GcCharSummary* out);
unsigned GcApiGetCharacterCount();
// The current character's name (empty when none) and id.
void GcApiGetCurrentCharacter(wchar_t name[20], uint8_t id[16]);
// A current character and an established auth session.
bool GcApiIsLoggedIn();

// The account's 16-byte id for the game server (the login result's session
// key; zeros before a login).
void GcApiGetGuid(uint8_t out[GC_ID_BYTES]);
// Two words the game server gives the instance, kept with the game
// connection (0, 0 until set).
void GcApiSetInstanceValues(uint32_t a, uint32_t b);
void GcApiGetInstanceValues(uint32_t* a, uint32_t* b);

// Account transactions.
// 13 (transaction type 0x80000000): the auth protocol carries no create
// request, so the result is posted at once with
// GC_ERROR_CREATE_ACCOUNT_WEB_ONLY; the password is wiped and never sent.
void GcApiCreateAccount(const wchar_t* accountName, wchar_t* password, unsigned passwordChars);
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
// 36 for a character that exists: its summary (at most 64 bytes) stored
// under its name; on success the entry keeps the whole 16-byte id.
void GcApiStoreCharacterSummary(const wchar_t* name, const uint8_t id[GC_ID_BYTES],
                                uint32_t summaryBytes, const void* summary);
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
// The game server's load as the mission client last heard it: its context's
// processor share (0..1) and tick rate; both 0 until then.
void GcApiSetServerLoad(float cpu, float tickRate);
void GcApiGetServerLoad(float* cpu, float* tickRate);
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
// The session's account type and account territory (tests).
void IGcApiSetAccountType(uint32_t type);
void IGcApiSetAccountTerritory(uint32_t territory);
// The transaction id counter's next value (tests).
void IGcApiSetNextTransId(uint32_t next);
// Transactions in the list (tests).
unsigned IGcApiGetTransactionCount();
// GcApiRunTransactions calls since the last call (tests).
unsigned IGcApiTakeRunCount();
// Destroys every transaction and forgets the friend records (tests).
void IGcApiReset();
