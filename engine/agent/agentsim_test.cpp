// A seeded random simulation through the server's messages and the player's
// local orders: hundreds of agents walk, chase each other, stop, turn, change
// speed, flags and teams, teleport, die and are born again around round
// obstacles for several simulated minutes. After every AgentUpdate the
// invariants of both worlds hold; the same seed gives the same notifications.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "engine/agent/agenttest.h"

using agenttest::AgentTest;
using agenttest::g_delivered;
using agenttest::g_pathMap;

namespace {

// Drives both agent worlds through a long random run and checks them after each frame. Run seeds
// m_random, lays out the fake map's obstacles, creates all agents, then sends a few random
// messages and orders per frame, advances the clocks and moves the delivered notifications into a
// flat log. CheckWorld then inspects each world. Every random choice draws from the one generator,
// so adding, removing or reordering a draw changes everything that follows it. The test compares
// the logs of whole runs, with the fixture rebuilt between them.
uint32_t AgentsimBits(float value) {
    uint32_t word;
    memcpy(&word, &value, 4);
    return word;
}

constexpr float MAP_SIZE = 30000.0f;
// Ids run from 1 to 300; id 0 is not used, which is why the loops over agentArray start at 1.
constexpr uint32_t AGENTS = 300;
constexpr uint32_t FRAME_MS = 50;

class AgentSimTest : public AgentTest {
protected:
    // The base fixture must run first, as it makes the context that the rectangle and the
    // definition go into. Kind 2 is registered because Create picks kind 1 or 2.
    void SetUp() override {
        AgentTest::SetUp();
        const float rect[4] = {0.0f, 0.0f, MAP_SIZE, MAP_SIZE};
        AgentSetWorldRect(rect);
        AgentRegisterDef(2, agenttest::Factory);
    }

    // Gives 0 to n - 1; n must not be zero.
    uint32_t Rand(uint32_t n) { return (uint32_t)(m_random() % n); }
    // Works in 100000 steps and stays below hi: RandF(50, 400) with a draw of 50000 gives 225.
    float RandF(float lo, float hi) { return lo + (hi - lo) * (float)(m_random() % 100000) / 100000.0f; }

    // words[0] is the message code and counts towards the length. A failed ASSERT leaves only this
    // helper, so callers carry on until Run looks at HasFatalFailure.
    void Msg(const std::vector<uint32_t>& words) {
        ASSERT_EQ(words.size(), AgentMsgGetWords(words[0])) << "message " << words[0];
        ASSERT_EQ(1, AgentMsgHandle(words.data(), nullptr));
    }

    void Create(uint32_t agent) {
        // Drawn once and kept because the message uses it twice: as it is, and scaled by a factor
        // below 1, so the second radius cannot exceed the first.
        const float radius = RandF(5.0f, 40.0f);
        // One agent in four gets the avoid flag. The draw happens even when the agent turns out
        // invisible and the flag is dropped.
        const uint32_t avoid = Rand(4) ? 0u : (uint32_t)AGENT_FLAG_AVOID_AT_TARGET;
        const uint32_t flags =
            Rand(10) ? (uint32_t)AGENT_FLAG_COLLIDE | avoid : (uint32_t)AGENT_FLAG_INVISIBLE;
        // A braced list is evaluated from left to right, so the draws inside it come in a fixed
        // order.
        Msg({32, agent, agent * 3, 1 + Rand(2), flags, AgentsimBits(RandF(0, MAP_SIZE)),
             AgentsimBits(RandF(0, MAP_SIZE)), 0, AgentsimBits(1.0f), AgentsimBits(0.0f), 1 + Rand(8),
             AgentsimBits(RandF(50.0f, 400.0f)), AgentsimBits(RandF(0.2f, 1.0f)), AgentsimBits(radius), Rand(3),
             AgentsimBits(radius * RandF(0.0f, 1.0f)), 0, 0, 0, 0, AgentsimBits(0.0f), AgentsimBits(0.0f),
             AgentsimBits(HUGE_VALF), AgentsimBits(HUGE_VALF), 0, 0, AgentsimBits(HUGE_VALF), AgentsimBits(HUGE_VALF), 0});
    }

    // Where an agent may go: mostly near where it is, sometimes anywhere.
    std::vector<uint32_t> Target(uint32_t agent) {
        float x = RandF(0, MAP_SIZE), y = RandF(0, MAP_SIZE);
        if (Rand(3) && AgentIsValid(agent)) {
            const MathVec2 at = AgentGetPosition(agent);
            // Clamped because CheckWorld wants targets inside the world: 29900 plus 500 becomes
            // 30000, which still counts as inside.
            x = std::fmin(std::fmax(at.x + RandF(-800.0f, 800.0f), 0.0f), MAP_SIZE);
            y = std::fmin(std::fmax(at.y + RandF(-800.0f, 800.0f), 0.0f), MAP_SIZE);
        }
        return {AgentsimBits(x), AgentsimBits(y)};
    }

    void RandomMessage() {
        const uint32_t agent = 1 + Rand(AGENTS);
        if (!AgentIsValid(agent)) {
            // An id can be invalid while its record still exists, since IAgentNotifyDeliver
            // deletes both copies only after handing over the destroy notification. Such an id is
            // left alone until the record is gone.
            if (!Find(AGENT_WORLD_SYNC, agent))
                Create(agent);
            return;
        }
        // The limits below are cumulative, so each branch's width is its percentage: a draw of 60
        // lies in 55 to 61 and sends message 46, which has a 7 percent share.
        const uint32_t kind = Rand(100);
        if (kind < 45) {
            const std::vector<uint32_t> t = Target(agent);
            // One time in four the order also names a second agent, which may be dead or the agent
            // itself.
            if (Rand(4))
                Msg({41, agent, t[0], t[1], 0, 0});
            else
                Msg({42, agent, t[0], t[1], 0, 0, 1 + Rand(AGENTS)});
        } else if (kind < 55) {
            Msg({40, agent});
        } else if (kind < 62) {
            Msg({46, agent, AgentsimBits(RandF(-3.14f, 3.14f)), AgentsimBits(RandF(0.5f, 10.0f))});
        } else if (kind < 65) {
            Msg({45, agent});
        } else if (kind < 72) {
            Msg({43, agent, AgentsimBits(RandF(0.1f, 1.0f)), Rand(16)});
        } else if (kind < 76) {
            const std::vector<uint32_t> t = Target(agent);
            Msg({44, agent, t[0], t[1], 0});
        } else if (kind < 79) {
            Msg({38, agent, Rand(8) ? AGENT_FLAG_COLLIDE : AGENT_FLAG_INVISIBLE});
        } else if (kind < 82) {
            Msg({39, agent, AgentsimBits(RandF(50.0f, 400.0f))});
        } else if (kind < 84) {
            Msg({47, agent, Rand(3)});
        } else if (kind < 86) {
            Msg({33, agent});
        } else if (kind < 88) {
            Msg({36, agent, Rand(1000)});
        } else if (kind < 96) {
            // The player's own agent: local orders.
            if (AgentIsValid(1)) {
                // Local orders go to agent 1 whichever agent was drawn, hence its own validity
                // test.
                const std::vector<uint32_t> t = Target(1);
                AgentPoint point{{0, 0}, 0, 0};
                // Target returns raw float bits, so they are copied back unchanged rather than
                // converted as integers.
                memcpy(&point.position.x, &t[0], 4);
                memcpy(&point.position.y, &t[1], 4);
                AgentMoveToPoint(1, point, RandF(0.2f, 1.0f), 1 + Rand(8), Rand(1000));
            }
        } else if (kind < 98) {
            if (AgentIsValid(1))
                AgentRotateTo(1, RandF(-3.0f, 3.0f), RandF(1.0f, 5.0f), 7);
        } else {
            Msg({34, agent, Rand(100)});
        }
    }

    // The invariants of one world after an update; full: also every cell of
    // both links against the agents' rectangles.
    void CheckWorld(uint32_t world, bool full) {
        const AgentWorld& w = m_agents->world[world];
        const uint32_t now = w.timerQueue.GetTime();
        const MathRect& dims = m_agents->worldDims;
        const AgentCellDims& grid = w.cellMap.m_dims;
        auto inWorld = [&](const AgentPoint& p) {
            return p.position.x >= dims.x0 && p.position.x <= dims.x1 && p.position.y >= dims.y0 &&
                   p.position.y <= dims.y1;
        };
        for (unsigned id = 1; id < w.agentArray.Count(); ++id) {
            const Agent* a = w.agentArray[id];
            if (!a)
                continue;
            ASSERT_LE(a->m_teamRadius, a->m_boundingRadius) << id;
            // An agent outside the world may hold no cells; a rectangle with no extent in either
            // direction counts as empty.
            if (!a->IsInWorld()) {
                for (const AgentCellDims& r : a->m_cellRect)
                    ASSERT_TRUE(r.x0 == r.x1 || r.y0 == r.y1) << id;
                continue;
            }
            ASSERT_TRUE(inWorld(a->m_point)) << id;
            if (a->IsMoving()) {
                ASSERT_TRUE(inWorld(a->m_segmentPoint)) << id;
                ASSERT_TRUE(inWorld(a->m_targetPoint)) << id;
            }
            if (a->IsLinked()) {
                // The signed difference survives clock wrap: due 0x10 at now 0xFFFFFFF0 gives 32.
                // It must be above zero because Advance fires everything due up to its end time.
                ASSERT_GT((int32_t)(a->GetTargetMs() - now), 0) << world << " " << id;
            }
            // The body at now lies inside its cells, give or take the 64 ms
            // by which cell events are coarsened.
            const MathVec2 p = a->PointAt(now).position;
            const float r = a->BodyRadius();
            // The sum of both speeds is at least either one, so a single slack serves both axes. A
            // velocity of (120, 160) gives 280 * 0.065 + 1 = 19.2 units.
            const float slack = (std::fabs(a->m_velocity.x) + std::fabs(a->m_velocity.y)) * 0.065f + 1.0f;
            for (unsigned link = 0; link < AGENT_CELL_LINKS; ++link) {
                const AgentCellDims& c = a->m_cellRect[link];
                // An invisible agent stays out of link 0 but must still have cells in the other
                // links.
                if (link == 0 && (a->m_flags & AGENT_FLAG_INVISIBLE)) {
                    ASSERT_TRUE(c.x0 == c.x1) << id;
                    continue;
                }
                ASSERT_LT(c.x0, c.x1) << id;
                ASSERT_LT(c.y0, c.y1) << id;
                // At the grid's border there is no cell further out, so that side is not tested.
                // Elsewhere, with c.x0 = 3 the cells start at 6144: radius 10 and slack 14 let p.x
                // = 6140 pass and 6139 fail.
                if (c.x0 > grid.x0) {
                    ASSERT_GE(p.x - r + slack, c.x0 * 2048.0f) << id;
                }
                // x1 is exclusive, so x1 * 2048 is the far edge of the last cell held.
                if (c.x1 < grid.x1) {
                    ASSERT_LE(p.x + r - slack, c.x1 * 2048.0f) << id;
                }
                if (c.y0 > grid.y0) {
                    ASSERT_GE(p.y - r + slack, c.y0 * 2048.0f) << id;
                }
                if (c.y1 < grid.y1) {
                    ASSERT_LE(p.y + r - slack, c.y1 * 2048.0f) << id;
                }
            }
        }
        // The heap: no entry before its parent, none due now or earlier.
        const AgentTimerQueue& q = w.timerQueue;
        for (unsigned i = 0; i < q.Count(); ++i) {
            const AgentTimer* t = q.At(i);
            ASSERT_GT((int32_t)(t->GetTargetMs() - now), 0);
            // The stored position must match, because Set and the timer's destructor remove by it;
            // a stale one would take out another timer.
            ASSERT_EQ(i, t->GetHeapPosition());
            if (i) {
                const AgentTimer* parent = q.At((i - 1) / 2);
                const int32_t diff = (int32_t)(t->GetTargetMs() - parent->GetTargetMs());
                // Timers due together need strictly rising tie keys from parent to child. That
                // fixes their firing order, on which equal logs for equal seeds depend.
                ASSERT_TRUE(diff > 0 || (diff == 0 && t->GetTieKey() > parent->GetTieKey())) << i;
            }
        }
        // The scan below combines every link, cell and agent id, so Run asks for it only every 200
        // frames.
        if (!full)
            return;
        const int width = grid.x1 - grid.x0;
        for (unsigned link = 0; link < AGENT_CELL_LINKS; ++link) {
            for (int y = grid.y0; y < grid.y1; ++y) {
                for (int x = grid.x0; x < grid.x1; ++x) {
                    const CBitArray& cell =
                        w.cellMap.m_cells[link][(unsigned)((y - grid.y0) * width + (x - grid.x0))];
                    for (unsigned id = 1; id < w.agentArray.Count(); ++id) {
                        const Agent* a = w.agentArray[id];
                        // Compared both ways: a missing bit fails, and so does one left behind by
                        // an agent that moved on or was deleted, since an empty slot counts as not
                        // entered.
                        const bool entered = a && x >= a->m_cellRect[link].x0 &&
                                             x < a->m_cellRect[link].x1 &&
                                             y >= a->m_cellRect[link].y0 && y < a->m_cellRect[link].y1;
                        ASSERT_EQ(entered, cell.GetBit(id)) << link << " " << x << "," << y << " " << id;
                    }
                    // The array's size is in 32-bit words: 301 slots allow (301 + 31) / 32 = 10.
                    ASSERT_LE(cell.Count(), (w.agentArray.Count() + 31) / 32);
                }
            }
        }
    }

    // Runs the simulation; returns every notification delivered, as words.
    std::vector<uint32_t> Run(uint32_t seed, uint32_t frames) {
        m_random.seed(seed);
        g_pathMap.obstacles.clear();
        for (int i = 0; i < 25; ++i)
            g_pathMap.obstacles.push_back({{RandF(0, MAP_SIZE), RandF(0, MAP_SIZE)}, RandF(50.0f, 400.0f)});
        Msg({31, 1000});
        for (uint32_t agent = 1; agent <= AGENTS; ++agent)
            Create(agent);
        std::vector<uint32_t> log;
        for (uint32_t frame = 0; frame < frames; ++frame) {
            // Between 0 and 11 messages, so some frames pass without input.
            for (uint32_t n = Rand(12); n; --n) {
                RandomMessage();
                if (HasFatalFailure())
                    return log;
            }
            // The server's clock, with a little jitter against the local one:
            // both worlds have just run their due events when checked.
            Msg({30, FRAME_MS - 10 + Rand(21)});
            AgentUpdate(FRAME_MS);
            // Four words per notification, a layout the test relies on when counting. The object
            // pointers are left out, as addresses may differ between runs.
            for (const AgentNotification& n : g_delivered)
                log.insert(log.end(), {n.code, n.targetAgent, n.otherAgent, n.value});
            g_delivered.clear();
            for (uint32_t world = 0; world < AGENT_WORLDS; ++world) {
                const TArray<Agent*>& array = m_agents->world[world].agentArray;
                for (unsigned id = 1; id < array.Count(); ++id)
                    m_sideSteps += array[id] && (array[id]->m_flags & INTERNAL_FLAG_SEGMENT);
            }
            const bool full = frame % 200 == 0;
            CheckWorld(AGENT_WORLD_SYNC, full);
            CheckWorld(AGENT_WORLD_ASYNC, full);
            if (HasFatalFailure()) {
                // The checks name only ids, so the seed and frame are added here to make a failure
                // repeatable.
                ADD_FAILURE() << "seed " << seed << " frame " << frame;
                return log;
            }
        }
        AgentClear(1);
        // Once the agents are cleared, the tracker must have given up all its blocks.
        EXPECT_EQ(0u, m_agents->tracker.blocks.Count());
        return log;
    }

    std::mt19937 m_random;
    // Counts agents per frame and world: one that side-steps in both worlds for ten frames adds
    // 20. Run does not reset it, so the test reads it before the second run.
    unsigned m_sideSteps = 0;  // agents found side-stepping after an update
};

TEST_F(AgentSimTest, InvariantsHoldAndTheSameSeedGivesTheSameNotifications) {
    // 3600 frames of 50 ms: three simulated minutes.
    const std::vector<uint32_t> first = Run(20261215, 3600);
    // Run returns a partial log after a failure, so nothing may be concluded from it before this
    // check.
    ASSERT_FALSE(HasFatalFailure());
    // Masking with 7 keeps the index inside the array. The minimum counts that follow make sure
    // the run was busy enough for the invariants to mean something.
    unsigned counts[8] = {};
    for (size_t i = 0; i < first.size(); i += 4)
        ++counts[first[i] & 7];
    // Moves ended every way: arrivals and stops short.
    EXPECT_GT(counts[NOTIFY_MOVE_ARRIVED], 100u);
    EXPECT_GT(counts[NOTIFY_MOVE_STOPPED], 100u);
    EXPECT_GT(counts[NOTIFY_ROTATE_DONE], 10u);
    // Agents met obstacles and each other and stepped aside.
    EXPECT_GT(m_sideSteps, 100u);
    EXPECT_GT(g_pathMap.obstacleQueries, 1000u);
    std::printf("side-stepping after updates: %u\n", m_sideSteps);
    std::printf("notifications by code: create %u, destroy %u, value %u, team %u, stopped %u, "
                "arrived %u, rotation stopped %u, rotation done %u\n",
                counts[0], counts[1], counts[2], counts[3], counts[4], counts[5], counts[6],
                counts[7]);

    // A fresh context and fake map let the second run start from the same state as the first. The
    // last SetUp is matched by the TearDown that the test framework calls itself.
    TearDown();
    SetUp();
    const std::vector<uint32_t> second = Run(20261215, 3600);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(first == second);

    TearDown();
    SetUp();
    const std::vector<uint32_t> other = Run(7, 600);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(first == other);
}

}  // namespace
