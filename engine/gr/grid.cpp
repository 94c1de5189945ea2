// DDI id managers and the per-device id tables.
#include "engine/gr/grid.h"

#include <vector>

#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/grdev_int.h"

namespace {

// Hands out the ids of one object type. refArray maps an id to its object, or to null while the id
// is free. Released ids wait in freeIds, and the lock guards both together.
struct IdManager {
    IdManager() { CritSectInit(&lock); }
    CCritSect lock;
    std::vector<CGrIdObject*> refArray{nullptr};  // slot 0 stays empty
    std::vector<uint32_t> freeIds;
};

// What one device holds and is about to use, as bit sets: id 37 is bit 5 of word 1. The sets grow
// on demand, so an id past the end counts as not set.
struct DeviceTable {
    std::vector<uint32_t> held[DDI_IDS];
    std::vector<uint32_t> pending;
    // Number of distinct bits set in pending; zero lets a flush return at once.
    uint32_t pendingCount = 0;
};

IdManager& Manager(uint32_t type) {
    ASSERT(type < DDI_IDS);
    // Allocated on first use and never deleted, so objects destroyed late during program exit can
    // still release their ids.
    static IdManager* s_managers = new IdManager[DDI_IDS];
    return s_managers[type];
}

std::vector<DeviceTable>& Devices() {
    static std::vector<DeviceTable>* s_devices = new std::vector<DeviceTable>;
    return *s_devices;
}

// Set at the first mark of a type and never cleared. It lets IGrIdMark and IGrIdMarkRect skip the
// device loop for types no device has held yet.
uint32_t s_typeHeld[DDI_IDS];

// Grows the table to cover the device. Growing may move the entries, so a returned reference must
// not be kept across a call with a higher device number.
DeviceTable& DeviceEntry(uint32_t device) {
    std::vector<DeviceTable>& devices = Devices();
    if (devices.size() <= device)
        devices.resize(device + 1);
    return devices[device];
}

bool TestBit(const std::vector<uint32_t>& set, uint32_t bit) {
    return bit / 32 < set.size() && (set[bit / 32] >> (bit % 32) & 1);
}

}  // namespace

CGrIdObject::CGrIdObject(uint32_t type) : m_ddiId(0), m_type(type) {
    m_ddiId = IGrIdAlloc(type, this);
}

CGrIdObject::~CGrIdObject() {
    if (m_ddiId == DDI_INVALID_ID)  // returned early (a pooled object)
        return;
    // Marking comes before releasing: the devices' hold bits must be cleared while the id still
    // belongs to this object. Once released, the id can be given to a new object, whose marks
    // would then be the ones cleared.
    IGrIdMark(m_type, m_ddiId);
    IGrIdRelease(m_type, m_ddiId);
}

uint32_t IGrIdAlloc(uint32_t type, CGrIdObject* object) {
    ASSERT(object);
    IdManager& manager = Manager(type);
    CCritSectLock hold(&manager.lock);
    uint32_t id;
    // The id freed last is reused first: after releasing 3 and then 5, the next two objects get 5
    // and 3.
    if (!manager.freeIds.empty()) {
        id = manager.freeIds.back();
        manager.freeIds.pop_back();
        manager.refArray[id] = object;
    } else {
        id = static_cast<uint32_t>(manager.refArray.size());
        manager.refArray.push_back(object);
    }
    return id;
}

void IGrIdRelease(uint32_t type, uint32_t id) {
    IdManager& manager = Manager(type);
    CCritSectLock hold(&manager.lock);
    const uint32_t index = id;
    ASSERT(index < manager.refArray.size());
    // Catches a second release of the same id, which would put it into freeIds twice and later
    // give it to two objects. Id 0 fails here too, since its slot is empty.
    ASSERT_TEXT(manager.refArray[index], "m_refArray[index]");
    manager.refArray[index] = nullptr;
    manager.freeIds.push_back(index);
}

CGrIdObject* IGrIdFromIndex(uint32_t type, uint32_t id) {
    IdManager& manager = Manager(type);
    CCritSectLock hold(&manager.lock);
    const uint32_t index = id;
    ASSERT_TEXT(index < manager.refArray.size(), "index < m_refArray.Count()");
    // Id 0 is allowed and returns null, while a released id is fatal.
    ASSERT_TEXT(!index || manager.refArray[index], "!index || m_refArray[index]");
    return manager.refArray[index];
}

bool IGrIdIsValid(uint32_t type, uint32_t id) {
    IdManager& manager = Manager(type);
    CCritSectLock hold(&manager.lock);
    return id < manager.refArray.size() && manager.refArray[id];
}

CGrIdObject* IGrIdDeref(uint32_t type, uint32_t id) {
    // One locked step: the check and the read of IGrIdIsValid and
    // IGrIdFromIndex together.
    CGrIdObject* ptr;
    {
        IdManager& manager = Manager(type);
        CCritSectLock hold(&manager.lock);
        ptr = id < manager.refArray.size() ? manager.refArray[id] : nullptr;
    }
    // Only the lookup runs under the lock; logging and assertions come after it. No reference is
    // added, so the caller must see to it that the object stays alive.
    if (!ptr)
        LogMsgA(LOG_DIAGNOSTIC, "Dereferenced id object of type %u is null.\n", type);
    ASSERT_TEXT(ptr, "ptr");
    ASSERT_TEXT(ptr->m_type == type, "ptr->m_type == type");
    return ptr;
}

void IGrIdMarkDevice(uint32_t device, uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    std::vector<uint32_t>& held = DeviceEntry(device).held[type];
    // Id 64 needs three words, since 64 / 32 + 1 = 3.
    if (held.size() < id / 32 + 1)
        held.resize(id / 32 + 1);
    s_typeHeld[type] = 1;
    held[id / 32] |= 1u << (id % 32);
}

void IGrIdMark(uint32_t type, uint32_t id) {
    ASSERT(type < DDI_IDS);
    if (!s_typeHeld[type])
        return;
    std::vector<DeviceTable>& devices = Devices();
    // Runs from the last device down to 1 and leaves out entry 0: with three entries it visits 2
    // and then 1.
    for (size_t device = devices.size(); device-- > 1;) {
        std::vector<uint32_t>& held = devices[device].held[type];
        if (!TestBit(held, id))
            continue;
        // Clearing the bit means one destroy record per hold. A further change queues nothing
        // until the device marks the id again.
        held[id / 32] &= ~(1u << (id % 32));
        DdiCmdDestroyId record{{sizeof(DdiCmdDestroyId), DDI_CMD_DESTROY_ID}, type, id};
        DdiCmdWrite(IGrDeviceAllocCommand(static_cast<uint32_t>(device), 0, sizeof(record)),
                    record);
    }
}

void IGrIdMarkRect(uint32_t textureId, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    if (!s_typeHeld[DDI_ID_TEXTURE])
        return;
    std::vector<DeviceTable>& devices = Devices();
    for (size_t device = devices.size(); device-- > 1;) {
        // Unlike in IGrIdMark, the bit stays set: the device keeps its texture and only refreshes
        // the rectangle, so later updates must reach it as well.
        if (!TestBit(devices[device].held[DDI_ID_TEXTURE], textureId))
            continue;
        DdiCmdUpdateTexture record{{sizeof(DdiCmdUpdateTexture), DDI_CMD_UPDATE_TEXTURE},
                                   textureId, x0, y0, x1, y1};
        DdiCmdWrite(IGrDeviceAllocCommand(static_cast<uint32_t>(device), 1, sizeof(record)),
                    record);
    }
}

void GrTextureMarkUsed(uint32_t device, uint32_t count, const uint32_t* ids, uint32_t mask,
                       int depth) {
    ASSERT(depth >= 0);
    DeviceTable& entry = DeviceEntry(device);
    uint32_t bit = 1;
    // The bit rotates, so it returns to 1 after 32 ids. The mask is only consulted for fewer than
    // 32 ids: with three ids and mask 5, ids[0] and ids[2] are marked.
    for (uint32_t i = 0; i < count; ++i, bit = bit << 1 | bit >> 31) {
        const uint32_t id = ids[i];
        if (id == DDI_INVALID_ID || (count < 32 && !(mask & bit)))
            continue;
        if (entry.pending.size() < id / 32 + 1)
            entry.pending.resize(id / 32 + 1);
        uint32_t& word = entry.pending[id / 32];
        // An id used several times is counted once, which keeps pendingCount equal to the number
        // of set bits.
        if (!(word >> (id % 32) & 1)) {
            word |= 1u << (id % 32);
            ++entry.pendingCount;
        }
    }
}

void IGrIdFlushRequests(uint32_t device) {
    std::vector<DeviceTable>& devices = Devices();
    if (device >= devices.size() || !devices[device].pendingCount)
        return;
    const std::vector<uint32_t>& words = devices[device].pending;
    // The record is followed by the whole bit set: a highest id of 40 means two words, 8 bytes.
    // Nothing is cleared here, so without IGrIdClearRequests the next flush sends the same set
    // again.
    const uint32_t bytes = static_cast<uint32_t>(sizeof(DdiCmdTextureUse) + 4 * words.size());
    auto* at = static_cast<uint8_t*>(IGrDeviceAllocCommand(device, 1, bytes));
    DdiCmdTextureUse record{{bytes, DDI_CMD_TEXTURE_USE}, static_cast<uint32_t>(words.size())};
    DdiCmdWrite(at, record);
    std::memcpy(at + sizeof(record), words.data(), 4 * words.size());
}

void IGrIdClearRequests(uint32_t device) {
    std::vector<DeviceTable>& devices = Devices();
    if (device >= devices.size())
        return;
    // Zeroes the words but keeps their number, so later records stay at least as long.
    devices[device].pending.assign(devices[device].pending.size(), 0);
    devices[device].pendingCount = 0;
}

void IGrIdForgetDevice(uint32_t device) {
    std::vector<DeviceTable>& devices = Devices();
    if (device < devices.size())
        devices[device] = DeviceTable();
}

uint32_t IGrIdHeldWords(uint32_t device, uint32_t type) {
    ASSERT(type < DDI_IDS);
    std::vector<DeviceTable>& devices = Devices();
    // Counts words, not ids, and returns 0 for an unknown device without growing the table.
    return device < devices.size() ? static_cast<uint32_t>(devices[device].held[type].size()) : 0;
}
