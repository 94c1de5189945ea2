// The sound system before it exists: silent. Every call is logged
// ("Stand-in: ..."), but for the activity switch, which follows the window.
#include "base/rtl/log.h"
#include "engine/sound/snd.h"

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

void SndSetAppActive(uint32_t) {}
