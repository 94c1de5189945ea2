// Text of frames: coded game text decoded for a frame (FRAME_MSG_TEXT), and
// text layout: lines broken by the line-breaking rules, aligned in a
// rectangle and built into models by the graphics layer's fonts.
#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_int.h"
#include "engine/text/text.h"

namespace {

// ---------------------------------------------------------------------------
// Text requests.

struct RequestKey {
    uint32_t frameId;
    // Chosen by the caller and given back in FrameMsgText. A frame has at most one open request
    // per tag, as a new one replaces the old.
    uint32_t tag;
};

// The address of the request is the parameter of the decoder's callback, so it must stay alive
// until the text arrives or TextDecodeCancel is called.
struct TextRequest : THashKeyVal<RequestKey> {
    THashLink<TextRequest> link;
};

using RequestTable = THash<TextRequest, THashKeyVal<RequestKey>>;
// One table for the requests of all frames; it stays null until Requests is first called.
RequestTable* s_requests;

RequestTable& Requests() {
    if (!s_requests) {
        s_requests = new (MEM_ALLOC(sizeof(RequestTable), 0)) RequestTable;
        s_requests->Init(HASH_LINK_OFFSET(TextRequest, link), 8);
    }
    return *s_requests;
}

// Leaves the frame's request count alone: the callers lower it, or set it to zero when the whole
// frame goes. The destructor is called by hand because the memory comes from MEM_ALLOC.
void FreeRequest(TextRequest* request) {
    request->link.Unlink();
    request->~TextRequest();
    MemFree(request);
}

// The decoded text of a request: the request goes, then the frame hears of
// it (its handler may ask again).
void FrameTextOnText(void* param, const wchar_t* text) {
    auto* request = static_cast<TextRequest*>(param);
    // Copied, because the request is freed before the key is used.
    const RequestKey key = request->GetValue();
    FreeRequest(request);
    Frame* frame = IFrameFind(key.frameId);
    // A frame that goes away cancels its requests in IFrameTextFree, so a text that arrives must
    // still find its frame.
    ASSERT(frame);
    ASSERT(frame->text.requests);
    // Lowered before the send, so that a handler which asks again or destroys the frame finds the
    // count in step with the table.
    --frame->text.requests;
    FrameMsgText message = {key.tag, text};
    IFrameSend(frame, FRAME_MSG_TEXT, &message, nullptr);
}

// ---------------------------------------------------------------------------
// Line breaking.

// Characters that never start a line.
constexpr wchar_t NO_LINE_START[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0,
};
static_assert(sizeof(NO_LINE_START) / sizeof(NO_LINE_START[0]) == 71);

// Characters that never end a line.
constexpr wchar_t NO_LINE_END[] = {
    0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6,
};
// The entry 0x2019 stands in both tables, so a line breaks neither before nor after it.
static_assert(sizeof(NO_LINE_END) / sizeof(NO_LINE_END[0]) == 23);

template <size_t N>
bool InTable(const wchar_t (&table)[N], wchar_t c) {
    // Both tables must stay in ascending order, or the binary search would miss entries; a new
    // entry also changes the asserted count.
    return std::binary_search(table, table + N, c);
}

// Ideographic characters: a line may break before or after any of them.
bool IsIdeograph(wchar_t c) {
    // The ranges also cover characters of the two tables, such as 0x3001. IFrameTextCanBreak looks
    // at the tables afterwards, so those still hold.
    return (c >= 0x3000 && c <= 0x9FAF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFDC);
}

bool IsBlank(wchar_t c) {
    // Includes the line feed, so a forced break goes through the same code as a space.
    return c <= 0x20;
}

// ---------------------------------------------------------------------------
// Layout.

// Of the exclusive effects only one stays, by priority.
uint32_t ReduceEffects(uint32_t flags) {
    // In order of priority, which is not the numeric order: 0x10 comes last. Flags 0x52 hold 0x40
    // and 0x10, so 0x40 stays and the result is 0x42, with the unrelated 0x02 untouched.
    constexpr uint32_t EFFECTS[4] = {0x01, 0x08, 0x40, 0x10};
    uint32_t set = 0;
    for (uint32_t bit : EFFECTS)
        set += (flags & bit) ? 1 : 0;
    if (set < 2)
        return flags;
    const uint32_t all = EFFECTS[0] | EFFECTS[1] | EFFECTS[2] | EFFECTS[3];
    for (uint32_t bit : EFFECTS) {
        if (flags & bit)
            return (flags & ~all) | bit;
    }
    return flags;
}

struct LineFit {
    uint32_t start;     // offset of the line in the text
    // Characters to draw from start on, without the blanks before the break.
    uint32_t drawn;
    // Characters to move on by; this adds the blanks that are not drawn, so it is never less than
    // drawn.
    uint32_t consumed;
    float width;
};

// The lines of the text being laid out, kept from one layout to the next:
// measuring and drawing texts every frame allocates nothing once this has
// held the most lines. A layout never starts another (game thread only).
TArray<LineFit> s_frameTextLineFits;

struct Layout {
    HGrFont font;
    float height;
    uint32_t flags;
    // Takes what fits and cuts there, with no regard to words or line feeds.
    bool singleLine;
};

// Fits one line of the text at `start` with `remaining` characters left.
LineFit FitLine(const Layout& layout, const wchar_t* text, uint32_t start, uint32_t remaining, float width,
                float indent) {
    uint32_t n = 0;
    float measured = 0;
    GrFontMeasureText(layout.font, text + start, remaining, width - indent, layout.height, layout.flags, &n,
                      &measured);
    if (n > remaining)
        n = remaining;
    LineFit line = {start, n, n, measured};
    if (layout.singleLine)
        return line;
    // The end of what fits: text[e] is the first character left over, or the line feed if one
    // comes sooner.
    uint32_t e = start + n;
    for (uint32_t i = start; i < start + n; ++i) {
        if (text[i] == L'\n') {
            e = i;
            break;
        }
    }
    // Nothing follows, so no break is needed and trailing blanks stay part of the line.
    if (e == start + remaining || !text[e]) {
        line.drawn = line.consumed = e - start;
    } else {
        // One past e means that no break was found. The search goes backwards from e itself, since
        // the character that did not fit may be a blank to break at.
        uint32_t b = e + 1;
        for (uint32_t p = e + 1; p-- > start;) {
            if (IFrameTextCanBreak(text, start, p)) {
                b = p;
                break;
            }
        }
        if (b <= e) {
            // With "one two" and room for five characters, e is 5 and the break is found at 4,
            // before the t. The blank at 3 is trimmed, so 3 characters are drawn and 4 consumed.
            uint32_t end = b;
            while (end > start && IsBlank(text[end - 1]))
                --end;
            line.drawn = end - start;
            // One blank at the break is swallowed, so a line feed does not start the next line.
            // Only one, so that two line feeds in a row give an empty line.
            line.consumed = b - start + (IsBlank(text[b]) ? 1 : 0);
        } else if (indent > 0) {
            // The word moves to the next line, which is not indented.
            line.drawn = line.consumed = 0;
        } else {
            // A word longer than the full line is cut where it stops fitting.
            line.drawn = line.consumed = e - start;
        }
    }
    // The first measurement covered n characters; a shorter line needs its own width for alignment
    // and bounds, and an empty one has none.
    if (line.drawn != n) {
        line.width = 0;
        if (line.drawn)
            GrFontMeasureText(layout.font, text + start, line.drawn, width, layout.height, layout.flags, nullptr,
                              &line.width);
    }
    return line;
}

// To the nearest pixel. Layouts without a height limit place lines far
// beyond the range of the fast rounding.
float RoundToPixel(float value, float pixel) {
    const float pixels = value / pixel;
    if (pixels >= -(float)0x1FFFFF && pixels <= (float)0x1FFFFF)
        return MathRound(pixels) * pixel;
    return (float)(std::floor((double)pixels + 0.5) * pixel);
}

}  // namespace

// ---------------------------------------------------------------------------
// Requests.

void IFrameTextInit(Frame* frame, const Frame* parent) {
    // A child starts with the style its parent has at this moment; a frame without a parent gets
    // style 0.
    frame->text.style = parent ? parent->text.style : 0;
    frame->text.requests = 0;
}

void IFrameTextFree(Frame* frame) {
    // Spares most frames the walk, and does not create the table for a frame that never asked.
    if (!frame->text.requests)
        return;
    RequestTable& table = Requests();
    const uint32_t id = frame->msg.frameId;
    TextRequest* next = nullptr;
    for (TextRequest* request = table.Head(); request; request = next) {
        // Read ahead, because the request may be freed in this pass. The table is keyed by frame
        // and tag together, so finding all tags of a frame takes the whole walk.
        next = table.Next(request);
        if (request->GetValue().frameId != id)
            continue;
        // Must come before the free, or the decoder could still call back with a request that is
        // gone.
        TextDecodeCancel(FrameTextOnText, request);
        FreeRequest(request);
    }
    frame->text.requests = 0;
}

void FrameRequestText(uint32_t frameId, const wchar_t* codedString, uint32_t tag) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(codedString, "string");
    Frame* frame = FrameFromId(frameId);
    RequestTable& table = Requests();
    const THashKeyVal<RequestKey> key(RequestKey{frameId, tag});
    // The same frame and tag asked again: the older text is dropped and never reaches the frame.
    if (TextRequest* old = table.Find(key)) {
        TextDecodeCancel(FrameTextOnText, old);
        FreeRequest(old);
        --frame->text.requests;
    }
    auto* request = new (MEM_ALLOC(sizeof(TextRequest), 0)) TextRequest;
    request->SetValue(key.GetValue());
    table.Add(request, key.GetHash());
    // Counted and listed before the decoding starts, as the callback expects both. After
    // TextDecode neither the request nor the frame may be touched, since the callback frees the
    // one and its handler may destroy the other.
    ++frame->text.requests;
    // The text may arrive before TextDecode returns.
    TextDecode(codedString, FrameTextOnText, request);
}

uint32_t IFrameTextRequestCount() {
    uint32_t count = 0;
    // Reads the pointer itself, so that counting does not create the table.
    if (s_requests) {
        for (TextRequest* request = s_requests->Head(); request; request = s_requests->Next(request))
            ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------
// Layout.

bool IFrameTextCanBreak(const wchar_t* text, uint32_t lineStart, uint32_t pos) {
    const wchar_t c = text[pos];
    // A break at the line's start draws nothing, so it is allowed only at a blank, which FitLine
    // then consumes. With an ideograph there the line would consume nothing and the layout would
    // not move on.
    if (pos == lineStart)
        return IsBlank(c);
    const wchar_t prev = text[pos - 1];
    // Two neighbours that are neither blank nor ideographic belong to one word.
    if (!IsBlank(c) && !IsBlank(prev) && !IsIdeograph(c) && !IsIdeograph(prev))
        return false;
    // Holds after a blank too: in "a !" there is no break before the exclamation mark.
    if (InTable(NO_LINE_START, c))
        return false;
    if (InTable(NO_LINE_END, prev))
        return false;
    return true;
}

void IFrameLayoutText(Frame* frame, const wchar_t* text, int32_t count, const FrameRect& rectIn, uint32_t layoutFlags,
                      int32_t style, uint32_t renderFlags, GrColor color, FrameTextParams* params,
                      TArray<HGrModel>* models) {
    ASSERT_TEXT(text, "text");
    // Without either there would be nowhere to put a result.
    ASSERT_TEXT(params || models, "params || models");
    const FrameTextStyle entry = IFrameGetStyle(style == FRAME_TEXT_STYLE_DEFAULT ? frame->text.style : style);
    Layout layout = {};
    uint32_t fontFlags = 0;
    FrameGetFont((uint32_t)entry.fontIndex, &layout.font, &layout.height, &fontFlags);
    ASSERT_TEXT(layout.height > 0, "fontHeight");
    // Reduced only after the three sources are joined, since the exclusive effects may come from
    // different ones.
    layout.flags = ReduceEffects(renderFlags | entry.renderFlags | fontFlags);
    layout.singleLine = (layoutFlags & FRAME_TEXT_SINGLE_LINE) != 0;
    // A colour with alpha 0 means the one of the style, so callers pass zero to leave the choice
    // to it.
    const GrColor textColor = (color.argb >> 24) ? color : entry.color;
    ASSERT_TEXT(textColor.argb >> 24, "color.a");
    const float h = layout.height;
    const float pixel = FrameGetPixelSize();

    FrameRect rect = rectIn;
    const bool continued = params && (params->flags & FRAME_TEXT_PARAM_CONTINUATION);
    float cx = 0;
    float cy = 0;
    // The text goes on where an earlier layout ended: x is the indent of the first line, and y,
    // zero or negative when lines have gone down, lowers the top edge. The max keeps the rectangle
    // from turning over.
    if (continued) {
        ASSERT(params->continuation);
        cx = params->continuation->x;
        cy = params->continuation->y;
        rect.y1 = std::max(rect.y0, rect.y1 + cy);
    }
    float width = rect.x1 - rect.x0;
    float height = rect.y1 - rect.y0;
    // A rectangle turned inside out counts as empty, which still allows one line.
    if (width < 0 || height < 0)
        width = height = 0;
    // A block of n lines is n * h + (n - 1) * 2 high, hence the added 2: with h 16 and height 52
    // this gives 54 / 18, so 3 lines. At least one line is always allowed.
    uint32_t maxLines;
    if (layout.singleLine)
        maxLines = 1;
    else if (height > 4194303.0f)
        maxLines = 1000;
    else
        maxLines = std::max(1u, MathRoundToUnsigned((height + 2) / (2 + h)));

    // Fit the lines.
    const uint32_t total = count < 0 ? StrLen(text) : (uint32_t)count;
    TArray<LineFit>& lines = s_frameTextLineFits;
    lines.Truncate(0);
    uint32_t pos = 0;
    float indent = cx;
    // Stops at a terminator even if count says there is more. The line limit also ends the loop
    // when lines consume nothing.
    while (pos < total && text[pos] && lines.Count() < maxLines) {
        const LineFit line = FitLine(layout, text, pos, total - pos, width, indent);
        lines.Add(line);
        pos += line.consumed;
        // Only the first line follows earlier text; the others start at the edge.
        indent = 0;
    }

    // Outputs before placing.
    const uint32_t outFlags = params ? params->flags : 0;
    FrameRect* bounds = (outFlags & FRAME_TEXT_PARAM_BOUNDS) ? params->bounds : nullptr;
    if (outFlags & FRAME_TEXT_PARAM_LINE_DATA) {
        ASSERT(params->lineData);
        params->lineData->SetCount(params->lineData->Count() + lines.Count(), params->lineData->Count());
    }
    // The number of characters consumed, which is less than the whole text when the lines ran out,
    // so a caller can go on from there.
    if (outFlags & FRAME_TEXT_PARAM_CHARS) {
        ASSERT(params->chars);
        *params->chars = pos;
    }
    // Starts inside out, so that the first box replaces it; without lines it stays so, which
    // FrameMeasureText takes as empty.
    if (bounds)
        *bounds = {rect.x1, rect.y1, rect.x0, rect.y0};

    // Place them; the line count uses the constant spacing of 2 units, the
    // lines go down by the height and two pixels.
    const float lineCount = (float)lines.Count();
    // The lower edge of the first line, with y growing upwards. Centred, with h 16, two lines and
    // a rectangle from 0 to 100, it is 17 + 50 - 16 = 51; the second line is at 33 if a pixel is
    // one unit, so the block spans 33 to 67 around 50.
    float y;
    if (layoutFlags & FRAME_TEXT_BOTTOM)
        y = rect.y0 + (lineCount - 1) * (h + 2);
    else if (layoutFlags & FRAME_TEXT_VCENTRE)
        y = 0.5f * ((h + 2) * lineCount - 2) + 0.5f * (rect.y0 + rect.y1) - h;
    else
        y = rect.y1 - h;
    // Text aligned to the bottom or the centre may be higher than its rectangle; its first line
    // then starts no higher than the top edge.
    y = std::min(y, rect.y1);
    const float lineStep = h + 2 * pixel;
    for (uint32_t i = 0; i < lines.Count(); ++i) {
        const LineFit& line = lines[i];
        float x;
        if (layoutFlags & FRAME_TEXT_RIGHT)
            x = rect.x1 - line.width;
        else if (layoutFlags & FRAME_TEXT_CENTRE)
            x = 0.5f * (rect.x0 + rect.x1) - 0.5f * line.width;
        else
            x = rect.x0;
        if (continued) {
            if (i == 0) {
                // Taken before the indent is added, so the bounds include the room of the text
                // before.
                if (bounds)
                    bounds->x0 = x;
                // Centred text moves by half, as the earlier part and this line share the centre.
                x += (layoutFlags & FRAME_TEXT_CENTRE) ? cx * 0.5f : cx;
            } else {
                cy -= lineStep;
            }
            // Where the line ends, measured from the left edge; the last line's value is kept.
            // With the edge at 10, cx 30 and a width of 50, x is 40 and cx becomes 80.
            cx = x + line.width - rect.x0;
        }
        // Rounded for the output only: y itself goes down unrounded, so the errors do not add up
        // over many lines.
        const float px = RoundToPixel(x, pixel);
        const float py = RoundToPixel(y, pixel);
        const FrameRect box = {px, py, px + line.width, py + h};
        if (bounds) {
            bounds->x0 = std::min(bounds->x0, box.x0);
            bounds->y0 = std::min(bounds->y0, box.y0);
            bounds->x1 = std::max(bounds->x1, box.x1);
            bounds->y1 = std::max(bounds->y1, box.y1);
        }
        if (outFlags & FRAME_TEXT_PARAM_LINE_DATA)
            params->lineData->Add({text + line.start, line.drawn, line.consumed, box});
        if (models) {
            const float position[3] = {px, py, 0};
            const float boxWords[4] = {box.x0, box.y0, box.x1, box.y1};
            models->Add(GrFontBuildModel(layout.font, text + line.start, line.drawn, h, position, boxWords,
                                         textColor, layout.flags));
        }
        y -= lineStep;
    }
    if (continued) {
        params->continuation->x = cx;
        params->continuation->y = cy;
    }
    // Releases the font handle that FrameGetFont filled in; an early return added above would have
    // to do the same.
    HandleClose(layout.font);
}

void FrameBuildText(uint32_t frameId, const wchar_t* text, int32_t count, const FrameRect& rect, uint32_t layoutFlags,
                    int32_t style, uint32_t renderFlags, GrColor color, FrameTextParams* params,
                    TArray<HGrModel>* models) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(text, "text");
    // The models only go to the caller's array; the frame lends its style and its content is not
    // changed.
    IFrameLayoutText(FrameFromId(frameId), text, count, rect, layoutFlags, style, renderFlags, color, params, models);
}

void FrameAddText(uint32_t frameId, const wchar_t* text, int32_t count, const FrameRect& rect, uint32_t layoutFlags,
                  int32_t style, uint32_t renderFlags, GrColor color, FrameTextParams* params,
                  TArray<HGrModel>* outModels, uint32_t layer) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(text, "text");
    ASSERT_TEXT(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    Frame* frame = FrameFromId(frameId);
    TArray<HGrModel> local;
    TArray<HGrModel>* models = outModels ? outModels : &local;
    // The caller's array may hold models already, and only those from here on are added to the
    // frame.
    const uint32_t first = models->Count();
    IFrameLayoutText(frame, text, count, rect, layoutFlags, style, renderFlags, color, params, models);
    // The frame may be gone if a procedure destroyed it; the references then
    // stay with the caller's array (or are closed here).
    if (models->Count() > first && IFrameFind(frameId) == frame)
        IFrameContentAddModels(frame, models->Count() - first, &(*models)[first], layer, models == &local);
    else if (models == &local)
        for (uint32_t i = 0; i < local.Count(); ++i)
            HandleClose(local[i]);
}

void FrameAddTextParams(uint32_t frameId, const FrameTextRecord& record) {
    constexpr uint32_t TEXT_LAYER = 6;
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(record.text, "text");
    // Alpha 0, so the layout uses the colour of the frame's own style.
    const GrColor styleColor = {0};
    FrameAddText(frameId, record.text, record.count, record.rect, record.layoutFlags, FRAME_TEXT_STYLE_DEFAULT,
                 record.renderFlags, styleColor, record.params, record.models, TEXT_LAYER);
}

int FrameSendTextMessage(uint32_t frameId, uint32_t msgId, const wchar_t* text, int32_t count, const FrameRect* rect,
                         uint32_t layoutFlags, uint32_t renderFlags, uint32_t spare, FrameTextParams* params,
                         TArray<HGrModel>* models) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(msgId >= FRAME_MSG_EX, "msgId >= FRAME_MSG_EX");
    ASSERT_TEXT(text, "text");
    ASSERT(rect);
    // Lives on the stack for the length of the send, so a handler must not keep the pointer. It
    // can pass the record on to FrameAddTextParams, which takes the same type.
    FrameTextRecord record = {text, count, *rect, layoutFlags, renderFlags, spare, params, models};
    return FrameSendMessage(frameId, msgId, &record, nullptr);
}

FrameSize FrameMeasureText(uint32_t frameId, const wchar_t* text, int32_t count, const FrameRect& rect,
                           uint32_t layoutFlags, int32_t style, FrameTextParams* params) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(text, "text");
    FrameRect localBounds;
    FrameTextParams measure = {};
    // A copy, so the caller's flags stay as they are. The pointers in it are shared, though: a
    // continuation given here is moved on by the measuring as it would be by drawing.
    if (params)
        measure = *params;
    measure.flags |= FRAME_TEXT_PARAM_BOUNDS;
    // Bounds supplied by the caller are filled in even if the caller did not set the flag.
    if (!measure.bounds)
        measure.bounds = &localBounds;
    const GrColor styleColor = {0};
    IFrameLayoutText(FrameFromId(frameId), text, count, rect, layoutFlags, style, 0, styleColor, &measure, nullptr);
    const FrameRect& b = *measure.bounds;
    // Still inside out means that no line was laid out, as with an empty text, and the size is
    // zero.
    if (b.x1 >= b.x0 && b.y1 >= b.y0)
        return {b.x1 - b.x0, b.y1 - b.y0};
    return {0, 0};
}
