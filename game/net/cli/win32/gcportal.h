// The bridge to the login-client library. The library comes with the data
// archive (file GC_PORTAL_FILE_ID); the bridge checks its digest, writes it
// next to the program (or, when that folder cannot be written, as a "VhA"
// copy in the user's temporary folder), loads it, resolves its twelve entry
// points and forwards calls to them. The library answers from a thread of its
// own; the bridge copies every answer and hands it to the registered
// notification procedure on the game thread, as the game thread dispatches
// its events.
//
// Threads: every call from the game thread (the thread whose event context
// registered the notification procedure).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t GC_PORTAL_FILE_ID = 376457;
constexpr wchar_t GC_PORTAL_DLL_NAME[] = L"DaDerevUvuvev.dll";
constexpr wchar_t GC_PORTAL_TEMP_PREFIX[] = L"VhA";
constexpr char GC_PORTAL_PRODUCT[] = "vh1";
constexpr uint32_t GC_PORTAL_PROGRAM_ID = 1;
constexpr uint32_t GC_PORTAL_DEFAULT_PORT = 6112;         // without a portal address
constexpr uint32_t GC_PORTAL_DEFAULT_ADDRESS_PORT = 6600; // with one that names no port
constexpr unsigned GC_PORTAL_DIGEST_BYTES = 32;

// Notification data as the notification procedure receives it: the four
// status words (word 0: 0 success), then per code a u32 value (code 1), the
// 16-byte game token (code 2) or the game account list (code 4: the names
// and their count). Valid only during the call.
struct GcPortalNotifyData {
    uint16_t status[4];
    union {
        uint32_t value;
        uint8_t token[16];
        struct {
            const wchar_t* const* names;
            uint32_t count;
        } list;
    };
};
static_assert(sizeof(GcPortalNotifyData) == 24);
static_assert(offsetof(GcPortalNotifyData, value) == 8);
static_assert(offsetof(GcPortalNotifyData, token) == 8);
static_assert(offsetof(GcPortalNotifyData, list.names) == 8);
// 12 in the 32-bit program; the 64-bit pointer moves the count to 16.
static_assert(offsetof(GcPortalNotifyData, list.count) == 8 + sizeof(void*));

using GcPortalNotifyProc = void (*)(uint32_t code, uint32_t param, const GcPortalNotifyData* data);

// Loads the library (see above). portal: the portal's address ("a.b.c.d" or
// "a.b.c.d:port") or null to use the library's own portal; port: the port
// the caller was given (0 for the default: GC_PORTAL_DEFAULT_ADDRESS_PORT with
// an address, GC_PORTAL_DEFAULT_PORT without). Returns true once the library
// is loaded and started. On false every failure was logged and nothing stays
// loaded; *needsElevation is true when the library had to be written but the
// program lacks the rights (the caller ends its start-up). Asserts
// "needsElevation" and that nothing is loaded ("!s_module").
bool GcPortalLoad(const wchar_t* portal, uint32_t port, bool* needsElevation);

// Destroys the library's state, frees it and deletes a temporary copy.
// Nothing when not loaded.
void GcPortalUnload();
bool GcPortalIsLoaded();

// The digest (SHA-256) the library's bytes must have; by default that of the
// library this build made. Applies to the next GcPortalLoad.
void GcPortalSetExpectedDigest(const uint8_t digest[GC_PORTAL_DIGEST_BYTES]);
void GcPortalGetBuiltDigest(uint8_t digest[GC_PORTAL_DIGEST_BYTES]);

// The language number (0 to 10, the UI language) whose code GcPortalLogin
// passes; another number passes none.
void GcPortalSetLanguage(uint32_t language);
// "en", "ko", "fr", "de", "it", "es", "zh-Hant", "zh-Hans", "ja", "pl", "ru"
// for 0 to 10; null for any other number.
const char* GcPortalGetLanguageCode(uint32_t language);

// Forwarders. Each asserts that the library is loaded ("s_module"), except
// GcPortalStartCleanup, which does nothing then. Results are the library's.
void GcPortalStartCleanup();
// Registers proc for the library's answers; they reach it on the calling
// thread's event context. Null stops the delivery.
void GcPortalRegisterNotify(GcPortalNotifyProc proc, uint32_t param);
uint32_t GcPortalLogin(const wchar_t* account, const wchar_t* password);
uint32_t GcPortalLoginSecondaryAuth(const wchar_t* code, uint32_t flags);
// The 16-byte user id of the last login.
const uint8_t* GcPortalGetUserId();
uint32_t GcPortalListGameAccounts(const char* product);
uint32_t GcPortalRequestGameToken(const char* product);
void GcPortalCancelLogin();
uint32_t GcPortalGetGameAccountList(GcPortalNotifyData* out);
