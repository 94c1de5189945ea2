// The one-time offer of the concise skill descriptions: an example skill in
// both forms and a button under each; the choice goes to flag preference 50
// and the offer (flag preference 37) is not made again.
#include "game/ui/account/actdlgconciseskilltextoffer.h"

#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/const/constskill.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/skill.h"

namespace {

// Builds a column of three texts and two buttons and turns a click into two stored preferences and
// a notice to the parent. Creation gives every child its code, and layout, measuring and the click
// handler use those codes again, so no instance record is kept. Measuring and layout each work out
// the column on their own: the gaps and the way each child is measured have to stay the same in
// both, or the content no longer fits the size asked for.
constexpr uint32_t ACT_CONCISE_STYLES_ADDED = 0x30;
constexpr uint32_t ACT_CONCISE_STYLES_BUTTON = 0x20300;
constexpr uint32_t ACT_CONCISE_STYLES_TEXT = 0x300;
constexpr uint32_t ACT_CONCISE_TEXT_USE = 81865;
constexpr uint32_t ACT_CONCISE_TEXT_KEEP = 81866;
constexpr uint32_t ACT_CONCISE_TEXT_QUESTION = 81867;
constexpr uint32_t ACT_CONCISE_TEXT_CONCISE = 81868;
constexpr uint32_t ACT_CONCISE_TEXT_FULL = 81869;
constexpr uint32_t ACT_CONCISE_SKILL = 345;
constexpr uint32_t ACT_CONCISE_RANK_LOW = 0;
constexpr uint32_t ACT_CONCISE_RANK_HIGH = 12;
constexpr float ACT_CONCISE_MIN_WIDTH = 400.0f;
// Passed as a limit on an axis that should not constrain a child, so that buttons report their
// natural size and texts their full wrapped height.
constexpr float ACT_CONCISE_UNLIMITED = 1.0e6f;
constexpr uint32_t ACT_CONCISE_PLACE_TEXT = 304;    // top, filling the width, advancing down
constexpr uint32_t ACT_CONCISE_PLACE_BUTTON = 274;  // top, centred, advancing down
// Bits of inputMask: which of the width and height in the placement parameters are to be used.
constexpr uint32_t ACT_CONCISE_GIVEN_WIDTH = 0x1;
constexpr uint32_t ACT_CONCISE_GIVEN_HEIGHT = 0x8;

// The skill's name is the first parameter of the text and the description the second. A null skill
// gives text id 0 as the name, and a null description leaves the second parameter out.
const CodedString* ActConciseExample(uint32_t textId, const SkillData* skill, uint32_t concise) {
    const wchar_t* description =
        GmSkillGetDescription(ACT_CONCISE_SKILL, ACT_CONCISE_RANK_LOW, ACT_CONCISE_RANK_HIGH, concise);
    const CodedString* name = TextEncodeId(skill ? skill->nameText : 0);
    if (!description)
        return TextEncode(textId, {{TEXT_PARAM_CODED1, name}});
    return TextEncode(textId, {{TEXT_PARAM_CODED1, name}, {TEXT_PARAM_CODED1 + 1, description}});
}

void ActConciseCreate(uint32_t dialog) {
    const uint32_t use = FrameCreate(dialog, ACT_CONCISE_STYLES_BUTTON, ACT_CONCISE_CHILD_USE, UiCtlBtnProc,
                                     nullptr, L"BtnConcise");
    CtlBtnSetCodedText(use, TextEncodeId(ACT_CONCISE_TEXT_USE));
    const uint32_t keep = FrameCreate(dialog, ACT_CONCISE_STYLES_BUTTON, ACT_CONCISE_CHILD_KEEP, UiCtlBtnProc,
                                      nullptr, L"BtnFull");
    CtlBtnSetCodedText(keep, TextEncodeId(ACT_CONCISE_TEXT_KEEP));
    const SkillData* skill = ConstSkillGet(ACT_CONCISE_SKILL);
    // The last argument of ActConciseExample picks the form, 1 for concise and 0 for full; the
    // rest of the example is the same, so the two differ only in wording.
    const struct {
        uint32_t code;
        const CodedString* text;
    } texts[] = {
        {ACT_CONCISE_CHILD_QUESTION, TextEncodeId(ACT_CONCISE_TEXT_QUESTION)},
        {ACT_CONCISE_CHILD_CONCISE, ActConciseExample(ACT_CONCISE_TEXT_CONCISE, skill, 1)},
        {ACT_CONCISE_CHILD_FULL, ActConciseExample(ACT_CONCISE_TEXT_FULL, skill, 0)},
    };
    for (const auto& t : texts) {
        const uint32_t frame = FrameCreate(dialog, ACT_CONCISE_STYLES_TEXT, t.code, CtlTextMlProc, nullptr, nullptr);
        CtlTextMlSetCodedText(frame, t.text);
    }
}

// Top to bottom: the question, the full form and its button, the concise
// form and its button.
struct ActConciseStep {
    uint32_t code;
    uint32_t place;
    float spaceAfter;  // in text heights
};
// The gaps add up to 2 + 1 + 2 + 1 + 0 = 6 text heights, which ActConciseMeasure adds as a plain 6
// * f. Change both together.
const ActConciseStep ACT_CONCISE_STEPS[] = {
    {ACT_CONCISE_CHILD_QUESTION, ACT_CONCISE_PLACE_TEXT, 2},
    {ACT_CONCISE_CHILD_FULL, ACT_CONCISE_PLACE_TEXT, 1},
    {ACT_CONCISE_CHILD_KEEP, ACT_CONCISE_PLACE_BUTTON, 2},
    {ACT_CONCISE_CHILD_CONCISE, ACT_CONCISE_PLACE_TEXT, 1},
    {ACT_CONCISE_CHILD_USE, ACT_CONCISE_PLACE_BUTTON, 0},
};

// The margins start as the whole client area and shrink from the top with each placement, so the
// order of the table is the order on screen.
void ActConciseLayout(uint32_t dialog, const FrameMsgLayout& layout) {
    const float f = FrameGetTextHeight(dialog);
    FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
    for (const ActConciseStep& step : ACT_CONCISE_STEPS) {
        if (const uint32_t child = FrameGetChild(dialog, step.code)) {
            // Texts fill the width at their measured height; buttons take
            // their measured size.
            const bool text = step.place == ACT_CONCISE_PLACE_TEXT;
            const FrameSize size =
                FrameMeasure(child, FrameSize{text ? layout.clientWidth : ACT_CONCISE_UNLIMITED, ACT_CONCISE_UNLIMITED});
            FrameMarginsParams params = {};
            // A text takes its width from the placement, so just its height is given (0x8); a
            // button gives both (0x1 | 0x8 = 0x9) and is centred at that size.
            params.inputMask = text ? ACT_CONCISE_GIVEN_HEIGHT : ACT_CONCISE_GIVEN_WIDTH | ACT_CONCISE_GIVEN_HEIGHT;
            params.width = size.width;
            params.height = size.height;
            FrameMarginsPlace(child, step.place, &margins, &params);
        }
        // The gap is taken even if the child is missing, which keeps the column in step with the
        // fixed 6 * f of the measuring.
        if (step.spaceAfter > 0)
            FrameMarginsAdvance(step.spaceAfter * f, FRAME_MARGINS_TOP, &margins);
    }
}

// A missing child measures 0 by 0 and so adds nothing to the total.
FrameSize ActConciseMeasureChild(uint32_t dialog, uint32_t code, float width) {
    const uint32_t child = FrameGetChild(dialog, code);
    return child ? FrameMeasure(child, FrameSize{width, ACT_CONCISE_UNLIMITED}) : FrameSize{0, 0};
}

// The width has to be settled before the texts are measured, because their wrapped height depends
// on it. It is the largest of 400 and the two button widths: buttons of 120 and 450 give 450,
// buttons of 120 and 200 give 400.
void ActConciseMeasure(uint32_t dialog, const FrameMsgMeasure& measure) {
    const float f = FrameGetTextHeight(dialog);
    const FrameSize use = ActConciseMeasureChild(dialog, ACT_CONCISE_CHILD_USE, ACT_CONCISE_UNLIMITED);
    const FrameSize keep = ActConciseMeasureChild(dialog, ACT_CONCISE_CHILD_KEEP, ACT_CONCISE_UNLIMITED);
    float w = ACT_CONCISE_MIN_WIDTH;
    w = use.width > w ? use.width : w;
    w = keep.width > w ? keep.width : w;
    // The texts are measured at w, so the dialog is never narrower than w.
    FrameSize total = {w, use.height + keep.height + 6 * f};
    for (uint32_t code : {ACT_CONCISE_CHILD_QUESTION, ACT_CONCISE_CHILD_FULL, ACT_CONCISE_CHILD_CONCISE}) {
        const FrameSize size = ActConciseMeasureChild(dialog, code, w);
        // A text that reports more than w still widens the dialog; its height is the one measured
        // at w.
        total.width = size.width > total.width ? size.width : total.width;
        total.height += size.height;
    }
    if (measure.size)
        *measure.size = total;
}

// Both preferences are written before the parent hears of the choice, so a parent that reads them
// in its handler finds the new values.
void ActConciseAnswer(uint32_t dialog, bool concise) {
    PrefSetFlag(ACT_CONCISE_PREF_FLAG_CONCISE, concise ? 1 : 0);
    PrefSetFlag(ACT_CONCISE_PREF_FLAG_OFFER, 0);
    FrameNotifyParent(dialog, concise ? ACT_CONCISE_NOTIFY_CONCISE : ACT_CONCISE_NOTIFY_FULL, nullptr, nullptr);
    // The parent may already have destroyed the dialog while handling the notice, so the frame is
    // checked before it is destroyed here.
    if (FrameIsValid(dialog) && !FrameIsDestroying(dialog))
        FrameDestroy(dialog);
}

}  // namespace

int ActDlgConciseSkillTextOfferProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t dialog = hdr->frameId;
    switch (hdr->msgId) {
    // The styles are added with OR, which keeps those already set; the message then goes on to the
    // default handling.
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->styles |= ACT_CONCISE_STYLES_ADDED;
        break;
    case FRAME_MSG_CREATE:
        ActConciseCreate(dialog);
        return 1;
    // The game's dialog procedure is put on top once the frame exists, after the children were
    // made in the create message.
    case FRAME_MSG_CREATED:
        FrameSubclass(dialog, UiCtlDlgProc, 0);
        break;
    case FRAME_MSG_LAYOUT:
        ActConciseLayout(dialog, *static_cast<const FrameMsgLayout*>(param));
        return 1;
    case FRAME_MSG_MEASURE:
        ActConciseMeasure(dialog, *static_cast<const FrameMsgMeasure*>(param));
        return 1;
    case FRAME_MSG_NOTIFY: {
        const auto& notify = *static_cast<const FrameMsgNotify*>(param);
        // Any other notice, including other kinds from the two buttons, is left to the default
        // procedure.
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED &&
            (notify.childCode == ACT_CONCISE_CHILD_USE || notify.childCode == ACT_CONCISE_CHILD_KEEP)) {
            ActConciseAnswer(dialog, notify.childCode == ACT_CONCISE_CHILD_USE);
            return 1;
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
