"""The pre-game scene's models, the model effects file and the sound
system's start-up files, made by the project's content generators
(tools/content): the models as stored model files (gen_model.py), the
effects file in id mode (gen_amet.py), the sound category and reverb
profiles and the scene's sounds (gen_snd_content.py's profiles and
generated tones and noises, MP3 by lame).

Units as the scene uses them: negative z is up; the character spot is the
scene model's action point 36543 at the origin."""
import functools
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path[:0] = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", d) for d in ("content", "peers")]
import gen_amet  # noqa: E402
import gen_model  # noqa: E402
import gen_snd_content  # noqa: E402
import make_composite_data  # noqa: E402
import authpeer  # noqa: E402  (the characters' summaries the auth server sends)

SPOT_KEY = 36543  # the scene model's action point: where the characters stand


def flat(half, z, side):
    """A square of side 2 x half about the origin at height z."""
    step = 2.0 * half / (side - 1)
    return lambda x, y: (-half + x * step, -half + y * step, z)


def disc(radius, z, side):
    """A disc of the given radius at height z (rings of grid rows)."""
    def place(x, y):
        angle = 2 * math.pi * x / (side - 1)
        r = radius * y / (side - 1)
        return r * math.cos(angle), r * math.sin(angle), z
    return place


def column(cx, cy, radius, height, side):
    """An upright tube standing on z = 0 at (cx, cy)."""
    def place(x, y):
        angle = 2 * math.pi * x / (side - 1)
        return cx + radius * math.cos(angle), cy + radius * math.sin(angle), -height * y / (side - 1)
    return place


def wall(distance, half, height, side):
    """An upright wall facing the spot, distance units along +y."""
    return lambda x, y: (-half + 2.0 * half * x / (side - 1), distance, -height * y / (side - 1))


def hills(half, z, side, amplitude):
    """Rolling ground about the origin, never above height z (the floor's
    level): the camera and the characters stay clear of it."""
    step = 2.0 * half / (side - 1)

    def place(x, y):
        px, py = -half + x * step, -half + y * step
        return px, py, z + amplitude * (math.sin(px / 700.0) * math.cos(py / 900.0)) ** 2
    return place


# id -> (what it is for, shapes (side, place), action points)
MODELS = {
    301007: ("scene: the floor the characters stand on, the spot at its centre",
             [(9, disc(400.0, 0.0, 9))], [(SPOT_KEY, 0.0, 0.0, 0.0)]),
    301072: ("marker of the focused character: a small disc", [(5, disc(12.0, 0.0, 5))], []),
    300852: ("environment, basic: rolling ground around the floor", [(9, hills(4000.0, 2.0, 9, 160.0))], []),
    300851: ("environment, detailed: the same ground, finer",
             [(25, hills(4000.0, 2.0, 25, 160.0))], []),
    229360: ("reflecting surface: a pool around the spot", [(5, flat(150.0, -0.4, 5))], []),
    164377: ("character stand: a low step under the spot", [(5, flat(45.0, -0.8, 5))], []),
    301069: ("backdrop: a wall far behind the scene", [(5, wall(6000.0, 8000.0, 4000.0, 5))], []),
    301016: ("scene part: a column left of the spot", [(9, column(-320.0, 0.0, 25.0, 300.0, 9))], []),
    301026: ("scene part: a column right of the spot", [(9, column(320.0, 0.0, 25.0, 300.0, 9))], []),
}

EFFECTS_FILE = 206255
# The effects file: id mode, no textures of its own (every texture it named
# would be one more download), a glow constant and two colours; code 4 a
# one-layer colour effect, code 9 a colour layer with a binary entry.
EFFECTS_SPEC = {
    "id_mode": True,
    "names": ["mdlGlowColor"],
    "values": [(1.0, 0.9, 0.6, 1.0)],
    "textures": [],
    "colors": [0xFFFFE0A0, 0x80FFFFFF],
    "keys": [],
    "codes": {
        4: (0, [gen_amet.layer(1, 0, 0, 0, 0)], []),
        9: (0, [gen_amet.layer(2, 0, 1, 0, 0)], []),
    },
}

# The composite parts of the account's three characters that the character
# selection builds: the part files the realm's composite data file
# (make_composite_data.py) names for the characters' looks. Part kinds 1 and
# 2 are skeletons, the others geometry laid on them.
PART_SKELETON_KINDS = (1, 2)
PART_HEIGHT = 180.0  # a figure's height in scene units (negative z is up)


REALM_CHARACTERS = 3  # the realm's account's characters (realm.py)


@functools.lru_cache(maxsize=None)
def part_models():
    """{file id: (part kind, what it is for)} of the composite parts the
    character selection asks for: per character (professions 1 to 3, body
    kind of the look) the skeleton and the body, head, hair, arms, legs and
    feet parts, and the overlay body part of profession 1; and both sexes'
    geometry of the items their summaries name (authpeer.py)."""
    lists, items = make_composite_data.build()
    wanted = {0x06FFFC, 0x07024C, 0x070250, 0x070284, 0x0702AA, 0x0702FE, 0x070366, 0x070408,
              0x070426, 0x070450, 0x070472, 0x07047C, 0x070520, 0x070584, 0x07064C, 0x07064E,
              0x07068C, 0x0706CE, 0x0706D6, 0x07074C, 0x070782}
    for n in range(REALM_CHARACTERS):
        for composite, _, _ in authpeer.generated_summary(n).items:
            wanted.update(items[composite][1][slot] for slot in (0, 5))
    out = {}
    for header, slots in items:
        kind, profession = header >> 22, (header >> 18) & 0xF
        for slot in (0, 5):
            if slots[slot] in wanted:
                what = "skeleton" if kind in PART_SKELETON_KINDS else "geometry of part type %u" % kind
                out[slots[slot]] = (kind, "character part: %s, profession %u, sex %u"
                                    % (what, profession, slot // 5))
    missing = wanted - set(out)
    if missing:
        raise ValueError("the composite data names no part %s" % sorted(missing))
    return out


PART_IMAGE_NAMES = ("armour", "armour dye mask", "skin", "skin dye mask")


@functools.lru_cache(maxsize=None)
def part_images():
    """{file id: (part kind, what it is for)} of the images of the parts of
    part_models(): the armour and skin layers and their dye masks of the
    part's sex, which the character's textures are blitted from."""
    parts = part_models()
    out = {}
    for header, slots in make_composite_data.build()[1]:
        for base in (0, 5):
            if slots[base] in parts:
                kind = header >> 22
                for i in range(1, 5):
                    if slots[base + i]:
                        out[slots[base + i]] = (kind, "character part image: %s of part %u"
                                                % (PART_IMAGE_NAMES[i - 1], slots[base]))
    return out


def part_model_file(file_id):
    """A part as a stored model: a skeleton file holds the one-bone still
    skeleton of stored_shape_model; a geometry part a tube of its own band of
    the figure's height (by part type), on the same skeleton."""
    kind, _ = part_models()[file_id]
    band = PART_HEIGHT / 20.0
    if kind in PART_SKELETON_KINDS:
        shapes = [(3, flat(1.0, 0.0, 3))]
    else:
        tube = column(0.0, 0.0, 8.0 + kind % 4, band, 5)
        shapes = [(5, lambda x, y: (lambda p: (p[0], p[1], p[2] - kind * band))(tube(x, y)))]
    return gen_model.stored_part_model(random.Random(file_id), shapes, gen_model.id_path(SURFACE_TEXTURE))


CATEGORY_PROFILE = 175192
REVERB_PROFILE = 175191
MUSIC = 134812
AMBIENCE = 96693
CARD_APPEAR = 175326
# id -> (source of gen_snd_content.SOUNDS, what for)
SOUNDS = {
    MUSIC: ("theme", "pre-game music: a chord"),
    AMBIENCE: ("wind", "pre-game ambience: a wind loop"),
    CARD_APPEAR: ("bell", "character selection: a card appears (a bell)"),
}


# The scene's surfaces take the realm's panel picture (a DDS file the realm
# holds) as their texture, by its id path.
SURFACE_TEXTURE = 164437


def model_file(file_id):
    _, shapes, points = MODELS[file_id]
    return gen_model.stored_shape_model(random.Random(file_id), shapes,
                                        gen_model.id_path(SURFACE_TEXTURE), points)


def effects_file():
    return bytes(gen_amet.build(EFFECTS_SPEC).buf)


def profile_file(file_id):
    if file_id == CATEGORY_PROFILE:
        # The categories the client loads (names of up to seven characters;
        # the generator's test profile also holds one it must skip).
        return gen_snd_content.categories_ini([r for r in gen_snd_content.CATEGORIES if len(r[0]) <= 7])
    if file_id == REVERB_PROFILE:
        return gen_snd_content.environments_ini()
    raise ValueError("no profile %u" % file_id)


def sound_file(file_id):
    """The sound as MP3: gen_snd_content's source encoded by lame (which
    tools/setup.sh installs)."""
    source = SOUNDS[file_id][0]
    seed, row = next((i, r) for i, r in enumerate(gen_snd_content.SOUNDS) if r[0] == source)
    _, channels, rate, seconds, kind = row
    wav = gen_snd_content.wav_bytes(channels, rate, gen_snd_content.samples(channels, rate, seconds, kind, seed))
    lame = shutil.which("lame")
    if not lame:
        raise RuntimeError("lame is not installed (tools/setup.sh installs it)")
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.wav"), os.path.join(tmp, "out.mp3")
        with open(src, "wb") as f:
            f.write(wav)
        subprocess.run([lame, "--quiet", "-t", "--noreplaygain", src, dst], check=True)
        with open(dst, "rb") as f:
            return f.read()
