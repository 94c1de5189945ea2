// Model vertex formats (engine/model/mdlfvf.h).

#include "engine/model/mdlfvf.h"

#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "engine/gr/grfvf.h"

// Converts between the two vertex formats and works on interleaved vertices laid out by the
// graphics one. MdlFvfMake builds a model format and sizes it through MdlFvfToGrFvf. The fill and
// compare functions take the graphics format, find a component's offset as the size of the
// components below its bit, and copy bytes with memcpy, so buffers need no alignment. No state is
// kept between calls.
uint32_t MdlFvfToGrFvf(uint32_t mdlFvf) {
    // Example: 0x1035 (position, normal, sets 0 and 1, tangent) gives 0x5 | 0x10 | 0x300 = 0x315.
    // The last term also lifts the tangent bit to bit 16, which the 16-bit mask removes.
    return ((mdlFvf & 0xF) | (((mdlFvf >> 12) << 4) & 0x30) | ((mdlFvf >> 4) << 8)) & 0xFFFF;
}

uint32_t MdlFvfMake(bool normal, bool tangent, bool bitangent, bool forceGroup, uint32_t texSets,
                    uint32_t groupCount, uint32_t* format, uint32_t* size) {
    ASSERT_TEXT(texSets <= 8, "texSets <= 8");
    // The sets fill contiguous bits from set 0: texSets 2 gives 0x1 | 0x30 = 0x31, and 0 adds
    // nothing.
    uint32_t fvf = MDL_FVF_POSITION | (((1u << texSets) - 1) << 4);
    if (normal)
        fvf |= MDL_FVF_NORMAL;
    if (tangent)
        fvf |= MDL_FVF_TANGENT;
    if (bitangent)
        fvf |= MDL_FVF_BITANGENT;
    if (forceGroup || groupCount > 1)
        fvf |= MDL_FVF_GROUP;
    const uint32_t bytes = GrFvfGetVertexSize(MdlFvfToGrFvf(fvf));
    if (format)
        *format = fvf;
    if (size)
        *size = bytes;
    return bytes;
}

namespace {

// The offset of a component: the size of the components before it.
uint32_t OffsetBefore(uint32_t grFvf, uint32_t bit) {
    return GrFvfGetVertexSize(grFvf & (bit - 1));
}

void Scatter(uint8_t* dest, uint32_t stride, uint32_t count, uint32_t offset, const void* source,
             uint32_t bytes) {
    ASSERT_TEXT(offset + bytes <= stride, "destOffset + sourceSize <= destStride");
    const uint8_t* from = static_cast<const uint8_t*>(source);
    for (uint32_t i = 0; i < count; ++i)
        memcpy(dest + (size_t)i * stride + offset, from + (size_t)i * bytes, bytes);
}

}  // namespace

void MdlFvfFillVertices(void* dest, uint32_t grFvf, uint32_t stride, uint32_t count,
                        const float* positions, const float* normals, const float* tangents,
                        const float* bitangents, const float* const* texCoords,
                        uint32_t groupCount, const uint32_t* groupVertices) {
    uint8_t* out = static_cast<uint8_t*>(dest);
    if (grFvf & GR_FVF_POSITION)
        Scatter(out, stride, count, 0, positions, 12);
    if (grFvf & GR_FVF_NORMAL)
        Scatter(out, stride, count, OffsetBefore(grFvf, GR_FVF_NORMAL), normals, 12);
    // The low byte holds every component stored before the texture coordinates, so its size is
    // where set 0 starts.
    const uint32_t texOffset = GrFvfGetVertexSize(grFvf & 0xFF);
    for (uint32_t k = 0; k < 8 && (grFvf & (GR_FVF_TEXCOORD0 << k)); ++k)
        Scatter(out, stride, count, texOffset + 8 * k, texCoords[k], 8);
    if (grFvf & GR_FVF_TANGENT)
        Scatter(out, stride, count, OffsetBefore(grFvf, GR_FVF_TANGENT), tangents, 12);
    if (grFvf & GR_FVF_BITANGENT)
        Scatter(out, stride, count, OffsetBefore(grFvf, GR_FVF_BITANGENT), bitangents, 12);
    if ((grFvf & GR_FVF_GROUP) && groupCount) {
        ASSERT_TEXT(12 + 4 <= stride, "destOffset + sourceSize <= destStride");
        uint32_t index = 0;
        for (uint32_t g = 0; g < groupCount && index < count; ++g) {
            uint32_t run = groupVertices[g];
            // The last run is cut to the vertices left: count 5 with runs 3 and 4 numbers three
            // vertices 0 and two vertices 1.
            if (run > count - index)
                run = count - index;
            for (uint32_t i = 0; i < run; ++i, ++index) {
                ASSERT_TEXT(index < count, "index < vertexCount");
                memcpy(out + (size_t)index * stride + 12, &g, 4);
            }
        }
    }
}

bool MdlFvfTexCoordsMatch(uint32_t grFvf, uint32_t stride, const void* a, const void* b) {
    ASSERT_TEXT(GR_FVF_TEXCOORDS(8) & grFvf, "GR_FVF_TEXCOORDS(8) & grFvf");
    const uint8_t* pa = static_cast<const uint8_t*>(a);
    const uint8_t* pb = static_cast<const uint8_t*>(b);
    for (uint32_t offset = GrFvfGetVertexSize(grFvf & 0xFF); offset + 4 <= stride; offset += 4) {
        float u, v;
        memcpy(&u, pa + offset, 4);
        memcpy(&v, pb + offset, 4);
        // Written as a negated <= so that a NaN difference, which fails every comparison, counts
        // as a mismatch.
        if (!(std::fabs(u - v) <= 0.00390625f))
            return false;
    }
    return true;
}

float MdlDefaultImpostorDistance(float radius, float top) {
    const float size = top >= 2 * radius ? top : 2 * radius;
    // Radius 36 and top 500 give size 500 and about 3394; top 72 gives about 489, which is raised
    // to 3000.
    const float distance = (float)((double)size * 5.2083335 / 0.76732701);
    // A cylinder of NaN from a file gives no distance: it takes the nearest.
    if (!(distance >= 3000))
        return 3000;
    if (distance > 16000)
        return 16000;
    return distance;
}
