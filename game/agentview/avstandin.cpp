// The agent views before they exist: there is nothing to hide or shade; the
// calls are logged ("Stand-in: ...") and the agents' shadow quality kept.
#include <cstdarg>
#include <cstdio>

#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "game/agentview/av.h"
#include "game/agentview/avstandin.h"

namespace {

uint32_t s_validAgent;
uint32_t s_professions[2];

}  // namespace

void AvGetCharValues(uint32_t agentId, uint32_t* primary, uint32_t* secondary) {
    const bool known = agentId && agentId == s_validAgent;
    *primary = known ? s_professions[0] : 0;
    *secondary = known ? s_professions[1] : 0;
}

// Levels come with the character views: until then no agent has one.
uint32_t AvGetCharLevel(uint32_t) {
    return 0;
}

void AvStandInSetAgent(uint32_t agentId, uint32_t primary, uint32_t secondary) {
    s_validAgent = agentId;
    s_professions[0] = primary;
    s_professions[1] = secondary;
}

// ---------------------------------------------------------------------------
// Situation music's area, logged until the music scripts come.

void AvMusicSetArea(uint32_t area) {
    if (area > 22)
        return;
    LogMsgA(LOG_VERBOSE, "Stand-in: AvMusicSetArea(%u)", area);
}

// ---------------------------------------------------------------------------
// The character client's calls: there is no event queue yet, so a queued
// callback runs at once; the display calls are logged.

void AvQueueCallback(AvCallback callback, void* param) {
    callback(param);
}

void AvCharSetMonster(uint32_t agent, uint32_t monsterIndex) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvCharSetMonster(%u, %u)", agent, monsterIndex);
}

void AvCharSetPlayer(uint32_t agent, uint32_t playerId) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvCharSetPlayer(%u, %u)", agent, playerId);
}

void AvCharDropTeamDisplay(uint32_t playerId) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvCharDropTeamDisplay(%u)", playerId);
}

void AvCharForget(uint32_t agent) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvCharForget(%u)", agent);
}

void AvCharSetDisplayKind(uint32_t agent, uint32_t kind) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvCharSetDisplayKind(%u, %u)", agent, kind);
}

void AvCharPlayerFlags(uint32_t agent, uint32_t flags) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvCharPlayerFlags(%u, %#x)", agent, flags);
}

bool AvCharIsTurnBlocked(uint32_t) {
    return false;
}

// ---------------------------------------------------------------------------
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
// The character client's notices to character views, recorded for tests
// until the character views come.

namespace {

std::vector<std::string> s_charCalls;

// A test reads a few; a long run of server messages keeps only the first.
constexpr size_t CHAR_CALLS_KEPT = 4096;

void RecordChar(const std::string& line) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AvChar %s", line.c_str());
    if (s_charCalls.size() < CHAR_CALLS_KEPT)
        s_charCalls.push_back(line);
}

std::string Hex(uint32_t value) {
    std::string text;
    do {
        text.insert(text.begin(), "0123456789abcdef"[value & 15]);
        value >>= 4;
    } while (value);
    return "0x" + text;
}

}  // namespace

void AvCharSetProfessions(uint32_t agent, uint32_t primary, uint32_t secondary) {
    RecordChar("Professions " + std::to_string(agent) + " " + std::to_string(primary) + " " +
               std::to_string(secondary));
}

void AvCharSetClass(uint32_t agent, uint32_t classId) {
    RecordChar("Class " + std::to_string(agent) + " " + Hex(classId));
}

void AvCharClearClass(uint32_t agent) {
    RecordChar("ClearClass " + std::to_string(agent));
}

void AvCharRemove(uint32_t agent) {
    RecordChar("Remove " + std::to_string(agent));
}

void AvCharLinkValue(uint32_t agent, uint32_t value) {
    RecordChar("LinkValue " + std::to_string(agent) + " " + std::to_string(value));
}

const std::vector<std::string>& AvStandInCharCalls() {
    return s_charCalls;
}

void AvStandInResetCharCalls() {
    s_charCalls.clear();
}

// ---------------------------------------------------------------------------
// Cinematic display and the actors' script calls: recorded for the tests
// until the agent views exist.

namespace {

std::vector<std::string> s_cinematicCalls;

// The first calls of a long run are kept.
constexpr size_t CINEMATIC_CALLS_KEPT = 4096;

void RecordCinematic(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RecordCinematic(const char* format, ...) {
    if (s_cinematicCalls.size() >= CINEMATIC_CALLS_KEPT)
        return;
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    s_cinematicCalls.push_back(line);
}

}  // namespace

void AvCinematicBegin() {
    RecordCinematic("CinematicBegin");
}

void AvCinematicEnd() {
    RecordCinematic("CinematicEnd");
}

void AvCharFadeTo(uint32_t agent, float alpha, uint32_t ms) {
    RecordCinematic("FadeTo %u %g %u", agent, alpha, ms);
}

void AvCharStartLipSync(uint32_t agent, HSound__*) {
    RecordCinematic("StartLipSync %u", agent);
}

void AvCharStopLipSync(uint32_t agent) {
    RecordCinematic("StopLipSync %u", agent);
}

void AvCharRestoreWeapons(uint32_t agent, uint32_t value) {
    RecordCinematic("RestoreWeapons %u %u", agent, value);
}

void AvCharPlayScriptAnim(uint32_t agent, uint32_t sequence, bool loop, uint32_t offset) {
    RecordCinematic("PlayScriptAnim %u %u %d %u", agent, sequence, loop, offset);
}

void AvCharEndScript(uint32_t agent) {
    RecordCinematic("EndScript %u", agent);
}

void AvCharBlendSequence(uint32_t agent, uint32_t sequence, uint32_t loop) {
    RecordCinematic("BlendSequence %u %u %u", agent, sequence, loop);
}

void AvCharStopSequence(uint32_t agent, uint32_t sequence) {
    RecordCinematic("StopSequence %u %u", agent, sequence);
}

void AvCharSetSequenceSpeed(uint32_t agent, uint32_t sequence, float speed) {
    RecordCinematic("SetSequenceSpeed %u %u %g", agent, sequence, speed);
}

const std::vector<std::string>& AvStandInCinematicCalls() {
    return s_cinematicCalls;
}

void AvStandInResetCinematic() {
    s_cinematicCalls.clear();
}

// ---------------------------------------------------------------------------
// The party client's notices, recorded with the character notices.

void AvCharRefreshPartyState(uint32_t agent) {
    RecordChar("PartyState " + std::to_string(agent));
}

void AvRefreshPartyStates() {
    RecordChar("PartyStates");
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
// Reactions to agent values and floats, recorded with the character notices
// ("Kind1 7", "Kind20 7 3 5", "Aura 7 12 1", "Effect 7 9 1 16", "FloatD 7 3 1
// 0.5 0 1", ...).

namespace {

std::string Num(uint32_t value) {
    return std::to_string(value);
}

std::string Flt(float value) {
    char text[32];
    snprintf(text, sizeof(text), "%g", (double)value);
    return text;
}

}  // namespace

void AvCharRebuildModel(uint32_t agent) {
    RecordChar("Rebuild " + Num(agent));
}

void AvCharSetAura(uint32_t agent, uint32_t aura, uint32_t on) {
    RecordChar("Aura " + Num(agent) + " " + Num(aura) + " " + Num(on));
}

void AvCharValueKind1(uint32_t agent) {
    RecordChar("Kind1 " + Num(agent));
}

void AvCharValueKind2(uint32_t agent) {
    RecordChar("Kind2 " + Num(agent));
}

void AvCharValueKind3(uint32_t agent) {
    RecordChar("Kind3 " + Num(agent));
}

void AvCharValueKind9(uint32_t agent) {
    RecordChar("Kind9 " + Num(agent));
}

void AvCharValueKind12(uint32_t agent) {
    RecordChar("Kind12 " + Num(agent));
}

void AvCharValueKind13(uint32_t agent) {
    RecordChar("Kind13 " + Num(agent));
}

void AvCharValueKind19(uint32_t agent) {
    RecordChar("Kind19 " + Num(agent));
}

void AvCharValueKind45(uint32_t agent) {
    RecordChar("Kind45 " + Num(agent));
}

void AvCharValueKind46(uint32_t agent) {
    RecordChar("Kind46 " + Num(agent));
}

void AvCharValueKind47(uint32_t agent) {
    RecordChar("Kind47 " + Num(agent));
}

void AvCharValueKind49(uint32_t agent) {
    RecordChar("Kind49 " + Num(agent));
}

void AvCharValueKind58(uint32_t agent) {
    RecordChar("Kind58 " + Num(agent));
}

void AvCharValueKind59(uint32_t agent) {
    RecordChar("Kind59 " + Num(agent));
}

void AvCharValueKind11(uint32_t agent, uint32_t value) {
    RecordChar("Kind11 " + Num(agent) + " " + Num(value));
}

void AvCharValueKind29(uint32_t agent, uint32_t value) {
    RecordChar("Kind29 " + Num(agent) + " " + Num(value));
}

void AvCharValueKind30(uint32_t agent, uint32_t value) {
    RecordChar("Kind30 " + Num(agent) + " " + Num(value));
}

void AvCharValueKind31(uint32_t agent, uint32_t value) {
    RecordChar("Kind31 " + Num(agent) + " " + Num(value));
}

void AvCharValueKind36(uint32_t agent, uint32_t value) {
    RecordChar("Kind36 " + Num(agent) + " " + Num(value));
}

void AvCharValueKind37(uint32_t agent, uint32_t value) {
    RecordChar("Kind37 " + Num(agent) + " " + Num(value));
}

void AvCharValueKind39(uint32_t agent, uint32_t value) {
    RecordChar("Kind39 " + Num(agent) + " " + Num(value));
}

void AvCharValueKind65(uint32_t agent, uint32_t value) {
    RecordChar("Kind65 " + Num(agent) + " " + Num(value));
}

void AvCharValueKind66(uint32_t agent, uint32_t value) {
    RecordChar("Kind66 " + Num(agent) + " " + Num(value));
}

void AvCharValueKind4(uint32_t agent, uint32_t second, uint32_t value) {
    RecordChar("Kind4 " + Num(agent) + " " + Num(second) + " " + Num(value));
}

void AvCharValueKind20(uint32_t agent, uint32_t second, uint32_t value) {
    RecordChar("Kind20 " + Num(agent) + " " + Num(second) + " " + Num(value));
}

void AvCharValueKind38(uint32_t agent, uint32_t second, uint32_t value) {
    RecordChar("Kind38 " + Num(agent) + " " + Num(second) + " " + Num(value));
}

void AvCharValueKind50(uint32_t agent, uint32_t second, uint32_t value) {
    RecordChar("Kind50 " + Num(agent) + " " + Num(second) + " " + Num(value));
}

void AvCharValueKind60(uint32_t agent, uint32_t second, uint32_t value) {
    RecordChar("Kind60 " + Num(agent) + " " + Num(second) + " " + Num(value));
}

void AvCharValueKind41(uint32_t agent, uint32_t second, uint32_t value) {
    RecordChar("Kind41 " + Num(agent) + " " + Num(second) + " " + Num(value));
}

void AvCharValueKind54(uint32_t agent, uint32_t second, uint32_t value) {
    RecordChar("Kind54 " + Num(agent) + " " + Num(second) + " " + Num(value));
}

void AvCharEffect(uint32_t agent, uint32_t value, uint32_t p1, uint32_t p0) {
    RecordChar("Effect " + Num(agent) + " " + Num(value) + " " + Num(p1) + " " + Num(p0));
}

void AvCharEffectWithP2(uint32_t agent, uint32_t value, uint32_t p2) {
    RecordChar("EffectP2 " + Num(agent) + " " + Num(value) + " " + Num(p2));
}

void AvCharEffectWithP3(uint32_t agent, uint32_t value, uint32_t p3) {
    RecordChar("EffectP3 " + Num(agent) + " " + Num(value) + " " + Num(p3));
}

void AvCharEffectWithP4(uint32_t agent, uint32_t value, uint32_t p4) {
    RecordChar("EffectP4 " + Num(agent) + " " + Num(value) + " " + Num(p4));
}

void AvCharShowPoolFraction(uint32_t agent, uint32_t pool, float fraction) {
    RecordChar("PoolFraction " + Num(agent) + " " + Num(pool) + " " + Flt(fraction));
}

void AvCharShowPoolRate(uint32_t agent, uint32_t pool, float rate) {
    RecordChar("PoolRate " + Num(agent) + " " + Num(pool) + " " + Flt(rate));
}

void AvCharFloatC(uint32_t agent, float x) {
    RecordChar("FloatC " + Num(agent) + " " + Flt(x));
}

void AvCharFloatE(uint32_t agent, float x) {
    RecordChar("FloatE " + Num(agent) + " " + Flt(x));
}

void AvCharFloatF(uint32_t agent, uint32_t zero, float x) {
    RecordChar("FloatF " + Num(agent) + " " + Num(zero) + " " + Flt(x));
}

void AvCharFloatPool(uint32_t agent, uint32_t source, float x, uint32_t param, uint32_t pool) {
    RecordChar("FloatPool " + Num(agent) + " " + Num(source) + " " + Flt(x) + " " + Num(param) + " " +
               Num(pool));
}

void AvCharFloatD(uint32_t agent, uint32_t source, uint32_t which, float x, uint32_t param,
                  uint32_t variant) {
    RecordChar("FloatD " + Num(agent) + " " + Num(source) + " " + Num(which) + " " + Flt(x) + " " +
               Num(param) + " " + Num(variant));
}

void AvCharSetEquipment(uint32_t agent, uint32_t slot, uint32_t item) {
    RecordChar("Equip " + Num(agent) + " " + Num(slot) + " " + Num(item));
}

void AvCharClearEquipment(uint32_t agent, uint32_t slot) {
    RecordChar("Unequip " + Num(agent) + " " + Num(slot));
}

// ---------------------------------------------------------------------------
// Agent messages for the view alone, recorded with the character notices
// ("TwoFloats 7 0.5 2", "Byte 7 3", "PoolMax 7 0 0.5 2", "Message160 10 20 1
// 7 3 4 5", "PointValue 7 10 20 1 0.5 2 3 4", "GadgetPointValue ...", "Pair
// 7 1 2", "GadgetPair 7 1 2", "PlayFile 7 256.257 4" with the path's code
// units in decimal, "Status 7 0x10", "StatusSet 7 0x10").

namespace {

std::string PointText(const AvMapPoint& point) {
    return Flt(point.x) + " " + Flt(point.y) + " " + Num(point.plane);
}

}  // namespace

void AvCharSetTwoFloats(uint32_t agent, float first, float second) {
    RecordChar("TwoFloats " + Num(agent) + " " + Flt(first) + " " + Flt(second));
}

void AvCharSetByte(uint32_t agent, uint32_t byte) {
    RecordChar("Byte " + Num(agent) + " " + Num(byte));
}

void AvCharPoolMax(uint32_t agent, uint32_t zero, float first, float second) {
    RecordChar("PoolMax " + Num(agent) + " " + Num(zero) + " " + Flt(first) + " " + Flt(second));
}

void AvCharMessage160(const AvMapPoint& point, uint32_t agent, uint32_t value, uint32_t value2,
                      uint32_t value3) {
    RecordChar("Message160 " + PointText(point) + " " + Num(agent) + " " + Num(value) + " " +
               Num(value2) + " " + Num(value3));
}

void AvCharPointValue(uint32_t agent, const AvMapPoint& point, float x, uint32_t index,
                      uint32_t value, uint32_t byte) {
    RecordChar("PointValue " + Num(agent) + " " + PointText(point) + " " + Flt(x) + " " +
               Num(index) + " " + Num(value) + " " + Num(byte));
}

void AvGadgetPointValue(uint32_t agent, const AvMapPoint& point, float x, uint32_t index,
                        uint32_t value, uint32_t byte) {
    RecordChar("GadgetPointValue " + Num(agent) + " " + PointText(point) + " " + Flt(x) + " " +
               Num(index) + " " + Num(value) + " " + Num(byte));
}

void AvCharPair(uint32_t agent, uint32_t value, uint32_t value2) {
    RecordChar("Pair " + Num(agent) + " " + Num(value) + " " + Num(value2));
}

void AvGadgetPair(uint32_t agent, uint32_t value, uint32_t value2) {
    RecordChar("GadgetPair " + Num(agent) + " " + Num(value) + " " + Num(value2));
}

void AvCharPlayFile(uint32_t agent, const wchar_t* path, uint32_t flags) {
    std::string units;
    for (const wchar_t* c = path; c && *c; ++c)
        units += (units.empty() ? "" : ".") + Num((uint32_t)*c);
    RecordChar("PlayFile " + Num(agent) + " " + units + " " + Num(flags));
}

void AvCharStatusChanged(uint32_t agent, uint32_t status) {
    RecordChar("Status " + Num(agent) + " " + Hex(status));
}

void AvCharStatusSet(uint32_t agent, uint32_t status) {
    RecordChar("StatusSet " + Num(agent) + " " + Hex(status));
}

// ---------------------------------------------------------------------------
// The player's gains over the controlled agent, recorded.

void AvCharShowExperience(uint32_t agent, uint32_t amount) {
    RecordChar("Experience " + Num(agent) + " " + Num(amount));
}

void AvCharShowStatGain(uint32_t agent, uint32_t kind, uint32_t amount) {
    RecordChar("StatGain " + Num(agent) + " " + Num(kind) + " " + Num(amount));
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
