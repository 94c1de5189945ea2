// The trade window's seams and inner state, for its own files and tests.
#pragma once

#include <cstdint>
#include <vector>

#include "game/trade/tradecli.h"

// The trade client's calls and the sound the window makes: the real ones
// unless a test replaces slots (GmTradeSetTestHooks; null restores all).
struct GmTradeServices {
    bool (*cancel)();
    bool (*accept)();
    bool (*offerItem)(uint32_t itemId, uint32_t quantity);
    bool (*cancelAccept)();
    bool (*removeItem)(uint32_t itemId);
    bool (*changeOffer)();
    bool (*submitOffer)(uint32_t gold);
    void (*getOwnOffer)(uint32_t* gold, uint32_t* count, const TradeItem** entries);
    void (*getPartnerOffer)(uint32_t* gold, uint32_t* count, const TradeItem** entries);
    void (*setPartnerName)(const wchar_t* name);
    void (*playSound)(uint32_t fileId);
};
void GmTradeSetTestHooks(const GmTradeServices* hooks);
const GmTradeServices& IGmTradeServices();

// The window's state, its awaited request (TRADE_TRANSACTION_*) and the
// entries waiting to leave the own offer (item ids; 0 for a lowered gold).
uint32_t GmTradeGetState(uint32_t dialog);
uint32_t GmTradeGetTransaction(uint32_t dialog);
std::vector<uint32_t> GmTradeGetRevokeQueue(uint32_t dialog);

// The chat line's list of one side's offer: the items' names (option 1027
// with the quantity for items flagged 0x80000, else option 1) separated by
// text 9, then the gold; null when the side offers nothing.
const wchar_t* GmTradeFormatOffer(uint32_t gold, uint32_t count, const TradeItem* items);
