// The modules of the sound system that have not come yet, as the front
// drives them: sounds and scripts, the file cache, the decode thread,
// music, categories and reverb environments. They keep no sounds and do
// nothing; loads report success so that the start-up goes on as it will.
// The sound kit's and DirectSound's devices are absent: their getters
// return null and the front falls back to the null device.
#include "engine/sound/snd_int.h"

namespace {

uint32_t s_voiced;
uint32_t s_streaming;

}  // namespace

void SndSoundsReap() {}
void SndScriptsRunDue() {}
void SndAllocateVoices() {}
void SndSoundsUpdateEnvelopes() {}
void SndSoundsUpdateEnvironment() {}
void SndSoundsUpdateVolumes() {}
void SndSoundsFadeAll(uint32_t) {}
void SndSoundsDestroyAll() {}
void SndSoundsReset() {}

uint32_t SndSoundsGetVoiced() {
    return s_voiced;
}

uint32_t SndSoundsGetStreaming() {
    return s_streaming;
}

uint32_t SndScriptsGetWaiting() {
    return 0;
}

void SndCachePlay(const wchar_t*, CSoundHandle*, const SndPlayParams&) {}

void ISndStandInSetVoiceCounts(uint32_t voiced, uint32_t streaming) {
    s_voiced = voiced;
    s_streaming = streaming;
}

void SndCacheUpdateTypeVolume(uint32_t) {}
void SndCacheSetLimit() {}
void SndCacheProcessPending() {}
void SndCacheTrim() {}
void SndCacheDestroyAll(bool) {}

int32_t SndCacheGetBytes() {
    return 0;
}

bool SndDecodeThreadStart() {
    return true;
}

void SndDecodeThreadStop() {}
void SndDecodeReap() {}

uint32_t SndDecodeGetPendingStatic() {
    return 0;
}

void SndMusicUpdate() {}
void SndMusicStopAll() {}
void SndMusicDestroyAll() {}
void SndMusicUpdateVolume() {}
void SndMusicSetRequest(uint32_t, int32_t) {}

uint32_t SndMusicPluginGetStatus() {
    return 0;
}

bool SndCategoriesLoad(const wchar_t*) {
    return true;
}

void SndCategoriesUpdateLimits() {}
void SndCategoriesDelete() {}

int32_t SndCategoryGetVolume(uint32_t) {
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
