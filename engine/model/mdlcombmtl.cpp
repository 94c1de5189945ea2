// Combined material tables: every material use of a part becomes a ComboSet
// (one per distinct material and visibility track), the texture and material
// file paths of the parts merge into lists without duplicates, and the
// combined layered and binary tables are written in the loaded form.
#include <cstring>
#include <cwctype>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "engine/gr/grstage.h"
#include "engine/model/mdlcombine_int.h"

namespace mdlcombine {

namespace {

// Rotates left by 3, so the bits pushed out at the top come back at the bottom: 0x80000001 gives
// 0xC. Rotating after each fold makes a material hash depend on the order of its textures, which a
// plain xor would lose.
uint32_t MdlcombmtlRotl3(uint32_t v) {
    return (v << 3) | (v >> 29);
}

// Makes the lookup key of PathTable. Conversion goes one wchar_t at a time, so the length stays
// the same, and towupper follows the C locale in force: Find and Add have to run under the same
// locale to agree on a key.
std::wstring Upper(const std::wstring& s) {
    std::wstring u(s);
    for (wchar_t& c : u)
        c = (wchar_t)std::towupper(c);
    return u;
}

// The first shader of layered material m of a part.
uint32_t FirstShader(const ModelGeometry* part, uint32_t m) {
    // Materials store only their shader count, so the start is the sum of the counts before m:
    // with counts 2, 3, 1 material 2 starts at shader 5. The cost grows with m.
    uint32_t first = 0;
    for (uint32_t i = 0; i < m; ++i)
        first += part->m_layeredMtls[i].texCount;
    return first;
}

// The binary counterpart of FirstShader: one pass gives the start of material m in the texture,
// constant and animation arrays, each of which is packed in material order without gaps.
void FirstBinaryEntries(const ModelGeometry* part, uint32_t m, uint32_t* tex, uint32_t* cst, uint32_t* anim) {
    *tex = *cst = *anim = 0;
    for (uint32_t i = 0; i < m; ++i) {
        const ModelBinaryMaterialRecord& r = part->m_binaryMtls.mtls[i];
        *tex += r.texCount;
        *cst += r.constCount;
        *anim += r.animCount;
    }
}

// The slot array of a binary table is optional. Without it each texture reports 6, and that value
// then passes through the same slot tests as a stored one.
uint8_t MdlcombmtlBinarySlot(const ModelGeometry* part, uint32_t t) {
    const ModelBinaryMaterials& bin = part->m_binaryMtls;
    return t < bin.slot.size() ? bin.slot[t] : 6;
}

// The combined index of a texture path of a part; textures of one blit slot
// share the index of the first path seen for it.
uint32_t RemapTexPath(Table* tbl, const ModelGeometry* part, const std::wstring& path, uint32_t slotWord,
                      bool dryRun) {
    // Only the low five bits hold the slot number; the bits above are dropped, so 0x46 means slot
    // 6.
    const uint32_t slot = slotWord & 0x1F;
    // -1 marks a blit slot with no path yet. Once a slot has an index, the path given here is not
    // looked at. Slots from NUM_BLIT_SLOTS up skip this and are told apart by path alone.
    if (slot < NUM_BLIT_SLOTS && tbl->slotPath[slot] != -1)
        return (uint32_t)tbl->slotPath[slot];
    std::wstring full = path;
    // A relative path is joined to the directory of the part's own file, so the same relative name
    // under two directories makes two entries. Parts with an empty name, or a name that yields an
    // archive file id, keep the path as written.
    if (!ExtractArchiveFileId(part->m_name.c_str(), nullptr) && !part->m_name.empty() &&
        PathIsRelative(path.c_str())) {
        wchar_t dir[260], joined[260];
        PathGetDirectory(dir, part->m_name.c_str(), 260);
        PathCombine(joined, dir, path.c_str(), 260);
        full = joined;
    }
    uint32_t index = tbl->texPaths.Find(full);
    if (index == UINT32_MAX) {
        // A dry run must leave the table as it was, so it returns the index Add would hand out
        // next: with 4 paths stored, 4.
        if (dryRun)
            return (uint32_t)tbl->texPaths.paths.size();
        index = tbl->texPaths.Add(full);
    }
    // The slot is bound also when the path was already in the list. A dry run skips this, since a
    // binding would steer all later lookups of the slot.
    if (slot < NUM_BLIT_SLOTS && !dryRun)
        tbl->slotPath[slot] = (int32_t)index;
    return index;
}

// True only for a blit slot with no texture behind it. A null array counts as every blit slot
// being empty, while slots outside the blit range are never reported empty.
bool SlotEmpty(uint32_t slotWord, const HGrTexture* blit) {
    const uint32_t slot = slotWord & 0x1F;
    return slot < NUM_BLIT_SLOTS && (!blit || !blit[slot]);
}

// slotsMarked counts distinct blit slots: the flag is tested first, so a slot used by several
// textures adds one.
void MarkSlot(Table* tbl, uint32_t slotWord) {
    const uint32_t slot = slotWord & 0x1F;
    if (slot < NUM_BLIT_SLOTS && !tbl->slotMarked[slot]) {
        tbl->slotMarked[slot] = true;
        ++tbl->slotsMarked;
    }
}

}  // namespace

// The lookup ignores case. UINT32_MAX means not found.
uint32_t PathTable::Find(const std::wstring& path) const {
    auto it = index.find(Upper(path));
    return it == index.end() ? UINT32_MAX : it->second;
}

// Does not look for an existing entry, so call Find first: a repeated path would be appended to
// paths while the map kept the old index. The stored path keeps the spelling of its first use;
// only the key is upper case.
uint32_t PathTable::Add(const std::wstring& path) {
    const uint32_t i = (uint32_t)paths.size();
    paths.push_back(path);
    index.emplace(Upper(path), i);
    return i;
}

// Returns nullptr when the tables agree, otherwise the text of the first mismatch found. The rest
// of the code turns counts into running offsets over parallel arrays, so lengths and totals must
// agree before a part reaches ComboSetFind.
const char* CheckPartMaterials(const ModelGeometry* part) {
    const ModelTextureTable& tex = part->m_textures;
    const size_t shaders = tex.texFlags.size();
    if (tex.slot.size() != shaders || tex.texSource.size() != shaders || tex.texTransformHash.size() != shaders ||
        tex.texOp.size() != shaders || tex.texPathIndex.size() != shaders)
        return "shader arrays of unequal length";
    // Summed in 64 bits so that large counts cannot wrap round to a matching total.
    uint64_t first = 0;
    for (const ModelMaterial& m : part->m_layeredMtls) {
        // A layered material has to stay below the ComboSet array size, while a binary one may
        // fill it. The asserts in ComboSetFind draw the same line.
        if (m.texCount >= MAX_COMBO_TEXTURES)
            return "more than 15 shaders in a material";
        first += m.texCount;
    }
    if (first != shaders)
        return "shader total does not match the materials";
    for (size_t i = 0; i < shaders; ++i) {
        // The low seven bits of the byte are the file index. A shader with flag 0x200000 may point
        // past the file list; ComboSetFind then carries its index over without a lookup.
        if ((tex.texPathIndex[i] & 0x7F) >= part->m_texFiles.size() && !(tex.texFlags[i] & 0x200000))
            return "texture path index out of range";
        if (tex.texTransformHash[i] && !(tex.texFlags[i] & GR_TEXFLAG_TRANSFORM))
            return "texture transform on a shader without transforms";
    }
    const ModelBinaryMaterials& bin = part->m_binaryMtls;
    uint64_t texTotal = 0, constTotal = 0, animTotal = 0;
    for (const ModelBinaryMaterialRecord& r : bin.mtls) {
        if (r.texCount > MAX_COMBO_TEXTURES)
            return "more than 16 textures in a binary material";
        if (r.amatIndex >= part->m_amatFiles.size())
            return "material file index out of range";
        texTotal += r.texCount;
        constTotal += r.constCount;
        animTotal += r.animCount;
    }
    // An empty slot array is accepted here because MdlcombmtlBinarySlot supplies a value for it;
    // one that is present must cover every texture.
    if (texTotal != bin.texFlags.size() || texTotal != bin.texPathIndex.size() ||
        (!bin.slot.empty() && bin.slot.size() != texTotal) || constTotal != bin.constWords0.size() ||
        constTotal != bin.constWords1.size() || constTotal != bin.constNames.size() ||
        animTotal != bin.animHashes.size() || animTotal != bin.animFlags.size())
        return "binary material totals do not match the counters";
    for (uint8_t p : bin.texPathIndex)
        if ((p & 0x7F) >= part->m_texFiles.size())
            return "binary texture path index out of range";
    return nullptr;
}

// Fills a ComboSet for the material, then returns the equal one already in the table or, failing
// that, adds the new one. A non-null candidate asks for a dry run: nothing in the table changes,
// and without a match the result is nullptr with the ComboSet handed over in candidate. nullptr
// also comes back, with candidate untouched, when a combined geometry needs a blit texture that is
// not there.
ComboSet* ComboSetFind(Table* tbl, const ModelGeometry* part, uint32_t mtlIndex, uint32_t geomFlags, uint32_t track,
                       const HGrTexture* blitTextures, std::unique_ptr<ComboSet>* candidate) {
    const bool dryRun = candidate != nullptr;
    const uint32_t layeredCount = (uint32_t)part->m_layeredMtls.size();
    // One index covers both kinds, layered first: with 3 layered materials, index 4 is binary
    // material 1.
    ASSERT_TEXT(mtlIndex < layeredCount + part->m_binaryMtls.mtls.size(),
                "mtlIndex < layeredMtls.mtlCount+binaryMtls.mtlCount");
    auto combo = std::make_unique<ComboSet>();
    ComboSet& c = *combo;
    c.part = part;
    c.track = track;
    const ModelTextureTable& tex = part->m_textures;
    const ModelBinaryMaterials& bin = part->m_binaryMtls;
    if (mtlIndex < layeredCount) {
        c.mtlType = LAYERED_MTL;
        c.srcMtl = mtlIndex;
        c.first = FirstShader(part, mtlIndex);
        c.texCount = part->m_layeredMtls[mtlIndex].texCount;
        ASSERT_TEXT(c.texCount < MAX_COMBO_TEXTURES, "mtlData->shaderCount < arrsize(combo->texPathIndex)");
        // This has to come before the loop below, which adds paths and marks slots: a refused
        // material then leaves no trace in the table.
        if (geomFlags & MODEL_GEOMETRY_FLAG_COMBINED)
            for (uint32_t i = 0; i < c.texCount; ++i)
                if (SlotEmpty(tex.slot[c.first + i], blitTextures))
                    return nullptr;
        for (uint32_t i = 0; i < c.texCount; ++i) {
            const uint32_t s = c.first + i;
            c.texTransformHash[i] = tex.texTransformHash[s];
            ASSERT_TEXT(!c.texTransformHash[i] || (tex.texFlags[s] & GR_TEXFLAG_TRANSFORM),
                        "shaders.texFlags[shaderIndex + i] & GR_TEXFLAG_TRANSFORM");
            const uint32_t pathIndex = tex.texPathIndex[s] & 0x7F;
            // The whole byte is kept because its top bit is needed again when the combined path
            // byte is written.
            c.rawPath[i] = tex.texPathIndex[s];
            if (pathIndex < part->m_texFiles.size())
                c.texPath[i] = RemapTexPath(tbl, part, part->m_texFiles[pathIndex], tex.slot[s], dryRun);
            else  // a texture without a file: the index is not used
                c.texPath[i] = pathIndex;
            // Marking does not wait for the search below, so slots count as used even when the
            // material turns out to equal an earlier ComboSet.
            if (!dryRun)
                MarkSlot(tbl, tex.slot[s]);
        }
        const ModelMaterial& m = part->m_layeredMtls[mtlIndex];
        // The hash only narrows the search. It covers the render flags and each shader's flags and
        // operation; paths, slots and track are left to IsSameMaterial, so unequal materials may
        // share a hash.
        c.hash = m.renderFlags;
        for (uint32_t i = 0; i < c.texCount; ++i)
            c.hash = MdlcombmtlRotl3(c.hash ^ tex.texFlags[c.first + i] ^ tex.texOp[c.first + i]);
    } else {
        c.mtlType = BINARY_MTL;
        c.srcMtl = mtlIndex - layeredCount;
        FirstBinaryEntries(part, c.srcMtl, &c.first, &c.firstConst, &c.firstAnim);
        const ModelBinaryMaterialRecord& r = bin.mtls[c.srcMtl];
        c.texCount = r.texCount;
        ASSERT_TEXT(c.texCount <= MAX_COMBO_TEXTURES, "texCount <= arrsize(combo->texPathIndex)");
        if (geomFlags & MODEL_GEOMETRY_FLAG_COMBINED)
            for (uint32_t i = 0; i < c.texCount; ++i)
                if (SlotEmpty(MdlcombmtlBinarySlot(part, c.first + i), blitTextures))
                    return nullptr;
        ASSERT_TEXT(r.amatIndex < part->m_amatFiles.size(), "mtlData->amatIndex < amatPathCount");
        {
            std::wstring full = part->m_amatFiles[r.amatIndex];
            // The same rule as for texture paths: relative names are taken from the directory of
            // the part.
            if (!ExtractArchiveFileId(part->m_name.c_str(), nullptr) && !part->m_name.empty() &&
                PathIsRelative(full.c_str())) {
                wchar_t dir[260], joined[260];
                PathGetDirectory(dir, part->m_name.c_str(), 260);
                PathCombine(joined, dir, full.c_str(), 260);
                full = joined;
            }
            c.amatPath = tbl->amatPaths.Find(full);
            // As in RemapTexPath, a dry run takes the next free index without adding the file.
            if (c.amatPath == UINT32_MAX)
                c.amatPath = dryRun ? (uint32_t)tbl->amatPaths.paths.size() : tbl->amatPaths.Add(full);
        }
        for (uint32_t i = 0; i < c.texCount; ++i) {
            const uint32_t t = c.first + i;
            const uint32_t pathIndex = bin.texPathIndex[t] & 0x7F;
            ASSERT_TEXT(pathIndex < part->m_texFiles.size(), "texPathIndex < texPathCount");
            c.rawPath[i] = bin.texPathIndex[t];
            c.texPath[i] = RemapTexPath(tbl, part, part->m_texFiles[pathIndex], MdlcombmtlBinarySlot(part, t), dryRun);
            if (!dryRun)
                MarkSlot(tbl, MdlcombmtlBinarySlot(part, t));
        }
        // Built from combined indices, so it can only be computed after the paths above are
        // remapped.
        c.hash = c.amatPath;
        for (uint32_t i = 0; i < c.texCount; ++i)
            c.hash = MdlcombmtlRotl3(c.hash ^ c.texPath[i]);
    }

    auto range = tbl->comboHash.equal_range(c.hash);
    // The earliest made ComboSet of the hash that matches.
    uint32_t found = UINT32_MAX;
    // Entries sharing a hash are not relied on to come in order of creation, so the lowest index
    // wins. Testing the index first also spares the full comparison for later entries.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second < found && IsSameMaterial(*tbl->combos[it->second], c))
            found = it->second;
    if (found != UINT32_MAX)
        return tbl->combos[found].get();
    if (dryRun) {
        *candidate = std::move(combo);
        return nullptr;
    }
    // Totals grow only for a ComboSet that is really added; the Build functions check their output
    // against them.
    if (c.mtlType == LAYERED_MTL) {
        ++tbl->layeredMtlCount;
        tbl->shaderCount += c.texCount;
    } else {
        const ModelBinaryMaterialRecord& r = bin.mtls[c.srcMtl];
        ++tbl->binaryMtlCount;
        tbl->binaryTextureCount += c.texCount;
        tbl->binaryMtlConstCount += r.constCount;
        tbl->binaryMtlUVAnimCount += r.animCount;
    }
    // Taken before the push, so it is the position the ComboSet will have. The table holds
    // ComboSets by pointer, so the returned address stays good while the list grows.
    const uint32_t index = (uint32_t)tbl->combos.size();
    tbl->comboHash.emplace(c.hash, index);
    tbl->combos.push_back(std::move(combo));
    return tbl->combos.back().get();
}

// Decides whether two uses can share one ComboSet. The track counts as part of the identity, so
// one material on two tracks stays two. Texture counts are compared first, which lets the loops
// below run on a.texCount for both sides.
bool IsSameMaterial(const ComboSet& a, const ComboSet& b) {
    if (a.mtlType != b.mtlType || a.track != b.track || a.texCount != b.texCount)
        return false;
    if (a.mtlType == LAYERED_MTL) {
        const ModelMaterial& ma = a.part->m_layeredMtls[a.srcMtl];
        const ModelMaterial& mb = b.part->m_layeredMtls[b.srcMtl];
        if (ma.renderFlags != mb.renderFlags || ma.blendBits != mb.blendBits || ma.kind != mb.kind ||
            ma.hash != mb.hash || ma.pixelShader != mb.pixelShader || ma.loaderFlags != mb.loaderFlags)
            return false;
        const ModelTextureTable& ta = a.part->m_textures;
        const ModelTextureTable& tb = b.part->m_textures;
        for (uint32_t i = 0; i < a.texCount; ++i) {
            // Each side has its own start, since equal materials may sit at different places in
            // their parts.
            const uint32_t sa = a.first + i, sb = b.first + i;
            if (a.texPath[i] != b.texPath[i] || a.rawPath[i] != b.rawPath[i] ||
                (ta.slot[sa] & 0x1F) != (tb.slot[sb] & 0x1F) || ta.texFlags[sa] != tb.texFlags[sb] ||
                ta.texSource[sa] != tb.texSource[sb] || ta.texTransformHash[sa] != tb.texTransformHash[sb] ||
                ta.texOp[sa] != tb.texOp[sb])
                return false;
        }
        return true;
    }
    const ModelBinaryMaterials& ba = a.part->m_binaryMtls;
    const ModelBinaryMaterials& bb = b.part->m_binaryMtls;
    const ModelBinaryMaterialRecord& ra = ba.mtls[a.srcMtl];
    const ModelBinaryMaterialRecord& rb = bb.mtls[b.srcMtl];
    // Equal constant and animation counts are settled here, before the loops below index both
    // parts with the counts of a.
    if (ra.flags != rb.flags || ra.amatIndex != rb.amatIndex || ra.hash != rb.hash || ra.texCount != rb.texCount ||
        ra.constCount != rb.constCount || ra.animCount != rb.animCount ||
        ba.materialFlags[a.srcMtl] != bb.materialFlags[b.srcMtl] || a.amatPath != b.amatPath)
        return false;
    for (uint32_t i = 0; i < a.texCount; ++i) {
        const uint32_t ta = a.first + i, tb = b.first + i;
        if (a.texPath[i] != b.texPath[i] || a.rawPath[i] != b.rawPath[i] ||
            (MdlcombmtlBinarySlot(a.part, ta) & 0x1F) != (MdlcombmtlBinarySlot(b.part, tb) & 0x1F) || ba.texFlags[ta] != bb.texFlags[tb])
            return false;
    }
    for (uint32_t i = 0; i < ra.constCount; ++i) {
        const uint32_t ca = a.firstConst + i, cb = b.firstConst + i;
        if (ba.constWords0[ca] != bb.constWords0[cb] || ba.constWords1[ca] != bb.constWords1[cb] ||
            ba.constNames[ca] != bb.constNames[cb])
            return false;
    }
    for (uint32_t i = 0; i < ra.animCount; ++i) {
        const uint32_t ea = a.firstAnim + i, eb = b.firstAnim + i;
        if (ba.animHashes[ea] != bb.animHashes[eb] || ba.animFlags[ea] != bb.animFlags[eb])
            return false;
    }
    return true;
}

// Layered materials are numbered first, then binary ones, each in table order: a list of layered,
// binary, layered gets 0, 2, 1. The Build functions walk the list in the same order, so the
// numbers agree with the written positions.
void NumberMaterials(Table* tbl) {
    int32_t n = 0;
    for (auto& c : tbl->combos)
        if (c->mtlType == LAYERED_MTL)
            c->number = n++;
    for (auto& c : tbl->combos)
        if (c->mtlType == BINARY_MTL)
            c->number = n++;
}

// Copies the lists as they stand, so it belongs after the last ComboSetFind that may add a path.
// The order must be kept, as the material tables refer to files by position.
void BuildPathTables(Table* tbl, ModelGeometry* geom) {
    geom->m_texFiles = tbl->texPaths.paths;
    geom->m_amatFiles = tbl->amatPaths.paths;
}

// Appends to geom, so positions match NumberMaterials only if its layered tables start out empty.
void BuildLayeredMtls(Table* tbl, ModelGeometry* geom) {
    ModelTextureTable& out = geom->m_textures;
    uint32_t mtlIndex = 0, shaderIndex = 0;
    for (auto& cp : tbl->combos) {
        const ComboSet& c = *cp;
        if (c.mtlType != LAYERED_MTL)
            continue;
        ModelMaterial m = c.part->m_layeredMtls[c.srcMtl];
        // The binding of the part's material is not carried over; the combined copy starts from 0.
        m.binding = 0;
        geom->m_layeredMtls.push_back(m);
        const ModelTextureTable& t = c.part->m_textures;
        for (uint32_t i = 0; i < c.texCount; ++i) {
            const uint32_t s = c.first + i;
            out.slot.push_back(t.slot[s]);
            out.texFlags.push_back(t.texFlags[s]);
            out.texSource.push_back(t.texSource[s]);
            out.texTransformHash.push_back(t.texTransformHash[s]);
            // Nothing is taken from the part here; the entry keeps this array as long as the
            // others.
            out.transformIndex.push_back(0);
            out.texOp.push_back(t.texOp[s]);
            // The low seven bits become the combined path index and the top bit stays as in the
            // part: raw byte 0x82 with combined index 5 gives 0x85.
            out.texPathIndex.push_back((uint8_t)((c.texPath[i] & 0x7F) | (c.rawPath[i] & ~0x7Fu)));
            ++shaderIndex;
        }
        ++mtlIndex;
    }
    // Fails if ComboSets were added without the totals, or the totals raised without a ComboSet.
    ASSERT_TEXT(tbl->layeredMtlCount == mtlIndex, "tbl.layeredMtlCount==mtlIndex");
    ASSERT_TEXT(tbl->shaderCount == shaderIndex, "tbl.shaderCount==shaderIndex");
}

void BuildBinaryMtls(Table* tbl, ModelGeometry* geom) {
    ModelBinaryMaterials& out = geom->m_binaryMtls;
    // The slot array is written if at least one of the parts used has one. It must then cover
    // every texture, so parts without it contribute the default of MdlcombmtlBinarySlot.
    bool slots = false;
    for (auto& cp : tbl->combos)
        slots = slots || (cp->mtlType == BINARY_MTL && !cp->part->m_binaryMtls.slot.empty());
    uint32_t texIndex = 0, constIndex = 0, animIndex = 0;
    for (auto& cp : tbl->combos) {
        const ComboSet& c = *cp;
        if (c.mtlType != BINARY_MTL)
            continue;
        const ModelBinaryMaterials& b = c.part->m_binaryMtls;
        ModelBinaryMaterialRecord r = b.mtls[c.srcMtl];
        // The record is a copy; its file index now refers to the combined list written by
        // BuildPathTables instead of the part's own.
        r.amatIndex = (uint8_t)c.amatPath;
        out.mtls.push_back(r);
        out.materialFlags.push_back(b.materialFlags[c.srcMtl]);
        for (uint32_t i = 0; i < c.texCount; ++i) {
            out.texFlags.push_back(b.texFlags[c.first + i]);
            // Packed as in BuildLayeredMtls: combined index below, the part's top bit kept.
            out.texPathIndex.push_back((uint8_t)((c.texPath[i] & 0x7F) | (c.rawPath[i] & ~0x7Fu)));
            if (slots)
                out.slot.push_back(MdlcombmtlBinarySlot(c.part, c.first + i));
            ++texIndex;
        }
        // Constants and animations are copied in material order without gaps, because a reader
        // finds them by summing the counts, as FirstBinaryEntries does.
        for (uint32_t i = 0; i < r.constCount; ++i) {
            out.constWords0.push_back(b.constWords0[c.firstConst + i]);
            out.constWords1.push_back(b.constWords1[c.firstConst + i]);
            out.constNames.push_back(b.constNames[c.firstConst + i]);
            ++constIndex;
        }
        for (uint32_t i = 0; i < r.animCount; ++i) {
            out.animHashes.push_back(b.animHashes[c.firstAnim + i]);
            out.animFlags.push_back(b.animFlags[c.firstAnim + i]);
            ++animIndex;
        }
    }
    // Compared with the size of the output itself, so this also requires that geom had no binary
    // materials before.
    ASSERT_TEXT(tbl->binaryMtlCount == out.mtls.size(), "tbl.binaryMtlCount==mtlIndex");
    ASSERT_TEXT(tbl->binaryTextureCount == texIndex, "tbl.binaryTextureCount==texIndex");
    ASSERT_TEXT(tbl->binaryMtlConstCount == constIndex, "tbl.binaryMtlConstCount==constIndex");
    ASSERT_TEXT(tbl->binaryMtlUVAnimCount == animIndex, "tbl.binaryMtlUVAnimCount==uvAnimIndex");
}

}  // namespace mdlcombine
