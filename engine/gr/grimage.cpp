/*
 * Joins the image library's codecs, ImgBlt and ImgScale into whole-image operations. Decoding
 * walks READERS until a probe accepts the bytes, allocates a block from the probed format, dims
 * and levels, decodes into it and turns a paletted result into a direct format if the caller took
 * no palette. Encoding cuts the extension from the name and looks it up in WRITERS, and the file
 * functions wrap these two paths. Resampling and scaling do their filtering in ARGB 8888, through
 * temporary blocks that are freed before returning. The two tables are constant, so calls share no
 * changing state.
 */
#include "engine/gr/grimage.h"

#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgjpeg.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpal.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgscale.h"
#include "engine/gr/img/imgtga.h"

namespace {

using ProbeProc = bool (*)(const void*, uint32_t, uint32_t*, Coord2u*, uint32_t*);
using DecodeProc = void (*)(const void*, uint32_t, uint32_t, const Coord2u&, uint32_t,
                            void* const*, uint32_t*);
using WriteProc = int (*)(void* const*, const uint32_t*, uint32_t, const Coord2u&, uint32_t,
                          TArray<uint8_t>*);

// The DDS probe also names the file's kind; a cube map decodes as its first
// face here.
bool DdsProbe(const void* data, uint32_t bytes, uint32_t* format, Coord2u* dims,
              uint32_t* levels) {
    // The kind is dropped here; GrImageDecodeCubeDds calls ImgDdsProbe itself because it has to
    // tell cube maps apart.
    uint32_t kind;
    return ImgDdsProbe(data, bytes, format, dims, levels, &kind);
}

// The readers that take no palette get none.
void AtexDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
                uint32_t levels, void* const* bits, uint32_t*) {
    ImgAtexDecode(data, bytes, format, dims, levels, bits, nullptr);
}
void DdsDecode(const void* data, uint32_t bytes, uint32_t format, const Coord2u& dims,
               uint32_t levels, void* const* bits, uint32_t*) {
    ImgDdsDecode(data, bytes, format, dims, levels, bits, nullptr);
}

// A probe and its decoder. The format, dims and level count the probe fills in size the block and
// are then handed to the decoder, so decode runs only after its own probe has succeeded.
struct Reader {
    ProbeProc probe;
    DecodeProc decode;
};

// The order in which the readers are offered the data: the first that takes
// it wins.
const Reader READERS[] = {
    {ImgAtexProbe, AtexDecode}, {DdsProbe, DdsDecode},         {ImgBmpProbe, ImgBmpDecode},
    {ImgDcxProbe, ImgDcxDecode}, {ImgPcxProbe, ImgPcxDecode}, {ImgPsdProbe, ImgPsdDecode},
    {ImgTgaProbe, ImgTgaDecode},
};

// An extension, without its dot, and the encoder for it. The encoder's result goes back to the
// caller unchanged, so 0 must mean failure.
struct Writer {
    const wchar_t* extension;
    WriteProc write;
};

// No extension appears twice, so the order of the rows does not matter, unlike in READERS. The
// tables are not mirror images: jpg and raw can be written but have no reader.
const Writer WRITERS[] = {
    {L"atex", ImgAtexWrite}, {L"attx", ImgAttxWrite}, {L"bmp", ImgBmpWrite},
    {L"dcx", ImgDcxWrite},   {L"dds", ImgDdsWrite},   {L"jpg", ImgJpegWrite},
    {L"pcx", ImgPcxWrite},   {L"psd", ImgPsdWrite},   {L"raw", ImgRawWrite},
    {L"rle", ImgBmpWriteRle}, {L"tga", ImgTgaWrite},
};

// The extension of a path or a bare extension: the text after the last "."
// of the file part, or the whole name without one; one leading "." skipped.
const wchar_t* ExtensionOf(const wchar_t* name) {
    // The first loop drops directories and drive, so a dot in a folder name does not count:
    // "art.v2/skin.TGA" gives "TGA", and "art.v2/skin" gives "skin". The result points into name
    // and lives only as long as it does.
    const wchar_t* file = name;
    for (const wchar_t* p = name; *p; ++p) {
        if (*p == L'\\' || *p == L'/' || *p == L':')
            file = p + 1;
    }
    const wchar_t* dot = nullptr;
    for (const wchar_t* p = file; *p; ++p) {
        if (*p == L'.')
            dot = p;
    }
    if (dot)
        return dot + 1;
    return *file == L'.' ? file + 1 : file;
}

// Halves both sides once per level and keeps each at 1 or more: 16 x 4 at level 3 shifts to 2 x 0
// and becomes 2 x 1. The level must be below 32 for the shift to be defined.
Coord2u LevelDims(const Coord2u& dims, uint32_t level) {
    Coord2u out = {dims.x >> level, dims.y >> level};
    if (!out.x)
        out.x = 1;
    if (!out.y)
        out.y = 1;
    return out;
}

// A maxLevels of 0 means no cap, and a cap above the full chain has no effect: for a chain of 9
// levels, 0 and 12 both give 9, and 4 gives 4.
uint32_t ChainCount(const Coord2u& dims, uint32_t maxLevels) {
    const uint32_t levels = ImgCalcLevelCount(dims);
    return maxLevels && maxLevels < levels ? maxLevels : levels;
}

// Shared by the two encoding entry points that take maxLevels; GrImageEncodeByName does not call
// it, so its direct callers must pass a palette for a paletted format themselves.
void CheckPalette(const uint32_t* palette, uint32_t format) {
    ASSERT_TEXT(palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED),
                "palette || !(ImgFmtClassify(format) & IMG_FMT_PALETTED)");
}

// Reports a conversion that ImgBlt needed more than one pass for. The file and line passed on are
// those of this helper, whoever called it, so only the label and formats tell the reports apart.
void ReportSlowBlit(uint32_t passes, const char* label, uint32_t destFormat,
                    uint32_t sourceFormat, uint32_t flags) {
    if (passes > 1)
        GrPerfReportBlit(__FILE__, __LINE__, label, destFormat, sourceFormat, flags);
}

}  // namespace

void* GrImageAlloc(uint32_t format, const uint32_t dims[2], uint32_t levels, void** levelBits) {
    ASSERT(dims);
    const Coord2u size = {dims[0], dims[1]};
    uint32_t* palette = nullptr;
    void** table = ImgMemAlloc(format, size, levels, (ImgFmtClassify(format) & IMG_FMT_PALETTED) ? &palette : nullptr);
    if (levelBits) {
        // The table ends with a null pointer, which stops the loop and is not copied. The caller's
        // array needs room for every level, including those of a full chain when levels is 0.
        for (uint32_t i = 0; table[i]; ++i)
            levelBits[i] = table[i];
    }
    return table;
}

void GrImageFree(void* bits) {
    if (bits)
        MemFree(bits);
}

uint32_t GrImageCalcSize(const Coord2u& dims) {
    return ImgCalcLevelCount(dims);
}

int GrImageDecode(uint32_t bytes, const void* data, void*** bits, uint32_t** palette,
                  uint32_t* format, Coord2u* dims, uint32_t* levelCount) {
    // The palette lies inside the image block, so handing it out without the block would leave the
    // caller nothing to free it by.
    ASSERT_TEXT(bits || !palette, "bits || !palette");
    // The outputs are reset before the first early return, so a caller sees an empty result, not
    // its old values, whenever 0 comes back.
    if (bits)
        *bits = nullptr;
    if (palette)
        *palette = nullptr;
    if (format)
        *format = GR_FORMATS;
    if (dims)
        *dims = Coord2u{0, 0};
    if (levelCount)
        *levelCount = 0;
    if (!data || !bytes)
        return 0;

    uint32_t imageFormat = GR_FORMATS, levels = 0;
    Coord2u size = {0, 0};
    const Reader* reader = nullptr;
    for (const Reader& candidate : READERS) {
        if (candidate.probe(data, bytes, &imageFormat, &size, &levels)) {
            reader = &candidate;
            break;
        }
    }
    if (!reader)
        return 0;

    const bool paletted = (ImgFmtClassify(imageFormat) & IMG_FMT_PALETTED) != 0;
    void** table = nullptr;
    uint32_t* imagePalette = nullptr;
    // Pixels are decoded when wanted, but also when only the format of a paletted image is asked
    // for: the format reported then depends on the alpha values in its palette, which are known
    // only after decoding.
    if (bits || (format && paletted)) {
        table = ImgMemAlloc(imageFormat, size, levels, paletted ? &imagePalette : nullptr);
        reader->decode(data, bytes, imageFormat, size, levels, table, imagePalette);
    }
    // When bits is null the assertion above makes palette null too, so a table decoded just to
    // learn the format always reaches this branch and is freed here.
    if (paletted && table && !palette) {
        // The caller takes no palette: the image becomes a direct format.
        // (Asked for neither bits nor format, nothing was decoded.)
        const uint32_t direct = ImgPalHasAlpha(imagePalette) ? GR_FORMAT_ARGB_8888 : GR_FORMAT_RGB_888;
        void** converted = nullptr;
        if (bits) {
            converted = ImgMemAlloc(direct, size, levels, nullptr);
            uint32_t passes = 0;
            ImgBlt(converted, nullptr, direct, nullptr, table, imagePalette, imageFormat, nullptr,
                   size, levels, 0, &passes);
            ReportSlowBlit(passes, "Depalettize()", direct, imageFormat, 0);
        }
        // This frees the source palette along with the pixels, so it must follow both the alpha
        // test and the blit. The table becomes the converted block, or null when no bits were
        // wanted, and the palette pointer is cleared so it cannot dangle.
        MemFree(table);
        table = converted;
        imagePalette = nullptr;
        imageFormat = direct;
    }
    if (bits)
        *bits = table;
    if (palette)
        *palette = imagePalette;
    if (format)
        *format = imageFormat;
    if (dims)
        *dims = size;
    if (levelCount)
        *levelCount = levels;
    return 1;
}

int GrImageLoadFile(const wchar_t* path, void*** bits, uint32_t** palette, uint32_t* format,
                    Coord2u* dims, uint32_t* levelCount) {
    ASSERT(path);
    HFile file = FileHandleOpen(path, FILE_OPEN_READ);
    // Decoding no data resets the outputs and returns 0, so a file that does not open looks the
    // same to the caller as one no reader takes.
    if (!file)
        return GrImageDecode(0, nullptr, bits, palette, format, dims, levelCount);
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    const int result = GrImageDecode(bytes, data, bits, palette, format, dims, levelCount);
    // The locked bytes are needed only while decoding; the image lives in a block of its own, so
    // the file can be unlocked and closed before returning.
    FileHandleUnlock(file, data);
    HandleClose(file);
    return result;
}

int GrImageDecodeCubeDds(uint32_t bytes, const void* data, void**** faces, uint32_t* format,
                         Coord2u* dims, uint32_t* levelCount) {
    ASSERT(faces && format && dims && levelCount);
    *faces = nullptr;
    *format = GR_FORMATS;
    *dims = Coord2u{0, 0};
    *levelCount = 0;
    if (!data || !bytes)
        return 0;
    uint32_t kind = IMG_DDS_PLAIN, imageFormat = GR_FORMATS, levels = 0;
    Coord2u size = {0, 0};
    // A plain DDS passes the probe but is refused by its kind, before anything is allocated, so
    // there is nothing to free on this path.
    if (!ImgDdsProbe(data, bytes, &imageFormat, &size, &levels, &kind) || kind != IMG_DDS_CUBE)
        return 0;
    // One block holds the level tables of all faces, so a single GrImageFree on *faces releases
    // the whole cube.
    void*** block = ImgMemAllocBits(imageFormat, size, levels);
    ImgDdsDecodeFaces(data, bytes, imageFormat, size, levels, block);
    *faces = block;
    *format = imageFormat;
    *dims = size;
    *levelCount = levels;
    return 1;
}

int GrImageEncodeByName(const wchar_t* name, void* const* levels, const uint32_t* palette,
                        uint32_t format, const Coord2u& dims, uint32_t levelCount,
                        TArray<uint8_t>* fileData) {
    ASSERT(name);
    const wchar_t* extension = ExtensionOf(name);
    for (const Writer& writer : WRITERS) {
        // StrCmpI gives nonzero for different strings, so the loop moves on until the extension
        // matches.
        if (StrCmpI(extension, writer.extension))
            continue;
        // The array is emptied only once a writer is found; an unknown extension returns 0 and
        // leaves its contents as they were. The large chunk size keeps a growing file from
        // reallocating often.
        fileData->SetCount(0, 0);
        fileData->SetChunkSize(65536);
        return writer.write(levels, palette, format, dims, levelCount, fileData);
    }
    return 0;
}

int GrImageEncode(TArray<uint8_t>* fileData, const wchar_t* name, void* const* levels,
                  const uint32_t* palette, uint32_t format, const Coord2u& dims,
                  uint32_t maxLevels) {
    ASSERT_TEXT(fileData, "fileData");
    CheckPalette(palette, format);
    return GrImageEncodeByName(name, levels, palette, format, dims, ChainCount(dims, maxLevels),
                               fileData);
}

int GrImageSaveFile(const wchar_t* path, void* const* levels, const uint32_t* palette,
                    uint32_t format, const Coord2u& dims, uint32_t maxLevels) {
    ASSERT(path);
    CheckPalette(palette, format);
    TArray<uint8_t> fileData;
    fileData.SetChunkSize(256);
    // Encoding comes before the open, so an unknown extension or a refused image never touches the
    // file at the path.
    if (!GrImageEncodeByName(path, levels, palette, format, dims, ChainCount(dims, maxLevels),
                             &fileData))
        return 0;
    HFile file = FileHandleOpen(path, FILE_OPEN_WRITE);
    if (!file)
        return 0;
    // The result is kept so that the handle is closed whether or not the write succeeded.
    const bool written = FileHandleWrite(file, fileData.Ptr(), fileData.Count());
    HandleClose(file);
    return written ? 1 : 0;
}

void GrImageBlt(void* const* destLevels, const uint32_t* destPalette, uint32_t destFormat,
                const void* const* sourceLevels, const uint32_t* sourcePalette,
                uint32_t sourceFormat, const Coord2u& dims, uint32_t maxLevels, uint32_t flags) {
    ASSERT_TEXT(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED),
                "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
    ASSERT_TEXT(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED),
                "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
    // Both sides share dims, so this only converts and never scales. ImgBlt counts its passes
    // here, and more than one leads to a report.
    uint32_t passes = 0;
    ImgBlt(destLevels, destPalette, destFormat, nullptr, sourceLevels, sourcePalette, sourceFormat,
           nullptr, dims, ChainCount(dims, maxLevels), flags, &passes);
    ReportSlowBlit(passes, "GrImageBlt()", destFormat, sourceFormat, flags);
}

void GrImageBltRect(void* const* destLevels, const uint32_t* destPalette, uint32_t destFormat,
                    const Coord2u& destPos, const Coord2u& destDims,
                    const void* const* sourceLevels, const uint32_t* sourcePalette,
                    uint32_t sourceFormat, const Rect2u& sourceRect, const Coord2u& sourceDims,
                    uint32_t maxLevels, uint32_t flags) {
    ASSERT_TEXT(destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED),
                "destPalette || !(ImgFmtClassify(destFormat) & IMG_FMT_PALETTED)");
    ASSERT_TEXT(sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED),
                "sourcePalette || !(ImgFmtClassify(sourceFormat) & IMG_FMT_PALETTED)");
    const Coord2u destBlock = ImgFmtGetBlockSize(destFormat);
    // Or-ing the values lets one mask test them all, which works because block sides are powers of
    // two. With 4-wide blocks, position 8 and width 64 give 72 & 3 = 0 and pass; position 6 gives
    // 70 & 3 = 2 and is fatal.
    ASSERT_TEXT(!((destPos.x | destDims.x) & (destBlock.x - 1)),
                "!((destPos.x | destDims.x) & (destBlock.x - 1))");
    ASSERT_TEXT(!((destPos.y | destDims.y) & (destBlock.y - 1)),
                "!((destPos.y | destDims.y) & (destBlock.y - 1))");
    // The source rectangle is held to the destination's block size, not the source's, because what
    // it covers has to fill whole destination blocks.
    ASSERT_TEXT(!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1)),
                "!((sourceRect.x0 | sourceRect.x1 | sourceDims.x) & (destBlock.x - 1))");
    ASSERT_TEXT(!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1)),
                "!((sourceRect.y0 | sourceRect.y1 | sourceDims.y) & (destBlock.y - 1))");
    ASSERT_TEXT(MathIsPow2(destDims.x), "MathIsPow2(destDims.x)");
    ASSERT_TEXT(MathIsPow2(destDims.y), "MathIsPow2(destDims.y)");
    ASSERT_TEXT(MathIsPow2(sourceDims.x), "MathIsPow2(sourceDims.x)");
    ASSERT_TEXT(MathIsPow2(sourceDims.y), "MathIsPow2(sourceDims.y)");
    const uint32_t destLevelCount = ImgCalcLevelCount(destDims);
    const uint32_t sourceLevelCount = ImgCalcLevelCount(sourceDims);
    // Only levels present on both sides can be converted: with 9 in the destination and 7 in the
    // source, 7 are done, or 5 if maxLevels is 5.
    uint32_t levels = destLevelCount < sourceLevelCount ? destLevelCount : sourceLevelCount;
    if (maxLevels && maxLevels < levels)
        levels = maxLevels;
    uint32_t passes = 0;
    ImgBltRect(destLevels, destPalette, destFormat, destPos, destDims, nullptr, sourceLevels,
               sourcePalette, sourceFormat, sourceRect, sourceDims, nullptr, levels, flags,
               &passes);
    ReportSlowBlit(passes, "GrImageBlt()", destFormat, sourceFormat, flags);
}

void GrImageResample(void* const* levels, const uint32_t* palette, uint32_t format,
                     const Coord2u& dims, uint32_t levelsProvided, uint32_t levelCount,
                     float sharpness) {
    ASSERT_TEXT(format < GR_FORMATS, "format < GR_FORMATS");
    ASSERT_TEXT(levelsProvided, "levelsProvided");
    const uint32_t full = ImgCalcLevelCount(dims);
    if (!levelCount || levelCount > full)
        levelCount = full;
    // Nothing is missing, so this returns before any allocation and the image stays untouched.
    if (levelsProvided >= levelCount)
        return;
    // An ARGB 8888 image is filled in place. The cast only fits the pointer type; the level table
    // itself is not written, just the pixels it points to.
    void** work = const_cast<void**>(levels);
    void** temp = nullptr;
    if (format != GR_FORMAT_ARGB_8888) {
        temp = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, levelCount, nullptr);
        uint32_t passes = 0;
        // Only the provided levels are converted, since the rest hold no image yet; the temporary
        // block still has room for all levelCount levels.
        ImgBlt(temp, nullptr, GR_FORMAT_ARGB_8888, nullptr, levels, palette, format, nullptr, dims,
               levelsProvided, 0, &passes);
        ReportSlowBlit(passes, "GrImageResample()", GR_FORMAT_ARGB_8888, format, 0);
        work = temp;
    }
    // The order must be ascending, because each level is made from the one just before it: with 1
    // provided of 4, level 1 comes from 0, 2 from 1 and 3 from 2. levelsProvided is at least 1, so
    // i - 1 stays valid.
    for (uint32_t i = levelsProvided; i < levelCount; ++i) {
        ImgScale(static_cast<uint32_t*>(work[i]), LevelDims(dims, i),
                 static_cast<const uint32_t*>(work[i - 1]), LevelDims(dims, i - 1), sharpness);
    }
    if (temp) {
        uint32_t passes = 0;
        // Only the new levels are converted back, so the provided ones keep their exact original
        // data. Advancing both tables makes the first new level look like level 0, so its dims go
        // with it: for 64 x 32 with 2 of 5 provided, the blit starts at 16 x 8 and covers 3
        // levels.
        ImgBlt(levels + levelsProvided, palette, format, nullptr, temp + levelsProvided, nullptr,
               GR_FORMAT_ARGB_8888, nullptr, LevelDims(dims, levelsProvided),
               levelCount - levelsProvided, 0, &passes);
        ReportSlowBlit(passes, "GrImageResample()", format, GR_FORMAT_ARGB_8888, 0);
        MemFree(temp);
    }
}

void GrImageScale(void* const* destLevels, const uint32_t* destPalette, uint32_t destFormat,
                  const Coord2u& destDims, const void* const* sourceLevels,
                  const uint32_t* sourcePalette, uint32_t sourceFormat, const Coord2u& sourceDims,
                  float sharpness) {
    ASSERT_TEXT(destFormat < GR_FORMATS, "destFormat < GR_FORMATS");
    ASSERT_TEXT(destDims.x, "destDims.x");
    ASSERT_TEXT(destDims.y, "destDims.y");
    ASSERT_TEXT(sourceFormat < GR_FORMATS, "sourceFormat < GR_FORMATS");
    ASSERT_TEXT(sourceDims.x, "sourceDims.x");
    ASSERT_TEXT(sourceDims.y, "sourceDims.y");
    const void* const* source = sourceLevels;
    void** sourceTemp = nullptr;
    // ImgScale works on ARGB 8888 pixels, so any other source is converted first, level 0 only; an
    // ARGB 8888 source is read directly without a copy.
    if (sourceFormat != GR_FORMAT_ARGB_8888) {
        sourceTemp = ImgMemAlloc(GR_FORMAT_ARGB_8888, sourceDims, 1, nullptr);
        uint32_t passes = 0;
        ImgBlt(sourceTemp, nullptr, GR_FORMAT_ARGB_8888, nullptr, sourceLevels, sourcePalette,
               sourceFormat, nullptr, sourceDims, 1, 0, &passes);
        ReportSlowBlit(passes, "GrImageScale()", GR_FORMAT_ARGB_8888, sourceFormat, 0);
        source = sourceTemp;
    }
    void* const* dest = destLevels;
    void** destTemp = nullptr;
    // Likewise the scaled pixels go straight into the caller's level 0 when it is ARGB 8888, else
    // into a one-level block that is converted below.
    if (destFormat != GR_FORMAT_ARGB_8888) {
        destTemp = ImgMemAlloc(GR_FORMAT_ARGB_8888, destDims, 1, nullptr);
        dest = destTemp;
    }
    ImgScale(static_cast<uint32_t*>(dest[0]), destDims, static_cast<const uint32_t*>(source[0]),
             sourceDims, sharpness);
    if (destTemp) {
        uint32_t passes = 0;
        ImgBlt(destLevels, destPalette, destFormat, nullptr, destTemp, nullptr, GR_FORMAT_ARGB_8888,
               nullptr, destDims, 1, 0, &passes);
        ReportSlowBlit(passes, "GrImageScale()", destFormat, GR_FORMAT_ARGB_8888, 0);
        MemFree(destTemp);
    }
    if (sourceTemp)
        MemFree(sourceTemp);
}

int GrImageRebuildAtexMips(uint32_t bytes, const void* data, TArray<uint8_t>* out,
                           ImgAtexJobState** job) {
    // The size is tested first so that memcmp never reads past a short buffer. On refusal neither
    // out nor job is touched.
    if (bytes < 4 || !data || std::memcmp(data, "ATEX", 4))
        return 0;
    return ImgAtexJobStep(bytes, data, out, job);
}
