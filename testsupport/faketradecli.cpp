/*
 * A table of captureless lambdas stands in for the trade services and works on one shared State.
 * Requests pass through Request, which logs a line and looks up the refusal; the offer getters
 * pass through Offer, which exposes the test's own data. Install must come before the window
 * starts a request that should be recorded, and Uninstall afterwards, because the table and the
 * state last for the whole process.
 */
#include "testsupport/faketradecli.h"

#include "game/ui/game/gmtrade_int.h"

namespace vhtest {
namespace {

struct State {
    std::vector<std::string> calls;
    std::set<std::string> refused;
    FakeTradeOffer own, partner;
    std::vector<std::wstring> names;
    std::vector<uint32_t> sounds;
};

// Allocated once and not deleted, so it can still be used while other statics are destroyed at
// exit.
State& S() {
    static State* const state = new State;
    return *state;
}

// The line is logged before the refusal is looked up, so refused requests show up in Calls too.
// Refusal goes by the bare name: "offer" in Refused fails "offer 9 3" and every other offer.
bool Request(const std::string& name, const std::string& line) {
    S().calls.push_back(line);
    return !S().refused.count(name);
}

// Hands out a pointer into the test's own vector, so adding or removing items can invalidate
// entries a caller still holds. An empty offer gives null and count 0.
void Offer(const FakeTradeOffer& offer, uint32_t* gold, uint32_t* count, const TradeItem** entries) {
    *gold = offer.gold;
    *count = (uint32_t)offer.items.size();
    *entries = offer.items.empty() ? nullptr : offer.items.data();
}

// Initialised by position: the entries must stay in the field order of GmTradeServices.
const GmTradeServices s_fake = {
    [] { return Request("cancel", "cancel"); },
    [] { return Request("accept", "accept"); },
    [](uint32_t item, uint32_t quantity) {
        return Request("offer", "offer " + std::to_string(item) + " " + std::to_string(quantity));
    },
    [] { return Request("unaccept", "unaccept"); },
    [](uint32_t item) { return Request("remove", "remove " + std::to_string(item)); },
    [] { return Request("modify", "modify"); },
    [](uint32_t gold) { return Request("submit", "submit " + std::to_string(gold)); },
    [](uint32_t* gold, uint32_t* count, const TradeItem** entries) { Offer(S().own, gold, count, entries); },
    [](uint32_t* gold, uint32_t* count, const TradeItem** entries) { Offer(S().partner, gold, count, entries); },
    [](const wchar_t* name) { S().names.push_back(name ? name : L"-"); },
    [](uint32_t fileId) { S().sounds.push_back(fileId); },
};

}  // namespace

void RecordingTradeCli::Install() {
    Clear();
    GmTradeSetTestHooks(&s_fake);
}

void RecordingTradeCli::Uninstall() {
    GmTradeSetTestHooks(nullptr);
    Clear();
}

void RecordingTradeCli::Clear() {
    // Assigns into the same State object, so references from Own, Calls and the like stay usable
    // and see the emptied values.
    S() = State{};
}

std::vector<std::string>& RecordingTradeCli::Calls() {
    return S().calls;
}

std::vector<std::string> RecordingTradeCli::TakeCalls() {
    std::vector<std::string> calls = std::move(S().calls);
    // A moved-from vector has no guaranteed contents, hence the explicit clear.
    S().calls.clear();
    return calls;
}

std::set<std::string>& RecordingTradeCli::Refused() {
    return S().refused;
}

FakeTradeOffer& RecordingTradeCli::Own() {
    return S().own;
}

FakeTradeOffer& RecordingTradeCli::Partner() {
    return S().partner;
}

std::vector<std::wstring>& RecordingTradeCli::Names() {
    return S().names;
}

std::vector<uint32_t>& RecordingTradeCli::Sounds() {
    return S().sounds;
}

}  // namespace vhtest
