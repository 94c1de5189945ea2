// The skill progress control: the activation bar of one skill use, the
// skill's image beside a bar that fills while the skill is being activated,
// with glows that flash when the activation stops or finishes. With
// GM_CTL_SKILL_PROGRESS_STYLE_NO_IMAGE it is a bar alone, without image or
// glows. Notifies its parent 7 {param, out} for a mouse press on a child and
// 6 when the bar reports 6. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    GM_CTL_SKILL_PROGRESS_STYLE_NO_IMAGE = 0x1000,
};

enum : uint32_t {
    GM_CTL_SKILL_PROGRESS_MSG_STOP = 70,       // none: the stop glow; the bar's stop look
    GM_CTL_SKILL_PROGRESS_MSG_STOP_FULL = 71,  // none: as STOP, with a full bar
    GM_CTL_SKILL_PROGRESS_MSG_FINISH = 72,     // none: the bar stops where it is and flashes
    GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL = 73,  // out: uint32_t skill id (required)
    GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL = 74,  // param: skill id < CONST_SKILLS as a value
    GM_CTL_SKILL_PROGRESS_MSG_START = 75,      // param: const float* seconds of the activation
};

// The children.
enum : uint32_t {
    GM_CTL_SKILL_PROGRESS_CHILD_IMAGE = 0,
    GM_CTL_SKILL_PROGRESS_CHILD_STOP_GLOW = 1,
    GM_CTL_SKILL_PROGRESS_CHILD_FINISH_GLOW = 2,
    GM_CTL_SKILL_PROGRESS_CHILD_FINISH_GLOW_2 = 3,
    GM_CTL_SKILL_PROGRESS_CHILD_BAR = 4,
};

// The create record of a glow (required): a nine-slice of the art over the
// frame that fades in to its peak and, unless fadeOutSeconds is +infinity,
// out again.
struct SkillProgressGlowParams {
    const wchar_t* artworkStaticFilename;
    uint32_t artWidth, artHeight;
    float x0, y0, x1, y1;  // border insets
    float fadeInSeconds;
    float peakOpacity;
    float fadeOutSeconds;
};

int GmCtlSkProgressProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkProgressGlowProc(const FrameMsgHdr* hdr, void* param, void* out);

// The bar's maximum for an activation of `seconds` (filled at 1000 units a
// second); an activation time that is no finite positive number gives 0.
uint32_t SkillProgressMaximum(float seconds);
