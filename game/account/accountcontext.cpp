// The account client's context in its property slot, the account channel's
// receive rows, features and promotion timers.
#include <algorithm>
#include <cstring>

#include "base/os/ininstall.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "game/account/accountcli_int.h"
#include "game/const/constaccount.h"

// Keeps the account client's state in a context held in a property slot, and turns account channel
// messages into changes of that state and into UI messages. Static initialisers register the
// slot's create and destroy procs and the receive rows. Every row lands in OnMessage, which hands
// features, promotions and the text to code here and the remaining ids to the unlock code.
// Features stay sorted by id; promotions stay in order of first arrival, and the front one is the
// current one. Broadcasts, time and the user data path go through helpers that test hooks can
// replace.
const uint32_t ACCOUNT_PROMOTION_THRESHOLD[ACCOUNT_PROMOTION_THRESHOLDS] = {2700, 1800, 600,
                                                                           300,  60,   30};

namespace {

constexpr uint32_t GAME_PROTOCOL = 0;

// Field words of the protocol's notation.
constexpr uint32_t U8 = 0x104;
constexpr uint32_t U16 = 0x204;
constexpr uint32_t U32 = 0x404;
constexpr uint32_t VAR_BLOCK = 0x06;  // follows a word-list count
constexpr uint32_t Text(uint32_t chars) {
    return chars << 8 | 0x17;
}
constexpr uint32_t List(uint32_t words) {
    return words << 8 | 0x2b;
}

constexpr uint32_t MSG_FEATURE = 0x10000001;
constexpr uint32_t MSG_PROMOTION_ENDED = 0x10000144;
constexpr uint32_t MSG_PROMOTION_SET = 0x10000145;
constexpr uint32_t MSG_PROMOTION_THRESHOLD = 0x10000146;
constexpr uint32_t MSG_ACCOUNT_TEXT = 0x100000C4;

// The first word of a row is the message id and counts towards the row's length, so s_recv27,
// which has no fields, is still one word long. The live test compares these words with the
// server's copy, so a change here needs the same change there.
constexpr uint32_t s_recv15[] = {15, U16, U16, U16};
constexpr uint32_t s_recv16[] = {16, U8};
constexpr uint32_t s_recv17[] = {17, U16};
constexpr uint32_t s_recv18[] = {18, U16};
constexpr uint32_t s_recv19[] = {19, U8};
constexpr uint32_t s_recv20[] = {20, U8, U32, U32};
constexpr uint32_t s_recv21[] = {21, U8, U32};
constexpr uint32_t s_recv22[] = {22, Text(122)};
constexpr uint32_t s_recv23[] = {23, U8, U8, U32, U32, U8};
constexpr uint32_t s_recv24[] = {24, List(8), VAR_BLOCK};
constexpr uint32_t s_recv25[] = {25, U16, U8, List(64), VAR_BLOCK, U32};
constexpr uint32_t s_recv26[] = {26, U16, List(64), VAR_BLOCK, U32};
constexpr uint32_t s_recv27[] = {27};
constexpr uint32_t s_recv28[] = {28, U16, U8};
constexpr uint32_t s_recv29[] = {29, List(128), VAR_BLOCK};

int OnMessage(const void* message, void* param);

#define ROW(desc) {desc, sizeof(desc) / sizeof(desc[0]), OnMessage}
const MsgRecvRow s_recvRows[] = {
    ROW(s_recv15), ROW(s_recv16), ROW(s_recv17), ROW(s_recv18), ROW(s_recv19),
    ROW(s_recv20), ROW(s_recv21), ROW(s_recv22), ROW(s_recv23), ROW(s_recv24),
    ROW(s_recv25), ROW(s_recv26), ROW(s_recv27), ROW(s_recv28), ROW(s_recv29),
};
#undef ROW
static_assert(sizeof(s_recvRows) / sizeof(s_recvRows[0]) == ACCOUNT_RECV_ROWS, "15 messages");

// These three make their calls during static initialisation; the int values only give the calls a
// place to happen.
const int s_createSlot = PropSetCreateProc(PROP_SLOT_ACCOUNT, AccountCliContextCreate);
const int s_destroySlot = PropSetDestroyProc(PROP_SLOT_ACCOUNT, AccountCliContextDestroy);
const int s_registered = (IAccountRegister(), 1);

const AccountCliTestHooks* s_hooks;

// Copying the bytes puts no alignment rule on the address; the value is read in the machine's own
// byte order.
uint32_t Word(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

// Returns 1, the same as a handled message, so a refused type is logged and leaves the state as it
// was.
int Drop(uint32_t id, const char* rule) {
    LogMsgA(LOG_DIAGNOSTIC, "Account protocol: message %u dropped: %s", id, rule);
    return 1;
}

// ---------------------------------------------------------------------------
// Features.

int OnFeature(const uint8_t* fields) {
    AccountCliContext* ctx = IAccountCliGetContext();
    // A field takes a full 32-bit word in the received message even where its row says U16 or U8,
    // so the fields are read 4 bytes apart.
    AccountFeature f = {Word(fields), Word(fields + 4), Word(fields + 8)};
    // Finds the first entry whose id is not below the new one. With features 2 and 44 held, a new
    // 44 replaces its entry and a 7 goes in between them. The list so stays sorted and free of
    // duplicates, which FindFeature's binary search needs.
    auto at = std::lower_bound(
        ctx->features.begin(), ctx->features.end(), f.feature,
        [](const AccountFeature& r, uint32_t feature) { return r.feature < feature; });
    if (at != ctx->features.end() && at->feature == f.feature)
        *at = f;
    else
        ctx->features.insert(at, f);
    AccountFeatureMsg msg = {f.feature, f.total, f.used};
    IAccountPost(MSG_FEATURE, &msg);
    return 1;
}

const AccountFeature* FindFeature(uint32_t feature) {
    const AccountCliContext* ctx = IAccountCliGetContext();
    auto at = std::lower_bound(
        ctx->features.begin(), ctx->features.end(), feature,
        [](const AccountFeature& r, uint32_t value) { return r.feature < value; });
    return at != ctx->features.end() && at->feature == feature ? &*at : nullptr;
}

// ---------------------------------------------------------------------------
// Promotions.

AccountPromotion* FindPromotion(uint32_t type, size_t* index) {
    std::vector<AccountPromotion>& list = IAccountCliGetContext()->promotions;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].type == type) {
            *index = i;
            return &list[i];
        }
    }
    return nullptr;
}

// The remaining time of a timer in seconds.
uint32_t Remaining(const AccountPromotion& p, bool first, int64_t now) {
    // The front timer is running, so the earlier of its end and its deadline counts: at now = 100
    // with end 700 and deadline 500, 400 seconds remain.
    if (first) {
        const int64_t r = std::min(p.endTime, p.deadlineTime) - now;
        return r > 0 ? (uint32_t)std::min<int64_t>(r, UINT32_MAX) : 0;
    }
    // A waiting promotion has not begun to use its duration, so it has all of it left unless the
    // deadline cuts it short: duration 600 with the deadline 5000 seconds away gives 600, with 400
    // seconds away it gives 400.
    if (now >= p.deadlineTime)
        return 0;
    return (uint32_t)std::min<int64_t>(std::min<int64_t>(p.deadlineTime - now, p.duration),
                                       UINT32_MAX);
}

uint32_t Clamp32(int64_t value) {
    return value < 0 ? 0 : value > (int64_t)UINT32_MAX ? UINT32_MAX : (uint32_t)value;
}

int OnPromotionSet(uint32_t type, uint32_t duration, uint32_t deadline) {
    if (type >= ACCOUNT_PROMOTIONS)
        return Drop(20, "promotion type out of range");
    std::vector<AccountPromotion>& list = IAccountCliGetContext()->promotions;
    size_t index = 0;
    AccountPromotion* p = FindPromotion(type, &index);
    // A new type waits behind those already held; a known type keeps its place and gets fresh
    // times. p is taken after push_back, because growing the vector can move its elements.
    if (!p) {
        list.push_back(AccountPromotion{});
        index = list.size() - 1;
        p = &list.back();
    }
    const int64_t now = IAccountNow();
    *p = AccountPromotion{type, duration, now + duration, now + deadline, 0};
    const uint32_t r = Remaining(*p, index == 0, now);
    // Marks the thresholds already above the remaining time as announced, so they are not reported
    // later as if they had just been crossed. With r = 1000, bits 0 and 1 (2700 and 1800) are set
    // and 600 is still open. The loop can stop at the first miss because the table descends.
    for (unsigned i = 0; i < ACCOUNT_PROMOTION_THRESHOLDS && r < ACCOUNT_PROMOTION_THRESHOLD[i];
         ++i)
        p->announced |= 1u << i;
    // A promotion that has to wait is stored without a message; OnPromotionEnded posts it when it
    // reaches the front.
    if (index == 0) {
        AccountPromotionMsg msg = {type, r, deadline, Clamp32(p->deadlineTime)};
        IAccountPost(MSG_PROMOTION_SET, &msg);
    }
    return 1;
}

int OnPromotionEnded(uint32_t type) {
    if (type >= ACCOUNT_PROMOTIONS)
        return Drop(19, "promotion type out of range");
    std::vector<AccountPromotion>& list = IAccountCliGetContext()->promotions;
    size_t index = 0;
    if (!FindPromotion(type, &index))
        return 1;
    list.erase(list.begin() + (ptrdiff_t)index);
    uint32_t endedType = type;
    IAccountPost(MSG_PROMOTION_ENDED, &endedType);
    if (!list.empty()) {
        AccountPromotion& next = list.front();
        const int64_t now = IAccountNow();
        // The stored end was counted from the arrival of the promotion's message. It is counted
        // again from now, so that time spent waiting does not use up the duration. The deadline
        // stays as it was.
        next.endTime = now + next.duration;
        AccountPromotionMsg msg = {next.type, next.duration, Clamp32(next.deadlineTime - now),
                                   Clamp32(next.deadlineTime)};
        IAccountPost(MSG_PROMOTION_SET, &msg);
    }
    return 1;
}

int OnPromotionShortened(uint32_t type, uint32_t seconds) {
    if (type >= ACCOUNT_PROMOTIONS)
        return Drop(21, "promotion type out of range");
    size_t index = 0;
    AccountPromotion* p = FindPromotion(type, &index);
    if (!p)
        return 1;
    const int64_t now = IAccountNow();
    // The time can only shrink: a new end that is not earlier than the current one leaves duration
    // and end alone. The sum is 64-bit, so a large seconds value does not wrap.
    if (now + seconds < p->endTime) {
        p->duration = seconds;
        p->endTime = now + seconds;
    }
    const uint32_t r = Remaining(*p, index == 0, now);
    // Posts one message for each threshold newly passed. With bits 0 and 1 already set and r cut
    // to 250, the 600 and 300 thresholds are posted, and the loop stops at 60.
    for (unsigned i = 0; i < ACCOUNT_PROMOTION_THRESHOLDS; ++i) {
        if (p->announced & (1u << i))
            continue;
        if (r >= ACCOUNT_PROMOTION_THRESHOLD[i])
            break;
        p->announced |= 1u << i;
        AccountPromotionThresholdMsg msg = {type, r, 0};
        IAccountPost(MSG_PROMOTION_THRESHOLD, &msg);
    }
    return 1;
}

int OnMessage(const void* message, void*) {
    const uint8_t* const bytes = static_cast<const uint8_t*>(message);
    const uint32_t id = Word(bytes);
    const uint8_t* const fields = bytes + 4;
    switch (id) {
    case 15: return OnFeature(fields);
    case 19: return OnPromotionEnded(Word(fields));
    case 20: return OnPromotionSet(Word(fields), Word(fields + 4), Word(fields + 8));
    case 21: return OnPromotionShortened(Word(fields), Word(fields + 4));
    case 22: {
        // The text slot holds its terminator; the parameter points into the
        // message, valid during the broadcast.
        IAccountPost(MSG_ACCOUNT_TEXT, const_cast<uint8_t*>(fields));
        return 1;
    }
    // Ids 16 to 18 and 23 to 29 end here, with the pointer already past the id.
    default: return IAccountOnUnlockMessage(id, fields);
    }
}

}  // namespace

// The store is passed in directly, so clearing it needs no lookup of the context that is being
// destroyed. It still broadcasts a removal for each template.
AccountCliContext::~AccountCliContext() {
    IAccountTemplateStoreClear(&templates);
}

AccountCliContext* IAccountCliGetContext() {
    (void)s_createSlot;
    (void)s_destroySlot;
    (void)s_registered;
    AccountCliContext* context = static_cast<AccountCliContext*>(PropGet(PROP_SLOT_ACCOUNT));
    ASSERT(context);
    return context;
}

void* AccountCliContextCreate() {
    return new AccountCliContext;
}

void AccountCliContextDestroy(void* state) {
    delete static_cast<AccountCliContext*>(state);
}

// The account channel: receive rows only; each lands at its id.
void IAccountRegister() {
    MsgChannelRegister(GAME_PROTOCOL, nullptr, nullptr, 0, s_recvRows, ACCOUNT_RECV_ROWS);
}

const MsgRecvRow* IAccountGetRecvRows(unsigned* count) {
    (void)s_registered;
    *count = ACCOUNT_RECV_ROWS;
    return s_recvRows;
}

// Keeps the pointer and copies nothing, so the hooks must outlive their use. Null brings back the
// real calls.
void AccountCliSetTestHooks(const AccountCliTestHooks* hooks) {
    s_hooks = hooks;
}

const AccountCliTestHooks* IAccountGetHooks() {
    return s_hooks;
}

// Handlers above pass the address of a local struct, so a receiver must copy what it wants to keep
// before the broadcast returns.
void IAccountPost(uint32_t msgId, void* param) {
    if (s_hooks && s_hooks->broadcast)
        s_hooks->broadcast(msgId, param);
    else
        FrameBroadcastMessage(msgId, param, nullptr);
}

int64_t IAccountNow() {
    return s_hooks && s_hooks->getSeconds ? s_hooks->getSeconds() : TimeGetSeconds();
}

void IAccountUserDataPath(wchar_t* path, unsigned chars) {
    if (s_hooks && s_hooks->getUserDataPath)
        s_hooks->getUserDataPath(path, chars);
    else
        InGetUserDataPath(path, chars);
}

uint32_t AccountCliFeatureGetCount(uint32_t feature) {
    const AccountFeature* f = FindFeature(feature);
    return f ? f->total : 0;
}

uint32_t AccountCliFeatureGetAvailable(uint32_t feature) {
    const AccountFeature* f = FindFeature(feature);
    // The comparison keeps the unsigned subtraction from wrapping: 5 in total with 1 used gives 4,
    // and 5 with 6 used gives 0.
    return f && f->used < f->total ? f->total - f->used : 0;
}

// ACCOUNT_PROMOTIONS means that none is held. It cannot be mistaken for a real type, as the
// handlers refuse types from that value up.
uint32_t AccountCliPromotionGetCurrent() {
    const AccountCliContext* ctx = IAccountCliGetContext();
    return ctx->promotions.empty() ? ACCOUNT_PROMOTIONS : ctx->promotions.front().type;
}

// Leaves the templates in place and posts no message for the features and promotions it drops.
void AccountCliReset() {
    AccountCliContext* ctx = IAccountCliGetContext();
    ctx->features.clear();
    ctx->promotions.clear();
    IAccountUnlockResetBatch(&ctx->unlocks);
}
