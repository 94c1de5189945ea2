// The game view's calls that the shell makes.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/pref/prapi.h"

// The game view's size {width, height} in frame units.
void GmViewGetSize(FrameSize* size);
// The game view's layout records it ({0, 0}: forgotten).
void GmViewRememberSize(FrameSize size);
// The game camera: its eye, the point it looks at and its field of view.
struct MathVec3;
void GmCamGetView(MathVec3* position, MathVec3* target, float* fov);

// The game camera: field of view in degrees, and the rotation speed factor.
void GmCamSetFov(float degrees);
void GmCamSetRotationSpeed(float factor);

// The in-game root window (the Game frame's child 6; create parameter: a
// pointer to the map's connect flags).
int GmViewProc(const FrameMsgHdr* hdr, void* param, void* out);
// The start camera of a map from its spawn point and rotation: eye and
// target (three floats each).
void GmCamStartView(const float spawn[2], float rotation, float eye[3], float target[3]);

// The player-name control of the HUD: a player's name in its colour (create
// parameter: none). Its messages take the player id and the markup flags as
// values and the colour as a pointer to its ARGB word.
enum : uint32_t {
    GM_AGENT_NAME_MSG_SET_COLOR = 71,
    GM_AGENT_NAME_MSG_SET_TEXT_FLAGS = 73,
    GM_AGENT_NAME_MSG_SET_PLAYER = 74,
};
int GmAgentNameProc(const FrameMsgHdr* hdr, void* param, void* out);

// The HUD's agent status bar, the base of the party rows' member bars
// (stand-in in gmagentstatusstandin.cpp until it lands, logged "Stand-in:
// ..."): message 71 {present} dims it when 0, 72 {id} sets the agent or
// player shown, 73 {flag} marks it selected; a press of the first button
// tells the parent 6 {1}.
enum : uint32_t {
    GM_AGENT_STATUS_MSG_PRESENT = 71,
    GM_AGENT_STATUS_MSG_SET_ID = 72,
    GM_AGENT_STATUS_MSG_SELECTED = 73,
    GM_AGENT_STATUS_NOTIFY_CLICK = FRAME_NOTIFY_EX,
};
int GmAgentStatusProc(const FrameMsgHdr* hdr, void* param, void* out);
// What a stand-in bar was told last; false when the frame has none.
struct GmAgentStatusStandInState {
    uint32_t id;
    uint32_t present;
    uint32_t selected;
};
bool GmAgentStatusStandInGet(uint32_t frameId, GmAgentStatusStandInState* state);
