// The skill card: children per skill, texts per agent, flags and
// preferences, and the drag of its skill.
#include "game/ui/game/controls/gmctlskcard.h"

#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/char/charattrib.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/controls/gmctlskstat.h"
#include "game/ui/game/gmskbar.h"
#include "game/ui/game/skill.h"

namespace {

// UI broadcasts the card follows: a title's rank ({title id} as a value)
// and a flag preference ({pref, value}).
constexpr uint32_t GM_CTL_SKCARD_MSG_TITLE = 0x10000065;
constexpr uint32_t GM_CTL_SKCARD_MSG_PREF_FLAG = 0x1000013F;
// The broadcast carries any flag preference, so the handler compares against this number before it
// rebuilds the texts.
constexpr uint32_t GM_CTL_SKCARD_PREF_CONCISE = 50;
constexpr uint32_t GM_CTL_SKCARD_DESCRIPTION_STYLES = 0x20000;
constexpr uint32_t GM_CTL_SKCARD_TAG_STYLES = 0x88000;
constexpr uint32_t GM_CTL_SKCARD_NAME_STYLES = 0x80000;
constexpr int32_t GM_CTL_SKCARD_TAG_TEXT_STYLE = 2;
constexpr int32_t GM_CTL_SKCARD_NAME_TEXT_STYLE = 8;
constexpr float GM_CTL_SKCARD_DRAG_SIDE = 56.0f;
// Compared for equality with a row's value3Base, not tested as a bit: only a row holding exactly
// this value gets the upkeep statistic.
constexpr uint32_t GM_CTL_SKCARD_UPKEEP = 0x20000;

// Laid over the broadcast's parameter, so the two words must keep this order; the card reads pref
// alone.
struct GmCtlSkCardPrefMsg {
    uint32_t pref;
    uint32_t value;
};

// The state of one card, owned by its frame: allocated on FRAME_MSG_CREATE, freed on
// FRAME_MSG_DESTROY. A skillId or agentId of 0 means none.
struct SkillCard {
    uint32_t frameId;
    uint32_t skillId;
    uint32_t flags;
    uint32_t agentId;
};

// The statistics' child codes, control names and types.
struct GmCtlSkCardStat {
    uint32_t code;
    const wchar_t* name;
};
// GmCtlSkCardSetSkill picks these rows by literal index 0 to 3, so their order is fixed. The names
// do not follow the child codes: child 4 is SkillStat1.
constexpr GmCtlSkCardStat s_gmCtlSkCardStats[] = {
    {GM_CTL_SKILL_CARD_CHILD_COST, L"SkillStat2"},
    {GM_CTL_SKILL_CARD_CHILD_ACTIVATION, L"SkillStat3"},
    {GM_CTL_SKILL_CARD_CHILD_RECHARGE, L"SkillStat4"},
    {GM_CTL_SKILL_CARD_CHILD_UPKEEP, L"SkillStat1"},
};

// Rebuilds description, name and tag from the stored state alone, so a caller must store its
// change in the card first. The text children must already exist.
void GmCtlSkCardUpdateText(const SkillCard& card) {
    const uint32_t id = card.frameId;
    const SkillData* data = card.skillId ? ConstSkillGet(card.skillId) : nullptr;
    const CodedString* description = TextEncodeId(GM_CTL_SKILL_CARD_TEXT_NONE);
    // A skill with an agent shows the numbers at that agent's rank, a skill alone the range over
    // the ranks, and no skill the placeholder text set above.
    if (data && card.agentId)
        description = GmSkillGetDescriptionAtRank(card.skillId, GmSkillGetAgentRank(card.skillId, card.agentId));
    else if (data)
        description = GmSkillGetDescriptionRange(card.skillId);
    CtlTextMlSetCodedText(FrameGetChild(id, GM_CTL_SKILL_CARD_CHILD_DESCRIPTION), description);
    CtlTextSetCodedText(FrameGetChild(id, GM_CTL_SKILL_CARD_CHILD_NAME),
                        TextEncodeId(data ? data->nameText : GM_CTL_SKILL_CARD_TEXT_NONE));
    // Tag A is tested first, so flags 6 give text 903, flags 4 give 904, and flags 1 leave the tag
    // at 0, which hides it.
    uint32_t tag = 0;
    if (card.flags & GM_CTL_SKILL_CARD_FLAG_TAG_A)
        tag = GM_CTL_SKILL_CARD_TEXT_TAG_A;
    else if (card.flags & GM_CTL_SKILL_CARD_FLAG_TAG_B)
        tag = GM_CTL_SKILL_CARD_TEXT_TAG_B;
    const uint32_t tagFrame = FrameGetChild(id, GM_CTL_SKILL_CARD_CHILD_TAG);
    // Visibility and form change together: each form lays the card out for one of the two states,
    // so switching only one would leave the layout disagreeing with the tag.
    if (tag) {
        CtlTextSetCodedText(tagFrame, TextEncodeId(tag));
        FrameShow(tagFrame, 1);
        FrameApplyForm(id, GM_CTL_SKILL_CARD_FORM_TAG);
    } else {
        FrameShow(tagFrame, 0);
        FrameApplyForm(id, GM_CTL_SKILL_CARD_FORM_NO_TAG);
    }
}

// The creation record is a local, so the pointer handed to the statistic is good only until
// FrameCreate returns.
void GmCtlSkCardAddStat(const SkillCard& card, const GmCtlSkCardStat& stat, uint32_t type) {
    const GmCtlSkStatCreate create = {card.skillId, type};
    FrameCreate(card.frameId, 0, stat.code, GmCtlSkStatProc, const_cast<GmCtlSkStatCreate*>(&create), stat.name);
}

void GmCtlSkCardSetSkill(SkillCard* card, uint32_t skillId) {
    // Setting the same skill again does nothing, which also keeps the description's scroll
    // position.
    if (card->skillId == skillId)
        return;
    card->skillId = skillId;
    const uint32_t id = card->frameId;
    const uint32_t image = FrameGetChild(id, GM_CTL_SKILL_CARD_CHILD_IMAGE);
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, reinterpret_cast<void*>(uintptr_t{skillId}), nullptr);
    // Usability is asked only here, so the image keeps this mark until a different skill is set.
    FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE,
                     reinterpret_cast<void*>(uintptr_t{!GmSkillIsUsableHere(skillId)}), nullptr);
    // The old statistics go first because the new ones reuse their child codes. Counting down in
    // unsigned arithmetic ends properly only because the lowest code is 1; with 0 the condition
    // would hold forever.
    for (uint32_t code = GM_CTL_SKILL_CARD_CHILD_UPKEEP; code >= GM_CTL_SKILL_CARD_CHILD_COST; --code) {
        if (const uint32_t child = FrameGetChild(id, code))
            FrameDestroy(child);
    }
    if (skillId) {
        const SkillData& skillData = *ConstSkillGet(skillId);
        const int32_t energyCost = *ConstSkillGetEnergy(skillData.energyIndex);
        // Energy and adrenaline share child 1, so a row may have one of them at most.
        ASSERT_TEXT(!(energyCost && skillData.adrenaline), "!(energyCost && skillData.adrenaline)");
        if (energyCost)
            GmCtlSkCardAddStat(*card, s_gmCtlSkCardStats[0], GM_CTL_SKILL_STAT_ENERGY);
        else if (skillData.adrenaline)
            GmCtlSkCardAddStat(*card, s_gmCtlSkCardStats[0], GM_CTL_SKILL_STAT_ADRENALINE);
        if (skillData.activation != 0.0f)
            GmCtlSkCardAddStat(*card, s_gmCtlSkCardStats[1], GM_CTL_SKILL_STAT_ACTIVATION);
        // Besides 0, a recharge of INT32_MAX also means there is no number to show.
        if (skillData.recharge != 0 && skillData.recharge != static_cast<uint32_t>(INT32_MAX))
            GmCtlSkCardAddStat(*card, s_gmCtlSkCardStats[2], GM_CTL_SKILL_STAT_RECHARGE);
        const bool hasEnergyUpkeep = skillData.value3Base == GM_CTL_SKCARD_UPKEEP;
        ASSERT_TEXT(!(hasEnergyUpkeep && skillData.healthSacrifice), "!(hasEnergyUpkeep && skillData.healthSacrifice)");
        // Child 4 has room for one of three values and the first match wins: upkeep, then
        // sacrifice, then extra cost. The extra cost needs both a non-zero amount and its flag in
        // the row.
        if (hasEnergyUpkeep)
            GmCtlSkCardAddStat(*card, s_gmCtlSkCardStats[3], GM_CTL_SKILL_STAT_UPKEEP);
        else if (skillData.healthSacrifice)
            GmCtlSkCardAddStat(*card, s_gmCtlSkCardStats[3], GM_CTL_SKILL_STAT_SACRIFICE);
        else if (skillData.extraCost && (skillData.flags & SKILLFLAG_EXTRA_COST))
            GmCtlSkCardAddStat(*card, s_gmCtlSkCardStats[3], GM_CTL_SKILL_STAT_EXTRA_COST);
    }
    GmCtlSkCardUpdateText(*card);
    // Done after the new text is in, so that the description opens at its top and not where the
    // last one was scrolled to.
    CtlViewSetScrollPosV(FrameGetChild(id, GM_CTL_SKILL_CARD_CHILD_DESCRIPTION), 0);
}

void GmCtlSkCardSetFlags(SkillCard* card, uint32_t flags) {
    // The XOR leaves just the bits that differ: going from 1 to 3 gives 2, so the tag is updated
    // and the image is not sent its unchanged desaturation.
    const uint32_t changed = card->flags ^ flags;
    if (!changed)
        return;
    // Stored before the text update below, which reads the flags from the card.
    card->flags = flags;
    if (changed & GM_CTL_SKILL_CARD_FLAG_DESATURATED)
        FrameSendMessage(FrameGetChild(card->frameId, GM_CTL_SKILL_CARD_CHILD_IMAGE),
                         GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED,
                         reinterpret_cast<void*>(uintptr_t{(flags & GM_CTL_SKILL_CARD_FLAG_DESATURATED) != 0}),
                         nullptr);
    if (changed & (GM_CTL_SKILL_CARD_FLAG_TAG_A | GM_CTL_SKILL_CARD_FLAG_TAG_B))
        GmCtlSkCardUpdateText(*card);
}

void GmCtlSkCardCreate(SkillCard* card) {
    const uint32_t id = card->frameId;
    const uint32_t image = FrameCreate(id, 0, GM_CTL_SKILL_CARD_CHILD_IMAGE, GmCtlSkImageProc, nullptr, L"ImgIcon");
    // Clears all mouse flags of the image, so that a press over it is left to the card, which
    // starts the drag.
    FrameSetMouseFlags(image, 0, 0xFFFFFFFFu);
    // The description is a scrolling view with a multi-line text as its page.
    CtlViewFrameDesc page = {0, CtlTextMlProc, nullptr};
    FrameCreate(id, GM_CTL_SKCARD_DESCRIPTION_STYLES, GM_CTL_SKILL_CARD_CHILD_DESCRIPTION, UiCtlViewProc, &page,
                L"TxtDesc");
    const uint32_t tag = FrameCreate(id, GM_CTL_SKCARD_TAG_STYLES, GM_CTL_SKILL_CARD_CHILD_TAG, CtlTextProc, nullptr,
                                     L"TxtTag");
    FrameSetTextStyle(tag, GM_CTL_SKCARD_TAG_TEXT_STYLE);
    // The tag starts hidden under the form without it, matching a new card's flags of 0.
    FrameShow(tag, 0);
    const uint32_t name = FrameCreate(id, GM_CTL_SKCARD_NAME_STYLES, GM_CTL_SKILL_CARD_CHILD_NAME, CtlTextProc,
                                      nullptr, L"TxtName");
    FrameSetTextStyle(name, GM_CTL_SKCARD_NAME_TEXT_STYLE);
    FrameApplyForm(id, GM_CTL_SKILL_CARD_FORM_NO_TAG);
    // The registered broadcasts arrive as plain messages in GmCtlSkCardProc, which needs a case
    // for each of the three.
    FrameRegisterBroadcast(id, CHAR_MSG_ATTRIB_RECORD);
    FrameRegisterBroadcast(id, GM_CTL_SKCARD_MSG_TITLE);
    FrameRegisterBroadcast(id, GM_CTL_SKCARD_MSG_PREF_FLAG);
}

void GmCtlSkCardMouseDown(const SkillCard& card, const FrameMsgMouse& mouse) {
    if (mouse.button != 0 || !card.skillId)
        return;
    const uint32_t id = card.frameId;
    uint32_t allowed = 0;
    // The answer starts at 0, so a parent that does not reply refuses the drag.
    FrameNotifyParent(id, GM_CTL_SKILL_CARD_NOTIFY_DRAG, nullptr, &allowed);
    // The parent may destroy the card while it answers, which frees the state behind the
    // reference. The id was copied beforehand so that this can be checked before the card is read
    // again.
    if (!allowed || !FrameIsValid(id))
        return;
    FrameSize size = {GM_CTL_SKCARD_DRAG_SIDE, GM_CTL_SKCARD_DRAG_SIDE};
    FrameNotifyParent(id, GM_CTL_SKILL_CARD_NOTIFY_DRAG_SIZE, nullptr, &size);
    // The last argument is the middle of the picture: 28, 28 for the default 56 x 56.
    const uint32_t dragFrame =
        FrameCreateDragFrame(0, GmCtlSkImageProc, nullptr, size, {size.width / 2, size.height / 2});
    // Without a drag frame the drag still begins, only with no picture.
    if (dragFrame)
        FrameSendMessage(dragFrame, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                         reinterpret_cast<void*>(uintptr_t{card.skillId}), nullptr);
    const MouseOpDragSkill record = {card.skillId, card.agentId, SKILL_BAR_FROM_OUTSIDE};
    FrameDragBegin(id, mouse.button, 0, MOUSE_OP_DRAG_SKILL, &record, sizeof(record));
}

void GmCtlSkCardOnBroadcast(const SkillCard& card, uint32_t msgId, const void* param) {
    if (msgId == CHAR_MSG_ATTRIB_RECORD) {
        const auto* msg = static_cast<const CharAttribRecordMsg*>(param);
        // The record counts only for the agent the card watches; a missing message or record is
        // ignored.
        if (!card.skillId || !msg || !msg->record || msg->agent != card.agentId)
            return;
        if (msg->record->attrib == ConstSkillGet(card.skillId)->attribute)
            GmCtlSkCardUpdateText(card);
    } else if (msgId == GM_CTL_SKCARD_MSG_TITLE) {
        // The parameter is the title id itself, not a pointer to a message.
        if (card.skillId && ConstSkillGet(card.skillId)->title == (uint32_t)reinterpret_cast<uintptr_t>(param))
            GmCtlSkCardUpdateText(card);
    } else if (msgId == GM_CTL_SKCARD_MSG_PREF_FLAG) {
        const auto* msg = static_cast<const GmCtlSkCardPrefMsg*>(param);
        if (msg && msg->pref == GM_CTL_SKCARD_PREF_CONCISE)
            GmCtlSkCardUpdateText(card);
    }
}

}  // namespace

int GmCtlSkCardProc(const FrameMsgHdr* hdr, void* param, void* /*out*/) {
    auto* card = hdr->param ? static_cast<SkillCard*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        ASSERT_TEXT(!card, "!obj");
        // The state is put in the frame's slot before the children are made, so a message arriving
        // meanwhile finds it.
        card = new (MEM_ALLOC(sizeof(SkillCard), 0)) SkillCard{hdr->frameId, 0, 0, 0};
        *hdr->param = card;
        GmCtlSkCardCreate(card);
        return 1;
    case FRAME_MSG_DESTROY:
        if (card) {
            // No destructor is run, which is enough while SkillCard holds plain integers; a member
            // that owns something would need one.
            MemFree(card);
            *hdr->param = nullptr;
        }
        return 1;
    case FRAME_MSG_MOUSE_DOWN:
        if (card)
            GmCtlSkCardMouseDown(*card, *static_cast<const FrameMsgMouse*>(param));
        return 1;
    case FRAME_MSG_DRAG_END:
        // Closes the picture that GmCtlSkCardMouseDown created.
        FrameDestroyDragFrame();
        return 1;
    case GM_CTL_SKILL_CARD_MSG_SET_AGENT: {
        const uint32_t agent = (uint32_t)reinterpret_cast<uintptr_t>(param);
        // The same agent again is skipped; a rank change of that agent comes through the
        // broadcasts instead.
        if (card && card->agentId != agent) {
            card->agentId = agent;
            GmCtlSkCardUpdateText(*card);
        }
        return 1;
    }
    case GM_CTL_SKILL_CARD_MSG_SET_FLAGS:
        if (card)
            GmCtlSkCardSetFlags(card, (uint32_t)reinterpret_cast<uintptr_t>(param));
        return 1;
    case GM_CTL_SKILL_CARD_MSG_SET_SKILL:
        if (card)
            GmCtlSkCardSetSkill(card, (uint32_t)reinterpret_cast<uintptr_t>(param));
        return 1;
    case CHAR_MSG_ATTRIB_RECORD:
    case GM_CTL_SKCARD_MSG_TITLE:
    case GM_CTL_SKCARD_MSG_PREF_FLAG:
        if (card)
            GmCtlSkCardOnBroadcast(*card, hdr->msgId, param);
        return 1;
    default:
        // No base procedure: the rest is ignored.
        return 0;
    }
}
