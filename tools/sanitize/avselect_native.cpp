// This build has no agent views, so nothing can be selected: the character
// client's selection messages and queries find nobody.
#include "game/agentview/av.h"

uint32_t AvGetSelectedAgent() {
    return 0;
}

void AvSetSelectedAgent(uint32_t) {}
