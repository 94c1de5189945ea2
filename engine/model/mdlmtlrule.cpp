// The construction rules of model materials and the texture loading they
// need.
#include "engine/model/mdlmtlrule.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtexcube.h"

namespace {

#include "engine/model/mdlmtl_images.inc"

// The metric index handed to GrDeviceGetMetric. The CAPS_ masks below are tested against the value
// it returns.
constexpr uint32_t MDL_MTL_RULE_CAPS_METRIC = 19;
constexpr uint32_t CAPS_SHADERS = 0x8000;
constexpr uint32_t CAPS_GLOW = 0x200;
constexpr uint32_t FLAGS_PROGRAM = 0x1800000;
// ModelMtlCreateStages strips these bits from the layer flags. They cover the argument bits 0x7B,
// except 0x4, because a stage gets its arguments from a separate word.
constexpr uint32_t STAGE_FLAG_CLEAR = 0x4007B;
// Set on the stages of the second and later passes in ModelMtlCreateShaderPasses; the first pass
// goes without it.
constexpr uint32_t PASS_TEXFLAG = 0x80000;

// Returns the default device, or null when there is none or when it is inside a sub-frame. The
// default is tested first, so GrDeviceFromHandle(nullptr) is asked only when one exists.
GrDevice* UsableDevice() {
    if (!GrDeviceHasDefault())
        return nullptr;
    GrDevice* device = GrDeviceFromHandle(nullptr);
    return device && !device->InSubFrame() ? device : nullptr;
}

// Zero when there is no device. ModelMtlCreateShader then finds no capability bit and goes
// straight to the pass material.
uint32_t MdlMtlRuleDeviceCaps() {
    GrDevice* device = GrDeviceHasDefault() ? GrDeviceFromHandle(nullptr) : nullptr;
    return device ? GrDeviceGetMetric(device, MDL_MTL_RULE_CAPS_METRIC) : 0;
}

// A material the device must accept; rejected ones are closed.
HGrMaterial Validated(HGrMaterial material) {
    // Takes over the handle: the caller gets the same one back, or null after it has been closed.
    // Without a usable device nothing can be validated, so the material is closed then too and the
    // caller moves on to its next constructor.
    if (!material)
        return nullptr;
    GrDevice* device = UsableDevice();
    if (device && GrDeviceValidateMaterial(device, material))
        return material;
    HandleClose(material);
    return nullptr;
}

// Pass and program materials read coordinate sets 0..k with none left out
// (the graphics layer holds them to that); a selection of layers that
// skips one cannot be made that way, and the rule's next constructor
// serves instead.
bool CoordsContiguous(const int32_t* coord, uint32_t n) {
    // Collects the sets in use as a bit mask and compares it with a full run up to the highest.
    // Coordinates {1, 0, 1} give bits 3 and top 1, and 3 equals (1 << 2) - 1, so they pass. {0, 2}
    // gives bits 5 against 7 and fails.
    uint32_t bits = 0;
    int32_t top = -1;
    for (uint32_t i = 0; i < n; ++i) {
        // Negative entries name no set. If all are negative, top stays -1 and the final test
        // compares 0 with 0, which passes.
        if (coord[i] < 0)
            continue;
        // Keeps the shift by top + 1 at 31 or less, since shifting a 32-bit value by 32 is
        // undefined.
        if (coord[i] >= 31)
            return false;
        bits |= 1u << coord[i];
        top = std::max(top, coord[i]);
    }
    return bits == (1u << (top + 1)) - 1;
}

// Whether the graphics layer takes the layer flags (it holds every layer's
// argument bits to one form); model files and effects files are not bound
// to it.
bool LayerFlagsUsable(const uint32_t* flags, uint32_t n) {
    // The low three bits of a layer must be set together with a colour or alpha bit, or both
    // groups must be empty: 0x22 passes, 0x2 alone fails. The colour pair 0x28 and the alpha pair
    // 0x50 each allow one of their two bits. 0x200000 needs the low bits and 0x100000 forbids
    // them.
    bool dxtl = false, constant = false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t f = flags[i], opArg = f & 0x7, color = f & 0x28, alpha = f & 0x50;
        if (((f & 0x200000) && !opArg) || (!opArg != !(color | alpha)) || color == 0x28 || alpha == 0x50 ||
            ((f & 0x100000) && opArg))
            return false;
        // These two are gathered across the layers because the last rule concerns the material as
        // a whole: 0x100000 on one layer excludes 0x8 and 0x10 on the others.
        dxtl = dxtl || (f & 0x100000);
        constant = constant || (f & 0x18);
    }
    return !(dxtl && constant);
}

// GrMaterialCreate over layers the graphics layer takes; else the error
// material after a log line.
HGrMaterial CreateLayerMaterial(const ModelMtlLayers& l, uint32_t flags, uint32_t sort) {
    // The error material is shared, so it is duplicated. The caller then holds a handle of its own
    // whichever way this returns.
    if (!LayerFlagsUsable(l.texFlags, l.n)) {
        LogMsgA(LOG_DIAGNOSTIC, "Model material: layer flags the graphics layer cannot draw; error material");
        return HandleDuplicate(ModelMtlGetError());
    }
    return GrMaterialCreate(l.n, l.tex, l.op, l.texFlags, l.coord, l.transform, flags, sort);
}

// A stage operation that depends on the texture detail setting: 14 with detail on, 13 with it off.
// The pass and stage constructors share it.
uint32_t DetailA() {
    return ModelGetTextureDetail() ? 14 : 13;
}

// Used for the stock materials, so that an entry of a set can be closed without closing the shared
// handle.
HGrMaterial Dup(HGrMaterial material) {
    return HandleDuplicate(material);
}

// Lower case with backslashes.
void LowerPath(std::wstring* path) {
    if (path->empty())
        return;
    StrLower(&(*path)[0]);  // the string ends in its terminator
    for (wchar_t& c : *path)
        if (c == L'/')
            c = L'\\';
}

// Path resolution: a relative path is joined to the folder of the model
// file (unless that is an archive id), normalised and lower-cased.
std::wstring ResolvePath(const wchar_t* base, const wchar_t* path) {
    // The early exits hand the path back exactly as given, with its case and slashes. Only a
    // joined path is lower-cased and normalised, so a caller that compares paths must call
    // LowerPath itself, as MakeEffectKey does.
    std::wstring out = path;
    if (!base || ExtractArchiveFileId(base, nullptr) || ExtractArchiveFileId(path, nullptr))
        return out;
    const bool absolute = path[0] == L'\\' || path[0] == L'/' || (path[0] && path[1] == L':');
    const wchar_t* slash = nullptr;
    for (const wchar_t* p = base; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            slash = p;
    // A base without a folder, or whose only separator is its first character, offers nothing to
    // join to.
    if (absolute || !slash || slash == base)
        return out;
    // The separator is kept with the folder. Base "Art/Models/a" and path "../Tex/b" join to
    // "Art/Models/../Tex/b", become "art\models\..\tex\b" after LowerPath, and end as "art\tex\b".
    std::wstring joined(base, (size_t)(slash - base) + 1);
    joined += path;
    LowerPath(&joined);
    // Normalise "." and ".." components.
    std::vector<std::wstring> parts;
    size_t start = 0;
    std::wstring prefix;
    // The bound includes size() so that the component after the last separator is handled too;
    // start then becomes size() + 1 and the loop ends.
    while (start <= joined.size()) {
        size_t end = joined.find(L'\\', start);
        if (end == std::wstring::npos)
            end = joined.size();
        std::wstring part = joined.substr(start, end - start);
        // A ".." removes the component before it. With none left to remove it is kept, so a path
        // that climbs above its start keeps its leading ".." parts.
        if (part == L"..") {
            if (!parts.empty() && parts.back() != L"..")
                parts.pop_back();
            else
                parts.push_back(part);
        } else if (part != L"." && !(part.empty() && !parts.empty() && end != joined.size())) {
            // An empty component gets here while no part is held, which preserves a leading
            // backslash, or at the end of the string, which preserves a trailing one. In between
            // it is dropped, so "a\\b" with a doubled separator becomes "a\b".
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::wstring result;
    for (size_t i = 0; i < parts.size(); ++i)
        result += (i ? L"\\" : L"") + parts[i];
    return result;
}

// ---------------------------------------------------------------------------
// Textures of layers and binary entries.

HGrTexture BaseTexture(const ModelGeometry* geom, uint32_t index) {
    // Loads a texture file on first use and keeps the handle in the geometry's record, so the
    // result is borrowed and must not be closed by the caller. The index must be below
    // m_texFiles.size(); ResolveTexture checks that. A load that gave null is tried again on the
    // next call.
    ModelGeometryMtls* data = ModelGeometryGetMtls(geom);
    if (data->baseTexs.size() < geom->m_texFiles.size())
        data->baseTexs.resize(geom->m_texFiles.size(), nullptr);
    // If ModelLoadMtlTextures has already filled this entry, its texture is used, with the cube
    // choice and flags it picked from the entry. Loaded here it is a flat texture with flags 0.
    if (!data->baseTexs[index])
        data->baseTexs[index] = ModelLoadTexture(geom->m_name.c_str(), geom->m_texFiles[index].c_str(), false, 0);
    return data->baseTexs[index];
}

// A texture in the set's blit slot wins over the one the path names. The high bits of both bytes
// carry other information and are masked off: path byte 0x83 and slot byte 0x25 mean file 3 and
// slot 5.
HGrTexture ResolveTexture(const ModelGeometry* geom, uint8_t pathIndex, uint8_t slot,
                          const HGrTexture* blitTexs) {
    const uint32_t index = pathIndex & 0x7F;
    // The path index is checked first, so an entry with a bad path gets the placeholder even where
    // its slot holds a texture.
    if (index >= geom->m_texFiles.size())
        return ModelTexGetSolid(MODEL_TEX_PLACEHOLDER);
    const uint32_t s = slot & 0x1F;
    if (s < MODEL_NUM_TEX_BLITIDS && blitTexs[s])
        return blitTexs[s];
    return BaseTexture(geom, index);
}

// Reads mipTexs, which ModelMtlBuildSet fills, one per texture file, before it runs a mip view
// rule. Blit slots are not consulted, so this view shows the model's own files.
HGrTexture MipTexture(const ModelGeometry* geom, uint8_t pathIndex) {
    const uint32_t index = pathIndex & 0x7F;
    const ModelGeometryMtls* data = ModelGeometryGetMtls(geom);
    if (index >= data->mipTexs.size())
        return ModelTexGetSolid(MODEL_TEX_PLACEHOLDER);
    return data->mipTexs[index];
}

// An effect texture; white where its path could not be made.
HGrTexture EffectTexture(const ModelEffectTable* table, uint32_t index) {
    // The index is not checked here; callers rely on the effect data having been checked when it
    // was read.
    HGrTexture t = table->textures[index];
    return t ? t : ModelTexGetSolid(MODEL_TEX_WHITE);
}

// The materials keep only counts, while their records lie back to back in shared arrays. These are
// the start positions, one per material: layer for the layered materials, the other three for the
// binary ones.
struct Firsts {
    std::vector<uint32_t> layer, tex, anim, constant;
};

// A running sum taken before each material's own count is added: counts 2, 3, 1 give starts 0, 2,
// 5. Materials that end up as the error material are counted too, or those after them would read
// the wrong entries.
Firsts CountFirsts(const ModelGeometry* geom) {
    Firsts f;
    uint32_t sum = 0;
    for (const ModelMaterial& m : geom->m_layeredMtls) {
        f.layer.push_back(sum);
        sum += m.texCount;
    }
    uint32_t tex = 0, anim = 0, constant = 0;
    for (const ModelBinaryMaterialRecord& r : geom->m_binaryMtls.mtls) {
        f.tex.push_back(tex);
        f.anim.push_back(anim);
        f.constant.push_back(constant);
        tex += r.texCount;
        anim += r.animCount;
        constant += r.constCount;
    }
    return f;
}

// Turns the table columns from first onwards into the arrays the constructors take. The texture
// handles are borrowed. The caller must see that n fits the arrays of ModelMtlLayers;
// ModelMtlBuildSet turns away materials with too many layers beforehand.
void CopyLayers(const ModelGeometry* geom, uint32_t first, uint32_t n, const HGrTexture* blitTexs,
                ModelMtlLayers* l) {
    const ModelTextureTable& t = geom->m_textures;
    l->n = n;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t i = first + k;
        l->tex[k] = ResolveTexture(geom, t.texPathIndex[i], t.slot[i], blitTexs);
        l->op[k] = t.texOp[i];
        l->texFlags[k] = t.texFlags[i];
        l->coord[k] = t.texSource[i];
        // The transform column may be shorter than the others; layers past its end use transform
        // 0.
        l->transform[k] = i < t.transformIndex.size() ? (int32_t)t.transformIndex[i] : 0;
    }
}

// The slot array may be shorter than the path array. Entries past its end count as slot 6.
uint8_t BinarySlot(const ModelBinaryMaterials& b, uint32_t entry) {
    return entry < b.slot.size() ? b.slot[entry] : 6;
}

// ---------------------------------------------------------------------------
// Layered rules.

HGrMaterial LayeredRule(const ModelGeometry* geom, uint32_t index, uint32_t first, uint32_t code,
                        const ModelMtlSet* set, const ModelEffectTable* table, uint32_t animCount,
                        uint32_t* modelFlags) {
    // Builds the model's own layers, appends those of the effect that code selects, and creates
    // the material from the whole list. A code of 0 means no effect, which is how FadeRule uses
    // this function as its last resort.
    const ModelMaterial& m = geom->m_layeredMtls[index];
    ModelMtlLayers l;
    CopyLayers(geom, first, m.texCount, set->blitTexs, &l);
    ModelEffectLayers entry;
    const ModelEffectLayers* used = nullptr;
    // Materials of kind 11, and those whose first layer has operation 3, take no effect layers and
    // are built as if code were 0. They therefore do not raise the model flags either.
    if (code && m.kind != 11 && (!l.n || l.op[0] != 3)) {
        uint32_t codeIndex = 0;
        // Unlike BinaryRule, which falls back to the model's own file, a layered material asked
        // for an effect without any effect data becomes the error material.
        if (!table->effectData || !CModelEffects(table->effectData).FindCode(code, &codeIndex)) {
            LogMsgA(LOG_WARNING, "no effect found for 0x%x", code);
            return Dup(ModelMtlGetError());
        }
        CModelEffects(table->effectData).GetLayers(codeIndex, &entry);
        used = &entry;
        // Effect layers follow the model's own, so two own layers and one effect layer give n = 3.
        // Whatever does not fit in MDLEXP_MAX_MTL_SHADERS is dropped.
        for (uint32_t j = 0; j < entry.layerCount && l.n < MDLEXP_MAX_MTL_SHADERS; ++j, ++l.n) {
            const uint32_t type = entry.TexType(j), ti = entry.TexIndex(j);
            // The file's check keeps every index in range.
            l.tex[l.n] = type == MODEL_EFFECT_TEX_COLOR    ? table->colors[ti]
                         : type == MODEL_EFFECT_TEX_EFFECT ? EffectTexture(table, ti)
                                                           : ModelTexGetSolid(MODEL_TEX_WHITE);
            l.op[l.n] = entry.Op(j);
            l.texFlags[l.n] = entry.TexFlags(j);
            l.coord[l.n] = entry.TexArray(j);
            // Bit 2 of the entry moves the appended layers from transform 0 to the one numbered
            // animCount. The same bit reports MODEL_MTL_MODEL_PROJECTED to the caller below.
            l.transform[l.n] = (entry.flags & 2) ? (int32_t)animCount : 0;
        }
        if (entry.flags & 1)
            *modelFlags |= MODEL_MTL_MODEL_TINTED;
        if (entry.flags & 2)
            *modelFlags |= MODEL_MTL_MODEL_PROJECTED;
    }
    const uint32_t flags = m.renderFlags | set->mtlFlags;
    // The shader constructor returns null when it cannot make the material, and the plain layers
    // then serve instead.
    if (m.pixelShader == 1 || m.pixelShader == 2) {
        if (HGrMaterial material = ModelMtlCreateShader(l, flags, m.kind, used, 0))
            return material;
    }
    HGrMaterial material = ModelMtlCreateLayers(l, flags, m.kind);
    ASSERT_TEXT(material, "material");
    return material;
}

// Tries the constructors from the most to the least specific: shader, single pass of stages, a
// fixed two-stage form, alpha layers, and at last the ordinary layered rule. Those before the last
// report failure as null, so the order of these steps decides which material a model gets.
HGrMaterial FadeRule(const ModelGeometry* geom, uint32_t index, uint32_t first, const ModelMtlSet* set,
                     const ModelEffectTable* table, uint32_t animCount, uint32_t* modelFlags) {
    const ModelMaterial& m = geom->m_layeredMtls[index];
    ModelMtlLayers l;
    CopyLayers(geom, first, m.texCount, set->blitTexs, &l);
    const uint32_t flags = m.renderFlags | set->mtlFlags;
    HGrMaterial material = nullptr;
    if (m.pixelShader == 1 || m.pixelShader == 2)
        material = ModelMtlCreateShader(l, flags, 15, nullptr, 1);
    if (!material)
        material = ModelMtlCreateStages(l, flags, m.kind);
    // Covers the one pair that ModelMtlCreateStages turns down because its second operation is 5.
    // The two layers swap places: layer 1 becomes the first stage and layer 0 the second, in every
    // array below.
    if (!material && l.n == 2 && l.op[0] == 0 && l.op[1] == 5 && (l.texFlags[1] & 0x22) == 0x22) {
        const uint32_t bufferOp = 7, stageCount = 2;
        const uint32_t args[2] = {0xC03, 9};
        const HGrTexture tex[2] = {l.tex[1], l.tex[0]};
        const uint32_t opA[2] = {DetailA(), 19}, opB[2] = {0, 0};
        // The argument bits are cleared because the words in args take their place.
        const uint32_t texFlags[2] = {l.texFlags[1] & ~0x7Bu, l.texFlags[0] & ~0x7Bu};
        const int32_t coord[2] = {l.coord[1], l.coord[0]};
        const int32_t transform[2] = {l.transform[1], l.transform[0]};
        if (CoordsContiguous(coord, 2))
            material = Validated(GrMaterialCreatePasses(1, &bufferOp, &stageCount, 2, args, tex, opA, opB, texFlags,
                                                    coord, transform, flags, m.kind == 11 ? 15 : 11));
    }
    if (!material)
        material = ModelMtlCreateAlphaLayers(l, flags, m.kind);
    // Code 0 skips the effect lookup, so modelFlags stays as it was.
    if (!material)
        material = LayeredRule(geom, index, first, 0, set, table, animCount, modelFlags);
    return material;
}

// Draws the model's layers with a clear texture added on top. It takes its flags from the set and
// adds 0x10; the material's own renderFlags are not used.
HGrMaterial ExtraRule(const ModelGeometry* geom, uint32_t index, uint32_t first, const ModelMtlSet* set) {
    const ModelMaterial& m = geom->m_layeredMtls[index];
    ModelMtlLayers l;
    CopyLayers(geom, first, m.texCount, set->blitTexs, &l);
    // Writing at index n relies on ModelMtlBuildSet having refused materials with
    // MDLEXP_MAX_MTL_SHADERS layers or more, which leaves one place free. Coordinate -1 means that
    // the added layer reads no coordinate set.
    l.tex[l.n] = ModelTexGetSolid(MODEL_TEX_CLEAR);
    l.op[l.n] = 1;
    l.texFlags[l.n] = 0;
    l.coord[l.n] = -1;
    l.transform[l.n] = 0;
    ++l.n;
    const uint32_t flags = set->mtlFlags | 0x10;
    if (m.pixelShader == 1 || m.pixelShader == 2) {
        if (HGrMaterial material = ModelMtlCreateShader(l, flags, m.kind, nullptr, 0))
            return material;
    }
    // When the first layer has operation 0, its texture gives way to plain white and the remaining
    // layers are left out. Flags, coordinate and transform of that layer are kept.
    if (l.n > 1 && l.op[0] == 0) {
        ModelMtlLayers white;
        white.n = 1;
        white.tex[0] = ModelTexGetSolid(MODEL_TEX_WHITE);
        white.op[0] = l.op[0];
        white.texFlags[0] = l.texFlags[0];
        white.coord[0] = l.coord[0];
        white.transform[0] = l.transform[0];
        return CreateLayerMaterial(white, flags, 0);
    }
    return CreateLayerMaterial(l, flags, 0);
}

// Uses the tinted textures and the material's own flags; the set's flags, blit textures and
// effects play no part. Each layer also gets flag 0x10000.
HGrMaterial MipViewRule(const ModelGeometry* geom, uint32_t index, uint32_t first) {
    const ModelMaterial& m = geom->m_layeredMtls[index];
    const ModelTextureTable& t = geom->m_textures;
    ModelMtlLayers l;
    l.n = m.texCount;
    for (uint32_t k = 0; k < l.n; ++k) {
        const uint32_t i = first + k;
        l.tex[k] = MipTexture(geom, t.texPathIndex[i]);
        l.op[k] = t.texOp[i];
        l.texFlags[k] = t.texFlags[i] | 0x10000;
        l.coord[k] = t.texSource[i];
        l.transform[k] = i < t.transformIndex.size() ? (int32_t)t.transformIndex[i] : 0;
    }
    // A material without layers is drawn with the shared white material, as in
    // ModelMtlCreateLayers.
    if (!l.n)
        return Dup(ModelMtlGetWhite());
    HGrMaterial material = CreateLayerMaterial(l, m.renderFlags, m.kind);
    ASSERT_TEXT(material, "mtl");
    return material;
}

// ---------------------------------------------------------------------------
// Binary rules.

std::vector<uint32_t> BinaryTransforms(const ModelGeometry* geom, uint32_t firstAnim, uint32_t count) {
    // The result has exactly count entries, with 0 for slots past the end of the table, so
    // ModelLoadAmat can read count values from its data().
    std::vector<uint32_t> out;
    const std::vector<uint32_t>& slots = geom->m_binaryMtls.animTransforms;
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(firstAnim + i < slots.size() ? slots[firstAnim + i] : 0);
    return out;
}

// Null when the record's index is past the file list. The pointer refers to the geometry's own
// string and lasts as long as that string is unchanged.
const wchar_t* AmatPath(const ModelGeometry* geom, uint32_t index) {
    const ModelBinaryMaterialRecord& r = geom->m_binaryMtls.mtls[index];
    return r.amatIndex < geom->m_amatFiles.size() ? geom->m_amatFiles[r.amatIndex].c_str() : nullptr;
}

// The effect key of a binary material: its AMAT path relative to the art
// root, lower case; false when the file does not lie below the root.
bool MakeEffectKey(const ModelGeometry* geom, const wchar_t* amat, std::wstring* key) {
    // Both sides are brought to one form before the comparison, because ResolvePath returns some
    // paths untouched. With root "art\" the file "art\fx\a" yields the key "fx\a". A path equal to
    // the root is refused, since it would leave an empty key.
    std::wstring full = ResolvePath(geom->m_name.c_str(), amat);
    LowerPath(&full);
    std::wstring root = ModelEffectsGetArtRoot();
    LowerPath(&root);
    if (full.size() <= root.size() || full.compare(0, root.size(), root) != 0)
        return false;
    *key = full.substr(root.size());
    return true;
}

// Loads the model's own material file, or the replacement an effect names for it. The effect path
// has two steps: find the replacement by path key or by file id, then gather the textures the
// effect asks for, some from its own table and some from the model. ref is filled in only when an
// effect is used.
HGrMaterial BinaryRule(const ModelGeometry* geom, uint32_t index, const Firsts& f, uint32_t code,
                       const ModelMtlSet* set, const ModelEffectTable* table, ModelMtlEffectRef* ref) {
    const ModelBinaryMaterials& b = geom->m_binaryMtls;
    const ModelBinaryMaterialRecord& r = b.mtls[index];
    const wchar_t* amat = AmatPath(geom, index);
    FileRef fileRef;
    FileRefInit(&fileRef, geom->m_name.c_str());
    if (!amat) {
        LogMsgA(LOG_WARNING, "Model: '%S' binary material %u names no material file", fileRef.Str(), index);
        return Dup(ModelMtlGetError());
    }
    const uint32_t flags = (r.flags | set->mtlFlags);
    const std::vector<uint32_t> transforms = BinaryTransforms(geom, f.anim[index], r.animCount);
    HGrTexture textures[256];
    // Without a code or without effect data the material keeps its own file and textures, and ref
    // stays untouched.
    if (!code || !table->effectData) {
        for (uint32_t i = 0; i < r.texCount; ++i) {
            const uint32_t e = f.tex[index] + i;
            textures[i] = ResolveTexture(geom, b.texPathIndex[e], BinarySlot(b, e), set->blitTexs);
        }
        HGrMaterial material = ModelLoadAmat(geom->m_name.c_str(), amat, r.texCount, textures, r.animCount,
                                             transforms.data(), flags);
        ASSERT_TEXT(material, "material");
        return material;
    }
    const CModelEffects fx(table->effectData);
    uint32_t codeIndex = 0, keyIndex = 0;
    // ModelMtlBuildSet also passes the fade and extra keys in here as codes, so they need an entry
    // in the effect data like any other code once such data is present.
    if (!fx.FindCode(code, &codeIndex)) {
        LogMsgA(LOG_DIAGNOSTIC, "no effect found for 0x%x", code);
        return Dup(ModelMtlGetError());
    }
    std::wstring replacement;
    const wchar_t* base = nullptr;
    // Effect data identifies a material either by its path below the art root or by its archive
    // file id. Both branches leave keyIndex and replacement set for the shared part below.
    if (!fx.IdMode()) {
        std::wstring key;
        if (!MakeEffectKey(geom, amat, &key)) {
            LogMsgA(LOG_WARNING, "unable to create effect key for model %S", fileRef.Str());
            return Dup(ModelMtlGetError());
        }
        ModelEffectBinary entry;
        // The order inside this test matters: GetBinary needs the keyIndex that FindKeyName has
        // just set, and HasReplacement needs the entry that GetBinary has just filled.
        if (!fx.FindKeyName(key.c_str(), &keyIndex) ||
            (fx.GetBinary(codeIndex, keyIndex, &entry), !entry.HasReplacement())) {
            LogMsgA(LOG_WARNING, "binary material '%S' lacks effect entry for 0x%x", key.c_str(), code);
            return Dup(ModelMtlGetError());
        }
        wchar_t path[MODEL_ART_ROOT_CHARS * 2];
        if (!ModelEffectsCopyString(entry.replacementName, path, sizeof path / sizeof *path)) {
            LogMsgA(LOG_WARNING, "binary material '%S' lacks effect entry for 0x%x", key.c_str(), code);
            return Dup(ModelMtlGetError());
        }
        // The name is appended to the root with no separator in between, the reverse of how
        // MakeEffectKey cuts a key off.
        replacement = std::wstring(ModelEffectsGetArtRoot()) + path;
        base = ModelEffectsGetArtRoot();
    } else {
        const uint32_t id = ExtractArchiveFileId(amat, nullptr);
        ModelEffectBinary entry;
        if (!fx.FindKeyId(id, &keyIndex) || (fx.GetBinary(codeIndex, keyIndex, &entry), !entry.HasReplacement())) {
            LogMsgA(LOG_WARNING, "binary material 0x%x lacks effect entry for for 0x%x", id, code);
            return Dup(ModelMtlGetError());
        }
        wchar_t path[3];
        if (!FileIdToPath(entry.replacementId, path))
            return Dup(ModelMtlGetError());
        replacement = path;
    }
    ModelEffectBinary entry;
    fx.GetBinary(codeIndex, keyIndex, &entry);
    // Limits the count to the size of the textures array above.
    const uint32_t n = std::min<uint32_t>(entry.texCount, 256);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t ti = entry.TexIndex(i);
        // The type decides which list the index belongs to: the effect's own textures, or the
        // entries of this model's material.
        if (entry.TexType(i) == MODEL_EFFECT_TEX_EFFECT) {
            textures[i] = EffectTexture(table, ti);
        } else {
            // Checked here: the index is the model's, not the file's.
            if (ti >= r.texCount) {
                LogMsgA(LOG_WARNING, "binary material '%S': effect 0x%x names texture %u of %u", fileRef.Str(), code,
                        ti, (uint32_t)r.texCount);
                return Dup(ModelMtlGetError());
            }
            // The effect's index is relative to the material. With a first entry of 5 and ti = 2,
            // entry 7 of the shared arrays is read.
            const uint32_t e = f.tex[index] + ti;
            textures[i] = ResolveTexture(geom, b.texPathIndex[e], BinarySlot(b, e), set->blitTexs);
        }
    }
    // Set only after every check has passed. AnimIndices uses it to pick the effect's bindings
    // over the model's own constants.
    ref->used = true;
    ref->codeIndex = codeIndex;
    ref->keyIndex = keyIndex;
    (void)base;
    // A null base makes ResolvePath leave the path alone; the replacement is already complete and
    // must not be joined to the model's folder.
    return ModelLoadAmat(nullptr, replacement.c_str(), n, textures, r.animCount, transforms.data(), flags);
}

// Loads the model's own file with tinted textures and the record's own flags. Effects, blit slots
// and the set's flags are left out, so the view shows what the model itself names.
HGrMaterial BinaryMipViewRule(const ModelGeometry* geom, uint32_t index, const Firsts& f) {
    const ModelBinaryMaterials& b = geom->m_binaryMtls;
    const ModelBinaryMaterialRecord& r = b.mtls[index];
    const wchar_t* amat = AmatPath(geom, index);
    if (!amat)
        return Dup(ModelMtlGetError());
    HGrTexture textures[256];
    for (uint32_t i = 0; i < r.texCount; ++i)
        textures[i] = MipTexture(geom, b.texPathIndex[f.tex[index] + i]);
    const std::vector<uint32_t> transforms = BinaryTransforms(geom, f.anim[index], r.animCount);
    return ModelLoadAmat(geom->m_name.c_str(), amat, r.texCount, textures, r.animCount, transforms.data(), r.flags);
}

// The constants a binary material animates.
void AnimIndices(const ModelGeometry* geom, uint32_t index, const Firsts& f, uint32_t key, const ModelMtlSet* set,
                 const ModelEffectTable* table, std::vector<uint32_t>* out) {
    const ModelBinaryMaterialRecord& r = geom->m_binaryMtls.mtls[index];
    const uint32_t first = f.constant[index];
    // Binary materials come after the layered ones in the set's arrays, hence the offset.
    // BinaryRule must have run for this material already, because it writes this entry.
    const ModelMtlEffectRef& ref = set->effectEntries[geom->m_layeredMtls.size() + index];
    if (key == MODEL_MTL_KEY_FLAT_VIEW || key == MODEL_MTL_KEY_EXTRA)
        return;
    if (key != MODEL_MTL_KEY_MIP_VIEW && ref.used && table->effectData) {
        ModelEffectBinary entry;
        CModelEffects(table->effectData).GetBinary(ref.codeIndex, ref.keyIndex, &entry);
        for (uint32_t i = 0; i < entry.bindCount; ++i) {
            if (entry.BindType(i) != MODEL_EFFECT_BIND_ANIMATED)
                continue;
            const uint32_t k = entry.BindIndex(i);
            if (key == MODEL_MTL_KEY_FADE) {
                // A binding past the material's constants is dropped for the fade set, while other
                // sets record index 0 in its place so that later bindings keep their position.
                // With first = 10, four constants and bindings 2 and 6, fade gets {12} and the
                // others {12, 0}.
                if (k < r.constCount)
                    out->push_back(first + k);
            } else {
                out->push_back(k < r.constCount ? first + k : 0);
            }
        }
        return;
    }
    // A fade set whose material has no effect entry animates nothing.
    if (key == MODEL_MTL_KEY_FADE)
        return;
    // With no effect in play, all the material's constants are listed in order. The mip view comes
    // here as well, since it loads the model's own file.
    for (uint32_t i = 0; i < r.constCount; ++i)
        out->push_back(first + i);
}

}  // namespace

// ---------------------------------------------------------------------------
// The graphics wrappers.

HGrMaterial ModelMtlCreateLayers(const ModelMtlLayers& l, uint32_t flags, uint32_t sort) {
    if (!l.n)
        return Dup(ModelMtlGetWhite());
    // Works on a copy, because the caller may hand the same layers to another constructor.
    ModelMtlLayers c = l;
    if (ModelGetTextureDetail()) {
        for (uint32_t k = 0; k < c.n; ++k) {
            if ((c.texFlags[k] & 0x22) == 0x22) {
                // With detail on, argument 2 becomes 4: flags 0x22 turn into 0x24, which
                // LayerFlagsUsable still accepts. The material as a whole is marked with 0x2000
                // when at least one layer changed.
                c.texFlags[k] = (c.texFlags[k] & ~0x2u) | 0x4;
                flags |= 0x2000;
            }
        }
    }
    return CreateLayerMaterial(c, flags, sort);
}

// Tries three ways in turn: the glow program, a prebuilt material image, then fixed passes. The
// device capabilities and the number of layers decide which are tried. The effect entry matters
// only to the last. Null tells the calling rule to build the material without shaders.
HGrMaterial ModelMtlCreateShader(const ModelMtlLayers& l, uint32_t flags, uint32_t sort, const ModelEffectLayers* entry,
                                 uint32_t fade) {
    const uint32_t caps = MdlMtlRuleDeviceCaps();
    const bool detail = ModelGetTextureDetail() != 0;
    bool glowRefused = false;
    if ((caps & CAPS_SHADERS) && (caps & CAPS_GLOW) && l.n == 2 && ModelMtlGetGlowProgram() &&
        CoordsContiguous(l.coord, 2)) {
        const HGrMaterialProgram program = ModelMtlGetGlowProgram();
        const uint32_t textureCount = 2;
        // Blend 0 is kept for sort 2 outside a fade; other cases use 7. ModelMtlCreateShaderPasses
        // picks the operation of its first pass by the same test.
        const uint32_t blend = sort == 2 && !fade ? 0 : 7;
        // A device that reports the capability but cannot run the program
        // gets the rule's next material.
        if (HGrMaterial glow = Validated(GrMaterialCreateWithProgram(1, &program, nullptr, &textureCount, l.tex,
                                                                     l.texFlags, l.coord, l.transform, &blend,
                                                                     flags | FLAGS_PROGRAM, sort)))
            return glow;
        // Opens the image branch below, which a device reporting CAPS_GLOW would otherwise skip.
        glowRefused = true;
    }
    if ((caps & CAPS_SHADERS) && (!(caps & CAPS_GLOW) || glowRefused)) {
        // Stays -1 when no image fits, and the passes are tried instead. Two layers always find an
        // image; three need operation 14 on the last layer and detail on.
        int image = -1;
        if (sort == 2 && !fade && l.n == 2)
            image = detail ? MODEL_IMAGE_G2H : MODEL_IMAGE_G2;
        else if (l.n == 2)
            image = detail ? MODEL_IMAGE_B2H : MODEL_IMAGE_B2;
        else if (l.n == 3 && l.op[2] == 14 && detail)
            image = MODEL_IMAGE_B3;
        if (image >= 0) {
            const ModelMtlImage img = ModelMtlGetImage((uint32_t)image);
            uint32_t transforms[3];
            // This constructor takes unsigned transform indices, so negative ones are raised to 0.
            for (uint32_t k = 0; k < l.n; ++k)
                transforms[k] = (uint32_t)std::max(l.transform[k], 0);
            // The result is returned as it is, without Validated. A null here goes back to the
            // calling rule and the passes are not tried.
            return GrMaterialCreateFromData(img.size, img.bytes, l.n, l.tex, l.n, transforms,
                                            flags & ~GR_MATERIAL_AMAT_INVALID);
        }
    }
    return ModelMtlCreateShaderPasses(l, flags, sort, entry, fade);
}

// Draws two, three, or four and more layers as one, two or three passes. The stages of all passes
// lie in one list, and stageCounts says how many belong to each pass. Layer 1 appears in every
// pass, while layer 0 appears in none.
HGrMaterial ModelMtlCreateShaderPasses(const ModelMtlLayers& l, uint32_t flags, uint32_t sort,
                                       const ModelEffectLayers* entry, uint32_t fade) {
    if (l.n < 2)
        return nullptr;
    const uint32_t first = sort == 2 && !fade ? 0 : 7;
    const uint32_t a = DetailA();
    const bool f = entry && (entry->flags & 1);
    // Operation 3 is replaced by 4 when the layer becomes a pass of its own.
    auto opPrime = [&](uint32_t k) { return l.op[k] == 3 ? 4u : l.op[k]; };
    auto opB = [&](uint32_t k) { return l.op[k] == 7 ? 0x15u : 0x10u; };
    struct Stage {
        uint32_t layer, word, opA, opB, texFlags;
    };
    std::vector<Stage> stages;
    std::vector<uint32_t> bufferOps, stageCounts;
    if (l.n == 2) {
        bufferOps = {first};
        stageCounts = {1};
        stages = {{1, 0x603, 14, 14, l.texFlags[1]}};
    } else if (l.n == 3) {
        bufferOps = {first, opPrime(2)};
        stageCounts = {1, 2};
        stages = {{1, 0xC03, a, 14, l.texFlags[1]},
                  {2, f ? 0x303u : 3u, f ? 13u : 0u, opB(2), l.texFlags[2] | PASS_TEXFLAG},
                  {1, 2, 0x10, 14, l.texFlags[1] | PASS_TEXFLAG}};
    } else {
        // Three passes of 1, 2 and 2 stages, five in total. Layers past index 3 take no part.
        bufferOps = {first, opPrime(2), opPrime(3)};
        stageCounts = {1, 2, 2};
        stages = {{1, 0xC03, a, 14, l.texFlags[1]},
                  {2, 3, 0, opB(2), l.texFlags[2] | PASS_TEXFLAG},
                  {1, 2, 0x10, 14, l.texFlags[1] | PASS_TEXFLAG},
                  {3, f ? 0x303u : 3u, f ? 13u : 0u, opB(3), l.texFlags[3] | PASS_TEXFLAG},
                  {1, 2, 0x10, 14, l.texFlags[1] | PASS_TEXFLAG}};
    }
    // The stage list is easier to write by row, but the constructor wants one array per column, so
    // it is turned round here.
    const uint32_t total = (uint32_t)stages.size();
    std::vector<uint32_t> args(total), opA(total), opBs(total), texFlags(total);
    std::vector<HGrTexture> tex(total);
    std::vector<int32_t> coord(total), transform(total);
    for (uint32_t s = 0; s < total; ++s) {
        const Stage& st = stages[s];
        args[s] = st.word;
        tex[s] = l.tex[st.layer];
        opA[s] = st.opA;
        opBs[s] = st.opB;
        texFlags[s] = st.texFlags;
        coord[s] = l.coord[st.layer];
        transform[s] = l.transform[st.layer];
    }
    // Only the layers that reached a stage are checked. With coordinates {0, 1} on two layers,
    // layer 1 alone is used, its set 1 leaves out set 0, and the function returns null.
    if (!CoordsContiguous(coord.data(), total))
        return nullptr;
    return Validated(GrMaterialCreatePasses((uint32_t)bufferOps.size(), bufferOps.data(), stageCounts.data(), total,
                                            args.data(), tex.data(), opA.data(), opBs.data(), texFlags.data(),
                                            coord.data(), transform.data(), flags, sort));
}

// Folds one to four layers into a single pass. The first layer must have operation 0, 1, 2, 7 or 8
// and the later ones 13 or 14; anything else returns null so that FadeRule can go on to its next
// form.
HGrMaterial ModelMtlCreateStages(const ModelMtlLayers& l, uint32_t flags, uint32_t sort) {
    if (!l.n || l.n > 4)
        return nullptr;
    const uint32_t op0 = l.op[0];
    if (op0 != 0 && op0 != 1 && op0 != 2 && op0 != 7 && op0 != 8)
        return nullptr;
    bool alpha = false;
    for (uint32_t k = 0; k < l.n; ++k) {
        if (k && l.op[k] != 13 && l.op[k] != 14)
            return nullptr;
        // One layer with both bits of 0x22 is enough to change how the first stage is set up.
        alpha = alpha || (l.texFlags[k] & 0x22) == 0x22;
    }
    std::vector<uint32_t> args, opA, opB, texFlags;
    std::vector<HGrTexture> tex;
    std::vector<int32_t> coord, transform;
    auto add = [&](uint32_t k, uint32_t word, uint32_t a, uint32_t b) {
        args.push_back(word);
        tex.push_back(l.tex[k]);
        opA.push_back(a);
        opB.push_back(b);
        texFlags.push_back(l.texFlags[k] & ~STAGE_FLAG_CLEAR);
        coord.push_back(l.coord[k]);
        transform.push_back(l.transform[k]);
    };
    // The word is put together from two choices: 0x221 for operation 0 without alpha, 0x603 for
    // another operation with alpha.
    add(0, (alpha ? 0x601u : 0x201u) | (op0 == 0 ? 0x20u : 0x2u), alpha ? DetailA() : 0, 13);
    // Later layers with all the bits of 0x200022 get no stage, so the pass may have fewer stages
    // than there are layers. The coordinate check below therefore runs on the kept stages: sets 0,
    // 1, 2 with the middle layer dropped are refused.
    for (uint32_t k = 1; k < l.n; ++k)
        if ((l.texFlags[k] & 0x200022) != 0x200022)
            add(k, 1, l.op[k], 16);
    const uint32_t bufferOp = 7, count = (uint32_t)args.size();
    // The conditional applies to the whole chain of tests: 15 for sort 11 or for a first operation
    // other than 0, otherwise 11.
    const uint32_t order = sort == 11 || op0 == 1 || op0 == 2 || op0 == 7 || op0 == 8 ? 15 : 11;
    if (!CoordsContiguous(coord.data(), count))
        return nullptr;
    return Validated(GrMaterialCreatePasses(1, &bufferOp, &count, count, args.data(), tex.data(), opA.data(),
                                            opB.data(), texFlags.data(), coord.data(), transform.data(), flags,
                                            order));
}

// Applies only when every layer has operation 3 and none of its low three bits set. Each becomes
// operation 4 with flags 0x12 added, so plain flags 0 end as 0x12.
HGrMaterial ModelMtlCreateAlphaLayers(const ModelMtlLayers& l, uint32_t flags, uint32_t sort) {
    if (!l.n)
        return nullptr;
    ModelMtlLayers c = l;
    for (uint32_t k = 0; k < c.n; ++k) {
        if (c.op[k] != 3 || (c.texFlags[k] & 7))
            return nullptr;
        c.op[k] = 4;
        c.texFlags[k] |= 0x12;
    }
    // Tested again because the added bits can clash with those already there: 0x100000 is accepted
    // alone, but 0x100012 is not. Null is returned instead of the error material, which leaves
    // FadeRule its last choice.
    if (!LayerFlagsUsable(c.texFlags, c.n))
        return nullptr;
    return GrMaterialCreate(c.n, c.tex, c.op, c.texFlags, c.coord, c.transform, flags, sort == 11 ? 15 : 11);
}

HGrMaterialProgram ModelMtlCreateGlowProgram() {
    static const char* const names[12] = {"grConstColor", "mdlGlowExtrude", "grCamera",      "mdlGlowAnim",
                                          "mdlGlowColor", "grZhot",         "grViewProjT0",  "grViewProjT1",
                                          "grViewProjT2", "grViewProjT3",   "grOne",         "grHalf"};
    // Ties the size of the included byte table to the program expected here, so a changed table
    // stops the build.
    static_assert(sizeof MODEL_GLOW_PROGRAM == 104, "the glow program is 104 bytes");
    return GrMaterialProgramCreate(GR_PROGRAM_PIXEL, sizeof MODEL_GLOW_PROGRAM, MODEL_GLOW_PROGRAM, 12, names);
}

ModelMtlImage ModelMtlGetImage(uint32_t index) {
    ASSERT(index < MODEL_IMAGES);
    return s_images[index];
}

// ---------------------------------------------------------------------------
// Building a set.

void ModelMtlBuildSet(ModelGeometry* geom, ModelMtlSet* set, const ModelEffectTable* table, uint32_t animCount) {
    // Fills the set's materials, layered first and binary after them, by the rule its key selects.
    // The arrays mtls, effectEntries, animFirst and animEnd must already have room for both
    // groups, and key, mtlFlags and blitTexs must be set. Bits are only added to modelFlags.
    const uint32_t key = set->key;
    const uint32_t layered = (uint32_t)geom->m_layeredMtls.size();
    const uint32_t binary = (uint32_t)geom->m_binaryMtls.mtls.size();
    const Firsts f = CountFirsts(geom);
    FileRef fileRef;
    FileRefInit(&fileRef, geom->m_name.c_str());
    if (key == MODEL_MTL_KEY_MIP_VIEW) {
        ModelGeometryMtls* data = ModelGeometryGetMtls(geom);
        // Made once per geometry and kept. This must come before the loops, because MipTexture
        // reads the list and would give placeholders while it is empty.
        if (data->mipTexs.empty())
            for (const std::wstring& path : geom->m_texFiles)
                data->mipTexs.push_back(MdlTex(geom->m_name.c_str(), path.c_str()));
    }
    uint32_t tinted = 0;
    for (uint32_t i = 0; i < layered; ++i) {
        const ModelMaterial& m = geom->m_layeredMtls[i];
        // A count equal to the limit is refused as well, since ExtraRule appends one more layer to
        // the same arrays.
        if (m.texCount >= MDLEXP_MAX_MTL_SHADERS) {
            LogMsgA(LOG_WARNING, "Model: '%S' material %u has %u layers", fileRef.Str(), i, m.texCount);
            set->mtls[i] = Dup(ModelMtlGetError());
            continue;
        }
        uint32_t flags = 0;
        switch (key) {
        case MODEL_MTL_KEY_FLAT_VIEW:
            set->mtls[i] = Dup(ModelMtlGetFlat());
            break;
        case MODEL_MTL_KEY_MIP_VIEW:
            set->mtls[i] = MipViewRule(geom, i, f.layer[i]);
            break;
        case MODEL_MTL_KEY_FADE:
            set->mtls[i] = FadeRule(geom, i, f.layer[i], set, table, animCount, &flags);
            break;
        case MODEL_MTL_KEY_EXTRA:
            set->mtls[i] = ExtraRule(geom, i, f.layer[i], set);
            break;
        default:
            set->mtls[i] = LayeredRule(geom, i, f.layer[i], key, set, table, animCount, &flags);
            // Flags are gathered for effect keys alone; those a fade reports are not carried on.
            tinted |= flags;
            break;
        }
    }
    for (uint32_t i = 0; i < binary; ++i) {
        HGrMaterial& out = set->mtls[layered + i];
        ModelMtlEffectRef* ref = &set->effectEntries[layered + i];
        switch (key) {
        case MODEL_MTL_KEY_FLAT_VIEW:
            out = Dup(ModelMtlGetFlat());
            break;
        case MODEL_MTL_KEY_MIP_VIEW:
            out = BinaryMipViewRule(geom, i, f);
            break;
        default:
            out = BinaryRule(geom, i, f, key, set, table, ref);
            break;
        }
        // Records this material's half-open range in the list shared by all binary materials;
        // equal bounds mean it animates nothing. It has to follow the rule above, which writes the
        // effect reference that AnimIndices reads.
        set->animFirst[layered + i] = (uint32_t)set->animIndices.size();
        AnimIndices(geom, i, f, key, set, table, &set->animIndices);
        set->animEnd[layered + i] = (uint32_t)set->animIndices.size();
    }
    if (key == MODEL_MTL_KEY_FADE)
        set->modelFlags |= MODEL_MTL_MODEL_FADE_SET;
    if (key != MODEL_MTL_KEY_FADE && key != MODEL_MTL_KEY_EXTRA && key != MODEL_MTL_KEY_MIP_VIEW &&
        key != MODEL_MTL_KEY_FLAT_VIEW && table->effectData) {
        const CModelEffects fx(table->effectData);
        uint32_t codeIndex = 0;
        if (fx.FindCode(key, &codeIndex)) {
            ModelEffectLayers entry;
            fx.GetLayers(codeIndex, &entry);
            // Tinting comes from the effect entry itself, so it is set even when no layered
            // material took up the effect's layers.
            if (entry.flags & 1)
                set->modelFlags |= MODEL_MTL_MODEL_TINTED;
        }
    }
    // Projection, in contrast, is reported only if some layered material really appended effect
    // layers. The tint bit in the same word is masked out because it was settled above.
    set->modelFlags |= tinted & MODEL_MTL_MODEL_PROJECTED;
}

// ---------------------------------------------------------------------------
// Texture loading.

HGrTexture ModelLoadTexture(const wchar_t* modelFile, const wchar_t* path, bool cube, uint32_t flags) {
    const std::wstring resolved = ResolvePath(modelFile, path);
    // A cube texture travels through the same handle type as a flat one, so whoever uses it has to
    // know from the entry which it is.
    if (cube)
        return reinterpret_cast<HGrTexture>(GrTextureCubeCreateFromFile(resolved.c_str(), flags));
    return GrTextureCreateFromFile(resolved.c_str(), flags);
}

// Textures and transforms are passed with their counts, n and k. Flag 0x4000 is added when texture
// detail is off. With a null base the path is used as it stands.
HGrMaterial ModelLoadAmat(const wchar_t* base, const wchar_t* path, uint32_t n, const HGrTexture* textures,
                          uint32_t k, const uint32_t* transforms, uint32_t flags) {
    const std::wstring resolved = ResolvePath(base, path);
    if (!ModelGetTextureDetail())
        flags |= 0x4000;
    return GrMaterialCreateFromFile(resolved.c_str(), n, textures, k, transforms, flags & ~GR_MATERIAL_AMAT_INVALID);
}

namespace {

// Calls fn(path index byte, slot byte, blend bit 0x8, binary) for every
// texture entry: the layers of the layered materials, then the binary
// materials' entries. fn returns false to stop.
template <class Fn>
void ForEachTextureEntry(const ModelGeometry* geom, Fn fn) {
    // Callers depend on this order: the first entry that names a slot supplies its default
    // texture, so layered materials come before binary ones. The layer walk ends quietly when
    // either column runs out.
    const ModelTextureTable& t = geom->m_textures;
    uint32_t layer = 0;
    for (const ModelMaterial& m : geom->m_layeredMtls)
        for (uint32_t k = 0; k < m.texCount && layer < t.texPathIndex.size() && layer < t.slot.size(); ++k, ++layer)
            if (!fn(t.texPathIndex[layer], t.slot[layer], m.blendBits & 0x8, false))
                return;
    const ModelBinaryMaterials& b = geom->m_binaryMtls;
    for (uint32_t e = 0; e < b.texPathIndex.size(); ++e)
        if (!fn(b.texPathIndex[e], BinarySlot(b, e), 0u, true))
            return;
}

// The default texture of an entry's blit slot, loaded from the entry's path
// the first time; with it, the companion from the next path when the slot
// byte says one follows.
void LoadDefault(ModelGeometry* geom, ModelGeometryMtls* data, uint8_t pathIndex, uint8_t slotByte, uint32_t blend8,
                 bool binary, bool fade) {
    // Does nothing for a bad path, for a slot outside the table or when the default is already
    // there. The blend and fade arguments therefore matter only to the call that loads the
    // texture.
    const uint32_t paths = (uint32_t)geom->m_texFiles.size();
    const uint32_t index = pathIndex & 0x7F, slot = slotByte & 0x1F;
    if (index >= paths || slot >= MODEL_NUM_TEX_BLITIDS || data->defaults[slot])
        return;
    const bool cube = (pathIndex & 0x80) != 0;
    // A flat texture of a blended layer in a fade gets 0x20 | 0x40 | 0x80 = 0xE0, while a cube
    // texture of a binary material outside a fade gets 0.
    uint32_t flags = binary ? 0 : (blend8 ? 0x20 : 0);
    if (!cube)
        flags |= 0x40;
    if (fade)
        flags |= 0x80;
    data->defaults[slot] = ModelLoadTexture(geom->m_name.c_str(), geom->m_texFiles[index].c_str(), cube, flags);
    // Bit 0x20 of the slot byte says that the next path holds a companion. It is loaded as a flat
    // texture, and the last path in the list has none to offer.
    if ((slotByte & 0x20) && !data->companions[slot] && index + 1 < paths)
        data->companions[slot] =
            ModelLoadTexture(geom->m_name.c_str(), geom->m_texFiles[index + 1].c_str(), false, 0);
}

}  // namespace

// Fills the empty blit slots with the model's default textures and preloads the files of entries
// that have no blit slot. Slots the caller has already filled are left alone.
void ModelLoadMtlTextures(ModelGeometry* geom, bool fade, HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                          uint32_t modelFlags) {
    ModelGeometryMtls* data = ModelGeometryGetMtls(geom);
    const uint32_t paths = (uint32_t)geom->m_texFiles.size();
    if (data->baseTexs.size() < paths)
        data->baseTexs.resize(paths, nullptr);
    ForEachTextureEntry(geom, [&](uint8_t pathIndex, uint8_t slotByte, uint32_t blend8, bool binary) {
        const uint32_t index = pathIndex & 0x7F;
        if (index >= paths)
            return true;
        const bool cube = (pathIndex & 0x80) != 0;
        const uint32_t slot = slotByte & 0x1F;
        // Such an entry cannot be overridden, so its texture goes into the geometry's base list,
        // where BaseTexture finds it later.
        if (slot >= MODEL_NUM_TEX_BLITIDS) {
            if (!data->baseTexs[index])
                data->baseTexs[index] =
                    ModelLoadTexture(geom->m_name.c_str(), geom->m_texFiles[index].c_str(), cube, blend8 ? 0x20 : 0);
            return true;
        }
        if (blitTexs[slot])
            return true;
        // Bit 0x1 of modelFlags stops the loading of defaults, but one that was loaded earlier is
        // still handed out below.
        if (!(modelFlags & 0x1))
            LoadDefault(geom, data, pathIndex, slotByte, blend8, binary, fade);
        // The geometry keeps its own handle and the slot gets a duplicate, so the two can be
        // closed independently.
        if (data->defaults[slot])
            blitTexs[slot] = HandleDuplicate(data->defaults[slot]);
        return true;
    });
}

// Returns the geometry's own handle without duplicating it, unlike ModelLoadMtlTextures. Null
// means that no entry names the slot, that loading was suppressed by bit 0x1 or that the load gave
// null.
HGrTexture ModelGeometryGetDefaultTexture(ModelGeometry* geom, uint32_t slot, bool fade, uint32_t modelFlags) {
    ASSERT_TEXT(slot < MODEL_NUM_TEX_BLITIDS, "blitTexId < MODEL_NUM_TEX_BLITIDS");
    ModelGeometryMtls* data = ModelGeometryGetMtls(geom);
    if (!data->defaults[slot] && !(modelFlags & 0x1)) {
        ForEachTextureEntry(geom, [&](uint8_t pathIndex, uint8_t slotByte, uint32_t blend8, bool binary) {
            if ((slotByte & 0x1F) != slot || (pathIndex & 0x7F) >= geom->m_texFiles.size())
                return true;
            LoadDefault(geom, data, pathIndex, slotByte, blend8, binary, fade);
            // The first usable entry of the slot settles the matter, even if its load gave null.
            return false;
        });
    }
    return data->defaults[slot];
}

HGrTexture ModelGeometryGetCompanionTexture(ModelGeometry* geom, uint32_t slot, bool fade, uint32_t modelFlags) {
    // Called for its effect: loading the default also loads the companion when the same entry
    // names one.
    ModelGeometryGetDefaultTexture(geom, slot, fade, modelFlags);
    ModelGeometryMtls* data = ModelGeometryGetMtls(geom);
    if (!data->companions[slot] && !(modelFlags & 0x1)) {
        // The default came from an entry without one: the first entry of
        // the slot that names a companion.
        const uint32_t paths = (uint32_t)geom->m_texFiles.size();
        ForEachTextureEntry(geom, [&](uint8_t pathIndex, uint8_t slotByte, uint32_t, bool) {
            const uint32_t index = pathIndex & 0x7F;
            if ((slotByte & 0x1F) != slot || !(slotByte & 0x20) || index + 1 >= paths)
                return true;
            data->companions[slot] =
                ModelLoadTexture(geom->m_name.c_str(), geom->m_texFiles[index + 1].c_str(), false, 0);
            return false;
        });
    }
    return data->companions[slot];
}

// ---------------------------------------------------------------------------
// View mode 1's textures.

HGrTexture MdlTex(const wchar_t* modelFile, const wchar_t* path) {
    // Loads an image, tints its smaller levels and makes a texture of it. Each failure yields a
    // duplicate of the white texture, so mipTexs keeps one entry per file and its indices stay in
    // step with m_texFiles.
    if (!path || !path[0])
        return HandleDuplicate(ModelTexGetSolid(MODEL_TEX_WHITE));
    const std::wstring resolved = ResolvePath(modelFile, path);
    void** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims = {};
    if (!GrImageLoadFile(resolved.c_str(), &bits, nullptr, &format, &dims, &levels) || !bits) {
        LogMsgA(LOG_DIAGNOSTIC, "MdlTex: can't load texture '%S'", resolved.c_str());
        return HandleDuplicate(ModelTexGetSolid(MODEL_TEX_WHITE));
    }
    // A power of two has a single bit set, so v & (v - 1) is 0: 64 & 63 is 0, whereas 96 & 95 is
    // 64. Zero is excluded separately.
    const auto pow2 = [](uint32_t v) { return v && !(v & (v - 1)); };
    if (!pow2(dims.x) || !pow2(dims.y)) {
        LogMsgA(LOG_DIAGNOSTIC, "MdlTex: Invalid texture dimensions for '%S'", resolved.c_str());
        GrImageFree(bits);
        return HandleDuplicate(ModelTexGetSolid(MODEL_TEX_WHITE));
    }
    // The tint below writes into compressed blocks and handles these three formats alone.
    if (format != 15 && format != 17 && format != 19) {
        GrImageFree(bits);
        return HandleDuplicate(ModelTexGetSolid(MODEL_TEX_WHITE));
    }
    const uint32_t chain = ModelMtlTintMipLevels(bits, format, dims, levels);
    const uint32_t size[2] = {dims.x, dims.y};
    return GrTextureCreate(bits, format, size, chain, 1);
}

// Overwrites the two end colours of every block in the levels below the top one, in red, green and
// then blue, so the level in use can be read off the screen. Level 0 keeps its colours. Returns
// how many levels the texture should have.
uint32_t ModelMtlTintMipLevels(void** bits, uint32_t format, const Coord2u& dims, uint32_t levels) {
    static const uint16_t tint[3][2] = {{0xF800, 0xF000}, {0x07E0, 0x07D0}, {0x001F, 0x001E}};
    const uint32_t blockBytes = format == 15 ? 8 : 16;
    // In the 16-byte blocks the colour part follows 8 bytes of alpha, which stay as they are.
    const uint32_t colorAt = format == 15 ? 0 : 8;
    uint32_t chain = 1;
    // Counts halvings until one side falls below 2. A 64 by 16 image gives 5 levels, and the
    // file's own count may lower that.
    for (uint32_t w = dims.x, h = dims.y; w >= 2 && h >= 2; w /= 2, h /= 2)
        ++chain;
    chain = std::min(chain, levels);
    for (uint32_t level = 1; level < chain; ++level) {
        const uint32_t w = std::max(dims.x >> level, 1u), h = std::max(dims.y >> level, 1u);
        // Sizes only shrink from here on, so the loop can stop. In the 64 by 16 image level 3 is 8
        // by 2, exactly 16 texels, and is still tinted; level 4 is 4 by 1 and is not, though the
        // returned chain includes it.
        if (w * h < 16)
            break;
        // Level 1 takes the first pair, level 2 the second, and level 3 and beyond the third.
        const uint16_t* pair = tint[std::min(level, 3u) - 1];
        uint8_t* p = static_cast<uint8_t*>(bits[level]);
        // Partial blocks count as whole ones: 8 by 2 texels occupy 2 blocks.
        const uint32_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
        for (uint32_t i = 0; i < blocks; ++i, p += blockBytes) {
            uint8_t* c = p + colorAt;
            uint16_t c0, c1;
            memcpy(&c0, c, 2);
            memcpy(&c1, c + 2, 2);
            uint16_t n0 = pair[0], n1 = pair[1];
            // A DXT1 block keeps its mode: c0 > c1 for four colours.
            if (format == 15 && c0 <= c1)
                std::swap(n0, n1);
            memcpy(c, &n0, 2);
            memcpy(c + 2, &n1, 2);
        }
    }
    return chain;
}
