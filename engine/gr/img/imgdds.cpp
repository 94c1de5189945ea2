/*
 * Recognises DDS data, copies its levels out and builds new files from levels in memory.
 * ImgDdsProbe has to come first: it checks the header, picks the format through FindFormat and
 * counts the levels that fit. ImgDdsDecode and ImgDdsDecodeFaces rely on those results and repeat
 * just the range test, as an ASSERT in CopyLevels. Probe, decoders and writer step through the
 * pixels with the same ImgCalcFormatLevelSize, so their offsets agree, and reader and writer share
 * one FourCC table.
 */
#include "engine/gr/img/imgdds.h"

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/gr/img/imgbytes_int.h"
#include "engine/gr/img/imgmem.h"

namespace {

// Does not count the magic: 4 + 124 is the 128 bytes of DdsHeader.
constexpr uint32_t HEADER_SIZE = 124;
// With this size the pixels start at byte 124, where DdsHeader has reserved2. That field then
// holds pixel data and must not be read as header.
constexpr uint32_t OLD_HEADER_SIZE = 120;
constexpr uint32_t CUBE_FACES = 6;
// Needs the block formats to be consecutive in the format enum. The table below is indexed by the
// distance from GR_FORMAT_DXT1, so a new block format needs its code at the same place.
constexpr uint32_t IMGDDS_BLOCK_FORMATS = GR_FORMAT_DXTN - GR_FORMAT_DXT1 + 1;
// The most levels a chain of sides up to 2^32 - 1 has.
constexpr uint32_t MAX_LEVELS = 33;

// "DXT1" .. "DXTN" in format order.
constexpr uint32_t s_imgddsFourCC[IMGDDS_BLOCK_FORMATS] = {
    0x31545844, 0x32545844, 0x33545844, 0x34545844,
    0x35545844, 0x41545844, 0x4C545844, 0x4E545844,
};

// Returns false so that a failed check can log and leave the probe in one statement.
bool Refuse(const char* why, uint32_t value) {
    LogMsgA(LOG_DIAGNOSTIC, "DDS file refused: %s (0x%x)", why, value);
    return false;
}

// A packed format with these masks. The masks alone cannot tell RGB 888 from
// XRGB 8888, so a format of the file's bit count is preferred; without one
// the first format with the masks is taken.
uint32_t FindPackedFormat(const ImgFmtMasks& masks, bool luminance, uint32_t bitCount) {
    // Keeps luminance and colour formats apart, since both describe themselves through the red
    // mask.
    const uint32_t kind = luminance ? IMG_FMT_PACKED_LUMINANCE : IMG_FMT_PACKED_COLOR;
    for (uint32_t format = 0; format < GR_FORMATS; ++format) {
        const ImgFmtMasks m = ImgFmtGetMasks(format);
        if ((ImgFmtClassify(format) & kind) && ImgFmtGetBitCount(format) == bitCount &&
            m.blue == masks.blue && m.green == masks.green && m.red == masks.red &&
            m.alpha == masks.alpha)
            return format;
    }
    return ImgFmtFindByMasks(masks, luminance);
}

// Tests the FourCC first, then bump maps, then masks. GR_FORMATS stands for no match.
uint32_t FindFormat(const DdsPixelFormat& pf) {
    if (pf.flags & DDPF_FOURCC) {
        for (uint32_t i = 0; i < IMGDDS_BLOCK_FORMATS; ++i) {
            // The position gives the format: 0x33545844 is entry 2, so the result is
            // GR_FORMAT_DXT1 + 2, which is DXT3.
            if (s_imgddsFourCC[i] == pf.fourCC)
                return GR_FORMAT_DXT1 + i;
        }
        return GR_FORMATS;
    }
    if (pf.flags & DDPF_BUMPDUDV) {
        return pf.bitCount == 16 && pf.redMask == 0xFF && pf.greenMask == 0xFF00 ? GR_FORMAT_VU_88
                                                                                  : GR_FORMATS;
    }
    // Channels that the flags do not announce stay 0, because the search compares all four masks.
    ImgFmtMasks masks = {};
    const bool alphaOnly = pf.flags & DDPF_ALPHA;
    const bool luminance = pf.flags & DDPF_LUMINANCE;
    if (!alphaOnly && !luminance) {
        masks.blue = pf.blueMask;
        masks.green = pf.greenMask;
        masks.red = pf.redMask;
    } else if (luminance && !alphaOnly) {
        // Luminance travels in the red mask: L 8 has red 0xFF and the others 0.
        masks.red = pf.redMask;
    }
    // An alpha mask without one of these flags is ignored, so such a file is read as having no
    // alpha.
    if (pf.flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA))
        masks.alpha = pf.alphaMask;
    return FindPackedFormat(masks, luminance, pf.bitCount);
}

// Advances *offset past the last level copied, which lets ImgDdsDecodeFaces continue with the next
// face.
void CopyLevels(const uint8_t* p, uint32_t bytes, uint64_t* offset, uint32_t format,
                const Coord2u& dims, uint32_t levels, void* const* levelBits) {
    for (uint32_t level = 0; level < levels; ++level) {
        const uint64_t size = ImgCalcFormatLevelSize(format, dims, level);
        ASSERT(*offset + size <= bytes);
        MemCopy(levelBits[level], p + *offset, (size_t)size);
        *offset += size;
    }
}

}  // namespace

// The four outputs are written after the last check, so a refusal leaves them as they were.
bool ImgDdsProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                 uint32_t* levels, uint32_t* kind) {
    const uint8_t* p = (const uint8_t*)data;
    // The length is tested before the magic is read. Data shorter than 128 bytes is refused here
    // even if its header size would be 120.
    if (!data || bytes < sizeof(DdsHeader) || IImgLe32(p) != DDS_MAGIC)
        return false;
    DdsHeader h;
    // Works on a copy, so `data` may have any alignment.
    MemCopy(&h, p, sizeof h);
    // The pixels start at 4 + size: a size beyond the data would wrap the
    // offsets of the levels.
    if (h.size != OLD_HEADER_SIZE && (h.size < HEADER_SIZE || h.size > bytes - 4))
        return Refuse("header size", h.size);
    const uint32_t required = DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    if ((h.flags & required) != required)
        return Refuse("flags", h.flags);
    if ((h.flags & DDSD_MIPMAPCOUNT) && !h.mipMapCount)
        return Refuse("mip map count", 0);
    if (h.pixelFormat.size != sizeof(DdsPixelFormat))
        return Refuse("pixel format size", h.pixelFormat.size);
    // Refuses both mismatches: the flag with a zero code, and a code without the flag.
    if (!(h.pixelFormat.flags & DDPF_FOURCC) != !h.pixelFormat.fourCC)
        return Refuse("FourCC", h.pixelFormat.fourCC);
    uint32_t surface = IMG_DDS_PLAIN;
    // The cube bit wins when the volume bit is set too.
    if (h.caps2 & DDSCAPS2_CUBEMAP) {
        if ((h.caps2 & DDSCAPS2_ALL_FACES) != DDSCAPS2_ALL_FACES)
            return Refuse("cube map without all six faces", h.caps2);
        surface = IMG_DDS_CUBE;
    } else if (h.caps2 & DDSCAPS2_VOLUME) {
        surface = IMG_DDS_VOLUME;
    }
    const uint32_t found = FindFormat(h.pixelFormat);
    if (found == GR_FORMATS)
        return Refuse("pixel format", h.pixelFormat.flags);
    const Coord2u size = {h.width, h.height};
    const uint32_t faces = surface == IMG_DDS_CUBE ? CUBE_FACES : 1;
    if (!ImgMemCheckLimits(found, size, faces)) {
        LogMsgA(LOG_DIAGNOSTIC, "DDS file refused: %u x %u is outside the image size limit",
                size.x, size.y);
        return false;
    }
    uint32_t count = (h.flags & DDSD_MIPMAPCOUNT) ? h.mipMapCount : 1;
    const uint32_t full = ImgCalcLevelCount(size);
    // A 64 x 64 image that claims 30 levels gets 7.
    if (count > full)
        count = full;
    // As many whole levels as the data holds (of every face).
    const uint64_t start = 4 + (uint64_t)h.size;
    uint64_t total = 0;
    uint32_t fit = 0;
    for (uint32_t level = 0; level < count && level < MAX_LEVELS; ++level) {
        total += ImgCalcFormatLevelSize(found, size, level);
        // `total` is one face's sum. For 64 x 64 DXT5 cut to 5514 bytes, three levels end at 128 +
        // 5376 = 5504 and fit; the fourth would end at 5568, so fit stays 3.
        if (start + faces * total > bytes)
            break;
        fit = level + 1;
    }
    if (!fit)
        return Refuse("no whole level in the data", bytes);
    *format = found;
    *dims = size;
    *levels = fit;
    *kind = surface;
    return true;
}

void ImgDdsDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                  uint32_t levels, void* const* levelBits, const uint32_t* palette) {
    ASSERT(!palette);
    const uint8_t* p = (const uint8_t*)data;
    // Reads the size field again, at byte 4, so that a header of another length moves the pixel
    // start just as it did in the probe.
    uint64_t offset = 4 + (uint64_t)IImgLe32(p + 4);
    CopyLevels(p, bytes, &offset, format, dims, levels, levelBits);
}

void ImgDdsDecodeFaces(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                       uint32_t levels, void** const* faceLevelBits) {
    const uint8_t* p = (const uint8_t*)data;
    uint64_t offset = 4 + (uint64_t)IImgLe32(p + 4);
    for (uint32_t face = 0; face < CUBE_FACES; ++face)
        CopyLevels(p, bytes, &offset, format, dims, levels, faceLevelBits[face]);
}

int ImgDdsWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out) {
    (void)palette;
    ASSERT(out);
    ASSERT(format < GR_FORMATS);
    const uint32_t flags = ImgFmtClassify(format);
    // Leaves before `out` is touched, so a refused format adds no bytes.
    if (flags & IMG_FMT_PALETTED)
        return 0;
    ASSERT(levels && levels <= ImgCalcLevelCount(dims));
    uint64_t total = sizeof(DdsHeader);
    for (uint32_t level = 0; level < levels; ++level)
        total += ImgCalcFormatLevelSize(format, dims, level);
    // Existing contents of `out` are kept; the new file begins behind them.
    const uint32_t start = out->Count();
    ASSERT(start + total < MAX_ALLOC);

    // Zeroed so that depth, caps2 and the reserved fields are written as 0.
    DdsHeader h = {};
    h.magic = DDS_MAGIC;
    h.size = HEADER_SIZE;
    h.height = dims.y;
    h.width = dims.x;
    h.caps = DDSCAPS_TEXTURE;
    if (flags & IMG_FMT_COMPRESSED) {
        h.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_LINEARSIZE;
        h.pitchOrLinearSize = (uint32_t)ImgCalcFormatLevelSize(format, dims, 0);
    } else {
        h.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
        // Rows have no padding: 16 pixels of RGB 888 give 16 * 24 / 8 = 48.
        h.pitchOrLinearSize = (uint32_t)((uint64_t)dims.x * ImgFmtGetBitCount(format) / 8);
    }
    // A single level is written without a count; the probe takes a missing flag as 1.
    if (levels > 1) {
        h.flags |= DDSD_MIPMAPCOUNT;
        h.caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
        h.mipMapCount = levels;
    }
    DdsPixelFormat& pf = h.pixelFormat;
    pf.size = sizeof(DdsPixelFormat);
    if (flags & IMG_FMT_COMPRESSED) {
        ASSERT_TEXT(format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN,
                    "No valid case for switch variable 'format'");
        pf.flags = DDPF_FOURCC;
        pf.fourCC = s_imgddsFourCC[format - GR_FORMAT_DXT1];
    } else {
        const ImgFmtMasks masks = ImgFmtGetMasks(format);
        // Tested first because VU 88 has its own flag, which FindFormat looks for before it
        // compares masks.
        if (format == GR_FORMAT_VU_88) {
            pf.flags = DDPF_BUMPDUDV;
        } else if ((flags & IMG_FMT_ALPHA) && !(flags & (IMG_FMT_COLOR | IMG_FMT_LUMINANCE))) {
            pf.flags = DDPF_ALPHA;
        } else {
            // AL 8, for example, gets luminance and alpha: 0x20000 + 0x1 = 0x20001.
            pf.flags = (flags & IMG_FMT_COLOR ? (uint32_t)DDPF_RGB : 0u) |
                       (flags & IMG_FMT_ALPHA ? (uint32_t)DDPF_ALPHAPIXELS : 0u) |
                       (flags & IMG_FMT_LUMINANCE ? (uint32_t)DDPF_LUMINANCE : 0u);
        }
        pf.bitCount = ImgFmtGetBitCount(format);
        pf.redMask = masks.red;
        pf.greenMask = masks.green;
        pf.blueMask = masks.blue;
        pf.alphaMask = masks.alpha;
    }

    out->SetCount(start + (uint32_t)total, start + (uint32_t)total);
    // Taken after SetCount, since growing the array may move its storage.
    uint8_t* base = out->Ptr() + start;
    MemCopy(base, &h, sizeof h);
    uint64_t offset = sizeof h;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint64_t size = ImgCalcFormatLevelSize(format, dims, level);
        MemCopy(base + offset, levelBits[level], (size_t)size);
        offset += size;
    }
    return 1;
}
