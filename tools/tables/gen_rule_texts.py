"""The text, key, account and download tables of game/const, written by
gen_rule_tables.py (which imports this file and writes its files):

  consttextdata.cpp      the keys (texts and default map), the action rows,
                         the text sets' string files, the enciphered strings,
                         the embedded texts in their twelve variants, the
                         font rows and the text styles
  constaccountdata.cpp   account promotions, store rows, countries, states
                         and the licence agreement rows
  constmanifestdata.cpp  the download manifests, the feats and the credits
  consttext_reference.inc  known answers worked out here apart from the
                         accessors: dates of a table of file times through
                         datetime (in universal time and at a fixed offset
                         that the tests give as local time) and the largest
                         whole unit of a table of durations
  consttextcp_reference.inc  the translated embedded texts in UTF-16, for a
                         test that reads the narrow bytes in their code pages

Every count, the keys, actions, text styles, character ranges, promotions,
store category orders and maximum counts, country and state codes, feats
and credit sections are fixed by the game's rules and typed in here; the
rest (string file ids, embedded texts beyond the ones the client quotes, font heights, font
file ids, store texts and files, agreement files, manifest ids, credit
texts) is made here, from a fixed seed where it is not written out.
"""
import datetime
import random

TEXT_SEED = 0x5EED12C
TEXT_NONE = 100298

# --------------------------------------------------------------------------
# Keys.

KEYS = 117
KEY_FIRST = 128
KEY_TERM = 298
OWN = -1      # no action: the key's own index
NONE = -2     # no action: 116

# (key text, default) per key index.
KEY_ROWS = [
    (1521, 137), (1522, 148), (1523, 208), (1524, 160), (1525, 147), (1526, OWN), (1527, OWN),
    (1528, OWN), (1529, OWN), (1530, 175), (1531, 158), (1532, OWN), (1533, OWN), (1534, 149),
    (1535, 195), (1536, 192), (1537, 174), (1538, 161), (1539, 190), (1540, OWN), (1541, 136),
    (1542, 128), (1543, 149), (1544, OWN), (1545, OWN), (1546, OWN), (1547, OWN), (1548, OWN),
    (1549, 172), (1550, 162), (1551, 163), (1552, 173),
    # 32-43: F1-F12.
    (1553, 129), (1553, 130), (1553, 131), (1553, 132), (1553, 178), (1553, 179), (1553, 180),
    (1553, 181), (1553, 184), (1553, 228), (1553, 141), (1553, 135),
    (1, NONE), (1, NONE), (1, NONE), (1, NONE),
    # 48-57: the digits.
    (4, OWN), (4, 164), (4, 165), (4, 166), (4, 167), (4, 168), (4, 169), (4, 170), (4, 171),
    (4, OWN),
    (1, NONE), (1, NONE), (1, NONE), (1, NONE), (1, NONE), (1, NONE), (1, NONE),
    # 65-90: the letters.
    (1554, 162), (1555, 194), (1556, 147), (1557, 163), (1558, 146), (1559, 160), (1560, 186),
    (1561, 138), (1562, 139), (1563, 218), (1564, 143), (1565, 142), (1566, 140), (1567, 185),
    (1568, 189), (1569, 191), (1570, 145), (1571, 183), (1572, 172), (1573, 159), (1574, 182),
    (1575, 188), (1576, 173), (1577, 177), (1578, 253), (1579, 144),
    # 91-106: the numeric keypad.
    (1580, OWN), (1581, OWN), (1582, OWN), (1583, OWN),
    (1584, OWN), (1584, OWN), (1584, OWN), (1584, OWN), (1584, OWN), (1584, OWN), (1584, OWN),
    (1584, OWN), (1584, OWN), (1584, OWN), (1585, 136), (1586, OWN),
    # 107-111: mouse buttons.
    (1587, NONE), (1587, NONE), (1587, NONE), (1587, OWN), (1587, OWN),
    (1588, NONE), (1589, 187), (1590, NONE), (1591, 187), (1, OWN),
]

# Action rows: (first action, last action, key-label text, action-name
# text, first number or 0, group or 0). Numbered rows count up from their
# first number.
ACTION_ROWS = [
    (128, 128, 1417, 1418, 0, 0), (129, 132, 1421, 1422, 1, 0), (133, 133, 1435, 1436, 0, 0),
    (134, 134, 1437, 1438, 0, 0), (135, 135, 1439, 1440, 0, 0), (136, 136, 1441, 1442, 0, 0),
    (137, 137, 1475, 1476, 0, 0), (138, 138, 1449, 1450, 0, 0), (139, 139, 1451, 1452, 0, 0),
    (140, 140, 1453, 1454, 0, 0), (141, 141, 1459, 1460, 0, 0), (142, 142, 1463, 1464, 0, 0),
    (143, 143, 50552, 50553, 0, 0), (144, 144, 1471, 1472, 0, 0), (145, 145, 1479, 1480, 0, 0),
    (146, 146, 1481, 1482, 0, 0), (147, 147, 1483, 1484, 0, 0), (148, 148, 1477, 1478, 0, 0),
    (149, 149, 1493, 1494, 0, 0), (150, 157, 1495, 1496, 1, 0), (158, 158, 1497, 1498, 0, 0),
    (159, 159, 1499, 1500, 0, 0), (160, 160, 1501, 1502, 0, 0), (161, 161, 1505, 1506, 0, 0),
    (162, 162, 1509, 1510, 0, 0), (163, 163, 1511, 1512, 0, 0), (164, 171, 1513, 1514, 1, 0),
    (172, 172, 1515, 1516, 0, 0), (173, 173, 1519, 1520, 0, 0), (174, 174, 1473, 1474, 0, 0),
    (175, 175, 1419, 1420, 0, 0), (176, 176, 1431, 1432, 0, 0), (177, 177, 1517, 1518, 0, 0),
    (178, 178, 1425, 1426, 0, 0), (179, 179, 1427, 1428, 0, 0), (180, 181, 1429, 1430, 1, 0),
    (182, 182, 1455, 1456, 0, 0), (183, 183, 1423, 1424, 0, 0), (184, 184, 1503, 1504, 0, 0),
    (185, 185, 1445, 1446, 0, 0), (186, 186, 1447, 1448, 0, 0), (187, 187, 1507, 1508, 0, 0),
    (188, 188, 1485, 1486, 0, 0), (189, 189, 1465, 1466, 0, 0), (190, 190, 1469, 1470, 0, 0),
    (191, 191, 1461, 1462, 0, 0), (192, 192, 1433, 1434, 0, 0), (193, 193, 1443, 1444, 0, 0),
    (194, 194, 1457, 1458, 0, 0), (195, 195, 1487, 1488, 0, 0), (196, 196, 1489, 1490, 0, 0),
    (197, 197, 1491, 1492, 0, 0), (198, 201, 1495, 1496, 9, 0), (202, 202, 31096, 31424, 0, 0),
    (203, 203, 31425, 31426, 0, 0), (204, 204, 36702, 36703, 0, 0),
    (205, 205, 36634, 36635, 0, 0), (206, 206, 36636, 36637, 0, 0),
    (207, 207, 36638, 36639, 0, 0), (208, 208, 31094, 31095, 0, 0),
    (209, 209, 50556, 50557, 0, 0), (210, 210, 50558, 50559, 0, 0),
    (211, 211, 50560, 50561, 0, 0), (212, 212, 50562, 50563, 0, 0),
    (213, 213, 50564, 50565, 0, 0), (214, 214, 50544, 50545, 0, 0),
    (215, 215, 50546, 50547, 0, 0), (216, 216, 50548, 50549, 0, 0),
    (217, 217, 50550, 50551, 0, 0), (218, 218, 50554, 50555, 0, 0),
    (219, 219, 52274, 52275, 0, 0), (220, 220, 56225, 56226, 0, 0),
    (221, 221, 56227, 56228, 0, 0), (222, 222, 56229, 56230, 0, 0),
    (223, 223, 58777, 58778, 0, 0), (224, 224, 61669, 61670, 0, 0),
    (225, 225, 61671, 61672, 0, 0), (226, 226, 61673, 61674, 0, 0),
    (227, 227, 59881, 59882, 0, 0), (228, 228, 69100, 69101, 0, 0),
    (229, 236, 80955, 80956, 1, 1), (237, 244, 80955, 80956, 1, 2),
    (245, 252, 80955, 80956, 1, 3), (253, 253, 88055, 88056, 0, 0),
    (254, 254, 93721, 93722, 0, 0), (255, 255, 93723, 93724, 0, 0),
    (256, 256, 93725, 93726, 0, 0), (257, 257, 93727, 93728, 0, 0),
    (258, 258, 100288, 100289, 0, 0), (259, 259, 100290, 100291, 0, 0),
    (260, 260, 100292, 100293, 0, 0), (261, 261, 100294, 100295, 0, 0),
    (262, 269, 80955, 80956, 1, 4), (270, 277, 80955, 80956, 1, 5),
    (278, 285, 80955, 80956, 1, 6), (286, 293, 80955, 80956, 1, 7),
    (294, 294, 93713, 93714, 0, 0), (295, 295, 93715, 93716, 0, 0),
    (296, 296, 93717, 93718, 0, 0), (297, 297, 93719, 93720, 0, 0),
]


def make_keys():
    assert len(KEY_ROWS) == KEYS
    defaults = []
    for k, (_, d) in enumerate(KEY_ROWS):
        defaults.append(k if d == OWN else 116 if d == NONE else d)
    actions = []
    for first, last, label, name, number, group in ACTION_ROWS:
        for a in range(first, last + 1):
            assert a == KEY_FIRST + len(actions)
            actions.append([label, name, number + a - first if number else 0, group])
    assert len(actions) == KEY_TERM - KEY_FIRST == 170
    assert all(d < KEYS or KEY_FIRST <= d < KEY_TERM for d in defaults)
    return {"keyTexts": [t for t, _ in KEY_ROWS], "keyDefaults": defaults, "keyActions": actions}


# --------------------------------------------------------------------------
# Text sets, enciphered strings, embedded texts.

TEXT_SETS = 18
TEXT_FILES = 99
TEXT_STRINGS = 100298
# Strings only the servers name (their key is the server's): enciphered.
ENCIPHERED = range(98000, 98256)

# Variant: (language, code page of its narrow strings).
VARIANTS = [("en", "cp1252"), ("ko", "cp949"), ("fr", "cp1252"), ("de", "cp1252"),
            ("it", "cp1252"), ("es", "cp1252"), ("zh-tw", "cp950"), ("zh-cn", "cp936"),
            ("ja", "cp932"), ("pl", "cp1250"), ("ru", "cp1251"), ("en", "cp1252")]

# The English texts by id; the other languages' where translated below.
EMBEDDED = {
    0: "Connecting to Brennick",
    1: "Downloading %uKB (%uKB/sec)",
    2: "Downloading %u.%uMB (%uKB/sec)",
    3: "Decompressing",
    4: "Loading",
    5: "Download failed!",
    6: "%u file remaining",
    7: "%u files remaining",
    8: "Unable To Connect\n\nVarnholt is unable to connect to the Brennick network. Please verify "
       "that your Internet connection is working, or try again in a few minutes.",
    9: "Unable To Install\n\nThe installer could not write Varnholt to the specified directory. "
       "Please check that you have administrative access, that you have permission to install "
       "programs in the specified directory, and that there is sufficient space available on the "
       "drive.",
    10: "Unable To Open Archive File\n\nVarnholt is unable to access its archive file %S. Please "
        "verify that this file is accessible and writeable, and that no other program is "
        "currently using it.",
    11: "Already Running\n\nVarnholt is unable to start because another copy is already running "
        "on this computer, or because the application has insufficient rights to successfully "
        "detect whether another copy is already running on this computer.",
    12: "Connecting to Brennick...",
    13: "Downloading...",
    14: "Change...",
    15: "Install location:",
    16: "Installing game files from disc %u",
    17: "Insert disc %u and choose OK.",
    18: "The disc could not be read. Varnholt will download the remaining files instead.",
    19: "Copying %u of %u files",
    20: "Checking the archive file",
    21: "Repairing the archive file",
    22: "The archive file was repaired: %u files will be downloaded again.",
    23: "Sending the error report...",
    24: "Collecting system information...",
    25: "Testing the connection to %s",
    26: "The system report was saved to %s",
    27: "Varnholt",
    28: "Choose the folder to install Varnholt in.",
    29: "Folder:",
    30: "Install Varnholt",
    31: "The folder could not be used: ",
    32: "You need administrator rights to install Varnholt. ",
    33: "OK",
    34: "Cancel",
    35: "",
    36: "Varnholt Support",
    37: "Varnholt Website",
    38: "https://help.varnholt.invalid/hc",
    39: "https://www.varnholt.invalid",
    40: "Installing needs %u MB of free space; the folder's drive has %u MB.",
    41: "Varnholt has been uninstalled.",
    42: "&Send report to Brennick",
    43: "Don't send",
    44: "A serious error has occurred that prevents the program from continuing to run; however, "
        "your help can help prevent this error from occurring in the future by reporting the "
        "error to Brennick. Please press the send button to report this error.",
    45: "Your assistance in tracking this error is greatly appreciated, and your email address "
        "will not be used for any purpose other than in relation to this error report.",
    46: "&Please enter any notes you think might be helpful to solving this problem.",
    47: "&Include email reply address",
    48: "Your error log has been sent to Brennick. Your help is appreciated!",
    49: "An error prevented your email from being sent to Brennick!",
    50: "Cancel send:%u",
    51: "Sho&w details >>",
    52: "Varnholt",
    53: "Yes",
    54: "No",
    55: "OK",
    56: "Varnholt",
    57: "Your graphics adapter may not run Varnholt well. Do you want to go on?",
    58: "The graphics driver reported an internal error. Varnholt must close.",
    59: "Varnholt could not start the graphics device in any display mode.",
    60: "The display settings could not be applied, and the previous settings could not be "
        "restored either. Varnholt will close; it starts in safe display settings next time.",
    61: "Video settings were reset to their safe values after the last run failed to start.",
    62: "Varnholt System Diagnostic",
    63: "Running the system diagnostic; this can take a few minutes.",
    64: "The diagnostic has finished.",
    65: "The diagnostic could not write its report.",
    66: "Close",
    67: "Retry",
    68: "Exit",
    69: "Details",
    70: "%u%%",
    71: "Please wait...",
}
EMBEDDED_COUNT = 72

TRANSLATIONS = {
    "ko": {3: "압축 푸는 중", 4: "불러오는 중", 5: "다운로드 실패!", 33: "확인", 34: "취소",
           53: "예", 54: "아니요", 55: "확인", 66: "닫기", 68: "종료"},
    "fr": {0: "Connexion à Brennick", 3: "Décompression", 4: "Chargement",
           5: "Échec du téléchargement !", 29: "Dossier :", 33: "OK", 34: "Annuler",
           53: "Oui", 54: "Non", 55: "OK", 66: "Fermer", 67: "Réessayer", 68: "Quitter"},
    "de": {0: "Verbindung zu Brennick", 3: "Entpacken", 4: "Laden",
           5: "Download fehlgeschlagen!", 29: "Ordner:", 33: "OK", 34: "Abbrechen", 53: "Ja",
           54: "Nein", 55: "OK", 66: "Schließen", 67: "Wiederholen", 68: "Beenden"},
    "it": {0: "Connessione a Brennick", 3: "Decompressione", 4: "Caricamento",
           5: "Download non riuscito!", 29: "Cartella:", 33: "OK", 34: "Annulla", 53: "Sì",
           54: "No", 55: "OK", 66: "Chiudi", 67: "Riprova", 68: "Esci"},
    "es": {0: "Conectando con Brennick", 3: "Descomprimiendo", 4: "Cargando",
           5: "¡Error en la descarga!", 29: "Carpeta:", 33: "Aceptar", 34: "Cancelar",
           53: "Sí", 54: "No", 55: "Aceptar", 66: "Cerrar", 67: "Reintentar", 68: "Salir"},
    "zh-tw": {3: "解壓縮中", 4: "載入中", 5: "下載失敗！", 33: "確定", 34: "取消", 53: "是",
              54: "否", 55: "確定", 66: "關閉", 68: "結束"},
    "zh-cn": {3: "正在解压缩", 4: "加载中", 5: "下载失败！", 33: "确定", 34: "取消", 53: "是",
              54: "否", 55: "确定", 66: "关闭", 68: "退出"},
    "ja": {3: "展開中", 4: "読み込み中", 5: "ダウンロードに失敗しました！", 33: "OK",
           34: "キャンセル", 53: "はい", 54: "いいえ", 55: "OK", 66: "閉じる", 68: "終了"},
    "pl": {0: "Łączenie z Brennick", 3: "Rozpakowywanie", 4: "Ładowanie",
           5: "Pobieranie nie powiodło się!", 29: "Folder:", 33: "OK", 34: "Anuluj",
           53: "Tak", 54: "Nie", 55: "OK", 66: "Zamknij", 67: "Ponów", 68: "Wyjdź"},
    "ru": {0: "Подключение к Brennick", 3: "Распаковка", 4: "Загрузка",
           5: "Ошибка загрузки!", 29: "Папка:", 33: "OK", 34: "Отмена", 53: "Да",
           54: "Нет", 55: "OK", 66: "Закрыть", 67: "Повторить", 68: "Выход"},
}


def make_texts(rng):
    file_ids = rng.sample(range(400001, 500000), TEXT_SETS * TEXT_FILES)
    sets = [file_ids[s * TEXT_FILES:(s + 1) * TEXT_FILES] for s in range(TEXT_SETS)]
    assert len(EMBEDDED) == EMBEDDED_COUNT
    embedded = []
    for i in range(EMBEDDED_COUNT):
        row = []
        for n, (language, codepage) in enumerate(VARIANTS):
            text = EMBEDDED[i]
            if n != 11:
                text = TRANSLATIONS.get(language, {}).get(i, text)
            row.append(text.encode(codepage))
        embedded.append(row)
    return {"textSets": sets, "embedded": embedded}


# --------------------------------------------------------------------------
# Fonts and text styles.

FONT_RANGES = [(0x21, 0x7F), (0xA1, 0xFF), (0x100, 0x180), (0x391, 0x460), (0x2010, 0x266B),
               (0x3000, 0x3020), (0x3041, 0x3100), (0x3105, 0x312A), (0x3131, 0x318F),
               (0xAC00, 0xD7A4), (0x4E00, 0x9FA6), (0xF900, 0xFA6B), (0xFF01, 0xFFE7)]
# Font sets by language number: Western (English; the languages without a
# set of their own fall back to it), Korean, Traditional Chinese, Simplified
# Chinese, Japanese.
FONT_GROUPS = [0, 1, 6, 7, 8]
FONT_VARIANTS = 3    # text scale steps
FONT_FACES = 8
# Per face: the height at scale step 0 and the render flags (1 bold).
FONT_FACE_ROWS = [(14, 0), (14, 1), (12, 0), (20, 0), (17, 0), (24, 0), (30, 0), (40, 0)]
FONT_SCALES = [1.0, 1.2, 1.5]
# The ranges the project's font files cover (DejaVu Sans has their
# characters): Basic Latin, Latin-1, Latin Extended-A, Greek and Cyrillic.
# The other ranges (symbols, Hangul, the CJK ones) have no file in any set.
FONT_FILE_RANGES = [0, 1, 2, 3]
# The font files' ids: a block of their own, above every other id of the
# tables (string files 400001-499999, the ids drawn up to 1299999).
FONT_FILE_FIRST = 1500001
FONT_FILE_LAST = 1509999

# Style: (font, flags, red, green, blue, name or None).
TEXT_STYLES = [
    (0, 0, 240, 240, 240, "Body"), (1, 0, 255, 255, 255, "Emphasis"),
    (0, 0, 180, 180, 180, "Deemphasis"), (0, 66, 255, 234, 184, None),
    (0, 66, 160, 160, 160, None), (0, 66, 255, 245, 223, None), (2, 64, 255, 241, 215, None),
    (3, 64, 255, 245, 223, "Header1"), (4, 64, 255, 234, 184, "Header2"),
    (6, 16, 235, 215, 160, "BannerSub"), (7, 16, 255, 235, 180, None),
    (5, 64, 240, 240, 240, None), (0, 0, 15, 15, 15, None), (3, 0, 0, 10, 32, None),
    (4, 0, 0, 21, 71, None),
]


def font_face_sizes():
    """(height, size, bold) of every row's face, in row order of one set."""
    out = []
    for variant in range(FONT_VARIANTS):
        for height, flags in FONT_FACE_ROWS:
            h = int(height * FONT_SCALES[variant] + 0.5)
            out.append((h, (h * 3 + 2) // 4, flags & 1))
    return out


def font_files():
    """The font files: [(file id, range index, height, size, bold)], one per
    distinct face (height, size, bold) and range, ids from FONT_FILE_FIRST
    in order. A file holds the glyphs of its range drawn at the pixel size
    `size` in a cell `height` pixels high."""
    out, seen = [], set()
    for face in font_face_sizes():
        if face in seen:
            continue
        seen.add(face)
        for r in FONT_FILE_RANGES:
            out.append((FONT_FILE_FIRST + len(out), r) + face)
    assert out[-1][0] <= FONT_FILE_LAST
    return out


def make_fonts():
    """120 rows: group, variant, face, flags, height, size and a file per
    range. Every set names the same files for the ranges that have one (the
    Western glyphs); the others name none."""
    ids = {(f[2], f[3], f[4], f[1]): f[0] for f in font_files()}
    rows = []
    for group in FONT_GROUPS:
        for (h, size, bold), (variant, face) in zip(
                font_face_sizes(), [(v, f) for v in range(FONT_VARIANTS) for f in range(FONT_FACES)]):
            files = [ids.get((h, size, bold, r), 0) for r in range(len(FONT_RANGES))]
            rows.append([group, variant, face, FONT_FACE_ROWS[face][1], h, size, files])
    assert len(rows) == 120
    assert min(r[4] for r in rows) == 12 and max(r[4] for r in rows) == 60
    return {"fonts": rows, "textStyles": TEXT_STYLES}


# --------------------------------------------------------------------------
# Account tables.

STORE_ROWS = 100
STORE_FRAME_FILE = 350602


def parse_ranges(text):
    out = []
    for part in text.split(","):
        part = part.strip()
        if "-" in part:
            a, b = part.split("-")
            out += list(range(int(a), int(b) + 1))
        else:
            out.append(int(part))
    return out


STORE_ORDER = [
    parse_ranges("33, 1-18, 43, 65, 64, 66, 36, 0, 48, 47, 46, 45, 44, 67, 31, 32, 63, 34, 35"),
    parse_ranges("29, 30, 38, 39, 40, 41, 21, 28, 27, 26, 25, 24, 37, 49, 23, 51-62, 22, 42, 20, "
                 "19, 50, 68-99"),
]

COUNTRIES = ("AF AL DZ AD AR AU AT BY BE BA BR BG CA CL CN CO CR HR CY CZ DK EC EG SV EE FO FI FR "
             "DE GI GR GL HK HU IS IN ID IE IL IT JP JO KP KR LV LB LI LT LU MK MY MT MX MD MC MA "
             "NL NZ NO PK PE PH PL PT PR RO RU SM SA RS SG SK SI ZA ES SE CH TW TH TR UM UA AE GB "
             "US VA VE ME AO AG AM AW AZ BS BH BD BB BZ BJ BM BO BW BN BF BI KH CM CV KY TD CG CU "
             "DJ DM DO ET FK FJ GF PF GA GM GH GD GP GT GN GY HT AN HN IR IQ CI JM KZ KE KW KG LA "
             "LS LY MO MG MW MV MQ MR MU YT MN MZ MM NA NP AN NC NI NE NG OM PA PG PY QA RW LC SV "
             "SN SC SK SO LK KN LC VC SD SR PF TJ TZ AU TG TO TT TN TM TV UG UY UZ VU VN YE ZM "
             "ZW").split()
COUNTRY_FIRST_TEXT = 203
STATES = ("AL AK AS AZ AR CA CZ CO CT DE DC FL GA GU HI ID IL IN IA KS KY LA ME MP MD MA MI MN MS "
          "MO MT NE NV NH NJ NM NY NC ND OH OK OR PA PR RI SC SD TN TX UT VT VI VA WA WV WI WY AE "
          "AA AP Ot").split()
STATE_FIRST_TEXT = 40400
EULA_TERRITORIES = 7
EULA_LANGUAGES = 11


def store_max_count(row):
    """The most of a product that one purchase may hold (the game's rules)."""
    if row == 19:
        return 26
    if 58 <= row <= 60:
        return 250
    if row == 61:
        return 4
    if 87 <= row <= 89:
        return 8
    return 1


def make_account(rng):
    assert len(COUNTRIES) == 196 and len(STATES) == 61
    assert sorted(STORE_ORDER[0] + STORE_ORDER[1]) == list(range(STORE_ROWS))
    assert len(STORE_ORDER[0]) == 36 and len(STORE_ORDER[1]) == 64
    place = {}
    for category, order in enumerate(STORE_ORDER):
        for rank, row in enumerate(order):
            place[row] = (category, rank)
    store = []
    for i in range(STORE_ROWS):
        category, rank = place[i]
        # The draws keep the order they had when the row had more made-up
        # fields, so that the other tables stay as they are.
        variant = rng.randint(0, 5)
        rng.choice([0, 0, 1, 2, 4])
        store.append([i, category, store_max_count(i), rank, variant,
                      70000 + 3 * i, 70001 + 3 * i, rng.randint(0, 3), 70002 + 3 * i,
                      360000 + i,
                      360100 + i if rng.choice([499, 999, 1499, 1999, 2499, 2999, 4999]) > 1499
                      else 0,
                      STORE_FRAME_FILE, 360200 + i if rng.random() < 0.5 else 0])
    eula = []
    for t in range(EULA_TERRITORIES):
        eula.append([t, EULA_LANGUAGES] + [370000 + t * EULA_LANGUAGES + n
                                           for n in range(EULA_LANGUAGES)])
    return {"store": store, "countries": COUNTRIES, "states": STATES, "eula": eula}


# --------------------------------------------------------------------------
# Manifests, feats, credits.

MANIFEST_SIZES = [4711, 3659, 109]
FEATS = [[0, 3, 100298, 10], [1, 272, 32475, 50], [2, 230, 32476, 50], [3, 273, 32474, 50],
         [4, 234, 32477, 50], [5, 274, 32473, 50], [6, 545, 40966, 50], [7, 554, 40968, 50],
         [8, 555, 40970, 50], [9, 467, 58567, 100], [10, 467, 58567, 100], [11, 37, 62388, 50],
         [12, 868, 97484, 100]]
CREDIT_SECTIONS = [(2, 41), (3, 85), (4, 83)]


def make_downloads(rng):
    manifests = [sorted(rng.sample(range(1000, 400000), n)) for n in MANIFEST_SIZES]
    credits = []
    text = 110000
    for key, count in CREDIT_SECTIONS:
        for _ in range(count):
            texts = []
            for _ in range(4):
                if texts and rng.random() < 0.35:
                    texts.append(TEXT_NONE)
                else:
                    texts.append(text)
                    text += 1
            credits.append([key] + texts)
    assert len(credits) == 209
    return {"manifests": manifests, "feats": FEATS, "credits": credits}


# --------------------------------------------------------------------------
# Known answers.

# The offset the tests give as local time, in minutes east of UTC.
LOCAL_OFFSET_MINUTES = 150
FILETIME_EPOCH = datetime.datetime(1601, 1, 1)
UNIT_SECONDS = [1, 60, 3600, 86400, 604800, 2629744, 31556926]


def date_cases():
    """{file time, then year, month, day, day of week (0 Sunday), hour, minute
    in universal time, then the same at the local offset}."""
    moments = [datetime.datetime(1601, 1, 1, 0, 0), datetime.datetime(1999, 12, 31, 23, 0),
               datetime.datetime(2000, 2, 29, 12, 30), datetime.datetime(2005, 4, 28, 0, 5),
               datetime.datetime(2012, 6, 30, 13, 5), datetime.datetime(2026, 12, 15, 21, 45),
               datetime.datetime(2026, 12, 31, 22, 0), datetime.datetime(2038, 1, 19, 3, 14),
               datetime.datetime(2100, 3, 1, 11, 59)]
    cases = []
    for m in moments:
        ft = (m - FILETIME_EPOCH) // datetime.timedelta(microseconds=1) * 10 + 1234567
        local = m + datetime.timedelta(minutes=LOCAL_OFFSET_MINUTES)
        row = [ft]
        for d in (m, local):
            row += [d.year, d.month, d.day, (d.weekday() + 1) % 7, d.hour, d.minute]
        cases.append(row)
    return cases


def elapsed_cases():
    out = []
    for s in [0, 1, 59, 60, 61, 3599, 3600, 7500, 86399, 86400, 604799, 604800, 2629743,
              2629744, 31556925, 31556926, 100000000, 4294967295]:
        unit = max(u for u in range(7) if u == 0 or s >= UNIT_SECONDS[u])
        out.append((s, unit, s // UNIT_SECONDS[unit]))
    return out


# --------------------------------------------------------------------------
# Output.

def c_bytes(data):
    """A C string literal of narrow bytes; every byte outside printable ASCII
    as a three-digit octal escape, so that no escape runs into a digit."""
    out = []
    for b in data:
        if b == 0x22 or b == 0x5C:
            out.append("\\" + chr(b))
        elif 0x20 <= b < 0x7F and b != 0x3F:
            out.append(chr(b))
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def c_wide(text):
    return 'L"' + text + '"'


def text_source(header, id_path, keys, texts, fonts):
    out = [header, '#include "game/const/constdata.h"\n\n']
    out.append("const uint32_t s_keyText[CONST_KEY_BINDINGS] = {\n")
    for at in range(0, KEYS, 12):
        out.append(", ".join(str(v) for v in keys["keyTexts"][at:at + 12]) + ",\n")
    out.append("};\n\n// A binding value: an action, or the key's own index or 116 for none.\n")
    out.append("const uint32_t s_defaultKeys[CONST_KEY_BINDINGS] = {\n")
    for at in range(0, KEYS, 12):
        out.append(", ".join(str(v) for v in keys["keyDefaults"][at:at + 12]) + ",\n")
    out.append("};\n\n// {key-label text, action-name text, number (0: none), group (0: none)}\n")
    out.append("const ConstKeyInfo s_keyInfo[CONST_KEY_TERM - CONST_KEY_FIRST] = {\n")
    for a in keys["keyActions"]:
        out.append("{%d, %d, %d, %d},\n" % tuple(a))
    out.append("};\n\n")
    for s, row in enumerate(texts["textSets"]):
        out.append("static const wchar_t* const s_fileIdSet%d[CONST_TEXT_FILES] = {\n" % s)
        for at in range(0, TEXT_FILES, 11):
            out.append(", ".join(id_path(v) for v in row[at:at + 11]) + ",\n")
        out.append("};\n")
    out.append("const wchar_t* const* const s_fileId[CONST_TEXT_SETS] = {\n")
    out.append(", ".join("s_fileIdSet%d" % s for s in range(TEXT_SETS)) + ",\n};\n\n")
    out.append("// Text ids %d to %d.\n" % (ENCIPHERED.start, ENCIPHERED.stop - 1))
    out.append("const uint32_t s_encipheredRuns[1][2] = {{%d, %d}};\n\n"
               % (ENCIPHERED.start, ENCIPHERED.stop))
    out.append("// Per text, its variants: English, Korean, French, German, Italian, Spanish,\n"
               "// Traditional Chinese, Simplified Chinese, Japanese, Polish, Russian, and\n"
               "// one never chosen; each in its language's code page.\n")
    out.append("const char* const s_textEmb[CONST_EMBEDDED_TEXTS][CONST_TEXT_EMB_VARIANTS] = {\n")
    for i, row in enumerate(texts["embedded"]):
        out.append("    // %d\n    {" % i)
        out.append(",\n     ".join(c_bytes(v) for v in row))
        out.append("},\n")
    out.append("};\n\n")
    out.append("// {group, variant, face, flags, height, size, one file per character range}\n")
    out.append("const ConstFontData s_font[CONST_FONTS] = {\n")
    for r in fonts["fonts"]:
        out.append("{%d, %d, %d, %d, %d, %d, {%s}},\n"
                   % (r[0], r[1], r[2], r[3], r[4], r[5], ", ".join(id_path(v) for v in r[6])))
    out.append("};\n\n")
    out.append("const ConstFontRange s_fontRanges[CONST_FONT_FILES] = {\n")
    out.append(",\n".join("{0x%x, 0x%x}" % r for r in FONT_RANGES) + ",\n};\n\n")
    out.append("// {style, font, flags, red, green, blue, name}\n")
    out.append("const ConstTextStyleData s_textStyle[CONST_TEXT_STYLES] = {\n")
    for n, (font, flags, r, g, b, name) in enumerate(fonts["textStyles"]):
        out.append("{%d, %d, %d, %d, %d, %d, %s},\n"
                   % (n, font, flags, r, g, b, c_wide(name) if name else "nullptr"))
    out.append("};\n")
    return "".join(out)


def account_source(header, id_path, t):
    out = [header, '#include "game/const/constdata.h"\n\n']
    out.append("// Fields in the order of StoreData (game/const/constaccount.h).\n")
    out.append("const StoreData s_store[CONST_STORE_ROWS] = {\n")
    for r in t["store"]:
        out.append("{" + ", ".join(str(v) for v in r) + "},\n")
    out.append("};\n\n")
    out.append("const wchar_t* const s_countryCode[CONST_COUNTRIES] = {\n")
    for at in range(0, len(t["countries"]), 14):
        out.append(", ".join(c_wide(c) for c in t["countries"][at:at + 14]) + ",\n")
    out.append("};\n\nconst wchar_t* const s_stateCode[CONST_STATES] = {\n")
    for at in range(0, len(t["states"]), 14):
        out.append(", ".join(c_wide(c) for c in t["states"][at:at + 14]) + ",\n")
    out.append("};\n\n")
    out.append("const EulaData s_eula[CONST_EULA_TERRITORIES] = {\n")
    for r in t["eula"]:
        out.append("{%d, %d, {%s}},\n" % (r[0], r[1], ", ".join(id_path(v) for v in r[2:])))
    out.append("};\n")
    return "".join(out)


def manifest_source(header, t):
    out = [header, '#include "game/const/constdata.h"\n\n']
    for n, ids in enumerate(t["manifests"]):
        out.append("const uint32_t s_manifest%d[%d] = {\n" % (n, len(ids)))
        for at in range(0, len(ids), 12):
            out.append(", ".join(str(v) for v in ids[at:at + 12]) + ",\n")
        out.append("};\n")
    out.append("\nconst FeatData s_featData[CONST_FEATS] = {\n")
    for r in t["feats"]:
        out.append("{%d, %d, %d, %d},\n" % tuple(r))
    out.append("};\n\n// Sorted by section key.\n")
    out.append("const CreditData s_credits[CONST_CREDITS] = {\n")
    for r in t["credits"]:
        out.append("{%d, {%d, %d, %d, %d}},\n" % tuple(r))
    out.append("};\n")
    return "".join(out)


def reference_source(header):
    out = [header, "// {file time; universal year, month, day, day of week, hour, minute;\n"
           "// the same at %d minutes east}, through datetime.\n" % LOCAL_OFFSET_MINUTES,
           "constexpr int32_t LOCAL_OFFSET_MINUTES = %d;\n" % LOCAL_OFFSET_MINUTES,
           "const DateCase DATE_CASES[] = {\n"]
    for r in date_cases():
        out.append("    {%dull, {%s}, {%s}},\n" % (r[0], ", ".join(str(v) for v in r[1:7]),
                                                   ", ".join(str(v) for v in r[7:13])))
    out.append("};\n\n// {seconds, largest whole unit, count}\n")
    out.append("const ElapsedCase ELAPSED_CASES[] = {\n")
    for s, u, c in elapsed_cases():
        out.append("    {%du, %d, %du},\n" % (s, u, c))
    out.append("};\n")
    return "".join(out)


CODE_PAGES = {"cp1252": 1252, "cp949": 949, "cp950": 950, "cp936": 936, "cp932": 932,
              "cp1250": 1250, "cp1251": 1251}
EMB_WIDE_MAX = 40


def embedded_wide_cases():
    """{text id, variant, code page, the text as UTF-16 units} of every
    translated variant: what the narrow bytes must read as in their code page."""
    out = []
    for n, (language, codepage) in enumerate(VARIANTS[:11]):
        for i, text in sorted(TRANSLATIONS.get(language, {}).items()):
            units = list(text.encode("utf-16-le"))
            words = [units[k] | units[k + 1] << 8 for k in range(0, len(units), 2)]
            assert len(words) < EMB_WIDE_MAX
            out.append((i, n, CODE_PAGES[codepage], words))
    return out


def codepage_reference_source(header):
    out = [header, "// {text, variant, code page, the text in UTF-16} of the translated texts.\n",
           "constexpr unsigned EMB_WIDE_MAX = %d;\n" % EMB_WIDE_MAX,
           "const EmbWideCase EMB_WIDE_CASES[] = {\n"]
    for i, n, cp, words in embedded_wide_cases():
        out.append("    {%d, %d, %d, {%s, 0}},\n" % (i, n, cp, ", ".join("0x%04x" % w for w in words)))
    out.append("};\n")
    return "".join(out)


def make_all():
    rng = random.Random(TEXT_SEED)
    t = {}
    t.update(make_keys())
    t.update(make_texts(rng))
    t.update(make_fonts())
    t.update(make_account(rng))
    t.update(make_downloads(rng))
    font_ids = set(f[0] for f in font_files())
    others = set()

    def collect(v):
        if isinstance(v, int):
            others.add(v)
        elif isinstance(v, (list, tuple)):
            for x in v:
                collect(x)
        elif isinstance(v, dict):
            for x in v.values():
                collect(x)
    collect({k: v for k, v in t.items() if k != "fonts"})
    assert not font_ids & others, "a font file id is used by another table"
    return t


def sources(header, id_path):
    t = make_all()
    return [("consttextdata.cpp", text_source(header, id_path, t, t, t)),
            ("constaccountdata.cpp", account_source(header, id_path, t)),
            ("constmanifestdata.cpp", manifest_source(header, t)),
            ("consttext_reference.inc", reference_source(header)),
            ("consttextcp_reference.inc", codepage_reference_source(header))]
