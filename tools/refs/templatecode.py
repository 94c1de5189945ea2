#!/usr/bin/env python3
"""Build-template codes, written from the code's definition apart from the
client: a skill or equipment build as a little-endian bit stream carried by
Base64 characters (each character's 6-bit alphabet index, least significant
bit first; no fill).

Professions, attribute owners and skill use classes come from the rule
tables' generated JSON (game/const/constdata.json).

  templatecode.py --vectors OUT.inc   known answers for the client's tests
  templatecode.py --seeds DIR         fuzzing seeds (one code per file)
  templatecode.py --forged OUT.inc    codes of records out of range, with their words
  templatecode.py --record-seeds DIR  seeds of the templates fuzz target (state and record words)
  templatecode.py --decode CODE       prints the decoded record
"""
import json
import os
import random
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"

PROFESSIONS = 11
ATTRIBS = 51
SKILLS = 3433
PVP_ITEMS = 340
PVP_UNLOCKS = 390
# The professions' primary attributes.
PRIMARY_ATTRIBS = {0, 6, 12, 16, 17, 23, 35, 36, 40, 44}
UNOWNED = 11


def load_tables():
    with open(os.path.join(ROOT, "game", "const", "constdata.json")) as f:
        data = json.load(f)
    owner = {}
    for prof, attrs in data["attributeOwners"].items():
        for a in attrs:
            owner[a] = int(prof)
    fields = data["skillFields"]
    prof_at = fields.index("profession")
    use_at = fields.index("useClass")
    skills = [(row[prof_at], row[use_at]) for row in data["skills"]]
    assert len(skills) == SKILLS and len(owner) == ATTRIBS
    return owner, skills


OWNER, SKILL_ROWS = load_tables()


class Writer:
    def __init__(self):
        self.bits = []

    def write(self, count, value):
        assert 0 <= value < (1 << count) or (count == 0 and value == 0), (count, value)
        for i in range(count):
            self.bits.append((value >> i) & 1)

    def to_bytes(self):
        out = bytearray()
        for at in range(0, len(self.bits), 8):
            chunk = self.bits[at:at + 8]
            out.append(sum(b << i for i, b in enumerate(chunk)))
        return bytes(out)


class Reader:
    def __init__(self, data):
        self.bits = [(byte >> i) & 1 for byte in data for i in range(8)]
        self.at = 0
        self.overrun = False

    def read(self, count):
        value = 0
        for i in range(count):
            if self.at < len(self.bits):
                value |= self.bits[self.at] << i
            else:
                self.overrun = True
            self.at += 1
        return value


def text_to_bytes(text):
    w = Writer()
    for c in text:
        if c not in ALPHABET:
            break
        w.write(6, ALPHABET.index(c))
    return w.to_bytes()


def bytes_to_text(data):
    r = Reader(data)
    groups = (len(data) * 8 + 5) // 6
    return "".join(ALPHABET[r.read(6)] for _ in range(groups))


def bit_length(v):
    return v.bit_length()


def encode_skill(rec):
    w = Writer()
    w.write(4, 14)
    w.write(4, 0)
    length = bit_length(max(rec["primary"], rec["secondary"], 1))
    d = 0 if length < 5 else (length - 3) // 2
    w.write(2, d)
    w.write(4 + 2 * d, rec["primary"])
    w.write(4 + 2 * d, rec["secondary"])
    attribs = rec["attribs"]
    w.write(4, len(attribs))
    length = bit_length(max([a for a, _ in attribs] + [1]))
    e = length - 4 if length >= 5 else 0
    w.write(4, e)
    for a, rank in attribs:
        w.write(e + 4, a)
        w.write(4, rank)
    length = bit_length(max(rec["skills"] + [1]))
    s = length - 8 if length >= 9 else 0
    w.write(4, s)
    for skill in rec["skills"]:
        w.write(s + 8, skill)
    return bytes_to_text(w.to_bytes())


def encode_equip(rec):
    w = Writer()
    w.write(4, 15)
    w.write(4, 0)
    w.write(4, bit_length(PVP_ITEMS + 1))
    w.write(4, bit_length(PVP_UNLOCKS + 1))
    w.write(3, len(rec["items"]))
    for item in rec["items"]:
        w.write(3, item["slot"])
        w.write(bit_length(PVP_ITEMS + 1), item["pvp"])
        w.write(2, len(item["upgrades"]))
        w.write(4, item["color"])
        for u in item["upgrades"]:
            w.write(bit_length(PVP_UNLOCKS + 1), u)
    return bytes_to_text(w.to_bytes())


def decode_skill_body(r):
    valid = True
    d = r.read(2)
    primary = r.read(4 + 2 * d)
    secondary = r.read(4 + 2 * d)
    if not 1 <= primary <= 10 or secondary > 10:
        valid = False
    count = r.read(4)
    e = r.read(4)
    if count >= 12:
        valid = False
    attribs = []
    for _ in range(min(count, 12)):
        a = r.read(e + 4)
        rank = r.read(4)
        attribs.append((a, rank))
        if not valid:
            continue
        if rank >= 13 or a > 50:
            valid = False
            continue
        owner = OWNER[a]
        if owner == UNOWNED or owner not in (primary, secondary):
            valid = False
        elif a in PRIMARY_ATTRIBS and owner != primary:
            valid = False
    s = r.read(4)
    skills = []
    for _ in range(8):
        skill = r.read(s + 8)
        skills.append(skill)
        if skill == 0:
            continue
        if skill >= SKILLS:
            valid = False
            continue
        prof, use = SKILL_ROWS[skill]
        if use != 1 or (prof and prof not in (primary, secondary)):
            valid = False
    rec = {"primary": primary, "secondary": secondary, "attribs": attribs, "skills": skills}
    return rec, valid and not r.overrun


def decode_equip_body(r):
    valid = True
    wi = r.read(4)
    wu = r.read(4)
    count = r.read(3)
    items = []
    for _ in range(count):
        slot = r.read(3)
        pvp = r.read(wi)
        ups = r.read(2)
        color = r.read(4)
        upgrades = [r.read(wu) for _ in range(ups)]
        if pvp >= PVP_ITEMS or slot > 8 or color > 13 or color == 1:
            valid = False
        if any(u >= PVP_UNLOCKS for u in upgrades):
            valid = False
        items.append({"slot": slot, "pvp": pvp, "color": color, "upgrades": upgrades})
    return {"items": items}, valid and not r.overrun


def decode(text):
    """(kind, record): kind 0 skill, 1 equipment, 2 invalid."""
    r = Reader(text_to_bytes(text))
    h = r.read(4)
    if h in (14, 15):
        if r.read(4) != 0:
            return 2, None
        if h == 14:
            rec, ok = decode_skill_body(r)
            return (0, rec) if ok else (2, None)
        rec, ok = decode_equip_body(r)
        return (1, rec) if ok else (2, None)
    if h == 1:
        rec, ok = decode_equip_body(r)
        return (1, rec) if ok else (2, None)
    r.read(4)
    rec, ok = decode_skill_body(r)
    return (0, rec) if ok else (2, None)


def random_skill(rng):
    primary = rng.randint(1, 10)
    secondary = rng.choice([0] + list(range(1, 11)))
    allowed = [a for a in range(ATTRIBS)
               if OWNER[a] == primary or (OWNER[a] == secondary and a not in PRIMARY_ATTRIBS)]
    attribs = [(rng.choice(allowed), rng.randint(0, 12)) for _ in range(rng.randint(0, 11))]
    pool = [i for i, (prof, use) in enumerate(SKILL_ROWS)
            if i and use == 1 and prof in (0, primary, secondary)]
    skills = [rng.choice(pool) if pool and rng.random() < 0.8 else 0 for _ in range(8)]
    return {"primary": primary, "secondary": secondary, "attribs": attribs, "skills": skills}


def random_equip(rng):
    items = []
    for _ in range(rng.randint(0, 7)):
        items.append({"slot": rng.randint(0, 7), "pvp": rng.randint(0, PVP_ITEMS - 1),
                      "color": rng.choice([0] + list(range(2, 14))),
                      "upgrades": [rng.randint(0, PVP_UNLOCKS - 1)
                                   for _ in range(rng.randint(0, 3))]})
    return {"items": items}


def skill_words(rec):
    attribs = rec["attribs"]
    ids = [a for a, _ in attribs] + [0] * (12 - len(attribs))
    ranks = [v for _, v in attribs] + [0] * (12 - len(attribs))
    return [rec["primary"], rec["secondary"], len(attribs)] + ids + ranks + rec["skills"]


def equip_words(rec):
    words = [len(rec["items"])]
    for item in rec["items"]:
        ups = item["upgrades"] + [0] * (3 - len(item["upgrades"]))
        words += [item["slot"], item["pvp"], len(item["upgrades"])] + ups + [item["color"]]
    return words + [0] * (50 - len(words))


def mutate(rng, code):
    """A code with one character changed or the text cut short."""
    if rng.random() < 0.3 and len(code) > 2:
        return code[:rng.randint(1, len(code) - 1)]
    at = rng.randrange(len(code))
    return code[:at] + rng.choice(ALPHABET) + code[at + 1:]


def vectors(path):
    rng = random.Random(119)
    records = []
    empty = {"primary": 1, "secondary": 0, "attribs": [], "skills": [0] * 8}
    records.append((0, skill_words(empty), encode_skill(empty)))
    for _ in range(300):
        rec = random_skill(rng)
        records.append((0, skill_words(rec), encode_skill(rec)))
    for _ in range(200):
        rec = random_equip(rng)
        records.append((1, equip_words(rec), encode_equip(rec)))
    # Changed and cut codes with the decoder's verdict: the record only when
    # the code is valid.
    decoded = []
    for _ in range(400):
        kind, _, code = records[rng.randrange(len(records))]
        text = mutate(rng, code)
        k, rec = decode(text)
        words = skill_words(rec) if k == 0 else equip_words(rec) if k == 1 else [0] * 50
        decoded.append((k, words, text))
    with open(path, "w") as f:
        f.write("// Generated by tools/refs/templatecode.py --vectors; do not edit.\n")
        f.write("// {kind, record words, code}: records and their codes.\n")
        f.write("static const TemplateVector ENCODED[] = {\n")
        for kind, words, code in records:
            f.write('    {%d, {%s}, "%s"},\n' % (kind, ",".join(map(str, words)), code))
        f.write("};\n")
        f.write("// {kind (2 invalid), record words when valid, code}: changed codes.\n")
        f.write("static const TemplateVector DECODED[] = {\n")
        for kind, words, code in decoded:
            f.write('    {%d, {%s}, "%s"},\n' % (kind, ",".join(map(str, words)), code))
        f.write("};\n")


def forged_records():
    """Records with ids past the tables, as the encoder writes them."""
    base = {"primary": 1, "secondary": 0, "attribs": [(17, 5)], "skills": [0] * 8}
    skills = []
    for skill in (SKILLS, 4000, 65535):
        rec = dict(base, skills=[0, 0, skill, 0, 0, 0, 0, 0])
        skills.append(rec)
    skills.append(dict(base, attribs=[(51, 3)]))
    skills.append(dict(base, attribs=[(60, 3)]))
    skills.append(dict(base, primary=11))
    skills.append(dict(base, primary=15))
    skills.append(dict(base, secondary=12))
    skills.append(dict(base, attribs=[(17, 1)] * 12))
    skills.append(dict(base, attribs=[(17, 1)] * 13))
    equips = []
    item = {"slot": 2, "pvp": 1, "color": 0, "upgrades": []}
    for pvp in (PVP_ITEMS, 511):
        equips.append({"items": [dict(item, pvp=pvp)]})
    for upgrade in (PVP_UNLOCKS, 511):
        equips.append({"items": [dict(item, upgrades=[1, upgrade])]})
    return skills, equips


def forged(path):
    skills, equips = forged_records()
    rows = []
    for rec in skills:
        code = encode_skill(rec)
        assert decode(code)[0] == 2, rec
        # The record holds 12 entries: a longer list keeps its count.
        attribs = rec["attribs"][:12]
        ids = [a for a, _ in attribs] + [0] * (12 - len(attribs))
        ranks = [v for _, v in attribs] + [0] * (12 - len(attribs))
        words = [rec["primary"], rec["secondary"], len(rec["attribs"])] + ids + ranks + rec["skills"]
        rows.append((0, words + [0] * (50 - len(words)), code))
    for rec in equips:
        code = encode_equip(rec)
        assert decode(code)[0] == 2, rec
        rows.append((1, equip_words(rec), code))
    with open(path, "w") as f:
        f.write("// Generated by tools/refs/templatecode.py --forged; do not edit.\n")
        f.write("// {kind, record words, code}: records out of range and their codes.\n")
        f.write("static const TemplateVector FORGED[] = {\n")
        for kind, words, code in rows:
            f.write('    {%d, {%s}, "%s"},\n' % (kind, ",".join(map(str, words[:50])), code))
        f.write("};\n")


def record_seeds(directory):
    """Seeds of the template rules' target: mode 0 or 2, a 16-byte game
    state and 50 record words (skill and equipment records, and those out
    of range)."""
    import struct
    rng = random.Random(123)
    os.makedirs(directory, exist_ok=True)
    records = [skill_words(random_skill(rng)) for _ in range(6)]
    records += [equip_words(random_equip(rng)) for _ in range(6)]
    skills, equips = forged_records()
    records += [equip_words(rec) for rec in equips]
    records += [skill_words(dict(rec, attribs=rec["attribs"][:12])) for rec in skills]
    for n, words in enumerate(records):
        words = (words + [0] * 50)[:50]
        state = bytes([n % 8, 1, 0, n % 2, 4, 0x04, 0x04, 1 + n % 10, 7, 0x80, 0, 3, 1, 5, 0, 0])
        bar = struct.pack("<8H", *[w & 0xFFFF for w in words[27:35]])
        body = struct.pack("<50I", *words)
        with open(os.path.join(directory, "record_%03d" % n), "wb") as f:
            f.write(bytes([2 * (n % 2)]) + state + bar + body)


def seeds(directory):
    """Fuzzing seeds: a mode byte (1: text, 0: bits) and a code."""
    rng = random.Random(121)
    os.makedirs(directory, exist_ok=True)
    codes = [encode_skill({"primary": 1, "secondary": 0, "attribs": [], "skills": [0] * 8})]
    codes += [encode_skill(random_skill(rng)) for _ in range(8)]
    codes += [encode_equip(random_equip(rng)) for _ in range(8)]
    n = 0
    for code in codes:
        for seed in (b"\x01" + code.encode(), b"\x00" + text_to_bytes(code)):
            with open(os.path.join(directory, "seed_%03d" % n), "wb") as f:
                f.write(seed)
            n += 1


def main(argv):
    if len(argv) == 3 and argv[1] == "--vectors":
        vectors(argv[2])
    elif len(argv) == 3 and argv[1] == "--forged":
        forged(argv[2])
    elif len(argv) == 3 and argv[1] == "--record-seeds":
        record_seeds(argv[2])
    elif len(argv) == 3 and argv[1] == "--seeds":
        seeds(argv[2])
    elif len(argv) == 3 and argv[1] == "--decode":
        print(decode(argv[2]))
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
