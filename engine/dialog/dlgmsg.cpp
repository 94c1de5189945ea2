// The message dialog: its children made from its styles, its layout and
// measure with the margin functions, and its children's clicks turned into
// notifications to its parent.
#include "engine/dialog/dlgmsg.h"

#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"

namespace {

// Any one of these bits makes the icon child and adds ICON_EXTRA_WIDTH to the measured width.
constexpr uint32_t ICON_STYLES = DLG_MSG_STYLE_ICON_2 | DLG_MSG_STYLE_ICON_1 | DLG_MSG_STYLE_ICON_0;
constexpr uint32_t VIEW_STYLES = 0x20300;
constexpr uint32_t CHECK_STYLES = 0x8300;
// These four differ in two bits: 0x2000 marks the button that starts the row at the right edge,
// 0x4000 the one that ends it on the left. A middle button has neither and a lone one has both, so
// they must agree with BUTTON_ORDER.
constexpr uint32_t BTN_STYLE_LAST = 0x224300;
constexpr uint32_t BTN_STYLE_FIRST = 0x222300;
constexpr uint32_t BTN_STYLE_MIDDLE = 0x220300;
constexpr uint32_t BTN_STYLE_ALONE = 0x226300;

constexpr float BUTTON_MIN_WIDTH = 120;
constexpr float ICON_SIZE = 56;
constexpr float ICON_GAP = 10;
constexpr float ICON_TEXT_GAP = 20;
constexpr float CHECK_GAP = 10;
constexpr float CHECK_TEXT_GAP = 16;
constexpr float TEXT_GAP = 14;
constexpr float TOP_GAP = 10;
// The width the parts are measured in, not the final one: 360 or 560, plus 40 with an icon. The
// result may shrink to what the parts use, but not below MIN_WIDTH.
constexpr float BASE_WIDTH = 360;
constexpr float WIDE_WIDTH = 560;
constexpr float ICON_EXTRA_WIDTH = 40;
constexpr float MIN_WIDTH = 330;
constexpr float MIN_HEIGHT = 130;

// The buttons in layout order: a row from the right edge leftwards.
constexpr uint32_t BUTTON_ORDER[] = {DLG_MSG_CHILD_BTN_2, DLG_MSG_CHILD_BTN_5, DLG_MSG_CHILD_BTN_4,
                                     DLG_MSG_CHILD_BTN_6};

// An owned duplicate, replaced by DlgMsgSetImageList and closed by OnQuit. While it is null, an
// icon child is still made but gets no image.
HFrameImageList s_imageList;
// Borrowed, not copied: the table must outlive its use here. Each slot is tested on its own, so a
// table may replace just one of the two calls.
const DlgMsgTestHooks* s_hooks;

void RegisterHandler(uint32_t id, EventHandler handler, int32_t priority) {
    if (s_hooks && s_hooks->registerHandler)
        s_hooks->registerHandler(id, handler, priority);
    else
        EventRegisterHandler(id, handler, priority);
}

void UnregisterHandler(uint32_t id, EventHandler handler) {
    if (s_hooks && s_hooks->unregisterHandler)
        s_hooks->unregisterHandler(id, handler);
    else
        EventUnregisterHandler(id, handler);
}

// Clearing the static after the close keeps a later MakeChildren from using the released handle
// and a later DlgMsgSetImageList from closing it twice.
void OnQuit(const EventHdr*, const void*) {
    HandleCloseSafe(s_imageList);
    s_imageList = nullptr;
}

// Returns 0 when the dialog has no child with this code; callers use that to skip children its
// styles left out.
uint32_t Child(uint32_t dialog, uint32_t code) {
    return FrameGetChild(dialog, code);
}

// The code comes before the styles here, but FrameCreate takes them the other way round.
void MakeChild(uint32_t dialog, uint32_t code, uint32_t styles, FrameProc proc, void* createParam) {
    FrameCreate(dialog, styles, code, proc, createParam, nullptr);
}

// At least one button is made whatever the styles. The pair C and A is tested first, then D and B,
// and every other combination falls back to a single button.
void MakeChildren(uint32_t dialog, uint32_t styles, const wchar_t* text) {
    if (styles & ICON_STYLES)
        MakeChild(dialog, DLG_MSG_CHILD_ICON, 0, CtlImgProc, nullptr);
    CtlViewFrameDesc view = {0, CtlTextMlProc, nullptr};
    MakeChild(dialog, DLG_MSG_CHILD_VIEW, VIEW_STYLES, CtlViewProc, &view);
    // This pair wins over D: styles A, C and D together (0x19000) give buttons 2 and 5, and no
    // button 6.
    if ((styles & DLG_MSG_STYLE_BTN_C) && (styles & DLG_MSG_STYLE_BTN_A)) {
        MakeChild(dialog, DLG_MSG_CHILD_BTN_5, BTN_STYLE_LAST, CtlBtnProc, nullptr);
        MakeChild(dialog, DLG_MSG_CHILD_BTN_2, BTN_STYLE_FIRST, CtlBtnProc, nullptr);
    } else if ((styles & DLG_MSG_STYLE_BTN_D) && (styles & DLG_MSG_STYLE_BTN_B)) {
        MakeChild(dialog, DLG_MSG_CHILD_BTN_6, BTN_STYLE_LAST, CtlBtnProc, nullptr);
        // Whichever button is nearest the right edge takes the first style: button 2 with A
        // present, otherwise button 4.
        if (styles & DLG_MSG_STYLE_BTN_A) {
            MakeChild(dialog, DLG_MSG_CHILD_BTN_4, BTN_STYLE_MIDDLE, CtlBtnProc, nullptr);
            MakeChild(dialog, DLG_MSG_CHILD_BTN_2, BTN_STYLE_FIRST, CtlBtnProc, nullptr);
        } else {
            MakeChild(dialog, DLG_MSG_CHILD_BTN_4, BTN_STYLE_FIRST, CtlBtnProc, nullptr);
        }
    } else {
        // C without A lands here as button 5. Everything else becomes button 2, even a lone D or
        // no button style at all.
        MakeChild(dialog, (styles & DLG_MSG_STYLE_BTN_C) ? DLG_MSG_CHILD_BTN_5 : DLG_MSG_CHILD_BTN_2,
                  BTN_STYLE_ALONE, CtlBtnProc, nullptr);
    }
    if (styles & DLG_MSG_STYLE_BTN_CHECK)
        MakeChild(dialog, DLG_MSG_CHILD_CHECK, CHECK_STYLES, CtlBtnProc, nullptr);
    if (text)
        CtlTextMlSetCodedText(Child(dialog, DLG_MSG_CHILD_VIEW), text);
    const uint32_t icon = Child(dialog, DLG_MSG_CHILD_ICON);
    if (s_imageList && icon) {
        // Image 2 wins over 0, and 0 over 1. An icon child exists only if one of the three bits is
        // set, so index 1 is reached with ICON_1 alone: 0xC0000 gives 0, 0x40000 gives 1.
        const uint32_t index = (styles & DLG_MSG_STYLE_ICON_2) ? 2 : (styles & DLG_MSG_STYLE_ICON_0) ? 0 : 1;
        CtlImageRecord image = {};
        image.material = FrameImageListGetImage(s_imageList, index, &image.windowSize, &image.windowOrigin);
        image.imageSize = FrameImageListGetImageDims(s_imageList);
        FrameSendMessage(icon, CTL_IMG_MSG_SET_IMAGE, &image, nullptr);
        // The material handle obtained above belongs to this function, so it is closed, but only
        // after the message that hands it to the icon.
        HandleCloseSafe(image.material);
    }
}

// The dialog sends the question to itself so that a derived class can answer it. The record starts
// zeroed, and a slot left null leaves those children as they are.
void SubclassChildren(uint32_t dialog) {
    DlgMsgProcs procs = {};
    FrameSendMessage(dialog, DLG_MSG_GET_PROCS, nullptr, &procs);
    if (procs.buttonProc) {
        // The range 2 to 6 takes in the check box (3) as well. A new child code placed inside it
        // would receive the button subclass too.
        for (uint32_t code = DLG_MSG_CHILD_BTN_2; code <= DLG_MSG_CHILD_BTN_6; ++code) {
            if (const uint32_t child = Child(dialog, code))
                FrameSubclass(child, procs.buttonProc, 0);
        }
    }
    if (procs.viewProc) {
        if (const uint32_t view = Child(dialog, DLG_MSG_CHILD_VIEW))
            FrameSubclass(view, procs.viewProc, 0);
    }
}

// A click ends the dialog unless it stays open; the parent's handler may
// have destroyed it already.
void Close(uint32_t dialog) {
    if (FrameIsValid(dialog) && !FrameTestStyles(dialog, DLG_MSG_STYLE_STAY_OPEN))
        FrameDestroy(dialog);
}

// The button cases only choose the parent's notification; the click test and the close they share
// follow the switch. The view and the check box finish inside their own cases.
void OnNotify(uint32_t dialog, const FrameMsgNotify& notify) {
    uint32_t toParent = 0;
    switch (notify.childCode) {
    case DLG_MSG_CHILD_VIEW:
        if (notify.notifyId == CTL_NOTIFY_VIEW_LINK) {
            FrameNotifyParent(dialog, DLG_MSG_NOTIFY_LINK, notify.param, nullptr);
            Close(dialog);
        }
        return;
    case DLG_MSG_CHILD_CHECK:
        // Only the two state changes are passed on. A plain click from the check box is dropped,
        // and ticking it never closes the dialog.
        if (notify.notifyId == CTL_BTN_NOTIFY_CHECKED || notify.notifyId == CTL_BTN_NOTIFY_UNCHECKED) {
            const uintptr_t checked = notify.notifyId == CTL_BTN_NOTIFY_CHECKED;
            FrameNotifyParent(dialog, DLG_MSG_NOTIFY_CHECK, reinterpret_cast<void*>(checked), nullptr);
        }
        return;
    case DLG_MSG_CHILD_BTN_2:
        toParent = DLG_MSG_NOTIFY_BTN_2;
        break;
    case DLG_MSG_CHILD_BTN_4:
        toParent = DLG_MSG_NOTIFY_BTN_4;
        break;
    case DLG_MSG_CHILD_BTN_5:
        toParent = DLG_MSG_NOTIFY_BTN_5;
        break;
    case DLG_MSG_CHILD_BTN_6:
        toParent = DLG_MSG_NOTIFY_BTN_6;
        break;
    default:
        return;
    }
    if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    // The parent is told before the close, so its handler can still query the dialog, for example
    // with DLG_MSG_IS_CHECKED.
    FrameNotifyParent(dialog, toParent, nullptr, nullptr);
    Close(dialog);
}

// Serves the check box as well, since it is also made with CtlBtnProc. A text for a child that
// does not exist is dropped. The whole dialog is invalidated because a longer text can widen a
// button and so shift the row.
void SetChildText(uint32_t dialog, uint32_t code, const wchar_t* text) {
    if (const uint32_t child = Child(dialog, code)) {
        CtlBtnSetCodedText(child, text);
        FrameInvalidate(dialog);
    }
}

// The layout (place true) or the measure (false) on margins of the client
// size: buttons in a row along the bottom from the right, the icon at the
// top left, the check box above the buttons, the view in what remains.
FrameSize Arrange(uint32_t dialog, float width, float height, bool place) {
    const uint32_t icon = Child(dialog, DLG_MSG_CHILD_ICON);
    const uint32_t check = Child(dialog, DLG_MSG_CHILD_CHECK);
    const uint32_t view = Child(dialog, DLG_MSG_CHILD_VIEW);
    FrameSize buttons = {}, iconSize = {}, checkSize = {}, text = {};
    // Both passes run the same steps through these two helpers, so a changed gap affects measure
    // and layout alike. The occupied sizes are filled only when measuring; when placing they stay
    // zero and the returned size means nothing.
    auto placeOne = [place](uint32_t child, uint32_t flags, FrameRect* m, FrameSize* occupied,
                            FrameMarginsParams* params) {
        if (place)
            FrameMarginsPlace(child, flags, m, params);
        else
            FrameMarginsMeasure(child, flags, m, occupied, params);
    };
    auto advance = [place](float amount, uint32_t edges, FrameRect* m, FrameSize* occupied) {
        if (place)
            FrameMarginsAdvance(amount, edges, m);
        else
            FrameMarginsAdvanceMeasure(amount, edges, m, occupied);
    };

    FrameRect m = {0, 0, width, height};
    float buttonHeight = 0;
    for (uint32_t code : BUTTON_ORDER) {
        const uint32_t button = Child(dialog, code);
        if (!button)
            continue;
        // A fresh record for each button, because the call writes the button's height back into
        // it. That height is needed in both passes.
        FrameMarginsParams params = {0x4, BUTTON_MIN_WIDTH, 0, 0, 0, 0, 0};
        placeOne(button, FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_RIGHT | FRAME_MARGINS_BOTTOM, &m, &buttons,
                 &params);
        buttonHeight = std::max(buttonHeight, params.outHeight);
    }
    // The row has used up margin from the right, so the margins start again at the full client
    // width. Only the tallest button's height is then taken off the bottom, by a direct call:
    // buttons already counts the row, and advance would count it a second time in the measure.
    m = {0, 0, width, height};
    FrameMarginsAdvance(buttonHeight, FRAME_MARGINS_BOTTOM, &m);
    if (icon) {
        FrameMarginsParams params = {0x9, ICON_SIZE, ICON_SIZE, 0, 0, 0, 0};
        placeOne(icon, FRAME_MARGINS_ADVANCE_H | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &m, &iconSize, &params);
        // With the 56-unit icon this moves the left margin to 66, where the view starts.
        advance(ICON_GAP, FRAME_MARGINS_LEFT, &m, &iconSize);
    }
    float gap = TEXT_GAP;
    if (check) {
        advance(CHECK_GAP, FRAME_MARGINS_BOTTOM, &m, &checkSize);
        placeOne(check, FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM, &m, &checkSize,
                 nullptr);
        gap = CHECK_TEXT_GAP;
    }
    // The gap above the buttons or the check box belongs to the lower part:
    // the text's height is measured above it, as it is laid out.
    advance(gap, FRAME_MARGINS_BOTTOM, &m, &checkSize);
    // Charged to the text and applied after the icon is placed, so the icon stays at the very top
    // while the text starts 10 lower.
    advance(TOP_GAP, FRAME_MARGINS_TOP, &m, &text);
    if (icon)
        advance(ICON_TEXT_GAP, FRAME_MARGINS_RIGHT, &m, &text);
    // The text's part is its gaps plus the view, on both axes: the layout
    // then gives the view the width it was measured in.
    FrameSize viewSize = {};
    if (view)
        placeOne(view, FRAME_MARGINS_ADVANCE_V | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &m, &viewSize, nullptr);
    text.width += viewSize.width;
    text.height += viewSize.height;
    // Icon and text stand side by side, so their widths add up and the taller one counts; the
    // check box and the buttons are stacked below. At 400 wide with an icon, the view gets 400 -
    // 66 - 20 = 314. checkSize holds the gap above the buttons even without a check box.
    const float w = std::max({buttons.width, checkSize.width, text.width + iconSize.width});
    const float h = std::max(iconSize.height, text.height) + checkSize.height + buttons.height;
    // A short text measured at 360 still yields 330 x 130.
    return {std::max(w, MIN_WIDTH), std::max(h, MIN_HEIGHT)};
}

}  // namespace

int DlgMsgProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t dialog = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        // The styles are added with OR, which keeps those already set.
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = CtlDefDlgProc;
        *info->styles |= FRAME_STYLE_POPUP | FRAME_STYLE_DIM_SCREEN;
        break;
    }
    case FRAME_MSG_CREATE:
        // The parameter points to the create parameter, which is itself the text pointer, hence
        // the double indirection. The text may be null.
        MakeChildren(dialog, hdr->styles, *static_cast<const wchar_t* const*>(param));
        break;
    case FRAME_MSG_CREATED:
        // Done at this later message because the children made during FRAME_MSG_CREATE must exist
        // before they can be subclassed.
        SubclassChildren(dialog);
        break;
    case FRAME_MSG_NOTIFY:
        OnNotify(dialog, *static_cast<const FrameMsgNotify*>(param));
        // A click or link may have destroyed the dialog, so the message must not go on to
        // FrameDefProc for a dead frame.
        if (!FrameIsValid(dialog))
            return 1;
        break;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        Arrange(dialog, layout->clientWidth, layout->clientHeight, true);
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        float width = (hdr->styles & DLG_MSG_STYLE_WIDE) ? WIDE_WIDTH : BASE_WIDTH;
        if (hdr->styles & ICON_STYLES)
            width += ICON_EXTRA_WIDTH;
        // Without a height limit the parts are measured on the screen's
        // height, so that the gaps still count.
        const float height = measure->availHeight > 0 ? measure->availHeight : FrameGetScreenSize().height;
        *measure->size = Arrange(dialog, width, height, false);
        break;
    }
    case DLG_MSG_IS_CHECKED:
        ASSERT_TEXT(out, "isChecked");
        ASSERT_TEXT(FrameTestStyles(dialog, DLG_MSG_STYLE_BTN_CHECK), "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
        *static_cast<int*>(out) = CtlBtnIsChecked(Child(dialog, DLG_MSG_CHILD_CHECK));
        break;
    case DLG_MSG_SET_TEXT:
        CtlTextMlSetCodedText(Child(dialog, DLG_MSG_CHILD_VIEW), static_cast<const wchar_t*>(param));
        FrameInvalidate(dialog);
        break;
    case DLG_MSG_SET_BTN_2_TEXT:
        SetChildText(dialog, DLG_MSG_CHILD_BTN_2, static_cast<const wchar_t*>(param));
        break;
    case DLG_MSG_SET_CHECKED:
        ASSERT_TEXT(FrameTestStyles(dialog, DLG_MSG_STYLE_BTN_CHECK), "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
        // Any non-null parameter counts as checked.
        CtlBtnSetChecked(Child(dialog, DLG_MSG_CHILD_CHECK), param != nullptr);
        break;
    case DLG_MSG_SET_CHECK_TEXT:
        SetChildText(dialog, DLG_MSG_CHILD_CHECK, static_cast<const wchar_t*>(param));
        break;
    case DLG_MSG_SET_BTN_4_TEXT:
        SetChildText(dialog, DLG_MSG_CHILD_BTN_4, static_cast<const wchar_t*>(param));
        break;
    case DLG_MSG_SET_BTN_5_TEXT:
        SetChildText(dialog, DLG_MSG_CHILD_BTN_5, static_cast<const wchar_t*>(param));
        break;
    case DLG_MSG_SET_BTN_6_TEXT:
        SetChildText(dialog, DLG_MSG_CHILD_BTN_6, static_cast<const wchar_t*>(param));
        break;
    case DLG_MSG_SET_IMAGE:
        // Replaces the image taken from the shared list; without an icon child the record is
        // ignored.
        if (const uint32_t icon = Child(dialog, DLG_MSG_CHILD_ICON))
            FrameSendMessage(icon, CTL_IMG_MSG_SET_IMAGE, param, nullptr);
        FrameInvalidate(dialog);
        break;
    default:
        break;
    }
    // Handled messages also continue to the base class; only the destroyed dialog above returns
    // early.
    return FrameDefProc(hdr, param, out);
}

void DlgMsgSetImageList(HFrameImageList imageList) {
    ASSERT_TEXT(imageList, "imageList");
    // Passing the list already held works, because the caller's own handle keeps it alive while
    // the old duplicate is closed.
    HandleCloseSafe(s_imageList);
    s_imageList = HandleDuplicate(imageList);
    // Removing the handler first leaves exactly one registered however often a list is set.
    UnregisterHandler(EVENT_QUIT, OnQuit);
    RegisterHandler(EVENT_QUIT, OnQuit, 0);
}

// Switch tables before a list is set, not between: the quit handler has to be unregistered through
// the same calls that registered it.
void DlgMsgSetTestHooks(const DlgMsgTestHooks* hooks) {
    s_hooks = hooks;
}
