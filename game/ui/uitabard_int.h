// Internals of the tabard control, for tests.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/gr/gr.h"

constexpr uint32_t UI_TABARD_KEY_WORDS = 9;
constexpr uint32_t UI_TABARD_HASH_SLOTS = 1024;

// The seams a test swaps (UiTabardSetTestHooks); a null table or slot
// restores the real call.
struct UiTabardTestHooks {
    // The own guild's cape (GuildCliGetCape(0)).
    const uint32_t* (*ownCape)();
    // Whether the device draws the one-pass overlay material
    // (GrDeviceValidateMaterial on the default device).
    bool (*validate)(HGrMaterial material);
    // The materials (GrMaterialCreate): a test may refuse them.
    HGrMaterial (*createMaterial)(uint32_t layerCount, const HGrTexture* textures, const uint32_t* ops,
                                  const uint32_t* layerFlags, uint32_t materialFlags);
};
void UiTabardSetTestHooks(const UiTabardTestHooks* hooks);

// The 4-byte hash of a 36-byte key.
uint32_t IUiTabardHashKey36(const uint32_t key[UI_TABARD_KEY_WORDS]);

// What the cache holds: live records, and one record by id (its reference
// count and material; false for a free or unknown id).
uint32_t IUiTabardRecordCount();
bool IUiTabardGetRecord(uint32_t tabardId, uint32_t* refCount, HGrMaterial* material);
// The record's material, composed on the first call (what a paint does);
// null when the device gives none.
HGrMaterial IUiTabardMaterial(uint32_t tabardId);
// Where the picture goes in a client rectangle: half as wide as high,
// centred along the longer side.
FrameRect IUiTabardPictureRect(const FrameRect& client);

// The tabard id a control shows (0: none).
uint32_t IUiTabardGetId(uint32_t frameId);
