// The tournament window: the list page and the parties page, which of them
// is shown, the instance chosen per tournament and the 5-second poll of the
// shown instance's party list while the parties page is shown.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "game/char/charplayer.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/autotourn/autotourn.h"

namespace {

// A close asked by a page happens on the next timer run, after the
// page's notification is over.
constexpr uint32_t ATN_TIMER_CLOSE = 1;

// Both pages exist for the window's whole life and are just shown or hidden. Notifications from
// the pages, timers and broadcasts all lead to ShowTournament or to the refresh methods, which
// then decide whether the poll timer keeps running.
class AtnWindow : public UiCtlInstance {
public:
    uint32_t page = ATN_PAGE_LIST;
    uint32_t tournId = 0;
    uint32_t instance = 0;
    bool backShown = true;
    // True while the poll timer is meant to run. ShowPage and RestartTimer keep it in step with
    // the timer.
    bool polling = false;

    uint32_t Parties() const { return FrameGetChild(frameId, ATN_CHILD_PARTIES); }
    uint32_t List() const { return FrameGetChild(frameId, ATN_CHILD_LIST); }

    void OnCreate(void* data) override {
        // The data points to a pointer to an agent id. A null, a zero or an invalid agent gives
        // the window its general title instead of the agent's name.
        const uint32_t* agent = data ? *static_cast<const uint32_t* const*>(data) : nullptr;
        FrameCreate(frameId, 0, ATN_CHILD_PARTIES, AtnViewPartiesProc, nullptr, nullptr);
        FrameCreate(frameId, 0, ATN_CHILD_LIST, AtnTournListPageProc, nullptr, nullptr);
        if (agent && *agent && AgentIsValid(*agent))
            FrameSetTitle(frameId, CharCliAgentGetName(*agent));
        else
            FrameSetTitle(frameId, TextEncodeId(ATN_TEXT_WINDOW_TITLE));
        const uint32_t codes[] = {MISSION_MSG_TOURN_ENTRIES, MISSION_MSG_TOURN_TABLE, MISSION_MSG_TOURN_ROUND,
                                  ATN_MSG_QUERY_SHOWN};
        for (uint32_t msg : codes)
            FrameRegisterBroadcast(frameId, msg);
        // Tells listeners that the window is open; OnDestroy sends the matching 0.
        uint32_t shown = 1;
        FrameBroadcastMessage(ATN_MSG_SHOWN, &shown, nullptr);
        ShowPage(ATN_PAGE_LIST);
        RefreshShownPage();
        FrameInvalidateLayout(frameId);
    }
    void OnDestroy() override {
        uint32_t shown = 0;
        FrameBroadcastMessage(ATN_MSG_SHOWN, &shown, nullptr);
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        // The hidden page is sized too, so it already fits when it is shown.
        for (uint32_t child : {Parties(), List()})
            FrameSetRect(child, {0.0f, 0.0f}, {layout->clientWidth, layout->clientHeight});
    }

    // Switching to the list stops the poll, but switching to the parties page does not start it.
    // The caller has to call RestartTimer for that.
    void ShowPage(uint32_t which) {
        page = which;
        FrameShow(Parties(), which == ATN_PAGE_PARTIES);
        FrameShow(List(), which == ATN_PAGE_LIST);
        if (which != ATN_PAGE_PARTIES) {
            FrameKillTimer(frameId, ATN_TIMER_POLL);
            polling = false;
        }
    }

    // The poll runs only while the parties page shows a tournament.
    void RestartTimer() {
        // Killing the timer first starts the wait afresh. If a round arrives 3 seconds into the
        // wait, the next poll comes a full period after that arrival.
        FrameKillTimer(frameId, ATN_TIMER_POLL);
        polling = page == ATN_PAGE_PARTIES && tournId;
        if (polling)
            FrameSetTimer(frameId, ATN_TIMER_POLL, ATN_POLL_SECONDS);
    }
    void Poll() {
        // Instance 0 means none has been chosen yet, so there is nothing to ask for.
        if (page == ATN_PAGE_PARTIES && tournId && instance)
            AtnRequestParties(tournId, instance);
    }

    void RefreshShownPage() {
        if (page == ATN_PAGE_PARTIES) {
            FrameSendMessage(Parties(), ATN_PARTIES_MSG_CHANGED, nullptr, nullptr);
        } else {
            FrameSendMessage(List(), ATN_LIST_MSG_REFILL, nullptr, nullptr);
            FrameSendMessage(List(), ATN_LIST_MSG_MARKS, nullptr, nullptr);
        }
    }
    // The page may have closed the window (a tournament that left the table).
    void RefreshParties() {
        if (page == ATN_PAGE_PARTIES && FrameIsValid(frameId))
            FrameSendMessage(Parties(), ATN_PARTIES_MSG_REFRESH, nullptr, nullptr);
    }

    // Picks the instance in a fixed order: the one asked for, the remembered one, the registered
    // one, then 1. If 4 is remembered but the tournament now has 3 instances, the memory is passed
    // over. The memory's context must exist before this runs.
    void SelectInstance(uint32_t asked) {
        AtnTourn tourn = {};
        const bool known = AtnTournRead(tournId, &tourn);
        uint32_t chosen = asked;
        if (!chosen) {
            chosen = AtnContextGetInstance(tournId);
            if (!chosen || !known || chosen > tourn.instanceCount) {
                const uint32_t registered = AtnTournGetRegisteredInstance(tournId);
                chosen = registered ? registered : 1;
            }
        }
        // The choice is stored under the tournament, so opening it again later without asking for
        // an instance returns to the same one.
        AtnContextSetInstance(tournId, chosen);
        instance = chosen;
        FrameSendMessage(Parties(), ATN_PARTIES_MSG_INSTANCE, (void*)(uintptr_t)chosen, nullptr);
        FrameSendMessage(Parties(), ATN_PARTIES_MSG_SORT,
                         (void*)(uintptr_t)PrefGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT), nullptr);
    }

    // An id of 0 shows the list and leaves tournId and instance as they were. Otherwise tournId
    // has to be set before SelectInstance, which looks up the memory and the record by it.
    void ShowTournament(uint32_t id, uint32_t askedInstance) {
        if (id) {
            tournId = id;
            FrameSendMessage(Parties(), ATN_PARTIES_MSG_TOURNAMENT, (void*)(uintptr_t)id, nullptr);
            SelectInstance(askedInstance);
            ShowPage(ATN_PAGE_PARTIES);
        } else {
            ShowPage(ATN_PAGE_LIST);
        }
        // Asks for the parties at once, so the page does not wait a full period for its first
        // request. On the list page this does nothing.
        Poll();
        RefreshShownPage();
        RefreshParties();
        // The refreshes can close the window, so the timer is set just on a frame that still
        // exists.
        if (FrameIsValid(frameId))
            RestartTimer();
    }

    // A delay of zero lets the page's call return before OnTimer closes the frame.
    void RequestClose() { FrameSetTimer(frameId, ATN_TIMER_CLOSE, 0.0f); }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        const uint32_t value = (uint32_t)(uintptr_t)notify.param;
        if (notify.childCode == ATN_CHILD_PARTIES) {
            switch (notify.notifyId) {
            case ATN_PARTIES_NOTIFY_BACK:
                ShowTournament(0, 0);
                break;
            case ATN_PARTIES_NOTIFY_CLOSE:
                RequestClose();
                break;
            case ATN_PARTIES_NOTIFY_INSTANCE:
                if (tournId && value)
                    ShowTournament(tournId, value);
                break;
            case ATN_PARTIES_NOTIFY_SORT:
                // The page gets the new order before it is refreshed, so the refresh already uses
                // it.
                FrameSendMessage(Parties(), ATN_PARTIES_MSG_SORT, (void*)(uintptr_t)value, nullptr);
                if (page == ATN_PAGE_PARTIES)
                    RefreshParties();
                RestartTimer();
                break;
            default:
                break;
            }
        } else if (notify.childCode == ATN_CHILD_LIST) {
            if (notify.notifyId == ATN_LIST_NOTIFY_CLOSE)
                RequestClose();
            else if (notify.notifyId == ATN_LIST_NOTIFY_VIEW && value)
                ShowTournament(value, 0);
        }
    }

    void OnTimer(void* data) override {
        const auto* timer = static_cast<const FrameMsgTimer*>(data);
        if (timer->code == ATN_TIMER_CLOSE) {
            FrameClose(frameId);
        } else if (timer->code == ATN_TIMER_POLL && polling) {
            Poll();
            RestartTimer();
        }
    }

    // The page is told of the change first and may close the window over it, so the frame is
    // checked before the refresh and again before the timer.
    void OnTableChanged() {
        RefreshShownPage();
        if (!FrameIsValid(frameId))
            return;
        RefreshParties();
        if (FrameIsValid(frameId))
            RestartTimer();
    }
    void OnRoundArrived(uint32_t id, uint32_t round) {
        // Parties of another tournament or instance do not concern the page, and they must not
        // push back the next poll either.
        if (page != ATN_PAGE_PARTIES || id != tournId || round != instance)
            return;
        RefreshParties();
        if (FrameIsValid(frameId))
            RestartTimer();
    }
};

}  // namespace

// Handles the window's own messages and the broadcasts, and passes everything else to
// UiCtlInstanceRun, which reaches OnCreate, OnNotify, OnTimer and the other overrides.
int AutoTournProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case ATN_MSG_SHOW_TOURNAMENT: {
        auto* self = static_cast<AtnWindow*>(UiCtlInstanceFromMsg(hdr));
        // A tournament opened by message is shown without the way back to the list, so this is
        // sent before the page appears.
        FrameSendMessage(self->Parties(), ATN_PARTIES_MSG_SHOW_BACK, (void*)(uintptr_t)0, nullptr);
        self->backShown = false;
        self->ShowTournament((uint32_t)(uintptr_t)param, 0);
        return 1;
    }
    case ATN_MSG_GET_STATE: {
        const auto* self = static_cast<AtnWindow*>(UiCtlInstanceFromMsg(hdr));
        if (out)
            *static_cast<AtnWindowState*>(out) = {self->page, self->tournId, self->instance};
        return 1;
    }
    case MISSION_MSG_TOURN_ENTRIES: {
        auto* self = static_cast<AtnWindow*>(UiCtlInstanceFromMsg(hdr));
        // Marks are skipped while the list is hidden. Nothing is lost, because RefreshShownPage
        // sends them again when the list returns.
        if (self->page == ATN_PAGE_LIST)
            FrameSendMessage(self->List(), ATN_LIST_MSG_MARKS, nullptr, nullptr);
        return 1;
    }
    case MISSION_MSG_TOURN_TABLE:
        static_cast<AtnWindow*>(UiCtlInstanceFromMsg(hdr))->OnTableChanged();
        return 1;
    case MISSION_MSG_TOURN_ROUND:
        if (param) {
            // The first word is the tournament id and the second the instance, which
            // OnRoundArrived compares with the ones shown.
            const uint32_t* words = static_cast<const uint32_t*>(param);
            static_cast<AtnWindow*>(UiCtlInstanceFromMsg(hdr))->OnRoundArrived(words[0], words[1]);
        }
        return 1;
    case ATN_MSG_QUERY_SHOWN:
        // An open window answers 1. With no window to answer, the asker's value stays as it was,
        // so it should start at 0.
        if (out)
            *static_cast<uint32_t*>(out) = 1;
        return 1;
    default:
        return UiCtlInstanceRun<AtnWindow>(hdr, param, out);
    }
}
