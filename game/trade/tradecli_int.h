// The trade client's state (TradeCliContext in property-context slot
// PROP_SLOT_TRADE), its message rows and the services it calls outside
// itself. Only the trade client's own files, its tests and fuzz target
// include this header.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/trade/tradecli.h"
#include "net/msg/msgchannel.h"

struct TradeCliServices {
    void (*sendData)(unsigned bytes, const void* data);
    void (*broadcast)(uint32_t msgId, void* param);
};
const TradeCliServices* ITradeCliDefaultServices();
void TradeCliSetTestHooks(const TradeCliServices* hooks);
const TradeCliServices& ITradeCliServices();

// The partner can offer at most this many entries in one session; further
// message 4 entries are dropped with a log line.
constexpr uint32_t TRADE_PARTNER_ENTRIES_MAX = 256;

struct TradeOffer {
    uint32_t gold = 0;
    std::vector<TradeItem> items;
};

struct TradeCliContext {
    uint32_t flags = 0;
    uint32_t transaction = 0;
    uint32_t requestValue = 0;
    uint32_t requestQuantity = 0;
    TradeOffer ownOffer;
    TradeOffer partnerOffer;
    bool hasPartnerName = false;
    std::wstring partnerName;
};

TradeCliContext* ITradeCliGetContext();
void* TradeCliContextCreate();
void TradeCliContextDestroy(void* context);

// Message ids (game protocol).
enum : uint32_t {
    TRADE_SEND_PARTNER = 0,
    TRADE_SEND_CANCEL = 1,
    TRADE_SEND_OFFER_ITEM = 2,
    TRADE_SEND_SUBMIT = 3,
    TRADE_SEND_CANCEL_ACCEPT = 4,
    TRADE_SEND_REMOVE_ITEM = 5,
    TRADE_SEND_CHANGE = 6,
    TRADE_SEND_ACCEPT = 7,

    TRADE_RECV_PROMPT = 0,
    TRADE_RECV_RESULT = 1,
    TRADE_RECV_COUNT = 2,
    TRADE_RECV_GOLD = 3,
    TRADE_RECV_ITEM = 4,
    TRADE_RECV_OPEN = 5,
    TRADE_RECV_SUBMITTED = 6,
    TRADE_RECV_CHANGED = 7,
    TRADE_RECV_CLEARED = 8,
    TRADE_RECV_END = 9,
};
constexpr unsigned TRADE_SEND_ROWS = 8;
constexpr unsigned TRADE_RECV_ROWS = 10;
const MsgSendRow* ITradeGetSendRows(unsigned* count);
const MsgRecvRow* ITradeGetRecvRows(unsigned* count);
