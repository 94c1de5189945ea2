// The target and the character views' states before the agent views exist:
// one scripted target for tests; no target otherwise.
#include "game/agentview/av.h"
#include "game/agentview/avstandin.h"

namespace {

struct AvStandInTarget {
    uint32_t agentId;
    uint32_t comboState;
    uint32_t flags;
};
AvStandInTarget s_avStandInTarget;

}  // namespace

void AvStandInSetTarget(uint32_t target, uint32_t comboState, uint32_t flags) {
    s_avStandInTarget = {target, comboState, flags};
}

uint32_t AvGetTarget() {
    return s_avStandInTarget.agentId;
}

uint32_t AvGetCharComboState(uint32_t agentId) {
    return agentId && agentId == s_avStandInTarget.agentId ? s_avStandInTarget.comboState : 0;
}

uint32_t AvGetCharFlags(uint32_t agentId) {
    return agentId && agentId == s_avStandInTarget.agentId ? s_avStandInTarget.flags : 0;
}
