/*
 * Reads and writes 8-bit run-length coded PCX images, and DCX files whose pages are complete PCX
 * images serving as mip levels. A probe validates the data and reports format, size and level
 * count, from which the caller provides the level memory; the matching decode parses the same
 * bytes again, asserts that the answers agree and expands the pixels. Writing goes through one
 * page encoder, whose output is either the whole PCX file or a page appended behind the DCX offset
 * table. No state is kept between calls.
 */
#include "engine/gr/img/imgpcx.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/img/imgbytes_int.h"
#include "engine/gr/img/imgmem.h"

namespace {

constexpr uint32_t IMG_PCX_HEADER_BYTES = 128;
constexpr uint32_t MANUFACTURER = 10;
constexpr uint32_t VERSION = 5;
constexpr uint32_t ENCODING_RLE = 1;
constexpr uint32_t SIGNATURE2 = 12;  // marks the 256-colour palette
// One signature byte and 256 entries of 3 bytes: 1 + 768 = 769, counted back from the end of the
// page.
constexpr uint32_t PALETTE_BYTES = 769;
constexpr uint32_t PALETTE_INFO_COLOR = 1;
constexpr uint32_t PALETTE_INFO_GREY = 2;
constexpr uint32_t DCX_MAGIC = 0x3ADE68B1;
constexpr uint32_t DCX_MAX_PAGES = 1024;

struct PcxHeader {
    uint32_t format;
    uint32_t planes;
    Coord2u dims;
};

// Accepts only the layouts DecodePcx can expand. On false, h may be partly filled and must not be
// used.
bool ParsePcx(const uint8_t* p, uint32_t bytes, PcxHeader* h) {
    if (!p || bytes < IMG_PCX_HEADER_BYTES || p[0] != MANUFACTURER || p[1] < VERSION ||
        p[2] != ENCODING_RLE || p[3] != 8)
        return false;
    const uint32_t xmin = IImgLe16(p + 4), ymin = IImgLe16(p + 6), xmax = IImgLe16(p + 8),
                   ymax = IImgLe16(p + 10);
    h->planes = p[65];
    const uint32_t lineBytes = IImgLe16(p + 66), paletteInfo = IImgLe16(p + 68);
    // The stored line length must equal the width exactly, because the decoder reads width bytes
    // per plane and skips no padding. Corners are inclusive: xmin 0 and xmax 319 need a line
    // length of 320.
    if (xmin > xmax || ymin > ymax || p[64] != 0 || (h->planes != 1 && h->planes != 3) ||
        lineBytes != xmax - xmin + 1 ||
        (paletteInfo != PALETTE_INFO_COLOR && paletteInfo != PALETTE_INFO_GREY))
        return false;
    if (h->planes == 3) {
        h->format = GR_FORMAT_RGB_888;
    } else if (paletteInfo == PALETTE_INFO_GREY) {
        h->format = GR_FORMAT_L_8;
    } else {
        // The length test comes first so that indexing back from the end stays behind the header:
        // at least 128 + 769 = 897 bytes.
        if (bytes < IMG_PCX_HEADER_BYTES + PALETTE_BYTES || p[bytes - PALETTE_BYTES] != SIGNATURE2)
            return false;
        h->format = GR_FORMAT_P_8;
    }
    h->dims = Coord2u{xmax - xmin + 1, ymax - ymin + 1};
    // Runs do not continue across rows or planes, so each plane of each row needs at least one
    // byte. An RGB image 100 rows high needs 128 + 300 = 428. This rejects tiny files that claim a
    // huge height before memory is set aside for them.
    const uint64_t least = IMG_PCX_HEADER_BYTES + (uint64_t)h->planes * h->dims.y +
                           (h->format == GR_FORMAT_P_8 ? PALETTE_BYTES : 0);
    if (bytes < least)
        return false;
    if (!ImgMemCheckLimits(h->format, h->dims, 1)) {
        LogMsgA(LOG_DIAGNOSTIC, "PCX: image of %u x %u is beyond the size limit", h->dims.x,
                h->dims.y);
        return false;
    }
    return true;
}

// Expects a header that ParsePcx accepted for the same bytes, and a level with room for width *
// planes bytes per row, without padding.
void DecodePcx(const uint8_t* p, uint32_t bytes, const PcxHeader& h, uint8_t* level,
               uint32_t* palette) {
    // Stopping before the palette keeps damaged run data from being read out of the colour table.
    const uint32_t end = h.format == GR_FORMAT_P_8 ? bytes - PALETTE_BYTES : bytes;
    uint32_t pos = IMG_PCX_HEADER_BYTES;
    // Reading past the end yields 0, a plain single value, so truncated data fills the rest with
    // zeros and the loops still finish.
    auto next = [&]() -> uint32_t { return pos < end ? p[pos++] : 0; };
    const uint32_t width = h.dims.x, planes = h.planes;
    for (uint32_t y = 0; y < h.dims.y; ++y) {
        uint8_t* row = level + (uint64_t)y * width * planes;
        for (uint32_t plane = 0; plane < planes; ++plane) {
            // The file stores red, green and blue planes in turn, while memory holds blue first:
            // plane 0 goes to byte 2 of each pixel. With one plane the offset is 0.
            uint8_t* dest = row + (planes - 1 - plane);
            uint32_t x = 0;
            while (x < width) {
                uint32_t count = 1, value = next();
                // Two set top bits mark a run with its length in the low six: 0xC5 0x20 writes
                // 0x20 five times. A length of 0 consumes its two bytes and writes nothing.
                if (value >= 0xC0) {
                    count = value & 0x3F;
                    value = next();
                }
                // A run longer than the row is cut off at its end, and the remainder is dropped.
                for (; count && x < width; --count, ++x)
                    dest[(uint64_t)x * planes] = (uint8_t)value;
            }
        }
    }
    if (palette && h.format == GR_FORMAT_P_8) {
        // The extra 1 steps over the signature byte. Entries are stored red, green, blue and
        // become opaque ARGB.
        const uint8_t* entries = p + bytes - PALETTE_BYTES + 1;
        for (uint32_t i = 0; i < 256; ++i) {
            palette[i] = 0xFF000000 | (uint32_t)entries[3 * i] << 16 |
                         (uint32_t)entries[3 * i + 1] << 8 | entries[3 * i + 2];
        }
    }
}

// The DCX page table: offsets up to the first 0 entry or DCX_MAX_PAGES.
uint32_t ReadPages(const uint8_t* p, uint32_t bytes, uint32_t* offsets) {
    uint32_t pages = 0;
    // An entry is read only if all four of its bytes lie in the file. The array passed in must
    // hold DCX_MAX_PAGES offsets.
    while (pages < DCX_MAX_PAGES && 4 + 4 * (uint64_t)(pages + 1) <= bytes) {
        const uint32_t offset = IImgLe32(p + 4 + 4 * pages);
        if (!offset)
            break;
        offsets[pages++] = offset;
    }
    return pages;
}

// Pages carry no length, so each one ends where the next begins and the last at the end of the
// file.
uint32_t PageEnd(const uint32_t* offsets, uint32_t pages, uint32_t k, uint32_t bytes) {
    return k + 1 < pages ? offsets[k + 1] : bytes;
}

bool ParseDcx(const uint8_t* p, uint32_t bytes, uint32_t* offsets, uint32_t* pages,
              PcxHeader* first) {
    if (!p || bytes < 12 || IImgLe32(p) != DCX_MAGIC)
        return false;
    *pages = ReadPages(p, bytes, offsets);
    if (!*pages)
        return false;
    for (uint32_t k = 0; k < *pages; ++k) {
        const uint32_t start = offsets[k], end = PageEnd(offsets, *pages, k, bytes);
        PcxHeader page;
        // A page must start behind the table entries and before its own end, which forces the
        // offsets to ascend strictly. The range is settled before ParsePcx touches the page.
        if (start < 4 + 4 * (uint64_t)*pages || start >= end || end > bytes ||
            !ParsePcx(p + start, end - start, &page))
            return false;
        if (k == 0) {
            *first = page;
            // A chain longer than the first page's size allows is refused before the later pages
            // are parsed.
            if (*pages > ImgCalcLevelCount(page.dims)) {
                LogMsgA(LOG_DIAGNOSTIC, "DCX: %u pages for an image of %u x %u", *pages,
                        page.dims.x, page.dims.y);
                return false;
            }
        }
        // Each level halves the first page's size, rounding down but not below 1: 5 x 2 is
        // followed by 2 x 1 and 1 x 1.
        const uint32_t w = first->dims.x >> k, hgt = first->dims.y >> k;
        if (page.format != first->format || page.dims.x != (w ? w : 1) ||
            page.dims.y != (hgt ? hgt : 1))
            return false;
    }
    return true;
}

// Run-length codes one PCX page into out (which it sizes); false when the
// format or level count is not taken.
bool EncodePcx(const uint8_t* level, const uint32_t* palette, uint32_t format,
               const Coord2u& dims, TArray<uint8_t>* out) {
    if (format != GR_FORMAT_RGB_888 && format != GR_FORMAT_L_8 && format != GR_FORMAT_P_8)
        return false;
    // The line length is a 16-bit header field, which caps the width at 65535; the height has the
    // same limit.
    if (dims.x == 0 || dims.y == 0 || dims.x > 0xFFFF || dims.y > 0xFFFF)
        return false;
    const uint32_t planes = format == GR_FORMAT_RGB_888 ? 3 : 1;
    const bool eightBit = planes == 1;
    ASSERT(format != GR_FORMAT_P_8 || palette);
    // The worst case is two bytes per value, when no neighbours match and all are 0xC0 or more. A
    // 3 x 1 grey image reserves 128 + 6 + 769 = 903 bytes; Truncate later trims the unused part.
    const uint64_t size = IMG_PCX_HEADER_BYTES + (uint64_t)dims.x * dims.y * planes * 2 +
                          (eightBit ? PALETTE_BYTES : 0);
    if (size > IMG_MAX_WRITE_BYTES)
        return false;
    out->SetCount((uint32_t)size, (uint32_t)size);
    uint8_t* p = out->Ptr();
    // Clearing the header also sets the fields not written below, among them the window's minimum
    // corner, to 0.
    std::memset(p, 0, IMG_PCX_HEADER_BYTES);
    p[0] = MANUFACTURER;
    p[1] = VERSION;
    p[2] = ENCODING_RLE;
    p[3] = 8;
    IImgPutLe16(p + 8, dims.x - 1);
    IImgPutLe16(p + 10, dims.y - 1);
    IImgPutLe16(p + 12, 72);
    IImgPutLe16(p + 14, 72);
    p[65] = (uint8_t)planes;
    IImgPutLe16(p + 66, dims.x);
    // This field is what tells grey from paletted on reading, as both have one plane and a colour
    // table.
    IImgPutLe16(p + 68, format == GR_FORMAT_L_8 ? PALETTE_INFO_GREY : PALETTE_INFO_COLOR);
    uint64_t pos = IMG_PCX_HEADER_BYTES;
    for (uint32_t y = 0; y < dims.y; ++y) {
        const uint8_t* row = level + (uint64_t)y * dims.x * planes;
        for (uint32_t plane = 0; plane < planes; ++plane) {
            const uint8_t* source = row + (planes - 1 - plane);
            uint32_t x = 0;
            while (x < dims.x) {
                const uint8_t value = source[(uint64_t)x * planes];
                uint32_t run = 1;
                // Runs stop at 63, the most six bits hold, and at the row's end, where the decoder
                // would drop the rest.
                while (x + run < dims.x && run < 63 && source[(uint64_t)(x + run) * planes] == value)
                    ++run;
                // A lone value of 0xC0 or more would read as a run marker, so it gets a count of
                // 1: 0xC8 is written as 0xC1 0xC8. Smaller lone values go out as they are.
                if (run > 1 || value >= 0xC0)
                    p[pos++] = (uint8_t)(0xC0 | run);
                p[pos++] = value;
                x += run;
            }
        }
    }
    if (eightBit) {
        uint8_t* table = p + pos;
        table[0] = SIGNATURE2;
        for (uint32_t i = 0; i < 256; ++i) {
            // Grey images have no palette of their own and get a ramp in which entry i is grey
            // level i.
            const uint32_t c = format == GR_FORMAT_P_8 ? palette[i] : i * 0x010101;
            table[1 + 3 * i] = (uint8_t)(c >> 16);
            table[2 + 3 * i] = (uint8_t)(c >> 8);
            table[3 + 3 * i] = (uint8_t)c;
        }
        // The header's 48 palette bytes repeat the last 16 entries, 240 to 255, so the table has
        // to be filled first.
        std::memcpy(p + 16, table + 1 + 240 * 3, 48);
        pos += PALETTE_BYTES;
    }
    out->Truncate((uint32_t)pos);
    return true;
}

}  // namespace

// The outputs are written only on success.
bool ImgPcxProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                 uint32_t* levels) {
    PcxHeader h;
    if (!ParsePcx((const uint8_t*)data, bytes, &h))
        return false;
    *format = h.format;
    *dims = h.dims;
    *levels = 1;
    return true;
}

// The format, dimensions and level count must be those ImgPcxProbe gave for the same data.
void ImgPcxDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                  uint32_t levels, void* const* levelBits, uint32_t* palette) {
    ASSERT(levels == 1);
    PcxHeader h;
    const bool parsed = ParsePcx((const uint8_t*)data, bytes, &h);
    ASSERT(parsed && h.format == format && h.dims.x == dims.x && h.dims.y == dims.y);
    (void)parsed;
    DecodePcx((const uint8_t*)data, bytes, h, (uint8_t*)levelBits[0], palette);
}

int ImgPcxWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out) {
    ASSERT(out);
    if (levels != 1)
        return 0;
    return EncodePcx((const uint8_t*)levelBits[0], palette, format, dims, out) ? 1 : 0;
}

bool ImgDcxProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
                 uint32_t* levels) {
    uint32_t offsets[DCX_MAX_PAGES], pages;
    PcxHeader first;
    if (!ParseDcx((const uint8_t*)data, bytes, offsets, &pages, &first))
        return false;
    *format = first.format;
    *dims = first.dims;
    *levels = pages;
    return true;
}

void ImgDcxDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                  uint32_t levels, void* const* levelBits, uint32_t* palette) {
    const uint8_t* p = (const uint8_t*)data;
    uint32_t offsets[DCX_MAX_PAGES], pages;
    PcxHeader first;
    const bool parsed = ParseDcx(p, bytes, offsets, &pages, &first);
    ASSERT(parsed && first.format == format && first.dims.x == dims.x &&
           first.dims.y == dims.y && pages == levels);
    (void)parsed;
    for (uint32_t k = 0; k < pages; ++k) {
        const uint32_t start = offsets[k], end = PageEnd(offsets, pages, k, bytes);
        PcxHeader page;
        // The result needs no check, since ParseDcx has already accepted this page over the same
        // range.
        ParsePcx(p + start, end - start, &page);
        DecodePcx(p + start, end - start, page, (uint8_t*)levelBits[k], palette);
    }
}

// A return of 0 can leave the table and earlier pages in out, so its contents count only when the
// result is 1.
int ImgDcxWrite(void* const* levelBits, const uint32_t* palette, uint32_t format,
                const Coord2u& dims, uint32_t levels, TArray<uint8_t>* out) {
    ASSERT(out);
    if (levels < 1 || levels > DCX_MAX_PAGES)
        return 0;
    // The table ends with a 0 entry unless it is full, where the reader stops by count. Three
    // levels take 4 + 4 * 4 = 20 bytes, so the first page starts at offset 20.
    const uint32_t tableEntries = levels < DCX_MAX_PAGES ? levels + 1 : levels;
    out->SetCount(4 + 4 * tableEntries, 4 + 4 * tableEntries);
    IImgPutLe32(out->Ptr(), DCX_MAGIC);
    if (levels < DCX_MAX_PAGES)
        IImgPutLe32(out->Ptr() + 4 + 4 * levels, 0);
    TArray<uint8_t> page;
    page.SetChunkSize(256);
    for (uint32_t k = 0; k < levels; ++k) {
        // Shifting a 32-bit value by 32 or more is undefined, so such levels are set to 0 here and
        // raised to 1 below.
        const uint32_t w = k < 32 ? dims.x >> k : 0, h = k < 32 ? dims.y >> k : 0;
        if (!EncodePcx((const uint8_t*)levelBits[k], palette, format,
                       Coord2u{w ? w : 1, h ? h : 1}, &page))
            return 0;
        // The page begins at the current end of the output, and its offset goes into the table
        // slot reserved earlier. Ptr() is asked again after SetCount, as growing the array may
        // move its bytes.
        const uint32_t offset = out->Count();
        if ((uint64_t)offset + page.Count() > IMG_MAX_WRITE_BYTES)
            return 0;
        IImgPutLe32(out->Ptr() + 4 + 4 * k, offset);
        out->SetCount(offset + page.Count(), offset + page.Count());
        std::memcpy(out->Ptr() + offset, page.Ptr(), page.Count());
    }
    return 1;
}
