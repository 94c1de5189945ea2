// Pages of the options window: graphics (with its advanced panel) and
// sound. Every control writes its setting as soon as the player changes it;
// a display-mode change alone waits for the player's confirmation. Game
// thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The graphics page: display mode, refresh rate, multisampling, text scale
// and the quality slider, with the advanced panel as child 0.
enum : uint32_t {
    UI_OPT_GFX_CHILD_ADVANCED = 0,
    UI_OPT_GFX_CHILD_CONFIRM = 8,     // the count-down box while a change waits
    UI_OPT_GFX_CHILD_ERROR = 9,       // the message box after a failed change
    UI_OPT_GFX_CHILD_RESOLUTION = 11,
    UI_OPT_GFX_CHILD_REFRESH = 12,
    UI_OPT_GFX_CHILD_MULTISAMPLE = 13,
    UI_OPT_GFX_CHILD_QUALITY = 14,
    UI_OPT_GFX_CHILD_SCALE = 15,
};
int UiOptGraphicsProc(const FrameMsgHdr* hdr, void* param, void* out);

// The advanced graphics panel. Message 70 shows the current settings
// again; after each change it notifies its parent (UI_OPT_ADV_NOTIFY_CHANGED).
enum : uint32_t {
    UI_OPT_ADV_CHILD_FILTERING = 8,
    UI_OPT_ADV_CHILD_POSTPROC = 9,
    UI_OPT_ADV_CHILD_VSYNC = 10,
    UI_OPT_ADV_CHILD_PLAYER_RES = 11,
    UI_OPT_ADV_CHILD_NO_LOD = 12,
    UI_OPT_ADV_CHILD_INTERFACE = 13,
    UI_OPT_ADV_CHILD_AUTO_DETECT = 14,
    UI_OPT_ADV_CHILD_TERRAIN = 15,
    UI_OPT_ADV_CHILD_REFLECTIONS = 16,
    UI_OPT_ADV_CHILD_TEXTURE = 17,
    UI_OPT_ADV_CHILD_SHADOWS = 18,
    UI_OPT_ADV_CHILD_SHADER = 19,
    UI_OPT_ADV_CHILD_FPS = 20,
    UI_OPT_ADV_CHILD_GAMMA = 21,
    UI_OPT_ADV_MSG_REFRESH = 70,
    UI_OPT_ADV_NOTIFY_CHANGED = FRAME_NOTIFY_EX,
};
int UiOptAdvancedProc(const FrameMsgHdr* hdr, void* param, void* out);

// The sound page: volumes, quality, the sound system's switches, restore
// defaults, the speaker layout and the music plug-in's status.
enum : uint32_t {
    UI_OPT_SND_CHILD_MASTER = 2,
    UI_OPT_SND_CHILD_MUSIC = 4,
    UI_OPT_SND_CHILD_BACKGROUND = 6,
    UI_OPT_SND_CHILD_EFFECT = 8,
    UI_OPT_SND_CHILD_DIALOG = 10,
    UI_OPT_SND_CHILD_UI = 12,
    UI_OPT_SND_CHILD_FOCUS = 13,      // shown inverted: checked plays only while active
    UI_OPT_SND_CHILD_QUALITY = 17,
    UI_OPT_SND_CHILD_STEREO = 18,
    UI_OPT_SND_CHILD_SPEAKERS = 19,
    UI_OPT_SND_CHILD_HARDWARE_3D = 20,
    UI_OPT_SND_CHILD_EAX = 21,
    UI_OPT_SND_CHILD_DEFAULTS = 22,
    UI_OPT_SND_CHILD_STATUS = 23,
};
int UiOptSoundProc(const FrameMsgHdr* hdr, void* param, void* out);
// The music plug-in's status icon ("DirectSongStatus"): its picture is
// child 0, absent for a state other than 1-3.
int UiOptMusicStatusProc(const FrameMsgHdr* hdr, void* param, void* out);

// The options window's general page: languages, chat filter, clock, the
// floater and camera sliders and the check boxes of flag preferences. A
// create parameter disables the chat filter.
int UiOptGeneralProc(const FrameMsgHdr* hdr, void* param, void* out);

// The key-binding page: actions, their keys, a key capture field, assign,
// remove, reset and undo. One page at a time.
int UiOptKeysProc(const FrameMsgHdr* hdr, void* param, void* out);
// The key capture field of the key-binding page (on the game edit box).
int DlgKeyCaptureProc(const FrameMsgHdr* hdr, void* param, void* out);

// The interface layout page: placement handles over the game's windows, the
// list of windows to show, reset to default places and undo.
int UiOptLayoutProc(const FrameMsgHdr* hdr, void* param, void* out);
