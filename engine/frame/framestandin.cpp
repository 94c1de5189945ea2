// The parts of the frame system that the start-up and the update call but
// that come later: the keyboard routing, the mouse routing, the cursors and
// the nonclient titles. Until they land, keyboard and mouse events reach no
// frame, no software cursor is drawn and titles are not decoded again; the
// keyboard routing keeps only the input method's language, which the
// start-up compares. The modules of those parts replace this file.
#include "base/os/oserr.h"
#include "engine/frame/frame_int.h"

namespace {

uint32_t s_imeLanguage;
int32_t s_cursorShowCount;

}  // namespace

void IFrameKeyOnEvent(const EventHdr* hdr, const void* data) {
    if (hdr->id == EVENT_IME_STATE) {
        ASSERT(hdr->bytes == 3 * sizeof(uint32_t));
        s_imeLanguage = static_cast<const uint32_t*>(data)[2];
    }
}

uint32_t IFrameKeyGetImeLanguage() {
    return s_imeLanguage;
}

void IFrameKeyReset() {
    s_imeLanguage = 0;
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
