#!/usr/bin/env python3
"""Decodes the skill descriptions that game_ui_game_skill_tests wrote (every
generated skill at ranks 0, 12 and 0..12, concise and full; one line each:
"skill concise low high: w1 w2 ..." in hexadecimal words) over the test
realm's string texts (tools/realm/gen_strings.py), apart from the client:
the words are checked with the validator of tools/refs/gen_text_vectors.py,
read segment by segment and every text filled in with its parameters.

A description fails when a text id lies past the realm's string files (the
decoder's missing-text fallback), when a text's %numN% or %strN% finds no
parameter, or when the skill's own description text is not one of the
skill texts (the realm names its id instead). Descriptions whose type has
no text in the skill windows' tables (text 3, a gap in the rule table) and
skills whose text id a title or a screen of the realm names too are counted,
not failed.

Exit code 1 when a description fails or the file holds no line.

Usage: check_skill_texts.py <skilltexts.txt>
"""
import os
import re
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("refs", "realm")]
import fileids  # noqa: E402
import gen_strings  # noqa: E402
import gen_text_vectors as gtv  # noqa: E402

TOKEN = re.compile(r"%(num[1-6]|str[1-3])%", re.IGNORECASE)
TEXT_UNKNOWN_TYPE = 3


class Failure(Exception):
    pass


class Reader:
    def __init__(self, words):
        self.words = words
        self.at = 0
        self.ids = []

    def word(self):
        if self.at >= len(self.words):
            raise Failure("the words end early")
        return self.words[self.at]

    def value(self):
        value = 0
        while True:
            w = self.word()
            if not gtv.is_value(w):
                raise Failure("a value expected at word %u" % self.at)
            self.at += 1
            value = value * gtv.RADIX + ((w & ~gtv.BIT_MORE) - gtv.VALUE_BASE)
            if not w & gtv.BIT_MORE:
                return value

    def literal(self):
        out = ""
        while True:
            w = self.word()
            self.at += 1
            if w == gtv.TERM_INTERMEDIATE:
                return out
            if w == ord("\\"):
                w = self.word()
                self.at += 1
            out += chr(w)

    def segment(self):
        text_id = self.value()
        self.ids.append(text_id)
        if text_id >= fileids.STRING_COUNT:
            raise Failure("text %u is past the realm's string files" % text_id)
        params = {}
        while gtv.VALUE_BASE < self.word() <= gtv.VALUE_BASE + 15:
            kind = self.word() - gtv.VALUE_BASE
            self.at += 1
            if 7 <= kind <= 9:
                params[kind] = self.literal()
            elif 10 <= kind <= 12:
                params[kind - 3] = self.string(gtv.TERM_INTERMEDIATE)
            else:
                params[kind] = gtv.number_text(self.value())
        text = gen_strings.text_of(text_id)

        def fill(match):
            name = match.group(1).lower()
            kind = int(name[3]) + (0 if name.startswith("num") else 6)
            if kind not in params:
                raise Failure("text %u: %s without a parameter" % (text_id, match.group(0)))
            return params[kind]
        return TOKEN.sub(fill, text)

    def string(self, end):
        out = ""
        first = True
        while True:
            w = self.word()
            if w == end:
                self.at += 1
                return out
            if not first:
                if w not in (gtv.CONCAT_CODED, gtv.CONCAT_LITERAL):
                    raise Failure("a join expected at word %u" % self.at)
                if w == gtv.CONCAT_CODED:
                    self.at += 1
            if self.word() == gtv.CONCAT_LITERAL:
                self.at += 1
                out += self.literal()
            else:
                out += self.segment()
            first = False


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    with open(sys.argv[1], encoding="ascii") as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    if not lines:
        print("%s: no descriptions" % sys.argv[1])
        return 1
    import json
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "game", "const",
                           "constdata.json"), encoding="utf-8") as f:
        data = json.load(f)
    rows = [dict(zip(data["skillFields"], values)) for values in data["skills"]]
    failures = []
    gaps = set()
    shared = set()
    for line in lines:
        head, _, body = line.partition(":")
        skill, concise, low, high = (int(v) for v in head.split())
        words = [int(w, 16) for w in body.split()] + [gtv.TERM_FINAL]
        try:
            if not gtv.validate(words):
                raise Failure("not a valid coded string")
            row = rows[skill]
            own = row["conciseText"] if concise else row["descText"]
            if own in gen_strings.TITLE_TEXT_IDS or (own in gen_strings.TEXTS and
                                                     gen_strings.TEXTS[own] != gen_strings.SKILL_TEXTS.get(own)):
                # The id is another table's or screen's text: the realm
                # holds that one, whose parameters are not the skill's.
                shared.add(skill)
                continue
            reader = Reader(words)
            text = reader.string(gtv.TERM_FINAL)
            if own not in reader.ids:
                raise Failure("the skill's description text %u is missing" % own)
            if gen_strings.text_of(own) != gen_strings.SKILL_TEXTS.get(own):
                raise Failure("the realm has no skill text for the description %u" % own)
            if "%" in text:
                raise Failure("a token is left: %r" % text)
            if TEXT_UNKNOWN_TYPE in reader.ids[:2]:
                gaps.add(skill)
        except (Failure, IndexError, ValueError) as e:
            failures.append("skill %u (concise %u, ranks %u..%u): %s" % (skill, concise, low, high, e))
    for failure in failures[:20]:
        print(failure)
    print("%u descriptions decoded, %u failed; %u skills show the type gap text %u; %u share a text id with "
          "another text" % (len(lines), len(failures), len(gaps), TEXT_UNKNOWN_TYPE, len(shared)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
