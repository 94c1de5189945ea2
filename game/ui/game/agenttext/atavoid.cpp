// The overlap avoidance of the agent texts: every avoiding text in one
// registry (creation order), and once per drawn frame a pass that
// re-anchors them, sorts the shown ones from the lowest to the highest and
// lifts each one above every text below it that it would cover. All links
// live in the texts, so the pass allocates nothing.
#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/ui/game/agenttext/at_int.h"

namespace {

using AtAvoidRegistry = THash<AtAvoid, THashKeyVal<uint32_t>>;

AtAvoidRegistry s_avoidRegistry;
uint32_t s_avoidCount;
// This frame's sorted list and last frame's; each text is in one at most.
TList<AtAvoid> s_avoidSortedLists[2];
TList<AtAvoid>* s_sortedList;
bool s_avoidPrepared;

void AtAvoidPrepare() {
    if (s_avoidPrepared)
        return;
    s_avoidPrepared = true;
    s_avoidRegistry.Init(HASH_LINK_OFFSET(AtAvoid, m_hashLink), 8);
    for (TList<AtAvoid>& list : s_avoidSortedLists)
        list.SetLinkOffset(LIST_LINK_OFFSET(AtAvoid, m_sortedLink));
    s_sortedList = &s_avoidSortedLists[0];
}

float AtAvoidCentreY(const AtAvoid& text) {
    return text.m_box.y0 + (text.m_box.y1 - text.m_box.y0) * 0.5f;
}

// Boxes that only share an edge do not overlap.
bool AtAvoidOverlap(const FrameRect& a, const FrameRect& b) {
    return std::max(a.x0, b.x0) < std::min(a.x1, b.x1) && std::max(a.y0, b.y0) < std::min(a.y1, b.y1);
}

// Takes the text into this frame's list, before the first entry whose
// centre lies higher (equal centres keep creation order).
void AtAvoidInsertSorted(AtAvoid* text) {
    text->m_sortedLink.Unlink();
    const float centre = AtAvoidCentreY(*text);
    AtAvoid* before = s_sortedList->Head();
    while (before && AtAvoidCentreY(*before) <= centre)
        before = s_sortedList->Next(before);
    s_sortedList->Link(text, LIST_LINK_BEFORE, before);
}

// Lifts `text` until it covers none of the entries before it: at the first
// overlap (scanning from its nearest predecessor down) its bottom goes onto
// that entry's top and the scan starts again. It only ever moves up, and
// never onto the same entry twice.
void AtAvoidLift(AtAvoid* text) {
    const AtTestHooks* hooks = IAtGetTestHooks();
    AtAvoid* below = text->m_below;
    while (below) {
        const bool overlap = AtAvoidOverlap(text->m_box, below->m_box);
        if (hooks && hooks->compare)
            hooks->compare(text->m_frameId, below->m_frameId, overlap);
        if (!overlap) {
            below = below->m_below;
            continue;
        }
        const float lift = below->m_box.y1 - text->m_box.y0;
        text->m_box.y0 = below->m_box.y1;
        text->m_box.y1 += lift;
        text->m_pos.y += lift;
        below = text->m_below;
    }
    text->MoveToPosition();
}

}  // namespace

AtAvoid::AtAvoid(uint32_t frameId) : AtBase(frameId) {
    AtAvoidPrepare();
    s_avoidRegistry.Add(this, HashKey32(frameId));
    ++s_avoidCount;
}

AtAvoid::~AtAvoid() {
    ASSERT_TEXT(s_avoidCount, "s_avoidCount");
    --s_avoidCount;
    m_hashLink.Unlink();
    m_sortedLink.Unlink();
}

void AtAvoidInit() {
    ASSERT_TEXT(!s_avoidCount, "!s_avoidCount");
    AtAvoidPrepare();
}

void AtAvoidDestroyAll() {
    while (AtAvoid* text = s_avoidRegistry.Head()) {
        // A text goes with its frame, whose procedure deletes the object;
        // one whose frame is gone already is deleted here.
        if (FrameIsValid(text->m_frameId))
            FrameDestroy(text->m_frameId);
        if (s_avoidRegistry.Head() == text) {
            LogMsgA(LOG_DIAGNOSTIC, "Agent text of frame %u outlived its frame", text->m_frameId);
            AtBaseDelete(text);
        }
    }
}

uint32_t IAtAvoidCount() {
    return s_avoidCount;
}

AtAvoid* IAtAvoidFind(uint32_t frameId) {
    if (!s_avoidPrepared)
        return nullptr;
    return s_avoidRegistry.FindMatch(HashKey32(frameId),
                                     [frameId](const AtAvoid* text) { return text->m_frameId == frameId; });
}

void AtAvoidUpdate(float elapsed) {
    (void)elapsed;
    AtAvoidPrepare();
    s_sortedList = s_sortedList == &s_avoidSortedLists[0] ? &s_avoidSortedLists[1] : &s_avoidSortedLists[0];
    ASSERT_TEXT(!s_sortedList->Head(), "!s_sortedList->Head()");
    // Re-anchor every text; the shown ones move from last frame's list into
    // this frame's, which leaves last frame's empty.
    for (AtAvoid* text = s_avoidRegistry.Head(); text; text = s_avoidRegistry.Next(text)) {
        text->UpdatePosition();
        if (text->m_flags & AT_FLAG_HIDDEN)
            text->m_sortedLink.Unlink();
        else
            AtAvoidInsertSorted(text);
    }
    // The scans walk down the list many times: each entry keeps the one
    // below it for them (one load a step instead of the list's three).
    AtAvoid* below = nullptr;
    for (AtAvoid* text = s_sortedList->Head(); text; text = s_sortedList->Next(text)) {
        text->m_below = below;
        below = text;
    }
    for (AtAvoid* text = s_sortedList->Head(); text; text = s_sortedList->Next(text))
        AtAvoidLift(text);
}
