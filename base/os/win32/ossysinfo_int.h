// Internal to the system information module and its tests.
#pragma once

// Makes the probes load `replacement` in place of the library `name`
// ("setupapi.dll", "wininet.dll", "d3d8.dll", "ddraw.dll"), so that a test
// can stand for a machine without it; a null replacement restores the name.
// Test programs only; not thread-safe against a running OsGetSystemInfo.
void ISysInfoSetLibraryForTest(const char* name, const char* replacement);

// Makes OsHasDvdDrive ask the drives at these interface paths (count of
// them; none stands for a machine without optical drives) in place of the
// ones SetupAPI lists; set false goes back to SetupAPI. The paths must live
// until then. Test programs only.
void ISysInfoSetDrivesForTest(const char* const* devicePaths, unsigned count, bool set);
