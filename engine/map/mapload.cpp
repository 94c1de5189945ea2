// The four passes over a map: load, create, destroy and bloat (mapdata.h).
#include "engine/map/mapdata.h"

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/services/riff.h"
#include "engine/map/collision/collision.h"
#include "engine/map/mapkinds.h"
#include "engine/map/props/props.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/zones/zones.h"

namespace {

// Runs a map's kinds in the order of its type's list, through the handler table. Load and bloat
// look up each kind's dependency and data chunks by id in a container; create needs no container.
// Destroy walks the same list backwards. Load and bloat keep the first failure in a Problem, leave
// the loop and report it once, after which their cleanup runs.
constexpr unsigned MAP_BLOAT_GROWTH = 131072;
constexpr unsigned MAP_DEPS_GROWTH = 128;

bool IsMapRiffType(unsigned riffType) {
    return riffType == MAP_RIFF_TYPE || riffType == MAP_RIFF_TYPE_CLIENT;
}

void ReportNotRiff(const wchar_t* fileName) {
    wchar_t ref[MAP_FILE_REF_CHARS];
    MapFileRef(fileName, ref);
    LogMsg(LOG_DIAGNOSTIC, L"Map '%s' is not a valid riff type", ref);
}

// A problem of one kind's chunk: the word of the report, and the chunk type.
struct Problem {
    // Null means no failure so far; the code after the loops tests this to choose between failure
    // and success.
    const wchar_t* word;
    uint32_t chunkType;
};

MapData* NewMap(uint32_t type) {
    MapData* map = new MapData();
    map->type = type;
    map->renderFlags = ~0u;
    map->renderModels.SetChunkSize(64);
    return map;
}

// Reads the dependencies chunk of a kind into *deps; false when it does not
// parse. *present tells whether the chunk was there at all.
bool ReadDeps(HRiff riff, const wchar_t* fileName, uint32_t chunkId, TArray<wchar_t>* deps, bool* present) {
    // The callers reuse one array for all kinds, so the names of the previous kind must go first,
    // even when this kind has no list.
    deps->Truncate(0);
    unsigned bytes = 0;
    const void* data = RiffChunkLock(riff, chunkId, &bytes);
    *present = data != nullptr;
    // An absent chunk is no error: the list stays empty and *present is false.
    if (!data)
        return true;
    const bool ok = MapDepsRead(fileName, bytes, data, deps);
    RiffChunkUnlock(riff, chunkId);
    return ok;
}

// The list as handlers take it: null when it holds no name.
const wchar_t* DepsOrNull(const TArray<wchar_t>& deps) {
    // The names lie back to back, each with its terminator, and an empty name ends the list. A
    // leading zero therefore means a stored list without names.
    return deps.Count() && deps[0] ? deps.Ptr() : nullptr;
}

void DestroyOnContext(void* state) {
    if (state)
        MapDataDestroy(static_cast<MapData*>(state));
}

// The initializer registers the destroy callback for the map's property slot before the program
// uses the slot through this file.
const int s_destroySlot = PropSetDestroyProc(MAP_PROP_SLOT, DestroyOnContext);

}  // namespace

MapData* MapGetData() {
    (void)s_destroySlot;
    return static_cast<MapData*>(PropGet(MAP_PROP_SLOT));
}

MapData* MapDataLoad(uint32_t type, const wchar_t* fileName, unsigned bytes, const void* data,
                     MapProgress* progress) {
    ASSERT(type < MAP_TYPES);
    ASSERT_TEXT(fileName, "filename");
    ASSERT_TEXT(bytes, "dataBytes");
    ASSERT(data);
    // The type is tested before the open, so a foreign image gets a report and a null result
    // instead of reaching the assert on the handle.
    if (!IsMapRiffType(RiffGetType(bytes, data))) {
        ReportNotRiff(fileName);
        return nullptr;
    }
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    ASSERT(riff);
    MapData* map = NewMap(type);
    const MapTypeInfo& info = MapGetTypeInfo(type);
    const uint32_t stage = info.stage;
    const float share = 1.0f / (float)info.kindCount;

    TArray<wchar_t> deps;
    Problem problem = {};
    uint32_t failed = 0;
    for (uint32_t i = 0; i < info.kindCount && !problem.word; ++i) {
        const uint32_t kind = info.kinds[i].id;
        const MapChunkInfo& handlers = MapGetChunkInfo(kind);
        ASSERT_TEXT(handlers.load, "info.load");
        MapProgressPush(progress, share);

        bool depsPresent;
        if (!ReadDeps(riff, fileName, MapChunkId(kind, MAP_CHUNK_DEPS, stage), &deps, &depsPresent)) {
            problem = {L"corrupt", MAP_CHUNK_DEPS};
            failed = i;
            break;
        }
        const wchar_t* list = DepsOrNull(deps);
        const uint32_t dataId = MapChunkId(kind, MAP_CHUNK_DATA, stage);
        unsigned chunkBytes = 0;
        const void* chunk = RiffChunkLock(riff, dataId, &chunkBytes);
        // A list without names counts as absent here, so such a kind is created empty.
        if (!chunk && !list) {
            if (handlers.create) {
                // The size comes from the parameters loaded so far, so the parameters must precede
                // the sized kinds in the list. x from -3072 to 3072 and y from -3072 to 0 give
                // 6144 x 3072.
                const MapDims dims{map->params.x1 - map->params.x0, map->params.y1 - map->params.y0};
                handlers.create(dims, type, stage, progress, map);
            } else {
                // A kind without a create handler is mandatory: it has no empty form to fall back
                // on.
                problem = {L"missing", MAP_CHUNK_DATA};
                failed = i;
                break;
            }
        } else {
            const bool ok = handlers.load(stage, fileName, type, chunk ? chunkBytes : 0, chunk, list, progress, map);
            if (chunk)
                RiffChunkUnlock(riff, dataId);
            if (!ok) {
                problem = {L"corrupt", MAP_CHUNK_DATA};
                failed = i;
                break;
            }
        }
        MapProgressPop(progress);
    }

    if (problem.word) {
        const uint32_t kind = info.kinds[failed].id;
        MapReportChunk(LOG_DIAGNOSTIC, fileName, problem.word, MapGetKindName(kind), stage, problem.chunkType);
        // Undoes only the kinds before the failed one, last first; the failed kind gets no destroy
        // call. With failed = 2 this visits 1, then 0; with failed = 0 it visits none.
        for (uint32_t i = failed; i-- > 0;) {
            if (const MapDestroyProc destroy = MapGetChunkInfo(info.kinds[i].id).destroy)
                destroy(stage, map);
        }
        delete map;
        map = nullptr;
    }
    HandleClose(riff);
    // Only a fully loaded map applies its detail parameters; MapDataDestroy clears them again.
    if (map)
        MapParamsApplyDetail(&map->params);
    return map;
}

MapData* MapDataCreate(uint32_t type, MapDims dims, MapProgress* progress) {
    ASSERT(type < MAP_TYPES);
    MapData* map = NewMap(type);
    const MapTypeInfo& info = MapGetTypeInfo(type);
    const float share = 1.0f / (float)info.kindCount;
    for (uint32_t i = 0; i < info.kindCount; ++i) {
        MapProgressPush(progress, share);
        // A kind without a create handler is skipped, but its share of the progress still counts.
        if (const MapCreateProc create = MapGetChunkInfo(info.kinds[i].id).create)
            create(dims, type, info.stage, progress, map);
        MapProgressPop(progress);
    }
    return map;
}

void MapDataDestroy(MapData* map) {
    ASSERT(map);
    MapParamsClearDetail();
    const MapTypeInfo& info = MapGetTypeInfo(map->type);
    // The reverse of the build order, so a kind is destroyed before those that were built ahead of
    // it. The test decrements first, which keeps the unsigned index from wrapping inside the loop.
    for (uint32_t i = info.kindCount; i-- > 0;) {
        if (const MapDestroyProc destroy = MapGetChunkInfo(info.kinds[i].id).destroy)
            destroy(info.stage, map);
    }
    // The array holds handles, which deleting the map would not close; they go after every kind's
    // destroy handler has run.
    for (unsigned i = 0; i < map->renderModels.Count(); ++i)
        HandleClose(map->renderModels[i]);
    delete map;
}

bool MapDataBloat(const wchar_t* fileName, unsigned bytes, const void* data, uint32_t type, uint32_t stage,
                  MapProgress* progress, TArray<uint8_t>* target, MapBloatNameProc nameProc, void* user) {
    ASSERT_TEXT(type < MAP_TYPES, "mapType < MAP_TYPES");
    ASSERT_TEXT(stage < MAP_STAGES, "mapStage < MAP_STAGES");
    ASSERT_TEXT(type != MAP_TYPE_EDIT || stage == MAP_STAGE_RAW,
                "mapType != MAP_TYPE_EDIT || mapStage == MAP_STAGE_RAW");
    ASSERT_TEXT(fileName, "filename");
    ASSERT_TEXT(bytes, "dataBytes");
    ASSERT(data);
    ASSERT_TEXT(target, "buffer");
    target->SetChunkSize(MAP_BLOAT_GROWTH);
    if (!IsMapRiffType(RiffGetType(bytes, data))) {
        ReportNotRiff(fileName);
        return false;
    }
    HRiff src = RiffOpen(RIFF_OPEN_IN_PLACE, bytes, data);
    ASSERT_TEXT(src, "srcRiff");
    const MapTypeInfo& info = MapGetTypeInfo(type);
    HRiff dst = RiffCreate(info.riffType);
    ASSERT_TEXT(dst, "dstRiff");
    // Each stage is made from the one before it: stage 2 reads the chunks of stage 1. Stage 0 has
    // no predecessor and reads its own.
    const uint32_t srcStage = stage ? stage - 1 : 0;
    const float share = 1.0f / (float)info.kindCount;

    // One state serves all kinds of the pass, so a handler can use what an earlier one left there.
    // The components in it are freed after the loop.
    MapBloatState state = {};
    TArray<wchar_t> deps, names;
    deps.SetChunkSize(MAP_DEPS_GROWTH);
    names.SetChunkSize(MAP_DEPS_GROWTH);
    Problem problem = {};
    uint32_t failedKind = 0;
    for (uint32_t i = 0; i < info.kindCount; ++i) {
        const uint32_t kind = info.kinds[i].id;
        const MapChunkInfo& handlers = MapGetChunkInfo(kind);
        MapProgressPush(progress, share);

        // Both are reset here because a kind flagged as having no dependencies never reaches
        // ReadDeps, and would otherwise see the previous kind's list.
        bool depsPresent = false;
        deps.Truncate(0);
        if (!(info.kinds[i].flags & MAP_KIND_FLAG_NO_DEPS) &&
            !ReadDeps(src, fileName, MapChunkId(kind, MAP_CHUNK_DEPS, srcStage), &deps, &depsPresent)) {
            problem = {L"corrupt", MAP_CHUNK_DEPS};
            failedKind = kind;
            break;
        }
        const uint32_t srcId = MapChunkId(kind, MAP_CHUNK_DATA, srcStage);
        unsigned srcBytes = 0;
        const void* srcData = RiffChunkLock(src, srcId, &srcBytes);
        // Presence decides here, not names: a stored list without names still runs the handler,
        // unlike in the load.
        if (!srcData && !depsPresent) {
            if (handlers.create) {
                // An absent optional kind writes no chunk, so a later load creates it empty. The
                // progress is popped first because continue skips the pop at the end.
                MapProgressPop(progress);
                continue;
            }
            problem = {L"missing", MAP_CHUNK_DATA};
            failedKind = kind;
            break;
        }
        const uint32_t dstId = MapChunkId(kind, MAP_CHUNK_DATA, stage);
        TArray<uint8_t>* out = RiffChunkWriteLock(dst, dstId);
        ASSERT_TEXT(out, "dstBuffer");
        out->SetChunkSize(MAP_BLOAT_GROWTH);
        const wchar_t* list = DepsOrNull(deps);
        const bool ok = handlers.bloat
                            ? handlers.bloat(stage, type, srcData ? srcBytes : 0, srcData, list, &state, progress, out)
                            : true;
        // This also carries over the kinds that have no bloat handler. With only a list stored
        // there are no source bytes to copy.
        if (ok && !out->Count() && srcData)
            MapChunkAppend(out, srcData, srcBytes);
        // Both chunks are unlocked before the result is tested, so a corrupt kind leaves none
        // locked.
        RiffChunkWriteUnlock(dst, dstId);
        if (srcData)
            RiffChunkUnlock(src, srcId);
        if (!ok) {
            problem = {L"corrupt", MAP_CHUNK_DATA};
            failedKind = kind;
            break;
        }
        if (list) {
            names.Truncate(0);
            // Each step passes a name and its terminator: "ab" advances by 3. The empty name at
            // the end stops the walk.
            for (const wchar_t* name = list; *name; name += StrLen(name) + 1) {
                const wchar_t* stored = name;
                wchar_t buffer[MAP_PATH_MAX_CHARS + 1];
                if (nameProc) {
                    // The result need not be the buffer, so the code reads only the returned
                    // pointer. It is copied before the next name reuses the buffer.
                    stored = nameProc(name, MAP_PATH_MAX_CHARS + 1, buffer, user);
                    ASSERT_TEXT(stored, "dst");
                }
                const unsigned length = StrLen(stored);
                ASSERT_TEXT(length && length <= MAP_PATH_MAX_CHARS, "pathValid");
                // Running up to and including length copies the terminator as well.
                for (unsigned c = 0; c <= length; ++c)
                    names.Add(stored[c]);
            }
            // The extra zero is the empty name that closes the list.
            names.Add(0);
            const uint32_t depsId = MapChunkId(kind, MAP_CHUNK_DEPS, stage);
            TArray<uint8_t>* depsOut = RiffChunkWriteLock(dst, depsId);
            ASSERT_TEXT(depsOut, "dstBuffer");
            MapDepsWrite(names.Ptr(), depsOut);
            RiffChunkWriteUnlock(dst, depsId);
        }
        MapProgressPop(progress);
    }

    // The shared components are freed on success and on failure alike; only those that a handler
    // set are non-null.
    if (state.terrain)
        TerrainDestroy(state.terrain);
    if (state.props)
        PropsDestroy(state.props);
    if (state.zones)
        ZonesDestroy(state.zones);
    if (state.collision)
        MapCollisionDestroy(state.collision);
    // The report names the source stage, because the bad or missing chunk was read from there.
    if (problem.word)
        MapReportChunk(LOG_DIAGNOSTIC, fileName, problem.word, MapGetKindName(failedKind), srcStage, problem.chunkType);
    else
        RiffSave(dst, target);
    // The target is filled only by the save on success, which must come before the destination
    // closes; a failed pass adds no bytes to it.
    HandleClose(src);
    HandleClose(dst);
    return !problem.word;
}
