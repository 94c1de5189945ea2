// The automated-tournament window's calls that the shell makes.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/pref/prapi.h"

// The {client, stored} pairs of the tournament party sort (value row 0).
void AtnGetPrefMapping(uint32_t pref, const PrefMapping** table, uint32_t* size);

// Stands in for the tournament panel's value row (created with its value
// code as the create parameter) until the tournament window comes: an
// empty frame.
int AccountValueRowProc(const FrameMsgHdr* hdr, void* param, void* out);
