// The player row: a player of a party with the bar, the assist button of a
// called target, the player's heroes beneath it and, on the own row in an
// outpost, the ready menu.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/char/charplayer.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/party/party.h"
#include "game/ui/game/party/party_int.h"

namespace {

// Keeps one player's row matched to the party client: the bar, the assist button, the ready menu
// and a child row per hero. Creation builds what the client already holds, and broadcasts then
// pass through PtPlayerProc to OnBroadcast, which sorts them by kind and hands them to the
// matching method. Clicks travel the other way, from a child through OnNotify to the parent as a
// request, and OnSelection applies the marking when it arrives. The hero slots are the state
// shared by adding, removing, measuring and layout, and must stay free of gaps.
constexpr uint32_t PT_PLAYER_FLAG_PRESENT = 1;
constexpr uint32_t PT_ASSIST_STYLES = 0x20;
constexpr uint32_t PT_MENU_FLAGS = 0x94;
constexpr uint32_t PT_STACK_FLAGS = 0x130;
constexpr uint32_t PT_READY = 1;
constexpr uint32_t PT_NOT_READY = 2;
constexpr uint32_t PT_TEXT_READY_ITEM = 65933;
constexpr uint32_t PT_TEXT_NOT_READY_ITEM = 68603;

struct PtPlayer : UiCtlInstance {
    uint32_t partyId = 0;
    uint32_t playerId = 0;
    // Agent ids in slot order, packed from index 0 with zeros after the last. AddHero takes the
    // first zero and Arrange stops there, so a gap would hide the heroes behind it.
    uint32_t heroAgentId[PT_PLAYER_HERO_SLOTS] = {};
    // The agent id of this player's selected hero, or 0. RemoveHero needs it to tell the parent
    // when the selected hero goes away.
    uint32_t selectedHero = 0;
    // The agent the assist button selects when clicked, or 0. It can stay set while the button is
    // hidden, as after OnPresence reports the player absent.
    uint32_t calledTarget = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Hero rows use the base code plus the agent id as child code, so a row is found without its
    // slot. Agent 0 is turned away, since it would give the bare base code.
    uint32_t HeroRow(uint32_t agent) const { return agent ? Child(PT_PLAYER_CHILD_HERO_BASE + agent) : 0; }

    void OnCreate(void* data) override {
        // The data is a pointer to a pointer to the message, and the message's entry has to be a
        // PartyPlayer; both levels are checked before they are read.
        ASSERT_TEXT(data && *static_cast<void**>(data), "msg.createParam");
        const auto* msg = *static_cast<const PtAddressMsg* const*>(data);
        ASSERT_TEXT(msg->entry, "uiMsg.member");
        const auto* entry = static_cast<const PartyPlayer*>(msg->entry);
        partyId = msg->partyId;
        playerId = entry->playerId;
        const uint32_t controlled = CharCliAgentGetControlled();
        // The nonzero test on the controlled agent keeps two zero ids from passing as a match and
        // giving another player's row the menu.
        if (controlled && CharCliPlayerGetAgentId(playerId) == controlled && MissionCliGetMap() == 0) {
            UiCtlDropMenuCreate menu = {PtMemberMenuIconProc, nullptr};
            FrameCreate(frameId, PT_ROW_CHILD_STYLES, PT_PLAYER_CHILD_MENU, UiCtlDropMenuProc, &menu, L"Ready");
        }
        if (const uint32_t assist =
                FrameCreate(frameId, PT_ASSIST_STYLES, PT_PLAYER_CHILD_ASSIST, PtAssistButtonProc, nullptr, L"Assist"))
            FrameShow(assist, 0);
        const uint32_t styles = FrameTestStyles(frameId, 0xFFFFFFFFu);
        if (const uint32_t bar = FrameCreate(frameId, PtMemberBarStyles(styles) | PT_ROW_CHILD_STYLES,
                                             PT_PLAYER_CHILD_BAR, PtMemberBarProc, nullptr, L"Bar")) {
            // The bar copies the row's enabled state at creation; OnEnable keeps the two in step
            // from then on.
            FrameEnable(bar, FrameIsEnabled(frameId));
            FrameSendMessage(bar, PT_MEMBER_BAR_MSG_SET_ID, (void*)(uintptr_t)playerId, nullptr);
            // Only absence is reported here; for a player who is present the bar is left in its
            // starting state.
            if (!(entry->flags & PT_PLAYER_FLAG_PRESENT))
                FrameSendMessage(bar, PT_MEMBER_BAR_MSG_PRESENT, nullptr, nullptr);
        }
        // A call made before this row existed is shown now. Its button is active only if this
        // player is the newest caller, which matches OnCall, where a new call by one player makes
        // the others' buttons inactive.
        if (entry->calledTarget) {
            const PartyPlayer* newest = PartyCliGetCaller(0);
            ShowCall(entry->calledTarget, newest && newest->playerId == playerId);
        }
        // Heroes already in the party get their rows through the same AddHero that later
        // broadcasts use, so both paths share its checks and slot numbering.
        const uint32_t heroes = PartyCliGetHeroCount(partyId);
        for (uint32_t k = 0; k < heroes; ++k) {
            const PartyHero* hero = PartyCliGetHero(partyId, k);
            ASSERT_TEXT(hero, "addMsg.hero");
            if (hero->ownerPlayerId == playerId) {
                PtAddressMsg add = {partyId, hero};
                AddHero(add);
            }
        }
        for (uint32_t code : {(uint32_t)PARTY_MSG_HERO_ADD, (uint32_t)PARTY_MSG_HERO_REMOVE, (uint32_t)PARTY_MSG_CALL,
                              (uint32_t)PARTY_MSG_PLAYER_FLAG0_SET, (uint32_t)PARTY_MSG_PLAYER_FLAG0_CLEAR})
            FrameRegisterBroadcast(frameId, code);
    }

    void Resize() {
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }

    // Stores the target even if there is no assist button, so calledTarget does not depend on the
    // child having been created.
    void ShowCall(uint32_t agent, bool active) {
        calledTarget = agent;
        if (const uint32_t assist = Child(PT_PLAYER_CHILD_ASSIST)) {
            FrameShow(assist, 1);
            FrameSendMessage(assist, PT_ASSIST_MSG_SET_ACTIVE, (void*)(uintptr_t)(active ? 1 : 0), nullptr);
        }
    }

    // A hero of the party client's entry; a hero that already has a row or
    // one past the seventh is server data out of order or range: ignored
    // with a log line naming the message.
    void AddHero(const PtAddressMsg& msg) {
        const auto* hero = static_cast<const PartyHero*>(msg.entry);
        if (HeroRow(hero->agentId)) {
            LogMsgA(LOG_WARNING, "Party: message 0x%X: hero %u of player %u has a row already; ignored",
                    PARTY_MSG_HERO_ADD, hero->agentId, playerId);
            return;
        }
        uint32_t slot = 0;
        // With the slots packed, the first zero is also the number of heroes: holding 50 and 51,
        // the next hero gets slot 2.
        while (slot < PT_PLAYER_HERO_SLOTS && heroAgentId[slot])
            ++slot;
        if (slot == PT_PLAYER_HERO_SLOTS) {
            LogMsgA(LOG_WARNING, "Party: message 0x%X: an eighth hero (%u) of player %u; ignored",
                    PARTY_MSG_HERO_ADD, hero->agentId, playerId);
            return;
        }
        // Passes on only the low 15 bits of the row's own styles: 0x8300 becomes 0x300 before the
        // child styles are added.
        const uint32_t styles = (FrameTestStyles(frameId, 0xFFFFFFFFu) & 0x7FFF) | PT_ROW_CHILD_STYLES;
        PtAddressMsg create = msg;
        const uint32_t row =
            FrameCreate(frameId, styles, PT_PLAYER_CHILD_HERO_BASE + hero->agentId, PtHeroProc, &create, L"Hero");
        // The slot is written only once the row exists, so a failed creation leaves the list as it
        // was.
        if (!row)
            return;
        heroAgentId[slot] = hero->agentId;
        FrameSendMessage(row, PT_HERO_MSG_SLOT, (void*)(uintptr_t)slot, nullptr);
        Resize();
    }

    // Takes a hero out and closes the gap behind it. The parent is told about a lost selection
    // before the row is destroyed, and the later heroes are renumbered afterwards.
    void RemoveHero(const PtHeroRemovedMsg& msg) {
        uint32_t slot = 0;
        while (slot < PT_PLAYER_HERO_SLOTS && heroAgentId[slot] != msg.heroAgentId)
            ++slot;
        // The zero test is needed because a search for agent 0 would stop at the first free slot
        // and look like a find.
        if (!msg.heroAgentId || slot == PT_PLAYER_HERO_SLOTS || !HeroRow(msg.heroAgentId)) {
            LogMsgA(LOG_WARNING, "Party: message 0x%X: hero %u of player %u has no row; ignored",
                    PARTY_MSG_HERO_REMOVE, msg.heroAgentId, playerId);
            return;
        }
        if (selectedHero == msg.heroAgentId) {
            PtSelection deselect = {PT_MEMBER_HERO, 0, 0};
            if (PtTryPackHeroId(playerId, msg.heroAgentId, &deselect.id, "message 0x1000011D"))
                FrameNotifyParent(frameId, PT_ROW_NOTIFY_SELECT, &deselect, nullptr);
            // Cleared even when the id could not be packed and the parent was not told, so it does
            // not keep naming a hero without a row.
            selectedHero = 0;
        }
        FrameDestroy(HeroRow(msg.heroAgentId));
        // With 50, 51, 52 and slot 1 removed, 52 moves to slot 1 and its row is told so. The zeros
        // that follow move too, but HeroRow gives 0 for them and no message is sent.
        for (uint32_t k = slot; k + 1 < PT_PLAYER_HERO_SLOTS; ++k) {
            heroAgentId[k] = heroAgentId[k + 1];
            if (const uint32_t row = HeroRow(heroAgentId[k]))
                FrameSendMessage(row, PT_HERO_MSG_SLOT, (void*)(uintptr_t)k, nullptr);
        }
        // The loop leaves the last slot unchanged, so with a full list the last hero would
        // otherwise stand there twice.
        heroAgentId[PT_PLAYER_HERO_SLOTS - 1] = 0;
        Resize();
    }

    // The three words are the player now holding the call, the called agent and the player whose
    // call ends. The last is tested first, so that row hides its button. The holder's row shows
    // its button as active, and any other row keeps its own target but turns inactive. A zero
    // holder changes nothing in those other rows.
    void OnCall(const uint32_t* words) {
        const uint32_t holder = words[0], agent = words[1], previous = words[2];
        const uint32_t assist = Child(PT_PLAYER_CHILD_ASSIST);
        if (previous == playerId) {
            calledTarget = 0;
            if (assist)
                FrameShow(assist, 0);
        } else if (holder == playerId) {
            ShowCall(agent, true);
        } else if (holder && assist) {
            FrameSendMessage(assist, PT_ASSIST_MSG_SET_ACTIVE, nullptr, nullptr);
        }
    }

    // Both messages carry a whole player entry, so the party and the player must match before the
    // bar is touched.
    void OnPresence(uint32_t msgId, const PtAddressMsg* msg) {
        if (!msg || msg->partyId != partyId || !msg->entry ||
            static_cast<const PartyPlayer*>(msg->entry)->playerId != playerId)
            return;
        const uint32_t bar = Child(PT_PLAYER_CHILD_BAR);
        if (msgId == PARTY_MSG_PLAYER_FLAG0_SET) {
            FrameSendMessage(bar, PT_MEMBER_BAR_MSG_PRESENT, (void*)1, nullptr);
            // The id is sent again along with the return, so the bar is bound to the player anew.
            FrameSendMessage(bar, PT_MEMBER_BAR_MSG_SET_ID, (void*)(uintptr_t)playerId, nullptr);
        } else {
            FrameSendMessage(bar, PT_MEMBER_BAR_MSG_PRESENT, nullptr, nullptr);
            // Only the button is hidden. Coming back does not show it again; that takes another
            // ShowCall.
            if (const uint32_t assist = Child(PT_PLAYER_CHILD_ASSIST))
                FrameShow(assist, 0);
        }
    }

    void OnSelection(const PtSelection* selection) {
        if (!selection)
            return;
        if (selection->memberType == PT_MEMBER_PLAYER && selection->id == playerId) {
            FrameSendMessage(Child(PT_PLAYER_CHILD_BAR), PT_MEMBER_BAR_MSG_SELECTED,
                             (void*)(uintptr_t)(selection->selected ? 1 : 0), nullptr);
        } else if (selection->memberType == PT_MEMBER_HERO) {
            uint32_t player = 0, agent = 0;
            // The packed id holds the owner as well as the agent, so a hero of another player is
            // told apart here without a search.
            PtUnpackHeroId(selection->id, &player, &agent);
            if (player != playerId)
                return;
            selectedHero = selection->selected ? agent : 0;
            if (const uint32_t row = HeroRow(agent))
                FrameSendMessage(row, PT_ROW_MSG_SELECTION, const_cast<PtSelection*>(selection), nullptr);
        }
    }

    // The current state is asked of the party client, not remembered here. If the player is marked
    // ready, choosing 1 sends nothing and choosing 2 sends a request with 0.
    void OnReadyChosen(uint32_t value) {
        ASSERT_TEXT(value == PT_READY || value == PT_NOT_READY, "value");
        const bool ready = PartyCliIsPlayerMarked(0, playerId);
        if (value == PT_READY && !ready)
            PartyCliRequest173(1);
        else if (value == PT_NOT_READY && ready)
            PartyCliRequest173(0);
    }

    // Each value serves as the entry's id and comes back as the param of the chosen notice, where
    // OnReadyChosen accepts just these two.
    void FillReadyMenu(uint32_t menu) {
        for (uint32_t value : {PT_READY, PT_NOT_READY}) {
            UiCtlDropMenuEntryCreate create = {
                0, PtMemberMenuIconProc, (void*)(uintptr_t)value,
                TextEncodeId(value == PT_READY ? PT_TEXT_READY_ITEM : PT_TEXT_NOT_READY_ITEM)};
            UiCtlDropMenuEntry entry = {value, nullptr, &create};
            FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, &entry, nullptr);
        }
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        switch (notify.childCode) {
        case PT_PLAYER_CHILD_BAR:
            if (notify.notifyId == PT_MEMBER_BAR_NOTIFY_CLICK) {
                // The param of the click becomes the selected field, so the bar decides whether
                // the request is to select or to deselect.
                PtSelection selection = {PT_MEMBER_PLAYER, (uint32_t)(uintptr_t)notify.param, playerId};
                FrameNotifyParent(frameId, PT_ROW_NOTIFY_SELECT, &selection, nullptr);
            }
            break;
        case PT_PLAYER_CHILD_MENU:
            if (notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPEN_CLOSE && !notify.param)
                FillReadyMenu(notify.frameId);
            else if (notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN)
                OnReadyChosen((uint32_t)(uintptr_t)notify.param);
            break;
        case PT_PLAYER_CHILD_ASSIST:
            // The called agent may have gone since the call, so it is validated at the moment of
            // the click.
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED && calledTarget && AvValidate(calledTarget))
                AvSetSelectedAgent(calledTarget);
            break;
        // Named so that its notices stop here and do not reach the default branch, which forwards
        // selection requests.
        case PT_PLAYER_CHILD_ADD_HERO:
            break;
        default:
            // Hero rows have codes that depend on the agent, so they arrive here, and their
            // request goes up unchanged.
            if (notify.notifyId == PT_ROW_NOTIFY_SELECT && notify.param)
                FrameNotifyParent(frameId, PT_ROW_NOTIFY_SELECT, notify.param, nullptr);
            break;
        }
    }

    void OnEnable(void* data) override {
        IPtEnableMouse(frameId, data != nullptr);
        if (const uint32_t bar = Child(PT_PLAYER_CHILD_BAR))
            FrameEnable(bar, data != nullptr);
    }

    void OnMoved(void*) override {
        const uint32_t assist = Child(PT_PLAYER_CHILD_ASSIST);
        if (!assist)
            return;
        const uint32_t right = PtAssistOnRight(frameId) ? 1 : 0;
        uint32_t current = 0;
        FrameSendMessage(assist, PT_ASSIST_MSG_GET_RIGHT, &current, nullptr);
        // The layout is invalidated only when the side really changes, so moving within one half
        // of the screen costs no new layout. Arrange then asks the button for its side.
        if (current != right) {
            FrameSendMessage(assist, PT_ASSIST_MSG_SET_RIGHT, (void*)(uintptr_t)right, nullptr);
            FrameInvalidateLayout(frameId);
        }
    }

    // One walk serves both passes: with occupied set it measures, with null it places. The order
    // of menu, bar, heroes and add-hero child must be the same in both, because each step works on
    // the margins handed on by the one before.
    void Arrange(FrameRect* margins, FrameSize* occupied, float clientWidth) {
        const uint32_t menu = Child(PT_PLAYER_CHILD_MENU);
        float menuWidth = 0;
        if (menu && FrameIsShown(menu)) {
            FrameMarginsParams params = {};
            if (occupied)
                FrameMarginsMeasure(menu, PT_MENU_FLAGS, margins, occupied, &params);
            else
                FrameMarginsPlace(menu, PT_MENU_FLAGS, margins, &params);
            menuWidth = params.outWidth;
        }
        const uint32_t bar = Child(PT_PLAYER_CHILD_BAR);
        if (bar && FrameIsShown(bar)) {
            FrameMarginsParams params = {};
            if (occupied) {
                FrameMarginsMeasure(bar, PT_STACK_FLAGS, margins, occupied, &params);
            } else {
                FrameMarginsPlace(bar, PT_STACK_FLAGS, margins, &params);
                if (const uint32_t assist = Child(PT_PLAYER_CHILD_ASSIST)) {
                    uint32_t right = 0;
                    FrameSendMessage(assist, PT_ASSIST_MSG_GET_RIGHT, &right, nullptr);
                    // The button lies outside the row: at the client width on the right, or left
                    // of the edge by its own width and the menu's. A button 20 wide beside a menu
                    // 16 wide starts at -36. It is not part of the measured size.
                    const float x = right ? clientWidth : -PT_ASSIST_SIZE.width - menuWidth;
                    // Centres the button on the bar's height: a bar at y 10 and 30 high puts a
                    // button 20 high at y 15.
                    const float y = params.outY + (params.outHeight - PT_ASSIST_SIZE.height) / 2;
                    FrameSetRect(assist, {x, y}, PT_ASSIST_SIZE);
                }
            }
        }
        for (uint32_t agent : heroAgentId) {
            if (!agent)
                break;
            if (occupied)
                IPtMeasure(HeroRow(agent), PT_STACK_FLAGS, margins, occupied);
            else
                IPtPlace(HeroRow(agent), PT_STACK_FLAGS, margins);
        }
        if (occupied)
            IPtMeasure(Child(PT_PLAYER_CHILD_ADD_HERO), PT_STACK_FLAGS, margins, occupied);
        else
            IPtPlace(Child(PT_PLAYER_CHILD_ADD_HERO), PT_STACK_FLAGS, margins);
    }
    void OnLayout(void* data) override {
        const auto& layout = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        Arrange(&margins, nullptr, layout.clientWidth);
    }
    void OnMeasure(void* data) override {
        const auto& measure = *static_cast<const FrameMsgMeasure*>(data);
        FrameRect margins = IPtMeasureMargins(measure);
        FrameSize occupied = {0, 0};
        // The client width is passed as 0 because only placing the assist button uses it.
        Arrange(&margins, &occupied, 0);
        if (measure.size)
            *measure.size = occupied;
    }

    void OnBroadcast(uint32_t msgId, const void* param) {
        if (!param)
            return;
        switch (msgId) {
        case PARTY_MSG_HERO_ADD: {
            const auto* msg = static_cast<const PtAddressMsg*>(param);
            // Every player row hears the broadcast, so the party and the owner decide which one
            // adds the hero.
            if (msg->partyId == partyId && msg->entry &&
                static_cast<const PartyHero*>(msg->entry)->ownerPlayerId == playerId)
                AddHero(*msg);
            break;
        }
        case PARTY_MSG_HERO_REMOVE: {
            const auto* msg = static_cast<const PtHeroRemovedMsg*>(param);
            if (msg->partyId == partyId && msg->ownerPlayerId == playerId)
                RemoveHero(*msg);
            break;
        }
        case PARTY_MSG_CALL:
            // Call messages have a layout of their own with no party id checked here; OnCall
            // compares player ids instead.
            OnCall(static_cast<const uint32_t*>(param));
            break;
        default:
            OnPresence(msgId, static_cast<const PtAddressMsg*>(param));
            break;
        }
    }
};

}  // namespace

// On a screen 1000 wide, a row 100 wide at x 10 has its centre at 60 and gets the button on its
// right; at x 890 the centre is 940 and the button goes left. A centre of exactly 500 still counts
// as the left half.
bool PtAssistOnRight(uint32_t rowFrameId) {
    FrameSize size = {0, 0};
    FrameGetPlacement(rowFrameId, nullptr, &size, nullptr, nullptr);
    const FramePoint centre = FrameMapPoint(rowFrameId, {size.width / 2, size.height / 2}, 0);
    return centre.x <= FrameGetScreenSize().width / 2;
}

int PtPlayerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case PT_ROW_MSG_SELECTION:
        static_cast<PtPlayer*>(UiCtlInstanceFromMsg(hdr))->OnSelection(static_cast<const PtSelection*>(param));
        return 1;
    case PT_PLAYER_MSG_GET_SLOTS: {
        ASSERT_TEXT(out, "slots");
        const auto* self = static_cast<PtPlayer*>(UiCtlInstanceFromMsg(hdr));
        // The caller's array needs room for PT_PLAYER_HERO_SLOTS words. All of them are written,
        // with zeros after the last hero.
        for (uint32_t k = 0; k < PT_PLAYER_HERO_SLOTS; ++k)
            static_cast<uint32_t*>(out)[k] = self->heroAgentId[k];
        return 1;
    }
    case PARTY_MSG_HERO_ADD:
    case PARTY_MSG_HERO_REMOVE:
    case PARTY_MSG_CALL:
    case PARTY_MSG_PLAYER_FLAG0_SET:
    case PARTY_MSG_PLAYER_FLAG0_CLEAR:
        static_cast<PtPlayer*>(UiCtlInstanceFromMsg(hdr))->OnBroadcast(hdr->msgId, param);
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<PtPlayer>(hdr, param, out);
}
