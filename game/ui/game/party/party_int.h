// What the party windows' files share among themselves: their art and the
// image lists made from it.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Art sheets (archive file ids) of the party windows' image lists.
enum : uint32_t {
    PT_ART_ASSIST_ICONS = 265580,     // 64 x 32: four 32 x 16 assist icons
    PT_ART_COMMANDER_BUTTON = 265581, // 64 x 32: two 20 x 20 cells, unchecked and checked
    PT_ART_HIGHLIGHT = 265582,        // 32 x 32: the hover highlight
    PT_ART_MODE_BUTTONS = 265583,     // 128 x 64: six 22 x 22 cells, normal then hard mode
    PT_ART_BUTTONS = 265584,          // 256 x 64: 21 cells of 22 x 22
    PT_ART_MENU_BACKGROUND = 265585,  // 64 x 64: three 24 x 24 cells
};

// An image list of `cells` cells of cell size cut from an art sheet; making
// one twice is a fault of the class (asserted with `what`), releasing
// clears the handle.
void IPtImageListMake(HFrameImageList* list, const char* what, FrameDims cell, FrameDims sheet, uint32_t art,
                      uint32_t cells);
void IPtImageListRelease(HFrameImageList* list, const char* what);
// Sets a class's base procedure from FRAME_MSG_CLASS_INFO.
void IPtSetBase(void* classInfo, FrameProc base);

// Margin placement of one child (skipped when it is missing or hidden); a
// width > 0 is given to it (FrameMarginsParams input 0x1).
void IPtPlace(uint32_t child, uint32_t flags, FrameRect* margins, float width = 0);
void IPtMeasure(uint32_t child, uint32_t flags, FrameRect* margins, FrameSize* occupied, float width = 0);
// The margins of a measure's offer (0 or less: unbounded).
FrameRect IPtMeasureMargins(const FrameMsgMeasure& measure);
// Mouse flags 0x11 set (enabled) or all cleared, for a row and its child.
void IPtEnableMouse(uint32_t frameId, bool enabled);

// The member rows' children and their placement.
constexpr uint32_t PT_ROW_CHILD_STYLES = 0x300;
constexpr uint32_t PT_ROW_PLACE_FLAGS = 0x60;
constexpr uint32_t PT_ROW_MEASURE_FLAGS = 0x30;
constexpr uint32_t PT_OWN_PARTY = 0;
