// The friend list's services outside itself (the auth layer, the event
// system, the UI's broadcast) and its event handler, for the list's own
// files, tests, fuzz target and benchmark.
#pragma once

#include <cstdint>

#include "game/friend/friendcli.h"

struct EventHdr;

struct FriendListServices {
    void (*authAdd)(const wchar_t* characterName, const wchar_t* friendName, uint32_t category);
    void (*authSetCategory)(const uint8_t guid[FRIEND_GUID_BYTES], const wchar_t* friendName,
                            uint32_t category);
    void (*authRename)(const uint8_t guid[FRIEND_GUID_BYTES], const wchar_t* newName);
    void (*authSetStatus)(uint32_t status);
    bool (*authConnected)();
    void (*registerHandler)(void (*handler)(const EventHdr* hdr, const void* data));
    void (*unregisterHandler)(void (*handler)(const EventHdr* hdr, const void* data));
    void (*broadcast)(uint32_t msgId, void* param);
};
// The product's services.
const FriendListServices* IFriendListDefaultServices();
// Replaces the non-null slots of hooks; null restores every default.
void FriendListSetTestHooks(const FriendListServices* hooks);

// One auth-layer record of event 35 (code and payload bytes).
void IFriendListOnRecord(uint32_t code, const void* payload, uint32_t bytes);
// The event 35 handler the list registers.
void IFriendListEventProc(const EventHdr* hdr, const void* data);

// Most friends the table holds; an event that would add more is dropped.
constexpr uint32_t FRIEND_LIST_MAX = 4096;
