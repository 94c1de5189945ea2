// The sound system before it exists: silent. Every call is logged
// ("Stand-in: ..."), but for the activity switch, which follows the window:
// it is recorded for the tests of its callers (snd_int.h).
#include <atomic>

#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/sound/snd.h"
#include "engine/sound/snd_int.h"

namespace {

std::atomic<uint32_t> s_appActive;
std::atomic<uint32_t> s_appActiveCalls;

}  // namespace

void SndSetDeviceChoice(uint32_t choice) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndSetDeviceChoice(%u)", choice);
}

void SndSetParam(uint32_t key, uint32_t value) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndSetParam(%#x, %u)", key, value);
}

void SndLoadTypeSettings(const wchar_t* path) {
    LogMsg(LOG_VERBOSE, L"Stand-in: SndLoadTypeSettings(%s)", path);
}

void SndLoadReverbSettings(const wchar_t* path) {
    LogMsg(LOG_VERBOSE, L"Stand-in: SndLoadReverbSettings(%s)", path);
}

void SndInit(uint32_t flags) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndInit(%u)", flags);
}

void SndShutdown() {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndShutdown()");
}

void SndSetAppActive(uint32_t active) {
    s_appActive = active;
    ++s_appActiveCalls;
}

SndAppActiveRecord ISndGetAppActiveRecord() {
    return {s_appActive.load(), s_appActiveCalls.load()};
}

void ISndResetAppActiveRecord() {
    s_appActive = 0;
    s_appActiveCalls = 0;
}

void SndSetWindow(void* window) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndSetWindow(%s)", window ? "window" : "none");
}

void SndSetMasterVolume(float volume) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndSetMasterVolume(%.2f)", volume);
}

void SndSetTypeVolume(uint32_t type, float volume) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndSetTypeVolume(%u, %.2f)", type, volume);
}

void SndSetQuality(uint32_t quality) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndSetQuality(%u)", quality);
}

void SndSetOptimizeStereo(uint32_t on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndSetOptimizeStereo(%u)", on);
}

void SndSetHardware3d(uint32_t on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndSetHardware3d(%u)", on);
}

void SndSetEax(uint32_t on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndSetEax(%u)", on);
}

void SndSetGlobalFocus(uint32_t on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndSetGlobalFocus(%u)", on);
}

// Every tick: not logged.
void SndUpdate() {}

// A file id path is logged as its id.
uint32_t SndPlay(const wchar_t* name, uint32_t flags) {
    const uint32_t fileId = name ? ExtractArchiveFileId(name, nullptr) : 0;
    if (fileId)
        LogMsg(LOG_VERBOSE, L"Stand-in: SndPlay(%u, %u)", fileId, flags);
    else
        LogMsg(LOG_VERBOSE, L"Stand-in: SndPlay(%s, %u)", name ? name : L"", flags);
    return 0;
}

// No sound plays before the sound system exists: nothing is stopped.
void SndStop(HSound sound, uint32_t fadeMs) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndStop(%s, %u)", sound ? "sound" : "none", fadeMs);
}

void SndStopAll(uint32_t fadeMs) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndStopAll(%u)", fadeMs);
}

// Called every frame: not logged.
void SndSetListener(const float*, const float*) {}

void SndSetMissionId(uint32_t missionId) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndSetMissionId(%u)", missionId);
}

void SndSetParamPair(uint32_t a, uint32_t b) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndSetParamPair(%u, %u)", a, b);
}

void SndSetMapFlagZero(uint32_t zero) {
    LogMsgA(LOG_VERBOSE, "Stand-in: SndSetMapFlagZero(%u)", zero);
}
