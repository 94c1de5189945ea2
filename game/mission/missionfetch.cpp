// The mission-version exchange: message 414 names each mission's current
// version; missions whose stored content is older are fetched one by one
// (145), and once none is left the server hears which are current (144).
#include "base/rtl/log.h"
#include "game/mission/missioncli_int.h"

void IMissionOnVersions(MissionCliContext* ctx, uint32_t count, const uint32_t (*pairs)[2]) {
    MissionStore* store = &ctx->store;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t mission = pairs[k][0];
        const uint32_t version = pairs[k][1];
        MissionStoreLoad(store);
        if (store->values[mission] == version) {
            MissionStoreSetValue(store, mission, version);
        } else if (ctx->fetchQueue.size() < MISSION_FETCH_QUEUE_MAX) {
            ctx->fetchQueue.push_back(mission);
        } else {
            IMissionDrop(414, "fetch queue below MISSION_FETCH_QUEUE_MAX (mission skipped)");
        }
    }
    MissionStoreSave(store);
    MissionCliContinueMissionFetch();
}

void MissionCliContinueMissionFetch() {
    MissionCliContext* ctx = IMissionCliGetContext();
    MissionStoreLoad(&ctx->store);
    if (ctx->fetchQueue.empty()) {
        MissionCliSendMissionMask(MISSION_MASK_BYTES, ctx->store.mask);
        return;
    }
    const uint32_t mission = ctx->fetchQueue.front();
    ctx->fetchQueue.pop_front();
    MissionCliSendMissionRequest(mission);
}
