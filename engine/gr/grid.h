// DDI ids: the id managers that hand out a small id per graphics object of
// one DDI id type and map an id back to its object for the back end, and the
// per-device id tables that remember which device holds back-end resources
// for which id and which textures a device must make resident.
//
// Id 0 is never handed out. The managers lock; the per-device tables belong
// to the thread that builds and flushes the render queues (the game thread).
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "engine/gr/ddicmd.h"

// A graphics object that holds a DDI id of one type.
class CGrIdObject : public CHandleObject {
public:
    // Takes a new id of the type from its manager.
    explicit CGrIdObject(uint32_t type);
    // Returns the id to its manager and releases it on every device, unless
    // the object gave it back before (m_ddiId DDI_INVALID_ID).
    ~CGrIdObject() override;

    uint32_t m_ddiId;
    uint32_t m_type;
};

// Id add: a new id of the type for the object (the most recently freed id,
// else a new one); asserts "object" and "type < DDI_IDS".
uint32_t IGrIdAlloc(uint32_t type, CGrIdObject* object);

// Id release: frees the id; it must hold an object ("m_refArray[index]").
void IGrIdRelease(uint32_t type, uint32_t id);

// The object holding the id, or null for id 0. The id must be in range
// ("index < m_refArray.Count()") and hold an object ("!index || m_refArray[index]").
CGrIdObject* IGrIdFromIndex(uint32_t type, uint32_t id);

// Whether the id is in range and names a live object.
bool IGrIdIsValid(uint32_t type, uint32_t id);

// The object holding the id, which must be of the type: a missing object
// (logged as "Dereferenced id object of type %u is null.\n" with the type,
// then "ptr") or another type ("ptr->m_type == type") is fatal.
CGrIdObject* IGrIdDeref(uint32_t type, uint32_t id);

// The device (by its DDI id) now holds back-end resources for the id.
void IGrIdMarkDevice(uint32_t device, uint32_t type, uint32_t id);

// Releases the id on every device that holds it: one DDI_CMD_DESTROY_ID in
// queue 0 of each such device, highest device first.
void IGrIdMark(uint32_t type, uint32_t id);

// Tells every device holding the texture to refresh the rectangle: one
// DDI_CMD_UPDATE_TEXTURE in queue 1 of each. The devices keep holding it.
void IGrIdMarkRect(uint32_t textureId, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1);

// Adds texture ids to the device's set to make resident: entry i counts when
// its id is not DDI_INVALID_ID and count >= 32 or bit i of mask is set.
// Asserts "depth >= 0".
void GrTextureMarkUsed(uint32_t device, uint32_t count, const uint32_t* ids, uint32_t mask,
                       int depth);

// Queues the device's resident set as one DDI_CMD_TEXTURE_USE in queue 1
// unless it is empty; the set stays.
void IGrIdFlushRequests(uint32_t device);

// Empties the device's resident set.
void IGrIdClearRequests(uint32_t device);

// Frees the device's tables (when the device is destroyed).
void IGrIdForgetDevice(uint32_t device);

// The number of words of the device's held set of a type (for the tests and
// the back end's diagnostics).
uint32_t IGrIdHeldWords(uint32_t device, uint32_t type);
