// The music plug-in's call layer: the eight entry points of its DLL, the
// current instance and the status the options dialog shows.
#include "engine/sound/artistry/artistry.h"

#include <atomic>

#include "base/os/oserr.h"
#include "base/rtl/str.h"
#include "engine/sound/artistry/artlib.h"

namespace {

// The entry points: plain exported functions whose arguments the caller
// removes from the stack.
using InitializeProc = int (*)();
using DestroyProc = void (*)();
using SetLoggingProc = void (*)(int);
using StartProc = int (*)(const SndMusicRequest* request);
using StopProc = void (*)();
using GetFormatProc = int (*)(SndWaveFormat* format);
using GetDataProc = int (*)(void* buffer, uint32_t bytes);
using GetVolumeProc = int (*)(uint32_t instance);

// Code pointers into the loaded library, valid only while library is non-null. A null pointer
// means that entry point has not been resolved, and the functions below test for that before
// calling.
struct Plugin {
    void* library;
    InitializeProc initialize;
    DestroyProc destroy;
    SetLoggingProc setLogging;
    StartProc start;
    StopProc stop;
    GetFormatProc getFormat;
    GetDataProc getData;
    GetVolumeProc getVolume;
};

Plugin s_instance;
// Handle of the open music instance; 0 means none is open, so 0 is never handed out as a valid
// handle.
std::atomic<uint32_t> s_current{0};
std::atomic<uint32_t> s_status{ARTISTRY_NOT_INSTALLED};

// The order is tied to the switch in ArtistryLoad, which picks the field by index: a name moved
// here without its case would be called through the wrong signature.
constexpr const char* ENTRY_NAMES[8] = {
    "ArtistryInitialize", "ArtistryDestroy", "ArtistrySetLogging", "ArtistryStart",
    "ArtistryStop", "ArtistryGetFormat", "ArtistryGetData", "ArtistryGetVolume",
};

void ClearEntries() {
    s_instance.initialize = nullptr;
    s_instance.destroy = nullptr;
    s_instance.setLogging = nullptr;
    s_instance.start = nullptr;
    s_instance.stop = nullptr;
    s_instance.getFormat = nullptr;
    s_instance.getData = nullptr;
    s_instance.getVolume = nullptr;
}

// Undoes a partial load from whatever point it reached, and returns false so that callers can
// return its result directly. ARTISTRY_UNUSABLE survives, which keeps a DLL that failed to load
// distinct from no install folder at all.
bool Fail() {
    if (s_instance.destroy)
        s_instance.destroy();
    // The pointers lead into the library's code, so they are dropped before it is freed.
    ClearEntries();
    s_current.store(0);
    if (s_instance.library)
        ArtistryLibFree(s_instance.library);
    s_instance.library = nullptr;
    if (s_status.load() != ARTISTRY_UNUSABLE)
        s_status.store(ARTISTRY_NOT_INSTALLED);
    return false;
}

bool IsCurrent(uint32_t instance) {
    return instance && instance == s_current.load();
}

}  // namespace

bool ArtistryLoad() {
    s_status.store(ARTISTRY_NOT_INSTALLED);
    wchar_t folder[ARTISTRY_PATH_CHARS];
    ArtistryLibGetFolder(folder, ARTISTRY_PATH_CHARS);
    if (!folder[0])
        return Fail();

    // From here on a folder is known, so any failure means present but not working; only the last
    // step replaces this with ARTISTRY_READY.
    s_status.store(ARTISTRY_UNUSABLE);
    // The 32 extra characters hold the separator, the 15-character file name and the terminator,
    // 17 in all.
    wchar_t path[ARTISTRY_PATH_CHARS + 32];
    StrCopy(path, folder, ARTISTRY_PATH_CHARS + 32);
    const unsigned length = StrLen(path);
    // A separator is added only when the folder lacks one; both slash styles count.
    if (length && path[length - 1] != L'\\' && path[length - 1] != L'/')
        StrPrintf(path + length, ARTISTRY_PATH_CHARS + 32 - length, L"\\");
    const unsigned joined = StrLen(path);
    StrPrintf(path + joined, ARTISTRY_PATH_CHARS + 32 - joined, L"ds_Varnholt.dll");
    s_instance.library = ArtistryLibLoad(path);
    if (!s_instance.library)
        return Fail();

    void* entries[8];
    for (unsigned i = 0; i < 8; ++i) {
        entries[i] = ArtistryLibSymbol(s_instance.library, ENTRY_NAMES[i]);
        if (!entries[i])
            return Fail();
        // Each is stored as soon as it resolves, so that the failure path
        // can destroy a plug-in whose later entry points are missing.
        switch (i) {
        case 0: s_instance.initialize = (InitializeProc)entries[i]; break;
        case 1: s_instance.destroy = (DestroyProc)entries[i]; break;
        case 2: s_instance.setLogging = (SetLoggingProc)entries[i]; break;
        case 3: s_instance.start = (StartProc)entries[i]; break;
        case 4: s_instance.stop = (StopProc)entries[i]; break;
        case 5: s_instance.getFormat = (GetFormatProc)entries[i]; break;
        case 6: s_instance.getData = (GetDataProc)entries[i]; break;
        case 7: s_instance.getVolume = (GetVolumeProc)entries[i]; break;
        }
    }
    if (!s_instance.initialize())
        return Fail();
    s_status.store(ARTISTRY_READY);
    return true;
}

// Destroy has to run while the library is still mapped, hence before the free. After a successful
// load the status ends as ARTISTRY_NOT_INSTALLED; after a failed one ARTISTRY_UNUSABLE stays. A
// repeated call finds only null pointers and calls nothing in the plug-in.
void ArtistryUnload() {
    if (s_instance.destroy)
        s_instance.destroy();
    ClearEntries();
    s_current.store(0);
    if (s_instance.library)
        ArtistryLibFree(s_instance.library);
    s_instance.library = nullptr;
    if (s_status.load() != ARTISTRY_UNUSABLE)
        s_status.store(ARTISTRY_NOT_INSTALLED);
}

// Returns 0 when no plug-in is loaded or it refuses the request, leaving the current instance and
// status as they were.
uint32_t ArtistryOpen(const SndMusicRequest* request) {
    if (!s_instance.start || !s_instance.start(request))
        return 0;
    // With nothing open the handle is 1. Opening again while 1 is current gives 2, and calls with
    // 1 are then ignored.
    const uint32_t instance = s_current.load() + 1;
    s_current.store(instance);
    s_status.store(ARTISTRY_PLAYING);
    return instance;
}

// A stale or zero handle is ignored, so closing a replaced instance does not stop the music that
// took its place.
void ArtistryClose(uint32_t instance) {
    if (!IsCurrent(instance))
        return;
    ASSERT_TEXT(s_instance.stop, "s_instance.stop");
    s_instance.stop();
    s_current.store(0);
    s_status.store(ARTISTRY_READY);
}

bool ArtistryQueryFormat(uint32_t instance, SndWaveFormat* format) {
    if (!IsCurrent(instance))
        return false;
    ASSERT_TEXT(s_instance.getFormat, "s_instance.getFormat");
    return s_instance.getFormat(format) != 0;
}

// Gathers data over several calls until the buffer is full or the plug-in returns 0 or less. The
// result may be short, and the rest of the buffer is not filled in here. For 100 bytes, a first
// answer of 60 leads to a request for 40 at offset 60; an answer of 50 to that counts as 40, so
// done never passes bytes.
uint32_t ArtistryRead(uint32_t instance, void* buffer, uint32_t bytes) {
    if (!IsCurrent(instance))
        return 0;
    ASSERT_TEXT(s_instance.getData, "s_instance.getData");
    uint8_t* dst = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < bytes) {
        const int got = s_instance.getData(dst + done, bytes - done);
        if (got <= 0)
            break;
        // The plug-in is outside code: more than it was asked for counts as
        // what was asked.
        done += (uint32_t)got < bytes - done ? (uint32_t)got : bytes - done;
    }
    return done;
}

// A handle that is not current also yields 0, which the caller can't tell from a volume of 0.
int32_t ArtistryQueryVolume(uint32_t instance) {
    if (!IsCurrent(instance))
        return 0;
    ASSERT_TEXT(s_instance.getVolume, "s_instance.getVolume");
    return s_instance.getVolume(instance);
}

uint32_t ArtistryGetStatus() {
    return s_status.load();
}
