// The selection highlight.
#include "game/ui/controls/gmctlselection.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "game/ui/uiart.h"

namespace {

// Keeps two look bits for a frame and redraws its border when they change. Creation hangs a
// Selection on the frame's param slot, the set messages change its bits through SetBit, and the
// paint that follows reads them. Handled or not, a message also goes on to FrameDefProc, which
// supplies the result.
constexpr uint32_t BIT_HIGHLIGHTED = 0x1;
constexpr uint32_t BIT_SELECTED = 0x2;
constexpr uint32_t ALL_MOUSE_FLAGS = 0xFFFFFFFFu;

struct Selection {
    uint32_t frameId;
    uint32_t bits;
};

// Sets or clears one bit; a change repaints every content layer.
void SetBit(Selection* s, uint32_t bit, bool on) {
    const uint32_t bits = on ? (s->bits | bit) : (s->bits & ~bit);
    // With bits 0x1, selecting gives 0x3 and repaints; selecting again still gives 0x3 and stops
    // here.
    if (bits == s->bits)
        return;
    s->bits = bits;
    FrameInvalidate(s->frameId);
}

}  // namespace

int GmCtlSelectionProc(const FrameMsgHdr* hdr, void* param, void* out) {
    auto* s = hdr->param ? static_cast<Selection*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // An occupied slot would lose its old record when overwritten below.
        ASSERT_TEXT(!s, "!obj");
        *hdr->param = new (MEM_ALLOC(sizeof(Selection), 0)) Selection{hdr->frameId, 0};
        // The mouse goes through to the row's content.
        FrameSetMouseFlags(hdr->frameId, 0, ALL_MOUSE_FLAGS);
        break;
    case FRAME_MSG_DESTROY:
        if (s) {
            // Selection has a trivial destructor, so freeing the memory is enough.
            MemFree(s);
            *hdr->param = nullptr;
        }
        break;
    case GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED:
        // The pointer itself is the switch and is never dereferenced: 5 means on just as 1 does.
        if (s)
            SetBit(s, BIT_HIGHLIGHTED, param != nullptr);
        break;
    case GM_CTL_SELECTION_MSG_SET_SELECTED:
        if (s)
            SetBit(s, BIT_SELECTED, param != nullptr);
        break;
    case FRAME_MSG_PAINT: {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        // Draws only when layer 0 is asked for, and calls on even with both bits clear.
        if (s && (paint.layers & 0x1))
            UiArtAddSelectionFrame(hdr->frameId, paint.clientRect, 0, (s->bits & BIT_SELECTED) != 0,
                                   (s->bits & BIT_HIGHLIGHTED) != 0, nullptr);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
