// The friend client stand-in's record for tests.
#pragma once

#include <cstdint>

// The status last set (FRIEND_STATUSES before any).
uint32_t FriendStandInStatus();
void FriendStandInReset();
