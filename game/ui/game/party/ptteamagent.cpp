// The team-agent row: a pet or ally travelling with the party, with the
// commander button of the player's pets.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/char/charcli.h"
#include "game/char/charscore.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmcommander.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/party_int.h"

namespace {

// Shows one agent as a member bar plus a commander button that is visible while the agent is a pet
// known to the character client. UpdatePet brings the button in line with that client, first at
// creation and again when a pet-added broadcast names this agent. Clicks on the button go out as
// broadcasts, and the commander's own opened and closed broadcasts come back through OnPetMessage
// to set the check mark, so the button follows the commander's real state.
constexpr uint32_t PT_TEXT_NUMBER = 4;
constexpr uint32_t PT_COMMANDER_FLAGS = 0x94;

struct PtTeamAgent : UiCtlInstance {
    uint32_t agentId = 0;
    // Taken from PtPetNumber in UpdatePet and given out later as the answer to number queries; 0
    // until the agent is a pet.
    uint32_t number = 0;
    // UpdatePet can run more than once, and this keeps the commander broadcasts from being
    // registered again.
    bool petRegistered = false;

    uint32_t Bar() const { return FrameGetChild(frameId, PT_TEAM_AGENT_CHILD_BAR); }
    uint32_t Commander() const { return FrameGetChild(frameId, PT_TEAM_AGENT_CHILD_COMMANDER); }

    void OnCreate(void* data) override {
        ASSERT_TEXT(data && *static_cast<void**>(data), "msg.createParam");
        const auto* msg = *static_cast<const PtAddressMsg* const*>(data);
        ASSERT_TEXT(msg->entry, "uiMsg.teamAgent");
        // The entry must begin with the agent id. The id is copied, so the row keeps no pointer
        // into the party client's data.
        agentId = *static_cast<const uint32_t*>(msg->entry);
        // The full mask asks for all of the row's style bits, from which the bar's styles are
        // derived.
        const uint32_t styles = FrameTestStyles(frameId, 0xFFFFFFFFu);
        const uint32_t bar = FrameCreate(frameId, PtMemberBarStyles(styles) | PT_ROW_CHILD_STYLES,
                                         PT_TEAM_AGENT_CHILD_BAR, PtMemberBarProc, nullptr, L"Bar");
        if (bar) {
            FrameEnable(bar, FrameIsEnabled(frameId));
            FrameSendMessage(bar, PT_MEMBER_BAR_MSG_SET_ID, (void*)(uintptr_t)agentId, nullptr);
        }
        // Made for allies too and merely hidden, so one that becomes a pet later needs nothing but
        // FrameShow.
        FrameCreate(frameId, PT_ROW_CHILD_STYLES, PT_TEAM_AGENT_CHILD_COMMANDER, PtAgentCommanderBtnProc, nullptr,
                    L"Commander");
        // Registered for every row, since this is the message that turns an ally into a pet.
        FrameRegisterBroadcast(frameId, CHAR_MSG_PET_ADDED);
        UpdatePet(false);
    }

    // With notify set the parent is told that the agent is now a pet; creation passes false, as
    // nothing has changed for the parent yet.
    void UpdatePet(bool notify) {
        const uint32_t commander = Commander();
        const bool pet = CharCliPetGet(agentId, nullptr);
        if (commander)
            FrameShow(commander, pet);
        if (pet) {
            number = PtPetNumber(agentId);
            // The client has just confirmed the pet, so its enumeration must find the agent as
            // well.
            ASSERT_TEXT(number, "agentId");
            if (commander)
                CtlBtnSetCodedText(commander, TextEncode(PT_TEXT_NUMBER, {{TEXT_PARAM_NUM1, number}}));
            // Starts at 0, so if nobody answers the query the button is left unchecked.
            uint32_t open = 0;
            GmCommanderQuery query = {agentId, &open};
            FrameBroadcastMessage(GM_COMMANDER_UI_PET_IS_OPEN, &query, nullptr);
            if (commander)
                CtlBtnSetChecked(commander, open ? 1 : 0);
            if (!petRegistered) {
                FrameRegisterBroadcast(frameId, GM_COMMANDER_UI_PET_CLOSED);
                FrameRegisterBroadcast(frameId, GM_COMMANDER_UI_PET_OPENED);
                FrameRegisterBroadcast(frameId, GM_COMMANDER_UI_PET_NUMBER);
                petRegistered = true;
            }
        }
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
        if (notify)
            FrameNotifyParent(frameId, PT_TEAM_AGENT_NOTIFY_PET, (void*)(uintptr_t)agentId, nullptr);
    }

    void OnEnable(void* data) override {
        const bool enabled = data != nullptr;
        IPtEnableMouse(frameId, enabled);
        if (const uint32_t bar = Bar())
            FrameEnable(bar, enabled);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode != PT_TEAM_AGENT_CHILD_COMMANDER)
            return;
        uint32_t record = agentId;
        if (notify.notifyId == PT_COMMANDER_NOTIFY_OPEN)
            FrameBroadcastMessage(UI_MSG_PET_COMMANDER_OPEN, &record, nullptr);
        else if (notify.notifyId == PT_COMMANDER_NOTIFY_CLOSE)
            FrameBroadcastMessage(UI_MSG_PET_COMMANDER_CLOSE, &record, nullptr);
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        // The same margins pass through both calls, button first. For an ally IPtPlace skips the
        // hidden button, and the bar starts from the whole client area. OnMeasure keeps the same
        // order so that both agree.
        IPtPlace(Commander(), PT_COMMANDER_FLAGS, &margins);
        IPtPlace(Bar(), PT_ROW_PLACE_FLAGS, &margins);
    }
    void OnMeasure(void* data) override {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(data);
        FrameRect margins = IPtMeasureMargins(measure);
        FrameSize occupied = {0, 0};
        IPtMeasure(Commander(), PT_COMMANDER_FLAGS, &margins, &occupied);
        IPtMeasure(Bar(), PT_ROW_MEASURE_FLAGS, &margins, &occupied);
        if (measure.size)
            *measure.size = occupied;
    }

    // Each of these messages has the agent id as its first word, GmCommanderQuery included, so the
    // row can drop those for other agents before it knows the type.
    void OnPetMessage(uint32_t msgId, void* param) {
        if (!param)
            return;
        const uint32_t agent = *static_cast<const uint32_t*>(param);
        if (agent != agentId)
            return;
        switch (msgId) {
        case CHAR_MSG_PET_ADDED:
            UpdatePet(true);
            break;
        case GM_COMMANDER_UI_PET_NUMBER:
            if (uint32_t* answer = static_cast<const GmCommanderQuery*>(param)->out)
                *answer = number;
            break;
        // Opened and closed both arrive here; opened checks the button and closed unchecks it.
        default: {
            const uint32_t commander = Commander();
            ASSERT_TEXT(commander, "petFrame");
            CtlBtnSetChecked(commander, msgId == GM_COMMANDER_UI_PET_OPENED ? 1 : 0);
            break;
        }
        }
    }
};

}  // namespace

// Pets are numbered after the heroes in the party: with two heroes the first pet gets 2 + 1 = 3
// and the second 4. An agent that is not among the pets gets 0.
uint32_t PtPetNumber(uint32_t agentId) {
    uint32_t cursor = 0;
    uint32_t position = 0;
    while (const uint32_t pet = CharCliPetEnum(&cursor)) {
        ++position;
        if (pet == agentId)
            return CharCliHeroPartyCount() + position;
    }
    return 0;
}

int PtTeamAgentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_PET_ADDED:
    case GM_COMMANDER_UI_PET_NUMBER:
    case GM_COMMANDER_UI_PET_CLOSED:
    case GM_COMMANDER_UI_PET_OPENED:
        static_cast<PtTeamAgent*>(UiCtlInstanceFromMsg(hdr))->OnPetMessage(hdr->msgId, param);
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<PtTeamAgent>(hdr, param, out);
}
