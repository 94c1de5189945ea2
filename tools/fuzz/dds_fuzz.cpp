// The DDS reader over hostile files: the probe, then the decoder (and for a
// cube map the six faces) into image memory of exactly the probe's size, so
// that a read or write outside the data or the levels is the sanitizer's.
// The image written again must probe as the same image with the same bytes.
#include <cstring>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/array.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const std::vector<uint8_t> file = in.Rest();
    uint32_t format = 0, levels = 0, kind = 0;
    Coord2u dims = {};
    if (!ImgDdsProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels, &kind))
        return 0;
    FUZZ_CHECK(format < GR_FORMATS && !(ImgFmtClassify(format) & IMG_FMT_PALETTED));
    FUZZ_CHECK(kind <= IMG_DDS_CUBE);
    FUZZ_CHECK(ImgMemCheckLimits(format, dims, kind == IMG_DDS_CUBE ? 6 : 1));
    FUZZ_CHECK(levels >= 1 && levels <= ImgCalcLevelCount(dims));
    void** bits = ImgMemAlloc(format, dims, levels, nullptr);
    ImgDdsDecode(file.data(), (uint32_t)file.size(), format, dims, levels, bits, nullptr);
    if (kind == IMG_DDS_CUBE) {
        void*** faces = ImgMemAllocBits(format, dims, levels);
        ImgDdsDecodeFaces(file.data(), (uint32_t)file.size(), format, dims, levels, faces);
        FUZZ_CHECK(std::memcmp(faces[0][0], bits[0],
                               (size_t)ImgCalcFormatLevelSize(format, dims, 0)) == 0);
        MemFree(faces);
    }

    TArray<uint8_t> out;
    FUZZ_CHECK(ImgDdsWrite(bits, nullptr, format, dims, levels, &out) == 1);
    uint32_t format2 = 0, levels2 = 0, kind2 = 0;
    Coord2u dims2 = {};
    FUZZ_CHECK(ImgDdsProbe(out.Ptr(), out.Count(), &format2, &dims2, &levels2, &kind2));
    FUZZ_CHECK(format2 == format && dims2.x == dims.x && dims2.y == dims.y &&
               levels2 == levels && kind2 == IMG_DDS_PLAIN);
    void** again = ImgMemAlloc(format, dims, levels, nullptr);
    ImgDdsDecode(out.Ptr(), out.Count(), format, dims, levels, again, nullptr);
    for (uint32_t level = 0; level < levels; ++level)
        FUZZ_CHECK(std::memcmp(again[level], bits[level],
                               (size_t)ImgCalcFormatLevelSize(format, dims, level)) == 0);
    MemFree(again);
    MemFree(bits);
    return 0;
}
