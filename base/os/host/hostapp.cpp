// Program identity and the shell for the native build: a fixed stand-in
// path, so that code deriving folders from the program's location gets a
// well-formed one, and no browser.
#include "base/os/ospath.h"

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/osshell.h"

void PathGetProgramFileName(wchar_t* dst, unsigned dstChars) {
    ASSERT(dst);
    ASSERT(dstChars);
    static const wchar_t PROGRAM[] = L"C:\\Varnholt\\Vh.exe";
    unsigned i = 0;
    for (; i + 1 < dstChars && PROGRAM[i]; ++i)
        dst[i] = PROGRAM[i];
    dst[i] = 0;
}

// There is no browser to hand an address to.
bool OsShellOpenUrl(const wchar_t*) {
    return false;
}

// The program's own command line: its path and no arguments.
const wchar_t* OsGetCommandLine() {
    return L"\"C:\\Varnholt\\Vh.exe\"";
}

// Nothing of that line is secret; only the range is checked.
bool OsBlankCommandLine(unsigned first, unsigned chars) {
    unsigned length = 0;
    for (const wchar_t* p = OsGetCommandLine(); *p; ++p)
        ++length;
    return first <= length && chars <= length - first;
}
