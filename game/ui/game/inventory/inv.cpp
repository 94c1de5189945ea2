// The Inventory window: the posse roster button, a separator, the
// equipment panel, the bag bar and at most one open bag view, in one
// column from the top. It remembers the open bag (value preference 9) and
// opens bags by key action, click and drag hover.
#include <algorithm>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grtexmod.h"
#include "engine/text/text.h"
#include "game/char/charplayer.h"
#include "game/item/itemcli.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/game/gmdoll.h"
#include "game/ui/game/inventory/inv.h"
#include "game/ui/game/inventory/inv_int.h"
#include "game/ui/game/invstandin.h"
#include "game/ui/uiapi.h"

namespace {

constexpr uint32_t INV_CHILD_STYLES = 0x300;
// Marks that no bag is open. It is the slot count, one past the last slot, so it cannot be
// mistaken for a bag.
constexpr uint32_t INV_BAG_NONE = ITEM_BAG_SLOTS;
constexpr uint32_t INV_BAG_KEYS = 4;
// A second stored value that means no bag, besides 0. InvRememberedBag tests it before the range
// check so that it raises no warning.
constexpr uint32_t INV_PREF_NONE_ALT = 22;
constexpr uint32_t INV_TEXT_TITLE = 849;
constexpr uint32_t INV_TEXT_TITLE_AGENT = 51772;
constexpr uint32_t INV_ROSTER_MSG_GET_AGENT = 70;
constexpr float INV_GAP_ROSTER = 2.0f;
constexpr float INV_GAP_BAR = 5.0f;
constexpr float INV_GAP_BAG = 8.0f;

// Borrowed, not owned: the hooks must outlive their use. While it is null, or a member is null,
// the real engine call is made.
const InvTestHooks* s_invHooks;

// The window's state, allocated on create and freed on destroy. currentBag is a bag slot or
// INV_BAG_NONE, and the slot doubles as the child code of that bag's view. During a drag a hidden
// view can exist under a slot that is not currentBag.
struct Inventory {
    uint32_t currentBag;
    uint32_t frameId;
};

Inventory* InventoryOf(const FrameMsgHdr* hdr) {
    return static_cast<Inventory*>(*hdr->param);
}

// The answer starts at 0, so a parent that ignores the question counts as a no. A nonzero answer
// makes InvRestoreBag choose ITEM_BAG_SLOT_BASIC_LAST and makes hover, open and toggle requests do
// nothing.
uint32_t InvAskParent(const Inventory* inv) {
    uint32_t answer = 0;
    FrameNotifyParent(inv->frameId, INV_NOTIFY_ASK_OPEN, nullptr, &answer);
    return answer;
}

void InvRelayout(const Inventory* inv) {
    FrameInvalidateLayout(inv->frameId);
    FrameInvalidateSize(inv->frameId);
}

void InvSetBar(const Inventory* inv) {
    if (const uint32_t bar = FrameGetChild(inv->frameId, INV_CHILD_BAG_BAR))
        FrameSendMessage(bar, INV_BAGS_MSG_SET_OPEN, reinterpret_cast<void*>((uintptr_t)inv->currentBag), nullptr);
}

// Toggles: the open view is destroyed first, then the slot is opened unless it was the open one or
// holds no bag. With slot 2 open, selecting 2 closes it and selecting 3 switches. Callers that
// must not close an open bag go through InvOpenUnlessOpen.
void InvSelectBag(Inventory* inv, uint32_t bagSlot) {
    ASSERT_TEXT(bagSlot < INV_BAR_SLOTS, "bagSlot < INV_BAR_SLOTS");
    const uint32_t open = inv->currentBag;
    if (open != INV_BAG_NONE) {
        if (const uint32_t view = FrameGetChild(inv->frameId, open))
            FrameDestroy(view);
    }
    // Closing returns before the preference is written, so the bag last opened stays remembered.
    if (bagSlot == open || !ItemCliGetBagItemId(bagSlot)) {
        inv->currentBag = INV_BAG_NONE;
        InvSetBar(inv);
        InvRelayout(inv);
        return;
    }
    inv->currentBag = bagSlot;
    InvSetBar(inv);
    InvRelayout(inv);
    // A view already exists here when a drag left this bag and then came back to it. It is shown
    // again, because the drag started in it and a second child with the same code must not be
    // created.
    if (const uint32_t hidden = FrameGetChild(inv->frameId, bagSlot))
        FrameShow(hidden, 1);
    else
        FrameCreate(inv->frameId, INV_CHILD_STYLES, bagSlot, InvBagProc, reinterpret_cast<void*>((uintptr_t)bagSlot),
                    nullptr);
    FrameNotifyParent(inv->frameId, INV_NOTIFY_BAG_OPENED, reinterpret_cast<void*>((uintptr_t)bagSlot), nullptr);
    // Stored one higher than the slot because 0 stands for none: slot 0 is kept as 1, and
    // InvRememberedBag subtracts the 1 again.
    PrefSetValue(INV_PREF_VALUE_BAG, bagSlot + 1);
}

void InvOpenUnlessOpen(Inventory* inv, uint32_t bagSlot) {
    if (inv->currentBag != bagSlot)
        InvSelectBag(inv, bagSlot);
}

// The remembered bag of value preference 9; a value that names no bar slot
// is none.
uint32_t InvRememberedBag() {
    const uint32_t value = PrefGetValue(INV_PREF_VALUE_BAG);
    if (value == 0 || value == INV_PREF_NONE_ALT)
        return INV_BAG_NONE;
    // Valid values run from 1 to INV_BAR_SLOTS inclusive, since they are slots plus one. Anything
    // above would trip the assertion in InvSelectBag.
    if (value > INV_BAR_SLOTS) {
        LogMsgA(LOG_WARNING, "Inventory: remembered bag %u names no bag of the bar; none opened", value);
        return INV_BAG_NONE;
    }
    return value - 1;
}

// A parent that answers yes overrides the remembered bag with ITEM_BAG_SLOT_BASIC_LAST. The
// question is asked again inside because the branch is also taken when nothing is remembered, and
// then no bag opens. Opening a bag here rewrites the preference like any other opening.
void InvRestoreBag(Inventory* inv) {
    const uint32_t bag = InvRememberedBag();
    if (bag == INV_BAG_NONE || InvAskParent(inv)) {
        if (InvAskParent(inv))
            InvOpenUnlessOpen(inv, ITEM_BAG_SLOT_BASIC_LAST);
        return;
    }
    InvOpenUnlessOpen(inv, bag);
}

// Falls back to the plain title when there is no agent or the agent has no name, so the combined
// text is never encoded with a null name.
void InvSetTitle(const Inventory* inv, uint32_t agentId) {
    const CodedString* name = agentId ? CharCliAgentGetName(agentId) : nullptr;
    if (!name) {
        FrameSetTitle(inv->frameId, TextEncodeId(INV_TEXT_TITLE));
        return;
    }
    FrameSetTitle(inv->frameId, TextEncode(INV_TEXT_TITLE_AGENT, {{TEXT_PARAM_CODED1, TextEncodeId(INV_TEXT_TITLE)},
                                                                  {TEXT_PARAM_CODED1 + 1, name}}));
}

void InvShowAgent(const Inventory* inv, uint32_t agentId) {
    if (const uint32_t equipment = FrameGetChild(inv->frameId, INV_CHILD_EQUIPMENT))
        FrameSendMessage(equipment, INV_EQUIP_MSG_SET_AGENT, reinterpret_cast<void*>((uintptr_t)agentId), nullptr);
    InvSetTitle(inv, agentId);
}

// The order matters: the bag bar must exist before InvRestoreBag, which reports the open slot to
// it, and the equipment panel and roster before the agent is asked for and shown. If the roster
// gives no answer the agent stays 0 and the title plain.
void InvCreate(Inventory* inv) {
    const uint32_t id = inv->frameId;
    FrameSetMouseFlags(id, FRAME_MOUSE_DROP, 0);
    FrameCreate(id, INV_CHILD_STYLES, INV_CHILD_BAG_BAR, InvBagsProc, nullptr, nullptr);
    FrameCreate(id, INV_CHILD_STYLES, INV_CHILD_EQUIPMENT, InvEquipmentProc, nullptr, nullptr);
    FrameCreate(id, INV_CHILD_STYLES, INV_CHILD_SEPARATOR, UiCtlBoxProc, nullptr, nullptr);
    const uint32_t roster = FrameCreate(id, INV_CHILD_STYLES, INV_CHILD_ROSTER, GmPosseRosterButtonProc, nullptr,
                                        nullptr);
    InvRestoreBag(inv);
    uint32_t agent = 0;
    FrameSendMessage(roster, INV_ROSTER_MSG_GET_AGENT, nullptr, &agent);
    InvShowAgent(inv, agent);
    for (uint32_t k = 0; k < INV_BAG_KEYS; ++k)
        FrameRegisterKey(id, INV_KEY_ACTION_BAG_FIRST + k, FRAME_KEY_ANY_MODS);
    FrameRegisterBroadcast(id, ITEM_UI_BAGS_SWAPPED);
    FrameRegisterBroadcast(id, ITEM_UI_BAG_REMOVED);
}

// Maps consecutive key actions to the bar slots 0 to 3. A key for an empty slot does nothing and
// does not tell the parent; a repeated key leaves its bag open instead of closing it.
void InvKeyAction(Inventory* inv, uint32_t key) {
    if (key < INV_KEY_ACTION_BAG_FIRST || key >= INV_KEY_ACTION_BAG_FIRST + INV_BAG_KEYS)
        return;
    const uint32_t bagSlot = key - INV_KEY_ACTION_BAG_FIRST;
    if (!ItemCliGetBagItemId(bagSlot))
        return;
    FrameNotifyParent(inv->frameId, INV_NOTIFY_BAG_ACTION, nullptr, nullptr);
    InvOpenUnlessOpen(inv, bagSlot);
}

// A drag rested over a bar slot: the bag under it opens while the drag goes
// on; the view the drag came from stays, hidden, until the drag ends.
void InvHoverBag(Inventory* inv, uint32_t bagSlot) {
    if (bagSlot == inv->currentBag || bagSlot >= INV_BAR_SLOTS || !ItemCliGetBagItemId(bagSlot))
        return;
    if (InvAskParent(inv))
        return;
    // The old view is only hidden, because the running drag started in it. INV_BAG_NOTIFY_DRAG_END
    // later destroys every view but the current one.
    if (inv->currentBag != INV_BAG_NONE) {
        if (const uint32_t view = FrameGetChild(inv->frameId, inv->currentBag))
            FrameShow(view, 0);
    }
    // Cleared before InvSelectBag, which would otherwise destroy the view just hidden. Dragging
    // from bag 0 over slot 2 thus leaves view 0 hidden and opens view 2.
    inv->currentBag = INV_BAG_NONE;
    InvRelayout(inv);
    InvSelectBag(inv, bagSlot);
}

// Sorts child notifications by the sender's code: codes below INV_BAR_SLOTS are bag views, the
// rest the fixed children. Nothing is handled once the window is being destroyed, so a child's
// last messages cannot open or create views.
void InvNotify(Inventory* inv, const FrameMsgNotify& notify) {
    if (FrameIsDestroying(inv->frameId))
        return;
    const uint32_t code = notify.childCode;
    const uint32_t value = (uint32_t)reinterpret_cast<uintptr_t>(notify.param);
    if (code < INV_BAR_SLOTS) {
        if (notify.notifyId == INV_BAG_NOTIFY_DRAG_END) {
            for (uint32_t bag = 0; bag < INV_BAR_SLOTS; ++bag) {
                const uint32_t view = FrameGetChild(inv->frameId, bag);
                if (view && bag != inv->currentBag)
                    FrameDestroy(view);
            }
        } else if (notify.notifyId == INV_BAG_NOTIFY_RESIZED) {
            FrameInvalidateSize(inv->frameId);
        }
        return;
    }
    switch (code) {
    case INV_CHILD_BAG_BAR:
        // For the bag bar the parameter is a slot number. It is checked here because InvSelectBag
        // asserts on this range.
        if (value >= INV_BAR_SLOTS)
            return;
        if (notify.notifyId == INV_BAGS_NOTIFY_CLICK) {
            if (value != ITEM_BAG_SLOT_BASIC_LAST)
                FrameNotifyParent(inv->frameId, INV_NOTIFY_BAG_ACTION, nullptr, nullptr);
            InvOpenUnlessOpen(inv, value);
        } else if (notify.notifyId == INV_BAGS_NOTIFY_HOVER) {
            InvHoverBag(inv, value);
        }
        return;
    case INV_CHILD_EQUIPMENT:
        if (notify.notifyId == INV_EQUIP_NOTIFY_EQUIP_SETS)
            FrameNotifyParent(inv->frameId, INV_NOTIFY_EQUIP_SETS, nullptr, nullptr);
        else if (notify.notifyId == INV_EQUIP_NOTIFY_PVP_ITEM)
            FrameNotifyParent(inv->frameId, INV_NOTIFY_PVP_ITEM, nullptr, nullptr);
        return;
    case INV_CHILD_ROSTER:
        if (notify.notifyId == FRAME_NOTIFY_EX)
            InvShowAgent(inv, value);
        return;
    default:
        return;
    }
}

// The column: its width, and the children from the top (laid out when
// place is set).
FrameSize InvColumn(const Inventory* inv, float x0, float width, float top, bool place) {
    float column = 0;
    // The width comes from these three children only. The roster button and the bag view are
    // fitted to it and cannot widen the window.
    for (uint32_t code : {INV_CHILD_BAG_BAR, INV_CHILD_EQUIPMENT, INV_CHILD_SEPARATOR}) {
        if (const uint32_t child = FrameGetChild(inv->frameId, code))
            column = std::max(column, FrameMeasure(child, FrameSize{width, 0}).width);
    }
    // A width of 0 means no limit, so the measured width is kept as it is.
    if (width > 0)
        column = std::min(column, width);
    // Coordinates grow upwards, so y starts at the top and falls. With top 500, a roster 20 high
    // and a separator 4 high, the roster sits at 480, and after the gap of 2 the separator at 474;
    // used is then 26.
    float y = top;
    float used = 0;
    auto stack = [&](uint32_t code, float gapBefore) {
        // An absent child adds neither its height nor its gap, so no hole is left in the column.
        const uint32_t child = FrameGetChild(inv->frameId, code);
        if (!child)
            return;
        const float height = FrameMeasure(child, FrameSize{column, 0}).height;
        y -= gapBefore;
        used += gapBefore + height;
        if (place)
            FrameSetRect(child, FramePoint{x0, y - height}, FrameSize{column, height});
        y -= height;
    };
    stack(INV_CHILD_ROSTER, 0);
    stack(INV_CHILD_SEPARATOR, INV_GAP_ROSTER);
    stack(INV_CHILD_EQUIPMENT, 0);
    stack(INV_CHILD_BAG_BAR, INV_GAP_BAR);
    // Only the current bag takes room; a view hidden during a drag is not counted. Unlike the
    // other children the view keeps its own width when it is narrower than the column.
    if (inv->currentBag != INV_BAG_NONE) {
        const uint32_t view = FrameGetChild(inv->frameId, inv->currentBag);
        if (view) {
            const FrameSize size = FrameMeasure(view, FrameSize{column, 0});
            y -= INV_GAP_BAG;
            used += INV_GAP_BAG + size.height;
            if (place)
                FrameSetRect(view, FramePoint{x0, y - size.height}, FrameSize{std::min(size.width, column), size.height});
        }
    }
    return {column, used};
}

}  // namespace

// Keeps the pointer itself; passing null brings back the real sound, colour and doll calls.
void InvSetTestHooks(const InvTestHooks* hooks) {
    s_invHooks = hooks;
}

void InvPlaySound(uint32_t fileId) {
    if (s_invHooks && s_invHooks->playSound) {
        s_invHooks->playSound(fileId);
        return;
    }
    wchar_t path[3];
    if (FileIdToPath(fileId, path))
        UiPlaySound(path, false);
}

void InvAdjustColor(HGrTexture texture, const ColorShift& shift) {
    if (s_invHooks && s_invHooks->adjustColor) {
        s_invHooks->adjustColor(texture, shift);
        return;
    }
    GrTextureAdjustColor(texture, shift.c[0], shift.c[1], shift.c[2], shift.c[3], shift.c[4]);
}

FrameProc InvDollProc() {
    return s_invHooks && s_invHooks->dollProc ? s_invHooks->dollProc : GmAgentDollProc;
}

// Create and destroy are handled first because they set and clear the state pointer. Every other
// message needs that state and goes to FrameDefProc while there is none.
int InventoryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        auto* inv = new (MEM_ALLOC(sizeof(Inventory), 0)) Inventory{INV_BAG_NONE, hdr->frameId};
        *hdr->param = inv;
        // Runs after the pointer is stored, so that a child's notification arriving during
        // creation already finds the state.
        InvCreate(inv);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (Inventory* inv = InventoryOf(hdr)) {
            // Inventory holds only plain numbers, so the memory can be released without a
            // destructor call. The cleared pointer then sends later messages to the default
            // handler.
            MemFree(inv);
            *hdr->param = nullptr;
        }
        return 0;
    default:
        break;
    }
    Inventory* inv = hdr->param ? InventoryOf(hdr) : nullptr;
    if (!inv)
        return FrameDefProc(hdr, param, out);
    const uint32_t value = (uint32_t)reinterpret_cast<uintptr_t>(param);
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN:
        InvKeyAction(inv, static_cast<const FrameMsgKey*>(param)->key);
        return 1;
    case FRAME_MSG_DRAG_QUERY: {
        const auto* drag = static_cast<const FrameMsgDrag*>(param);
        // Only stored gold is accepted; for other drags the result is left untouched, though the
        // query still counts as handled.
        if (drag->dragType == INV_DRAG_GOLD_STORED && drag->result)
            *drag->result = INV_DROP_GOLD;
        return 1;
    }
    case FRAME_MSG_NOTIFY:
        InvNotify(inv, *static_cast<const FrameMsgNotify*>(param));
        return 1;
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        // The client height is the top of the column because y grows upwards. The returned size is
        // not needed here, and the message goes on to FrameDefProc.
        InvColumn(inv, 0, layout->clientWidth, layout->clientHeight, true);
        break;
    }
    case FRAME_MSG_MEASURE: {
        // Measures with the same code as the layout, so both agree on gaps and heights. The top of
        // 0 has no effect, as nothing is placed.
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = InvColumn(inv, 0, measure->availWidth, 0, false);
        return 1;
    }
    case INV_MSG_OPEN_EQUIPMENT_PACK:
        if (inv->currentBag != ITEM_BAG_SLOT_BASIC_LAST) {
            // Closing first, so that the pack opens rather than toggling.
            if (inv->currentBag != INV_BAG_NONE)
                InvSelectBag(inv, inv->currentBag);
            InvSelectBag(inv, ITEM_BAG_SLOT_BASIC_LAST);
        }
        return 1;
    case INV_MSG_RESTORE_BAG: {
        // Unlike InvRestoreBag this does not ask the parent, and an already open remembered bag
        // stays open.
        const uint32_t bag = InvRememberedBag();
        if (bag != INV_BAG_NONE)
            InvOpenUnlessOpen(inv, bag);
        return 1;
    }
    case INV_MSG_OPEN_BAG:
    case INV_MSG_TOGGLE_BAG:
        if (value >= INV_BAR_SLOTS) {
            LogMsgA(LOG_WARNING, "Inventory: bag slot %u has no bar slot; ignored", value);
            return 1;
        }
        // With bag 1 open, an open request for 1 does nothing while a toggle for 1 closes it;
        // either request for 2 switches to 2.
        if (!InvAskParent(inv) && (hdr->msgId == INV_MSG_TOGGLE_BAG || value != inv->currentBag))
            InvSelectBag(inv, value);
        return 1;
    case ITEM_UI_BAGS_SWAPPED: {
        const auto* words = static_cast<const uint32_t*>(param);
        // Word 0 is the inventory, words 1 and 2 the swapped slots. If the open bag is one of
        // them, selecting it again closes it, so no view stays bound to a slot whose bag has
        // changed.
        if (words && words[0] == ItemCliGetPlayerInventoryId() && inv->currentBag != INV_BAG_NONE &&
            (words[1] == inv->currentBag || words[2] == inv->currentBag))
            InvSelectBag(inv, inv->currentBag);
        return 0;
    }
    case ITEM_UI_BAG_REMOVED: {
        const auto* words = static_cast<const uint32_t*>(param);
        // Selecting the open slot takes the closing path whether or not the bag item is already
        // gone, because InvSelectBag compares the slots first.
        if (words && words[0] == ItemCliGetPlayerInventoryId() && inv->currentBag != INV_BAG_NONE &&
            words[1] == inv->currentBag)
            InvSelectBag(inv, inv->currentBag);
        return 0;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
