// The guild client's services where the platform's modules are absent (the
// native sanitizer build and its fuzz target): no game or auth connection, no
// character name, the host's clock and nothing to tell the windows. Tests
// replace slots with GuildCliSetTestHooks.
#include "base/rtl/time.h"
#include "game/guild/guildcli_int.h"

namespace {

void NoSend(unsigned, const void*) {}
void NoAuth() {}
const wchar_t* NoName() {
    return L"";
}
void NoBroadcast(uint32_t, void*) {}

const GuildCliServices s_default = {
    NoSend,
    NoAuth,
    NoName,
    TimeGetCurrentMs,
    NoBroadcast,
};

}  // namespace

const GuildCliServices* IGuildCliDefaultServices() {
    return &s_default;
}
