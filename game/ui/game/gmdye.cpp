// The dye window, its slots and its preview.
#include "game/ui/game/gmdye.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/services/color.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charplayer.h"
#include "game/composite/composite.h"
#include "game/const/constcolor.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/item/itemmsg.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/controls/gmctlitemimage.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmitemhelpers.h"
#include "game/ui/uiapi.h"
#include "game/ui/uitip.h"

namespace {

constexpr uint32_t DYE_CLASS_FLAGS = 0x30;
constexpr uint32_t DYE_BUTTON_STYLES = 0x20000;
constexpr uint32_t DYE_PREVIEW_STYLES = 0x1040;
constexpr uint32_t DYE_TEXT_APPLY = 56283;
constexpr uint32_t DYE_TEXT_CANCEL = 24;
constexpr uint32_t DYE_TEXT_LIST_SEPARATOR = 9;
constexpr uint32_t DYE_WARN_COLOR = 0xFFFC423B;
constexpr uint32_t DYE_ITEM_FLAG_SAME_COLORS = 0x20000000;
constexpr uint32_t DYE_ITEM_FLAG_NO_DYE = 0x200;
constexpr uint32_t DYE_ITEM_TYPE_DYE = 10;
// Four nibbles, one per slot of GM_DYE_SLOTS. GmDyeMixColor sizes its triple buffer by that slot
// count, so widening this mask alone would let it write past the buffer.
constexpr uint32_t DYE_MIX_MASK = 0xFFFF;
constexpr uint32_t DYE_GREY = 0xFF808080;
constexpr uint32_t DYE_DROP_ACCEPT = 3;
constexpr uint32_t DYE_MAX_WIDTH = 400, DYE_MAX_HEIGHT = 600;
constexpr uint32_t DYE_MSG_GET_MIX = 90;  // out: uint32_t, the window's mix

// Slot look.
constexpr uint32_t SLOT_FLAG_NO_TIP = GM_CTL_ITEM_FLAG_NO_TIP;    // 0x400: the slot's own tip instead
constexpr uint32_t SLOT_FLAG_HOVER = GM_CTL_ITEM_FLAG_FRAME_ALT;  // 0x800: a dye hovers over it
constexpr float SLOT_DRAG_WIDTH = 52.0f, SLOT_DRAG_HEIGHT = 64.0f;
constexpr uint32_t SLOT_DRAG_IMAGE_FLAGS = 10;

// The equipment shown by the preview: slots 7 and 8 only with these
// character feature flags.
constexpr uint32_t PREVIEW_FEATURE_SLOT_7 = 0x20;
constexpr uint32_t PREVIEW_FEATURE_SLOT_8 = 0x80;
// Indexed by equip slot, so the order of the entries matters. Slots 7 and 8 share their views with
// slots 2 and 4 (9 and 11).
constexpr uint32_t s_previewViews[ITEM_EQUIP_SLOTS] = {7, 8, 9, 10, 11, 12, 13, 9, 11};

// The colour ids of a packed value, lowest first, while anything is left.
template <typename F>
void ForEachNibble(uint32_t value, F f) {
    // Stops at the highest set nibble, but zero nibbles below it are still passed on: 0x102 yields
    // 2, 0, 1. Callers that treat 0 as no colour must filter it themselves.
    for (; value; value >>= 4)
        f(value & 15);
}

// The id must be non-zero and pass validation before the detail check asks about it. Callers read
// the item's data or components only after this holds.
bool KnownDetailed(uint32_t itemId) {
    return itemId && ItemCliValidate(itemId) && ItemCliIsDetailed(itemId);
}

// A dye's components: its packed colour ids (0 when it is not known).
uint32_t DyeComponents(uint32_t dyeId) {
    // An unknown dye gives the same 0 as an empty slot, so the mix and the warning rules treat
    // both alike.
    if (!KnownDetailed(dyeId))
        return 0;
    uint32_t components = 0;
    ItemCliGetComponents(dyeId, &components);
    return components;
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules.

uint32_t GmDyeMix(const uint32_t components[GM_DYE_SLOTS]) {
    uint32_t mix = 0;
    for (uint32_t s = 0; s < GM_DYE_SLOTS; ++s)
        ForEachNibble(components[s], [&](uint32_t colour) {
            // Shifting left before adding keeps the colours in order of arrival and pushes the
            // oldest out at the top. Slots {0x21, 0x3, 0, 0} give 0x1, 0x12, then 0x123; the
            // colours 1, 2, 3, 4, 5 end as 0x2345.
            if (colour)
                mix = (mix * 16 + colour) & DYE_MIX_MASK;
        });
    return mix;
}

// A fingerprint that ignores order, so two packed values can be compared by the colours they hold.
// 0x12 and 0x21 both give 0x14: one count in the field of colour 1 (bit 2) and one in that of
// colour 2 (bit 4).
uint32_t GmDyeColorSignature(uint32_t packed) {
    if (!packed)
        return 0;
    uint32_t signature = 0;
    for (;;) {
        const uint32_t shift = 2 * (packed & 15);
        // The mask wraps the count at four, so a colour present four times leaves its field at 0,
        // as if absent. The highest id, 15, uses bits 30 and 31, so the fields just fill the
        // 32-bit word.
        const uint32_t count = ((signature >> shift) + 1) & 3;
        signature = (signature & ~(3u << shift)) | (count << shift);
        // Tested after counting, so the top nibble is included and the leading zeros above it are
        // not. A zero nibble in the middle is counted, in the field at bit 0.
        if (packed < 16)
            break;
        packed >>= 4;
    }
    return signature;
}

// The order of the tests is the priority of the messages: with no item and empty slots the player
// reads about the item first. The later rules rely on the mix being non-zero, which the second
// test ensures.
uint32_t GmDyeWarning(bool hasItem, const uint32_t components[GM_DYE_SLOTS], uint32_t itemFlags,
                      uint32_t itemColors) {
    const uint32_t mix = GmDyeMix(components);
    if (!hasItem)
        return GM_DYE_TEXT_NO_ITEM;
    if (!mix)
        return GM_DYE_TEXT_NO_DYE;
    bool mixed = false, plain = false;
    for (uint32_t s = 0; s < GM_DYE_SLOTS; ++s) {
        // A component value of 16 or more reaches past the first nibble, so the dye counts as
        // mixed; 1 to 15 is a plain dye of one colour. Empty slots count as neither.
        if (components[s] >= 16)
            mixed = true;
        else if (components[s])
            plain = true;
    }
    if (mixed && plain)
        return GM_DYE_TEXT_MIXED_WITH_PLAIN;
    // Only a mix of two or more colours can fail here. One dye of colour 3 has the mix 0x3 and
    // passes, two of them give 0x33 and are refused, and 0x34 passes.
    if (mix >= 16) {
        bool same = true;
        // Compares each higher nibble with the lowest. Only the colours that survived the 16-bit
        // cut in GmDyeMix take part.
        for (uint32_t rest = mix >> 4; rest; rest >>= 4)
            same = same && (rest & 15) == (mix & 15);
        if (same)
            return GM_DYE_TEXT_ONE_COLOR;
    }
    // Compared by signature so that the order of the dyes does not matter: 0x12 on the item
    // matches a mix of 0x21. A colour word of 0 cannot match, because a mix has no zero nibbles
    // and the one case whose signature wraps to 0, four equal colours, has already returned above.
    if ((itemFlags & DYE_ITEM_FLAG_SAME_COLORS) && GmDyeColorSignature(itemColors) == GmDyeColorSignature(mix))
        return GM_DYE_TEXT_SAME_COLORS;
    return GM_DYE_TEXT_NONE;
}

uint32_t GmDyeMixColor(uint32_t mix) {
    uint8_t triples[3 * GM_DYE_SLOTS];
    unsigned count = 0;
    // The mask limits the walk to four nibbles, which is what keeps the writes inside triples.
    ForEachNibble(mix & DYE_MIX_MASK, [&](uint32_t colour) {
        if (colour >= ITEM_COLORS) {
            LogMsgA(LOG_DIAGNOSTIC, "Dye: colour %u of mix 0x%X is past the colour table; left out", colour, mix);
            return;
        }
        // Indexed by count, not by nibble position, so a colour that was left out leaves no gap in
        // the averaged triples.
        ConstColorRecordToRgb(ConstItemGetColorMaterial(colour, 0), &triples[3 * count]);
        ++count;
    });
    // Reached for an empty mix and also when every colour in it was past the table, so the average
    // is never asked for zero entries.
    if (!count)
        return DYE_GREY;
    uint8_t rgb[3];
    ColorAverageRgb(count, triples, rgb);
    // Packed as alpha, red, green, blue from the top byte down, with alpha fixed at 255.
    return 0xFF000000u | (uint32_t)rgb[0] << 16 | (uint32_t)rgb[1] << 8 | rgb[2];
}

// On false, view is left untouched. PreviewShow uses this as its range check: it passes
// ITEM_EQUIP_SLOTS when there is no item to show.
bool GmDyePreviewView(uint32_t equipSlot, uint32_t* view) {
    if (equipSlot >= ITEM_EQUIP_SLOTS)
        return false;
    *view = s_previewViews[equipSlot];
    return true;
}

bool GmDyeCanDyeItem(uint32_t itemId) {
    if (!itemId || !ItemCliValidate(itemId))
        return false;
    const ItemData* data = ItemCliGetData(itemId);
    if (!data || (data->flags & DYE_ITEM_FLAG_NO_DYE) || data->type == DYE_ITEM_TYPE_DYE)
        return false;
    const uint32_t inventory = ItemCliGetOwnerInventoryId(itemId);
    const uint32_t controlled = CharCliAgentGetControlled();
    // Both ids must be non-zero before the comparison; otherwise an item without an owner could
    // match while no character is controlled, as 0 == 0.
    return inventory && controlled && GmItemGetInventoryAgent(inventory) == controlled;
}

namespace {

// ---------------------------------------------------------------------------
// Dye slot.

struct DyeSlot {
    uint32_t frameId;
    // The full flag word last sent to the image; SlotHover edits this copy, since each message
    // carries the whole word and not a single bit.
    uint32_t imageFlags;
    uint32_t dyeId;
};

// Null before FRAME_MSG_CREATE has stored the state and after FRAME_MSG_DESTROY has cleared it.
DyeSlot* SlotOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<DyeSlot*>(*hdr->param) : nullptr;
}

void SlotShowFlags(DyeSlot* slot) {
    FrameSendMessage(slot->frameId, GM_CTL_ITEM_MSG_SET_FLAGS, reinterpret_cast<void*>((uintptr_t)slot->imageFlags),
                     nullptr);
}

// The tip: the names of the dye's colours, joined with text 9.
void SlotSetTip(DyeSlot* slot) {
    // Cleared first, so that a slot that became empty or whose dye is unknown does not keep the
    // previous dye's tip.
    FrameClearTip(slot->frameId);
    const uint32_t components = DyeComponents(slot->dyeId);
    if (!components)
        return;
    TextWordArray names;
    ForEachNibble(components, [&](uint32_t colour) {
        if (!colour || colour >= ITEM_COLORS)
            return;
        // The separator goes in front of every name but the first. Testing the buffer and not the
        // nibble's position means skipped ids leave no stray separator.
        if (names.Count())
            TextBufferAppendId(&names, DYE_TEXT_LIST_SEPARATOR);
        TextBufferAppendId(&names, ConstItemGetColor(colour));
    });
    if (!names.Count())
        return;
    const wchar_t* tip = names.Ptr();
    // The size is in bytes and covers one wchar_t more than Count().
    FrameSetTip(slot->frameId, 0, UiTipProc, tip, (names.Count() + 1) * (uint32_t)sizeof(wchar_t));
    FrameSetTipPlacement(slot->frameId, 12, 3, FramePoint{-20.0f, -20.0f});
}

// The one place where a slot's dye changes. With notify the parent window hears of it and rebuilds
// the mix; without it the caller must already have the window's copy right, as when the window
// creates the slot or empties it itself.
void SlotSet(DyeSlot* slot, uint32_t dyeId, bool notify) {
    slot->dyeId = dyeId;
    GmCtlItemImageItem record = {0, dyeId, GM_CTL_ITEM_TYPE_ITEM};
    FrameSendMessage(slot->frameId, GM_CTL_ITEM_MSG_SET_ITEM, &record, nullptr);
    SlotShowFlags(slot);
    SlotSetTip(slot);
    // Sent last, when the slot's id, picture and tip already agree.
    if (notify)
        FrameNotifyParent(slot->frameId, GM_DYE_SLOT_NOTIFY_DYE, reinterpret_cast<void*>((uintptr_t)dyeId), nullptr);
}

// Used for the hover query and again for the drop, so both follow the same rule. The payload of
// both drag types is read as one item id.
bool SlotTakes(const FrameMsgDrag& drag) {
    if ((drag.dragType != GM_DYE_DRAG_ITEM && drag.dragType != GM_DYE_DRAG_SLOT) || !drag.data)
        return false;
    const uint32_t dyeId = *static_cast<const uint32_t*>(drag.data);
    // KnownDetailed comes first because ItemCliGetData is dereferenced without a null check.
    if (!KnownDetailed(dyeId) || ItemCliGetData(dyeId)->type != DYE_ITEM_TYPE_DYE)
        return false;
    // A dye without colours is refused; in a slot it would look filled yet add nothing to the mix.
    return DyeComponents(dyeId) != 0;
}

void SlotHover(DyeSlot* slot, bool on) {
    const uint32_t flags = on ? (slot->imageFlags | SLOT_FLAG_HOVER) : (slot->imageFlags & ~SLOT_FLAG_HOVER);
    // Sends nothing when the highlight is already as wanted, so repeated drag queries over the
    // slot cost no messages.
    if (flags == slot->imageFlags)
        return;
    slot->imageFlags = flags;
    SlotShowFlags(slot);
}

// ---------------------------------------------------------------------------
// Preview.

struct DyePreview {
    uint32_t frameId;
    uint32_t mix;
    uint32_t itemId;
    uint32_t color;  // the background given last
};

DyePreview* PreviewOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<DyePreview*>(*hdr->param) : nullptr;
}

void Equip(uint32_t doll, uint32_t itemId, uint32_t slot, uint32_t dye) {
    GmDollEquip equip = {itemId, slot, dye};
    FrameSendMessage(doll, GM_DOLL_MSG_EQUIP, &equip, nullptr);
}

// The own equipment around the previewed item, then the item in the mix.
void PreviewShow(DyePreview* preview) {
    const uint32_t doll = preview->frameId;
    // One past the last slot stands for no item: it matches no slot in the loop below and fails
    // GmDyePreviewView afterwards.
    uint32_t itemSlot = ITEM_EQUIP_SLOTS;
    if (preview->itemId && ItemCliValidate(preview->itemId))
        itemSlot = ItemCliTypeGetEquipSlot(ItemCliGetData(preview->itemId)->type);
    const uint32_t features = CharCliGetFeatureFlags();
    const uint32_t inventory = ItemCliGetPlayerInventoryId();
    for (uint32_t slot = 0; slot < ITEM_EQUIP_SLOTS; ++slot) {
        // The previewed item's slot is left for the Equip after the loop, so the worn item does
        // not go on first.
        if (slot == itemSlot || (slot == 7 && !(features & PREVIEW_FEATURE_SLOT_7)) ||
            (slot == 8 && !(features & PREVIEW_FEATURE_SLOT_8)))
            continue;
        bool shown = false;
        const uint32_t worn = inventory ? ItemCliEquipGetItem(inventory, slot, &shown) : 0;
        // A slot with nothing shown is still sent, with item 0, so that an item previewed there
        // earlier does not stay on the doll.
        Equip(doll, shown ? worn : 0, slot, 0);
    }
    uint32_t view = 0;
    // Without an item that has an equip slot, the doll shows just the worn equipment and no new
    // view is sent for the mouse or camera.
    if (!GmDyePreviewView(itemSlot, &view))
        return;
    Equip(doll, preview->itemId, itemSlot, preview->mix);
    GmDollMouse mouse = {1, 1, view};
    FrameSendMessage(doll, GM_DOLL_MSG_MOUSE, &mouse, nullptr);
    GmDollCamera camera = {view, 0};
    FrameSendMessage(doll, GM_DOLL_MSG_CAMERA, &camera, nullptr);
}

// Equips the doll again because the dye travels with the equip message, then tints the background
// to match. The colour is kept so that GM_DYE_PREVIEW_MSG_GET_COLOR can return it.
void PreviewSetMix(DyePreview* preview, uint32_t mix) {
    preview->mix = mix;
    PreviewShow(preview);
    preview->color = GmDyeMixColor(mix);
    GmDollBackgroundColor background = {preview->color, 0};
    FrameSendMessage(preview->frameId, GM_DOLL_MSG_BACKGROUND, &background, nullptr);
}

// Every change of the item after creation goes through here, so that Dye::m_itemId follows the
// preview. An itemId of 0 clears it.
void PreviewSetItem(DyePreview* preview, uint32_t itemId) {
    preview->itemId = itemId;
    PreviewShow(preview);
    FrameNotifyParent(preview->frameId, GM_DYE_PREVIEW_NOTIFY_ITEM, reinterpret_cast<void*>((uintptr_t)itemId),
                      nullptr);
}

// ---------------------------------------------------------------------------
// Window.

class Dye : public UiCtlInstance {
public:
    uint32_t mix = 0;
    uint32_t m_dyeId[GM_DYE_SLOTS] = {};
    uint32_t m_itemId = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override {
        // The data points to the create parameter's pointer, and either may be null; the window
        // then opens with no item and no dye. A given dye goes into the first slot.
        const auto* const* create = static_cast<const GmDyeParam* const*>(data);
        const GmDyeParam param = create && *create ? **create : GmDyeParam{0, 0};
        m_itemId = param.itemId;
        m_dyeId[0] = param.dyeId;
        const uint32_t apply =
            FrameCreate(frameId, DYE_BUTTON_STYLES, GM_DYE_CHILD_APPLY, UiCtlBtnProc, nullptr, L"Apply");
        CtlBtnSetCodedText(apply, TextEncodeId(DYE_TEXT_APPLY));
        const uint32_t cancel =
            FrameCreate(frameId, DYE_BUTTON_STYLES, GM_DYE_CHILD_CANCEL, UiCtlBtnProc, nullptr, L"Cancel");
        CtlBtnSetCodedText(cancel, TextEncodeId(DYE_TEXT_CANCEL));
        static const wchar_t* const names[GM_DYE_SLOTS] = {L"Dye1", L"Dye2", L"Dye3", L"Dye4"};
        for (uint32_t s = 0; s < GM_DYE_SLOTS; ++s) {
            // The slot gets the address of this local and copies the id while handling its create
            // message. It does not notify at that point, which is why m_dyeId is filled
            // beforehand.
            uint32_t dye = m_dyeId[s];
            FrameCreate(frameId, 0, GM_DYE_CHILD_SLOT_FIRST + s, GmDyeSlotProc, &dye, names[s]);
        }
        uint32_t item = m_itemId;
        FrameCreate(frameId, DYE_PREVIEW_STYLES, GM_DYE_CHILD_PREVIEW, GmDyePreviewProc, &item, L"Preview");
        const uint32_t warning =
            FrameCreate(frameId, 0, GM_DYE_CHILD_WARNING, UiCtlTextProc, nullptr, L"MixWarning");
        const uint32_t color = DYE_WARN_COLOR;
        CtlTextSetColor(warning, &color);
        const FrameDims maxSize = {DYE_MAX_WIDTH, DYE_MAX_HEIGHT};
        FrameSetMaxSize(frameId, &maxSize);
        // Must follow the creation of all children: it sends the mix to the preview, sets the
        // warning text and enables or disables Apply.
        Rebuild();
        FrameApplyForm(frameId, L"GmView-Dye");
    }

    // Fills out with each slot's packed colours and returns their mix, so callers can have the
    // parts and the sum from one call.
    uint32_t Components(uint32_t out[GM_DYE_SLOTS]) const {
        for (uint32_t s = 0; s < GM_DYE_SLOTS; ++s)
            out[s] = DyeComponents(m_dyeId[s]);
        return GmDyeMix(out);
    }

    void Rebuild() {
        uint32_t components[GM_DYE_SLOTS];
        mix = Components(components);
        FrameSendMessage(Child(GM_DYE_CHILD_PREVIEW), GM_DYE_PREVIEW_MSG_SET_MIX,
                         reinterpret_cast<void*>((uintptr_t)mix), nullptr);
        UpdateWarning();
    }

    void UpdateWarning() {
        uint32_t components[GM_DYE_SLOTS];
        Components(components);
        // Validated anew each time, since the item may have gone since it was chosen; it then
        // counts as no item.
        const bool hasItem = m_itemId && ItemCliValidate(m_itemId);
        const ItemData* data = hasItem ? ItemCliGetData(m_itemId) : nullptr;
        const uint32_t text =
            GmDyeWarning(hasItem, components, data ? data->flags : 0, data ? data->dyeWord : 0);
        CtlTextSetCodedText(Child(GM_DYE_CHILD_WARNING), TextEncodeId(text));
        // The warning and the button come from the same result, so Apply is enabled exactly when
        // no rule objects.
        FrameEnable(Child(GM_DYE_CHILD_APPLY), text == GM_DYE_TEXT_NONE ? 1 : 0);
    }

    // A dye dropped into (or taken out of) slot s.
    void SlotChanged(uint32_t s, uint32_t dyeId) {
        ASSERT_TEXT(s < GM_DYE_SLOTS, "slot < arrsize(m_dyeId)");
        // Dropping the same dye on its slot changes nothing. A dyeId of 0 always goes on, to clear
        // the entry and rebuild.
        if (dyeId && dyeId == m_dyeId[s])
            return;
        if (dyeId) {
            // One stack fills at most as many slots as it holds dyes.
            const uint32_t quantity = ItemCliValidate(dyeId) ? ItemCliGetQuantity(dyeId) : 1;
            uint32_t holders = 0;
            for (uint32_t other = 0; other < GM_DYE_SLOTS; ++other) {
                if (other == s || m_dyeId[other] != dyeId)
                    continue;
                // The slot being filled uses one dye of the stack, leaving quantity - 1 for the
                // others; the inner test keeps a quantity of 0 from wrapping. With a stack of 2 in
                // slots 0 and 1 and a drop on slot 2, slot 0 stays (1 > 1 is false) and slot 1 is
                // emptied (2 > 1).
                if (++holders > (quantity ? quantity - 1 : 0)) {
                    FrameSendMessage(Child(GM_DYE_CHILD_SLOT_FIRST + other), GM_DYE_SLOT_MSG_EMPTY, nullptr,
                                     nullptr);
                    // GM_DYE_SLOT_MSG_EMPTY sends no notification, so the copy is cleared by hand.
                    // A notification here would re-enter SlotChanged in the middle of the loop.
                    m_dyeId[other] = 0;
                }
            }
        }
        m_dyeId[s] = dyeId;
        Rebuild();
    }

    // "Apply": the item and every slot dye must still be known; the server
    // may have taken any of them while the window was open.
    void Apply() {
        if (!m_itemId || !ItemCliValidate(m_itemId)) {
            LogMsgA(LOG_DIAGNOSTIC, "Dye: item %u is no longer known; nothing sent", m_itemId);
            return;
        }
        uint32_t dyes[ITEM_DYE_MIX_MAX];
        uint32_t count = 0;
        for (uint32_t s = 0; s < GM_DYE_SLOTS; ++s) {
            if (!m_dyeId[s])
                continue;
            if (!ItemCliValidate(m_dyeId[s])) {
                LogMsgA(LOG_DIAGNOSTIC, "Dye: dye %u is no longer known; nothing sent", m_dyeId[s]);
                return;
            }
            // Packs the dyes without gaps but in slot order: slots {5, 0, 7, 0} send {5, 7} with a
            // count of 2.
            dyes[count++] = m_dyeId[s];
        }
        if (!count) {
            LogMsgA(LOG_DIAGNOSTIC, "Dye: no dye in the slots; nothing sent");
            return;
        }
        ItemCliDyeItem(m_itemId, count, dyes);
        wchar_t path[3];
        if (FileIdToPath(GM_DYE_SOUND_APPLY, path))
            UiPlaySound(path, false);
        FrameDestroy(frameId);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        // The id travels as the pointer value itself, so it must not be dereferenced.
        const uint32_t value = (uint32_t)reinterpret_cast<uintptr_t>(notify.param);
        // Slot codes are a range, so they are handled before the switch; subtracting the first
        // code gives the index into m_dyeId.
        if (notify.childCode >= GM_DYE_CHILD_SLOT_FIRST && notify.childCode < GM_DYE_CHILD_SLOT_FIRST + GM_DYE_SLOTS) {
            if (notify.notifyId == GM_DYE_SLOT_NOTIFY_DYE)
                SlotChanged(notify.childCode - GM_DYE_CHILD_SLOT_FIRST, value);
            return;
        }
        switch (notify.childCode) {
        case GM_DYE_CHILD_APPLY:
            // The enabled state is checked again at the click, so a click reported for a disabled
            // button sends nothing.
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED && FrameIsEnabled(Child(GM_DYE_CHILD_APPLY)))
                Apply();
            break;
        case GM_DYE_CHILD_CANCEL:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameDestroy(frameId);
            break;
        case GM_DYE_CHILD_PREVIEW:
            if (notify.notifyId == GM_DYE_PREVIEW_NOTIFY_ITEM) {
                m_itemId = value;
                // The item has no part in the mix, so only the warning and the button need work.
                // The preview has already redrawn itself.
                UpdateWarning();
            }
            break;
        default:
            break;
        }
    }
};

}  // namespace

uint32_t GmDyeGetMix(uint32_t window) {
    // Stays 0 when the window does not fill it in.
    uint32_t mix = 0;
    FrameSendMessage(window, DYE_MSG_GET_MIX, nullptr, &mix);
    return mix;
}

uint32_t GmDyeGetSlotDye(uint32_t window, uint32_t slot) {
    uint32_t dye = 0;
    // The slot must be below GM_DYE_SLOTS: 4 would give child code 6, which is the preview.
    const uint32_t frame = FrameGetChild(window, GM_DYE_CHILD_SLOT_FIRST + slot);
    if (frame)
        FrameSendMessage(frame, GM_DYE_SLOT_MSG_GET_DYE, nullptr, &dye);
    return dye;
}

int DyeProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = CtlDefDlgProc;
        *info->baseFlags |= DYE_CLASS_FLAGS;
        *info->baseCreateParam = nullptr;
        break;
    }
    // Answered here, ahead of UiCtlInstanceRun, by reading the instance directly. Without an
    // instance, out keeps the caller's value.
    case DYE_MSG_GET_MIX:
        if (hdr->param && *hdr->param && out)
            *static_cast<uint32_t*>(out) = static_cast<Dye*>(UiCtlInstanceFromMsg(hdr))->mix;
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<Dye>(hdr, param, out);
}

int GmDyeSlotProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Messages that set up or tear down the state come first; those in the second switch need an
    // existing DyeSlot. Anything left over goes to FrameDefProc.
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = GmCtlItemImageProc;
        *info->baseCreateParam = nullptr;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        // Placement new on MEM_ALLOC memory is paired with a plain MemFree and no destructor call,
        // so DyeSlot must stay trivially destructible.
        auto* slot = new (MEM_ALLOC(sizeof(DyeSlot), 0)) DyeSlot{hdr->frameId, SLOT_FLAG_NO_TIP, 0};
        *hdr->param = slot;
        FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_DROP | FRAME_MOUSE_LEFT | FRAME_MOUSE_HOVER, 0);
        FrameRegisterBroadcast(hdr->frameId, ITEM_UI_ITEM_REMOVED);
        const auto* dye = param ? *static_cast<const uint32_t* const*>(param) : nullptr;
        SlotSet(slot, dye ? *dye : 0, false);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (DyeSlot* slot = SlotOf(hdr)) {
            MemFree(slot);
            *hdr->param = nullptr;
        }
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    DyeSlot* slot = SlotOf(hdr);
    if (!slot)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case GM_DYE_SLOT_MSG_EMPTY:
        SlotSet(slot, 0, false);
        return 1;
    case GM_DYE_SLOT_MSG_GET_DYE:
        if (out)
            *static_cast<uint32_t*>(out) = slot->dyeId;
        return 1;
    case ITEM_UI_ITEM_REMOVED: {
        // {inventory, item, bag slot, slot}
        const auto* words = static_cast<const uint32_t*>(param);
        // Notifies, unlike the emptying done by the window, because here the slot is the first to
        // know and the window must drop the dye from its mix.
        if (words && slot->dyeId && words[1] == slot->dyeId)
            SlotSet(slot, 0, true);
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        const auto* mouse = static_cast<const FrameMsgMouse*>(param);
        if (mouse->button != 0 || !slot->dyeId)
            break;
        // The dye leaves the slot at once, whether or not the drop succeeds.
        uint32_t dyeId = slot->dyeId;
        GmCtlItemImageCreateParam picture = {SLOT_DRAG_IMAGE_FLAGS, 0, dyeId, GM_CTL_ITEM_TYPE_ITEM};
        // The point 26, 32 is half of the 52 by 64 picture, its centre.
        FrameCreateDragFrame(0, GmCtlItemImageProc, &picture, FrameSize{SLOT_DRAG_WIDTH, SLOT_DRAG_HEIGHT},
                             FramePoint{26.0f, 32.0f});
        FrameDragBegin(hdr->frameId, 0, 0, GM_DYE_DRAG_SLOT, &dyeId, sizeof(dyeId));
        SlotSet(slot, 0, true);
        return 1;
    }
    case FRAME_MSG_DRAG_QUERY: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        const bool takes = SlotTakes(*drag);
        if (takes && drag->result)
            *drag->result = DYE_DROP_ACCEPT;
        // A refused item also removes a highlight left by an earlier query.
        SlotHover(slot, takes);
        return 1;
    }
    case FRAME_MSG_DRAG_TARGET:
        SlotHover(slot, false);
        return 1;
    case FRAME_MSG_DROP: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        SlotHover(slot, false);
        // Checked again at the drop, since the answer to the query may no longer hold.
        if (SlotTakes(*drag))
            SlotSet(slot, *static_cast<const uint32_t*>(drag->data), true);
        return 1;
    }
    case FRAME_MSG_DRAG_END:
        // Counterpart of FrameCreateDragFrame in the mouse-down case; the picture would otherwise
        // outlive the drag.
        FrameDestroyDragFrame();
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int GmDyePreviewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        auto* info = static_cast<FrameMsgClassInfo*>(param);
        *info->baseProc = GmDollProc;
        *info->baseCreateParam = nullptr;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        // The starting grey equals GmDyeMixColor(0), so the stored colour fits the empty mix.
        auto* preview = new (MEM_ALLOC(sizeof(DyePreview), 0)) DyePreview{hdr->frameId, 0, 0, DYE_GREY};
        *hdr->param = preview;
        const auto* item = param ? *static_cast<const uint32_t* const*>(param) : nullptr;
        // Set directly and not through PreviewSetItem, because the window passed this id in and
        // needs no notification.
        preview->itemId = item ? *item : 0;
        FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_DROP | FRAME_MOUSE_LEFT, 0);
        FrameRegisterBroadcast(hdr->frameId, ITEM_UI_ITEM_REMOVED);
        CompositeSummary summary = {};
        // When no summary is available the doll gets no appearance message, but the equipment is
        // still sent.
        if (CompositeGetSummary(nullptr, &summary))
            FrameSendMessage(hdr->frameId, GM_DOLL_MSG_APPEARANCE, reinterpret_cast<void*>((uintptr_t)summary.appearance),
                             nullptr);
        PreviewShow(preview);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (DyePreview* preview = PreviewOf(hdr)) {
            MemFree(preview);
            *hdr->param = nullptr;
        }
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    DyePreview* preview = PreviewOf(hdr);
    if (!preview)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case GM_DYE_PREVIEW_MSG_SET_MIX:
        PreviewSetMix(preview, (uint32_t)reinterpret_cast<uintptr_t>(param));
        return 1;
    case GM_DYE_PREVIEW_MSG_GET_ITEM:
        if (out)
            *static_cast<uint32_t*>(out) = preview->itemId;
        return 1;
    case GM_DYE_PREVIEW_MSG_GET_COLOR:
        if (out)
            *static_cast<uint32_t*>(out) = preview->color;
        return 1;
    case ITEM_UI_ITEM_REMOVED: {
        const auto* words = static_cast<const uint32_t*>(param);
        // Clearing the item notifies the window, whose warning then reports a missing item and
        // disables Apply.
        if (words && preview->itemId && words[1] == preview->itemId)
            PreviewSetItem(preview, 0);
        return 0;
    }
    case FRAME_MSG_DRAG_QUERY: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        // Only GM_DYE_DRAG_ITEM is accepted, so a dye dragged out of a slot is not taken here. On
        // refusal the result is left as it was.
        if (drag->result && drag->dragType == GM_DYE_DRAG_ITEM && drag->data &&
            GmDyeCanDyeItem(*static_cast<const uint32_t*>(drag->data)))
            *drag->result = DYE_DROP_ACCEPT;
        return 1;
    }
    case FRAME_MSG_DROP: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        // The drop repeats the query's test, so an item that stopped qualifying in between changes
        // nothing.
        if (drag->dragType == GM_DYE_DRAG_ITEM && drag->data && GmDyeCanDyeItem(*static_cast<const uint32_t*>(drag->data)))
            PreviewSetItem(preview, *static_cast<const uint32_t*>(drag->data));
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
