// The blurb (gmhint.h): the information lines of the character client in
// one panel, shown for a reading time whenever lines arrive.
#include <algorithm>

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "game/char/charsrv.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlskin_int.h"
#include "game/ui/game/gmhint.h"
#include "game/ui/game/gmhudnote.h"
#include "game/ui/uiframequeue.h"

namespace {

constexpr uint32_t GM_BLURB_LIST_STYLES = 0x4280;
constexpr uint32_t GM_BLURB_LINE_TEXT_STYLES = 0x200;
constexpr uint32_t GM_BLURB_BULLET_STYLES = 0x300;
constexpr int32_t GM_BLURB_HEADING_STYLE = 8;
constexpr int32_t GM_BLURB_LINE_STYLE = 7;
// Also the delay of the hide timer, so the panel is hidden as its fade ends.
constexpr float GM_BLURB_FADE = 1.0f;
constexpr float GM_BLURB_LINE_INSET = 2.0f;

// Blurb flags.
constexpr uintptr_t GM_BLURB_CLEAR_NEXT = 0x1;  // empty the panel before the next line
// Raised when a line lands in an empty panel or while the panel is not active. BlurbShow clears
// it, so several lines waiting for one showing make one sound.
constexpr uintptr_t GM_BLURB_SOUND = 0x2;       // play the arrival sound when shown

// The item's one word of state lives in its class slot, the next line code
// in its user data (the queue's word is the frame's user data: not ours).
struct GmBlurb {
    uint32_t flags;
    // Not reset when the list is cleared, so new lines do not reuse the codes of removed ones.
    uint32_t nextLineCode;
};

// Valid from BlurbOnCreate until the destroy message, which deletes the state and nulls the slot.
GmBlurb* BlurbInstance(const FrameMsgHdr* hdr) {
    return static_cast<GmBlurb*>(*hdr->param);
}

uint32_t BlurbList(uint32_t frameId) {
    return FrameGetChild(frameId, GM_BLURB_CHILD_LIST);
}

// The answer stays 0 if the parent writes none, which the active check in the line message reads
// as not active.
uint32_t BlurbNotify(uint32_t frameId, uint32_t notifyId) {
    uint32_t answer = 0;
    FrameNotifyParent(frameId, notifyId, nullptr, &answer);
    return answer;
}

// Run before each new fade or show: a hide timer left over from an earlier fade would hide a panel
// that has just been shown again.
void BlurbStopTimers(uint32_t frameId) {
    FrameKillTimer(frameId, GM_BLURB_TIMER_READ);
    FrameKillTimer(frameId, GM_BLURB_TIMER_HIDE);
}

// Fades out, hides after the fade (timer 1) and lets the queue move on.
void BlurbFadeAway(uint32_t frameId) {
    BlurbStopTimers(frameId);
    FrameFadeOpacity(frameId, 1.0f, 0.0f, GM_BLURB_FADE, 0);
    FrameSetTimer(frameId, GM_BLURB_TIMER_HIDE, GM_BLURB_FADE);
    BlurbNotify(frameId, UI_QUEUE_NOTIFY_DEQUEUE_KEEP);
}

// Runs on activation and again when a line arrives while the panel is active, so each new line
// restarts the full reading time.
void BlurbShow(const FrameMsgHdr* hdr) {
    GmBlurb* b = BlurbInstance(hdr);
    BlurbStopTimers(hdr->frameId);
    FrameFadeOpacity(hdr->frameId, 0.0f, 1.0f, GM_BLURB_FADE, 0);
    FrameSetTimer(hdr->frameId, GM_BLURB_TIMER_READ, GM_BLURB_READ_SECONDS);
    if (b->flags & GM_BLURB_SOUND) {
        b->flags &= ~GM_BLURB_SOUND;
        GmHudNotePlaySound(GM_BLURB_SOUND_NEW_LINES);
    }
    FrameActivate(hdr->frameId);
}

void BlurbAddLine(const FrameMsgHdr* hdr, const CodedString* text, uint32_t lineFlags) {
    GmBlurb* b = BlurbInstance(hdr);
    const uint32_t list = BlurbList(hdr->frameId);
    // A clear request only raises the flag. The old lines stay in the list while the panel fades
    // and go when the next line comes in.
    if ((b->flags & GM_BLURB_CLEAR_NEXT) || (lineFlags & GM_BLURB_LINE_NEW_PANEL)) {
        b->flags &= ~GM_BLURB_CLEAR_NEXT;
        FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
    }
    // Taken after a possible clear and before the new line is added, because it decides both the
    // arrival sound and the first line's bullet.
    const bool hadLines = !CtlFrameListIsEmpty(list);
    if (!hadLines)
        b->flags |= GM_BLURB_SOUND;
    // This lives on the stack and GmBlurbLineProc reads it in its create message, so the item has
    // to be made before this function returns.
    const GmBlurbLineCreate line = {text, lineFlags};
    CtlFrameListAddItem(list, 0, b->nextLineCode++, GmBlurbLineProc, const_cast<GmBlurbLineCreate*>(&line));
    // A lone line has its bullet hidden, and the next line to arrive turns it back on. Only the
    // first item needs the message, since later lines are added to a list that already has one. A
    // heading has no bullet and ignores it.
    uint32_t first = 0;
    CtlFrameListFindItem(list, CTL_FRAMELIST_REL_FIRST, 0, &first, nullptr);
    if (first)
        FrameSendMessage(first, GM_BLURB_LINE_MSG_BULLET, reinterpret_cast<void*>(uintptr_t{hadLines ? 1u : 0u}),
                         nullptr);
}

void BlurbOnCreate(const FrameMsgHdr* hdr) {
    *hdr->param = new GmBlurb{0, 0};
    const uint32_t list =
        FrameCreate(hdr->frameId, GM_BLURB_LIST_STYLES, GM_BLURB_CHILD_LIST, CtlFrameListProc, nullptr, L"Lines");
    FrameSetMouseFlags(list, 0, 0xFFFFFFFFu);
    FrameRegisterBroadcast(hdr->frameId, CHAR_MSG_INFO_LINE);
    FrameRegisterBroadcast(hdr->frameId, CHAR_MSG_INFO_CLEAR);
    uint32_t cursor = 0, value = 0;
    const wchar_t* text = nullptr;
    bool any = false;
    // Picks up the lines the character client already holds; later ones come through the
    // broadcasts registered above. The state and the list must exist by now because BlurbAddLine
    // uses both.
    while (CharCliInfoLineEnum(&cursor, &value, &text)) {
        BlurbAddLine(hdr, text ? text : L"", value);
        any = true;
    }
    // With no lines there is nothing to show, so the panel leaves the queue at once.
    if (!any)
        BlurbNotify(hdr->frameId, UI_QUEUE_NOTIFY_DEQUEUE_HIDE);
    // Starts transparent, since BlurbShow fades in from 0 when the queue activates the panel.
    FrameSetOpacity(hdr->frameId, 0.0f);
}

// Close asked or a double click: gone at once, out of the queue.
void BlurbClose(uint32_t frameId) {
    // Without this the reading timer could still fire and start a fade from full opacity on a
    // panel that is already gone.
    BlurbStopTimers(frameId);
    FrameSetOpacity(frameId, 0.0f);
    BlurbNotify(frameId, UI_QUEUE_NOTIFY_DEQUEUE_HIDE);
}

}  // namespace

// A showing runs from BlurbShow to the reading timer, then through BlurbFadeAway to the hide
// timer, whose notification has the queue hide the panel. Create, destroy and unhandled input go
// on to FrameDefProc.
int GmBlurbItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CREATE:
        BlurbOnCreate(hdr);
        break;
    case FRAME_MSG_DESTROY:
        delete BlurbInstance(hdr);
        *hdr->param = nullptr;
        break;
    case UI_QUEUE_ENTRY_MSG_ACTIVATED:
        BlurbShow(hdr);
        return 1;
    case UI_QUEUE_ENTRY_MSG_CLOSING:
        *static_cast<uint32_t*>(out) = 0;
        // The same fade and hide timer as BlurbFadeAway, but without its dequeue notification.
        BlurbStopTimers(hdr->frameId);
        FrameFadeOpacity(hdr->frameId, 1.0f, 0.0f, GM_BLURB_FADE, 0);
        FrameSetTimer(hdr->frameId, GM_BLURB_TIMER_HIDE, GM_BLURB_FADE);
        return 1;
    case CHAR_MSG_INFO_LINE: {
        const auto* line = static_cast<const CharMsgInfoLine*>(param);
        if (!line)
            return 1;
        BlurbAddLine(hdr, line->text ? line->text : L"", line->value);
        // An active panel is shown again right away. Otherwise it asks for a new place in the
        // queue and waits for the activated message, with the sound flag raised so that the
        // showing is heard.
        if (BlurbNotify(hdr->frameId, UI_QUEUE_NOTIFY_IS_ACTIVE)) {
            BlurbShow(hdr);
        } else {
            BlurbInstance(hdr)->flags |= GM_BLURB_SOUND;
            BlurbNotify(hdr->frameId, UI_QUEUE_NOTIFY_REQUEUE);
        }
        return 1;
    }
    case CHAR_MSG_INFO_CLEAR:
        // Only marks the lines as old; BlurbAddLine empties the list when the next one arrives.
        BlurbInstance(hdr)->flags |= GM_BLURB_CLEAR_NEXT;
        BlurbFadeAway(hdr->frameId);
        return 1;
    case FRAME_MSG_TIMER: {
        const uint32_t code = static_cast<const FrameMsgTimer*>(param)->code;
        if (code == GM_BLURB_TIMER_READ) {
            BlurbFadeAway(hdr->frameId);
            return 1;
        }
        if (code == GM_BLURB_TIMER_HIDE) {
            FrameKillTimer(hdr->frameId, GM_BLURB_TIMER_HIDE);
            BlurbNotify(hdr->frameId, UI_QUEUE_NOTIFY_HIDE);
            return 1;
        }
        break;
    }
    case FRAME_MSG_QUERY_CLOSE:
        *static_cast<int*>(out) = 1;
        BlurbClose(hdr->frameId);
        return 1;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto& mouse = *static_cast<const FrameMsgMouse*>(param);
        // A single click or another button falls through to the base class.
        if (mouse.button == 0 && (mouse.doubleClick & 1) && mouse.buttonState) {
            BlurbClose(hdr->frameId);
            return 1;
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto& layout = *static_cast<const FrameMsgLayout*>(param);
        FrameSetRect(BlurbList(hdr->frameId), {0, 0}, {layout.clientWidth, layout.clientHeight});
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(param);
        // An available width of 0 or less counts as no limit and gives the maximum. The width is
        // settled first because the list's height is measured for it.
        const float width =
            measure.availWidth > 0 ? std::min(measure.availWidth, GM_BLURB_MAX_WIDTH) : GM_BLURB_MAX_WIDTH;
        *measure.size = {width, FrameMeasure(BlurbList(hdr->frameId), {width, 0.0f}).height};
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int GmBlurbLineProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // Both the slot and the line description in it must be present, as the next line
        // dereferences both.
        ASSERT_TEXT(param && *static_cast<void**>(param), "msg.createParam");
        const auto& create = **static_cast<const GmBlurbLineCreate* const*>(param);
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        const uint32_t text = FrameCreate(hdr->frameId, GM_BLURB_LINE_TEXT_STYLES, GM_BLURB_LINE_CHILD_TEXT,
                                          CtlTextMlProc, nullptr, L"Text");
        FrameSetMouseFlags(text, 0, 0xFFFFFFFFu);
        // A heading gets its own style and colour and no bullet child, which is why the bullet,
        // layout and measure messages all check that the child exists.
        if (create.flags & GM_BLURB_LINE_HEADING) {
            FrameSetTextStyle(text, GM_BLURB_HEADING_STYLE);
            const uint32_t color = GM_BLURB_HEADING_COLOR;
            CtlTextMlSetTextColor(text, &color);
        } else {
            FrameSetTextStyle(text, GM_BLURB_LINE_STYLE);
            const uint32_t bullet = FrameCreate(hdr->frameId, GM_BLURB_BULLET_STYLES, GM_BLURB_LINE_CHILD_BULLET,
                                                UiCtlBulletProc, nullptr, L"Bullet");
            FrameSendMessage(bullet, UI_CTL_BULLET_MSG_SET_VALUE, nullptr, nullptr);
        }
        CtlTextMlSetCodedText(text, create.text);
        return 1;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {0, GM_BLURB_LINE_INSET, 0, GM_BLURB_LINE_INSET};
        return 1;
    case GM_BLURB_LINE_MSG_BULLET:
        if (const uint32_t bullet = FrameGetChild(hdr->frameId, GM_BLURB_LINE_CHILD_BULLET)) {
            // Showing or hiding the bullet changes the width left for the text, so the line needs
            // both a new layout and a new size.
            FrameShow(bullet, param ? 1 : 0);
            FrameInvalidateLayout(hdr->frameId);
            FrameInvalidateSize(hdr->frameId);
        }
        return 1;
    // The text takes what the bullet leaves: at a client width of 200 a bullet 10 wide puts the
    // text at x 10 with a width of 190. A hidden or absent bullet leaves it the full width, and a
    // line narrower than its bullet gives the text 0.
    case FRAME_MSG_LAYOUT: {
        const auto& layout = *static_cast<const FrameMsgLayout*>(param);
        float x = 0.0f;
        const uint32_t bullet = FrameGetChild(hdr->frameId, GM_BLURB_LINE_CHILD_BULLET);
        if (bullet && FrameIsShown(bullet)) {
            const FrameSize size = FrameMeasure(bullet, {0.0f, 0.0f});
            FrameSetRect(bullet, {0.0f, layout.clientHeight - size.height}, size);
            x = size.width;
        }
        FrameSetRect(FrameGetChild(hdr->frameId, GM_BLURB_LINE_CHILD_TEXT), {x, 0.0f},
                     {std::max(0.0f, layout.clientWidth - x), layout.clientHeight});
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(param);
        FrameSize bulletSize = {0.0f, 0.0f};
        const uint32_t bullet = FrameGetChild(hdr->frameId, GM_BLURB_LINE_CHILD_BULLET);
        if (bullet && FrameIsShown(bullet))
            bulletSize = FrameMeasure(bullet, {0.0f, 0.0f});
        const float avail = measure.availWidth > bulletSize.width ? measure.availWidth - bulletSize.width : 0.0f;
        const FrameSize text = FrameMeasure(FrameGetChild(hdr->frameId, GM_BLURB_LINE_CHILD_TEXT), {avail, 0.0f});
        *measure.size = {bulletSize.width + text.width, std::max(bulletSize.height, text.height)};
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
