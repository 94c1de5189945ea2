// The parts of the frame system that the input routing and the start-up
// call but that come later: the tool tips and the nonclient handling. Until
// they land, no tool tip shows, captions and borders do not move or size
// their frames (and select no system cursor), and titles are not decoded
// again. The modules of those parts replace this file.
#include "base/os/oserr.h"
#include "engine/frame/frame_int.h"

void IFrameNonclientMouseDown(Frame*, int, const EventMouse&) {}

void IFrameNonclientMouseUp(Frame*, int, const EventMouse&) {}

void IFrameNonclientMouseMove(Frame*, int, const EventMouse&) {}

void IFrameTipFollow(Frame*) {}

void IFrameRedecodeTitles() {}
