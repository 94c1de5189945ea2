"""The message-of-the-day script of the test auth server (authpeer.py).

    datafile motd [T]

sends the hello with the auth territory T (default 2, Europe) as its second
field, then the server data file holding a message-of-the-day file made
here: UTF-16 little-endian with a byte-order mark, CRLF lines, one section
per announcement with its "exact" and "partial" flag tokens, a "ChatFilter"
section in odd letter case and a section naming a token no client knows.
The file goes stored (its packed size equals its size) under its CRC-32.

SECTIONS lists (name, exact, partial, header); the client shows a section
when it has every exact flag and, when it names any, one of the partial ones
(flags: the language bit 1 << language and the location bit
0x10000 << territory).
"""
import struct
import zlib

MODE = "motd"
DEFAULT_TERRITORY = 2

LANGUAGE_BITS = {"LangEnglish": 0, "LangKorean": 1, "LangFrench": 2, "LangGerman": 3,
                 "LangItalian": 4, "LangSpanish": 5, "LangCHT": 6, "LangCHS": 7, "LangJPN": 8,
                 "LangPolish": 9, "LangRussian": 10}
LOCATION_BITS = {"LocAmerica": 0, "LocKorea": 1, "LocEurope": 2, "LocCHT": 3, "LocJPN": 4,
                 "LocCHS": 5, "LocCHN": 6}

SECTIONS = [
    ("Welcome", "", "", "Welcome back to Varnholt"),
    ("EuropeGerman", "LangGerman LocEurope", "", "Willkommen in Europa"),
    ("KoreaOnly", "LocKorea", "", "Korea only"),
    ("Neighbours", "", "LangFrench \"LangGerman\"", "Bonjour und Hallo"),
    ("Klingon", "LangGerman LangKlingon", "", "never shown"),
    ("AmericaEnglish", "LangEnglish LocAmerica", "", "Howdy"),
    ("Maintenance", "", "LocEurope LocKorea", "Maintenance on Thursday"),
]


def text():
    lines = ["[chatFilter]", "words=alpha beta"]
    for name, exact, partial, header in SECTIONS:
        lines.append("[%s]" % name)
        if exact:
            lines.append("exact=" + exact)
        if partial:
            lines.append("partial=" + partial)
        lines.append("header=" + header)
        lines.append("text=The body of %s. <a=1 text=https://news.varnholt.invalid/%s>more</a>"
                     % (name, name.lower()))
    return "\ufeff" + "\r\n".join(lines) + "\r\n"


def shown_headers(language, territory):
    """The headers the client should show, worked out here."""
    mask = (1 << language) | (0x10000 << territory if 0 <= territory < 16 else 0)
    out = []
    for _, exact, partial, header in SECTIONS:
        words = [w.strip('"') for w in (exact + " " + partial).split()]
        if any(w not in LANGUAGE_BITS and w not in LOCATION_BITS for w in words):
            continue

        def bits(tokens):
            value = 0
            for w in tokens.split():
                w = w.strip('"')
                value |= 1 << LANGUAGE_BITS[w] if w in LANGUAGE_BITS else 0x10000 << LOCATION_BITS[w]
            return value
        e, p = bits(exact), bits(partial)
        if e & mask == e and (p == 0 or p & mask):
            out.append(header)
    return out


def data_file():
    contents = text().encode("utf-16-le")
    return struct.pack("<II", len(contents), zlib.crc32(contents)) + contents


def hello_value(script, usual):
    """The hello's second field: the territory of the motd script."""
    if len(script) > 1 and script[0] == "datafile" and script[1] == MODE:
        return int(script[2]) if len(script) > 2 else DEFAULT_TERRITORY
    return usual


if __name__ == "__main__":
    for language, territory in ((3, 2), (1, 1), (0, 0), (2, 2)):
        print(language, territory, shown_headers(language, territory))
