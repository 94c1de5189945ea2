// A recording fake of the graphics layer's calls (engine/gr/gr.h) for test
// programs of the layers that draw through it. Each call appends one line to
// the record, "Name(arg, ...)" with numbers in decimal and colours, flags and
// devices in hex; materials are real handles to empty objects. Test programs
// link vh_fakegr in place of the layer. Game thread only, like the layer.
//
// Recorded: the device calls, material, texture, geoset and model creation,
// texture copies and blits, viewports and model draws ("GrDeviceDrawModels(
// null, 2, m3 m5, 0x1)"). Per-model settings (alpha, shown, cache count,
// views) are kept on the model instead, for the accessors below.
#pragma once

#include <string>
#include <vector>

#include "engine/gr/gr.h"
#include "engine/gr/grlight.h"

namespace vhtest {

// The calls since the last reset, in order.
const std::vector<std::string>& FakeGrCalls();

// Empties the record and sets what GrDeviceValidate answers (true at start);
// also puts back every device metric (0) and the answer of
// GrDeviceValidateMaterial (false).
void FakeGrReset(bool deviceValid = true);

// The image of the last GrMaterialCreateFromData (null after a reset).
const void* FakeGrLastMaterialImage();
// The product of the scales applied to a stack since its last identity.
MathVec3 FakeGrScale(uint32_t stack);

// The colour of a material made by GrBuildMaterialColor.
GrColor FakeGrMaterialColor(HGrMaterial material);

// What the fake keeps of a model: its name in the record ("m1", "m2", ...
// in order of creation since the program started), the geoset it was made
// from, its alpha byte (255 at first), whether it is shown (the last
// submodel parameter, 1 at first), its cache count and whether a view was
// attached to it.
struct FakeGrGeoset {
    uint32_t format = 0;
    std::vector<float> vertices;  // the vertex words as floats
    std::vector<uint16_t> indices;
};
std::string FakeGrModelName(HGrModel model);
const FakeGrGeoset& FakeGrModelGeoset(HGrModel model);
uint32_t FakeGrModelAlpha(HGrModel model);
uint32_t FakeGrModelShown(HGrModel model);
uint32_t FakeGrModelCached(HGrModel model);
uint32_t FakeGrModelViews(HGrModel model);
// Where the model's corner goes: the translation of transform stack 2 when
// its transform was stored plus that of stack 1 when its view was attached
// (the fake keeps only the translations of the stacks).
MathVec3 FakeGrModelPlacement(HGrModel model);
// The capability word GrDeviceEnumAdapters reports (0x40, a hardware
// cursor, at start).
void FakeGrSetAdapterFlags(uint32_t flags);
// The texture GrDeviceSetCursor was last given, null when none (recorded as
// "GrDeviceSetCursor(null, texture|null, hx, hy)"). The fake holds no
// reference: compare it, never use it.
HGrTexture FakeGrCursor();
// How many fake models, materials, textures, fonts and images are alive.
uint32_t FakeGrLiveObjects();

// Fonts are fixed-width: every character is as wide as the font's first size
// value in pixels ("f1", "f2", ... in order of creation); the built-in font
// has the size values {7, 14}. GrFontBuildModel records its text and makes
// an empty model. The name of a font, and how often text was measured.
std::string FakeGrFontName(HGrFont font);
uint32_t FakeGrMeasureCount();

// The model system's placeholder is recorded as "GrBuildSphereModel(...) mN"
// and its geosets as "GrGeosetCreateGrouped(...)" (empty fake geosets).
// Also recorded: the mode metrics and mode (the metrics are kept for
// GrDeviceGetModeMetric), the read-back (which fills the pixels with 0x5A),
// GrImageBlt and GrImageSaveFile (which writes nothing and succeeds).
// And for the map's frame passes: GrDeviceResetNow, GrDeviceEndSubFrame,
// GrDeviceSetRenderTarget ("texture" or "null"), GrViewAddOccluders (the
// count), GrModelsAttachLights and PostProcRender (scene and overlay counts,
// the clear flag and colour).

// The translation a transform stack has now (the fake keeps only the
// translations).
MathVec3 FakeGrTranslation(uint32_t stack);
// The translation of the texture stack when the model's texture transform
// was last stored ({0, 0, 0} before), and the model's last colour
// (GrModelSetColor; white before).
MathVec3 FakeGrModelTextureOffset(HGrModel model);
uint32_t FakeGrModelColor(HGrModel model);
// The material object behind a handle, and that of a model's submodel
// (null past the last): handles to one material compare equal this way.
const void* FakeGrMaterialObject(HGrMaterial material);
const void* FakeGrModelMaterial(HGrModel model, uint32_t index);
// The path maps' debug model: GrBuildTextureColor and GrBuildSphere are
// recorded with their arguments (a sphere is an empty geoset),
// GrModelSetMaterial as "GrModelSetMaterial(mN)" (every submodel takes the
// material). A model's geosets and materials by index.
uint32_t FakeGrModelGeosetCount(HGrModel model);
const FakeGrGeoset& FakeGrModelGeosetAt(HGrModel model, uint32_t index);
HGrMaterial FakeGrModelMaterialAt(HGrModel model, uint32_t index);

// The environment's lights: the names of a light ("lN") and a light zone
// ("zN") in the record. GrLightZoneBuild, GrLightZoneSelect and
// GrLightZoneSelectGlobal are recorded; the post-processing setters
// PostProcSetTintNow, PostProcUpdate and PostProcReset keep nothing.
std::string FakeGrLightName(HGrLight light);
std::string FakeGrZoneName(HGrLightZone zone);
// What GrDeviceHasDefault answers (false at start).
bool FakeGrHasDefault();
void FakeGrSetHasDefault(bool has);
// The device queries: what GrDeviceGetMetric answers for an index (0 unless
// set; metric 19 is the capability word) and GrDeviceValidateMaterial for
// every material (false at start and after a reset). Recorded: GrTextureCreateRenderTarget (size, alpha),
// GrDeviceSetClipPlanes (count and planes) and GrModelSetTransform4;
// GrTransformGetCurrent answers an identity matrix.
void FakeGrSetMetric(uint32_t index, uint32_t value);
void FakeGrSetMaterialsValid(bool valid);
// How often GrDeviceValidateMaterial was asked since the last reset.
uint32_t FakeGrMaterialValidations();
// What GrMaterialIsReady answers for every material (true at start and
// after a reset): false stands for textures still loading.
void FakeGrSetMaterialsReady(bool ready);

}  // namespace vhtest

// The view's footprint: GrCullBuildLines answers, for every row, the span a
// test set (all columns at start); bounds get the span's columns over the
// rows asked. Nothing is recorded.
namespace vhtest {
void FakeGrSetCullSpan(int32_t first, int32_t end);
}  // namespace vhtest

// PostProcGetRenderTarget answers the texture a test set (null at start);
// GrModelIntersectRay hits every model at the distance set when that is
// below the distance given (no hit at start).
namespace vhtest {
void FakeGrSetPostTarget(HGrTexture texture);
void FakeGrSetRayHit(bool hit, float distance);
}  // namespace vhtest

// GrImageDecode takes a DDS header for what it says (size, level count,
// DXT1, DXT3, DXT5, else ARGB 8888) and gives a small image block; any
// other data is no image. GrImageAlloc also serves the DXT formats.

// GrTextureSampleAlpha answers the alpha a test set (0 at start) and records
// "GrTextureSampleAlpha(u, v, level)".
namespace vhtest {
void FakeGrSetSampleAlpha(uint32_t alpha);
}  // namespace vhtest
