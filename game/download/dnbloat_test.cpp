// The expansion of stored files over downloads as they may arrive: every
// flaw ends as stored, expanded, failed (fetched again) or logged, never as
// an assertion.
#include "game/download/dnbloat.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/log.h"
#include "base/services/riff.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/gr/img/imgmem.h"
#include "game/download/dnexpand.h"
#include "net/filecli/fcarchive.h"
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

class DownloadBloat : public ::testing::Test {
protected:
    void SetUp() override {
        g_mapStandInBloat = {true, true, 0, 0, nullptr, 0};
        g_modelStandInBloat = {true, 0};
    }
    void TearDown() override { SetUp(); }
};

enum Outcome { STORED, EXPANDED, FAILED, LOGGED };

struct Case {
    const char* name;
    Bytes file;
    uint32_t kind;
    Outcome outcome;
    unsigned mapCalls = 0, modelCalls = 0;
    bool scriptFails = false;  // the map or model expansion answers false
};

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
        {"model", Chunked(2), DOWNLOAD_KIND_MODEL, STORED, 0, 1},
        {"model failing", Chunked(2), DOWNLOAD_KIND_MODEL, FAILED, 0, 1, true},
        {"map", Chunked(3), DOWNLOAD_KIND_MAP, STORED, 1},
        {"map failing", Chunked(3), DOWNLOAD_KIND_MAP, FAILED, 1, 0, true},
        {"type 4", Chunked(4), DOWNLOAD_KIND_INVALID, LOGGED},
        {"model type 5", Chunked(5), DOWNLOAD_KIND_MODEL_2, STORED, 0, 1},
        {"model type 5 failing", Chunked(5), DOWNLOAD_KIND_MODEL_2, FAILED, 0, 1, true},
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
        const Outcome outcome = kind == DOWNLOAD_KIND_SERVER_MAP || kind == DOWNLOAD_KIND_INVALID
                                    ? LOGGED
                                    : STORED;
        const unsigned map = kind == DOWNLOAD_KIND_MAP;
        const unsigned model = kind == DOWNLOAD_KIND_MODEL || kind == DOWNLOAD_KIND_MODEL_2;
        for (unsigned cut : {5u, 9u, 13u, 40u}) {
            cases.push_back({"truncated", Bytes(whole.begin(), whole.begin() + cut), kind,
                             outcome, map, model});
        }
        cases.push_back({"oversized chunk", Chunked(type, 0x20, 0xFFFFFFF0u, 8), kind, outcome,
                         map, model});
    }
    return cases;
}

TEST_F(DownloadBloat, CorruptionTable) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        SetUp();
        g_mapStandInBloat.mapResult = !c.scriptFails;
        g_modelStandInBloat.result = !c.scriptFails;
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
            [&] { DownloadBloatFile(0x1234, bytes, ptr, &failed, &out, nullptr); });
        EXPECT_FALSE(assertion) << (assertion ? assertion->expression : "");
        EXPECT_EQ(failed, c.outcome == FAILED);
        EXPECT_EQ(out.Count() != 0, c.outcome == EXPANDED);
        const bool logged = capture.Count(LOG_DIAGNOSTIC, L"File 0x1234 ") != 0;
        EXPECT_EQ(logged, c.outcome == LOGGED);
        EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Bloating mismatch"), 0u);
        EXPECT_EQ(g_mapStandInBloat.mapCalls, c.mapCalls);
        EXPECT_EQ(g_modelStandInBloat.calls, c.modelCalls);
        if (c.outcome == EXPANDED) {
            ASSERT_GT(out.Count(), bytes);
            EXPECT_EQ(std::memcmp(out.Ptr(), c.kind == DOWNLOAD_KIND_TERRAIN_TEX ? "ATTX" : "ATEX", 4), 0);
        }
    }
}

TEST_F(DownloadBloat, ExpansionThatShrinksOrRenamesIsLogged) {
    const Bytes map = Chunked(3, 0x20, 16, 16);
    const struct {
        Bytes out;
        bool mismatch;
    } outputs[] = {
        {Bytes(map.begin(), map.end() - 1), true},           // shorter
        {WithMagic("ffkc", map), true},                       // other first bytes
        {map, false},                                         // the same
        {[&] { Bytes b = map; b.push_back(9); return b; }(), false},  // longer
    };
    for (const auto& o : outputs) {
        g_mapStandInBloat.mapOut = o.out.data();
        g_mapStandInBloat.mapOutBytes = unsigned(o.out.size());
        vhtest::LogCapture capture;
        bool failed = true;
        TArray<uint8_t> out;
        DownloadBloatFile(0xBEEF, uint32_t(map.size()), map.data(), &failed, &out, nullptr);
        EXPECT_FALSE(failed);
        EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Bloating mismatch 0xbeef type 3"),
                  o.mismatch ? 1u : 0u);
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
// error and the check is the map test.
TEST_F(DownloadBloat, ExpansionProcedures) {
    const FcExpansion* e = DownloadGetExpansion();
    ASSERT_TRUE(e->check && e->step && e->freeState);
    const Bytes map = Chunked(3);
    EXPECT_EQ(e->check(uint32_t(map.size()), map.data()), 3u);
    const Bytes model = Chunked(2);
    EXPECT_EQ(e->check(uint32_t(model.size()), model.data()), 0u);
    uint32_t error = 7;
    TArray<uint8_t> out;
    e->step(1, uint32_t(model.size()), model.data(), &error, &out, nullptr);
    EXPECT_EQ(error, 0u);
    g_modelStandInBloat.result = false;
    e->step(1, uint32_t(model.size()), model.data(), &error, &out, nullptr);
    EXPECT_EQ(error, 1u);
}

}  // namespace
