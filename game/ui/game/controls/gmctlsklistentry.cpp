// A skill list entry: its children per view, its name, its looks and the
// drag of its skill.
#include "game/ui/game/controls/gmctlsklistentry.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "engine/controls/ctl.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/ui/controls/gmctlselection.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmctlskstat.h"
#include "game/ui/game/gmskbar.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/skill.h"

namespace {

// Turns frame messages into the state and child frames of one entry. Creation allocates the state
// with no view chosen, so the entry has no children and measures 0 by 0 until a set-view message
// builds the image or the whole row. The decoded name arrives separately as a text message, before
// or after the row exists, so both paths refresh the label. Children are looked up by code at each
// use and their ids are not stored. A press asks the parent for permission and a size before the
// drag starts, and the parent may destroy the entry meanwhile.
constexpr uint32_t SKLIST_ENTRY_VIEW_NONE = 3;
constexpr uint32_t SKLIST_ENTRY_NAME_STYLES = 0x80100;
constexpr uint32_t SKLIST_ENTRY_STATUS_STYLES = 0x88100;
constexpr uint32_t SKLIST_ENTRY_STAT_STYLES = 0x100;
constexpr int32_t SKLIST_ENTRY_STATUS_TEXT_STYLE = 2;
constexpr uint32_t SKLIST_ENTRY_COLOR_SPECIAL = 0xFFB932E6;
constexpr uint32_t SKLIST_ENTRY_COLOR_ELITE = 0xFFE6B932;
constexpr uint32_t SKLIST_ENTRY_ROW_FLAG_SPECIAL = 0x2000000;
constexpr uint32_t SKLIST_ENTRY_TEXT_NAME_WITH_TAG = 31485;
constexpr uint32_t SKLIST_ENTRY_TEXT_TAG_A = 903;
constexpr uint32_t SKLIST_ENTRY_TEXT_TAG_B = 904;
constexpr float SKLIST_ENTRY_DRAG_SIDE = 56.0f;
constexpr float SKLIST_ENTRY_ICON_MARGIN = 2.0f;
constexpr float SKLIST_ENTRY_STAT_COLUMN = 35.0f;
// Compared with the whole of a skill's value3Base, not tested as a bit.
constexpr uint32_t SKLIST_ENTRY_UPKEEP = 0x20000;
constexpr uint32_t SKLIST_ENTRY_ALL_MOUSE = 0xFFFFFFFFu;

// Owned by the frame: the create message allocates it and stores it in the frame's param slot, the
// destroy message frees it. The selected and hover looks are not kept here, they live in the
// children.
struct SkillListEntryControl {
    uint32_t frameId;
    uint32_t m_skillId;
    uint32_t flags;
    // 0 means no agent; the tooltip then shows the skill's power as a range.
    uint32_t agent;
    // Has no elements at all until the first text message; from then on it holds at least the
    // terminator.
    TArray<wchar_t> name;  // decoded, with its 0
    // Starts at 3, outside the modes 0 to 2, so the first valid set-view message always differs
    // and builds the children.
    uint32_t m_viewMode;
};

// Gives 0 when the current view has no such child, which the layout and the name update rely on.
uint32_t SkillListEntryChild(const SkillListEntryControl& entry, uint32_t code) {
    return FrameGetChild(entry.frameId, code);
}

// True when the tag gets its own label in place of the statistics. Flags 3 (desaturated with tag
// A) give true; flags 4 (tag B alone) give false, and the tag goes into the name instead.
bool SkillListEntryHasStatus(const SkillListEntryControl& entry) {
    return (entry.flags & SKILL_LIST_ENTRY_FLAG_DESATURATED) &&
           (entry.flags & (SKILL_LIST_ENTRY_FLAG_TAG_A | SKILL_LIST_ENTRY_FLAG_TAG_B));
}

// Tag A wins if both bits are set. Without either bit the result would still be tag B's text, so
// callers check first that a tag is present.
uint32_t SkillListEntryTagText(uint32_t flags) {
    return (flags & SKILL_LIST_ENTRY_FLAG_TAG_A) ? SKLIST_ENTRY_TEXT_TAG_A : SKLIST_ENTRY_TEXT_TAG_B;
}

// Shared by the entry's own image and the drag frame, so the dragged picture looks like the one in
// the list.
void SkillListEntrySetupImage(uint32_t image, uint32_t skillId, uint32_t flags) {
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE,
                     reinterpret_cast<void*>(uintptr_t{!GmSkillIsUsableHere(skillId)}), nullptr);
    // Sends the masked bit itself, so the value is zero or non-zero and not necessarily 1.
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                     reinterpret_cast<void*>(uintptr_t{flags & SKILL_LIST_ENTRY_FLAG_DESATURATED}), nullptr);
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t{skillId}), nullptr);
}

uint32_t SkillListEntryMakeImage(const SkillListEntryControl& entry) {
    const uint32_t image =
        FrameCreate(entry.frameId, 0, GM_CTL_SKILL_LIST_ENTRY_CHILD_IMAGE, GmCtlSkImageProc, nullptr, nullptr);
    FrameSetMouseFlags(image, 0, SKLIST_ENTRY_ALL_MOUSE);
    SkillListEntrySetupImage(image, entry.m_skillId, entry.flags);
    return image;
}

// Runs when a row is built and when a decoded name arrives, whichever comes later completes the
// label. In the icon views there is no label and nothing happens; the name stays stored for a
// later row.
void SkillListEntryUpdateName(const SkillListEntryControl& entry) {
    const uint32_t label = SkillListEntryChild(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME);
    if (!label)
        return;
    const wchar_t* name = entry.name.Count() ? entry.name.Ptr() : L"";
    // The opposite condition to SkillListEntryHasStatus for a tagged entry: a row shows its tag
    // either inside the name or in the status label, not in both.
    if ((entry.flags & (SKILL_LIST_ENTRY_FLAG_TAG_A | SKILL_LIST_ENTRY_FLAG_TAG_B)) &&
        !(entry.flags & SKILL_LIST_ENTRY_FLAG_DESATURATED)) {
        CtlTextSetCodedText(label, TextEncode(SKLIST_ENTRY_TEXT_NAME_WITH_TAG,
                                              {{TEXT_PARAM_STR1, name},
                                               {TEXT_PARAM_CODED1 + 1, TextEncodeId(SkillListEntryTagText(entry.flags))}}));
    } else {
        CtlTextSetText(label, name);
    }
}

// The create record is a local, so the pointer passed on is good only until this function returns.
void SkillListEntryAddStat(const SkillListEntryControl& entry, uint32_t code, uint32_t kind) {
    const GmCtlSkStatCreate create = {entry.m_skillId, kind};
    const uint32_t stat = FrameCreate(entry.frameId, SKLIST_ENTRY_STAT_STYLES, code, GmCtlSkStatProc,
                                      const_cast<GmCtlSkStatCreate*>(&create), nullptr);
    FrameSetMouseFlags(stat, 0, SKLIST_ENTRY_ALL_MOUSE);
}

// Expects a frame without children, which SkillListEntrySetView ensures by destroying the old ones
// first. After the highlight, image and name it adds either the status label or the statistics.
void SkillListEntryBuildRow(const SkillListEntryControl& entry) {
    const uint32_t id = entry.frameId;
    const uint32_t selection =
        FrameCreate(id, 0, GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, nullptr, nullptr);
    // The layout stretches the highlight across the whole row, over the same area as the image and
    // texts, so it gets a layer of its own.
    FrameSetLayer(selection, -1);
    SkillListEntryMakeImage(entry);
    const SkillData& skillData = *ConstSkillGet(entry.m_skillId);
    const uint32_t name = FrameCreate(id, SKLIST_ENTRY_NAME_STYLES, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME, CtlTextProc,
                                      nullptr, nullptr);
    FrameSetTextStyle(name, 0);
    // Tested before the elite flag, so a skill with both flags gets the special colour. With
    // neither flag the label keeps its default colour.
    if (skillData.flags & SKLIST_ENTRY_ROW_FLAG_SPECIAL) {
        const GrColor color = {SKLIST_ENTRY_COLOR_SPECIAL};
        FrameSendMessage(name, CTLTEXT_MSG_SET_COLOR, const_cast<GrColor*>(&color), nullptr);
    } else if (skillData.flags & SKILLFLAG_ELITE) {
        const GrColor color = {SKLIST_ENTRY_COLOR_ELITE};
        FrameSendMessage(name, CTLTEXT_MSG_SET_COLOR, const_cast<GrColor*>(&color), nullptr);
    }
    // The name may have been decoded while another view was shown. No new text message comes on a
    // change of view, so the label must be filled here.
    SkillListEntryUpdateName(entry);
    if (SkillListEntryHasStatus(entry)) {
        const uint32_t status = FrameCreate(id, SKLIST_ENTRY_STATUS_STYLES, GM_CTL_SKILL_LIST_ENTRY_CHILD_STATUS,
                                            CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(status, SKLIST_ENTRY_STATUS_TEXT_STYLE);
        CtlTextSetCodedText(status, TextEncodeId(SkillListEntryTagText(entry.flags)));
        // Leaves before the statistics, which is why the layout can treat the status label and the
        // stat columns as alternatives.
        return;
    }
    // The skill stores an index into the energy cost table, not the cost itself.
    const int32_t energyCost = *ConstSkillGetEnergy(skillData.energyIndex);
    // Both costs use the one cost child, so a skill may have only one of them.
    ASSERT_TEXT(!(energyCost && skillData.adrenaline), "!(energyCost && skillData.adrenaline)");
    if (energyCost)
        SkillListEntryAddStat(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_COST, GM_CTL_SKILL_STAT_ENERGY);
    else if (skillData.adrenaline)
        SkillListEntryAddStat(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_COST, GM_CTL_SKILL_STAT_ADRENALINE);
    if (skillData.activation != 0.0f)
        SkillListEntryAddStat(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_ACTIVATION, GM_CTL_SKILL_STAT_ACTIVATION);
    // INT32_MAX marks a recharge that is not shown, just like 0.
    if (skillData.recharge != 0 && skillData.recharge != static_cast<uint32_t>(INT32_MAX))
        SkillListEntryAddStat(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_RECHARGE, GM_CTL_SKILL_STAT_RECHARGE);
    const bool hasEnergyUpkeep = skillData.value3Base == SKLIST_ENTRY_UPKEEP;
    // Upkeep, sacrifice and extra cost share one child. The first two must exclude each other; the
    // extra cost appears only when neither is present, and needs both its flag and a non-zero
    // amount.
    ASSERT_TEXT(!(hasEnergyUpkeep && skillData.healthSacrifice), "!(hasEnergyUpkeep && skillData.healthSacrifice)");
    if (hasEnergyUpkeep)
        SkillListEntryAddStat(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_UPKEEP, GM_CTL_SKILL_STAT_UPKEEP);
    else if (skillData.healthSacrifice)
        SkillListEntryAddStat(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_UPKEEP, GM_CTL_SKILL_STAT_SACRIFICE);
    else if ((skillData.flags & SKILLFLAG_EXTRA_COST) && skillData.extraCost)
        SkillListEntryAddStat(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_UPKEEP, GM_CTL_SKILL_STAT_EXTRA_COST);
}

// The record copies the agent's current value, so this has to run again whenever the agent
// changes.
void SkillListEntrySetTip(const SkillListEntryControl& entry) {
    const TipSkillMsgCreate record = {entry.m_skillId, 0,
                                      entry.agent ? (uint32_t)GM_TIP_SKILL_POWER_AGENT
                                                  : (uint32_t)GM_TIP_SKILL_POWER_RANGE,
                                      entry.agent, 0};
    FrameSetTip(entry.frameId, 0, GmTipSkillProc, &record, sizeof(record));
}

// Picks the side of the tooltip for the current view. A row also depends on its position, so this
// is repeated each time the frame is placed; with no view chosen it does nothing.
void SkillListEntryPlaceTip(const SkillListEntryControl& entry) {
    if (entry.m_viewMode == SKILL_LIST_VIEW_LARGE_ICONS || entry.m_viewMode == SKILL_LIST_VIEW_SMALL_ICONS) {
        FrameSetTipPlacement(entry.frameId, FRAME_TIP_TOP | FRAME_TIP_RIGHT, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT,
                             {0, 0});
    } else if (entry.m_viewMode == SKILL_LIST_VIEW_ROWS) {
        const FrameRect rect = FrameGetClientRect(entry.frameId);
        // Compares the row's middle with the screen's: on a screen 1024 wide, a row from 100 to
        // 300 has its middle at 200, not beyond 512, and takes the first placement.
        if ((rect.x0 + rect.x1) / 2 <= FrameGetScreenSize().width / 2)
            FrameSetTipPlacement(entry.frameId, FRAME_TIP_BOTTOM | FRAME_TIP_RIGHT, FRAME_TIP_LEFT | FRAME_TIP_TOP,
                                 {0, 0});
        else
            FrameSetTipPlacement(entry.frameId, FRAME_TIP_BOTTOM | FRAME_TIP_LEFT, FRAME_TIP_RIGHT | FRAME_TIP_TOP,
                                 {0, 0});
    }
}

// Asking for the current mode is a no-op and keeps the children. Any other mode rebuilds them, so
// a selected or hover look has to be sent again afterwards.
void SkillListEntrySetView(SkillListEntryControl* entry, uint32_t mode) {
    if (entry->m_viewMode == mode)
        return;
    // Stored before the rest because SkillListEntryPlaceTip below reads it.
    entry->m_viewMode = mode;
    FrameDestroyChildren(entry->frameId);
    switch (mode) {
    case SKILL_LIST_VIEW_LARGE_ICONS:
    case SKILL_LIST_VIEW_SMALL_ICONS:
        SkillListEntryMakeImage(*entry);
        break;
    case SKILL_LIST_VIEW_ROWS:
        SkillListEntryBuildRow(*entry);
        break;
    default:
        // Reached with the old children already destroyed and the bad mode already stored.
        ASSERT_TEXT(false, "No valid case for switch variable 'm_viewMode'");
        return;
    }
    SkillListEntryPlaceTip(*entry);
    // The wanted size differs by view (84, 44 or a row 26 high), so the parent must measure again
    // as well as the new children be laid out.
    FrameInvalidateSize(entry->frameId);
    FrameInvalidateLayout(entry->frameId);
}

// Takes corners and turns them into origin and size. A missing child is skipped and a reversed
// span becomes 0, so a very narrow entry never yields a negative size.
void SkillListEntryPlace(uint32_t child, float x0, float y0, float x1, float y1) {
    if (!child)
        return;
    FrameSetRect(child, {x0, y0}, {x1 > x0 ? x1 - x0 : 0, y1 > y0 ? y1 - y0 : 0});
}

// Places a child by its measured size at the top left or the top right of
// the free rectangle (y grows upward).
void SkillListEntryPlaceMeasured(uint32_t child, float x, float top, bool fromRight) {
    if (!child)
        return;
    const FrameSize size = FrameMeasure(child, {0, 0});
    // With y growing upward the origin is the lower edge: top 18 and height 12 give y 6. From the
    // right, x 298 and width 60 give a left edge of 238.
    FrameSetRect(child, {fromRight ? x - size.width : x, top - size.height}, size);
}

// For a row, works by shrinking a free rectangle from the left and the right, so the order of the
// steps decides where each child lands.
void SkillListEntryLayout(const SkillListEntryControl& entry, const FrameMsgLayout& layout) {
    const float width = layout.clientWidth;
    const float height = layout.clientHeight;
    if (entry.m_viewMode == SKILL_LIST_VIEW_LARGE_ICONS || entry.m_viewMode == SKILL_LIST_VIEW_SMALL_ICONS) {
        const float m = SKLIST_ENTRY_ICON_MARGIN;
        SkillListEntryPlace(SkillListEntryChild(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_IMAGE), m, m, width - m,
                            height - m);
        return;
    }
    if (entry.m_viewMode != SKILL_LIST_VIEW_ROWS)
        return;
    float left = 0, bottom = 1, right = width, top = height;
    SkillListEntryPlace(SkillListEntryChild(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION), left, bottom, right, top);
    left += 1;
    // In a row 26 high the side is 23 and the image's lower edge is 1 + (26 - 1 - 23) / 2 = 2, so
    // it spans 2 to 25 and is centred above the bottom unit.
    const float side = height - 3 > 0 ? height - 3 : 0;
    const float imageBottom = bottom + (top - bottom - side) / 2;
    SkillListEntryPlace(SkillListEntryChild(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_IMAGE), left, imageBottom,
                        left + side, imageBottom + side);
    left += side;
    right -= 2;
    if (const uint32_t status = SkillListEntryChild(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_STATUS)) {
        SkillListEntryPlaceMeasured(status, right, top - 8, true);
    } else {
        // Goes from right to left and takes 35 for each column even when its child is missing, so
        // the columns line up between rows. In a row 300 wide, recharge gets 263 to 298,
        // activation 228 to 263 and cost 193 to 228.
        for (uint32_t code : {GM_CTL_SKILL_LIST_ENTRY_CHILD_RECHARGE, GM_CTL_SKILL_LIST_ENTRY_CHILD_ACTIVATION,
                              GM_CTL_SKILL_LIST_ENTRY_CHILD_COST}) {
            SkillListEntryPlace(SkillListEntryChild(entry, code), right - SKLIST_ENTRY_STAT_COLUMN, bottom, right, top);
            right -= SKLIST_ENTRY_STAT_COLUMN;
        }
        // Unlike the three fixed columns, this one takes space only when it exists; otherwise the
        // name gets the width.
        if (const uint32_t upkeep = SkillListEntryChild(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_UPKEEP)) {
            SkillListEntryPlace(upkeep, right - SKLIST_ENTRY_STAT_COLUMN, bottom, right, top);
            right -= SKLIST_ENTRY_STAT_COLUMN;
        }
    }
    left += 3;
    right -= 5;
    top -= 8;
    const uint32_t name = SkillListEntryChild(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME);
    if (name) {
        // Measured at the width left over, because the height can depend on it. The upper edge
        // stays fixed and a taller text extends downward.
        const FrameSize size = FrameMeasure(name, {right - left > 0 ? right - left : 0, 0});
        FrameSetRect(name, {left, top - size.height}, {right - left > 0 ? right - left : 0, size.height});
    }
}

// Only button 0 counts. The parent hears of the press first, then decides on the drag, and only
// after a yes is asked for the size.
void SkillListEntryMouseDown(const SkillListEntryControl& entry, const FrameMsgMouse& mouse) {
    if (mouse.button != 0)
        return;
    const uint32_t id = entry.frameId;
    // Copied up front because the parent can destroy this frame during a notification, and the
    // entry reference would then dangle. Hence also the validity check after each one.
    const uint32_t skillId = entry.m_skillId;
    const uint32_t agent = entry.agent;
    const uint32_t flags = entry.flags;
    FrameNotifyParent(id, GM_CTL_SKILL_LIST_ENTRY_NOTIFY_PRESSED, nullptr, nullptr);
    if (!FrameIsValid(id))
        return;
    // Starts at 0, so a parent that does not answer refuses the drag.
    uint32_t allowed = 0;
    FrameNotifyParent(id, GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG, nullptr, &allowed);
    if (!allowed || !FrameIsValid(id))
        return;
    FrameSize size = {SKLIST_ENTRY_DRAG_SIDE, SKLIST_ENTRY_DRAG_SIDE};
    FrameNotifyParent(id, GM_CTL_SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE, nullptr, &size);
    if (!FrameIsValid(id))
        return;
    // The hot spot is the picture's centre, 28 by 28 for the default size. If no drag frame can be
    // made, the drag still begins without a picture.
    if (const uint32_t dragFrame =
            FrameCreateDragFrame(0, GmCtlSkImageProc, nullptr, size, {size.width / 2, size.height / 2}))
        SkillListEntrySetupImage(dragFrame, skillId, flags);
    const MouseOpDragSkill record = {skillId, agent, SKILL_BAR_FROM_OUTSIDE};
    FrameDragBegin(id, 0, 0, MOUSE_OP_DRAG_SKILL, &record, sizeof(record));
}

// Shows the selection on the image in the icon views and on the highlight in rows. Before a view
// is chosen there is nothing to change.
void SkillListEntrySetLook(const SkillListEntryControl& entry, bool selected, uint32_t styles) {
    // This style bit blocks only the selected look; clearing it still goes through.
    if (selected && (styles & 0x1000))
        return;
    const uintptr_t on = selected ? 1 : 0;
    if (entry.m_viewMode == SKILL_LIST_VIEW_LARGE_ICONS || entry.m_viewMode == SKILL_LIST_VIEW_SMALL_ICONS)
        FrameSendMessage(SkillListEntryChild(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_IMAGE),
                         GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, reinterpret_cast<void*>(on), nullptr);
    else if (entry.m_viewMode == SKILL_LIST_VIEW_ROWS)
        FrameSendMessage(SkillListEntryChild(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION),
                         GM_CTL_SELECTION_MSG_SET_SELECTED, reinterpret_cast<void*>(on), nullptr);
}

// The text comes back in a text message carrying the same tag, and tag 0 makes that message notify
// the parent.
void SkillListEntryRequestName(const SkillListEntryControl& entry, uint32_t tag) {
    FrameRequestText(entry.frameId, TextEncodeId(ConstSkillGet(entry.m_skillId)->nameText), tag);
}

}  // namespace

// Creation and destruction are handled first because they manage the state itself; the second
// switch can then rely on a non-null entry.
int GmCtlSkListEntryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    auto* entry = hdr->param ? static_cast<SkillListEntryControl*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!entry, "!obj");
        // The param points to a slot that holds the record's pointer, hence the double
        // indirection. The record is read here only, so it need not outlive the creation.
        const auto* record = static_cast<const SkillListEntry*>(param ? *static_cast<void**>(param) : nullptr);
        ASSERT_TEXT(record, "msg.createParam");
        // Raw memory with placement new, so destruction must call the destructor, which releases
        // the name, before freeing the block.
        entry = new (MEM_ALLOC(sizeof(SkillListEntryControl), 0))
            SkillListEntryControl{hdr->frameId, record->skillId, record->flags, 0, {}, SKLIST_ENTRY_VIEW_NONE};
        *hdr->param = entry;
        ASSERT_TEXT(entry->m_skillId, "m_skillId");
        entry->name.SetChunkSize(128);
        SkillListEntryRequestName(*entry, 0);
        SkillListEntrySetTip(*entry);
        // Without this registration the language message would not reach the entry and its name
        // would stay in the old language.
        FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_LANGUAGE);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        if (entry) {
            entry->~SkillListEntryControl();
            MemFree(entry);
            *hdr->param = nullptr;
        }
        return 1;
    default:
        break;
    }
    if (!entry)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN:
        SkillListEntryMouseDown(*entry, *static_cast<const FrameMsgMouse*>(param));
        return 1;
    case FRAME_MSG_MOUSE_HOVER: {
        if (entry->m_viewMode == SKILL_LIST_VIEW_LARGE_ICONS || entry->m_viewMode == SKILL_LIST_VIEW_SMALL_ICONS)
            FrameSendMessage(SkillListEntryChild(*entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_IMAGE),
                             GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, param, nullptr);
        else if (entry->m_viewMode == SKILL_LIST_VIEW_ROWS)
            FrameSendMessage(SkillListEntryChild(*entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_SELECTION),
                             GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, param, nullptr);
        return 1;
    }
    case FRAME_MSG_DRAG_END:
        FrameDestroyDragFrame();
        return 1;
    // The frame may have moved to the other half of the screen, so the tooltip's side is chosen
    // anew before the default handling.
    case FRAME_MSG_PLACED:
        SkillListEntryPlaceTip(*entry);
        return FrameDefProc(hdr, param, out);
    case FRAME_MSG_LAYOUT:
        SkillListEntryLayout(*entry, *static_cast<const FrameMsgLayout*>(param));
        return 1;
    // Icons ignore the offered space; a row takes the full width offered but keeps its own height.
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        FrameSize size = {0, 0};
        if (entry->m_viewMode == SKILL_LIST_VIEW_LARGE_ICONS)
            size = {GM_CTL_SKILL_LIST_ENTRY_LARGE, GM_CTL_SKILL_LIST_ENTRY_LARGE};
        else if (entry->m_viewMode == SKILL_LIST_VIEW_SMALL_ICONS)
            size = {GM_CTL_SKILL_LIST_ENTRY_SMALL, GM_CTL_SKILL_LIST_ENTRY_SMALL};
        else if (entry->m_viewMode == SKILL_LIST_VIEW_ROWS)
            size = {measure->availWidth, GM_CTL_SKILL_LIST_ENTRY_ROW_HEIGHT};
        if (measure->size)
            *measure->size = size;
        return 1;
    }
    case FRAME_MSG_TEXT: {
        const auto* text = static_cast<const FrameMsgText*>(param);
        // Replaces the old name. A null text counts as empty, and the terminator is stored as an
        // element.
        entry->name.Truncate(0);
        for (const wchar_t* c = text->text ? text->text : L""; *c; ++c)
            entry->name.Add(*c);
        entry->name.Add(L'\0');
        SkillListEntryUpdateName(*entry);
        // Sent last, so the entry is not touched again after the parent has run.
        if (text->tag == 0)
            FrameNotifyParent(hdr->frameId, GM_CTL_SKILL_LIST_ENTRY_NOTIFY_NAMED, nullptr, nullptr);
        return 1;
    }
    case FRAME_MSG_LANGUAGE: {
        const auto* language = static_cast<const FrameMsgLanguage*>(param);
        // The use value becomes the request's tag: with 0 the parent hears that the name is ready,
        // with any other value the label changes silently.
        SkillListEntryRequestName(*entry, language ? language->use : 0);
        return 1;
    }
    case GM_CTL_SKILL_LIST_ENTRY_MSG_UNSELECT:
        SkillListEntrySetLook(*entry, false, hdr->styles);
        return 1;
    case GM_CTL_SKILL_LIST_ENTRY_MSG_SELECT:
        SkillListEntrySetLook(*entry, true, hdr->styles);
        return 1;
    case GM_CTL_SKILL_LIST_ENTRY_MSG_GET_NAME: {
        ASSERT_TEXT(out, "decodedText");
        auto* name = static_cast<TArray<wchar_t>*>(out);
        name->Truncate(0);
        for (unsigned i = 0; i < entry->name.Count(); ++i)
            name->Add(entry->name[i]);
        // Before the first decoded text the copy is empty; the added terminator lets the caller
        // read a string in either case.
        if (!name->Count())
            name->Add(L'\0');
        return 1;
    }
    case GM_CTL_SKILL_LIST_ENTRY_MSG_GET_ENTRY:
        ASSERT_TEXT(out, "entry");
        *static_cast<SkillListEntry*>(out) = {entry->m_skillId, entry->flags};
        return 1;
    // Only the tooltip depends on the agent, so an unchanged value costs nothing.
    case GM_CTL_SKILL_LIST_ENTRY_MSG_SET_AGENT: {
        const uint32_t agent = (uint32_t)reinterpret_cast<uintptr_t>(param);
        if (entry->agent != agent) {
            entry->agent = agent;
            SkillListEntrySetTip(*entry);
        }
        return 1;
    }
    case GM_CTL_SKILL_LIST_ENTRY_MSG_SET_VIEW:
        SkillListEntrySetView(entry, (uint32_t)reinterpret_cast<uintptr_t>(param));
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}
