#!/usr/bin/python3
"""The client against the test realm reaches the character selection:
play.sh runs the built client as an installation runs it (its own build, no
self-update), types the printed password into the login screen and presses
Return; the picture of its window, read back from the X server after the
client presented it, must show the selection as the realm's form places it:

- the game's window (1024 x 768);
- text ink on the buttons along the bottom (Log Out, Account, Delete, Play)
  and in the slot count, and the info panel's lines of the selected
  character (the login's current character is selected) one above the
  other;
- the cards along the bottom: the realm's three characters, each card's face
  the render target its figure is drawn into, standing out from the scene's
  ground colour.

The logs say that the realm sent the three characters and that the client
took them, and name no part or item of the figures that the client could
not use (undefined, of another profession, left out of the combine).

Usage: realm_select_screen_test.py BUILD       the build folder (BUILD/x86_64/Vh.exe)
       realm_select_screen_test.py --check PNG  exit 0 when the picture passes
"""
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))

WINDOW = (1024, 768)
# Where the realm's form "UiCharSelect" (gen_forms.py) puts things in a
# 1024 x 768 window: (left, top, right, bottom).
BUTTONS = {"Log Out": (16, 724, 136, 752), "Account": (144, 724, 264, 752), "Delete": (272, 724, 392, 752),
           "Play": (888, 724, 1008, 752)}
SLOT_COUNT = (704, 16, 1008, 36)
INFO = (40, 16, 316, 166)
# The cards' lower part, below the scene's figures and above the buttons.
CARDS = (0, 590, 1024, 700)
# Columns at the window's edge beside the cards: the scene's ground there.
GROUND_COLUMNS = (0, 40)


# Log lines of a figure's part or item the client cannot use.
COMPOSITE_FAULTS = ("is not defined", "Non-item composite", "is not compatible with character profession",
                    "left out of the combine")


def luma(pixel):
    r, g, b = pixel[:3]
    return (299 * r + 587 * g + 114 * b) // 1000


def region(image, box):
    left, top, right, bottom = box
    return [image.getpixel((x, y)) for y in range(top, bottom) for x in range(left, right)]


def ink(pixels):
    """Pixels bright enough to be letters."""
    return sum(1 for p in pixels if luma(p) >= 150)


def text_lines(image, box):
    """Bands of rows with letters in them: one per line of text."""
    left, top, right, bottom = box
    bands, inside = 0, False
    for y in range(top, bottom):
        lit = sum(1 for x in range(left, right) if luma(image.getpixel((x, y))) >= 150) >= 3
        if lit and not inside:
            bands += 1
        inside = lit
    return bands


def card_columns(image):
    """Runs of columns in the card strip whose pixels mostly differ from the
    ground: the card faces, left to right, as (first, last) columns."""
    left, top, right, bottom = CARDS
    # The ground: the commonest colour of the edge columns.
    counts = {}
    for x in range(*GROUND_COLUMNS):
        for y in range(top, bottom):
            pixel = image.getpixel((x, y))[:3]
            counts[pixel] = counts.get(pixel, 0) + 1
    ground = max(counts, key=counts.get)
    runs, start = [], None
    for x in range(left, right):
        off = sum(1 for y in range(top, bottom, 2)
                  if max(abs(a - b) for a, b in zip(image.getpixel((x, y))[:3], ground)) > 4)
        covered = off * 2 >= (bottom - top) // 3
        if covered and start is None:
            start = x
        elif not covered and start is not None:
            runs.append((start, x - 1))
            start = None
    if start is not None:
        runs.append((start, right - 1))
    return [r for r in runs if r[1] - r[0] >= 40]


def faults_of(path):
    """What the picture lacks of the character selection (empty: none)."""
    try:
        image = Image.open(path).convert("RGB")
    except OSError as error:
        return ["no picture: %s" % error]
    if image.size != WINDOW:
        return ["the window is %d x %d, not the game's %d x %d" % (image.size + WINDOW)]
    faults = []
    for name, box in BUTTONS.items():
        if ink(region(image, box)) < 20:
            faults.append("no text ink on the %s button %s" % (name, box))
    if ink(region(image, SLOT_COUNT)) < 20:
        faults.append("no slot count in %s" % (SLOT_COUNT,))
    # The name, the kind, the chapter, the level, the map and the
    # professions: lines one above the other.
    lines = text_lines(image, INFO)
    if lines < 4:
        faults.append("%d lines of info panel text in %s, not the character's lines" % (lines, INFO))
    cards = card_columns(image)
    # Neighbouring cards may touch: three faces fill at least three card
    # widths of columns.
    width = sum(b - a + 1 for a, b in cards)
    if not cards or width < 3 * 100:
        faults.append("the card faces cover %d columns of %s (runs %s), not three cards" % (width, CARDS, cards))
    return faults


def main(argv):
    if len(argv) == 2 and argv[0] == "--check":
        return 1 if faults_of(argv[1]) else 0
    if len(argv) != 1:
        sys.exit(__doc__)
    build = os.path.abspath(argv[0])
    work = tempfile.mkdtemp(prefix="vh-realm-select.")
    shot = os.path.join(work, "shot.png")
    realm_dir = os.path.join(build, "x86_64", "tools", "realm", "select")
    env = dict(os.environ, VH_REALM_DIR=realm_dir, VH_REALM_FRESH="1", VH_REALM_UPDATE="0", VH_LOGIN="1",
               VH_SCREENSHOT=shot,
               VH_SHOT_CHECK="%s %s --check" % (sys.executable, os.path.abspath(__file__)),
               VH_RUN_SECONDS=os.environ.get("VH_REALM_SCREEN_SECONDS", "150"),
               PYTHONDONTWRITEBYTECODE="1")
    env.pop("VH_DISPLAY", None)
    content = os.path.join(build, "x86_64", "tools", "realm", "content")
    if os.path.isfile(os.path.join(content, "content.json")):
        env["VH_REALM_CONTENT"] = content
    start = time.monotonic()
    run = subprocess.run([os.path.join(HERE, "play.sh"), build], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    print(run.stdout)
    print("realm_select_screen: the run took %.0f s" % (time.monotonic() - start))
    faults = []
    if run.returncode != 0:
        faults.append("play.sh ended with %d" % run.returncode)
    if "== the awaited picture after" not in run.stdout:
        faults.append("the character selection never showed")
    faults += faults_of(shot)
    with open(os.path.join(realm_dir, "client.log"), errors="replace") as f:
        client_log = f.read()
    with open(os.path.join(realm_dir, "realm.log"), errors="replace") as f:
        realm_log = f.read()
    if "Character list (3): Aldric Varn, Mira Holt, Tobin Ash" not in client_log:
        faults.append("the client's log does not name the three characters")
    if "sent the character list: 3 characters" not in realm_log:
        faults.append("the realm did not send the character list")
    # The figures' parts and the summaries' items: each one the composite
    # data defines, for the character's profession, and the combine takes.
    for line in client_log.splitlines():
        for sign in COMPOSITE_FAULTS:
            if sign in line:
                faults.append("the client's log: %s" % line.strip()[-160:])
    for fault in faults:
        print("realm_select_screen: FAULT: %s" % fault)
    if not faults:
        print("realm_select_screen: the character selection showed (%s)" % shot)
        os.unlink(shot)
        os.rmdir(work)
    else:
        print("realm_select_screen: the picture stays: %s" % shot)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
