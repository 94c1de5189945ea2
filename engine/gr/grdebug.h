// Debug drawing: the override objects of the device's debug modes 2-5, which
// hand out flat-coloured materials in place of each draw's own and (modes 2
// and 3) force every clear to clear the colour to a dark blue.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/ddicmd.h"
#include "engine/gr/gr.h"

// One material of an override and the draw values it gives.
struct GrDebugEntry {
    HGrMaterial m_material = nullptr;
    uint32_t collageId = 0;
    uint32_t shaderId = 0;
    uint32_t shaderWord = 0;
    uint32_t flags = 0;
};

class GrDebugOverride {
public:
    GrDebugOverride(uint32_t forceClear, size_t entries)
        : m_refCount(1), m_forceClear(forceClear), m_entries(entries) {}
    // Releases the materials, last first.
    virtual ~GrDebugOverride();
    GrDebugOverride(const GrDebugOverride&) = delete;
    GrDebugOverride& operator=(const GrDebugOverride&) = delete;

    // Replaces a draw's four values by those of the entry they select.
    void GetMaterial(uint32_t* shaderId, uint32_t* shaderWord, uint32_t* collageId,
                     uint32_t* flags) const;

    uint32_t m_refCount;
    uint32_t m_forceClear;
    std::vector<GrDebugEntry> m_entries;

protected:
    // The entry of a draw's incoming shader word and material flags.
    virtual size_t Select(uint32_t shaderWord, uint32_t flags) const = 0;
};

// The override of a debug mode (2-5), with one reference; null for the other
// modes. Every mode then switches the performance display (on for mode 1
// only) of the device whose mode changes (its DDI id; DDI_INVALID_ID: the
// default device, when there is one).
GrDebugOverride* GrDebugCreate(uint32_t mode, uint32_t device = DDI_INVALID_ID);
// Drops a reference; the last one destroys the object.
void GrDebugRelease(GrDebugOverride* object);
// The clear a device with this override queues in place of the one asked.
void GrDebugAdjustClear(const GrDebugOverride* object, uint32_t* flags, uint32_t* color);
