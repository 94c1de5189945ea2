// The agent protocol's handlers over hostile server messages: each input is
// a sequence of unpacked messages 30 to 47 (ids, agent ids and times drawn
// from small ranges so that messages meet the agents they name, floats from
// a table of edge values or raw bits), with frame updates and a few local
// orders of the player between them, on a fresh agent context.
//
// Properties, after every step: the two records of an id are both present or
// both absent and agree on definition kind, user value and team token; every
// record sits at its id in its world; the team radius is at most the
// bounding radius; a placed agent's point lies inside the world; a moving
// agent has a target; a queued agent is not due before its world's clock;
// no agent has a visibility ring; no agent id exceeds AGENT_MAX_ID; an
// agent's point and direction are finite.
#include <cmath>
#include <cstring>

#include "base/os/osclock.h"
#include "base/rtl/prop.h"
#include "engine/agent/agent_int.h"
#include "engine/agent/agentmap.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

const float s_floats[] = {0.0f,     -0.0f,     1.0f,      -1.0f,       0.5f,      0.01f,
                          100.0f,   -100.0f,   1000.5f,   -2500.25f,   9000.0f,   -9000.0f,
                          20000.0f, 3.1415927f, -3.1415927f, 1e-30f,   1e30f,     HUGE_VALF,
                          -HUGE_VALF, NAN,     56.0f,     0.75f};
constexpr unsigned FLOAT_COUNT = sizeof(s_floats) / sizeof(s_floats[0]);
constexpr uint32_t AGENT_IDS = 6;

void Factory(uint32_t, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*,
             uint32_t*) {
    static int s_object;
    *func = [](const AgentNotification* n) {
        FUZZ_CHECK(n->code <= NOTIFY_ROTATE_DONE);
        FUZZ_CHECK(n->targetAgent);
    };
    *object = &s_object;
}

uint32_t Word(CFuzzInput& in, AgentContext* context) {
    const uint8_t mode = in.Byte();
    switch (mode >> 6) {
    case 0:
        return mode & 0x3F;
    case 1: {
        const float value = s_floats[in.Byte() % FLOAT_COUNT];
        uint32_t word;
        memcpy(&word, &value, 4);
        return word;
    }
    case 2: {
        // A time near the synchronous clock.
        const uint32_t now = context->world[AGENT_WORLD_SYNC].timerQueue.GetTime();
        return now + (uint32_t)((int32_t)(int8_t)in.Byte() * 64);
    }
    default:
        return (uint32_t)in.U16() | ((uint32_t)in.U16() << 16);
    }
}

void CheckInvariants(AgentContext* context) {
    const TArray<Agent*>& sync = context->world[AGENT_WORLD_SYNC].agentArray;
    const TArray<Agent*>& predicted = context->world[AGENT_WORLD_ASYNC].agentArray;
    const unsigned count = sync.Count() > predicted.Count() ? sync.Count() : predicted.Count();
    FUZZ_CHECK(count <= AGENT_MAX_ID + 1);
    for (unsigned id = 0; id < count; ++id) {
        const Agent* s = id < sync.Count() ? sync[id] : nullptr;
        const Agent* p = id < predicted.Count() ? predicted[id] : nullptr;
        FUZZ_CHECK(!s == !p);
        if (!s)
            continue;
        FUZZ_CHECK(id);
        FUZZ_CHECK(s->m_agentDef == p->m_agentDef && s->m_userValue == p->m_userValue &&
                   s->m_teamToken == p->m_teamToken);
        for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
            const Agent* a = world ? p : s;
            FUZZ_CHECK(a->GetId() == id && a->m_world == world);
            FUZZ_CHECK(a->m_agentDef && a->m_agentDef < AGENT_MAX_DEF_COUNT);
            FUZZ_CHECK(a->m_teamRadius <= a->m_boundingRadius);
            FUZZ_CHECK(!a->m_visibilityRadiusCount);
            FUZZ_CHECK(!a->m_bindTarget && !a->m_bindSourceArray.Count());
            if (a->IsInWorld()) {
                const MathVec2& pos = a->m_point.position;
                const MathRect& dims = context->worldDims;
                FUZZ_CHECK(pos.x >= dims.x0 && pos.x <= dims.x1 && pos.y >= dims.y0 &&
                           pos.y <= dims.y1);
            }
            if (a->IsMoving())
                FUZZ_CHECK(AgentPointIsValid(a->m_targetPoint));
            const AgentTimerQueue& queue = context->world[world].timerQueue;
            if (a->IsLinked())
                FUZZ_CHECK((int32_t)(a->GetTargetMs() - queue.GetTime()) >= 0);
        }
        if (!(s->m_flags & INTERNAL_FLAG_DESTROYING))
            FUZZ_CHECK(s->IsInWorld() && p->IsInWorld());
    }
}

}  // namespace

namespace {

// The map facade's on-path query: the ground is a path map, the props'
// planes are not.
bool AgentprotoFuzzOnPath(const AgentPoint& point) {
    return point.plane == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    PropContext* outer = PropContextGet();
    PropContext* property = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(property);
    AgentContext* context = IAgentGetContext();
    static const AgentMapQueries s_onPath = {nullptr, AgentprotoFuzzOnPath, nullptr, nullptr, nullptr};
    AgentSetMapQueries(&s_onPath);
    const float rect[4] = {-8000.0f, -8000.0f, 8000.0f, 8000.0f};
    AgentSetWorldRect(rect);
    for (uint32_t def = 1; def <= 5; ++def)
        AgentRegisterDef(def, Factory);

    for (unsigned step = 0; step < 256 && in.Left(); ++step) {
        const uint8_t pick = in.Byte();
        const uint32_t agent = 1 + in.Byte() % AGENT_IDS;
        if (pick < 200) {
            uint32_t msg[32] = {AGENT_MSG_FIRST + pick % (AGENT_MSG_LAST - AGENT_MSG_FIRST + 1)};
            const unsigned words = AgentMsgGetWords(msg[0]);
            FUZZ_CHECK(words >= 2 && words <= 32);
            // Word 1 names the agent in every message but the clocks'.
            msg[1] = msg[0] <= 31 ? Word(in, context) : agent;
            // The work of a clock advance grows with the time it covers (an
            // agent side-stepping round another for as long as the server
            // lets it fires every few hundred milliseconds): advances stay
            // within about a minute, or are negative and dropped.
            if (msg[0] == AGENT_MSG_FIRST && (int32_t)msg[1] >= 0)
                msg[1] &= 0xFFFF;
            // Any id, message 32's too (the tables hold ids up to
            // AGENT_MAX_ID; a greater one is dropped).
            if (msg[0] >= 32 && (in.Byte() & 7) == 0)
                msg[1] = Word(in, context);
            for (unsigned k = 2; k < words; ++k)
                msg[k] = Word(in, context);
            FUZZ_CHECK(AgentMsgHandle(msg, nullptr) == 1);
        } else if (pick < 230) {
            AgentUpdate(in.U16() & 0x1FFF);
        } else if (!AgentIsValid(agent)) {
            continue;
        } else if (pick < 240) {
            const AgentPoint target{{(float)(int16_t)in.U16() / 4.0f,
                                     (float)(int16_t)in.U16() / 4.0f},
                                    0, 0};
            AgentMoveToPoint(agent, target, 0.01f + (in.Byte() % 100) / 100.0f, in.Byte() % 16,
                             pick);
        } else if (pick < 245) {
            AgentSetFacing(agent, MathVec2{0.0f, 1.0f}, in.Byte() % 16);
        } else if (pick < 250) {
            AgentRotateTo(agent, (in.Byte() % 7 - 3) * 1.0f, 0.001f + in.Byte(), pick);
        } else {
            AgentResyncAll();
        }
        CheckInvariants(context);
        if (AgentIsValid(agent)) {
            const AgentPoint point = AgentGetPoint(agent);
            FUZZ_CHECK(std::isfinite(point.position.x) && std::isfinite(point.position.y));
            const MathVec2 direction = AgentGetDirection(agent);
            FUZZ_CHECK(std::isfinite(direction.x) && std::isfinite(direction.y));
        }
    }
    AgentClear(1);
    CheckInvariants(context);
    FUZZ_CHECK(!context->tracker.m_agentCount);
    AgentSetMapQueries(nullptr);
    PropContextSet(outer);
    PropContextDestroy(property);
    return 0;
}
