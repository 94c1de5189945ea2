// The auth connection (protocol 3) on the game thread: its connection
// procedure (called by the router, gcsrv.h), what is sent right after the key
// exchange, the keep-alive, the auth status that the transactions wait on,
// the last auth server and the machine id kept in the data archive, the
// server data file (archive file 10), and the protocol's two message tables
// with their receive handlers. The transactions that use the messages are
// the client connection API's (gcapi.h). Game thread only.
//
// Events it posts to the current event context (event 35, tag 0):
//   10: a server hello arrived; data u32 its second field
//   43: the established session's connection was lost; data u32 0
//   51: the server data file ended (good or not); no data
//
// Server input never asserts: a message that breaks a rule ends the
// connection with a log line, and the established session's loss is logged
// as "Login server connection lost".
#pragma once

#include <cstdint>

#include "base/os/exesocket.h"

// Message ids of protocol 3 that the client sends ...
enum : uint32_t {
    GC_AUTH_SEND_KEEP_ALIVE = 0,
    GC_AUTH_SEND_CLIENT_NAMES = 1,
    GC_AUTH_SEND_CLIENT_ID = 2,
    GC_AUTH_SEND_CHANGE_EMAIL = 5,
    GC_AUTH_SEND_DELETE_CHARACTER = 7,
    GC_AUTH_SEND_CREATE_CHARACTER = 9,
    GC_AUTH_SEND_SELECT_CHARACTER = 10,
    GC_AUTH_SEND_DISTRICT_COUNTS = 11,
    GC_AUTH_SEND_FRIEND_BY_ID = 12,
    GC_AUTH_SEND_LOGOUT = 13,
    GC_AUTH_SEND_FRIEND_STATUS = 14,
    GC_AUTH_SEND_SYSTEM_REPORT = 15,
    GC_AUTH_SEND_CLIENT_TEXT = 17,
    GC_AUTH_SEND_ACCOUNT_CONTENT = 21,
    GC_AUTH_SEND_LANGUAGE = 22,
    GC_AUTH_SEND_VALIDATION = 23,
    GC_AUTH_SEND_PASSWORD_RESET = 24,
    GC_AUTH_SEND_CHANGE_PASSWORD = 25,
    GC_AUTH_SEND_FRIEND_BY_NAME = 26,
    GC_AUTH_SEND_FRIEND_NAME = 27,
    GC_AUTH_SEND_STORE_REQUEST = 29,
    GC_AUTH_SEND_STORE_ACCOUNT = 31,
    GC_AUTH_SEND_DATA_PART = 32,
    GC_AUTH_SEND_DATA_TOTAL = 33,
    GC_AUTH_SEND_DATA_FILE_CRC = 35,
    GC_AUTH_SEND_STORE_TEXTS = 36,
    GC_AUTH_SEND_TERRITORY_MISSION = 37,
    GC_AUTH_SEND_LOGIN_OPTION = 38,
    GC_AUTH_SEND_STORE_CATALOGUE = 39,
    GC_AUTH_SEND_TERRITORY = 41,
    GC_AUTH_SEND_RENAME = 42,
    GC_AUTH_SEND_STORE_CART = 43,
    GC_AUTH_SEND_STORE_REQUEST_36 = 45,
    GC_AUTH_SEND_STORE_CATALOGUE_2 = 48,
    GC_AUTH_SEND_STORE_LOGIN_SCREEN = 50,
    GC_AUTH_SEND_STORE_PHONE = 51,
    GC_AUTH_SEND_STORE_VALUES = 52,
    GC_AUTH_SEND_STORE_CHARACTER_SCREEN = 53,
    GC_AUTH_SEND_STORE_CARD = 54,
    GC_AUTH_SEND_PAID_RENAME = 55,
    GC_AUTH_SEND_LOGIN = 56,
};

// ... and that it receives.
enum : uint32_t {
    GC_AUTH_RECV_KEEP_ALIVE = 0,
    GC_AUTH_RECV_HELLO = 1,
    GC_AUTH_RECV_ACCEPTED = 2,
    GC_AUTH_RECV_DONE = 3,
    GC_AUTH_RECV_TEXT = 4,
    GC_AUTH_RECV_CHARACTER = 7,
    GC_AUTH_RECV_ADDRESS = 8,
    GC_AUTH_RECV_TERRITORY = 9,
    GC_AUTH_RECV_FRIEND_REPLY = 10,
    GC_AUTH_RECV_FRIEND_NOTICE = 11,
    GC_AUTH_RECV_FRIEND_MESSAGE = 12,
    GC_AUTH_RECV_SERVER_TEXT = 13,
    GC_AUTH_RECV_ACCOUNT_CONTENT = 14,
    GC_AUTH_RECV_FRIEND_RECORD = 16,
    GC_AUTH_RECV_SESSION_INFO = 17,
    GC_AUTH_RECV_FRIEND_RECORD_NOTICE = 18,
    GC_AUTH_RECV_FRIEND_LIST_END = 19,
    GC_AUTH_RECV_MODE = 20,
    GC_AUTH_RECV_ACCOUNT_DATA = 22,
    GC_AUTH_RECV_DATA_FILE = 23,
    GC_AUTH_RECV_MASKS = 24,
    GC_AUTH_RECV_DISTRICT_COUNTS = 26,
    GC_AUTH_RECV_DONE_VALUES = 27,
    GC_AUTH_RECV_STORE_VALUE = 28,
    GC_AUTH_RECV_CATALOGUE_HEADER = 29,
    GC_AUTH_RECV_PRICE = 30,
    GC_AUTH_RECV_CART = 31,
    GC_AUTH_RECV_FRIEND_ONLINE = 32,
    GC_AUTH_RECV_FRIEND_OFFLINE = 33,
    GC_AUTH_RECV_SESSION_BYTES = 34,
    GC_AUTH_RECV_CATALOGUE_ENTRY = 35,
    GC_AUTH_RECV_STORE_RESULT = 36,
    GC_AUTH_RECV_STORE_CHARACTER_SCREEN = 38,
};

enum : uint32_t {
    GC_CODE_SERVER_HELLO = 10,
    GC_CODE_SESSION_CHANGED = 43,
    GC_CODE_DATA_FILE_DONE = 51,
};

constexpr uint32_t GC_AUTH_BUILD = 37286;
constexpr uint32_t GC_AUTH_DATA_FILE_ID = 10;        // the server data file
constexpr uint32_t GC_AUTH_RECORDS_FILE_ID = 2;      // the two records below
constexpr uint32_t GC_AUTH_MACHINE_ID_STREAM = 1;    // 24 bytes
constexpr uint32_t GC_AUTH_LAST_SERVER_STREAM = 2;   // 28 bytes
constexpr uint32_t GC_AUTH_DATA_FILE_MAX_BYTES = 0x8000;
constexpr int64_t GC_AUTH_LAST_SERVER_MAX_AGE = 43199;  // seconds still used
constexpr float GC_AUTH_KEEP_ALIVE_SECONDS = 120.0f;
constexpr int32_t NET_PENDING = -1;

// Registers both tables of protocol 3 and opens archive file 10 for reading;
// unregisters them and closes the file.
void GcAuthRegister();
void GcAuthUnregister();

// The connection procedure of protocol 3 (gcsrv.h).
bool GcAuthConnProc(uint32_t code, ExeSocket* socket, uint32_t bytes, const void* data,
                    void** object);

// 0 and the current connection's id when one is current; else *connectionId
// 0 and -1 while a connection waits for its hello, else the server
// connections' progress (-1 while connecting, 58 or 26).
int32_t GcAuthGetStatus(uint32_t* connectionId);
// True when the current connection's session is established (a session info
// arrived on it).
bool GcAuthIsEstablished();
// Ends the current connection's session (logout): it stops counting as
// established and its loss is no longer reported.
void GcAuthEndSession();

// The last auth server (empty when none, or when it was stored 43200 seconds
// ago or earlier); read from the archive once. Save stores it with the time.
const ExeAddress* GcAuthLoadLastServer();
void GcAuthSaveLastServer(const ExeAddress* address);

// The machine id (16 bytes), worked out once per run.
const uint8_t* GcAuthGetMachineId();

// Starts an auth connection from the looked-up servers; when that switches
// the source, the current connection stops being current.
void GcAuthRestart();

// The server challenge of the current connection (0 when none).
uint32_t GcAuthGetChallenge();

// Sends one message (argument words as MsgConnSend takes them) on the
// current connection; nothing when none is current.
void GcAuthSend(const uintptr_t* args, unsigned count);
// As GcAuthSend, from the unpacked layout (MsgConnSendData).
void GcAuthSendData(unsigned bytes, const void* data);

// The language number (0 to 10), sent as message 22 at once when a
// connection is current and after every later key exchange when not 0.
void GcAuthSetLanguage(uint32_t language);

// The hello's second field (0 and -1 before any hello) and the data-file
// status (NET_PENDING until the first data file ended, then 0).
int32_t GcApiGetServerHelloValue(uint32_t* value);
int32_t GcApiGetDataFileStatus();

// Seams for the tests (null slots: the system's own).
struct GcAuthTestHooks {
    void (*getUserName)(unsigned chars, wchar_t* dest);
    void (*getComputerName)(unsigned chars, wchar_t* dest);
    bool (*createGuid)(uint8_t id[16]);
};
void GcAuthSetTestHooks(const GcAuthTestHooks* hooks);

// The registered tables (tests).
struct MsgSendRow;
struct MsgRecvRow;
void IGcAuthGetTables(const MsgSendRow** send, unsigned* sendCount, const MsgRecvRow** recv,
                      unsigned* recvCount);

// The message connection of a link's auth object (tests).
struct MsgConn;
MsgConn* IGcAuthGetMsgConn(void* object);

// Forgets the cached last server, machine id and hello value (tests; no
// connection may exist).
void IGcAuthReset();
