#!/usr/bin/env python3
"""Writes engine/sound/mp3/mp3stereo_vectors.inc: known answers for the
decoder's steps that lame never exercises, from a transcription of the
formulas of ISO/IEC 11172-3 (2.4.3.4.9.3 intensity stereo, mid/side,
2.4.3.4.8 reordering, 2.4.3.4.10 alias reduction) and ISO/IEC 13818-3
(2.4.3.2 intensity stereo of the lower sampling frequencies), written apart
from the decoder's code.

Each case gives a header, the right channel's block kind, its intensity
positions and the input spectra (a small generator the test repeats, below),
and the expected output of both channels.

A granule with block type 2 gets no alias reduction at all in this decoder,
mixed blocks included (the standard would reduce the boundary between
subbands 0 and 1 of a mixed block); the cases check that rule as it is.

    python3 tools/refs/gen_mp3_stereo_vectors.py [--check]
"""
import math
import os
import struct
import sys

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("lib",)]
from genlib import emit

LONG = {
    0: [0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576],
    3: [0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576],
}
SHORT = {
    0: [0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192],
    3: [0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192],
}


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


class Lcg:
    """The inputs: state = state * 1103515245 + 12345 (mod 2^32); a value is
    ((state >> 16) & 0x7FFF) / 32768 - 0.5."""
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0xFFFFFFFF
        return ((self.state >> 16) & 0x7FFF) / 32768.0 - 0.5


def make_inputs(case):
    rnd = Lcg(case['seed'])
    left = [f32(rnd.next()) for _ in range(576)]
    right = [f32(rnd.next()) for _ in range(576)]
    # The right channel is zero from a point: for long blocks from line
    # `zero`, for short blocks window w from band zeroBand[w] on.
    rate = case['rate']
    if case['kind'] == 'long':
        for i in range(case['zero'], 576):
            right[i] = 0.0
    else:
        first = 3 if case['kind'] == 'mixed' else 0
        if case['kind'] == 'mixed' and case.get('longZero') is not None:
            for i in range(case['longZero'], 576):
                right[i] = 0.0
        for w in range(3):
            for sfb in range(max(first, case['zeroBand'][w]), 13):
                start = SHORT[rate][sfb]
                width = SHORT[rate][sfb + 1] - start
                for k in range(width):
                    right[start * 3 + w * width + k] = 0.0
    return left, right


def is_factors(case, pos, maxv):
    """(kl, kr) for an intensity position, or None when it is illegal."""
    if not case['lsf']:
        if pos == 7:
            return None
        ratio = math.tan(pos * math.pi / 12)
        if pos == 6:
            return (1.0, 0.0)
        return (ratio / (1 + ratio), 1 / (1 + ratio))
    if pos == maxv:
        return None
    k = 2 ** -0.5 if case['isScale'] else 2 ** -0.25
    if pos == 0:
        return (1.0, 1.0)
    if pos % 2:
        return (k ** ((pos + 1) / 2), 1.0)
    return (1.0, k ** (pos / 2))


def process_lines(case, left, right, lines, pos, maxv, ms):
    f = is_factors(case, pos, maxv)
    for i in lines:
        if f is None:
            if ms:
                m, s = left[i], right[i]
                left[i] = (m + s) / math.sqrt(2)
                right[i] = (m - s) / math.sqrt(2)
        else:
            v = left[i]
            left[i] = v * f[0]
            right[i] = v * f[1]


def stereo(case, left, right):
    rate = case['rate']
    ms = case['ms']
    sf = case['sf']
    sfmax = case['sfmax']
    L = LONG[rate]
    S = SHORT[rate]
    nonzero = [i for i in range(576) if right[i] != 0.0]
    last = nonzero[-1] if nonzero else -1

    def ms_lines(lines):
        if ms:
            for i in lines:
                m, s = left[i], right[i]
                left[i] = (m + s) / math.sqrt(2)
                right[i] = (m - s) / math.sqrt(2)

    if case['kind'] == 'long':
        # Intensity from the first band that lies wholly above the last
        # non-zero line; band 21 uses band 20's position.
        bound = 0
        while bound < 22 and L[bound] <= last:
            bound += 1
        ms_lines(range(0, L[bound]))
        for b in range(bound, 22):
            slot = min(b, 20)
            process_lines(case, left, right, range(L[b], L[b + 1]), sf[slot], sfmax[slot], ms)
        return
    mixed = case['kind'] == 'mixed'
    nlong = (6 if case['lsf'] else 8) if mixed else 0
    first = 3 if mixed else 0

    def base(sfb, w):
        width = S[sfb + 1] - S[sfb]
        return S[sfb] * 3 + w * width, width

    bounds = []
    any_short = False
    for w in range(3):
        b = first
        for sfb in range(first, 13):
            start, width = base(sfb, w)
            if any(right[start + k] != 0.0 for k in range(width)):
                b = sfb + 1
                any_short = True
        bounds.append(b)
    if mixed:
        lstart = nlong
        if not any_short:
            lstart = 0
            while lstart < nlong and L[lstart] <= last:
                lstart += 1
        ms_lines(range(0, L[lstart]))
        for b in range(lstart, nlong):
            process_lines(case, left, right, range(L[b], L[b + 1]), sf[b], sfmax[b], ms)
    for w in range(3):
        for sfb in range(first, 13):
            start, width = base(sfb, w)
            lines = range(start, start + width)
            if sfb < bounds[w]:
                ms_lines(lines)
                continue
            slot = nlong + (min(sfb, 11) - first) * 3 + w
            process_lines(case, left, right, lines, sf[slot], sfmax[slot], ms)


def reorder_alias(case, x):
    """Reordering of the short part, then alias reduction (long blocks
    only)."""
    rate = case['rate']
    S = SHORT[rate]
    out = list(x)
    if case['kind'] in ('short', 'mixed'):
        first = 3 if case['kind'] == 'mixed' else 0
        for sfb in range(first, 13):
            start = S[sfb]
            width = S[sfb + 1] - start
            for w in range(3):
                for k in range(width):
                    out[start * 3 + 3 * k + w] = x[start * 3 + w * width + k]
        return out
    c = [-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037]
    for sb in range(1, 32):
        for i in range(8):
            cs = 1 / math.sqrt(1 + c[i] ** 2)
            ca = c[i] / math.sqrt(1 + c[i] ** 2)
            bu = out[18 * sb - 1 - i]
            bd = out[18 * sb + i]
            out[18 * sb - 1 - i] = bu * cs - bd * ca
            out[18 * sb + i] = bd * cs + bu * ca
    return out


def positions(case):
    sf = []
    sfmax = []
    for i in range(40):
        if case['lsf']:
            m = [7, 15, 3, 1][(i // 7) % 4]
            sfmax.append(m)
            sf.append((i * 3 + case['seed']) % (m + 1))
        else:
            sfmax.append(7)
            sf.append((i * 5 + case['seed']) % 8)
    return sf, sfmax


CASES = [
    # MPEG-1 44.1 kHz long blocks: intensity only, and with mid/side.
    dict(name='m1_long_is', lsf=0, rate=0, kind='long', ms=0, zero=137, seed=1),
    dict(name='m1_long_is_ms', lsf=0, rate=0, kind='long', ms=1, zero=37, seed=2),
    # MPEG-1 short blocks, a different bound per window.
    dict(name='m1_short_is_ms', lsf=0, rate=0, kind='short', ms=1, zeroBand=[4, 9, 0], seed=3),
    # MPEG-1 mixed blocks: short part non-zero, and all zero.
    dict(name='m1_mixed_is', lsf=0, rate=0, kind='mixed', ms=0, zeroBand=[5, 3, 7], seed=4),
    dict(name='m1_mixed_is_long', lsf=0, rate=0, kind='mixed', ms=1, zeroBand=[0, 0, 0], longZero=13, seed=5),
    # MPEG-2 22.05 kHz: both intensity scales, long and short.
    dict(name='lsf_long_scale0', lsf=1, rate=3, kind='long', ms=0, zero=100, isScale=0, seed=6),
    dict(name='lsf_long_scale1_ms', lsf=1, rate=3, kind='long', ms=1, zero=61, isScale=1, seed=7),
    dict(name='lsf_short_scale1', lsf=1, rate=3, kind='short', ms=0, zeroBand=[2, 6, 11], isScale=1, seed=8),
    dict(name='lsf_mixed_scale0', lsf=1, rate=3, kind='mixed', ms=1, zeroBand=[4, 3, 8], isScale=0, seed=9),
]


def flit(v):
    text = '%.9g' % v
    if '.' not in text and 'e' not in text:
        text += '.0'
    return text + 'f,'


def main():
    lines = ['// Generated by tools/refs/gen_mp3_stereo_vectors.py from a transcription of the',
             '// stereo, reordering and alias formulas of ISO/IEC 11172-3 and 13818-3. DO NOT EDIT.',
             '']
    for n, case in enumerate(CASES):
        case.setdefault('isScale', 0)
        case['sf'], case['sfmax'] = positions(case)
        left, right = make_inputs(case)
        lines.append('static const Mp3StereoInput s_mp3StereoInput%d = {"%s", %d, %d, %d, %d, %d, %d, %d, {%s}, {%s}};' % (
            n, case['name'], case['lsf'], case['rate'] % 3, {'long': 0, 'short': 1, 'mixed': 2}[case['kind']],
            case['ms'], case['isScale'], case['seed'], int(case.get('longZero') is not None),
            ', '.join(str(v) for v in case['sf']), ', '.join(str(v) for v in case['sfmax'])))
        stereo(case, left, right)
        lines.append('static const float s_mp3StereoOut%d[2][576] = {{' % n)
        for ch, data in enumerate((left, right)):
            for i in range(0, 576, 8):
                lines.append('    ' + ' '.join(flit(v) for v in data[i:i + 8]))
            if ch == 0:
                lines.append('}, {')
        lines.append('}};')
        lines.append('static const float s_mp3ReorderOut%d[576] = {' % n)
        out = reorder_alias(case, left)
        for i in range(0, 576, 8):
            lines.append('    ' + ' '.join(flit(v) for v in out[i:i + 8]))
        lines.append('};')
    lines.append('static const Mp3StereoCase s_mp3StereoCases[] = {')
    for n, case in enumerate(CASES):
        lines.append('    {&s_mp3StereoInput%d, s_mp3StereoOut%d, s_mp3ReorderOut%d, %d, {%s}},' % (
            n, n, n, case.get('zero', 0) if case['kind'] == 'long' else case.get('longZero') or 0,
            ', '.join(str(v) for v in case.get('zeroBand', [0, 0, 0]))))
    lines.append('};')
    lines.append('')
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..')
    return emit(os.path.join(root, 'engine', 'sound', 'mp3', 'mp3stereo_vectors.inc'), '\n'.join(lines),
                '--check' in sys.argv)


if __name__ == '__main__':
    sys.exit(main())
