// Map manifests: the two phases' id lists, the download of one manifest at a
// time by priority, and its completion.
#include "game/mission/missionmanifest.h"

#include <algorithm>

#include "base/rtl/hooktable.h"
#include "base/rtl/log.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli_int.h"

namespace {

// One row per manifest type, indexed by the type field of message 406. The flags go unchanged to
// requestFiles, a larger priority number wins over a smaller one, and whenIdle is read only when
// deferred is set, because only then is deferCall made.
struct ManifestType {
    uint32_t flags;
    uint32_t priority;
    bool deferred;
    bool whenIdle;
};
// Priorities by index are 3, 2, 3 and 1. A running type 3 is therefore cancelled by any other
// type, while a type 1 arriving during a type 0 is dropped. Type 2 is the one row that schedules
// no completion.
constexpr ManifestType TYPES[MANIFEST_TYPES] = {
    {0x3, 3, true, true},
    {0x11, 2, true, true},
    {0x1, 3, false, true},
    {0x9, 1, true, false},
};
// Files the loading screen must not wait for: dropped while it is up.
constexpr uint32_t FLAG_NOT_WHILE_LOADING = 0x8;

MissionManifestServices s_missionManifestServices;
bool s_missionManifestServicesSet;

const MissionManifestServices& ManifestServices() {
    // The defaults are copied in on first use, so a table installed earlier through
    // MissionSetManifestServices is not overwritten.
    if (!s_missionManifestServicesSet) {
        s_missionManifestServices = *IMissionDefaultManifestServices();
        s_missionManifestServicesSet = true;
    }
    return s_missionManifestServices;
}

// Whatever ends a manifest (started or dropped) ends its data: later data
// waits for the next phase message.
void FreePhases(MissionDownload* d) {
    // With the phase gone, message 405 is refused until a 407 names a phase again.
    d->phase = MANIFEST_PHASE_NONE;
    d->phaseData[0].clear();
    // clear() keeps the capacity, and each list may have grown to MISSION_MANIFEST_DATA_MAX, so
    // the memory is asked back as well.
    d->phaseData[0].shrink_to_fit();
    d->phaseData[1].clear();
    d->phaseData[1].shrink_to_fit();
}

void Idle(MissionDownload* d) {
    // MANIFEST_TYPES is the mark OnStart tests for "nothing running", and MISSIONS fails the map
    // range tests in the completion.
    d->type = MANIFEST_TYPES;
    d->map = MISSIONS;
    d->value = 0;
}

void CancelRunning(MissionDownload* d) {
    // The completion is scheduled by function, not by manifest. Left pending, it would run later
    // against whatever manifest is recorded by then and finish that one early.
    ManifestServices().deferCancel(IMissionManifestComplete);
    ManifestServices().cancelAll();
    Idle(d);
}

int Drop(MissionDownload* d, uint32_t id, const char* rule) {
    FreePhases(d);
    return IMissionDrop(id, rule);
}

int OnStart(MissionCliContext* ctx, uint32_t type, uint32_t map, uint32_t value) {
    MissionDownload* d = &ctx->download;
    if (ctx->mapId == MISSION_CLI_NO_MAP)
        return Drop(d, 406, "context->map != MISSION_MAPS");
    if (type >= MANIFEST_TYPES)
        return Drop(d, 406, "type < MANIFEST_TYPES");
    const ManifestType& row = TYPES[type];
    // Of the four rows only type 3 (0x9) carries bit 0x8. The message still counts as handled;
    // just its data is discarded.
    if ((row.flags & FLAG_NOT_WHILE_LOADING) && ManifestServices().loadingActive()) {
        FreePhases(d);
        return 1;
    }
    // Equal priorities take neither branch: the earlier files stay requested and the new manifest
    // takes over the record below. With a type 0 running (3), a type 3 (1) is dropped and another
    // type 0 goes on.
    if (d->type != MANIFEST_TYPES) {
        const uint32_t running = TYPES[d->type].priority;
        if (running < row.priority) {
            CancelRunning(d);
        } else if (running > row.priority) {
            FreePhases(d);
            return 1;
        }
    }
    std::vector<uint32_t> files, composites;
    // Phase 1 holds plain file ids and phase 0 composite ids, which are expanded into files
    // further down. Both lists are decoded before the download record is written.
    if (!MissionManifestDecode((uint32_t)d->phaseData[1].size(), d->phaseData[1].data(), &files) ||
        !MissionManifestDecode((uint32_t)d->phaseData[0].size(), d->phaseData[0].data(), &composites))
        return Drop(d, 406, "manifest data ends inside a field");
    if (type == 0 && ctx->map == MISSION_CLI_MAP_OUTPOST) {
        // The first call, without a buffer, only asks for the count; the second fills the space.
        // With 10 files present, a count of 5 and 3 delivered, the list grows to 15 and is cut
        // back to 13. The min keeps a larger second answer from extending it past what was filled.
        const uint32_t all = ManifestServices().compositeAllFiles(nullptr, 0);
        const size_t at = files.size();
        files.resize(at + all);
        files.resize(at + std::min(all, ManifestServices().compositeAllFiles(files.data() + at, all)));
    }
    if (!composites.empty()) {
        const uint32_t count = (uint32_t)composites.size();
        const uint32_t need = ManifestServices().compositeFiles(count, composites.data(), nullptr, 0);
        const size_t at = files.size();
        files.resize(at + need);
        files.resize(at + std::min(need, ManifestServices().compositeFiles(count, composites.data(), files.data() + at, need)));
    }
    // The set must be built first, since binary_search needs it filled and sorted. Matches are
    // kept in the context because the UI hears of them only at completion.
    if (type != 2 && ctx->map == MISSION_CLI_MAP_GAME) {
        MissionCliBuildSkillFileSet();
        for (uint32_t file : files)
            if (std::binary_search(d->skillFileSet.begin(), d->skillFileSet.end(), file))
                d->foundSkillFiles.push_back(file);
    }
    d->value = value;
    d->map = map;
    d->phase = MANIFEST_PHASE_NONE;
    d->type = type;
    // The ids now live in the local vector, so the raw phase data can go before the request is
    // made.
    FreePhases(d);
    ManifestServices().requestFiles((uint32_t)files.size(), files.data(), row.flags);
    if (row.deferred) {
        ManifestServices().deferCall(IMissionManifestComplete, row.whenIdle);
    } else {
        // Nothing will complete this manifest: it must not stay recorded as
        // the running one, or manifests of lower priority would be dropped
        // for the rest of the connection.
        Idle(d);
    }
    return 1;
}

}  // namespace

void MissionSetManifestServices(const MissionManifestServices* services) {
    // Each call starts again from the defaults, so slots replaced by an earlier call do not
    // linger.
    s_missionManifestServices = *IMissionDefaultManifestServices();
    s_missionManifestServicesSet = true;
    if (!services)
        return;
    HookTableOverlay(&s_missionManifestServices, *services);
}

void IMissionManifestForget(MissionDownload* download) {
    // Unlike CancelRunning, this leaves requested files and a scheduled completion alone and
    // clears just the record.
    FreePhases(download);
    Idle(download);
}

void MissionCliManifestReset() {
    MissionCliContext* ctx = IMissionCliGetContext();
    CancelRunning(&ctx->download);
    // The store is saved before the reset, which would otherwise discard values not yet written.
    MissionStoreSave(&ctx->store);
    MissionStoreReset(&ctx->store);
}

void MissionCliBuildSkillFileSet() {
    MissionDownload* d = &IMissionCliGetContext()->download;
    // A filled set doubles as the "already built" mark, so later manifests of the same context
    // skip the table walk.
    if (!d->skillFileSet.empty())
        return;
    d->skillFileSet.reserve(2 * CONST_SKILLS);
    for (uint32_t skill = 0; skill < CONST_SKILLS; ++skill) {
        const SkillData* row = ConstSkillGet(skill);
        // An icon id of 0 means the skill has none and must not enter the set, or a file id 0
        // would match.
        if (row->icon)
            d->skillFileSet.push_back(row->icon);
        if (row->iconAlt)
            d->skillFileSet.push_back(row->iconAlt);
    }
    std::sort(d->skillFileSet.begin(), d->skillFileSet.end());
}

int IMissionOnManifest(uint32_t id, const void* message) {
    MissionCliContext* ctx = IMissionCliGetContext();
    MissionDownload* d = &ctx->download;
    CMissionReader in(message);
    switch (id) {
    case 407: {
        const uint32_t phase = in.Word();
        // The phase indexes the two-element phaseData, so anything above 1 is refused before use.
        if (phase > 1)
            return IMissionDrop(407, "Invalid manifest phase");
        // A 407 restarts its own list only; what the other phase has gathered stays until 406.
        d->phaseData[phase].clear();
        d->phase = phase;
        return 1;
    }
    case 405: {
        if (d->phase == MANIFEST_PHASE_NONE)
            return IMissionDrop(405, "context->download.phase != MANIFEST_PHASE_NONE");
        // The count is limited to the 1024 bytes the message description allows for the block read
        // next.
        const uint32_t bytes = std::min<uint32_t>(in.Word(), 1024);
        const uint8_t* data = in.Block(1024);
        std::vector<uint8_t>& into = d->phaseData[d->phase];
        // The limit of 1048576 bytes equals 1024 full messages for one phase. Going over it
        // discards both phases, so a truncated list is not started by a later 406.
        if (into.size() + bytes > MISSION_MANIFEST_DATA_MAX) {
            return Drop(d, 405, "manifest data within MISSION_MANIFEST_DATA_MAX");
        }
        into.insert(into.end(), data, data + bytes);
        return 1;
    }
    case 406: {
        const uint32_t type = in.Word();
        const uint32_t map = in.Word();
        const uint32_t value = in.Word();
        return OnStart(ctx, type, map, value);
    }
    default:
        return 1;
    }
}

// Acts on the recorded type: type 3 stores the mission's value and continues the fetch, type 0
// reports to the UI and the server, and any other type just returns to idle.
uint32_t IMissionManifestComplete() {
    MissionCliContext* ctx = IMissionCliGetContext();
    MissionDownload* d = &ctx->download;
    if (d->type == 3 && d->map < MISSIONS) {
        MissionStoreSetValue(&ctx->store, d->map, d->value);
        MissionStoreSave(&ctx->store);
        MissionCliContinueMissionFetch();
    } else if (d->type == 0) {
        if (ctx->map == MISSION_CLI_MAP_GAME && d->map < MISSIONS) {
            MissionStoreSetValue(&ctx->store, d->map, d->value);
            MissionStoreSave(&ctx->store);
            if (!d->foundSkillFiles.empty()) {
                // The record points into foundSkillFiles, so the vector may be cleared only after
                // the post.
                MissionSkillFiles files = {(uint32_t)d->foundSkillFiles.size(), d->foundSkillFiles.data()};
                IMissionPost(MISSION_MSG_SKILL_FILES, &files);
                d->foundSkillFiles.clear();
            }
        }
        // Type 0 is acknowledged on every map kind, outposts included; the map test above covers
        // just the store and the UI message.
        MissionCliSendManifestDone();
    }
    // This comes last because the branches above still read type, map and value.
    Idle(d);
    return 0;
}
