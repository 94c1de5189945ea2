// Direct3D 9 bound at run time and shared by reference count; the adapters
// with their capability and driver-workaround words; the adapter and display
// mode descriptions of the options screens.
// The diagnostic provider's class and interface ids live in this file.
#include <initguid.h>
#include <dxdiag.h>
#include <ddraw.h>

#include <cstring>
#include <cwchar>
#include <vector>

#include "base/os/osclock.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/dx9/dx9_int.h"

namespace {

// Null means unbound. Bind returns at once while this is set, and DxShutdown releases it and sets
// it back to null so that a later call can bind again.
IDirect3D9* s_d3d;
// Stays null when the create9 hook supplies the object, so DxShutdown frees the library only if
// Bind loaded it.
HMODULE s_module;
// Counts DxAcquire calls, failed ones included. DxGetDirect3D binds without touching it.
uint32_t s_refCount;
// Holds only the devices AddDevice accepted, so a position here can differ from the Direct3D
// adapter number. If adapter 0 is rejected and adapter 1 accepted, entry 0 carries adapter number
// 1.
std::vector<DxDeviceInfo> s_adapters;
uint32_t s_videoMemory;
// DxShutdown leaves this set, so binding again reuses the figure instead of waiting for the
// diagnostic provider once more. An unknown result of 0 is kept in the same way.
bool s_videoMemoryKnown;  // found once per process

// How long the adapter description waits for the diagnostic provider. Its
// Initialize gathers the whole report, the search for sound and capture
// devices included, which a sound driver can hold up for any time (or for
// good); past this the memory figure comes from DirectDraw.
constexpr DWORD DIAGNOSTIC_WAIT_MS = 5000;

uint64_t RealClock() {
    return TimeGetFileTime();
}
void RealSleep(uint32_t ms) {
    Sleep(ms);
}
// Declared ahead of its body because REAL_HOOKS below takes its address.
uint64_t DiagnosticMegabytes();
// A null create9 is the normal case: it tells Bind to load d3d9.dll and look up the real entry
// point.
const DxTestHooks REAL_HOOKS = {nullptr, RealClock, RealSleep, DiagnosticMegabytes};
DxTestHooks s_dxBindHooks = REAL_HOOKS;

// Packs the four parts into 16 bits each, highest first, so that plain integer comparison orders
// versions. Driver(4, 14, 10, 9138) gives 0x0004000E000A23B2, the same layout DxApplyCompat builds
// from the adapter identifier.
constexpr uint64_t Driver(uint32_t product, uint32_t version, uint32_t sub, uint32_t build) {
    return uint64_t(product) << 48 | uint64_t(version) << 32 | uint64_t(sub) << 16 | build;
}
constexpr uint64_t ANY_FROM = 0;
// The upper bound of a rule is exclusive, so this matches every version except the all-ones value
// itself.
constexpr uint64_t ANY_TO = ~uint64_t(0);

// Vendors and their classes.
struct VendorClass {
    uint32_t vendorId;
    uint32_t vendorClass;
};
// Two vendor ids share class 6. The class also indexes VENDOR_NAMES, so a new class needs an entry
// there too.
constexpr VendorClass VENDOR_CLASSES[] = {
    {0x121A, 1}, {0x3D3D, 2}, {0x1002, 3}, {0x8086, 4}, {0x102B, 5},
    {0x10DE, 6}, {0x12D2, 6}, {0x5333, 7}, {0x1039, 8}, {0x1023, 9},
};

// Chip families by device id range.
struct DeviceRow {
    uint32_t vendorId;
    uint32_t deviceLow;
    uint32_t deviceHigh;
    uint32_t vendorClass;
    uint32_t family;
};
// DxApplyCompat takes the class from a row as soon as the vendor matches, but the family only when
// the device id lies in the inclusive range. Vendor 0x121A with device 5 gives class 1, family 2.
constexpr DeviceRow DEVICE_ROWS[] = {
    {0x121A, 3, 4, 1, 1},
    {0x121A, 5, 5, 1, 2},
    {0x3D3D, 4, 5, 2, 5},
};

struct SystemRow {
    uint16_t version;  // major in the low byte, minor in the high byte
    uint32_t code;
};
// The keys are the low word of GetVersion, so the bytes look reversed: 0x0105 is version 5.1 and
// 0x0A04 is 4.10.
constexpr SystemRow SYSTEM_ROWS[] = {
    {0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4}, {0x0105, 5}, {0x0006, 6},
};

// Rules are not exclusive: DxCompatFromRules combines the flags of each row that matches, so the
// order of rows does not matter. A 0 in a selector matches anything, and the driver range includes
// its start but not its end.
constexpr DxCompatRule RULES[] = {
    {6, 0, 0, 0, ANY_FROM, Driver(6, 0, 0, 0), 0x4000, 0},
    {6, 0, 6, 0, ANY_FROM, ANY_TO, 0x2000, 0},
    {3, 0, 0, 0, Driver(4, 14, 10, 0), Driver(4, 14, 10, 9138), 0x400000, 0},
    {6, 0, 0, 0, Driver(4, 14, 10, 0), Driver(4, 14, 10, 6176), 0x400000, 0},
    {0, 0, 1, 0, ANY_FROM, ANY_TO, 0x10800, 0},
    {0, 0, 2, 0, ANY_FROM, ANY_TO, 0x10800, 0},
    {0, 0, 3, 0, ANY_FROM, ANY_TO, 0x10800, 0},
    {4, 30, 0, 0, ANY_FROM, ANY_TO, 0x14000040, 0},
    {4, 31, 0, 0, ANY_FROM, ANY_TO, 0x14000040, 0},
    {4, 32, 0, 0, ANY_FROM, ANY_TO, 0x14000040, 0},
    {4, 26, 0, 0, ANY_FROM, ANY_TO, 0x8000000, 0},
    {4, 27, 0, 0, ANY_FROM, ANY_TO, 0x8000000, 0},
    {4, 28, 0, 0, ANY_FROM, ANY_TO, 0x8000000, 0},
    {4, 29, 0, 0, ANY_FROM, ANY_TO, 0x8000000, 0},
    {3, 16, 0, 0, ANY_FROM, ANY_TO, 0x20000, 0},
    {3, 17, 0, 0, ANY_FROM, ANY_TO, 0x20000, 0},
    {3, 18, 0, 0, ANY_FROM, ANY_TO, 0x20000, 0},
    {3, 19, 0, 0, ANY_FROM, ANY_TO, 0x20000, 0},
};

struct FamilyValues {
    uint32_t family;
    uint32_t a;
    uint32_t b;
};
// A family with no row here keeps the values 2 and 2 that DxApplyCompat sets before its search.
constexpr FamilyValues FAMILY_VALUES[] = {
    {13, 1, 0}, {14, 1, 0}, {15, 1, 0}, {16, 1, 1}, {17, 1, 1}, {19, 1, 1}, {20, 1, 1},
    {21, 1, 1}, {22, 1, 1}, {23, 1, 1}, {24, 1, 1}, {25, 2, 2}, {26, 0, 0}, {27, 0, 0},
    {28, 0, 0}, {29, 0, 0}, {30, 1, 1}, {31, 1, 1}, {32, 1, 1}, {38, 0, 0}, {39, 0, 0},
    {40, 0, 0}, {41, 0, 0}, {42, 0, 0}, {43, 1, 1}, {44, 1, 1}, {46, 1, 1}, {49, 1, 1},
    {45, 0, 1}, {47, 0, 1}, {48, 0, 1}, {50, 2, 2}, {51, 2, 2}, {52, 2, 2},
};

// Indexed by vendor class, so it must cover 0 to 9. Class 0, an unrecognised vendor, has an empty
// name, as do some known classes.
const wchar_t* const VENDOR_NAMES[] = {L"",      L"",       L"3dlabs", L"ati", L"intel",
                                       L"matrox", L"nvidia", L"",       L"sis", L""};

constexpr uint32_t MS_QUALITY_NVIDIA[5] = {0, 0, 1, 2, 2};
constexpr uint32_t MS_QUALITY_OTHER[5] = {0, 0, 0, 1, 1};

// The display memory the diagnostic provider reports for the first display
// device, in megabytes; 0 when unknown.
uint64_t DiagnosticMegabytes() {
    uint64_t megabytes = 0;
    // COM is set up per thread, and this normally runs on the probe's own thread, so it cannot
    // rely on the caller's initialization.
    const HRESULT init = CoInitialize(nullptr);
    IDxDiagProvider* provider = nullptr;
    IDxDiagContainer* root = nullptr;
    IDxDiagContainer* devices = nullptr;
    IDxDiagContainer* first = nullptr;
    try {
        if (SUCCEEDED(CoCreateInstance(CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IDxDiagProvider, reinterpret_cast<void**>(&provider)))) {
            DXDIAG_INIT_PARAMS params{};
            params.dwSize = sizeof(params);
            params.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
            params.bAllowWHQLChecks = FALSE;
            VARIANT value;
            // An initialized variant can be cleared even when the chain below stops before GetProp
            // fills it.
            VariantInit(&value);
            // Each step needs the interface the previous one returned, so the chain stops at the
            // first failure and megabytes stays 0.
            if (SUCCEEDED(provider->Initialize(&params)) &&
                SUCCEEDED(provider->GetRootContainer(&root)) &&
                SUCCEEDED(root->GetChildContainer(L"DxDiag_DisplayDevices", &devices)) &&
                SUCCEEDED(devices->GetChildContainer(L"0", &first)) &&
                SUCCEEDED(first->GetProp(L"szDisplayMemoryEnglish", &value)) &&
                value.vt == VT_BSTR && value.bstrVal) {
                // Parsing stops at the first character that is not part of the number, so a text
                // such as "256.0 MB" gives 256. Text without a leading number gives 0, which means
                // unknown.
                megabytes = std::wcstoul(value.bstrVal, nullptr, 0);
            }
            VariantClear(&value);
        }
    } catch (...) {
        LogMsgA(2, "Exception while retrieving local video memory from dxdiag.");
        megabytes = 0;
    }
    if (first)
        first->Release();
    if (devices)
        devices->Release();
    if (root)
        root->Release();
    if (provider)
        provider->Release();
    // Only a successful CoInitialize may be balanced. It comes after the releases because the
    // interfaces must be gone before COM is closed on this thread.
    if (SUCCEEDED(init))
        CoUninitialize();
    return megabytes;
}

// One probe of the diagnostic provider, shared by its thread and the waiter:
// whichever of them lets go last frees it, so a probe that answers after the
// waiter gave up writes into memory still its own.
struct DiagnosticProbe {
    // Starts at 2, one reference for the thread and one for the waiter. It is changed with
    // interlocked operations because both may let go at the same moment.
    volatile LONG refs;
    // Copied from the hooks before the thread starts, so changing the hooks later does not affect
    // a probe already running.
    uint64_t (*probe)();
    uint64_t megabytes;
};

void ReleaseProbe(DiagnosticProbe* probe) {
    if (InterlockedDecrement(&probe->refs) == 0)
        delete probe;
}

DWORD WINAPI DiagnosticThread(void* param) {
    DiagnosticProbe* probe = static_cast<DiagnosticProbe*>(param);
    // The result must be stored before the reference is dropped, since the release may free the
    // probe.
    probe->megabytes = probe->probe();
    ReleaseProbe(probe);
    return 0;
}

// The diagnostic provider's display memory in megabytes, waited for at most
// DIAGNOSTIC_WAIT_MS; 0 when unknown or late. A late probe is left to end by
// itself: its thread is not one of the listed threads, and a thread stuck
// in a driver cannot be stopped safely anyway.
uint64_t DiagnosticMegabytesWithin(DWORD waitMs) {
    DiagnosticProbe* probe = new DiagnosticProbe{2, s_dxBindHooks.diagnosticMegabytes, 0};
    HANDLE thread = CreateThread(nullptr, 0, DiagnosticThread, probe, 0, nullptr);
    if (!thread) {
        LogMsgA(2, "CreateThread for the DirectX diagnostic failed (error %lu)", GetLastError());
        // No thread exists to give up the second reference, so the probe is deleted directly
        // instead of through ReleaseProbe.
        delete probe;
        return 0;
    }
    uint64_t megabytes = 0;
    const DWORD waited = WaitForSingleObject(thread, waitMs);
    // The result is read only once the thread has ended. After a timeout the thread may still be
    // writing it, so the function returns 0 instead.
    if (waited == WAIT_OBJECT_0)
        megabytes = probe->megabytes;
    else
        LogMsgA(2, "The DirectX diagnostic gave no display memory within %lu ms (wait %lu, error %lu)",
                waitMs, waited, GetLastError());
    // Closing the handle does not stop the thread; a late one goes on and frees the probe through
    // its own reference.
    CloseHandle(thread);
    ReleaseProbe(probe);
    return megabytes;
}

// Loads a system library by its full path in the system folder.
HMODULE LoadSystemLibrary(const wchar_t* name) {
    wchar_t path[MAX_PATH];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    // Room is needed for the folder, a backslash, the name and the terminator: a 19-character
    // folder with d3d9.dll takes 19 + 1 + 8 + 1 = 29. When the buffer is too small the call
    // returns the size it needs, which this test also rejects.
    if (!length || length + 1 + std::wcslen(name) + 1 > MAX_PATH) {
        LogMsgA(2, "GetSystemDirectoryW failed (error %lu)", GetLastError());
        return nullptr;
    }
    path[length] = L'\\';
    std::wcscpy(path + length + 1, name);
    HMODULE module = LoadLibraryW(path);
    if (!module)
        LogMsg(2, L"LoadLibraryW failed (error %lu): %s", GetLastError(), path);
    return module;
}

// The local video memory DirectDraw reports, in bytes; 0 when unknown.
uint64_t DirectDrawBytes() {
    HMODULE ddraw = LoadSystemLibrary(L"ddraw.dll");
    if (!ddraw)
        return 0;
    using CreateProc = HRESULT(WINAPI*)(GUID*, LPDIRECTDRAW*, IUnknown*);
    auto create = reinterpret_cast<CreateProc>(
        reinterpret_cast<void*>(GetProcAddress(ddraw, "DirectDrawCreate")));
    uint64_t bytes = 0;
    IDirectDraw* draw = nullptr;
    if (create && SUCCEEDED(create(nullptr, &draw, nullptr))) {
        IDirectDraw7* draw7 = nullptr;
        if (SUCCEEDED(draw->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void**>(&draw7)))) {
            DDSCAPS2 caps{};
            // Restricts the query to memory on the card itself that a 3D device can use, leaving
            // out shared system memory.
            caps.dwCaps = DDSCAPS_LOCALVIDMEM | DDSCAPS_3DDEVICE;
            DWORD total = 0, free = 0;
            // The total is used rather than the free amount, which changes with whatever else is
            // running.
            if (SUCCEEDED(draw7->GetAvailableVidMem(&caps, &total, &free)))
                bytes = total;
            draw7->Release();
        }
        draw->Release();
    }
    // Must follow both releases, because the code of those interfaces lives in this library.
    FreeLibrary(ddraw);
    return bytes;
}

// The compatibility flags win over any measurement and leave the cached figure alone. Otherwise
// the first call may wait up to DIAGNOSTIC_WAIT_MS, and the figure it finds is then shared by all
// adapters without such a flag.
uint32_t VideoMemory(uint32_t compatFlags) {
    if (compatFlags & DX_COMPAT_VIDMEM_16MB)
        return DxMegabytesToBytes(16);
    if (compatFlags & DX_COMPAT_VIDMEM_64MB)
        return DxMegabytesToBytes(64);
    if (!s_videoMemoryKnown) {
        uint32_t bytes = DxMegabytesToBytes(DiagnosticMegabytesWithin(DIAGNOSTIC_WAIT_MS));
        // DirectDraw is asked only when the diagnostic gave 0, whether through failure, lateness
        // or unreadable text.
        if (!bytes) {
            const uint64_t direct = DirectDrawBytes();
            bytes = direct > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(direct);
        }
        s_videoMemory = bytes;
        s_videoMemoryKnown = true;
    }
    return s_videoMemory;
}

// Appends one entry to s_adapters, or none if the device has no caps or is a HAL device without
// hardware rasterization. The steps depend on each other: compatibility flags first, then video
// memory and caps, which read them, then the multisample bits.
void AddDevice(IDirect3D9* d3d, uint32_t adapter, D3DDEVTYPE type) {
    D3DCAPS9 caps{};
    if (FAILED(d3d->GetDeviceCaps(adapter, type, &caps)))
        return;
    if (type == D3DDEVTYPE_HAL && !(caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION))
        return;
    DxDeviceInfo info{};
    // Keeps the Direct3D number, which later calls on the interface need in place of the list
    // position.
    info.adapter = adapter;
    info.deviceType = type;
    info.maxUserClipPlanes = caps.MaxUserClipPlanes;
    info.pixelShaderVersion = caps.PixelShaderVersion;
    // A stage is usable only if it can be both blended and sampled, so the smaller limit counts: 8
    // blend stages with 4 simultaneous textures give 4.
    info.textureStages = caps.MaxTextureBlendStages < caps.MaxSimultaneousTextures
                             ? caps.MaxTextureBlendStages
                             : caps.MaxSimultaneousTextures;
    info.vertexShaderVersion = caps.VertexShaderVersion;
    info.familyValueA = 2;
    info.familyValueB = 2;
    info.msQualityTable = MS_QUALITY_OTHER;
    if (type == D3DDEVTYPE_HAL) {
        D3DADAPTER_IDENTIFIER9 id{};
        DxCheck(d3d->GetAdapterIdentifier(adapter, 0, &id));
        DxApplyCompat(id, DxSystemCode(GetVersion()), &info);
    }
    if (!info.maxUserClipPlanes)
        info.compatFlags |= DX_COMPAT_NO_CLIP_PLANES;
    info.videoMemory = VideoMemory(info.compatFlags);
    DxApplyCaps(caps, &info);

    // Has to come after DxApplyCaps, which assigns devCaps as a whole and would wipe these bits.
    if (!(info.compatFlags & DX_COMPAT_NO_MULTISAMPLE)) {
        const D3DMULTISAMPLE_TYPE samples[4] = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_3_SAMPLES,
                                                D3DMULTISAMPLE_4_SAMPLES, D3DMULTISAMPLE_8_SAMPLES};
        // Gives 0x400 for 2 samples, 0x800 for 3, 0x1000 for 4 and 0x2000 for 8. FALSE asks about
        // full-screen use.
        for (int i = 0; i < 4; ++i) {
            if (SUCCEEDED(d3d->CheckDeviceMultiSampleType(adapter, type, D3DFMT_X8R8G8B8, FALSE,
                                                          samples[i], nullptr)))
                info.devCaps |= 0x400u << i;
        }
        DWORD levels = 0;
        // 0x1C00 covers the 2, 3 and 4 sample bits. If none was set, the nonmaskable type is tried
        // and its quality levels are mapped onto the same bits.
        if (!(info.devCaps & 0x1C00) &&
            SUCCEEDED(d3d->CheckDeviceMultiSampleType(adapter, type, D3DFMT_X8R8G8B8, FALSE,
                                                      D3DMULTISAMPLE_NONMASKABLE, &levels))) {
            info.devCaps |= 0x400;
            info.nonMaskableMultisample = 1;
            // For this vendor one level gives 0x400 and 0x800, and two or more add 0x1000. For
            // others one level already gives 0x400 and 0x1000, without 0x800.
            if (info.vendorId == 0x10DE) {
                info.msQualityTable = MS_QUALITY_NVIDIA;
                if (levels >= 1)
                    info.devCaps |= 0x800;
                if (levels >= 2)
                    info.devCaps |= 0x1000;
            } else {
                info.msQualityTable = MS_QUALITY_OTHER;
                if (levels >= 1)
                    info.devCaps |= 0x1000;
            }
        }
    }
    s_adapters.push_back(info);
}

// Creates the Direct3D object and fills the adapter list, or returns true at once if already
// bound. The first bind can be slow, since AddDevice may wait for the diagnostic provider.
bool Bind() {
    if (s_d3d)
        return true;
    try {
        IDirect3D9*(WINAPI * create)(UINT) = s_dxBindHooks.create9;
        if (!create) {
            // A module left from an earlier attempt that failed after loading is reused, so the
            // library is not loaded twice.
            if (!s_module)
                s_module = LoadSystemLibrary(L"d3d9.dll");
            if (!s_module)
                return false;
            create = reinterpret_cast<IDirect3D9*(WINAPI*)(UINT)>(
                reinterpret_cast<void*>(GetProcAddress(s_module, "Direct3DCreate9")));
            if (!create)
                return false;
        }
        // Direct3D returns null if the runtime does not support the SDK version the program was
        // built with.
        s_d3d = create(D3D_SDK_VERSION);
        if (!s_d3d)
            return false;
        s_adapters.clear();
        const UINT count = s_d3d->GetAdapterCount();
        for (UINT adapter = 0; adapter < count; ++adapter)
            AddDevice(s_d3d, adapter, D3DDEVTYPE_HAL);
        s_adapters.shrink_to_fit();
        return true;
    } catch (...) {
        LogMsgA(2, "Direct3D9 initialization exception caught");
        s_d3d = nullptr;
        s_module = nullptr;
        return false;
    }
}

}  // namespace

// Writes nothing when capacity is 0. If the conversion fails, the one zero character in the buffer
// makes the result an empty string.
void DxNarrowToWide(wchar_t* dest, const char* source, uint32_t capacity) {
    if (!capacity)
        return;
    // A source length of -1 makes the returned size include the terminator, so the vector needs no
    // extra element.
    const int needed = MultiByteToWideChar(CP_ACP, 0, source, -1, nullptr, 0);
    std::vector<wchar_t> wide(needed > 0 ? size_t(needed) : 1, 0);
    if (needed > 0)
        MultiByteToWideChar(CP_ACP, 0, source, -1, wide.data(), needed);
    StrCopy(dest, wide.data(), capacity);
}

uint32_t DxMegabytesToBytes(uint64_t megabytes) {
    // 4096 MB and more do not fit the u32 field: it holds the most it can.
    if (megabytes >= 4096)
        return 0xFFFFFFFFu;
    // The largest value to get here is 4095, which gives 4293918720 and still fits; 4096 would
    // shift to 2 to the power 32 and wrap to 0.
    return static_cast<uint32_t>(megabytes << 20);
}

// Only the low word is compared, so the build number in the high word is ignored: 0x0A280105 gives
// code 5. An unlisted version gives 0, which matches only rules that accept any system.
uint32_t DxSystemCode(uint32_t version) {
    const auto word = static_cast<uint16_t>(version & 0xFFFF);
    for (const SystemRow& row : SYSTEM_ROWS) {
        if (row.version == word)
            return row.code;
    }
    return 0;
}

uint32_t DxCompatFromRules(const DxCompatRule* rules, size_t count, uint32_t vendorClass,
                           uint32_t family, uint32_t system, uint64_t driverVersion) {
    uint32_t flags = 0;
    for (size_t i = 0; i < count; ++i) {
        const DxCompatRule& rule = rules[i];
        if ((rule.vendorClass && rule.vendorClass != vendorClass) ||
            (rule.family && rule.family != family) || (rule.system && rule.system != system))
            continue;
        if (rule.driverFrom <= driverVersion && driverVersion < rule.driverTo)
            flags |= rule.flags;
    }
    return flags;
}

void DxApplyCompat(const D3DADAPTER_IDENTIFIER9& id, uint32_t system, DxDeviceInfo* info) {
    info->deviceId = id.DeviceId;
    info->vendorId = id.VendorId;
    // Zero stands for unknown: such an adapter matches only rules that leave the class or family
    // open.
    uint32_t vendorClass = 0, family = 0;
    for (const VendorClass& row : VENDOR_CLASSES) {
        if (row.vendorId == id.VendorId)
            vendorClass = row.vendorClass;
    }
    for (const DeviceRow& row : DEVICE_ROWS) {
        if (row.vendorId != id.VendorId)
            continue;
        vendorClass = row.vendorClass;
        if (row.deviceLow <= id.DeviceId && id.DeviceId <= row.deviceHigh) {
            family = row.family;
            break;
        }
    }
    // HighPart is signed, so it is made unsigned before widening; otherwise a set top bit would be
    // extended through the upper half.
    const uint64_t driver = uint64_t(uint32_t(id.DriverVersion.HighPart)) << 32 |
                            uint32_t(id.DriverVersion.LowPart);
    info->compatFlags |= DxCompatFromRules(RULES, sizeof(RULES) / sizeof(RULES[0]), vendorClass,
                                           family, system, driver);
    info->compatFlags |= DX_COMPAT_NO_CLIP_PLANES;
    info->familyValueA = 2;
    info->familyValueB = 2;
    for (const FamilyValues& row : FAMILY_VALUES) {
        if (row.family == family) {
            info->familyValueA = row.a;
            info->familyValueB = row.b;
        }
    }
    info->msQualityTable = id.VendorId == 0x10DE ? MS_QUALITY_NVIDIA : MS_QUALITY_OTHER;
    StrCopy(info->vendorName, VENDOR_NAMES[vendorClass], 32);
}

// Turns the reported caps into the engine's own bits, then applies the compatibility overrides. It
// reads deviceType and compatFlags, so both must be set beforehand, and it replaces any earlier
// devCaps.
void DxApplyCaps(const D3DCAPS9& caps, DxDeviceInfo* info) {
    uint32_t devCaps = 0x2000000;
    if (info->deviceType == D3DDEVTYPE_HAL)
        devCaps |= DX_CAP_HARDWARE;
    if (caps.DevCaps & D3DDEVCAPS_HWRASTERIZATION)
        devCaps |= 0x80;
    if (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)
        devCaps |= DX_CAP_TRANSFORM_LIGHT;
    if (caps.Caps2 & D3DCAPS2_FULLSCREENGAMMA)
        devCaps |= DX_CAP_FULLSCREEN_GAMMA;
    if ((caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) &&
        !(info->compatFlags & DX_COMPAT_NO_ANISOTROPY)) {
        // The bits add up: a maximum of 8 sets 0x2 and 0x4, and 16 sets 0x8 as well.
        if (caps.MaxAnisotropy >= 4)
            devCaps |= 0x2;
        if (caps.MaxAnisotropy >= 8)
            devCaps |= 0x4;
        if (caps.MaxAnisotropy >= 16)
            devCaps |= 0x8;
    }
    if (caps.TextureFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR)
        devCaps |= 0x10;
    if (caps.CubeTextureFilterCaps & D3DPTFILTERCAPS_MIPFPOINT)
        devCaps |= 0x1;
    // Shader version words carry major and minor in their low bytes, so they compare in order.
    // Version 2.0 passes all three tests and sets all three bits.
    if (caps.PixelShaderVersion >= D3DPS_VERSION(1, 1))
        devCaps |= DX_CAP_PIXEL_SHADER_11;
    if (caps.PixelShaderVersion >= D3DPS_VERSION(1, 4))
        devCaps |= 0x10000;
    if (caps.PixelShaderVersion >= D3DPS_VERSION(2, 0))
        devCaps |= 0x20000;
    if (caps.VertexShaderVersion >= D3DVS_VERSION(1, 1))
        devCaps |= DX_CAP_VERTEX_SHADERS;
    // Textures of other sizes count as supported if the power-of-two limit is absent or only
    // conditional.
    if ((caps.TextureCaps & D3DPTEXTURECAPS_NONPOW2CONDITIONAL) ||
        !(caps.TextureCaps & D3DPTEXTURECAPS_POW2))
        devCaps |= 0x4000;
    // Reports vertex shader 1.1 whatever the hardware says. The assertion ties this to disabled
    // hardware vertex processing, so both flags must be given together.
    if (info->compatFlags & DX_COMPAT_FORCE_VS11) {
        ASSERT_TEXT(info->compatFlags & DX_COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING,
                    "device->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING");
        info->vertexShaderVersion = 0xFFFE0101u;
        devCaps |= DX_CAP_VERTEX_SHADERS | DX_CAP_TRANSFORM_LIGHT;
    }
    // Vertex shaders are not offered without pixel shaders, even forced ones. This runs before the
    // override below, so DX_COMPAT_NO_PIXEL_SHADERS removes the pixel bit without taking the
    // vertex bit with it.
    if ((devCaps & DX_CAP_VERTEX_SHADERS) && !(devCaps & DX_CAP_PIXEL_SHADER_11))
        devCaps &= ~DX_CAP_VERTEX_SHADERS;
    if (info->compatFlags & DX_COMPAT_NO_PIXEL_SHADERS)
        devCaps &= ~DX_CAP_PIXEL_SHADER_11;
    // Comes after the forcing step, so it wins when both flags are set.
    if (info->compatFlags & DX_COMPAT_NO_VERTEX_SHADERS)
        devCaps &= ~DX_CAP_VERTEX_SHADERS;
    if (devCaps & DX_CAP_VERTEX_SHADERS) {
        devCaps |= 0x400000;
        info->vsReserved = 128;
        const uint32_t constants = caps.MaxVertexShaderConst;
        // Keeps the count between 96 and 256: a reported 0 becomes 96 and 1024 becomes 256.
        info->vsConstants = constants < 96 ? 96 : constants > 256 ? 256 : constants;
    } else {
        info->vsReserved = 0;
        info->vsConstants = 0;
    }
    info->devCaps = devCaps;
}

// The count goes up even when binding fails, so each call needs its DxRelease whatever it
// returned.
bool DxAcquire() {
    const bool bound = Bind();
    ++s_refCount;
    return bound;
}

void DxRelease() {
    ASSERT(s_refCount);
    if (--s_refCount)
        return;
    DxShutdown();
}

// Requires a count of zero. The object is released before the library is freed, since its code
// lives there.
void DxShutdown() {
    ASSERT(!s_refCount);
    s_adapters.clear();
    if (s_d3d)
        s_d3d->Release();
    s_d3d = nullptr;
    if (s_module)
        FreeLibrary(s_module);
    s_module = nullptr;
}

// Binds on demand but takes no reference, so the pointer is good only until DxShutdown and the
// caller must not release it.
IDirect3D9* DxGetDirect3D() {
    return Bind() ? s_d3d : nullptr;
}

// The index is a position in the accepted list, not a Direct3D number. It does not bind, so before
// a successful bind it returns false.
bool DxCopyDeviceInfo(uint32_t index, DxDeviceInfo* info) {
    if (index >= s_adapters.size())
        return false;
    *info = s_adapters[index];
    return true;
}

uint32_t DxAdapterCount() {
    return static_cast<uint32_t>(s_adapters.size());
}

// Binding comes before the index check because it is what fills the list. The name, flags and
// memory outputs are optional, and a null pointer skips that one.
uint32_t DxCmdAdapterInfo(const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdAdapterInfo>(record);
    IDirect3D9* d3d = DxGetDirect3D();
    if (!d3d)
        return DX_NO_DIRECT3D;
    if (cmd.adapter >= s_adapters.size())
        return DX_NO_DEVICE;
    const DxDeviceInfo& info = s_adapters[cmd.adapter];
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_TEXT(SUCCEEDED(d3d->GetAdapterIdentifier(info.adapter, 0, &id)), "!FAILED(result)");
    if (cmd.name && cmd.nameCapacity)
        DxNarrowToWide(cmd.name, id.Description, cmd.nameCapacity);
    if (cmd.flags)
        *cmd.flags = info.devCaps;
    if (cmd.videoMemory)
        *cmd.videoMemory = info.videoMemory;
    return DX_OK;
}

// Modes are counted and listed for X8R8G8B8 only, with indexes from 0 to count - 1. The four
// output pointers are all required, and an error return leaves them unwritten.
uint32_t DxCmdModeInfo(const uint8_t* record) {
    const auto cmd = DdiCmdRead<DdiCmdModeInfo>(record);
    IDirect3D9* d3d = DxGetDirect3D();
    if (!d3d)
        return DX_NO_DIRECT3D;
    if (cmd.adapter >= s_adapters.size())
        return DX_NO_DEVICE;
    // Translates the list position into the Direct3D number the mode calls expect.
    const UINT adapter = s_adapters[cmd.adapter].adapter;
    if (cmd.mode >= d3d->GetAdapterModeCount(adapter, D3DFMT_X8R8G8B8))
        return DX_NO_MODE;
    D3DDISPLAYMODE mode{};
    DxCheck(d3d->EnumAdapterModes(adapter, D3DFMT_X8R8G8B8, cmd.mode, &mode));
    *cmd.width = mode.Width;
    *cmd.height = mode.Height;
    *cmd.colorBits = (mode.Format == D3DFMT_R8G8B8 || mode.Format == D3DFMT_A8R8G8B8 ||
                      mode.Format == D3DFMT_X8R8G8B8)
                         ? 24
                         : 16;
    *cmd.refreshRate = mode.RefreshRate;
    return DX_OK;
}

// Copies the hooks, so the caller's structure need not outlive the call; null restores the real
// ones. An object already bound and a video memory figure already found stay in use, so hooks for
// those must be set beforehand.
void DxSetTestHooks(const DxTestHooks* hooks) {
    s_dxBindHooks = hooks ? *hooks : REAL_HOOKS;
    // Missing functions get their real versions so that callers need no null check. A null create9
    // is left alone because Bind gives it a meaning.
    if (!s_dxBindHooks.clock)
        s_dxBindHooks.clock = RealClock;
    if (!s_dxBindHooks.sleep)
        s_dxBindHooks.sleep = RealSleep;
    if (!s_dxBindHooks.diagnosticMegabytes)
        s_dxBindHooks.diagnosticMegabytes = DiagnosticMegabytes;
}

// Returns the live hooks rather than a copy, so a kept reference sees later changes.
const DxTestHooks& DxHooks() {
    return s_dxBindHooks;
}
