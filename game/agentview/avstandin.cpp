// The agent views that do not exist yet (item and gadget views, observer
// mode): the calls are logged ("Stand-in: ...") and recorded for the tests.
#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "game/agentview/av.h"
#include "game/agentview/avstandin.h"

// ---------------------------------------------------------------------------
// ---------------------------------------------------------------------------
// The ground-target marker, logged until the selection's ghosts come.

void AvSetTargetCursor(const AvMapPoint* p) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvSetTargetCursor(%.0f, %.0f, %u)", p->x, p->y, p->plane);
}

// Item views: recorded for the tests until the agent views exist.

namespace {

std::vector<std::string> s_itemViewCalls;

// As the character notices below: the first calls of a long run are kept.
constexpr size_t ITEM_VIEW_CALLS_KEPT = 4096;

void RecordItemView(const char* what, uint32_t agentId, const uint32_t* value) {
    if (s_itemViewCalls.size() >= ITEM_VIEW_CALLS_KEPT)
        return;
    std::string line = std::string(what) + " " + std::to_string(agentId);
    if (value)
        line += " " + std::to_string(*value);
    s_itemViewCalls.push_back(line);
}

}  // namespace

void AvItemViewCreate(uint32_t agentId, uint32_t itemId) {
    RecordItemView("Create", agentId, &itemId);
}

void AvItemViewRefresh(uint32_t agentId) {
    RecordItemView("Refresh", agentId, nullptr);
}

void AvItemViewRelease(uint32_t agentId) {
    RecordItemView("Release", agentId, nullptr);
}

void AvItemViewSetAssignee(uint32_t agentId, uint32_t assignee) {
    RecordItemView("Assignee", agentId, &assignee);
}

void AvItemViewSetValue(uint32_t agentId, uint32_t value) {
    RecordItemView("Value", agentId, &value);
}

const std::vector<std::string>& AvStandInItemViewCalls() {
    return s_itemViewCalls;
}

void AvStandInResetItemViews() {
    s_itemViewCalls.clear();
}

// ---------------------------------------------------------------------------
// Values forwarded to an agent's view: recorded with the item-view calls
// ("Forward 7 5").

void AvAgentForwardValue(uint32_t agentId, uint32_t value) {
    RecordItemView("Forward", agentId, &value);
}

// ---------------------------------------------------------------------------
// Observer mode and a gadget's forms of character messages, recorded for
// tests until their views come.

namespace {

std::vector<std::string> s_charCalls;

// A test reads a few; a long run of server messages keeps only the first.
constexpr size_t CHAR_CALLS_KEPT = 4096;

void RecordChar(const std::string& line) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvChar %s", line.c_str());
    if (s_charCalls.size() < CHAR_CALLS_KEPT)
        s_charCalls.push_back(line);
}

}  // namespace

const std::vector<std::string>& AvStandInCharCalls() {
    return s_charCalls;
}

void AvStandInResetCharCalls() {
    s_charCalls.clear();
}

// ---------------------------------------------------------------------------
// Observer mode, recorded with the character notices ("ObserveAgent 7",
// "ObserveLocation 2").

void AvObserveAgent(uint32_t agent) {
    RecordChar("ObserveAgent " + std::to_string(agent));
}

void AvObserveLocation(uint32_t index) {
    RecordChar("ObserveLocation " + std::to_string(index));
}

// ---------------------------------------------------------------------------
// A gadget's forms of two character messages, recorded with the character
// notices ("GadgetPointValue 7 10 20 1 0.5 2 3 4", "GadgetPair 7 1 2").

namespace {

std::string AvStandInNum(uint32_t value) {
    return std::to_string(value);
}

std::string AvStandInFlt(float value) {
    char text[32];
    snprintf(text, sizeof(text), "%g", (double)value);
    return text;
}

}  // namespace

void AvGadgetPointValue(uint32_t agent, const AvMapPoint& point, float x, uint32_t index,
                        uint32_t value, uint32_t byte) {
    RecordChar("GadgetPointValue " + AvStandInNum(agent) + " " + AvStandInFlt(point.x) + " " +
               AvStandInFlt(point.y) + " " + AvStandInNum(point.plane) + " " + AvStandInFlt(x) + " " +
               AvStandInNum(index) + " " + AvStandInNum(value) + " " + AvStandInNum(byte));
}

void AvGadgetPair(uint32_t agent, uint32_t value, uint32_t value2) {
    RecordChar("GadgetPair " + AvStandInNum(agent) + " " + AvStandInNum(value) + " " + AvStandInNum(value2));
}

// ---------------------------------------------------------------------------
// The view manager's reusable agents and the gadget views, recorded; the
// gadget views kept as a set of agents.

#include "base/os/oserr.h"

namespace {

constexpr size_t GADGET_CALLS_KEPT = 4096;
std::vector<std::string> s_gadgetCalls;
std::vector<uint32_t> s_gadgetViews;

void RecordGadget(const std::string& line) {
    LogMsgA(LOG_VERBOSE, "Stand-in: Av %s", line.c_str());
    if (s_gadgetCalls.size() < GADGET_CALLS_KEPT)
        s_gadgetCalls.push_back(line);
}

std::vector<uint32_t>::iterator FindGadgetView(uint32_t agent) {
    for (auto it = s_gadgetViews.begin(); it != s_gadgetViews.end(); ++it)
        if (*it == agent)
            return it;
    return s_gadgetViews.end();
}

void AssertGadgetView(uint32_t agent) {
    const bool exists = FindGadgetView(agent) != s_gadgetViews.end();
    ASSERT(exists);
}

std::string GadgetHex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%x", value);
    return text;
}

}  // namespace

const std::vector<std::string>& AvStandInGadgetCalls() {
    return s_gadgetCalls;
}

void AvStandInResetGadgetCalls() {
    s_gadgetCalls.clear();
}

bool AvStandInHasGadgetView(uint32_t agent) {
    return FindGadgetView(agent) != s_gadgetViews.end();
}

void AvGadgetViewCreate(uint32_t agent, uint32_t gadgetId) {
    if (FindGadgetView(agent) == s_gadgetViews.end())
        s_gadgetViews.push_back(agent);
    RecordGadget("GadgetCreate " + std::to_string(agent) + " " + std::to_string(gadgetId));
}

void AvGadgetViewRelease(uint32_t agent) {
    AssertGadgetView(agent);
    s_gadgetViews.erase(FindGadgetView(agent));
    RecordGadget("GadgetRelease " + std::to_string(agent));
}

void AvGadgetViewReset(uint32_t agent) {
    RecordGadget("GadgetReset " + std::to_string(agent));
}

void AvGadgetViewSetByte(uint32_t agent, uint32_t value) {
    AssertGadgetView(agent);
    RecordGadget("GadgetByte " + std::to_string(agent) + " " + std::to_string(value));
}

void AvGadgetViewSetTeam(uint32_t agent, uint32_t teamToken) {
    AssertGadgetView(agent);
    RecordGadget("GadgetTeam " + std::to_string(agent) + " " + std::to_string(teamToken));
}

void AvGadgetViewSetState(uint32_t agent, uint32_t state) {
    AssertGadgetView(agent);
    RecordGadget("GadgetState " + std::to_string(agent) + " " + GadgetHex(state));
}

void AvGadgetViewClearState(uint32_t agent, uint32_t state) {
    AssertGadgetView(agent);
    RecordGadget("GadgetClear " + std::to_string(agent) + " " + GadgetHex(state));
}

void AvGadgetViewSetSwitch(uint32_t agent, uint32_t on) {
    AssertGadgetView(agent);
    RecordGadget("GadgetSwitch " + std::to_string(agent) + " " + std::to_string(on));
}

// ---------------------------------------------------------------------------
// The player's footprint trail (AvGetFootprintGrid) until the trail comes:
// the grid a test set, empty at first.
namespace {
std::vector<uint16_t> s_avStandInFootprints;
uint32_t s_avStandInFootprintSize[2] = {0, 0};
}  // namespace

void AvGetFootprintGrid(uint32_t* width, uint32_t* height, const uint16_t** cells) {
    *width = s_avStandInFootprintSize[0];
    *height = s_avStandInFootprintSize[1];
    *cells = s_avStandInFootprints.empty() ? nullptr : s_avStandInFootprints.data();
}

void AvStandInSetFootprintGrid(uint32_t width, uint32_t height, const std::vector<uint16_t>& cells) {
    ASSERT(cells.size() == (size_t)width * height);
    s_avStandInFootprintSize[0] = width;
    s_avStandInFootprintSize[1] = height;
    s_avStandInFootprints = cells;
}

// ---------------------------------------------------------------------------
// The composite of an agent's view (the agent doll), until the character
// views keep one: no agent view has a composite yet.

HComposite AvGetAgentModel(uint32_t) {
    return nullptr;
}

// No character view carries a mark until the character views come.
bool AvIsCharMarked(uint32_t) {
    return false;
}

// ---------------------------------------------------------------------------
// The agent selection's party questions (the player link of a character
// agent and whether an agent is an invitable non-player character), as the
// tests script them until the selection keeps them.

namespace {

std::map<uint32_t, uint32_t> s_avStandInCharLinks;
std::set<uint32_t> s_avStandInInvitable;

}  // namespace

uint32_t AvGetCharLink(uint32_t agentId) {
    const auto it = s_avStandInCharLinks.find(agentId);
    return it == s_avStandInCharLinks.end() ? 0 : it->second;
}

bool AvIsInvitableNpc(uint32_t agentId) {
    return s_avStandInInvitable.count(agentId) != 0;
}

void AvStandInSetCharLink(uint32_t agentId, uint32_t playerId) {
    if (playerId)
        s_avStandInCharLinks[agentId] = playerId;
    else
        s_avStandInCharLinks.erase(agentId);
}

void AvStandInSetInvitableNpc(uint32_t agentId, bool invitable) {
    if (invitable)
        s_avStandInInvitable.insert(agentId);
    else
        s_avStandInInvitable.erase(agentId);
}

void AvStandInResetPartyLinks() {
    s_avStandInCharLinks.clear();
    s_avStandInInvitable.clear();
}
