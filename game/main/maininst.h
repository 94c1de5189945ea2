// The install check of the start-up: whether this copy of the program runs,
// another one is started, or the install dialog decides.
#pragma once

#include <cstdint>

// 1: go on; 0: this instance must end. The start-up passes flags 0 (handed
// to the install dialog).
//   - No recorded install path, or a program file without the ".exe"
//     extension: 1.
//   - Unless "uninstall" was given: the installed program itself, or a copy
//     with its own data archive beside it, counts as installed: 1.
//   - Otherwise, with administrator rights (else 0, after the install layer
//     arranged an elevated re-run or said why not), the install dialog
//     decides: run the installed copy (started here; 0; when it is missing:
//     1), run this copy (1), uninstall (0), cancel (0).
// A recorded path that is not a valid full path is logged and counts as none.
int MainInstCheck(uint32_t flags);

// Whether the running program counts as installed (set by MainInstCheck).
uint32_t MainInstIsInstalled();
