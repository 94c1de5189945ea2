"""English string files of the game text: file i holds the texts
i * 1024 .. i * 1024 + 1023, one record each in text-id order. A record is
u16 size (the record's bytes, head included), u16 base, u8 width, u8 0, then
the text packed in width-bit indices (tools/refs/gen_text_vectors.py writes and
reads them). Texts the screens on the way to the login screen show read as
the player sees them; every other text names its id."""
import json
import os
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("refs",)]
import gen_text_vectors  # noqa: E402  (the record writer of the text tests)

# Texts of the login screen, its dialogs and the download step, by id.
TEXTS = {
    1: "OK",
    24: "Cancel",
    31: "OK",
    33: "Submit",
    52: "Varnholt",
    55: "OK",
    82: "License Agreement",
    83: "Accept",
    84: "Decline",
    171: "Account Name",
    172: "Password",
    173: "Log In",
    174: "Create Account",
    175: "Remember Account Name",
    177: "Forgot Password?",
    292: "License Agreement",
    310: "Change the e-mail address of %str1%",
    311: "Change E-mail Address",
    312: "New e-mail address",
    313: "New e-mail address again",
    315: "The account %str1% is now %str2%.",
    333: "Validation Error",
    334: "Account",
    338: "A message was sent to %str1%.",
    343: "Log In Again",
    344: "Log In",
    345: "Cancel",
    1272: "An unknown error occurred.",
    1345: "Options",
    33250: "Announcements",
    47364: "Region",
    47368: "Region B",
    47369: "Test Realm",
    47759: "Region C",
    58760: "Matrix Card",
    58761: "Enter the values of the matrix card cells.",
    59044: "Support",
    61655: "Clear",
    82770: "Network Diagnostics",
    88097: "Choose a game account.",
    88922: "Enter the code your device shows.",
    89218: "Account",
    99707: "Enter the code your authenticator app shows.",
    100276: "Code",
    100277: "Remember this computer",
    100278: "Account site: %str1%",
}


# The account-create frame and the account overview (texts 52 and 55 keep
# the login path's meaning above).
TEXTS.update({
    27: "Back",
    28: "Next",
    53: "The passwords do not match.",
    54: "We write to this address only about your account.",
    56: "E-mail address again",
    57: "Password again",
    76: "Your E-mail Address and Password",
    78: "Create an Account",
    86: "Play time",
    87: "Play time left: %str1%",
    88: "%num1% sessions of %str1%",
    89: "One session of %str1%",
    123: "This account holds no game yet.",
    124: "No products.",
    125: "Extras only.",
    126: "Campaigns",
    127: "Products and extras",
    129: "The addresses do not match.",
    136: "What would you like to change?",
    137: "Account name",
    138: "E-mail address",
    140: "Password",
    149: "Your Account",
    150: "Your Account",
    151: "Your Account",
    153: "Your Account",
    154: "Your Account",
    160: "Welcome to Varnholt.",
    162: "Create a new account",
    297: "The password needs at least %num1% characters.",
    298: "Your account was created.",
    339: "Password Reset",
    348: "Varnholt Account",
    447: "Create Account",
    31429: "Your e-mail address is your account name.",
    47370: "Your Games",
    79267: "You must be 13 or older to create an account.",
    97913: "Reset your password on the account web site.",
})


def text_of(text_id):
    return TEXTS.get(text_id, "Text %u" % text_id)


def string_file(index, per_file, count):
    """The bytes of string file index (texts below count)."""
    first = index * per_file
    out = bytearray()
    for text_id in range(first, min(first + per_file, count)):
        out += gen_text_vectors.record(text_of(text_id), width=7)
    return bytes(out)


def read_string_file(data):
    """The texts of a string file, in order."""
    texts, at = [], 0
    while at < len(data):
        size = int.from_bytes(data[at:at + 2], "little")
        if size < 6 or at + size > len(data):
            raise ValueError("bad record at %u" % at)
        texts.append(gen_text_vectors.read_record(data[at:at + size]))
        at += size
    return texts


# The skill windows' texts: the frame of a skill description (its type, its
# body and what ranks it), a range of a scaled number, and every generated
# skill's name, full and concise description (the rows of
# game/const/constdata.json; row 0 is empty on purpose), whose parameters
# 10, 11 and 12 are the three scaled numbers. A text id that the title
# table names too stays the title's (it keeps the id as its text).
_SKILL_FRAME_TEXTS = {
    859: "%num1%...%num2%",
    876: "%str1%. %str2% %str3%",
    877: "%str1% %str2%",
    878: "(%str1%)",
    97702: "(%str1% title)",
}


def _skill_texts():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "game", "const", "constdata.json")
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    fields = data["skillFields"]
    titles = {row[1] for row in data["titles"]}
    texts = {}
    for values in data["skills"]:
        row = dict(zip(fields, values))
        if not row["nameText"]:
            continue
        skill = row["skillId"]
        for text_id, text in ((row["nameText"], "Skill %u" % skill),
                              (row["descText"], "Skill %u deals %%str1%% and %%str2%%; it lasts %%str3%% seconds."
                               % skill),
                              (row["conciseText"], "Skill %u: %%str1%%, %%str2%%, %%str3%%." % skill)):
            if text_id not in titles:
                texts[text_id] = text
    return texts, titles


SKILL_TEXTS, TITLE_TEXT_IDS = _skill_texts()
# Texts the realm already names keep theirs.
for _text_id, _text in list(_SKILL_FRAME_TEXTS.items()) + list(SKILL_TEXTS.items()):
    TEXTS.setdefault(_text_id, _text)
