// The edit box's display: the shown text, its measures, hit test and word steps, and the
// single-line paint with its default looks.
#include "engine/controls/ctledit.h"

#include <algorithm>
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctledit_int.h"

// ---------------------------------------------------------------- display

bool CtlEditHintShown(const CtlEditBox* inst) {
    // A count of 1 is just the closing 0, an empty text. decodedIndex is -1 until the hint's
    // readable part exists, so a pending hint isn't shown in its coded form.
    return inst->text.Count() == 1 && !inst->composing && inst->decodedIndex >= 0 &&
           (uint32_t)inst->decodedIndex < inst->hint.Count();
}

// The shown text with its 0: the hint, '*' per character, or the text.
void CtlEditGetDisplayText(const CtlEditBox* inst, uint32_t styles, TArray<wchar_t>* displayText) {
    ASSERT_TEXT(displayText, "displayText");
    displayText->Truncate(0);
    if (CtlEditHintShown(inst)) {
        // The hint array keeps the coded string first and the readable one from decodedIndex on,
        // so copying starts there.
        for (const wchar_t* p = inst->hint.Ptr() + inst->decodedIndex; *p; ++p)
            displayText->Add(*p);
    } else if (styles & CTL_EDIT_STYLE_PASSWORD) {
        const uint32_t length = CtlEditLength(inst);
        displayText->SetCount(length + 1, length);
        // One star per character keeps indexes into the shown text equal to indexes into the real
        // one, which caret, selection and hit test rely on.
        for (uint32_t i = 0; i < length; ++i)
            (*displayText)[i] = L'*';
    } else {
        for (uint32_t i = 0; i < CtlEditLength(inst); ++i)
            displayText->Add(inst->text[i]);
    }
    // Added in all three cases, so Count() - 1 is the shown length and can't wrap below zero in
    // the callers.
    displayText->Add(0);
}

// Turns the box's state into what CtlEditPaint draws. cursorIndex and selectionIndex bound the
// highlight; primary and secondary are the positions scrolled into view, and may differ from them.
CtlEditVisualState CtlEditGetVisualState(uint32_t id, const CtlEditBox* inst, const TArray<wchar_t>& displayText) {
    CtlEditVisualState v;
    v.primary = v.secondary = v.cursorIndex = inst->cursorIndex;
    v.selectionIndex = inst->selectionTermIndex;
    v.blinkSelection = 0;
    v.showCaret = !(inst->readOnly || inst->cursorIndex != inst->selectionTermIndex);
    if (CtlEditHintShown(inst)) {
        // With the focus the whole hint is highlighted, from 0 to its length, in place of a caret,
        // while primary stays 0 so that its beginning is in view. Without the focus there is no
        // highlight.
        if (FrameHasFocus(id)) {
            v.primary = v.secondary = 0;
            v.cursorIndex = displayText.Count() - 1;
            v.selectionIndex = 0;
            v.showCaret = 0;
        } else {
            v.primary = v.secondary = v.cursorIndex = v.selectionIndex = 0;
        }
    } else if (inst->composing && inst->blinkSelection) {
        // The ends are swapped here, and the highlight goes to the caret layer instead of a caret.
        v.cursorIndex = inst->selectionTermIndex;
        v.selectionIndex = inst->cursorIndex;
        v.primary = v.cursorIndex;
        v.secondary = v.selectionIndex;
        v.blinkSelection = 1;
        v.showCaret = 0;
    } else if (inst->composing) {
        // The highlight spans from the first clause with attribute 1 or 3 to the last. Clauses
        // 0-2, 2-4 and 4-6 with attributes 1, 2 and 3 give 0 to 6, the middle one included. If
        // none match, the box's own positions stay.
        bool first = true;
        for (unsigned i = 0; i < inst->clauses.Count(); ++i) {
            const CtlEditImeClause& clause = inst->clauses[i];
            if (clause.attribute != 1 && clause.attribute != 3)
                continue;
            if (first)
                v.cursorIndex = clause.min;
            first = false;
            v.selectionIndex = clause.max;
        }
        v.primary = v.cursorIndex;
        v.secondary = v.selectionIndex;
    }
    // The indexes come from the text or the clauses and may lie past the shown string, so each is
    // held to its length before anything is measured.
    const uint32_t last = displayText.Count() - 1;
    v.primary = std::min(v.primary, last);
    v.secondary = std::min(v.secondary, last);
    v.cursorIndex = std::min(v.cursorIndex, last);
    v.selectionIndex = std::min(v.selectionIndex, last);
    return v;
}

// The width of the first chars characters, one line.
float CtlEditMeasureWidth(uint32_t id, const wchar_t* text, uint32_t chars) {
    if (!chars)
        return 0;
    return FrameMeasureText(id, text, (int32_t)chars, {0, 0, CTL_EDIT_UNBOUNDED, CTL_EDIT_UNBOUNDED},
                            FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, nullptr)
        .width;
}

// The room kept free before the text for the language indicator: 24 for a text height of 20,
// nothing without an imeLanguage.
float CtlEditIndicatorWidth(uint32_t id, const CtlEditBox* inst) {
    return inst->imeLanguage ? 1.2f * FrameGetTextHeight(id) : 0.0f;
}

// How many characters fit into width, one line.
uint32_t CtlEditCharsThatFit(uint32_t id, const wchar_t* text, float width) {
    // The measuring call reports the count through the pointer in params; its returned size isn't
    // needed.
    uint32_t chars = 0;
    FrameTextParams params = {FRAME_TEXT_PARAM_CHARS, nullptr, &chars, nullptr, nullptr};
    FrameMeasureText(id, text, -1, {0, 0, width, CTL_EDIT_UNBOUNDED}, FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT,
                     &params);
    return chars;
}

uint32_t CtlEditHitTest(uint32_t id, uint32_t styles, const CtlEditBox* inst, float x) {
    // The hint's characters aren't in the text, so position 0 is the only valid answer.
    if (CtlEditHintShown(inst))
        return 0;
    TArray<wchar_t> displayText;
    CtlEditGetDisplayText(inst, styles, &displayText);
    const uint32_t length = displayText.Count() - 1;
    const FrameRect client = FrameGetClientRect(id);
    const float contentWidth = client.x1 - client.x0;
    // scroll is the x at which the text starts, negative once it has moved left: x = 10 with
    // scroll -30 is 40 into the text.
    const float xr = x - inst->scroll;
    if (xr <= 0)
        return 0;
    if (x > contentWidth)
        return length;
    uint32_t n = CtlEditCharsThatFit(id, displayText.Ptr(), xr);
    ASSERT_TEXT(n < displayText.Count(), "charCount < displayText.Count()");
    // Picks the nearer edge of the character that was hit. With edges at 30 and 40, xr = 36 is 4
    // from the next edge and 6 from the last, so n goes up by one; at 35 it stays.
    if (n < length) {
        const float end = CtlEditMeasureWidth(id, displayText.Ptr(), n);
        const float next = CtlEditMeasureWidth(id, displayText.Ptr(), n + 1);
        if (next - xr < xr - end)
            ++n;
    }
    return n;
}

// Skips the rest of the current word, then the spaces behind it: in "ab  cd" from 0 the first loop
// stops at 2 and the second at 4. From within spaces only the second loop moves.
uint32_t CtlEditNextWord(const CtlEditBox* inst, uint32_t i) {
    const uint32_t length = CtlEditLength(inst);
    while (i < length && !CtlEditIsSpace(inst->text[i]))
        ++i;
    while (i < length && CtlEditIsSpace(inst->text[i]))
        ++i;
    return std::min(i, length);
}

uint32_t CtlEditPrevWord(const CtlEditBox* inst, uint32_t i) {
    // A position past the end counts as the end, where text[i] reads the closing 0.
    i = std::min(i, CtlEditLength(inst));
    while (i > 0 && CtlEditIsSpace(inst->text[i]))
        --i;
    while (i > 0 && !CtlEditIsSpace(inst->text[i - 1]))
        --i;
    return i;
}
// ---------------------------------------------------------------- paint

void CtlEditAddPart(uint32_t id, const FrameMsgPaint& paint, uint32_t kind, uint32_t layer, const FrameRect& rect) {
    // A part is added only if the paint asks for its layer; layer 8 needs bit 0x100 in
    // paint.layers.
    if (paint.layers & (1u << layer))
        FrameAddLayerRect(id, kind, 0, rect, layer, nullptr);
}

namespace {

void DrawRange(uint32_t id, const FrameMsgPaint& paint, const TArray<wchar_t>& displayText, float scroll,
               uint32_t kind, uint32_t lo, uint32_t hi, float inset) {
    const uint32_t length = displayText.Count() - 1;
    // Ranges may reach past the shown text. With 4 characters, 2-10 is cut to 2-4, while 6-10
    // becomes empty and draws nothing.
    lo = std::min(lo, length);
    hi = std::min(hi, length);
    if (lo >= hi)
        return;
    // The inset pulls in both ends, so two adjoining clauses with inset 1 leave a gap of 2 between
    // them.
    const float x0 = scroll + CtlEditMeasureWidth(id, displayText.Ptr(), lo) + inset;
    const float x1 = scroll + CtlEditMeasureWidth(id, displayText.Ptr(), hi) - inset;
    CtlEditAddPart(id, paint, kind, CTL_LAYER_BOX, {x0, -1, x1, paint.clientHeight + 1});
}

void DrawMarks(uint32_t id, const FrameMsgPaint& paint, const CtlEditBox* inst, const TArray<wchar_t>& displayText,
               float scroll) {
    ASSERT_TEXT(inst->text.Count(), "m_text.Count()");
    // The marks and the shown text may differ in length, so only the part covered by both is
    // drawn.
    const uint32_t covered = std::min(inst->marks.Count(), displayText.Count() - 1);
    uint32_t start = 0;
    // Equal neighbours are drawn as one part. Marks 0, 1, 1, 2 give kind 3 over 1-3 and kind 4
    // over 3-4; runs of 0 draw nothing.
    while (start < covered) {
        const uint32_t value = inst->marks[start];
        uint32_t end = start + 1;
        while (end < covered && inst->marks[end] == value)
            ++end;
        if (value)
            DrawRange(id, paint, displayText, scroll, value + 2, start, end, 0);
        start = end;
    }
    for (unsigned i = 0; i < inst->clauses.Count(); ++i) {
        const CtlEditImeClause& clause = inst->clauses[i];
        DrawRange(id, paint, displayText, scroll, clause.attribute + CTL_EDIT_PART_CLAUSE_FIRST, clause.min,
                  clause.max, 1);
    }
}

// Moves the scroll s by whole steps until the text position x lies between indicator and width. If
// the step were 20, s = 0, x = 110 and width 100 would give s = -20 and show x at 90. Towards the
// start, rounding down can leave x short of the indicator by less than a step; ceilBoth brings it
// fully in.
float KeepVisible(float s, float x, float width, float indicator, bool ceilBoth) {
    if (s + x > width)
        s -= std::ceil((s + x - width) / CTL_EDIT_SCROLL_STEP) * CTL_EDIT_SCROLL_STEP;
    else if (s + x < indicator)
        s += (ceilBoth ? std::ceil((indicator - s - x) / CTL_EDIT_SCROLL_STEP)
                       : std::floor((indicator - s - x) / CTL_EDIT_SCROLL_STEP)) *
             CTL_EDIT_SCROLL_STEP;
    return s;
}

}  // namespace

void CtlEditPaint(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgPaint& paint) {
    TArray<wchar_t> displayText;
    CtlEditGetDisplayText(inst, styles, &displayText);
    const CtlEditVisualState v = CtlEditGetVisualState(id, inst, displayText);
    const float width = paint.clientWidth, height = paint.clientHeight;
    const float u = CtlEditIndicatorWidth(id, inst);
    const float textWidth = CtlEditMeasureWidth(id, displayText.Ptr(), displayText.Count() - 1);
    const float xp = CtlEditMeasureWidth(id, displayText.Ptr(), v.primary);
    const float xs = CtlEditMeasureWidth(id, displayText.Ptr(), v.secondary);
    const float xc = CtlEditMeasureWidth(id, displayText.Ptr(), v.cursorIndex);
    const float xsel = CtlEditMeasureWidth(id, displayText.Ptr(), v.selectionIndex);
    float s = inst->scroll;
    // Text that fits beside the indicator isn't scrolled and starts right after it.
    if (textWidth >= width - u) {
        // The secondary end goes first, so that when both can't be in view the primary one,
        // handled last, wins.
        s = KeepVisible(s, xs, width, u, false);
        s = KeepVisible(s, xp, width, u, true);
        // Leaves no blank behind the text's end: a width of 100 and text of 250 keep s at -150 or
        // more. In this branch width - textWidth is at most u, so the two limits can't conflict.
        s = std::max(s, width - textWidth);
        if (s >= u)
            s = u;
    } else {
        s = u;
    }
    // Kept for the next paint and for CtlEditHitTest, which therefore works with the scroll last
    // painted.
    inst->scroll = s;

    if ((paint.layers & CTL_LAYER_BIT_TEXT) && displayText.Count() > 1) {
        const FrameRect rect = {s, 0, width, height};
        FrameSendTextMessage(id, CTL_EDIT_MSG_DRAW_TEXT, displayText.Ptr(), -1, &rect,
                             FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_VCENTRE, 0, 0, nullptr, nullptr);
    }
    if (v.cursorIndex != v.selectionIndex) {
        // The cursor may lie on either side of the selection's other end, so the two are ordered
        // before being clipped to the box.
        const float x0 = std::max(0.0f, s + std::min(xc, xsel));
        const float x1 = std::min(width, s + std::max(xc, xsel));
        CtlEditAddPart(id, paint, CTL_EDIT_PART_SELECTION, v.blinkSelection ? (uint32_t)FRAME_CARET_LAYER : 8u,
                       {x0, 0, x1, height});
    }
    if (v.showCaret) {
        // The caret is two pixels wide, centred on its position. At either edge of the client it
        // moves one pixel inwards: with a pixel size of 1 at position 0, -1 to 1 becomes 0 to 2.
        const float px = FrameGetPixelSize();
        float x0 = s + xc - px, x1 = s + xc + px;
        if (x0 < paint.clientRect.x0) {
            x0 += px;
            x1 += px;
        } else if (x1 > paint.clientRect.x1) {
            x0 -= px;
            x1 -= px;
        }
        CtlEditAddPart(id, paint, CTL_EDIT_PART_CARET, FRAME_CARET_LAYER, {x0, 0, x1, height});
    }
    if (inst->imeLanguage) {
        // A square as high as the text but at least 16 pixels, centred in the height: side 20 in a
        // height of 30 starts at y = 5. It doesn't move with the scroll.
        const float side = std::max(16 * FrameGetPixelSize(), FrameGetTextHeight(id));
        const float x0 = paint.frameRect.x0 + 1, y0 = (height - side) / 2;
        CtlEditAddPart(id, paint, CTL_EDIT_PART_IME_INDICATOR, 9, {x0, y0, x0 + side, y0 + side});
        // Set only after the scroll is settled, and before the call that places the IME windows
        // from the instance.
        inst->imeCaret = {s + xc, 0};
        CtlEditPlaceImeWindows(id, styles, inst, width);
    }
    DrawMarks(id, paint, inst, displayText, s);
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        CtlEditWipeArray(&displayText);
}

// The default looks: one flat colour per part kind.
int CtlEditDrawPart(uint32_t id, const CtlEditBox* inst, const FrameMsgLayerRect& record) {
    static const uint32_t CLAUSE_COLORS[7] = {0x80c8c832, 0xff64c864, 0x8064c864, 0xff32c8c8,
                                              0x80fa3232, 0x4032c8c8, 0x40c8c832};
    FrameRect rect = record.rect;
    uint32_t color = 0;
    // Despite its name, record.layer holds the part kind here, the value CtlEditAddPart was given
    // as kind.
    switch (record.layer) {
    case CTL_EDIT_PART_BACKGROUND:
        color = FrameHasFocus(id) && !inst->readOnly ? 0xff555555 : 0xff464646;
        // One unit is left free on each side of the background.
        rect = {rect.x0 + 1, rect.y0 + 1, rect.x1 - 1, rect.y1 - 1};
        break;
    case CTL_EDIT_PART_CARET:
        color = 0xfff0f0f0;
        break;
    // Marks are drawn as value + 2, so this kind would mean a mark of 0, which DrawMarks skips.
    case 2:
        ASSERT_TEXT(false, "");
        break;
    case CTL_EDIT_PART_MARK_FIRST:
        color = 0x80fa3232;
        break;
    // These kinds have no default colour: color stays 0, and the part counts as handled with
    // nothing drawn.
    case CTL_EDIT_PART_MARK_FIRST + 1:
    case CTL_EDIT_PART_IME_INDICATOR:
        break;
    case CTL_EDIT_PART_SELECTION:
        color = 0x60a096dc;
        break;
    default:
        // Other kinds are reported as not handled, with outModel left untouched. The range matches
        // the seven entries of CLAUSE_COLORS.
        if (record.layer < CTL_EDIT_PART_CLAUSE_FIRST || record.layer > CTL_EDIT_PART_CLAUSE_FIRST + 6)
            return -1;
        color = CLAUSE_COLORS[record.layer - CTL_EDIT_PART_CLAUSE_FIRST];
        break;
    }
    // Cleared before the early return, so a part without a colour doesn't leave an old model
    // behind.
    if (record.outModel)
        *record.outModel = nullptr;
    if (!color)
        return 1;
    const GrColor grColor = {color};
    HGrMaterial material = GrBuildMaterialColor(&grColor, 0x3e0, 0);
    FrameAddMaterial(id, rect, material, {1, 1}, {0, 0}, record.flags, record.outModel);
    // The handle was made here and is closed here, once the material has been added.
    HandleClose(material);
    return 1;
}

// Replaces the hint; null or an empty string just removes it. The new one stays hidden until its
// readable text is there, because decodedIndex is reset to -1 first.
void CtlEditStoreHint(uint32_t id, CtlEditBox* inst, const wchar_t* coded) {
    inst->decodedIndex = -1;
    inst->hint.Truncate(0);
    if (coded && *coded) {
        FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
        // Copies the closing 0 as well, since the test looks at the character just added: "ab"
        // makes a count of 3.
        do
            inst->hint.Add(*coded);
        while (*coded++);
        FrameRequestText(id, inst->hint.Ptr(), 0);
    }
    // Needed when the hint is removed too, as the old one may still be on screen.
    CtlEditRepaint(id);
}

// The coded part of the hint: its characters and the 0.
unsigned CtlEditCodedHintCount(const CtlEditBox* inst) {
    // Before decoding, the array holds only the coded part, so its count is the answer. Afterwards
    // the readable part begins right behind it: for a coded "ab" and its 0, decodedIndex 3 is also
    // the count.
    return inst->decodedIndex >= 0 ? (unsigned)inst->decodedIndex : inst->hint.Count();
}
