// The modules of the sound system that have not come yet, as the front
// drives them: music and reverb environments. They do nothing; loads report success so that the
// start-up goes on as it will.
// The sound kit's and DirectSound's devices are absent: their getters
// return null and the front falls back to the null device.
#include <memory>
#include <vector>

#include "base/os/ossysinfo.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/sound/snd_int.h"
#include "engine/sound/sndscript.h"
#include "engine/sound/sndsound_int.h"

void SndMusicUpdate() {}
void SndMusicStopAll() {}
void SndMusicDestroyAll() {}
void SndMusicUpdateVolume() {}
void SndMusicSetRequest(uint32_t, int32_t) {}

uint32_t SndMusicPluginGetStatus() {
    return 0;
}

bool SndEnvironmentsLoad(const wchar_t*) {
    return true;
}

void SndUpdateEnvironment() {}
void SndResetEnvironment() {}
void SndEnvironmentsFree() {}

CSndDevice* SndGetFmodDevice() {
    return nullptr;
}

CSndDevice* SndGetDsDevice() {
    return nullptr;
}

void SndUpdateOcclusion(CSoundImp* sound, const float*, int32_t effects) {
    sound->m_environment.room = effects;
    sound->m_occlusion = 1.0f;
}
