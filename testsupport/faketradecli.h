// A recording fake of the trade client for the trade window's tests: every
// request the window starts is recorded as a line ("cancel", "accept",
// "offer 9 3", "unaccept", "remove 9", "modify", "submit 500"), and answered
// true unless the test refuses that request's name; the offers are the
// test's own; partner names and played sounds are recorded too. Install
// puts it in the window's seam (GmTradeSetTestHooks), Uninstall restores the
// real client.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/trade/tradecli.h"

namespace vhtest {

struct FakeTradeOffer {
    uint32_t gold = 0;
    std::vector<TradeItem> items;
};

class RecordingTradeCli {
public:
    static void Install();
    static void Uninstall();
    // Forgets the calls, sounds, names, refusals and offers.
    static void Clear();
    // The requests in order; TakeCalls also forgets them.
    static std::vector<std::string>& Calls();
    static std::vector<std::string> TakeCalls();
    // Names ("accept", "remove", ...) whose requests return false.
    static std::set<std::string>& Refused();
    static FakeTradeOffer& Own();
    static FakeTradeOffer& Partner();
    // The partner names stored, "-" for a cleared one.
    static std::vector<std::wstring>& Names();
    static std::vector<uint32_t>& Sounds();
};

}  // namespace vhtest
