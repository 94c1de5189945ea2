// Collision lines and props: the Collision chunk and its path input, the
// Props chunk's expansion and import, the prop collision builder over the
// model files and answers of tools/content/gen_map.py props (made at build time into
// VH_PROPS_TESTDATA), and the operations on single props.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/map/collision/collision.h"
#include "engine/map/mapchunk.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapfile.h"
#include "engine/map/mapprogress.h"
#include "engine/map/maptest_images.h"
#include "engine/map/props/props_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"
#ifdef _WIN32
#include "engine/map/map.h"
#endif

#ifndef VH_PROPS_TESTDATA
#error "VH_PROPS_TESTDATA names the folder of the generated props chunks"
#endif

namespace {

using PropsBytes = std::vector<uint8_t>;

// Reads the file in blocks of 4096 bytes until fread returns none. A file that can't be opened
// gives an empty vector, not a failure, so the callers that need the content assert that it isn't
// empty.
PropsBytes PropsReadFile(const std::string& path) {
    PropsBytes bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[4096];
        size_t got;
        while ((got = std::fread(block, 1, sizeof(block), f)) > 0)
            bytes.insert(bytes.end(), block, block + got);
        std::fclose(f);
    }
    return bytes;
}

// Joins with a forward slash on every platform. Names and model paths are all built here, so that
// a dependency list and the staged files spell a path alike.
std::string PropsData(const std::string& name) {
    return std::string(VH_PROPS_TESTDATA) + "/" + name;
}

// Splits a prediction file into lines of fields parted by white space. Blank lines are dropped, so
// line[0] can be read without a check. A missing file gives no lines at all; the tests catch that
// by comparing their counters with the real counts after the loop.
std::vector<std::vector<std::string>> PropsReadExpect(const std::string& name) {
    const PropsBytes bytes = PropsReadFile(PropsData(name));
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> fields;
        std::string word;
        while (words >> word)
            fields.push_back(word);
        if (!fields.empty())
            lines.push_back(fields);
    }
    return lines;
}

// Parses as double and then narrows to float. Many callers compare the result with EXPECT_EQ, so
// the text must hold enough digits to give back the exact float. Text that is no number gives 0.
float PROPS_F(const std::string& text) {
    return (float)std::strtod(text.c_str(), nullptr);
}
// Base 10 only: a value written as 0x1C would stop at the x and read as 0.
uint32_t PROPS_U(const std::string& text) {
    return (uint32_t)std::strtoul(text.c_str(), nullptr, 10);
}

// Copies character by character without decoding, so it is right for ASCII names and paths only.
std::wstring PropsWiden(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// A file-name list of the given names.
std::wstring PropsDeps(const std::vector<std::wstring>& names) {
    // Each name ends in a zero and one more zero closes the list: {a, b} becomes a 0 b 0 0. The
    // zeros lie inside the string, so its size counts them and c_str() hands over the whole list.
    std::wstring out;
    for (const std::wstring& name : names)
        out += name + L'\0';
    return out + L'\0';
}

// The generator's model files under their paths in the data folder. The
// host layer's files live in memory: there they are copied in once.
void StageModels() {
#ifndef _WIN32
    // The staged files are kept for the whole process, so one copy serves every test. The flag is
    // set before the copying starts: when an assertion below leaves the function, later calls
    // don't try again.
    static bool s_staged = false;
    if (s_staged)
        return;
    s_staged = true;
    for (const char* name : {"props_plain.mdl", "props_unit.mdl", "props_twosurf.mdl", "props_thin15.mdl",
                             "props_thin25.mdl", "props_end.mdl"}) {
        // The source is read with the C library from the real disk and written through the host
        // layer under the same path, widened. The model names in the dependency lists therefore
        // open the copies.
        const PropsBytes bytes = PropsReadFile(PropsData(name));
        const std::wstring path = PropsWiden(PropsData(name));
        HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE);
        ASSERT_TRUE(file) << name;
        FileHandleWrite(file, bytes.data(), (unsigned)bytes.size());
        // The write is waited for before the handle is closed, so the content is there by the time
        // the first expansion opens the file.
        EXPECT_EQ(FileHandleWaitWritten(file), 0u);
        HandleClose(file);
    }
#endif
}

// The generator's names, each model file named by its path in the data
// folder.
std::wstring GeneratedDeps() {
    // The order of props.names is kept, since the generated records refer to names by index. The
    // texture grass.dds stays a bare name because it isn't read from the data folder, and the
    // texture lines of the predictions are compared with names as they stand.
    std::vector<std::wstring> names;
    for (const auto& line : PropsReadExpect("props.names"))
        names.push_back(PropsWiden(line[0] == "grass.dds" ? line[0] : PropsData(line[0])));
    return PropsDeps(names);
}

// Appends the bytes as they lie in memory, so numbers go out in the byte order of the host.
void Put(PropsBytes* out, const void* data, size_t bytes) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out->insert(out->end(), p, p + bytes);
}
// The type of the argument decides how many bytes are written, so the casts at the calls are part
// of the format: a bare size() would put 8 bytes on a 64-bit build where the chunk has 1 or 2. A
// struct may be passed only if it has no padding.
template <class T>
void Put(PropsBytes* out, T value) {
    Put(out, &value, sizeof(value));
}

// ---------------------------------------------------------------------------
// Collision lines.

struct LinePoint {
    int32_t x, y;
    // 0 for a plain point, 1 to 3 for the portal kinds. The fields are written one at a time
    // because a point takes 9 bytes in the chunk, while the struct is padded to 12.
    uint8_t flags;
};

// Builds a 9-byte header (magic 4, version 1, polyline count 2, point total 2) and then, for each
// polyline, a count byte and 9 bytes a point. The defaults make a sound chunk; total, magic and
// version are there to make a broken one.
PropsBytes CollisionChunk(const std::vector<std::vector<LinePoint>>& lines, int total = -1, uint32_t magic = MAP_COLLISION_MAGIC,
                     uint8_t version = 0) {
    PropsBytes out;
    unsigned points = 0;
    for (const auto& line : lines)
        points += (unsigned)line.size();
    Put(&out, magic);
    Put(&out, version);
    Put(&out, (uint16_t)lines.size());
    // A negative total stands for the true sum. Another value is written as given, so that it can
    // disagree with the polylines that follow.
    Put(&out, (uint16_t)(total < 0 ? points : (unsigned)total));
    for (const auto& line : lines) {
        // The count is a single byte, so a test polyline must stay within 255 points.
        Put(&out, (uint8_t)line.size());
        for (const LinePoint& p : line) {
            Put(&out, p.x);
            Put(&out, p.y);
            Put(&out, p.flags);
        }
    }
    return out;
}

// Lets a unique_ptr release the object through the module's own destroy function, also when an
// assertion leaves the test early.
struct CollisionDeleter {
    void operator()(MapCollision* object) const { MapCollisionDestroy(object); }
};
using CollisionPtr = std::unique_ptr<MapCollision, CollisionDeleter>;

// Imports with the last argument true, which makes the import check and keep the polylines; with
// false it keeps nothing (see TheLoadedObjectIsEmpty). An empty chunk is passed as a null pointer
// with size 0.
CollisionPtr Parse(const PropsBytes& chunk) {
    return CollisionPtr(MapCollisionImport((unsigned)chunk.size(), chunk.empty() ? nullptr : chunk.data(), true));
}

TEST(MapCollision, ChunksParseOrFail) {
    // 47 bytes: 9 of header, 1 + 3 * 9 for the first polyline and 1 + 9 for the second. The cuts
    // below follow from that: 8 bytes stop inside the header, one byte less breaks the last point,
    // and ten less also take the second polyline's count byte.
    const PropsBytes good = CollisionChunk({{{0, 0, 0}, {5, 5, 0}, {9, 0, 0}}, {{1, 1, 0}}});
    struct Case {
        const char* what;
        PropsBytes chunk;
        bool parses;
        unsigned lines, points;
    } cases[] = {
        {"no polylines", CollisionChunk({}), true, 0, 0},
        {"two polylines", good, true, 2, 4},
        {"an empty polyline", CollisionChunk({{}, {{1, 2, 0}}}), true, 2, 1},
        {"3 and 2 points against a total of 4", CollisionChunk({{{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}, {{3, 3, 0}, {4, 4, 0}}}, 4),
         false, 0, 0},
        {"another magic", CollisionChunk({}, -1, MAP_COLLISION_MAGIC ^ 1), false, 0, 0},
        {"version 1", CollisionChunk({}, -1, MAP_COLLISION_MAGIC, 1), false, 0, 0},
        {"8 bytes", PropsBytes(good.begin(), good.begin() + 8), false, 0, 0},
        {"no chunk", PropsBytes(), false, 0, 0},
        {"a point cut short", PropsBytes(good.begin(), good.end() - 1), false, 0, 0},
        {"a missing count byte", PropsBytes(good.begin(), good.end() - 10), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CollisionPtr object = Parse(c.chunk);
        // Asserts on both outcomes, so the null check after it skips only the cases that were
        // meant to fail.
        ASSERT_EQ(object != nullptr, c.parses);
        if (!object)
            continue;
        // An empty polyline still counts as a line: that case expects 2 lines and 1 point.
        EXPECT_EQ(MapCollisionGetLineCount(object.get()), c.lines);
        EXPECT_EQ(MapCollisionGetPointCount(object.get()), c.points);
    }
}

// The load keeps nothing, whatever the chunk holds; the builder then gets no
// input from it (nor from a null object).
TEST(MapCollision, TheLoadedObjectIsEmpty) {
    // The first chunk is sound and has a portal point, so there is something that could have been
    // kept. The second has 3 bytes, less than a header, and must still give an object.
    const PropsBytes chunk = CollisionChunk({{{0, 0, 1}, {5, 5, 0}}});
    for (const PropsBytes& data : {chunk, PropsBytes{1, 2, 3}}) {
        CollisionPtr object(MapCollisionImport((unsigned)data.size(), data.data(), false));
        ASSERT_TRUE(object);
        TArray<PathInputPoint> points;
        TArray<MathVec2> portals;
        MapCollisionToPathSegments(object.get(), &points, &portals);
        // A null object must leave both arrays as they are; the counts below cover both calls.
        MapCollisionToPathSegments(nullptr, &points, &portals);
        EXPECT_EQ(points.Count(), 0u);
        EXPECT_EQ(portals.Count(), 0u);
    }
}

// Flags, pair keys and portal points against the generator's reading.
TEST(MapCollision, PathInputMatchesTheGenerator) {
    const PropsBytes chunk = PropsReadFile(PropsData("collision1.chunk"));
    // An unreadable data file would otherwise show up as a parse failure further down.
    ASSERT_FALSE(chunk.empty());
    CollisionPtr object = Parse(chunk);
    ASSERT_TRUE(object);
    TArray<PathInputPoint> points;
    TArray<MathVec2> portals;
    // A filler entry, so that a conversion that cleared the array or wrote from index 0 would be
    // noticed.
    points.Add({1, 2, 3, 4, 5, 6, 7});  // appended after what is there
    MapCollisionToPathSegments(object.get(), &points, &portals);
    // The point counter starts at 1 to pass over the filler entry. Points and portals are counted
    // apart, so their lines may be mixed in the file as long as each kind keeps its order.
    unsigned point = 1, portal = 0, checked = 0;
    for (const auto& line : PropsReadExpect("collision1.expect")) {
        if (line[0] == "portal") {
            ASSERT_LT(portal, portals.Count());
            EXPECT_EQ(portals[portal].x, PROPS_F(line[1])) << portal;
            EXPECT_EQ(portals[portal].y, PROPS_F(line[2])) << portal;
            ++portal;
        } else {
            ASSERT_LT(point, points.Count());
            const PathInputPoint& p = points[point];
            EXPECT_EQ(p.x, PROPS_F(line[1])) << point;
            EXPECT_EQ(p.y, PROPS_F(line[2])) << point;
            // Collision lines store x and y only and lie on the ground, which is map 0, so height
            // and both map numbers are zero for every point.
            EXPECT_EQ(p.z, 0.0f);
            EXPECT_EQ(p.map, 0u);
            EXPECT_EQ(p.flags, PROPS_U(line[3])) << point;
            EXPECT_EQ(p.pairKey, PROPS_U(line[4])) << point;
            EXPECT_EQ(p.otherMap, 0u);
            ++point;
        }
        ++checked;
    }
    // Equal counts at the end show that the conversion made nothing beyond the predicted entries;
    // the loop alone would only find missing ones.
    EXPECT_EQ(point, points.Count());
    EXPECT_EQ(portal, portals.Count());
    EXPECT_GT(checked, 10u);
}

// The three portal kinds, the end of a polyline and the plain point after a
// portal point.
TEST(MapCollision, PortalFlagsKeysAndEnds) {
    // One polyline with the stored flags 1, 0, 2, 3, 0 covers each portal kind, a plain point
    // after a portal point, two portal points in a row and a plain last point.
    CollisionPtr object = Parse(CollisionChunk({{{0, 0, 1}, {10, 0, 0}, {20, 0, 2}, {30, 0, 3}, {40, 0, 0}}}));
    ASSERT_TRUE(object);
    TArray<PathInputPoint> points;
    TArray<MathVec2> portals;
    MapCollisionToPathSegments(object.get(), &points, &portals);
    ASSERT_EQ(points.Count(), 5u);
    // A portal point gets 4 + 8 * its stored flag: 1 gives 0x0C, 2 gives 0x14, 3 gives 0x1C. The
    // last point of the polyline has 0x02.
    const uint32_t flags[] = {0x0C, 0x00, 0x14, 0x1C, 0x02};
    // Keys count up from 0x8000, one for each portal point; plain points have key 0 and use up no
    // number. The third portal point therefore gets 0x8002 although it is the fourth point.
    const uint16_t keys[] = {0x8000, 0, 0x8001, 0x8002, 0};
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(points[i].flags, flags[i]) << i;
        EXPECT_EQ(points[i].pairKey, keys[i]) << i;
    }
    // 0 and 10; 20 and 30 (the portal after a portal); 30 and 40.
    const float xs[] = {0, 10, 20, 30, 30, 40};
    // Each portal point gives a segment to the point after it, stored as two entries: 3 portal
    // points make 6.
    ASSERT_EQ(portals.Count(), 6u);
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(portals[i].x, xs[i]) << i;
}

// ---------------------------------------------------------------------------
// The Props chunk.

struct StoredProp {
    // Index into the dependency list. A stored record takes 20 bytes (name 2, position 12, six
    // single bytes with the footprint count as the last) plus 4 for each footprint vertex.
    uint16_t name;
    float x, y, z;
    // a, b and c are turns in which 64 is a quarter turn. scale is a step count: the factor is
    // 0.0078125 + scale * 0.007781982421875, so 0 gives 1/128 and 255 gives about 1.992.
    uint8_t a, b, c, scale, flags;
    // Vertices relative to the prop's position, at most 255 of them since the count is one byte.
    std::vector<std::pair<int16_t, int16_t>> footprint;
};

// Written whole by Put, which works because two 16-bit fields leave no padding. An id pair holds
// the id and then the prop index; a texture pair holds the prop index and then the name index.
struct Pair {
    uint16_t first, second;
};

// A stripped Props chunk in editable form. The defaults describe a sound, empty set; a test
// changes the fields it cares about and calls Build, which derives the counts itself, so they
// agree with the lists.
struct StrippedChunk {
    uint8_t version = 18;
    std::vector<StoredProp> props;
    std::vector<Pair> ids;
    // When false, the whole textures record is left out, its tag included, which a reader must
    // accept.
    bool textures = true;
    uint8_t textureVersion = 0;
    std::vector<Pair> texturePairs;

    // Writes the header, the props, the id record under tag 4, the optional textures record under
    // tag 6 and the closing tag 255, in this order. Nothing is checked, so bad indices and
    // versions go out as they are set.
    PropsBytes Build() const {
        PropsBytes out;
        Put(&out, PROPS_MAGIC);
        Put(&out, version);
        Put(&out, (uint8_t)0);
        Put(&out, (uint16_t)props.size());
        for (const StoredProp& p : props) {
            Put(&out, p.name);
            Put(&out, p.x);
            Put(&out, p.y);
            Put(&out, p.z);
            // The six single bytes in stored order. The footprint count comes last, directly
            // before the vertices it counts.
            for (uint8_t v : {p.a, p.b, p.c, p.scale, p.flags, (uint8_t)p.footprint.size()})
                Put(&out, v);
            for (const auto& v : p.footprint) {
                Put(&out, v.first);
                Put(&out, v.second);
            }
        }
        Put(&out, (uint8_t)4);
        Put(&out, (uint16_t)ids.size());
        for (const Pair& pair : ids)
            Put(&out, pair);
        if (textures) {
            Put(&out, (uint8_t)6);
            Put(&out, textureVersion);
            Put(&out, (uint16_t)texturePairs.size());
            for (const Pair& pair : texturePairs)
                Put(&out, pair);
        }
        // The closing tag is the last byte, so even a chunk that is short by only one byte lacks
        // its end.
        Put(&out, (uint8_t)255);
        return out;
    }
};

// Releases a prop set through PropsDestroy. Code that hands the set on to another owner must call
// release() first.
struct PropsDeleter {
    void operator()(Props* props) const { PropsDestroy(props); }
};
using PropsPtr = std::unique_ptr<Props, PropsDeleter>;

// The names of the hand-made chunks: 0 plain, 1 unit, 2 twosurf, 3 thin15,
// 4 thin25, 5 end, 6 a texture.
const std::wstring& TestDeps() {
    // Built once and handed out by reference. The order is fixed, because the tests pick models by
    // index. There are 7 names, so 7 is the first index beyond the list.
    static const std::wstring deps = PropsDeps({PropsWiden(PropsData("props_plain.mdl")), PropsWiden(PropsData("props_unit.mdl")),
                                           PropsWiden(PropsData("props_twosurf.mdl")), PropsWiden(PropsData("props_thin15.mdl")),
                                           PropsWiden(PropsData("props_thin25.mdl")), PropsWiden(PropsData("props_end.mdl")),
                                           L"stone.dds"});
    return deps;
}

// Expands a stripped chunk. The model files are staged first, since the expansion reads collision
// points and shapes from them. Whatever was written is copied to *bloated even on failure, so
// check the result before using the bytes.
bool TestPropsBloat(const PropsBytes& stripped, PropsBytes* bloated, const std::wstring& deps = TestDeps(),
           MapProgress* progress = nullptr) {
    StageModels();
    TArray<uint8_t> out;
    const bool ok = PropsBloat((unsigned)stripped.size(), stripped.data(), deps.c_str(), progress, &out);
    bloated->assign(out.Ptr(), out.Ptr() + out.Count());
    return ok;
}

// A failed import gives an empty pointer. The dependency list has to be the one used for the
// expansion, as the bloated records still hold name indices.
PropsPtr TestPropsImport(const PropsBytes& bloated, bool keep = true, const std::wstring& deps = TestDeps()) {
    return PropsPtr(PropsImport((unsigned)bloated.size(), bloated.data(), deps.c_str(), keep));
}

// Expansion and import in one go. Either step failing gives null, so tests that care which one
// fails call the two helpers themselves.
PropsPtr TestPropsLoad(const StrippedChunk& chunk, bool keep = true) {
    PropsBytes bloated;
    if (!TestPropsBloat(chunk.Build(), &bloated))
        return nullptr;
    return TestPropsImport(bloated, keep);
}

// A prop at (100, 200, -30) with no turn, flags or footprint. Scale 127 is the step nearest to 1,
// with a factor of 0.996124267578125, so expected sizes in the tests carry that factor.
StoredProp Plain(uint16_t name = 0) {
    return {name, 100, 200, -30, 0, 0, 0, 127, 0, {}};
}

// Each case sets one turn at most, which shows the axis it moves. Unturned, forward is +y and up
// is -z; 64 in a tips forward to -z, in b tips up to -x, and in c swings forward to +x.
TEST(PropsChunk, ScaleAndAxes) {
    struct Case {
        uint8_t a, b, c, scale;
        float expectScale;
        MathVec3 forward, up;
    } cases[] = {
        {0, 0, 0, 0, 0.0078125f, {0, 1, 0}, {0, 0, -1}},
        {0, 0, 0, 255, 1.992218017578125f, {0, 1, 0}, {0, 0, -1}},
        {64, 0, 0, 127, 0.996124267578125f, {0, 0, -1}, {0, -1, 0}},
        {0, 0, 64, 1, 0.0078125f + 0.007781982421875f, {1, 0, 0}, {0, 0, -1}},
        {0, 64, 0, 1, 0.0078125f + 0.007781982421875f, {0, 1, 0}, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (int)c.a << " " << (int)c.b << " " << (int)c.c << " " << (int)c.scale);
        StrippedChunk chunk;
        StoredProp prop = Plain();
        prop.a = c.a, prop.b = c.b, prop.c = c.c, prop.scale = c.scale;
        chunk.props = {prop};
        PropsPtr props = TestPropsLoad(chunk);
        ASSERT_TRUE(props);
        ASSERT_EQ(PropsGetCount(props.get()), 1u);
        const Prop& p = *props->propArray[0];
        // The scale is compared exactly, as it is a fixed sum of products, while the axes come out
        // of turns and get a tolerance of 1e-6.
        EXPECT_EQ(p.scale, c.expectScale);
        EXPECT_NEAR(p.forward.x, c.forward.x, 1e-6f);
        EXPECT_NEAR(p.forward.y, c.forward.y, 1e-6f);
        EXPECT_NEAR(p.forward.z, c.forward.z, 1e-6f);
        EXPECT_NEAR(p.up.x, c.up.x, 1e-6f);
        EXPECT_NEAR(p.up.y, c.up.y, 1e-6f);
        EXPECT_NEAR(p.up.z, c.up.z, 1e-6f);
        EXPECT_EQ(p.position.x, 100.0f);
        EXPECT_EQ(p.position.z, -30.0f);
        // plain: no kind-0 shape, so the last shape's radius 30
        EXPECT_EQ(p.radius, c.expectScale * 30.0f);
    }
}

TEST(PropsChunk, VersionsAndTheWrittenHeader) {
    for (uint8_t version : {16, 17, 18, 19}) {
        SCOPED_TRACE(version);
        StrippedChunk chunk;
        chunk.version = version;
        chunk.props = {Plain()};
        PropsBytes bloated;
        // Only 17 and 18 expand. The versions on either side are tried too, so that both ends of
        // the range are held.
        const bool good = version == 17 || version == 18;
        ASSERT_EQ(TestPropsBloat(chunk.Build(), &bloated), good);
        if (!good)
            continue;
        ASSERT_GE(bloated.size(), 5u);
        // The version byte follows the 4 bytes of the magic. It is 17 in the output whether the
        // input was 17 or 18.
        EXPECT_EQ(bloated[4], 17);
        EXPECT_TRUE(TestPropsImport(bloated));
        // The import reads 18 too, and nothing else.
        for (uint8_t read : {16, 17, 18, 19}) {
            // Patches the version in place and leaves the rest alone, so the version is the only
            // reason for an import to fail.
            bloated[4] = read;
            EXPECT_EQ(TestPropsImport(bloated) != nullptr, read == 17 || read == 18) << (int)read;
        }
    }
}

// Imports the same bytes twice, once with keep and once without. Without it the import still has
// to step over the collision records correctly, or the prop set after them would not come out
// whole.
TEST(PropsChunk, KeepCollisionFalsePassesOverThePathInput) {
    StrippedChunk chunk;
    chunk.props = {Plain(2), Plain(2)};
    chunk.props[1].x = 900;
    PropsBytes bloated;
    ASSERT_TRUE(TestPropsBloat(chunk.Build(), &bloated));
    PropsPtr kept = TestPropsImport(bloated, true);
    PropsPtr passed = TestPropsImport(bloated, false);
    ASSERT_TRUE(kept && passed);
    EXPECT_GT(kept->collisionPoints.Count(), 0u);
    // One entry for the ground and two surfaces for each of the two props: 1 + 2 * 2 = 5.
    EXPECT_EQ(kept->groupOwners.Count(), 5u);
    EXPECT_GT(kept->portalPoints.Count(), 0u);
    EXPECT_EQ(passed->collisionPoints.Count(), 0u);
    EXPECT_EQ(passed->groupOwners.Count(), 0u);
    EXPECT_EQ(passed->portalPoints.Count(), 0u);
    EXPECT_EQ(PropsGetCount(passed.get()), 2u);
}

TEST(PropsChunk, IdsAndTextures) {
    StrippedChunk chunk;
    chunk.props = {Plain(), Plain(), Plain()};
    // Props 0 and 1 both get an id, but only prop 1 has this flag stored. The flags below show the
    // effect: an id adds PROP_FLAG_NO_DISTANCE to prop 0, prop 1 keeps just its own flag, and prop
    // 2, without an id, has none.
    chunk.props[1].flags = PROP_FLAG_NO_ID_DISTANCE;
    chunk.ids = {{70, 0}, {71, 1}};
    // A pair is the prop index and then the name index. 99 is beyond the 7 names: that prop simply
    // gets no texture and the set still loads. Name 0 is a model file, which shows that the name
    // isn't judged by its kind.
    chunk.texturePairs = {{0, 6}, {2, 99}, {1, 0}};
    PropsPtr props = TestPropsLoad(chunk);
    ASSERT_TRUE(props);
    EXPECT_EQ(PropsFindById(props.get(), 70), 0);
    EXPECT_EQ(PropsFindById(props.get(), 71), 1);
    // An id that isn't in the set gives -1, which can't be mistaken for a prop index.
    EXPECT_EQ(PropsFindById(props.get(), 72), -1);
    EXPECT_EQ(props->propArray[0]->flags, PROP_FLAG_NO_DISTANCE);
    EXPECT_EQ(props->propArray[1]->flags, PROP_FLAG_NO_ID_DISTANCE);
    EXPECT_EQ(props->propArray[2]->flags, 0u);
    ASSERT_TRUE(props->propArray[0]->textureName);
    EXPECT_EQ(std::wstring(props->propArray[0]->textureName.get()), L"stone.dds");
    EXPECT_FALSE(props->propArray[2]->textureName);  // name index out of range
    ASSERT_TRUE(props->propArray[1]->textureName);
    EXPECT_EQ(std::wstring(props->propArray[1]->textureName.get()), PropsWiden(PropsData("props_plain.mdl")));
    TArray<PropsPlacement> placements;
    PropsGetPlacements(props.get(), &placements);
    ASSERT_EQ(placements.Count(), 3u);
    EXPECT_EQ(placements[0].id, 70u);
    // A placement without an id is marked by all bits set, as 0 could be a real id.
    EXPECT_EQ(placements[2].id, 0xFFFFFFFFu);
    EXPECT_EQ(placements[2].index, 2u);
    EXPECT_EQ(std::wstring(placements[1].fileName), PropsWiden(PropsData("props_plain.mdl")));
}

// PropsData that fails either direction, and the records that may be left out.
TEST(PropsChunk, OptionalAndBrokenRecords) {
    struct Case {
        const char* what;
        StrippedChunk chunk;
        bool bloats, imports;
    };
    // Starts every case from the same sound chunk of two props, one id and one texture, and
    // applies a single change, so a failure has only one possible cause.
    auto with = [](auto change) {
        StrippedChunk chunk;
        chunk.props = {Plain(), Plain()};
        chunk.ids = {{5, 1}};
        chunk.texturePairs = {{0, 6}};
        change(chunk);
        return chunk;
    };
    const Case cases[] = {
        {"complete", with([](StrippedChunk&) {}), true, true},
        {"no textures record", with([](StrippedChunk& c) { c.textures = false; }), true, true},
        {"textures version 1", with([](StrippedChunk& c) { c.textureVersion = 1; }), false, false},
        {"no props", with([](StrippedChunk& c) { c.props.clear(), c.ids.clear(), c.texturePairs.clear(); }), true, true},
        // Pairs that name props the set lacks: an import failure, not a stop.
        {"an id beyond the set", with([](StrippedChunk& c) { c.ids = {{5, 2}}; }), true, false},
        {"a texture beyond the set", with([](StrippedChunk& c) { c.texturePairs = {{9, 6}}; }), true, false},
        {"an unknown name index", with([](StrippedChunk& c) { c.props[1].name = 7; }), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropsBytes bloated;
        ASSERT_EQ(TestPropsBloat(c.chunk.Build(), &bloated), c.bloats);
        // Here the expansion refuses the chunk and leaves nothing to import. To test the import's
        // own check, a repaired chunk is expanded and the same fault is then written into the
        // bloated bytes.
        if (!c.bloats) {
            // the import of a bloat made without the check fails alike
            StrippedChunk sound = c.chunk;
            // Both possible faults are repaired, whichever the case has. A set that has a second
            // prop gets name 0 for it.
            sound.textureVersion = 0;
            if (sound.props.size() > 1)
                sound.props[1].name = 0;
            ASSERT_TRUE(TestPropsBloat(sound.Build(), &bloated));
            if (c.chunk.textureVersion) {
                // Counted from the end: the closing record takes 5 bytes, and the textures content
                // before it takes 3 bytes for version and count plus 4 a pair. With one pair, at
                // is the size less 12 and points to the version byte.
                const size_t at = bloated.size() - 5 - (4 * sound.texturePairs.size() + 3);
                // The tag lies 5 bytes before the content. Checking it first makes sure that the
                // patch hits the textures version and not some other byte should the layout
                // change.
                ASSERT_EQ(bloated[at - 5], 6);
                bloated[at] = 1;
            } else {
                // the name index of the second prop
                const size_t second = 5 + 5 + 2 + 48;
                // second is 60: 5 bytes of header, 5 of record head, 2 of count and the first
                // 48-byte prop, which has no footprint. The name index comes first in a prop
                // record, and 7 is one beyond the list.
                bloated[second] = 7;
            }
        }
        EXPECT_EQ(TestPropsImport(bloated) != nullptr, c.imports);
    }
}

// Every cut of both forms fails cleanly; so does every flipped byte that
// breaks a count, a tag or the header (the others may pass).
TEST(PropsChunk, CutsAndFlipsFailCleanly) {
    StrippedChunk chunk;
    // Three different models, a footprint, ids and a texture, so that the cuts and flips reach
    // each kind of record.
    chunk.props = {Plain(2), Plain(3), Plain(1)};
    chunk.props[0].footprint = {{1, 2}, {-3, 4}};
    chunk.ids = {{1, 0}, {2, 2}};
    chunk.texturePairs = {{1, 6}};
    const PropsBytes stripped = chunk.Build();
    PropsBytes bloated;
    ASSERT_TRUE(TestPropsBloat(stripped, &bloated));
    // Starts at one byte and stops one short of the full size, so each proper part is tried and
    // the sound whole is not.
    for (size_t cut = 1; cut < stripped.size(); ++cut) {
        PropsBytes part(stripped.begin(), stripped.begin() + cut), out;
        EXPECT_FALSE(TestPropsBloat(part, &out)) << "stripped cut at " << cut;
    }
    for (size_t cut = 1; cut < bloated.size(); ++cut) {
        PropsBytes part(bloated.begin(), bloated.begin() + cut);
        EXPECT_FALSE(TestPropsImport(part)) << "bloated cut at " << cut;
    }
    for (size_t at = 0; at < stripped.size(); ++at) {
        PropsBytes flipped = stripped, out;
        flipped[at] ^= 0xFF;
        // No result is expected here, since a flipped coordinate may well be valid. What counts is
        // that both steps return; whatever the expansion accepts goes on to the import, as it
        // would in a real load.
        if (TestPropsBloat(flipped, &out))
            (void)TestPropsImport(out);
    }
    for (size_t at = 0; at < bloated.size(); ++at) {
        PropsBytes flipped = bloated;
        flipped[at] ^= 0xFF;
        (void)TestPropsImport(flipped);
    }
}

// ---------------------------------------------------------------------------
// The collision builder.

std::vector<PathInputPoint> PathPoints(const Props* props) {
    // Copies the points to a vector for easy comparison and drops the portal segments. Tests that
    // need the segments call PropsGetPathPoints directly.
    TArray<PathInputPoint> points;
    TArray<MathVec2> portals;
    PropsGetPathPoints(props, &points, &portals);
    return std::vector<PathInputPoint>(points.Ptr(), points.Ptr() + points.Count());
}

TEST(PropsCollision, ThinningKeepsFarPointsAndEnds) {
    struct Case {
        uint16_t name;
        std::vector<float> xs;  // model x of the points kept (scale 1, no turn)
    } cases[] = {
        {3, {0, 20}},              // 1.5 off the line: dropped
        {4, {0, 10, 20}},          // 2.5 off: kept
        {5, {0, 20, 30, 60}},      // a run to an end point, then a run to the last
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrippedChunk chunk;
        StoredProp prop = Plain(c.name);
        // At the origin the expected coordinates are just the scaled and rounded model values.
        prop.x = 0, prop.y = 0, prop.z = 0;
        prop.scale = 127;  // 0.996...
        chunk.props = {prop};
        PropsPtr props = TestPropsLoad(chunk);
        ASSERT_TRUE(props);
        const std::vector<PathInputPoint> points = PathPoints(props.get());
        ASSERT_EQ(points.size(), c.xs.size());
        const float s = 0.996124267578125f;
        for (size_t i = 0; i < points.size(); ++i)
            // forward (0, 1): x = P.x + s * p.x
            EXPECT_EQ(points[i].x, (float)MathRoundToInt(s * c.xs[i])) << i;
        EXPECT_EQ(points.back().flags, PATH_INPUT_END);
    }
}

TEST(PropsCollision, SurfacesOwnersAndPortals) {
    StrippedChunk chunk;
    // Prop 0 has no collision points, props 1 and 2 have an outline and two surfaces each, and
    // prop 3 has the same model but its collision is turned off.
    chunk.props = {Plain(0), Plain(2), Plain(2), Plain(2)};
    chunk.props[2].x = 1000;
    chunk.props[3].flags = PROP_FLAG_NO_COLLISION;
    chunk.props[3].footprint = {{1, 1}, {5, 1}, {5, 5}};
    PropsPtr props = TestPropsLoad(chunk);
    ASSERT_TRUE(props);
    uint32_t count = 0;
    const uint16_t* owners = PropsGetCollisionInfo(props.get(), &count);
    ASSERT_EQ(count, 5u);
    // Indexed by map number. Entry 0 belongs to the ground and holds 0; maps 1 and 2 belong to
    // prop 1, and maps 3 and 4 to prop 2. Props 0 and 3 add no surfaces and so no entries.
    EXPECT_EQ(std::vector<uint16_t>(owners, owners + count), (std::vector<uint16_t>{0, 1, 1, 2, 2}));
    const std::vector<PathInputPoint> points = PathPoints(props.get());
    // Ground points first: prop 1's outline, prop 2's, then prop 3's
    // footprint only; then the surfaces.
    unsigned ground = 0, onMap[5] = {};
    // Collects the portal points in output order, so the comparison below also fixes that ground
    // points come before surface points.
    std::vector<uint16_t> keys, others;
    for (const PathInputPoint& p : points) {
        ground += p.map == 0;
        ASSERT_LT(p.map, 5u);
        ++onMap[p.map];
        // Key 0 means no portal, so a nonzero key has to go together with the portal flag.
        if (p.pairKey) {
            keys.push_back(p.pairKey);
            others.push_back(p.otherMap);
            EXPECT_TRUE(p.flags & PATH_INPUT_PORTAL);
        }
    }
    // Two outlines of 4 points and the 3 footprint vertices. Prop 3's own outline must not be
    // among them.
    EXPECT_EQ(ground, 4u + 4u + 3u);
    for (unsigned map = 1; map < 5; ++map)
        EXPECT_GT(onMap[map], 0u) << map;
    // Portal 3 to the ground (other map 0) and portal 1 from surface 1 to 2,
    // then the same for the second prop above portal base 3.
    EXPECT_EQ(keys, (std::vector<uint16_t>{3, 6, 1, 4}));
    // Map numbers shift for each prop as well: portal 1 leads to map 2, and its counterpart on the
    // second prop leads to map 4. The ground stays 0 for both.
    EXPECT_EQ(others, (std::vector<uint16_t>{0, 0, 2, 4}));
    // The footprint of the prop without collision; its radius stays.
    EXPECT_EQ(points[8].x, 101.0f);
    EXPECT_EQ(points[10].flags, PATH_INPUT_END);
    EXPECT_EQ(props->propArray[3]->radius, 0.996124267578125f * 40.0f);
    // Ground portal segments: both ends of each.
    TArray<PathInputPoint> all;
    TArray<MathVec2> portals;
    PropsGetPathPoints(props.get(), &all, &portals);
    // Two ground portals with two ends each. Portals between surfaces aren't listed here.
    ASSERT_EQ(portals.Count(), 4u);
    EXPECT_EQ(portals[0].x, points[0].x);
    EXPECT_EQ(portals[1].x, points[1].x);
}

TEST(PropsCollision, ModelPointUnderForwardX) {
    StrippedChunk chunk;
    StoredProp prop = Plain(1);
    prop.x = 500, prop.y = 700, prop.z = -9;
    // A quarter turn, after which the model's x axis points along -y in the world.
    prop.c = 64;        // forward (1, 0)
    prop.scale = 255;   // s = 1.99...
    chunk.props = {prop};
    PropsPtr props = TestPropsLoad(chunk);
    ASSERT_TRUE(props);
    const std::vector<PathInputPoint> points = PathPoints(props.get());
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].x, 500.0f);
    // 700 - 1.992 is 698.008, which rounds to 698. x stays at 500, so the model point lies off its
    // origin along x only.
    EXPECT_EQ(points[0].y, (float)MathRoundToInt(700.0f - 1.992218017578125f));
    EXPECT_EQ(points[0].z, -9.0f);
}

#ifdef _WIN32
// A prop model the archive lacks fails the expansion with its log line; the
// load reports the chunk instead of stopping. (The host layer has no id
// paths.)
TEST(PropsCollision, AMissingModelFailsTheExpansion) {
    // The id path of file 0x0FEDCB.
    const uint32_t fileId = 0x0FEDCB;
    // The two characters hold the id less one in base 0xFF00, low digit first, each raised by
    // 0x100. For 0x0FEDCB that gives 0xFDCA and 0x010F. The raise keeps both characters from being
    // zero, which would end the name early in the list.
    const wchar_t path[3] = {(wchar_t)((fileId - 1) % 0xFF00 + 0x100), (wchar_t)((fileId - 1) / 0xFF00 + 0x100), 0};
    // Makes sure the path reads back as the same id; otherwise the log line expected below would
    // name another file.
    ASSERT_EQ(ExtractArchiveFileId(path, nullptr), fileId);
    StrippedChunk chunk;
    chunk.props = {Plain(0), Plain(1)};
    PropsBytes bloated;
    // The capture has to exist before the expansion runs, or the line it is to count would be
    // missed.
    vhtest::LogCapture capture;
    EXPECT_FALSE(TestPropsBloat(chunk.Build(), &bloated, PropsDeps({PropsWiden(PropsData("props_plain.mdl")), std::wstring(path, 2)})));
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Prop FileExists: 000fedcb"), 1u);
}
#endif

// Collision points beyond the rounding range (or not numbers) fail the
// expansion; a prop without collision points may lie anywhere.
TEST(PropsCollision, PointsOutOfRangeFailTheExpansion) {
    // The limit lies between 2e6 and 3e6 in either direction. NaN has a case of its own because
    // every ordered comparison with it is false, so a check for too small or too large would let
    // it through. Model 0 has no collision points, so even 3e6 is fine for it.
    const struct {
        float x;
        uint16_t name;
        bool bloats;
    } cases[] = {{3e6f, 2, false}, {-3e6f, 1, false}, {NAN, 2, false}, {2e6f, 2, true}, {3e6f, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << " " << c.name);
        StrippedChunk chunk;
        chunk.props = {Plain(c.name)};
        chunk.props[0].x = c.x;
        PropsBytes bloated;
        vhtest::LogCapture capture;
        EXPECT_EQ(TestPropsBloat(chunk.Build(), &bloated), c.bloats);
        // The reason is logged exactly once on failure and never on success.
        EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Props: prop 0 has collision points out of range"), c.bloats ? 0u : 1u);
    }
}

// The progress moves once a prop, to (i + 1) / count of its task.
TEST(PropsCollision, ProgressPerProp) {
    // Static because the progress callback is a lambda without captures and can't reach a local.
    // It is cleared first in case the test is run again in the same process.
    static std::vector<float> s_positions;
    s_positions.clear();
    MapProgress progress;
    MapProgressInit(&progress, [](uint32_t, uint32_t, float position) { s_positions.push_back(position); }, 0);
    // The expansion runs as a task worth half of the whole, so the four props report 1/4, 2/4, 3/4
    // and 4/4 of 0.5. These values are exact in float, which allows the plain comparison.
    MapProgressPush(&progress, 0.5f);
    StrippedChunk chunk;
    chunk.props = {Plain(), Plain(), Plain(), Plain()};
    PropsBytes bloated;
    ASSERT_TRUE(TestPropsBloat(chunk.Build(), &bloated, TestDeps(), &progress));
    EXPECT_EQ(s_positions, (std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f}));
}

// The generator's chunks expand and import to its predictions.
TEST(PropsCollision, GeneratedPropsMatchTheGenerator) {
    const std::wstring deps = GeneratedDeps();
    unsigned sets = 0;
    for (const char* set : {"props1", "props2"}) {
        SCOPED_TRACE(set);
        const PropsBytes stripped = PropsReadFile(PropsData(std::string(set) + ".chunk"));
        ASSERT_FALSE(stripped.empty());
        PropsBytes bloated;
        // Expansion and import both get the generator's list, as the name indices in these chunks
        // don't fit the list of the hand-made ones.
        ASSERT_TRUE(TestPropsBloat(stripped, &bloated, deps));
        PropsPtr props = TestPropsImport(bloated, true, deps);
        ASSERT_TRUE(props);
        TArray<PathInputPoint> points;
        TArray<MathVec2> portals;
        PropsGetPathPoints(props.get(), &points, &portals);
        uint32_t ownerCount = 0;
        const uint16_t* owners = PropsGetCollisionInfo(props.get(), &ownerCount);
        // One running index for each kind of line. The kinds may be mixed in the prediction file,
        // but the order within a kind must be that of the loaded arrays.
        unsigned point = 0, owner = 0, portal = 0, prop = 0;
        for (const auto& line : PropsReadExpect(std::string(set) + ".expect")) {
            if (line[0] == "prop") {
                ASSERT_LT(prop, PropsGetCount(props.get()));
                const Prop& p = *props->propArray[prop];
                SCOPED_TRACE(prop);
                EXPECT_EQ(p.position.x, PROPS_F(line[3]));
                EXPECT_EQ(p.position.y, PROPS_F(line[4]));
                EXPECT_EQ(p.position.z, PROPS_F(line[5]));
                EXPECT_NEAR(p.up.x, PROPS_F(line[6]), 1e-6f);
                EXPECT_NEAR(p.up.y, PROPS_F(line[7]), 1e-6f);
                EXPECT_NEAR(p.up.z, PROPS_F(line[8]), 1e-6f);
                EXPECT_NEAR(p.forward.x, PROPS_F(line[9]), 1e-6f);
                EXPECT_NEAR(p.forward.y, PROPS_F(line[10]), 1e-6f);
                EXPECT_NEAR(p.forward.z, PROPS_F(line[11]), 1e-6f);
                EXPECT_EQ(p.scale, PROPS_F(line[12]));
                EXPECT_EQ(p.radius, PROPS_F(line[13]));
                EXPECT_EQ(p.flags, PROPS_U(line[14]));
                EXPECT_EQ(p.footprintCount, PROPS_U(line[15]));
                ++prop;
            } else if (line[0] == "point") {
                ASSERT_LT(point, points.Count());
                const PathInputPoint& p = points[point];
                SCOPED_TRACE(point);
                EXPECT_EQ(p.x, PROPS_F(line[1]));
                EXPECT_EQ(p.y, PROPS_F(line[2]));
                // The height gets a wider tolerance, while x and y are compared exactly.
                EXPECT_NEAR(p.z, PROPS_F(line[3]), 1e-3f);
                EXPECT_EQ(p.map, PROPS_U(line[4]));
                EXPECT_EQ(p.flags, PROPS_U(line[5]));
                EXPECT_EQ(p.pairKey, PROPS_U(line[6]));
                EXPECT_EQ(p.otherMap, PROPS_U(line[7]));
                ++point;
            } else if (line[0] == "owner") {
                ASSERT_LT(owner, ownerCount);
                EXPECT_EQ(owners[owner], PROPS_U(line[1])) << owner;
                ++owner;
            } else if (line[0] == "portal") {
                ASSERT_LT(portal, portals.Count());
                EXPECT_EQ(portals[portal].x, PROPS_F(line[1])) << portal;
                EXPECT_EQ(portals[portal].y, PROPS_F(line[2])) << portal;
                ++portal;
            } else if (line[0] == "id") {
                // The lookup is tested by id and needs no running index, so the id lines may stand
                // in any order.
                EXPECT_EQ(PropsFindById(props.get(), PROPS_U(line[1])), (int32_t)PROPS_U(line[2]));
            } else if (line[0] == "texture") {
                const Prop& p = *props->propArray[PROPS_U(line[1])];
                // A dash means that the prop must have no texture name.
                if (line[2] == "-") {
                    EXPECT_FALSE(p.textureName);
                } else {
                    ASSERT_TRUE(p.textureName);
                    EXPECT_EQ(std::wstring(p.textureName.get()), PropsWiden(line[2]));
                }
            }
        }
        // The loop proves that every predicted entry exists; the equal totals prove that the set
        // holds no others.
        EXPECT_EQ(prop, PropsGetCount(props.get()));
        EXPECT_EQ(point, points.Count());
        EXPECT_EQ(owner, ownerCount);
        EXPECT_EQ(portal, portals.Count());
        // Guards the data itself: sets without prop surfaces or ground portals would pass the loop
        // and leave those parts untested.
        EXPECT_GT(ownerCount, 2u);
        EXPECT_GT(portals.Count(), 0u);
        ++sets;
    }
    EXPECT_EQ(sets, 2u);
}

// ---------------------------------------------------------------------------
// Through the map passes: a stripped map with Props and Collision chunks
// bloats and loads; the loaded props hold what the chunk's own expansion
// gives, the loaded collision lines nothing.

// A dependency list of the given names.
PropsBytes NamesChunk(const std::vector<std::wstring>& names) {
    // Every character is written as 16 bits, whatever the size of wchar_t, and the loop runs one
    // past the name to add its zero. Unlike PropsDeps, no further zero closes the list, as the
    // chunk's size ends it.
    PropsBytes out;
    Put(&out, (uint32_t)0x29939830);
    Put(&out, (uint8_t)1);
    for (const std::wstring& name : names)
        for (size_t i = 0; i <= name.size(); ++i)
            Put(&out, (uint16_t)(i < name.size() ? name[i] : 0));
    return out;
}

// The least that the map passes are given here: header, parameters, the props with their name list
// as part 1 of the same kind, and one collision line. That line has a portal point, so the load
// has something to drop.
PropsBytes StrippedMap(const PropsBytes& props, const std::vector<std::wstring>& names) {
    using maptest::Id;
    return maptest::Container({{Id(MAP_KIND_HEADER, 0, MAP_STAGE_STRIP), maptest::HeaderChunk()},
                               {Id(MAP_KIND_PARAMS, 0, MAP_STAGE_STRIP), maptest::ParamsChunk(0, 0, 3072, 3072)},
                               {Id(MAP_KIND_PROPS, 0, MAP_STAGE_STRIP), props},
                               {Id(MAP_KIND_PROPS, 1, MAP_STAGE_STRIP), NamesChunk(names)},
                               {Id(MAP_KIND_COLLISION, 0, MAP_STAGE_STRIP),
                                CollisionChunk({{{0, 0, 1}, {10, 0, 0}}})}},
                              MAP_RIFF_TYPE);
}

bool BloatMap(const PropsBytes& image, PropsBytes* bloated) {
    MapProgress progress;
    // Progress is needed by the call but not observed here, so the callback is null.
    MapProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> target;
    const bool ok = MapDataBloat(L"maps\\props.map", (unsigned)image.size(), image.data(), MAP_TYPE_CLIENT,
                                 MAP_STAGE_BLOAT, &progress, &target, nullptr, nullptr);
    // The output is copied on failure too; callers go by the returned value.
    bloated->assign(target.Ptr(), target.Ptr() + target.Count());
    return ok;
}

// A model file's name as a map's names list may hold it (the host layer's
// absolute paths are not valid there: a copy goes to a relative one).
std::wstring MapModelName(const char* name) {
#ifdef _WIN32
    // Here the files are read from the real disk, so the path in the data folder can be used
    // directly.
    return PropsWiden(PropsData(name));
#else
    const PropsBytes bytes = PropsReadFile(PropsData(name));
    const std::wstring path = L"propswork\\" + PropsWiden(name);
    HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE);
    EXPECT_TRUE(file) << name;
    // An ASSERT can't be used in a function that returns a value, so the failure is recorded above
    // and the write is skipped by hand.
    if (file) {
        FileHandleWrite(file, bytes.data(), (unsigned)bytes.size());
        EXPECT_EQ(FileHandleWaitWritten(file), 0u);
        HandleClose(file);
    }
    return path;
#endif
}

TEST(PropsMap, AStrippedMapBloatsAndLoadsItsProps) {
    // This map has its own list: index 0 is the twosurf model and 1 the unit model, unlike in
    // TestDeps.
    const std::vector<std::wstring> names = {MapModelName("props_twosurf.mdl"), MapModelName("props_unit.mdl")};
    StrippedChunk chunk;
    chunk.props = {Plain(0), Plain(1), Plain(0)};
    chunk.props[2].x = 1500;
    chunk.ids = {{31, 2}};
    const PropsBytes stripped = chunk.Build();
    PropsBytes image;
    vhtest::LogCapture capture;
    // The lambda runs only when the assertion fails, and adds the captured log to the message so
    // that the chunk at fault can be seen.
    ASSERT_TRUE(BloatMap(StrippedMap(stripped, names), &image)) << [&] {
        std::string lines;
        for (const auto& line : capture.Lines())
            lines += std::string(line.second.begin(), line.second.end()) + "\n";
        return lines;
    }();
    MapProgress progress;
    MapProgressInit(&progress, nullptr, 0);
    MapData* map = MapDataLoad(MAP_TYPE_CLIENT, L"maps\\props.map", (unsigned)image.size(), image.data(), &progress);
    ASSERT_TRUE(map);
    ASSERT_TRUE(map->props && map->collision);
    EXPECT_EQ(MapCollisionGetLineCount(map->collision), 0u);
    EXPECT_EQ(PropsGetCount(map->props), 3u);
    // The id pair names prop 2, the one moved to x 1500, so the lookup must give the third prop.
    EXPECT_EQ(PropsFindById(map->props, 31), 2);
    // A chunk that was stored bloated keeps no path input.
    EXPECT_EQ(PathPoints(map->props).size(), 0u);
    // Starts at a value that can't be right, so the 0 below must have been written by the call.
    uint32_t owners = 9;
    PropsGetCollisionInfo(map->props, &owners);
    EXPECT_EQ(owners, 0u);
    MapDataDestroy(map);
}

#ifdef _WIN32
// A prop model missing from the archive: the map's bloat reports the Props
// chunk and fails; nothing stops.
TEST(PropsMap, AMissingModelFailsTheMapBloat) {
    vhtest::LogCapture capture;
    PropsBytes image;
    StrippedChunk chunk;
    chunk.props = {Plain(0)};
    EXPECT_FALSE(BloatMap(StrippedMap(chunk.Build(), {maptest::IdPath(0x2345)}), &image));
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Prop FileExists: 00002345"), 1u);
    // The report may come at any of the three log levels, so the counts are added up: exactly one
    // line in total, whatever its severity.
    EXPECT_EQ(capture.Count(LOG_WARNING, L"Map 'maps\\props.map' corrupt chunk 'Props Stripped Data'") +
                  capture.Count(LOG_DIAGNOSTIC, L"Map 'maps\\props.map' corrupt chunk 'Props Stripped Data'") +
                  capture.Count(LOG_SEVERE, L"Map 'maps\\props.map' corrupt chunk 'Props Stripped Data'"),
              1u);
}
#endif

// ---------------------------------------------------------------------------
// Operations on single props.

TEST(PropsSet, ColoursCallbacksSequencesAndModes) {
    StrippedChunk chunk;
    chunk.props = {Plain(), Plain()};
    PropsPtr props = TestPropsLoad(chunk);
    ASSERT_TRUE(props);
    const float grey[5] = {0, 1, 0, 0, 1};
    const float negative[5] = {-0.0f, 1, 0, 0, 1};
    PropsSetColor(props.get(), 0, grey);
    PropsSetColor(props.get(), 1, grey);
    // Entry 0 is reserved, so one colour makes a size of 2. Setting the same five values on the
    // second prop finds the existing entry and adds none.
    EXPECT_EQ(props->colors.size(), 2u);
    EXPECT_EQ(props->propArray[1]->colorIndex, 1u);
    // -0.0 equals 0 as a number but has other bits, so it isn't taken for the grey entry. The grey
    // one remains in the list, and prop 0 still refers to it.
    PropsSetColor(props.get(), 1, negative);  // another key: a new entry
    EXPECT_EQ(props->colors.size(), 3u);
    EXPECT_EQ(props->propArray[1]->colorIndex, 2u);

    int first = 1, second = 2;
    auto callback = [](HGrTexture, void*, bool) {};
    PropsSetTextureCallback(props.get(), 0, callback, &first);
    // The same function with another user value is matched by function alone: both props share
    // entry 1 and the list doesn't grow.
    PropsSetTextureCallback(props.get(), 1, callback, &second);
    EXPECT_EQ(props->callbacks.size(), 2u);
    EXPECT_EQ(props->propArray[1]->callbackIndex, 1u);
    EXPECT_EQ(props->callbacks[1].user, &first);  // the first user value stays
    // A null callback sets the prop back to the reserved entry 0.
    PropsSetTextureCallback(props.get(), 1, nullptr, nullptr);
    EXPECT_EQ(props->propArray[1]->callbackIndex, 0u);

    // The sequence and its flags are stored on the prop although it has no model yet.
    PropsPlaySequence(props.get(), 0, 77, 4);
    EXPECT_EQ(props->propArray[0]->sequence, 77u);
    EXPECT_EQ(props->propArray[0]->sequenceFlags, 4u);
    // Not drawn yet: no model, no name, no height.
    EXPECT_EQ(PropsGetName(props.get(), 0), nullptr);
    EXPECT_EQ(PropsGetModel(props.get(), 0), nullptr);
    // Starts at 5 to show that a failed query still writes 0 to the output.
    float height = 5;
    EXPECT_FALSE(PropsGetHeightAt(props.get(), 0, 0, {0, 0, 0}, 10, &height));
    EXPECT_EQ(height, 0.0f);

    std::vector<uint32_t> modes;
    // A new set starts in mode 6. The first step wraps around to 0, and seven steps return to 6.
    for (int i = 0; i < 7; ++i) {
        PropsCycleVisMode(props.get());
        modes.push_back(PropsGetVisMode(props.get()));
    }
    EXPECT_EQ(modes, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6}));
    // With two props, index 2 is the first invalid one.
    EXPECT_ASSERTS(PropsGetName(props.get(), 2), "index < props->propArray.Count()");
}

TEST(PropsSet, DetailAndViewDistance) {
    const struct {
        uint32_t detail;
        float distance;
    } cases[] = {{0, 21504}, {1, 21504}, {2, 36864}, {3, 36864}};
    for (const auto& c : cases) {
        // The detail level is a global setting that takes effect when a set is created, so it has
        // to be set first. Levels 0 and 1 share one distance, 2 and 3 the other.
        PropsSetDetail(c.detail);
        PropsPtr props(PropsCreate());
        EXPECT_EQ(PropsGetViewDistance(props.get()), c.distance) << c.detail;
    }
    // Puts level 1 back, since the setting outlives this test.
    PropsSetDetail(1);
}

TEST(PropsSet, BoundsOfTheCylinder) {
    StrippedChunk chunk;
    chunk.props = {Plain()};
    PropsPtr props = TestPropsLoad(chunk);
    ASSERT_TRUE(props);
    PropModelData* data = props->propArray[0]->modelData;
    // The values are filled in by hand because nothing has drawn the prop, so no model was loaded.
    // They belong to the model file and would apply to all props that use it.
    data->radius = 10, data->height = 50, data->base = 0;  // as fetched from a model
    const float s = props->propArray[0]->scale;
    // distance is the limit on the way in. The cylinder begins some 90 units along the ray, so a
    // limit of 0.05 finds nothing.
    float distance = 0.05f;
    EXPECT_FALSE(PropsIntersectBounds(props.get(), 0, {0, 200, -40}, {1, 0, 0}, &distance));
    distance = 1000;
    // Up is -z, so the cylinder reaches from z -30 to about -79.8, and a ray at -40 passes through
    // it.
    ASSERT_TRUE(PropsIntersectBounds(props.get(), 0, {0, 200, -40}, {1, 0, 0}, &distance));
    // On a hit, distance becomes the way to the near side: 100 - 9.96 = 90.04. It has to be set
    // again before each further query.
    EXPECT_NEAR(distance, 100 - 10 * s, 0.5f);
    distance = 1000;  // wholly above the top
    EXPECT_FALSE(PropsIntersectBounds(props.get(), 0, {0, 200, -30 - 60 * s}, {1, 0, 0}, &distance));
    distance = 1000;  // misses the circle
    EXPECT_FALSE(PropsIntersectBounds(props.get(), 0, {0, 300, -40}, {1, 0, 0}, &distance));
}

#ifdef _WIN32
// The facade's prop commands on the current map: an unknown id changes
// nothing.
TEST(PropsSet, FacadeCommandsByIdOnTheCurrentMap) {
    const float color[5] = {1, 2, 3, 4, 5};
    MapSetPropColor(1, color);  // no map: nothing
    ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    MapData* map = MapGetData();
    StrippedChunk chunk;
    chunk.props = {Plain(), Plain()};
    chunk.ids = {{9, 1}};
    PropsPtr loaded = TestPropsLoad(chunk);
    ASSERT_TRUE(loaded);
    // The map's own set is destroyed first, and release() then passes ownership of the loaded one
    // to the map. Without the release, both MapDestroy and the PropsPtr would free it.
    PropsDestroy(map->props);
    map->props = loaded.release();
    MapSetPropColor(8, color);
    MapSetPropStateTimed(8, 5, 1);
    MapSetPropAnimation(8, [](HGrTexture, void*, bool) {}, nullptr);
    MapSetPropState(8, 1);
    // One entry is the reserved one, so none of the four commands for id 8 added anything.
    EXPECT_EQ(map->props->colors.size(), 1u);
    EXPECT_EQ(map->props->callbacks.size(), 1u);
    EXPECT_EQ(map->props->propArray[1]->sequence, 0u);
    // Id 9 belongs to prop 1. The same commands now take effect there, while prop 0 stays as it
    // was.
    MapSetPropColor(9, color);
    MapSetPropStateTimed(9, 5, 1);
    EXPECT_EQ(map->props->propArray[1]->colorIndex, 1u);
    EXPECT_EQ(map->props->propArray[1]->sequence, 5u);
    EXPECT_EQ(map->props->propArray[0]->colorIndex, 0u);
    MapDumpProps();
    // The dump also moves the display mode on by one step, from the initial 6 around to 0.
    EXPECT_EQ(map->props->visMode, 0u);
    EXPECT_EQ(MapGetPropName(0), nullptr);
    MapDestroy();
}
#endif

}  // namespace
