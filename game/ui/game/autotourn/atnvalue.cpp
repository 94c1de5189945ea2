// The account value row: one counter of the char client's account-name
// record as a named number with a tool tip, kept current from the char
// client's broadcasts.
#include <cwchar>

#include "game/char/charcli_int.h"
#include "game/char/charplayer.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlplace.h"
#include "game/ui/game/autotourn/autotourn.h"
#include "game/ui/uitip.h"

namespace {

constexpr uint32_t ACCOUNT_VALUE_STAT_STYLES = 0x300;
constexpr uint32_t ACCOUNT_VALUE_TIP_STYLES = 0x1000;
// Used as both name and tip text for a kind that has no row in the table.
constexpr uint32_t ACCOUNT_VALUE_TEXT_NONE = 100298;
// Kind 3 shows this text in place of a zero.
constexpr uint32_t ACCOUNT_VALUE_KIND_ZERO_TEXT = 3;
constexpr uint32_t ACCOUNT_VALUE_TEXT_ZERO = 63456;
// The table's rows have indexes 0 to 5, so 6 matches none of them and leads to the fallback in
// AccountValueGetKind.
constexpr uint32_t ACCOUNT_VALUE_KIND_UNSET = 6;

// {name text, tip text, counter 1-6} by kind.
const AccountValueKind s_accountValueKinds[ACCOUNT_VALUE_KINDS] = {
    {68595, 68596, 5}, {61663, 63127, 2}, {68598, 68599, 6},
    {59949, 63129, 4}, {59950, 63130, 3}, {61664, 63131, 1},
};

// The row has a single stat child that fills it. OnCreate builds the child and shows a record if
// there is one; after that AccountValueRowProc calls Show for each broadcast that carries a
// record.
class AccountValueRow : public UiCtlInstance {
public:
    uint32_t kind = ACCOUNT_VALUE_KIND_UNSET;

    uint32_t Stat() const { return FrameGetChild(frameId, ACCOUNT_VALUE_ROW_CHILD_STAT); }
    void OnCreate(void* data) override {
        // The creation data points to a pointer to the kind, so it is followed twice. A null at
        // either level leaves the kind unset.
        const uint32_t* kindParam = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
        kind = kindParam ? *kindParam : ACCOUNT_VALUE_KIND_UNSET;
        const AccountValueKind info = AccountValueGetKind(kind);
        const uint32_t stat =
            FrameCreate(frameId, ACCOUNT_VALUE_STAT_STYLES, ACCOUNT_VALUE_ROW_CHILD_STAT, UiCtlStatProc, nullptr, nullptr);
        FrameSendMessage(stat, UI_CTL_STAT_MSG_NAME, const_cast<CodedString*>(TextEncodeId(info.nameText)), nullptr);
        if (kind < ACCOUNT_VALUE_KINDS) {
            const CodedString* tip = TextEncodeId(info.tipText);
            // The size is in bytes and includes the terminator: a tip of 5 characters gives 6 *
            // sizeof(wchar_t).
            FrameSetTip(stat, ACCOUNT_VALUE_TIP_STYLES, UiTipProc, tip, (uint32_t)((wcslen(tip) + 1) * sizeof(wchar_t)));
            FrameSetTipPlacement(stat, 12, 3, {0.0f, 0.0f});
        }
        // The record may have arrived before the row was made. Without this the row would stay
        // without a value until the next broadcast.
        if (const CharAcctNameData* record = CharCliGetAccountName())
            Show(*record);
        FrameRegisterBroadcast(frameId, CHAR_MSG_ACCT_NAME_DATA);
        FrameRegisterBroadcast(frameId, CHAR_MSG_ACCT_VALUES);
    }
    void Show(const CharAcctNameData& record) {
        const AccountValueKind info = AccountValueGetKind(kind);
        // Counters are numbered from 1 and the array from 0, so kind 0 with counter 5 reads
        // value[4]. Counter 0 means no counter and shows 0.
        const uint32_t value = info.counter ? record.value[info.counter - 1] : 0;
        const uint32_t stat = Stat();
        if (value == 0 && kind == ACCOUNT_VALUE_KIND_ZERO_TEXT)
            FrameSendMessage(stat, UI_CTL_STAT_MSG_VALUE, const_cast<CodedString*>(TextEncodeId(ACCOUNT_VALUE_TEXT_ZERO)),
                             nullptr);
        else
            FrameSendMessage(stat, UI_CTL_STAT_MSG_NUMBER, (void*)(uintptr_t)value, nullptr);
        // A new value can need a different width, so the layout is marked to be done again.
        FrameInvalidateLayout(frameId);
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = FrameMeasure(Stat(), {measure->availWidth, measure->availHeight});
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(Stat(), {0.0f, 0.0f}, {layout->clientWidth, layout->clientHeight});
    }
};

}  // namespace

// Works for every number: a kind outside the table gets the empty text and counter 0, so callers
// need no range check.
AccountValueKind AccountValueGetKind(uint32_t kind) {
    if (kind < ACCOUNT_VALUE_KINDS)
        return s_accountValueKinds[kind];
    return {ACCOUNT_VALUE_TEXT_NONE, ACCOUNT_VALUE_TEXT_NONE, 0};
}

int AccountValueRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_ACCT_NAME_DATA:
    case CHAR_MSG_ACCT_VALUES:
        // A broadcast without a record keeps the value already shown, but still counts as handled.
        if (param)
            static_cast<AccountValueRow*>(UiCtlInstanceFromMsg(hdr))->Show(*static_cast<const CharAcctNameData*>(param));
        return 1;
    default:
        return UiCtlInstanceRun<AccountValueRow>(hdr, param, out);
    }
}
