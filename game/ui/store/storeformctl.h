// What the store's form pages (checkout, account) share: labelled edits
// with their limits and filter, texts, drop lists of months, numbers and
// countries, reading fields into records, and rows stacked from the top.
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/controls/ctledit.h"
#include "engine/frame/frame.h"
#include "game/ui/controls/uictlhighlight.h"

// A labelled edit of a form: its code, edit styles, the characters it takes
// and its label.
struct StoreFormEdit {
    uint32_t code;
    uint32_t styles;
    uint32_t chars;
    uint32_t label;
};
constexpr uint32_t STORE_LIST_NONE = 0xFFFFFFFF;

// The labelled edit, its limit (chars and the terminator) and the filter.
uint32_t StoreMakeEdit(uint32_t parent, const StoreFormEdit& e, uint32_t frameStyles);
uint32_t StoreMakeText(uint32_t parent, uint32_t styles, uint32_t code, uint32_t textId);
// A drop list with the forms' pop-up size.
uint32_t StoreMakeList(uint32_t parent, uint32_t styles, uint32_t code);
// An entry showing the number as literal text, its value the number.
void StoreAddLiteral(uint32_t list, uint32_t number);
// The twelve month names, values 1..12.
void StoreAddMonths(uint32_t list);
// Today's date from the current time.
void StoreToday(uint32_t* year, uint32_t* month, uint32_t* day);
// Selects entry index when the list has it.
void StoreSelect(uint32_t list, uint32_t index);
void StoreShow(uint32_t frame, bool show);
// The edit box of a labelled edit.
uint32_t StoreEditOf(uint32_t labelled);
// The characters in an edit box (0 for none).
uint32_t StoreFieldChars(uint32_t edit);

// An edit box's text into a record's array, always terminated.
template <size_t N>
void StoreFieldInto(uint32_t edit, wchar_t (&out)[N]) {
    out[0] = 0;
    if (edit)
        CtlEditGetText(edit, out, N);
    out[N - 1] = 0;
}

// Rows stacked from the top of a panel: each row is one frame or a few side
// by side, as tall as the tallest; hidden frames take no space.
struct StoreStack {
    float width, y, t;
    bool place = true;  // false: only y moves down (measuring)
    void Row(const uint32_t* frames, uint32_t count);
    void Row(uint32_t frame) { Row(&frame, 1); }
};
