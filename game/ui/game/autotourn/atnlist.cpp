// The tournament window's list page: every tournament of the mission
// client's table sorted by start time, the registration marks, and the
// selected tournament's detail pane under the list (which the parties page
// shows on top as well).
#include <algorithm>
#include <vector>

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/gr/gr.h"
#include "game/ui/controls/gmctlselection.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/autotourn/autotourn.h"

namespace {

// Keeps one row frame per tournament in step with the mission client's table and passes the
// player's choice up to the window. A refill or marks message reaches the page, which forwards it
// to the list. The list rereads the table, matches rows to it by tournament id and refreshes the
// detail pane. Choices travel the other way: a row notifies the frame list, the list records the
// selected id and notifies the page, and the page enables its view button and reports the id to
// its parent. List and page each hold a copy of the selected id, with 0 for none, and the page's
// copy changes only through the list's notification. Layout counts y upwards from the bottom edge.
constexpr float ATN_ROW_INSET = 2.0f;
constexpr float ATN_DETAIL_INSET = 2.0f;
constexpr uint32_t ATN_LIST_BUTTON_STYLES = 0x20100;
constexpr uint32_t ATN_LIST_INTRO_STYLES = 0x100;
constexpr uint32_t ATN_TLIST_VIEW_STYLES = 0x20000;
constexpr uint32_t ATN_TLIST_PAGE_STYLES = 0x18000;
constexpr uint32_t ATN_TLIST_DETAIL_STYLES = 0x300;
constexpr uint32_t ATN_ROW_TEXT_STYLES = 0x20300;
constexpr uint32_t ATN_ROW_TITLE_FLAGS = 64;
constexpr int32_t ATN_ROW_MARK_TEXT_STYLE = 2;
constexpr int32_t ATN_DETAIL_TITLE_TEXT_STYLE = 8;
constexpr uint32_t ATN_TEXT_VIEW = 59774;
constexpr uint32_t ATN_TEXT_INTRO = 59773;
constexpr uint32_t ATN_TEXT_REGISTERED = 65453;
constexpr uint32_t ATN_COLOR_SELECTED = 0xffffeab8;
// A row's own messages and notifications.
enum : uint32_t {
    // Lets the sort function read a row's data through its frame id alone.
    ATN_ROW_MSG_GET_RECORD = 91,  // out: AtnTourn
    // AtnTournList::OnNotify does not look for this id; it learns of a selection from
    // CTL_FRAMELIST_NOTIFY_SELECTED.
    ATN_ROW_NOTIFY_SELECT = 7,
    // Reaches the tournament list inside a CTL_FRAMELIST_NOTIFY_ITEM, as the notifyId of its
    // CtlFrameListNotify.
    ATN_ROW_NOTIFY_ACTIVATE = 9,
};

// A hidden frame counts as 0, which is how a detail line without text drops out of both measuring
// and layout.
float AtnMeasureHeight(uint32_t frame, float width) {
    return FrameIsShown(frame) ? FrameMeasure(frame, {width, 0.0f}).height : 0.0f;
}

// ---------------------------------------------------------------------------
// A tournament's row: the selection highlight, the title and the
// registration mark.

class AtnTournRow : public UiCtlInstance {
public:
    // The row's own copy of the table entry. Sorting reads this copy, not the table, so a changed
    // start time has no effect on the order until the row gets a new record.
    AtnTourn record = {};

    uint32_t Title() const { return FrameGetChild(frameId, ATN_ROW_CHILD_TITLE); }
    uint32_t Mark() const { return FrameGetChild(frameId, ATN_ROW_CHILD_MARK); }
    uint32_t Highlight() const { return FrameGetChild(frameId, ATN_ROW_CHILD_HIGHLIGHT); }

    // The data is read as the address of a record pointer, not as the record itself. Without it
    // the record stays zeroed and the title unset until ATN_ROW_MSG_RECORD arrives.
    void OnCreate(void* data) override {
        const AtnTourn* tourn = data ? *static_cast<const AtnTourn* const*>(data) : nullptr;
        const uint32_t highlight = FrameCreate(frameId, 0, ATN_ROW_CHILD_HIGHLIGHT, GmCtlSelectionProc, nullptr, nullptr);
        FrameSetLayer(highlight, -1);
        // All mouse flags are cleared on the children, since the row itself handles clicks and
        // hovering in OnMouseDown and OnMouseHover.
        FrameSetMouseFlags(highlight, 0, 0xFFFFFFFFu);
        const uint32_t title = FrameCreate(frameId, ATN_ROW_TEXT_STYLES, ATN_ROW_CHILD_TITLE, CtlTextProc, nullptr, nullptr);
        FrameSetMouseFlags(title, 0, 0xFFFFFFFFu);
        FrameSendMessage(title, CTLTEXT_MSG_SET_EFFECTS, (void*)(uintptr_t)ATN_ROW_TITLE_FLAGS, nullptr);
        SetColor(ATN_COLOR_ROW);
        if (tourn)
            SetRecord(*tourn);
    }
    void SetColor(uint32_t argb) {
        const GrColor color = {argb};
        FrameSendMessage(Title(), CTLTEXT_MSG_SET_COLOR, const_cast<GrColor*>(&color), nullptr);
    }
    // Replaces the copy and the title only. The row keeps its place in the list until the caller
    // asks for a resort, as Refill does.
    void SetRecord(const AtnTourn& tourn) {
        record = tourn;
        CtlTextSetCodedText(Title(), AtnTournGetTitle(tourn));
    }
    // The mark's existence is the state: no separate flag is kept, and a repeated call with the
    // same value does nothing. Creating or destroying the mark changes the width left for the
    // title, so both branches ask for a new layout.
    void SetRegistered(bool registered) {
        const uint32_t mark = Mark();
        if (registered && !mark) {
            const uint32_t created =
                FrameCreate(frameId, ATN_ROW_TEXT_STYLES, ATN_ROW_CHILD_MARK, CtlTextProc, nullptr, nullptr);
            FrameSetMouseFlags(created, 0, 0xFFFFFFFFu);
            FrameSetTextStyle(created, ATN_ROW_MARK_TEXT_STYLE);
            CtlTextSetCodedText(created, TextEncodeId(ATN_TEXT_REGISTERED));
            FrameInvalidateLayout(frameId);
        } else if (!registered && mark) {
            FrameDestroy(mark);
            FrameInvalidateLayout(frameId);
        }
    }
    // Changes the look only. Which tournament is selected is held by the list, which is why this
    // runs from the selected and deselected messages and not from the click.
    void SetSelected(bool on) {
        SetColor(on ? ATN_COLOR_SELECTED : ATN_COLOR_ROW);
        FrameSendMessage(Highlight(), GM_CTL_SELECTION_MSG_SET_SELECTED, (void*)(uintptr_t)(on ? 1 : 0), nullptr);
        FrameInvalidate(frameId);
    }

    void OnMouseDown(void* data) override {
        const auto* mouse = static_cast<const FrameMsgMouse*>(data);
        // Only button 0 selects or activates a row.
        if (mouse->button != 0)
            return;
        // Select goes out before activate, because activating ends at the page's view button,
        // which opens whatever id is selected by then.
        FrameNotifyParent(frameId, ATN_ROW_NOTIFY_SELECT, nullptr, nullptr);
        if (mouse->doubleClick)
            FrameNotifyParent(frameId, ATN_ROW_NOTIFY_ACTIVATE, nullptr, nullptr);
    }
    // The hover data is handed on unchanged to the highlight frame.
    void OnMouseHover(void* data) override {
        FrameSendMessage(Highlight(), GM_CTL_SELECTION_MSG_SET_HIGHLIGHTED, data, nullptr);
        FrameInvalidate(frameId);
    }
    // Takes the whole width on offer, with a negative one counted as 0, and a fixed height
    // whatever the title's length. The size pointer may be null.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = {measure->availWidth > 0.0f ? measure->availWidth : 0.0f, ATN_ROW_HEIGHT};
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth, h = layout->clientHeight;
        FrameSetRect(Highlight(), {ATN_ROW_INSET, ATN_ROW_INSET},
                     {std::max(0.0f, w - 2 * ATN_ROW_INSET), std::max(0.0f, h - 2 * ATN_ROW_INSET)});
        // The mark is served first and the title gets the rest. With a width of 200 and a mark 60
        // wide, the mark starts at 140 and the title is 140 wide; without a mark the title has all
        // 200.
        float titleWidth = w;
        if (const uint32_t mark = Mark()) {
            const float markWidth = FrameMeasure(mark, {0.0f, h}).width;
            FrameSetRect(mark, {std::max(0.0f, w - markWidth), 0.0f}, {markWidth, h});
            titleWidth = std::max(0.0f, w - markWidth);
        }
        FrameSetRect(Title(), {0.0f, 0.0f}, {titleWidth, h});
    }
};

// The frame list hands over row frame ids, so both records are fetched by message before
// AtnTournCompareRecords orders them. Ids 9 and 3 starting at 100 and id 5 starting at 300 come
// out as 3, 9, 5.
int AtnTournCompare(uint32_t itemA, uint32_t itemB) {
    AtnTourn a = {}, b = {};
    FrameSendMessage(itemA, ATN_ROW_MSG_GET_RECORD, nullptr, &a);
    FrameSendMessage(itemB, ATN_ROW_MSG_GET_RECORD, nullptr, &b);
    return AtnTournCompareRecords(a, b);
}

// ---------------------------------------------------------------------------
// The detail pane.

class AtnTournDetail : public UiCtlInstance {
public:
    // The tournament to show, 0 for none. Setting it does not change the text; Refresh must
    // follow.
    uint32_t tournId = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void OnCreate(void*) override {
        // These five lines are multi-line text controls and are filled through SetLine. The title
        // is a plain text control, so it needs CtlTextSetCodedText instead.
        for (uint32_t code : {ATN_DETAIL_CHILD_DESCRIPTION, ATN_DETAIL_CHILD_ENTRY, ATN_DETAIL_CHILD_TICKET,
                              ATN_DETAIL_CHILD_TYPE, ATN_DETAIL_CHILD_SCHEDULE})
            FrameCreate(frameId, 0, code, CtlTextMlProc, nullptr, nullptr);
        const uint32_t title = FrameCreate(frameId, 0, ATN_DETAIL_CHILD_TITLE, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(title, ATN_DETAIL_TITLE_TEXT_STYLE);
    }
    // A null text hides the line, which then takes no room; a later text shows it again.
    void SetLine(uint32_t code, const CodedString* text) {
        const uint32_t child = Child(code);
        FrameShow(child, text != nullptr);
        if (text)
            CtlTextMlSetCodedText(child, text);
    }
    // Rereads the table each time instead of keeping a record. If the id is 0 or has left the
    // table, the old texts stay as they are, and it is the list's layout that hides the pane when
    // nothing is selected.
    void Refresh() {
        AtnTourn tourn = {};
        if (!tournId || !AtnTournRead(tournId, &tourn))
            return;
        SetLine(ATN_DETAIL_CHILD_ENTRY, AtnTournGetEntryLine(tourn));
        SetLine(ATN_DETAIL_CHILD_TICKET, AtnTournGetTicketLine(tourn));
        SetLine(ATN_DETAIL_CHILD_DESCRIPTION,
                tourn.description != ATN_TEXT_NONE ? AtnTournGetDescription(tourn) : nullptr);
        CtlTextSetCodedText(Child(ATN_DETAIL_CHILD_TITLE), AtnTournGetTitle(tourn));
        SetLine(ATN_DETAIL_CHILD_TYPE, AtnTournGetTypeLine(tourn));
        SetLine(ATN_DETAIL_CHILD_SCHEDULE, AtnTournGetScheduleLine(tourn));
        FrameInvalidateLayout(frameId);
    }
    // Top to bottom: title, description, schedule, type, entry, ticket.
    static constexpr uint32_t s_order[6] = {ATN_DETAIL_CHILD_TITLE, ATN_DETAIL_CHILD_DESCRIPTION,
                                            ATN_DETAIL_CHILD_SCHEDULE, ATN_DETAIL_CHILD_TYPE,
                                            ATN_DETAIL_CHILD_ENTRY, ATN_DETAIL_CHILD_TICKET};
    // The room a line takes, including an inset above and below: text 16 high takes 20. An empty
    // or hidden line gets 0 and no insets, so it leaves no gap.
    float LineHeight(uint32_t code, float width) const {
        const float h = AtnMeasureHeight(Child(code), width);
        return h > 0.0f ? h + 2 * ATN_DETAIL_INSET : 0.0f;
    }
    // Must add up the same line heights that OnLayout uses, because the list gives the pane
    // exactly this height when it fits.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        float height = 0.0f;
        for (uint32_t code : s_order)
            height += LineHeight(code, measure->availWidth);
        if (measure->size)
            *measure->size = {measure->availWidth > 0.0f ? measure->availWidth : 0.0f, height};
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        // Starts at the upper edge and works down, since y grows upwards. In a pane 100 high, a
        // first line with text 16 high takes 20, so top becomes 80 and the text is placed at y 82
        // with height 16.
        float top = layout->clientHeight;
        for (uint32_t code : s_order) {
            const float h = LineHeight(code, layout->clientWidth);
            if (h <= 0.0f)
                continue;
            top -= h;
            FrameSetRect(Child(code), {0.0f, top + ATN_DETAIL_INSET}, {layout->clientWidth, h - 2 * ATN_DETAIL_INSET});
        }
    }
};

// ---------------------------------------------------------------------------
// The tournament list: the rows in a scrolled frame list with single
// selection, and the detail pane at its bottom.

class AtnTournList : public UiCtlInstance {
public:
    // Id of the selected tournament, 0 for none. The layout shows the detail pane only while this
    // is set.
    uint32_t selected = 0;

    uint32_t View() const { return FrameGetChild(frameId, ATN_TLIST_CHILD_FRAMES); }
    uint32_t Detail() const { return FrameGetChild(frameId, ATN_TLIST_CHILD_DETAIL); }

    void OnCreate(void*) override {
        FrameCreate(frameId, ATN_TLIST_DETAIL_STYLES, ATN_TLIST_CHILD_DETAIL, AtnTournDetailProc, nullptr, nullptr);
        // This description is a local, so its address must not be used after OnCreate returns.
        const CtlViewFrameDesc page = {ATN_TLIST_PAGE_STYLES, CtlFrameListSelectProc, nullptr};
        const uint32_t view = FrameCreate(frameId, ATN_TLIST_VIEW_STYLES, ATN_TLIST_CHILD_FRAMES, UiCtlViewProc,
                                          const_cast<CtlViewFrameDesc*>(&page), nullptr);
        FrameSubclass(view, UiCtlHighlightProc, 0);
        // Set before any row exists, so rows are ordered from the first refill on.
        CtlFrameListSetSortFunc(view, AtnTournCompare);
    }

    // Collects the item codes, which are tournament ids, in list order. Refill destroys rows while
    // going through the result, so it needs this finished copy rather than a walk over the live
    // list.
    std::vector<uint32_t> RowCodes() const {
        std::vector<uint32_t> codes;
        uint32_t item = 0, code = 0;
        CtlFrameListFindItem(View(), CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
        while (item) {
            codes.push_back(code);
            const uint32_t at = code;
            // Cleared before each search because the loop ends when the search leaves it at 0; a
            // stale value would keep the loop running past the last row.
            item = 0;
            CtlFrameListFindItem(View(), CTL_FRAMELIST_REL_AFTER, at, &item, &code);
        }
        return codes;
    }

    // Brings the rows in line with the table without rebuilding them, so surviving rows keep their
    // frames, marks and selection. Order matters: vanished rows are removed, the rest are added or
    // updated and resorted, then a first selection may be made. New rows have no registration mark
    // until Marks runs.
    void Refill() {
        const uint32_t view = View();
        std::vector<AtnTourn> all;
        AtnTournReadAll(&all);
        if (all.empty()) {
            FrameSendMessage(view, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
            // The page is told only if something was selected, so that it disables its view
            // button.
            if (selected) {
                selected = 0;
                FrameNotifyParent(frameId, ATN_TLIST_NOTIFY_SELECTED, nullptr, nullptr);
            }
            return;
        }
        // Read before rows are removed or added, as it decides below whether the first row gets
        // selected. If every row is replaced in one refill, the list still counts as not having
        // been empty.
        const bool wasEmpty = CtlFrameListIsEmpty(view) != 0;
        // Rows whose tournament left the table go (the records are by id).
        bool lostSelection = false;
        for (uint32_t code : RowCodes()) {
            AtnTourn key = {};
            key.id = code;
            // The binary search needs the records in ascending id order, which is not the order of
            // the rows on screen. Only the id of the key is compared.
            const bool known = std::binary_search(all.begin(), all.end(), key,
                                                  [](const AtnTourn& a, const AtnTourn& b) { return a.id < b.id; });
            if (!known) {
                if (code == selected) {
                    // Cleared before the row is destroyed, while the notification waits until all
                    // vanished rows are gone.
                    selected = 0;
                    lostSelection = true;
                }
                FrameSendMessage(view, CTL_FRAMELIST_MSG_DESTROY, (void*)(uintptr_t)code, nullptr);
            }
        }
        if (lostSelection)
            FrameNotifyParent(frameId, ATN_TLIST_NOTIFY_SELECTED, nullptr, nullptr);
        for (const AtnTourn& tourn : all) {
            // The tournament id is the item code, so an existing row is found directly and no
            // tournament gets a second one.
            uint32_t row = CtlFrameListGetItemFrameId(view, tourn.id);
            if (!row) {
                // The pointer leads into the local vector and is good only during this refill; the
                // row copies the record in SetRecord.
                const AtnTourn* param = &tourn;
                row = CtlFrameListAddItem(view, 0, tourn.id, AtnTournRowProc, const_cast<AtnTourn*>(param));
            }
            // The record has to be in the row before the resort, because AtnTournCompare reads it
            // from there. If id 3 moves from start 100 to 500 while id 9 stays at 100, the order
            // 3, 9 becomes 9, 3.
            FrameSendMessage(row, ATN_ROW_MSG_RECORD, const_cast<AtnTourn*>(&tourn), nullptr);
            FrameSendMessage(view, CTL_FRAMELIST_MSG_RESORT_ITEM, (void*)(uintptr_t)tourn.id, nullptr);
        }
        // Only a list that had no rows gets an automatic selection. When the selected tournament
        // leaves a list with other rows, nothing is selected in its place and the view button
        // stays disabled until the player picks one.
        if (wasEmpty) {
            uint32_t item = 0, code = 0;
            CtlFrameListFindItem(view, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
            if (item)
                CtlFrameListSelectItem(view, code);
        }
        // Needed even if the selection did not change, since the selected tournament's record may
        // have.
        RefreshDetail();
    }
    // Sends each row its state, on or off, so marks of ended registrations go away too. A
    // registered instance of 0 means not registered.
    void Marks() {
        for (uint32_t code : RowCodes()) {
            if (const uint32_t row = CtlFrameListGetItemFrameId(View(), code))
                FrameSendMessage(row, ATN_ROW_MSG_REGISTERED,
                                 (void*)(uintptr_t)(AtnTournGetRegisteredInstance(code) != 0 ? 1 : 0), nullptr);
        }
    }
    void RefreshDetail() {
        const uint32_t detail = Detail();
        // The id goes first, because the refresh reads the table with it. The list's own layout is
        // renewed afterwards, as different text can change the pane's height or make it too tall
        // to show.
        FrameSendMessage(detail, ATN_DETAIL_MSG_SET, (void*)(uintptr_t)selected, nullptr);
        FrameSendMessage(detail, ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        FrameInvalidateLayout(frameId);
    }
    // Takes 0 for a deselection. The id is checked against the table again, so a row whose
    // tournament has already gone counts as no selection.
    void OnSelected(uint32_t code) {
        AtnTourn tourn = {};
        if (code && AtnTournRead(code, &tourn)) {
            // Stored before RefreshDetail, which sends this field to the pane.
            selected = code;
            RefreshDetail();
            FrameNotifyParent(frameId, ATN_TLIST_NOTIFY_SELECTED, (void*)(uintptr_t)code, nullptr);
        } else {
            selected = 0;
            FrameNotifyParent(frameId, ATN_TLIST_NOTIFY_SELECTED, nullptr, nullptr);
        }
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode != ATN_TLIST_CHILD_FRAMES)
            return;
        if (notify.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            OnSelected(AtnValue(notify.param));
        } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            OnSelected(0);
        } else if (notify.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && notify.param) {
            const auto* item = static_cast<const CtlFrameListNotify*>(notify.param);
            if (item->notifyId == ATN_ROW_NOTIFY_ACTIVATE)
                FrameNotifyParent(frameId, ATN_TLIST_NOTIFY_ACTIVATE, nullptr, nullptr);
        }
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth, h = layout->clientHeight;
        const uint32_t detail = Detail();
        // The pane is measured at the list's full width, and only with a selection; otherwise its
        // height is 0 and the rows get the whole area.
        const float detailHeight = selected ? AtnDetailPaneHeight(FrameMeasure(detail, {w, 0.0f}).height, h) : 0.0f;
        FrameShow(detail, detailHeight > 0.0f);
        FrameSetRect(detail, {0.0f, 0.0f}, {w, detailHeight});
        // The rows sit above the pane. With a height of 300 and a pane of 100, they start at y 100
        // and are 200 high.
        FrameSetRect(View(), {0.0f, detailHeight}, {w, std::max(0.0f, h - detailHeight)});
    }
};

// ---------------------------------------------------------------------------
// The page: an introduction, the list and the close and view buttons.

class AtnTournListPage : public UiCtlInstance {
public:
    // The page's copy of the list's selected id, sent along when the view button is clicked.
    uint32_t selected = 0;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void OnCreate(void*) override {
        const uint32_t close =
            FrameCreate(frameId, ATN_LIST_BUTTON_STYLES, ATN_LIST_CHILD_CLOSE, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(close, TextEncodeId(ATN_TEXT_CLOSE));
        const uint32_t view =
            FrameCreate(frameId, ATN_LIST_BUTTON_STYLES, ATN_LIST_CHILD_VIEW, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(view, TextEncodeId(ATN_TEXT_VIEW));
        // Disabled until the list reports a selection.
        FrameEnable(view, false);
        const uint32_t intro =
            FrameCreate(frameId, ATN_LIST_INTRO_STYLES, ATN_LIST_CHILD_INTRO, CtlTextProc, nullptr, nullptr);
        CtlTextSetCodedText(intro, TextEncodeId(ATN_TEXT_INTRO));
        FrameCreate(frameId, 0, ATN_LIST_CHILD_LIST, AtnTournListProc, nullptr, nullptr);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        switch (notify.childCode) {
        case ATN_LIST_CHILD_CLOSE:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotifyParent(frameId, ATN_LIST_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case ATN_LIST_CHILD_VIEW:
            // The id is checked here as well as through the button's enabled state, so the parent
            // is never asked to view tournament 0.
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED && selected)
                FrameNotifyParent(frameId, ATN_LIST_NOTIFY_VIEW, (void*)(uintptr_t)selected, nullptr);
            break;
        case ATN_LIST_CHILD_LIST:
            if (notify.notifyId == ATN_TLIST_NOTIFY_SELECTED) {
                selected = AtnValue(notify.param);
                FrameEnable(Child(ATN_LIST_CHILD_VIEW), selected != 0);
            } else if (notify.notifyId == ATN_TLIST_NOTIFY_ACTIVATE && FrameIsEnabled(Child(ATN_LIST_CHILD_VIEW))) {
                FrameSendMessage(Child(ATN_LIST_CHILD_VIEW), CTL_BTN_MSG_CLICK, nullptr, nullptr);
            }
            break;
        default:
            break;
        }
    }
    // The introduction lies along the top, the buttons along the bottom, and the list fills what
    // is between. With a height of 600, an introduction of 40 and buttons of 24, the list starts
    // at y 24 and is 536 high. Both buttons take their height from the close button, which sits at
    // the right edge with the view button to its left.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth, h = layout->clientHeight;
        const uint32_t intro = Child(ATN_LIST_CHILD_INTRO);
        const float introHeight = FrameMeasure(intro, {w, 0.0f}).height;
        FrameSetRect(intro, {0.0f, std::max(0.0f, h - introHeight)}, {w, introHeight});
        const uint32_t close = Child(ATN_LIST_CHILD_CLOSE);
        const uint32_t view = Child(ATN_LIST_CHILD_VIEW);
        const float buttonHeight = FrameMeasure(close, {ATN_BUTTON_WIDTH, 0.0f}).height;
        FrameSetRect(close, {std::max(0.0f, w - ATN_BUTTON_WIDTH), 0.0f}, {ATN_BUTTON_WIDTH, buttonHeight});
        FrameSetRect(view, {std::max(0.0f, w - 2 * ATN_BUTTON_WIDTH), 0.0f}, {ATN_BUTTON_WIDTH, buttonHeight});
        FrameSetRect(Child(ATN_LIST_CHILD_LIST), {0.0f, buttonHeight},
                     {w, std::max(0.0f, h - introHeight - buttonHeight)});
    }
};

}  // namespace

// All or nothing: the pane is never cut to fit. Of 300 available, a pane of 150 is shown in full
// and one of 151 gets 0, so the rows keep at least half of the height.
float AtnDetailPaneHeight(float measured, float available) {
    return measured > 0.0f && measured <= available / 2.0f ? measured : 0.0f;
}

// The row's own messages are answered here and the rest go to UiCtlInstanceRun. These cases use
// the instance unchecked, so the row must have been created first.
int AtnTournRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case ATN_ROW_MSG_DESELECTED:
        static_cast<AtnTournRow*>(UiCtlInstanceFromMsg(hdr))->SetSelected(false);
        return 1;
    case ATN_ROW_MSG_SELECTED:
        static_cast<AtnTournRow*>(UiCtlInstanceFromMsg(hdr))->SetSelected(true);
        return 1;
    case ATN_ROW_MSG_RECORD:
        // A null record leaves the row as it was, yet the message still counts as handled.
        if (param)
            static_cast<AtnTournRow*>(UiCtlInstanceFromMsg(hdr))->SetRecord(*static_cast<const AtnTourn*>(param));
        return 1;
    case ATN_ROW_MSG_REGISTERED:
        static_cast<AtnTournRow*>(UiCtlInstanceFromMsg(hdr))->SetRegistered(AtnValue(param) != 0);
        return 1;
    case ATN_ROW_MSG_GET_RECORD:
        // Hands out a copy, so the caller cannot change the row's record through it.
        if (out)
            *static_cast<AtnTourn*>(out) = static_cast<AtnTournRow*>(UiCtlInstanceFromMsg(hdr))->record;
        return 1;
    default:
        return UiCtlInstanceRun<AtnTournRow>(hdr, param, out);
    }
}

int AtnTournDetailProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case ATN_DETAIL_MSG_REFRESH:
        static_cast<AtnTournDetail*>(UiCtlInstanceFromMsg(hdr))->Refresh();
        return 1;
    // Stores the id only; the texts change with the next ATN_DETAIL_MSG_REFRESH.
    case ATN_DETAIL_MSG_SET:
        static_cast<AtnTournDetail*>(UiCtlInstanceFromMsg(hdr))->tournId = AtnValue(param);
        return 1;
    default:
        return UiCtlInstanceRun<AtnTournDetail>(hdr, param, out);
    }
}

int AtnTournListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case ATN_LIST_MSG_REFILL:
        static_cast<AtnTournList*>(UiCtlInstanceFromMsg(hdr))->Refill();
        return 1;
    case ATN_LIST_MSG_MARKS:
        static_cast<AtnTournList*>(UiCtlInstanceFromMsg(hdr))->Marks();
        return 1;
    default:
        return UiCtlInstanceRun<AtnTournList>(hdr, param, out);
    }
}

int AtnTournListPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case ATN_LIST_MSG_REFILL:
    // Page and list share these message ids, so the page passes them on unchanged and returns the
    // list's answer.
    case ATN_LIST_MSG_MARKS: {
        auto* self = static_cast<AtnTournListPage*>(UiCtlInstanceFromMsg(hdr));
        return FrameSendMessage(self->Child(ATN_LIST_CHILD_LIST), hdr->msgId, param, out);
    }
    default:
        return UiCtlInstanceRun<AtnTournListPage>(hdr, param, out);
    }
}
