// The collision file readers over an image in memory (the file readers of
// engine/model/model.h lock the file and call these).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/model/model.h"

// As ModelReadCollision over the image of a collision container.
void ModelCollisionReadImage(unsigned bytes, const void* image, uint32_t* skeletonFlags,
                             uint32_t* geometryFlags, TArray<ModelCollisionPoint>* points,
                             TArray<ModelCollisionShape>* shapes);
// As ModelReadCollisionPlanes over the image (the three arrays given).
void ModelCollisionReadPlanesImage(unsigned bytes, const void* image, TArray<uint32_t>* flags,
                                   TArray<uint32_t>* planeCounts,
                                   TArray<ModelCollisionPlane>* planes);
