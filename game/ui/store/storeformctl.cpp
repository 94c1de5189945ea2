// What the store's form pages share.
#include "game/ui/store/storeformctl.h"

#include "base/os/osclock.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/const/consttime.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/store/storectl.h"

namespace {

// Creates the frames a form page is made of, fills its drop lists and stacks the frames in rows.
// The creation helpers return the new frame's id, and the fill, select and show helpers work on
// such ids. A StoreStack carries its y from one Row call to the next, so rows must be added from
// top to bottom.
constexpr float STORE_POPUP_SIZE = 160.0f;
constexpr uint32_t STORE_TEXT_LITERAL = 8;

}  // namespace

uint32_t StoreMakeEdit(uint32_t parent, const StoreFormEdit& e, uint32_t frameStyles) {
    UiCtlLabelEditCreate create = {e.styles, TextEncodeId(e.label)};
    const uint32_t edit = FrameCreate(parent, frameStyles, e.code, UiCtlLabelEditProc, &create, nullptr);
    FrameSubclass(edit, StoreQuantityFilterProc, 0);
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_MAX_CHARS, (void*)(uintptr_t)(e.chars + 1), nullptr);
    return edit;
}

uint32_t StoreMakeText(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId) {
    return FrameCreate(parent, styles, code, CtlTextProc, const_cast<CodedString*>(TextEncodeId(textId)), nullptr);
}

uint32_t StoreMakeList(uint32_t parent, uint32_t styles, uint32_t code) {
    const uint32_t list = FrameCreate(parent, styles, code, UiCtlDropListProc, nullptr, nullptr);
    CtlDropListSetListSize(list, STORE_POPUP_SIZE);
    return list;
}

void StoreAddLiteral(uint32_t list, uint32_t number) {
    wchar_t text[16];
    StrPrintf(text, 16, L"%u", number);
    CtlDropListAddItem(list, TextEncode(STORE_TEXT_LITERAL, {{TEXT_PARAM_STR1, text}}), number);
}

void StoreAddMonths(uint32_t list) {
    for (uint32_t month = 1; month <= 12; ++month)
        CtlDropListAddItem(list, ConstTimeGetMonthName(month, false), month);
}

void StoreToday(uint32_t* year, uint32_t* month, uint32_t* day) {
    OsTimeDesc now = {};
    OsTimeToDesc(TimeGetCurrentFileTime(), &now);
    *year = (uint32_t)now.year;
    *month = (uint32_t)now.month;
    *day = (uint32_t)now.day;
}

void StoreSelect(uint32_t list, uint32_t index) {
    // The comparison is unsigned, so STORE_LIST_NONE, like any index into an empty list, fails it
    // and leaves the selection as it was.
    if (index < CtlDropListGetCount(list))
        FrameSendMessage(list, CTL_DROPLIST_MSG_SET_SELECTION, (void*)(uintptr_t)index, nullptr);
}

void StoreShow(uint32_t frame, bool show) {
    if (frame)
        FrameShow(frame, show ? 1 : 0);
}

uint32_t StoreEditOf(uint32_t labelled) {
    // A zero id passes through as 0, which StoreFieldChars and StoreFieldInto accept as an absent
    // field.
    return labelled ? FrameGetChild(labelled, UI_CTL_LABEL_EDIT_CHILD_EDIT) : 0;
}

uint32_t StoreFieldChars(uint32_t edit) {
    return edit ? CtlEditGetTextLength(edit) : 0;
}

void StoreStack::Row(const uint32_t* frames, uint32_t count) {
    float height = 0.0f;
    uint32_t shown = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!frames[i] || !FrameIsShown(frames[i]))
            continue;
        const FrameSize size = FrameMeasure(frames[i], {width, 0});
        if (size.height > height)
            height = size.height;
        ++shown;
    }
    // A row with nothing shown takes neither height nor gap, and the return keeps the division
    // below from having a zero divisor.
    if (!shown)
        return;
    y -= height;
    // With width 320, t 10 and three shown frames each gets (320 - 20) / 3 = 100, at x 0, 110 and
    // 220.
    const float each = (width - t * (float)(shown - 1)) / (float)shown;
    float x = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        // This must be the same test as in the first pass, or the shares would no longer add up to
        // the width.
        if (!frames[i] || !FrameIsShown(frames[i]))
            continue;
        if (place)
            FrameSetRect(frames[i], {x, y}, {each, height});
        x += each + t;
    }
    y -= t;
}
