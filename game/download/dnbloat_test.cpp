// The expansion of stored files over downloads as they may arrive: every
// flaw ends as stored, expanded, failed (fetched again) or logged, never as
// an assertion. Maps and models go through their real expansions into a
// test archive: a generated model leaves the streams the loader reads, a
// damaged one fails and is fetched again.
#include "game/download/dnbloat.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/mapdata.h"
#include "engine/map/maptest_images.h"
#include "engine/model/mdlfile.h"
#include "net/filecli/fcarchive.h"
#include "testsupport/archivefixture.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A chunked file: the header and one chunk {id, declared bytes, data}.
Bytes Chunked(uint8_t type, uint32_t chunkId = 0x20, uint32_t declared = 4, unsigned dataBytes = 4) {
    Bytes file = {0x66, 0x66, 0x6B, 0x62, type};
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(uint8_t(v >> (8 * i)));
    };
    put(chunkId);
    put(declared);
    for (unsigned i = 0; i < dataBytes; ++i)
        file.push_back(uint8_t(i * 7 + 1));
    return file;
}

Bytes Atex(uint32_t side, uint32_t levels) {
    const Coord2u dims = {side, side};
    void** bits = ImgMemAlloc(GR_FORMAT_DXT1, dims, levels, nullptr);
    for (uint32_t level = 0; level < levels; ++level)
        std::memset(bits[level], 0x5A, ImgCalcFormatLevelSize(GR_FORMAT_DXT1, dims, level));
    TArray<uint8_t> out;
    EXPECT_EQ(ImgAtexEncode(bits, GR_FORMAT_DXT1, dims, levels, ATEX_MAGIC, &out), 1);
    MemFree(bits);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

// A received tile texture: an "ATTX" file of level 0 of a dim x dim image.
Bytes Attx(uint32_t format, uint32_t dim) {
    const Coord2u dims = {dim, dim};
    void** bits = ImgMemAlloc(format, dims, 1, nullptr);
    std::memset(bits[0], 0x33, ImgCalcFormatLevelSize(format, dims, 0));
    TArray<uint8_t> out;
    EXPECT_EQ(ImgAttxWrite(bits, nullptr, format, dims, 1, &out), 1);
    MemFree(bits);
    return Bytes(out.Ptr(), out.Ptr() + out.Count());
}

Bytes WithMagic(const char* magic, Bytes file) {
    std::memcpy(file.data(), magic, 4);
    return file;
}

// The id every table case is expanded as.
constexpr uint32_t kBloatTestId = 0x1234;

bool StreamExists(uint32_t fileId, uint32_t stream) {
    return ArchiveFileExists(nullptr, fileId, stream) != 0;
}

// Each test on a fresh default archive: the map and model expansions write
// the expanded streams of the file's id there.
class DownloadBloat : public ::testing::Test {
protected:
    void SetUp() override { m_archive.SetUp(); }
    void TearDown() override {
        ModelFileFlushAll();
        m_archive.TearDown();
    }
    vhtest::DefaultArchiveEnvironment m_archive{L"vh_download_bloat"};
};

enum Outcome { STORED, EXPANDED, FAILED, LOGGED };

struct Case {
    const char* name;
    Bytes file;
    uint32_t kind;
    Outcome outcome;
    // The stream the expansion wrote beside stream 0 (0: none).
    uint32_t written = 0;
};

// A map file of the client's type holding the stripped chunks, or (without
// a header) one that cannot be expanded.
Bytes StrippedMap(bool withHeader) {
    using namespace maptest;
    Chunks chunks = {{Id(MAP_KIND_PARAMS, 0, MAP_STAGE_STRIP), ParamsChunk(0, -3072, 3072, 6144)}};
    if (withHeader)
        chunks.insert(chunks.begin(), {Id(MAP_KIND_HEADER, 0, MAP_STAGE_STRIP), HeaderChunk()});
    return Container(chunks, MAP_RIFF_TYPE_CLIENT);
}

std::vector<Case> Cases() {
    const Bytes atex = Atex(16, 1);
    std::vector<Case> cases = {
        {"empty", {}, DOWNLOAD_KIND_PLAIN, STORED},
        {"three bytes of a header", {0x66, 0x66, 0x6B}, DOWNLOAD_KIND_PLAIN, STORED},
        {"three bytes of ATEX", {'A', 'T', 'E'}, DOWNLOAD_KIND_PLAIN, STORED},
        {"bad magic", {'X', 'Y', 'Z', 'W', 3, 0, 0, 0}, DOWNLOAD_KIND_PLAIN, STORED},
        {"header without type", {0x66, 0x66, 0x6B, 0x62}, DOWNLOAD_KIND_PLAIN, STORED},
        {"type 0", Chunked(0), DOWNLOAD_KIND_PLAIN, STORED},
        {"type 9", Chunked(9), DOWNLOAD_KIND_PLAIN, STORED},
        {"type 255", Chunked(255), DOWNLOAD_KIND_PLAIN, STORED},
        {"server map", Chunked(1), DOWNLOAD_KIND_SERVER_MAP, LOGGED},
        {"model of no known chunk", Chunked(2), DOWNLOAD_KIND_MODEL, STORED, 2},
        {"map", StrippedMap(true), DOWNLOAD_KIND_MAP, STORED, 1},
        {"map without a header", StrippedMap(false), DOWNLOAD_KIND_MAP, FAILED},
        {"map of no known chunk", Chunked(3), DOWNLOAD_KIND_MAP, FAILED},
        {"type 4", Chunked(4), DOWNLOAD_KIND_INVALID, LOGGED},
        {"model type 5 of no known chunk", Chunked(5), DOWNLOAD_KIND_MODEL_2, STORED, 2},
        {"type 6", Chunked(6), DOWNLOAD_KIND_INVALID, LOGGED},
        {"type 7", Chunked(7), DOWNLOAD_KIND_INVALID, LOGGED},
        {"type 8", Chunked(8), DOWNLOAD_KIND_CHUNKED, STORED},
        {"texture", atex, DOWNLOAD_KIND_ATEX, EXPANDED},
        {"texture header only", Bytes(atex.begin(), atex.begin() + 12), DOWNLOAD_KIND_ATEX,
         FAILED},
        {"texture magic only", {'A', 'T', 'E', 'X'}, DOWNLOAD_KIND_ATEX, FAILED},
        {"texture cut in its level", Bytes(atex.begin(), atex.end() - 9), DOWNLOAD_KIND_ATEX,
         FAILED},
        {"texture of full chain", Atex(16, 5), DOWNLOAD_KIND_ATEX, FAILED},
        // Tile textures go through the terrain's own bloat: only a 256 x 256
        // DXT3 image expands; anything else fails and is fetched again.
        {"terrain texture", Attx(GR_FORMAT_DXT3, 256), DOWNLOAD_KIND_TERRAIN_TEX, EXPANDED},
        {"terrain texture of 16 x 16", WithMagic("ATTX", atex), DOWNLOAD_KIND_TERRAIN_TEX, FAILED},
        {"terrain texture of 512 x 512", Attx(GR_FORMAT_DXT3, 512), DOWNLOAD_KIND_TERRAIN_TEX, FAILED},
        {"terrain texture in DXT1", Attx(GR_FORMAT_DXT1, 256), DOWNLOAD_KIND_TERRAIN_TEX, FAILED},
        {"terrain magic only", {'A', 'T', 'T', 'X'}, DOWNLOAD_KIND_TERRAIN_TEX, FAILED},
    };
    // Chunks cut short of each kind: in the chunk head, in the data, and a
    // chunk that declares more than the file holds. The expansion behind
    // the kind gets the bytes as they are.
    for (uint8_t type = 1; type <= 8; ++type) {
        const Bytes whole = Chunked(type, 0x20, 64, 64);
        const uint32_t kind = DownloadGetFileKind(uint32_t(whole.size()), whole.data());
        Outcome outcome = STORED;
        if (kind == DOWNLOAD_KIND_SERVER_MAP || kind == DOWNLOAD_KIND_INVALID)
            outcome = LOGGED;
        else if (kind == DOWNLOAD_KIND_MAP)
            outcome = FAILED;
        const uint32_t written =
            kind == DOWNLOAD_KIND_MODEL || kind == DOWNLOAD_KIND_MODEL_2 ? 2 : 0;
        for (unsigned cut : {5u, 9u, 13u, 40u}) {
            cases.push_back({"truncated", Bytes(whole.begin(), whole.begin() + cut), kind,
                             outcome, written});
        }
        cases.push_back({"oversized chunk", Chunked(type, 0x20, 0xFFFFFFF0u, 8), kind, outcome,
                         written});
    }
    return cases;
}

TEST_F(DownloadBloat, CorruptionTable) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        ArchiveDeleteFile(nullptr, kBloatTestId);
        const uint32_t bytes = uint32_t(c.file.size());
        // A copy of exactly the file's size, so that a read past it is a
        // fault the sanitizer or the heap check sees.
        std::vector<uint8_t> data(c.file);
        const void* ptr = data.empty() ? nullptr : data.data();
        EXPECT_EQ(DownloadGetFileKind(bytes, ptr), c.kind);
        EXPECT_EQ(DownloadIsMapFile(bytes, ptr),
                  c.kind == DOWNLOAD_KIND_MAP ? FC_BLOAT_CLIENT_CONTEXT | FC_BLOAT_DEFERRABLE : 0u);
        vhtest::LogCapture capture;
        bool failed = true;
        TArray<uint8_t> out;
        auto assertion = vhtest::CatchAssertion(
            [&] { DownloadBloatFile(kBloatTestId, bytes, ptr, &failed, &out, nullptr); });
        EXPECT_FALSE(assertion) << (assertion ? assertion->expression : "");
        EXPECT_EQ(failed, c.outcome == FAILED);
        EXPECT_EQ(out.Count() != 0, c.outcome == EXPANDED);
        const bool logged = capture.Count(LOG_DIAGNOSTIC, L"File 0x1234 ") != 0;
        EXPECT_EQ(logged, c.outcome == LOGGED);
        EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Bloating mismatch"), 0u);
        for (uint32_t stream : {1u, 2u, 11u}) {
            const bool expected = c.written == stream || (c.written == 2 && stream == 11);
            EXPECT_EQ(StreamExists(kBloatTestId, stream), expected) << "stream " << stream;
        }
        if (c.outcome == EXPANDED) {
            ASSERT_GT(out.Count(), bytes);
            EXPECT_EQ(std::memcmp(out.Ptr(), c.kind == DOWNLOAD_KIND_TERRAIN_TEX ? "ATTX" : "ATEX", 4), 0);
        }
    }
    ArchiveDeleteFile(nullptr, kBloatTestId);
}

// The stored model files of tools/content/gen_model.py, in the order stored.list
// gives (animation files before the models that name them).
Bytes DnbloatReadGenerated(const std::string& name) {
    std::ifstream in(std::string(VH_MODEL_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name << " (made by tools/content/gen_model.py)";
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::pair<std::string, uint32_t>> DnbloatStoredModels() {
    const Bytes text = DnbloatReadGenerated("stored.list");
    std::istringstream in(std::string(text.begin(), text.end()));
    std::vector<std::pair<std::string, uint32_t>> files;
    std::string key;
    long long value;
    while (in >> key >> value) {
        if (key.rfind("stored_", 0) == 0)
            files.push_back({key, uint32_t(value)});
    }
    return files;
}

std::wstring DnbloatIdPath(uint32_t fileId) {
    wchar_t path[3] = {};
    EXPECT_TRUE(FileIdToPath(fileId, path));
    return path;
}

// A downloaded model is stored expanded: the bloated file (stream 2) and the
// collision file (stream 11) are there before anything loads it, a type-5
// file has its interface pictures (streams 1 and 12), and the loader takes
// what was written without expanding again.
TEST_F(DownloadBloat, GeneratedModelsAreStoredExpanded) {
    const auto files = DnbloatStoredModels();
    ASSERT_EQ(files.size(), 6u);
    for (const auto& f : files) {
        SCOPED_TRACE(f.first);
        const Bytes stored = DnbloatReadGenerated(f.first);
        ASSERT_GT(stored.size(), 5u);
        const bool typeFive = stored[4] == 5;
        EXPECT_EQ(DownloadGetFileKind(uint32_t(stored.size()), stored.data()),
                  typeFive ? DOWNLOAD_KIND_MODEL_2 : DOWNLOAD_KIND_MODEL);
        vhtest::LogCapture log;
        bool failed = true;
        TArray<uint8_t> out;
        // The writer's resume slot stays empty: a model is expanded in one call.
        void* state = nullptr;
        DownloadBloatFile(f.second, uint32_t(stored.size()), stored.data(), &failed, &out, &state);
        EXPECT_FALSE(failed);
        EXPECT_EQ(state, nullptr);
        EXPECT_EQ(out.Count(), 0u) << "stream 0 keeps the file as it came";
        EXPECT_TRUE(log.Lines().empty());
        // The writer stores stream 0 after the expansion.
        HFile file = ArchiveOpenFile(nullptr, f.second, 0, FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        EXPECT_TRUE(FileHandleWrite(file, stored.data(), unsigned(stored.size())));
        HandleClose(file);
        EXPECT_TRUE(StreamExists(f.second, 2));
        EXPECT_TRUE(StreamExists(f.second, 11));
        EXPECT_EQ(StreamExists(f.second, 1), typeFive);
        EXPECT_EQ(StreamExists(f.second, 12), typeFive);
    }
    for (const auto& f : files) {
        SCOPED_TRACE(f.first);
        if (f.first.find("anim") != std::string::npos)
            continue;
        const Bytes bloated = vhtest::ReadArchiveStream(f.second, 2);
        ModelGeometry* geom = nullptr;
        ModelSkeleton* skel = nullptr;
        vhtest::LogCapture log;
        ModelFileLoad(DnbloatIdPath(f.second).c_str(), &geom, &skel, nullptr);
        EXPECT_TRUE(geom);
        EXPECT_TRUE(skel);
        EXPECT_TRUE(log.Lines().empty());
        EXPECT_EQ(vhtest::ReadArchiveStream(f.second, 2), bloated) << "expanded again at load";
    }
}

// The small generated model (it holds a cloth) with its cloth block
// declared shorter than its one record: the record is cut, the geometry
// fails and the file is fetched again.
Bytes CutClothRecord(Bytes stored) {
    // The cloth record begins {u32 2, u32 3, u32 0, u8 1, f32 2.5}; the 8
    // bytes before it are the block's {u32 bytes, u32 records}.
    const uint8_t head[] = {2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0x20, 0x40};
    auto at = std::search(stored.begin(), stored.end(), std::begin(head), std::end(head));
    EXPECT_TRUE(at != stored.end() && at - stored.begin() > 8);
    if (at == stored.end() || at - stored.begin() <= 8)
        return stored;
    uint8_t* size = &*(at - 8);
    const uint32_t declared =
        uint32_t(size[0]) | uint32_t(size[1]) << 8 | uint32_t(size[2]) << 16 | uint32_t(size[3]) << 24;
    const uint32_t cut = declared - 8;
    for (int i = 0; i < 4; ++i)
        size[i] = uint8_t(cut >> (8 * i));
    return stored;
}

TEST_F(DownloadBloat, ADamagedModelFailsAndIsFetchedAgain) {
    Bytes small;
    uint32_t smallId = 0;
    for (const auto& f : DnbloatStoredModels()) {
        if (f.first == "stored_small.smdl") {
            small = DnbloatReadGenerated(f.first);
            smallId = f.second;
        }
    }
    ASSERT_FALSE(small.empty());
    const Bytes cut = CutClothRecord(small);
    ASSERT_NE(cut, small);
    const FcExpansion* expansion = DownloadGetExpansion();
    const struct {
        const char* what;
        const Bytes& file;
        uint32_t error;
    } cases[] = {{"as generated", small, 0}, {"cloth record cut", cut, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vhtest::LogCapture log;
        uint32_t error = 7;
        TArray<uint8_t> out;
        auto assertion = vhtest::CatchAssertion([&] {
            expansion->step(smallId, uint32_t(c.file.size()), c.file.data(), &error, &out, nullptr);
        });
        EXPECT_FALSE(assertion) << (assertion ? assertion->expression : "");
        EXPECT_EQ(error, c.error);
        wchar_t failure[64];
        swprintf(failure, 64, L"Model Decomp failed on '%#08x' chunk 3000", smallId);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Cloth 0: record is cut short"), c.error);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, failure), c.error);
    }
}

// The texture job through the writer's resume slot: each call one step,
// never failed while work is left, and the same file as in one call.
TEST_F(DownloadBloat, TextureResumesToTheSameFile) {
    const Bytes file = Atex(64, 1);
    TArray<uint8_t> whole;
    bool failed = true;
    DownloadBloatFile(7, uint32_t(file.size()), file.data(), &failed, &whole, nullptr);
    ASSERT_FALSE(failed);
    ASSERT_GT(whole.Count(), file.size());

    TArray<uint8_t> out;
    void* state = nullptr;
    unsigned calls = 0;
    do {
        DownloadBloatFile(7, uint32_t(file.size()), file.data(), &failed, &out, &state);
        EXPECT_FALSE(failed);
        ++calls;
    } while (state && calls < 100);
    EXPECT_EQ(state, nullptr);
    EXPECT_GT(calls, 2u);
    ASSERT_EQ(out.Count(), whole.Count());
    EXPECT_EQ(std::memcmp(out.Ptr(), whole.Ptr(), out.Count()), 0);

    // A job dropped part-way is freed (the allocator's leak check sees it).
    state = nullptr;
    TArray<uint8_t> partial;
    DownloadBloatFile(7, uint32_t(file.size()), file.data(), &failed, &partial, &state);
    DownloadBloatFile(7, uint32_t(file.size()), file.data(), &failed, &partial, &state);
    ASSERT_NE(state, nullptr);
    DownloadBloatFreeState(state);
    DownloadBloatFreeState(nullptr);
}

// The procedures the file client takes: the step reports failure as an
// error; the check sends maps and models to the client's context.
TEST_F(DownloadBloat, ExpansionProcedures) {
    const FcExpansion* e = DownloadGetExpansion();
    ASSERT_TRUE(e->check && e->step && e->freeState);
    const Bytes map = Chunked(3);
    EXPECT_EQ(e->check(uint32_t(map.size()), map.data()), 3u);
    // Models expand on the client's context (the mesh reduction keeps to
    // one thread), without waiting for the defer flag.
    for (uint8_t type : {2, 5}) {
        const Bytes model = Chunked(type);
        EXPECT_EQ(e->check(uint32_t(model.size()), model.data()), FC_BLOAT_CLIENT_CONTEXT);
    }
    for (uint8_t type : {0, 1, 8}) {
        const Bytes other = Chunked(type);
        EXPECT_EQ(e->check(uint32_t(other.size()), other.data()), 0u);
    }
    uint32_t error = 7;
    TArray<uint8_t> out;
    const Bytes texture = Atex(16, 1);
    e->step(1, uint32_t(texture.size()), texture.data(), &error, &out, nullptr);
    EXPECT_EQ(error, 0u);
    EXPECT_GT(out.Count(), texture.size());
    const Bytes cutTexture(texture.begin(), texture.begin() + 12);
    e->step(1, uint32_t(cutTexture.size()), cutTexture.data(), &error, &out, nullptr);
    EXPECT_EQ(error, 1u);
}

}  // namespace
