// Ghosts (effect models on their own) before they come: each call is
// recorded ("Ghost g1 ...", "GhostRelease g1") and the ghosts alive are
// kept until released, until their duration has passed on the trigger
// clock (a duration of 0, the model's own sequence, ends at the next
// collection) or until the module shuts down. The stand-in keeps no
// reference of a ghost's model and draws nothing.
#include <limits>
#include <vector>

#include "game/agentview/avcharint.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avint.h"
#include "game/agentview/avstandin.h"

struct AvGhost {
    uint32_t id;
    HModel model;
    double end;
};

namespace {

uint32_t s_avGhostNext;
std::vector<AvGhost*> s_avGhosts;
std::vector<AvGhost*> s_avGhostSpare;

AvGhost* AvGhostNew(HModel model, float duration) {
    const double end = duration == std::numeric_limits<float>::infinity()
                           ? std::numeric_limits<double>::infinity()
                           : AvTriggerGetClock() + (double)duration;
    AvGhost* ghost;
    if (s_avGhostSpare.empty()) {
        ghost = new AvGhost;
    } else {
        ghost = s_avGhostSpare.back();
        s_avGhostSpare.pop_back();
    }
    *ghost = AvGhost{++s_avGhostNext, model, end};
    s_avGhosts.push_back(ghost);
    return ghost;
}

}  // namespace

AvGhost* AvGhostCreateFromModel(HModel model, uint32_t sequence, float duration, const MathVec3& point,
                                uint32_t flags) {
    AvGhost* ghost = AvGhostNew(model, duration);
    AvCharStandInRecord("Ghost g%u 0x%X %g at %.4g %.4g %.4g flags 0x%X", ghost->id, sequence, (double)duration,
                        (double)point.x, (double)point.y, (double)point.z, flags);
    return ghost;
}

AvGhost* AvGhostCreateAtAgent(HModel model, uint32_t sequence, float duration, uint32_t agentId,
                              uint32_t flags) {
    AvGhost* ghost = AvGhostNew(model, duration);
    AvCharStandInRecord("Ghost g%u 0x%X %g on %u flags 0x%X", ghost->id, sequence, (double)duration, agentId,
                        flags);
    return ghost;
}

void AvGhostRelease(AvGhost* ghost) {
    AvCharStandInRecord("GhostRelease g%u", ghost->id);
    for (size_t i = 0; i < s_avGhosts.size(); ++i) {
        if (s_avGhosts[i] == ghost) {
            s_avGhosts[i] = s_avGhosts.back();
            s_avGhosts.pop_back();
            break;
        }
    }
    s_avGhostSpare.push_back(ghost);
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
    return (uint32_t)s_avGhosts.size();
}

void AvGhostCollect(float, TArray<HGrModel>*) {
    AvStandInRecordStep("AvGhostCollect");
    const double now = AvTriggerGetClock();
    for (size_t i = 0; i < s_avGhosts.size();) {
        if (s_avGhosts[i]->end <= now)
            AvGhostRelease(s_avGhosts[i]);
        else
            ++i;
    }
}

void AvGhostShutdown() {
    AvStandInRecordStep("AvGhostShutdown");
    while (!s_avGhosts.empty())
        AvGhostRelease(s_avGhosts.back());
}
