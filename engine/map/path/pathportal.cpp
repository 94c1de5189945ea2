// Portal collection and pairing: the strip of trapezoids along each portal
// of a built map, cut to the extent that the map on the other side recorded
// when it was built first.
#include <algorithm>

#include "base/rtl/log.h"
#include "engine/map/path/pathbuild_int.h"

namespace pathbuild {

// CollectPortals drives the work: it checks the portal index on the segments, clips trapezoids to
// the spans other maps stored, files them by portal and has ResolveSide turn a list into a sorted
// run in portalRefs. PortalOf is the view that clipping and filing share: a side whose bit is set
// in portalCleared counts as having no portal, so a piece can lose its portal without a change to
// its segment. The spans table links the builds of different maps: ResolveSide stores under this
// map's index, ClipToPairedPortal looks up under the other's, both with the portal key in the low
// 16 bits.
uint16_t Builder::PortalOf(const Trapezoid* t, int side) const {
    const Subsegment* s = side == SIDE_LEFT ? t->left : t->right;
    if (!s || s->portal == NO_PORTAL || (t->portalCleared & (1u << side)))
        return NO_PORTAL;
    return s->portal;
}

// t must carry a portal on this side, since PortalOf's result indexes portals unchecked. The part
// that stays on the portal is returned; pieces cut off have this side cleared and join clipQueue.
// With t from y 100 to 0 and a span from 80 to 30, the pieces 100 to 80 and 30 to 0 are queued and
// 80 to 30 comes back.
Trapezoid* Builder::ClipToPairedPortal(int side, Trapezoid* t) {
    const PortalDef& def = portals[PortalOf(t, side)];
    const PathPortalSpan* span = spans ? spans->Find(((uint32_t)def.otherMap << 16) | def.key) : nullptr;
    if (!span)
        return t;
    const uint8_t bit = (uint8_t)(1u << side);
    const double top = std::min(t->topY, span->topY);
    const double bottom = std::max(t->bottomY, span->bottomY);
    // A span that meets the trapezoid in a point or not at all leaves it
    // without the portal.
    if (top <= bottom) {
        t->portalCleared |= bit;
        return t;
    }
    Trapezoid *upper, *lower;
    if (top < t->topY) {
        SplitAt(t, span->topX, span->topY, &upper, &lower);
        upper->portalCleared |= bit;
        clipQueue.push_back(upper);
        t = lower;
    }
    if (span->bottomY != t->bottomY && bottom > t->bottomY) {
        SplitAt(t, span->bottomX, span->bottomY, &upper, &lower);
        lower->portalCleared |= bit;
        clipQueue.push_back(lower);
        t = upper;
    }
    return t;
}

bool Builder::ResolveSide(uint32_t d, int side) {
    PortalDef& def = portals[d];
    std::vector<Trapezoid*> list(def.list[side].items.rbegin(), def.list[side].items.rend());
    def.list[side].items.clear();
    // Top to bottom, the larger topX first at equal height; the run counted below depends on this
    // order.
    std::stable_sort(list.begin(), list.end(), [](const Trapezoid* a, const Trapezoid* b) {
        return a->topY > b->topY || (a->topY == b->topY && a->topX > b->topX);
    });
    // The strip is the unbroken run from the top. Trapezoids at 100 to 60, 60 to 20 and 10 to 0
    // give a count of 2, and the third stays out of portalRefs. The list must not be empty, which
    // CollectPortals checks before the call.
    size_t count = 1;
    while (count < list.size() && Level(list[count]->topY, list[count - 1]->bottomY))
        ++count;
    if (count >= MAX_PORTAL_TRAPEZOIDS)
        return Fail("Failure: Portal strip of 1024 trapezoids");
    def.first = (uint32_t)portalRefs.size();
    def.count = (uint32_t)count;
    portalRefs.insert(portalRefs.end(), list.begin(), list.begin() + (ptrdiff_t)count);
    // A portal within one map has both its sides in this build, so it needs no span.
    if (def.otherMap != (uint16_t)mapIndex && spans) {
        // The x of the side that faces the portal: the left list lies left of it.
        const Trapezoid* first = list[0];
        const Trapezoid* last = list[count - 1];
        PathPortalSpan span;
        span.topX = side == SIDE_LEFT ? first->topXRight : first->topXLeft;
        span.topY = first->topY;
        span.bottomX = side == SIDE_LEFT ? last->bottomXRight : last->bottomXLeft;
        span.bottomY = last->bottomY;
        spans->Store(((uint32_t)mapIndex << 16) | def.key, span);
    }
    return true;
}

bool Builder::CollectPortals(uint32_t portalCount, const PathPortalDef* defs) {
    portals.resize(portalCount);
    for (uint32_t i = 0; i < portalCount; ++i) {
        portals[i].otherMap = (uint16_t)defs[i].otherMap;
        portals[i].key = (uint16_t)defs[i].key;
        portals[i].sides = defs[i].sides;
        portals[i].count = portals[i].first = 0;
    }
    // Checked up front, because PortalOf's results index portals without a test of their own.
    for (Trapezoid* t = liveHead; t; t = t->next)
        for (int side = 0; side < 2; ++side) {
            const Subsegment* s = side == SIDE_LEFT ? t->left : t->right;
            if (s && s->portal != NO_PORTAL && s->portal >= portalCount)
                return Fail("Failure: Pathing segment names no portal");
        }

    if (mapIndex != 0) {
        // The pieces cut off one side may still carry a portal on the
        // other: they are queued and clipped in turn.
        clipQueue.clear();
        for (Trapezoid* t = liveHead; t; t = t->next)
            clipQueue.push_back(t);
        // Clipping appends to the queue while it is walked, hence the index and the size read
        // anew. The queue runs dry because a cut-off piece comes back with the cut side cleared.
        for (size_t i = 0; i < clipQueue.size(); ++i) {
            Trapezoid* t = clipQueue[i];
            if (PortalOf(t, SIDE_LEFT) != NO_PORTAL)
                t = ClipToPairedPortal(SIDE_LEFT, t);
            if (PortalOf(t, SIDE_RIGHT) != NO_PORTAL)
                ClipToPairedPortal(SIDE_RIGHT, t);
        }
    }

    // The left list holds the trapezoids left of a portal (their right
    // segment is the portal), the right list those right of it.
    for (Trapezoid* t = liveHead; t; t = t->next) {
        t->portalLeft = PortalOf(t, SIDE_LEFT);
        t->portalRight = PortalOf(t, SIDE_RIGHT);
        if (t->portalLeft != NO_PORTAL)
            portals[t->portalLeft].list[SIDE_RIGHT].items.push_back(t);
        if (t->portalRight != NO_PORTAL)
            portals[t->portalRight].list[SIDE_LEFT].items.push_back(t);
    }

    for (size_t i = 0; i < portals.size(); ++i) {
        // Once an error is set, the remaining portals just have their lists emptied.
        if (error) {
            portals[i].list[0].items.clear();
            portals[i].list[1].items.clear();
            continue;
        }
        const bool hasLeft = !portals[i].list[SIDE_LEFT].items.empty();
        const bool hasRight = !portals[i].list[SIDE_RIGHT].items.empty();
        if (hasLeft && hasRight) {
            if (portals[i].otherMap == (uint16_t)mapIndex) {
                // Both sides lie in this map: portal i keeps the left list and the copy takes the
                // right one at the end of portals, where this loop reaches it later. With 5
                // portals and i at 3, the copy gets index 5 and the right trapezoids' portalLeft
                // goes from 3 to 5.
                PortalDef copy = portals[i];
                copy.list[SIDE_LEFT].items.clear();
                portals[i].list[SIDE_RIGHT].items.clear();
                const uint32_t copyIndex = (uint32_t)portals.size();
                if (copyIndex >= NO_PORTAL)
                    return Fail("Failure: Too many portals");
                for (Trapezoid* t : copy.list[SIDE_RIGHT].items)
                    t->portalLeft = (uint16_t)copyIndex;
                // With a single side's bit set, the portal that holds the other side's list is
                // closed; with both bits or neither, the two keep the given value.
                const uint8_t open = portals[i].sides & (PATH_PORTAL_SIDE_LEFT | PATH_PORTAL_SIDE_RIGHT);
                if (open == PATH_PORTAL_SIDE_LEFT)
                    copy.sides = PATH_PORTAL_SIDE_CLOSED;
                else if (open == PATH_PORTAL_SIDE_RIGHT)
                    portals[i].sides = PATH_PORTAL_SIDE_CLOSED;
                portals.push_back(copy);
            } else {
                const Trapezoid* t = portals[i].list[SIDE_RIGHT].items.back();
                error = true;
                if (!failure)
                    failure = "Failure: Dual-sided portal singleton";
                LogMsgA(LOG_DIAGNOSTIC, "Failure: Dual-sided portal singleton at (%f, %f)", t->topXLeft, t->topY);
            }
            // At i 0 the unsigned index wraps round, and the loop's ++i brings it back to 0.
            --i;  // visited once more
            continue;
        }
        if (hasLeft || hasRight) {
            if (!ResolveSide((uint32_t)i, hasLeft ? SIDE_LEFT : SIDE_RIGHT))
                return false;
        }
    }
    return !error;
}

}  // namespace pathbuild
