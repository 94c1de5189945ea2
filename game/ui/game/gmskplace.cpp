// The skill place dialog (gmskdialogs.h): the skill just gained on a card,
// the eight slots of the controlled character's bar as icons to choose
// from, and the equip and cancel buttons. The server waits for the answer:
// the chosen slot, or -1 when the dialog closes otherwise.
#include <algorithm>
#include <cstdio>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charskill.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/controls/gmctlskcard.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/gmskdialogs.h"
#include "game/ui/game/gmtip.h"

namespace {

// All bits set, so it cannot collide with a slot index, which stays below SKILL_PLACE_SLOTS. It
// serves both as "nothing chosen yet" and as the -1 sent to the server.
constexpr uint32_t SKILL_PLACE_NO_SLOT = 0xFFFFFFFFu;
constexpr uint32_t SKILL_PLACE_TEXT_STYLE_TITLE = 8;
constexpr uint32_t SKILL_PLACE_TEXT_STYLES = 0x300;
constexpr uint32_t SKILL_PLACE_TEXT_TITLE = 870;
constexpr uint32_t SKILL_PLACE_TEXT_LEARNED = 871;
constexpr uint32_t SKILL_PLACE_TEXT_LEARNED_NOT_OWNED = 56176;
constexpr uint32_t SKILL_PLACE_TEXT_NO_ROOM = 872;
constexpr uint32_t SKILL_PLACE_TEXT_NO_ROOM_NOT_OWNED = 56177;
constexpr uint32_t SKILL_PLACE_TEXT_LATER = 873;
constexpr uint32_t SKILL_PLACE_TEXT_EQUIP = 874;
constexpr uint32_t SKILL_PLACE_TEXT_EQUIP_NOT_OWNED = 56175;
constexpr uint32_t SKILL_PLACE_TEXT_CANCEL = 875;
constexpr uint32_t SKILL_PLACE_TEXT_CANCEL_NOT_OWNED = 24;
constexpr uint32_t SKILL_PLACE_ALL_MOUSE_FLAGS = 0xFFFFFFFFu;
constexpr float SKILL_PLACE_GAINED_GAP = 2.0f;

// Packs a number into the pointer-sized message parameter. The result must never be dereferenced;
// a receiver casts it back through uintptr_t, as the SET_SKILL case below does.
void* SkillPlaceValue(uint32_t value) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(value));
}

// A slot icon: a skill image that shows the skill's tooltip and rises to
// layer 1 while hovered; a press reaches the dialog as the frame system's
// mouse-down notification.
int SkillPlaceIconRun(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    // GmCtlSkImageProc is named as the base procedure, so the other cases only add to the skill
    // image's own behaviour. This query is answered here and does not go on to FrameDefProc.
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = GmCtlSkImageProc;
        return 0;
    case FRAME_MSG_MOUSE_HOVER: {
        // The parameter serves as a flag: non-null on entering, null on leaving. Leaving puts the
        // icon back on layer 0.
        const bool on = param != nullptr;
        FrameSetLayer(hdr->frameId, on ? 1 : 0);
        FrameSendMessage(hdr->frameId, GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, SkillPlaceValue(on ? 1 : 0), nullptr);
        FrameInvalidate(hdr->frameId);
        break;
    }
    // The case handles only the tooltip and then breaks, so the same message still reaches
    // FrameDefProc with its skill. Returning here would keep it from the base image.
    case GM_CTL_SKILL_IMAGE_MSG_SET_SKILL: {
        const uint32_t skill = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param));
        if (skill) {
            // The controlled agent is read when the skill is set, not when the tip opens, so a new
            // agent shows in the tip only after the next SET_SKILL.
            const TipSkillMsgCreate tip = {skill, 0, GM_TIP_SKILL_POWER_AGENT, CharCliAgentGetControlled(), 0};
            FrameSetTip(hdr->frameId, 0, GmTipSkillProc, &tip, sizeof(tip));
        } else {
            // Skill 0 stands for an empty slot; clearing stops the icon from keeping the tip of
            // the skill it showed before.
            FrameClearTip(hdr->frameId);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// The dialog's state and its answer to the server. OnCreate builds the children, ShowBar fills the
// slot icons, and Choose records a pressed slot and unlocks the equip button. The answer goes out
// either from the equip branch of OnNotify, with the slot, or from OnQueryClose, without one.
class SkillPlaceDlg : public UiCtlInstance {
public:
    // Either SKILL_PLACE_NO_SLOT or an index below SKILL_PLACE_SLOTS. Choose is the only writer,
    // and once a slot is chosen the dialog never returns to none.
    uint32_t chosen = SKILL_PLACE_NO_SLOT;
    // 0 or an id below CONST_SKILLS; OnCreate enforces this before the id reaches a control.
    uint32_t skill = 0;
    // Selects between two sets of texts and two forms, and decides whether the TxtLater child
    // exists.
    bool owned = false;

    void OnCreate(void* data) override {
        // The data points to a pointer to the creation struct, so both levels are checked. When
        // either is null the dialog is still built, with skill 0 and the not-owned texts.
        const auto* const* create = static_cast<const SkillPlaceCreate* const*>(data);
        if (create && *create) {
            // An id at or past CONST_SKILLS becomes 0. The warning tests the result, so an id that
            // arrives as 0 is logged too.
            skill = (*create)->skillId < CONST_SKILLS ? (*create)->skillId : 0;
            owned = (*create)->owned != 0;
            if (!skill)
                LogMsgA(LOG_WARNING, "DlgSkillPlace: gained skill %u is no skill", (*create)->skillId);
        }
        Text(SKILL_PLACE_CHILD_TITLE, L"TxtTitle", SKILL_PLACE_TEXT_TITLE);
        FrameSetTextStyle(FrameGetChild(frameId, SKILL_PLACE_CHILD_TITLE), SKILL_PLACE_TEXT_STYLE_TITLE);
        Text(SKILL_PLACE_CHILD_LEARNED, L"TxtLearned", owned ? SKILL_PLACE_TEXT_LEARNED : SKILL_PLACE_TEXT_LEARNED_NOT_OWNED);
        const uint32_t card = FrameCreate(frameId, 0, SKILL_PLACE_CHILD_INFO, GmCtlSkCardProc, nullptr, L"SkillInfo");
        FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_AGENT, SkillPlaceValue(CharCliAgentGetControlled()), nullptr);
        FrameSendMessage(card, GM_CTL_SKILL_CARD_MSG_SET_SKILL, SkillPlaceValue(skill), nullptr);
        Text(SKILL_PLACE_CHILD_NO_ROOM, L"TxtNoRoom", owned ? SKILL_PLACE_TEXT_NO_ROOM : SKILL_PLACE_TEXT_NO_ROOM_NOT_OWNED);
        // Slot s gets child code SKILL_PLACE_CHILD_SLOT_FIRST + s, which OnNotify turns back into
        // an index. The names count from one: slot 0 is SkillIcon1 and slot 7 is SkillIcon8.
        for (uint32_t s = 0; s < SKILL_PLACE_SLOTS; ++s) {
            wchar_t name[16];
            swprintf(name, 16, L"SkillIcon%u", s + 1);
            const uint32_t icon =
                FrameCreate(frameId, 0, SKILL_PLACE_CHILD_SLOT_FIRST + s, SkillPlaceIconProc, nullptr, name);
            FrameSetTipPlacement(icon, 12, 3, {-4, -4});
        }
        // This image uses GmCtlSkImageProc directly, so it has neither the tooltip nor the hover
        // layer of the slot icons. It stays hidden until Choose gives it a position.
        const uint32_t gained =
            FrameCreate(frameId, 0, SKILL_PLACE_CHILD_GAINED, GmCtlSkImageProc, nullptr, nullptr);
        FrameSendMessage(gained, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, SkillPlaceValue(skill), nullptr);
        FrameShow(gained, 0);
        if (owned)
            Text(SKILL_PLACE_CHILD_LATER, L"TxtLater", SKILL_PLACE_TEXT_LATER);
        Button(SKILL_PLACE_CHILD_EQUIP, L"BtnEquip", owned ? SKILL_PLACE_TEXT_EQUIP : SKILL_PLACE_TEXT_EQUIP_NOT_OWNED);
        // Disabled until Choose has recorded a slot.
        FrameEnable(FrameGetChild(frameId, SKILL_PLACE_CHILD_EQUIP), 0);
        Button(SKILL_PLACE_CHILD_CANCEL, L"BtnCancel", owned ? SKILL_PLACE_TEXT_CANCEL : SKILL_PLACE_TEXT_CANCEL_NOT_OWNED);
        const uint32_t border = FrameCreate(frameId, 0, SKILL_PLACE_CHILD_BORDER, CtlDefProc, nullptr, L"IconBorder");
        FrameSetMouseFlags(border, 0, SKILL_PLACE_ALL_MOUSE_FLAGS);
        // ShowBar finds the icons by child code, so it has to follow the loop that creates them.
        // After the registration below, DlgSkillPlaceProc repeats it for each change of the
        // controlled agent's bar.
        ShowBar();
        FrameRegisterBroadcast(frameId, CHAR_MSG_SKILL_BAR_CHANGED);
        FrameApplyForm(frameId, owned ? L"GmSkillPlace" : L"GmSkillPlace-NotOwned");
    }

    void Text(uint32_t code, const wchar_t* name, uint32_t text) {
        const uint32_t child = FrameCreate(frameId, SKILL_PLACE_TEXT_STYLES, code, CtlTextMlProc, nullptr, name);
        CtlTextMlSetCodedText(child, TextEncodeId(text));
    }
    void Button(uint32_t code, const wchar_t* name, uint32_t text) {
        const uint32_t button = FrameCreate(frameId, 0, code, UiCtlBtnProc, nullptr, name);
        CtlBtnSetCodedText(button, TextEncodeId(text));
    }

    // Sends a skill to every icon, including 0 for empty slots, so an icon whose slot was emptied
    // is reset as well. Without a controlled agent all icons are cleared. The chosen slot and its
    // outline are left alone.
    void ShowBar() {
        const uint32_t agent = CharCliAgentGetControlled();
        for (uint32_t s = 0; s < SKILL_PLACE_SLOTS; ++s) {
            uint32_t slotSkill = 0;
            uint32_t copy = 0;
            if (agent)
                CharCliSkillGetSlot(agent, s, &slotSkill, &copy);
            // The message passes through SkillPlaceIconRun, so each icon's tooltip changes
            // together with its picture. An id at or past CONST_SKILLS is shown as an empty slot.
            FrameSendMessage(FrameGetChild(frameId, SKILL_PLACE_CHILD_SLOT_FIRST + s), GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                             SkillPlaceValue(slotSkill < CONST_SKILLS ? slotSkill : 0), nullptr);
        }
    }

    // Expects a slot below SKILL_PLACE_SLOTS; OnNotify checks the range. The early return matters:
    // for a slot already chosen, the code below would switch its outline on and then off again.
    void Choose(uint32_t slot) {
        if (slot == chosen)
            return;
        const uint32_t icon = FrameGetChild(frameId, SKILL_PLACE_CHILD_SLOT_FIRST + slot);
        FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SHOW_OUTLINE, SkillPlaceValue(1), nullptr);
        // The gained skill stands just above the chosen slot.
        FramePoint pos = {0, 0};
        FrameSize size = {0, 0};
        FrameGetPlacement(icon, &pos, &size, nullptr, nullptr);
        const uint32_t gained = FrameGetChild(frameId, SKILL_PLACE_CHILD_GAINED);
        // The y axis points up, so the icon's height is added to its position. An icon at y 10
        // with height 50 puts the gained skill at 10 + 50 + 2 = 62, in the icon's own size.
        FrameSetRect(gained, {pos.x, pos.y + size.height + SKILL_PLACE_GAINED_GAP}, size);
        FrameShow(gained, 1);
        // The previous slot loses its outline while chosen still names it; assigning chosen
        // earlier would clear the new outline instead.
        if (chosen != SKILL_PLACE_NO_SLOT)
            FrameSendMessage(FrameGetChild(frameId, SKILL_PLACE_CHILD_SLOT_FIRST + chosen),
                             GM_CTL_SKILL_IMAGE_MSG_SHOW_OUTLINE, SkillPlaceValue(0), nullptr);
        FrameEnable(FrameGetChild(frameId, SKILL_PLACE_CHILD_EQUIP), 1);
        chosen = slot;
    }

    void OnNotify(void* data) override {
        const auto& notify = *static_cast<const FrameMsgNotify*>(data);
        // Only child codes inside the slot range are accepted, which keeps the subtraction below
        // from wrapping and gives Choose a valid index.
        if (notify.notifyId == SKILL_PLACE_NOTIFY_CHOSEN && notify.childCode >= SKILL_PLACE_CHILD_SLOT_FIRST &&
            notify.childCode < SKILL_PLACE_CHILD_SLOT_FIRST + SKILL_PLACE_SLOTS) {
            Choose(notify.childCode - SKILL_PLACE_CHILD_SLOT_FIRST);
            return;
        }
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED)
            return;
        // The slot is tested here too, so the "no slot" value cannot go out as an equip answer.
        // This branch sends its answer itself and then destroys the frame; cancel takes the close
        // path, where OnQueryClose answers.
        if (notify.childCode == SKILL_PLACE_CHILD_EQUIP && chosen != SKILL_PLACE_NO_SLOT) {
            CharCliSkillPlace(chosen);
            FrameDestroy(frameId);
        } else if (notify.childCode == SKILL_PLACE_CHILD_CANCEL) {
            FrameClose(frameId);
        }
    }

    // Ignores chosen: a slot that was picked but not confirmed with the equip button still answers
    // with no slot.
    void OnQueryClose(void* out) override {
        (void)out;
        CharCliSkillPlace(SKILL_PLACE_NO_SLOT);
    }
};

}  // namespace

int SkillPlaceIconProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return SkillPlaceIconRun(hdr, param, out);
}

int DlgSkillPlaceProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The broadcast is taken before UiCtlInstanceRun, and only once an instance is stored, because
    // ShowBar needs the object. Word 0 is the agent whose bar changed; other agents' changes are
    // consumed without a refresh.
    if (hdr->msgId == CHAR_MSG_SKILL_BAR_CHANGED && hdr->param && *hdr->param) {
        const auto* words = static_cast<const uint32_t*>(param);
        if (words && words[0] && words[0] == CharCliAgentGetControlled())
            static_cast<SkillPlaceDlg*>(UiCtlInstanceFromMsg(hdr))->ShowBar();
        return 1;
    }
    return UiCtlInstanceRun<SkillPlaceDlg>(hdr, param, out);
}
