// The parts of the frame system that the start-up, the update and the
// keyboard routing call but that come later: the mouse routing, the cursors
// and the nonclient titles. Until they land, mouse events reach no frame,
// there is neither a drag nor an ephemeral frame for Escape to end, no
// software cursor is drawn and titles are not decoded again. The modules of
// those parts replace this file.
#include "base/os/oserr.h"
#include "engine/frame/frame_int.h"

namespace {

int32_t s_cursorShowCount;

}  // namespace

bool IFrameMouseOnEscape() {
    return false;
}

void IFrameMouseOnEvent(const EventHdr*, const void*) {}

void IFrameMouseUpdate() {}

void IFrameMouseSetDirty() {}

void IFrameCursorShow(int32_t delta) {
    s_cursorShowCount += delta;
}

void IFrameCursorUpdate() {}

void IFrameCursorDraw(float) {}

void IFrameCursorRebuild() {}

void IFrameRedecodeTitles() {}
