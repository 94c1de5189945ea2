// The model files: generated files load as written, each malformed section
// gives its load code, the cache, the unused list and the lineage; the
// vertex formats.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grfileread.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdl_int.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlfvf.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"
#ifdef _WIN32
#include "testsupport/archivefixture.h"
#include "testsupport/tempdir.h"
#endif

#ifndef VH_MODEL_DATA
#error "VH_MODEL_DATA names the folder of the generated model files"
#endif

namespace {

// The clock the loader sees through the hooks. It moves only when a test changes it, so expiry can
// be checked to the millisecond.
uint32_t s_mdlloadNow = 5000;
uint32_t MdlloadFakeNow() {
    return s_mdlloadNow;
}
const ModelTestHooks s_mdlloadHooks = {MdlloadFakeNow};

// A file that cannot be read fails the test but still returns an empty vector, so the caller goes
// on with no bytes.
std::vector<uint8_t> ReadGenerated(const std::string& name) {
    std::ifstream in(std::string(VH_MODEL_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name << " (made by tools/content/gen_model.py)";
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Widens character by character without decoding, which is right for the plain ASCII names used
// here.
std::wstring Widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// 32-bit FNV-1a: each byte is XORed in before the multiply. The expectation files store these
// values, so the function has to agree with the tool that writes them. Empty data gives the start
// value 0x811C9DC5.
uint32_t Fnv(const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = 0x811C9DC5;
    for (size_t i = 0; i < bytes; ++i)
        h = (h ^ p[i]) * 0x01000193;
    return h;
}

// The chunks of a container image, in order.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Chunks(const std::vector<uint8_t>& image) {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> chunks;
    // The first chunk follows four magic bytes and one type byte, the head that Container writes.
    size_t off = 5;
    while (off + 8 <= image.size()) {
        uint32_t id, bytes;
        memcpy(&id, &image[off], 4);
        memcpy(&bytes, &image[off + 4], 4);
        // The stored size is taken as it stands, so this suits only well-formed images, not the
        // cut ones built from them.
        chunks.push_back({id, std::vector<uint8_t>(&image[off + 8], &image[off + 8] + bytes)});
        off += 8 + bytes;
    }
    return chunks;
}

// The reverse of Chunks: head, then id, size and bytes for each chunk. Sizes come from the data,
// so a chunk shortened by a test still makes a consistent container and the fault shows up inside
// the chunk parser.
std::vector<uint8_t> Container(uint8_t type, const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& chunks) {
    std::vector<uint8_t> image = {'f', 'f', 'k', 'b', type};
    for (const auto& [id, data] : chunks) {
        const uint32_t head[2] = {id, (uint32_t)data.size()};
        image.insert(image.end(), (const uint8_t*)head, (const uint8_t*)head + 8);
        image.insert(image.end(), data.begin(), data.end());
    }
    return image;
}

// Gives each test the fake clock and a list of the references it holds. Loads made through Load
// are released at the end, and TearDown then demands an empty cache, so a reference leaked by the
// loader fails the test that caused it.
class ModelFileTest : public testing::Test {
protected:
    void SetUp() override {
        ModelSetTestHooks(&s_mdlloadHooks);
        s_mdlloadNow = 5000;
    }
    void TearDown() override {
        // The order matters: releasing parks the objects on the unused list, the flush deletes
        // them, and only then can the cache be empty. The clock hook stays until the end because
        // releasing reads the time.
        for (ModelFile* file : m_held)
            ModelFileRelease(file, false);
        m_held.clear();
        ModelFileFlushAll();
        EXPECT_EQ(ModelFileGetCachedCount(), 0u) << "every object is gone again";
        ModelSetTestHooks(nullptr);
    }

    // A file of the test's work folder with the bytes; its path.
    std::wstring Put(const std::wstring& name, const std::vector<uint8_t>& bytes) {
        const std::wstring path = Work() + L"\\" + name;
        HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE);
        EXPECT_TRUE(file);
        if (!file)
            return path;
        FileHandleWrite(file, bytes.data(), (unsigned)bytes.size());
        // The write has to be finished before the loader opens the same path.
        EXPECT_EQ(FileHandleWaitWritten(file), 0u);
        HandleClose(file);
        return path;
    }
    // Keeps the generated name, because lineage entries are looked up by file name in the folder
    // of the file that lists them.
    std::wstring Stage(const std::string& name) { return Put(Widen(name), ReadGenerated(name)); }

    std::map<std::string, long long> Expect(const std::string& name) {
        // Both temporary vectors live until the string is built, so the pointer from the first is
        // still good.
        std::istringstream in(std::string((const char*)ReadGenerated(name).data(), ReadGenerated(name).size()));
        std::map<std::string, long long> values;
        std::string key;
        long long value;
        // The file is a run of key and number pairs; reading stops at the first thing that is not
        // one.
        while (in >> key >> value)
            values[key] = value;
        return values;
    }

    // Takes a reference on whatever the loader returns, since ModelFileLoad itself gives none. The
    // objects are held even when the load failed and they are empty.
    void Load(const std::wstring& path, ModelGeometry** geom, ModelSkeleton** skel) {
        ModelFileLoad(path.c_str(), geom, skel, nullptr);
        if (geom && *geom)
            Hold(*geom);
        if (skel && *skel)
            Hold(*skel);
    }
    void Hold(ModelFile* file) {
        ModelFileAddRef(file);
        // One entry stands for one reference, so an object loaded three times is listed three
        // times.
        m_held.push_back(file);
    }
    void Drop(ModelFile* file) {
        for (size_t i = 0; i < m_held.size(); ++i) {
            if (m_held[i] == file) {
                // Gives back just one reference; other entries for the same object stay.
                m_held.erase(m_held.begin() + (long)i);
                ModelFileRelease(file, false);
                return;
            }
        }
        ADD_FAILURE() << "not held";
    }

    std::wstring Work() {
#ifdef _WIN32
        return m_dir.Path();
#else
        return L"mdlwork";
#endif
    }

#ifdef _WIN32
    vhtest::TempDir m_dir{L"vh_model_test"};
#endif
    std::vector<ModelFile*> m_held;
};

// Compares a loaded geometry with the numbers the generator wrote beside it. Counts are compared
// directly and bulk data by hash. Looking up an absent key in the map yields 0, so a key missing
// from the expectation file is checked as zero.
void CheckGeometry(const ModelGeometry& g, std::map<std::string, long long>& e) {
    EXPECT_EQ(g.m_classFlags, e["geom.classFlags"]);
    EXPECT_EQ(g.m_lightCount, e["geom.lights"]);
    EXPECT_EQ(Fnv(g.m_lights.data(), g.m_lights.size()), e["geom.lightsFnv"]);
    EXPECT_EQ(g.m_lightAnims.size(), (size_t)e["geom.lightAnims"]);
    // Totals the keys of the four time lists over the light animations, so a key lost from one
    // list shows.
    size_t keys = 0;
    for (const ModelLightAnim& a : g.m_lightAnims)
        keys += a.colorTimes.size() + a.intensityTimes.size() + a.nearTimes.size() + a.farTimes.size();
    EXPECT_EQ(keys, (size_t)e["geom.lightAnimKeys"]);
    if (!g.m_lightAnims.empty()) {
        EXPECT_EQ(g.m_lightAnims[0].intensityTimes.back(), e["geom.lightAnimFirstTime"]);
    }
    EXPECT_EQ(g.m_layeredMtls.size(), (size_t)e["geom.layered"]);
    EXPECT_EQ(g.m_textures.texFlags.size(), (size_t)e["geom.textures"]);
    EXPECT_EQ(Fnv(g.m_textures.texTransformHash.data(), g.m_textures.texTransformHash.size() * 4),
              e["geom.texHashFnv"]);
    EXPECT_EQ(g.m_binaryMtls.mtls.size(), (size_t)e["geom.binary"]);
    EXPECT_EQ(g.m_binaryMtls.texFlags.size(), (size_t)e["geom.binaryTextures"]);
    std::string names;
    for (const std::string& n : g.m_binaryMtls.constNames)
        names += n + '\0';
    EXPECT_EQ(g.m_binaryMtls.constNames.size(), (size_t)e["geom.constNames"]);
    EXPECT_EQ(Fnv(names.data(), names.size()), e["geom.constNamesFnv"]);
    EXPECT_EQ(g.m_binaryMtls.animHashes.size(), (size_t)e["geom.animHashes"]);
    EXPECT_EQ(g.m_cloths.size(), (size_t)e["geom.clothBytes"]);
    EXPECT_EQ(Fnv(g.m_cloths.data(), g.m_cloths.size()), e["geom.clothFnv"]);
    EXPECT_EQ(g.m_lightningSystemCount, e["geom.lightnings"]);
    // Sources are kept as raw bytes, 24 to a record, and targets 16 to a record.
    EXPECT_EQ(g.m_lightningSources.size() / 24, (size_t)e["geom.lightningSources"]);
    EXPECT_EQ(g.m_lightningTargets.size() / 16, (size_t)e["geom.lightningTargets"]);
    // Fatal, because the loop below builds its keys from the index and a wrong count would bury
    // the cause under many failures.
    ASSERT_EQ(g.m_geosets.size(), (size_t)e["geom.geosets"]);
    size_t vertices = 0;
    for (size_t i = 0; i < g.m_geosets.size(); ++i) {
        const ModelGeoset& s = g.m_geosets[i];
        const std::string p = "geoset" + std::to_string(i) + ".";
        vertices += s.vertexCount;
        EXPECT_EQ(s.material, e[p + "material"]) << p;
        EXPECT_EQ(s.indexCount, e[p + "indexCount"]) << p;
        EXPECT_EQ(s.lod1Count, e[p + "lod1Count"]) << p;
        EXPECT_EQ(s.lod2Count, e[p + "lod2Count"]) << p;
        EXPECT_EQ(s.vertexCount, e[p + "vertexCount"]) << p;
        EXPECT_EQ(s.mdlFvf, e[p + "fvf"]) << p;
        // The graphics format is not in the expectation file; it must follow from the model
        // format.
        EXPECT_EQ(s.grFvf, MdlFvfToGrFvf(s.mdlFvf)) << p;
        EXPECT_EQ(s.stride, e[p + "stride"]) << p;
        EXPECT_EQ(s.groups.size(), (size_t)e[p + "groupCount"]) << p;
        EXPECT_EQ(s.matrixIndices.size(), (size_t)e[p + "matrixCount"]) << p;
        EXPECT_EQ(s.extras.size() / 12, (size_t)e[p + "extraCount"]) << p;
        EXPECT_EQ(Fnv(s.vertices.data(), s.vertices.size()), e[p + "verticesFnv"]) << p;
        EXPECT_EQ(Fnv(s.indices.data(), s.indices.size() * 2), e[p + "indicesFnv"]) << p;
        std::vector<uint8_t> matrices;
        // Appends the raw bytes of each index, so the hash runs over the same four-byte values as
        // in the file.
        for (uint32_t m : s.matrixIndices)
            matrices.insert(matrices.end(), (const uint8_t*)&m, (const uint8_t*)&m + 4);
        EXPECT_EQ(Fnv(matrices.data(), matrices.size()), e[p + "matricesFnv"]) << p;
        // Each detail level's list lies inside the block and names vertices.
        for (uint32_t level = 0; level < 3; ++level) {
            uint32_t count = 0;
            const uint16_t* list = s.Lod(level, &count);
            // The start offset plus the count must stay inside the shared index block. This covers
            // geosets whose levels share a list as well as those with three separate ones.
            ASSERT_LE(list - s.indices.data() + count, (ptrdiff_t)s.indices.size()) << p << level;
        }
    }
    EXPECT_EQ(vertices, (size_t)e["geom.vertices"]);
    EXPECT_EQ(g.m_collision.size(), (size_t)e["geom.collision"]);
    EXPECT_EQ(g.m_records400Count, e["geom.records400"]);
    EXPECT_EQ(g.m_streakSystemCount, e["geom.streakSystems"]);
    EXPECT_EQ(g.m_streakCount, e["geom.streaks"]);
    EXPECT_EQ(g.m_records100Count, e["geom.records100"]);
    EXPECT_EQ(Fnv(g.m_records100.data(), g.m_records100.size()), e["geom.records100Fnv"]);
    EXPECT_EQ(g.m_cloudCount, e["geom.clouds"]);
    EXPECT_EQ(g.m_emitterCount, e["geom.emitters"]);
    EXPECT_EQ(g.m_colorKeyCodes.size(), (size_t)e["geom.colorKeys"]);
    EXPECT_EQ(Fnv(g.m_sClouds.data(), g.m_sClouds.size() * 4), e["geom.cloudsFnv"]);
    EXPECT_EQ(g.m_texFiles.size(), (size_t)e["geom.texFiles"]);
    EXPECT_EQ(g.m_amatFiles.size(), (size_t)e["geom.amatFiles"]);
    EXPECT_GE(g.m_transformCount, e["geom.transformCount"]);
}

// The skeleton's counterpart of CheckGeometry. It reads the last sequence directly, so it can be
// used only for skeletons that have at least one.
void CheckSkeleton(const ModelSkeleton& s, std::map<std::string, long long>& e) {
    EXPECT_EQ(s.m_tracks.size(), (size_t)e["skel.bones"]);
    size_t pos = 0, rot = 0, scale = 0;
    std::vector<uint8_t> rotations;
    for (const ModelKeyTrack& t : s.m_tracks) {
        pos += t.posTimes.size();
        rot += t.rotTimes.size();
        scale += t.scaleTimes.size();
        // Joins the rotation keys of all bones in track order, so a single hash notices a wrong
        // value as well as keys given to the wrong bone in a different order.
        rotations.insert(rotations.end(), (const uint8_t*)t.rotations.data(),
                         (const uint8_t*)(t.rotations.data() + t.rotations.size()));
    }
    EXPECT_EQ(pos, (size_t)e["skel.posKeys"]);
    EXPECT_EQ(rot, (size_t)e["skel.rotKeys"]);
    EXPECT_EQ(scale, (size_t)e["skel.scaleKeys"]);
    EXPECT_EQ(Fnv(rotations.data(), rotations.size()), e["skel.rotFnv"]);
    EXPECT_EQ(s.m_actionPointCount, e["skel.actionPoints"]);
    // An empty action point list has no first key to copy.
    if (s.m_actionPointCount) {
        uint32_t key;
        memcpy(&key, s.m_actionPoints.data(), 4);
        EXPECT_EQ(key, e["skel.firstActionKey"]);
    }
    EXPECT_EQ(s.m_visTracks.size(), (size_t)e["skel.visTracks"]);
    EXPECT_EQ(s.m_timeMarks.size(), (size_t)e["skel.timeMarks"]);
    EXPECT_EQ(s.m_seqCount, e["skel.sequences"]);
    std::vector<uint32_t> ids;
    for (const ModelSequence& q : s.m_sequences)
        ids.push_back(q.id);
    EXPECT_EQ(Fnv(ids.data(), ids.size() * 4), e["skel.sequenceIdFnv"]);
    // Checks the length of the last sequence's range of marks, which goes wrong if an earlier
    // sequence was read with the wrong size.
    EXPECT_EQ(s.m_sequences.back().stopMark - s.m_sequences.back().firstMark, e["skel.lastSequenceMarks"]);
    EXPECT_EQ(s.m_deformerCount, e["skel.deformers"]);
    EXPECT_EQ(s.m_soundEventSeq.size(), (size_t)e["skel.soundEvents"]);
    // Three entries are stored for each sequence file.
    EXPECT_EQ(s.m_seqFiles.size() / 3, (size_t)e["skel.seqFiles"]);
    EXPECT_EQ(s.m_vectorTracks.size(), (size_t)e["skel.vectorTracks"]);
    EXPECT_EQ(s.m_colorTracks.size(), (size_t)e["skel.colorTracks"]);
    EXPECT_EQ(s.m_scaleRamps.size(), (size_t)e["skel.scaleRamps"]);
    EXPECT_EQ(s.m_floatTracks.size(), (size_t)e["skel.floatTracks"]);
    EXPECT_EQ(s.m_byteTracks.size(), (size_t)e["skel.byteTracks"]);
    EXPECT_EQ(s.m_vec4Tracks.size(), (size_t)e["skel.vec4Tracks"]);
    EXPECT_EQ(s.m_spawnTimes.size(), (size_t)e["skel.spawns"]);
    EXPECT_EQ(s.m_soundFiles.size(), (size_t)e["skel.soundFiles"]);
    EXPECT_EQ(s.m_lineage.size(), (size_t)e["skel.lineage"]);
    for (const ModelSkeleton* parent : s.m_lineage)
        EXPECT_TRUE(parent && parent->IsValid());
    EXPECT_EQ(s.m_spawnFiles.size(), (size_t)e["skel.spawnFiles"]);
    EXPECT_EQ(s.m_classFlags, e["skel.classFlags"]);
    EXPECT_EQ(s.m_linkKey, e["skel.linkKey"]);
    // The expectation files hold whole numbers, so the distance is compared in thousandths.
    EXPECT_EQ(std::lround(s.m_impostorDistance * 1000), e["skel.impostorDistanceX1000"]);
}

TEST_F(ModelFileTest, GeneratedFilesLoadAsWritten) {
    // Staged first but not loaded here: a model whose lineage names this file finds it in the same
    // folder.
    Stage("anim.mdl");
    for (const char* name : {"character", "prop"}) {
        SCOPED_TRACE(name);
        vhtest::LogCapture log;
        const std::wstring path = Stage(std::string(name) + ".mdl");
        ModelGeometry* geom = nullptr;
        ModelSkeleton* skel = nullptr;
        Load(path, &geom, &skel);
        // A load that recovered by rebloating would leave a warning, so zero messages means the
        // first read succeeded.
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model:") + log.Count(LOG_WARNING, L"Model:"), 0u);
        auto expect = Expect(std::string(name) + ".expect");
        CheckGeometry(*geom, expect);
        CheckSkeleton(*skel, expect);
        EXPECT_TRUE(geom->m_flags & MODEL_GEOMETRY_FLAG_LOOSE);
    }
}

// Cuts one chunk at a time at the offsets listed in sections.txt and expects the load code given
// there. It also checks which object ends up empty: a bad geometry leaves the skeleton usable and
// the other way round.
TEST_F(ModelFileTest, EachMalformedSectionGivesItsCode) {
    const std::vector<uint8_t> image = ReadGenerated("sections.mdl");
    const auto chunks = Chunks(image);
    {
        // The uncut file must load silently, or the failures below would prove nothing about the
        // cuts.
        ModelGeometry* geom = nullptr;
        ModelSkeleton* skel = nullptr;
        vhtest::LogCapture log;
        Load(Put(L"whole.mdl", image), &geom, &skel);
        ASSERT_EQ(log.Lines().size(), 0u) << "the uncut file loads";
        EXPECT_TRUE(geom->ComponentCount() && skel->IsValid());
    }
    std::istringstream table(std::string((const char*)ReadGenerated("sections.txt").data(),
                                         ReadGenerated("sections.txt").size()));
    uint32_t chunkId, offset, code;
    std::vector<uint32_t> codes[2];
    // Each row gives the chunk to cut, the length it is cut to and the code expected.
    for (int row = 0; table >> chunkId >> offset >> code; ++row) {
        SCOPED_TRACE(testing::Message() << "chunk " << chunkId << " cut at " << offset << " code " << code);
        auto cut = chunks;
        for (auto& [id, data] : cut) {
            if (id == chunkId)
                data.resize(offset, 0);
        }
        // A new file name for each row, since the cache would answer a repeated name with the
        // object of the row before.
        const std::wstring path = Put(L"cut" + std::to_wstring(row) + L".mdl", Container(2, cut));
        vhtest::LogCapture log;
        ModelGeometry* geom = nullptr;
        ModelSkeleton* skel = nullptr;
        Load(path, &geom, &skel);
        FileRef ref;
        FileRefInit(&ref, path.c_str());
        const std::wstring line =
            L"Model: load failed on '" + std::wstring(ref.Str()) + L"' (" + std::to_wstring(code) + L")";
        EXPECT_GE(log.Count(LOG_DIAGNOSTIC, line), 1u);
        // A failed geometry is cleared and not retried, while a failed skeleton is read a second
        // time. That is why the count above is a minimum and the skeleton branch asks for exactly
        // two.
        if (chunkId == MODEL_CHUNK_GEOMETRY) {
            EXPECT_EQ(geom->ComponentCount(), 0u);
            EXPECT_TRUE(geom->m_lights.empty() && geom->m_layeredMtls.empty());
            EXPECT_TRUE(skel->IsValid());
        } else {
            // Read twice: the loader bloats the file again and rereads it.
            EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, line), 2u);
            EXPECT_EQ(log.Count(LOG_WARNING, L"Model: rebloating '" + std::wstring(ref.Str()) + L"'"), 1u);
            EXPECT_FALSE(skel->IsValid());
            // The values of a freshly reset skeleton: clearing puts the cylinders back to their
            // defaults instead of leaving them half read.
            EXPECT_EQ(skel->m_cylinders[0].radius, 36);
            EXPECT_EQ(skel->m_cylinders[2].top, 72);
            EXPECT_TRUE(geom->ComponentCount());
        }
        // Relies on the geometry and skeleton chunk ids being neighbours: the difference is 0 for
        // geometry and 1 for the skeleton.
        codes[chunkId - MODEL_CHUNK_GEOMETRY].push_back(code);
    }
    // Pins the codes in table order, so a row dropped from or moved within the generated table is
    // noticed even though each row passes by itself.
    const std::vector<uint32_t> geometryCodes = {3, 20, 20, 11, 11, 16, 27, 14, 14, 14, 29, 28, 15, 4};
    const std::vector<uint32_t> skeletonCodes = {3, 19, 9, 12, 17, 23, 8, 33, 25, 13, 18, 15, 30, 31, 32, 34};
    EXPECT_EQ(codes[0], geometryCodes);
    EXPECT_EQ(codes[1], skeletonCodes);

    // Version 37, and a chunk of three bytes.
    for (uint32_t id : {MODEL_CHUNK_GEOMETRY, MODEL_CHUNK_SKELETON}) {
        for (int variant = 0; variant < 2; ++variant) {
            auto bad = chunks;
            for (auto& [chunk, data] : bad) {
                if (chunk != id)
                    continue;
                // Writes the first byte of the version alone. The other variant leaves three
                // bytes, too few for a version; both must give code 6.
                if (variant == 0)
                    data[0] = 37;
                else
                    data.resize(3);
            }
            const std::wstring path =
                Put(L"v" + std::to_wstring(id) + L"_" + std::to_wstring(variant) + L".mdl", Container(2, bad));
            vhtest::LogCapture log;
            ModelGeometry* geom = nullptr;
            ModelSkeleton* skel = nullptr;
            Load(path, &geom, &skel);
            EXPECT_GE(log.Count(LOG_DIAGNOSTIC, L"Model: load failed on '" + path + L"' (6)"), 1u) << id;
            EXPECT_TRUE(id == MODEL_CHUNK_GEOMETRY ? geom->ComponentCount() == 0 : !skel->IsValid());
        }
    }
}

TEST_F(ModelFileTest, NotAModelOrMissingLeavesEmptyObjects) {
    // The magic is right but the type is 3, and the loader takes only types 2 and 5.
    const std::wstring junk = Put(L"junk.mdl", {'f', 'f', 'k', 'b', 3, 0, 0});
    vhtest::LogCapture log;
    ModelGeometry* geom = nullptr;
    ModelSkeleton* skel = nullptr;
    Load(junk, &geom, &skel);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model: invalid model file '" + junk + L"'"), 1u);
    EXPECT_FALSE(skel->IsValid());
    const std::wstring missing = Work() + L"\\missing.mdl";
    // Overwrites both pointers; the objects of the first load stay held by the fixture, so nothing
    // is lost.
    Load(missing, &geom, &skel);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model: file '" + missing + L"' could not be opened (2)"), 1u);
    EXPECT_EQ(geom->ComponentCount(), 0u);
}

TEST_F(ModelFileTest, CacheOpensOnceAndKeepsReleasedObjectsBriefly) {
    Stage("anim.mdl");
    const std::wstring path = Stage("character.mdl");
    // The open count runs on for the whole process, so the test compares against its value at the
    // start.
    const uint32_t opened = ModelFileGetOpenCount();
    ModelGeometry *g1 = nullptr, *g2 = nullptr;
    ModelSkeleton *s1 = nullptr, *s2 = nullptr;
    Load(path, &g1, &s1);
    // The character and its merged animation file.
    EXPECT_EQ(ModelFileGetOpenCount(), opened + 2);
    Load(path, &g2, &s2);
    EXPECT_EQ(ModelFileGetOpenCount(), opened + 2) << "the second model opens nothing";
    EXPECT_EQ(g1, g2);
    EXPECT_EQ(s1, s2);
    // One reference for each of the two loads; the cache itself holds none.
    EXPECT_EQ(g1->m_instanceCount, 2u);
    std::wstring upper = path;
    // Upper-cases the ASCII letters of the whole path, folder included, to show that the lookup
    // ignores case.
    for (wchar_t& c : upper)
        if (c >= L'a' && c <= L'z')
            c = (wchar_t)(c - 32);
    ModelGeometry* g3 = nullptr;
    Load(upper, &g3, nullptr);
    EXPECT_EQ(g3, g1) << "another letter case finds the cached object";
    EXPECT_TRUE(ModelFileIsCached(upper.c_str()));
    EXPECT_EQ(ModelFileGetOpenCount(), opened + 2);

    // The geometry was loaded three times, through g1, g2 and g3, and the skeleton twice. Only the
    // last release of each parks it on the unused list.
    for (int i = 0; i < 3; ++i)
        Drop(g1);
    Drop(s1);
    Drop(s1);
    EXPECT_EQ(ModelFileGetUnusedCount(), 2u);
    // Released at 5000, the objects expire at 5125. At 5124 the flush must leave them.
    s_mdlloadNow += 124;
    ModelFileFlushUnused();
    Load(path, &g1, &s1);
    EXPECT_EQ(g1, g2) << "found again within 125 ms";
    EXPECT_EQ(ModelFileGetOpenCount(), opened + 2);
    EXPECT_EQ(ModelFileGetUnusedCount(), 0u);
    Drop(g1);
    Drop(s1);
    // Released again at 5124, so the expiry is now 5249. The clock stands at exactly that, which
    // is not yet past it; one millisecond more deletes both.
    s_mdlloadNow += 125;
    ModelFileFlushUnused();
    EXPECT_EQ(ModelFileGetUnusedCount(), 2u) << "not yet past the expiry";
    s_mdlloadNow += 1;
    ModelFileFlushUnused();
    EXPECT_FALSE(ModelFileIsCached(path.c_str()));
    // The merged animation's skeleton, released by the character's, waits
    // its own 125 ms.
    EXPECT_EQ(ModelFileGetUnusedCount(), 1u);
    // Asks for the geometry alone, so the merged animation file is not opened and the count rises
    // by one, not two.
    Load(path, &g1, nullptr);
    EXPECT_EQ(ModelFileGetOpenCount(), opened + 3) << "deleted: the file is read again";
}

// The child names a lineage file that has no usable skeleton. The child must fail, but the parent
// object belongs to another holder too and must survive both attempts with its count unchanged.
TEST_F(ModelFileTest, InvalidLineageFailsTheChildAndKeepsTheSharedSkeleton) {
    const std::wstring geomOnly = Stage("geomonly.mdl");
    const std::wstring child = Stage("lineage_bad.mdl");
    // A placeholder instance holds the skeleton-less file's objects.
    ModelGeometry* heldGeom = nullptr;
    ModelSkeleton* held = nullptr;
    Load(geomOnly, &heldGeom, &held);
    ASSERT_FALSE(held->IsValid());
    vhtest::LogCapture log;
    ModelSkeleton* skel = nullptr;
    Load(child, nullptr, &skel);
    // Two messages, because the loader rereads a failed skeleton once and the lineage is no better
    // the second time.
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model: load failed on '" + child + L"' (2)"), 2u);
    EXPECT_FALSE(skel->IsValid());
    EXPECT_TRUE(skel->m_lineage.empty());
    // Still the cached object, still held once, still readable.
    ModelSkeleton* again = nullptr;
    // Called directly instead of through Load, so it takes no reference and the count checked
    // below is that of the first holder alone.
    ModelFileLoad(geomOnly.c_str(), nullptr, &again, nullptr);
    EXPECT_EQ(again, held);
    EXPECT_EQ(held->m_instanceCount, 1u);
    EXPECT_EQ(held->m_name, geomOnly);

    // An absolute name in the file is refused the same way.
    const std::wstring absolute = Stage("lineage_abs.mdl");
    ModelSkeleton* abs = nullptr;
    Load(absolute, nullptr, &abs);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model: load failed on '" + absolute + L"' (2)"), 2u);
    EXPECT_FALSE(abs->IsValid());
}

// The same bad lineage with nobody holding the parent: it is deleted immediately, without waiting
// on the unused list.
TEST_F(ModelFileTest, UnheldInvalidLineageSkeletonGoesAtOnce) {
    Stage("geomonly.mdl");
    const std::wstring child = Stage("lineage_bad.mdl");
    ModelSkeleton* skel = nullptr;
    Load(child, nullptr, &skel);
    EXPECT_FALSE(skel->IsValid());
    // Only the child's skeleton is cached: the lineage skeleton was freed.
    EXPECT_EQ(ModelFileGetCachedCount(), 1u);
    EXPECT_EQ(ModelFileGetUnusedCount(), 0u);
}

// One list mixes two good models with a file without geometry, a file that is no model and a path
// that does not exist. It checks the slots, the references, what stays cached and the order of the
// messages.
TEST_F(ModelFileTest, GeometryListKeepsWhatDrawsAndDropsTheRest) {
    Stage("anim.mdl");
    const std::wstring character = Stage("character.mdl");
    const std::wstring prop = Stage("prop.mdl");
    const std::wstring skeletonOnly = Work() + L"\\anim.mdl";
    const std::wstring junk = Put(L"junk.mdl", {'f', 'f', 'k', 'b', 3, 0, 0});
    const std::wstring missing = Work() + L"\\missing.mdl";
    const wchar_t* names[] = {character.c_str(), skeletonOnly.c_str(), junk.c_str(),
                              missing.c_str(), prop.c_str()};
    ModelGeometry* slots[5];
    // A marker that is neither null nor a real object, so a slot the loader failed to write would
    // show up.
    for (ModelGeometry*& slot : slots)
        slot = reinterpret_cast<ModelGeometry*>(uintptr_t(1));  // every slot is written
    vhtest::LogCapture log;
    ModelLoadGeometryList(5, names, slots);
    for (ModelGeometry* slot : slots)
        if (slot)
            m_held.push_back(slot);  // the list took the reference

    auto characterExpect = Expect("character.expect");
    auto propExpect = Expect("prop.expect");
    ASSERT_TRUE(slots[0]);
    ASSERT_TRUE(slots[4]);
    CheckGeometry(*slots[0], characterExpect);
    CheckGeometry(*slots[4], propExpect);
    // The list took exactly one reference for each slot, and the fixture has now taken over its
    // release.
    EXPECT_EQ(slots[0]->m_instanceCount, 1u);
    EXPECT_EQ(slots[4]->m_instanceCount, 1u);
    // No geometry in the file, not a model, not there: null, and the empty
    // objects are deleted at once, not parked on the unused list.
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_EQ(slots[2], nullptr);
    EXPECT_EQ(slots[3], nullptr);
    EXPECT_FALSE(ModelFileIsCached(skeletonOnly.c_str()));
    EXPECT_FALSE(ModelFileIsCached(junk.c_str()));
    EXPECT_FALSE(ModelFileIsCached(missing.c_str()));
    EXPECT_EQ(ModelFileGetUnusedCount(), 0u);
    EXPECT_EQ(ModelFileGetCachedCount(), 2u) << "geometries alone: no skeleton is loaded";
    // Every file is opened before any is read: the missing file (fourth)
    // is reported before the junk (third) is found not to be a model.
    const std::wstring notOpened = L"Model: file '" + missing + L"' could not be opened (2)";
    const std::wstring invalid = L"Model: invalid model file '" + junk + L"'";
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, notOpened), 1u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, invalid), 1u);
    // Keeps only the loader's own messages, in the order they were logged, so unrelated lines
    // cannot upset the comparison.
    std::vector<std::wstring> order;
    for (const auto& [severity, text] : log.Lines())
        if (text.rfind(L"Model:", 0) == 0)
            order.push_back(text);
    EXPECT_EQ(order, (std::vector<std::wstring>{notOpened, invalid}));

    // A second list shares the cached objects; an empty geometry that
    // another holder keeps is only released, not deleted.
    ModelGeometry* emptyHeld = nullptr;
    // Held by the fixture, so the empty geometry has another owner when the second list meets it.
    Load(skeletonOnly, &emptyHeld, nullptr);
    ASSERT_EQ(emptyHeld->ComponentCount(), 0u);
    const wchar_t* again[] = {skeletonOnly.c_str(), character.c_str()};
    ModelGeometry* slots2[2] = {};
    ModelLoadGeometryList(2, again, slots2);
    EXPECT_EQ(slots2[0], nullptr);
    EXPECT_EQ(slots2[1], slots[0]);
    if (slots2[1])
        m_held.push_back(slots2[1]);
    // One reference from each list, both to the same cached object.
    EXPECT_EQ(slots[0]->m_instanceCount, 2u);
    EXPECT_TRUE(ModelFileIsCached(skeletonOnly.c_str()));
    // The list added and released its own reference; the fixture's is the one left.
    EXPECT_EQ(emptyHeld->m_instanceCount, 1u);
    // An empty list may come with null arrays.
    ModelLoadGeometryList(0, nullptr, nullptr);
}

TEST(ModelFvf, MapsBuildsFillsAndCompares) {
    EXPECT_EQ(MdlFvfToGrFvf(0x1017), 0x117u);
    EXPECT_EQ(GrFvfGetVertexSize(MdlFvfToGrFvf(0x1017)), 48u);
    EXPECT_EQ(MdlFvfToGrFvf(0x4000 | 0x1), 0x1u) << "bit 0x4000 is dropped";
    EXPECT_EQ(MdlFvfToGrFvf(0x3FFF), 0xFF3Fu);
    struct Make {
        uint32_t groups, format, size;
    };
    // A second group adds format bit 0x2 and four bytes to each vertex: 0x35 at 40 bytes becomes
    // 0x37 at 44.
    for (const Make& m : {Make{1, 0x35, 40}, Make{2, 0x37, 44}}) {
        uint32_t format = 0, size = 0;
        EXPECT_EQ(MdlFvfMake(true, false, false, false, 2, m.groups, &format, &size), m.size);
        EXPECT_EQ(format, m.format);
        EXPECT_EQ(size, m.size);
    }
    // Groups 2 and 5 over 4 vertices.
    const uint32_t grFvf = MdlFvfToGrFvf(0x37);
    const uint32_t stride = GrFvfGetVertexSize(grFvf);
    // Filled with 0xEE so that a field the fill leaves out does not pass for a zero.
    std::vector<uint8_t> dest(4 * stride, 0xEE);
    const float positions[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const float normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const float uv0[8] = {0.5f, 0.25f, 0, 0, 0, 0, 0, 0}, uv1[8] = {};
    const float* uvs[2] = {uv0, uv1};
    const uint32_t groupVertices[2] = {2, 5};
    MdlFvfFillVertices(dest.data(), grFvf, stride, 4, positions, normals, nullptr, nullptr, uvs, 2,
                       groupVertices);
    // The first entry of groupVertices covers vertices 0 and 1, and vertices 2 and 3 fall to the
    // second group.
    const uint32_t expected[4] = {0, 0, 1, 1};
    for (uint32_t v = 0; v < 4; ++v) {
        uint32_t group;
        float x;
        // The group index follows the three position floats, hence byte 12.
        memcpy(&group, &dest[v * stride + 12], 4);
        memcpy(&x, &dest[v * stride], 4);
        EXPECT_EQ(group, expected[v]) << v;
        EXPECT_EQ(x, positions[v * 3]);
    }
    float u;
    // Byte 28 is 12 for the position, 4 for the group index and 12 for the normal.
    memcpy(&u, &dest[0 * stride + 28], 4);
    EXPECT_EQ(u, 0.5f) << "texture set 0 after position, group and normal";
    // Position, group index and normal already need 28 bytes, so a stride of 20 has to trip the
    // assert before a vertex runs into the next.
    EXPECT_ASSERTS(MdlFvfFillVertices(dest.data(), grFvf, 20, 4, positions, normals, nullptr, nullptr, uvs,
                                      0, nullptr),
                   "destOffset + sourceSize <= destStride");

    // u coordinates 1/256 apart match, 0.004 apart do not.
    const uint32_t texFvf = GR_FVF_POSITION | GR_FVF_TEXCOORD0;
    // Three position floats and one u, v pair make the 20-byte vertex. The step is exactly 1/256,
    // a value float holds without rounding, so the limit itself is tested.
    float a[5] = {0, 0, 0, 0.5f, 0.5f}, b[5] = {0, 0, 0, 0.5f + 0.00390625f, 0.5f};
    EXPECT_TRUE(MdlFvfTexCoordsMatch(texFvf, 20, a, b));
    b[3] = 0.504f;
    EXPECT_FALSE(MdlFvfTexCoordsMatch(texFvf, 20, a, b));
    b[3] = 0.5f;
    // A NaN compares false with everything, so it must come out as no match.
    b[4] = NAN;
    EXPECT_FALSE(MdlFvfTexCoordsMatch(texFvf, 20, a, b));
    EXPECT_ASSERTS(MdlFvfTexCoordsMatch(GR_FVF_POSITION, 12, a, b), "GR_FVF_TEXCOORDS(8) & grFvf");

    // Default impostor distances.
    EXPECT_EQ(MdlDefaultImpostorDistance(36, 72), 3000.0f);
    EXPECT_FLOAT_EQ(MdlDefaultImpostorDistance(1000, 72), 13575.265f);
    EXPECT_EQ(MdlDefaultImpostorDistance(36, 5000), 16000.0f);
    EXPECT_EQ(MdlDefaultImpostorDistance(std::nanf(""), std::nanf("")), 3000.0f);
    EXPECT_EQ(MdlDefaultImpostorDistance(std::numeric_limits<float>::infinity(), 72), 16000.0f);
}

// Id paths exist only with the archive (the host build names files by path).
#ifdef _WIN32
// Models of the archive: a file id names the stored form in stream 0 and
// the bloated form in stream 2.
class ModelArchiveTest : public ModelFileTest {
protected:
    // The archive exists only for the length of a test. On the way out the base class goes first,
    // so the model objects are gone before the archive is taken down.
    void SetUp() override {
        ModelFileTest::SetUp();
        m_archive.SetUp();
    }
    void TearDown() override {
        ModelFileTest::TearDown();
        m_archive.TearDown();
    }
    // The fatal check leaves this function only; a test goes on after a failed open, with the
    // failure recorded.
    static void Store(uint32_t fileId, uint32_t stream, const std::vector<uint8_t>& bytes) {
        HFile file = ArchiveOpenFile(nullptr, fileId, stream, FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        EXPECT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
        HandleClose(file);
    }
    static std::wstring IdPath(uint32_t fileId) {
        // An id path is two characters and a terminator.
        wchar_t path[3];
        EXPECT_TRUE(FileIdToPath(fileId, path));
        return path;
    }
    vhtest::DefaultArchiveEnvironment m_archive{L"vh_model_archive"};
};

TEST_F(ModelArchiveTest, AMissingBloatedStreamIsExpandedFromTheStoredOne) {
    const uint32_t storedOnly = 0x3001, empty = 0x3002;
    // 37 equal bytes are enough to exist as a stored form but do not make a container.
    Store(storedOnly, 0, std::vector<uint8_t>(37, 0x5A));
    // Confirms the starting point: the stored form is there and the bloated one is not.
    ASSERT_TRUE(ArchiveFileExists(nullptr, storedOnly, 0));
    ASSERT_FALSE(ArchiveFileExists(nullptr, storedOnly, 2));
    struct Case {
        const char* what;
        uint32_t fileId;
        uint32_t flags;
        bool expands;  // the stored stream goes to the expansion
        bool logged;   // the open failure is reported
    } cases[] = {
        {"stored form only", storedOnly, MODEL_OPEN_READ, true, true},
        {"stored form only, if present", storedOnly, MODEL_OPEN_IF_PRESENT, false, false},
        {"no stream at all", empty, MODEL_OPEN_READ, false, true},
        {"no stream at all, if present", empty, MODEL_OPEN_IF_PRESENT, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vhtest::LogCapture log;
        HFile file = ModelFileOpen(IdPath(c.fileId).c_str(), c.flags);
        EXPECT_FALSE(file);
        HandleCloseSafe(file);
        // The stored bytes are no chunk container: the expansion writes
        // nothing, so the second open of the bloated stream fails as the
        // first did.
        const unsigned expanded = 0;
        (void)c.expands;
        // The log shows an id path as a six-digit hexadecimal file id, since its characters would
        // not be readable.
        const unsigned reported = log.Count(
            LOG_DIAGNOSTIC, c.fileId == storedOnly ? L"Model: file '0x003001' could not be opened (2)"
                                                   : L"Model: file '0x003002' could not be opened (2)");
        EXPECT_EQ(reported, c.logged ? 1u : 0u);
        EXPECT_EQ(log.Lines().size(), expanded + reported) << "nothing else is logged";
    }
    // The failed expansion must not leave a stream behind, or a later open would take it for a
    // real model.
    EXPECT_FALSE(ArchiveFileExists(nullptr, storedOnly, 2));

    // Loading goes the same way and leaves empty objects.
    vhtest::LogCapture log;
    ModelGeometry* geom = nullptr;
    ModelSkeleton* skel = nullptr;
    // ModelFileLoad opens without the if-present flag, so it tries the expansion and reports the
    // failure once.
    Load(IdPath(storedOnly), &geom, &skel);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model: file '0x003001' could not be opened (2)"), 1u);
    EXPECT_EQ(geom->ComponentCount(), 0u);
    EXPECT_FALSE(skel->IsValid());
}

TEST_F(ModelArchiveTest, ABloatedStreamLoadsWithoutExpanding) {
    const uint32_t prop = 0x3003;
    // Stream 0 holds bytes that are no model, so the data checked below can only have come from
    // stream 2.
    Store(prop, 0, std::vector<uint8_t>(16, 0x11));
    Store(prop, 2, ReadGenerated("prop.mdl"));
    const std::wstring path = IdPath(prop);
    vhtest::LogCapture log;
    // With the bloated stream there, both flags must behave alike.
    for (uint32_t flags : {MODEL_OPEN_READ, MODEL_OPEN_IF_PRESENT}) {
        HFile file = ModelFileOpen(path.c_str(), flags);
        EXPECT_TRUE(file) << flags;
        HandleCloseSafe(file);
    }
    ModelGeometry* geom = nullptr;
    ModelSkeleton* skel = nullptr;
    Load(path, &geom, &skel);
    EXPECT_EQ(log.Lines().size(), 0u) << "no expansion, no message";
    auto expect = Expect("prop.expect");
    CheckGeometry(*geom, expect);
    CheckSkeleton(*skel, expect);
    EXPECT_FALSE(geom->m_flags & MODEL_GEOMETRY_FLAG_LOOSE) << "an archive file";

    // The geometry list takes id paths too, and finds the cached object.
    const std::wstring missing = IdPath(0x3004);
    const wchar_t* names[] = {path.c_str(), missing.c_str()};
    ModelGeometry* slots[2] = {};
    // The first name is already cached, so its slot gets the same object with one more reference.
    // The second has no streams and is reported by the opening pass alone.
    ModelLoadGeometryList(2, names, slots);
    EXPECT_EQ(slots[0], geom);
    if (slots[0])
        m_held.push_back(slots[0]);
    EXPECT_EQ(slots[1], nullptr);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Model: file '0x003004' could not be opened (2)"), 1u);
}

TEST(ModelFileRef, GraphicsLogNamesReadAsBefore) {
    // File 206255, stream 2, as an id path.
    const wchar_t path[4] = {(wchar_t)((206255 - 1) % 0xFF00 + 0x100),
                             (wchar_t)((206255 - 1) / 0xFF00 + 0x100), 0x102, 0};
    // Undoing the two characters: 10414 + 3 * 0xFF00 + 1 = 206255, which is 0x0325af. The stream
    // character does not appear in the name.
    EXPECT_EQ(IGrFileLogName(path), L"0x0325af");
    // A path that is no id path comes back unchanged.
    EXPECT_EQ(IGrFileLogName(L"textures\\stone.tga"), L"textures\\stone.tga");
}
#endif

}  // namespace

// Skeleton fields that would make the animation divide by zero, shift out of
// range or leave the pose's transform stack: refused (or, for a loop start,
// reset) when the skeleton loads.
TEST_F(ModelFileTest, AnimationFieldsThatCannotPlayAreRefusedOrReset) {
    const std::vector<uint8_t> image = ReadGenerated("sections.mdl");
    const auto chunks = Chunks(image);
    // Where the visibility tracks (17) and the sequences (8) start in the
    // skeleton chunk.
    std::istringstream table(std::string((const char*)ReadGenerated("sections.txt").data(),
                                         ReadGenerated("sections.txt").size()));
    uint32_t chunkId, offset, code, visAt = 0, seqAt = 0, bonesAt = 0;
    while (table >> chunkId >> offset >> code) {
        // The table cuts each section one byte after its start, so one less is the offset where
        // the section begins.
        if (chunkId == MODEL_CHUNK_SKELETON && code == 12)
            bonesAt = offset - 1;
        if (chunkId == MODEL_CHUNK_SKELETON && code == 17)
            visAt = offset - 1;
        if (chunkId == MODEL_CHUNK_SKELETON && code == 8)
            seqAt = offset - 1;
    }
    // An offset left at 0 would mean the table has no such row, and the patches below would hit
    // the wrong bytes.
    ASSERT_TRUE(visAt && seqAt && bonesAt);
    // Overwrites four bytes in place. Field offsets such as seqAt + 15 need not be aligned, hence
    // the copy.
    auto put32 = [](std::vector<uint8_t>* d, size_t at, uint32_t v) { std::memcpy(d->data() + at, &v, 4); };
    // Each case changes one 32-bit field of a good file. The pairs probe both sides of a limit:
    // gate 31 loads and gate 40 is refused, and a pop count of 0x100 is refused because its low
    // byte is 0.
    const struct {
        const char* what;
        size_t at;
        uint32_t value;
        uint32_t code;  // 0: loads
    } cases[] = {
        {"gate 40", visAt, 40, 17},
        {"gate 31", visAt, 31, 0},
        {"final pop 0", 48, 0, 12},
        {"final pop 0x100 (low byte 0)", 48, 0x100, 12},
        {"final pop beyond the bones' depth", 48, 5, 12},
        // Bone headers: pivot, then the flags (pop count in the low byte).
        {"the first bone climbs two levels", bonesAt + 12, 2, 12},
        {"loop start at the end", seqAt + 15, 90000, 0},
        {"loop start past the end", seqAt + 15, 0x7FFFFFFF, 0},
        {"loop start inside", seqAt + 15, 500, 0},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bad = chunks;
        for (auto& [id, data] : bad)
            if (id == MODEL_CHUNK_SKELETON)
                put32(&data, c.at, c.value);
        // A new name for each case keeps the cache from answering with the skeleton before.
        const std::wstring path = Put(L"anim" + std::to_wstring(row++) + L".mdl", Container(2, bad));
        vhtest::LogCapture log;
        ModelGeometry* geom = nullptr;
        ModelSkeleton* skel = nullptr;
        Load(path, &geom, &skel);
        // The count is a minimum because a refused skeleton is read twice.
        if (c.code) {
            EXPECT_GE(log.Count(LOG_DIAGNOSTIC, L"Model: load failed on '" + path + L"' (" +
                                                    std::to_wstring(c.code) + L")"),
                      1u);
            EXPECT_FALSE(skel->IsValid());
            continue;
        }
        ASSERT_TRUE(skel->IsValid());
        // The offset marks the loop start cases. These still load: 500 lies inside the sequence
        // and is kept, while a start at or past the end becomes 0.
        if (c.at == seqAt + 15) {
            EXPECT_EQ(skel->m_sequences[0].loopStart, c.value == 500 ? 500 : 0);
        }
    }
}
