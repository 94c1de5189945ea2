/*
 * Tests the bridge by loading the real library this build made, with the folders, the Windows
 * version and the administrator rights replaced through test hooks. Each test starts from the
 * built bytes in the archive and the built digest, changes one condition, loads, then looks at the
 * files on disk, the captured log lines and what the bridge reports. The second half logs in
 * against a peer named by an environment variable and is skipped without it. There, answers arrive
 * only while the test drains its event context, are copied into a shared list and are checked by
 * their position in it.
 */
#include "game/net/cli/win32/gcportal.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/crypt/cptsha.h"
#include "base/os/exe.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/event/event_test.h"
#include "game/net/cli/win32/gcportal_int.h"
#include "testsupport/archivefixture.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An empty result stands for a missing file, a failed read and an empty file alike. The open
// shares reading and writing, so it does not itself demand that nobody else has the file open.
Bytes ReadFileBytes(const std::wstring& path) {
    Bytes bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    DWORD size = GetFileSize(file, nullptr);
    bytes.resize(size);
    DWORD got = 0;
    if (size && !ReadFile(file, bytes.data(), size, &got, nullptr))
        bytes.clear();
    CloseHandle(file);
    return bytes;
}

// CREATE_ALWAYS cuts an existing file to nothing first, so shorter new contents leave no old tail.
// A failed assertion ends only this helper; the calling test goes on.
void WriteFileBytes(const std::wstring& path, const Bytes& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD wrote = 0;
    WriteFile(file, bytes.data(), (DWORD)bytes.size(), &wrote, nullptr);
    CloseHandle(file);
}

// True for folders as well as files.
bool Exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Digest(const Bytes& bytes, uint8_t out[32]) {
    Sha256Info info;
    Sha256Init(&info);
    Sha256Update(&info, bytes.data(), (unsigned)bytes.size());
    Sha256Final(&info, out);
}

// The library this build made, beside the test program.
const Bytes& BuiltLibrary() {
    // Read from disk once and kept for the whole run. Callers that want altered bytes must work on
    // a copy.
    static Bytes bytes = [] {
        wchar_t path[MAX_PATH];
        PathGetProgramFileName(path, MAX_PATH);
        *wcsrchr(path, L'\\') = 0;
        return ReadFileBytes(std::wstring(path) + L"\\" + GC_PORTAL_DLL_NAME);
    }();
    return bytes;
}

// The library with one export name changed so that it is no longer found
// (its last letter lowered, which keeps the name table in order).
Bytes WithoutExport(const char* name) {
    Bytes bytes = BuiltLibrary();
    // The zero bytes on both sides make the match a whole name. Without the closing one,
    // "PortalLogin" would also match the start of "PortalLoginSecondaryAuth", and
    // "PortalInitialize" that of "PortalInitializeWithParams".
    const std::string needle = std::string(1, '\0') + name + std::string(1, '\0');
    auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    EXPECT_NE(at, bytes.end()) << name;
    // The name's last letter sits two before the needle's end, ahead of the closing zero. For
    // "PortalLogin" the needle has 13 bytes, so offset 11 is the "n", which becomes "m".
    if (at != bytes.end())
        --*(at + (ptrdiff_t)needle.size() - 2);
    return bytes;
}

// One archive for the program: the library's bytes go into file 376457.
const auto* const s_environment = ::testing::AddGlobalTestEnvironment(
    new vhtest::DefaultArchiveEnvironment(L"vh_gcportal_archive"));

// Empty bytes delete the archive file instead of storing an empty one; the test of a missing file
// relies on that.
void StoreLibrary(const Bytes& bytes) {
    if (bytes.empty()) {
        ArchiveDeleteFile(nullptr, GC_PORTAL_FILE_ID);
        return;
    }
    HFile file = FileHandleOpenId(GC_PORTAL_FILE_ID, FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
    HandleClose(file);
}

// What the hooks answer. The hooks are plain function pointers, so their lambdas cannot capture
// the fixture and read these statics instead. The values outlive a test, which is why SetUp sets
// every one again.
struct Settings {
    static inline uint32_t major = 6, minor = 1;
    static inline bool elevated = false;
    static inline bool tempFails = false;
    static inline std::wstring temp;
};

// Gives each test its own program, temporary and shared folders, with the bridge pointed at them
// through the hooks. The defaults are Windows 6.1, no administrator rights and a working temporary
// folder.
class GcPortalTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(BuiltLibrary().empty());
        m_program = m_dir.At(L"program");
        // The trailing separator is part of the hook's contract for a temporary folder; the tests
        // also append file names directly to it.
        m_temp = m_dir.At(L"temp\\");
        m_shared = m_dir.At(L"shared\\");
        CreateDirectoryW(m_program.c_str(), nullptr);
        CreateDirectoryW(m_temp.c_str(), nullptr);
        CreateDirectoryW(m_shared.c_str(), nullptr);
        Settings::major = 6;
        Settings::minor = 1;
        Settings::elevated = false;
        Settings::tempFails = false;
        Settings::temp = m_temp;
        m_hooks.getVersion = [](uint32_t* major, uint32_t* minor) {
            *major = Settings::major;
            *minor = Settings::minor;
            return true;
        };
        m_hooks.programDir = m_program.c_str();
        m_hooks.tempDir = []() -> const wchar_t* {
            return Settings::tempFails ? nullptr : Settings::temp.c_str();
        };
        m_hooks.fallbackTempDir = m_shared.c_str();
        m_hooks.checkElevation = [] { return Settings::elevated; };
        // The test of a faulting free sets m_hooks.freeLibrary later without registering again, so
        // it counts on the bridge reading the hooks through this pointer. m_hooks must therefore
        // stay alive until TearDown clears the registration.
        GcPortalSetTestHooks(&m_hooks);
        uint8_t built[32];
        GcPortalGetBuiltDigest(built);
        // The expected digest is kept from one load to the next, so a digest set by an earlier
        // test has to be replaced here.
        GcPortalSetExpectedDigest(built);
        StoreLibrary(BuiltLibrary());
    }
    void TearDown() override {
        // Unload while the hooks are still registered, so that a library loaded under them is also
        // released under them. This does nothing when the test has already unloaded.
        GcPortalUnload();
        GcPortalSetTestHooks(nullptr);
    }

    std::wstring Target() const { return m_program + L"\\" + GC_PORTAL_DLL_NAME; }

    bool Load(const wchar_t* portal = nullptr, uint32_t port = 0) {
        // Starts as true so that a false in m_needsElevation shows that GcPortalLoad wrote the
        // result itself.
        bool elevation = true;
        const bool loaded = GcPortalLoad(portal, port, &elevation);
        m_needsElevation = elevation;
        return loaded;
    }

    vhtest::TempDir m_dir{L"vh_gcportal"};
    std::wstring m_program, m_temp, m_shared;
    GcPortalTestHooks m_hooks = {};
    bool m_needsElevation = false;
};

// The last write time as one 64-bit number, or 0 when the attributes cannot be read.
uint64_t WriteTime(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (uint64_t)data.ftLastWriteTime.dwHighDateTime << 32 | data.ftLastWriteTime.dwLowDateTime;
}

// Moves the write time far into the past, so that a rewrite shows as a changed time even if it
// follows at once.
void SetOldWriteTime(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME old = {0x12345678, 0x01C00000};  // in 2001
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &old));
    CloseHandle(file);
}

// ---------------------------------------------------------------------------
// Writing and loading.

TEST_F(GcPortalTest, WritesTheLibraryNextToTheProgramAndLeavesAnUnchangedOneAlone) {
    ASSERT_TRUE(Load());
    bool temporary = true;
    EXPECT_EQ(std::wstring(IGcPortalGetPath(&temporary)), Target());
    EXPECT_FALSE(temporary);
    EXPECT_EQ(ReadFileBytes(Target()), BuiltLibrary());
    GcPortalUnload();
    EXPECT_FALSE(GcPortalIsLoaded());
    EXPECT_TRUE(Exists(Target()));  // not a temporary copy

    // The same bytes are not written again.
    SetOldWriteTime(Target());
    // Read back from the file rather than taken from the value set, so rounding by the file system
    // cannot cause a difference.
    const uint64_t before = WriteTime(Target());
    ASSERT_TRUE(Load());
    EXPECT_EQ(WriteTime(Target()), before);
    GcPortalUnload();

    // Other bytes are replaced.
    Bytes stale = BuiltLibrary();
    // Half of the library, so both the length and the contents differ from the archive's.
    stale.resize(stale.size() / 2);
    WriteFileBytes(Target(), stale);
    ASSERT_TRUE(Load());
    EXPECT_EQ(ReadFileBytes(Target()), BuiltLibrary());
}

TEST_F(GcPortalTest, TheLoadedFileCannotBeWrittenWhileLoaded) {
    ASSERT_TRUE(Load());
    // This open shares both reading and writing, so a refusal comes from the way the loaded file
    // is held and not from a narrow request here.
    HANDLE writer = CreateFileW(Target().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    GcPortalUnload();
    writer = CreateFileW(Target().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
}

TEST_F(GcPortalTest, EachMissingEntryPointIsNamedAndTheLoadFails) {
    const char* names[] = {"PortalInitialize",       "PortalInitializeWithParams",
                           "PortalStartCleanup",     "PortalDestroy",
                           "PortalRegisterNotify",   "PortalLogin",
                           "PortalLoginSecondaryAuth", "PortalGetUserId",
                           "PortalListGameAccounts", "PortalRequestGameToken",
                           "PortalCancelLogin",      "PortalGetGameAccountList"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const Bytes patched = WithoutExport(name);
        uint8_t digest[32];
        Digest(patched, digest);
        // The digest is taken from the patched bytes, so they pass the digest check and the load
        // gets as far as resolving the entry points.
        GcPortalSetExpectedDigest(digest);
        StoreLibrary(patched);
        vhtest::LogCapture log;
        EXPECT_FALSE(Load());
        EXPECT_FALSE(GcPortalIsLoaded());
        const std::wstring line = L"Portal function " + std::wstring(name, name + strlen(name)) +
                                  L" not found in DLL";
        // The first count covers every such line and the second the exact name. Both being 1 means
        // the missing entry point was reported once and no other was.
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Portal function "), 1u);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, line), 1u);
    }
}

TEST_F(GcPortalTest, BytesWithoutTheExpectedDigestAreNeitherWrittenNorLoaded) {
    // A digest setting that does not match the archive's bytes.
    uint8_t other[32] = {1, 2, 3};
    GcPortalSetExpectedDigest(other);
    vhtest::LogCapture log;
    EXPECT_FALSE(Load());
    EXPECT_FALSE(m_needsElevation);
    EXPECT_FALSE(Exists(Target()));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Portal .dll in archive file 376457 does not have the "
                                        L"expected digest"), 1u);

    // Archive bytes that were changed after the build.
    Bytes changed = BuiltLibrary();
    // Flips a single bit and keeps the size, so only the digest can tell these bytes from the
    // built ones.
    changed[changed.size() / 2] ^= 0x40;
    uint8_t built[32];
    GcPortalGetBuiltDigest(built);
    // Back to the built digest, so that this time the archive's bytes are the side that is wrong.
    GcPortalSetExpectedDigest(built);
    StoreLibrary(changed);
    EXPECT_FALSE(Load());
    EXPECT_FALSE(Exists(Target()));
}

TEST_F(GcPortalTest, AMissingArchiveFileFailsQuietly) {
    StoreLibrary({});
    vhtest::LogCapture log;
    EXPECT_FALSE(Load());
    EXPECT_FALSE(m_needsElevation);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(GcPortalTest, WindowsBefore51IsRefused) {
    struct Case {
        uint32_t major, minor;
        // The major number decides before the minor one: 4.10 is refused although its minor is
        // above 1, and 6.0 and 10.0 load although theirs is below 1.
        bool loads;
    } cases[] = {{4, 10, false}, {5, 0, false}, {5, 1, true}, {5, 2, true}, {6, 0, true},
                 {10, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
        Settings::major = c.major;
        Settings::minor = c.minor;
        vhtest::LogCapture log;
        EXPECT_EQ(Load(), c.loads);
        const std::wstring line =
            L"Portal not supported on this version of Windows (" + std::to_wstring(c.major) + L")";
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, line), c.loads ? 0u : 1u);
        // GcPortalLoad asserts that nothing is loaded, so each round has to unload before the
        // next. After a refused version this does nothing.
        GcPortalUnload();
    }
}

// A target the program may not write: without administrator rights the
// caller must restart elevated; with them a temporary copy is used.
TEST_F(GcPortalTest, AccessDeniedAsksForElevationOnlyWithoutAdministratorRights) {
    // A folder in the library's place: creating the file is refused with
    // access denied (a read-only file would not do: these test machines run
    // as the super-user, whom Wine lets write it).
    ASSERT_TRUE(CreateDirectoryW(Target().c_str(), nullptr));
    // The same obstacle is met twice. The user round must fail and ask for elevation; the
    // administrator round must load and not ask.
    for (bool elevated : {false, true}) {
        SCOPED_TRACE(elevated ? "administrator" : "user");
        Settings::elevated = elevated;
        EXPECT_EQ(Load(), elevated);
        EXPECT_EQ(m_needsElevation, !elevated);
        if (elevated) {
            bool temporary = false;
            const std::wstring path = IGcPortalGetPath(&temporary);
            EXPECT_TRUE(temporary);
            // A reverse search limited to position 0 finds the text only at the start, so a result
            // of 0 means the path begins with it.
            EXPECT_EQ(path.rfind(m_temp + L"VhA", 0), 0u) << path.c_str();
        }
        GcPortalUnload();
        // The folder must still be there after both rounds: neither load may clear it away to make
        // room for the file.
        EXPECT_TRUE(GetFileAttributesW(Target().c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    }
    RemoveDirectoryW(Target().c_str());
}

TEST_F(GcPortalTest, AnUnwritableTargetUsesATemporaryCopyThatUnloadDeletes) {
    for (bool ownTemp : {true, false}) {
        SCOPED_TRACE(ownTemp ? "own temporary folder" : "shared fallback");
        Settings::tempFails = !ownTemp;
        // Another program holds the target open: a sharing violation.
        HANDLE holder = CreateFileW(Target().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                                    nullptr);
        // A share mode of 0 refuses any other open of the target until the handle is closed. It
        // therefore has to stay open across the load, and is closed only after the unload.
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(Load());
        bool temporary = false;
        const std::wstring path = IGcPortalGetPath(&temporary);
        EXPECT_TRUE(temporary);
        const std::wstring folder = ownTemp ? m_temp : m_shared;
        EXPECT_EQ(path.rfind(folder + L"VhA", 0), 0u) << path.c_str();
        EXPECT_EQ(path.substr(path.size() - 4), L".dll");
        EXPECT_EQ(ReadFileBytes(path), BuiltLibrary());
        GcPortalUnload();
        // The path was copied into a string before the unload, because the bridge reports an empty
        // path once nothing is loaded.
        EXPECT_FALSE(Exists(path));
        CloseHandle(holder);
        DeleteFileW(Target().c_str());
    }
}

TEST_F(GcPortalTest, LeftoverCopiesAreDeletedOnlyFromTheUsersOwnTemporaryFolder) {
    struct Case {
        bool tempFails;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempFails ? "no own temporary folder" : "own temporary folder");
        Settings::tempFails = c.tempFails;
        const std::vector<std::wstring> ours = {m_temp + L"VhA0001.dll", m_temp + L"VhAold.dll"};
        // Each kept file misses one condition: the first has another prefix, the second another
        // extension, and the third lies in the shared folder, where a matching name is not enough.
        const std::vector<std::wstring> kept = {m_temp + L"VhB0001.dll", m_temp + L"VhA0002.txt",
                                                m_shared + L"VhA0003.dll"};
        for (const auto& path : ours)
            WriteFileBytes(path, {1, 2, 3});
        for (const auto& path : kept)
            WriteFileBytes(path, {1, 2, 3});
        ASSERT_TRUE(Load());
        // The expectation turns with the case. With an own temporary folder the matching files
        // must be gone; without one the bridge has no folder to clear, and they must remain.
        for (const auto& path : ours)
            EXPECT_EQ(Exists(path), c.tempFails) << path.c_str();
        for (const auto& path : kept)
            EXPECT_TRUE(Exists(path)) << path.c_str();
        GcPortalUnload();
    }
}

// Where the library will connect, as it reports it.
TEST_F(GcPortalTest, ThePortalAddressAndPortReachTheLibrary) {
    struct Case {
        const wchar_t* portal;
        uint32_t port;
        bool loads;
        const char* host;
        const char* address;
        uint32_t expectPort;
    } cases[] = {
        {nullptr, 0, true, "portal.varnholt.invalid", nullptr, 6112},
        {nullptr, 7000, true, "portal.varnholt.invalid", nullptr, 7000},
        {L"", 0, true, "portal.varnholt.invalid", nullptr, 6112},
        {L"127.0.0.1", 0, true, "", "127.0.0.1", 6600},
        {L"10.1.2.3", 7001, true, "", "10.1.2.3", 7001},
        {L"127.0.0.1:5123", 0, true, "", "127.0.0.1", 5123},
        {L"not an address", 0, false, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.portal ? c.portal : L"(none)") << " " << c.port);
        vhtest::LogCapture log;
        ASSERT_EQ(Load(c.portal, c.port), c.loads);
        if (!c.loads) {
            EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Portal address 'not an address' is not valid"), 1u);
            // Nothing was loaded, so there is nothing to ask and nothing to unload.
            continue;
        }
        // The warning is expected only when an address replaces the library's own portal; null and
        // the empty string must stay silent.
        EXPECT_EQ(log.Count(LOG_WARNING, L"Using Portal DLL "), c.portal && c.portal[0] ? 1u : 0u);
        // GetModuleHandleW adds no reference, so the handle needs no release and GcPortalUnload
        // can still free the library.
        HMODULE module = GetModuleHandleW(IGcPortalGetPath(nullptr));
        ASSERT_TRUE(module);
        using Endpoint = uint32_t(WINAPI*)(char*, uint32_t, uint32_t*, uint32_t*);
        // This export is not among the twelve the bridge resolves, so the test looks it up itself.
        auto endpoint = (Endpoint)(void*)GetProcAddress(module, "PortalGetEndpoint");
        ASSERT_TRUE(endpoint);
        char host[64];
        uint32_t address = 0, port = 0;
        ASSERT_EQ(endpoint(host, sizeof(host), &address, &port), 0u);
        EXPECT_STREQ(host, c.host);
        EXPECT_EQ(port, c.expectPort);
        if (c.address) {
            const uint8_t* a = (const uint8_t*)&address;
            char text[32];
            snprintf(text, sizeof(text), "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
            EXPECT_STREQ(text, c.address);
        } else {
            EXPECT_EQ(address, 0u);
        }
        GcPortalUnload();
    }
}

TEST_F(GcPortalTest, AFaultWhileFreeingIsLoggedAndUnloadingGoesOn) {
    Settings::tempFails = false;
    // Holding the target open forces a temporary copy, so the test can also see that the copy is
    // deleted after the fault.
    HANDLE holder =
        CreateFileW(Target().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_TRUE(Load());
    const std::wstring path = IGcPortalGetPath(nullptr);
    // The library is really freed before the fault is raised; a copy that was still loaded could
    // not be deleted. The write goes to address 0x10, in the unmapped lowest page, which raises an
    // access violation, and the volatile qualifiers keep the compiler from dropping it.
    m_hooks.freeLibrary = [](void* module) {
        FreeLibrary((HMODULE)module);
        static volatile uintptr_t bad = 0x10;
        *(volatile int*)bad = 1;
        return true;
    };
    vhtest::LogCapture log;
    GcPortalUnload();
    EXPECT_FALSE(GcPortalIsLoaded());
    const std::wstring line = L"Failed to unload Portal .dll '" + path + L"' err=";
    ASSERT_EQ(log.Count(LOG_DIAGNOSTIC, line), 1u);
    EXPECT_NE(log.Lines().back().second.find(L"(exception 0xc0000005)"), std::wstring::npos);
    EXPECT_FALSE(Exists(path));
    CloseHandle(holder);
    m_hooks.freeLibrary = nullptr;
}

TEST(GcPortalLanguage, CodesByLanguageNumber) {
    const char* codes[] = {"en", "ko", "fr", "de", "it", "es", "zh-Hant", "zh-Hans", "ja", "pl", "ru"};
    for (uint32_t i = 0; i < 11; ++i)
        EXPECT_STREQ(GcPortalGetLanguageCode(i), codes[i]) << i;
    // 11 is the first number past the table. 0xFFFFFFFF would be -1 if compared as signed and so
    // slip under an upper bound.
    for (uint32_t other : {11u, 17u, 0xFFFFFFFFu})
        EXPECT_EQ(GcPortalGetLanguageCode(other), nullptr) << other;
}

// ---------------------------------------------------------------------------
// Logins against the portal peer (tools/peers/portalpeer.py --run starts it
// and names it in VH_PORTAL_PEER; the accounts are the peer's test accounts).

struct Note {
    // A copy of one notification, needed because the bridge's data is valid only during the call.
    // Only the field that belongs to the code is filled; the others stay zero or empty.
    uint32_t code;
    uint16_t status[4];
    uint32_t value;
    uint8_t token[16];
    std::vector<std::wstring> names;
    DWORD thread;
};

// Notifications in order of arrival. There is no lock, because Record is expected to run inside
// WaitFor on the test's own thread.
std::vector<Note> s_notes;

// The value, the token and the list share one union, so each is read only under its own code. The
// names are copied as strings, since the pointers do not outlast the call.
void Record(uint32_t code, uint32_t, const GcPortalNotifyData* data) {
    Note note = {};
    note.code = code;
    memcpy(note.status, data->status, sizeof(note.status));
    note.thread = GetCurrentThreadId();
    if (code == 1)
        note.value = data->value;
    if (code == 2)
        memcpy(note.token, data->token, 16);
    if (code == 4)
        for (uint32_t i = 0; i < data->list.count; ++i)
            note.names.push_back(data->list.names[i]);
    s_notes.push_back(note);
}

// Adds a library loaded with the peer's address and an event context for this thread to the base
// fixture, and records each notification in s_notes.
class GcPortalPeer : public GcPortalTest {
protected:
    void SetUp() override {
        const char* peer = getenv("VH_PORTAL_PEER");
        // Skipping before the base SetUp leaves m_peer empty, and TearDown uses that as its sign
        // that nothing was set up.
        if (!peer)
            GTEST_SKIP() << "runs under tools/peers/portalpeer.py --run";
        m_peer.assign(peer, peer + strlen(peer));
        GcPortalTest::SetUp();
        ASSERT_TRUE(Load(m_peer.c_str()));
        // The context has to exist before the registration, which ties the delivery to the calling
        // thread's event context.
        m_context = new evtest::BareContext;
        s_notes.clear();
        GcPortalRegisterNotify(Record, 7);
    }
    void TearDown() override {
        // The test framework calls TearDown even after a skipped SetUp.
        if (m_peer.empty())
            return;
        // Delivery stops first, then the library and its thread go, and only then the context the
        // answers were bound for. The base TearDown unloads once more, which does nothing by then.
        GcPortalRegisterNotify(nullptr, 0);
        GcPortalUnload();
        delete m_context;
        GcPortalTest::TearDown();
    }

    // Dispatches the game thread's events until count notifications arrived.
    bool WaitFor(size_t count) {
        const DWORD start = GetTickCount();
        // The count is the total since s_notes was last cleared, not the number still to come, so
        // successive steps wait for 1, 2 and 3.
        while (s_notes.size() < count) {
            EventContextDrainQueue(m_context->Get(), false);
            if (s_notes.size() >= count)
                break;
            // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to
            // 0x10 gives 0x20, or 32 ms. After 30 seconds the wait gives up.
            if (GetTickCount() - start > 30000)
                return false;
            Sleep(1);
        }
        return true;
    }

    std::wstring m_peer;
    evtest::BareContext* m_context = nullptr;
};

// Two lower-case digits for each byte, so a 16-byte id or token gives 32 characters.
std::string Hex(const uint8_t* data, size_t bytes) {
    std::string text;
    char two[3];
    for (size_t i = 0; i < bytes; ++i) {
        snprintf(two, sizeof(two), "%02x", data[i]);
        text += two;
    }
    return text;
}

TEST_F(GcPortalPeer, ALoginBringsTheAccountListAndAGameTokenOnTheGameThread) {
    GcPortalSetLanguage(3);
    // The account is written in mixed case here and in lower case in the other tests, and the
    // password holds a character outside ASCII. Both must still lead to a good login.
    ASSERT_EQ(GcPortalLogin(L"Player@Example.test", L"correct horse \u00e9"), 0u);
    ASSERT_TRUE(WaitFor(1));
    ASSERT_EQ(s_notes[0].code, 0u);
    EXPECT_EQ(s_notes[0].status[0], 0u);
    EXPECT_EQ(GcPortalListGameAccounts(GC_PORTAL_PRODUCT), 0u);
    ASSERT_TRUE(WaitFor(2));
    ASSERT_EQ(s_notes[1].code, 4u);
    EXPECT_EQ(s_notes[1].status[0], 0u);
    EXPECT_EQ(s_notes[1].names, std::vector<std::wstring>{L"Varnholt Hero"});
    GcPortalNotifyData list = {};
    // The same list is also available directly from the library, without waiting for another
    // notification.
    EXPECT_EQ(GcPortalGetGameAccountList(&list), 0u);
    EXPECT_EQ(list.list.count, 1u);
    EXPECT_EQ(GcPortalRequestGameToken(GC_PORTAL_PRODUCT), 0u);
    ASSERT_TRUE(WaitFor(3));
    ASSERT_EQ(s_notes[2].code, 2u);
    EXPECT_EQ(s_notes[2].status[0], 0u);
    for (const Note& note : s_notes)
        EXPECT_EQ(note.thread, GetCurrentThreadId());
    const uint8_t* userId = GcPortalGetUserId();
    // The driver checks the token against the user id with the auth side's rule.
    printf("PORTAL-TOKEN %s %s\n", Hex(userId, 16).c_str(), Hex(s_notes[2].token, 16).c_str());
    fflush(stdout);
    // Record leaves the token at zero unless a code 2 answer fills it, so this fails if no token
    // was delivered.
    EXPECT_NE(Hex(s_notes[2].token, 16), std::string(32, '0'));
}

TEST_F(GcPortalPeer, AWrongPasswordEndsTheLoginWithAStatus) {
    // A result of 0 means only that the request was taken. The refusal arrives later, as a code 0
    // notification whose first status word is not zero.
    ASSERT_EQ(GcPortalLogin(L"player@example.test", L"wrong"), 0u);
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(s_notes[0].code, 0u);
    EXPECT_NE(s_notes[0].status[0], 0u);
    // No token without a login.
    EXPECT_EQ(GcPortalRequestGameToken(GC_PORTAL_PRODUCT), 0u);
    ASSERT_TRUE(WaitFor(2));
    EXPECT_EQ(s_notes[1].code, 2u);
    EXPECT_NE(s_notes[1].status[0], 0u);
}

TEST_F(GcPortalPeer, ASecondFactorIsAskedForAndContinuesTheLogin) {
    ASSERT_EQ(GcPortalLogin(L"guarded@example.test", L"second secret"), 0u);
    ASSERT_TRUE(WaitFor(1));
    // Code 1 comes in place of the login's result. Code 0 follows only once the second code has
    // been sent.
    ASSERT_EQ(s_notes[0].code, 1u);
    EXPECT_EQ(s_notes[0].status[0], 0u);
    EXPECT_EQ(s_notes[0].value, 2u);
    ASSERT_EQ(GcPortalLoginSecondaryAuth(L"246810", 0), 0u);
    ASSERT_TRUE(WaitFor(2));
    EXPECT_EQ(s_notes[1].code, 0u);
    EXPECT_EQ(s_notes[1].status[0], 0u);
    EXPECT_EQ(GcPortalListGameAccounts(GC_PORTAL_PRODUCT), 0u);
    ASSERT_TRUE(WaitFor(3));
    EXPECT_EQ(s_notes[2].code, 4u);
    EXPECT_EQ(s_notes[2].names, (std::vector<std::wstring>{L"First", L"Second"}));
}

// Broken frames from the portal end the request with a status; the client
// goes on, and a good login works afterwards.
TEST_F(GcPortalPeer, BrokenPortalFramesEndTheRequestWithAStatus) {
    // loginFails separates a frame that breaks the login itself from those that let the login
    // succeed and break the account list after it.
    struct Case {
        const wchar_t* account;
        bool loginFails;
    } cases[] = {{L"huge-frame@example.test", true},
                 {L"short-list@example.test", false},
                 {L"long-name@example.test", false},
                 {L"bad-utf8@example.test", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.account);
        // Cleared in every round so that the indices start at 0 again. The same loaded library
        // serves all the rounds.
        s_notes.clear();
        ASSERT_EQ(GcPortalLogin(c.account, L"broken frames pw"), 0u);
        ASSERT_TRUE(WaitFor(1));
        EXPECT_EQ(s_notes[0].code, 0u);
        if (c.loginFails) {
            EXPECT_NE(s_notes[0].status[0], 0u);
            continue;
        }
        EXPECT_EQ(s_notes[0].status[0], 0u);
        EXPECT_EQ(GcPortalListGameAccounts(GC_PORTAL_PRODUCT), 0u);
        ASSERT_TRUE(WaitFor(2));
        EXPECT_EQ(s_notes[1].code, 4u);
        EXPECT_NE(s_notes[1].status[0], 0u);
        // Record copies as many names as the count says, so a failed list must arrive with a count
        // of 0.
        EXPECT_TRUE(s_notes[1].names.empty());
    }
    s_notes.clear();
    // Uses the library that has just been through all the broken frames, without loading it again.
    ASSERT_EQ(GcPortalLogin(L"player@example.test", L"correct horse \u00e9"), 0u);
    ASSERT_TRUE(WaitFor(1));
    EXPECT_EQ(s_notes[0].status[0], 0u);
}

}  // namespace
