// Progress bar skins: four game looks of the engine progress bar
// (CtlProgressProc is their base). Each answers the bar's draw request
// (CTL_PROGRESS_MSG_DRAW) and change mask (CTL_PROGRESS_MSG_REDRAW) and
// keeps an instance of its own. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

constexpr uint32_t UI_CTL_PROGRESS_ACTION_SKINS = 4;  // skins 0-3; 4 = none
constexpr uint32_t UI_CTL_PROGRESS_STAT_SKINS = 9;    // skins 0-9
constexpr uint32_t UI_CTL_PROGRESS_COLOR_IDS = 8;     // colour ids 0-7; 8 = none

// Skill and action progress.
enum : uint32_t {
    UI_CTL_PROGRESS_ACTION_MSG_FLASH = 80,        // flash of the first kind
    UI_CTL_PROGRESS_ACTION_MSG_FLASH_OTHER = 81,  // flash of the second kind
    UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN = 82,     // param: the skin 0-4 as a value
};
int UiCtlProgressActionProc(const FrameMsgHdr* hdr, void* param, void* out);

// Mission progress.
enum : uint32_t {
    UI_CTL_PROGRESS_MISSION_MSG_SET_BORDER_COLOR = 80,  // param: const uint32_t* ARGB
    UI_CTL_PROGRESS_MISSION_MSG_SET_FILL_COLOR = 81,    // param: const uint32_t* ARGB
    UI_CTL_PROGRESS_MISSION_MSG_SET_RATE = 82,          // param: the int32_t arrow count as a value
};
int UiCtlProgressMissionProc(const FrameMsgHdr* hdr, void* param, void* out);

// Effect durations.
enum : uint32_t {
    UI_CTL_PROGRESS_EFFECT_MSG_FLASH = 80,
    UI_CTL_PROGRESS_EFFECT_MSG_SET_COLOR = 81,  // param: const uint32_t* ARGB
};
int UiCtlProgressEffectProc(const FrameMsgHdr* hdr, void* param, void* out);

// Experience, faction, title and other stat bars, team-coloured health.
enum : uint32_t {
    UI_CTL_PROGRESS_STAT_STYLE_TEXT_ALWAYS = 0x8000,  // the text however low the bar, on a wide strip
    UI_CTL_PROGRESS_STAT_STYLE_WIDE_FRAME = 0x10000,  // the wide frame art; no insets
    UI_CTL_PROGRESS_STAT_STYLE_NO_FADE = 0x20000,     // no fade between looks; flag byte 60 on the fills
};
enum : uint32_t {
    UI_CTL_PROGRESS_STAT_MSG_SET_OVERLAY_1 = 80,  // param: non-zero sets overlay bit 1, zero clears it
    UI_CTL_PROGRESS_STAT_MSG_SET_MARKER = 81,     // param: the uint32_t marker value (-1: none)
    UI_CTL_PROGRESS_STAT_MSG_SET_RATE = 82,       // param: the int32_t arrow count as a value
    UI_CTL_PROGRESS_STAT_MSG_SET_OVERLAY_2 = 83,  // overlay bit 2 likewise
    UI_CTL_PROGRESS_STAT_MSG_SET_SKIN = 84,       // param: the skin 0-9 as a value
    UI_CTL_PROGRESS_STAT_MSG_SET_COLOR_ID = 85,   // param: the colour id 0-8 as a value; callers map ids above 7 to 7
};
int UiCtlProgressStatProc(const FrameMsgHdr* hdr, void* param, void* out);
