/*
 * Checks the effect state by itself, then device qualification and the render chain on a recording
 * back end, and last the built-in material images. A chain test makes a device, sets effects,
 * calls PostProcUpdate and then Frame, and compares the frame's steps or shader constants with
 * what it expects. Steps merges two recordings: the commands the back end received and the effect
 * draws reported through the hook. The effect state is process-wide, so both fixtures neutralise
 * it before and after each test.
 */
#include "engine/gr/grpostproc.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/gr/dx9/dxshadercheck.h"
#include "engine/gr/gr_test.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grtex2d.h"

namespace {

using namespace grtest;

// Every effect back to its start, with the fade in at once.
void Neutral() {
    // This clears the smoothing flags, so the setters below seed value and velocity as well as the
    // target. Without it they would move only the targets, and remains of an earlier test would
    // stay in the records.
    PostProcDestroy();
    PostProcSetFadeIn(1);
    PostProcSetWave(0, 0, 0);
    PostProcSetBloomTarget(0);
    PostProcSetMotionBlur(0, 1);
    PostProcSetTint(0, 0xFFFFFFFF, 1);
    PostProcSetFadeOut(0);
    // With the fade at 0 this update also copies the base values into the values that tests read.
    PostProcUpdate(0.01f);  // clears the smoothing flags
    PostProcReset();
}

// Passes time in many small updates, as frames would, because the smoothing depends on the step.
// Half a second at the default step is about 25 updates.
void Advance(float seconds, float step = 0.02f) {
    for (float t = 0; t < seconds; t += step)
        PostProcUpdate(step);
}

// These tests need no device: the setters and PostProcUpdate work without PostProcCreate.
class PostProcEffectsTest : public ::testing::Test {
protected:
    void SetUp() override { Neutral(); }
    void TearDown() override { Neutral(); }
};

TEST_F(PostProcEffectsTest, AFadeOutOfZeroEndsEveryEffectAtTheNextUpdate) {
    PostProcSetFadeIn(0.1f);
    PostProcSetBloom(0.2f, 0);
    PostProcSetBloomTarget(1.0f);
    PostProcSetTint(0.5f, 0xFF8040C0, 0.5f);
    PostProcSetMotionBlur(0.5f, 1.1f);
    PostProcSetWave(0.3f, 2, 1);
    Advance(3);
    const PostProcValues& v = PostProcGetValues();
    // Bloom eases from the base 0.2 toward 1 with a smoothing time of 1, so after three seconds it
    // is close but not exact.
    EXPECT_GT(v.bloom, 0.9f);
    EXPECT_EQ(v.activeMask, uint32_t(POSTPROC_BLOOM | POSTPROC_MOTION_BLUR | POSTPROC_TINT));
    // All four records are live, the wave's included, although the active mask above has only
    // three bits.
    EXPECT_EQ(v.smoothFlags, 0xFu);

    PostProcSetFadeOut(0);
    PostProcUpdate(0.016f);
    // Exact comparisons hold here because the ended fade copies the base values instead of
    // blending them.
    EXPECT_EQ(v.bloom, 0.2f);  // the base amount
    EXPECT_EQ(v.smoothFlags, 0u);
    EXPECT_EQ(v.motionBlur.x, 0.0f);
    EXPECT_EQ(v.motionBlur.y, 1.0f);
    EXPECT_EQ(v.tint.x, 0.0f);
    EXPECT_EQ(v.tint.y, 1.0f);
    EXPECT_EQ(v.tintColor.x, 1.0f);
    // The base bloom of 0.2 is above the threshold by itself, so bloom stays active without any
    // fade.
    EXPECT_EQ(v.activeMask, uint32_t(POSTPROC_BLOOM));

    // The next tint starts from its own arguments, not the old smoothed pair.
    PostProcSetTint(0.3f, 0xFF000000, 0.9f);
    PostProcSetFadeIn(0.05f);
    Advance(0.5f);
    // The record was seeded at 0.3 and the base strength is 0, so only the fade scales it. Had the
    // old record survived, the value would still be easing down from 0.5.
    EXPECT_NEAR(v.tint.x, 0.3f * v.fade, 1e-6f);
    EXPECT_NEAR(v.tint.y, 1.0f + (0.9f - 1.0f) * v.fade, 1e-6f);
    EXPECT_GT(v.fade, 0.99f);
}

TEST_F(PostProcEffectsTest, TintIsActiveByStrengthOrSaturation) {
    // The rows sit on both sides of the two limits: strength 1/512 (about 0.002) and saturation
    // 0.98.
    const struct {
        float strength, saturation;
        bool active;
    } cases[] = {
        {0, 0.99f, false}, {0, 0.97f, true}, {0.001f, 1, false}, {0.01f, 1, true}, {0, 1, false},
    };
    for (const auto& c : cases) {
        // The fade is 0 here, so the update takes this base pair over unchanged.
        PostProcSetTintNow(c.strength, 0xFF102030, c.saturation);
        PostProcUpdate(0.02f);
        EXPECT_EQ((PostProcGetValues().activeMask & POSTPROC_TINT) != 0, c.active)
            << c.strength << " " << c.saturation;
    }
}

TEST_F(PostProcEffectsTest, AFadeInOfZeroIsCompleteAtOnce) {
    PostProcSetBloom(0.2f, 0);
    PostProcSetBloomTarget(1.0f);
    PostProcSetFadeIn(0);
    PostProcUpdate(0.016f);
    const PostProcValues& v = PostProcGetValues();
    // Value and target are both 1 and the velocity is 0, so damping has nothing to move and the
    // result is exact.
    EXPECT_EQ(v.fade, 1.0f);
    ASSERT_TRUE(std::isfinite(v.bloom));
    // Only the fade is complete at once; the bloom record has just begun to leave its base of 0.2.
    EXPECT_GT(v.bloom, 0.2f);
    EXPECT_EQ(v.activeMask, uint32_t(POSTPROC_BLOOM));
    // A later fade-out of its own time still runs smoothly.
    PostProcSetFadeOut(1.0f);
    PostProcUpdate(0.016f);
    EXPECT_GT(v.fade, 0.5f);
    EXPECT_LT(v.fade, 1.0f);
}

TEST_F(PostProcEffectsTest, BloomFollowsTheFade) {
    PostProcSetBloom(0.25f, 0);
    PostProcSetFadeIn(0.05f);
    PostProcSetBloomTarget(1.0f);
    // Long enough for the bloom record to settle on 1, so that below only the fade changes the
    // result.
    Advance(20);
    const PostProcValues& v = PostProcGetValues();
    EXPECT_NEAR(v.bloom, 1.0f, 1e-4f);
    // Fade out slowly and look at the frame where the fade passes 0.5.
    PostProcSetFadeOut(1.0f);
    // Small steps make the loop stop just under 0.5, within the 0.01 allowed below.
    while (v.fade > 0.5f)
        PostProcUpdate(0.005f);
    EXPECT_NEAR(v.fade, 0.5f, 0.01f);
    // At a fade of 0.5 this is 0.25 + 0.5 * 0.75 = 0.625.
    EXPECT_NEAR(v.bloom, 0.25f + v.fade * (1.0f - 0.25f), 1e-4f);
}

TEST_F(PostProcEffectsTest, TheFirstWaveStartsAtAmplitudeAndPhaseZero) {
    PostProcSetFadeIn(0.01f);
    // The fade is complete before the wave is set, so the slow rise checked below comes from the
    // wave's own amplitude.
    Advance(0.5f);
    PostProcSetWave(0.8f, 3, 2);
    const PostProcValues& v = PostProcGetValues();
    EXPECT_EQ(v.wavePhase, 0.0f);
    PostProcUpdate(0.1f);
    EXPECT_NEAR(v.wavePhase, 0.2f, 1e-6f);  // speed 2 from the start
    EXPECT_GT(v.waveAmplitude, 0.0f);
    EXPECT_LT(v.waveAmplitude, 0.2f);  // rising from 0 toward 0.8
    EXPECT_EQ(v.waveFrequency, 3.0f);
    // A later call moves the targets only: the phase goes on.
    PostProcSetWave(0.4f, 5, 1);
    const float phase = v.wavePhase;
    PostProcUpdate(0.1f);
    // The speed is easing from 2 to 1, so 0.1 seconds adds between 0.1 and 0.2 to the phase.
    EXPECT_GT(v.wavePhase, phase + 0.1f);
    EXPECT_LT(v.wavePhase, phase + 0.2f);
    EXPECT_GT(v.waveFrequency, 3.0f);
    EXPECT_EQ(v.activeMask & POSTPROC_WAVE, 0u);  // the wave has no bit of its own
}

// ---------------------------------------------------------------------------
// Qualification and the render chain on the recording back end.

constexpr uint32_t CAPS = 19, MEMORY = 25, MULTISAMPLE = 5, WIDTH = 10, HEIGHT = 11;

// One effect draw as the hook reported it. A source1 of 0xFFFFFFFF means a single source, and
// destination 0 is the window. The call count places the draw among the recorded commands in
// Steps.
struct Effect {
    uint32_t slot, program, source0, source1, destination;
    size_t calls;  // recorded calls before the effect's draw ended
};
std::vector<Effect> s_effects;
// The hook is a plain function without a context argument, so it reaches the running fixture's
// recorder through this pointer. It is set only while a chain test runs.
CRecordingDdi* s_rec = nullptr;

void OnEffect(uint32_t slot, uint32_t program, uint32_t source0, uint32_t source1,
              uint32_t destination) {
    s_effects.push_back({slot, program, source0, source1, destination, s_rec->calls.size()});
}

// Indexed by POSTPROC_PROGRAM_ values, so the order must match that enum.
const char* const PROGRAM_NAMES[POSTPROC_PROGRAMS] = {
    "bright", "blur x", "blur y", "combine", "screen", "saturation", "tint", "wave", "copy",
    "motion blur"};

class PostProcChainTest : public GrTest {
protected:
    void SetUp() override {
        GrTest::SetUp();
        Neutral();
        s_effects.clear();
        s_rec = &rec;
        // Static, so that the pointer handed over stays valid after SetUp returns.
        static const PostProcChainTestHooks hooks{OnEffect};
        PostProcChainSetTestHooks(&hooks);
    }
    void TearDown() override {
        // The hook goes first because OnEffect dereferences s_rec. Neutral then releases the
        // chain's resources before the base fixture is torn down.
        PostProcChainSetTestHooks(nullptr);
        Neutral();
        s_rec = nullptr;
        GrTest::TearDown();
    }

    // Makes a windowed device and overrides its metrics before validating it, so a test can choose
    // capabilities, memory, size and sample count. The recorder is cleared last to keep set-up
    // calls out of the steps.
    GrDevice* Device(uint32_t caps, uint32_t memory, uint32_t width = 640, uint32_t height = 480,
                     uint32_t multisample = 0) {
        GrDevice* device = NewDevice();
        m_device = m_handles.back();
        GrDeviceSetMode(device, GR_MODE_WINDOWED);
        const uint32_t id = GrDeviceGetId(device);
        IGrDeviceSetModeMetric(id, GR_MODE_WINDOWED, CAPS, caps, 1);
        IGrDeviceSetModeMetric(id, GR_MODE_WINDOWED, MEMORY, memory, 1);
        IGrDeviceSetModeMetric(id, GR_MODE_WINDOWED, MULTISAMPLE, multisample, 1);
        Resize(device, width, height);
        EXPECT_TRUE(GrDeviceValidate(device));
        rec.Clear();
        return device;
    }
    // Uses the lowest capabilities and memory that pass. The device must exist before
    // PostProcCreate, which reads its metrics.
    GrDevice* Qualified(uint32_t multisample = 0) {
        GrDevice* device = Device(0x84000, 0x2000000, 640, 480, multisample);
        PostProcCreate();
        rec.Clear();
        return device;
    }
    // Changes the metrics only; the chain's targets follow when the next frame is drawn.
    void Resize(GrDevice* device, uint32_t width, uint32_t height) {
        const uint32_t id = GrDeviceGetId(device);
        IGrDeviceSetModeMetric(id, GR_MODE_WINDOWED, WIDTH, width, 1);
        IGrDeviceSetModeMetric(id, GR_MODE_WINDOWED, HEIGHT, height, 1);
    }

    // The frame as a list of steps: render-target selects ("rt 3", "rt 3
    // nodepth", "rt window"), clears, copies, resets and effects.
    std::vector<std::string> Steps() const {
        // Names a texture by looking its id up among the current targets, so Steps has to run
        // while those targets still exist.
        auto target = [](uint32_t id) -> std::string {
            if (id == DDI_INVALID_ID)
                return "window";
            for (uint32_t i = 1; i < POSTPROC_TARGETS; ++i) {
                HGrTexture t = PostProcGetRenderTarget(i);
                if (t && IGrTextureGetId(t) == id)
                    return std::to_string(i);
            }
            return "other";
        };
        std::vector<std::string> steps;
        size_t effect = 0;
        // Runs one past the last call, so that effects reported after the final recorded call are
        // listed too. An effect noted at count n is placed before call n, counting from 0.
        for (size_t call = 0; call <= rec.calls.size(); ++call) {
            for (; effect < s_effects.size() && s_effects[effect].calls == call; ++effect) {
                const Effect& e = s_effects[effect];
                std::string s = std::string("fx ") + PROGRAM_NAMES[e.program] + " " +
                                std::to_string(e.source0);
                if (e.source1 != 0xFFFFFFFF)
                    s += "+" + std::to_string(e.source1);
                steps.push_back(s + " -> " + (e.destination ? std::to_string(e.destination) : "window"));
            }
            if (call == rec.calls.size())
                break;
            // One recorded call can hold several commands. In each, word 1 is the command and its
            // arguments start at word 2.
            for (const auto& record : CRecordingDdi::Records(rec.calls[call].bytes)) {
                const std::vector<uint32_t> w = RecDdiWords(record);
                switch (w[1]) {
                    case DDI_CMD_RENDER_TARGET:
                        steps.push_back("rt " + target(w[2]) + (w[3] ? "" : " nodepth"));
                        break;
                    case DDI_CMD_CLEAR:
                        // The number is the command's own argument, not a target index: "clear 3"
                        // does not mean target 3.
                        steps.push_back("clear " + std::to_string(w[2]));
                        break;
                    case DDI_CMD_COPY_TO_TEXTURE:
                        steps.push_back("copy to " + target(w[2]));
                        break;
                    case DDI_CMD_RESET:
                        steps.push_back("reset");
                        break;
                    default:
                        break;
                }
            }
        }
        return steps;
    }

    // Reads one component of a named constant as the last draw left it. Each constant takes four
    // floats, so component 3 of constant 5 is at index 23. An unknown name fails the expectation
    // and gives -1.
    float Constant(const char* name, uint32_t component) const {
        uint32_t count = 0;
        const float* values = nullptr;
        IGrDeviceGetConstants(GrDeviceGetDefaultId(), &count, &values);
        const uint32_t id = GrMaterialConstGet(name);
        EXPECT_LT(id, count);
        return id < count ? values[4 * id + component] : -1.0f;
    }

    // Draws one frame with an empty scene and records it alone. It does not advance the effects,
    // so a test calls PostProcUpdate first.
    void Frame(uint32_t overlayCount = 0) {
        rec.Clear();
        s_effects.clear();
        TArray<HGrModel> scene;
        TArray<HGrModel> overlays;
        for (uint32_t i = 0; i < overlayCount; ++i)
            overlays.Add(m_overlay);
        const GrColor black{0xFF000000};
        PostProcRender(&scene, overlayCount ? &overlays : nullptr, true, &black);
    }

    // Closes the last device made, for a table of cases run in one test.
    void CloseDevice() {
        // The chain's resources are released while their device is still open.
        PostProcDestroy();
        Neutral();
        // Taken off the fixture's list before closing, so that the list keeps no closed handle.
        m_handles.pop_back();
        HandleClose(m_device);
        m_device = nullptr;
    }

    HGrModel m_overlay = nullptr;
    HGrDevice m_device = nullptr;
};

TEST_F(PostProcChainTest, ADeviceQualifiesByCapabilitiesAndVideoMemory) {
    // 0xFFFFFDFF has every bit but 0x200. The failing rows have the forbidden bit, one byte too
    // little memory, or only one of the two needed bits.
    const struct {
        uint32_t caps, memory;
        bool qualifies;
    } cases[] = {
        {0x84000, 0x2000000, true},
        {0xFFFFFDFF, 0xFFFFFFFF, true},
        {0x84200, 0x2000000, false},
        {0x84000, 0x1FFFFFF, false},
        {0x80000, 0x4000000, false},
        {0x04000, 0x4000000, false},
    };
    for (const auto& c : cases) {
        Device(c.caps, c.memory);
        PostProcCreate();
        const PostProcValues& v = PostProcGetValues();
        EXPECT_EQ(v.enabled, c.qualifies ? -1 : 0) << std::hex << c.caps;
        EXPECT_EQ(v.allowedMask, c.qualifies ? 0xFFFFFFFFu : 0u);
        // Created is reported for devices that fail as well; only enabled and allowedMask tell
        // them apart.
        EXPECT_EQ(PostProcIsEnabled(), 1);
        EXPECT_EQ(PostProcGetRenderTarget(3) != nullptr, c.qualifies);
        EXPECT_EQ(PostProcGetRenderTarget(4), nullptr);  // not asked for
        EXPECT_EQ(PostProcGetRenderTarget(0), nullptr);
        PostProcDestroy();
        EXPECT_EQ(PostProcIsEnabled(), 0);
        EXPECT_EQ(PostProcGetRenderTarget(3), nullptr);
        CloseDevice();
    }
}

TEST_F(PostProcChainTest, NoEffectDrawsStraightToTheWindow) {
    Qualified();
    PostProcUpdate(0.02f);
    Frame();
    // No target is selected at all: the scene is drawn to the back buffer and nothing is copied.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"clear 3"}));
}

TEST_F(PostProcChainTest, OverlaysAloneGoThroughTargetThreeAndACopy) {
    GrDevice* device = Qualified();
    const GrColor white{0xFFFFFFFF};
    HGrMaterial material = GrBuildMaterialColor(&white, 0, 0);
    const float rect[4] = {0, 0, 1, 1};
    m_overlay = GrBuildQuadModel(rect, 0, 1, material);
    HandleClose(material);
    // Drawn models carry the view they were placed in: here the identity.
    for (uint32_t stack : {2u, 1u, 0u}) {
        GrTransformPush(stack);
        GrTransformSetIdentity(stack);
    }
    // Done while the identities are on top of the three stacks, before they are popped again in
    // reverse order.
    GrModelAttachView(m_overlay);
    for (uint32_t stack : {0u, 1u, 2u})
        GrTransformPop(stack, 1);
    PostProcUpdate(0.02f);
    Frame(1);
    // The scene is copied from target 3 to the window; the closing select comes after that copy.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"rt 3", "clear 3", "rt window", "fx copy 3 -> window",
                                                 "rt window"}));
    EXPECT_FLOAT_EQ(Constant("ScreenDimsInv", 0), 1.0f / 640);
    EXPECT_FLOAT_EQ(Constant("ScreenDimsInv", 1), 1.0f / 480);
    // The copy's model is kept for the next frame.
    Frame(1);
    EXPECT_EQ(Steps().size(), 5u);
    HandleClose(m_overlay);
    (void)device;
}

TEST_F(PostProcChainTest, ABloomFrameBlursAQuarterSizeBrightPass) {
    Qualified();
    PostProcSetBloom(0.5f, 0);
    PostProcUpdate(0.02f);
    Frame();
    // Two rounds of blur go back and forth between targets 1 and 2 and end in target 1, the one
    // the combine reads beside the scene in target 3.
    EXPECT_EQ(Steps(), (std::vector<std::string>{
                           "rt 3", "clear 3", "rt 1 nodepth", "fx bright 3 -> 1", "rt 2 nodepth",
                           "fx blur x 1 -> 2", "rt 1 nodepth", "fx blur y 2 -> 1", "rt 2 nodepth",
                           "fx blur x 1 -> 2", "rt 1 nodepth", "fx blur y 2 -> 1", "rt window", "fx combine 3+1 -> window",
                           "rt window"}));
    // One texel of the quarter-size target: 640 / 4 = 160 across and 480 / 4 = 120 down.
    EXPECT_FLOAT_EQ(Constant("BlurParams", 0), 1.0f / 160);
    EXPECT_FLOAT_EQ(Constant("BlurParams", 1), 1.0f / 120);
    EXPECT_FLOAT_EQ(Constant("BlurParams", 3), 1.0f);
    // For a bloom of 0.5 this is 0.49 + 0.008 = 0.498.
    EXPECT_FLOAT_EQ(Constant("BloomAmount", 2), 0.5f * 0.98f + 0.008f);
    uint32_t dims[2], levels, flags;
    DdiTextureGetInfo(IGrTextureGetId(PostProcGetRenderTarget(1)), dims, &levels, &flags);
    EXPECT_EQ(dims[0], 160u);
    EXPECT_EQ(dims[1], 120u);
}

TEST_F(PostProcChainTest, TheCombineProgramFollowsTheEffects) {
    // Each row leads to one final program. The wave row also has bloom, yet it ends in the wave
    // program and slot instead of the plain combine.
    const struct {
        float bloom;
        uint32_t mode;
        float strength, saturation;
        bool wave;
        uint32_t program, slot;
    } cases[] = {
        {0.5f, 0, 0, 1, false, POSTPROC_PROGRAM_COMBINE, 0},
        {0.5f, 1, 0, 1, false, POSTPROC_PROGRAM_COMBINE_SCREEN, 0},
        {0, 0, 0.5f, 1, false, POSTPROC_PROGRAM_COMBINE_TINT, 0},
        {0, 0, 0, 0.5f, false, POSTPROC_PROGRAM_COMBINE_SATURATION, 0},
        {0.5f, 0, 0, 1, true, POSTPROC_PROGRAM_WAVE, 1},
    };
    for (const auto& c : cases) {
        Qualified();
        PostProcSetBloom(c.bloom, c.mode);
        PostProcSetTintNow(c.strength, 0xFF336699, c.saturation);
        if (c.wave) {
            // The wave amplitude is multiplied by the fade, so it needs a fade-in; the bloom and
            // tint bases of the other rows do not.
            PostProcSetFadeIn(0.01f);
            PostProcSetWave(0.5f, 2, 1);
            Advance(0.2f);
        }
        PostProcUpdate(0.02f);
        Frame();
        ASSERT_FALSE(s_effects.empty());
        EXPECT_EQ(s_effects.back().program, c.program) << PROGRAM_NAMES[c.program];
        EXPECT_EQ(s_effects.back().slot, c.slot);
        if (c.program == POSTPROC_PROGRAM_COMBINE_TINT) {
            // Red 0x33 is 0.2, and the fourth component carries the strength. The complement of
            // blue 0x99 (0.6) is 0.4.
            EXPECT_FLOAT_EQ(Constant("PostProcTintColor", 0), 0x33 / 255.0f);
            EXPECT_FLOAT_EQ(Constant("PostProcTintColor", 3), 0.5f);
            EXPECT_FLOAT_EQ(Constant("PostProcTintColorComp", 2), 1 - 0x99 / 255.0f);
        }
        if (c.wave) {
            const PostProcValues& v = PostProcGetValues();
            EXPECT_FLOAT_EQ(Constant("DistortAFT", 0), v.waveAmplitude);
            EXPECT_FLOAT_EQ(Constant("DistortAFT", 1), v.waveFrequency * 3.1415927f);
            EXPECT_FLOAT_EQ(Constant("DistortAFT", 2), v.wavePhase);
        }
        CloseDevice();
    }
    // Tint with the screen-blended bloom mode is a caller fault.
    Qualified();
    PostProcSetBloom(0.5f, 1);
    PostProcSetTintNow(0.5f, 0xFF336699, 1);
    PostProcUpdate(0.02f);
    EXPECT_ASSERTS(Frame(), "!s_bloomAddSmooth");
}

TEST_F(PostProcChainTest, MultisamplingDrawsTheSceneToTheBackBufferFirst) {
    Qualified(4);
    PostProcSetBloom(0.5f, 0);
    PostProcUpdate(0.02f);
    Frame();
    const std::vector<std::string> steps = Steps();
    ASSERT_GE(steps.size(), 4u);
    // The scene is not drawn into target 3 here but copied there from the back buffer, after which
    // the bright pass reads it as usual. Only this beginning is compared.
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 4),
              (std::vector<std::string>{"clear 3", "copy to 3", "rt 1 nodepth", "fx bright 3 -> 1"}));
}

TEST_F(PostProcChainTest, MotionBlurZoomsThePreviousFrameAboutTheCentre) {
    Qualified();
    PostProcSetMotionBlur(0.6f, 1.1f);
    // The motion-blur base amount is 0, so without a fade-in the smoothed amount would have no
    // weight.
    PostProcSetFadeIn(0.001f);
    Advance(0.1f);
    Frame();
    // Target 3 still holds the previous frame when it is blended over the new one. The copy must
    // come afterwards, as it replaces that picture with the blended result for the next frame.
    EXPECT_EQ(Steps(), (std::vector<std::string>{"clear 3", "fx motion blur 3 -> window",
                                                 "copy to 3", "rt window"}));
    const float offset = Constant("MotionBlur", 0), scale = Constant("MotionBlur", 1);
    // A zoom of 1.1 gives scale 0.9 and offset 0.05, so coordinates 0 to 1 sample 0.05 to 0.95 of
    // the previous frame.
    EXPECT_NEAR(scale, 0.9f, 1e-5f);
    EXPECT_NEAR(0.5f * scale + offset, 0.5f, 1e-5f);  // the centre stays
    EXPECT_NEAR(0.0f * scale + offset, 0.05f, 1e-5f);
    EXPECT_NEAR(Constant("MotionBlur", 3), PostProcGetValues().motionBlur.x, 1e-6f);
    // A zoom of 1 leaves the coordinates as they are.
    PostProcSetMotionBlur(0.6f, 1.0f);
    // A second call moves only the target, so the zoom needs this time to ease from 1.1 to 1.
    Advance(20);
    Frame();
    EXPECT_NEAR(Constant("MotionBlur", 1), 1.0f, 1e-4f);
    EXPECT_NEAR(Constant("MotionBlur", 0), 0.0f, 1e-4f);
}

TEST_F(PostProcChainTest, AResizeRebuildsTheTargetsAndAnUnchangedSizeOnlyProbes) {
    GrDevice* device = Qualified();
    PostProcSetBloom(0.5f, 0);
    PostProcUpdate(0.02f);
    HGrTexture before[POSTPROC_TARGETS];
    for (uint32_t i = 0; i < POSTPROC_TARGETS; ++i)
        before[i] = PostProcGetRenderTarget(i);
    Frame();
    EXPECT_EQ(Steps().front(), "rt 3");  // nothing to check: ready

    // The back end reset the device: the same size is only probed.
    GrDeviceResetNow(device);
    Frame();
    std::vector<std::string> steps = Steps();
    // A probe selects each existing target without a depth buffer and then returns to the window,
    // ahead of the frame's own steps.
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 4),
              (std::vector<std::string>{"rt 3 nodepth", "rt 1 nodepth", "rt 2 nodepth", "rt window"}));
    uint32_t dims[2], levels, flags;
    DdiTextureGetInfo(IGrTextureGetId(PostProcGetRenderTarget(3)), dims, &levels, &flags);
    EXPECT_EQ(dims[0], 640u);

    // A new size: every target resized, probed, and the device reset once.
    Resize(device, 800, 600);
    Frame();
    steps = Steps();
    EXPECT_EQ(std::vector<std::string>(steps.begin(), steps.begin() + 5),
              (std::vector<std::string>{"rt 3 nodepth", "rt 1 nodepth", "rt 2 nodepth", "rt window",
                                        "reset"}));
    // The handles must stay the same across a resize; index 0 and the unmade target 4 compare as
    // null both times.
    for (uint32_t i = 0; i < POSTPROC_TARGETS; ++i)
        EXPECT_EQ(PostProcGetRenderTarget(i), before[i]) << "resized in place";
    const struct {
        uint32_t index, width, height;
    } sizes[] = {{1, 200, 150}, {2, 200, 150}, {3, 800, 600}};
    for (const auto& s : sizes) {
        DdiTextureGetInfo(IGrTextureGetId(PostProcGetRenderTarget(s.index)), dims, &levels, &flags);
        EXPECT_EQ(dims[0], s.width) << s.index;
        EXPECT_EQ(dims[1], s.height) << s.index;
    }
    EXPECT_FLOAT_EQ(Constant("ScreenDimsInv", 0), 1.0f / 800);
}

TEST_F(PostProcChainTest, FailedTargetsSwitchTheChainOff) {
    GrDevice* device = Qualified();
    PostProcSetBloom(0.5f, 0);
    PostProcUpdate(0.02f);
    // The reset makes the next frame probe its targets, which is where the hook below steps in.
    GrDeviceResetNow(device);
    // Every sub-frame that selects a target without depth buffer (the
    // probe) fails.
    rec.hook = [](const vhtest::RecDdiCall& call, uint32_t& result) {
        for (const auto& record : CRecordingDdi::Records(call.bytes)) {
            const std::vector<uint32_t> w = RecDdiWords(record);
            // Window selects and the scene pass, which has a depth buffer, do not match and go
            // through.
            if (w[1] == DDI_CMD_RENDER_TARGET && w[2] != DDI_INVALID_ID && !w[3])
                result = 1;
        }
    };
    Frame();
    EXPECT_EQ(PostProcGetRenderTarget(3), nullptr);
    EXPECT_TRUE(s_effects.empty());
    Frame();
    EXPECT_TRUE(s_effects.empty()) << "off for good";
}

TEST_F(PostProcChainTest, WithoutTheChainBloomBrightensTheSceneWithTheFallbackQuad) {
    // Mode 1 brightens by about half as much: 143 is 15 above 128, where 159 is 31 above. A bloom
    // of 5 stops at 255, and 0.001 leaves 128.
    const struct {
        float bloom;
        uint32_t mode;
        uint32_t grey;
    } cases[] = {{0.5f, 0, 159}, {0.5f, 1, 143}, {5.0f, 0, 255}, {0.001f, 0, 128}};
    for (const auto& c : cases) {
        Device(0x84200, 0x2000000);  // does not qualify
        PostProcCreate();
        PostProcSetBloom(c.bloom, c.mode);
        PostProcUpdate(0.02f);
        Frame();
        EXPECT_EQ(Steps(), (std::vector<std::string>{"clear 3"}));
        // The multiplication puts the grey into all four bytes, alpha included: 159 is 0x9F and
        // gives 0x9F9F9F9F.
        EXPECT_EQ(IPostProcGetFallbackColor(), c.grey * 0x01010101u) << c.bloom;
        CloseDevice();
    }
}

// The built-in materials: whole AMAT images whose compiled-shader chunk
// passes the back end's check, with the textures each effect samples.
TEST(PostProcPrograms, BuiltInMaterialsAreWhole) {
    for (uint32_t p = 0; p < POSTPROC_PROGRAMS; ++p) {
        const PostProcProgramInfo info = IPostProcGetProgram(p);
        // The check returns null when it finds nothing wrong with the image.
        EXPECT_EQ(IGrMaterialCheckImage(info.image, info.bytes), nullptr) << PROGRAM_NAMES[p];
        GrMaterialGrmt grmt;
        EXPECT_TRUE(IGrMaterialParseGrmt(info.image, info.bytes, &grmt));
        EXPECT_EQ(grmt.textureCount, info.textures);
        uint32_t size = 0;
        const uint8_t* chunk = IGrMaterialFindChunk(info.image, info.bytes, AMAT_CHUNK_DX9S, &size);
        // An assertion, because the next line does arithmetic on the pointer.
        ASSERT_TRUE(chunk) << PROGRAM_NAMES[p];
        // The pointer found is past the chunk's eight-byte header and the size leaves it out; the
        // shader check takes the chunk with its header.
        EXPECT_TRUE(DxShaderBinaryCheck(chunk - 8, size + 8)) << PROGRAM_NAMES[p];
    }
}

}  // namespace
