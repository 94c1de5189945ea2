// The skill-list context: which groups of the skill lists stand open or
// closed, per user (the controlled character, user 0, or one of its heroes,
// hero id + 1), per owner kind (pref type) and per sort method. It also
// opens the attribute groups of the deck builder sorted by attribute while
// the attribute has a rank and closes them at rank 0. Every change is
// broadcast as UI_MSG_SKILL_LIST_GROUP_EXPANDED so that every open list of
// that user, owner kind and sort method follows it. One process-wide
// instance, in memory only; the game-UI context's reset empties it. Game
// thread only.
#pragma once

#include <cstdint>

enum : uint32_t {
    GM_CTL_SKILL_LIST_PREF_TYPES = 5,  // owner kinds 0..4; 5 has no remembered state
    GM_CTL_SKILL_LIST_PREF_TYPE_DECK = 1,
    GM_CTL_SKILL_LIST_PREF_TYPE_NONE = 5,
    SKILL_LIST_SORT_METHODS = 8,
    SKILL_LIST_SORT_ATTRIBUTE = 0,
    SKILL_LIST_ATTRIBUTE_GROUP_KEY_LAST = 50,  // group keys 0..50 are attributes
};

// Broadcast on every change of a remembered state.
constexpr uint32_t UI_MSG_SKILL_LIST_GROUP_EXPANDED = 0x100001B3;
struct SkillListGroupExpandedMsg {
    uint32_t agent;
    uint32_t prefType;
    uint32_t sortMethod;
    uint32_t groupKey;
    uint32_t expanded;
};

namespace SkillListContext {
constexpr uint32_t SKILL_LIST_USERS = 39;
}

// Whether a group key names an attribute (the deck builder's attribute
// groups, closed by default).
bool SkillListIsAttributeGroupKey(uint32_t groupKey);
// The user index of an agent: 0 for the controlled character, hero id + 1
// for an active hero, SkillListContext::SKILL_LIST_USERS for any other.
uint32_t SkillListContextUserIndex(uint32_t agent);

// 1 when the group stands open. Agent 0 and pref type 5 are always open.
// An agent that is no user and keys out of range are fatal.
uint32_t SkillListContextGetExpanded(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey);
// Inverts the group's state (the player clicked its header) and broadcasts
// the new one. The same contracts.
void SkillListContextToggleExpanded(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey);

// Takes every attribute rank of the agent (attributes 50 down to 0). The
// agent must be a user (fatal otherwise).
void SkillListContextRefreshAgent(uint32_t agent);
// An attribute of agent changed or went away: agents that are no user are
// ignored.
void SkillListContextOnAttribute(uint32_t agent, uint32_t attribute);
// The party client's hero announcement {party, pointer to {agent, owner
// player id}}: a hero of the own player is refreshed; one the character
// client does not know yet is ignored (its attributes come later).
void SkillListContextOnAgentRecord(const void* payload);
// The controlled character and every active hero, at the start of a map.
void SkillListContextRefreshAll();
// Forgets every remembered state and attribute rank.
void SkillListContextReset();

// The number of remembered states of a user (tests).
uint32_t ISkillListContextNodeCount(uint32_t user);
