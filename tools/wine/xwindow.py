#!/usr/bin/env python3
"""Looks at and types into an X window found by a text of its title, as a
person at the screen would (the run command's screenshot and scripted
login).

    xwindow.py shot TITLE FILE      saves the window's pixels as a PNG
                                    (ImageMagick's import of that window)
    xwindow.py type TITLE TEXT      moves the pointer into the window and
                                    types TEXT, then Return when the text
                                    ends with "\\n" (letters, digits and
                                    the punctuation of a US keyboard)
    xwindow.py click TITLE X Y      moves the pointer to X, Y of the window
                                    and clicks the left button (XTEST only)
    xwindow.py wait TITLE SECONDS   waits until such a window is mapped
    xwindow.py geometry TITLE       prints "X Y WIDTH HEIGHT" of the window

Keys go through the XTEST extension (libXtst) where the X server and the
library have it, as real key presses (the pointer moved into the window
first: Wine's unmanaged windows take the keyboard where the pointer is);
else, or with VH_XWINDOW_KEYS=send, as events sent to the window.
tools/wine/xwindowprobe checks that both reach a Wine window's focused field.
Exit code 0 on success, 1 when no window has the title, 2 on bad usage.
"""
import ctypes
import ctypes.util
import os
import subprocess
import sys
import time

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("wine",)]
from xclose import windows, x11  # noqa: E402


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class KeyEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int),
                ("y", ctypes.c_int), ("x_root", ctypes.c_int), ("y_root", ctypes.c_int),
                ("state", ctypes.c_uint), ("keycode", ctypes.c_uint), ("same_screen", ctypes.c_int)]


class Event(ctypes.Union):
    _fields_ = [("key", KeyEvent), ("pad", ctypes.c_long * 24)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
x11.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                      ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                      ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]

try:
    xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                          ctypes.c_ulong]
    xtst.XTestQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 4
except OSError:
    xtst = None

# Keysym names of the characters that are not their own name.
KEYSYM_NAMES = {" ": "space", "-": "minus", "_": "underscore", ".": "period", "@": "at",
                ",": "comma", "!": "exclam", "#": "numbersign", "+": "plus", "=": "equal",
                "/": "slash", ":": "colon", ";": "semicolon", "\n": "Return"}
SHIFTED = set('_@!#+:~ABCDEFGHIJKLMNOPQRSTUVWXYZ"$%^&*()<>?{}|')


def open_display():
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("xwindow.py: cannot open the X display")
    return display


def find(display, title):
    """The first mapped window whose title contains title, or None."""
    root = x11.XDefaultRootWindow(display)
    for window in windows(display, root):
        name = ctypes.c_char_p()
        if not x11.XFetchName(display, window, ctypes.byref(name)) or not name.value:
            continue
        found = title in name.value.decode("utf-8", "replace")
        x11.XFree(name)
        attributes = WindowAttributes()
        if found and x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)) \
                and attributes.map_state == 2 and attributes.width > 1:
            return window
    return None


def geometry(display, window):
    attributes = WindowAttributes()
    x11.XGetWindowAttributes(display, window, ctypes.byref(attributes))
    x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
    x11.XTranslateCoordinates(display, window, x11.XDefaultRootWindow(display), 0, 0,
                              ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
    return x.value, y.value, attributes.width, attributes.height


def has_xtest(display):
    if xtst is None:
        return False
    values = [ctypes.c_int() for _ in range(4)]
    return bool(xtst.XTestQueryExtension(display, *[ctypes.byref(v) for v in values]))


def keycode(display, name):
    sym = x11.XStringToKeysym(name.encode())
    return x11.XKeysymToKeycode(display, sym) if sym else 0


def send_key(display, window, code, kind, shift_held):
    """A KeyPress (2) or KeyRelease (3) sent to the window."""
    event = Event()
    event.key.type = kind
    event.key.window = window
    event.key.root = x11.XDefaultRootWindow(display)
    event.key.keycode = code
    event.key.state = 1 if shift_held else 0
    event.key.same_screen = 1
    x11.XSendEvent(display, window, 1, 1 << kind - 2, ctypes.byref(event))


def type_text(display, window, text):
    x, y, width, height = geometry(display, window)
    use_xtest = has_xtest(display) and os.environ.get("VH_XWINDOW_KEYS", "") != "send"
    if use_xtest:
        # The keyboard follows the pointer while no window manager sets a focus.
        xtst.XTestFakeMotionEvent(display, -1, x + width // 2, y + height // 2, 0)
        x11.XSync(display, 0)
        time.sleep(0.2)
    shift = keycode(display, "Shift_L")
    for ch in text:
        code = keycode(display, KEYSYM_NAMES.get(ch, ch))
        if not code:
            sys.exit("xwindow.py: no key for %r" % ch)
        shifted = ch in SHIFTED
        if use_xtest:
            if shifted:
                xtst.XTestFakeKeyEvent(display, shift, 1, 0)
            xtst.XTestFakeKeyEvent(display, code, 1, 0)
            xtst.XTestFakeKeyEvent(display, code, 0, 0)
            if shifted:
                xtst.XTestFakeKeyEvent(display, shift, 0, 0)
        else:
            # Wine takes Shift from its own key state, not from the event's
            # state field: the Shift key goes down and up around the key.
            keys = [(shift, 2), (code, 2), (code, 3), (shift, 3)] if shifted else [(code, 2), (code, 3)]
            for key, kind in keys:
                send_key(display, window, key, kind, shifted and key != shift)
        x11.XSync(display, 0)
        time.sleep(0.03)


def click(display, window, at_x, at_y):
    """A left click at (at_x, at_y) of the window; False without XTEST."""
    if not has_xtest(display):
        return False
    x, y, _, _ = geometry(display, window)
    xtst.XTestFakeMotionEvent(display, -1, x + at_x, y + at_y, 0)
    x11.XSync(display, 0)
    time.sleep(0.2)
    for down in (1, 0):
        xtst.XTestFakeButtonEvent(display, 1, down, 0)
        x11.XSync(display, 0)
        time.sleep(0.05)
    return True


def main(argv):
    if len(argv) < 2 or argv[0] not in ("shot", "type", "click", "wait", "geometry"):
        print(__doc__, file=sys.stderr)
        return 2
    display = open_display()
    try:
        op, title = argv[0], argv[1]
        if op == "wait":
            deadline = time.monotonic() + float(argv[2] if len(argv) > 2 else 30)
            while find(display, title) is None:
                if time.monotonic() > deadline:
                    return 1
                time.sleep(0.1)
            return 0
        window = find(display, title)
        if window is None:
            print("xwindow.py: no window titled %r" % title, file=sys.stderr)
            return 1
        if op == "geometry":
            print("%d %d %d %d" % geometry(display, window))
        elif op == "click":
            if len(argv) != 4:
                return 2
            if not click(display, window, int(argv[2]), int(argv[3])):
                print("xwindow.py: the X server has no XTEST", file=sys.stderr)
                return 1
        elif op == "shot":
            if len(argv) != 3:
                return 2
            # A window destroyed while import reads it can leave import
            # waiting for ever.
            try:
                return subprocess.call(["import", "-silent", "-window", "0x%x" % window, argv[2]],
                                       timeout=30)
            except subprocess.TimeoutExpired:
                print("xwindow.py: the window could not be read (gone?)", file=sys.stderr)
                return 1
        elif op == "type":
            if len(argv) != 3:
                return 2
            type_text(display, window, argv[2].replace("\\n", "\n"))
        return 0
    finally:
        x11.XCloseDisplay(display)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
