// The in-game root frame: the world, the HUD and the floating dialogs while
// the player is in a map (the Game frame's child 6).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

enum : uint32_t {
    GM_VIEW_CONTROL_TERM = 134,  // direct children 0..133 have a hide byte
    GM_VIEW_SHOW_TYPES = 4,
    GM_VIEW_SHOW_LOGIC = 0,     // hidden by game logic
    GM_VIEW_SHOW_HUD = 1,       // the whole HUD is hidden (cinematics, letterbox)
    GM_VIEW_SHOW_WORLD_MAP = 2, // the world map is open full screen
    GM_VIEW_SHOW_USER = 3,      // the player hid it through its window preference

    GM_VIEW_CHILD_LETTERBOX = 1,
    GM_VIEW_CHILD_PERF = 7,
    GM_VIEW_CHILD_FIRST_DIALOG = 18,  // floating dialog row 0
    GM_VIEW_CHILD_PARTY = 89,
    GM_VIEW_CHILD_DIALOGUE1 = 92,  // the NPC dialogue queues, the blurb and the hints
    GM_VIEW_CHILD_DIALOGUE2 = 93,
    GM_VIEW_CHILD_BLURB = 94,
    GM_VIEW_CHILD_HINT = 95,
    GM_VIEW_CHILD_SCORE = 100,
    GM_VIEW_CHILD_SKILL_BAR = 101,
    GM_VIEW_CHILD_TRADE = 112,
    GM_VIEW_CHILD_START_MENU = 114,  // start-menu button 0
    GM_VIEW_CHILD_WORLD_MAP = 133,

    GM_VIEW_CREATE_HUD_HIDDEN = 0x1,  // creation flags word: start letterboxed

    GM_VIEW_FLAG_HOVER_FOLLOWS = 0x1,
    GM_VIEW_FLAG_HOVER_FORCED = 0x2,
    GM_VIEW_FLAG_HINT_SHOWN = 0x10,
    GM_VIEW_FLAG_HUD_HIDDEN = 0x20,
    GM_VIEW_FLAG_LABELS_HELD = 0x40,
    GM_VIEW_FLAG_CLICK_SELECTS = 0x80,
    GM_VIEW_FLAG_OVER_WORLD = 0x100,
    GM_VIEW_FLAG_SKILL_DRAG = 0x200,
    GM_VIEW_FLAG_NO_CLICK_WALK = 0x400,
    GM_VIEW_FLAG_AGENT_MODELS = 0x800,
    GM_VIEW_FLAG_POST_PROCESS = 0x1000,
    GM_VIEW_FLAG_NAMES_A = 0x4000,
    GM_VIEW_FLAG_NAMES_B = 0x8000,
    GM_VIEW_FLAG_ACTIONS_HELD = 0x10000,
    GM_VIEW_FLAG_LETTERBOX = 0x40000,
    GM_VIEW_FLAG_WORLD_MAP_FULL = 0x80000,

    // Messages GmView answers.
    GM_VIEW_MSG_CINEMATIC_BEGIN = 0x10000075,  // the start-up letterbox ends
};

int GmViewProc(const FrameMsgHdr* hdr, void* param, void* out);

void GmViewResetState();
void GmViewSetChildHidden(uint32_t frameId, uint32_t controlCode, bool show, uint32_t showType);
void GmViewSetHudHidden(uint32_t frameId, uint32_t showType, bool show);
void GmViewApplyHudPref(uint32_t frameId, uint32_t index);
void GmViewSaveWindowPref(uint32_t childFrameId, uint32_t pref);
void GmViewLoadWindowPref(uint32_t childFrameId, bool widthFree, bool heightFree, uint32_t pref);
bool GmViewIsWorldMapFull(uint32_t frameId);
void GmViewShowWorldMap(uint32_t frameId, bool open);
void GmViewToggleWorldMap(uint32_t frameId);
void GmViewSetProjection(uint32_t frameId, const MathVec3& eye, const MathVec3& lookAt, float fov);
void GmViewUpdateNameMasks();
void GmViewUpdateOutpostMask();
bool GmViewDestroyChild(uint32_t frameId, uint32_t code);
void GmViewDestroyChildren(uint32_t frameId, uint32_t code);
void GmViewCloseNpcDialogs(uint32_t frameId);
// The state word and a child's hide byte.
uint32_t GmViewGetFlags();
uint8_t GmViewGetHideByte(uint32_t controlCode);

// Floating dialogs: row 0..56 is child code row + 18.
enum : uint32_t {
    GM_DIALOGS = 57,
    GM_DIALOG_NO_PREF = 102,
    GM_DIALOG_NO_KEY = 298,
    GM_DIALOG_NO_START_MENU = 17,
};
struct GmFloatingDialog {
    FrameProc proc;
    const wchar_t* name;
    uint32_t dialogFlags;
    uint32_t styles;
    uint32_t remember;
    uint32_t title;
    uint32_t key;
    uint32_t startMenuItem;
    uint32_t positionPref;
};
const GmFloatingDialog* GmViewGetDialog(uint32_t row);
uint32_t GmViewShowDialog(uint32_t frameId, uint32_t row, bool open, void* createParam);
uint32_t GmViewToggleDialog(uint32_t frameId, uint32_t row, void* createParam);
void GmViewRefreshDialogLabels(uint32_t frameId);
// Reopens the rows the preferences remember as open (map entry).
void GmViewReopenDialogs(uint32_t frameId);
