// Model expansion: geometry, reference lists, collision chunks, the key
// codecs and the entry points that write the bloated streams.
#include "engine/model/mdlbloat.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grfvf.h"
#include "engine/model/mdlbloat_int.h"
#include "engine/model/mdlfvf.h"
#include "engine/services/meshreduce/meshreduce.h"

// ---------------------------------------------------------------------------
// Key codecs.

bool ExpandUnsignedDeltaDeltaVLEToDword(uint32_t* out, const uint8_t** cursor, const uint8_t* end,
                                        uint32_t count) {
    // Each value is coded as its distance from a straight-line guess, 2 * last1 - last2, so evenly
    // spaced values settle to one byte each. Starting from zeros, the bytes 0x4A, 0x40, 0x43 give
    // 10, then 20 (guess 20, plus 0), then 33 (guess 30, plus 3). The caller's cursor moves only
    // when all count values decode, but out may already hold the values that came before a
    // failure.
    uint32_t last1 = 0, last2 = 0;
    const uint8_t* p = *cursor;
    for (uint32_t i = 0; i < count; ++i) {
        if (p >= end)
            return false;
        uint8_t b = *p++;
        // The first byte carries six magnitude bits, the sign in 0x40 and a continuation flag in
        // 0x80. Up to three more bytes add seven bits each at shifts 6, 13 and 20, and a fourth
        // adds five bits at shift 27, which fills the 32 bits: 6 + 21 + 5.
        uint32_t magnitude = b & 0x3F;
        const bool plus = (b & 0x40) != 0;
        static const unsigned shifts[3] = {6, 13, 20};
        for (unsigned level = 0; level < 4 && (b & 0x80); ++level) {
            if (p >= end) {
                LogMsgA(LOG_DIAGNOSTIC, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)",
                        (int)level);
                return false;
            }
            b = *p++;
            if (level == 3) {
                // The fifth byte has no continuation flag, and a value of 32 or more would push
                // bits past bit 31, so it is refused instead of being cut off.
                if (b >= 32) {
                    LogMsgA(LOG_DIAGNOSTIC,
                            "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", 4);
                    return false;
                }
                magnitude |= (uint32_t)b << 27;
                break;
            }
            magnitude |= (uint32_t)(b & 0x7F) << shifts[level];
        }
        const uint32_t predicted = 2u * last1 - last2;
        const uint32_t value = plus ? predicted + magnitude : predicted - magnitude;
        // Decoded values may repeat but not fall. With last1 = 20 and last2 = 10 the guess is 30,
        // so minus 10 gives 20 and passes, while minus 11 gives 19 and fails the whole list.
        if (value < last1) {
            LogMsgA(LOG_DIAGNOSTIC, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u",
                    value, last1, last2, magnitude);
            LogMsgA(LOG_DIAGNOSTIC, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", 5);
            return false;
        }
        last2 = last1;
        last1 = value;
        out[i] = value;
    }
    *cursor = p;
    return true;
}

// Decodes one 16-bit value as a signed step from previous, in one to three bytes. Here 0x40 means
// minus, the opposite of the dword codec above. With previous = 100, the bytes 0xC5 0x01 give
// magnitude 5 + (1 << 6) = 69 with a minus sign, so the result is 31. Neither *out nor *cursor
// changes on failure.
bool ExpandSignedDeltaVLEToWord(const uint8_t** cursor, const uint8_t* end, uint16_t* out,
                                uint16_t previous) {
    const uint8_t* p = *cursor;
    if (p >= end) {
        LogMsgA(LOG_DIAGNOSTIC, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", 0);
        return false;
    }
    uint8_t b = *p++;
    uint32_t magnitude = b & 0x3F;
    const bool minus = (b & 0x40) != 0;
    if (b & 0x80) {
        if (p >= end) {
            LogMsgA(LOG_DIAGNOSTIC, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", 1);
            return false;
        }
        b = *p++;
        magnitude |= (uint32_t)(b & 0x7F) << 6;
        if (b & 0x80) {
            if (p >= end) {
                LogMsgA(LOG_DIAGNOSTIC, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", 2);
                return false;
            }
            b = *p++;
            // Thirteen magnitude bits are already taken (6 + 7), so the third byte may add only
            // three more to stay within 16 bits.
            if (b > 7) {
                LogMsgA(LOG_DIAGNOSTIC, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", 3);
                return false;
            }
            magnitude |= (uint32_t)b << 13;
        }
    }
    *out = (uint16_t)(minus ? previous - magnitude : previous + magnitude);
    *cursor = p;
    return true;
}

// Unpacks count vectors of four bytes each: 16 bits for x, 15 bits for y, both spread over -1 to
// 1, and the top bit of the second word as the sign of z. The size of z is rebuilt from the unit
// length. All vectors are written even when one is bad; the result tells whether every one passed,
// and the caller must see to it that packed holds count * 4 bytes.
bool MdlDecodeUnitVectors(uint32_t count, const uint8_t* packed, float* out) {
    bool ok = true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t a = MdlRead16(packed + i * 4);
        const uint16_t b = MdlRead16(packed + i * 4 + 2);
        const float x = (float)a * (2.0f / 65535.0f) - 1.0f;
        const float y = (float)(b & 0x7FFF) * (2.0f / 32767.0f) - 1.0f;
        float s = x * x + y * y;
        // Rounding can put x and y slightly outside the unit circle; without the clamp the square
        // root below would get a negative argument and yield NaN.
        if (s > 1.0f)
            s = 1.0f;
        float z = std::sqrt(1.0f - s);
        if (b & 0x8000)
            z = -z;
        out[i * 3] = x;
        out[i * 3 + 1] = y;
        out[i * 3 + 2] = z;
        // When x * x + y * y is at most 1, z makes up the rest and the sum is 1 apart from
        // rounding. The test therefore catches pairs well outside the circle: x = y = 1 gives 2,
        // which is off by 1 and fails the 0.14 tolerance.
        const float magXyzSq = x * x + y * y + z * z;
        if (!(std::fabs(magXyzSq - 1.0f) <= 0.14f))
            ok = false;
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Geometry.

namespace {

// A bounds-checked reader over the stored bytes. Each method tests the remaining length first and
// leaves p where it was on failure, so p stays between its start and end as long as code that
// moves it directly checks with Has beforehand.
struct Cursor {
    const uint8_t* p;
    const uint8_t* end;
    size_t Left() const { return (size_t)(end - p); }
    // Takes 64 bits so that callers can pass a product of stored 32-bit counts, widened before
    // multiplying, without it wrapping to a small number that would pass.
    bool Has(uint64_t bytes) const { return bytes <= Left(); }
    bool Word(uint32_t* v) {
        if (!Has(4))
            return false;
        *v = MdlRead32(p);
        p += 4;
        return true;
    }
    // Copies bytes to the output.
    bool Copy(uint64_t bytes, TArray<uint8_t>* out) {
        if (!Has(bytes))
            return false;
        ByteArrayAppend(out, p, (unsigned)bytes);
        p += bytes;
        return true;
    }
    bool Skip(uint64_t bytes) {
        if (!Has(bytes))
            return false;
        p += bytes;
        return true;
    }
};

void Put32(TArray<uint8_t>* out, uint32_t value) {
    ByteArrayAppend(out, &value, 4);
}

// Overwrites bytes that were appended earlier. Positions are given as offsets, which stay usable
// while the array grows. Only the low 16 bits are kept, so callers limit the count to 0xFFFF
// first.
void Set16(TArray<uint8_t>* out, unsigned offset, uint32_t value) {
    const uint16_t v = (uint16_t)value;
    memcpy(out->Ptr() + offset, &v, 2);
}

// The 32-bit counterpart, used to fill in counts and sizes that are known only after their section
// has been written.
void Set32(TArray<uint8_t>* out, unsigned offset, uint32_t value) {
    memcpy(out->Ptr() + offset, &value, 4);
}

// The simplified index list that keeps about `ratio` of the triangles: the
// simplifier takes an error bound, so the bound is searched (the simplifier
// is deterministic, and so is the search). Of the lists tried, the one whose
// triangle count lies closest to the target wins (the larger on a tie); the
// unsimplified list is one of them.
void ReduceToRatio(uint32_t grFvf, uint32_t vertexCount, const uint8_t* vertices,
                   uint32_t indexCount, const uint16_t* indices, const TArray<uint16_t>& keep,
                   const MeshReduceAdjacency& adjacency, float ratio, TArray<uint16_t>* out) {
    const uint32_t triangles = indexCount / 3;
    // Written as a negated comparison so that a NaN ratio, as well as a negative one, becomes a
    // target of zero.
    double target = (double)ratio * triangles;
    if (!(target >= 0))
        target = 0;
    // The full list is the first candidate, so the output is valid even if no attempt comes
    // closer. A ratio of 1 or more ends here with all triangles.
    out->Truncate(0);
    for (uint32_t i = 0; i < indexCount; ++i)
        out->Add(indices[i]);
    if (target >= triangles)
        return;
    double bestDistance = triangles - target;
    TArray<uint16_t> trial;
    // Tries a bound; true when it gave no more triangles than the target.
    auto attempt = [&](float bound) {
        trial.Truncate(0);
        MeshReduceRun(grFvf, vertexCount, vertices, indexCount, indices, keep.Count(), keep.Ptr(),
                      adjacency, bound, 100.0f, 100.0f, &trial);
        // Both operands are unsigned, so this counts whole triangles. The distance is then
        // measured on either side of the target, and an overshoot can win as well as an
        // undershoot.
        const double count = trial.Count() / 3;
        const double distance = count > target ? count - target : target - count;
        if (distance < bestDistance || (distance == bestDistance && trial.Count() > out->Count())) {
            bestDistance = distance;
            *out = trial;
        }
        return count <= target;
    };
    // Raise the upper bound until it meets the target, then narrow the range
    // on a log scale until a list lies within 1 % of the target.
    const double close = target / 100 > 1 ? target / 100 : 1;
    float low = 0.0f, high = 1e-6f;
    bool met = false;
    // Growing the bound eightfold per step finds its scale in few runs. Afterwards low is the last
    // bound that left too many triangles (or 0 if the first try already met the target) and high
    // is the first that did not.
    for (int i = 0; i < 40 && !met; ++i) {
        met = attempt(high);
        if (!met) {
            low = high;
            high *= 8.0f;
        }
    }
    // If even the largest bound tried leaves too many triangles there is no range to narrow, and
    // the best list so far stands.
    if (!met || bestDistance <= close)
        return;
    for (int i = 0; i < 16 && bestDistance > close; ++i) {
        // The geometric mean halves the range on a log scale, for example 1e-6 and 8e-6 give about
        // 2.8e-6. It would be zero for low = 0, so an eighth of high is used there.
        const float mid = low > 0 ? std::sqrt(low * high) : high / 8;
        // Stops once low and high are so near that rounding leaves no float strictly between them;
        // further attempts would repeat a bound.
        if (!(mid > low && mid < high))
            break;
        if (attempt(mid))
            high = mid;
        else
            low = mid;
    }
}

// Expands one stored geoset and appends it to output. It first walks the record, noting where each
// array starts and checking that it fits, then decodes the arrays, builds interleaved vertices,
// derives up to two simplified index lists and writes everything in the bloated order. Nothing is
// appended until all of that has succeeded. On success the cursor stands at the next record.
bool BloatGeoset(Cursor* in, TArray<uint8_t>* output, bool groupFlag, float factor1, float factor2) {
    uint32_t h[8];
    for (uint32_t& w : h)
        if (!in->Word(&w))
            return false;
    const uint32_t flags = h[0], material = h[1], indexCount = h[2], vertexCount = h[3];
    const uint32_t uvSets = h[4], groupCount = h[5], matrixCount = h[6], extraCount = h[7];
    if (!indexCount || !vertexCount || uvSets > 8)
        return false;
    const uint8_t* indexBytes = in->p;
    if (!in->Skip((uint64_t)indexCount * 2))
        return false;
    const uint8_t* positionBytes = in->p;
    if (!in->Skip((uint64_t)vertexCount * 12))
        return false;
    const uint8_t* normalBytes = in->p;
    if (!in->Skip((uint64_t)vertexCount * 4))
        return false;
    const uint8_t* tangentBytes = in->p;
    if ((flags & 0x8) && !in->Skip((uint64_t)vertexCount * 4))
        return false;
    const uint8_t* bitangentBytes = in->p;
    if ((flags & 0x10) && !in->Skip((uint64_t)vertexCount * 4))
        return false;
    if (!in->Has(4))
        return false;
    const uint32_t uRuns = MdlRead16(in->p), vRuns = MdlRead16(in->p + 2);
    in->p += 4;
    // Four arrays of 16-bit words lie back to back: u run lengths, v run lengths, u integer parts,
    // v integer parts. That is 4 bytes per run in total, checked by the single Skip below before
    // any of these pointers is read.
    const uint8_t* uLengths = in->p;
    const uint8_t* vLengths = uLengths + uRuns * 2;
    const uint8_t* uParts = vLengths + vRuns * 2;
    const uint8_t* vParts = uParts + uRuns * 2;
    if (!in->Skip((uint64_t)(uRuns + vRuns) * 4))
        return false;
    const uint8_t* fractionBytes = in->p;
    if (!in->Skip((uint64_t)uvSets * vertexCount * 4))
        return false;
    const uint8_t* groupBytes = in->p;
    if (!in->Skip((uint64_t)groupCount * 3))
        return false;
    // The group data is stored by column, not by record: first one word per group, then one byte
    // per group. With 5 groups the bytes start at offset 10.
    const uint8_t* matrixCountBytes = groupBytes + groupCount * 2;
    const uint8_t* matrixBytes = in->p;
    if (!in->Skip(matrixCount))
        return false;
    const uint8_t* extraBytes = in->p;
    if (!in->Skip((uint64_t)extraCount * 12))
        return false;

    uint32_t format = 0, stride = 0;
    MdlFvfMake(true, (flags & 0x8) != 0, (flags & 0x10) != 0, groupFlag, uvSets, groupCount,
               &format, &stride);
    const uint32_t grFvf = MdlFvfToGrFvf(format);
    // The two layout descriptions must agree on the vertex size, because the buffer is sized with
    // one and filled according to the other.
    if (stride != GrFvfGetVertexSize(grFvf)) {
        LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: vertex strides differ (%u, %u)", stride,
                GrFvfGetVertexSize(grFvf));
        return false;
    }

    std::vector<float> positions(vertexCount * 3), normals(vertexCount * 3), tangents, bitangents;
    memcpy(positions.data(), positionBytes, (size_t)vertexCount * 12);
    bool unit = MdlDecodeUnitVectors(vertexCount, normalBytes, normals.data());
    if (flags & 0x8) {
        tangents.resize(vertexCount * 3);
        // The decoder is called on the left of && so that it runs and fills its array even when an
        // earlier set has failed.
        unit = MdlDecodeUnitVectors(vertexCount, tangentBytes, tangents.data()) && unit;
    }
    if (flags & 0x10) {
        bitangents.resize(vertexCount * 3);
        unit = MdlDecodeUnitVectors(vertexCount, bitangentBytes, bitangents.data()) && unit;
    }
    if (!unit) {
        LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: a packed unit vector is not of unit length");
        return false;
    }

    // Texture coordinates: the integer parts come in runs over all entries,
    // set after set.
    const uint32_t entries = uvSets * vertexCount;
    std::vector<float> uv((size_t)entries * 2);
    for (int axis = 0; axis < 2; ++axis) {
        const uint32_t runs = axis ? vRuns : uRuns;
        const uint8_t* lengths = axis ? vLengths : uLengths;
        const uint8_t* parts = axis ? vParts : uParts;
        // A run's integer part applies to the next `length` entries. Lengths {2, 1} with parts {0,
        // -1} give entries 0 and 1 the whole part 0 and entry 2 the part -1. Runs may cross from
        // one set into the next, so run and left are reset per axis and not per set.
        uint32_t run = 0, left = runs ? MdlRead16(lengths) : 0;
        for (uint32_t e = 0; e < entries; ++e) {
            // A loop, not an if, so that runs of length zero are passed over. When the runs end
            // early, the remaining entries get a whole part of 0.
            while (run < runs && !left) {
                ++run;
                left = run < runs ? MdlRead16(lengths + run * 2) : 0;
            }
            const float whole = run < runs ? (float)(int16_t)MdlRead16(parts + run * 2) : 0.0f;
            if (left)
                --left;
            const uint16_t fraction = MdlRead16(fractionBytes + (size_t)e * 4 + axis * 2);
            // The fraction covers 0 to 1 inclusive, as 65535 maps to exactly 1. The signed whole
            // part shifts it: fraction 32768 with part -1 gives about -0.5.
            uv[(size_t)e * 2 + axis] = (float)fraction / 65535.0f + whole;
        }
    }
    const float* texCoords[8] = {};
    for (uint32_t s = 0; s < uvSets; ++s)
        texCoords[s] = uv.data() + (size_t)s * vertexCount * 2;
    std::vector<uint32_t> groupVertices(groupCount);
    for (uint32_t g = 0; g < groupCount; ++g)
        groupVertices[g] = MdlRead16(groupBytes + g * 2);

    std::vector<uint8_t> vertices((size_t)vertexCount * stride, 0);
    MdlFvfFillVertices(vertices.data(), grFvf, stride, vertexCount, positions.data(),
                       normals.data(), tangents.empty() ? nullptr : tangents.data(),
                       bitangents.empty() ? nullptr : bitangents.data(), texCoords, groupCount,
                       groupVertices.data());

    // Levels of detail.
    if (flags & 0x2)
        factor1 = 0;
    if (flags & 0x4)
        factor2 = 0;
    uint32_t lod1Count = indexCount, lod2Count = indexCount;
    TArray<uint16_t> list1, list2;
    if (factor1 != 0 || factor2 != 0) {
        TArray<uint16_t> keep;
        // The first word of each 12-byte extra record is a vertex index. These vertices are handed
        // to the simplifier as its keep list, so they must lie within the vertex array.
        for (uint32_t i = 0; i < extraCount; ++i) {
            const uint16_t v = MdlRead16(extraBytes + i * 12);
            if (v >= vertexCount)
                return false;
            keep.Add(v);
        }
        if (indexCount % 3)
            return false;
        std::vector<uint16_t> indices(indexCount);
        memcpy(indices.data(), indexBytes, (size_t)indexCount * 2);
        for (uint16_t index : indices)
            if (index >= vertexCount)
                return false;
        MeshReduceAdjacency adjacency;
        // The simplifier needs a manifold, consistently wound mesh: a geoset
        // that is not one keeps its full detail only.
        if (MeshReduceBuildAdjacency(stride, vertexCount, vertices.data(), indexCount,
                                     indices.data(), 0.1f, &adjacency) ||
            !MdlPositionsReducible(vertices.data(), vertexCount, stride)) {
            LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: geoset cannot be simplified; no levels of detail");
            factor1 = factor2 = 0;
        }
        if (factor1 != 0) {
            ReduceToRatio(grFvf, vertexCount, vertices.data(), indexCount, indices.data(), keep,
                          adjacency, factor1, &list1);
            if (list1.Count() >= MDLEXP_GEOSET_MAX_TRIS) {
                LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: level of detail has %u indices", list1.Count());
                return false;
            }
            // A level is used only if it drops more than a tenth of the indices. Out of 3000, a
            // list of 2697 is stored while one of 2703 is discarded and the count stays at the
            // full 3000.
            if (list1.Count() < 0.9 * indexCount)
                lod1Count = list1.Count();
            // The second level starts out equal to the first, so if it is not requested or saves
            // too little it falls back to the first level's list.
            lod2Count = lod1Count;
        }
        if (factor2 != 0) {
            ReduceToRatio(grFvf, vertexCount, vertices.data(), indexCount, indices.data(), keep,
                          adjacency, factor2, &list2);
            if (list2.Count() >= MDLEXP_GEOSET_MAX_TRIS) {
                LogMsgA(LOG_DIAGNOSTIC, "MdlBloat: level of detail has %u indices", list2.Count());
                return false;
            }
            if (list2.Count() < 0.9 * indexCount)
                lod2Count = list2.Count();
        }
    }

    // Nine words, 36 bytes. Material keeps its low 16 bits, and stored flag 0x20 moves to bit 16
    // beside it. The three index counts tell which lists follow: a level whose count equals that
    // of the level before it has no list of its own.
    const uint32_t header[9] = {(material & 0xFFFF) | ((flags & 0x20) ? 0x10000u : 0u),
                                indexCount, lod1Count, lod2Count, vertexCount, format,
                                groupCount, matrixCount, extraCount};
    ByteArrayAppend(output, header, sizeof header);
    ByteArrayAppend(output, indexBytes, indexCount * 2);
    if (lod1Count != indexCount)
        ByteArrayAppend(output, list1.Ptr(), lod1Count * 2);
    if (lod2Count != lod1Count) {
        // Factor 1 may have kept nothing while factor 2 did.
        const TArray<uint16_t>& list = factor2 != 0 && list2.Count() == lod2Count ? list2 : list1;
        ByteArrayAppend(output, list.Ptr(), lod2Count * 2);
    }
    ByteArrayAppend(output, vertices.data(), (unsigned)vertices.size());
    // Stored as single bytes, these two arrays are widened to a 32-bit word per entry.
    for (uint32_t g = 0; g < groupCount; ++g)
        Put32(output, matrixCountBytes[g]);
    for (uint32_t m = 0; m < matrixCount; ++m)
        Put32(output, matrixBytes[m]);
    ByteArrayAppend(output, extraBytes, extraCount * 12);
    return true;
}

// Records of {u32 indexCount, u32 vertexCount, indices, positions}, with
// `lead` words before them.
bool CopyMeshRecords(Cursor* in, uint32_t count, unsigned lead, TArray<uint8_t>* out) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word, indexCount, vertexCount;
        for (unsigned k = 0; k < lead; ++k) {
            if (!in->Word(&word))
                return false;
            Put32(out, word);
        }
        if (!in->Word(&indexCount) || !in->Word(&vertexCount) || !indexCount || !vertexCount)
            return false;
        Put32(out, indexCount);
        Put32(out, vertexCount);
        // Indices take 2 bytes and positions 12, so 36 indices with 8 vertices copy 72 + 96 = 168
        // bytes. Records with either count at zero were refused above.
        if (!in->Copy((uint64_t)indexCount * 2 + (uint64_t)vertexCount * 12, out))
            return false;
    }
    return true;
}

}  // namespace

// Walks the geometry sections in one fixed order, which is not the order of the flag bits, copying
// or expanding each into output. On failure output holds a partial result that the caller must
// clear, and *classFlags is already set if the header was accepted.
bool MdlBloatGeometry(const uint8_t* cursor, const uint8_t* end, TArray<uint8_t>* output,
                      uint32_t* classFlags) {
    *classFlags = 0;
    // A chunk of four bytes or fewer counts as having no geometry: it succeeds and leaves the
    // output empty.
    if (end - cursor < 5)
        return true;
    // The stored header carries the bloated format's version.
    if (end - cursor < 48 || MdlRead32(cursor) != MDL_FORMAT_VERSION)
        return false;
    Cursor in{cursor, end};
    const unsigned base = output->Count();
    in.Copy(48, output);
    // The bloated header is 84 bytes: the 48 stored ones plus 36 that start as zero. Each section
    // fills in its own count at base + 48 or later once it has been parsed, so an absent section
    // keeps a count of zero.
    static const uint8_t zeros[36] = {};
    ByteArrayAppend(output, zeros, sizeof zeros);
    const uint8_t* h = cursor;
    *classFlags = MdlRead32(h + 36);
    const uint32_t blockFlags = MdlRead32(h + 8);
    float factor1, factor2;
    memcpy(&factor1, h + 40, 4);
    memcpy(&factor2, h + 44, 4);
    uint32_t count;

    if (blockFlags & 0x2) {
        if (!in.Word(&count) || count > 4 || !in.Copy((uint64_t)count * 28, output))
            return false;
        (*output)[base + 48] = (uint8_t)count;
    }
    if (blockFlags & 0x40) {
        if (!in.Word(&count) || count > 0xFFFF)
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            if (!in.Has(24))
                return false;
            // Words 2 to 5 of the 24-byte record give the lengths of its tail: 7 bytes for each a
            // and 8 for each b, c and d. With 2, 1, 0 and 3 the record takes 24 + 14 + 32 = 70
            // bytes. The 64-bit variables keep the sum from wrapping.
            const uint64_t a = MdlRead32(in.p + 8), b = MdlRead32(in.p + 12),
                           c = MdlRead32(in.p + 16), d = MdlRead32(in.p + 20);
            if (!in.Copy(24 + a * 7 + (b + c + d) * 8, output))
                return false;
        }
        Set16(output, base + 80, count);
    }
    const uint32_t layered = h[24], binary = h[25], constCount = MdlRead16(h + 26);
    const uint32_t layeredTex = h[28], binaryTex = h[29], animCount = MdlRead16(h + 30);
    const uint32_t mode = MdlRead32(h + 32);
    if (layered == 255 || layeredTex >= 128 || mode > 7)
        return false;
    // A nonzero mode adds one byte to each texture entry in both blocks below. Two layered entries
    // with three textures take 16 + 27 = 43 bytes in mode 0 and 46 otherwise.
    const uint64_t slot = mode ? 1 : 0;
    if (layered && !in.Copy((uint64_t)layered * 8 + (uint64_t)layeredTex * (9 + slot), output))
        return false;
    if (binary == 255 || constCount >= 256 || animCount >= 256)
        return false;
    if (binary) {
        if (!in.Copy((uint64_t)binary * 9 + (uint64_t)binaryTex * (3 + slot) +
                         (uint64_t)constCount * 8,
                     output))
            return false;
        for (uint32_t i = 0; i < constCount; ++i) {
            // The strings have no stored length, so the terminator is searched for within the
            // remaining input only. Once it is found the copy, which includes it, cannot run out
            // of data.
            const uint8_t* zero = static_cast<const uint8_t*>(memchr(in.p, 0, in.Left()));
            if (!zero)
                return false;
            in.Copy((uint64_t)(zero - in.p) + 1, output);
        }
        if (!in.Copy((uint64_t)animCount * 8, output))
            return false;
    }
    if (blockFlags & 0x20) {
        uint32_t storedBytes, clothCount;
        if (!in.Word(&storedBytes) || !in.Word(&clothCount) || !clothCount || !in.Has(storedBytes))
            return false;
        // The expanded size is unknown until the cloth data has been decoded, so a zero holds its
        // place. It is then set to the bytes after the two leading words, hence the minus 8.
        const unsigned at = output->Count();
        Put32(output, 0);
        Put32(output, clothCount);
        if (!MdlDecompCloth(clothCount, in.p, in.p + storedBytes, output))
            return false;
        Set32(output, at, output->Count() - at - 8);
        // Advances by the stored size, so the next section is found from that size and not from
        // how far the decoder read.
        in.p += storedBytes;
    }
    if (blockFlags & 0x80) {
        uint32_t systems, sources, targets;
        if (!in.Word(&systems) || !in.Word(&sources) || !in.Word(&targets) || !systems ||
            !sources || !targets || systems > 0xFFFF)
            return false;
        if (!in.Copy((uint64_t)systems * 48 + (uint64_t)sources * 24 + (uint64_t)targets * 16,
                     output))
            return false;
        Set16(output, base + 82, systems);
    }
    if (blockFlags & 0x8) {
        if (!in.Word(&count) || count > 254)
            return false;
        for (uint32_t i = 0; i < count; ++i)
            if (!BloatGeoset(&in, output, (blockFlags & 1) != 0, factor1, factor2))
                return false;
        // Written only after every geoset has been expanded. The limit of 254 above applies to the
        // whole model.
        Set32(output, base + 68, count);
    }
    if (blockFlags & 0x10) {
        if (!in.Word(&count) || count > 0xFFFF || !CopyMeshRecords(&in, count, 0, output))
            return false;
        Set16(output, base + 76, count);
    }
    if (blockFlags & 0x400) {
        if (!in.Word(&count) || count > 0xFFFF || !CopyMeshRecords(&in, count, 1, output))
            return false;
        Set16(output, base + 78, count);
    }
    if (blockFlags & 0x200) {
        uint32_t streaks, emitters;
        if (!in.Word(&streaks) || !in.Word(&emitters) || streaks < 1 || streaks > 32 ||
            emitters < 1 || emitters > 255 ||
            !in.Copy((uint64_t)streaks * 16 + (uint64_t)emitters * 84, output))
            return false;
        (*output)[base + 49] = (uint8_t)streaks;
        (*output)[base + 50] = (uint8_t)emitters;
    }
    if (blockFlags & 0x100) {
        if (!in.Word(&count))
            return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t n;
            if (!in.Word(&n))
                return false;
            Put32(output, n);
            if (!in.Copy((uint64_t)n * 8, output))
                return false;
        }
        Set32(output, base + 72, count);
    }
    if (blockFlags & 0x4) {
        uint32_t bytes, clouds, emitters, keys;
        // These four words do not stay with the section: they move into the header at offsets 52
        // to 64, and only the body of `bytes` bytes is copied here. A zero key count is allowed,
        // unlike zero clouds or emitters.
        if (!in.Word(&bytes) || !in.Word(&clouds) || !in.Word(&emitters) || !in.Word(&keys) ||
            !clouds || !emitters || !in.Copy(bytes, output))
            return false;
        Set32(output, base + 52, bytes);
        Set32(output, base + 56, clouds);
        Set32(output, base + 60, emitters);
        Set32(output, base + 64, keys);
    }
    // Leftover input counts as a failure, since it means that the flags and the sections disagree.
    return in.p == in.end;
}

// ---------------------------------------------------------------------------
// The whole file.

void MdlDecompReportFailure(const wchar_t* name, uint32_t chunk, TArray<uint8_t>* output,
                            uint32_t size, const void* data, uint32_t flags) {
    FileRef ref;
    FileRefInit(&ref, name);
    LogMsgA(LOG_DIAGNOSTIC, "Model Decomp failed on '%S' chunk %u size %u flags %x", ref.Str(),
            chunk, size, flags);
    // A running checksum of the failed chunk for the log. It reads all of data, so callers report
    // before they unlock the source chunk, and before they unlock the output array that is emptied
    // below.
    uint32_t s = 0xA20B56F5;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < size; ++i)
        s = (s ^ p[i] ^ ((uint32_t)p[i] << 2)) << 1;
    LogMsgA(LOG_DIAGNOSTIC, "checksum %x", s);
    if (output)
        output->Truncate(0);
}

namespace {

// Stored list (version 1 first) into its bloated chunk; keepVersion keeps
// the version word.
bool BloatList(const wchar_t* name, HRiff source, uint32_t storedId, HRiff bloated,
               uint32_t bloatedId, bool keepVersion) {
    // A missing source chunk is no error: the bloated chunk is still opened for writing and is
    // left empty. A chunk that is too short for its version word, or has another version, is
    // reported and also ends up empty.
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffChunkLock(source, storedId, &bytes));
    TArray<uint8_t>* out = RiffChunkWriteLock(bloated, bloatedId);
    bool ok = true;
    if (data) {
        if (bytes >= 4 && MdlRead32(data) == 1) {
            ByteArrayAppend(out, keepVersion ? data : data + 4, keepVersion ? bytes : bytes - 4);
        } else {
            MdlDecompReportFailure(name, storedId, out, bytes, data, 0);
            ok = false;
        }
        RiffChunkUnlock(source, storedId);
    }
    RiffChunkWriteUnlock(bloated, bloatedId);
    return ok;
}

}  // namespace

// Expands each stored chunk into the bloated container and the collision data into the second one.
// A bad chunk is reported and emptied, but the remaining ones are still processed, so the outputs
// can be saved whatever the result; false means at least one chunk failed.
bool MdlBloat(const wchar_t* name, HRiff source, HRiff bloated, HRiff collision) {
    bool ok = true;
    unsigned bytes = 0;

    // Geometry.
    uint32_t geomFlags = 0;
    {
        const uint8_t* data =
            static_cast<const uint8_t*>(RiffChunkLock(source, MDL_STORED_GEOMETRY, &bytes));
        TArray<uint8_t>* out = RiffChunkWriteLock(bloated, 4000);
        if (data) {
            if (!MdlBloatGeometry(data, data + bytes, out, &geomFlags)) {
                MdlDecompReportFailure(name, MDL_STORED_GEOMETRY, out, bytes, data, geomFlags);
                ok = false;
            }
            RiffChunkUnlock(source, MDL_STORED_GEOMETRY);
        }
        RiffChunkWriteUnlock(bloated, 4000);
    }

    // The call stands to the left of `&& ok` so that it runs even after an earlier failure.
    ok = BloatList(name, source, MDL_STORED_TEXTURES, bloated, 4005, false) && ok;
    ok = BloatList(name, source, MDL_STORED_SOUNDS, bloated, 4006, false) && ok;
    ok = BloatList(name, source, MDL_STORED_AMATS, bloated, 4013, false) && ok;
    ok = BloatList(name, source, MDL_STORED_SPAWNS, bloated, 4014, false) && ok;
    ok = BloatList(name, source, MDL_STORED_VERSION1, bloated, MDL_BLOATED_VERSION1, true) && ok;

    // Skeleton.
    uint32_t skelFlags = 0, cylinderCount = 0, animCount = 0;
    TArray<uint8_t> cylinders, animNames;
    {
        const uint8_t* data =
            static_cast<const uint8_t*>(RiffChunkLock(source, MDL_STORED_SKELETON, &bytes));
        TArray<uint8_t>* out = RiffChunkWriteLock(bloated, 4001);
        if (data) {
            if (!MdlBloatSkeleton(data, data + bytes, out, name, &skelFlags, &cylinderCount, source,
                                  &cylinders, &animCount, &animNames)) {
                MdlDecompReportFailure(name, MDL_STORED_SKELETON, out, bytes, data, skelFlags);
                // The skeleton step also feeds the name chunk and the cylinder chunk below.
                // Clearing these two keeps partly decoded data out of them.
                animCount = 0;
                cylinders.Truncate(0);
                ok = false;
            }
            RiffChunkUnlock(source, MDL_STORED_SKELETON);
        }
        RiffChunkWriteUnlock(bloated, 4001);
    }
    if (animCount) {
        TArray<uint8_t>* out = RiffChunkWriteLock(bloated, 4008);
        Put32(out, animCount);
        ByteArrayAppend(out, animNames.Ptr(), animNames.Count());
        RiffChunkWriteUnlock(bloated, 4008);
    }

    {
        // Written for every model, with a version word of 1 first. Flags of a missing geometry or
        // skeleton are zero.
        TArray<uint8_t>* out = RiffChunkWriteLock(collision, MDL_BLOATED_CLASS_FLAGS);
        Put32(out, 1);
        Put32(out, geomFlags);
        Put32(out, skelFlags);
        RiffChunkWriteUnlock(collision, MDL_BLOATED_CLASS_FLAGS);
    }
    {
        const uint8_t* data =
            static_cast<const uint8_t*>(RiffChunkLock(source, MDL_STORED_COLLISION_PATHS, &bytes));
        TArray<uint8_t>* out = RiffChunkWriteLock(collision, MDL_BLOATED_PATHS);
        if (data) {
            if (bytes >= 8) {
                const uint32_t count = MdlRead32(data + 4);
                // The 64-bit comparison comes first and makes the 32-bit size in the append below
                // sound: three paths need 8 + 48 = 56 bytes. Anything after the last path is
                // dropped.
                if (MdlRead32(data) == 2 && (uint64_t)count * 16 <= bytes - 8) {
                    ByteArrayAppend(out, data, 8 + count * 16);
                } else {
                    MdlDecompReportFailure(name, MDL_STORED_COLLISION_PATHS, out, bytes, data, 0);
                    ok = false;
                }
            }
            RiffChunkUnlock(source, MDL_STORED_COLLISION_PATHS);
        }
        RiffChunkWriteUnlock(collision, MDL_BLOATED_PATHS);
    }
    if (cylinders.Count() && cylinderCount) {
        TArray<uint8_t>* out = RiffChunkWriteLock(collision, MDL_BLOATED_CYLINDERS);
        Put32(out, 1);
        Put32(out, cylinderCount);
        ByteArrayAppend(out, cylinders.Ptr(), cylinders.Count());
        RiffChunkWriteUnlock(collision, MDL_BLOATED_CYLINDERS);
    }
    {
        const uint8_t* data =
            static_cast<const uint8_t*>(RiffChunkLock(source, MDL_STORED_SHAPES, &bytes));
        if (data && bytes > 4) {
            TArray<uint8_t>* out = RiffChunkWriteLock(collision, MDL_BLOATED_SHAPES);
            Cursor in{data, data + bytes};
            uint32_t version = 0, count = 0;
            // The shapes have variable length, so the list is walked to find its true end: two
            // words per shape plus 16 bytes per plane. Only the walked part is copied. An empty
            // count is refused.
            bool good = in.Word(&version) && version == 1 && in.Word(&count) && count;
            for (uint32_t i = 0; good && i < count; ++i) {
                uint32_t kind, planes;
                good = in.Word(&kind) && in.Word(&planes) && in.Skip((uint64_t)planes * 16);
            }
            if (good) {
                ByteArrayAppend(out, data, (unsigned)(in.p - data));
            } else {
                MdlDecompReportFailure(name, MDL_STORED_SHAPES, out, bytes, data, 0);
                ok = false;
            }
            RiffChunkWriteUnlock(collision, MDL_BLOATED_SHAPES);
        }
        if (data)
            RiffChunkUnlock(source, MDL_STORED_SHAPES);
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Entry points.

HFile MdlOpenStream(uint32_t fileId, uint32_t stream, uint32_t flags) {
    // Stream 0 is the file itself. Another stream is addressed by putting 0x100 | stream in the
    // third character, so stream 2 becomes 0x102 and stream 11 becomes 0x10B.
    wchar_t path[4] = {};
    if (!FileIdToPath(fileId, path))
        return nullptr;
    if (stream) {
        path[2] = (wchar_t)(0x100 | stream);
        path[3] = 0;
    }
    return FileHandleOpen(path, flags);
}

// The work of one decompression, kept between calls when the caller supplies a slot. It owns its
// handles, which FreeState closes. An output handle that is set marks the setup as begun, and a
// filled outputBuffer marks the model streams as written.
struct MdlDecompState {
    unsigned type;
    HRiff source;
    HRiff bloated;
    HFile output;
    TArray<uint8_t> outputBuffer;
    HFile collisionFile;
    HRiff collision;
    TArray<uint8_t> collisionBuffer;
    wchar_t idPath[3];
    bool failed;
};

namespace {

// If the stream cannot be opened, the data is silently left unwritten; callers get no sign of it.
void WriteStream(uint32_t fileId, uint32_t stream, const void* data, unsigned bytes) {
    HFile file = MdlOpenStream(fileId, stream, FILE_OPEN_WRITE);
    if (!file)
        return;
    FileHandleWrite(file, data, bytes);
    HandleClose(file);
}

// Chunk 4003 (required) to stream 1, then 4010 when present to stream 12.
bool UnpackUiPictures(uint32_t fileId, HRiff source) {
    unsigned bytes = 0;
    const void* data = RiffChunkLock(source, MDL_UI_PICTURE_1, &bytes);
    if (!data)
        return false;
    WriteStream(fileId, 1, data, bytes);
    RiffChunkUnlock(source, MDL_UI_PICTURE_1);
    data = RiffChunkLock(source, MDL_UI_PICTURE_2, &bytes);
    if (data) {
        WriteStream(fileId, 12, data, bytes);
        RiffChunkUnlock(source, MDL_UI_PICTURE_2);
    }
    return true;
}

// An early exit from ModelDecompress gets here with some handles still null. The state is deleted
// too, so the caller must clear its slot.
void FreeState(MdlDecompState* s) {
    HandleCloseSafe(s->bloated);
    HandleCloseSafe(s->output);
    HandleCloseSafe(s->collision);
    HandleCloseSafe(s->collisionFile);
    HandleCloseSafe(s->source);
    delete s;
}

}  // namespace

// Without a slot all the work happens in one call. With one, type 2 also finishes at once, but
// type 5 returns after the model streams and keeps its state; the next call with the same slot
// writes the pictures and frees it. Only the first call reads data, as later ones use the source
// opened then.
bool ModelDecompress(uint32_t fileId, uint32_t bytes, const void* data, void* statePtr) {
    MdlDecompState** slot = static_cast<MdlDecompState**>(statePtr);
    MdlDecompState* s = slot ? *slot : nullptr;
    if (!s) {
        s = new MdlDecompState{};
        if (slot)
            *slot = s;
    }
    // Runs once; it exists so that a break from any depth leads to the shared cleanup below.
    do {
        if (!s->output) {
            s->type = data && bytes ? RiffGetType(bytes, data) : 0;
            if (s->type != 2 && s->type != 5)
                break;
            s->output = MdlOpenStream(fileId, 2, FILE_OPEN_WRITE);
            if (!s->output)
                break;
            if (!FileIdToPath(fileId, s->idPath))
                break;
            s->source = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
            s->bloated = RiffCreate(s->type);
            s->collisionFile = MdlOpenStream(fileId, 11, FILE_OPEN_WRITE);
            if (!s->collisionFile)
                break;
            s->collision = RiffCreate(2);
        }
        if (!s->outputBuffer.Count()) {
            // A failure is remembered but does not stop the saving: both containers are written
            // with whatever chunks succeeded.
            s->failed = !MdlBloat(s->idPath, s->source, s->bloated, s->collision);
            RiffSave(s->bloated, &s->outputBuffer);
            FileHandleWrite(s->output, s->outputBuffer.Ptr(), s->outputBuffer.Count());
            if (!s->collisionBuffer.Count()) {
                RiffSave(s->collision, &s->collisionBuffer);
                FileHandleWrite(s->collisionFile, s->collisionBuffer.Ptr(),
                                s->collisionBuffer.Count());
            }
            if (slot) {
                // The slot still points to the live state here, so the caller has to call again
                // for the pictures to be written and the handles closed.
                if (s->type == 5)
                    return !s->failed;
                break;
            }
        }
        if (s->type == 5)
            UnpackUiPictures(fileId, s->source);
    } while (false);
    // Read out first because FreeState deletes s.
    const bool failed = s->failed;
    FreeState(s);
    if (slot)
        *slot = nullptr;
    return !failed;
}

// Writes just the picture streams of a file, without expanding its model. It returns false if the
// file cannot be opened, has no recognised type or lacks the first picture.
bool IMdlDecompUnpackUiImpostor(uint32_t fileId) {
    HFile file = MdlOpenStream(fileId, 0, FILE_OPEN_READ);
    if (!file)
        return false;
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    bool ok = false;
    if (!bytes) {
        LogMsgA(LOG_DIAGNOSTIC, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
    } else if (RiffGetType(bytes, data)) {
        HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
        ok = UnpackUiPictures(fileId, riff);
        // The container was opened over the locked bytes, so it is closed before they are
        // unlocked.
        HandleClose(riff);
    }
    FileHandleUnlock(file, data);
    HandleClose(file);
    return ok;
}
