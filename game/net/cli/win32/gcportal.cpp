/*
 * Loads a library kept in the game's archive and passes calls and answers between it and the
 * client. GcPortalLoad checks the bytes against a SHA-256 digest, places them on disk, holds the
 * file open against writes, loads it and resolves the entry points; the calls that assert s_module
 * need that to have succeeded. Answers go from OnLibraryNotify, which flattens them into an event,
 * to OnEvent, which rebuilds them and calls the registered procedure. The module, its path, its
 * open handle and the temporary flag describe one loaded file and are dropped together by
 * GcPortalUnload or a failed load.
 */
#include "game/net/cli/win32/gcportal.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include "base/crypt/cptsha.h"
#include "base/os/oserr.h"
#include "base/os/exesocket.h"
#include "base/os/ininstall.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "game/net/cli/win32/gcportal_int.h"

namespace {

// The digest of the library this build made (generated from the built file).
const uint8_t BUILT_DIGEST[GC_PORTAL_DIGEST_BYTES] = {
#include "gcportal_digest.inc"
};

constexpr unsigned PATH_MAX_CHARS = MAX_PATH;
// Notifications larger than this are cut: names beyond it are dropped.
constexpr uint32_t MAX_EVENT_BYTES = 0xFFFF - 12;
// Also the limit for the length scan, so a name without a terminator is read no further than this.
constexpr unsigned MAX_NAME_CHARS = 256;

// The library's notification data and procedure as it calls them.
struct DllNotifyData {
    uint16_t status[4];
    // The notification code tells which member counts: 4 means list. For other codes all 16 token
    // bytes are carried, which covers value too.
    union {
        uint32_t value;
        uint8_t token[16];
        struct {
            const wchar_t* const* names;
            uint32_t count;
        } list;
    };
};
// GcPortalGetGameAccountList hands the caller's structure to the library under this type, so the
// two must stay alike.
static_assert(sizeof(DllNotifyData) == sizeof(GcPortalNotifyData));
using DllNotifyProc = void(WINAPI*)(uint32_t code, uint32_t param, const DllNotifyData* data);

// The entry points, in the order they are resolved.
struct Entries {
    // GcPortalLoad fills this structure as a plain array of pointers, so the fields must keep the
    // order of ENTRY_NAMES and nothing but pointers may be added.
    uint32_t(WINAPI* initialize)(uint32_t port);
    uint32_t(WINAPI* initializeWithParams)(uint32_t programId, uint32_t zero, const void* address,
                                           uint32_t port, const char* product);
    void(WINAPI* startCleanup)();
    void(WINAPI* destroy)();
    void(WINAPI* registerNotify)(DllNotifyProc proc, uint32_t param);
    uint32_t(WINAPI* login)(const wchar_t* account, const wchar_t* password, const char* language);
    uint32_t(WINAPI* loginSecondaryAuth)(const wchar_t* code, uint32_t flags);
    const uint8_t*(WINAPI* getUserId)();
    uint32_t(WINAPI* listGameAccounts)(const char* product);
    uint32_t(WINAPI* requestGameToken)(const char* product);
    void(WINAPI* cancelLogin)();
    uint32_t(WINAPI* getGameAccountList)(DllNotifyData* out);
};
constexpr const char* ENTRY_NAMES[] = {
    "PortalInitialize",       "PortalInitializeWithParams", "PortalStartCleanup",
    "PortalDestroy",          "PortalRegisterNotify",       "PortalLogin",
    "PortalLoginSecondaryAuth", "PortalGetUserId",          "PortalListGameAccounts",
    "PortalRequestGameToken", "PortalCancelLogin",          "PortalGetGameAccountList",
};
// Compares sizes only: a missing name or field stops the build, but the matching order has to be
// kept by hand.
static_assert(sizeof(ENTRY_NAMES) / sizeof(ENTRY_NAMES[0]) * sizeof(void*) == sizeof(Entries));

// Indexed by the language number: 0 gives "en", 10 gives "ru".
constexpr const char* LANGUAGE_CODES[] = {"en",      "ko", "fr", "de", "it", "es",
                                          "zh-Hant", "zh-Hans", "ja", "pl", "ru"};
static_assert(sizeof(LANGUAGE_CODES) / sizeof(LANGUAGE_CODES[0]) == 11);

// The pointer is kept, not a copy, so the hooks must outlive their use. A null hook falls back to
// the system's own call.
const GcPortalTestHooks* s_hooks;
HMODULE s_module;
Entries s_entries;
// Empty while no file is placed; DropFile relies on that before it deletes anything.
wchar_t s_path[PATH_MAX_CHARS];
// True when s_path names a copy that DropFile has to delete; a file in the program folder is left
// for the next start.
bool s_temporary;
HANDLE s_file = INVALID_HANDLE_VALUE;  // the loaded file, open denying writes
uint8_t s_expected[GC_PORTAL_DIGEST_BYTES];
bool s_expectedSet;
uint32_t s_language;

// Delivery: the library's thread posts into the registering thread's event
// context; the game thread's handler calls the procedure.
std::mutex s_deliveryLock;
EventContext* s_context;  // under s_deliveryLock
// Used by the registering calls and OnEvent but not by the library's callback, which is why it is
// outside the lock.
GcPortalNotifyProc s_proc;

void Digest(const void* data, size_t bytes, uint8_t out[GC_PORTAL_DIGEST_BYTES]) {
    Sha256Info info;
    Sha256Init(&info);
    const uint8_t* p = (const uint8_t*)data;
    while (bytes) {
        // Pieces of at most 1 GiB keep each length within an unsigned, even where size_t is wider:
        // 2.5 GiB goes in as 1, 1 and 0.5.
        const unsigned piece = bytes > 0x40000000 ? 0x40000000 : (unsigned)bytes;
        Sha256Update(&info, p, piece);
        p += piece;
        bytes -= piece;
    }
    Sha256Final(&info, out);
}

const uint8_t* ExpectedDigest() {
    // Once set, the other digest replaces the built one for every later check; the two are not
    // accepted side by side.
    return s_expectedSet ? s_expected : BUILT_DIGEST;
}

bool DigestMatches(const std::vector<uint8_t>& bytes) {
    uint8_t digest[GC_PORTAL_DIGEST_BYTES];
    Digest(bytes.data(), bytes.size(), digest);
    return memcmp(digest, ExpectedDigest(), sizeof(digest)) == 0;
}

bool GetVersion(uint32_t* major, uint32_t* minor) {
    if (s_hooks && s_hooks->getVersion)
        return s_hooks->getVersion(major, minor);
    using RtlGetVersionProc = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // RtlGetVersion reports the real system version, where the older version calls may answer
    // according to the program's manifest. It is looked up at run time from ntdll, which is
    // already loaded in every process.
    auto proc = ntdll ? (RtlGetVersionProc)(void*)GetProcAddress(ntdll, "RtlGetVersion") : nullptr;
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof(info);
    if (!proc || proc(&info) != 0)
        return false;
    *major = info.dwMajorVersion;
    *minor = info.dwMinorVersion;
    return true;
}

// The user's own temporary folder (with a trailing separator); false when
// the system gives none.
bool GetOwnTempDir(wchar_t* dst, unsigned chars) {
    if (s_hooks && s_hooks->tempDir) {
        const wchar_t* dir = s_hooks->tempDir();
        if (!dir || wcslen(dir) >= chars)
            return false;
        wcscpy(dst, dir);
        return true;
    }
    DWORD n = GetTempPathW(chars, dst);
    // GetTempPathW returns 0 on failure and the needed size when the buffer is too small, so a
    // result of chars or more means that dst holds no usable path.
    return n && n < chars;
}

// Always leaves a folder in dst; own tells whether it is the user's or the shared fallback.
void GetTempFolder(wchar_t* dst, unsigned chars, bool* own) {
    *own = GetOwnTempDir(dst, chars);
    if (!*own) {
        const wchar_t* fallback =
            s_hooks && s_hooks->fallbackTempDir ? s_hooks->fallbackTempDir : L"C:\\temp\\";
        swprintf(dst, chars, L"%ls", fallback);
    }
}

// Deletes leftover temporary copies, only in the user's own temporary folder:
// the shared fallback may hold other users' files.
void DeleteOldCopies() {
    wchar_t dir[PATH_MAX_CHARS];
    if (!GetOwnTempDir(dir, PATH_MAX_CHARS))
        return;
    wchar_t pattern[PATH_MAX_CHARS];
    if (swprintf(pattern, PATH_MAX_CHARS, L"%ls%ls*.dll", dir, GC_PORTAL_TEMP_PREFIX) < 0)
        return;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    // FindFirstFileW has already filled in the first match, so the body runs before the next one
    // is asked for.
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        wchar_t path[PATH_MAX_CHARS];
        if (swprintf(path, PATH_MAX_CHARS, L"%ls%ls", dir, found.cFileName) > 0)
            DeleteFileW(path);  // a copy another instance has loaded stays
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

bool ProgramFolder(wchar_t* dst, unsigned chars) {
    if (s_hooks && s_hooks->programDir) {
        // The extra 1 keeps room for a separator: with 260 chars, a folder of 258 still fits
        // together with its backslash and terminator.
        if (wcslen(s_hooks->programDir) + 1 >= chars)
            return false;
        wcscpy(dst, s_hooks->programDir);
    } else {
        PathGetProgramFileName(dst, chars);
        // Cutting the file name off at the last backslash frees the place that the separator takes
        // again below.
        wchar_t* slash = wcsrchr(dst, L'\\');
        if (!slash)
            return false;
        *slash = 0;
    }
    size_t n = wcslen(dst);
    if (n && dst[n - 1] != L'\\') {
        dst[n] = L'\\';
        dst[n + 1] = 0;
    }
    return true;
}

// Reads a whole open file; false on a read error or when it is larger than max.
bool ReadAll(HANDLE file, size_t max, std::vector<uint8_t>* out) {
    LARGE_INTEGER size;
    // The limit is checked before the buffer is sized, so an unexpectedly large file costs no
    // memory.
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || (uint64_t)size.QuadPart > max)
        return false;
    out->resize((size_t)size.QuadPart);
    size_t done = 0;
    while (done < out->size()) {
        DWORD got = 0;
        const DWORD want = (DWORD)std::min<size_t>(out->size() - done, 1u << 20);
        // A read of 0 bytes before the expected end means that the file became shorter; treating
        // it as a failure also keeps the loop from running forever.
        if (!ReadFile(file, out->data() + done, want, &got, nullptr) || !got)
            return false;
        done += got;
    }
    return true;
}

bool WriteAll(HANDLE file, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        const DWORD want = (DWORD)std::min<size_t>(bytes.size() - done, 1u << 20);
        // A write may take only part of a piece, so the loop goes on from what was written; no
        // progress at all is a failure.
        if (!WriteFile(file, bytes.data() + done, want, &wrote, nullptr) || !wrote)
            return false;
        done += wrote;
    }
    return true;
}

// Opens path for reading, denying writes and deletion to everyone else.
HANDLE OpenDenyingWrites(const wchar_t* path) {
    // Sharing only reads still lets the loader open the file, but this open fails while anyone has
    // it open for writing.
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IsElevated() {
    if (s_hooks && s_hooks->checkElevation)
        return s_hooks->checkElevation();
    return InCheckElevation();
}

// Creates a new temporary copy's file; INVALID_HANDLE_VALUE when none could be.
HANDLE CreateTemporary(wchar_t* path) {
    wchar_t dir[PATH_MAX_CHARS];
    bool own;
    GetTempFolder(dir, PATH_MAX_CHARS, &own);
    // The process id fills the high half and the clock the low half, so instances started together
    // try different names: id 0x1234 with clock 0xABCD starts at 1234ABCD.
    const DWORD seed = GetCurrentProcessId() * 0x10000 + (GetTickCount() & 0xFFFF);
    for (DWORD i = 0; i < 64; ++i) {
        if (swprintf(path, PATH_MAX_CHARS, L"%ls%ls%08lX.dll", dir, GC_PORTAL_TEMP_PREFIX,
                     (unsigned long)(seed + i)) < 0)
            break;
        // CREATE_NEW fails on a name already in use, so no existing file is overwritten and the
        // next number is tried.
        HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE)
            return file;
        // Any other error, such as a missing folder, would come back for every name, so the search
        // ends.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    LogMsgA(LOG_DIAGNOSTIC, "Portal .dll: no temporary copy in '%S' err=%u", dir,
            (unsigned)GetLastError());
    path[0] = 0;
    return INVALID_HANDLE_VALUE;
}

void CloseLoadedFile() {
    if (s_file != INVALID_HANDLE_VALUE)
        CloseHandle(s_file);
    s_file = INVALID_HANDLE_VALUE;
}

// Forgets the written file; a temporary copy is deleted.
void DropFile() {
    // The handle denies deletion as well, so it has to be closed before DeleteFileW can succeed.
    CloseLoadedFile();
    if (s_temporary && s_path[0])
        DeleteFileW(s_path);
    s_path[0] = 0;
    s_temporary = false;
}

// Puts the library's bytes at the target (or in a temporary copy) and leaves
// it open in s_file, denying writes, its bytes checked against the digest.
bool PlaceFile(const std::vector<uint8_t>& bytes, bool* needsElevation) {
    wchar_t folder[PATH_MAX_CHARS];
    if (!ProgramFolder(folder, PATH_MAX_CHARS) ||
        swprintf(s_path, PATH_MAX_CHARS, L"%ls%ls", folder, GC_PORTAL_DLL_NAME) < 0) {
        LogMsgA(LOG_DIAGNOSTIC, "Portal .dll: the program folder is too long");
        s_path[0] = 0;
        return false;
    }
    s_temporary = false;

    // The same bytes already there are used as they are.
    HANDLE existing = OpenDenyingWrites(s_path);
    if (existing != INVALID_HANDLE_VALUE) {
        std::vector<uint8_t> present;
        // The handle is kept from this comparison on, so the bytes cannot change before the load.
        // This path writes nothing and therefore needs no administrator rights. A larger file is
        // turned down by the size limit without being read.
        if (ReadAll(existing, bytes.size(), &present) && present == bytes) {
            s_file = existing;
            return true;
        }
        CloseHandle(existing);
    }

    // Replaces a file with other contents. This fails, for example, while another running client
    // holds the file open against writes.
    HANDLE file = CreateFileW(s_path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Only a refusal that administrator rights could lift is reported to the caller. Other
        // errors, or a refusal despite those rights, lead to a temporary copy instead.
        if (error == ERROR_ACCESS_DENIED && !IsElevated()) {
            LogMsgA(LOG_WARNING, "Portal .dll '%S' cannot be written without administrator rights",
                    s_path);
            *needsElevation = true;
            s_path[0] = 0;
            return false;
        }
        file = CreateTemporary(s_path);
        if (file == INVALID_HANDLE_VALUE)
            return false;
        s_temporary = true;
    }
    const bool written = WriteAll(file, bytes);
    // Saved at once, because CloseHandle may change the last error before it is logged.
    const DWORD writeError = GetLastError();
    // The writing handle must be gone before the file is opened again: that open does not share
    // writing and would fail against it.
    CloseHandle(file);
    if (!written) {
        LogMsgA(LOG_DIAGNOSTIC, "Portal .dll '%S' could not be written err=%u", s_path,
                (unsigned)writeError);
        // DropFile deletes only temporary copies, so a half-written file in the program folder has
        // to be removed here.
        if (!s_temporary)
            DeleteFileW(s_path);
        DropFile();
        return false;
    }

    // Between the write and this open another program could have replaced
    // the file: what is loaded is what is read here, under the same handle.
    s_file = OpenDenyingWrites(s_path);
    std::vector<uint8_t> check;
    if (s_file == INVALID_HANDLE_VALUE || !ReadAll(s_file, bytes.size(), &check) ||
        !DigestMatches(check)) {
        LogMsgA(LOG_DIAGNOSTIC, "Portal .dll '%S' changed after it was written; not loaded", s_path);
        DropFile();
        return false;
    }
    return true;
}

void UnloadModule() {
    // Carries the module in and the result out through the single void pointer; the lambda cannot
    // capture if it is to convert to a plain function pointer.
    struct Free {
        HMODULE module;
        bool freed;
    } free = {s_module, false};
    uint32_t code = 0;
    // Freeing runs the library's own unload code, so it goes through the guarded call, and an
    // exception there is logged.
    const bool returned = ErrCallGuarded(
        [](void* p) {
            Free* f = (Free*)p;
            f->freed = s_hooks && s_hooks->freeLibrary ? s_hooks->freeLibrary(f->module)
                                                       : FreeLibrary(f->module) != 0;
        },
        &free, &code);
    if (!returned) {
        const unsigned error = (unsigned)GetLastError();
        char text[PATH_MAX_CHARS * 3 + 64];
        snprintf(text, sizeof(text), "Failed to unload Portal .dll '%ls' err=%u\n", s_path, error);
        OutputDebugStringA(text);
        LogMsgA(LOG_DIAGNOSTIC, "Failed to unload Portal .dll '%S' err=%u (exception %#x)", s_path,
                error, code);
    }
    // Cleared whether or not the free succeeded: from here on the library counts as unloaded and a
    // new load may start.
    s_module = nullptr;
    memset(&s_entries, 0, sizeof(s_entries));
}

// ---------------------------------------------------------------------------
// Delivery of the library's answers.

void WINAPI OnLibraryNotify(uint32_t code, uint32_t param, const DllNotifyData* data) {
    // Room for the head comes first but is filled last, since its count is known only after the
    // names are packed. For code 4 each name follows as a 4-byte length and its characters: "ab"
    // and "c" take 4 + 4 + 4 + 2 = 14 bytes.
    std::vector<uint8_t> payload(sizeof(GcPortalEventHead));
    GcPortalEventHead head = {};
    head.code = code;
    head.param = param;
    if (data) {
        memcpy(head.status, data->status, sizeof(head.status));
        if (code == 4) {
            const uint32_t count = data->list.names ? data->list.count : 0;
            for (uint32_t i = 0; i < count; ++i) {
                const wchar_t* name = data->list.names[i];
                // A null name is packed with length 0 rather than skipped, so the names after it
                // keep their positions.
                const uint32_t chars = name ? (uint32_t)wcsnlen(name, MAX_NAME_CHARS) : 0;
                const size_t add = sizeof(uint32_t) + chars * sizeof(wchar_t);
                // Stops at a whole name, and head.count covers only those packed, so the receiver
                // never meets half an entry.
                if (payload.size() + add > MAX_EVENT_BYTES)
                    break;
                const size_t at = payload.size();
                payload.resize(at + add);
                memcpy(payload.data() + at, &chars, sizeof(chars));
                if (chars)
                    memcpy(payload.data() + at + sizeof(chars), name, chars * sizeof(wchar_t));
                ++head.count;
            }
        } else {
            payload.insert(payload.end(), data->token, data->token + sizeof(data->token));
        }
    } else if (code != 4) {
        // Without data the 16 bytes are still sent, as zeros, so these codes have one layout. Code
        // 4 then carries a count of 0.
        payload.resize(payload.size() + 16);
    }
    memcpy(payload.data(), &head, sizeof(head));
    // Taken only after the packing is done, and held over the post so that GcPortalUnload cannot
    // clear the context between the test and its use.
    std::lock_guard<std::mutex> lock(s_deliveryLock);
    if (s_context)
        EventPostMessage(s_context, GC_PORTAL_EVENT_TAG, GC_PORTAL_EVENT_CODE, payload.data(),
                         (uint32_t)payload.size());
}

void OnEvent(const EventHdr* hdr, const void* data) {
    EventMessageHead msg;
    if (hdr->bytes < sizeof(msg))
        return;
    memcpy(&msg, data, sizeof(msg));
    // Messages meant for other handlers leave before being marked as consumed.
    if (msg.tag != GC_PORTAL_EVENT_TAG || msg.code != GC_PORTAL_EVENT_CODE)
        return;
    *hdr->consumed = 1;
    const uint8_t* p = (const uint8_t*)data + sizeof(msg);
    // left becomes the smaller of the bytes present and the bytes claimed; the reads below are
    // checked against it and reduce it as they go.
    uint32_t left = hdr->bytes - (uint32_t)sizeof(msg);
    if (msg.bytes < left)
        left = msg.bytes;
    GcPortalEventHead head;
    // The event is already consumed here, so an answer still queued after an unload is dropped
    // quietly.
    if (left < sizeof(head) || !s_proc)
        return;
    memcpy(&head, p, sizeof(head));
    p += sizeof(head);
    left -= (uint32_t)sizeof(head);

    GcPortalNotifyData out = {};
    memcpy(out.status, head.status, sizeof(out.status));
    // names owns the characters and pointers only refers to them. Both end with this call, so the
    // procedure must copy what it wants to keep.
    std::vector<std::wstring> names;
    std::vector<const wchar_t*> pointers;
    if (head.code == 4) {
        for (uint32_t i = 0; i < head.count; ++i) {
            uint32_t chars;
            if (left < sizeof(chars))
                break;
            memcpy(&chars, p, sizeof(chars));
            p += sizeof(chars);
            left -= (uint32_t)sizeof(chars);
            // Divides left instead of multiplying chars, which could wrap: in 32 bits 0x80000001 *
            // 2 is 2 and would pass. Names read before a bad length are still delivered.
            if (chars > left / sizeof(wchar_t))
                break;
            std::wstring name(chars, L'\0');
            if (chars)
                memcpy(name.data(), p, chars * sizeof(wchar_t));
            p += chars * sizeof(wchar_t);
            left -= chars * (uint32_t)sizeof(wchar_t);
            names.push_back(std::move(name));
        }
        // Pointers are taken only once names is complete, because growing the vector moves its
        // strings, and short ones keep their characters inside the string object.
        for (const std::wstring& name : names)
            pointers.push_back(name.c_str());
        out.list.names = pointers.empty() ? nullptr : pointers.data();
        out.list.count = (uint32_t)pointers.size();
    } else if (left >= sizeof(out.token)) {
        memcpy(out.token, p, sizeof(out.token));
    }
    s_proc(head.code, head.param, &out);
}

}  // namespace

void GcPortalSetTestHooks(const GcPortalTestHooks* hooks) {
    s_hooks = hooks;
}

// Gives the path only while the library is loaded. The result is the shared buffer itself, which a
// later unload or load changes.
const wchar_t* IGcPortalGetPath(bool* temporary) {
    if (temporary)
        *temporary = s_module && s_temporary;
    return s_module ? s_path : L"";
}

void GcPortalSetExpectedDigest(const uint8_t digest[GC_PORTAL_DIGEST_BYTES]) {
    ASSERT(digest);
    // Has to happen before GcPortalLoad to have an effect on it; the bytes are copied, so the
    // caller's array may go away.
    memcpy(s_expected, digest, sizeof(s_expected));
    s_expectedSet = true;
}

void GcPortalGetBuiltDigest(uint8_t digest[GC_PORTAL_DIGEST_BYTES]) {
    ASSERT(digest);
    // Always the built digest, even after another one was set.
    memcpy(digest, BUILT_DIGEST, sizeof(BUILT_DIGEST));
}

void GcPortalSetLanguage(uint32_t language) {
    // Only stored here; the next GcPortalLogin turns it into a code.
    s_language = language;
}

const char* GcPortalGetLanguageCode(uint32_t language) {
    // A number beyond the table, from 11 up, gives null rather than a default language.
    return language < sizeof(LANGUAGE_CODES) / sizeof(LANGUAGE_CODES[0]) ? LANGUAGE_CODES[language]
                                                                        : nullptr;
}

bool GcPortalIsLoaded() {
    return s_module != nullptr;
}

// Each failure undoes the steps before it, so false leaves no module and no open file.
// needsElevation becomes true only when the program folder refused the write and the process lacks
// administrator rights.
bool GcPortalLoad(const wchar_t* portal, uint32_t port, bool* needsElevation) {
    ASSERT(needsElevation);
    ASSERT(!s_module);
    *needsElevation = false;

    uint32_t major = 0, minor = 0;
    // The lowest version accepted is 5.1: 5.0 is refused, 6.0 passes whatever its minor number.
    if (!GetVersion(&major, &minor) || major < 5 || (major == 5 && minor < 1)) {
        LogMsgA(LOG_DIAGNOSTIC, "Portal not supported on this version of Windows (%u)", major);
        return false;
    }
    // Done before this load makes a copy of its own, to clear away those that an earlier run could
    // not delete.
    DeleteOldCopies();

    std::vector<uint8_t> bytes;
    {
        uint32_t error = 0;
        HFile file = FileHandleOpenId(GC_PORTAL_FILE_ID, FILE_OPEN_READ, &error);
        if (!file)
            return false;
        unsigned size = 0;
        const void* data = FileHandleLock(file, &size);
        // Copied because the locked data is given back just below, while the bytes are needed
        // until the file is placed.
        bytes.assign((const uint8_t*)data, (const uint8_t*)data + size);
        FileHandleUnlock(file, data);
        HandleClose(file);
    }
    if (bytes.empty())
        return false;
    // Checked before anything reaches the disk; PlaceFile repeats the check on what it reads back.
    if (!DigestMatches(bytes)) {
        LogMsgA(LOG_DIAGNOSTIC, "Portal .dll in archive file %u does not have the expected digest; "
                "refused", GC_PORTAL_FILE_ID);
        return false;
    }

    if (!PlaceFile(bytes, needsElevation))
        return false;

    // With a full path, this flag makes the system look for the library's own dependencies in the
    // library's folder first, instead of the program's. s_file stays open, so the file checked is
    // the file loaded.
    s_module = LoadLibraryExW(s_path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!s_module) {
        LogMsgA(LOG_DIAGNOSTIC, "Failed to load Portal .dll '%S' err=%u", s_path,
                (unsigned)GetLastError());
        DropFile();
        return false;
    }

    void** entries = (void**)&s_entries;
    for (size_t i = 0; i < sizeof(ENTRY_NAMES) / sizeof(ENTRY_NAMES[0]); ++i) {
        entries[i] = (void*)GetProcAddress(s_module, ENTRY_NAMES[i]);
        // One missing function fails the whole load, so the wrappers below can call their entries
        // without testing for null. Nothing was initialized yet, so destroy is not called here.
        if (!entries[i]) {
            LogMsgA(LOG_DIAGNOSTIC, "Portal function %s not found in DLL", ENTRY_NAMES[i]);
            UnloadModule();
            DropFile();
            return false;
        }
    }

    uint32_t result;
    // A given address selects the initializer with parameters; null or an empty text selects the
    // plain one. Each has its own default for port 0.
    if (portal && portal[0]) {
        LogMsgA(LOG_WARNING, "Using Portal DLL %S with %u, %u, %S", s_path, GC_PORTAL_PROGRAM_ID, 0u,
                portal);
        if (!port)
            port = GC_PORTAL_DEFAULT_ADDRESS_PORT;
        ExeAddress address;
        if (!AddrFromString(&address, portal, port)) {
            LogMsgA(LOG_DIAGNOSTIC, "Portal address '%S' is not valid", portal);
            // Any value but 0 is a failure, so a bad address takes the same clean-up path as a
            // refusal by the library.
            result = 1;
        } else {
            result = s_entries.initializeWithParams(GC_PORTAL_PROGRAM_ID, 0, &address, port,
                                                    GC_PORTAL_PRODUCT);
        }
    } else {
        result = s_entries.initialize(port ? port : GC_PORTAL_DEFAULT_PORT);
    }
    if (result) {
        LogMsgA(LOG_DIAGNOSTIC, "Portal initialize failed = %u", result);
        // The order matters: destroy needs the module in memory, and the system does not delete a
        // library file while it is still mapped.
        s_entries.destroy();
        UnloadModule();
        DropFile();
        return false;
    }
    return true;
}

void GcPortalUnload() {
    if (!s_module)
        return;
    // Comes before the context is cleared, so answers that the library gives during destroy still
    // find it. They are dropped later, when OnEvent finds no procedure.
    s_entries.destroy();
    {
        std::lock_guard<std::mutex> lock(s_deliveryLock);
        s_context = nullptr;
    }
    s_proc = nullptr;
    UnloadModule();
    DropFile();
}

void GcPortalStartCleanup() {
    // Unlike the calls that assert a loaded library, this one does nothing without it.
    if (s_module)
        s_entries.startCleanup();
}

void GcPortalRegisterNotify(GcPortalNotifyProc proc, uint32_t param) {
    ASSERT(s_module);
    // Answers go to the context of the thread that registers, so this must be called on the thread
    // that is to receive them. A null procedure turns delivery off.
    EventContext* context = proc ? EventContextGet() : nullptr;
    if (context) {
        // Once per context, however often a login registers.
        EventUnregisterHandler(EVENT_MESSAGE, OnEvent);
        EventRegisterHandler(EVENT_MESSAGE, OnEvent, 0);
    }
    {
        std::lock_guard<std::mutex> lock(s_deliveryLock);
        s_context = context;
    }
    s_proc = proc;
    // Told last, because the library may answer from its own thread at once, and by then the
    // context and the procedure must be in place.
    s_entries.registerNotify(proc ? OnLibraryNotify : nullptr, param);
}

uint32_t GcPortalLogin(const wchar_t* account, const wchar_t* password) {
    ASSERT(s_module);
    // The language code is null when the stored number is outside the table.
    return s_entries.login(account, password, GcPortalGetLanguageCode(s_language));
}

uint32_t GcPortalLoginSecondaryAuth(const wchar_t* code, uint32_t flags) {
    ASSERT(s_module);
    return s_entries.loginSecondaryAuth(code, flags);
}

const uint8_t* GcPortalGetUserId() {
    ASSERT(s_module);
    // The library's pointer is passed on as it is; nothing here copies the bytes.
    return s_entries.getUserId();
}

uint32_t GcPortalListGameAccounts(const char* product) {
    ASSERT(s_module);
    return s_entries.listGameAccounts(product);
}

uint32_t GcPortalRequestGameToken(const char* product) {
    ASSERT(s_module);
    return s_entries.requestGameToken(product);
}

void GcPortalCancelLogin() {
    ASSERT(s_module);
    s_entries.cancelLogin();
}

uint32_t GcPortalGetGameAccountList(GcPortalNotifyData* out) {
    ASSERT(s_module);
    // Fills the caller's structure directly, without an event, so the limits on name length and
    // total size in OnLibraryNotify do not apply here.
    return s_entries.getGameAccountList((DllNotifyData*)out);
}
