// The model API: placed, animated, drawable copies of model files behind
// HModel handles. Every caller outside engine/model reaches models through
// these functions. Game thread only.
//
// Coordinates are world units with z pointing down: a new model faces
// forward (0, 1, 0) with up (0, 0, -1). Model time runs in units of
// 1/100000 s. A model file that cannot be read never fails the caller: the
// model is a small placeholder that reports not loaded (ModelIsLoaded 0).
// Misuse by callers (a null file name, a handle that does not resolve, a
// scale out of range) is a fatal assertion.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"

// A model: handle type "HModel", key 'mdl '. Creating takes one reference
// of the model; HandleClose drops it and the last one destroys the model;
// HandleDuplicate gives a second handle.
HANDLE_DECLARE(HModel);
constexpr uint32_t MODEL_HANDLE_KEY = 0x6D646C20;

// Blit texture slots of a model.
constexpr uint32_t MODEL_NUM_TEX_BLITIDS = 6;

// Creation flags.
enum : uint32_t {
    MODEL_CREATE_COMBINE_FLAG = 0x01,     // geometry that ModelAddGeometry combines gets flag 0x10
    MODEL_CREATE_NO_IMPOSTOR = 0x02,      // never drawn as an impostor
    MODEL_CREATE_NO_SOUNDS = 0x04,        // no ambient or sequence sounds
    MODEL_CREATE_SEQ_SOUND_FLAGS = 0x08,  // sequence sounds start with flags 10241
    MODEL_CREATE_FULL_DETAIL = 0x10,      // always the highest detail level
    MODEL_CREATE_NO_TEXTURE_WAIT = 0x20,  // drawn without waiting for its textures
    MODEL_CREATE_IMPOSTOR_OPTION = 0x40,
    MODEL_CREATE_TEXTURE_OPTION = 0x80,
    MODEL_CREATE_DEFAULT = 0x22,
    MODEL_CREATE_BACKDROP = 0xA2,
};

// Draw flags (the last argument of ModelDraw; passed on to linked models).
enum : uint32_t {
    MODEL_DRAW_IMPOSTOR_NO_FADE = 0x01,
    MODEL_DRAW_KEEP_DETAIL = 0x02,
    MODEL_DRAW_HIDE_CLOUDS = 0x04,
    MODEL_DRAW_NOT_SELF = 0x08,
    MODEL_DRAW_HIDE_GEOSETS = 0x10,
};

// --- Creation, release and loading state ---------------------------------

// A model of the file (a path or an archive file id path; null is fatal,
// "fileName") at the position (not null), with the creation flags and six
// blit textures (each non-null one duplicated) or null.
HModel ModelCreate(const wchar_t* fileName, const float position[3], uint32_t flags,
                   const HGrTexture* blitTextures);
HModel ModelCreateSimple(const wchar_t* fileName, const float position[3]);
// A model with a private copy of the file's skeleton and no geometry yet
// (ModelAddGeometry gives it); flag 0x02 is always added.
HModel ModelCreateFromSkeleton(const wchar_t* skelFileName, const float position[3], uint32_t flags,
                               const HGrTexture* blitTextures);
// Loads the geometry files into the model and rebuilds it. out (count
// words, or null) is handed to the combining code.
void ModelAddGeometry(HModel model, uint32_t count, const wchar_t* const* fileNames, uint32_t* out);
void ModelAddGeometryIds(HModel model, uint32_t count, const uint32_t* fileIds, uint32_t* out);
// 1 when the model was built from a valid file with graphics content.
int ModelIsLoaded(HModel model);
// While non-zero, unused file objects stay in memory when the last model
// goes (they still leave 125 ms after their last use).
void ModelSetKeepUnusedFiles(int keep);
// At exit: ends preloading and deletes every unused file object.
void ModelShutdown();

// --- Action points and bounds ---------------------------------------------

// Appends, for every action point with the key, its world position (and,
// when directions is not null, its world direction). Before the model was
// first posed each match gives the model's position and forward. Nothing
// for a model that is not loaded.
void ModelGetActionPointPositions(HModel model, uint32_t key, TArray<MathVec3>* positions,
                                  TArray<MathVec3>* directions);
void ModelGetActionPointKeys(HModel model, TArray<uint32_t>* keys);
// Cylinder 0..2 of the skeleton (default radius 36, top 72, bottom 0).
void ModelGetBoundingCylinder(HModel model, uint32_t index, float* radius, float* top, float* bottom);
// Kind 2 only: the one action point with key 0x64B0B3FA and cylinder 2's
// radius; 1 when found, else 0 (outputs untouched).
int ModelGetBounds(HModel model, uint32_t kind, MathVec3* centre, float* radius);

// Link options of ModelLink.
enum : uint32_t {
    MODEL_LINK_FINISHES = 0x01,            // the child must be loaded; it finishes and is unlinked
    MODEL_LINK_OWN_FADE = 0x02,            // the child keeps its own fade level
    MODEL_LINK_AT_DISABLED_POINT = 0x04,   // drawn also while the point is disabled
    MODEL_LINK_NOT_DRAWN = 0x08,           // placed by the parent but not drawn
    MODEL_LINK_OWN_SEQUENCE = 0x10,        // the child keeps its own sequence
};

// Attaches the child at the first action point of the parent with the key
// (the link holds a reference of the child). 0 when the parent has no
// action points, their count when none has the key; a child linked already
// is refused with a log line. "iModel" / "iLink" for handles that do not
// resolve.
uint32_t ModelLink(HModel parent, uint32_t key, HModel child, uint32_t options);
// Detaches the child from the first action point with the key when it is
// linked there; the last reference gone destroys it.
void ModelUnlink(HModel parent, uint32_t key, HModel child);

// --- Placement, drawing, update and views ------------------------------------

// forward and up of unit length (within 0.01 of their squared length),
// else logged and replaced by the defaults.
void ModelSetPosition(HModel model, const MathVec3& position, const MathVec3& forward, const MathVec3& up);
// Up (0, 0, -1); a forward that is not of unit length is logged and kept.
void ModelSetPositionDir(HModel model, const MathVec3& position, const MathVec3& forward);
void ModelSetPositionOnly(HModel model, const MathVec3& position);
// 0 < scale < 10000 ("scale>0", "scale<10000.0f").
void ModelSetScale(HModel model, float scale);
float ModelGetUniformScale(HModel model);
// The placement rows of a position, forward, up and scale: three rows of
// {axis scaled, translation}.
void ModelInterpolateFrame(const MathVec3& position, const MathVec3& forward, const MathVec3& up,
                           float scale, float row0[4], float row1[4], float row2[4]);
// Animates the model by the seconds since it was last drawn and appends
// its graphics models to the list (null: animated only). The list holds
// the model's own handles: no reference is taken for it.
void ModelDraw(HModel model, float seconds, TArray<HGrModel>* list, uint32_t drawFlags);
// Once per frame, before any draw: advances the model clock.
void ModelUpdate(float seconds);
// Counters: non-zero adds one, zero takes one away; the new sign as +1/-1.
// While the first is non-zero no model is drawn as an impostor; while the
// second is, every model uses the highest detail level.
int ModelSetImpostorsSuspended(int on);
int ModelSetForceFullDetail(int on);
void ModelToggleDebug();
// The wind that cloth and particle clouds receive.
void ModelSetWind(const MathVec3& wind);
// A sound script parameter of the model, handed to every sound it plays.
void ModelSetSoundParam(HModel model, uint32_t paramId, int32_t value);
// The camera of the current model view: position and view direction.
void ModelSetView(float x, float y, float z, float dx, float dy, float dz);
// A copy of the current view on top (at most 9 views); and its removal
// (the last one stays).
void ModelPushViewCopy();
void ModelPopView();

// --- Queries ---------------------------------------------------------------

void ModelGetFileName(HModel model, uint32_t maxChars, wchar_t* fileName);
uint32_t ModelGetFlags(HModel model);
uint32_t ModelGetSkeletonFlags(HModel model);
float ModelGetScale(HModel model);
uint32_t ModelGetLinkKey(HModel model);
// The model file's effect flag word (the skeleton header's word at offset
// 4): 0x10 follows the agent, 0x20 turns to the target, 0x100 pitches with
// the ground slope.
uint32_t ModelGetEffectFlags(HModel model);
// 1 once the model was posed by a draw.
int ModelHasTransforms(HModel model);
// The requested fade level (255 opaque); ignored for a model not loaded.
void ModelSetFadeLevel(HModel model, uint8_t level);
// The distance at which the model turns into its impostor (0: the
// skeleton's; +infinity: never). Loaded models that allow impostors only.
void ModelSetImpostorDistance(HModel model, float distance);
void ModelSetRenderFlags(HModel model, uint32_t flags);
// Duplicates of the caller texture and the companion texture of a blit
// slot (null when none); the caller closes them. Either out may be null.
void ModelGetTexture(HModel model, uint32_t slot, HGrTexture* texture, HGrTexture* companion);
// Copies the model file's default texture of the slot into the caller
// texture of the slot (when both exist).
void ModelBlitTexture(HModel model, uint32_t slot);
// Material parameter 0..3 (four values): 1 and 2 the lightning source and
// target (world points), 3 the tint of the colour words.
void ModelSetParam(HModel model, uint32_t index, const float values[4]);
// View mode 0 (normal) or 2 (components coloured by count; keeps the
// normal material set while faded). 1 when the mode was taken.
int ModelSetViewMode(HModel model, uint32_t mode);
// Debug overlay 0 (none) or 1..10: 1 for those, else 0.
int ModelSetDebugOverlay(HModel model, uint32_t type);
// Effect ids (1..255) of the model, at most four, kept largest first.
void ModelAddEffect(HModel model, uint32_t effectId);
void ModelRemoveEffect(HModel model, uint32_t effectId);

// --- Materials and effects ------------------------------------------------

// Loads the effect tables (engine/model/amet): both are emptied, then table
// 0 is read from the archive file fileId (when not 0) and table 1 from the
// disk path (when not null). A file that is missing or refused leaves its
// table empty after a log line. Call before models are created.
void ModelEffectsLoad(uint32_t fileId, const wchar_t* path);
// Replaces the caller texture of blit slot `slot` (below 6) of the model
// and rebuilds its materials.
void ModelSetTextureOverride(HModel model, uint32_t slot, HGrTexture texture);
// The texture detail level of every model (0 low); a new level drops the
// cached material sets no model uses.
void ModelSetTextureDetail(uint32_t level);
uint32_t ModelGetTextureDetail();
// The UI picture (stream 1) and its mask (stream 12) of the model file of
// an id path (two characters); null for each that the archive lacks.
void ModelFileLoadUiTexture(const wchar_t* path, HGrTexture* texture, uint32_t textureFlags,
                            HGrTexture* mask, uint32_t maskFlags);
// A plain white 4 x 4 DXT1 texture of three levels, made with the texture
// creation flags given.
HGrTexture ModelCreateSolidTexture(uint32_t textureFlags);

// --- Parts that come later (engine/model/modelstandin.cpp) ----------------

// Impostors (flat pictures of far models): set up from the device, and
// dropped at the UI's end.
void ModelImpostorConfigure();
void ModelImpostorFlush();

// --- Sequences --------------------------------------------------------------

// Play flags: 1 start at the end, 2 no cross-fade, 4 hold at the end,
// 8 frozen, 0x10 only change the flags when it already plays.
// Plays the first sequence of the id; an unknown id takes its fallback (one
// step, ModelSetSequenceFallback) and then the skeleton's first sequence.
void ModelPlaySequence(HModel model, uint32_t id, uint32_t flags);
// "seqIndex < m_skel->m_seqCount" when out of range; nothing without
// sequences.
void ModelPlaySequenceIndex(HModel model, uint32_t seqIndex, uint32_t flags);
// Makes the sequence of the index the model's current one. Flags: 0x10 a
// sequence that already plays keeps running, 2 restarts it without
// blending (also when it plays).
void ModelSetSequence(HModel model, uint32_t seqIndex, uint32_t flags);
// Overlays a sequence for blendTime seconds, ramping in and out, at most
// blendRatio (0 < blendRatio <= 1); ignored while an overlay runs.
void ModelPlaySequenceBlend(HModel model, uint32_t seqIndex, float startOffset, float blendTime,
                            float rampInTime, float rampOutTime, float blendRatio);
// Layers the sequence of the id on its deformer bones with the weight.
void ModelBlendSequence(HModel model, uint32_t id, float weight, uint32_t flags);
// Moves the layered sequence of the id to a fraction (0..1) of its length.
void ModelSetSequencePosition(HModel model, uint32_t id, float fraction);
void ModelStopSequence(HModel model, uint32_t id);
// The playing speed of a blended sequence's layers (1 the model's clock; 0
// holds them; limited to 0..MODEL_SEQ_SPEED_MAX, no number counts as 0).
constexpr float MODEL_SEQ_SPEED_MAX = 100.0f;
void ModelSetSequenceSpeed(HModel model, uint32_t id, float speed);
// The sequences of an id: their count and the index of the first.
void ModelGetSequences(HModel model, uint32_t id, uint32_t* seqCount, uint32_t* seqStartIndex);
// Appends the skeleton's file names (of its chunk 4006 list) that the
// sequence file records of the key name, in record order; the names live
// as long as the model's skeleton.
void ModelGetSequenceFiles(HModel model, uint32_t key, TArray<const wchar_t*>* files);
struct ModelSequenceInfo {
    uint32_t id;
    float duration;  // seconds
    float extra;
};
void ModelGetSequenceInfo(HModel model, uint32_t seqIndex, ModelSequenceInfo* data);
// A time mark of a sequence: a tag and its time in seconds.
struct ModelSequenceKey {
    uint8_t tag;
    float time;
};
// The time marks of a sequence (count 0 and null out of range). Valid
// until the next call.
const ModelSequenceKey* ModelGetSequenceKeys(HModel model, uint32_t seqIndex, uint32_t* count);
// Appends the id of every sequence in table order.
void ModelGetSequenceList(HModel model, TArray<uint32_t>* sequenceArray);
// Installs the process's fallback ids once ("!s_fallback" on a second call).
struct ModelSequenceFallback {
    uint32_t id;
    uint32_t fallbackId;  // 0xFFFFFFFF none
};
void ModelSetSequenceFallback(uint32_t count, const ModelSequenceFallback* pairs);
// Finishes the model's effects (stop: the geosets hide too); the longest
// remaining particle life in seconds, children included.
float ModelFinishEffects(HModel model, int stop);
// --- Collision data of model files, read without creating a model --------

// One record of a model's collision paths (16 bytes, file layout).
struct ModelCollisionPoint {
    uint8_t group;        // 0 the ground outline, 1.. the walkable surfaces
    uint8_t flags;        // 0x1 a point, 0x2 the last record of a path
    uint8_t portal;       // 0 none, else the portal's number in the model
    uint8_t portalGroup;  // the surface on the portal's other side
    float x, y, z;        // model space
};
static_assert(sizeof(ModelCollisionPoint) == 16);

// One bounding shape (16 bytes, file layout): kind 0 a cylinder of radius a
// and height b, kind 1 a footprint of radius a and extent b.
struct ModelCollisionShape {
    uint32_t kind;
    float a;
    float b;
    float c;  // not used by the readers so far
};
static_assert(sizeof(ModelCollisionShape) == 16);

// Opens the collision data of a model file: stream 11 of an archive model,
// or a disk file that is itself a collision container (chunk container of
// type 2). Null, with a log line naming the file and *error (when given)
// holding the error of the open, when there is none. The caller closes the
// handle with HandleClose.
HFile ModelOpenCollision(const wchar_t* name, uint32_t* error);
// Reads what the caller asks for from open collision data (null: nothing):
// the class flag words (chunk 4012; both 0 when it is missing or short), the
// collision path records (chunk 4004, appended) and the bounding shapes
// (chunk 4007, appended). Data that is no container of type 2, or chunks of
// another version or shorter than their count, give nothing.
void ModelReadCollision(HFile file, uint32_t* skeletonFlags, uint32_t* geometryFlags,
                        TArray<ModelCollisionPoint>* points, TArray<ModelCollisionShape>* shapes);

// One plane of a convex collision shape (16 bytes, file layout).
struct ModelCollisionPlane {
    float nx, ny, nz;
    float d;
};
static_assert(sizeof(ModelCollisionPlane) == 16);

// Appends the convex collision shapes (chunk 4011): per shape its flag (kind
// 0..4 give 12, 13, 14, 4, 8; a shape of another kind is skipped with a log
// line) and its plane count, and all planes one shape after another. A shape
// whose planes run past the chunk ends the walk. The three arrays must be
// given ("flags", "planeCounts", "planes"); null file: nothing. Returns 0.
int ModelReadCollisionPlanes(HFile file, TArray<uint32_t>* flags, TArray<uint32_t>* planeCounts,
                             TArray<ModelCollisionPlane>* planes);

// --- Clusters: simple model files drawn as one by the caller -------------

// For each of fileNameCount files: a new reference to its only geoset (null
// for a file that is missing or not simple enough: one geoset, one material
// of one plain texture, logged "Model: GetClusterInfo failed on ..."), the
// index of its texture in textures (0 for null geosets), its flags (0x1 the
// geometry's class flag 0x1000, 0x2 a texture coordinate set in its vertex
// format). Equal texture names in equal folders share one texture;
// *textureCount distinct textures are made, the entries after them null.
// Every argument must be given; the caller owns geosets and textures.
void ModelCreateCluster(uint32_t fileNameCount, const wchar_t* const* fileNames, HGrGeoset* geosets,
                        uint32_t* textureCount, uint32_t* textureIndices, HGrTexture* textures,
                        uint32_t* clusterFlags);

// --- Queries on a model's collision layers (world space; a layer is the
// collision geoset's index plus 1; a layer the model does not have is no hit)

// The triangles of the layer under the point within the radius, probed
// from 12000 units above it: their world corners as a point geoset. The
// caller keeps *geoset and *checksum across calls; when the points did not
// change the result is 0 and the geoset stays, else 1 with a new geoset
// (null and checksum 0 when nothing was found). *geosetChanged gets the
// result. Layer 0 and null outputs are fatal.
int ModelPickGeoset(HModel model, const MathVec3& point, uint32_t layer, float radius,
                    HGrGeoset* geoset, uint32_t* checksum, int* geosetChanged);
// Casts the segment (a cylinder of the radius; 0 a ray) through the layers
// in order, no farther than *dist: on the first layer that is hit, its
// distance from start into *dist and the layer into *layer, and 1. The first
// layer hit wins, not the nearest hit. Else *layer 0 and 0.
int ModelIntersectRay(HModel model, const MathVec3& start, const MathVec3& end, float radius,
                      float* dist, uint32_t* layer);
// The height of surface `layer` (from 1) under point within range, probed
// from 12000 units above; false, with *height untouched, when there is none.
bool ModelGetHeightAt(HModel model, const MathVec3& point, uint32_t layer, float range, float* height);

