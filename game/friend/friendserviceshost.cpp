// The friend list's services where the platform's modules are absent (the
// native sanitizer build and its fuzz target): no auth connection, no event
// system and nothing to tell the windows. Tests replace slots with
// FriendListSetTestHooks.
#include "game/friend/friendcli_int.h"

namespace {

void NoAdd(const wchar_t*, const wchar_t*, uint32_t) {}
void NoSetCategory(const uint8_t*, const wchar_t*, uint32_t) {}
void NoRename(const uint8_t*, const wchar_t*) {}
void NoStatus(uint32_t) {}
bool NotConnected() {
    return false;
}
void NoHandler(void (*)(const EventHdr*, const void*)) {}
void NoBroadcast(uint32_t, void*) {}

const FriendListServices s_default = {
    NoAdd, NoSetCategory, NoRename, NoStatus, NotConnected, NoHandler, NoHandler, NoBroadcast,
};

}  // namespace

const FriendListServices* IFriendListDefaultServices() {
    return &s_default;
}
