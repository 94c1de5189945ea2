#!/usr/bin/env python3
"""Writes the sound system's content: the category profile (archive file
175192), the reverb environment profile (archive file 175191) and WAV
sources of a few sounds, which lame turns into MP3 files when asked
(--mp3). Tests, benchmarks and the running client read these files; no
audio file is committed. Deterministic: fixed seeds, no clock.

Profiles are UTF-16 little-endian text with the byte-order mark, as the
profile reader expects.

Files (in --out DIR):
- categories.ini: one section per category, keys Volume, Effects,
  MinSounds, MaxSounds, SoundType, 3DMode, Solo and Mute. "default" and
  "music" are the two categories the client names by fixed key; the
  section "ambience" (eight characters) is one the client must skip, and
  "footstp" (seven) one it must load. "single" allows one sound at a time.
- categories.txt: what the client must hold after loading categories.ini:
  one line per loaded category, "<name> <key hex> <Volume> <Effects>
  <MinSounds> <MaxSounds> <SoundType> <3DMode> <Solo> <Mute>"; the key is
  computed here from the name by the name-key rule, apart from the client.
- environments.ini: reverb environments, one section each, with the 23
  keys of an environment (ReflectionsPan and ReverbPan three values each).
- <name>.script: sound scripts (chunk container "ffkb" of type 8: chunk 1
  the file names, UTF-16 each ended by 0; chunk 2 the code of the script
  stack machine): footstep (a step at a random pitch and volume in the
  category "footstp"), wind (a looping ambience in "ambient" that waits for
  its sound), bells (a bell or a click every 2 to 5 s, for ever), cue (the
  theme as music), theme (the theme played in the music category: a cue of
  type 3) and marsh (signals environment 2, then a wind and a bell at a
  random pan every 3 to 6 s) and ambience (signals environment 1, loops
  the wind, starts the theme's MP3 as music, rings a bell every 2 to 4 s)
  and agentparams (copies the agent sounds' script parameters to keyed
  values, then plays the step). The assembler is tools/lib/sndasm.py.
- <name>.wav: 16-bit PCM sources: step (mono 22,050 Hz, 0.25 s), wind
  (mono 22,050 Hz, 2 s loop), click (mono 44,100 Hz, 0.05 s), bell
  (stereo 44,100 Hz, 1 s) and theme (stereo 44,100 Hz, 3 s).
- with --mp3: <name>.mp3 of each source, encoded by lame.

Usage: gen_snd_content.py --out DIR [--mp3]
       gen_snd_content.py --check      build twice, compare, and re-read the
                                       profiles with a reader written here
"""
import argparse
import io
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("lib",)]
from sndasm import OPS, script  # noqa: E402

# name, Volume, Effects, MinSounds, MaxSounds, SoundType, 3DMode, Solo, Mute
CATEGORIES = [
    ("default", 0, -10000, 4, 8, 1, 0, 0, 0),
    ("music", 0, -10000, 1, 2, 3, 0, 0, 0),
    ("footstp", -300, -1200, 4, 8, 1, 2, 0, 0),
    ("ambient", -200, -800, 6, 12, 0, 1, 0, 0),
    ("ambience", -200, -800, 6, 12, 0, 1, 0, 0),  # eight characters: skipped
    ("spell", 0, -600, 8, 16, 1, 1, 0, 0),
    ("voice", 0, -10000, 2, 4, 4, 1, 0, 0),
    ("ui", 0, -10000, 4, 8, 2, 0, 0, 0),
    ("creatur", -100, -900, 6, 10, 1, 2, 0, 0),
    ("weather", -400, -10000, 1, 3, 0, 0, 0, 0),
    ("single", 0, -10000, 1, 1, 1, 2, 0, 0),
]
KEYS = ["Volume", "Effects", "MinSounds", "MaxSounds", "SoundType", "3DMode", "Solo", "Mute"]

# name, then the 23 values in file order (pans as triples)
ENVIRONMENTS = [
    ("generic", -1000, -100, 0, 0.0, 1.49, 0.83, 1.0, -2602, 0.007, (0, 0, 0), 0.25, 0.0,
     0.25, 0.0, 200, 0.011, (1, 0, 0), 1.0, -5.0),
    ("cave", -1000, -400, 0, 0.0, 2.91, 1.3, 1.0, -602, 0.015, (0, 0, 0), 0.25, 0.0,
     0.25, 0.0, -302, 0.022, (1, 0, 0), 1.0, -5.0),
    ("hall", -1000, -500, 0, 0.0, 1.49, 0.59, 1.0, -1219, 0.02, (0, 0, 0), 0.25, 0.0,
     0.25, 0.0, 441, 0.03, (1, 0, 0), 1.0, -5.0),
    ("forest", -1000, -3300, 0, 0.0, 1.49, 0.54, 1.0, -2560, 0.162, (0, 0, 0), 0.125, 1.0,
     0.25, 0.0, -229, 0.088, (1, 0, 0), 0.79, -5.0),
    ("water", -1000, -4000, 0, 0.0, 1.49, 0.1, 1.0, -449, 0.007, (0, 0, 0), 0.25, 0.0,
     1.18, 0.348, 1700, 0.011, (1, 0, 0), 1.0, -5.0),
]
ENV_KEYS = ["RoomEffect", "RoomEffectHF", "RoomEffectLF", "RoomRolloffFactor", "DecayTime",
            "DecayHFRatio", "DecayLFRatio", "Reflections", "ReflectionsDelay", "ReflectionsPan",
            "EchoTime", "EchoDepth", "ModulationTime", "ModulationDepth", "Reverb",
            "ReverbDelay", "ReverbPan", "EnvironmentDiffusion", "AirAbsorptionHF"]

# name, channels, rate, seconds, kind
SOUNDS = [
    ("step", 1, 22050, 0.25, "noise"),
    ("wind", 1, 22050, 2.0, "wind"),
    ("click", 1, 44100, 0.05, "click"),
    ("bell", 2, 44100, 1.0, "bell"),
    ("theme", 2, 44100, 3.0, "chord"),
]


def name_key(name):
    """The category key of a name: seven characters of 23 values each
    (j and k, q and v, x and z share one; anything but a lowercase letter
    counts 0 with a multiplier of 1), the first character lowest, plus
    0x30000000, modulo 2^32."""
    values = {}
    v = 0
    for c in "abcdefghij":
        values[c] = v
        v += 1
    values["k"] = values["j"]
    for c in "lmnopq":
        values[c] = v
        v += 1
    for c in "rstu":
        values[c] = v
        v += 1
    values["v"] = values["q"]
    for c in "wxy":
        values[c] = v
        v += 1
    values["z"] = values["x"]
    digits = []
    for c in name[:7]:
        digits.append((values[c], 23) if "a" <= c <= "z" else (0, 1))
    while len(digits) < 7:
        digits.append((0, 1))
    key = digits[6][0]
    for value, mul in reversed(digits[:6]):
        key = (value + mul * key) & 0xFFFFFFFF
    return (0x30000000 + key) & 0xFFFFFFFF


def utf16(text):
    return b"\xff\xfe" + text.replace("\n", "\r\n").encode("utf-16-le")


def categories_ini(rows=CATEGORIES):
    out = io.StringIO()
    out.write("; Sound categories: limits, volumes and room levels.\n")
    for row in rows:
        out.write("[%s]\n" % row[0])
        for key, value in zip(KEYS, row[1:]):
            out.write("%s=%d\n" % (key, value))
        out.write("\n")
    return utf16(out.getvalue())


def categories_txt():
    lines = []
    for row in CATEGORIES:
        if len(row[0]) > 7:
            continue
        lines.append("%s %08x %s" % (row[0], name_key(row[0]), " ".join(str(v) for v in row[1:])))
    return ("\n".join(lines) + "\n").encode("ascii")


def fmt(value):
    return ("%d" % value) if isinstance(value, int) else ("%g" % value)


def environments_ini():
    out = io.StringIO()
    out.write("; Reverb environments.\n")
    for row in ENVIRONMENTS:
        out.write("[%s]\n" % row[0])
        for key, value in zip(ENV_KEYS, row[1:]):
            if isinstance(value, tuple):
                out.write("%s=%s\n" % (key, ",".join(fmt(v) for v in value)))
            else:
                out.write("%s=%s\n" % (key, fmt(value)))
        out.write("\n")
    return utf16(out.getvalue())


def samples(channels, rate, seconds, kind, seed):
    rng = random.Random(seed)
    count = int(rate * seconds)
    frames = []
    level = 0.0
    for i in range(count):
        t = i / rate
        fade = min(1.0, (count - i) / (0.01 * rate + 1))
        if kind == "noise":
            value = rng.uniform(-1, 1) * math.exp(-t * 12)
        elif kind == "wind":
            level = 0.995 * level + 0.005 * rng.uniform(-1, 1)
            value = level * 20 * (0.6 + 0.4 * math.sin(2 * math.pi * 0.5 * t))
        elif kind == "click":
            value = math.sin(2 * math.pi * 2000 * t) * math.exp(-t * 80)
        elif kind == "bell":
            value = sum(math.sin(2 * math.pi * f * t) / n for n, f in enumerate((660, 1320, 1980), 1))
            value *= 0.5 * math.exp(-t * 3)
        else:
            value = sum(math.sin(2 * math.pi * f * t) for f in (220.0, 277.18, 329.63)) / 3
        value = max(-1.0, min(1.0, value * 0.7 * fade))
        s = int(round(value * 32767))
        frames.append(struct.pack("<h", s) * channels if kind != "bell" or channels == 1 else
                      struct.pack("<hh", s, int(s * 0.8)))
    return b"".join(frames)


def wav_bytes(channels, rate, pcm):
    buf = io.BytesIO()
    with wave.open(buf, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm)
    return buf.getvalue()


def build():
    files = {
        "categories.ini": categories_ini(),
        "categories.txt": categories_txt(),
        "environments.ini": environments_ini(),
    }
    for name, data in scripts().items():
        files[name + ".script"] = data
    for seed, (name, channels, rate, seconds, kind) in enumerate(SOUNDS):
        files[name + ".wav"] = wav_bytes(channels, rate, samples(channels, rate, seconds, kind, seed))
    return files


def scripts():
    footstp, ambient = name_key("footstp"), name_key("ambient")
    return {
        "footstep": script(["step.mp3"], [
            ("push", 80), ("push", 120), "random", "pitch",
            ("push", 70), ("push", 100), "random", "volume",
            ("push", footstp), "category", ("push", 0), "play", "end"]),
        "wind": script(["wind.mp3"], [
            ("push", ambient), "category", ("push", 0), "loop", ("push", 0), "play",
            "waitsounds", "end"]),
        "bells": script(["bell.mp3", "click.mp3"], [
            ("label", "top"), ("push", 0), ("push", 1), "random", "play",
            ("push", 2000), ("push", 5000), "random", "wait", ("jump", "top")]),
        "cue": script(["theme.mp3"], [
            ("push", 0), ("push", 0), ("push", 0), ("push", 0), "music", "waitsounds", "end"]),
        # The theme through the music category, whose sound type is 3: the
        # play becomes a music cue without the plug-in.
        "theme": script(["theme.mp3"], [
            ("push", name_key("music")), "category", ("push", 0), "play", "end"]),
        # The scenario of an ambience: signals reverb environment 1, keeps a
        # wind loop at the script's place, starts the theme as music (request
        # values 3, 2, 1) and rings a bell every 2 to 4 s. Its names are the
        # tests' registered sounds and the theme's MP3 file.
        "ambience": script(["wind", "bell", "theme.mp3"], [
            ("push", 1), "environment",
            ("push", ambient), "category", ("push", 0), "loop", ("push", 0), "play",
            ("push", 1), ("push", 2), ("push", 3), ("push", 2), "music",
            ("label", "top"), ("push", ambient), "category", ("push", 1), "play",
            ("push", 2000), ("push", 4000), "random", "wait", ("jump", "top")]),
        # Signals reverb environment 2, then keeps a wind loop at a random
        # pan, choosing a new pan other than the last every 3 to 6 s.
        "marsh": script(["wind.mp3", "bell.mp3"], [
            ("push", 2), "environment",
            ("push", ambient), "category", ("push", 0), "play",
            ("label", "top"), ("pushreg", 0), ("push", -50), ("push", 50), "randomother",
            ("storereg", 0), "pan", ("push", 1), "play",
            ("push", 3000), ("push", 6000), "random", "wait", ("jump", "top")]),
        # The agent sounds' scripted plays (hits, a projectile's swoosh, the
        # skill sound): on its first run each script parameter the caller
        # set is copied to the keyed value of the same key, where a test
        # reads it; then a step plays.
        "agentparams": script(["step"], [
            item for key in AGENT_SCRIPT_KEYS
            for item in (("push", key), "getlocal", ("push", key), "setparam")] + [
            ("push", 0), "play", "end"]),
    }


# The script parameters of the agent sounds (game/agentview/avsound.cpp):
# hit flags A and B, the swoosh's length, the skill sound's three values.
AGENT_SCRIPT_KEYS = [0xD2064289, 0xD204D98E, 0xF604410C, 0x590BA63D, 0x590BC47E, 0x590BC668]


def read_script(data):
    """An independent walk of a script file: the names and the instructions,
    each operand inside the code and each jump to an instruction's start."""
    assert data[:5] == b"ffkb\x08", "header"
    chunks, at = {}, 5
    while at < len(data):
        cid, size = struct.unpack_from("<II", data, at)
        at += 8
        assert at + size <= len(data), "chunk past the end"
        chunks[cid] = data[at:at + size]
        at += size
    names = chunks[1].decode("utf-16-le").split("\0")[:-1]
    code = chunks[2]
    starts, pc, plays, pushed = set(), 0, 0, []
    jumps = []
    while pc < len(code):
        starts.add(pc)
        opcode = code[pc]
        assert opcode in OPS, "opcode %d" % opcode
        operand = OPS[opcode][1]
        assert pc + 1 + operand <= len(code), "operand past the end"
        if operand == 4:
            pushed.append(struct.unpack_from("<i", code, pc + 1)[0])
        if operand == 2:
            jumps.append(struct.unpack_from("<H", code, pc + 1)[0])
        if OPS[opcode][0] == "play":
            plays += 1
        pc += 1 + operand
    for target in jumps:
        assert target in starts, "jump into an instruction"
    return names, plays


def read_profile(data):
    """An independent reading of the profiles written above: sections and
    keys as the text says them."""
    assert data[:2] == b"\xff\xfe"
    sections = {}
    order = []
    current = None
    for line in data[2:].decode("utf-16-le").splitlines():
        line = line.strip()
        if not line or line.startswith(";"):
            continue
        if line.startswith("["):
            current = line[1:line.index("]")]
            order.append(current)
            sections[current] = {}
        else:
            key, value = line.split("=", 1)
            sections[current][key] = value.split(",")
    return order, sections


def check():
    first, second = build(), build()
    assert first == second, "two builds differ"
    order, sections = read_profile(first["categories.ini"])
    assert order[0] == "default" and "music" in order
    assert any(len(n) == 8 for n in order) and any(len(n) == 7 for n in order)
    expect = first["categories.txt"].decode("ascii").split("\n")[:-1]
    loaded = [n for n in order if len(n) <= 7]
    assert len(expect) == len(loaded)
    for line, name in zip(expect, loaded):
        fields = line.split()
        assert fields[0] == name
        assert [int(v) for v in fields[2:]] == [int(sections[name][k][0]) for k in KEYS], name
    assert name_key("default") == 0xD2FA8D3F and name_key("music") == 0x300A2B5B
    env_order, envs = read_profile(first["environments.ini"])
    for name in env_order:
        assert len(envs[name]) == len(ENV_KEYS), name
        assert len(envs[name]["ReflectionsPan"]) == 3 and len(envs[name]["ReverbPan"]) == 3
    sources = {n for n, *_ in SOUNDS}
    for name in ("footstep", "wind", "bells", "cue"):
        names, plays = read_script(first[name + ".script"])
        assert names and all(n[:-4] in sources and n.endswith(".mp3") for n in names), name
        assert plays or name == "cue", name
    for name, channels, rate, seconds, _ in SOUNDS:
        with wave.open(io.BytesIO(first[name + ".wav"])) as w:
            assert (w.getnchannels(), w.getframerate(), w.getsampwidth()) == (channels, rate, 2)
            assert w.getnframes() == int(rate * seconds)
    print("gen_snd_content: %d files, builds agree, profiles read back" % len(first))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out")
    parser.add_argument("--mp3", action="store_true")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()
    if args.check:
        check()
        return 0
    if not args.out:
        parser.error("--out DIR or --check")
    os.makedirs(args.out, exist_ok=True)
    for name, data in build().items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(data)
    if args.mp3:
        lame = shutil.which("lame")
        if not lame:
            print("gen_snd_content: lame is not installed", file=sys.stderr)
            return 1
        for name, *_ in SOUNDS:
            subprocess.run([lame, "--quiet", "-t", os.path.join(args.out, name + ".wav"),
                            os.path.join(args.out, name + ".mp3")], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
