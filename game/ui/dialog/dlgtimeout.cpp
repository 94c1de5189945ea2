// The count-down box over the game's message dialog: each second its text
// becomes the message followed by the seconds left; at zero it notifies the
// parent as button 4 would and destroys itself. Timers that come late skip
// numbers rather than fall behind, and the part of a second by which a timer
// came late is taken off the next one, so that the count keeps to the clock
// at any frame rate.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/os/oserr.h"
#include "base/os/osalloc.h"
#include "engine/dialog/dlgmsg.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/dialog/dlgtimeout.h"

namespace {

constexpr uint32_t DLG_TIMEOUT_STYLES_ADDED = uint32_t{DLG_MSG_STYLE_BTN_B} | uint32_t{DLG_MSG_STYLE_BTN_D};
constexpr uint32_t TEXT_COUNTDOWN = 1416;

struct Timeout {
    wchar_t* text;  // the message, a coded text (or null)
    float late;     // seconds the running timer was set after its whole second
};

Timeout* Instance(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<Timeout*>(*hdr->param) : nullptr;
}

void OnTimer(const FrameMsgHdr* hdr, Timeout* self, const FrameMsgTimer* timer) {
    const uint32_t n = timer->code;
    const float passed = timer->seconds + (self ? self->late : 0.0f);
    const float rounded = std::floor(passed + 0.5f);
    uint32_t r = rounded > 0.0f ? (uint32_t)rounded : 0;
    if (r > n)
        r = n;
    const uint32_t left = n - r;
    const wchar_t* message = self && self->text && self->text[0] ? self->text : TextEncodeId(0);
    FrameSendMessage(hdr->frameId, DLG_MSG_SET_TEXT,
                     const_cast<wchar_t*>(TextEncode(TEXT_COUNTDOWN, {{TEXT_PARAM_CODED1, message},
                                                                      {TEXT_PARAM_NUM1, left}})),
                     nullptr);
    if (left == 0) {
        const uint32_t frameId = hdr->frameId;
        FrameNotifyParent(frameId, DLG_MSG_NOTIFY_BTN_4, nullptr, nullptr);
        if (FrameIsValid(frameId) && !FrameIsDestroying(frameId))
            FrameDestroy(frameId);
        return;
    }
    const float late = passed - (float)r;
    if (self)
        self->late = late;
    FrameSetTimer(hdr->frameId, left, std::max(0.0f, 1.0f - late));
}

}  // namespace

int DlgTimeoutProc(const FrameMsgHdr* hdr, void* param, void* out) {
    Timeout* self = Instance(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlDlgMsgProc;
        *info->styles |= DLG_TIMEOUT_STYLES_ADDED;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!self, "!obj");
        self = new (MEM_ALLOC(sizeof(Timeout), 0)) Timeout{};
        *hdr->param = self;
        const auto* text = param ? *static_cast<const wchar_t* const*>(param) : nullptr;
        if (text) {
            const size_t chars = wcslen(text) + 1;
            self->text = static_cast<wchar_t*>(MEM_ALLOC(chars * sizeof(wchar_t), 0));
            memcpy(self->text, text, chars * sizeof(wchar_t));
        }
        break;
    }
    case FRAME_MSG_DESTROY:
        if (self) {
            if (self->text)
                MemFree(self->text);
            self->~Timeout();
            MemFree(self);
            *hdr->param = nullptr;
        }
        break;
    case FRAME_MSG_TIMER:
        OnTimer(hdr, self, static_cast<const FrameMsgTimer*>(param));
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
