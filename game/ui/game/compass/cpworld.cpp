// The compass's binding to the game: the map, the mission row, the world's
// chunk images, the image loader that hands the pieces DXT1 blocks, the
// graphics layer and the character client's markers and explored ground.
#include <bit>
#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/gr.h"
#include "engine/gr/grimage.h"
#include "engine/map/map.h"
#include "game/agentview/av.h"
#include "game/char/charsrv.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/compass/cp_world.h"
#include "game/ui/game/map/mapwin.h"

namespace {

constexpr uint32_t COMPASS_PREF_NORTH_UP = 92;

const MissionClientData* CompassWorldRow() {
    const uint32_t mapId = MissionCliGetMapId();
    return mapId < MISSIONS ? ConstMissionGet(mapId) : nullptr;
}

bool CompassWorldIsOutpost() {
    return MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
}

void CompassWorldChunkRect(bool outpost, uint32_t out[4]) {
    const MissionClientData* row = CompassWorldRow();
    if (!row) {
        std::memset(out, 0, 4 * sizeof(uint32_t));
        return;
    }
    std::memcpy(out, outpost ? row->rect : row->rectAlt, 4 * sizeof(uint32_t));
}

uint32_t CompassWorldOwnImage() {
    const MissionClientData* row = CompassWorldRow();
    return row ? row->extraFileId : 0;
}

uint32_t CompassWorldChunkFile(uint32_t world, uint32_t cx, uint32_t cy) {
    // The chunk table asserts its grid: ask only inside it.
    if (world >= WORLDS)
        return 0;
    const WorldData* data = ConstWorldGet(world);
    if (cx >= data->chunkCX || cy >= data->chunkCY)
        return 0;
    const wchar_t* path = ConstWorldMapGetChunkFile(world, {cx, cy});
    return path ? ExtractArchiveFileId(path, nullptr) : 0;
}

bool CompassWorldLoadImage(uint32_t fileId, CompassImage* out) {
    wchar_t path[3];
    if (fileId == 0 || !FileIdToPath(fileId, path))
        return false;
    return CompassLoadImagePath(path, out);
}

HGrTexture s_compassWorldTexture;

void CompassWorldTextureCreate(const uint8_t* bits, uint32_t size) {
    const uint32_t dims[2] = {size, size};
    void* level = nullptr;
    void* block = GrImageAlloc(GR_FORMAT_DXT1, dims, 1, &level);
    std::memcpy(level, bits, static_cast<size_t>(size / 4) * (size / 4) * 8);
    HandleCloseSafe(s_compassWorldTexture);
    s_compassWorldTexture = GrTextureCreate(block, GR_FORMAT_DXT1, dims, 1, 16);
    GrImageFree(block);
}

void CompassWorldMarkerFrom(const CharMarkerCopy& in, CompassMarker* out) {
    out->id = in.markerId;
    out->x = std::bit_cast<float>(in.point[0]);
    out->y = std::bit_cast<float>(in.point[1]);
    out->color = in.values[0];
    out->flags = in.values[1];
    out->icon = in.values[2];
}

bool CompassWorldMarkerGet(uint32_t id, CompassMarker* out) {
    CharMarkerCopy copy{};
    if (!CharCliMarkerGet(id, &copy))
        return false;
    CompassWorldMarkerFrom(copy, out);
    return true;
}

bool CompassWorldMarkerEnum(uint32_t* cursor, CompassMarker* out) {
    CharMarkerCopy copy{};
    if (!CharCliMarkerEnum(cursor, &copy))
        return false;
    CompassWorldMarkerFrom(copy, out);
    return true;
}

bool CompassWorldPlayerPosition(MathVec2* out) {
    const uint32_t agent = AvGetPlayerAgent();
    if (agent == 0 || !AvValidate(agent))
        return false;
    MathVec3 p{};
    AvGetPosition(&p, agent);
    *out = {p.x, p.y};
    return true;
}

MathVec2 CompassWorldLookDir() {
    MathVec3 eye{}, target{};
    float fov = 0.0f;
    GmCamGetView(&eye, &target, &fov);
    return {target.x - eye.x, target.y - eye.y};
}

bool CompassWorldNorthUp() {
    return PrefGetFlag(COMPASS_PREF_NORTH_UP) != 0;
}

const CompassWorld s_compassGameWorld = {
    MapGetRect,
    CompassWorldIsOutpost,
    MissionCliGetWorldIndex,
    CompassWorldChunkRect,
    CompassWorldOwnImage,
    CompassWorldChunkFile,
    CompassWorldLoadImage,
    CompassWorldTextureCreate,
    CompassWorldMarkerGet,
    CompassWorldMarkerEnum,
    MapWinIsFullyExplored,
    CharCliGetMapDims,
    CharCliGetExploredMapBits,
    CompassWorldPlayerPosition,
    AvGetPlayerMarker,
    MissionCliIsObserver,
    CompassWorldLookDir,
    CompassWorldNorthUp,
    nullptr,  // pings, paths and dots: not bound to the game yet
};

}  // namespace

const CompassWorld* CompassGameWorld() {
    return &s_compassGameWorld;
}

HGrTexture CompassGameWorldTexture() {
    return s_compassWorldTexture;
}
