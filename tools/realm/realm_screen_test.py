#!/usr/bin/python3
"""The client's real start-up against the test realm reaches the login
screen: play.sh runs the built client as an installation runs it, from an
empty archive (the start-up download fetches the realm), and the picture of
its window, read back from the X server, must show the login screen:

- the game's window (1024 x 768), not the download step's (512 x 360);
- text ink in the login dialog: its labels "Account Name" and "Password"
  and the account name filled in by -email;
- the realm's pictures where the screen draws them: the logo (the realm's
  ATEX file: its ground colour and its lettering) and the message-of-the-day
  panel (the realm's DDS file: its ground colour).

The logs say that it came by the player's road: the client ran as the
installed copy (the download step not in install mode), updated itself to
the realm's newer build (the program file fetched, its signature checked,
the new build put in place and started, and that build found current), the
file servers were asked for the start-up base and the login client library.
A second run goes on from that installation: the password typed into the
login screen (VH_LOGIN=1), the client must take the account's character
list (its log's "Character list (3): ...") and go on to the character
selection; its window is closed 3 s later.
On both roads the client finds every file it opens: its log holds no line
of a missing file (a model that "could not be opened", a sound "not found",
an init file it "Failed to load", the effects file's "failed on file"), and
the realm's list of the ids it was asked for and does not hold is empty.

Usage: realm_screen_test.py BUILD       the build folder (BUILD/x86_64/Vh.exe)
       realm_screen_test.py --check PNG  exit 0 when the picture passes
       realm_screen_test.py --selected LOG PNG
                                         exit 0 once the client's log LOG has
                                         shown the character selection for 3 s
"""
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
import gen_images  # noqa: E402

WINDOW = (1024, 768)
# Where the login screen's form file (the realm's 96337) puts things in a
# 1024 x 768 window: (left, top, right, bottom).
DIALOG = (349, 288, 675, 545)
LABELS = {"Account Name": (380, 346, 482, 364), "Password": (380, 422, 450, 440),
          "the account name": (385, 370, 495, 386)}
LOGO = (262, 24, 762, 140)
MOTD = (30, 170, 318, 400)
GROUND = gen_images.GROUND[:3]
INK = gen_images.INK[:3]
TOLERANCE = 6  # the 16-bit colours of the block-compressed art
# The client's log line of the account's characters taken, once logged in.
SELECTED_LINE = "Vh warning: Character list (3): Aldric Varn, Mira Holt, Tobin Ash"
SELECTED_SECONDS = 3  # what the selection may still load before the window closes
# The client's log lines of a file it could not find or read.
MISSING_FILE_LINES = ("could not be opened", "not found", "Failed to load", "failed on file")


def near(pixel, colour, tolerance=TOLERANCE):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def luma(pixel):
    r, g, b = pixel[:3]
    return (299 * r + 587 * g + 114 * b) // 1000


def region(image, box):
    left, top, right, bottom = box
    return [image.getpixel((x, y)) for y in range(top, bottom) for x in range(left, right)]


def faults_of(path):
    """What the picture lacks of the login screen (empty: none)."""
    try:
        image = Image.open(path).convert("RGB")
    except OSError as error:
        return ["no picture: %s" % error]
    if image.size != WINDOW:
        return ["the window is %d x %d, not the game's %d x %d" % (image.size + WINDOW)]
    faults = []
    for name, box in LABELS.items():
        pixels = region(image, box)
        ink = sum(1 for p in pixels if luma(p) >= 180)
        dark = sum(1 for p in pixels if luma(p) < 180)
        # Letters: some bright pixels, and far more of the ground between them.
        if ink < 25 or dark < ink:
            faults.append("no text ink for %s in %s (%d bright of %d)" % (name, box, ink, len(pixels)))
    dialog = region(image, DIALOG)
    if sum(1 for p in dialog if luma(p) >= 180) < 300:
        faults.append("the login dialog %s holds little text" % (DIALOG,))
    logo = region(image, LOGO)
    ground = sum(1 for p in logo if near(p, GROUND))
    lettering = sum(1 for p in logo if near(p, INK, 24))
    if ground < len(logo) // 2 or lettering < 2000:
        faults.append("the realm's logo is not drawn in %s (%d ground, %d lettering of %d)"
                      % (LOGO, ground, lettering, len(logo)))
    motd = region(image, MOTD)
    if sum(1 for p in motd if near(p, GROUND)) < len(motd) * 9 // 10:
        faults.append("the message-of-the-day panel %s is not the realm's ground colour" % (MOTD,))
    return faults


def missing_files(client_log, play_output):
    """The files the client missed on the road: its log's lines of a
    missing file, and the ids the realm says it was asked for and lacks."""
    faults = ["the client missed a file: %s" % line.strip()
              for line in client_log.splitlines()
              if "Vh " in line and any(text in line for text in MISSING_FILE_LINES)]
    listed = [line for line in play_output.splitlines()
              if line.startswith("Files the client asked for that the realm does not hold: ")]
    if len(listed) != 1:
        faults.append("play.sh did not print the realm's list of ids it does not hold")
    elif not listed[0].endswith(": none"):
        faults.append(listed[0])
    return faults


def selected_for_a_while(log_path):
    """True once the client's log has held the character list's line for
    SELECTED_SECONDS (a stamp file beside the log marks the first sight)."""
    try:
        with open(log_path, errors="replace") as f:
            text = f.read()
    except OSError:
        return False
    if SELECTED_LINE not in text:
        return False
    stamp = log_path + ".selected"
    if not os.path.exists(stamp):
        open(stamp, "w").close()
    return time.time() - os.path.getmtime(stamp) >= SELECTED_SECONDS


def run_play(build, env):
    run = subprocess.run([os.path.join(HERE, "play.sh"), build], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True)
    print(run.stdout)
    return run


def read_logs(realm_dir):
    with open(os.path.join(realm_dir, "client.log"), errors="replace") as f:
        client_log = f.read()
    with open(os.path.join(realm_dir, "realm.log"), errors="replace") as f:
        realm_log = f.read()
    return client_log, realm_log


def select_faults(build, env, realm_dir, shot):
    """The second road: from the login screen of the installation the first
    run left, logged in, to the character selection (its picture in shot)."""
    client_log_path = os.path.join(realm_dir, "client.log")
    stamp = client_log_path + ".selected"
    if os.path.exists(stamp):
        os.unlink(stamp)
    env = dict(env, VH_LOGIN="1", VH_SCREENSHOT=shot,
               VH_SHOT_CHECK="%s %s --selected %s" % (sys.executable, os.path.abspath(__file__),
                                                      client_log_path))
    env.pop("VH_REALM_FRESH", None)
    run = run_play(build, env)
    faults = []
    if run.returncode != 0:
        faults.append("the logged-in run: play.sh ended with %d" % run.returncode)
    if "== the awaited picture after" not in run.stdout:
        faults.append("the logged-in run never took the character list (%r)" % SELECTED_LINE)
    client_log, _ = read_logs(realm_dir)
    faults += ["the logged-in run: " + f for f in missing_files(client_log, run.stdout)]
    if os.path.exists(stamp):
        os.unlink(stamp)
    return faults


def main(argv):
    if len(argv) == 2 and argv[0] == "--check":
        return 1 if faults_of(argv[1]) else 0
    if len(argv) == 3 and argv[0] == "--selected":
        return 0 if selected_for_a_while(argv[1]) else 1
    if len(argv) != 1:
        sys.exit(__doc__)
    build = os.path.abspath(argv[0])
    work = tempfile.mkdtemp(prefix="vh-realm-screen.")
    shot = os.path.join(work, "shot.png")
    realm_dir = os.path.join(build, "x86_64", "tools", "realm", "screen")
    env = dict(os.environ, VH_REALM_DIR=realm_dir, VH_REALM_FRESH="1", VH_SCREENSHOT=shot,
               VH_SHOT_CHECK="%s %s --check" % (sys.executable, os.path.abspath(__file__)),
               VH_RUN_SECONDS=os.environ.get("VH_REALM_SCREEN_SECONDS", "150"),
               PYTHONDONTWRITEBYTECODE="1")
    env.pop("VH_DISPLAY", None)
    # The content the build made (realm_content_data), when it is there.
    content = os.path.join(build, "x86_64", "tools", "realm", "content")
    if os.path.isfile(os.path.join(content, "content.json")):
        env["VH_REALM_CONTENT"] = content
    start = time.monotonic()
    run = run_play(build, env)
    print("realm_screen: the run took %.0f s" % (time.monotonic() - start))
    faults = []
    if run.returncode != 0:
        faults.append("play.sh ended with %d" % run.returncode)
    if "== the awaited picture after" not in run.stdout:
        faults.append("the login screen never showed")
    faults += faults_of(shot)
    client_log, realm_log = read_logs(realm_dir)
    if "Vh diagnostic: Download step (install mode 0," not in client_log:
        faults.append("the client's log does not show the installed copy's download step")
    for line in ("Vh diagnostic: Download step: fetching program file 381361",
                 "Vh warning: Download step: program file 381361 verified",
                 "is the new build, started",
                 "Vh diagnostic: Download step: this build is the current one (program file 381361)"):
        if line not in client_log:
            faults.append("the client's log does not show the self-update: %r" % line)
    for file_id in (1070, 376457, 381361):
        if "request for file %d " % file_id not in realm_log:
            faults.append("the file servers were not asked for file %d" % file_id)
    faults += missing_files(client_log, run.stdout)
    start = time.monotonic()
    selected = os.path.join(work, "selected.png")
    faults += select_faults(build, env, realm_dir, selected)
    print("realm_screen: the logged-in run took %.0f s" % (time.monotonic() - start))
    for fault in faults:
        print("realm_screen: FAULT: %s" % fault)
    if not faults:
        print("realm_screen: the login screen showed (%s), then the character list" % shot)
        for path in (shot, selected):
            if os.path.exists(path):
                os.unlink(path)
        os.rmdir(work)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
