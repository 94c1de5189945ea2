// The skill list's preference tables until the game view comes: the tables
// the skill list will own, as the store's rows define them.
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "game/ui/game/gm.h"

namespace {

const PrefMapping FILTER_RARITY[] = {{2, 2}, {0, 0}, {1, 1}};
const PrefMapping SORT_METHOD[] = {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}};
const PrefMapping VIEW_MODE[] = {{2, 2}, {0, 0}, {1, 1}};

}  // namespace

void GmSkillListGetPrefMapping(uint32_t pref, const PrefMapping** table, uint32_t* size) {
    switch (pref) {
    case PREF_VALUE_SKILL_LIST_FILTER_RARITY:
        *table = FILTER_RARITY;
        *size = sizeof(FILTER_RARITY) / sizeof(FILTER_RARITY[0]);
        break;
    case PREF_VALUE_SKILL_LIST_SORT_METHOD:
        *table = SORT_METHOD;
        *size = sizeof(SORT_METHOD) / sizeof(SORT_METHOD[0]);
        break;
    case PREF_VALUE_SKILL_LIST_VIEW_MODE:
        *table = VIEW_MODE;
        *size = sizeof(VIEW_MODE) / sizeof(VIEW_MODE[0]);
        break;
    default:
        break;
    }
}

// The game camera and context before the game view exists: the calls are
// logged ("Stand-in: ...").
void GmCamSetFov(float degrees) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamSetFov(%.2f)", degrees);
}

void GmCamSetRotationSpeed(float factor) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamSetRotationSpeed(%.2f)", factor);
}

// The game view fills the screen; its camera stands at the origin looking
// along y, with a field of view of 45 degrees.
void GmViewGetSize(FrameSize* size) {
    *size = FrameGetScreenSize();
}

void GmCamGetView(MathVec3* position, MathVec3* target, float* fov) {
    *position = {0, 0, 0};
    *target = {0, 1, 0};
    *fov = 0.785398f;
}

void GmContextReset() {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmContextReset()");
}

// A camera 400 units behind the spawn point, 200 up, looking at the spawn
// point from the side the rotation faces away from.
void GmCamStartView(const float spawn[2], float rotation, float eye[3], float target[3]) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmCamStartView(%.0f, %.0f, %.2f)", spawn[0], spawn[1], rotation);
    target[0] = spawn[0];
    target[1] = spawn[1];
    target[2] = 0.0f;
    eye[0] = spawn[0];
    eye[1] = spawn[1] - 400.0f;
    eye[2] = 200.0f;
}
