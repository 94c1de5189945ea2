// A row of small icons beside an agent's name or health bar: four condition
// dots that mirror bits of the agent's character flags and one combo dot
// for its combo state. The row follows its agent through two UI messages and
// measures itself to the dots shown. Game thread only.
#pragma once

#include <cstdint>

struct FrameMsgHdr;

enum : uint32_t {
    GM_AGENT_STATUS_DOT_MSG_SET_AGENT = 70,  // param: the agent id as a value (0: none)

    GM_AGENT_STATUS_DOT_CHILD_COMBO = 0,  // the combo dot; 1 to 4 the condition dots
    GM_AGENT_STATUS_DOT_CHILDREN = 5,

    // UI messages the row follows.
    GM_AGENT_STATUS_DOT_UI_CHAR_FLAGS = 0x10000009,  // GmAgentCharFlagsMsg
    GM_AGENT_STATUS_DOT_UI_COMBO = 0x1000000A,       // GmAgentComboMsg

    // The character flags that have a dot, in child order 1 to 4.
    GM_AGENT_STATUS_DOT_FLAGS = 0x8882,
    // Combo states: none, three shown, and the first value out of range.
    CHAR_COMBO_STATE_NONE = 0,
    CHAR_COMBO_STATES = 4,
};

struct GmAgentCharFlagsMsg {
    uint32_t agentId;
    uint32_t flags;
    uint32_t changedMask;
};
struct GmAgentComboMsg {
    uint32_t agentId;
    uint32_t comboState;
};

// Create parameter: a pointer to the agent id (may be absent: no agent).
int GmAgentStatusDotProc(const FrameMsgHdr* hdr, void* param, void* out);

// The agent view's answers the row asks for, replaceable for tests (null:
// the agent view).
struct GmAgentStatusDotTestHooks {
    bool (*validate)(uint32_t agentId);
    uint32_t (*type)(uint32_t agentId);
    uint32_t (*charFlags)(uint32_t agentId);
    uint32_t (*comboState)(uint32_t agentId);
};
void GmAgentStatusDotSetTestHooks(const GmAgentStatusDotTestHooks* hooks);
