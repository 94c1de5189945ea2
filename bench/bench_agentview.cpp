// The agent views per frame with 50, 200 and 500 views on a map of about
// 10,000 units square, a third of the agents walking: AvUpdate with
// AvCollectModels (every view follows its agent, is re-filed in the
// partition, culled and draws one model), beside a plain loop that reads the
// same agents' points and directions and queues the same models; AvPick of
// a screen point whose ray crosses the map; AvTargetNext. The agents, the
// flat ground and the drawn models are the benchmark's own (the views' seam),
// so the figures are the agent views' own work. Allocations per warm frame
// must be 0: the heap's bytes in use and its peak stay where they were.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <queue>
#include <vector>

#include "base/os/osalloc.h"
#include "bench/bench.h"
#include "game/agentview/av.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avcharenv.h"
#include "game/agentview/avcharint.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avselect.h"
#include "game/composite/composite.h"

namespace {

// The ground square runs from -4992 to 4992 on both axes. The agents AvbRun places start between
// -4500 and 4499, inside that edge.
constexpr float AVB_HALF = 4992.0f;  // 13 partition cells each way
// The kind bit that AvbView::Query answers to. AvPick and AvTargetNext are called with the same
// bit, so each view but agent 1's qualifies.
constexpr uint32_t AVB_KIND = 0x10000;

// What the hooks report about one agent. Only the walkers use phase: AvbMove derives direction and
// velocity from it, then steps the position.
struct AvbAgent {
    AgentPoint point;
    MathVec2 direction;
    MathVec2 velocity;
    float phase;
};

// Agent ids start at 1, so agent n is entry n - 1 and id 0 means no agent. The benchmarks share
// this table, and each sets it up for its own agents before its views read it.
std::vector<AvbAgent> s_avbAgents;
// Model handles are addresses in this array, used for identity and not for content. AvbView and
// AvbGr index it by agent id without a bound, so a benchmark built on them must keep its ids below
// 600.
uint32_t s_avbModelTokens[600];

// Looks up an agent by id: 0 and ids past the table give null, and with 50 agents id 50 gives
// entry 49. The pointer goes stale once the vector grows, so callers use it at once.
AvbAgent* AvbFind(uint32_t agent) {
    return agent && agent <= s_avbAgents.size() ? &s_avbAgents[agent - 1] : nullptr;
}

void AvbNoUpdate(uint32_t) {}
void AvbNoClear(uint32_t) {}
bool AvbValid(uint32_t agent) {
    return AvbFind(agent) != nullptr;
}
// An unknown agent gets the origin, so callers receive a usable point even when AvbValid would say
// no.
AgentPoint AvbPoint(uint32_t agent) {
    const AvbAgent* a = AvbFind(agent);
    return a ? a->point : AgentPoint{{0, 0}, 0, 0};
}
MathVec2 AvbDirection(uint32_t agent) {
    const AvbAgent* a = AvbFind(agent);
    return a ? a->direction : MathVec2{1, 0};
}
MathVec2 AvbVelocity(uint32_t agent) {
    const AvbAgent* a = AvbFind(agent);
    return a ? a->velocity : MathVec2{0, 0};
}
void AvbRect(float out[4]) {
    out[0] = out[1] = -AVB_HALF;
    out[2] = out[3] = AVB_HALF;
}
// Flat ground at height 0 everywhere. Up is negative z here: the normal is (0, 0, -1), and the eye
// of AvbRun stands above the ground at z = -3000. The normal is optional, the altitude is not.
bool AvbAltitude(float, float, uint32_t, float, float* altitude, MathVec3* normal) {
    *altitude = 0;
    if (normal)
        *normal = {0, 0, -1};
    return true;
}
// Reports no terrain hit and leaves the distance unwritten, so a caller may read it only after a
// true result.
bool AvbTerrain(const MathVec3&, const MathVec3&, float*) {
    return false;
}
// Lists each cell that the partition finds inside its own clip rectangle, whatever the eye
// position. The hook therefore hides nothing behind terrain, and the number of cells follows from
// m_clip alone.
void AvbVisible(IPartition* partition, const MathVec3&, uint32_t, uint32_t, std::vector<MapVisCell>* out) {
    out->clear();
    const uint32_t count = PartitionQueryRect(partition, partition->m_clip);
    for (uint32_t i = 0; i < count; ++i)
        out->push_back({partition->m_results[i], 1});
}
void AvbPlace(HModel, const MathVec3&, const MathVec3&, const MathVec3&) {}
// Every model has the same two sizes, so differences between views come from their positions and
// not from their models.
void AvbSize(HModel, uint32_t, float* a, float* b) {
    *a = 30;
    *b = 100;
}
void AvbFade(HModel, uint8_t) {}
uint32_t AvbEffects(HModel) {
    return 0;
}
void AvbEffect(HModel, uint32_t) {}
void AvbScale(HModel, float) {}
// Hands back the same handle without counting, which matches the empty AvbCloseModel: a token
// address has no lifetime to manage.
HModel AvbDupModel(HModel model) {
    return model;
}
void AvbCloseModel(HModel) {}
// A ray from high above the map's centre toward its corner.
void AvbUnproject(const int32_t*, bool farPlane, MathVec3* out) {
    *out = farPlane ? MathVec3{AVB_HALF, AVB_HALF, 0} : MathVec3{0, 0, -3000};
}
// No ray hits a model, and the distance stays unwritten. AvbRun's check on AvPick therefore has to
// accept a pick of 0.
bool AvbRay(HGrModel, const MathVec3&, const MathVec3&, float*) {
    return false;
}
void AvbAttach(uint32_t, const HGrModel*) {}
void AvbPush(uint32_t) {}
void AvbPop(uint32_t, uint32_t) {}
void AvbTarget() {}
// World y becomes the first coordinate and world x the third, with the second fixed at 0. For
// example (100, 40, 0) gives (40, 0, 100).
void AvbProject(const MathVec3& p, MathVec3* out) {
    *out = {p.y, 0, p.x};
}
HGrModel AvbDupGr(HGrModel model) {
    return model;
}
void AvbCloseGr(HGrModel) {}
void AvbBroadcast(uint32_t, const void*, unsigned, uintptr_t) {}
AvRing AvbRingCreate(float, uint32_t) {
    return nullptr;
}
void AvbRingPlace(AvRing, float, float, uint32_t, MathVec2) {}
void AvbRingColor(AvRing, uint32_t) {}
void AvbRingClose(AvRing) {}
bool AvbMarker(uint32_t, float*, float*, uint32_t*) {
    return false;
}
// Agrees with AvbAltitude, which also puts the ground at 0; change both together.
float AvbGround(float, float, uint32_t) {
    return 0;
}
bool AvbObserver() {
    return false;
}
uint32_t AvbOwnPlayer() {
    return 1;
}
uint32_t AvbAllegiance(uint32_t) {
    return 3;
}
void AvbSendSelection(uint32_t, uint32_t) {}
uint32_t AvbClassFlags(uint32_t) {
    return 0;
}
uint32_t AvbMapKind() {
    return 1;
}
uint32_t AvbMapId() {
    return 0;
}
HGrTexture AvbTextureLoad(uint32_t, uint32_t) {
    return nullptr;
}
void AvbTextureClose(HGrTexture) {}
HMapOverlay AvbOverlayCreate(float, uint32_t, const HGrTexture*, const uint32_t*) {
    return nullptr;
}
void AvbOverlayParam(HMapOverlay, uint32_t, const MapOverlayParam*) {}

// Reports that there is no class record and leaves it unwritten.
bool AvbCharClass(uint32_t, AvCharClass*) {
    return false;
}
// Gives no composite and no model, but still sets the scale, so both outputs are defined. AvbFight
// swaps in AvbfComposite, which does supply a model.
HComposite AvbCharComposite(uint32_t, uint32_t, uint32_t, uint32_t, const float*, HModel* model, float* scale) {
    *model = nullptr;
    *scale = 1.0f;
    return nullptr;
}
void AvbCompositeClose(HComposite) {}
HModel AvbCompositeModel(HComposite) {
    return nullptr;
}
float AvbWaterLevel() {
    return -1.0e6f;
}
uint32_t AvbWaterKind() {
    return 0;
}
uint32_t AvbMissionPlayer() {
    return 0;
}
bool AvbPartyHas(uint32_t, uint32_t, uint32_t) {
    return false;
}
bool AvbFullDetail() {
    return false;
}
uint32_t AvbWeaponSlot(uint32_t, uint32_t) {
    return 0;
}
// Adds nothing to the list. AvbFight replaces it with AvbfModelDraw so that its characters can be
// counted among the collected models.
void AvbModelDraw(HModel, float, TArray<HGrModel>*) {}

// The entries are matched to the members of AvTestHooks by position. Several neighbours share a
// signature, such as AvbFade's group of model calls or the functions returning uint32_t, so two
// swapped entries can compile without complaint. AvbEffect fills two slots on purpose of the
// layout, and CompositeFlushCache is the one entry that is not defined in this benchmark.
const AvTestHooks s_avbEnv = {
    AvbNoUpdate, AvbNoClear, AvbValid,    AvbPoint,     AvbDirection, AvbVelocity,
    AvbRect,     AvbAltitude, AvbTerrain, AvbVisible,
    AvbPlace,    AvbSize,    AvbFade,     AvbEffects,   AvbEffect,    AvbEffect,
    AvbScale,    AvbDupModel, AvbCloseModel,
    AvbUnproject, AvbRay,    AvbAttach,   AvbPush,      AvbPop,       AvbTarget,
    AvbProject,  AvbDupGr,   AvbCloseGr,
    AvbBroadcast,
    AvbRingCreate, AvbRingPlace, AvbRingColor, AvbRingClose,
    AvbMarker,   AvbGround,  AvbObserver, AvbOwnPlayer, AvbAllegiance,
    AvbSendSelection, AvbClassFlags, AvbMapKind, AvbMapId,
    AvbTextureLoad, AvbTextureClose, AvbOverlayCreate, AvbOverlayParam,
    CompositeFlushCache,
    AvbCharClass, AvbCharComposite, AvbCompositeClose, AvbCompositeModel, AvbWaterLevel, AvbWaterKind, AvbMissionPlayer,
    AvbPartyHas, AvbFullDetail, AvbWeaponSlot, AvbModelDraw,
};

// A view that draws exactly one known handle, which lets the result of AvCollectModels be compared
// with a plain list of handles.
class AvbView : public CAvView {
public:
    // Odd agents become characters and even ones gadgets, so both types are present in every run.
    // The model set here and m_drawn are the same address seen as two handle types.
    AvbView(uint32_t agent, HGrModel model) : CAvView(agent, agent % 2 ? AV_TYPE_CHAR : AV_TYPE_GADGET), m_drawn(model) {
        AvViewSetModel(this, reinterpret_cast<HModel>(&s_avbModelTokens[agent]));
    }
    bool Draw(bool culled, float, TArray<HGrModel>* list) override {
        // The fade is advanced before the culling test, so it also moves on while the view is
        // culled. With the test first, a hidden view's fade would stand still.
        AvViewUpdateFade(this);
        if (culled || !m_fade)
            return false;
        list->Add(m_drawn);
        return true;
    }
    // Accepts any kind mask that contains AVB_KIND, except for agent 1, which is the player. The
    // priority is 0 for every view, so it favours none of them.
    bool Query(uint32_t kind, uint32_t* priority) override {
        *priority = 0;
        return (kind & AVB_KIND) && m_agentId != 1;
    }

private:
    HGrModel m_drawn;
};

// Yields the same address that the view of this agent draws, so the plain loop and the views can
// be compared handle by handle.
HGrModel AvbGr(uint32_t agent) {
    return reinterpret_cast<HGrModel>(&s_avbModelTokens[agent]);
}

// A third of the agents walk on circles.
void AvbMove(float dt) {
    // Indices 2, 5, 8 and so on walk, which are agents 3, 6, 9; with 50 agents that makes 16
    // walkers. Agent 1 is not among them and stays at the centre.
    for (size_t i = 0; i < s_avbAgents.size(); ++i) {
        if (i % 3 != 2)
            continue;
        AvbAgent& a = s_avbAgents[i];
        // The phase turns one radian per second. At 300 units per second this gives a circle of
        // about 300 units radius, and a frame of 0.016 s moves a walker 4.8 units. Direction and
        // velocity are set before the step, so all three values belong to the same frame.
        a.phase += dt;
        a.direction = {std::cos(a.phase), std::sin(a.phase)};
        a.velocity = {a.direction.x * 300, a.direction.y * 300};
        a.point.position.x += a.velocity.x * dt;
        a.point.position.y += a.velocity.y * dt;
    }
}

// Runs one crowd size from AvInit to AvShutdown: places the agents, times whole frames against the
// plain loop, checks a warm frame's allocations, then does the same for picking and target
// stepping.
void AvbRun(uint32_t views) {
    s_avbAgents.clear();
    // A fixed seed gives the same layout on every run, which keeps figures comparable.
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < views; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The low 8 bits are dropped because they repeat with short periods in a generator of this
        // form. The remainder is unsigned, but 4500.0f turns the subtraction into float
        // arithmetic, so 0 becomes -4500 and does not wrap.
        const float x = ((seed >> 8) % 9000) - 4500.0f;
        seed = seed * 1664525u + 1013904223u;
        const float y = ((seed >> 8) % 9000) - 4500.0f;
        // The index serves as the starting phase, so the walkers set off in different directions.
        s_avbAgents.push_back({{{x, y}, 0, 0}, {1, 0}, {0, 0}, (float)i});
    }
    // The player's agent stands at the centre, directly under the eye set below.
    s_avbAgents[0].point.position = {0, 0};
    // The hooks go in before AvInit and come out after AvShutdown, so calls made during start and
    // teardown also reach the benchmark's functions.
    AvSetTestHooks(&s_avbEnv);
    AvInit();
    for (uint32_t agent = 1; agent <= views; ++agent)
        AvManagerAddView(new AvbView(agent, AvbGr(agent)));
    AvSetPlayerAgent(1);
    const MathVec3 eye = {0, 0, -3000}, target = {100, 100, 0};
    AvSetViewRay(&eye, &target);

    // Both arrays are sized to 1024 entries before anything is timed. The frames then truncate and
    // refill them with at most one handle per view, 500 at the largest size, which stays within
    // that room.
    TArray<HGrModel> list;
    list.SetCount(1024, 0);
    TArray<HGrModel> plain;
    plain.SetCount(1024, 0);
    // AvCollectModels reports its models as a range of the list: count entries starting at first.
    uint32_t first = 0, count = 0;
    const float dt = 0.016f;
    // The agents move before AvUpdate, so the views follow this frame's points, and the models are
    // collected from views already updated.
    const auto frame = [&] {
        AvbMove(dt);
        list.Truncate(0);
        AvUpdate(dt);
        AvCollectModels(dt, &list, &first, &count);
    };
    // Does not move the agents itself. This lets sameModels run it right after frame() on the same
    // state, while plainFrame adds the movement so that both timed sides pay for it.
    const auto plainPass = [&] {
        plain.Truncate(0);
        float sum = 0;
        // The same models: those of the agents within 5000 units of the eye.
        for (uint32_t agent = 1; agent <= views; ++agent) {
            const AgentPoint p = AvbPoint(agent);
            const MathVec2 d = AvbDirection(agent);
            // The sum gives the direction a use; with BenchKeep below, the read cannot be dropped
            // as dead work.
            sum += d.y;
            // With the eye at z = -3000, dz is 2999, so the 5000 unit limit reaches about 4000
            // units along the ground. The offset and the limit decide which models are listed, and
            // sameModels fails if they differ from what the views cull.
            const float dx = p.position.x - eye.x, dy = p.position.y - eye.y, dz = -1.0f - eye.z;
            if (dx * dx + dy * dy + dz * dz < 5000.0f * 5000.0f)
                plain.Add(AvbGr(agent));
        }
        BenchKeep(sum);
    };
    const auto plainFrame = [&] {
        AvbMove(dt);
        plainPass();
    };
    // One buffer holds the name of each figure in turn and is overwritten before the next call.
    char figure[96];
    snprintf(figure, sizeof(figure), "AvUpdate + AvCollectModels, %u views", views);
    // Both sides' models of one state of the agents.
    const auto sameModels = [&] {
        frame();
        plainPass();
        // An empty result counts as a failure, so a scene where everything is culled cannot pass
        // as a match. It also guarantees that list[first] exists below.
        if (count != plain.Count() || !count)
            return false;
        std::vector<HGrModel> a(&list[first], &list[first] + count), b(plain.Ptr(), plain.Ptr() + plain.Count());
        // The plain loop lists models by agent id, and the views need not come out in that order.
        // Sorting both copies makes this a comparison of which handles are present.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        return a == b;
    };
    BenchCompare(figure, "plain loop", BenchPerItem("us/frame", 1, 1e6), frame, plainFrame, sameModels);

    // Allocations of a warm frame: nothing in use is added, and the peak
    // stays at what was in use (a block taken and given back raises it).
    frame();
    // Taking the peak restarts it, so the value thrown away on the next line clears what earlier
    // work had reached. The order matters: restart, one frame, then read.
    const size_t before = MemGetBytesInUse();
    MemTakePeakBytesInUse();
    frame();
    const size_t peak = MemTakePeakBytesInUse();
    const size_t after = MemGetBytesInUse();
    snprintf(figure, sizeof(figure), "AvUpdate + AvCollectModels, %u views: heap bytes taken per warm frame",
             views);
    BenchReportChecked(figure, (double)(peak - before), "bytes", peak == before && after == before);

    // AvbUnproject ignores the screen point, so these coordinates do not affect the ray.
    const int32_t screen[2] = {0, 0};
    uint32_t picked = 0;
    snprintf(figure, sizeof(figure), "AvPick, %u views", views);
    BenchMeasure(figure, BenchPerItem("us/pick", 1, 1e6), [&] { picked = AvPick(AVB_KIND, screen); },
                 [&] { return picked == 0 || AvGetType(picked) != 0; });
    // Each call steps on from the target before it. Query accepts every view but the player's, so
    // a step that finds nothing is a failure.
    uint32_t targeted = 0;
    snprintf(figure, sizeof(figure), "AvTargetNext, %u views", views);
    BenchMeasure(figure, BenchPerItem("us/step", 1, 1e6), [&] { targeted = AvTargetNext(AVB_KIND); },
                 [&] { return targeted != 0; });
    // The two timed runs above have already warmed up picking and stepping. The peak is enough
    // here, since a block that is kept and one that is given back both raise it.
    const size_t stepBefore = MemGetBytesInUse();
    MemTakePeakBytesInUse();
    AvPick(AVB_KIND, screen);
    AvTargetNext(AVB_KIND);
    const size_t stepPeak = MemTakePeakBytesInUse();
    snprintf(figure, sizeof(figure), "AvPick + AvTargetNext, %u views: heap bytes taken when warm", views);
    BenchReportChecked(figure, (double)(stepPeak - stepBefore), "bytes", stepPeak == stepBefore);

    // The views go first, while the hooks they were built with are still in place.
    AvShutdown();
    AvSetTestHooks(nullptr);
}

// The trigger clock: 10,000 triggers at distinct times over 1.6 seconds,
// queued and then fired by 100 frames of 16 ms, beside a std::priority_queue
// of the same records popped by the same frames. Both fire every trigger in
// time order (the sums of the triggers' values weighted by their firing
// place agree).
uint64_t s_avbFiredSum;
// The firing place, counted from 1 because it is raised before use.
uint32_t s_avbFiredCount;

// Weighting by place makes the sum depend on the order: values 3 then 5 give 3 * 1 + 5 * 2 = 13,
// while 5 then 3 give 11. The product is widened to 64 bits because the sum over 10,000 triggers
// far exceeds 32.
void AvbTriggerFired(IAgentView::CTrigger* trigger) {
    s_avbFiredSum += (uint64_t)(uintptr_t)trigger->m_value * ++s_avbFiredCount;
}

void AvbTriggers() {
    constexpr uint32_t TRIGGERS = 10000, FRAMES = 100;
    std::vector<uint32_t> order(TRIGGERS);
    for (uint32_t i = 0; i < TRIGGERS; ++i)
        order[i] = i;
    uint32_t seed = 777;
    // Shuffles the creation order by swapping each entry with one at or below it. The index i + 1
    // in the remainder includes the entry itself, and entry 0 needs no swap of its own.
    for (uint32_t i = TRIGGERS - 1; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(order[i], order[(seed >> 8) % (i + 1)]);
    }
    // Place 0 is due after 0.0001 s and place 9999 after about 1.5 s. The 100 frames cover 1.6 s,
    // so each run ends with nothing left waiting, and the next starts from an empty queue.
    std::vector<float> delays(TRIGGERS);
    for (uint32_t i = 0; i < TRIGGERS; ++i)
        delays[i] = 0.00015f * (float)order[i] + 0.0001f;  // distinct, under 1.6 s
    AvSetTestHooks(&s_avbEnv);
    AvInit();
    uint64_t oursSum = 0, theirSum = 0;
    uint32_t oursCount = 0, theirCount = 0;
    const auto ours = [&] {
        // Sum and count start again for each run; otherwise the firing places would continue from
        // the run before and the sums could not match.
        s_avbFiredSum = 0;
        s_avbFiredCount = 0;
        for (uint32_t i = 0; i < TRIGGERS; ++i)
            AvTriggerCreateCallback(1, delays[i], (void*)(uintptr_t)(i + 1), nullptr, AvbTriggerFired);
        for (uint32_t f = 0; f < FRAMES; ++f)
            AvTriggerUpdate(0.016f);
        oursSum = s_avbFiredSum;
        oursCount = s_avbFiredCount;
    };
    // std::priority_queue keeps its greatest element on top, so the comparison is reversed to
    // bring the earliest time there.
    struct AvbRecord {
        double time;
        uint32_t value;
        bool operator<(const AvbRecord& other) const { return time > other.time; }
    };
    // Keeps running across calls, as each run adds its delays to the current time. A double keeps
    // the short delays distinct as the clock grows.
    double clock = 0;
    const auto theirs = [&] {
        std::priority_queue<AvbRecord> queue;
        uint64_t sum = 0;
        uint32_t count = 0;
        for (uint32_t i = 0; i < TRIGGERS; ++i)
            queue.push({clock + (double)delays[i], i + 1});
        for (uint32_t f = 0; f < FRAMES; ++f) {
            clock += 0.016f;
            // Pops everything that is due by the end of this frame, so several records can fire in
            // one step.
            while (!queue.empty() && queue.top().time <= clock) {
                sum += (uint64_t)queue.top().value * ++count;
                queue.pop();
            }
        }
        theirSum = sum;
        theirCount = count;
    };
    // One run of each side must fire all 10,000 triggers in the same order and leave none waiting.
    const auto same = [&] {
        ours();
        theirs();
        return oursCount == TRIGGERS && theirCount == TRIGGERS && oursSum == theirSum && AvTriggerCount() == 0;
    };
    BenchCompare("AvTriggerUpdate, 10,000 triggers over 100 frames", "std::priority_queue",
                 BenchPerItem("us/trigger", TRIGGERS, 1e6), ours, theirs, same);
    AvShutdown();
    AvSetTestHooks(nullptr);
}

// The automatic target by facing among 500 hostile views within 1500 units
// of the player, beside a plain scoring loop over a std::vector of the same
// points (exact square roots). The agent chosen scores, exactly, within 2 %
// of the plain loop's best.
float AvbExactScore(float x, float y) {
    const float r = std::sqrt(x * x + y * y);
    // Avoids dividing by zero in the facing below; a point at the origin gets the highest score.
    if (r == 0)
        return 1.0f;
    // The limit is 1250 squared, so points farther than 1250 units score nothing.
    if (r * r > 1562500.0f)
        return 0.0f;
    // nearV falls from 1 to 0 over 168 units, farV over about 12,500. For the point (84, 0) they
    // are 0.5 and about 0.993.
    const float nearV = std::max(0.0f, (168 - r) / 168), farV = std::max(0.0f, (12499.997f - r) / 12499.997f);
    const float facing = x / r;
    // Facing is the cosine of the angle from the +x axis, so f is 0 beyond 60 degrees and reaches
    // 1 straight ahead. The point (84, 0) scores about 0.95 and (-84, 0) about 0.54. Past 168
    // units a point outside that cone scores 0.
    const float f = facing > 0.5f ? std::pow((facing - 0.5f) * 2, 3.0f) : 0.0f;
    return (0.2f * (1 - (1 - nearV) * (1 - nearV)) + nearV + (farV - nearV) * f) / 1.2f;
}

void AvbAutoTarget() {
    constexpr uint32_t VIEWS = 500;
    s_avbAgents.clear();
    uint32_t seed = 4242;
    for (uint32_t i = 0; i < VIEWS; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The points fill a square from -1500 to 1499 on each axis, so some lie beyond the scoring
        // limit and must lose.
        const float x = ((seed >> 8) % 3000) - 1500.0f;
        seed = seed * 1664525u + 1013904223u;
        const float y = ((seed >> 8) % 3000) - 1500.0f;
        s_avbAgents.push_back({{{x, y}, 0, 0}, {1, 0}, {0, 0}, 0});
    }
    s_avbAgents[0].point.position = {0, 0};
    AvSetTestHooks(&s_avbEnv);
    AvInit();
    for (uint32_t agent = 1; agent <= VIEWS; ++agent)
        AvManagerAddView(new AvbView(agent, AvbGr(agent)));
    AvSetPlayerAgent(1);
    AvUpdate(0.016f);  // the views take their agents' points
    const MathVec3 origin = {0, 0, 0};
    AvManagerSetPlayerPoint(&origin);
    // Seen from above, this ray points along +x, the axis from which AvbExactScore measures the
    // facing.
    const MathVec3 eye = {-100, 0, -100}, target = {0, 0, 0};
    AvSetViewRay(&eye, &target);
    AvSetAutoTargetFocus(1);
    // Leaves out the player, so entry i belongs to agent i + 2; the plain loop adds the 2 back.
    std::vector<MathVec2> points;
    for (uint32_t agent = 2; agent <= VIEWS; ++agent)
        points.push_back(s_avbAgents[agent - 1].point.position);
    uint32_t plainBest = 0;
    const auto ours = [&] {
        // Set before each update because the plain loop scores every pass afresh, with no regard
        // to the last choice.
        AvSelectSetStickiness(0);
        AvSelectUpdateAuto();
    };
    const auto theirs = [&] {
        float best = 0;
        uint32_t bestAgent = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const float score = AvbExactScore(points[i].x, points[i].y);
            // The strict comparison leaves out scores of 0 and keeps the lowest agent on a tie. If
            // nothing scores, the result stays 0.
            if (score > best) {
                best = score;
                bestAgent = (uint32_t)i + 2;
            }
        }
        plainBest = bestAgent;
    };
    const auto same = [&] {
        ours();
        theirs();
        const uint32_t chosen = AvGetAutoTarget();
        if (!chosen || !plainBest)
            return false;
        const MathVec2 a = s_avbAgents[chosen - 1].point.position, b = s_avbAgents[plainBest - 1].point.position;
        // Compares the scores and not the agents, so two nearly equal candidates may be chosen
        // differently. With a best score of 0.95, the chosen one needs at least 0.931.
        return AvbExactScore(a.x, a.y) >= 0.98f * AvbExactScore(b.x, b.y);
    };
    BenchCompare("AvSelectUpdateAuto, 500 hostile views", "plain scoring loop", BenchPerItem("us/update", 1, 1e6),
                 ours, theirs, same);
    AvShutdown();
    AvSetTestHooks(nullptr);
}

// The stored character records: CharDataUpdateAll over 5,000 records (both
// statistics advance by their rates), beside a plain loop over a
// std::vector of the same five-word statistics. Both end with the same
// values. Then PumpActions over 500 character views with 10 queued actions
// each (action 20, which runs at once), every action run.
struct AvbStat {
    // The rates are per second; they are multiplied by the frame time before being added to value
    // and shown.
    float valueRate, shownRate, value, shown;
    uint32_t maximum;
};

float AvbAddClamped(float value, float delta) {
    float result = value + delta;
    if (result > 1.0f)
        result = 1.0f;
    // A falling value stops at 0, but one already at or below 0 is left as it is: 0.25 with -0.5
    // gives 0, and -0.2 with -0.5 stays -0.2. A rising one is capped at 1 only, so -0.2 with 0.1
    // gives -0.1.
    if (delta < 0)
        result = value <= 0 ? value : (result < 0 ? 0 : result);
    return result;
}

void AvbCharData() {
    constexpr uint32_t RECORDS = 5000;
    AvSetTestHooks(&s_avbEnv);
    AvInit();
    std::vector<AvbStat> plain(2 * RECORDS);
    for (uint32_t agent = 1; agent <= RECORDS; ++agent) {
        IAgentView::CCharData* d = CharDataGet(agent);
        // The rates range from about -0.003 to 0.003 per second, so both rising and falling values
        // are covered. Energy gets the opposite signs of health.
        const float rate = 0.001f * (float)(agent % 7) - 0.003f;
        d->health = {rate, -rate, 0.5f, 0.5f, 100};
        d->energy = {-rate, rate, 0.25f, 0.75f, 40};
        // Each agent takes two entries, energy first and then health: agent 3 has entries 4 and 5.
        // The checks below use the same layout.
        plain[2 * (agent - 1)] = {-rate, rate, 0.25f, 0.75f, 40};
        plain[2 * (agent - 1) + 1] = {rate, -rate, 0.5f, 0.5f, 100};
    }
    const float dt = 0.016f;
    const auto ours = [&] { CharDataUpdateAll(dt); };
    const auto theirs = [&] {
        for (AvbStat& st : plain) {
            if (st.shownRate != 0)
                st.shown = AvbAddClamped(st.shown, st.shownRate * dt);
            if (st.valueRate != 0)
                st.value = AvbAddClamped(st.value, st.valueRate * dt);
        }
    };
    // Compares floats for exact equality, which holds only while AvbAddClamped does the same
    // arithmetic as the stored records' update.
    const auto same = [&] {
        for (uint32_t agent = 1; agent <= RECORDS; ++agent) {
            const IAgentView::CCharData* d = CharDataFind(agent);
            const AvbStat& e = plain[2 * (agent - 1)];
            const AvbStat& h = plain[2 * (agent - 1) + 1];
            if (d->energy.value != e.value || d->energy.shown != e.shown || d->health.value != h.value ||
                d->health.shown != h.shown)
                return false;
        }
        return true;
    };
    // The two sides run the same number of steps: they start equal and each
    // round runs each side as often as it fits; the check compares a fresh
    // run of both from one state.
    BenchCompare("CharDataUpdateAll, 5,000 stored records", "plain loop over std::vector",
                 BenchPerItem("us/frame", 1, 1e6), ours, theirs, [&] {
                     for (uint32_t agent = 1; agent <= RECORDS; ++agent) {
                         const IAgentView::CCharData* d = CharDataFind(agent);
                         plain[2 * (agent - 1)] = {d->energy.valueRate, d->energy.shownRate, d->energy.value,
                                                   d->energy.shown, d->energy.maximum};
                         plain[2 * (agent - 1) + 1] = {d->health.valueRate, d->health.shownRate, d->health.value,
                                                       d->health.shown, d->health.maximum};
                     }
                     ours();
                     theirs();
                     return same();
                 });
    // The hooks stay installed, as the second half starts the views again just below.
    AvShutdown();

    constexpr uint32_t VIEWS = 500, QUEUED = 10;
    AvInit();
    // Makes ids 1 to 500 valid for AvbValid before their views are created.
    s_avbAgents.resize(VIEWS);
    for (uint32_t agent = 1; agent <= VIEWS; ++agent)
        AvCreateCharView(agent, 0x20000001);
    // Goes false at the first queue that is not empty after its pump and stays false, so one
    // failure in any timed run fails the check.
    bool ran = true;
    BenchMeasure("PumpActions, 500 views with 10 queued actions each", BenchPerItem("us/frame", 1, 1e6),
                 [&] {
                     for (uint32_t agent = 1; agent <= VIEWS; ++agent) {
                         CAgentChar* view = AvCharFind(agent);
                         for (uint32_t k = 0; k < QUEUED; ++k)
                             view->QueueAction(20);
                         view->PumpActions();
                         ran = ran && !view->m_actionQueue.Head();
                     }
                 },
                 [&] { return ran && AvActionsInUse() == 0; });
    AvShutdown();
    AvSetTestHooks(nullptr);
}

// 200 character views fighting: each attacks its neighbour every 2 seconds
// (staggered), the blow lands with its damage, hit sound, spark and flinch,
// and the sparks (effect models) come and go; per frame through AvUpdate and
// AvCollectModels, beside the same 200 characters standing idle, in one run.
// The models, sounds and rule tables are the benchmark's own tokens (the
// character views' seam). Allocations per warm fighting frame must be 0.
uint32_t s_avbfModels;
// Counts the calls of AvbfBlend. AvbFight uses it as a sign that the blows reach the characters'
// animation.
uint32_t s_avbfHits;

// A character's model drawn: its token into the list.
void AvbfModelDraw(HModel model, float, TArray<HGrModel>* list) {
    list->Add(reinterpret_cast<HGrModel>(model));
}

// Supplies a model but no composite. The remainder keeps the index inside the token array.
HComposite AvbfComposite(uint32_t agent, uint32_t, uint32_t, uint32_t, const float*, HModel* model, float* scale) {
    *model = reinterpret_cast<HModel>(&s_avbModelTokens[agent % 600]);
    *scale = 1.0f;
    return nullptr;
}
// Every effect model shares token 599, apart from the tokens 1 to 200 of the characters in the
// fight.
HModel AvbfCreate(const wchar_t*, const float*, uint32_t) {
    ++s_avbfModels;
    return reinterpret_cast<HModel>(&s_avbModelTokens[599]);
}
bool AvbfPreload(const wchar_t*) {
    return true;
}
uint32_t AvbfLink(HModel, uint32_t, HModel, uint32_t) {
    return 1;
}
void AvbfUnlink(HModel, uint32_t, HModel) {}
uint32_t AvbfLinkKey(HModel) {
    return 0;
}
float AvbfOne(HModel) {
    return 1.0f;
}
uint32_t AvbfFlags(HModel) {
    return 0;
}
float AvbfZero(HModel) {
    return 0;
}
void AvbfSetScale(HModel, float) {}
void AvbfRenderFlags(HModel, uint32_t) {}
bool AvbfPoint(HModel, uint32_t, MathVec3*) {
    return false;
}
void AvbfBlend(HModel, int32_t, float, float, float, float, float) {
    ++s_avbfHits;
}
void AvbfBlendSeq(HModel, uint32_t, float, uint32_t) {}
void AvbfStopSeq(HModel, uint32_t) {}
void AvbfSeqSpeed(HModel, uint32_t, float) {}
void AvbfClose(HModel) {}
// No sound handle is made, so a hit costs only the views' own work of asking for one.
HSound AvbfPlay(const wchar_t*, uint32_t, const float*, float) {
    return nullptr;
}
HSound AvbfDupSound(HSound sound) {
    return sound;
}
bool AvbfPlaying(HSound) {
    return false;
}
void AvbfStop(HSound, uint32_t) {}
void AvbfRelease(HSound) {}
float AvbfLevel(HSound) {
    return 0;
}
void AvbfSoundAt(HSound, const float*) {}
uint32_t AvbfSurface(float, float, uint32_t) {
    return 4;
}
uint32_t AvbfMap() {
    return 0;
}
bool AvbfSkill(uint32_t, AvCharSkill*) {
    return false;
}
bool AvbfEffectFile(uint32_t, wchar_t*) {
    return false;
}
bool AvbfItem(uint32_t, uint32_t*, uint32_t*) {
    return false;
}
uint32_t AvbfItemFlags(HComposite, uint32_t) {
    return 0;
}
HModel AvbfSlotModel(HComposite, uint32_t) {
    return nullptr;
}
void AvbfSetParam(HModel, uint32_t, const float*) {}

// Matched to AvCharTestHooks by position, like s_avbEnv. AvbfFlags and AvbfOne each serve two
// members that need the same fixed answer.
const AvCharTestHooks s_avbfCharEnv = {
    AvbfCreate,   AvbfPreload,  AvbfLink,     AvbfUnlink,   AvbfLinkKey,  AvbfOne,
    AvbfFlags,    AvbfFlags,    AvbfZero,     AvbfOne,      AvbfSetScale, AvbfRenderFlags,
    AvbfPoint,    AvbfBlend,    AvbfBlendSeq, AvbfStopSeq,  AvbfSeqSpeed, AvbfClose,
    AvbfPlay,     AvbfDupSound, AvbfPlaying,  AvbfStop,     AvbfRelease,  AvbfLevel,
    AvbfSoundAt,  AvbfSurface,  AvbfMap,      AvbfSkill,    AvbfEffectFile, AvbfItem,
    AvbfItemFlags, AvbfSlotModel, AvbfSetParam,
};

void AvbFight() {
    constexpr uint32_t FIGHTERS = 200;
    // 1/64 is exact in binary, so adding it up brings no rounding and an interval of 2 s is
    // exactly 128 frames.
    constexpr float DT = 1.0f / 64;
    constexpr float INTERVAL = 2.0f;
    // A local copy with two entries replaced, leaving the shared table as it was for the other
    // benchmarks. It stays alive until the hooks are cleared at the end.
    AvTestHooks env = s_avbEnv;
    env.charCreateComposite = AvbfComposite;
    env.modelDraw = AvbfModelDraw;
    s_avbAgents.clear();
    // A grid of 20 columns and 10 rows, 120 units apart: agent 1 stands at (-1200, -600) and agent
    // 21 at (-1200, -480).
    for (uint32_t i = 0; i < FIGHTERS; ++i)
        s_avbAgents.push_back({{{(float)(i % 20) * 120.0f - 1200.0f, (float)(i / 20) * 120.0f - 600.0f}, 0, 0},
                               {1, 0}, {0, 0}, 0});
    AvSetTestHooks(&env);
    AvCharSetTestHooks(&s_avbfCharEnv);
    AvCharAnimStandInSet(41, 1.0f, {{1, 1.0f}});
    AvCharAnimStandInSet(53, 0.5f, {});
    const MathVec3 eye = {0, 0, -3000}, target = {100, 100, 0};

    TArray<HGrModel> list;
    list.SetCount(1024, 0);
    uint32_t first = 0, count = 0;
    // Indexed by agent id, hence the extra slot for id 0.
    double nextAttack[FIGHTERS + 1];
    bool fighting = false;
    uint32_t attacks = 0;
    const auto frame = [&] {
        if (fighting) {
            const double now = AvTriggerGetClock();
            for (uint32_t agent = 1; agent <= FIGHTERS; ++agent) {
                if (nextAttack[agent] > now)
                    continue;
                // Counts from the time the attack was due and not from now, so the staggering does
                // not drift.
                nextAttack[agent] += INTERVAL;
                // The victims form a ring: agent 5 hits 6 and agent 200 hits 1, so each fighter is
                // struck by exactly one other.
                const uint32_t victim = agent % FIGHTERS + 1;
                AvCharPostAttack(agent, victim, 0);
                AvCharPostAction0(agent);
                // The loss and the gain that follows cancel out, so health does not drain away
                // however many frames are timed.
                AvCharChangeHealth(victim, agent, -0.01f, 0, 0);
                AvCharChangeHealth(victim, agent, 0.01f, 0, 2);
                ++attacks;
            }
        }
        list.Truncate(0);
        AvUpdate(DT);
        AvCollectModels(DT, &list, &first, &count);
    };
    const auto start = [&](bool fight) {
        AvInit();
        AvSetViewRay(&eye, &target);
        for (uint32_t agent = 1; agent <= FIGHTERS; ++agent) {
            AvCreateCharView(agent, 0x20000001);
            AvCharSetAttackSpeed(agent, INTERVAL, 1.0f);
            AvCharSetStatMax(agent, AV_CHAR_STAT_HEALTH, 1000);
            // Spreads the first attacks over 128 frames: agent 1 is due at 1/64 s, and agent 129
            // shares that time. With 200 fighters, 72 of the frames carry two attacks and the
            // other 56 one.
            nextAttack[agent] = (double)(agent % 128) * (INTERVAL / 128);
        }
        fighting = fight;
        for (int i = 0; i < 256; ++i)  // past the first blows and the stand-ins' records
            frame();
    };

    start(false);
    BenchMeasure("AvUpdate + AvCollectModels, 200 characters standing idle", BenchPerItem("us/frame", 1, 1e6),
                 frame, [&] { return count == FIGHTERS; });
    AvShutdown();

    // Cleared after the idle run, so the check below counts only the fight.
    s_avbfHits = 0;
    start(true);
    BenchMeasure("AvUpdate + AvCollectModels, 200 characters fighting (an attack every 2 s each)",
                 BenchPerItem("us/frame", 1, 1e6), frame,
                 [&] { return count == FIGHTERS && attacks > FIGHTERS && s_avbfHits > FIGHTERS; });
    // Allocations of warm fighting frames: nothing added, the peak unmoved.
    frame();
    const size_t before = MemGetBytesInUse();
    MemTakePeakBytesInUse();
    for (int i = 0; i < 128; ++i)  // two seconds: every fighter attacks and is hit
        frame();
    const size_t peak = MemTakePeakBytesInUse();
    const size_t after = MemGetBytesInUse();
    BenchReportChecked("AvUpdate + AvCollectModels, 200 characters fighting: heap bytes taken per warm frame",
                       (double)(peak - before), "bytes", peak == before && after == before);
    // Teardown runs in reverse: the views first, then the animation entries set for 41 and 53, and
    // the hooks last.
    AvShutdown();
    AvCharAnimStandInClear();
    AvCharSetTestHooks(nullptr);
    AvSetTestHooks(nullptr);
}

}  // namespace

BENCH(agentview_fight) {
    AvbFight();
}

BENCH(agentview_chardata) {
    AvbCharData();
}

BENCH(agentview_select) {
    AvbTriggers();
    AvbAutoTarget();
}

// Each size starts and shuts down the views on its own, and the largest stays within the 600 model
// tokens.
BENCH(agentview) {
    for (uint32_t views : {50u, 200u, 500u})
        AvbRun(views);
}
