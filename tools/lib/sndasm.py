#!/usr/bin/env python3
"""The sound script assembler: turns a program into the code bytes of the
script stack machine and a script file (chunk container "ffkb" of type 8:
chunk 1 the file names, UTF-16 little-endian each ended by a 0; chunk 2 the
code). Written from the instruction table alone.

A program is a list of entries:
- "name": an instruction without operand ("wait", "play", ...);
- ("push", value): a constant (s32; values from 2**31 up wrap);
- ("pushreg", r) / ("storereg", r): a register (0..255);
- ("jz" | "jnz" | "jump", label or number): a u16 code offset;
- ("label", name): marks the next instruction's offset;
- ("bytes", b"..."): raw code bytes (for malformed programs).

Usage as a program: sndasm.py SOURCE OUT, where SOURCE has one entry a line
("push 250", "wait", "top:", "jump top", "names a.mp3 b.mp3", "# comment").
"""
import struct
import sys

# opcode -> (name, operand bytes)
OPS = {0: ("pushreg", 1), 1: ("storereg", 1), 2: ("push", 4), 3: ("drop", 0), 4: ("add", 0),
       5: ("sub", 0), 6: ("less", 0), 7: ("jz", 2), 8: ("jnz", 2), 9: ("jump", 2), 10: ("end", 0),
       11: ("wait", 0), 12: ("random", 0), 13: ("play", 0), 14: ("pan", 0), 15: ("volume", 0),
       16: ("pitch", 0), 17: ("mode3d", 0), 18: ("reserved", 0), 19: ("loop", 0),
       20: ("volkey", 0), 21: ("pankey", 0), 22: ("pitchkey", 0), 23: ("volmb", 0),
       24: ("category", 0), 25: ("request", 0), 26: ("music", 0), 27: ("waitsounds", 0),
       28: ("eq", 0), 29: ("environment", 0), 30: ("musicplaying", 0), 31: ("musicstop", 0),
       32: ("setrequest", 0), 33: ("important", 0), 34: ("musicmask", 0), 35: ("maskbit", 0),
       36: ("level", 0), 37: ("callback", 0), 38: ("musicfade", 0), 39: ("randomother", 0),
       40: ("ne", 0), 41: ("typescale", 0), 42: ("envscale", 0), 43: ("distance", 0),
       44: ("setlocal", 0), 45: ("getlocal", 0), 46: ("setparam", 0), 47: ("getparam", 0)}
OPCODE = {name: (code, operand) for code, (name, operand) in OPS.items()}


def _size(item):
    if isinstance(item, tuple):
        if item[0] == "label":
            return 0
        if item[0] == "bytes":
            return len(item[1])
        return 1 + OPCODE[item[0]][1]
    return 1 + OPCODE[item][1]


def assemble(program):
    """The code bytes of program (see the module's text)."""
    labels, offset = {}, 0
    for item in program:
        if isinstance(item, tuple) and item[0] == "label":
            if item[1] in labels:
                raise ValueError("label %r twice" % item[1])
            labels[item[1]] = offset
        offset += _size(item)
    code = bytearray()
    for item in program:
        if isinstance(item, tuple) and item[0] == "label":
            continue
        if isinstance(item, tuple) and item[0] == "bytes":
            code += item[1]
            continue
        name = item[0] if isinstance(item, tuple) else item
        opcode, operand = OPCODE[name]
        code.append(opcode)
        if operand == 4:
            value = item[1]
            if not -(1 << 31) <= value < (1 << 32):
                raise ValueError("constant %d out of 32 bits" % value)
            code += struct.pack("<I", value & 0xFFFFFFFF)
        elif operand == 2:
            target = labels[item[1]] if isinstance(item[1], str) else item[1]
            if not 0 <= target <= 0xFFFF:
                raise ValueError("jump target %d" % target)
            code += struct.pack("<H", target)
        elif operand == 1:
            if not 0 <= item[1] <= 255:
                raise ValueError("register %d" % item[1])
            code.append(item[1])
    return bytes(code)


def names_chunk(names):
    return b"".join(n.encode("utf-16-le") + b"\0\0" for n in names)


def container(chunks):
    """A chunk file of type 8 from (id, data) pairs, in order."""
    out = bytearray(b"ffkb" + bytes([8]))
    for cid, data in chunks:
        out += struct.pack("<II", cid, len(data)) + data
    return bytes(out)


def script(names, program):
    """A script file: the names (chunk 1, left out when there are none: the
    container keeps no empty chunk) and the assembled program (chunk 2)."""
    chunks = []
    if names:
        chunks.append((1, names_chunk(names)))
    chunks.append((2, assemble(program)))
    return container(chunks)


def parse(text):
    """(names, program) from the line syntax."""
    names, program = [], []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if line.endswith(":"):
            program.append(("label", line[:-1]))
            continue
        parts = line.split()
        if parts[0] == "names":
            names += parts[1:]
        elif len(parts) == 1:
            program.append(parts[0])
        else:
            arg = parts[1]
            try:
                arg = int(arg, 0)
            except ValueError:
                pass
            program.append((parts[0], arg))
    return names, program


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as f:
        names, program = parse(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(script(names, program))


if __name__ == "__main__":
    main()
