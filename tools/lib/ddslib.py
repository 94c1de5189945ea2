"""The DDS file layout that the image library's writer produces, shared by
the generators: standard library only."""

import struct

# format number: (name, bits, pixel format flags, bit count, masks r g b a, FourCC)
FORMATS = {
    0: ('argb8888', 32, 0x41, 32, (0xFF0000, 0xFF00, 0xFF, 0xFF000000), None),
    1: ('xrgb8888', 32, 0x40, 32, (0xFF0000, 0xFF00, 0xFF, 0), None),
    2: ('argb4444', 16, 0x41, 16, (0xF00, 0xF0, 0xF, 0xF000), None),
    3: ('argb1555', 16, 0x41, 16, (0x7C00, 0x3E0, 0x1F, 0x8000), None),
    4: ('rgb888', 24, 0x40, 24, (0xFF0000, 0xFF00, 0xFF, 0), None),
    5: ('rgb565', 16, 0x40, 16, (0xF800, 0x7E0, 0x1F, 0), None),
    6: ('rgb555', 16, 0x40, 16, (0x7C00, 0x3E0, 0x1F, 0), None),
    11: ('l8', 8, 0x20000, 8, (0xFF, 0, 0, 0), None),
    15: ('dxt1', 4, 0x4, 0, (0, 0, 0, 0), b'DXT1'),
    17: ('dxt3', 8, 0x4, 0, (0, 0, 0, 0), b'DXT3'),
    19: ('dxt5', 8, 0x4, 0, (0, 0, 0, 0), b'DXT5'),
}



def level_size(bits, block, dims, level):
    w, h = max(1, dims[0] >> level), max(1, dims[1] >> level)
    w, h = -(-w // block) * block, -(-h // block) * block
    return w * h * bits // 8


def write_dds(fmt, dims, levels, faces=1):
    """A file of the published layout with the fields the library's writer
    sets; faces > 1 adds the cube map caps."""
    _, bits, pf_flags, bit_count, masks, fourcc = FORMATS[fmt]
    block = 4 if fourcc else 1
    flags = 0x1007 | (0x80000 if fourcc else 0x8)
    pitch = level_size(bits, block, dims, 0) if fourcc else dims[0] * bits // 8
    caps, caps2, count = 0x1000, 0, 0
    if len(levels) > 1:
        flags |= 0x20000
        caps |= 0x400008
        count = len(levels)
    if faces > 1:
        caps |= 0x8
        caps2 = 0x200 | 0xFC00
    head = struct.pack('<4s7I44x', b'DDS ', 124, flags, dims[1], dims[0], pitch, 0, count)
    head += struct.pack('<2I4s5I', 32, pf_flags, fourcc or b'\0' * 4, bit_count, *masks)
    head += struct.pack('<5I', caps, caps2, 0, 0, 0)
    assert len(head) == 128
    return head + b''.join(levels)
