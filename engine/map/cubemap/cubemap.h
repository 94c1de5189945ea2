// The map's environment cube maps, sampled at points of the world: models
// that reflect their surroundings take the cube of the nearest sample. They
// come from the CubeMap chunk. Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grtexcube.h"

struct CubeMap;

CubeMap* CubeMapCreate();
// Null when the chunk is corrupt. A sample whose image does not decode gets
// a white cube (logged) and the import goes on.
CubeMap* CubeMapImport(unsigned bytes, const void* data);
void CubeMapDestroy(CubeMap* object);
// The cube of the nearest sample (the earlier one on a tie); with no sample
// the grey default cube, made once. The set keeps the reference.
HGrTextureCube CubeMapGetNearest(CubeMap* object, const MathVec3& point);
// Kind 1: a new handle to the first sample's cube when its flag bit 0 is
// set; null otherwise and for every other kind. The caller closes it.
HGrTextureCube CubeMapGetGeneral(CubeMap* object, uint32_t kind);
uint32_t CubeMapCount(const CubeMap* object);

// The facade over the current map's samples (a current map is required).
HGrTextureCube MapGetNearestCubeMap(const MathVec3& point);
HGrTextureCube MapGetCubeMapByKind(uint32_t kind);
