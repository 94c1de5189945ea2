// Model files: parsing the generated character (tools/content/gen_model.py; the
// build writes it to engine/model/modeldata, or VH_BENCH_MODELS names the
// folder) beside a plain copy of its chunk bytes, and the whole load through
// the file layer and the cache.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "base/services/riff.h"
#include "bench/bench.h"
#include "bench/bench_models.h"
#include "engine/model/mdlfile.h"

namespace {


// Returns a copy of one chunk's bytes that stays valid after the chunk is unlocked and the
// container closed. With bytes starting at 0, a lock that gives null and leaves the count alone
// yields an empty vector, and the unlock is skipped.
std::vector<uint8_t> Chunk(HRiff riff, uint32_t id) {
    unsigned bytes = 0;
    const auto* data = static_cast<const uint8_t*>(RiffChunkLock(riff, id, &bytes));
    std::vector<uint8_t> copy(data, data + bytes);
    if (data)
        RiffChunkUnlock(riff, id);
    return copy;
}

}  // namespace

BENCH(model_load) {
    const std::wstring folder = BenchModelFolder();
    const std::wstring path = folder + L"\\character.mdl";
    const std::vector<uint8_t> image = BenchReadFile(path);
    // The size test comes first, so RiffGetType is not asked about an image under 5 bytes. Without
    // a usable container the benchmark reports a zero figure and stops before any timing.
    if (image.size() < 5 || RiffGetType((unsigned)image.size(), image.data()) != 2) {
        BenchReport("character.mdl missing (run tools/content/gen_model.py)", 0, "");
        return;
    }
    // The image must stay alive and unchanged until HandleClose below.
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)image.size(), image.data());
    const std::vector<uint8_t> geomChunk = Chunk(riff, MODEL_CHUNK_GEOMETRY);
    const std::vector<uint8_t> skelChunk = Chunk(riff, MODEL_CHUNK_SKELETON);
    // The file lists are read once here, outside the timing; each parse run only assigns them to
    // its new objects.
    ModelFileList texFiles, amatFiles, soundFiles, lineage, spawnFiles;
    unsigned bytes = 0;
    const void* list = RiffChunkLock(riff, MODEL_CHUNK_TEXTURES, &bytes);
    ModelReadFileList(list, bytes, &texFiles);
    RiffChunkUnlock(riff, MODEL_CHUNK_TEXTURES);
    list = RiffChunkLock(riff, MODEL_CHUNK_AMATS, &bytes);
    ModelReadFileList(list, bytes, &amatFiles);
    RiffChunkUnlock(riff, MODEL_CHUNK_AMATS);
    list = RiffChunkLock(riff, MODEL_CHUNK_SOUNDS, &bytes);
    ModelReadFileList(list, bytes, &soundFiles);
    RiffChunkUnlock(riff, MODEL_CHUNK_SOUNDS);
    list = RiffChunkLock(riff, MODEL_CHUNK_LINEAGE, &bytes);
    ModelReadFileList(list, bytes, &lineage);
    RiffChunkUnlock(riff, MODEL_CHUNK_LINEAGE);
    list = RiffChunkLock(riff, MODEL_CHUNK_SPAWNS, &bytes);
    ModelReadFileList(list, bytes, &spawnFiles);
    RiffChunkUnlock(riff, MODEL_CHUNK_SPAWNS);
    HandleClose(riff);

    const double megabytes = (double)(geomChunk.size() + skelChunk.size()) / 1e6;
    uint32_t parsed = 0;
    std::vector<uint8_t> copy(geomChunk.size() + skelChunk.size());
    // Each run builds new geometry and skeleton objects, so the figure includes constructing them,
    // copying the lists and destroying them, besides the two parsers.
    auto parse = [&] {
        ModelGeometry geom(L"character.mdl");
        geom.m_texFiles = texFiles;
        geom.m_amatFiles = amatFiles;
        ModelSkeleton skel(L"character.mdl");
        skel.m_soundFiles = soundFiles;
        skel.m_lineageNames = lineage;
        skel.m_spawnFiles = spawnFiles;
        const uint32_t g = ModelGeometryParse(&geom, geomChunk.data(), geomChunk.data() + geomChunk.size());
        const uint32_t s = ModelSkeletonParse(&skel, skelChunk.data(), skelChunk.data() + skelChunk.size());
        // The bitwise or binds tighter than the conditional: a nonzero result from either parser
        // makes parsed 0, which the check below rejects. With both results 0, 3 geosets and 40
        // sequences give 43.
        parsed = g | s ? 0 : (uint32_t)geom.m_geosets.size() + skel.m_seqCount;
        BenchKeep(parsed);
    };
    auto plainCopy = [&] {
        memcpy(copy.data(), geomChunk.data(), geomChunk.size());
        memcpy(copy.data() + geomChunk.size(), skelChunk.data(), skelChunk.size());
        BenchKeep(copy);
    };
    const auto same = [&] { return parsed != 0 && memcmp(copy.data(), geomChunk.data(), geomChunk.size()) == 0; };
    BenchCompare("character: parse chunks 4000 and 4001", "memcpy of the chunk bytes",
                 BenchRate("MB/s", megabytes), parse, plainCopy, same);
    // The same two lambdas run again, now counted as one model per run instead of megabytes.
    BenchCompare("character: models parsed", "memcpy of the chunk bytes", BenchRate("models/s", 1), parse,
                 plainCopy, same);

    // The whole load: open, container, lists, parsers and the merged
    // animation file; the objects are deleted after each run.
    // Every load gives the geometry, with its geosets, and the skeleton.
    bool loaded = true;
    const double seconds = BenchTime([&] {
        ModelGeometry* geom = nullptr;
        ModelSkeleton* skel = nullptr;
        ModelFileLoad(path.c_str(), &geom, &skel, nullptr);
        // The and-assignment keeps one failed load visible after later good ones, and the null
        // tests come before geom is dereferenced.
        loaded &= geom && skel && !geom->m_geosets.empty();
        if (!geom || !skel)
            return;
        // A reference is taken on each object before it is released, and the flush comes last, so
        // that the next run does the whole load again.
        ModelFileAddRef(geom);
        ModelFileAddRef(skel);
        ModelFileRelease(geom, true);
        ModelFileRelease(skel, true);
        ModelFileFlushAll();
    });
    // The time is for one load, so 0.004 seconds would give 250 models/s.
    BenchReport("ModelFileLoad of the character (file layer, cache, lineage)", 1 / seconds, "models/s", loaded);
    // This rate counts the whole file, not just the two chunks measured above.
    BenchReport("ModelFileLoad of the character", (double)image.size() / 1e6 / seconds, "MB/s");
}
