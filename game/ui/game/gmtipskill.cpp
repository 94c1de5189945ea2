// The skill tooltip: a skill's name, the icons of its costs and times, and
// its description at the rank the owner asks for, with an optional hint
// line naming a key. Over the toolkit's tooltip frame.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/char/charattrib.h"
#include "game/const/const.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/controls/gmctlskstat.h"
#include "game/ui/game/gmskworld.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/skill.h"

namespace {

// GmTipSkillProc copies the creator's record, builds child frames for the stats that apply, the
// name and the description, and answers measure and layout by measuring those children afresh.
// Broadcasts about attributes, titles and one preference end in GmTipSkillUpdateText, which
// recomposes only the description from the stored record. One order array drives the creation,
// measuring and layout of the icons. A stat's type doubles as its child code, so a missing child
// means a stat that does not apply.
constexpr uint32_t GM_TIP_SKILL_MSG_ATTRIBUTE = 0x10000030;  // {agent, const AttribRecord*}
constexpr uint32_t GM_TIP_SKILL_MSG_TITLE = 0x10000065;      // title id
constexpr uint32_t GM_TIP_SKILL_MSG_PREF_FLAG = 0x1000013F;  // {pref, value}
constexpr uint32_t GM_TIP_SKILL_STAT_STYLES = 0x300;
constexpr uint32_t GM_TIP_SKILL_TEXT_STYLES = 0x300;
constexpr uint32_t GM_TIP_SKILL_NAME_COLOR = 0xFFFFEAB8;
constexpr uint32_t GM_TIP_SKILL_DESCRIPTION_COLOR = 0xFFF0F0F0;
constexpr uint32_t GM_TIP_SKILL_TEXT_LINE_BREAK = 7;
constexpr uint32_t GM_TIP_SKILL_TEXT_HINT = 54515;
constexpr uint32_t GM_TIP_SKILL_TEXT_ENABLE_HINT = 56680;
constexpr float GM_TIP_SKILL_STAT_MIN_WIDTH = 35.0f;
constexpr float GM_TIP_SKILL_STAT_OVERHANG = 4.0f;
constexpr float GM_TIP_SKILL_GAP = 5.0f;
constexpr float GM_TIP_SKILL_NAME_GAP = 2.0f;
constexpr float GM_TIP_SKILL_MIN_WIDTH = 200.0f;
// Offered as the available size when a child should report its natural extent instead of wrapping.
constexpr float GM_TIP_SKILL_UNLIMITED = 1.0e6f;
constexpr uint32_t CHILD_STAT_TERM = GM_CTL_SKILL_STAT_TYPES;

// The stat icons from the right edge leftwards.
const uint32_t s_gmTipSkillStatOrder[] = {
    GM_CTL_SKILL_STAT_RECHARGE, GM_CTL_SKILL_STAT_ACTIVATION, GM_CTL_SKILL_STAT_ADRENALINE, GM_CTL_SKILL_STAT_ENERGY,
    GM_CTL_SKILL_STAT_EXTRA_COST, GM_CTL_SKILL_STAT_SACRIFICE, GM_CTL_SKILL_STAT_UPKEEP,
};

// Allocated on create and freed on destroy. The record is a copy because every refresh of the
// description reads it again.
struct GmTipSkill {
    uint32_t frameId;
    TipSkillMsgCreate record;
};

bool GmTipSkillHasStat(const SkillData* data, uint32_t statType) {
    switch (statType) {
    case GM_CTL_SKILL_STAT_ADRENALINE:
        return data->adrenaline != 0;
    case GM_CTL_SKILL_STAT_ENERGY:
        // The skill data holds an index, not a cost, so the value looked up is what has to be
        // compared with 0.
        return *ConstSkillGetEnergy(data->energyIndex) != 0;
    case GM_CTL_SKILL_STAT_SACRIFICE:
        return data->healthSacrifice != 0;
    case GM_CTL_SKILL_STAT_ACTIVATION:
        return data->activation != 0;
    case GM_CTL_SKILL_STAT_RECHARGE:
        // INT32_MAX counts as no recharge just as 0 does, so neither gets an icon.
        return data->recharge != 0 && data->recharge != static_cast<uint32_t>(INT32_MAX);
    case GM_CTL_SKILL_STAT_UPKEEP:
        return data->value3Base == 0x20000;
    case GM_CTL_SKILL_STAT_EXTRA_COST:
        // An amount alone is not enough; the flag must be set as well.
        return data->extraCost != 0 && (data->flags & SKILLFLAG_EXTRA_COST);
    default:
        return false;
    }
}

// Returns the child still without text. The caller fills it: directly for the name, through
// GmTipSkillUpdateText for the description.
uint32_t GmTipSkillText(uint32_t tipId, uint32_t code, uint32_t color) {
    const uint32_t child = FrameCreate(tipId, GM_TIP_SKILL_TEXT_STYLES, code, CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(child, 0, 0xFFFFFFFFu);
    FrameSendMessage(child, CTLTEXTML_MSG_SET_TEXT_COLOR, &color, nullptr);
    return child;
}

// The power type decides which rank the text is for. The agent case looks the rank up again on
// each call, which is how a refresh picks up a change; the rank case keeps to the number in the
// record, and the range case uses no rank.
const CodedString* GmTipSkillDescription(const TipSkillMsgCreate& record) {
    const CodedString* description = nullptr;
    switch (record.powerType) {
    case GM_TIP_SKILL_POWER_AGENT:
        description =
            GmSkillGetDescriptionAtRank(record.skillId, GmSkillGetAgentRank(record.skillId, record.agentId));
        break;
    case GM_TIP_SKILL_POWER_RANGE:
        description = GmSkillGetDescriptionRange(record.skillId);
        break;
    case GM_TIP_SKILL_POWER_RANK:
        description = GmSkillGetDescriptionAtRank(record.skillId, record.rank);
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'm_powerType'");
        return nullptr;
    }
    if (!(record.tipSkillFlags & (GM_TIP_SKILL_FLAG_SHOW_HINT | FLAG_SHOW_ENABLE_AI_HINT)))
        return description;
    // The key that suppresses the game view's actions: the first one bound
    // to it, else the action's own name.
    uint32_t index = 0;
    uint32_t key = 0;
    if (!FrameEnumRemappedKeys(GM_SKILL_KEY_ACTION_SUPPRESS, &index, &key))
        key = GM_SKILL_KEY_ACTION_SUPPRESS;
    // Create allows at most one of the two hint flags, so testing one of them settles the choice.
    const uint32_t hint = (record.tipSkillFlags & GM_TIP_SKILL_FLAG_SHOW_HINT) ? GM_TIP_SKILL_TEXT_HINT
                                                                                : GM_TIP_SKILL_TEXT_ENABLE_HINT;
    // The order matters: the result is the description, the line break, then the hint with the
    // key's text as its parameter.
    description = TextAppendId(description, GM_TIP_SKILL_TEXT_LINE_BREAK);
    return TextAppend(description, hint, {{TEXT_PARAM_CODED1, ConstKeyGetKeyText(key)}});
}

// Needs the description child to exist, so GmTipSkillBuild creates that child before its first
// call here.
void GmTipSkillUpdateText(const GmTipSkill& tip) {
    CtlTextMlSetCodedText(FrameGetChild(tip.frameId, GM_TIP_SKILL_CHILD_DESCRIPTION), GmTipSkillDescription(tip.record));
}

void GmTipSkillBuild(const GmTipSkill& tip) {
    const SkillData* data = ConstSkillGet(tip.record.skillId);
    for (uint32_t statType : s_gmTipSkillStatOrder) {
        if (!GmTipSkillHasStat(data, statType))
            continue;
        ASSERT_TEXT(statType < CHILD_STAT_TERM, "childCode < CHILD_STAT_TERM");
        // This record is a local that ends with the iteration; only the skill id and the stat type
        // go to the icon.
        const GmCtlSkStatCreate stat = {tip.record.skillId, statType};
        const uint32_t child = FrameCreate(tip.frameId, GM_TIP_SKILL_STAT_STYLES, statType, GmCtlSkStatProc,
                                           const_cast<GmCtlSkStatCreate*>(&stat), nullptr);
        FrameSetMouseFlags(child, 0, 0xFFFFFFFFu);
    }
    CtlTextMlSetCodedText(GmTipSkillText(tip.frameId, GM_TIP_SKILL_CHILD_NAME, GM_TIP_SKILL_NAME_COLOR),
                          TextEncodeId(data->nameText));
    GmTipSkillText(tip.frameId, GM_TIP_SKILL_CHILD_DESCRIPTION, GM_TIP_SKILL_DESCRIPTION_COLOR);
    GmTipSkillUpdateText(tip);
}

// The name and the stat icons: their widths (each icon at least 35) and
// the height the description starts below.
struct GmTipSkillHead {
    float width;
    float height;
};

// Sums the name's natural width, a gap of 2 and the icon widths. A name 100 wide with icons of 30
// and 40 gives 100 + 2 + 35 + 40 = 177. The height is the larger of the name's and the tallest
// icon's less 4, so a name 16 high beside an icon 24 high gives 20.
GmTipSkillHead GmTipSkillMeasureHead(uint32_t tipId) {
    const FrameSize name = FrameMeasure(FrameGetChild(tipId, GM_TIP_SKILL_CHILD_NAME),
                                        {GM_TIP_SKILL_UNLIMITED, GM_TIP_SKILL_UNLIMITED});
    GmTipSkillHead head = {name.width + GM_TIP_SKILL_NAME_GAP, name.height};
    for (uint32_t statType : s_gmTipSkillStatOrder) {
        const uint32_t child = FrameGetChild(tipId, statType);
        if (!child)
            continue;
        const FrameSize size = FrameMeasure(child, {GM_TIP_SKILL_UNLIMITED, GM_TIP_SKILL_UNLIMITED});
        head.width += size.width > GM_TIP_SKILL_STAT_MIN_WIDTH ? size.width : GM_TIP_SKILL_STAT_MIN_WIDTH;
        // An icon may reach 4 down into the gap of 5 above the description, which still leaves 1
        // between them.
        if (size.height - GM_TIP_SKILL_STAT_OVERHANG > head.height)
            head.height = size.height - GM_TIP_SKILL_STAT_OVERHANG;
    }
    if (head.height < 0)
        head.height = 0;
    return head;
}

// The head sets the width, except that below 200 the description may widen it. With a head of 120
// the text wraps at 200: a text 90 wide leaves the tip at 120, one 180 wide makes it 180. With a
// head of 260 the text wraps at 260 and the width stays 260.
FrameSize GmTipSkillMeasure(uint32_t tipId) {
    const GmTipSkillHead head = GmTipSkillMeasureHead(tipId);
    float width = head.width;
    const uint32_t description = FrameGetChild(tipId, GM_TIP_SKILL_CHILD_DESCRIPTION);
    FrameSize text;
    if (width < GM_TIP_SKILL_MIN_WIDTH) {
        text = FrameMeasure(description, {GM_TIP_SKILL_MIN_WIDTH, GM_TIP_SKILL_UNLIMITED});
        if (text.width > width)
            width = text.width;
    } else {
        text = FrameMeasure(description, {width, GM_TIP_SKILL_UNLIMITED});
    }
    return {width, head.height + GM_TIP_SKILL_GAP + text.height};
}

// Vertical positions count upwards from the bottom, so a child's position is its top edge less its
// height: in a client area 100 high, a name 16 high sits at 84.
void GmTipSkillLayout(uint32_t tipId, const FrameMsgLayout& layout) {
    const float width = layout.clientWidth;
    const float top = layout.clientHeight;
    const uint32_t name = FrameGetChild(tipId, GM_TIP_SKILL_CHILD_NAME);
    const FrameSize nameSize = FrameMeasure(name, {width, GM_TIP_SKILL_UNLIMITED});
    FrameSetRect(name, {0, top - nameSize.height}, nameSize);
    // Icons are packed from the right edge. At width 200, a first icon 30 wide is raised to 35 and
    // takes 165 to 200, and a second one 40 wide takes 125 to 165.
    float right = width;
    for (uint32_t statType : s_gmTipSkillStatOrder) {
        const uint32_t child = FrameGetChild(tipId, statType);
        if (!child)
            continue;
        FrameSize size = FrameMeasure(child, {GM_TIP_SKILL_UNLIMITED, GM_TIP_SKILL_UNLIMITED});
        if (size.width < GM_TIP_SKILL_STAT_MIN_WIDTH)
            size.width = GM_TIP_SKILL_STAT_MIN_WIDTH;
        right -= size.width;
        FrameSetRect(child, {right, top - size.height}, size);
    }
    // The same head height as in GmTipSkillMeasure, so the description starts where the answered
    // size made room for it.
    const GmTipSkillHead head = GmTipSkillMeasureHead(tipId);
    const float below = top - head.height - GM_TIP_SKILL_GAP;
    const uint32_t description = FrameGetChild(tipId, GM_TIP_SKILL_CHILD_DESCRIPTION);
    const FrameSize text = FrameMeasure(description, {width, GM_TIP_SKILL_UNLIMITED});
    FrameSetRect(description, {0, below - text.height}, {width, text.height});
}

}  // namespace

// The first switch holds the messages that set up or end the tip object. The second one reads that
// object, so a message arriving while there is none goes to the default handling instead.
int GmTipSkillProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!obj");
        // On create, param points to the creator's pointer and not to the record itself, hence the
        // extra dereference.
        const auto* record = static_cast<const TipSkillMsgCreate*>(param ? *static_cast<void**>(param) : nullptr);
        ASSERT_TEXT(record, "msg.createParam");
        ASSERT_TEXT(record->skillId, "m_skillId");
        ASSERT_TEXT((record->tipSkillFlags & (GM_TIP_SKILL_FLAG_SHOW_HINT | FLAG_SHOW_ENABLE_AI_HINT)) !=
                        (GM_TIP_SKILL_FLAG_SHOW_HINT | FLAG_SHOW_ENABLE_AI_HINT),
                    "!((m_tipSkillFlags & FLAG_SHOW_HINT) && (m_tipSkillFlags & FLAG_SHOW_ENABLE_AI_HINT))");
        // The object is placed in memory from MEM_ALLOC, so destroy has to release it with MemFree
        // and not with delete.
        auto* tip = new (MEM_ALLOC(sizeof(GmTipSkill), 0)) GmTipSkill{hdr->frameId, *record};
        *hdr->param = tip;
        GmTipSkillBuild(*tip);
        FrameRegisterBroadcast(hdr->frameId, GM_TIP_SKILL_MSG_PREF_FLAG);
        // Only the agent case shows a rank that can change while the tip is open. The preference
        // concerns every power type and is registered above for all.
        if (record->powerType == GM_TIP_SKILL_POWER_AGENT) {
            FrameRegisterBroadcast(hdr->frameId, GM_TIP_SKILL_MSG_ATTRIBUTE);
            FrameRegisterBroadcast(hdr->frameId, GM_TIP_SKILL_MSG_TITLE);
        }
        return FrameDefProc(hdr, param, out);
    }
    // The slot is cleared along with the free, so a later message finds no object and takes the
    // default path.
    case FRAME_MSG_DESTROY:
        if (hdr->param && *hdr->param) {
            MemFree(*hdr->param);
            *hdr->param = nullptr;
        }
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    if (!hdr->param || !*hdr->param)
        return FrameDefProc(hdr, param, out);
    const GmTipSkill& tip = *static_cast<const GmTipSkill*>(*hdr->param);
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure->size)
            *measure->size = GmTipSkillMeasure(tip.frameId);
        return 1;
    }
    case FRAME_MSG_LAYOUT:
        GmTipSkillLayout(tip.frameId, *static_cast<const FrameMsgLayout*>(param));
        return 1;
    case GM_TIP_SKILL_MSG_ATTRIBUTE: {
        // Both the agent and the skill's own attribute must match before the text is rebuilt. The
        // message goes on to the default handling either way.
        const auto* change = static_cast<const CharAttribRecordMsg*>(param);
        if (change && change->record && change->agent == tip.record.agentId &&
            change->record->attrib == ConstSkillGet(tip.record.skillId)->attribute)
            GmTipSkillUpdateText(tip);
        break;
    }
    case GM_TIP_SKILL_MSG_TITLE:
        // The title id travels in the pointer value itself; nothing is dereferenced.
        if (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param)) == ConstSkillGet(tip.record.skillId)->title)
            GmTipSkillUpdateText(tip);
        break;
    case GM_TIP_SKILL_MSG_PREF_FLAG: {
        const auto* change = static_cast<const uint32_t*>(param);
        // Only the preference's id is compared. Its new value is not read here, since the rebuild
        // asks for the description anew.
        if (change && change[0] == GM_SKILL_PREF_FLAG_CONCISE)
            GmTipSkillUpdateText(tip);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
