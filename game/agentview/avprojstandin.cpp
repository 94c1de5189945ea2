// Projectiles, streaks and footprints before they come: each call is
// recorded ("ProjLaunch ...", "Streak ...", "Footprint ...") and shows
// nothing; a launch answers a token record.
#include "base/rtl/file.h"
#include "game/agentview/avcharint.h"

namespace {

// The address of this one variable is the token for every launch, so two launches get equal tokens
// and the value itself is never read or written here.
int s_avProjToken;

}  // namespace

void* AvProjLaunch(const wchar_t* modelFile, const MathVec3& start, const MathVec3& end, float time,
                   uint32_t flags) {
    // A null model file is recorded as 0x0 and does not reach the id extraction.
    const uint32_t file = modelFile ? ExtractArchiveFileId(modelFile, nullptr) : 0;
    // Four significant digits: a coordinate of 1234.56 is recorded as 1235.
    AvCharStandInRecord("ProjLaunch 0x%X %.4g %.4g %.4g -> %.4g %.4g %.4g %.4g %u", file, (double)start.x,
                        (double)start.y, (double)start.z, (double)end.x, (double)end.y, (double)end.z,
                        (double)time, flags);
    return &s_avProjToken;
}

void AvProjSetStreak(void*, uint32_t streakClass) {
    // The token is dropped, so the record does not tell which launch the streak belongs to.
    AvCharStandInRecord("ProjStreak %u", streakClass);
}

void AvStreakCreate(uint32_t streakClass, HModel, float seconds, uint32_t flags) {
    AvCharStandInRecord("Streak %u %.4g %u", streakClass, (double)seconds, flags);
}

void AvFootprintAdd(const AgentPoint& surface, const MathVec3& position, const MathVec2&, float scale,
                    uint32_t kind) {
    AvCharStandInRecord("Footprint %u %.4g %.4g %.4g %.4g %u", surface.plane, (double)position.x,
                        (double)position.y, (double)position.z, (double)scale, kind);
}
