// A recording agent simulation for the character client's tests: a manual
// synchronous clock with a timer queue, agents whose point, facing,
// velocity and team the test sets, a map that answers with scripted way
// points, and a record of every order ("move 7 (10,0) 0.66 0 1", "resync"). Also a
// recorder of the client's UI broadcasts. Install both with Install(); the
// destructor restores the client's own.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "game/char/charenv.h"

namespace vhtest {

class CharAgentSimFake {
public:
    struct AgentState {
        AgentPoint point{{0, 0}, 0, 0};
        MathVec2 direction{1, 0};
        MathVec2 velocity{0, 0};
        uint32_t teamToken = 0;
        uint32_t def = 1;  // definition kind: 1 a character, 2 a gadget
    };
    struct Broadcast {
        uint32_t msgId;
        std::vector<uint32_t> words;  // the payload's 32-bit words
        uintptr_t value;              // the parameter of a post by value
        bool operator==(const Broadcast&) const = default;
    };

    CharAgentSimFake();
    ~CharAgentSimFake();
    CharAgentSimFake(const CharAgentSimFake&) = delete;
    CharAgentSimFake& operator=(const CharAgentSimFake&) = delete;

    // The synchronous clock (also the client clock of the skill recharges).
    uint32_t now = 100000;
    // Advances the clock by ms in 1 ms steps, firing each timer as it falls
    // due (in due order).
    void Advance(uint32_t ms);

    std::map<uint32_t, AgentState> agents;
    // The way points the next map queries answer with (each answer taken
    // from the front; none: no way point). A count above the points given is
    // reported as found.
    struct WayPoints {
        std::vector<AgentPoint> points;
        unsigned found;
    };
    std::deque<WayPoints> walkAnswers;
    std::deque<WayPoints> pathAnswers;
    // The map's rectangle and whether every point is walkable ground.
    float mapRect[4] = {-2048, -2048, 2048, 2048};
    bool walkable = true;

    // Orders, as text lines; cleared by the test.
    std::vector<std::string> calls;
    std::vector<Broadcast> broadcasts;
    // Timers set, with their due times, and the times at which a timer ran.
    std::map<AgentTimer*, uint32_t> timers;
    std::vector<uint32_t> fired;

    // The broadcasts of one code.
    std::vector<Broadcast> Of(uint32_t msgId) const;

    static CharAgentSimFake* Current();

private:
    static const CharAgentSim s_sim;
    static const CharEnvHooks s_hooks;
};

AgentPoint Point(float x, float y, uint32_t plane = 0);

}  // namespace vhtest
