// The skill tome dialog (gmskdialogs.h): the account's unlocked skills of
// the tome's profession and elite kind, those the player owns greyed, and
// the learn button that spends the tome on the selected skill.
#include <algorithm>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"
#include "game/char/charcli.h"
#include "game/char/charskill.h"
#include "game/const/constchar.h"
#include "game/const/constskill.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/gmskdialogs.h"

namespace {

constexpr uint32_t SKILL_TOME_BUTTON_STYLES = 0x20100;
constexpr uint32_t SKILL_TOME_TEXT_STYLES = 0x300;
constexpr uint32_t SKILL_TOME_TEXT_LEARN = 58763;
constexpr uint32_t SKILL_TOME_TEXT_CANCEL = 24;
constexpr uint32_t SKILL_TOME_TEXT_TITLE = 58899;
constexpr uint32_t SKILL_TOME_TEXT_TITLE_ELITE = 58898;
constexpr uint32_t SKILL_TOME_TEXT_PROMPT = 58764;
constexpr uint32_t SKILL_TOME_LIST_FLAGS = 0;
constexpr uint32_t SKILL_TOME_LIST_PREF_TYPE = 2;
// The two flags do different jobs: one greys the entry in the list, the other is the mark
// UpdateButton reads to refuse learning. An owned skill needs both.
constexpr uint32_t SKILL_TOME_OWNED = SKILL_LIST_ENTRY_FLAG_DESATURATED | SKILL_LIST_ENTRY_FLAG_TAG_A;
constexpr float SKILL_TOME_BUTTON_MIN = 100.0f;

// Broadcasts after which the list is rebuilt. OnBroadcast calls Fill for whatever it does not
// handle by name, so a message added here needs no case of its own.
const uint32_t s_skillTomeRefills[] = {CHAR_MSG_SKILL_COPY_ADDED, CHAR_MSG_SKILLS_OWNED, CHAR_MSG_SKILL_COPY_REMOVED,
                                       SKILL_DIALOG_UI_HERO_SKILL_ADDED, SKILL_DIALOG_UI_HERO_SKILLS};

void* SkillTomeValue(uint32_t value) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

// The dialog keeps no copy of the list or of the selection; both live in the list control and are
// asked for through Selection. Fill rebuilds the list from the account and character data and ends
// in UpdateButton, so the learn button follows each rebuild as well as each selection change.
class SkillTomeDlg : public UiCtlInstance {
public:
    // The item the learn button spends, and the one whose removal closes the dialog. A value of 0
    // is logged, but the dialog still opens.
    uint32_t tomeItemId = 0;
    // Below CHAR_PROFESSIONS once OnCreate has run. Fill matches skills against it, and
    // OnBroadcast compares it with the agent's professions.
    uint32_t profession = 0;
    bool elite = false;

    void OnCreate(void* data) override {
        const auto* const* create = static_cast<const SkillTomeCreate* const*>(data);
        if (create && *create) {
            tomeItemId = (*create)->tomeItemId;
            profession = (*create)->profession;
            elite = (*create)->elite != 0;
        }
        if (!tomeItemId)
            LogMsgA(LOG_WARNING, "SkillTomeDlg: no tome item");
        // Corrected before the first use, since the value goes into the profession name lookup for
        // the title and into the filter of Fill.
        if (profession >= CHAR_PROFESSIONS) {
            LogMsgA(LOG_WARNING, "SkillTomeDlg: tome profession %u is no profession", profession);
            profession = 0;
        }
        Button(SKILL_TOME_CHILD_LEARN, SKILL_TOME_TEXT_LEARN);
        Button(SKILL_TOME_CHILD_CANCEL, SKILL_TOME_TEXT_CANCEL);
        const uint32_t list = FrameCreate(frameId, 0, SKILL_TOME_CHILD_LIST, GmCtlSkListProc, nullptr, nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, SkillTomeValue(CharCliAgentGetControlled()), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_FLAGS, SkillTomeValue(SKILL_TOME_LIST_FLAGS), nullptr);
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, SkillTomeValue(SKILL_TOME_LIST_PREF_TYPE), nullptr);
        // The elite title is a fixed text, while the ordinary one takes the profession's name as a
        // nested coded string.
        const CodedString* title =
            elite ? TextEncodeId(SKILL_TOME_TEXT_TITLE_ELITE)
                  : TextEncode(SKILL_TOME_TEXT_TITLE,
                               {{TEXT_PARAM_CODED1, TextEncodeId(ConstCharGetProfessionName(profession))}});
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION, const_cast<CodedString*>(title), nullptr);
        const uint32_t text =
            FrameCreate(frameId, SKILL_TOME_TEXT_STYLES, SKILL_TOME_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
        CtlTextMlSetCodedText(text, TextEncodeId(SKILL_TOME_TEXT_PROMPT));
        // Fill needs the list and, through UpdateButton, the learn button, so both are created
        // above it. The broadcasts are registered after this first fill.
        Fill();
        for (uint32_t msgId : s_skillTomeRefills)
            FrameRegisterBroadcast(frameId, msgId);
        FrameRegisterBroadcast(frameId, SKILL_DIALOG_UI_PROFESSIONS);
        FrameRegisterBroadcast(frameId, SKILL_DIALOG_UI_ITEM_REMOVED);
    }

    void Button(uint32_t code, uint32_t text) {
        const uint32_t button = FrameCreate(frameId, SKILL_TOME_BUTTON_STYLES, code, UiCtlBtnProc, nullptr, nullptr);
        CtlBtnSetCodedText(button, TextEncodeId(text));
    }

    // Asks the list each time instead of caching. The entry starts as zeros, so skillId 0 means
    // nothing is selected; the flags come along and tell whether the selected skill is owned.
    SkillListEntry Selection() const {
        SkillListEntry entry = {0, 0};
        FrameSendMessage(FrameGetChild(frameId, SKILL_TOME_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr,
                         &entry);
        return entry;
    }

    // Every unlocked skill of the tome's profession and elite kind in an
    // owned chapter. The list keeps its selection where it can.
    void Fill() {
        const uint32_t list = FrameGetChild(frameId, SKILL_TOME_CHILD_LIST);
        // Has to be read before the list is cleared, so that the selection can be restored at the
        // end.
        const SkillListEntry selected = Selection();
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
        uint32_t words = 0;
        const uint32_t* unlocked = AccountCliUnlockGetSkills(&words);
        // Without the unlock data the loop is skipped and the list stays empty. A later refill
        // broadcast tries again.
        if (!unlocked)
            LogMsgA(LOG_WARNING, "SkillTomeDlg: the account's unlocked skills have not arrived");
        const uint32_t chapters = MissionCliGetPvmChapterMask();
        // Each word holds 32 skills, so 2 words cover ids 0 to 63. The cap at CONST_SKILLS keeps
        // surplus bits from reaching ConstSkillGet. The loop starts at 1 because 0 means no skill.
        const uint32_t limit = std::min<uint32_t>(words * 32, CONST_SKILLS);
        for (uint32_t skill = 1; unlocked && skill < limit; ++skill) {
            // Bit skill % 32 of word skill / 32: skill 37 is bit 5 of word 1.
            if (!(unlocked[skill / 32] & (1u << (skill % 32))))
                continue;
            const SkillData* data = ConstSkillGet(skill);
            // Profession and elite kind must both match exactly. A skill with chapter 0 needs no
            // chapter; one with chapter 3 needs bit 3 (0x8) of the mask.
            if (data->profession != profession || ((data->flags & SKILLFLAG_ELITE) != 0) != elite ||
                (data->chapter && !(chapters & (1u << (data->chapter % 32)))))
                continue;
            // Owned skills stay in the list, but with the flags that grey them and block the learn
            // button.
            const SkillListEntry entry = {skill, CharCliSkillInventoryGetCopies(skill) ? SKILL_TOME_OWNED : 0u};
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, const_cast<SkillListEntry*>(&entry), nullptr);
        }
        // The skill may have dropped out of the list or become owned in the meantime. UpdateButton
        // therefore runs after the restore and judges the entry as it is now.
        if (selected.skillId)
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SELECT_SKILL, SkillTomeValue(selected.skillId), nullptr);
        UpdateButton();
    }

    // Learning needs a selected skill without the owned tag. With skill 0, or with the flags of
    // SKILL_TOME_OWNED, the button is disabled.
    void UpdateButton() {
        const SkillListEntry entry = Selection();
        const bool enabled = entry.skillId && !(entry.flags & SKILL_LIST_ENTRY_FLAG_TAG_A);
        FrameEnable(FrameGetChild(frameId, SKILL_TOME_CHILD_LEARN), enabled ? 1 : 0);
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        if (notify.childCode == SKILL_TOME_CHILD_LIST && notify.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) {
            UpdateButton();
            return;
        }
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        if (notify.childCode == SKILL_TOME_CHILD_LEARN) {
            // The selection is read again at the click. UpdateButton keeps the button disabled
            // while nothing is selected, and the assertion relies on that. The dialog goes away
            // right after the request, without waiting for a result.
            const SkillListEntry entry = Selection();
            ASSERT_TEXT(entry.skillId, "selection.skillId");
            ItemCliUseSkillTome(tomeItemId, entry.skillId);
            FrameDestroy(frameId);
        } else if (notify.childCode == SKILL_TOME_CHILD_CANCEL) {
            FrameDestroy(frameId);
        }
    }

    // Called by SkillTomeProc for extended messages. Two of them can close the dialog; the others
    // rebuild the list. The layout of the parameter words depends on the message, so they are read
    // only inside the matching branch.
    void OnBroadcast(uint32_t msgId, const void* param) {
        const auto* words = static_cast<const uint32_t*>(param);
        if (msgId == SKILL_DIALOG_UI_PROFESSIONS) {
            // Word 0 is the agent, words 1 and 2 its two professions. The dialog closes only if
            // neither fits: a tome of profession 3 stays open for an agent with 3 and 5, and
            // closes for 2 and 5.
            if (words && words[0] && words[0] == CharCliAgentGetControlled() && words[1] != profession &&
                words[2] != profession)
                FrameDestroy(frameId);
            return;
        }
        if (msgId == SKILL_DIALOG_UI_ITEM_REMOVED) {
            // Word 1 is the removed item. Once the tome is gone there is nothing left to spend.
            if (words && words[1] == tomeItemId)
                FrameDestroy(frameId);
            return;
        }
        Fill();
    }

    // Skips a child that does not exist and raises negative sizes to 0, so OnLayout can subtract
    // without checking for a window that is too small.
    void Place(uint32_t code, float x, float y, float width, float height) {
        const uint32_t child = FrameGetChild(frameId, code);
        if (child)
            FrameSetRect(child, {x, y}, {std::max(0.0f, width), std::max(0.0f, height)});
    }

    // Stacks from the bottom up, with y growing upwards: the buttons at 0, the list above them,
    // and the prompt at the top. The list takes whatever height remains.
    void OnLayout(void* data) override {
        const auto* layout = static_cast<const FrameMsgLayout*>(data);
        const float width = layout->clientWidth;
        const float height = layout->clientHeight;
        const float h = FrameGetTextHeight(frameId);
        FrameSize cancel = FrameMeasure(FrameGetChild(frameId, SKILL_TOME_CHILD_CANCEL), {0, 0});
        FrameSize learn = FrameMeasure(FrameGetChild(frameId, SKILL_TOME_CHILD_LEARN), {0, 0});
        cancel.width = std::max(cancel.width, SKILL_TOME_BUTTON_MIN);
        learn.width = std::max(learn.width, SKILL_TOME_BUTTON_MIN);
        // Cancel sits flush right with learn directly to its left. With a width of 500 and both
        // buttons at 100, cancel starts at 400 and learn at 300.
        Place(SKILL_TOME_CHILD_CANCEL, width - cancel.width, 0, cancel.width, cancel.height);
        Place(SKILL_TOME_CHILD_LEARN, width - cancel.width - learn.width, 0, learn.width, learn.height);
        const float bottom = std::max(cancel.height, learn.height) + h / 2;
        const FrameSize text = FrameMeasure(FrameGetChild(frameId, SKILL_TOME_CHILD_TEXT), {width, 0});
        Place(SKILL_TOME_CHILD_TEXT, 0, height - text.height, width, text.height);
        // With height 400, text height 40, line height 20 and buttons 30 high, bottom is 30 + 10 =
        // 40 and top is 400 - 40 - 10 = 350, so the list is 310 high. In a very low window the
        // difference turns negative and Place makes it 0.
        const float top = height - text.height - h / 2;
        Place(SKILL_TOME_CHILD_LIST, 0, bottom, width, top - bottom);
    }
};

}  // namespace

int SkillTomeProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Needs a stored instance, since OnBroadcast works on the object; before creation these
    // messages go to UiCtlInstanceRun like the rest. With an instance, every id from FRAME_MSG_EX
    // up ends here.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->param && *hdr->param) {
        static_cast<SkillTomeDlg*>(UiCtlInstanceFromMsg(hdr))->OnBroadcast(hdr->msgId, param);
        return 1;
    }
    return UiCtlInstanceRun<SkillTomeDlg>(hdr, param, out);
}
