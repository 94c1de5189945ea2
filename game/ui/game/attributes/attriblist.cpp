// The attribute list: one row per attribute of an agent, with its name,
// level and the two level buttons.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/char/charattrib.h"
#include "game/char/charscore.h"
#include "game/const/constchar.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/attributes/attrib_int.h"
#include "game/ui/game/gmtipcharattrib.h"

namespace {

// Lists an agent's attributes as rows in the page of a view, with the attribute id as the item
// code. Fill clears the page and rebuilds it from the client's records, and runs when the agent or
// its profession changes. The other broadcasts make small changes: a hidden attribute loses its
// row, and a record without a row gets one. Each row passes its agent and attribute to its buttons
// and its level, and the level then follows record changes by itself.
constexpr uint32_t ATTRIB_LIST_VIEW_STYLES = 0x20280;
constexpr uint32_t ATTRIB_LIST_NAME_STYLES = 0xA0000;
constexpr uint32_t ATTRIB_LIST_NAME_COLOR = 0xFFFFEAB8;
constexpr uintptr_t ATTRIB_LIST_NAME_EFFECTS = 64;
constexpr const wchar_t* ATTRIB_LIST_ROW_FORM = L"Attributes-ListItem";

class AttribList : public UiCtlInstance {
public:
    // Zero stands for no agent: Fill then leaves the list empty and the broadcast cases do
    // nothing.
    uint32_t m_agent = 0;

    uint32_t Page() const { return CtlViewGetPage(FrameGetChild(frameId, ATTRIB_LIST_CHILD_VIEW)); }

    void OnCreate(void*) override {
        CtlViewFrameDesc page = {0, CtlFrameListProc, nullptr};
        const uint32_t view =
            FrameCreate(frameId, ATTRIB_LIST_VIEW_STYLES, ATTRIB_LIST_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
        if (!FrameTestStyles(frameId, ATTRIB_LIST_STYLE_NO_HIGHLIGHT))
            FrameSubclass(view, UiCtlHighlightProc, 0);
        // The view must exist by now, because Page looks it up. While m_agent still has its
        // initial 0 this adds no rows; they come with ATTRIB_LIST_MSG_SET_AGENT.
        Fill();
        FrameRegisterBroadcast(frameId, CHAR_MSG_ATTRIB_HIDDEN);
        FrameRegisterBroadcast(frameId, CHAR_MSG_ATTRIB_RECORD);
        FrameRegisterBroadcast(frameId, CHAR_MSG_PROFESSION);
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        *msg.size = FrameMeasure(FrameGetChild(frameId, ATTRIB_LIST_CHILD_VIEW), {msg.availWidth, msg.availHeight});
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(FrameGetChild(frameId, ATTRIB_LIST_CHILD_VIEW), {0, 0}, {msg.clientWidth, msg.clientHeight});
    }

    // A row for the attribute at the end; an id past the table adds none.
    void AddRow(uint32_t attrib) {
        // AttribListRow asserts the same bound when it is created, so an id out of range has to
        // stop here, where it only costs a log line and a row.
        if (attrib >= CHAR_ATTRIBS) {
            LogMsgA(LOG_DIAGNOSTIC, "Attribute list: attribute %u of agent %u is past the table; no row", attrib,
                    m_agent);
            return;
        }
        AttribRowParam param = {m_agent, attrib};
        // The attribute id doubles as the item code, which is what lets AttribListProc find or
        // destroy a row by attribute later.
        CtlFrameListAddItem(Page(), 0, attrib, AttribListRowProc, &param);
    }
    void Fill() {
        const uint32_t page = Page();
        // Clearing comes before the test for an agent, so that setting agent 0 empties the list
        // instead of leaving the old rows.
        FrameSendMessage(page, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        if (!m_agent)
            return;
        // The cursor carries the position from one CharAttribEnum call to the next, so it must
        // start at 0 for each fill. A null record ends the loop.
        unsigned cursor = 0;
        while (const AttribRecord* record = CharAttribEnum(m_agent, &cursor))
            AddRow(record->attrib);
    }
};

class AttribListRow : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        const auto* param = static_cast<const AttribRowParam*>(AttribCreateParam(data));
        ASSERT_TEXT(param, "msg.createParam");
        ASSERT_TEXT(param->attrib < (unsigned)CHAR_ATTRIBS, "createParam.attrib < (unsigned)CHAR_ATTRIBS");
        // Both buttons and the level receive this same record, so all parts of a row work on one
        // agent and one attribute.
        AttribRowParam record = *param;
        FrameCreate(frameId, 0, ATTRIB_ROW_CHILD_DEC, AttribDecButtonProc, &record, L"BtnDec");
        FrameCreate(frameId, 0, ATTRIB_ROW_CHILD_INC, AttribIncButtonProc, &record, L"BtnInc");
        FrameCreate(frameId, 0, ATTRIB_ROW_CHILD_LEVEL, AttribLevelProc, &record, L"Level");
        const uint32_t name =
            FrameCreate(frameId, ATTRIB_LIST_NAME_STYLES, ATTRIB_ROW_CHILD_NAME, CtlTextProc, nullptr, L"Name");
        CtlTextSetCodedText(name, TextEncodeId(ConstAttribGetNameText(record.attrib)));
        FrameSetMouseFlags(name, FRAME_MOUSE_HOVER, 0);
        const GrColor color = {ATTRIB_LIST_NAME_COLOR};
        CtlTextSetColor(name, &color);
        CtlMsgSend75(name, reinterpret_cast<const void*>(ATTRIB_LIST_NAME_EFFECTS));
        const GmTipCharAttribParam tip = {record.agent, record.attrib};
        FrameSetTip(name, 0, GmTipCharAttribProc, &tip, sizeof(tip));
        FrameSetTipPlacement(name, 10, 3, {0, 0});
        // The form is applied last, when the four named children it can refer to are all there.
        FrameApplyForm(frameId, ATTRIB_LIST_ROW_FORM);
    }
};

}  // namespace

// Does the same lookup as AttribList::Page, for callers that hold only the list's frame id.
uint32_t AttribListGetPage(uint32_t listFrameId) {
    return CtlViewGetPage(FrameGetChild(listFrameId, ATTRIB_LIST_CHILD_VIEW));
}

int AttribListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case ATTRIB_LIST_MSG_SET_AGENT: {
        auto* self = static_cast<AttribList*>(UiCtlInstanceFromMsg(hdr));
        const auto agent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param));
        // Setting the agent already shown keeps the existing rows. Only a different id, 0
        // included, rebuilds the list.
        if (agent != self->m_agent) {
            self->m_agent = agent;
            self->Fill();
        }
        return 1;
    }
    case CHAR_MSG_ATTRIB_HIDDEN:
        if (param) {
            auto* self = static_cast<AttribList*>(UiCtlInstanceFromMsg(hdr));
            // The first word is the agent and the second the attribute. The row is looked up
            // first, so that the destroy message goes out only for an item the list has.
            const uint32_t* words = static_cast<const uint32_t*>(param);
            if (self->m_agent && words[0] == self->m_agent && CtlFrameListGetItemFrameId(self->Page(), words[1]))
                FrameSendMessage(self->Page(), CTL_FRAMELIST_MSG_DESTROY, reinterpret_cast<void*>((uintptr_t)words[1]),
                                 nullptr);
        }
        return 1;
    case CHAR_MSG_ATTRIB_RECORD:
        if (param) {
            auto* self = static_cast<AttribList*>(UiCtlInstanceFromMsg(hdr));
            const auto& msg = *static_cast<const CharAttribRecordMsg*>(param);
            // Only an attribute without a row is handled here. If the row exists, its level child
            // receives the same broadcast and refreshes its own number, so the list has nothing to
            // do.
            if (self->m_agent && msg.agent == self->m_agent && msg.record &&
                !CtlFrameListGetItemFrameId(self->Page(), msg.record->attrib))
                self->AddRow(msg.record->attrib);
        }
        return 1;
    case CHAR_MSG_PROFESSION:
        if (param) {
            auto* self = static_cast<AttribList*>(UiCtlInstanceFromMsg(hdr));
            // Here param points to the agent's id. A full refill both drops rows whose attributes
            // are no longer enumerated and adds new ones.
            if (self->m_agent && *static_cast<const uint32_t*>(param) == self->m_agent)
                self->Fill();
        }
        return 1;
    default:
        return UiCtlInstanceRun<AttribList>(hdr, param, out);
    }
}

int AttribListRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<AttribListRow>(hdr, param, out);
}
