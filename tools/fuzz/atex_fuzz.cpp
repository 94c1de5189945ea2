// The ATEX and ATTX reader over hostile files: the probe, then the decoder
// into image memory of exactly the probe's size, so that a read or write
// outside the data or the levels is the sanitizer's. The decoder's work must
// follow the file's bytes, not the dims its header declares: a short record
// of a huge level costs its bytes, plus the zero words the image is owed.
// The decoded blocks of an image up to 128 x 128 are written again,
// and the new file must probe as the same image (the encoder's work follows
// the image, which the round trip of a huge one would only repeat); small
// images also run the mip rebuilding job.
#include <sanitizer/asan_interface.h>

#include <cstdlib>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/array.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgatex_int.h"
#include "engine/gr/img/imgmem.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

// Image memory for the decoder: the levels one after the other at the end of
// a block that is kept from run to run. Huge declared dims are common among
// the fuzzer's inputs, and fresh pages for each (tens of megabytes) cost ten
// times the decode. The bytes before the image are poisoned and the block
// ends where the image does, so a write outside the levels on either side
// is still the sanitizer's.
class CImageArena {
public:
    void* const* Place(uint32_t format, const Coord2u& dims, uint32_t levels) {
        uint64_t bytes = 0;
        for (uint32_t level = 0; level < levels; ++level)
            bytes += ImgCalcFormatLevelSize(format, dims, level);
        if (bytes > m_capacity) {
            if (m_block)
                ASAN_UNPOISON_MEMORY_REGION(m_block, m_capacity);
            free(m_block);
            m_capacity = bytes;
            m_block = (uint8_t*)malloc(m_capacity);
            FUZZ_CHECK(m_block);
        }
        uint8_t* at = m_block + (m_capacity - bytes);
        ASAN_UNPOISON_MEMORY_REGION(m_block, m_capacity);
        ASAN_POISON_MEMORY_REGION(m_block, m_capacity - bytes);
        m_levels.assign(levels + 1, nullptr);
        for (uint32_t level = 0; level < levels; ++level) {
            m_levels[level] = at;
            at += ImgCalcFormatLevelSize(format, dims, level);
        }
        return m_levels.data();
    }

private:
    uint8_t* m_block = nullptr;
    uint64_t m_capacity = 0;
    std::vector<void*> m_levels;
};

// Largest image (pixels of level 0) that is encoded again.
constexpr uint64_t ROUND_TRIP_PIXELS = 128 * 128;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const std::vector<uint8_t> file = in.Rest();
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    if (!ImgAtexProbe(file.data(), (uint32_t)file.size(), &format, &dims, &levels))
        return 0;
    FUZZ_CHECK(format >= GR_FORMAT_DXT1 && format <= GR_FORMAT_DXTN);
    FUZZ_CHECK(ImgMemCheckLimits(format, dims, 1));
    FUZZ_CHECK(levels >= 1 && levels <= ImgCalcLevelCount(dims));
    static CImageArena arena;
    void* const* bits = arena.Place(format, dims, levels);
    ImgAtexDecodeWork work = {};
    IImgAtexDecode(file.data(), (uint32_t)file.size(), format, dims, levels, bits, &work);
    FUZZ_CHECK(work.steps <= IMG_ATEX_STEPS_A_BYTE * file.size() + IMG_ATEX_STEPS_FIXED);
    uint64_t imageBytes = 0;
    for (uint32_t level = 0; level < levels; ++level)
        imageBytes += ImgCalcFormatLevelSize(format, dims, level);
    FUZZ_CHECK(work.filled * 4 <= imageBytes);

    if ((uint64_t)dims.x * dims.y <= ROUND_TRIP_PIXELS) {
        // Arbitrary blocks encode, never longer than raw storage (the encoder
        // asserts that), and read back as the same image.
        TArray<uint8_t> out;
        FUZZ_CHECK(ImgAtexEncode(bits, format, dims, levels, ATEX_MAGIC, &out) == 1);
        uint32_t format2 = 0, levels2 = 0;
        Coord2u dims2 = {};
        FUZZ_CHECK(ImgAtexProbe(out.Ptr(), out.Count(), &format2, &dims2, &levels2));
        FUZZ_CHECK(format2 == format && dims2.x == dims.x && dims2.y == dims.y &&
                   levels2 == levels);
        void** again = ImgMemAlloc(format, dims, levels, nullptr);
        ImgAtexDecode(out.Ptr(), out.Count(), format, dims, levels, again, nullptr);
        MemFree(again);
    }

    if ((uint64_t)dims.x * dims.y <= 64 * 64) {
        TArray<uint8_t> rebuilt;
        if (ImgAtexJobStep((uint32_t)file.size(), file.data(), &rebuilt, nullptr)) {
            uint32_t format2 = 0, levels2 = 0;
            Coord2u dims2 = {};
            FUZZ_CHECK(ImgAtexProbe(rebuilt.Ptr(), rebuilt.Count(), &format2, &dims2, &levels2));
            FUZZ_CHECK(format2 == format && dims2.x == dims.x && dims2.y == dims.y);
        }
    }
    return 0;
}
