// The feat board window and its category pages.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/text/text.h"
#include "game/char/charplayer.h"
#include "game/const/constmanifest.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/feat/feat_int.h"

namespace {

constexpr uint32_t FEAT_BOARD_CHILD_STYLES = 0x300;
constexpr uint32_t FEAT_BOARD_PAGE_STYLES = 0x20000;
constexpr uint32_t FEAT_PAGE_HEADER_STYLES = 0x24300;
constexpr uint32_t FEAT_PAGE_LIST_STYLES = 0x4300;
constexpr uint32_t FEAT_TEXT_NONE = 100298;

// Text ids indexed by category, as are the header texts below; both need an entry for every page.
const uint32_t s_featTabTexts[FEAT_CATEGORIES] = {31715, 31843, 58890};
const uint32_t s_featHeaderTexts[FEAT_CATEGORIES] = {32232, 32233, 58891};

// The window side of a request and answer cycle. Show, a page switch and the timer all lead to
// Refresh, which asks the mission client for the selected page; the answer comes back as a
// broadcast, and OnList rebuilds that page's rows from the client's copy.
class FeatBoard : public UiCtlInstance {
public:
    // Starts one past the last board, meaning none, which makes Refresh stop before it requests
    // anything.
    uint32_t m_board = FEAT_BOARDS;

    uint32_t Pages() const { return FrameGetChild(frameId, FEAT_BOARD_CHILD_PAGES); }

    void OnCreate(void*) override {
        FrameCreate(frameId, FEAT_BOARD_CHILD_STYLES, FEAT_BOARD_CHILD_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
        const uint32_t pages =
            FrameCreate(frameId, FEAT_BOARD_CHILD_STYLES, FEAT_BOARD_CHILD_PAGES, UiCtlPageProc, nullptr, nullptr);
        for (uint32_t category = 0; category < FEAT_CATEGORIES; ++category) {
            TextWordArray tab;
            TextBufferEncodeId(&tab, FeatCategoryGetTabText(category));
            // The page gets the address of this loop local, so it must read the category while it
            // is being created and may not keep the pointer.
            uint32_t param = category;
            CtlViewFrameDesc page = {0, FeatPageProc, &param};
            // The category is also the page's code, which is how OnList finds the page again.
            CtlPageAddPage(pages, tab.Ptr(), FEAT_BOARD_PAGE_STYLES, (int32_t)category, UiCtlViewProc, &page);
        }
        // Registered after the children exist, because the handlers of both messages reach for
        // them.
        FrameRegisterBroadcast(frameId, FEAT_MSG_BOARD_SHOW);
        FrameRegisterBroadcast(frameId, MISSION_MSG_FEATURE);
    }

    void Show(uint32_t agent, uint32_t board) {
        // Checked before anything changes, so a bad number leaves the board already on show, and
        // its timer, as they were.
        if (board >= FEAT_BOARDS) {
            LogMsgA(LOG_DIAGNOSTIC, "Feat board %u (agent %u) is past the table: not shown", board, agent);
            return;
        }
        m_board = board;
        // Without a valid agent the title stays as it is.
        if (agent && AgentIsValid(agent))
            FrameSetTitle(frameId, CharCliAgentGetName(agent));
        CtlTextMlSetCodedText(FrameGetChild(frameId, FEAT_BOARD_CHILD_DESCRIPTION),
                              TextEncodeId(ConstFeatGet(board)->nameText));
        Refresh();
    }

    // Asks for the shown page now and again in 30 seconds.
    void Refresh() {
        // Stopping the old timer first makes the 30 seconds count from the latest request. A page
        // switch 20 seconds in moves the next refresh to second 50, instead of adding one at 30.
        FrameKillTimer(frameId, FEAT_BOARD_TIMER_REFRESH);
        if (m_board >= FEAT_BOARDS)
            return;
        // Page 0 stands in when the control doesn't answer or reports a negative page. The client
        // decides whether a message is really sent: a list 30 seconds old is kept, one of 60 is
        // asked for again, so on an unchanged page roughly every second tick sends.
        int32_t page = 0;
        FrameSendMessage(Pages(), CTL_PAGE_MSG_GET_SELECTED, nullptr, &page);
        MissionCliFeatRequest(m_board, page < 0 ? 0u : (uint32_t)page);
        FrameSetTimer(frameId, FEAT_BOARD_TIMER_REFRESH, FEAT_BOARD_REFRESH_SECONDS);
    }

    void OnList(uint32_t board, uint32_t category) {
        // The broadcast tells of any board's list, including one requested before the window moved
        // on to another board.
        if (board != m_board)
            return;
        if (category >= FEAT_CATEGORIES) {
            LogMsgA(LOG_DIAGNOSTIC, "Feat list of board %u: category %u has no page", board, category);
            return;
        }
        // The page control returns the view around a page; the page inside it is the frame that
        // knows the clear and add messages.
        const uint32_t page = CtlViewGetPage(CtlPageGetPageFrame(Pages(), (int32_t)category));
        ASSERT_TEXT(page, "cycleListFrame");
        // Clearing comes first, so that repeated lists don't pile up and a list without entries
        // leaves the page empty.
        FrameSendMessage(page, FEAT_PAGE_MSG_CLEAR, nullptr, nullptr);
        // Entries are read from index 0 until the first missing one, so a gap in the indices would
        // end the rows there.
        for (uint32_t index = 0;; ++index) {
            const MissionFeatDetail* entry = MissionCliFeatGet(board, category, index);
            if (!entry)
                break;
            FrameSendMessage(page, FEAT_PAGE_MSG_ADD, const_cast<MissionFeatDetail*>(entry), nullptr);
        }
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == FEAT_BOARD_CHILD_PAGES && notify.notifyId == CTL_PAGE_NOTIFY_SELECTED)
            Refresh();
    }
    void OnTimer(void* data) override {
        if (static_cast<const FrameMsgTimer*>(data)->code == FEAT_BOARD_TIMER_REFRESH)
            Refresh();
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, msg.clientWidth, msg.clientHeight};
        // The description is placed first, then the top edge moves down by one text height of the
        // window and the pages get what is left. OnMeasure must reserve the same height, or the
        // measured size won't fit this layout.
        FrameMarginsPlace(FrameGetChild(frameId, FEAT_BOARD_CHILD_DESCRIPTION), 0x130, &margins, nullptr);
        FrameMarginsAdvance(FrameGetTextHeight(frameId), FRAME_MARGINS_TOP, &margins);
        FrameMarginsPlace(Pages(), 0x60, &margins, nullptr);
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        FrameRect margins = {0, 0, msg.availWidth, msg.availHeight};
        FrameSize occupied = {0, 0};
        // Follows the steps of OnLayout in the same order, while occupied gathers the space they
        // need.
        FrameMarginsMeasure(FrameGetChild(frameId, FEAT_BOARD_CHILD_DESCRIPTION), 0x130, &margins, &occupied, nullptr);
        FrameMarginsAdvanceMeasure(FrameGetTextHeight(frameId), FRAME_MARGINS_TOP, &margins, &occupied);
        FrameMarginsMeasure(Pages(), 0x130, &margins, &occupied, nullptr);
        *msg.size = occupied;
    }
};

class FeatPage : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        // The message data points to the creation parameter, which itself points to the category,
        // hence the two dereferences. Without data the category falls past the table and the
        // header gets the fallback text.
        const auto* param = data ? static_cast<const uint32_t*>(*static_cast<void**>(data)) : nullptr;
        const uint32_t category = param ? *param : FEAT_CATEGORIES;
        const uint32_t header =
            FrameCreate(frameId, FEAT_PAGE_HEADER_STYLES, FEAT_PAGE_CHILD_HEADER, UiCtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(header,
                            TextEncodeId(category < FEAT_CATEGORIES ? s_featHeaderTexts[category] : FEAT_TEXT_NONE));
        FrameCreate(frameId, FEAT_PAGE_LIST_STYLES, FEAT_PAGE_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
    }
    void Add(const MissionFeatDetail* entry) {
        // The entry's index becomes the row's code, so rows can be looked up by place. The entry
        // itself is handed to the row as its creation parameter.
        CtlFrameListAddItem(FrameGetChild(frameId, FEAT_PAGE_CHILD_LIST), 0, entry->index, FeatEntryProc,
                            const_cast<MissionFeatDetail*>(entry));
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameRect margins = {0, 0, msg.clientWidth, msg.clientHeight};
        // Both calls share the margins, so the header takes its space first and the list fills the
        // rest.
        FrameMarginsPlace(FrameGetChild(frameId, FEAT_PAGE_CHILD_HEADER), 0x130, &margins, nullptr);
        FrameMarginsPlace(FrameGetChild(frameId, FEAT_PAGE_CHILD_LIST), 0x112, &margins, nullptr);
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        FrameRect margins = {0, 0, msg.availWidth, msg.availHeight};
        FrameSize occupied = {0, 0};
        FrameMarginsMeasure(FrameGetChild(frameId, FEAT_PAGE_CHILD_HEADER), 0x130, &margins, &occupied, nullptr);
        FrameMarginsMeasure(FrameGetChild(frameId, FEAT_PAGE_CHILD_LIST), 0x130, &margins, &occupied, nullptr);
        *msg.size = occupied;
    }
};

}  // namespace

uint32_t FeatCategoryGetTabText(uint32_t category) {
    return category < FEAT_CATEGORIES ? s_featTabTexts[category] : FEAT_TEXT_NONE;
}

// Takes the two broadcasts here and leaves the rest to the instance's handlers. The word order
// differs: the show notice is {agent, board}, the list notice {board, category}. A null parameter
// is skipped but still counts as handled.
int FeatBoardProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FEAT_MSG_BOARD_SHOW:
        if (param) {
            const auto* words = static_cast<const uint32_t*>(param);
            static_cast<FeatBoard*>(UiCtlInstanceFromMsg(hdr))->Show(words[0], words[1]);
        }
        return 1;
    case MISSION_MSG_FEATURE:
        if (param) {
            const auto* words = static_cast<const uint32_t*>(param);
            static_cast<FeatBoard*>(UiCtlInstanceFromMsg(hdr))->OnList(words[0], words[1]);
        }
        return 1;
    default:
        return UiCtlInstanceRun<FeatBoard>(hdr, param, out);
    }
}

int FeatPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FEAT_PAGE_MSG_ADD:
        if (param)
            static_cast<FeatPage*>(UiCtlInstanceFromMsg(hdr))->Add(static_cast<const MissionFeatDetail*>(param));
        return 1;
    case FEAT_PAGE_MSG_CLEAR:
        // Clearing goes straight to the list child and needs no instance.
        FrameSendMessage(FrameGetChild(hdr->frameId, FEAT_PAGE_CHILD_LIST), CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        return 1;
    default:
        return UiCtlInstanceRun<FeatPage>(hdr, param, out);
    }
}
