// The login client's own records: what it hands to the program through its
// entry points and notifications, and the frames it exchanges with the
// portal (tools/peers/portalpeer.py serves the same frames).
//
// Frames on the portal connection: u32 body length (little-endian, 1 to
// PORTAL_FRAME_MAX), then the body: a u8 type and its fields. Integers are
// little-endian; texts are UTF-8 behind a u8 or u16 length. The password
// never travels: the portal sends a salt and a nonce, and the client answers
// with HMAC-SHA-256 keyed by SHA-256(salt, lower-case account, 0, password)
// over "vh-portal-login", the portal's nonce and the client's nonce.
#pragma once

#include <cstddef>
#include <cstdint>

// Notification codes the client sends.
enum : uint32_t {
    PORTAL_NOTIFY_LOGIN = 0,          // status; user id available on success
    PORTAL_NOTIFY_SECONDARY_AUTH = 1, // value: the kind of second factor asked for
    PORTAL_NOTIFY_GAME_TOKEN = 2,     // token
    PORTAL_NOTIFY_GAME_ACCOUNTS = 4,  // list
};

// Status words of a failed request (word 0); words 1 to 3 are 0 unless the
// portal sent them.
enum : uint16_t {
    PORTAL_STATUS_OK = 0,
    PORTAL_STATUS_CONNECT_FAILED = 1000,   // the portal could not be reached
    PORTAL_STATUS_PROTOCOL = 1001,         // the portal broke the frame rules
    PORTAL_STATUS_NOT_LOGGED_IN = 1002,    // a request that needs a login came first
    PORTAL_STATUS_BAD_ARGUMENT = 1003,     // a null or over-long text
};

// The data of every notification: 24 bytes in both architectures. The list
// is valid only during the notification (and, from PortalGetGameAccountList,
// until the next request).
struct PortalNotifyData {
    uint16_t status[4];  // word 0: 0 success
    union {
        uint32_t value;      // code 1
        uint8_t token[16];   // code 2
        struct {
            const wchar_t* const* names;  // code 4: game account names
            uint32_t count;
        } list;
    };
};
static_assert(sizeof(PortalNotifyData) == 24);
static_assert(offsetof(PortalNotifyData, value) == 8);
static_assert(offsetof(PortalNotifyData, token) == 8);
static_assert(offsetof(PortalNotifyData, list.names) == 8);
static_assert(offsetof(PortalNotifyData, list.count) == 8 + sizeof(void*));

constexpr uint32_t PORTAL_FRAME_MAX = 65536;
constexpr unsigned PORTAL_NONCE_BYTES = 16;
constexpr unsigned PORTAL_SALT_BYTES = 16;
constexpr unsigned PORTAL_ID_BYTES = 16;
constexpr unsigned PORTAL_PROOF_BYTES = 32;
constexpr unsigned PORTAL_MAX_ACCOUNTS = 64;    // game accounts kept from one list
constexpr unsigned PORTAL_MAX_NAME_CHARS = 64;  // per game account name

// Frame types.
enum : uint8_t {
    PORTAL_FRAME_LOGIN = 1,          // c->s: u8 version 1, u16 n + account, u8 n + language, nonce
    PORTAL_FRAME_CHALLENGE = 2,      // s->c: salt, nonce
    PORTAL_FRAME_PROOF = 3,          // c->s: 32-byte proof
    PORTAL_FRAME_LOGIN_RESULT = 4,   // s->c: u16 status, 16-byte user id
    PORTAL_FRAME_SECOND_FACTOR = 5,  // s->c: u32 kind
    PORTAL_FRAME_SECOND_CODE = 6,    // c->s: u16 n + code, u32 flags
    PORTAL_FRAME_LIST = 7,           // c->s: u8 n + product
    PORTAL_FRAME_ACCOUNTS = 8,       // s->c: u16 status, u16 count, count x (u16 n + name)
    PORTAL_FRAME_TOKEN_REQUEST = 9,  // c->s: u8 n + product
    PORTAL_FRAME_TOKEN = 10,         // s->c: u16 status, 16-byte token
};

constexpr char PORTAL_PROOF_LABEL[] = "vh-portal-login";
