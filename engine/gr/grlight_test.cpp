/*
 * Exercises lights and zones through their public calls and judges them mainly by the slot mask a
 * draw selection returns and by the light records left in render queue 2 of a recording device.
 * The fixture starts each test with no light bound to a slot and with the global zone selected,
 * because slots, selection and the global zone are module state that the tests share. A test makes
 * lights through the keeping helpers, runs a selection for a small sphere, then reads the queue or
 * the light's info. The selection has to come first, since it is what binds a light to a slot.
 */
#include "engine/gr/grlight.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/gr/gr_test.h"
#include "engine/gr/grtrans.h"

using namespace grtest;

namespace {

// At intensity 1 a channel becomes 255 x 1 / 255 = 1.0 exactly, so records can be compared bit for
// bit.
const uint8_t WHITE[3] = {255, 255, 255};

// Keeps the handles a test registers, so a test that stops at a failed ASSERT_ still gives its
// lights and zones back in TearDown.
class GrLightTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        m_device = QuietDevice();
        // A binding left from earlier work would suppress a light's record, so the slots are
        // emptied before a test counts records.
        GrLightForgetSlots();
        GrLightZoneSelectGlobal();
    }
    void TearDown() override {
        for (HGrLight light : m_lights)
            HandleClose(light);
        for (HGrLightZone zone : m_zones)
            HandleClose(zone);
        // The module holds its own handle of the selected zone; selecting the global zone lets go
        // of one the test had selected.
        GrLightZoneSelectGlobal();
        GrLightForgetSlots();
        GrTest::TearDown();
    }

    // Registers the handle for TearDown and passes it through, so a creation call can be wrapped
    // in place.
    HGrLight Keep(HGrLight light) {
        m_lights.push_back(light);
        return light;
    }
    HGrLightZone KeepZone(HGrLightZone zone) {
        m_zones.push_back(zone);
        return zone;
    }
    // An infinite farDist leaves the range alone, because a new light already has both distances
    // infinite. Another value gives near 0 and that far distance, which makes the light attenuated
    // and so a candidate for the zone's partition.
    HGrLight Omni(HGrLightZone zone, float x, float y, float farDist) {
        HGrLight light = Keep(GrLightCreateInZone(zone, GR_LIGHT_OMNI, WHITE, 1.0f));
        const MathVec3 position{x, y, 0};
        GrLightSetPosition(light, &position, false);
        if (farDist != UNATTENUATING_NEAR_DIST)
            GrLightSetRange(light, 0, farDist);
        return light;
    }

    // The light records waiting in render queue 2, as words.
    std::vector<W> LightRecords() {
        // Word 1 of a record is its command, so the queue is split into records and those of other
        // commands are dropped. Reading does not empty the queue: a test that wants just the
        // newest records calls ClearQueue first.
        std::vector<W> out;
        for (const auto& record : CRecordingDdi::Records({m_device->m_queues[2].begin(), m_device->m_queues[2].end()}))
            if (RecDdiWords(record).at(1) == DDI_CMD_LIGHTS)
                out.push_back(RecDdiWords(record));
        return out;
    }
    void ClearQueue() { m_device->m_queues[2].clear(); }

    bool Select(HGrLightZone zone, const float sphere[4], uint32_t* mask, bool omni = true,
                HGrLightZone second = nullptr) {
        // Starting from 0 makes each call the first draw of a new batch, so slots that earlier
        // calls handed out may be taken again.
        uint32_t used = 0;
        return GrLightSelectForDraw(m_device->m_ddiId, zone, second, sphere, omni, mask, &used);
    }

    GrDevice* m_device = nullptr;
    std::vector<HGrLight> m_lights;
    std::vector<HGrLightZone> m_zones;
};

// Radius 1 around the origin: an omni light at (1, 2) with far distance 50 reaches it, and so does
// one with infinite range.
const float GRLIGHT_ORIGIN[4] = {0, 0, 0, 1};

TEST_F(GrLightTest, ColoursScaleEachByteByTheIntensity) {
    HGrLight light = Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, (const uint8_t[3]){255, 128, 0}, 0.8f));
    GrLightInfo info;
    IGrLightGetInfo(light, &info);
    EXPECT_FLOAT_EQ(info.diffuse[0], 0.8f);
    // 128 x 0.8 / 255 = 0.40157; the ambient check below works the same way, 51 x 0.5 / 255 = 0.1.
    EXPECT_NEAR(info.diffuse[1], 0.40157f, 1e-5f);
    EXPECT_EQ(info.diffuse[2], 0.0f);
    EXPECT_EQ(info.ambient[0], 0.0f);
    EXPECT_EQ(info.farDist, UNATTENUATING_NEAR_DIST);
    EXPECT_EQ(info.enabled, 1u);

    GrLightSetAmbient(light, (const uint8_t[3]){0, 51, 255}, 0.5f);
    IGrLightGetInfo(light, &info);
    EXPECT_FLOAT_EQ(info.ambient[1], 0.1f);
    EXPECT_FLOAT_EQ(info.ambient[2], 0.5f);
}

TEST_F(GrLightTest, ARecordGoesOutOncePerBindingWithTheLightsFields) {
    HGrLightZone zone = KeepZone(GrLightZoneCreate(GR_LIGHTZONE_NO_GLOBAL));
    HGrLight light = Omni(zone, 1, 2, 50);
    uint32_t mask = 0;
    ASSERT_TRUE(Select(zone, GRLIGHT_ORIGIN, &mask));
    auto records = LightRecords();
    ASSERT_EQ(records.size(), 1u);
    const uint32_t slot = records[0][2];
    EXPECT_EQ(mask, 1u << slot);
    // Fifteen words, hence 60 bytes in word 0: size, command, slot, type, diffuse, ambient,
    // position (1, 2, 0), near 0 and far 50. The slot is taken from the record itself, as the test
    // does not prescribe which one a light gets.
    const W expected = {60, DDI_CMD_LIGHTS, slot, GR_LIGHT_OMNI,
                        RecDdiFloatBits(1), RecDdiFloatBits(1), RecDdiFloatBits(1), 0, 0, 0,
                        RecDdiFloatBits(1), RecDdiFloatBits(2), 0, 0, RecDdiFloatBits(50)};
    EXPECT_EQ(records[0], expected);

    // Bound again: nothing is sent.
    ClearQueue();
    ASSERT_TRUE(Select(zone, GRLIGHT_ORIGIN, &mask));
    EXPECT_TRUE(LightRecords().empty());

    // The same range again changes nothing; a new one sends the light anew,
    // in the slot it had.
    GrLightSetRange(light, 0, 50);
    ASSERT_TRUE(Select(zone, GRLIGHT_ORIGIN, &mask));
    EXPECT_TRUE(LightRecords().empty());
    GrLightSetRange(light, 0, 60);
    ASSERT_TRUE(Select(zone, GRLIGHT_ORIGIN, &mask));
    records = LightRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][2], slot);

    // Forgetting the slots sends every bound light again.
    ClearQueue();
    // The second light is bound and its record cleared away first, so the two records counted at
    // the end can come only from forgetting the slots.
    Omni(zone, 3, 3, UNATTENUATING_NEAR_DIST);
    ASSERT_TRUE(Select(zone, GRLIGHT_ORIGIN, &mask));
    ClearQueue();
    GrLightForgetSlots();
    ASSERT_TRUE(Select(zone, GRLIGHT_ORIGIN, &mask));
    EXPECT_EQ(LightRecords().size(), 2u);
}

// Runs a list of changes on one directional and one omni light and counts the records the next
// selection sends: 1 when the change cost the light its slot, 0 when nothing changed. The cases
// build on each other and must keep their order; "same position" sends nothing only because
// "position" has just moved the light there.
TEST_F(GrLightTest, EachChangeReleasesTheSlot) {
    HGrLightZone zone = KeepZone(GrLightZoneCreate(GR_LIGHTZONE_NO_GLOBAL));
    HGrLight dir = Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, WHITE, 1));
    HGrLight omni = Omni(zone, 0, 0, UNATTENUATING_NEAR_DIST);
    const MathVec3 there{5, 0, 0};
    // The lambdas capture nothing, which lets them convert to plain function pointers; the lights
    // and the vector are therefore passed as arguments.
    struct Case {
        const char* what;
        void (*change)(HGrLight dir, HGrLight omni, const MathVec3& there);
        uint32_t records;
    } cases[] = {
        {"diffuse", [](HGrLight d, HGrLight, const MathVec3&) { GrLightSetDiffuse(d, WHITE, 0.5f); }, 1},
        {"ambient", [](HGrLight, HGrLight o, const MathVec3&) { GrLightSetAmbient(o, WHITE, 0.5f); }, 1},
        {"direction", [](HGrLight d, HGrLight, const MathVec3& v) { GrLightSetDirection(d, &v, false); }, 1},
        {"position", [](HGrLight, HGrLight o, const MathVec3& v) { GrLightSetPosition(o, &v, false); }, 1},
        {"same position", [](HGrLight, HGrLight o, const MathVec3& v) { GrLightSetPosition(o, &v, false); }, 0},
        {"off and on", [](HGrLight d, HGrLight, const MathVec3&) { GrLightDisable(d); GrLightEnable(d); }, 1},
        {"enable when on", [](HGrLight d, HGrLight, const MathVec3&) { GrLightEnable(d); }, 0},
    };
    uint32_t mask = 0;
    // Binds both lights before the loop, so the first case does not count their initial records.
    ASSERT_TRUE(Select(zone, GRLIGHT_ORIGIN, &mask));
    for (const Case& c : cases) {
        ClearQueue();
        c.change(dir, omni, there);
        ASSERT_TRUE(Select(zone, GRLIGHT_ORIGIN, &mask)) << c.what;
        EXPECT_EQ(LightRecords().size(), c.records) << c.what;
        // Both lights must still be selected after each change, including the one switched off and
        // on again between two draws.
        EXPECT_EQ(__builtin_popcount(mask), 2) << c.what;
    }
    // A disabled light is not selected.
    GrLightDisable(omni);
    ASSERT_TRUE(Select(zone, GRLIGHT_ORIGIN, &mask));
    EXPECT_EQ(__builtin_popcount(mask), 1);
}

TEST_F(GrLightTest, DirectionsAreNormalisedAndMayBeTurnedByStackTwo) {
    HGrLight light = Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, WHITE, 1));
    const MathVec3 v{3, 0, 4};
    GrLightSetDirection(light, &v, false);
    GrLightInfo info;
    IGrLightGetInfo(light, &info);
    // A directional light reports its direction in the position fields: (3, 0, 4) has length 5 and
    // becomes (0.6, 0, 0.8).
    EXPECT_FLOAT_EQ(info.position[0], 0.6f);
    EXPECT_FLOAT_EQ(info.position[2], 0.8f);

    GrTransformPush(2);
    GrTransformSetIdentity(2);
    const MathVec3 axis{0, 0, 1};
    GrTransformRotate(2, 3.14159265f / 2, &axis);
    const MathVec3 offset{100, 0, 0};
    GrTransformTranslate(2, &offset);
    const MathVec3 x{1, 0, 0};
    GrLightSetDirection(light, &x, true);
    IGrLightGetInfo(light, &info);
    // A quarter turn about z takes the x axis to plus or minus y; fabs leaves the sense of
    // rotation open.
    EXPECT_NEAR(std::fabs(info.position[1]), 1.0f, 1e-5f) << "turned, not moved";
    EXPECT_NEAR(info.position[0], 0.0f, 1e-5f);

    HGrLight omni = Keep(GrLightCreate(GR_LIGHT_OMNI, WHITE, 1));
    GrLightSetPosition(omni, &x, true);
    IGrLightGetInfo(omni, &info);
    const MathVec3 expected = GrMatrixTransformPoint(*GrTransformGetCurrent(2), x);
    EXPECT_FLOAT_EQ(info.position[0], expected.x);
    EXPECT_FLOAT_EQ(info.position[1], expected.y);
    // Undoes the push above; the stack is shared, so the rotation must not remain for later users.
    GrTransformPop(2, 1);
}

// Each zone gets one light, so the number of bits in the mask tells which zones took part. The
// counts rely on the global zone holding no light besides the one made here.
TEST_F(GrLightTest, ZonesAddTheGlobalLightsUnlessTheyOptOut) {
    HGrLight global = Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, WHITE, 1));
    HGrLightZone plain = KeepZone(GrLightZoneCreate(0));
    HGrLightZone alone = KeepZone(GrLightZoneCreate(GR_LIGHTZONE_NO_GLOBAL));
    HGrLightZone second = KeepZone(GrLightZoneCreate(GR_LIGHTZONE_NO_GLOBAL));
    Keep(GrLightCreateInZone(plain, GR_LIGHT_DIRECTIONAL, WHITE, 1));
    Keep(GrLightCreateInZone(alone, GR_LIGHT_DIRECTIONAL, WHITE, 1));
    Keep(GrLightCreateInZone(second, GR_LIGHT_DIRECTIONAL, WHITE, 1));
    (void)global;
    struct Case {
        const char* what;
        HGrLightZone zone, second;
        int lights;
    } cases[] = {
        {"zone and global", plain, nullptr, 2},
        {"flag bit 0", alone, nullptr, 1},
        {"second zone first", alone, second, 2},
        {"second zone and global", plain, second, 3},
    };
    for (const Case& c : cases) {
        uint32_t mask = 0;
        ASSERT_TRUE(Select(c.zone, GRLIGHT_ORIGIN, &mask, true, c.second)) << c.what;
        EXPECT_EQ(__builtin_popcount(mask), c.lights) << c.what;
    }
    // No zone: the selected one.
    GrLightZoneSelect(alone);
    // The objects are compared, not the handles, because the module returns its own handle of the
    // zone.
    EXPECT_EQ(HandleGetObject(GrLightZoneGetSelected(), HANDLE_KEY("grlz")),
              HandleGetObject(alone, HANDLE_KEY("grlz")));
    uint32_t mask = 0;
    ASSERT_TRUE(Select(nullptr, GRLIGHT_ORIGIN, &mask));
    EXPECT_EQ(__builtin_popcount(mask), 1);
    GrLightZoneSelectGlobal();
    ASSERT_TRUE(Select(nullptr, GRLIGHT_ORIGIN, &mask));
    EXPECT_EQ(__builtin_popcount(mask), 1);
}

TEST_F(GrLightTest, ThePartitionHoldsAttenuatedOmniLightsOnly) {
    HGrLightZone zone = KeepZone(GrLightZoneCreate(GR_LIGHTZONE_NO_GLOBAL));
    // The sphere used below is centred about 14 units from this light, well inside its reach of
    // 50; the light at (3000, 3000) is far outside its own reach.
    HGrLight near = Omni(zone, 100, 100, 50);
    HGrLight far = Omni(zone, 3000, 3000, 50);
    HGrLight everywhere = Omni(zone, 5000, 5000, UNATTENUATING_NEAR_DIST);
    HGrLight dir = Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, WHITE, 1));
    const float area[4] = {0, 0, 6144, 6144};
    GrLightZoneBuild(zone, area, 4);

    struct Case {
        HGrLight light;
        bool list, partition;
    } placed[] = {{near, false, true}, {far, false, true}, {everywhere, true, false},
                  {dir, true, false}};
    for (const Case& c : placed) {
        GrLightInfo info;
        IGrLightGetInfo(c.light, &info);
        EXPECT_EQ(info.inZoneList, c.list);
        EXPECT_EQ(info.inPartition, c.partition);
    }

    // Turns a light's slot into its mask bit. Call it after the selection that binds the light.
    auto slotOf = [](HGrLight light) {
        GrLightInfo info;
        IGrLightGetInfo(light, &info);
        return 1u << info.slot;
    };
    uint32_t mask = 0;
    const float here[4] = {110, 90, 0, 10};
    ASSERT_TRUE(Select(zone, here, &mask));
    EXPECT_EQ(mask, slotOf(near) | slotOf(everywhere) | slotOf(dir));
    // Without omni lights only the directional one.
    ASSERT_TRUE(Select(zone, here, &mask, false));
    EXPECT_EQ(mask, slotOf(dir));

    // Moved away from the sphere, the light leaves its cells.
    const MathVec3 away{3000, 100, 0};
    // The light is now 2890 units from the sphere in x. If the partition kept its old cells, the
    // next selection would still find it.
    GrLightSetPosition(near, &away, false);
    ASSERT_TRUE(Select(zone, here, &mask));
    EXPECT_EQ(mask, slotOf(everywhere) | slotOf(dir));

    // Disabled lights leave the partition; an infinite range returns it to
    // the list.
    GrLightDisable(far);
    GrLightInfo info;
    IGrLightGetInfo(far, &info);
    // A disabled light is in neither place, which keeps it out of selections without a check per
    // draw.
    EXPECT_FALSE(info.inPartition || info.inZoneList);
    GrLightSetRange(near, UNATTENUATING_NEAR_DIST, UNATTENUATING_NEAR_DIST);
    IGrLightGetInfo(near, &info);
    EXPECT_TRUE(info.inZoneList);
    EXPECT_FALSE(info.inPartition);
}

// Covers both ways to run out: one draw that needs more than 32 lights, and a batch whose earlier
// draws hold the slots.
TEST_F(GrLightTest, ThirtyThreeLightsRunOutOfSlots) {
    HGrLightZone zone = KeepZone(GrLightZoneCreate(GR_LIGHTZONE_NO_GLOBAL));
    for (int i = 0; i < 32; ++i)
        Omni(zone, (float)i, 0, UNATTENUATING_NEAR_DIST);
    uint32_t mask = 0;
    ASSERT_TRUE(Select(zone, GRLIGHT_ORIGIN, &mask));
    EXPECT_EQ(mask, 0xFFFFFFFFu);
    Omni(zone, 99, 0, UNATTENUATING_NEAR_DIST);
    EXPECT_FALSE(Select(zone, GRLIGHT_ORIGIN, &mask));

    // A batch that already uses slots keeps them from other lights.
    HGrLightZone one = KeepZone(GrLightZoneCreate(GR_LIGHTZONE_NO_GLOBAL));
    HGrLight light = Omni(one, 0, 0, UNATTENUATING_NEAR_DIST);
    // Leaves just slot 0 free, so the light must land there although a light of the first zone may
    // own it.
    uint32_t used = 0xFFFFFFFEu;
    ASSERT_TRUE(GrLightSelectForDraw(m_device->m_ddiId, one, nullptr, GRLIGHT_ORIGIN, true, &mask, &used));
    EXPECT_EQ(mask, 1u);
    GrLightInfo info;
    IGrLightGetInfo(light, &info);
    EXPECT_EQ(info.slot, 0u);
    used = 0xFFFFFFFFu;
    // The change costs the light its slot 0; with every slot marked as used there is none to give
    // it, so the selection fails.
    GrLightSetDiffuse(light, WHITE, 0.5f);
    EXPECT_FALSE(GrLightSelectForDraw(m_device->m_ddiId, one, nullptr, GRLIGHT_ORIGIN, true, &mask, &used));

    // The frame's largest count goes to counter 5 at the end of the frame.
    const uint32_t before = g_grCounters[5];
    GrLightUpdateFrame();
    EXPECT_EQ(g_grCounters[5] - before, 32u);
    GrLightUpdateFrame();
    EXPECT_EQ(g_grCounters[5] - before, 32u) << "the maximum starts again each frame";
}

TEST_F(GrLightTest, ADuplicatedZoneCopiesItsPartitionAndLights) {
    HGrLightZone zone = KeepZone(GrLightZoneCreate(GR_LIGHTZONE_NO_GLOBAL));
    Omni(zone, 100, 100, 50);
    Omni(zone, 2000, 900, 70);
    Keep(GrLightCreateInZone(zone, GR_LIGHT_DIRECTIONAL, WHITE, 0.25f));
    const float area[4] = {0, 0, 3072, 3072};
    GrLightZoneBuild(zone, area, 8);

    HGrLightZone copy = KeepZone(IGrLightZoneDuplicate(zone));
    uint32_t flags = 0, tiles = 0;
    float copyArea[4];
    ASSERT_TRUE(IGrLightZoneGetPartition(copy, &flags, &tiles, copyArea));
    EXPECT_EQ(flags, GR_LIGHTZONE_NO_GLOBAL);
    EXPECT_EQ(tiles, 8u);
    EXPECT_EQ(std::memcmp(copyArea, area, sizeof(area)), 0);

    // Flattens a zone into comparable values in the order its lights are listed, so the copy must
    // match in order as well as content. The listed handles belong to the caller and are closed
    // once read.
    auto describe = [](HGrLightZone z) {
        HGrLight lights[8];
        const uint32_t n = IGrLightZoneGetLights(z, 8, lights);
        std::vector<std::vector<float>> out;
        for (uint32_t i = 0; i < n; ++i) {
            GrLightInfo info;
            IGrLightGetInfo(lights[i], &info);
            out.push_back({(float)info.type, info.diffuse[0], info.position[0],
                           info.position[1], info.farDist, (float)info.inPartition});
            HandleClose(lights[i]);
        }
        return out;
    };
    const auto original = describe(zone);
    EXPECT_EQ(original.size(), 3u);
    EXPECT_EQ(describe(copy), original);
}

// The second argument is the expected assertion text, so rewording a condition in the light code
// means changing it here too. GR_LIGHTTYPES is the first invalid type.
TEST_F(GrLightTest, CallerFaultsAreFatal) {
    HGrLight dir = Keep(GrLightCreate(GR_LIGHT_DIRECTIONAL, WHITE, 1));
    HGrLight omni = Keep(GrLightCreate(GR_LIGHT_OMNI, WHITE, 1));
    const MathVec3 v{1, 0, 0};
    EXPECT_ASSERTS(GrLightCreate(GR_LIGHTTYPES, WHITE, 1), "type < GR_LIGHTTYPES");
    EXPECT_ASSERTS(GrLightSetRange(dir, 1, 2), "m_type != GR_LIGHT_DIRECTIONAL");
    EXPECT_ASSERTS(GrLightSetPosition(dir, &v, false), "m_type != GR_LIGHT_DIRECTIONAL");
    EXPECT_ASSERTS(GrLightSetDirection(omni, &v, false), "m_type == GR_LIGHT_DIRECTIONAL");
    EXPECT_ASSERTS(GrLightEnable(nullptr), "ptr");
    EXPECT_ASSERTS(GrLightCreateInZone(nullptr, GR_LIGHT_OMNI, WHITE, 1), "zonePtr");
}

}  // namespace
