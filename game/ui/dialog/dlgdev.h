// Game masters' tuning dialogs, opened from the game view: the 3-D sound
// distances with the sound classes' rows, and the text styles as they draw.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frame.h"

enum : uint32_t {
    DLG_DEV_SOUND_CHILD_CODE = 16,  // of the game view
    DLG_DEV_TEXT_CHILD_CODE = 17,
    DLG_DEV_SOUND_CLASSES = 23,
    // Rows: name, slider (name + 1), value text (name + 2).
    DLG_DEV_SOUND_CHILD_ROLLOFF = 0,
    DLG_DEV_SOUND_CHILD_MIN = 3,
    DLG_DEV_SOUND_CHILD_MAX = 6,
    DLG_DEV_SOUND_CHILD_DEFAULT = 9,
    DLG_DEV_SOUND_CHILD_DEF_MIN = 12,  // derived distances
    DLG_DEV_SOUND_CHILD_DEF_MAX = 13,
    DLG_DEV_SOUND_CHILD_CLASS = 14,    // class k: 14 + 3k
};

// "DlgDevSound": one at a time; a second is fatal ("!s_instance++").
int DlgDevSoundProc(const FrameMsgHdr* hdr, void* param, void* out);
// "DevText": a sample and a description per text style, then the markup
// colours.
int DlgDevTextProc(const FrameMsgHdr* hdr, void* param, void* out);

// The game view's commands: open the dialog as its child, or close the one
// that is open.
void DlgDevSoundToggle(uint32_t parent);
void DlgDevTextToggle(uint32_t parent);

// A text style's description, its effects line, and a sound class row's
// value (k below DLG_DEV_SOUND_CLASSES).
std::wstring IDlgDevStyleText(uint32_t style);
std::wstring IDlgDevEffectText(uint32_t effects);
int32_t IDlgDevSoundClassValue(uint32_t k);
