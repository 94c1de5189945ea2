// The event system's and the folder search's calls of frame_init.cpp in the
// native build (tools/sanitize), which has neither. Its tests reach the
// handler registration, the display size, the playback state and the folder
// search through FrameSetTestHooks; any other call here is a test that does
// not set them, and stops at once.
#include "base/os/oserr.h"
#include "base/os/ospath.h"
#include "engine/event/event.h"

namespace {

[[noreturn]] void NotInThisBuild(const char* call) {
    ErrReportAssertion(call, __FILE__, __LINE__);
}

}  // namespace

void EventRegisterHandler(uint32_t, EventHandler, int32_t) {
    NotInThisBuild("EventRegisterHandler: no event system in the native build");
}

bool EventIsPlayback() {
    NotInThisBuild("EventIsPlayback: no event system in the native build");
}

EventDisplaySize EventGetDisplaySize() {
    NotInThisBuild("EventGetDisplaySize: no event system in the native build");
}

bool EventIsKeyDown(uint32_t) {
    NotInThisBuild("EventIsKeyDown: no event system in the native build");
}

bool EventIsButtonDown(uint32_t) {
    NotInThisBuild("EventIsButtonDown: no event system in the native build");
}

bool EventIsKeyToggled(uint32_t) {
    NotInThisBuild("EventIsKeyToggled: no event system in the native build");
}

int EventCaptureCursor(uint32_t) {
    NotInThisBuild("EventCaptureCursor: no event system in the native build");
}

void PathFindFiles(TArray<PathFindEntry>*, const wchar_t*, uint32_t) {
    NotInThisBuild("PathFindFiles: no folder search in the native build");
}
