// Internal to the system information module and its tests.
#pragma once

// Test seams: what the probes see of the machine. Test programs only; not
// thread-safe against a running OsGetSystemInfo.
struct SysInfoTestHooks {
    // The library a probe loads in place of the one it names ("setupapi.dll",
    // "wininet.dll", "d3d8.dll", "ddraw.dll"), so that a test can stand for a
    // machine without it (null: the named one).
    const char* (*library)(const char* name);
    // When set, OsHasDvdDrive asks the drives at drivePaths (driveCount of
    // them; none stands for a machine without optical drives) in place of
    // the ones SetupAPI lists.
    bool listDrives;
    const char* const* drivePaths;
    unsigned driveCount;
};
// Installs hooks (kept by pointer, with the paths they name: they must live
// while installed; null removes them).
void ISysInfoSetTestHooks(const SysInfoTestHooks* hooks);
