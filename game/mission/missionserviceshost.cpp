// The mission client's services where the platform's modules are absent
// (the native sanitizer build and its fuzz target): no game connection,
// preferences 0, the language rules, a map without path maps, and nothing
// to tell the map, agents, views, item client or windows. Tests replace
// slots with MissionCliSetTestHooks.
#include <cstring>

#include "base/rtl/time.h"
#include "game/mission/missioncli_int.h"

namespace {

MsgConn* NoConnection() {
    return nullptr;
}
void NoSendData(MsgConn*, unsigned, const void*) {}
void NoSendWords(MsgConn*, const uintptr_t*, unsigned) {}
uint64_t NoMask(int) {
    return 0;
}
uint32_t Zero() {
    return 0;
}
void NoGuid(uint8_t out[16]) {
    memset(out, 0, 16);
}
void NoValues(uint32_t, uint32_t) {}
uint32_t NoPref(uint32_t) {
    return 0;
}
bool TextLanguage(uint32_t language) {
    return language != 7;
}
bool AudioLanguage(uint32_t language) {
    return language <= 5 || language == 7;
}
bool True() {
    return true;
}
bool False() {
    return false;
}
void Nothing() {}
void NoFade(uint32_t, uint32_t, float) {}
void NoValue(uint32_t) {}
void NoMessage(uint32_t, const void*) {}
void NoBroadcast(uint32_t, void*) {}

const MissionCliServices s_default = {
    NoConnection, NoSendData, NoSendWords, NoMask, NoMask, Zero, Zero, NoGuid, NoValues,
    NoPref, TextLanguage, AudioLanguage, True, Nothing, NoFade, NoValue, Nothing, NoValue,
    NoValue, Zero, False, False, True, NoMessage, NoBroadcast, TimeGetCurrentMs, TimeGetSeconds,
};

}  // namespace

const MissionCliServices* IMissionCliDefaultServices() {
    return &s_default;
}
