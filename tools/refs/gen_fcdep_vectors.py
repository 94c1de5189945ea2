#!/usr/bin/env python3
"""Generates net/filecli/fcdep_vectors.inc: known answers for the file
dependency table (net/filecli/fcdep.h), computed here from the manifest's
description, apart from the client code.

Manifest: little-endian 32-bit words; word 0 is 0; then records to the end,
each: file id, base id, dependency base ids, 0. Errors: 1 under 4 bytes or
under 8 bytes left where a record starts; 2 word 0 not 0; 3 file id 0;
4 base id 0; 5 a dependency list without its 0; 6 a file, base or
dependency id with bit 31 set. A base listed again keeps its first record.

Expansion, written here as a recursive walk: a requested base (in request
order) without a record gives nothing; with noDependencies a known base is
output as it is; otherwise a base not yet output is visited: its
dependencies are visited from the last listed to the first, skipping
unknown bases, bases already output and bases whose visit is in progress
(a cycle), then the base is output. Each base is output once.

Tables:
- s_fcDepWords      every manifest's words, one after another
- s_fcDepManifests  offset and count of words, extra tail bytes, load error
- s_fcDepExpansions manifest index, request (offset, count), noDependencies,
                    expected {file id, base id} pairs (offset, count)
- s_fcDepIds        requests and expected pairs, one after another

Usage: gen_fcdep_vectors.py [--check] [output path]
The output defaults to net/filecli/fcdep_vectors.inc of this source tree.
With --check the file is compared instead of written; exit code 1 when it
differs.
"""
import os
import random
import struct
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("lib",)]
import genlib

OUTPUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "net", "filecli",
                      "fcdep_vectors.inc")

rng = random.Random(0xFCDE9)


def parse(data):
    """(error, records): records as (file id, base id, [deps]) in file order."""
    n = len(data)
    if n < 4:
        return 1, []
    if struct.unpack_from("<I", data, 0)[0] != 0:
        return 2, []
    pos = 4
    records = []
    while pos < n:
        if n - pos < 8:
            return 1, []
        file_id, base_id = struct.unpack_from("<II", data, pos)
        if file_id == 0:
            return 3, []
        if base_id == 0:
            return 4, []
        if (file_id | base_id) & 0x80000000:
            return 6, []
        pos += 8
        deps = []
        while True:
            if n - pos < 4:
                return 5, []
            (dep,) = struct.unpack_from("<I", data, pos)
            pos += 4
            if dep == 0:
                break
            if dep & 0x80000000:
                return 6, []
            deps.append(dep)
        records.append((file_id, base_id, deps))
    return 0, records


def expand(records, request, no_dependencies):
    table = {}
    for file_id, base_id, deps in records:
        table.setdefault(base_id, (file_id, deps))
    out = []
    done = set()
    active = set()

    def visit(base):
        if base in done or base in active:
            return
        if base not in table:
            return
        active.add(base)
        for dep in reversed(table[base][1]):
            visit(dep)
        active.discard(base)
        done.add(base)
        out.append((table[base][0], base))

    for base in request:
        if base not in table or base in done:
            continue
        if no_dependencies:
            done.add(base)
            out.append((table[base][0], base))
        else:
            visit(base)
    return out


def random_manifest():
    """Words of a manifest of random records: mostly acyclic, with some
    cycles, duplicates and unknown dependencies."""
    count = rng.randint(1, 40)
    bases = rng.sample(range(1, 200), count)
    words = [0]
    for i, base in enumerate(bases):
        deps = []
        for _ in range(rng.choice([0, 0, 1, 2, 3, 5])):
            r = rng.random()
            if r < 0.8 and i > 0:
                deps.append(rng.choice(bases[:i]))
            elif r < 0.9:
                deps.append(rng.choice(bases))   # possibly a cycle
            else:
                deps.append(rng.randint(200, 260))  # unknown base
        words += [0x10000 + rng.randint(1, 0xFFFF), base] + deps + [0]
        if rng.random() < 0.05:
            words += [0x20000 + base, base, 0]  # listed again
    return words


def corrupt(words):
    """(words, tail bytes): a damaged copy of a manifest."""
    words = list(words)
    kind = rng.randrange(5)
    if kind == 0:
        words = words[:rng.randrange(len(words))]
    elif kind == 1:
        words[0] = rng.choice([1, 0x80000000, 0xFFFFFFFF])
    elif kind == 2 and len(words) > 1:
        words[rng.randrange(1, len(words))] = 0
    elif kind == 3 and len(words) > 1:
        words[rng.randrange(1, len(words))] |= 0x80000000
    else:
        return words, rng.randint(1, 7)
    return words, 0


def to_bytes(words, tail):
    return struct.pack("<%dI" % len(words), *words) + bytes(range(1, tail + 1))


def render():
    manifests = []
    for _ in range(30):
        manifests.append((random_manifest(), 0))
    for _ in range(40):
        manifests.append(corrupt(rng.choice(manifests[:30])[0]))
    manifests.append(([0], 0))
    manifests.append(([], 3))

    word_stream = []
    manifest_rows = []
    id_stream = []
    expansion_rows = []
    for index, (words, tail) in enumerate(manifests):
        error, records = parse(to_bytes(words, tail))
        manifest_rows.append((len(word_stream), len(words), tail, error))
        word_stream += words
        if error:
            continue
        bases = [b for _, b, _ in records]
        for _ in range(4):
            request = [rng.choice(bases + [999]) for _ in range(rng.randint(1, 4))]
            for no_dependencies in (0, 1):
                expected = expand(records, request, no_dependencies)
                row = (index, len(id_stream), len(request), no_dependencies)
                id_stream += request
                flat = [x for pair in expected for x in pair]
                expansion_rows.append(row + (len(id_stream), len(expected)))
                id_stream += flat
        # Everything, in load order.
        expected = expand(records, bases, 0)
        expansion_rows.append((index, len(id_stream), len(bases), 0,
                               len(id_stream) + len(bases), len(expected)))
        id_stream += bases
        id_stream += [x for pair in expected for x in pair]

    def words_table(name, values):
        out = ["const uint32_t %s[] = {" % name]
        for i in range(0, len(values), 8):
            out.append("    " + " ".join("0x%x," % v for v in values[i:i + 8]))
        out.append("};")
        out.append("")
        return out

    lines = [
        "// Generated by tools/refs/gen_fcdep_vectors.py. DO NOT EDIT.",
        "",
    ]
    lines += words_table("s_fcDepWords", word_stream)
    lines += words_table("s_fcDepIds", id_stream)
    lines.append("const FcDepManifestCase s_fcDepManifests[] = {")
    for row in manifest_rows:
        lines.append("    {%d, %d, %d, %d}," % row)
    lines.append("};")
    lines.append("")
    lines.append("const FcDepExpansionCase s_fcDepExpansions[] = {")
    for row in expansion_rows:
        lines.append("    {%d, %d, %d, %d, %d, %d}," % row)
    lines.append("};")
    lines.append("")
    return "\n".join(lines)


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    path = args[0] if args else OUTPUT
    return genlib.emit(path, render(), check)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
