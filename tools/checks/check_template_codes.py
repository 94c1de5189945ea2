#!/usr/bin/env python3
"""Reads back the codes that the template windows' tests sent to chat and the
template files the windows wrote, with the build-template decoder written
apart from the client (tools/refs/templatecode.py). Each file the tests left
holds the kind (0 skills, 1 equipment), the code and the words of the record
that the code must decode to.

Usage: check_template_codes.py FOLDER
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "refs"))
import templatecode  # noqa: E402

# What the tests leave: a missing file is a failure as well.
EXPECTED = ("code_send_skill", "code_send_equip", "code_hero_spec", "save_replaced", "save_hero_equip",
            "menu_code_hero")


def check(path):
    with open(path) as f:
        lines = f.read().split("\n")
    kind = int(lines[0])
    code = lines[1].strip()
    words = [int(w) for w in lines[2].split()]
    got_kind, rec = templatecode.decode(code)
    if got_kind != kind:
        return "decodes as kind %d, not %d: %r" % (got_kind, kind, code)
    got = templatecode.skill_words(rec) if kind == 0 else templatecode.equip_words(rec)
    if got != words:
        return "decodes to %s, not %s" % (got, words)
    return None


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    folder = argv[1]
    failed = 0
    for name in EXPECTED:
        path = os.path.join(folder, name + ".txt")
        if not os.path.exists(path):
            print("%s: missing" % name)
            failed += 1
            continue
        error = check(path)
        if error:
            print("%s: %s" % (name, error))
            failed += 1
        else:
            print("%s: ok" % name)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
