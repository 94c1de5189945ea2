// The trade client: one player-to-player trade session (the two offers,
// whether the own offer is submitted and accepted, and the one request that
// may be outstanding) in property-context slot PROP_SLOT_TRADE. The trade
// window calls the requests and receives the UI messages below; the server
// opens the session (messages 0 and 5). Game thread only.
#pragma once

#include <cstdint>

struct TradeItem {
    uint32_t itemId;
    uint32_t quantity;
};

// Context flags.
enum : uint32_t {
    TRADE_FLAG_OPEN = 1u << 0,
    TRADE_FLAG_SUBMITTED = 1u << 1,
    TRADE_FLAG_ACCEPTED = 1u << 2,
};

// Outstanding requests.
enum : uint32_t {
    TRADE_TRANSACTION_NONE = 0,
    TRADE_TRANSACTION_CANCEL = 1,
    TRADE_TRANSACTION_ACCEPT = 2,
    TRADE_TRANSACTION_OFFER_ITEM = 3,
    TRADE_TRANSACTION_CANCEL_ACCEPT = 4,
    TRADE_TRANSACTION_REMOVE_ITEM = 5,
    TRADE_TRANSACTION_CHANGE_OFFER = 6,
    TRADE_TRANSACTION_SUBMIT_OFFER = 7,
};

// UI messages.
enum : uint32_t {
    TRADE_MSG_ITEM_ADDED = 0x10000102,     // {item id}
    TRADE_MSG_ITEM_REMOVED = 0x10000103,   // {item id}
    TRADE_MSG_CLOSED_BY_RESULT = 0x1000015D,
    TRADE_MSG_PARTNER_GOLD = 0x1000015E,
    TRADE_MSG_ENDED = 0x1000015F,
    TRADE_MSG_OPENED = 0x10000160,         // {1 prompt / 0 none, partner player id}
    TRADE_MSG_PARTNER_SUBMITTED = 0x10000161,
    TRADE_MSG_PARTNER_CHANGED = 0x10000162,
    TRADE_MSG_BUSY = 0x10000163,
    TRADE_MSG_COUNT = 0x10000164,          // {count}
    TRADE_MSG_REFUSED = 0x10000165,
    TRADE_MSG_DONE = 0x10000166,
};

// The requests: 0 (nothing sent) while a request is outstanding or the
// precondition fails, else 1 after sending.
bool TradeCliCancel();
bool TradeCliAccept();
bool TradeCliOfferItem(uint32_t itemId, uint32_t quantity);
bool TradeCliCancelAccept();
bool TradeCliRemoveItem(uint32_t itemId);
bool TradeCliChangeOffer();
bool TradeCliSubmitOffer(uint32_t gold);

// The offers: gold, entry count and entries (valid until the next change).
void TradeCliGetOwnOffer(uint32_t* gold, uint32_t* count, const TradeItem** entries);
void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TradeItem** entries);
bool TradeCliIsBusy();
bool TradeCliIsOpen();
uint32_t TradeCliGetFlags();
// True when a partner name is set and equals name exactly.
bool TradeCliIsPartner(const wchar_t* name);
// Replaces the stored partner name (null frees it).
void TradeCliSetPartnerName(const wchar_t* name);
// Clears both offers, the flags and the request, without UI messages.
void TradeCliReset();
