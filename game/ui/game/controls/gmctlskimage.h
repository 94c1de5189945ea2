// The skill image: the square picture of one skill that every skill display
// of the client shows (skill bar, effect displays, lists, cards, trainers).
// It draws the skill's icon inside a frame whose cell follows the skill, and
// lays up to fifteen small effect frames over it (recharge sweep, adrenaline
// blink, duration bar, clock sweep, key label, highlights, requirement
// indicators, download placeholder, capture animation). Its owner feeds it
// through the program messages below; the image decides by itself which
// overlays show together and whether the watched agent meets the skill's
// requirements. All images share one icon texture cache, which the game's
// top frame holds while it exists. Game thread only.
//
// Broken contracts (a skill id past the table, a key past KEYS, a missing
// out record) are fatal assertions; owners check server values first.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

struct GmCtlTextureCache;

// Styles given at FrameCreate.
enum : uint32_t {
    // The frame cell and the duration-bar colour follow the skill's type.
    GM_CTL_SKILL_IMAGE_STYLE_TYPED_FRAME = 0x1000,
    // Only failed requirements are shown; the image follows the target, the
    // combo states and the equipped weapon.
    GM_CTL_SKILL_IMAGE_STYLE_WARN_ON_FAILED_REQUIREMENTS = 0x2000,
};

// Program messages; "show" messages create their overlay for a non-zero
// param and destroy it for zero.
enum : uint32_t {
    GM_CTL_SKILL_IMAGE_MSG_CAPTURE = 70,                // none: a new capture animation (3 s)
    GM_CTL_SKILL_IMAGE_MSG_GET_MODEL = 71,              // out: GmCtlSkillImageModel (the caller closes the model)
    GM_CTL_SKILL_IMAGE_MSG_SET_AGENT = 72,              // param: the agent id as a value
    GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE = 73,           // param: const GmCtlSkillImageRecharge* or null
    GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER = 74,   // param: const float* seconds (not null)
    GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK = 75,              // show
    GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED = 76,        // param: bool as a value
    GM_CTL_SKILL_IMAGE_MSG_SET_DURATION = 77,           // param: const GmCtlSkillImageTimes* or null
    GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE = 78,        // show
    GM_CTL_SKILL_IMAGE_MSG_SHOW_OUTLINE = 79,           // show
    GM_CTL_SKILL_IMAGE_MSG_SET_KEY = 80,                // param: key code <= KEYS as a value; KEYS: none
    GM_CTL_SKILL_IMAGE_MSG_SET_HOVER = 81,              // show
    GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE = 82,            // show
    GM_CTL_SKILL_IMAGE_MSG_SHOW_ALT_MARK = 83,          // show
    GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK = 84,              // param: const GmCtlSkillImageTimes* or null
    GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET = 85,        // show
    GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_HIGHLIGHT = 86,     // param: bool as a value
    GM_CTL_SKILL_IMAGE_MSG_SET_SKILL = 87,              // param: skill id < CONST_SKILLS as a value; 0 empty
};

struct GmCtlSkillImageModel {
    HGrModel model;
    float x0, y0, x1, y1;
};
// Recharge in milliseconds or any unit: current >= total removes the sweep.
struct GmCtlSkillImageRecharge {
    uint32_t current;
    uint32_t total;
};
// Seconds left of a duration or a clock, and its whole length.
struct GmCtlSkillImageTimes {
    float remaining;
    float total;
};

// The effect children: child code, depth layer and what makes each.
enum : uint32_t {
    GM_CTL_SKILL_IMAGE_CHILD_MARK = 0,
    GM_CTL_SKILL_IMAGE_CHILD_RECHARGE = 1,
    GM_CTL_SKILL_IMAGE_CHILD_CAPTURE = 2,
    GM_CTL_SKILL_IMAGE_CHILD_DURATION = 3,
    GM_CTL_SKILL_IMAGE_CHILD_UNAVAILABLE = 4,
    GM_CTL_SKILL_IMAGE_CHILD_OUTLINE = 5,
    GM_CTL_SKILL_IMAGE_CHILD_KEY = 6,
    GM_CTL_SKILL_IMAGE_CHILD_DOWNLOAD = 7,
    GM_CTL_SKILL_IMAGE_CHILD_HOVER = 8,
    GM_CTL_SKILL_IMAGE_CHILD_ACTIVE = 9,
    GM_CTL_SKILL_IMAGE_CHILD_ALT_MARK = 10,
    GM_CTL_SKILL_IMAGE_CHILD_IDLE = 11,
    GM_CTL_SKILL_IMAGE_CHILD_CLOCK = 12,
    GM_CTL_SKILL_IMAGE_CHILD_REQUIREMENTS = 13,
    GM_CTL_SKILL_IMAGE_CHILD_DROP_TARGET = 14,
    GM_CTL_SKILL_IMAGE_CHILDREN = 15,
};

// The UI messages a WARN image follows (besides the item client's equip
// messages, game/item/itemcli.h).
enum : uint32_t {
    UI_MSG_AGENT_CHAR_FLAGS = 0x10000009,   // {agent id, flags, changed bits}
    UI_MSG_AGENT_COMBO_STATE = 0x1000000A,  // {agent id, combo state}
    UI_MSG_TARGET_CHANGED = 0x10000020,     // {target agent id, ...}
};

int GmCtlSkImageProc(const FrameMsgHdr* hdr, void* param, void* out);

// How many icons the cache keeps when a map is left.
constexpr uint32_t SKILL_IMAGE_ICONS_KEPT = 100;

// Adds one user of the shared icon cache; the first creates it.
void SkillImageCacheAcquire();
// Removes one user; the last destroys the cache, which must then hold no
// referenced icon.
void SkillImageCacheRelease();
// Frees the least recently shown unreferenced icons down to
// SKILL_IMAGE_ICONS_KEPT.
void SkillImageCacheTrim();
// Starts loading the icons of `count` archive file ids without taking a
// reference (a map's manifest names the skill icons it brought). A file id
// of 0 names no file and is skipped with a log line.
void SkillImagePrefetchIcons(uint32_t count, const uint32_t* iconFileIdFirst);
// The shared cache while it has a user, else null.
GmCtlTextureCache* SkillImageIconCache();

// One quad of `material` over rect (y up) showing the texture rectangle at
// texPos of size texSize (v grows downward); the caller owns the model.
HGrModel SkillImageBuildQuadModel(const FrameRect& rect, HGrMaterial material, FramePoint texPos,
                                  FramePoint texSize);
