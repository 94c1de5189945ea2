#!/usr/bin/python3
"""Reads a realm content folder back with the readers written apart from
the client (tools/lib/fntrle.py, gen_text_vectors.py, gen_img_atex_reference.py,
Pillow, gen_model.py's chunk walk, gen_snd_content.py's profile reading and
an MPEG frame walk written here) and checks it against fileids.py: every
held file listed once, the manifest's records, each string file's texts, the
font glyphs, the pictures, the models' chunks, the effects file's header,
the sound profiles' sections and the sounds' frames.
Usage: check_content.py OUTDIR   (exit 1 and a line per fault)"""
import io
import json
import os
import sys
import unicodedata

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("refs",)]

import fileids  # noqa: E402
import gen_fonts  # noqa: E402
import gen_img_atex_reference as atexref  # noqa: E402
import gen_manifest  # noqa: E402
import gen_scene  # noqa: E402
import gen_strings  # noqa: E402
import make_content  # noqa: E402
import gen_model  # noqa: E402  (tools/content, on the path through gen_scene)
import gen_snd_content  # noqa: E402

# Layer III bit rates (kbit/s) by index and sample rates by index, for
# MPEG-1 (version bits 3) and MPEG-2 (version bits 2, the half rates).
MPEG_L3 = {3: ([0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320], [44100, 48000, 32000], 1152),
           2: ([0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160], [22050, 24000, 16000], 576)}


def mp3_seconds(data):
    """Walks the frames of an MPEG-1 or MPEG-2 layer III stream from its
    first byte; returns (seconds, channels, rate). Raises on a byte outside
    a frame."""
    at, frames, channels, rate, samples = 0, 0, 0, 0, 0
    while at < len(data):
        if at + 4 > len(data):
            raise ValueError("a frame header cut at byte %d" % at)
        h = int.from_bytes(data[at:at + 4], "big")
        version = (h >> 19) & 3
        if h >> 21 != 0x7FF or version not in MPEG_L3 or (h >> 17) & 3 != 1:
            raise ValueError("no layer III frame at byte %d" % at)
        kbps_table, rates, samples = MPEG_L3[version]
        kbps, rate_index = kbps_table[(h >> 12) & 15], (h >> 10) & 3
        if not kbps or rate_index == 3:
            raise ValueError("bad bit rate or sample rate at byte %d" % at)
        rate = rates[rate_index]
        channels = 1 if (h >> 6) & 3 == 3 else 2
        at += samples // 8 * 1000 * kbps // rate + ((h >> 9) & 1)
        frames += 1
    if at != len(data):
        raise ValueError("the last frame runs past the end")
    return frames * samples / rate, channels, rate


def check_font(name, file_id, data):
    """A font file holds one glyph per character of its range, each inside
    its cell and with ink (a face's glyphs but those of characters that
    draw nothing: spaces and format characters)."""
    faults = []
    if file_id in fileids.FONT_FILES:
        first, end, height, _, _ = fileids.FONT_FILES[file_id]
    else:
        first, end, height = make_content.FONTS[file_id]
    glyphs = gen_fonts.read_font_file(data, first)
    if [g[0] for g in glyphs] != list(range(first, end)):
        faults.append("%s: not one glyph per character" % name)
    if any(g[1] + g[3] > height for g in glyphs):
        faults.append("%s: a glyph outside its cell" % name)
    blank = [g[0] for g in glyphs if not any(g[4]) and unicodedata.category(chr(g[0]))[0] not in "ZC"]
    if blank:
        faults.append("%s: no ink for U+%04X" % (name, blank[0]))
    return faults


def check_composite(name, data):
    """The composite data file walks to its end: a race count, every list
    of every race, profession and part type within the file, then whole
    records (1 to 3 bytes may follow the last)."""
    races, at = data[0], 1
    for _ in range(races * 11 * 20):
        if at + 2 > len(data):
            return ["%s: a list count past the end" % name]
        count = int.from_bytes(data[at:at + 2], "little")
        at += 2 + 2 * count
        if at > len(data):
            return ["%s: a list past the end" % name]
    records = 0
    while len(data) - at >= 4:
        header = int.from_bytes(data[at:at + 4], "little")
        at += 4 + 4 * bin(header & 0x7FF).count("1")
        records += 1
    if at > len(data) or races != 3 or records < 2:
        return ["%s: %u races, %u records, ends at %u of %u" % (name, races, records, at, len(data))]
    return []


def check(out):
    faults = []
    with open(os.path.join(out, "content.json")) as f:
        content = json.load(f)
    files = content["files"]
    ids = [e["id"] for e in files]
    if sorted(ids) != sorted(f[0] for f in fileids.held()):
        faults.append("the list differs from the held files of fileids.py")
    if content["manifest"] != fileids.MANIFEST_BASE or content["program"] != fileids.PROGRAM_FILE_ID:
        faults.append("manifest or program id")
    for e in files:
        with open(os.path.join(out, e["path"]), "rb") as f:
            data = f.read()
        kind, name = e["kind"], e["path"]
        try:
            if kind == "manifest":
                records = gen_manifest.read_manifest(data)
                served = content.get("served", [])
                if served != fileids.SERVED:
                    faults.append("content.json: the served files differ from fileids.py")
                if sorted(r[1] for r in records) != sorted(ids + served):
                    faults.append("%s: the bases are not the listed and served files" % name)
                startup = [r for r in records if r[1] == fileids.STARTUP_BASE][0]
                if sorted(startup[2]) != sorted(set(ids + served) - {fileids.STARTUP_BASE, fileids.MANIFEST_BASE}):
                    faults.append("%s: the start-up base does not depend on every file" % name)
            elif kind == "strings":
                index = fileids.ENGLISH_STRING_FILES.index(e["id"])
                texts = gen_strings.read_string_file(data)
                first = index * fileids.STRINGS_PER_FILE
                want = [gen_strings.text_of(i) for i in range(first, min(first + fileids.STRINGS_PER_FILE,
                                                                         fileids.STRING_COUNT))]
                if texts != want:
                    faults.append("%s: texts differ" % name)
            elif kind == "font":
                faults += check_font(name, e["id"], data)
            elif kind == "texture":
                fmt, dims, levels = atexref.decode(data)
                if fmt != atexref.DXT1 or len(levels) != 1 or len(levels[0]) != dims[0] * dims[1] // 16:
                    faults.append("%s: not one DXT1 level" % name)
            elif kind == "image":
                img = Image.open(io.BytesIO(data))
                img.load()
                if img.size[0] < 1 or img.size[1] < 1:
                    faults.append("%s: empty picture" % name)
            elif kind == "form":
                text = data.decode("utf-16")
                if not text.startswith("[") or "[ActDlgLogin]" not in text:
                    faults.append("%s: not the form file" % name)
            elif kind == "composite":
                faults += check_composite(name, data)
            elif kind == "model":
                chunks = gen_model.walk(data)
                if data[4] != 2 or 3000 not in chunks or 3001 not in chunks:
                    faults.append("%s: not a stored model of type 2 with geometry and skeleton" % name)
            elif kind == "effects":
                if data[:4] != b"AMET" or int.from_bytes(data[4:8], "little") != 1 or \
                        int.from_bytes(data[8:12], "little") != len(data) - 1 or data[12] & 1 != 1:
                    faults.append("%s: not an effects file of version 1 in id mode" % name)
            elif kind == "profile":
                order, _ = gen_snd_content.read_profile(data)
                want = "default" if e["id"] == gen_scene.CATEGORY_PROFILE else "generic"
                if not order or order[0] != want or any(len(n) > 7 for n in order if want == "default"):
                    faults.append("%s: not the sound %s profile" % (name, "category" if want == "default"
                                                                   else "reverb"))
            elif kind == "sound":
                seconds, _, _ = mp3_seconds(data)
                if seconds < 1.0:
                    faults.append("%s: %.2f s of sound" % (name, seconds))
            elif kind != "startup":
                faults.append("%s: unknown kind %s" % (name, kind))
        except Exception as x:  # a reader's refusal is a fault of the file
            faults.append("%s: %s" % (name, x))
    return faults


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    faults = check(sys.argv[1])
    for f in faults:
        print(f)
    print("check_content: %u faults" % len(faults))
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
