// System information: the fixed-size machine description that the network
// layer sends to the auth server and the crash log writes, and a few small
// system services (GUIDs, computer and user names, file access for everyone,
// time descriptions as FILETIMEs).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/os/osclock.h"

// The system report record: a wire format, little-endian, 92 bytes. Every
// field a probe cannot fill stays 0.
struct OsSystemInfo {
    uint8_t  version;           // OS_SYSTEM_INFO_VERSION
    uint8_t  reserved1;
    uint16_t size;              // sizeof(OsSystemInfo)
    uint8_t  processorCount;    // low byte of the logical processor count
    uint8_t  reserved5;
    uint16_t processorFeatures; // OS_CPU_ bits
    uint16_t processorMhz;      // 0 without a time-stamp counter
    uint16_t processorSignature;// low 12 bits of CPUID leaf 1 EAX
    char     processorVendor[12];  // CPUID leaf 0 EBX, EDX, ECX; not terminated
    uint8_t  windowsMajor;
    uint8_t  windowsMinor;
    uint16_t physicalMemoryMiB; // rounded to the nearest MiB
    uint32_t flags;             // OS_SYSINFO_ bits
    uint32_t adapterDeviceId;   // Direct3D 8 adapter 0
    uint32_t driverBuild;       // low 16 bits of the driver version's low word
    uint32_t adapterVendorId;
    uint16_t videoMemoryMiB;    // local video memory of 3-D surfaces, rounded
    uint16_t directXVersion;    // OsDirectXVersionCode
    char     soundDevice[24];   // narrow, terminated within the field
    char     soundDriver[16];   // narrow, terminated within the field
    uint32_t soundDevices;      // OsPackSoundDevices(a, b, c)
};
static_assert(sizeof(OsSystemInfo) == 92);
static_assert(offsetof(OsSystemInfo, version) == 0);
static_assert(offsetof(OsSystemInfo, reserved1) == 1);
static_assert(offsetof(OsSystemInfo, size) == 2);
static_assert(offsetof(OsSystemInfo, processorCount) == 4);
static_assert(offsetof(OsSystemInfo, reserved5) == 5);
static_assert(offsetof(OsSystemInfo, processorFeatures) == 6);
static_assert(offsetof(OsSystemInfo, processorMhz) == 8);
static_assert(offsetof(OsSystemInfo, processorSignature) == 10);
static_assert(offsetof(OsSystemInfo, processorVendor) == 12);
static_assert(offsetof(OsSystemInfo, windowsMajor) == 24);
static_assert(offsetof(OsSystemInfo, windowsMinor) == 25);
static_assert(offsetof(OsSystemInfo, physicalMemoryMiB) == 26);
static_assert(offsetof(OsSystemInfo, flags) == 28);
static_assert(offsetof(OsSystemInfo, adapterDeviceId) == 32);
static_assert(offsetof(OsSystemInfo, driverBuild) == 36);
static_assert(offsetof(OsSystemInfo, adapterVendorId) == 40);
static_assert(offsetof(OsSystemInfo, videoMemoryMiB) == 44);
static_assert(offsetof(OsSystemInfo, directXVersion) == 46);
static_assert(offsetof(OsSystemInfo, soundDevice) == 48);
static_assert(offsetof(OsSystemInfo, soundDriver) == 72);
static_assert(offsetof(OsSystemInfo, soundDevices) == 88);

enum : uint8_t { OS_SYSTEM_INFO_VERSION = 3 };

// OsSystemInfo::flags.
enum : uint32_t {
    OS_SYSINFO_MODEM            = 0x1,  // the connection state reports a modem
    OS_SYSINFO_NO_CONNECTION_STATE = 0x2,  // the connection state could not be asked
    OS_SYSINFO_DVD              = 0x4,  // a DVD drive is present
    OS_SYSINFO_NO_DRIVES        = 0x8,  // no optical drive answered (none present, or none
                                        // could be asked)
};

// OsSystemInfo::processorFeatures.
enum : uint32_t {
    OS_CPU_3DNOW     = 0x1,    // "AuthenticAMD" and extended leaf EDX bit 31
    OS_CPU_CMOV      = 0x2,
    OS_CPU_EST       = 0x4,    // enhanced speed stepping
    OS_CPU_HTT       = 0x8,
    OS_CPU_MMX       = 0x10,
    OS_CPU_SERIAL    = 0x20,
    OS_CPU_SSE       = 0x40,
    OS_CPU_SSE2      = 0x80,
    OS_CPU_SSE3      = 0x100,
    OS_CPU_TSC       = 0x200,
};

// Fills the record. Takes about 100 ms on a processor with a time-stamp
// counter (the clock measurement raises the thread and process priority
// for that time). Loads and frees SetupAPI, WinINet, DirectDraw and
// Direct3D 8 for their probes; a missing one leaves its fields 0.
void OsGetSystemInfo(OsSystemInfo* info);

// Stores the sound values the record's last three fields will hold. Called
// once by the sound layer at its start. Null names store empty names; names
// are cut to their fields (23 and 15 characters).
void OsSystemInfoSetSoundDevice(const char* deviceName, const char* driverName,
                                unsigned b, unsigned c, unsigned a);

// a + b × 16 + c × 65536 with a kept to 4 bits, b to 12 bits and c to 16
// bits, so that no value spills into its neighbour.
uint32_t OsPackSoundDevices(unsigned a, unsigned b, unsigned c);

// The record's memory figure: (bytes + 0x80000) >> 20, saturated at 0xFFFF.
uint16_t OsMiBRounded(uint64_t bytes);

// The processor clock in MHz from a counter difference over elapsedMs (> 0):
// (ticks + elapsedMs × 100) / (elapsedMs × 1000), saturated at 0xFFFF.
uint16_t OsClockMhz(uint64_t ticks, uint32_t elapsedMs);

// The OS_CPU_ bits of raw CPUID values; vendor is leaf 0's 12 characters.
// hasExtended: extended leaf 0x80000001 was read into extEdx.
uint32_t OsProcessorFeatures(const char vendor[12], uint32_t leaf1Ecx, uint32_t leaf1Edx,
                             bool hasExtended, uint32_t extEdx);

// CPUID: the OS_CPU_ bits, the vendor text (12 characters, not terminated)
// and the low 12 bits of leaf 1 EAX. All three are 0 (vendor zero-filled)
// where the processor cannot answer. Returns whether CPUID is available.
bool OsGetProcessorInfo(uint32_t* features, char vendor[12], uint32_t* signature);

// A file's fixed version: out[0] the most significant, out[1] the least
// significant 32 bits; zeros when the file or its version resource is
// missing or the resource exceeds 8192 bytes. Returns whether it was read.
bool OsGetFileVersion(const char* fileName, uint32_t out[2]);

// Whether version (as OsGetFileVersion gives it) has the same major
// version (high word of ms) as the wanted one and is at least (ms, ls).
bool OsVersionAtLeast(const uint32_t version[2], uint32_t ms, uint32_t ls);

// The DirectX version code of the file versions of "d3d9.dll", "d3d8.dll"
// and "ddraw.dll": 0x9020, 0x8161, 0x8120, 0x8020 or 0.
uint16_t OsDirectXVersionCode(const uint32_t d3d9[2], const uint32_t d3d8[2],
                              const uint32_t ddraw[2]);

// Whether any optical drive is a DVD drive. Returns true when some drive
// answered (its interface path or its media types); false when none did:
// the machine has no optical drive, SetupAPI is missing or could not list
// the drives, or no drive could be asked.
bool OsHasDvdDrive(bool* dvd);

// The Internet connection state through WinINet. Returns whether it could
// be asked; *modem is set when it reports a modem connection.
bool OsGetConnectedState(bool* modem);

struct OsGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t  data4[8];
};
static_assert(sizeof(OsGuid) == 16);

// A new GUID; on failure a zero GUID and false.
bool OsCreateGuid(OsGuid* out);

// The computer name (at most 15 characters) / the user name (at most 256
// characters) into dest of chars characters (> 0), cut to fit and always
// terminated; an empty string when the system call fails.
void OsGetComputerName(unsigned chars, wchar_t* dest);
void OsGetUserName(unsigned chars, wchar_t* dest);

// Lets every user read and run the file: on the NT family, adds to the
// file's access list an entry granting Everyone read and execute access,
// keeping the entries already there. No write, delete, permission or
// ownership right is granted. Nothing on the 9x family (no file security
// there). Returns false (and logs) when the security could not be changed.
bool OsFileGrantEveryone(const wchar_t* path);
// Lets the local Users group read and write the file (a data file that every
// account of the machine updates): on the NT family, adds an entry granting
// BUILTIN\Users generic read and write, keeping the entries already there.
// No delete, permission or ownership right is granted. Nothing on the 9x
// family. Returns false (and logs) when the security could not be changed.
bool OsFileGrantUsers(const wchar_t* path);

// The FILETIME of the description's year, month, day, hour, minute and
// second (milliseconds 0, day of week ignored); 0 when the description is
// not a valid date and time.
uint64_t OsTimeDescToFileTime(const OsTimeDesc* desc);

// Total physical memory in MiB (rounded to the nearest): a light query
// without the probes of OsGetSystemInfo. A figure set with
// IOsSetPhysicalMemoryMiB (not 0) takes its place, for tests.
uint32_t OsGetMemoryInfo();
void IOsSetPhysicalMemoryMiB(uint32_t mib);
