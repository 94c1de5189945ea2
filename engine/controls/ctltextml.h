// The markup language of the markup text control, and its typesetter.
//
// Markup text is decoded game text that carries tags in angle brackets:
// breaks ("<br", "<brx", "<p"), images ("<img"), literal stretches
// ("<quote"), links ("<a"), bold, underline, strikeout, colour, font,
// indentation and list items. Tags and their parameters are matched without
// regard to case as prefixes ("<bold>" is "<b" followed by the parameter
// text "old"). Texts come from the archive and from servers: nothing a text
// holds fails an assertion or reads past its terminating 0; every error is
// written to the log (CtlTextMlReportError) and the tag or parameter at
// fault is skipped.
//
// Markup typesets a text in one pass, handing every run of characters (a
// snippet) and every image to callbacks; the control runs it to paint, to
// lay out its children, to measure and to collect its links. The tag stack
// and the text state are process-wide and rebuilt by every pass: game
// thread only, one pass at a time.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

namespace CtlTextMl {

// A "text=" parameter holds at most this many characters; the fields that
// keep one have room for its terminating 0 as well.
constexpr uint32_t TEXT_PARAM_CHARS = 128;

// Parameters of a tag: bit i of `specified` is set when parameter i was given.
enum : uint32_t {
    PARAM_HALIGN = 0,
    PARAM_ART_SIZE = 1,
    PARAM_CONSUME_V = 2,
    PARAM_FILE_ID = 3,
    PARAM_COLOR = 4,
    PARAM_SIZE = 5,
    PARAM_HOVER_COLOR = 6,
    PARAM_TEXT_FLOW = 7,
    PARAM_VIEW_POS = 8,
    PARAM_VIEW_SIZE = 9,
    PARAM_VALUE = 10,  // "=": the tag's own value, written straight after its name
    PARAM_TEXT = 11,
    TAG_PARAMS = 12,
};

enum : uint32_t {
    HALIGN_CENTER = 1,
    HALIGN_LEFT = 2,
    HALIGN_RIGHT = 3,
};

struct ParamBlock {
    uint32_t specified;
    FramePoint artSize;
    uint32_t halign;
    uint32_t consumeV;
    uint32_t fileId;
    uint32_t textFlow;
    GrColor color;
    FramePoint size;
    GrColor hoverColor;
    FramePoint viewPos;
    FramePoint viewSize;
    uint32_t value;
    wchar_t text[TEXT_PARAM_CHARS + 1];
};

// What the callbacks draw with: a base state of the caller's with the open
// tags applied.
struct TextState {
    uint32_t anchorValue;      // ~0u outside links and for a link without a value
    GrColor anchorColor;
    uint32_t anchorTextParam;  // the link buttons' effect flags
    GrColor anchorHoverColor;
    GrColor textColor;         // alpha 0: the text style's colour
    uint32_t effects;          // text effect flags: bold 1, strikeout 0x80, underline 0x100, ...
    int32_t font;              // text style; -1 the control's own
    uint32_t indent;           // indentation levels
    uint32_t inAnchor;         // 1 inside a link
    wchar_t anchorText[TEXT_PARAM_CHARS + 1];  // the link's "text=" parameter
};

// Lays out at most *count characters of text into rect, starting *offset
// from its left and top (x along the line, y zero or negative); sets *count
// to the characters that fit, moves *offset past them and sets *out to what
// they cover (empty when nothing).
using SnippetFn = void (*)(const TextState& state, const FrameRect& rect, FramePoint* offset, FrameRect* out,
                           uint32_t* count, const wchar_t* text, void* context);
// Places an image with its lower-left corner at pos.
using ImageFn = void (*)(const TextState& state, HGrMaterial material, FramePoint pos, FramePoint size,
                         FramePoint artSize, FramePoint viewPos, FramePoint viewSize, void* context);

// Typesets text (0-terminated) into layout from its top down, in lines of
// the state's font (defaultLineHeight for the font -1). images[n] is the
// image of "<img=n"; without an image callback no image and no bullet is
// placed. bounds, when given, gets the union of everything output ({0, 0,
// 0, 0} when nothing was).
void Markup(const TextState& baseState, float defaultLineHeight, const FrameRect& layout, FrameRect* bounds,
            const wchar_t* text, const HGrMaterial* images, uint32_t imageCount, ImageFn image,
            SnippetFn snippet, void* context);

// The parameters of a tag, from just after its name up to '>' or the end of
// the text; returns where they end (the '>' or the 0).
const wchar_t* ConvertParamSeries(const wchar_t* text, ParamBlock* out);
// An unsigned value: "#rrggbb" (0xffrrggbb), "@" and a colour name, "$" and
// a text style's markup font tag (its index), "0x" and up to eight hex
// digits, or decimal digits (modulo 2^32). Returns the position after it, or
// null with *value ~0u. With warn, a ',' or '.' after decimal digits is
// reported as a digit separator and ends the value.
const wchar_t* ConvertParamUnsigned(const wchar_t* text, uint32_t* value, bool warn);
// "(" and dimensions unsigned decimal numbers separated by ',', ended by ")"
// (or by '>' or the end of the text). Returns the position after it, or null
// with the dimensions not read set to 0.
const wchar_t* ConvertParamCoordinateFloat(const wchar_t* text, uint32_t dimensions, float* out);

}  // namespace CtlTextMl

// Loads an archive image for markup (null when the path names no file).
HGrMaterial CtlTextMlLoadImage(const wchar_t* filename);
// Writes a markup error or warning to the log with severity 2: formatted
// into at most 1024 characters and cut after its first '>', so that the
// quoted context ends with the tag's closing bracket.
void CtlTextMlReportError(const wchar_t* format, ...);
