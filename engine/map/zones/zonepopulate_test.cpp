// Ground-cover population and collection: placements over generated scenes
// against the reference of the generation rules (tools/refs/ref_groundcover.py,
// made at build time into VH_GROUNDCOVER_TESTDATA), and the rules' cases one
// by one: repeat population, patterns, density, seeds, coarser props,
// orientation and the terrain test.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/map/path/pathdriver.h"
#include "engine/map/path/pathobstacle.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainquery.h"
#include "engine/map/zones/zones_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

#ifndef VH_GROUNDCOVER_TESTDATA
#error "VH_GROUNDCOVER_TESTDATA names the folder of the ground-cover reference"
#endif

namespace {

std::string ZonepopulateData(const std::string& name) {
    return std::string(VH_GROUNDCOVER_TESTDATA) + "/" + name;
}

// A file that cannot be opened gives an empty list, and blank lines are dropped. Callers tell a
// missing reference only by the number of lines.
std::vector<std::string> ZonepopulateReadLines(const std::string& path) {
    std::vector<std::string> lines;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::string text;
        char block[4096];
        size_t got;
        while ((got = std::fread(block, 1, sizeof(block), f)) > 0)
            text.append(block, got);
        std::fclose(f);
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                lines.push_back(line);
    }
    return lines;
}

// The reference stores floats as the hex of their bits, so no decimal rounding comes between the
// two sides: 3f800000 is 1.0.
float HexF(const std::string& text) {
    const uint32_t bits = (uint32_t)std::strtoul(text.c_str(), nullptr, 16);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// The inverse of HexF, padded to eight digits. Comparing this text compares bits, so even 0 and -0
// count as different.
std::string ZonepopulateHex(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", bits);
    return text;
}

// Turns each byte into one wide character, which suits plain ASCII paths.
std::wstring ZonepopulateWiden(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// The path of a model file of the reference as the file layer opens it: the
// file itself under Windows; elsewhere the file layer's files live in memory
// and the test puts the file there under the same path.
std::wstring ModelPath(const std::string& name) {
    const std::wstring path = ZonepopulateWiden(ZonepopulateData(name));
#ifndef _WIN32
    // Kept for the whole run, so a model used by several scenes is written into the file layer
    // once.
    static std::set<std::wstring> staged;
    if (staged.insert(path).second) {
        std::vector<uint8_t> bytes;
        if (FILE* f = std::fopen(ZonepopulateData(name).c_str(), "rb")) {
            uint8_t block[4096];
            size_t got;
            while ((got = std::fread(block, 1, sizeof(block), f)) > 0)
                bytes.insert(bytes.end(), block, block + got);
            std::fclose(f);
        }
        // A reference file that is missing or empty is not staged; the path is returned all the
        // same.
        if (!bytes.empty()) {
            HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE);
            FileHandleWrite(file, bytes.data(), (unsigned)bytes.size());
            FileHandleWaitWritten(file);
            HandleClose(file);
        }
    }
#endif
    return path;
}

MapParams ZonepopulateParams(float x0, float y0, float x1, float y1) {
    MapParams params = {};
    params.x0 = x0;
    params.y0 = y0;
    params.x1 = x1;
    params.y1 = y1;
    params.flags = 3u << 24 | 0x20;
    return params;
}

// Heights of a plane: h(i, j) = a i + b j + c at sample (i, j).
void SetGround(Terrain* terrain, float a, float b, float c) {
    // The bounds are inclusive because a side has one more sample than it has tiles. Row 0 is the
    // map's high-y edge, so a positive b lowers the ground toward low y.
    for (uint32_t j = 0; j <= terrain->dims.y; ++j)
        for (uint32_t i = 0; i <= terrain->dims.x; ++i)
            terrain->mapMgr.heights.At(i, j) = (float)((double)a * i + (double)b * j + c);
}

// One layer as the tests give it.
struct Layer {
    // The defaults fill every slot at a fixed place: density 1 with pattern 4 draws no offsets,
    // and variation 0 keeps the scale at 1. A test changes just the fields it is about.
    uint32_t cls = 1;
    float radius = 30;
    float clearance = 30;
    float density = 1;
    float variation = 0;
    uint8_t pattern = 4;
    std::vector<std::wstring> files = {L"gc_none.mdl"};
    std::vector<float> probs = {1.0f};
    std::vector<uint32_t> flags = {0};
};

// A zone set over a map with its terrain, built through the store's calls.
class Scene {
public:
    // The terrain must be attached before anything is populated, since ZoneTerrainTest asserts
    // that it is there.
    explicit Scene(const MapParams& params) {
        ZonesSetQuality(1);
        m_zones = ZonesCreate(&params, params.flags);
        m_terrain = TerrainCreateFromMap(&params, params.flags);
        ZonesSetTerrain(m_zones, m_terrain);
    }
    // The zones go first because they hold a pointer to the terrain.
    ~Scene() {
        ZonesDestroy(m_zones);
        TerrainDestroy(m_terrain);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // Flattens the layers into the parallel arrays of a definition record. Layer values have one
    // entry per layer; probabilities, flags and names run on across layers, and the file counts
    // say where each layer's share ends. Two layers with 2 and 1 files give counts {2, 1} and
    // three names.
    void AddDef(uint32_t id, const std::vector<Layer>& layers) {
        std::vector<uint32_t> cls, files;
        std::vector<float> radius, clearance, density, variation, probs;
        std::vector<uint8_t> pattern;
        std::vector<uint32_t> flags;
        std::vector<const wchar_t*> names;
        for (const Layer& l : layers) {
            cls.push_back(l.cls);
            radius.push_back(l.radius);
            clearance.push_back(l.clearance);
            density.push_back(l.density);
            variation.push_back(l.variation);
            pattern.push_back(l.pattern);
            files.push_back((uint32_t)l.files.size());
            for (size_t k = 0; k < l.files.size(); ++k) {
                probs.push_back(l.probs[k]);
                flags.push_back(l.flags[k]);
                // Points into the caller's strings, which outlive the call that reads the record.
                names.push_back(l.files[k].c_str());
            }
        }
        const ZoneDefRecord record = {(uint32_t)layers.size(), (uint32_t)names.size(), cls.data(),
                                      radius.data(), clearance.data(), density.data(), variation.data(),
                                      pattern.data(), files.data(), probs.data(), flags.data(), names.data()};
        ZoneDefCreate(m_zones, id, nullptr, record);
    }

    // An axis-aligned rectangle, inside on the positive side of its edges.
    Zone* AddRect(uint32_t defId, uint32_t seed, float altitude, float x0, float y0, float x1, float y1) {
        const ZoneVertex pts[4] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
        Zone* zone = ZoneCreate(m_zones, defId, 4, pts, seed, altitude, ZONE_COVERAGE_COMPUTE, nullptr);
        ZoneInsertPartition(m_zones, zone);
        return zone;
    }

    // Makes rect the window of each level from 4 down to `level` (halved
    // and grown by one cell per coarser level) and populates them, coarser
    // first; cells of each level in the order given.
    void Populate(uint32_t level, const int32_t rect[4], bool reverse) {
        int32_t rects[ZONE_LEVEL_COUNT][4];
        std::memcpy(rects[level], rect, sizeof(rects[level]));
        // For {4, 4, 6, 6} the next coarser window is {1, 1, 3, 3}. The shift rounds down for
        // negative cells as well, so -10 gives -6. The extra cell on the low side is there because
        // the overlap test also looks at the coarser neighbours at x - 1 and y - 1.
        for (uint32_t k = level + 1; k < ZONE_LEVEL_COUNT; ++k) {
            rects[k][0] = (rects[k - 1][0] >> 1) - 1;
            rects[k][1] = (rects[k - 1][1] >> 1) - 1;
            rects[k][2] = (rects[k - 1][2] + 1) >> 1;
            rects[k][3] = (rects[k - 1][3] + 1) >> 1;
        }
        // The decrement inside the condition visits the coarsest level first and `level` last,
        // without the unsigned counter passing below zero.
        for (uint32_t k = ZONE_LEVEL_COUNT; k-- > level;) {
            // Frees the old window's props before the window moves, so that populating again
            // starts from empty cells.
            ZoneLevelFreeRect(m_zones, k, m_zones->levels[k].active);
            ZoneLevelSetWindow(m_zones, k, rects[k]);
            std::vector<std::pair<int32_t, int32_t>> cells;
            for (int32_t y = rects[k][1]; y < rects[k][3]; ++y)
                for (int32_t x = rects[k][0]; x < rects[k][2]; ++x)
                    cells.push_back({x, y});
            // Reversing the cells shows whether any cell depends on others of its own level.
            if (reverse)
                std::reverse(cells.begin(), cells.end());
            for (const auto& c : cells)
                ZonePopulateCellAt(m_zones, k, c.first, c.second);
        }
    }

    // The props of the window of a level as text, cell by cell.
    std::vector<std::string> Props(uint32_t level) const {
        // Each line holds the cell, the slot mask, the bits of position, axes and scale, and the
        // file index, so a prop that only changes its slot or its file shows up too.
        std::vector<std::string> out;
        const int32_t* a = m_zones->levels[level].active;
        for (int32_t y = a[1]; y < a[3]; ++y)
            for (int32_t x = a[0]; x < a[2]; ++x) {
                uint32_t count, mask;
                const ZoneProp* props;
                ZoneLevelGetProps(m_zones, level, x, y, &count, &props, &mask);
                for (uint32_t i = 0; i < count; ++i) {
                    const ZoneProp& p = props[i];
                    std::string line = std::to_string(x) + "," + std::to_string(y) + " m" + std::to_string(mask);
                    for (float v : {p.position.x, p.position.y, p.position.z, p.forward.x, p.forward.y,
                                    p.forward.z, p.up.x, p.up.y, p.up.z, p.scale})
                        line += " " + ZonepopulateHex(v);
                    out.push_back(line + " f" + std::to_string(p.file));
                }
            }
        return out;
    }

    // Copies the result out of the engine's array so that tests can use it with the standard
    // algorithms.
    std::vector<ZonePlacement> Collect(uint32_t level, bool skipZero) {
        TArray<ZonePlacement> out;
        ZonesGetPlacements(m_zones, level, skipZero, &out);
        return std::vector<ZonePlacement>(out.Ptr(), out.Ptr() + out.Count());
    }

    Zones* zones() { return m_zones; }
    Terrain* terrain() { return m_terrain; }

private:
    Zones* m_zones;
    Terrain* m_terrain;
};

// Cuts the path at the last separator of either kind, because the reference lists bare file names
// while ModelPath puts the test data folder in front.
std::string BaseName(const wchar_t* path) {
    std::wstring text(path);
    const size_t cut = text.find_last_of(L"/\\");
    if (cut != std::wstring::npos)
        text = text.substr(cut + 1);
    return std::string(text.begin(), text.end());
}

// The order of the fields must match the lines of the .expect files, which are compared as text.
std::string Line(const ZonePlacement& p) {
    std::string line = BaseName(p.file);
    for (float v : {p.position.x, p.position.y, p.position.z, p.forward.x, p.forward.y, p.forward.z, p.up.x,
                    p.up.y, p.up.z, p.radius, p.scale})
        line += " " + ZonepopulateHex(v);
    return line;
}

// A scene of the reference: the map, its ground, definitions and zones.
std::unique_ptr<Scene> LoadScene(const std::string& name) {
    // Reads one record per line. The rect line creates the scene, so it must come before the
    // ground, def and zone lines that use it. Fewer than three lines count as a missing scene and
    // give null.
    const std::vector<std::string> lines = ZonepopulateReadLines(ZonepopulateData(name));
    if (lines.size() < 3)
        return nullptr;
    std::unique_ptr<Scene> scene;
    uint32_t defId = 0;
    size_t defLayers = 0;
    std::vector<Layer> layers;
    // A definition is complete only when the next def or zone line arrives, so it is held back
    // until then. One whose number of layers differs from the announced count is dropped. Clearing
    // defId makes a second flush in a row do nothing.
    auto flush = [&]() {
        if (defId && layers.size() == defLayers)
            scene->AddDef(defId, layers);
        layers.clear();
        defId = 0;
    };
    for (const std::string& text : lines) {
        std::istringstream in(text);
        std::string word;
        in >> word;
        if (word == "rect") {
            float r[4];
            in >> r[0] >> r[1] >> r[2] >> r[3];
            scene = std::make_unique<Scene>(ZonepopulateParams(r[0], r[1], r[2], r[3]));
        } else if (word == "ground") {
            float a, b, c;
            in >> a >> b >> c;
            SetGround(scene->terrain(), a, b, c);
        } else if (word == "def") {
            flush();
            in >> defId >> defLayers;
        } else if (word == "layer") {
            Layer l;
            std::string radius, clearance, density, variation;
            uint32_t pattern, files;
            in >> l.cls >> radius >> clearance >> density >> variation >> pattern >> files;
            l.radius = HexF(radius);
            l.clearance = HexF(clearance);
            l.density = HexF(density);
            l.variation = HexF(variation);
            l.pattern = (uint8_t)pattern;
            // Removes the default file, probability and flags, so that only the file lines that
            // follow count.
            l.files.clear();
            l.probs.clear();
            l.flags.clear();
            layers.push_back(l);
        } else if (word == "file") {
            std::string file, prob;
            uint32_t flags;
            in >> file >> prob >> flags;
            layers.back().files.push_back(ModelPath(file));
            layers.back().probs.push_back(HexF(prob));
            layers.back().flags.push_back(flags);
        } else if (word == "zone") {
            // The definition must exist before the zone that names it is created.
            flush();
            uint32_t def, seed;
            std::string altitude, box[4];
            in >> def >> seed >> altitude >> box[0] >> box[1] >> box[2] >> box[3];
            scene->AddRect(def, seed, HexF(altitude), HexF(box[0]), HexF(box[1]), HexF(box[2]), HexF(box[3]));
        }
    }
    ZoneListCompact(scene->zones());
    return scene;
}

class ZonePopulateTest : public testing::Test {
protected:
    // The quality is not tied to one zone set, so each test starts by setting the same value.
    void SetUp() override { ZonesSetQuality(1); }
};

// ---------------------------------------------------------------------------
// Collection against the reference.

TEST_F(ZonePopulateTest, CollectionMatchesTheReference) {
    // Counts zero-radius placements over all scenes, to show that the skip flag had something to
    // skip.
    size_t zeroTotal = 0;
    for (const char* name : {"gc1", "gc2", "gc3", "gc4"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<Scene> scene = LoadScene(std::string(name) + ".scene");
        ASSERT_TRUE(scene) << "reference scene missing";
        size_t total = 0;
        std::vector<std::string> finer;
        // Ascending order matters: a collection from level n holds that level and the coarser
        // ones, and each round is compared with the finer one before it.
        for (uint32_t level : {1u, 2u, 4u}) {
            SCOPED_TRACE(level);
            std::vector<std::string> want = ZonepopulateReadLines(ZonepopulateData(std::string(name) + "_" + std::to_string(level) + ".expect"));
            const std::vector<ZonePlacement> got = scene->Collect(level, true);
            std::vector<std::string> lines;
            for (const ZonePlacement& p : got) {
                EXPECT_GT(p.radius, 0.0f) << "zero radii are skipped";
                lines.push_back(Line(p));
            }
            // Placements may arrive in any order, so they are sorted to line up with the
            // reference. The search for duplicates and std::includes below rely on the sorting as
            // well.
            std::sort(lines.begin(), lines.end());
            EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end()) << "a prop reported twice";
            EXPECT_EQ(lines.size(), want.size());
            // Stops at the first difference, since one missing line would shift all the lines
            // after it.
            for (size_t i = 0; i < std::min(lines.size(), want.size()); ++i)
                if (lines[i] != want[i]) {
                    ADD_FAILURE() << "placement " << i << "\n got  " << lines[i] << "\n want " << want[i];
                    break;
                }
            total += got.size();
            // Coarser props do not depend on finer levels: each collection
            // holds the next coarser one.
            if (level > 1) {
                EXPECT_TRUE(std::includes(finer.begin(), finer.end(), lines.begin(), lines.end()));
            }
            finer = lines;
            // Collecting again gives the same; without the skip, the zero
            // radii come too, as 0.
            std::vector<std::string> again;
            for (const ZonePlacement& p : scene->Collect(level, true))
                again.push_back(Line(p));
            std::sort(again.begin(), again.end());
            EXPECT_EQ(again, lines);
            size_t zero = 0, positive = 0;
            for (const ZonePlacement& p : scene->Collect(level, false)) {
                EXPECT_GE(p.radius, 0.0f) << "a negative model radius counts as 0";
                (p.radius == 0 ? zero : positive) += 1;
            }
            // Turning the skip off may add zero radii but must not change the placements that have
            // one.
            EXPECT_EQ(positive, got.size());
            zeroTotal += zero;
        }
        EXPECT_GT(total, 0u);
    }
    EXPECT_GT(zeroTotal, 0u) << "the scenes hold models without a radius";
}

// ---------------------------------------------------------------------------
// The rules one by one.

const MapParams kMap = ZonepopulateParams(0, 0, 6144, 6144);

// Populates the same window three times, the last time with the cells reversed, and expects
// identical bits. This holds because the generator is reseeded per cell and layer, and a cell
// looks only at coarser levels, which are finished first.
TEST_F(ZonePopulateTest, RepeatedPopulationAndCellOrder) {
    std::unique_ptr<Scene> scene = LoadScene("gc1.scene");
    ASSERT_TRUE(scene);
    // Crosses the origin, so negative cell numbers are covered too.
    const int32_t rect[4] = {-10, -10, 10, 10};
    scene->Populate(1, rect, false);
    std::vector<std::vector<std::string>> first;
    size_t props = 0;
    for (uint32_t k = 1; k < ZONE_LEVEL_COUNT; ++k) {
        first.push_back(scene->Props(k));
        props += first.back().size();
    }
    // Guards against comparing empty lists with each other.
    ASSERT_GT(props, 20u);
    scene->Populate(1, rect, false);
    for (uint32_t k = 1; k < ZONE_LEVEL_COUNT; ++k)
        EXPECT_EQ(scene->Props(k), first[k - 1]) << "again, level " << k;
    scene->Populate(1, rect, true);
    for (uint32_t k = 1; k < ZONE_LEVEL_COUNT; ++k)
        EXPECT_EQ(scene->Props(k), first[k - 1]) << "cells in reverse order, level " << k;
}

// With pattern 4 the positions follow from the cell and the radius alone, so they can be written
// down. Density 1 keeps every slot; density 0 gives a product of 0, which is below the draw and
// leaves the slots empty.
TEST_F(ZonePopulateTest, PatternFourAndDensity) {
    const struct {
        float density;
        uint32_t props;
    } cases[] = {{1.0f, 5}, {0.0f, 0}};
    for (const auto& c : cases) {
        Scene scene(kMap);
        Layer layer;
        layer.radius = 30;  // level 2: cells of 384
        layer.density = c.density;
        scene.AddDef(1, {layer});
        scene.AddRect(1, 7, 0, 100.5f, 100.5f, 6000.5f, 6000.5f);
        // Cells 4 and 5 each way; the checked cell (5, 5) starts at 5 * 384 = 1920.
        const int32_t rect[4] = {4, 4, 6, 6};
        scene.Populate(2, rect, false);
        uint32_t count, mask;
        const ZoneProp* props;
        ZoneLevelGetProps(scene.zones(), 2, 5, 5, &count, &props, &mask);
        ASSERT_EQ(count, c.props) << c.density;
        const float points[5][2] = {{0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
        for (uint32_t i = 0; i < count; ++i) {
            // The far end of the slot's square less the radius. Slot 0 gives 230.4 + 1920 + 153.6
            // - 30 = 2274.
            EXPECT_NEAR(props[i].position.x, points[i][0] * 384 + 1920 + 0.4f * 384 - 30, 1e-3) << i;
            EXPECT_NEAR(props[i].position.y, points[i][1] * 384 + 1920 + 0.4f * 384 - 30, 1e-3) << i;
            // No ground was set, so this is the height a terrain has when newly created.
            EXPECT_EQ(props[i].position.z, -100.0f);
        }
        // All five slots are taken, one bit for each.
        if (count) {
            EXPECT_EQ(mask, 0x1Fu);
        }
    }
}

// The seed enters both the generator and the noise coordinates; with pattern 0 only the generator
// matters, so the two runs differ through their draws. The seed doubles as the index into props,
// hence 0 and 1.
TEST_F(ZonePopulateTest, SeedsDrawDifferentSequences) {
    std::vector<std::string> props[2];
    for (uint32_t seed : {0u, 1u}) {
        Scene scene(kMap);
        Layer layer;
        layer.pattern = 0;
        layer.radius = 20;
        scene.AddDef(1, {layer});
        scene.AddRect(1, seed, 0, 100.5f, 100.5f, 6000.5f, 6000.5f);
        const int32_t rect[4] = {2, 2, 8, 8};
        scene.Populate(2, rect, false);
        props[seed] = scene.Props(2);
        // Two empty results would be equal for the wrong reason, so each run must have made
        // something.
        ASSERT_FALSE(props[seed].empty());
    }
    EXPECT_NE(props[0], props[1]);
}

TEST_F(ZonePopulateTest, CoarserPropsKeepFinerOnesClear) {
    Scene scene(kMap);
    Layer coarse;  // level 3: cells of 768, every slot filled
    coarse.radius = 50;
    // The coarse prop's clearance is the one that counts here; the finer layer adds only its
    // radius, so the distance to keep is 30 + 100 = 130.
    coarse.clearance = 100;
    Layer fine;  // level 2: cells of 384
    fine.radius = 30;
    scene.AddDef(1, {coarse, fine});
    scene.AddRect(1, 3, 0, 100.5f, 100.5f, 6000.5f, 6000.5f);
    // The level 3 window derived from this is {0, 0, 6, 6}. The cells checked below stay one or
    // more inside the level 2 window.
    const int32_t rect[4] = {2, 2, 12, 12};
    scene.Populate(2, rect, false);
    const std::vector<std::string> level3 = scene.Props(3);
    ASSERT_FALSE(level3.empty());
    // Every candidate of pattern 4 is made unless a level-3 prop is nearer
    // than its radius plus that prop's clearance.
    uint32_t rejected = 0, made = 0;
    for (int32_t cy = 3; cy < 11; ++cy)
        for (int32_t cx = 3; cx < 11; ++cx) {
            uint32_t count, mask;
            const ZoneProp* props;
            ZoneLevelGetProps(scene.zones(), 2, cx, cy, &count, &props, &mask);
            const float points[5][2] = {{0.6f, 0.8f}, {0.8f, 0.2f}, {0.4f, 0.4f}, {0.0f, 0.6f}, {0.2f, 0.0f}};
            uint32_t next = 0;
            for (uint32_t i = 0; i < 5; ++i) {
                const float x = points[i][0] * 384 + (float)cx * 384 + (0.4f * 384 - 30);
                const float y = points[i][1] * 384 + (float)cy * 384 + (0.4f * 384 - 30);
                bool near = false;
                // Searches the level 3 cells by brute force, where ZoneOverlapsCoarser visits just
                // the coarser cell and one neighbour. Agreement shows that the short search misses
                // nothing in this scene.
                for (int32_t py = 0; py < 9; ++py)
                    for (int32_t px = 0; px < 9; ++px) {
                        uint32_t n, m;
                        const ZoneProp* coarser;
                        ZoneLevelGetProps(scene.zones(), 3, px, py, &n, &coarser, &m);
                        for (uint32_t k = 0; k < n; ++k) {
                            const float dx = x - coarser[k].position.x, dy = y - coarser[k].position.y;
                            // Strict, as in the code under test: a distance of exactly 130 leaves
                            // the prop in place.
                            near = near || (30.0f + 100.0f) * (30.0f + 100.0f) > dx * dx + dy * dy;
                        }
                    }
                const bool present = (mask >> i) & 1;
                if (near) {
                    EXPECT_FALSE(present) << cx << "," << cy << " slot " << i;
                    ++rejected;
                } else {
                    EXPECT_TRUE(present) << cx << "," << cy << " slot " << i;
                    ++made;
                }
                // Props are stored without gaps, so the index moves on only for slots whose bit is
                // set.
                if (present) {
                    EXPECT_NEAR(props[next++].position.x, x, 1e-3);
                }
            }
        }
    // Both outcomes must occur, otherwise one branch above would have checked nothing.
    EXPECT_GT(rejected, 0u);
    EXPECT_GT(made, 0u);
    // The test itself: a point on a level-3 prop overlaps, one far off not.
    uint32_t n, m;
    const ZoneProp* coarser;
    // Cell (4, 4) of level 3 is the coarser cell of (8, 8) on level 2, the cell passed to the
    // calls below.
    ZoneLevelGetProps(scene.zones(), 3, 4, 4, &n, &coarser, &m);
    ASSERT_GT(n, 0u);
    EXPECT_TRUE(ZoneOverlapsCoarser(scene.zones(), coarser[0].position.x + 129, coarser[0].position.y, 30, 2, 8, 8));
    EXPECT_FALSE(ZoneOverlapsCoarser(scene.zones(), coarser[0].position.x + 131, coarser[0].position.y, 30, 2, 8, 8));
}

// The normal is passed in ready, so the terrain is not queried. Tilted and untilted props turn the
// yaw into different headings even on flat ground, and the test pins both down.
TEST_F(ZonePopulateTest, OrientationOnFlatGround) {
    Scene scene(kMap);
    const MathVec3 flat = {0, 0, -1};
    for (float yaw : {0.3f, 1.7f, 4.0f, 6.0f}) {
        SCOPED_TRACE(yaw);
        ZoneProp prop = {};
        ZonePropOrient(scene.zones(), 500, 500, flat, ZONE_FILE_TILT, yaw, &prop);
        EXPECT_NEAR(prop.forward.x, std::cos(yaw), 1e-6);
        EXPECT_NEAR(prop.forward.y, -std::sin(yaw), 1e-6);
        EXPECT_EQ(prop.forward.z, 0.0f);
        EXPECT_EQ(prop.up.x, 0.0f);
        EXPECT_EQ(prop.up.y, 0.0f);
        EXPECT_EQ(prop.up.z, -1.0f);
        // Untilted: forward (sin a, cos a, 0).
        ZonePropOrient(scene.zones(), 500, 500, flat, 0, yaw, &prop);
        // Exact equality holds because the code takes the same path: double precision, rounded
        // once.
        EXPECT_EQ(prop.forward.x, (float)std::sin((double)yaw));
        EXPECT_EQ(prop.forward.y, (float)std::cos((double)yaw));
    }
    ZoneProp prop = {};
    ZonePropOrient(scene.zones(), 500, 500, flat, 0, 0, &prop);
    EXPECT_EQ(prop.forward.y, 1.0f);
    EXPECT_EQ(prop.forward.x, 0.0f);
}

TEST_F(ZonePopulateTest, DeepFlagNeedsGroundWellBelowTheWater) {
    Scene scene(kMap);
    // Footprint of (1000, 1000) radius 10: columns 10..11, rows 53..54.
    const struct {
        // The ground is level except for one sample, which gets the low value.
        float ground, low;
        uint32_t flags;
        bool accepted;
    } cases[] = {
        {120, 120, ZONE_FILE_DEEP, true},    {200, 200, ZONE_FILE_DEEP, true},
        {120, 119.9f, ZONE_FILE_DEEP, false}, {100, 100, ZONE_FILE_DEEP, false},
        {-20, -20, 0, true},                  {-15, -15, 0, false},
        {0, 0, ZONE_FILE_UNDERWATER, true},   {-1, -1, ZONE_FILE_UNDERWATER, false},
        {-15, -15, ZONE_FILE_NO_HEIGHT_TEST, true},
    };
    for (const auto& c : cases) {
        SetGround(scene.terrain(), 0, 0, c.ground);
        // Sample (11, 54) is the far corner of the footprint. Changing it alone shows that a
        // single sample refuses the whole prop: 119.9 against the 120 needed. It is set after
        // SetGround, which overwrites every sample.
        scene.terrain()->mapMgr.heights.At(11, 54) = c.low;
        MathVec3 normal = {0, 0, 0};
        const uint32_t result = ZoneTerrainTest(scene.zones(), 1000, 1000, 10, 0, c.flags, &normal);
        EXPECT_EQ(result != ZONE_TERRAIN_REFUSED, c.accepted) << c.ground << " " << c.low << " flags " << c.flags;
    }
    // Outside the map, and tiles that need flag 0x40.
    SetGround(scene.terrain(), 0, 0, -100);
    MathVec3 normal = {0, 0, 0};
    EXPECT_EQ(ZoneTerrainTest(scene.zones(), -1, 1000, 10, 0, 0, &normal), ZONE_TERRAIN_REFUSED);
    // The map's high edge is already outside, as the bounds are half-open.
    EXPECT_EQ(ZoneTerrainTest(scene.zones(), 6144, 1000, 10, 0, 0, &normal), ZONE_TERRAIN_REFUSED);
    // The tiles of a new terrain lack the 0x40 flag.
    EXPECT_EQ(ZoneTerrainTest(scene.zones(), 1000, 1000, 10, 0, ZONE_FILE_NEED_TILE_40, &normal),
              ZONE_TERRAIN_REFUSED);
    // Lit needs a fully dark light map at the point: this terrain has none.
    EXPECT_EQ(ZoneTerrainTest(scene.zones(), 1000, 1000, 10, 0, 0, &normal), ZONE_TERRAIN_OK);
    EXPECT_EQ(ZoneTerrainTest(scene.zones(), 1000, 1000, 80, 0, 0, &normal), ZONE_TERRAIN_OK) << "too large to be lit";
    // Up is negative z, so level ground has the normal (0, 0, -1).
    EXPECT_EQ(normal.z, -1.0f);
}

TEST_F(ZonePopulateTest, SlopeLimits) {
    Scene scene(kMap);
    // Gradient g per 96 units: the slope angle is atan(g / 96).
    const struct {
        float gradient;
        uint32_t flags;
        bool accepted;
    } cases[] = {
        {50, ZONE_FILE_GENTLE, true},   {60, ZONE_FILE_GENTLE, false},   // 27.5 and 32 degrees
        {170, ZONE_FILE_DOWNHILL, true}, {160, ZONE_FILE_DOWNHILL, false},  // 60.5 and 59 degrees
    };
    // For gentle files, 2.993 * 50 * 50 = 7482 stays under 96 * 96 = 9216, while 60 gives 10774
    // and is refused. For downhill files, 0.333 * 170 * 170 = 9622 passes 9216, while 160 gives
    // 8523 and is refused.
    for (const auto& c : cases) {
        // The height grows with the column, and larger heights are lower, so the slope runs down
        // toward +x.
        SetGround(scene.terrain(), c.gradient, 0, -20000);
        MathVec3 normal = {0, 0, 0};
        const uint32_t result = ZoneTerrainTest(scene.zones(), 3000, 3000, 10, 0, c.flags | ZONE_FILE_NO_HEIGHT_TEST, &normal);
        EXPECT_EQ(result != ZONE_TERRAIN_REFUSED, c.accepted) << c.gradient;
        EXPECT_GT(normal.x, 0.0f) << "the ground falls toward +x";
    }
}

// On a plane the interpolated height and the normal have exact formulas, whichever triangle or
// tile the point falls in.
TEST_F(ZonePopulateTest, GroundQueriesOnAPlane) {
    Scene scene(kMap);
    SetGround(scene.terrain(), 0.75f, -1.25f, -300);
    const struct {
        float x, y;
    } points[] = {{0, 6144}, {96, 6144}, {1000.5f, 2000.25f}, {3000, 10}, {6143, 1}};
    for (const auto& p : points) {
        // Columns count from x = 0 but rows from the high-y edge. The point (96, 6144) is sample
        // (1, 0), with height 0.75 - 300 = -299.25.
        const float i = p.x / 96, j = (6144 - p.y) / 96;
        EXPECT_NEAR(TerrainQueryPointAltitude(scene.terrain(), p.x, p.y), 0.75f * i - 1.25f * j - 300, 1e-3)
            << p.x << ", " << p.y;
        MathVec3 n;
        TerrainQueryNormal(scene.terrain(), MathVec3{p.x, p.y, 0.0f}, &n);
        const float length = std::sqrt(0.75f * 0.75f + 1.25f * 1.25f + 96.0f * 96.0f);
        EXPECT_NEAR(n.x, 0.75f / length, 1e-6);
        // Positive although the height falls by 1.25 per row: rows run against y, so the ground
        // goes down toward +y.
        EXPECT_NEAR(n.y, 1.25f / length, 1e-6);
        EXPECT_NEAR(n.z, -96.0f / length, 1e-6);
    }
}

// Covers the two argument checks, files that are never reported, and models without a radius.
TEST_F(ZonePopulateTest, CollectionRules) {
    Scene scene(kMap);
    EXPECT_ASSERTS(scene.Collect(5, true), "minMipLevel < ZONE_LEVEL_COUNT");
    EXPECT_ASSERTS(ZonesGetPlacements(scene.zones(), 2, true, nullptr), "placementArray");
    Layer hidden;
    hidden.flags = {ZONE_FILE_NOT_REPORTED};
    scene.AddDef(1, {hidden});
    scene.AddRect(1, 3, 0, 100.5f, 100.5f, 6000.5f, 6000.5f);
    EXPECT_TRUE(scene.Collect(1, false).empty()) << "flag 0x002 is never reported";
    // Props made while collecting have no model, and a run is expected to leave the zone set
    // marked as holding such props.
    EXPECT_TRUE(scene.zones()->propsInvalid);
    Layer shown;
    Scene other(kMap);
    other.AddDef(1, {shown});
    other.AddRect(1, 3, 0, 100.5f, 100.5f, 6000.5f, 6000.5f);
    EXPECT_TRUE(other.Collect(1, true).empty()) << "a model without a file has radius 0";
    // The same props do appear once zero radii are let through, so the empty result above comes
    // from the skip alone.
    EXPECT_FALSE(other.Collect(1, false).empty());
}

// The path bloat's obstacle grid: the props of levels 2-4 with a radius,
// each listed in the cells around it; level-1 props are not obstacles.
TEST_F(ZonePopulateTest, ObstacleGridFromTheZones) {
    Scene scene(kMap);
    Layer large;  // level 2, every slot filled
    large.radius = 30;
    large.files = {ModelPath("gc_tree.mdl")};
    Layer small = large;  // level 1
    small.radius = 15;
    // With no clearance asked for by the small layer, only the large props hold it back.
    small.clearance = 0;
    scene.AddDef(1, {large, small});
    scene.AddRect(1, 3, 0, 100.5f, 100.5f, 2000.5f, 1000.5f);
    const float rect[4] = {0, 0, 6144, 6144};
    PathObstacleGrid grid;
    PathBuildObstacleGridFromZones(scene.zones(), rect, &grid);
    // 6144 units make six cells of 1024 each way.
    EXPECT_EQ(grid.width, 6u);
    EXPECT_EQ(grid.height, 6u);
    // A circle is listed in more than one cell when it reaches across an edge; the set counts each
    // centre once.
    std::set<std::pair<float, float>> centres;
    for (const PathObstacleCircle& c : grid.circles) {
        // One radius for all, since the layers share a model and variation 0 leaves the scale at
        // 1.
        EXPECT_EQ(c.radius, 25.0f);
        centres.insert({c.x, c.y});
    }
    const std::vector<ZonePlacement> level2 = scene.Collect(2, true);
    ASSERT_FALSE(level2.empty());
    EXPECT_EQ(centres.size(), level2.size());
    // Collecting from level 1 includes the level 2 props, so the larger number comes from the
    // small layer.
    EXPECT_GT(scene.Collect(1, true).size(), level2.size()) << "level-1 props exist but are no obstacles";
    PathObstacleGrid none;
    // Without a zone set the grid still gets its size, but holds no circles.
    PathBuildObstacleGridFromZones(nullptr, rect, &none);
    EXPECT_EQ(none.width, 6u);
    EXPECT_TRUE(none.circles.empty());
}

// Ground cover over more 1024-unit cells than the Path chunk's obstacle
// record can list (65,535 circles; a cell's 255 is out of reach: one level's
// slots give about 58 circles a cell, whatever its layers): the path bloat
// keeps the same number of largest circles in every cell, with one line, and
// the map's path data imports with them.
TEST_F(ZonePopulateTest, GroundCoverOverTheObstacleRecordStillBloatsThePathMaps) {
    // 36 by 36 cells make 1296; at about 58 circles each that is some 75,000, over the 65,535 the
    // record can list.
    const float side = 36 * 1024.0f;
    Scene scene(ZonepopulateParams(0, 0, side, side));
    Layer dense;  // level 2, every slot filled
    dense.radius = 20;
    dense.clearance = 0;
    dense.files = {ModelPath("gc_tree.mdl")};
    // The second layer can take only slots the first left empty, so doubling it does not raise the
    // five props a cell can hold.
    scene.AddDef(1, {dense, dense});
    scene.AddRect(1, 3, 0, 100.5f, 100.5f, side - 100.5f, side - 100.5f);
    const float rect[4] = {0, 0, side, side};
    PathObstacleGrid grid;
    PathBuildObstacleGridFromZones(scene.zones(), rect, &grid);
    // The fullest cell before anything is cut, to be compared with what the import returns.
    uint32_t most = 0;
    for (const PathObstacleRun& run : grid.cells)
        most = std::max(most, run.count);
    EXPECT_LE(most, PATH_OBSTACLE_CELL_MOST);
    // Without this many circles the limit would not be reached and the rest of the test would show
    // nothing.
    ASSERT_GT(grid.circles.size(), (size_t)PATH_OBSTACLE_LISTED_MOST) << "the ground cover must pass the record";

    // Flat ground over the map, one start in the middle.
    const uint32_t samples = (uint32_t)(side / 96) + 1;
    const std::vector<float> flat((size_t)samples * samples, 0.0f);
    const PathFloodGrid ground = {samples, samples, flat.data()};
    std::vector<uint8_t> strip;
    // Appends the raw bytes of each value, so no struct padding gets into the strip.
    auto put = [&](const void* p, size_t n) { strip.insert(strip.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    const uint32_t magic = 0xEEFE704C, sequence = 1, checksum = 0;
    const uint8_t version = 12, t7 = 7, t14 = 14, t255 = 255, zero = 0;
    const uint16_t starts = 1;
    const float start[2] = {side / 2 + 10, side / 2 + 10};
    // The comma operator runs the calls from left to right, and the reader depends on that order
    // of fields. Both lines together write 27 bytes.
    put(&magic, 4), put(&version, 1), put(&sequence, 4), put(&t7, 1), put(&starts, 2), put(start, 8);
    put(&t14, 1), put(&checksum, 4), put(&zero, 1), put(&t255, 1);
    const uint16_t owners[1] = {0};
    TArray<uint8_t> chunk;
    vhtest::LogCapture log;
    ASSERT_TRUE(PathBloatGathered(strip.data(), (uint32_t)strip.size(), rect, scene.zones(), 2, 0, ground, 0,
                                  nullptr, 0, nullptr, owners, 1, nullptr, &chunk));
    // One line for the whole map, however many cells were cut.
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"PathBloatData: "), 1u);
    const uint32_t guid[4] = {};
    PathState* path = PathImportData(guid, chunk.Ptr(), chunk.Count(), nullptr);
    ASSERT_TRUE(path);
    const PathStaticData* data = path->staticData;
    ASSERT_EQ(data->obstacleCells.Count(), grid.cells.size());
    // The largest count left after the cut is taken as the limit that was applied, so the test
    // does not have to work it out in advance.
    uint32_t listed = 0, kept = 0;
    for (uint32_t i = 0; i < data->obstacleCells.Count(); ++i)
        kept = std::max(kept, data->obstacleCells[i].count);
    for (uint32_t i = 0; i < data->obstacleCells.Count(); ++i) {
        // Cells at or under the limit keep all their circles, fuller ones are cut to exactly the
        // limit, and none is treated differently.
        EXPECT_EQ(data->obstacleCells[i].count, std::min(grid.cells[i].count, kept)) << i;
        listed += data->obstacleCells[i].count;
    }
    EXPECT_GT(kept, 0u);
    // Shows that the cut took place: the fullest cell lost circles.
    EXPECT_LT(kept, most);
    // The circle array holds as many entries as the cells list together, so cut circles are not
    // left behind in it.
    EXPECT_EQ(listed, data->obstacleCircles.Count());
    EXPECT_LE(listed, PATH_OBSTACLE_LISTED_MOST);
    PathDestroy(path);
}

}  // namespace
