// The account storage window: the storage pages of the account (bag slots
// 7 to 20), the material page that sorts crafting materials by element
// (bag slot 5), the gold held in storage and the buttons that move gold
// between the character and the storage. Items move in and out by drag and
// drop; an item that rests on a page's tab opens that page.
#include <algorithm>
#include <cwchar>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlpage.h"
#include "engine/gr/gr.h"
#include "engine/gr/grmodel.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/gmgoldsplit.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"
#include "game/ui/uitip.h"

namespace {

constexpr uint32_t INV_ACCOUNT_TEXT_DEPOSIT = 796;
constexpr uint32_t INV_ACCOUNT_TEXT_DEPOSIT_PROMPT = 798;
constexpr uint32_t INV_ACCOUNT_TEXT_DEPOSIT_OK = 797;
constexpr uint32_t INV_ACCOUNT_TEXT_WITHDRAW = 799;
constexpr uint32_t INV_ACCOUNT_TEXT_WITHDRAW_PROMPT = 801;
constexpr uint32_t INV_ACCOUNT_TEXT_WITHDRAW_OK = 800;
constexpr uint32_t INV_ACCOUNT_TEXT_PAGE_TITLE = 18434;
constexpr uint32_t INV_ACCOUNT_PAGES_STYLES = 0x22300;
constexpr uint32_t INV_ACCOUNT_PAGES_CLASS_STYLES = 0x8000;
constexpr uint32_t INV_ACCOUNT_GOLD_STYLES = 0x10300;
constexpr uint32_t INV_ACCOUNT_BUTTON_STYLES = 0x20300;
constexpr uint32_t INV_ACCOUNT_PAGE_STYLES = 0x1000;
constexpr uint32_t INV_ACCOUNT_DIALOG_FLAGS = 0x41;
constexpr uint32_t INV_ACCOUNT_PLACE = 0x112;  // at the top, centred, taking the height off
constexpr float INV_ACCOUNT_GOLD_HEIGHT = 24.0f;
constexpr float INV_ACCOUNT_BUTTON_WIDTH = 120.0f;
// The two limits and the one extra page add up to the fourteen storage pages: 4 + 9 + 1.
constexpr uint32_t INV_ACCOUNT_CHAPTERS_MAX = 4;
constexpr uint32_t INV_ACCOUNT_FEATURE_MAX = 9;
constexpr uint32_t INV_ACCOUNT_SPLIT_MODIFIER = 0x4;

// The tab art: 18 cells of 32 x 32 on a 256 x 256 sheet.
constexpr uint32_t INV_ACCOUNT_TAB_ICONS = 18;
constexpr uint32_t INV_ACCOUNT_TAB_ICON_EXTRA = 16;
constexpr uint32_t INV_ACCOUNT_TAB_ICON_MATERIAL = 17;
constexpr uint32_t INV_ACCOUNT_TAB_LAYER = 2;
constexpr float INV_ACCOUNT_TAB_WIDTH = 43.0f;
constexpr float INV_ACCOUNT_TAB_HEIGHT = 32.0f;
constexpr float INV_ACCOUNT_TAB_HOVER_SECONDS = 0.5f;
constexpr uint32_t INV_ACCOUNT_TAB_TIMER = 0;
// Indexed by page code. The last two entries are the extra page's cell at 13 and the material
// page's at 14.
constexpr uint32_t s_invAccountIcons[INV_ACCOUNT_PAGES + 1] = {0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 16, 17};
// A page's tip is normally at its code plus one: page 0 reads entry 1, the material page (14)
// entry 15.
constexpr uint32_t s_invAccountTips[INV_ACCOUNT_PAGES + 2] = {27533, 47760, 47761, 47762, 47763, 87534,
                                                              87535, 87536, 87537, 87538, 100282, 100283,
                                                              100284, 100285, 100279, 18435};

// One list for all tabs, loaded when the tab class registers and closed when it unregisters. It
// stays null when the art has no path, and the tabs then paint no icon.
HFrameImageList s_iconImageList;

// Allocated on create, kept in the frame's param slot and freed on destroy. extraPage is 0 or 1,
// whatever value the caller passed.
struct InvAccount {
    uint32_t frameId;
    uint32_t extraPage;
};

InvAccount* InvAccountOf(const FrameMsgHdr* hdr) {
    return static_cast<InvAccount*>(*hdr->param);
}

// Asks the mission and account clients at each call instead of keeping a count, so a repainted tab
// follows a change.
uint32_t InvAccountUnlockedNow(uint32_t extraPage) {
    return InvAccountUnlockedPages(MissionCliGetOwnedChapterMask(),
                                   AccountCliFeatureGetCount(INV_ACCOUNT_FEATURE_PAGES), extraPage);
}

// A button is enabled when its source holds gold and its target has room. With 0 carried the
// deposit stays off however empty the storage is. Runs on creation and on both gold broadcasts.
void InvAccountEnableButtons(const InvAccount* window) {
    const uint32_t carried = ItemCliGetGold();
    const uint32_t storage = ItemCliGetGoldStorage();
    if (const uint32_t deposit = FrameGetChild(window->frameId, INV_ACCOUNT_CHILD_DEPOSIT))
        FrameEnable(deposit, carried && storage < GM_GOLD_STORAGE_MAX);
    if (const uint32_t withdraw = FrameGetChild(window->frameId, INV_ACCOUNT_CHILD_WITHDRAW))
        FrameEnable(withdraw, storage && carried < GM_GOLD_CARRIED_MAX);
}

// Moves gold: a deposit of `amount` or a withdrawal. The amount is clamped
// to what may move now (the gold may have changed since the dialog
// opened), so the totals sent never wrap; nothing goes out at 0.
void InvAccountMoveGold(bool deposit, uint32_t amount) {
    // The limit is read again here, because a dialog may have been open for a while since the
    // button checked it.
    const uint32_t limit = deposit ? GmGoldGetDepositLimit() : GmGoldGetWithdrawLimit();
    if (amount > limit) {
        LogMsgA(LOG_DIAGNOSTIC, "Storage: %s of %u gold cut to %u", deposit ? "deposit" : "withdrawal", amount,
                limit);
        amount = limit;
    }
    if (!amount)
        return;
    // The message carries the new totals and not the difference, carried gold first. With 500
    // carried and 1000 stored, a deposit of 200 sends 300 and 1200.
    const uint32_t carried = ItemCliGetGold();
    const uint32_t storage = ItemCliGetGoldStorage();
    if (deposit)
        ItemCliSendValuePair(carried - amount, storage + amount);
    else
        ItemCliSendValuePair(carried + amount, storage - amount);
}

// Deposit and withdrawal have separate child codes, so a second press replaces its own dialog and
// leaves the other one open. The child code is also how InvAccountNotify later tells the
// direction.
void InvAccountOpenDialog(InvAccount* window, bool deposit) {
    const uint32_t code = deposit ? INV_ACCOUNT_CHILD_DEPOSIT_DIALOG : INV_ACCOUNT_CHILD_WITHDRAW_DIALOG;
    if (const uint32_t old = FrameGetChild(window->frameId, code))
        FrameDestroy(old);
    GmGoldSplitParam record = {
        TextEncodeId(deposit ? INV_ACCOUNT_TEXT_DEPOSIT_PROMPT : INV_ACCOUNT_TEXT_WITHDRAW_PROMPT),
        TextEncodeId(deposit ? INV_ACCOUNT_TEXT_DEPOSIT_OK : INV_ACCOUNT_TEXT_WITHDRAW_OK)};
    const uint32_t dialog =
        FrameCreate(window->frameId, deposit ? GM_GOLD_SPLIT_STYLE_DEPOSIT : GM_GOLD_SPLIT_STYLE_WITHDRAW, code,
                    GmGoldSplitProc, &record, nullptr);
    if (dialog)
        FrameSubclass(dialog, UiCtlDlgProc, INV_ACCOUNT_DIALOG_FLAGS);
}

// A press of the deposit or withdraw button: one coin moves at once, more
// ask for the amount. A press while nothing may move (the storage gold
// display presses the withdraw button without looking) does nothing.
void InvAccountGoldButton(InvAccount* window, bool deposit) {
    // Drops and drags of gold come here too, through a click sent to the matching button, so the
    // checks sit in one place.
    const uint32_t limit = deposit ? GmGoldGetDepositLimit() : GmGoldGetWithdrawLimit();
    if (!limit) {
        LogMsgA(LOG_DIAGNOSTIC, "Storage: no gold to %s", deposit ? "deposit" : "withdraw");
        return;
    }
    if (limit == 1)
        InvAccountMoveGold(deposit, 1);
    else
        InvAccountOpenDialog(window, deposit);
}

// Adds the pages under their codes: 0 to 13 for storage, 14 for the material page. The code
// decides the bag slot, the tab's icon and the remembered page, so it must not shift when a page
// is left out.
void InvAccountAddPages(InvAccount* window, uint32_t pages, bool materialPage) {
    uint32_t storageBags = ItemCliGetStorageBagCount();
    if (!storageBags) {
        LogMsgA(LOG_WARNING, "Storage: the account has no storage bags");
    } else if (storageBags > INV_ACCOUNT_PAGES) {
        // Without the cut a fifteenth bag would take code 14, which belongs to the material page.
        LogMsgA(LOG_WARNING, "Storage: %u storage bags, %u shown", storageBags, INV_ACCOUNT_PAGES);
        storageBags = INV_ACCOUNT_PAGES;
    }
    const uint32_t unlocked = InvAccountUnlockedNow(window->extraPage);
    // With a single storage bag and no material page the one page gets a title, and the page style
    // is left off.
    const bool titled = !materialPage && storageBags <= 1;
    const uint32_t pageStyles = titled ? 0 : INV_ACCOUNT_PAGE_STYLES;
    for (uint32_t i = 0; i < storageBags; ++i) {
        const uint32_t bagSlot = INV_ACCOUNT_BAG_SLOT_FIRST + i;
        // A bag slot without capacity gets no page, and the later pages keep their codes. The
        // placeholders below start after the last storage bag, so they don't fill this gap.
        if (!ItemCliGetBagCapacity(bagSlot))
            continue;
        // The bag slot travels in the create parameter as a number, not as a pointer to one.
        const uint32_t page =
            CtlPageAddPage(pages, nullptr, pageStyles, (int32_t)i, InvBagProc, reinterpret_cast<void*>((uintptr_t)bagSlot));
        if (titled && page)
            FrameSetTitle(page, TextEncodeId(INV_ACCOUNT_TEXT_PAGE_TITLE));
        // A locked page is still added, with its tab disabled. With 5 pages unlocked, codes 0 to 4
        // stay open and 5 onwards are locked.
        if (i >= unlocked)
            FrameSendMessage(pages, CTL_PAGE_MSG_DISABLE_TAB, reinterpret_cast<void*>((uintptr_t)i), nullptr);
    }
    // Placeholders fill the fourteen tabs; they hold nothing and stay locked.
    for (uint32_t i = storageBags; i < INV_ACCOUNT_PAGES; ++i) {
        CtlPageAddPage(pages, nullptr, pageStyles, (int32_t)i, FrameDefProc, nullptr);
        FrameSendMessage(pages, CTL_PAGE_MSG_DISABLE_TAB, reinterpret_cast<void*>((uintptr_t)i), nullptr);
    }
    if (materialPage)
        CtlPageAddPage(pages, nullptr, INV_ACCOUNT_PAGE_STYLES, (int32_t)INV_ACCOUNT_PAGE_MATERIAL, InvElementBagProc,
                       reinterpret_cast<void*>((uintptr_t)INV_ACCOUNT_BAG_SLOT_MATERIAL));
    // The page chosen last time, when it is there and open.
    const uint32_t remembered = PrefGetValue(INV_PREF_VALUE_ACCOUNT_PAGE);
    // The range check comes first because the preference is unsigned and the page calls take a
    // signed code: a large stored value would turn negative. The page may also be missing or
    // locked by now, and then the control's own choice stands.
    if (remembered <= INV_ACCOUNT_PAGE_MATERIAL && CtlPageGetPageFrame(pages, (int32_t)remembered) &&
        CtlPageIsPageEnabled(pages, (int32_t)remembered))
        FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>((uintptr_t)remembered), nullptr);
}

// Builds the children first and sets the buttons' state last, since that step looks the buttons up
// by child code.
void InvAccountCreate(InvAccount* window, const InvAccountShow& show) {
    const uint32_t id = window->frameId;
    const uint32_t pages = FrameCreate(id, INV_ACCOUNT_PAGES_STYLES, INV_ACCOUNT_CHILD_PAGES, InvAccountPagesProc,
                                       reinterpret_cast<void*>((uintptr_t)window->extraPage), nullptr);
    InvAccountAddPages(window, pages, show.materialPage != 0);
    const uint32_t gold = FrameCreate(id, INV_ACCOUNT_GOLD_STYLES, INV_ACCOUNT_CHILD_GOLD, GmGoldProc, nullptr, nullptr);
    FrameSubclass(gold, UiCtlHighlightProc, 0);
    const uint32_t deposit =
        FrameCreate(id, INV_ACCOUNT_BUTTON_STYLES, INV_ACCOUNT_CHILD_DEPOSIT, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(deposit, TextEncodeId(INV_ACCOUNT_TEXT_DEPOSIT));
    const uint32_t withdraw =
        FrameCreate(id, INV_ACCOUNT_BUTTON_STYLES, INV_ACCOUNT_CHILD_WITHDRAW, UiCtlBtnProc, nullptr, nullptr);
    CtlBtnSetCodedText(withdraw, TextEncodeId(INV_ACCOUNT_TEXT_WITHDRAW));
    // Lets the window itself take drops, which is how carried gold is deposited.
    FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
    // Both totals are watched, as each button depends on the carried and on the stored amount.
    FrameRegisterBroadcast(id, ITEM_UI_GOLD);
    FrameRegisterBroadcast(id, ITEM_UI_GOLD_STORAGE);
    InvAccountEnableButtons(window);
}

void InvAccountNotify(InvAccount* window, const FrameMsgNotify& notify) {
    // Children may still notify while the window goes down. Ignoring them keeps a late page
    // selection from replacing the remembered page and stops gold from moving.
    if (FrameIsDestroying(window->frameId))
        return;
    const uintptr_t value = reinterpret_cast<uintptr_t>(notify.param);
    switch (notify.childCode) {
    case INV_ACCOUNT_CHILD_PAGES:
        // A negative value is no page code and must not be stored as the remembered page.
        if (notify.notifyId == CTL_PAGE_NOTIFY_SELECTED && (int32_t)value >= 0)
            PrefSetValue(INV_PREF_VALUE_ACCOUNT_PAGE, (uint32_t)value);
        return;
    case INV_ACCOUNT_CHILD_GOLD:
        // Stored gold dragged out and dropped somewhere that took it.
        if (notify.notifyId == GM_GOLD_NOTIFY_DRAG_END && notify.param &&
            static_cast<const FrameMsgDrag*>(notify.param)->dropResult)
            FrameSendMessage(FrameGetChild(window->frameId, INV_ACCOUNT_CHILD_WITHDRAW), CTL_BTN_MSG_CLICK, nullptr,
                             nullptr);
        return;
    case INV_ACCOUNT_CHILD_DEPOSIT:
    case INV_ACCOUNT_CHILD_WITHDRAW:
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            InvAccountGoldButton(window, notify.childCode == INV_ACCOUNT_CHILD_DEPOSIT);
        return;
    case INV_ACCOUNT_CHILD_DEPOSIT_DIALOG:
    case INV_ACCOUNT_CHILD_WITHDRAW_DIALOG:
        // The notification's value is the chosen amount. InvAccountMoveGold cuts it to the current
        // limit, so it needs no check here.
        if (notify.notifyId == GM_GOLD_SPLIT_NOTIFY_OK)
            InvAccountMoveGold(notify.childCode == INV_ACCOUNT_CHILD_DEPOSIT_DIALOG, (uint32_t)value);
        return;
    default:
        return;
    }
}

// The column from the top: the gold, the two buttons, the pages.
void InvAccountPlace(uint32_t id, bool place, FrameRect* margins, FrameSize* occupied) {
    // The gaps are measured in text lines, so they grow with the font.
    const float line = FrameGetTextHeight(id);
    // The order of the rows is the order on screen. The gold row gives a height and the button
    // rows a width; sizes left at 0 are not given by the table.
    const struct {
        uint32_t code;
        uint32_t inputMask;
        float width, height;
        float gapAfter;
    } rows[] = {
        {INV_ACCOUNT_CHILD_GOLD, 0x8, 0, INV_ACCOUNT_GOLD_HEIGHT, line / 2},
        {INV_ACCOUNT_CHILD_DEPOSIT, 0x1, INV_ACCOUNT_BUTTON_WIDTH, 0, 0},
        {INV_ACCOUNT_CHILD_WITHDRAW, 0x1, INV_ACCOUNT_BUTTON_WIDTH, 0, line},
        {INV_ACCOUNT_CHILD_PAGES, 0, 0, 0, 0},
    };
    // Layout and measuring walk the same table, so the measured size fits what is placed later.
    // `margins` is the space still free and shrinks from the top; `occupied` is used for measuring
    // alone and may be null when placing.
    for (const auto& row : rows) {
        const uint32_t child = FrameGetChild(id, row.code);
        if (child) {
            FrameMarginsParams params = {row.inputMask, row.width, row.height, 0, 0, 0, 0};
            if (place)
                FrameMarginsPlace(child, INV_ACCOUNT_PLACE, margins, &params);
            else
                FrameMarginsMeasure(child, INV_ACCOUNT_PLACE, margins, occupied, &params);
        }
        // The gap is taken even when the row's child is missing.
        if (row.gapAfter > 0) {
            if (place)
                FrameMarginsAdvance(row.gapAfter, FRAME_MARGINS_TOP, margins);
            else
                FrameMarginsAdvanceMeasure(row.gapAfter, FRAME_MARGINS_TOP, margins, occupied);
        }
    }
}

}  // namespace

// Chapter mask 0xE counts 3 chapters, plus one gives 4; with 2 feature units that makes 6 pages,
// and 7 with the extra one. The result lies between 1 and 14, and is at least 2 with the extra
// page.
uint32_t InvAccountUnlockedPages(uint32_t chapterMask, uint32_t featureUnits, uint32_t extraPage) {
    uint32_t chapters = 0;
    // Bit 0 is not counted. Each round clears the lowest set bit, so the loop runs once per
    // chapter.
    for (uint32_t mask = chapterMask & ~1u; mask; mask &= mask - 1)
        ++chapters;
    return std::min(chapters + 1, INV_ACCOUNT_CHAPTERS_MAX) + std::min(featureUnits, INV_ACCOUNT_FEATURE_MAX) +
           (extraPage ? 1u : 0u);
}

// The extra page takes the last unlocked place and pushes the locked pages one further. With 6
// unlocked, page 5 shows the extra page's icon and tip, and page 6 shows what page 5 would show
// without it. Tabs before that place keep their own look.
InvAccountTabLook InvAccountTabLookOf(uint32_t code, uint32_t unlocked, uint32_t extraPage) {
    // A higher code would read past the ends of both tables.
    ASSERT_TEXT(code <= INV_ACCOUNT_PAGE_MATERIAL, "pageCode <= 14");
    if (!extraPage)
        return {s_invAccountIcons[code], s_invAccountTips[code + 1]};
    // Needs a count that includes the extra page. InvAccountUnlockedPages then gives at least 2,
    // so the subtraction can't wrap.
    const uint32_t before = unlocked - 1;  // the pages unlocked without the extra one
    // Has to come before the comparisons below: code 14 is always greater than `before`, and the
    // shift would give it the extra page's icon.
    if (code == INV_ACCOUNT_PAGE_MATERIAL)
        return {INV_ACCOUNT_TAB_ICON_MATERIAL, s_invAccountTips[15]};
    if (code == before)
        return {s_invAccountIcons[13], s_invAccountTips[14]};
    if (code > before)
        return {s_invAccountIcons[code - 1], s_invAccountTips[code]};
    return {s_invAccountIcons[code], s_invAccountTips[code + 1]};
}

// Create and destroy are handled first, since they make and free the state that the second switch
// relies on. Without state a message goes to the default handler.
int InvAccountProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        // `param` points to the create parameter, which is itself a pointer, hence the double
        // step. The record is read during creation and not kept.
        const auto* show = static_cast<const InvAccountShow*>(*static_cast<void**>(param));
        ASSERT_TEXT(show, "msg.createParam");
        // The state goes into the frame's slot before the children are made, so that a
        // notification during their creation, such as a page selection, finds it.
        auto* window = new (MEM_ALLOC(sizeof(InvAccount), 0)) InvAccount{hdr->frameId, show->extraPage ? 1u : 0u};
        *hdr->param = window;
        InvAccountCreate(window, *show);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (InvAccount* window = InvAccountOf(hdr)) {
            // Plain memory is enough to give back: the struct holds two numbers and has no
            // destructor to run.
            MemFree(window);
            *hdr->param = nullptr;
        }
        return 0;
    default:
        break;
    }
    InvAccount* window = hdr->param ? InvAccountOf(hdr) : nullptr;
    if (!window)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case ITEM_UI_GOLD:
    case ITEM_UI_GOLD_STORAGE:
        InvAccountEnableButtons(window);
        return 0;
    case FRAME_MSG_DRAG_QUERY: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        // Carried gold is answered here, with 0 as the refusal when nothing can be deposited.
        // Other drags go on to the default handler.
        if (drag->dragType == GM_GOLD_DRAG_CARRIED) {
            if (drag->result)
                *drag->result = GmGoldGetDepositLimit() ? (uint32_t)INV_DROP_GOLD : 0u;
            return 1;
        }
        break;
    }
    case FRAME_MSG_DROP:
        // A drop acts as a press of the deposit button, so it also asks for the amount when more
        // than one coin can move.
        if (static_cast<const FrameMsgDrag*>(param)->dragType == GM_GOLD_DRAG_CARRIED) {
            FrameSendMessage(FrameGetChild(hdr->frameId, INV_ACCOUNT_CHILD_DEPOSIT), CTL_BTN_MSG_CLICK, nullptr,
                             nullptr);
            return 1;
        }
        break;
    case FRAME_MSG_NOTIFY:
        InvAccountNotify(window, *static_cast<const FrameMsgNotify*>(param));
        return 1;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
        InvAccountPlace(hdr->frameId, true, &margins, nullptr);
        // Layout goes on to the default handler after placing, while measuring answers in full and
        // returns.
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        FrameRect margins = {0, 0, measure->availWidth, measure->availHeight};
        FrameSize occupied = {0, 0};
        InvAccountPlace(hdr->frameId, false, &margins, &occupied);
        *measure->size = occupied;
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// The page control: the game page control whose tabs are the storage tabs.

int InvAccountPagesProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlPageProc;
        *info->styles |= INV_ACCOUNT_PAGES_CLASS_STYLES;
        *info->baseCreateParam = nullptr;
        return 0;
    }
    // The slot holds the flag's value itself and not an allocation, so destroy just clears it.
    case FRAME_MSG_CREATE:
        // The extra page flag is the class's only state: kept in its slot.
        *hdr->param = param ? *static_cast<void**>(param) : nullptr;
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_DESTROY:
        *hdr->param = nullptr;
        return FrameDefProc(hdr, param, out);
    case CTL_PAGE_MSG_METRICS: {
        ASSERT_TEXT(out, "metrics");
        // The default handler fills the metrics first; set earlier, the tab class could be
        // overwritten. It is replaced only when the message carries no param.
        const int result = FrameDefProc(hdr, param, out);
        if (!param)
            static_cast<CtlPageMetrics*>(out)->tabProc = InvAccountTabProc;
        return result;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Tabs have negative child codes, the bitwise complement of their page code: the tab of
        // page 3 is -4, and ~(-4) gives 3 again. Codes from 0 up are not tabs and go to the
        // default handler.
        const auto tabCode = (int32_t)notify->childCode;
        if (tabCode >= 0)
            break;
        switch (notify->notifyId) {
        // Passes the move on to the page behind the tab, which knows its bag. The record lives on
        // the tab's stack, so it is valid only during this call.
        case INV_ACCOUNT_TAB_NOTIFY_DROP:
            if (notify->param)
                FrameSendMessage(CtlPageGetPageFrame(hdr->frameId, ~tabCode), INV_BAG_MSG_MOVE_HERE, notify->param,
                                 nullptr);
            return 1;
        case INV_ACCOUNT_TAB_NOTIFY_PAGE_CODE:
            if (notify->out)
                *static_cast<int32_t*>(notify->out) = ~tabCode;
            return 1;
        case INV_ACCOUNT_TAB_NOTIFY_EXTRA:
            if (notify->out)
                *static_cast<uint32_t*>(notify->out) = (uint32_t)reinterpret_cast<uintptr_t>(*hdr->param);
            return 1;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// ---------------------------------------------------------------------------
// A storage tab: the page's icon, its tool tip, and drops on it. It keeps no
// state: the page code and the extra page flag come from the page control.

namespace {

// Stays at -1 when the parent doesn't answer, which the callers treat as no page.
int32_t InvAccountTabCode(uint32_t tab) {
    int32_t code = -1;
    FrameNotifyParent(tab, INV_ACCOUNT_TAB_NOTIFY_PAGE_CODE, nullptr, &code);
    return code;
}

// Works out the look afresh from the parent's answers. On false the outputs are untouched, so
// callers must not use them.
bool InvAccountTabLookNow(uint32_t tab, InvAccountTabLook* look, uint32_t* code, uint32_t* unlocked) {
    const int32_t page = InvAccountTabCode(tab);
    if (page < 0 || page > (int32_t)INV_ACCOUNT_PAGE_MATERIAL)
        return false;
    uint32_t extra = 0;
    FrameNotifyParent(tab, INV_ACCOUNT_TAB_NOTIFY_EXTRA, nullptr, &extra);
    *code = (uint32_t)page;
    *unlocked = InvAccountUnlockedNow(extra);
    *look = InvAccountTabLookOf(*code, *unlocked, extra);
    return true;
}

// The tip is set once, on creation, whereas the icon is worked out again at each paint.
void InvAccountTabCreate(uint32_t tab) {
    InvAccountTabLook look = {};
    uint32_t code = 0, unlocked = 0;
    if (InvAccountTabLookNow(tab, &look, &code, &unlocked)) {
        const wchar_t* coded = TextEncodeId(look.tip);
        // The size is in bytes and includes the terminating zero.
        FrameSetTip(tab, 0, UiTipProc, coded, (uint32_t)((wcslen(coded) + 1) * sizeof(wchar_t)));
        FrameSetTipPlacement(tab, FRAME_TIP_TOP | FRAME_TIP_RIGHT, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, {10, 5});
    }
    // Outside the condition, so a tab without a look takes drops as well.
    FrameSetMouseFlags(tab, FRAME_MOUSE_DROP, 0);
}

// Draws on its own layer when that layer's bit, 1 << 2, is asked for. The layer check comes first
// and saves asking the parent for nothing.
void InvAccountTabPaint(uint32_t tab, const FrameMsgPaint& paint) {
    if (!(paint.layers & (1u << INV_ACCOUNT_TAB_LAYER)) || !s_iconImageList)
        return;
    InvAccountTabLook look = {};
    uint32_t code = 0, unlocked = 0;
    if (!InvAccountTabLookNow(tab, &look, &code, &unlocked) || look.icon >= INV_ACCOUNT_TAB_ICONS)
        return;
    const FrameRect& r = paint.clientRect;
    // The icon is a square as large as the shorter side, 10 in from the left and 4 up from the
    // bottom. A client area of 43 x 32 gives x 10 to 42 and y -4 to 28.
    const float side = std::min(r.x1 - r.x0, r.y1 - r.y0);
    const FrameRect square = {r.x0 + 10, r.y1 - 4 - side, r.x0 + 10 + side, r.y1 - 4};
    HGrModel model = nullptr;
    FrameAddImage(tab, square, s_iconImageList, look.icon, INV_ACCOUNT_TAB_LAYER, &model);
    if (!model)
        return;
    // Locked pages are drawn at half opacity. The material page needs the exception because its
    // code, 14, is never below the unlocked count.
    if (code >= unlocked && look.icon != INV_ACCOUNT_TAB_ICON_MATERIAL) {
        const GrColor half = {0x80FFFFFFu};
        GrModelSetColor(model, &half);
    }
    // Closes the handle that FrameAddImage gave out; the paths that return earlier hold none.
    HandleClose(model);
}

// The answer to a drag query, 0 meaning refused. Storage tabs take any item and leave the fitting
// to the page; the material tab takes an item that is ready and has an element.
uint32_t InvAccountTabDragState(uint32_t tab, const FrameMsgDrag& drag) {
    if (drag.dragType != INV_DRAG_ITEM || !drag.data)
        return 0;
    if (InvAccountTabCode(tab) == (int32_t)INV_ACCOUNT_PAGE_MATERIAL) {
        const uint32_t itemId = *static_cast<const uint32_t*>(drag.data);
        // Readiness is checked first, before the element is looked up. A value of ITEM_ELEMENTS or
        // more means the item belongs to no element.
        if (!InvItemReady(itemId) || ItemCliGetElement(itemId) >= ITEM_ELEMENTS)
            return 0;
    }
    return (uint32_t)INV_DROP_GOLD;
}

}  // namespace

int InvAccountTabProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t tab = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        // Catches a second registration, which would overwrite the handle and leave the first list
        // open.
        ASSERT_TEXT(!s_iconImageList, "!s_iconImageList");
        wchar_t path[3];
        if (FileIdToPath(INV_ART_ACCOUNT_TABS, path))
            s_iconImageList = FrameImageListLoad(2, 7, 0, FrameDims{32, 32}, FrameDims{256, 256}, path,
                                                 INV_ACCOUNT_TAB_ICONS);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_iconImageList) {
            HandleClose(s_iconImageList);
            s_iconImageList = nullptr;
        }
        return 0;
    case FRAME_MSG_CREATE:
        // Create and paint do the tab's part and then go on to the default handler after the
        // switch.
        InvAccountTabCreate(tab);
        break;
    case FRAME_MSG_PAINT:
        InvAccountTabPaint(tab, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {0, 0, 0, 0};
        return 1;
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = {INV_ACCOUNT_TAB_WIDTH, INV_ACCOUNT_TAB_HEIGHT};
        return 1;
    case FRAME_MSG_DRAG_QUERY: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        if (drag->result)
            *drag->result = InvAccountTabDragState(tab, *drag);
        return 1;
    }
    case FRAME_MSG_DROP: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        // Stops the hover timer before anything else, so that the page doesn't open after the drop
        // is done.
        FrameKillTimer(tab, INV_ACCOUNT_TAB_TIMER);
        if (drag->dragType != INV_DRAG_ITEM || !drag->data)
            return 1;
        // The modifier bit 0x4 at the moment of the drop asks for a split of the stack.
        InvSlotMove move = {*static_cast<const uint32_t*>(drag->data),
                            (drag->modifiers & INV_ACCOUNT_SPLIT_MODIFIER) ? 1u : 0u};
        // For a split the tab is clicked first, so its page is opened before it gets the move. A
        // plain move leaves the current page showing.
        if (move.split)
            FrameSendMessage(tab, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        FrameNotifyParent(tab, INV_ACCOUNT_TAB_NOTIFY_DROP, &move, nullptr);
        return 1;
    }
    case FRAME_MSG_DRAG_TARGET:
        // A non-null param starts the wait when a drag comes over the tab, and null ends it when
        // the drag leaves. Half a second of rest then opens the page.
        if (param)
            FrameSetTimer(tab, INV_ACCOUNT_TAB_TIMER, INV_ACCOUNT_TAB_HOVER_SECONDS);
        else
            FrameKillTimer(tab, INV_ACCOUNT_TAB_TIMER);
        return 1;
    case FRAME_MSG_TIMER:
        if (static_cast<const FrameMsgTimer*>(param)->code == INV_ACCOUNT_TAB_TIMER) {
            // Killed on the first tick, so one rest makes one click.
            FrameKillTimer(tab, INV_ACCOUNT_TAB_TIMER);
            FrameSendMessage(tab, CTL_BTN_MSG_CLICK, nullptr, nullptr);
            return 1;
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
