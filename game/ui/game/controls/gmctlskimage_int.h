// The skill image's inside: what it asks of the game (the agent view, the
// character, item and mission clients, the archive and the device), its
// effect procedures and their messages, and the rules the tests check.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/ui/game/controls/gmctlskimage.h"

// What the image asks of the game. The program's binding is
// gmctlskimageworld.cpp (game_ui_game_controls_world); a test program that
// links the controls without it defines ISkillImageWorld itself.
struct SkillImageWorld {
    uint32_t (*controlledAgent)();                  // CharCliAgentGetControlled
    uint32_t (*target)();                           // AvGetTarget
    bool (*validate)(uint32_t agentId);             // AvValidate
    uint32_t (*charKind)(uint32_t agentId);         // AvGetCharKind
    uint32_t (*comboState)(uint32_t agentId);       // AvGetCharComboState (a valid agent)
    uint32_t (*charFlags)(uint32_t agentId);        // AvGetCharFlags
    bool (*isObserver)();                           // MissionCliIsObserver
    uint32_t (*agentInventory)(uint32_t agentId);   // GmItemGetAgentInventory (agent not 0)
    // The item type byte of the item in equipment slot 0 of the inventory
    // when the slot reports its item active; SKILL_IMAGE_NO_WEAPON otherwise.
    uint32_t (*mainHandItemType)(uint32_t inventoryId);
    bool (*useAltContent)();                        // MissionCliUseAltContent
    bool (*fileExists)(uint32_t fileId);            // ArchiveFileExists(null, fileId, 0)
    uint32_t (*deviceCaps)();                       // metric 19 of the default device
    const wchar_t* (*encodeTextId)(uint32_t textId);  // TextEncodeId (the skill progress's caption)
    FrameProc skillTipProc;                           // GmTipSkillProc (the skill progress's tooltip)
};
const SkillImageWorld* ISkillImageWorld();

constexpr uint32_t SKILL_IMAGE_NO_WEAPON = 0xFFFFFFFFu;

// Art of the image (archive file ids).
enum : uint32_t {
    SKILL_IMAGE_FRAMES_FILE = 265556,
    SKILL_IMAGE_EMPTY_ICON_FILE = 265559,
};

// The archive file of a skill's icon (0 for no skill or no icon).
uint32_t ISkillImageIconFile(uint32_t skillId);
// The frame cell (0-11) and the duration-bar colour of a skill (0: none)
// for the image's styles.
uint32_t ISkillImageFrameCell(uint32_t skillId, uint32_t styles);
uint32_t ISkillImageGetBarColor(uint32_t skillId, uint32_t styles);

// The requirement record of the indicators: provided combo (0-5, 6 none),
// required combo link (0-4, 6 none), required weapon (0-8, 9 none) and
// whether a shown requirement failed.
struct SkillImageRequirements {
    uint32_t provided;
    uint32_t comboLink;
    uint32_t weaponType;
    uint32_t failed;
};
constexpr uint32_t SKILL_IMAGE_NO_COMBO = 6;
constexpr uint32_t SKILL_STIPULATIONS_WEAPON_TYPES = 9;
void ISkillImageComputeComboLink(uint32_t skillId, uint32_t agentId, uint32_t* comboLink, uint32_t* requirementFailed);
void ISkillImageComputeWeaponType(uint32_t skillId, uint32_t agentId, uint32_t* weaponType,
                                  uint32_t* requirementFailed);
// The weapon indicator (0-8, 9 none) of a skill's weapon bits, and the
// weapon bit of an item type (0 for no weapon of the table).
uint32_t ISkillImageWeaponTypeOf(uint32_t weaponCompat);
uint32_t ISkillImageWeaponBit(uint32_t itemType);
SkillImageRequirements ISkillImageComputeRequirements(uint32_t skillId, uint32_t agentId, uint32_t styles);

// Which of the overlays that share the picture show: the veil always, the
// clock and the glow only alone, the recharge sweep alone or with the clock;
// the idle highlight only when nothing shows (a failed requirement counts).
struct SkillImageOverlayPlan {
    bool veil, clock, glow, recharge, idle;
};
SkillImageOverlayPlan ISkillImagePlanOverlays(bool veil, bool clock, bool glow, bool recharge, bool requirementsFailed,
                                              bool idleHighlight);

// ---------------------------------------------------------------------------
// Effects. Each is a frame procedure the image creates as a child.

enum : uint32_t {
    SKILL_EFFECT_RECHARGE_MSG_SET_FRACTION = 70,     // param: const float*
    SKILL_EFFECT_RECHARGE_MSG_START_ADRENALINE = 71, // param: const float* seconds
    SKILL_EFFECT_DURATION_MSG_SET_COLOR = 70,        // param: const uint32_t* ARGB
    SKILL_EFFECT_DURATION_MSG_SET_TIMES = 71,        // param: const GmCtlSkillImageTimes*
    SKILL_EFFECT_KEY_MSG_SET_KEY = 70,               // param: key code <= KEYS as a value
    SKILL_EFFECT_CLOCK_MSG_START = 70,               // param: const GmCtlSkillImageTimes*
    SKILL_EFFECT_REQUIREMENTS_MSG_GET_FAILED = 70,   // out: uint32_t
    SKILL_EFFECT_REQUIREMENTS_MSG_SET = 71,          // param: const SkillImageRequirements*; out: uint32_t changed or null
};

int GmCtlSkEffectMarkProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkEffectRechargeProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkCaptureProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkEffectDurationProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkEffectUnavailableProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkEffectOutlineProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkEffectKeyProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkEffectDownloadProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkEffectHoverProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkEffectActiveProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkEffectAltMarkProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkEffectIdleProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkEffectClockProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkEffectRequirementsProc(const FrameMsgHdr* hdr, void* param, void* out);
int GmCtlSkEffectDropTargetProc(const FrameMsgHdr* hdr, void* param, void* out);

// The hot-key label's image of a key code; -1 draws nothing.
int ISkillImageKeyImage(uint32_t key);

// The recharge sweep's animation and adrenaline blink.
struct SkillImageRechargeState {
    float fraction;
    uint32_t frame;
    float frameTimer;
    float adrenalineRemaining;
    float blinkThreshold;
    uint32_t blinkState;
};
// Advances by s seconds; true when layer 0 must be drawn again.
bool ISkillImageRechargeTick(SkillImageRechargeState* state, float s);
// The two quads over rect (y up, starting at 0) for a cell at (u, v) of
// size (w, h): A the cell's first row stretched above the split, B the
// fraction of the cell below it.
struct SkillImageRechargeQuads {
    FrameRect rectA, rectB;
    FramePoint uvPosA, uvSizeA, uvPosB, uvSizeB;
};
SkillImageRechargeQuads ISkillImageRechargeQuads(const FrameRect& rect, float fraction, uint32_t blinkState,
                                                 FramePoint uvPos, FramePoint uvSize);

// The duration bar's value and rate for {remaining, total} on a bar of
// `maximum`: +infinity a full still bar; a total that is not a positive
// number an empty still bar; otherwise the share left, draining by itself.
void ISkillImageDurationBar(float remaining, float total, uint32_t maximum, uint32_t* value, float* rate);

// The capture animation's opacity `elapsed` seconds after it started.
float ISkillImageCaptureOpacity(float elapsed);
