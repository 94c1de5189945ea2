// World actions: what the player's click, double click, target key or
// action-list entry does to an agent (attack, move to, talk, pick up, trade,
// use a gadget), decided from the agent's view type and character kind and
// handed to the character client. The selection decision itself is the game
// view's (GmViewSelect). Game thread only.
#pragma once

#include <cstdint>

// Selection flags of GmViewSelect and of UI messages 0x100000B1/B2: a single
// click is exactly DUE_TO_CLICK, a double click both bits, 0 a key or
// another window.
enum : uint32_t {
    GM_SELECT_DBL_CLICK = 0x1,
    GM_SELECT_DUE_TO_CLICK = 0x2,
    GM_SELECT_NO_INTERACT = 0x4,
};

// World actions (core actions 24..29).
enum : uint32_t {
    GM_WORLD_ATTACK,
    GM_WORLD_MOVE_TO,
    GM_WORLD_TALK,
    GM_WORLD_PICK_UP,
    GM_WORLD_TRADE,
    GM_WORLD_USE_GADGET,
    GM_WORLD_ACTIONS,
    GM_WORLD_NONE = GM_WORLD_ACTIONS,
};

// Core actions: 3 calls the agent, 24..29 are the world actions; the other
// numbers below 31 exist but no client acts on them.
enum : uint32_t {
    GM_CORE_ACTION_CALL = 3,
    GM_CORE_ACTION_WORLD_FIRST = 24,
    GM_CORE_ACTION_WORLD_TERM = 30,
    GM_CORE_ACTIONS = 31,
};

// The UI messages of a world action.
enum : uint32_t {
    GM_MSG_SELECT_AGENT = 0x100000B1,   // {flags, agent}
    GM_MSG_SELECT_PLAYER = 0x100000B2,  // {flags, player}
    GM_MSG_HINT = 0x100000DF,           // {0x10000000, text, 0, ms, kind}
    GM_MSG_TRADE_AGENT = 0x100001A0,    // {agent}
};

// The selection decision: acts on the agent (forceMove turns attack, talk,
// pick up and gadget use into move to) or, with the call modifier held,
// calls it. Fatal for FLAG_NO_INTERACT and for a double click that is no
// click.
void GmViewSelect(uint32_t agentId, bool forceMove, uint32_t selectFlags);
// Selects the agent and asks the server to focus the player or the agent
// where the player may.
void GmViewSelectPlayer(uint32_t agentId, uint32_t playerId);
bool GmViewCanFocusPlayer(uint32_t playerId);
bool GmViewCanFocusAgent(uint32_t agentId);

// The default world action on a valid agent (fatal for an invalid one).
uint32_t GmCoreDefaultAction(uint32_t agentId);
// The world actions the player may take on a valid agent: bit n = action n.
uint32_t GmCoreActionMask(uint32_t agentId);
// Performs a world action on a valid agent (fatal past GM_WORLD_ACTIONS).
void GmCoreWorldAction(uint32_t action, uint32_t agentId, bool singleClick);
// The core actions of a target in the order an action list shows them: the
// default first, then 0, 3, 5, 1, 2, 4 as the mask has them, then the call.
// Returns the count (at most GM_CORE_ACTIONS); 0 for an invalid target or an
// observer.
uint32_t GmCoreBuildActions(uint32_t agentId, uint32_t actions[GM_CORE_ACTIONS]);
// Runs a core action of the list (fatal for one no client acts on).
void GmCoreRunAction(uint32_t agentId, uint32_t action);
// The controlled character carries no bundle and holds a weapon that attacks.
bool GmCoreCanAttack();
// The action-key modifier (148) held by a player.
bool GmCoreIsCallHeld();
