// The multi-line edit box: its lines, view, paint, keys, hit test and scroll bar.
#include "engine/controls/ctledit.h"

#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/str.h"
#include "engine/controls/ctledit_int.h"

namespace {

// The bottom of the rectangle used for layout. The y axis points up and the text starts at y 0, so
// lines get negative positions, and this depth keeps long texts from being cut off.
constexpr float FAR_BELOW = -1.0e6f;

// The display text laid out in the text area: one record per line, the
// line's first character and where the next line begins.
struct LineLayout {
    // The three arrays run in parallel, one entry per line. An end is exclusive and also covers
    // characters that are consumed but not drawn, such as a line feed.
    TArray<FrameTextLine> lines;
    TArray<uint32_t> starts;
    TArray<uint32_t> ends;
    float Top(uint32_t i) const { return lines[i].box.y1; }
    float Bottom(uint32_t i) const { return lines[i].box.y0; }
    uint32_t Count() const { return lines.Count(); }
    // The line that holds character c (the last line for c at the end).
    uint32_t LineOf(uint32_t c) const {
        for (uint32_t i = 0; i + 1 < Count(); ++i) {
            if (c < ends[i])
                return i;
        }
        return Count() ? Count() - 1 : 0;
    }
};

// Lays out the text in the width of area with its top at y 0, so callers must shift the boxes to
// where they draw. A negative count means that the text ends at its terminator. The arrays are
// appended to and not cleared, so layout must come in empty, and its line records point into text,
// which must outlive them.
void LayOutLines(uint32_t id, const wchar_t* text, int32_t count, const FrameRect& area, LineLayout* layout) {
    FrameTextParams params = {FRAME_TEXT_PARAM_LINE_DATA, nullptr, nullptr, &layout->lines, nullptr};
    FrameMeasureText(id, text, count, {area.x0, FAR_BELOW, area.x1, 0}, 0, FRAME_TEXT_STYLE_DEFAULT, &params);
    const uint32_t length = count < 0 ? StrLen(text) : (uint32_t)count;
    for (uint32_t i = 0; i < layout->lines.Count(); ++i) {
        // Each line record points to its first character, so the distance from text is its index.
        // For "ab", a line feed and "cd", the starts are 0 and 3 and the ends 3 and 5.
        const uint32_t start = (uint32_t)(layout->lines[i].text - text);
        layout->starts.Add(start);
        layout->ends.Add(std::min(length, start + layout->lines[i].charsConsumed));
    }
    // The last line takes whatever is left, so the end of the text always falls on a line.
    if (layout->ends.Count())
        layout->ends[layout->ends.Count() - 1] = length;
}

float ScrollBarWidth(uint32_t id, float height) {
    const uint32_t bar = FrameGetChild(id, CTL_EDIT_CHILD_SCROLLBAR);
    if (!bar || !FrameIsShown(bar))
        return 0;
    return FrameMeasure(bar, {0, height}).width;
}

FrameRect TextArea(uint32_t id, const CtlEditBox* inst, float width, float height) {
    // The text area leaves room for the indicator on the left and, if the scroll bar is shown, for
    // the bar and a gap of a quarter line on the right. With width 300, indicator 20, bar 16 and
    // text height 20, it runs from 20 to 279. The limits keep its width from becoming negative.
    FrameRect area = {std::min(width, CtlEditIndicatorWidth(id, inst)), 0, width, height};
    const uint32_t bar = FrameGetChild(id, CTL_EDIT_CHILD_SCROLLBAR);
    if (bar && FrameIsShown(bar)) {
        area.x1 = std::max(area.x0, width - ScrollBarWidth(id, height));
        area.x1 = std::max(area.x0, area.x1 - FrameGetTextHeight(id) / 4);
    }
    return area;
}

// The view whose first line is `first`: the lines from it that fit.
CtlEditRange ViewFrom(const LineLayout& layout, uint32_t first, float areaHeight, uint32_t* lastLine = nullptr) {
    uint32_t last = first;
    while (last + 1 < layout.Count() && layout.Top(first) - layout.Bottom(last + 1) <= areaHeight)
        ++last;
    if (lastLine)
        *lastLine = last;
    return {layout.starts[first], layout.ends[last]};
}

}  // namespace

void CtlEditShowView(uint32_t id, CtlEditBox* inst, const CtlEditRange& view) {
    if (!inst->text.Count() || inst->m_displayedChars == view)
        return;
    inst->m_displayedChars = view;
    CtlEditRepaint(id);
}

namespace {

bool ViewHolds(const CtlEditRange& view, uint32_t c) {
    // The upper bound is included because a caret at the end of the text has an index equal to
    // max.
    return c >= view.min && c <= view.max;
}

// A range of characters under the displayed lines, one rectangle per line.
void DrawLinesRange(uint32_t id, const FrameMsgPaint& paint, const wchar_t* display, const LineLayout& layout,
                    uint32_t first, uint32_t term, float dx, float dy, uint32_t kind, uint32_t layer, uint32_t lo,
                    uint32_t hi, float inset) {
    for (uint32_t i = first; i < term; ++i) {
        const uint32_t start = layout.starts[i];
        // The drawn count leaves out the line feed, so it gets no rectangle of its own.
        const uint32_t end = start + layout.lines[i].charsDrawn;
        // The range is cut to each line in turn. For characters 4 to 9 over a line drawn from 0 to
        // 5 and another from 6 to 12, this gives 4 to 5 and 6 to 9; a line outside the range is
        // skipped.
        const uint32_t a = std::max(lo, start), b = std::min(hi, end);
        if (a >= b)
            continue;
        // Both edges are measured from the start of the line, and inset then draws them in, which
        // leaves a gap between neighbouring ranges.
        const float x0 = dx + CtlEditMeasureWidth(id, display + start, a - start) + inset;
        const float x1 = dx + CtlEditMeasureWidth(id, display + start, b - start) - inset;
        const FrameTextLine& line = layout.lines[i];
        CtlEditAddPart(id, paint, kind, layer, {x0, line.box.y0 + dy - 1, x1, line.box.y1 + dy + 1});
    }
}

}  // namespace

// Besides drawing, painting computes the state that the other methods work from: the views for
// line and page steps, the view around the caret, and the caret's line with its neighbours. These
// need the full layout, which exists only during this call, so keys, mouse and scroll bar use the
// values of the last paint and ask for a new one when they change something.
void CtlEditPaintMultiLine(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgPaint& paint) {
    const uint32_t bar = FrameGetChild(id, CTL_EDIT_CHILD_SCROLLBAR);
    ASSERT_TEXT(bar, "scrollFrameId");
    TArray<wchar_t> displayText;
    CtlEditGetDisplayText(inst, styles, &displayText);
    const CtlEditVisualState v = CtlEditGetVisualState(id, inst, displayText);
    const float width = paint.clientWidth, height = paint.clientHeight;
    const FrameRect area = TextArea(id, inst, width, height);
    // Kept for the mouse hit test and the End key, which run outside painting.
    inst->textArea = area;
    const float areaHeight = area.y1 - area.y0;
    const uint32_t length = displayText.Count() - 1;

    LineLayout layout;
    LayOutLines(id, displayText.Ptr(), -1, area, &layout);
    if (!layout.Count()) {
        // Nothing laid out (an empty text): one empty line at the top.
        FrameTextLine line = {displayText.Ptr(), 0, 0, {area.x0, -FrameGetTextHeight(id), area.x0, 0}};
        layout.lines.Add(line);
        layout.starts.Add(0);
        layout.ends.Add(0);
    }
    const uint32_t count = layout.Count();
    const float textHeight = layout.Top(0) - layout.Bottom(count - 1);
    const CtlEditRange whole = {0, length};
    uint32_t first = 0, lastShown = count - 1;
    // Everything fits, so there is nothing to scroll and each stored view is the whole text.
    if (areaHeight >= textHeight) {
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE_SIZE, reinterpret_cast<void*>(uintptr_t{count}), nullptr);
        const CtlScrollRange range = {0, (int32_t)std::max(count, 1u) - 1};
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&range), nullptr);
        inst->m_displayedChars = inst->lineUpView = inst->lineDownView = whole;
        inst->pageUpView = inst->pageDownView = inst->caretView = whole;
    } else {
        uint32_t i = count - 1;
        while (i > 0 && layout.Top(i - 1) - layout.Top(count - 1) < areaHeight)
            --i;
        const uint32_t maxFirst = std::min(count - 1, i + 1);
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE_SIZE, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
        const CtlScrollRange range = {0, (int32_t)maxFirst};
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&range), nullptr);
        // A position from the scroll bar is used once and then reset to -1. Otherwise the view is
        // found again by its first character and not by line number, so the same text stays on top
        // when a new width wraps the lines differently.
        if (inst->requestedFirstLine >= 0) {
            first = std::min((uint32_t)inst->requestedFirstLine, count - 1);
            inst->requestedFirstLine = -1;
        } else {
            first = layout.LineOf(inst->m_displayedChars.min);
        }
        // The text may have become shorter or the area taller, so the first line is held back to
        // where the last page begins.
        first = std::min(first, maxFirst);
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, reinterpret_cast<void*>((uintptr_t)first), nullptr);
        inst->m_displayedChars = ViewFrom(layout, first, areaHeight, &lastShown);
        const CtlEditRange current = inst->m_displayedChars;
        inst->lineUpView = first > 0 ? ViewFrom(layout, first - 1, areaHeight) : current;
        inst->lineDownView = first < maxFirst ? ViewFrom(layout, first + 1, areaHeight) : current;
        if (first > 0) {
            uint32_t k = first;
            while (k > 0 && layout.Bottom(k - 1) - layout.Bottom(first) <= areaHeight)
                --k;
            k = std::min(k, first - 1);
            inst->pageUpView = {layout.starts[k], layout.starts[first]};
        } else {
            inst->pageUpView = current;
        }
        // The next page starts with the line after the last one shown.
        inst->pageDownView =
            first < maxFirst ? ViewFrom(layout, std::min(lastShown + 1, count - 1), areaHeight) : current;
        if (v.cursorIndex <= length) {
            const uint32_t c = layout.LineOf(inst->cursorIndex);
            uint32_t lo = c, hi = c;
            for (bool grew = true; grew;) {
                grew = false;
                if (lo > 0 && layout.Top(lo - 1) - layout.Bottom(hi) <= areaHeight) {
                    --lo;
                    grew = true;
                }
                if (hi + 1 < count && layout.Top(lo) - layout.Bottom(hi + 1) <= areaHeight) {
                    ++hi;
                    grew = true;
                }
            }
            inst->caretView = {layout.starts[lo], layout.ends[hi]};
        }
    }
    // The caret's line and its neighbours.
    uint32_t caretLineIndex = lastShown;
    for (uint32_t j = first; j <= lastShown; ++j) {
        if (layout.starts[j] <= inst->cursorIndex && inst->cursorIndex < layout.ends[j]) {
            caretLineIndex = j;
            break;
        }
    }
    inst->caretLine = {layout.starts[caretLineIndex], layout.ends[caretLineIndex]};
    // The range stops one short of the caret line's start, and the inner test keeps 0 - 1 from
    // wrapping. On the first line the previous line equals the caret line, which is how the Up key
    // recognises it; the last line does the same with nextLine.
    inst->prevLine = caretLineIndex > 0
                         ? CtlEditRange{layout.starts[caretLineIndex - 1],
                                        layout.starts[caretLineIndex] ? layout.starts[caretLineIndex] - 1 : 0}
                         : inst->caretLine;
    inst->nextLine = caretLineIndex + 1 < count
                         ? CtlEditRange{layout.starts[caretLineIndex + 1], layout.ends[caretLineIndex + 1]}
                         : inst->caretLine;
    // The drawn counts exclude the line feed, so the End, Up and Down keys can stop before it.
    inst->caretLineDrawn = layout.lines[caretLineIndex].charsDrawn;
    inst->prevLineDrawn = caretLineIndex > 0 ? layout.lines[caretLineIndex - 1].charsDrawn : inst->caretLineDrawn;
    inst->nextLineDrawn =
        caretLineIndex + 1 < count ? layout.lines[caretLineIndex + 1].charsDrawn : inst->caretLineDrawn;

    const CtlEditRange shown = inst->m_displayedChars;
    ASSERT_TEXT(shown.min <= displayText.Count(), "m_displayedChars.min <= displayText.Count()");
    ASSERT_TEXT(shown.max <= displayText.Count(), "m_displayedChars.max <= displayText.Count()");
    const uint32_t displayedLinesTerm = lastShown + 1;
    ASSERT_TEXT(displayedLinesTerm, "displayedLinesTerm");
    // The displayed lines are drawn from the area's top: line boxes move by dy.
    const float dy = area.y1 - layout.Top(first);
    if ((paint.layers & CTL_LAYER_BIT_TEXT) && shown.max > shown.min)
        FrameSendTextMessage(id, CTL_EDIT_MSG_DRAW_TEXT, displayText.Ptr() + shown.min,
                             (int32_t)(shown.max - shown.min), &area, 0, 0, 0, nullptr, nullptr);
    // A blinking selection is put on the caret's layer instead of its usual one.
    if (v.cursorIndex != v.selectionIndex)
        DrawLinesRange(id, paint, displayText.Ptr(), layout, first, displayedLinesTerm, area.x0, dy,
                       CTL_EDIT_PART_SELECTION, v.blinkSelection ? (uint32_t)FRAME_CARET_LAYER : 8u,
                       std::min(v.cursorIndex, v.selectionIndex), std::max(v.cursorIndex, v.selectionIndex), 0);
    const FrameTextLine& caretLine = layout.lines[caretLineIndex];
    const float caretX =
        CtlEditMeasureWidth(id, displayText.Ptr() + inst->caretLine.min,
                            std::min(inst->cursorIndex, length) - std::min(inst->caretLine.min, length));
    const bool caretShown = ViewHolds(shown, inst->cursorIndex);
    if (v.showCaret && caretShown)
        CtlEditAddPart(id, paint, CTL_EDIT_PART_CARET, FRAME_CARET_LAYER,
                       {area.x0 + caretX - 1, caretLine.box.y0 + dy, area.x0 + caretX + 1, caretLine.box.y1 + dy});
    if (inst->imeLanguage) {
        const float side = std::max(16 * FrameGetPixelSize(), FrameGetTextHeight(id));
        CtlEditAddPart(id, paint, CTL_EDIT_PART_IME_INDICATOR, 9,
                       {paint.frameRect.x0, height - side, paint.frameRect.x0 + side, height});
        // The y is the bottom of the caret's line, which the IME windows hang from. When the caret
        // is scrolled out of view, the bottom of the text area is used instead.
        inst->imeCaret = {area.x0 + caretX,
                          caretShown ? caretLine.box.y1 + dy - FrameGetTextHeight(id) : area.y0};
        CtlEditPlaceImeWindows(id, styles, inst, width);
    }
    // Marks hold one value per character and may be fewer than the characters. Neighbours with
    // equal values are drawn as one range, and 0 draws nothing. Marks 0, 0, 1, 1, 2 give
    // characters 2 to 4 as part 3 and 4 to 5 as part 4.
    const uint32_t covered = std::min(inst->marks.Count(), length);
    for (uint32_t start = 0; start < covered;) {
        const uint32_t value = inst->marks[start];
        uint32_t end = start + 1;
        while (end < covered && inst->marks[end] == value)
            ++end;
        if (value)
            DrawLinesRange(id, paint, displayText.Ptr(), layout, first, displayedLinesTerm, area.x0, dy, value + 2,
                           CTL_LAYER_BOX, start, end, 0);
        start = end;
    }
    for (unsigned i = 0; i < inst->clauses.Count(); ++i) {
        const CtlEditImeClause& clause = inst->clauses[i];
        // The inset of 1 keeps neighbouring clauses visibly apart.
        DrawLinesRange(id, paint, displayText.Ptr(), layout, first, displayedLinesTerm, area.x0, dy,
                       clause.attribute + CTL_EDIT_PART_CLAUSE_FIRST, CTL_LAYER_BOX, clause.min, clause.max, 1);
    }
    // The caret's x is known only here, so other methods set a flag and the value is taken at the
    // next paint. Up and Down do not set it, so the caret returns to its old column after passing
    // through a short line.
    if (inst->takeDesiredX) {
        inst->desiredX = caretX;
        inst->takeDesiredX = 0;
    }
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        CtlEditWipeArray(&displayText);
}

namespace {

// The characters of a line that fit within the desired x.
uint32_t FitInLine(uint32_t id, const CtlEditBox* inst, uint32_t styles, const CtlEditRange& line, uint32_t drawn,
                   float x) {
    TArray<wchar_t> displayText;
    CtlEditGetDisplayText(inst, styles, &displayText);
    const uint32_t length = displayText.Count() - 1;
    // The upper end is the smallest of the line's end, its drawn end and the text's length. A line
    // from 12 to 21 with 8 drawn gives 12 to 20, which leaves out the line feed.
    const uint32_t lo = std::min(line.min, length), hi = std::min({line.max, lo + drawn, length});
    TArray<wchar_t> lineText;
    // The line is copied so that it has its own terminator and can be measured alone.
    for (uint32_t i = lo; i < hi; ++i)
        lineText.Add(displayText[i]);
    lineText.Add(0);
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        CtlEditWipeArray(&displayText);
    // An x of 0, as the Home key sets it, means the start of the line.
    if (x <= 0 || hi == lo)
        return lo;
    uint32_t chars = 0;
    FrameTextParams params = {FRAME_TEXT_PARAM_CHARS, nullptr, &chars, nullptr, nullptr};
    FrameMeasureText(id, lineText.Ptr(), -1, {0, 0, x, CTL_EDIT_UNBOUNDED}, FRAME_TEXT_SINGLE_LINE,
                     FRAME_TEXT_STYLE_DEFAULT, &params);
    return std::min(lo + chars, hi);
}

}  // namespace

uint32_t CtlEditHitTestMultiLine(uint32_t id, uint32_t styles, CtlEditBox* inst, FramePoint at) {
    ASSERT_TEXT(inst->m_displayedChars.min <= inst->m_displayedChars.max,
                "m_displayedChars.min <= m_displayedChars.max");
    if (CtlEditHintShown(inst)) {
        inst->takeDesiredX = 1;
        return 0;
    }
    TArray<wchar_t> displayText;
    CtlEditGetDisplayText(inst, styles, &displayText);
    const uint32_t length = displayText.Count() - 1;
    // The view dates from the last paint and the text may have changed since, so both ends are cut
    // to the current length.
    const CtlEditRange shown = {std::min(inst->m_displayedChars.min, length),
                                std::min(inst->m_displayedChars.max, length)};
    const FrameRect area = inst->textArea;
    LineLayout layout;
    // Only the shown part is laid out. Its first line therefore has its top at y 0, the shift is
    // simply the area's top, and the line starts count from shown.min, which is added back to the
    // result.
    LayOutLines(id, displayText.Ptr() + shown.min, (int32_t)(shown.max - shown.min), area, &layout);
    // A point below the last line matches no line and leaves the caret where it is.
    uint32_t result = inst->cursorIndex;
    const float dy = area.y1;
    for (uint32_t i = 0; i < layout.Count(); ++i) {
        if (layout.Bottom(i) + dy >= at.y)
            continue;
        const wchar_t* line = displayText.Ptr() + shown.min + layout.starts[i];
        const uint32_t drawn = layout.lines[i].charsDrawn;
        const float x = at.x - area.x0;
        uint32_t n = 0;
        if (x > 0) {
            TArray<wchar_t> lineText;
            for (uint32_t c = 0; c < drawn; ++c)
                lineText.Add(line[c]);
            lineText.Add(0);
            n = CtlEditCharsThatFit(id, lineText.Ptr(), x);
            n = std::min(n, drawn);
            // The caret goes to the nearer side of the character under the point. If it spans 30
            // to 40 and x is 36, the right side is 4 away and the left 6, so n goes up by one. At
            // the end of the line there is no further character to measure.
            if (n < drawn) {
                const float end = CtlEditMeasureWidth(id, line, n), next = CtlEditMeasureWidth(id, line, n + 1);
                if (next - x < x - end)
                    ++n;
            }
            if (styles & CTL_EDIT_STYLE_PASSWORD)
                CtlEditWipeArray(&lineText);
        }
        result = shown.min + layout.starts[i] + n;
        inst->takeDesiredX = 1;
        break;
    }
    if (styles & CTL_EDIT_STYLE_PASSWORD)
        CtlEditWipeArray(&displayText);
    return std::min(result, CtlEditLength(inst));
}

namespace {

// After a caret move by key: the view follows the caret.
void FollowCaret(uint32_t id, CtlEditBox* inst, const CtlEditRange& preferred) {
    if (ViewHolds(inst->m_displayedChars, inst->cursorIndex))
        return;
    // The one-line step is tried first because it moves the text least. The view around the caret
    // is used when the step does not reach it.
    CtlEditShowView(id, inst, ViewHolds(preferred, inst->cursorIndex) ? preferred : inst->caretView);
}

}  // namespace

// Handles the keys that depend on lines and leaves the rest to CtlEditOnKey. True means that the
// key was taken.
bool CtlEditOnKeyMultiLine(uint32_t id, uint32_t styles, CtlEditBox* inst, const FrameMsgKey& key) {
    if (key.modifiers & CTL_MOD_ALT)
        return false;
    const bool shift = (key.modifiers & CTL_MOD_SHIFT) != 0;
    const bool ctrl = (key.modifiers & CTL_MOD_CTRL) != 0;
    const uint32_t length = CtlEditLength(inst);
    switch (key.key) {
    case CTL_KEY_ENTER:
    case CTL_KEY_NUMPAD_ENTER:
        CtlEditOnChar(id, styles, inst, L'\n');
        // Inserting the line feed notifies the owner, which may destroy the frame, so the id is
        // checked before the second notice and inst is not used after a failure.
        if (!FrameIsValid(id) || !CtlEditNotify(id, CTL_EDIT_NOTIFY_ENTER))
            return true;
        CtlEditRepaint(id);
        return true;
    case CTL_KEY_END:
        // The full width is stored as the desired x, so Up and Down after End keep to the ends of
        // the lines.
        inst->desiredX = inst->textArea.x1 - inst->textArea.x0;
        // The end of what the line draws: the caret stays on this line
        // rather than going past its line feed into the next one.
        inst->cursorIndex = ctrl ? length : std::min(inst->caretLine.min + inst->caretLineDrawn, length);
        break;
    case CTL_KEY_HOME:
        inst->desiredX = 0;
        inst->cursorIndex = ctrl ? 0 : std::min(inst->caretLine.min, length);
        break;
    case CTL_KEY_PAGE_DOWN:
        if (inst->cursorIndex == length)
            return true;
        CtlEditShowView(id, inst, inst->pageDownView);
        // The caret moves to the first character of the new page, so it is in view without
        // FollowCaret.
        inst->cursorIndex = std::min(inst->pageDownView.min, length);
        break;
    case CTL_KEY_PAGE_UP:
        if (inst->cursorIndex == 0)
            return true;
        CtlEditShowView(id, inst, inst->pageUpView);
        inst->cursorIndex = std::min(inst->pageUpView.min, length);
        break;
    case CTL_KEY_DOWN:
        // On the last line nextLine is the caret's own line, so the caret stays on it and goes to
        // the desired column.
        inst->cursorIndex = FitInLine(id, inst, styles, inst->nextLine, inst->nextLineDrawn, inst->desiredX);
        FollowCaret(id, inst, inst->lineDownView);
        break;
    case CTL_KEY_UP:
        // At the very start there is nowhere to go. Elsewhere on the first line prevLine is the
        // same line, and the caret moves to the desired column in it.
        if (inst->prevLine == inst->caretLine && inst->cursorIndex == 0)
            return true;
        inst->cursorIndex = FitInLine(id, inst, styles, inst->prevLine, inst->prevLineDrawn, inst->desiredX);
        FollowCaret(id, inst, inst->lineUpView);
        break;
    default: {
        const bool taken = CtlEditOnKey(id, styles, inst, key);
        // The shared handler sends notices that may destroy the frame, so its result is kept and
        // the id is checked before inst is read again.
        if (!FrameIsValid(id))
            return true;
        if (ViewHolds(inst->m_displayedChars, inst->cursorIndex))
            inst->takeDesiredX = 1;
        else
            FollowCaret(id, inst, inst->lineDownView);
        // Returns before the shared code below, since CtlEditOnKey has already settled the
        // selection and asked for the repaint.
        return taken;
    }
    }
    if (!shift)
        inst->selectionTermIndex = inst->cursorIndex;
    CtlEditRepaint(id);
    CtlEditReportSelection(id, styles, inst);
    return true;
}

void CtlEditCreatedMultiLine(uint32_t id, uint32_t styles) {
    const CtlEditChildProcs procs = CtlEditGetChildProcs(id);
    // The bar is created even when the style hides it, because painting asserts that it exists and
    // sends it messages. A hidden bar takes no width from the text.
    const uint32_t bar = FrameCreate(id, 0, CTL_EDIT_CHILD_SCROLLBAR, procs.scrollProc, nullptr, nullptr);
    if (styles & CTL_EDIT_STYLE_HIDE_SCROLLBAR)
        FrameShow(bar, 0);
    FrameSetMouseFlags(id, FRAME_MOUSE_WHEEL, 0);
    FrameSetChildOffset(id, {0, 0});
}

void CtlEditSetTextMultiLine(uint32_t id, uint32_t styles, CtlEditBox* inst, const wchar_t* text) {
    // The stored ranges are indexes into the old text, so all of them are reset before it is
    // replaced. An empty view at 0 makes the next paint start from the first line.
    inst->m_displayedChars = inst->lineUpView = inst->lineDownView = {0, 0};
    inst->pageUpView = inst->pageDownView = inst->caretView = {0, 0};
    inst->caretLine = inst->prevLine = inst->nextLine = {0, 0};
    // Drops a scroll position that was asked for but not yet painted, since it belonged to the old
    // text.
    inst->requestedFirstLine = -1;
    inst->desiredX = 0;
    CtlEditReplaceText(inst, text, StrLen(text));
    inst->cursorIndex = inst->selectionTermIndex = 0;
    CtlEditCompleteComposition(id, inst);
    CtlEditRefilter(id, styles, inst, false, true);
    CtlEditRepaintAndLayout(id);
}

// Line and page steps use the views prepared by the last paint. Scrolling moves only the view; the
// caret and the selection stay.
void CtlEditOnScrollNotify(uint32_t id, CtlEditBox* inst, const FrameMsgNotify& notify) {
    switch (notify.notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_INC:
        CtlEditShowView(id, inst, inst->lineDownView);
        break;
    case CTL_SCROLL_NOTIFY_LINE_DEC:
        CtlEditShowView(id, inst, inst->lineUpView);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_INC:
        CtlEditShowView(id, inst, inst->pageDownView);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_DEC:
        CtlEditShowView(id, inst, inst->pageUpView);
        break;
    case CTL_SCROLL_NOTIFY_POSITION: {
        const int32_t position = (int32_t)(intptr_t)notify.param;
        ASSERT_TEXT(0 <= position, "0<=(int)msg.notifyData");
        // A line number can be turned into characters only with the layout, so it is stored for
        // the next paint, which also limits it to the last allowed first line.
        inst->requestedFirstLine = position;
        CtlEditRepaint(id);
        break;
    }
    default:
        break;
    }
}
