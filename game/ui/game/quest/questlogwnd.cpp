// The quest log window: the list of quests and the mission row, the page of
// the selected row, and the abandon button's state.
#include "base/rtl/log.h"
#include "engine/dialog/dlgmsg.h"
#include <new>

#include "base/os/osalloc.h"
#include "engine/controls/ctl.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/quest/questlog.h"
#include "game/ui/game/quest/questpage.h"
#include "game/ui/uitip.h"

namespace {

// Runs the quest log window and its abandon confirmation dialog. QuestProc handles the quest
// broadcasts and passes other messages to a QuestLogWnd, which builds the children, fills the list
// and places them. The list holds the selection and the detail view holds the page. Broadcasts
// push a tag into both through ShowQuest, while a click in the list comes back through OnNotify,
// which updates the page and the source's active quest. The dialog keeps its own copy of the quest
// tag, so confirming does not depend on the selection at that moment.
enum : uint32_t {
    QUEST_LOG_TEXT_CONFIRM_BUTTON = 23,
    QUEST_LOG_TEXT_CANCEL_BUTTON = 24,
    QUEST_LOG_TEXT_ABANDON = 1117,
    QUEST_LOG_TEXT_CONFIRM = 1118,
    QUEST_LOG_TEXT_HEADING = 1120,
    QUEST_LOG_TEXT_CAPTION = 1128,
};
constexpr uint32_t QUEST_LOG_HEADING_COLOR = 0xFFFFEAB8;
constexpr int32_t QUEST_LOG_HEADING_STYLE = 8;

class QuestLogWnd : public UiCtlInstance {
public:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // The list child is a view; the list messages go to the page inside it, not to the view
    // itself.
    uint32_t List() const { return CtlViewGetPage(Child(QUEST_LOG_CHILD_LIST)); }

    QuestTag Selected() const {
        // Preset to no selection, so a list that writes nothing into the tag reads as nothing
        // selected.
        QuestTag tag = {QUEST_TYPE_NONE, 0xFFFFFFFFu};
        FrameSendMessage(List(), QUEST_LIST_MSG_GET_SELECTED, nullptr, &tag);
        return tag;
    }

    // Brings the button in line with the selected row by feeding the selection, the quest's flags
    // and the outpost state to QuestLogAbandonState. It reads the selection from the list, so the
    // list must be up to date before the call.
    void UpdateAbandon() {
        const QuestTag selected = Selected();
        uint32_t flags = 0;
        // Only a challenge tag carries a quest id to look up. For other tags the flags stay 0,
        // which does no harm because the button is hidden for them anyway.
        if (selected.questType == QUEST_TYPE_CHALLENGE) {
            const wchar_t* category = nullptr;
            const wchar_t* name = nullptr;
            QuestGetSource().questGetText(selected.challengeCode, &category, &name, &flags);
        }
        const QuestAbandonState state = QuestLogAbandonState(selected, flags, QuestGetSource().inOutpost());
        const uint32_t button = Child(QUEST_LOG_CHILD_ABANDON);
        FrameShow(button, state.shown);
        FrameEnable(button, state.enabled);
        if (state.tipText) {
            const CodedString* tip = TextEncodeId(state.tipText);
            // The size is in bytes and includes the terminator: a text of 5 units gives 6 *
            // sizeof(wchar_t).
            FrameSetTip(button, 0, UiTipProc, tip, (uint32_t)((StrLenOfCoded(tip) + 1) * sizeof(wchar_t)));
            FrameSetTipPlacement(button, 4, 2, FramePoint{0, 0});
        } else {
            // Removes the tooltip left by an earlier selection, which would otherwise stay on an
            // enabled button.
            FrameClearTip(button);
        }
        // OnLayout gives a hidden button no width and lets the caption take the whole row, so
        // showing or hiding it needs a new layout.
        FrameInvalidateLayout(frameId);
    }

    static unsigned StrLenOfCoded(const wchar_t* text) {
        unsigned n = 0;
        while (text[n])
            ++n;
        return n;
    }

    // Makes the detail view show the tag's page, first selecting its row when select is true.
    // Calls that answer a list notification pass false, since the list has already changed its
    // selection.
    void ShowQuest(const QuestTag& tag, bool select) {
        if (select)
            FrameSendMessage(List(), QUEST_LIST_MSG_SELECT, const_cast<QuestTag*>(&tag), nullptr);
        const uint32_t detail = Child(QUEST_LOG_CHILD_DETAIL);
        // Stays at the empty tag when the detail view has no page, so asking for nothing in an
        // empty view also ends at the comparison below.
        QuestTag shown = {QUEST_TYPE_NONE, 0xFFFFFFFFu};
        if (const uint32_t page = CtlViewGetPage(detail))
            FrameSendMessage(page, QUEST_PAGE_MSG_GET_TAG, nullptr, &shown);
        // The page already shows this tag, so it is not rebuilt and the button is left as it is.
        if (shown == tag)
            return;
        // A local copy, because the page is created from a non-const pointer and tag is const.
        QuestTag param = tag;
        if (tag.questType == QUEST_TYPE_CHALLENGE)
            CtlViewCreatePage(detail, 0, QuestChallengePageProc, &param);
        else if (tag.questType == QUEST_TYPE_MISSION)
            CtlViewCreatePage(detail, 0, QuestMissionPageProc, &param);
        else if (const uint32_t page = CtlViewGetPage(detail))
            FrameDestroy(page);
        // Comes last, after the list selection and the page have changed, because the button
        // follows the selected row.
        UpdateAbandon();
    }

    void AddToList(const QuestTag& tag) {
        FrameSendMessage(List(), QUEST_LIST_MSG_ADD, const_cast<QuestTag*>(&tag), nullptr);
    }

    uint32_t MakeText(uint32_t code, uint32_t textId) {
        const uint32_t text = FrameCreate(frameId, 0x90100, code, CtlTextProc, nullptr, nullptr);
        FrameSetTextStyle(text, QUEST_LOG_HEADING_STYLE);
        const GrColor colour = {QUEST_LOG_HEADING_COLOR};
        CtlTextSetColor(text, &colour);
        CtlTextSetCodedText(text, TextEncodeId(textId));
        return text;
    }

    // Creates the children first, then fills the list, then selects a row, since each step sends
    // messages to frames made by the one before. The broadcasts are registered last, once the list
    // is filled.
    void OnCreate(void*) override {
        const uint32_t button = FrameCreate(frameId, 0x20100, QUEST_LOG_CHILD_ABANDON, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(button, TextEncodeId(QUEST_LOG_TEXT_ABANDON));
        CtlViewFrameDesc listDesc = {0, QuestListProc, nullptr};
        const uint32_t list = FrameCreate(frameId, 0x20100, QUEST_LOG_CHILD_LIST, UiCtlViewProc, &listDesc, nullptr);
        FrameSubclass(list, UiCtlHighlightProc, 0);
        MakeText(QUEST_LOG_CHILD_HEADING, QUEST_LOG_TEXT_HEADING);
        MakeText(QUEST_LOG_CHILD_CAPTION, QUEST_LOG_TEXT_CAPTION);
        FrameCreate(frameId, 0x20100, QUEST_LOG_CHILD_DETAIL, UiCtlViewProc, nullptr, nullptr);

        const QuestSource& source = QuestGetSource();
        // The enumeration keeps its place in this cursor, which starts at 0 and is handed back on
        // each call until -1 ends the loop.
        uint32_t cursor = 0;
        // The character client lists quests; the window lists no more than it.
        for (int id; (id = QuestCharEnumQuest(&cursor)) != -1;)
            AddToList(QuestTag{QUEST_TYPE_CHALLENGE, (uint32_t)id});
        uint32_t objectiveCursor = 0;
        // One objective is enough: all objectives share a single mission row, so the enumeration
        // is not continued.
        const bool missionRow = source.objectiveEnum(&objectiveCursor) != -1;
        if (missionRow)
            AddToList(QuestTag{QUEST_TYPE_MISSION, 0xFFFFFFFFu});

        uint32_t active = 0;
        bool marker = false;
        const bool hasActive = source.questGetActive(&active, &marker);
        const QuestTag initial = QuestLogInitialSelection(hasActive, active, marker, missionRow);
        if (initial.questType != QUEST_TYPE_NONE)
            ShowQuest(initial, true);
        // Needed when nothing was selected above: ShowQuest is then skipped, and this call is what
        // hides the button.
        UpdateAbandon();
        // QuestProc has a case for each of these four ids; a broadcast added here needs one there
        // too.
        FrameRegisterBroadcast(frameId, QUEST_UI_ADDED);
        FrameRegisterBroadcast(frameId, QUEST_UI_REMOVED);
        FrameRegisterBroadcast(frameId, QUEST_UI_ACTIVE);
        FrameRegisterBroadcast(frameId, QUEST_UI_OBJECTIVE_ADDED);
    }

    static int QuestCharEnumQuest(uint32_t* cursor);

    void OpenConfirmation() {
        // Asked again at the click, because the button's enabled state dates from the last
        // UpdateAbandon and the player may have moved since.
        if (!QuestGetSource().inOutpost())
            return;
        // At most one confirmation exists: a second click replaces the dialog, so the child code
        // stays unique.
        if (const uint32_t old = Child(QUEST_LOG_CHILD_CONFIRM))
            FrameDestroy(old);
        const uint32_t dialog = FrameCreate(frameId, 0x89000, QUEST_LOG_CHILD_CONFIRM, QuestAbandonDlgProc,
                                            const_cast<CodedString*>(TextEncodeId(QUEST_LOG_TEXT_CONFIRM)), nullptr);
        FrameSubclass(dialog, UiCtlDlgProc, 0);
        FrameSendMessage(dialog, DLG_MSG_SET_BTN_5_TEXT,
                         const_cast<CodedString*>(TextEncodeId(QUEST_LOG_TEXT_CONFIRM_BUTTON)), nullptr);
        FrameSendMessage(dialog, DLG_MSG_SET_BTN_2_TEXT,
                         const_cast<CodedString*>(TextEncodeId(QUEST_LOG_TEXT_CANCEL_BUTTON)), nullptr);
        // Stores the quest in the dialog now. If the player selects another row while it is open,
        // the answer still applies to the quest that was selected at the click.
        QuestTag tag = Selected();
        FrameSendMessage(dialog, QUEST_ABANDON_MSG_SET_TAG, &tag, nullptr);
    }

    // Handles three senders in turn: the abandon button opens the dialog, the dialog's button 5
    // carries out the abandon, and the list changes the page and the active quest.
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == QUEST_LOG_CHILD_ABANDON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            OpenConfirmation();
            return;
        }
        if (notify.childCode == QUEST_LOG_CHILD_CONFIRM && notify.notifyId == DLG_MSG_NOTIFY_BTN_5) {
            // The tag comes from the dialog rather than from the list selection. The empty preset
            // and the type test mean that only a challenge quest reaches questAbandon.
            QuestTag tag = {QUEST_TYPE_NONE, 0xFFFFFFFFu};
            FrameSendMessage(notify.frameId, QUEST_ABANDON_MSG_GET_TAG, nullptr, &tag);
            if (tag.questType == QUEST_TYPE_CHALLENGE)
                QuestGetSource().questAbandon(tag.challengeCode);
            return;
        }
        if (notify.childCode != QUEST_LOG_CHILD_LIST)
            return;
        // Passing the empty tag destroys the current page and updates the button.
        if (notify.notifyId == QUEST_LIST_NOTIFY_DESELECTED) {
            ShowQuest(QuestTag{QUEST_TYPE_NONE, 0xFFFFFFFFu}, false);
        } else if (notify.notifyId == QUEST_LIST_NOTIFY_SELECTED && notify.param) {
            const QuestTag tag = *static_cast<const QuestTag*>(notify.param);
            ShowQuest(tag, false);
            const QuestSource& source = QuestGetSource();
            if (tag.questType == QUEST_TYPE_CHALLENGE) {
                uint32_t active = 0;
                bool marker = false;
                // Sets the active quest only when it differs, so a selection that came from the
                // QUEST_UI_ACTIVE broadcast does not set the same quest again.
                if (!source.questGetActive(&active, &marker) || active != tag.challengeCode)
                    source.questSetActive(tag.challengeCode);
            } else if (tag.questType == QUEST_TYPE_MISSION) {
                // The mission row stands for no single quest, so choosing it leaves no quest
                // active.
                source.questClearActive();
            }
        }
    }

    // Measures the children against the full client size, lets QuestLogLayout compute the
    // rectangles and applies them. Whether the button is shown was settled earlier by
    // UpdateAbandon.
    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        QuestLogLayoutIn in = {};
        in.width = msg.clientWidth;
        in.height = msg.clientHeight;
        const FrameSize all = {msg.clientWidth, msg.clientHeight};
        in.headingHeight = FrameMeasure(Child(QUEST_LOG_CHILD_HEADING), all).height;
        in.listAsk = FrameMeasure(Child(QUEST_LOG_CHILD_LIST), all).height;
        const uint32_t button = Child(QUEST_LOG_CHILD_ABANDON);
        in.buttonShown = FrameIsShown(button);
        const FrameSize buttonSize = FrameMeasure(button, all);
        in.buttonWidth = buttonSize.width;
        in.buttonHeight = buttonSize.height;
        in.captionHeight = FrameMeasure(Child(QUEST_LOG_CHILD_CAPTION), all).height;
        const QuestLogLayoutOut out = QuestLogLayout(in);
        const struct {
            uint32_t code;
            QuestRect rect;
        } places[] = {{QUEST_LOG_CHILD_HEADING, out.heading},
                      {QUEST_LOG_CHILD_LIST, out.list},
                      {QUEST_LOG_CHILD_ABANDON, out.button},
                      {QUEST_LOG_CHILD_CAPTION, out.caption},
                      {QUEST_LOG_CHILD_DETAIL, out.detail}};
        for (const auto& p : places) {
            // Turns an inverted rectangle into an empty one: in a window 3 wide the list would run
            // from 2 to 1, and gets width 0.
            const float width = p.rect.x1 > p.rect.x0 ? p.rect.x1 - p.rect.x0 : 0;
            const float height = p.rect.y1 > p.rect.y0 ? p.rect.y1 - p.rect.y0 : 0;
            FrameSetRect(Child(p.code), FramePoint{p.rect.x0, p.rect.y0}, FrameSize{width, height});
        }
    }
};

// The quests of the list as the source lists them: every quest id with text.
int QuestLogWnd::QuestCharEnumQuest(uint32_t* cursor) {
    return QuestGetSource().questEnum(cursor);
}

// Reads the quest id at the start of a broadcast's data. Null data returns false and leaves word
// untouched, and the callers then do nothing.
bool QuestLogFirstWord(const void* param, uint32_t* word) {
    if (!param)
        return false;
    *word = *static_cast<const uint32_t*>(param);
    return true;
}

}  // namespace

// Message procedure of the confirmation dialog, layered on UiCtlDlgMsgProc. It owns one heap
// QuestTag in the frame's param slot, from create to destroy, which the log window writes on
// opening and reads on confirmation.
int QuestAbandonDlgProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = UiCtlDlgMsgProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // The base handles creation first; its result is kept and returned once the tag is
        // allocated.
        const int result = FrameDefProc(hdr, param, out);
        *hdr->param = new (MEM_ALLOC(sizeof(QuestTag), 0)) QuestTag{QUEST_TYPE_NONE, 0xFFFFFFFFu};
        return result;
    }
    case FRAME_MSG_DESTROY:
        // Frees the tag and clears the slot before the base handles the destroy, so the slot never
        // keeps a freed pointer.
        if (*hdr->param) {
            MemFree(*hdr->param);
            *hdr->param = nullptr;
        }
        break;
    case QUEST_ABANDON_MSG_GET_TAG:
        *static_cast<QuestTag*>(out) = *static_cast<const QuestTag*>(*hdr->param);
        return 1;
    case QUEST_ABANDON_MSG_SET_TAG:
        *static_cast<QuestTag*>(*hdr->param) = *static_cast<const QuestTag*>(param);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Entry point of the log window. The quest broadcasts are handled here on the instance found from
// the message; everything else, creation and layout included, goes through UiCtlInstanceRun.
int QuestProc(const FrameMsgHdr* hdr, void* param, void* out) {
    uint32_t id = 0;
    switch (hdr->msgId) {
    case QUEST_UI_ADDED:
        if (QuestLogFirstWord(param, &id)) {
            auto* self = static_cast<QuestLogWnd*>(UiCtlInstanceFromMsg(hdr));
            const QuestTag tag = {QUEST_TYPE_CHALLENGE, id};
            // The row has to be in the list before ShowQuest can select it.
            self->AddToList(tag);
            self->ShowQuest(tag, true);
        }
        return 1;
    case QUEST_UI_REMOVED:
        if (QuestLogFirstWord(param, &id)) {
            auto* self = static_cast<QuestLogWnd*>(UiCtlInstanceFromMsg(hdr));
            QuestTag tag = {QUEST_TYPE_CHALLENGE, id};
            FrameSendMessage(self->List(), QUEST_LIST_MSG_REMOVE, &tag, nullptr);
            // An open confirmation for the removed quest is closed, so it can no longer be
            // confirmed. One that holds another quest stays open.
            if (const uint32_t dialog = self->Child(QUEST_LOG_CHILD_CONFIRM)) {
                QuestTag held = {QUEST_TYPE_NONE, 0xFFFFFFFFu};
                FrameSendMessage(dialog, QUEST_ABANDON_MSG_GET_TAG, nullptr, &held);
                if (held == tag)
                    FrameDestroy(dialog);
            }
        }
        return 1;
    case QUEST_UI_ACTIVE:
        if (QuestLogFirstWord(param, &id))
            static_cast<QuestLogWnd*>(UiCtlInstanceFromMsg(hdr))->ShowQuest(QuestTag{QUEST_TYPE_CHALLENGE, id}, true);
        return 1;
    case QUEST_UI_OBJECTIVE_ADDED: {
        auto* self = static_cast<QuestLogWnd*>(UiCtlInstanceFromMsg(hdr));
        self->AddToList(QuestTag{QUEST_TYPE_MISSION, 0xFFFFFFFFu});
        // The mission page opens by itself only when no row is selected, so a new objective does
        // not replace the page being read.
        if (self->Selected().questType == QUEST_TYPE_NONE)
            self->ShowQuest(QuestTag{QUEST_TYPE_MISSION, 0xFFFFFFFFu}, true);
        return 1;
    }
    default:
        return UiCtlInstanceRun<QuestLogWnd>(hdr, param, out);
    }
}
