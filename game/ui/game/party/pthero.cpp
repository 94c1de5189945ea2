// The hero row: a hero beneath its owner's player row, with the commander
// button of the player's own heroes.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmcommander.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/party_int.h"

namespace {

// Runs a hero's row: a member bar, preceded by a commander button when the hero belongs to the
// local player. Creation copies the hero's ids, and these decide which messages concern the row.
// Selections are matched on owner and agent together, commander broadcasts on the agent id alone.
// Clicks on the bar go to the parent as a selection, while the commander button's notifications
// are broadcast with the hero id. Layout and measuring share one routine, so both walk the
// children in the same order.
constexpr uint32_t PT_HERO_NONE = 38;  // a hero id: none set
constexpr uint32_t PT_HERO_STYLE_OUTPOST_CLEARED = 0x40000;
constexpr uint32_t PT_HERO_COMMANDER_FLAGS = 0x86;
constexpr float PT_HERO_INDENT = 20;
constexpr float PT_HERO_GAP = 2;
constexpr uint32_t PT_HERO_BAR_MEASURE_FLAGS = 0x22;
constexpr uint32_t PT_TEXT_HERO_NUMBER = 4;

struct PtHero : UiCtlInstance {
    uint32_t heroAgentId = 0;
    uint32_t heroId = PT_HERO_NONE;
    // Zero-based position, -1 until a PT_HERO_MSG_SLOT message sets it.
    int32_t slot = -1;
    uint32_t ownerPlayerId = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override {
        ASSERT_TEXT(data && *static_cast<void**>(data), "msg.createParam");
        const auto* msg = *static_cast<const PtAddressMsg* const*>(data);
        ASSERT_TEXT(msg->entry, "uiMsg.hero");
        const auto* hero = static_cast<const PartyHero*>(msg->entry);
        heroAgentId = hero->agentId;
        ownerPlayerId = hero->ownerPlayerId;
        heroId = hero->valueA;
        uint32_t barStyles = PtMemberBarStyles(FrameTestStyles(frameId, 0xFFFFFFFFu)) | PT_ROW_CHILD_STYLES;
        // Clearing comes after the styles are combined, so the bit is gone whichever operand
        // supplied it. PtMemberBarStyles puts it in its base value: 0x468000 without 0x40000
        // leaves 0x428000.
        if (MissionCliGetMap() == 0)
            barStyles &= ~PT_HERO_STYLE_OUTPOST_CLEARED;
        if (const uint32_t bar = FrameCreate(frameId, barStyles, PT_HERO_CHILD_BAR, PtMemberBarProc, nullptr, L"Bar")) {
            FrameEnable(bar, FrameIsEnabled(frameId));
            FrameSendMessage(bar, PT_MEMBER_BAR_MSG_SET_ID, (void*)(uintptr_t)heroAgentId, nullptr);
        }
        // Other players' heroes get no button and no broadcast registration, so the rest of the
        // row has to cope with a missing commander child.
        if (ownerPlayerId == MissionCliGetPlayerId()) {
            const uint32_t commander = FrameCreate(frameId, PT_ROW_CHILD_STYLES, PT_HERO_CHILD_COMMANDER,
                                                   PtAgentCommanderBtnProc, nullptr, L"Commander");
            // Asks whether this hero's commander is already open, since the row may be created
            // after the broadcast that announced it. The answer is written through the pointer; if
            // nobody answers, open stays 0 and the button starts unchecked.
            uint32_t open = 0;
            GmCommanderQuery query = {heroAgentId, &open};
            FrameBroadcastMessage(GM_COMMANDER_UI_HERO_IS_OPEN, &query, nullptr);
            if (commander)
                CtlBtnSetChecked(commander, open ? 1 : 0);
            FrameRegisterBroadcast(frameId, GM_COMMANDER_UI_HERO_AGENT);
            FrameRegisterBroadcast(frameId, GM_COMMANDER_UI_HERO_CLOSED);
        }
    }
    void SetSlot(int32_t index) {
        // Stored even without a commander button, so PT_HERO_MSG_GET_SLOT also works for other
        // players' heroes. The label counts from one: index 0 shows 1.
        slot = index;
        if (const uint32_t commander = Child(PT_HERO_CHILD_COMMANDER))
            CtlBtnSetCodedText(commander, TextEncode(PT_TEXT_HERO_NUMBER, {{TEXT_PARAM_NUM1, (uint32_t)index + 1}}));
    }
    void OnSelection(const PtSelection* selection) {
        if (!selection || selection->memberType != PT_MEMBER_HERO)
            return;
        // A hero's selection id packs the owner's player id with the agent id. Both must match,
        // and a selection for another hero leaves this bar's state alone.
        uint32_t player = 0, agent = 0;
        PtUnpackHeroId(selection->id, &player, &agent);
        if (player == ownerPlayerId && agent == heroAgentId)
            FrameSendMessage(Child(PT_HERO_CHILD_BAR), PT_MEMBER_BAR_MSG_SELECTED,
                             (void*)(uintptr_t)(selection->selected ? 1 : 0), nullptr);
    }
    void OnEnable(void* data) override {
        IPtEnableMouse(frameId, data != nullptr);
        if (const uint32_t bar = Child(PT_HERO_CHILD_BAR))
            FrameEnable(bar, data != nullptr);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == PT_HERO_CHILD_BAR && notify.notifyId == PT_MEMBER_BAR_NOTIFY_CLICK) {
            PtSelection selection = {PT_MEMBER_HERO, (uint32_t)(uintptr_t)notify.param, 0};
            // The id can only be sent if packing succeeds; otherwise the click ends here and the
            // parent hears nothing.
            if (PtTryPackHeroId(ownerPlayerId, heroAgentId, &selection.id, "hero row"))
                FrameNotifyParent(frameId, PT_ROW_NOTIFY_SELECT, &selection, nullptr);
        } else if (notify.childCode == PT_HERO_CHILD_COMMANDER &&
                   (notify.notifyId == PT_COMMANDER_NOTIFY_OPEN || notify.notifyId == PT_COMMANDER_NOTIFY_CLOSE)) {
            // The open and close requests carry the hero id, whereas the broadcasts that come back
            // to PtHeroProc carry an agent id. Receivers get a pointer to this local copy, valid
            // only while the call runs.
            uint32_t record = heroId;
            FrameBroadcastMessage(notify.notifyId == PT_COMMANDER_NOTIFY_OPEN ? UI_MSG_HERO_COMMANDER_OPEN
                                                                              : UI_MSG_HERO_COMMANDER_CLOSE,
                                  &record, nullptr);
        }
    }
    // Handles both passes: with occupied set it measures, with null it places. Each step uses up
    // part of the margins, so the order must stay the same in both branches or the measured size
    // will not fit the layout.
    void Arrange(FrameRect* margins, FrameSize* occupied) {
        const uint32_t commander = Child(PT_HERO_CHILD_COMMANDER);
        if (commander) {
            if (occupied)
                IPtMeasure(commander, PT_HERO_COMMANDER_FLAGS, margins, occupied);
            else
                IPtPlace(commander, PT_HERO_COMMANDER_FLAGS, margins);
        } else if (occupied) {
            // Without a button the indent stands in for it. Together with the gap below, the left
            // margin advances by 20 + 2 = 22 before the bar.
            FrameMarginsAdvanceMeasure(PT_HERO_INDENT, FRAME_MARGINS_LEFT, margins, occupied);
        } else {
            FrameMarginsAdvance(PT_HERO_INDENT, FRAME_MARGINS_LEFT, margins);
        }
        if (occupied) {
            FrameMarginsAdvanceMeasure(PT_HERO_GAP, FRAME_MARGINS_LEFT, margins, occupied);
            IPtMeasure(Child(PT_HERO_CHILD_BAR), PT_HERO_BAR_MEASURE_FLAGS, margins, occupied);
        } else {
            FrameMarginsAdvance(PT_HERO_GAP, FRAME_MARGINS_LEFT, margins);
            IPtPlace(Child(PT_HERO_CHILD_BAR), PT_ROW_PLACE_FLAGS, margins);
        }
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        Arrange(&margins, nullptr);
    }
    void OnMeasure(void* data) override {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(data);
        FrameRect margins = IPtMeasureMargins(measure);
        FrameSize occupied = {0, 0};
        Arrange(&margins, &occupied);
        if (measure.size)
            *measure.size = occupied;
    }
};

}  // namespace

int PtHeroProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case PT_ROW_MSG_SELECTION:
        static_cast<PtHero*>(UiCtlInstanceFromMsg(hdr))->OnSelection(static_cast<const PtSelection*>(param));
        return 1;
    case PT_HERO_MSG_SLOT:
        static_cast<PtHero*>(UiCtlInstanceFromMsg(hdr))->SetSlot((int32_t)(uintptr_t)param);
        return 1;
    case PT_HERO_MSG_GET_SLOT:
        // The caller must supply the result pointer. It receives -1 if no slot has been assigned
        // yet.
        ASSERT_TEXT(out, "slot");
        *static_cast<int32_t*>(out) = static_cast<PtHero*>(UiCtlInstanceFromMsg(hdr))->slot;
        return 1;
    case GM_COMMANDER_UI_HERO_AGENT:
    case GM_COMMANDER_UI_HERO_CLOSED:
        // The parameter points to an agent id, and null is ignored. A broadcast about another hero
        // does not touch this button, so opening one commander does not uncheck the others here.
        if (param) {
            auto* self = static_cast<PtHero*>(UiCtlInstanceFromMsg(hdr));
            const uint32_t commander = self->Child(PT_HERO_CHILD_COMMANDER);
            if (commander && *static_cast<const uint32_t*>(param) == self->heroAgentId)
                CtlBtnSetChecked(commander, hdr->msgId == GM_COMMANDER_UI_HERO_AGENT ? 1 : 0);
        }
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<PtHero>(hdr, param, out);
}
