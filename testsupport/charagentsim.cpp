// The recording agent simulation and broadcast recorder of the character
// client's tests.
#include "testsupport/charagentsim.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vhtest {

namespace {

// The tables below hold lambdas without captures, so they can reach the fake only through this
// pointer. The constructor sets it and the destructor nulls it, which allows for one fake at a
// time.
CharAgentSimFake* s_current;

// Does not check for null, so a hook that comes through here needs a live fake.
CharAgentSimFake& F() {
    return *s_current;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // A line longer than 255 characters is cut off by vsnprintf.
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Indexing the map creates a default agent for an unknown id, so asking for its point also makes
// the agent exist for later queries.
CharAgentSimFake::AgentState& A(uint32_t agent) {
    return F().agents[agent];
}

// Uses up one scripted answer per call, even when maxPoints cuts it short. The result is the
// larger of the scripted count and the points copied: 3 points with found 5 and maxPoints 2 copies
// 2 and returns 5, while found 0 returns 2.
unsigned Answer(std::deque<CharAgentSimFake::WayPoints>* answers, AgentPoint* points,
                unsigned maxPoints) {
    if (answers->empty())
        return 0;
    CharAgentSimFake::WayPoints answer = answers->front();
    answers->pop_front();
    unsigned k = 0;
    for (; k < answer.points.size() && k < maxPoints; ++k)
        points[k] = answer.points[k];
    return answer.found > k ? answer.found : k;
}

}  // namespace

// The entries are matched to the members of CharAgentSim by position alone, so their order must
// follow that struct.
const CharAgentSim CharAgentSimFake::s_sim = {
    []() { return F().now; },
    [](uint32_t agent) { return agent && F().agents.count(agent) != 0; },
    [](uint32_t agent) { return A(agent).point; },
    [](uint32_t agent) { return A(agent).direction; },
    [](uint32_t agent) { return A(agent).velocity; },
    [](uint32_t agent) { return A(agent).teamToken; },
    [](uint32_t agent, const AgentPoint& point, float speed, uint32_t facingMode, uint32_t value) {
        F().calls.push_back(Format("move %u (%g,%g) %.4g %u %u", agent, (double)point.position.x,
                                   (double)point.position.y, (double)speed, facingMode, value));
    },
    [](uint32_t agent, float angle, float rate, uint32_t) {
        F().calls.push_back(Format("rotate %u %.4g %.4g", agent, (double)angle, (double)rate));
    },
    [](uint32_t agent, MathVec2 vector, uint32_t facingMode) {
        F().calls.push_back(
            Format("facing %u (%g,%g) %u", agent, (double)vector.x, (double)vector.y, facingMode));
    },
    [](uint32_t agent, uint32_t) { F().calls.push_back(Format("stop %u", agent)); },
    [](uint32_t agent, uint32_t) { F().calls.push_back(Format("stop-rotation %u", agent)); },
    [](uint32_t agent) { F().calls.push_back(Format("tracker-reset %u", agent)); },
    [](AgentTimer* timer, uint32_t due) { F().timers[timer] = due; },
    [](AgentTimer* timer) {
        // Clearing a timer is the one entry that tolerates having no current fake.
        if (s_current)
            F().timers.erase(timer);
    },
    [](const AgentTimer* timer) {
        return F().timers.count(const_cast<AgentTimer*>(timer)) != 0;
    },
    [](const AgentTimer* timer) { return F().timers.at(const_cast<AgentTimer*>(timer)); },
    [](const AgentPoint&, MathVec2, AgentPoint* points, unsigned maxPoints) {
        return Answer(&F().walkAnswers, points, maxPoints);
    },
    [](const AgentPoint&, const AgentPoint&, float, AgentPoint* points, unsigned maxPoints) {
        return Answer(&F().pathAnswers, points, maxPoints);
    },
    [](const AgentPoint& from, const AgentPoint& to) {
        // Points on different planes count as infinitely far apart; on one plane the distance is
        // the straight line, so (0,0) to (3,4) gives 5.
        if (from.plane != to.plane)
            return HUGE_VALF;
        return std::hypot(to.position.x - from.position.x, to.position.y - from.position.y);
    },
    [](float out[4]) {
        for (unsigned k = 0; k < 4; ++k)
            out[k] = F().mapRect[k];
    },
    [](const AgentPoint&) { return F().walkable; },
    []() { F().calls.push_back("resync"); },
    [](uint32_t agent, uint32_t* agentDef) {
        // Looks up with find, not A(), so that asking about an unknown agent does not create it.
        const auto found = F().agents.find(agent);
        *agentDef = found == F().agents.end() ? 0 : found->second.def;
        return found == F().agents.end() ? 0 : 1;
    },
};

const CharEnvHooks CharAgentSimFake::s_hooks = {
    [](uint32_t msgId, const void* payload, unsigned bytes, uintptr_t value) {
        // Only whole words are kept: a payload of 10 bytes gives 2 words and drops the last 2
        // bytes.
        Broadcast broadcast{msgId, std::vector<uint32_t>(bytes / 4), value};
        if (bytes)
            memcpy(broadcast.words.data(), payload, bytes / 4 * 4);
        F().broadcasts.push_back(broadcast);
    },
    []() { return F().now; },
};

CharAgentSimFake::CharAgentSimFake() {
    // Set before the tables are installed, because their routines use it.
    s_current = this;
    CharCliSetAgentSim(&s_sim);
    CharCliSetEnvHooks(&s_hooks);
}

CharAgentSimFake::~CharAgentSimFake() {
    CharCliSetAgentSim(nullptr);
    CharCliSetEnvHooks(nullptr);
    s_current = nullptr;
}

CharAgentSimFake* CharAgentSimFake::Current() {
    return s_current;
}

void CharAgentSimFake::Advance(uint32_t ms) {
    for (uint32_t step = 0; step < ms; ++step) {
        ++now;
        for (;;) {
            AgentTimer* due = nullptr;
            uint32_t dueTime = 0;
            for (const auto& [timer, time] : timers) {
                // The signed difference keeps the order right when the clock wraps: with now at
                // 0xFFFFFFFE, a time of 5 is 7 ms ahead and not yet due.
                if ((int32_t)(time - now) <= 0 && (!due || (int32_t)(time - dueTime) < 0)) {
                    due = timer;
                    dueTime = time;
                }
            }
            if (!due)
                break;
            fired.push_back(now);
            // The event may set or clear timers, so the map is scanned afresh after each one and
            // no iterator is kept across the call.
            due->TimerEvent();
            // A timer that set itself again for now or earlier would loop.
            auto again = timers.find(due);
            // Ends the firing for this millisecond; timers still due are looked at again in the
            // next step.
            if (again != timers.end() && (int32_t)(again->second - now) <= 0)
                break;
        }
    }
}

std::vector<CharAgentSimFake::Broadcast> CharAgentSimFake::Of(uint32_t msgId) const {
    std::vector<Broadcast> out;
    for (const Broadcast& broadcast : broadcasts) {
        if (broadcast.msgId == msgId)
            out.push_back(broadcast);
    }
    return out;
}

AgentPoint Point(float x, float y, uint32_t plane) {
    return AgentPoint{{x, y}, plane, 0};
}

}  // namespace vhtest
