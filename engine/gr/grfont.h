// Fonts of the graphics layer beyond the calls declared in gr.h: the purge
// of idle ranges, and the seams and queries of the tests.
//
// A font is a list of character ranges; a range's glyphs come from a font
// file (read whole on the first lookup in the range, parsed glyph after
// glyph) or from the built-in glyph data. A range whose file does not open
// or holds broken glyph data logs "Failed to load font range 0x%x - 0x%x"
// once and draws nothing after (its characters measure as spaces). Text
// models draw their glyph pages from 256 x 256 sheets that every font
// shares; a model's pages go back to their sheets at the frame upkeep after
// the model is released.
//
// Game (interactive) thread only.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"

// Frees the glyph data of ranges not used for more than 300,000 ms; the
// next lookup in such a range reads its file again.
void GrFontPurgeRanges();

struct GrFontTestHooks {
    uint32_t (*now)();                     // milliseconds (null: the real clock)
    void (*debugWarning)(const char* text);  // null: nothing is written
};
// Installs the hooks (null restores the defaults).
void GrFontSetTestHooks(const GrFontTestHooks* hooks);

// Range states.
enum : uint32_t {
    GR_FONT_RANGE_LOADED = 0,
    GR_FONT_RANGE_FAILED = 1,
    GR_FONT_RANGE_NOT_LOADED = 2,
    GR_FONT_RANGE_BUILT_IN = 3,
    GR_FONT_RANGE_PURGED = 4,
};

// What the tests look at.
uint32_t IGrFontGetRangeState(HGrFont font, uint32_t index);
bool IGrFontIsDirty(HGrFont font);
// The pen x of each glyph and the width in pixels of text laid out as
// GrFontBuildModel lays it out; -1 for units without glyph.
uint32_t IGrFontLayout(HGrFont font, const wchar_t* text, uint32_t length, uint32_t flags, int32_t* glyphX);
uint32_t IGrFontGetSheetCount();
// The ARGB 4444 texels of sheet index (256 x 256), null before its first
// page.
const uint16_t* IGrFontGetSheetTexels(uint32_t index);
uint32_t IGrFontGetPressure();
// The levels low, black, white, high.
void IGrFontGetLevels(HGrFont font, uint8_t levels[4]);
