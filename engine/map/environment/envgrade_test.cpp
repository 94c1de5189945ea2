// Colour grading of the environment through the real post-processing.
#include "engine/gr/grpostproc.h"
#include "engine/map/environment/envdata.h"
#include "testsupport/vh_test.h"

namespace {

// Feeds hand-made grading values through the real post-processing and reads back the tint it
// stored. That state is shared by the whole process, so each case resets it first and the last
// test leaves it reset.
EnvValues Grade(float saturation, float tintWeight, float tintValue, EnvBgr tint) {
    EnvValues v{};
    v.saturation = saturation;
    v.tintWeight = tintWeight;
    v.tintValue = tintValue;
    v.tintColor = tint;
    return v;
}

// Weight 1 times value 0 gives strength 0, and 1 - 0 keeps full saturation, so no effect becomes
// active.
TEST(EnvGrade, DefaultsLeaveThePictureAlone) {
    PostProcReset();
    const EnvValues defaults = Grade(0, 1.0f, 0, {0xFF, 0xFF, 0xFF});
    EnvApplyColorGrading(defaults, 0.1f);
    const PostProcValues& v = PostProcGetValues();
    EXPECT_EQ(v.activeMask, 0u);
    EXPECT_EQ(v.tint.x, 0.0f);
    EXPECT_EQ(v.tint.y, 1.0f);
}

// The first row has strength 0 but still activates the tint, because its saturation is 1 - 0.6 =
// 0.4. The second gives 0.5 * 0.5 = 0.25; its colour bytes run b, g, r, so the last one makes red.
TEST(EnvGrade, SaturationAndTintReachTheTint) {
    const struct {
        EnvValues values;
        float strength, saturation;
        MathVec3 color;
    } cases[] = {
        {Grade(0.6f, 1.0f, 0, {0xFF, 0xFF, 0xFF}), 0, 0.4f, {1, 1, 1}},
        {Grade(0, 0.5f, 0.5f, {0x00, 0x00, 0xFF}), 0.25f, 1.0f, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        PostProcReset();
        EnvApplyColorGrading(c.values, 0.1f);
        const PostProcValues& v = PostProcGetValues();
        EXPECT_EQ(v.activeMask & POSTPROC_TINT, uint32_t(POSTPROC_TINT));
        EXPECT_FLOAT_EQ(v.tint.x, c.strength);
        EXPECT_FLOAT_EQ(v.tint.y, c.saturation);
        EXPECT_FLOAT_EQ(v.tintColor.x, c.color.x);
        EXPECT_FLOAT_EQ(v.tintColor.y, c.color.y);
        EXPECT_FLOAT_EQ(v.tintColor.z, c.color.z);
    }
    PostProcReset();
}

}  // namespace
