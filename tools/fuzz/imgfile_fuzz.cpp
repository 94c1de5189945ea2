// The image file readers over hostile files: every probe in the order the
// graphics layer tries them (BMP, DCX, PCX, PSD, TGA), and for each that
// accepts, the decoder into image memory of the full chain with palette, as
// the graphics layer allocates it. A probe that accepts must describe an
// image within the size limit; the decoders must stay inside the data and
// the level (the sanitizers watch).
#include <cstring>
#include <vector>

#include "base/os/osalloc.h"
#include "engine/gr/img/imgbmp.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgpcx.h"
#include "engine/gr/img/imgpsd.h"
#include "engine/gr/img/imgtga.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

struct Reader {
    bool (*probe)(const void*, uint32_t, uint32_t*, Coord2u*, uint32_t*);
    void (*decode)(const void*, uint32_t, uint32_t, const Coord2u&, uint32_t, void* const*,
                   uint32_t*);
};

const Reader READERS[] = {
    {ImgBmpProbe, ImgBmpDecode}, {ImgDcxProbe, ImgDcxDecode}, {ImgPcxProbe, ImgPcxDecode},
    {ImgPsdProbe, ImgPsdDecode}, {ImgTgaProbe, ImgTgaDecode},
};

// Images above this are probed but not decoded: the fuzzer's memory limit,
// not the library's.
constexpr uint64_t DECODE_LIMIT = 32u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const std::vector<uint8_t> file = input.Rest();
    const uint8_t* p = file.empty() ? nullptr : file.data();
    for (const Reader& reader : READERS) {
        uint32_t format = GR_FORMATS, levels = 0;
        Coord2u dims = {0, 0};
        if (!reader.probe(p, (uint32_t)file.size(), &format, &dims, &levels))
            continue;
        FUZZ_CHECK(ImgMemCheckLimits(format, dims, 1));
        FUZZ_CHECK(levels >= 1 && levels <= ImgCalcLevelCount(dims));
        if (ImgMemCalcSize(format, dims, 0, true) > DECODE_LIMIT)
            continue;
        uint32_t* palette = nullptr;
        void** bits = ImgMemAlloc(format, dims, 0, &palette);
        reader.decode(p, (uint32_t)file.size(), format, dims, levels, bits, palette);
        MemFree(bits);
    }
    return 0;
}
