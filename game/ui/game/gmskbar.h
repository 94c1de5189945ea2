// The skill bar: the eight skill slots of one agent's bar as the character
// client holds them, with their hot-key labels, clicks that use, toggle or
// drag the skills, and drops that place and swap skills. One procedure for
// three owners, told apart by the bar's styles: the game view's HUD bar of
// the controlled character, a hero panel's bar and the deck builder's bar.
// Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Styles of the bar (the first three are copied to each slot).
enum : uint32_t {
    SKILL_BAR_STYLE_TIP_ALWAYS = 0x1000,           // tooltips even when preference 52 hides them
    SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON = 0x2000,  // a click asks for the deck builder; darkened; one hover
    SKILL_BAR_STYLE_USE = 0x4000,                   // clicks use skills; hot-key labels
    SKILL_BAR_STYLE_BACKGROUND = 0x8000,            // paints its background art
    SKILL_BAR_STYLE_ONE_ROW = 0x10000,              // always one row of eight
    SKILL_BAR_SLOT_STYLES = 0x7000,
};

// Bar messages: the size of slot 0 (out FrameSize*), the agent (param: id
// as a value).
enum : uint32_t {
    SKILL_BAR_MSG_GET_ICON_DIMS = 70,
    SKILL_BAR_MSG_SET_AGENT = 71,
};
// Slot messages: the agent (param: id as a value), the bar's mode (param:
// const SkillSlotMode*).
enum : uint32_t {
    SKILL_SLOT_MSG_SET_AGENT = 70,
    SKILL_SLOT_MSG_SET_MODE = 71,
};
struct SkillSlotMode {
    uint32_t modeEdge;  // below MODE_EDGES
    uint32_t modeType;  // below MODE_TYPES
};
// The bar's edge of its parent (0 bottom, 1 left, 2 right, 3 top) and
// whether its skills may change (0 locked, 1 unlocked: an outpost).
constexpr uint32_t MODE_EDGES = 4;
constexpr uint32_t MODE_TYPES = 2;

// Children of a slot.
enum : uint32_t {
    SKILL_SLOT_CHILD_DARKENER = 0,
    SKILL_SLOT_CHILD_IMAGE = 2,
};

// The drag of a skill (drag type MOUSE_OP_DRAG_SKILL).
constexpr uint32_t MOUSE_OP_DRAG_SKILL = 8;
struct MouseOpDragSkill {
    uint32_t skillId;
    uint32_t agentId;
    uint32_t hotKeyIndex;  // the source slot; SKILL_BAR_FROM_OUTSIDE from a skill list
};
static_assert(sizeof(MouseOpDragSkill) == 3 * sizeof(uint32_t));
constexpr uint32_t SKILL_BAR_FROM_OUTSIDE = 8;
// Drop results a slot's drag reads: accepted, and taken off the bar (the
// deck builder's answer, which empties the source slot).
enum : uint32_t {
    SKILL_BAR_DROP_ACCEPTED = 3,
    SKILL_BAR_DROP_REMOVED = 5,
};

// The UI messages the slots post and answer (beside the character
// client's skill messages).
enum : uint32_t {
    SKILL_BAR_UI_DARKEN = 0x1000018B,         // agent or 0 as a value
    SKILL_BAR_UI_DECK_AGENT = 0x1000018C,     // out: uint32_t agent the deck builder edits
    SKILL_BAR_UI_OPEN_DECK = 0x1000018D,      // the slot's agent as a value
    SKILL_BAR_UI_HINT = 0x1000019A,           // hint code as a value; 6 + slot flashes the slot
    SKILL_BAR_UI_SUPPRESSED = 0x1000019B,     // out: uint32_t non-zero while the game view's actions are held
};

// The columns, rows and slot size of a bar of that size and styles.
struct SkillBarGrid {
    uint32_t columns;
    uint32_t rows;
    float size;
};
SkillBarGrid SkillBarComputeGrid(float width, float height, uint32_t styles);

int SkillBarProc(const FrameMsgHdr* hdr, void* param, void* out);
int SkillSlotProc(const FrameMsgHdr* hdr, void* param, void* out);
