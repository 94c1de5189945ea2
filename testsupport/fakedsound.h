// Fake DirectSound objects for the DirectSound device's tests: an
// IDirectSound8 whose buffers (IDirectSoundBuffer8 with their 3-D buffer,
// listener and property-set interfaces) record what the device asked and
// answer what the test scripted. Install with FakeDsInstall (the device's
// seam); one test at a time.
#pragma once

#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <dsound.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vhtest {

struct FakeDsScript {
    HRESULT create = S_OK;                // DirectSoundCreate8
    bool refuseFullDesc = false;          // creations with the full description fail
    bool refusePrimary3d = false;         // the 0x11 primary fails
    bool refusePriority = false;          // DSSCL_PRIORITY fails
    bool noListener = false;              // the primary has no listener interface
    uint32_t hardwareVoices = 0;          // LOCHARDWARE buffers that may live at once
    HRESULT secondaryCreate = S_OK;       // every secondary creation but hardware ones over the limit
    HRESULT duplicate = S_OK;
    HRESULT play = S_OK;
    HRESULT status = S_OK;
    uint32_t lostLocks = 0;               // locks answering DSERR_BUFFERLOST before succeeding
    HRESULT setProperty = S_OK;
    std::vector<GUID> supported;          // property sets QuerySupport answers get+set for
    uint32_t commitExceptions = 0;        // commits that raise an exception
    bool initException = false;           // SetCooperativeLevel raises an exception
    DWORD speakerConfig = DSSPEAKER_STEREO;
    uint32_t mode3d = 2;                  // the 3-D mode the device reads
};

struct FakeDsProperty {
    GUID set;
    ULONG id;
    std::vector<uint8_t> data;
};

struct FakeDsBuffer {
    uint32_t id = 0;
    uint32_t descSize = 0;
    uint32_t flags = 0;
    uint32_t bytes = 0;
    WAVEFORMATEX format{};
    GUID algorithm{};
    bool duplicate = false;
    int32_t refs = 0;
    std::vector<uint8_t> pcm;
    LONG volume = 0, pan = 0;
    DWORD frequency = 0;
    float minDistance = 0, maxDistance = 0;
    float position[3] = {};
    int32_t plays = 0;
    DWORD playFlags = 0;
    uint32_t restores = 0, locks = 0;
    std::vector<FakeDsProperty> properties;
    bool formatSet = false;
    WAVEFORMATEX primaryFormat{};
};

struct FakeDsState {
    FakeDsScript script;
    std::vector<FakeDsBuffer*> buffers;   // every buffer made, in order (never freed during a test)
    std::vector<std::string> calls;       // "SetCooperativeLevel(2)", "SetDistanceFactor(0.0254)", ...
    DWORD cooperativeLevel = 0;
    uint32_t liveHardware = 0;
    uint32_t commits = 0;
    float listenerRolloff = -1;
    float distanceFactor = -1;
    int32_t dsRefs = 0;
    int32_t liveBuffers() const;
    // Buffers of these flags, in order.
    std::vector<FakeDsBuffer*> WithFlags(uint32_t flags) const;
};

// Installs the fakes as the device's DirectSound with this script, fresh
// state; FakeDsRemove takes the seam away and frees everything.
FakeDsState* FakeDsInstall(const FakeDsScript& script);
void FakeDsRemove();

}  // namespace vhtest
