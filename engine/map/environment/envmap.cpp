// The mission client's environment calls on the loaded map's environment.
#include "engine/map/environment/envdata.h"
#include "engine/map/map.h"
#include "engine/map/mapdata.h"

namespace {

Environment* Current() {
    MapData* map = MapGetData();
    return map ? map->environment : nullptr;
}

}  // namespace

void MapFadeEnvironment(uint32_t environment, uint32_t tag, float seconds) {
    if (Environment* env = Current())
        EnvFade(env, environment, tag, seconds);
}

// The show's textures, sky texture and sound of the mission client's set are
// not known to the client yet: the override installs its values without
// them.
void MapSetEnvironmentOverride(uint32_t mode) {
    if (Environment* env = Current())
        EnvSetOverride(env, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, mode);
}

void MapClearEnvironmentOverride() {
    if (Environment* env = Current())
        EnvClearOverride(env);
}
