// The character client's agent values: 10,000 agent value and float messages
// (158, 159, 161, 162) over 500 agents, each run through its receive row to
// the pools, extra values and character objects with the agent view off (the
// synthetic client flag), beside the same messages only decoded, in one run;
// and one observer refresh over 200 characters in 20 teams.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "game/char/charcli_int.h"
#include "game/char/charenv.h"
#include "game/char/charobserver.h"
#include "game/char/charrecv.h"
#include "net/msg/msgchannel.h"

namespace {

constexpr unsigned MESSAGES = 10000;
constexpr uint32_t AGENTS = 500;
constexpr uint32_t FIRST_AGENT = 100;
constexpr uint32_t CHARACTERS = 200;
constexpr uint32_t TEAMS = 20;

uint64_t s_broadcasts;
uint32_t s_now = 1000000;
uint64_t s_rankings;

const CharEnvHooks s_hooks = {
    [](uint32_t msgId, const void*, unsigned, uintptr_t) {
        ++s_broadcasts;
        s_rankings += msgId == CHAR_MSG_OBSERVER_RANKING;
    },
    []() { return s_now; },
};

// Every agent is valid, stands on a line by its id and belongs to team
// id % TEAMS + 1; timers are not kept.
const CharAgentSim s_sim = {
    .getSyncTime = []() { return s_now; },
    .isValid = [](uint32_t) { return true; },
    .getPoint = [](uint32_t agent) { return AgentPoint{{(float)(agent % 97) * 40.0f, 0}, 0, 0}; },
    .getDirection = [](uint32_t) { return MathVec2{1, 0}; },
    .getVelocity = [](uint32_t) { return MathVec2{0, 0}; },
    .getTeamToken = [](uint32_t agent) { return agent % TEAMS + 1; },
    .moveToPoint = nullptr,
    .rotateTo = nullptr,
    .setFacing = nullptr,
    .stopMovement = nullptr,
    .stopRotation = nullptr,
    .trackerReset = nullptr,
    .timerSet = [](AgentTimer*, uint32_t) {},
    .timerRemove = [](AgentTimer*) {},
    .timerIsLinked = [](const AgentTimer*) { return false; },
    .timerGetDue = [](const AgentTimer*) { return 0u; },
    .walkDir = nullptr,
    .findPathTo = nullptr,
    .pathLength = nullptr,
    .getMapRect = nullptr,
    .isPointWalkable = nullptr,
    .resyncAll = nullptr,
    .getDef = nullptr,
};

struct Message {
    const MsgRecvRow* row;
    uint32_t words[8];
};

const MsgRecvRow* RowOf(uint32_t id) {
    unsigned count;
    const MsgRecvRow* rows = ICharMsgGetRecvRows(&count);
    for (unsigned k = 0; k < count; ++k) {
        if (rows[k].cmds[0] == id)
            return &rows[k];
    }
    return nullptr;
}

uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

}  // namespace

BENCH(charvalue) {
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContext* previous = PropContextGet();
    PropContextSet(context);
    CharCliSetEnvHooks(&s_hooks);
    CharCliSetAgentSim(&s_sim);
    CharCliContext* ctx = ICharCliGetContext();
    ctx->clientFlags = CHAR_CLIENT_FLAG_SYNTH;

    // Values that set pools and keep values; floats that move the pools.
    const uint32_t valueKinds[] = {41, 42, 0, 10, 23, 36, 64, 32};
    const uint32_t floatKinds[] = {33, 34, 43, 44, 16, 55, 52, 62};
    std::vector<Message> burst(MESSAGES);
    const uint32_t ids[4] = {158, 159, 161, 162};
    for (unsigned n = 0; n < MESSAGES; ++n) {
        Message& m = burst[n];
        const uint32_t id = ids[n % 4];
        const uint32_t agent = FIRST_AGENT + (n * 7) % AGENTS;
        const bool isFloat = id >= 161;
        const uint32_t kind = isFloat ? floatKinds[n / 4 % 8] : valueKinds[n / 4 % 8];
        const uint32_t value = isFloat ? Bits(0.25f) : 100 + n % 400;
        m.row = RowOf(id);
        m.words[0] = id;
        m.words[1] = kind;
        m.words[2] = agent;
        if (id == 158 || id == 161) {
            m.words[3] = value;
        } else {
            m.words[3] = FIRST_AGENT;
            m.words[4] = value;
        }
    }

    uint64_t decoded = 0;
    BenchCompare(
        "10,000 agent value and float messages over 500 agents (view off)",
        "the same messages only decoded", BenchRate("msg/s", MESSAGES),
        [&] {
            for (const Message& m : burst)
                m.row->dispatch(m.words, nullptr);
        },
        [&] {
            uint64_t sum = 0;
            for (const Message& m : burst) {
                const bool source = m.words[0] == 159 || m.words[0] == 162;
                sum += m.words[1] + m.words[2] + m.words[3] + (source ? m.words[4] : 0);
            }
            decoded = sum;
            BenchKeep(decoded);
        },
        // Every agent got its pools, and each pool 0 holds the maximum of
        // the last kind 41 value the burst gave its agent.
        [&] {
            if (ctx->agentPools.Count() != FIRST_AGENT + AGENTS || !decoded)
                return false;
            std::vector<float> maxima(FIRST_AGENT + AGENTS, 0.0f);
            for (const Message& m : burst) {
                if (m.words[0] == 158 && m.words[1] == 41)
                    maxima[m.words[2]] = (float)m.words[3];
                else if (m.words[0] == 159 && m.words[1] == 41)
                    maxima[m.words[2]] = (float)m.words[4];
            }
            for (uint32_t a = FIRST_AGENT; a < FIRST_AGENT + AGENTS; ++a) {
                if (ctx->agentPools[a].pool[0].maximum != maxima[a])
                    return false;
            }
            return true;
        });

    // The observer ranking over 200 characters of players in 20 teams.
    for (uint32_t c = 0; c < CHARACTERS; ++c) {
        const uint32_t player = 1 + c;
        const uint32_t agent = FIRST_AGENT + c;
        new CharCliChar(agent, CHAR_CLASS_PLAYER_BASE + player);
        CharTableGrowTo(&ctx->players, player, CHAR_PLAYER_ID_MAX)->agentId = agent;
    }
    ctx->observer.observedAgent = FIRST_AGENT;
    const uint64_t before = s_rankings;
    uint64_t refreshes = 0;
    BenchMeasure("observer refresh, 200 characters in 20 teams", BenchRate("refresh/s", 1), [&] {
        ctx->observer.Refresh();
        ++refreshes;
    }, [&] { return s_rankings - before == refreshes && ctx->observer.teams.Count() == TEAMS; });

    PropContextDestroy(context);
    PropContextSet(previous);
    CharCliSetAgentSim(nullptr);
    CharCliSetEnvHooks(nullptr);
}
