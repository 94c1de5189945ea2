// Process identity and small process-wide services: the Windows family, the
// command line captured at start-up, the program's data folder, the
// application's name and flags, and the single-instance check.
#pragma once

#include <cstdint>

// True on the Windows 9x family (the top bit of the version word). Chosen
// once; every file-system wrapper of the platform layer then uses the ANSI
// calls with names converted to the ANSI code page.
bool OsIsWin9x();

// The process's wide command line, captured at static initialisation (the
// ANSI one, converted, when the system gives no wide one). Lives until exit.
const wchar_t* OsGetCommandLine();

// Blanks characters [first, first + chars) of the command line (offsets into
// the text OsGetCommandLine returns) with spaces in every copy this process
// holds: the system's wide line (the process parameters' own, which
// GetCommandLineW returns and which other local processes can read until it
// is blanked), the ANSI line of GetCommandLineA, and the C runtime's copies
// of both; arguments of the C runtime's argument arrays equal to the blanked
// text (quotes left out) are emptied. A copy that does not hold the same
// line is left alone. For a secret such as a password: the caller blanks it
// once it has its own copy. False, and nothing changed, when the range is
// not inside the line.
bool OsBlankCommandLine(unsigned first, unsigned chars);

// Copies the data folder (crash log and minidump are written there) into dst.
// While none is set, the program's folder (with a trailing separator) becomes
// the data folder and is created. Any thread may call.
void AppGetDataDir(unsigned chars, wchar_t* dst);
// Sets the data folder and creates it, unless one is already set (later calls
// are ignored).
void AppSetDataDir(const wchar_t* path);

// The application's name (cut to 255 characters; "The application" until set)
// and flags, shown in the crash report.
void AppSetIdentity(const char* name, uint32_t flags);
uint32_t AppGetFlags();
const char* AppGetName();

// Makes sure only one instance named `name` runs, through the named mutex
// "ZQ-Mutex-Window-" + name (default security). Returns 0 when this process
// is, or has become, the only instance (it keeps the mutex until it ends).
// Returns 1 when another instance runs: *busy is 0 when its window (class
// name beginning "Brennick", title equal to name) was found and brought to
// the front, 1 when the other instance kept the mutex for 60 seconds without
// showing such a window.
int OsCheckSingleInstance(const char* name, int* busy);
