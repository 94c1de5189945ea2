// Internal to the graphics layer and its back ends: the device record, the
// device calls of code that holds only a DDI id, the back-end queries, and
// the seams the tests use (back-end entries, clock).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/gr/ddicmd.h"
#include "engine/gr/gr.h"
#include "engine/gr/grid.h"

class GrDebugOverride;

// One entry of the fog and haze state stack.
struct GrFogState {
    uint32_t fogColor;
    float fogStart;
    float fogEnd;
    float hazeEnd;
    float hazeStart;
};

// The allocator of the device's queues: a queue grown leaves its new bytes
// unset; GrDeviceAllocCommand zeroes the room it gives, a caller of
// IGrDeviceTakeRoom writes every byte it keeps.
template <class T>
struct GrQueueAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = GrQueueAllocator<U>;
    };
    GrQueueAllocator() = default;
    template <class U>
    GrQueueAllocator(const GrQueueAllocator<U>&) {}
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};
using GrQueueBytes = std::vector<uint8_t, GrQueueAllocator<uint8_t>>;

struct GrDevice : CGrIdObject {
    GrDevice() : CGrIdObject(DDI_ID_DEVICE) {}
    ~GrDevice() override;

    bool InSubFrame() const { return m_inSubFrame != 0; }

    GrDebugOverride* m_debug = nullptr;  // the debug mode's override, or none
    uint32_t m_debugMode = 0;
    uint32_t m_resetFlag = 0;
    std::vector<GrFogState> m_stateStack{GrFogState{}};
    uint32_t m_inFrame = 0;
    uint32_t m_inSubFrame = 0;
    int32_t m_interfaceId = 0;
    std::vector<float> m_constants;  // 4 per constant
    uint32_t m_metrics[GR_MODES][GR_METRICS] = {};
    uint32_t m_validMasks[GR_MODES] = {};
    uint32_t m_mode = GR_MODE_NONE;
    void* m_parentWindow = nullptr;
    GrQueueBytes m_queues[GR_QUEUES];
    uint32_t m_queueFlushing = GR_QUEUES;
    HGrTexture m_cursor = nullptr;
    HGrTexture m_renderTarget = nullptr;
    uint32_t m_resetCount = 0;
    std::string m_title;
    bool m_hasTitle = false;
    uint32_t m_pending = GR_PENDING_ALL;
    uint64_t m_lastFrameTime = 0;
    HGrPerfGraph m_frameGraph = nullptr;
    float m_categoryCounters[9] = {};
};

// Enters the frame and the sub-frame (applying pending changes first) unless
// the device is in them already.
void IGrDeviceOpenSubFrame(GrDevice* device);

// Room for bytes at the end of the queue (queue + 1 while that one is being
// flushed), its bytes unset: the caller writes every byte it keeps and may
// shrink the queue to the end of what it wrote.
uint8_t* IGrDeviceTakeRoom(GrDevice* device, uint32_t queue, uint32_t bytes);

// GrDeviceAllocCommand for code that holds the device's DDI id.
void* IGrDeviceAllocCommand(uint32_t device, uint32_t queue, uint32_t bytes);

// Back-end queries (query-table slots 2-9) and the shader quality.
void IGrDeviceGetConstants(uint32_t device, uint32_t* count, const float** constants);
int IGrDeviceGetModeMetric(uint32_t device, uint32_t metric, uint32_t* value);
int IGrDeviceGetMode(uint32_t device, uint32_t* mode);
void* IGrDeviceGetParentWindow(uint32_t device);
const char* IGrDeviceGetTitle(uint32_t device);
void IGrDeviceSetModeMetric(uint32_t device, uint32_t mode, uint32_t metric, uint32_t value,
                            int raise);
void IGrDeviceSetMode(uint32_t device, uint32_t mode, int allChanged);
void IGrDeviceMarkReset(uint32_t device);
uint32_t GrDeviceGetShaderQuality(uint32_t device);

// Services of the layer's texture, material, font, light and model modules
// that the device calls.
uint32_t IGrTextureGetId(HGrTexture texture);  // the texture's DDI id
void IGrTextureMakeReady(HGrTexture texture);  // its bits loaded
void GrTextureFlushDirtyRects();
void GrTextureResetModificationCount();
void GrTextureFrameUpdate();
void IGrCubeTextureFrameUpdate();
bool GrMaterialIsReady(HGrMaterial material);
// The values a draw of the material uses.
void IGrMaterialGetDrawValues(HGrMaterial material, uint32_t* shaderId, uint32_t* shaderWord,
                              uint32_t* collageId, uint32_t* flags, uint32_t* sortOrder);
// A material of texture layers (as GrMaterialCreate; layerFlags, texArray
// and texTransform may be null); one reference for the caller, null when it
// cannot be made.
HGrMaterial IGrMaterialCreate(uint32_t layerCount, const HGrTexture* textures,
                              const uint32_t* layerOps, const uint32_t* layerFlags,
                              const int32_t* texArray, const int32_t* texTransform,
                              uint32_t materialFlags, uint32_t sortOrder);
// A texture of the bits (format, {width, height}, levels, creation flags).
HGrTexture IGrTextureCreate(const void* bits, uint32_t format, const uint32_t dims[2],
                            uint32_t levels, uint32_t flags);
void IGrMaterialPollFiles();
void GrFontUpdateFrame();
// Ages the font rasteriser's colour ramps (once a frame), or frees them all
// (when the last device goes).
void IGrFontAgeCaches();
void IGrFontFreeCaches();
void GrLightUpdateFrame();
void GrLightForgetSlots();
// Lowers the render count of every model the device (a DDI id) queued and
// empties its render list; an id that never queued anything does nothing.
void IGrModelsReleaseRendered(uint32_t device);

// The read-back conversion handed to the back end with DDI_CMD_READ_PIXELS.
void GrDeviceReadPixelsConvert(void* destBits, uint32_t destFormat, const uint32_t* destDims,
                               const void* sourceBits, uint32_t sourceFormat,
                               const uint32_t* sourceDims, uint32_t sourcePitch);

// The query table handed to the back end with every new device.
const DdiQueryTable* IGrDeviceQueryTable();

// The number of devices that exist.
uint32_t IGrDeviceGetCount();

// The pending-change word (for the tests and diagnostics).
uint32_t IGrDeviceGetPending(GrDevice* device);

// Seams for the tests: the back end's entry of an interface (1 or 2), and the
// clock of the frame time (100-ns units). Each returns the one it replaces.
DdiExecuteProc IGrDeviceSetEntry(int32_t interfaceId, DdiExecuteProc entry);
using GrClockProc = uint64_t (*)();
GrClockProc IGrDeviceSetClock(GrClockProc clock);

// The shared frame-time average and remainder of GrDeviceEndFrame, seconds.
void IGrDeviceGetFrameTimes(float* average, float* remainder);
void IGrDeviceSetFrameTimes(float average, float remainder);

// Forgets the chosen interface, so that the next call chooses again.
void IGrDeviceResetInterface();
