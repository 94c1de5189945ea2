// The mission-version exchange: message 414 names each mission's current
// version; missions whose stored content is older are fetched one by one
// (145), and once none is left the server hears which are current (144).
#include "game/mission/missioncli_int.h"

void IMissionOnVersions(MissionCliContext* ctx, uint32_t count, const uint32_t (*pairs)[2]) {
    MissionStore* store = &ctx->store;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t mission = pairs[k][0];
        const uint32_t version = pairs[k][1];
        MissionStoreLoad(store);
        if (store->values[mission] == version) {
            MissionStoreSetValue(store, mission, version);
        } else if (!(ctx->fetchQueued[mission / 8] & (1u << (mission % 8)))) {
            // A mission named again while queued is fetched once: the queue
            // holds each mission at most once.
            ctx->fetchQueued[mission / 8] |= (uint8_t)(1u << (mission % 8));
            ctx->fetchQueue.push_back(mission);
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
    ctx->fetchQueued[mission / 8] &= (uint8_t)~(1u << (mission % 8));
    MissionCliSendMissionRequest(mission);
}
