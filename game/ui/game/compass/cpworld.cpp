// The compass's binding to the game: the map, the mission row, the world's
// chunk images, the image loader that hands the pieces DXT1 blocks, the
// graphics layer, the character client's markers and explored ground, and
// what the pings, drawn paths, dots and quest pointer ask: the agent view,
// the party's drawings, the sounds and the quest marker effect.
#include <bit>
#include <cstring>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/agent/agent.h"
#include "engine/frame/frame.h"
#include "engine/sound/snd.h"
#include "engine/gr/gr.h"
#include "engine/gr/grimage.h"
#include "engine/map/map.h"
#include "game/agentview/av.h"
#include "game/char/charcmd.h"
#include "game/char/charhero.h"
#include "game/char/charsrv.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/compass/compass.h"
#include "game/ui/game/compass/cp_world.h"
#include "game/ui/game/map/mapwin.h"
#include "game/ui/uiapi.h"

namespace {

constexpr uint32_t COMPASS_PREF_NORTH_UP = 92;

// Gives null when the map id lies outside the mission table, so the callers here supply zeros
// instead of reading a row.
const MissionClientData* CompassWorldRow() {
    const uint32_t mapId = MissionCliGetMapId();
    return mapId < MISSIONS ? ConstMissionGet(mapId) : nullptr;
}

bool CompassWorldIsOutpost() {
    return MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
}

// Without a row the rectangle is all zeros, so out is filled in either case. Otherwise the outpost
// flag picks which of the row's two rectangles is copied.
void CompassWorldChunkRect(bool outpost, uint32_t out[4]) {
    const MissionClientData* row = CompassWorldRow();
    if (!row) {
        std::memset(out, 0, 4 * sizeof(uint32_t));
        return;
    }
    std::memcpy(out, outpost ? row->rect : row->rectAlt, 4 * sizeof(uint32_t));
}

// A file id of 0 stands for no image, and CompassWorldLoadImage turns it away.
uint32_t CompassWorldOwnImage() {
    const MissionClientData* row = CompassWorldRow();
    return row ? row->extraFileId : 0;
}

uint32_t CompassWorldChunkFile(uint32_t world, uint32_t cx, uint32_t cy) {
    // The chunk table asserts its grid: ask only inside it.
    if (world >= WORLDS)
        return 0;
    const WorldData* data = ConstWorldGet(world);
    // The indices are unsigned, so a caller that steps below 0 wraps to a huge value and is caught
    // by this same upper bound.
    if (cx >= data->chunkCX || cy >= data->chunkCY)
        return 0;
    const wchar_t* path = ConstWorldMapGetChunkFile(world, {cx, cy});
    return path ? ExtractArchiveFileId(path, nullptr) : 0;
}

// Returns false for id 0 or an id that yields no path, before the loader is reached; in those
// cases out is left untouched.
bool CompassWorldLoadImage(uint32_t fileId, CompassImage* out) {
    wchar_t path[3];
    if (fileId == 0 || !FileIdToPath(fileId, path))
        return false;
    return CompassLoadImagePath(path, out);
}

// The one texture this binding holds. Creating another replaces it, and CompassGameWorldTexture
// lends it out.
HGrTexture s_compassWorldTexture;

// Expects size to be a multiple of 4, because DXT1 stores 4 x 4 pixel blocks of 8 bytes each. A
// side of 256 gives 64 * 64 * 8 = 32768 bytes, which bits must supply in full.
void CompassWorldTextureCreate(const uint8_t* bits, uint32_t size) {
    const uint32_t dims[2] = {size, size};
    void* level = nullptr;
    void* block = GrImageAlloc(GR_FORMAT_DXT1, dims, 1, &level);
    std::memcpy(level, bits, static_cast<size_t>(size / 4) * (size / 4) * 8);
    // The old handle has to be closed before the variable is overwritten, or it would be lost. On
    // the first call it is still null.
    HandleCloseSafe(s_compassWorldTexture);
    s_compassWorldTexture = GrTextureCreate(block, GR_FORMAT_DXT1, dims, 1, 16);
    GrImageFree(block);
}

// The point arrives as raw words holding float bits, so they are reinterpreted, not converted: the
// word 0x3F800000 means 1.0, while a numeric conversion would give 1065353216.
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

// The cursor belongs to the caller and carries the place in the list between calls, so it must be
// passed back unchanged. False ends the walk and leaves out untouched.
bool CompassWorldMarkerEnum(uint32_t* cursor, CompassMarker* out) {
    CharMarkerCopy copy{};
    if (!CharCliMarkerEnum(cursor, &copy))
        return false;
    CompassWorldMarkerFrom(copy, out);
    return true;
}

// The agent is validated before its position is read, and height is dropped because the compass is
// flat. On false, out keeps its old value.
bool CompassWorldPlayerPosition(MathVec2* out) {
    const uint32_t agent = AvGetPlayerAgent();
    if (agent == 0 || !AvValidate(agent))
        return false;
    MathVec3 p{};
    AvGetPosition(&p, agent);
    *out = {p.x, p.y};
    return true;
}

// The camera's direction on the ground plane, not normalised: its length shrinks as the view tilts
// down and is 0 when looking straight down. A caller that needs a unit vector must scale it and
// allow for that case.
MathVec2 CompassWorldLookDir() {
    MathVec3 eye{}, target{};
    float fov = 0.0f;
    GmCamGetView(&eye, &target, &fov);
    return {target.x - eye.x, target.y - eye.y};
}

bool CompassWorldNorthUp() {
    return PrefGetFlag(COMPASS_PREF_NORTH_UP) != 0;
}

// ---------------------------------------------------------------------------
// Pings and hero flag marks.

constexpr uint32_t COMPASS_WORLD_PING_SOUND = 63533;
constexpr uint32_t COMPASS_WORLD_FLAG_SOUND = 50466;
constexpr uint32_t COMPASS_WORLD_EFFECT_SOUND = 122702;

bool CompassWorldAgentValid(uint32_t agent) {
    return agent != 0 && AvValidate(agent);
}

// Makes no check of its own, so a caller should first ask CompassWorldAgentValid, which also
// rejects agent 0.
void CompassWorldAgentPosition(uint32_t agent, MathVec2* out) {
    MathVec3 p{};
    AvGetPosition(&p, agent);
    *out = {p.x, p.y};
}

// The frame id is tested first because there may be no compass at all, which counts as not
// visible.
bool CompassWorldVisible() {
    const uint32_t frame = CompassFrame();
    return frame != 0 && FrameIsVisible(frame);
}

void CompassWorldUiSound(uint32_t fileId) {
    wchar_t path[3];
    if (FileIdToPath(fileId, path))
        UiPlaySound(path, false);
}

// The ping's sound plays to its end: a ping that ends early leaves it be.
void CompassWorldPingSound() {
    wchar_t path[3];
    if (FileIdToPath(COMPASS_WORLD_PING_SOUND, path))
        SndPlay(path, SND_FLAG_NO_HANDLE);
}

void CompassWorldFlagSound() {
    CompassWorldUiSound(COMPASS_WORLD_FLAG_SOUND);
}

// Packs the loose coordinates and plane into the point structure that AvFlagSet takes by pointer.
void CompassWorldFlagSet(uint32_t flag, float x, float y, uint32_t plane) {
    const AvMapPoint p = {x, y, plane};
    AvFlagSet(flag, &p);
}

// The hero's place in the hero list (1-7), 0 past the seventh or not there.
uint32_t CompassWorldHeroIndex(uint32_t agent) {
    // The index is simply the place in enumeration order, counted from 1: the third hero listed
    // gives 3. The loop stops at the first match or at the end of the list, so 0 is free to mean
    // no hero.
    uint32_t cursor = 0;
    for (uint32_t n = 1; n < COMPASS_FLAGS; ++n) {
        const HeroAgent* hero = HeroAgentEnum(&cursor);
        if (!hero)
            return 0;
        if (hero->agent == agent)
            return n;
    }
    return 0;
}

const CompassPingWorld s_compassWorldPings = {
    CompassWorldAgentValid, CompassWorldAgentPosition, CompassWorldVisible, CompassWorldPingSound,
    CompassWorldFlagSound,  CompassWorldFlagSet,       AvFlagClear,         CompassWorldHeroIndex,
};

// ---------------------------------------------------------------------------
// Drawn paths: the knots go to the party through the character client.

void CompassWorldSend(uint32_t pathId, uint32_t count, const CompassKnot* knots) {
    CharMsgKnot out[COMPASS_KNOTS_PER_MESSAGE];
    // The buffer on the stack holds one message's worth, so a larger count is cut here and the
    // knots beyond it are dropped. A caller with more to send must split them over several calls.
    if (count > COMPASS_KNOTS_PER_MESSAGE)
        count = COMPASS_KNOTS_PER_MESSAGE;
    for (uint32_t i = 0; i < count; ++i)
        out[i] = {knots[i].x, knots[i].y};
    CharCliCompassDraw(pathId, count, out);
}

// Without the compass's pings (never, once it has painted) a click marks
// nothing.
void CompassWorldPathPing(MathVec2, uint32_t) {}

// Filled by position, so the entries must keep the order of the fields in CompassPathWorld.
const CompassPathWorld s_compassWorldPaths = {TimeGetCurrentMs, CompassWorldSend, CompassWorldPathPing};

// ---------------------------------------------------------------------------
// Agent dots, the ring, the arrow and the quest pointer.

void CompassWorldCollect(uint32_t mask, std::vector<uint32_t>* agents) {
    // Appends to agents without clearing it; CompassTarget::Update empties its list before each
    // query so that groups do not run together.
    TArray<uint32_t> found;
    AvCollectAgents(mask, &found);
    for (unsigned i = 0; i < found.Count(); ++i)
        agents->push_back(found[i]);
}

// A false result makes CompassTarget::Update skip the dot, which covers an agent that was
// collected but is no longer valid.
bool CompassWorldAgentAt(uint32_t agent, MathVec2* out) {
    if (agent == 0 || !AgentIsValid(agent))
        return false;
    *out = AgentGetPosition(agent);
    return true;
}

// The first word of the character data is the colour. CompassTarget::Update asks for it only after
// the agent's position was found.
uint32_t CompassWorldAgentColor(uint32_t agent) {
    AvCharData data{};
    return AvGetCharData(&data, agent, 0)->words[0];
}

// The arrival effect: made again under the compass, with its sound.
void CompassWorldStartEffect() {
    // The effect is a child of the compass frame, so without a compass there is neither burst nor
    // sound.
    const uint32_t compass = CompassFrame();
    if (compass == 0)
        return;
    // The effect uses child id 0 of the compass. A burst still running is destroyed first, so a
    // quick second arrival starts over instead of sharing the id.
    if (const uint32_t old = FrameGetChild(compass, 0))
        FrameDestroy(old);
    // CompassQuestEffectProc reads the size through this pointer during creation; the cast only
    // satisfies the untyped parameter, and the value is not written.
    static const float size = COMPASS_QUEST_EFFECT_SIZE;
    const uint32_t effect =
        FrameCreate(compass, 0, 0, CompassQuestEffectProc, const_cast<float*>(&size), nullptr);
    // If creation fails the function leaves before the sound, so the two come together or not at
    // all.
    if (effect == 0)
        return;
    FrameSetLayer(effect, 1);
    // The frame is as wide as the effect's size value, and the layout that follows gives the
    // effect the client size it centres on.
    FrameSetSize(effect, {COMPASS_QUEST_EFFECT_SIZE, COMPASS_QUEST_EFFECT_SIZE});
    CompassWorldUiSound(COMPASS_WORLD_EFFECT_SOUND);
}

bool CompassWorldActiveQuest(uint32_t* quest) {
    // The call also fills in the quest's point and map. Only the id and the success flag are
    // wanted here, so both are discarded.
    uint32_t point[4] = {};
    uint32_t map = 0;
    return CharCliQuestGetActive(quest, point, &map);
}

// Filled by position. Several neighbours share a signature, such as the player and target queries
// or the observer and north-up flags, so swapping two would still compile and quietly change the
// ring or the arrow.
const CompassTargetWorld s_compassWorldTarget = {
    CompassWorldCollect,  CompassWorldAgentAt, CompassWorldAgentColor,  AvGetPlayerAgent,       AvGetTarget,
    MissionCliIsObserver, CompassWorldNorthUp, CompassWorldStartEffect, CompassWorldActiveQuest,
};

// Holds only the addresses of the three tables above, which are static and so remain valid for the
// whole run.
const CompassPieceWorlds s_compassWorldPieces = {&s_compassWorldPings, &s_compassWorldPaths, &s_compassWorldTarget};

// The whole binding in the field order of CompassWorld. Engine functions whose signatures already
// fit are entered directly; the wrappers above exist where a check, a conversion or a default is
// needed.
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
    &s_compassWorldPieces,
};

}  // namespace

// Returns the same constant table on each call, so callers may keep the pointer and must not free
// it.
const CompassWorld* CompassGameWorld() {
    return &s_compassGameWorld;
}

// Lends the handle without giving up ownership: it is null before the first texture is made, and
// the next CompassWorldTextureCreate closes it. Ask again after each rebuild instead of storing
// it.
HGrTexture CompassGameWorldTexture() {
    return s_compassWorldTexture;
}
