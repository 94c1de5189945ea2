/*
 * Reads and writes TGA images, and also writes a bare dump of the pixels. ImgTgaParseHeader does
 * the checking for reading: it validates the header, picks the pixel format and finds where the
 * pixel data starts and ends. ImgTgaProbe reports that result so the caller can provide buffers,
 * and ImgTgaDecode parses the same bytes again, then passes stored pixels to a Placer that puts
 * them in top-down, left-to-right order. ImgTgaWrite goes the other way, trying run-length coding
 * first and falling back to plain rows. No state is kept between calls.
 */
#include "engine/gr/img/imgtga.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/img/imgbytes_int.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpal.h"

namespace {

constexpr uint32_t IMG_TGA_HEADER_BYTES = 18;
// Two 32-bit offsets, extension area then developer area, followed by the 18 signature bytes.
constexpr uint32_t FOOTER_BYTES = 26;
constexpr char IMG_TGA_SIGNATURE[] = "TRUEVISION-XFILE.";  // 18 bytes with its 0
// The low three bits of header byte 2 hold one of the next three values, and TYPE_RLE is a flag on
// top of them: 10 is run-length coded true colour.
constexpr uint32_t TYPE_MAPPED = 1;
constexpr uint32_t TYPE_TRUE_COLOR = 2;
constexpr uint32_t TYPE_GREY = 3;
constexpr uint32_t TYPE_RLE = 8;
constexpr uint32_t DESC_RIGHT_TO_LEFT = 0x10;
constexpr uint32_t DESC_TOP_DOWN = 0x20;

// Meaningful only after ImgTgaParseHeader has returned true, since a rejected file can leave it
// half filled. Offsets count from the start of the file.
struct ImgTgaHeader {
    uint32_t format;
    Coord2u dims;
    uint32_t descriptor;
    bool rle;
    uint64_t pixels;    // offset of the pixel data
    uint64_t dataEnd;   // where the pixel data ends at the latest
    // The palette index that the first stored map entry belongs to; the entries before it are not
    // in the file.
    uint32_t mapFirst;
    uint32_t mapLength;  // 0 when there is no map
    uint32_t mapEntryBits;
};

// Compares the last 18 bytes, the closing 0 included, with lower-case letters accepted as upper
// case.
bool HasFooter(const uint8_t* p, uint32_t bytes) {
    if (bytes <= FOOTER_BYTES)
        return false;
    const uint8_t* s = p + bytes - sizeof IMG_TGA_SIGNATURE;
    for (uint32_t i = 0; i < sizeof IMG_TGA_SIGNATURE; ++i) {
        uint8_t c = s[i];
        if (c >= 'a' && c <= 'z')
            c = (uint8_t)(c - 'a' + 'A');
        if (c != (uint8_t)IMG_TGA_SIGNATURE[i])
            return false;
    }
    return true;
}

bool ImgTgaParseHeader(const uint8_t* p, uint32_t bytes, ImgTgaHeader* h) {
    if (!p || bytes < IMG_TGA_HEADER_BYTES)
        return false;
    const uint32_t idLength = p[0], mapType = p[1], type = p[2] & 7, depth = p[16];
    h->descriptor = p[17];
    h->rle = (p[2] & TYPE_RLE) != 0;
    // Any bit beside the type and the run-length flag marks a coding that the decoder does not
    // handle.
    if (p[2] & ~(TYPE_RLE | 7))
        return false;
    const bool mapped = (mapType & 1) != 0;
    if (type == TYPE_MAPPED) {
        if (!mapped || depth != 8)
            return false;
    } else if (type == TYPE_TRUE_COLOR) {
        if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
            return false;
    } else if (type == TYPE_GREY) {
        if (depth != 8)
            return false;
    } else {
        return false;
    }
    // The descriptor's low four bits count the alpha bits. Depths 15, 16 and 24 may declare at
    // most one, depths 8 and 32 up to eight.
    const uint32_t alphaBits = h->descriptor & 0xF;
    if (alphaBits > depth || alphaBits > 8 ||
        ((depth == 15 || depth == 16 || depth == 24) && alphaBits > 1))
        return false;
    h->mapFirst = IImgLe16(p + 3);
    h->mapLength = 0;
    h->mapEntryBits = p[7];
    if (mapped) {
        h->mapLength = IImgLe16(p + 5);
        // The decoder fills a palette of 256 entries, so the map's range has to end within it:
        // first 16 with length 240 passes, length 241 does not.
        if (!h->mapLength || h->mapFirst + h->mapLength > 256 ||
            (h->mapEntryBits != 15 && h->mapEntryBits != 16 && h->mapEntryBits != 24 &&
             h->mapEntryBits != 32))
            return false;
    }
    h->dims = Coord2u{IImgLe16(p + 12), IImgLe16(p + 14)};
    // A true-colour or grey file may carry a map too, and its bytes must be skipped to reach the
    // pixels. Entries take whole bytes, so 15 bits occupy 2.
    const uint64_t mapBytes = (uint64_t)h->mapLength * ((h->mapEntryBits + 7) / 8);
    h->pixels = IMG_TGA_HEADER_BYTES + idLength + mapBytes;
    // The least the file must hold. Plain pixels have a known size and must all be present; the
    // length of run-length data shows only while decoding, so there the minimum stops at the first
    // packet.
    uint64_t minimum = h->pixels;
    if (!h->rle)
        minimum += (uint64_t)h->dims.x * h->dims.y * ((depth + 7) / 8);
    if (bytes < minimum)
        return false;
    h->dataEnd = bytes;
    if (HasFooter(p, bytes)) {
        // An offset of 0 means the area is absent. One that is present may not start before the
        // minimum, and the pixel data ends at the earliest of the areas and the footer: in a
        // 1000-byte file with the extension at 900 and no developer area, dataEnd is 900 rather
        // than 974.
        const uint32_t extension = IImgLe32(p + bytes - FOOTER_BYTES),
                       developer = IImgLe32(p + bytes - FOOTER_BYTES + 4);
        if (bytes < minimum + FOOTER_BYTES || extension > bytes || developer > bytes ||
            (extension && extension < minimum) || (developer && developer < minimum))
            return false;
        h->dataEnd = bytes - FOOTER_BYTES;
        if (extension && extension < h->dataEnd)
            h->dataEnd = extension;
        if (developer && developer < h->dataEnd)
            h->dataEnd = developer;
    }
    // Order matters here: mapped images also have depth 8 and must be taken out before the test
    // that tells alpha from grey. The last branch is depth 32, which becomes ARGB 8888 whatever
    // alpha count it declares.
    if (type == TYPE_MAPPED)
        h->format = GR_FORMAT_P_8;
    else if (depth == 8)
        h->format = alphaBits == 8 ? GR_FORMAT_A_8 : GR_FORMAT_L_8;
    else if (depth == 16 && alphaBits == 1)
        h->format = GR_FORMAT_ARGB_1555;
    else if (depth == 15 || depth == 16)
        h->format = GR_FORMAT_RGB_555;
    else if (depth == 24)
        h->format = GR_FORMAT_RGB_888;
    else
        h->format = GR_FORMAT_ARGB_8888;
    if (!ImgMemCheckLimits(h->format, h->dims, 1)) {
        LogMsgA(LOG_DIAGNOSTIC, "TGA: image of %u x %u is beyond the size limit", h->dims.x,
                h->dims.y);
        return false;
    }
    return true;
}

// Repeats the top bits in the low ones so that the full range is reached: 31 becomes 255 and 16
// becomes 132, where a plain shift would stop at 248.
uint32_t Widen5(uint32_t v) {
    return v << 3 | v >> 2;
}

// A colour map entry as ARGB 8888. Bit 15 of a 16-bit entry is alpha only
// when the descriptor declares alpha bits: many writers leave it clear in
// files of opaque colours.
uint32_t MapEntry(const uint8_t* e, uint32_t bits, bool alphaBit) {
    switch (bits) {
    case 15:
    case 16: {
        const uint32_t v = IImgLe16(e);
        const uint32_t alpha = bits == 15 || !alphaBit || (v & 0x8000) ? 0xFF000000 : 0;
        return alpha | Widen5(v >> 10 & 31) << 16 | Widen5(v >> 5 & 31) << 8 | Widen5(v & 31);
    }
    case 24: return 0xFF000000 | e[2] << 16 | e[1] << 8 | e[0];
    // A 32-bit entry keeps its own alpha byte even when the descriptor declares no alpha bits.
    default: return IImgLe32(e);
    }
}

// Places the pixels in stored order: stored pixel i goes to its place by the
// descriptor's orientation bits.
class Placer {
public:
    Placer(uint8_t* level, const ImgTgaHeader& h, uint32_t pixelBytes)
        : m_level(level), m_w(h.dims.x), m_h(h.dims.y), m_bytes(pixelBytes),
          m_topDown((h.descriptor & DESC_TOP_DOWN) != 0),
          m_rightToLeft((h.descriptor & DESC_RIGHT_TO_LEFT) != 0) {}

    bool Done() const { return m_index >= (uint64_t)m_w * m_h; }

    // Must not be called once Done is true, or the row lies outside the image. In a 4 x 4
    // bottom-up image stored pixel 5 is row 1, column 1, and lands at y = 2, x = 1.
    void Put(const uint8_t* pixel) {
        const uint64_t row = m_index / m_w, column = m_index % m_w;
        const uint64_t y = m_topDown ? row : m_h - 1 - row;
        const uint64_t x = m_rightToLeft ? m_w - 1 - column : column;
        std::memcpy(m_level + (y * m_w + x) * m_bytes, pixel, m_bytes);
        ++m_index;
    }

private:
    uint8_t* m_level;
    uint32_t m_w;
    uint32_t m_h;
    uint32_t m_bytes;
    bool m_topDown;
    bool m_rightToLeft;
    uint64_t m_index = 0;
};

// Run-length coding of the pixels (bottom row first) into at most `limit`
// bytes at dest; the coded length, or 0 when it does not fit.
uint64_t ImgTgaEncodeRle(const uint8_t* level, const Coord2u& dims, uint32_t pixelBytes, uint8_t* dest,
                   uint64_t limit) {
    const uint64_t total = (uint64_t)dims.x * dims.y;
    // Maps a stored index to its place in the top-down level, so that runs are found in file order
    // and may continue from one row into the next.
    auto pixelAt = [&](uint64_t i) {
        const uint64_t row = i / dims.x, column = i % dims.x;
        return level + ((dims.y - 1 - row) * dims.x + column) * pixelBytes;
    };
    uint64_t out = 0, open = UINT64_MAX;  // header offset of the open stored packet
    for (uint64_t i = 0; i < total;) {
        const uint8_t* pixel = pixelAt(i);
        // Counts the repeats after the first pixel, which is also how the packet header stores
        // them. At most 127 fit, so 300 equal pixels become packets of 128, 128 and 44.
        uint32_t count = 0;
        while (count < 127 && i + 1 + count < total &&
               !std::memcmp(pixelAt(i + 1 + count), pixel, pixelBytes))
            ++count;
        if (count) {
            if (out + 1 + pixelBytes > limit)
                return 0;
            dest[out++] = (uint8_t)(0x80 | count);
            std::memcpy(dest + out, pixel, pixelBytes);
            out += pixelBytes;
            // A run closes the stored packet, because later single pixels must follow the run and
            // can no longer extend a header that lies before it.
            open = UINT64_MAX;
            i += count + 1;
        } else {
            // A stored packet's header also holds its count less one, so 127 means 128 pixels and
            // the packet is full.
            if (open == UINT64_MAX || dest[open] == 127) {
                if (out + 1 > limit)
                    return 0;
                open = out;
                dest[out++] = 0;
            } else {
                ++dest[open];
            }
            if (out + pixelBytes > limit)
                return 0;
            std::memcpy(dest + out, pixel, pixelBytes);
            out += pixelBytes;
            ++i;
        }
    }
    return out;
}

}  // namespace

// Leaves the three outputs untouched when the header is rejected.
bool ImgTgaProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                 uint32_t* levels) {
    ImgTgaHeader h;
    if (!ImgTgaParseHeader((const uint8_t*)data, bytes, &h))
        return false;
    *format = h.format;
    *dims = h.dims;
    *levels = 1;
    return true;
}

// Format and dimensions must be those ImgTgaProbe gave for the same bytes, as the caller sized the
// level from them.
void ImgTgaDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                  uint32_t levels, void* const* levelBits, uint32_t* palette) {
    ASSERT(levels == 1);
    const uint8_t* p = (const uint8_t*)data;
    ImgTgaHeader h;
    const bool parsed = ImgTgaParseHeader(p, bytes, &h);
    ASSERT(parsed && h.format == format && h.dims.x == dims.x && h.dims.y == dims.y);
    (void)parsed;

    if (palette) {
        const uint32_t entryBytes = (h.mapEntryBits + 7) / 8;
        const uint8_t* map = p + IMG_TGA_HEADER_BYTES + p[0];
        for (uint32_t i = 0; i < 256; ++i) {
            // The map follows the ID field, whose length is header byte 0. Indices the map does
            // not cover become opaque black.
            palette[i] = h.mapLength && i >= h.mapFirst && i < h.mapFirst + h.mapLength
                             ? MapEntry(map + (i - h.mapFirst) * entryBytes, h.mapEntryBits,
                                        (h.descriptor & 0xF) != 0)
                             : 0xFF000000;
        }
    }
    uint8_t* level = (uint8_t*)levelBits[0];
    const uint32_t pixelBytes = ImgFmtGetBitCount(format) / 8;
    // Data that ends early makes the loops below stop without an error, and the pixels not reached
    // then stay zero.
    std::memset(level, 0, (uint64_t)dims.x * dims.y * pixelBytes);
    Placer placer(level, h, pixelBytes);
    uint64_t pos = h.pixels;
    const uint64_t end = h.dataEnd;
    if (!h.rle) {
        while (!placer.Done() && pos + pixelBytes <= end) {
            placer.Put(p + pos);
            pos += pixelBytes;
        }
        return;
    }
    while (!placer.Done()) {
        // At the end of the data a header of 0 stands in, a stored packet of one pixel, whose size
        // check then ends the decode. Otherwise 0x83 repeats one pixel four times and 0x03 is
        // followed by four pixels.
        const uint32_t header = pos < end ? p[pos] : 0;
        ++pos;
        const uint32_t count = (header & 0x7F) + 1;
        if (header & 0x80) {
            if (pos + pixelBytes > end)
                return;
            // The Done test cuts a packet that runs on past the last pixel, which would otherwise
            // write outside the level.
            for (uint32_t i = 0; i < count && !placer.Done(); ++i)
                placer.Put(p + pos);
            pos += pixelBytes;
        } else {
            for (uint32_t i = 0; i < count && !placer.Done(); ++i) {
                if (pos + pixelBytes > end)
                    return;
                placer.Put(p + pos);
                pos += pixelBytes;
            }
        }
    }
}

int ImgTgaWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out) {
    ASSERT(out);
    uint32_t type, alphaBits = 0;
    switch (format) {
    case GR_FORMAT_ARGB_8888: type = TYPE_TRUE_COLOR; alphaBits = 8; break;
    case GR_FORMAT_ARGB_1555: type = TYPE_TRUE_COLOR; alphaBits = 1; break;
    case GR_FORMAT_RGB_888:
    case GR_FORMAT_RGB_555: type = TYPE_TRUE_COLOR; break;
    case GR_FORMAT_L_8: type = TYPE_GREY; break;
    case GR_FORMAT_A_8: type = TYPE_GREY; alphaBits = 8; break;
    case GR_FORMAT_P_8: type = TYPE_MAPPED; alphaBits = 8; break;
    default: return 0;
    }
    // The header holds one image, with 16 bits for each side.
    if (levels != 1 || dims.x > 0xFFFF || dims.y > 0xFFFF)
        return 0;
    ASSERT(type != TYPE_MAPPED || palette);
    const uint32_t pixelBytes = ImgFmtGetBitCount(format) / 8;
    // Map entries drop to three bytes when no palette colour needs alpha; MapEntry reads those
    // back as opaque.
    const uint32_t entryBytes = type == TYPE_MAPPED ? (ImgPalHasAlpha(palette) ? 4 : 3) : 0;
    const uint32_t mapBytes = entryBytes * 256;
    const uint64_t pixelData = (uint64_t)dims.x * dims.y * pixelBytes;
    // The size with plain pixels, which is the largest the file can get, since coded data is kept
    // only when shorter. The buffer is allocated once at this size and cut at the end.
    const uint64_t size = IMG_TGA_HEADER_BYTES + mapBytes + pixelData + FOOTER_BYTES;
    if (size > IMG_MAX_WRITE_BYTES)
        return 0;
    out->SetCount((uint32_t)size, (uint32_t)size);
    uint8_t* p = out->Ptr();
    std::memset(p, 0, IMG_TGA_HEADER_BYTES);
    p[2] = (uint8_t)type;
    if (type == TYPE_MAPPED) {
        p[1] = 1;
        IImgPutLe16(p + 5, 256);
        p[7] = (uint8_t)(entryBytes * 8);
        for (uint32_t i = 0; i < 256; ++i) {
            uint8_t* e = p + IMG_TGA_HEADER_BYTES + i * entryBytes;
            e[0] = (uint8_t)palette[i];
            e[1] = (uint8_t)(palette[i] >> 8);
            e[2] = (uint8_t)(palette[i] >> 16);
            if (entryBytes == 4)
                e[3] = (uint8_t)(palette[i] >> 24);
        }
    }
    IImgPutLe16(p + 12, dims.x);
    IImgPutLe16(p + 14, dims.y);
    p[16] = (uint8_t)(pixelBytes * 8);
    p[17] = (uint8_t)alphaBits;
    uint8_t* pixels = p + IMG_TGA_HEADER_BYTES + mapBytes;
    const uint8_t* level = (const uint8_t*)levelBits[0];
    // A failed attempt may leave partial packets in the buffer, but the plain copy below
    // overwrites the whole pixel area.
    uint64_t length = ImgTgaEncodeRle(level, dims, pixelBytes, pixels, pixelData);
    if (length && length < pixelData) {
        p[2] |= TYPE_RLE;
    } else {
        const uint64_t line = (uint64_t)dims.x * pixelBytes;
        // The descriptor sets neither orientation bit, so rows go out bottom first, the order the
        // run-length coder uses as well.
        for (uint32_t y = 0; y < dims.y; ++y)
            std::memcpy(pixels + line * y, level + line * (dims.y - 1 - y), line);
        length = pixelData;
    }
    // Both offsets stay 0, which the parser reads as no extension and no developer area; the
    // signature starts after these 8 bytes.
    uint8_t* footer = pixels + length;
    std::memset(footer, 0, FOOTER_BYTES);
    std::memcpy(footer + 8, IMG_TGA_SIGNATURE, sizeof IMG_TGA_SIGNATURE);
    out->Truncate((uint32_t)(IMG_TGA_HEADER_BYTES + mapBytes + length + FOOTER_BYTES));
    return 1;
}

// The output is the level's bytes with no header, so a reader must know format and dimensions from
// elsewhere. Paletted formats are refused, as their indices would mean nothing without the
// palette.
int ImgRawWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out) {
    (void)palette;
    ASSERT(out);
    if (levels != 1 || (ImgFmtClassify(format) & IMG_FMT_PALETTED))
        return 0;
    const uint64_t size = ImgCalcFormatLevelSize(format, dims, 0);
    if (size > IMG_MAX_WRITE_BYTES)
        return 0;
    out->SetCount((uint32_t)size, (uint32_t)size);
    std::memcpy(out->Ptr(), levelBits[0], size);
    return 1;
}
