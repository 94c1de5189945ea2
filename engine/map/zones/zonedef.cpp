// Zone definitions and the ground-cover model cache.
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/zones/zones_int.h"
#include "engine/model/model.h"

namespace {

// Finds an entry by name without regard to case. The hash picks the bucket and the comparison
// settles collisions, so hash and comparison must both ignore case. Of equal names, the one
// entered first wins.
template <class T>
T* LookUp(const std::unordered_map<uint32_t, std::vector<T*>>& table, const wchar_t* name) {
    const auto it = table.find(StrHashI(name));
    if (it == table.end())
        return nullptr;
    for (T* entry : it->second)
        if (!StrCmpI(entry->name.c_str(), name))
            return entry;
    return nullptr;
}

// Adds without looking for duplicates; callers run LookUp first.
template <class T>
void Enter(std::unordered_map<uint32_t, std::vector<T*>>* table, T* entry) {
    (*table)[StrHashI(entry->name.c_str())].push_back(entry);
}

// Deletes a definition and takes it out of the name table. It searches by pointer because several
// definitions may share a name. The slot in defArray, the free id and the count are left to the
// caller.
void FreeDef(Zones* zones, ZoneDef* def) {
    if (!def->name.empty()) {
        auto it = zones->defNames.find(StrHashI(def->name.c_str()));
        if (it != zones->defNames.end()) {
            std::vector<ZoneDef*>& list = it->second;
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] == def) {
                    list.erase(list.begin() + (long)i);
                    break;
                }
            if (list.empty())
                zones->defNames.erase(it);
        }
    }
    delete def;
}

}  // namespace

// Picks the first level whose cell size is more than ten times the radius; larger radii go to the
// last level. With cells of 100 units, a radius of 9 fits and one of 10 moves on.
uint32_t ZoneLayerLevel(float radius) {
    for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
        if (radius < 0.1f * ZoneLevelCellSize(level))
            return level;
    return ZONE_LEVEL_COUNT - 1;
}

// Shortens the level's distance by 500, 1000 or 2000 depending on the class, but to no less than
// half. A distance of 3000 becomes 2500 for class 0; for class 2 the half, 1500, beats 1000.
// Signed arithmetic lets the difference go negative without wrapping.
float ZoneLayerDistance(uint32_t level, uint32_t cls, uint32_t quality) {
    const int64_t d = ZoneLevelDistance(level, quality);
    const int64_t reduce = cls == 0 ? 500 : cls == 2 ? 2000 : 1000;
    const int64_t reduced = d - reduce;
    const int64_t half = d / 2;
    return (float)(reduced > half ? reduced : half);
}

// Creates a definition from a record and enters it by id and, if given, by name. An id of 0 asks
// for a number to be assigned. The new definition has no references, so ZoneDefsCollect deletes it
// unless ZoneDefAddRef is called first.
ZoneDef* ZoneDefCreate(Zones* zones, uint32_t id, const wchar_t* name, const ZoneDefRecord& record) {
    ASSERT(zones);
    uint32_t fileCount = 0;
    // The per-file arrays of the record are flat, layer after layer, and this sum is their length.
    for (uint32_t i = 0; i < record.layerCount; ++i)
        fileCount += record.files[i];
    ASSERT_TEXT(fileCount == record.fileCount, "fileCount == record.fileCount");
    if (!fileCount) {
        if (name)
            LogMsg(LOG_WARNING, L"Zones: Zone definition %s has zero models", name);
        else
            LogMsg(LOG_WARNING, L"Zones: Zone id #%d has zero models", (int)id);
    }
    if (!id) {
        // The id freed last is reused first; otherwise the next one past the array is taken.
        if (!zones->freeIds.empty()) {
            id = zones->freeIds.back();
            zones->freeIds.pop_back();
        } else {
            id = (uint32_t)zones->defArray.size();
        }
    }
    ASSERT_TEXT(id < ZONE_DEF_ID_LIMIT, "id < ZONE_DEF_ID_LIMIT");
    // An id given explicitly is no longer free.
    for (size_t i = 0; i < zones->freeIds.size(); ++i)
        if (zones->freeIds[i] == id) {
            zones->freeIds.erase(zones->freeIds.begin() + (long)i);
            break;
        }
    // An explicit id may leave a gap; the skipped slots stay null, and ZoneDefFind returns null
    // for them.
    if (id >= zones->defArray.size())
        zones->defArray.resize((size_t)id + 1, nullptr);
    ASSERT_TEXT(!zones->defArray[id], "!m_defArray[id]");

    ZoneDef* def = new ZoneDef();
    def->id = id;
    if (name)
        def->name = name;
    def->refCount = 0;
    def->probability.assign(record.probability, record.probability + fileCount);
    def->flags.assign(record.flags, record.flags + fileCount);
    def->models.assign(fileCount, nullptr);
    def->fileDistance.assign(fileCount, 0.0f);
    // The names go into one block that is sized before any pointer into it is taken, since growing
    // it later would move the text away from files.
    size_t chars = 0;
    for (uint32_t i = 0; i < fileCount; ++i)
        chars += StrLen(record.names[i]) + 1;
    def->nameBlock.resize(chars);
    def->files.resize(fileCount);
    size_t at = 0;
    for (uint32_t i = 0; i < fileCount; ++i) {
        const size_t len = StrLen(record.names[i]) + 1;
        std::memcpy(&def->nameBlock[at], record.names[i], len * sizeof(wchar_t));
        def->files[i] = &def->nameBlock[at];
        at += len;
    }
    def->layers.resize(record.layerCount);
    // Each layer points at its slice of the definition's arrays: with 2 and 3 files, the slices
    // start at 0 and 2. The arrays must therefore not be resized afterwards.
    uint32_t first = 0;
    for (uint32_t i = 0; i < record.layerCount; ++i) {
        ZoneLayer& layer = def->layers[i];
        layer.cls = record.cls[i];
        layer.radius = record.radius[i];
        layer.clearance = record.clearance[i];
        layer.density = record.density[i];
        layer.scaleVariation = record.scaleVariation[i];
        layer.pattern = record.pattern[i];
        layer.fileCount = record.files[i];
        layer.level = ZoneLayerLevel(layer.radius);
        layer.distance = ZoneLayerDistance(layer.level, layer.cls, zones->quality);
        layer.probability = def->probability.data() + first;
        layer.flags = def->flags.data() + first;
        layer.files = def->files.data() + first;
        layer.models = def->models.data() + first;
        layer.fileDistance = def->fileDistance.data() + first;
        first += layer.fileCount;
    }
    zones->defArray[id] = def;
    ++zones->defCount;
    if (name)
        (zones->defNames)[StrHashI(name)].push_back(def);
    return def;
}

// Returns null both for ids beyond the array and for slots without a definition.
ZoneDef* ZoneDefFind(const Zones* zones, uint32_t id) {
    return id < zones->defArray.size() ? zones->defArray[id] : nullptr;
}

ZoneDef* ZoneDefFindByName(const Zones* zones, const wchar_t* name) {
    const auto it = zones->defNames.find(StrHashI(name));
    if (it == zones->defNames.end())
        return nullptr;
    for (ZoneDef* def : it->second)
        if (!StrCmpI(def->name.c_str(), name))
            return def;
    return nullptr;
}

void ZoneDefAddRef(ZoneDef* def) {
    ASSERT(def);
    ++def->refCount;
}

// Reaching zero does not delete the definition. It stays findable, and can be referenced again,
// until ZoneDefsCollect runs.
void ZoneDefRelease(ZoneDef* def) {
    ASSERT(def);
    ASSERT_TEXT(def->refCount, "def->refCount");
    --def->refCount;
}

// Deletes the definitions without references and makes their ids available again. It starts at 1
// because id 0 is the request for a new id in ZoneDefCreate.
void ZoneDefsCollect(Zones* zones) {
    for (size_t id = 1; id < zones->defArray.size(); ++id) {
        ZoneDef* def = zones->defArray[id];
        if (!def || def->refCount)
            continue;
        FreeDef(zones, def);
        zones->defArray[id] = nullptr;
        zones->freeIds.push_back((uint32_t)id);
        --zones->defCount;
    }
}

// References must have been released before this point; a definition still in use survives the
// collection and trips the assertion.
void ZoneDefsDestroy(Zones* zones) {
    ZoneDefsCollect(zones);
    for (ZoneDef* def : zones->defArray)
        ASSERT_TEXT(!def, "!*ptr");
}

// Appends each file name used by a level-0 layer once, ignoring case, in order of definition id,
// layer and file. The pointers lead into the definitions' name blocks and stay valid as long as
// those definitions exist. Names already in the list are not checked.
void ZoneDefsListPartFiles(const Zones* zones, bool referencedOnly,
                           std::vector<const wchar_t*>* names) {
    ASSERT(names);
    std::unordered_map<uint32_t, std::vector<const wchar_t*>> seen;
    for (const ZoneDef* def : zones->defArray) {
        if (!def || (referencedOnly && !def->refCount))
            continue;
        for (const ZoneLayer& layer : def->layers) {
            if (layer.level != 0)
                continue;
            for (uint32_t f = 0; f < layer.fileCount; ++f) {
                const wchar_t* file = layer.files[f];
                std::vector<const wchar_t*>& bucket = seen[StrHashI(file)];
                bool found = false;
                for (const wchar_t* other : bucket)
                    if (!StrCmpI(other, file)) {
                        found = true;
                        break;
                    }
                if (found)
                    continue;
                bucket.push_back(file);
                names->push_back(file);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The model cache.

ZoneModelInfo* ZoneModelGet(Zones* zones, const wchar_t* name) {
    ASSERT(zones && name);
    if (ZoneModelInfo* info = LookUp(zones->models, name))
        return info;
    ZoneModelInfo* info = new ZoneModelInfo();
    info->name = name;
    // Entered before the file is opened, so a model that cannot be opened is remembered with its
    // default values and not tried again on each request.
    Enter(&zones->models, info);
    HFile file = ModelOpenCollision(name, nullptr);
    if (!file)
        return info;
    TArray<ModelCollisionShape> shapes;
    uint32_t skeletonFlags = 0, geometryFlags = 0;
    ModelReadCollision(file, &skeletonFlags, &geometryFlags, nullptr, &shapes);
    HandleClose(file);
    for (unsigned i = 0; i < shapes.Count(); ++i) {
        const ModelCollisionShape& shape = shapes[i];
        if (shape.kind == 0) {
            // A shape of kind 0 fills the extent just when none is set, while kind 1 below
            // overwrites it.
            if (info->extent == 0)
                info->extent = shape.b;
            // The larger of 2a and b, times about 6.79, limited to 3000 to 16000. A size of 1000
            // gives about 6788; anything below about 442 gets the minimum.
            const float size = 2 * shape.a > shape.b ? 2 * shape.a : shape.b;
            const float d = size * 5.2083335f / 0.76732701f;
            info->drawDistance = d > 3000.0f ? d : 3000.0f;
            if (info->drawDistance >= 16000.0f)
                info->drawDistance = 16000.0f;
        } else if (shape.kind == 1) {
            info->radius = shape.a;
            info->extent = shape.b;
        }
    }
    info->noFade = (skeletonFlags >> 6) & 1;
    return info;
}

// Searches the registered parts, not the model cache that ZoneModelGet fills; null means the name
// was not registered.
ZoneClusterPart* ZoneModelFind(const Zones* zones, const wchar_t* name) {
    ASSERT(zones && name);
    return LookUp(zones->partNames, name);
}

// Replaces the registered parts, so pointers obtained from ZoneModelFind before are no longer
// valid. A repeated name is skipped and keeps the sizes of its first registration.
void ZoneModelsRegisterParts(Zones* zones, uint32_t count, const wchar_t* const* names,
                             const uint32_t (*sizes)[2]) {
    ASSERT(zones);
    for (ZoneClusterPart* part : zones->parts)
        delete part;
    zones->parts.clear();
    zones->partNames.clear();
    for (uint32_t i = 0; i < count; ++i) {
        if (LookUp(zones->partNames, names[i]))
            continue;
        ZoneClusterPart* part = new ZoneClusterPart();
        part->name = names[i];
        // Numbers start at 1 so that 0 can mean no part; part number n is parts[n - 1], and the
        // entries of partTable follow the same numbering.
        part->index = (uint32_t)zones->parts.size() + 1;
        part->width = sizes[i][0];
        part->height = sizes[i][1];
        zones->parts.push_back(part);
        Enter(&zones->partNames, part);
    }
}

// Looks up the sizes in the order of names. Each name must be registered, because the part is
// dereferenced right after the assertion.
void ZoneModelsGetPartSizes(const Zones* zones, uint32_t count, const wchar_t* const* names,
                            uint32_t (*sizes)[2]) {
    for (uint32_t i = 0; i < count; ++i) {
        const ZoneClusterPart* part = LookUp(zones->partNames, names[i]);
        ASSERT_TEXT(part, "part");
        sizes[i][0] = part->width;
        sizes[i][1] = part->height;
    }
}

// The model table owns its entries, so they are deleted through it. Parts are owned by the list;
// partNames refers to the same objects and is merely cleared, as deleting there too would free
// them twice.
void ZoneModelsFree(Zones* zones) {
    for (auto& bucket : zones->models)
        for (ZoneModelInfo* info : bucket.second)
            delete info;
    zones->models.clear();
    for (ZoneClusterPart* part : zones->parts)
        delete part;
    zones->parts.clear();
    zones->partNames.clear();
}
