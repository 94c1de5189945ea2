// Agent texts: small frames over the 3-D game view that follow one agent
// across the screen (name plates, floating texts and numbers, speech
// bubbles, party labels). Each is a child of the game view's root frame,
// made with one of the procedures below and a creation record; the texts
// that avoid one another are re-anchored and stacked upward once per drawn
// frame by AtAvoidUpdate.
//
// Game thread only, like the frame system.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// Child codes: the agent id plus the kind's base. Agent ids come from the
// server and must stay below AT_AGENT_LIMIT so that the kinds cannot meet.
enum : uint32_t {
    AT_CODE_FLOAT = 0x1000000,    // floating texts, numbers and model texts
    AT_CODE_MONOLOG = 0x2000000,  // speech bubbles
    AT_CODE_NAME = 0x3000000,     // name plates
    AT_CODE_PARTY = 0x4000000,    // party labels
    AT_AGENT_LIMIT = 0x1000000,
};

// Frame styles of a name plate.
constexpr uint32_t AT_NAME_STYLES = FRAME_STYLE_PARENT_LAYOUT;

// UI codes of the agent texts.
enum : uint32_t {
    AT_MSG_NAME_STATE = 0x10000009,   // sent to a plate: AtNameStateMsg
    AT_MSG_NAME_UPDATE = 0x1000001C,  // broadcast: AtNameMsg, for the plate of its agent
    AT_MSG_CLICKED = 0x100000B1,      // broadcast by a text: AtClickMsg
    AT_MSG_HOVER = 0x10000185,        // broadcast by a text: the agent id as param, 0 on leaving
};

// A click on a clickable text: kind AT_CLICK_DOUBLE for the second press of
// a double click, else AT_CLICK_SINGLE.
enum : uint32_t {
    AT_CLICK_SINGLE = 2,
    AT_CLICK_DOUBLE = 3,
};
struct AtClickMsg {
    uint32_t kind;
    uint32_t agentId;
};
static_assert(sizeof(AtClickMsg) == 8);

// The name record: the creation record of a plate and the record of
// AT_MSG_NAME_UPDATE. Colours apply only when their alpha byte is not 0
// (else the text style's colour stays).
struct AtNameMsg {
    uint32_t agentId;
    uint32_t background;      // non-zero: draw the background
    uint32_t clickable;       // non-zero: hit tests, clicks and hover count
    const wchar_t* name;      // coded text, required
    int32_t layer;            // depth layer among the siblings; -2 and above the darker background
    uint32_t nameColor;       // ARGB
    uint32_t nameStyle;       // text style
    uint32_t nameFlags;       // markup flags
    const wchar_t* desc;      // coded text; null or empty for none
    uint32_t descColor;       // ARGB
    uint32_t descStyle;       // text style
};

// Record of AT_MSG_NAME_STATE: a negative state shows the highlight marker.
struct AtNameStateMsg {
    uint32_t agentId;
    int32_t state;
};
static_assert(sizeof(AtNameStateMsg) == 8);

// Called by the game view when its root frame is made: the shared
// background materials, the avoid registry and the other kinds' shared
// resources. Pairs with AtShutdown ("!s_backgroundMaterial[0]").
void AtInit();
// Called when the game view's root frame goes: releases what AtInit made and
// deletes every avoiding text still registered.
void AtShutdown();
// Called by the game view once per drawn frame, after the camera and the
// agent views: re-anchors every avoiding text, hides those off screen and
// stacks overlapping ones upward. Allocates nothing. The argument (elapsed
// seconds) is not used.
void AtAvoidUpdate(float elapsed);

// Makes an agent text under `parent` with child code agentId + codeBase.
// An agent id of AT_AGENT_LIMIT or more makes nothing: a log line, and 0.
uint32_t AtCreate(uint32_t parent, uint32_t codeBase, uint32_t agentId, uint32_t styles, FrameProc proc,
                  const void* record);
// A name plate for record.agentId (AT_CODE_NAME, AT_NAME_STYLES); 0 when
// refused as above.
uint32_t AtNameCreate(uint32_t parent, const AtNameMsg& record);

// The name plate's procedure (creation parameter: const AtNameMsg*).
int AtNameProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Floating texts, numbers and model texts: they rise from the agent and end
// by themselves (AT_CODE_FLOAT, depth layer AT_FLOAT_LAYER).

constexpr int32_t AT_FLOAT_LAYER = -7;

// A plain floating text: flag non-zero rises fast (kind 0), zero slowly
// (kind 1).
struct AtFloatMsg {
    uint32_t agentId;
    uint32_t type;         // kept, not used
    const wchar_t* text;   // coded text, required
    uint32_t color;        // ARGB; the alpha byte follows the fade
    uint32_t textStyle;
    uint32_t flag;
};

// A floating number: digits with a sign, and the skill's icon beside them
// (AT_NUMBER_ICON) or the label below them (AT_NUMBER_LABEL) when skillId is
// not 0.
enum : uint32_t {
    AT_NUMBER_ICON = 1,
    AT_NUMBER_LABEL = 2,
};
struct AtNumberMsg {
    uint32_t agentId;
    uint32_t type;           // 0 damage and healing, 2 and others their own digit art
    const wchar_t* label;    // coded text; used with AT_NUMBER_LABEL
    uint32_t unused0;
    uint32_t labelStyle;
    uint32_t unused1;
    uint32_t skillId;
    uint32_t iconMode;       // AT_NUMBER_
    uint32_t sourceAgentId;  // the causer, 0 none
    int32_t number;
};

// A short text floated as one model.
struct AtModelTextMsg {
    uint32_t agentId;
    uint32_t type;           // kept, not used
    const wchar_t* text;     // coded text, required
    uint32_t buildFlags;     // render flags of the text layout
    uint32_t textStyle;
    uint32_t unused[3];
    uint32_t sourceAgentId;
};

int AtFloatProc(const FrameMsgHdr* hdr, void* param, void* out);
int AtModelNumberProc(const FrameMsgHdr* hdr, void* param, void* out);
int AtModelTextProc(const FrameMsgHdr* hdr, void* param, void* out);
// Each makes the text under `parent` on AT_FLOAT_LAYER; 0 when the agent id
// is refused (AtCreate).
uint32_t AtFloatCreate(uint32_t parent, const AtFloatMsg& record);
uint32_t AtNumberCreate(uint32_t parent, const AtNumberMsg& record);
uint32_t AtModelTextCreate(uint32_t parent, const AtModelTextMsg& record);

// ---------------------------------------------------------------------------
// Speech bubbles and party labels (avoiding texts).

// A bubble: the text is cleaned and chat-filtered; it fades after
// durationMs, or (0) after the time its length asks for. shorten non-zero
// cuts texts of more than 31 characters.
struct AtMonologMsg {
    uint32_t agentId;
    const wchar_t* text;  // coded text, required
    uint32_t durationMs;
    uint32_t shorten;
};
// A party leader's label: the player's name for a party of one, else the
// count beside the party icon.
struct AtPartyMsg {
    uint32_t playerId;
    uint32_t count;
    uint32_t color;  // ARGB
};

int AtMonologProc(const FrameMsgHdr* hdr, void* param, void* out);
int AtPartyProc(const FrameMsgHdr* hdr, void* param, void* out);
// The agent's bubble (its previous one destroyed first), on AT_FLOAT_LAYER.
uint32_t AtMonologCreate(uint32_t parent, const AtMonologMsg& record);
// The label of the player's agent (every label of that agent destroyed
// first); 0 when the player has no agent or its id is refused.
uint32_t AtPartyCreate(uint32_t parent, const AtPartyMsg& record);

// The bubble's cleaning of a player's text, in place (its characters and
// their 0; an empty array stays empty): link texts [A;B] keep A, leading
// paragraph tags go, the chat filter of `level` runs, and with `shorten` a
// text of more than 31 characters keeps its first 28 and "...". The text
// never grows.
void CleanText(TArray<wchar_t>* text, uint32_t level, bool shorten);
