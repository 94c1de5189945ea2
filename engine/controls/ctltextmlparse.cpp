// The markup language: tags, parameters and values, and the typesetter that
// walks a text once per pass.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/tokentable.h"
#include "engine/controls/ctltextml.h"
#include "engine/controls/ctltextml_int.h"

namespace CtlTextMl {
namespace {

// One argument of a markup error line: a number ("%u") or a text ("%s").
struct MarkupReportArg {
    // A null here is what marks the argument as a number, so a text argument must not arrive with
    // a null pointer.
    const wchar_t* text;  // null for a number
    uint32_t number;
};

inline MarkupReportArg MarkupReportMake(uint32_t number) {
    return {nullptr, number};
}
// A null text is replaced by a printable one, because MarkupReportLine would otherwise take the
// argument for a number and print 0.
inline MarkupReportArg MarkupReportMake(const wchar_t* text) {
    return {text ? text : L"(null)", 0};
}

// Puts a markup error line together in one walk and logs it: the line
// CtlTextMlReportError makes of the same format and arguments, without its
// general formatter and a second copy. A context runs from the place at fault
// to the end of the whole text, but the line ends after its first '>' and
// holds at most LOG_MAX_CHARS - 1 characters, so no more of the context is
// read than the line takes: an error costs the same however long the text.
// Nothing is put together while no log sink would get the line.
void MarkupReportLine(const wchar_t* format, const MarkupReportArg* args, size_t argCount) {
    if (!LogHasSink())
        return;
    wchar_t line[LOG_MAX_CHARS];
    wchar_t* out = line;
    // One place is held back for the terminating 0, which is written after the loop without a
    // further check.
    size_t room = LOG_MAX_CHARS - 1;
    size_t nextArg = 0;
    // Copies text up to its end, a '%' when it is the format, or the first
    // '>' (copied too, and the line is finished).
    auto put = [&](const wchar_t* text, wchar_t stop) {
        while (room && *text && *text != stop && *text != L'>') {
            *out++ = *text++;
            --room;
        }
        if (room && *text == L'>') {
            *out++ = L'>';
            room = 0;
        }
        return text;
    };
    for (const wchar_t* f = format; room && *f;) {
        f = put(f, L'%');
        if (!room || !*f)
            break;
        // An unknown specifier, or one with no argument left, is copied as a plain '%'. Stepping
        // over it here is needed, since put stops at every '%' and the walk would otherwise stay
        // on the same place.
        if ((f[1] != L's' && f[1] != L'u') || nextArg == argCount) {
            *out++ = *f++;
            --room;
            continue;
        }
        f += 2;
        const MarkupReportArg& arg = args[nextArg++];
        if (arg.text) {
            // A stop character of 0 adds nothing to the end test, so a '%' inside an argument is
            // copied like other text and is not read as a specifier.
            put(arg.text, 0);
            continue;
        }
        // Ten digits are enough for the largest uint32_t, 4294967295.
        wchar_t digits[10];
        size_t count = 0;
        uint32_t number = arg.number;
        // Digits come out lowest first, so 137 is stored as 7, 3, 1 and written backwards below.
        // The test at the end of the loop lets 0 still give one digit.
        do {
            digits[count++] = (wchar_t)(L'0' + number % 10);
            number /= 10;
        } while (number);
        for (; count && room; --room)
            *out++ = digits[--count];
    }
    *out = 0;
    LogText(LOG_DIAGNOSTIC, line);
}

// Reports a markup error: each argument a uint32_t for "%u" or a text for
// "%s", in the order of the format.
template <typename... Args>
void MarkupReport(const wchar_t* format, Args... args) {
    // The list needs at least one argument, because an array cannot be empty. It holds the
    // caller's text pointers and lives until the line has been logged.
    const MarkupReportArg list[] = {MarkupReportMake(args)...};
    MarkupReportLine(format, list, sizeof...(Args));
}

// Tag types; opening paired tags carry TAG_OPEN, closing ones TAG_CLOSE too.
enum : uint32_t {
    TAG_BR = 0,
    TAG_BRX = 1,
    TAG_IMG = 2,
    TAG_P = 3,
    TAG_QUOTE = 4,
    TAG_A = 5,
    TAG_B = 6,
    TAG_C = 7,
    TAG_FONT = 8,
    TAG_INDENT = 9,
    TAG_LI = 10,
    TAG_U = 11,
    TAG_S = 12,
    // Sizes the array of open counts in Pass, so it must stay one above the highest tag type.
    TAG_TYPE_COUNT = 13,
    TAG_OPEN = 0x40000000,
    // This value contains the bit of TAG_OPEN. Code that tells opening from closing tags must
    // therefore compare both top bits together, as Tag does, and not test for TAG_OPEN alone.
    TAG_CLOSE = 0xC0000000,
    TAG_TYPE_MASK = 0x3fffffff,
};

// Among tags that share their first two characters the one listed first
// wins: "<brx" before "<br" before "<b".
const TokenDef TAG_TOKENS[] = {
    {L"<brx", TAG_BRX},
    {L"<br", TAG_BR},
    {L"<img", TAG_IMG},
    {L"<p", TAG_P},
    {L"<quote", TAG_QUOTE},
    {L"<a", (int)(TAG_OPEN | TAG_A)},
    {L"</a", (int)(TAG_CLOSE | TAG_A)},
    {L"<b", (int)(TAG_OPEN | TAG_B)},
    {L"</b", (int)(TAG_CLOSE | TAG_B)},
    {L"<c", (int)(TAG_OPEN | TAG_C)},
    {L"</c", (int)(TAG_CLOSE | TAG_C)},
    {L"<font", (int)(TAG_OPEN | TAG_FONT)},
    {L"</font", (int)(TAG_CLOSE | TAG_FONT)},
    {L"<indent", (int)(TAG_OPEN | TAG_INDENT)},
    {L"</indent", (int)(TAG_CLOSE | TAG_INDENT)},
    {L"<li", (int)(TAG_OPEN | TAG_LI)},
    {L"</li", (int)(TAG_CLOSE | TAG_LI)},
    {L"<u", (int)(TAG_OPEN | TAG_U)},
    {L"</u", (int)(TAG_CLOSE | TAG_U)},
    {L"<s", (int)(TAG_OPEN | TAG_S)},
    {L"</s", (int)(TAG_CLOSE | TAG_S)},
};
// Five single tags and eight pairs: 5 + 2 * 8 = 21.
static_assert(sizeof(TAG_TOKENS) / sizeof(TAG_TOKENS[0]) == 21);

// The names include their '=' sign, so a value starts directly after the matched prefix. The bare
// "=" is the value given to the tag itself: in "<c=#ff0000>" the tag table takes "<c" and this
// table takes "=".
const TokenDef PARAM_TOKENS[] = {
    {L"halign=", PARAM_HALIGN},       {L"artSize=", PARAM_ART_SIZE},   {L"consumeV=", PARAM_CONSUME_V},
    {L"fileId=", PARAM_FILE_ID},      {L"color=", PARAM_COLOR},        {L"size=", PARAM_SIZE},
    {L"hoverColor=", PARAM_HOVER_COLOR}, {L"textFlow=", PARAM_TEXT_FLOW}, {L"viewPos=", PARAM_VIEW_POS},
    {L"viewSize=", PARAM_VIEW_SIZE},  {L"=", PARAM_VALUE},             {L"text=", PARAM_TEXT},
};
static_assert(sizeof(PARAM_TOKENS) / sizeof(PARAM_TOKENS[0]) == TAG_PARAMS);

const TokenDef ALIGN_TOKENS[] = {
    {L"center", HALIGN_CENTER},
    {L"left", HALIGN_LEFT},
    {L"right", HALIGN_RIGHT},
};

// The colors are ARGB with full alpha, stored as int because the token table holds int values.
// ConvertParamUnsigned casts them back to uint32_t.
const TokenDef COLOR_TOKENS[] = {
    {L"CinName", (int)0xffffd373},     {L"ItemBonus", (int)0xffa0f5f8},  {L"ItemCommon", (int)0xffffffff},
    {L"ItemAssign", (int)0xff6cc16d},  {L"ItemEnhance", (int)0xffa0f5f8}, {L"ItemCustom", (int)0xffa0a0a0},
    {L"ItemUncommon", (int)0xffb38aec}, {L"ItemRestrict", (int)0xfff67d4d}, {L"ItemRare", (int)0xffffd24f},
    {L"ItemSell", (int)0xffffff00},    {L"ItemUnique", (int)0xff00ff00}, {L"Label", (int)0xffffeab8},
    {L"ItemUniquePvp", (int)0xffed1c24}, {L"Quest", (int)0xff00ff00},    {L"ItemDull", (int)0xffa0a0a0},
    {L"SkillDull", (int)0xffa0a0a0},   {L"ItemBasic", (int)0xffffffff},  {L"Warning", (int)0xffed0002},
};

template <size_t N>
CTokenTable MakeTable(const TokenDef (&tokens)[N]) {
    CTokenTable table;
    table.Init((unsigned)N, tokens);
    return table;
}

// Built when the program starts.
const CTokenTable s_tags = MakeTable(TAG_TOKENS);
const CTokenTable s_params = MakeTable(PARAM_TOKENS);
const CTokenTable s_aligns = MakeTable(ALIGN_TOKENS);
const CTokenTable s_colors = MakeTable(COLOR_TOKENS);

// What an image tag holds once its defaults are filled in.
constexpr uint32_t REQUIRED_TAG_PARAMS = 1u << PARAM_HALIGN | 1u << PARAM_ART_SIZE | 1u << PARAM_CONSUME_V |
                                         1u << PARAM_SIZE | 1u << PARAM_VIEW_POS | 1u << PARAM_VIEW_SIZE;

// Names after '@' and '$' end at a space or '>' and are at most this long.
constexpr uint32_t NAME_CHARS = 80;

enum class Kind { ALIGN, COORDINATE, UNSIGNED, COLOR, TEXT };
// Indexed by the PARAM_ values, so its order must follow theirs. It decides which converter reads
// the text after a parameter's name, and a shifted entry would read a size as a number or a color
// as a pair.
constexpr Kind PARAM_KINDS[TAG_PARAMS] = {
    Kind::ALIGN,    Kind::COORDINATE, Kind::UNSIGNED,   Kind::UNSIGNED, Kind::COLOR,    Kind::COORDINATE,
    Kind::COLOR,    Kind::UNSIGNED,   Kind::COORDINATE, Kind::COORDINATE, Kind::UNSIGNED, Kind::TEXT,
};

// The terminating 0 does not count as white space, which is what stops SkipSpace at the end of a
// text.
bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

const wchar_t* SkipSpace(const wchar_t* text) {
    while (IsSpace(*text))
        ++text;
    return text;
}

// To the next white space or '>' (or the end).
const wchar_t* SkipParam(const wchar_t* text) {
    while (*text && *text != L'>' && !IsSpace(*text))
        ++text;
    return text;
}

// The -1 both rejects a character and ends a number. The terminating 0 gives it too, so loops over
// hex digits do not run past the text.
int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

bool CtltextmlParseIsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// A name after '@' or '$' into name (NAME_CHARS + 1); false when it is
// empty or too long.
bool ReadName(const wchar_t* text, const wchar_t** end, wchar_t* name) {
    uint32_t n = 0;
    while (text[n] && text[n] != L' ' && text[n] != L'>') {
        // The test comes before the write, so a name of exactly NAME_CHARS characters passes and
        // its 0 takes the extra place in the buffer. One character more fails.
        if (n == NAME_CHARS)
            return false;
        name[n] = text[n];
        ++n;
    }
    name[n] = 0;
    *end = text + n;
    return n > 0;
}

// Stores one converted value: single values come through value and pairs through coordinate, and
// the unused one is ignored. PARAM_TEXT lands in the default case because ReadTextParam has
// already written into the block.
void SetParam(ParamBlock* block, uint32_t param, const uint32_t* value, const float* coordinate) {
    switch (param) {
    case PARAM_HALIGN:
        block->halign = *value;
        break;
    case PARAM_ART_SIZE:
        block->artSize = {coordinate[0], coordinate[1]};
        break;
    case PARAM_CONSUME_V:
        block->consumeV = *value;
        break;
    case PARAM_FILE_ID:
        block->fileId = *value;
        break;
    case PARAM_COLOR:
        block->color.argb = *value;
        break;
    case PARAM_SIZE:
        block->size = {coordinate[0], coordinate[1]};
        break;
    case PARAM_HOVER_COLOR:
        block->hoverColor.argb = *value;
        break;
    case PARAM_TEXT_FLOW:
        block->textFlow = *value;
        break;
    case PARAM_VIEW_POS:
        block->viewPos = {coordinate[0], coordinate[1]};
        break;
    case PARAM_VIEW_SIZE:
        block->viewSize = {coordinate[0], coordinate[1]};
        break;
    case PARAM_VALUE:
        block->value = *value;
        break;
    default:
        break;
    }
}

// A "text=" value: up to the next '>' outside double quotes (the quotes
// themselves are not kept), at most TEXT_PARAM_CHARS characters.
const wchar_t* ReadTextParam(const wchar_t* text, wchar_t* out) {
    // Spaces belong to the value, so a "text=" parameter takes the rest of its tag and other
    // parameters have to come before it. With text="a>b"> the result is a>b, as the first '>' is
    // inside quotes. A quote left open runs to the end of the whole text.
    uint32_t n = 0;
    bool quoted = false;
    for (; *text; ++text) {
        if (*text == L'"') {
            quoted = !quoted;
            continue;
        }
        if (*text == L'>' && !quoted)
            break;
        // A value that is too long is refused as a whole: the output is emptied and null returned.
        // Quotes do not count towards the limit.
        if (n == TEXT_PARAM_CHARS) {
            out[0] = 0;
            return nullptr;
        }
        out[n++] = *text;
    }
    out[n] = 0;
    return text;
}

// ---------------------------------------------------------------------------
// Typesetting state, kept for the process (game thread, one pass at a time).

struct TagRecord {
    uint32_t type;
    ParamBlock params;
};

struct ImageRecord {
    // Nonzero when the width taken by the image is given back to the text as the record is dropped
    // in TextFlow.
    uint32_t textFlow;
    // The area the image takes out of the cursor rectangle. Its y0 is the image's lower edge,
    // which is also where text beside it has to stop.
    FrameRect rect;
    float narrowLeft, narrowRight;  // how far C.x0 and C.x1 moved in for it
};

// The open paired tags. A closing tag closes the last open tag of its type,
// and each type sets its own fields of the state, so the state follows from
// each type's last open tag (or their count): kept per type, a tag opened or
// closed costs the same however many are open.
// The anchor fields after an open "<a", applied over the one before; the
// link text (when it has one) lies in the pass's text pool.
struct OpenAnchor {
    uint32_t value;
    GrColor color;
    GrColor hoverColor;
    // An index and not a pointer, because the pool can move its memory as it grows.
    uint32_t textIndex;  // ~0u: no text
};

struct Pass {
    // Open tags per type. The counts of "<a", "<c" and "<font" must equal the lengths of anchors,
    // colors and fonts, since CloseTag relies on the count before it takes off a last element.
    uint32_t open[TAG_TYPE_COUNT] = {};
    TArray<OpenAnchor> anchors;
    TArray<wchar_t> anchorTexts;  // the texts of the open anchors, each with its 0
    TArray<GrColor> colors;       // of each open "<c"
    TArray<int32_t> fonts;        // of each open "<font"
    TArray<ImageRecord> images;
    // The state given to the callbacks. It is derived from the base state and the open tags and is
    // replaced as a whole by Rebuild.
    TextState state;
    // Leaves state alone, as Run sets it from the base state right after the first call.
    void Clear() {
        memset(open, 0, sizeof(open));
        anchors.Truncate(0);
        anchorTexts.Truncate(0);
        colors.Truncate(0);
        fonts.Truncate(0);
        images.Truncate(0);
    }
};

// Made at first use and not deleted, so no destructor runs for it at program exit. There is one
// for all typesetters: a callback that started a second pass would clear the open tags and images
// of the one still running.
Pass& ThePass() {
    static Pass* s_pass = new Pass;
    return *s_pass;
}

// Walks one text from front to back. Run picks Tag or Literal for each piece, Literal hands text
// to the snippet callback, and Tag changes the open tags, the cursor or the images. Y grows
// upwards: text starts at the top edge y1 and moves towards y0. The object serves a single Run,
// because the cursor flags and the bounds are not reset for another.
class CTypesetter {
public:
    CTypesetter(const TextState& base, float defaultLineHeight, const FrameRect& layout, const HGrMaterial* images,
                uint32_t imageCount, ImageFn image, SnippetFn snippet, void* context)
        : m_pass(ThePass()), m_base(base), m_h0(defaultLineHeight), m_layout(layout), m_images(images),
          m_imageCount(imageCount), m_image(image), m_snippet(snippet), m_context(context) {}

    void Run(const wchar_t* text, FrameRect* bounds);

private:
    float LineHeight(const TextState& state) const {
        return state.font < 0 ? m_h0 : FrameGetTextStyleHeight((uint32_t)state.font);
    }
    // Moves the top of the cursor rectangle below the current line and returns to its left edge.
    // The offset's y is zero or negative, so it is added: with y1 = 100, an offset of -16 and a
    // height of 16 the new top is 100 - 16 - 16 = 68.
    void NewLine(float height) {
        m_c.y1 += m_o.y - height;
        m_o = {0, 0};
    }
    void Output(const FrameRect& r);
    void Rebuild();
    void ApplyTag(TextState* state, const TagRecord& tag) const;
    void OpenTag(const TagRecord& tag);
    bool CloseTag(uint32_t type);
    bool Literal(const wchar_t** text);
    void Tag(const wchar_t** text);
    bool MarkupTagImage(const ParamBlock& params, const wchar_t* context, FrameRect* remaining, uint32_t* halign);
    bool TextFlow();

    Pass& m_pass;
    // Held by reference and read again at every Rebuild, so the caller's state must stay alive and
    // unchanged during the pass.
    const TextState& m_base;
    float m_h0;
    FrameRect m_layout;
    const HGrMaterial* m_images;
    uint32_t m_imageCount;
    ImageFn m_image;
    SnippetFn m_snippet;
    void* m_context;

    // What is still free for text. Its y1 drops as lines are used, its sides move with indentation
    // and images, and its y0 is the layout's bottom or the lower edge of an image beside the text.
    FrameRect m_c = {};           // the cursor rectangle
    FramePoint m_o = {0, 0};      // the offset in it
    // The height of a line in the current font, the distance between lines (that height plus 2)
    // and the width of one indentation step. With a default height of 14 and a font height of 16
    // they are 16, 18 and 42.
    float m_h = 0, m_p = 0, m_s = 0;
    int32_t m_quote = 0;          // literal characters still to come; -1 the rest
    bool m_lineHasContent = false;
    // Set by a tag and acted on before the next piece of text. Until then the state and the left
    // edge are those from before the tag, which the bullet's position depends on.
    bool m_rebuild = false;
    bool m_haveBounds = false;
    FrameRect m_bounds = {0, 0, 0, 0};
};

// Extends the bounds by one output rectangle. Empty ones are ignored, and the first real one is
// copied, since a union with the initial zeros would draw the origin into the bounds.
void CTypesetter::Output(const FrameRect& r) {
    if (!(r.x1 > r.x0 && r.y1 > r.y0))
        return;
    if (!m_haveBounds) {
        m_bounds = r;
        m_haveBounds = true;
        return;
    }
    m_bounds = {std::min(m_bounds.x0, r.x0), std::min(m_bounds.y0, r.y0), std::max(m_bounds.x1, r.x1),
                std::max(m_bounds.y1, r.y1)};
}

void CTypesetter::ApplyTag(TextState* state, const TagRecord& tag) const {
    const ParamBlock& p = tag.params;
    const bool hasValue = (p.specified >> PARAM_VALUE) & 1;
    switch (tag.type) {
    case TAG_A: {
        state->inAnchor = 1;
        // An anchor without a value gets all bits set, so a real value of 0 can be told apart from
        // none.
        state->anchorValue = hasValue ? p.value : ~0u;
        if ((p.specified >> PARAM_COLOR) & 1) {
            state->anchorColor = p.color;
            // Without a hover color of its own the anchor gets a lighter one: the alpha is kept
            // and each channel rises by 30, up to 255. From 0xff6496f0 the channels 100, 150 and
            // 240 become 130, 180 and 255, which is 0xff82b4ff.
            uint32_t hover = p.color.argb & 0xff000000u;
            for (uint32_t shift = 0; shift < 24; shift += 8) {
                const uint32_t c = (p.color.argb >> shift) & 0xff;
                hover |= (c > 225 ? 255u : c + 30) << shift;
            }
            state->anchorHoverColor.argb = hover;
        }
        // Comes after the derived color so that an explicit one wins, wherever it stands in the
        // tag.
        if ((p.specified >> PARAM_HOVER_COLOR) & 1)
            state->anchorHoverColor = p.hoverColor;
        if ((p.specified >> PARAM_TEXT) & 1)
            memcpy(state->anchorText, p.text, sizeof(state->anchorText));
        else
            state->anchorText[0] = 0;
        break;
    }
    case TAG_B:
        state->effects |= 1;
        break;
    case TAG_C:
        // A "<c>" without a value gives opaque white and not the base color.
        state->textColor.argb = hasValue ? p.value : ~0u;
        break;
    case TAG_FONT:
        // A text style index that does not fit the style's signed range is
        // the control's own font.
        state->font = hasValue && p.value < 0x80000000u ? (int32_t)p.value : -1;
        break;
    case TAG_U:
        state->effects |= 0x100;
        break;
    case TAG_S:
        state->effects |= 0x80;
        break;
    case TAG_INDENT:
    case TAG_LI:
        ++state->indent;
        break;
    default:
        break;
    }
}

// Counts the tag and, for the three types that carry values, pushes the finished result. The
// values are worked out on a copy of the base state, so Rebuild later needs just the last element
// of each array.
void CTypesetter::OpenTag(const TagRecord& tag) {
    ++m_pass.open[tag.type];
    TextState scratch = m_base;
    switch (tag.type) {
    case TAG_A: {
        // A nested anchor that names no color takes those of the anchor around it. Storing them
        // complete in the new record lets Rebuild ignore the outer ones.
        if (const uint32_t n = m_pass.anchors.Count()) {
            scratch.anchorColor = m_pass.anchors[n - 1].color;
            scratch.anchorHoverColor = m_pass.anchors[n - 1].hoverColor;
        }
        ApplyTag(&scratch, tag);
        OpenAnchor anchor = {scratch.anchorValue, scratch.anchorColor, scratch.anchorHoverColor, ~0u};
        // An anchor without a text adds nothing to the pool. Texts lie in the order their anchors
        // were opened, so the newest anchor's text is at the end.
        if (scratch.anchorText[0]) {
            anchor.textIndex = m_pass.anchorTexts.Count();
            for (uint32_t i = 0; i < TEXT_PARAM_CHARS && scratch.anchorText[i]; ++i)
                m_pass.anchorTexts.Add(scratch.anchorText[i]);
            m_pass.anchorTexts.Add(0);
        }
        m_pass.anchors.Add(anchor);
        break;
    }
    case TAG_C:
        ApplyTag(&scratch, tag);
        m_pass.colors.Add(scratch.textColor);
        break;
    case TAG_FONT:
        ApplyTag(&scratch, tag);
        m_pass.fonts.Add(scratch.font);
        break;
    default:
        break;
    }
}

// False when no tag of the type is open.
bool CTypesetter::CloseTag(uint32_t type) {
    // A closing tag without an open partner changes nothing and causes no rebuild. Tags of
    // different types may cross: in "<b><c>x</b>y</c>" the y keeps its color and loses the effect
    // of "<b>".
    if (!m_pass.open[type])
        return false;
    --m_pass.open[type];
    if (type == TAG_A) {
        // Cannot wrap below zero, because a nonzero open count means there is at least one record.
        const uint32_t last = m_pass.anchors.Count() - 1;
        // Cutting the pool at the start of this text removes nothing else, as it is the last one
        // in it.
        if (m_pass.anchors[last].textIndex != ~0u)
            m_pass.anchorTexts.Truncate(m_pass.anchors[last].textIndex);
        m_pass.anchors.Truncate(last);
    } else if (type == TAG_C)
        m_pass.colors.Truncate(m_pass.colors.Count() - 1);
    else if (type == TAG_FONT)
        m_pass.fonts.Truncate(m_pass.fonts.Count() - 1);
    return true;
}

// The state of the base with the open tags applied in the order they were
// opened.
void CTypesetter::Rebuild() {
    TextState& state = m_pass.state;
    // Read before the state is replaced, because the left edge moves by the difference between the
    // old and the new indentation.
    const uint32_t oldIndent = state.indent;
    const float oldH = m_h;
    state = m_base;
    if (const uint32_t n = m_pass.anchors.Count()) {
        const OpenAnchor& anchor = m_pass.anchors[n - 1];
        state.inAnchor = 1;
        state.anchorValue = anchor.value;
        state.anchorColor = anchor.color;
        state.anchorHoverColor = anchor.hoverColor;
        // The whole array is cleared, so neither a text from the base state shows through nor does
        // the copied text need its 0 written.
        memset(state.anchorText, 0, sizeof(state.anchorText));
        if (anchor.textIndex != ~0u) {
            const wchar_t* text = m_pass.anchorTexts.Ptr() + anchor.textIndex;
            for (uint32_t i = 0; i < TEXT_PARAM_CHARS && text[i]; ++i)
                state.anchorText[i] = text[i];
        }
    }
    if (const uint32_t n = m_pass.colors.Count())
        state.textColor = m_pass.colors[n - 1];
    if (const uint32_t n = m_pass.fonts.Count())
        state.font = m_pass.fonts[n - 1];
    if (m_pass.open[TAG_B])
        state.effects |= 1;
    if (m_pass.open[TAG_U])
        state.effects |= 0x100;
    if (m_pass.open[TAG_S])
        state.effects |= 0x80;
    state.indent += m_pass.open[TAG_INDENT] + m_pass.open[TAG_LI];
    const float h = LineHeight(state);
    // A change of line height ends the line at the old height, so that no line mixes two heights.
    // Going from 16 to 24 with y1 at 200 and no offset puts the new top at 184, with 26 between
    // lines.
    if (h != oldH) {
        NewLine(oldH);
        m_h = h;
        m_p = h + 2;
    }
    // The edge is shifted and not set anew, because an image may have moved it as well. Both
    // counts become float before the subtraction, as the unsigned difference would wrap when an
    // indentation closes: from 2 to 1 with a step of 42 gives -42.
    m_c.x0 += ((float)state.indent - (float)oldIndent) * m_s;
}

// Text flow around images, when a snippet reached the bottom of C or did
// not fit. True when an image record was dropped.
bool CTypesetter::TextFlow() {
    bool dropped = false, flowed = false;
    for (uint32_t i = 0; i < m_pass.images.Count();) {
        // A copy, since the record is still needed after it has been deleted from the array.
        const ImageRecord r = m_pass.images[i];
        // An image that ends below the cursor's floor stays beside the text. One whose lower edge
        // is at or above the floor has been passed and is dropped; the index then stays, because
        // the next record moves into its place.
        if (r.rect.y0 < m_c.y0) {
            ++i;
            continue;
        }
        m_pass.images.DeleteOrdered(i);
        dropped = true;
        if (r.textFlow) {
            flowed = true;
            // The line starts again at the left edge, and both sides move out by what the image
            // had taken, so the text below has the full width.
            m_o.x = 0;
            m_c.x0 -= r.narrowLeft;
            m_c.x1 += r.narrowRight;
        }
    }
    if (dropped) {
        // The floor returns to the layout's bottom, and the loop below raises it to the highest
        // lower edge among the images left.
        m_c.y0 = m_layout.y0;
        if (flowed) {
            // Starts the wider text one line lower: with y1 = 200, an offset of -18 and a height
            // of 16 the new top is 200 - 18 - 16 - 2 = 164.
            m_c.y1 += m_o.y - m_h - 2;
            m_o.y = 0;
        }
    }
    for (uint32_t i = 0; i < m_pass.images.Count(); ++i)
        m_c.y0 = std::max(m_c.y0, m_pass.images[i].rect.y0);
    return dropped;
}

// A run of literal characters; false when typesetting stops.
bool CTypesetter::Literal(const wchar_t** textPtr) {
    const wchar_t* text = *textPtr;
    uint32_t n = 0;
    // While a quote runs, '<' has no meaning and the length alone limits the run. Without one the
    // run ends before the next '<' and has at least one character, since Run sends a '<' to Tag.
    if (m_quote) {
        const uint32_t rest = (uint32_t)StrLen(text);
        n = m_quote < 0 ? rest : std::min(rest, (uint32_t)m_quote);
    } else {
        while (text[n] && text[n] != L'<')
            ++n;
    }
    // The rectangle is made of whole lines and may reach below the floor by part of one. For a
    // height of 100 and a distance of 18 this is 5 + 1 = 6 lines, or 108. A top far enough below
    // the floor gives a negative number, which the next line turns into 0.
    const float lines = std::floor((m_c.y1 - m_c.y0) / m_p) + 1;
    const FrameRect rect = {m_c.x0, m_c.y1 - std::max(lines, 0.0f) * m_p, m_c.x1, m_c.y1};
    // Goes in as the number of characters offered and comes back as the number the callback
    // placed.
    uint32_t fit = n;
    FrameRect out = {0, 0, 0, 0};
    m_snippet(m_pass.state, rect, &m_o, &out, &fit, text, m_context);
    ASSERT_TEXT(fit <= n, "outputSnippetCharCount <= idealSnippetCharCount");
    ASSERT_TEXT(m_o.y <= 0, "offset->y <= 0");
    Output(out);
    bool flowChanged = false;
    // Images are looked at again when the output came within one line height of the floor or when
    // characters are left over. In both cases the text beside an image may have reached its end.
    if ((out.y1 > out.y0 && out.y0 + m_h <= m_c.y0) || fit < n)
        flowChanged = TextFlow();
    if (fit) {
        m_lineHasContent = true;
        // A line break at the end of the placed text moves the cursor down one line distance here.
        // The offset keeps its y and the text goes on at the left edge.
        if (text[fit - 1] == L'\n') {
            m_o.x = 0;
            m_c.y1 -= m_p;
        }
        // A counted quote is used up by the characters really placed. The value -1 must not be
        // touched, as it covers the rest of the text.
        if (m_quote > 0)
            m_quote -= (int32_t)fit;
    }
    *textPtr = text + fit;
    // With characters left, typesetting ends if the rectangle reached the layout's bottom, or if
    // nothing was placed and no image was dropped. The second case would repeat the same call for
    // ever. Otherwise Run comes back with the remaining text and the changed cursor.
    if (fit < n && (rect.y0 <= m_layout.y0 || (fit == 0 && !flowChanged)))
        return false;
    return true;
}

// Checks an image tag, fills in its defaults, places it through the image callback and works out
// the space left. On false nothing has been placed and remaining must not be used. The tag's own
// parameters are not changed, the defaults go into a copy.
bool CTypesetter::MarkupTagImage(const ParamBlock& given, const wchar_t* context, FrameRect* remaining,
                             uint32_t* halign) {
    const bool hasIndex = (given.specified >> PARAM_VALUE) & 1;
    const bool hasFileId = (given.specified >> PARAM_FILE_ID) & 1;
    if (((given.specified >> PARAM_VIEW_SIZE) & 1) && !((given.specified >> PARAM_ART_SIZE) & 1))
        MarkupReport(L"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify a view "
                             L"size without also specifying the artwork size. Context: \"%s\".",
                             context);
    if (hasIndex && hasFileId)
        MarkupReport(L"CtlTextMl::MarkupTagImage() WARNING: It does not make sense to specify both an "
                             L"image index and a file ID. Only one will be used. Context: \"%s\".",
                             context);
    HGrMaterial material = nullptr;
    bool loaded = false;
    // The index is tested first, so it wins over a file ID when both are given.
    if (hasIndex) {
        if (given.value >= m_imageCount) {
            MarkupReport(L"CtlTextMl::MarkupTagImage() ERROR: The image index of an image tag is %u, but "
                                 L"only %u image filenames have been specified (max image index = %u). "
                                 L"Context: \"%s\".",
                                 given.value, m_imageCount, m_imageCount ? m_imageCount - 1 : 0, context);
            return false;
        }
        material = m_images[given.value];
    } else if (!hasFileId) {
        MarkupReport(L"CtlTextMl::MarkupTagImage() ERROR: Either the image index or file ID of an image "
                             L"tag must be specified. Examples: \"img=3\" or \"img fileId=1337\". Context: \"%s\".",
                             context);
        return false;
    } else if (!given.fileId || !ICtlTextMlImageFileExists(given.fileId)) {
        MarkupReport(L"CtlTextMl::MarkupTagImage() ERROR: The image file specified using file ID %u does "
                             L"not exist in this client's archive. Context: \"%s\".",
                             given.fileId, context);
        return false;
    }
    // There is no default for the placement size, because the artwork and view sizes are
    // themselves taken from it. With size=(32,32) alone both become 32 by 32 and the view starts
    // at (0, 0).
    if (!((given.specified >> PARAM_SIZE) & 1)) {
        MarkupReport(L"CtlTextMl::MarkupTagImage() ERROR: The placement size of an image tag must be "
                             L"specified. Example: \"size=(32,32)\" Context: \"%s\".",
                             context);
        return false;
    }
    ParamBlock p = given;
    if (!((p.specified >> PARAM_HALIGN) & 1))
        p.halign = HALIGN_LEFT;
    if (!((p.specified >> PARAM_ART_SIZE) & 1))
        p.artSize = p.size;
    if (!((p.specified >> PARAM_VIEW_POS) & 1))
        p.viewPos = {0, 0};
    if (!((p.specified >> PARAM_VIEW_SIZE) & 1))
        p.viewSize = p.size;
    if (!((p.specified >> PARAM_CONSUME_V) & 1))
        p.consumeV = 0;
    p.specified |= REQUIRED_TAG_PARAMS;
    ASSERT_TEXT(REQUIRED_TAG_PARAMS == (p.specified & REQUIRED_TAG_PARAMS),
                "REQUIRED_TAG_PARAMS == (expandedParams.specifiedParams & REQUIRED_TAG_PARAMS)");
    // Coordinates are read without a sign, so what this catches is a zero, as in size=(0,32).
    if (!(p.size.x > 0 && p.size.y > 0 && p.artSize.x > 0 && p.artSize.y > 0 && p.viewSize.x > 0 &&
          p.viewSize.y > 0)) {
        MarkupReport(L"CtlTextMl::MarkupTagImage() ERROR: All size parameters must have dimensions "
                             L"greater than zero. Context: \"%s\".",
                             context);
        return false;
    }
    // A material loaded here is closed again after the callback. Those from the image list belong
    // to the caller of Markup and stay open, which is what the flag keeps apart.
    if (!material) {
        material = ICtlTextMlLoadImageFileId(p.fileId);
        if (!material)
            return false;
        loaded = true;
    }

    if (m_o.x > 0) {
        m_o.x = 0;
        m_o.y -= m_h;
    }
    // The position is the image's lower left corner, so its height is taken from the top: with y1
    // at 200 and a height of 32 it is 168.
    const float y = m_c.y1 + m_o.y - p.size.y;
    float x;
    switch (p.halign) {
    case HALIGN_CENTER:
        x = (m_c.x0 + m_c.x1) / 2 - p.size.x / 2;
        break;
    case HALIGN_RIGHT:
        x = m_c.x1 - p.size.x;
        break;
    default:
        x = m_c.x0;
        break;
    }
    m_image(m_pass.state, material, {x, y}, p.size, p.artSize, p.viewPos, p.viewSize, m_context);
    if (loaded)
        HandleClose(material);
    Output({x, y, x + p.size.x, y + p.size.y});

    FrameRect r = m_c;
    *halign = p.halign;
    // A centered image lets no text beside it. The top moves below the image, and the equal y0 and
    // y1 tell Tag that no record is needed.
    if (p.halign == HALIGN_CENTER) {
        r.y1 -= p.size.y;
        r.y0 = r.y1;
    } else {
        // On either side the cursor loses the image's width, and the floor becomes the image's
        // lower edge, so text runs beside it until that height.
        if (p.halign == HALIGN_RIGHT)
            r.x1 -= p.size.x;
        else
            r.x0 += p.size.x;
        r.y0 = r.y1 - p.size.y;
        // An image that leaves no width beside it takes its height out of
        // the flow, as with consumeV.
        if (p.consumeV || r.x1 <= r.x0) {
            r.y1 -= p.size.y;
            r.y0 = r.y1;
        }
    }
    *remaining = r;
    return true;
}

void CTypesetter::Tag(const wchar_t** textPtr) {
    const wchar_t* start = *textPtr;
    const wchar_t* text = start;
    int value = -1;
    if (!s_tags.FindPrefix(&text, &value)) {
        MarkupReport(L"CtlTextMl::Markup() ERROR: Invalid tag name detected. Context: \"%s\".", start);
        // The whole unknown tag is left out of the visible text. If it has no '>' everything up to
        // the end is dropped with it.
        while (*text && *text != L'>')
            ++text;
        *textPtr = *text ? text + 1 : text;
        return;
    }
    TagRecord tag;
    // The table's value carries the type in the low bits and the kind in the top two.
    // ConvertParamSeries clears the parameters before it fills them, so the record needs no
    // initial values.
    tag.type = (uint32_t)value & TAG_TYPE_MASK;
    text = ConvertParamSeries(text, &tag.params);
    ASSERT_TEXT(!*text || *text == L'>', "L'>' == *text");
    *textPtr = *text ? text + 1 : text;

    const uint32_t kind = (uint32_t)value & ~TAG_TYPE_MASK;
    const bool hasValue = (tag.params.specified >> PARAM_VALUE) & 1;
    if (kind == TAG_OPEN) {
        OpenTag(tag);
        m_rebuild = true;
        if (tag.type == TAG_LI) {
            // A list item starts on a new line even when no bullet is placed.
            NewLine(m_h);
            const CtlTextMlBullet& bullet = ICtlTextMlGetBullet();
            if (m_image && bullet.material) {
                // A size in the tag changes how large the bullet is placed; the part of the
                // artwork that is shown stays that of the bullet.
                const FramePoint size = ((tag.params.specified >> PARAM_SIZE) & 1) ? tag.params.size : bullet.viewSize;
                // A bullet without an area is not placed.
                if (!(size.x > 0 && size.y > 0))
                    return;
                // The item's own indentation is not yet in the left edge, as Rebuild runs later,
                // so one step is added here. With x0 = 0, a size of 16, a default height of 14, a
                // step of 42 and no offset, x is 0 - 16 - 7 + 42 = 19. The bullet ends at 35, 7
                // before the text at 42.
                const FramePoint pos = {m_c.x0 - size.x - m_h0 / 2 + m_s + bullet.offset.x,
                                        m_c.y1 - size.y + bullet.offset.y};
                m_image(m_pass.state, bullet.material, pos, size, bullet.artSize, bullet.viewPos, bullet.viewSize,
                        m_context);
                Output({pos.x, pos.y, pos.x + size.x, pos.y + size.y});
            }
        }
        return;
    }
    if (kind == TAG_CLOSE) {
        if (CloseTag(tag.type))
            m_rebuild = true;
        return;
    }
    switch (tag.type) {
    case TAG_BR:
        NewLine(m_h);
        break;
    case TAG_BRX:
        NewLine(FrameSnapValue(1.5f * m_h));
        break;
    case TAG_P:
        NewLine(FrameSnapValue(2 * m_h));
        break;
    case TAG_QUOTE:
        // The limit keeps a large count from turning negative in the cast, since a negative value
        // means the rest of the text. That is also what a quote without a usable value gives.
        m_quote = hasValue ? (int32_t)std::min(tag.params.value, 0x7fffffffu) : -1;
        break;
    case TAG_IMG: {
        // Without an image callback the tag is skipped before its parameters are checked, so it
        // takes no space and reports nothing.
        if (!m_image)
            break;
        if (m_lineHasContent)
            m_c.y1 += m_o.y - m_p;
        m_o = {0, 0};
        FrameRect remaining;
        uint32_t halign = HALIGN_LEFT;
        if (!MarkupTagImage(tag.params, start, &remaining, &halign))
            break;
        // Nothing is left beside the image, so the text simply goes on below it at the old width.
        if (!(remaining.x1 > remaining.x0 && remaining.y1 > remaining.y0)) {
            m_c.y1 = remaining.y1;
            break;
        }
        ImageRecord record;
        record.textFlow = ((tag.params.specified >> PARAM_TEXT_FLOW) & 1) ? tag.params.textFlow : 1;
        // With the cursor from 0 to 300 and an image 100 wide on the left, the space left is 100
        // to 300. This gives narrowLeft 100 and narrowRight 0, and the rectangle, first 0 to 300,
        // is cut to 0 to 100.
        record.narrowLeft = remaining.x0 - m_c.x0;
        record.narrowRight = m_c.x1 - remaining.x1;
        record.rect = {remaining.x0 - record.narrowLeft, remaining.y0, remaining.x1 + record.narrowRight,
                       remaining.y1};
        if (halign == HALIGN_RIGHT)
            record.rect.x0 = remaining.x1;
        else
            record.rect.x1 = remaining.x0;
        // Done after the record has taken the image's own lower edge. If an earlier image ends
        // higher, its edge stays the floor, so text stops there first and can widen.
        remaining.y0 = std::max(remaining.y0, m_c.y0);
        m_c = remaining;
        m_pass.images.Add(record);
        break;
    }
    default:
        break;
    }
}

// Runs the pass from start to end of the text. Each turn moves forward, drops an image or ends the
// loop, so it comes to an end even when the callback places nothing.
void CTypesetter::Run(const wchar_t* text, FrameRect* bounds) {
    m_pass.Clear();
    m_pass.state = m_base;
    m_c = m_layout;
    m_h = LineHeight(m_pass.state);
    m_p = m_h + 2;
    m_s = 3 * m_h0;
    // The base state's indentation is where C starts.
    while (*text) {
        // The change made by a tag takes effect before the next tag or text. After the last tag of
        // a text no rebuild follows.
        if (m_rebuild) {
            m_rebuild = false;
            Rebuild();
        }
        if (m_quote || *text != L'<') {
            if (!Literal(&text))
                break;
        } else {
            Tag(&text);
        }
    }
    // No open tag or image is left behind when typesetting stops early or tags were not closed.
    m_pass.Clear();
    // The bounds are optional for the caller and are all zero when nothing with an area was
    // placed.
    if (bounds)
        *bounds = m_haveBounds ? m_bounds : FrameRect{0, 0, 0, 0};
}

}  // namespace

// ---------------------------------------------------------------------------
// Values and parameters.

const wchar_t* ConvertParamUnsigned(const wchar_t* text, uint32_t* value, bool warn) {
    ASSERT_TEXT(text, "text");
    ASSERT_TEXT(value, "value");
    *value = ~0u;
    // The first characters choose the form: '#' for six hex digits, '@' for a color name, '$' for
    // a text style, "0x" for hex and otherwise decimal. The result points behind the value, and
    // after a failure it is null with ~0u left in value.
    const wchar_t* p = text;
    if (*p == L'#') {
        uint32_t rgb = 0;
        // A 0 before the sixth digit is no hex digit and ends the loop, so nothing past the text
        // is read. "#32F00d" becomes 0xff32f00d, always with full alpha.
        for (int i = 1; i <= 6; ++i) {
            const int d = HexDigit(p[i]);
            if (d < 0) {
                MarkupReport(L"CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in "
                                     L"some text that should be a set of six hex digits. Both upper and lower "
                                     L"case letters are accepted. Example of a correct number: \"#32F00d\". "
                                     L"Context: \"%s\".",
                                     text);
                return nullptr;
            }
            rgb = rgb << 4 | (uint32_t)d;
        }
        *value = 0xff000000u | rgb;
        return p + 7;
    }
    if (*p == L'@' || *p == L'$') {
        wchar_t name[NAME_CHARS + 1];
        const wchar_t* end = nullptr;
        if (!ReadName(p + 1, &end, name))
            return nullptr;
        if (*p == L'@') {
            int color = -1;
            if (!s_colors.Find(name, &color))
                return nullptr;
            *value = (uint32_t)color;
        } else {
            const int32_t style = FrameFindTextStyle(name);
            if (style < 0)
                return nullptr;
            *value = (uint32_t)style;
        }
        return end;
    }
    if (p[0] == L'0' && p[1] == L'x') {
        p += 2;
        uint32_t v = 0;
        int digits = 0;
        // At most eight digits are taken, which is what fits in 32 bits. A ninth stays in the text
        // for the caller.
        for (int d; digits < 8 && (d = HexDigit(*p)) >= 0; ++p, ++digits)
            v = v << 4 | (uint32_t)d;
        if (!digits)
            return nullptr;
        *value = v;
        return p;
    }
    if (!CtltextmlParseIsDigit(*p))
        return nullptr;
    uint32_t v = 0;
    for (; CtltextmlParseIsDigit(*p); ++p)
        v = v * 10 + (uint32_t)(*p - L'0');
    // The number ends at the separator and the part before it is the value. "1,337" gives 1, and
    // ",337" is left for ConvertParamSeries, which reports it as an invalid name.
    if (warn && (*p == L',' || *p == L'.'))
        MarkupReport(L"CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found "
                             L"inside of text for an unsigned integer. If this is because of a numerical "
                             L"substitution being made during text decoding, please use \"[nosep]\" to remove "
                             L"these digit serperators. Context: \"%s\".",
                             text);
    *value = v;
    return p;
}

// Reads unsigned whole numbers in parentheses, with white space allowed around each. A sign or a
// decimal point makes it fail. The callers here ask for two dimensions, and out must have room for
// as many as are asked for.
const wchar_t* ConvertParamCoordinateFloat(const wchar_t* text, uint32_t dimensions, float* out) {
    ASSERT_TEXT(text, "coordinateStart");
    ASSERT_TEXT(out, "coordinate");
    for (uint32_t i = 0; i < dimensions; ++i)
        out[i] = 0;
    if (*text != L'(') {
        MarkupReport(L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left "
                             L"parenthesis. Example: \"(200, 100)\" Context: \"%s\".",
                             text);
        return nullptr;
    }
    const wchar_t* p = text + 1;
    for (uint32_t i = 0; i < dimensions; ++i) {
        p = SkipSpace(p);
        if (!CtltextmlParseIsDigit(*p)) {
            MarkupReport(L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, "
                                 L"but only %u dimension(s) could be parsed out. Context: \"%s\".",
                                 dimensions, i, text);
            for (uint32_t j = 0; j < dimensions; ++j)
                out[j] = j < i ? out[j] : 0;
            return nullptr;
        }
        uint32_t v = 0;
        for (; CtltextmlParseIsDigit(*p); ++p)
            v = v * 10 + (uint32_t)(*p - L'0');
        out[i] = (float)v;
        p = SkipSpace(p);
        if (i + 1 < dimensions) {
            if (*p != L',') {
                MarkupReport(L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was "
                                     L"expected, but could not be found. Context: \"%s\".",
                                     text);
                for (uint32_t j = i + 1; j < dimensions; ++j)
                    out[j] = 0;
                return nullptr;
            }
            ++p;
        }
    }
    // The closing parenthesis may be missing when the tag or the text ends here, so "size=(32,32>"
    // is accepted. The '>' is not consumed, as the caller needs it.
    if (*p == L')')
        return p + 1;
    if (*p == L'>' || !*p)
        return p;
    MarkupReport(L"CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the "
                         L"coordinate's end was not found after %u dimensions were parsed out. Context: \"%s\".",
                         dimensions, dimensions, text);
    return nullptr;
}

// Reads parameters until '>' or the end and returns that place, which Tag relies on. Errors are
// reported and passed over, so one bad parameter does not cost the others. White space between
// parameters is optional, because each value ends by its own rule.
const wchar_t* ConvertParamSeries(const wchar_t* text, ParamBlock* out) {
    ASSERT_TEXT(text, "paramSeries");
    ASSERT_TEXT(out, "paramBlock");
    // Clearing the block also clears the specified bits, so a value may be used just when its bit
    // is set.
    memset(out, 0, sizeof(*out));
    const wchar_t* series = text;
    const wchar_t* p = text;
    for (;;) {
        p = SkipSpace(p);
        if (!*p || *p == L'>')
            return p;
        const wchar_t* param = p;
        int index = -1;
        if (!s_params.FindPrefix(&p, &index)) {
            MarkupReport(L"CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. "
                                 L"Context: \"%s\".",
                                 param);
            p = SkipParam(p);
            continue;
        }
        const uint32_t tagParam = (uint32_t)index;
        ASSERT_TEXT(tagParam < TAG_PARAMS, "tagParam < TAG_PARAMS");
        // The first value given for a parameter is kept.
        if ((out->specified >> tagParam) & 1) {
            MarkupReport(L"CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and "
                                 L"ignored. Full Context: \"%s\".",
                                 series);
            continue;
        }
        const wchar_t* end = nullptr;
        uint32_t value = 0;
        float coordinate[2] = {0, 0};
        const wchar_t* failure = nullptr;
        switch (PARAM_KINDS[tagParam]) {
        case Kind::ALIGN: {
            int align = -1;
            // The lookup moves a copy, so after an unknown name p still stands at the value for
            // the skip below.
            end = p;
            if (s_aligns.FindPrefix(&end, &align))
                value = (uint32_t)align;
            else
                failure = L"CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. "
                          L"Context: \"%s\".";
            break;
        }
        case Kind::COORDINATE:
            end = ConvertParamCoordinateFloat(p, 2, coordinate);
            if (!end)
                failure = L"CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. "
                          L"Context: \"%s\".";
            break;
        case Kind::UNSIGNED:
            end = ConvertParamUnsigned(p, &value, true);
            if (!end)
                failure = L"CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. "
                          L"Context: \"%s\".";
            break;
        case Kind::COLOR:
            end = ConvertParamUnsigned(p, &value, true);
            if (!end)
                failure = L"CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%s\".";
            break;
        case Kind::TEXT:
            end = ReadTextParam(p, out->text);
            if (!end)
                failure = L"CtlTextMl::ConvertParamSeries() ERROR: Invalid text param. Context: \"%s\".";
            break;
        }
        if (failure) {
            MarkupReport(failure, param);
            // The name has already been consumed, so the loop moves forward even if the value is
            // empty.
            p = SkipParam(p);
            continue;
        }
        SetParam(out, tagParam, &value, coordinate);
        // Set after a successful conversion, which means a parameter that failed can still be
        // given again later in the same tag.
        out->specified |= 1u << tagParam;
        p = end;
    }
}

// The entry to a pass. The image callback may be null, in which case images and bullets are left
// out, but the snippet callback is required. Both are called before this returns, with the context
// passed through.
void Markup(const TextState& baseState, float defaultLineHeight, const FrameRect& layout, FrameRect* bounds,
            const wchar_t* text, const HGrMaterial* images, uint32_t imageCount, ImageFn image, SnippetFn snippet,
            void* context) {
    ASSERT_TEXT(text, "text");
    ASSERT_TEXT(snippet, "snippet");
    ASSERT_TEXT(!imageCount || images, "images");
    CTypesetter(baseState, defaultLineHeight, layout, images, imageCount, image, snippet, context).Run(text, bounds);
}

}  // namespace CtlTextMl

void CtlTextMlReportError(const wchar_t* format, ...) {
    ASSERT_TEXT(format, "format");
    if (!LogHasSink())
        return;
    wchar_t message[LOG_MAX_CHARS];
    va_list args;
    va_start(args, format);
    StrPrintfV(message, LOG_MAX_CHARS, format, args);
    va_end(args);
    // The context runs on into the text after the faulty tag, so the line is cut behind the first
    // '>'. Writing to c[1] stays inside the buffer, because c is before the terminating 0.
    for (wchar_t* c = message; *c; ++c) {
        if (*c == L'>') {
            c[1] = 0;
            break;
        }
    }
    LogText(LOG_DIAGNOSTIC, message);
}
