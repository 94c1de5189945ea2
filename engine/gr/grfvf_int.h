// Internal to the graphics layer and its back ends: the vertex format
// routines of the back end's query table, and the fast-path registry that
// the tests check against the general conversion.
#pragma once

#include <cstdint>

#include "engine/gr/grfvf.h"

// ConvertFvf at index 0, transformed only where groups must be resolved.
void IGrFvfConvert(void* dest, uint32_t destFvf, const void* source, uint32_t sourceFvf,
                   uint32_t count, const GrMatrix* matrices);

// For each vertex the signed distance of its position to a plane {normal,
// offset}: planes[group element] for grouped formats, else planes[0].
void IGrFvfPlaneDistances(float* out, const void* vertices, uint32_t fvf, uint32_t count,
                          const float (*planes)[4]);

// A converter for one (destination, source, transform) triple.
using GrFvfConvertProc = void (*)(uint8_t* dest, uint8_t* destTerm, const uint8_t* source,
                                  uint32_t count, const GrMatrix* matrices);

struct GrFvfFastPath {
    uint32_t destFvf;
    uint32_t sourceFvf;
    uint32_t transform;  // 0 or 1
    GrFvfConvertProc convert;
};

// The fast path registered for the triple, or null.
const GrFvfFastPath* IGrFvfFindFastPath(uint32_t destFvf, uint32_t sourceFvf, uint32_t transform);

// The registered fast paths, and the general element-by-element conversion
// that every one of them must match byte for byte.
const GrFvfFastPath* IGrFvfGetFastPaths(uint32_t* count);
void IGrFvfConvertGeneral(uint8_t* dest, uint32_t destFvf, const uint8_t* source,
                          uint32_t sourceFvf, uint32_t count, const GrMatrix* matrices,
                          bool transform);
