// The tournament window's parties page: the detail pane, the title with the
// tournament's progress, the instance drop list, the sort menu and the party
// list, whose categories (collapsible groups) list the parties plainly or as
// pairs of opponents, each party a row of five columns under a column
// header.
#include <algorithm>
#include <cwchar>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/gr/gr.h"
#include "game/mission/missioncli_int.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlhideui.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/autotourn/autotourn.h"
#include "game/ui/uitip.h"

namespace {

constexpr uint32_t ATN_BUTTON_STYLES = 0x20100;
constexpr uint32_t ATN_TITLE_STYLES = 0x80100;
constexpr int32_t ATN_TITLE_TEXT_STYLE = 8;
constexpr uint32_t ATN_CONTROL_STYLES = 0x100;
constexpr uint32_t ATN_PLIST_VIEW_STYLES = 0x20000;
constexpr uint32_t ATN_CAT_HEADER_STYLES = 0x300;
constexpr uint32_t ATN_CAT_ROWS_STYLES = 0x4200;
constexpr uint32_t ATN_HEADER_TEXT_STYLES = 0x84000;
constexpr uint32_t ATN_HEADER_NAME_STYLES = 0x82000;
constexpr int32_t ATN_HEADER_TEXT_STYLE = 3;
constexpr float ATN_HEADER_EXTRA = 6.0f;
constexpr uint32_t ATN_TIP_STYLES = 0x1000;
constexpr uint32_t ATN_MOUSE_REACTS = 0x10;
constexpr uint32_t ATN_TEXT_BACK = 27;
// Refresh of the party list picks between these two when no party could be read: 61758 while the
// tournament is in registration, 61759 in every other state, including an unknown tournament.
constexpr uint32_t ATN_TEXT_NO_PARTIES_REGISTRATION = 61758;
constexpr uint32_t ATN_TEXT_NO_PARTIES = 61759;
constexpr uint32_t ATN_TEXT_INSTANCE_REGISTRATION = 63454;
constexpr uint32_t ATN_TEXT_INSTANCE = 63059;
constexpr uint32_t ATN_TEXT_INSTANCE_REGISTERED = 63060;
constexpr uint32_t ATN_TEXT_SORT_PLAIN = 64053;
constexpr uint32_t ATN_TEXT_SORT_PAIRED = 64051;
constexpr uint32_t ATN_TEXT_SORT_TIP_PAIRED = 64052;
constexpr uint32_t ATN_TEXT_SORT_TIP_PLAIN = 64054;
// Party rows: the column widths, gaps and insets.
constexpr float ATN_PROW_FIRST_WIDTH = 40.0f;
// The rows and the column header share these widths, so a change here moves both. The fixed
// columns, four gaps and two insets take 40 + 100 + 80 + 80 + 4 * 2 + 2 * 4 = 316 units; the name
// gets what is left, and nothing at a width of 316 or less.
constexpr float ATN_PROW_STATUS_WIDTH = 100.0f;
constexpr float ATN_PROW_RECORD_WIDTH = 80.0f;
constexpr float ATN_PROW_RATING_WIDTH = 80.0f;
constexpr float ATN_PROW_GAP = 2.0f;
constexpr float ATN_PROW_INSET = 4.0f;
// Extra left inset of a row that belongs to a pair, so pairs stand indented against single
// parties.
constexpr float ATN_PROW_PAIR_LEFT = 11.0f;
// The sort entries' art: backgrounds (3 cells of 24 x 24 on 64 x 64), the
// icons (4 cells of 24 x 24 on 128 x 32) and the highlight (32 x 32).
constexpr uint32_t ATN_SORT_ART_BACKGROUNDS = 293022;
constexpr uint32_t ATN_SORT_ART_ICONS = 277158;
constexpr uint32_t ATN_SORT_ART_HIGHLIGHT = 152636;
// An entry measures as one cell of the backgrounds and icons, 24 x 24.
constexpr float ATN_SORT_SIDE = 24.0f;

// The size handed over is in bytes and counts the terminator: a text of 5 characters gives 6 *
// sizeof(wchar_t). The text must not be null, since its length is taken here.
void AtnSetTip(uint32_t frame, const CodedString* text) {
    FrameSetTip(frame, ATN_TIP_STYLES, UiTipProc, text, (uint32_t)((wcslen(text) + 1) * sizeof(wchar_t)));
}

// ---------------------------------------------------------------------------
// A party row.

class AtnPartyRow : public UiCtlInstance {
public:
    // Place of the row within a pair, or ATN_POS_NONE for a row on its own; read only by
    // OnGetInsets. OnCreate sets it once, as a row is never refilled: a refresh of the list clears
    // the rows and makes new ones.
    uint32_t position = ATN_POS_NONE;
    // False during registration, when the row shows just the name across its whole width.
    bool columns = false;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Makes the five texts first and fills them from the party afterwards. The row keeps no
    // pointer to its parameter or party: both belong to the running AtnPartyList::Refresh and are
    // gone once it returns, so whatever a later message needs must be copied here.
    void OnCreate(void* data) override {
        // The creation data points at the parameter pointer given to CtlFrameListAddItem, not at
        // the parameter itself, hence the extra dereference.
        const AtnPartyRowParam* row = data ? *static_cast<const AtnPartyRowParam* const*>(data) : nullptr;
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
        for (uint32_t code : {ATN_PROW_CHILD_NAME, ATN_PROW_CHILD_FIRST, ATN_PROW_CHILD_RECORD, ATN_PROW_CHILD_RATING,
                              ATN_PROW_CHILD_STATUS}) {
            const uint32_t text = FrameCreate(frameId, 0, code, CtlTextProc, nullptr, nullptr);
            FrameSetMouseFlags(text, 0, 0xFFFFFFFFu);
        }
        if (!row || !row->party)
            return;
        position = row->position;
        columns = row->state != ATN_STATE_REGISTRATION;
        AtnPartyRowTexts texts;
        AtnPartyRowGetTexts(*row->party, row->category, row->state, &texts);
        // Values and codes run in parallel, the name first; the loop below relies on that order.
        const std::wstring* values[] = {&texts.name, &texts.firstColumn, &texts.record, &texts.rating, &texts.status};
        const uint32_t codes[] = {ATN_PROW_CHILD_NAME, ATN_PROW_CHILD_FIRST, ATN_PROW_CHILD_RECORD,
                                  ATN_PROW_CHILD_RATING, ATN_PROW_CHILD_STATUS};
        const GrColor color = {texts.color};
        // One colour from AtnPartyRowGetTexts goes to all five texts of the row.
        for (uint32_t k = 0; k < 5; ++k) {
            const uint32_t text = Child(codes[k]);
            CtlTextSetCodedText(text, values[k]->c_str());
            FrameSendMessage(text, CTLTEXT_MSG_SET_COLOR, const_cast<GrColor*>(&color), nullptr);
            // Index 0 is the name, which stays visible in every state; the other four follow the
            // column setting.
            if (k)
                FrameShow(text, columns);
        }
    }
    // The vertical inset goes above the first row of a pair and below the second, with none
    // between them, so the two opponents read as one block. The A and B variants of a position are
    // treated alike.
    void OnGetInsets(void* out) override {
        auto* insets = static_cast<FrameInsets*>(out);
        if (position == ATN_POS_PAIR_FIRST_A || position == ATN_POS_PAIR_FIRST_B) {
            insets->left += ATN_PROW_PAIR_LEFT;
            insets->top += ATN_PROW_INSET;
        } else if (position == ATN_POS_PAIR_SECOND_A || position == ATN_POS_PAIR_SECOND_B) {
            insets->left += ATN_PROW_PAIR_LEFT;
            insets->bottom += ATN_PROW_INSET;
        }
    }
    // Takes the full width on offer, or 0 when that is negative, at a fixed height. Texts never
    // make a row taller.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = {measure->availWidth > 0.0f ? measure->availWidth : 0.0f, ATN_ROW_HEIGHT};
    }
    // Places the fixed columns from both edges and gives the name the middle. At a client width of
    // 400 the first column is at 4, status at 296, record at 214 and rating at 132; the name
    // starts at 46 and is 84 wide. Without columns it starts at 4 and is 392 wide.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float h = std::max(0.0f, layout->clientHeight - 2 * ATN_PROW_INSET);
        float left = ATN_PROW_INSET;
        float right = layout->clientWidth - ATN_PROW_INSET;
        if (columns) {
            FrameSetRect(Child(ATN_PROW_CHILD_FIRST), {left, ATN_PROW_INSET}, {ATN_PROW_FIRST_WIDTH, h});
            left += ATN_PROW_FIRST_WIDTH + ATN_PROW_GAP;
            // Listed from the right edge inwards. AtnPartyListHeader::OnLayout walks the same
            // widths in the same order, and the two must be changed together or the headings no
            // longer stand over their columns.
            const struct {
                uint32_t code;
                float width;
            } fromRight[] = {{ATN_PROW_CHILD_STATUS, ATN_PROW_STATUS_WIDTH},
                             {ATN_PROW_CHILD_RECORD, ATN_PROW_RECORD_WIDTH},
                             {ATN_PROW_CHILD_RATING, ATN_PROW_RATING_WIDTH}};
            for (const auto& column : fromRight) {
                right -= column.width;
                FrameSetRect(Child(column.code), {std::max(0.0f, right), ATN_PROW_INSET}, {column.width, h});
                right -= ATN_PROW_GAP;
            }
        }
        FrameSetRect(Child(ATN_PROW_CHILD_NAME), {left, ATN_PROW_INSET}, {std::max(0.0f, right - left), h});
    }
};

// ---------------------------------------------------------------------------
// A category: a collapsible group header and the frame list of its rows.

class AtnPartyCategory : public UiCtlInstance {
public:
    // Stays 0 until Set is called. Only 1 and 2 have a header and a stored collapsed state; any
    // other value is a plain group that can't be collapsed.
    uint32_t category = 0;
    // Also the code of the next row, so each row since the last Clear has its own code, counted
    // from 0.
    uint32_t rowsAdded = 0;

    uint32_t Header() const { return FrameGetChild(frameId, ATN_CAT_CHILD_HEADER); }
    uint32_t Rows() const { return FrameGetChild(frameId, ATN_CAT_CHILD_ROWS); }
    // Returns the second flag for everything but 1, so callers check for category 1 or 2 before
    // they ask.
    static uint32_t CollapsePref(uint32_t category) {
        return category == 1 ? ATN_PREF_FLAG_CATEGORY1_COLLAPSED : ATN_PREF_FLAG_CATEGORY2_COLLAPSED;
    }

    void OnCreate(void*) override {
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
        FrameCreate(frameId, ATN_CAT_HEADER_STYLES, ATN_CAT_CHILD_HEADER, UiCtlGroupHeaderProc,
                    const_cast<CodedString*>(TextEncodeId(ATN_TEXT_NONE)), nullptr);
        const uint32_t rows = FrameCreate(frameId, ATN_CAT_ROWS_STYLES, ATN_CAT_CHILD_ROWS, CtlFrameListProc, nullptr, nullptr);
        FrameSetMouseFlags(rows, 0, 0xFFFFFFFFu);
    }
    // Passes the caller's pointer straight on to the new row, which reads it in OnCreate. The
    // parameter has to stay valid for the length of this call.
    void Add(const AtnPartyRowParam* row) {
        CtlFrameListAddItem(Rows(), 0, rowsAdded++, AtnPartyRowProc, const_cast<AtnPartyRowParam*>(row));
        FrameInvalidateLayout(frameId);
    }
    // The counter may restart only together with emptying the list, otherwise new rows would reuse
    // the codes of rows still there.
    void Clear() {
        FrameSendMessage(Rows(), CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        rowsAdded = 0;
    }
    // Takes the category number and the tournament state, which together choose the title, and
    // restores the open or collapsed state the player left. Rows can be added before or after, as
    // they are hidden as a whole list.
    void Set(uint32_t which, uint32_t state) {
        category = which;
        const uint32_t header = Header();
        bool open = true;
        if (category == 1 || category == 2) {
            FrameShow(header, true);
            FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_NAME,
                             const_cast<CodedString*>(TextEncodeId(AtnPartyCategoryGetTitle(category, state))), nullptr);
            // The preference stores collapsed, the header wants open, so the value is inverted
            // here and again in OnNotify.
            open = PrefGetFlag(CollapsePref(category)) == 0;
            FrameSendMessage(header, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, (void*)(uintptr_t)(open ? 1 : 0), nullptr);
        } else {
            // Without a header there is nothing to reopen the group with, so its rows stay shown.
            FrameShow(header, false);
        }
        FrameShow(Rows(), open);
        FrameInvalidateLayout(frameId);
    }
    // The header reports that the player opened or closed it; the choice is stored, then applied
    // to the rows. Set reads the same flag when a later refresh builds the category anew, which is
    // how the choice outlives the frame.
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode != ATN_CAT_CHILD_HEADER || notify.notifyId != UI_CTL_GROUP_HEADER_NOTIFY_OPEN)
            return;
        if (category != 1 && category != 2)
            return;
        const bool open = AtnValue(notify.param) != 0;
        PrefSetFlag(CollapsePref(category), open ? 0 : 1);
        FrameShow(Rows(), open);
        FrameInvalidateLayout(frameId);
        // The category's own height has changed, so the list that stacks the categories has to lay
        // out again too.
        if (const uint32_t parent = FrameGetParent(frameId))
            FrameInvalidateLayout(parent);
    }
    // A hidden part counts as zero height, so a collapsed category shrinks to its header and one
    // without a header to its rows.
    float HeaderHeight(float width) const {
        return FrameIsShown(Header()) ? FrameMeasure(Header(), {width, 0.0f}).height : 0.0f;
    }
    float RowsHeight(float width) const {
        return FrameIsShown(Rows()) ? FrameMeasure(Rows(), {width, 0.0f}).height : 0.0f;
    }
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = {measure->availWidth > 0.0f ? measure->availWidth : 0.0f,
                              HeaderHeight(measure->availWidth) + RowsHeight(measure->availWidth)};
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth;
        const float header = HeaderHeight(w);
        // The vertical axis runs upwards from the bottom edge. With a height of 100 and a header
        // of 20, the header sits at 80 and the rows fill 0 to 80.
        FrameSetRect(Header(), {0.0f, std::max(0.0f, layout->clientHeight - header)}, {w, header});
        FrameSetRect(Rows(), {0.0f, 0.0f}, {w, std::max(0.0f, layout->clientHeight - header)});
    }
};

// ---------------------------------------------------------------------------
// The column header.

class AtnPartyListHeader : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void OnCreate(void*) override {
        FrameSetTextStyle(frameId, ATN_HEADER_TEXT_STYLE);
        // Code 0 is the box behind the headings, stretched over the full area in OnLayout; the
        // headings themselves have codes 1 to 5.
        FrameCreate(frameId, 0, 0, UiCtlBoxProc, nullptr, nullptr);
        // Code 1 stands over the first column, 2 over the name, 3 over the record, 4 over the
        // rating and 5 over the status, as the widths in OnLayout show.
        const struct {
            uint32_t code, text, tip;
        } columns[] = {{1, 59851, 61752}, {2, 59850, 61750}, {3, 59853, 61751}, {4, 59852, 61753}, {5, 61754, 61755}};
        for (const auto& column : columns) {
            const uint32_t text = FrameCreate(frameId, column.code == 2 ? ATN_HEADER_NAME_STYLES : ATN_HEADER_TEXT_STYLES,
                                              column.code, CtlTextProc, nullptr, nullptr);
            // The headings carry tips, so they take a mouse flag, unlike the texts in the rows.
            FrameSetMouseFlags(text, ATN_MOUSE_REACTS, 0);
            CtlTextSetCodedText(text, TextEncodeId(column.text));
            SetTip(text, column.tip);
        }
    }
    static void SetTip(uint32_t text, uint32_t tip) {
        AtnSetTip(text, TextEncodeId(tip));
        FrameSetTipPlacement(text, 10, 3, {0.0f, 0.0f});
    }
    // Only the name heading and its tip depend on the tournament's type: type 1 has its own pair
    // of texts, and every other type gets back the pair set in OnCreate. The list sends the type
    // each time another tournament or instance is set.
    void SetType(uint32_t type) {
        const uint32_t name = Child(2);
        CtlTextSetCodedText(name, TextEncodeId(type == 1 ? 59849u : 59850u));
        SetTip(name, type == 1 ? 61749u : 61750u);
    }
    // One line of the header's text style plus a fixed margin, so the height follows the font and
    // not the row height.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        if (measure->size)
            *measure->size = {measure->availWidth > 0.0f ? measure->availWidth : 0.0f,
                              FrameGetTextHeight(frameId) + ATN_HEADER_EXTRA};
    }
    // The columns over the rows' columns.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth, h = layout->clientHeight;
        FrameSetRect(Child(0), {0.0f, 0.0f}, {w, h});
        float left = ATN_PROW_INSET;
        float right = w - ATN_PROW_INSET;
        FrameSetRect(Child(1), {left, 0.0f}, {ATN_PROW_FIRST_WIDTH, h});
        left += ATN_PROW_FIRST_WIDTH + ATN_PROW_GAP;
        const struct {
            uint32_t code;
            float width;
        } fromRight[] = {{5, ATN_PROW_STATUS_WIDTH}, {3, ATN_PROW_RECORD_WIDTH}, {4, ATN_PROW_RATING_WIDTH}};
        for (const auto& column : fromRight) {
            right -= column.width;
            FrameSetRect(Child(column.code), {std::max(0.0f, right), 0.0f}, {column.width, h});
            right -= ATN_PROW_GAP;
        }
        FrameSetRect(Child(2), {left, 0.0f}, {std::max(0.0f, right - left), h});
    }
};

// ---------------------------------------------------------------------------
// The party list.

class AtnPartyList : public UiCtlInstance {
public:
    // Set together with the instance by Set. Refresh reads no parties while either of them is 0
    // and shows the empty text instead.
    uint32_t tournId = 0;
    uint32_t instance = 0;
    // State as of the last Refresh. It decides the column header, the row columns, the category
    // titles and the empty text, so all of them agree within one refresh.
    uint32_t state = ATN_STATE_NONE;
    // Stored by ATN_PLIST_MSG_SORT without touching the rows; the new order appears with the next
    // Refresh.
    uint32_t sortMode = ATN_SORT_PAIRED;

    uint32_t View() const { return FrameGetChild(frameId, ATN_PLIST_CHILD_FRAMES); }
    uint32_t Empty() const { return FrameGetChild(frameId, ATN_PLIST_CHILD_EMPTY); }

    // Makes two views that share the same area: one with the frame list of categories, one with a
    // single text for the empty case. Refresh shows exactly one of them.
    void OnCreate(void*) override {
        const CtlViewFrameDesc page = {0, CtlFrameListProc, nullptr};
        const uint32_t view = FrameCreate(frameId, ATN_PLIST_VIEW_STYLES, ATN_PLIST_CHILD_FRAMES, UiCtlViewProc,
                                          const_cast<CtlViewFrameDesc*>(&page), nullptr);
        FrameSubclass(view, UiCtlHighlightProc, 0);
        const CtlViewFrameDesc header = {0, AtnPartyListHeaderProc, nullptr};
        FrameSendMessage(view, CTL_VIEW_MSG_CREATE_HEADER, const_cast<CtlViewFrameDesc*>(&header), nullptr);
        // A null parameter means hidden: the column header waits until Refresh finds parties
        // outside registration.
        FrameSendMessage(view, CTL_VIEW_MSG_SHOW_HEADER, nullptr, nullptr);
        const CtlViewFrameDesc text = {0, CtlTextProc, nullptr};
        const uint32_t empty = FrameCreate(frameId, ATN_PLIST_VIEW_STYLES, ATN_PLIST_CHILD_EMPTY, UiCtlViewProc,
                                           const_cast<CtlViewFrameDesc*>(&text), nullptr);
        FrameSubclass(empty, UiCtlHighlightProc, 0);
        FrameShow(empty, false);
    }
    // Gives 0 when the view leaves the output untouched, which callers take as no header.
    uint32_t HeaderFrame() const {
        uint32_t header = 0;
        FrameSendMessage(View(), CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
        return header;
    }
    // Only switches the target: the old rows go at once, so they never stand under the new
    // tournament, but the new ones come with ATN_PLIST_MSG_REFRESH.
    void Set(uint32_t id, uint32_t shownInstance) {
        tournId = id;
        instance = shownInstance;
        FrameSendMessage(View(), CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        AtnTourn tourn = {};
        AtnTournRead(id, &tourn);
        if (const uint32_t header = HeaderFrame())
            FrameSendMessage(header, ATN_HEADER_MSG_TYPE, (void*)(uintptr_t)tourn.type, nullptr);
    }
    // Rebuilds everything from the mission client's data: reads the parties, lets AtnPartyListPlan
    // turn them into an ordered list of rows, then creates a category for the first row that names
    // it and adds the row there. A party may appear in more than one category: in the live test
    // three parties, two of them still in, give 2 rows in category 1 and 3 in category 2.
    void Refresh() {
        const uint32_t view = View();
        FrameSendMessage(view, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        AtnTourn tourn = {};
        state = AtnTournRead(tournId, &tourn) ? AtnTournGetState(tourn) : ATN_STATE_NONE;
        std::vector<AtnParty> parties;
        const uint32_t count = tournId && instance ? AtnPartyGetCount(tournId, instance) : 0;
        // Stops at the first party that can't be read and shows those before it.
        for (uint32_t i = 0; i < count; ++i) {
            AtnParty party;
            if (!AtnPartyGet(tournId, instance, i, &party))
                break;
            parties.push_back(std::move(party));
        }
        const bool any = !parties.empty();
        // During registration the rows show only names, so headings over the other columns would
        // have nothing below them.
        FrameSendMessage(view, CTL_VIEW_MSG_SHOW_HEADER, (void*)(uintptr_t)(any && state != ATN_STATE_REGISTRATION),
                         nullptr);
        // The plan refers to parties by index, and the rows are given pointers into the vector, so
        // the vector must not change from here on.
        std::vector<AtnPartyRowPlan> plan;
        AtnPartyListPlan(parties, state, sortMode, &plan);
        for (const AtnPartyRowPlan& row : plan) {
            // The category number is also the item's code in the list, which is how later rows of
            // a category find the frame made for the first. A category without rows gets no frame
            // and so no header.
            uint32_t item = CtlFrameListGetItemFrameId(view, row.category);
            if (!item) {
                item = CtlFrameListAddItem(view, 0, row.category, AtnPartyCategoryProc, nullptr);
                // The new frame must learn its category before the player can use its header,
                // since notifications are ignored while the category is 0.
                const uint32_t set[2] = {row.category, state};
                FrameSendMessage(item, ATN_CAT_MSG_SET, const_cast<uint32_t*>(set), nullptr);
            }
            const AtnPartyRowParam param = {row.category, state, row.position, &parties[row.index]};
            FrameSendMessage(item, ATN_CAT_MSG_ADD, const_cast<AtnPartyRowParam*>(&param), nullptr);
        }
        FrameShow(view, any);
        const uint32_t empty = Empty();
        FrameShow(empty, !any);
        if (!any) {
            // The text is the page inside the empty view, not the view itself, so it has to be
            // asked for.
            uint32_t text = 0;
            FrameSendMessage(empty, CTL_VIEW_MSG_GET_PAGE, nullptr, &text);
            if (text)
                CtlTextSetCodedText(text, TextEncodeId(state == ATN_STATE_REGISTRATION ? ATN_TEXT_NO_PARTIES_REGISTRATION
                                                                                       : ATN_TEXT_NO_PARTIES));
        }
        FrameInvalidateLayout(frameId);
    }
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        // Both views get the full area; the hidden one is placed too, so it fits as soon as it is
        // shown.
        for (uint32_t child : {View(), Empty()})
            FrameSetRect(child, {0.0f, 0.0f}, {layout->clientWidth, layout->clientHeight});
    }
};

// ---------------------------------------------------------------------------
// The page.

class AtnViewParties : public UiCtlInstance {
public:
    // Count and state are copies from the last SetTournament or Changed. Changed compares them
    // with fresh values to find out which controls need rebuilding.
    uint32_t instanceCount = 0;
    // Counted from 1; 0 means none is shown yet, and Title then does nothing.
    uint32_t instance = 0;
    uint32_t state = ATN_STATE_NONE;
    uint32_t tournId = 0;
    // Decides more than the button: it also tells Vanished whether to go back to the list or to
    // close the window.
    bool backShown = true;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // The button belongs to the drop menu, so it is fetched by message; 0 when the menu gives
    // none.
    uint32_t SortButton() const {
        uint32_t button = 0;
        FrameSendMessage(Child(ATN_PARTIES_CHILD_SORT), UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
        return button;
    }

    void OnCreate(void*) override {
        const uint32_t title = FrameCreate(frameId, ATN_TITLE_STYLES, ATN_PARTIES_CHILD_TITLE, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(title, ATN_TITLE_TEXT_STYLE);
        FrameCreate(frameId, ATN_CONTROL_STYLES, ATN_PARTIES_CHILD_INSTANCES, UiCtlDropListProc, nullptr, nullptr);
        // The same procedure draws the menu's button here and the entries added in OnNotify.
        UiCtlDropMenuCreate sort = {AtnPartySortEntryProc, nullptr};
        FrameCreate(frameId, ATN_CONTROL_STYLES, ATN_PARTIES_CHILD_SORT, UiCtlDropMenuProc, &sort, nullptr);
        const uint32_t back = FrameCreate(frameId, ATN_BUTTON_STYLES, ATN_PARTIES_CHILD_BACK, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(back, TextEncodeId(ATN_TEXT_BACK));
        const uint32_t close = FrameCreate(frameId, ATN_BUTTON_STYLES, ATN_PARTIES_CHILD_CLOSE, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(close, TextEncodeId(ATN_TEXT_CLOSE));
        FrameCreate(frameId, 0, ATN_PARTIES_CHILD_LIST, AtnPartyListProc, nullptr, nullptr);
        FrameCreate(frameId, ATN_CONTROL_STYLES, ATN_PARTIES_CHILD_DETAIL, AtnTournDetailProc, nullptr, nullptr);
    }

    // The tournament left the table: back to the list, or close when the
    // page was opened without a back button.
    void Vanished() {
        FrameNotifyParent(frameId, backShown ? ATN_PARTIES_NOTIFY_BACK : ATN_PARTIES_NOTIFY_CLOSE, nullptr, nullptr);
    }
    // Also notices a tournament that has left the table while the page was showing it, and reports
    // that to the parent instead of setting a title.
    void Title() {
        if (!tournId || !instance)
            return;
        AtnTourn tourn = {};
        if (!AtnTournRead(tournId, &tourn)) {
            Vanished();
            return;
        }
        CtlTextSetCodedText(Child(ATN_PARTIES_CHILD_TITLE), AtnTournGetPageTitle(tourn));
    }
    // The list is told to rebuild its rows, then the detail pane and the title are brought up to
    // date. The instance drop list and the sort menu aren't touched; SetTournament and Changed
    // look after those.
    void Refresh() {
        FrameSendMessage(Child(ATN_PARTIES_CHILD_LIST), ATN_PLIST_MSG_REFRESH, nullptr, nullptr);
        FrameSendMessage(Child(ATN_PARTIES_CHILD_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        Title();
        FrameInvalidateLayout(frameId);
    }
    // Names alone can't be paired usefully by column, so the menu is hidden in registration and
    // when the tournament has no instances.
    void SortMenuVisibility() {
        FrameShow(Child(ATN_PARTIES_CHILD_SORT), state != ATN_STATE_REGISTRATION && instanceCount != 0);
        FrameInvalidateLayout(frameId);
    }
    // Reads tournId, state, instanceCount and instance, so callers store the new values first.
    void RebuildInstances() {
        const uint32_t list = Child(ATN_PARTIES_CHILD_INSTANCES);
        FrameSendMessage(list, 72, nullptr, nullptr);
        FrameShow(list, instanceCount != 0);
        const uint32_t registered = AtnTournGetRegisteredInstance(tournId);
        // Instances past the rounds the mission client keeps never have
        // parties: the list stops there.
        const uint32_t listed = std::min(instanceCount, MISSION_TOURN_ROUND_MAX);
        // Outside registration the player's own instance gets its own wording: with 2 instances
        // and number 2 registered, entry 1 is plain and entry 2 is marked. In registration both
        // use the registration text.
        for (uint32_t i = 1; i <= listed; ++i) {
            const uint32_t text = state == ATN_STATE_REGISTRATION ? ATN_TEXT_INSTANCE_REGISTRATION
                                  : i == registered               ? ATN_TEXT_INSTANCE_REGISTERED
                                                                  : ATN_TEXT_INSTANCE;
            CtlDropListAddItem(list, TextEncode(text, {{TEXT_PARAM_NUM1, i}}), i);
        }
        // Instances count from 1 and list entries from 0. An instance that isn't listed leaves the
        // selection alone.
        if (instance >= 1 && instance <= listed)
            CtlDropListSetSelection(list, instance - 1);
        FrameInvalidateLayout(frameId);
    }
    // Must come before ShowInstance, which passes the tournId stored here on to the party list. An
    // unknown tournament gives no instances and no state, which hides both the drop list and the
    // sort menu.
    void SetTournament(uint32_t id) {
        tournId = id;
        FrameSendMessage(Child(ATN_PARTIES_CHILD_DETAIL), ATN_DETAIL_MSG_SET, (void*)(uintptr_t)id, nullptr);
        AtnTourn tourn = {};
        const bool known = AtnTournRead(id, &tourn);
        instanceCount = known ? tourn.instanceCount : 0;
        state = known ? AtnTournGetState(tourn) : ATN_STATE_NONE;
        RebuildInstances();
        SortMenuVisibility();
    }
    // Brings the page's controls in line with a changed tournament entry but leaves the party rows
    // as they are; those follow with ATN_PARTIES_MSG_REFRESH.
    void Changed() {
        AtnTourn tourn = {};
        if (!AtnTournRead(tournId, &tourn)) {
            Vanished();
            return;
        }
        FrameSendMessage(Child(ATN_PARTIES_CHILD_DETAIL), ATN_DETAIL_MSG_REFRESH, nullptr, nullptr);
        const uint32_t newState = AtnTournGetState(tourn);
        // Both comparisons have to be made before the stored values are overwritten below.
        const bool countChanged = tourn.instanceCount != instanceCount;
        const bool stateChanged = newState != state;
        instanceCount = tourn.instanceCount;
        state = newState;
        if (stateChanged)
            SortMenuVisibility();
        if (countChanged || stateChanged)
            RebuildInstances();
    }
    // Selects the instance in the drop list and points the party list at it, which empties the
    // list until the next refresh.
    void ShowInstance(uint32_t shown) {
        instance = shown;
        const uint32_t list = Child(ATN_PARTIES_CHILD_INSTANCES);
        if (shown >= 1 && shown <= CtlDropListGetCount(list))
            CtlDropListSetSelection(list, shown - 1);
        const uint32_t set[2] = {tournId, shown};
        FrameSendMessage(Child(ATN_PARTIES_CHILD_LIST), ATN_PLIST_MSG_SET, const_cast<uint32_t*>(set), nullptr);
    }
    void SetSort(uint32_t mode) {
        // Any value but the plain one, such as an unknown number from the preferences, becomes the
        // paired order, so the preference, button, tip and list all get a valid mode.
        mode = mode == ATN_SORT_PLAIN ? ATN_SORT_PLAIN : ATN_SORT_PAIRED;
        PrefSetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT, mode);
        const uint32_t menu = Child(ATN_PARTIES_CHILD_SORT);
        FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_BUTTON_71, (void*)(uintptr_t)mode, nullptr);
        if (const uint32_t button = SortButton())
            AtnSetTip(button, TextEncodeId(mode == ATN_SORT_PAIRED ? ATN_TEXT_SORT_TIP_PAIRED : ATN_TEXT_SORT_TIP_PLAIN));
        // Only stores the mode in the list; the rows keep their old order until it is refreshed.
        FrameSendMessage(Child(ATN_PARTIES_CHILD_LIST), ATN_PLIST_MSG_SORT, (void*)(uintptr_t)mode, nullptr);
    }

    // Passes the player's actions up to the parent and changes nothing on the page itself. A
    // chosen instance or order takes effect when the matching ATN_PARTIES_MSG_ message comes back
    // down.
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        switch (notify.childCode) {
        case ATN_PARTIES_CHILD_BACK:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotifyParent(frameId, ATN_PARTIES_NOTIFY_BACK, nullptr, nullptr);
            break;
        case ATN_PARTIES_CHILD_CLOSE:
            if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
                FrameNotifyParent(frameId, ATN_PARTIES_NOTIFY_CLOSE, nullptr, nullptr);
            break;
        case ATN_PARTIES_CHILD_INSTANCES:
            // The parameter counts from 0: entry 1 is reported to the parent as instance 2.
            if (notify.notifyId == 6)
                FrameNotifyParent(frameId, ATN_PARTIES_NOTIFY_INSTANCE, (void*)(uintptr_t)(AtnValue(notify.param) + 1),
                                  nullptr);
            break;
        case ATN_PARTIES_CHILD_SORT:
            // The same notification comes for opening and closing; whether the menu's list exists
            // tells the two apart.
            if (notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_OPEN_CLOSE) {
                // Only an open menu takes the entries.
                if (!FrameGetChild(notify.frameId, UI_CTL_DROP_MENU_CHILD_LIST))
                    break;
                // Entry code 1 (the plain listing), then entry code 0.
                static const uint32_t s_values[2] = {ATN_SORT_PLAIN, ATN_SORT_PAIRED};
                const uint32_t texts[2] = {ATN_TEXT_SORT_PLAIN, ATN_TEXT_SORT_PAIRED};
                for (uint32_t k = 0; k < 2; ++k) {
                    UiCtlDropMenuEntryCreate create = {0, AtnPartySortEntryProc, const_cast<uint32_t*>(&s_values[k]),
                                                       TextEncodeId(texts[k])};
                    UiCtlDropMenuEntry entry = {s_values[k], nullptr, &create};
                    FrameSendMessage(notify.frameId, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, &entry, nullptr);
                }
            } else if (notify.notifyId == UI_CTL_DROP_MENU_NOTIFY_CHOSEN) {
                FrameNotifyParent(frameId, ATN_PARTIES_NOTIFY_SORT, (void*)(uintptr_t)AtnValue(notify.param), nullptr);
            }
            break;
        default:
            break;
        }
    }

    // Works from the top down with the vertical axis pointing up: detail pane, title row, then the
    // party list in whatever is left above the buttons at the bottom edge. Every position and
    // remaining size is held at 0 or more, so a small window squeezes the list and the title
    // instead of giving negative sizes.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float w = layout->clientWidth, h = layout->clientHeight;
        float top = h;
        const uint32_t detail = Child(ATN_PARTIES_CHILD_DETAIL);
        const float detailHeight = FrameMeasure(detail, {w, 0.0f}).height;
        top -= detailHeight;
        FrameSetRect(detail, {0.0f, std::max(0.0f, top)}, {w, detailHeight});
        // The title row: the title at the left, the drop list and the sort
        // menu at the right.
        const uint32_t title = Child(ATN_PARTIES_CHILD_TITLE);
        const uint32_t instances = Child(ATN_PARTIES_CHILD_INSTANCES);
        const uint32_t sort = Child(ATN_PARTIES_CHILD_SORT);
        // Hidden controls count as zero wide, so the title gets their room. At a width of 600,
        // with a sort menu of 24 and a drop list of 120, the menu is at 576, the list at 456 and
        // the title is 456 wide; with both hidden the title has all 600.
        const FrameSize sortSize = FrameIsShown(sort) ? FrameMeasure(sort, {0.0f, 0.0f}) : FrameSize{0.0f, 0.0f};
        const FrameSize listSize = FrameIsShown(instances) ? FrameMeasure(instances, {0.0f, 0.0f}) : FrameSize{0.0f, 0.0f};
        const float titleHeight = FrameMeasure(title, {w, 0.0f}).height;
        const float rowHeight = std::max({titleHeight, sortSize.height, listSize.height});
        top -= rowHeight;
        float right = w - sortSize.width;
        FrameSetRect(sort, {std::max(0.0f, right), std::max(0.0f, top)}, sortSize);
        right -= listSize.width;
        FrameSetRect(instances, {std::max(0.0f, right), std::max(0.0f, top)}, listSize);
        FrameSetRect(title, {0.0f, std::max(0.0f, top)}, {std::max(0.0f, right), rowHeight});
        // The buttons at the bottom right.
        const uint32_t close = Child(ATN_PARTIES_CHILD_CLOSE);
        const uint32_t back = Child(ATN_PARTIES_CHILD_BACK);
        const float buttonHeight = FrameMeasure(close, {ATN_BUTTON_WIDTH, 0.0f}).height;
        FrameSetRect(close, {std::max(0.0f, w - ATN_BUTTON_WIDTH), 0.0f}, {ATN_BUTTON_WIDTH, buttonHeight});
        FrameSetRect(back, {std::max(0.0f, w - 2 * ATN_BUTTON_WIDTH), 0.0f}, {ATN_BUTTON_WIDTH, buttonHeight});
        FrameSetRect(Child(ATN_PARTIES_CHILD_LIST), {0.0f, buttonHeight}, {w, std::max(0.0f, top - buttonHeight)});
    }
};

// The sort entries' and the sort button's three image lists, made on the
// first use of the procedure and released with it.
HFrameImageList s_atnSortBackgrounds;
HFrameImageList s_atnSortIcons;
HFrameImageList s_atnSortHighlight;

// Turns the file id into the path the image loader takes; the path buffer lasts only for this
// call.
HFrameImageList AtnSortLoad(uint32_t format, uint32_t textureOp, uint32_t stageFlags, FrameDims cell, FrameDims art,
                            uint32_t fileId, uint32_t count) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    return FrameImageListLoad(format, textureOp, stageFlags, cell, art, path, count);
}

}  // namespace

int AtnPartyRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<AtnPartyRow>(hdr, param, out);
}

// A null parameter is ignored but the message still counts as handled. Messages not listed go to
// UiCtlInstanceRun, which also makes the AtnPartyCategory object that the casts here rely on.
int AtnPartyCategoryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case ATN_CAT_MSG_ADD:
    case ATN_CAT_MSG_ADD_2:
        if (param)
            static_cast<AtnPartyCategory*>(UiCtlInstanceFromMsg(hdr))->Add(static_cast<const AtnPartyRowParam*>(param));
        return 1;
    case ATN_CAT_MSG_CLEAR:
        static_cast<AtnPartyCategory*>(UiCtlInstanceFromMsg(hdr))->Clear();
        return 1;
    case ATN_CAT_MSG_SET:
        if (param) {
            const uint32_t* words = static_cast<const uint32_t*>(param);
            static_cast<AtnPartyCategory*>(UiCtlInstanceFromMsg(hdr))->Set(words[0], words[1]);
        }
        return 1;
    default:
        return UiCtlInstanceRun<AtnPartyCategory>(hdr, param, out);
    }
}

int AtnPartyListHeaderProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == ATN_HEADER_MSG_TYPE) {
        static_cast<AtnPartyListHeader*>(UiCtlInstanceFromMsg(hdr))->SetType(AtnValue(param));
        return 1;
    }
    return UiCtlInstanceRun<AtnPartyListHeader>(hdr, param, out);
}

int AtnPartyListProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case ATN_PLIST_MSG_REFRESH:
        static_cast<AtnPartyList*>(UiCtlInstanceFromMsg(hdr))->Refresh();
        return 1;
    case ATN_PLIST_MSG_SET:
        if (param) {
            const uint32_t* words = static_cast<const uint32_t*>(param);
            static_cast<AtnPartyList*>(UiCtlInstanceFromMsg(hdr))->Set(words[0], words[1]);
        }
        return 1;
    case ATN_PLIST_MSG_SORT:
        // Stored as given; AtnViewParties::SetSort has already limited it to the two known modes.
        static_cast<AtnPartyList*>(UiCtlInstanceFromMsg(hdr))->sortMode = AtnValue(param);
        return 1;
    default:
        return UiCtlInstanceRun<AtnPartyList>(hdr, param, out);
    }
}

int AtnViewPartiesProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case ATN_PARTIES_MSG_SHOW_BACK: {
        auto* self = static_cast<AtnViewParties*>(UiCtlInstanceFromMsg(hdr));
        self->backShown = AtnValue(param) != 0;
        // The hidden button keeps its place in the layout, so the close button doesn't move.
        FrameShow(self->Child(ATN_PARTIES_CHILD_BACK), self->backShown);
        FrameInvalidateLayout(hdr->frameId);
        return 1;
    }
    case ATN_PARTIES_MSG_REFRESH:
        static_cast<AtnViewParties*>(UiCtlInstanceFromMsg(hdr))->Refresh();
        return 1;
    case ATN_PARTIES_MSG_INSTANCE:
        static_cast<AtnViewParties*>(UiCtlInstanceFromMsg(hdr))->ShowInstance(AtnValue(param));
        return 1;
    case ATN_PARTIES_MSG_SORT:
        static_cast<AtnViewParties*>(UiCtlInstanceFromMsg(hdr))->SetSort(AtnValue(param));
        return 1;
    case ATN_PARTIES_MSG_CHANGED:
        static_cast<AtnViewParties*>(UiCtlInstanceFromMsg(hdr))->Changed();
        return 1;
    case ATN_PARTIES_MSG_TOURNAMENT:
        static_cast<AtnViewParties*>(UiCtlInstanceFromMsg(hdr))->SetTournament(AtnValue(param));
        return 1;
    default:
        return UiCtlInstanceRun<AtnViewParties>(hdr, param, out);
    }
}

// Draws a sort entry on top of UiCtlStateProc, which supplies the states and their layers; this
// procedure chooses the image for each layer and fixes the size. The image lists belong to the
// frame class, so all entries share them.
int AtnPartySortEntryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlStateProc;
        return 0;
    }
    case FRAME_MSG_CLASS_REGISTER:
        // Registering twice without an unregister between would overwrite the handles and leak the
        // first lists.
        ASSERT_TEXT(!s_atnSortIcons, "!s_atnSortIcons");
        s_atnSortBackgrounds = AtnSortLoad(0x13, 7, 0x12, {24, 24}, {64, 64}, ATN_SORT_ART_BACKGROUNDS, 3);
        s_atnSortIcons = AtnSortLoad(0x13, 7, 0x12, {24, 24}, {128, 32}, ATN_SORT_ART_ICONS, 4);
        s_atnSortHighlight = AtnSortLoad(0x15, 0x0E, 0x100000, {32, 32}, {32, 32}, ATN_SORT_ART_HIGHLIGHT, 1);
        return 1;
    case FRAME_MSG_CLASS_UNREGISTER:
        // Clearing the handles after closing lets the class be registered again, as the assertion
        // above requires a null icon list.
        for (HFrameImageList* list : {&s_atnSortBackgrounds, &s_atnSortIcons, &s_atnSortHighlight}) {
            if (*list)
                HandleClose(*list);
            *list = nullptr;
        }
        return 1;
    case FRAME_MSG_LAYER_RECT: {
        const auto& part = *static_cast<const FrameMsgLayerRect*>(param);
        HFrameImageList list = nullptr;
        uint32_t cell = 0;
        switch (part.layer) {
        case UI_CTL_STATE_PART_BASE_ON:
            list = s_atnSortBackgrounds;
            cell = 2;
            break;
        case UI_CTL_STATE_PART_BASE:
            list = s_atnSortBackgrounds;
            cell = 1;
            break;
        case UI_CTL_STATE_PART_HIGHLIGHT:
            list = s_atnSortHighlight;
            break;
        case UI_CTL_STATE_PART_MARK_ON:
        case UI_CTL_STATE_PART_MARK:
            // Value 1: images 1 and 0; value 0: images 3 and 2; the first of
            // each pair on the toggled layer.
            list = s_atnSortIcons;
            // The plain entry's toggled layer gives 0 + 1 = 1, the paired entry's untoggled layer
            // 2 + 0 = 2.
            cell = (part.value == ATN_SORT_PLAIN ? 0u : 2u) + (part.layer == UI_CTL_STATE_PART_MARK_ON ? 1u : 0u);
            break;
        default:
            break;
        }
        // Layers without art, and lists that didn't load, add no image; the message is still
        // answered as handled.
        if (list)
            FrameAddImage(hdr->frameId, part.rect, list, cell, part.flags, part.outModel);
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        if (measure->size)
            *measure->size = {ATN_SORT_SIDE, ATN_SORT_SIDE};
        return 1;
    }
    default:
        return FrameDefProc(hdr, param, out);
    }
}
