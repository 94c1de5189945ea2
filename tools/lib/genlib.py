"""Shared by the table generators and the test peers: write a generated file,
or check it; the key mixing, RC4 and big-number helpers of the references;
the vs_1_1 / ps_1_1 assembler of the generated shader programs."""
import os
import re
import struct
import sys


def emit(path, text, check):
    """Writes text to path; with check, compares instead and says when the
    committed file is out of date. Returns the exit status (0 or 1)."""
    if check:
        try:
            with open(path, encoding="utf-8") as f:
                if f.read() == text:
                    return 0
        except OSError:
            pass
        print(f"{path} is out of date; run {os.path.basename(sys.argv[0])}")
        return 1
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    return 0


# --------------------------------------------------------------------------
# Crypto helpers shared by the generators and the test peers. Written from the
# formats' descriptions, apart from the client code.

DERIVE_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "base", "crypt",
                             "cptderive.h")


def derive_constants():
    """The constants of the key mixing step, by name (K1..K5, M1..M3)."""
    with open(DERIVE_HEADER, encoding="utf-8") as f:
        text = f.read()
    return {name: int(value, 16) for name, value in
            re.findall(r"CRYPT_DERIVE_(\w+) = (0x[0-9A-Fa-f]+);", text)}


def rotl(x, n):
    return ((x << n) | (x >> (32 - n))) & 0xFFFFFFFF


def mix_key(block):
    """The stream key of a 20-byte block: five little-endian words through
    the fixed mixing step."""
    assert len(block) == 20
    c = derive_constants()
    w = [int.from_bytes(block[4 * i:4 * i + 4], "little") for i in range(5)]
    m = 0xFFFFFFFF
    a = (w[0] + c["K1"]) & m
    b = (w[1] + c["K2"] + rotl(a, 5)) & m
    cc = (w[2] + rotl(b, 5) + ((~(a & c["M1"]) & m) & c["M2"]) + c["K3"]) & m
    a2, b2 = rotl(a, 30), rotl(b, 30)
    d = (w[3] + rotl(cc, 5) + (((a2 ^ c["M3"]) & b) ^ c["M3"]) + c["K4"]) & m
    e = (w[0] + w[4] + rotl(d, 5) + (((a2 ^ b2) & cc) ^ a2) + c["K5"]) & m
    w = [e, (w[1] + d) & m, (w[2] + rotl(cc, 30)) & m, (w[3] + b2) & m, (w[4] + a2) & m]
    return b"".join(x.to_bytes(4, "little") for x in w)


class Rc4:
    """An RC4 stream: process() continues where the last call stopped."""

    def __init__(self, key):
        s = list(range(256))
        j = 0
        for i in range(256):
            j = (j + s[i] + key[i % len(key)]) & 255
            s[i], s[j] = s[j], s[i]
        self.s, self.i, self.j = s, 0, 0

    def process(self, data):
        s, i, j = self.s, self.i, self.j
        out = bytearray()
        for byte in data:
            i = (i + 1) & 255
            j = (j + s[i]) & 255
            s[i], s[j] = s[j], s[i]
            out.append(byte ^ s[(s[i] + s[j]) & 255])
        self.i, self.j = i, j
        return bytes(out)


def rc4(key, data):
    """data enciphered with a fresh RC4 stream of key."""
    return Rc4(key).process(data)


# --------------------------------------------------------------------------
# Big numbers.

SMALL_PRIMES = (2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37)


def is_probable_prime(n, rng, rounds, small_primes=SMALL_PRIMES):
    """Trial division by small_primes, then `rounds` rounds of Miller-Rabin
    with bases drawn from rng (the draws are part of each generator's
    reproducible sequence)."""
    if n < 2:
        return False
    for p in small_primes:
        if n % p == 0:
            return n == p
    d, s = n - 1, 0
    while d % 2 == 0:
        d //= 2
        s += 1
    for _ in range(rounds):
        a = rng.randrange(2, n - 1)
        x = pow(a, d, n)
        if x in (1, n - 1):
            continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1:
                break
        else:
            return False
    return True


# The seeded expansion of the big-number library's Random (base/services/bignum).
RANDOM_SEED_MIX = 0x9E3779B9
RANDOM_EMPTY_SEED = 0x2545F491


def bignum_random(bits, seed):
    """A value of `bits` bits from seed words: seed word i, mixed with
    RANDOM_SEED_MIX during the first pass; two steps of
    x = (x * 48271 + x // 44488) mod 2^31 with the product taken mod 2^32;
    the low 16 bits of each step make one result word. Returns the value, the
    seed words after and the index of the next seed word to use."""
    seed = list(seed) or [RANDOM_EMPTY_SEED]
    words = []
    i = 0
    for j in range((bits + 31) // 32):
        x = seed[i]
        if i == j:
            x ^= RANDOM_SEED_MIX
        halves = []
        for _ in range(2):
            x = ((x * 48271) % (1 << 32) + x // 44488) % (1 << 31)
            halves.append(x & 0xFFFF)
        words.append(halves[0] | (halves[1] << 16))
        seed[i] = x
        i = (i + 1) % len(seed)
    if bits % 32:
        words[-1] &= (1 << (bits % 32)) - 1
    return sum(w << (32 * k) for k, w in enumerate(words)), seed, i


# ---------------------------------------------------------------------------
# The vs_1_1 / ps_1_1 assembler: Direct3D 9 shader tokens from the assembly
# language (only the instructions the generated programs use).

OPCODES = {  # name: (opcode, source count)
    "mov": (1, 1), "add": (2, 2), "sub": (3, 2), "mad": (4, 3), "mul": (5, 2),
    "rcp": (6, 1), "rsq": (7, 1), "dp3": (8, 2), "dp4": (9, 2), "min": (10, 2),
    "max": (11, 2), "slt": (12, 2), "sge": (13, 2), "lrp": (18, 3), "frc": (19, 1),
}
# ps 1.1 texture-matrix instructions: a row of a 3 x 3 matrix, and the last
# row that reflects the eye vector held in the fourth coordinates.
OPCODES.update({"texm3x3pad": (73, 1), "texm3x3vspec": (77, 1)})
# ps 1.1 texbem: the stage's coordinates moved by its bump matrix x the
# source's first two components.
OPCODES.update({"texbem": (67, 1)})
SRC_SIGN = 4  # _bx2: 2 x (value - 0.5)
OP_DCL, OP_TEX, OP_DEF, OP_END = 31, 66, 81, 0xFFFF
# Vertex input usages of the dcl instruction besides the position.
DCL_USAGES = {"dcl_normal": 3, "dcl_texcoord": 5, "dcl_color": 10}
COISSUE = 0x40000000
SATURATE = 0x100000
# Register types.
TEMP, INPUT, CONST, TEXTURE, RASTOUT, ATTROUT, TEXCRDOUT = 0, 1, 2, 3, 4, 5, 6
SRC_NEGATE, SRC_COMPLEMENT = 1, 6
MASKS = {"x": 1, "y": 2, "z": 4, "w": 8, "r": 1, "g": 2, "b": 4, "a": 8}
COMPONENT = {"x": 0, "y": 1, "z": 2, "w": 3, "r": 0, "g": 1, "b": 2, "a": 3}


def pixel_run_lines(name, pixels):
    """The lines of the C++ array `name` holding an image's pixels as {count,
    pixel} runs, row after row, four runs a line."""
    runs = []
    for p in pixels:
        if runs and runs[-1][1] == p:
            runs[-1][0] += 1
        else:
            runs.append([1, p])
    lines = [f"const uint32_t {name}[] = {{"]
    for r in range(0, len(runs), 4):
        lines.append("    " + " ".join(f"{n}, 0x{p:08X}u," for n, p in runs[r:r + 4]))
    return lines + ["};"]


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def register(text, pixel):
    if text == "oPos":
        return RASTOUT, 0
    if text == "oFog":
        return RASTOUT, 1
    m = re.fullmatch(r"(oT|oD|[rvct])(\d+)", text)
    if not m:
        raise ValueError("bad register " + text)
    kind, number = m.group(1), int(m.group(2))
    kinds = {"r": TEMP, "v": INPUT, "c": CONST, "oT": TEXCRDOUT, "oD": ATTROUT,
             "t": TEXTURE}
    if kind == "t" and not pixel:
        raise ValueError("t registers belong to pixel shaders")
    return kinds[kind], number


def param(reg_type, number):
    return 0x80000000 | (reg_type & 7) << 28 | (reg_type >> 3) << 11 | number


def dest(text, pixel):
    name, _, mask = text.partition(".")
    bits = 0
    for ch in mask or "xyzw":
        bits |= MASKS[ch]
    if mask in ("rgb", "xyz"):
        bits = 7
    return param(*register(name, pixel)) | bits << 16


def source(text, pixel):
    modifier = 0
    if text.startswith("1-"):
        modifier, text = SRC_COMPLEMENT, text[2:]
    elif text.startswith("-"):
        modifier, text = SRC_NEGATE, text[1:]
    if text.endswith("_bx2"):
        modifier, text = SRC_SIGN, text[:-4]
    name, _, swizzle = text.partition(".")
    swizzle = swizzle or "xyzw"
    if len(swizzle) == 1:
        swizzle *= 4
    if swizzle == "rgba":
        swizzle = "xyzw"
    if len(swizzle) != 4:
        raise ValueError("swizzle of four or one components: " + text)
    bits = 0
    for i, ch in enumerate(swizzle):
        bits |= COMPONENT[ch] << (2 * i)
    return param(*register(name, pixel)) | bits << 16 | modifier << 24


def assemble(text):
    """Tokens and named constants {name: register} of one program."""
    lines = [ln.split(";")[0].strip() for ln in text.strip().splitlines()]
    lines = [ln for ln in lines if ln]
    version = lines[0]
    pixel = version.startswith("ps")
    major, minor = (int(v) for v in version[3:].split("_"))
    tokens = [(0xFFFF0000 if pixel else 0xFFFE0000) | major << 8 | minor]
    constants = []
    for line in lines[1:]:
        op, _, rest = line.partition(" ")
        args = [a.strip() for a in rest.split(",")] if rest else []
        coissue = 0
        if op.startswith("+"):
            coissue, op = COISSUE, op[1:]
        if op == "const":  # const c4 ScreenDimsInv: a named material constant
            reg_type, number = register(args[0].split()[0], pixel)
            words = rest.split()
            if len(words) > 2:  # const c0 grWorldViewProj 4: a block of registers
                number |= int(words[2]) << 16
            constants.append((number, words[1]))
            continue
        if op == "dcl_position":
            tokens += [OP_DCL, 0x80000000, dest(args[0], pixel)]
        elif op in DCL_USAGES or op.rstrip("0123456789") in DCL_USAGES:
            # dcl_normal, dcl_texcoordN: the usage and its index
            name = op.rstrip("0123456789")
            index = int(op[len(name):] or 0)
            tokens += [OP_DCL, 0x80000000 | DCL_USAGES[name] | index << 16, dest(args[0], pixel)]
        elif op == "def":
            tokens += [OP_DEF, dest(args[0], pixel)] + [f32_bits(float(a)) for a in args[1:]]
        elif op == "tex":
            tokens += [OP_TEX, dest(args[0], pixel)]
        else:
            sat = 0
            if op.endswith("_sat"):
                sat, op = SATURATE, op[:-4]
            code, count = OPCODES[op]
            if len(args) != count + 1:
                raise ValueError("operand count: " + line)
            tokens += [code | coissue, dest(args[0], pixel) | sat]
            tokens += [source(a, pixel) for a in args[1:]]
    tokens.append(0x0000FFFF)
    return tokens, constants
