// Agents over a real path map: the map facade's queries handed to the
// agents as the game does it when a map loads, on the default map with a
// path chunk of open ground (-3000..3000 both ways) and one obstacle circle.
// A walk meets a standing agent and side-steps it, meets the obstacle and
// goes round it, and along the ground's edge a side-step off the walkable
// area is refused.
#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/agent/agent.h"
#include "engine/agent/agentmap.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapquery.h"
#include "engine/map/path/pathapi.h"
#include "engine/map/path/pathtest.h"
#include "testsupport/fakegr.h"
#include "testsupport/vh_test.h"

namespace {

// Inside one cell of the obstacle grid and of the agents' cell maps, as is
// the walk past it.
constexpr float MAPAGENTS_OBSTACLE_X = 500.0f;
constexpr float MAPAGENTS_OBSTACLE_Y = 1500.0f;
constexpr float MAPAGENTS_OBSTACLE_R = 50.0f;
constexpr float MAPAGENTS_BODY = 10.0f;

std::vector<AgentNotification> s_mapagentsNotes;

void MapagentsNotify(const AgentNotification* n) {
    s_mapagentsNotes.push_back(*n);
}

void MapagentsFactory(uint32_t, uint32_t, uint32_t, AgentNotifyFunc* func, void** object, float*, uint32_t*) {
    static int s_object;
    *func = MapagentsNotify;
    *object = &s_object;
}

uint32_t MapagentsBits(float value) {
    uint32_t word;
    memcpy(&word, &value, 4);
    return word;
}

// The ground of the default map (-3072..3072): one trapezoid and the
// obstacle grid of 6 x 6 cells of 1024 from the top left corner, the circle
// listed in the cell that holds it.
pathtest::Bytes MapagentsGround() {
    // Above y 3000 and below -3000 the query structure finds no trapezoid.
    pathtest::Chunk c;
    c.maps = {pathtest::BoundedTrapezoid(-3000, 3000, -3000, 3000)};
    c.gridWidth = c.gridHeight = 6;
    c.cells.assign(36, {0, 0});
    const unsigned column = (unsigned)((MAPAGENTS_OBSTACLE_X + 3072.0f) / 1024.0f);
    const unsigned row = (unsigned)((3072.0f - MAPAGENTS_OBSTACLE_Y) / 1024.0f);
    c.cells[row * 6 + column] = {1, 0};
    c.circles = {{MAPAGENTS_OBSTACLE_X, MAPAGENTS_OBSTACLE_Y, MAPAGENTS_OBSTACLE_R}};
    return pathtest::Write(c);
}

class MapAgentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_mapagentsNotes.clear();
        vhtest::FakeGrReset();
        m_outer = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        ASSERT_TRUE(MapCreate(L"(null)", nullptr, 0));
        SetPath(MapagentsGround());
        // As the game view wires them when a map has loaded.
        float rect[4];
        MapGetRect(rect);
        AgentSetWorldRect(rect);
        static const AgentMapQueries s_queries = {MapQueryObstacle, MapIsPointOnPath, MapWalkDir, MapFindPathTo,
                                                  MapFindPath};
        AgentSetMapQueries(&s_queries);
        AgentRegisterDef(1, MapagentsFactory);
        Msg({31, 1000});
    }
    void TearDown() override {
        AgentClear(1);
        AgentSetMapQueries(nullptr);
        MapDestroy();
        PropContextSet(m_outer);
        PropContextDestroy(m_context);
    }
    // Replaces the map's path data.
    static void SetPath(const pathtest::Bytes& chunk) {
        MapData* map = MapGetData();
        PathDestroy(map->path);
        map->path = pathtest::Import(chunk);
        ASSERT_TRUE(map->path);
    }
    static void Msg(const std::vector<uint32_t>& words) {
        ASSERT_EQ(words.size(), AgentMsgGetWords(words[0]));
        EXPECT_EQ(AgentMsgHandle(words.data(), nullptr), 1);
    }
    // Message 32: a standing agent that collides, of radius 10, at most 200
    // units a second.
    static void Create(uint32_t agent, float x, float y) {
        const float inf = HUGE_VALF;
        Msg({32, agent, 0, 1, AGENT_FLAG_COLLIDE, MapagentsBits(x), MapagentsBits(y), 0, MapagentsBits(1.0f), 0, 1,
             MapagentsBits(200.0f), MapagentsBits(1.0f), MapagentsBits(MAPAGENTS_BODY), 0, MapagentsBits(5.0f), 0, 0,
             0, 0, 0, 0, MapagentsBits(inf), MapagentsBits(inf), 0, 0, MapagentsBits(inf), MapagentsBits(inf), 0});
    }
    // Frames of 50 ms with the server's clock along; each predicted point
    // goes to `track` when given.
    static void Run(unsigned frames, uint32_t agent = 0, std::vector<MathVec2>* track = nullptr) {
        for (unsigned i = 0; i < frames; ++i) {
            Msg({30, 50});
            AgentUpdate(50);
            if (track)
                track->push_back(AgentGetPosition(agent));
        }
    }
    static unsigned Count(uint32_t code, uint32_t agent) {
        unsigned n = 0;
        for (const AgentNotification& note : s_mapagentsNotes)
            n += note.code == code && note.targetAgent == agent;
        return n;
    }

    PropContext* m_outer = nullptr;
    PropContext* m_context = nullptr;
};

}  // namespace

// The player's walk through a standing agent steps round it and arrives; the
// server's walk through another does the same in the synchronous world.
TEST_F(MapAgentsTest, AWalkSideStepsAStandingAgent) {
    Create(1, 0.0f, 0.0f);
    Create(2, 500.0f, 0.0f);
    Create(3, 0.0f, -1500.0f);
    Create(4, 500.0f, -1500.0f);
    s_mapagentsNotes.clear();
    ASSERT_LT(AgentMoveToPoint(1, AgentPoint{{1000.0f, 0.0f}, 0, 0}, 1.0f, 1, 77), 0x1FFFFFFFu);
    Msg({41, 3, MapagentsBits(1000.0f), MapagentsBits(-1500.0f), 0, 0});
    std::vector<MathVec2> track;
    Run(200, 1, &track);
    EXPECT_EQ(Count(NOTIFY_MOVE_STOPPED, 1), 0u);
    ASSERT_EQ(Count(NOTIFY_MOVE_ARRIVED, 1), 1u);
    for (const AgentNotification& note : s_mapagentsNotes) {
        if (note.code == NOTIFY_MOVE_ARRIVED && note.targetAgent == 1) {
            EXPECT_EQ(note.value, 77u);
        }
    }
    EXPECT_EQ(AgentGetPosition(1).x, 1000.0f);
    EXPECT_EQ(AgentGetPosition(1).y, 0.0f);
    // It left the line to pass agent 2.
    float farthest = 0.0f;
    for (const MathVec2& p : track)
        farthest = std::fmax(farthest, std::fabs(p.y));
    EXPECT_GT(farthest, 2.0f * MAPAGENTS_BODY);
    EXPECT_EQ(AgentGetPosition(2).x, 500.0f);
    // The server's walker: its predicted copy follows the synchronous one to
    // the end.
    EXPECT_EQ(AgentGetPosition(3).x, 1000.0f);
    EXPECT_EQ(AgentGetPosition(3).y, -1500.0f);
}

// The obstacle circle on the way: the walk goes round it and arrives.
TEST_F(MapAgentsTest, AWalkGoesRoundAnObstacleOfThePathMap) {
    Create(5, MAPAGENTS_OBSTACLE_X - 350.0f, MAPAGENTS_OBSTACLE_Y);
    s_mapagentsNotes.clear();
    const AgentPoint target{{MAPAGENTS_OBSTACLE_X + 350.0f, MAPAGENTS_OBSTACLE_Y}, 0, 0};
    ASSERT_LT(AgentMoveToPoint(5, target, 1.0f, 1, 5), 0x1FFFFFFFu);
    std::vector<MathVec2> track;
    Run(200, 5, &track);
    ASSERT_EQ(Count(NOTIFY_MOVE_ARRIVED, 5), 1u);
    EXPECT_EQ(AgentGetPosition(5).x, target.position.x);
    EXPECT_EQ(AgentGetPosition(5).y, target.position.y);
    float nearest = HUGE_VALF, farthest = 0.0f;
    for (const MathVec2& p : track) {
        nearest = std::fmin(nearest, std::hypot(p.x - MAPAGENTS_OBSTACLE_X, p.y - MAPAGENTS_OBSTACLE_Y));
        farthest = std::fmax(farthest, std::fabs(p.y - MAPAGENTS_OBSTACLE_Y));
    }
    // The obstacle event waits for the end of its 64 ms block: the body may
    // be up to 64 ms of its walk into the circle before it steps aside.
    EXPECT_GE(nearest, MAPAGENTS_OBSTACLE_R + MAPAGENTS_BODY - 0.064f * 200.0f);
    EXPECT_GE(farthest, MAPAGENTS_OBSTACLE_R + MAPAGENTS_BODY);
    // The obstacle answers through the facade as the agents ask it.
    MathVec2 center{};
    float radius = 0.0f;
    const MathRect bounds{-3072.0f, -3072.0f, 3072.0f, 3072.0f};
    const float seconds = MapQueryObstacle(AgentPoint{{MAPAGENTS_OBSTACLE_X - 350.0f, MAPAGENTS_OBSTACLE_Y}, 0, 0},
                                           MathVec2{200.0f, 0.0f}, MAPAGENTS_BODY, bounds, &center, &radius);
    EXPECT_NEAR(seconds, (350.0f - MAPAGENTS_OBSTACLE_R - MAPAGENTS_BODY) / 200.0f, 1e-4f);
    EXPECT_EQ(center.y, MAPAGENTS_OBSTACLE_Y);
    EXPECT_EQ(radius, MAPAGENTS_OBSTACLE_R);
}

// Along the ground's top edge the side-step would leave the walkable area:
// it is refused and the walk stops short of the standing agent.
TEST_F(MapAgentsTest, ASideStepOffTheWalkableAreaIsRefused) {
    EXPECT_TRUE(MapIsPointOnPath(AgentPoint{{0.0f, 2990.0f}, 0, 0}));
    EXPECT_FALSE(MapIsPointOnPath(AgentPoint{{0.0f, 3076.0f}, 0, 0}));
    Create(6, 0.0f, 2990.0f);
    Create(7, 500.0f, 2990.0f);
    s_mapagentsNotes.clear();
    ASSERT_LT(AgentMoveToPoint(6, AgentPoint{{1000.0f, 2990.0f}, 0, 0}, 1.0f, 1, 6), 0x1FFFFFFFu);
    Run(200);
    EXPECT_EQ(Count(NOTIFY_MOVE_ARRIVED, 6), 0u);
    EXPECT_EQ(Count(NOTIFY_MOVE_STOPPED, 6), 1u);
    EXPECT_LT(AgentGetPosition(6).x, 500.0f);
    EXPECT_EQ(AgentGetPosition(6).y, 2990.0f);
}

// On the generated maze (walls round polygons within 0..1600 x 0..1200) the
// straight walk from A to B runs into a wall; the route's way points, walked
// one after the other as the character client walks them, lead round it to
// B over walkable ground.
TEST_F(MapAgentsTest, AWalkAlongTheRouteGoesRoundAWall) {
    const pathtest::Bytes maze = pathtest::ReadFile(pathtest::DataPath("maze_small.chunk"));
    ASSERT_FALSE(maze.empty());
    SetPath(maze);
    const AgentPoint a{{60.0f, 150.0f}, 0, 0}, b{{350.0f, 200.0f}, 0, 0};
    ASSERT_TRUE(MapIsPointOnPath(a));
    ASSERT_TRUE(MapIsPointOnPath(b));
    AgentPoint way[16];
    const unsigned straight = MapWalkDir(a, MathVec2{b.position.x - a.position.x, b.position.y - a.position.y}, 1,
                                         way, 16);
    ASSERT_GE(straight, 1u);
    ASSERT_LT(way[straight - 1].position.x, b.position.x - 10.0f);  // a wall stops the straight walk
    const unsigned count = MapFindPathTo(a, b, 10000.0f, way, 16);
    ASSERT_GE(count, 2u);
    EXPECT_EQ(way[count - 1].position.x, b.position.x);
    EXPECT_EQ(way[count - 1].position.y, b.position.y);

    Create(8, a.position.x, a.position.y);
    s_mapagentsNotes.clear();
    unsigned next = 0;
    std::vector<MathVec2> track;
    ASSERT_LT(AgentMoveToPoint(8, way[next], 1.0f, 1, 100 + next), 0x1FFFFFFFu);
    for (unsigned frame = 0; frame < 400 && next < count; ++frame) {
        Run(1, 8, &track);
        if (Count(NOTIFY_MOVE_ARRIVED, 8) == next + 1 && ++next < count) {
            ASSERT_LT(AgentMoveToPoint(8, way[next], 1.0f, 1, 100 + next), 0x1FFFFFFFu);
        }
    }
    EXPECT_EQ(next, count);
    EXPECT_EQ(Count(NOTIFY_MOVE_STOPPED, 8), 0u);
    EXPECT_EQ(AgentGetPosition(8).x, b.position.x);
    EXPECT_EQ(AgentGetPosition(8).y, b.position.y);
    for (const MathVec2& p : track)
        EXPECT_TRUE(MapIsPointWalkable(AgentPoint{p, 0, 0})) << p.x << "," << p.y;
}
