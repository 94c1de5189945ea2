// The creation's name page: a line of text over the toolkit's name
// creator. Every change of the typed name tells the context whether the
// name is acceptable, so that Create follows at once. The typed name is
// never logged.
#include "engine/controls/ctl.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/charcreate/charcreate_int.h"
#include "game/ui/uinamecreator.h"

namespace {

constexpr uint32_t NAME_TEXT_STYLES = 768;
constexpr uint32_t NAME_TEXT = 359;
constexpr int32_t NAME_TEXT_STYLE = 7;
constexpr uint32_t NAME_TEXT_COLOR = 0xFFFFEAB8u;
constexpr uint32_t NAME_CHANGED_SOUND = 175334;
constexpr float NAME_GAP = 4.0f;

CharCreateContext* ContextOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<CharCreateContext*>(*hdr->param) : nullptr;
}

// The page borrows the context: its param slot holds the bare pointer, and destroying the page
// clears the slot but does not delete the context.
void NamePageCreate(const FrameMsgHdr* hdr, CharCreateContext* ctx) {
    *hdr->param = ctx;
    const uint32_t frame = hdr->frameId;
    const uint32_t text =
        FrameCreate(frame, NAME_TEXT_STYLES, CHAR_CREATE_NAME_CHILD_TEXT, UiCtlTextProc, nullptr, nullptr);
    CtlTextSetCodedText(text, TextEncodeId(NAME_TEXT));
    FrameSetTextStyle(text, NAME_TEXT_STYLE);
    const GrColor color = {NAME_TEXT_COLOR};
    CtlTextSetColor(text, &color);
    const uint32_t creator = FrameCreate(frame, 0, CHAR_CREATE_NAME_CHILD_CREATOR, UiNameCreatorProc,
                                         reinterpret_cast<void*>((uintptr_t)UI_NAME_CREATOR_CHARACTER), nullptr);
    FrameSetFocus(creator);
}

// The page keeps no copy of the name or of its state; on each change it asks the name creator
// again and passes the answer on.
void NameChanged(const FrameMsgHdr* hdr, CharCreateContext* ctx) {
    ICharCreateHooks().playSound(NAME_CHANGED_SOUND);
    // Stays 0 when nothing writes an answer, so the name then counts as not acceptable.
    uint32_t valid = 0;
    FrameSendMessage(FrameGetChild(hdr->frameId, CHAR_CREATE_NAME_CHILD_CREATOR), UI_NAME_CREATOR_MSG_IS_VALID,
                     nullptr, &valid);
    if (ctx)
        CrContextSetNameValid(ctx, valid != 0);
}

// The text at the top, the name creator 4 below it, both as wide as the page.
void NamePageLayout(uint32_t frame) {
    FrameSize size = {};
    FrameGetPlacement(frame, nullptr, &size, nullptr, nullptr);
    const uint32_t text = FrameGetChild(frame, CHAR_CREATE_NAME_CHILD_TEXT);
    const uint32_t creator = FrameGetChild(frame, CHAR_CREATE_NAME_CHILD_CREATOR);
    // Vertical places count up from the bottom edge. In a page 200 high with a text 20 high, the
    // text starts at 180 and the creator fills 0 to 176. Without a text the height is 0 and only
    // the gap is taken off.
    const float textHeight = text ? FrameMeasure(text, size).height : 0.0f;
    if (text)
        FrameSetRect(text, {0.0f, size.height - textHeight}, {size.width, textHeight});
    if (creator) {
        // Goes below zero when the page is lower than the text and the gap together; the creator
        // then gets height 0.
        const float below = size.height - textHeight - NAME_GAP;
        FrameSetRect(creator, {0.0f, 0.0f}, {size.width, below > 0.0f ? below : 0.0f});
    }
}

// The counterpart of NamePageLayout: the wider child gives the width, and both heights and the gap
// add up. A text of 300 x 20 over a creator of 240 x 60 asks for 300 x 84, and a page of that
// height leaves the creator its 60. The two functions must change together.
void NamePageMeasure(uint32_t frame, const FrameMsgMeasure& measure) {
    const FrameSize available = {measure.availWidth, measure.availHeight};
    FrameSize text = {}, creator = {};
    if (const uint32_t child = FrameGetChild(frame, CHAR_CREATE_NAME_CHILD_TEXT))
        text = FrameMeasure(child, available);
    if (const uint32_t child = FrameGetChild(frame, CHAR_CREATE_NAME_CHILD_CREATOR))
        creator = FrameMeasure(child, available);
    *measure.size = {text.width > creator.width ? text.width : creator.width, text.height + creator.height + NAME_GAP};
}

}  // namespace

int CharCreateNamePageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    CharCreateContext* ctx = ContextOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The creation param points to a variable that holds the context pointer, hence the second
        // dereference. Without a param the page still works, but NameChanged has no context to
        // tell.
        NamePageCreate(hdr, param ? *static_cast<CharCreateContext* const*>(param) : nullptr);
        return 1;
    case FRAME_MSG_DESTROY:
        *hdr->param = nullptr;
        break;
    case FRAME_MSG_NOTIFY: {
        const auto* n = static_cast<const FrameMsgNotify*>(param);
        // Only this notification from the name creator counts as a change of the name; others go
        // on to the default handler.
        if (n && n->childCode == CHAR_CREATE_NAME_CHILD_CREATOR && n->notifyId == FRAME_NOTIFY_EX) {
            NameChanged(hdr, ctx);
            return 1;
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        NamePageLayout(hdr->frameId);
        break;
    case FRAME_MSG_MEASURE:
        if (param) {
            NamePageMeasure(hdr->frameId, *static_cast<const FrameMsgMeasure*>(param));
            return 1;
        }
        break;
    // The caller's param and out go through untouched, and the creator's result is returned as the
    // page's own.
    case CHAR_CREATE_NAME_MSG_GET:
        // The name creator copies the typed name.
        return FrameSendMessage(FrameGetChild(hdr->frameId, CHAR_CREATE_NAME_CHILD_CREATOR), UI_NAME_CREATOR_MSG_GET_NAME,
                                param, out);
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
