// The graphics layer's image decoding over hostile files: GrImageDecode tries
// every reader in its order (ATEX/ATTX, DDS, BMP, DCX, PCX, PSD, TGA) and,
// for the first that accepts, decodes with the palette, without it (a
// paletted image then becomes a direct format) and with only the format
// asked for; GrImageDecodeCubeDds takes the same bytes. What an accepted
// file describes must be a well-formed image, and the outputs must follow
// what was asked (the sanitizers watch the readers and conversions).
#include <cstring>
#include <vector>

#include "engine/gr/grimage.h"
#include "engine/gr/img/imgmem.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

// Images above this are probed but not decoded: the fuzzer's memory limit,
// not the library's.
constexpr uint64_t DECODE_LIMIT = 32u << 20;

void CheckImage(uint32_t format, const Coord2u& dims, uint32_t levels) {
    FUZZ_CHECK(format < GR_FORMATS);
    FUZZ_CHECK(ImgMemCheckLimits(format, dims, 1));
    FUZZ_CHECK(levels >= 1 && levels <= ImgCalcLevelCount(dims));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const std::vector<uint8_t> file = input.Rest();
    const uint8_t* p = file.empty() ? nullptr : file.data();
    const uint32_t bytes = (uint32_t)file.size();

    // The probes alone: nothing is decoded when neither bits nor format are
    // asked for.
    Coord2u dims = {0, 0};
    uint32_t levels = 0;
    if (!GrImageDecode(bytes, p, nullptr, nullptr, nullptr, &dims, &levels)) {
        FUZZ_CHECK(!dims.x && !dims.y && !levels);
    } else if (ImgMemCalcSize(GR_FORMAT_ARGB_8888, dims, levels, false) <= DECODE_LIMIT) {
        // With the palette: indices stay indices.
        void** bits = nullptr;
        uint32_t* palette = nullptr;
        uint32_t format = GR_FORMATS;
        Coord2u decodedDims = {0, 0};
        uint32_t decodedLevels = 0;
        FUZZ_CHECK(GrImageDecode(bytes, p, &bits, &palette, &format, &decodedDims, &decodedLevels));
        CheckImage(format, decodedDims, decodedLevels);
        FUZZ_CHECK(decodedDims.x == dims.x && decodedDims.y == dims.y && decodedLevels == levels);
        FUZZ_CHECK(bits && bits[levels - 1] && !bits[levels]);
        FUZZ_CHECK(!palette == !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
        GrImageFree(bits);

        // Without it: always a direct format.
        FUZZ_CHECK(GrImageDecode(bytes, p, &bits, nullptr, &format, &decodedDims, &decodedLevels));
        CheckImage(format, decodedDims, decodedLevels);
        FUZZ_CHECK(!(ImgFmtClassify(format) & IMG_FMT_PALETTED));
        FUZZ_CHECK(bits && bits[levels - 1]);
        GrImageFree(bits);

        // The format alone agrees with the decoded one.
        uint32_t formatOnly = GR_FORMATS;
        FUZZ_CHECK(GrImageDecode(bytes, p, nullptr, nullptr, &formatOnly, nullptr, nullptr));
        FUZZ_CHECK(formatOnly == format);
    }

    void*** faces = nullptr;
    uint32_t cubeFormat = GR_FORMATS, cubeLevels = 0;
    Coord2u cubeDims = {0, 0};
    if (GrImageDecodeCubeDds(bytes, p, &faces, &cubeFormat, &cubeDims, &cubeLevels)) {
        FUZZ_CHECK(ImgMemCheckLimits(cubeFormat, cubeDims, 6));
        FUZZ_CHECK(ImgMemValidateCube(faces, cubeFormat, cubeDims, cubeLevels));
        GrImageFree(faces);
    } else {
        FUZZ_CHECK(!faces && cubeFormat == GR_FORMATS);
    }
    return 0;
}
