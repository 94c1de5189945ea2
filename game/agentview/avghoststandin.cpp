// The ghosts before they come: a ghost is a record of its model file, point,
// duration and flags that draws nothing; each create and release is recorded
// for the tests ("GhostCreate 254695 0 1 2 3 inf 2", "GhostRelease 254695"),
// and a test may end a ghost as if its time ran out.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/agentview/avghost.h"
#include "game/agentview/avint.h"
#include "game/agentview/avstandin.h"

struct AvGhost {
    uint32_t modelFile = 0;
    AvGhostEndCallback endCallback = nullptr;
};

namespace {

constexpr size_t GHOST_CALLS_KEPT = 4096;
std::vector<std::string> s_ghostCalls;
std::vector<std::unique_ptr<AvGhost>> s_ghosts;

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

std::vector<std::unique_ptr<AvGhost>>::iterator FindGhost(const AvGhost* ghost) {
    for (auto it = s_ghosts.begin(); it != s_ghosts.end(); ++it)
        if (it->get() == ghost)
            return it;
    return s_ghosts.end();
}

}  // namespace

AvGhost* AvGhostCreate(uint32_t modelFile, uint32_t sequence, float duration, const MathVec3& point, uint32_t flags) {
    RecordGhost("GhostCreate " + std::to_string(modelFile) + " " + std::to_string(sequence) + " " +
                GhostFlt(point.x) + " " + GhostFlt(point.y) + " " + GhostFlt(point.z) + " " + GhostFlt(duration) +
                " " + std::to_string(flags));
    s_ghosts.push_back(std::make_unique<AvGhost>());
    s_ghosts.back()->modelFile = modelFile;
    return s_ghosts.back().get();
}

void AvGhostRelease(AvGhost* ghost) {
    const auto it = FindGhost(ghost);
    ASSERT(it != s_ghosts.end());
    RecordGhost("GhostRelease " + std::to_string(ghost->modelFile));
    s_ghosts.erase(it);
}

// Every ghost goes (recorded as the step "AvGhostShutdown" as well).
void AvGhostShutdown() {
    AvStandInRecordStep("AvGhostShutdown");
    s_ghosts.clear();
}

void AvGhostSetEndCallback(AvGhost* ghost, AvGhostEndCallback callback) {
    ghost->endCallback = callback;
}

const std::vector<std::string>& AvStandInGhostCalls() {
    return s_ghostCalls;
}

void AvStandInResetGhostCalls() {
    s_ghostCalls.clear();
}

size_t AvStandInGhostCount() {
    return s_ghosts.size();
}

AvGhost* AvStandInLastGhost(size_t back) {
    ASSERT(back < s_ghosts.size());
    return s_ghosts[s_ghosts.size() - 1 - back].get();
}

void AvStandInEndGhost(AvGhost* ghost) {
    ASSERT(FindGhost(ghost) != s_ghosts.end());
    if (ghost->endCallback)
        ghost->endCallback(ghost);
    AvGhostRelease(ghost);
}
