// The item tool tips: an item's name and description over the toolkit's
// tool tip frame, for client items, PvP items, unlocks, counted items and
// item stacks.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/item/itemcli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/gmtipitem_int.h"

namespace {

// The kind selects the layout of the create record, the GmTipItemWorld function asked for the
// texts, the extra children, and whether the tip follows item changes.
enum GmTipItemKind : uint32_t {
    GM_TIP_KIND_ITEM,
    GM_TIP_KIND_COUNT,
    GM_TIP_KIND_PVP_ITEM,
    GM_TIP_KIND_UNLOCK,
    GM_TIP_KIND_STACK,
    GM_TIP_KIND_PAIR,
};

// One of these is allocated per tip frame and kept in the frame's parameter slot from create to
// destroy. It copies the create record's fields, so the caller's record need not outlive the
// create message.
struct GmTipItem {
    uint32_t frameId;
    GmTipItemKind kind;
    uint32_t id;
    uint32_t value;  // count, stack size or the second item
    uint32_t nameFlags;
};

// Finds the child by its code and creates it on first use. A rebuild therefore reuses the existing
// children instead of adding more, and the text style is applied just once, at creation.
uint32_t GmTipItemText(uint32_t tipId, uint32_t code, uint32_t textStyle) {
    uint32_t child = FrameGetChild(tipId, code);
    if (!child) {
        child = FrameCreate(tipId, GM_TIP_ITEM_TEXT_STYLES, code, CtlTextMlProc, nullptr, nullptr);
        FrameSetMouseFlags(child, 0, 0xFFFFFFFFu);
        if (textStyle)
            FrameSetTextStyle(child, textStyle);
    }
    return child;
}

void GmTipItemSetTexts(uint32_t tipId, const wchar_t* name, const wchar_t* description,
                       uint32_t nameCode = GM_TIP_ITEM_CHILD_NAME,
                       uint32_t descriptionCode = GM_TIP_ITEM_CHILD_DESCRIPTION) {
    // An item the name builder knows nothing of keeps an empty name.
    const uint32_t nameChild = GmTipItemText(tipId, nameCode, GM_TIP_ITEM_NAME_STYLE);
    if (name && *name)
        CtlTextMlSetCodedText(nameChild, name);
    // A null and an empty description are treated alike: both show the general "no description"
    // text, so the description child gets some text in either case.
    if (!description || !*description)
        description = TextEncodeId(GM_TIP_ITEM_TEXT_NO_DESCRIPTION);
    CtlTextMlSetCodedText(GmTipItemText(tipId, descriptionCode, 0), description);
}

// Fetches the texts and writes them to the children. It runs at creation and again when a shown
// item changes, so whatever it does must bear repeating on the same frame.
void GmTipItemBuild(const GmTipItem& tip, uint32_t styles) {
    const GmTipItemWorld* world = IGmTipItemWorld();
    const wchar_t* name = nullptr;
    const wchar_t* description = nullptr;
    switch (tip.kind) {
    case GM_TIP_KIND_ITEM: {
        // The owner's level is looked up for this kind alone, and just when the style asks for it;
        // the other kinds that call itemTexts pass level 0.
        const uint32_t level = (styles & GM_TIP_STYLE_OWNER_LEVEL) ? world->ownerLevel(tip.id) : 0;
        world->itemTexts(tip.id, tip.nameFlags, 0, level, &name, &description);
        break;
    }
    case GM_TIP_KIND_COUNT:
        world->itemTexts(tip.id, tip.nameFlags, tip.value, 0, &name, &description);
        break;
    case GM_TIP_KIND_PVP_ITEM:
        world->pvpItemTexts(tip.id, tip.nameFlags, &name, &description);
        break;
    case GM_TIP_KIND_UNLOCK:
        world->unlockTexts(tip.id, tip.nameFlags, &name, &description);
        break;
    case GM_TIP_KIND_PAIR: {
        // The second item goes first and its texts are stored at once, because name and
        // description are then overwritten with the main item's, which the shared call after the
        // switch stores.
        world->itemTexts(tip.value, tip.nameFlags, 0, 0, &name, &description);
        GmTipItemSetTexts(tip.frameId, name, description, GM_TIP_ITEM_CHILD_SECOND_NAME,
                          GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION);
        world->itemTexts(tip.id, tip.nameFlags, 0, 0, &name, &description);
        break;
    }
    case GM_TIP_KIND_STACK: {
        world->itemTexts(tip.id, tip.nameFlags, 0, 0, &name, &description);
        const uint32_t quantity = world->quantity(tip.id);
        // The name builder's names are coded; an unknown item's is left empty.
        const wchar_t* plain = world->plainName(tip.id, tip.nameFlags);
        const TextParam nameParam = plain && *plain ? TextParam(TEXT_PARAM_CODED1, plain) : TextParam(TEXT_PARAM_STR1, L"");
        // Integer division counts whole stacks: 250 items in stacks of 100 give the stacks line
        // with 2 and 100, while 50 items give 0 and so the part-stack line, which names just the
        // size 100. The create handler has already ruled out a stack size of 0.
        const CodedString* line =
            quantity / tip.value >= 1
                ? TextEncode(GM_TIP_ITEM_TEXT_STACKS,
                             {nameParam, {TEXT_PARAM_NUM1, quantity / tip.value}, {TEXT_PARAM_NUM1 + 1, tip.value}})
                : TextEncode(GM_TIP_ITEM_TEXT_PART_STACK, {nameParam, {TEXT_PARAM_NUM1, tip.value}});
        CtlTextMlSetCodedText(GmTipItemText(tip.frameId, GM_TIP_ITEM_CHILD_STACK, 0), line);
        break;
    }
    }
    GmTipItemSetTexts(tip.frameId, name, description);
}

// A name above its description, 5 pixels apart when the name has a height.
FrameSize GmTipItemMeasurePair(uint32_t tipId, uint32_t nameCode, uint32_t descriptionCode, float width,
                               float height) {
    // A name 20 high and a description 30 high give 20 + 5 + 30 = 55. An empty name of height 0
    // adds no gap, which leaves 30. The description is offered the height that the name and gap
    // leave over.
    const FrameSize name = FrameMeasure(FrameGetChild(tipId, nameCode), {width, height});
    const float gap = name.height > 0 ? GM_TIP_ITEM_GAP : 0;
    const FrameSize description = FrameMeasure(FrameGetChild(tipId, descriptionCode), {width, height - name.height - gap});
    return {name.width > description.width ? name.width : description.width, name.height + gap + description.height};
}

// The name and description; then, for stacks, one text line and the stack
// line, for pairs half a text line and the second item's name and
// description.
FrameSize GmTipItemMeasure(const GmTipItem& tip, const FrameMsgMeasure& measure) {
    // The cap applies however much is offered: 600 becomes 400, 200 stays 200, and an offer of 0
    // or less also gives 400.
    const float width =
        measure.availWidth > 0 && measure.availWidth < GM_TIP_ITEM_WIDTH_MAX ? measure.availWidth : GM_TIP_ITEM_WIDTH_MAX;
    FrameSize size = GmTipItemMeasurePair(tip.frameId, GM_TIP_ITEM_CHILD_NAME, GM_TIP_ITEM_CHILD_DESCRIPTION, width,
                                          measure.availHeight);
    // The spacing before the extra part follows the tip frame's own text height, so it grows with
    // the font. With a line height of 16, a stack line starts 16 below the description and a
    // second item 8 below it.
    const float line = FrameGetTextHeight(tip.frameId);
    if (tip.kind == GM_TIP_KIND_STACK) {
        const FrameSize stack = FrameMeasure(FrameGetChild(tip.frameId, GM_TIP_ITEM_CHILD_STACK),
                                             {width, measure.availHeight - size.height - line});
        if (stack.width > size.width)
            size.width = stack.width;
        size.height += line + stack.height;
    } else if (tip.kind == GM_TIP_KIND_PAIR) {
        const FrameSize second =
            GmTipItemMeasurePair(tip.frameId, GM_TIP_ITEM_CHILD_SECOND_NAME, GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION, width,
                                 measure.availHeight - size.height - line / 2);
        if (second.width > size.width)
            size.width = second.width;
        size.height += line / 2 + second.height;
    }
    // The children may report more than they were offered, so the total is cut to the limits. A
    // height offer of 0 or less sets no limit.
    if (size.width > width)
        size.width = width;
    if (measure.availHeight > 0 && size.height > measure.availHeight)
        size.height = measure.availHeight;
    return size;
}

// Places the children from the top down. One margins rectangle is handed from child to child, and
// lowering y1 between two placements makes the space between them, so the order of the calls is
// the order on screen.
void GmTipItemLayout(const GmTipItem& tip, const FrameMsgLayout& layout) {
    FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
    const uint32_t name = FrameGetChild(tip.frameId, GM_TIP_ITEM_CHILD_NAME);
    FrameMarginsPlace(name, 0x114, &margins, nullptr);
    margins.y1 -= GM_TIP_ITEM_GAP;
    FrameMarginsPlace(FrameGetChild(tip.frameId, GM_TIP_ITEM_CHILD_DESCRIPTION), 0x114, &margins, nullptr);
    // These distances, a full text line for stacks and half a line for pairs, are the ones
    // GmTipItemMeasure adds to the height. Change both together, or the last child no longer fits
    // the measured frame.
    if (tip.kind == GM_TIP_KIND_STACK) {
        margins.y1 -= FrameGetTextHeight(tip.frameId);
        FrameMarginsPlace(FrameGetChild(tip.frameId, GM_TIP_ITEM_CHILD_STACK), 0x114, &margins, nullptr);
    } else if (tip.kind == GM_TIP_KIND_PAIR) {
        margins.y1 -= FrameGetTextHeight(tip.frameId) / 2;
        FrameMarginsPlace(FrameGetChild(tip.frameId, GM_TIP_ITEM_CHILD_SECOND_NAME), 0x114, &margins, nullptr);
        margins.y1 -= GM_TIP_ITEM_GAP;
        FrameMarginsPlace(FrameGetChild(tip.frameId, GM_TIP_ITEM_CHILD_SECOND_DESCRIPTION), 0x114, &margins, nullptr);
    }
}

// Shared by the six public procs, which differ only in the kind they pass. Class info, create and
// destroy are handled first because they work without a stored GmTipItem; the second switch needs
// one.
int GmTipItemCommonProc(const FrameMsgHdr* hdr, void* param, void* out, GmTipItemKind kind) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // The record is read as a plain array of uint32_t, so the GmTip*Params structs must keep
        // their fields in this order and size.
        const auto* record = static_cast<const uint32_t*>(param ? *static_cast<void**>(param) : nullptr);
        ASSERT_TEXT(record, "param");
        GmTipItem tip = {hdr->frameId, kind, record[0], 0, record[1]};
        // Three-field records have the flags last: {5, 12, 255} gives id 5, value 12 and flags
        // 255. Two-field records stop at record[1], so record[2] must not be read for them.
        if (kind == GM_TIP_KIND_COUNT || kind == GM_TIP_KIND_STACK || kind == GM_TIP_KIND_PAIR) {
            tip.value = record[1];
            tip.nameFlags = record[2];
        }
        // Checked before the build below, which divides by the stack size.
        ASSERT_TEXT(kind != GM_TIP_KIND_STACK || tip.value, "m_stackSize");
        *hdr->param = new (MEM_ALLOC(sizeof(GmTipItem), 0)) GmTipItem(tip);
        GmTipItemBuild(tip, hdr->styles);
        // PvP items and unlocks are left out: their id is an index and not an item id, so it could
        // match the number of an unrelated item.
        if (kind == GM_TIP_KIND_ITEM || kind == GM_TIP_KIND_COUNT || kind == GM_TIP_KIND_STACK ||
            kind == GM_TIP_KIND_PAIR)
            FrameRegisterBroadcast(hdr->frameId, ITEM_UI_ITEM_CHANGED);
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_DESTROY:
        // GmTipItem has only plain fields, so freeing the memory without a destructor call is
        // enough. The slot is cleared so that later messages take the default path below.
        if (hdr->param && *hdr->param) {
            MemFree(*hdr->param);
            *hdr->param = nullptr;
        }
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    // Messages that arrive before create has stored the tip, or after destroy has freed it, go to
    // the default handler.
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, param, out);
    const GmTipItem& tip = *static_cast<const GmTipItem*>(*hdr->param);
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        // The result pointer is optional; without it the message still counts as handled.
        if (measure->size)
            *measure->size = GmTipItemMeasure(tip, *measure);
        return 1;
    }
    case FRAME_MSG_LAYOUT:
        GmTipItemLayout(tip, *static_cast<const FrameMsgLayout*>(param));
        return 1;
    case ITEM_UI_ITEM_CHANGED:
        // The broadcast carries the item id in the pointer value itself, so param must not be
        // dereferenced. A pair matches on either of its two ids.
        if ((uint32_t)(uintptr_t)param == tip.id ||
            (tip.kind == GM_TIP_KIND_PAIR && (uint32_t)(uintptr_t)param == tip.value))
            GmTipItemBuild(tip, hdr->styles);
        return 0;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

}  // namespace

// The frame proc is what tells the kinds apart, as the create record holds no tag. Pairing a proc
// with another kind's record would misread its fields.
int GmTipItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return GmTipItemCommonProc(hdr, param, out, GM_TIP_KIND_ITEM);
}

int GmTipItemCountProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return GmTipItemCommonProc(hdr, param, out, GM_TIP_KIND_COUNT);
}

int GmTipPvpItemProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return GmTipItemCommonProc(hdr, param, out, GM_TIP_KIND_PVP_ITEM);
}

int GmTipPvpUnlockProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return GmTipItemCommonProc(hdr, param, out, GM_TIP_KIND_UNLOCK);
}

// Expects GmTipItemStackParams; a stackSize of 0 stops at the assertion in the create handler.
int GmTipItemStackProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return GmTipItemCommonProc(hdr, param, out, GM_TIP_KIND_STACK);
}

// Expects GmTipItemPairParams: itemId becomes the upper item, and secondItemId is kept as the
// value and shown below it.
int GmTipItemPairProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return GmTipItemCommonProc(hdr, param, out, GM_TIP_KIND_PAIR);
}
