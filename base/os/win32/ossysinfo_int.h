// Internal to the system information module, the crash report and their
// tests.
#pragma once

#include "base/os/ossysinfo.h"

// Fills the fields of the record that the processor and the system version
// give (processor count, features, signature and vendor; Windows major and
// minor version) with the values OsGetSystemInfo gives them, and leaves the
// others as they are. Loads no library, measures no clock and raises no
// priority: the crash report calls it in a process that has failed, where
// starting Direct3D and the other probes took seconds and could hang.
void ISysInfoGetProcessorAndVersion(OsSystemInfo* info);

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

// The access list of OsFileGrantUsers: oldDacl (an ACL, may be null) with
// the grant to BUILTIN\Users merged in, in *newDacl (an ACL for LocalFree).
// False (and logged) when it cannot be built.
bool OsFileMergeUsersGrant(void* oldDacl, void** newDacl);
