// The task line and the objectives page of the quest log.
#include "game/ui/game/quest/questpage.h"

#include <string>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/controls/uictlskin_int.h"
#include "game/ui/game/quest/queststeps.h"

namespace {

// Builds and runs the quest log's task lines and the two detail pages made of them, drawing quest
// data from one shared, replaceable table of callbacks. The mission page adds a line per objective
// and later changes single lines by objective id. The quest page instead rebuilds its whole step
// list: it hands the coded steps to the frame for decoding, and the decoded answer comes back
// through OnText, is split and becomes lines. Each Proc handles its own messages and passes the
// rest to the instance runner, which needs the child frames made in OnCreate.
constexpr float QUEST_TASK_BULLET_SIDE = 10;
constexpr float QUEST_TASK_BULLET_INSET = 2;

// Ends an enumeration at its first call, so the loop in QuestMissionPage::OnCreate has no passes.
// It also serves as questEnum, which has the same signature.
int QuestNoObjectiveEnum(uint32_t*) {
    return -1;
}
bool QuestNoObjectiveGet(uint32_t, const wchar_t**, uint32_t*) {
    return false;
}
// With this answer the quest page goes on to call questRequestInfo, which is a no-op in the same
// table, so the page just keeps its empty children.
bool QuestNoInfo(uint32_t, QuestInfo*) {
    return false;
}
void QuestNoRequest(uint32_t) {}
uint32_t QuestNoMapName(uint32_t) {
    return QUEST_TEXT_NONE;
}
bool QuestNoText(uint32_t, const wchar_t**, const wchar_t**, uint32_t*) {
    return false;
}
uint32_t QuestNoCurrentMap() {
    return QUEST_TEXT_NONE;
}
bool QuestNoActive(uint32_t*, bool*) {
    return false;
}
void QuestNoSetActive(uint32_t) {}
void QuestNoClearActive() {}
bool QuestNoOutpost() {
    return false;
}
// The initialisers are positional: their order must follow the members of QuestSource. Every slot
// holds a function, so callers can call through the table without testing for null.
const QuestSource s_questNoSource = {QuestNoObjectiveEnum, QuestNoObjectiveGet, QuestNoInfo, QuestNoRequest,
                                     QuestNoMapName, QuestNoText, QuestNoCurrentMap, QuestNoActive,
                                     QuestNoSetActive, QuestNoClearActive, QuestNoOutpost, QuestNoObjectiveEnum,
                                     QuestNoRequest};
// Null until QuestSetSource is called. Read it through QuestGetSource, which puts the empty table
// in place of null.
const QuestSource* s_questSource;

// A coded text from outside that a line can show: empty or broken ones are
// the empty text.
const wchar_t* QuestTaskShownText(const wchar_t* coded) {
    // The order matters: the pointer is tested before its first character is read, and only a
    // non-empty text goes to validation.
    if (coded && coded[0] && TextValidateCoded(coded))
        return coded;
    return TextEncodeId(QUEST_TEXT_NONE);
}

// One line of text with an optional bullet. It stores neither the text nor the done state itself;
// both live in the child controls, and the bullet choice lives in the frame's style.
class QuestTask : public UiCtlInstance {
public:
    bool HasBullet() const { return !FrameTestStyles(frameId, QUEST_TASK_STYLE_NO_BULLET); }

    // Needs the text child, and the bullet child if the style allows one, so OnCreate calls it
    // last. Both states write colour and flags in full, so a line can go from done back to open as
    // well.
    void SetDone(bool done) {
        const uint32_t text = FrameGetChild(frameId, QUEST_TASK_CHILD_TEXT);
        const uint32_t colour = done ? QUEST_TASK_COLOR_DONE : QUEST_TASK_COLOR_OPEN;
        CtlTextMlSetTextColor(text, &colour);
        CtlTextMlSetFlags(text, done ? QUEST_TASK_TEXT_FLAGS_DONE : 0);
        if (HasBullet()) {
            const uint32_t bullet = FrameGetChild(frameId, QUEST_TASK_CHILD_BULLET);
            // The message parameter carries the flag itself, not an address: open is sent as a
            // null pointer and done as the pointer value 1.
            FrameSendMessage(bullet, UI_CTL_BULLET_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{done}), nullptr);
        }
    }

    void OnCreate(void* data) override {
        // The data points at the create parameter, which is itself a pointer, hence the double
        // indirection. The same holds for the pages' OnCreate.
        const auto* create = *static_cast<const QuestTaskCreate* const*>(data);
        ASSERT_TEXT(create, "create");
        if (HasBullet())
            FrameCreate(frameId, 0, QUEST_TASK_CHILD_BULLET, UiCtlBulletProc, nullptr, nullptr);
        const uint32_t text = FrameCreate(frameId, 0x300, QUEST_TASK_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
        CtlTextMlSetCodedText(text, QuestTaskShownText(create->codedText));
        SetDone(create->done != 0);
    }

    void OnGetInsets(void* out) override {
        auto* insets = static_cast<FrameInsets*>(out);
        insets->left = 0;
        insets->top = 1;
        insets->right = 0;
        insets->bottom = 1;
    }

    // The horizontal space taken from the text: 10 + 2 = 12 with a bullet, 0 without. OnLayout and
    // OnMeasure share it so that both wrap the text at the same width.
    float BulletWidth() const { return HasBullet() ? QUEST_TASK_BULLET_SIDE + QUEST_TASK_BULLET_INSET : 0; }

    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        const float bulletWidth = BulletWidth();
        if (HasBullet()) {
            // Vertical positions grow upwards, so client height minus the bullet's side puts the
            // bullet at the top edge, beside the first row of a wrapped text.
            FrameSetRect(FrameGetChild(frameId, QUEST_TASK_CHILD_BULLET),
                         FramePoint{0, msg.clientHeight - QUEST_TASK_BULLET_SIDE},
                         FrameSize{QUEST_TASK_BULLET_SIDE, QUEST_TASK_BULLET_SIDE});
        }
        const uint32_t text = FrameGetChild(frameId, QUEST_TASK_CHILD_TEXT);
        float width = msg.clientWidth - bulletWidth;
        // A client narrower than the bullet column would give a negative width, so it is held at
        // 0.
        if (width < 0)
            width = 0;
        const FrameSize measured = FrameMeasure(text, FrameSize{width, msg.clientHeight});
        const float height = measured.height < msg.clientHeight ? measured.height : msg.clientHeight;
        // The text is centred vertically, its height first capped at the client's. With a bullet,
        // a client of 300 by 40 and a text 14 high, it starts at x 12 and y (40 - 14) / 2 = 13,
        // with width 288.
        FrameSetRect(text, FramePoint{bulletWidth, (msg.clientHeight - height) / 2}, FrameSize{width, height});
    }

    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        const float bulletWidth = BulletWidth();
        float avail = msg.availWidth - bulletWidth;
        if (avail < 0)
            avail = 0;
        const FrameSize text =
            FrameMeasure(FrameGetChild(frameId, QUEST_TASK_CHILD_TEXT), FrameSize{avail, msg.availHeight});
        const float bulletHeight = HasBullet() ? QUEST_TASK_BULLET_SIDE : 0;
        msg.size->width = bulletWidth + text.width;
        // The taller of the two parts decides, so a bulleted line is at least 10 high even when
        // its text is empty.
        msg.size->height = text.height > bulletHeight ? text.height : bulletHeight;
    }
};

// The objective id is the item code in the frame list, so the list itself is the map from id to
// line and the page keeps no fields of its own.
class QuestMissionPage : public UiCtlInstance {
public:
    uint32_t List() const { return CtlViewGetPage(FrameGetChild(frameId, QUEST_MISSION_PAGE_CHILD_VIEW)); }

    // An id that already has a line is left alone, with its old text and state. An objective found
    // by the enumeration in OnCreate and then announced by a message therefore gets one line, not
    // two.
    void AddObjective(uint32_t id, const wchar_t* codedText, uint32_t flags) {
        const uint32_t list = List();
        if (CtlFrameListGetItemFrameId(list, id))
            return;
        QuestTaskCreate create = {codedText, (flags & QUEST_OBJECTIVE_FLAG_DONE) ? 1u : 0u};
        // The sense is inverted: the objective flag asks for a bullet, while the style removes it.
        // Flags of 0x2 give a done line with style 0x1000, and flags of 0x3 give a done line with
        // style 0.
        const uint32_t styles = (flags & QUEST_OBJECTIVE_FLAG_BULLET) ? 0u : (uint32_t)QUEST_TASK_STYLE_NO_BULLET;
        CtlFrameListAddItem(list, styles, id, QuestTaskProc, &create);
    }

    void OnCreate(void* data) override {
        const auto* tag = *static_cast<const QuestTag* const*>(data);
        ASSERT_TEXT(tag && tag->questType == QUEST_TYPE_MISSION, "tag->questType == QUEST_TYPE_MISSION");
        // The view creates the frame list as its page from this description, and List() finds it
        // there. The view must exist before the first AddObjective call.
        CtlViewFrameDesc desc = {0, CtlFrameListProc, nullptr};
        FrameCreate(frameId, 0x300, QUEST_MISSION_PAGE_CHILD_VIEW, UiCtlViewProc, &desc, nullptr);
        const QuestSource& source = QuestGetSource();
        uint32_t cursor = 0;
        // The id stays signed for the comparison with -1, the end mark, and is cast only
        // afterwards. An id the source lists but cannot supply is skipped.
        for (int id; (id = source.objectiveEnum(&cursor)) != -1;) {
            const wchar_t* text = nullptr;
            uint32_t flags = 0;
            if (source.objectiveGet((uint32_t)id, &text, &flags))
                AddObjective((uint32_t)id, text, flags);
        }
        FrameRegisterBroadcast(frameId, QUEST_UI_OBJECTIVE_ADDED);
        FrameRegisterBroadcast(frameId, QUEST_UI_OBJECTIVE_DONE);
        FrameRegisterBroadcast(frameId, QUEST_UI_OBJECTIVE_TEXT);
    }

    void OnDone(uint32_t id) {
        if (const uint32_t line = CtlFrameListGetItemFrameId(List(), id)) {
            FrameSendMessage(line, QUEST_TASK_MSG_SET_DONE, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
            return;
        }
        LogMsg(1, L"Quest log: objective %u is done but not listed", id);
    }

    // Takes an id, so it does not override the base's OnText(void*). The message brings no text,
    // so the current one is read from the source. The flags are fetched with it but not applied:
    // the line keeps its done state.
    void OnText(uint32_t id) {
        const wchar_t* text = nullptr;
        uint32_t flags = 0;
        if (!QuestGetSource().objectiveGet(id, &text, &flags)) {
            LogMsg(1, L"Quest log: objective %u has new text but is not held", id);
            return;
        }
        if (const uint32_t line = CtlFrameListGetItemFrameId(List(), id))
            FrameSendMessage(line, QUEST_TASK_MSG_SET_TEXT, const_cast<wchar_t*>(QuestTaskShownText(text)), nullptr);
    }

    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        const uint32_t view = FrameGetChild(frameId, QUEST_MISSION_PAGE_CHILD_VIEW);
        const FrameSize size = FrameMeasure(view, FrameSize{msg.clientWidth, msg.clientHeight});
        // Keeps the view at the top when it is shorter than the page: a client height of 200 and a
        // view height of 150 give y 50.
        FrameSetRect(view, FramePoint{0, msg.clientHeight - size.height}, size);
    }

    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        *msg.size = FrameMeasure(FrameGetChild(frameId, QUEST_MISSION_PAGE_CHILD_VIEW),
                                 FrameSize{msg.availWidth, msg.availHeight});
    }
};

// A coded text from the server that may be shown or decoded: null, empty
// and broken ones count as none.
bool QuestPageHasText(const wchar_t* coded) {
    return coded && coded[0] && TextValidateCoded(coded);
}

// Its data may arrive late and in two stages: first the quest's information, then the decoded
// steps. Each stage replaces what it fills, so either can run again at any time after OnCreate.
class QuestChallengePage : public UiCtlInstance {
public:
    // Set in OnCreate before the first Refresh. It is the key for reading and requesting
    // information and for picking this quest's QUEST_UI_INFO out of the broadcasts.
    uint32_t code = 0;
    // Must match the visibility of the location frame: measuring and layout go by this flag, so
    // that a hidden location takes up no space.
    bool locationShown = false;

    uint32_t Child(uint32_t childCode) const { return FrameGetChild(frameId, childCode); }

    // Fills the page from the quest's information; false when there is none yet.
    bool Refresh() {
        QuestInfo info = {};
        if (!QuestGetSource().questGetInfo(code, &info))
            return false;
        const QuestSource& source = QuestGetSource();
        TArray<wchar_t> mapName;
        // A map id from the server at or past the table counts as none.
        const bool hasMap = info.locationMap < QUEST_MAP_NONE;
        // The name is encoded first because it becomes a parameter of the location text below. Map
        // 876 is the last one looked up; 877 and above leave the name empty.
        if (hasMap)
            TextBufferEncodeId(&mapName, source.mapNameText(info.locationMap));
        const bool hasLocation = QuestPageHasText(info.locationText);
        TArray<wchar_t> location;
        // Four cases: text and map use the two-part text, with the location text first and the map
        // name second; either one alone uses the one-part text; with neither, nothing is encoded
        // and the frame is hidden.
        if (hasLocation && hasMap)
            TextBufferEncode(&location, QUEST_TEXT_LOCATION_TWO,
                             {{TEXT_PARAM_CODED1, info.locationText}, {TEXT_PARAM_CODED1 + 1, mapName.Ptr()}});
        else if (hasMap)
            TextBufferEncode(&location, QUEST_TEXT_LOCATION_ONE, {{TEXT_PARAM_CODED1, mapName.Ptr()}});
        else if (hasLocation)
            TextBufferEncode(&location, QUEST_TEXT_LOCATION_ONE, {{TEXT_PARAM_CODED1, info.locationText}});
        locationShown = hasLocation || hasMap;
        const uint32_t locationFrame = Child(QUEST_PAGE_CHILD_LOCATION);
        if (locationShown)
            CtlTextSetCodedText(locationFrame, location.Ptr());
        FrameShow(locationFrame, locationShown);

        // Emptied before the test, so that a quest without steps leaves nothing for OnLanguage to
        // request again.
        steps.Truncate(0);
        if (QuestPageHasText(info.steps)) {
            // The length leaves out the terminator, so one is added to copy it too: a text of 3
            // characters takes 4 elements. The copy outlives info, and OnLanguage needs it later.
            steps = TArray<wchar_t>(info.steps, StrLenOf(info.steps) + 1);
            FrameRequestText(frameId, steps.Ptr(), 0);
        } else {
            // No decoded text will arrive in this case, so SetSteps will not run and the old lines
            // must be cleared here.
            FrameSendMessage(Child(QUEST_PAGE_CHILD_TASKS), CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        }

        const uint32_t description = Child(QUEST_PAGE_CHILD_DESCRIPTION);
        if (QuestPageHasText(info.description)) {
            CtlTextMlSetCodedText(description, info.description);
        } else {
            CtlTextMlSetCodedText(description, TextEncodeId(QUEST_TEXT_NO_DESCRIPTION));
            LogMsg(2, L"No description text found for challenge %u", code);
        }
        FrameInvalidateLayout(frameId);
        return true;
    }

    // Expects a non-null, terminated text; both callers test for null first.
    static unsigned StrLenOf(const wchar_t* text) {
        unsigned n = 0;
        while (text[n])
            ++n;
        return n;
    }

    // Static so that it fits the splitter's callback type; param brings the page back. For
    // "{sc}Done" it receives the line "Done" with done true and adds a greyed line.
    static void AddStep(void* param, const wchar_t* line, size_t length, bool done) {
        auto* self = static_cast<QuestChallengePage*>(param);
        // The splitter's line is a slice without a terminator, so it is copied to get one. It is
        // also plain text, while a task line takes coded text, so the literal text wraps it.
        const std::wstring characters(line, length);
        TArray<wchar_t> coded;
        TextBufferEncode(&coded, QUEST_TEXT_LITERAL, {{TEXT_PARAM_STR1, characters.c_str()}});
        QuestTaskCreate create = {coded.Ptr(), done ? 1u : 0u};
        // All steps share item code 0. They are not looked up singly; a change clears the list and
        // builds it again.
        CtlFrameListAddItem(self->Child(QUEST_PAGE_CHILD_TASKS), 0, 0, QuestTaskProc, &create);
    }

    // Clearing first keeps a repeated answer, such as one after a language change, from adding the
    // steps twice. A null text leaves the list empty.
    void SetSteps(const wchar_t* decoded) {
        FrameSendMessage(Child(QUEST_PAGE_CHILD_TASKS), CTL_FRAMELIST_MSG_CLEAR, nullptr, nullptr);
        if (decoded)
            QuestStepsSplit(decoded, StrLenOf(decoded), AddStep, this);
        FrameInvalidateLayout(frameId);
    }

    void OnCreate(void* data) override {
        const auto* tag = *static_cast<const QuestTag* const*>(data);
        ASSERT_TEXT(tag && tag->questType == QUEST_TYPE_CHALLENGE, "tag->questType == QUEST_TYPE_CHALLENGE");
        code = tag->challengeCode;
        FrameRegisterBroadcast(frameId, FRAME_MSG_LANGUAGE);
        FrameRegisterBroadcast(frameId, QUEST_UI_INFO);
        FrameCreate(frameId, 0x300, QUEST_PAGE_CHILD_TASKS, CtlFrameListProc, nullptr, nullptr);
        const uint32_t location =
            FrameCreate(frameId, 0x300, QUEST_PAGE_CHILD_LOCATION, CtlTextProc, nullptr, nullptr);
        const GrColor colour = {QUEST_LOCATION_COLOR};
        CtlTextSetColor(location, &colour);
        FrameShow(location, false);
        FrameCreate(frameId, 0x300, QUEST_PAGE_CHILD_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
        // Refresh writes to all three children, so it comes after their creation. If it finds no
        // information, one request goes out, and the QUEST_UI_INFO handler calls Refresh again
        // when the answer comes.
        if (!Refresh())
            QuestGetSource().questRequestInfo(code);
    }

    // Only the steps need this, since the page splits their decoded text itself. The other texts
    // were handed to their controls in coded form.
    void OnLanguage(void*) override {
        if (steps.Count())
            FrameRequestText(frameId, steps.Ptr(), 0);
    }

    void OnText(void* data) override {
        const auto& text = *static_cast<const FrameMsgText*>(data);
        // Tag 0 is the one that both FrameRequestText calls pass for the steps.
        if (text.tag == 0)
            SetSteps(text.text);
    }

    // Heights from the top: tasks, gap, [location, gap when it has height], description.
    struct Heights {
        float tasks, location, description, gap;
    };
    // Shared by OnLayout and OnMeasure. Each child is measured against the full height, not what
    // the others leave, and a hidden location keeps the zero from the initialiser.
    Heights Measure(float width, float height) const {
        Heights h = {};
        h.gap = FrameGetTextHeight(frameId);
        h.tasks = FrameMeasure(Child(QUEST_PAGE_CHILD_TASKS), FrameSize{width, height}).height;
        if (locationShown)
            h.location = FrameMeasure(Child(QUEST_PAGE_CHILD_LOCATION), FrameSize{width, height}).height;
        h.description = FrameMeasure(Child(QUEST_PAGE_CHILD_DESCRIPTION), FrameSize{width, height}).height;
        return h;
    }

    void OnLayout(void* data) override {
        const auto& msg = *static_cast<const FrameMsgLayout*>(data);
        const Heights h = Measure(msg.clientWidth, msg.clientHeight);
        // Works downwards from the top edge, and top is the lower edge of the part just placed.
        // For a client height of 200, gap 12, tasks 40, location 14 and description 60, the parts
        // start at 160, 134 and 62.
        float top = msg.clientHeight;
        top -= h.tasks;
        FrameSetRect(Child(QUEST_PAGE_CHILD_TASKS), FramePoint{0, top}, FrameSize{msg.clientWidth, h.tasks});
        top -= h.gap;
        if (locationShown) {
            top -= h.location;
            FrameSetRect(Child(QUEST_PAGE_CHILD_LOCATION), FramePoint{0, top},
                         FrameSize{msg.clientWidth, h.location});
            if (h.location != 0)
                top -= h.gap;
        }
        top -= h.description;
        FrameSetRect(Child(QUEST_PAGE_CHILD_DESCRIPTION), FramePoint{0, top},
                     FrameSize{msg.clientWidth, h.description});
    }

    void OnMeasure(void* data) override {
        const auto& msg = *static_cast<const FrameMsgMeasure*>(data);
        const Heights h = Measure(msg.availWidth, msg.availHeight);
        // Claims the whole width offered, as OnLayout gives each child the full client width.
        msg.size->width = msg.availWidth;
        msg.size->height = h.tasks + (locationShown ? h.gap + h.location : 0) + h.gap + h.description;
    }

private:
    TArray<wchar_t> steps;  // the coded steps text, empty when none
};

// Reads the first word of a UI message's payload; null reads as none.
bool QuestPageFirstWord(const void* param, uint32_t* word) {
    if (!param)
        return false;
    *word = *static_cast<const uint32_t*>(param);
    return true;
}

}  // namespace

int QuestTaskProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case QUEST_TASK_MSG_SET_DONE:
        // The parameter is the flag as a value, so any non-null pointer means done and must not be
        // dereferenced.
        static_cast<QuestTask*>(UiCtlInstanceFromMsg(hdr))->SetDone(param != nullptr);
        return 1;
    case QUEST_TASK_MSG_SET_TEXT: {
        auto* self = static_cast<QuestTask*>(UiCtlInstanceFromMsg(hdr));
        CtlTextMlSetCodedText(FrameGetChild(self->frameId, QUEST_TASK_CHILD_TEXT),
                              QuestTaskShownText(static_cast<const wchar_t*>(param)));
        // The new text may wrap to a different height, so the line has to be laid out again.
        FrameInvalidateLayout(self->frameId);
        return 1;
    }
    default:
        return UiCtlInstanceRun<QuestTask>(hdr, param, out);
    }
}

int QuestMissionPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    uint32_t id = 0;
    switch (hdr->msgId) {
    case QUEST_PAGE_MSG_GET_TAG:
        *static_cast<QuestTag*>(out) = QuestTag{QUEST_TYPE_MISSION, 0xFFFFFFFFu};
        return 1;
    case QUEST_UI_OBJECTIVE_ADDED:
        if (QuestPageFirstWord(param, &id)) {
            // {objective id, coded text, flags}: read from the client, which holds it now.
            const wchar_t* text = nullptr;
            uint32_t flags = 0;
            // If the source does not hold the objective, no line is added.
            if (QuestGetSource().objectiveGet(id, &text, &flags))
                static_cast<QuestMissionPage*>(UiCtlInstanceFromMsg(hdr))->AddObjective(id, text, flags);
        }
        return 1;
    case QUEST_UI_OBJECTIVE_DONE:
        if (QuestPageFirstWord(param, &id))
            static_cast<QuestMissionPage*>(UiCtlInstanceFromMsg(hdr))->OnDone(id);
        return 1;
    case QUEST_UI_OBJECTIVE_TEXT:
        if (QuestPageFirstWord(param, &id))
            static_cast<QuestMissionPage*>(UiCtlInstanceFromMsg(hdr))->OnText(id);
        return 1;
    default:
        return UiCtlInstanceRun<QuestMissionPage>(hdr, param, out);
    }
}

int QuestChallengePageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    uint32_t id = 0;
    switch (hdr->msgId) {
    case QUEST_PAGE_MSG_GET_TAG: {
        auto* self = static_cast<QuestChallengePage*>(UiCtlInstanceFromMsg(hdr));
        *static_cast<QuestTag*>(out) = QuestTag{QUEST_TYPE_CHALLENGE, self->code};
        return 1;
    }
    case QUEST_UI_INFO:
        if (QuestPageFirstWord(param, &id)) {
            auto* self = static_cast<QuestChallengePage*>(UiCtlInstanceFromMsg(hdr));
            // The broadcast can concern any quest, so other ids are ignored. The result of Refresh
            // is dropped: if there is still no information, the page stays as it is and sends no
            // further request.
            if (id == self->code)
                self->Refresh();
        }
        return 1;
    default:
        return UiCtlInstanceRun<QuestChallengePage>(hdr, param, out);
    }
}

uint32_t QuestMissionPageGetList(uint32_t pageFrameId) {
    return CtlViewGetPage(FrameGetChild(pageFrameId, QUEST_MISSION_PAGE_CHILD_VIEW));
}

// Keeps the pointer, not a copy, so the table must stay alive until another one is set. Pages
// already open are not refreshed; they use the new table from their next read.
void QuestSetSource(const QuestSource* source) {
    s_questSource = source;
}

// Looks the table up at each call, so use the reference at once instead of storing it across a
// change of source.
const QuestSource& QuestGetSource() {
    return s_questSource ? *s_questSource : s_questNoSource;
}
