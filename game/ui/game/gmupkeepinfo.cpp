// The upkeep information tip (gmupkeepinfo.h): three text lines over the
// toolkit's tooltip frame.
#include "game/ui/game/gmupkeepinfo.h"

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/gmskworld.h"

namespace {

constexpr uint32_t GM_UPKEEP_INFO_TEXT_STYLES = 0x300;
constexpr uint32_t GM_UPKEEP_INFO_STYLE_TIP = 0x20;
constexpr uint32_t GM_UPKEEP_INFO_SKILL_COLOR = 0xFFFFFF80;
constexpr uint32_t GM_UPKEEP_INFO_COLOR = 0xFFFFFFFF;
constexpr uint32_t GM_UPKEEP_INFO_TEXT_NO_NAME = 704;
constexpr uint32_t GM_UPKEEP_INFO_TEXT_LINE = 1114;
constexpr uint32_t GM_UPKEEP_INFO_VIEW_CHAR = 219;
constexpr uint32_t GM_UPKEEP_INFO_COLUMN = 276;

// Adds one line of the tip. The code is both the child's id and its place in the column, because
// GmUpkeepInfoColumn visits the children by ascending code. The colour travels by address, so it
// only has to live for the duration of the send.
void GmUpkeepInfoText(uint32_t tipId, uint32_t code, uint32_t color, const wchar_t* text) {
    const uint32_t child = FrameCreate(tipId, GM_UPKEEP_INFO_TEXT_STYLES, code, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(child, 0, 0xFFFFFFFFu);
    FrameSetTextStyle(child, 0);
    FrameSendMessage(child, CTLTEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
    CtlTextMlSetCodedText(child, text);
}

// One walk serves both passes, so measuring and placing use the same order and column flags: with
// occupied it measures, with null it places. The margins start as the whole area and are handed by
// address from child to child, so the order skill, agent, line matters. Returns the margins as the
// last child left them.
FrameRect GmUpkeepInfoColumn(uint32_t tipId, FrameSize size, FrameSize* occupied) {
    FrameRect margins = {0, 0, size.width, size.height};
    for (uint32_t code = GM_UPKEEP_INFO_CHILD_SKILL; code <= GM_UPKEEP_INFO_CHILD_LINE; ++code) {
        const uint32_t child = FrameGetChild(tipId, code);
        // A code without a child takes no part in the column.
        if (!child)
            continue;
        if (occupied)
            FrameMarginsMeasure(child, GM_UPKEEP_INFO_COLUMN, &margins, occupied, nullptr);
        else
            FrameMarginsPlace(child, GM_UPKEEP_INFO_COLUMN, &margins, nullptr);
    }
    return margins;
}

}  // namespace

int GmUpkeepInfoProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlTipProc;
        // The styles pointer is optional; the tip style is added to the bits already there.
        if (info->styles)
            *info->styles |= GM_UPKEEP_INFO_STYLE_TIP;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // param points to a slot that holds the record's address, hence the double step; a missing
        // slot and an empty slot both end in the assertion.
        const auto* record = static_cast<const GmUpkeepInfoCreate*>(param ? *static_cast<void**>(param) : nullptr);
        ASSERT_TEXT(record, "msg.createParam");
        const GmSkillWorld* world = IGmSkillWorld();
        GmUpkeepInfoText(hdr->frameId, GM_UPKEEP_INFO_CHILD_SKILL, GM_UPKEEP_INFO_SKILL_COLOR,
                         TextEncodeId(ConstSkillGet(record->skillId)->nameText));
        const wchar_t* name = nullptr;
        // The name is asked for only when the agent is nonzero and its view is of the character
        // type; otherwise name stays null.
        if (record->agentId && world->viewType(record->agentId) == GM_UPKEEP_INFO_VIEW_CHAR)
            name = world->agentName(record->agentId);
        // A null, empty or badly coded name falls back to text 704, so the agent line is always
        // filled.
        GmUpkeepInfoText(hdr->frameId, GM_UPKEEP_INFO_CHILD_AGENT, GM_UPKEEP_INFO_COLOR,
                         name && *name && TextValidateCoded(name) ? name : TextEncodeId(GM_UPKEEP_INFO_TEXT_NO_NAME));
        GmUpkeepInfoText(hdr->frameId, GM_UPKEEP_INFO_CHILD_LINE, GM_UPKEEP_INFO_COLOR,
                         TextEncodeId(GM_UPKEEP_INFO_TEXT_LINE));
        FrameSetMouseFlags(hdr->frameId, 0, 0xFFFFFFFFu);
        // Creation goes on to FrameDefProc, whereas measure and layout are answered here with 1.
        break;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        FrameSize occupied = {0, 0};
        GmUpkeepInfoColumn(hdr->frameId, {measure->availWidth, measure->availHeight}, &occupied);
        if (measure->size)
            *measure->size = occupied;
        return 1;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        GmUpkeepInfoColumn(hdr->frameId, {layout->clientWidth, layout->clientHeight}, nullptr);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
