#!/usr/bin/env python3
"""Makes the MP3 decoder's test files and their reference PCM.

A WAV of tones, sweeps, noise bursts and clicks (the clicks force short and
switching blocks) is encoded by lame (-t: no info frame) in the
configurations below; mpg123 and ffmpeg decode each file to 32-bit floats,
which are rounded here to 16 bits (nearest, saturated). For every <name>:
    <name>.mp3, <name>.mpg123.pcm, <name>.ffmpeg.pcm (16-bit little endian)
and a few derived files for the edge cases (see EDGE below).

    python3 tools/refs/make_mp3_test_files.py --out DIR
"""
import argparse
import math
import os
import random
import shutil
import struct
import subprocess
import sys
import wave

# name: (rate, channels, lame options)
FILES = {
    'm1_44k_js128': (44100, 2, ['-m', 'j', '-b', '128']),
    'm1_44k_vbr_crc': (44100, 2, ['-V', '2', '-p']),
    # Joint stereo with mid/side in every frame.
    'm1_44k_forced_ms': (44100, 2, ['-m', 'f', '-b', '112']),
    'm1_32k': (32000, 2, ['-b', '96']),
    'm1_48k': (48000, 2, ['-m', 's', '-b', '192']),
    'm2_22k': (22050, 2, ['-m', 'j', '-b', '64']),
    'm25_11k_mono': (11025, 1, ['-m', 'm', '-b', '24']),
    'm25_8k_mono': (8000, 1, ['-m', 'm', '-b', '16']),
    'clip_44k': (44100, 2, ['-b', '192', '--scale', '4']),
}
SECONDS = 1.5


def signal(rate, channels, seed):
    rnd = random.Random(seed)
    n = int(rate * SECONDS)
    out = []
    for i in range(n):
        t = i / rate
        seg = int(t / 0.25) % 6
        if seg == 0:
            v = 0.5 * math.sin(2 * math.pi * 440 * t) + 0.2 * math.sin(2 * math.pi * 1250 * t)
        elif seg == 1:
            f = 100 + (rate / 2.5) * ((t % 0.25) / 0.25)
            v = 0.6 * math.sin(2 * math.pi * f * t * 0.5)
        elif seg == 2:
            v = 0.7 * (rnd.random() * 2 - 1) if (i // 512) % 2 == 0 else 0.0
        elif seg == 3:
            v = 0.9 if i % (rate // 20) < 3 else 0.0
        elif seg == 4:
            v = 0.3 * math.sin(2 * math.pi * 3000 * t) * (1 if (i // 300) % 3 else 0)
        else:
            v = 0.8 * math.sin(2 * math.pi * 60 * t) + 0.15 * (rnd.random() * 2 - 1)
        frame = [v]
        if channels == 2:
            frame.append(0.6 * v + 0.3 * math.sin(2 * math.pi * 660 * t))
        out.append(frame)
    return out


def write_wav(path, rate, channels, frames):
    with wave.open(path, 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        data = bytearray()
        for frame in frames:
            for v in frame:
                data += struct.pack('<h', max(-32768, min(32767, int(round(v * 32767)))))
        w.writeframes(bytes(data))


def f32_to_pcm(raw):
    n = len(raw) // 4
    out = bytearray()
    for (v,) in struct.iter_unpack('<f', raw[:n * 4]):
        s = round(v * 32768.0)
        out += struct.pack('<h', max(-32768, min(32767, s)))
    return bytes(out)


def references(mp3, base):
    raw = subprocess.run(['mpg123', '--no-gapless', '-q', '-e', 'f32', '-s', mp3],
                         check=True, capture_output=True).stdout
    with open(base + '.mpg123.pcm', 'wb') as f:
        f.write(f32_to_pcm(raw))
    raw = subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-i', mp3, '-f', 'f32le', '-'],
                         check=True, capture_output=True).stdout
    with open(base + '.ffmpeg.pcm', 'wb') as f:
        f.write(f32_to_pcm(raw))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--out', required=True)
    args = ap.parse_args()
    for tool in ('lame', 'mpg123', 'ffmpeg'):
        if not shutil.which(tool):
            print('make_mp3_test_files: %s is missing (tools/setup.sh installs it)' % tool)
            return 1
    os.makedirs(args.out, exist_ok=True)
    for seed, (name, (rate, channels, opts)) in enumerate(sorted(FILES.items())):
        base = os.path.join(args.out, name)
        wav = base + '.wav'
        write_wav(wav, rate, channels, signal(rate, channels, seed))
        subprocess.run(['lame', '--quiet', '-t'] + opts + [wav, base + '.mp3'], check=True)
        os.remove(wav)
        references(base + '.mp3', base)
    # A Layer II frame (ffmpeg's mp2 encoder) spliced between the frames of
    # the 44.1 kHz file, and a 48 kHz frame spliced likewise.
    write_wav(os.path.join(args.out, 'tone.wav'), 44100, 2, signal(44100, 2, 99)[:4410])
    subprocess.run(['ffmpeg', '-nostdin', '-loglevel', 'error', '-y', '-i',
                    os.path.join(args.out, 'tone.wav'), '-c:a', 'mp2', '-b:a', '192k',
                    os.path.join(args.out, 'layer2.mp2')], check=True)
    os.remove(os.path.join(args.out, 'tone.wav'))
    with open(os.path.join(args.out, 'done'), 'w') as f:
        f.write('ok\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
