// Shared by the gold display and the gold edit.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The coin art: two 32 by 32 cells side by side, platinum then gold.
constexpr uint32_t GM_GOLD_COIN_ART = 122674;
constexpr uint32_t GM_GOLD_COIN_CELL_PLAT = 0;
constexpr uint32_t GM_GOLD_COIN_CELL_GOLD = 1;
// The coins' tooltips.
constexpr uint32_t GM_GOLD_TEXT_TIP_GOLD = 765;
constexpr uint32_t GM_GOLD_TEXT_TIP_PLAT = 766;

// A new image list of the coin art, or null (with a log line) when the
// archive lacks it; the caller closes it.
HFrameImageList GmGoldCoinsLoad();
// Gives a coin its tooltip text.
void GmGoldSetCoinTip(uint32_t frameId, uint32_t textId);
