// The skill unlock page: account-wide skill unlocks for reward points. The
// player picks a profession; the server answers with the profession's
// unlocked and unlockable skills, which the skill list shows (unlocked ones
// desaturated and tagged); the selected skill's cost is shown and its unlock
// sent as a tagged selection.
#include "base/rtl/log.h"
#include "game/account/accountcli.h"
#include "engine/controls/ctl.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charcmd.h"
#include "game/char/charplayer.h"
#include "game/char/charsrv.h"
#include "game/const/constchar.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/vendor/vendor_int.h"

namespace {

constexpr uint32_t VN_SKILL_TEXT_UNLOCK = 1078;
constexpr uint32_t VN_SKILL_TEXT_EXIT = 967;
constexpr uint32_t VN_SKILL_TEXT_INTRO = 1079;
constexpr uint32_t VN_SKILL_TEXT_TITLE = 58902;
constexpr uint32_t VN_SKILL_STAT_POINTS = 11;
// The page registers for these two broadcasts by name, while the page procedure below handles them
// by the literal numbers. The two places have to stay equal.
constexpr uint32_t VN_SKILL_UI_ACCOUNT = 0x10000001;
constexpr uint32_t VN_SKILL_UI_STAT = 0x10000066;
constexpr uint32_t VN_SKILL_VIEW_MODE = 4;
// Entry flags of an unlocked skill: desaturated and tagged.
constexpr uint32_t VN_SKILL_FLAGS_UNLOCKED = SKILL_LIST_ENTRY_FLAG_DESATURATED | SKILL_LIST_ENTRY_FLAG_TAG_B;
// Skill flag of the skills that cost more and use the other prepaid unlock.
constexpr uint32_t VN_SKILL_FLAG_COSTLY = 0x4;
// The least height the skill list keeps before the summary gives way.
constexpr float VN_SKILL_LIST_MIN_HEIGHT = 250.0f;
constexpr float VN_SKILL_BUTTON_MIN_WIDTH = 100.0f;

// Profession per filter button, codes 8..17.
constexpr uint32_t VN_SKILL_BUTTON_PROFESSION[VN_UNLOCK_SKILL_BUTTONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9};

// Sends a message with a number packed into the pointer parameter and returns the answer. The
// value starts at 0, so a frame that does not answer reads as 0, which callers take as no.
uint32_t VnSkillQuery(uint32_t frameId, uint32_t msgId, uintptr_t param = 0) {
    uint32_t value = 0;
    FrameSendMessage(frameId, msgId, reinterpret_cast<void*>(param), &value);
    return value;
}

void VnSkillSend(uint32_t frameId, uint32_t msgId, uintptr_t value) {
    FrameSendMessage(frameId, msgId, reinterpret_cast<void*>(value), nullptr);
}

// The page keeps just the pending flag itself. Selection, cost and kind live in the child controls
// and are asked for when needed, so a handler that changes one of them has to call RefreshButton
// afterwards.
class VnUnlockSkillPage : public UiCtlInstance {
public:
    uint32_t flags = 0;  // VN_PAGE_FLAG_ISSUED: an unlock is out

    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void OnCreate(void* data) override;
    void OnNotify(void* data) override;
    void OnLayout(void* data) override;

    void SetTitle(uint32_t profession);
    void ShowCost(uint32_t kind, uint32_t cost);
    void Select(const SkillListEntry* entry);
    void RefreshButton() const;
    void Unlock();
    void Lists(const CharMsgTwoLists* lists);
    void Unlocked(uint32_t skillId);
    void ProfessionChecked(uint32_t button);
};

void VnUnlockSkillPage::OnCreate(void* data) {
    // The creation data points to a pointer to the tab description. No data gives no offer, and an
    // offer of another service is logged but the page is still built.
    const auto* offer = data ? *static_cast<const VendorTabDesc* const*>(data) : nullptr;
    if (offer && offer->kind != CHAR_TRANSACTION_UNLOCK_SKILL)
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: skill unlock page made for service %u", offer->kind);
    const uint32_t summary = FrameCreate(frameId, 0x1100, VN_UNLOCK_SKILL_CHILD_SUMMARY, VnAccountFeaturesSummaryProc,
                                         nullptr, L"Summary");
    FrameSubclass(summary, UiCtlHighlightProc, 8);
    FrameCreate(frameId, 0x20100, VN_UNLOCK_SKILL_CHILD_UNLOCK, UiCtlBtnProc,
                const_cast<CodedString*>(TextEncodeId(VN_SKILL_TEXT_UNLOCK)), L"BtnUnlock");
    FrameCreate(frameId, 0x20100, VN_UNLOCK_SKILL_CHILD_EXIT, UiCtlBtnProc,
                const_cast<CodedString*>(TextEncodeId(VN_SKILL_TEXT_EXIT)), L"BtnExit");
    const uint32_t list = FrameCreate(frameId, 0x100, VN_UNLOCK_SKILL_CHILD_LIST, GmCtlSkListProc, nullptr, L"Skills");
    VnSkillSend(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, CharCliAgentGetControlled());
    VnSkillSend(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, VN_SKILL_VIEW_MODE);
    FrameCreate(frameId, VN_REWARD_POINTS_STYLE_SHOW_POINTS_AVAIL | 0x100, VN_UNLOCK_SKILL_CHILD_POINTS,
                VnRewardPointsProc, nullptr, L"Points");
    // Same control as the points line above, told apart by its style. It starts hidden until
    // ShowCost gets a kind that has a cost.
    FrameCreate(frameId, VN_REWARD_POINTS_STYLE_WARN | 0x100 | FRAME_STYLE_HIDDEN, VN_UNLOCK_SKILL_CHILD_COST,
                VnRewardPointsProc, nullptr, L"Cost");
    FrameCreate(frameId, 0x100, VN_UNLOCK_SKILL_CHILD_INTRO, CtlTextMlProc,
                const_cast<CodedString*>(TextEncodeId(VN_SKILL_TEXT_INTRO)), L"TxtIntro");

    // The player's own profession starts checked (none when the player or
    // the profession is unknown).
    const CharInfo* info = CharCliPlayerGetInfo(MissionCliGetPlayerId());
    const uint32_t own = info ? info->word[5] : 0;
    // Runs from 9 down to 0. The test comes before the decrement, so the unsigned index ends the
    // loop without wrapping. The child code follows the index, so the order of creation does not
    // change which code a button has.
    for (uint32_t i = VN_UNLOCK_SKILL_BUTTONS; i-- > 0;) {
        // The button of index 9, the first one created, has the extra style bit 0x80000.
        const uint32_t styles = i == VN_UNLOCK_SKILL_BUTTONS - 1 ? 0xC0100u : 0x40100u;
        const uint32_t button = FrameCreate(frameId, styles, VN_UNLOCK_SKILL_CHILD_FIRST_BUTTON + i,
                                            VnProfessionButtonProc, nullptr, nullptr);
        // The value goes in before the check mark, because ProfessionChecked reads the profession
        // back from the button.
        VnSkillSend(button, VN_FILTER_MSG_SET_VALUE, VN_SKILL_BUTTON_PROFESSION[i]);
        if (VN_SKILL_BUTTON_PROFESSION[i] == own)
            VnSkillSend(button, CTL_BTN_MSG_SET_CHECKED, 1);
    }
    // An unknown profession leaves the title unset. A number out of range would fail the assertion
    // in SetTitle.
    if (own && own < CHAR_PROFESSIONS)
        SetTitle(own);

    // Each of these codes has its own case in the page procedure. A new broadcast needs both the
    // registration here and a case there.
    for (uint32_t code : {VN_SKILL_UI_ACCOUNT, VN_SKILL_UI_STAT, (uint32_t)CHAR_MSG_DIALOG_NOTICE,
                          (uint32_t)CHAR_MSG_LIST_BOTH, (uint32_t)CHAR_MSG_DIALOG_CLOSE, (uint32_t)VN_UI_SKILL_UNLOCKED})
        FrameRegisterBroadcast(frameId, code);
    // With nothing selected yet this leaves Unlock disabled.
    RefreshButton();
}

// Builds the title in two steps: the profession's name is encoded first, then put into the title
// text as a coded parameter. The name buffer has to live until the title is encoded.
void VnUnlockSkillPage::SetTitle(uint32_t profession) {
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    TextWordArray name;
    TextBufferEncodeId(&name, ConstCharGetProfessionName(profession));
    TextWordArray title;
    TextBufferEncode(&title, VN_SKILL_TEXT_TITLE, {{TEXT_PARAM_CODED1, name.Ptr()}});
    FrameSendMessage(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION,
                     const_cast<CodedString*>(title.Ptr()), nullptr);
}

// Passes the kind to the summary and the cost line, then shows or hides the cost. RefreshButton
// asks the cost line whether the player can pay, so callers set the cost first and refresh the
// button after it.
void VnUnlockSkillPage::ShowCost(uint32_t kind, uint32_t cost) {
    const uint32_t control = Child(VN_UNLOCK_SKILL_CHILD_COST);
    // Both controls get the kind even when it is none, so neither keeps the kind of the previous
    // selection.
    VnSkillSend(Child(VN_UNLOCK_SKILL_CHILD_SUMMARY), VN_FEATURES_SUMMARY_MSG_SET_KIND, kind);
    VnSkillSend(control, VN_REWARD_POINTS_MSG_SET_KIND, kind);
    if (kind == VN_UNLOCK_KIND_NONE) {
        FrameShow(control, 0);
        return;
    }
    VnSkillSend(control, VN_REWARD_POINTS_MSG_SET_COST, cost);
    FrameShow(control, 1);
    // The cost line's width follows its text.
    FrameInvalidateLayout(frameId);
}

// Turns a list entry into a kind and a cost. No entry, skill id 0, an id out of range and a
// desaturated entry, which is already unlocked, all end as no kind with the cost hidden.
void VnUnlockSkillPage::Select(const SkillListEntry* entry) {
    const SkillData* row = entry && entry->skillId && entry->skillId < CONST_SKILLS ? ConstSkillGet(entry->skillId)
                                                                                      : nullptr;
    if (!row || (entry->flags & SKILL_LIST_ENTRY_FLAG_DESATURATED)) {
        ShowCost(VN_UNLOCK_KIND_NONE, 0);
    } else {
        const bool costly = (row->flags & VN_SKILL_FLAG_COSTLY) != 0;
        ShowCost(costly ? VN_UNLOCK_KIND_SKILL_FLAGGED : VN_UNLOCK_KIND_SKILL,
                 costly ? VN_UNLOCK_SKILL_COST_FLAGGED : VN_UNLOCK_SKILL_COST);
    }
    // Has to follow ShowCost, since the button depends on the kind and cost just set.
    RefreshButton();
}

// Enables Unlock when no unlock is pending, the selected skill is still locked and the cost line
// says it can be paid. The selection is read from the list each time, so this can be called after
// any change.
void VnUnlockSkillPage::RefreshButton() const {
    // Zeroed first, so a list without a selection leaves skill id 0 and the button disabled.
    SkillListEntry selection = {};
    FrameSendMessage(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    const bool enable = !(flags & VN_PAGE_FLAG_ISSUED) && selection.skillId &&
                        !(selection.flags & SKILL_LIST_ENTRY_FLAG_DESATURATED) &&
                        VnSkillQuery(Child(VN_UNLOCK_SKILL_CHILD_COST), VN_REWARD_POINTS_MSG_CAN_PAY);
    FrameEnable(Child(VN_UNLOCK_SKILL_CHILD_UNLOCK), enable);
}

// Sends the unlock of the selected skill. Both assertions rely on RefreshButton, which keeps the
// button disabled while an unlock is pending or nothing is selected.
void VnUnlockSkillPage::Unlock() {
    ASSERT_TEXT(!(flags & VN_PAGE_FLAG_ISSUED), "!m_transactionPending");
    SkillListEntry selection = {};
    FrameSendMessage(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    ASSERT_TEXT(selection.skillId, "selection.skillId");
    // The list holds the ids it shows, so the id is turned back into the one the server knows
    // before it is packed. Id 100 goes out as 0x10000064.
    CharCliSendPreviewSelection(VnUnlockSkillRequest(VnUnlockSkillSendId(selection.skillId)));
    // Stays set until the server's answer reaches the page procedure, which hands these flags to
    // the result handler. Refreshing right after it blocks a second click.
    flags |= VN_PAGE_FLAG_ISSUED;
    RefreshButton();
}

// Fills the list from the server's answer, replacing what it held. Unlocked skills come first and
// differ from the unlockable ones by their entry flags alone.
void VnUnlockSkillPage::Lists(const CharMsgTwoLists* lists) {
    const uint32_t list = Child(VN_UNLOCK_SKILL_CHILD_LIST);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
    const struct {
        uint32_t count;
        const uint32_t* ids;
        uint32_t flags;
    } parts[] = {{lists->count0, lists->list0, VN_SKILL_FLAGS_UNLOCKED}, {lists->count1, lists->list1, 0}};
    for (const auto& part : parts) {
        // A count without ids would read through a null pointer. That part is skipped and the
        // other one is still shown.
        if (part.count && !part.ids) {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: skill unlock list of %u skills without its ids", part.count);
            continue;
        }
        for (uint32_t i = 0; i < part.count; ++i) {
            const uint32_t id = part.ids[i];
            // Id 0 and ids beyond the skill table are dropped one by one, so a bad id does not
            // cost the rest of the list.
            if (!id || id >= CONST_SKILLS) {
                LogMsgA(LOG_DIAGNOSTIC, "Vendor: skill %u of an unlock list is not a skill; left out", id);
                continue;
            }
            const SkillListEntry entry = {VnUnlockSkillShownId(id), part.flags};
            FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, const_cast<SkillListEntry*>(&entry), nullptr);
        }
    }
    RefreshButton();
}

// Marks a skill as unlocked in the list after the account reports it, without asking for a new
// list.
void VnUnlockSkillPage::Unlocked(uint32_t skillId) {
    if (!skillId || skillId >= CONST_SKILLS) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: unlocked skill %u is not a skill; ignored", skillId);
        return;
    }
    const uint32_t shown = VnUnlockSkillShownId(skillId);
    const uint32_t list = Child(VN_UNLOCK_SKILL_CHILD_LIST);
    // The list is keyed by shown ids. A count of 0 means the skill is not in the current list, for
    // example one of another profession, and adding it would put it where it does not belong.
    if (!VnSkillQuery(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, shown))
        return;
    // The entry is removed and added again with the unlocked flags, in that order, so the skill is
    // not listed twice.
    VnSkillSend(list, GM_CTL_SKILL_LIST_MSG_REMOVE, shown);
    const SkillListEntry entry = {shown, VN_SKILL_FLAGS_UNLOCKED};
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, const_cast<SkillListEntry*>(&entry), nullptr);
    SkillListEntry selection = {};
    // The swap can change the selection, so it is read again. Select then updates the cost and the
    // button, and treats skill id 0 as nothing selected.
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &selection);
    Select(&selection);
}

// Switches the page to another profession. The old skills and their cost go at once, so none of
// them can be chosen while the new list is on its way.
void VnUnlockSkillPage::ProfessionChecked(uint32_t button) {
    const uint32_t profession = VnSkillQuery(button, VN_FILTER_MSG_GET_VALUE);
    FrameSendMessage(Child(VN_UNLOCK_SKILL_CHILD_LIST), GM_CTL_SKILL_LIST_MSG_CLEAR, nullptr, nullptr);
    Select(nullptr);
    CharCliSendPreviewSelection(VnUnlockSkillListRequest(profession));
    SetTitle(profession);
}

void VnUnlockSkillPage::OnNotify(void* data) {
    // Children may still notify while the page is being destroyed, when the siblings the handlers
    // talk to can already be gone.
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    const uint32_t code = notify->childCode;
    if (code >= VN_UNLOCK_SKILL_CHILD_FIRST_BUTTON &&
        code < VN_UNLOCK_SKILL_CHILD_FIRST_BUTTON + VN_UNLOCK_SKILL_BUTTONS) {
        // Other notifications of these buttons are ignored, so the button that loses its check
        // mark does not ask for a list as well.
        if (notify->notifyId == CTL_BTN_NOTIFY_CHECKED)
            ProfessionChecked(notify->frameId);
        return;
    }
    switch (code) {
    case VN_UNLOCK_SKILL_CHILD_UNLOCK:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Unlock();
        break;
    case VN_UNLOCK_SKILL_CHILD_EXIT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
        break;
    case VN_UNLOCK_SKILL_CHILD_LIST:
        // The parameter is the selected entry. Select accepts null for no selection.
        if (notify->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
            Select(static_cast<const SkillListEntry*>(notify->param));
        break;
    default:
        break;
    }
}

// Places the children from both ends, with y growing upward. The top edge moves down and the
// bottom edge up, and the skill list takes what remains between them.
void VnUnlockSkillPage::OnLayout(void* data) {
    const auto& msg = *static_cast<const FrameMsgLayout*>(data);
    const float width = msg.clientWidth;
    const float line = FrameGetTextHeight(frameId);
    // From the top: the introduction, half a line, the points, 4, the
    // profession buttons, their height and 12.
    float top = msg.clientHeight;
    const uint32_t intro = Child(VN_UNLOCK_SKILL_CHILD_INTRO);
    const FrameSize introSize = FrameMeasure(intro, {width, 0});
    FrameSetRect(intro, {0, top - introSize.height}, {width, introSize.height});
    top -= introSize.height + line / 2;
    const uint32_t points = Child(VN_UNLOCK_SKILL_CHILD_POINTS);
    const FrameSize pointsSize = FrameMeasure(points, {width, 0});
    FrameSetRect(points, {0, top - pointsSize.height}, {pointsSize.width, pointsSize.height});
    top -= pointsSize.height + 4;
    float buttonHeight = 0;
    float x = 0;
    for (uint32_t i = 0; i < VN_UNLOCK_SKILL_BUTTONS; ++i) {
        const uint32_t button = Child(VN_UNLOCK_SKILL_CHILD_FIRST_BUTTON + i);
        const FrameSize size = FrameMeasure(button, {width, 0});
        FrameSetRect(button, {x, top - size.height}, size);
        x += size.width + 4;
        // The row is as high as its tallest button, so the list below does not overlap any of
        // them.
        buttonHeight = buttonHeight > size.height ? buttonHeight : size.height;
    }
    top -= buttonHeight + 12;

    // From the bottom: exit at the right, Unlock to its left, the cost
    // above them, then the summary.
    const uint32_t exit = Child(VN_UNLOCK_SKILL_CHILD_EXIT);
    const uint32_t unlock = Child(VN_UNLOCK_SKILL_CHILD_UNLOCK);
    FrameSize exitSize = FrameMeasure(exit, {width, 0});
    FrameSize unlockSize = FrameMeasure(unlock, {width, 0});
    // Labels narrower than 100 are widened. With a page 640 wide, a 60 wide exit starts at 540,
    // and an unlock of 120 to its left starts at 420.
    exitSize.width = exitSize.width < VN_SKILL_BUTTON_MIN_WIDTH ? VN_SKILL_BUTTON_MIN_WIDTH : exitSize.width;
    unlockSize.width = unlockSize.width < VN_SKILL_BUTTON_MIN_WIDTH ? VN_SKILL_BUTTON_MIN_WIDTH : unlockSize.width;
    FrameSetRect(exit, {width - exitSize.width, 0}, exitSize);
    FrameSetRect(unlock, {width - exitSize.width - unlockSize.width, 0}, unlockSize);
    float bottom = exitSize.height > unlockSize.height ? exitSize.height : unlockSize.height;
    const uint32_t cost = Child(VN_UNLOCK_SKILL_CHILD_COST);
    const FrameSize costSize = FrameMeasure(cost, {width, 0});
    FrameSetRect(cost, {width - costSize.width, bottom}, costSize);
    // Counted whether or not the cost is shown.
    bottom += costSize.height + 5;
    const uint32_t summary = Child(VN_UNLOCK_SKILL_CHILD_SUMMARY);
    const bool depleted = VnSkillQuery(summary, VN_FEATURES_SUMMARY_MSG_DEPLETED) != 0;
    bool showSummary = false;
    if (!depleted) {
        const FrameSize summarySize = FrameMeasure(summary, {width, 0});
        const float withSummary = bottom + summarySize.height + 2;
        // With top 400, bottom 60 and a summary 80 high, 400 - 142 leaves 258 and the summary
        // stays. With top 390 just 248 would be left, so it is hidden.
        if (top - withSummary >= VN_SKILL_LIST_MIN_HEIGHT) {
            FrameSetRect(summary, {0, bottom}, {width, summarySize.height});
            bottom = withSummary;
            showSummary = true;
        }
    }
    // Called on every layout, so the summary also comes back when the page grows or new prepaid
    // unlocks arrive.
    FrameShow(summary, showSummary);
    // On a very short page the two edges can cross; the height is then 0 instead of negative.
    const float listHeight = top > bottom ? top - bottom : 0;
    FrameSetRect(Child(VN_UNLOCK_SKILL_CHILD_LIST), {0, bottom}, {width, listHeight});
}

}  // namespace

// Maps a skill to its alternate for display. Ids that are out of range, have no valid alternate or
// are already the alternate come back unchanged.
uint32_t VnUnlockSkillShownId(uint32_t skillId) {
    const SkillData* row = skillId < CONST_SKILLS ? ConstSkillGet(skillId) : nullptr;
    if (row && row->altSkill < CONST_SKILLS && !(row->flags & SKILLFLAG_ALT_SKILL))
        return row->altSkill;
    return skillId;
}

// The reverse of VnUnlockSkillShownId: just a skill flagged as an alternate is mapped to its
// partner. If 100 and 200 are partners and 200 is the alternate, 100 is shown as 200 and sent as
// 100.
uint32_t VnUnlockSkillSendId(uint32_t skillId) {
    const SkillData* row = skillId < CONST_SKILLS ? ConstSkillGet(skillId) : nullptr;
    if (row && row->altSkill < CONST_SKILLS && (row->flags & SKILLFLAG_ALT_SKILL))
        return row->altSkill;
    return skillId;
}

// The profession goes into bits 16 to 23 below the tag 0x10, so profession 10 gives 0x100A0000.
uint32_t VnUnlockSkillListRequest(uint32_t profession) {
    return ((profession & 0xFF) | 0x1000) << 16;
}

// Same tag as the list request, but with the skill in the low 16 bits and no profession: skill
// 1234 gives 0x100004D2.
uint32_t VnUnlockSkillRequest(uint32_t skillId) {
    return (skillId & 0xFFFF) | 0x10000000;
}

int VnUnlockSkillPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_DIALOG_NOTICE:
    case CHAR_MSG_DIALOG_CLOSE: {
        auto* page = static_cast<VnUnlockSkillPage*>(UiCtlInstanceFromMsg(hdr));
        // The handler gets the address of the flags, so it can change the pending state itself.
        // The button is refreshed when it reports that the result was this page's.
        if (IVnPageResult(hdr->frameId, CHAR_TRANSACTION_UNLOCK_SKILL, &page->flags, hdr->msgId, param,
                          VN_UNLOCK_SKILL_CHILD_ERROR, VN_SOUND_UNLOCK))
            page->RefreshButton();
        return 0;
    }
    case CHAR_MSG_LIST_BOTH: {
        const auto* lists = static_cast<const CharMsgTwoLists*>(param);
        // The broadcast also carries lists of other services, which would otherwise replace the
        // skills shown here.
        if (lists && lists->value == CHAR_TRANSACTION_UNLOCK_SKILL)
            static_cast<VnUnlockSkillPage*>(UiCtlInstanceFromMsg(hdr))->Lists(lists);
        return 0;
    }
    case VN_UI_SKILL_UNLOCKED:
        if (const auto* unlocked = static_cast<const AccountIdPairMsg*>(param))
            static_cast<VnUnlockSkillPage*>(UiCtlInstanceFromMsg(hdr))->Unlocked(unlocked->id);
        return 0;
    case 0x10000001:
        // Whether the summary is shown is decided in OnLayout, so an account change asks for a new
        // layout.
        FrameInvalidateLayout(hdr->frameId);
        return 0;
    case 0x10000066:
        // The parameter is the number of the changed stat, not an address. Just the reward points
        // affect whether the skill can be paid.
        if ((uint32_t)(uintptr_t)param == VN_SKILL_STAT_POINTS)
            static_cast<VnUnlockSkillPage*>(UiCtlInstanceFromMsg(hdr))->RefreshButton();
        return 0;
    case VENDOR_MSG_REFRESH:
        return 1;
    default:
        break;
    }
    // Messages without a case above go to the shared instance code, which runs the class's own
    // handlers such as OnCreate, OnNotify and OnLayout.
    return UiCtlInstanceRun<VnUnlockSkillPage>(hdr, param, out);
}
