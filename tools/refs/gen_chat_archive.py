#!/usr/bin/env python3
"""Generates game/comm/chatarchive_test.inc: the server data file (archive
file 10) as the chat reads it, and known answers of the chat filter over its
"ChatFilter" section, worked out here apart from the client.

The file is a UTF-16 INI profile (byte-order mark, CR LF): a message-of-the-
day section, then "ChatFilter", whose keys are words or phrases and whose
values are "action[,mode]": the action "Censor" (the default when the value
is empty) or "Suppress", compared without case, any other action ignoring
the key; the mode "Word" (without case) matches whole words only, anything
else anywhere.

The reference filter: the suppress entries first; an entry applies at the
first occurrence of its text in the line (ASCII letters folded); a whole-word
entry applies only when the characters before and after that occurrence are
each the line's end, a blank or one of  " , - . : ; < > ; an applying suppress
entry blanks the line, an applying censor entry turns the occurrence into
dashes and the next entry is tried. Lines whose result would depend on the
order of the entries are left out (the client keeps the file's order, which
the profile does not promise to enumerate).

It also writes the chat's texts as string-file records (plain UTF-16: u16
size, u16 base 0, u8 width 16, u8 0, the text) and a chat dump as a string
file holding them decodes: UTF-16LE without byte-order mark, each line feed
as CR LF, the terminator included. The texts are this project's own (the
game's are data); the separator, text 2, is one line feed.

Usage: gen_chat_archive.py [--check]
With --check the file is compared instead of written; exit code 1 when it
differs.
"""
import os
import random
import struct
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("lib",)]
from genlib import emit  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OUT = os.path.join(ROOT, "game", "comm", "chatarchive_test.inc")
SEED = 0xC4A7F11
CASES = 80

# (key, value) in file order.
ENTRIES = [
    ("ab", "Censor,Word"),
    ("darn", "censor,word"),
    ("heck", "CENSOR,Word"),
    ("qu", "Censor"),
    ("zork", "Censor,Anywhere"),
    ("blast", ""),
    ("spam", "Suppress,Word"),
    ("buy gold", "suppress,WORD"),
    ("xyz", "Suppress"),
    ("grr", "Shout,Word"),
    ("meh", "Ignore"),
]
MOTD = [("Welcome", [("header", "Hello"), ("text", "The servers restart at noon.")])]

BOUNDARY = set('\0 ",-.:;<>')
WORDS = ["ab", "AB", "Ab", "cab", "abs", "darn", "DARN", "darning", "heck", "Heckle", "heck.",
         "qu", "squid", "QUIET", "zork", "Zorkmid", "blast", "BLASTED", "spam", "Spammer",
         "buy gold", "BUY GOLD", "buy golden", "xyz", "XYZZY", "grr", "meh", "hello", "the",
         "day", "a", "ok", "trade", "now", "<ab>", "\"darn\""]
JOINERS = [" ", " ", " ", ". ", ", ", "-", ":", ";", "!", "? "]


def fold(text):
    return "".join(chr(ord(c) + 32) if "A" <= c <= "Z" else c for c in text)


def parse_entries():
    censor, suppress = [], []
    for key, value in ENTRIES:
        items = value.split(",")
        action = items[0] if value else "Censor"
        mode = items[1] if len(items) > 1 else ""
        target = {"censor": censor, "suppress": suppress}.get(fold(action))
        if target is not None:
            target.append((key, fold(mode) == "word"))
    return censor, suppress


def applies(line, word, whole):
    at = fold(line).find(fold(word))
    if at < 0:
        return -1
    if whole:
        before = line[at - 1] if at > 0 else "\0"
        after = line[at + len(word)] if at + len(word) < len(line) else "\0"
        if before not in BOUNDARY or after not in BOUNDARY:
            return -1
    return at


def filter_line(line, censor, suppress):
    for word, whole in suppress:
        if applies(line, word, whole) >= 0:
            return ""
    for word, whole in censor:
        at = applies(line, word, whole)
        if at >= 0:
            line = line[:at] + "-" * len(word) + line[at + len(word):]
    return line


def cases():
    censor, suppress = parse_entries()
    rng = random.Random(SEED)
    out = []
    seen = set()
    while len(out) < CASES:
        words = [rng.choice(WORDS) for _ in range(1 + rng.randrange(5))]
        line = words[0]
        for w in words[1:]:
            line += rng.choice(JOINERS) + w
        if line in seen:
            continue
        seen.add(line)
        result = filter_line(line, censor, suppress)
        orders = [censor[::-1]] + [rng.sample(censor, len(censor)) for _ in range(6)]
        if any(filter_line(line, c, suppress[::-1]) != result for c in orders):
            continue
        out.append((line, result))
    return out


def profile_bytes():
    lines = []
    for section, keys in MOTD:
        lines.append("[%s]" % section)
        lines += ["%s=%s" % kv for kv in keys]
    lines.append("[ChatFilter]")
    lines += ["%s=%s" % kv for kv in ENTRIES]
    text = "\r\n".join(lines) + "\r\n"
    return b"\xff\xfe" + text.encode("utf-16-le")


# The chat's texts by id: the literal (8), the separator (2), the whisper
# line (1645), the notices (1890-1926) and the dump's own (37650, 37651).
CHAT_TEXTS = {
    2: "\n",
    8: "%str1%",
    1645: "%str1% whispers: %str2%",
    1890: "%str1% is online.",
    1891: "%str1% was added to your friends.",
    1892: "%num1% players are listed.",
    1917: "%str1% cannot be whispered to.",
    1925: "Your whisper was refused.",
    1926: "That is a long list.",
    37650: "Chat saved to %str1%.",
    37651: "Every chat file name in %str1% is taken.",
}
for _id in range(1893, 1925):
    CHAT_TEXTS.setdefault(_id, "Server notice %d: %%str1%%." % _id)

# A dump of these log entries (text id, parameters), oldest first.
DUMP_ENTRIES = [
    (1645, {"str1": "Bea", "str2": "see you at the gate"}),
    (1892, {"num1": 2}),
    (1890, {"str1": "Cid"}),
]


def text_record(text):
    data = text.encode("utf-16-le")
    return struct.pack("<HHBB", 6 + len(data), 0, 16, 0) + data


def substitute(text, params):
    for name, value in params.items():
        text = text.replace("%" + name + "%", str(value))
    return text


def dump_bytes():
    text = ""
    for text_id, params in DUMP_ENTRIES:
        text += substitute(CHAT_TEXTS[text_id], params) + CHAT_TEXTS[2] * 2
    text = text.replace("\n", "\r\n")
    return text.encode("utf-16-le") + b"\0\0"


def c_bytes(data, indent="    "):
    return ["%s%s," % (indent, ", ".join("0x%02x" % b for b in data[k:k + 16]))
            for k in range(0, len(data), 16)]


def text_source():
    out = ["// The chat's texts as string-file records, by text id.",
           "struct ChatTextRecord {",
           "    uint32_t textId;",
           "    const uint8_t* bytes;",
           "    uint32_t size;",
           "};"]
    for text_id, text in sorted(CHAT_TEXTS.items()):
        out.append("const uint8_t CHAT_TEXT_%d[] = {" % text_id)
        out += c_bytes(text_record(text))
        out.append("};")
    out.append("const ChatTextRecord CHAT_TEXT_RECORDS[] = {")
    for text_id in sorted(CHAT_TEXTS):
        out.append("    {%d, CHAT_TEXT_%d, sizeof(CHAT_TEXT_%d)}," % (text_id, text_id, text_id))
    out.append("};")
    out.append("// An empty record, for the ids between.")
    out.append("const uint8_t CHAT_TEXT_EMPTY[] = {")
    out += c_bytes(text_record(""))
    out.append("};")
    out.append("// The dump file of a log holding a whisper from \"Bea\" (\"see you at the")
    out.append("// gate\"), the count notice of 2 and the player notice of \"Cid\".")
    out.append("const uint8_t CHAT_DUMP_FILE[] = {")
    out += c_bytes(dump_bytes())
    out.append("};")
    return out


def c_wide(text):
    out = 'L"'
    for c in text:
        out += "\\" + c if c in '"\\' else c
    return out + '"'


def source():
    data = profile_bytes()
    out = ["// Generated by tools/refs/gen_chat_archive.py; do not edit. Run the script to rebuild.",
           "// Archive file 10 as the server sends it (a message-of-the-day section and",
           "// the chat filter's list), and lines with what the chat filter makes of",
           "// them at a level above 0 (no user file, no built-in filter).",
           "const uint8_t CHAT_ARCHIVE_FILE[] = {"]
    for k in range(0, len(data), 16):
        out.append("    " + ", ".join("0x%02x" % b for b in data[k:k + 16]) + ",")
    out.append("};")
    out.append("struct ChatArchiveCase {")
    out.append("    const wchar_t* line;")
    out.append("    const wchar_t* filtered;")
    out.append("};")
    out.append("const ChatArchiveCase CHAT_ARCHIVE_CASES[] = {")
    for line, result in cases():
        out.append("    {%s, %s}," % (c_wide(line), c_wide(result)))
    out.append("};")
    out += text_source()
    return "\n".join(out) + "\n"


def main(argv):
    check = "--check" in argv[1:]
    return emit(OUT, source(), check)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
