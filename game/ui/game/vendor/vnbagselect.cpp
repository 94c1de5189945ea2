// The bag selector of the inventory panel: one check button per section
// (the equipment, then carried bags 0..4) whose state shows or hides the
// section and, for a bag, is kept in the bag's flag preference.
#include <cwchar>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/item/itemcli.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uitip.h"

namespace {

constexpr float VN_BAG_BUTTON_SIZE = 32.0f;
constexpr uint32_t VN_BAG_TEXT_EQUIPMENT = 1042;
constexpr uint32_t VN_BAG_NAME_FLAGS = 2;
constexpr uint32_t VN_BAG_MSG_METRICS = 80;
constexpr uint32_t VN_BAG_MSG_SET_INDEX = 81;
// Held by a button from its creation until VN_BAG_MSG_SET_INDEX arrives. VnBagButtonImage has no
// case for it and answers VN_BAG_IMAGE_NONE, so such a button paints no picture.
constexpr uint32_t VN_BAG_BUTTON_NO_INDEX = 0xFFFFFFFFu;
// The buttons in their order, left to right.
const uint32_t s_vnBagButtonOrder[] = {ITEM_BAG_SLOTS, 0, 1, 2, 3, 4};
// The buttons' art: 20 cells of 32 x 32 on a 256 x 128 sheet, and the glow
// drawn over a hovered button.
constexpr uint32_t VN_BAG_ART = 116978;
// Five groups of four states, starting at cells 0, 4, 8, 12 and 16. The sheet has room for 8 x 4 =
// 32 cells, so the count keeps the list to the used ones.
constexpr uint32_t VN_BAG_ART_IMAGES = 20;
constexpr uint32_t VN_BAG_ART_HOVER = 134700;
constexpr uint32_t VN_BAG_ART_HOVER_STAGE = 0x100000;
constexpr uint32_t VN_BAG_PICTURE_LAYER = 5;
// One list serves all the buttons: loaded when the button class is registered and closed when it
// is unregistered. It stays null if the art's path cannot be made, and painting then skips the
// picture.
HFrameImageList s_vnBagImageList;

// A null or empty text removes the tip, so callers can pass the result of a failed name lookup
// directly.
void VnBagSetTip(uint32_t button, const CodedString* tip) {
    if (!tip || !*tip) {
        FrameClearTip(button);
        return;
    }
    // The size is in bytes and includes the terminator: a text of 5 characters gives 6 *
    // sizeof(wchar_t).
    FrameSetTip(button, 0, UiTipProc, tip, (uint32_t)((wcslen(tip) + 1) * sizeof(wchar_t)));
    FrameSetTipPlacement(button, 10, 3, {0, 0});
}

// Null when the slot holds no bag or the client has no data for the item. OnCreate also takes this
// null as the sign that the button must be disabled.
const CodedString* VnBagName(uint32_t bagSlot) {
    const uint32_t bagItem = ItemCliGetBagItemId(bagSlot);
    if (!bagItem || !ItemCliGetData(bagItem))
        return nullptr;
    return ItemCliGetName(bagItem, VN_BAG_NAME_FLAGS, 0);
}

// Each button's child code is its bag number, with ITEM_BAG_SLOTS standing for the equipment. That
// one number finds the button, identifies the sender in OnNotify and names the section to the
// parent, so the codes must stay equal to the bag numbers.
class VnBagSelect : public UiCtlInstance {
public:
    void OnCreate(void* data) override;
    void OnNotify(void* data) override;
    void OnLayout(void* data) override;

    uint32_t Button(uint32_t bag) const { return FrameGetChild(frameId, bag); }
    void BagEvent(uint32_t msgId, const uint32_t* words);
};

void VnBagSelect::OnCreate(void* data) {
    (void)data;
    // Both broadcasts arrive at VnBagSelectProc, which passes them to BagEvent. Without the
    // registration the buttons would not follow bags being added or removed while the panel is
    // open.
    FrameRegisterBroadcast(frameId, ITEM_UI_BAG_ADDED);
    FrameRegisterBroadcast(frameId, ITEM_UI_BAG_REMOVED);
    for (uint32_t bag : s_vnBagButtonOrder) {
        const uint32_t button = FrameCreate(frameId, CTL_BTN_STYLE_CHECK, bag, VnBagButtonProc, nullptr, nullptr);
        // Must come after FrameCreate, because the button's own create message stores
        // VN_BAG_BUTTON_NO_INDEX and would overwrite an earlier number.
        FrameSendMessage(button, VN_BAG_MSG_SET_INDEX, reinterpret_cast<void*>((uintptr_t)bag), nullptr);
        if (bag == ITEM_BAG_SLOTS) {
            VnBagSetTip(button, TextEncodeId(VN_BAG_TEXT_EQUIPMENT));
            // The equipment section has no stored preference; its first state comes from the style
            // the selector was created with.
            CtlBtnSetChecked(button, FrameTestStyles(frameId, VN_BAGSELECT_STYLE_EQUIPMENT) ? 1 : 0);
            continue;
        }
        const CodedString* name = VnBagName(bag);
        // A slot without a bag gets a disabled button with no tip, and it is not checked here even
        // if its preference is set. The preference itself is left alone.
        FrameEnable(button, name != nullptr);
        if (name) {
            VnBagSetTip(button, name);
            CtlBtnSetChecked(button, PrefGetFlag(VendorGetBagPrefFlag(bag)) ? 1 : 0);
        }
    }
}

void VnBagSelect::OnNotify(void* data) {
    // Children going with the frame still tell of it (a list giving up its
    // selection): nothing is left to update.
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    const uint32_t bag = notify->childCode;
    if (notify->notifyId != CTL_BTN_NOTIFY_CHECKED && notify->notifyId != CTL_BTN_NOTIFY_UNCHECKED)
        return;
    const bool checked = notify->notifyId == CTL_BTN_NOTIFY_CHECKED;
    const uint32_t flag = VendorGetBagPrefFlag(bag);
    if (bag != ITEM_BAG_SLOTS) {
        // Checked for bags only, since the flag is about to be written and PREF_FLAGS is not a
        // flag that can be stored. The equipment button skips this block but still reports to the
        // parent below.
        ASSERT_TEXT(flag != PREF_FLAGS, "flag != PREF_FLAGS");
        PrefSetFlag(flag, checked ? 1 : 0);
    }
    FrameNotifyParent(frameId, checked ? VN_BAGSELECT_NOTIFY_SHOWN : VN_BAGSELECT_NOTIFY_HIDDEN,
                      reinterpret_cast<void*>((uintptr_t)bag), nullptr);
}

void VnBagSelect::OnLayout(void* data) {
    (void)data;
    float x = 0;
    for (uint32_t bag : s_vnBagButtonOrder) {
        if (const uint32_t button = Button(bag))
            FrameSetRect(button, {x, 0}, {VN_BAG_BUTTON_SIZE, VN_BAG_BUTTON_SIZE});
        // Advances even when a button is missing, so each keeps its fixed place: the equipment at
        // 0, bag 0 at 32 and bag 4 at 160. The row ends at 192, the width given for
        // FRAME_MSG_MEASURE.
        x += VN_BAG_BUTTON_SIZE;
    }
}

// The first word is the inventory and the second the bag slot. Events for another inventory, or
// for a slot above ITEM_BAG_SLOT_BASIC_LAST, are ignored, as is a slot that has no button.
void VnBagSelect::BagEvent(uint32_t msgId, const uint32_t* words) {
    if (!words || words[0] != ItemCliGetPlayerInventoryId() || words[1] > ITEM_BAG_SLOT_BASIC_LAST)
        return;
    const uint32_t bag = words[1];
    const uint32_t button = Button(bag);
    if (!button)
        return;
    // A new bag is shown at once, whatever its stored preference says. The name is looked up again
    // because the slot may have been empty when the button was created.
    if (msgId == ITEM_UI_BAG_ADDED) {
        FrameEnable(button, 1);
        VnBagSetTip(button, VnBagName(bag));
        CtlBtnSetChecked(button, 1);
        FrameNotifyParent(frameId, VN_BAGSELECT_NOTIFY_SHOWN, reinterpret_cast<void*>((uintptr_t)bag), nullptr);
        return;
    }
    FrameEnable(button, 0);
    // The parent hears of a removed bag only if its section was shown; an unchecked button means
    // that it was already hidden.
    if (CtlBtnIsChecked(button)) {
        CtlBtnSetChecked(button, 0);
        FrameNotifyParent(frameId, VN_BAGSELECT_NOTIFY_HIDDEN, reinterpret_cast<void*>((uintptr_t)bag), nullptr);
    }
}

}  // namespace

int VnBagSelectProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    // Answered from the button itself, without the instance. The parameter is the bag number
    // carried in the pointer, not an address, and it must name an existing button.
    case VN_BAGSELECT_MSG_IS_SELECTED: {
        ASSERT_TEXT(out, "isSelected");
        const uint32_t button = FrameGetChild(hdr->frameId, (uint32_t)(uintptr_t)param);
        ASSERT_TEXT(button, "buttonFrame");
        *static_cast<uint32_t*>(out) = CtlBtnIsChecked(button);
        return 1;
    }
    case ITEM_UI_BAG_ADDED:
    case ITEM_UI_BAG_REMOVED:
        static_cast<VnBagSelect*>(UiCtlInstanceFromMsg(hdr))->BagEvent(hdr->msgId, static_cast<const uint32_t*>(param));
        return 0;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = {VN_BAG_BUTTON_SIZE * (float)(sizeof(s_vnBagButtonOrder) / sizeof(s_vnBagButtonOrder[0])),
                          VN_BAG_BUTTON_SIZE};
        return 1;
    }
    default:
        break;
    }
    return UiCtlInstanceRun<VnBagSelect>(hdr, param, out);
}

// Each group holds four cells: normal, pushed or disabled, checked, and checked while pushed. Bag
// 2 starts at 8, so checked and pushed gives 8 + 2 + 1 = 11, while disabled gives 9 whether it is
// checked or not.
uint32_t VnBagButtonImage(uint32_t bag, bool enabled, bool pushed, bool checked) {
    uint32_t base;
    switch (bag) {
    // Bags 0 and 4 share one group of pictures, which is why six buttons need only 20 cells.
    case 0:
    case 4:
        base = 0;
        break;
    case 1:
        base = 4;
        break;
    case 2:
        base = 8;
        break;
    case 3:
        base = 12;
        break;
    case ITEM_BAG_SLOTS:
        base = 16;
        break;
    default:
        return VN_BAG_IMAGE_NONE;
    }
    if (!enabled)
        return base + 1;
    return base + (checked ? 2 : 0) + (pushed ? 1 : 0);
}

// Built on the standard button through baseProc. Cases that break do their own part and still
// reach FrameDefProc, whereas those returning 1 end the message here.
int VnBagButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlBtnProc;
        break;
    case FRAME_MSG_CLASS_REGISTER: {
        wchar_t path[3];
        if (!s_vnBagImageList && FileIdToPath(VN_BAG_ART, path))
            s_vnBagImageList = FrameImageListLoad(2, 7, 0, FrameDims{32, 32}, FrameDims{256, 128}, path,
                                                  VN_BAG_ART_IMAGES);
        break;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_vnBagImageList) {
            // Clearing the handle after closing it lets a later registration load the list again,
            // since loading is skipped while the handle is set.
            HandleClose(s_vnBagImageList);
            s_vnBagImageList = nullptr;
        }
        break;
    case FRAME_MSG_PAINT: {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        // Painting is done by layer; a pass without bit 5 (1 << 5 = 32) has nothing to add here.
        if (!(paint.layers & (1u << VN_BAG_PICTURE_LAYER)))
            break;
        const uint32_t id = hdr->frameId;
        const uint32_t image = VnBagButtonImage(FrameGetUserData(id), FrameIsEnabled(id), CtlBtnIsPushed(id) != 0,
                                                CtlBtnIsChecked(id) != 0);
        if (s_vnBagImageList && image != VN_BAG_IMAGE_NONE)
            FrameAddImage(id, paint.clientRect, s_vnBagImageList, image, VN_BAG_PICTURE_LAYER, nullptr);
        wchar_t path[3];
        if (FrameIsMouseOver(id) && FileIdToPath(VN_BAG_ART_HOVER, path))
            FrameAddArt(id, paint.clientRect, path, FrameDims{32, 32}, FramePoint{0, 0}, FramePoint{32, 32}, 7,
                        VN_BAG_ART_HOVER_STAGE, VN_BAG_PICTURE_LAYER, nullptr);
        break;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // The glow depends on the mouse position at paint time, so the button has to be repainted
        // when hovering changes.
        FrameInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_CREATE:
        FrameSetUserData(hdr->frameId, VN_BAG_BUTTON_NO_INDEX);
        break;
    case VN_BAG_MSG_METRICS:
        // The caller's buffer must have room for two floats.
        ASSERT_TEXT(out, "metrics");
        static_cast<float*>(out)[0] = VN_BAG_BUTTON_SIZE;
        static_cast<float*>(out)[1] = VN_BAG_BUTTON_SIZE;
        return 1;
    case VN_BAG_MSG_SET_INDEX:
        FrameSetUserData(hdr->frameId, (uint32_t)(uintptr_t)param);
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = {VN_BAG_BUTTON_SIZE, VN_BAG_BUTTON_SIZE};
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
