// The install-folder chooser: proposes a default install folder, lets the
// user pick another in a dialog with a tree of the file-system folders, and
// validates the choice (the folder can be created and written, and its
// volume has enough free space). Every proposed folder ends in the localized
// game name (base/os/ininstall.h).
//
// Threads: the thread that owns the native windows (oswindow.h).
#pragma once

#include <cstdint>

#include "base/os/osinput.h"

// Runs the modal chooser, owned by the current native window, with path as
// the initial text. True when the user confirmed a valid folder (path
// receives it), false on cancel. Asserts "path", "chars" and, when the
// dialog cannot be created, "result != -1".
bool InFolderChoose(unsigned chars, wchar_t* path);

// The proposed install folder: the recorded install's folder; else the
// running program's folder unless it is the setup program ("VhSetup.exe",
// "VhSetupFull.exe"); else Program Files, then Documents, + the game name
// when writable there; else the system's "ProgramFilesDir" + the game name
// when writable; else "C:\" + the game name. Asserts "chars", "directory"
// and "*IInStrGetLocalizedGameName()".
void InGetDefaultInstallFolder(unsigned chars, wchar_t* directory);

// True when the folder is acceptable; path becomes its full form. Otherwise
// shows the problem in a message box owned by `owner` (null: the current
// native window) and returns false. Folders created only for the test are
// removed again.
bool InFolderCheck(OsWindowHandle owner, unsigned chars, wchar_t* path);

// Creates the folder (every level) and a delete-on-close test file in it.
// Returns 0, with path made full, or the system error code (3 for an empty
// path). created receives the full path tested, or "" when it could not be
// formed; the caller removes the folders the test made. created holds
// `chars` characters.
uint32_t InFolderTestWritable(unsigned chars, wchar_t* path, wchar_t* created);
