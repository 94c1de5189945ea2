// The hero and pet commanders: small floating dialogs through which the
// player steers the party's heroes (AgentCommanderProc) and the pets of the
// player and of the heroes (PetCommanderProc): the agent's doll, bars,
// effects and skill bar, three AI mode buttons, and for a hero a target
// button. The mode and target commands go to the game server through the
// character client. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    GM_COMMANDER_MSG_AGENT = FRAME_MSG_EX,      // param: agent id (pet commander: out, the pet)
    GM_COMMANDER_MSG_MODE = FRAME_MSG_EX + 1,   // param: a mode button's mode; the skill bar's agent
    // Tests and the screen check: out, the image the button shows.
    GM_COMMANDER_MSG_GET_IMAGE = FRAME_MSG_EX + 2,
    // out: const CodedString*, the button's tip (null: none).
    GM_COMMANDER_MSG_GET_TIP = FRAME_MSG_EX + 3,
    // out: const CodedString*, the dialog's coded title (null: none).
    GM_COMMANDER_MSG_GET_TITLE = FRAME_MSG_EX + 5,
};

// Hero commander children.
enum : uint32_t {
    GM_AGENT_COMMANDER_CHILD_MODE0 = 0,  // 0, 1, 2: modes 0, 1, 2
    GM_AGENT_COMMANDER_CHILD_DOLL = 3,
    GM_AGENT_COMMANDER_CHILD_EFFECTS_LOW = 4,
    GM_AGENT_COMMANDER_CHILD_SKILLS = 5,
    GM_AGENT_COMMANDER_CHILD_ENERGY = 6,
    GM_AGENT_COMMANDER_CHILD_HEALTH = 7,
    GM_AGENT_COMMANDER_CHILD_TARGET = 8,
    GM_AGENT_COMMANDER_CHILD_EFFECTS_HIGH = 9,
};
// Pet commander children.
enum : uint32_t {
    GM_PET_COMMANDER_CHILD_MODE0 = 0,
    GM_PET_COMMANDER_CHILD_DOLL = 4,
    GM_PET_COMMANDER_CHILD_EFFECTS_LOW = 5,
    GM_PET_COMMANDER_CHILD_HEALTH = 6,
    GM_PET_COMMANDER_CHILD_EFFECTS_HIGH = 7,
};

// UI messages.
enum : uint32_t {
    GM_COMMANDER_UI_HERO_CLOSED = 0x10000181,   // {agent}
    GM_COMMANDER_UI_HERO_IS_OPEN = 0x10000182,  // {agent, out}
    GM_COMMANDER_UI_HERO_AGENT = 0x10000183,    // {agent}
    GM_COMMANDER_UI_PET_NUMBER = 0x100001A4,    // {pet, out}
    GM_COMMANDER_UI_PET_CLOSED = 0x100001AB,    // {pet}
    GM_COMMANDER_UI_PET_IS_OPEN = 0x100001AC,   // {pet, out}
    GM_COMMANDER_UI_PET_OPENED = 0x100001AE,    // {pet}
};

// The record of a question broadcast: the agent and where the answer goes.
struct GmCommanderQuery {
    uint32_t agent;
    uint32_t* out;
};

// Image lists (art file ids).
constexpr uint32_t GM_COMMANDER_ART_HERO_MODES = 265563;
constexpr uint32_t GM_COMMANDER_ART_PET_MODES = 283999;
constexpr uint32_t GM_COMMANDER_ART_TARGET = 265564;
constexpr uint32_t GM_COMMANDER_ART_HIGHLIGHT = 152636;

// The image of a mode button: 2 x mode, plus 1 when it is the current mode.
uint32_t GmCommanderModeImage(uint32_t mode, uint32_t currentMode);

// Target button images.
enum : uint32_t {
    GM_TARGET_IMAGE_IDLE = 0,
    GM_TARGET_IMAGE_LOCKED = 1,
    GM_TARGET_IMAGE_DISABLED = 2,
    GM_TARGET_IMAGE_BUNDLE = 3,
};

// What the commanders ask of the agent views; tests answer for them.
struct GmCommanderWorld {
    uint32_t (*target)();  // the current target (AvGetTarget)
    // True when the agent is valid with a character view; its character
    // kind goes to *kind.
    bool (*characterKind)(uint32_t agent, uint32_t* kind);
    uint8_t (*level)(uint32_t agent);  // of an agent with a character view
    FrameProc doll;                    // the dolls' procedure (null: GmAgentDollProc)
    // The bundle item the agent carries, 0 for none (null: the character
    // client's CharCliAgentGetBundle).
    uint32_t (*bundle)(uint32_t agent);
};
// Null: the agent views.
void GmCommanderSetWorldForTest(const GmCommanderWorld* world);

int AgentCommanderProc(const FrameMsgHdr* hdr, void* param, void* out);
int AgentCommanderAiModeBtnProc(const FrameMsgHdr* hdr, void* param, void* out);
int AgentCommanderTargetBtnProc(const FrameMsgHdr* hdr, void* param, void* out);
// Create parameter: {pet agent id}.
int PetCommanderProc(const FrameMsgHdr* hdr, void* param, void* out);
// Create parameter: {mode}.
int PetCommanderAiModeBtnProc(const FrameMsgHdr* hdr, void* param, void* out);

// Stand-ins until the effects bar and the agent status control come: plain
// frames that keep the agent they are told (message GM_COMMANDER_MSG_AGENT).
int GmEffectsBarStandInProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmAgentStatusStandInProc(const FrameMsgHdr* hdr, void* param, void* out);
