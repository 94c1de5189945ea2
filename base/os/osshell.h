// Handing a web address to the user's browser through the shell.
#pragma once

// Asks the shell to open `address` with the verb "open" and the default show
// state (the user's browser, for a web address); through the ANSI call, with
// the address converted to the ANSI code page, on the Windows 9x family.
// Returns true when the shell accepted the request; a refusal is logged with
// the shell's error. The shell starts whatever handler the address's scheme
// names: callers pass only addresses they have checked (UrlOpenW allows only
// http and https). Asserts "address". Any thread may call; the call may
// block while the shell starts the handler.
bool OsShellOpenUrl(const wchar_t* address);
