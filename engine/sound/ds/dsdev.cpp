// The DirectSound device. Every sound is a secondary buffer of its own (a
// SndDevBuffer is an IDirectSoundBuffer8); 3-D voices go through the
// listener and 3-D buffers; reverb and occlusion through the EAX 2.0/3.0
// property sets when the driver has them. All calls go straight to
// DirectSound, whose objects serialise their own calls: the device holds no
// lock. The count of hardware buffers is changed from both threads and is
// atomic.
#include "engine/sound/ds/dsdev.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/sound/snd.h"
#include "engine/sound/snd_int.h"

// Property-set ids for the EAX levels. DetectEax asks the driver about all of them; the code here
// writes settings only to the 2.0 and 3.0 sets.
const GUID DS_EAX20_LISTENER = {0x0306A6A8, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const GUID DS_EAX20_BUFFER = {0x0306A6A7, 0xB224, 0x11D2, {0x99, 0xE5, 0x00, 0x00, 0xE8, 0xD8, 0xC7, 0x22}};
const GUID DS_EAX30_LISTENER = {0xA8FA6882, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
const GUID DS_EAX30_BUFFER = {0xA8FA6881, 0xB476, 0x11D3, {0xBD, 0xB9, 0x00, 0xC0, 0xF0, 0x2D, 0xDF, 0x87}};
const GUID DS_EAX40_CONTEXT = {0x1D4870AD, 0x0DEF, 0x43C0, {0xA4, 0x0C, 0x52, 0x36, 0x32, 0x29, 0x63, 0x42}};
const GUID DS_EAX40_FXSLOT[4] = {
    {0xC4D79F1E, 0xF1AC, 0x436B, {0xA8, 0x1D, 0xA7, 0x38, 0xE7, 0x04, 0x54, 0x69}},
    {0x08C00E96, 0x74BE, 0x4491, {0x93, 0xAA, 0xE8, 0xAD, 0x35, 0xA4, 0x91, 0x17}},
    {0x1D433B88, 0xF0F6, 0x4637, {0x91, 0x9F, 0x60, 0xE7, 0xE0, 0x6B, 0x5E, 0xDD}},
    {0xEFFF08EA, 0xC7D8, 0x44AB, {0x93, 0xAD, 0x6D, 0xBD, 0x5F, 0x91, 0x00, 0x64}}};
const GUID DS_EAX40_SOURCE = {0x1B86B823, 0x22DF, 0x4EAE, {0x8B, 0x3C, 0x12, 0x78, 0xCE, 0x54, 0x42, 0x27}};
const GUID DS_EAX50_CONTEXT = {0x57E13437, 0xB932, 0x4AB2, {0xB8, 0xBD, 0x52, 0x66, 0xC1, 0xA8, 0x87, 0xEE}};
const GUID DS_EAX50_FXSLOT[4] = {
    {0x91F9590F, 0xC388, 0x407A, {0x84, 0xB0, 0x1B, 0xAE, 0x0E, 0xF7, 0x1A, 0xBC}},
    {0x8F5F7ACA, 0x9608, 0x4965, {0x81, 0x37, 0x82, 0x13, 0xC7, 0xB9, 0xD9, 0xDE}},
    {0x3C0F5252, 0x9834, 0x46F0, {0xA1, 0xD8, 0x5B, 0x95, 0xC4, 0xA0, 0x0A, 0x30}},
    {0xE2EB0EAA, 0xE806, 0x45E7, {0x9F, 0x86, 0x06, 0xC1, 0x57, 0x1A, 0x6F, 0xA3}}};
const GUID DS_EAX50_SOURCE = {0x5EDF82F0, 0x24A7, 0x4F38, {0x8E, 0x64, 0x2F, 0x09, 0xCA, 0x05, 0xDE, 0xE1}};
const GUID DS_ALG_NO_VIRTUALIZATION = {0xC241333F, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
const GUID DS_ALG_DEFAULT_QUALITY = {0x00000000, 0x0000, 0x0000, {0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00}};

namespace {

const GUID IID_BUFFER8 = {0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
const GUID IID_LISTENER = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_BUFFER3D = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_PROPERTYSET = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
const GUID DEFAULT_PLAYBACK = {0xDEF00000, 0x9C6D, 0x47ED, {0xAA, 0xF1, 0x4D, 0xDA, 0x8F, 0x2B, 0x5C, 0x03}};

constexpr uint32_t CAPS_PRIMARY = 0x01;
constexpr uint32_t CAPS_LOCHARDWARE = 0x04;
constexpr uint32_t CAPS_LOCSOFTWARE = 0x08;
constexpr uint32_t CAPS_CTRL3D = 0x10;
constexpr uint32_t CAPS_CTRLFREQUENCY = 0x20;
constexpr uint32_t CAPS_CTRLPAN = 0x40;
constexpr uint32_t CAPS_MUTE3DATMAX = 0x20000;
// Already contains CAPS_LOCSOFTWARE, so a static sound is created in software; DuplicateBuffer may
// then place its copies in hardware.
constexpr uint32_t FLAGS_STATIC = 0x8088;
// Contains neither location bit: CreateSound adds one, giving 0x18084 for hardware or 0x18088 for
// software.
constexpr uint32_t FLAGS_STREAMING = 0x18080;
// CAPS_CTRL3D | CAPS_LOCHARDWARE, the same kind of buffer that SetBufferEnvironment accepts.
constexpr uint32_t FLAGS_PROBE = 0x14;
// Both counting sets contain CAPS_LOCHARDWARE, so creation fails once the hardware has no voice
// left, and that failure ends the count. The 3-D set has CAPS_CTRL3D where the 2-D set has
// CAPS_CTRLPAN.
constexpr uint32_t FLAGS_COUNT_3D = 0x100B4;
constexpr uint32_t FLAGS_COUNT_2D = 0x100A4 | CAPS_CTRLPAN;
constexpr uint32_t MAX_VOICES = 256;
constexpr uint32_t TEXT_CHARS = 48;

const char UNKNOWN_DEVICE[] = "Unknown Device";
const char UNKNOWN_VENDOR[] = "Unknown Vendor";
const char INIT_EXCEPTION[] = "DirectSound initialization exception caught";

typedef HRESULT(WINAPI* CreateProc)(const GUID*, IDirectSound8**, IUnknown*);
typedef HRESULT(WINAPI* EnumerateProc)(LPDSENUMCALLBACKA, void*);
typedef HRESULT(WINAPI* GetDeviceIdProc)(const GUID*, GUID*);

// Windows 9x: the file version functions take ANSI names there.
const bool s_windows9x = (GetVersion() & 0x80000000u) != 0;

// The whole state of the one device, shared by the free functions and CDsDevice. A null pointer
// marks a missing part that callers test for: without listener there is no 3-D, without
// propertySet no EAX. Settings such as rolloff, maxEax and forceStereo survive Shutdown and are
// used by the next Init.
struct DsState {
    HMODULE library = nullptr;
    IDirectSound8* ds = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    IDirectSound3DListener* listener = nullptr;
    // The buffer propertySet was queried from; ReleaseEax drops the two together.
    IDirectSoundBuffer8* probe = nullptr;
    IKsPropertySet* propertySet = nullptr;
    uint32_t descSize = DS_DESC_FULL;
    // Set when a call reports that there is no driver, or on repeated commit exceptions. Init does
    // not reset it; only ClearFailed does.
    bool failed = false;
    // Counts over the life of the process: neither a good commit nor a new Init sets it back.
    uint32_t commitExceptions = 0;
    std::atomic<uint32_t> hardwareBuffers{0};
    uint32_t hardwareBudget = MAX_VOICES;
    uint32_t maxEax = 5;
    // What the driver offers, within maxEax. It is what GetEaxLevel and the report show, and it
    // outlives Shutdown.
    uint32_t eaxDetected = 0;
    // The level whose structures are really written: 0, 2 or 3. It drops to 0 at Shutdown or when
    // a listener write fails.
    uint32_t eaxApplied = 0;
    float rolloff = 1.0f;
    float minScale = 0.15f;
    float maxScale = 15.0f;
    float defaultDistance = 600.0f;
    uint32_t voices2d = 0;
    uint32_t voices3d = 0;
    uint32_t speakerKind = 0;
    bool forceStereo = false;
    char description[TEXT_CHARS] = "Unknown Device";
    char vendor[TEXT_CHARS] = "Unknown Vendor";
    int32_t deviceCount = 0;
    bool reported = false;
    std::string report;
};

DsState s;
const DsDevSeam* s_seam = nullptr;

// Where voices may live, as CreateSound and DuplicateBuffer read it: 0 puts streams and copies in
// hardware only, 1 lets only copies of 3-D buffers try hardware, 2 keeps everything in software.
uint32_t Mode3d() {
    return s_seam && s_seam->mode3d ? s_seam->mode3d() : SndGet3dMode();
}

// The handle is the interface pointer under another type, so Buf and Dev are exact inverses and no
// table is needed. Only pointers that came from Dev may be passed.
IDirectSoundBuffer8* Buf(SndDevBuffer* buffer) {
    return reinterpret_cast<IDirectSoundBuffer8*>(buffer);
}

SndDevBuffer* Dev(IDirectSoundBuffer8* buffer) {
    return reinterpret_cast<SndDevBuffer*>(buffer);
}

// dest must have room for TEXT_CHARS; longer text is cut to 47 characters and a null.
void CopyText(char* dest, const char* src) {
    std::snprintf(dest, TEXT_CHARS, "%s", src);
}

WAVEFORMATEX MonoProbeFormat() {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = 16;
    f.nBlockAlign = 2;
    f.nAvgBytesPerSec = 88200;
    return f;
}

WAVEFORMATEX ToWave(const SndWaveFormat& format) {
    WAVEFORMATEX f = {};
    f.wFormatTag = format.formatTag;
    f.nChannels = format.channels;
    f.nSamplesPerSec = format.samplesPerSec;
    f.nAvgBytesPerSec = format.avgBytesPerSec;
    f.nBlockAlign = format.blockAlign;
    f.wBitsPerSample = format.bitsPerSample;
    f.cbSize = 0;
    return f;
}

// dwSize tells DirectSound how much of the description to read, which is why the size is a
// parameter. A primary buffer takes 0 bytes and a null format.
HRESULT CreateBuffer(uint32_t descSize, uint32_t flags, uint32_t bytes, WAVEFORMATEX* format,
                     const GUID& algorithm, IDirectSoundBuffer** out) {
    DSBUFFERDESC desc = {};
    desc.dwSize = descSize;
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = format;
    desc.guid3DAlgorithm = algorithm;
    *out = nullptr;
    return s.ds->CreateSoundBuffer(&desc, out, nullptr);
}

// A buffer, queried for IDirectSoundBuffer8; the first interface released.
HRESULT CreateBuffer8(uint32_t descSize, uint32_t flags, uint32_t bytes, WAVEFORMATEX* format,
                      const GUID& algorithm, IDirectSoundBuffer8** out) {
    *out = nullptr;
    IDirectSoundBuffer* first = nullptr;
    HRESULT hr = CreateBuffer(descSize, flags, bytes, format, algorithm, &first);
    // A success without a pointer becomes E_FAIL, so a caller may trust the result code.
    if (FAILED(hr) || !first)
        return FAILED(hr) ? hr : E_FAIL;
    hr = first->QueryInterface(IID_BUFFER8, (void**)out);
    // QueryInterface took a reference of its own. This release leaves the caller as the only
    // owner, or destroys the buffer when the query failed.
    first->Release();
    if (FAILED(hr)) {
        *out = nullptr;
        return hr;
    }
    return hr;
}

// The primary buffer with flags: the current description size first, then
// the older one, which becomes the size of every later buffer.
IDirectSoundBuffer* CreatePrimary(uint32_t flags) {
    IDirectSoundBuffer* primary = nullptr;
    if (SUCCEEDED(CreateBuffer(s.descSize, flags, 0, nullptr, GUID_NULL, &primary)) && primary)
        return primary;
    // descSize changes only when the older size really worked; InitBody sets it back to
    // DS_DESC_FULL on every start.
    if (SUCCEEDED(CreateBuffer(DS_DESC_OLD, flags, 0, nullptr, GUID_NULL, &primary)) && primary) {
        s.descSize = DS_DESC_OLD;
        return primary;
    }
    return nullptr;
}

// Finds the number of hardware voices by using them up: small buffers are created and held until
// one fails or 256 exist. They must be held together, since a released buffer would give its voice
// back and the loop would count it again.
uint32_t CountVoices(uint32_t flags) {
    std::vector<IDirectSoundBuffer8*> held;
    WAVEFORMATEX format = MonoProbeFormat();
    while (held.size() < MAX_VOICES) {
        IDirectSoundBuffer8* b = nullptr;
        if (FAILED(CreateBuffer8(s.descSize, flags, 16, &format, GUID_NULL, &b)) || !b)
            break;
        held.push_back(b);
    }
    for (IDirectSoundBuffer8* b : held)
        b->Release();
    return (uint32_t)held.size();
}

// Bits 1 and 2 of the answer stand for reading and writing the property; both are required.
// propertySet must not be null, which DetectEax checks first.
bool Supported(const GUID& set, ULONG id) {
    ULONG support = 0;
    const HRESULT hr = s.propertySet->QuerySupport(set, id, &support);
    return SUCCEEDED(hr) && (support & 3) == 3;
}

// Tests from the highest level down and returns the first one that the driver supports and maxEax
// allows: a driver with all the sets and maxEax 3 gives 3. Levels 4 and 5 need the context, all
// four slots and the source. The result is never 1.
uint32_t DetectEax() {
    if (!s.propertySet)
        return 0;
    auto all = [](const GUID& context, const GUID* slots, const GUID& source) {
        if (!Supported(context, 1))
            return false;
        for (int i = 0; i < 4; ++i)
            if (!Supported(slots[i], 0x10001))
                return false;
        return Supported(source, 1);
    };
    if (all(DS_EAX50_CONTEXT, DS_EAX50_FXSLOT, DS_EAX50_SOURCE) && s.maxEax > 4)
        return 5;
    if (all(DS_EAX40_CONTEXT, DS_EAX40_FXSLOT, DS_EAX40_SOURCE) && s.maxEax > 3)
        return 4;
    if (Supported(DS_EAX30_LISTENER, 1) && Supported(DS_EAX30_BUFFER, 1) && s.maxEax > 2)
        return 3;
    if (Supported(DS_EAX20_LISTENER, 1) && Supported(DS_EAX20_BUFFER, 1) && s.maxEax > 1)
        return 2;
    return 0;
}

// ---------------------------------------------------------------------------
// The device report.

struct ReportContext {
    std::string text;
    GetDeviceIdProc getDeviceId;
};

void AppendF(std::string* text, const char* format, ...) __attribute__((format(ms_printf, 2, 3)));
// A line longer than 511 characters is cut.
void AppendF(std::string* text, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *text += line;
}

// The driver file's version block, ANSI functions on Windows 9x.
bool ReadVersionBlock(const char* module, std::vector<uint8_t>* block) {
    if (s_windows9x) {
        char path[MAX_PATH];
        const UINT n = GetSystemDirectoryA(path, MAX_PATH);
        // 0 means failure, and a value of MAX_PATH or more is the size that would have been
        // needed; in both cases path holds nothing usable.
        if (n == 0 || n >= MAX_PATH)
            return false;
        std::string file = std::string(path) + "\\drivers\\" + module;
        DWORD handle = 0;
        const DWORD bytes = GetFileVersionInfoSizeA(file.c_str(), &handle);
        // A block over 8192 bytes is treated like a missing one, which bounds the allocation.
        if (bytes == 0 || bytes > 8192)
            return false;
        block->assign(bytes, 0);
        return GetFileVersionInfoA(file.c_str(), 0, bytes, block->data()) != 0;
    }
    wchar_t path[MAX_PATH];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return false;
    wchar_t wideModule[MAX_PATH];
    // The enumeration delivers the module name in ANSI, so it has to be widened for the wide file
    // functions.
    if (MultiByteToWideChar(CP_ACP, 0, module, -1, wideModule, MAX_PATH) == 0)
        return false;
    std::wstring file = std::wstring(path) + L"\\drivers\\" + wideModule;
    DWORD handle = 0;
    const DWORD bytes = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (bytes == 0 || bytes > 8192)
        return false;
    block->assign(bytes, 0);
    return GetFileVersionInfoW(file.c_str(), 0, bytes, block->data()) != 0;
}

// Counts the devices and describes the default playback device. It returns TRUE on every path,
// because stopping early would make the device count too small.
BOOL CALLBACK EnumDevice(GUID* guid, const char* description, const char* module, void* param) {
    ReportContext* ctx = (ReportContext*)param;
    // The first entry DirectSound enumerates is the primary driver, which has no GUID; skipping it
    // keeps it out of the count.
    if (!guid || !description || !module)
        return TRUE;
    ++s.deviceCount;
    if (!ctx->getDeviceId)
        return TRUE;
    GUID defaultDevice = {};
    // Every other device ends here, so the description and vendor belong to the default playback
    // device.
    if (FAILED(ctx->getDeviceId(&DEFAULT_PLAYBACK, &defaultDevice)) ||
        !IsEqualGUID(defaultDevice, *guid))
        return TRUE;
    std::vector<uint8_t> block;
    if (!ReadVersionBlock(module, &block))
        return TRUE;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoBytes = 0;
    uint32_t ms = 0, ls = 0;
    // info points into block, so the numbers are copied out while block is alive. When the query
    // fails, both versions are reported as 0.
    if (VerQueryValueA(block.data(), "\\", (void**)&info, &infoBytes) && info &&
        infoBytes >= sizeof(VS_FIXEDFILEINFO)) {
        ms = info->dwFileVersionMS;
        ls = info->dwFileVersionLS;
    }
    AppendF(&ctx->text,
            "Description  = %s\r\nModule       = %s\r\nVersion (MS) = 0x%08x\r\nVersion (LS) = 0x%08x\r\n",
            description, module, ms, ls);
    CopyText(s.description, description);
    struct Translation {
        WORD language;
        WORD codePage;
    };
    Translation* table = nullptr;
    UINT tableBytes = 0;
    if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", (void**)&table, &tableBytes) &&
        table) {
        for (UINT i = 0; i < tableBytes / sizeof(Translation); ++i) {
            // 1033 is 0x0409 and 1200 is 0x04B0, which together form the name 040904b0 of the
            // string table read below. Other translations are passed over.
            if (table[i].language != 1033 || table[i].codePage != 1200)
                continue;
            char* company = nullptr;
            UINT companyChars = 0;
            if (VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\CompanyName",
                               (void**)&company, &companyChars) &&
                company) {
                AppendF(&ctx->text, "Company      = %s\r\n", company);
                CopyText(s.vendor, company);
            }
            break;
        }
    }
    return TRUE;
}

// Needs the voice counts and the EAX level, so InitBody calls it after both are known. The names
// are first set to the unknown texts, which stay when no default device is identified.
void WriteReport() {
    CopyText(s.description, UNKNOWN_DEVICE);
    CopyText(s.vendor, UNKNOWN_VENDOR);
    EnumerateProc enumerate = nullptr;
    ReportContext ctx;
    ctx.getDeviceId = nullptr;
    // A seam replaces both library functions, and a null enumerate in it means that no report is
    // written.
    if (s_seam) {
        enumerate = s_seam->enumerate;
        ctx.getDeviceId = s_seam->getDeviceId;
    } else if (s.library) {
        enumerate = (EnumerateProc)(void*)GetProcAddress(s.library, "DirectSoundEnumerateA");
        ctx.getDeviceId = (GetDeviceIdProc)(void*)GetProcAddress(s.library, "GetDeviceID");
    }
    if (!enumerate)
        return;
    enumerate(EnumDevice, &ctx);
    static const char* const EAX_NAMES[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};
    AppendF(&ctx.text, "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\nDevice count = %i\r\n",
            (int)s.voices3d, (int)s.voices2d, EAX_NAMES[s.eaxDetected <= 5 ? s.eaxDetected : 0],
            (int)s.deviceCount);
    s.report = ctx.text;
    ErrAddReportSection("DirectSound Device Info", s.report.c_str());
}

// ---------------------------------------------------------------------------
// Starting.

void Forget() {
    s.ds = nullptr;
    s.library = nullptr;
    s.primary = nullptr;
    s.listener = nullptr;
    s.probe = nullptr;
    s.propertySet = nullptr;
}

// Clears what it releases, so it can run again at any time. The interface goes before the buffer
// it came from.
void ReleaseEax() {
    if (s.propertySet)
        s.propertySet->Release();
    s.propertySet = nullptr;
    if (s.probe)
        s.probe->Release();
    s.probe = nullptr;
}

// Brings the device up in a fixed order: DirectSound object, cooperative level, primary buffer,
// voice counts, EAX probe, report. A false after the object exists leaves s.ds and perhaps
// s.library set, and Shutdown releases them.
bool InitBody() {
    s.deviceCount = 0;
    s.hardwareBuffers = 0;
    s.eaxDetected = 0;
    s.eaxApplied = 0;
    s.voices2d = s.voices3d = 0;
    // SetCooperativeLevel needs a window, so without one nothing is loaded at all.
    HWND window = (HWND)SndGetWindow();
    if (!window)
        return false;

    // With a seam no library is loaded; s.library stays null and Shutdown has none to free.
    if (s_seam) {
        if (FAILED(s_seam->create(&s.ds)) || !s.ds) {
            s.ds = nullptr;
            return false;
        }
    } else {
        s.library = LoadLibraryA("dsound.dll");
        if (!s.library)
            return false;
        // Looked up at run time, so a system without this export only loses sound and the program
        // still starts.
        CreateProc create = (CreateProc)(void*)GetProcAddress(s.library, "DirectSoundCreate8");
        if (!create || FAILED(create(nullptr, &s.ds, nullptr)) || !s.ds) {
            s.ds = nullptr;
            FreeLibrary(s.library);
            s.library = nullptr;
            return false;
        }
    }

    // An earlier start may have fallen back to the older size, so the full one gets a new try.
    s.descSize = DS_DESC_FULL;
    DSCAPS caps = {};
    caps.dwSize = sizeof caps;
    s.ds->GetCaps(&caps);
    DWORD speakers = 0;
    s.speakerKind = 0;
    if (SUCCEEDED(s.ds->GetSpeakerConfig(&speakers))) {
        // The low byte is the configuration and the upper part holds the speaker geometry:
        // 0x00140004 is read as 4 and gives kind 0.
        switch (speakers & 0xFF) {
        case 3: s.speakerKind = 1; break;
        case 5: s.speakerKind = 2; break;
        case 6: s.speakerKind = 3; break;
        case 7: s.speakerKind = 4; break;
        default: s.speakerKind = 0; break;
        }
    }
    // Comes after the query, so speakerKind tells the setup that was found and not the one forced
    // here.
    if (s.forceStereo)
        s.ds->SetSpeakerConfig(4);

    // The primary buffer's format can be set only at priority level; with the normal level the
    // SetFormat step below is skipped.
    bool priority = SUCCEEDED(s.ds->SetCooperativeLevel(window, DSSCL_PRIORITY));
    if (!priority)
        s.ds->SetCooperativeLevel(window, DSSCL_NORMAL);

    // Only a primary buffer created with 3-D control gives a listener. The fallback without it
    // still plays sound, but s.listener stays null and the 3-D paths are not taken.
    s.primary = CreatePrimary(CAPS_PRIMARY | CAPS_CTRL3D);
    if (s.primary) {
        IDirectSound3DListener* listener = nullptr;
        if (SUCCEEDED(s.primary->QueryInterface(IID_LISTENER, (void**)&listener)) && listener) {
            s.listener = listener;
            // The factor is metres per unit, so one unit is an inch: 600 units are 15.24 metres.
            // Both settings wait for the first commit in UpdateListener.
            s.listener->SetDistanceFactor(0.0254f, DS3D_DEFERRED);
            s.listener->SetRolloffFactor(s.rolloff, DS3D_DEFERRED);
        }
    } else {
        s.primary = CreatePrimary(CAPS_PRIMARY);
        if (!s.primary)
            return false;
    }

    if (priority) {
        WAVEFORMATEX format = {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 2;
        format.nSamplesPerSec = 44100;
        format.nAvgBytesPerSec = 176400;
        format.nBlockAlign = 4;
        format.wBitsPerSample = 16;
        s.primary->SetFormat(&format);
    }
    // The looping primary buffer keeps the mixer running between sounds, so it need not restart
    // for each one.
    s.primary->Play(0, 0, DSBPLAY_LOOPING);

    // Counted before the probe exists, which would itself occupy a hardware voice.
    s.voices3d = CountVoices(FLAGS_COUNT_3D);
    s.voices2d = CountVoices(FLAGS_COUNT_2D);

    WAVEFORMATEX probeFormat = MonoProbeFormat();
    // EAX properties are reached only through a secondary buffer, so a small one is kept for the
    // listener settings that SetEnvironment writes.
    if (SUCCEEDED(CreateBuffer8(DS_DESC_FULL, FLAGS_PROBE, 16, &probeFormat, GUID_NULL, &s.probe)) &&
        s.probe) {
        if (FAILED(s.probe->QueryInterface(IID_PROPERTYSET, (void**)&s.propertySet)))
            s.propertySet = nullptr;
        // Without a property set the probe has no use, and releasing it gives its voice back.
        if (!s.propertySet)
            ReleaseEax();
    } else {
        s.probe = nullptr;
    }

    s.eaxDetected = DetectEax();
    if (!s.reported) {
        // Set before the report is written, so an exception during the enumeration does not lead
        // to another try at the next Init.
        s.reported = true;
        WriteReport();
    }
    // Levels 4 and 5 are detected and reported, but settings are written through the 3.0 sets: a
    // detected 5 is applied as 3.
    s.eaxApplied = s.eaxDetected;
    if (s.eaxApplied > s.maxEax)
        s.eaxApplied = s.maxEax;
    if (s.eaxApplied > 3)
        s.eaxApplied = 3;
    return true;
}

// ErrCallGuarded passes a single void pointer, so InitBody's result travels back in this struct.
struct InitCall {
    bool result;
};

void InitGuarded(void* param) {
    ((InitCall*)param)->result = InitBody();
}

void CommitGuarded(void* param) {
    ((IDirectSound3DListener*)param)->CommitDeferredSettings();
}

// The algorithm of a 3-D buffer.
const GUID& Algorithm(bool hardwareStreaming) {
    if (hardwareStreaming)
        return DS_ALG_DEFAULT_QUALITY;
    // A quality of 2 or less takes the cheaper algorithm without virtual surround processing.
    // Hardware streams never get here.
    return SndGetQuality() <= 2 ? DS_ALG_NO_VIRTUALIZATION : DS_ALG_DEFAULT_QUALITY;
}

// Records the one error that marks the whole device as failed. Other errors return false and
// concern only the call at hand, so many callers use it just for this effect.
bool NoDriver(HRESULT hr) {
    if (hr == DS_ERR_NODRIVER) {
        s.failed = true;
        return true;
    }
    return false;
}

// Holds no data of its own: everything is in s, and each method works on the buffer it is handed.
class CDsDevice final : public CSndDevice {
public:
    // Gives a buffer a further owner. Each owner calls ReleaseBuffer, and only the last call frees
    // it.
    int32_t AddRefBuffer(SndDevBuffer* buffer) override { return (int32_t)Buf(buffer)->AddRef(); }

    SndDevBuffer* CreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                              const void* data) override {
        const bool streaming = (flags & SND_FLAG_STREAMING) != 0;
        // Only a stream in mode 0 is created in hardware; a static sound never is.
        const bool hardware = streaming && Mode3d() == 0;
        uint32_t caps = streaming ? FLAGS_STREAMING | (hardware ? CAPS_LOCHARDWARE : CAPS_LOCSOFTWARE)
                                  : FLAGS_STATIC;
        if (flags & SND_FLAG_PITCH)
            caps |= CAPS_CTRLFREQUENCY;
        GUID algorithm = GUID_NULL;
        // 3-D comes before pan because DirectSound refuses a buffer with both controls. Without a
        // listener a 3-D sound becomes a plain one, with pan if that flag is set too.
        if ((flags & SND_FLAG_3D) && s.listener) {
            caps |= CAPS_CTRL3D | CAPS_MUTE3DATMAX;
            algorithm = Algorithm(hardware);
        } else if (flags & SND_FLAG_PAN) {
            caps |= CAPS_CTRLPAN;
        }
        WAVEFORMATEX wave = ToWave(*format);
        IDirectSoundBuffer8* buffer = nullptr;
        const HRESULT hr = CreateBuffer8(s.descSize, caps, bytes, &wave, algorithm, &buffer);
        if (FAILED(hr) || !buffer) {
            NoDriver(hr);
            LogMsgA(LOG_WARNING, "DsDevice::CreateSound() failed %#x", (unsigned)hr);
            return nullptr;
        }
        // Without data the buffer is returned unfilled, and the caller writes it through
        // LockBuffer.
        if (data) {
            void* part1 = nullptr;
            void* part2 = nullptr;
            DWORD bytes1 = 0, bytes2 = 0;
            HRESULT lock = buffer->Lock(0, bytes, &part1, &bytes1, &part2, &bytes2, 0);
            if (FAILED(lock)) {
                LogMsgA(LOG_WARNING, "DsDev::CreateSound() lock failed %#x", (unsigned)lock);
                buffer->Release();
                return nullptr;
            }
            // A lock of the whole buffer from offset 0 does not wrap, so all of it lies in part1.
            // The smaller size guards both the source and the locked memory.
            std::memcpy(part1, data, bytes1 < bytes ? bytes1 : bytes);
            HRESULT unlock = buffer->Unlock(part1, bytes1, part2, bytes2);
            if (FAILED(unlock))
                LogMsgA(LOG_DIAGNOSTIC, "DsDev::CreateSound() unlock failed %#x", (unsigned)unlock);
        }
        // Counted only after the last failure exit, so the count matches the buffers really handed
        // out.
        if (hardware)
            ++s.hardwareBuffers;
        return Dev(buffer);
    }

    // Releases in the reverse order of creation, with the library last because the code of all the
    // objects lives in it. The cleared pointers let it run twice and make the 3-D methods return
    // early.
    void Shutdown() override {
        ReleaseEax();
        if (s.listener)
            s.listener->Release();
        s.listener = nullptr;
        if (s.primary)
            s.primary->Release();
        s.primary = nullptr;
        if (s.ds)
            s.ds->Release();
        s.ds = nullptr;
        if (s.library)
            FreeLibrary(s.library);
        s.library = nullptr;
        s.eaxApplied = 0;
    }

    // Tries a hardware copy where mode and budget allow, then a software duplicate. In mode 1 a
    // buffer without 3-D control goes straight to the duplicate; in mode 0 with the budget used up
    // the result is null.
    SndDevBuffer* DuplicateBuffer(SndDevBuffer* buffer) override {
        IDirectSoundBuffer8* source = Buf(buffer);
        DSBCAPS caps = {};
        caps.dwSize = sizeof caps;
        source->GetCaps(&caps);
        const uint32_t mode = Mode3d();
        const bool tryHardware = !(mode == 2 || (mode == 1 && !(caps.dwFlags & CAPS_CTRL3D)) ||
                                   s.hardwareBuffers >= s.hardwareBudget);
        if (tryHardware) {
            SndDevBuffer* copy = HardwareCopy(source, caps);
            if (copy)
                return copy;
        }
        // Mode 0 means hardware or nothing, so there is no software fallback.
        if (mode == 0)
            return nullptr;
        IDirectSoundBuffer* dup = nullptr;
        // A DirectSound duplicate shares the sample memory of its source, so no samples are
        // copied, and writing to one changes the other.
        HRESULT hr = s.ds->DuplicateSoundBuffer((IDirectSoundBuffer*)source, &dup);
        if (FAILED(hr) || !dup) {
            NoDriver(hr);
            return nullptr;
        }
        IDirectSoundBuffer8* dup8 = nullptr;
        hr = dup->QueryInterface(IID_BUFFER8, (void**)&dup8);
        dup->Release();
        if (FAILED(hr) || !dup8) {
            NoDriver(hr);
            return nullptr;
        }
        return Dev(dup8);
    }

    bool IsFailed() override { return s.failed; }
    uint32_t GetHardwareBufferCount() override { return s.hardwareBuffers; }
    const char* GetDescription() override { return s.description; }
    uint32_t GetEaxLevel() override { return s.eaxDetected; }
    uint32_t Get2dChannels() override { return s.voices2d; }
    uint32_t Get3dChannels() override { return s.voices3d; }

    // position is left untouched when the query fails.
    bool GetPlayPosition(SndDevBuffer* buffer, uint32_t* position) override {
        DWORD play = 0, write = 0;
        if (FAILED(Buf(buffer)->GetCurrentPosition(&play, &write)))
            return false;
        *position = play;
        return true;
    }

    uint32_t GetSpeakerKind() override { return s.speakerKind; }
    const char* GetVendor() override { return s.vendor; }

    bool Init() override {
        InitCall call = {false};
        // False here means that an exception was caught. An ordinary failure arrives in
        // call.result and keeps the pointers for Shutdown.
        if (!ErrCallGuarded(InitGuarded, &call, nullptr)) {
            LogMsgA(LOG_WARNING, "%s", INIT_EXCEPTION);
            Forget();
            return false;
        }
        return call.result;
    }

    // The buffer is a ring, so a range past its end comes back in two parts: 300 bytes at offset
    // 900 of a 1000-byte buffer give 100 in part1 and 200 in part2. A caller that passes null for
    // part2 must ask only for ranges that do not wrap.
    bool LockBuffer(SndDevBuffer* buffer, uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                    void** part2, uint32_t* bytes2) override {
        IDirectSoundBuffer8* b = Buf(buffer);
        DWORD n1 = 0, n2 = 0;
        void* p2 = nullptr;
        HRESULT hr = b->Lock(offset, bytes, part1, &n1, &p2, &n2, 0);
        // A lost buffer has no memory until Restore gives it some, and its old contents are gone.
        // The lock is tried once more and then given up.
        if (hr == DS_ERR_BUFFERLOST) {
            b->Restore();
            hr = b->Lock(offset, bytes, part1, &n1, &p2, &n2, 0);
        }
        if (FAILED(hr))
            return false;
        *bytes1 = n1;
        if (part2)
            *part2 = p2;
        if (bytes2)
            *bytes2 = n2;
        return true;
    }

    // Sets volume, pan, pitch and 3-D values before Play, so the sound does not start with the
    // settings of an earlier use.
    void PlayBuffer(const SndPlayParams* params, const SndWaveFormat* format, SndDevBuffer* buffer) override {
        IDirectSoundBuffer8* b = Buf(buffer);
        SetVolume(buffer, params->finalVolume);
        if (params->flags & SND_FLAG_PAN)
            SetPan(buffer, params->pan);
        // The pitch multiplies the format's own rate: 22050 Hz at 1.5 plays at 33075 Hz. The
        // buffer must have been created with the same flag, which gives it frequency control.
        if (params->flags & SND_FLAG_PITCH)
            b->SetFrequency((DWORD)((float)format->samplesPerSec * params->pitch));
        IDirectSound3DBuffer* b3d = nullptr;
        if ((params->flags & SND_FLAG_3D) && s.listener && !s.failed &&
            SUCCEEDED(b->QueryInterface(IID_BUFFER3D, (void**)&b3d)) && b3d) {
            const float distance =
                (params->flags & SND_FLAG_DISTANCE) ? params->distance : s.defaultDistance;
            // With the default values a distance of 600 gives a minimum of 600 * 0.15 = 90 and a
            // maximum of 600 * 15 = 9000. These settings wait for the next commit in
            // UpdateListener.
            b3d->SetMinDistance(distance * s.minScale, DS3D_DEFERRED);
            b3d->SetMaxDistance(distance * s.maxScale, DS3D_DEFERRED);
            b3d->SetPosition(params->position[0], params->position[1], params->position[2],
                             DS3D_DEFERRED);
        }
        const HRESULT hr = b->Play(0, 0, (params->flags & SND_DEVICE_LOOP_FLAGS) ? DSBPLAY_LOOPING : 0);
        NoDriver(hr);
        if (b3d)
            b3d->Release();
    }

    bool IsPlaying(SndDevBuffer* buffer) override {
        DWORD status = 0;
        const HRESULT hr = Buf(buffer)->GetStatus(&status);
        // On any other error status is still 0, so the buffer counts as not playing.
        if (NoDriver(hr))
            return false;
        return (status & DSBSTATUS_PLAYING) != 0;
    }

    void ReleaseBuffer(SndDevBuffer* buffer) override {
        IDirectSoundBuffer8* b = Buf(buffer);
        DSBCAPS caps = {};
        caps.dwSize = sizeof caps;
        // Read before the release, because the buffer may be gone after it.
        b->GetCaps(&caps);
        if (b->Release() == 0 && (caps.dwFlags & CAPS_LOCHARDWARE)) {
            uint32_t n = s.hardwareBuffers.load();
            // Lowers the count without passing zero; a failed exchange reloads n and tries again.
            // A plain decrement could wrap when Init has reset the count while an older hardware
            // buffer was still held, and the huge value would use up the budget.
            while (n > 0 && !s.hardwareBuffers.compare_exchange_weak(n, n - 1)) {
            }
        }
    }

    // Takes effect at the next Init, when the level is detected.
    void SetMaxEaxLevel(uint32_t level) override { s.maxEax = level; }
    // Takes effect at the next DuplicateBuffer. Streams that CreateSound places in hardware are
    // counted but not limited by it.
    void SetMaxHardwareBuffers(uint32_t count) override { s.hardwareBudget = count; }
    void SetForceStereo(bool on) override { s.forceStereo = on; }

    // The rolloff changes at once when a listener exists and is otherwise applied by Init. The two
    // scales and the default distance reach a sound only when it is next played.
    void SetListener3dFactors(float rolloff, float minScale, float maxScale, float defaultDistance) override {
        s.rolloff = rolloff;
        s.minScale = minScale;
        s.maxScale = maxScale;
        s.defaultDistance = defaultDistance;
        if (s.listener)
            s.listener->SetRolloffFactor(rolloff, DS3D_IMMEDIATE);
    }

    // Leaves commitExceptions as it is, so after two commit exceptions a single further one marks
    // the device as failed again.
    void ClearFailed() override { s.failed = false; }
    // Calling Play without the looping flag on a playing buffer lets it run to its end and stop
    // there.
    void EndLoop(SndDevBuffer* buffer) override { Buf(buffer)->Play(0, 0, 0); }
    void Update() override {}
    void SetFrequency(SndDevBuffer* buffer, uint32_t samplesPerSec) override {
        Buf(buffer)->SetFrequency(samplesPerSec);
    }

    // The commit point of the 3-D side: the deferred positions and distances from PlayBuffer and
    // SetPosition take effect here together with the listener's own move.
    void UpdateListener(const float position[3], const float front[3]) override {
        if (!s.listener)
            return;
        s.listener->SetPosition(position[0], position[1], position[2], DS3D_DEFERRED);
        // The up vector is (0, 0, -1), so height grows towards negative z.
        s.listener->SetOrientation(front[0], front[1], front[2], 0.0f, 0.0f, -1.0f, DS3D_DEFERRED);
        if (!ErrCallGuarded(CommitGuarded, s.listener, nullptr)) {
            LogMsgA(LOG_WARNING, "%s", INIT_EXCEPTION);
            // The first exception is only logged; the second marks the device as failed.
            if (++s.commitExceptions >= 2) {
                s.failed = true;
                LogMsgA(LOG_WARNING,
                        "DsDevice::UpdateListener(): Unhandled exception in CommitDeferredSettings().");
            }
        }
    }

    // Translates the environment into the structure of the applied level and writes it through the
    // probe's property set. The 2.0 structure has no low-frequency, pan, echo or modulation
    // members, so those values are dropped there.
    void SetEnvironment(const SndEnvironment* e) override {
        if (!s.listener || !s.propertySet || (s.eaxApplied != 2 && s.eaxApplied != 3))
            return;
        HRESULT hr;
        if (s.eaxApplied == 2) {
            DsEax2Listener p = {};
            p.lRoom = e->roomEffect;
            p.lRoomHF = e->roomEffectHF;
            p.flRoomRolloffFactor = e->roomRolloffFactor;
            p.flDecayTime = e->decayTime;
            p.flDecayHFRatio = e->decayHFRatio;
            p.lReflections = e->reflections;
            p.flReflectionsDelay = e->reflectionsDelay;
            p.lReverb = e->reverb;
            p.flReverbDelay = e->reverbDelay;
            p.dwEnvironment = 0;
            p.flEnvironmentSize = 7.5f;
            p.flEnvironmentDiffusion = e->environmentDiffusion;
            p.flAirAbsorptionHF = e->airAbsorptionHF;
            p.dwFlags = 0x20;
            hr = s.propertySet->Set(DS_EAX20_LISTENER, 1, nullptr, 0, &p, sizeof p);
        } else {
            DsEax3Listener p = {};
            p.ulEnvironment = 0;
            p.flEnvironmentSize = 7.5f;
            p.flEnvironmentDiffusion = e->environmentDiffusion;
            p.lRoom = e->roomEffect;
            p.lRoomHF = e->roomEffectHF;
            p.lRoomLF = e->roomEffectLF;
            p.flDecayTime = e->decayTime;
            p.flDecayHFRatio = e->decayHFRatio;
            p.flDecayLFRatio = e->decayLFRatio;
            p.lReflections = e->reflections;
            p.flReflectionsDelay = e->reflectionsDelay;
            p.vReflectionsPan = {e->reflectionsPan[0], e->reflectionsPan[1], e->reflectionsPan[2]};
            p.lReverb = e->reverb;
            p.flReverbDelay = e->reverbDelay;
            p.vReverbPan = {e->reverbPan[0], e->reverbPan[1], e->reverbPan[2]};
            p.flEchoTime = e->echoTime;
            p.flEchoDepth = e->echoDepth;
            p.flModulationTime = e->modulationTime;
            p.flModulationDepth = e->modulationDepth;
            p.flAirAbsorptionHF = e->airAbsorptionHF;
            p.flHFReference = 5000.0f;
            p.flLFReference = 250.0f;
            p.flRoomRolloffFactor = e->roomRolloffFactor;
            p.ulFlags = 0x20;
            hr = s.propertySet->Set(DS_EAX30_LISTENER, 1, nullptr, 0, &p, sizeof p);
        }
        if (FAILED(hr)) {
            // One refused write ends EAX until the next Init; with eaxApplied at 0,
            // SetBufferEnvironment stops as well.
            ReleaseEax();
            s.eaxApplied = 0;
        }
    }

    void SetPan(SndDevBuffer* buffer, float pan) override {
        // Scales -1..1 to DirectSound's range of -10000..10000: 0.25 becomes 2500.
        Buf(buffer)->SetPan((LONG)(pan * 20000.0f * 0.5f));
    }

    void SetPosition(SndDevBuffer* buffer, const float position[3]) override {
        if (!s.listener)
            return;
        IDirectSound3DBuffer* b3d = nullptr;
        if (FAILED(Buf(buffer)->QueryInterface(IID_BUFFER3D, (void**)&b3d)) || !b3d)
            return;
        // Deferred, so the voice moves only with the next UpdateListener, in step with the
        // listener.
        b3d->SetPosition(position[0], position[1], position[2], DS3D_DEFERRED);
        b3d->Release();
    }

    // Word 6 of the record (the occlusion room ratio) is not read: the
    // properties carry a ratio of their own.
    void SetBufferEnvironment(SndDevBuffer* buffer, const SndBufferEnvironment* e) override {
        if (!s.eaxApplied)
            return;
        IDirectSoundBuffer8* b = Buf(buffer);
        DSBCAPS caps = {};
        caps.dwSize = sizeof caps;
        b->GetCaps(&caps);
        // Both bits must be present, so software buffers and 2-D ones are left alone.
        if ((caps.dwFlags & (CAPS_CTRL3D | CAPS_LOCHARDWARE)) != (CAPS_CTRL3D | CAPS_LOCHARDWARE))
            return;
        // The properties of one voice go through that voice's own interface and not through the
        // probe.
        IKsPropertySet* set = nullptr;
        if (FAILED(b->QueryInterface(IID_PROPERTYSET, (void**)&set)) || !set)
            return;
        if (s.eaxApplied == 2) {
            DsEax2Buffer p = {};
            p.lDirect = e->direct;
            p.lDirectHF = e->directHF;
            p.lRoom = e->room;
            p.lRoomHF = e->roomHF;
            p.flRoomRolloffFactor = e->roomRolloffFactor;
            p.lObstruction = e->obstruction;
            p.flObstructionLFRatio = e->obstructionLFRatio;
            p.lOcclusion = e->occlusion;
            p.flOcclusionLFRatio = e->occlusionLFRatio;
            p.flOcclusionRoomRatio = 0.5f;
            p.lOutsideVolumeHF = 0;
            p.flAirAbsorptionFactor = 0.0f;
            p.dwFlags = 7;
            set->Set(DS_EAX20_BUFFER, 1, nullptr, 0, &p, sizeof p);
        } else {
            DsEax3Buffer p = {};
            p.lDirect = e->direct;
            p.lDirectHF = e->directHF;
            p.lRoom = e->room;
            p.lRoomHF = e->roomHF;
            p.lObstruction = e->obstruction;
            p.flObstructionLFRatio = e->obstructionLFRatio;
            p.lOcclusion = e->occlusion;
            p.flOcclusionLFRatio = e->occlusionLFRatio;
            p.flOcclusionRoomRatio = 1.5f;
            p.flOcclusionDirectRatio = 1.0f;
            p.lExclusion = e->exclusion;
            p.flExclusionLFRatio = e->exclusionLFRatio;
            p.lOutsideVolumeHF = 0;
            p.flDopplerFactor = 1.0f;
            p.flRolloffFactor = 0.0f;
            p.flRoomRolloffFactor = 0.0f;
            p.flAirAbsorptionFactor = 0.0f;
            p.ulFlags = 7;
            set->Set(DS_EAX30_BUFFER, 1, nullptr, 0, &p, sizeof p);
        }
        // Without this release the query's reference would keep the buffer alive after its owners
        // let go.
        set->Release();
    }

    void SetVolume(SndDevBuffer* buffer, int32_t millibels) override {
        // -10000 is the lowest volume DirectSound accepts, so a value such as -12000 is raised to
        // it and not refused.
        Buf(buffer)->SetVolume(millibels < -10000 ? -10000 : millibels);
    }

    // Takes the parts exactly as LockBuffer returned them.
    void UnlockBuffer(SndDevBuffer* buffer, void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) override {
        Buf(buffer)->Unlock(part1, bytes1, part2, bytes2);
    }

private:
    // Builds an independent hardware buffer with the source's format and size and copies the
    // samples. Null means that no hardware copy could be made, and DuplicateBuffer then decides on
    // the fallback.
    SndDevBuffer* HardwareCopy(IDirectSoundBuffer8* source, const DSBCAPS& caps) {
        WAVEFORMATEX format = {};
        if (FAILED(source->GetFormat(&format, sizeof format, nullptr)))
            return nullptr;
        // Swaps the location and keeps the other controls: 0x8088 becomes 0x8084.
        const uint32_t flags = (caps.dwFlags & ~CAPS_LOCSOFTWARE) | CAPS_LOCHARDWARE;
        IDirectSoundBuffer8* copy = nullptr;
        if (FAILED(CreateBuffer8(s.descSize, flags, caps.dwBufferBytes, &format, GUID_NULL, &copy)) || !copy)
            return nullptr;
        void* dst1 = nullptr;
        void* dst2 = nullptr;
        DWORD dstBytes1 = 0, dstBytes2 = 0;
        // With DSBLOCK_ENTIREBUFFER the offset and size arguments are ignored, hence the zeros.
        HRESULT hr = copy->Lock(0, 0, &dst1, &dstBytes1, &dst2, &dstBytes2, DSBLOCK_ENTIREBUFFER);
        if (FAILED(hr)) {
            LogMsgA(LOG_DIAGNOSTIC, "DsDev::DsLock() failed %#x", (unsigned)hr);
            copy->Release();
            return nullptr;
        }
        void* src1 = nullptr;
        void* src2 = nullptr;
        DWORD srcBytes1 = 0, srcBytes2 = 0;
        hr = source->Lock(0, 0, &src1, &srcBytes1, &src2, &srcBytes2, DSBLOCK_ENTIREBUFFER);
        if (FAILED(hr)) {
            LogMsgA(LOG_DIAGNOSTIC, "DsDev::DsLock() failed %#x", (unsigned)hr);
            // The copy is still locked at this point, so it is unlocked before it is released.
            copy->Unlock(dst1, dstBytes1, dst2, dstBytes2);
            copy->Release();
            return nullptr;
        }
        std::memcpy(dst1, src1, dstBytes1 < srcBytes1 ? dstBytes1 : srcBytes1);
        hr = copy->Unlock(dst1, dstBytes1, dst2, dstBytes2);
        if (FAILED(hr))
            LogMsgA(LOG_DIAGNOSTIC, "DsUnlock failed %#x", (unsigned)hr);
        hr = source->Unlock(src1, srcBytes1, src2, srcBytes2);
        if (FAILED(hr))
            LogMsgA(LOG_DIAGNOSTIC, "DsUnlock failed %#x", (unsigned)hr);
        // Reached only with a finished copy; ReleaseBuffer takes the count back when the last
        // owner lets go.
        ++s.hardwareBuffers;
        return Dev(copy);
    }
};

CDsDevice s_device;

}  // namespace

CSndDevice* SndGetDsDevice() {
    return &s_device;
}

// Keeps the pointer, so the seam must stay alive while it is set. Set it before Init, which takes
// its DirectSound object from it; Mode3d reads it on every call.
void DsDevSetSeam(const DsDevSeam* seam) {
    s_seam = seam;
}

// Shows whether CreatePrimary had to fall back to the older description.
uint32_t IDsDevDescriptionSize() {
    return s.descSize;
}

uint32_t IDsDevAppliedEaxLevel() {
    return s.eaxApplied;
}

bool IDsDevHasListener() {
    return s.listener != nullptr;
}

// The pointer stays valid until the report is written again or reset.
const char* IDsDevReport() {
    return s.report.c_str();
}

// Lets the next Init that gets as far as EAX detection write a fresh report.
void IDsDevResetReport() {
    s.reported = false;
    s.report.clear();
}
