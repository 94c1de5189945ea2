#!/usr/bin/env python3
"""Keeps the include graph honest.

- Lower layers never include higher ones: base < engine < net < game.
- Platform headers stay behind their seams: Windows headers only in the
  platform layer and the back ends that must talk to the OS; Direct3D only in
  the Direct3D back end. Tests, benchmarks and test support may use them.

Usage: check_includes.py <source root>. Prints each violation; exit code 1 if any.
"""
import os
import re
import sys

LAYERS = ["base", "engine", "net", "game"]

WINDOWS_HEADERS = {
    "windows.h", "winsock.h", "winsock2.h", "ws2tcpip.h", "mmsystem.h", "shlobj.h",
    "shellapi.h", "commctrl.h", "imm.h", "msctf.h", "dbghelp.h", "imagehlp.h",
    "setupapi.h", "wininet.h", "objbase.h", "ole2.h", "dsound.h", "ddraw.h",
    "gdiplus.h", "d3d9.h", "d3d8.h", "winreg.h", "process.h", "tlhelp32.h",
}
DIRECT3D_HEADERS = {"d3d9.h", "d3d9types.h", "d3d9caps.h"}
SOUND_HEADERS = {"dsound.h"}

# Folders whose modules talk to the operating system.
WINDOWS_FOLDERS = ("base/os/win32/", "engine/gr/dx9/", "engine/sound/ds/")

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".cpp", ".inl")
SKIP_DIRS = {"build", ".git", ".ci", "tools", "cmake"}


def is_exempt(rel):
    name = os.path.basename(rel)
    return (rel.startswith(("bench/", "testsupport/", "fuzz/"))
            or name.endswith(("_test.cpp", "_test.h")))


def check_file(rel, text):
    problems = []
    layer = rel.split("/", 1)[0]
    for number, line in enumerate(text.splitlines(), 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        target = m.group(1)
        header = target.lower().rsplit("/", 1)[-1]
        where = f"{rel}:{number}: includes {target}"
        top = target.split("/", 1)[0]
        if layer in LAYERS and top in LAYERS and LAYERS.index(top) > LAYERS.index(layer):
            problems.append(f"{where} (a higher layer)")
        if is_exempt(rel):
            continue
        if header in DIRECT3D_HEADERS and not rel.startswith("engine/gr/dx9/"):
            problems.append(f"{where} (Direct3D outside engine/gr/dx9)")
        elif header in SOUND_HEADERS and not rel.startswith("engine/sound/"):
            problems.append(f"{where} (DirectSound outside engine/sound)")
        elif header in WINDOWS_HEADERS and not rel.startswith(WINDOWS_FOLDERS):
            problems.append(f"{where} (a platform header outside the platform layer)")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    problems = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP_DIRS and not d.startswith(".")]
        for name in files:
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                problems += check_file(rel, f.read())
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
