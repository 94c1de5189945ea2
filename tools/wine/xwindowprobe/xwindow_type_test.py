#!/usr/bin/env python3
"""Types into a Wine window with tools/wine/xwindow.py and reads back what its
focused text field got (xwindowprobe.exe writes it when Return arrives):
once through XTEST and once as events sent to the window
(VH_XWINDOW_KEYS=send).

    xwindow_type_test.py WINE PROBE_EXE

Needs the X server of the Wine environment (DISPLAY); exits 77 (skipped)
without one.
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
XWINDOW = os.path.join(os.path.dirname(HERE), "xwindow.py")
# What a login types: capitals after small letters and back, digits, and
# the punctuation of account names.
TEXT = "Player@Realm.test_9-1 aB,Cd!#+=/:;x"


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def type_once(wine, probe, folder, mode):
    """What the probe's field got when typed into in this mode ("xtest" or
    "send"), or a failure's description."""
    out = os.path.join(folder, mode + ".txt")
    title = "VhTypeProbe " + mode
    process = subprocess.Popen([wine, probe, windows_path(out), title])
    try:
        if subprocess.call([sys.executable, XWINDOW, "wait", title, "60"]) != 0:
            return "no window titled %r in 60 s" % title
        env = dict(os.environ)
        env.pop("VH_XWINDOW_KEYS", None)
        if mode == "send":
            env["VH_XWINDOW_KEYS"] = "send"
        if subprocess.call([sys.executable, XWINDOW, "type", title, TEXT + "\\n"], env=env) != 0:
            return "xwindow.py type failed"
        code = process.wait(90)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    if code != 0:
        return "the probe ended with %d (1: nothing typed ended with Return)" % code
    with open(out, encoding="utf-8") as f:
        return f.read()


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    if not os.environ.get("DISPLAY"):
        print("xwindow_type_test: no X server (DISPLAY); skipped")
        return 77
    wine, probe = argv
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        for mode in ("xtest", "send"):
            start = time.monotonic()
            got = type_once(wine, probe, folder, mode)
            ok = got == TEXT
            failed |= not ok
            print("xwindow_type_test: %s: %s (%.1f s)%s" % (
                mode, "ok" if ok else "FAILED", time.monotonic() - start,
                "" if ok else ": got %r, typed %r" % (got, TEXT)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
