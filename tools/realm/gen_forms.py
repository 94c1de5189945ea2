"""The UI's form file: an INI-style profile in UTF-16 with its byte-order
mark and CRLF line ends. One section per form (the form's name), key DefSize
= width,height, and one key per control: name = x,y,w,h,letters,minW,minH
(top-down design units; letters B, L, R, T anchor the control to the bottom,
left, right and top edges, S makes it relative to the screen)."""
import os
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("content",)]
import make_ui_art  # noqa: E402  (the toolkit's group header form)

# The landed screens: the pre-game frame with the login screen and the
# download status, the login screen, the login dialog and its login page,
# the password dialog of a lapsed session and the root's system buttons.
# Design size 1024 x 768 for screens; dialogs at their own size, centred.
FORMS = [
    ("UiRoot", (1024, 768), [
        ("BtnMin", (952, 4, 20, 20, "RT")),
        ("BtnRestore", (976, 4, 20, 20, "RT")),
        ("BtnExit", (1000, 4, 20, 20, "RT")),
        ("Game", (0, 0, 1024, 768, "LRTB")),
    ]),
    ("UiPregame", (1024, 768), [
        ("ActFrLogin", (0, 0, 1024, 768, "LRTB")),
        ("DnStat", (8, 736, 320, 24, "LB")),
    ]),
    ("ActFrLogin", (1024, 768), [
        ("Login", (352, 300, 320, 240, "")),
        ("Eula", (212, 134, 600, 500, "")),
        ("OptionsBtn", (904, 716, 104, 28, "RB")),
        ("BottomBar", (0, 704, 1024, 64, "LRB")),
        ("HideUi", (8, 8, 24, 24, "LT")),
        ("Motd", (24, 160, 300, 420, "LT")),
    ]),
    ("ActDlgLogin", (320, 240), [
        ("Login", (16, 36, 288, 132, "LRT")),
        ("BtnLogin", (110, 176, 100, 28, "T")),
        ("BtnCreate", (16, 210, 140, 20, "LT")),
        ("BtnForgot", (164, 210, 140, 20, "RT")),
        ("TxtTerritory", (16, 8, 120, 20, "LT")),
        ("DrpTerritory", (140, 8, 164, 20, "LRT")),
        ("BtnNetDiag", (16, 232, 140, 20, "LT")),
    ]),
    ("ActCtlLogin", (288, 132), [
        ("TxtAccount", (0, 0, 288, 18, "LRT")),
        ("EditAccount", (0, 20, 288, 24, "LRT")),
        ("BtnRemember", (0, 48, 288, 20, "LT")),
        ("TxtPassword", (0, 76, 288, 18, "LRT")),
        ("EditPassword", (0, 96, 288, 24, "LRT")),
    ]),
    ("ActDlgAuth", (320, 220), [
        ("TxtTitle", (16, 8, 288, 20, "LRT")),
        ("BtnLogin", (48, 180, 100, 28, "B")),
        ("BtnCancel", (172, 180, 100, 28, "B")),
    ]),
]


def profile_text():
    lines = []
    for name, (w, h), controls in FORMS:
        lines.append("[%s]" % name)
        lines.append("DefSize=%u,%u" % (w, h))
        for control, (x, y, cw, ch, letters) in controls:
            lines.append("%s=%d,%d,%u,%u,%s" % (control, x, y, cw, ch, letters))
        lines.append("")
    return "\n".join(lines) + make_ui_art.FORMS


def forms_file():
    return ("\ufeff" + profile_text().replace("\n", "\r\n")).encode("utf-16-le")
