#!/usr/bin/env python3
"""Writes cinematic scripts and the known answers of their cameras into
game/cinematic/cine_scripts.inc, from the script format alone (apart from
the client's parser).

Format: one version byte, then statements. A statement is its kind byte;
every statement but 8 and 9 continues with a block byte (only when the
version byte is non-zero), a group byte and an unsigned 32-bit time in
milliseconds; then its own fields, little-endian: B byte, W unsigned 16,
D unsigned 32, a signed 16-bit degrees, b signed 8-bit degrees, S UTF-16
string with a terminating 0.

Camera angle keys blend from the current key to the next one when the next
key's blend byte is non-zero: t = (time - t0) / (t1 - t0), cubed when
(blend & 0x18) == 8, to the power 0.333 for the other non-zero values of
(blend & 0x18); the yaw turns down for (blend & 6) == 2, up for 4 and 6,
otherwise the shorter way; the next yaw is moved by 2 pi to lie above
(up) or below (down) the current one.

Usage: gen_cine_scripts.py [--check] [--seeds FOLDER]
(the fuzz seeds: --seeds tools/fuzz/corpus/cinescript)
"""
import math
import os
import struct
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("lib",)]
import genlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OUT = os.path.join(ROOT, "game", "cinematic", "cine_scripts.inc")

FIELDS = {
    1: "D", 8: "BDDD", 9: "BDD", 10: "W", 11: "W", 12: "WB", 13: "BBW", 14: "DB", 15: "DDB",
    16: "DB", 17: "DDB", 18: "DB", 19: "DDB", 20: "WWW", 21: "BD", 22: "BBD", 23: "Wabb",
    24: "B", 25: "bB", 26: "B", 27: "D", 28: "", 29: "BB", 30: "BB", 31: "BBB", 32: "B",
    33: "B", 34: "SB", 37: "DBW", 40: "DS", 41: "DSS", 44: "DB", 50: "DD", 51: "DD",
    52: "DDD", 53: "DDD", 54: "D", 55: "DD", 56: "DD", 57: "DDB", 58: "DD", 76: "SSW",
    82: "W", 83: "B", 84: "BB", 85: "W", 86: "BBB", 89: "B", 90: "B",
}
# CameraAngle's last field is the blend byte (unsigned).
FIELDS[23] = "WabB"


def field(code, value):
    if code == "B":
        return struct.pack("<B", value)
    if code == "W":
        return struct.pack("<H", value)
    if code == "D":
        return struct.pack("<I", value)
    if code == "a":
        return struct.pack("<h", value)
    if code == "b":
        return struct.pack("<b", value)
    if code == "S":
        return value.encode("utf-16-le") + b"\0\0"
    raise ValueError(code)


class Writer:
    def __init__(self, version=0):
        self.version = version
        self.data = bytearray([version])

    def stmt(self, kind, group, ms, *values, block=0):
        out = bytearray([kind])
        if kind not in (8, 9):
            if self.version:
                out.append(block)
            out += struct.pack("<BI", group, ms)
        codes = FIELDS[kind]
        assert len(codes) == len(values), (kind, values)
        for c, v in zip(codes, values):
            out += field(c, v)
        self.data += out
        return self

    def raw(self, data):
        self.data += data
        return self


def wrap(a):
    r = math.fmod(a, 2 * math.pi)
    if r > math.pi:
        r -= 2 * math.pi
    elif r < -math.pi:
        r += 2 * math.pi
    return r


def deg(d):
    return wrap(d * math.pi / 180)


def blend_angle(k0, k1, blend, time):
    """(distance, yaw, pitch) between two angle keys (ms, distance, yaw
    degrees, pitch degrees) at time seconds."""
    t0, d0, y0, p0 = k0
    t1, d1, y1, p1 = k1
    y0, y1, p0, p1 = deg(y0), deg(y1), deg(p0), deg(p1)
    t = 1.0 if t0 == t1 else (time - t0 / 1000) / ((t1 - t0) / 1000)
    t = min(max(t, 0.0), 1.0)
    ease = blend & 0x18
    if ease == 8:
        t = t ** 3
    elif ease:
        t = t ** 0.333
    way = blend & 6
    if way == 2:
        up = False
    elif way:
        up = True
    else:
        diff = y1 - y0
        up = (0 <= diff <= math.pi) or diff < -math.pi
    if up and y1 < y0:
        y1 += 2 * math.pi
    elif not up and y1 > y0:
        y1 -= 2 * math.pi
    return (d0 + (d1 - d0) * t, y0 + (y1 - y0) * t, p0 + (p1 - p0) * t)


BLEND_CASES = [
    # blend byte, first key, second key (ms, distance, yaw, pitch)
    (0x08, (0, 500, 170, 10), (2000, 800, -170, 30)),   # t^3, shorter: up past pi
    (0x0A, (0, 500, 10, 10), (2000, 800, 60, -20)),     # t^3, down the long way
    (0x10, (0, 500, -170, 0), (2000, 600, 170, 20)),    # t^0.333, shorter: down past -pi
    (0x04, (0, 400, 170, 5), (2000, 400, -170, 5)),     # linear, up past pi
    (0x04, (0, 400, 90, 5), (2000, 700, 0, 40)),        # linear, up the long way
]
SAMPLE_TIMES = [0.0, 0.5, 1.0, 1.5, 1.999, 2.0, 3.0]


def blend_script(blend, k0, k1):
    w = Writer()
    w.stmt(23, 0, k0[0], k0[1], k0[2], k0[3], 0)
    w.stmt(23, 0, k1[0], k1[1], k1[2], k1[3], blend)
    return bytes(w.data)


def scripts():
    out = {}
    # Block bytes only with a non-zero version: the same statements both ways.
    out["version0"] = bytes(Writer(0).stmt(25, 0, 0, 20, 0).stmt(25, 0, 1000, 90, 0).data)
    out["version1"] = bytes(Writer(1).stmt(25, 0, 0, 20, 0, block=3)
                            .stmt(25, 0, 1000, 90, 0, block=3).data)
    # Repeat 3 in its own block: the text four times, the sound and the key once.
    out["repeat"] = bytes(Writer(1)
                          .stmt(34, 0, 0, "again", 1, block=1)
                          .stmt(14, 0, 0, 77, 100, block=1)
                          .stmt(23, 0, 0, 300, 45, 10, 0, block=1)
                          .stmt(90, 0, 1000, 3, block=1).data)
    # Wait at 5 s.
    out["wait"] = bytes(Writer().stmt(1, 0, 5000, 0).data)
    # Group 0 with a key 3 s ahead (no continuity keys), group 1 with its own.
    out["groups"] = bytes(Writer()
                          .stmt(23, 0, 3000, 250, 90, 20, 0)
                          .stmt(34, 0, 4000, "zero", 1)
                          .stmt(23, 1, 0, 900, -90, 30, 0)
                          .stmt(34, 1, 2000, "one", 1).data)
    # 2058 bytes: 200 waits and one text.
    w = Writer()
    for i in range(200):
        w.stmt(1, 0, i * 10, 0)
    w.stmt(34, 0, 3000, "x" * 24, 2)
    assert len(w.data) == 2058
    out["long"] = bytes(w.data)
    # Bad values among good statements, then an unknown kind ends the parse.
    out["invalid"] = bytes(Writer()
                           .stmt(23, 0, 0, 0, 10, 10, 0)          # distance 0: skipped
                           .stmt(13, 0, 0, 4, 50, 100)            # category 4: skipped
                           .stmt(13, 0, 0, 1, 101, 100)           # volume 101: skipped
                           .stmt(13, 0, 0, 3, 100, 100)           # kept
                           .stmt(34, 0, 0, "kept", 1)             # kept
                           .raw(bytes([2, 0, 0, 0, 0, 0]))        # kind 2: undefined
                           .stmt(1, 0, 0, 0).data)                # never read
    # A statement cut short.
    out["truncated"] = bytes(Writer().stmt(1, 0, 100, 0).data) + bytes([34, 0, 0, 0, 0, 0, 65, 0])
    # An end of the scene in 3 s: events keep the script alive.
    out["scene"] = bytes(Writer()
                         .stmt(9, 0, 0, 1, 100, 200)
                         .stmt(8, 0, 0, 2, 10, 20, 30)
                         .stmt(23, 0, 0, 500, 0, 20, 0)
                         .stmt(30, 0, 0, 2, 0)
                         .stmt(40, 0, 500, 7, "Hello")
                         .stmt(11, 0, 3000, 500).data)
    for i, (blend, k0, k1) in enumerate(BLEND_CASES):
        out[f"blend{i}"] = blend_script(blend, k0, k1)
    return out


def c_bytes(name, data):
    lines = [f"const uint8_t kCine_{name}[] = {{"]
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join(f"0x{b:02X}" for b in data[i:i + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)


def render():
    parts = ["// Generated by tools/content/gen_cine_scripts.py; do not edit. Run the script to rebuild.",
             "// Cinematic scripts and the camera angles their keys give."]
    for name, data in scripts().items():
        parts.append(c_bytes(name, data))
    parts.append("struct CineBlendCase {\n    const uint8_t* script;\n    size_t size;\n"
                 "    unsigned blend;\n    float expect[%d][4];  // time, distance, yaw, pitch\n};"
                 % len(SAMPLE_TIMES))
    parts.append("const CineBlendCase kCineBlendCases[] = {")
    for i, (blend, k0, k1) in enumerate(BLEND_CASES):
        rows = []
        for time in SAMPLE_TIMES:
            d, y, p = blend_angle(k0, k1, blend, time)
            rows.append("{%.6ff, %.6ff, %.6ff, %.6ff}" % (time, d, y, p))
        parts.append("    {kCine_blend%d, sizeof kCine_blend%d, 0x%02X, {%s}}," %
                     (i, i, blend, ", ".join(rows)))
    parts.append("};")
    return "\n".join(parts) + "\n"


def main():
    args = sys.argv[1:]
    check = "--check" in args
    if "--seeds" in args:
        folder = args[args.index("--seeds") + 1]
        os.makedirs(folder, exist_ok=True)
        # The fuzz target's seeds: the script and a last byte that chooses
        # how the scene is driven.
        for i, (name, data) in enumerate(scripts().items()):
            with open(os.path.join(folder, name + ".bin"), "wb") as f:
                f.write(data + bytes([i % 8]))
        return 0
    return genlib.emit(OUT, render(), check)


if __name__ == "__main__":
    sys.exit(main())
