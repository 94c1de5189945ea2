// Observer ranking: while the player watches a match, every team is ranked
// by how strongly it is present around the observed agent, every 5 s of
// the synchronous clock. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/agent/agent.h"

enum : uint32_t {
    // The ranking {count, team tokens highest first}: CharObserverRankingMsg.
    // A code of its own: 0x1000000C carries the NPC dialogue lines.
    CHAR_MSG_OBSERVER_RANKING = 0x100001C0,
};

constexpr uint32_t CHAR_OBSERVER_REFRESH_MS = 5000;

struct CharObserverRankingMsg {
    uint32_t count;
    const uint32_t* tokens;  // valid only during the post
};

struct CharObserverTeam {
    float score;
    uint32_t token;
};

class ObserverRanking : public AgentTimer {
public:
    ObserverRanking() = default;
    ~ObserverRanking() override;

    void TimerEvent() override;

    void ObserveAgent(uint32_t agent);
    void ObserveLocation(uint32_t index);
    void Refresh();
    void Reset();

    TArray<CharObserverTeam> teams;  // by team token between refreshes
    uint32_t timerFlags = 0;         // bit 0 refresh armed
    uint32_t refreshTime = 0;
    uint32_t observedAgent = 0;
    uint32_t observedLocation = 0;

private:
    void Rearm();
};

// Server messages 171 and 172 (the flag word is the receive row's: it moves
// the agent view's selection).
void ObserverObserveAgent(uint32_t agent, uint32_t flag);
void ObserverObserveLocation(uint32_t index, uint32_t flag);
// Also after the player table changes.
void ObserverRefresh();
void ObserverReset();
