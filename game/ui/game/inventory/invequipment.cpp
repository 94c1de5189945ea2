// The equipment panel: the nine equipment slots and the cape of the player's
// character or one of its heroes around the doll, the carried gold, the
// visibility controls and the equipment-set, build and PvP item buttons.
// Dropping an item on an equipment slot asks the game view to equip it.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charsrv.h"
#include "game/guild/guildcli.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/gmgold.h"
#include "game/ui/game/gmitemhelpers.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"
#include "game/ui/game/invstandin.h"
#include "game/ui/uitip.h"

namespace {

// One row per equipment slot, indexed by the slot number itself: name is given to the slot's frame
// when it is created, and emptyBackground is the background number sent to that frame while the
// slot holds no item.
struct InvEquipSlotRow {
    const wchar_t* name;
    uint32_t emptyBackground;
};

// The row order is the slot numbering, so rows can't be reordered on their own. Row 4, for
// example, makes the frame L"Helm", which gets background 0 when empty.
const InvEquipSlotRow s_invEquipSlots[ITEM_EQUIP_SLOTS] = {
    {L"PrimaryHand", 6}, {L"SecondaryHand", 7}, {L"ChestArmor", 1}, {L"LegArmor", 3}, {L"Helm", 0},
    {L"Boots", 5},       {L"Gloves", 2},        {L"Costume1", 14},  {L"Costume2", 9},
};

// Indexed by visibility part: entry p names the control with child code INV_EQUIP_CHILD_VIS_FIRST
// + p, and the same p is handed to InvVisibilityProc as its create parameter.
const wchar_t* const s_invVisibilityNames[INV_VISIBILITY_PARTS] = {L"VisCape", L"VisHelm", L"VisCostume1",
                                                                    L"VisCostume2"};

constexpr uint32_t INV_EQUIP_TEXT_SETS = 1160;
constexpr uint32_t INV_EQUIP_TEXT_PVP_ITEM = 50515;
constexpr uint32_t INV_EQUIP_TEXT_SAVE_LOAD_TIP = 54245;
constexpr uint32_t INV_EQUIP_TEXT_CAPE = 804;
constexpr uint32_t INV_EQUIP_TEXT_CAPE_LOCKED = 805;
constexpr uint32_t INV_EQUIP_CAPE_LEVEL = 20;
constexpr uint32_t INV_EQUIP_CAPE_BACKGROUND = 18;
constexpr uint32_t INV_EQUIP_CAPE_BACKGROUND_LOCKED = 17;
constexpr uint32_t INV_EQUIP_GOLD_STYLES = 0x9000;
// Bit mask over equipment slots: 0x1FC has bits 2 to 8 set, which is every slot except the two
// hands, 0 and 1.
constexpr uint32_t INV_EQUIP_ARMOR_SLOTS = 0x1FC;
constexpr uint32_t INV_EQUIP_MAP_OUTPOST = 0;

// Children that only the own character shows.
const uint32_t s_invEquipOwnOnly[] = {INV_EQUIP_CHILD_EQUIP_SETS, INV_EQUIP_CHILD_GOLD, INV_EQUIP_CHILD_CAPE,
                                      INV_EQUIP_CHILD_VIS_FIRST, INV_EQUIP_CHILD_VIS_FIRST + 1,
                                      INV_EQUIP_CHILD_FIRST_SLOT + 7, INV_EQUIP_CHILD_FIRST_SLOT + 8,
                                      INV_EQUIP_CHILD_VIS_FIRST + 2, INV_EQUIP_CHILD_VIS_FIRST + 3};

// State of one panel, owned by its frame through *hdr->param. It starts zeroed, where agentId 0
// means that no agent is chosen and inventoryId 0 makes every slot read as empty.
struct InvEquipment {
    uint32_t frameId;
    uint32_t agentId;
    uint32_t inventoryId;
    // Item id last sent to each slot frame, 0 for empty. It is what lets InvEquipmentItemEvent
    // find a slot whose item has already left, and InvEquipmentNotify ignore a drop of the item
    // already there.
    uint32_t shown[ITEM_EQUIP_SLOTS];
};

// Gives null before creation and after destruction, but hdr->param itself must not be null, as it
// is dereferenced here.
InvEquipment* InvEquipmentOf(const FrameMsgHdr* hdr) {
    return static_cast<InvEquipment*>(*hdr->param);
}

void InvEquipSetTip(uint32_t frameId, const CodedString* text) {
    // The size is in bytes and includes the terminator: with a 2-byte wchar_t, a text of 5 units
    // gives (5 + 1) * 2 = 12. The text must not be null, since wcslen reads it.
    FrameSetTip(frameId, 0, UiTipProc, text, (uint32_t)((wcslen(text) + 1) * sizeof(wchar_t)));
    FrameSetTipPlacement(frameId, 10, 5, {0, 0});
}

// Reads the slot's item afresh from the item client, records it in shown, then sends the slot
// frame its item, flags and background. It relies on agentId and inventoryId being current, and
// the slot frame must already exist.
void InvEquipmentRefreshSlot(InvEquipment* panel, uint32_t equipSlot) {
    ASSERT_TEXT(equipSlot < ITEM_EQUIP_SLOTS, "equipSlot < ITEM_EQUIP_SLOTS");
    bool shown = false;
    const uint32_t itemId = panel->inventoryId ? ItemCliEquipGetItem(panel->inventoryId, equipSlot, &shown) : 0;
    panel->shown[equipSlot] = itemId;
    const uint32_t slot = FrameGetChild(panel->frameId, equipSlot + INV_EQUIP_CHILD_FIRST_SLOT);
    ASSERT_TEXT(slot, "slotFrame");
    FrameSendMessage(slot, INV_SLOT_MSG_SET_ITEM, reinterpret_cast<void*>((uintptr_t)itemId), nullptr);
    // The itemId test matters because shown stays false when there is no inventory to ask; without
    // it those empty slots would be flagged as hidden equipment.
    uint32_t flags = itemId && !shown ? (uint32_t)INV_SLOT_FLAG_HIDDEN_EQUIP : 0u;
    if (equipSlot <= 1)
        flags |= INV_SLOT_FLAG_WEAPON;
    // On a hero, slots 2 to 8 are locked while the hands stay free. Slot 4 gives 1 << 4 = 0x10,
    // which is in 0x1FC; slot 1 gives 0x2, which is not.
    if (((1u << equipSlot) & INV_EQUIP_ARMOR_SLOTS) && panel->agentId && CharCliHeroFind(panel->agentId))
        flags |= INV_SLOT_FLAG_LOCKED;
    FrameSendMessage(slot, INV_SLOT_MSG_SET_FLAGS, reinterpret_cast<void*>((uintptr_t)flags), nullptr);
    const uint32_t background = itemId ? INV_SLOT_BACKGROUND_OCCUPIED : s_invEquipSlots[equipSlot].emptyBackground;
    FrameSendMessage(slot, INV_SLOT_MSG_SET_BACKGROUND, reinterpret_cast<void*>((uintptr_t)background), nullptr);
}

// Without a guild the level counts as 0, so the cape is locked. Level 19 still gives the locked
// background and tip and hides the visibility control; level 20 gives the open ones and shows it.
void InvEquipmentRefreshCape(const InvEquipment* panel) {
    const uint32_t guild = GuildCliGetPlayerGuildId();
    const uint32_t level = guild ? GuildCliGetLevel(guild) : 0;
    const bool open = level >= INV_EQUIP_CAPE_LEVEL;
    if (const uint32_t vis = FrameGetChild(panel->frameId, INV_EQUIP_CHILD_VIS_FIRST))
        FrameShow(vis, open ? 1 : 0);
    if (const uint32_t cape = FrameGetChild(panel->frameId, INV_EQUIP_CHILD_CAPE)) {
        const uint32_t background = open ? INV_EQUIP_CAPE_BACKGROUND : INV_EQUIP_CAPE_BACKGROUND_LOCKED;
        FrameSendMessage(cape, INV_SLOT_MSG_SET_BACKGROUND, reinterpret_cast<void*>((uintptr_t)background), nullptr);
        InvEquipSetTip(cape, TextEncodeId(open ? INV_EQUIP_TEXT_CAPE : INV_EQUIP_TEXT_CAPE_LOCKED));
    }
}

// Choosing the agent already shown does nothing, so a fresh panel ignores agent 0. Later, agent 0
// clears the panel: the inventory becomes 0, the own-only children hide and every slot is
// refreshed as empty.
void InvEquipmentSetAgent(InvEquipment* panel, uint32_t agentId) {
    if (agentId == panel->agentId)
        return;
    // Both ids have to be stored before the slots are refreshed below, because
    // InvEquipmentRefreshSlot takes the items from inventoryId and the hero lock from agentId.
    panel->agentId = agentId;
    panel->inventoryId = agentId ? GmItemGetAgentInventory(agentId) : 0;
    // The test for zero keeps "no agent" from counting as the own character should the controlled
    // agent be 0 as well.
    const bool own = agentId && agentId == CharCliAgentGetControlled();
    for (uint32_t code : s_invEquipOwnOnly) {
        if (const uint32_t child = FrameGetChild(panel->frameId, code))
            FrameShow(child, own ? 1 : 0);
    }
    for (uint32_t s = 0; s < ITEM_EQUIP_SLOTS; ++s)
        InvEquipmentRefreshSlot(panel, s);
    if (const uint32_t doll = FrameGetChild(panel->frameId, INV_EQUIP_CHILD_DOLL))
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_AGENT, reinterpret_cast<void*>((uintptr_t)agentId), nullptr);
    if (const uint32_t build = FrameGetChild(panel->frameId, INV_EQUIP_CHILD_SAVE_LOAD))
        FrameSendMessage(build, FRAME_MSG_EX, reinterpret_cast<void*>((uintptr_t)agentId), nullptr);
}

// Refreshes each slot that shows the item or now holds it.
void InvEquipmentItemEvent(InvEquipment* panel, uint32_t itemId) {
    // Empty slots have 0 in shown, so an id of 0 would match each of them.
    if (!itemId)
        return;
    for (uint32_t s = 0; s < ITEM_EQUIP_SLOTS; ++s) {
        bool shown = false;
        const uint32_t now = panel->inventoryId ? ItemCliEquipGetItem(panel->inventoryId, s, &shown) : 0;
        // Both tests are needed for a move. If item 7 goes from slot 0 to slot 1, slot 0 matches
        // through shown and slot 1 through now, and both are redrawn. An item that stays put also
        // matches, which picks up a change of its shown state.
        if (panel->shown[s] == itemId || now == itemId)
            InvEquipmentRefreshSlot(panel, s);
    }
}

uint32_t InvEquipmentMake(uint32_t parent, uint32_t styles, uint32_t code, FrameProc proc, void* create,
                          const wchar_t* name, uint32_t layer) {
    const uint32_t child = FrameCreate(parent, styles, code, proc, create, name);
    FrameSetLayer(child, layer);
    return child;
}

void InvEquipmentCreate(InvEquipment* panel) {
    const uint32_t id = panel->frameId;
    FrameSetMouseFlags(id, 0, 0xFFFFFFFFu);
    // Each message registered here has its case in InvEquipmentProc; handling a further broadcast
    // takes an entry in both places.
    for (uint32_t msg : {(uint32_t)UI_MSG_INV_SELECTED_AGENT, (uint32_t)GUILD_MSG_OWN_SET,
                         (uint32_t)GUILD_MSG_OWN_LEFT, (uint32_t)GUILD_MSG_LEVEL, (uint32_t)ITEM_UI_ITEM_CHANGED,
                         (uint32_t)ITEM_UI_EQUIP_SHOWN, (uint32_t)ITEM_UI_EQUIP_REMOVED})
        FrameRegisterBroadcast(id, msg);
    InvEquipmentMake(id, 0, INV_EQUIP_CHILD_BACKGROUND, CtlImgProc, nullptr, L"Background", 0);
    const uint32_t sets = InvEquipmentMake(id, 0, INV_EQUIP_CHILD_EQUIP_SETS, UiCtlBtnProc, nullptr,
                                           L"ConfigEquipSets", 4);
    CtlBtnSetCodedText(sets, TextEncodeId(INV_EQUIP_TEXT_SETS));
    InvEquipmentMake(id, 0, INV_EQUIP_CHILD_DOLL, InvDollProc(), nullptr, L"Doll", 1);
    for (uint32_t s = 0; s < ITEM_EQUIP_SLOTS; ++s) {
        const uint32_t slot = FrameCreate(id, 0, s + INV_EQUIP_CHILD_FIRST_SLOT, InvSlotProc, nullptr,
                                          s_invEquipSlots[s].name);
        // The mask has just the slot's own bit, so slot 4 gets 0x10.
        FrameSendMessage(slot, INV_SLOT_MSG_SET_EQUIP_MASK, reinterpret_cast<void*>((uintptr_t)(1u << s)), nullptr);
    }
    InvEquipmentMake(id, INV_EQUIP_GOLD_STYLES, INV_EQUIP_CHILD_GOLD, GmGoldProc, nullptr, L"Gold", 5);
    InvEquipmentMake(id, 0, INV_EQUIP_CHILD_CAPE, InvSlotProc, nullptr, L"Cape", 2);
    for (uint32_t p = 0; p < INV_VISIBILITY_PARTS; ++p)
        InvEquipmentMake(id, 0, INV_EQUIP_CHILD_VIS_FIRST + p, InvVisibilityProc, reinterpret_cast<void*>((uintptr_t)p),
                         s_invVisibilityNames[p], 3);
    // The build menu is created for every character and merely starts hidden for one that isn't
    // PvP, so InvEquipmentSetAgent can find it either way.
    const uint32_t build = InvEquipmentMake(id, CharCliIsPvpCharacter() ? 0u : (uint32_t)FRAME_STYLE_HIDDEN,
                                            INV_EQUIP_CHILD_SAVE_LOAD, TemplatesStorageMenuProc, nullptr,
                                            L"SaveLoad", 3);
    FrameSendMessage(build, FRAME_MSG_EX + 1, reinterpret_cast<void*>(1), nullptr);
    InvEquipSetTip(build, TextEncodeId(INV_EQUIP_TEXT_SAVE_LOAD_TIP));
    // Checked once, at creation: the button doesn't exist at all unless both conditions hold then.
    if (CharCliIsPvpCharacter() && MissionCliGetMap() == INV_EQUIP_MAP_OUTPOST) {
        const uint32_t pvp = InvEquipmentMake(id, 0, INV_EQUIP_CHILD_PVP_ITEM, UiCtlBtnProc, nullptr, L"PvpItem", 3);
        CtlBtnSetCodedText(pvp, TextEncodeId(INV_EQUIP_TEXT_PVP_ITEM));
    }
    // Applied once all the children exist, since it is the form that places them.
    FrameApplyForm(id, L"Inventory-Equipment");
    // Guild broadcasts report only later changes, so the starting state is set here. The equipment
    // slots get their items when an agent is chosen.
    InvEquipmentRefreshCape(panel);
}

// Turns notifications of the children into requests. A drop on an equipment slot becomes a
// broadcast, while button clicks are passed to the parent under the panel's own notify ids.
void InvEquipmentNotify(InvEquipment* panel, const FrameMsgNotify& notify) {
    if (FrameIsDestroying(panel->frameId))
        return;
    const uint32_t code = notify.childCode;
    // The child code less INV_EQUIP_CHILD_FIRST_SLOT is the equipment slot. Whatever a slot
    // notifies ends in this branch and never reaches the button tests below.
    if (code >= INV_EQUIP_CHILD_FIRST_SLOT && code < INV_EQUIP_CHILD_FIRST_SLOT + ITEM_EQUIP_SLOTS) {
        const uint32_t itemId = (uint32_t)reinterpret_cast<uintptr_t>(notify.param);
        if (notify.notifyId != INV_SLOT_NOTIFY_EQUIP || !itemId ||
            itemId == panel->shown[code - INV_EQUIP_CHILD_FIRST_SLOT])
            return;
        if (!panel->agentId) {
            LogMsgA(LOG_DIAGNOSTIC, "Equipment: no agent shown to equip item %u on", itemId);
            return;
        }
        // The request names the item and the agent but not the slot. shown is left alone: the slot
        // changes only when an item event or a new agent refreshes it.
        uint32_t record[2] = {itemId, panel->agentId};
        FrameBroadcastMessage(UI_MSG_ITEM_EQUIP_REQUEST, record, nullptr);
        return;
    }
    if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
        return;
    if (code == INV_EQUIP_CHILD_EQUIP_SETS)
        FrameNotifyParent(panel->frameId, INV_EQUIP_NOTIFY_EQUIP_SETS, nullptr, nullptr);
    else if (code == INV_EQUIP_CHILD_PVP_ITEM)
        FrameNotifyParent(panel->frameId, INV_EQUIP_NOTIFY_PVP_ITEM, nullptr, nullptr);
}

}  // namespace

// Creation and destruction are handled in a first switch because they work without a panel; the
// second switch can then count on one. Other messages that arrive while there is none go to
// FrameDefProc.
int InvEquipmentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        auto* panel = new (MEM_ALLOC(sizeof(InvEquipment), 0)) InvEquipment{};
        panel->frameId = hdr->frameId;
        *hdr->param = panel;
        // Called after the pointer is stored, so messages reaching the frame while its children
        // are made already find the panel.
        InvEquipmentCreate(panel);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (InvEquipment* panel = InvEquipmentOf(hdr)) {
            MemFree(panel);
            *hdr->param = nullptr;
        }
        return 0;
    default:
        break;
    }
    InvEquipment* panel = hdr->param ? InvEquipmentOf(hdr) : nullptr;
    if (!panel)
        return FrameDefProc(hdr, param, out);
    // Usable only for messages whose param points to a record. INV_EQUIP_MSG_SET_AGENT and
    // ITEM_UI_ITEM_CHANGED carry an id in the pointer value itself, which must not be
    // dereferenced.
    const auto* words = static_cast<const uint32_t*>(param);
    switch (hdr->msgId) {
    case INV_EQUIP_MSG_SET_AGENT:
        InvEquipmentSetAgent(panel, (uint32_t)reinterpret_cast<uintptr_t>(param));
        return 1;
    case FRAME_MSG_NOTIFY:
        InvEquipmentNotify(panel, *static_cast<const FrameMsgNotify*>(param));
        return 1;
    case UI_MSG_INV_SELECTED_AGENT:
        ASSERT_TEXT(out, "selectedAgentId");
        // Before the window names an agent the asker's preset stands.
        if (panel->agentId)
            *static_cast<uint32_t*>(out) = panel->agentId;
        return 1;
    case ITEM_UI_EQUIP_SHOWN:
    case ITEM_UI_EQUIP_REMOVED:
        // The item id is the record's second word.
        if (words)
            InvEquipmentItemEvent(panel, words[1]);
        return 0;
    case ITEM_UI_ITEM_CHANGED:
        InvEquipmentItemEvent(panel, (uint32_t)reinterpret_cast<uintptr_t>(param));
        return 0;
    case GUILD_MSG_OWN_SET:
    case GUILD_MSG_OWN_LEFT:
        InvEquipmentRefreshCape(panel);
        return 0;
    case GUILD_MSG_LEVEL:
        // The first word is the guild whose level changed; guilds other than the player's own are
        // ignored.
        if (words && words[0] == GuildCliGetPlayerGuildId())
            InvEquipmentRefreshCape(panel);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
