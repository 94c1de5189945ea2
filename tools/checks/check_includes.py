#!/usr/bin/env python3
"""Keeps the include graph honest.

- Lower layers never include higher ones: base < engine < net < game.
- Inside base the same holds between its parts, lowest first: the runtime
  library's core (base/rtl), the platform layer's interface and core
  (base/os, base/os/win32, the host stand-ins), the compressor, ciphers and
  services (base/compress, base/crypt, base/services), the file front end and
  the archive (base/rtl/file, base/rtl/cmd, base/rtl/exe), and last the exe
  API and the installer (base/os/win32/exe, base/os/win32/install). The one
  cycle allowed is the one between the runtime library and the platform
  layer that base/rtl/CMakeLists.txt names: the runtime core is built on the
  platform layer's allocator and assertion report, and on the few other
  platform headers that RTL_PLATFORM_HEADERS lists.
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

# The parts of base, lowest first: (name, path prefixes or files). The first
# part whose entry matches a path decides; a path of base that none matches
# is unordered (a file added in a new folder must be placed here).
FILE_FRONT_END = ("base/rtl/file.h", "base/rtl/file.cpp", "base/rtl/cmd.h", "base/rtl/cmd.cpp",
                  "base/rtl/exe/",
                  # The native build's stand-in of the file front end.
                  "base/os/host/hostfile.h", "base/os/host/hostfile.cpp",
                  "base/os/host/hostfileid.cpp",
                  "base/os/host/hostarchive.cpp")
BASE_PARTS = [
    ("the file front end and archive", FILE_FRONT_END),
    ("the exe API and installer", ("base/os/win32/exe/", "base/os/win32/install/")),
    ("the runtime core", ("base/rtl/",)),
    ("the platform layer", ("base/os/",)),
    ("the compressor, ciphers and services", ("base/compress/", "base/crypt/", "base/services/")),
]
BASE_ORDER = ["the runtime core", "the platform layer", "the compressor, ciphers and services",
              "the file front end and archive", "the exe API and installer"]
# The platform headers the runtime core is built on (the allowed cycle
# between base_rtl and base_os_win32): the allocator and the assertion
# report, and the critical sections, the clock, the OS string conversions
# and the path calls that the log, handles, properties, strings and paths
# need.
RTL_PLATFORM_HEADERS = {"base/os/osalloc.h", "base/os/oserr.h", "base/os/oscritsect.h",
                        "base/os/osclock.h", "base/os/osstr.h", "base/os/ospath.h",
                        "base/os/osdebug.h"}
# Services that read and write their files through the file front end: the
# profiles (INI files on disk).
ABOVE_FILE_FRONT_END = {"base/services/profile.cpp"}


def base_part(rel):
    """The index in BASE_ORDER of the part of base a path belongs to, or None."""
    for name, entries in BASE_PARTS:
        for entry in entries:
            if rel == entry or (entry.endswith("/") and rel.startswith(entry)):
                return BASE_ORDER.index(name)
    return None


def base_order_problem(rel, own):
    """Why a file of base may not include the project header own, or None."""
    if not (rel.startswith("base/") and own.startswith("base/")):
        return None
    mine, theirs = base_part(rel), base_part(own)
    if mine is None:
        return f"{rel} belongs to no part of base (place it in BASE_PARTS)"
    if theirs is None:
        return f"{own} belongs to no part of base (place it in BASE_PARTS)"
    if theirs <= mine:
        return None
    if mine == BASE_ORDER.index("the runtime core") and own in RTL_PLATFORM_HEADERS:
        return None
    if rel in ABOVE_FILE_FRONT_END and theirs == BASE_ORDER.index("the file front end and archive"):
        return None
    return f"{BASE_ORDER[theirs]} above {BASE_ORDER[mine]}"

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
# The compiler's x86 instruction headers (GCC and Clang ship them; no
# operating system is behind them). Fast paths that choose instructions at
# run time by CPUID (base/rtl/cpu.h) use them beside their portable code.
COMPILER_HEADERS = {
    "cpuid.h", "immintrin.h", "x86intrin.h", "emmintrin.h", "tmmintrin.h", "smmintrin.h",
    "nmmintrin.h", "wmmintrin.h", "xmmintrin.h", "pmmintrin.h",
}
STANDARD_HEADERS = CXX_HEADERS | C_HEADERS | COMPILER_HEADERS

# Folders whose modules talk to the operating system (or stand in for it).
PLATFORM_FOLDERS = ("base/os/win32/", "base/os/host/", "engine/gr/dx9/", "engine/sound/ds/",
                    "engine/sound/artistry/win32/", "engine/sound/kit/win32/",
                    "game/net/cli/win32/", "net/diaglib/win32/")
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
            elif not is_exempt(rel):
                why = base_order_problem(rel, own)
                if why:
                    problems.append(f"{where} ({why})")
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
            "game/main/maincli.h", "base/os/osalloc.h", "base/os/oserr.h", "base/os/osreg.h",
            "base/os/exe.h", "base/rtl/file.h", "base/rtl/exe/filetable.h",
            "base/compress/cmpapi.h", "base/crypt/cptsha.h", "base/services/url.h",
            "base/os/win32/exe/exe_int.h", "base/os/ininstall.h", "base/newpart/thing.h"}
SELF_TEST = [
    ("base/rtl/str.cpp", "<windows.h>", 1),
    ("base/rtl/str.cpp", "<shlwapi.h>", 1),
    ("engine/event/evtime.cpp", "<textstor.h>", 1),
    ("engine/event/event.h", "<winuser.h>", 1),
    ("engine/event/event.h", "<Windows.h>", 1),
    ("base/services/url.cpp", "<zlib.h>", 1),
    ("base/rtl/str.cpp", "<pthread.h>", 1),
    ("base/rtl/str.cpp", "<x86intrin.h>", 0),
    ("base/rtl/str.cpp", "<cpuid.h>", 0),
    ("base/rtl/str.cpp", "<intrin.h>", 1),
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
    # The order inside base.
    ("base/rtl/str.cpp", '"base/os/osalloc.h"', 0),
    ("base/rtl/array.h", '"base/os/oserr.h"', 0),
    ("base/rtl/str.cpp", '"base/os/osreg.h"', 1),
    ("base/rtl/str.cpp", '"base/os/exe.h"', 1),
    ("base/rtl/str.cpp", '"base/compress/cmpapi.h"', 1),
    ("base/rtl/str.cpp", '"base/rtl/file.h"', 1),
    ("base/rtl/str.cpp", '"base/rtl/exe/filetable.h"', 1),
    ("base/rtl/str.cpp", '"base/os/win32/exe/exe_int.h"', 1),
    ("base/os/win32/osfile.cpp", '"base/rtl/array.h"', 0),
    ("base/os/win32/osfile.cpp", '"base/compress/cmpapi.h"', 1),
    ("base/os/win32/osfile.cpp", '"base/rtl/file.h"', 1),
    ("base/os/oserr.h", '"base/services/url.h"', 1),
    ("base/compress/cmpapi.cpp", '"base/os/oserr.h"', 0),
    ("base/services/url.cpp", '"base/crypt/cptsha.h"', 0),
    ("base/services/url.cpp", '"base/rtl/file.h"', 1),
    ("base/services/profile.cpp", '"base/rtl/file.h"', 0),
    ("base/services/profile.cpp", '"base/os/win32/exe/exe_int.h"', 1),
    ("base/crypt/cptapi.cpp", '"base/rtl/exe/filetable.h"', 1),
    ("base/rtl/file.cpp", '"base/rtl/exe/filetable.h"', 0),
    ("base/rtl/cmd.cpp", '"base/rtl/file.h"', 0),
    ("base/rtl/exe/exearchive.cpp", '"base/compress/cmpapi.h"', 0),
    ("base/rtl/exe/exearchive.cpp", '"base/os/win32/exe/exe_int.h"', 1),
    ("base/rtl/exe/exearchive.cpp", '"base/os/ininstall.h"', 0),
    ("base/os/host/hostfile.cpp", '"base/rtl/file.h"', 0),
    ("base/os/host/hostalloc.cpp", '"base/rtl/file.h"', 1),
    ("base/os/win32/exe/exefile.cpp", '"base/rtl/exe/filetable.h"', 0),
    ("base/os/win32/install/ininstall.cpp", '"base/crypt/cptsha.h"', 0),
    ("base/rtl/file_test.cpp", '"base/os/win32/exe/exe_int.h"', 0),
    ("base/rtl/str.cpp", '"base/newpart/thing.h"', 1),
    ("base/newpart/thing.cpp", '"base/rtl/array.h"', 1),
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
