// The deck builder: the floating window in which the player chooses the
// skills on the bar of the controlled character or of one of its heroes,
// from the skills that agent may use, and the secondary profession. Skills
// move by drag and drop between the window's skill list and its skill bar
// (the skill bar's rules); changes reach the server only in an outpost.
// Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Create record: the agent to edit first (0: the roster's choice).
struct DeckBuilderCreate {
    uint32_t agentId;
};

// Children of the window.
enum : uint32_t {
    DECK_BUILDER_CHILD_ATTRIBUTES = 0,
    DECK_BUILDER_CHILD_PROFESSIONS = 1,
    DECK_BUILDER_CHILD_CONTROL = 2,
    DECK_BUILDER_CHILD_TITLE = 3,
    DECK_BUILDER_CHILD_ROSTER = 4,
    DECK_BUILDER_CHILD_SKILLS = 5,
    DECK_BUILDER_CHILD_AGENT_CONTROL = 6,
};
// Children of the attribute panel.
enum : uint32_t {
    DECK_BUILDER_ATTRIB_CHILD_LIST = 0,
    DECK_BUILDER_ATTRIB_CHILD_TOGGLE = 1,
};
// Children of the skill panel.
enum : uint32_t {
    DECK_BUILDER_SKILLS_CHILD_TOGGLE = 0,
    DECK_BUILDER_SKILLS_CHILD_DESCRIPTIONS = 1,
    DECK_BUILDER_SKILLS_CHILD_BAR = 2,
    DECK_BUILDER_SKILLS_CHILD_LIST = 3,
    DECK_BUILDER_SKILLS_CHILD_EMPTY_NOTE = 4,
    DECK_BUILDER_SKILLS_CHILD_OUTSIDE_NOTE = 5,
};

// Messages of the panels: the agent (param: the agent id as a value).
constexpr uint32_t DECK_BUILDER_MSG_SET_AGENT = 70;

// Preferences: the attribute list shown (flag 11), the skill list shown
// instead of the descriptions (flag 12), the sealed-deck seed and count
// (values 34, 35) and its five options (flags 73..77).
enum : uint32_t {
    DECK_BUILDER_PREF_FLAG_ATTRIBUTES = 11,
    DECK_BUILDER_PREF_FLAG_LIST = 12,
    DECK_BUILDER_PREF_FLAG_ATTRIB_HINT = 49,
    DECK_BUILDER_PREF_FLAG_SEALED_FIRST = 73,
    DECK_BUILDER_PREF_VALUE_SEALED_SEED = 34,
    DECK_BUILDER_PREF_VALUE_SEALED_COUNT = 35,
};

// UI messages: the sealed deck's seed ({seed}), its parameters ({seed,
// count, five option flags, show-all}).
enum : uint32_t {
    DECK_BUILDER_UI_SEALED_SEED = 0x10000061,
    DECK_BUILDER_UI_SEALED_PARAMS = 0x1000018F,
};

int DeckBuilderProc(const FrameMsgHdr* hdr, void* param, void* out);
int DeckBuilderAttributesProc(const FrameMsgHdr* hdr, void* param, void* out);
int DeckBuilderSkillPanelProc(const FrameMsgHdr* hdr, void* param, void* out);
int DeckBuilderDescriptionsProc(const FrameMsgHdr* hdr, void* param, void* out);
