// The chat window's state button and tab page skin.
#include "game/ui/game/chat/gmchatctl.h"

#include <algorithm>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlpage.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/chat/gmchat.h"
#include "game/ui/game/chat/gmchatlogwnd.h"

namespace {

// A new button or page holds this value, and GmChatControlState falls back to it. It has no cell,
// so a button paints no state image until it is told another state.
constexpr uint32_t CHAT_CONTROL_STATE_START = 3;
constexpr FrameDims CHAT_BUTTON_CELL = {40, 32};
constexpr FrameDims CHAT_BUTTON_ART = {64, 64};
constexpr uint32_t CHAT_BUTTON_CELLS = 2;
constexpr uint32_t CHAT_CONTROL_ART_OP = 7;
constexpr FrameDims CHAT_TAB_ART = {32, 32};

// Answered by both controls: the state they keep.
constexpr uint32_t CHAT_CONTROL_MSG_GET_STATE = 0x7000;

// Shared by all the state buttons: loaded when their class registers and closed when it
// unregisters. It stays null if the art file has no path, and painting then skips the image.
HFrameImageList s_chatButtonImages;

// Both tables are indexed by filter button, which is also the button's child code, so their
// entries must stay in the same order. Button 0 stands for comm type 3 and label 718.
const uint32_t s_chatFilterCommTypes[CHAT_FILTERS] = {3, 9, 11, 12, 0, 6};
const uint32_t s_chatFilterLabels[CHAT_FILTERS] = {718, 717, 720, 721, 27504, 716};
constexpr uint32_t CHAT_FILTER_OBSERVER_LABEL = 719;
constexpr uint32_t CHAT_FILTER_OBSERVER_INDEX = 2;

// One instance per button or tab page frame, made on its create message and freed on its destroy
// message. The set and get messages rely on it existing.
struct ChatControlState {
    uint32_t state = CHAT_CONTROL_STATE_START;
};

void ChatControlSetBase(void* param, FrameProc base) {
    *static_cast<const FrameMsgClassInfo*>(param)->baseProc = base;
}

// Stores the state it is told (and repaints) or answers the one it keeps.
void ChatControlStateMsg(const FrameMsgHdr* hdr, bool set, void* param, void* out) {
    ChatControlState* control = CtlInstanceFromMsg<ChatControlState>(hdr);
    if (set) {
        // The state travels in the pointer value itself, so param is never dereferenced here and
        // state 0 arrives as a null pointer.
        control->state = (uint32_t) reinterpret_cast<uintptr_t>(param);
        FrameInvalidate(hdr->frameId);
    } else if (out) {
        *static_cast<uint32_t*>(out) = control->state;
    }
}

}  // namespace

int GmChatButtonCell(uint32_t state) {
    if (state == 0)
        return 0;
    // Any state above 2 also gives -1, so the caller has to test the sign before using the result
    // as an unsigned cell index.
    return state == 1 || state == 2 ? 1 : -1;
}

uint32_t GmChatControlState(uint32_t frameId) {
    uint32_t state = CHAT_CONTROL_STATE_START;
    // The variable is filled beforehand, so a frame that does not write an answer reads as state 3
    // rather than as garbage.
    FrameSendMessage(frameId, CHAT_CONTROL_MSG_GET_STATE, nullptr, &state);
    return state;
}

int ChatButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        ChatControlSetBase(param, UiCtlBtnProc);
        return 0;
    case FRAME_MSG_CLASS_REGISTER: {
        wchar_t path[3];
        // The handle test keeps a list that is already loaded from being replaced and leaked.
        if (!s_chatButtonImages && FileIdToPath(CHAT_BUTTON_ART_FILE, path))
            s_chatButtonImages =
                FrameImageListLoad(0, CHAT_CONTROL_ART_OP, 0, CHAT_BUTTON_CELL, CHAT_BUTTON_ART, path, CHAT_BUTTON_CELLS);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_chatButtonImages) {
            HandleClose(s_chatButtonImages);
            // Cleared so that a later registration passes the null test above and loads the images
            // again, instead of painting with a closed handle.
            s_chatButtonImages = nullptr;
        }
        return 0;
    case FRAME_MSG_CREATE:
        // Breaks rather than returns, so that FrameDefProc still gets the create message once the
        // state exists.
        CtlInstanceCreate<ChatControlState>(hdr);
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<ChatControlState>(hdr);
        break;
    case FRAME_MSG_LAYER_RECT:
    case FRAME_MSG_GET_INSETS:
        // No insets and none of the base's skin layers: the state's cell is the look.
        return 1;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        const int cell = GmChatButtonCell(CtlInstanceFromMsg<ChatControlState>(hdr)->state);
        // The cell is added only when the paint asks for its layer (bit 5, mask 32), the state has
        // a cell and the images loaded. State 2 passes with cell 1, while state 3 stops at -1.
        if ((paint->layers & (1u << CHAT_BUTTON_LAYER_STATE)) && cell >= 0 && s_chatButtonImages)
            FrameAddImage(id, paint->frameRect, s_chatButtonImages, (uint32_t)cell, CHAT_BUTTON_LAYER_STATE, nullptr);
        break;
    }
    case CHAT_BUTTON_MSG_SET_STATE:
    case CHAT_CONTROL_MSG_GET_STATE:
        ChatControlStateMsg(hdr, hdr->msgId == CHAT_BUTTON_MSG_SET_STATE, param, out);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int ChatTabsProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        ChatControlSetBase(param, UiCtlPageProc);
        return 0;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<ChatControlState>(hdr);
        FrameSetMouseFlags(id, 0, 0xFF);
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<ChatControlState>(hdr);
        break;
    case CHAT_TABS_MSG_SET_STATE:
    case CHAT_CONTROL_MSG_GET_STATE:
        ChatControlStateMsg(hdr, hdr->msgId == CHAT_TABS_MSG_SET_STATE, param, out);
        return 1;
    case CTL_PAGE_MSG_METRICS: {
        // The default handling runs first and fills the metrics; only then is the tab proc
        // replaced. In the other order the default could overwrite ChatTabProc.
        const int result = FrameDefProc(hdr, param, out);
        // Only the form with a null param and an output record is changed; any other use keeps the
        // default result as it is.
        if (!param && out)
            static_cast<CtlPageMetrics*>(out)->tabProc = ChatTabProc;
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int ChatTabProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        wchar_t path[3];
        // The art goes on layer 0 of a checked tab only. The break afterwards passes the paint on,
        // which is how checked and unchecked tabs alike still get their label.
        if ((paint->layers & 0x1) && CtlBtnIsChecked(id) && FileIdToPath(CHAT_TAB_ART_FILE, path))
            FrameAddArtNineSliceThirds(id, paint->frameRect, path, CHAT_TAB_ART, CHAT_CONTROL_ART_OP, 0, 0, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {0, 0, 0, 0};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

uint32_t GmChatFilterCommType(uint32_t index) {
    ASSERT_TEXT(index < CHAT_FILTERS, "index < CHAT_FILTERS");
    return s_chatFilterCommTypes[index];
}

uint32_t GmChatFilterLabel(uint32_t index, bool observing) {
    ASSERT_TEXT(index < CHAT_FILTERS, "index < CHAT_FILTERS");
    // Only button 2 changes its label: 719 while observing, 720 otherwise. Its comm type stays 11
    // in both cases.
    return observing && index == CHAT_FILTER_OBSERVER_INDEX ? CHAT_FILTER_OBSERVER_LABEL : s_chatFilterLabels[index];
}

int ChatFiltersProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const GmChatLogWorld& world = GmChatLogGameWorld();
        // Read once at creation, so the labels of an existing bar do not follow a later change of
        // the observing state.
        const bool observing = world.observing();
        // The test comes before the decrement, so the unsigned index runs from 5 down to 0 without
        // wrapping. Each button still gets its own index as child code, whatever the creation
        // order.
        for (uint32_t i = CHAT_FILTERS; i-- > 0;) {
            const CodedString* label = world.text(GmChatFilterLabel(i, observing));
            const uint32_t button = FrameCreate(id, CTL_BTN_STYLE_CHECK, i, UiCtlBtnProc, const_cast<CodedString*>(label),
                                                nullptr);
            // The sense is inverted: a filtered type is a hidden one, so its button starts
            // unchecked. The notify handler below inverts it the same way.
            CtlBtnSetChecked(button, world.typeFiltered(s_chatFilterCommTypes[i]) ? 0 : 1);
        }
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // The child code indexes the comm type table next, so codes of 6 and up must be turned
        // away first.
        if (notify->childCode >= CHAT_FILTERS)
            return 1;
        const uint32_t commType = s_chatFilterCommTypes[notify->childCode];
        if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED)
            GmChatLogGameWorld().setTypeFiltered(commType, false);
        else if (notify->notifyId == CTL_BTN_NOTIFY_UNCHECKED)
            GmChatLogGameWorld().setTypeFiltered(commType, true);
        return 1;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        // Six equal columns: a client width of 600 gives 100 each, and button 3 starts at 300.
        const float width = layout->clientWidth / CHAT_FILTERS;
        for (uint32_t i = 0; i < CHAT_FILTERS; ++i) {
            if (const uint32_t button = FrameGetChild(id, i))
                FrameSetRect(button, {width * (float)i, 0}, {width, layout->clientHeight});
        }
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

FramePoint GmChatTipPlace(const FrameRect& line, FrameSize tip, FrameSize screen) {
    const float cx = (line.x0 + line.x1) * 0.5f;
    const float cy = (line.y0 + line.y1) * 0.5f;
    // On an 800 by 600 screen, a line from (10, 500) to (310, 520) has its centre at (160, 510). A
    // 200 by 40 tip then goes to x 310, right of the line, and y 500 - 40 = 460, above it. A
    // centre exactly in the middle counts as the right or bottom half.
    const float x = cx < screen.width * 0.5f ? line.x1 : line.x0 - tip.width;
    const float y = cy < screen.height * 0.5f ? line.y1 : line.y0 - tip.height;
    return {x, y};
}

int ChatEditTipProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        ChatControlSetBase(param, UiCtlTipProc);
        return 0;
    case FRAME_MSG_CREATE: {
        // The text is child 0, the code by which measure and layout find it again.
        const uint32_t text = FrameCreate(id, 0, 0, CtlTextMlProc, nullptr, nullptr);
        // On create, param points to the pointer given to FrameCreate, hence the extra
        // dereference. With a null text the child is made but gets no text.
        if (const auto* coded = static_cast<const CodedString*>(*static_cast<void**>(param)))
            FrameSendMessage(text, CTLTEXTML_MSG_SET_CODED_TEXT, const_cast<CodedString*>(coded), nullptr);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        const FrameInsets insets = FrameGetInsets(id);
        // The text is measured in what the insets leave of the 400, and they are added back below.
        // With 5 on each side the text gets 390.
        const float inner = CHAT_EDIT_TIP_MAX_WIDTH - insets.left - insets.right;
        const FrameSize text = FrameMeasure(FrameGetChild(id, 0), {inner, 0});
        *measure->size = {std::min(CHAT_EDIT_TIP_MAX_WIDTH, text.width + insets.left + insets.right),
                          text.height + insets.top + insets.bottom};
        return 1;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        FrameSetRect(FrameGetChild(id, 0), {0, 0}, {layout->clientWidth, layout->clientHeight});
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

namespace {

// Runs when a tip is made and after each layout of the edit line, so the tip follows the line. It
// does nothing while there is no tip.
void ChatEditPlaceTip(uint32_t id) {
    const uint32_t tip = FrameGetChild(id, CHAT_EDIT_CHILD_TIP);
    if (!tip)
        return;
    const FrameSize size = FrameMeasure(tip, {CHAT_EDIT_TIP_MAX_WIDTH, 0});
    FramePoint pos = {};
    FrameSize lineSize = {};
    FrameGetPlacement(id, &pos, &lineSize, nullptr, nullptr);
    // The side is chosen in screen units, so the line's origin is mapped to frame 0 here. The
    // result is mapped back below, because the tip is a child of the line and is positioned in its
    // coordinates.
    const FramePoint origin = FrameMapPoint(id, {0, 0}, 0);
    const FrameRect line = {origin.x, origin.y, origin.x + lineSize.width, origin.y + lineSize.height};
    const FramePoint at = GmChatTipPlace(line, size, FrameGetScreenSize());
    FrameSetRect(tip, FrameMapPoint(0, at, id), size);
}

void ChatEditSetTip(uint32_t id, uint32_t textId) {
    // The old tip goes first, so at most one child carries the tip code and the lookup in
    // ChatEditPlaceTip finds the new one.
    if (const uint32_t old = FrameGetChild(id, CHAT_EDIT_CHILD_TIP))
        FrameDestroy(old);
    if (textId == GM_CHAT_TEXT_NONE)
        return;
    const CodedString* text = GmChatLogGameWorld().text(textId);
    FrameCreate(id, 0, CHAT_EDIT_CHILD_TIP, ChatEditTipProc, const_cast<CodedString*>(text), nullptr);
    // Placed at once, so the new tip does not have to wait for the line's next layout.
    ChatEditPlaceTip(id);
}

}  // namespace

int ChatEditProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN: {
        int handled = 0;
        FrameNotifyParent(id, CHAT_EDIT_NOTIFY_KEY, param, &handled);
        // The window's handler may destroy this line while treating the key, so the frame is
        // checked before the key goes on to the default handling. If nobody sets handled, it stays
        // 0 and the key is typed.
        if (handled || !FrameIsValid(id))
            return 1;
        break;
    }
    case CTL_EDIT_MSG_DRAW_TEXT: {
        uint32_t color = 0;
        FrameNotifyParent(id, CHAT_EDIT_NOTIFY_COLOR, nullptr, &color);
        // 0 means the window has no colour of its own for the text, and the line then draws it by
        // default. Otherwise the text is added here and returning 1 keeps it from being drawn
        // twice.
        if (!color)
            break;
        const auto& record = *static_cast<const FrameTextRecord*>(param);
        FrameAddText(id, record.text, record.count, record.rect, record.layoutFlags, FRAME_TEXT_STYLE_DEFAULT,
                     record.renderFlags, GrColor{color}, record.params, record.models, CTL_LAYER_TEXT);
        return 1;
    }
    case CHAT_EDIT_MSG_REPAINT:
        // The colour is asked for anew whenever the text is drawn, so a repaint is enough to show
        // a changed one.
        FrameInvalidate(id);
        return 1;
    case CHAT_EDIT_MSG_TIP:
        ChatEditSetTip(id, (uint32_t) reinterpret_cast<uintptr_t>(param));
        return 1;
    case FRAME_MSG_LAYOUT: {
        // The line's own layout is finished before the tip is placed, and its result is kept to be
        // returned.
        const int result = FrameDefProc(hdr, param, out);
        ChatEditPlaceTip(id);
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
