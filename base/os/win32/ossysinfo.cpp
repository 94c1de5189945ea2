// System information: the machine report record and small system services.
#include "base/os/ossysinfo.h"

#include <aclapi.h>
#include <cpuid.h>
#include <d3d8.h>
#include <ddraw.h>
#include <setupapi.h>
#include <windows.h>
#include <winioctl.h>
#include <x86intrin.h>

#include "base/os/osapp.h"
#include "base/os/osclock.h"
#include "base/os/oserr.h"
#include "base/os/win32/oserr_int.h"
#include "base/os/win32/ossysinfo_int.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

// Null in normal running. Holds the pointer given to ISysInfoSetTestHooks, without a lock.
// LoadProbeLibrary reads it for library names and OsHasDvdDrive for the drive list, so a change
// takes effect at their next call.
const SysInfoTestHooks* s_ossysinfoTestHooks;

// Loads a library a probe needs at run time; a test may stand for a machine
// that lacks it.
HMODULE LoadProbeLibrary(const char* name) {
    // A table may set up drives alone and leave library null, so both pointers are tested before
    // the name is swapped.
    if (s_ossysinfoTestHooks && s_ossysinfoTestHooks->library)
        name = s_ossysinfoTestHooks->library(name);
    return LoadLibraryA(name);
}

// Frees a probe library when it goes out of scope.
class ProbeLibrary {
public:
    // Loading may fail, which leaves m_module null without a report. Proc then answers null, so
    // callers test the function pointer alone and cover a missing library and a missing export at
    // once.
    explicit ProbeLibrary(const char* name) : m_module(LoadProbeLibrary(name)) {}
    ~ProbeLibrary() {
        if (m_module)
            FreeLibrary(m_module);
    }
    // A copy would hold the same module handle, and both destructors would call FreeLibrary for a
    // single load.
    ProbeLibrary(const ProbeLibrary&) = delete;
    ProbeLibrary& operator=(const ProbeLibrary&) = delete;
    // The pointer is good while this object lives, since the destructor may unload the code behind
    // it. Callers cast it to the exact WINAPI signature, which the compiler cannot verify.
    void* Proc(const char* name) const {
        return m_module ? (void*)GetProcAddress(m_module, name) : nullptr;
    }

private:
    HMODULE m_module;
};

// What the sound layer stored for the record.
struct SoundDevice {
    char device[24];
    char driver[16];
    uint32_t packed;
};
// The names are empty and the packed word is 0 until OsSystemInfoSetSoundDevice runs;
// OsGetSystemInfo copies whatever is stored at that moment.
SoundDevice s_sound;

const GUID DEV_INTERFACE_CDROM = {0x53f56308, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};
const GUID IID_DIRECT_DRAW7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

// Device type numbers of the Windows storage interface, compared in AskDrive with the leading
// DWORD of the driver's answer.
constexpr DWORD SYSINFO_FILE_DEVICE_DVD = 51;
constexpr DWORD SYSINFO_FILE_DEVICE_CDROM = 2;

// Divides the advance of the time stamp counter by the milliseconds that passed, at least 100. It
// blocks the caller that long and raises the priority meanwhile, so that other threads are less
// likely to run between a clock read and its counter read. The caller must have checked
// OS_CPU_TSC.
void MeasureClock(OsSystemInfo* info) {
    HANDLE process = GetCurrentProcess();
    HANDLE thread = GetCurrentThread();
    // Read before the raise, because the restore needs them. Both calls can fail: 0 for the class
    // or THREAD_PRIORITY_ERROR_RETURN for the thread makes the restore fall back to normal.
    DWORD oldClass = GetPriorityClass(process);
    int oldPriority = GetThreadPriority(thread);
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    SetPriorityClass(process, REALTIME_PRIORITY_CLASS);

    // Start on an edge of the millisecond clock, so that the elapsed
    // milliseconds count whole clock periods from the first counter read.
    uint32_t edge = TimeGetMs();
    uint32_t start;
    // Spins without sleeping, since a sleep could end some way into a clock period and make the
    // first counter read late.
    while ((start = TimeGetMs()) == edge) {
    }
    uint64_t first = __rdtsc();
    uint32_t elapsed;
    // The unsigned subtraction stays right when the millisecond clock wraps: start 0xFFFFFFF0 and
    // a reading of 0x54 give 100. A late wake may push elapsed above 100, so the measured value
    // goes into the division, not a fixed 100.
    while ((elapsed = TimeGetMs() - start) < 100)
        Sleep(1);
    uint64_t second = __rdtsc();

    SetPriorityClass(process, oldClass ? oldClass : NORMAL_PRIORITY_CLASS);
    SetThreadPriority(thread, oldPriority == THREAD_PRIORITY_ERROR_RETURN ? THREAD_PRIORITY_NORMAL
                                                                          : oldPriority);
    info->processorMhz = OsClockMhz(second - first, elapsed);
}

// RtlGetVersion reports the real system version, while GetVersion may answer with an older one if
// the program's manifest does not name the running system. GetVersion is therefore the fallback.
void GetWindowsVersion(OsSystemInfo* info) {
    using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOEXW*);
    if (HMODULE ntdll = GetModuleHandleA("ntdll")) {
        if (auto get = (RtlGetVersionFn)(void*)GetProcAddress(ntdll, "RtlGetVersion")) {
            RTL_OSVERSIONINFOEXW version = {};
            version.dwOSVersionInfoSize = sizeof(version);
            if (get(&version) == 0) {
                info->windowsMajor = (uint8_t)version.dwMajorVersion;
                info->windowsMinor = (uint8_t)version.dwMinorVersion;
                return;
            }
        }
    }
    // The lowest byte is the major version and the next one the minor: a result ending in 0x0105
    // means 5.1.
    DWORD version = GetVersion();
    info->windowsMajor = (uint8_t)(version & 0xFF);
    info->windowsMinor = (uint8_t)((version >> 8) & 0xFF);
}

void GetPhysicalMemory(OsSystemInfo* info) {
    // The extended call: the plain one saturates at 2 or 4 GiB.
    MEMORYSTATUSEX status = {};
    // The call fails unless the length is set. On failure the field keeps its value, which is 0
    // after the clearing in OsGetSystemInfo.
    status.dwLength = sizeof(status);
    if (GlobalMemoryStatusEx(&status))
        info->physicalMemoryMiB = OsMiBRounded(status.ullTotalPhys);
}

// Reads adapter 0 through a short-lived Direct3D 8 object. If a step fails, the three fields stay
// as they were, so the record shows 0 there.
void GetDisplayAdapter(OsSystemInfo* info) {
    ProbeLibrary d3d8("d3d8.dll");
    using CreateFn = IDirect3D8*(WINAPI*)(UINT);
    auto create = (CreateFn)d3d8.Proc("Direct3DCreate8");
    if (!create)
        return;
    IDirect3D8* d3d = create(120);  // D3D_SDK_VERSION of Direct3D 8.1
    if (!d3d)
        return;
    D3DADAPTER_IDENTIFIER8 id;
    MemZero(&id, sizeof(id));
    // D3DENUM_NO_WHQL_LEVEL skips the driver certification check, which can be slow. The low 16
    // bits of the driver version are its last number: a version ending in 15.4523 has the low part
    // 0x000F11AB, and 0x11AB is stored.
    if (SUCCEEDED(d3d->GetAdapterIdentifier(0, D3DENUM_NO_WHQL_LEVEL, &id))) {
        info->adapterDeviceId = id.DeviceId;
        info->driverBuild = id.DriverVersion.LowPart & 0xFFFF;
        info->adapterVendorId = id.VendorId;
    }
    // Must happen before the function returns, because the d3d8 destructor may then unload the
    // library that holds this object's code.
    d3d->Release();
}

void GetVideoMemory(OsSystemInfo* info) {
    ProbeLibrary ddraw("ddraw.dll");
    using CreateFn = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);
    auto create = (CreateFn)ddraw.Proc("DirectDrawCreate");
    if (!create)
        return;
    IDirectDraw* dd = nullptr;
    if (FAILED(create(nullptr, &dd, nullptr)) || !dd)
        return;
    // DirectDrawCreate hands out the oldest interface, while the memory query that takes DDSCAPS2
    // needs the version 7 one. Both references are released before the library goes.
    IDirectDraw7* dd7 = nullptr;
    if (SUCCEEDED(dd->QueryInterface(IID_DIRECT_DRAW7, (void**)&dd7)) && dd7) {
        DDSCAPS2 caps;
        MemZero(&caps, sizeof(caps));
        caps.dwCaps = DDSCAPS_LOCALVIDMEM | DDSCAPS_3DDEVICE;
        DWORD total = 0;
        DWORD free = 0;
        // The record takes the total, not the free amount. A DWORD of bytes ends just below 4 GiB,
        // so the field reaches 4096 at most; the value is widened to 64 bits for the rounding,
        // where adding half a MiB cannot wrap.
        if (SUCCEEDED(dd7->GetAvailableVidMem(&caps, &total, &free)))
            info->videoMemoryMiB = OsMiBRounded(total);
        dd7->Release();
    }
    dd->Release();
}

// Asks one optical drive: its interface path and its media types. Returns
// whether either answered; *opened tells whether the device could be opened.
bool AskDrive(const char* devicePath, bool* dvd, bool* opened) {
    bool answered = false;
    *opened = false;
    // The path can carry the drive's model text, so "dvd" in upper or lower case counts as an
    // answer even if the device will not open. *dvd is written only when something answers and
    // otherwise keeps the caller's value.
    if (StrStrIA(devicePath, "dvd")) {
        *dvd = true;
        answered = true;
    }
    HANDLE device = CreateFileA(devicePath, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return answered;
    *opened = true;
    alignas(8) uint8_t answer[2048];
    DWORD bytes = 0;
    if (DeviceIoControl(device, IOCTL_STORAGE_GET_MEDIA_TYPES_EX, nullptr, 0, answer,
                        sizeof(answer), &bytes, nullptr) &&
        bytes >= sizeof(DWORD)) {
        DWORD type;
        // The rest of the reply goes unread, so four bytes are enough. The driver's type comes
        // after the path and overrides it: a path containing "dvd" with type 2 ends as not a DVD
        // drive. Another type leaves the path's finding alone.
        MemCopy(&type, answer, sizeof(type));  // GET_MEDIA_TYPES::DeviceType
        if (type == SYSINFO_FILE_DEVICE_DVD) {
            *dvd = true;
            answered = true;
        } else if (type == SYSINFO_FILE_DEVICE_CDROM) {
            *dvd = false;
            answered = true;
        }
    }
    CloseHandle(device);
    return answered;
}

// What OsHasDvdDrive learnt so far.
struct DriveQuery {
    // Points at the result of OsHasDvdDrive's caller; the drives asked one after another write
    // into the same bool.
    bool* dvd;
    bool answered;  // some drive answered
};

// Asks one listed drive; true when the search may stop (an opened drive
// that is a DVD drive).
bool AskListedDrive(const char* devicePath, DriveQuery* query) {
    bool opened;
    if (AskDrive(devicePath, query->dvd, &opened))
        query->answered = true;
    // A drive recognised by its path alone does not end the search, so later drives are still
    // asked and may change *dvd.
    return opened && *query->dvd;
}


}  // namespace

void ISysInfoSetTestHooks(const SysInfoTestHooks* hooks) {
    s_ossysinfoTestHooks = hooks;
}

// Each part is masked to its width, so none can carry into the next: a takes bits 0 to 3, b bits 4
// to 15, c bits 16 to 31. With a = 7, b = 0x123 and c = 0xBEEF the sum is 7 + 0x1230 + 0xBEEF0000
// = 0xBEEF1237.
uint32_t OsPackSoundDevices(unsigned a, unsigned b, unsigned c) {
    return (a & 0xFu) + (b & 0xFFFu) * 16u + (c & 0xFFFFu) * 65536u;
}

// Adds half a MiB before the shift, so 0x7FFFF bytes give 0 and 0x80000 give 1. Larger results are
// held at 0xFFFF: 64 GiB is 65536 MiB and comes out as 65535.
uint16_t OsMiBRounded(uint64_t bytes) {
    uint64_t mib = (bytes + 0x80000) >> 20;
    return mib > 0xFFFF ? 0xFFFF : (uint16_t)mib;
}

// The added elapsedMs * 100 is a tenth of a MHz and lifts a clock just short of a whole number:
// 299,990,000 ticks in 100 ms become 300,000,000 / 100,000 = 3000, while 299,989,999 give 2999. An
// elapsed time of 0 would divide by zero.
uint16_t OsClockMhz(uint64_t ticks, uint32_t elapsedMs) {
    ASSERT(elapsedMs);
    uint64_t mhz = (ticks + (uint64_t)elapsedMs * 100) / ((uint64_t)elapsedMs * 1000);
    return mhz > 0xFFFF ? 0xFFFF : (uint16_t)mhz;
}

// Works on register values passed in and runs no CPUID, so made-up processors can be tested.
// vendor is 12 bytes without a terminator, hence the comparison by length.
uint32_t OsProcessorFeatures(const char vendor[12], uint32_t leaf1Ecx, uint32_t leaf1Edx,
                             bool hasExtended, uint32_t extEdx) {
    uint32_t features = 0;
    if (hasExtended && (extEdx & (1u << 31)) && MemCmp(vendor, "AuthenticAMD", 12) == 0)
        features |= OS_CPU_3DNOW;
    static const struct {
        // True takes the bit from ECX of leaf 1, false from EDX: {true, 7, OS_CPU_EST} tests ECX
        // bit 7. The record has its own flag for each feature, so register bits cannot be copied
        // across.
        bool ecx;
        uint32_t bit;
        uint32_t feature;
    } s_bits[] = {
        {false, 15, OS_CPU_CMOV}, {true, 7, OS_CPU_EST},    {false, 28, OS_CPU_HTT},
        {false, 23, OS_CPU_MMX},  {false, 18, OS_CPU_SERIAL}, {false, 25, OS_CPU_SSE},
        {false, 26, OS_CPU_SSE2}, {true, 0, OS_CPU_SSE3},   {false, 4, OS_CPU_TSC},
    };
    for (const auto& entry : s_bits) {
        if (((entry.ecx ? leaf1Ecx : leaf1Edx) >> entry.bit) & 1)
            features |= entry.feature;
    }
    return features;
}

// Clears the outputs, then fills them as far as the processor's leaves reach. False means there is
// no CPUID; with leaf 0 alone the result is true, but features and signature stay 0.
bool OsGetProcessorInfo(uint32_t* features, char vendor[12], uint32_t* signature) {
    ASSERT(features && vendor && signature);
    *features = 0;
    *signature = 0;
    MemZero(vendor, 12);
    // __get_cpuid_max toggles the EFLAGS identification bit on 32-bit x86
    // and answers 0 when the processor has no CPUID.
    unsigned eax, ebx, ecx, edx;
    unsigned highest = __get_cpuid_max(0, nullptr);
    if (!highest)
        return false;
    __cpuid(0, eax, ebx, ecx, edx);
    // Leaf 0 spells the vendor in the order EBX, EDX, ECX: "Genu", "ineI", "ntel".
    MemCopy(vendor + 0, &ebx, 4);
    MemCopy(vendor + 4, &edx, 4);
    MemCopy(vendor + 8, &ecx, 4);
    if (highest < 1)
        return true;
    __cpuid(1, eax, ebx, ecx, edx);
    // Kept aside because the extended query reuses the same four variables.
    uint32_t leaf1Ecx = ecx;
    uint32_t leaf1Edx = edx;
    *signature = eax & 0xFFF;
    bool hasExtended = false;
    uint32_t extEdx = 0;
    // A processor without the extended leaves answers with a lower number. Reading leaf 0x80000001
    // unchecked could then return unrelated register values.
    if (__get_cpuid_max(0x80000000, nullptr) >= 0x80000001) {
        __cpuid(0x80000001, eax, ebx, ecx, edx);
        hasExtended = true;
        extEdx = edx;
    }
    *features = OsProcessorFeatures(vendor, leaf1Ecx, leaf1Edx, hasExtended, extEdx);
    return true;
}

// out[0] holds major and minor, out[1] build and revision, 16 bits each: 5.1.2600.901 is
// 0x00050001, 0x0A280385. Every failure leaves 0, 0, which OsDirectXVersionCode reads as absent.
bool OsGetFileVersion(const char* fileName, uint32_t out[2]) {
    ASSERT(fileName && out);
    out[0] = out[1] = 0;
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(fileName, &handle);
    alignas(8) uint8_t block[8192];
    // Size 0 means that no version data was found. A resource larger than the fixed block counts
    // as a failure too.
    if (!size || size > sizeof(block))
        return false;
    if (!GetFileVersionInfoA(fileName, 0, size, block))
        return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block, "\\", (void**)&fixed, &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    // fixed points into block, so the numbers have to be copied out before the function returns.
    out[0] = fixed->dwFileVersionMS;
    out[1] = fixed->dwFileVersionLS;
    return true;
}

bool OsVersionAtLeast(const uint32_t version[2], uint32_t ms, uint32_t ls) {
    if ((version[0] >> 16) != (ms >> 16))
        return false;
    if (version[0] != ms)
        return version[0] > ms;
    return version[1] >= ls;
}

// The checks go from the highest code to the lowest and the first match wins. For d3d9 a nonzero
// version is enough; 0 means that nothing matched.
uint16_t OsDirectXVersionCode(const uint32_t d3d9[2], const uint32_t d3d8[2],
                              const uint32_t ddraw[2]) {
    if (d3d9[0] || d3d9[1])
        return 0x9020;
    auto atLeast = [](const uint32_t* v, uint32_t ms4, uint32_t ls4, uint32_t ms5, uint32_t ls5) {
        return OsVersionAtLeast(v, ms4, ls4) || OsVersionAtLeast(v, ms5, ls5);
    };
    if (atLeast(d3d8, 0x00040008, 0x00010385, 0x00050001, 0x0A280385))
        return 0x8161;
    if (atLeast(d3d8, 0x00040008, 0x00010371, 0x00050001, 0x0A280371))
        return 0x8120;
    if (atLeast(ddraw, 0x00040008, 0x00000190, 0x00050001, 0x08D20190))
        return 0x8020;
    return 0;
}

// Returns whether a drive answered and puts the finding in *dvd. False with *dvd false also covers
// a missing setupapi.dll and a device list that cannot be made.
bool OsHasDvdDrive(bool* dvd) {
    ASSERT(dvd);
    *dvd = false;
    DriveQuery query = {dvd, false};
    // listDrives decides, not driveCount, so an empty list still replaces SetupAPI and plays a
    // machine without drives.
    if (s_ossysinfoTestHooks && s_ossysinfoTestHooks->listDrives) {
        for (unsigned i = 0; i < s_ossysinfoTestHooks->driveCount; ++i) {
            if (AskListedDrive(s_ossysinfoTestHooks->drivePaths[i], &query))
                break;
        }
        return query.answered;
    }

    ProbeLibrary setupapi("setupapi.dll");
    using GetClassDevsFn = HDEVINFO(WINAPI*)(const GUID*, PCSTR, HWND, DWORD);
    using EnumInterfacesFn = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD,
                                           PSP_DEVICE_INTERFACE_DATA);
    using GetDetailFn = BOOL(WINAPI*)(HDEVINFO, PSP_DEVICE_INTERFACE_DATA,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A, DWORD, PDWORD,
                                      PSP_DEVINFO_DATA);
    using DestroyFn = BOOL(WINAPI*)(HDEVINFO);
    auto getClassDevs = (GetClassDevsFn)setupapi.Proc("SetupDiGetClassDevsA");
    auto enumInterfaces = (EnumInterfacesFn)setupapi.Proc("SetupDiEnumDeviceInterfaces");
    auto getDetail = (GetDetailFn)setupapi.Proc("SetupDiGetDeviceInterfaceDetailA");
    void* getProperty = setupapi.Proc("SetupDiGetDeviceRegistryPropertyA");
    auto destroy = (DestroyFn)setupapi.Proc("SetupDiDestroyDeviceInfoList");
    if (!getClassDevs || !enumInterfaces || !getDetail || !getProperty || !destroy)
        return false;

    // DIGCF_PRESENT leaves out drives that are no longer attached. Once the list exists, the loop
    // must be left by break, not return, so that destroy runs.
    HDEVINFO devices = getClassDevs(&DEV_INTERFACE_CDROM, nullptr, nullptr,
                                    DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (devices == INVALID_HANDLE_VALUE)
        return false;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data;
        MemZero(&data, sizeof(data));
        data.cbSize = sizeof(data);
        if (!enumInterfaces(devices, nullptr, &DEV_INTERFACE_CDROM, index, &data))
            break;
        alignas(8) uint8_t detailBlock[sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) + MAX_PATH * 2];
        auto* detail = (SP_DEVICE_INTERFACE_DETAIL_DATA_A*)detailBlock;
        // cbSize is the size of the fixed structure, not of the buffer, and the call checks it.
        // The buffer is passed one byte short, so that the zero written afterwards ends the path
        // without cutting it.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!getDetail(devices, &data, detail, sizeof(detailBlock) - 1, nullptr, nullptr))
            continue;
        detailBlock[sizeof(detailBlock) - 1] = 0;
        if (AskListedDrive(detail->DevicePath, &query))
            break;
    }
    destroy(devices);
    // Only an answer counts: a machine without optical drives reports, as
    // the server expects, that no drive could be asked.
    return query.answered;
}

// Returns whether the state could be asked, not whether the machine is connected: offline gives
// true with *modem false.
bool OsGetConnectedState(bool* modem) {
    ASSERT(modem);
    *modem = false;
    ProbeLibrary wininet("wininet.dll");
    using GetStateFn = BOOL(WINAPI*)(DWORD*, DWORD);
    auto getState = (GetStateFn)wininet.Proc("InternetGetConnectedState");
    if (!getState)
        return false;
    // Some versions of the library fault inside this call; the state then
    // counts as not asked.
    struct Call {
        GetStateFn getState;
        DWORD flags;
        BOOL connected;
    } call = {getState, 0, FALSE};
    const bool returned = IErrCallGuarded(
        [](void* context) {
            Call* c = (Call*)context;
            c->connected = c->getState(&c->flags, 0);
        },
        &call);
    if (!returned) {
        LogMsgA(LOG_DIAGNOSTIC, "InternetGetConnectedState() has thrown an exception.");
        return false;
    }
    if (call.connected)
        *modem = (call.flags & 1) != 0;  // INTERNET_CONNECTION_MODEM
    return true;
}

// The numbers arrive in the order b, c, a. Null names are stored as empty ones, and longer names
// are cut to 23 and 15 characters. Call this before OsGetSystemInfo if the record is to carry the
// values.
void OsSystemInfoSetSoundDevice(const char* deviceName, const char* driverName, unsigned b,
                                unsigned c, unsigned a) {
    StrCopyA(s_sound.device, deviceName ? deviceName : "", sizeof(s_sound.device));
    StrCopyA(s_sound.driver, driverName ? driverName : "", sizeof(s_sound.driver));
    s_sound.packed = OsPackSoundDevices(a, b, c);
}

void ISysInfoGetProcessorAndVersion(OsSystemInfo* info) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    info->processorCount = (uint8_t)system.dwNumberOfProcessors;
    uint32_t features;
    uint32_t signature;
    // The result is not needed: without CPUID the outputs come back as zeros and are stored as
    // such.
    OsGetProcessorInfo(&features, info->processorVendor, &signature);
    info->processorFeatures = (uint16_t)features;
    info->processorSignature = (uint16_t)signature;
    GetWindowsVersion(info);
}

// A probe that fails leaves its fields at the zeros written first. The connection and drive
// questions have flags of their own for "could not be asked", so that a plain no stays distinct.
// With a time stamp counter the call takes at least 100 ms.
void OsGetSystemInfo(OsSystemInfo* info) {
    ASSERT(info);
    MemZero(info, sizeof(*info));
    info->version = OS_SYSTEM_INFO_VERSION;
    info->size = sizeof(OsSystemInfo);
    ISysInfoGetProcessorAndVersion(info);
    // Needs the features filled in just above. Without the counter __rdtsc would fault, so
    // processorMhz then stays 0.
    if (info->processorFeatures & OS_CPU_TSC)
        MeasureClock(info);
    GetPhysicalMemory(info);

    bool modem;
    if (!OsGetConnectedState(&modem))
        info->flags |= OS_SYSINFO_NO_CONNECTION_STATE;
    else if (modem)
        info->flags |= OS_SYSINFO_MODEM;
    bool dvd;
    if (!OsHasDvdDrive(&dvd))
        info->flags |= OS_SYSINFO_NO_DRIVES;
    else if (dvd)
        info->flags |= OS_SYSINFO_DVD;

    GetDisplayAdapter(info);
    GetVideoMemory(info);

    uint32_t d3d9[2], d3d8[2], ddraw[2];
    // The results can be ignored, because a failure writes 0, 0 and that lies below the versions
    // looked for.
    OsGetFileVersion("d3d9.dll", d3d9);
    OsGetFileVersion("d3d8.dll", d3d8);
    OsGetFileVersion("ddraw.dll", ddraw);
    info->directXVersion = OsDirectXVersionCode(d3d9, d3d8, ddraw);

    StrCopyA(info->soundDevice, s_sound.device, sizeof(info->soundDevice));
    StrCopyA(info->soundDriver, s_sound.driver, sizeof(info->soundDriver));
    info->soundDevices = s_sound.packed;
}

bool OsCreateGuid(OsGuid* out) {
    ASSERT(out);
    // The GUID is copied byte for byte, so a difference in size must stop the build.
    static_assert(sizeof(GUID) == sizeof(OsGuid));
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) {
        MemZero(out, sizeof(*out));
        return false;
    }
    MemCopy(out, &guid, sizeof(*out));
    return true;
}

// chars counts the terminator: 2 leaves room for one character. If the name cannot be read, dest
// becomes an empty string.
void OsGetComputerName(unsigned chars, wchar_t* dest) {
    ASSERT(dest && chars);
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &length))
        name[0] = 0;
    name[MAX_COMPUTERNAME_LENGTH] = 0;
    StrCopy(dest, name, chars);
}

// Works like OsGetComputerName: a name that does not fit the local buffer makes the call fail and
// gives an empty string.
void OsGetUserName(unsigned chars, wchar_t* dest) {
    ASSERT(dest && chars);
    wchar_t name[256 + 1];  // UNLEN + 1
    DWORD length = 256 + 1;
    if (!GetUserNameW(name, &length))
        name[0] = 0;
    name[256] = 0;
    StrCopy(dest, name, chars);
}

// Reads the file's access list, merges one entry into it and writes it back. Windows 9x has no
// file access lists, so there is nothing to do and the answer is true.
bool OsFileGrantEveryone(const wchar_t* path) {
    ASSERT(path);
    if (OsIsWin9x())
        return true;
    // oldDacl points into descriptor and is not freed on its own; descriptor has to live until the
    // merge has read it.
    PACL oldDacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, &oldDacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        ERR_LOG_OS_FAILURE(LOG_WARNING, "GetNamedSecurityInfo", error, path);
        return false;
    }
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    bool granted = false;
    if (AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
        // Read and run only: whoever may change the file keeps that right
        // through the entries already there, and nobody else gains it.
        EXPLICIT_ACCESS_W access;
        MemZero(&access, sizeof(access));
        access.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
        // GRANT_ACCESS adds to the rights the group already has, where SET_ACCESS would replace
        // them.
        access.grfAccessMode = GRANT_ACCESS;
        access.grfInheritance = NO_INHERITANCE;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        // With TRUSTEE_IS_SID this field carries the SID pointer in spite of its string type.
        access.Trustee.ptstrName = (LPWSTR)everyone;
        PACL newDacl = nullptr;
        error = SetEntriesInAclW(1, &access, oldDacl, &newDacl);
        if (error == ERROR_SUCCESS) {
            // DACL_SECURITY_INFORMATION limits the write to the access list; owner, group and
            // audit list are passed as null and stay untouched.
            error = SetNamedSecurityInfoW((LPWSTR)path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, newDacl, nullptr);
            if (error == ERROR_SUCCESS)
                granted = true;
            else
                ERR_LOG_OS_FAILURE(LOG_WARNING, "SetNamedSecurityInfo", error, path);
            LocalFree(newDacl);
        } else {
            ERR_LOG_OS_FAILURE(LOG_WARNING, "SetEntriesInAcl", error, path);
        }
        FreeSid(everyone);
    } else {
        ERR_LOG_OS_FAILURE(LOG_WARNING, "AllocateAndInitializeSid", GetLastError(), nullptr);
    }
    LocalFree(descriptor);
    return granted;
}

// Builds the list in memory and touches no file, so that it can be inspected before it is applied.
// On failure *newDacl is null; on success the caller owns it.
bool OsFileMergeUsersGrant(void* oldDacl, void** newDacl) {
    *newDacl = nullptr;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID users = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0,
                                  0, 0, 0, 0, 0, &users)) {
        ERR_LOG_OS_FAILURE(LOG_WARNING, "AllocateAndInitializeSid", GetLastError(), nullptr);
        return false;
    }
    // Read and write the data only: the rights to delete the file, change
    // its list or take it over stay with whoever holds them already.
    EXPLICIT_ACCESS_W access;
    MemZero(&access, sizeof(access));
    access.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_ALIAS;
    access.Trustee.ptstrName = (LPWSTR)users;
    PACL merged = nullptr;
    const DWORD error = SetEntriesInAclW(1, &access, (PACL)oldDacl, &merged);
    // The merged list has its own copy of the SID, so it can be freed ahead of the error check,
    // which covers both outcomes.
    FreeSid(users);
    if (error != ERROR_SUCCESS) {
        ERR_LOG_OS_FAILURE(LOG_WARNING, "SetEntriesInAcl", error, nullptr);
        return false;
    }
    *newDacl = merged;
    return true;
}

// Takes the same steps as OsFileGrantEveryone, with the entry built by OsFileMergeUsersGrant,
// which logs its own failures.
bool OsFileGrantUsers(const wchar_t* path) {
    ASSERT(path);
    if (OsIsWin9x())
        return true;
    PACL oldDacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD error = GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, &oldDacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        ERR_LOG_OS_FAILURE(LOG_WARNING, "GetNamedSecurityInfo", error, path);
        return false;
    }
    bool granted = false;
    void* newDacl = nullptr;
    if (OsFileMergeUsersGrant(oldDacl, &newDacl)) {
        error = SetNamedSecurityInfoW((LPWSTR)path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, (PACL)newDacl, nullptr);
        if (error == ERROR_SUCCESS)
            granted = true;
        else
            ERR_LOG_OS_FAILURE(LOG_WARNING, "SetNamedSecurityInfo", error, path);
        LocalFree(newDacl);
    }
    LocalFree(descriptor);
    return granted;
}

// Returns 0 for a date or time it refuses, and does not read the day of the week. 2001-02-29 gets
// past the month table, which allows 29, and falls to the leap year test.
uint64_t OsTimeDescToFileTime(const OsTimeDesc* desc) {
    ASSERT(desc);
    const int32_t fields[] = {desc->year, desc->month, desc->day,
                              desc->hour, desc->minute, desc->second};
    for (int32_t field : fields) {
        // SYSTEMTIME fields are 16 bits wide: without this check an hour of 65539 would be cut to
        // 3 and accepted.
        if (field < 0 || field > 0xFFFF)
            return 0;
    }
    // Checked here as well: not every system's conversion refuses a day
    // beyond the end of its month.
    static const uint8_t s_monthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (desc->month < 1 || desc->month > 12 || desc->day < 1 ||
        desc->day > s_monthDays[desc->month - 1])
        return 0;
    const bool leap = (desc->year % 4 == 0 && desc->year % 100 != 0) || desc->year % 400 == 0;
    if (desc->month == 2 && desc->day == 29 && !leap)
        return 0;
    SYSTEMTIME time;
    MemZero(&time, sizeof(time));
    time.wYear = (WORD)desc->year;
    time.wMonth = (WORD)desc->month;
    time.wDay = (WORD)desc->day;
    time.wHour = (WORD)desc->hour;
    time.wMinute = (WORD)desc->minute;
    time.wSecond = (WORD)desc->second;
    FILETIME fileTime;
    // Refuses hours, minutes and seconds out of range, and years before 1601, where FILETIME
    // begins.
    if (!SystemTimeToFileTime(&time, &fileTime))
        return 0;
    return OsFileTimeToU64(fileTime);
}

// ---------------------------------------------------------------------------
// The light memory query.

static uint32_t s_fakeMemoryMiB = 0;

// Rounds as OsMiBRounded does but is not held to 16 bits: 64 GiB gives 65536 here and 65535 in the
// record. 0 means that the system could not be asked.
uint32_t OsGetMemoryInfo() {
    if (s_fakeMemoryMiB)
        return s_fakeMemoryMiB;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status))
        return 0;
    return (uint32_t)((status.ullTotalPhys + 0x80000) >> 20);
}

// Overrides what OsGetMemoryInfo reports until it is set back to 0. The record of OsGetSystemInfo
// does not look at it.
void IOsSetPhysicalMemoryMiB(uint32_t mib) {
    s_fakeMemoryMiB = mib;
}
