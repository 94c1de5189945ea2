// The graphics layer: devices, textures, materials, geosets, models,
// transforms and fonts.
//
// Graphics objects are reference-counted handles released with HandleClose.
// A device argument of null means the current (default) device. Every call
// belongs to the thread that owns the device (the game thread).
//
// The device turns every request into command records in its three render
// queues (engine/gr/ddicmd.h) and hands them to its back end when it flushes.
// A device is outside a frame, in a frame, or in a frame and a sub-frame:
// drawing opens both, GrDeviceEndSubFrame ends the sub-frame, GrDeviceEndFrame
// ends both. Settings made between frames are applied by the back end when
// the next sub-frame opens.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"

HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrGeoset);
HANDLE_DECLARE(HGrModel);
HANDLE_DECLARE(HGrFont);
HANDLE_DECLARE(HGrDevice);
HANDLE_DECLARE(HGrPerfGraph);

// A drawing device (the object behind an HGrDevice). A null device argument
// names the default device: the first one created, or the one set by
// GrDeviceSetDefault.
struct GrDevice;

enum : uint32_t {
    GR_QUEUES = 3,   // render queues: 0 releases, 1 textures, 2 the frame
    GR_MODES = 3,    // display modes: 0 full screen, 1 hidden, 2 windowed
    GR_METRICS = 26,
    GR_MODE_FULLSCREEN = 0,
    GR_MODE_HIDDEN = 1,
    GR_MODE_WINDOWED = 2,
    GR_MODE_NONE = 3,
    GR_METRIC_SHADER_QUALITY = 9,
    GR_METRIC_TEXTURE_MAX_CX = 23,
    GR_METRIC_TEXTURE_MAX_CY = 24,
    GR_INTERFACE_DIRECT3D = 1,
    GR_INTERFACE_NULL = 2,
    GR_INTERFACE_NONE = 3,
};

// Pending-change bits that are not a metric's: settings made outside a frame.
enum : uint32_t {
    GR_PENDING_CLIP_PLANES = 0x2,
    GR_PENDING_FOG = 0x40,
    GR_PENDING_TITLE = 0x10000,
    GR_PENDING_VIEWPORT = 0x40000,
    GR_PENDING_ALL = 0xFFF7FFFF,  // a new device, or another mode made current
};

// A colour as one ARGB word (alpha in the high byte).
struct GrColor {
    uint32_t argb;
};

// Clear flags of GrDeviceClear.
enum : uint32_t {
    GR_CLEAR_COLOR = 1,  // the render target's colour
    GR_CLEAR_DEPTH = 2,
    GR_CLEAR_STENCIL = 4,  // where the depth buffer has a stencil
};

// Gives the event system's graphics side its device; once, at start-up.
void EvtGrSetDevice(GrDevice* device);

// --- Devices -----------------------------------------------------------------
// Device calls run on the interactive (game) thread.

// A new device on the interface (0: GrDeviceSelectInterface's) and adapter,
// copying the display settings and title of templ when given; null when the
// back end cannot make its device. The first device becomes the default.
// Closing the last handle destroys the device.
HGrDevice GrDeviceCreate(int32_t interfaceId, uint32_t adapter, HGrDevice templ);

// The device of a handle; null gives the default device (possibly none). A
// handle of another kind is fatal.
GrDevice* GrDeviceFromHandle(HGrDevice handle);

void GrDeviceSetDefault(GrDevice* device);
bool GrDeviceHasDefault();
// The default device's DDI id, or DDI_INVALID_ID.
uint32_t GrDeviceGetDefaultId();
// The device's DDI id.
uint32_t GrDeviceGetId(GrDevice* device);

// The interface serving the process, chosen once: the first of the null back
// end (2) and Direct3D (1) that describes adapter 0 as a hardware adapter,
// else Direct3D.
int32_t GrDeviceSelectInterface();
// The device's interface; GR_INTERFACE_NONE without a device.
int32_t GrDeviceGetInterface(GrDevice* device);

// Adapter and display-mode enumeration of an interface (0: the selected
// one); true when the back end described the adapter or mode.
bool GrDeviceEnumAdapters(int32_t interfaceId, uint32_t adapter, uint32_t nameCapacity,
                          wchar_t* name, uint32_t* flags, uint32_t* videoMemory);
bool GrDeviceEnumModes(int32_t interfaceId, uint32_t adapter, uint32_t mode, uint32_t* width,
                       uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate);

// Opens the frame and sub-frame if needed and queues a clear of the parts
// that flags names with the colour.
void GrDeviceClear(GrDevice* device, uint32_t flags, const GrColor* color);

// Flushes the drawing so far and leaves the sub-frame (the frame stays open).
bool GrDeviceEndSubFrame(GrDevice* device);

// Ends and presents the device frame, then runs the layer's per-frame upkeep.
void GrDeviceEndFrame(GrDevice* device);

// Flushes and has the back end reset its device now; the back end's result.
uint32_t GrDeviceResetNow(GrDevice* device);
uint32_t GrDeviceGetResetCount(GrDevice* device);

// Display settings: GR_MODES modes of GR_METRICS metrics each. The getters
// apply pending changes first when the device is outside a frame and answer 0
// for a metric that holds no value (or with no current mode).
uint32_t GrDeviceGetMetric(GrDevice* device, uint32_t metric);
uint32_t GrDeviceGetModeMetric(GrDevice* device, uint32_t mode, uint32_t metric);
uint32_t GrDeviceGetMode(GrDevice* device);
// Stores a metric; on the current mode it raises the metric's pending bit.
// The texture size limits (23, 24) are refused.
void GrDeviceSetModeMetric(GrDevice* device, uint32_t mode, uint32_t metric, uint32_t value);
// Makes the mode current; another mode than before marks every setting changed.
void GrDeviceSetMode(GrDevice* device, uint32_t mode);
void GrDeviceSetTitle(GrDevice* device, const wchar_t* title);

// Stores a 16-byte constant that the back end reads; nothing is queued.
void GrDeviceSetConstant(GrDevice* device, uint32_t index, const float vector[4]);

// Fog and haze: queued and kept in the top entry of the device's small state
// stack. Popping re-sends both of the new top; the base entry cannot be popped.
void GrDeviceSetFog(GrDevice* device, const GrColor* color, float start, float end);
void GrDeviceSetHaze(GrDevice* device, float start, float end);
void GrDevicePushState(GrDevice* device);
void GrDevicePopState(GrDevice* device);

// Clip planes {a, b, c, d} in world space (count 0 clears them), the viewport
// {x0, y0, x1, y1} as fractions of the target, and capability bits to clear.
void GrDeviceSetClipPlanes(GrDevice* device, uint32_t count, const float (*planes)[4]);
void GrDeviceSetViewport(GrDevice* device, const float rect[4]);
bool GrDeviceDisableCaps(GrDevice* device, uint32_t mask);

// Platform input-method commands for the device window; the flush result.
bool GrDeviceWindowCommand(GrDevice* device, uint32_t command, uint32_t arg1, uint32_t arg2);
// The device window (an opaque OS handle), or null.
void* GrDeviceGetWindow(GrDevice* device);

// Reads the device's target back into bits (width x height pixels of an
// uncompressed image format, rows packed). Ends an open sub-frame first.
// Pixels the target does not cover are left as they were; without a target
// image the whole rectangle is cleared to 0.
void GrDeviceReadPixels(GrDevice* device, uint32_t format, const uint32_t dims[2], void* bits);

// The mouse cursor's image (null: no image, the pointer is hidden) and its
// hotspot in pixels. Applies pending changes and flushes first; the record
// goes out with the next flush. Not inside a sub-frame when given a texture.
void GrDeviceSetCursor(GrDevice* device, HGrTexture cursor, const int32_t hotspot[2]);

// Draws into the texture from now until the sub-frame ends (with a depth
// buffer when useDepthBuffer), or, with null, back into the window at once
// (then useDepthBuffer must be set). Not inside a sub-frame when given a
// texture.
void GrDeviceSetRenderTarget(GrDevice* device, HGrTexture texture, bool useDepthBuffer);

// Copies the window's back buffer into the texture's first level, which must
// be of its size; the flush result. The device must draw into its window and
// not be inside a sub-frame.
bool GrDeviceCopyToTexture(GrDevice* device, HGrTexture texture);

// Makes the textures resident on the device before they are drawn, and
// flushes. Null entries are skipped.
void GrDeviceTouchTextures(GrDevice* device, uint32_t count, const HGrTexture* textures);

// Whether the back end can draw the material: false while the material is
// not ready. Not inside a sub-frame.
bool GrDeviceValidateMaterial(GrDevice* device, HGrMaterial material);

// Debug drawing modes (< GR_DEBUGS); mode 1 turns the back end's performance
// display on, every other mode turns it off.
enum : uint32_t { GR_DEBUGS = 6 };
void GrDeviceSetDebugMode(GrDevice* device, uint32_t mode);
uint32_t GrDeviceGetDebugMode(GrDevice* device);

// Whether the device can draw: no change pending, or the pending changes were
// applied now. Not inside a sub-frame.
bool GrDeviceValidate(GrDevice* device);

// A new record of bytes bytes in a render queue, its bytes field set; the
// caller writes the rest before the next record is made. While that queue is
// being flushed the record goes to the next queue.
void* GrDeviceAllocCommand(GrDevice* device, uint32_t queue, uint32_t bytes);
// Hands queues 0, 1 and 2 to the back end; true when the last queue that held
// records (or none) succeeded.
bool GrDeviceFlushQueues(GrDevice* device);

// --- Performance counters and graphs -------------------------------------------

enum : uint32_t {
    GR_COUNTERS = 18,
    GR_COUNTER_DRAW_CALLS = 2,
    GR_COUNTER_FRAMES = 4,
    GR_COUNTER_MATERIALS = 6,
    GR_COUNTER_MATERIAL_PASSES = 7,
    GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14,
    GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15,
    GR_COUNTER_VIDMEM_RESOURCES = 16,
    GR_COUNTER_VIDMEM_TOTAL = 17,
    GR_PERIODS = 5,  // 0 average per frame over the last second, 1 this frame so
                     // far, 2 the last frame, 3 the last second, 4 running total
};

// Adds to one of the back end's counters (2, 6, 7, 14-17; others are fatal).
void GrPerfAddCounter(uint32_t counter, uint32_t amount);

// A counter over a period; 0 for an argument out of range (after the fatal
// check).
uint32_t GrPerfGetCounter(uint32_t counter, uint32_t period);

// A performance graph the back end draws: series names and colours, the value
// range {min, max} and up to 32 named toggles (all on at first). Null (after
// the fatal check) when the title, series, names or colours are missing.
HGrPerfGraph GrPerfGraphCreate(const wchar_t* title, uint32_t seriesCount,
                               const wchar_t* const* seriesNames, const uint32_t* seriesColors,
                               const float range[2], uint32_t toggleCount,
                               const wchar_t* const* toggleNames);

// The graph's newest samples, one per series; sent to the default device.
void GrPerfGraphAddSample(HGrPerfGraph graph, const float* samples);

// Reports an image conversion that has no direct converter (label, formats,
// blit flags); a diagnostic without effect on the result.
void GrPerfReportBlit(const char* path, int line, const char* label, uint32_t destFormat,
                      uint32_t sourceFormat, uint32_t flags);

// --- Fonts -----------------------------------------------------------------------
// Bitmap fonts made of character ranges whose glyphs come from font files;
// text is measured and drawn as one-line models. Lengths count UTF-16 units;
// widths and heights are in the caller's units, in which the font is
// `height` high.

// A font without ranges; sizeValues {first value, pixel height}. Kind 0 is a
// font from files.
HGrFont GrFontCreate(uint32_t kind, const uint32_t sizeValues[2]);
// The built-in font.
HGrFont GrFontCreateDefault();
// The glyphs of the characters first .. end - 1 come from the font file at
// path (an archive file-id path or a disk path), read on first use.
void GrFontAddRange(HGrFont font, uint32_t first, uint32_t end, const wchar_t* path);
// The two size values; the second is the font's pixel height.
void GrFontGetSize(HGrFont font, uint32_t sizeValues[2]);
// How many of the first `length` units of text fit in maxWidth, and their
// width; either out may be null, not both.
void GrFontMeasureText(HGrFont font, const wchar_t* text, uint32_t length, float maxWidth, float height,
                       uint32_t flags, uint32_t* chars, float* width);
// A new model that draws the first `length` units of text as one line at
// position {x, y, z} (the line's lower-left corner), clipped to box
// {x0, y0, x1, y1}, in the colour.
HGrModel GrFontBuildModel(HGrFont font, const wchar_t* text, uint32_t length, float height,
                          const float position[3], const float box[4], GrColor color, uint32_t flags);

// --- Images ----------------------------------------------------------------------
// Level tables hold one pointer per level; maxLevels caps the level count of
// dims' full chain when it is not 0.

// Converts the levels between pixel formats.
void GrImageBlt(void* const* destLevels, const uint32_t* destPalette, uint32_t destFormat,
                const void* const* sourceLevels, const uint32_t* sourcePalette, uint32_t sourceFormat,
                const Coord2u& dims, uint32_t maxLevels, uint32_t flags);
// Writes an image file in the format the path's extension names; 1 on
// success, 0 when the encoding, the open or the write fails.
int GrImageSaveFile(const wchar_t* path, void* const* levels, const uint32_t* palette, uint32_t format,
                    const Coord2u& dims, uint32_t maxLevels);

// One-colour textures and materials. A colour of alpha 0 or 255 is a DXT1
// block (alpha 0: fully transparent), any other alpha a DXT5 block; the block
// serves as all three levels of a 4 x 4 texture. GrBuildColorBits fills one
// block (16 bytes at most) and gives its format.
void GrBuildColorBits(const GrColor* color, uint32_t* format, uint32_t block[4]);
HGrTexture GrBuildTextureColor(const GrColor* color);
// A material of one layer over a new one-colour texture: texture operation 0
// for an opaque colour, 7 otherwise; sort order by the material's rules. The
// caller owns the returned reference.
HGrMaterial GrBuildMaterialColor(const GrColor* color, uint32_t materialFlags, uint32_t textureFlags);
HGrMaterial GrBuildMaterialColorEx(const GrColor* color);

// ---------------------------------------------------------------------------
// Textures, images, materials, geosets, models and transforms as the frame
// system draws with them.

// Pixel formats the frame system names.
enum : uint32_t {
    GR_FORMAT_ARGB8888 = 0,
};

// Vertex format of 2-D content: position xyz and one uv pair, 20 bytes.
constexpr uint32_t GR_VERTEX_XYZ_UV = 0x101;

// bits: the level table of an image (GrImageAlloc's result), levels: the
// levels it holds, flags: GR_TEXTURE_* (engine/gr/grtex2d.h).
HGrTexture GrTextureCreate(const void* bits, uint32_t format, const uint32_t dims[2], uint32_t levels,
                           uint32_t flags);
HGrTexture GrTextureCreateEmpty(uint32_t format, const uint32_t dims[2], uint32_t levels, uint32_t flags);
// Loaded asynchronously from an image file of the data archive or the disk.
HGrTexture GrTextureCreateFromFile(const wchar_t* filename, uint32_t flags);
// Queues a copy of the whole source into the destination at pos.
void GrTextureCopy(HGrTexture dst, const int32_t pos[2], HGrTexture src, uint32_t flag);
// Queues a copy of the source rectangle {x0, y0, x1, y1} to pos.
void GrTextureBlt(HGrTexture dst, const int32_t pos[2], HGrTexture src, const int32_t rect[4], uint32_t mode,
                  uint32_t flag);
// A texture of one colour.
HGrTexture GrBuildTextureColorEx(const GrColor* color, uint32_t flags);
// Image memory of the format, size and levels; levelBits (or null) gets each
// level's address. Released with GrImageFree.
void* GrImageAlloc(uint32_t format, const uint32_t dims[2], uint32_t levels, void** levelBits);
void GrImageFree(void* bits);

// A material of layerCount texture layers with their texture operations
// (below 16) and layer flags (GR_TEXFLAG_*, engine/gr/grstage.h); texArray
// (coordinate set per layer, null: set 0) and texTransform (transform slot of
// layers with GR_TEXFLAG_TRANSFORM, null: slot 0) may be null. Layers below
// the last load layer (op 0) are dropped. sortOrder < 17; 0 chooses it from
// the flags and translucency (engine/gr/grmat.h). Equal requests give the same
// material. Null after an assertion for a missing argument.
HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture* textures, const uint32_t* textureOps,
                             const uint32_t* layerFlags, const int32_t* texArray, const int32_t* texTransform,
                             uint32_t materialFlags, uint32_t sortOrder);

HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFormat, const void* vertices,
                         uint32_t indexCount, const uint16_t* indices, uint32_t flags);
// A model of count submodels (geometry and material each) with their enabled
// flags (null: all enabled) and colours (null: all white); null with a log
// line on failure (engine/gr/grmodel.h).
HGrModel GrModelCreate(uint32_t count, const HGrGeoset* geosets, const HGrMaterial* materials,
                       const uint32_t* enabled, const GrColor* colors);
void GrModelSetSortKey(HGrModel model, uint32_t key);
void GrModelSetRenderFlags(HGrModel model, uint32_t flags);
// Stores the current matrix of transform stack 2 as the model's transform.
void GrModelSetTransform(HGrModel model, uint32_t index);
// Attaches the current view (stacks 0 and 1) to the model(s).
void GrModelAttachView(HGrModel model);
void GrModelsAttachView(uint32_t count, const HGrModel* models);
// The alpha byte of every submodel's colour.
void GrModelSetSubmodelFlagByte(HGrModel model, uint32_t alpha);
// The last word of every submodel: 1 shows, 0 hides.
void GrModelSetSubmodelParam(HGrModel model, uint32_t value);
// A model stays drawable while cached.
void GrModelsAddCached(uint32_t count, const HGrModel* models);
void GrModelsReleaseCached(uint32_t count, const HGrModel* models);
// Draws the models now, over everything drawn so far.
void GrDeviceDrawModels(GrDevice* device, uint32_t count, const HGrModel* models, uint32_t flags);

