// The selectable text entry and the natural-order compare.
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllist.h"

namespace {

// Stands in for a width or height limit of 0 or less, so measuring always has a positive limit to
// work with.
constexpr float CTL_LIST_SELECT_UNBOUNDED = 1.0e6f;
constexpr uint32_t COLOR_DISABLED = 0xff808080;
constexpr uint32_t COLOR_SELECTED_HOVER = 0xff969696;
constexpr uint32_t COLOR_SELECTED = 0xff808080;
constexpr uint32_t COLOR_HOVER = 0xff404040;
constexpr uint32_t CTL_LAYER_BIT_BACKGROUND = 1u << CTL_LAYER_BACKGROUND;

// State of one entry, made on FRAME_MSG_CREATE and freed on FRAME_MSG_DESTROY. The text array has
// two layouts and resolved tells them apart. For coded text, the coded string stays at the front
// so it can be decoded again, and the decoded string follows its 0. A coded string of 4 characters
// fills 0 to 4, so resolved becomes 5.
struct CtlListSelectSelectInstance {
    CtlListSelectSelectInstance() { text.SetChunkSize(128); }
    uint32_t frameId = 0;
    // Changed only by the SELECT and DESELECT messages. Mouse, enable and selectable changes
    // merely notify the parent, which decides and sends the message.
    uint32_t selected = 0;
    uint32_t selectable = 1;
    // The coded text with its 0, then the decoded text; or a plain text.
    TArray<wchar_t> text;
    int32_t resolved = -1;  // start of the shown text; -1 pending, 0 plain text
    uint32_t layoutFlags = 0;
    // -1 means no number is shown, and numberWidth is then ignored by painting and measuring.
    int32_t number = -1;
    float numberWidth = 0;
};

CtlListSelectSelectInstance* CtlListSelectInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<CtlListSelectSelectInstance>(hdr);
}

// The shown text, null while pending or without text.
const wchar_t* Shown(const CtlListSelectSelectInstance* inst) {
    // An empty string counts as no text, so callers need only one null test. The pointer leads
    // into the instance's array and must not be kept across a change of the text.
    if (inst->resolved < 0 || !inst->text.Count())
        return nullptr;
    const wchar_t* text = inst->text.Ptr() + inst->resolved;
    return *text ? text : nullptr;
}

void Redraw(uint32_t id) {
    FrameInvalidate(id);
}

// For changes that can alter the wanted size as well as the look. Redraw is enough when only
// colours change.
void Resize(uint32_t id) {
    FrameInvalidate(id);
    FrameInvalidateSize(id);
}

// Replaces the contents including the final 0. The loop tests after adding, so an empty string
// still stores one element and Count() stays above 0.
void CtlListSelectStore(TArray<wchar_t>* array, const wchar_t* text) {
    array->Truncate(0);
    do
        array->Add(*text);
    while (*text++);
}

void SetCoded(CtlListSelectSelectInstance* inst, const wchar_t* coded) {
    // Without coded text nothing is requested. The empty array makes FRAME_MSG_TEXT drop an answer
    // that still arrives.
    if (!coded) {
        inst->text.Truncate(0);
        inst->resolved = -1;
        Resize(inst->frameId);
        return;
    }
    // The same coded text already held (pending or decoded) stays.
    if (inst->resolved != 0 && inst->text.Count() && !StrCmp(inst->text.Ptr(), coded))
        return;
    // Reached only for a different text. The comparison above stops at the first 0, so it sees
    // just the coded part even when decoded text follows it. Plain text (resolved 0) is never
    // taken for the same coded text, since it was not decoded.
    CtlListSelectStore(&inst->text, coded);
    // The state is pending before the request goes out, so an answer delivered during that call
    // would not have its result overwritten here.
    inst->resolved = -1;
    Resize(inst->frameId);
    FrameRequestText(inst->frameId, inst->text.Ptr(), 0);
}

void CtlListSelectFlatQuad(uint32_t id, const FrameRect& rect, uint32_t argb, uint32_t layer) {
    // An empty or inverted rectangle draws nothing, so no material is built for it.
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        return;
    const GrColor color = {argb};
    HGrMaterial material = GrBuildMaterialColor(&color, 0x3e0, 0);
    FrameAddMaterial(id, rect, material, {1, 1}, {0, 0}, layer, nullptr);
    HandleClose(material);
}

// Lays out the number column at the left and the text in what remains. Drawing itself goes through
// the entry's own messages, so a proc layered above this one can watch or replace each part.
void CtlListSelectPaint(uint32_t id, const CtlListSelectSelectInstance* inst, const FrameMsgPaint& paint) {
    if (paint.layers & CTL_LAYER_BIT_TEXT) {
        const FrameRect& r = paint.clientRect;
        float textLeft = r.x0;
        if (inst->number != -1) {
            // The column never passes the right edge. With a client area from 0 to 100, a width of
            // 30 gives the number 0 to 30 and the text 30 to 100; a width of 150 gives the number
            // everything and the text an empty rectangle.
            const float right = r.x0 + inst->numberWidth < r.x1 ? r.x0 + inst->numberWidth : r.x1;
            // Room enough for any 32-bit value: "-2147483648" takes 11 characters and the 0.
            wchar_t digits[16];
            StrPrintf(digits, 16, L"%i", inst->number);
            const FrameRect numberRect = {r.x0, r.y0, right, r.y1};
            FrameSendTextMessage(id, CTL_TEXTSELECTABLE_MSG_DRAW_NUMBER, digits, -1, &numberRect, inst->layoutFlags, 0,
                                 0, nullptr, nullptr);
            textLeft = right;
        }
        if (const wchar_t* text = Shown(inst)) {
            const FrameRect textRect = {textLeft, r.y0, r.x1, r.y1};
            FrameSendTextMessage(id, CTL_TEXTSELECTABLE_MSG_DRAW_TEXT, text, -1, &textRect, inst->layoutFlags, 0, 0,
                                 nullptr, nullptr);
        }
    }
    // Sent whatever layers are being painted, because the handler tests for the background layer
    // itself. It is outside the text branch so that a background-only repaint still gets its
    // highlight.
    FrameSendMessage(id, CTL_TEXTSELECTABLE_MSG_DRAW_HIGHLIGHT, const_cast<FrameMsgPaint*>(&paint), nullptr);
}

void CtlListSelectHighlight(uint32_t id, const CtlListSelectSelectInstance* inst, const FrameMsgPaint& paint) {
    // An entry that is not selectable shows no highlight, even while its selected flag is still
    // set.
    if (!(paint.layers & CTL_LAYER_BIT_BACKGROUND) || !inst->selectable)
        return;
    const bool over = FrameIsMouseOver(id) != 0;
    // 0 means no box: an unselected entry without the mouse over it leaves the background alone.
    uint32_t color = 0;
    if (inst->selected)
        color = over ? COLOR_SELECTED_HOVER : COLOR_SELECTED;
    else if (over)
        color = COLOR_HOVER;
    if (color)
        CtlListSelectFlatQuad(id, paint.clientRect, color, CTL_LAYER_BACKGROUND);
}

void CtlListSelectDrawText(uint32_t id, const FrameTextRecord& record) {
    if (FrameIsEnabledInTree(id)) {
        FrameAddTextParams(id, record);
        return;
    }
    // A disabled entry keeps the record's text, rectangle and flags but takes the fixed grey, the
    // default style and the text layer instead of what the record asks for.
    FrameAddText(id, record.text, record.count, record.rect, record.layoutFlags, FRAME_TEXT_STYLE_DEFAULT,
                 record.renderFlags, {COLOR_DISABLED}, record.params, record.models, CTL_LAYER_TEXT);
}

FrameSize CtlListSelectMeasure(uint32_t id, uint32_t styles, const CtlListSelectSelectInstance* inst, const FrameMsgMeasure& measure) {
    const float availWidth = measure.availWidth > 0 ? measure.availWidth : CTL_LIST_SELECT_UNBOUNDED;
    const float availHeight = measure.availHeight > 0 ? measure.availHeight : CTL_LIST_SELECT_UNBOUNDED;
    const float textHeight = FrameGetTextHeight(id);
    FrameSize size = {0, 0};
    if (const wchar_t* text = Shown(inst)) {
        size = FrameMeasureText(id, text, -1, {0, 0, availWidth, availHeight}, inst->layoutFlags,
                                FRAME_TEXT_STYLE_DEFAULT, nullptr);
    } else if (styles & CTL_TEXTSELECTABLE_STYLE_SINGLE_LINE) {
        // A single-line entry keeps the height of one line while its text is pending or empty, so
        // a row does not collapse and grow again when the decode arrives. Other entries without
        // text or number measure 0 by 0.
        size = {0, textHeight < availHeight ? textHeight : availHeight};
    }
    // The number widens the entry up to the available width and guarantees one line of height.
    // Text 80 wide with a number column of 30 wants 110, which becomes 100 when only 100 is
    // available.
    if (inst->number != -1) {
        size.width += inst->numberWidth;
        if (size.width > availWidth)
            size.width = availWidth;
        if (size.height < textHeight)
            size.height = textHeight < availHeight ? textHeight : availHeight;
    }
    return size;
}

// Returns 0 when the frame died meanwhile.
int CtlListSelectMouseDown(uint32_t id, uint32_t styles, CtlListSelectSelectInstance* inst, const FrameMsgMouse& mouse) {
    // Returning 1 lets the default handling go on; an unselectable entry ignores the press but
    // still passes it along.
    if (mouse.button != 0 || !inst->selectable)
        return 1;
    if (!inst->selected) {
        FrameNotifyParent(id, CTL_TEXTSELECTABLE_NOTIFY_SELECT, nullptr, nullptr);
        // The parent may destroy the entry while handling the notification. The instance may be
        // gone then, so this check must come before any further use of it.
        if (!FrameIsValid(id) || FrameIsDestroying(id))
            return 0;
    }
    // An unselected entry reports SELECT first and then ACTIVATE; an already selected one reports
    // only ACTIVATE. With the release style, ACTIVATE waits for FRAME_MSG_MOUSE_UP.
    if (!(styles & CTL_TEXTSELECTABLE_STYLE_ACTIVATE_ON_RELEASE)) {
        FrameNotifyParent(id, CTL_TEXTSELECTABLE_NOTIFY_ACTIVATE, const_cast<FrameMsgMouse*>(&mouse), nullptr);
        if (!FrameIsValid(id) || FrameIsDestroying(id))
            return 0;
    }
    return 1;
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// Gives -1 for anything that is not a hexadecimal digit, including the final 0, which is what ends
// the loop in ReadNumber.
int HexValue(wchar_t c) {
    if (IsDigit(c))
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// An unsigned number at a digit with automatic base, as the C library reads
// it: "0x" before a hexadecimal digit reads hexadecimal, another leading 0
// octal, else decimal; values past 32 bits saturate. *end is past it.
uint32_t ReadNumber(const wchar_t* s, const wchar_t** end) {
    uint32_t base = 10;
    // The third character is looked at only after an x, so the test cannot run past the end of the
    // string. "0x" without a digit behind it reads as the octal number 0 and stops at the x.
    if (s[0] == L'0' && (s[1] == L'x' || s[1] == L'X') && HexValue(s[2]) >= 0) {
        base = 16;
        s += 2;
    } else if (s[0] == L'0') {
        // The leading 0 is itself read as a digit, so at least one character is always consumed.
        // "010" gives 8; "08" gives 0 and stops at the 8, which the caller then sees as the start
        // of another number.
        base = 8;
    }
    uint64_t value = 0;
    for (;; ++s) {
        // Digits too large for the base end the number just as letters do.
        const int digit = HexValue(*s);
        if (digit < 0 || (uint32_t)digit >= base)
            break;
        value = value * base + (uint32_t)digit;
        // Held at 2^32, one past the largest result. Another digit then still fits into 64 bits
        // and exceeds the limit again, so a digit string of any length cannot wrap round.
        if (value > UINT32_MAX)
            value = (uint64_t)UINT32_MAX + 1;
    }
    *end = s;
    return value > UINT32_MAX ? UINT32_MAX : (uint32_t)value;
}

}  // namespace

// Cases that break go on to FrameDefProc; those that return 1 end here. Handlers that find the
// frame destroyed by a notification return 1, so that the dead frame is not handed on.
int CtlTextSelectableProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_PAINT:
        CtlListSelectPaint(id, CtlListSelectInstance(hdr), *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_CREATE: {
        CtlListSelectSelectInstance* inst = CtlInstanceCreate<CtlListSelectSelectInstance>(hdr);
        // SetCoded and its helpers get only the instance, so the id must be stored before the
        // first text is set.
        inst->frameId = id;
        inst->layoutFlags = (hdr->styles & CTL_TEXTSELECTABLE_STYLE_SINGLE_LINE) ? FRAME_TEXT_SINGLE_LINE : 0u;
        // Needed for the FRAME_MSG_LANGUAGE case below, which decodes the text anew.
        FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
        if (const wchar_t* coded = *static_cast<const wchar_t* const*>(param))
            SetCoded(inst, coded);
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<CtlListSelectSelectInstance>(hdr);
        break;
    case FRAME_MSG_ENABLE: {
        CtlListSelectSelectInstance* inst = CtlListSelectInstance(hdr);
        Redraw(id);
        // A param of 0 means the entry is being disabled. The parent is told to give up the
        // selection, but the flag stays set until it sends DESELECT.
        if (!param && inst->selected)
            FrameNotifyParent(id, CTL_TEXTSELECTABLE_NOTIFY_DESELECT, nullptr, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {1, 0, 1, 2};
        return 1;
    case FRAME_MSG_MOUSE_DOWN:
        if (!CtlListSelectMouseDown(id, hdr->styles, CtlListSelectInstance(hdr), *static_cast<const FrameMsgMouse*>(param)))
            return 1;
        break;
    case FRAME_MSG_MOUSE_HOVER:
        // The highlight colour depends on the mouse being over the entry, and only selectable
        // entries have one.
        if (CtlListSelectInstance(hdr)->selectable)
            Redraw(id);
        break;
    case FRAME_MSG_MOUSE_MOVE: {
        CtlListSelectSelectInstance* inst = CtlListSelectInstance(hdr);
        // Once the parent has answered with SELECT, further moves are silent. Until it does, each
        // move notifies again.
        if ((hdr->styles & CTL_TEXTSELECTABLE_STYLE_SELECT_ON_HOVER) && inst->selectable && !inst->selected)
            FrameNotifyParent(id, CTL_TEXTSELECTABLE_NOTIFY_SELECT, nullptr, nullptr);
        if (!FrameIsValid(id) || FrameIsDestroying(id))
            return 1;
        break;
    }
    case FRAME_MSG_MOUSE_UP: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        // The button must come up over the entry, so dragging off it before release cancels the
        // activation.
        if ((hdr->styles & CTL_TEXTSELECTABLE_STYLE_ACTIVATE_ON_RELEASE) && mouse->button == 0 && mouse->over &&
            CtlListSelectInstance(hdr)->selectable) {
            FrameNotifyParent(id, CTL_TEXTSELECTABLE_NOTIFY_ACTIVATE, const_cast<FrameMsgMouse*>(mouse), nullptr);
            if (!FrameIsValid(id) || FrameIsDestroying(id))
                return 1;
        }
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = CtlListSelectMeasure(id, hdr->styles, CtlListSelectInstance(hdr), *measure);
        return 1;
    }
    case FRAME_MSG_TEXT_STYLE:
        Resize(id);
        break;
    case FRAME_MSG_TEXT: {
        CtlListSelectSelectInstance* inst = CtlListSelectInstance(hdr);
        // A plain text replaced the coded one before its decode came.
        if (inst->resolved == 0 || !inst->text.Count())
            return 1;
        const auto* text = static_cast<const FrameMsgText*>(param);
        // Text decoded earlier is cut off and the coded string with its 0 kept, so a repeated
        // answer replaces the old one instead of being appended.
        if (inst->resolved > 0)
            inst->text.Truncate((unsigned)inst->resolved);
        // Taken before appending: the count at this moment is the index at which the decoded text
        // will start.
        inst->resolved = (int32_t)inst->text.Count();
        const wchar_t* p = text->text;
        do
            inst->text.Add(*p);
        while (*p++);
        Resize(id);
        // Sent last, so a parent that reads the text or size in response already gets the decoded
        // one.
        FrameNotifyParent(id, CTL_TEXTSELECTABLE_NOTIFY_DECODED, reinterpret_cast<void*>((uintptr_t)text->tag),
                          nullptr);
        return 1;
    }
    case FRAME_MSG_LANGUAGE: {
        CtlListSelectSelectInstance* inst = CtlListSelectInstance(hdr);
        // Only decoded text is asked for again. Plain text has no coded form, and pending text
        // already has a request under way. The entry shows nothing until the new answer comes.
        if (inst->resolved > 0) {
            inst->text.Truncate((unsigned)inst->resolved);
            inst->resolved = -1;
            Resize(id);
            FrameRequestText(id, inst->text.Ptr(), 0);
        }
        break;
    }
    case CTL_TEXTSELECTABLE_MSG_DESELECT: {
        CtlListSelectSelectInstance* inst = CtlListSelectInstance(hdr);
        // Callers must check the state first: deselecting an unselected entry, or selecting a
        // selected one, asserts. Neither message notifies the parent.
        ASSERT_TEXT(inst->selected, "m_selected");
        inst->selected = 0;
        Redraw(id);
        return 1;
    }
    case CTL_TEXTSELECTABLE_MSG_SELECT: {
        CtlListSelectSelectInstance* inst = CtlListSelectInstance(hdr);
        ASSERT_TEXT(!inst->selected, "!m_selected");
        ASSERT_TEXT(inst->selectable, "m_selectable");
        inst->selected = 1;
        Redraw(id);
        return 1;
    }
    case CTL_TEXTSELECTABLE_MSG_GET_NUMBER: {
        ASSERT_TEXT(out, "param");
        const CtlListSelectSelectInstance* inst = CtlListSelectInstance(hdr);
        *static_cast<CtlTextSelectableNumber*>(out) = {inst->number, inst->numberWidth};
        return 1;
    }
    case CTL_TEXTSELECTABLE_MSG_IS_SELECTABLE:
        ASSERT_TEXT(out, "param");
        *static_cast<uint32_t*>(out) = CtlListSelectInstance(hdr)->selectable;
        return 1;
    case CTL_TEXTSELECTABLE_MSG_IS_SELECTED:
        ASSERT_TEXT(out, "param");
        *static_cast<uint32_t*>(out) = CtlListSelectInstance(hdr)->selected;
        return 1;
    case CTL_TEXTSELECTABLE_MSG_GET_TEXT: {
        ASSERT_TEXT(out, "param");
        const wchar_t* text = Shown(CtlListSelectInstance(hdr));
        // Pending or missing text is handed out as an empty string, so the receiver's array always
        // ends with a 0.
        CtlListSelectStore(static_cast<TArray<wchar_t>*>(out), text ? text : L"");
        return 1;
    }
    case CTL_TEXTSELECTABLE_MSG_SET_NUMBER: {
        const auto* number = static_cast<const CtlTextSelectableNumber*>(param);
        ASSERT_TEXT(number, "number");
        CtlListSelectSelectInstance* inst = CtlListSelectInstance(hdr);
        // Setting the same values again costs no new layout. A number of -1 takes the column away.
        if (number->number != inst->number || number->width != inst->numberWidth) {
            inst->number = number->number;
            inst->numberWidth = number->width;
            Resize(id);
        }
        return 1;
    }
    case CTL_TEXTSELECTABLE_MSG_SET_SELECTABLE: {
        CtlListSelectSelectInstance* inst = CtlListSelectInstance(hdr);
        // Reduced to 0 or 1 so that two different nonzero params do not count as a change.
        const uint32_t selectable = param ? 1u : 0u;
        if (selectable != inst->selectable) {
            inst->selectable = selectable;
            Redraw(id);
            // The new flag is already stored, so a parent that queries the entry here sees it as
            // unselectable. The selection itself again waits for the parent's DESELECT.
            if (!selectable && inst->selected)
                FrameNotifyParent(id, CTL_TEXTSELECTABLE_NOTIFY_DESELECT, nullptr, nullptr);
        }
        return 1;
    }
    case CTL_TEXTSELECTABLE_MSG_SET_CODED_TEXT:
        SetCoded(CtlListSelectInstance(hdr), static_cast<const wchar_t*>(param));
        return 1;
    case CTL_TEXTSELECTABLE_MSG_SET_TEXT: {
        CtlListSelectSelectInstance* inst = CtlListSelectInstance(hdr);
        if (param) {
            CtlListSelectStore(&inst->text, static_cast<const wchar_t*>(param));
            // Marks the text as plain, which makes FRAME_MSG_TEXT ignore a late decode and
            // FRAME_MSG_LANGUAGE leave the text alone.
            inst->resolved = 0;
        } else {
            inst->text.Truncate(0);
            inst->resolved = -1;
        }
        Resize(id);
        return 1;
    }
    case CTL_TEXTSELECTABLE_MSG_DRAW_TEXT:
    case CTL_TEXTSELECTABLE_MSG_DRAW_NUMBER:
        ASSERT_TEXT(param, "param");
        CtlListSelectDrawText(id, *static_cast<const FrameTextRecord*>(param));
        return 1;
    case CTL_TEXTSELECTABLE_MSG_DRAW_HIGHLIGHT:
        ASSERT_TEXT(param, "param");
        CtlListSelectHighlight(id, CtlListSelectInstance(hdr), *static_cast<const FrameMsgPaint*>(param));
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

uint32_t CtlTextSelectableIsSelectable(uint32_t frameId) {
    uint32_t selectable = 0;
    FrameSendMessage(frameId, CTL_TEXTSELECTABLE_MSG_IS_SELECTABLE, nullptr, &selectable);
    return selectable;
}

uint32_t CtlTextSelectableIsSelected(uint32_t frameId) {
    uint32_t selected = 0;
    FrameSendMessage(frameId, CTL_TEXTSELECTABLE_MSG_IS_SELECTED, nullptr, &selected);
    return selected;
}

void CtlTextSelectableGetText(uint32_t frameId, TArray<wchar_t>* unencodedText) {
    ASSERT_TEXT(unencodedText, "unencodedText");
    // Starts as an empty, terminated string, so the caller can use the array even if the frame
    // does not answer the message.
    unencodedText->Truncate(0);
    unencodedText->Add(0);
    FrameSendMessage(frameId, CTL_TEXTSELECTABLE_MSG_GET_TEXT, nullptr, unencodedText);
}

void CtlTextSelectableSetNumber(uint32_t frameId, int32_t number, float width) {
    const CtlTextSelectableNumber msg = {number, width};
    FrameSendMessage(frameId, CTL_TEXTSELECTABLE_MSG_SET_NUMBER, const_cast<CtlTextSelectableNumber*>(&msg), nullptr);
}

// Not a three-way result: 1 when A belongs after B, and 0 both when it belongs before and when
// they are equal. Entries whose text is still pending compare as empty and so come before entries
// with text.
int CtlTextSelectableCompare(uint32_t itemA, uint32_t itemB) {
    TArray<wchar_t> a, b;
    CtlTextSelectableGetText(itemA, &a);
    CtlTextSelectableGetText(itemB, &b);
    return CtlTextCompareNatural({a.Ptr(), b.Ptr()}) > 0;
}

// Both strings are walked together. At a pair of digits the numbers read at
// the previous pair decide when they differ; otherwise a number is read from
// each (automatic base: 0x hexadecimal, leading 0 octal) and the walk goes
// on after them. So the numbers decide only at the next pair of digits or
// at the end: "a10b" comes before "a9c".
int CtlTextCompareNatural(const CtlTextComparePair& pair) {
    ASSERT_TEXT(pair.str1, "str1");
    ASSERT_TEXT(pair.str2, "str2");
    const wchar_t* a = pair.str1;
    const wchar_t* b = pair.str2;
    // Equal at the start, so the first pair of digits decides nothing and is read as numbers.
    uint32_t numberA = 0, numberB = 0;
    for (;;) {
        if (IsDigit(*a) && IsDigit(*b)) {
            // For "a2b1" and "a10b1" the walk reads 2 and 10, passes the equal b, and decides here
            // with 2 < 10, before the last digits are read.
            if (numberA != numberB)
                return numberA < numberB ? -1 : 1;
            // Each read moves past at least one digit, so the loop always makes progress. The new
            // values replace the earlier pair, which was equal.
            numberA = ReadNumber(a, &a);
            numberB = ReadNumber(b, &b);
            continue;
        }
        if (*a == *b) {
            // Both strings ended together, so the last numbers decide: "x9" comes before "x10",
            // while "x07" and "x7" are equal.
            if (!*a)
                return numberA == numberB ? 0 : numberA < numberB ? -1 : 1;
            ++a;
            ++b;
            continue;
        }
        // The first differing character decides, even over unequal numbers read earlier. The cast
        // compares plain 16-bit codes whether or not wchar_t is signed, and the final 0 is the
        // smallest, so "a" comes before "ab".
        return (uint16_t)*a < (uint16_t)*b ? -1 : 1;
    }
}
