// The attribute list's level: the effective level in the colour of its
// difference from the bought rank.
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/char/charattrib.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/attributes/attrib_int.h"
#include "game/ui/game/gmtipcharattrib.h"

namespace {

// Shows one attribute's level as a number, coloured by how it compares with the base rank.
// OnCreate takes agent and attribute from the creation parameter and builds the text child. Update
// then reads the record afresh and sets both number and colour, so no level is stored here.
// AttribLevelProc sees each message first: it runs Update when a record broadcast matches the
// agent and attribute, and passes that message on to the instance as well.
constexpr uint32_t ATTRIB_LEVEL_TEXT_STYLES = 0xA4000;
constexpr uintptr_t ATTRIB_LEVEL_TEXT_EFFECTS = 64;
constexpr uint32_t ATTRIB_LEVEL_TEXT_NUMBER = 4;

class AttribLevel : public UiCtlInstance {
public:
    uint32_t m_agent = 0;
    uint32_t m_attrib = CHAR_ATTRIBS;

    void OnCreate(void* data) override {
        const auto* param = static_cast<const AttribRowParam*>(AttribCreateParam(data));
        ASSERT_TEXT(param, "msg.createParam");
        m_agent = param->agent;
        m_attrib = param->attrib;
        const uint32_t text =
            FrameCreate(frameId, ATTRIB_LEVEL_TEXT_STYLES, ATTRIB_LEVEL_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
        CtlMsgSend75(text, reinterpret_cast<const void*>(ATTRIB_LEVEL_TEXT_EFFECTS));
        // Update finds the text child by its code, so it can only run once the child above exists.
        Update();
        const GmTipCharAttribParam tip = {m_agent, m_attrib};
        FrameSetTip(frameId, GM_TIP_CHAR_ATTRIB_STYLE_LEVEL, GmTipCharAttribProc, &tip, sizeof(tip));
        FrameSetTipPlacement(frameId, 10, 5, {-79, 0});
        FrameRegisterBroadcast(frameId, CHAR_MSG_ATTRIB_RECORD);
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(FrameGetChild(frameId, ATTRIB_LEVEL_CHILD_TEXT), {0, -1}, {msg.clientWidth, msg.clientHeight});
    }
    void Update() {
        const AttribRecord* record = CharAttribGet(m_agent, m_attrib);
        const int32_t rank = record ? record->baseValue : 0;
        // A missing record gives rank 0 and level 0, and a negative value is raised to 0, which
        // keeps the unsigned cast below correct. With value -2 and baseValue 3 the row shows 0 in
        // the colour for below.
        const int32_t level = record && record->value > 0 ? record->value : 0;
        const uint32_t text = FrameGetChild(frameId, ATTRIB_LEVEL_CHILD_TEXT);
        CtlTextSetCodedText(text, TextEncode(ATTRIB_LEVEL_TEXT_NUMBER, {{TEXT_PARAM_NUM1, (uint32_t)level}}));
        const GrColor color = {AttribLevelColor(level, rank)};
        CtlTextSetColor(text, &color);
    }
};

}  // namespace

// Level 12 with rank 10 gives the above colour, 9 with 10 the below colour, and 10 with 10 the
// equal one.
uint32_t AttribLevelColor(int32_t level, int32_t rank) {
    if (level < rank)
        return ATTRIB_LEVEL_COLOR_BELOW;
    if (level > rank)
        return ATTRIB_LEVEL_COLOR_ABOVE;
    return ATTRIB_LEVEL_COLOR_EQUAL;
}

int AttribLevelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlHighlightProc;
        return 0;
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = FrameInsets{0, 1, 0, 1};
        return 1;
    case CHAR_MSG_ATTRIB_RECORD:
        if (param) {
            auto* self = static_cast<AttribLevel*>(UiCtlInstanceFromMsg(hdr));
            const auto& msg = *static_cast<const CharAttribRecordMsg*>(param);
            // The broadcast reaches the level of each row, so agent and attribute must both match,
            // and the record may be null.
            if (msg.agent == self->m_agent && msg.record && msg.record->attrib == self->m_attrib)
                self->Update();
        }
        break;
    default:
        break;
    }
    return UiCtlInstanceRun<AttribLevel>(hdr, param, out);
}
