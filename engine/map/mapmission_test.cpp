// Mission start points and map lights: their chunks written byte by byte
// from the file layout, and what the map keeps of them.
#include "engine/map/mapmission.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/map/map.h"
#include "engine/map/maplights.h"
#include "engine/map/maptest_images.h"
#include "testsupport/fakegr.h"
#include "testsupport/vh_test.h"

namespace {

using maptest::Bytes;
using maptest::Put32;
using maptest::PutF32;

// Builds Mission and light chunks from small byte writers, imports them and compares the decoded
// fields with the numbers written. The writers put fields in the order the importers read them, so
// a change of layout has to be made on both sides. The Mission tests mostly import into a local
// MapMission, while the one on defaults goes through a created map and the query functions. The
// light tests also compare the calls that reached the fake graphics layer.
void Put16(Bytes* out, uint32_t value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

// Header of a Mission chunk with views (1, 2, 3) and (4, 5, 6).
Bytes MissionHeader() {
    Bytes out;
    Put32(&out, 0x40010020);
    out.push_back(10);
    for (int i = 1; i <= 6; ++i)
        PutF32(&out, (float)i);
    return out;
}

// Writes the 13 bytes that ReadList takes apart for lists 0 and 1. Negative coordinates pass
// through uint32_t and come back with their sign, as the reader casts to int32_t.
void PutPacked(Bytes* out, int32_t x, int32_t y, int8_t facing, uint32_t value) {
    Put32(out, (uint32_t)x);
    Put32(out, (uint32_t)y);
    out->push_back((uint8_t)facing);
    Put32(out, value);
}

// MapMissionInit is not called, so the lists start empty and a record found in them must come from
// the chunk.
MapMission Loaded(const Bytes& chunk, bool* ok) {
    MapMission mission;
    *ok = MapMissionImport(&mission, (unsigned)chunk.size(), chunk.data());
    return mission;
}

TEST(MapMissionTest, AHeaderAloneLoadsEmptyListsAndTheStoredView) {
    const Bytes chunk = MissionHeader();
    // 4 + 1 + 6 * 4 = 29, the least size the importer accepts. Every count read then finds no
    // bytes, which leaves the lists empty without failing the import.
    ASSERT_EQ(chunk.size(), 29u);
    bool ok = false;
    MapMission mission = Loaded(chunk, &ok);
    EXPECT_TRUE(ok);
    for (const auto& list : mission.lists)
        EXPECT_TRUE(list.empty());
    EXPECT_EQ(mission.view[0].x, 1.0f);
    EXPECT_EQ(mission.view[0].z, 3.0f);
    EXPECT_EQ(mission.view[1].x, 4.0f);
    EXPECT_EQ(mission.view[1].z, 6.0f);
}

TEST(MapMissionTest, RefusedHeaders) {
    struct Case {
        const char* name;
        // Each case spoils one byte of a good header: the lowest byte of the magic, 0x20, becomes
        // 0x21, or the version goes from 10 to 11.
        unsigned offset;
        uint8_t value;
    } cases[] = {{"magic", 0, 0x21}, {"version", 4, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes chunk = MissionHeader();
        chunk[c.offset] = c.value;
        bool ok = true;
        Loaded(chunk, &ok);
        EXPECT_FALSE(ok);
    }
    Bytes chunk = MissionHeader();
    // 28 bytes, one short of the header. The flag starts as true so that only the importer can
    // have made it false.
    chunk.pop_back();
    bool ok = true;
    Loaded(chunk, &ok);
    EXPECT_FALSE(ok);
}

TEST(MapMissionTest, RecordsOfTheThreeLists) {
    Bytes chunk = MissionHeader();
    Put16(&chunk, 2);
    PutPacked(&chunk, -100, 200, 64, 7);
    // The value has its top bit set, which shows that it is kept as an unsigned 32-bit number. A
    // facing of -127 is the exact opposite of 127 and gives -pi.
    PutPacked(&chunk, 5, 6, -127, 0xDEADBEEF);
    Put16(&chunk, 1);
    PutPacked(&chunk, 1, 2, 127, 9);
    Put16(&chunk, 1);
    PutF32(&chunk, 1.5f);
    PutF32(&chunk, -2.5f);
    bool ok = false;
    MapMission mission = Loaded(chunk, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(mission.lists[0].size(), 2u);
    EXPECT_EQ(mission.lists[0][0].x, -100.0f);
    EXPECT_EQ(mission.lists[0][0].y, 200.0f);
    // Checked twice: against a rounded literal, independent of the formula, and then exactly
    // against the formula.
    EXPECT_NEAR(mission.lists[0][0].facing, 1.5832f, 5e-5f);
    EXPECT_EQ(mission.lists[0][0].facing, (float)(64 * 3.1415927 / 127));
    EXPECT_EQ(mission.lists[0][0].value, 7u);
    EXPECT_EQ(mission.lists[0][1].facing, -3.1415927f);
    EXPECT_EQ(mission.lists[0][1].value, 0xDEADBEEFu);
    ASSERT_EQ(mission.lists[1].size(), 1u);
    EXPECT_EQ(mission.lists[1][0].facing, 3.1415927f);
    ASSERT_EQ(mission.lists[2].size(), 1u);
    EXPECT_EQ(mission.lists[2][0].x, 1.5f);
    EXPECT_EQ(mission.lists[2][0].y, -2.5f);
    // Records of list 2 store only x and y, so facing and value are filled with zero.
    EXPECT_EQ(mission.lists[2][0].facing, 0.0f);
    EXPECT_EQ(mission.lists[2][0].value, 0u);
}

// A list that does not fit stops that list; the cursor stays after its
// count and the next list is read from there.
TEST(MapMissionTest, AShortListIsLeftEmptyAndTheChunkStillLoads) {
    Bytes chunk = MissionHeader();
    Put16(&chunk, 1);
    PutPacked(&chunk, 1, 1, 0, 1);
    // Five records need 65 bytes and only 4 * 13 = 52 follow the count.
    Put16(&chunk, 5);  // list 1 announces 5 and holds 4
    for (int i = 0; i < 4; ++i)
        PutPacked(&chunk, i, i, 0, i);
    bool ok = false;
    MapMission mission = Loaded(chunk, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(mission.lists[0].size(), 1u);
    EXPECT_TRUE(mission.lists[1].empty());
    // List 2 is read at the first record of list 1: a count of 0 from the
    // low word of its x.
    EXPECT_TRUE(mission.lists[2].empty());
}

TEST(MapMissionTest, WithoutAChunkEachListHoldsOneZeroPoint) {
    ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
    for (uint32_t kind = 0; kind < MAP_MISSION_START_TYPES; ++kind) {
        EXPECT_EQ(MapGetStartCount(kind), 1u);
        const MapMissionStart* start = MapGetStartPoint(kind, 0);
        ASSERT_TRUE(start);
        EXPECT_EQ(start->x, 0.0f);
        EXPECT_EQ(start->y, 0.0f);
        EXPECT_EQ(start->facing, 0.0f);
        EXPECT_EQ(start->value, 0u);
    }
    // Index 1 is just past the single default point, so the answer is null rather than an
    // assertion; a kind of 3 asserts.
    EXPECT_EQ(MapGetStartPoint(0, 1), nullptr);
    MathVec3 view0, view1;
    MapGetStartView(&view0, &view1);
    EXPECT_EQ(view0.z, -7000.0f);
    EXPECT_EQ(view1.y, 1.0f);
    EXPECT_ASSERTS(MapGetStartCount(3), "type < MAP_MISSION_START_TYPES");
    MapDestroy();
}

// --- Lights.

Bytes LightChunk(unsigned announced, unsigned held) {
    // The announced count and the number of records written are separate, so a chunk can promise
    // more than it holds. The header takes 7 bytes and a record 24: five 32-bit words and four
    // single bytes.
    Bytes out;
    Put32(&out, 0x4554494C);
    out.push_back(2);
    Put16(&out, announced);
    for (unsigned i = 0; i < held; ++i) {
        Put32(&out, (uint32_t)(int32_t)(-10 * (int)i));
        Put32(&out, 20 + i);
        Put32(&out, 30 + i);
        Put32(&out, 100 + i);
        Put32(&out, 0x80000000u + i);  // an unsigned range
        out.push_back((uint8_t)(1 + i));
        out.push_back((uint8_t)(2 + i));
        out.push_back((uint8_t)(3 + i));
        out.push_back(i == 0 ? 128 : 255);
    }
    return out;
}

// The count must not exceed the size of the source.
Bytes Cut(const Bytes& bytes, size_t count) {
    return Bytes(bytes.begin(), bytes.begin() + count);
}

TEST(MapLightsTest, ChunksThatLoadAndChunksThatFail) {
    // The lights field is compared only for chunks that load. A failed import must leave no
    // lights, even when, as with 3 announced and 2 held, some records were complete.
    struct Case {
        const char* name;
        Bytes chunk;
        bool ok;
        unsigned lights;
    } cases[] = {
        {"n = 0", LightChunk(0, 0), true, 0},
        {"3 announced, 2 held", LightChunk(3, 2), false, 2},
        {"2 records", LightChunk(2, 2), true, 2},
        {"no count", Cut(LightChunk(0, 0), 6), false, 0},
        {"magic only", Cut(LightChunk(0, 0), 4), false, 0},
        {"magic", [] { Bytes b = LightChunk(0, 0); b[0] = 0; return b; }(), false, 0},
        {"version 3", [] { Bytes b = LightChunk(0, 0); b[4] = 3; return b; }(), false, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapLights* lights = MapLightsCreate();
        EXPECT_EQ(MapLightsImport(lights, (unsigned)c.chunk.size(), c.chunk.data()), c.ok);
        if (c.ok)
            EXPECT_EQ(lights->infos.size(), c.lights);
        else
            EXPECT_TRUE(lights->infos.empty());
        // The two arrays run in parallel: light i belongs to info i, on failure as well.
        EXPECT_EQ(lights->infos.size(), lights->lights.size());
        MapLightsDestroy(lights);
    }
}

// Light i of the graphics layer is record i, made omni with the record's
// colour, intensity and range.
TEST(MapLightsTest, EachRecordBecomesItsOmniLightInOrder) {
    // Clears the recorded calls, so the list compared below holds only those of this import.
    vhtest::FakeGrReset();
    const Bytes chunk = LightChunk(2, 2);
    MapLights* lights = MapLightsCreate();
    ASSERT_TRUE(MapLightsImport(lights, (unsigned)chunk.size(), chunk.data()));
    ASSERT_EQ(lights->infos.size(), 2u);
    EXPECT_EQ(lights->infos[0].intensity, 0.0f);
    // The last byte of the record sets the intensity: 128 gives 0 and 255 gives 29.765625, which
    // is 127 * 0.234375.
    EXPECT_EQ(lights->infos[1].intensity, 29.765625f);
    EXPECT_EQ(lights->infos[1].x, -10.0f);
    // 0x80000001 read as unsigned; read as signed it would be negative. A float cannot hold the
    // final 1, but the literal rounds the same way.
    EXPECT_EQ(lights->infos[1].farRange, 2147483649.0f);
    EXPECT_EQ(lights->infos[1].color[3], 0);
    std::vector<std::string> calls;
    for (const std::string& call : vhtest::FakeGrCalls())
        calls.push_back(call);
    const std::string l0 = vhtest::FakeGrLightName(lights->lights[0]);
    const std::string l1 = vhtest::FakeGrLightName(lights->lights[1]);
    // Each light is created and given its range before the next one. Both far ranges print alike
    // because six digits do not show their difference of 1.
    EXPECT_EQ(calls, (std::vector<std::string>{"GrLightCreate(1, 1 2 3, 0) " + l0,
                                               "GrLightSetRange(" + l0 + ", 100, 2.14748e+09)",
                                               "GrLightCreate(1, 2 3 4, 29.7656) " + l1,
                                               "GrLightSetRange(" + l1 + ", 101, 2.14748e+09)"}));
    MapLightsDestroy(lights);
    MapLightsDestroy(nullptr);
}

}  // namespace
