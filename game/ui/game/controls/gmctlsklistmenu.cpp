// The skill list's option menus: a drop menu whose button and items are
// icon state controls, filled with the options of the current mode when it
// opens.
#include "game/ui/game/controls/gmctlsklistmenu.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlhideui.h"
#include "game/ui/uitip.h"

namespace {

constexpr uint32_t GM_CTL_SKLIST_MENU_DROP_STYLES = 0x280;
constexpr float GM_CTL_SKLIST_MENU_SIDE = 23.0f;
// Equals GM_CTL_SKILL_LIST_MENU_NO_ICON, so the "no icon" index is the first one past the table of
// base cells and must be filtered out before that table is read.
constexpr uint32_t GM_CTL_SKLIST_MENU_ICONS = 17;

// One row of a drop-down: value is what travels to and from the parent, entry is what the button
// and the list item show for it.
struct SkillListMenuOption {
    uint32_t value;
    SkillListMenuEntryData entry;
};

// The options of each mode in drop-down order.
constexpr SkillListMenuOption s_skillListMenuRarityData[] = {
    {2, {2, 57742, 57743}}, {1, {1, 57740, 57741}}, {0, {0, 57738, 57739}}};
constexpr SkillListMenuOption s_skillListMenuFlagData[] = {{0, {4, 57749, 57750}}, {1, {3, 57747, 57748}}};
// Rows are found by their value, so their position decides only the order in the list: value 6
// sits third and yields icon 10, name 57825 and tip 57826.
constexpr SkillListMenuOption s_skillListMenuSortData[] = {
    {0, {5, 901, 57811}},   {4, {8, 57816, 57817}},  {6, {10, 57825, 57826}}, {2, {7, 57814, 57815}},
    {7, {11, 57827, 57828}}, {5, {9, 57823, 57824}}, {3, {2, 59867, 59868}},  {1, {6, 57812, 57813}}};
constexpr SkillListMenuOption s_skillListMenuViewData[] = {
    {2, {14, 57751, 57752}}, {1, {13, 57755, 57756}}, {0, {12, 57753, 57754}}};
constexpr SkillListMenuOption s_skillListMenuDeckData[] = {{1, {15, 89070, 89071}}, {0, {16, 89072, 89073}}};

// What one mode needs in one record. The assertion text is used when no row matches a value; the
// flag mode has none because its value is folded to 0 or 1 first, and both have a row.
struct SkillListMenuTable {
    const SkillListMenuOption* options;
    uint32_t count;
    uint32_t notifyId;
    const char* assertion;
};

// The counts are written by hand and the arrays decay to pointers, so adding or removing an option
// means changing the count here as well, or the loops over the table miss a row or run past its
// end.
SkillListMenuTable SkillListMenuTableOf(uint32_t mode) {
    switch (mode) {
    case GM_CTL_SKILL_LIST_MENU_MODE_RARITY:
        return {s_skillListMenuRarityData, 3, GM_CTL_SKILL_LIST_MENU_NOTIFY_RARITY,
                "No valid case for switch variable 'rarityFilter'"};
    case GM_CTL_SKILL_LIST_MENU_MODE_FLAG:
        return {s_skillListMenuFlagData, 2, GM_CTL_SKILL_LIST_MENU_NOTIFY_FLAG, nullptr};
    case GM_CTL_SKILL_LIST_MENU_MODE_SORT:
        return {s_skillListMenuSortData, 8, GM_CTL_SKILL_LIST_MENU_NOTIFY_SORT,
                "No valid case for switch variable 'sortMethod'"};
    case GM_CTL_SKILL_LIST_MENU_MODE_VIEW:
        return {s_skillListMenuViewData, 3, GM_CTL_SKILL_LIST_MENU_NOTIFY_VIEW,
                "No valid case for switch variable 'viewMode'"};
    // The deck reports its choices under the view's notification id, so a parent that uses both
    // has to know which mode it set to tell them apart.
    case GM_CTL_SKILL_LIST_MENU_MODE_DECK:
        return {s_skillListMenuDeckData, 2, GM_CTL_SKILL_LIST_MENU_NOTIFY_VIEW,
                "No valid case for switch variable 'viewMode'"};
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'm_menuMode'");
        return {nullptr, 0, 0, nullptr};
    }
}

// The shared art of the icon buttons.
HFrameImageList sm_backgroundImageList;
// The three lists are shared by all icon controls: loaded when the control class registers, closed
// when it unregisters, and only borrowed while painting.
HFrameImageList sm_iconImageList;
HFrameImageList sm_highlightImageList;

// The base cells of icon indices 0..16 in the icon list.
constexpr uint32_t s_skillListMenuIconBase[GM_CTL_SKLIST_MENU_ICONS] = {16, 14, 12, 9,  7,  18, 20, 22, 24,
                                                                        26, 28, 30, 4,  2,  0,  34, 32};

// The path is built in a local buffer that exists only for the length of the load call.
HFrameImageList SkillListMenuLoad(uint32_t format, uint32_t textureOp, uint32_t stageFlags, FrameDims cell,
                                  FrameDims art, uint32_t fileId, uint32_t count) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    return FrameImageListLoad(format, textureOp, stageFlags, cell, art, path, count);
}

// State of one menu frame, kept in the frame's param slot from create to destroy. Mode and entry
// belong together: entryData is a row of m_menuMode's table, or the "no icon" entry while the mode
// is NONE.
struct GmCtlSkListMenu {
    uint32_t frameId;
    uint32_t m_menuMode;
    SkillListMenuEntryData entryData;
};

uint32_t SkillListMenuDrop(const GmCtlSkListMenu& menu) {
    return FrameGetChild(menu.frameId, GM_CTL_SKILL_LIST_MENU_CHILD_DROP);
}

// Derives the button's icon and tip from the menu's state and the drop menu's enabled state.
// Nothing refreshes them by itself, so it has to run after each change of the entry, the mode or
// the enabled state.
void SkillListMenuUpdateButton(const GmCtlSkListMenu& menu) {
    const uint32_t drop = SkillListMenuDrop(menu);
    FrameSendMessage(drop, UI_CTL_DROP_MENU_MSG_BUTTON_71, reinterpret_cast<void*>(uintptr_t{menu.entryData.icon}),
                     nullptr);
    // Starts at 0 so that a drop menu that gives no button trips the assertion below.
    uint32_t buttonFrameId = 0;
    FrameSendMessage(drop, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &buttonFrameId);
    ASSERT_TEXT(buttonFrameId, "buttonFrameId");
    uint32_t tip = menu.entryData.tip;
    // The enabled state is read from the drop menu, not from the menu frame, so the drop menu must
    // be switched before this function is called.
    if (!FrameIsEnabled(drop))
        tip = menu.m_menuMode == GM_CTL_SKILL_LIST_MENU_MODE_RARITY || menu.m_menuMode == GM_CTL_SKILL_LIST_MENU_MODE_FLAG
                  ? GM_CTL_SKILL_LIST_MENU_TEXT_DISABLED
                  : GM_CTL_SKILL_LIST_MENU_TEXT_UNAVAILABLE;
    const CodedString* coded = TextEncodeId(tip);
    FrameSetTip(buttonFrameId, 0, UiTipProc, coded, (uint32_t)StrBytes(coded));
}

void SkillListMenuSetMode(GmCtlSkListMenu* menu, uint32_t mode, uint32_t value) {
    // The value is checked before anything changes.
    const SkillListMenuEntryData entry = SkillListMenuGetEntry(mode, value);
    // Only a change of mode closes the drop-down, since its items belong to the old table. The new
    // mode is stored before the message goes out, so a notification raised while closing is
    // handled under the new mode.
    if (menu->m_menuMode != mode) {
        menu->m_menuMode = mode;
        FrameSendMessage(SkillListMenuDrop(*menu), UI_CTL_DROP_MENU_MSG_CLOSE, nullptr, nullptr);
    }
    menu->entryData = entry;
    SkillListMenuUpdateButton(*menu);
}

// The entry, the item record and the icon index it points to are all locals here, so the receiver
// has to finish with them before the message call returns.
void SkillListMenuAddItem(uint32_t drop, const SkillListMenuOption& option) {
    uint32_t icon = option.entry.icon;
    UiCtlDropMenuEntryCreate item = {0, GmCtlSkListMenuIconProc, &icon, TextEncodeId(option.entry.name)};
    const UiCtlDropMenuEntry entry = {option.value, nullptr, &item};
    FrameSendMessage(drop, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, const_cast<UiCtlDropMenuEntry*>(&entry), nullptr);
}

void SkillListMenuOnNotify(GmCtlSkListMenu* menu, const FrameMsgNotify& notify) {
    if (notify.childCode != GM_CTL_SKILL_LIST_MENU_CHILD_DROP)
        return;
    const uint32_t drop = SkillListMenuDrop(*menu);
    if (notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPEN_CLOSE) {
        // The same notification tells of a close: only an open list takes
        // the options.
        if (menu->m_menuMode == GM_CTL_SKILL_LIST_MENU_MODE_NONE ||
            !FrameGetChild(drop, UI_CTL_DROP_MENU_CHILD_LIST))
            return;
        // The list is filled afresh on each opening, so it follows whatever mode is current then;
        // the rarity mode, for example, adds values 2, 1, 0.
        const SkillListMenuTable table = SkillListMenuTableOf(menu->m_menuMode);
        for (uint32_t i = 0; i < table.count; ++i)
            SkillListMenuAddItem(drop, table.options[i]);
    } else if (notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
        if (menu->m_menuMode == GM_CTL_SKILL_LIST_MENU_MODE_NONE)
            return;
        // The param carries the value itself in pointer form and must not be dereferenced.
        const uint32_t value = (uint32_t)reinterpret_cast<uintptr_t>(notify.param);
        // The entry and the button change before the parent is told, so a parent that asks for the
        // state from inside its notification already gets the new choice.
        menu->entryData = SkillListMenuGetEntry(menu->m_menuMode, value);
        SkillListMenuUpdateButton(*menu);
        FrameNotifyParent(menu->frameId, SkillListMenuTableOf(menu->m_menuMode).notifyId,
                          reinterpret_cast<void*>(uintptr_t{value}), nullptr);
    }
}

}  // namespace

// Searches the mode's rows one by one for the value; sort method 5, for instance, is found in the
// sixth row and gives icon 9.
SkillListMenuEntryData SkillListMenuGetEntry(uint32_t mode, uint32_t value) {
    // Any nonzero flag counts as 1: a value of 5 selects the row with icon 3.
    if (mode == GM_CTL_SKILL_LIST_MENU_MODE_FLAG)
        value = value ? 1 : 0;
    const SkillListMenuTable table = SkillListMenuTableOf(mode);
    for (uint32_t i = 0; i < table.count; ++i) {
        if (table.options[i].value == value)
            return table.options[i].entry;
    }
    ASSERT_TEXT(false, table.assertion);
    // The same entry that a menu holds before its first mode.
    return {GM_CTL_SKILL_LIST_MENU_NO_ICON, GM_CTL_SKILL_LIST_MENU_TEXT_NONE, GM_CTL_SKILL_LIST_MENU_TEXT_NONE};
}

// Only picks list and cell, without drawing, so the choice can be tested without a frame. For an
// enabled mark that is on, the cell after the base cell is taken: icon 14 gives 0 + 1 = 1, and 0
// when off or disabled.
bool SkillListMenuIconCell(uint32_t part, uint32_t iconIndex, bool enabled, SkillListMenuCell* cell) {
    switch (part) {
    case UI_CTL_STATE_PART_BASE_ON:
    case UI_CTL_STATE_PART_BASE:
        *cell = {0, !enabled ? 0u : part == UI_CTL_STATE_PART_BASE_ON ? 2u : 1u};
        return true;
    case UI_CTL_STATE_PART_HIGHLIGHT:
        *cell = {2, 0};
        return true;
    case UI_CTL_STATE_PART_MARK_ON:
    case UI_CTL_STATE_PART_MARK:
        // Before any mode the button has no icon.
        if (iconIndex == GM_CTL_SKILL_LIST_MENU_NO_ICON)
            return false;
        // Index 17 has already left above, so this catches 18 and up and keeps the table read
        // below in bounds.
        ASSERT_TEXT(iconIndex < GM_CTL_SKLIST_MENU_ICONS, "No valid case for switch variable 'skillMenuIconIndex'");
        // The icons 0 to 2 share disabled cell 11, and 3 and 4 share cell 6. Sort method 3 also
        // uses icon 2 and therefore gets cell 11 too.
        if (!enabled && iconIndex <= 4) {
            *cell = {1, iconIndex <= 2 ? 11u : 6u};
            return true;
        }
        // The sort, view and sealed-deck icons have no disabled cells: they
        // keep their plain cell.
        *cell = {1, s_skillListMenuIconBase[iconIndex] + (enabled && part == UI_CTL_STATE_PART_MARK_ON ? 1u : 0u)};
        return true;
    default:
        return false;
    }
}

int GmCtlSkListMenuProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The slot is null until create fills it and again after destroy, which is why the handlers
    // below test menu first.
    auto* menu = hdr->param ? static_cast<GmCtlSkListMenu*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!menu, "!obj");
        menu = new (MEM_ALLOC(sizeof(GmCtlSkListMenu), 0)) GmCtlSkListMenu{
            hdr->frameId,
            GM_CTL_SKILL_LIST_MENU_MODE_NONE,
            {GM_CTL_SKILL_LIST_MENU_NO_ICON, GM_CTL_SKILL_LIST_MENU_TEXT_NONE, GM_CTL_SKILL_LIST_MENU_TEXT_NONE}};
        *hdr->param = menu;
        // The state is already in the slot at this point, so notifications sent by the child
        // during its creation find it.
        UiCtlDropMenuCreate drop = {GmCtlSkListMenuIconProc, nullptr};
        FrameCreate(hdr->frameId, GM_CTL_SKLIST_MENU_DROP_STYLES, GM_CTL_SKILL_LIST_MENU_CHILD_DROP,
                    UiCtlDropMenuProc, &drop, nullptr);
        // Needs the drop menu to exist, because the update asserts that it can get its button.
        SkillListMenuUpdateButton(*menu);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        if (menu) {
            MemFree(menu);
            *hdr->param = nullptr;
        }
        return 1;
    case FRAME_MSG_ENABLE:
        if (menu) {
            // The drop menu goes first: the update reads its enabled state to choose between the
            // option's tip and the disabled one.
            FrameEnable(SkillListMenuDrop(*menu), param ? 1 : 0);
            SkillListMenuUpdateButton(*menu);
        }
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_NOTIFY:
        if (menu)
            SkillListMenuOnNotify(menu, *static_cast<const FrameMsgNotify*>(param));
        return 1;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (menu && measure->size)
            *measure->size = FrameMeasure(SkillListMenuDrop(*menu), {measure->availWidth, measure->availHeight});
        return 1;
    }
    case GM_CTL_SKILL_LIST_MENU_MSG_SET_RARITY:
    case GM_CTL_SKILL_LIST_MENU_MSG_SET_FLAG:
    case GM_CTL_SKILL_LIST_MENU_MSG_SET_SORT:
    case GM_CTL_SKILL_LIST_MENU_MSG_SET_VIEW:
        // The mode is computed from the message id, e.g. 72 - 70 + 1 = 3 for sort, so both enums
        // must stay consecutive and in the same order.
        if (menu)
            SkillListMenuSetMode(menu, hdr->msgId - GM_CTL_SKILL_LIST_MENU_MSG_SET_RARITY + 1,
                                 (uint32_t)reinterpret_cast<uintptr_t>(param));
        return 1;
    case GM_CTL_SKILL_LIST_MENU_MSG_SET_DECK:
        if (menu)
            SkillListMenuSetMode(menu, GM_CTL_SKILL_LIST_MENU_MODE_DECK, 0);
        return 1;
    case GM_CTL_SKILL_LIST_MENU_MSG_GET_STATE:
        ASSERT_TEXT(menu, "entryData");
        ASSERT_TEXT(out, "out");
        *static_cast<SkillListMenuState*>(out) = {menu->m_menuMode, menu->entryData};
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

int GmCtlSkListMenuIconProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlStateProc;
        return 0;
    }
    // The asserts make sure a second registration cannot overwrite handles that are still open.
    // The cell counts cover the highest cells used: 2 for backgrounds, 34 + 1 = 35 for icons and 0
    // for the highlight.
    case FRAME_MSG_CLASS_REGISTER:
        ASSERT_TEXT(!sm_backgroundImageList, "!sm_backgroundImageList");
        ASSERT_TEXT(!sm_iconImageList, "!sm_iconImageList");
        ASSERT_TEXT(!sm_highlightImageList, "!sm_highlightImageList");
        sm_backgroundImageList = SkillListMenuLoad(0x13, 7, 0x12, {24, 24}, {64, 64}, 293022, 3);
        sm_iconImageList = SkillListMenuLoad(0x13, 7, 0x12, {24, 24}, {256, 128}, 277156, 36);
        sm_highlightImageList = SkillListMenuLoad(0x15, 0x0E, 0x100000, {32, 32}, {32, 32}, 152636, 1);
        return 1;
    case FRAME_MSG_CLASS_UNREGISTER:
        ASSERT_TEXT(sm_backgroundImageList, "sm_backgroundImageList");
        ASSERT_TEXT(sm_iconImageList, "sm_iconImageList");
        ASSERT_TEXT(sm_highlightImageList, "sm_highlightImageList");
        HandleClose(sm_backgroundImageList);
        HandleClose(sm_iconImageList);
        HandleClose(sm_highlightImageList);
        // Cleared so that a later registration passes its asserts.
        sm_backgroundImageList = sm_iconImageList = sm_highlightImageList = nullptr;
        return 1;
    case FRAME_MSG_LAYER_RECT: {
        const auto& part = *static_cast<const FrameMsgLayerRect*>(param);
        SkillListMenuCell cell;
        if (SkillListMenuIconCell(part.layer, part.value, FrameIsEnabled(hdr->frameId), &cell)) {
            // The order must match the list numbers that SkillListMenuIconCell hands out.
            const HFrameImageList lists[] = {sm_backgroundImageList, sm_iconImageList, sm_highlightImageList};
            FrameAddImage(hdr->frameId, part.rect, lists[cell.list], cell.cell, part.flags, part.outModel);
        }
        return 1;
    }
    case FRAME_MSG_ENABLE:
        // The cells depend on the enabled state at paint time, so a change of it needs a repaint.
        FrameInvalidate(hdr->frameId);
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure->size)
            *measure->size = {GM_CTL_SKLIST_MENU_SIDE, GM_CTL_SKLIST_MENU_SIDE};
        return 1;
    }
    default:
        return FrameDefProc(hdr, param, out);
    }
}
