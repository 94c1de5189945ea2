// The damage monitor's entries: one skill that lately damaged the player's
// character, its icon popping in with the skill tooltip, its name and its
// hit count. The monitor's entry procedure makes the entry and its text
// children (1 the name, 2 the count) and calls these two operations: Set
// when the entry is made and on each hit (entry message 74), Layout on
// FRAME_MSG_LAYOUT. An entry past three quarters of the screen's width is
// mirrored. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    GM_DMG_MONITOR_CHILD_ICON = 0,
    GM_DMG_MONITOR_CHILD_NAME = 1,
    GM_DMG_MONITOR_CHILD_COUNT = 2,
    GM_DMG_MONITOR_MSG_RESET_COUNT = 70,  // none: the hit count starts over at 1, its text hides
    GM_DMG_MONITOR_MSG_GET_AGE = 71,      // out: float, seconds since the last hit
    GM_DMG_MONITOR_MSG_GET_HIT = 72,      // out: GmDmgMonitorHit, the sum and the skill (0: free)
    GM_DMG_MONITOR_MSG_COUNT_HIT = 73,    // none: one more hit, the count text shows
    GM_DMG_MONITOR_MSG_HIT = 74,  // param: const GmDmgMonitorHit*
    GM_DMG_MONITOR_CHILD_LIST = 0,  // the monitor's list of entries
    // A skill damaged the player (the agent view's report): const GmDmgMonitorHit*.
    GM_DMG_MONITOR_MSG_DAMAGE = 0x1000000B,
};

// Seconds an entry stays after its last hit, and its fade.
constexpr float GM_DMG_MONITOR_STAY_SECONDS = 4.75f;
constexpr float GM_DMG_MONITOR_FADE_OUT_SECONDS = 0.25f;

// A skill hit: the entry frame's create record and entry message 74's
// parameter.
struct GmDmgMonitorHit {
    int32_t amount;
    uint32_t skillId;
};
static_assert(sizeof(GmDmgMonitorHit) == 8);

struct GmDmgMonitorEntry {
    uint32_t frameId;
    uint32_t layoutState;  // the entry procedure's own
    float age;             // seconds since the entry was last set
    uint32_t hitCount;     // 1 for a new or reused entry
    uint32_t imageIndex;
    HFrameImageList imageList;  // 56 x 56 icons; null: none yet
    int32_t amount;             // the skill's damage added up
    uint32_t skillId;           // 0: a free entry
};

void GmDmgMonitorEntrySet(GmDmgMonitorEntry* entry, const GmDmgMonitorHit& hit);
void GmDmgMonitorEntryLayout(GmDmgMonitorEntry* entry, FrameSize size);
// Whether an entry of that width reaches past three quarters of the screen.
bool GmDmgMonitorEntryIsRightSide(uint32_t entryFrameId, float width);

// The HUD frame "DamageMonitor": a column of entries, one per skill that
// lately damaged the player, on GM_DMG_MONITOR_MSG_DAMAGE. No create
// parameter.
int GmDmgMonitorProc(const FrameMsgHdr* hdr, void* param, void* out);
// One entry of the monitor; create parameter: const GmDmgMonitorHit*.
int GmDmgMonitorEntryProc(const FrameMsgHdr* hdr, void* param, void* out);
// A hit of a skill into the monitor: the skill's entry adds it up, else a
// free entry, a new one while one more fits the monitor's height, or the
// entry hit longest ago takes it. Skill 0 is ignored; other skills become
// recent skills of the help guide.
void GmDmgMonitorAdd(uint32_t monitorFrameId, int32_t amount, uint32_t skillId);
// An entry's height: half the frame's text height + 32.
float GmDmgMonitorEntryHeight(uint32_t frameId);
