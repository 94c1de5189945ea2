// The friend client's calls that the game frame makes.
#pragma once

#include <cstdint>

// Starts and stops the friend client.
void FriendCliStart();
void FriendCliStop();

// The player's own online status (below FRIEND_STATUSES).
enum : uint32_t {
    FRIEND_STATUS_OFFLINE = 0,
    FRIEND_STATUS_ONLINE = 1,
    FRIEND_STATUSES = 4,
};
void FriendSetStatus(uint32_t status);
