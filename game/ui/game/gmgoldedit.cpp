// The gold edit: an amount typed or stepped in a gold field (value mod
// 1000) and a platinum field (value div 1000), kept within a minimum and a
// maximum. Typed numbers are the player's: a candidate outside the limits
// is refused and the old value written back.
#include <cwchar>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/gmgold_int.h"

namespace {

constexpr uint32_t GM_GOLD_EDIT_STYLES_BOX = 0x800000;
constexpr uint32_t GM_GOLD_EDIT_STYLES_SPIN = CTL_SCROLL_STYLE_ARROWS_ONLY;
// Characters of the fields, the terminator included.
constexpr uint32_t GM_GOLD_EDIT_GOLD_CHARS = 4 + 1;
// Five digits allow up to 99999 typed platinum. The gold field takes four, one more than a
// remainder below 1000 needs, so a typed 1234 can carry into platinum.
constexpr uint32_t GM_GOLD_EDIT_PLAT_CHARS = 5 + 1;
constexpr uint32_t GM_GOLD_EDIT_STEP_GOLD = 1;
constexpr uint32_t GM_GOLD_EDIT_STEP_PLAT = 1000;
// The spinners are vertical: the top arrow (a line back) steps up.
constexpr uint32_t GM_GOLD_EDIT_SPIN_UP = CTL_SCROLL_NOTIFY_LINE_DEC;
constexpr uint32_t GM_GOLD_EDIT_SPIN_DOWN = CTL_SCROLL_NOTIFY_LINE_INC;

// One coin list shared by the gold edits: GmGoldEditProc loads it when the class is registered and
// closes it when the class is unregistered. The edits only borrow it for their icons.
HFrameImageList s_gmGoldEditCoins;

// A typed field as a decimal number; digits past what 64 bits hold saturate
// (every such candidate is above any maximum).
uint64_t GmGoldEditParse(const wchar_t* text) {
    // Reading stops at the first character that is no digit, so "12a4" gives 12 and an empty field
    // gives 0.
    uint64_t n = 0;
    for (const wchar_t* c = text; *c; ++c) {
        if (*c < L'0' || *c > L'9')
            break;
        // Once n passes 0xFFFFFFFFFF, further digits are dropped. That leaves n at about 1.1e13 at
        // most, so Typed can still multiply it by 1000 within 64 bits.
        n = n > 0xFFFFFFFFFFull ? n : n * 10 + (uint64_t)(*c - L'0');
    }
    return n;
}

// Holds the amount as one number; the two fields are its display and its input. Typing, the
// spinners and the messages of GmGoldEditProc each work out a candidate, and Take stores, displays
// and reports it.
class GmGoldEdit : public UiCtlInstance {
public:
    uint32_t value = 0;
    // Starts at 0, so an edit without an automatic limit accepts no typed amount above 0 until
    // GM_GOLD_EDIT_MSG_SET_MAXIMUM raises it.
    uint32_t maximum = 0;
    uint32_t minimum = 0;
    bool writing = false;  // our own writes into the fields are no typing

    // The minimum is applied last and so wins when the limits cross: with maximum 50 and minimum
    // 100, v becomes 100 whatever it was.
    uint32_t Clamp(uint32_t v) const {
        if (v > maximum)
            v = maximum;
        if (v < minimum)
            v = minimum;
        return v;
    }

    // The box's user data holds the number its text stands for. If that already equals number, the
    // text is left alone unless force is set.
    void WriteField(uint32_t code, uint32_t number, bool force) {
        const uint32_t box = FrameGetChild(frameId, code);
        if (!box || (!force && FrameGetUserData(box) == number))
            return;
        wchar_t text[16];
        const int charsWritten = swprintf(text, 16, L"%u", number);
        ASSERT_TEXT(charsWritten >= 0, "charsWritten != (unsigned)-1");
        FrameSetUserData(box, number);
        // OnNotify ignores CHANGED notifies while this is set. Otherwise Typed could take a
        // half-finished update, platinum written and gold not yet, for the player's input.
        writing = true;
        CtlEditSetText(box, text);
        writing = false;
    }

    // 1234567 shows as 1234 platinum and 567 gold.
    void Display(bool force) {
        WriteField(GM_GOLD_EDIT_CHILD_EDIT_PLAT, value / 1000, force);
        WriteField(GM_GOLD_EDIT_CHILD_EDIT_GOLD, value % 1000, force);
    }

    // Takes a new value; the parent hears of a change.
    void Take(uint32_t v, bool force) {
        // The limits are not checked here; that is up to the caller. The value is stored before
        // the notify, so a parent that asks for it while handling the notify gets the new one.
        const uint32_t old = value;
        value = v;
        Display(force);
        if (value != old)
            FrameNotifyParent(frameId, GM_GOLD_EDIT_NOTIFY_VALUE, (void*)(uintptr_t)value, nullptr);
    }

    void SetMaximum(uint32_t newMaximum) {
        if (newMaximum == maximum)
            return;
        // The value follows the limit before the parent hears of the limit. With 2500 held, a
        // maximum falling from 3000 to 2000 sends VALUE 2000, then MAXIMUM 2000.
        maximum = newMaximum;
        Take(Clamp(value), false);
        FrameNotifyParent(frameId, GM_GOLD_EDIT_NOTIFY_MAXIMUM, (void*)(uintptr_t)maximum, nullptr);
        // This notify has to stay last: the split dialog answers it by destroying itself, and this
        // edit with it, so no member may be used afterwards.
        if (maximum < minimum)
            FrameNotifyParent(frameId, GM_GOLD_EDIT_NOTIFY_BELOW_MIN, nullptr, nullptr);
    }

    bool HasAutoMaximum() const {
        return FrameTestStyles(frameId, GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW |
                                            GM_GOLD_EDIT_STYLE_CARRIED);
    }

    // DEPOSIT is tested first, then WITHDRAW, then CARRIED. With none of them the maximum stays as
    // it was set by message.
    void UpdateAutoMaximum() {
        if (FrameTestStyles(frameId, GM_GOLD_EDIT_STYLE_DEPOSIT))
            SetMaximum(GmGoldGetDepositLimit());
        else if (FrameTestStyles(frameId, GM_GOLD_EDIT_STYLE_WITHDRAW))
            SetMaximum(GmGoldGetWithdrawLimit());
        else if (FrameTestStyles(frameId, GM_GOLD_EDIT_STYLE_CARRIED))
            SetMaximum(ItemCliGetGold());
    }

    void Follow(bool follow) {
        if (!HasAutoMaximum())
            return;
        // Deposit and withdraw edits listen for changes of the stored gold too. For a carried edit
        // ITEM_UI_GOLD is enough, as its maximum is ItemCliGetGold alone.
        const bool storage = FrameTestStyles(frameId, GM_GOLD_EDIT_STYLE_DEPOSIT | GM_GOLD_EDIT_STYLE_WITHDRAW);
        if (follow) {
            FrameRegisterBroadcast(frameId, ITEM_UI_GOLD);
            if (storage)
                FrameRegisterBroadcast(frameId, ITEM_UI_GOLD_STORAGE);
            // Gold may have changed before this frame was registered, so the limit is read once
            // now. Switching off leaves the last maximum in place.
            UpdateAutoMaximum();
        } else {
            FrameUnregisterBroadcast(frameId, ITEM_UI_GOLD);
            if (storage)
                FrameUnregisterBroadcast(frameId, ITEM_UI_GOLD_STORAGE);
        }
    }

    void Typed(uint32_t code) {
        const uint32_t box = FrameGetChild(frameId, code);
        wchar_t text[16] = {};
        CtlEditGetText(box, text, 16);
        const uint64_t n = GmGoldEditParse(text);
        // The typed number replaces its own part and keeps the other. With 5250 held, platinum 7
        // gives 7250, and gold 1234 gives 6234, shown as 6 and 234. The 64-bit sum keeps a huge
        // entry from wrapping round into the limits.
        const uint64_t candidate = code == GM_GOLD_EDIT_CHILD_EDIT_PLAT ? n * 1000 + value % 1000
                                                                        : n + (uint64_t)(value / 1000) * 1000;
        if (candidate < minimum || candidate > maximum) {
            // The value did not change, so the user data still matches it; without force the
            // refused text would stay in the field.
            Display(true);
            return;
        }
        // The field keeps what was typed ("0012" stays) unless a carry
        // moves the value into the other field.
        FrameSetUserData(box, (uint32_t)n);
        Take((uint32_t)candidate, false);
    }

    void Spin(uint32_t step, bool up) {
        uint32_t candidate;
        if (up) {
            // Added in 64 bits because 4294967000 plus 1000 would wrap to 704 in 32 bits. Past the
            // 32-bit range the maximum is taken instead.
            const uint64_t sum = (uint64_t)value + step;
            candidate = sum > 0xFFFFFFFFull ? maximum : Clamp((uint32_t)sum);
        } else {
            // A step larger than the value does nothing: 500 less 1000 stays 500. A smaller step
            // stops at the minimum: 1200 less 1000 with minimum 500 gives 500.
            if (value < step)
                return;
            candidate = Clamp(value - step);
        }
        Take(candidate, false);
    }

    void OnCreate(void*) override {
        const struct {
            uint32_t code;
            uint32_t chars;
            const wchar_t* name;
        } boxes[] = {{GM_GOLD_EDIT_CHILD_EDIT_GOLD, GM_GOLD_EDIT_GOLD_CHARS, L"EditGold"},
                     {GM_GOLD_EDIT_CHILD_EDIT_PLAT, GM_GOLD_EDIT_PLAT_CHARS, L"EditPlat"}};
        for (const auto& b : boxes) {
            const uint32_t box = FrameCreate(frameId, GM_GOLD_EDIT_STYLES_BOX, b.code, UiCtlEditProc, nullptr, b.name);
            CtlEditSetMaxChars(box, b.chars);
            // No field ever shows ~0u, as the largest platinum number is 4294967, so this marks
            // the box as not yet written.
            FrameSetUserData(box, ~0u);
        }
        const struct {
            uint32_t code;
            uint32_t cell;
            uint32_t tip;
            const wchar_t* name;
        } icons[] = {{GM_GOLD_EDIT_CHILD_ICON_GOLD, GM_GOLD_COIN_CELL_GOLD, GM_GOLD_TEXT_TIP_GOLD, L"IconGold"},
                     {GM_GOLD_EDIT_CHILD_ICON_PLAT, GM_GOLD_COIN_CELL_PLAT, GM_GOLD_TEXT_TIP_PLAT, L"IconPlat"}};
        for (const auto& i : icons) {
            const uint32_t icon = FrameCreate(frameId, 0, i.code, CtlImageListProc, nullptr, i.name);
            // Without a loaded coin list the icon stays without a picture but still gets its tip.
            if (s_gmGoldEditCoins)
                CtlImageListSetImage(icon, s_gmGoldEditCoins, i.cell);
            FrameSetMouseFlags(icon, 0, 0xFFFFFFFFu);
            GmGoldSetCoinTip(icon, i.tip);
        }
        // The spinners' position is never read; only their line notifies are used, in OnNotify.
        const CtlScrollRange range = {0, 1};
        for (const auto& s : {std::pair<uint32_t, const wchar_t*>{GM_GOLD_EDIT_CHILD_SPIN_GOLD, L"SpinGold"},
                              std::pair<uint32_t, const wchar_t*>{GM_GOLD_EDIT_CHILD_SPIN_PLAT, L"SpinPlat"}}) {
            const uint32_t spin = FrameCreate(frameId, GM_GOLD_EDIT_STYLES_SPIN, s.first, UiCtlScrollProc, nullptr,
                                              s.second);
            FrameSendMessage(spin, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&range), nullptr);
        }
        FrameApplyForm(frameId, L"GmGoldEdit");
        // The fields are filled before the limit is fetched, because UpdateAutoMaximum can notify
        // the parent, which may then query this edit.
        Display(true);
        UpdateAutoMaximum();
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        switch (notify.childCode) {
        case GM_GOLD_EDIT_CHILD_EDIT_GOLD:
        case GM_GOLD_EDIT_CHILD_EDIT_PLAT:
            if (notify.notifyId == CTL_EDIT_NOTIFY_CHANGED && !writing)
                Typed(notify.childCode);
            else if (notify.notifyId == CTL_EDIT_NOTIFY_ENTER || notify.notifyId == CTL_EDIT_NOTIFY_ESCAPE)
                FrameSetFocus(0);
            break;
        case GM_GOLD_EDIT_CHILD_SPIN_GOLD:
        case GM_GOLD_EDIT_CHILD_SPIN_PLAT: {
            const uint32_t step =
                notify.childCode == GM_GOLD_EDIT_CHILD_SPIN_GOLD ? GM_GOLD_EDIT_STEP_GOLD : GM_GOLD_EDIT_STEP_PLAT;
            if (notify.notifyId == GM_GOLD_EDIT_SPIN_UP || notify.notifyId == GM_GOLD_EDIT_SPIN_DOWN)
                Spin(step, notify.notifyId == GM_GOLD_EDIT_SPIN_UP);
            break;
        }
        default:
            break;
        }
    }

    // Null data means the edit is being disabled; neither field may keep the keyboard focus then.
    void OnEnable(void* data) override {
        if (data)
            return;
        for (uint32_t code : {GM_GOLD_EDIT_CHILD_EDIT_GOLD, GM_GOLD_EDIT_CHILD_EDIT_PLAT}) {
            const uint32_t box = FrameGetChild(frameId, code);
            if (box && FrameHasFocus(box))
                FrameSetFocus(0);
        }
    }
};

}  // namespace

// Answers the edit's own messages and the gold broadcasts directly with 1. Class messages do their
// work on the coin list and then, like the rest, go on to UiCtlInstanceRun.
int GmGoldEditProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        ASSERT_TEXT(!s_gmGoldEditCoins, "!s_gmGoldEditCoins");
        s_gmGoldEditCoins = GmGoldCoinsLoad();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_gmGoldEditCoins) {
            HandleClose(s_gmGoldEditCoins);
            // Cleared so that the assertion holds if the class is registered again.
            s_gmGoldEditCoins = nullptr;
        }
        break;
    case ITEM_UI_GOLD:
    case ITEM_UI_GOLD_STORAGE:
        static_cast<GmGoldEdit*>(UiCtlInstanceFromMsg(hdr))->UpdateAutoMaximum();
        return 1;
    case GM_GOLD_EDIT_MSG_FOLLOW:
        // param is only a flag here: non-null starts following the player's gold, null stops it.
        static_cast<GmGoldEdit*>(UiCtlInstanceFromMsg(hdr))->Follow(param != nullptr);
        return 1;
    case GM_GOLD_EDIT_MSG_GET_VALUE:
        ASSERT_TEXT(out, "out");
        *static_cast<uint32_t*>(out) = static_cast<GmGoldEdit*>(UiCtlInstanceFromMsg(hdr))->value;
        return 1;
    case GM_GOLD_EDIT_MSG_GET_MAXIMUM:
        ASSERT_TEXT(out, "out");
        *static_cast<uint32_t*>(out) = static_cast<GmGoldEdit*>(UiCtlInstanceFromMsg(hdr))->maximum;
        return 1;
    case GM_GOLD_EDIT_MSG_SET_VALUE: {
        auto* edit = static_cast<GmGoldEdit*>(UiCtlInstanceFromMsg(hdr));
        // An amount set by message is clamped, not refused like a typed one: with maximum 3000,
        // 5000 becomes 3000.
        edit->Take(edit->Clamp((uint32_t)(uintptr_t)param), false);
        return 1;
    }
    case GM_GOLD_EDIT_MSG_SET_TO_MAXIMUM: {
        auto* edit = static_cast<GmGoldEdit*>(UiCtlInstanceFromMsg(hdr));
        edit->Take(edit->maximum > edit->minimum ? edit->maximum : edit->minimum, false);
        return 1;
    }
    case GM_GOLD_EDIT_MSG_SET_MAXIMUM:
        // On an edit with an automatic limit this lasts only until the next UpdateAutoMaximum.
        static_cast<GmGoldEdit*>(UiCtlInstanceFromMsg(hdr))->SetMaximum((uint32_t)(uintptr_t)param);
        return 1;
    case GM_GOLD_EDIT_MSG_SET_MINIMUM: {
        auto* edit = static_cast<GmGoldEdit*>(UiCtlInstanceFromMsg(hdr));
        edit->minimum = (uint32_t)(uintptr_t)param;
        // Raising the minimum can lift the value: 0 held with a new minimum of 1 becomes 1, and
        // the parent hears of it.
        edit->Take(edit->Clamp(edit->value), false);
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<GmGoldEdit>(hdr, param, out);
}
