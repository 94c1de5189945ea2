// The sound system's services that the client shell uses.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"

// A playing sound; closed with HandleClose.
HANDLE_DECLARE(HSound);

// The device: 0 by preference, 1 the sound kit with an output parameter,
// 2 DirectSound, 3 mute, 4 none.
enum : uint32_t {
    SND_DEVICE_BY_PREFERENCE = 0,
    SND_DEVICE_KIT = 1,
    SND_DEVICE_DSOUND = 2,
    SND_DEVICE_MUTE = 3,
    SND_DEVICE_NONE = 4,
};
void SndSetDeviceChoice(uint32_t choice);

// Keyed parameters read by the device and the sound scripts.
enum : uint32_t {
    SND_PARAM_KIT_ASIO = 0x30027BEA,
    SND_PARAM_KIT_WINMM = 0x30311CD0,
    SND_PARAM_FAST_BUFFER = 0x636FFF0F,
};
void SndSetParam(uint32_t key, uint32_t value);

// Profiles of the archive (file id paths).
void SndLoadTypeSettings(const wchar_t* path);
void SndLoadReverbSettings(const wchar_t* path);
void SndInit(uint32_t flags);
void SndShutdown();
// Sounds are silenced while the application is inactive.
void SndSetAppActive(uint32_t active);

// The window whose focus the sound follows (null: none).
void SndSetWindow(void* window);
// Volumes 0 to 1: the whole and one sound type (below SND_TYPES).
enum : uint32_t {
    SND_TYPE_BACKGROUND = 0,
    SND_TYPE_EFFECT = 1,
    SND_TYPE_UI = 2,
    SND_TYPE_MUSIC = 3,
    SND_TYPE_DIALOG = 4,
    SND_TYPES = 5,
};
void SndSetMasterVolume(float volume);
void SndSetTypeVolume(uint32_t type, float volume);
// Output settings: quality 0 to 4, the others on (1) or off (0).
void SndSetQuality(uint32_t quality);
void SndSetOptimizeStereo(uint32_t on);
void SndSetHardware3d(uint32_t on);
void SndSetEax(uint32_t on);
// Keep playing while another program has the focus.
void SndSetGlobalFocus(uint32_t on);
// The sound system's work of a tick.
void SndUpdate();
// Plays a sound (name or file id path) with SND_PLAY_ flags; the sound's
// instance, 0 when none plays.
uint32_t SndPlay(const wchar_t* name, uint32_t flags);
// Stops every sound and the music, fading out over fadeMs milliseconds.
void SndStopAll(uint32_t fadeMs);
// Where the listener stands and which way it faces.
void SndSetListener(const float position[3], const float facing[3]);
// The current mission's id, a parameter of the sound scripts.
void SndSetMissionId(uint32_t missionId);
// Two keyed parameters of the sound scripts.
void SndSetParamPair(uint32_t a, uint32_t b);
// Whether the current map's flag is zero (a map of the world rather than
// an instance of its own), a parameter of the sound scripts.
void SndSetMapFlagZero(uint32_t zero);
// Stops one sound, fading it out over fadeMs milliseconds; the caller still
// closes its handle.
void SndStop(HSound sound, uint32_t fadeMs);
