// The character views' states before they exist: one scripted agent's for
// tests; none otherwise.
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

void AvStandInSetCharState(uint32_t target, uint32_t comboState, uint32_t flags) {
    s_avStandInTarget = {target, comboState, flags};
}

uint32_t AvGetCharComboState(uint32_t agentId) {
    return agentId && agentId == s_avStandInTarget.agentId ? s_avStandInTarget.comboState : 0;
}

uint32_t AvGetCharFlags(uint32_t agentId) {
    return agentId && agentId == s_avStandInTarget.agentId ? s_avStandInTarget.flags : 0;
}
