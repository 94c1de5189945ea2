// Ghosts (effect models on their own) before they come. A ghost of a loaded
// model is recorded in the character views' stand-in record ("Ghost g1 ...",
// "GhostRelease g1"); a ghost of a model file in the ghost calls
// ("GhostCreate 254695 0 1 2 3 inf 2", "GhostRelease 254695"). The ghosts
// alive are kept until released, until their duration has passed on the
// trigger clock (a duration of 0, the model's own sequence, ends at the next
// collection; a ghost ending by itself calls its end callback first), until
// a test ends them, or until the module shuts down. The stand-in keeps no
// reference of a ghost's model and draws nothing.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/agentview/avcharint.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avint.h"
#include "game/agentview/avstandin.h"

struct AvGhost {
    uint32_t id;
    HModel model;
    bool byFile;  // made from a model file (else from a loaded model)
    uint32_t modelFile;
    double end;
    AvGhostEndCallback endCallback;
};

namespace {

constexpr size_t GHOST_CALLS_KEPT = 4096;

uint32_t s_avGhostNext;
std::vector<AvGhost*> s_avGhosts;  // oldest first
std::vector<AvGhost*> s_avGhostSpare;
std::vector<std::string> s_ghostCalls;

void RecordGhost(const std::string& line) {
    LogMsgA(LOG_VERBOSE, "Stand-in: Av%s", line.c_str());
    if (s_ghostCalls.size() < GHOST_CALLS_KEPT)
        s_ghostCalls.push_back(line);
}

std::string GhostFlt(float value) {
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char text[32];
    std::snprintf(text, sizeof(text), "%g", (double)value);
    return text;
}

AvGhost* AvGhostNew(HModel model, bool byFile, uint32_t modelFile, float duration) {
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
    *ghost = AvGhost{++s_avGhostNext, model, byFile, modelFile, end, nullptr};
    s_avGhosts.push_back(ghost);
    return ghost;
}

std::vector<AvGhost*>::iterator FindGhost(const AvGhost* ghost) {
    for (auto it = s_avGhosts.begin(); it != s_avGhosts.end(); ++it)
        if (*it == ghost)
            return it;
    return s_avGhosts.end();
}

}  // namespace

AvGhost* AvGhostCreateFromModel(HModel model, uint32_t sequence, float duration, const MathVec3& point,
                                uint32_t flags) {
    AvGhost* ghost = AvGhostNew(model, false, 0, duration);
    AvCharStandInRecord("Ghost g%u 0x%X %g at %.4g %.4g %.4g flags 0x%X", ghost->id, sequence, (double)duration,
                        (double)point.x, (double)point.y, (double)point.z, flags);
    return ghost;
}

AvGhost* AvGhostCreateAtAgent(HModel model, uint32_t sequence, float duration, uint32_t agentId,
                              uint32_t flags) {
    AvGhost* ghost = AvGhostNew(model, false, 0, duration);
    AvCharStandInRecord("Ghost g%u 0x%X %g on %u flags 0x%X", ghost->id, sequence, (double)duration, agentId,
                        flags);
    return ghost;
}

AvGhost* AvGhostCreate(uint32_t modelFile, uint32_t sequence, float duration, const MathVec3& point, uint32_t flags) {
    RecordGhost("GhostCreate " + std::to_string(modelFile) + " " + std::to_string(sequence) + " " +
                GhostFlt(point.x) + " " + GhostFlt(point.y) + " " + GhostFlt(point.z) + " " + GhostFlt(duration) +
                " " + std::to_string(flags));
    return AvGhostNew(nullptr, true, modelFile, duration);
}

void AvGhostRelease(AvGhost* ghost) {
    const auto it = FindGhost(ghost);
    ASSERT(it != s_avGhosts.end());
    if (ghost->byFile)
        RecordGhost("GhostRelease " + std::to_string(ghost->modelFile));
    else
        AvCharStandInRecord("GhostRelease g%u", ghost->id);
    s_avGhosts.erase(it);
    s_avGhostSpare.push_back(ghost);
}

void AvGhostSetEndCallback(AvGhost* ghost, AvGhostEndCallback callback) {
    ghost->endCallback = callback;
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
        AvGhost* ghost = s_avGhosts[i];
        if (ghost->end <= now) {
            if (ghost->endCallback)
                ghost->endCallback(ghost);
            AvGhostRelease(ghost);
        } else {
            ++i;
        }
    }
}

void AvGhostShutdown() {
    AvStandInRecordStep("AvGhostShutdown");
    while (!s_avGhosts.empty())
        AvGhostRelease(s_avGhosts.back());
}

const std::vector<std::string>& AvStandInGhostCalls() {
    return s_ghostCalls;
}

void AvStandInResetGhostCalls() {
    s_ghostCalls.clear();
}

size_t AvStandInGhostCount() {
    return s_avGhosts.size();
}

AvGhost* AvStandInLastGhost(size_t back) {
    ASSERT(back < s_avGhosts.size());
    return s_avGhosts[s_avGhosts.size() - 1 - back];
}

void AvStandInEndGhost(AvGhost* ghost) {
    ASSERT(FindGhost(ghost) != s_avGhosts.end());
    if (ghost->endCallback)
        ghost->endCallback(ghost);
    AvGhostRelease(ghost);
}
