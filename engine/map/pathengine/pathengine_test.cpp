// The bridge to the path library over the program's own PathEngine.dll (built
// beside this test) and the map of tools/content/gen_map.py pathengine: a 3 x 3 grid
// of cells with the middle one left out. The same map without the library
// answers from its own path maps.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/os/oslibrary.h"
#include "base/rtl/log.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapquery.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathtest.h"
#include "engine/map/pathengine/pathengine.h"
#include "testsupport/fakegr.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

std::string PathengineFolder() {
    return VH_PATHMESH_TESTDATA;
}

std::vector<uint8_t> PathengineReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The PathEngine chunk (kind 22) of the generator's map, read from the
// container: "ffkb", a type byte, then {u32 id, u32 size, bytes}.
std::vector<uint8_t> MeshChunk() {
    const std::vector<uint8_t> file = PathengineReadFile(PathengineFolder() + "/pathengine.map");
    size_t at = 5;
    while (at + 8 <= file.size()) {
        uint32_t id, size;
        std::memcpy(&id, &file[at], 4);
        std::memcpy(&size, &file[at + 4], 4);
        at += 8;
        if (at + size > file.size())
            break;
        if ((id & 0xFFFFFF) == 22)
            return std::vector<uint8_t>(file.begin() + at, file.begin() + at + size);
        at += size;
    }
    return {};
}

AgentPoint PathengineAt(float x, float y) {
    return {{x, y}, 0, 0};
}

// Whether a segment passes through the mesh's hole (-500..500 both ways).
bool CrossesHole(float ax, float ay, float bx, float by) {
    for (int i = 0; i <= 1000; ++i) {
        const float t = i / 1000.0f;
        const float x = ax + (bx - ax) * t, y = ay + (by - ay) * t;
        if (x > -499.0f && x < 499.0f && y > -499.0f && y < 499.0f)
            return true;
    }
    return false;
}

class PathEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        PathEngineSetLibraryName(nullptr);
        vhtest::FakeGrReset();
        ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
        m_map = MapGetData();
        // The map's own path maps: open ground over the whole map.
        pathtest::Chunk c;
        c.maps = {pathtest::OneTrapezoid(-3000, 3000, -3000, 3000)};
        PathDestroy(m_map->path);
        m_map->path = pathtest::Import(pathtest::Write(c));
        ASSERT_TRUE(m_map->path);
        m_mesh = MeshChunk();
        ASSERT_FALSE(m_mesh.empty());
    }
    void TearDown() override {
        MapDestroy();
        PathEngineSetLibraryName(nullptr);
    }
    // The map's bridge, loaded from the chunk.
    void LoadMesh() {
        if (m_map->pathEngine)
            PathEngineDestroy(m_map->pathEngine);
        m_map->pathEngine = PathEngineLoad(static_cast<unsigned>(m_mesh.size()), m_mesh.data());
        ASSERT_TRUE(m_map->pathEngine);
    }
    MapData* m_map = nullptr;
    std::vector<uint8_t> m_mesh;
};

}  // namespace

TEST_F(PathEngineTest, AltitudeThroughTheLibraryMatchesTheGenerator) {
    LoadMesh();
    ASSERT_TRUE(PathEngineHasMesh(m_map->pathEngine));
    std::ifstream expect(PathengineFolder() + "/pathengine.expect");
    std::string line;
    unsigned checked = 0;
    while (std::getline(expect, line)) {
        std::istringstream in(line);
        std::string tag, value;
        float x, y;
        in >> tag >> x >> y >> value;
        ASSERT_EQ(tag, "alt");
        float altitude = 123.0f;
        MathVec3 normal = {1, 1, 1};
        const bool found = MapQueryAltitude(x, y, 0, 1.0f, &altitude, &normal);
        if (value == "off") {
            EXPECT_FALSE(found) << line;
            EXPECT_EQ(altitude, 0.0f) << line;
        } else {
            EXPECT_TRUE(found) << line;
            EXPECT_NEAR(altitude, std::stof(value), 1e-3f) << line;
        }
        EXPECT_EQ(normal.z, -1.0f) << line;
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

TEST_F(PathEngineTest, RoutesGoAroundTheHole) {
    LoadMesh();
    AgentPoint points[16];
    const unsigned count = MapFindPathTo(PathengineAt(-1000, -1000), PathengineAt(1000, 1000), 100000, points, 16);
    ASSERT_GE(count, 2u);
    EXPECT_EQ(points[count - 1].position.x, 1000.0f);
    EXPECT_EQ(points[count - 1].position.y, 1000.0f);
    float x = -1000, y = -1000, length = 0;
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_FALSE(CrossesHole(x, y, points[i].position.x, points[i].position.y)) << i;
        EXPECT_EQ(points[i].plane, 0u);
        length += std::hypot(points[i].position.x - x, points[i].position.y - y);
        x = points[i].position.x;
        y = points[i].position.y;
    }
    // Longer than the way round the hole's corner, no longer than the way
    // through the midpoints of the sides it crosses (500 + 1000 + 707 + 1000
    // + 500).
    EXPECT_GT(length, 3162.2f);
    EXPECT_LE(length, 3707.2f);
    // PathengineAt most max points; a goal off the mesh or in the hole gives none.
    EXPECT_LE(MapFindPathTo(PathengineAt(-1000, -1000), PathengineAt(1000, 1000), 100000, points, 1), 1u);
    EXPECT_EQ(MapFindPathTo(PathengineAt(-1000, -1000), PathengineAt(0, 0), 100000, points, 16), 0u);
    EXPECT_EQ(MapFindPathTo(PathengineAt(-1000, -1000), PathengineAt(2500, 0), 100000, points, 16), 0u);
    // The smoothed route of the library is a route too.
    PathPoint way[16];
    uint32_t n = 0;
    PathEngineQueryRoute(m_map->pathEngine, {-1000, -1000, 0, nullptr}, {1000, 1000, 0, nullptr}, true, 16, &n, way);
    ASSERT_GE(n, 2u);
    EXPECT_EQ(way[n - 1].x, 1000.0f);
}

TEST_F(PathEngineTest, WalksStopOrSlideAtTheWalls) {
    LoadMesh();
    AgentPoint points[4];
    // Mode 1 stops one unit before the hole's west wall.
    ASSERT_EQ(MapWalkDir(PathengineAt(-1000, 0), {2000, 1000}, 1, points, 4), 1u);
    EXPECT_EQ(points[0].position.x, -501.0f);
    EXPECT_EQ(points[0].position.y, 250.0f);
    // Mode 0 slides along it for the rest of the walk projected on the wall.
    ASSERT_EQ(MapWalkDir(PathengineAt(-1000, 0), {2000, 1000}, 0, points, 4), 2u);
    EXPECT_EQ(points[1].position.x, -501.0f);
    EXPECT_EQ(points[1].position.y, 1000.0f);
    // A free walk ends on its target; the outer wall stops another.
    ASSERT_EQ(MapWalkDir(PathengineAt(-1000, -1000), {2000, 0}, 1, points, 4), 1u);
    EXPECT_EQ(points[0].position.x, 1000.0f);
    EXPECT_EQ(points[0].position.y, -1000.0f);
    ASSERT_EQ(MapWalkDir(PathengineAt(1000, -1000), {0, -2000}, 1, points, 4), 1u);
    EXPECT_EQ(points[0].position.y, -1499.0f);
    // PathengineAt most max points; a start off the mesh walks nowhere.
    EXPECT_EQ(MapWalkDir(PathengineAt(-1000, 0), {2000, 1000}, 0, points, 1), 1u);
    EXPECT_EQ(MapWalkDir(PathengineAt(0, 0), {100, 0}, 0, points, 4), 0u);
}

TEST_F(PathEngineTest, WithoutTheLibraryTheMapUsesItsOwnPathMaps) {
    PathEngineSetLibraryName(L"NoSuchPathEngine.dll");
    LoadMesh();
    EXPECT_FALSE(PathEngineHasMesh(m_map->pathEngine));
    // The default map's ground and the open path map, which has no hole.
    EXPECT_EQ(MapGetAltitude(-1000, -1000, 0, 1.0f), MapQueryGroundAltitude(-1000, -1000, 1.0f));
    AgentPoint points[8];
    const unsigned walked = MapWalkDir(PathengineAt(-1000, 0), {2000, 1000}, 1, points, 8);
    ASSERT_GE(walked, 1u);
    EXPECT_NEAR(points[walked - 1].position.x, 1000.0f, 1.0f);
    const unsigned count = MapFindPathTo(PathengineAt(-1000, -1000), PathengineAt(1000, 1000), 100000, points, 8);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(points[count - 1].position.x, 1000.0f);
    EXPECT_EQ(points[count - 1].position.y, 1000.0f);
    // The same map with the library goes around the hole.
    PathEngineSetLibraryName(nullptr);
    LoadMesh();
    EXPECT_GE(MapFindPathTo(PathengineAt(-1000, -1000), PathengineAt(1000, 1000), 100000, points, 8), 2u);
}

TEST_F(PathEngineTest, RefusedMeshesFailTheLoadWithTheLibrarysError) {
    const std::string good(m_mesh.begin(), m_mesh.end());
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"version 2", replaced("pathmesh 1", "pathmesh 2")},
        {"vertex index out of range", replaced("4 0 1 5 4", "4 0 1 5 16")},
        {"clockwise cell", replaced("4 0 1 5 4", "4 4 5 1 0")},
        {"side listed twice", replaced("4 1 2 6 5", "4 0 1 5 4")},
        {"two sides", replaced("4 0 1 5 4", "2 0 1")},
        {"no end", replaced("end", "")},
        {"truncated", good.substr(0, good.size() / 2)},
        {"coordinate not a number", replaced("-1500 -1500 95", "-1500 x 95")},
        {"vertex count too large", replaced("vertices 16", "vertices 4294967297")},
    };
    for (const auto& c : cases) {
        vhtest::LogCapture log;
        PathEngineBridge* bridge = PathEngineLoad(static_cast<unsigned>(c.text.size()), c.text.data());
        EXPECT_EQ(bridge, nullptr) << c.name;
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Path error (NonFatal): Mesh text refused"), 1u) << c.name;
        if (bridge)
            PathEngineDestroy(bridge);
    }
    // No bytes: a bridge without a mesh; the good text: a mesh.
    PathEngineBridge* empty = PathEngineLoad(0, nullptr);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(PathEngineHasMesh(empty));
    PathEngineDestroy(empty);
    PathEngineBridge* loaded = PathEngineLoad(static_cast<unsigned>(good.size()), good.data());
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(PathEngineHasMesh(loaded));
    PathEngineDestroy(loaded);
}

// The library loads from the program's folder only: a copy in the current
// folder under a name the program's folder lacks is not found, nor is a name
// with a folder part.
TEST(PathEngineLibrary, LoadsFromTheProgramsFolderOnly) {
    namespace fs = std::filesystem;
    OsLibrary library = OsLoadProgramLibrary(L"PathEngine.dll");
    ASSERT_TRUE(library);
    EXPECT_TRUE(OsGetLibraryOrdinal(library, 1));
    EXPECT_FALSE(OsGetLibraryOrdinal(library, 2));
    OsFreeLibrary(library);

    const fs::path here = fs::current_path();
    const fs::path elsewhere = fs::temp_directory_path() / "vh_pathengine_cwd";
    fs::create_directories(elsewhere);
    fs::copy_file(here / "PathEngine.dll", elsewhere / "OnlyInCurrent.dll", fs::copy_options::overwrite_existing);
    fs::current_path(elsewhere);
    EXPECT_FALSE(OsLoadProgramLibrary(L"OnlyInCurrent.dll"));
    EXPECT_FALSE(OsLoadProgramLibrary(L".\\OnlyInCurrent.dll"));
    EXPECT_FALSE(OsLoadProgramLibrary((elsewhere / "OnlyInCurrent.dll").wstring().c_str()));
    fs::current_path(here);
    std::error_code ignored;
    fs::remove_all(elsewhere, ignored);
}
