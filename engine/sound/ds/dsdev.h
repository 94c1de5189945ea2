// The DirectSound device: CSndDevice over DirectSound 8 ("dsound.dll",
// loaded at run time), with hardware voices where the 3-D mode allows, the
// 3-D listener, EAX 2.0/3.0 room reverb and per-voice occlusion, and the
// "DirectSound Device Info" crash-report section.
//
// The records below are the published EAX 2.0 and 3.0 property layouts and
// the DirectSound buffer description; MinGW ships no EAX header.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>

#include <cstdint>

#include "engine/sound/snddev.h"

struct DsEax2Listener {
    int32_t lRoom;
    int32_t lRoomHF;
    float flRoomRolloffFactor;
    float flDecayTime;
    float flDecayHFRatio;
    int32_t lReflections;
    float flReflectionsDelay;
    int32_t lReverb;
    float flReverbDelay;
    uint32_t dwEnvironment;
    float flEnvironmentSize;
    float flEnvironmentDiffusion;
    float flAirAbsorptionHF;
    uint32_t dwFlags;
};
static_assert(sizeof(DsEax2Listener) == 56);

struct DsEax2Buffer {
    int32_t lDirect;
    int32_t lDirectHF;
    int32_t lRoom;
    int32_t lRoomHF;
    float flRoomRolloffFactor;
    int32_t lObstruction;
    float flObstructionLFRatio;
    int32_t lOcclusion;
    float flOcclusionLFRatio;
    float flOcclusionRoomRatio;
    int32_t lOutsideVolumeHF;
    float flAirAbsorptionFactor;
    uint32_t dwFlags;
};
static_assert(sizeof(DsEax2Buffer) == 52);

struct DsEaxVector {
    float x, y, z;
};

struct DsEax3Listener {
    uint32_t ulEnvironment;
    float flEnvironmentSize;
    float flEnvironmentDiffusion;
    int32_t lRoom;
    int32_t lRoomHF;
    int32_t lRoomLF;
    float flDecayTime;
    float flDecayHFRatio;
    float flDecayLFRatio;
    int32_t lReflections;
    float flReflectionsDelay;
    DsEaxVector vReflectionsPan;
    int32_t lReverb;
    float flReverbDelay;
    DsEaxVector vReverbPan;
    float flEchoTime;
    float flEchoDepth;
    float flModulationTime;
    float flModulationDepth;
    float flAirAbsorptionHF;
    float flHFReference;
    float flLFReference;
    float flRoomRolloffFactor;
    uint32_t ulFlags;
};
static_assert(sizeof(DsEax3Listener) == 112);
static_assert(__builtin_offsetof(DsEax3Listener, vReverbPan) == 64);

struct DsEax3Buffer {
    int32_t lDirect;
    int32_t lDirectHF;
    int32_t lRoom;
    int32_t lRoomHF;
    int32_t lObstruction;
    float flObstructionLFRatio;
    int32_t lOcclusion;
    float flOcclusionLFRatio;
    float flOcclusionRoomRatio;
    float flOcclusionDirectRatio;
    int32_t lExclusion;
    float flExclusionLFRatio;
    int32_t lOutsideVolumeHF;
    float flDopplerFactor;
    float flRolloffFactor;
    float flRoomRolloffFactor;
    float flAirAbsorptionFactor;
    uint32_t ulFlags;
};
static_assert(sizeof(DsEax3Buffer) == 72);

// The buffer description: the full one (36 bytes in a 32-bit program, 40 in
// a 64-bit one) with the 3-D algorithm, or the older one without it (20 or
// 24 bytes; the same first five fields).
#ifdef _WIN64
static_assert(sizeof(DSBUFFERDESC) == 40 && sizeof(DSBUFFERDESC1) == 24);
#else
static_assert(sizeof(DSBUFFERDESC) == 36 && sizeof(DSBUFFERDESC1) == 20);
#endif
constexpr uint32_t DS_DESC_FULL = sizeof(DSBUFFERDESC);
constexpr uint32_t DS_DESC_OLD = sizeof(DSBUFFERDESC1);

constexpr HRESULT DS_ERR_NODRIVER = (HRESULT)0x88780078;
constexpr HRESULT DS_ERR_BUFFERLOST = (HRESULT)0x88780096;

// The published EAX property sets.
extern const GUID DS_EAX20_LISTENER;
extern const GUID DS_EAX20_BUFFER;
extern const GUID DS_EAX30_LISTENER;
extern const GUID DS_EAX30_BUFFER;
extern const GUID DS_EAX40_CONTEXT;
extern const GUID DS_EAX40_FXSLOT[4];
extern const GUID DS_EAX40_SOURCE;
extern const GUID DS_EAX50_CONTEXT;
extern const GUID DS_EAX50_FXSLOT[4];
extern const GUID DS_EAX50_SOURCE;
// The 3-D algorithms of 3-D buffers.
extern const GUID DS_ALG_NO_VIRTUALIZATION;
extern const GUID DS_ALG_DEFAULT_QUALITY;

// The test seam: with a seam set, Init takes DirectSound from it and loads
// no library. enumerate and getDeviceId may be null (no device report).
struct DsDevSeam {
    HRESULT (*create)(IDirectSound8** out);
    HRESULT (WINAPI* enumerate)(LPDSENUMCALLBACKA callback, void* context);
    HRESULT (WINAPI* getDeviceId)(const GUID* src, GUID* dest);
    // The sound core's 3-D mode as the device reads it (null: SndGet3dMode).
    uint32_t (*mode3d)();
};
void DsDevSetSeam(const DsDevSeam* seam);

// What the tests read of the device's state.
uint32_t IDsDevDescriptionSize();     // DS_DESC_FULL or DS_DESC_OLD
uint32_t IDsDevAppliedEaxLevel();     // 0, 2 or 3
bool IDsDevHasListener();
// The device report as last written ("" before the first), and a reset so
// that the next successful Init writes it again.
const char* IDsDevReport();
void IDsDevResetReport();
