#!/usr/bin/env python3
"""Keeps the include graph honest.

- Lower layers never include higher ones: base < engine < net < game.
- Every header that is neither the project's own nor one of the C and C++
  standard libraries (Windows, POSIX, compiler, third-party headers) stays
  behind its seam: only the platform layers (base/os/win32, the host
  stand-ins in base/os/host) and the back ends that must talk to the OS
  include one; Direct3D 9 only the Direct3D back end, DirectSound only the
  sound back end. Tests, benchmarks and test support may use any.

A project header is one that exists in the tree, named from the root
("base/rtl/array.h") or beside the including file.

Usage: check_includes.py <source root>. Prints each violation; exit code 1 if
any. The checker tests itself on a small made-up tree first (exit code 2 if
it misjudges one of those cases).
"""
import os
import re
import sys

LAYERS = ["base", "engine", "net", "game"]

# The C++ standard library (through C++23) and its C compatibility headers.
CXX_HEADERS = {
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "charconv",
    "chrono", "codecvt", "compare", "complex", "concepts", "condition_variable",
    "coroutine", "deque", "exception", "execution", "expected", "filesystem", "flat_map",
    "flat_set", "format", "forward_list", "fstream", "functional", "future", "generator",
    "initializer_list", "iomanip", "ios", "iosfwd", "iostream", "istream", "iterator",
    "latch", "limits", "list", "locale", "map", "mdspan", "memory", "memory_resource",
    "mutex", "new", "numbers", "numeric", "optional", "ostream", "print", "queue",
    "random", "ranges", "ratio", "regex", "scoped_allocator", "semaphore", "set",
    "shared_mutex", "source_location", "span", "spanstream", "sstream", "stack",
    "stacktrace", "stdexcept", "stdfloat", "stop_token", "streambuf", "string",
    "string_view", "strstream", "syncstream", "system_error", "thread", "tuple",
    "type_traits", "typeindex", "typeinfo", "unordered_map", "unordered_set", "utility",
    "valarray", "variant", "vector", "version",
    "cassert", "cctype", "cerrno", "cfenv", "cfloat", "cinttypes", "climits", "clocale",
    "cmath", "csetjmp", "csignal", "cstdarg", "cstddef", "cstdint", "cstdio", "cstdlib",
    "cstring", "ctime", "cuchar", "cwchar", "cwctype",
}
# The C standard library (through C23).
C_HEADERS = {
    "assert.h", "complex.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h",
    "iso646.h", "limits.h", "locale.h", "math.h", "setjmp.h", "signal.h", "stdalign.h",
    "stdarg.h", "stdatomic.h", "stdbit.h", "stdbool.h", "stdckdint.h", "stddef.h",
    "stdint.h", "stdio.h", "stdlib.h", "stdnoreturn.h", "string.h", "tgmath.h",
    "threads.h", "time.h", "uchar.h", "wchar.h", "wctype.h",
}
STANDARD_HEADERS = CXX_HEADERS | C_HEADERS

# Folders whose modules talk to the operating system (or stand in for it).
PLATFORM_FOLDERS = ("base/os/win32/", "base/os/host/", "engine/gr/dx9/", "engine/sound/ds/")
# The renderer's Direct3D 9. Older DirectX headers are platform headers: the
# system report probes them for the installed version.
DIRECT3D = re.compile(r"^(d3d9|d3dx9)")
DIRECT3D_FOLDER = "engine/gr/dx9/"
DIRECTSOUND = re.compile(r"^dsound")
DIRECTSOUND_FOLDER = "engine/sound/"

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".hh", ".cpp", ".cc", ".c", ".inl", ".inc")
SKIP_DIRS = {"build", ".git", ".ci", "tools", "cmake"}


def is_exempt(rel):
    name = os.path.basename(rel)
    return (rel.startswith(("bench/", "testsupport/", "fuzz/"))
            or name.endswith(("_test.cpp", "_test.h")))


def project_header(rel, target, quoted, exists):
    """The root-relative path of the project header an include names, or None.
    The build searches the root; a quoted name is looked up beside the
    including file first."""
    candidates = [target]
    if quoted:
        candidates.insert(0, os.path.join(os.path.dirname(rel), target))
    for candidate in candidates:
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if not candidate.startswith("../") and exists(candidate):
            return candidate
    return None


def check_file(rel, text, exists):
    """The violations of one file; exists(path) tells whether a root-relative
    path is a file of the project."""
    problems = []
    layer = rel.split("/", 1)[0]
    for number, line in enumerate(text.splitlines(), 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        target = m.group(2)
        where = f"{rel}:{number}: includes {target}"
        quoted = m.group(1) == '"'
        own = project_header(rel, target, quoted, exists)
        if own is not None:
            top = own.split("/", 1)[0]
            if layer in LAYERS and top in LAYERS and LAYERS.index(top) > LAYERS.index(layer):
                problems.append(f"{where} (a higher layer)")
            continue
        if target in STANDARD_HEADERS:
            continue
        if is_exempt(rel):
            continue
        header = target.lower().rsplit("/", 1)[-1]
        if DIRECT3D.match(header):
            if not rel.startswith(DIRECT3D_FOLDER):
                problems.append(f"{where} (Direct3D outside {DIRECT3D_FOLDER})")
        elif DIRECTSOUND.match(header):
            if not rel.startswith(DIRECTSOUND_FOLDER):
                problems.append(f"{where} (DirectSound outside {DIRECTSOUND_FOLDER})")
        elif not rel.startswith(PLATFORM_FOLDERS):
            kind = "a project header that does not exist" if quoted else \
                "neither a project header nor a C or C++ standard header"
            problems.append(f"{where} ({kind}, outside the platform layer)")
    return problems


# (file, included header, number of violations expected) over a made-up tree
# holding the files of EXISTING.
EXISTING = {"base/rtl/array.h", "base/rtl/str_int.h", "engine/event/event.h",
            "game/main/maincli.h"}
SELF_TEST = [
    ("base/rtl/str.cpp", "<windows.h>", 1),
    ("base/rtl/str.cpp", "<shlwapi.h>", 1),
    ("engine/event/evtime.cpp", "<textstor.h>", 1),
    ("engine/event/event.h", "<winuser.h>", 1),
    ("engine/event/event.h", "<Windows.h>", 1),
    ("base/services/url.cpp", "<zlib.h>", 1),
    ("base/rtl/str.cpp", "<pthread.h>", 1),
    ("base/rtl/str.cpp", "<x86intrin.h>", 1),
    ("base/rtl/str.cpp", '"base/rtl/gone.h"', 1),
    ("base/rtl/str.cpp", '"stdio.h"', 0),
    ("base/rtl/str.cpp", '"windows.h"', 1),
    ("base/rtl/str.cpp", "<str_int.h>", 1),
    ("base/rtl/str.cpp", "<vector>", 0),
    ("base/rtl/str.cpp", "<cstdint>", 0),
    ("base/rtl/str.cpp", "<stdio.h>", 0),
    ("base/rtl/str.cpp", '"base/rtl/array.h"', 0),
    ("base/rtl/str.cpp", '"str_int.h"', 0),
    ("base/rtl/str.cpp", '"engine/event/event.h"', 1),
    ("engine/event/event.cpp", '"game/main/maincli.h"', 1),
    ("game/main/maincli.cpp", '"engine/event/event.h"', 0),
    ("base/os/win32/osapp.cpp", "<windows.h>", 0),
    ("base/os/win32/exe/exemain.cpp", "<mmsystem.h>", 0),
    ("base/os/host/hostcritsect.cpp", "<pthread.h>", 0),
    ("base/os/win32/osapp.cpp", "<d3d9.h>", 1),
    ("base/os/win32/osapp.cpp", "<d3d9types.h>", 1),
    ("base/os/win32/ossysinfo.cpp", "<d3d8.h>", 0),
    ("engine/event/event.cpp", "<d3d8.h>", 1),
    ("engine/gr/dx9/dx9device.cpp", "<d3d9.h>", 0),
    ("engine/gr/dx9/dx9device.cpp", "<windows.h>", 0),
    ("engine/sound/ds/dsdevice.cpp", "<dsound.h>", 0),
    ("base/os/win32/osapp.cpp", "<dsound.h>", 1),
    ("base/rtl/str_test.cpp", "<windows.h>", 0),
    ("testsupport/tempdir.cpp", "<windows.h>", 0),
    ("bench/bench_crc.cpp", "<zlib.h>", 0),
    ("base/rtl/str_test.cpp", '"engine/event/event.h"', 1),
]


def self_test():
    failures = []
    for rel, header, expected in SELF_TEST:
        for line in (f"#include {header}", f"  #  include {header}  // why"):
            found = check_file(rel, line + "\n", lambda p: p in EXISTING)
            if len(found) != expected:
                failures.append(f"{rel}: '{line}' gave {found or 'nothing'}, "
                                f"expected {expected} violation(s)")
    if check_file("base/rtl/str.cpp", "// #include <windows.h>\n", lambda p: False):
        failures.append("a commented-out include counted")
    return failures


def main():
    failures = self_test()
    if failures:
        print("check_includes.py misjudges its own cases:")
        for f in failures:
            print("  " + f)
        return 2
    root = sys.argv[1] if len(sys.argv) > 1 else "."

    def exists(rel):
        return os.path.isfile(os.path.join(root, rel))

    problems = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP_DIRS and not d.startswith(".")]
        for name in files:
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                problems += check_file(rel, f.read(), exists)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
