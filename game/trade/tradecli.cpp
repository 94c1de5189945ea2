// The trade client: the session context, the requests (one outstanding at a
// time), and the trade protocol's 8 client and 10 server messages with their
// handlers.
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/trade/tradecli_int.h"

namespace {

constexpr uint32_t GAME_PROTOCOL = 0;
// Field types used in the message rows. Once unpacked, a U8 field still takes a whole 32-bit word,
// so Field and Send step by 4 bytes for either type.
constexpr uint32_t U8 = 0x104;
constexpr uint32_t U32 = 0x404;

constexpr uint32_t TRADE_STATUS_OFFER_COUNT = 0;
// First field of server message 1, the answer to the outstanding request. OnResult does nothing
// for values outside this list.
enum : uint32_t {
    RESULT_DONE = 0,
    RESULT_REFUSED = 1,
    RESULT_CLOSED = 2,
    RESULT_BUSY = 3,
};

// A row is the message id followed by one type per field. The word lists given to Send must follow
// the same order, for example {2, itemId, quantity} for s_send2.
constexpr uint32_t s_send0[] = {TRADE_SEND_PARTNER, U32};
constexpr uint32_t s_send1[] = {TRADE_SEND_CANCEL};
constexpr uint32_t s_send2[] = {TRADE_SEND_OFFER_ITEM, U32, U8};
constexpr uint32_t s_send3[] = {TRADE_SEND_SUBMIT, U32};
constexpr uint32_t s_send4[] = {TRADE_SEND_CANCEL_ACCEPT};
constexpr uint32_t s_send5[] = {TRADE_SEND_REMOVE_ITEM, U32, U8};
constexpr uint32_t s_send6[] = {TRADE_SEND_CHANGE};
constexpr uint32_t s_send7[] = {TRADE_SEND_ACCEPT};

constexpr uint32_t s_recv0[] = {TRADE_RECV_PROMPT, U32};
constexpr uint32_t s_recv1[] = {TRADE_RECV_RESULT, U8};
constexpr uint32_t s_recv2[] = {TRADE_RECV_COUNT, U8, U32};
constexpr uint32_t s_recv3[] = {TRADE_RECV_GOLD, U32};
constexpr uint32_t s_recv4[] = {TRADE_RECV_ITEM, U32, U8};
constexpr uint32_t s_recv5[] = {TRADE_RECV_OPEN, U32};
constexpr uint32_t s_recv6[] = {TRADE_RECV_SUBMITTED};
constexpr uint32_t s_recv7[] = {TRADE_RECV_CHANGED};
constexpr uint32_t s_recv8[] = {TRADE_RECV_CLEARED};
constexpr uint32_t s_recv9[] = {TRADE_RECV_END};

int OnPrompt(const void* message, void*);
int OnResult(const void* message, void*);
int OnCount(const void* message, void*);
int OnGold(const void* message, void*);
int OnItem(const void* message, void*);
int OnOpen(const void* message, void*);
int OnSubmitted(const void* message, void*);
int OnChanged(const void* message, void*);
int OnCleared(const void* message, void*);
int OnEnd(const void* message, void*);

// The count includes the id, so s_send0 gives 2 and s_send1 gives 1. It needs the array itself;
// sizeof on a pointer would give a wrong count.
#define ROW(desc) {desc, sizeof(desc) / sizeof(desc[0])}
const MsgSendRow s_sendRows[] = {ROW(s_send0), ROW(s_send1), ROW(s_send2), ROW(s_send3),
                                 ROW(s_send4), ROW(s_send5), ROW(s_send6), ROW(s_send7)};
#define RECV(desc, handler) {desc, sizeof(desc) / sizeof(desc[0]), handler}
const MsgRecvRow s_recvRows[] = {
    RECV(s_recv0, OnPrompt),    RECV(s_recv1, OnResult),  RECV(s_recv2, OnCount),
    RECV(s_recv3, OnGold),      RECV(s_recv4, OnItem),    RECV(s_recv5, OnOpen),
    RECV(s_recv6, OnSubmitted), RECV(s_recv7, OnChanged), RECV(s_recv8, OnCleared),
    RECV(s_recv9, OnEnd),
};
#undef RECV
#undef ROW
// Register and the row getters pass these constants as table lengths, so a row added without
// raising its constant has to fail here instead of being left out.
static_assert(sizeof(s_sendRows) / sizeof(s_sendRows[0]) == TRADE_SEND_ROWS, "8 client messages");
static_assert(sizeof(s_recvRows) / sizeof(s_recvRows[0]) == TRADE_RECV_ROWS, "10 server messages");

void Register() {
    MsgChannelRegister(GAME_PROTOCOL, nullptr, s_sendRows, TRADE_SEND_ROWS, s_recvRows, TRADE_RECV_ROWS);
}
// Registers the rows during static initialization; the comma expression gives the void call a
// value to initialize from.
const int s_registered = (Register(), 1);
// The two procedures must stay a pair: one allocates the context with new, the other deletes it as
// the same type.
const int s_createSlot = PropSetCreateProc(PROP_SLOT_TRADE, TradeCliContextCreate);
const int s_destroySlot = PropSetDestroyProc(PROP_SLOT_TRADE, TradeCliContextDestroy);

// Filled by the first ITradeCliServices call or by TradeCliSetTestHooks. s_servicesSet keeps the
// defaults from overwriting hooks that are already installed.
TradeCliServices s_services;
bool s_servicesSet = false;

TradeCliContext* Ctx() {
    return ITradeCliGetContext();
}

// Sends the id and its fields as 32-bit words. The buffer holds 3, the length of the longest send
// row, and nothing checks for more. {TRADE_SEND_SUBMIT, 500} goes out as 8 bytes.
void Send(std::initializer_list<uint32_t> words) {
    uint32_t message[3] = {};
    unsigned n = 0;
    for (uint32_t w : words)
        message[n++] = w;
    ITradeCliServices().sendData(n * 4, message);
}

// Takes at most two words. Without words the receiver gets null; with one, the second word is 0,
// so both can be read. The payload is on the stack and is gone once broadcast returns.
void Post(uint32_t msgId, std::initializer_list<uint32_t> words = {}) {
    uint32_t payload[2] = {};
    unsigned n = 0;
    for (uint32_t w : words)
        payload[n++] = w;
    ITradeCliServices().broadcast(msgId, words.size() ? payload : nullptr);
}

// Field 0 starts at byte 4, after the id, and field 1 at byte 8. memcpy keeps the read independent
// of the buffer's alignment.
uint32_t Field(const void* message, unsigned index) {
    uint32_t value;
    memcpy(&value, static_cast<const uint8_t*>(message) + 4 + 4 * index, 4);
    return value;
}

// Only logs. The caller has to return by itself, before it changes the context.
void Drop(uint32_t id, const char* rule) {
    LogMsgA(LOG_WARNING, "Trade: message %u dropped: %s", id, rule);
}

// The arguments are kept from the request until its result, because the result message carries
// only a status.
void ClearArgs(TradeCliContext* ctx) {
    ctx->requestValue = 0;
    ctx->requestQuantity = 0;
}

// Clearing alone would keep the vector's capacity; shrink_to_fit asks for that memory back as
// well.
void ClearOffer(TradeOffer* offer) {
    offer->gold = 0;
    offer->items.clear();
    offer->items.shrink_to_fit();
}

// Shared by OnEnd and a closing result. The own items are posted first and the closing message
// last, and during these posts the session still reads as open with its offers in place.
void EndSession(uint32_t closedMsg) {
    TradeCliContext* ctx = Ctx();
    // A copy, so that a receiver that changes the own offer from inside a post can't invalidate
    // the loop.
    const std::vector<TradeItem> own = ctx->ownOffer.items;
    for (const TradeItem& item : own)
        Post(TRADE_MSG_ITEM_REMOVED, {item.itemId});
    Post(closedMsg);
    // A request still outstanding ends with the session. With the open flag gone, OnResult ignores
    // an answer that arrives late.
    ctx->flags = 0;
    ctx->transaction = 0;
    ClearOffer(&ctx->ownOffer);
    ClearOffer(&ctx->partnerOffer);
}

// Takes the open flag for OnPrompt and OnOpen, or drops the message when a session already holds
// it, so a running trade isn't restarted.
bool Open(uint32_t id, const void* message) {
    TradeCliContext* ctx = Ctx();
    if (ctx->flags & TRADE_FLAG_OPEN) {
        Drop(id, "a trade session is already open");
        return false;
    }
    ctx->flags |= TRADE_FLAG_OPEN;
    (void)message;
    return true;
}

int OnPrompt(const void* message, void*) {
    const uint32_t partner = Field(message, 0);
    // A dropped message also returns 1, as every handler here does, so the return value says
    // nothing about the drop.
    if (!Open(TRADE_RECV_PROMPT, message))
        return 1;
    Send({TRADE_SEND_PARTNER, partner});
    Post(TRADE_MSG_OPENED, {1, partner});
    return 1;
}

// Unlike OnPrompt, this sends no partner id back to the server.
int OnOpen(const void* message, void*) {
    const uint32_t partner = Field(message, 0);
    if (!Open(TRADE_RECV_OPEN, message))
        return 1;
    Post(TRADE_MSG_OPENED, {0, partner});
    return 1;
}

// Entries are appended as they come, so a repeated item id makes a second entry. The limit bounds
// memory however many messages arrive: entry 257 is dropped.
int OnItem(const void* message, void*) {
    TradeCliContext* ctx = Ctx();
    if (ctx->partnerOffer.items.size() >= TRADE_PARTNER_ENTRIES_MAX) {
        Drop(TRADE_RECV_ITEM, "the partner's offer is full");
        return 1;
    }
    ctx->partnerOffer.items.push_back({Field(message, 0), Field(message, 1)});
    return 1;
}

// The post carries no amount. A receiver has to ask TradeCliGetPartnerOffer, so the gold is stored
// before the post.
int OnGold(const void* message, void*) {
    Ctx()->partnerOffer.gold = Field(message, 0);
    Post(TRADE_MSG_PARTNER_GOLD);
    return 1;
}

int OnCount(const void* message, void*) {
    const uint32_t status = Field(message, 0);
    if (status != TRADE_STATUS_OFFER_COUNT) {
        Drop(TRADE_RECV_COUNT, "statusCode == TRADE_STATUS_OFFER_COUNT");
        return 1;
    }
    Post(TRADE_MSG_COUNT, {Field(message, 1)});
    return 1;
}

int OnSubmitted(const void*, void*) {
    Post(TRADE_MSG_PARTNER_SUBMITTED);
    return 1;
}

// The own acceptance was given for the offer that is being discarded, so it falls with it. The
// submitted flag stays.
int OnChanged(const void*, void*) {
    TradeCliContext* ctx = Ctx();
    ClearOffer(&ctx->partnerOffer);
    ctx->flags &= ~TRADE_FLAG_ACCEPTED;
    Post(TRADE_MSG_PARTNER_CHANGED);
    return 1;
}

// Posts the same message as OnChanged but leaves the accepted flag alone.
int OnCleared(const void*, void*) {
    ClearOffer(&Ctx()->partnerOffer);
    Post(TRADE_MSG_PARTNER_CHANGED);
    return 1;
}

int OnEnd(const void*, void*) {
    EndSession(TRADE_MSG_ENDED);
    return 1;
}

// Applies the waiting request with its stored arguments. Apart from being cleared, the own offer
// changes only here, so it shows what the server confirmed. An accept needs no case, since its
// flag was raised on sending.
void ResultDone(TradeCliContext* ctx) {
    switch (ctx->transaction) {
    case TRADE_TRANSACTION_OFFER_ITEM:
        ctx->ownOffer.items.push_back({ctx->requestValue, ctx->requestQuantity});
        Post(TRADE_MSG_ITEM_ADDED, {ctx->requestValue});
        break;
    case TRADE_TRANSACTION_CANCEL_ACCEPT:
        // Withdrawing the acceptance also lowers the submitted flag, so the own offer can be
        // submitted again.
        ctx->flags &= ~(TRADE_FLAG_SUBMITTED | TRADE_FLAG_ACCEPTED);
        break;
    case TRADE_TRANSACTION_REMOVE_ITEM: {
        std::vector<TradeItem>& items = ctx->ownOffer.items;
        // Item id and quantity together pick the entry: of {9, 3} and {9, 5}, a request for 9 with
        // 3 removes the first. Without a match no removal is posted, but TRADE_MSG_DONE still is.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].itemId == ctx->requestValue && items[i].quantity == ctx->requestQuantity) {
                items.erase(items.begin() + (std::ptrdiff_t)i);
                Post(TRADE_MSG_ITEM_REMOVED, {ctx->requestValue});
                // Leaves only the loop, so a second identical entry survives.
                break;
            }
        break;
    }
    case TRADE_TRANSACTION_CHANGE_OFFER:
        ctx->flags &= ~TRADE_FLAG_SUBMITTED;
        break;
    case TRADE_TRANSACTION_SUBMIT_OFFER:
        ctx->ownOffer.gold = ctx->requestValue;
        break;
    default:
        break;
    }
    // The request is released before the post, so a receiver of TRADE_MSG_DONE can start the next
    // one at once. During the item posts above, Busy is still true.
    ClearArgs(ctx);
    ctx->transaction = TRADE_TRANSACTION_NONE;
    Post(TRADE_MSG_DONE);
}

// Takes back what a request set in advance: accept and submit raise their flags when sent. A
// refused item needs no undo, since the own offer wasn't touched.
void ResultRefused(TradeCliContext* ctx) {
    switch (ctx->transaction) {
    case TRADE_TRANSACTION_ACCEPT:
        ctx->flags &= ~TRADE_FLAG_ACCEPTED;
        break;
    case TRADE_TRANSACTION_OFFER_ITEM:
    case TRADE_TRANSACTION_REMOVE_ITEM:
        ClearArgs(ctx);
        break;
    case TRADE_TRANSACTION_SUBMIT_OFFER:
        ctx->requestValue = 0;
        ctx->flags &= ~TRADE_FLAG_SUBMITTED;
        break;
    default:
        break;
    }
    ctx->transaction = TRADE_TRANSACTION_NONE;
    Post(TRADE_MSG_REFUSED);
}

int OnResult(const void* message, void*) {
    TradeCliContext* ctx = Ctx();
    if (!(ctx->flags & TRADE_FLAG_OPEN))
        return 1;
    switch (Field(message, 0)) {
    case RESULT_DONE:
        ResultDone(ctx);
        break;
    case RESULT_REFUSED:
        ResultRefused(ctx);
        break;
    case RESULT_CLOSED:
        EndSession(TRADE_MSG_CLOSED_BY_RESULT);
        break;
    // The transaction stays set, so the request remains outstanding until a further result
    // arrives.
    case RESULT_BUSY:
        Post(TRADE_MSG_BUSY);
        break;
    default:
        break;
    }
    return 1;
}

// A result doesn't say which request it answers, so a second request in flight would be settled
// with the wrong arguments.
bool Busy() {
    return Ctx()->transaction != TRADE_TRANSACTION_NONE;
}

}  // namespace

// ---------------------------------------------------------------------------
// Context and services.

TradeCliContext* ITradeCliGetContext() {
    (void)s_createSlot;
    (void)s_destroySlot;
    (void)s_registered;
    return static_cast<TradeCliContext*>(PropGet(PROP_SLOT_TRADE));
}

void* TradeCliContextCreate() {
    return new TradeCliContext();
}

void TradeCliContextDestroy(void* context) {
    delete static_cast<TradeCliContext*>(context);
}

// Starts from the defaults on each call, so hooks from an earlier call don't linger. Null hooks,
// or a null member, select the default service.
void TradeCliSetTestHooks(const TradeCliServices* hooks) {
    s_services = *ITradeCliDefaultServices();
    s_servicesSet = true;
    if (!hooks)
        return;
    if (hooks->sendData)
        s_services.sendData = hooks->sendData;
    if (hooks->broadcast)
        s_services.broadcast = hooks->broadcast;
}

const TradeCliServices& ITradeCliServices() {
    if (!s_servicesSet) {
        s_services = *ITradeCliDefaultServices();
        s_servicesSet = true;
    }
    return s_services;
}

const MsgSendRow* ITradeGetSendRows(unsigned* count) {
    (void)s_registered;
    *count = TRADE_SEND_ROWS;
    return s_sendRows;
}

const MsgRecvRow* ITradeGetRecvRows(unsigned* count) {
    (void)s_registered;
    *count = TRADE_RECV_ROWS;
    return s_recvRows;
}

// ---------------------------------------------------------------------------
// Requests.

bool TradeCliCancel() {
    TradeCliContext* ctx = Ctx();
    // Without a session there is nothing to cancel, which counts as success: true, with no message
    // sent.
    if (!(ctx->flags & TRADE_FLAG_OPEN))
        return true;
    if (Busy())
        return false;
    Send({TRADE_SEND_CANCEL});
    ctx->transaction = TRADE_TRANSACTION_CANCEL;
    return true;
}

bool TradeCliAccept() {
    TradeCliContext* ctx = Ctx();
    if (Busy())
        return false;
    Send({TRADE_SEND_ACCEPT});
    // Raised on sending, not on the answer; ResultRefused lowers it again.
    ctx->flags |= TRADE_FLAG_ACCEPTED;
    ctx->transaction = TRADE_TRANSACTION_ACCEPT;
    return true;
}

bool TradeCliOfferItem(uint32_t itemId, uint32_t quantity) {
    TradeCliContext* ctx = Ctx();
    if (Busy())
        return false;
    ctx->transaction = TRADE_TRANSACTION_OFFER_ITEM;
    ctx->requestValue = itemId;
    ctx->requestQuantity = quantity;
    Send({TRADE_SEND_OFFER_ITEM, itemId, quantity});
    return true;
}

// The accepted flag stays up until the server confirms the withdrawal.
bool TradeCliCancelAccept() {
    TradeCliContext* ctx = Ctx();
    if (Busy() || !(ctx->flags & TRADE_FLAG_ACCEPTED))
        return false;
    Send({TRADE_SEND_CANCEL_ACCEPT});
    ctx->transaction = TRADE_TRANSACTION_CANCEL_ACCEPT;
    return true;
}

bool TradeCliRemoveItem(uint32_t itemId) {
    TradeCliContext* ctx = Ctx();
    if (Busy())
        return false;
    // The first entry with this id supplies the quantity: with {9, 3} and {9, 5} held, the message
    // is {5, 9, 3}. An id that isn't in the offer sends nothing.
    for (const TradeItem& item : ctx->ownOffer.items)
        if (item.itemId == itemId) {
            ctx->transaction = TRADE_TRANSACTION_REMOVE_ITEM;
            ctx->requestValue = itemId;
            ctx->requestQuantity = item.quantity;
            Send({TRADE_SEND_REMOVE_ITEM, itemId, item.quantity});
            return true;
        }
    return false;
}

bool TradeCliChangeOffer() {
    TradeCliContext* ctx = Ctx();
    if (Busy() || !(ctx->flags & TRADE_FLAG_SUBMITTED))
        return false;
    Send({TRADE_SEND_CHANGE});
    ctx->transaction = TRADE_TRANSACTION_CHANGE_OFFER;
    return true;
}

bool TradeCliSubmitOffer(uint32_t gold) {
    TradeCliContext* ctx = Ctx();
    // The flag goes on blocking after the server has answered, so a submitted offer must be
    // reopened before another amount can be sent.
    if (Busy() || (ctx->flags & TRADE_FLAG_SUBMITTED))
        return false;
    ctx->transaction = TRADE_TRANSACTION_SUBMIT_OFFER;
    ctx->flags |= TRADE_FLAG_SUBMITTED;
    ctx->requestValue = gold;
    Send({TRADE_SEND_SUBMIT, gold});
    return true;
}

// ---------------------------------------------------------------------------
// Queries.

void TradeCliGetOwnOffer(uint32_t* gold, uint32_t* count, const TradeItem** entries) {
    // For an empty offer the entries pointer may be null, so callers must go by the count.
    const TradeOffer& offer = Ctx()->ownOffer;
    *gold = offer.gold;
    *count = (uint32_t)offer.items.size();
    *entries = offer.items.data();
}

void TradeCliGetPartnerOffer(uint32_t* gold, uint32_t* count, const TradeItem** entries) {
    const TradeOffer& offer = Ctx()->partnerOffer;
    *gold = offer.gold;
    *count = (uint32_t)offer.items.size();
    *entries = offer.items.data();
}

bool TradeCliIsBusy() {
    return Busy();
}

bool TradeCliIsOpen() {
    return (Ctx()->flags & TRADE_FLAG_OPEN) != 0;
}

uint32_t TradeCliGetFlags() {
    return Ctx()->flags;
}

bool TradeCliIsPartner(const wchar_t* name) {
    const TradeCliContext* ctx = Ctx();
    // hasPartnerName keeps an unset name, stored as an empty string, from matching an empty
    // argument.
    return name && ctx->hasPartnerName && ctx->partnerName == name;
}

void TradeCliSetPartnerName(const wchar_t* name) {
    TradeCliContext* ctx = Ctx();
    ctx->hasPartnerName = name != nullptr;
    ctx->partnerName = name ? name : L"";
}

// The partner name is kept; TradeCliSetPartnerName(nullptr) clears it.
void TradeCliReset() {
    TradeCliContext* ctx = Ctx();
    ClearOffer(&ctx->ownOffer);
    ClearOffer(&ctx->partnerOffer);
    ctx->flags = 0;
    ctx->transaction = 0;
    ctx->requestValue = 0;
}
