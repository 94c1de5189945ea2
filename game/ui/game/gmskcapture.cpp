// The skill capture dialog (gmskdialogs.h): the bosses that fell, the
// skills they offer in a skill list (those the player owns greyed and not
// selectable), and the capture button, which only a skill of an owned
// chapter enables.
#include <algorithm>
#include <cwchar>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charplayer.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmskdialogs.h"
#include "game/ui/game/skill.h"
#include "game/ui/uitip.h"

namespace {

constexpr uint32_t SKILL_CAPTURE_BUTTON_STYLES = 0x220000;
constexpr uint32_t SKILL_CAPTURE_TEXT_STYLES = 0x300;
constexpr uint32_t SKILL_CAPTURE_TEXT_STYLE_PROMPT = 8;
constexpr uint32_t SKILL_CAPTURE_TEXT_CAPTURE = 863;
constexpr uint32_t SKILL_CAPTURE_TEXT_CANCEL = 864;
constexpr uint32_t SKILL_CAPTURE_TEXT_PROMPT = 861;
constexpr uint32_t SKILL_CAPTURE_TEXT_TITLE_TWO = 868;
constexpr uint32_t SKILL_CAPTURE_TEXT_TITLE_ONE = 869;
// The mark of a skill the player already has. UpdateButton() tests the desaturated half of it, so
// an entry that carries it can't enable the capture button.
constexpr uint32_t SKILL_CAPTURE_LIST_OWNED = SKILL_LIST_ENTRY_FLAG_DESATURATED | SKILL_LIST_ENTRY_FLAG_TAG_A;
constexpr uint32_t SKILL_CAPTURE_LIST_FLAGS = 0;
constexpr uint32_t SKILL_CAPTURE_LIST_PREF_TYPE = 1;
// Both buttons are at least this wide, however short their translated text is.
constexpr float SKILL_CAPTURE_BUTTON_MIN = 120.0f;
constexpr float SKILL_CAPTURE_BOSS_INDENT = 20.0f;
// Used for both professions when there is no controlled agent. As they are then equal, Title()
// takes the text with one profession.
constexpr uint32_t SKILL_CAPTURE_NO_PROFESSION = 11;

// Profession 0 means none, and ids from CHAR_PROFESSIONS upwards are out of range; neither may be
// named as a second profession.
bool SkillCaptureProfessionIsReal(uint32_t profession) {
    return profession != 0 && profession < CHAR_PROFESSIONS;
}

// Keeps no state besides its frame: the selection and the ownership marks live in the skill list
// child and are read back from it when needed. OnCreate() builds the children from the offer, and
// UpdateButton() must run after each change to the list or its selection. The dialog ends by a
// choice, a cancel, a close or a broadcast that the capture is over.
class SkillCaptureDlg : public UiCtlInstance {
public:
    void OnCreate(void* data) override {
        // The creation data points to a pointer to the offer. A null at either level ends the
        // set-up before any child is made.
        const auto* const* create = static_cast<const SkillCaptureCreate* const*>(data);
        if (!create || !*create) {
            LogMsgA(LOG_WARNING, "DlgSkillCapture: no capture offer");
            return;
        }
        const SkillCaptureCreate& offer = **create;
        // An offer without bosses is only logged; the skills can still be chosen.
        if (!offer.bossCount)
            LogMsgA(LOG_WARNING, "DlgSkillCapture: the capture offer names no boss");

        Button(SKILL_CAPTURE_CHILD_CAPTURE, SKILL_CAPTURE_TEXT_CAPTURE);
        Button(SKILL_CAPTURE_CHILD_CANCEL, SKILL_CAPTURE_TEXT_CANCEL);
        const uint32_t bosses = FrameCreate(frameId, SKILL_CAPTURE_TEXT_STYLES, SKILL_CAPTURE_CHILD_BOSSES,
                                            CtlFrameListProc, nullptr, nullptr);
        // The count is not enough: a null array skips the loop even if the count is above 0. The
        // skills below are treated the same way.
        for (uint32_t i = 0; i < offer.bossCount && offer.bosses; ++i) {
            const CtlFrameListAdd add = {SKILL_CAPTURE_TEXT_STYLES, i, CtlTextMlProc, nullptr};
            uint32_t line = 0;
            // The list writes the frame of the new line into line. It starts at 0, so a line that
            // could not be added is skipped.
            FrameSendMessage(bosses, CTL_FRAMELIST_MSG_ADD, const_cast<CtlFrameListAdd*>(&add), &line);
            if (!line)
                continue;
            // A boss without a known name still gets a line, with the general text for an unknown
            // name.
            const CodedString* name = CharCliAgentGetName(offer.bosses[i]);
            CtlTextMlSetCodedText(line, name ? name : TextEncodeId(GM_SKILL_TEXT_UNKNOWN));
        }

        const uint32_t list = FrameCreate(frameId, 0, SKILL_CAPTURE_CHILD_LIST, GmCtlSkListProc, nullptr, nullptr);
        const uint32_t agent = CharCliAgentGetControlled();
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, Value(agent), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_FLAGS, Value(SKILL_CAPTURE_LIST_FLAGS), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, Value(SKILL_CAPTURE_LIST_PREF_TYPE), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION, const_cast<CodedString*>(Title(agent)),
                         nullptr);

        const uint32_t prompt =
            FrameCreate(frameId, SKILL_CAPTURE_TEXT_STYLES, SKILL_CAPTURE_CHILD_PROMPT, CtlTextMlProc, nullptr, nullptr);
        FrameSetTextStyle(prompt, SKILL_CAPTURE_TEXT_STYLE_PROMPT);
        CtlTextMlSetCodedText(prompt, TextEncodeId(SKILL_CAPTURE_TEXT_PROMPT));

        // Only entries that pass the range check are counted, so a bad id in the offer doesn't
        // sway the status text.
        uint32_t owned = 0;
        uint32_t offered = 0;
        for (uint32_t i = 0; i < offer.skillCount && offer.skills; ++i) {
            const uint32_t skill = offer.skills[i];
            // The check comes before the id is used for the inventory or the list. 0 is the empty
            // selection in this dialog, so it can't be offered as a skill.
            if (!skill || skill >= CONST_SKILLS) {
                LogMsgA(LOG_WARNING, "DlgSkillCapture: offered skill %u is no skill", skill);
                continue;
            }
            const bool have = CharCliSkillInventoryGetCopies(skill) != 0;
            const SkillListEntry entry = {skill, have ? SKILL_CAPTURE_LIST_OWNED : 0u};
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, const_cast<SkillListEntry*>(&entry), nullptr);
            ++offered;
            owned += have ? 1 : 0;
        }
        const uint32_t status =
            FrameCreate(frameId, SKILL_CAPTURE_TEXT_STYLES, SKILL_CAPTURE_CHILD_STATUS, CtlTextMlProc, nullptr, nullptr);
        // The empty case has to be tested first, since 0 owned of 0 offered would also count as
        // all owned. With three offered, three owned gives the all-owned text and two owned the
        // one that asks for a choice.
        const uint32_t statusText =
            !offered ? SKILL_CAPTURE_TEXT_NONE : owned == offered ? SKILL_CAPTURE_TEXT_ALL_OWNED : SKILL_CAPTURE_TEXT_CHOOSE;
        CtlTextMlSetCodedText(status, TextEncodeId(statusText));

        FrameRegisterBroadcast(frameId, CHAR_MSG_SKILL_COPY_ADDED);
        FrameRegisterBroadcast(frameId, SKILL_DIALOG_UI_CAPTURE_OVER);
        // Runs once the list is filled, so the button starts in the state that fits the list's
        // first selection.
        UpdateButton();
    }

    // Packs a number into the pointer-sized message parameter. The result is no address and must
    // not be dereferenced by the receiver.
    static void* Value(uint32_t value) { return reinterpret_cast<void*>(static_cast<uintptr_t>(value)); }

    // The code given here is the one OnNotify() later compares with childCode to tell the buttons
    // apart.
    void Button(uint32_t code, uint32_t text) {
        const uint32_t button = FrameCreate(frameId, SKILL_CAPTURE_BUTTON_STYLES, code, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(button, TextEncodeId(text));
    }

    const CodedString* Title(uint32_t agent) const {
        const uint32_t primary = agent ? ProfessionGetPrimary(agent) : SKILL_CAPTURE_NO_PROFESSION;
        const uint32_t secondary = agent ? ProfessionGetSecondary(agent) : SKILL_CAPTURE_NO_PROFESSION;
        // An out-of-range primary profession falls back to 0, so the name lookup stays within
        // range.
        const uint32_t primaryName =
            ConstCharGetProfessionName(primary < CHAR_PROFESSIONS ? primary : 0);
        // The second name appears only if it is a real profession other than the first: 3 with 0
        // or 3 with 3 gives the single title, 3 with 5 the double one.
        if (!SkillCaptureProfessionIsReal(secondary) || secondary == primary)
            return TextEncode(SKILL_CAPTURE_TEXT_TITLE_ONE, {{TEXT_PARAM_CODED1, TextEncodeId(primaryName)}});
        return TextEncode(SKILL_CAPTURE_TEXT_TITLE_TWO,
                          {{TEXT_PARAM_CODED1, TextEncodeId(primaryName)},
                           {TEXT_PARAM_CODED1 + 1, TextEncodeId(ConstCharGetProfessionName(secondary))}});
    }

    // The entry starts zeroed, so a list that writes nothing reads as skill 0, which callers take
    // as no selection.
    SkillListEntry Selection() const {
        SkillListEntry entry = {0, 0};
        FrameSendMessage(FrameGetChild(frameId, SKILL_CAPTURE_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION,
                         nullptr, &entry);
        return entry;
    }

    void UpdateButton() {
        const uint32_t button = FrameGetChild(frameId, SKILL_CAPTURE_CHILD_CAPTURE);
        const SkillListEntry entry = Selection();
        bool enabled = false;
        bool chapterMissing = false;
        // The range check stands before ConstSkillGet(). An owned skill leaves both flags false,
        // so the button is disabled without a tip.
        if (entry.skillId && entry.skillId < CONST_SKILLS && !(entry.flags & SKILL_LIST_ENTRY_FLAG_DESATURATED)) {
            const uint32_t chapter = ConstSkillGet(entry.skillId)->chapter;
            // Chapter 0 needs no ownership. Otherwise the chapter picks a bit of the mask: chapter
            // 3 tests 1 << 3 = 8, which is set in 0x0B but not in 0x03. The remainder keeps the
            // shift below 32, beyond which it would be undefined.
            chapterMissing = chapter && (MissionCliGetPvmChapterMask() & (1u << (chapter % 32))) == 0;
            enabled = !chapterMissing;
        }
        FrameEnable(button, enabled ? 1 : 0);
        if (chapterMissing) {
            const SkillData* data = ConstSkillGet(entry.skillId);
            const CodedString* tip =
                TextEncode(SKILL_CAPTURE_TEXT_CHAPTER_MISSING,
                           {{TEXT_PARAM_CODED1, TextEncodeId(data->nameText)},
                            {TEXT_PARAM_CODED1 + 1, TextEncodeId(ConstChapterGetName(data->chapter))}});
            // The size is in bytes and includes the terminator: a tip of 10 characters passes 11 *
            // sizeof(wchar_t).
            FrameSetTip(button, 0, UiTipProc, tip, static_cast<uint32_t>((wcslen(tip) + 1) * sizeof(wchar_t)));
        } else {
            // Takes away the tip of an earlier selection, which would otherwise go on naming a
            // skill no longer selected.
            FrameClearTip(button);
        }
    }

    // A change of the selection is handled first, because the check after it drops every
    // notification that isn't a click.
    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == SKILL_CAPTURE_CHILD_LIST && notify.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) {
            UpdateButton();
            return;
        }
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (notify.childCode == SKILL_CAPTURE_CHILD_CAPTURE) {
            const SkillListEntry entry = Selection();
            // UpdateButton() disables the button while nothing is selected, so a click with skill
            // 0 means that the button and the list are out of step.
            ASSERT_TEXT(entry.skillId, "selection.skillId");
            CharCliSkillCaptureChoose(entry.skillId);
            // Comes last: the selection is read through a child of this frame, so it must be
            // fetched and sent before the frame goes.
            FrameDestroy(frameId);
        } else if (notify.childCode == SKILL_CAPTURE_CHILD_CANCEL) {
            // Cancelling also answers the offer, with a call that names no skill.
            CharCliSkillCaptureConfirm();
            FrameDestroy(frameId);
        }
    }

    void OnQueryClose(void* out) override {
        (void)out;
        // Closing the window gives the same answer as the cancel button. out is left as the caller
        // set it.
        CharCliSkillCaptureConfirm();
    }

    void OnBroadcast(uint32_t msgId, const void* param) {
        if (msgId == SKILL_DIALOG_UI_CAPTURE_OVER) {
            // The capture has ended elsewhere, so the dialog goes without sending an answer.
            FrameDestroy(frameId);
            return;
        }
        const auto* words = static_cast<const uint32_t*>(param);
        if (msgId != CHAR_MSG_SKILL_COPY_ADDED || !words)
            return;
        const uint32_t list = FrameGetChild(frameId, SKILL_CAPTURE_CHILD_LIST);
        uint32_t listed = 0;
        // Copies of skills that are not on offer are ignored. Without this check they would be
        // added to the list below.
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, Value(words[0]), &listed);
        if (!listed)
            return;
        // The entry is removed and added again to change its flags; adding alone would list the
        // skill twice.
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_REMOVE, Value(words[0]), nullptr);
        const SkillListEntry entry = {words[0], SKILL_CAPTURE_LIST_OWNED};
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, const_cast<SkillListEntry*>(&entry), nullptr);
        // The replaced entry may have been the selected one, so the button has to be judged anew.
        UpdateButton();
    }

    // Skips a child that doesn't exist and raises negative sizes to 0: a dialog 10 wide leaves the
    // bosses 10 - 20 = -10, which becomes 0.
    void Place(uint32_t code, float x, float y, float width, float height) {
        const uint32_t child = FrameGetChild(frameId, code);
        if (child)
            FrameSetRect(child, {x, y}, {std::max(0.0f, width), std::max(0.0f, height)});
    }

    // y counts from the bottom: the buttons stand at 0, the texts are stacked down from the top,
    // and the list gets the rest. At 400 by 500 with a text height of 20, buttons 120 by 30,
    // status and prompt 20 each and bosses 40, top goes 480, 460, 440, 400, 380. The list then
    // fills 30 to 380, and the buttons start at x = 280 and 160.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float width = layout->clientWidth;
        const float height = layout->clientHeight;
        if (width <= 0 || height <= 0)
            return;
        const float h = FrameGetTextHeight(frameId);
        FrameSize cancel = FrameMeasure(FrameGetChild(frameId, SKILL_CAPTURE_CHILD_CANCEL), {0, 0});
        FrameSize capture = FrameMeasure(FrameGetChild(frameId, SKILL_CAPTURE_CHILD_CAPTURE), {0, 0});
        cancel.width = std::max(cancel.width, SKILL_CAPTURE_BUTTON_MIN);
        capture.width = std::max(capture.width, SKILL_CAPTURE_BUTTON_MIN);
        Place(SKILL_CAPTURE_CHILD_CANCEL, width - cancel.width, 0, cancel.width, cancel.height);
        Place(SKILL_CAPTURE_CHILD_CAPTURE, width - cancel.width - capture.width, 0, capture.width, capture.height);
        const float bottom = std::max(cancel.height, capture.height);
        float top = height;
        // Each text is measured with the width it will get, because its height may depend on where
        // its lines break.
        const FrameSize status = FrameMeasure(FrameGetChild(frameId, SKILL_CAPTURE_CHILD_STATUS), {width, 0});
        top -= status.height;
        Place(SKILL_CAPTURE_CHILD_STATUS, 0, top, width, status.height);
        top -= h;
        const FrameSize prompt = FrameMeasure(FrameGetChild(frameId, SKILL_CAPTURE_CHILD_PROMPT), {width, 0});
        top -= prompt.height;
        Place(SKILL_CAPTURE_CHILD_PROMPT, 0, top, width, prompt.height);
        const FrameSize bosses =
            FrameMeasure(FrameGetChild(frameId, SKILL_CAPTURE_CHILD_BOSSES), {width - SKILL_CAPTURE_BOSS_INDENT, 0});
        top -= bosses.height;
        Place(SKILL_CAPTURE_CHILD_BOSSES, SKILL_CAPTURE_BOSS_INDENT, top, width - SKILL_CAPTURE_BOSS_INDENT,
              bosses.height);
        top -= h;
        // In a low dialog top can fall below bottom; Place() then gives the list a height of 0.
        Place(SKILL_CAPTURE_CHILD_LIST, 0, bottom, width, top - bottom);
    }
};

}  // namespace

// Messages from FRAME_MSG_EX upwards go to OnBroadcast() once the instance behind hdr->param
// exists; before that, and for all lower messages, UiCtlInstanceRun() handles them. The broadcast
// may destroy the frame, so nothing touches the instance after the call.
int DlgSkillCaptureProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        static_cast<SkillCaptureDlg*>(UiCtlInstanceFromMsg(hdr))->OnBroadcast(hdr->msgId, param);
        return 1;
    }
    return UiCtlInstanceRun<SkillCaptureDlg>(hdr, param, out);
}
