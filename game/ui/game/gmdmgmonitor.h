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
    GM_DMG_MONITOR_MSG_HIT = 74,  // param: const GmDmgMonitorHit*
};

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
