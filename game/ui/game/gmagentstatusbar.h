// The numbers an agent's health or energy bar shows: a pure function of the
// agent view's stat record and the bar's look, kept apart from the status
// control so that it can be checked case by case. The stat bar counts in
// units of 1/2048 of its length (2048 = full).
#pragma once

#include <cstdint>

// The agent view's record of one stat (health or energy).
struct AgentStat {
    float fill;        // current value as a fraction 0..1, already limited to cap
    uint32_t maximum;  // the value that fill 1.0 stands for
    float rate;        // regeneration (+) or degeneration (-), fraction of maximum per second
    float cap;         // the highest fraction the value can reach now (0..1)
    uint32_t flags;    // AGENT_STAT_FLAG_*
};

enum : uint32_t {
    AGENT_STAT_FLAG_HEALTH_SKIN_0 = 0x01,  // health skin 0 (unless 0x40)
    AGENT_STAT_FLAG_DEAD = 0x10,           // fill 0, rate 0, cap 1
    AGENT_STAT_FLAG_CAPPED = 0x20,         // health drawn against a cap of 0.8
    AGENT_STAT_FLAG_HEALTH_SKIN_7 = 0x40,  // health skin 7 (first)
    AGENT_STAT_FLAG_HEALTH_SKIN_1 = 0x400, // health skin 1 (after 0x40 and 0x01)
};

constexpr uint32_t GM_AGENT_BAR_FULL = 2048;
constexpr uint32_t GM_AGENT_BAR_NO_COLOR = 8;
constexpr float GM_AGENT_BAR_NO_DISPLAY_CAP = -1.0f;

// How a bar draws a record.
struct GmAgentBarLook {
    uint32_t skin;
    uint32_t colorId;
    float pipDivisor;     // the pips are rate x maximum / pipDivisor
    float smallestShown;  // the smallest number the bar carries
    float displayCap;     // > 0: the bar's full length stands for this fraction; else none
    bool withNumber;      // the bar carries its number and pips (bars-only controls)
};

// What the stat bar is sent, in this order: value, text (the number when
// hasNumber), low maximum, pips, colour id, skin.
struct GmAgentBarValues {
    uint32_t value;
    bool hasNumber;
    uint32_t number;
    uint32_t lowMax;
    int32_t pips;
    uint32_t colorId;
    uint32_t skin;
};

// The bar values of a record. A record out of range (a fraction that is
// not a number or outside 0..1, a pip divisor that is not positive) is read
// as its nearest sound value: the bar never shows more than its low maximum.
GmAgentBarValues GmAgentBarCompute(const AgentStat& stat, const GmAgentBarLook& look);
// An empty bar (no data): value 0, low maximum full, no pips, no number,
// colour id none, the given skin.
GmAgentBarValues GmAgentBarEmpty(uint32_t skin);

// The health bar's look for a record with a view: team colour (skin 5,
// colour teamColor) when teamColored, else colour none and skin 7, 0, 1 or 5
// by the record's flags; display cap 0.8 with AGENT_STAT_FLAG_CAPPED; pip
// divisor 2, smallest number 1.
GmAgentBarLook GmAgentHealthLook(uint32_t statFlags, bool teamColored, uint32_t teamColor,
                                 bool withNumber);
// The energy bar's look: skin 3, colour none, pip divisor 0.33, smallest
// number 0, no display cap.
GmAgentBarLook GmAgentEnergyLook(bool withNumber);

// The agent status control's state bits.
enum : uint32_t {
    GM_AGENT_STATUS_DEAD = 0x01,
    GM_AGENT_STATUS_INACTIVE = 0x02,
    GM_AGENT_STATUS_HOVERED = 0x04,
    GM_AGENT_STATUS_VIEW_GONE = 0x08,
    GM_AGENT_STATUS_SELECTED = 0x10,
};

// The ARGB colour of the control's name, first match wins: inactive
// 0xFF808080, dead 0xFFA0A0A0, view gone 0xFFC0C0C0, selected with the
// highlight style 0xFFFFEB46, else white.
uint32_t GmAgentStatusNameColor(uint32_t stateBits, bool highlightStyle);

// The selected bit after a selection change: set when the control shows an
// agent (non-zero) and it is the manually selected one. In an outpost a
// control that is not selected keeps its bit (a party member's mark stays
// while another agent is selected); elsewhere the bit follows.
bool GmAgentStatusSelectedAfter(uint32_t agentId, uint32_t manualSelection, bool inOutpost, bool selectedBefore);

// What the control knows of its agent when it redraws a bar.
struct GmAgentBarSource {
    bool inactive;        // GM_AGENT_STATUS_INACTIVE
    bool hasView;         // the agent has a view: stat is its record
    AgentStat stat;
    bool teamColored;     // the team-colour style
    uint32_t teamColor;   // the agent's team colour id (7 when not valid)
    bool fullIfNoView;    // the full-bar-without-a-view style (health only)
    bool withNumber;      // the bars-only style
};
// The health bar: inactive an empty bar of skin 2; with a view the record in
// the health look; without one a full bar (skin 5) with the
// full-bar-without-a-view style, else an empty bar of skin 8.
GmAgentBarValues GmAgentHealthBar(const GmAgentBarSource& source);
// The energy bar: inactive an empty bar of skin 2; with a view the record in
// the energy look; else an empty bar of skin 8.
GmAgentBarValues GmAgentEnergyBar(const GmAgentBarSource& source);
