// The item rows of the service pages: image, name, selection highlight and,
// on a page's detail row, the description.
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/const/constitem.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/gmctlselection.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uiapi.h"

namespace {

// Runs an item row as a parent frame with image, name and selection children, plus a description
// on detail rows. IVnItemCreate builds the children and then sets the item; afterwards
// IVnItemHandle turns messages and broadcasts into updates of the VnItemInfo and its children. The
// stored item id and count are the state from which text, tip and image flags are worked out
// again. Item sounds, formulas and skill rows go through small lookups that a hook can replace.
const VnTestHooks* s_vnTestHooks;
const SkillData* (*s_vnSkillRowHook)(uint32_t skill);

// The item client's UI code of a reloaded icon (its parameter the item id).
constexpr uint32_t VN_ITEM_UI_ICON_RELOADED = 0x10000172;
constexpr uint32_t VN_ITEM_NAME_FLAGS = 0x4D;
constexpr uint32_t VN_ITEM_NAME_FLAGS_COUNT = 0x4F;
constexpr uint32_t VN_ITEM_TEXT_NO_DESC = 1;
constexpr int32_t VN_ITEM_DETAIL_TEXT_STYLE = 7;
// The empty text: coded texts are never empty.
constexpr uint32_t VN_ITEM_TEXT_EMPTY = 100298;

// Replaces a null or zero-length text with the coded text that shows as empty, so the text
// controls always get a valid one.
const CodedString* VnItemTextOrEmpty(const CodedString* text) {
    return text && *text ? text : TextEncodeId(VN_ITEM_TEXT_EMPTY);
}

// Only zero or non-zero matters here; the count itself goes separately to ItemCliGetNameShort.
uint32_t VnItemDefaultNameFlags(uint32_t count) {
    return count ? VN_ITEM_NAME_FLAGS_COUNT : VN_ITEM_NAME_FLAGS;
}

// 66 for an item of the player's bags that is worn or in an equipment set,
// else 2.
uint32_t VnItemImageFlags(uint32_t itemId) {
    if (!itemId || !ItemCliGetData(itemId))
        return 2;
    // Being in the bags is required in any case; then either a set membership or an equipped slot
    // is enough. A worn item whose bag slot is out of range still gets 2.
    if (ItemCliGetBagSlot(itemId) < ITEM_BAG_SLOTS &&
        (ItemCliGetEquipSetMask(itemId) || ItemCliGetEquippedSlot(itemId) < ITEM_EQUIP_SLOTS))
        return 66;
    return 2;
}

void VnItemRefreshImageFlags(const VnItemInfo* info) {
    if (const uint32_t image = FrameGetChild(info->frameId, VN_ITEM_CHILD_IMAGE))
        FrameSendMessage(image, GM_CTL_ITEM_MSG_SET_FLAGS, reinterpret_cast<void*>((uintptr_t)VnItemImageFlags(info->itemId)),
                         nullptr);
}

// The id is stored first because the tip and text updates read it from the info. An unknown item
// keeps its id but shows an empty image, no tip and empty text, so the row can still answer which
// item it was given.
void VnItemSetItem(VnItemInfo* info, uint32_t itemId) {
    info->itemId = itemId;
    if (itemId && !IVnItemIsKnown(itemId))
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: item %u is not known to the item client; its row stays empty", itemId);
    if (const uint32_t image = FrameGetChild(info->frameId, VN_ITEM_CHILD_IMAGE)) {
        GmCtlItemImageItem record = {0, IVnItemIsKnown(itemId) ? itemId : 0, GM_CTL_ITEM_TYPE_ITEM};
        FrameSendMessage(image, GM_CTL_ITEM_MSG_SET_ITEM, &record, nullptr);
    }
    // A detail row shows the description in a child of its own and gets no tip.
    if (!info->IsDetail())
        info->UpdateTip();
    info->UpdateText(true);
}

}  // namespace

// Keeps the pointer, not a copy, so the hooks must outlive their use. Null brings back the normal
// lookups.
void VnSetTestHooks(const VnTestHooks* hooks) {
    s_vnTestHooks = hooks;
}

// A hook takes the sound over completely; otherwise a file id without a path plays nothing.
void IVnPlaySound(uint32_t fileId) {
    if (s_vnTestHooks && s_vnTestHooks->playSound) {
        s_vnTestHooks->playSound(fileId);
        return;
    }
    wchar_t path[3];
    if (FileIdToPath(fileId, path))
        UiPlaySound(path, false);
}

const ItemFormulaData* IVnFormula(uint32_t formula) {
    if (s_vnTestHooks && s_vnTestHooks->formula)
        return s_vnTestHooks->formula(formula);
    return ConstItemGetFormula(formula);
}

void VnSetSkillRowHook(const SkillData* (*skill)(uint32_t skill)) {
    s_vnSkillRowHook = skill;
}

const SkillData* IVnSkill(uint32_t skill) {
    return s_vnSkillRowHook ? s_vnSkillRowHook(skill) : ConstSkillGet(skill);
}

// Known means that the client has the item's data and at least one of the two value lookups
// succeeds. The value is thrown away; only the success counts.
bool IVnItemIsKnown(uint32_t itemId) {
    if (!itemId || !ItemCliGetData(itemId))
        return false;
    uint32_t value = 0;
    return ItemCliGetValue(itemId, &value) || ItemCliGetValueAlt(itemId, &value);
}

bool VnItemInfo::IsDetail() const {
    return FrameTestStyles(frameId, VN_ITEM_STYLE_DETAIL) != 0;
}

// This version leaves the flags unchanged, so UpdateText needs just one name lookup for a plain
// row.
void VnItemInfo::AdjustShowFlags(uint32_t* flags) {
    ASSERT_TEXT(flags, "itemShowFlags");
}

void VnItemInfo::UpdateText(bool full) {
    (void)full;
    // Comes before the check for a known item, so the image flags are refreshed on rows that end
    // up empty too.
    VnItemRefreshImageFlags(this);
    const uint32_t name = FrameGetChild(frameId, VN_ITEM_CHILD_NAME);
    const uint32_t desc = FrameGetChild(frameId, VN_ITEM_CHILD_DESC);
    if (!IVnItemIsKnown(itemId)) {
        if (name)
            CtlTextMlSetCodedText(name, VnItemTextOrEmpty(nullptr));
        if (desc)
            CtlTextMlSetCodedText(desc, VnItemTextOrEmpty(nullptr));
        return;
    }
    const uint32_t defaults = VnItemDefaultNameFlags(count);
    // The defaults are kept beside the adjusted flags so that the description can tell whether it
    // was fetched with the wrong ones.
    uint32_t flags = defaults;
    AdjustShowFlags(&flags);
    const wchar_t* itemName = nullptr;
    const wchar_t* itemDesc = nullptr;
    ItemCliGetNameShort(itemId, flags, count, &itemName, &itemDesc);
    if (name)
        CtlTextMlSetCodedText(name, VnItemTextOrEmpty(itemName));
    if (!IsDetail() || !desc)
        return;
    // The description always reads with the default flags.
    if (flags != defaults) {
        // Takes the name of the second lookup and drops it; only the description is replaced.
        const wchar_t* unused = nullptr;
        ItemCliGetNameShort(itemId, defaults, count, &unused, &itemDesc);
    }
    CtlTextMlSetCodedText(desc, itemDesc && *itemDesc ? itemDesc : TextEncodeId(VN_ITEM_TEXT_NO_DESC));
}

// An item that is not known loses its tip, so a row given a new item does not keep the old one's.
void VnItemInfo::UpdateTip() {
    if (!IVnItemIsKnown(itemId)) {
        FrameClearTip(frameId);
        return;
    }
    const GmTipItemParams tip = {itemId, 255};
    FrameSetTip(frameId, 0, GmTipItemProc, &tip, sizeof(tip));
}

// The order matters: the frame id is stored before anything uses the info, OnCreateChildren adds
// its frames before the form is applied, and the item comes last because its setter looks the
// children up and skips those it cannot find. With a null itemId the row is built without an item.
void IVnItemCreate(VnItemInfo* info, const FrameMsgHdr* hdr, const uint32_t* itemId, const wchar_t* form,
                   const wchar_t* detailForm) {
    const uint32_t id = hdr->frameId;
    info->frameId = id;
    const bool detail = (hdr->styles & VN_ITEM_STYLE_DETAIL) != 0;
    // Both broadcasts arrive as messages in IVnItemHandle, which compares their item id with the
    // row's own.
    FrameRegisterBroadcast(id, ITEM_UI_ITEM_CHANGED);
    FrameRegisterBroadcast(id, VN_ITEM_UI_ICON_RELOADED);

    const GmCtlItemImageCreateParam image = {2, 0, 0, GM_CTL_ITEM_TYPE_ITEM};
    FrameCreate(id, 0x300, VN_ITEM_CHILD_IMAGE, GmCtlItemImageProc, const_cast<GmCtlItemImageCreateParam*>(&image),
                L"ImgItem");
    const uint32_t name = FrameCreate(id, 0x300, VN_ITEM_CHILD_NAME, CtlTextMlProc, nullptr, L"TxtName");
    FrameSetMouseFlags(name, 0, ~0u);
    CtlTextMlSetFlags(name, 16);
    if (detail)
        FrameSetTextStyle(name, VN_ITEM_DETAIL_TEXT_STYLE);
    const uint32_t selection =
        FrameCreate(id, 0x300, VN_ITEM_CHILD_SELECTION, GmCtlSelectionProc, nullptr, L"Selection");
    FrameSetLayer(selection, -1);
    if (detail) {
        const CtlViewFrameDesc page = {0x40000, CtlTextMlProc, nullptr};
        FrameCreate(id, 0x20000, VN_ITEM_CHILD_DESC, UiCtlViewProc, const_cast<CtlViewFrameDesc*>(&page),
                    L"TxtDesc");
    }
    info->OnCreateChildren();
    if ((hdr->styles & VN_ITEM_STYLE_APPLY_FORM) || info->OwnsForm())
        FrameApplyForm(id, detail ? detailForm : form);
    if (itemId)
        VnItemSetItem(info, *itemId);
}

int IVnItemHandle(VnItemInfo* info, const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    int result = 0;
    // OnMessage gets every message first; if it returns true, its result is final and nothing
    // below runs.
    if (info->OnMessage(hdr, param, out, &result))
        return result;
    switch (hdr->msgId) {
    case VN_ITEM_MSG_DESELECT:
    case VN_ITEM_MSG_SELECT:
        if (const uint32_t selection = FrameGetChild(id, VN_ITEM_CHILD_SELECTION))
            FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SET_SELECTED,
                             reinterpret_cast<void*>((uintptr_t)(hdr->msgId == VN_ITEM_MSG_SELECT)), nullptr);
        return 1;
    // Clears only the id. Image and text stay as they are, but item broadcasts no longer match
    // this row.
    case VN_ITEM_MSG_FORGET:
        info->itemId = 0;
        return 1;
    case VN_ITEM_MSG_GET_INFO:
        ASSERT_TEXT(out, "itemInfo");
        *static_cast<uint32_t*>(out) = info->itemId;
        return 1;
    case VN_ITEM_MSG_GET_ITEM:
        ASSERT_TEXT(out, "itemId");
        *static_cast<uint32_t*>(out) = info->itemId;
        return 1;
    case VN_ITEM_MSG_SET_ITEM:
        ASSERT_TEXT(param, "itemId");
        VnItemSetItem(info, *static_cast<const uint32_t*>(param));
        return 1;
    case VN_ITEM_MSG_SET_COUNT: {
        const uint32_t count = (uint32_t)(uintptr_t)param;
        // The count travels in the pointer value. An unchanged count skips the update; a change
        // can also switch the name flags between their two defaults.
        if (count != info->count) {
            info->count = count;
            info->UpdateText(false);
        }
        return 1;
    }
    // The parameter is the changed item's id; rows with another item or none ignore it.
    case ITEM_UI_ITEM_CHANGED:
        if (param && info->itemId && (uint32_t)(uintptr_t)param == info->itemId)
            info->UpdateText(false);
        return 0;
    case VN_ITEM_UI_ICON_RELOADED:
        if (info->itemId && (uint32_t)(uintptr_t)param == info->itemId) {
            VnItemRefreshImageFlags(info);
            if (const uint32_t image = FrameGetChild(id, VN_ITEM_CHILD_IMAGE))
                FrameInvalidate(image);
        }
        return 0;
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        if (mouse->button == 0 && mouse->over) {
            // A double click is reported instead of a click, not in addition, for the press that
            // carries the flag.
            FrameNotifyParent(id, mouse->doubleClick ? VN_ITEM_NOTIFY_DOUBLE_CLICK : VN_ITEM_NOTIFY_CLICK, nullptr,
                              nullptr);
            return 1;
        }
        break;
    }
    // Detail rows do not highlight under the mouse; the other rows pass the hover state on
    // unchanged.
    case FRAME_MSG_MOUSE_HOVER:
        if (!info->IsDetail()) {
            if (const uint32_t selection = FrameGetChild(id, VN_ITEM_CHILD_SELECTION))
                FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, param, nullptr);
        }
        break;
    case FRAME_MSG_PLACED: {
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(id, &pos, &size, nullptr, nullptr);
        // The placement is relative to the parent, so the middle of the row is mapped from there
        // before it is compared with the screen. On a screen 1000 wide, a centre at 700 takes the
        // first placement, while 500 or less takes the second.
        const FramePoint centre = FrameMapPoint(FrameGetParent(id), {pos.x + size.width / 2, pos.y}, 0);
        if (centre.x > FrameGetScreenSize().width / 2)
            FrameSetTipPlacement(id, 3, 12, {0, 0});
        else
            FrameSetTipPlacement(id, 5, 10, {0, 0});
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// The plain row, run on VnItemInfo itself with separate forms for normal and detail rows.
int VnItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return VnItemRun<VnItemInfo>(hdr, param, out, L"VnItem", L"VnItem-Detail");
}
