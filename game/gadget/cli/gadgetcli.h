// The gadget client: the gadget table that the game server sends, the
// records of the gadget agents for the agent view, and the gadget messages
// (262 to 276 of protocol 0), which also switch the state, colour, animation,
// path blocking and sight of the world map's props. Its context lives in
// property slot PROP_SLOT_GADGET. Game thread only.
#pragma once

#include <cstdint>

#include "engine/agent/agent.h"
#include "engine/gr/gr.h"

struct MsgRecvRow;

enum : uint32_t {
    VH_AGENTDEF_GADGET = 2,      // gadget agents: a record each
    GADGET_AGENT_DEF_PLAIN = 3,  // agents of definition 3: no record
    GADGET_RECV_FIRST = 262,
    GADGET_RECV_ROWS = 15,
    GADGET_ID_MAX = 0xFFFF,           // the highest gadget id the table grows to
    GADGET_ROW_FLAG_NO_VIEW = 1,      // gadgets of the row have no agent view
    GADGET_PROP_KEYS = 26,            // prop animation keys (message 269)
    GADGET_TEAM_MAX = 7,              // team colours of message 270
    GADGET_PENDING_TEXT_MAX = 4096,   // units of the pending text (266)
};

// UI messages of the gadget client.
enum : uint32_t {
    GADGET_MSG_RECORD_A1 = 0x100000A1,  // from the character client (message 265)
    GADGET_MSG_TEXT = 0x100000A2,       // GadgetMsgText {0, value, text}
    GADGET_MSG_PENDING = 0x100000A4,    // GadgetMsgText {0, value, pending text or null}
};

struct GadgetMsgText {
    uint32_t zero;  // 0: the gadget client sent it (the character client sends 1)
    uint32_t value;
    const wchar_t* text;
};

// A row of the gadget table.
struct GadgetRow {
    uint32_t firstValue;
    uint32_t flags;  // GADGET_ROW_FLAG_*
    uint32_t byteValue;
    wchar_t* name;  // owned; null when none
};

// The record of an agent of the gadget definition.
struct GadgetRecord {
    uint32_t agent;
    uint32_t flags;  // the row's flags at creation
    uint32_t gadgetId;
    uint32_t stateFlags;
    wchar_t* name;  // owned; null: the row's name
};

// The prop animation keys by the index of message 269 (key 0 is none).
extern const uint32_t GADGET_PROP_KEY[GADGET_PROP_KEYS];

// The row of a gadget id (asserts the id is inside the table).
const GadgetRow* GadgetCliGetRow(uint32_t gadgetId);
// Rows in the table.
uint32_t GadgetCliGetRowCount();
// Forgets the gadget table of the map the client leaves and the pending
// text: the rows and their names are freed. Called with the character
// client's reset when the game connection ends or the client leaves a map.
void GadgetCliReset();
// The name of a gadget agent (asserts "result" and "agentDef ==
// VH_AGENTDEF_GADGET"): the record's own name when set, else the row's.
const wchar_t* GadgetCliAgentGetName(uint32_t agent);

// The channel's receive rows, in id order from GADGET_RECV_FIRST.
const MsgRecvRow* GadgetCliGetRecvRows(unsigned* count);

// The painter of team textures that message 271 hands to the map: user is
// the team token, withCape whether the prop's slot takes the cape.
void GadgetCliPaintTeamTexture(HGrTexture texture, void* user, bool withCape);

// The class factories of definitions 2 and 3 (registered with the agent
// simulation by the context's creator).
void GadgetCliAgentFactory(uint32_t agent, uint32_t userValue, uint32_t serverData,
                           AgentNotifyFunc* func, void** object, float visibilityRadius[3],
                           uint32_t visibilityDefMask[3]);
void GadgetCliPlainFactory(uint32_t agent, uint32_t userValue, uint32_t serverData,
                           AgentNotifyFunc* func, void** object, float visibilityRadius[3],
                           uint32_t visibilityDefMask[3]);

// Replaces what the gadget client calls around it (each null member: the
// real call): the UI broadcast, the agent lookup and the map's prop switches.
struct GadgetCliHooks {
    void (*broadcast)(uint32_t code, const void* payload);
    int (*getDef)(uint32_t agent, uint32_t* agentDef, void** object);
    void (*setPropState)(uint32_t prop, uint32_t value);
    void (*setPropStateTimed)(uint32_t prop, uint32_t sequence, uint32_t flags);
    void (*setPropColor)(uint32_t prop, const float color[5]);
    void (*setPropAnimation)(uint32_t prop, void (*painter)(HGrTexture, void*, bool), void* user);
    void (*setPathMapFlag)(uint32_t prop, uint32_t layer, bool open);
    void (*setSightState)(uint32_t prop, uint32_t state);
    // The team painter's colour change (GrTextureAdjustColor).
    void (*adjustColor)(HGrTexture texture, const float color[5]);
};
void GadgetCliSetHooks(const GadgetCliHooks* hooks);
