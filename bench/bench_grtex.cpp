// Textures: the per-frame loader with 2,000 textures waiting for archive files
// that are not there yet (every 10th frame tries them all), beside a plain
// loop asking the archive for the same files; and the per-frame drain of
// queued colour adjustments at the 60-unit budget, beside a plain loop that
// applies the same colour matrix to 60 of the same textures.
#include <cstdint>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/file.h"
#include "bench/bench.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtex2d_int.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgmem.h"
#include "testsupport/tempdir.h"

namespace {

constexpr uint32_t TEXTURES = 2000;
constexpr uint32_t FIRST_ID = 0x700000;  // ids the archive does not hold

}  // namespace

BENCH(grtex) {
    // The loader: 2,000 textures whose archive files have not arrived.
    {
        vhtest::TempDir dir(L"vh_bench_grtex");
        HArchive archive = ArchiveOpen(dir.At(L"bench.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
        ArchiveSetDefault(archive);
        std::vector<HGrTexture> waiting;
        std::vector<std::wstring> paths;
        for (uint32_t i = 0; i < TEXTURES; ++i) {
            wchar_t path[3];
            FileIdToPath(FIRST_ID + i, path);
            paths.emplace_back(path);
            waiting.push_back(GrTextureCreateFromFile(path, 0));
        }
        // Ten frames: nine with nothing due, one that tries every file.
        const double tenFrames = BenchTime([] {
            for (int i = 0; i < 10; ++i)
                GrTextureFrameUpdate();
        });
        // The files are not there: every texture is still waiting.
        uint32_t ready = 0;
        for (HGrTexture texture : waiting)
            ready += IGrTextureIsReady(texture);
        BenchReport("frame update, 2000 textures waiting (mean of 10 frames)", tenFrames / 10 * 1e6,
                    "us", ready == 0);
        BenchReport("frame update, 2000 textures waiting (the frame that tries them)",
                    tenFrames * 1e6, "us (upper bound)");
        uint32_t found = 0;
        const double plain = BenchTime([&] {
            found = 0;
            for (const std::wstring& path : paths) {
                HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_READ);
                if (file) {
                    ++found;
                    HandleClose(file);
                }
            }
        });
        BenchReport("plain loop opening the same 2000 archive files", plain * 1e6, "us", found == 0);
        for (HGrTexture texture : waiting)
            HandleClose(texture);
        ArchiveSetDefault(nullptr);
        HandleClose(archive);
    }

    // The drain: 2,000 modifiable 32 x 32 textures, each with a queued colour
    // adjustment; one frame runs 60 of them.
    {
        const uint32_t dims[2] = {32, 32};
        std::vector<HGrTexture> textures;
        void* level[8];
        void* block = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, level);
        for (uint32_t i = 0; i < 32 * 32; ++i)
            static_cast<uint32_t*>(level[0])[i] = 0xFF406080 + i;
        for (uint32_t i = 0; i < TEXTURES; ++i)
            textures.push_back(
                GrTextureCreate(block, GR_FORMAT_ARGB_8888, dims, 1, GR_TEXTURE_ENABLE_MODIFICATION));
        GrImageFree(block);
        GrTextureLimitModifications(1);
        const auto queueAll = [&] {
            GrTextureResetModificationCount();
            for (int i = 0; i < 60; ++i)  // spend the frame's budget
                GrTextureAdjustColor(textures[0], 0, 1, 0, 1, 1);
            for (HGrTexture texture : textures)
                GrTextureAdjustColor(texture, 0.01f, 1.0f, 0.1f, 1.0f, 1.0f);
        };
        queueAll();
        uint32_t frames = 0;
        const double drain = BenchTime([&] {
            GrTextureResetModificationCount();
            GrTextureFrameUpdate();
            if (++frames % 30 == 0)
                queueAll();  // keep the queue long
        });
        // One more frame from a full queue must run some of the queued work.
        queueAll();
        const auto waitingNow = [&] {
            size_t count = 0;
            for (HGrTexture texture : textures)
                count += static_cast<CIGrTexture2dData*>(IGrTextureRefOf(texture)->m_data)->m_mods.size();
            return count;
        };
        const size_t before = waitingNow();
        GrTextureResetModificationCount();
        GrTextureFrameUpdate();
        const size_t after = waitingNow();
        BenchReport("frame update draining 60 colour adjustments (queue of up to 2000)", drain * 1e6,
                    "us", after < before);
        ImgAdjMatrix matrix;
        ImgAdjMatrixIdentity(&matrix);
        ImgAdjMatrixBrightnessContrast(0.01f, 1.0f, &matrix);
        ImgAdjMatrixHueSaturation(0.1f, 1.0f, 1.0f, &matrix);
        uint32_t next = 0;
        auto* first = static_cast<CIGrTexture2dData*>(IGrTextureRefOf(textures[0])->m_data);
        const std::vector<uint32_t> firstBefore(static_cast<const uint32_t*>(first->m_bits[0]),
                                                static_cast<const uint32_t*>(first->m_bits[0]) + 32 * 32);
        const double plain = BenchTime([&] {
            for (int i = 0; i < 60; ++i) {
                auto* data = static_cast<CIGrTexture2dData*>(
                    IGrTextureRefOf(textures[next++ % TEXTURES])->m_data);
                ImgAdjApplyMatrix(data->m_bits, data->m_format, data->m_dims, data->m_levels, &matrix);
            }
        });
        // The matrix brightens: the first texture's pixels changed.
        const std::vector<uint32_t> firstAfter(static_cast<const uint32_t*>(first->m_bits[0]),
                                               static_cast<const uint32_t*>(first->m_bits[0]) + 32 * 32);
        BenchReport("plain loop applying the matrix to 60 of the same textures", plain * 1e6, "us",
                    firstAfter != firstBefore);
        // Whatever is still queued is dropped with the textures.
        for (HGrTexture texture : textures)
            HandleClose(texture);
        GrTextureResetModificationCount();
    }
}
