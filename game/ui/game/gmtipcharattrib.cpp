// The character-attribute tooltip.
#include "game/ui/game/gmtipcharattrib.h"

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/char/charattrib.h"
#include "game/const/constchar.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"

namespace {

constexpr uint32_t GM_TIP_CHAR_ATTRIB_TEXT_STYLES = 0x280;
constexpr float GM_TIP_CHAR_ATTRIB_MAX_WIDTH = 400;

// The ids with placeholders are filled in GmTipCharAttribBuildText, so the order of its NUM1, NUM1
// + 1 and NUM1 + 2 arguments has to stay in step with the wording of the texts.
enum : uint32_t {
    GM_TIP_CHAR_ATTRIB_TEXT_BREAK = 2,
    GM_TIP_CHAR_ATTRIB_TEXT_LEVEL = 707,
    GM_TIP_CHAR_ATTRIB_TEXT_LEVEL_BONUS = 708,
    GM_TIP_CHAR_ATTRIB_TEXT_LOWER = 709,
    GM_TIP_CHAR_ATTRIB_TEXT_LOWER_HERE = 710,
    GM_TIP_CHAR_ATTRIB_TEXT_RAISE = 711,
    GM_TIP_CHAR_ATTRIB_TEXT_SHORT = 712,
};

// Two line breaks before a section that follows text.
void GmTipCharAttribSeparate(TArray<wchar_t>* text) {
    // A buffer can have a count and still hold nothing but a terminator, so the first character is
    // tested too. The first section thus starts without blank space above it.
    if (text->Count() && (*text)[0]) {
        TextBufferAppendId(text, GM_TIP_CHAR_ATTRIB_TEXT_BREAK);
        TextBufferAppendId(text, GM_TIP_CHAR_ATTRIB_TEXT_BREAK);
    }
}

// Holds which attribute of which agent the tip shows. The text itself is not cached: Rebuild
// derives it again from the frame's styles and the current attribute record, and
// GmTipCharAttribProc calls it when a broadcast concerns this agent and attribute.
class GmTipCharAttrib : public UiCtlInstance {
public:
    uint32_t m_agent = 0;
    // CHAR_ATTRIBS is one past the last valid index, so the member names no attribute until
    // OnCreate fills it.
    uint32_t m_attrib = CHAR_ATTRIBS;

    void OnCreate(void* data) override {
        // The message data points to a slot that holds the create parameter, hence the double
        // dereference. Null data ends in the same assertion as a null parameter.
        const auto* record = data ? static_cast<const GmTipCharAttribParam*>(*static_cast<void**>(data)) : nullptr;
        ASSERT_TEXT(record, "data.createParam");
        m_agent = record->agent;
        m_attrib = record->attrib;
        ASSERT_TEXT(m_attrib < (unsigned)CHAR_ATTRIBS, "m_attrib < (unsigned)CHAR_ATTRIBS");
        // The child has to exist before Rebuild runs, because Rebuild looks it up by its code to
        // set the text.
        const uint32_t child = FrameCreate(frameId, GM_TIP_CHAR_ATTRIB_TEXT_STYLES, GM_TIP_CHAR_ATTRIB_CHILD_TEXT,
                                           CtlTextMlProc, nullptr, nullptr);
        FrameSetMouseFlags(child, 0, 0xFFFFFFFFu);
        Rebuild();
        // Both broadcasts can change the text: the points available decide whether the shortage
        // line appears, and the record supplies the ranks and costs.
        FrameRegisterBroadcast(frameId, CHAR_MSG_ATTRIB_POINTS_AVAIL);
        FrameRegisterBroadcast(frameId, CHAR_MSG_ATTRIB_RECORD);
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        // An offered width counts only between 0 and the maximum: 250 stays 250, while 600 or 0
        // gives 400.
        const float width = msg.availWidth > 0 && msg.availWidth < GM_TIP_CHAR_ATTRIB_MAX_WIDTH
                                ? msg.availWidth
                                : GM_TIP_CHAR_ATTRIB_MAX_WIDTH;
        *msg.size = FrameMeasure(FrameGetChild(frameId, GM_TIP_CHAR_ATTRIB_CHILD_TEXT), {width, msg.availHeight});
    }
    void Rebuild() {
        TArray<wchar_t> text;
        GmTipCharAttribBuildText(FrameTestStyles(frameId, 0xFFFFFFFFu), m_agent, m_attrib, &text);
        CtlTextMlSetCodedText(FrameGetChild(frameId, GM_TIP_CHAR_ATTRIB_CHILD_TEXT), text.Count() ? text.Ptr() : L"");
    }
};

}  // namespace

// Builds the text in the fixed order level, lower, raise, with one section per style bit set, so
// several can appear in one tip. With none of the three bits set it gives the name and description
// instead.
void GmTipCharAttribBuildText(uint32_t styles, uint32_t agent, uint32_t attrib, TArray<wchar_t>* text) {
    text->Truncate(0);
    text->SetChunkSize(128);
    const AttribRecord* record = CharAttribGet(agent, attrib);
    // Without a record for the attribute, the code below reads this local fallback and needs no
    // null checks. It must live as long as record does, which is to the end of the function.
    const AttribRecord none = {attrib, 0, 0, 0, -1};
    if (!record)
        record = &none;
    // Negative values are raised to 0 before the cast; otherwise -1 would be shown as 4294967295.
    const uint32_t rank = record->baseValue > 0 ? (uint32_t)record->baseValue : 0;
    const uint32_t level = record->value > 0 ? (uint32_t)record->value : 0;
    // The sections pass a pointer into this buffer as a text parameter, so it must not be changed
    // or go out of scope before the last of them.
    TArray<wchar_t> name;
    TextBufferEncodeId(&name, ConstAttribGetNameText(attrib));
    const uint32_t sections = GM_TIP_CHAR_ATTRIB_STYLE_LEVEL | GM_TIP_CHAR_ATTRIB_STYLE_LOWER |
                              GM_TIP_CHAR_ATTRIB_STYLE_RAISE;
    if (!(styles & sections)) {
        TextBufferEncodeId(text, ConstAttribGetNameText(attrib));
        TextBufferAppendId(text, GM_TIP_CHAR_ATTRIB_TEXT_BREAK);
        TextBufferAppendId(text, ConstAttribGetDescText(attrib));
        return;
    }
    if (styles & GM_TIP_CHAR_ATTRIB_STYLE_LEVEL) {
        GmTipCharAttribSeparate(text);
        // With a base value of 9 and a value of 11 the bonus text is chosen and gets 9 and 11;
        // with 9 and 9 the plain one is.
        TextBufferAppend(text, level == rank ? GM_TIP_CHAR_ATTRIB_TEXT_LEVEL : GM_TIP_CHAR_ATTRIB_TEXT_LEVEL_BONUS,
                         {{TEXT_PARAM_NUM1, rank}, {TEXT_PARAM_NUM1 + 1, level}, {TEXT_PARAM_CODED1, name.Ptr()}});
    }
    if (styles & GM_TIP_CHAR_ATTRIB_STYLE_LOWER) {
        GmTipCharAttribSeparate(text);
        // The third number is the rank after lowering. Rank 0 stays 0 here, since 0 - 1 would wrap
        // around as an unsigned number.
        TextBufferAppend(text, GM_TIP_CHAR_ATTRIB_TEXT_LOWER,
                         {{TEXT_PARAM_NUM1, record->rankCost},
                          {TEXT_PARAM_NUM1 + 1, rank},
                          {TEXT_PARAM_NUM1 + 2, rank ? rank - 1 : 0},
                          {TEXT_PARAM_CODED1, name.Ptr()}});
        if (MissionCliGetMap() != MISSION_CLI_MAP_OUTPOST && !MissionCliIsPvpMap())
            TextBufferAppendId(text, GM_TIP_CHAR_ATTRIB_TEXT_LOWER_HERE);
    }
    if (styles & GM_TIP_CHAR_ATTRIB_STYLE_RAISE) {
        GmTipCharAttribSeparate(text);
        const int32_t cost = record->nextCost;
        TextBufferAppend(text, GM_TIP_CHAR_ATTRIB_TEXT_RAISE,
                         {{TEXT_PARAM_NUM1, (uint32_t)cost},
                          {TEXT_PARAM_NUM1 + 1, rank},
                          {TEXT_PARAM_NUM1 + 2, rank + 1},
                          {TEXT_PARAM_CODED1, name.Ptr()}});
        // With a cost of 5 and 3 points available the line reports 2 missing. The comparison is
        // signed, and inside the branch the difference is above 0, so the cast keeps its value.
        const int32_t avail = CharAttribGetPointsAvail(agent);
        if (avail < cost)
            TextBufferAppend(text, GM_TIP_CHAR_ATTRIB_TEXT_SHORT,
                             {{TEXT_PARAM_CODED1, name.Ptr()}, {TEXT_PARAM_NUM1, (uint32_t)(cost - avail)}});
    }
}

// The class query is answered before any instance is needed. The two broadcasts refresh the text
// first and then, like other messages, still go on to UiCtlInstanceRun.
int GmTipCharAttribProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlTipProc;
        return 0;
    case CHAR_MSG_ATTRIB_POINTS_AVAIL:
        // The payload is a pointer to the id of the agent whose points changed; a null one is
        // ignored.
        if (param) {
            auto* self = static_cast<GmTipCharAttrib*>(UiCtlInstanceFromMsg(hdr));
            if (*static_cast<const uint32_t*>(param) == self->m_agent)
                self->Rebuild();
        }
        break;
    case CHAR_MSG_ATTRIB_RECORD:
        if (param) {
            auto* self = static_cast<GmTipCharAttrib*>(UiCtlInstanceFromMsg(hdr));
            const auto& msg = *static_cast<const CharAttribRecordMsg*>(param);
            // The record pointer inside the message may be null and is tested before its attribute
            // is read. Changes to other attributes of the same agent cause no rebuild.
            if (msg.agent == self->m_agent && msg.record && msg.record->attrib == self->m_attrib)
                self->Rebuild();
        }
        break;
    default:
        break;
    }
    return UiCtlInstanceRun<GmTipCharAttrib>(hdr, param, out);
}
