// The titles tab: one row per title with points, kept sorted (completed
// titles first, then by class, rank and progress), whose check box chooses
// the title displayed with the character's name.
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlprogress.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charplayer.h"
#include "game/char/charsrv.h"
#include "game/const/constchar.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/attributes/attrib_int.h"
#include "game/ui/uitip.h"

namespace {

// Shows the player's titles as a sorted list of rows, each with a check box, a name and a progress
// bar. The title number is the item code, the row's parameter and the key for reading the client's
// words, so rows store no progress of their own. On a title broadcast the list adds a row if there
// is none, while an existing row refreshes itself and notifies its parent. The list then re-sorts
// that item and marks the ends again. AttribTitleGetBar supplies both the bar and the last step of
// the sort order.
constexpr uint32_t ATTRIB_TITLES_VIEW_STYLES = 0x20080;
constexpr uint32_t ATTRIB_TITLE_CHECK_STYLES = 0x18300;
constexpr uint32_t ATTRIB_TITLE_CHILD_STYLES = 0x300;
constexpr uint32_t ATTRIB_TITLE_NAME_STYLES = 0x80300;
constexpr uintptr_t ATTRIB_TITLE_BAR_SKIN = 6;
constexpr float ATTRIB_TITLE_GAP = 6;
constexpr uint32_t ATTRIB_TITLE_TENTHS_MAX = 1000;
constexpr uint32_t ATTRIB_TITLE_NO_THRESHOLD = 0xFFFFFFFFu;  // the next threshold at the highest rank
constexpr uint32_t ATTRIB_TITLE_APPEARANCE_SEX = 6;
// A row sends this after its title has changed. It reaches AttribTitles::OnNotify wrapped in the
// frame list's own item notice.
constexpr uint32_t ATTRIB_TITLE_NOTIFY_CHANGED = FRAME_NOTIFY_EX;
enum : uint32_t {
    ATTRIB_TITLE_TEXT_LINE = 7,
    ATTRIB_TITLE_TEXT_AGAINST = 32924,
    ATTRIB_TITLE_TEXT_UNRANKED = 30909,
    ATTRIB_TITLE_TEXT_DONE_TIP = 27531,
    ATTRIB_TITLE_TEXT_DISPLAYABLE = 32619,
};

const uint32_t* AttribTitleWords(uint32_t title) {
    return CharCliTitleGet(title);
}

// A track's flags and rank number (both 0 for a track the client lacks).
uint32_t AttribTitleRank(uint32_t track, uint32_t* flags = nullptr) {
    uint32_t trackFlags = 0, tier = 0;
    // Both values are cleared again on failure, so callers can treat rank 0 as unranked whatever
    // the call left behind.
    if (!CharCliTitleTrackGet(track, &trackFlags, &tier))
        trackFlags = tier = 0;
    if (flags)
        *flags = trackFlags;
    return tier;
}

// Rank 0 alone can't tell a missing track from one whose rank number is 0, so existence has its
// own test.
bool AttribTitleHasTrack(uint32_t track) {
    uint32_t flags, tier;
    return CharCliTitleTrackGet(track, &flags, &tier);
}

// The grammatical form of the own player's title names.
uint32_t AttribTitleGrammar() {
    return CharCliAppearanceGetSlot(ATTRIB_TITLE_APPEARANCE_SEX, CharCliPlayerGetAppearance(MissionCliGetPlayerId()));
}

// A track's coded name into text (empty for a track the client lacks).
void AttribTitleTrackName(uint32_t track, bool withRank, TextWordArray* text) {
    text->Truncate(0);
    if (!AttribTitleHasTrack(track)) {
        // The terminator is added so that Ptr gives a valid empty string and a caller may look at
        // the first character.
        text->Add(0);
        return;
    }
    const CodedString* name = CharCliTitleTrackGetName(track, AttribTitleGrammar(), withRank);
    TextBufferAppendCoded(text, name && *name ? name : TextEncodeId(1));
}

// The title's own name text id (the empty text past the table).
uint32_t AttribTitleOwnText(uint32_t title) {
    return title < CONST_TITLES ? ConstTitleGet(title)->nameText : 1;
}

// A format from the server with one coded parameter, or the parameter
// alone when the format is not a coded text.
void AttribTitleFormat(uint32_t title, const wchar_t* format, TextParams params, const wchar_t* fallback,
                       TextWordArray* text) {
    // The calls below append, so text from an earlier use has to be dropped first.
    text->Truncate(0);
    if (format && *format && TextValidateCoded(format)) {
        TextBufferAppendCoded(text, TextEncodeFromCoded(format, params));
        return;
    }
    LogMsgA(LOG_DIAGNOSTIC, "Title %u: its format is not a coded text", title);
    TextBufferAppendCoded(text, fallback);
}

float AttribTitleFraction(const uint32_t* words) {
    const AttribTitleBar bar = AttribTitleGetBar(words);
    return bar.maximum ? (float)bar.value / (float)bar.maximum : 1.0f;
}

// The list sorts frames, and their codes are the title numbers that the comparison needs.
int AttribTitleCompare(uint32_t itemA, uint32_t itemB) {
    return AttribTitleCompareTitles(FrameGetCode(itemA), FrameGetCode(itemB));
}

class AttribTitleTip : public UiTipContent {
public:
    explicit AttribTitleTip(uint32_t title) : m_title(title) {}
    const CodedString* GetText() override {
        AttribTitleTipText(m_title, &m_text);
        // The pointer returned leads into m_text, which is a member so that the text outlives this
        // call. The next GetText rewrites it.
        return m_text.Ptr();
    }
    bool OnMessage(const FrameMsgHdr* hdr, void* param, void*) override {
        return hdr->msgId == CHAR_MSG_TITLE && reinterpret_cast<uintptr_t>(param) == m_title;
    }
    void GetBroadcasts(TArray<uint32_t>* codes) override { codes->Add(CHAR_MSG_TITLE); }

private:
    uint32_t m_title;
    TextWordArray m_text;
};

// The header must stay the first member: the factory receives a pointer to it and casts back to
// the whole record to reach the title.
struct AttribTitleTipParam {
    UiTipFactoryParam header;
    uint32_t title;
};

UiTipContent* AttribTitleTipFactory(const UiTipFactoryParam* record) {
    return new AttribTitleTip(reinterpret_cast<const AttribTitleTipParam*>(record)->title);
}

class AttribTitles : public UiCtlInstance {
public:
    uint32_t Page() const { return AttribTitlesGetPage(frameId); }

    void OnCreate(void*) override {
        CtlViewFrameDesc page = {0, CtlFrameListProc, nullptr};
        const uint32_t view =
            FrameCreate(frameId, ATTRIB_TITLES_VIEW_STYLES, ATTRIB_TITLES_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
        // The sort function is set before the loop below adds the first row.
        CtlFrameListSetSortFunc(Page(), AttribTitleCompare);
        FrameSubclass(view, UiCtlHighlightProc, 0);
        uint32_t cursor = 0;
        // The end of the enumeration is -1 and not 0, because 0 can be a title number.
        for (int title; (title = CharCliTitleEnum(&cursor)) != -1;)
            AddRow((uint32_t)title);
        // The ends are marked once after the loop, since the first and last rows aren't known
        // until all of them are in.
        Update();
        FrameRegisterBroadcast(frameId, CHAR_MSG_TITLE);
    }
    void AddRow(uint32_t title) {
        uint32_t param = title;
        CtlFrameListAddItem(Page(), 0, title, AttribTitleRowProc, &param);
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameSetRect(FrameGetChild(frameId, ATTRIB_TITLES_CHILD_VIEW), {0, 0}, {msg.clientWidth, msg.clientHeight});
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        *msg.size = FrameMeasure(FrameGetChild(frameId, ATTRIB_TITLES_CHILD_VIEW), {msg.availWidth, msg.availHeight});
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode != ATTRIB_TITLES_CHILD_VIEW || notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !notify.param)
            return;
        const auto& item = *static_cast<const CtlFrameListNotify*>(notify.param);
        if (item.notifyId != ATTRIB_TITLE_NOTIFY_CHANGED)
            return;
        // The item is sorted first and the ends are marked afterwards, because the move can change
        // which row is first or last and so which one goes without a separator.
        FrameSendMessage(Page(), CTL_FRAMELIST_MSG_RESORT_ITEM, reinterpret_cast<void*>((uintptr_t)item.itemCode),
                         nullptr);
        Update();
    }
    void Update() { AttribRowsMarkEnds(Page()); }
};

class AttribTitleRow : public AttribSeparatedRow {
public:
    AttribTitleRow() : AttribSeparatedRow(ATTRIB_TITLE_CHILD_SEPARATOR) {}
    uint32_t m_title = 0xFFFFFFFFu;

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override {
        const auto* param = static_cast<const uint32_t*>(AttribCreateParam(data));
        ASSERT_TEXT(param, "msg.createParam");
        m_title = *param;
        FrameCreate(frameId, ATTRIB_TITLE_CHECK_STYLES, ATTRIB_TITLE_CHILD_CHECK, UiCtlBtnProc, nullptr, nullptr);
        const uint32_t bar = FrameCreate(frameId, ATTRIB_TITLE_CHILD_STYLES, ATTRIB_TITLE_CHILD_BAR,
                                         UiCtlProgressStatProc, nullptr, nullptr);
        FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, reinterpret_cast<void*>(ATTRIB_TITLE_BAR_SKIN), nullptr);
        FrameCreate(frameId, ATTRIB_TITLE_NAME_STYLES, ATTRIB_TITLE_CHILD_NAME, CtlTextProc, nullptr, nullptr);
        const AttribTitleTipParam tip = {{AttribTitleTipFactory}, m_title};
        FrameSetTip(frameId, 0, UiTipFactoryProc, &tip, sizeof(tip));
        FrameSetTipPlacement(frameId, 10, 3, {32, 0});
        // SetFlags touches the separator only when the flag for the last row changes, so a row
        // that never becomes last must have one from the start.
        SetSeparator(true);
        Update();
        FrameRegisterBroadcast(frameId, CHAR_MSG_PLAYER_VALUE);
        FrameRegisterBroadcast(frameId, CHAR_MSG_TITLE);
    }

    void Update() {
        const uint32_t* words = AttribTitleWords(m_title);
        const uint32_t track = words[ATTRIB_TITLE_WORD_TRACK];
        const uint32_t check = Child(ATTRIB_TITLE_CHILD_CHECK);
        // The player's value names a track, so it is compared with the title's present track and
        // not with the title number.
        CtlBtnSetChecked(check, CharCliPlayerGetValue(MissionCliGetPlayerId()) == track);
        // Below the lowest displayable track the title can't be chosen, so the check box is both
        // disabled and hidden. With a lowest track of 40, track 39 hides it and 40 shows it.
        const bool displayable = track >= words[ATTRIB_TITLE_WORD_LOWEST_DISPLAYABLE];
        FrameEnable(check, displayable);
        FrameShow(check, displayable);

        const AttribTitleBar bar = AttribTitleGetBar(words);
        const uint32_t barFrame = Child(ATTRIB_TITLE_CHILD_BAR);
        FrameSendMessage(barFrame, CTL_PROGRESS_MSG_SET_MAX, reinterpret_cast<void*>((uintptr_t)bar.maximum), nullptr);
        FrameSendMessage(barFrame, CTL_PROGRESS_MSG_SET_CURRENT, reinterpret_cast<void*>((uintptr_t)bar.value), nullptr);
        const uint32_t flags = words[ATTRIB_TITLE_WORD_FLAGS];
        const uint32_t points = words[ATTRIB_TITLE_WORD_POINTS];
        TextWordArray pointsText;
        // These titles show their points against a threshold. With 70 points and the next rank at
        // 100, the text gets 70 and 100. At the highest rank there is no next threshold, so the
        // start of that rank is used: 130 points in a rank that starts at 100 give 130 and 100.
        if ((flags & 3) == 2) {
            const uint32_t next = words[ATTRIB_TITLE_WORD_NEXT_THRESHOLD];
            TextBufferEncode(&pointsText, ATTRIB_TITLE_TEXT_AGAINST,
                             {{TEXT_PARAM_NUM1, points},
                              {TEXT_PARAM_NUM1 + 1,
                               next == ATTRIB_TITLE_NO_THRESHOLD ? words[ATTRIB_TITLE_WORD_RANK_START] : next}});
        } else {
            TextBufferAppendCoded(&pointsText, CharCliFormatTier(flags, points));
        }
        TextWordArray caption;
        // The points text is both the format's parameter and the fallback, so the bar still shows
        // the points when the server's format can't be used.
        AttribTitleFormat(m_title, CharCliTitleGetName(m_title), {{TEXT_PARAM_CODED1, pointsText.Ptr()}},
                          pointsText.Ptr(), &caption);
        FrameSendMessage(barFrame, CTL_PROGRESS_MSG_SET_CAPTION, caption.Ptr(), nullptr);

        TextWordArray name;
        // A ranked title shows its track's name with the rank. With rank 0 the title's own name is
        // put into the text for unranked titles.
        if (AttribTitleRank(track)) {
            AttribTitleTrackName(track, true, &name);
        } else {
            TextWordArray own;
            TextBufferEncodeId(&own, AttribTitleOwnText(m_title));
            TextBufferEncode(&name, ATTRIB_TITLE_TEXT_UNRANKED, {{TEXT_PARAM_CODED1, own.Ptr()}});
        }
        CtlTextSetCodedText(Child(ATTRIB_TITLE_CHILD_NAME), name.Ptr());
    }

    // A press with button 0 anywhere on the row is passed to the check box as a click, so the
    // choice itself stays in one place, OnNotify.
    void OnMouseDown(void* data) override {
        const auto& mouse = *static_cast<const FrameMsgMouse*>(data);
        if (mouse.button == 0)
            FrameSendMessage(Child(ATTRIB_TITLE_CHILD_CHECK), CTL_BTN_MSG_CLICK, nullptr, nullptr);
    }
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode != ATTRIB_TITLE_CHILD_CHECK || notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // The box's state is read after the click: checked chooses this title, unchecked clears
        // the choice.
        if (CtlBtnIsChecked(notify.frameId))
            CharCliAttributeWindowValue(m_title);
        else
            CharCliAttributeWindowReset();
    }

    // The gap above separates a row from the separator of the row before it, so the first row has
    // none.
    float Top() const { return (m_flags & ATTRIB_ROW_FLAG_FIRST) ? 0 : ATTRIB_TITLE_GAP; }
    // Layout and measuring share this so that they can't disagree. Name and bar get the width
    // beside the check box, for example 180 of 200 when the box takes 20. A row without a
    // separator gets size 0 for it.
    void Sizes(float width, FrameSize* check, FrameSize* name, FrameSize* bar, FrameSize* separator) const {
        *check = FrameMeasure(Child(ATTRIB_TITLE_CHILD_CHECK), {0, 0});
        *name = FrameMeasure(Child(ATTRIB_TITLE_CHILD_NAME), {width - check->width, 0});
        *bar = FrameMeasure(Child(ATTRIB_TITLE_CHILD_BAR), {width - check->width, 0});
        const uint32_t box = Child(ATTRIB_TITLE_CHILD_SEPARATOR);
        *separator = box ? FrameMeasure(box, {width, 0}) : FrameSize{0, 0};
    }
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        FrameSize check, name, bar, separator;
        Sizes(msg.clientWidth, &check, &name, &bar, &separator);
        // Positions are worked out downwards from the top edge. In a client 44 high, with a gap of
        // 6, a name of 14, a bar of 16 and a separator of 2, top starts at 38, the name lies at
        // 24, the bar at 8 and the separator at 0.
        float top = msg.clientHeight - Top();
        FrameSetRect(Child(ATTRIB_TITLE_CHILD_CHECK), {0, top - check.height}, check);
        const float x = check.width;
        const float width = msg.clientWidth - x;
        FrameSetRect(Child(ATTRIB_TITLE_CHILD_NAME), {x, top - name.height}, name);
        FrameSetRect(Child(ATTRIB_TITLE_CHILD_BAR), {x, top - name.height - bar.height}, {width, bar.height});
        top -= name.height + bar.height;
        if (const uint32_t box = Child(ATTRIB_TITLE_CHILD_SEPARATOR)) {
            top -= ATTRIB_TITLE_GAP;
            FrameSetRect(box, {0, top - separator.height}, {msg.clientWidth, separator.height});
        }
    }
    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        FrameSize check, name, bar, separator;
        Sizes(msg.availWidth, &check, &name, &bar, &separator);
        const float text = name.width > bar.width ? name.width : bar.width;
        const float width = check.width + text > separator.width ? check.width + text : separator.width;
        // The check box stands beside the name and the bar, so the taller side decides: a box of
        // 20 next to 14 + 16 gives 30.
        const float band = check.height > name.height + bar.height ? check.height : name.height + bar.height;
        float height = Top() + band;
        // The gap belongs to the separator, so a row without one must leave out both, just as
        // OnLayout does.
        if (Child(ATTRIB_TITLE_CHILD_SEPARATOR))
            height += ATTRIB_TITLE_GAP + separator.height;
        *msg.size = {width, height};
    }
};

}  // namespace

AttribTitleBar AttribTitleGetBar(const uint32_t* words) {
    const uint32_t points = words[ATTRIB_TITLE_WORD_POINTS];
    // With flag bit 0 the points are tenths of a per cent on a fixed scale of 1000, whatever the
    // thresholds are. 1200 points are cut to 1000.
    if (words[ATTRIB_TITLE_WORD_FLAGS] & 1)
        return {ATTRIB_TITLE_TENTHS_MAX, points < ATTRIB_TITLE_TENTHS_MAX ? points : ATTRIB_TITLE_TENTHS_MAX};
    const uint32_t next = words[ATTRIB_TITLE_WORD_NEXT_THRESHOLD];
    // Thresholds are read as signed because a rank may start below zero.
    const auto start = (int32_t)words[ATTRIB_TITLE_WORD_RANK_START];
    // The highest rank, and a next rank that begins where this one does (or
    // before): a full bar.
    if (next == ATTRIB_TITLE_NO_THRESHOLD || (int32_t)next <= start)
        return {1, 1};
    // The subtraction is done in 64 bits so that neither the unsigned points nor a negative start
    // can wrap. A start of -100, a next threshold of 400 and 50 points give 150 of 500.
    const int64_t value = (int64_t)points - start;
    const uint32_t maximum = (uint32_t)((int64_t)(int32_t)next - start);
    // Points below the rank's start count as 0 and points past the next threshold as the maximum,
    // so the bar stays in its range even if points and rank don't match.
    return {maximum, value < 0 ? 0u : value > maximum ? maximum : (uint32_t)value};
}

// A result of 1 places A behind B. Completed titles come first, then the lower class, then the
// higher rank, and last the fuller bar. A title at rank 3 therefore comes before one of the same
// class at rank 2, however full that one's bar is.
int AttribTitleCompareTitles(uint32_t titleA, uint32_t titleB) {
    const uint32_t* a = AttribTitleWords(titleA);
    const uint32_t* b = AttribTitleWords(titleB);
    const bool doneA = a[ATTRIB_TITLE_WORD_NEXT_THRESHOLD] == ATTRIB_TITLE_NO_THRESHOLD;
    const bool doneB = b[ATTRIB_TITLE_WORD_NEXT_THRESHOLD] == ATTRIB_TITLE_NO_THRESHOLD;
    if (doneA != doneB)
        return doneB;
    const uint32_t rankA = AttribTitleRank(a[ATTRIB_TITLE_WORD_TRACK]);
    const uint32_t rankB = AttribTitleRank(b[ATTRIB_TITLE_WORD_TRACK]);
    // Class 0 is a ranked title without flag bit 0, class 1 a ranked one with it, and class 2 any
    // unranked title, whatever its flags.
    const uint32_t classA = rankA ? (a[ATTRIB_TITLE_WORD_FLAGS] & 1) : 2;
    const uint32_t classB = rankB ? (b[ATTRIB_TITLE_WORD_FLAGS] & 1) : 2;
    if (classA != classB)
        return classA > classB;
    if (rankA != rankB)
        return rankA < rankB;
    return AttribTitleFraction(a) <= AttribTitleFraction(b);
}

void AttribTitleTipText(uint32_t title, TArray<wchar_t>* text) {
    const uint32_t* words = AttribTitleWords(title);
    const uint32_t track = words[ATTRIB_TITLE_WORD_TRACK];
    const uint32_t next = words[ATTRIB_TITLE_WORD_NEXT_THRESHOLD];
    text->Truncate(0);
    // At the highest rank there is nothing left to reach, so the tip names only the track and the
    // title and skips the part about the next rank.
    if (next == ATTRIB_TITLE_NO_THRESHOLD) {
        TextWordArray name, own;
        AttribTitleTrackName(track, false, &name);
        TextBufferEncodeId(&own, AttribTitleOwnText(title));
        TextBufferEncode(text, ATTRIB_TITLE_TEXT_DONE_TIP,
                         {{TEXT_PARAM_CODED1, name.Ptr()}, {TEXT_PARAM_CODED1 + 1, own.Ptr()}});
        return;
    }
    TextWordArray nextName, threshold;
    const uint32_t nextTrack = words[ATTRIB_TITLE_WORD_NEXT_TRACK];
    // A missing next track is only logged. The tip is still built, with text 1 in place of the
    // name.
    if (!AttribTitleHasTrack(nextTrack))
        LogMsgA(LOG_DIAGNOSTIC, "Title %u: no next rank (track %u)", title, nextTrack);
    AttribTitleTrackName(nextTrack, false, &nextName);
    if (!nextName.Count() || !nextName[0])
        TextBufferEncodeId(&nextName, 1);
    // The threshold is formatted with the title's own flags, so it reads in the same form as
    // points shown through CharCliFormatTier.
    TextBufferAppendCoded(&threshold, CharCliFormatTier(words[ATTRIB_TITLE_WORD_FLAGS], next));
    AttribTitleFormat(title, CharCliTitleGetDescription(title),
                      {{TEXT_PARAM_CODED1, nextName.Ptr()}, {TEXT_PARAM_CODED1 + 1, threshold.Ptr()}}, nextName.Ptr(),
                      text);
    const uint32_t lowest = words[ATTRIB_TITLE_WORD_LOWEST_DISPLAYABLE];
    // The extra line appears only when the present rank starts above or below 0 and the track
    // isn't displayable yet. With a start of 100, track 12 and lowest track 14, the line names
    // track 14; with a start of 0 it is left out.
    if (words[ATTRIB_TITLE_WORD_RANK_START] != 0 && track < lowest) {
        TextWordArray lowestName;
        AttribTitleTrackName(lowest, false, &lowestName);
        if (!lowestName.Count() || !lowestName[0])
            TextBufferEncodeId(&lowestName, 1);
        TextBufferAppendId(text, ATTRIB_TITLE_TEXT_LINE);
        TextBufferAppend(text, ATTRIB_TITLE_TEXT_DISPLAYABLE, {{TEXT_PARAM_CODED1, lowestName.Ptr()}});
    }
}

uint32_t AttribTitlesGetPage(uint32_t tabFrameId) {
    return CtlViewGetPage(FrameGetChild(tabFrameId, ATTRIB_TITLES_CHILD_VIEW));
}

int AttribTitlesProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == CHAR_MSG_TITLE) {
        auto* self = static_cast<AttribTitles*>(UiCtlInstanceFromMsg(hdr));
        const auto title = (uint32_t)reinterpret_cast<uintptr_t>(param);
        // The row of a title already listed gets this broadcast too and refreshes itself, so only
        // a new title is handled here. The ends are marked again because the new row may have
        // become the first or the last.
        if (!CtlFrameListGetItemFrameId(self->Page(), title)) {
            self->AddRow(title);
            self->Update();
        }
        return 1;
    }
    return UiCtlInstanceRun<AttribTitles>(hdr, param, out);
}

int AttribTitleRowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The flag messages belong to the shared row code and are finished there. Everything else goes
    // on to the cases below.
    if (AttribSeparatedRowMessage(hdr, param, out))
        return 1;
    switch (hdr->msgId) {
    case CHAR_MSG_PLAYER_VALUE:
        // Here param points to a player's id. Only the own player's value decides which box is
        // checked, so other players are ignored.
        if (param && *static_cast<const uint32_t*>(param) == MissionCliGetPlayerId())
            static_cast<AttribTitleRow*>(UiCtlInstanceFromMsg(hdr))->Update();
        return 1;
    case CHAR_MSG_TITLE: {
        auto* self = static_cast<AttribTitleRow*>(UiCtlInstanceFromMsg(hdr));
        if ((uint32_t)reinterpret_cast<uintptr_t>(param) == self->m_title) {
            // The row refreshes itself before it notifies the list, which then moves the item and
            // may change its flags. Rows of other titles send nothing, so one change sorts one
            // item.
            self->Update();
            FrameNotifyParent(hdr->frameId, ATTRIB_TITLE_NOTIFY_CHANGED, nullptr, nullptr);
        }
        return 1;
    }
    default:
        return UiCtlInstanceRun<AttribTitleRow>(hdr, param, out);
    }
}
