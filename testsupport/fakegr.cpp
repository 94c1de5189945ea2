/*
 * Stands in for the graphics layer in tests, with no device behind it. The global functions check
 * their arguments by assertion, and many append a line of text to s_calls that a test compares.
 * Created things are small handle objects that hold duplicated handles of their parts and, with
 * few exceptions, count in s_live, so leaks can be found. Transform calls change one translation
 * and one scale per stack, and model calls copy the translation at that moment. FakeGrReset clears
 * the log and some answers, but not objects, name counters or stacks.
 */
#include "testsupport/fakegr.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "base/os/oserr.h"

namespace {

// Shared by CFakeMaterial and CFakeLayeredMaterial, so the key alone does not tell which class is
// behind a material handle.
constexpr uint32_t MATERIAL_KEY = HANDLE_KEY("grmt");

// Derives from CHandleObject directly, so one-colour materials do not count in FakeGrLiveObjects,
// while layered ones do.
class CFakeMaterial : public CHandleObject {
public:
    explicit CFakeMaterial(GrColor color) : m_color(color) {}
    GrColor m_color;
};

constexpr uint32_t TEXTURE_KEY = HANDLE_KEY("grtx");
constexpr uint32_t GEOSET_KEY = HANDLE_KEY("grgs");
constexpr uint32_t MODEL_KEY = HANDLE_KEY("grmd");

// Objects derived from CFakeObject, plus the image blocks of GrImageAlloc and GrImageDecodeCubeDds
// until they are freed or taken over.
uint32_t s_live;

class CFakeObject : public CHandleObject {
public:
    CFakeObject() { ++s_live; }
    ~CFakeObject() override { --s_live; }
};

class CFakeTexture : public CFakeObject {};

// Owns the texture handles duplicated by GrMaterialCreate and closes them with itself, so a
// texture stays alive as long as a material uses it.
class CFakeLayeredMaterial : public CFakeObject {
public:
    ~CFakeLayeredMaterial() override {
        for (HGrTexture texture : m_textures)
            HandleClose(texture);
    }
    std::vector<HGrTexture> m_textures;
};

// Also the base of CFakeEffect: both are created under GEOSET_KEY, so a model can hold either and
// read it as a geoset.
class CFakeGeoset : public CFakeObject {
public:
    vhtest::FakeGrGeoset m_data;
};

uint32_t s_modelCount;

// Owns one handle per geoset and material and closes them on destruction; code that fills the
// lists must put in a duplicate or a handle it gives up. Geoset i goes with material i. The alpha,
// shown and colour values are kept once for the whole model, whichever submodel a call names.
class CFakeModel : public CFakeObject {
public:
    ~CFakeModel() override {
        // Each GrModelsAddCached must be matched by a GrModelsReleaseCached before the last handle
        // goes.
        ASSERT_TEXT(!m_cached, "a model is released while cached");
        for (HGrGeoset geoset : m_geosets)
            HandleClose(geoset);
        for (HGrMaterial material : m_materials)
            HandleClose(material);
    }
    std::string m_name;
    std::vector<HGrGeoset> m_geosets;
    std::vector<HGrMaterial> m_materials;
    uint32_t m_alpha = 255;
    uint32_t m_shown = 1;
    uint32_t m_cached = 0;
    uint32_t m_views = 0;
    MathVec3 m_transform = {0, 0, 0};  // the translation of stack 2 when the transform was stored
    MathVec3 m_view = {0, 0, 0};       // the translation of stack 1 when the view was attached
    MathVec3 m_textureOffset = {0, 0, 0};  // the translation of stack 3 when the texture transform was stored
    uint32_t m_color = 0xFFFFFFFF;         // the last GrModelSetColor
};

// The translation of each transform stack since its last identity (the
// scale parts are not kept).
MathVec3 s_translation[5];
// Starts at 1 because GrTransformScale multiplies into it; a zero would stay zero.
MathVec3 s_scale[5] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
const void* s_lastImage = nullptr;  // the image of the last GrMaterialCreateFromData
std::map<uint32_t, uint32_t> s_metrics;  // what GrDeviceGetMetric answers by index
bool s_materialsValid = false;           // what GrDeviceValidateMaterial answers
bool s_materialsReady = true;            // what GrMaterialIsReady answers
uint32_t s_materialValidations = 0;      // GrDeviceValidateMaterial calls since the reset
uint32_t s_adapterFlags = 0x40;
// Kept as passed, with no duplicate taken, so it is good only as long as the caller holds the
// texture.
HGrTexture s_cursor;
int32_t s_cursorHotspot[2];

// The cast relies on MODEL_KEY being used for CFakeModel alone, so a new kind of model object
// needs its own key.
CFakeModel* Model(HGrModel model) {
    ASSERT(model);
    return static_cast<CFakeModel*>(HandleGetObject(model, MODEL_KEY));
}

std::vector<std::string> s_calls;
bool s_deviceValid = true;

// Lower case without padding: 255 gives "0xff" and 0 gives "0x0". The longest text, 0x and 16
// digits with the terminator, takes 19 of the 24 bytes.
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "0x%llx", (unsigned long long)value);
    return text;
}

std::string Device(const GrDevice* device) {
    return device ? Hex((uintptr_t)device) : "null";
}

}  // namespace

namespace {

// Display-mode metrics as the frame system set them.
uint32_t s_modeMetrics[GR_MODES][GR_METRICS];

}  // namespace

namespace vhtest {

// Adds the translations stored at two moments: (10, 0, 0) at GrModelSetTransform and (-4, 2, 0) at
// GrModelAttachView give (6, 2, 0). Later changes to the stacks do not show here.
MathVec3 FakeGrModelPlacement(HGrModel model) {
    const CFakeModel* m = Model(model);
    return {m->m_transform.x + m->m_view.x, m->m_transform.y + m->m_view.y, m->m_transform.z + m->m_view.z};
}

void FakeGrSetAdapterFlags(uint32_t flags) {
    s_adapterFlags = flags;
}

HGrTexture FakeGrCursor() {
    return s_cursor;
}

const std::vector<std::string>& FakeGrCalls() {
    return s_calls;
}

// Call before a test looks at the log. The cursor, adapter flags, default-device answer, cull
// span, ray hit, sample alpha, transform stacks and the counters behind names such as "m3" keep
// their values, so a test that depends on those must set them or compare relative to a start
// value.
void FakeGrReset(bool deviceValid) {
    s_calls.clear();
    s_deviceValid = deviceValid;
    std::memset(s_modeMetrics, 0, sizeof(s_modeMetrics));
    s_metrics.clear();
    s_materialsValid = false;
    s_materialsReady = true;
    s_materialValidations = 0;
    s_lastImage = nullptr;
}

const void* FakeGrLastMaterialImage() {
    return s_lastImage;
}

// There is no range check: stack must be below 5.
MathVec3 FakeGrScale(uint32_t stack) {
    return s_scale[stack];
}

// For one-colour materials only; a layered material passes the key but is another class.
GrColor FakeGrMaterialColor(HGrMaterial material) {
    return static_cast<CFakeMaterial*>(HandleGetObject(material, MATERIAL_KEY))->m_color;
}

std::string FakeGrModelName(HGrModel model) {
    return Model(model)->m_name;
}

// The reference points into the geoset object, so it is good only while something holds that
// geoset. Text models have no geoset and assert here.
const FakeGrGeoset& FakeGrModelGeoset(HGrModel model) {
    CFakeModel* m = Model(model);
    ASSERT(!m->m_geosets.empty());
    return static_cast<CFakeGeoset*>(HandleGetObject(m->m_geosets[0], GEOSET_KEY))->m_data;
}

uint32_t FakeGrModelAlpha(HGrModel model) {
    return Model(model)->m_alpha;
}

uint32_t FakeGrModelShown(HGrModel model) {
    return Model(model)->m_shown;
}

uint32_t FakeGrModelCached(HGrModel model) {
    return Model(model)->m_cached;
}

uint32_t FakeGrModelViews(HGrModel model) {
    return Model(model)->m_views;
}

// Not zeroed by FakeGrReset; compare with the count taken before the code under test ran.
uint32_t FakeGrLiveObjects() {
    return s_live;
}

}  // namespace vhtest

void EvtGrSetDevice(GrDevice* device) {
    ASSERT(device);
    s_calls.push_back("EvtGrSetDevice(" + Device(device) + ")");
}

bool GrDeviceValidate(GrDevice* device) {
    s_calls.push_back("GrDeviceValidate(" + Device(device) + ")");
    return s_deviceValid;
}

void GrDeviceClear(GrDevice* device, uint32_t flags, const GrColor* color) {
    ASSERT(color);
    s_calls.push_back("GrDeviceClear(" + Device(device) + ", " + Hex(flags) + ", " + Hex(color->argb) + ")");
}

void GrDeviceEndFrame(GrDevice* device) {
    s_calls.push_back("GrDeviceEndFrame(" + Device(device) + ")");
}

HGrMaterial GrBuildMaterialColor(const GrColor* color, uint32_t materialFlags, uint32_t textureFlags) {
    ASSERT(color);
    s_calls.push_back("GrBuildMaterialColor(" + Hex(color->argb) + ", " + Hex(materialFlags) + ", " +
                      Hex(textureFlags) + ")");
    return HandleCreate<HGrMaterial>(new CFakeMaterial(*color), "HGrMaterial", MATERIAL_KEY);
}

namespace {

HGrTexture NewTexture() {
    return HandleCreate<HGrTexture>(new CFakeTexture, "HGrTexture", TEXTURE_KEY);
}

// {256, 128} gives "256x128".
std::string Dims(const uint32_t dims[2]) {
    return std::to_string(dims[0]) + "x" + std::to_string(dims[1]);
}

// %g keeps six significant digits and drops trailing zeros: 1.0f gives "1", 0.5f gives "0.5" and
// 1234567.0f gives "1.23457e+06". Expected lines in tests depend on this form.
std::string Float(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Names joined by one space, as "m1 m2", in the order given; an empty string for a count of 0.
std::string Models(uint32_t count, const HGrModel* models) {
    std::string names;
    for (uint32_t i = 0; i < count; ++i)
        names += (i ? " " : "") + Model(models[i])->m_name;
    return names;
}

}  // namespace

HGrTexture GrTextureCreate(const void* bits, uint32_t format, const uint32_t dims[2], uint32_t levels,
                           uint32_t flags) {
    ASSERT(bits && dims);
    s_calls.push_back("GrTextureCreate(" + std::to_string(format) + ", " + Dims(dims) + ", " +
                      std::to_string(levels) + ", " + Hex(flags) + ")");
    return NewTexture();
}

HGrTexture GrTextureCreateEmpty(uint32_t format, const uint32_t dims[2], uint32_t levels, uint32_t flags) {
    ASSERT(dims);
    // Flags are written in decimal here and in hex by GrTextureCreate: 16 is "16" in this line and
    // "0x10" in the other.
    s_calls.push_back("GrTextureCreateEmpty(" + std::to_string(format) + ", " + Dims(dims) + ", " +
                      std::to_string(levels) + ", " + std::to_string(flags) + ")");
    return NewTexture();
}

HGrTexture GrTextureCreateFromFile(const wchar_t* filename, uint32_t flags) {
    ASSERT(filename);
    std::string name;
    // The name is cut to one byte per character and the file is not opened, so a test can name
    // files that do not exist.
    for (const wchar_t* c = filename; *c; ++c)
        name += (char)*c;
    s_calls.push_back("GrTextureCreateFromFile(" + name + ", " + std::to_string(flags) + ")");
    return NewTexture();
}

// The line holds position and flag but not which textures were used, and no pixels move.
void GrTextureCopy(HGrTexture dst, const int32_t pos[2], HGrTexture src, uint32_t flag) {
    ASSERT(dst && pos && src);
    s_calls.push_back("GrTextureCopy(" + std::to_string(pos[0]) + ", " + std::to_string(pos[1]) + ", " +
                      std::to_string(flag) + ")");
}

void GrTextureBlt(HGrTexture dst, const int32_t pos[2], HGrTexture src, const int32_t rect[4], uint32_t mode,
                  uint32_t flag) {
    ASSERT(dst && pos && src && rect);
    s_calls.push_back("GrTextureBlt(" + std::to_string(pos[0]) + ", " + std::to_string(pos[1]) + ", {" +
                      std::to_string(rect[0]) + ", " + std::to_string(rect[1]) + ", " + std::to_string(rect[2]) +
                      ", " + std::to_string(rect[3]) + "}, " + std::to_string(mode) + ", " +
                      std::to_string(flag) + ")");
}

HGrTexture GrBuildTextureColorEx(const GrColor* color, uint32_t flags) {
    ASSERT(color);
    s_calls.push_back("GrBuildTextureColorEx(" + Hex(color->argb) + ", " + Hex(flags) + ")");
    return NewTexture();
}

// Sizes the levels in a first pass, then makes one block with the levels back to back. A 4x2 ARGB
// image of 3 levels takes 32, 8 and 4 bytes, so levelBits gets offsets 0, 32 and 40 in a block of
// 44. Only the returned pointer may be freed; the level pointers lie inside it.
void* GrImageAlloc(uint32_t format, const uint32_t dims[2], uint32_t levels, void** levelBits) {
    // One block of every level, level 0 first (the water's generated
    // textures have full chains in one- and two-byte formats).
    ASSERT(dims && levels >= 1 && levels <= 32);
    // The block formats (the world map's DXT3 alpha patches): 8 or 16 bytes
    // per 4 x 4 block.
    const size_t block = format == GR_FORMAT_DXT1                                ? 8
                         : format >= GR_FORMAT_DXT2 && format <= GR_FORMAT_DXT5 ? 16
                                                                                : 0;
    const size_t texel = format == GR_FORMAT_RGB_888                             ? 3
                         : format == GR_FORMAT_A_8 || format == GR_FORMAT_L_8 ? 1
                         : format == GR_FORMAT_VU_88                           ? 2
                                                                               : 4;
    // 4 is also the fallback texel size, so a format not listed above stops here instead of
    // getting a block of a wrong size. A new format needs its own entry.
    ASSERT(format == GR_FORMAT_ARGB8888 || texel != 4 || block);
    size_t offsets[32], bytes = 0;
    for (uint32_t i = 0, w = dims[0], h = dims[1]; i < levels; ++i, w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        offsets[i] = bytes;
        // Block formats round each side up to whole 4 x 4 blocks: a 6x6 DXT1 level is 2 x 2 blocks
        // of 8 bytes, 32 in all, and a 1x1 level still takes 8.
        bytes += block ? size_t((w + 3) / 4) * ((h + 3) / 4) * block : size_t(w) * h * texel;
    }
    uint8_t* bits = static_cast<uint8_t*>(::operator new(bytes));
    // A fixed non-zero fill, so texels the caller did not write differ from ones it set to zero
    // and look the same on each run.
    std::memset(bits, 0xCD, bytes);
    if (levelBits)
        for (uint32_t i = 0; i < levels; ++i)
            levelBits[i] = bits + offsets[i];
    ++s_live;
    return bits;
}

// Takes blocks made with the global operator new and counted in s_live, which includes those of
// GrImageDecodeCubeDds. Null is ignored and leaves the count alone.
void GrImageFree(void* bits) {
    if (!bits)
        return;
    ::operator delete(bits);
    --s_live;
}

// Takes its own duplicate of each layer's texture, so the caller still closes the handles it
// passed. Each layer must have a texture. The two unnamed index arrays are neither read nor
// recorded.
HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture* textures, const uint32_t* textureOps,
                             const uint32_t* stageFlags, const int32_t*, const int32_t*,
                             uint32_t materialFlags, uint32_t sortOrder) {
    std::string line = "GrMaterialCreate(" + std::to_string(layerCount);
    CFakeLayeredMaterial* material = new CFakeLayeredMaterial;
    for (uint32_t i = 0; i < layerCount; ++i) {
        ASSERT(textures[i]);
        material->m_textures.push_back(HandleDuplicate(textures[i]));
        line += ", op " + std::to_string(textureOps[i]) + " stage " + Hex(stageFlags[i]);
    }
    s_calls.push_back(line + ", " + std::to_string(materialFlags) + ", " + std::to_string(sortOrder) + ")");
    return HandleCreate<HGrMaterial>(material, "HGrMaterial", MATERIAL_KEY);
}

// Defined near the end of the file, after the headers their bodies need.
uint32_t FakeGrVertexWords(uint32_t vertexFormat);
void FakeGrReleaseTransferred(const void* vertices, const uint16_t* indices, uint32_t flags);

// Copies vertices and indices into the geoset so that tests can read them through
// FakeGrModelGeoset. The vertices are taken as floats: 4 vertices of a format with 8 words give 32
// values.
HGrGeoset GrGeosetCreate(uint32_t vertexCount, uint32_t vertexFormat, const void* vertices, uint32_t indexCount,
                         const uint16_t* indices, uint32_t flags) {
    ASSERT(vertices && (indices || !indexCount));
    const uint32_t stride = FakeGrVertexWords(vertexFormat);
    CFakeGeoset* geoset = new CFakeGeoset;
    geoset->m_data.format = vertexFormat;
    const float* words = static_cast<const float*>(vertices);
    geoset->m_data.vertices.assign(words, words + vertexCount * stride);
    if (indexCount)
        geoset->m_data.indices.assign(indices, indices + indexCount);
    // Must come after both copies, because the flags may hand over the caller's blocks, which are
    // then freed here.
    FakeGrReleaseTransferred(vertices, indices, flags);
    s_calls.push_back("GrGeosetCreate(" + std::to_string(vertexCount) + ", " + Hex(vertexFormat) + ", " +
                      std::to_string(indexCount) + ", " + std::to_string(flags) + ")");
    return HandleCreate<HGrGeoset>(geoset, "HGrGeoset", GEOSET_KEY);
}

// Names the model "m" and a running number, shared by the functions that make models and not
// restarted between tests. The geosets and materials are duplicated, so the caller still closes
// its own handles.
HGrModel GrModelCreate(uint32_t count, const HGrGeoset* geosets, const HGrMaterial* materials,
                       const uint32_t*, const GrColor*) {
    CFakeModel* model = new CFakeModel;
    model->m_name = "m" + std::to_string(++s_modelCount);
    for (uint32_t i = 0; i < count; ++i) {
        model->m_geosets.push_back(HandleDuplicate(geosets[i]));
        model->m_materials.push_back(HandleDuplicate(materials[i]));
    }
    s_calls.push_back("GrModelCreate(" + std::to_string(count) + ") " + model->m_name);
    return HandleCreate<HGrModel>(model, "HGrModel", MODEL_KEY);
}

void GrModelSetSortKey(HGrModel model, uint32_t key) {
    s_calls.push_back("GrModelSetSortKey(" + Model(model)->m_name + ", " + Hex(key) + ")");
}

void GrModelSetRenderFlags(HGrModel model, uint32_t flags) {
    s_calls.push_back("GrModelSetRenderFlags(" + Model(model)->m_name + ", " + std::to_string(flags) + ")");
}

// Copies stack 2 as it stands now; moving the stack afterwards does not move the model. The index
// is recorded only.
void GrModelSetTransform(HGrModel model, uint32_t index) {
    Model(model)->m_transform = s_translation[2];
    s_calls.push_back("GrModelSetTransform(" + Model(model)->m_name + ", " + std::to_string(index) + ")");
}

// Not recorded in the call list; a test sees it through FakeGrModelViews and FakeGrModelPlacement.
void GrModelAttachView(HGrModel model) {
    ++Model(model)->m_views;
    Model(model)->m_view = s_translation[1];
}

// Counts the attachment but does not store the view translation, unlike the single-model call, so
// FakeGrModelPlacement is unchanged by it.
void GrModelsAttachView(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i)
        ++Model(models[i])->m_views;
}

void GrModelSetSubmodelFlagByte(HGrModel model, uint32_t alpha) {
    ASSERT(alpha <= 255);
    Model(model)->m_alpha = alpha;
}

void GrModelSetSubmodelParam(HGrModel model, uint32_t value) {
    Model(model)->m_shown = value;
}

// Counts nest: a model added twice must be released twice. A model listed twice in one call counts
// twice.
void GrModelsAddCached(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i)
        ++Model(models[i])->m_cached;
}

void GrModelsReleaseCached(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i) {
        CFakeModel* model = Model(models[i]);
        // Guards the unsigned counter, which would wrap to a huge value if a model were released
        // more often than it was added.
        ASSERT(model->m_cached);
        --model->m_cached;
    }
}

void GrDeviceDrawModels(GrDevice* device, uint32_t count, const HGrModel* models, uint32_t flags) {
    // The models are written by name in drawing order, so a test can check both the set and the
    // order.
    s_calls.push_back("GrDeviceDrawModels(" + Device(device) + ", " + std::to_string(count) + ", " +
                      Models(count, models) + ", " + Hex(flags) + ")");
}

void GrDeviceSetViewport(GrDevice* device, const float rect[4]) {
    ASSERT(rect);
    s_calls.push_back("GrDeviceSetViewport(" + Device(device) + ", " + Float(rect[0]) + ", " + Float(rect[1]) +
                      ", " + Float(rect[2]) + ", " + Float(rect[3]) + ")");
}

// Clears both parts kept for the stack and is not recorded.
void GrTransformSetIdentity(uint32_t stack) {
    ASSERT(stack < 5);
    s_translation[stack] = {0, 0, 0};
    s_scale[stack] = {1, 1, 1};
}

// Plain addition, with the stack's scale not applied: offsets of (1, 0, 0) and (2, 0, 0) give (3,
// 0, 0) whatever GrTransformScale did between them.
void GrTransformTranslate(uint32_t stack, const MathVec3* offset) {
    ASSERT(stack < 5 && offset);
    s_translation[stack].x += offset->x;
    s_translation[stack].y += offset->y;
    s_translation[stack].z += offset->z;
}

// Succeeds for any index with the same flags, an empty name and no video memory, so it does not
// tell a caller where the list of adapters ends. Each output may be null.
bool GrDeviceEnumAdapters(int32_t, uint32_t, uint32_t, wchar_t* name, uint32_t* flags, uint32_t* videoMemory) {
    if (name)
        name[0] = 0;
    if (flags)
        *flags = s_adapterFlags;
    if (videoMemory)
        *videoMemory = 0;
    return true;
}

void GrDeviceSetCursor(GrDevice* device, HGrTexture cursor, const int32_t hotspot[2]) {
    ASSERT(hotspot);
    // The line tells only whether there was a texture; FakeGrCursor gives the handle itself.
    s_calls.push_back("GrDeviceSetCursor(" + Device(device) + ", " + (cursor ? "texture" : "null") + ", " +
                      std::to_string(hotspot[0]) + ", " + std::to_string(hotspot[1]) + ")");
    s_cursor = cursor;
    s_cursorHotspot[0] = hotspot[0];
    s_cursorHotspot[1] = hotspot[1];
}

// Checks its arguments and keeps nothing: FakeGrTranslation and FakeGrScale do not change. Stack 1
// and scale factors of zero or less are refused.
void GrTransformScaleTranslate(uint32_t stack, const MathVec3* scale, const MathVec3* translation) {
    ASSERT(stack < 5 && stack != 1 && scale && translation);
    ASSERT(scale->x > 0 && scale->y > 0 && scale->z > 0);
}

// Gives the point (0, 0, 1) for any screen position.
void GrTransformUnprojectPoint(MathVec3* out, float, float, bool) {
    ASSERT(out);
    *out = {0, 0, 1};
}

// The conversion doubles the angle, so that a test sees it was asked.
float GrTransformConvertFov(float fov, float aspect, EGrPerspectiveType fromKind, EGrPerspectiveType toKind) {
    s_calls.push_back("GrTransformConvertFov(" + Float(fov) + ", " + Float(aspect) + ", " +
                      std::to_string(fromKind) + ", " + std::to_string(toKind) + ")");
    return fov * 2;
}

void GrTransformSetPerspective(uint32_t stack, float fov, float zFar, float aspect, EGrPerspectiveType kind) {
    s_calls.push_back("GrTransformSetPerspective(" + std::to_string(stack) + ", " + Float(fov) + ", " +
                      Float(zFar) + ", " + Float(aspect) + ", " + std::to_string(kind) + ")");
}

// ---------------------------------------------------------------------------
// Display modes, read-back, image conversion and files.

namespace {

// Stops at length or at the terminator, whichever comes first; the default length means up to the
// terminator. The length is tested before the character is read, so text with a given length needs
// no terminator. Non-ASCII characters become '?'.
std::string Narrow(const wchar_t* text, uint32_t length = ~0u) {
    std::string out;
    for (uint32_t i = 0; i < length && text[i]; ++i)
        out += text[i] < 0x80 ? (char)text[i] : '?';
    return out;
}

}  // namespace

uint32_t GrDeviceGetModeMetric(GrDevice*, uint32_t mode, uint32_t metric) {
    ASSERT(mode < GR_MODES && metric < GR_METRICS);
    return s_modeMetrics[mode][metric];
}

// Kept in one table for all devices, so GrDeviceGetModeMetric returns it for whatever device is
// passed, until FakeGrReset zeroes the table.
void GrDeviceSetModeMetric(GrDevice* device, uint32_t mode, uint32_t metric, uint32_t value) {
    ASSERT(mode < GR_MODES && metric < GR_METRICS);
    s_modeMetrics[mode][metric] = value;
    s_calls.push_back("GrDeviceSetModeMetric(" + Device(device) + ", " + std::to_string(mode) + ", " +
                      std::to_string(metric) + ", " + std::to_string(value) + ")");
}

void GrDeviceSetMode(GrDevice* device, uint32_t mode) {
    s_calls.push_back("GrDeviceSetMode(" + Device(device) + ", " + std::to_string(mode) + ")");
}

// Fills the caller's buffer with the byte 0x5A, 4 bytes per pixel, so a 2x2 read needs room for 16
// bytes. A test can recognise pixels that came from here.
void GrDeviceReadPixels(GrDevice* device, uint32_t format, const uint32_t dims[2], void* bits) {
    ASSERT(dims && bits && format == GR_FORMAT_ARGB8888);
    std::memset(bits, 0x5A, (size_t)dims[0] * dims[1] * 4);
    s_calls.push_back("GrDeviceReadPixels(" + Device(device) + ", " + std::to_string(format) + ", " + Dims(dims) +
                      ")");
}

// Only recorded: no pixel is converted, and the destination keeps what it held.
void GrImageBlt(void* const* destLevels, const uint32_t*, uint32_t destFormat, const void* const* sourceLevels,
                const uint32_t*, uint32_t sourceFormat, const Coord2u& dims, uint32_t maxLevels, uint32_t flags) {
    ASSERT(destLevels && destLevels[0] && sourceLevels && sourceLevels[0]);
    s_calls.push_back("GrImageBlt(" + std::to_string(destFormat) + ", " + std::to_string(sourceFormat) + ", " +
                      std::to_string(dims.x) + "x" + std::to_string(dims.y) + ", " + std::to_string(maxLevels) +
                      ", " + std::to_string(flags) + ")");
}

// Reports success without writing a file.
int GrImageSaveFile(const wchar_t* path, void* const* levels, const uint32_t*, uint32_t format, const Coord2u& dims,
                    uint32_t maxLevels) {
    ASSERT(path && levels && levels[0]);
    s_calls.push_back("GrImageSaveFile(" + Narrow(path) + ", " + std::to_string(format) + ", " +
                      std::to_string(dims.x) + "x" + std::to_string(dims.y) + ", " + std::to_string(maxLevels) + ")");
    return 1;
}

// ---------------------------------------------------------------------------
// Fonts: fixed width, every character as wide as the font's first size value
// in pixels.

namespace {

constexpr uint32_t FONT_KEY = HANDLE_KEY("grfo");
constexpr uint32_t FAKE_DEFAULT_SIZE[2] = {7, 14};
uint32_t s_fontCount;
// Counts GrFontMeasureText calls and is not restarted by FakeGrReset; take the difference around
// the code under test.
uint32_t s_measureCount;

// m_size[0] is the width of a character and m_size[1] the height of the font, both in pixels.
class CFakeFont : public CFakeObject {
public:
    std::string m_name;
    uint32_t m_size[2] = {};
};

// Checks the object as well as using the handle, so a font already released or of another kind
// stops here.
CFakeFont* Font(HGrFont font) {
    auto* object = static_cast<CFakeFont*>(HandleGetObject(font, FONT_KEY));
    ASSERT_TEXT(object, "fontPtr");
    return object;
}

HGrFont NewFont(const uint32_t size[2]) {
    CFakeFont* font = new CFakeFont;
    font->m_name = "f" + std::to_string(++s_fontCount);
    font->m_size[0] = size[0];
    font->m_size[1] = size[1];
    return HandleCreate<HGrFont>(font, "HGrFont", FONT_KEY);
}

}  // namespace

namespace vhtest {

std::string FakeGrFontName(HGrFont font) {
    return Font(font)->m_name;
}

uint32_t FakeGrMeasureCount() {
    return s_measureCount;
}

}  // namespace vhtest

HGrFont GrFontCreate(uint32_t kind, const uint32_t sizeValues[2]) {
    // The height must not be 0, because GrFontMeasureText divides by it.
    ASSERT(sizeValues && sizeValues[1]);
    HGrFont font = NewFont(sizeValues);
    s_calls.push_back("GrFontCreate(" + std::to_string(kind) + ", " + Dims(sizeValues) + ") " + Font(font)->m_name);
    return font;
}

HGrFont GrFontCreateDefault() {
    HGrFont font = NewFont(FAKE_DEFAULT_SIZE);
    s_calls.push_back("GrFontCreateDefault() " + Font(font)->m_name);
    return font;
}

void GrFontAddRange(HGrFont font, uint32_t first, uint32_t end, const wchar_t* path) {
    ASSERT(path);
    s_calls.push_back("GrFontAddRange(" + Font(font)->m_name + ", " + Hex(first) + ", " + Hex(end) + ", " +
                      Narrow(path) + ")");
}

void GrFontGetSize(HGrFont font, uint32_t sizeValues[2]) {
    const CFakeFont* object = Font(font);
    sizeValues[0] = object->m_size[0];
    sizeValues[1] = object->m_size[1];
}

// Counts how many characters fit and how wide they are, in the caller's units. With a 7x14 font,
// height 0.5 and maxWidth 2, the limit is (14 * 2 + 0.25) / 0.5 = 56.5, cut to 56 pixels; 8
// characters of 7 pixels fit, and the width is 8 * 7 * 0.5 / 14 = 2. Either output may be null,
// but not both.
void GrFontMeasureText(HGrFont font, const wchar_t* text, uint32_t length, float maxWidth, float height, uint32_t,
                       uint32_t* chars, float* width) {
    ASSERT_TEXT(chars || width, "chars || width");
    ASSERT(text && height > 0);
    ++s_measureCount;
    const CFakeFont* object = Font(font);
    const double pixelHeight = object->m_size[1];
    // The height / 2 term is half a pixel after the division, so the cut to a whole number rounds
    // to the nearest pixel.
    const double limit = (pixelHeight * maxWidth + height / 2) / height;
    // Limits of 2^32 pixels or more count as unbounded, which also keeps the cast to uint64_t in
    // range for huge widths. A negative limit fits no character.
    const double maxPixels = limit >= 4294967296.0 ? 1e300 : limit < 0 ? 0 : (double)(uint64_t)limit;
    uint32_t count = 0;
    // The length is tested before the character is read, so text need not be terminated. The test
    // uses count + 1, so a character that fits only in part is left out.
    while (count < length && text[count] && (double)(count + 1) * object->m_size[0] <= maxPixels)
        ++count;
    if (chars)
        *chars = count;
    if (width)
        *width = (float)((double)count * object->m_size[0] * height / pixelHeight);
}

// The model has a name but no geosets or materials; what was written is found in the recorded
// line. The box is checked for null but not recorded.
HGrModel GrFontBuildModel(HGrFont font, const wchar_t* text, uint32_t length, float height, const float position[3],
                          const float box[4], GrColor color, uint32_t flags) {
    ASSERT_TEXT(text, "text");
    ASSERT_TEXT(height > 0, "height > 0");
    ASSERT(position && box);
    CFakeModel* model = new CFakeModel;
    model->m_name = "m" + std::to_string(++s_modelCount);
    s_calls.push_back("GrFontBuildModel(" + Font(font)->m_name + ", \"" + Narrow(text, length) + "\", " +
                      Float(height) + ", " + Float(position[0]) + ", " + Float(position[1]) + ", " + Hex(color.argb) +
                      ", " + Hex(flags) + ") " + model->m_name);
    return HandleCreate<HGrModel>(model, "HGrModel", MODEL_KEY);
}

// Model colours and texture transforms (engine/gr/grmodel.h, grtrans.h):
// recorded, with the basis rows of the texture stack as the transform.
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"

namespace {
std::string s_textureBasis;  // the rows applied to stack 3 since its identity
}  // namespace

void GrModelSetColor(HGrModel model, const GrColor* color) {
    ASSERT(color);
    s_calls.push_back("GrModelSetColor(" + Model(model)->m_name + ", " + Hex(color->argb) + ")");
    Model(model)->m_color = color->argb;
}

// Rows are written as "{1, 0, 0, 0} {0, 1, 0, 0} {0, 0, 1, 0}". They go into the text only and do
// not change the translation or scale kept for the stack.
void GrTransformApplyBasis(uint32_t stack, const float row0[4], const float row1[4], const float row2[4]) {
    ASSERT(stack < 5 && row0 && row1 && row2);
    std::string rows;
    for (const float* row : {row0, row1, row2}) {
        rows += rows.empty() ? "{" : " {";
        for (int i = 0; i < 4; ++i)
            rows += (i ? ", " : "") + Float(row[i]);
        rows += "}";
    }
    // The last rows replace earlier ones and are not multiplied with them. They stay for later
    // GrModelSetTextureTransform lines until the next basis on this stack.
    if (stack == GR_TRANSFORM_TEXTURE)
        s_textureBasis = rows;
    s_calls.push_back("GrTransformApplyBasis(" + std::to_string(stack) + ", " + rows + ")");
}

void GrModelSetTextureTransform(HGrModel model, uint32_t index) {
    // Copies the offset of the texture stack at this moment, for FakeGrModelTextureOffset.
    Model(model)->m_textureOffset = s_translation[GR_TRANSFORM_TEXTURE];
    s_calls.push_back("GrModelSetTextureTransform(" + Model(model)->m_name + ", " + std::to_string(index) + ", " +
                      s_textureBasis + ")");
}

// Device state, the transform stacks' levels, look-at cameras, lights and
// light zones, and built quads (engine/gr/gr.h, grtrans.h, grlight.h,
// grbuild.h): recorded. Lights ("l1", ...) and zones ("z1", ...) are
// handles to empty objects that count as live.
#include "engine/gr/grbuild.h"
#include "engine/gr/grlight.h"

namespace {

// Lights and zones share the class CFakeNamed but have separate keys, so one cannot be looked up
// as the other.
constexpr uint32_t LIGHT_KEY = HANDLE_KEY("grlt");
constexpr uint32_t ZONE_KEY = HANDLE_KEY("grlz");

class CFakeNamed : public CFakeObject {
public:
    std::string m_name;
};

uint32_t s_lightCount;
uint32_t s_zoneCount;

// Needs a light; ZoneName below accepts a null zone and writes "null".
std::string LightName(HGrLight light) {
    ASSERT(light);
    return static_cast<CFakeNamed*>(HandleGetObject(light, LIGHT_KEY))->m_name;
}

std::string ZoneName(HGrLightZone zone) {
    return zone ? static_cast<CFakeNamed*>(HandleGetObject(zone, ZONE_KEY))->m_name : "null";
}

// Separated by spaces, so a vector reads as one argument among the commas of a recorded line.
std::string Vec(const MathVec3& v) {
    return Float(v.x) + " " + Float(v.y) + " " + Float(v.z);
}

std::string Rgb(const uint8_t color[3]) {
    return std::to_string(color[0]) + " " + std::to_string(color[1]) + " " + std::to_string(color[2]);
}

}  // namespace

void GrDevicePushState(GrDevice* device) {
    s_calls.push_back("GrDevicePushState(" + Device(device) + ")");
}

void GrDevicePopState(GrDevice* device) {
    s_calls.push_back("GrDevicePopState(" + Device(device) + ")");
}

void GrDeviceSetFog(GrDevice* device, const GrColor* color, float start, float end) {
    ASSERT(color);
    s_calls.push_back("GrDeviceSetFog(" + Device(device) + ", " + Hex(color->argb) + ", " + Float(start) + ", " +
                      Float(end) + ")");
}

void GrDeviceSetHaze(GrDevice* device, float start, float end) {
    s_calls.push_back("GrDeviceSetHaze(" + Device(device) + ", " + Float(start) + ", " + Float(end) + ")");
}

// Recorded only. The translation and scale are not saved here, nor brought back by GrTransformPop,
// so an offset added between the two is still there after the pop.
void GrTransformPush(uint32_t stack) {
    ASSERT(stack < 5);
    s_calls.push_back("GrTransformPush(" + std::to_string(stack) + ")");
}

void GrTransformPop(uint32_t stack, uint32_t count) {
    ASSERT(stack < 5 && count > 0);
    s_calls.push_back("GrTransformPop(" + std::to_string(stack) + ", " + std::to_string(count) + ")");
}

void GrTransformLookAt(uint32_t stack, const MathVec3* eye, const MathVec3* target, const MathVec3* up) {
    ASSERT(stack < 5 && eye && target && up);
    s_calls.push_back("GrTransformLookAt(" + std::to_string(stack) + ", " + Vec(*eye) + ", " + Vec(*target) + ", " +
                      Vec(*up) + ")");
}

void GrModelsSetLightZone(uint32_t count, const HGrModel* models, HGrLightZone zone) {
    s_calls.push_back("GrModelsSetLightZone(" + std::to_string(count) + ", " + Models(count, models) + ", " +
                      ZoneName(zone) + ")");
}

HGrLightZone GrLightZoneCreate(uint32_t flags) {
    CFakeNamed* zone = new CFakeNamed;
    zone->m_name = "z" + std::to_string(++s_zoneCount);
    s_calls.push_back("GrLightZoneCreate(" + std::to_string(flags) + ") " + zone->m_name);
    return HandleCreate<HGrLightZone>(zone, "HGrLightZone", ZONE_KEY);
}

// The zone appears only in the recorded line; the light object does not remember it. Names come
// from the counter that GrLightCreate also uses, so lights of both kinds form one series.
HGrLight GrLightCreateInZone(HGrLightZone zone, uint32_t type, const uint8_t color[3], float intensity) {
    ASSERT(color);
    CFakeNamed* light = new CFakeNamed;
    light->m_name = "l" + std::to_string(++s_lightCount);
    s_calls.push_back("GrLightCreateInZone(" + ZoneName(zone) + ", " + std::to_string(type) + ", " + Rgb(color) +
                      ", " + Float(intensity) + ") " + light->m_name);
    return HandleCreate<HGrLight>(light, "HGrLight", LIGHT_KEY);
}

// The flag is written as 1 or 0.
void GrLightSetDirection(HGrLight light, const MathVec3* direction, bool transform) {
    ASSERT(direction);
    s_calls.push_back("GrLightSetDirection(" + LightName(light) + ", " + Vec(*direction) + ", " +
                      std::to_string(transform) + ")");
}

void GrLightSetAmbient(HGrLight light, const uint8_t color[3], float intensity) {
    ASSERT(color);
    s_calls.push_back("GrLightSetAmbient(" + LightName(light) + ", " + Rgb(color) + ", " + Float(intensity) + ")");
}

// Only the line tells of it: whether a light is on is not kept in the object.
void GrLightEnable(HGrLight light) {
    s_calls.push_back("GrLightEnable(" + LightName(light) + ")");
}

void GrLightDisable(HGrLight light) {
    s_calls.push_back("GrLightDisable(" + LightName(light) + ")");
}

// A quad of the fake's five-float vertices (x, y, z, u, v).
HGrModel GrBuildQuadModel(const float rect[4], float depth, uint32_t texMode, HGrMaterial material) {
    ASSERT(rect && material);
    CFakeGeoset* geoset = new CFakeGeoset;
    geoset->m_data.format = 0x105;
    // Five floats per corner, with v running against the second coordinate. For rect {0, 0, 2, 1}
    // the corners are (0, 0) with u, v 0, 1; (2, 0) with 1, 1; (0, 1) with 0, 0; and (2, 1) with
    // 1, 0.
    geoset->m_data.vertices = {rect[0], rect[1], depth, 0, 1, rect[2], rect[1], depth, 1, 1,
                               rect[0], rect[3], depth, 0, 0, rect[2], rect[3], depth, 1, 0};
    // Two triangles sharing the edge between corners 1 and 2, both wound the same way.
    geoset->m_data.indices = {0, 1, 2, 2, 1, 3};
    HGrGeoset geosetHandle = HandleCreate<HGrGeoset>(geoset, "HGrGeoset", GEOSET_KEY);
    CFakeModel* model = new CFakeModel;
    model->m_name = "m" + std::to_string(++s_modelCount);
    // The geoset handle was made here and passes to the model without a duplicate; closing it here
    // would take it from the model. The material belongs to the caller and is duplicated.
    model->m_geosets.push_back(geosetHandle);
    model->m_materials.push_back(HandleDuplicate(material));
    s_calls.push_back("GrBuildQuadModel(" + Float(rect[0]) + ", " + Float(rect[1]) + ", " + Float(rect[2]) + ", " +
                      Float(rect[3]) + ", " + Float(depth) + ", " + std::to_string(texMode) + ") " + model->m_name);
    return HandleCreate<HGrModel>(model, "HGrModel", MODEL_KEY);
}

// The map's frame passes (engine/gr/gr.h, grview.h, grpostchain.h): the
// present at a new map's first frame, occluders, lights, render targets and
// the post-processing draw.
#include "engine/gr/grpostchain.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grview.h"

uint32_t GrDeviceResetNow(GrDevice* device) {
    s_calls.push_back("GrDeviceResetNow(" + Device(device) + ")");
    return 0;
}

bool GrDeviceEndSubFrame(GrDevice* device) {
    s_calls.push_back("GrDeviceEndSubFrame(" + Device(device) + ")");
    return true;
}

HGrTexture GrTextureCreateRenderTarget(const uint32_t dims[2], uint32_t alpha) {
    ASSERT(dims);
    s_calls.push_back("GrTextureCreateRenderTarget(" + Dims(dims) + ", " + std::to_string(alpha) + ")");
    return NewTexture();
}

// Each plane is written as four numbers with spaces between them. With a count of 0 the planes
// pointer is not read.
void GrDeviceSetClipPlanes(GrDevice* device, uint32_t count, const float (*planes)[4]) {
    std::string text = "GrDeviceSetClipPlanes(" + Device(device) + ", " + std::to_string(count);
    for (uint32_t i = 0; i < count; ++i)
        text += ", " + Float(planes[i][0]) + " " + Float(planes[i][1]) + " " + Float(planes[i][2]) + " " +
                Float(planes[i][3]);
    s_calls.push_back(text + ")");
}

// Gives the identity matrix whatever was applied to the stack; the kept offsets are read through
// FakeGrTranslation. The matrix is static, so the pointer stays good.
const GrMatrix* GrTransformGetCurrent(uint32_t stack) {
    ASSERT(stack < 5);
    static const GrMatrix identity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, 0};
    return &identity;
}

// Recorded only; unlike GrModelSetTransform it stores no translation, so FakeGrModelPlacement is
// unchanged.
void GrModelSetTransform4(HGrModel model, uint32_t index) {
    s_calls.push_back("GrModelSetTransform4(" + Model(model)->m_name + ", " + std::to_string(index) + ")");
}

void GrDeviceSetRenderTarget(GrDevice* device, HGrTexture texture, bool useDepthBuffer) {
    s_calls.push_back("GrDeviceSetRenderTarget(" + Device(device) + ", " + (texture ? "texture" : "null") + ", " +
                      std::to_string(useDepthBuffer ? 1 : 0) + ")");
}

void GrViewAddOccluders(uint32_t count, const MathVec3 (*)[4]) {
    s_calls.push_back("GrViewAddOccluders(" + std::to_string(count) + ")");
}

void GrModelsAttachLights(uint32_t count, const HGrModel* models) {
    s_calls.push_back("GrModelsAttachLights(" + std::to_string(count) + ", " + Models(count, models) + ")");
}

// Writes how many models each list holds and not which. The scene is required; overlays may be
// null and count as 0.
void PostProcRender(const TArray<HGrModel>* scene, const TArray<HGrModel>* overlays, bool clearColor,
                    const GrColor* color) {
    ASSERT(scene && color);
    s_calls.push_back("PostProcRender(" + std::to_string(scene->Count()) + ", " +
                      std::to_string(overlays ? overlays->Count() : 0) + ", " + std::to_string(clearColor ? 1 : 0) +
                      ", " + Hex(color->argb) + ")");
}

// What the model system builds and draws with (engine/gr/grgeo.h,
// grmodel.h, grbuild.h, grlight.h, grtrans.h): the placeholder cylinder
// as a model over an empty geoset ("GrBuildSphereModel(x, y, radius, z0,
// z1, rings) mN"); grouped geosets and their copies as empty geosets
// ("GrGeosetCreateGrouped(vertices, format, indices, groups)"); lights as
// named objects ("GrLightCreate(type, r g b, intensity) lN"); the
// per-draw calls do nothing but keep the stacks' translations.
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"

HGrMaterial GrBuildMaterialColorEx(const GrColor* color) {
    ASSERT(color);
    s_calls.push_back("GrBuildMaterialColorEx(" + Hex(color->argb) + ")");
    return HandleCreate<HGrMaterial>(new CFakeMaterial(*color), "HGrMaterial", MATERIAL_KEY);
}

// The geoset is a real object without vertices or indices, so FakeGrModelGeoset works on this
// model and finds empty lists.
HGrModel GrBuildSphereModel(const float center[2], float radius, float z0, float z1, uint32_t rings,
                            HGrMaterial material) {
    ASSERT(center && material);
    CFakeModel* model = new CFakeModel;
    model->m_name = "m" + std::to_string(++s_modelCount);
    model->m_geosets.push_back(HandleCreate<HGrGeoset>(new CFakeGeoset, "HGrGeoset", GEOSET_KEY));
    model->m_materials.push_back(HandleDuplicate(material));
    s_calls.push_back("GrBuildSphereModel(" + Float(center[0]) + ", " + Float(center[1]) + ", " + Float(radius) +
                      ", " + Float(z0) + ", " + Float(z1) + ", " + std::to_string(rings) + ") " + model->m_name);
    return HandleCreate<HGrModel>(model, "HGrModel", MODEL_KEY);
}

// Neither reads nor frees the blocks passed in; only the counts and the format are recorded.
HGrGeoset GrGeosetCreateGrouped(uint32_t vertexCount, uint32_t vertexFvf, const void*, uint32_t indexCount,
                                const uint16_t*, uint32_t groupCount, const uint32_t*, uint32_t, const uint32_t*,
                                uint32_t) {
    s_calls.push_back("GrGeosetCreateGrouped(" + std::to_string(vertexCount) + ", " + Hex(vertexFvf) + ", " +
                      std::to_string(indexCount) + ", " + std::to_string(groupCount) + ")");
    return HandleCreate<HGrGeoset>(new CFakeGeoset, "HGrGeoset", GEOSET_KEY);
}

// The copy does not take over the source's data: its lists are empty.
HGrGeoset GrGeosetCreateCopy(HGrGeoset source, uint32_t indexCount, const uint16_t*, uint32_t) {
    ASSERT(source);
    s_calls.push_back("GrGeosetCreateCopy(" + std::to_string(indexCount) + ")");
    return HandleCreate<HGrGeoset>(new CFakeGeoset, "HGrGeoset", GEOSET_KEY);
}

// Replaces the first count geosets and leaves those after them. The model must already have that
// many; the list does not grow.
void GrModelSetGeosets(HGrModel model, uint32_t count, const HGrGeoset* geometries) {
    CFakeModel* m = Model(model);
    ASSERT(count <= m->m_geosets.size());
    for (uint32_t i = 0; i < count; ++i) {
        // Duplicated before the old handle is closed, so passing the geoset already in the slot
        // cannot release it in between.
        HGrGeoset next = HandleDuplicate(geometries[i]);
        HandleClose(m->m_geosets[i]);
        m->m_geosets[i] = next;
    }
}

void GrModelSetSubmodelParamAt(HGrModel model, uint32_t, uint32_t enabled) {
    Model(model)->m_shown = enabled;
}

// Puts the translation stored by GrModelSetTransform back on stack 2, replacing what was there;
// the stack's scale is left alone.
void GrModelLoadTransform(HGrModel model, uint32_t) {
    s_translation[2] = Model(model)->m_transform;
}

// The factor is dropped, so FakeGrScale shows the effect of GrTransformScale but not of this call.
void GrTransformScaleUniform(uint32_t stack, float) {
    ASSERT(stack < 5);
}

// Factors multiply per axis: 2 and then 3 give 6 until GrTransformSetIdentity sets 1 again.
void GrTransformScale(uint32_t stack, const MathVec3* scale) {
    ASSERT(stack < 5 && scale);
    s_scale[stack].x *= scale->x;
    s_scale[stack].y *= scale->y;
    s_scale[stack].z *= scale->z;
}

HGrLight GrLightCreate(uint32_t type, const uint8_t color[3], float intensity) {
    ASSERT(color);
    CFakeNamed* light = new CFakeNamed;
    light->m_name = "l" + std::to_string(++s_lightCount);
    s_calls.push_back("GrLightCreate(" + std::to_string(type) + ", " + Rgb(color) + ", " + Float(intensity) + ") " +
                      light->m_name);
    return HandleCreate<HGrLight>(light, "HGrLight", LIGHT_KEY);
}

void GrLightSetRange(HGrLight light, float nearDist, float farDist) {
    s_calls.push_back("GrLightSetRange(" + LightName(light) + ", " + Float(nearDist) + ", " + Float(farDist) + ")");
}

// The device window's input-method commands, recorded as
// "GrDeviceWindowCommand(null, command, arg1, arg2)".
bool GrDeviceWindowCommand(GrDevice* device, uint32_t command, uint32_t arg1, uint32_t arg2) {
    s_calls.push_back("GrDeviceWindowCommand(" + Device(device) + ", " + std::to_string(command) + ", " +
                      std::to_string(arg1) + ", " + std::to_string(arg2) + ")");
    return true;
}

// The effect components of models (engine/gr/grcloud.h, grlightning.h,
// grstreak.h): empty geometry objects that graphics models take like
// geosets ("GrCloudCreate(transform, size)", "GrLightningCreate(transform,
// segments)", "GrStreakCreate(transform)"); their set-up and per-frame calls
// do nothing but check the index they name; the emitters, sources and
// targets are counted from 0.
#include "engine/gr/grcloud.h"
#include "engine/gr/grlightning.h"
#include "engine/gr/grstreak.h"

namespace {

// m_ends[0] counts the emitters or sources added and m_ends[1] the targets. These counts are the
// limits the setters check an index against.
class CFakeEffect : public CFakeGeoset {
public:
    uint32_t m_ends[2] = {};
};

// Serves cloud, lightning, streak and cloth handles alike. The key is shared with plain geosets,
// so the cast is right only for handles made as CFakeEffect.
template <class H>
CFakeEffect* Effect(H handle) {
    return static_cast<CFakeEffect*>(HandleGetObject(handle, GEOSET_KEY));
}

}  // namespace

HGrCloud GrCloudCreate(uint32_t transformIndex, float size, const MathVec3&, const MathVec3&, float,
                       GrMinMax particleLifetime, float, HGrCloud, uint32_t) {
    // A shortest lifetime of zero or less is refused, so bad effect data stops the test at
    // creation.
    ASSERT(particleLifetime.min > 0);
    s_calls.push_back("GrCloudCreate(" + std::to_string(transformIndex) + ", " + Float(size) + ")");
    return HandleCreate<HGrCloud>(new CFakeEffect, "HGrCloud", GEOSET_KEY);
}

uint32_t GrCloudAddEmitter(HGrCloud cloud, uint32_t, float period, GrMinMax, const MathVec3&, GrMinMax, GrMinMax,
                           GrMinMax, GrMinMax particleMass) {
    ASSERT(period > 0 && particleMass.min > 0);
    // Returns the count before raising it, so the first emitter is 0 and the next 1.
    return Effect(cloud)->m_ends[0]++;
}

void GrCloudAttachModel(HGrCloud cloud, uint32_t, HGrModel, uint32_t submodelCount, const uint32_t* submodel) {
    ASSERT(Effect(cloud) && submodelCount && submodel);
}

// An empty ramp is refused as well as null arrays.
void GrCloudSetColorRamp(HGrCloud cloud, uint32_t count, const float* time, const uint32_t* color) {
    ASSERT(Effect(cloud) && count && time && color);
}

void GrCloudSetScaleRamp(HGrCloud cloud, uint32_t count, const float* time, const float* scale) {
    ASSERT(Effect(cloud) && count && time && scale);
}

void GrCloudSetFlipbook(HGrCloud cloud, uint32_t cellX, uint32_t cellY, uint32_t, uint32_t, float) {
    ASSERT(Effect(cloud) && cellX && cellY);
}

HGrLightning GrLightningCreate(uint32_t transformIndex, GrMinMax, float, uint32_t numSegments, float, float, float,
                               float, uint32_t) {
    ASSERT(numSegments >= 1);
    s_calls.push_back("GrLightningCreate(" + std::to_string(transformIndex) + ", " + std::to_string(numSegments) +
                      ")");
    return HandleCreate<HGrLightning>(new CFakeEffect, "HGrLightning", GEOSET_KEY);
}

uint32_t GrLightningAddSource(HGrLightning lightning, uint32_t, float, GrMinMax, const MathVec3&, uint32_t) {
    return Effect(lightning)->m_ends[0]++;
}

// Targets are numbered apart from sources, so the first of each is 0.
uint32_t GrLightningAddTarget(HGrLightning lightning, uint32_t, GrMinMax, const MathVec3&) {
    return Effect(lightning)->m_ends[1]++;
}

void GrLightningSetColorRamp(HGrLightning lightning, uint32_t count, const float* time, const uint32_t* color) {
    ASSERT(Effect(lightning) && count && time && color);
}

void GrLightningSetSource(HGrLightning lightning, uint32_t index, uint32_t, float, GrMinMax, const MathVec3&,
                          uint32_t) {
    // Only an index handed out by GrLightningAddSource passes: after two sources, 0 and 1 are good
    // and 2 asserts.
    ASSERT(index < Effect(lightning)->m_ends[0]);
}

void GrLightningSetTarget(HGrLightning lightning, uint32_t index, uint32_t, GrMinMax, const MathVec3&) {
    ASSERT(index < Effect(lightning)->m_ends[1]);
}

// Checks the handle and answers false without advancing anything.
bool GrLightningUpdate(HGrLightning lightning, float, uint32_t, uint32_t) {
    ASSERT(Effect(lightning));
    return false;
}

HGrStreak GrStreakCreate(uint32_t transformIndex) {
    s_calls.push_back("GrStreakCreate(" + std::to_string(transformIndex) + ")");
    return HandleCreate<HGrStreak>(new CFakeEffect, "HGrStreak", GEOSET_KEY);
}

uint32_t GrStreakAddEmitter(HGrStreak streak, float lifeTime, float period, float, uint32_t) {
    ASSERT(lifeTime > 0 && period > 0);
    return Effect(streak)->m_ends[0]++;
}

void GrStreakSetEmitter(HGrStreak streak, uint32_t emitter, float, const MathVec3&, const MathVec3&, const MathVec3&,
                        const MathVec3&) {
    // The emitter must have been added to this same streak; the numbers start at 0 for each
    // streak.
    ASSERT(emitter < Effect(streak)->m_ends[0]);
}

void GrStreakSetEmitterColor(HGrStreak streak, uint32_t emitter, uint32_t) {
    ASSERT(emitter < Effect(streak)->m_ends[0]);
}

void GrStreakUpdateBounds(HGrStreak streak) {
    ASSERT(Effect(streak));
}

void GrModelSetSubmodelColor(HGrModel model, uint32_t, const GrColor* color) {
    ASSERT(Model(model) && color);
}

// --- Model materials (engine/model/mdlmtl*.cpp, amet/): the constructors
// they call make empty materials, textures and programs; no device is the
// default, so nothing is validated; images do not load.
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grtexcube.h"

namespace {

constexpr uint32_t PROGRAM_KEY = HANDLE_KEY("grmp");

// The material's colour has all bits set, which is what FakeGrMaterialColor then returns. The line
// is the given text as it stands, so the arguments of the calling constructor are not recorded.
HGrMaterial NewFakeMaterial(const char* call) {
    s_calls.push_back(call);
    return HandleCreate<HGrMaterial>(new CFakeMaterial(GrColor{0xFFFFFFFF}), "HGrMaterial", MATERIAL_KEY);
}

}  // namespace

// --- The path maps' debug model: one-colour textures, spheres for the
// obstacles and a material swap on an existing model.
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"

HGrTexture GrBuildTextureColor(const GrColor* color) {
    ASSERT(color);
    s_calls.push_back("GrBuildTextureColor(" + Hex(color->argb) + ")");
    return NewTexture();
}

// Returns a bare geoset that the caller must put into a model and close; GrBuildSphereModel makes
// the model itself.
HGrGeoset GrBuildSphere(const float center[2], float radius, float z0, float z1, uint32_t rings) {
    ASSERT(center);
    CFakeGeoset* geoset = new CFakeGeoset;
    s_calls.push_back("GrBuildSphere(" + Float(center[0]) + ", " + Float(center[1]) + ", " + Float(radius) + ", " +
                      Float(z0) + ", " + Float(z1) + ", " + std::to_string(rings) + ")");
    return HandleCreate<HGrGeoset>(geoset, "HGrGeoset", GEOSET_KEY);
}

void GrModelSetMaterial(HGrModel model, HGrMaterial material) {
    ASSERT(material);
    CFakeModel* fake = Model(model);
    // Each slot gets a duplicate of its own, because the model's destructor closes each slot. A
    // model without materials, such as one of text, stays without.
    for (HGrMaterial& old : fake->m_materials) {
        HandleClose(old);
        old = HandleDuplicate(material);
    }
    s_calls.push_back("GrModelSetMaterial(" + fake->m_name + ")");
}

namespace vhtest {

uint32_t FakeGrModelGeosetCount(HGrModel model) {
    return (uint32_t)Model(model)->m_geosets.size();
}

// The index must exist, and the reference lasts only as long as the geoset is held; replacing the
// model's geoset may end it.
const FakeGrGeoset& FakeGrModelGeosetAt(HGrModel model, uint32_t index) {
    CFakeModel* fake = Model(model);
    ASSERT(index < fake->m_geosets.size());
    return static_cast<CFakeGeoset*>(HandleGetObject(fake->m_geosets[index], GEOSET_KEY))->m_data;
}

// This is the model's own handle, not a duplicate: the caller must not close it.
HGrMaterial FakeGrModelMaterialAt(HGrModel model, uint32_t index) {
    CFakeModel* fake = Model(model);
    ASSERT(index < fake->m_materials.size());
    return fake->m_materials[index];
}

}  // namespace vhtest

// No handle leads to a device, so calls made with the result are recorded with "null".
GrDevice* GrDeviceFromHandle(HGrDevice) {
    return nullptr;
}

bool GrDeviceHasDefault() {
    return vhtest::FakeGrHasDefault();
}

void vhtest::FakeGrSetMetric(uint32_t index, uint32_t value) {
    s_metrics[index] = value;
}

void vhtest::FakeGrSetMaterialsValid(bool valid) {
    s_materialsValid = valid;
}

uint32_t GrDeviceGetMetric(GrDevice*, uint32_t index) {
    // Looked up without inserting, so asking for a metric the test did not set gives 0 and leaves
    // the map as it was.
    const auto found = s_metrics.find(index);
    return found == s_metrics.end() ? 0 : found->second;
}

uint32_t vhtest::FakeGrMaterialValidations() {
    return s_materialValidations;
}

bool GrDeviceValidateMaterial(GrDevice*, HGrMaterial material) {
    ASSERT(material);
    // Counted before the answer, so refused materials count too.
    ++s_materialValidations;
    return s_materialsValid;
}

// Answers 0 for each path and leaves the outputs unwritten, so a caller must not read them after
// the failure.
int GrImageLoadFile(const wchar_t* path, void***, uint32_t**, uint32_t*, Coord2u*, uint32_t*) {
    ASSERT(path);
    return 0;
}

// All names give the same number, so tests cannot tell constants apart by it.
uint32_t GrMaterialConstGet(const char* name) {
    ASSERT(name);
    return 1;
}

HGrMaterial GrMaterialCreateFromData(uint32_t bytes, const void* image, uint32_t, const HGrTexture*, uint32_t,
                                     const uint32_t*, uint32_t) {
    ASSERT(bytes && image);
    // Only the address is kept, for comparing with the image a test expects; the bytes are not
    // copied and may be gone later.
    s_lastImage = image;
    return NewFakeMaterial("GrMaterialCreateFromData()");
}

// The file is not opened and its name is not in the recorded line.
HGrMaterial GrMaterialCreateFromFile(const wchar_t* filename, uint32_t, const HGrTexture*, uint32_t, const uint32_t*,
                                     uint32_t) {
    ASSERT(filename);
    return NewFakeMaterial("GrMaterialCreateFromFile()");
}

HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t*, const uint32_t*, uint32_t, const uint32_t*,
                                   const HGrTexture*, const uint32_t*, const uint32_t*, const uint32_t*, const int32_t*,
                                   const int32_t*, uint32_t, uint32_t) {
    ASSERT(passCount);
    return NewFakeMaterial("GrMaterialCreatePasses()");
}

HGrMaterial GrMaterialCreateWithProgram(uint32_t passCount, const HGrMaterialProgram*, const HGrMaterialProgram*,
                                        const uint32_t*, const HGrTexture*, const uint32_t*, const int32_t*,
                                        const int32_t*, const uint32_t*, uint32_t, uint32_t) {
    ASSERT(passCount);
    return NewFakeMaterial("GrMaterialCreateWithProgram()");
}

bool GrMaterialIsReady(HGrMaterial material) {
    ASSERT(material);
    return s_materialsReady;
}

void vhtest::FakeGrSetMaterialsReady(bool ready) {
    s_materialsReady = ready;
}

// Counts in FakeGrLiveObjects until its last handle is closed; the size is recorded but the code
// is not kept.
HGrMaterialProgram GrMaterialProgramCreate(uint32_t, uint32_t size, const void* data, uint32_t, const char* const*) {
    ASSERT(size && data);
    s_calls.push_back("GrMaterialProgramCreate(" + std::to_string(size) + ")");
    return HandleCreate<HGrMaterialProgram>(new CFakeObject, "HGrMaterialProgram", PROGRAM_KEY);
}

void GrModelSetSubmodelConstant(HGrModel model, uint32_t, uint32_t, const float value[4]) {
    ASSERT(Model(model) && value);
}

void GrModelSetSubmodelMaterial(HGrModel model, uint32_t, HGrMaterial material) {
    ASSERT(Model(model) && material);
}

// The cube handle is a 2-D texture handle under another type, so it is closed and counted like
// one.
HGrTextureCube GrTextureCubeCreateFromFile(const wchar_t* filename, uint32_t) {
    ASSERT(filename);
    return reinterpret_cast<HGrTextureCube>(NewTexture());
}

// Takes the low 32 bits of the handle value; a null texture gives 0.
uint32_t IGrTextureGetId(HGrTexture texture) {
    // The handle stands for its texture: one fake texture, one id.
    return (uint32_t)(reinterpret_cast<uintptr_t>(texture) & 0xFFFFFFFF);
}

uint32_t IGrTextureGetType(HGrTexture texture) {
    ASSERT(texture);
    return 0;  // every fake texture is a 2-D one
}

// Model clones, one-quad shape geosets and texture colour adjustment
// (engine/gr/grmodel.h, grbuild.h, grtexmod.h): recorded; a clone is a new
// model over the same geosets and materials ("GrModelClone(m1) m2"), a shape
// geoset a quad of format 0x101 with u, v 0..1. The translation of a
// transform stack is readable.
#include "engine/gr/grtexmod.h"

// Shares the geosets and materials through duplicated handles. Alpha, colour, transforms and
// counts are not copied: the clone starts with the defaults of a new model.
HGrModel GrModelClone(HGrModel source) {
    CFakeModel* from = Model(source);
    CFakeModel* model = new CFakeModel;
    model->m_name = "m" + std::to_string(++s_modelCount);
    // One index runs over both lists, so the source needs at least as many materials as geosets.
    for (size_t i = 0; i < from->m_geosets.size(); ++i) {
        model->m_geosets.push_back(HandleDuplicate(from->m_geosets[i]));
        model->m_materials.push_back(HandleDuplicate(from->m_materials[i]));
    }
    s_calls.push_back("GrModelClone(" + from->m_name + ") " + model->m_name);
    return HandleCreate<HGrModel>(model, "HGrModel", MODEL_KEY);
}

HGrGeoset GrBuildShapeGeoset(const float rect[4], float depth, uint32_t texMode) {
    ASSERT(rect);
    CFakeGeoset* geoset = new CFakeGeoset;
    // Starts at the rect[3] edge, where v is 0. For rect {0, 0, 2, 1} the corners run (0, 1), (2,
    // 1), (0, 0), (2, 0). Triangles 0 1 2 and 1 3 2 are wound alike, but opposite to those of
    // GrBuildQuadModel.
    geoset->m_data.format = GR_VERTEX_XYZ_UV;
    geoset->m_data.vertices = {rect[0], rect[3], depth, 0, 0, rect[2], rect[3], depth, 1, 0,
                               rect[0], rect[1], depth, 0, 1, rect[2], rect[1], depth, 1, 1};
    geoset->m_data.indices = {0, 1, 2, 1, 3, 2};
    // The depth is not in this line; it is the third float of each vertex.
    s_calls.push_back("GrBuildShapeGeoset(" + Float(rect[0]) + ", " + Float(rect[1]) + ", " + Float(rect[2]) + ", " +
                      Float(rect[3]) + ", " + std::to_string(texMode) + ")");
    return HandleCreate<HGrGeoset>(geoset, "HGrGeoset", GEOSET_KEY);
}

void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float value) {
    ASSERT(texture);
    // Records the five amounts but not which texture; nothing is adjusted.
    s_calls.push_back("GrTextureAdjustColor(" + Float(brightness) + ", " + Float(contrast) + ", " + Float(hue) +
                      ", " + Float(saturation) + ", " + Float(value) + ")");
}

MathVec3 vhtest::FakeGrModelTextureOffset(HGrModel model) {
    return Model(model)->m_textureOffset;
}

uint32_t vhtest::FakeGrModelColor(HGrModel model) {
    return Model(model)->m_color;
}

MathVec3 vhtest::FakeGrTranslation(uint32_t stack) {
    ASSERT(stack < 5);
    return s_translation[stack];
}

// Gives the object behind the handle, so a test can check whether two handles lead to the same
// material. Null gives null.
const void* vhtest::FakeGrMaterialObject(HGrMaterial material) {
    return material ? HandleGetObject(material, MATERIAL_KEY) : nullptr;
}

// An index past the end gives null here, where FakeGrModelMaterialAt asserts.
const void* vhtest::FakeGrModelMaterial(HGrModel model, uint32_t index) {
    CFakeModel* fake = Model(model);
    return index < fake->m_materials.size() ? FakeGrMaterialObject(fake->m_materials[index]) : nullptr;
}

// --- What the model pose and the animated effects call: accepted and not
// recorded (the transforms of the fake stacks are not kept).

void GrTransformRestore(uint32_t stack, uint32_t count) {
    ASSERT(stack < 5 && count > 0);
}

void GrTransformPopRelative(uint32_t stack) {
    ASSERT(stack < 5);
}

void GrTransformStrip(uint32_t stack, uint32_t) {
    ASSERT(stack < 5);
}

// The points come back as they went in, as under an identity transform, whatever was applied to
// the stack.
void GrTransformPoints(uint32_t stack, bool, uint32_t count, MathVec3* points) {
    ASSERT(stack < 5 && (points || !count));
}

void GrTransformVectors(uint32_t stack, bool, uint32_t count, MathVec3* vectors) {
    ASSERT(stack < 5 && (vectors || !count));
}

uint32_t GrModelGetTransformCount(HGrModel model) {
    ASSERT(Model(model));
    // The largest value, so a caller's check that a transform index is below the count passes for
    // each index but 0xFFFFFFFF itself.
    return 0xFFFFFFFF;
}

void GrCloudSetEmitterTransform(HGrCloud cloud, uint32_t) {
    ASSERT(cloud);
}

bool GrCloudUpdate(HGrCloud cloud, float, const MathVec3*, uint32_t count, const uint32_t* enabled) {
    ASSERT(cloud && (enabled || !count));
    return false;
}

float GrCloudRemoveEmitters(HGrCloud cloud) {
    ASSERT(cloud);
    return 0.0f;
}

// Cloths (engine/gr/grcloth.h): empty geometry objects like the other
// effects ("GrClothCreate(vertices, locked)"); the set-up, detail switch
// and steps check their handle and do nothing.
#include "engine/gr/grcloth.h"

HGrCloth GrClothCreate(uint32_t texSets, uint32_t vertexCount, const float* vertexData, uint32_t, const uint16_t*,
                       uint32_t lockedCount, const uint32_t*, uint32_t, const uint32_t*, uint32_t, const uint32_t*,
                       uint32_t) {
    // One to four texture sets, and no more locked vertices than there are vertices. The vertex
    // data may be null only for an empty cloth.
    ASSERT(texSets >= 1 && texSets <= 4 && lockedCount <= vertexCount && (vertexData || !vertexCount));
    s_calls.push_back("GrClothCreate(" + std::to_string(vertexCount) + ", " + std::to_string(lockedCount) + ")");
    return HandleCreate<HGrCloth>(new CFakeEffect, "HGrCloth", GEOSET_KEY);
}

void GrClothSetConstraints(HGrCloth cloth, uint32_t lod, uint32_t count, const uint16_t (*pairs)[2],
                           const float* restLength) {
    // Two detail levels, 0 and 1; the pairs and lengths may be null only when count is 0.
    ASSERT(Effect(cloth) && lod < 2 && (!count || (pairs && restLength)));
}

void GrClothSetLodData(HGrCloth cloth, uint32_t, uint32_t, const uint16_t*, const float (*)[3],
                       const uint16_t (*)[3]) {
    ASSERT(Effect(cloth));
}

void GrClothSetSoftLock(HGrCloth cloth, uint32_t count, const float* weights) {
    ASSERT(Effect(cloth) && (weights || !count));
}

void GrClothAddShape(HGrCloth cloth, uint32_t kind, uint32_t, const MathVec3&, const MathVec3&, float) {
    // GR_CLOTH_SHAPE_SPHERE is the highest kind accepted, so a kind numbered above it needs this
    // check changed.
    ASSERT(Effect(cloth) && kind <= GR_CLOTH_SHAPE_SPHERE);
}

void GrClothSetLod(HGrCloth cloth, uint32_t) {
    ASSERT(Effect(cloth));
}

void GrClothUpdate(HGrCloth cloth, float, uint32_t, HGrModel model, uint32_t, const MathVec3&, float) {
    ASSERT(Effect(cloth) && Model(model));
}

void GrLightSetDiffuse(HGrLight light, const uint8_t color[3], float) {
    ASSERT(light && color);
}

void GrLightSetPosition(HGrLight light, const MathVec3* position, bool) {
    ASSERT(light && position);
}

// ---------------------------------------------------------------------------
// Terrain chunk geometry: the vertex formats of chunk geosets, geosets that
// take over their blocks, index lists replaced later, and submodel geosets.
#include "base/os/osalloc.h"
#include "engine/gr/grgeo.h"

// Gives the 32-bit words of one vertex, the stride of the copy in GrGeosetCreate: 3 vertices of
// format 0x105 are 3 * 8 = 24 words. A format not listed asserts, since a wrong stride would read
// past the caller's block or drop part of it. Add a case when code under test uses a new format.
uint32_t FakeGrVertexWords(uint32_t vertexFormat) {
    switch (vertexFormat) {
        case GR_VERTEX_XYZ_UV:
            return 5;
        case 0x1:
            return 3;
        // The water disc: position and normal.
        case 0x5:
            return 6;
        case 0x105:
            return 8;
        case 0xF05:
            return 14;
        // Shore strips: position, diffuse colour, one coordinate pair.
        case 0x109:
            return 6;
        // The skill image's icon quads: position and two coordinate pairs.
        case 0x301:
            return 7;
        default:
            ASSERT_TEXT(false, "vertex format of the fake");
            return 0;
    }
}

// Bit 1 gives up the indices and bit 2 the vertices, so 3 frees both and 0 leaves them with the
// caller. A block given up must come from the allocator that MemFree belongs to, and must not be
// used after the call.
void FakeGrReleaseTransferred(const void* vertices, const uint16_t* indices, uint32_t flags) {
    if (flags & 1)
        MemFree(const_cast<uint16_t*>(indices));
    if (flags & 2)
        MemFree(const_cast<void*>(vertices));
}

// Replaces the whole index list of the geoset; the vertices stay. Models holding this geoset see
// the new list.
void GrGeosetSetIndices(HGrGeoset geoset, uint32_t indexCount, const uint16_t* indices, uint32_t usedVertexCount,
                        uint32_t flags) {
    CFakeGeoset* object = static_cast<CFakeGeoset*>(HandleGetObject(geoset, GEOSET_KEY));
    ASSERT(object && (indices || !indexCount));
    object->m_data.indices.assign(indices, indices + indexCount);
    // Runs after the copy, since it may free the source. Only the index bit is passed on, because
    // there is no vertex block here.
    FakeGrReleaseTransferred(nullptr, indices, flags & 1);
    s_calls.push_back("GrGeosetSetIndices(" + std::to_string(indexCount) + ", " + std::to_string(usedVertexCount) +
                      ")");
}

void GrModelSetSubmodelGeoset(HGrModel model, uint32_t index, HGrGeoset geometry) {
    CFakeModel* object = Model(model);
    // Only an existing slot can be replaced; the call does not add submodels.
    ASSERT(geometry && index < object->m_geosets.size());
    HGrGeoset old = object->m_geosets[index];
    // The new handle is taken before the old is closed, so setting the geoset already in the slot
    // keeps it alive.
    object->m_geosets[index] = HandleDuplicate(geometry);
    HandleClose(old);
    s_calls.push_back("GrModelSetSubmodelGeoset(" + object->m_name + ", " + std::to_string(index) + ")");
}

// The environment's light zones and colour grading: the zones' partition
// and selection are recorded; the post-processing setters keep nothing.
#include "engine/gr/grpostproc.h"

void GrLightZoneBuild(HGrLightZone zone, const float area[4], uint32_t tileCount) {
    ASSERT(area);
    s_calls.push_back("GrLightZoneBuild(" + ZoneName(zone) + ", " + Float(area[0]) + " " + Float(area[1]) + " " +
                      Float(area[2]) + " " + Float(area[3]) + ", " + std::to_string(tileCount) + ")");
}

void GrLightZoneSelect(HGrLightZone zone) {
    s_calls.push_back("GrLightZoneSelect(" + ZoneName(zone) + ")");
}

// There is no object for the global zone: the empty handle is returned, and ZoneName writes it as
// "null".
HGrLightZone GrLightZoneSelectGlobal() {
    s_calls.push_back("GrLightZoneSelectGlobal()");
    return {};
}

void PostProcSetTintNow(float, uint32_t, float) {}

void PostProcUpdate(float) {}

void PostProcReset() {}

std::string vhtest::FakeGrLightName(HGrLight light) {
    return LightName(light);
}

std::string vhtest::FakeGrZoneName(HGrLightZone zone) {
    return ZoneName(zone);
}

namespace {
// False until a test sets it, and not put back by FakeGrReset, so a test that sets it must clear
// it again.
bool s_hasDefault;
}  // namespace

bool vhtest::FakeGrHasDefault() {
    return s_hasDefault;
}

void vhtest::FakeGrSetHasDefault(bool has) {
    s_hasDefault = has;
}

// --- Device constants: recorded as "GrDeviceSetConstant(index, x y z w)".
void GrDeviceSetConstant(GrDevice*, uint32_t index, const float vector[4]) {
    s_calls.push_back("GrDeviceSetConstant(" + std::to_string(index) + ", " + Float(vector[0]) + " " +
                      Float(vector[1]) + " " + Float(vector[2]) + " " + Float(vector[3]) + ")");
}

// ---------------------------------------------------------------------------
// Cube textures: solid cubes, and cubes from DDS cube images. The fake
// decoder takes any "DDS " image of at least 128 bytes whose caps2 word
// (offset 112) has the cube bit 0x200 as a 1-level ARGB cube of the stored
// size; the cube made from it takes the block over (flag 1). Recorded as
// "GrBuildTextureCubeColor(0xff808080, 0x0)" and
// "GrTextureCubeCreate(16x16, 1, 0x1)".
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexcube.h"

namespace {

// One allocation with the three steps a caller follows: faces[f] points to levels[f], whose one
// entry points to pixels[f]. It has nothing to destroy, so freeing the raw memory is enough.
struct FakeCubeBlock {
    void** faces[6];  // first: the block is found from the faces
    void* levels[6][1];
    uint32_t pixels[6];
};

}  // namespace

// Reads just enough of the header to answer. The 128-byte minimum covers the fields read below,
// the last of which ends at byte 116. On failure *faces is null and the other outputs are not
// written.
int GrImageDecodeCubeDds(uint32_t bytes, const void* data, void**** faces, uint32_t* format, Coord2u* dims,
                         uint32_t* levelCount) {
    *faces = nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t caps2 = 0;
    if (!p || bytes < 128 || std::memcmp(p, "DDS ", 4) != 0)
        return 0;
    // Copied bytewise, as are the sizes below, because the data may have any alignment.
    std::memcpy(&caps2, p + 112, 4);
    if (!(caps2 & 0x200))
        return 0;
    // Freed by GrImageFree or taken by GrTextureCubeCreate, as the layer's.
    FakeCubeBlock* block = new (::operator new(sizeof(FakeCubeBlock))) FakeCubeBlock();
    // Each face gets a single zero pixel, though dims reports the stored size: for a 16x16 image
    // only the first texel of a face may be read.
    for (unsigned f = 0; f < 6; ++f) {
        block->levels[f][0] = &block->pixels[f];
        block->faces[f] = block->levels[f];
    }
    ++s_live;
    // The height is stored before the width in a DDS header, so y comes from offset 12 and x from
    // offset 16.
    std::memcpy(&dims->y, p + 12, 4);
    std::memcpy(&dims->x, p + 16, 4);
    *format = GR_FORMAT_ARGB8888;
    *levelCount = 1;
    *faces = block->faces;
    return 1;
}

// The world map's chunk images: a DDS header is taken for what it says
// (size, level count, DXT1, DXT3 or DXT5, anything else ARGB 8888) and
// gives an image of one small block; other data is no image. Recorded as
// "GrImageDecode(bytes)".
int GrImageDecode(uint32_t bytes, const void* data, void*** bits, uint32_t** palette, uint32_t* format,
                  Coord2u* dims, uint32_t* levelCount) {
    // Recorded before the data is looked at, so failed decodes appear in the log too.
    s_calls.push_back("GrImageDecode(" + std::to_string(bytes) + ")");
    // Cleared before the checks, so a caller that frees the image after a failed decode frees
    // null.
    if (bits)
        *bits = nullptr;
    if (palette)
        *palette = nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (!p || bytes < 128 || std::memcmp(p, "DDS ", 4) != 0)
        return 0;
    uint32_t height = 0, width = 0, levels = 0;
    std::memcpy(&height, p + 12, 4);
    std::memcpy(&width, p + 16, 4);
    std::memcpy(&levels, p + 28, 4);
    // Offset 84 holds the four-character format code. An image with none of the three codes counts
    // as ARGB 8888, so uncompressed and unknown formats are not told apart.
    const uint32_t imageFormat = !std::memcmp(p + 84, "DXT1", 4)   ? (uint32_t)GR_FORMAT_DXT1
                                 : !std::memcmp(p + 84, "DXT3", 4) ? GR_FORMAT_DXT3
                                 : !std::memcmp(p + 84, "DXT5", 4) ? GR_FORMAT_DXT5
                                                                   : (uint32_t)GR_FORMAT_ARGB8888;
    if (format)
        *format = imageFormat;
    if (dims)
        *dims = Coord2u{width, height};
    // A stored level count of 0 means the image has its main level only, so 1 is reported.
    if (levelCount)
        *levelCount = levels ? levels : 1;
    if (bits) {
        // The block is 4x4 with one level, whatever dims and levelCount say: 8 bytes for DXT1, 16
        // for DXT3 and DXT5, 64 for ARGB. It holds filler bytes and no table of level pointers, so
        // it can be passed on and freed but not followed. The caller frees it with GrImageFree.
        const uint32_t small[2] = {4, 4};
        *bits = static_cast<void**>(GrImageAlloc(imageFormat, small, 1, nullptr));
    }
    return 1;
}

HGrTextureCube GrTextureCubeCreate(void** const* faces, uint32_t, const uint32_t dims[2], uint32_t levels,
                                   uint32_t flags) {
    ASSERT(faces && dims);
    s_calls.push_back("GrTextureCubeCreate(" + Dims(dims) + ", " + std::to_string(levels) + ", " + Hex(flags) + ")");
    // With the flag the cube takes the block: it is freed here and leaves the live count, while
    // the new texture joins it. Without the flag the caller still has to free it. The faces
    // pointer is the start of the block, so only blocks laid out like FakeCubeBlock may be handed
    // over.
    if (flags & GR_TEXTURE_TRANSFER_OWNERSHIP) {
        ::operator delete(const_cast<void*>(static_cast<const void*>(faces)));
        --s_live;
    }
    return reinterpret_cast<HGrTextureCube>(NewTexture());
}

HGrTextureCube GrBuildTextureCubeColor(const GrColor* color, uint32_t flags) {
    ASSERT(color);
    s_calls.push_back("GrBuildTextureCubeColor(" + Hex(color->argb) + ", " + Hex(flags) + ")");
    return reinterpret_cast<HGrTextureCube>(NewTexture());
}

// --- The view footprint's rows: every row spans what the test set.
#include "engine/gr/grcull.h"

namespace {
// Runs from -2^30 to 2^30, so until a test narrows it each row covers the columns of any ordinary
// map.
GrCullSpan s_cullSpan = {-0x40000000, 0x40000000};
}  // namespace

void vhtest::FakeGrSetCullSpan(int32_t first, int32_t end) {
    s_cullSpan = {first, end};
}

// Writes one span per row from rangeMin up to but not including rangeMax: for -2 and 3 that is 5
// entries, with row -2 in spans[0]. The array must have room for rangeMax - rangeMin entries. The
// bounds may be null; the view arguments are ignored.
void GrCullBuildLines(float, float, int32_t rangeMin, int32_t rangeMax, GrCullSpan* spans, GrCullBounds* bounds) {
    for (int32_t i = rangeMin; i < rangeMax; ++i)
        spans[i - rangeMin] = s_cullSpan;
    if (bounds)
        *bounds = {s_cullSpan.first, rangeMin, s_cullSpan.end, rangeMax};
}

// --- Dynasets (the fireworks' particle rows): arrays that only grow, as the
// real ones; creation is recorded, the refills are not.
#include <vector>

#include "engine/gr/grdyn.h"

namespace {
constexpr uint32_t DYNASET_KEY = HANDLE_KEY("grdy");
constexpr size_t FAKE_DYNASET_VERTEX_BYTES = 64;  // at least any format's vertex

// Owns the arrays that the lock calls hand out, so a locked pointer is dead once the dynaset is
// released.
class CFakeDynaset : public CFakeObject {
public:
    std::vector<uint8_t> m_vertices;
    std::vector<uint16_t> m_indices;
};

CFakeDynaset* Dynaset(HGrDynaset dynaset) {
    return static_cast<CFakeDynaset*>(HandleGetObject(dynaset, DYNASET_KEY));
}
}  // namespace

HGrDynaset GrDynasetCreate(uint32_t vertexFvf, uint32_t transformIndex) {
    s_calls.push_back("GrDynasetCreate(" + Hex(vertexFvf) + ", " + std::to_string(transformIndex) + ")");
    return HandleCreate<HGrDynaset>(new CFakeDynaset, "HGrDynaset", DYNASET_KEY);
}

// The pointer stays good until a larger lock makes the array grow. Locking 5 makes 6 entries and a
// later lock of 3 keeps them, with their old contents. The extra entry gives a real pointer even
// for a count of 0.
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, uint32_t count) {
    CFakeDynaset* d = Dynaset(dynaset);
    if (d->m_indices.size() < count + 1u)
        d->m_indices.resize(count + 1u);
    return d->m_indices.data();
}

void GrDynasetUnlockIndices(HGrDynaset dynaset) {
    // The lookup is all that happens; the data was written straight into the array.
    Dynaset(dynaset);
}

// Works in bytes, with 64 for each vertex whatever its format: a lock of 4 needs 5 * 64 = 320. As
// with the indices, the array does not shrink and growing it moves the block.
void* GrDynasetLockVertices(HGrDynaset dynaset, uint32_t count) {
    CFakeDynaset* d = Dynaset(dynaset);
    if (d->m_vertices.size() < (count + 1u) * FAKE_DYNASET_VERTEX_BYTES)
        d->m_vertices.resize((count + 1u) * FAKE_DYNASET_VERTEX_BYTES);
    return d->m_vertices.data();
}

void GrDynasetUnlockVertices(HGrDynaset dynaset, const MathVec3&, const MathVec3&) {
    Dynaset(dynaset);
}

// --- What the model collision queries call: nothing is hit. The debug
// overlays' boxes are empty geosets ("GrBuildBox(...)").
#include "engine/gr/grbuild.h"
#include "engine/gr/grgeo.h"

HGrGeoset GrBuildBox(const float minPoint[3], const float maxPoint[3]) {
    ASSERT(minPoint && maxPoint);
    s_calls.push_back("GrBuildBox(" + Float(minPoint[0]) + ", " + Float(minPoint[1]) + ", " + Float(minPoint[2]) +
                      ", " + Float(maxPoint[0]) + ", " + Float(maxPoint[1]) + ", " + Float(maxPoint[2]) + ")");
    // The corners are in the recorded line only; the geoset itself has no vertices.
    return HandleCreate<HGrGeoset>(new CFakeGeoset, "HGrGeoset", GEOSET_KEY);
}

// Leaves the list of points as it was passed, so a caller sees no hits added.
void GrGeosetQueryNearest(HGrGeoset, const MathVec3&, const MathVec3&, float, TArray<MathVec3>*) {}

bool GrGeosetIntersectCylinder(HGrGeoset, const MathVec3&, const MathVec3&, float, float*) {
    return false;
}

// --- The post-processing scene target and ray hits against graphics
// models: both answer what a test set (no target, no hit at start); a hit
// lowers the distance to the one set when that is nearer.
namespace {
// Kept without a duplicate: the test that set it must hold the texture while it is in use and take
// it out afterwards.
HGrTexture s_postTarget;
bool s_rayHit;
float s_rayDistance;
}  // namespace

void vhtest::FakeGrSetPostTarget(HGrTexture texture) {
    s_postTarget = texture;
}

void vhtest::FakeGrSetRayHit(bool hit, float distance) {
    s_rayHit = hit;
    s_rayDistance = distance;
}

HGrTexture PostProcGetRenderTarget(uint32_t) {
    return s_postTarget;
}

// Rotations are checked and recorded.
void GrTransformRotate(uint32_t stack, float angle, const MathVec3* axis) {
    // The axis must be given but is not recorded, and the kept translation and scale do not turn.
    ASSERT(stack < 5 && axis);
    s_calls.push_back("GrTransformRotate(" + std::to_string(stack) + ", " + Float(angle) + ")");
}

// *dist goes in as the farthest distance of interest and comes out as the hit. With 5 set by the
// test, 10 becomes 5 and the call returns true; 5 or less stays and it returns false, since an
// equal distance is not nearer.
bool GrModelIntersectRay(HGrModel, const MathVec3&, const MathVec3&, float, float* dist, uint32_t) {
    if (!s_rayHit || !(s_rayDistance < *dist))
        return false;
    *dist = s_rayDistance;
    return true;
}

// Texture samples: the alpha a test set.
#include "engine/gr/grtex2d.h"

namespace {
uint32_t s_sampleAlpha = 0;
}  // namespace

void vhtest::FakeGrSetSampleAlpha(uint32_t alpha) {
    s_sampleAlpha = alpha;
}

// The answer does not depend on u, v or level; those are seen in the recorded line only.
uint32_t GrTextureSampleAlpha(HGrTexture texture, float u, float v, uint32_t level) {
    ASSERT(texture);
    s_calls.push_back("GrTextureSampleAlpha(" + Float(u) + ", " + Float(v) + ", " + std::to_string(level) + ")");
    return s_sampleAlpha;
}

// --- Merged models: one submodel over the given geosets, recorded as
// "GrModelCreateMerged(count, material, texGenModes; x y z, ...; u0 v0, ...) mN"
// with each part's translation and texture offset.
#include "engine/gr/grmodel.h"

HGrModel GrModelCreateMerged(uint32_t count, const HGrGeoset* geosets, HGrMaterial material,
                             const float (*xRows)[4], const float (*yRows)[4], const float (*zRows)[4],
                             const MathVec3* xTexRows, const MathVec3* yTexRows, uint32_t texGenModes) {
    // A missing argument gives a null model and leaves no line in the log, where other calls here
    // would assert.
    if (!count || !geosets || !material || !xRows || !yRows || !zRows || !xTexRows || !yTexRows)
        return nullptr;
    CFakeModel* model = new CFakeModel;
    model->m_name = "m" + std::to_string(++s_modelCount);
    // Only the first geoset is held, since the result has one submodel; the rest are seen through
    // the count and the offsets in the line. Both handles are duplicated, so the caller keeps its
    // own.
    model->m_geosets.push_back(HandleDuplicate(geosets[0]));
    model->m_materials.push_back(HandleDuplicate(material));
    std::string line = "GrModelCreateMerged(" + std::to_string(count) + ", " + Hex(texGenModes) + ";";
    // The fourth value of each row is the translation: rows ending in 1, 2 and 3 add " 1 2 3,".
    // The rotation and scale in the first three are not recorded.
    for (uint32_t i = 0; i < count; ++i)
        line += " " + Float(xRows[i][3]) + " " + Float(yRows[i][3]) + " " + Float(zRows[i][3]) + ",";
    line += ";";
    // The texture offset of a part is the z of its two rows, so offsets 0.5 and 0 add " 0.5 0,".
    for (uint32_t i = 0; i < count; ++i)
        line += " " + Float(xTexRows[i].z) + " " + Float(yTexRows[i].z) + ",";
    s_calls.push_back(line + ") " + model->m_name);
    return HandleCreate<HGrModel>(model, "HGrModel", MODEL_KEY);
}

// ---------------------------------------------------------------------------
// What the model system's impostors call. The fake device reports no
// capabilities, so no sheet is ever made: sheets and their rectangles are
// absent, and the device calls do nothing.
#include "engine/gr/grtexsheet.h"

uint32_t GrDeviceGetResetCount(GrDevice*) {
    return 0;
}

uint32_t GrDeviceGetDebugMode(GrDevice*) {
    return 0;
}

void GrDeviceSetDebugMode(GrDevice*, uint32_t) {}

void GrDeviceTouchTextures(GrDevice*, uint32_t, const HGrTexture*) {}

// Always null, so callers must get along without a sheet; the sheet functions below take such a
// null handle and do not look at it.
HGrTextureSheet GrTextureSheetCreate(const uint32_t dims[2]) {
    ASSERT(dims);
    return nullptr;
}

HGrTexture GrTextureSheetAlloc(HGrTextureSheet, const uint32_t dims[2], uint32_t rect[4]) {
    ASSERT(dims && rect);
    return nullptr;
}

uint32_t GrTextureSheetCanFit(HGrTextureSheet, const uint32_t dims[2]) {
    ASSERT(dims);
    return 0;
}

HGrTexture GrTextureSheetGetTexture(HGrTextureSheet) {
    return nullptr;
}

// Answers full, in step with GrTextureSheetCanFit answering 0 and GrTextureSheetAlloc giving no
// texture, so the three agree that nothing can be placed.
uint32_t GrTextureSheetIsFull(HGrTextureSheet) {
    return 1;
}

void GrTransformSetProjection(uint32_t stack, const GrRect* rect, float depth) {
    ASSERT(stack < 5 && rect);
    // The rectangle is required but not in the line, so a test sees only stack and depth.
    // GrTransformSetOrtho does the same.
    s_calls.push_back("GrTransformSetProjection(" + std::to_string(stack) + ", " + Float(depth) + ")");
}

void GrTransformSetOrtho(uint32_t stack, const GrRect* rect, float depth) {
    ASSERT(stack < 5 && rect);
    s_calls.push_back("GrTransformSetOrtho(" + std::to_string(stack) + ", " + Float(depth) + ")");
}
