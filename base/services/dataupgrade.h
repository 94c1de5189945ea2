// Version upgrades of stored records. A record is kept in the version it was
// written in and brought up to date on load by a chain of procedures, one per
// version step.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// Converts the record of `bytes` bytes at data, of version v, into version
// v + 1, appending it to *output (which is empty on entry). Returns false when
// the record cannot be converted.
using DataUpgradeProc = bool (*)(unsigned bytes, const void* data, void* state,
                                 TArray<uint8_t>* output);

// Runs procedures[v] for v = fromVersion, fromVersion + 1, ... until the
// record reaches toVersion (fromVersion <= toVersion), stopping early at a
// null procedure or one that fails. The record in the version reached is left
// in *outArray, and that version is returned: toVersion on success.
// procedures must have an element for every version below toVersion; state
// is passed to each procedure. data may lie in *outArray's storage.
unsigned DataUpgrade(unsigned bytes, const void* data, unsigned fromVersion, unsigned toVersion,
                     const DataUpgradeProc* procedures, void* state, TArray<uint8_t>* outArray);
