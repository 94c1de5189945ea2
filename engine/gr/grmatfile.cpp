// AMAT material images: checks, the chunk walk, GRMT and the GRSN layers.

#include "engine/gr/grmatfile.h"

#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "engine/gr/grshader.h"

namespace {

constexpr uint32_t AMAT_HEADER_BYTES = 8;
constexpr uint32_t AMAT_MIN_CHUNKED_BYTES = 16;  // 15 bytes or less: no chunks
constexpr uint32_t GRSN_HEADER_BYTES = 24;
constexpr uint32_t GRSN_ARRAYS = 5;

// Copies the bytes instead of casting the pointer, because a chunk of odd size leaves the next one
// unaligned. The value comes out in host byte order, so a little-endian host is assumed.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    MemCopy(&v, p, 4);
    return v;
}

uint16_t ReadU16(const uint8_t* p) {
    uint16_t v;
    MemCopy(&v, p, 2);
    return v;
}

// GRMT flag bits and the shader bits each adds.
struct FlagMap {
    uint32_t grmt, shader;
};
// A row applies when any bit of its mask is set, so 0x2, 0x4 or both add the same 0x80000.
constexpr FlagMap GRMT_FLAGS[] = {
    {0x1, 0x4000},     {0x2 | 0x4, 0x80000}, {0x8, 0x300000},  {0x10, 0x40000000},
    {0x20, 0x20000},   {0x40, 0x100000},     {0x80, 0x4000000}, {0x100, 0x400000},
};

// Sort order by GRMT sort index 0..11; later indices give 2.
constexpr uint32_t SORT_BY_INDEX[] = {1, 2, 3, 4, 7, 5, 6, 10, 11, 15, 16, 9};

// GRSN op code 0..15 to layer operation.
constexpr uint32_t OP_BY_CODE[16] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 6};

// Moves the flag bits of the file to their GR_TEXFLAG places, then drops combinations that
// contradict each other. Bits 0 and 1 stay, bits 2 to 14, 16 and 17 move up by one, and bit 15 is
// ignored: 0x5 becomes 0x9 before the clean-up.
uint32_t ConvertFlags(uint32_t file) {
    uint32_t f = file & 0x3;
    for (uint32_t k = 2; k <= 17; ++k) {
        if (k == 15)
            continue;
        if (file & (1u << k))
            f |= 1u << (k + 1);
    }
    if (file & 0x100000)
        f |= GR_TEXFLAG_TEXTURE_IDENTITY;
    if (file & 0x200000)
        f |= GR_TEXFLAG_MODULATE_2X_ARG;
    const uint32_t opArg = f & GR_TEXFLAG_OP_ARG_MASK;
    // Clearing the lowest set bit leaves something only if two or more were set, and then no
    // single choice can be made.
    if (opArg & (opArg - 1))
        f &= ~GR_TEXFLAG_OP_ARG_MASK;
    if ((f & GR_TEXFLAG_ARG_COLOR_MASK) == GR_TEXFLAG_ARG_COLOR_MASK)
        f &= ~GR_TEXFLAG_ARG_COLOR_MASK;
    if ((f & GR_TEXFLAG_ARG_ALPHA_MASK) == GR_TEXFLAG_ARG_ALPHA_MASK)
        f &= ~GR_TEXFLAG_ARG_ALPHA_MASK;
    if (f & GR_TEXFLAG_OP_ARG_MASK) {
        // An argument choice needs at least one of bits 3 to 6 beside it. Without a choice, the
        // low seven bits are all cleared.
        if (!(f & 0x78))
            f &= ~GR_TEXFLAG_OP_ARG_MASK;
    } else {
        f &= ~0x7Fu;
    }
    return f;
}

}  // namespace

const char* IGrMaterialCheckImage(const uint8_t* image, uint32_t bytes) {
    if (!image || bytes < AMAT_HEADER_BYTES)
        return "No or insufficient data";
    if (ReadU32(image) != AMAT_SIGNATURE)
        return "Incorrect signature";
    if (ReadU32(image + 4) != AMAT_VERSION)
        return "Incorrect version";
    return nullptr;
}

const uint8_t* IGrMaterialFindChunk(const uint8_t* image, uint32_t bytes, uint32_t id,
                                    uint32_t* size) {
    *size = 0;
    if (!image || bytes < AMAT_MIN_CHUNKED_BYTES)
        return nullptr;
    uint32_t offset = AMAT_HEADER_BYTES;
    // The offset never passes the end, so this subtraction cannot wrap. With a 24-byte GRMT in a
    // 40-byte image, the header is at 8, the data at 16, and the walk ends at 40.
    while (bytes - offset >= 8) {
        const uint32_t chunkSize = ReadU32(image + offset + 4);
        // Compared with the bytes left rather than added to the offset, since a huge size would
        // overflow 32 bits and seem to fit. The test comes before the id match, so a truncated
        // chunk is not returned even when its id fits.
        if (chunkSize > bytes - offset - 8)
            return nullptr;  // runs past the end of the image
        if (ReadU32(image + offset) == id) {
            *size = chunkSize;
            return image + offset + 8;
        }
        offset += 8 + chunkSize;
    }
    return nullptr;
}

// The single bytes are coordinate range, texture count, transform range and sort index. Two 16-bit
// fields and four masks follow, ending at byte 24. Nothing is stored in the output until both
// ranges pass, which keeps the defaults on failure.
bool IGrMaterialParseGrmt(const uint8_t* image, uint32_t bytes, GrMaterialGrmt* out) {
    *out = GrMaterialGrmt{};
    uint32_t size = 0;
    const uint8_t* grmt = IGrMaterialFindChunk(image, bytes, AMAT_CHUNK_GRMT, &size);
    if (!grmt || size < AMAT_GRMT_BYTES)
        return false;
    const uint32_t texArrayRange = grmt[0];
    const uint32_t texTransformRange = grmt[2];
    if (texArrayRange > AMAT_MAX_TEX_RANGE) {
        LogMsgFileLineA(0, __FILE__, __LINE__, "Material texArrayRange %u invalid.",
                        texArrayRange);
        return false;
    }
    if (texTransformRange > AMAT_MAX_TEX_RANGE) {
        LogMsgFileLineA(0, __FILE__, __LINE__, "Material texTransformRange %u invalid.",
                        texTransformRange);
        return false;
    }
    const uint32_t flags = ReadU16(grmt + 4);
    for (const FlagMap& m : GRMT_FLAGS) {
        if (flags & m.grmt)
            out->shaderFlags |= m.shader;
    }
    const uint32_t sortIndex = grmt[3];
    // Index 4 gives 7, while index 12 is past the table and gives 2.
    out->sortOrder = sortIndex < sizeof(SORT_BY_INDEX) / sizeof(SORT_BY_INDEX[0])
                         ? SORT_BY_INDEX[sortIndex]
                         : 2;
    out->textureCount = grmt[1];
    out->textureTypes = ReadU16(grmt + 6);
    out->transformCount = texTransformRange;
    out->texArrayRange = texArrayRange;
    for (uint32_t q = 0; q < 4; ++q)
        out->textureMask[q] = ReadU32(grmt + 8 + 4 * q);
    return true;
}

// Codes 6 to 14 map to one higher and 15 maps to 6; codes from 16 up become 0. Like the other
// accessors, it does not check the layer, which must be below count.
uint32_t GrMaterialLayers::Op(uint32_t layer) const {
    const uint32_t code = ReadU32(arrays[0] + 4 * layer);
    return code < 16 ? OP_BY_CODE[code] : 0;
}

uint32_t GrMaterialLayers::Flags(uint32_t layer) const {
    return ConvertFlags(ReadU32(arrays[3] + 4 * layer));
}

// Non-negative sets, -1 and -3 pass through, and other negative values become -2, so -7 reads as
// -2.
int32_t GrMaterialLayers::TexArray(uint32_t layer) const {
    const int32_t set = (int32_t)ReadU32(arrays[1] + 4 * layer);
    return set >= 0 || set == -3 || set == -1 ? set : -2;
}

int32_t GrMaterialLayers::TransformSlot(uint32_t layer) const {
    return (int32_t)ReadU32(arrays[2] + 4 * layer);
}

int32_t GrMaterialLayers::Texture(uint32_t layer) const {
    return (int32_t)ReadU32(arrays[4] + 4 * layer);
}

bool IGrMaterialReadLayers(const uint8_t* image, uint32_t bytes, GrMaterialLayers* layers) {
    *layers = GrMaterialLayers{};
    uint32_t size = 0;
    const uint8_t* grsn = IGrMaterialFindChunk(image, bytes, AMAT_CHUNK_GRSN, &size);
    if (!grsn || size < GRSN_HEADER_BYTES)
        return false;
    const uint32_t n = ReadU32(grsn);
    // The header is the count and five offsets, and each layer takes 4 bytes in each of five
    // arrays. The sum is done in 64 bits because 20 times a large count would wrap.
    if ((uint64_t)GRSN_HEADER_BYTES + 20ull * n > size)
        return false;
    for (uint32_t k = 0; k < GRSN_ARRAYS; ++k) {
        // Each offset counts from its own field, not from the chunk start. For the first array the
        // field is at 4, so an offset of 20 puts the data at 24, right after the header.
        const uint64_t start = 4ull + 4 * k + ReadU32(grsn + 4 + 4 * k);
        if (start + 4ull * n > size)
            return false;
        layers->arrays[k] = grsn + start;
    }
    // Set last, so a refused chunk leaves a count of 0 even if some array pointers were already
    // stored.
    layers->count = n;
    return true;
}

bool IGrMaterialFilePassState(const uint8_t* image, uint32_t bytes, const uint32_t* texTransforms,
                              uint32_t texTransformCount, uint32_t pass, uint32_t* stageCounts,
                              GrStage* records, uint32_t* lastPass) {
    GrMaterialLayers layers;
    if (!IGrMaterialReadLayers(image, bytes, &layers) || !layers.count)
        return false;
    std::vector<uint32_t> ops(layers.count);
    std::vector<uint32_t> flags(layers.count);
    for (uint32_t i = 0; i < layers.count; ++i) {
        ops[i] = layers.Op(i);
        flags[i] = layers.Flags(i);
    }
    // The entry of this pass in stageCounts goes in as the stage budget and comes back as the
    // number of records written.
    if (!GrStageBuildPass(layers.count, ops.data(), flags.data(), pass, stageCounts, records,
                          lastPass))
        return false;
    const uint32_t count = stageCounts[pass];
    // The last record only closes the pass, so fewer than two means that no stage fitted.
    if (count < 2)
        return false;
    IGrShaderCompleteArgs(count, records);
    for (uint32_t i = 0; i < count; ++i) {
        GrStage& r = records[i];
        if (r.texLayer < 0) {
            r.texArray = GR_STAGE_NONE;
            r.texTransform = -1;
            continue;
        }
        // The layer number is saved first, because texLayer is overwritten with the texture index
        // while the transform lookup still needs the layer.
        const uint32_t layer = (uint32_t)r.texLayer;
        r.texArray = layers.TexArray(layer);
        r.texLayer = layers.Texture(layer);
        const int32_t slot = layers.TransformSlot(layer);
        if (slot == -1) {
            r.texTransform = -1;
        } else {
            // A slot of -1 meant no transform and was handled above; any other negative slot is
            // refused. Earlier records are already rewritten by then, so the records are not
            // usable after a failure.
            if (slot < 0 || (uint32_t)slot >= texTransformCount)
                return false;
            r.texTransform = (int32_t)texTransforms[slot];
        }
    }
    return true;
}
