// The agent views drawn through the real Direct3D 9 back end and read back:
// two generated square models (tools/content/gen_model.py's simple.mdl, scaled to a
// side of 30) at the points of two agents, collected by AvCollectModels
// under the model test's camera (looking straight down), cover pixels left
// and right of the middle over a black background, in the target and on the
// screen after the present; AvPick at a pixel of each colour answers its
// agent and at a background pixel nobody; with the hide-all counter pushed
// nothing is drawn. The agents and the flat ground are the test's own; the
// models, the transforms and the pick rays are the real ones.
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/gr/gr.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"
#include "game/agentview/av.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avmanager.h"
#include "testsupport/dx9device.h"
#include "testsupport/dx9pump.h"
#include "testsupport/vh_test.h"

#ifndef VH_MODEL_DATA
#error "VH_MODEL_DATA names the folder of the generated model files"
#endif

namespace {

constexpr uint32_t PX_W = 160, PX_H = 120;
constexpr float PX_GROUND_Z = 800.0f;  // the model test's depth
constexpr uint32_t PX_KIND = 0x10000;

struct PxAgent {
    uint32_t id;
    float x, y;
};
const PxAgent PX_AGENTS[] = {{7, -45, 0}, {9, 45, 0}};

AgentPoint PxPoint(uint32_t agent) {
    for (const PxAgent& a : PX_AGENTS)
        if (a.id == agent)
            return {{a.x, a.y}, 0, 0};
    return {{0, 0}, 0, 0};
}
MathVec2 PxDirection(uint32_t) {
    return {0, 1};  // the model's own forward: the square as the model test draws it
}
MathVec2 PxVelocity(uint32_t) {
    return {0, 0};
}
bool PxValid(uint32_t) {
    return true;
}
void PxNoUpdate(uint32_t) {}
void PxRect(float out[4]) {
    out[0] = out[1] = -3072;
    out[2] = out[3] = 3072;
}
bool PxAltitude(float, float, uint32_t, float, float* altitude, MathVec3* normal) {
    *altitude = PX_GROUND_Z + 1.0f;  // the view stands one unit above it
    if (normal)
        *normal = {0, 0, -1};
    return true;
}
bool PxTerrain(const MathVec3&, const MathVec3&, float*) {
    return false;
}
void PxVisible(IPartition* partition, const MathVec3&, uint32_t, uint32_t, std::vector<MapVisCell>* out) {
    out->clear();
    const uint32_t count = PartitionQueryRect(partition, partition->m_clip);
    for (uint32_t i = 0; i < count; ++i)
        out->push_back({partition->m_results[i], 1});
}

// A view that draws its model.
class PxView : public CAvView {
public:
    explicit PxView(uint32_t agent) : CAvView(agent, AV_TYPE_GADGET) {}
    bool Draw(bool culled, float dt, TArray<HGrModel>* list) override {
        AvViewUpdateFade(this);
        if (culled || !m_fade || !m_model)
            return false;
        ModelDraw(m_model, dt, list, 0);
        return true;
    }
    bool Query(uint32_t kind, uint32_t* priority) override {
        *priority = 0;
        return (kind & PX_KIND) != 0;
    }
};

// Which agent's side a pixel lies on: 7 left of the middle, 9 right, 0
// background.
uint32_t PxSideOf(const std::vector<uint32_t>& pixels, uint32_t i, uint32_t j) {
    if (!(pixels[(size_t)j * PX_W + i] & 0xFFFFFF))
        return 0;
    return i < PX_W / 2 ? 7 : 9;
}

void PxRun();

TEST(AvViewDx9Test, CollectedModelsShowAndPickTheirAgents) {
    const auto failure = vhtest::CatchAssertion([] { PxRun(); });
    if (failure)
        ADD_FAILURE() << failure->expression << " at " << failure->path << ":" << failure->line;
}

void PxRun() {
    HGrDevice handle = vhtest::Dx9OpenWindowedDevice(PX_W, PX_H);
    ASSERT_TRUE(handle);
    GrDevice* device = GrDeviceFromHandle(handle);
    ASSERT_TRUE(GrDeviceValidate(device));

    AvSetTestHooks(nullptr);
    AvTestHooks env = *IAvHooks();
    env.agentUpdate = PxNoUpdate;
    env.agentClear = PxNoUpdate;
    env.agentIsValid = PxValid;
    env.agentGetPoint = PxPoint;
    env.agentGetDirection = PxDirection;
    env.agentGetVelocity = PxVelocity;
    env.mapGetRect = PxRect;
    env.mapQueryAltitude = PxAltitude;
    env.mapIntersectTerrain = PxTerrain;
    env.mapQueryVisible = PxVisible;
    // No mission and no archive here: a game map without a row, no ring art.
    env.mapKind = [] { return 1u; };
    env.mapId = [] { return 0xFFFFFFFFu; };
    env.textureLoad = [](uint32_t, uint32_t) -> HGrTexture { return nullptr; };
    env.sendSelection = [](uint32_t, uint32_t) {};
    AvSetTestHooks(&env);
    AvInit();

    const std::wstring path = std::wstring(L"" VH_MODEL_DATA) + L"/simple.mdl";
    const float origin[3] = {0, 0, 0};
    for (const PxAgent& a : PX_AGENTS) {
        HModel model = ModelCreate(path.c_str(), origin,
                                   MODEL_CREATE_NO_TEXTURE_WAIT | MODEL_CREATE_NO_SOUNDS |
                                       MODEL_CREATE_NO_IMPOSTOR | MODEL_CREATE_FULL_DETAIL,
                                   nullptr);
        ASSERT_EQ(ModelIsLoaded(model), 1);
        auto* view = new PxView(a.id);
        AvViewSetModel(view, model);
        HandleClose(model);  // the view holds its own reference
        AvViewSetScale(view, 0.3f, true);
        ASSERT_EQ(AvManagerAddView(view), view);
    }
    const MathVec3 eye = {0, 0, 0}, target = {0, 0, 1};
    AvSetViewRay(&eye, &target);

    const auto frame = [&](uint32_t* drawn) {
        const GrColor clear = {0xFF000000};
        GrDeviceClear(device, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &clear);
        const GrRect rect = {-100, -75, 100, 75};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetProjection(GR_TRANSFORM_PROJECTION, &rect, 1000);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        ModelSetView(0, 0, 0, 0, 0, 1);
        AvUpdate(0.016f);
        TArray<HGrModel> list;
        uint32_t first = 0, count = 0;
        AvCollectModels(0.016f, &list, &first, &count);
        // The game view's part: the map's pass attaches the camera to the
        // agents' models (the character views' ones have it already).
        if (count) {
            GrModelsAttachView(count, &list[first]);
            GrDeviceDrawModels(device, count, &list[first], 0);
        }
        for (unsigned i = 0; i < list.Count(); ++i)
            HandleClose(list[i]);
        if (drawn)
            *drawn = count;
        return vhtest::Dx9ReadTargetAndEndFrame(device, PX_W, PX_H);
    };

    uint32_t drawn = 0;
    const std::vector<uint32_t> back = frame(&drawn);
    ASSERT_EQ(back.size(), (size_t)PX_W * PX_H);
    EXPECT_EQ(drawn, 2u);
    // The covered pixels of each side, and one of each to pick.
    size_t covered[10] = {};
    int32_t pick[10][2] = {};
    for (uint32_t j = 0; j < PX_H; ++j) {
        for (uint32_t i = 0; i < PX_W; ++i) {
            const uint32_t side = PxSideOf(back, i, j);
            if (side && !covered[side]) {
                pick[side][0] = (int32_t)i;
                pick[side][1] = (int32_t)(PX_H - 1 - j);  // from the lower left
            }
            covered[side]++;
        }
    }
    EXPECT_GT(covered[7], 20u) << "the left agent's square";
    EXPECT_GT(covered[9], 20u) << "the right agent's square";
    EXPECT_EQ(covered[7], covered[9]) << "the same square mirrored";

    // Picking through the frame's transforms: each square answers its
    // agent; the background corner nobody.
    for (uint32_t agent : {7u, 9u}) {
        // The middle of the covered run on that row is safer than its edge.
        const int32_t row = (int32_t)(PX_H - 1) - pick[agent][1];
        int32_t last = pick[agent][0];
        while (last + 1 < (int32_t)PX_W && PxSideOf(back, (uint32_t)last + 1, (uint32_t)row) == agent)
            ++last;
        const int32_t screen[2] = {(pick[agent][0] + last) / 2, pick[agent][1]};
        EXPECT_EQ(AvPick(PX_KIND, screen), agent) << "pixel " << screen[0] << ", " << screen[1];
    }
    const int32_t corner[2] = {2, 2};
    EXPECT_EQ(PxSideOf(back, 2, PX_H - 3), 0u);
    EXPECT_EQ(AvPick(PX_KIND, corner), 0u);

    // On the screen after the present.
    void* window = GrDeviceGetWindow(device);
    ASSERT_TRUE(window);
    uint32_t shownW = 0, shownH = 0;
    const auto sameSides = [&](const std::vector<uint32_t>& pixels) {
        for (uint32_t j = 0; j < PX_H; ++j)
            for (uint32_t i = 0; i < PX_W; ++i)
                if (PxSideOf(pixels, i, j) != PxSideOf(back, i, j))
                    return false;
        return true;
    };
    const std::vector<uint32_t> shown = vhtest::PresentUntilShown(
        window, [&] { frame(nullptr); },
        [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
            return w == PX_W && h == PX_H && pixels.size() == (size_t)PX_W * PX_H && sameSides(pixels);
        },
        &shownW, &shownH);
    ASSERT_EQ(shown.size(), (size_t)PX_W * PX_H);
    EXPECT_TRUE(sameSides(shown)) << "the screen shows the target's squares";

    // Hidden: nothing drawn, in the target and on the screen.
    AvPushHidden();
    const std::vector<uint32_t> hidden = frame(&drawn);
    EXPECT_EQ(drawn, 0u);
    size_t lit = 0;
    for (uint32_t p : hidden)
        lit += (p & 0xFFFFFF) != 0;
    EXPECT_EQ(lit, 0u);
    const std::vector<uint32_t> shownHidden = vhtest::PresentUntilShown(
        window, [&] { frame(nullptr); },
        [&](const std::vector<uint32_t>& pixels, uint32_t w, uint32_t h) {
            if (w != PX_W || h != PX_H)
                return false;
            for (uint32_t p : pixels)
                if (p & 0xFFFFFF)
                    return false;
            return true;
        },
        &shownW, &shownH);
    size_t litShown = 0;
    for (uint32_t p : shownHidden)
        litShown += (p & 0xFFFFFF) != 0;
    EXPECT_EQ(litShown, 0u);
    EXPECT_FALSE(shownHidden.empty());
    AvPopHidden();

    AvShutdown();
    AvSetTestHooks(nullptr);
    vhtest::Dx9CloseDevice(handle);
}

}  // namespace
