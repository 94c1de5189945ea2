// The agent simulation per frame: AgentUpdate with 200, 1000 and 3000 agents
// that the server keeps walking (each arrival or stop brings a new move to a
// point up to 1500 units away), the tracker's pass that steers every
// predicted copy included, in a world of 60000 units square with no path-map
// obstacles. A frame is one server clock message of 16 ms, the new moves
// and one AgentUpdate of 16 ms. Beside it, in the same run, a plain
// per-frame loop that moves every agent by its velocity, files the agents
// in a uniform grid of 2048-unit cells and tests each against the agents of
// its own and the eight cells around for contact (same radii), choosing a
// new move on contact or arrival. The events fired per second are the timer
// events of both worlds (segment ends, cell, obstacle and contact events).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "engine/agent/agent_int.h"
#include "engine/agent/agentmap.h"

namespace {

constexpr float WORLD = 60000.0f;
constexpr uint32_t FRAME_MS = 16;
constexpr float RADIUS = 20.0f;
constexpr float CONTACT = RADIUS + RADIUS + 56.0f;

uint32_t Bits(float value) {
    uint32_t word;
    memcpy(&word, &value, 4);
    return word;
}

struct Lcg {
    uint32_t state;
    uint32_t Next() { return state = state * 1664525u + 1013904223u; }
    float Unit() { return (float)(Next() >> 8) / 16777216.0f; }
};

// The agents whose moves ended (notifications of the predicted copies).
std::vector<uint32_t> s_ended;

void Notify(const AgentNotification* n) {
    if (n->code == NOTIFY_MOVE_ARRIVED || n->code == NOTIFY_MOVE_STOPPED)
        s_ended.push_back(n->targetAgent);
}

void Factory(uint32_t, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*,
             uint32_t*) {
    *func = Notify;
    *object = nullptr;
}

float Clamp(float v) {
    return v < 0.0f ? 0.0f : v > WORLD ? WORLD : v;
}

// A world of `count` walking agents in a property context of its own.
class AgentWorldBench {
public:
    explicit AgentWorldBench(uint32_t count) : m_count(count), m_random{count} {
        m_outer = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        AgentSetMapQueries(nullptr);
        const float rect[4] = {0.0f, 0.0f, WORLD, WORLD};
        AgentSetWorldRect(rect);
        AgentRegisterDef(1, Factory);
        Handle({31, 1000});
        for (uint32_t id = 1; id <= count; ++id) {
            const float x = m_random.Unit() * WORLD, y = m_random.Unit() * WORLD;
            Handle({32, id, 0, 1, AGENT_FLAG_COLLIDE, Bits(x), Bits(y), 0, Bits(1.0f), Bits(0.0f), 1,
                    Bits(200.0f), Bits(1.0f), Bits(RADIUS), 0, Bits(RADIUS), 0, 0, 0, 0, Bits(0.0f),
                    Bits(0.0f), Bits(HUGE_VALF), Bits(HUGE_VALF), 0, 0, Bits(HUGE_VALF),
                    Bits(HUGE_VALF), 0});
            NewMove(id);
        }
        PropContextSet(m_outer);
    }
    ~AgentWorldBench() {
        PropContextSet(m_context);
        AgentClear(1);
        PropContextSet(m_outer);
        PropContextDestroy(m_context);
    }

    void Frame() {
        PropContextSet(m_context);
        Handle({30, FRAME_MS});
        for (uint32_t id : m_pending)
            NewMove(id);
        m_pending.clear();
        s_ended.clear();
        AgentUpdate(FRAME_MS);
        // The server's copies end their moves on the synchronous clock: new
        // moves for those, next frame.
        const TArray<Agent*>& sync = IAgentGetContext()->world[AGENT_WORLD_SYNC].agentArray;
        for (uint32_t id = 1; id <= m_count; ++id) {
            if (!sync[id]->IsMoving())
                m_pending.push_back(id);
        }
        PropContextSet(m_outer);
    }

    uint64_t Fired() {
        PropContextSet(m_context);
        const AgentContext* context = IAgentGetContext();
        const uint64_t fired = context->world[0].timerQueue.Fired() + context->world[1].timerQueue.Fired();
        PropContextSet(m_outer);
        return fired;
    }

    bool AllInside() {
        PropContextSet(m_context);
        bool inside = true;
        for (uint32_t id = 1; id <= m_count; ++id) {
            const MathVec2 p = AgentGetPosition(id);
            inside = inside && p.x >= -1024.0f && p.y >= -1024.0f && p.x <= WORLD + 1024.0f &&
                     p.y <= WORLD + 1024.0f;
        }
        PropContextSet(m_outer);
        return inside;
    }

private:
    void Handle(std::initializer_list<uint32_t> words) {
        std::vector<uint32_t> msg(words);
        AgentMsgHandle(msg.data(), nullptr);
    }
    void NewMove(uint32_t id) {
        const MathVec2 p = IAgentFind(IAgentGetContext(), AGENT_WORLD_SYNC, id)->m_point.position;
        const float x = Clamp(p.x + (m_random.Unit() - 0.5f) * 3000.0f);
        const float y = Clamp(p.y + (m_random.Unit() - 0.5f) * 3000.0f);
        Handle({41, id, Bits(x), Bits(y), 0, 0});
    }

    uint32_t m_count;
    Lcg m_random;
    PropContext* m_outer;
    PropContext* m_context;
    std::vector<uint32_t> m_pending;
};

// The plain loop: positions advanced every frame, neighbours from a uniform
// grid rebuilt every frame.
class PlainWorld {
public:
    explicit PlainWorld(uint32_t count) : m_random{count} {
        m_agents.resize(count);
        for (Walker& w : m_agents) {
            w.x = m_random.Unit() * WORLD;
            w.y = m_random.Unit() * WORLD;
            NewMove(&w);
        }
        m_cells = (int)std::ceil(WORLD / 2048.0f) + 1;
        m_start.resize((size_t)m_cells * m_cells + 1);
        m_order.resize(count);
    }

    void Frame() {
        const float dt = FRAME_MS * 0.001f;
        for (Walker& w : m_agents) {
            // Held inside the world, as the agents' positions are.
            w.x = Clamp(w.x + w.vx * dt);
            w.y = Clamp(w.y + w.vy * dt);
            if ((w.tx - w.x) * w.vx + (w.ty - w.y) * w.vy <= 0.0f) {
                w.x = w.tx;
                w.y = w.ty;
                NewMove(&w);
            }
        }
        // Counting sort of the agents into their cells.
        std::fill(m_start.begin(), m_start.end(), 0u);
        for (const Walker& w : m_agents)
            ++m_start[Cell(w) + 1];
        for (size_t i = 1; i < m_start.size(); ++i)
            m_start[i] += m_start[i - 1];
        std::vector<uint32_t> fill(m_start.begin(), m_start.end() - 1);
        for (uint32_t i = 0; i < m_agents.size(); ++i)
            m_order[fill[Cell(m_agents[i])]++] = i;
        for (uint32_t i = 0; i < m_agents.size(); ++i) {
            Walker& w = m_agents[i];
            const int cx = (int)(w.x / 2048.0f), cy = (int)(w.y / 2048.0f);
            bool touching = false;
            for (int y = cy - 1; y <= cy + 1 && !touching; ++y) {
                for (int x = cx - 1; x <= cx + 1 && !touching; ++x) {
                    if (x < 0 || y < 0 || x >= m_cells || y >= m_cells)
                        continue;
                    const unsigned c = (unsigned)(y * m_cells + x);
                    for (uint32_t k = m_start[c]; k < m_start[c + 1]; ++k) {
                        const Walker& o = m_agents[m_order[k]];
                        const float dx = o.x - w.x, dy = o.y - w.y;
                        if (m_order[k] != i && dx * dx + dy * dy < CONTACT * CONTACT &&
                            dx * w.vx + dy * w.vy > 0.0f) {
                            touching = true;
                            break;
                        }
                    }
                }
            }
            if (touching) {
                ++m_contacts;
                NewMove(&w);
            }
        }
    }

    bool AllInside() const {
        for (const Walker& w : m_agents) {
            if (!(w.x >= 0.0f && w.y >= 0.0f && w.x <= WORLD && w.y <= WORLD))
                return false;
        }
        return true;
    }

private:
    struct Walker {
        float x, y, vx, vy, tx, ty;
    };
    unsigned Cell(const Walker& w) const {
        return (unsigned)((int)(w.y / 2048.0f) * m_cells + (int)(w.x / 2048.0f));
    }
    void NewMove(Walker* w) {
        w->tx = Clamp(w->x + (m_random.Unit() - 0.5f) * 3000.0f);
        w->ty = Clamp(w->y + (m_random.Unit() - 0.5f) * 3000.0f);
        const float dx = w->tx - w->x, dy = w->ty - w->y;
        const float d = std::sqrt(dx * dx + dy * dy);
        w->vx = d > 0.0f ? dx / d * 200.0f : 0.0f;
        w->vy = d > 0.0f ? dy / d * 200.0f : 0.0f;
    }

    std::vector<Walker> m_agents;
    Lcg m_random;
    int m_cells;
    std::vector<uint32_t> m_start;
    std::vector<uint32_t> m_order;
    uint64_t m_contacts = 0;
};

}  // namespace

BENCH(AgentUpdate) {
    for (uint32_t count : {200u, 1000u, 3000u}) {
        AgentWorldBench world(count);
        PlainWorld plain(count);
        // Settle into the steady state: every agent walking, history kept.
        for (int i = 0; i < 200; ++i)
            world.Frame();
        char figure[96];
        snprintf(figure, sizeof(figure), "AgentUpdate frame, %u walking agents", count);
        BenchCompare(figure, "plain loop over a uniform grid", BenchPerItem("ms/frame", 1, 1e3),
                     [&] { world.Frame(); }, [&] { plain.Frame(); },
                     [&] { return world.AllInside() && plain.AllInside(); });
        // Events per second of wall time over a stretch of frames.
        const uint64_t before = world.Fired();
        const auto start = std::chrono::steady_clock::now();
        const int frames = 500;
        for (int i = 0; i < frames; ++i)
            world.Frame();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double events = (double)(world.Fired() - before);
        snprintf(figure, sizeof(figure), "agent events fired, %u walking agents", count);
        BenchReport(figure, events / seconds, "events/s");
        snprintf(figure, sizeof(figure), "agent events per simulated second, %u walking agents",
                 count);
        BenchReportChecked(figure, events / (frames * FRAME_MS * 0.001), "events", events > 0);
    }
}
