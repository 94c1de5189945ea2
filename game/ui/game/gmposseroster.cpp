// The posse roster.
#include "game/ui/game/gmposseroster.h"

#include <algorithm>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/char/charcli.h"
#include "game/mission/missioncli.h"
#include "game/party/partycli.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/gmdoll.h"

namespace {

// Shows the controlled character and the player's own heroes as a row of dolls, filled up with
// placeholders, and keeps track of the selected one. A doll's child code carries its agent id, so
// the child frames themselves are the list and no separate one is kept. Party messages add, remove
// or rebuild dolls, after which the placeholders are adjusted. Open rosters share one selection: a
// change in one is stored in a static and broadcast, and the others follow.
constexpr uint32_t GM_POSSE_ROSTER_STYLES_DOLL = 0x7300;
constexpr uint32_t GM_POSSE_ROSTER_STYLES_PLACEHOLDER = 0x3300;
constexpr uint32_t GM_POSSE_ROSTER_OWN_PARTY = 0;
constexpr float GM_POSSE_ROSTER_MAX_DOLL = 45.0f;
// Height over width: the widest doll, 45, is 67.5 high.
constexpr float GM_POSSE_ROSTER_ASPECT = 1.5f;
constexpr uint32_t GM_POSSE_ROSTER_CAMERA = 3;
constexpr uint32_t GM_POSSE_ROSTER_DOLL_CAMERA_MODE = 14;

// Null stands for the normal GmAgentDollProc; a test can put its own procedure here.
FrameProc s_gmPosseDollProc;

FrameProc GmPosseDollProc() {
    return s_gmPosseDollProc ? s_gmPosseDollProc : GmAgentDollProc;
}

// Tells agent dolls from placeholders, whose codes run from 0 to GM_POSSE_ROSTER_DOLLS - 1. The
// end of the range is exclusive.
bool GmPosseIsAgentCode(uint32_t code) {
    return code >= GM_POSSE_ROSTER_CHILD_DOLL_FIRST && code < GM_POSSE_ROSTER_CHILD_DOLL_TERM;
}
// An agent id a doll can carry in its child code.
bool GmPosseAgentFits(uint32_t agent) {
    // Agent 0 means none, and a larger id would push the first code plus the id past the end of
    // the range.
    return agent && agent < GM_POSSE_ROSTER_CHILD_DOLL_TERM - GM_POSSE_ROSTER_CHILD_DOLL_FIRST;
}

void GmPosseColor(uint32_t doll, uint32_t color, uint32_t flag) {
    GmDollBackgroundColor background = {color, flag};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_BACKGROUND, &background, nullptr);
}
void GmPosseMouse(uint32_t doll) {
    GmDollMouse mouse = {0, 0, GM_POSSE_ROSTER_DOLL_CAMERA_MODE};
    FrameSendMessage(doll, GM_AGENT_DOLL_MSG_MOUSE, &mouse, nullptr);
}

// The hero-joined record {party index, hero entry} and the hero-left record
// {party index, agent, owner, hero id}.
struct GmPosseHeroAdd {
    // The message param is cast straight to these records, so their field order and types must
    // match what the sender passes.
    uint32_t party;
    const PartyHero* hero;
};
struct GmPosseHeroRemove {
    uint32_t party;
    uint32_t agentId;
    uint32_t ownerPlayerId;
    uint32_t heroId;
};

class GmPosseRoster : public UiCtlInstance {
public:
    // The selection shared by the open rosters. Select writes it before broadcasting, because the
    // receivers read it from here and not from the message.
    static uint32_t sm_staticSelectedAgentId;
    // Open rosters; the first one sets up the shared selection and the last one clears it.
    static uint32_t sm_instanceCount;

    // This roster's own selection. It can differ from the shared one only until the broadcast has
    // been handled.
    uint32_t selectedAgentId = 0;

    void OnCreate(void*) override {
        // Only the first roster starts from the controlled character; a later one takes over the
        // selection already shared.
        if (!sm_instanceCount) {
            sm_staticSelectedAgentId = CharCliAgentGetControlled();
            if (!sm_staticSelectedAgentId)
                LogMsgA(LOG_WARNING, "Posse roster: opened with no controlled character");
        }
        ++sm_instanceCount;
        // Must be set before Rebuild, since AddDoll marks the doll that matches it.
        selectedAgentId = sm_staticSelectedAgentId;
        Rebuild();
        FrameRegisterBroadcast(frameId, PARTY_MSG_OWN_SET);
        FrameRegisterBroadcast(frameId, PARTY_MSG_HERO_ADD);
        FrameRegisterBroadcast(frameId, PARTY_MSG_HERO_REMOVE);
        FrameRegisterBroadcast(frameId, GM_POSSE_ROSTER_UI_SELECTION);
    }
    void OnDestroy() override {
        ASSERT_TEXT(sm_instanceCount, "sm_instanceCount");
        if (!--sm_instanceCount)
            sm_staticSelectedAgentId = 0;
    }

    // Finds an agent's doll through its child code. Returns 0 for an id that does not fit as well
    // as for one not shown, so callers need no range check.
    uint32_t Doll(uint32_t agent) const {
        return GmPosseAgentFits(agent) ? FrameGetChild(frameId, GM_POSSE_ROSTER_CHILD_DOLL_FIRST + agent) : 0;
    }

    // Makes the agent dolls anew from the party data, at creation and when the own party is set.
    // Placeholders stay and are corrected at the end by FillPlaceholders.
    void Rebuild() {
        for (uint32_t child = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); child;) {
            // The next child is fetched first, because the current one may be destroyed.
            const uint32_t next = FrameGetRelative(frameId, FRAME_REL_NEXT_CHILD, child);
            if (GmPosseIsAgentCode(FrameGetCode(child)))
                FrameDestroy(child);
            child = next;
        }
        const uint32_t own = CharCliAgentGetControlled();
        // Added before the heroes, so the player's own doll is created first.
        AddDoll(own);
        const uint32_t player = MissionCliGetPlayerId();
        const uint32_t count = PartyCliGetHeroCount(GM_POSSE_ROSTER_OWN_PARTY);
        for (uint32_t i = 0; i < count; ++i) {
            const PartyHero* hero = PartyCliGetHero(GM_POSSE_ROSTER_OWN_PARTY, i);
            // The party can hold heroes of other players; only those owned by this player are
            // shown.
            if (hero && hero->ownerPlayerId == player)
                AddDoll(hero->agentId);
        }
        // If the selected agent is no longer shown, the selection falls back to the controlled
        // character.
        if (!Doll(selectedAgentId))
            Select(own);
        FillPlaceholders();
    }

    // The agent ids come from the server: one that is 0, out of the child
    // codes' range or already shown is left out with a log line.
    void AddDoll(uint32_t agent) {
        if (!GmPosseAgentFits(agent)) {
            LogMsgA(LOG_WARNING, "Posse roster: agent 0x%X cannot be shown; left out", agent);
            return;
        }
        // Two children must not share a code, or Doll() could not tell them apart.
        if (Doll(agent)) {
            LogMsgA(LOG_WARNING, "Posse roster: agent %u is shown already", agent);
            return;
        }
        const uint32_t doll = FrameCreate(frameId, GM_POSSE_ROSTER_STYLES_DOLL, GM_POSSE_ROSTER_CHILD_DOLL_FIRST + agent,
                                          GmPosseDollProc(), nullptr, nullptr);
        if (!doll)
            return;
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_AGENT, (void*)(uintptr_t)agent, nullptr);
        GmPosseMouse(doll);
        GmDollCamera camera = {GM_POSSE_ROSTER_CAMERA, 1};
        FrameSendMessage(doll, GM_AGENT_DOLL_MSG_CAMERA, &camera, nullptr);
        // A new doll starts with the normal look. If it is already the selected agent it must be
        // marked here, as Select returns early when the selection does not change.
        GmPosseColor(doll, GM_POSSE_ROSTER_COLOR_NORMAL, 1);
        if (agent == selectedAgentId) {
            GmPosseColor(doll, GM_POSSE_ROSTER_COLOR_SELECTED, 0);
            FrameSendMessage(doll, GM_AGENT_DOLL_MSG_MARK_B, (void*)(uintptr_t)1, nullptr);
        }
    }

    uint32_t AgentDollCount() const {
        uint32_t n = 0;
        for (uint32_t child = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(frameId, FRAME_REL_NEXT_CHILD, child))
            n += GmPosseIsAgentCode(FrameGetCode(child)) ? 1 : 0;
        return n;
    }

    // Keeps agent dolls and placeholders together at GM_POSSE_ROSTER_DOLLS, or shows no
    // placeholders when the agents alone reach that number. It must run after each change to the
    // agent dolls, and it also requests the new measure and layout.
    void FillPlaceholders() {
        const uint32_t n = AgentDollCount();
        // The comparison keeps the unsigned subtraction from wrapping when there are more agents
        // than places.
        uint32_t free = n >= GM_POSSE_ROSTER_DOLLS ? 0 : GM_POSSE_ROSTER_DOLLS - n;
        for (uint32_t code = 0; code < GM_POSSE_ROSTER_DOLLS; ++code) {
            uint32_t placeholder = FrameGetChild(frameId, code);
            // Once enough placeholders are kept, those with higher codes are destroyed. With 3
            // agents, codes 0 to GM_POSSE_ROSTER_DOLLS - 4 stay.
            if (!free) {
                if (placeholder)
                    FrameDestroy(placeholder);
                continue;
            }
            if (!placeholder) {
                placeholder = FrameCreate(frameId, GM_POSSE_ROSTER_STYLES_PLACEHOLDER, code, GmPosseDollProc(),
                                          nullptr, nullptr);
                // A failed creation does not use up a place, so a higher code can still fill it.
                if (!placeholder)
                    continue;
                GmPosseMouse(placeholder);
                GmPosseColor(placeholder, GM_POSSE_ROSTER_COLOR_PLACEHOLDER, 1);
            }
            // Older placeholders are reordered too, since an agent doll may have been created
            // after them and OnLayout places children in child order.
            FrameSetChildOrder(placeholder, FRAME_ORDER_BEFORE, 0);
            --free;
        }
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }

    // Moves the selection here, tells the parent, changes the marks on the dolls and passes the
    // change to the other rosters. An agent without a doll can be selected too; then nothing is
    // marked.
    void Select(uint32_t agent) {
        // Also ends the broadcast round: the sender receives its own message, finds nothing
        // changed and stops.
        if (agent == selectedAgentId)
            return;
        const uint32_t old = selectedAgentId;
        // Set before the parent is notified, so a parent that asks for the selection in response
        // gets the new agent.
        selectedAgentId = agent;
        // Without an earlier selection there is no doll to unmark, and the parent is not notified.
        if (old) {
            FrameNotifyParent(frameId, GM_POSSE_ROSTER_NOTIFY_SELECTED, (void*)(uintptr_t)agent, nullptr);
            if (const uint32_t doll = Doll(old)) {
                GmPosseColor(doll, GM_POSSE_ROSTER_COLOR_NORMAL, 0);
                FrameSendMessage(doll, GM_AGENT_DOLL_MSG_MARK_B, nullptr, nullptr);
            }
        }
        if (const uint32_t doll = Doll(agent)) {
            GmPosseColor(doll, GM_POSSE_ROSTER_COLOR_SELECTED, 0);
            FrameSendMessage(doll, GM_AGENT_DOLL_MSG_MARK_B, (void*)(uintptr_t)1, nullptr);
        }
        // A roster that is following the broadcast finds the static equal already and does not
        // broadcast again.
        if (sm_staticSelectedAgentId != agent) {
            sm_staticSelectedAgentId = agent;
            FrameBroadcastMessage(GM_POSSE_ROSTER_UI_SELECTION, nullptr, nullptr);
        }
    }

    void OnHeroAdd(const GmPosseHeroAdd* msg) {
        // Heroes of other parties or other players are ignored, the same filter that Rebuild
        // applies.
        if (!msg || msg->party != GM_POSSE_ROSTER_OWN_PARTY || !msg->hero ||
            msg->hero->ownerPlayerId != MissionCliGetPlayerId())
            return;
        AddDoll(msg->hero->agentId);
        FillPlaceholders();
    }
    void OnHeroRemove(const GmPosseHeroRemove* msg) {
        if (!msg || msg->party != GM_POSSE_ROSTER_OWN_PARTY || msg->ownerPlayerId != MissionCliGetPlayerId())
            return;
        const uint32_t doll = Doll(msg->agentId);
        if (!doll) {
            LogMsgA(LOG_WARNING, "Posse roster: hero agent 0x%X left but has no doll", msg->agentId);
            return;
        }
        // The selection moves on while the leaving doll still exists, so Select can unmark it
        // before it is destroyed.
        if (msg->agentId == selectedAgentId)
            Select(CharCliAgentGetControlled());
        FrameDestroy(doll);
        FillPlaceholders();
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (!GmPosseIsAgentCode(notify.childCode))
            return;
        // Undoes the coding from AddDoll to get the agent id back.
        const uint32_t agent = notify.childCode - GM_POSSE_ROSTER_CHILD_DOLL_FIRST;
        if (notify.notifyId == GM_AGENT_DOLL_NOTIFY_MOUSE_DOWN) {
            // The param points to the mouse button number; only button 0 selects.
            if (notify.param && *static_cast<const uint32_t*>(notify.param) == 0)
                Select(agent);
        } else if (notify.notifyId == GM_AGENT_DOLL_NOTIFY_HOVER) {
            FrameSendMessage(notify.frameId, GM_AGENT_DOLL_MSG_MARK_A, notify.param, nullptr);
        }
    }

    // The dolls in child order, left to right.
    uint32_t DollCount() const {
        uint32_t k = 0;
        for (uint32_t child = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(frameId, FRAME_REL_NEXT_CHILD, child))
            ++k;
        return k;
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float d = GmPosseRosterDollWidth(layout->clientWidth, DollCount());
        float x = 0.0f;
        for (uint32_t child = FrameGetRelative(frameId, FRAME_REL_FIRST_CHILD, 0); child;
             child = FrameGetRelative(frameId, FRAME_REL_NEXT_CHILD, child)) {
            const float h = d * GM_POSSE_ROSTER_ASPECT;
            // Dolls stand on the bottom edge. At width 25 a doll is 37.5 high, so in a client
            // height of 60 it starts at y 22.5.
            FrameSetRect(child, FramePoint{x, layout->clientHeight - h}, FrameSize{d, h});
            x += d;
        }
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        const uint32_t k = DollCount();
        // Uses the same width function as OnLayout, so the measured size fits the row that is laid
        // out later.
        const float d = GmPosseRosterDollWidth(measure->availWidth, k);
        *measure->size = FrameSize{d * (float)k, d * GM_POSSE_ROSTER_ASPECT};
    }
};

uint32_t GmPosseRoster::sm_staticSelectedAgentId;
uint32_t GmPosseRoster::sm_instanceCount;

}  // namespace

// Shares the width evenly up to the maximum: 8 dolls in 200 get 25 each, while in 800 they get 45
// and not 100. No dolls or a negative width give 0, without a division by zero.
float GmPosseRosterDollWidth(float offeredWidth, uint32_t dolls) {
    if (!dolls)
        return 0.0f;
    return std::min(GM_POSSE_ROSTER_MAX_DOLL, std::max(0.0f, offeredWidth) / (float)dolls);
}

// Affects only dolls created afterwards; null brings back the normal procedure.
void GmPosseRosterSetDollProcForTest(FrameProc proc) {
    s_gmPosseDollProc = proc;
}

int GmPosseRosterButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case GM_POSSE_ROSTER_MSG_GET_SELECTED:
        ASSERT_TEXT(out, "selectedAgentId");
        *static_cast<uint32_t*>(out) = static_cast<GmPosseRoster*>(UiCtlInstanceFromMsg(hdr))->selectedAgentId;
        return 1;
    case GM_POSSE_ROSTER_MSG_SELECT:
        // The agent id is the param's value itself, not an address.
        static_cast<GmPosseRoster*>(UiCtlInstanceFromMsg(hdr))->Select((uint32_t)(uintptr_t)param);
        return 1;
    case PARTY_MSG_OWN_SET:
        static_cast<GmPosseRoster*>(UiCtlInstanceFromMsg(hdr))->Rebuild();
        return 1;
    case PARTY_MSG_HERO_ADD:
        static_cast<GmPosseRoster*>(UiCtlInstanceFromMsg(hdr))->OnHeroAdd(static_cast<const GmPosseHeroAdd*>(param));
        return 1;
    case PARTY_MSG_HERO_REMOVE:
        static_cast<GmPosseRoster*>(UiCtlInstanceFromMsg(hdr))
            ->OnHeroRemove(static_cast<const GmPosseHeroRemove*>(param));
        return 1;
    case GM_POSSE_ROSTER_UI_SELECTION:
        // The broadcast carries no param, so the new selection is read from the static.
        static_cast<GmPosseRoster*>(UiCtlInstanceFromMsg(hdr))->Select(GmPosseRoster::sm_staticSelectedAgentId);
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<GmPosseRoster>(hdr, param, out);
}
