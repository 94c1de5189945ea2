// The equipment doll and the agent doll: a character drawn in a small scene
// of its own inside a frame. The doll (GmDollProc) shows a player composite
// made from an appearance word and nine equipment items, or a monster
// composite given whole, lit by two lights over an optional background
// sphere, seen by a camera that orbits it; the mouse turns it and zooms it
// toward named camera presets. The agent doll (GmAgentDollProc) keeps a doll
// showing one agent of the world and takes items and storage gold dropped on
// it. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/composite/composite.h"

// ---------------------------------------------------------------------------
// Doll.

// Frame styles of the doll.
enum : uint32_t {
    DOLL_STYLE_BACKGROUND = 0x1000,  // draws the background sphere (message 72 needs it)
    DOLL_STYLE_OPTION = 0x2000,      // handed to the player composite
    DOLL_STYLE_AGENT = 0x4000,       // scaled to a height of 72, default camera distance 34
    DOLL_STYLE_CLEAR = 0x8000,       // clears the scene and draws the background on its own
    DOLL_STYLE_KIND_ALT = 0x10000,   // player composite of kind 7 instead of 6
    DOLL_STYLE_NO_EQUIP = 0x20000,   // equipment messages are ignored
};

constexpr uint32_t DOLL_EQUIP_SLOTS = 9;
constexpr uint32_t DOLL_CAMERA_PRESETS = 14;
constexpr uint32_t DOLL_CAMERA_NONE = 14;  // the camera mode with no preset
constexpr uint32_t DOLL_TEAM_COLOR_WORDS = 7;
// Composite item ids of message 83 stop below this.
constexpr uint32_t DOLL_COMPOSITE_ITEM_LIMIT = 3803;

// Doll flags (message 81).
enum : uint32_t {
    DOLL_FLAG_OWN_COLORS = 0x1,  // the composite keeps its own colours
    DOLL_FLAG_HIDE_HEAD = 0x2,   // equip slot 4 shows nothing
    DOLL_FLAG_HIDE_SLOT7 = 0x4,
    DOLL_FLAG_HIDE_SLOT8 = 0x8,
};

enum : uint32_t {
    GM_DOLL_MSG_START_DELAY = FRAME_MSG_EX + 0,   // param: const float* seconds
    GM_DOLL_MSG_APPEARANCE = FRAME_MSG_EX + 1,    // param: the appearance word
    GM_DOLL_MSG_BACKGROUND = FRAME_MSG_EX + 2,    // param: const GmDollBackgroundColor*
    GM_DOLL_MSG_PART_MASK = FRAME_MSG_EX + 3,     // param: the parts hidden
    GM_DOLL_MSG_MONSTER = FRAME_MSG_EX + 4,       // param: const HComposite* (the doll takes a reference)
    GM_DOLL_MSG_MONSTER_NARROW = FRAME_MSG_EX + 5,  // as GM_DOLL_MSG_MONSTER; the doll becomes narrow
    GM_DOLL_MSG_EQUIP = FRAME_MSG_EX + 6,         // param: const GmDollEquip*
    GM_DOLL_MSG_MOUSE = FRAME_MSG_EX + 7,         // param: const GmDollMouse*
    GM_DOLL_MSG_FADE = FRAME_MSG_EX + 8,          // param: const float* (0..1)
    GM_DOLL_MSG_TEAM_COLORS = FRAME_MSG_EX + 9,   // param: const uint32_t[7] or null (copied)
    GM_DOLL_MSG_TEAM_COLOR_ID = FRAME_MSG_EX + 10,  // param: the team colour id
    GM_DOLL_MSG_FLAGS = FRAME_MSG_EX + 11,        // param: const GmDollFlags*
    GM_DOLL_MSG_CAMERA = FRAME_MSG_EX + 12,       // param: const GmDollCamera*
    GM_DOLL_MSG_ITEM_MODEL = FRAME_MSG_EX + 13,   // param: const GmDollItemModel*
    GM_DOLL_MSG_LAST = GM_DOLL_MSG_ITEM_MODEL,
};

// Notifications to the parent: a button went down (param: the mouse
// record), the mouse hovers (param: the mouse record).
enum : uint32_t {
    GM_DOLL_NOTIFY_MOUSE_DOWN = 6,
    GM_DOLL_NOTIFY_HOVER = 7,
};

struct GmDollBackgroundColor {
    uint32_t color;  // ARGB; the alpha byte is not used
    uint32_t immediate;
};
struct GmDollEquip {
    uint32_t itemId;
    uint32_t slot;  // < DOLL_EQUIP_SLOTS
    uint32_t dye;
};
struct GmDollMouse {
    uint32_t rotateEnabled;
    uint32_t showCursor;
    uint32_t cameraMode;
};
struct GmDollFlags {
    uint32_t mask;
    uint32_t value;
};
struct GmDollCamera {
    uint32_t mode;  // < DOLL_CAMERA_PRESETS, or DOLL_CAMERA_NONE
    uint32_t immediate;
};
struct GmDollItemModel {
    uint32_t compositeId;  // ignored from DOLL_COMPOSITE_ITEM_LIMIT on
    uint32_t option;       // non-zero: the item carries its own dye
    uint32_t color;
};

int GmDollProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Agent doll.

enum : uint32_t {
    AGENT_DOLL_STYLE_ENABLE_BACKGROUND = 0x1000,  // required by GM_AGENT_DOLL_MSG_BACKGROUND
    AGENT_DOLL_STYLE_HIGHLIGHT = 0x2000,          // a highlight child
    AGENT_DOLL_STYLE_NAME_TIP = 0x4000,           // the agent's name as tool tip
};

// Child codes of the agent doll.
enum : uint32_t {
    GM_AGENT_DOLL_CHILD_DOLL = 1,
    GM_AGENT_DOLL_CHILD_OVERLAY = 2,
    GM_AGENT_DOLL_CHILD_HIGHLIGHT = 3,
};

constexpr uint32_t DOLL_MSG_EX = GM_DOLL_MSG_LAST + 1;
enum : uint32_t {
    GM_AGENT_DOLL_MSG_AGENT = DOLL_MSG_EX + 0,        // param: agent id (0: none)
    GM_AGENT_DOLL_MSG_BACKGROUND = DOLL_MSG_EX + 1,   // param: const GmDollBackgroundColor*
    GM_AGENT_DOLL_MSG_MARK_A = DOLL_MSG_EX + 2,       // param: on / off
    GM_AGENT_DOLL_MSG_MARK_B = DOLL_MSG_EX + 3,       // param: on / off
    GM_AGENT_DOLL_MSG_MOUSE = DOLL_MSG_EX + 4,        // param: const GmDollMouse*
    GM_AGENT_DOLL_MSG_TEAM_COLORS = DOLL_MSG_EX + 5,  // param: const uint32_t[7] or null (copied)
    GM_AGENT_DOLL_MSG_CAMERA = DOLL_MSG_EX + 6,       // param: const GmDollCamera*
};

// Notifications of the agent doll to its parent: the doll's button down and
// hover, with the mouse record.
enum : uint32_t {
    GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN = 8,
    GM_AGENT_DOLL_NOTIFY_HOVER = 9,
};

// The UI message an accepted item dropped on an agent doll sends:
// {item id, agent id}.
constexpr uint32_t GM_AGENT_DOLL_MSG_ITEM_DROPPED = 0x1000019D;

// Drag types the agent doll takes, and its answers.
enum : uint32_t {
    GM_AGENT_DOLL_DRAG_STORAGE_GOLD = 4,
    GM_AGENT_DOLL_DRAG_ITEM = 5,
    GM_AGENT_DOLL_DROP_GOLD = 5,
    GM_AGENT_DOLL_DROP_ITEM = 6,
};

int GmAgentDollProc(const FrameMsgHdr* hdr, void* param, void* out);
