/*
 * Recognises, decodes and encodes BMP images, translating between the file's bottom-up, padded
 * rows and tightly packed levels whose first row is the top one. Probing and decoding both go
 * through ParseHeader, and no state is kept between the two calls, so the decoder needs the same
 * bytes, and the format and size, that the probe reported. Pixels are then either copied row by
 * row or run through RleDecoder. Both writers share one routine, which uses run-length coding only
 * when it is asked for, the format is P 8 and the result is smaller than the plain file.
 */
#include "engine/gr/img/imgbmp.h"

#include <cstring>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/img/imgbytes_int.h"
#include "engine/gr/img/imgmem.h"

namespace {

constexpr uint32_t SIGNATURE = 0x4D42;  // "BM"
constexpr uint32_t FILE_HEADER_BYTES = 14;
constexpr uint32_t HEADER_BYTES = 54;  // file header and a 40-byte info header
constexpr uint32_t RGB_ALIGNMENT = 4;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_BITFIELDS = 3;
constexpr uint32_t PALETTE_ENTRIES = 256;
constexpr uint32_t PALETTE_OFFSET = HEADER_BYTES;
constexpr uint32_t IMAGE_OFFSET_COMPRESSED = HEADER_BYTES + PALETTE_ENTRIES * 4;  // 1078

// What the probe learnt from the headers.
struct Header {
    uint32_t format;
    uint32_t width;
    uint32_t height;
    // Size of a pixel in the file; it can exceed the bit count of `format`, in which case the
    // decoder drops the upper bytes of each pixel.
    uint32_t bitCount;
    uint32_t compression;  // BI_RGB for info headers shorter than 40 bytes
    uint32_t infoSize;
    // Not above the file length once ParseHeader has returned true, so the decoder can subtract it
    // from the length without wrapping.
    uint32_t offsetBits;
    uint32_t maskBytes;  // c: masks counted as part of the headers
};

// Length of a file row, first rounded up to whole bytes and then to a multiple of 4. For 24 bits
// and width 5: 120 bits are 15 bytes, padded to 16. The product is taken in 64 bits so that a
// large width does not wrap.
uint64_t RowBytes(uint32_t bitCount, uint32_t width) {
    const uint64_t bytes = ((uint64_t)bitCount * width + 7) / 8;
    return (bytes + RGB_ALIGNMENT - 1) / RGB_ALIGNMENT * RGB_ALIGNMENT;
}

// Reads and checks the headers. A file with the signature that is refused
// for its content is logged.
bool ParseHeader(const uint8_t* p, uint32_t bytes, Header* h) {
    // All fixed-offset reads below, up to the one at 46, rely on these 54 bytes being present,
    // even when the info header claims to be shorter.
    if (!p || bytes < HEADER_BYTES || IImgLe16(p) != SIGNATURE)
        return false;
    h->infoSize = IImgLe32(p + 14);
    h->offsetBits = IImgLe32(p + 10);
    h->bitCount = IImgLe16(p + 28);
    const uint32_t fileSize = IImgLe32(p + 2), planes = IImgLe16(p + 26);
    // The stored file size must match the buffer exactly. The offset is compared in 64 bits
    // because infoSize + 14 could wrap in 32.
    if (h->infoSize < 16 || h->infoSize > bytes || fileSize != bytes || IImgLe32(p + 6) != 0 ||
        (uint64_t)h->offsetBits < (uint64_t)h->infoSize + FILE_HEADER_BYTES || planes != 1)
        return false;
    if (h->bitCount != 8 && h->bitCount != 16 && h->bitCount != 24 && h->bitCount != 32)
        return false;
    const int32_t width = (int32_t)IImgLe32(p + 18), height = (int32_t)IImgLe32(p + 22);
    h->compression = h->infoSize >= 40 ? IImgLe32(p + 30) : BI_RGB;
    if (h->compression != BI_RGB && h->compression != BI_BITFIELDS &&
        !(h->compression == BI_RLE8 && h->bitCount == 8))
        return false;
    const uint32_t imageSize = IImgLe32(p + 34), coloursUsed = IImgLe32(p + 46);

    h->maskBytes = 0;
    // The three masks occupy bytes 54 to 65, hence the 66. They sit there both when they follow a
    // 40-byte info header and when they are part of a longer one.
    if (h->compression == BI_BITFIELDS && bytes >= 66) {
        ImgFmtMasks masks = {IImgLe32(p + 62), IImgLe32(p + 58), IImgLe32(p + 54), 0};
        if (h->infoSize >= 56) {
            if (bytes < 70)
                return false;
            masks.alpha = IImgLe32(p + 66);
        }
        // Zero masks with a colour count mark an 8-bit image as paletted; any other combination
        // has to match a known format by its masks.
        if (h->bitCount == 8 && coloursUsed && !masks.blue && !masks.green && !masks.red &&
            !masks.alpha)
            h->format = GR_FORMAT_P_8;
        else
            h->format = ImgFmtFindByMasks(masks, false);
        // The decoder copies the format's bytes out of each file pixel, so a format wider than the
        // file pixel would make it read into the next one.
        if (h->format == GR_FORMATS || ImgFmtGetBitCount(h->format) > h->bitCount)
            return false;
        // A 40-byte info header does not count the 12 mask bytes in its own size, so they are
        // added when locating the palette. Longer headers already include them in infoSize.
        if (h->infoSize == 40)
            h->maskBytes = 12;
    } else {
        // 32-bit pixels without masks are also reported as RGB 888: the decoder keeps the first
        // three bytes of each four.
        h->format = h->bitCount == 8    ? GR_FORMAT_P_8
                    : h->bitCount == 16 ? GR_FORMAT_RGB_555
                                        : GR_FORMAT_RGB_888;
    }
    // The palette must fit between the headers and the pixels. With offset 1078 and a 40-byte info
    // header the gap is 1078 - 54 = 1024, just enough for 256 entries of 4 bytes. The arithmetic
    // is signed because maskBytes can push the gap below zero.
    if (h->format == GR_FORMAT_P_8) {
        const int64_t gap =
            (int64_t)h->offsetBits - ((int64_t)h->infoSize + FILE_HEADER_BYTES + h->maskBytes);
        if (h->infoSize < 40 || gap < (int64_t)coloursUsed * 4)
            return false;
    }

    if (height < 0) {
        LogMsgA(LOG_DIAGNOSTIC, "BMP: top-down image (height %d) is not read", height);
        return false;
    }
    h->width = (uint32_t)width;
    h->height = (uint32_t)height;
    if ((uint64_t)h->offsetBits + imageSize > bytes) {
        LogMsgA(LOG_DIAGNOSTIC, "BMP: pixel data at %u, %u bytes, passes the file end (%u bytes)",
                h->offsetBits, imageSize, bytes);
        return false;
    }
    // A zero image size is let through, and so is any size for BI_RLE8, whose length does not
    // follow from the dimensions. The decoder therefore does its own bounds checks against the
    // file end.
    if (h->compression != BI_RLE8 && imageSize &&
        imageSize < (uint64_t)h->height * RowBytes(h->bitCount, h->width)) {
        LogMsgA(LOG_DIAGNOSTIC, "BMP: image size %u is short of %u rows", imageSize, h->height);
        return false;
    }
    if (!ImgMemCheckLimits(h->format, Coord2u{h->width, h->height}, 1)) {
        LogMsgA(LOG_DIAGNOSTIC, "BMP: image of %u x %u is beyond the size limit", h->width,
                h->height);
        return false;
    }
    return true;
}

// Run-length decoding of BI_RLE8 data into a P 8 level.
class RleDecoder {
public:
    RleDecoder(const uint8_t* data, uint64_t bytes, uint8_t* level, uint32_t width,
               uint32_t height)
        : m_data(data), m_bytes(bytes), m_level(level), m_width(width), m_height(height) {}

    // Reads byte pairs: a non-zero first byte is a repeat count, a zero one introduces an escape.
    // Past the end of the data Next() yields zeros, which read as end-of-line escapes, so a
    // truncated stream still advances through the remaining rows, fills them with 255 and
    // terminates.
    void Run() {
        while (m_y < m_height) {
            const uint32_t n = Next(), v = Next();
            if (n) {
                // Draw() does not check the row itself, so the loop has to stop once a run
                // completes the last one.
                for (uint32_t i = 0; i < n && m_y < m_height; ++i)
                    Draw((uint8_t)v);
            } else if (v == 0) {
                EndOfLine();
            } else if (v == 1) {
                FillTo((uint64_t)m_width * m_height, 255);
                return;
            } else if (v == 2) {
                const uint32_t dx = Next(), dy = Next();
                Delta(dx, dy);
            } else {
                // An absolute run: its indices are drawn like a run's, and
                // dropped the same way while the row is not started.
                for (uint32_t i = 0; i < v; ++i) {
                    const uint32_t index = Next();
                    if (m_y < m_height)
                        Draw((uint8_t)index);
                }
                // Absolute runs are padded to an even length: three indices are followed by one
                // filler byte, which must be consumed to stay in step with the next pair.
                if (v & 1)
                    Next();
            }
        }
    }

private:
    uint32_t Next() { return m_pos < m_bytes ? m_data[m_pos++] : 0; }

    // Row 0 is the bottom one, which is the last row in the level. Valid only while m_x < m_width
    // and m_y < m_height.
    uint8_t* Pixel() { return m_level + (uint64_t)(m_height - 1 - m_y) * m_width + m_x; }

    void NextRow(bool started) {
        m_x = 0;
        ++m_y;
        m_started = started;
    }

    // Completing a row moves to the next one but leaves it unstarted, so surplus pixels are
    // dropped until an end of line or a delta arrives. At width 4, a run of 6 draws four pixels
    // and loses two.
    void Draw(uint8_t index) {
        if (!m_started)
            return;
        *Pixel() = index;
        if (++m_x == m_width)
            NextRow(false);
    }

    // Closes a partly drawn or empty row by filling the rest with 255. If the previous row was
    // completed by drawing, the position is already on the new row, so the marker only starts it.
    // Otherwise a full row followed by its marker would skip a line.
    void EndOfLine() {
        if (m_x || m_started) {
            while (m_x < m_width) {
                *Pixel() = 255;
                ++m_x;
            }
            NextRow(true);
        } else {
            m_started = true;
        }
    }

    // Sets every pixel from the position up to linear index `end` (counted
    // from the bottom row) and moves there.
    void FillTo(uint64_t end, uint8_t index) {
        uint64_t at = (uint64_t)m_y * m_width + m_x;
        // The linear index counts rows from the bottom, so each position is mapped to its flipped
        // row in the level. An `end` of width * height leaves m_y equal to m_height, which ends
        // Run().
        for (; at < end; ++at)
            m_level[(uint64_t)(m_height - 1 - at / m_width) * m_width + at % m_width] = index;
        m_y = (uint32_t)(at / m_width);
        m_x = (uint32_t)(at % m_width);
    }

    // Moves dx on and dy up, bounded to the image; the pixels passed are 0.
    void Delta(uint32_t dx, uint32_t dy) {
        // A step past the right edge stops at the edge, which is the start of the next row. At
        // width 10, from x 8, y 0, a delta of 5, 1 gives x = 10 and end = 20, so the position
        // becomes x 0, y 2.
        const uint64_t x = (uint64_t)m_x + dx > m_width ? m_width : (uint64_t)m_x + dx;
        uint64_t end = ((uint64_t)m_y + dy) * m_width + x;
        const uint64_t total = (uint64_t)m_width * m_height;
        if (end > total)
            end = total;
        FillTo(end, 0);
        m_started = true;
    }

    const uint8_t* m_data;
    uint64_t m_bytes;
    uint64_t m_pos = 0;
    uint8_t* m_level;
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_x = 0;
    uint32_t m_y = 0;  // rows from the bottom
    // False after a row was completed by drawing, until an end of line or a delta starts the next.
    bool m_started = true;
};

// BI_RLE8 coding of a P 8 level into at most `limit` bytes; false when it
// does not fit.
bool EncodeRle(const uint8_t* level, uint32_t width, uint32_t height, uint64_t limit,
               std::vector<uint8_t>* out) {
    // Literal indices not yet written. They must be flushed before a run or a row end is emitted,
    // to keep the pixels in order.
    std::vector<uint8_t> pending;
    auto put = [&](uint8_t b) {
        if (out->size() >= limit)
            return false;
        out->push_back(b);
        return true;
    };
    auto flush = [&]() {
        bool ok = true;
        // Counts 0, 1 and 2 after a zero byte are the end-of-line, end-of-bitmap and delta
        // escapes, so one or two literals cannot form an absolute run and go out as runs of length
        // one.
        if (pending.size() >= 3) {
            ok = put(0) && put((uint8_t)pending.size());
            for (uint8_t b : pending)
                ok = ok && put(b);
            if (pending.size() & 1)
                ok = ok && put(0);
        } else {
            for (uint8_t b : pending)
                ok = ok && put(1) && put(b);
        }
        pending.clear();
        return ok;
    };
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = level + (uint64_t)(height - 1 - y) * width;
        uint32_t x = 0;
        while (x < width) {
            uint32_t run = 1;
            while (x + run < width && run < 255 && row[x + run] == row[x])
                ++run;
            // Shorter repeats join the literals. The row 5 5 5 5 7 8 becomes 04 05, 01 07, 01 08
            // and then the end marker.
            if (run >= 4) {
                if (!flush() || !put((uint8_t)run) || !put(row[x]))
                    return false;
                x += run;
            } else {
                pending.push_back(row[x++]);
                // 254 is the largest even count that fits the length byte, so a full block needs
                // no padding.
                if ((pending.size() == 254 || x == width) && !flush())
                    return false;
            }
        }
        // The last row ends with the end-of-bitmap escape in place of an end of line.
        if (!flush() || !put(0) || !put(y + 1 == height ? 1 : 0))
            return false;
    }
    return true;
}

// Returns 1 on success. On a refusal it returns 0 before `out` is touched: more than one level, a
// format that is neither paletted nor packed colour without alpha, or a file over the size limit.
int Write(void* const* levelBits, const uint32_t* palette, uint32_t format, const Coord2u& dims,
          uint32_t levels, TArray<uint8_t>* out, bool rle) {
    ASSERT(out);
    const uint32_t flags = ImgFmtClassify(format);
    if (levels != 1 || !(flags & (IMG_FMT_PACKED_COLOR | IMG_FMT_PALETTED)) ||
        ((flags & IMG_FMT_PACKED_COLOR) && (flags & IMG_FMT_ALPHA)))
        return 0;
    const bool paletted = (flags & IMG_FMT_PALETTED) != 0;
    ASSERT(!paletted || palette);
    const bool bitFields = format == GR_FORMAT_XRGB_8888 || format == GR_FORMAT_RGB_565;
    const uint32_t bitCount = ImgFmtGetBitCount(format), pixelBytes = bitCount / 8;
    const uint32_t headerSize = HEADER_BYTES + (paletted ? PALETTE_ENTRIES * 4 : 0) +
                                (bitFields ? 12 : 0);
    // Plain pixels start on a multiple of 4: 54 becomes 56, 66 with masks becomes 68, and 1078
    // with a palette becomes 1080. Run-length data starts at 1078 unrounded.
    const uint32_t pixelOffset = (headerSize + 3) / 4 * 4;
    const uint64_t rowSize = RowBytes(bitCount, dims.x);
    const uint64_t plainSize = pixelOffset + rowSize * dims.y;
    if (plainSize > IMG_MAX_WRITE_BYTES)
        return 0;
    const uint8_t* level = (const uint8_t*)levelBits[0];

    std::vector<uint8_t> coded;
    // The limit lets the encoder give up as soon as it passes the plain size. The final comparison
    // also rejects a tie, and in either case the plain layout is written.
    const bool useRle = rle && format == GR_FORMAT_P_8 &&
                        EncodeRle(level, dims.x, dims.y, plainSize - IMAGE_OFFSET_COMPRESSED,
                                  &coded) &&
                        IMAGE_OFFSET_COMPRESSED + coded.size() < plainSize;
    const uint32_t fileSize =
        useRle ? IMAGE_OFFSET_COMPRESSED + (uint32_t)coded.size() : (uint32_t)plainSize;
    out->SetCount(fileSize, fileSize);
    uint8_t* p = out->Ptr();
    // Clears the header area, including the gap before the pixels, so fields not set below are
    // zero. The pixel area is fully overwritten later.
    std::memset(p, 0, useRle ? IMAGE_OFFSET_COMPRESSED : pixelOffset);
    IImgPutLe16(p, SIGNATURE);
    IImgPutLe32(p + 2, fileSize);
    IImgPutLe32(p + 14, 40);
    IImgPutLe32(p + 18, dims.x);
    IImgPutLe32(p + 22, dims.y);
    IImgPutLe16(p + 26, 1);
    IImgPutLe16(p + 28, bitCount);
    if (paletted) {
        IImgPutLe32(p + 46, PALETTE_ENTRIES);
        IImgPutLe32(p + 50, PALETTE_ENTRIES);
        for (uint32_t i = 0; i < PALETTE_ENTRIES; ++i) {
            // The top byte is cleared in the file; the decoder sets it to 0xFF when reading.
            IImgPutLe32(p + PALETTE_OFFSET + 4 * i, palette[i] & 0xFFFFFF);
        }
    }
    if (bitFields) {
        const ImgFmtMasks masks = ImgFmtGetMasks(format);
        IImgPutLe32(p + 54, masks.red);
        IImgPutLe32(p + 58, masks.green);
        IImgPutLe32(p + 62, masks.blue);
    }
    uint32_t offsetBits = pixelOffset;
    if (useRle) {
        offsetBits = IMAGE_OFFSET_COMPRESSED;
        std::memcpy(p + offsetBits, coded.data(), coded.size());
    } else {
        const uint32_t lineBytes = dims.x * pixelBytes;
        for (uint32_t y = 0; y < dims.y; ++y) {
            uint8_t* row = p + pixelOffset + rowSize * y;
            // Level rows carry no padding, so the source advances by lineBytes and the file by
            // rowSize; the difference of 0 to 3 bytes is zeroed.
            std::memcpy(row, level + (uint64_t)(dims.y - 1 - y) * lineBytes, lineBytes);
            std::memset(row + lineBytes, 0, rowSize - lineBytes);
        }
    }
    IImgPutLe32(p + 10, offsetBits);
    IImgPutLe32(p + 34, fileSize - offsetBits);
    IImgPutLe32(p + 30, bitFields ? BI_BITFIELDS : useRle ? BI_RLE8 : BI_RGB);
    return 1;
}

}  // namespace

// The outputs are written only when the headers are accepted.
bool ImgBmpProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                 uint32_t* levels) {
    Header h;
    if (!ParseHeader((const uint8_t*)data, bytes, &h))
        return false;
    *format = h.format;
    *dims = Coord2u{h.width, h.height};
    *levels = 1;
    return true;
}

void ImgBmpDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                  uint32_t levels, void* const* levelBits, uint32_t* palette) {
    ASSERT(levels == 1);
    const uint8_t* p = (const uint8_t*)data;
    Header h;
    const bool parsed = ParseHeader(p, bytes, &h);
    ASSERT(parsed && h.format == format && h.width == dims.x && h.height == dims.y);
    (void)parsed;

    if (palette) {
        const int64_t gap =
            (int64_t)h.offsetBits - FILE_HEADER_BYTES - h.infoSize - h.maskBytes;
        // Caps the entries at 256 and at what fits before the pixel data, which also keeps the
        // reads inside the file. The remaining entries become opaque black.
        const uint64_t entries = gap <= 0 ? 0 : gap / 4 < 256 ? gap / 4 : 256;
        const uint8_t* file = p + FILE_HEADER_BYTES + h.infoSize + h.maskBytes;
        for (uint32_t i = 0; i < PALETTE_ENTRIES; ++i) {
            palette[i] = i < entries ? 0xFF000000 | (IImgLe32(file + 4 * i) & 0xFFFFFF)
                                     : 0xFF000000;
        }
    }

    uint8_t* level = (uint8_t*)levelBits[0];
    const uint32_t destBytes = ImgFmtGetBitCount(format) / 8;
    const uint64_t lineBytes = (uint64_t)dims.x * destBytes;
    // Pixels that the file is too short to supply keep this zero.
    std::memset(level, 0, lineBytes * dims.y);
    if (h.compression == BI_RLE8) {
        ASSERT(destBytes == 1);
        RleDecoder(p + h.offsetBits, bytes - h.offsetBits, level, dims.x, dims.y).Run();
        return;
    }
    const uint32_t sourceBytes = h.bitCount / 8;
    const uint64_t rowSize = RowBytes(h.bitCount, dims.x);
    for (uint32_t r = 0; r < dims.y; ++r) {
        const uint64_t start = h.offsetBits + rowSize * r;
        // Reached when the header gives no image size and the file ends early; a row cut short is
        // copied as far as it goes.
        if (start >= bytes)
            break;
        const uint64_t available = bytes - start;
        uint8_t* dest = level + (uint64_t)(dims.y - 1 - r) * lineBytes;
        const uint8_t* source = p + start;
        if (sourceBytes == destBytes) {
            std::memcpy(dest, source, available < lineBytes ? available : lineBytes);
        } else {
            // Only whole file pixels are converted. For 32-bit data into RGB 888, 10 available
            // bytes give two pixels, each copying 3 bytes out of 4.
            const uint64_t pixels = available / sourceBytes;
            for (uint64_t x = 0; x < dims.x && x < pixels; ++x)
                std::memcpy(dest + x * destBytes, source + x * sourceBytes, destBytes);
        }
    }
}

int ImgBmpWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out) {
    return Write(levelBits, palette, format, dims, levels, out, false);
}

// Takes the same formats as ImgBmpWrite; those other than P 8 come out identical to its result.
int ImgBmpWriteRle(void* const* levelBits, const uint32_t* palette, uint32_t format,
                   const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out) {
    return Write(levelBits, palette, format, dims, levels, out, true);
}
