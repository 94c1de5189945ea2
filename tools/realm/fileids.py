"""The archive files the client asks for on its way from start to the login
screen and the character selection: one line per id, (file id, kind, what
it is for, held), where held says whether the realm's content holds the file
(make_content.py writes every held file; the others are named so that a
request for them in the file server's log is expected).

The client asks for files in three ways on that way:
- the file server's info names the manifest (base 4097) and the program file;
  the client fetches the manifest, then the start-up download requests the
  bases of its start-up list (game/const/constmanifestdata.cpp, list 0),
  which the manifest expands with their dependencies;
- the UI reads archive files by id when it starts and draws (forms, art),
  and the pre-game scene behind the login screen and the character
  selection loads its models, the effects file, the sound init files and
  its sounds;
- the text module asks for the string file that holds a text when the text
  is first shown.
None of the start-up list's bases names content the project knows, so the
realm's manifest gives the list's first base (STARTUP_BASE) a record whose
dependencies are every file of the realm: the start-up download fetches the
whole content, and the step shows its progress.
The login client library (PORTAL_LIBRARY) is read from the archive by the
network start right after the start-up download, so it travels that road
too: the manifest gives it a record and the start-up base depends on it.
It is the build's own library, not content: realm.py serves it (SERVED)
from the build folder.
Kinds: manifest, startup, form, strings, texture (the engine's own ATEX
format), image (TGA, BMP, DDS), font (glyph files: the chart font and the
interface's fonts of the font rows), composite (the composite data
file), profile (the sound category and reverb init files), effects (the
model effects file), model (stored model files: the pre-game scene's, the characters' parts),
sound (MP3), and kinds the realm does not make (program, library).
"""

import os
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("tables",)]
import gen_rule_texts  # noqa: E402
import gen_scene  # noqa: E402

MANIFEST_BASE = 4097
PROGRAM_FILE_ID = 381360   # the client's own program file (base/rtl/path.cpp)
STARTUP_BASE = 1070        # the first base of the start-up list
PORTAL_LIBRARY = 376457    # the login client library (game/net/cli/win32/gcportal.h)

FILES = [
    (4097, "manifest", "file dependency table", True),
    (1070, "startup", "first base of the start-up list: depends on every realm file", True),
    (381360, "program", "the client's program file: announced, never fetched (same build)", False),
    (376457, "library", "login client library: the build's, served by realm.py (--portal-dll)", False),
    (96337, "form", "form file of the UI (UiRoot, UiPregame, ActFrLogin, ActDlgLogin, ActCreate, ...)", True),
    # The login screen and its dialogs.
    (134737, "texture", "product logo on the login screen (512 x 128)", True),
    (164309, "texture", "product logo, Traditional Chinese (512 x 256)", False),
    (199311, "texture", "product logo, Simplified Chinese (512 x 256)", False),
    (164437, "image", "message-of-the-day panel", True),
    (175330, "sound", "message-of-the-day sound toggle", False),
    (282827, "image", "matrix card cells", False),
    # Art of the game UI toolkit: dialogs, buttons, highlights, hints (the
    # ids, sizes and cells of tools/content/make_ui_art.py).
    (134696, "image", "UI nine-slice art 32 x 32", True),
    (134697, "image", "UI nine-slice art 32 x 32", True),
    (134698, "image", "UI nine-slice art 32 x 32", True),
    (134702, "image", "UI nine-slice art 32 x 32", True),
    (134703, "image", "UI nine-slice art 32 x 32", True),
    (134704, "image", "UI nine-slice art 32 x 32", True),
    (134705, "image", "UI nine-slice art 32 x 32", True),
    (134707, "image", "UI nine-slice art 32 x 32", True),
    (134708, "image", "UI nine-slice art 32 x 32", True),
    (134709, "image", "UI nine-slice art 32 x 32", True),
    (134710, "image", "UI nine-slice art 128 x 128", True),
    (134711, "image", "UI nine-slice art 128 x 128", True),
    (134712, "image", "UI nine-slice art 128 x 128", True),
    (134713, "image", "UI nine-slice art 128 x 32", True),
    (134714, "image", "UI nine-slice art 32 x 32", True),
    (134715, "image", "UI nine-slice art 128 x 32", True),
    (134716, "image", "UI nine-slice art 32 x 16", True),
    (134717, "image", "UI nine-slice art 32 x 16", True),
    (134720, "image", "UI nine-slice art 32 x 32", True),
    (134721, "image", "UI nine-slice art 32 x 32", True),
    (134722, "image", "UI nine-slice art 32 x 32", True),
    (134727, "image", "UI nine-slice art 16 x 16", True),
    (134728, "image", "UI nine-slice art 16 x 16", True),
    (134729, "image", "UI nine-slice art 32 x 16", True),
    (134731, "image", "UI nine-slice art 128 x 32", True),
    (142998, "image", "UI nine-slice art 32 x 32", True),
    (143005, "image", "UI nine-slice art 32 x 32", True),
    (144524, "image", "UI nine-slice art 32 x 32", True),
    (151817, "image", "UI nine-slice art 32 x 32", True),
    (151819, "image", "UI nine-slice art 32 x 32", True),
    (156340, "image", "UI nine-slice art 32 x 32", True),
    (158484, "image", "UI nine-slice art 128 x 128", True),
    (164469, "image", "UI nine-slice art 512 x 32", True),
    (191395, "image", "UI nine-slice art 32 x 32", True),
    (195338, "image", "UI nine-slice art 32 x 32", True),
    (198583, "image", "UI nine-slice art 16 x 16", True),
    (205423, "image", "UI nine-slice art 32 x 32", True),
    (205424, "image", "UI nine-slice art 32 x 32", True),
    (205425, "image", "UI nine-slice art 32 x 32", True),
    (205437, "image", "UI nine-slice art 32 x 32", True),
    (205438, "image", "UI nine-slice art 16 x 16", True),
    (205439, "image", "UI nine-slice art 16 x 16", True),
    (205440, "image", "UI nine-slice art 16 x 16", True),
    (205441, "image", "UI nine-slice art 16 x 16", True),
    (205451, "image", "UI nine-slice art 32 x 16", True),
    (284000, "image", "UI nine-slice art 32 x 32", True),
    (293020, "image", "UI nine-slice art 128 x 128", True),
    (293021, "image", "UI nine-slice art 128 x 128", True),
    (294789, "image", "UI nine-slice art 32 x 16", True),
    (300838, "image", "UI nine-slice art 128 x 32", True),
    (344369, "image", "UI nine-slice art 32 x 32", True),
    (8959, "image", "UI image list, 24 cells of 17 x 17 on 128 x 128", True),
    (31522, "image", "UI image list, 2 cells of 10 x 16 on 32 x 16", True),
    (108147, "image", "UI image list, 2 cells of 13 x 13 on 32 x 16", True),
    (134699, "image", "UI image list, 6 cells of 21 x 21 on 128 x 32", True),
    (134723, "image", "UI image list, 4 cells of 16 x 16 on 64 x 16", True),
    (134724, "image", "UI image list, 4 cells of 16 x 16 on 64 x 16", True),
    (134733, "image", "UI image list, 3 cells of 16 x 16 on 64 x 16", True),
    (151818, "image", "UI image list, 2 cells of 16 x 16 on 32 x 16", True),
    (151820, "image", "UI image list, 2 cells of 16 x 16 on 32 x 16", True),
    (193142, "image", "UI image list, 4 cells of 16 x 16 on 32 x 32", True),
    # The character sheet's faction icons and attribute buttons (the ids,
    # sizes and cells of tools/content/make_ui_art.py).
    (191406, "image", "faction 0 icon 32 x 32", True),
    (191408, "image", "faction 1 icon 32 x 32", True),
    (191412, "image", "faction 2 icon 32 x 32", True),
    (369945, "image", "faction 3 icon 32 x 32", True),
    (109042, "image", "attribute buttons, 8 cells of 32 x 32 on 128 x 64", True),
    (193161, "image", "feat medals, 3 cells of 32 x 32 on 128 x 32", True),
    (193163, "image", "feat tip medals, 4 cells of 64 x 96 on 256 x 128", True),
    # The skill image, its effects and the skill progress glows (the ids,
    # sizes and cells of tools/content/make_ui_art.py).
    (265556, "image", "skill image frames: twelve 56 x 56 frame cells on 256 x 256", True),
    (265559, "image", "empty skill icon 64 x 64", True),
    (122685, "image", "skill unavailable veil 64 x 64", True),
    (85012, "image", "skill capture animation sheet 256 x 256", True),
    (265557, "image", "skill outline, 1 cell of 56 x 56 on 64 x 64", True),
    (144753, "image", "skill hover highlight 64 x 64", True),
    (143776, "image", "skill idle highlight 64 x 64", True),
    (265562, "image", "skill drop-target highlight, 1 cell of 56 x 56 on 64 x 64", True),
    (143772, "image", "skill recharge sweep, 16 cells of 64 x 64 on 256 x 256", True),
    (143032, "image", "skill key labels, 22 cells of 24 x 24 on 128 x 128", True),
    (257172, "image", "skill download placeholder, 1 cell of 56 x 56 on 64 x 64", True),
    (143774, "image", "skill active glow, 16 cells of 64 x 64 on 256 x 256", True),
    (164476, "image", "provided combo links, 6 cells of 32 x 32 on 128 x 64", True),
    (164477, "image", "required combo links, 6 cells of 32 x 32 on 128 x 64", True),
    (158160, "image", "required weapon types, 9 cells of 21 x 64 on 128 x 128", True),
    (158162, "image", "skill requirements failed, 1 cell of 56 x 56 on 64 x 64", True),
    (155927, "image", "skill progress stop glow 16 x 16", True),
    (155929, "image", "skill progress finish glow 16 x 16", True),
    (155931, "image", "skill progress second finish glow 16 x 16", True),
    # The skill statistic's icons and the skill list option menus' art (the
    # ids, sizes and cells of tools/content/make_ui_art.py).
    (9131, "image", "skill statistic icons, 11 cells of 16 x 16 on 128 x 32", True),
    (293022, "image", "skill list menu backgrounds, 3 cells of 24 x 24 on 64 x 64", True),
    (277156, "image", "skill list menu icons, 36 cells of 24 x 24 on 256 x 128", True),
    (152636, "image", "skill list menu highlight, 1 cell of 32 x 32", True),
    (277158, "image", "tournament party sort icons, 4 cells of 24 x 24 on 128 x 32", True),
    (134700, "image", "UI quad art 32 x 32", True),
    (134725, "image", "UI quad art 16 x 16", True),
    (134726, "image", "UI quad art 16 x 16", True),
    (134730, "image", "UI quad art 32 x 32", True),
    (143760, "image", "UI quad art 32 x 4", True),
    (157942, "image", "UI quad art 64 x 64", True),
    (164397, "image", "UI quad art 128 x 32", True),
    (198581, "image", "UI quad art 16 x 16", True),
    (198582, "image", "UI quad art 16 x 16", True),
    (205419, "image", "UI quad art 256 x 16", True),
    (205420, "image", "UI quad art 256 x 16", True),
    (205421, "image", "UI quad art 256 x 16", True),
    (205422, "image", "UI quad art 256 x 16", True),
    (205426, "image", "UI quad art 16 x 16", True),
    (205427, "image", "UI quad art 16 x 16", True),
    (205428, "image", "UI quad art 16 x 16", True),
    (205429, "image", "UI quad art 16 x 16", True),
    (205430, "image", "UI quad art 16 x 16", True),
    (205431, "image", "UI quad art 16 x 16", True),
    (205432, "image", "UI quad art 16 x 16", True),
    (205433, "image", "UI quad art 16 x 16", True),
    (205434, "image", "UI quad art 16 x 16", True),
    (205435, "image", "UI quad art 16 x 16", True),
    (205436, "image", "UI quad art 16 x 16", True),
    (205452, "image", "UI quad art 32 x 32", True),
    (329728, "image", "UI quad art 32 x 4", True),
    (379423, "image", "UI quad art 32 x 32", True),
    # The agent texts: the floating numbers' digit sheets, the speech
    # bubble and the party labels' icon (tools/content/make_ui_art.py).
    (265565, "image", "floating number digits, 12 cells of 16 x 16 on 64 x 64", True),
    (265566, "image", "floating number digits, 12 cells of 16 x 16 on 64 x 64", True),
    (265567, "image", "floating number digits, 12 cells of 16 x 16 on 64 x 64", True),
    (265568, "image", "floating number digits, 12 cells of 16 x 16 on 64 x 64", True),
    (265569, "image", "floating number digits, 12 cells of 16 x 16 on 64 x 64", True),
    (144538, "image", "speech bubble 64 x 64 with its tail cell", True),
    (9125, "image", "party label icon 16 x 16", True),
    (111831, "image", "quest marker effect ray 64 x 64", True),
    (122679, "image", "selection frame, highlighted", True),
    (122681, "image", "selection frame, selected", True),
    (122683, "image", "selection frame, selected and highlighted", True),
    (164426, "image", "banner art", True),
    # The account pages: their background pictures and the create frame's
    # start-page banner.
    (191398, "image", "account page background (256 x 256)", True),
    (191400, "image", "account page background, second (256 x 256)", True),
    (192400, "image", "account-create banner (512 x 64)", True),
    (192402, "image", "corner icon and markup bullet", True),
    (151338, "image", "image button", True),
    (134732, "image", "title strip of place windows (256 x 32)", True),
    (144535, "image", "message box images", True),
    # Fonts: the chart font, and the interface's fonts that the font rows
    # name (FONT_FILES below).
    (111770, "font", "chart font: characters 40 to 62, 7 pixels high (DejaVu Sans)", True),
    # Start-up of the UI and the pre-game scene.
    (175192, "profile", "sound category init file: limits and volumes of the sound categories", True),
    (175191, "profile", "sound reverb init file: the reverb environments", True),
    (206255, "effects", "model effects file (id mode): the material effects of the models", True),
    (301007, "model", "pre-game scene: the floor, its action point 36543 the character spot", True),
    (301072, "model", "pre-game marker: shown at the focused character's link point", True),
    (300852, "model", "pre-game environment, basic: the ground around the scene", True),
    (300851, "model", "pre-game environment, detailed: the same ground, finer", True),
    (229360, "model", "pre-game reflecting surface: a pool around the spot", True),
    (164377, "model", "pre-game character stand: a step under the spot", True),
    (301069, "model", "pre-game backdrop: a far wall, drawn with its own camera", True),
    (301016, "model", "pre-game scene part A: a column", True),
    (301026, "model", "pre-game scene part B: a column", True),
    (134812, "sound", "pre-game music (MP3): a chord", True),
    (96693, "sound", "pre-game ambience (MP3): a wind loop", True),
    # English string files, 1024 strings each (game/const/consttextdata.cpp,
    # text set 0).
    (410514, "strings", "English strings 0-1023", True),
    (495780, "strings", "English strings 1024-2047", True),
    (406400, "strings", "English strings 2048-3071", True),
    (461147, "strings", "English strings 3072-4095", True),
    (487506, "strings", "English strings 4096-5119", True),
    (427750, "strings", "English strings 5120-6143", True),
    (459836, "strings", "English strings 6144-7167", True),
    (402556, "strings", "English strings 7168-8191", True),
    (452279, "strings", "English strings 8192-9215", True),
    (481090, "strings", "English strings 9216-10239", True),
    (493080, "strings", "English strings 10240-11263", True),
    (421888, "strings", "English strings 11264-12287", True),
    (426070, "strings", "English strings 12288-13311", True),
    (439583, "strings", "English strings 13312-14335", True),
    (464200, "strings", "English strings 14336-15359", True),
    (481312, "strings", "English strings 15360-16383", True),
    (493184, "strings", "English strings 16384-17407", True),
    (451164, "strings", "English strings 17408-18431", True),
    (476019, "strings", "English strings 18432-19455", True),
    (482152, "strings", "English strings 19456-20479", True),
    (407202, "strings", "English strings 20480-21503", True),
    (494434, "strings", "English strings 21504-22527", True),
    (451389, "strings", "English strings 22528-23551", True),
    (426541, "strings", "English strings 23552-24575", True),
    (452083, "strings", "English strings 24576-25599", True),
    (462790, "strings", "English strings 25600-26623", True),
    (486736, "strings", "English strings 26624-27647", True),
    (453919, "strings", "English strings 27648-28671", True),
    (429369, "strings", "English strings 28672-29695", True),
    (481489, "strings", "English strings 29696-30719", True),
    (471712, "strings", "English strings 30720-31743", True),
    (433651, "strings", "English strings 31744-32767", True),
    (433999, "strings", "English strings 32768-33791", True),
    (427085, "strings", "English strings 33792-34815", True),
    (437178, "strings", "English strings 34816-35839", True),
    (467656, "strings", "English strings 35840-36863", True),
    (494342, "strings", "English strings 36864-37887", True),
    (477293, "strings", "English strings 37888-38911", True),
    (473970, "strings", "English strings 38912-39935", True),
    (485681, "strings", "English strings 39936-40959", True),
    (440855, "strings", "English strings 40960-41983", True),
    (460143, "strings", "English strings 41984-43007", True),
    (492022, "strings", "English strings 43008-44031", True),
    (408300, "strings", "English strings 44032-45055", True),
    (469081, "strings", "English strings 45056-46079", True),
    (469221, "strings", "English strings 46080-47103", True),
    (451805, "strings", "English strings 47104-48127", True),
    (467352, "strings", "English strings 48128-49151", True),
    (487504, "strings", "English strings 49152-50175", True),
    (468071, "strings", "English strings 50176-51199", True),
    (436747, "strings", "English strings 51200-52223", True),
    (401695, "strings", "English strings 52224-53247", True),
    (449168, "strings", "English strings 53248-54271", True),
    (499583, "strings", "English strings 54272-55295", True),
    (475405, "strings", "English strings 55296-56319", True),
    (403507, "strings", "English strings 56320-57343", True),
    (421456, "strings", "English strings 57344-58367", True),
    (494953, "strings", "English strings 58368-59391", True),
    (469928, "strings", "English strings 59392-60415", True),
    (418596, "strings", "English strings 60416-61439", True),
    (445152, "strings", "English strings 61440-62463", True),
    (448945, "strings", "English strings 62464-63487", True),
    (436907, "strings", "English strings 63488-64511", True),
    (457315, "strings", "English strings 64512-65535", True),
    (431357, "strings", "English strings 65536-66559", True),
    (487451, "strings", "English strings 66560-67583", True),
    (455558, "strings", "English strings 67584-68607", True),
    (423690, "strings", "English strings 68608-69631", True),
    (404258, "strings", "English strings 69632-70655", True),
    (498065, "strings", "English strings 70656-71679", True),
    (496485, "strings", "English strings 71680-72703", True),
    (426347, "strings", "English strings 72704-73727", True),
    (435859, "strings", "English strings 73728-74751", True),
    (467801, "strings", "English strings 74752-75775", True),
    (436608, "strings", "English strings 75776-76799", True),
    (461396, "strings", "English strings 76800-77823", True),
    (400516, "strings", "English strings 77824-78847", True),
    (408281, "strings", "English strings 78848-79871", True),
    (436053, "strings", "English strings 79872-80895", True),
    (454082, "strings", "English strings 80896-81919", True),
    (479165, "strings", "English strings 81920-82943", True),
    (468754, "strings", "English strings 82944-83967", True),
    (457672, "strings", "English strings 83968-84991", True),
    (494967, "strings", "English strings 84992-86015", True),
    (499623, "strings", "English strings 86016-87039", True),
    (477417, "strings", "English strings 87040-88063", True),
    (491715, "strings", "English strings 88064-89087", True),
    (414278, "strings", "English strings 89088-90111", True),
    (482801, "strings", "English strings 90112-91135", True),
    (488080, "strings", "English strings 91136-92159", True),
    (420499, "strings", "English strings 92160-93183", True),
    (492013, "strings", "English strings 93184-94207", True),
    (477950, "strings", "English strings 94208-95231", True),
    (457482, "strings", "English strings 95232-96255", True),
    (440272, "strings", "English strings 96256-97279", True),
    (491341, "strings", "English strings 97280-98303", True),
    (466163, "strings", "English strings 98304-99327", True),
    (473189, "strings", "English strings 99328-100297", True),
    (462682, "strings", "English strings (none; the file past the last string)", False),
]

# The interface's font files (game/const/consttextdata.cpp, the font rows,
# written by tools/tables/gen_rule_texts.py): id -> (first, end, cell height, pixel
# size, bold). The UI creates its fonts when it starts and reads a range's
# file when it first draws one of its characters.
FONT_FILES = {f[0]: (gen_rule_texts.FONT_RANGES[f[1]][0], gen_rule_texts.FONT_RANGES[f[1]][1]) + f[2:]
              for f in gen_rule_texts.font_files()}
FILES += [(i, "font", "UI font U+%04X-U+%04X, %u pixels high, size %u (%s)"
           % (v[0], v[1] - 1, v[2], v[3], "DejaVu Sans Bold" if v[4] else "DejaVu Sans"), True)
          for i, v in sorted(FONT_FILES.items())]

# The composite data file: the catalogue of the parts characters are made of
# (tools/content/make_composite_data.py), read once at start-up.
COMPOSITE_DATA = 13290
FILES += [(COMPOSITE_DATA, "composite", "composite data file (races, part lists, part files)", True)]

# The character selection's card pictures (tools/content/make_ui_art.py):
# 22 pictures from the first, picture 0 the default.
CHARACTER_CARD_PICTURES = 389000
FILES += [(CHARACTER_CARD_PICTURES + i, "image", "character card picture %u (128 x 128)" % i, True)
          for i in range(22)]
FILES += [(CHARACTER_CARD_PICTURES + 22, "image", "strip behind the character cards (1024 x 256)", True)]

# The character selection: the sound of a card coming up, and the composite
# parts of the account's three characters (their skeletons and the part
# geometry the composite data file names for their looks), stored models
# made by tools/realm/gen_scene.py.
FILES += [(175326, "sound", "character selection: a card appears (MP3, a bell)", True)]
FILES += [(i, "model", what, True) for i, (_, what) in sorted(gen_scene.part_models().items())]
FILES += [(i, "image", what, True) for i, (_, what) in sorted(gen_scene.part_images().items())]

# The book reader's art (the ids, sizes and cells of
# tools/content/make_ui_art.py): paper, fold, corner, scroll and letter art,
# its buttons, state icons and scroll bar.
FILES += [(art, "image", "book art %u x %u" % size, True) for art, size in [
    (329742, (256, 512)), (329744, (256, 512)), (329746, (256, 512)), (329763, (128, 512)),
    (329765, (128, 128)), (329768, (512, 512)), (332762, (256, 512)), (332770, (64, 64)),
    (335309, (64, 64)), (332773, (256, 512)), (332775, (64, 64))]]
FILES += [(art, "image", "book fold art 128 x 512, two halves", True) for art in (332766, 332768)]
FILES += [(329767, "image", "book close button, 3 cells of 64 x 36 on 64 x 128", True),
          (332772, "image", "book contents button, 3 cells of 64 x 36 on 64 x 128", True),
          (329741, "image", "book state icons, 15 cells of 32 x 32 on 256 x 64", True),
          (329770, "image", "book scroll arrows, 4 cells of 16 x 16 on 64 x 16", True),
          (329771, "image", "book scroll thumb 16 x 16", True),
          (329772, "image", "book scroll track nine-slice 16 x 16", True)]

# The storage window's art (the ids, sizes and cells of
# tools/content/make_ui_art.py): the page tabs' icons, the material page's
# element pictures and the frames laid over them.
FILES += [(122711, "image", "storage tab icons, 18 cells of 32 x 32 on 256 x 256", True),
          (143027, "image", "element pictures, 41 cells of 16 x 16 on 128 x 128", True),
          (122712, "image", "element picture frames, 64 cells of 16 x 16 on 128 x 128", True)]
# The store's promotion page (tools/content/make_ui_art.py): its banner,
# bar, body and text band art, its picture and the lines' icon.
FILES += [(341300, "image", "store promotion banner (1024 x 256)", True),
          (296979, "image", "store promotion bar (32 x 32)", True),
          (327189, "image", "store promotion body (256 x 256)", True),
          (200548, "image", "store text band (256 x 64)", True),
          (327193, "image", "store promotion picture (256 x 256)", True),
          (327191, "image", "store promotion line icon (32 x 32)", True)]

# The vendor's guild service page: the services' icons (the id, size and
# cells of tools/content/make_ui_art.py).
FILES += [(175137, "image", "guild service icons, 14 cells of 64 x 64 on 256 x 256", True)]
# The unlock pages' filter button art (the ids, sizes and cells of
# tools/content/make_ui_art.py): the item type and profession icon sheets,
# the profession buttons' hover and the check over a checked button.
FILES += [(152635, "image", "item type filter icons, 24 cells of 32 x 32 on 256 x 128", True),
          (152638, "image", "profession filter icons, 22 cells of 32 x 32 on 256 x 128", True),
          (152639, "image", "profession filter hover, 1 cell of 32 x 32", True),
          (152641, "image", "filter button check, 1 cell of 32 x 32", True)]

ENGLISH_STRING_FILES = [f[0] for f in FILES if f[1] == "strings"]
STRINGS_PER_FILE = 1024
STRING_COUNT = 100298


# Files in the manifest that the content does not hold: realm.py serves them
# from the build.
SERVED = [PORTAL_LIBRARY]


def held():
    """The rows of the files the realm makes."""
    return [f for f in FILES if f[3]]
