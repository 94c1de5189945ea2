// The environment's fog and haze on the recording back end: their records
// go out when the environment is attached and then only when a value
// changed.
#include <algorithm>

#include "engine/gr/gr_test.h"
#include "engine/map/environment/envdata.h"
#include "engine/map/mapparams.h"

using namespace grtest;

namespace {

// Counts the fog and haze records the back end receives, first after an environment is created and
// then after single changes to it. The helpers search all calls recorded since the last clear, so
// each step wipes the recording before its update and counts once the sub-frame has ended.
class EnvDdiTest : public GrTest {
protected:
    size_t Count(uint32_t type) const {
        size_t n = 0;
        for (size_t i = 0; i < rec.calls.size(); ++i) {
            const std::vector<uint32_t> types = Types(i);
            n += size_t(std::count(types.begin(), types.end(), type));
        }
        return n;
    }
    // The result points into a static list that the next call refills, so use it before calling
    // again. Null means no record of that type.
    const W* Find(uint32_t type) const {
        for (size_t i = 0; i < rec.calls.size(); ++i) {
            static Records words;
            words = Words(i);
            for (const W& record : words)
                if (record.size() > 1 && record[1] == type)
                    return &record;
        }
        return nullptr;
    }
};

TEST_F(EnvDdiTest, FogAndHazeGoOutOnlyWhenChanged) {
    GrDevice* device = QuietDevice();
    EnvSetFogScale(1.0f);
    MapParams params{};
    params.x0 = params.y0 = -3072;
    params.x1 = params.y1 = 3072;
    Environment* env = EnvCreate(&params);
    const GrColor black{0};
    GrDeviceClear(device, 1, &black);
    EXPECT_EQ(Count(DDI_CMD_FOG), 1u);
    EXPECT_EQ(Count(DDI_CMD_HAZE), 1u);
    ASSERT_TRUE(Find(DDI_CMD_FOG));
    // Word 0 is the record's size in bytes: six words make 24 here, five make 20 for haze.
    EXPECT_EQ(*Find(DDI_CMD_FOG), (W{24, DDI_CMD_FOG, 0xFF608080, RecDdiFloatBits(5000), RecDdiFloatBits(15000), 0}));
    EXPECT_EQ(*Find(DDI_CMD_HAZE), (W{20, DDI_CMD_HAZE, RecDdiFloatBits(1000), RecDdiFloatBits(1000), 0}));

    struct Step {
        const char* name;
        void (*change)(Environment*);
        size_t fog, haze;
    } steps[] = {
        {"nothing changed", [](Environment*) {}, 0, 0},
        {"the fog scale", [](Environment*) { EnvSetFogScale(2.0f); }, 1, 0},
        {"the haze", [](Environment* e) { e->global.v.hazeStart = -500; }, 0, 1},
        {"the fog colour", [](Environment* e) { e->global.v.fogColor.r = 1; }, 1, 0},
        {"nothing again", [](Environment*) {}, 0, 0},
    };
    // The steps share one environment and their changes stay in place, so "nothing again" also
    // proves that earlier changes are not sent twice.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(env);
        rec.Clear();
        EnvUpdate(env, nullptr, 0.1f, {0, 0, 0}, {0, 1, 0});
        EXPECT_TRUE(GrDeviceEndSubFrame(device));
        EXPECT_EQ(Count(DDI_CMD_FOG), step.fog);
        EXPECT_EQ(Count(DDI_CMD_HAZE), step.haze);
    }
    EnvDestroy(env);
    // The fog scale belongs to no environment and would outlast this one.
    EnvSetFogScale(1.0f);
}

}  // namespace
