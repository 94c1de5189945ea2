#!/usr/bin/env python3
"""Writes bloated model files and collision files for the model loader's
tests, benchmarks and the running client, from the layout of the bloated
model format alone (chunk container {"ffkb", type} with chunks {u32 id,
u32 bytes, data}; chunks 4000 geometry and 4001 skeleton, version 38; the
file lists 4005, 4006, 4008, 4013, 4014; collision chunks 4004, 4007, 4011,
4012). Deterministic: fixed seeds, no clock.

Files (in --out DIR):
- character.mdl (type 2): a character of about 5,000 vertices in geosets of
  every model vertex format component, three detail levels, layered and
  binary materials, lights and a light animation, clouds, streaks, a
  lightning and a cloth; a skeleton of 60 bones with key tracks, sequences
  (one from the merged animation file anim.mdl), action points, time marks,
  sound and spawn events and every hash-keyed track.
- anim.mdl (type 2): the animation file merged into the character.
- prop.mdl (type 5): a prop with walkable collision surfaces, portal
  records (geometry flag 0x400) and a static skeleton.
- geomonly.mdl: a geometry without a skeleton; lineage_bad.mdl names it in
  its lineage; lineage_abs.mdl names an absolute path.
- sections.mdl: a small model with every section of both chunks.
- character.col, prop.col: the collision files.
- <name>.expect: what the loader must hold after parsing each model file
  (key value lines; "fnv" values are FNV-1a 32 over the bytes named).
- sections.txt: "<chunk> <offset> <code>" lines: chunk 4000 or 4001 of
  sections.mdl cut to offset bytes fails in the section the code names.
- simple.mdl: the model instances' test model: one geoset of a square of
  side 100 about the origin in the plane z = 0 facing up (-z) (two
  triangles (0, 2, 1) and (0, 3, 2), a medium
  list of one triangle, a low list equal to it), one material without
  textures, geometry class flag 0x10000 (the projection reservation); a
  static skeleton of one bone and one sequence, action points (key, local
  position) 0x51 (10, 20, -5), 0x52 (0, 0, -40), 0x51 (1, 2, 3), and one
  ambient sound event (file "hum.wav", volume 0.5, local (10, 20, 30)).
- noseq.mdl: the same geometry with a skeleton without sequences.
- projbad.mdl: simple.mdl with a texture of a generated coordinate source
  on a projective texture track (texture flag 0x40) that the skeleton,
  without vector tracks, does not have: parses, cannot be built.
- spot.mdl: the model of simple.mdl with the one action point 36543 at
  (10, 20, 5) (the pre-game scene's character spot).
- stance.mdl: simple.mdl's model with three sequences: 0x1000 and the
  preview stance animations 0x8985FC38 ('u') and 0x8985FC39 ('w'), 90,000
  units each; file list "hum.wav", "step1.wav", "step2.wav" and the
  sequence file records {index, word, key} (0, 1, 0x10), (2, 2, 0x20),
  (1, 3, 0x20), (0, 4, 0x30).
- stored_*.smdl: stored model files (chunks 3000-3009) for the expansion,
  archive streams 0 of the ids stored.list gives (in expansion order: the
  animation files before the models that name them): stored_character.smdl,
  a character of about 5,000 vertices and 60 bones with a cloth, two
  detail-level factors, every skeleton block, naming the animation files
  stored_anim1.smdl (which names stored_anim2.smdl) and stored_anim3.smdl;
  stored_small.smdl, a small model with a cloth (also the expansion's fuzz
  seed); stored_ui.smdl, a type-5 prop with its two UI pictures. stored.list also
  holds what the expansion must give ("merged.*" keys).
- parts.mdl: a skeleton for parts (flag 0x1) with the action points of
  simple.mdl but 0x52; part.mdl: a geometry of two geosets (the square
  and a triangle) for it.

Usage: gen_model.py --out DIR     write the files
       gen_model.py --check       build every file twice, check that the
                                  builds agree and that an independent walk
                                  of every chunk accounts for each byte
"""
import math
import os
import random
import struct
import sys

SIG = b"ffkb"
VERSION = 38


def fnv(data):
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h


def container(ctype, chunks):
    out = bytearray(SIG + bytes([ctype]))
    for cid, data in chunks:
        if data:
            out += struct.pack("<II", cid, len(data)) + data
    return bytes(out)


def file_list(names):
    out = struct.pack("<I", len(names))
    for n in names:
        out += n.encode("utf-16-le") + b"\0\0"
    return out


# Model vertex format bits and sizes (position, group, normal, diffuse,
# tangent, bitangent, then texture sets, in that order in a vertex).
def fvf_parts(fvf):
    parts = []
    if fvf & 0x1:
        parts.append(("pos", 12))
    if fvf & 0x2:
        parts.append(("group", 4))
    if fvf & 0x4:
        parts.append(("normal", 12))
    if fvf & 0x8:
        parts.append(("diffuse", 4))
    if fvf & 0x1000:
        parts.append(("tangent", 12))
    if fvf & 0x2000:
        parts.append(("bitangent", 12))
    for k in range(8):
        if fvf & (0x10 << k):
            parts.append(("tex", 8))
    return parts


def stride(fvf):
    return sum(n for _, n in fvf_parts(fvf))


class Geometry:
    def __init__(self, rnd):
        self.rnd = rnd
        self.class_flags = 0
        self.lights = []
        self.light_anims = []
        self.layered = []   # (flag, kind, hash, ps, [textures])
        self.mode = 1
        self.binary = []    # (flag, amat, hash, [texflags], [(w0, w1, name)], [(h, f)])
        self.cloth = None
        self.lightnings = []
        self.geosets = []
        self.collision = []
        self.rec400 = []
        self.streaks = None
        self.rec100 = []
        self.clouds = None
        self.tex_files = []
        self.amat_files = []
        self.expect = []
        self.sections = []  # (offset of the section's first byte, code)

    def chunk(self):
        e = self.expect
        flags = 0
        body = bytearray()

        def section(code):
            self.sections.append((84 + len(body), code))

        if self.lights:
            flags |= 0x2
            section(20)
            for rec in self.lights:
                body += rec
        if self.light_anims:
            flags |= 0x40
            section(20)
            for light_id, keys in self.light_anims:
                a, b, c, d = (len(k) for k in keys)
                body += struct.pack("<6I", light_id, 7, a, b, c, d)
                body += b"".join(struct.pack("<f", t) for t, _ in keys[0])
                body += b"".join(bytes(v) for _, v in keys[0])
                for k in keys[1:]:
                    body += b"".join(struct.pack("<f", t) for t, _ in k)
                    body += b"".join(struct.pack("<f", v) for _, v in k)
        ltex = [t for m in self.layered for t in m[4]]
        if self.layered:
            section(11)
            for flag, kind, h, ps, texs in self.layered:
                body += struct.pack("<BBIBB", flag, kind, h, ps, len(texs))
            body += b"".join(struct.pack("<H", t[0]) for t in ltex)
            body += b"".join(struct.pack("<b", t[1]) for t in ltex)
            body += b"".join(struct.pack("<I", t[2]) for t in ltex)
            body += bytes(t[3] for t in ltex)
            body += bytes(t[4] for t in ltex)
            if self.mode:
                body += bytes(t[5] for t in ltex)
        btex = [t for m in self.binary for t in m[3]]
        consts = [c for m in self.binary for c in m[4]]
        anims = [a for m in self.binary for a in m[5]]
        if self.binary:
            section(11)
            for flag, amat, h, texs, cs, ans in self.binary:
                body += struct.pack("<BBIBBB", flag, amat, h, len(texs), len(cs), len(ans))
            body += b"".join(struct.pack("<H", t[0]) for t in btex)
            body += bytes(t[1] for t in btex)
            if self.mode:
                body += bytes(t[2] for t in btex)
            body += b"".join(struct.pack("<I", c[0]) for c in consts)
            body += b"".join(struct.pack("<I", c[1]) for c in consts)
            body += b"".join(c[2].encode() + b"\0" for c in consts)
            body += b"".join(struct.pack("<I", a[0]) for a in anims)
            body += b"".join(struct.pack("<I", a[1]) for a in anims)
        if self.cloth:
            flags |= 0x20
            section(16)
            count, data = self.cloth
            body += struct.pack("<II", len(data), count) + data
        if self.lightnings:
            flags |= 0x80
            section(27)
            for rec, _, _ in self.lightnings:
                body += rec
            for _, srcs, _ in self.lightnings:
                body += b"".join(srcs)
            for _, _, tgts in self.lightnings:
                body += b"".join(tgts)
        if self.geosets:
            flags |= 0x8
            section(14)
            for g in self.geosets:
                body += g["bytes"]
        if self.collision:
            flags |= 0x10
            section(14)
            for idx, pos in self.collision:
                body += struct.pack("<II", len(idx), len(pos))
                body += struct.pack("<%dH" % len(idx), *idx)
                body += b"".join(struct.pack("<3f", *p) for p in pos)
        if self.rec400:
            flags |= 0x400
            section(14)
            for word, idx, verts in self.rec400:
                body += struct.pack("<III", word, len(idx), len(verts))
                body += struct.pack("<%dH" % len(idx), *idx) + b"".join(verts)
        if self.streaks:
            flags |= 0x200
            section(29)
            systems, emitters = self.streaks
            body += b"".join(systems) + b"".join(emitters)
        if self.rec100:
            flags |= 0x100
            section(28)
            for entries in self.rec100:
                body += struct.pack("<I", len(entries)) + b"".join(entries)
        cloud_bytes = b""
        if self.clouds:
            flags |= 0x4
            section(15)
            clouds, emitters, keys = self.clouds
            cloud_bytes = (b"".join(clouds) + b"".join(emitters) + b"".join(k[0] for k in keys)
                           + b"".join(struct.pack("<I", k[1]) for k in keys)
                           + b"".join(struct.pack("<I", k[2]) for k in keys))
            body += cloud_bytes
        hdr = struct.pack("<6I", VERSION, 0x11, flags, 0xA5A50001, 0x5A5A0002, 0x22)
        hdr += struct.pack("<BBHBBH", len(self.layered), len(self.binary), len(consts),
                           len(ltex), len(btex), len(anims))
        hdr += struct.pack("<II", self.mode, self.class_flags)
        hdr += struct.pack("<2f", 0.5, 0.25)
        streak_v, streak_w = (len(self.streaks[0]), len(self.streaks[1])) if self.streaks else (0, 0)
        hdr += struct.pack("<BBBB", len(self.lights), streak_v, streak_w, 0)
        c = self.clouds
        hdr += struct.pack("<4I", len(cloud_bytes), len(c[0]) if c else 0, len(c[1]) if c else 0,
                           len(c[2]) if c else 0)
        hdr += struct.pack("<II", len(self.geosets), len(self.rec100))
        hdr += struct.pack("<4H", len(self.collision), len(self.rec400), len(self.light_anims),
                           len(self.lightnings))
        assert len(hdr) == 84
        # What the loader must hold.
        e.append(("geom.classFlags", self.class_flags))
        e.append(("geom.lights", len(self.lights)))
        e.append(("geom.lightsFnv", fnv(b"".join(self.lights))))
        e.append(("geom.lightAnims", len(self.light_anims)))
        e.append(("geom.lightAnimKeys", sum(len(k) for _, ks in self.light_anims for k in ks)))
        e.append(("geom.lightAnimFirstTime", int(self.light_anims[0][1][1][-1][0] * 100000)
                  if self.light_anims else 0))
        e.append(("geom.layered", len(self.layered)))
        e.append(("geom.textures", len(ltex)))
        e.append(("geom.texHashFnv", fnv(b"".join(struct.pack("<I", t[2]) for t in ltex))))
        e.append(("geom.binary", len(self.binary)))
        e.append(("geom.binaryTextures", len(btex)))
        e.append(("geom.constNames", len(consts)))
        e.append(("geom.constNamesFnv", fnv(b"".join(c[2].encode() + b"\0" for c in consts))))
        e.append(("geom.animHashes", len(anims)))
        e.append(("geom.clothBytes", len(self.cloth[1]) if self.cloth else 0))
        e.append(("geom.clothFnv", fnv(self.cloth[1]) if self.cloth else fnv(b"")))
        e.append(("geom.lightnings", len(self.lightnings)))
        e.append(("geom.lightningSources", sum(len(s) for _, s, _ in self.lightnings)))
        e.append(("geom.lightningTargets", sum(len(t) for _, _, t in self.lightnings)))
        e.append(("geom.geosets", len(self.geosets)))
        e.append(("geom.vertices", sum(g["vertexCount"] for g in self.geosets)))
        for i, g in enumerate(self.geosets):
            for key in ("material", "indexCount", "lod1Count", "lod2Count", "vertexCount", "fvf",
                        "stride", "groupCount", "matrixCount", "extraCount", "verticesFnv",
                        "indicesFnv", "matricesFnv"):
                e.append(("geoset%d.%s" % (i, key), g[key]))
        e.append(("geom.collision", len(self.collision)))
        e.append(("geom.records400", len(self.rec400)))
        e.append(("geom.streakSystems", streak_v))
        e.append(("geom.streaks", streak_w))
        e.append(("geom.records100", len(self.rec100)))
        e.append(("geom.records100Fnv", fnv(b"".join(struct.pack("<I", len(x)) + b"".join(x)
                                                     for x in self.rec100))))
        e.append(("geom.clouds", len(c[0]) if c else 0))
        e.append(("geom.emitters", len(c[1]) if c else 0))
        e.append(("geom.colorKeys", len(c[2]) if c else 0))
        e.append(("geom.cloudsFnv", fnv(b"".join(c[0])) if c else fnv(b"")))
        e.append(("geom.texFiles", len(self.tex_files)))
        e.append(("geom.amatFiles", len(self.amat_files)))
        return hdr + bytes(body)


def make_geoset(rnd, material, fvf, vertex_count, bones, lods, flags=0):
    """lods: 'all' (three lists), 'one' (lod1 only), 'none'."""
    tri = max(1, vertex_count - 2)
    indices = []
    for t in range(tri):
        indices += [t % vertex_count, (t + 1) % vertex_count, (t + 2) % vertex_count]
    index_count = len(indices)
    lod1 = indices[: (index_count // 6) * 3] if lods != "none" else indices
    lod2 = lod1[: (len(lod1) // 6) * 3] if lods == "all" else lod1
    lod1 = lod1 or indices[:3]
    lod2 = lod2 or lod1[:3] if lods == "all" else lod1
    group_count = min(bones, 24) if fvf & 0x2 else 1
    groups = [1 + (g % 2) for g in range(group_count)]
    matrices = [rnd.randrange(bones) for _ in range(sum(groups))]
    verts = bytearray()
    for v in range(vertex_count):
        for name, n in fvf_parts(fvf):
            if name == "group":
                verts += struct.pack("<I", (v * group_count) // vertex_count)
            elif name == "diffuse":
                verts += struct.pack("<I", rnd.getrandbits(32))
            else:
                verts += struct.pack("<%df" % (n // 4),
                                     *[round(rnd.uniform(-100, 100), 3) for _ in range(n // 4)])
    extras = [struct.pack("<HHII", v, 0, 0, 0) for v in range(0, vertex_count, max(1, vertex_count // 4))]
    out = struct.pack("<HHIIIIIIII", material, flags, index_count, len(lod1), len(lod2),
                      vertex_count, fvf, group_count, len(matrices), len(extras))
    all_indices = list(indices)
    if len(lod1) != index_count:
        all_indices += lod1
    if len(lod2) != len(lod1):
        all_indices += lod2
    idx_bytes = struct.pack("<%dH" % len(all_indices), *all_indices)
    mat_bytes = struct.pack("<%dI" % len(matrices), *matrices)
    out += idx_bytes + bytes(verts) + struct.pack("<%dI" % len(groups), *groups) + mat_bytes
    out += b"".join(extras)
    return {"bytes": out, "material": material, "indexCount": index_count, "lod1Count": len(lod1),
            "lod2Count": len(lod2), "vertexCount": vertex_count, "fvf": fvf,
            "stride": stride(fvf), "groupCount": group_count, "matrixCount": len(matrices),
            "extraCount": len(extras), "verticesFnv": fnv(bytes(verts)),
            "indicesFnv": fnv(idx_bytes), "matricesFnv": fnv(mat_bytes),
            "maxBone": max(matrices)}


def light(rnd, kind):
    return struct.pack("<B3Bfff12s", kind, 200, 180, 160, 1.5, 10.0, 400.0, bytes(12))


def fill_effects(geom, rnd, bones):
    geom.lights = [light(rnd, 0), light(rnd, 1)]
    geom.light_anims = [(1, [[(0.0, (255, 0, 0)), (0.5, (0, 255, 0))],
                             [(0.0, 1.0), (0.25, 2.0), (1.23457, 0.5)],
                             [(0.0, 5.0)], [(0.0, 300.0), (2.0, 500.0)]])]
    geom.tex_files = ["body.tga", "face.tga", "\u0123\u0145"]
    geom.amat_files = ["skin.amat", "cloth.amat"]
    # Textures: (stored flags, source, transform hash, op, path index, slot byte).
    geom.layered = [
        (0x1 | 0x2 | 0x4, 1, 0, 2, [(0x1 | 0x4, 0, 0, 1, 0, 1), (0x2 | 0x8, 1, 0x1234, 8, 1, 6)]),
        (0x8 | 0x10, 10, 0xC0102, 3, [(0x40, -1, 0x55, 4, 2, 0x22)]),
        (0x20, 0, 0, 4, [(0x10, -2, 0, 0, 0x7F, 0)]),
    ]
    geom.binary = [
        (1, 0, 0xBEEF, [(0x3, 0), (0x5, 1)], [(1, 2, "g_Color"), (3, 4, "g_Fade")], [(0x99, 1)]),
        (0, 1, 0, [(0x1, 2)], [(5, 6, "g_Wind")], []),
    ]
    for m in geom.binary:
        m[3][:] = [(f, p, s) for (f, p), s in zip(m[3], [1, 3, 7][: len(m[3])])]
    geom.cloth = (1, bytes(rnd.getrandbits(8) for _ in range(96)))
    sys_rec = bytearray(48)
    struct.pack_into("<II", sys_rec, 40, 2, 1)
    geom.lightnings = [(bytes(sys_rec), [bytes(range(i, i + 24)) for i in range(2)], [bytes(16)])]
    streak = struct.pack("<IIiI", 1, 2, 3, 0) + struct.pack("<IIiI", 1, 2, -1, 0)
    geom.streaks = ([streak[:16], streak[16:]], [bytes([i]) * 84 for i in range(3)])
    geom.rec100 = [[bytes(range(8))], [bytes(8), bytes([1] * 8)]]
    clouds = []
    for i, (emitters, keys) in enumerate([(2, 3), (1, 1)]):
        words = [7, (i * 5) if i == 0 else 0xFFFFFFFF, i, 0, struct.unpack("<I", struct.pack("<f", 1.5))[0]]
        words += [0] * 10 + ([4, 2, 0, 4, struct.unpack("<I", struct.pack("<f", 12.0))[0]] if i == 0 else [0] * 5)
        words += [emitters, keys]
        clouds.append(struct.pack("<22I", *words))
    emitters = []
    for sort_key in (9, 3, 5):
        rec = bytearray(80)
        rec[16] = sort_key
        struct.pack_into("<I", rec, 20, sort_key % 5)
        emitters.append(bytes(rec))
    keys = [(bytes(range(k, k + 16)), k, k + 2) for k in range(4)]
    geom.clouds = (clouds, emitters, keys)


def make_character(rnd):
    geom = Geometry(rnd)
    geom.class_flags = 0x1000
    fill_effects(geom, rnd, 60)
    formats = [(0x1017, 3000, "all"), (0x3F, 1200, "all"), (0x3FF5, 500, "one"),
               (0x2001 | 0x4 | 0x10 | 0x20 | 0x40, 200, "none"), (0x11, 100, "all")]
    for i, (fvf, n, lods) in enumerate(formats):
        geom.geosets.append(make_geoset(rnd, i % 5, fvf, n, 60, lods, flags=i & 1))
    return geom


class Skeleton:
    def __init__(self, rnd):
        self.rnd = rnd
        self.flags = 0
        self.cylinders = []
        self.action_points = []
        self.bones = []   # (pivot, flags, pos keys, rot keys, scale keys)
        self.vis = []
        self.marks = []
        self.sequences = []
        self.deformers = []
        self.sounds = []  # (seq index, record)
        self.seq_files = []
        self.vector = []
        self.color = []
        self.rec400 = []
        self.floats = []
        self.bytes_ = []
        self.vec4 = []
        self.spawns = []
        self.sound_files = []
        self.lineage = []
        self.spawn_files = []
        self.class_flags = 0
        self.impostor = 0.0
        self.link_key = 0
        self.effect_flags = 3   # header word 4: 0x10 follow, 0x20 turn, 0x100 pitch
        self.scale = 0.0
        self.final_pop = 1
        self.expect = []
        self.sections = []

    def chunk(self):
        flags = self.flags & 0x7
        body = bytearray()

        def section(code):
            self.sections.append((88 + len(body), code))

        if self.cylinders:
            section(19)
            for c in self.cylinders:
                body += struct.pack("<I3f", *c)
        if self.action_points:
            flags |= 0x8
            section(9)
            body += b"".join(self.action_points)
        flags |= 0x10
        section(12)
        for pivot, bflags, _, _, _ in self.bones:
            body += struct.pack("<3fI", *pivot, bflags)
        for _, _, pk, rk, sk in self.bones:
            body += struct.pack("<3H", len(pk), len(rk), len(sk))
            body += b"".join(struct.pack("<I", t) for t, _ in pk)
            body += b"".join(struct.pack("<3f", *v) for _, v in pk)
            body += b"".join(struct.pack("<I", t) for t, _ in rk)
            body += b"".join(struct.pack("<4f", *v) for _, v in rk)
            body += b"".join(struct.pack("<I", t) for t, _ in sk)
            body += b"".join(struct.pack("<3f", *v) for _, v in sk)
        if self.vis:
            flags |= 0x80
            section(17)
            for gate, parity, times in self.vis:
                body += struct.pack("<III", gate, len(times), parity)
                body += struct.pack("<%dI" % len(times), *times)
        section(23)
        body += b"".join(struct.pack("<I", t) for t, _ in self.marks)
        body += bytes(tag for _, tag in self.marks)
        section(8)
        for s in self.sequences:
            body += struct.pack("<BIiiBBif", *s)
        if self.deformers:
            flags |= 0x4000
            section(33)
            for word, seq, sub, bones in self.deformers:
                body += struct.pack("<4I", word, seq, sub, len(bones))
                body += struct.pack("<%dI" % len(bones), *bones)
        if self.sounds or self.seq_files:
            section(25)
        body += b"".join(struct.pack("<I", s) for s, _ in self.sounds)
        body += b"".join(r for _, r in self.sounds)
        body += b"".join(struct.pack("<3I", *f) for f in self.seq_files)
        if self.vector:
            flags |= 0x20
            section(13)
            for head, _, _ in self.vector:
                body += head
            for _, pk, sk in self.vector:
                body += struct.pack("<2H", len(pk), len(sk))
                body += b"".join(struct.pack("<I", t) for t, _ in pk)
                body += b"".join(struct.pack("<3f", *v) for _, v in pk)
                body += b"".join(struct.pack("<I", t) for t, _ in sk)
                body += b"".join(struct.pack("<3f", *v) for _, v in sk)

        def hash_tracks(items, flag, code, timed):
            nonlocal flags
            if not items:
                return
            flags |= flag
            section(code)
            for h, keys in items:
                body.extend(struct.pack("<II", h, len(keys)))
                if timed:
                    body.extend(b"".join(struct.pack("<I", t) for t, _ in keys))
                body.extend(b"".join(v for _, v in keys))

        hash_tracks(self.color, 0x40, 18, True)
        hash_tracks(self.rec400, 0x400, 15, False)
        hash_tracks(self.floats, 0x800, 30, True)
        hash_tracks(self.bytes_, 0x2000, 31, True)
        hash_tracks(self.vec4, 0x1000, 32, True)
        if self.spawns:
            flags |= 0x8000
            section(34)
            body += b"".join(struct.pack("<i", t) for t, _, _ in self.spawns)
            body += b"".join(struct.pack("<II", d, f) for _, d, f in self.spawns)
        hdr = struct.pack("<7I", VERSION, self.effect_flags, flags, 0xA5A50001, 0x5A5A0002, len(self.cylinders),
                          len(self.sequences))
        hdr += struct.pack("<IfIf", self.class_flags, self.impostor, self.link_key, self.scale)
        hdr += struct.pack("<Ii", len(self.bones), self.final_pop)
        hdr += struct.pack("<II", len(self.action_points), len(self.vis))
        hdr += struct.pack("<HH", len(self.marks), len(self.spawns))
        hdr += struct.pack("<4I", len(self.sounds), len(self.seq_files), len(self.vector), 0x77)
        hdr += struct.pack("<HH", len(self.color), len(self.deformers))
        hdr += struct.pack("<4B", len(self.rec400), len(self.floats), len(self.bytes_), len(self.vec4))
        assert len(hdr) == 88
        e = self.expect
        e.append(("skel.bones", len(self.bones)))
        e.append(("skel.posKeys", sum(len(b[2]) for b in self.bones)))
        e.append(("skel.rotKeys", sum(len(b[3]) for b in self.bones)))
        e.append(("skel.scaleKeys", sum(len(b[4]) for b in self.bones)))
        e.append(("skel.rotFnv", fnv(b"".join(struct.pack("<4f", *v) for b in self.bones
                                              for _, v in b[3]))))
        e.append(("skel.actionPoints", len(self.action_points)))
        e.append(("skel.firstActionKey", struct.unpack_from("<I", self.action_points[0])[0]
                  if self.action_points else 0))
        e.append(("skel.visTracks", len(self.vis)))
        e.append(("skel.timeMarks", len(self.marks)))
        e.append(("skel.sequences", len(self.sequences)))
        e.append(("skel.sequenceIdFnv", fnv(b"".join(struct.pack("<I", s[1]) for s in self.sequences))))
        e.append(("skel.lastSequenceMarks", self.sequences[-1][5] - self.sequences[-1][4]
                  if self.sequences else 0))
        e.append(("skel.deformers", len(self.deformers)))
        e.append(("skel.soundEvents", len(self.sounds)))
        e.append(("skel.seqFiles", len(self.seq_files)))
        e.append(("skel.vectorTracks", len(self.vector)))
        e.append(("skel.colorTracks", len(self.color)))
        e.append(("skel.scaleRamps", len(self.rec400)))
        e.append(("skel.floatTracks", len(self.floats)))
        e.append(("skel.byteTracks", len(self.bytes_)))
        e.append(("skel.vec4Tracks", len(self.vec4)))
        e.append(("skel.spawns", len(self.spawns)))
        e.append(("skel.soundFiles", len(self.sound_files)))
        e.append(("skel.lineage", len(self.lineage)))
        e.append(("skel.spawnFiles", len(self.spawn_files)))
        e.append(("skel.classFlags", self.class_flags))
        e.append(("skel.linkKey", self.link_key))
        e.append(("skel.impostorDistanceX1000", int(round(self.expected_impostor() * 1000))))
        return hdr + bytes(body)

    def expected_impostor(self):
        if self.impostor > 0:
            return struct.unpack("<f", struct.pack("<f", self.impostor))[0]
        r, t = (self.cylinders[0][1], self.cylinders[0][2]) if self.cylinders else (36.0, 72.0)
        d = max(t, 2 * r) * 5.2083335 / 0.76732701
        return min(max(d, 3000.0), 16000.0)


def keys(rnd, n, width, start=0):
    out, t = [], start
    for _ in range(n):
        out.append((t, tuple(round(rnd.uniform(-1, 1), 4) for _ in range(width))))
        t += rnd.randrange(1000, 5000)
    return out


def fill_skeleton(skel, rnd, bones, lineage):
    skel.flags = 0x2
    skel.cylinders = [(0, 30.0, 80.0, 0.0), (2, 50.0, 90.0, -5.0)]
    skel.action_points = [struct.pack("<I3f2I", 0x64B0B3FA + i, i, 2.0 * i, -3.0, 0, i)
                          for i in range(6)]
    for b in range(bones):
        # Two levels down, four siblings at that depth, then one level up:
        # the stack depth stays well within the transform stack.
        pop = 0 if b % 7 < 2 else (2 if b % 7 == 6 else 1)
        skel.bones.append(((b * 1.0, 0.5, -b * 0.25), pop | ((b % 3) << 8),
                           keys(rnd, 3 + b % 4, 3), keys(rnd, 4 + b % 5, 4), keys(rnd, b % 2, 3)))
    # The final pop returns to the start of the stack.
    depth = 0
    for _, bflags, _, _, _ in skel.bones:
        depth += 1 - (bflags & 0xFF)
    skel.final_pop = depth
    skel.vis = [(3, 1, [0, 5000, 9000]), (5, 0, [100])]
    skel.marks = [(t * 10000, t % 3) for t in range(8)]
    skel.sequences = [(0, 0x1000 + i, i * 100000, i * 100000 + 90000, i, i + 2, 0, 1.0 + i)
                      for i in range(5)]
    if lineage:
        skel.sequences.append((1, 0x2000, 0, 50000, 7, 8, 100, 0.5))
    skel.deformers = [(1, 0x1001, 0, [1, 2, 3])]
    skel.sound_files = ["step.wav", "\u0101\u0102"]
    skel.sounds = [(0, struct.pack("<iIf3h", 100, 0, 0.8, 1, 2, 3)),
                   (2, struct.pack("<iIf3h", -5, 1, 1.0, -1, 0, 7)),
                   (65536, struct.pack("<iIf3h", 0, 1, 0.5, 0, 0, 0))]
    skel.seq_files = [(0, 9, 0x10), (1, 9, 0x20)]
    skel.vector = [(struct.pack("<3fII", 0.5, 0.5, 0, 0x20, 0x1234), keys(rnd, 2, 3), keys(rnd, 1, 3))]
    skel.color = [(0xBEEF, [(0, bytes([255, 0, 0, 255])), (5000, bytes([0, 0, 255, 128]))]),
                  (0x99, [(0, bytes(4))])]
    skel.rec400 = [(0x4444, [(0, bytes(range(8)))])]
    skel.floats = [(0x8888, [(0, struct.pack("<f", 0.25))])]
    skel.bytes_ = [(0x2222, [(0, b"\x07"), (10, b"\x09")])]
    skel.vec4 = [(0x1111, [(0, struct.pack("<4f", 1, 2, 3, 4))])]
    skel.spawn_files = ["spark.mdl"]
    skel.spawns = [(1000, 0, 0), (0x7FFFFFFF, 1, 0)]
    skel.class_flags = 0x28
    skel.link_key = 0x64B0B3FA
    skel.lineage = lineage


def write_expect(path, items):
    with open(path, "w", newline="\n") as f:
        for key, value in items:
            f.write("%s %d\n" % (key, value))


def collision_file(rnd, cylinders, geom_flags, skel_flags, paths, shapes):
    chunks = []
    if paths:
        chunks.append((4004, struct.pack("<II", 2, len(paths)) + b"".join(paths)))
    if cylinders:
        chunks.append((4007, struct.pack("<II", 1, len(cylinders)) +
                       b"".join(struct.pack("<I3f", *c) for c in cylinders)))
    if shapes:
        data = struct.pack("<II", 1, len(shapes))
        for kind, planes in shapes:
            data += struct.pack("<II", kind, len(planes))
            data += b"".join(struct.pack("<4f", *p) for p in planes)
        chunks.append((4011, data))
    chunks.append((4012, struct.pack("<III", 1, geom_flags, skel_flags)))
    return container(2, chunks)


def build():
    """{file name: bytes} and the section table."""
    files = {}
    rnd = random.Random(17106)

    # The animation file merged into the character.
    anim = Skeleton(rnd)
    fill_skeleton(anim, rnd, 60, [])
    anim_chunk = anim.chunk()
    files["anim.mdl"] = container(2, [(4001, anim_chunk), (4006, file_list(anim.sound_files)),
                                      (4014, file_list(anim.spawn_files))])
    files["anim.expect"] = anim.expect

    geom = make_character(rnd)
    skel = Skeleton(rnd)
    fill_skeleton(skel, rnd, 60, ["anim.mdl"])
    geom_chunk = geom.chunk()
    geom.expect.append(("geom.transformCount", max(g["maxBone"] for g in geom.geosets) + 1))
    skel_chunk = skel.chunk()
    files["character.mdl"] = container(2, [
        (4000, geom_chunk), (4001, skel_chunk), (4005, file_list(geom.tex_files)),
        (4006, file_list(skel.sound_files)), (4008, file_list(skel.lineage)),
        (4009, struct.pack("<I", 1) + b"kept"), (4013, file_list(geom.amat_files)),
        (4014, file_list(skel.spawn_files))])
    files["character.expect"] = geom.expect + skel.expect
    files["character.col"] = collision_file(
        rnd, skel.cylinders, geom.class_flags, skel.class_flags,
        [struct.pack("<B3x3f", 1, 0, 0, 0), struct.pack("<B3x3f", 2, 10, 0, -5)], [])

    # A prop: walkable surfaces, portals, a static skeleton.
    prop = Geometry(rnd)
    prop.mode = 0
    prop.tex_files = ["stone.tga"]
    prop.layered = [(0, 2, 0, 0, [(0x1 | 0x4, 0, 0, 1, 0, 0)])]
    for i in range(3):
        prop.geosets.append(make_geoset(rnd, 0, 0x15, 400 + 100 * i, 1, "all"))
    for i in range(2):
        grid = [(x * 64.0, y * 64.0, -10.0 * i) for y in range(8) for x in range(8)]
        idx = []
        for y in range(7):
            for x in range(7):
                a = y * 8 + x
                idx += [a, a + 1, a + 8, a + 1, a + 9, a + 8]
        prop.collision.append((idx, grid))
    prop.rec400 = [(0x5050, [0, 1, 2, 0, 2, 3], [struct.pack("<3f", x, 0, z) for x, z in
                                                  ((0, 0), (64, 0), (64, -96), (0, -96))])]
    prop_chunk = prop.chunk()
    prop.expect.append(("geom.transformCount", 1))
    pskel = Skeleton(rnd)
    pskel.flags = 0x2
    pskel.cylinders = [(0, 200.0, 300.0, 0.0)]
    pskel.bones = [((0, 0, 0), 0, [], [], [])]
    pskel.sequences = [(0, 0x1000, 0, 100000, 0, 0, 0, 0.0)]
    pskel_chunk = pskel.chunk()
    files["prop.mdl"] = container(5, [(4000, prop_chunk), (4001, pskel_chunk),
                                      (4005, file_list(prop.tex_files))])
    files["prop.expect"] = prop.expect + pskel.expect
    files["prop.col"] = collision_file(
        rnd, pskel.cylinders, 0, 0, [struct.pack("<B3x3f", 4, 1, 2, 3)],
        [(0, [(0, 0, -1, 0), (1, 0, 0, 64), (-1, 0, 0, 0), (0, 1, 0, 64)]),
         (1, [(0, 0, 1, 100)] * 4)])

    # Lineage faults: a geometry-only file, and an absolute lineage name.
    go = Geometry(rnd)
    go.layered = [(0, 0, 0, 0, [])]
    go.geosets.append(make_geoset(rnd, 0, 0x1, 30, 1, "none"))
    files["geomonly.mdl"] = container(2, [(4000, go.chunk())])
    for name, entry in (("lineage_bad.mdl", "geomonly.mdl"), ("lineage_abs.mdl", "C:\\anim.mdl")):
        s = Skeleton(rnd)
        fill_skeleton(s, rnd, 4, [entry])
        files[name] = container(2, [(4001, s.chunk()), (4006, file_list(s.sound_files)),
                                    (4008, file_list(s.lineage)),
                                    (4014, file_list(s.spawn_files))])

    # Every section of both chunks, small.
    sg = Geometry(rnd)
    fill_effects(sg, rnd, 8)
    sg.geosets.append(make_geoset(rnd, 0, 0x1017, 40, 8, "all"))
    sg.collision = prop.collision[:1]
    sg.rec400 = prop.rec400
    ss = Skeleton(rnd)
    fill_skeleton(ss, rnd, 8, [])
    sg_chunk, ss_chunk = sg.chunk(), ss.chunk()
    files["sections.mdl"] = container(2, [
        (4000, sg_chunk), (4001, ss_chunk), (4005, file_list(sg.tex_files)),
        (4006, file_list(ss.sound_files)), (4013, file_list(sg.amat_files)),
        (4014, file_list(ss.spawn_files))])
    table = [(4000, 50, 3)] + [(4000, off + 1, code) for off, code in sg.sections]
    table += [(4001, 60, 3)] + [(4001, off + 1, code) for off, code in ss.sections]
    table.append((4000, len(sg_chunk) + 1, 4))  # one byte more: left over
    files["sections.txt"] = table
    add_simple_models(files)
    add_effect_models(files)
    add_stored_models(files)
    add_cluster_models(files)
    add_part_models(files)
    return files


def plain_geoset(material, verts, lists, flags=0):
    """A position-only geoset of one bone group: verts (x, y, z) tuples;
    lists the full, medium and low index lists."""
    full, lod1, lod2 = lists
    all_indices = list(full)
    if len(lod1) != len(full):
        all_indices += lod1
    if len(lod2) != len(lod1):
        all_indices += lod2
    out = struct.pack("<HHIIIIIIII", material, flags, len(full), len(lod1), len(lod2), len(verts),
                      0x1, 1, 1, 0)
    idx_bytes = struct.pack("<%dH" % len(all_indices), *all_indices)
    vert_bytes = b"".join(struct.pack("<3f", *v) for v in verts)
    out += idx_bytes + vert_bytes + struct.pack("<I", 1) + struct.pack("<I", 0)
    return {"bytes": out, "material": material, "indexCount": len(full), "lod1Count": len(lod1),
            "lod2Count": len(lod2), "vertexCount": len(verts), "fvf": 0x1, "stride": 12,
            "groupCount": 1, "matrixCount": 1, "extraCount": 0, "verticesFnv": fnv(vert_bytes),
            "indicesFnv": fnv(idx_bytes), "matricesFnv": fnv(struct.pack("<I", 0)), "maxBone": 0}


def add_simple_models(files):
    rnd = random.Random(17102)
    square = [(-50.0, -50.0, 0.0), (50.0, -50.0, 0.0), (50.0, 50.0, 0.0), (-50.0, 50.0, 0.0)]
    # Seen from above (from -z, the up side), the triangles run clockwise on
    # the screen: the side that the back end draws.
    quad = ([0, 2, 1, 0, 3, 2], [0, 2, 1], [0, 2, 1])

    def geometry(extra=False):
        g = Geometry(rnd)
        g.layered = [(0, 0, 0, 0, [])]
        g.class_flags = 0x10000
        g.geosets.append(plain_geoset(0, square, quad))
        if extra:
            tri = [(0.0, 0.0, -10.0), (20.0, 0.0, -10.0), (0.0, 20.0, -10.0)]
            g.geosets.append(plain_geoset(0, tri, ([0, 1, 2],) * 3, flags=1))
        return g

    def skeleton(sequences, flags=0, points=((0x51, 10, 20, -5), (0x52, 0, 0, -40), (0x51, 1, 2, 3))):
        k = Skeleton(rnd)
        k.flags = flags
        # The one bone holds every action point.
        k.bones = [((0, 0, 0), len(points) << 8, [], [], [])]
        k.sequences = [(0, 0x1000, 0, 100000, 0, 0, 0, 0.0)] if sequences else []
        k.action_points = [struct.pack("<I3f2I", key, x, y, z, 0, 0) for key, x, y, z in points]
        k.sound_files = ["hum.wav"]
        k.sounds = [(1, struct.pack("<iIf3h", 0, 0, 0.5, 10, 20, 30))]
        return k

    for name, seq in (("simple.mdl", True), ("noseq.mdl", False)):
        g, k = geometry(), skeleton(seq)
        files[name] = container(2, [(4000, g.chunk()), (4001, k.chunk()),
                                    (4006, file_list(k.sound_files))])
    g, k = geometry(), skeleton(True)
    g.tex_files = ["a.tga"]
    g.layered = [(0, 0, 0, 0, [(0x40, -1, 0x55, 4, 0, 0x22)])]
    files["projbad.mdl"] = container(2, [(4000, g.chunk()), (4001, k.chunk()), (4005, file_list(g.tex_files)),
                                         (4006, file_list(k.sound_files))])
    g, k = geometry(), skeleton(True, points=((36543, 10, 20, 5),))
    files["spot.mdl"] = container(2, [(4000, g.chunk()), (4001, k.chunk()), (4006, file_list(k.sound_files))])
    k = skeleton(True, flags=0x1, points=((0x51, 10, 20, -5), (0x53, 0, 0, -40)))
    files["parts.mdl"] = container(2, [(4001, k.chunk()), (4006, file_list(k.sound_files))])
    files["part.mdl"] = container(2, [(4000, geometry(extra=True).chunk())])
    # The stance model: the sequences of the preview stances 'u' and 'w'
    # after an idle one, and sequence file records of three keys.
    k = skeleton(True)
    k.sequences = [(0, seq_id, i * 100000, i * 100000 + 90000, 0, 0, 0, 0.0)
                   for i, seq_id in enumerate((0x1000, 0x8985FC38, 0x8985FC39))]
    k.sound_files = ["hum.wav", "step1.wav", "step2.wav"]
    k.seq_files = [(0, 1, 0x10), (2, 2, 0x20), (1, 3, 0x20), (0, 4, 0x30)]
    files["stance.mdl"] = container(2, [(4000, geometry().chunk()), (4001, k.chunk()),
                                        (4006, file_list(k.sound_files))])


def f32(v):
    return struct.unpack("<I", struct.pack("<f", v))[0]


def cloud_record(flags, bone, material, scale_hash, size, emitters, flipbook=(0, 0, 0, 0, 0.0)):
    """An 88-byte cloud: flags, bone, material, scale ramp hash, size, drag,
    a spare word, force, acceleration, lifetime (min, max), flipbook,
    emitter count, colour key count."""
    words = [flags, bone & 0xFFFFFFFF, material, scale_hash, f32(size), f32(0.5), 0,
             f32(0), f32(0), f32(-10), f32(0), f32(0), f32(98), f32(1.0), f32(2.0),
             flipbook[0], flipbook[1], flipbook[2], flipbook[3], f32(flipbook[4]), emitters, 0]
    return struct.pack("<22I", *words)


def cloud_emitter(point, kind, period=0.05):
    """An 80-byte emitter: bone, offset, action point, kind, period, extent,
    velocity, inherited velocity, radial offset, random velocity, mass."""
    return struct.pack("<I3fII" + "f" * 14, 0, 0.0, 0.0, 0.0, point, kind, period,
                       1.0, 2.0, 0.0, 0.0, -5.0, 0.0, 1.0, 0.0, 0.5, 0.0, 1.0, 1.0, 2.0)


def add_effect_models(files):
    """A model with particle clouds, a lightning and a streak that the
    graphics layer takes, a spawn event fired at build, and the spawned
    model: a cloud that emits from its parent's surface."""
    rnd = random.Random(17115)
    square = [(-50.0, -50.0, 0.0), (50.0, -50.0, 0.0), (50.0, 50.0, 0.0), (-50.0, 50.0, 0.0)]
    quad = ([0, 2, 1, 0, 3, 2], [0, 2, 1], [0, 2, 1])

    g = Geometry(rnd)
    g.layered = [(0, 0, 0, 0, []), (0, 0, 0, 0, [])]
    g.geosets.append(plain_geoset(0, square, quad))
    # Cloud 0 on bone 0 with a scale ramp and a flipbook; cloud 1 on no bone
    # names a ramp the skeleton lacks; cloud 2's emitter has no period.
    clouds = [cloud_record(0x1, 0, 1, 0xA0A0, 4.0, 2, (4, 2, 1, 6, 12.0)),
              cloud_record(0x0, -1, 0, 0xBEEF, 2.0, 1),
              cloud_record(0x0, 0, 0, 0, 1.0, 1)]
    emitters = [cloud_emitter(0, 2), cloud_emitter(1, 0), cloud_emitter(2, 4), cloud_emitter(3, 1, period=0.0)]
    g.clouds = (clouds, emitters, [])
    system = struct.pack("<IIfffIffffII", 1, 1, 0.1, 0.2, 10.0, 4, 1.0, 50.0, 3.0, 0.1, 2, 1)
    # Sources hang on action point 0, the target on point 1 (indices).
    sources = [struct.pack("<IIfffI", 0, k, 0.25, 0.0, 5.0, 1) for k in (0, 7)]
    targets = [struct.pack("<IIff", 1, 2, 1.0, 3.0)]
    g.lightnings = [(system, sources, targets)]
    streak_sys = struct.pack("<IIiI", 0, 1, -1, 0)
    streak_emitters = []
    # The first emitter's colour track is sampled at the main time (0x8).
    for slot, hash_, flags in ((0, 0xC01, 0xA), (1, 0, 0x2)):
        rec = struct.pack("<5I3fI", flags, 0, slot, 0, 1, 0.5, 0.02, 1.0, hash_)
        rec += struct.pack("<2I6f", 0, 0, 0.0, 0.0, 1.0, 0.0, 0.0, -1.0)
        rec += bytes(84 - len(rec))
        streak_emitters.append(rec)
    g.streaks = ([streak_sys], streak_emitters)

    k = Skeleton(rnd)
    # The bone places both action points (count in bits 8-12).
    k.bones = [((0, 0, 0), 2 << 8, [], [], [])]
    k.sequences = [(0, 0x1000, 0, 100000, 0, 0, 0, 0.0)]
    k.action_points = [struct.pack("<I3f2I", key, x, y, z, 0, 0)
                       for key, x, y, z in ((0x51, 10, 20, -5), (0x52, 0, 0, -40))]
    k.color = [(0xC01, [(0, bytes([255, 0, 0, 255])), (50000, bytes([0, 255, 0, 128]))])]
    k.rec400 = [(0xA0A0, [(None, struct.pack("<2f", 0.0, 1.0)), (None, struct.pack("<2f", 1.0, 3.0))])]
    k.spawn_files = ["spark.mdl"]
    k.spawns = [(0x7FFFFFFF, 0, 0)]
    files["effects.mdl"] = container(2, [(4000, g.chunk()), (4001, k.chunk()),
                                         (4014, file_list(k.spawn_files))])

    s = Geometry(rnd)
    s.layered = [(0, 0, 0, 0, [])]
    s.clouds = ([cloud_record(0x0, 0, 0, 0, 1.0, 2)], [cloud_emitter(0, 2), cloud_emitter(1, 0)], [])
    sk = Skeleton(rnd)
    sk.bones = [((0, 0, 0), 0, [], [], [])]
    sk.sequences = [(0, 0x2000, 0, 50000, 0, 0, 0, 0.0)]
    sk.action_points = [struct.pack("<I3f2I", 0x77, 0, 0, 0, 0, 0)]
    sk.link_key = 0x52
    sk.effect_flags = 0x30  # follows the agent and turns to the target
    files["spark.mdl"] = container(2, [(4000, s.chunk()), (4001, sk.chunk())])

    # Binary materials bound by hash to the skeleton's tracks; texture
    # animations without a hash on the identity slot (class flag 0x8000
    # reserves it) or, in binbad.mdl, on a projection slot not reserved.
    for name, class_flags, anim_flags in (("binbind.mdl", 0x8000, 0), ("binbad.mdl", 0, 1)):
        b = Geometry(rnd)
        b.class_flags = class_flags
        b.layered = [(0, 0, 0, 0, [])]
        b.amat_files = ["m.amat"]
        b.binary = [(0, 0, 0xC01, [], [(0x04, 0xC01, "g_Color"), (0x02, 0xF1, "g_Float"),
                                        (0x06, 0xB1, "g_Byte"), (0x00, 0x404, "g_Vec"),
                                        (0x02, 0x999, "g_None")], [(0, anim_flags)]),
                    (0, 0, 0x777, [], [], [])]
        b.geosets.append(plain_geoset(0, square, quad))
        bk = Skeleton(rnd)
        bk.bones = [((0, 0, 0), 0, [], [], [])]
        bk.sequences = [(0, 0x1000, 0, 100000, 0, 0, 0, 0.0)]
        bk.color = [(0xC00, [(0, bytes(4))]), (0xC01, [(0, bytes(4))])]
        bk.floats = [(0xF0, [(0, struct.pack("<f", 1.0))]), (0xF2, [(0, struct.pack("<f", 1.0))]),
                     (0xF1, [(0, struct.pack("<f", 2.0))])]
        bk.bytes_ = [(0xB1, [(0, bytes([7]))])]
        bk.vec4 = [(0x404, [(0, bytes(16))])]
        files[name] = container(2, [(4000, b.chunk()), (4001, bk.chunk()), (4013, file_list(b.amat_files))])


# ---------------------------------------------------------------------------
# Cluster models: one geoset, one material of one texture.

def add_cluster_models(files):
    """cluster.mdl: the square of simple.mdl with one layered material
    (culling off, flag byte 0x1) of one texture "grass.tga" (stored flags
    0x20, the graphics flag 0x40000; stored operation 4, the graphics
    operation 7), material mode 0; cluster_upper.mdl: the same naming "GRASS.TGA";
    clusterbin.mdl: the square with only one binary material (m.amat);
    clusterculled.mdl: cluster.mdl with culling on (accepted with a note);
    clusterop.mdl: cluster.mdl with stored operation 1 (refused)."""
    rnd = random.Random(17119)
    square = [(-50.0, -50.0, 0.0), (50.0, -50.0, 0.0), (50.0, 50.0, 0.0), (-50.0, 50.0, 0.0)]
    quad = ([0, 2, 1, 0, 3, 2], [0, 2, 1], [0, 2, 1])
    for name, tex, flag, op in (("cluster.mdl", "grass.tga", 0x1, 4),
                                ("cluster_upper.mdl", "GRASS.TGA", 0x1, 4),
                                ("clusterculled.mdl", "grass.tga", 0x0, 4),
                                ("clusterop.mdl", "grass.tga", 0x1, 1)):
        g = Geometry(rnd)
        g.mode = 0
        g.tex_files = [tex]
        g.layered = [(flag, 0, 0, 0, [(0x20, 0, 0, op, 0, 0)])]
        g.geosets.append(plain_geoset(0, square, quad))
        files[name] = container(2, [(4000, g.chunk()), (4005, file_list(g.tex_files))])
    b = Geometry(rnd)
    b.mode = 0
    b.tex_files = ["bark.tga"]
    b.amat_files = ["m.amat"]
    b.binary = [(0, 0, 0, [], [], [])]
    b.geosets.append(plain_geoset(0, square, quad))
    files["clusterbin.mdl"] = container(2, [(4000, b.chunk()), (4005, file_list(b.tex_files)),
                                            (4013, file_list(b.amat_files))])


# ---------------------------------------------------------------------------
# The stored form: what the file servers send, before expansion.

def id_path(file_id):
    """The id path of an archive file id, as a wide string."""
    return chr((file_id - 1) % 0xFF00 + 0x100) + chr((file_id - 1) // 0xFF00 + 0x100)


def stored_list(names):
    return struct.pack("<I", 1) + file_list(names)


def vle_times(times):
    """Key times as unsigned second-order deltas: each code gives the value
    against 2 x last - the one before, sign bit set for plus."""
    out, last1, last2 = bytearray(), 0, 0
    for t in times:
        assert t >= last1
        predicted = (2 * last1 - last2) & 0xFFFFFFFF
        d = (t - predicted) & 0xFFFFFFFF
        plus = d < 0x80000000
        mag = d if plus else 0x100000000 - d
        code = [(mag & 0x3F) | (0x40 if plus else 0)]
        rest, shifts = mag >> 6, 0
        for width in (7, 7, 7):
            if not rest:
                break
            code[-1] |= 0x80
            code.append(rest & 0x7F)
            rest >>= width
        if rest:
            code[-1] |= 0x80
            code.append(rest)
            assert rest < 32
        out += bytes(code)
        last2, last1 = last1, t
    return bytes(out)


def vle_word(previous, value):
    """One rotation word against the previous one: sign bit set for minus."""
    d = (value - previous) & 0xFFFF
    minus = d >= 0x8000
    mag = 0x10000 - d if minus else d
    code = [(mag & 0x3F) | (0x40 if minus else 0)]
    if mag >> 6:
        code[-1] |= 0x80
        code.append((mag >> 6) & 0x7F)
        if mag >> 13:
            code[-1] |= 0x80
            code.append(mag >> 13)
    return bytes(code)


def angle_word(angle):
    return int(round((angle + math.pi) / (2 * math.pi / 65535))) & 0xFFFF


def pack_unit(v):
    x, y, z = v
    a = int(round((x + 1) * 65535 / 2))
    b = int(round((y + 1) * 32767 / 2))
    return struct.pack("<HH", min(max(a, 0), 65535), min(max(b, 0), 32767) | (0x8000 if z < 0 else 0))


def unit(rnd):
    while True:
        v = [rnd.uniform(-1, 1) for _ in range(3)]
        n = math.sqrt(sum(c * c for c in v))
        if 0.2 < n <= 1:
            return [c / n for c in v]


def runs(values):
    """Run-length lists (lengths, values) of a sequence."""
    lengths, parts = [], []
    for v in values:
        if parts and parts[-1] == v and lengths[-1] < 0xFFFF:
            lengths[-1] += 1
        else:
            parts.append(v)
            lengths.append(1)
    return lengths, parts


def wavy_grid(x, y):
    """The test models' vertex place of grid point (x, y)."""
    return x * 2.0, y * 2.0, math.sin(x * 0.7) * math.cos(y * 0.5) * 3


def stored_geoset(rnd, material, side, uv_sets, groups, flags, place=wavy_grid):
    """A grid of side x side vertices, each where place(x, y) puts it (a
    wavy sheet unless given); returns (bytes, vertices, indices)."""
    n = side * side
    indices = []
    for y in range(side - 1):
        for x in range(side - 1):
            a = y * side + x
            c = a + side
            indices += [a, a + 1, c, a + 1, c + 1, c]
    out = struct.pack("<8I", flags, material | 0xAB0000, len(indices), n, uv_sets, groups,
                      0, 0)
    body = struct.pack("<%dH" % len(indices), *indices)
    for v in range(n):
        body += struct.pack("<3f", *place(v % side, v // side))
    for comp in (True, flags & 0x8, flags & 0x10):
        if comp:
            body += b"".join(pack_unit(unit(rnd)) for _ in range(n))
    us, vs = [], []
    for s in range(uv_sets):
        for v in range(n):
            us.append((v % side) / 7.0 - 1.5 + s)
            vs.append((v // side) / 9.0 - 0.5)
    ul, up = runs([math.floor(u) for u in us])
    vl, vp = runs([math.floor(v) for v in vs])
    body += struct.pack("<HH", len(ul), len(vl))
    body += struct.pack("<%dH" % len(ul), *ul) + struct.pack("<%dH" % len(vl), *vl)
    body += struct.pack("<%dh" % len(up), *up) + struct.pack("<%dh" % len(vp), *vp)
    for u, v in zip(us, vs):
        body += struct.pack("<HH", int((u - math.floor(u)) * 65535), int((v - math.floor(v)) * 65535))
    per = [n // groups] * groups
    per[-1] += n - sum(per)
    mats = [1 + g % 2 for g in range(groups)]
    matrices = [(g * 3 + k) % 60 for g in range(groups) for k in range(mats[g])]
    body += struct.pack("<%dH" % groups, *per) + bytes(mats) + bytes(matrices)
    extras = [struct.pack("<HH2I", v, 0, 0, 0) for v in range(0, n, max(1, n // 3))]
    body += b"".join(extras)
    out = out[:24] + struct.pack("<II", len(matrices), len(extras)) + body
    return out, n, len(indices)


def stored_cloth(columns, rows, bend):
    """A hanging strip: the top row locked, soft locks on the second row."""
    n = columns * (rows + 1)
    lock = columns
    verts = b"".join(struct.pack("<3f2f", x * 3.0, -y * 3.0, 0.0, x / columns, y / rows)
                     for y in range(rows + 1) for x in range(columns))
    idx = []
    for y in range(rows):
        for x in range(columns - 1):
            a = y * columns + x
            d = a + columns
            idx += [a, a + 1, d, a + 1, d + 1, d]
    soft = [(columns + x, 255 if x == 0 else 40 * x) for x in range(columns)]
    rec = struct.pack("<IIIBfBBBHIHBH", 2, 3, 0, 0x1, 2.5, 12, bend, 1, n, len(idx), lock, 1,
                      len(soft))
    rec += struct.pack("<2I", 2, 1) + struct.pack("<3I", 4, 5, 6)
    rec += b"".join(struct.pack("<I", v % 2) for v in range(lock))
    rec += verts + struct.pack("<%dH" % len(idx), *idx)
    rec += struct.pack("<II3f3ff", 4, 1, 0, 0, 0, 0, -10, 0, 2.0)
    rec += b"".join(struct.pack("<HB", v, w) for v, w in soft)
    return rec


def stored_geometry(rnd, sides, cloth, material_kind=2, lights=True, grouped=False):
    """grouped: every vertex carries its bone group number (geometry flag
    0x1), also in geosets of one group, as the combine of parts needs."""
    flags = (0x1 if grouped else 0) | (0x2 if lights else 0) | 0x8 | 0x10 | (0x20 if cloth else 0)
    hdr = struct.pack("<6I", VERSION, 5, flags, 0xA5A50001, 0x5A5A0002, 0)
    hdr += struct.pack("<BBHBBH", 1, 0, 0, 1, 0, 0) + struct.pack("<II", 0, 0x1000)
    hdr += struct.pack("<ff", 0.5, 0.25)
    assert len(hdr) == 48
    body = struct.pack("<I", 1) + light(rnd, 0) if lights else b""
    body += struct.pack("<BBIBB", 0, material_kind, 0, 0, 1)
    body += struct.pack("<H", 0x5) + struct.pack("<b", 0) + struct.pack("<I", 0) + bytes([1, 0])
    if cloth:
        data = b"".join(cloth)
        body += struct.pack("<II", len(data), len(cloth)) + data
    vertices = 0
    body += struct.pack("<I", len(sides))
    for side, uv_sets, groups, gflags, *place in sides:
        g, n, _ = stored_geoset(rnd, 0, side, uv_sets, groups, gflags, *place)
        body += g
        vertices += n
    body += struct.pack("<I", 1) + struct.pack("<II", 3, 3) + struct.pack("<3H", 0, 1, 2)
    body += struct.pack("<9f", 0, 0, 0, 10, 0, 0, 0, 10, 0)
    return hdr + body, vertices


def stored_skeleton(rnd, bones, sequences, sounds=True, signature=0xA5A50001, points=None,
                    spawns=True, still=False, extra_flags=0):
    """sequences: ids in ascending order, one time mark each; points: the
    action points (key, x, y, z) on the first bone, three of the test's own
    unless given; spawns: two spawn events (of spawn files 0 and 1), none
    when false; still: every bone at the origin without keys,
    and no colour, vector, float, byte, four-value or 8-byte hash tracks;
    extra_flags: more skeleton flags (0x1 a skeleton for parts)."""
    flags = extra_flags | 0x8 | 0x10 | 0x100 | 0x4000 | 0x40 | 0x20 | 0x800 | 0x2000 | 0x1000 | 0x8000 | 0x80 | 0x400
    if sounds:
        flags |= 0x200
    if still:
        flags &= ~(0x20 | 0x40 | 0x400 | 0x800 | 0x1000 | 0x2000)
    cylinders = [(0, 30.0, 80.0, 0.0), (2, 50.0, 90.0, -5.0)]
    hdr = struct.pack("<7I", VERSION, 3, flags | 0x2, signature, 0x5A5A0002, len(cylinders),
                      len(sequences))
    hdr += struct.pack("<IfIf", 0x28, 0.0, 0x64B0B3FA, 0.0)
    body = b"".join(struct.pack("<I3f", *c) for c in cylinders)
    if points is None:
        records = [struct.pack("<I3f2I", 0x64B0B3FA + i, i, 1.0, 2.0, 0, i) for i in range(3)]
    else:
        records = [struct.pack("<I3f2I", key, x, y, z, 0, 0) for key, x, y, z in points]
    assert len(records) < 32, "a bone holds at most 31 action points"
    body += struct.pack("<I", len(records)) + b"".join(records)
    # The bones' stack walk as the pose reads it: two levels down, four
    # siblings, one level up; the final pop returns to the start.
    pops = [0 if b % 7 < 2 else (2 if b % 7 == 6 else 1) for b in range(bones)]
    body += struct.pack("<II", bones, sum(1 - p for p in pops))
    for b in range(bones):
        pk = [(i * 3000 + b, (b * 1.0, i * 0.5, 0.0)) for i in range(2 + b % 3)]
        rk = [i * 4000 + (i * i * 37) for i in range(3 + b % 4)]
        sk = [(i * 5000, (1.0, 1.0, 1.0)) for i in range(b % 2)]
        pivot = (b * 1.0, 0.5, -b * 0.25)
        if still:
            pk, rk, sk, pivot = [], [], [], (0.0, 0.0, 0.0)
        # The first bone carries every action point: its count goes in
        # bits 8-12 of the bone's flags, or the pose never places them.
        placed = len(records) << 8 if b == 0 else 0
        body += struct.pack("<3fI3H", *pivot, pops[b] | placed, len(pk), len(rk), len(sk))
        body += vle_times([t for t, _ in pk]) + b"".join(struct.pack("<3f", *v) for _, v in pk)
        body += vle_times(rk)
        prev = [0, 0, 0]
        for i in range(len(rk)):
            angles = (0.0, 0.0, 0.0) if still else (0.3 * i - 0.4, 0.1 * b % 1.0, -0.2 * i)
            for a in range(3):
                w = angle_word(angles[a])
                body += vle_word(prev[a], w)
                prev[a] = w
        body += vle_times([t for t, _ in sk]) + b"".join(struct.pack("<3f", *v) for _, v in sk)
    n = len(sequences)
    body += struct.pack("<I", n) + struct.pack("<%dI" % n, *[i * 10000 for i in range(n)])
    body += bytes(i % 3 for i in range(n))
    for i, sid in enumerate(sequences):
        body += struct.pack("<IiiBBfi", sid, i * 100000, i * 100000 + 90000, i, i + 1, 1.0 + i, 0)
    body += struct.pack("<I", 1) + struct.pack("<4I", 1, sequences[0], 0, 3)
    body += struct.pack("<3I", *[min(k, bones - 1) for k in (1, 2, 3)])
    if sounds:
        events = [(300, sequences[0], 0), (100, sequences[0], 0), (0, 0xD3BDF2C9, 0),
                  (50, sequences[-1], 0)]
        body += struct.pack("<II", len(events), 1)
        for t, sid, occ in events:
            body += struct.pack("<iIBBf3h", t, sid, occ, 0, 0.75, 1, 2, 3)
        body += struct.pack("<3I", 0, 9, 0x10)
    if not still:
        body += struct.pack("<I", 1) + struct.pack("<II", 0xBEEF, 2) + struct.pack("<2I", 0, 5000)
        body += bytes([255, 0, 0, 255, 0, 0, 255, 128])
        body += struct.pack("<II", 1, 0x77) + struct.pack("<3fIIHH", 0.5, 0.5, 0, 0x20, 0x1234, 2, 1)
        body += vle_times([0, 700]) + struct.pack("<6f", 1, 2, 3, 4, 5, 6)
        body += vle_times([10]) + struct.pack("<3f", 1, 1, 1)
        body += struct.pack("<I", 1) + struct.pack("<II", 0x8888, 1) + struct.pack("<If", 0, 0.25)
        body += struct.pack("<I", 1) + struct.pack("<II", 0x2222, 2) + struct.pack("<2I", 0, 10) + b"\x07\x09"
        body += struct.pack("<I", 1) + struct.pack("<II", 0x1111, 1) + struct.pack("<I4f", 0, 1, 2, 3, 4)
    if spawns:
        body += struct.pack("<I", 2) + struct.pack("<2i", 1000, 0x7FFFFFFF) + bytes([0, 1]) + bytes([0, 0])
    else:
        body += struct.pack("<I", 0)
    body += struct.pack("<I", 1) + struct.pack("<III", 3, 3, 1) + struct.pack("<3I", 0, 5000, 9000)
    if not still:
        body += struct.pack("<I", 1) + struct.pack("<II", 0x4444, 1) + bytes(range(8))
    return hdr + body


def stored_file(ctype, chunks):
    return container(ctype, [(cid, data) for cid, data in chunks if data is not None])


def stored_shape_model(rnd, shapes, texture, points=(), skeleton_flags=0, lights=True):
    """A stored model (type 2) of plain shapes, as the content the client
    downloads holds it: one geoset per shape (side, place), a grid of side x
    side vertices put where place(x, y) says, one texture coordinate set,
    one bone group and no levels of detail (geoset flags 0x2 and 0x4); one
    layered material of kind 0 (opaque) whose texture is the file texture
    names; no sound or spawn files; a
    still skeleton of one bone (at the origin, without keys) and one sequence
    with the action points (key, x, y, z) and no sound or spawn events, and
    the skeleton flags given (0x1: a skeleton for parts); one light unless
    lights is false (a part of a composite figure has none)."""
    geom, _ = stored_geometry(rnd, [(side, 1, 1, 0x6, place) for side, place in shapes], [], material_kind=0,
                              lights=lights)
    skel = stored_skeleton(rnd, 1, [1], sounds=False, points=list(points), spawns=False, still=True,
                           extra_flags=skeleton_flags)
    return stored_file(2, [(3000, geom), (3001, skel), (3003, stored_list([texture]))])


def stored_part_model(rnd, shapes, texture):
    """A stored model of one part of a composite figure (a body, a head, an
    armour piece) made of plain shapes as stored_shape_model makes them, in
    the form the combine of parts takes: every vertex carries its bone group
    (geometry flag 0x1) with its normal and without tangents, all on the one
    bone of a skeleton for parts (skeleton flag 0x1), and no lights."""
    geom, _ = stored_geometry(rnd, [(side, 1, 1, 0x6, place) for side, place in shapes], [], material_kind=0,
                              lights=False, grouped=True)
    skel = stored_skeleton(rnd, 1, [1], sounds=False, points=[], spawns=False, still=True, extra_flags=0x1)
    return stored_file(2, [(3000, geom), (3001, skel), (3003, stored_list([texture]))])


def add_stored_models(files):
    rnd = random.Random(17107)
    ids = {"anim1": 0x5002, "anim2": 0x5003, "anim3": 0x5004, "character": 0x5001, "ui": 0x5005}
    order = []

    def anim(name, sequences, names):
        chunks = [(3001, stored_skeleton(rnd, 60, sequences, sounds=False)),
                  (3004, stored_list(["step.wav"])), (3009, stored_list(["spark.mdl"]))]
        if names:
            chunks.append((3005, stored_list([id_path(ids[n]) for n in names])))
        files["stored_%s.smdl" % name] = stored_file(2, chunks)
        order.append(("stored_%s.smdl" % name, ids[name]))

    anim("anim2", [0x2001, 0x3000], [])
    anim("anim1", [0x1004, 0x2000, 0x2001], ["anim2"])
    anim("anim3", [0x3000, 0x4000], [])
    sides = [(45, 1, 20, 0x8), (38, 2, 12, 0x10 | 0x20), (30, 1, 1, 0x18), (20, 1, 4, 0x2),
             (14, 3, 2, 0x4), (6, 1, 1, 0)]
    geom, vertices = stored_geometry(rnd, sides, [stored_cloth(6, 6, 1), stored_cloth(3, 2, 0)])
    skel = stored_skeleton(rnd, 60, [0x1000 + i for i in range(5)])
    files["stored_character.smdl"] = stored_file(2, [
        (3000, geom), (3001, skel), (3002, struct.pack("<II", 2, 1) + struct.pack("<B3x3f", 1, 0, 0, 0)),
        (3003, stored_list(["stone.tga"])), (3004, stored_list(["step.wav", "hit.wav"])),
        (3005, stored_list([id_path(ids["anim1"]), id_path(ids["anim3"])])),
        (3006, struct.pack("<I", 1) + b"kept"),
        (3007, struct.pack("<II", 1, 1) + struct.pack("<II", 1, 1) + struct.pack("<4f", 0, 0, 1, 5)),
        (3008, stored_list([])), (3009, stored_list(["spark.mdl"]))])
    order.append(("stored_character.smdl", ids["character"]))
    small_geom, _ = stored_geometry(rnd, [(4, 1, 1, 0), (3, 1, 2, 0x8)], [stored_cloth(3, 2, 1)])
    files["stored_small.smdl"] = stored_file(2, [
        (3000, small_geom), (3001, stored_skeleton(rnd, 2, [1, 2])),
        (3003, stored_list(["stone.tga"])), (3004, stored_list(["step.wav"])),
        (3009, stored_list(["spark.mdl"]))])
    order.append(("stored_small.smdl", 0x5006))
    ui_geom, _ = stored_geometry(rnd, [(4, 1, 1, 0)], [])
    ui_geom = ui_geom[:40] + struct.pack("<ff", 0, 0) + ui_geom[48:]
    files["stored_ui.smdl"] = stored_file(5, [
        (3000, ui_geom), (3001, stored_skeleton(rnd, 1, [1], sounds=False)),
        (3003, stored_list(["stone.tga"])), (3004, stored_list(["step.wav"])),
        (3009, stored_list(["spark.mdl"])),
        (4003, struct.pack("<4I", 1, 7, 1, 16) + b"picture one"), (4010, b"picture two")])
    order.append(("stored_ui.smdl", ids["ui"]))
    # What the expansion of the character must give: its own five
    # sequences, then those the animation files add in source order
    # (0x2000 and 0x2001 from anim1, 0x3000 from anim2 before anim3's,
    # 0x4000 from anim3).
    merged = [(0x1000 + i, 0) for i in range(5)] + [(0x2000, 1), (0x2001, 1), (0x3000, 2), (0x4000, 3)]
    order += [("merged.sequences", len(merged)), ("merged.animFiles", 3),
              ("merged.vertices", vertices), ("merged.bones", 60),
              ("merged.idFnv", fnv(b"".join(struct.pack("<IB", i, s) for i, s in merged)))]
    files["stored.list"] = order


def walk(image):
    """The chunks of a container; raises on any byte not accounted for."""
    assert image[:4] == SIG and image[4] in (2, 5), "header"
    off, chunks = 5, {}
    while off < len(image):
        cid, n = struct.unpack_from("<II", image, off)
        assert n and off + 8 + n <= len(image), "chunk %d" % cid
        chunks[cid] = image[off + 8: off + 8 + n]
        off += 8 + n
    return chunks


def serialise(files):
    out = {}
    for name, value in files.items():
        if isinstance(value, bytes):
            out[name] = value
        elif name.endswith(".txt"):
            out[name] = "".join("%d %d %d\n" % row for row in value).encode()
        else:
            out[name] = "".join("%s %d\n" % kv for kv in value).encode()
    return out


def check():
    first, second = serialise(build()), serialise(build())
    if first != second:
        print("gen_model.py: two builds differ")
        return 1
    for name, data in first.items():
        if name.endswith((".mdl", ".col")):
            chunks = walk(data)
            for cid in (4000, 4001):
                if cid in chunks:
                    assert struct.unpack_from("<I", chunks[cid])[0] == VERSION
    char = walk(first["character.mdl"])
    exp = dict(line.split() for line in first["character.expect"].decode().splitlines())
    if int(exp["geom.vertices"]) < 4900 or int(exp["skel.bones"]) != 60:
        print("gen_model.py: the character is not of the size asked for")
        return 1
    # The geoset sizes account for the geometry chunk: the header, then the
    # blocks the size rule describes.
    assert 4000 in char and 4001 in char
    print("gen_model.py: %d files agree" % len(first))
    return 0



# --- Part models for combining: a composited skeleton (a root and eight
# children, flag 0x1) and eight parts made against it (body, head, hair,
# armour, legs, hands, boots, cape). Part i is a tube of three rings: its
# bottom ring is skinned to bone 1 + i, its middle ring to bones 1 + i and
# 1 + (i + 1) % 8, its top ring to bone 1 + (i + 1) % 8. The top ring of part
# i and the bottom ring of part i + 1 are seams (keys (ring, vertex)) at the
# same places with the same texture coordinates; the parts' own copies are
# 0.01 apart, so that the combined seam position is the first part's.
# Armour and cape take a second material. Also: a body made against another
# skeleton (partother.mdl) and two broken parts: a vertex format without
# normals (partbad_fvf.mdl) and a group of five bones (partbad_group.mdl).
PART_NAMES = ["body", "head", "hair", "armour", "legs", "hands", "boots", "cape"]
PART_RING = 6


def part_geoset(index, material, lods, bad=None):
    fvf = 0x17 if bad != "fvf" else 0x13
    verts = bytearray()
    vertex_groups = []
    for ring in range(3):
        for j in range(PART_RING):
            angle = 2 * math.pi * j / PART_RING
            seam = ring != 1
            x = 10 * math.cos(angle) + (0 if seam else index * 100)
            y = 10 * math.sin(angle)
            z = 20.0 * (index + ring / 2.0) + (0.01 * index if seam else 0)
            group = ring
            vertex_groups.append(group)
            verts += struct.pack("<3fI", x, y, z, group)
            if fvf & 0x4:
                verts += struct.pack("<3f", math.cos(angle), math.sin(angle), 0.1 * index)
            verts += struct.pack("<2f", j / PART_RING, (index + ring / 2.0) / 8)
    a, b = 1 + index, 1 + (index + 1) % 8
    groups = [[a], [a, b], [b]]
    if bad == "group":
        groups[1] = [1, 2, 3, 4, 5]
    matrices = [m for g in groups for m in g]
    indices = []
    for ring in range(2):
        for j in range(PART_RING):
            p0 = ring * PART_RING + j
            p1 = ring * PART_RING + (j + 1) % PART_RING
            indices += [p0, p1, p1 + PART_RING, p0, p1 + PART_RING, p0 + PART_RING]
    lod1 = indices[:36] if lods != "none" else indices
    lod2 = lod1[:18] if lods == "all" else lod1
    seams = []
    for ring in (0, 2):
        for j in range(PART_RING):
            seams.append(struct.pack("<3I", ring * PART_RING + j, index + ring // 2, j))
    all_indices = list(indices)
    if len(lod1) != len(indices):
        all_indices += lod1
    if len(lod2) != len(lod1):
        all_indices += lod2
    out = struct.pack("<HHIIIIIIII", material, 0, len(indices), len(lod1), len(lod2), 3 * PART_RING, fvf,
                      len(groups), len(matrices), len(seams))
    out += struct.pack("<%dH" % len(all_indices), *all_indices) + bytes(verts)
    out += struct.pack("<%dI" % len(groups), *[len(g) for g in groups])
    out += struct.pack("<%dI" % len(matrices), *matrices) + b"".join(seams)
    return {"bytes": out, "material": material, "indexCount": len(indices), "lod1Count": len(lod1),
            "lod2Count": len(lod2), "vertexCount": 3 * PART_RING, "fvf": fvf, "stride": stride(fvf),
            "groupCount": len(groups), "matrixCount": len(matrices), "extraCount": len(seams),
            "verticesFnv": fnv(bytes(verts)), "indicesFnv": fnv(b""), "matricesFnv": fnv(b""),
            "maxBone": max(matrices)}


def part_cloth(material, bone):
    """A bloated cloth record hanging from the cape's lower ring: a strip of
    two triangles, the top two vertices locked to the bone, one texture set,
    one detail level, a collision sphere on the bone."""
    verts = [(10.0, 0.0, 140.0), (-10.0, 0.0, 140.0), (10.0, -2.0, 120.0), (-10.0, -2.0, 120.0)]
    indices = [0, 1, 2, 1, 3, 2]
    edges = []
    for t in range(0, len(indices), 3):
        a, b, c = indices[t:t + 3]
        for e in ((a, b), (b, c), (c, a)):
            e = tuple(sorted(e))
            if e not in edges:
                edges.append(e)
    constraints = [e for e in edges if max(e) >= 2]
    header = struct.pack("<IIIBfBBBHIIIHHHHI", 1, 1, material, 0x3, 2.0, 8, 0, 1, len(verts), len(indices), 2, 1,
                         0, len(constraints), 0, 0, 0)
    assert len(header) == 46
    body = struct.pack("<I", 1) + struct.pack("<I", bone) + struct.pack("<2I", 0, 0)
    for i, (x, y, z) in enumerate(verts):
        body += struct.pack("<5f", x, y, z, i % 2, i // 2)
    body += struct.pack("<%dH" % len(indices), *indices)
    body += struct.pack("<II7f", bone, 0, 0, 0, 130.0, 0, 0, 130.0, 5.0)
    body += b"".join(struct.pack("<2H", *e) for e in constraints)
    body += b"".join(struct.pack("<f", math.dist(verts[e[0]], verts[e[1]])) for e in constraints)
    return header + body


def add_part_models(files):
    rnd = random.Random(17121)
    k = Skeleton(rnd)
    k.flags = 0x1
    # A composited skeleton names each bone's parent (1-based) in the low
    # byte: the root, then eight children of it.
    k.bones = [((0, 0, 0), 0, [], [], [])] + [((0, 0, 20.0 * i), 1, [], [], []) for i in range(8)]
    k.final_pop = 1
    k.sequences = [(0, 0x1000, 0, 100000, 0, 0, 0, 0.0)]
    k.action_points = [struct.pack("<I3f2I", 0x51, 0, 0, 10, 0, 0), struct.pack("<I3f2I", 0x52, 0, 0, 5, 3, 0)]
    k.sound_files = ["hum.wav"]
    files["partskel.mdl"] = container(2, [(4001, k.chunk()), (4006, file_list(k.sound_files))])
    # Root, arm (child of root), hand (child of arm), leg (child of root):
    # parents that are no pop sequence.
    limbs = Skeleton(random.Random(17122))
    limbs.flags = 0x1
    limbs.bones = [((0, 0, 0), 0, [], [], []), ((0, 0, 10.0), 1, [], [], []), ((0, 0, 20.0), 2, [], [], []),
                   ((0, 0, -10.0), 1, [], [], [])]
    limbs.final_pop = 1
    limbs.sequences = [(0, 0x1000, 0, 100000, 0, 0, 0, 0.0)]
    files["partlimbs.mdl"] = container(2, [(4001, limbs.chunk())])

    def part(index, bad=None):
        g = Geometry(rnd)
        g.layered = [(0, 0, 0, 0, []), (1, 0, 0, 0, [])]
        g.class_flags = 0x100 << index
        material = 1 if PART_NAMES[index] in ("armour", "cape") else 0
        g.geosets.append(part_geoset(index, material, ("all", "one", "none")[index % 3], bad))
        if PART_NAMES[index] == "cape" and not bad:
            g.cloth = (1, part_cloth(material, 1 + index))
        return g

    for i, name in enumerate(PART_NAMES):
        files["part%s.mdl" % name] = container(2, [(4000, part(i).chunk())])
    other = bytearray(part(0).chunk())
    other[12:16] = struct.pack("<I", 0xA5A50009)
    files["partother.mdl"] = container(2, [(4000, bytes(other))])
    files["partbad_fvf.mdl"] = container(2, [(4000, part(2, "fvf").chunk())])
    files["partbad_group.mdl"] = container(2, [(4000, part(3, "group").chunk())])


def main(argv):
    if "--check" in argv:
        return check()
    if "--out" not in argv:
        print(__doc__)
        return 2
    out = argv[argv.index("--out") + 1]
    os.makedirs(out, exist_ok=True)
    for name, data in serialise(build()).items():
        path = os.path.join(out, name)
        old = open(path, "rb").read() if os.path.exists(path) else None
        if old != data:
            with open(path, "wb") as f:
                f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

