#!/usr/bin/env python3
"""Seeds of the charsummary and missionfiles fuzz targets, written apart from
the client's code: character summaries of versions 3 to 6 (with those the
test auth server generates for its characters, and the two short forms),
manifest id lists, a mission state store image and a reconnect record.

    make_mission_seeds.py <tools/fuzz/corpus folder>
"""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peers"))
import authpeer  # noqa: E402


def summary_seeds():
    app = (8 << 20) | 0x12345
    v3 = struct.pack('<HHI6IB', 3, 300, 0xDEADBEEF, app, 0x99, 10, 20, 30, 40, 2)
    v3 += struct.pack('<HH', 0x1234, 0x102) + struct.pack('<HH', 0xFFFF, 0x8001)
    head = struct.pack('<HHII4IIB4x', 4, 40, 41, app, 1, 2, 3, 4, 0x3FFF, 1)
    v4 = head + struct.pack('<HH', 7, 8)
    v5 = struct.pack('<H', 5) + v4[2:]
    v6 = struct.pack('<HHII4IIB4x', 6, 40, 41, app, 1, 2, 3, 4, 0x2635, 2)
    v6 += struct.pack('<HHB', 1, 2, 3) + struct.pack('<HHB', 4, 5, 6)
    seeds = {'v3': v3, 'v4': v4, 'v5': v5, 'v6': v6, 'short8': struct.pack('<II', app, 7),
             'empty': bytes(1)}
    for n in range(7):
        seeds['generated%d' % n] = authpeer.generated_summary(n).encode()
    return seeds


def riff(kind, chunks):
    out = struct.pack('<IB', 0x626B6666, kind)
    for cid, data in chunks:
        out += struct.pack('<II', cid, len(data)) + data
    return out


def file_seeds():
    manifest = struct.pack('<HI', 3, 10) + bytes([0, 254]) + struct.pack('<H', 1)
    manifest2 = struct.pack('<HI', 2, 1) + bytes([253, 255]) + struct.pack('<I', 0xFFFFFFFF)
    stamp = 133000000000000000 - 1000
    store = riff(4, [(0, struct.pack('<III', stamp & 0xFFFFFFFF, stamp >> 32, 877)),
                     (1, bytes([1] + [0] * 111)),
                     (2, struct.pack('<877I', *range(877)))])
    head = struct.pack('<BIIII6III16si', 1, 37286, 0x1234, 250, 1, *range(1, 7), 9, 10,
                       bytes(range(16)), 13000000 - 3)
    record = head + struct.pack('<I', zlib.crc32(head, 0))
    return {'manifest': b'\x00' + manifest, 'manifest_escapes': b'\x00' + manifest2,
            'store': b'\x01' + store, 'record': b'\x02' + record}


def main():
    root = sys.argv[1]
    for target, seeds in (('charsummary', summary_seeds()), ('missionfiles', file_seeds())):
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), 'wb') as f:
                f.write(data)


if __name__ == '__main__':
    main()
