// The skill bar (gmskbar.h): the bar lays out eight slots and paints its
// background; each slot mirrors one hot-key slot of the character client
// into its skill image and turns clicks and drags into the client's
// skill-bar requests.
#include "game/ui/game/gmskbar.h"

#include <cmath>
#include <limits>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/const/constdeck.h"
#include "game/const/constskill.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/gmskworld.h"
#include "game/ui/game/gmtip.h"
#include "game/ui/game/skill.h"

namespace {

constexpr uint32_t SKILL_BAR_SLOTS = 8;
// One past the last valid edge and type, so a slot that has not yet been sent a mode fails the
// range tests before the mode table is indexed.
constexpr uint32_t SKILL_BAR_EDGE_UNSET = MODE_EDGES;
constexpr uint32_t SKILL_BAR_TYPE_UNSET = MODE_TYPES;
constexpr uint32_t SKILL_BAR_MAP_OUTPOST = 0;
constexpr uint32_t SKILL_BAR_MAP_GAME = 1;
constexpr uint32_t SKILL_BAR_NO_KEY = 117;
constexpr uint32_t SKILL_BAR_IMAGE_STYLES = 0x2080;
constexpr uint32_t SKILL_BAR_DARKENER_STYLES = 0x80;
constexpr uint32_t SKILL_BAR_DARKENER_COLOR = 0xA0000000;
constexpr uint32_t SKILL_BAR_DARKENER_MATERIAL_FLAGS = 0x3E0;
constexpr uint32_t SKILL_BAR_ALL_MOUSE_FLAGS = 0xFFFFFFFFu;
constexpr uint32_t SKILL_BAR_ART_OP = 7;
constexpr uint32_t SKILL_BAR_ART_FLAGS = 26;
constexpr uint32_t SKILL_BAR_AGENT_ACTION_OUTPOST = 9;
constexpr uint32_t SKILL_BAR_CHAT_CHANNEL = 10;
constexpr uint32_t SKILL_BAR_TEXT_LIMITED_REMOVED = 72196;
constexpr uint32_t SKILL_BAR_LIMITED_COUNT = 3;
constexpr uint32_t SKILL_BAR_SKILL_ALWAYS_SWAPPED = 3068;
constexpr uint32_t SKILL_BAR_SKILL_SWAPPED_FOR = 411;
constexpr uint32_t SKILL_BAR_CURSOR_ACCEPT = 9075;
constexpr uint32_t SKILL_BAR_CURSOR_REFUSE = 8957;
constexpr uint32_t SKILL_BAR_CURSOR_REFUSE_IMAGE = 89820;
constexpr uint32_t SKILL_BAR_HINT_FIRST_SLOT = 6;
constexpr uint32_t SKILL_BAR_PREF_FLAG_MSG = 0x1000013F;  // {pref, value}

// The character client's broadcasts a slot follows.
enum : uint32_t {
    SKILL_BAR_MSG_ADRENALINE_GAINED = 0x10000058,  // {agent, float gain}
    SKILL_BAR_MSG_ADRENALINE_CHANGED = 0x10000059,  // {agent}
    SKILL_BAR_MSG_SLOT_DISABLED = 0x1000005A,       // {agent, slot, on}
    SKILL_BAR_MSG_PENDING = 0x1000005B,             // {agent, skill, copy, on}
    SKILL_BAR_MSG_ACTIVE = 0x1000005C,              // {agent, skill, copy, on}
    SKILL_BAR_MSG_RECHARGE = 0x1000005D,            // {agent, skill, copy, float total, float remaining}
    SKILL_BAR_MSG_CHANGED = 0x1000005E,             // {agent}
};
// Each slot registers for all of these when it is created, and SkillSlotOnBroadcast needs a case
// for a message added here. A new id below FRAME_MSG_EX must also be named in the default branch
// of SkillSlotProc, as FRAME_MSG_KEY_REMAP is, or it never gets that far.
const uint32_t s_skillSlotBroadcasts[] = {
    SKILL_BAR_MSG_ADRENALINE_GAINED, SKILL_BAR_MSG_ADRENALINE_CHANGED, SKILL_BAR_MSG_SLOT_DISABLED,
    SKILL_BAR_MSG_PENDING, SKILL_BAR_MSG_ACTIVE, SKILL_BAR_MSG_RECHARGE, SKILL_BAR_MSG_CHANGED,
    SKILL_BAR_PREF_FLAG_MSG, SKILL_BAR_UI_DARKEN, SKILL_BAR_UI_HINT, FRAME_MSG_KEY_REMAP,
};

// One row per mode type and edge.
struct SkillBarModeRow {
    uint32_t artFile;
    FrameInsets margins;  // left, bottom, right, top
    uint32_t frameEdges, tipEdges;
    FramePoint tipOffset;
    bool mirrorH, mirrorV;
};
// Indexed by type, then edge. SkillBarProc picks type 1 in an outpost and type 0 elsewhere, and
// numbers the edges 0 bottom, 1 left, 2 right, 3 top. The tip offsets point away from the edge: a
// bar at the bottom moves its tips by +18 in y, one at the right by -18 in x.
const SkillBarModeRow s_skillBarModes[MODE_TYPES][MODE_EDGES] = {
    {
        {143021, {16, 11, 16, 7}, 0xA, 0x3, {0, 18}, false, false},
        {143022, {11, 16, 7, 16}, 0xC, 0xA, {18, 0}, false, false},
        {143022, {7, 16, 11, 16}, 0xA, 0xC, {-18, 0}, true, false},
        {143021, {16, 7, 16, 11}, 0x3, 0xA, {0, -18}, false, true},
    },
    {
        {143023, {16, 11, 16, 7}, 0xA, 0x3, {0, 18}, false, false},
        {143024, {11, 16, 7, 16}, 0xC, 0xA, {18, 0}, false, false},
        {143024, {7, 16, 11, 16}, 0xA, 0xC, {-18, 0}, true, false},
        {143023, {16, 7, 16, 11}, 0x3, 0xA, {0, -18}, false, true},
    },
};
constexpr FrameDims SKILL_BAR_ART_DIMS = {64, 64};

struct SkillBar {
    uint32_t frameId;
    uint32_t agentId;
    uint32_t modeEdge;
    uint32_t modeType;
};

// A slot's instance data. m_skillId and m_skillCopy cache the character client's slot at index,
// with skill 0 for an empty slot; a change of the agent's bar must reach SkillSlotReadSkill, or
// the next left click asserts in SkillSlotCheckCache. m_agentId 0 means no agent, and then the
// slot stays empty.
struct SkillSlot {
    uint32_t frameId;
    uint32_t m_agentId;
    uint32_t index;
    bool darkened;
    uint32_t m_skillId;
    uint32_t m_skillCopy;
    uint32_t m_modeEdge;
    uint32_t m_modeType;
};

const GmSkillWorld* SkillBarWorld() {
    return IGmSkillWorld();
}

template <typename T>
T* SkillBarInstance(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<T*>(*hdr->param) : nullptr;
}

// Releases the memory without running a destructor, so SkillBar and SkillSlot must stay plain
// data. The pointer is cleared so that a message arriving after destroy finds no instance.
void SkillBarFreeInstance(const FrameMsgHdr* hdr) {
    if (hdr->param && *hdr->param) {
        MemFree(*hdr->param);
        *hdr->param = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Slots.

uint32_t SkillSlotImage(const SkillSlot& slot) {
    return FrameGetChild(slot.frameId, SKILL_SLOT_CHILD_IMAGE);
}

void SkillSlotImageMsg(const SkillSlot& slot, uint32_t msg, const void* param) {
    FrameSendMessage(SkillSlotImage(slot), msg, const_cast<void*>(param), nullptr);
}

// The flag travels as the pointer value itself, 1 or 0, not as a pointer to a bool.
void SkillSlotImageFlag(const SkillSlot& slot, uint32_t msg, bool on) {
    SkillSlotImageMsg(slot, msg, reinterpret_cast<void*>(static_cast<uintptr_t>(on ? 1 : 0)));
}

// The cache must equal the character client's slot before it is used.
void SkillSlotCheckCache(const SkillSlot& slot) {
    uint32_t skill = 0;
    uint32_t copy = 0;
    if (slot.m_agentId)
        SkillBarWorld()->getSlot(slot.m_agentId, slot.index, &skill, &copy);
    ASSERT_TEXT(skill == slot.m_skillId, "charCliSkillId == m_skillId");
    ASSERT_TEXT(copy == slot.m_skillCopy, "charCliSkillCopy == m_skillCopy");
}

void SkillSlotReadSkill(SkillSlot* slot) {
    slot->m_skillId = 0;
    slot->m_skillCopy = 0;
    if (slot->m_agentId)
        SkillBarWorld()->getSlot(slot->m_agentId, slot->index, &slot->m_skillId, &slot->m_skillCopy);
}

bool SkillSlotInGameMap() {
    return SkillBarWorld()->mapKind() == SKILL_BAR_MAP_GAME;
}

// Sends the adrenaline held and the amount the skill needs as a pair. An empty slot, or any slot
// outside a game map, sends null in place of the pair.
void SkillSlotRefreshAdrenaline(const SkillSlot& slot) {
    if (slot.m_skillId && SkillSlotInGameMap()) {
        const GmCtlSkillImageRecharge charge = {SkillBarWorld()->slotAdrenaline(slot.m_agentId, slot.index),
                                                ConstSkillGet(slot.m_skillId)->adrenaline};
        SkillSlotImageMsg(slot, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, &charge);
    } else {
        SkillSlotImageMsg(slot, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, nullptr);
    }
}

// The client gives the time left in milliseconds and the image takes seconds. With a recharge of 8
// s, 3000 ms gives {3, 8}; 12500 ms gives {12.5, 12.5}, because the total is raised so that it is
// never below the time left. An empty slot or 0 ms sends {0, 0}.
void SkillSlotRefreshRecharge(const SkillSlot& slot) {
    GmCtlSkillImageTimes times = {0, 0};
    if (slot.m_skillId) {
        const uint32_t ms = SkillBarWorld()->slotRecharge(slot.m_agentId, slot.index);
        // INT32_MAX marks a recharge with no end, which goes out as an infinite total instead of
        // about 2.1 million seconds.
        if (ms == static_cast<uint32_t>(INT32_MAX)) {
            times = {0, std::numeric_limits<float>::infinity()};
        } else if (ms) {
            const float remaining = static_cast<float>(ms) / 1000.0f;
            const float recharge = static_cast<float>(ConstSkillGet(slot.m_skillId)->recharge);
            times = {remaining, remaining > recharge ? remaining : recharge};
        }
    }
    SkillSlotImageMsg(slot, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &times);
}

// Sets or clears the slot's tip from the cached skill, the styles and the preference. It has to
// run again whenever one of its inputs changes: the skill, the mode, the disabled state of a
// hero's skill or the hide-tips preference.
void SkillSlotUpdateTip(const SkillSlot& slot, uint32_t styles) {
    const GmSkillWorld* world = SkillBarWorld();
    if (!slot.m_skillId ||
        (!(styles & SKILL_BAR_STYLE_TIP_ALWAYS) && world->prefFlag(GM_SKILL_PREF_FLAG_HIDE_TIPS))) {
        FrameClearTip(slot.frameId);
        return;
    }
    uint32_t flags = 0;
    if (world->isHero(slot.m_agentId))
        flags = world->slotDisabled(slot.m_agentId, slot.index) ? FLAG_SHOW_ENABLE_AI_HINT : GM_TIP_SKILL_FLAG_SHOW_HINT;
    const TipSkillMsgCreate tip = {slot.m_skillId, flags, GM_TIP_SKILL_POWER_AGENT, slot.m_agentId, 0};
    FrameSetTip(slot.frameId, 0, GmTipSkillProc, &tip, sizeof(tip));
    // Before the first SKILL_SLOT_MSG_SET_MODE both values are unset and would index past the
    // table; the placement is left alone until that message calls this function again.
    if (slot.m_modeEdge < MODE_EDGES && slot.m_modeType < MODE_TYPES) {
        const SkillBarModeRow& row = s_skillBarModes[slot.m_modeType][slot.m_modeEdge];
        FrameSetTipPlacement(slot.frameId, row.frameEdges, row.tipEdges, row.tipOffset);
    }
}

// Pushes the whole state of the cached slot into the image, so SkillSlotReadSkill must have run
// first. The skill tests in front of the world queries let an empty slot clear its marks without
// asking about them.
void SkillSlotRefresh(const SkillSlot& slot, uint32_t styles) {
    const GmSkillWorld* world = SkillBarWorld();
    const bool skill = slot.m_skillId != 0;
    SkillSlotImageMsg(slot, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                      reinterpret_cast<void*>(static_cast<uintptr_t>(slot.m_skillId)));
    SkillSlotRefreshAdrenaline(slot);
    SkillSlotImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK, skill && world->slotDisabled(slot.m_agentId, slot.index));
    SkillSlotImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, skill && world->slotPending(slot.m_agentId, slot.index));
    SkillSlotImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_SHOW_ALT_MARK, skill && world->slotActive(slot.m_agentId, slot.index));
    SkillSlotRefreshRecharge(slot);
    SkillSlotImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, !GmSkillIsUsableHere(slot.m_skillId));
    SkillSlotImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_SET_IDLE_HIGHLIGHT,
                       (styles & SKILL_BAR_STYLE_USE) && skill && SkillSlotInGameMap());
    SkillSlotUpdateTip(slot, styles);
}

// A key is shown only on a usable bar of the controlled character; other bars get
// SKILL_BAR_NO_KEY. Slot 2 asks for the action GM_SKILL_KEY_ACTION_SLOT_FIRST + 2, and a single
// lookup is made, so one key is shown even if the action has several.
void SkillSlotUpdateHotkeyLabel(const SkillSlot& slot, uint32_t styles) {
    uint32_t key = SKILL_BAR_NO_KEY;
    if ((styles & SKILL_BAR_STYLE_USE) && slot.m_agentId && slot.m_agentId == SkillBarWorld()->controlledAgent()) {
        uint32_t index = 0;
        uint32_t found = 0;
        if (FrameEnumRemappedKeys(GM_SKILL_KEY_ACTION_SLOT_FIRST + slot.index, &index, &found))
            key = found;
    }
    SkillSlotImageMsg(slot, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, reinterpret_cast<void*>(static_cast<uintptr_t>(key)));
}

int SkillSlotDarkenerProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_PAINT) {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        const GrColor color = {SKILL_BAR_DARKENER_COLOR};
        HGrMaterial material = GrBuildMaterialColor(&color, SKILL_BAR_DARKENER_MATERIAL_FLAGS, 0);
        if (material) {
            FrameAddMaterial(hdr->frameId, paint->clientRect, material, {1, 1}, {0, 0}, 0, nullptr);
            HandleCloseSafe(material);
        }
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

void SkillSlotSetDarkened(SkillSlot* slot, bool darkened) {
    // The early return keeps the flag and the child in step: past it, the darkener must be missing
    // when turning dark and present when turning light, and the asserts check just that.
    if (slot->darkened == darkened)
        return;
    slot->darkened = darkened;
    const uint32_t existing = FrameGetChild(slot->frameId, SKILL_SLOT_CHILD_DARKENER);
    if (darkened) {
        ASSERT_TEXT(!existing, "!darkenerFrameId");
        const uint32_t darkener = FrameCreate(slot->frameId, SKILL_BAR_DARKENER_STYLES, SKILL_SLOT_CHILD_DARKENER,
                                              SkillSlotDarkenerProc, nullptr, nullptr);
        // The darkener goes on layer 2, over the image on layer 0, and gives up its mouse flags so
        // that clicks still reach the slot.
        FrameSetLayer(darkener, 2);
        FrameSetMouseFlags(darkener, 0, SKILL_BAR_ALL_MOUSE_FLAGS);
    } else {
        ASSERT_TEXT(existing, "darkenerFrameId");
        FrameDestroy(existing);
    }
}

// Order matters here: the skill is read for the new agent before the refresh, because the refresh
// and the label work from the cached fields.
void SkillSlotSetAgent(SkillSlot* slot, uint32_t agent, uint32_t styles) {
    slot->m_agentId = agent;
    SkillSlotReadSkill(slot);
    SkillSlotImageMsg(*slot, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, reinterpret_cast<void*>(static_cast<uintptr_t>(agent)));
    SkillSlotRefresh(*slot, styles);
    SkillSlotUpdateHotkeyLabel(*slot, styles);
    // Another frame may answer the broadcast through the out value. With no answer editing stays 0
    // and the slot is not darkened; slots without the deck builder button style are never
    // darkened.
    uint32_t editing = 0;
    FrameBroadcastMessage(SKILL_BAR_UI_DECK_AGENT, nullptr, &editing);
    SkillSlotSetDarkened(slot, (styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) && editing);
}

// Empties a slot of the agent (the character client refuses outside an
// outpost).
void SkillSlotEmpty(uint32_t agent, uint32_t slot) {
    // Skill 0 with copy 0 is the empty slot. The cache is not touched here; the slot catches up
    // through SKILL_BAR_MSG_CHANGED.
    SkillBarWorld()->setSlot(agent, slot, 0, 0);
}

// Places a skill dragged from outside a bar into the slot.
void SkillSlotPlaceSkill(const SkillSlot& slot, uint32_t sourceSkillId) {
    // Works in four steps: map the dragged skill to the one that goes on the bar, find how many
    // copies the agent may have there, pick the lowest copy number not yet in use, then empty the
    // conflicting slots and set the skill.
    const GmSkillWorld* world = SkillBarWorld();
    ASSERT_TEXT(sourceSkillId, "sourceSkillId");
    ASSERT_TEXT(sourceSkillId != slot.m_skillId, "sourceSkillId != m_skillId");
    const SkillData* dragged = ConstSkillGet(sourceSkillId);
    uint32_t skill = sourceSkillId;
    if (dragged->altSkill != CONST_SKILLS && (dragged->flags & SKILLFLAG_ALT_SKILL))
        skill = dragged->altSkill;
    if (skill == SKILL_BAR_SKILL_ALWAYS_SWAPPED)
        skill = SKILL_BAR_SKILL_SWAPPED_FOR;

    uint32_t copies = 0;
    const uint32_t map = world->mapId();
    const uint32_t seed = world->prefValue(GM_SKILL_PREF_VALUE_SEALED_SEED);
    if (slot.m_agentId == world->controlledAgent()) {
        copies = world->availableCopies(skill);
        const bool elite = (dragged->flags & SKILLFLAG_ELITE) != 0;
        // With a sealed seed set, on a sealed deck map, a skill found in the deck counts as one
        // copy whatever the client's count was. The deck is asked under the skill's own profession
        // first and then under profession 0.
        if (seed && ConstSealedDeckIsSealedDeckMap(map) &&
            (ConstSealedDeckIsSkillInDeck(sourceSkillId, seed, dragged->profession, elite) ||
             ConstSealedDeckIsSkillInDeck(sourceSkillId, seed, 0, elite)))
            copies = 1;
        if (ConstSealedDeckIsLimitedMap(map))
            copies = 1;
    } else {
        ASSERT_TEXT(world->isHero(slot.m_agentId), "CharCliAgentGetControlled() == m_agentId");
        ASSERT_TEXT(world->heroSkillUnlocked(skill), "unlockedSkills->BitTest(sourceSkillId)");
        copies = 1;
    }
    if (!copies)
        return;

    // slotSkills is a snapshot of the bar before anything is emptied; the conflict loop below
    // reads skill ids from it after their slots have been cleared.
    uint32_t slotSkills[SKILL_BAR_SLOTS] = {};
    uint32_t copyMask = 0;
    uint32_t hotKeyOfCopyZero = SKILL_BAR_SLOTS;
    for (uint32_t i = SKILL_BAR_SLOTS; i-- > 0;) {
        uint32_t copy = 0;
        world->getSlot(slot.m_agentId, i, &slotSkills[i], &copy);
        if (slotSkills[i] != skill)
            continue;
        // Shifting a 32-bit value by 32 or more is undefined, so larger copy numbers are left out
        // of the mask.
        if (copy < 32)
            copyMask |= 1u << copy;
        if (!copy)
            hotKeyOfCopyZero = i;
    }
    // The lowest clear bit is the copy to place. With copies 0 and 2 on the bar the mask is 5 and
    // free is 1; with no copy on the bar free is 0.
    uint32_t free = 0;
    while (free < 32 && (copyMask & (1u << free)))
        ++free;
    // With two copies allowed and copies 0 and 1 on the bar, the mask is 3 and free is 2, so none
    // is left to add. Since copies is at least 1 here, bit 0 is set and a copy-0 slot was found,
    // which is what the assert relies on.
    if (free == copies) {
        // Every copy stands on the bar: the skill moves from its copy-0 slot.
        ASSERT_TEXT(hotKeyOfCopyZero != SKILL_BAR_SLOTS, "CHAR_SKILL_HOTKEYS != hotKeyOfCopyZero");
        SkillSlotEmpty(slot.m_agentId, hotKeyOfCopyZero);
        world->setSlot(slot.m_agentId, slot.index, skill, 0);
        return;
    }
    const uint8_t conflicts = ConstSkillGetHotkeyConflicts(sourceSkillId, slot.index, slotSkills);
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i) {
        if (!(conflicts & (1u << i)) || !slotSkills[i])
            continue;
        SkillSlotEmpty(slot.m_agentId, i);
        if (ConstSkillGet(slotSkills[i])->flags & SKILLFLAG_LIMITED) {
            const CodedString* line = TextEncode(
                SKILL_BAR_TEXT_LIMITED_REMOVED,
                {{TEXT_PARAM_NUM1, SKILL_BAR_LIMITED_COUNT},
                 {TEXT_PARAM_CODED1, TextEncodeId(ConstSkillGet(slotSkills[i])->nameText)}});
            world->showMessage(SKILL_BAR_CHAT_CHANNEL, line);
        }
    }
    world->setSlot(slot.m_agentId, slot.index, skill, free);
}

// Decides what a left press means; the first matching case wins, in this order: toggling a hero's
// skill, the outpost action with the modifier held, opening the deck, using the skill in a game
// map, and last starting a drag. A drag therefore never begins in a game map on a bar with
// SKILL_BAR_STYLE_USE.
void SkillSlotClick(SkillSlot* slot, uint32_t styles, const FrameMsgMouse& mouse) {
    const GmSkillWorld* world = SkillBarWorld();
    if (mouse.button != 0)
        return;
    SkillSlotCheckCache(*slot);
    const bool hero = slot->m_agentId && world->isHero(slot->m_agentId);
    if (hero && slot->m_skillId) {
        uint32_t suppressed = 0;
        FrameBroadcastMessage(SKILL_BAR_UI_SUPPRESSED, nullptr, &suppressed);
        if (suppressed) {
            world->heroSkillToggle(slot->m_agentId, slot->index);
            return;
        }
    }
    // Tested before the deck builder button, so a modified click in an outpost sends the action on
    // such a bar too, even from an empty slot.
    if (world->mapKind() == SKILL_BAR_MAP_OUTPOST && GmSkillIsModifierHeld()) {
        world->sendAgentAction(SKILL_BAR_AGENT_ACTION_OUTPOST, slot->m_agentId);
        return;
    }
    if (styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) {
        FrameBroadcastMessage(SKILL_BAR_UI_OPEN_DECK, reinterpret_cast<void*>(static_cast<uintptr_t>(slot->m_agentId)),
                              nullptr);
        return;
    }
    if ((styles & SKILL_BAR_STYLE_USE) && SkillSlotInGameMap()) {
        if (!slot->m_skillId)
            return;
        if (hero) {
            if (world->slotActive(slot->m_agentId, slot->index))
                world->heroCancelSkill(slot->m_agentId, slot->index);
            else
                world->heroUseSkill(slot->m_agentId, slot->index, world->target());
        } else {
            GmSkillUseHotkey(slot->m_agentId, slot->index);
        }
        return;
    }
    if (!slot->m_skillId)
        return;
    // A drag of the skill, its image following the cursor by its centre.
    FramePoint pos = {0, 0};
    FrameSize size = {0, 0};
    FrameGetPlacement(slot->frameId, &pos, &size, nullptr, nullptr);
    const uint32_t dragFrame =
        FrameCreateDragFrame(0, GmCtlSkImageProc, nullptr, size, {size.width / 2, size.height / 2});
    if (dragFrame)
        FrameSendMessage(dragFrame, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL,
                         reinterpret_cast<void*>(static_cast<uintptr_t>(slot->m_skillId)), nullptr);
    const MouseOpDragSkill record = {slot->m_skillId, slot->m_agentId, slot->index};
    FrameDragBegin(slot->frameId, 0, 0, MOUSE_OP_DRAG_SKILL, &record, sizeof(record));
}

// Used by both the query during the drag and the drop itself, so the feedback and the result
// follow one rule. A skill can only move within its own agent's bar and onto a slot that holds a
// different skill; from outside a bar it is taken only in an outpost.
bool SkillSlotAcceptsDrag(const SkillSlot& slot, const MouseOpDragSkill& drag) {
    return slot.m_agentId && drag.agentId == slot.m_agentId && drag.skillId != slot.m_skillId &&
           (SkillBarWorld()->mapKind() == SKILL_BAR_MAP_OUTPOST || drag.hotKeyIndex < SKILL_BAR_FROM_OUTSIDE);
}

void SkillSlotDrop(const SkillSlot& slot, const FrameMsgDrag& msg) {
    const auto* drag = static_cast<const MouseOpDragSkill*>(msg.data);
    ASSERT_TEXT(slot.m_agentId, "m_agentId");
    ASSERT_TEXT(drag && drag->skillId, "mouseOp.skillId");
    ASSERT_TEXT(drag->agentId, "mouseOp.agentId");
    ASSERT_TEXT(drag->hotKeyIndex <= SKILL_BAR_FROM_OUTSIDE, "mouseOp.hotKeyIndex <= CHAR_SKILL_HOTKEYS");
    // Cleared before the acceptance test, so a refused drop does not leave the highlight on.
    SkillSlotImageFlag(slot, GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, false);
    if (!SkillSlotAcceptsDrag(slot, *drag))
        return;
    if (msg.result)
        *msg.result = SKILL_BAR_DROP_ACCEPTED;
    if (drag->hotKeyIndex == SKILL_BAR_FROM_OUTSIDE) {
        SkillSlotPlaceSkill(slot, drag->skillId);
        return;
    }
    uint32_t skill = 0;
    uint32_t copy = 0;
    SkillBarWorld()->getSlot(slot.m_agentId, drag->hotKeyIndex, &skill, &copy);
    // The source slot may have changed while the drag was under way, so the swap goes ahead only
    // if it still holds the dragged skill.
    if (skill == drag->skillId)
        SkillBarWorld()->swapSlots(slot.m_agentId, drag->hotKeyIndex, slot.index);
}

void SkillSlotDragFeedback(const SkillSlot& slot, const FrameMsgDrag& msg) {
    static const int32_t s_skillBarHotspot[2] = {0, 0};
    wchar_t path[3];
    if (msg.dropResult) {
        if (FileIdToPath(SKILL_BAR_CURSOR_ACCEPT, path))
            FrameSetCursorArtFile(slot.frameId, path, s_skillBarHotspot);
    } else {
        if (FileIdToPath(SKILL_BAR_CURSOR_REFUSE, path))
            FrameSetCursorArtFile(slot.frameId, path, s_skillBarHotspot);
        if (FileIdToPath(SKILL_BAR_CURSOR_REFUSE_IMAGE, path))
            FrameSetCursorFile(slot.frameId, path);
    }
}

bool SkillSlotIsInside(uint32_t frameId, uint32_t ancestor) {
    for (uint32_t id = frameId; id; id = FrameGetParent(id)) {
        if (id == ancestor)
            return true;
    }
    return false;
}

// The slot's broadcasts.
void SkillSlotOnBroadcast(SkillSlot* slot, uint32_t styles, uint32_t msgId, void* param) {
    const GmSkillWorld* world = SkillBarWorld();
    const auto* words = static_cast<const uint32_t*>(param);
    const uintptr_t value = reinterpret_cast<uintptr_t>(param);
    // The character client's records start with the agent (the other
    // messages carry values or other records).
    const bool record = msgId >= SKILL_BAR_MSG_ADRENALINE_GAINED && msgId <= SKILL_BAR_MSG_CHANGED;
    // Reading words[0] is allowed only for a record; a hint value such as 8 would otherwise be
    // used as an address. A slot with no agent matches nothing.
    const bool agent = record && words && slot->m_agentId && words[0] == slot->m_agentId;
    // The skill and copy are compared with the cache, because these records name the skill and not
    // its slot. The copy number tells two slots with the same skill apart.
    auto sameSkill = [&] { return agent && words[1] == slot->m_skillId && words[2] == slot->m_skillCopy; };
    switch (msgId) {
    case SKILL_BAR_MSG_ADRENALINE_GAINED:
        if (agent)
            SkillSlotImageMsg(*slot, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, &words[1]);
        break;
    case SKILL_BAR_MSG_ADRENALINE_CHANGED:
        if (agent)
            SkillSlotRefreshAdrenaline(*slot);
        break;
    case SKILL_BAR_MSG_SLOT_DISABLED:
        if (agent && words[1] == slot->index) {
            SkillSlotImageFlag(*slot, GM_CTL_SKILL_IMAGE_MSG_SHOW_MARK, words[2] != 0);
            SkillSlotUpdateTip(*slot, styles);
        }
        break;
    case SKILL_BAR_MSG_PENDING:
        if (sameSkill())
            SkillSlotImageFlag(*slot, GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE, words[3] != 0);
        break;
    case SKILL_BAR_MSG_ACTIVE:
        if (sameSkill())
            SkillSlotImageFlag(*slot, GM_CTL_SKILL_IMAGE_MSG_SHOW_ALT_MARK, words[3] != 0);
        break;
    case SKILL_BAR_MSG_RECHARGE:
        if (sameSkill()) {
            const auto* seconds = reinterpret_cast<const float*>(&words[3]);
            // The record has the total first and the time left second; the image takes them the
            // other way round.
            const GmCtlSkillImageTimes times = {seconds[1], seconds[0]};
            SkillSlotImageMsg(*slot, GM_CTL_SKILL_IMAGE_MSG_SET_CLOCK, &times);
        }
        break;
    case SKILL_BAR_MSG_CHANGED:
        if (agent) {
            const uint32_t before = slot->m_skillId;
            SkillSlotReadSkill(slot);
            // The capture is sent before the refresh, while the image still has its previous
            // skill. It is skipped when the skill is unchanged, when the slot becomes empty and
            // outside game maps.
            if (slot->m_skillId && slot->m_skillId != before && SkillSlotInGameMap())
                SkillSlotImageMsg(*slot, GM_CTL_SKILL_IMAGE_MSG_CAPTURE, nullptr);
            SkillSlotRefresh(*slot, styles);
        }
        break;
    case SKILL_BAR_PREF_FLAG_MSG:
        if (words && words[0] == GM_SKILL_PREF_FLAG_HIDE_TIPS)
            SkillSlotUpdateTip(*slot, styles);
        break;
    case SKILL_BAR_UI_DARKEN:
        SkillSlotSetDarkened(slot, (styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) && value);
        break;
    case SKILL_BAR_UI_HINT:
        // Value 6 means slot 0, so value 8 captures slot 2, and only on a bar of the controlled
        // character.
        if (value == SKILL_BAR_HINT_FIRST_SLOT + slot->index && slot->m_agentId &&
            slot->m_agentId == world->controlledAgent())
            SkillSlotImageMsg(*slot, GM_CTL_SKILL_IMAGE_MSG_CAPTURE, nullptr);
        break;
    case FRAME_MSG_KEY_REMAP:
        SkillSlotUpdateHotkeyLabel(*slot, styles);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The bar.

void SkillBarSendMode(const SkillBar& bar) {
    const SkillSlotMode mode = {bar.modeEdge, bar.modeType};
    for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i)
        FrameSendMessage(FrameGetChild(bar.frameId, i), SKILL_SLOT_MSG_SET_MODE, const_cast<SkillSlotMode*>(&mode),
                         nullptr);
}

void SkillBarPaint(const SkillBar& bar, const FrameMsgPaint& paint) {
    if (bar.modeEdge >= MODE_EDGES || bar.modeType >= MODE_TYPES)
        return;
    const SkillBarModeRow& row = s_skillBarModes[bar.modeType][bar.modeEdge];
    FrameInsets margins = row.margins;
    if (row.mirrorH) {
        const float left = margins.left;
        margins.left = margins.right;
        margins.right = left;
    }
    if (row.mirrorV) {
        const float bottom = margins.bottom;
        margins.bottom = margins.top;
        margins.top = bottom;
    }
    const FrameRect rect = {paint.clientRect.x0 - margins.left, paint.clientRect.y0 - margins.bottom,
                            paint.clientRect.x1 + margins.right, paint.clientRect.y1 + margins.top};
    wchar_t path[3];
    if (FileIdToPath(row.artFile, path))
        FrameAddArtNineSliceThirds(bar.frameId, rect, path, SKILL_BAR_ART_DIMS, SKILL_BAR_ART_OP, SKILL_BAR_ART_FLAGS, 0,
                                   nullptr);
}

}  // namespace

// Picks the split of eight slots whose shape is nearest to the offered area, and the largest
// square that fits it. For 400 by 80 the ratio is 5; 4 columns (ratio 2) and 8 columns (ratio 8)
// are equally near, the smaller count is kept, and the size is min(80 / 2, 400 / 4) = 40.
SkillBarGrid SkillBarComputeGrid(float width, float height, uint32_t styles) {
    if (height <= 0)
        return {SKILL_BAR_SLOTS, 1, 0};
    if (styles & SKILL_BAR_STYLE_ONE_ROW) {
        const float size = width / SKILL_BAR_SLOTS;
        return {SKILL_BAR_SLOTS, 1, height < size ? height : size};
    }
    static const uint32_t s_skillBarColumnChoices[] = {1, 2, 4, 8};
    const float ratio = width / height;
    uint32_t columns = 1;
    float best = std::numeric_limits<float>::infinity();
    for (uint32_t c : s_skillBarColumnChoices) {
        // c columns leave 8 / c rows, so the grid's own ratio is c / (8 / c) = c * c / 8: 0.125,
        // 0.5, 2 and 8 for the four choices.
        const float difference = std::fabs(ratio - static_cast<float>(c * c) / SKILL_BAR_SLOTS);
        if (difference < best) {
            best = difference;
            columns = c;
        }
    }
    const uint32_t rows = SKILL_BAR_SLOTS / columns;
    const float byHeight = height / rows;
    const float byWidth = width / columns;
    return {columns, rows, byHeight < byWidth ? byHeight : byWidth};
}

int SkillSlotProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        // The create parameter is the slot index itself, cast to a pointer by SkillBarProc;
        // without a parameter the index is 0.
        const uintptr_t index = param ? reinterpret_cast<uintptr_t>(*static_cast<void**>(param)) : 0;
        ASSERT_TEXT(index < SKILL_BAR_SLOTS, "hotKeyIndex < CHAR_SKILL_HOTKEYS");
        auto* slot = new (MEM_ALLOC(sizeof(SkillSlot), 0))
            SkillSlot{hdr->frameId, 0, static_cast<uint32_t>(index), false, 0, 0, SKILL_BAR_EDGE_UNSET,
                      SKILL_BAR_TYPE_UNSET};
        *hdr->param = slot;
        const uint32_t image = FrameCreate(hdr->frameId, SKILL_BAR_IMAGE_STYLES, SKILL_SLOT_CHILD_IMAGE,
                                           GmCtlSkImageProc, nullptr, nullptr);
        // The slot handles the mouse itself, so the image gives up its mouse flags and the slot
        // takes the drops.
        FrameSetMouseFlags(image, 0, SKILL_BAR_ALL_MOUSE_FLAGS);
        FrameSetLayer(image, 0);
        FrameSetMouseFlags(hdr->frameId, FRAME_MOUSE_DROP, 0);
        SkillSlotRefresh(*slot, hdr->styles);
        SkillSlotUpdateHotkeyLabel(*slot, hdr->styles);
        for (uint32_t msgId : s_skillSlotBroadcasts)
            FrameRegisterBroadcast(hdr->frameId, msgId);
        if (hdr->styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)
            FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_MOUSE_FOCUS);
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_DESTROY:
        SkillBarFreeInstance(hdr);
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    SkillSlot* slot = SkillBarInstance<SkillSlot>(hdr);
    if (!slot)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case SKILL_SLOT_MSG_SET_AGENT:
        SkillSlotSetAgent(slot, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param)), hdr->styles);
        return 1;
    case SKILL_SLOT_MSG_SET_MODE: {
        const auto* mode = static_cast<const SkillSlotMode*>(param);
        ASSERT_TEXT(mode && mode->modeEdge < MODE_EDGES, "msg.modeEdge < MODE_EDGES");
        ASSERT_TEXT(mode->modeType < MODE_TYPES, "msg.modeType < MODE_TYPES");
        slot->m_modeEdge = mode->modeEdge;
        slot->m_modeType = mode->modeType;
        SkillSlotUpdateTip(*slot, hdr->styles);
        return 1;
    }
    case FRAME_MSG_MOUSE_DOWN:
        SkillSlotClick(slot, hdr->styles, *static_cast<const FrameMsgMouse*>(param));
        return 1;
    case FRAME_MSG_MOUSE_HOVER:
        // Deck builder buttons take their hover from FRAME_MSG_MOUSE_FOCUS instead; handling it
        // here too would light one slot alone.
        if (!(hdr->styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON))
            SkillSlotImageFlag(*slot, GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, param && slot->m_skillId);
        break;
    case FRAME_MSG_MOUSE_FOCUS: {
        ASSERT_TEXT(hdr->styles & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON,
                    "FrameTestStyles(m_frameId, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)");
        const auto* focus = static_cast<const FrameMsgMouseFocus*>(param);
        // The test is against the parent bar, so all of its slots light up together while the
        // mouse is anywhere over the bar.
        const uint32_t bar = FrameGetParent(hdr->frameId);
        SkillSlotImageFlag(*slot, GM_CTL_SKILL_IMAGE_MSG_SET_HOVER, focus && SkillSlotIsInside(focus->newFrameId, bar));
        break;
    }
    case FRAME_MSG_DRAG_END: {
        const auto* msg = static_cast<const FrameMsgDrag*>(param);
        ASSERT_TEXT(msg->dragType == MOUSE_OP_DRAG_SKILL, "MOUSE_OP_DRAG_SKILL == msg.code");
        // An accepted drop has already been carried out by the target slot, so the source acts
        // only when the skill was removed from the bar. The cursor and the drag frame are cleaned
        // up in either case.
        if (msg->dropResult == SKILL_BAR_DROP_REMOVED)
            SkillSlotEmpty(slot->m_agentId, slot->index);
        FrameClearCursor(hdr->frameId);
        FrameDestroyDragFrame();
        return 1;
    }
    case FRAME_MSG_DRAG_MOVE: {
        const auto* msg = static_cast<const FrameMsgDrag*>(param);
        if (msg->dragType == MOUSE_OP_DRAG_SKILL)
            SkillSlotDragFeedback(*slot, *msg);
        return 1;
    }
    case FRAME_MSG_DRAG_QUERY: {
        // Only skills drop on a slot; anything else dragged over it is
        // refused.
        const auto* msg = static_cast<const FrameMsgDrag*>(param);
        const bool skillDrag = msg->dragType == MOUSE_OP_DRAG_SKILL && msg->data;
        const bool accepted =
            skillDrag && SkillSlotAcceptsDrag(*slot, *static_cast<const MouseOpDragSkill*>(msg->data));
        if (msg->result)
            *msg->result = accepted ? static_cast<uint32_t>(SKILL_BAR_DROP_ACCEPTED) : 0u;
        SkillSlotImageFlag(*slot, GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, accepted);
        return 1;
    }
    case FRAME_MSG_DRAG_TARGET:
        // A null param ends the target state, so a drag that leaves without dropping takes the
        // highlight with it.
        if (!param)
            SkillSlotImageFlag(*slot, GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, false);
        return 1;
    case FRAME_MSG_DROP: {
        const auto* msg = static_cast<const FrameMsgDrag*>(param);
        if (msg->dragType == MOUSE_OP_DRAG_SKILL)
            SkillSlotDrop(*slot, *msg);
        return 1;
    }
    default:
        if (hdr->msgId >= FRAME_MSG_EX || hdr->msgId == FRAME_MSG_KEY_REMAP)
            SkillSlotOnBroadcast(slot, hdr->styles, hdr->msgId, param);
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int SkillBarProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        const uint32_t modeType = SkillBarWorld()->mapKind() == SKILL_BAR_MAP_OUTPOST ? 1 : 0;
        auto* bar = new (MEM_ALLOC(sizeof(SkillBar), 0)) SkillBar{hdr->frameId, 0, 0, modeType};
        *hdr->param = bar;
        for (uintptr_t i = 0; i < SKILL_BAR_SLOTS; ++i)
            FrameCreate(hdr->frameId, hdr->styles & SKILL_BAR_SLOT_STYLES, static_cast<uint32_t>(i), SkillSlotProc,
                        reinterpret_cast<void*>(i), nullptr);
        // Has to follow the loop above, as the mode is sent to the children it creates.
        SkillBarSendMode(*bar);
        return FrameDefProc(hdr, param, out);
    }
    case FRAME_MSG_DESTROY:
        SkillBarFreeInstance(hdr);
        return FrameDefProc(hdr, param, out);
    default:
        break;
    }
    SkillBar* bar = SkillBarInstance<SkillBar>(hdr);
    if (!bar)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case SKILL_BAR_MSG_GET_ICON_DIMS: {
        ASSERT_TEXT(out, "iconDims");
        FramePoint pos = {0, 0};
        FrameSize size = {0, 0};
        FrameGetPlacement(FrameGetChild(bar->frameId, 0), &pos, &size, nullptr, nullptr);
        *static_cast<FrameSize*>(out) = size;
        return 1;
    }
    case SKILL_BAR_MSG_SET_AGENT: {
        const uint32_t agent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param));
        // A repeated agent is not passed on, so this message cannot be used to force a refresh.
        // Setting 0 on a new bar does nothing, as the slots start without an agent.
        if (agent == bar->agentId)
            return 1;
        bar->agentId = agent;
        for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i)
            FrameSendMessage(FrameGetChild(bar->frameId, i), SKILL_SLOT_MSG_SET_AGENT, param, nullptr);
        return 1;
    }
    case FRAME_MSG_PAINT:
        if (hdr->styles & SKILL_BAR_STYLE_BACKGROUND)
            SkillBarPaint(*bar, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_PLACED: {
        const auto* placed = static_cast<const FrameMsgPlaced*>(param);
        uint32_t edge;
        // A bar taller than wide counts as standing at the left or right, any other, square
        // included, as lying at the bottom or top; the half its centre is in decides which. In a
        // parent 1000 wide, a tall bar at x 900 with width 50 has its centre at 925, past 500, so
        // the edge is 2.
        if (placed->height > placed->width)
            edge = placed->x + placed->width / 2 > placed->parentWidth / 2 ? 2 : 1;
        else
            edge = placed->y + placed->height / 2 > placed->parentHeight / 2 ? 3 : 0;
        // The slots' tips and the background both depend on the edge, so a change goes to the
        // slots and also needs a repaint.
        if (edge != bar->modeEdge) {
            bar->modeEdge = edge;
            SkillBarSendMode(*bar);
            FrameInvalidate(bar->frameId);
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        const SkillBarGrid grid = SkillBarComputeGrid(layout->clientWidth, layout->clientHeight, hdr->styles);
        for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i) {
            // The first row is at the top, with y growing upwards. In 400 by 100 the grid is 4 by
            // 2 with size 50: slot 0 goes to {0, 50} and slot 5, column 1 of row 1, to {50, 0}.
            const float x = static_cast<float>(i % grid.columns) * grid.size;
            const float y = layout->clientHeight - grid.size - static_cast<float>(i / grid.columns) * grid.size;
            FrameSetRect(FrameGetChild(bar->frameId, i), {x, y}, {grid.size, grid.size});
        }
        return 1;
    }
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        // Uses the same grid as the layout, so the measured size fits the squares exactly. An
        // offer of 400 by 100 gives 200 by 100, and a layout at that size picks 4 columns again.
        const SkillBarGrid grid = SkillBarComputeGrid(measure->availWidth, measure->availHeight, hdr->styles);
        if (measure->size)
            *measure->size = {grid.columns * grid.size, grid.rows * grid.size};
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
