// The automated-tournament window's calls that the shell makes.
#pragma once

#include <cstdint>

#include "game/pref/prapi.h"

// The {client, stored} pairs of the tournament party sort (value row 0).
void AtnGetPrefMapping(uint32_t pref, const PrefMapping** table, uint32_t* size);
