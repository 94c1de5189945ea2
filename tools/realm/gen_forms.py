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
# the account-create frame and the account overview, the character
# selection, the password dialog of a lapsed session and the root's system
# buttons.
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
    # The account-create frame over the pre-game scene: its start page and
    # the e-mail page in one place, the buttons below them.
    ("ActCreate-Base", (1024, 768), [
        ("BottomBar", (0, 704, 1024, 64, "LRB")),
        ("TopBarText", (312, 40, 400, 28, "T")),
        ("Login", (262, 100, 500, 480, "")),
        ("Email", (262, 100, 500, 480, "")),
        ("BtnCreate", (612, 600, 150, 32, "")),
        ("BtnNext", (612, 600, 150, 32, "")),
        ("BtnPrev", (262, 600, 150, 32, "")),
        ("BtnCancel", (262, 600, 150, 32, "")),
    ]),
    ("ActCreate-CreateLogin", (500, 480), [
        ("ImgBanner", (0, 16, 500, 64, "LRT")),
        ("Header", (24, 100, 452, 60, "LRT")),
        ("BtnCreate", (150, 200, 200, 32, "T")),
        ("BorderCreate", (146, 196, 208, 40, "T")),
    ]),
    ("ActCrEmail", (500, 480), [
        ("EmailExplain", (16, 12, 468, 36, "LRT")),
        ("EmailPolicyText", (16, 52, 468, 36, "LRT")),
        ("EmailAgeText", (16, 92, 468, 36, "LRT")),
        ("EmailText", (16, 140, 300, 18, "LT")),
        ("EmailEdit", (16, 160, 380, 24, "LRT")),
        ("ErrorEmailImg", (404, 156, 32, 32, "RT")),
        ("ErrorEmail", (16, 186, 468, 18, "LRT")),
        ("EmailVerifyText", (16, 216, 300, 18, "LT")),
        ("EmailVerifyEdit", (16, 236, 380, 24, "LRT")),
        ("ErrorEmailVerifyImg", (404, 232, 32, 32, "RT")),
        ("ErrorEmailVerify", (16, 262, 468, 18, "LRT")),
        ("PasswordText", (16, 292, 300, 18, "LT")),
        ("PasswordEdit", (16, 312, 380, 24, "LRT")),
        ("ErrorPasswordImg", (404, 308, 32, 32, "RT")),
        ("ErrorPassword", (16, 338, 468, 18, "LRT")),
        ("PasswordVerifyText", (16, 368, 300, 18, "LT")),
        ("PasswordVerifyEdit", (16, 388, 380, 24, "LRT")),
        ("ErrorPasswordVerifyImg", (404, 384, 32, 32, "RT")),
        ("ErrorPasswordVerify", (16, 414, 468, 18, "LRT")),
        ("Border", (8, 134, 484, 304, "LRT")),
    ]),
    # The account overview: the explanation pages, the content list and the
    # web notice page.
    ("ActEdit-Base", (1024, 768), [
        ("BottomBar", (0, 704, 1024, 64, "LRB")),
        ("TopBarText", (312, 40, 400, 28, "T")),
        ("Content", (262, 100, 500, 480, "")),
        ("PasswordReset", (262, 100, 500, 480, "")),
        ("BtnReset", (612, 600, 150, 32, "")),
        ("BtnClose", (262, 600, 150, 32, "")),
    ]),
    ("ActEdit-TypeDefault", (1024, 768), [
        ("BottomBar", (0, 704, 1024, 64, "LRB")),
        ("TopBarText", (312, 40, 400, 28, "T")),
        ("TypeExplainText", (262, 100, 500, 200, "")),
        ("TypeAccountNameBtn", (362, 320, 300, 32, "")),
        ("TypePasswordBtn", (362, 360, 300, 32, "")),
        ("TypeAddressBtn", (362, 400, 300, 32, "")),
        ("QuenloExplain", (262, 450, 500, 100, "")),
        ("BtnNext", (612, 600, 150, 32, "")),
        ("BtnClose", (262, 600, 150, 32, "")),
    ]),
    ("ActEdit-TypeKvCoin", (1024, 768), [
        ("BottomBar", (0, 704, 1024, 64, "LRB")),
        ("TopBarText", (312, 40, 400, 28, "T")),
        ("TypeExplainText", (262, 100, 500, 200, "")),
        ("TypePasswordBtn", (362, 320, 300, 32, "")),
        ("TypeAddressBtn", (362, 360, 300, 32, "")),
        ("QuenloExplain", (262, 450, 500, 100, "")),
        ("BtnNext", (612, 600, 150, 32, "")),
        ("BtnClose", (262, 600, 150, 32, "")),
    ]),
    ("ActEdit-TypeQuenlo", (1024, 768), [
        ("BottomBar", (0, 704, 1024, 64, "LRB")),
        ("TopBarText", (312, 40, 400, 28, "T")),
        ("TypeExplainText", (262, 100, 500, 200, "")),
        ("TypePasswordBtn", (362, 320, 300, 32, "")),
        ("TypeAddressBtn", (362, 360, 300, 32, "")),
        ("QuenloExplain", (262, 410, 500, 140, "")),
        ("BtnNext", (612, 600, 150, 32, "")),
        ("BtnClose", (262, 600, 150, 32, "")),
    ]),
    ("ActEdContent", (500, 480), [
        ("TextMajor", (16, 12, 468, 20, "LRT")),
        ("ListMajor", (16, 36, 468, 150, "LRT")),
        ("TextMinor", (16, 196, 468, 20, "LRT")),
        ("ListMinor", (16, 220, 468, 200, "LRT")),
        ("TextStore", (16, 430, 468, 36, "LRT")),
        ("ChinaBilling", (16, 430, 468, 36, "LRT")),
    ]),
    ("ActEditWeb", (500, 480), [
        ("Title", (16, 12, 468, 60, "LRT")),
    ]),
    # The vendor windows on the game view: the ordinary and the big layout.
    ("GmView-Vendor", (1024, 768), [
        ("Vendor", (312, 134, 400, 500, "")),
    ]),
    ("GmView-Vendor-Big", (1024, 768), [
        ("Vendor", (212, 84, 600, 600, "")),
    ]),
    # The character selection over the pre-game scene: the info panel and
    # the restriction hints at the top left, the list's order and slots at
    # the top right, the cards along the bottom above the buttons.
    ("UiCharSelect", (1024, 768), [
        ("Info", (16, 16, 300, 150, "LT")),
        ("TxtCharRestrict", (16, 176, 300, 64, "LT")),
        ("TxtAcctRestrict", (312, 300, 400, 96, "")),
        ("SlotCount", (704, 16, 304, 20, "RT")),
        ("SortLabel", (704, 44, 96, 20, "RT")),
        ("Sort", (808, 44, 200, 20, "RT")),
        ("Purchase", (808, 72, 200, 28, "RT")),
        ("Selector", (0, 448, 1024, 264, "LRB")),
        ("Logout", (16, 724, 120, 28, "LB")),
        ("EditAcct", (144, 724, 120, 28, "LB")),
        ("CharDelete", (272, 724, 120, 28, "LB")),
        ("CharRename", (400, 724, 120, 28, "LB")),
        ("CharCreate", (628, 724, 120, 28, "RB")),
        ("CharCreateNoChar", (628, 724, 120, 28, "RB")),
        ("StatusOverride", (756, 728, 124, 20, "RB")),
        ("Play", (888, 724, 120, 28, "RB")),
        ("PlayNoChar", (888, 724, 120, 28, "RB")),
    ]),
] + [
    # Character creation over the pre-game scene, one form per state: the
    # state bar and the title at the top, the chapter, profession and sex
    # pages in the middle, the appearance pickers at the left and the doll
    # at the right, the name below, the state buttons along the bottom.
    ("CharCreate-State" + state, (1024, 768), [
        ("State", (212, 8, 600, 48, "T")),
        ("StateTitle", (312, 60, 400, 28, "T")),
        ("Chapter", (112, 100, 800, 520, "")),
        ("Profession", (112, 100, 800, 520, "")),
        ("Sex", (112, 100, 800, 520, "")),
        ("Appearance", (16, 100, 300, 520, "LT")),
        ("BodyScale", (16, 100, 300, 200, "LT")),
        ("ItemColor", (16, 320, 300, 300, "LT")),
        ("Doll", (708, 100, 300, 520, "RT")),
        ("Name", (312, 560, 400, 120, "B")),
        ("CameraHelp", (16, 560, 280, 100, "LB")),
        ("StateCancel", (16, 724, 120, 28, "LB")),
        ("StatePrev", (16, 724, 120, 28, "LB")),
        ("StateNext", (888, 724, 120, 28, "RB")),
        ("StateCreate", (888, 724, 120, 28, "RB")),
    ])
    for state in ("ChapterSelection", "Profession", "Sex", "Appearance", "Body", "Name")
] + [
    # The chapter page's edition advertisement: the picture, its line of
    # text and the link over it, OK below.
    ("CharCreate-CameraHelp", (280, 100), [
        ("TxtHelp", (84, 8, 188, 84, "LRTB")),
        ("ImgHelp", (8, 18, 64, 64, "LT")),
    ]),
    ("CharCreate-AdSelvarin", (640, 400), [
        ("Picture", (0, 0, 640, 328, "LRTB")),
        ("ComingSoon", (16, 16, 608, 24, "LRT")),
        ("Url", (16, 292, 300, 20, "LB")),
        ("Ok", (520, 360, 100, 28, "RB")),
    ]),
] + [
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
