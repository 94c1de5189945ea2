// Flag markers: a table of ghosts by flag number, grown on demand.
#include "game/agentview/avflag.h"

#include <limits>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "game/agentview/av.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"

namespace {

// Created without preloading: the marker comes when its file does.
constexpr uint32_t AV_FLAG_GHOST_FLAGS = GHOST_FLAG_NO_PRELOAD;

// Indexed by flag number; a null entry is a flag without a marker. Clearing a flag keeps the
// table's length.
TArray<AvGhost*> s_flagGhostArray;

// A marker that ended by itself leaves its entry.
void AvFlagGhostEnded(AvGhost* ghost) {
    // The callback receives only the ghost, so its flag number is found by searching the table.
    uint32_t index = 0;
    const uint32_t count = s_flagGhostArray.Count();
    while (index != count && s_flagGhostArray[index] != ghost)
        ++index;
    ASSERT(index != count);
    // The ending ghost is released by its own module. A pointer left here would make the next
    // AvFlagClear release it again.
    s_flagGhostArray[index] = nullptr;
}

}  // namespace

uint32_t AvFlagModelFile(uint32_t flag) {
    static const uint32_t files[AV_FLAGS] = {254690, 254695, 254696, 254697, 254695, 254695, 254695, 254695};
    ASSERT(flag < AV_FLAGS);
    return files[flag];
}

void AvFlagSet(uint32_t flag, const AvMapPoint* p) {
    ASSERT(flag < AV_FLAGS);
    // Comes before the shown test, so setting a flag while the views are hidden still removes its
    // old marker.
    AvFlagClear(flag);
    if (!AvManagerIsShown())
        return;
    // Setting flag 5 in an empty table adds six null entries, 0 to 5.
    while (s_flagGhostArray.Count() <= flag)
        s_flagGhostArray.Add(nullptr);
    const MathVec3 point = {p->x, p->y, IAvHooks()->mapGetAltitude(p->x, p->y, p->plane)};
    s_flagGhostArray[flag] = AvGhostCreate(AvFlagModelFile(flag), 0, std::numeric_limits<float>::infinity(), point,
                                           AV_FLAG_GHOST_FLAGS);
    ASSERT(s_flagGhostArray[flag]);
    AvGhostSetEndCallback(s_flagGhostArray[flag], AvFlagGhostEnded);
}

void AvFlagClear(uint32_t flag) {
    // The range test must come first, since the table may be shorter than the flag number.
    if (flag >= s_flagGhostArray.Count() || !s_flagGhostArray[flag])
        return;
    AvGhostRelease(s_flagGhostArray[flag]);
    s_flagGhostArray[flag] = nullptr;
}

void AvFlagShutdown() {
    // Frees the table of pointers only; no ghost is released here.
    s_flagGhostArray.SetAlloc(0, 0);
}

uint32_t AvFlagCount() {
    return s_flagGhostArray.Count();
}

bool AvFlagHasMarker(uint32_t flag) {
    return flag < s_flagGhostArray.Count() && s_flagGhostArray[flag];
}
