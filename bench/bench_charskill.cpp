// The character client's skill state: a burst of 10,000 skill messages
// (206 adrenaline gain, 209 adrenaline spent, 228 recharge started, 229
// recharge ended) over the skill bars of 50 agents, each unpacked message run
// through its receive row to the skill operations with their UI broadcasts
// (counted by the broadcast seam), beside the same bisection searches done
// with std::lower_bound over a std::vector of the same records, in one run;
// and the client's own bisection of those searches beside std::lower_bound.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/os/osclock.h"
#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "game/char/charcli_int.h"
#include "game/char/charenv.h"
#include "game/char/charrecv.h"
#include "game/char/charskill.h"
#include "game/const/constskill.h"
#include "net/msg/msgchannel.h"

namespace {

constexpr unsigned MESSAGES = 10000;
constexpr uint32_t AGENTS = 50;
constexpr uint32_t FIRST_AGENT = 1000;

uint64_t s_broadcasts;
uint32_t s_now = 1000000;

// The broadcasts are counted; the client clock advances a millisecond a read.
const CharEnvHooks s_hooks = {
    [](uint32_t, const void*, unsigned, uintptr_t) { ++s_broadcasts; },
    []() { return ++s_now; },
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

}  // namespace

BENCH(charskill) {
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContext* previous = PropContextGet();
    PropContextSet(context);
    CharCliSetEnvHooks(&s_hooks);

    // Eight skills with an adrenaline cost on every bar.
    uint32_t skills[8] = {};
    unsigned found = 0;
    for (uint32_t skill = 1; skill < CONST_SKILLS && found < 8; ++skill) {
        if (ConstSkillGet(skill)->adrenaline)
            skills[found++] = skill;
    }
    const uint32_t copies[8] = {};
    for (uint32_t a = 0; a < AGENTS; ++a)
        CharCliSkillOnBarSet(FIRST_AGENT + a * 7, 8, skills, 8, copies, 1);

    std::vector<Message> burst(MESSAGES);
    const uint32_t ids[4] = {206, 209, 228, 229};
    for (unsigned n = 0; n < MESSAGES; ++n) {
        Message& m = burst[n];
        const uint32_t id = ids[n % 4];
        const uint32_t agent = FIRST_AGENT + (n / 4 % AGENTS) * 7;
        const uint32_t skill = skills[n / 4 % 8];
        m.row = RowOf(id);
        m.words[0] = id;
        m.words[1] = agent;
        m.words[2] = id == 206 ? 30 : skill;
        m.words[3] = 0;
        m.words[4] = 3;
    }

    // The searches alone: the same records in a std::vector.
    std::vector<CharHotKeyState> records;
    const TArray<CharHotKeyState>& states = ICharCliGetContext()->hotKeyStates;
    for (unsigned k = 0; k < states.Count(); ++k) {
        CharHotKeyState copy;
        copy.agent = states[k].agent;
        records.push_back(copy);
    }

    uint64_t oursBroadcasts = 0;
    uint64_t found1 = 0;
    BenchCompare(
        "10,000 skill messages over 50 bars, with broadcasts", "std::lower_bound searches alone",
        BenchRate("msg/s", MESSAGES),
        [&] {
            const uint64_t before = s_broadcasts;
            for (const Message& m : burst)
                m.row->dispatch(m.words, nullptr);
            oursBroadcasts = s_broadcasts - before;
        },
        [&] {
            uint64_t hits = 0;
            for (const Message& m : burst) {
                auto it = std::lower_bound(records.begin(), records.end(), m.words[1],
                                           [](const CharHotKeyState& r, uint32_t agent) {
                                               return r.agent < agent;
                                           });
                hits += it != records.end() && it->agent == m.words[1];
            }
            found1 = hits;
        },
        // Every message found its bar; each 209, 228 and 229 message hit a
        // slot (209 and 228 broadcast at least once each).
        [&] { return found1 == MESSAGES && oursBroadcasts >= MESSAGES / 2; });

    // The client's own bisection (TArray::SortedFind) over the bars beside it.
    uint64_t found2 = 0;
    BenchCompare(
        "10,000 bar searches (SortedFind)", "std::lower_bound searches", BenchRate("msg/s", MESSAGES),
        [&] {
            uint64_t hits = 0;
            for (const Message& m : burst)
                hits += states.SortedFind(m.words[1], nullptr, &CharHotKeyState::agent) != nullptr;
            found2 = hits;
        },
        [&] {
            uint64_t hits = 0;
            for (const Message& m : burst) {
                auto it = std::lower_bound(records.begin(), records.end(), m.words[1],
                                           [](const CharHotKeyState& r, uint32_t agent) {
                                               return r.agent < agent;
                                           });
                hits += it != records.end() && it->agent == m.words[1];
            }
            found1 = hits;
        },
        [&] { return found1 == found2 && found2 == MESSAGES; });

    CharCliSetEnvHooks(nullptr);
    PropContextDestroy(context);
    PropContextSet(previous);
}
