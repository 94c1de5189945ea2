// The party entry: an invitation row naming the other party's leader, its
// size and, in a tooltip, all its members.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/char/charplayer.h"
#include "game/party/partycli.h"
#include "game/ui/controls/gmctlselection.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gm.h"
#include "game/ui/game/gmagentname.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/party_int.h"
#include "game/ui/uitip.h"

namespace {

// Shows one invitation as a selectable row and keeps it in step with the party client.
// PtPartyEntryProc is the way in: selection, target and party messages go straight to
// PtPartyEntry, and the rest goes through UiCtlInstanceRun. The row stores only its party id and
// reads the party's size afresh when a party message names that id. A click or a matching target
// merely asks the parent for the selection; the look changes once PT_ROW_MSG_SELECTION arrives.
// The tooltip is a separate object that holds the same id and builds its lines through
// PtPartyEntryTipText.
constexpr uint32_t PT_TEXT_COUNT = 1221;
constexpr uint32_t PT_TEXT_MEMBER = 1222;
constexpr uint32_t PT_TEXT_HERO = 50540;
constexpr uint32_t PT_TEXT_NO_NAME = 704;
constexpr uint32_t PT_TEXT_LINE_BREAK = 2;
constexpr uint32_t PT_NAME_STYLES = 0x8000;
constexpr uint32_t PT_COUNT_STYLES = 0x88000;
constexpr uint32_t PT_TIP_EDGES_A = 10;
constexpr uint32_t PT_TIP_EDGES_B = 12;
// The codes the tip asks to hear. PARTY_MSG_VALUE is left out, in line with OnMessage, which turns
// it down. A new message that changes the member lines has to be added here as well.
constexpr uint32_t PT_ENTRY_TIP_CODES[] = {PARTY_MSG_HENCHMAN_ADD, PARTY_MSG_HENCHMAN_REMOVE, PARTY_MSG_HENCHMEN_CLEAR,
                                           PARTY_MSG_HERO_ADD,     PARTY_MSG_HERO_REMOVE,     PARTY_MSG_PLAYER_ADD,
                                           PARTY_MSG_PLAYER_REMOVE};

// A null pointer and a string whose first element is zero both count as no name, so callers can
// pass on a failed lookup unchecked.
const CodedString* PtNameOrNone(const CodedString* name) {
    return name && *name ? name : TextEncodeId(PT_TEXT_NO_NAME);
}

// The break goes in front of a line, and only when the buffer already holds something, so three
// lines get two breaks and none trails at the end. The caller passes the profession from a buffer
// of its own, because the name is encoded after it.
void PtAppendLine(TextWordArray* buffer, uint32_t textId, const CodedString* profession, const CodedString* name) {
    if (buffer->Count())
        TextBufferAppendId(buffer, PT_TEXT_LINE_BREAK);
    // Each parameter is copied into the buffer before the next scratch
    // string is made.
    TextWordArray nameCopy;
    TextBufferAppendCoded(&nameCopy, PtNameOrNone(name));
    TextBufferAppend(buffer, textId, {{TEXT_PARAM_CODED1, profession}, {TEXT_PARAM_CODED1 + 1, nameCopy.Ptr()}});
}

// The header has to stay the first member: the factory receives a pointer to it and casts that
// back to this struct to reach partyId.
struct PtPartyEntryTipParam {
    UiTipFactoryParam header;
    uint32_t partyId;
};

class PtPartyEntryTip : public UiTipContent {
public:
    explicit PtPartyEntryTip(uint32_t partyId) : m_partyId(partyId) {}
    const CodedString* GetText() override { return PtPartyEntryTipText(m_partyId, &m_text); }
    // Answers true only for a party message about this tip's party. It reads just the first word
    // of the param, so it relies on these messages starting with the party id.
    bool OnMessage(const FrameMsgHdr* hdr, void* param, void*) override {
        if (!param || hdr->msgId == PARTY_MSG_VALUE || !PtIsPartyMessage(hdr->msgId))
            return false;
        return *static_cast<const uint32_t*>(param) == m_partyId;
    }
    void GetBroadcasts(TArray<uint32_t>* codes) override {
        for (uint32_t code : PT_ENTRY_TIP_CODES)
            codes->Add(code);
    }

private:
    uint32_t m_partyId;
    // Owns the characters GetText returns, so that pointer holds only until the next GetText call
    // rewrites the buffer or the tip is deleted.
    TextWordArray m_text;
};

UiTipContent* PtPartyEntryTipFactory(const UiTipFactoryParam* record) {
    return new PtPartyEntryTip(reinterpret_cast<const PtPartyEntryTipParam*>(record)->partyId);
}

struct PtPartyEntry : UiCtlInstance {
    uint32_t partyId = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // The direction of the invitation is read from the row's style each time, so there is no
    // second copy of it to keep in step.
    uint32_t MemberType() const {
        return FrameTestStyles(frameId, PT_ENTRY_STYLE_INCOMING) ? MEMBER_TYPE_INVITE_IN : MEMBER_TYPE_INVITE_OUT;
    }

    // The create data points to a slot whose pointer value is the party id itself, not an address
    // to follow; zero fails the assertion. The children are made before the updates below, which
    // look them up by child code.
    void OnCreate(void* data) override {
        partyId = data ? (uint32_t)(uintptr_t)*static_cast<void**>(data) : 0;
        ASSERT_TEXT(partyId, "msg.createParam");
        const uint32_t selection =
            FrameCreate(frameId, 0, PT_ENTRY_CHILD_SELECTION, GmCtlSelectionProc, nullptr, L"Selection");
        if (selection)
            FrameSetLayer(selection, -1);
        FrameCreate(frameId, PT_NAME_STYLES, PT_ENTRY_CHILD_NAME, GmAgentNameProc, nullptr, L"NameProf");
        FrameCreate(frameId, PT_COUNT_STYLES, PT_ENTRY_CHILD_COUNT, CtlTextProc, nullptr, L"TxtCount");
        UpdateCount();
        SetLeader();
        // The broadcast registered below reports later changes, so a target that already belongs
        // to this party is checked once here.
        if (const uint32_t target = AvGetTarget())
            CheckTarget(target);
        FrameRegisterBroadcast(frameId, PT_UI_TARGET_CHANGED);
        PtRegisterPartyMessages(frameId);
    }

    // Index 0 is taken as the leader. With no player there, nothing is sent and the name control
    // keeps what it last showed.
    void SetLeader() {
        if (const PartyPlayer* leader = PartyCliGetPlayer(partyId, 0))
            FrameSendMessage(Child(PT_ENTRY_CHILD_NAME), GM_AGENT_NAME_MSG_SET_PLAYER,
                             (void*)(uintptr_t)leader->playerId, nullptr);
    }

    // Switches the row between its two forms. At size 1 the tip is cleared, the count hidden and
    // the form without a count applied; at size 2 the tip, the count and the full form come back.
    void UpdateCount() {
        const uint32_t size = PtGetPartySize(partyId);
        const uint32_t count = Child(PT_ENTRY_CHILD_COUNT);
        if (size < 2) {
            FrameClearTip(frameId);
            if (count)
                FrameShow(count, 0);
            FrameApplyForm(frameId, L"PartyEntry-NoCount");
            return;
        }
        // Growing from 2 to 3 members keeps the existing tip, which holds only the party id and
        // looks the members up when its text is asked for.
        if (!FrameHasTip(frameId)) {
            const PtPartyEntryTipParam tip = {{PtPartyEntryTipFactory}, partyId};
            FrameSetTip(frameId, 0, UiTipFactoryProc, &tip, sizeof(tip));
        }
        if (count) {
            CtlTextSetCodedText(count, TextEncode(PT_TEXT_COUNT, {{TEXT_PARAM_NUM1, size}}));
            FrameShow(count, 1);
        }
        FrameApplyForm(frameId, L"PartyEntry");
    }

    // Looks the agent's player up in this party. A target outside it does nothing here, so moving
    // the target away does not deselect the row.
    void CheckTarget(uint32_t agent) {
        const uint32_t player = AvGetCharLink(agent);
        if (player && PartyCliFindPlayer(partyId, player))
            AskSelect();
    }

    void AskSelect() {
        PtSelection selection = {MemberType(), 1, partyId};
        FrameNotifyParent(frameId, PT_ROW_NOTIFY_SELECT, &selection, nullptr);
    }

    void OnMouseDown(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        if (!mouse || mouse->button != 0)
            return;
        // A double click carries the double-click flag, a single click the no-interact flag
        // instead. Without a leader the broadcast is skipped, but the row still asks to be
        // selected.
        if (const PartyPlayer* leader = PartyCliGetPlayer(partyId, 0)) {
            UiMsgGameSelect select = {
                mouse->doubleClick ? UI_GAME_SELECT_FLAG_DBL_CLICK | UI_GAME_SELECT_FLAG_DUE_TO_CLICK
                                   : UI_GAME_SELECT_FLAG_DUE_TO_CLICK | UI_GAME_SELECT_FLAG_NO_INTERACT,
                leader->playerId};
            FrameBroadcastMessage(UI_MSG_GAME_SELECT_PLAYER, &select, nullptr);
        }
        AskSelect();
    }
    void OnMouseHover(void* data) override {
        FrameSendMessage(Child(PT_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, data, nullptr);
    }
    // Chooses the tip's edges by the half of the screen that holds the row's centre. On a screen
    // 1000 wide, a row 200 wide at x 600 has its centre at 700, past 500, and gets edges 10 and
    // 12; at x 100 the centre is 300 and the pair is swapped. A centre exactly on the middle
    // counts as left.
    void OnMoved(void*) override {
        FrameSize size = {0, 0};
        FrameGetPlacement(frameId, nullptr, &size, nullptr, nullptr);
        const FramePoint centre = FrameMapPoint(frameId, {size.width / 2, size.height / 2}, 0);
        const bool right = centre.x > FrameGetScreenSize().width / 2;
        FrameSetTipPlacement(frameId, right ? PT_TIP_EDGES_A : PT_TIP_EDGES_B, right ? PT_TIP_EDGES_B : PT_TIP_EDGES_A,
                             {0, 0});
    }

    void OnSelection(const PtSelection* selection) {
        // The type must match as well as the id, so a selection of another kind that carries the
        // same number leaves this row alone.
        if (!selection || selection->id != partyId || selection->memberType != MemberType())
            return;
        FrameSendMessage(Child(PT_ENTRY_CHILD_SELECTION), GM_CTL_SELECTION_MSG_SET_SELECTED,
                         (void*)(uintptr_t)(selection->selected ? 1 : 0), nullptr);
        uint32_t color = selection->selected ? PT_ENTRY_COLOR_SELECTED : PT_ENTRY_COLOR_NORMAL;
        FrameSendMessage(Child(PT_ENTRY_CHILD_NAME), GM_AGENT_NAME_MSG_SET_COLOR, &color, nullptr);
        GrColor textColor = {color};
        FrameSendMessage(Child(PT_ENTRY_CHILD_COUNT), CTLTEXT_MSG_SET_COLOR, &textColor, nullptr);
    }

    void OnPartyMessage(uint32_t msgId, const void* param) {
        if (!param || *static_cast<const uint32_t*>(param) != partyId)
            return;
        // The size is read again rather than adjusted by one, so a repeated message cannot make
        // the count drift.
        UpdateCount();
        // After a removal another player may stand at index 0, so the name is looked up again.
        if (msgId == PARTY_MSG_PLAYER_REMOVE)
            SetLeader();
    }
};

}  // namespace

// Lists each player followed by the heroes that player owns, then the henchmen. Players A and B,
// hero X of A and henchman H give the lines A, X, B, H. The result points into the caller's
// buffer, which is emptied first and must outlive the use of the text.
const CodedString* PtPartyEntryTipText(uint32_t partyId, TextWordArray* buffer) {
    buffer->Truncate(0);
    const uint32_t players = PartyCliGetPlayerCount(partyId);
    const uint32_t heroes = PartyCliGetHeroCount(partyId);
    for (uint32_t p = 0; p < players; ++p) {
        const PartyPlayer* player = PartyCliGetPlayer(partyId, p);
        ASSERT_TEXT(player, "player");
        const wchar_t* name = CharCliPlayerGetName(player->playerId);
        TextWordArray profession;
        TextBufferAppendCoded(&profession, GmAgentGetProfessionText(CharCliPlayerGetAgentId(player->playerId), true));
        PtAppendLine(buffer, PT_TEXT_MEMBER, profession.Ptr(), name && *name ? PartyLiteralText(name) : nullptr);
        for (uint32_t h = 0; h < heroes; ++h) {
            const PartyHero* hero = PartyCliGetHero(partyId, h);
            // The hero list covers the whole party and is scanned once per player. A hero whose
            // owner is not among the players gets no line.
            if (!hero || hero->ownerPlayerId != player->playerId)
                continue;
            TextWordArray heroProfession;
            TextBufferAppendCoded(&heroProfession, GmAgentGetProfessionText(hero->agentId, true));
            PtAppendLine(buffer, PT_TEXT_HERO, heroProfession.Ptr(), CharCliAgentGetName(hero->agentId));
        }
    }
    const uint32_t henchmen = PartyCliGetHenchmanCount(partyId);
    for (uint32_t k = 0; k < henchmen; ++k) {
        const PartyHenchman* henchman = PartyCliGetHenchman(partyId, k);
        ASSERT_TEXT(henchman, "henchman");
        TextWordArray profession;
        TextBufferAppendCoded(&profession, GmAgentGetProfessionText(henchman->agentId, true));
        PtAppendLine(buffer, PT_TEXT_MEMBER, profession.Ptr(), CharCliAgentGetName(henchman->agentId));
    }
    // An empty party still yields a terminated string. The zero is added last because PtAppendLine
    // takes a nonzero count to mean that a line is already there.
    if (!buffer->Count())
        buffer->Add(0);
    return buffer->Ptr();
}

int PtPartyEntryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case PT_ROW_MSG_SELECTION:
        static_cast<PtPartyEntry*>(UiCtlInstanceFromMsg(hdr))->OnSelection(static_cast<const PtSelection*>(param));
        return 1;
    case PT_UI_TARGET_CHANGED:
        if (param)
            static_cast<PtPartyEntry*>(UiCtlInstanceFromMsg(hdr))->CheckTarget(*static_cast<const uint32_t*>(param));
        return 1;
    default:
        // Party messages are recognised by a test instead of case labels, and end here whether or
        // not they concern this row's party.
        if (PtIsPartyMessage(hdr->msgId)) {
            static_cast<PtPartyEntry*>(UiCtlInstanceFromMsg(hdr))->OnPartyMessage(hdr->msgId, param);
            return 1;
        }
        break;
    }
    return UiCtlInstanceRun<PtPartyEntry>(hdr, param, out);
}
