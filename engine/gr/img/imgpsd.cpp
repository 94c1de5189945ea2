/*
 * Reads and writes the merged image of a PSD file, converting between the file's separate channel
 * planes and interleaved pixels. ImgPsdParseHeader does the checking for both the probe and the
 * decoder: it settles the pixel format and finds where the image data starts. The decoder then
 * either copies raw planes or unpacks coded rows, and the writer emits raw planes only.
 * ChannelByte gives the place of a channel within the pixel in both directions.
 */
#include "engine/gr/img/imgpsd.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/img/imgbytes_int.h"
#include "engine/gr/img/imgmem.h"

namespace {

constexpr uint32_t IMG_PSD_HEADER_BYTES = 26;
constexpr uint32_t MODE_GREYSCALE = 1;
constexpr uint32_t MODE_INDEXED = 2;
constexpr uint32_t MODE_RGB = 3;
constexpr uint32_t PSD_COMP_RAW = 0;
constexpr uint32_t PSD_COMP_RLE = 1;
// 768 bytes: 256 reds, then 256 greens, then 256 blues.
constexpr uint32_t COLOR_MODE_PALETTE = 0x300;

// Filled step by step while the header is parsed, so its fields count only when ImgPsdParseHeader
// has returned true.
struct ImgPsdHeader {
    uint32_t format;
    uint32_t channels;      // in the file
    uint32_t usedChannels;  // read into the pixel
    Coord2u dims;
    uint32_t compression;
    uint64_t imageData;  // offset of the planes or the row table
};

// Which byte of the pixel channel c of `used` goes to.
uint32_t ChannelByte(uint32_t c, uint32_t used) {
    // The file stores red, green, blue, alpha and the pixel holds blue first, so channels 0, 1, 2
    // go to bytes 2, 1, 0 and alpha stays at 3. A single channel is the whole pixel.
    return used == 1 ? 0 : c == 3 ? 3 : 2 - c;
}

bool ImgPsdRefuse(const char* why) {
    LogMsgA(LOG_DIAGNOSTIC, "PSD: %s", why);
    return false;
}

bool ImgPsdParseHeader(const uint8_t* p, uint32_t bytes, ImgPsdHeader* h) {
    // The null and length tests come first because the later ones read up to byte 23 of the
    // header.
    if (!p || bytes < IMG_PSD_HEADER_BYTES || std::memcmp(p, "8BPS", 4) != 0 || IImgBe16(p + 4) != 1 ||
        IImgBe16(p + 22) != 8)
        return false;
    h->channels = IImgBe16(p + 12);
    // The file stores the height, at 14, before the width, at 18.
    h->dims = Coord2u{IImgBe32(p + 18), IImgBe32(p + 14)};
    const uint32_t mode = IImgBe16(p + 24);
    if (mode == MODE_GREYSCALE && h->channels >= 1)
        h->format = GR_FORMAT_L_8;
    else if (mode == MODE_INDEXED && h->channels == 1)
        h->format = GR_FORMAT_P_8;
    else if (mode == MODE_RGB && h->channels == 3)
        h->format = GR_FORMAT_RGB_888;
    else if (mode == MODE_RGB && h->channels >= 4)
        h->format = GR_FORMAT_ARGB_8888;
    else
        return false;

    // Colour mode data, image resources, layer and mask information. The
    // last starts with the layer information: its length and the signed
    // layer count.
    int32_t layerCount = 0;
    // 64 bits wide so that a section length cannot wrap it: 26 + 4 + 0xFFFFFFFC would come back to
    // 26 in 32 bits and pass the next bounds check.
    uint64_t offset = IMG_PSD_HEADER_BYTES;
    for (int section = 0; section < 3; ++section) {
        if (offset + 4 > bytes)
            return ImgPsdRefuse("a section length passes the file end");
        const uint32_t length = IImgBe32(p + offset);
        // The decoder reads the palette at fixed offsets 30 to 797 and relies on this exact
        // length.
        if (section == 0 && h->format == GR_FORMAT_P_8 && length != COLOR_MODE_PALETTE)
            return ImgPsdRefuse("an indexed image without a 768-byte palette");
        // Past the section length come the 4-byte length of the layer information and then the
        // count, hence offset + 8. The information must hold at least the 2 bytes of the count.
        // The cast makes 0xFFFF a count of -1.
        if (section == 2 && length >= 6 && offset + 10 <= bytes && IImgBe32(p + offset + 4) >= 2)
            layerCount = (int16_t)IImgBe16(p + offset + 8);
        offset += 4 + (uint64_t)length;
    }
    // The loop checks a section's end only when it reads the next length, so the third section is
    // checked here, along with the 2 bytes of the compression.
    if (offset + 2 > bytes)
        return ImgPsdRefuse("a section passes the file end");
    // A negative layer count marks the first channel after the colours as
    // the merged image's transparency; a file without layers (as this
    // library writes them) is read the same way. Behind layers the further
    // channels are saved selections and masks, and the image is opaque.
    if (h->format == GR_FORMAT_ARGB_8888 && layerCount > 0)
        h->format = GR_FORMAT_RGB_888;
    // Must follow the change of format above: a four-channel file behind layers uses three.
    h->usedChannels = ImgFmtGetBitCount(h->format) / 8;
    if (!ImgMemCheckLimits(h->format, h->dims, 1)) {
        LogMsgA(LOG_DIAGNOSTIC, "PSD: image of %u x %u is beyond the size limit", h->dims.x,
                h->dims.y);
        return false;
    }
    h->compression = IImgBe16(p + offset);
    h->imageData = offset + 2;
    const uint64_t plane = (uint64_t)h->dims.x * h->dims.y;
    if (h->compression == PSD_COMP_RAW) {
        // Only the channels that are used have to be present; further planes may be cut off.
        if (h->imageData + plane * h->usedChannels > bytes)
            return ImgPsdRefuse("the planes pass the file end");
    } else if (h->compression == PSD_COMP_RLE) {
        // The table has a 2-byte count for each row of each channel in the file, used or not.
        // Whether the coded rows themselves fit is left to the decoder.
        if (h->imageData + 2 * (uint64_t)h->channels * h->dims.y > bytes)
            return ImgPsdRefuse("the row table passes the file end");
    } else {
        return ImgPsdRefuse("an unknown compression");
    }
    return true;
}

// PackBits-decodes `count` bytes at `source` into `width` bytes of one
// channel's row (every `stride` bytes of dest); output past the row is
// dropped. Header byte 128 is no operation.
void UnpackRow(const uint8_t* source, uint32_t count, uint8_t* dest, uint32_t width,
               uint32_t stride) {
    uint32_t in = 0, x = 0;
    while (in < count) {
        // A header below 128 announces h + 1 literal bytes, one above 128 announces 257 - h copies
        // of the next byte: 1 means two literals, 0xFD four copies.
        const uint32_t h = source[in++];
        if (h < 128) {
            // Literals beyond the row are still consumed, so that the next header byte is found in
            // the right place.
            for (uint32_t i = 0; i <= h && in < count; ++i, ++in) {
                if (x < width)
                    dest[(uint64_t)x++ * stride] = source[in];
            }
        } else if (h > 128) {
            if (in >= count)
                break;
            const uint8_t value = source[in++];
            for (uint32_t i = 0; i < 257 - h && x < width; ++i)
                dest[(uint64_t)x++ * stride] = value;
        }
    }
}

}  // namespace

bool ImgPsdProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                 uint32_t* levels) {
    ImgPsdHeader h;
    if (!ImgPsdParseHeader((const uint8_t*)data, bytes, &h))
        return false;
    *format = h.format;
    *dims = h.dims;
    *levels = 1;
    return true;
}

void ImgPsdDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                  uint32_t levels, void* const* levelBits, uint32_t* palette) {
    ASSERT(levels == 1);
    const uint8_t* p = (const uint8_t*)data;
    ImgPsdHeader h;
    // The probe keeps nothing between calls, so the header is parsed again to find the compression
    // and the data offset.
    const bool parsed = ImgPsdParseHeader(p, bytes, &h);
    ASSERT(parsed && h.format == format && h.dims.x == dims.x && h.dims.y == dims.y);
    (void)parsed;

    if (palette) {
        // The three colour tables start at 30, 286 and 542, right after the header and the
        // section's length. For the other formats the entries become opaque black.
        for (uint32_t i = 0; i < 256; ++i) {
            palette[i] = format == GR_FORMAT_P_8 ? 0xFF000000 | (uint32_t)p[30 + i] << 16 |
                                                       (uint32_t)p[286 + i] << 8 | p[542 + i]
                                                 : 0xFF000000;
        }
    }
    uint8_t* level = (uint8_t*)levelBits[0];
    const uint32_t pixelBytes = ImgFmtGetBitCount(format) / 8;
    const uint64_t plane = (uint64_t)dims.x * dims.y;
    // Clears the level first, because coded rows may end early or be missing; those pixels then
    // read 0.
    std::memset(level, 0, plane * pixelBytes);
    if (h.compression == PSD_COMP_RAW) {
        for (uint32_t c = 0; c < h.usedChannels; ++c) {
            const uint8_t* source = p + h.imageData + plane * c;
            uint8_t* dest = level + ChannelByte(c, h.usedChannels);
            for (uint64_t i = 0; i < plane; ++i)
                dest[i * pixelBytes] = source[i];
        }
        return;
    }
    const uint8_t* table = p + h.imageData;
    // Skips the counts of all channels in the file, including the unread ones: five channels of
    // two rows make 20 bytes.
    uint64_t offset = h.imageData + 2 * (uint64_t)h.channels * dims.y;
    for (uint32_t c = 0; c < h.usedChannels; ++c) {
        uint8_t* dest = level + ChannelByte(c, h.usedChannels);
        for (uint32_t y = 0; y < dims.y; ++y) {
            const uint32_t count = IImgBe16(table + 2 * ((uint64_t)c * dims.y + y));
            if (offset + count > bytes) {
                LogMsgA(LOG_DIAGNOSTIC, "PSD: coded rows pass the file end");
                return;
            }
            UnpackRow(p + offset, count, dest + (uint64_t)y * dims.x * pixelBytes, dims.x,
                      pixelBytes);
            // Advances by the count in the table, not by what UnpackRow made of it, so one bad row
            // does not shift those after it.
            offset += count;
        }
    }
}

int ImgPsdWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out) {
    ASSERT(out);
    uint32_t mode;
    switch (format) {
    case GR_FORMAT_ARGB_8888:
    case GR_FORMAT_RGB_888: mode = MODE_RGB; break;
    case GR_FORMAT_L_8: mode = MODE_GREYSCALE; break;
    case GR_FORMAT_P_8: mode = MODE_INDEXED; break;
    default: return 0;
    }
    if (levels != 1)
        return 0;
    ASSERT(format != GR_FORMAT_P_8 || palette);
    const uint32_t channels = ImgFmtGetBitCount(format) / 8;
    const uint64_t plane = (uint64_t)dims.x * dims.y;
    const uint32_t paletteBytes = format == GR_FORMAT_P_8 ? 768 : 0;
    // The 40 bytes are the 26-byte header, three 4-byte section lengths and the 2-byte
    // compression. The size is computed in 64 bits and checked against the limit before it is
    // narrowed for SetCount.
    const uint64_t size = 40 + plane * channels + paletteBytes;
    if (size > IMG_MAX_WRITE_BYTES)
        return 0;
    out->SetCount((uint32_t)size, (uint32_t)size);
    uint8_t* p = out->Ptr();
    // The planes are left out of the clearing, since the loops at the end write each of their
    // bytes.
    std::memset(p, 0, 40 + paletteBytes);
    std::memcpy(p, "8BPS", 4);
    IImgPutBe16(p + 4, 1);
    IImgPutBe16(p + 12, channels);
    IImgPutBe32(p + 14, dims.y);
    IImgPutBe32(p + 18, dims.x);
    IImgPutBe16(p + 22, 8);
    IImgPutBe16(p + 24, mode);
    IImgPutBe32(p + 26, paletteBytes);
    // Runs 256 times for P 8 and not at all otherwise, so palette may be null for the other
    // formats. The alpha of the entries is not stored.
    for (uint32_t i = 0; i < paletteBytes / 3; ++i) {
        p[30 + i] = (uint8_t)(palette[i] >> 16);
        p[286 + i] = (uint8_t)(palette[i] >> 8);
        p[542 + i] = (uint8_t)palette[i];
    }
    // Image resources, layers and compression (raw) stay 0.
    uint8_t* planes = p + 40 + paletteBytes;
    const uint8_t* level = (const uint8_t*)levelBits[0];
    for (uint32_t c = 0; c < channels; ++c) {
        const uint8_t* source = level + ChannelByte(c, channels);
        for (uint64_t i = 0; i < plane; ++i)
            planes[plane * c + i] = source[i * channels];
    }
    return 1;
}
