// The equipment doll and the agent doll on the root frame, their composites
// and models recorded through the dolls' service tables, the agent doll's
// world answered by the test.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "game/composite/composite.h"
#include "game/item/itemcli.h"
#include "game/item/itemcli_int.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmdoll_int.h"
#include "game/ui/uicharmodel.h"
#include "game/ui/uicharmodel_int.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

#include "game/ui/game/gmdoll_reference.inc"

// --- Camera arithmetic against the reference ------------------------------------

void ExpectVecNear(const MathVec3& got, const MathVec3& want, float tolerance, const char* what, int index) {
    // The index is the row of the reference table, so a failure names the row. The tolerance holds
    // for each component by itself, not for the length of the difference.
    EXPECT_NEAR(got.x, want.x, tolerance) << what << " " << index;
    EXPECT_NEAR(got.y, want.y, tolerance) << what << " " << index;
    EXPECT_NEAR(got.z, want.z, tolerance) << what << " " << index;
}

// The expected values come from the tables of the included reference file. The tolerance follows
// the quantity: 1e-3 for rotated vectors, 1e-5 for the light directions, 1e-4 for the eye.
TEST(GmDollMathTest, AxisRotationLightsAndEyeMatchTheReference) {
    int i = 0;
    for (const GmDollRotateCase& c : GM_DOLL_ROTATE_CASES) {
        MathVec3 out;
        MathRotateAboutAxis3(&out, c.v, c.axis, c.angle);
        ExpectVecNear(out, c.out, 1e-3f, "rotate", i);
        // In place on the vector, as the doll turns its lights.
        MathVec3 v = c.v;
        // Output and input are the same vector here. A rotation that stored x before it had read
        // the old x for y and z would pass the check above and fail this one.
        MathRotateAboutAxis3(&v, v, c.axis, c.angle);
        // The row number moves on only here, after both checks of the row, so that the plain and
        // the in-place result are reported under the same index.
        ExpectVecNear(v, c.out, 1e-3f, "rotate in place", i++);
    }
    i = 0;
    for (const GmDollLightCase& c : GM_DOLL_LIGHT_CASES) {
        ExpectVecNear(IGmDollLightDirection(0, c.yaw), c.light[0], 1e-5f, "light 0", i);
        ExpectVecNear(IGmDollLightDirection(1, c.yaw), c.light[1], 1e-5f, "light 1", i++);
    }
    i = 0;
    for (const GmDollEyeCase& c : GM_DOLL_EYE_CASES)
        ExpectVecNear(IGmDollEye(c.target, c.yaw, c.zOffset, c.t), c.eye, 1e-4f, "eye", i++);
}

TEST(GmDollMathTest, LerpAddAndComputedFieldOfView) {
    MathVec3 out;
    // Each component is a + (b - a) t: 1 + 2 x 0.25 = 1.5, 2 - 4 x 0.25 = 1 and 3 + 4 x 0.25 = 4.
    MathLerp3(&out, {1, 2, 3}, {3, -2, 7}, 0.25f);
    ExpectVecNear(out, {1.5f, 1.0f, 4.0f}, 1e-6f, "lerp", 0);
    const float a[4] = {1, 2, 3, 4}, b[4] = {0.5f, -2, 10, -8};
    float sum[4];
    MathAdd4(sum, a, b);
    // Exact comparison is possible because all the terms and sums have an exact binary form.
    EXPECT_EQ(std::vector<float>(sum, sum + 4), (std::vector<float>{1.5f, 0, 13, -4}));
    // 2 atan2(x, 110), never below 10 degrees.
    EXPECT_NEAR(IGmDollComputedFov(40), 2 * atan2f(40, 110), 1e-6f);
    // An extent of 1 would give 2 atan2(1, 110), about 0.018, far under the floor of 0.1745329, so
    // the floor is the answer; an extent of 0 ends there too.
    EXPECT_FLOAT_EQ(IGmDollComputedFov(1), GM_DOLL_FOV_NARROW);
    EXPECT_FLOAT_EQ(IGmDollComputedFov(0), GM_DOLL_FOV_NARROW);
    // The nearest of a, a + 2 pi and a - 2 pi to the current yaw.
    EXPECT_NEAR(IGmDollNearestYaw(-3.0f, 3.0f), -3.0f + 6.2831853f, 1e-5f);
    // 3 and -3 lie 6 apart, but 3 - 2 pi is about -3.283 and only 0.283 away from -3, so the
    // turned angle wins.
    EXPECT_NEAR(IGmDollNearestYaw(3.0f, -3.0f), 3.0f - 6.2831853f, 1e-5f);
    // 1.0 is already 0.2 from the current yaw, so no whole turn is added or taken away.
    EXPECT_NEAR(IGmDollNearestYaw(1.0f, 1.2f), 1.0f, 1e-6f);
}

// --- A recording composite and model --------------------------------------------------

HComposite const GM_DOLL_T_PLAYER = reinterpret_cast<HComposite>(uintptr_t{0x5100});
// These handles are bare numbers with no object behind them. The recording services compare or
// print them and never follow them, so a test that puts a real composite service back must bring a
// real composite as well.
HComposite const GM_DOLL_T_MONSTER = reinterpret_cast<HComposite>(uintptr_t{0x5200});
HModel const GM_DOLL_T_MODEL = reinterpret_cast<HModel>(uintptr_t{0x6100});

// The one model behind every doll of these tests. The fake services read and write it through the
// global below, so a change made for one doll is seen by the next one in the same test; SetUp puts
// the defaults back.
struct GmDollFakeModel {
    bool loaded = true;
    bool posed = true;
    // While this is false getBounds returns 0, and a preset with a computed field of view has to
    // fall back on the cylinder.
    bool bounds = false;
    // Heights are negative in z: the ground is 0 and a point above it has a z below 0.
    MathVec3 boundsPoint{0, 0, -50};
    float boundsRatio = 30;
    float scale = 1;
    float cylinderTop = 72, cylinderBottom = 0;
    // Key of a link point to its position and direction. A key that is absent makes getLinkPoint
    // answer false.
    std::map<uint32_t, std::pair<MathVec3, MathVec3>> links;
};
GmDollFakeModel s_gmDollFake;
// One line of text for each recorded service call, in call order. The expectations compare these
// lines literally, so a change of a format below changes the expected strings of many tests.
std::vector<std::string> s_gmDollCalls;
// What setAppearance answers: 1 says that the composite took the new word in place, 0 makes the
// doll create its composite again.
int s_gmDollAppearanceResult = 1;

// Sixteen characters are enough: "0x", at most eight digits and the terminator need eleven.
std::string GmDollHex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof(text), "0x%X", v);
    return text;
}
// The three fixed handles get names; another handle is printed as its low 32 bits in hex, which is
// how the pet's composite appears as "0x5300" in the agent doll's tests.
std::string GmDollName(const void* handle) {
    if (handle == GM_DOLL_T_PLAYER)
        return "player";
    if (handle == GM_DOLL_T_MONSTER)
        return "monster";
    if (handle == GM_DOLL_T_MODEL)
        return "model";
    return handle ? GmDollHex((uint32_t)(uintptr_t)handle) : "null";
}
void GmDollRecord(const std::string& line) {
    s_gmDollCalls.push_back(line);
}

// The table starts as a copy of the real one and then every entry is replaced, so no real service
// runs by default. An entry added to GmDollEnv later keeps its real function until it gets a
// recorder here. The entries are plain function pointers, so the lambdas can't capture and keep
// their state in the globals above.
GmDollEnv GmDollRecordingEnv() {
    GmDollEnv env = *GmDollRealEnv();
    env.createPlayer = [](uint32_t kind, uint32_t option, uint32_t appearance, HModel* model) {
        // The same handle comes back from each creation, so the handle can't show whether the
        // composite was made anew; tests count the "CreatePlayer" lines instead.
        GmDollRecord("CreatePlayer " + std::to_string(kind) + " " + std::to_string(option) + " " +
                     GmDollHex(appearance));
        *model = GM_DOLL_T_MODEL;
        return GM_DOLL_T_PLAYER;
    };
    env.setAppearance = [](HComposite c, uint32_t appearance) {
        GmDollRecord("SetAppearance " + GmDollName(c) + " " + GmDollHex(appearance));
        return s_gmDollAppearanceResult;
    };
    // Player and monster share the one fake model.
    env.getModel = [](HComposite) { return GM_DOLL_T_MODEL; };
    env.setVisibility = [](HComposite c, uint32_t setBase, uint32_t clearBase, uint32_t setItem, uint32_t clearItem) {
        GmDollRecord("Visibility " + GmDollName(c) + " " + GmDollHex(setBase) + " " + GmDollHex(clearBase) + " " +
                     GmDollHex(setItem) + " " + GmDollHex(clearItem));
    };
    env.setItem = [](HComposite c, uint32_t id, uint32_t color, uint32_t dye) {
        GmDollRecord("Item " + GmDollName(c) + " " + std::to_string(id) + " " + GmDollHex(color) + " " +
                     std::to_string(dye));
    };
    // Only the first word of the seven is recorded, which is enough to tell whose colours arrived;
    // a null cape prints as 0x0.
    env.setTabard = [](HComposite c, const uint32_t* cape, uint32_t id) {
        GmDollRecord("Tabard " + GmDollName(c) + " " + GmDollHex(cape ? cape[0] : 0) + " " + std::to_string(id));
    };
    env.setTeamColor = [](HComposite c, uint32_t id) {
        GmDollRecord("TeamColor " + GmDollName(c) + " " + std::to_string(id));
    };
    env.clearTabard = [](HComposite c) { GmDollRecord("ClearTabard " + GmDollName(c)); };
    // Records the item the doll holds for the slot at the time of the call, and the flags. The
    // dyes are not recorded.
    env.setSlot = [](HComposite c, HModel, const uint32_t* items, const uint32_t*, uint32_t slot, uint32_t flags) {
        GmDollRecord("Slot " + GmDollName(c) + " " + std::to_string(slot) + " " + std::to_string(items[slot]) + " " +
                     GmDollHex(flags));
    };
    // Ids from 1000 on count as unknown, which is why the tests use 5000 for an item that must be
    // dropped.
    env.itemKnown = [](uint32_t itemId) { return itemId < 1000; };
    // The duplicate is the same handle and nothing counts references; taking and giving back a
    // reference shows only as "Duplicate" and "Close" lines.
    env.duplicate = [](HComposite c) {
        GmDollRecord("Duplicate " + GmDollName(c));
        return c;
    };
    env.closeComposite = [](HComposite c) { GmDollRecord("Close " + GmDollName(c)); };
    env.closeModel = [](HModel) {};
    env.isLoaded = [](HModel) { return s_gmDollFake.loaded; };
    env.hasTransforms = [](HModel) { return s_gmDollFake.posed; };
    // Posing gives the model its transforms, so a draw that poses it changes what hasTransforms
    // answers from then on.
    env.pose = [](HModel) { s_gmDollFake.posed = true; };
    env.getScale = [](HModel) { return s_gmDollFake.scale; };
    // The scale is kept as well as recorded, so that getScale answers with what the doll has set.
    env.setScale = [](HModel, float scale) {
        s_gmDollFake.scale = scale;
        GmDollRecord("Scale " + std::to_string(scale));
    };
    // Cylinder 1 reaches half as high as the others, 36 instead of 72, so that a test result shows
    // which of them was used.
    env.getCylinder = [](HModel, uint32_t index, float* radius, float* top, float* bottom) {
        *radius = 36;
        *top = index == 1 ? s_gmDollFake.cylinderTop / 2 : s_gmDollFake.cylinderTop;
        *bottom = s_gmDollFake.cylinderBottom;
    };
    // On failure the outputs stay untouched and the answer is 0. The radius is unscaled: with 30
    // and a model scale of 2 the doll has to reach a half extent of 60.
    env.getBounds = [](HModel, uint32_t, MathVec3* centre, float* radius) {
        if (!s_gmDollFake.bounds)
            return 0;
        *centre = s_gmDollFake.boundsPoint;
        *radius = s_gmDollFake.boundsRatio;
        return 1;
    };
    // The outputs are written only when the key is known.
    env.getLinkPoint = [](HModel, uint32_t key, MathVec3* position, MathVec3* direction) {
        const auto it = s_gmDollFake.links.find(key);
        if (it == s_gmDollFake.links.end())
            return false;
        *position = it->second.first;
        *direction = it->second.second;
        return true;
    };
    env.setFade = [](HModel, uint8_t level) { GmDollRecord("Fade " + std::to_string(level)); };
    // The list of models is left empty; only the time step is recorded, with six decimals, as in
    // "Draw 0.060000".
    env.draw = [](HModel, float seconds, TArray<HGrModel>*) { GmDollRecord("Draw " + std::to_string(seconds)); };
    env.textureDetail = []() { return 0u; };
    // The two scene entries draw nothing, so these tests need no graphics device. The end records
    // whether the character or only the background was to be drawn.
    env.beginScene = [](GmDoll*) {};
    env.endScene = [](GmDoll*, bool character) { GmDollRecord(character ? "Scene character" : "Scene background"); };
    return env;
}
// The table is installed by address, so it has to outlive the dolls, and a test may replace single
// entries here after SetUp with effect on the next call.
GmDollEnv s_gmDollEnv;

// Runs the dolls on the root frame with the recording table installed. The order of SetUp and
// TearDown matters: the table goes in before a doll exists and comes out only after the last one
// is gone.
class GmDollTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal failure in the base only leaves the base's own SetUp, so this one has to stop by
        // itself before it uses a root frame that may not be there.
        if (HasFatalFailure())
            return;
        s_gmDollFake = GmDollFakeModel();
        // The link points the camera presets look up. The first carries presets 0 and 1, and a
        // test turns its direction to steer a preset that follows its point.
        s_gmDollFake.links[36543] = {{0, 0, -60}, {0, 1, 0}};
        s_gmDollFake.links[39456] = {{0, 0, -40}, {1, 0, 0}};
        s_gmDollFake.links[2393036] = {{0, 0, 0}, {0, 1, 0}};
        s_gmDollCalls.clear();
        s_gmDollAppearanceResult = 1;
        s_gmDollEnv = GmDollRecordingEnv();
        m_previousEnv = GmDollSetEnv(&s_gmDollEnv);
    }
    void TearDown() override {
        // The frames go while the recording table is still in place: a dying doll gives back its
        // handles through the table, and these made-up handles must not reach the real services.
        // Some tests destroy frames themselves, hence the validity check.
        for (uint32_t frame : m_frames)
            if (FrameIsValid(frame))
                FrameDestroy(frame);
        // With all frames gone a doll still counted was not destroyed with its frame.
        EXPECT_EQ(IGmDollGetLiveCount(), 0u);
        GmDollSetEnv(m_previousEnv);
        UiRootFrameTest::TearDown();
    }
    // The child code grows with the number of frames made so far, and destroyed frames stay in the
    // list, so two dolls under the root never share a code.
    uint32_t CreateDoll(uint32_t styles) {
        const uint32_t frame = FrameCreate(m_root, styles, 30 + (uint32_t)m_frames.size(), GmDollProc, nullptr, nullptr);
        m_frames.push_back(frame);
        return frame;
    }
    static GmDoll* Doll(uint32_t frame) { return IGmDollFromFrame(frame); }
    static GmDollView View(uint32_t frame) {
        GmDollView view{};
        IGmDollGetView(Doll(frame), &view);
        return view;
    }
    // For messages whose parameter is a word: the value travels in the pointer itself and is not
    // an address.
    static void Send(uint32_t frame, uint32_t msg, uint32_t value) {
        FrameSendMessage(frame, msg, (void*)(uintptr_t)value, nullptr);
    }
    // Turning by the mouse stays enabled and the cursor hidden; only the camera mode changes.
    static void SetMode(uint32_t frame, uint32_t mode) {
        GmDollMouse mouse = {1, 0, mode};
        FrameSendMessage(frame, GM_DOLL_MSG_MOUSE, &mouse, nullptr);
    }
    // With immediate set the view jumps to the preset; with 0 only the targets move and the draws
    // that follow close the gap.
    static void Camera(uint32_t frame, uint32_t mode, uint32_t immediate) {
        GmDollCamera camera = {mode, immediate};
        FrameSendMessage(frame, GM_DOLL_MSG_CAMERA, &camera, nullptr);
    }
    static void Equip(uint32_t frame, uint32_t slot, uint32_t item) {
        GmDollEquip equip = {item, slot, 0};
        FrameSendMessage(frame, GM_DOLL_MSG_EQUIP, &equip, nullptr);
    }
    // A doll showing a loaded player whose first draw is done.
    uint32_t ReadyDoll(uint32_t styles) {
        const uint32_t frame = CreateDoll(styles);
        Send(frame, GM_DOLL_MSG_APPEARANCE, 0x1234);
        // A draw of zero seconds gets the first draw over without moving any smoothed value.
        // Presets sent after it are applied at once, which the tests that read the view right
        // after sending rely on.
        IGmDollDraw(Doll(frame), 0);
        // What creation and the first draw called is dropped, so a test sees only the calls it
        // causes itself.
        s_gmDollCalls.clear();
        return frame;
    }
    // Returns the calls recorded so far and leaves the list empty, so each expectation covers the
    // calls since the previous one.
    static std::vector<std::string> Take() {
        std::vector<std::string> calls;
        calls.swap(s_gmDollCalls);
        return calls;
    }
    // Leaves the recorded list as it is. The prefix must stand at the start of the line, so
    // "Tabard" doesn't find "ClearTabard" lines.
    static std::vector<std::string> Matching(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& call : s_gmDollCalls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                out.push_back(call);
        return out;
    }
    std::vector<uint32_t> m_frames;
    const GmDollEnv* m_previousEnv = nullptr;
};

// --- Smoothing against the closed form ----------------------------------------------

TEST_F(GmDollTest, FieldOfViewYawZoomAndTargetFollowTheClosedForm) {
    // Each row gets a doll of its own. The branches below recognise by the row's numbers which
    // quantity it describes, so their order matters and a new row must land in the right one.
    for (const GmDollSmoothCase& c : GM_DOLL_SMOOTH_CASES) {
        const uint32_t frame = ReadyDoll(0);
        // The smoothing is run in steps of a sixtieth of a second: a row of 0.5 seconds is 30
        // draws.
        const int frames = (int)lroundf(c.seconds * 60);
        // Each quantity by a preset that moves it: preset 0 in mode 14
        // (field of view and target), preset 1 follows the link's direction
        // (yaw), preset 0 chosen in its own mode zooms in.
        float (*read)(const GmDollView&) = nullptr;
        if (c.smoothTime == 0.5f) {
            // The mode has to be set before the preset is sent, since a preset zooms in only when
            // it is the mode's own.
            SetMode(frame, 0);
            read = [](const GmDollView& v) { return v.zoom; };
            Camera(frame, 0, 0);
        } else if (c.goal > 3.0f) {
            // The direction (1, 0, 0) asks for the yaw pi, while a new doll starts at pi / 2. The
            // changed link stays for the later rows of this test.
            s_gmDollFake.links[36543].second = {1, 0, 0};
            read = [](const GmDollView& v) { return v.yaw; };
            Camera(frame, 1, 0);
        } else if (c.start < 0) {
            // The target rises to the preset's point, which is a negative z; this is how a
            // negative start marks these rows.
            read = [](const GmDollView& v) { return v.target.z; };
            Camera(frame, 0, 0);
        } else {
            read = [](const GmDollView& v) { return v.fov; };
            Camera(frame, 0, 0);
        }
        for (int i = 0; i < frames; ++i)
            IGmDollDraw(Doll(frame), 1.0f / 60);
        // The tolerance is 0.2 percent of the distance travelled, so rows with large and small
        // ranges are held to the same relative error.
        EXPECT_NEAR(read(View(frame)), c.value, 2e-3f * fabsf(c.goal - c.start))
            << c.smoothTime << " " << c.start << " -> " << c.goal << " after " << c.seconds;
        FrameDestroy(frame);
    }
}

// --- Camera presets ----------------------------------------------------------------------

TEST_F(GmDollTest, PresetSixZoomsInOnlyInItsOwnMode) {
    const struct {
        uint32_t mode;
        float zoom;
        float zoomAfter, zoomTargetAfter;
    } cases[] = {
        {6, 0.0f, 0.0f, 1.0f},     // its own mode: fully in
        {0, 0.5f, 0.5f, 0.5f},     // another mode: the zoom stays
        {0, 0.95f, 0.0f, 0.0f},    // above 0.9: back out
        {14, 0.5f, 0.5f, 0.0f},    // no mode: the preset's default view
    };
    for (const auto& c : cases) {
        const uint32_t frame = ReadyDoll(0);
        Camera(frame, 0, 1);  // a preset to fit, chosen with no mode: zoom 0
        // The wheel zooms only in a camera mode, so the case without a mode borrows mode 0 until
        // the zoom is set and gives it up below.
        SetMode(frame, c.mode == DOLL_CAMERA_NONE ? 0 : c.mode);
        FrameMsgMouse wheel = {};
        // The wheel's amount travels in the button field as a signed number. It zooms by 2 x
        // amount / 1000, so the factor 500 gives the wanted zoom: 0.95 is sent as 475.
        wheel.button = (uint32_t)(int32_t)lroundf(c.zoom * 500);
        IGmDollDeliver(frame, FRAME_MSG_MOUSE_WHEEL, &wheel);
        if (c.mode == DOLL_CAMERA_NONE)
            SetMode(frame, DOLL_CAMERA_NONE);
        // Leaving the mode must not change the zoom, or the cases would not start from the value
        // they name.
        ASSERT_NEAR(View(frame).zoom, c.zoom, 1e-5f) << c.mode;
        // Sent without immediate, so the zoom and its target can differ: from 0.5 with no mode the
        // target drops to 0 and the zoom is still 0.5. From 0.95 in mode 0 both are 0 at once.
        Camera(frame, 6, 0);
        EXPECT_NEAR(View(frame).zoom, c.zoomAfter, 1e-5f) << c.mode << " " << c.zoom;
        EXPECT_NEAR(View(frame).zoomTarget, c.zoomTargetAfter, 1e-5f) << c.mode << " " << c.zoom;
        FrameDestroy(frame);
    }
}

TEST_F(GmDollTest, ComputedAndNarrowFieldsOfView) {
    // Preset 3 computes: with bounds from the scale and the ratio, without
    // from the cylinder's top and the point's height.
    const struct {
        bool bounds;
        float scale;
        float want;
    } cases[] = {
        {true, 1.0f, 2 * atan2f(30.0f, 110)},
        {true, 2.0f, 2 * atan2f(60.0f, 110)},
        {false, 1.0f, 2 * atan2f(0.7f * fabsf(72 - (-40.1f)), 110)},
        {true, 0.01f, GM_DOLL_FOV_NARROW},
    };
    for (const auto& c : cases) {
        const uint32_t frame = ReadyDoll(0);
        // The model is changed before the preset is sent because the field of view is computed
        // when the preset is applied.
        s_gmDollFake.bounds = c.bounds;
        s_gmDollFake.scale = c.scale;
        Camera(frame, 3, 1);
        EXPECT_NEAR(View(frame).fov, c.want, 1e-5f) << c.bounds << " " << c.scale;
        FrameDestroy(frame);
    }
    // A narrow doll uses ten degrees for every preset.
    const uint32_t frame = CreateDoll(0);
    // The message takes the address of a handle, not the handle itself.
    HComposite monster = GM_DOLL_T_MONSTER;
    FrameSendMessage(frame, GM_DOLL_MSG_MONSTER_NARROW, &monster, nullptr);
    IGmDollDraw(Doll(frame), 0);
    // The loop runs over the presets with a fixed field of view and those with a computed one,
    // since being narrow overrides both.
    for (uint32_t mode = 0; mode < DOLL_CAMERA_PRESETS; ++mode) {
        Camera(frame, mode, 1);
        EXPECT_FLOAT_EQ(View(frame).fov, GM_DOLL_FOV_NARROW) << mode;
    }
}

TEST_F(GmDollTest, APresetChosenBeforeTheModelLoadsWaitsForTheFirstDrawAfter) {
    // The model must be unloaded before the doll is made; ReadyDoll is of no use here, as its draw
    // would count as the first.
    s_gmDollFake.loaded = false;
    s_gmDollFake.posed = false;
    const uint32_t frame = CreateDoll(0);
    Send(frame, GM_DOLL_MSG_APPEARANCE, 0x1234);
    Camera(frame, 0, 1);
    IGmDollDraw(Doll(frame), 0.1f);
    // The preset is remembered but leaves no trace in the view: the field of view is still the
    // default.
    EXPECT_EQ(View(frame).pendingPreset, 0u);
    EXPECT_EQ(View(frame).presetApplied, DOLL_CAMERA_NONE);
    EXPECT_FLOAT_EQ(View(frame).fov, GM_DOLL_FOV_DEFAULT);
    // Loaded, but the first draw poses it: the preset waits for the one after.
    s_gmDollFake.loaded = true;
    // This draw finds the model loaded but without transforms. Link points can't be placed yet, so
    // the preset stays pending for one more draw.
    IGmDollDraw(Doll(frame), 0.1f);
    EXPECT_EQ(View(frame).presetApplied, DOLL_CAMERA_NONE);
    s_gmDollFake.posed = true;
    IGmDollDraw(Doll(frame), 0.1f);
    EXPECT_EQ(View(frame).presetApplied, 0u);
    EXPECT_EQ(View(frame).pendingPreset, DOLL_CAMERA_NONE);
    EXPECT_FLOAT_EQ(View(frame).fov, 0.22f);  // immediate: at once
    // The preset's height is added upwards, which is towards negative z: the point at -60 and a
    // height of 8.7 make -68.7.
    EXPECT_NEAR(View(frame).target.z, -60 - 8.7f, 1e-4f);
}

TEST_F(GmDollTest, AFollowingPresetTurnsTheShortWayRound) {
    // Turned far by the mouse (three whole turns and a bit), then preset 1
    // follows its point's direction (1, 0, 0): the angle pi, 2 pi x 3 +
    // 1.57 away unreduced, 1.57 away after the reduction.
    const uint32_t frame = ReadyDoll(0);
    s_gmDollFake.links[36543].second = {1, 0, 0};
    FrameMsgMouse motion = {};
    // The yaw changes by -x / 500, so this turns by 18.85 from the start at pi / 2, to about
    // 20.42.
    motion.x = -9425;  // + 18.85 rad
    IGmDollDeliver(frame, FRAME_MSG_MOUSE_MOTION, &motion);
    const float turned = View(frame).yaw;
    ASSERT_GT(turned, 20.0f);
    Camera(frame, 1, 0);
    const GmDollView view = View(frame);
    // Three whole turns, 18.85, are taken from the yaw itself, leaving about 1.57. The view is the
    // same, but the way to the target is now less than half a turn.
    EXPECT_NEAR(view.yaw, fmodf(turned, 6.2831853f), 1e-4f);
    EXPECT_LT(fabsf(view.yawTarget - view.yaw), 3.1415927f);
    // Four turns are added first because fmodf keeps the sign of its argument; a target of pi and
    // one of -pi both come out as pi.
    EXPECT_NEAR(fmodf(view.yawTarget + 6.2831853f * 4, 6.2831853f), 3.1415927f, 1e-4f);
}

TEST_F(GmDollTest, TurningAndZoomingByTheMouse) {
    const uint32_t frame = ReadyDoll(0);
    const float yaw = View(frame).yaw;
    FrameMsgMouse motion = {};
    // 500 units make one radian, and moving to positive x lowers the yaw.
    motion.x = 500;
    IGmDollDeliver(frame, FRAME_MSG_MOUSE_MOTION, &motion);
    EXPECT_NEAR(View(frame).yaw, yaw - 1, 1e-5f);
    // The target moves with the yaw, or the next draw would start to smooth the doll back to where
    // it was.
    EXPECT_NEAR(View(frame).yawTarget, yaw - 1, 1e-5f);
    // Flag bit 1 keeps the yaw; outside a camera mode nothing zooms.
    motion.doubleClick = 2;
    // A vertical move would zoom in a camera mode; here it has to leave the zoom at 0.
    motion.y = 300;
    IGmDollDeliver(frame, FRAME_MSG_MOUSE_MOTION, &motion);
    EXPECT_NEAR(View(frame).yaw, yaw - 1, 1e-5f);
    EXPECT_EQ(View(frame).zoom, 0.0f);
    FrameMsgMouse wheel = {};
    wheel.button = 400;
    IGmDollDeliver(frame, FRAME_MSG_MOUSE_WHEEL, &wheel);
    EXPECT_EQ(View(frame).zoom, 0.0f);
    // In a camera mode the wheel zooms by twice its value / 1000, within 0..1.
    SetMode(frame, 0);
    const struct {
        int32_t wheel;
        float zoom;
    } steps[] = {{100, 0.2f}, {400, 1.0f}, {-250, 0.5f}, {-2000, 0.0f}};
    for (const auto& step : steps) {
        // The steps build on each other: 0.2, then 0.2 + 0.8 = 1, then 1 - 0.5 = 0.5, and 0.5 - 4
        // is cut off at 0.
        wheel.button = (uint32_t)step.wheel;
        IGmDollDeliver(frame, FRAME_MSG_MOUSE_WHEEL, &wheel);
        EXPECT_NEAR(View(frame).zoom, step.zoom, 1e-5f) << step.wheel;
        EXPECT_NEAR(View(frame).zoomTarget, step.zoom, 1e-5f) << step.wheel;
    }
    motion = {};
    // A vertical move zooms at the wheel's rate: 2 x 250 / 1000 = 0.5 from the 0 the last step
    // left.
    motion.y = 250;
    IGmDollDeliver(frame, FRAME_MSG_MOUSE_MOTION, &motion);
    EXPECT_NEAR(View(frame).zoom, 0.5f, 1e-5f);
}

// --- Equipment -------------------------------------------------------------------------

TEST_F(GmDollTest, EquipmentSlotsFlagsMonstersAndStyles) {
    const uint32_t frame = ReadyDoll(0);
    Equip(frame, 2, 12);
    // The recorded line reads composite, slot, item, flags.
    EXPECT_EQ(Take(), (std::vector<std::string>{"Slot player 2 12 0x0"}));
    // Flag bits 1-3 hide slots 4, 7 and 8 through the slot call.
    GmDollFlags flags = {0xE, 0xE};
    // The mask names the flags to change and the value gives their new state. Only the three slots
    // concerned are dressed again, and the slot call gets a flag word of its own, 0xD, which is
    // not the doll's 0xE.
    FrameSendMessage(frame, GM_DOLL_MSG_FLAGS, &flags, nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Slot player 4 0 0xD", "Slot player 7 0 0xD",
                                                "Slot player 8 0 0xD"}));
    // Bit 0 alone: the composite's own colours.
    flags = {0x1, 0x1};
    // The mask leaves the three hiding flags as they were, so no slot is dressed again.
    FrameSendMessage(frame, GM_DOLL_MSG_FLAGS, &flags, nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"ClearTabard player"}));

    // A monster keeps only the weapon slots.
    Equip(frame, 0, 10);
    Take();
    HComposite monster = GM_DOLL_T_MONSTER;
    FrameSendMessage(frame, GM_DOLL_MSG_MONSTER, &monster, nullptr);
    // Slot 0 survives the change to a monster and slot 2 is emptied; slot 3, sent while the
    // monster shows, is refused and not stored for later.
    EXPECT_EQ(IGmDollGetItem(Doll(frame), 0), 10u);
    EXPECT_EQ(IGmDollGetItem(Doll(frame), 2), 0u);
    Equip(frame, 3, 13);
    EXPECT_EQ(IGmDollGetItem(Doll(frame), 3), 0u);
    EXPECT_EQ(IGmDollGetComposite(Doll(frame)), GM_DOLL_T_MONSTER);
    // Back to the player composite.
    Take();
    // A null parameter takes the monster away. The player composite is then made anew from the
    // appearance word the doll has kept, 0x1234.
    FrameSendMessage(frame, GM_DOLL_MSG_MONSTER, nullptr, nullptr);
    EXPECT_EQ(IGmDollGetComposite(Doll(frame)), GM_DOLL_T_PLAYER);
    EXPECT_EQ(Matching("CreatePlayer"), (std::vector<std::string>{"CreatePlayer 6 0 0x1234"}));

    // Style 0x20000 ignores equipment.
    const uint32_t fixed = ReadyDoll(DOLL_STYLE_NO_EQUIP);
    Equip(fixed, 2, 12);
    // The message is dropped before it reaches the composite and before the item is stored.
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(IGmDollGetItem(Doll(fixed), 2), 0u);
    // Applying every slot drops the items the item client does not know.
    const uint32_t unknown = ReadyDoll(0);
    Equip(unknown, 3, 5000);
    Equip(unknown, 5, 15);
    // This time the parameter is a valid address holding a null handle, where the earlier message
    // passed a null address.
    HComposite none = nullptr;
    FrameSendMessage(unknown, GM_DOLL_MSG_MONSTER, &monster, nullptr);
    FrameSendMessage(unknown, GM_DOLL_MSG_MONSTER, &none, nullptr);
    EXPECT_EQ(IGmDollGetItem(Doll(unknown), 3), 0u);
    EXPECT_EQ(IGmDollGetItem(Doll(unknown), 0), 0u);
    Take();
    // An out-of-range slot is ignored.
    Equip(unknown, 9, 12);
    EXPECT_TRUE(Take().empty());
}

TEST_F(GmDollTest, AppearanceItemModelsAndPartMask) {
    const uint32_t frame = CreateDoll(DOLL_STYLE_OPTION | DOLL_STYLE_KIND_ALT);
    // An appearance word of 0 is replaced by the default 0x100000. The two styles show in the same
    // call as kind 7 and option 1.
    Send(frame, GM_DOLL_MSG_APPEARANCE, 0);
    EXPECT_EQ(Matching("CreatePlayer"), (std::vector<std::string>{"CreatePlayer 7 1 0x100000"}));
    Take();
    // A word the composite takes in place; one it cannot makes it again.
    Send(frame, GM_DOLL_MSG_APPEARANCE, 0x1238);
    EXPECT_EQ(Take(), (std::vector<std::string>{"SetAppearance player 0x1238"}));
    s_gmDollAppearanceResult = 0;
    // The composite now refuses the word, so the doll must make a new one with it instead of
    // keeping the old look.
    Send(frame, GM_DOLL_MSG_APPEARANCE, 0x2238);
    EXPECT_EQ(Matching("CreatePlayer"), (std::vector<std::string>{"CreatePlayer 7 1 0x2238"}));
    Take();
    // Item models below 3803 only.
    GmDollItemModel item = {3802, 1, 0xFF00FF};
    // The limit itself is excluded: 3802 goes through and 3803 leaves no line. The recorded order
    // is id, colour, option.
    FrameSendMessage(frame, GM_DOLL_MSG_ITEM_MODEL, &item, nullptr);
    item.compositeId = 3803;
    FrameSendMessage(frame, GM_DOLL_MSG_ITEM_MODEL, &item, nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Item player 3802 0xFF00FF 1"}));
    // Part masks show every part but the masked ones.
    Send(frame, GM_DOLL_MSG_PART_MASK, 0x8F);
    // The same mask again changes nothing and must not reach the composite, so one line is
    // expected. The shown parts are the complement: ~0x8F is 0xFFFFFF70.
    Send(frame, GM_DOLL_MSG_PART_MASK, 0x8F);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Visibility player 0xFFFFFF70 0xFFFFFFFF 0xFFFFFF70 0xFFFFFFFF"}));
    // With -1 only the background is drawn.
    IGmDollDraw(Doll(frame), 0.05f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Draw 0.050000", "Scene character"}));
    Send(frame, GM_DOLL_MSG_PART_MASK, ~0u);
    Take();
    // Neither the model's draw nor the character is called for when all parts are hidden, but the
    // scene still ends so that the background appears.
    IGmDollDraw(Doll(frame), 0.05f);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Scene background"}));
}

TEST_F(GmDollTest, StartDelayFadeAndBackground) {
    const uint32_t frame = ReadyDoll(DOLL_STYLE_BACKGROUND);
    // The delay uses up whole draws: 0.1 - 0.06 leaves 0.04, the second draw ends it, and only the
    // third passes its time on. The 0.02 left over from the second draw is lost, so the animation
    // starts at its first frame.
    float delay = 0.1f;
    FrameSendMessage(frame, GM_DOLL_MSG_START_DELAY, &delay, nullptr);
    IGmDollDraw(Doll(frame), 0.06f);
    IGmDollDraw(Doll(frame), 0.06f);
    IGmDollDraw(Doll(frame), 0.06f);
    EXPECT_EQ(Matching("Draw"), (std::vector<std::string>{"Draw 0.000000", "Draw 0.000000", "Draw 0.060000"}));
    Take();
    GmDollBackgroundColor color = {0x80FF8000, 1};
    FrameSendMessage(frame, GM_DOLL_MSG_BACKGROUND, &color, nullptr);
    // The model's level is 0.5 x 255 = 127.5 cut down to 127. The background takes the same fade
    // as its alpha, so exactly 0.5 is expected below and not the 0x80 of the colour, which would
    // be 0.502.
    float fade = 0.5f;
    FrameSendMessage(frame, GM_DOLL_MSG_FADE, &fade, nullptr);
    EXPECT_EQ(Take(), (std::vector<std::string>{"Fade 127"}));
    float rgb[3], alpha = 0, scroll = 0;
    ASSERT_TRUE(IGmDollGetBackground(Doll(frame), rgb, &alpha, &scroll));
    EXPECT_EQ(std::vector<float>(rgb, rgb + 3), (std::vector<float>{1.0f, 128 / 255.0f, 0.0f}));
    EXPECT_EQ(alpha, 0.5f);
    // The background scrolls by a tenth a second, so 5 seconds give 0.5.
    IGmDollDraw(Doll(frame), 5.0f);
    ASSERT_TRUE(IGmDollGetBackground(Doll(frame), rgb, &alpha, &scroll));
    EXPECT_NEAR(scroll, 0.5f, 1e-6f);
}

// Uses the real slot call and reads the result from the composite, since a recorded call could not
// show what happens to the other hand. Engine assertions arrive as exceptions and are turned into
// a test failure with their place.
TEST_F(GmDollTest, TheTwoHandedMainHandEmptiesTheOffHandOnTheComposite) {
  try {
    // The real slot call on a monster composite of a file the archive lacks.
    const UiCharModelTestHooks hooks = {[](HModel, uint32_t, uint32_t* count, uint32_t* start) { *count = *start = 0; },
                                        [](HModel, uint32_t, uint32_t) {}};
    // The hooks ignore the model handle they are given. The doll's model is still the made-up one,
    // so the real slot call must not get as far as a real model with it.
    UiCharModelSetTestHooks(&hooks);
    const ItemCliTestHooks itemHooks = {[](uint32_t, const uint32_t*, uint32_t) {}};
    ItemCliSetTestHooks(&itemHooks);
    bool existed = false;
    // Item 21 is the two-handed one; 22 and 23 differ from it by lacking that flag.
    ASSERT_TRUE(ItemCliItemSetBasic(21, 5021, 2, 0, 0, 0, 0, ITEM_FLAG_TWO_HANDED, 0, &existed));
    ASSERT_TRUE(ItemCliItemSetBasic(22, 5022, 2, 0, 0, 0, 0, 0, 0, &existed));
    ASSERT_TRUE(ItemCliItemSetBasic(23, 5023, 2, 0, 0, 0, 0, 0, 0, &existed));
    const float origin[3] = {0, 0, 0};
    static HComposite s_composite;
    s_composite = CompositeCreateMonster(0x75000, 0, origin, nullptr, nullptr);
    // The services that handle the composite and its items become real, because the composite now
    // is; the model services stay fake.
    s_gmDollEnv.setSlot = GmDollRealEnv()->setSlot;
    s_gmDollEnv.itemKnown = GmDollRealEnv()->itemKnown;
    s_gmDollEnv.duplicate = GmDollRealEnv()->duplicate;
    s_gmDollEnv.closeComposite = GmDollRealEnv()->closeComposite;
    const uint32_t frame = CreateDoll(0);
    FrameSendMessage(frame, GM_DOLL_MSG_MONSTER, &s_composite, nullptr);
    // Slot 1 is filled first. The one-handed 23 in slot 0 leaves it alone, and the two-handed 21
    // in the same slot then empties it.
    Equip(frame, 1, 22);
    Equip(frame, 0, 23);
    EXPECT_EQ(CompositeGetSlotItem(s_composite, 0), 23u);
    EXPECT_EQ(CompositeGetSlotItem(s_composite, 1), 22u);
    Equip(frame, 0, 21);
    EXPECT_EQ(CompositeGetSlotItem(s_composite, 0), 21u);
    EXPECT_EQ(CompositeGetSlotItem(s_composite, 1), 0u);
    // The doll goes first and releases its own duplicate; the handle closed next is the test's.
    // The hooks are locals of this test, so they have to be uninstalled before it returns.
    FrameDestroy(frame);
    HandleClose(s_composite);
    ItemCliReset();
    ItemCliSetTestHooks(nullptr);
    UiCharModelSetTestHooks(nullptr);
  } catch (const vhtest::AssertionFailure& failure) {
    FAIL() << failure.expression << " " << failure.path << ":" << failure.line;
  }
}

// --- Agent doll ---------------------------------------------------------------------------

constexpr uint32_t GM_DOLL_T_CONTROLLED = 50;
// The agent ids each take a different path through the fake world: the own character, another
// player, a hero, a pet, and an agent that has only the composite of its view.
constexpr uint32_t GM_DOLL_T_PLAYER_AGENT = 51;
constexpr uint32_t GM_DOLL_T_HERO_AGENT = 52;
constexpr uint32_t GM_DOLL_T_PET_AGENT = 53;
constexpr uint32_t GM_DOLL_T_OTHER_AGENT = 54;
constexpr uint32_t GM_DOLL_T_INVENTORY = 700;
constexpr uint32_t GM_DOLL_T_HERO_INVENTORY = 701;

// The answers a test may change. The fake world reads them at each call, so a change takes effect
// without installing the table again. Hero 3 is an ordinary one; the narrow view belongs to hero
// 16.
struct GmDollWorldState {
    uint32_t hero = 3;
    uint32_t withdraw = 0;
    uint32_t features = 0;
    uint32_t mapKind = MISSION_CLI_MAP_OUTPOST;
    uint32_t mapFlags = 0;
    uint32_t cape[DOLL_TEAM_COLOR_WORDS] = {0xCA9E, 1, 2, 3, 4, 5, 6};
    bool hasCape = true;
    // The key is unique while the slots stay below 16: inventory 700 with slot 3 is 11203.
    std::map<uint32_t, uint32_t> equipped;  // inventory * 16 + slot -> item
};
GmDollWorldState s_gmDollWorld;

// The table starts out empty, so an entry without an answer here is a null pointer; a question
// added to GmAgentDollWorld needs one too.
GmAgentDollWorld GmDollFakeWorld() {
    GmAgentDollWorld w{};
    w.controlledAgent = []() { return GM_DOLL_T_CONTROLLED; };
    w.agentAppearance = [](uint32_t agent) {
        return agent == GM_DOLL_T_PLAYER_AGENT || agent == GM_DOLL_T_CONTROLLED ? 0x5555u : 0u;
    };
    w.equipItem = [](uint32_t, uint32_t piece) {
        // Low half id, high half option: 0x00020101 is composite item 257 with option 2. The
        // second word has no id, and the fourth has an option but no id; both have to count as an
        // empty piece.
        const uint32_t words[5] = {0x00020101, 0, 0x00000103, 0x00010000, 0x00000105};
        return words[piece];
    };
    // A colour of its own for each piece shows that item and colour are taken from the same one.
    w.equipColor = [](uint32_t, uint32_t piece) { return 0xC0 + piece; };
    // Differs from the word agentAppearance gives, so the recorded calls show which of the two was
    // asked for the controlled agent.
    w.controlledAppearance = []() { return 0x7777u; };
    w.heroOf = [](uint32_t agent) { return agent == GM_DOLL_T_HERO_AGENT ? s_gmDollWorld.hero : 0u; };
    w.heroComposite = [](uint32_t) { return GM_DOLL_T_MONSTER; };
    w.petComposite = [](uint32_t agent) {
        return agent == GM_DOLL_T_PET_AGENT ? reinterpret_cast<HComposite>(uintptr_t{0x5300}) : nullptr;
    };
    w.agentComposite = [](uint32_t agent) {
        return agent == GM_DOLL_T_OTHER_AGENT ? reinterpret_cast<HComposite>(uintptr_t{0x5400}) : nullptr;
    };
    // Only the controlled agent and the hero own an inventory; for the others 0 means that they
    // can take no item.
    w.agentInventory = [](uint32_t agent) {
        return agent == GM_DOLL_T_CONTROLLED ? GM_DOLL_T_INVENTORY
               : agent == GM_DOLL_T_HERO_AGENT ? GM_DOLL_T_HERO_INVENTORY
                                                : 0u;
    };
    w.equipGetItem = [](uint32_t inventory, uint32_t slot) {
        const auto it = s_gmDollWorld.equipped.find(inventory * 16 + slot);
        return it == s_gmDollWorld.equipped.end() ? 0u : it->second;
    };
    // The same limit as itemKnown in the recording table, so the agent doll and its doll agree on
    // which items exist.
    w.itemValid = [](uint32_t item) { return item < 1000; };
    w.itemCanEquip = [](uint32_t item) { return item != 99; };
    // Items 1-9 go in the hands, the others on the body.
    w.itemEquipMask = [](uint32_t item) { return item < 10 ? 0x1u : 0x4u; };
    w.withdrawLimit = []() { return s_gmDollWorld.withdraw; };
    w.featureFlags = []() { return s_gmDollWorld.features; };
    w.mapKind = []() { return s_gmDollWorld.mapKind; };
    w.mapFlags = []() { return s_gmDollWorld.mapFlags; };
    // The cast is needed: without it the lambda would return a pointer to non-const words and
    // could not be stored in the table's entry.
    w.ownCape = []() { return s_gmDollWorld.hasCape ? (const uint32_t*)s_gmDollWorld.cape : nullptr; };
    w.agentName = [](uint32_t) { return (const wchar_t*)L"Name"; };
    w.closeComposite = [](HComposite) {};
    return w;
}
GmAgentDollWorld s_gmDollFakeWorld;

std::vector<std::vector<uint32_t>> s_gmDollDrops;
// Stands in for whoever handles the drop and copies the two words out, since they belong to the
// sender.
int GmDollDropListenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == GM_AGENT_DOLL_MSG_ITEM_DROPPED) {
        const uint32_t* words = static_cast<const uint32_t*>(param);
        s_gmDollDrops.push_back({words[0], words[1]});
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

std::vector<std::pair<uint32_t, float>> s_gmDollNotices;
// Keeps only the notifications above the frame system's own range. The mouse x is stored to show
// that the original record was passed up; -1 means that there was none.
int GmDollHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        if (notify.notifyId >= FRAME_NOTIFY_EX) {
            const auto* mouse = static_cast<const FrameMsgMouse*>(notify.param);
            s_gmDollNotices.push_back({notify.notifyId, mouse ? mouse->x : -1.0f});
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

class GmAgentDollTest : public GmDollTest {
protected:
    void SetUp() override {
        GmDollTest::SetUp();
        if (HasFatalFailure())
            return;
        s_gmDollWorld = GmDollWorldState();
        s_gmDollFakeWorld = GmDollFakeWorld();
        m_previousWorld = GmAgentDollSetWorld(&s_gmDollFakeWorld);
        s_gmDollDrops.clear();
    }
    void TearDown() override {
        GmAgentDollSetWorld(m_previousWorld);
        GmDollTest::TearDown();
    }
    // Codes from 60 on keep the agent dolls apart from the plain dolls, which start at 30.
    uint32_t CreateAgentDoll(uint32_t styles) {
        const uint32_t frame =
            FrameCreate(m_root, styles, 60 + (uint32_t)m_frames.size(), GmAgentDollProc, nullptr, nullptr);
        m_frames.push_back(frame);
        return frame;
    }
    static uint32_t DollOf(uint32_t agentDoll) { return FrameGetChild(agentDoll, GM_AGENT_DOLL_CHILD_DOLL); }
    static uint32_t Query(uint32_t agentDoll, uint32_t type, uint32_t item) {
        // The result starts at 0, so a procedure that leaves it alone and one that refuses look
        // the same.
        uint32_t result = 0;
        FrameMsgDrag drag = {};
        drag.dragType = type;
        drag.data = &item;
        drag.result = &result;
        IGmAgentDollDeliver(agentDoll, FRAME_MSG_DRAG_QUERY, &drag);
        return result;
    }
    const GmAgentDollWorld* m_previousWorld = nullptr;
};

TEST_F(GmAgentDollTest, AHeroRefusesArmourAndTakesWeaponsStorageGoldOnlyWhenItCanBeWithdrawn) {
    const uint32_t frame = CreateAgentDoll(0);
    EXPECT_EQ(Query(frame, GM_AGENT_DOLL_DRAG_ITEM, 5), 0u);  // no agent yet
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_HERO_AGENT);
    EXPECT_EQ(Query(frame, GM_AGENT_DOLL_DRAG_ITEM, 5), (uint32_t)GM_AGENT_DOLL_DROP_ITEM);
    // Item 50 goes on the body, which a hero refuses; the controlled agent takes the same item
    // below.
    EXPECT_EQ(Query(frame, GM_AGENT_DOLL_DRAG_ITEM, 50), 0u);
    EXPECT_EQ(Query(frame, GM_AGENT_DOLL_DRAG_ITEM, 99), 0u);  // cannot be equipped
    s_gmDollWorld.withdraw = 500;
    // There is gold to withdraw here, so the refusal can only come from the agent.
    EXPECT_EQ(Query(frame, GM_AGENT_DOLL_DRAG_STORAGE_GOLD, 0), 0u);  // not the controlled agent
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_CONTROLLED);
    EXPECT_EQ(Query(frame, GM_AGENT_DOLL_DRAG_ITEM, 50), (uint32_t)GM_AGENT_DOLL_DROP_ITEM);
    EXPECT_EQ(Query(frame, GM_AGENT_DOLL_DRAG_STORAGE_GOLD, 0), (uint32_t)GM_AGENT_DOLL_DROP_GOLD);
    s_gmDollWorld.withdraw = 0;
    EXPECT_EQ(Query(frame, GM_AGENT_DOLL_DRAG_STORAGE_GOLD, 0), 0u);
    // An agent without an inventory takes no item.
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_OTHER_AGENT);
    EXPECT_EQ(Query(frame, GM_AGENT_DOLL_DRAG_ITEM, 5), 0u);
}

TEST_F(GmAgentDollTest, ADropBroadcastsTheItemAndTheAgent) {
    const uint32_t listener = FrameCreate(m_root, 0, 90, GmDollDropListenerProc, nullptr, nullptr);
    m_frames.push_back(listener);
    // The broadcast reaches registered frames only; without this the list would stay empty.
    FrameRegisterBroadcast(listener, GM_AGENT_DOLL_MSG_ITEM_DROPPED);
    const uint32_t frame = CreateAgentDoll(0);
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_HERO_AGENT);
    // The drop is delivered without a query before it, so it has to judge the item itself: the
    // hero takes 7, while 50 is body armour and must not be broadcast.
    for (uint32_t item : {7u, 50u}) {
        uint32_t result = 0;
        FrameMsgDrag drag = {};
        drag.dragType = GM_AGENT_DOLL_DRAG_ITEM;
        drag.data = &item;
        drag.result = &result;
        IGmAgentDollDeliver(frame, FRAME_MSG_DROP, &drag);
    }
    EXPECT_EQ(s_gmDollDrops, (std::vector<std::vector<uint32_t>>{{7, GM_DOLL_T_HERO_AGENT}}));
}

TEST_F(GmAgentDollTest, TheControlledCharactersFlagsByMap) {
    // A feature bit that is set shows what is otherwise hidden. Outposts go by the bits of 0xAA
    // and game maps by those of 0x55, so 0x08 in the one and 0x04 on the other clear just flag 2
    // and give 0xD. Map flag 0x40000 hides slots 7 and 8 on a game map whatever the features say,
    // unless 0x40000000 is set too. Team colours keep flag 1 clear.
    const struct {
        uint32_t features, mapKind, mapFlags;
        bool teamColors;
        uint32_t want;
    } cases[] = {
        {0x00, MISSION_CLI_MAP_OUTPOST, 0, false, 0xF},
        {0xAA, MISSION_CLI_MAP_OUTPOST, 0, false, 0x0},
        {0x55, MISSION_CLI_MAP_OUTPOST, 0, false, 0xF},
        {0x08, MISSION_CLI_MAP_OUTPOST, 0, false, 0xD},
        {0x55, MISSION_CLI_MAP_GAME, 0, false, 0x0},
        {0x04, MISSION_CLI_MAP_GAME, 0, false, 0xD},
        {0x55, MISSION_CLI_MAP_GAME, 0x40000, false, 0xC},
        {0x55, MISSION_CLI_MAP_GAME, 0x40040000, false, 0x0},
        {0x00, MISSION_CLI_MAP_NONE, 0x40000, false, 0x0},
        {0x00, MISSION_CLI_MAP_OUTPOST, 0, true, 0xE},
        {0xFF, MISSION_CLI_MAP_NONE, 0, true, 0xC},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IGmAgentDollControlledFlags(c.features, c.mapKind, c.mapFlags, c.teamColors), c.want)
            << GmDollHex(c.features) << " " << c.mapKind << " " << GmDollHex(c.mapFlags);
    // Through the doll: a game map hiding slots 7 and 8, other agents none.
    s_gmDollWorld.features = 0x55;
    s_gmDollWorld.mapKind = MISSION_CLI_MAP_GAME;
    s_gmDollWorld.mapFlags = 0x40000;
    const uint32_t frame = CreateAgentDoll(0);
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_CONTROLLED);
    EXPECT_EQ(IGmDollGetFlags(Doll(DollOf(frame))), 0xCu);
    // The flags left by the controlled agent have to be cleared when the doll changes to someone
    // else.
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_PLAYER_AGENT);
    EXPECT_EQ(IGmDollGetFlags(Doll(DollOf(frame))), 0x0u);
}

TEST_F(GmAgentDollTest, EachAppearancePathAsCompositeCalls) {
    const uint32_t frame = CreateAgentDoll(0);
    s_gmDollWorld.equipped[GM_DOLL_T_INVENTORY * 16 + 0] = 5;
    s_gmDollWorld.equipped[GM_DOLL_T_INVENTORY * 16 + 3] = 30;
    s_gmDollWorld.equipped[GM_DOLL_T_INVENTORY * 16 + 4] = 5000;  // unknown to the item client
    s_gmDollWorld.equipped[GM_DOLL_T_HERO_INVENTORY * 16 + 6] = 60;
    // The controlled agent: its composite summary's word, its guild's cape;
    // only the hands from the inventory (it has a word of its own).
    // (The first doll message, emptying slot 0, makes the default player;
    // message 74 without a composite releases it.)
    Take();
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_CONTROLLED);
    EXPECT_EQ(Matching("CreatePlayer"),
              (std::vector<std::string>{"CreatePlayer 6 0 0x100000", "CreatePlayer 6 0 0x7777"}));
    // The last line counts, because the cape may be set more than once on the way.
    EXPECT_EQ(Matching("Tabard").back(), "Tabard player 0xCA9E 0");
    EXPECT_EQ(IGmDollGetItem(Doll(DollOf(frame)), 0), 5u);
    EXPECT_EQ(IGmDollGetItem(Doll(DollOf(frame)), 3), 0u);
    // Another player: its word and its visible pieces (message 83).
    Take();
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_PLAYER_AGENT);
    // Only one creation here, since the doll already has a player composite or drops it before the
    // word arrives; the default player doesn't come back.
    EXPECT_EQ(Matching("CreatePlayer"), (std::vector<std::string>{"CreatePlayer 6 0 0x5555"}));
    // Pieces 1 and 3 have no id and are left out. The option is handed on as the last value, 2 for
    // the first piece.
    EXPECT_EQ(Matching("Item"), (std::vector<std::string>{"Item player 257 0xC0 2", "Item player 259 0xC2 0",
                                                          "Item player 261 0xC4 0"}));
    // The cape is the controlled player's own guild's and must not be put on another player.
    EXPECT_EQ(Matching("Tabard"), (std::vector<std::string>{}));
    // A hero: its monster composite, narrow for hero 16; all nine slots.
    Take();
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_HERO_AGENT);
    EXPECT_EQ(Matching("Duplicate"), (std::vector<std::string>{"Duplicate monster"}));
    EXPECT_EQ(IGmDollGetComposite(Doll(DollOf(frame))), GM_DOLL_T_MONSTER);
    EXPECT_FALSE(View(DollOf(frame)).narrow);
    EXPECT_EQ(IGmDollGetItem(Doll(DollOf(frame)), 6), 0u);  // a monster keeps only its weapons
    s_gmDollWorld.hero = 16;
    // The hero's number changes only in the world, so the agent is taken away and set again to
    // have it asked anew.
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, 0);
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_HERO_AGENT);
    EXPECT_TRUE(View(DollOf(frame)).narrow);
    // A pet and another agent: their composites, 74.
    Take();
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_PET_AGENT);
    EXPECT_EQ(Matching("Duplicate"), (std::vector<std::string>{"Duplicate 0x5300"}));
    Take();
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_OTHER_AGENT);
    EXPECT_EQ(Matching("Duplicate"), (std::vector<std::string>{"Duplicate 0x5400"}));
    EXPECT_EQ(IGmAgentDollGetAgent(frame), GM_DOLL_T_OTHER_AGENT);
}

TEST_F(GmAgentDollTest, TeamColoursEquipBroadcastsCameraAndMarks) {
    const uint32_t frame = CreateAgentDoll(AGENT_DOLL_STYLE_ENABLE_BACKGROUND);
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_CONTROLLED);
    // A stored record wins over the guild's cape and sets the flags' team bits.
    Take();
    uint32_t colors[DOLL_TEAM_COLOR_WORDS] = {0xAB, 0, 0, 0, 0, 0, 0};
    FrameSendMessage(frame, GM_AGENT_DOLL_MSG_TEAM_COLORS, colors, nullptr);
    EXPECT_EQ(Matching("Tabard").back(), "Tabard player 0xAB 0");
    // The mask leaves out the head flag. Flag 1 has gone because the colours are now the team's,
    // and the hiding of slots 7 and 8 remains.
    EXPECT_EQ(IGmDollGetFlags(Doll(DollOf(frame))) & 0xD, 0xCu);
    // Without a record or a cape: the composite's own colours.
    s_gmDollWorld.hasCape = false;
    Take();
    // Null removes the stored record, and with no cape to fall back on the doll clears the
    // colours.
    FrameSendMessage(frame, GM_AGENT_DOLL_MSG_TEAM_COLORS, nullptr, nullptr);
    EXPECT_TRUE(Matching("Tabard").empty());
    EXPECT_FALSE(Matching("ClearTabard").empty());
    // Equip broadcasts of the agent's inventory set and empty doll slots.
    uint32_t equipped[4] = {GM_DOLL_T_INVENTORY, 8, 1, 1};
    FrameBroadcastMessage(0x100000ED, equipped, nullptr);
    EXPECT_EQ(IGmDollGetItem(Doll(DollOf(frame)), 1), 8u);
    uint32_t other[4] = {GM_DOLL_T_HERO_INVENTORY, 9, 1, 1};
    // Another inventory's item must not appear on this doll, so slot 1 keeps item 8.
    FrameBroadcastMessage(0x100000ED, other, nullptr);
    EXPECT_EQ(IGmDollGetItem(Doll(DollOf(frame)), 1), 8u);
    uint32_t emptied[3] = {GM_DOLL_T_INVENTORY, 0, 1};
    FrameBroadcastMessage(0x100000F0, emptied, nullptr);
    EXPECT_EQ(IGmDollGetItem(Doll(DollOf(frame)), 1), 0u);
    uint32_t bad[4] = {GM_DOLL_T_INVENTORY, 8, 40, 1};  // no such slot: ignored
    FrameBroadcastMessage(0x100000ED, bad, nullptr);
    // Camera 3 at once shows the bust only.
    Take();
    GmDollCamera camera = {3, 1};
    FrameSendMessage(frame, GM_AGENT_DOLL_MSG_CAMERA, &camera, nullptr);
    EXPECT_EQ(IGmDollGetPartMask(Doll(DollOf(frame))), 0xFFFFFF70u);
    // Moving smoothly, the camera still shows the rest of the body on its way, so all parts are
    // visible again.
    camera.immediate = 0;
    FrameSendMessage(frame, GM_AGENT_DOLL_MSG_CAMERA, &camera, nullptr);
    EXPECT_EQ(IGmDollGetPartMask(Doll(DollOf(frame))), 0u);
    // Marks make the overlay once and switch their bits.
    Send(frame, GM_AGENT_DOLL_MSG_MARK_A, 1);
    Send(frame, GM_AGENT_DOLL_MSG_MARK_B, 1);
    // Turning A off must leave B as it is, so bit 1 alone remains.
    Send(frame, GM_AGENT_DOLL_MSG_MARK_A, 0);
    EXPECT_EQ(IGmAgentDollGetMarks(frame), 0x2u);
    EXPECT_TRUE(FrameGetChild(frame, GM_AGENT_DOLL_CHILD_OVERLAY));
    // Without an agent the background message shows nothing.
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, 0);
    GmDollBackgroundColor color = {0xFF102030, 1};
    FrameSendMessage(frame, GM_AGENT_DOLL_MSG_BACKGROUND, &color, nullptr);
    // All parts hidden is the state in which the doll draws its background without a character.
    EXPECT_EQ(IGmDollGetPartMask(Doll(DollOf(frame))), ~0u);
}

TEST_F(GmAgentDollTest, TheDollsHoverReachesTheParentAsNine) {
    // The host is the agent doll's parent here, since notifications go up one level at a time: the
    // doll's 7 arrives at the agent doll, which sends its own 9 with the same mouse record.
    const uint32_t host = FrameCreate(m_root, 0, 91, GmDollHostProc, nullptr, nullptr);
    m_frames.push_back(host);
    const uint32_t frame = FrameCreate(host, 0, 1, GmAgentDollProc, nullptr, nullptr);
    s_gmDollNotices.clear();
    FrameMsgMouse mouse = {};
    mouse.x = 12.5f;
    IGmDollDeliver(DollOf(frame), FRAME_MSG_MOUSE_HOVER, &mouse);
    EXPECT_EQ(s_gmDollNotices, (std::vector<std::pair<uint32_t, float>>{{GM_AGENT_DOLL_NOTIFY_HOVER, 12.5f}}));
    // The doll's own messages are not the agent doll's.
    EXPECT_ASSERTS(Send(frame, GM_DOLL_MSG_APPEARANCE, 5), "msgId >= DOLL_MSG_EX");
}

TEST_F(GmDollTest, MouseModesSetTheFramesMouseFlags) {
    const uint32_t frame = CreateDoll(0);
    // The rows show two independent parts: turning adds 4, from 17 to 21 and from 51 to 55, and a
    // camera mode adds 34 whether or not turning is enabled.
    const struct {
        uint32_t rotate, mode, flags;
    } cases[] = {
        {1, DOLL_CAMERA_NONE, 21}, {0, DOLL_CAMERA_NONE, 17}, {1, 3, 55}, {0, 3, 51},
    };
    // A new doll behaves as if the first row had been sent: it can be turned and has no camera
    // mode.
    EXPECT_EQ(FrameFromId(frame)->mouseState.flags, 21u);
    for (const auto& c : cases) {
        GmDollMouse mouse = {c.rotate, 0, c.mode};
        FrameSendMessage(frame, GM_DOLL_MSG_MOUSE, &mouse, nullptr);
        EXPECT_EQ(FrameFromId(frame)->mouseState.flags, c.flags) << c.rotate << " " << c.mode;
        EXPECT_EQ(View(frame).cameraMode, c.mode);
    }
}

TEST_F(GmAgentDollTest, UiMessagesRefreshTheAgentsLookAndFlags) {
    const uint32_t frame = CreateAgentDoll(AGENT_DOLL_STYLE_NAME_TIP | AGENT_DOLL_STYLE_HIGHLIGHT);
    EXPECT_TRUE(FrameGetChild(frame, GM_AGENT_DOLL_CHILD_HIGHLIGHT));
    // Without this flag the frame could not be the target of a drag.
    EXPECT_EQ(FrameFromId(frame)->mouseState.flags & FRAME_MOUSE_DROP, (uint32_t)FRAME_MOUSE_DROP);
    EXPECT_FALSE(FrameHasTip(frame));
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_OTHER_AGENT);
    EXPECT_TRUE(FrameHasTip(frame)) << "the agent's name as tool tip";
    EXPECT_FALSE(FrameFromId(DollOf(frame))->state & FRAME_STATE_HIDDEN);
    // A view made for the doll's agent shows its composite again; another
    // agent's changes nothing.
    Take();
    // This broadcast carries the agent id in the parameter itself, not behind an address.
    FrameBroadcastMessage(0x10000007, (void*)(uintptr_t)GM_DOLL_T_PET_AGENT, nullptr);
    EXPECT_TRUE(Matching("Duplicate").empty());
    FrameBroadcastMessage(0x10000007, (void*)(uintptr_t)GM_DOLL_T_OTHER_AGENT, nullptr);
    EXPECT_EQ(Matching("Duplicate"), (std::vector<std::string>{"Duplicate 0x5400"}));
    // A hero's value change (second word: the agent).
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_HERO_AGENT);
    Take();
    uint32_t hero[2] = {3, GM_DOLL_T_HERO_AGENT};
    FrameBroadcastMessage(0x1000003E, hero, nullptr);
    EXPECT_EQ(Matching("Duplicate"), (std::vector<std::string>{"Duplicate monster"}));
    // The feature flags follow only for the controlled agent.
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, GM_DOLL_T_CONTROLLED);
    EXPECT_EQ(IGmDollGetFlags(Doll(DollOf(frame))), 0xFu);  // an outpost, no features
    // The new features alone change nothing on the doll; it asks for them when the broadcast
    // arrives.
    s_gmDollWorld.features = 0xAA;
    FrameBroadcastMessage(0x1000006B, nullptr, nullptr);
    EXPECT_EQ(IGmDollGetFlags(Doll(DollOf(frame))), 0x0u);
    // Without an agent the tip goes and the doll hides.
    Send(frame, GM_AGENT_DOLL_MSG_AGENT, 0);
    EXPECT_FALSE(FrameHasTip(frame));
    // The doll frame is kept and only hidden, so the next agent can reuse it.
    EXPECT_TRUE(FrameFromId(DollOf(frame))->state & FRAME_STATE_HIDDEN);
}

}  // namespace
