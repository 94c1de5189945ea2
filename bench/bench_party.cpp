// The party client's member lookups by agent and by player: parties of 8
// and 64 members (players with a hero each, henchmen making up the rest),
// a frame of 1,000 lookups after each change of the party (which rebuilds
// the member index once), beside std::unordered_map and a linear scan of
// the same members, in one run. The party arrives as the server's messages
// build it.
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/rtl/prop.h"
#include "bench/bench.h"
#include "game/party/partycli_int.h"

namespace {

constexpr unsigned LOOKUPS = 1000;
constexpr uint32_t PARTY = 7;
constexpr uint32_t MINION = 60000;

void NoBroadcast(uint32_t, void*) {}
void NoAgent(uint32_t) {}
void Nothing() {}
uint32_t NoPlayerAgent(uint32_t) {
    return 0;
}

void Feed(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> m(words.size() * 4 + 64);
    size_t at = 0;
    for (uint32_t w : words) {
        memcpy(m.data() + at, &w, 4);
        at += 4;
    }
    IPartyDispatch(m.data(), nullptr);
}

struct Pair {
    uint32_t id;
    uint32_t position;
};

void Compare(unsigned members) {
    PartyCliReset();
    const unsigned players = members / 4;
    Feed({465, PARTY});
    std::vector<uint32_t> agents, playerIds;
    for (unsigned p = 0; p < players; ++p) {
        const uint32_t player = 100 + p * 37 % 997;
        playerIds.push_back(player);
        Feed({458, PARTY, player, 1});
        const uint32_t hero = 5000 + p * 53 % 4001;
        agents.push_back(hero);
        Feed({449, PARTY, player, hero, 1, 1});
    }
    for (unsigned h = 0; agents.size() + playerIds.size() < members; ++h) {
        const uint32_t agent = 20000 + h * 71 % 9973;
        agents.push_back(agent);
        Feed({446, PARTY, agent, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    }
    Feed({466, PARTY});
    Feed({433, PARTY, 1});

    // The references hold the same members' positions (a minion is appended
    // last, so they stay); each frame starts with a change (the minion comes
    // or goes), which the party client answers with one rebuild of its
    // index.
    std::unordered_map<uint32_t, uint32_t> byAgent, byPlayer;
    std::vector<Pair> agentList, playerList;
    auto refill = [&] {
        byAgent.clear();
        byPlayer.clear();
        agentList.clear();
        playerList.clear();
        for (uint32_t a : agents) {
            byAgent.emplace(a, PartyCliGetMemberByAgent(0, a)->position);
            agentList.push_back({a, PartyCliGetMemberByAgent(0, a)->position});
        }
        for (uint32_t p : playerIds) {
            byPlayer.emplace(p, PartyCliGetMemberByPlayer(0, p)->position);
            playerList.push_back({p, PartyCliGetMemberByPlayer(0, p)->position});
        }
    };
    refill();
    bool minion = false;
    auto change = [&] {
        minion = !minion;
        if (minion)
            PartyCliAddMinion(PARTY, MINION);
        else
            PartyCliRemoveMinion(PARTY, MINION);
    };

    for (int kind = 0; kind < 2; ++kind) {
        const bool agent = kind == 0;
        const std::vector<uint32_t>& ids = agent ? agents : playerIds;
        const auto& map = agent ? byAgent : byPlayer;
        const std::vector<Pair>& list = agent ? agentList : playerList;
        uintptr_t ours = 0, theirs = 0;
        auto oursFrame = [&] {
            change();
            uintptr_t sum = 0;
            for (unsigned i = 0; i < LOOKUPS; ++i) {
                const uint32_t id = ids[i % ids.size()];
                const PartyMember* m =
                    agent ? PartyCliGetMemberByAgent(0, id) : PartyCliGetMemberByPlayer(0, id);
                sum += m->position;
            }
            ours = sum;
        };
        const std::string what = std::string(agent ? "PartyCliGetMemberByAgent" : "PartyCliGetMemberByPlayer") +
                                 ", " + std::to_string(members) + " members, 1,000 per change";
        BenchCompare(
            what.c_str(), "std::unordered_map", BenchRate("lookup/s", LOOKUPS), oursFrame,
            [&] {
                uintptr_t sum = 0;
                for (unsigned i = 0; i < LOOKUPS; ++i)
                    sum += map.find(ids[i % ids.size()])->second;
                theirs = sum;
            },
            [&] { return ours == theirs && ours != 0; });
        BenchCompare(
            what.c_str(), "linear scan", BenchRate("lookup/s", LOOKUPS), oursFrame,
            [&] {
                uintptr_t sum = 0;
                for (unsigned i = 0; i < LOOKUPS; ++i) {
                    const uint32_t id = ids[i % ids.size()];
                    for (const Pair& p : list) {
                        if (p.id == id) {
                            sum += p.position;
                            break;
                        }
                    }
                }
                theirs = sum;
            },
            [&] { return ours == theirs && ours != 0; });
    }
}

}  // namespace

BENCH(party) {
    if (!PropGet(PROP_SLOT_PARTY))
        PropSet(PROP_SLOT_PARTY, PartyCliContextCreate());
    PartyCliServices hooks = {};
    hooks.broadcast = NoBroadcast;
    hooks.refreshAgent = NoAgent;
    hooks.refreshAll = Nothing;
    hooks.playerAgent = NoPlayerAgent;
    PartyCliSetTestHooks(&hooks);
    Compare(8);
    Compare(64);
    PartyCliReset();
    PartyCliSetTestHooks(nullptr);
}
