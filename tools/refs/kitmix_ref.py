#!/usr/bin/env python3
"""Scenes for the sound kit's mixer and their reference mixes.

Writes into --out, per scene NAME: NAME.txt (what to play: the test reads it
and plays it on the kit), the sources it names (raw 16-bit little-endian PCM)
and NAME.ref (the expected mix: 16-bit little-endian stereo at 44100 Hz).

The mix follows the kit's published rules, computed here in double
precision:
- the read position is fixed point with 32 fractional bits and advances by
  round(frequency * 2^32 / 44100) per output frame;
- a sample is s0 + (s1 - s0) * fraction, s1 being the next frame, frame 0
  when the channel loops on, else the last frame again;
- gain = volume (clamped to 0..1), times for 3-D sounds the inverse-distance
  attenuation min / (min + rolloff * (d - min)), d clamped to [min, max];
- pan p (a 2-D sound's own, or for 3-D the cosine between up x forward and
  the way from the listener to the sound; 0 at the listener): the left gain
  is scaled by 1 - p when p > 0, the right by 1 + p when p < 0;
- mono goes to both sides, stereo side to side;
- the sum is rounded to the nearest integer and clamped to 16 bits;
- at the end of the data a channel loops while its sound loops (mode bit 2)
  and its loop count is not 0 (a positive count drops by one per pass);
  otherwise it stops.
"""
import argparse
import math
import os
import random
import struct

RATE = 44100
LOOP_OFF, LOOP_NORMAL, MODE_2D, MODE_3D = 0x1, 0x2, 0x8, 0x10
BASE = 0x1840
WORLD = 0x80000


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def sine(frames, hz, rate, amp, channels=1, phase=0.0):
    out = []
    for i in range(frames):
        v = int(round(amp * math.sin(2 * math.pi * hz * i / rate + phase)))
        out.extend([v] * channels if channels == 1 else [v, int(round(amp * math.cos(2 * math.pi * hz * i / rate)))])
    return out


def noise(frames, channels, amp, seed):
    rnd = random.Random(seed)
    return [rnd.randint(-amp, amp) for _ in range(frames * channels)]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def gains(snd, listener, rolloff):
    gain = min(max(snd["volume"], 0.0), 1.0)
    pan = snd["pan"]
    if snd["mode"] & MODE_3D:
        lp, fwd, up = listener
        way = tuple(snd["pos"][k] - lp[k] for k in range(3))
        d = math.sqrt(dot(way, way))
        lo, hi = snd["min"], snd["max"]
        dc = min(max(d, lo), hi)
        if dc > lo:
            gain *= lo / (lo + rolloff * (dc - lo))
        right = cross(up, fwd)
        rl = math.sqrt(dot(right, right))
        pan = dot(way, right) / (d * rl) if d > 0 and rl > 0 else 0.0
    pan = min(max(pan, -1.0), 1.0)
    left = gain * (1.0 - pan if pan > 0 else 1.0)
    rightg = gain * (1.0 + pan if pan < 0 else 1.0)
    return left, rightg


def mix(scene):
    frames = scene["frames"]
    acc = [0.0] * (2 * frames)
    for snd in scene["sounds"]:
        data, ch = snd["data"], snd["channels"]
        n = len(data) // ch
        g = gains(snd, scene["listener"], scene["rolloff"])
        freq = f32(snd["frequency"])
        step = int(round(freq * 4294967296.0 / RATE)) if freq > 0 else 0
        end = n << 32
        loop = snd["loopcount"]
        if loop == -2:
            loop = -1 if snd["mode"] & LOOP_NORMAL else 0
        pos = 0
        for f in range(frames):
            i = pos >> 32
            frac = (pos & 0xFFFFFFFF) / 4294967296.0
            loops_on = bool(snd["mode"] & LOOP_NORMAL) and loop != 0
            nxt = i + 1 if i + 1 < n else (0 if loops_on else i)
            for k in range(2):
                side = k if ch == 2 else 0
                s0 = data[i * ch + side]
                s1 = data[nxt * ch + side]
                acc[2 * f + k] += (s0 + (s1 - s0) * frac) * g[k]
            pos += step
            if pos >= end:
                if not loops_on:
                    break
                if loop > 0:
                    loop -= 1
                while pos >= end:
                    pos -= end
    out = []
    for v in acc:
        r = int(round(v))
        out.append(min(max(r, -32768), 32767))
    return out


def scenes():
    two_d = {
        "name": "mix2d", "frames": 9000, "block": 1000, "rolloff": 1.0,
        "listener": ((0, 0, 0), (0, 1, 0), (0, 0, -1)),
        "sounds": [
            # A mono voice at 22.05 kHz, volume -2 dB, a little left.
            {"data": sine(4000, 440, 22050, 20000), "channels": 1, "rate": 22050,
             "mode": BASE | LOOP_OFF | MODE_2D, "volume": 10 ** (-200 / 2000), "pan": -0.3,
             "frequency": 22050.0, "loopcount": -2},
            # Stereo noise at pitch 0.5, volume 0.5, right.
            {"data": noise(3000, 2, 12000, 7), "channels": 2, "rate": 44100,
             "mode": BASE | LOOP_OFF | MODE_2D, "volume": 0.5, "pan": 0.6,
             "frequency": 44100.0 * 0.5, "loopcount": -2},
            # A short looping mono source at 32 kHz (an uneven step).
            {"data": sine(301, 997, 32000, 6000), "channels": 1, "rate": 32000,
             "mode": BASE | LOOP_NORMAL | MODE_2D, "volume": 0.8, "pan": 0.0,
             "frequency": 32000.0, "loopcount": -2},
            # A looping source with a loop count of 2: three passes, then silence.
            {"data": noise(700, 1, 5000, 3), "channels": 1, "rate": 11025,
             "mode": BASE | LOOP_NORMAL | MODE_2D, "volume": 1.0, "pan": -1.0,
             "frequency": 11025.0, "loopcount": 2},
        ],
    }
    lp = (100.0, -50.0, 20.0)
    three_d = {
        "name": "mix3d", "frames": 6000, "block": 1024, "rolloff": 1.0,
        "listener": (lp, (0, 1, 0), (0, 0, -1)),
        "sounds": [],
    }
    places = [((2 * 90.0, 0, 0), 0.9), ((0, 10 * 90.0, 0), 0.7), ((-40 * 90.0 * 0.6, 40 * 90.0 * 0.8, 0), 1.0)]
    for n, (off, vol) in enumerate(places):
        three_d["sounds"].append({
            "data": sine(5000, 300 + 200 * n, 22050, 25000), "channels": 1, "rate": 22050,
            "mode": BASE | LOOP_OFF | MODE_3D | WORLD, "volume": vol, "pan": 0.0,
            "frequency": 22050.0, "loopcount": -2, "min": 90.0, "max": 9000.0,
            "pos": tuple(lp[k] + off[k] for k in range(3))})
    # A near one inside the minimum distance, rolloff 2 for all.
    three_d["sounds"].append({
        "data": noise(3000, 1, 4000, 11), "channels": 1, "rate": 44100,
        "mode": BASE | LOOP_OFF | MODE_3D | WORLD, "volume": 1.0, "pan": 0.0,
        "frequency": 44100.0, "loopcount": -2, "min": 90.0, "max": 9000.0,
        "pos": (lp[0], lp[1], lp[2] - 30.0)})
    rolloff = dict(three_d)
    rolloff["name"] = "mix3d_rolloff2"
    rolloff["rolloff"] = 2.0
    return [two_d, three_d, rolloff]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    out = ap.parse_args().out
    os.makedirs(out, exist_ok=True)
    for sc in scenes():
        lines = ["frames %d" % sc["frames"], "block %d" % sc["block"], "rolloff %r" % sc["rolloff"],
                 "listener %s" % " ".join(repr(float(v)) for vec in sc["listener"] for v in vec)]
        for n, snd in enumerate(sc["sounds"]):
            src = "%s_src%d.raw" % (sc["name"], n)
            with open(os.path.join(out, src), "wb") as f:
                f.write(struct.pack("<%dh" % len(snd["data"]), *snd["data"]))
            pos = snd.get("pos", (0.0, 0.0, 0.0))
            lines.append("sound %s %d %d %d %r %r %r %d %r %r %r %r %r" % (
                src, snd["channels"], snd["rate"], snd["mode"], snd["volume"], snd["pan"], snd["frequency"],
                snd["loopcount"], snd.get("min", 1.0), snd.get("max", 10000.0), pos[0], pos[1], pos[2]))
        with open(os.path.join(out, sc["name"] + ".txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        ref = mix(sc)
        with open(os.path.join(out, sc["name"] + ".ref"), "wb") as f:
            f.write(struct.pack("<%dh" % len(ref), *ref))


if __name__ == "__main__":
    main()
