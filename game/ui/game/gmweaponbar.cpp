// The weapon bar (gmweaponbar.h): the bar keeps the current and the pending
// set and lays the slots out; each slot mirrors one set of the item client
// into a picture of its two items, grown and lit while its set is active.
#include "game/ui/game/gmweaponbar.h"

#include <cmath>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/gr.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charplayer.h"
#include "game/item/itemcli.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/skill.h"
#include "game/ui/uiicon.h"

namespace {

// Frame messages drive two window procedures, one for the bar and one for its slots. A click or
// drop on a slot notifies the bar, which lights the wanted set at once, notes it as pending and
// asks the character client for the change; a later broadcast confirms or refuses it. Slots hear
// the set broadcasts themselves too, reread their items when their set changes, and animate on
// ticks only while their size is off its goal. The background texture and material are shared by
// all bars under a count.
constexpr uint32_t WEAPON_BAR_NO_SET = 0xFFFFFFFFu;
constexpr uint32_t WEAPON_BAR_NOTIFY_SWITCH = 6;
constexpr uint32_t WEAPON_BAR_KEY_ACTION_FIRST_SET = 129;
// Key indexes run from 0 to 116; the limit itself doubles as the mark for no bound key.
constexpr uint32_t WEAPON_BAR_KEYS = 117;
// Cell 24 is the last of a five by five sheet, column 4 and row 4. Keys without a glyph of their
// own end up there.
constexpr uint32_t WEAPON_BAR_GLYPH_NONE = 24;
constexpr uint32_t WEAPON_BAR_ICON_RELEASED = 0x10000172;  // {id}
constexpr uint32_t WEAPON_BAR_EQUIP_MASK_HANDS = 0x3;       // equipment slots 0 and 1
constexpr uint32_t WEAPON_BAR_TIP_ITEM_FLAGS = 255;
// The share of a slot's side that neighbours have in common. Inactive pictures fill 0.75 of a
// slot, leaving 0.125 free on each side, so two inactive neighbours set 0.75 apart just touch,
// while an active one reaches over both.
constexpr float WEAPON_BAR_OVERLAP = 0.25f;
constexpr float WEAPON_BAR_PICTURE = 52.0f;
constexpr float WEAPON_BAR_LABEL = 24.0f;
constexpr float WEAPON_BAR_V_INACTIVE = 0.75f;
constexpr float WEAPON_BAR_V_ACTIVE = 1.0f;
// The way between the inactive and the active size is 0.25, so growing or shrinking takes an
// eighth of a second.
constexpr float WEAPON_BAR_V_PER_SECOND = 2.0f;

// The slot background: one art file whose left half is the plain slot.
constexpr uint32_t WEAPON_BAR_ART_BACKGROUND = 108152;
constexpr FrameDims WEAPON_BAR_ART_DIMS = {128, 128};
constexpr uint32_t WEAPON_BAR_ART_OP = 7;
constexpr uint32_t WEAPON_BAR_ART_FLAGS = 0x99A;
// The key glyph sheet: 24 x 24 cells, five to a row.
constexpr uint32_t WEAPON_BAR_ART_KEYS = 143031;
constexpr uint32_t WEAPON_BAR_KEY_COLUMNS = 5;
constexpr uint32_t WEAPON_BAR_ICON_OP = 7;
constexpr uint32_t WEAPON_BAR_ICON_STAGE = 0x19A;
constexpr uint32_t WEAPON_BAR_ICON_MATERIAL_FLAGS = 0x3E2;
// The content layers of a slot's picture, drawn in this order.
enum : uint32_t {
    WEAPON_SLOT_LAYER_BACKGROUND = 0,
    WEAPON_SLOT_LAYER_LIGHT = 1,
    WEAPON_SLOT_LAYER_ICONS = 2,
    WEAPON_SLOT_LAYER_LABEL = 3,
};

const uint32_t s_weaponBarBroadcasts[] = {PREF_MSG_FLAG, WEAPON_BAR_UI_SET_ACTIVE, WEAPON_BAR_UI_SET_REFUSED};
const uint32_t s_weaponSlotBroadcasts[] = {WEAPON_BAR_ICON_RELEASED, WEAPON_BAR_UI_SET_CHANGED,
                                           WEAPON_BAR_UI_SET_ACTIVE, FRAME_MSG_KEY_REMAP};

// The background texture of every slot, loaded with the first bar and
// released with the last.
constexpr uint32_t WEAPON_BAR_BG_TEXTURE_FLAGS = 16;
// Counts the live bars: going from 0 to 1 loads the background, going back to 0 releases it.
uint32_t s_weaponBarCount;
HGrTexture s_bgTex;
HGrMaterial s_bgMaterial;

// One per bar frame, allocated on create and reached through the frame's param. While pending
// holds a set, further switches are ignored.
struct WeaponBar {
    uint32_t frameId;
    uint32_t current;  // the set the bar shows as active
    uint32_t pending;  // the set asked of the server, WEAPON_BAR_NO_SET when none
};

// One per slot frame. It is released with MemFree and no destructor call, so its members must stay
// plain values.
struct WeaponSlot {
    uint32_t frameId;
    uint32_t set;
    bool active;
    float v;  // WEAPON_BAR_V_INACTIVE .. WEAPON_BAR_V_ACTIVE
    // True exactly while the frame is registered for ticks; it keeps WeaponSlotSetActive from
    // registering twice.
    bool ticking;
    // Item ids of the two hands, 0 for an empty one.
    uint32_t weapon;
    uint32_t offhand;
    uint32_t keyIndex;  // WEAPON_BAR_KEYS when no key is bound
};

// Null before create has stored the instance and after destroy has cleared it; both procedures
// then leave the message to FrameDefProc.
template <typename T>
T* WeaponBarInstance(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<T*>(*hdr->param) : nullptr;
}

// Clearing the param after the free makes messages that arrive later in the frame's teardown find
// no instance instead of freed memory.
void WeaponBarFreeInstance(const FrameMsgHdr* hdr) {
    if (hdr->param && *hdr->param) {
        MemFree(*hdr->param);
        *hdr->param = nullptr;
    }
}

bool WeaponBarSetShown(uint32_t set) {
    return PrefGetFlag(WEAPON_BAR_PREF_FLAG_FIRST_SET + set) != 0;
}

// Packs a small number into the pointer-sized message argument. The result must never be
// dereferenced; WeaponBarValueOf unpacks it.
void* WeaponBarValue(uint32_t value) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

uint32_t WeaponBarValueOf(const void* param) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param));
}

// Expects no texture to be held, as a second load would lose the first handle. When the path,
// texture or material fails, the material stays null and slots paint without a background; no
// retry comes until the last bar is gone and a new one is made.
void WeaponBarLoadBackground() {
    ASSERT_TEXT(!s_bgTex, "!s_bgTex");
    wchar_t path[3];
    if (!FileIdToPath(WEAPON_BAR_ART_BACKGROUND, path))
        return;
    s_bgTex = GrTextureCreateFromFile(path, WEAPON_BAR_BG_TEXTURE_FLAGS);
    if (!s_bgTex) {
        LogMsgA(LOG_WARNING, "WeaponBar: background art %u did not load", WEAPON_BAR_ART_BACKGROUND);
        return;
    }
    const uint32_t op = WEAPON_BAR_ART_OP;
    const uint32_t stage = WEAPON_BAR_ART_FLAGS;
    s_bgMaterial = GrMaterialCreate(1, &s_bgTex, &op, &stage, nullptr, nullptr, WEAPON_BAR_ICON_MATERIAL_FLAGS, 0);
}

// ---------------------------------------------------------------------------
// Slots.

void WeaponSlotReadItems(WeaponSlot* slot) {
    // A failed lookup empties both hands, so items of an earlier read are not shown any longer.
    if (!ItemCliGetEquipSetItems(slot->set, &slot->weapon, &slot->offhand))
        slot->weapon = slot->offhand = 0;
}

// Two items give the pair tip and a single item, in whichever hand, the plain item tip. An empty
// set clears the tip, so the one of the previous items does not linger.
void WeaponSlotUpdateTip(const WeaponSlot& slot) {
    if (!slot.weapon && !slot.offhand) {
        FrameClearTip(slot.frameId);
        return;
    }
    if (slot.weapon && slot.offhand) {
        const GmTipItemPairParams tip = {slot.weapon, slot.offhand, WEAPON_BAR_TIP_ITEM_FLAGS};
        FrameSetTip(slot.frameId, 0, GmTipItemPairProc, &tip, sizeof(tip));
        return;
    }
    const GmTipItemParams tip = {slot.weapon ? slot.weapon : slot.offhand, WEAPON_BAR_TIP_ITEM_FLAGS};
    FrameSetTip(slot.frameId, 0, GmTipItemProc, &tip, sizeof(tip));
}

// Set 2, for example, looks up action 131. Only the first key found counts, and an index of 117 or
// more is treated as no key, which leaves the label out of the picture.
void WeaponSlotUpdateKey(WeaponSlot* slot) {
    uint32_t index = 0;
    uint32_t key = 0;
    slot->keyIndex = WEAPON_BAR_KEYS;
    if (FrameEnumRemappedKeys(WEAPON_BAR_KEY_ACTION_FIRST_SET + slot->set, &index, &key) && key < WEAPON_BAR_KEYS)
        slot->keyIndex = key;
    FrameInvalidate(slot->frameId);
}

// Changes only the goal; v follows in WeaponSlotTick. The active slot goes to layer 1 because its
// full-size picture overlaps its neighbours. Calling this again with the same state is harmless:
// the next tick finds v at its goal and unregisters.
void WeaponSlotSetActive(WeaponSlot* slot, bool active) {
    slot->active = active;
    FrameSetLayer(slot->frameId, active ? 1 : 0);
    if (!slot->ticking) {
        slot->ticking = true;
        FrameRegisterBroadcast(slot->frameId, FRAME_MSG_TICK);
    }
    FrameInvalidate(slot->frameId);
}

void WeaponSlotTick(WeaponSlot* slot, float seconds) {
    const float goal = slot->active ? WEAPON_BAR_V_ACTIVE : WEAPON_BAR_V_INACTIVE;
    const float step = WEAPON_BAR_V_PER_SECOND * seconds;
    // Snapping to the goal once it is within one step prevents overshooting and ends the ticks.
    // With frames of 0.05 s the step is 0.1, so v goes 0.75, 0.85, 0.95 and then 1.
    if (std::fabs(goal - slot->v) <= step) {
        slot->v = goal;
        slot->ticking = false;
        FrameUnregisterBroadcast(slot->frameId, FRAME_MSG_TICK);
    } else {
        slot->v += goal > slot->v ? step : -step;
    }
    FrameInvalidate(slot->frameId);
}

// The square the slot draws in: v times the slot's size, centred.
FrameRect WeaponSlotPictureRect(const WeaponSlot& slot, float width, float height) {
    // A slot of 64 by 64 at v 0.75 gives a picture 48 wide, from 8 to 56 on both axes. Painting
    // and hit testing both use this rectangle, so clicks match what is seen.
    const float w = width * slot.v;
    const float h = height * slot.v;
    const float x = width * (1.0f - slot.v) / 2;
    const float y = height * (1.0f - slot.v) / 2;
    return {x, y, x + w, y + h};
}

// An empty hand or an icon that is not available adds nothing. The texture and material handles
// obtained here are closed here, also when the material cannot be made.
void WeaponSlotAddIcon(const WeaponSlot& slot, const FrameRect& rect, uint32_t item) {
    if (!item)
        return;
    HGrTexture texture = UiIconGetItem(item);
    if (!texture)
        return;
    const uint32_t op = WEAPON_BAR_ICON_OP;
    const uint32_t stage = WEAPON_BAR_ICON_STAGE;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, WEAPON_BAR_ICON_MATERIAL_FLAGS, 0);
    if (material) {
        FrameAddMaterial(slot.frameId, rect, material, {1, 1}, {0, 0}, WEAPON_SLOT_LAYER_ICONS, nullptr);
        HandleCloseSafe(material);
    }
    HandleCloseSafe(texture);
}

void WeaponSlotPaint(const WeaponSlot& slot, const FrameMsgPaint& paint) {
    const FrameRect rect = WeaponSlotPictureRect(slot, paint.clientWidth, paint.clientHeight);
    // The label is sized for a picture 52 wide, where it measures 24. At 39 wide the scale is 0.75
    // and the label measures 18.
    const float scale = (rect.x1 - rect.x0) / WEAPON_BAR_PICTURE;
    wchar_t path[3];
    // The plain slot: the left half of the background.
    if (s_bgMaterial)
        FrameAddMaterial(slot.frameId, rect, s_bgMaterial, {0.5f, 1.0f}, {0, 0}, WEAPON_SLOT_LAYER_BACKGROUND, nullptr);
    // The lit look fades in with v: alpha (v - 0.75) x 4.
    const uint32_t alpha = static_cast<uint32_t>((slot.v - WEAPON_BAR_V_INACTIVE) * 4.0f * 255.0f + 0.5f);
    // At v 0.75 alpha is 0 and the layer is skipped; at 0.875 it is 128 and at 1 it is 255. The
    // conversion to unsigned relies on v never falling below 0.75.
    if (alpha) {
        // Alpha sits in the top byte over plain white.
        const GrColor light = {(alpha << 24) | 0xFFFFFFu};
        HGrTexture texture = GrBuildTextureColor(&light);
        if (texture) {
            const uint32_t op = WEAPON_BAR_ART_OP;
            const uint32_t stage = WEAPON_BAR_ART_FLAGS;
            HGrMaterial material =
                GrMaterialCreate(1, &texture, &op, &stage, nullptr, nullptr, WEAPON_BAR_ICON_MATERIAL_FLAGS, 0);
            if (material) {
                FrameAddMaterial(slot.frameId, rect, material, {1, 1}, {0, 0}, WEAPON_SLOT_LAYER_LIGHT, nullptr);
                HandleCloseSafe(material);
            }
            HandleCloseSafe(texture);
        }
    }
    // Both icons share one rectangle and one layer, so the order of these two calls matters: the
    // off hand goes in before the weapon.
    WeaponSlotAddIcon(slot, rect, slot.offhand);
    WeaponSlotAddIcon(slot, rect, slot.weapon);
    if (slot.keyIndex < WEAPON_BAR_KEYS && FileIdToPath(WEAPON_BAR_ART_KEYS, path)) {
        // Glyph 6, for example, is column 1 and row 1 of the sheet, so its cell starts at (24,
        // 24).
        const uint32_t glyph = WeaponBarKeyGlyph(slot.keyIndex);
        const float side = WEAPON_BAR_LABEL * scale;
        const FrameRect label = {rect.x0, rect.y1 - side, rect.x0 + side, rect.y1};
        const FramePoint cell = {static_cast<float>(glyph % WEAPON_BAR_KEY_COLUMNS) * WEAPON_BAR_LABEL,
                                 static_cast<float>(glyph / WEAPON_BAR_KEY_COLUMNS) * WEAPON_BAR_LABEL};
        FrameAddArt(slot.frameId, label, path, WEAPON_BAR_ART_DIMS, cell, {WEAPON_BAR_LABEL, WEAPON_BAR_LABEL},
                    WEAPON_BAR_ART_OP, WEAPON_BAR_ART_FLAGS, WEAPON_SLOT_LAYER_LABEL, nullptr);
    }
}

// A dragged item the slot can take: a known, detailed item that goes in
// the hands.
bool WeaponSlotTakesItem(const FrameMsgDrag& drag) {
    // The type must be checked before the data is read, since only an item drag is known to carry
    // an item id there.
    if (drag.dragType != WEAPON_BAR_DRAG_ITEM || !drag.data)
        return false;
    const uint32_t item = *static_cast<const uint32_t*>(drag.data);
    // The order matters: the id is validated before the item client is asked for details, and the
    // equip mask comes last.
    return item && ItemCliValidate(item) && ItemCliIsDetailed(item) && ItemCliCanEquip(item) &&
           (ItemCliGetEquipMask(item) & WEAPON_BAR_EQUIP_MASK_HANDS);
}

// Makes the slot's set active before asking to equip, so the set change is requested ahead of the
// item. The drag result is written only when the drop goes through.
void WeaponSlotDrop(WeaponSlot* slot, const FrameMsgDrag& drag) {
    if (!WeaponSlotTakesItem(drag))
        return;
    const uint32_t item = *static_cast<const uint32_t*>(drag.data);
    if (!slot->active) {
        // A switch the bar starts highlights this slot at once; a switch it
        // ignores leaves the slot as it was, and the drop ends.
        FrameNotifyParent(slot->frameId, WEAPON_BAR_NOTIFY_SWITCH, WeaponBarValue(slot->set), nullptr);
        // The notification runs the bar's switch, which sends the new highlight back to this slot
        // before returning. The frame is checked first because slot may be freed if it was
        // destroyed on the way.
        if (!FrameIsValid(slot->frameId) || !slot->active)
            return;
    }
    if (drag.result)
        *drag.result = WEAPON_BAR_DROP_EQUIP;
    const uint32_t words[2] = {item, CharCliAgentGetControlled()};
    FrameBroadcastMessage(WEAPON_BAR_UI_EQUIP_ITEM, const_cast<uint32_t*>(words), nullptr);
}

// Set messages carry the set in the second word, while the icon message carries the item in the
// first. Messages without data are ignored, except the key remap, which needs none.
void WeaponSlotOnBroadcast(WeaponSlot* slot, uint32_t msgId, const void* param) {
    const auto* words = static_cast<const uint32_t*>(param);
    switch (msgId) {
    case WEAPON_BAR_UI_SET_ACTIVE:
        if (words)
            WeaponSlotSetActive(slot, words[1] == slot->set);
        break;
    case WEAPON_BAR_UI_SET_CHANGED:
        if (words && words[1] == slot->set) {
            WeaponSlotReadItems(slot);
            WeaponSlotUpdateTip(*slot);
            FrameInvalidate(slot->frameId);
        }
        break;
    case WEAPON_BAR_ICON_RELEASED:
        // The test for a nonzero id keeps item 0 from matching an empty hand.
        if (words && words[0] && (words[0] == slot->weapon || words[0] == slot->offhand))
            FrameInvalidate(slot->frameId);
        break;
    case FRAME_MSG_KEY_REMAP:
        WeaponSlotUpdateKey(slot);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The bar.

void WeaponBarHighlight(const WeaponBar& bar, uint32_t set) {
    // Sends the slots the same message as the broadcast, but directly, so the bar's own handler
    // does not run and clear the pending set. The slots read only the second word, so the first
    // stays 0.
    const uint32_t words[2] = {0, set};
    for (uint32_t i = 0; i < ITEM_PLAYER_EQUIP_SETS; ++i) {
        const uint32_t slot = FrameGetChild(bar.frameId, WEAPON_BAR_CHILD_SLOT_FIRST + i);
        if (slot)
            FrameSendMessage(slot, WEAPON_BAR_UI_SET_ACTIVE, const_cast<uint32_t*>(words), nullptr);
    }
}

// Handles clicks, drops, keys and cycling alike. A request is dropped while another awaits its
// answer or when the set is hidden.
void WeaponBarSwitch(WeaponBar* bar, uint32_t set) {
    ASSERT_TEXT(set < ITEM_PLAYER_EQUIP_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS");
    if (bar->pending != WEAPON_BAR_NO_SET || !WeaponBarSetShown(set))
        return;
    if (set != bar->current) {
        WeaponBarHighlight(*bar, set);
        // The pending set is stored before the request goes out, since the answer is compared with
        // it.
        bar->pending = set;
        CharCliWeaponSetChange(set);
    } else {
        // Choosing the set that is already current sends no set change; it makes the controlled
        // character drop the bundle it carries, if there is one.
        const uint32_t agent = CharCliAgentGetControlled();
        if (agent && CharCliAgentGetBundle(agent))
            CharCliBundleDrop();
    }
    // With the modifier held, the set's items are also announced, whether or not the set changed.
    // A set with both hands empty, or no controlled character, announces nothing.
    if (GmSkillIsModifierHeld()) {
        uint32_t weapon = 0;
        uint32_t offhand = 0;
        ItemCliGetEquipSetItems(set, &weapon, &offhand);
        const uint32_t agent = CharCliAgentGetControlled();
        if ((weapon || offhand) && agent)
            CharCliWeaponBarNotice(agent, weapon, offhand);
    }
}

void WeaponBarCycle(WeaponBar* bar, bool forward) {
    // The bar may have been created before a set was active, so an invalid current set is replaced
    // by the item client's answer. If that is invalid too, cycling stops here.
    uint32_t from = bar->current;
    if (from >= ITEM_PLAYER_EQUIP_SETS)
        from = ItemCliGetActiveEquipSet();
    if (from >= ITEM_PLAYER_EQUIP_SETS) {
        LogMsgA(LOG_WARNING, "WeaponBar: no active weapon set (%u) to cycle from", from);
        return;
    }
    uint32_t set = from;
    do {
        // Adding the count less one steps back without going below zero: with four sets, 0 becomes
        // (0 + 3) % 4 = 3. Hidden sets are skipped, and the loop ends at the starting set when no
        // other is shown.
        set = (set + (forward ? 1 : ITEM_PLAYER_EQUIP_SETS - 1)) % ITEM_PLAYER_EQUIP_SETS;
    } while (set != from && !WeaponBarSetShown(set));
    ASSERT_TEXT(set < ITEM_PLAYER_EQUIP_SETS, "currSlot < ITEM_PLAYER_EQUIP_SETS");
    WeaponBarSwitch(bar, set);
}

// Brings the child frames in line with the preferences: creates slots for newly shown sets,
// destroys those of hidden ones and leaves the rest alone, so it can be called at any time.
void WeaponBarSyncSlots(const WeaponBar& bar) {
    for (uint32_t i = 0; i < ITEM_PLAYER_EQUIP_SETS; ++i) {
        const uint32_t code = WEAPON_BAR_CHILD_SLOT_FIRST + i;
        const uint32_t slot = FrameGetChild(bar.frameId, code);
        if (WeaponBarSetShown(i) && !slot) {
            // Names count from 1, so set 0 is Slot1. The single added character works only for up
            // to nine sets.
            wchar_t name[8] = {L'S', L'l', L'o', L't', static_cast<wchar_t>(L'1' + i), 0};
            FrameCreate(bar.frameId, 0, code, WeaponSlotProc, WeaponBarValue(i), name);
        } else if (!WeaponBarSetShown(i) && slot) {
            FrameDestroy(slot);
        }
    }
    FrameInvalidateLayout(bar.frameId);
}

void WeaponBarOnBroadcast(WeaponBar* bar, uint32_t msgId, const void* param) {
    const auto* words = static_cast<const uint32_t*>(param);
    switch (msgId) {
    case PREF_MSG_FLAG:
        // Other preferences share this message; only the flags of the weapon sets lead to a new
        // slot check.
        if (words && words[0] >= WEAPON_BAR_PREF_FLAG_FIRST_SET &&
            words[0] < WEAPON_BAR_PREF_FLAG_FIRST_SET + ITEM_PLAYER_EQUIP_SETS)
            WeaponBarSyncSlots(*bar);
        break;
    case WEAPON_BAR_UI_SET_ACTIVE:
        // The current set moves only when the answer names the set that was asked for. Either way
        // the wait is over and new switches are accepted.
        if (words && bar->pending != WEAPON_BAR_NO_SET && words[1] == bar->pending) {
            bar->current = bar->pending;
            WeaponBarHighlight(*bar, bar->current);
        }
        bar->pending = WEAPON_BAR_NO_SET;
        break;
    case WEAPON_BAR_UI_SET_REFUSED:
        // The wanted set was lit before the server answered, so a refusal has to light the current
        // one again.
        bar->pending = WEAPON_BAR_NO_SET;
        WeaponBarHighlight(*bar, bar->current);
        break;
    default:
        break;
    }
}

}  // namespace

// Picks the column count whose shape is nearest to the area, then the largest square slot that
// fits both ways. With four sets, 200 x 100 has ratio 2, nearest to the 1 of two columns, and the
// slot side is the smaller of 114.3 and 57.1.
WeaponBarGrid WeaponBarComputeGrid(float width, float height) {
    // Avoids dividing by a zero height; the slots get size 0 in a single row.
    if (height <= 0)
        return {ITEM_PLAYER_EQUIP_SETS, 1, 0};
    static const uint32_t s_weaponBarColumnChoices[] = {1, 2, 4};
    const float ratio = width / height;
    uint32_t columns = 1;
    float best = 0;
    bool first = true;
    for (uint32_t c : s_weaponBarColumnChoices) {
        // Square cells in c columns and sets / c rows have the ratio c x c / sets; the overlap is
        // left out of this estimate. On a tie the smaller column count stays, as only a strictly
        // better one replaces it.
        const float difference = std::fabs(ratio - static_cast<float>(c * c) / ITEM_PLAYER_EQUIP_SETS);
        if (first || difference < best) {
            best = difference;
            columns = c;
            first = false;
        }
    }
    const uint32_t rows = ITEM_PLAYER_EQUIP_SETS / columns;
    // Overlapping slots span less than their number: four in a row cover 4 - 3 x 0.25 = 3.25
    // sides.
    const float byWidth = width / (static_cast<float>(columns) - static_cast<float>(columns - 1) * WEAPON_BAR_OVERLAP);
    const float byHeight = height / (static_cast<float>(rows) - static_cast<float>(rows - 1) * WEAPON_BAR_OVERLAP);
    return {columns, rows, byWidth < byHeight ? byWidth : byHeight};
}

// Maps a key index to its cell in the glyph sheet. Two ranges share cells: 50 and 97 both give
// glyph 1, 48 and 95 both give 9, while 32 to 43 give 10 to 21.
uint32_t WeaponBarKeyGlyph(uint32_t keyIndex) {
    if (keyIndex >= 32 && keyIndex <= 43)
        return keyIndex - 22;
    if (keyIndex == 48 || keyIndex == 95)
        return 9;
    if (keyIndex >= 49 && keyIndex <= 57)
        return keyIndex - 49;
    if (keyIndex >= 96 && keyIndex <= 104)
        return keyIndex - 96;
    return WEAPON_BAR_GLYPH_NONE;
}

// Create and destroy come before the instance lookup, because they make and free the instance the
// other messages need.
int WeaponSlotProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        // On create, param points to the creation value rather than being it, hence the extra
        // dereference. Without one the slot shows set 0.
        const uint32_t set = param ? WeaponBarValueOf(*static_cast<void**>(param)) : 0;
        ASSERT_TEXT(set < ITEM_PLAYER_EQUIP_SETS, "slotIndex < ITEM_PLAYER_EQUIP_SETS");
        auto* slot = new (MEM_ALLOC(sizeof(WeaponSlot), 0))
            WeaponSlot{hdr->frameId, set, false, WEAPON_BAR_V_INACTIVE, false, 0, 0, WEAPON_BAR_KEYS};
        *hdr->param = slot;
        FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_DROP, 0);
        FrameSetTipPlacement(hdr->frameId, 10, 3, {0, 0});
        WeaponSlotReadItems(slot);
        WeaponSlotUpdateTip(*slot);
        for (uint32_t msgId : s_weaponSlotBroadcasts)
            FrameRegisterBroadcast(hdr->frameId, msgId);
        WeaponSlotUpdateKey(slot);
        // A slot created for the active set starts at full size and lit, with no growing animation
        // and no tick registration.
        if (ItemCliGetActiveEquipSet() == set) {
            slot->active = true;
            slot->v = WEAPON_BAR_V_ACTIVE;
            FrameSetLayer(hdr->frameId, 1);
        }
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_DESTROY:
        WeaponBarFreeInstance(hdr);
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    WeaponSlot* slot = WeaponBarInstance<WeaponSlot>(hdr);
    if (!slot)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT:
        WeaponSlotPaint(*slot, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_HIT_TEST_CLIENT: {
        const auto* test = static_cast<const FrameMsgHitTest*>(param);
        const FrameRect rect = WeaponSlotPictureRect(*slot, test->width, test->height);
        // Only the drawn picture takes the mouse, so the empty rim of an inactive slot does not
        // cover its neighbour. The far edges are excluded: a picture from 8 to 56 takes 8 but not
        // 56.
        if (test->result)
            *test->result = rect.x0 <= test->x && test->x < rect.x1 && rect.y0 <= test->y && test->y < rect.y1;
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN:
        // Only button 0 switches; presses of other buttons are taken without effect.
        if (static_cast<const FrameMsgMouse*>(param)->button == 0)
            FrameNotifyParent(hdr->frameId, WEAPON_BAR_NOTIFY_SWITCH, WeaponBarValue(slot->set), nullptr);
        return 1;
    case FRAME_MSG_DRAG_QUERY: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        // Answers with the same test the drop uses, so a drag is offered only where the item would
        // be accepted.
        if (drag->result)
            *drag->result = WeaponSlotTakesItem(*drag) ? WEAPON_BAR_DROP_EQUIP : 0u;
        return 1;
    }
    case FRAME_MSG_DROP:
        WeaponSlotDrop(slot, *static_cast<const FrameMsgDrag*>(param));
        return 1;
    case FRAME_MSG_TICK:
        if (slot->ticking)
            WeaponSlotTick(slot, static_cast<const FrameMsgTick*>(param)->elapsed);
        return 1;
    default:
        // The key remap is named separately so that it reaches the handler whatever its id.
        // Broadcasts still go on to FrameDefProc afterwards.
        if (hdr->msgId >= FRAME_MSG_EX || hdr->msgId == FRAME_MSG_KEY_REMAP)
            WeaponSlotOnBroadcast(slot, hdr->msgId, param);
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// The bar draws nothing itself; it places the slots, takes their notifications and owns the
// switching state.
int WeaponBarProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        if (!s_weaponBarCount++)
            WeaponBarLoadBackground();
        auto* bar = new (MEM_ALLOC(sizeof(WeaponBar), 0))
            WeaponBar{hdr->frameId, ItemCliGetActiveEquipSet(), WEAPON_BAR_NO_SET};
        *hdr->param = bar;
        for (uint32_t msgId : s_weaponBarBroadcasts)
            FrameRegisterBroadcast(hdr->frameId, msgId);
        WeaponBarSyncSlots(*bar);
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_DESTROY:
        // The count drops only when an instance exists, matching the increment on create. Clearing
        // both handles lets a later first bar pass the check in WeaponBarLoadBackground.
        if (hdr->param && *hdr->param && !--s_weaponBarCount) {
            HandleCloseSafe(s_bgMaterial);
            HandleCloseSafe(s_bgTex);
            s_bgMaterial = nullptr;
            s_bgTex = nullptr;
        }
        WeaponBarFreeInstance(hdr);
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    WeaponBar* bar = WeaponBarInstance<WeaponBar>(hdr);
    if (!bar)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case WEAPON_BAR_MSG_SWITCH:
        // The set number is the param value itself here, not something it points to.
        WeaponBarSwitch(bar, WeaponBarValueOf(param));
        return 1;
    case WEAPON_BAR_MSG_CYCLE:
        WeaponBarCycle(bar, WeaponBarValueOf(param) != 0);
        return 1;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // The set comes from the child's code, not from the value sent along. Checking the lower
        // bound first keeps the unsigned subtraction from wrapping; WeaponBarSwitch asserts the
        // upper one.
        if (notify->notifyId == WEAPON_BAR_NOTIFY_SWITCH && notify->childCode >= WEAPON_BAR_CHILD_SLOT_FIRST) {
            WeaponBarSwitch(bar, notify->childCode - WEAPON_BAR_CHILD_SLOT_FIRST);
            return 1;
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        const WeaponBarGrid grid = WeaponBarComputeGrid(layout->clientWidth, layout->clientHeight);
        const float step = grid.size * (1.0f - WEAPON_BAR_OVERLAP);
        for (uint32_t i = 0; i < ITEM_PLAYER_EQUIP_SETS; ++i) {
            // A hidden set has no child, but its cell stays empty, so the other slots keep their
            // places.
            const uint32_t slot = FrameGetChild(bar->frameId, WEAPON_BAR_CHILD_SLOT_FIRST + i);
            if (!slot)
                continue;
            const float x = static_cast<float>(i % grid.columns) * step;
            // Rows fill from the far y edge backwards. With size 100 and height 175, row 0 starts
            // at y 75 and row 1 at y 0.
            const float y = layout->clientHeight - static_cast<float>(i / grid.columns) * step - grid.size;
            FrameSetRect(slot, {x, y}, {grid.size, grid.size});
        }
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        const WeaponBarGrid grid = WeaponBarComputeGrid(measure->availWidth, measure->availHeight);
        const float overlap = grid.size * WEAPON_BAR_OVERLAP;
        // Reports the space the overlapped grid really covers: two columns of size 100 need 200 -
        // 25 = 175. Layout uses the same grid function, so an area of this shape gets the same
        // arrangement.
        if (measure->size)
            *measure->size = {grid.columns * grid.size - (grid.columns - 1) * overlap,
                              grid.rows * grid.size - (grid.rows - 1) * overlap};
        return 1;
    }
    default:
        if (hdr->msgId >= FRAME_MSG_EX)
            WeaponBarOnBroadcast(bar, hdr->msgId, param);
        break;
    }
    return FrameDefProc(hdr, param, out);
}
