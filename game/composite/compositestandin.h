// The composite stand-in's script for tests: which parts are items, their
// kinds and the archive files each part needs; the controlled player's summary.
#pragma once

#include <cstdint>
#include <vector>

#include "game/composite/composite.h"

// Forgets everything scripted (no items, kind 0, no files, no summary).
void CompositeStandInReset();
// A part: whether it is an item, its kind and the one archive file it needs
// (0: none).
void CompositeStandInSetPart(uint32_t partId, bool item, uint32_t kind, uint32_t fileId);
// The controlled player's summary (null: none).
void CompositeStandInSetSummary(const CompositeSummary* summary);
// How many times the cache was flushed.
uint32_t CompositeStandInFlushCount();

// The item ids CompositeItemChanged received, oldest first; and forgetting them.
const std::vector<uint32_t>& CompositeStandInItemsChanged();
void CompositeStandInResetItemsChanged();
