// Ghosts (effect models on their own) before they come: each call is
// recorded ("Ghost g1 ...", "GhostRelease g1") and the ghosts alive are
// counted. The stand-in keeps no reference of a ghost's model.
#include <vector>

#include "base/rtl/log.h"
#include "game/agentview/avcharint.h"

struct AvGhost {
    uint32_t id;
    HModel model;
};

namespace {

uint32_t s_avGhostNext;
uint32_t s_avGhostAlive;

AvGhost* AvGhostNew(HModel model) {
    AvGhost* ghost = new AvGhost{++s_avGhostNext, model};
    ++s_avGhostAlive;
    return ghost;
}

}  // namespace

AvGhost* AvGhostCreateFromModel(HModel model, uint32_t sequence, float duration, const MathVec3& point,
                                uint32_t flags) {
    AvGhost* ghost = AvGhostNew(model);
    AvCharStandInRecord("Ghost g%u 0x%X %g at %.4g %.4g %.4g flags 0x%X", ghost->id, sequence, (double)duration,
                        (double)point.x, (double)point.y, (double)point.z, flags);
    return ghost;
}

AvGhost* AvGhostCreateAtAgent(HModel model, uint32_t sequence, float duration, uint32_t agentId,
                              uint32_t flags) {
    AvGhost* ghost = AvGhostNew(model);
    AvCharStandInRecord("Ghost g%u 0x%X %g on %u flags 0x%X", ghost->id, sequence, (double)duration, agentId,
                        flags);
    return ghost;
}

void AvGhostRelease(AvGhost* ghost) {
    AvCharStandInRecord("GhostRelease g%u", ghost->id);
    --s_avGhostAlive;
    delete ghost;
}

void AvGhostFollowAgent(AvGhost* ghost, uint32_t agentId) {
    AvCharStandInRecord("GhostFollow g%u %u", ghost->id, agentId);
}

void AvGhostSetBeamTarget(AvGhost* ghost, uint32_t agentId) {
    AvCharStandInRecord("GhostBeam g%u %u", ghost->id, agentId);
}

void AvGhostSetFaceTarget(AvGhost* ghost, uint32_t agentId) {
    AvCharStandInRecord("GhostFace g%u %u", ghost->id, agentId);
}

void AvGhostSetFacing(AvGhost* ghost, const MathVec2& direction) {
    AvCharStandInRecord("GhostFacing g%u %.3g %.3g", ghost->id, (double)direction.x, (double)direction.y);
}

void AvGhostSetScale(AvGhost* ghost, float scale) {
    AvCharStandInRecord("GhostScale g%u %.4g", ghost->id, (double)scale);
}

void AvGhostSetParam(AvGhost* ghost, uint32_t parameter) {
    AvCharStandInRecord("GhostParam g%u %u", ghost->id, parameter);
}

uint32_t AvGhostCount() {
    return s_avGhostAlive;
}
