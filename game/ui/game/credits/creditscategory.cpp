// The credits window in both forms and its categories.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/const/constmanifest.h"
#include "game/const/constmission.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/credits/credits.h"

namespace {

// A row's text with this id is absent: no label is made for it and no text requested.
constexpr uint32_t CREDITS_TEXT_NONE = 100298;
constexpr uint32_t CREDITS_VIEW_STYLES = 0x20000;
constexpr uint32_t CREDITS_CHILD_STYLES = 0x100;
constexpr uint32_t CREDITS_LABEL_STYLE_BIT = 0x80000;
constexpr uint32_t CREDITS_LABEL_STYLES = 0x300;
constexpr uintptr_t CREDITS_LABEL_EFFECTS = 64;
// Chapters count from 1, while the items of the drop list count from 0.
constexpr uint32_t CREDITS_CHAPTERS = 5;

// Indices into the texts of a credits row.
enum {
    CREDITS_TEXT_TITLE = 0,
    CREDITS_TEXT_SECTION = 1,
    CREDITS_TEXT_HEADING = 2,
    CREDITS_TEXT_NAMES = 3,
};

// The three label looks: text style and insets.
template <int32_t Style, int Left, int Bottom, int Right, int Top>
int CreditsLabelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        // The text control becomes the base procedure and the look only adds to it. The styles
        // pointer may be null and is checked first.
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = CtlTextProc;
        if (info->styles)
            *info->styles |= CREDITS_LABEL_STYLE_BIT;
        return 0;
    }
    case FRAME_MSG_CREATED:
        FrameSetTextStyle(hdr->frameId, Style);
        CtlMsgSend75(hdr->frameId, reinterpret_cast<const void*>(CREDITS_LABEL_EFFECTS));
        break;
    // Answered here without going on to the default procedure. The order is left, bottom, right,
    // top, so the title look gets 16 below and 64 above.
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = FrameInsets{(float)Left, (float)Bottom, (float)Right, (float)Top};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int CreditsTitleLabelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return CreditsLabelProc<9, 0, 16, 0, 64>(hdr, param, out);
}
int CreditsSectionLabelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return CreditsLabelProc<8, 0, 8, 0, 32>(hdr, param, out);
}
int CreditsLineLabelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return CreditsLabelProc<0, 4, 4, 4, 4>(hdr, param, out);
}

// One block of the credits. Title and section labels are made at creation, while heading and names
// are requested and come later through OnText, which turns them into one label a line. Measuring
// and layout share Arrange, so the size asked for follows the same walk as the placing.
class CreditsCategory : public UiCtlInstance {
public:
    // Both ids are kept after creation because a language change requests the texts again. The
    // heading's id also decides how a lone name is shown.
    uint32_t m_heading = CREDITS_TEXT_NONE;
    uint32_t m_names = CREDITS_TEXT_NONE;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override {
        // The message data points at a slot holding the create parameter, hence the second
        // dereference. Without data the row is null and the assert below stops it.
        const auto* row = data ? static_cast<const CreditData*>(*static_cast<void**>(data)) : nullptr;
        ASSERT_TEXT(row, "msg.createParam");
        FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
        if (row->texts[CREDITS_TEXT_TITLE] != CREDITS_TEXT_NONE) {
            const uint32_t title = FrameCreate(frameId, CREDITS_LABEL_STYLES, CREDITS_CATEGORY_TITLE,
                                               CreditsTitleLabelProc, nullptr, nullptr);
            // The label receives the coded text itself, so title and section take no part in
            // RequestTexts.
            CtlTextSetCodedText(title, TextEncodeId(row->texts[CREDITS_TEXT_TITLE]));
        }
        if (row->texts[CREDITS_TEXT_SECTION] != CREDITS_TEXT_NONE) {
            const uint32_t section = FrameCreate(frameId, CREDITS_LABEL_STYLES, CREDITS_CATEGORY_SECTION,
                                                 CreditsSectionLabelProc, nullptr, nullptr);
            CtlTextSetCodedText(section, TextEncodeId(row->texts[CREDITS_TEXT_SECTION]));
        }
        // Both ids must be set before the request, which reads them, and before SetLines, which
        // tests the heading.
        m_heading = row->texts[CREDITS_TEXT_HEADING];
        m_names = row->texts[CREDITS_TEXT_NAMES];
        RequestTexts();
        FrameRegisterBroadcast(frameId, FRAME_MSG_LANGUAGE);
    }
    void RequestTexts() {
        // The tag is the first child code of the group, and OnText picks the range of codes by it.
        if (m_heading != CREDITS_TEXT_NONE)
            FrameRequestText(frameId, TextEncodeId(m_heading), CREDITS_CATEGORY_HEADING);
        if (m_names != CREDITS_TEXT_NONE)
            FrameRequestText(frameId, TextEncodeId(m_names), CREDITS_CATEGORY_NAMES);
    }
    void OnLanguage(void*) override { RequestTexts(); }
    void OnText(void* data) override {
        const auto& msg = *static_cast<const FrameMsgText*>(data);
        // A text with an unknown tag returns early and causes no new layout.
        if (msg.tag == CREDITS_CATEGORY_HEADING)
            SetLines(msg.text, CREDITS_CATEGORY_HEADING, CREDITS_CATEGORY_HEADING_END);
        else if (msg.tag == CREDITS_CATEGORY_NAMES)
            SetLines(msg.text, CREDITS_CATEGORY_NAMES, CREDITS_CATEGORY_NAMES_END);
        else
            return;
        // The number of lines and their widths may have changed, so the size is stale as well as
        // the placing.
        FrameInvalidateSize(frameId);
        FrameInvalidateLayout(frameId);
    }

    // One child a ";"-separated token from first on; the children after the
    // last token up to the first missing one go.
    void SetLines(const wchar_t* text, uint32_t first, uint32_t end) {
        ASSERT_TEXT(first < end, "childCodeFirst < childCodeTerm");
        // A null text counts as an empty one and gives no lines.
        const wchar_t* cursor = text ? text : L"";
        uint32_t code = first;
        TArray<wchar_t> token;
        for (;;) {
            token.Truncate(0);
            if (!StrTokenizeArray(&cursor, &token, L";"))
                break;
            // The code counts the tokens; at is the child the token goes to, which differs only
            // for the lone name.
            uint32_t at = code;
            uint32_t atEnd = end;
            // A lone name of a category without heading: a full-width line.
            if (m_heading == CREDITS_TEXT_NONE && first == CREDITS_CATEGORY_NAMES && code == first) {
                // Looks ahead on a copy, so the main cursor stays before the second token. "Ann"
                // finds nothing more and goes to code 2, the first heading line. "Ann;Bob" finds
                // Bob, and both stay in the names range.
                const wchar_t* rest = cursor;
                TArray<wchar_t> next;
                if (!StrTokenizeArray(&rest, &next, L";")) {
                    at = CREDITS_CATEGORY_HEADING;
                    atEnd = CREDITS_CATEGORY_HEADING_END;
                    ClearFrom(CREDITS_CATEGORY_HEADING + 1, CREDITS_CATEGORY_HEADING_END);
                }
            }
            // The end is exclusive. At the limit the remaining tokens are dropped with a log line,
            // so a group never runs into the codes of the next.
            if (at >= atEnd) {
                LogMsgA(LOG_DIAGNOSTIC, "Credits text %u: more lines than the category holds", m_names);
                break;
            }
            // An existing label is reused and only its text replaced, so a rebuild creates frames
            // just for added lines.
            uint32_t label = Child(at);
            if (!label)
                label = FrameCreate(frameId, 0, at, CreditsLineLabelProc, nullptr, nullptr);
            CtlTextSetText(label, token.Ptr());
            ++code;
        }
        // After "Ann;Bob;Cy", the text "Dee;Eve" leaves code at the third name, and that label is
        // destroyed.
        ClearFrom(code, end);
    }
    void ClearFrom(uint32_t code, uint32_t end) {
        for (; code < end; ++code) {
            const uint32_t child = Child(code);
            // Stopping at the first missing child keeps this short, as the names range alone spans
            // 0x10000000 codes. It relies on lines being numbered without gaps.
            if (!child)
                break;
            FrameDestroy(child);
        }
    }

    // Places (or measures) the children; the size they take.
    FrameSize Arrange(float width, float height, bool place) {
        // The full-width lines take their room from these margins one after another, and the name
        // columns share what is left.
        FrameRect margins = {0, 0, width, height};
        FrameSize occupied = {0, 0};
        for (uint32_t code = CREDITS_CATEGORY_TITLE;; ++code) {
            const uint32_t child = Child(code);
            if (!child) {
                // Title and section are optional, so a gap there is skipped. From the heading on,
                // the first gap is the end of the lines.
                if (code < CREDITS_CATEGORY_HEADING)
                    continue;
                break;
            }
            if (place)
                FrameMarginsPlace(child, 0x112, &margins, nullptr);
            else
                FrameMarginsMeasure(child, 0x112, &margins, &occupied, nullptr);
        }
        const float x0 = margins.x0, y1 = margins.y1;
        // A width of 400 with no left margin gives columns from 0 to 200 and from 200 to 400.
        const float middle = (width - x0) / 2;
        FrameRect columns[2] = {{x0, margins.y0, middle, y1}, {middle, margins.y0, width, y1}};
        FrameSize used[2] = {{0, 0}, {0, 0}};
        const uint32_t flags[2] = {0x118, 0x114};
        for (uint32_t code = CREDITS_CATEGORY_NAMES; code < CREDITS_CATEGORY_NAMES_END; ++code) {
            const uint32_t child = Child(code);
            if (!child)
                break;
            // Even offsets go left and odd ones right, so three names put the first and third in
            // the left column and the second in the right.
            const uint32_t column = (code - CREDITS_CATEGORY_NAMES) & 1;
            if (place)
                FrameMarginsPlace(child, flags[column], &columns[column], nullptr);
            else
                FrameMarginsMeasure(child, flags[column], &columns[column], &used[column], nullptr);
        }
        // The columns stand side by side, so only the taller one adds height, while their widths
        // add up. Columns of 120 and 100 under a line of 180 need 220. When placing, nothing is
        // measured and the result stays zero.
        occupied.height += used[0].height > used[1].height ? used[0].height : used[1].height;
        if (occupied.width < used[0].width + used[1].width)
            occupied.width = used[0].width + used[1].width;
        return occupied;
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        Arrange(msg.clientWidth, msg.clientHeight, true);
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        const FrameSize wanted = Arrange(msg.availWidth, msg.availHeight, false);
        // The width is raised to what the lines need, but the height is added to what the message
        // already holds.
        if (msg.size->width < wanted.width)
            msg.size->width = wanted.width;
        msg.size->height += wanted.height;
    }
};

// The dialog style picks one of two forms. The rolling form is driven by ticks: OnLayout sets the
// distance, Roll moves the list, and CreditsProc destroys the window at the end. The dialog has no
// ticks and refills its list when the drop list reports a selection. Both fill the list through
// ShowChapter.
class Credits : public UiCtlInstance {
public:
    float m_scrolled = 0;
    // Zero until the first layout. Roll would take any elapsed time as the end while it is zero,
    // so a layout has to come before the first tick that moves.
    float m_travel = 0;
    uint32_t m_lastMs = 0;

    bool Dialog() const { return FrameTestStyles(frameId, CREDITS_STYLE_DIALOG) != 0; }
    uint32_t List() const {
        const uint32_t child = FrameGetChild(frameId, CREDITS_CHILD_LIST);
        // In the dialog the child is a view and the list is its page; in the rolling form the
        // child is the list itself.
        return Dialog() ? CtlViewGetPage(child) : child;
    }

    void OnCreate(void*) override {
        if (Dialog()) {
            CtlViewFrameDesc page = {0, CtlFrameListProc, nullptr};
            FrameCreate(frameId, CREDITS_VIEW_STYLES, CREDITS_CHILD_LIST, UiCtlViewProc, &page, nullptr);
            const uint32_t chapters = FrameCreate(frameId, CREDITS_CHILD_STYLES, CREDITS_CHILD_CHAPTERS,
                                                  UiCtlDropListProc, nullptr, nullptr);
            for (uint32_t chapter = 1; chapter <= CREDITS_CHAPTERS; ++chapter) {
                TextWordArray name;
                TextBufferEncodeId(&name, ConstChapterGetName(chapter));
                // The chapter number travels as the item's value, and OnNotify reads it back from
                // there. The item points into name, which lives until the end of this pass.
                const CtlDropListAdd item = {name.Ptr(), chapter};
                FrameSendMessage(chapters, CTL_DROPLIST_MSG_ADD, const_cast<CtlDropListAdd*>(&item), nullptr);
            }
        } else {
            const uint32_t list =
                FrameCreate(frameId, CREDITS_CHILD_STYLES, CREDITS_CHILD_LIST, CtlFrameListProc, nullptr, nullptr);
            FrameSetMouseFlags(list, 0, 0xFFFFFFFFu);
            FrameSetMouseFlags(frameId, 0, 0xFFFFFFFFu);
            // The clock starts before the ticks are asked for, so the first tick counts from
            // creation and not from zero.
            m_lastMs = TimeGetCurrentMs();
            FrameRegisterBroadcast(frameId, FRAME_MSG_TICK);
        }
    }

    void ShowChapter(uint32_t chapter) {
        // Only the dialog has this child. Chapter 3 selects item 2, and a chapter of 0 would wrap
        // around, so chapters must start at 1.
        if (const uint32_t chapters = FrameGetChild(frameId, CREDITS_CHILD_CHAPTERS))
            CtlDropListSetSelection(chapters, chapter - 1);
        const uint32_t list = List();
        FrameSendMessage(list, CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        // The cursor carries the search from one call to the next, and its value after each find
        // goes with the item. A chapter without rows leaves the list empty.
        uint32_t cursor = 0;
        while (const CreditData* row = ConstCreditsFindNext(chapter, &cursor))
            CtlFrameListAddItem(list, 0, cursor, CreditsCategoryProc, const_cast<CreditData*>(row));
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode != CREDITS_CHILD_CHAPTERS || notify.notifyId != CTL_DROPLIST_NOTIFY_SELECT)
            return;
        // The parameter is the index of the item. The drop list turns it into the stored value, so
        // item 2 shows chapter 3.
        CtlDropListValue value = {(uint32_t)reinterpret_cast<uintptr_t>(notify.param), 0};
        FrameSendMessage(notify.frameId, CTL_DROPLIST_MSG_GET_VALUE, &value, nullptr);
        ShowChapter(value.value);
    }

    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        if (Dialog()) {
            FrameRect margins = {0, 0, msg.clientWidth, msg.clientHeight};
            // The order matters: the drop list takes its strip from the margins first and the view
            // gets the rest.
            FrameMarginsPlace(FrameGetChild(frameId, CREDITS_CHILD_CHAPTERS), 0x130, &margins, nullptr);
            FrameMarginsPlace(FrameGetChild(frameId, CREDITS_CHILD_LIST), 0x60, &margins, nullptr);
            return;
        }
        const uint32_t list = List();
        const FrameSize size = FrameMeasure(list, {msg.clientWidth, 0});
        // The y axis points up. With its origin at minus its own height, the list has its top edge
        // on the window's bottom and starts out of sight.
        FrameSetRect(list, {0, -size.height}, size);
        // The list has gone by when its bottom passes the window's top. A window of 100 and a list
        // of 500 make 600 units, or 37.5 seconds at 16 a second.
        m_travel = msg.clientHeight + size.height;
    }

    // Rolls on by the time since the last tick; true when the credits have
    // gone by.
    bool Roll() {
        const uint32_t now = TimeGetCurrentMs();
        // The step follows the time passed and not the number of ticks: 250 ms move 4 units. The
        // unsigned difference stays right when the millisecond clock wraps.
        m_scrolled += (float)(now - m_lastMs) * CREDITS_ROLL_SPEED / 1000;
        m_lastMs = now;
        if (m_travel < m_scrolled)
            return true;
        // The offset is the whole distance so far, not the step, so each tick replaces the one
        // before.
        FrameSetChildOffset(frameId, {0, m_scrolled});
        return false;
    }
};

}  // namespace

int CreditsProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CREDITS_MSG_SHOW:
        static_cast<Credits*>(UiCtlInstanceFromMsg(hdr))
            ->ShowChapter((uint32_t)reinterpret_cast<uintptr_t>(param));
        return 1;
    case FRAME_MSG_TICK:
        // Roll comes last because it moves the credits as a side effect. It must run only when the
        // window has its instance and is not the dialog.
        if (hdr->param && *hdr->param && !FrameTestStyles(hdr->frameId, CREDITS_STYLE_DIALOG) &&
            static_cast<Credits*>(UiCtlInstanceFromMsg(hdr))->Roll()) {
            FrameDestroy(hdr->frameId);
            // Returns at once, so the destroyed window's tick does not reach the instance below. A
            // tick that does not end the roll goes on to it as usual.
            return 1;
        }
        break;
    default:
        break;
    }
    return UiCtlInstanceRun<Credits>(hdr, param, out);
}

int CreditsCategoryProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return UiCtlInstanceRun<CreditsCategory>(hdr, param, out);
}
