/*
 * Checks pure functions against fixed inputs, and probes against what Windows itself answers on
 * the machine that runs the tests. Included tables supply the reference record bytes, packed sound
 * words and dates. Two small classes install hooks when constructed and remove them when
 * destroyed, so that a test can play a machine without the probe libraries or with chosen drives.
 * Hooks and sound values are state shared with the module, so the tests that touch them must not
 * overlap. The access list tests create files in a temporary directory and read their lists back.
 */
#include "base/os/ossysinfo.h"

#include <aclapi.h>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

#include "base/os/win32/ossysinfo_int.h"
#include "base/rtl/mem.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// Row type of the SOUND_PACKING table; it has to be declared ahead of the include that uses it,
// with the fields in the order of the rows.
struct SoundPackingCase {
    unsigned a, b, c;
    uint32_t packed;
};

// Record bytes and packed words from Python's struct module
// (tools/refs/gen_sysinfo_vectors.py).
#include "base/os/win32/ossysinfo_test_table.inc"

// Row type for the dates. The field order must match the rows of the included table, of which
// CLOCK_TEST_DATES selects the part wanted here.
struct OssysinfoDateCase {
    int32_t year, month, day, dayOfWeek, hour, minute, second;
    uint64_t fileTime;
};

// Dates with their FILETIME from Python's datetime (tools/refs/gen_time_random_tables.py).
const OssysinfoDateCase OSSYSINFO_DATES[] = {
#define CLOCK_TEST_DATES
#include "base/os/win32/osclock_test_table.inc"
#undef CLOCK_TEST_DATES
};

// The sound values of the reference record, stored as the sound layer would.
void StoreReferenceSound() {
    // The setter takes b, c, a, so these are b = 0x123, c = 0xBEEF and a = 7, the same numbers the
    // layout test packs.
    OsSystemInfoSetSoundDevice("Speakers (HD Audio)", "hdaudio.sys", 0x123, 0xBEEF, 7);
}

// Names as the probes pass them to ProbeLibrary. A probe that loads another library needs its name
// here, or the missing-library test would still load the real one.
const char* const PROBE_LIBRARIES[] = {"setupapi.dll", "wininet.dll", "d3d8.dll", "ddraw.dll"};

// Stands for a machine without the probe libraries while it lives.
class MissingProbeLibraries {
public:
    MissingProbeLibraries() {
        // Static because the module keeps the pointer, not a copy. listDrives is false, so
        // OsHasDvdDrive takes the SetupAPI route and fails there for want of the library.
        static const SysInfoTestHooks hooks = {
            [](const char* name) {
                for (const char* probe : PROBE_LIBRARIES) {
                    if (!strcmp(name, probe))
                        return "vh_no_such_library.dll";
                }
                // Names not in the list pass through unchanged and load as usual.
                return name;
            },
            false, nullptr, 0};
        ISysInfoSetTestHooks(&hooks);
    }
    ~MissingProbeLibraries() { ISysInfoSetTestHooks(nullptr); }
};

// Fills a record by hand and compares it byte by byte with the reference, so a moved, resized or
// reordered field shows up as the number of the first byte that differs.
TEST(SysInfo, RecordFieldsLieAtTheWireOffsets) {
    OsSystemInfo info;
    // Clears padding and the unused ends of the text fields too, since the comparison covers the
    // whole structure.
    MemZero(&info, sizeof(info));
    // Written as plain numbers, not as the constant and sizeof, so that a change to either breaks
    // the test.
    info.version = 3;
    info.size = 92;
    info.processorCount = 8;
    info.processorFeatures = 0x02F2;
    info.processorMhz = 2993;
    info.processorSignature = 0x0A65;
    MemCopy(info.processorVendor, "GenuineIntel", 12);
    info.windowsMajor = 10;
    info.windowsMinor = 2;
    info.physicalMemoryMiB = 16384;
    info.flags = OS_SYSINFO_MODEM | OS_SYSINFO_DVD | OS_SYSINFO_NO_DRIVES;
    info.adapterDeviceId = 0x1C82;
    info.driverBuild = 0x11AB;
    info.adapterVendorId = 0x10DE;
    info.videoMemoryMiB = 4096;
    info.directXVersion = 0x9020;
    // 20 bytes are the 19 characters and the terminator; the driver name below has 11 and one.
    MemCopy(info.soundDevice, "Speakers (HD Audio)", 20);
    MemCopy(info.soundDriver, "hdaudio.sys", 12);
    info.soundDevices = OsPackSoundDevices(7, 0x123, 0xBEEF);
    // Stops here on a size mismatch, because the loop would otherwise read past the end of the
    // record.
    ASSERT_EQ(sizeof(info), sizeof(RECORD_BYTES));
    for (size_t i = 0; i < sizeof(RECORD_BYTES); ++i)
        EXPECT_EQ(((const uint8_t*)&info)[i], RECORD_BYTES[i]) << "byte " << i;
}

TEST(SysInfo, SoundWordPacksEachNumberIntoItsOwnBits) {
    for (const SoundPackingCase& c : SOUND_PACKING) {
        EXPECT_EQ(OsPackSoundDevices(c.a, c.b, c.c), c.packed)
            << "a " << c.a << " b " << c.b << " c " << c.c;
    }
}

// Checks the parts of a real record that do not depend on the machine: the header and the sound
// fields, which StoreReferenceSound has set.
TEST(SysInfo, RealRecordHasHeaderAndStoredSoundValues) {
    StoreReferenceSound();
    OsSystemInfo info;
    // Fills the record with a value other than zero, so that bytes OsGetSystemInfo fails to write
    // would be noticed.
    MemSet(&info, 0xCC, sizeof(info));
    OsGetSystemInfo(&info);
    const uint8_t* bytes = (const uint8_t*)&info;
    // Header: version, 0, size 92, and the zero byte after the processor count.
    for (size_t i : {0u, 1u, 2u, 3u, 5u})
        EXPECT_EQ(bytes[i], RECORD_BYTES[i]) << "byte " << i;
    // The sound fields, packed word included, are the reference record's.
    for (size_t i = 48; i < 92; ++i)
        EXPECT_EQ(bytes[i], RECORD_BYTES[i]) << "byte " << i;
}

// Asks Windows the same questions again and compares the answers. Figures that cannot be known
// beforehand, such as the clock, get a lower limit.
TEST(SysInfo, RealRecordHasPlausibleMachineValues) {
    OsSystemInfo info;
    OsGetSystemInfo(&info);

    SYSTEM_INFO system;
    GetSystemInfo(&system);
    EXPECT_GE(info.processorCount, 1u);
    EXPECT_EQ(info.processorCount, (uint8_t)system.dwNumberOfProcessors);

    uint32_t features, signature;
    char vendor[12];
    ASSERT_TRUE(OsGetProcessorInfo(&features, vendor, &signature));
    EXPECT_EQ(info.processorFeatures, features);
    EXPECT_EQ(info.processorSignature, signature);
    EXPECT_LE(signature, 0xFFFu);
    EXPECT_EQ(MemCmp(info.processorVendor, vendor, 12), 0);
    // The vendor has no terminator, so the loop goes over its 12 bytes and expects printable
    // ASCII.
    for (char c : info.processorVendor)
        EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "vendor byte " << (int)c;
    // Every x86-64 processor has these; the i686 build runs on the same machines.
    EXPECT_TRUE(features & OS_CPU_TSC);
    EXPECT_TRUE(features & OS_CPU_SSE2);
    EXPECT_TRUE(features & OS_CPU_CMOV);
    EXPECT_GT(info.processorMhz, 100u);

    MEMORYSTATUSEX memory = {};
    memory.dwLength = sizeof(memory);
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    EXPECT_GT(info.physicalMemoryMiB, 0u);
    EXPECT_EQ(info.physicalMemoryMiB, OsMiBRounded(memory.ullTotalPhys));

    EXPECT_GE(info.windowsMajor, 5u);
    // Wine ships WinINet, so the connection state can be asked.
    EXPECT_FALSE(info.flags & OS_SYSINFO_NO_CONNECTION_STATE);
    // The four flags take the low four bits; nothing may be set above them.
    EXPECT_EQ(info.flags & ~0xFu, 0u);

    // The crash report's part of the record: the same values, and no other
    // field touched.
    OsSystemInfo part;
    // The pattern shows which bytes the call wrote: one that is still 0xCC counts as untouched.
    MemSet(&part, 0xCC, sizeof(part));
    ISysInfoGetProcessorAndVersion(&part);
    EXPECT_EQ(part.processorCount, info.processorCount);
    EXPECT_EQ(part.processorFeatures, info.processorFeatures);
    EXPECT_EQ(part.processorSignature, info.processorSignature);
    EXPECT_EQ(MemCmp(part.processorVendor, info.processorVendor, 12), 0);
    EXPECT_EQ(part.windowsMajor, info.windowsMajor);
    EXPECT_EQ(part.windowsMinor, info.windowsMinor);
    const uint8_t* bytes = (const uint8_t*)&part;
    for (size_t i = 0; i < sizeof(part); ++i) {
        // The count; the features; signature, vendor and both version bytes.
        const bool filled = i == offsetof(OsSystemInfo, processorCount) ||
                            (i >= offsetof(OsSystemInfo, processorFeatures) &&
                             i < offsetof(OsSystemInfo, processorMhz)) ||
                            (i >= offsetof(OsSystemInfo, processorSignature) &&
                             i < offsetof(OsSystemInfo, physicalMemoryMiB));
        // Written fields were compared by value above; the rest must still hold the pattern. The
        // clock field between features and signature belongs to the rest, since this call does not
        // measure it.
        if (!filled) {
            EXPECT_EQ(bytes[i], 0xCC) << "byte " << i;
        }
    }
}

// Runs the whole record with the four libraries out of reach. The probes then find no function to
// call, and their fields must stay 0 while the two flags say that nothing could be asked.
TEST(SysInfo, MissingLibrariesShortenTheRecordWithoutFailing) {
    OsSystemInfo info;
    {
        // The inner block ends the object's life, which removes the hooks before the last check
        // asks for the real library again.
        MissingProbeLibraries missing;
        OsGetSystemInfo(&info);
        // Both start as true, so that the false expected below must have been written by the
        // functions.
        bool modem = true, dvd = true;
        EXPECT_FALSE(OsGetConnectedState(&modem));
        EXPECT_FALSE(modem);
        EXPECT_FALSE(OsHasDvdDrive(&dvd));
        EXPECT_FALSE(dvd);
    }
    // Compared for equality, so neither the modem nor the DVD flag may be set as well.
    EXPECT_EQ(info.flags, OS_SYSINFO_NO_CONNECTION_STATE | OS_SYSINFO_NO_DRIVES);
    EXPECT_EQ(info.adapterDeviceId, 0u);
    EXPECT_EQ(info.driverBuild, 0u);
    EXPECT_EQ(info.adapterVendorId, 0u);
    EXPECT_EQ(info.videoMemoryMiB, 0u);
    // The probes that need none of them still fill their fields.
    EXPECT_EQ(info.version, OS_SYSTEM_INFO_VERSION);
    EXPECT_GE(info.processorCount, 1u);
    EXPECT_GT(info.physicalMemoryMiB, 0u);
    // And the libraries come back.
    bool modem;
    EXPECT_TRUE(OsGetConnectedState(&modem));
}

// The drives a machine has, as OsHasDvdDrive sees them while it lives.
class ListedDrives {
public:
    // Leaves library null, so the probe libraries load as usual and only the drive list is
    // replaced. The paths are not copied; the array must outlive this object.
    ListedDrives(const char* const* paths, unsigned count) : m_hooks{nullptr, true, paths, count} {
        ISysInfoSetTestHooks(&m_hooks);
    }
    ~ListedDrives() { ISysInfoSetTestHooks(nullptr); }
    // The module holds the address of m_hooks. A copy would not be the installed table, yet its
    // destructor would remove the hooks.
    ListedDrives(const ListedDrives&) = delete;
    ListedDrives& operator=(const ListedDrives&) = delete;

private:
    const SysInfoTestHooks m_hooks;
};

// Drives OsHasDvdDrive through the path check in AskDrive. As no device opens, the search does not
// stop early and goes through the whole list.
TEST(SysInfo, OnlyAnAnsweringDriveCountsAsAsked) {
    // None of these paths opens: a drive answers through its path alone.
    struct Case {
        const char* name;
        // The strings are literals and the vector lives as long as cases, so the pointers stay
        // good while the hooks are installed. The empty list gives a count of 0, and its data
        // pointer is not read.
        std::vector<const char*> paths;
        bool asked;
        bool dvd;
    } const cases[] = {
        {"no optical drive", {}, false, false},
        {"a drive that cannot be asked", {"\\\\?\\vh#cdrom#no_such_drive#1"}, false, false},
        {"a DVD drive by its path", {"\\\\?\\vh#cdrom&ven_dvd-rw#no_such_drive#1"}, true, true},
        {"a DVD drive after one that cannot be asked",
         {"\\\\?\\vh#cdrom#no_such_drive#1", "\\\\?\\vh#DvdRom#no_such_drive#2"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListedDrives drives(c.paths.data(), (unsigned)c.paths.size());
        // Starts as the opposite of the expected value, so the check fails if the function leaves
        // it alone.
        bool dvd = !c.dvd;
        EXPECT_EQ(OsHasDvdDrive(&dvd), c.asked);
        EXPECT_EQ(dvd, c.dvd);
        // The record's flags: 8 unless a drive answered, 4 for a DVD drive.
        OsSystemInfo info;
        // The same hooks are still installed, so the record has to agree with the direct call
        // above.
        OsGetSystemInfo(&info);
        EXPECT_EQ((info.flags & OS_SYSINFO_NO_DRIVES) != 0, !c.asked);
        EXPECT_EQ((info.flags & OS_SYSINFO_DVD) != 0, c.dvd);
    }
}

// The fields hold 24 and 16 bytes with the terminator, so 23 and 15 characters remain of the long
// names.
TEST(SysInfo, SoundNamesAreCutAndTerminatedWithinTheirFields) {
    OsSystemInfoSetSoundDevice("A sound device name far longer than its field",
                               "a driver name longer than sixteen", 0, 0, 0);
    OsSystemInfo info;
    OsGetSystemInfo(&info);
    EXPECT_EQ(std::string(info.soundDevice), std::string("A sound device name far"));
    EXPECT_EQ(std::string(info.soundDriver), std::string("a driver name l"));
    EXPECT_EQ(info.soundDevices, 0u);
    // Null names must clear the stored ones. The order is b = 1, c = 2, a = 3, which packs to 3 +
    // 1 * 16 + 2 * 65536 = 0x20013.
    OsSystemInfoSetSoundDevice(nullptr, nullptr, 1, 2, 3);
    OsGetSystemInfo(&info);
    EXPECT_EQ(info.soundDevice[0], 0);
    EXPECT_EQ(info.soundDriver[0], 0);
    EXPECT_EQ(info.soundDevices, OsPackSoundDevices(3, 1, 2));
    // The sound values outlive this test, so the reference ones are put back for whatever runs
    // next.
    StoreReferenceSound();
}

// Sets one register bit per row to tie it to its flag, then tries the conditions for 3DNow!. The
// last row sets every input bit and expects 0x3FF: nine flags from the table and the one for
// 3DNow!.
TEST(SysInfo, ProcessorFeatureBits) {
    const uint32_t bit31 = 1u << 31;
    const struct {
        const char* vendor;
        uint32_t ecx, edx;
        bool hasExtended;
        uint32_t extEdx;
        uint32_t features;
    } cases[] = {
        {"GenuineIntel", 0, 0, false, 0, 0},
        {"GenuineIntel", 1u << 0, 0, false, 0, OS_CPU_SSE3},
        {"GenuineIntel", 1u << 7, 0, false, 0, OS_CPU_EST},
        {"GenuineIntel", 0, 1u << 4, false, 0, OS_CPU_TSC},
        {"GenuineIntel", 0, 1u << 15, false, 0, OS_CPU_CMOV},
        {"GenuineIntel", 0, 1u << 18, false, 0, OS_CPU_SERIAL},
        {"GenuineIntel", 0, 1u << 23, false, 0, OS_CPU_MMX},
        {"GenuineIntel", 0, 1u << 25, false, 0, OS_CPU_SSE},
        {"GenuineIntel", 0, 1u << 26, false, 0, OS_CPU_SSE2},
        {"GenuineIntel", 0, 1u << 28, false, 0, OS_CPU_HTT},
        // 3DNow! needs the AMD vendor text and the extended leaf.
        {"GenuineIntel", 0, 0, true, bit31, 0},
        {"AuthenticAMD", 0, 0, false, bit31, 0},
        {"AuthenticAMD", 0, 0, true, bit31, OS_CPU_3DNOW},
        {"AuthenticAMD", 0, 0, true, ~bit31, 0},
        // Bits the record does not carry stay out.
        {"GenuineIntel", ~(1u << 0 | 1u << 7), ~(1u << 4 | 1u << 15 | 1u << 18 | 1u << 23 |
                                                 1u << 25 | 1u << 26 | 1u << 28),
         true, ~bit31, 0},
        {"AuthenticAMD", 0xFFFFFFFF, 0xFFFFFFFF, true, 0xFFFFFFFF, 0x3FF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OsProcessorFeatures(c.vendor, c.ecx, c.edx, c.hasExtended, c.extEdx), c.features)
            << c.vendor << " ecx " << std::hex << c.ecx << " edx " << c.edx;
    }
}

// Tests the rounding just below and just above each step. 0x17FFFF + 0x80000 is 0x1FFFFF, still 1
// MiB after the shift; one byte more makes it 2.
TEST(SysInfo, MemoryAndClockFigures) {
    const struct {
        uint64_t bytes;
        uint16_t mib;
    } memory[] = {
        {0, 0},
        {0x7FFFF, 0},
        {0x80000, 1},           // half a MiB rounds up
        {0x100000, 1},
        {0x17FFFF, 1},
        {0x180000, 2},
        {4ull << 30, 4096},
        {0xFFFFull << 20, 0xFFFF},
        {64ull << 30, 0xFFFF},  // too large for the field: saturated
    };
    for (const auto& c : memory)
        EXPECT_EQ(OsMiBRounded(c.bytes), c.mib) << c.bytes;

    // In the row with 101 ms, 123,456,789 + 10,100 = 123,466,889, and divided by 101,000 that is
    // 1222.4, cut to 1222.
    const struct {
        uint64_t ticks;
        uint32_t elapsedMs;
        uint16_t mhz;
    } clocks[] = {
        {300000000, 100, 3000},
        {299990000, 100, 3000},  // + elapsed × 100 carries 9,990 ticks over
        {299989999, 100, 2999},
        {0, 100, 0},
        {123456789, 101, 1222},
        {1ull << 50, 100, 0xFFFF},
    };
    for (const auto& c : clocks)
        EXPECT_EQ(OsClockMhz(c.ticks, c.elapsedMs), c.mhz) << c.ticks << " / " << c.elapsedMs;
    // An elapsed time of 0 must stop at the assertion, ahead of the division.
    EXPECT_ASSERTS(OsClockMhz(1, 0), "elapsedMs");
}

// Feeds made-up file versions to the choice of code, with values on and just below each minimum.
// The names spell the four 16-bit parts: 0x0A28 is 2600 and 0x0385 is 901.
TEST(SysInfo, VersionComparisonAndDirectXCodes) {
    const uint32_t none[2] = {0, 0};
    const uint32_t d3d9[2] = {0x00060000, 0x00000001};
    const uint32_t v4_8_1_901[2] = {0x00040008, 0x00010385};
    const uint32_t v4_8_1_900[2] = {0x00040008, 0x00010384};
    const uint32_t v4_8_1_881[2] = {0x00040008, 0x00010371};
    const uint32_t v4_9_0_0[2] = {0x00040009, 0x00000000};
    const uint32_t v5_1_2600_901[2] = {0x00050001, 0x0A280385};
    const uint32_t v5_1_2600_881[2] = {0x00050001, 0x0A280371};
    // Its last part, 999, is above 881, but build 2599 is below 2600. The second word is compared
    // as a whole, so the version must fail.
    const uint32_t v5_1_2599_999[2] = {0x00050001, 0x0A2703E7};
    const uint32_t v6_0_0_0[2] = {0x00060000, 0};
    const uint32_t v4_8_0_400[2] = {0x00040008, 0x00000190};
    const uint32_t v4_8_0_399[2] = {0x00040008, 0x0000018F};
    const uint32_t v5_1_2258_400[2] = {0x00050001, 0x08D20190};
    const struct {
        const uint32_t* d3d9;
        const uint32_t* d3d8;
        const uint32_t* ddraw;
        uint16_t code;
    } cases[] = {
        {none, none, none, 0},
        {d3d9, none, none, 0x9020},
        {d3d9, v4_8_1_901, v4_8_0_400, 0x9020},  // d3d9 wins whatever d3d8 says
        {none, v4_8_1_901, none, 0x8161},
        {none, v4_9_0_0, none, 0x8161},
        {none, v5_1_2600_901, none, 0x8161},
        {none, v4_8_1_900, none, 0x8120},
        {none, v4_8_1_881, none, 0x8120},
        {none, v5_1_2600_881, none, 0x8120},
        {none, v5_1_2599_999, none, 0},
        {none, v6_0_0_0, none, 0},               // another major version fails
        {none, none, v4_8_0_400, 0x8020},
        {none, none, v5_1_2258_400, 0x8020},
        {none, none, v4_8_0_399, 0},
        {none, v4_8_1_881, v4_8_0_400, 0x8120},
    };
    int row = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(OsDirectXVersionCode(c.d3d9, c.d3d8, c.ddraw), c.code) << "row " << row;
        ++row;
    }
    EXPECT_TRUE(OsVersionAtLeast(v4_8_1_901, 0x00040008, 0x00010385));
    EXPECT_FALSE(OsVersionAtLeast(v4_8_1_900, 0x00040008, 0x00010385));
    // A higher minor passes whatever the second word asks for; the next line shows that a higher
    // major does not.
    EXPECT_TRUE(OsVersionAtLeast(v4_9_0_0, 0x00040008, 0xFFFFFFFF));
    EXPECT_FALSE(OsVersionAtLeast(v5_1_2600_901, 0x00040008, 0));
}

// The array starts at 1, 1 before both calls, so the zeros after the failed one prove that the
// function clears its output.
TEST(SysInfo, FileVersionOfASystemLibraryAndOfNothing) {
    uint32_t version[2] = {1, 1};
    EXPECT_TRUE(OsGetFileVersion("kernel32.dll", version));
    EXPECT_NE(version[0] | version[1], 0u);
    version[0] = version[1] = 1;
    EXPECT_FALSE(OsGetFileVersion("vh_no_such_library.dll", version));
    EXPECT_EQ(version[0], 0u);
    EXPECT_EQ(version[1], 0u);
}

TEST(SysInfo, GuidsAreNewEachTime) {
    OsGuid a, b;
    const OsGuid zero = {};
    ASSERT_TRUE(OsCreateGuid(&a));
    ASSERT_TRUE(OsCreateGuid(&b));
    EXPECT_NE(MemCmp(&a, &zero, sizeof(a)), 0);
    EXPECT_NE(MemCmp(&a, &b, sizeof(a)), 0);
}

// Compares with the names Windows gives, first with ample room and then with a buffer too small
// for them.
TEST(SysInfo, ComputerAndUserNamesAreCutToTheBuffer) {
    wchar_t expected[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(expected, &length));
    wchar_t name[300];
    OsGetComputerName(300, name);
    EXPECT_EQ(std::wstring(name), std::wstring(expected));
    // On success length counts the characters without the terminator. The name needs at least two,
    // or cutting it to one would show nothing.
    ASSERT_GE(length, 2u);
    OsGetComputerName(2, name);
    EXPECT_EQ(std::wstring(name), std::wstring(expected, 1));

    wchar_t user[257];
    // The earlier call overwrote length, so it is set again to the size of this buffer.
    length = 257;
    ASSERT_TRUE(GetUserNameW(user, &length));
    OsGetUserName(300, name);
    EXPECT_EQ(std::wstring(name), std::wstring(user));
    // Room for the terminator alone: the result must be an empty string.
    OsGetUserName(1, name);
    EXPECT_EQ(name[0], 0);
}

// Converts the table's dates, then checks that impossible ones give 0.
TEST(SysInfo, TimeDescriptionsBecomeFileTimes) {
    for (const OssysinfoDateCase& c : OSSYSINFO_DATES) {
        // The day of the week plays no part.
        OsTimeDesc desc = {c.year, c.month, c.day, (c.dayOfWeek + 3) % 7, c.hour, c.minute,
                           c.second};
        EXPECT_EQ(OsTimeDescToFileTime(&desc), c.fileTime) << c.year << "-" << c.month << "-" << c.day;
    }
    // The order is year, month, day, day of the week, hour, minute, second. The last two
    // out-of-range fields would pass if cut to 16 bits: 65536 + 3 becomes hour 3, and 1 - 65536
    // becomes month 1. The year 1600 lies before the start of FILETIME.
    const OsTimeDesc invalid[] = {
        {2001, 13, 1, 0, 0, 0, 0},  {2001, 2, 29, 0, 0, 0, 0}, {2001, 1, 1, 0, 24, 0, 0},
        {2100, 2, 29, 0, 0, 0, 0},  {2001, 4, 31, 0, 0, 0, 0}, {2001, 1, 32, 0, 0, 0, 0},
        {2001, 1, 1, 0, 0, 60, 0},  {2001, 1, 1, 0, 0, 0, 60}, {2001, 0, 1, 0, 0, 0, 0},
        {1600, 1, 1, 0, 0, 0, 0},   {-1, 1, 1, 0, 0, 0, 0},    {2001, 1, 1, 0, 65536 + 3, 0, 0},
        {2001, 1 - 65536, 1, 0, 0, 0, 0},
    };
    for (const OsTimeDesc& desc : invalid)
        EXPECT_EQ(OsTimeDescToFileTime(&desc), 0u) << desc.year << "-" << desc.month;
}

// The access Everyone holds through the file's allow entries, and whether
// any entry of the list names Everyone at all.
uint32_t EveryoneAccess(const std::wstring& path, bool* nullDacl) {
    // dacl points into descriptor, so it is read in full before descriptor is freed below.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &dacl, nullptr, &descriptor),
              (DWORD)ERROR_SUCCESS);
    *nullDacl = dacl == nullptr;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone = nullptr;
    EXPECT_TRUE(AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                         &everyone));
    uint32_t access = 0;
    // The test for null comes first, because a file without a list has no entries to count.
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, (void**)&header))
            continue;
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto* allowed = (ACCESS_ALLOWED_ACE*)header;
        // The SID begins at SidStart, inside the entry itself. Rights from several entries for the
        // same SID are added up.
        if (EqualSid((PSID)&allowed->SidStart, everyone))
            access |= allowed->Mask;
    }
    FreeSid(everyone);
    LocalFree(descriptor);
    return access;
}

TEST(SysInfo, GrantEveryoneGivesReadAndExecuteOnly) {
    vhtest::TempDir dir(L"vh_sysinfo_test");
    const std::wstring path = dir.At(L"program.exe");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The file was opened without sharing, so the handle has to be closed before the later open
    // can succeed.
    CloseHandle(file);

    ASSERT_TRUE(OsFileGrantEveryone(path.c_str()));
    // Starts as true, so the check below passes only if a real list was found.
    bool nullDacl = true;
    const uint32_t access = EveryoneAccess(path, &nullDacl);
    EXPECT_FALSE(nullDacl);  // a null list would be full control for everyone
    EXPECT_EQ(access & (FILE_READ_DATA | FILE_EXECUTE), (uint32_t)(FILE_READ_DATA | FILE_EXECUTE));
    // Names the rights to write, delete or take control one by one, because the read and execute
    // masks contain others, such as reading attributes, that are allowed.
    const uint32_t forbidden = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                               FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                               WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    EXPECT_EQ(access & forbidden, 0u) << std::hex << access;
    // The file stays usable by its owner.
    file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    // Reading the list of a file that does not exist fails, and the function must report it.
    EXPECT_FALSE(OsFileGrantEveryone(dir.At(L"missing.exe").c_str()));
}

// The access a SID holds through the allow entries of an access list, and
// the rights of every allow entry together.
uint32_t AclAccess(PACL dacl, PSID sid, uint32_t* anyEntry) {
    *anyEntry = 0;
    uint32_t access = 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        // Deny entries and other types are passed over, so the result is what the allow entries
        // give, not the access Windows would finally compute.
        if (!GetAce(dacl, i, (void**)&header) || header->AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        auto* allowed = (ACCESS_ALLOWED_ACE*)header;
        *anyEntry |= allowed->Mask;
        if (EqualSid((PSID)&allowed->SidStart, sid))
            access |= allowed->Mask;
    }
    return access;
}

// The list the grant gives the file, read back from the file where the
// platform keeps file lists (Wine's files report a list made from their
// mode bits, whatever was set: there the merged list is checked as built).
TEST(SysInfo, GrantUsersGivesReadAndWriteOnly) {
    vhtest::TempDir dir(L"vh_sysinfo_test");
    const std::wstring path = dir.At(L"Vh.dat");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    PACL before = nullptr;
    PSECURITY_DESCRIPTOR beforeDescriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &before, nullptr, &beforeDescriptor),
              (DWORD)ERROR_SUCCESS);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID users = nullptr;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                         DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0, &users));
    // Records the rights someone held before the grant, as the base for the comparison at the end
    // of the loop.
    uint32_t anyBefore = 0;
    AclAccess(before, users, &anyBefore);

    void* merged = nullptr;
    // Merged from the list read before the file is changed, so both results start from the same
    // entries.
    ASSERT_TRUE(OsFileMergeUsersGrant(before, &merged));
    ASSERT_TRUE(OsFileGrantUsers(path.c_str()));
    PACL after = nullptr;
    PSECURITY_DESCRIPTOR afterDescriptor = nullptr;
    ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &after, nullptr, &afterDescriptor),
              (DWORD)ERROR_SUCCESS);
    uint32_t anyAfter = 0;
    // No entry for the group after a successful grant means that the platform did not keep the
    // list; the loop then looks at the merged list twice.
    const bool kept = AclAccess(after, users, &anyAfter) != 0;
    for (PACL dacl : {(PACL)merged, kept ? after : (PACL)merged}) {
        ASSERT_NE(dacl, nullptr);  // a null list would be full control for everyone
        uint32_t any = 0;
        const uint32_t access = AclAccess(dacl, users, &any);
        const uint32_t readWrite = FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA;
        EXPECT_EQ(access & readWrite, readWrite) << std::hex << access;
        EXPECT_EQ(access & (WRITE_DAC | WRITE_OWNER | DELETE | GENERIC_ALL), 0u)
            << std::hex << access;
        // The grant gives nobody a right to change the list or the owner
        // that nobody had before.
        EXPECT_EQ(any & (WRITE_DAC | WRITE_OWNER) & ~anyBefore, 0u) << std::hex << any;
    }
    // before and after point into their descriptors and go with them; merged is a separate block
    // that the test owns.
    FreeSid(users);
    LocalFree(merged);
    LocalFree(beforeDescriptor);
    LocalFree(afterDescriptor);
    // Opening for reading and writing shows that the new list has not shut out the account running
    // the test.
    file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);

    EXPECT_FALSE(OsFileGrantUsers(dir.At(L"missing.dat").c_str()));
}

}  // namespace
