// The gold display and its coins, and the limits of moving gold between
// the character and the storage.
#include "game/ui/game/gmgold.h"

#include <cwchar>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllayout.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmgold_int.h"
#include "game/ui/uitip.h"

namespace {

// Shows an amount of gold as numbers and coin pictures, lets the coins start drags, and works out
// how much gold may move between the character and the storage. GmGoldProc takes the frame
// messages and hands them to a GmGold instance, whose SetAmount fills the child frames and whose
// Build lays them out. Each coin is a child run by GmGoldIconProc; the end of its drag passes
// through GmGold::OnNotify to the display's parent. The coins draw from one image list, which
// GmGoldProc loads when its class registers and closes when it unregisters. Gold broadcasts
// refresh the display's amount or colour and the coins' cursor.
constexpr uint32_t GM_GOLD_TEXT_NUMBER = 4;
constexpr uint32_t GM_GOLD_TEXT_LABEL = 31685;
constexpr int32_t GM_GOLD_FONT = 16;
constexpr float GM_GOLD_COIN_SIDE = 32;
constexpr float GM_GOLD_PLAT_GAP = 4;
// The coins' styles: what a drag takes.
constexpr uint32_t GM_GOLD_ICON_DRAG_CARRIED = 0x1000;
constexpr uint32_t GM_GOLD_ICON_DRAG_STORAGE = 0x2000;
// The cursor over a coin that can be dragged, and the drag feedback.
constexpr uint32_t GM_GOLD_CURSOR_ART = 134684;
constexpr int32_t GM_GOLD_CURSOR_HOTSPOT[2] = {7, 14};
constexpr uint32_t GM_GOLD_CURSOR_ACCEPT = 8957;
constexpr uint32_t GM_GOLD_CURSOR_REFUSE_ART = 89820;
constexpr uint32_t GM_GOLD_CURSOR_REFUSE = 9075;
constexpr int32_t GM_GOLD_ICON_LAYER = 5;

// Null before the class registers and also when the art could not be loaded, so it is tested
// before each use.
HFrameImageList s_gmGoldCoins;
// Set while a coin tells the display that its drag ended: the picture's
// own notifications (hover) share the code and stay with the coin.
bool s_gmGoldIconEndingDrag;

// How much gold stands behind a coin, by its drag style; 0 means that it cannot be dragged now. A
// coin without a drag style gives 0 whatever the player has.
uint32_t GmGoldIconAvailable(uint32_t icon) {
    if (FrameTestStyles(icon, GM_GOLD_ICON_DRAG_CARRIED))
        return ItemCliGetGold();
    if (FrameTestStyles(icon, GM_GOLD_ICON_DRAG_STORAGE))
        return ItemCliGetGoldStorage();
    return 0;
}

// Falls back to cursor 0 both when there is no gold to drag and when the cursor art has no path.
// It has to run again after each change of the gold, since the coin keeps the cursor it was last
// given.
void GmGoldIconSetCursor(uint32_t icon) {
    wchar_t path[3];
    if (GmGoldIconAvailable(icon) && FileIdToPath(GM_GOLD_CURSOR_ART, path))
        FrameSetCursorArtFile(icon, path, GM_GOLD_CURSOR_HOTSPOT);
    else
        FrameSetCursor(icon, 0);
}

void GmGoldIconFeedback(uint32_t icon, bool accepted) {
    wchar_t path[3];
    if (accepted) {
        if (FileIdToPath(GM_GOLD_CURSOR_ACCEPT, path))
            FrameSetCursorFile(icon, path);
        return;
    }
    wchar_t art[3];
    if (FileIdToPath(GM_GOLD_CURSOR_REFUSE_ART, art))
        FrameSetCursorArtFile(icon, art, GM_GOLD_CURSOR_HOTSPOT);
    if (FileIdToPath(GM_GOLD_CURSOR_REFUSE, path))
        FrameSetCursorFile(icon, path);
}

void GmGoldIconBeginDrag(uint32_t icon, const FrameMsgMouse& mouse) {
    // The press handler checks GmGoldIconAvailable first, so a coin that gets here has one of the
    // two drag styles, and not carried means storage.
    const uint32_t type = FrameTestStyles(icon, GM_GOLD_ICON_DRAG_CARRIED) ? GM_GOLD_DRAG_CARRIED : GM_GOLD_DRAG_STORAGE;
    const uint32_t cell = FrameGetUserData(icon);
    const uint32_t picture = FrameCreateDragFrame(0, CtlImageListProc, nullptr,
                                                  FrameSize{GM_GOLD_COIN_SIDE, GM_GOLD_COIN_SIDE},
                                                  FramePoint{mouse.x, mouse.y});
    // The picture under the cursor is only decoration: without it or the image list the drag still
    // begins.
    if (picture && s_gmGoldCoins)
        CtlImageListSetImage(picture, s_gmGoldCoins, cell);
    FrameDragBegin(icon, 0, 0, type, nullptr, 0);
}

class GmGold : public UiCtlInstance {
public:
    uint32_t amount = 0;
    Ui::CLayout layout;

    bool Affordability() const {
        return FrameTestStyles(frameId, GM_GOLD_STYLE_AFFORD | GM_GOLD_STYLE_AFFORD_ACCOUNT);
    }

    // Does nothing when the child does not exist, so the children must be made before the first
    // amount is set.
    void SetText(uint32_t code, uint32_t number) {
        if (const uint32_t text = FrameGetChild(frameId, code))
            CtlTextSetCodedText(text, TextEncode(GM_GOLD_TEXT_NUMBER, {{TEXT_PARAM_NUM1, number}}));
    }

    void Show(uint32_t code, bool show) {
        if (const uint32_t child = FrameGetChild(frameId, code))
            FrameShow(child, show);
    }

    // Compares the amount with what the player has and colours the numbers and the label. It runs
    // after a change of either side: from SetAmount, and from OnGold when only the player's gold
    // changed.
    void Colour() {
        if (!Affordability())
            return;
        // 64 bits wide, because the sum of two 32-bit amounts could wrap and give a false warning.
        uint64_t available = ItemCliGetGold();
        if (FrameTestStyles(frameId, GM_GOLD_STYLE_AFFORD_ACCOUNT))
            available += ItemCliGetGoldStorage();
        // Having exactly the amount is enough: for 1200, 1199 carried plus 0 stored warns, and
        // 1199 plus 1 does not.
        const GrColor colour = {available < amount ? GM_GOLD_COLOR_WARN : GM_GOLD_COLOR_TEXT};
        for (uint32_t code : {GM_GOLD_CHILD_GOLD_TEXT, GM_GOLD_CHILD_PLAT_TEXT, GM_GOLD_CHILD_LABEL}) {
            if (const uint32_t text = FrameGetChild(frameId, code))
                CtlTextSetColor(text, &colour);
        }
    }

    // Stores the amount and brings texts, visibility, colour and layout into line with it. 1234567
    // becomes 1234 platinum and 567 gold, or the one number 1234567 with the single style.
    void SetAmount(uint32_t newAmount) {
        amount = newAmount;
        if (FrameTestStyles(frameId, GM_GOLD_STYLE_SINGLE)) {
            Show(GM_GOLD_CHILD_PLAT_TEXT, false);
            Show(GM_GOLD_CHILD_PLAT_ICON, false);
            SetText(GM_GOLD_CHILD_GOLD_TEXT, amount);
        } else {
            const bool plat = amount >= 1000 || FrameTestStyles(frameId, GM_GOLD_STYLE_ALWAYS_PLAT);
            Show(GM_GOLD_CHILD_PLAT_TEXT, plat);
            Show(GM_GOLD_CHILD_PLAT_ICON, plat);
            // Written even while hidden, so the platinum text never keeps the number of an earlier
            // amount.
            SetText(GM_GOLD_CHILD_PLAT_TEXT, amount / 1000);
            SetText(GM_GOLD_CHILD_GOLD_TEXT, amount % 1000);
        }
        Show(GM_GOLD_CHILD_GOLD_TEXT, true);
        Show(GM_GOLD_CHILD_GOLD_ICON, true);
        Colour();
        // The numbers change width and the platinum part may come or go, so the row has to be laid
        // out again.
        FrameInvalidateLayout(frameId);
    }

    uint32_t MakeText(uint32_t code, const wchar_t* name) {
        const uint32_t text = FrameCreate(frameId, 0, code, UiCtlTextProc, nullptr, name);
        FrameSetTextStyle(text, GM_GOLD_FONT);
        const GrColor colour = {GM_GOLD_COLOR_TEXT};
        CtlTextSetColor(text, &colour);
        return text;
    }

    // Builds the children first and sets the amount after them, as SetAmount reaches them by their
    // child codes. The two affordability styles exclude each other.
    void OnCreate(void*) override {
        const bool showAffordability = FrameTestStyles(frameId, GM_GOLD_STYLE_AFFORD);
        const bool showAffordabilityWithAccount = FrameTestStyles(frameId, GM_GOLD_STYLE_AFFORD_ACCOUNT);
        ASSERT_TEXT(!(showAffordability && showAffordabilityWithAccount),
                    "!(showAffordability && showAffordabilityWithAccount)");
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
        MakeText(GM_GOLD_CHILD_PLAT_TEXT, L"TxtPlat");
        MakeText(GM_GOLD_CHILD_GOLD_TEXT, L"TxtGold");
        if (FrameTestStyles(frameId, GM_GOLD_STYLE_SINGLE))
            CtlTextSetCodedText(MakeText(GM_GOLD_CHILD_LABEL, L"TxtLabel"), TextEncodeId(GM_GOLD_TEXT_LABEL));
        const bool noDrag = FrameTestStyles(frameId, GM_GOLD_STYLE_NO_DRAG);
        const bool carried = FrameTestStyles(frameId, GM_GOLD_STYLE_CARRIED);
        const bool storage = FrameTestStyles(frameId, GM_GOLD_STYLE_STORAGE);
        // No-drag wins over both sources, and carried wins over storage, the same order in which
        // the amount's source is chosen below.
        const uint32_t iconStyles = noDrag ? 0
                                    : carried ? GM_GOLD_ICON_DRAG_CARRIED
                                    : storage ? GM_GOLD_ICON_DRAG_STORAGE
                                              : 0;
        const struct {
            uint32_t code;
            uint32_t cell;
            uint32_t tip;
            const wchar_t* name;
        } coins[] = {{GM_GOLD_CHILD_PLAT_ICON, GM_GOLD_COIN_CELL_PLAT, GM_GOLD_TEXT_TIP_PLAT, L"IconPlat"},
                     {GM_GOLD_CHILD_GOLD_ICON, GM_GOLD_COIN_CELL_GOLD, GM_GOLD_TEXT_TIP_GOLD, L"IconGold"}};
        for (const auto& c : coins) {
            // The cell travels as the create parameter's value, not as a pointer to it;
            // GmGoldIconProc reads it back on create.
            const uint32_t coin =
                FrameCreate(frameId, iconStyles, c.code, GmGoldIconProc, (void*)(uintptr_t)c.cell, c.name);
            GmGoldSetCoinTip(coin, c.tip);
        }
        if (carried) {
            FrameRegisterBroadcast(frameId, ITEM_UI_GOLD);
            SetAmount(ItemCliGetGold());
        } else if (storage) {
            FrameRegisterBroadcast(frameId, ITEM_UI_GOLD_STORAGE);
            SetAmount(ItemCliGetGoldStorage());
        } else {
            // A display that follows nothing starts at 0, with its platinum part hidden unless a
            // style keeps it, until GM_GOLD_MSG_SET_AMOUNT arrives.
            SetAmount(0);
        }
        // A display with a fixed amount still has to hear of gold changes, because its colour
        // depends on them.
        if (Affordability())
            FrameRegisterBroadcast(frameId, ITEM_UI_GOLD);
        if (showAffordabilityWithAccount)
            FrameRegisterBroadcast(frameId, ITEM_UI_GOLD_STORAGE);
    }

    // Answers both gold broadcasts. A following display reads its amount anew, which also
    // recolours it; any other keeps the amount it was given and only recolours.
    void OnGold() {
        if (FrameTestStyles(frameId, GM_GOLD_STYLE_CARRIED))
            SetAmount(ItemCliGetGold());
        else if (FrameTestStyles(frameId, GM_GOLD_STYLE_STORAGE))
            SetAmount(ItemCliGetGoldStorage());
        else
            Colour();
    }

    // Makes the row from nothing each time: platinum number and coin, gap, gold number and coin,
    // label. The gap depends on what is visible now, so an earlier row cannot be reused.
    void Build(float height) {
        // Coins shrink with a low display but never grow past their art: height 24 gives 24, 40
        // gives 32, and 0 or less also gives 32.
        const float side = height > 0 && height < GM_GOLD_COIN_SIDE ? height : GM_GOLD_COIN_SIDE;
        layout.Clear();
        layout.SetFrame(frameId);
        const bool left = FrameTestStyles(frameId, GM_GOLD_STYLE_LEFT);
        layout.BeginRow(left ? Ui::CLayout::H_LEFT : Ui::CLayout::H_RIGHT, Ui::CLayout::V_CENTER, false);
        layout.AddFrame(GM_GOLD_CHILD_PLAT_TEXT, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true);
        layout.AddFrame(GM_GOLD_CHILD_PLAT_ICON, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true)
            ->SetDims(FramePoint{side, side}, Ui::CLayout::DIMS_FIXED);
        // Without platinum the gap would push the gold number away from the edge of a left-aligned
        // row.
        const uint32_t plat = FrameGetChild(frameId, GM_GOLD_CHILD_PLAT_TEXT);
        if (plat && FrameIsVisible(plat))
            layout.AddSpacer(GM_GOLD_PLAT_GAP, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER);
        layout.AddFrame(GM_GOLD_CHILD_GOLD_TEXT, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true);
        layout.AddFrame(GM_GOLD_CHILD_GOLD_ICON, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true)
            ->SetDims(FramePoint{side, side}, Ui::CLayout::DIMS_FIXED);
        layout.AddFrame(GM_GOLD_CHILD_LABEL, Ui::CLayout::H_LEFT, Ui::CLayout::V_CENTER, true);
        layout.End();
    }

    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        Build(msg.clientHeight);
        layout.ApplyToClient(msg);
    }

    // Passes on only the drag end of the two coins, with its record unchanged, under the display's
    // own child code. Other notifications of the children stop here.
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if ((notify.childCode == GM_GOLD_CHILD_GOLD_ICON || notify.childCode == GM_GOLD_CHILD_PLAT_ICON) &&
            notify.notifyId == GM_GOLD_NOTIFY_DRAG_END)
            FrameNotifyParent(frameId, GM_GOLD_NOTIFY_DRAG_END, notify.param, nullptr);
    }
};

}  // namespace

// The test for a full storage comes before the subtraction, which would wrap for an amount above
// the cap. With 40000 carried and 995000 stored the room is 5000, so 5000 may go in.
uint32_t GmGoldGetDepositLimit(uint32_t carried, uint32_t storage) {
    if (storage >= GM_GOLD_STORAGE_MAX)
        return 0;
    const uint32_t room = GM_GOLD_STORAGE_MAX - storage;
    return carried < room ? carried : room;
}

// The mirror of the deposit limit: with 99500 carried and 3000 stored there is room for 500, so
// 500 may come out. A character at or over the cap gets 0.
uint32_t GmGoldGetWithdrawLimit(uint32_t carried, uint32_t storage) {
    if (carried >= GM_GOLD_CARRIED_MAX)
        return 0;
    const uint32_t room = GM_GOLD_CARRIED_MAX - carried;
    return storage < room ? storage : room;
}

uint32_t GmGoldGetDepositLimit() {
    return GmGoldGetDepositLimit(ItemCliGetGold(), ItemCliGetGoldStorage());
}

uint32_t GmGoldGetWithdrawLimit() {
    return GmGoldGetWithdrawLimit(ItemCliGetGold(), ItemCliGetGoldStorage());
}

HFrameImageList GmGoldCoinsLoad() {
    wchar_t path[3];
    if (!FileIdToPath(GM_GOLD_COIN_ART, path))
        return nullptr;
    HFrameImageList list = FrameImageListLoad(2, 7, 0, FrameDims{32, 32}, FrameDims{64, 32}, path, 2);
    if (!list)
        LogMsgA(LOG_WARNING, "Gold: no coin images from file %u", GM_GOLD_COIN_ART);
    return list;
}

// The size handed over is in bytes and counts the terminating null, so the tip's data is a
// complete string.
void GmGoldSetCoinTip(uint32_t frameId, uint32_t textId) {
    const wchar_t* coded = TextEncodeId(textId);
    FrameSetTip(frameId, 0, UiTipProc, coded, (uint32_t)((wcslen(coded) + 1) * sizeof(wchar_t)));
}

int GmGoldProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        // One list serves all displays, so a second load without an unregister between would lose
        // the first handle.
        ASSERT_TEXT(!s_gmGoldCoins, "!s_gmGoldCoins");
        s_gmGoldCoins = GmGoldCoinsLoad();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_gmGoldCoins) {
            HandleClose(s_gmGoldCoins);
            // Cleared so that the class can register again and pass the assertion above.
            s_gmGoldCoins = nullptr;
        }
        break;
    case GM_GOLD_MSG_SET_AMOUNT:
        // The amount is the pointer's value itself; param must not be dereferenced here.
        static_cast<GmGold*>(UiCtlInstanceFromMsg(hdr))->SetAmount((uint32_t)(uintptr_t)param);
        return 1;
    case ITEM_UI_GOLD:
    case ITEM_UI_GOLD_STORAGE:
        static_cast<GmGold*>(UiCtlInstanceFromMsg(hdr))->OnGold();
        return 1;
    case FRAME_MSG_MEASURE: {
        // The general handling runs first and the display's own answer is given after it, from a
        // row built with coins of full size.
        const int result = UiCtlInstanceRun<GmGold>(hdr, param, out);
        auto* gold = static_cast<GmGold*>(UiCtlInstanceFromMsg(hdr));
        gold->Build(GM_GOLD_COIN_SIDE);
        gold->layout.AnswerMeasure(*static_cast<const FrameMsgMeasure*>(param));
        return result;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<GmGold>(hdr, param, out);
}

// Runs one coin on top of the image list control. What it does not handle itself goes through
// FrameDefProc.
int GmGoldIconProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t icon = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlImageListProc;
        *static_cast<FrameMsgClassInfo*>(param)->baseCreateParam = nullptr;
        break;
    case FRAME_MSG_CREATE: {
        // The picture's own create has to run before it can be given an image.
        const int result = FrameDefProc(hdr, param, out);
        // On create, param points to the create parameter, which holds the cell number. Without
        // one the cell is 0, the platinum coin.
        const uint32_t cell = (uint32_t)(uintptr_t)(param ? *static_cast<void* const*>(param) : nullptr);
        FrameSetUserData(icon, cell);
        if (s_gmGoldCoins)
            CtlImageListSetImage(icon, s_gmGoldCoins, cell);
        FrameSetLayer(icon, GM_GOLD_ICON_LAYER);
        // Only coins that can be dragged follow the gold, for their cursor. The others are
        // disabled.
        if (FrameTestStyles(icon, GM_GOLD_ICON_DRAG_CARRIED | GM_GOLD_ICON_DRAG_STORAGE)) {
            FrameRegisterBroadcast(icon, ITEM_UI_GOLD);
            FrameRegisterBroadcast(icon, ITEM_UI_GOLD_STORAGE);
            GmGoldIconSetCursor(icon);
        } else {
            FrameEnable(icon, 0);
        }
        return result;
    }
    case ITEM_UI_GOLD:
    case ITEM_UI_GOLD_STORAGE:
        GmGoldIconSetCursor(icon);
        return 1;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto& mouse = *static_cast<const FrameMsgMouse*>(param);
        // The gold is asked for at the moment of the press, so a coin whose gold has run out
        // starts no drag. The press is consumed in either case.
        if (mouse.button == 0 && GmGoldIconAvailable(icon))
            GmGoldIconBeginDrag(icon, mouse);
        return 1;
    }
    case FRAME_MSG_MOUSE_UP:
        // A coin is no button: the picture's click would reach the display
        // as the drag's notification.
        return 1;
    case FRAME_MSG_DRAG_MOVE:
        GmGoldIconFeedback(icon, static_cast<const FrameMsgDrag*>(param)->dropResult != 0);
        return 1;
    case FRAME_MSG_DRAG_END:
        // The drag feedback replaced the coin's cursor, so it is set again from the gold there is
        // now.
        GmGoldIconSetCursor(icon);
        FrameDestroyDragFrame();
        // Set only around this call. FRAME_MSG_NOTIFY_SELF sees the flag and lets this one
        // notification pass on to the display.
        s_gmGoldIconEndingDrag = true;
        FrameNotifyParent(icon, GM_GOLD_NOTIFY_DRAG_END, param, nullptr);
        s_gmGoldIconEndingDrag = false;
        return 1;
    case FRAME_MSG_NOTIFY_SELF:
        // With the flag clear, this code comes from the picture itself and is answered here, so
        // the display does not take a hover for the end of a drag.
        if (static_cast<const FrameMsgNotify*>(param)->notifyId == GM_GOLD_NOTIFY_DRAG_END && !s_gmGoldIconEndingDrag) {
            if (out)
                *static_cast<int*>(out) = 1;
            return 1;
        }
        break;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
