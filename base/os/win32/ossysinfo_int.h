// Internal to the system information module and its tests.
#pragma once

// Makes the probes load `replacement` in place of the library `name`
// ("setupapi.dll", "wininet.dll", "d3d8.dll", "ddraw.dll"), so that a test
// can stand for a machine without it; a null replacement restores the name.
// Test programs only; not thread-safe against a running OsGetSystemInfo.
void ISysInfoSetLibraryForTest(const char* name, const char* replacement);
