// Materials: collages, the material objects, their creators, sort orders,
// readiness and the finishing of AMAT materials.

#include "engine/gr/grmat.h"

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grtex2d_int.h"

namespace {

// Builds materials and hands out handles to them, sharing one object among equal requests. A
// creator checks its arguments, resolves the texture handles, gets a collage and a shader with a
// reference to each, and passes both references to MakeMaterial or MakeAmatMaterial, which look
// for an equal material before keeping a new one in the table. An AMAT material enters the table
// unfinished; Finish later takes its sort order from the image and may move it to another shader,
// and so to another hash. The binding, range and validity queries run Finish first, while the
// drawable check only reads its result.
constexpr uint32_t INITIAL_SLOTS = 8;
constexpr uint32_t MATERIAL_KEY = HANDLE_KEY("grmt");
constexpr uint32_t TEXTURE_KEY = HANDLE_KEY("grtx");

uint32_t s_materialCount;
uint32_t s_collageCount;

// The intern tables of collages and materials. Made once and never
// destroyed, as the shader tables: a material held until the process ends,
// or released by another object's destructor at exit, leaves a live table.
template <class T>
THash<T, T>& TableOf() {
    static auto* const s_table = [] {
        auto* table = new THash<T, T>;
        // The table links objects through their own m_hashLink and holds no reference, so an
        // object stays in it only while someone else keeps it, and its destructor has to unlink
        // it.
        table->Init(HASH_LINK_OFFSET(T, m_hashLink), INITIAL_SLOTS);
        return table;
    }();
    return *s_table;
}

// --- Collages ------------------------------------------------------------------

// The reference objects of texture handles; false (after the assertion) when
// one does not resolve.
bool ResolveTextures(uint32_t count, const HGrTexture* textures,
                     std::vector<CIGrTextureRef*>* refs) {
    // The list holds borrowed pointers: CollageOf takes references, and only when it makes a new
    // collage. A failure can leave the list partly filled, so callers must stop on false. A count
    // of zero gives an empty list and true.
    refs->clear();
    for (uint32_t i = 0; i < count; ++i) {
        auto* ref = static_cast<CIGrTextureRef*>(HandleGetObject(textures[i], TEXTURE_KEY));
        ASSERT_TEXT(ref, "texturePtr[layer]");
        if (!ref)
            return false;
        refs->push_back(ref);
    }
    return true;
}

// The interned collage of the textures, with one reference for the caller.
CIGrCollage* CollageOf(const std::vector<CIGrTextureRef*>& refs) {
    // The hash covers the pointer values in order, so {a, b} and {b, a} are different collages. An
    // empty list has its own branch because data() of an empty vector may be null.
    const uint32_t hash =
        refs.empty() ? HASH_BYTES_START
                     : HashBytes(HASH_BYTES_START, refs.data(),
                                 (uint32_t)(refs.size() * sizeof(CIGrTextureRef*)));
    THash<CIGrCollage, CIGrCollage>& table = TableOf<CIGrCollage>();
    CIGrCollage* collage = table.FindMatch(
        hash, [&refs](const CIGrCollage* node) { return node->m_texture == refs; });
    if (!collage) {
        collage = new CIGrCollage;
        collage->m_texture = refs;
        for (CIGrTextureRef* ref : refs)
            ref->IncRef();
        // RefreshIds writes m_ids by index and never sizes it, so the size is set here, once, to
        // match m_texture.
        collage->m_ids.resize(refs.size());
        // One less than the current serial makes the next call see a difference and fill the ids:
        // with serial 5 this stores 4, and RefreshIds then stores 5. At serial 0 the unsigned
        // value wraps and still differs.
        collage->m_cloneSerial = IGrTextureGetCloneSerial() - 1;
        collage->RefreshIds();
        table.Add(collage, hash);
    }
    // This is the caller's reference, needed for a found collage and a new one alike.
    collage->IncRef();
    return collage;
}

// --- Materials -----------------------------------------------------------------

uint32_t MaterialHash(const CIGrMaterial* m) {
    // The sort order counts as 0 for a binary shader, because Finish changes that field while the
    // material is in the table. Were it hashed, a finished material would be missed by an equal
    // request, which starts with sort order 2.
    struct Key {
        const void* collage;
        const void* shader;
        uint32_t flags;
        uint32_t sortOrder;
    } key{m->m_collage, m->m_shader, m->m_flags,
          m->m_shader->IsBinary() ? 0u : m->m_sortOrder};
    uint32_t h = HashBytes(HASH_BYTES_START, &key.collage, sizeof(key.collage));
    h = HashBytes(h, &key.shader, sizeof(key.shader));
    h = HashBytes(h, &key.flags, 4);
    return HashBytes(h, &key.sortOrder, 4);
}

// Has to agree with MaterialHash: what is equal here must hash alike. Pointers are enough for
// collage and shader, as both are interned. The last test runs only when the shaders match, so
// asking a's shader is enough.
bool SameMaterial(const CIGrMaterial* a, const CIGrMaterial* b) {
    return a->m_collage == b->m_collage && a->m_shader == b->m_shader &&
           a->m_flags == b->m_flags &&
           (a->m_shader->IsBinary() || a->m_sortOrder == b->m_sortOrder);
}

// Finds an equal material or makes `fresh` the interned one; *added tells
// which. The fresh object's collage and shader references pass to it.
CIGrMaterial* InternMaterial(CIGrMaterial* fresh, bool* added) {
    const uint32_t hash = MaterialHash(fresh);
    THash<CIGrMaterial, CIGrMaterial>& table = TableOf<CIGrMaterial>();
    CIGrMaterial* found = table.FindMatch(
        hash, [fresh](const CIGrMaterial* node) { return SameMaterial(node, fresh); });
    *added = !found;
    // The duplicate has no handle yet and is deleted directly; its destructor gives back the
    // collage and shader references.
    if (found) {
        delete fresh;
        return found;
    }
    table.Add(fresh, hash);
    return fresh;
}

HGrMaterial GrMatNewHandle(CIGrMaterial* material) {
    return HandleCreate<HGrMaterial>(material, "HGrMaterial", MATERIAL_KEY);
}

// The sort order of a layers, passes or program material.
uint32_t SortOrderFor(uint32_t flags, uint32_t sortOrder, bool translucent) {
    // With no order asked for, the sort flags decide, tested from 12 up, so a material with both
    // the 12 and the 13 flag gets 12. They win over translucency, which only picks between 11 and
    // 2.
    if (sortOrder == GR_SORT_DEFAULT) {
        if (flags & GR_MATERIAL_SORT_12)
            return 12;
        if (flags & GR_MATERIAL_SORT_13)
            return 13;
        if (flags & GR_MATERIAL_SORT_14)
            return 14;
        return translucent ? 11 : 2;
    }
    // Order 0 was dealt with above, so this rejects 1 to 3: a translucent material that asks for 2
    // gets 11, while 7 passes unchanged.
    if (translucent && sortOrder <= 3) {
        LogMsg(2, L"Sort order %u not valid for translucent material", sortOrder);
        return 11;
    }
    // Opaque materials may use 1 to 3 and 12 to 14: 7 becomes 2, and 13 stays. No path returns
    // GR_SORT_DEFAULT, which IGrMaterialGetBinding asserts.
    if (!translucent && !(sortOrder <= 3 || (sortOrder >= 12 && sortOrder <= 14))) {
        LogMsg(2, L"Sort order %u not valid for opaque material", sortOrder);
        return 2;
    }
    return sortOrder;
}

// A layers, passes or program material over the collage and shader (whose
// references it takes).
HGrMaterial MakeMaterial(CIGrCollage* collage, CIGrShader* shader, uint32_t flags,
                         uint32_t sortOrder) {
    // An equal material is looked for before one is made: a request for an
    // existing material (the common case) then allocates nothing.
    CIGrMaterial probe;
    probe.m_collage = collage;
    probe.m_shader = shader;
    // The mixed-only bits are cleared before the hash is taken, so over a shader without mixed
    // blending, requests that differ only in those bits share a material. There 0xA0004 becomes
    // 0x4.
    probe.m_flags =
        (shader->m_flags & GR_SHADER_MIXED_BLEND) ? flags : flags & ~GR_MATERIAL_MIXED_ONLY;
    probe.m_sortOrder =
        SortOrderFor(flags, sortOrder, (shader->m_flags & GR_SHADER_TRANSLUCENT) != 0);
    const uint32_t hash = MaterialHash(&probe);
    CIGrMaterial* found = TableOf<CIGrMaterial>().FindMatch(
        hash, [&probe](const CIGrMaterial* node) { return SameMaterial(node, &probe); });
    if (found)
        return GrMatNewHandle(found);  // the probe's end releases the two references
    auto* material = new CIGrMaterial;
    material->m_collage = collage;
    material->m_shader = shader;
    material->m_flags = probe.m_flags;
    material->m_sortOrder = probe.m_sortOrder;
    // Both objects name the same two references for a moment. Clearing the probe's pointers leaves
    // them to the new material; otherwise the probe's destructor would release them under it.
    probe.m_collage = nullptr;
    probe.m_shader = nullptr;
    bool added;
    return GrMatNewHandle(InternMaterial(material, &added));
}

// Applies an AMAT material's GRMT: once, on first binding or query (memory
// images at creation). Every fault leaves it invalid; it is finished after.
void Finish(CIGrMaterial* material) {
    if (material->m_finished)
        return;
    // Set before the checks, so a material that fails one is not tried or logged again. Materials
    // of the other kinds start with the flag true and never get this far.
    material->m_finished = true;
    if (!material->m_valid)
        return;
    CIGrShader* shader = material->m_shader;
    GrMaterialGrmt grmt;
    if (!IGrShaderHasImage(shader) || !IGrShaderApplyGrmt(shader, &grmt)) {
        material->m_valid = false;
        return;
    }
    const wchar_t* name = IGrShaderFileName(shader);
    const CIGrCollage* collage = material->m_collage;
    const uint32_t textureCount = (uint32_t)collage->m_texture.size();
    // Only a shortage is fatal: one texture for an image that expects two leaves the material
    // invalid, while two for one is logged and accepted. The transform count below follows the
    // same rule.
    if (textureCount != grmt.textureCount) {
        LogMsgA(0, "Material expected %u textures but got %u.", grmt.textureCount, textureCount);
        if (textureCount < grmt.textureCount)
            material->m_valid = false;
    }
    if (collage->m_cubeMask != grmt.textureTypes) {
        if (name)
            LogMsg(2, L"Material '%s' texture types 0x%x don't match collage 0x%x!", name,
                   grmt.textureTypes, collage->m_cubeMask);
        else
            LogMsg(2, L"Embedded material texture types 0x%x don't match collage 0x%x!",
                   grmt.textureTypes, collage->m_cubeMask);
    }
    uint32_t shaderFlags = 0, transformCount = 0;
    const uint32_t* transforms = nullptr;
    IGrMaterialGetShaderBinary(shader->m_ddiId, 0, &shaderFlags, &transformCount, &transforms);
    if (transformCount != grmt.transformCount) {
        LogMsgA(0, "Material %S expected %u texture transform indices but got %u.",
                name ? name : L"(embedded)", grmt.transformCount, transformCount);
        if (transformCount < grmt.transformCount)
            material->m_valid = false;
    }
    // The material is already in the table, but needs no new hash for this, as MaterialHash leaves
    // out the order of a binary shader.
    material->m_sortOrder = grmt.sortOrder;
    // A shader shared with materials of other flags moves this material to
    // the shader of its own flags.
    const uint32_t own = IGrMaterialAmatFlags(material->m_flags);
    if ((own | grmt.shaderFlags) != shader->m_flags) {
        CIGrShader* moved = IGrShaderBinaryWithFlags(shader, own);
        GrMaterialGrmt again;
        // Called for its effect on the new shader. This material's checks and sort order are
        // settled, so `again` is not read.
        IGrShaderApplyGrmt(moved, &again);
        // The hash covers the shader pointer, so the material must leave the table before the
        // pointer changes and go back under its new hash. Left in place, it would be missed by
        // requests for the new shader.
        material->m_hashLink.Unlink();
        material->m_shader = moved;
        shader->DecRef();
        TableOf<CIGrMaterial>().Add(material, MaterialHash(material));
    }
}

// An AMAT material over the collage and shader (whose references it takes).
HGrMaterial MakeAmatMaterial(CIGrCollage* collage, CIGrShader* shader, uint32_t flags,
                             bool valid, bool finishNow) {
    auto* material = new CIGrMaterial;
    material->m_collage = collage;
    material->m_shader = shader;
    material->m_flags = flags;
    // Stays in force when Finish gives up early, and keeps the sort order assertion in
    // IGrMaterialGetBinding satisfied in that case.
    material->m_sortOrder = 2;
    material->m_finished = false;
    material->m_valid = valid;
    bool added;
    // An equal material found here keeps its own m_valid and m_finished; the values set above are
    // deleted with the duplicate.
    CIGrMaterial* interned = InternMaterial(material, &added);
    HGrMaterial handle = GrMatNewHandle(interned);
    if (added && finishNow)
        Finish(interned);
    return handle;
}

// The refused mask 0x718418 includes the three sort flags (0x700000), since the order of an AMAT
// material comes from its image. One refused bit is enough: 0x10 alone makes the creators return
// null.
bool CheckAmatFlags(uint32_t flags) {
    ASSERT_TEXT(!(flags & GR_MATERIAL_AMAT_INVALID), "!(materialFlags & invalidFlags)");
    return !(flags & GR_MATERIAL_AMAT_INVALID);
}

}  // namespace

// --- Collage and material objects ------------------------------------------------

CIGrCollage::CIGrCollage() : CGrIdObject(DDI_ID_LIST) {
    ++s_collageCount;
}

// The collage has to take itself out of the table, or a later lookup would read freed memory. A
// texture listed twice is released twice, as CollageOf took one reference per entry.
CIGrCollage::~CIGrCollage() {
    m_hashLink.Unlink();
    for (CIGrTextureRef* ref : m_texture)
        ref->DecRef();
    --s_collageCount;
}

// Compares one clone serial, common to all textures, with the one last seen, so without a new
// clone the cost is one comparison. After a clone, each collage takes its ids again on its next
// refresh, whether or not its own textures changed.
void CIGrCollage::RefreshIds() {
    const uint32_t serial = IGrTextureGetCloneSerial();
    if (serial == m_cloneSerial)
        return;
    m_cubeMask = 0;
    for (size_t i = 0; i < m_texture.size(); ++i) {
        ASSERT_TEXT(m_texture[i], "m_texture[layer]");
        const CIGrTextureData* data = m_texture[i]->m_data;
        m_ids[i] = data->m_ddiId;
        // The mask has 32 bits and a shift by 32 or more is undefined, so textures from index 32
        // on are not recorded. Cubes at 0 and 2 give 0x5.
        if (i < 32 && data->GetType() == DDI_TEXTURE_CUBE)
            m_cubeMask |= 1u << i;
    }
    m_cloneSerial = serial;
}

CIGrMaterial::CIGrMaterial() {
    ++s_materialCount;
}

// Runs also for the probe of MakeMaterial, whose pointers may have been cleared, hence the null
// checks.
CIGrMaterial::~CIGrMaterial() {
    --s_materialCount;
    m_hashLink.Unlink();
    if (m_collage)
        m_collage->DecRef();
    if (m_shader)
        m_shader->DecRef();
}

// --- Creators ------------------------------------------------------------------

HGrMaterial GrMaterialCreate(uint32_t layerCount, const HGrTexture* textures, const uint32_t* texOp,
                             const uint32_t* layerFlags, const int32_t* texArray,
                             const int32_t* texTransform, uint32_t flags, uint32_t sortOrder) {
    ASSERT(PropIsInteractive());
    ASSERT_TEXT(layerCount, "layerCount");
    ASSERT_TEXT(textures, "texture");
    ASSERT_TEXT(texOp, "texOp");
    ASSERT_TEXT(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    if (!layerCount || !textures || !texOp || sortOrder >= GR_SORTS)
        return nullptr;
    for (uint32_t layer = 0; layer < layerCount; ++layer) {
        ASSERT_TEXT(texOp[layer] < GR_TEXOP_FIRST_EFFECT, "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
        if (texOp[layer] >= GR_TEXOP_FIRST_EFFECT)
            return nullptr;
    }
    // A load layer hides everything below it.
    uint32_t first = 0;
    // Looks for the highest load layer: ops {5, 0, 7} give first = 1 and count = 2. Stopping
    // before layer 0 loses nothing, as nothing lies below it, and keeps the unsigned counter from
    // wrapping.
    for (uint32_t layer = layerCount - 1; layer >= 1; --layer) {
        if (texOp[layer] == GR_TEXOP_LOAD) {
            first = layer;
            break;
        }
    }
    const uint32_t count = layerCount - first;
    // Game thread only (asserted above): one list serves every call.
    static std::vector<CIGrTextureRef*> s_refs;
    std::vector<CIGrTextureRef*>& refs = s_refs;
    // Pointers left in the shared list by the last call may be stale; ResolveTextures clears it
    // before use. Textures of hidden layers are not resolved at all.
    if (!ResolveTextures(count, textures + first, &refs))
        return nullptr;
    CIGrCollage* collage = CollageOf(refs);
    CIGrShader* shader = IGrShaderLayersCreate(
        count, texOp + first, layerFlags ? layerFlags + first : nullptr,
        texArray ? texArray + first : nullptr, texTransform ? texTransform + first : nullptr,
        IGrMaterialShaderFlags(flags, sortOrder));
    return MakeMaterial(collage, shader, flags, sortOrder);
}

HGrMaterial IGrMaterialCreate(uint32_t layerCount, const HGrTexture* textures,
                              const uint32_t* layerOps, const uint32_t* layerFlags,
                              const int32_t* texArray, const int32_t* texTransform,
                              uint32_t materialFlags, uint32_t sortOrder) {
    return GrMaterialCreate(layerCount, textures, layerOps, layerFlags, texArray, texTransform,
                            materialFlags, sortOrder);
}

HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t* bufferOp,
                                   const uint32_t* stageCount, uint32_t stageTotalCount,
                                   const uint32_t* args, const HGrTexture* textures,
                                   const uint32_t* texColorOp, const uint32_t* texAlphaOp,
                                   const uint32_t* layerFlags, const int32_t* texArray,
                                   const int32_t* texTransform, uint32_t flags,
                                   uint32_t sortOrder) {
    ASSERT(PropIsInteractive());
    ASSERT_TEXT(passCount, "passCount");
    ASSERT_TEXT(bufferOp, "bufferOp");
    ASSERT_TEXT(stageCount, "stageCount");
    ASSERT_TEXT(stageTotalCount, "stageTotalCount");
    ASSERT_TEXT(args, "args");
    ASSERT_TEXT(textures, "texture");
    ASSERT_TEXT(texColorOp, "texColorOp");
    ASSERT_TEXT(texAlphaOp, "texAlphaOp");
    ASSERT_TEXT(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    if (!passCount || !bufferOp || !stageCount || !stageTotalCount || !args || !textures ||
        !texColorOp || !texAlphaOp || sortOrder >= GR_SORTS)
        return nullptr;
    uint32_t stages = 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        ASSERT(bufferOp[p] < GR_TEXOPS);
        if (bufferOp[p] >= GR_TEXOPS)
            return nullptr;
        stages += stageCount[p];
    }
    ASSERT_TEXT(stages == stageTotalCount, "stageTotalCount");
    if (stages != stageTotalCount)
        return nullptr;
    // Maps each stage to its texture's place in the collage, or -1 for none. Textures {a, null, b}
    // give {0, -1, 1} and the collage {a, b}; a texture named by two stages gets two places.
    std::vector<int32_t> texLayer(stageTotalCount, -1);
    std::vector<HGrTexture> given;
    for (uint32_t stage = 0; stage < stageTotalCount; ++stage) {
        ASSERT_TEXT(texColorOp[stage] < GR_TEXOPS, "texColorOp[stage] < GR_TEXOPS");
        ASSERT_TEXT(texAlphaOp[stage] < GR_TEXOPS, "texAlphaOp[stage] < GR_TEXOPS");
        if (texColorOp[stage] >= GR_TEXOPS || texAlphaOp[stage] >= GR_TEXOPS)
            return nullptr;
        if (textures[stage]) {
            texLayer[stage] = (int32_t)given.size();
            given.push_back(textures[stage]);
        }
    }
    std::vector<CIGrTextureRef*> refs;
    if (!ResolveTextures((uint32_t)given.size(), given.data(), &refs))
        return nullptr;
    // Taken only after the last check, because a return between here and MakeMaterial would have
    // to release the collage.
    CIGrCollage* collage = CollageOf(refs);
    CIGrShader* shader = IGrShaderPassesCreate(
        passCount, bufferOp, stageCount, stageTotalCount, texLayer.data(), args, texColorOp,
        texAlphaOp, layerFlags, texArray, texTransform, IGrMaterialShaderFlags(flags, sortOrder));
    return MakeMaterial(collage, shader, flags, sortOrder);
}

HGrMaterial GrMaterialCreateWithProgram(uint32_t passCount,
                                        const HGrMaterialProgram* pixelPrograms,
                                        const HGrMaterialProgram* vertexPrograms,
                                        const uint32_t* textureCount, const HGrTexture* textures,
                                        const uint32_t* layerFlags, const int32_t* texArray,
                                        const int32_t* texTransform, const uint32_t* frameBlend,
                                        uint32_t flags, uint32_t sortOrder) {
    ASSERT(PropIsInteractive());
    ASSERT_TEXT(passCount, "passCount");
    ASSERT_TEXT(pixelPrograms, "pixelProgram");
    ASSERT_TEXT(textureCount, "textureCount");
    ASSERT_TEXT(frameBlend, "frameBlend");
    ASSERT_TEXT(sortOrder < GR_SORTS, "sortOrder < GR_SORTS");
    if (!passCount || !pixelPrograms || !textureCount || !frameBlend || sortOrder >= GR_SORTS)
        return nullptr;
    uint32_t total = 0;
    std::vector<CIGrMaterialProgram*> pixel(passCount), vertex(passCount);
    for (uint32_t p = 0; p < passCount; ++p) {
        total += textureCount[p];
        ASSERT_TEXT(frameBlend[p] < GR_TEXOPS, "stage->colorOp < GR_TEXOPS");
        pixel[p] = IGrMaterialProgramFromHandle(pixelPrograms[p]);
        vertex[p] = vertexPrograms && vertexPrograms[p]
                        ? IGrMaterialProgramFromHandle(vertexPrograms[p])
                        : nullptr;
        if (!pixel[p] || frameBlend[p] >= GR_TEXOPS)
            return nullptr;
    }
    // When no pass has a texture the array may be null; ResolveTextures then reads nothing and the
    // collage is empty.
    ASSERT_TEXT(!total || textures, "texture");
    if (total && !textures)
        return nullptr;
    std::vector<CIGrTextureRef*> refs;
    if (!ResolveTextures(total, textures, &refs))
        return nullptr;
    CIGrCollage* collage = CollageOf(refs);
    CIGrShader* shader = IGrShaderProgramCreate(
        passCount, pixel.data(), vertexPrograms ? vertex.data() : nullptr, textureCount,
        layerFlags, texArray, texTransform, frameBlend, IGrMaterialShaderFlags(flags, sortOrder));
    return MakeMaterial(collage, shader, flags, sortOrder);
}

HGrMaterial GrMaterialCreateFromData(uint32_t bytes, const void* image, uint32_t textureCount,
                                     const HGrTexture* textures, uint32_t texTransformCount,
                                     const uint32_t* texTransform, uint32_t flags) {
    ASSERT(PropIsInteractive());
    ASSERT_TEXT(bytes && image, "bytes && data");
    ASSERT_TEXT(!textureCount || textures, "!textureCount || texture");
    ASSERT_TEXT(!texTransformCount || texTransform, "!texTransformCount || texTransform");
    if (!bytes || !image || (textureCount && !textures) || (texTransformCount && !texTransform) ||
        !CheckAmatFlags(flags))
        return nullptr;
    std::vector<CIGrTextureRef*> refs;
    if (!ResolveTextures(textureCount, textures, &refs))
        return nullptr;
    CIGrCollage* collage = CollageOf(refs);
    CIGrShader* shader = IGrShaderFromImage(bytes, image, texTransformCount, texTransform,
                                            IGrMaterialAmatFlags(flags));
    return MakeAmatMaterial(collage, shader, flags, true, true);
}

HGrMaterial GrMaterialCreateFromFile(const wchar_t* filename, uint32_t textureCount,
                                     const HGrTexture* textures, uint32_t texTransformCount,
                                     const uint32_t* texTransform, uint32_t flags) {
    ASSERT(PropIsInteractive());
    ASSERT_TEXT(filename, "filename");
    ASSERT_TEXT(!textureCount || textures, "!textureCount || texture");
    ASSERT_TEXT(!texTransformCount || texTransform, "!texTransformCount || texTransform");
    if (!filename || (textureCount && !textures) || (texTransformCount && !texTransform) ||
        !CheckAmatFlags(flags))
        return nullptr;
    std::vector<CIGrTextureRef*> refs;
    if (!ResolveTextures(textureCount, textures, &refs))
        return nullptr;
    CIGrCollage* collage = CollageOf(refs);
    bool missing = false;
    CIGrShader* shader = IGrShaderFromFile(filename, texTransformCount, texTransform,
                                           IGrMaterialAmatFlags(flags), &missing);
    // A missing file still gives the caller a handle, to a material that is invalid from the
    // start.
    return MakeAmatMaterial(collage, shader, flags, !missing, false);
}

// --- Queries -------------------------------------------------------------------

CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material) {
    auto* object = static_cast<CIGrMaterial*>(HandleGetObject(material, MATERIAL_KEY));
    ASSERT_TEXT(object, "materialPtr");
    return object;
}

// Never finishes a material itself: with GR_MATERIAL_WAIT_READY an unfinished one stays undrawable
// until a binding or query has run Finish. Without the flag a valid material is drawable at once,
// finished or not.
bool IGrMaterialIsDrawable(CIGrMaterial* material) {
    if (!material->m_valid)
        return false;
    if (!(material->m_flags & GR_MATERIAL_WAIT_READY))
        return true;
    if (!material->m_finished)
        return false;
    CIGrCollage* collage = material->m_collage;
    // Once found ready, the collage is not examined again, and the result serves every material
    // that shares it.
    if (collage->m_ready)
        return true;
    for (const CIGrTextureRef* ref : collage->m_texture) {
        if (!ref->m_data->IsReady())
            return false;
    }
    collage->m_ready = true;
    return true;
}

bool GrMaterialIsReady(HGrMaterial material) {
    return IGrMaterialIsDrawable(IGrMaterialFromHandle(material));
}

void IGrMaterialGetBinding(CIGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                           uint32_t* collageId, uint32_t* instanceFlags, uint32_t* sortOrder) {
    // Has to come before the reads, since it can replace both the shader and the sort order;
    // values copied earlier could name the old shader.
    Finish(material);
    ASSERT_TEXT(material->m_sortOrder != GR_SORT_DEFAULT, "m_sortOrder != GR_SORT_DEFAULT");
    ASSERT_TEXT(material->m_shader, "m_shader");
    *shaderId = material->m_shader->m_ddiId;
    *shaderFlags = material->m_shader->m_flags;
    *collageId = material->m_collage->m_ddiId;
    *instanceFlags = material->m_flags;
    *sortOrder = material->m_sortOrder;
}

void IGrMaterialGetDrawValues(HGrMaterial material, uint32_t* shaderId, uint32_t* shaderWord,
                              uint32_t* collageId, uint32_t* flags, uint32_t* sortOrder) {
    IGrMaterialGetBinding(IGrMaterialFromHandle(material), shaderId, shaderWord, collageId, flags,
                          sortOrder);
}

uint32_t IGrMaterialGetTexArrayRange(CIGrMaterial* material) {
    Finish(material);
    return material->m_shader->m_texArrayRange;
}

uint32_t IGrMaterialGetTexTransformRange(CIGrMaterial* material) {
    Finish(material);
    return material->m_shader->m_texTransformRange;
}

// Unlike IGrMaterialIsDrawable this finishes the material first, so the answer is final: m_valid
// does not change after that.
bool IGrMaterialIsValid(CIGrMaterial* material) {
    Finish(material);
    return material->m_valid;
}

void IGrMaterialMarkTextures(CIGrMaterial* material, uint32_t device, uint32_t quality,
                             int depth) {
    // Uses the shader the material has now, without finishing it. The ids are refreshed first, or
    // a texture cloned since the last use would be marked under its old id.
    CIGrCollage* collage = material->m_collage;
    collage->RefreshIds();
    GrTextureMarkUsed(device, (uint32_t)collage->m_ids.size(), collage->m_ids.data(),
                      material->m_shader->GetTextureMask(quality), depth);
}

// The ids stay the collage's own: the pointer serves only while the collage lives, and a later
// refresh overwrites the entries in place.
void IGrIdListGet(uint32_t collageId, uint32_t* count, const uint32_t** ids) {
    auto* collage = static_cast<CIGrCollage*>(IGrIdDeref(DDI_ID_LIST, collageId));
    collage->RefreshIds();
    *count = (uint32_t)collage->m_ids.size();
    *ids = collage->m_ids.empty() ? nullptr : collage->m_ids.data();
}

uint32_t IGrMaterialGetCount() {
    return s_materialCount;
}

uint32_t IGrCollageGetCount() {
    return s_collageCount;
}
