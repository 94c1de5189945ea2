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


# The vendor window: the service tabs, the merchant's pages, the inventory
# panel, the cost line and the texts of failed transactions (8 carries a
# literal, 9 parts a cost line). 1023, the guild registration's tab, keeps
# its stand-in text: the realm's test reads the last text of each file.
TEXTS.update({
    8: "%str1%",
    9: ", ",
    25: "Yes",
    26: "No",
    964: "Buy",
    965: "Choose what to buy and how many.",
    967: "Exit",
    968: "Collect",
    972: "Craft",
    977: "Customize",
    980: "Guild Services",
    1008: "Faction",
    1033: "That guild name is taken.",
    1034: "You are not in a guild.",
    1035: "Your guild may not do that.",
    1036: "Guild Cape",
    1038: "Learn Skills",
    1041: "%str1% (empty)",
    1042: "Equipment",
    1043: "Gold",
    1044: "x%num1%",
    1045: "Sell",
    1046: "Choose what to sell.",
    1049: "Trade: Buy",
    1055: "You do not have enough gold.",
    1056: "Trade: Sell",
    1064: "You have no room for that.",
    1071: "Unlock Items",
    1077: "Unlock Skills",
    1083: "That is no longer offered.",
    1084: "The merchant could not complete the trade.",
    1085: "You do not have that item.",
    1086: "You cannot carry that much.",
    1087: "That item cannot be sold.",
    1088: "You do not have the materials.",
    1089: "Your inventory is full.",
    1090: "You already know that.",
    1091: "You cannot use that here.",
    1092: "That is not for you.",
    1093: "Try again later.",
    2507: "%num1% points",
    36206: "Unlock Heroes",
    36303: "Do you really want to sell %str1%?",
    58765: "Account Name",
    58770: "That name is taken.",
    58771: "The trade timed out.",
    # The crafter page.
    4: "%num1%",
    973: "%str1%",
    974: "%str1% (%num1% missing)",
    975: "Choose what to have made and how many.",
    976: "That takes too many stacks of materials at once.",
    2506: "%num1% %str1%",
    69952: "Skill points",
})

# The message-of-the-day panel's announcements: the seasonal calendar's
# headers and bodies (99835-99860) and the two weekly rotations'
# (100057-100086), each header followed by its body. Headers hold letters
# and spaces only: the panel draws a colon of its header style as nothing.
SEASONS = [
    (99835, "New Year Festival", "Lanterns hang over the market until February 7."),
    (99837, "Spring Games", "Races and contests in every town until March 21."),
    (99839, "Day of Jests", "Nothing is quite as it seems today."),
    (99841, "Blossom Week", "The orchards bloom until April 17."),
    (99843, "Spring Fair", "Traders from afar come to the fair until May 6."),
    (99845, "Midsummer", "Bonfires burn on the hills until July 4."),
    (99847, "Harvest Moon", "Double rewards for gatherers until July 31."),
    (99849, "Sea Festival", "The harbours celebrate until September 1."),
    (99851, "Hunting Fortnight", "The great hunt lasts until September 20."),
    (99853, "Month of Shadows", "Strange lights walk the marshes until November 1."),
    (99855, "Night of Masks", "Masked visitors roam the towns until November 2."),
    (99857, "Feast of Thanks", "The halls are open to all until November 28."),
    (99859, "Winter Festival", "Snow and gifts in every town until January 2."),
]
ROTATIONS = [
    (100057, "Exploration Week", "Explorers earn double rewards this week."),
    (100059, "Crafting Week", "Crafters need half the materials this week."),
    (100061, "Duelling Week", "Duels in the arena give double renown this week."),
    (100063, "Fishing Week", "The rivers are full of fish this week."),
    (100065, "Treasure Week", "Chests hold more gold this week."),
    (100067, "Mission Week", "Missions give double experience this week."),
    (100069, "Caravan Week", "Escort the caravans for extra rewards this week."),
    (100071, "Bounty Week", "Bounties on the outlaws are doubled this week."),
    (100073, "Week of the Ruins", "The old ruins hold more relics this week."),
    (100075, "Tournament Week", "The tournament of the realm is open this week."),
    (100077, "Pilgrim Week", "Guide the pilgrims for extra favour this week."),
    (100079, "Storm Week", "Storm creatures roam the coasts this week."),
    (100081, "Market Week", "Merchants sell at half price this week."),
    (100083, "Beast Week", "Rare beasts roam the wilds this week."),
    (100085, "Guild Week", "Guilds earn double renown this week."),
]
for header_id, header, body in SEASONS + ROTATIONS:
    TEXTS[header_id] = header
    TEXTS[header_id + 1] = body


# The character selection: its buttons, lists and info panel (10 and 11,
# the grammatical tails of the panel's texts, are empty in English).
TEXTS.update({
    # Text 3 is the fallback of many places (a window without a title, a
    # list without entries, a character without a profession).
    3: "None",
    8: "%str1%",
    10: "",
    11: "",
    448: "Delete",
    449: "Account",
    450: "Log Out",
    451: "Play",
    455: "%str1%",
    456: "Story character",
    457: "PvP character",
    458: "Level %num1%",
    459: "This account may not play %str1%.",
    460: "Log in with this character to update it.",
    511: "Guild Hall",
    767: "%str1%/%str2%",
    1260: "This account may not play this chapter.",
    33901: "My order",
    33903: "Name",
    34767: "Kind",
    36213: "Order",
    41843: "%num2% of %num1% slots",
    85984: "This account may play no PvP character.",
    87533: "Rename",
    0x11920: "Away",
    0x11921: "Do not disturb",
    0x11922: "Offline",
    0x11923: "Online",
})


# The professions' names, abbreviations and descriptions, the chapters'
# names (full, short and on the creation screen) and every map's name and
# description (the mission rows of game/const/constdata.json), which the
# character selection's info panel shows for a character's summary.
PROFESSIONS = [
    # (name, abbreviation, description) of professions 0 to 10.
    ("No profession", "-", "A character without a profession."),
    ("Knight", "Kn", "A fighter in heavy armour."),
    ("Hunter", "Hu", "A fighter with a bow and a pet."),
    ("Priest", "Pr", "A healer and protector."),
    ("Warlock", "Wl", "A caster of curses and shadows."),
    ("Enchanter", "En", "A caster who turns the foe's skills against him."),
    ("Stormcaller", "St", "A caster of fire, ice and lightning."),
    ("Shadowblade", "Sb", "A fighter with daggers and quick steps."),
    ("Spiritbinder", "Sp", "A caster who calls spirits to his side."),
    ("Herald", "He", "A leader with a spear and shouts."),
    ("Reaper", "Re", "A fighter with a scythe and prayers."),
]
# Their text ids (game/const/constchar.cpp): name, abbreviation, description.
PROFESSION_TEXTS = [(2040 + p, 2049 + p, 2058 + p) for p in range(9)] + [(31548, 31553, 31550),
                                                                       (31549, 31554, 31551)]
for (name, abbrev, desc), (name_id, abbrev_id, desc_id) in zip(PROFESSIONS, PROFESSION_TEXTS):
    TEXTS[name_id] = name
    TEXTS[abbrev_id] = abbrev
    TEXTS[desc_id] = desc
CHAPTERS = [
    # (name id, short name id, creation name id, name, short name).
    (2154, 2153, 41844, "The Realm", "Realm"),
    (40923, 2155, 41845, "The Northern Marches", "Marches"),
    (40925, 40924, 41846, "The Sunken Coast", "Coast"),
    (40927, 40926, 41847, "The Ember Wastes", "Wastes"),
    (57898, 57897, 57896, "The Frozen Deep", "Deep"),
    (72579, 72578, 72577, "The Last Crossing", "Crossing"),
]
for name_id, short_id, create_id, name, short in CHAPTERS:
    TEXTS[name_id] = name
    TEXTS[short_id] = short
    TEXTS[create_id] = "Create a character of %s" % short
_MAP_FIRST = ("Ash", "Birch", "Cold", "Dun", "Elder", "Fair", "Grey", "High", "Iron", "Long", "Mill",
              "North", "Oak", "Red", "Stone", "Thorn", "West")
_MAP_SECOND = ("ford", "haven", "moor", "wick", "field", "gate", "hollow", "mere", "ridge", "vale",
               "watch", "wood", "crag")


def _map_texts():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "game", "const", "constdata.json")
    with open(path, encoding="utf-8") as f:
        missions = json.load(f)["missions"]
    texts = {}
    for m, row in enumerate(missions):
        name_id, desc_id = row[-2:]
        if not name_id:
            continue
        name = _MAP_FIRST[m % len(_MAP_FIRST)] + _MAP_SECOND[(m // len(_MAP_FIRST)) % len(_MAP_SECOND)]
        if m >= len(_MAP_FIRST) * len(_MAP_SECOND):
            name += " %u" % (m // (len(_MAP_FIRST) * len(_MAP_SECOND)) + 1)
        texts[name_id] = name
        if desc_id:
            texts[desc_id] = "The lands around %s." % name
    return texts


# The guild window's roster, alliance and status pages (ids no other
# window names keep their text).
GUILD_PAGE_TEXTS = {
    18: "Edit",
    23: "Submit",
    443: "Whisper %str1%",
    491: "Playing",
    492: "Away",
    493: "Offline",
    494: "Online",
    504: "Leading Guild",
    505: "Allied Guilds",
    506: "Invited Guilds",
    507: "Remove",
    508: "Travel",
    509: "Cancel Invitation",
    533: "Alliance",
    534: "Invitations",
    535: "Roster",
    536: "Status",
    553: "Invited on %str1%",
    554: "Joined on %str1%",
    555: "Invited by %str1%",
    557: "%str1%",
    560: "Make %str1% Leader",
    561: "Demote %str1%",
    562: "Kick %str1%",
    563: "Cancel the Invitation of %str1%",
    564: "Leave the Guild",
    565: "Leave the Alliance",
    566: "Joined %str1%",
    567: "Leave the Guild",
    568: "Promote %str1%",
    577: "History",
    578: "Editing...",
    579: "Written by %str1%",
    580: "Message of the Day",
    31279: "%str1%  %str2%",
    33692: "%str1% (%num1%)",
    35880: "%str1% (%num1%/%num2%)",
    35881: "Guests",
    36692: "Invited",
    36696: "Members",
    36697: "Leader",
    36699: "Officers",
    38395: "%str1%, seen %str2% ago",
}
for _text_id, _text in GUILD_PAGE_TEXTS.items():
    TEXTS.setdefault(_text_id, _text)

MAP_TEXTS = _map_texts()
for _text_id, _text in MAP_TEXTS.items():
    TEXTS.setdefault(_text_id, _text)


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
# The skill statistics' values and tips, the skill card's tags and the skill
# list menus' options (their names; their tips name their ids).
_SKILL_LIST_TEXTS = {
    3: "?",
    4: "%num1%",
    5: "%num1% pip",
    858: "%str1% percent",
    903: "Not yet available",
    904: "Available",
    905: "Adrenaline: %str1% strikes",
    906: "Sacrifice: %str1%",
    907: "Energy: %str1%",
    908: "Recharge: %str1% seconds",
    909: "Energy upkeep: %str1%",
    910: "Activation: %str1% seconds",
    73188: "Health sacrifice: %str1%",
    901: "By attribute",
    57812: "By name",
    57814: "By cost",
    59867: "By rarity",
    57816: "By profession",
    57823: "By campaign",
    57825: "By type",
    57827: "By recharge",
    57753: "Rows",
    57755: "Small icons",
    57751: "Large icons",
    89070: "Sealed deck",
    89072: "All skills",
    58762: "Not available here",
}
# Texts the realm already names keep theirs.
for _text_id, _text in (list(_SKILL_FRAME_TEXTS.items()) + list(SKILL_TEXTS.items())
                        + list(_SKILL_LIST_TEXTS.items())):
    TEXTS.setdefault(_text_id, _text)

# The build template windows: the storage menu, the code, load, save and
# manage windows, the rename dialog and their reports in chat.
_TEMPLATE_WINDOW_TEXTS = {
    27: "..",
    40: "Close",
    59953: "Template Code",
    54455: "Load Template",
    54456: "Manage Templates",
    54457: "Save Template",
    50491: "Load",
    50492: "Save",
    59954: "Send to Chat",
    59956: "Code",
    50801: "Name",
    59955: "%str1%'s Equipment",
    44160: "%str1%'s Skills",
    58903: "Equipment of %str1%",
    58904: "Skills of %str1%",
    59775: "Open Folder",
    59046: "Reload",
    50524: "%str1%: %str2% \"%str3%\" loaded.",
    54096: "%str1%: %str2% \"%str3%\" holds damaged data.",
    54097: "%str1%: %str2% \"%str3%\" could not be read.",
    54098: "%str1%: %str2% \"%str3%\" could not be loaded.",
    54099: "%str1% has left the party.",
    50529: "%str1% \"%str2%\" saved.",
    54103: "%str1% \"%str2%\" could not be written.",
    54104: "%str1% \"%str2%\" could not be saved.",
    55528: "%str1% left before the equipment arrived.",
    54202: "Delete",
    54205: "Equipment",
    54206: "Skills",
    54102: "%str1% \"%str2%\" deleted.",
    54100: "%str1% \"%str2%\" could not be deleted.",
    54101: "%str1% \"%str2%\" was not deleted.",
    63266: "Rename",
    63267: "New name:",
    63268: "Rename \"%str1%\"",
    63269: "%str1% \"%str2%\" renamed to \"%str3%\".",
    63270: "%str1% \"%str2%\" could not be renamed.",
    50525: "Equipment Template",
    50526: "Skill Template",
    50530: "Save Equipment Template",
    50531: "Save Skill Template",
    54203: "Manage Templates",
    54245: "Equipment template",
    54246: "Skill template",
}
for _text_id, _text in _TEMPLATE_WINDOW_TEXTS.items():
    TEXTS.setdefault(_text_id, _text)

# The store's checkout, account and confirmation pages: card types, field
# labels, requirement notes and the order line (parameters as the pages
# fill them).
_STORE_FORM_TEXTS = {
    23: "OK",
    37711: "Prices include taxes where they apply.",
    37736: "Buy now",
    34850: "Purchases are paid from a store account linked to your game account.",
    34851: "Create a new store account",
    34852: "Log in to my store account",
    34854: "Crescent Card",
    34855: "Harbor Card",
    34856: "Lantern Card",
    34857: "Meridian Card",
    34858: "Northgate Card",
    34859: "Orchard Card",
    34860: "Pinewood Card",
    34861: "Quarry Debit Card",
    34862: "Riverside Debit Card",
    34863: "Summit Card",
    34864: "Tidewater Card",
    34865: "Bank transfer",
    34866: "%str1% (saved)",
    34867: "First name",
    34868: "Last name",
    34869: "Security question",
    34870: "Answer",
    34871: "Date of birth",
    34872: "Street",
    34873: "Phone",
    34874: "Phone number",
    34875: "E-mail",
    34876: "E-mail address",
    34877: "Account name",
    34878: "Password",
    34879: "Name on the card",
    34882: "Card number",
    34884: "Security code",
    34886: "Expires",
    34887: "Postal code",
    34894: "Your order number is %str1%.",
    36095: "City",
    36096: "State",
    36097: "Country",
    36098: "Password again",
    36099: "Transfer reference %str1%",
    36300: "At least 5 characters, starting with a letter",
    36301: "At least 8 characters, a letter first and a digit or sign after it",
    36302: "A question of at least 3 characters and its answer",
    38393: "Close the store",
    38394: "Keep shopping",
    40394: "You can change these details later on the store's web site.",
    40395: "Used when you ask for help with your account.",
    40396: "Login",
    40397: "Send me news of the store",
    40398: "How did you hear of us?",
    40399: "Region",
    40461: "Billing address",
    40462: "Payment",
    41043: "Your name",
    41044: "A valid e-mail address",
    41045: "A phone number of at least 9 digits",
    41046: "Your full address",
    41250: "Please wait...",
    41252: "The checkout has timed out. The store will close.",
    43662: "Branch number",
    43663: "Account holder",
    43664: "Account number",
    43665: "Issue number",
    43666: "Valid from",
    44248: "You must be 13 or older",
    44249: "No start date",
    79: "Choose a country",
}
for _text_id, _text in _STORE_FORM_TEXTS.items():
    TEXTS.setdefault(_text_id, _text)

# The skill list's group names and the group header's count.
_SKILL_LIST_GROUP_TEXTS = {
    886: "Other skills",
    888: "All chapters",
    892: "No cost",
    31485: "%str1% (%str2%)",
    57818: "Common skills",
    57819: "Other professions",
    57820: "Primary profession",
    57821: "%str1% skills",
    57822: "Secondary profession",
    58915: "Adrenaline: %num1% strikes",
    58916: "Energy: %num1%",
    58917: "No recharge",
    58918: "Never recharges",
    58919: "Recharge: %num1% seconds",
    58920: "Instant",
    58921: "Activation: %str1% seconds",
    59833: "%str1% (%num1%)",
    59869: "Elite skills",
    59870: "Normal skills",
}
for _text_id, _text in _SKILL_LIST_GROUP_TEXTS.items():
    TEXTS.setdefault(_text_id, _text)

# Character creation's root: the states' titles and state-bar labels (348
# and the buttons' 27, 28 and 447 keep their meaning above).
_CHAR_CREATE_TEXTS = {
    346: "Appearance",
    347: "Body",
    349: "Profession",
    350: "Name",
    351: "Sex",
    360: "Choose your appearance",
    361: "Choose your build and colours",
    362: "Choose your chapter",
    364: "Choose your profession",
    365: "Name your character",
    366: "Choose your character's sex",
}
for _text_id, _text in _CHAR_CREATE_TEXTS.items():
    TEXTS.setdefault(_text_id, _text)
