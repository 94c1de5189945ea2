// The parts of the frame system that the start-up, the update and the
// input routing call but that come later: the cursors, the tool tips and the
// nonclient handling. Until they land, no software cursor is drawn and the
// cursor image does not follow the hover, no tool tip shows, captions and
// borders do not move or size their frames, there is no drag frame, and
// titles are not decoded again. The modules of those parts replace this file.
#include "base/os/oserr.h"
#include "engine/frame/frame_int.h"

namespace {

int32_t s_cursorShowCount;

}  // namespace

void IFrameNonclientMouseDown(Frame*, int, const EventMouse&) {}

void IFrameNonclientMouseUp(Frame*, int, const EventMouse&) {}

void IFrameNonclientMouseMove(Frame*, int, const EventMouse&) {}

void IFrameTipFollow(Frame*) {}

void IFrameCursorActivate(Frame*) {}

void IFrameCursorFollow(float, float) {}

void IFrameDestroyDragFrame() {}

void IFrameCursorShow(int32_t delta) {
    s_cursorShowCount += delta;
}

void IFrameCursorUpdate() {}

void IFrameCursorDraw(float) {}

void IFrameCursorRebuild() {}

void IFrameRedecodeTitles() {}
