// The skill trainer page: the offered skills in the skill list, the ones
// the player has marked, the price of the next skill (a skill point and
// gold that rises with the skills bought) and the purchase. The result comes
// back as a skill entering the player's skill inventory.
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/chardata.h"
#include "game/char/charmsg.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/char/charsrv.h"
#include "game/const/constchar.h"
#include "game/const/constskill.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/vendor/vendor_int.h"
#include "game/ui/uierror.h"

namespace {

// Refresh takes earned points minus free points as the number of skills already bought. A
// CHAR_MSG_STAT broadcast redraws the page only when it names the free points.
constexpr uint32_t VN_LEARN_STAT_FREE_POINTS = 13;
constexpr uint32_t VN_LEARN_STAT_EARNED_POINTS = 14;
constexpr uint32_t VN_LEARN_MAP_FLAG_PVP = 0x40000;
constexpr uint32_t VN_LEARN_MAP_TYPE_PVP = 4;
// A skill id the server uses for no list entry.
constexpr uint32_t VN_LEARN_SKILL_IGNORED = 3;
constexpr uint32_t VN_LEARN_TEXT_ACCEPT = 1039;
constexpr uint32_t VN_LEARN_TEXT_COST = 1047;
constexpr uint32_t VN_LEARN_TEXT_TWO_PROFESSIONS = 58900;
constexpr uint32_t VN_LEARN_TEXT_ONE_PROFESSION = 58901;
constexpr uint32_t VN_LEARN_COST_COLOUR = 0xFFF0F0F0;

// Any copy in the inventory counts as owning the skill. Ask with the base id, as OnCreate does,
// not with the id shown in the list.
bool VnLearnOwnsSkill(uint32_t skill) {
    return CharCliSkillInventoryGetCopies(skill) != 0;
}

// The entry starts zeroed, so a list that writes nothing back gives skillId 0. Callers read that
// as no selection.
SkillListEntry VnLearnSelection(uint32_t list) {
    SkillListEntry entry = {};
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, nullptr, &entry);
    return entry;
}

// One purchase may be out at a time, and pendingSkill is the lock. Learn sets it, SkillGained
// clears it when that very skill arrives, and Failure clears it when the server refuses.
class VnLearnPage : public UiCtlInstance {
public:
    // Zero means nothing is out. It holds the base id without the request tag, because it is
    // compared with the bare id in CHAR_MSG_SKILL_COPY_ADDED.
    uint32_t pendingSkill = 0;  // m_transactionSkillId
    // Read once in OnCreate, so an entry replaced later in SkillGained is found under the same
    // shown id it was added with.
    bool pvp = false;

    void OnCreate(void* data) override;
    void OnNotify(void* data) override;
    uint32_t List() const { return FrameGetChild(frameId, VN_LEARN_CHILD_LIST); }
    void Refresh() const;
    void Learn();
    void SkillGained(uint32_t skill);
    void Failure();
};

// The create parameter is a pointer to a pointer to the tab's description. The children come
// first, then the list is filled, and Refresh runs after that because it reads the list and writes
// to the button and the cost text.
void VnLearnPage::OnCreate(void* data) {
    const auto* offer = data ? *static_cast<const VendorTabDesc* const*>(data) : nullptr;
    ASSERT_TEXT(offer, "createParam");
    ASSERT_TEXT(offer->kind == CHAR_TRANSACTION_LEARN_SKILL, "learn.service == CHAR_TRANSACTION_LEARN_SKILL");
    pvp = VnLearnIsPvp();
    FrameCreate(frameId, 0x220000, VN_LEARN_CHILD_ACCEPT, UiCtlBtnProc,
                const_cast<CodedString*>(TextEncodeId(VN_LEARN_TEXT_ACCEPT)), L"BtnAccept");
    FrameCreate(frameId, 0x220000, VN_LEARN_CHILD_CANCEL, UiCtlBtnProc, const_cast<CodedString*>(TextEncodeId(967)),
                L"BtnCancel");
    const uint32_t list = FrameCreate(frameId, 0, VN_LEARN_CHILD_LIST, GmCtlSkListProc, nullptr, L"ListStock");
    // The cast makes 0xFFFFFFFD: every flag bit set except 0x2.
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_FLAGS, reinterpret_cast<void*>((uintptr_t)(uint32_t)-3), nullptr);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT,
                     reinterpret_cast<void*>((uintptr_t)CharCliAgentGetControlled()), nullptr);
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, reinterpret_cast<void*>(uintptr_t{3}), nullptr);
    const uint32_t cost = FrameCreate(frameId, 0, VN_LEARN_CHILD_COST, CtlTextMlProc, nullptr, L"TxtCost");
    const uint32_t colour = VN_LEARN_COST_COLOUR;
    CtlTextMlSetTextColor(cost, &colour);
    FrameApplyForm(frameId, L"VnLearnSkill");

    // word[0] is the number of entries and word[1] the address of a flat array of pairs, skill id
    // first and then a flag word. Entry 2, for example, is read from words 4 and 5. A null address
    // leaves the list empty.
    const uint32_t count = (uint32_t)offer->word[0];
    const auto* pairs = reinterpret_cast<const uint32_t*>(offer->word[1]);
    for (uint32_t i = 0; pairs && i < count; ++i) {
        const uint32_t skill = pairs[2 * i];
        // The range is tested before IVnSkill is asked for the skill's row. A bad entry is logged
        // and skipped, and the rest of the offer still appears.
        if (!skill || skill >= CONST_SKILLS) {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: offered skill %u (entry %u) left out", skill, i);
            continue;
        }
        // The entry carries the id to show, which on a PvP map may be the alternate skill.
        // Ownership below is still asked for the offered id.
        SkillListEntry entry = {VnLearnShownSkill(skill, pvp), pairs[2 * i + 1] ? VN_LEARN_ENTRY_OFFER_FLAG : 0u};
        // A repeatable skill is not marked as owned here, however many copies the player has.
        if (!(IVnSkill(skill)->flags & SKILLFLAG_REPEATABLE) && VnLearnOwnsSkill(skill))
            entry.flags |= VN_LEARN_ENTRY_OWNED;
        FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
    }
    Refresh();

    // The title: the controlled character's professions.
    const uint32_t agent = CharCliAgentGetControlled();
    const uint32_t primary = ProfessionGetPrimary(agent);
    const uint32_t secondary = ProfessionGetSecondary(agent);
    // A primary profession out of range falls back to the name of profession 0, so the title has a
    // first part in either case.
    const uint32_t primaryName = ConstCharGetProfessionName(primary < CHAR_PROFESSIONS ? primary : 0);
    TextWordArray title, first, second;
    TextBufferEncodeId(&first, primaryName);
    // A secondary of 0 or out of range gives the title with one profession.
    if (secondary && secondary < CHAR_PROFESSIONS) {
        TextBufferEncodeId(&second, ConstCharGetProfessionName(secondary));
        TextBufferEncode(&title, VN_LEARN_TEXT_TWO_PROFESSIONS,
                         {{TEXT_PARAM_CODED1, first.Ptr()}, {TEXT_PARAM_CODED1 + 1, second.Ptr()}});
    } else {
        TextBufferEncode(&title, VN_LEARN_TEXT_ONE_PROFESSION, {{TEXT_PARAM_CODED1, first.Ptr()}});
    }
    FrameSendMessage(list, GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION, const_cast<CodedString*>(title.Ptr()), nullptr);

    IVnPageRegisterResults(frameId);
    // These feed VnLearnSkillProc: gold and stats redraw the page, a gained skill ends the
    // purchase, and a change of profession closes the page. They are registered last, when the
    // children their handlers need exist.
    for (uint32_t code : {(uint32_t)ITEM_UI_GOLD, (uint32_t)CHAR_MSG_STAT, (uint32_t)CHAR_MSG_SKILL_COPY_ADDED,
                          (uint32_t)CHAR_MSG_PROFESSION})
        FrameRegisterBroadcast(frameId, code);
}

// Works out the button and the price line afresh from the list, the stats and the gold. It stores
// nothing in the page, so it may be called after any change.
void VnLearnPage::Refresh() const {
    const SkillListEntry selection = VnLearnSelection(List());
    const uint32_t free = CharCliGetStat(VN_LEARN_STAT_FREE_POINTS);
    const uint32_t earned = CharCliGetStat(VN_LEARN_STAT_EARNED_POINTS);
    // With 12 points earned and 5 free, 7 skills count as bought. If free exceeds earned the count
    // is 0. A plain subtraction would wrap to a huge unsigned number.
    const uint32_t price = VnSkillPrice(earned > free ? earned - free : 0);
    // Accept needs all of these: a selected skill that is not greyed out, no purchase out, enough
    // gold and at least one free point.
    const bool enable = selection.skillId && !pendingSkill && !(selection.flags & SKILL_LIST_ENTRY_FLAG_DESATURATED) &&
                        ItemCliGetGold() >= price && free != 0;
    FrameEnable(FrameGetChild(frameId, VN_LEARN_CHILD_ACCEPT), enable);
    // The price depends on the points alone, not on the selected skill, so the line is also
    // written when nothing is selected.
    TextWordArray line, text;
    VnCostTextAppend(&line, price, 1, true);
    TextBufferEncode(&text, VN_LEARN_TEXT_COST, {{TEXT_PARAM_CODED1, line.Ptr()}});
    CtlTextMlSetCodedText(FrameGetChild(frameId, VN_LEARN_CHILD_COST), text.Ptr());
}

// Gold and points are not tested again here. Refresh has already held the button back on them.
void VnLearnPage::Learn() {
    if (pendingSkill) {
        LogMsgA(LOG_VERBOSE, "Vendor: skill purchase while one is out; nothing sent");
        return;
    }
    const SkillListEntry selection = VnLearnSelection(List());
    ASSERT_TEXT(selection.skillId, "selection.skillId");
    // The list holds shown ids, but the request and the later SkillGained message work with base
    // ids.
    const uint32_t skill = VnLearnBaseSkill(selection.skillId);
    // The tag goes only into the word sent. With the tag in pendingSkill, the gained skill would
    // never match it.
    CharCliSendPreviewSelection(skill | VN_LEARN_SKILL_TAG);
    pendingSkill = skill;
    // The button stays off until SkillGained or Failure clears pendingSkill and calls Refresh.
    FrameEnable(FrameGetChild(frameId, VN_LEARN_CHILD_ACCEPT), 0);
}

// Runs for every skill gained, bought here or not. The list entry and the pending purchase are
// therefore settled separately.
void VnLearnPage::SkillGained(uint32_t skill) {
    if (skill != VN_LEARN_SKILL_IGNORED && skill < CONST_SKILLS) {
        const uint32_t shown = VnLearnShownSkill(skill, pvp);
        uint32_t copies = 0;
        // The count stays 0 for a skill the list does not hold, so a skill from elsewhere adds no
        // row.
        FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_COPY_COUNT, reinterpret_cast<void*>((uintptr_t)shown), &copies);
        if (copies) {
            // The entry is taken out and added again to change its flags. The new one carries only
            // the owned flag, so the offer flag goes.
            FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_REMOVE, reinterpret_cast<void*>((uintptr_t)shown), nullptr);
            SkillListEntry entry = {shown, VN_LEARN_ENTRY_OWNED};
            FrameSendMessage(List(), GM_CTL_SKILL_LIST_MSG_ADD, &entry, nullptr);
        }
    }
    // The first test matters: without it an id of 0 would match an idle page and play the sound.
    if (pendingSkill && skill == pendingSkill) {
        // Cleared before Refresh, which keeps the button off while it is set.
        pendingSkill = 0;
        IVnPlaySound(VN_SOUND_BUY);
        Refresh();
    }
}

// Also runs when nothing was out. Any earlier error box goes, which frees its child code for the
// box VnLearnSkillProc creates next.
void VnLearnPage::Failure() {
    if (pendingSkill) {
        pendingSkill = 0;
        Refresh();
    }
    if (const uint32_t old = FrameGetChild(frameId, VN_LEARN_CHILD_ERROR))
        FrameDestroy(old);
}

void VnLearnPage::OnNotify(void* data) {
    // The list can still report a selection while the page is going away, and Refresh would then
    // work on children being destroyed.
    if (FrameIsDestroying(frameId))
        return;
    const auto* notify = static_cast<const FrameMsgNotify*>(data);
    switch (notify->childCode) {
    case VN_LEARN_CHILD_ACCEPT:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            Learn();
        break;
    case VN_LEARN_CHILD_CANCEL:
        if (notify->notifyId == CTL_BTN_NOTIFY_CLICKED)
            FrameNotifyParent(frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
        break;
    case VN_LEARN_CHILD_LIST:
        if (notify->notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION)
            Refresh();
        break;
    default:
        break;
    }
}

}  // namespace

// The count is of skills already bought, so 0 asks for the price of the first.
uint32_t VnSkillPrice(uint32_t boughtCount) {
    return CharDataSkillBuyCost(boughtCount);
}

// Either sign is enough: the map flag or the map type.
bool VnLearnIsPvp() {
    return (MissionCliGetMapFlags() & VN_LEARN_MAP_FLAG_PVP) || MissionCliGetMapType() == VN_LEARN_MAP_TYPE_PVP;
}

// Maps a base skill to its alternate on a PvP map and leaves other ids alone. Suppose skill 100
// names 200 as its alternate: 100 gives 200, and 200, which carries SKILLFLAG_ALT_SKILL, stays
// 200. Applying it twice is harmless.
uint32_t VnLearnShownSkill(uint32_t skill, bool pvp) {
    if (!pvp || skill >= CONST_SKILLS)
        return skill;
    const SkillData* row = IVnSkill(skill);
    return row->altSkill < CONST_SKILLS && !(row->flags & SKILLFLAG_ALT_SKILL) ? row->altSkill : skill;
}

// The way back from VnLearnShownSkill. It needs no PvP argument, since the row's own flag tells an
// alternate. In the same example 200 gives 100, and 100 stays 100.
uint32_t VnLearnBaseSkill(uint32_t skill) {
    if (skill >= CONST_SKILLS)
        return skill;
    const SkillData* row = IVnSkill(skill);
    return (row->flags & SKILLFLAG_ALT_SKILL) && row->altSkill < CONST_SKILLS ? row->altSkill : skill;
}

int VnLearnSkillProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case CHAR_MSG_DIALOG_NOTICE: {
        const auto* words = static_cast<const uint32_t*>(param);
        // Notices for other kinds of transaction reach this page too and must not release its
        // purchase.
        if (!words || words[0] != CHAR_TRANSACTION_LEARN_SKILL)
            return 0;
        auto* page = static_cast<VnLearnPage*>(UiCtlInstanceFromMsg(hdr));
        // Must come before the new box is created: it destroys the old one under the same child
        // code.
        page->Failure();
        // Shown even when nothing was out.
        UiErrorCreateDialog(hdr->frameId, VN_LEARN_CHILD_ERROR,
                            TextEncodeId(VnTransactionErrorText(CHAR_TRANSACTION_LEARN_SKILL, words[1])), false,
                            false);
        return 0;
    }
    case CHAR_MSG_SKILL_COPY_ADDED: {
        const auto* words = static_cast<const uint32_t*>(param);
        if (words)
            static_cast<VnLearnPage*>(UiCtlInstanceFromMsg(hdr))->SkillGained(words[0]);
        return 0;
    }
    case CHAR_MSG_STAT:
        // Here the parameter is the stat number itself, not a pointer to it.
        if ((uint32_t)(uintptr_t)param == VN_LEARN_STAT_FREE_POINTS)
            static_cast<VnLearnPage*>(UiCtlInstanceFromMsg(hdr))->Refresh();
        return 0;
    case ITEM_UI_GOLD:
        static_cast<VnLearnPage*>(UiCtlInstanceFromMsg(hdr))->Refresh();
        return 0;
    case CHAR_MSG_PROFESSION: {
        const auto* words = static_cast<const uint32_t*>(param);
        // Other characters' changes are ignored. For the player's own, the page closes, because
        // its title is built only in OnCreate.
        if (words && words[0] == CharCliAgentGetControlled())
            FrameNotifyParent(hdr->frameId, VENDOR_NOTIFY_CLOSE, nullptr, nullptr);
        return 0;
    }
    case CHAR_MSG_DIALOG_CLOSE:
        // The purchase's result is the skill itself.
        return 0;
    case VENDOR_MSG_REFRESH:
        return 1;
    default:
        break;
    }
    return UiCtlInstanceRun<VnLearnPage>(hdr, param, out);
}
