// Skill bars and skill state of the character client.
#include "game/char/charskill.h"

#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charenv.h"
#include "game/char/charmsg.h"
#include "game/const/consteffect.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"

namespace {

// What a spend takes off the adrenaline of each other filled slot.
constexpr uint32_t ADRENALINE_STRIKE = 25;

// The payload structs go out as raw bytes, so their field order and sizes are the contract with
// the listeners of each message.
struct AgentPayload {
    uint32_t agent;
};
struct GainPayload {
    uint32_t agent;
    float strike;
};
struct FlagPayload {
    uint32_t agent;
    uint32_t hotkey;
    uint32_t on;
};
// Shared by the pending and the active message: value is 1 when the state begins and 0 when it
// ends.
struct SkillStatePayload {
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    uint32_t value;
};
// Both times are in seconds; a disabled skill reports infinity for both.
struct RechargePayload {
    uint32_t agent;
    uint32_t skill;
    uint32_t copy;
    float total;
    float remaining;
};
// copy is the number of the highest copy, one less than the count. Both senders set minusOne to
// -1.
struct CopyAddedPayload {
    uint32_t skill;
    uint32_t copy;
    int32_t minusOne;
};
struct CopyRemovedPayload {
    uint32_t skill;
    uint32_t copy;
};

template <class T>
void CharskillPost(uint32_t msgId, const T& payload) {
    // The payload is usually a temporary that ends with the calling statement, so a listener must
    // copy what it wants to keep.
    ICharBroadcast(msgId, &payload, sizeof(payload));
}

void PostAgent(uint32_t msgId, uint32_t agent) {
    CharskillPost(msgId, AgentPayload{agent});
}

// Searches the bars, which are kept sorted by agent. On a miss *index is the place to insert at.
// The pointer goes into the array, so look it up again after an insert or delete.
CharHotKeyState* FindState(uint32_t agent, unsigned* index = nullptr) {
    return ICharCliGetContext()->hotKeyStates.SortedFind(agent, index, &CharHotKeyState::agent);
}

// Matches skill and copy together, since one skill may sit on several keys as different copies. A
// null state is allowed, so the result of FindState can be passed straight in. *hotkey is written
// on a match only.
CharSkillSlot* FindSlot(CharHotKeyState* state, uint32_t skill, uint32_t copy,
                        unsigned* hotkey = nullptr) {
    if (!state)
        return nullptr;
    for (unsigned h = 0; h < CHAR_SKILL_HOTKEYS; ++h) {
        if (state->hotKey[h].skill == skill && state->hotKey[h].copy == copy) {
            if (hotkey)
                *hotkey = h;
            return &state->hotKey[h];
        }
    }
    return nullptr;
}

template <class T, size_t N>
constexpr size_t arrsize(const T (&)[N]) {
    return N;
}

// The slot of a query or command (fatal for a slot beyond the bar); an empty
// one for an agent without a bar, with *out null.
const CharSkillSlot& SlotOf(uint32_t agent, uint32_t hotKey, const CharHotKeyState** out) {
    // Static, because the caller gets a reference into it that must outlive this call.
    static const CharHotKeyState s_none;
    const CharHotKeyState* hotKeyState = FindState(agent);
    *out = hotKeyState;
    if (!hotKeyState)
        hotKeyState = &s_none;
    ASSERT(hotKey < arrsize(hotKeyState->hotKey));
    return hotKeyState->hotKey[hotKey];
}

// Packs both numbers into one sort key: skill 5 copy 2 gives 5 * 65536 + 2 = 327682. Keys stay
// distinct while skill and copy are each below 65536.
uint32_t PendingKey(uint32_t skill, uint32_t copy) {
    return (skill << 16) + copy;
}

// A time on the client clock ms milliseconds from now; never 0 or the
// disabled mark.
uint32_t EndTime(uint64_t ms) {
    if (ms > CHAR_SKILL_RECHARGE_MAX_MS)
        ms = CHAR_SKILL_RECHARGE_MAX_MS;
    // The sum may wrap with the 32-bit clock: 0xFFFFFF00 plus 1000 ms is stored as 744.
    // CharCliSkillGetRecharge takes a signed difference, which gets the 1000 back.
    uint32_t end = (uint32_t)(ICharNow() + ms);
    // In rechargeEnd 0 means no recharge and CHAR_SKILL_DISABLED has no end, so a real time must
    // avoid both. It loops because the step off one mark could land on the other.
    while (end == 0 || end == CHAR_SKILL_DISABLED)
        ++end;
    return end;
}

// Some messages carry floats as raw 32-bit words; copying the bytes keeps the pattern, where a
// cast would convert the number.
float CharskillFloatOf(uint32_t bits) {
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// Starts loading the models of a skill's effects.
void PreloadEffects(uint32_t skill) {
    // Skill 0 is an empty slot, and ids past the table have no data to look up.
    if (!skill || skill >= CONST_SKILLS)
        return;
    const SkillData* data = ConstSkillGet(skill);
    for (uint32_t effect : data->effects) {
        // Entries outside the effect table are skipped one by one, so later entries of the same
        // skill still load.
        if (effect >= CONST_EFFECTS)
            continue;
        const uint32_t file = ConstEffectGet(effect)->modelFile;
        if (file)
            ICharPreloadModel(file);
    }
}

bool InGameMap() {
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME;
}

// 0 for an empty slot, an id past the table or a skill that uses no adrenaline.
// CharCliSkillOnAdrenalineGain skips the slot in all three cases.
uint32_t AdrenalineCost(uint32_t skill) {
    return skill && skill < CONST_SKILLS ? ConstSkillGet(skill)->adrenaline : 0;
}

// Shows each slot's adrenaline for the first agent of the settle queue.
void SettleAdrenaline(void*) {
    CharCliContext* context = ICharCliGetContext();
    // Each gain adds one queue entry and schedules one run, so a run without an entry means the
    // two have come apart.
    ASSERT(context->skillAdrenalineUpdateArray.Count());
    const uint32_t agent = context->skillAdrenalineUpdateArray[0];
    // Taken from the front in order, so the runs serve the gains in the order they arrived.
    context->skillAdrenalineUpdateArray.DeleteOrdered(0);
    // The agent may have been forgotten since its gain. The slot's present value is copied, so
    // with two gains waiting the first run already shows both.
    if (CharHotKeyState* state = FindState(agent)) {
        for (CharSkillSlot& slot : state->hotKey)
            slot.shownAdrenaline = slot.adrenaline;
    }
    PostAgent(CHAR_MSG_ADRENALINE_CHANGED, agent);
}

// Zeroes both adrenaline values; tells the interface when it showed some.
void ClearAdrenaline(uint32_t agent, CharSkillSlot* slot) {
    // Read before the values are zeroed. A gain that has not settled yet was never shown, so
    // clearing it posts nothing.
    const bool shown = slot->shownAdrenaline != 0;
    slot->adrenaline = 0;
    slot->shownAdrenaline = 0;
    if (shown)
        PostAgent(CHAR_MSG_ADRENALINE_CHANGED, agent);
}

// The counts are sorted by skill. An owned skill without an entry has one copy, so a miss does not
// mean the skill is missing; ask skillOwnedBits for that.
CharSkillCount* FindCount(uint32_t skill, unsigned* index = nullptr) {
    return ICharCliGetContext()->m_inventoryCountSortArray.SortedFind(skill, index,
                                                                    &CharSkillCount::skill);
}

// A failed search leaves index at the sorted place, which is where the new entry must go for later
// searches to work.
void StoreCount(uint32_t skill, uint32_t copies) {
    unsigned index;
    if (CharSkillCount* entry = FindCount(skill, &index))
        entry->copies = copies;
    else
        ICharCliGetContext()->m_inventoryCountSortArray.Insert(index, CharSkillCount{skill, copies});
}

void RemoveCount(uint32_t skill) {
    unsigned index;
    if (FindCount(skill, &index))
        ICharCliGetContext()->m_inventoryCountSortArray.DeleteOrdered(index);
}

void SetOwned(uint32_t skill, bool owned) {
    CBitArray& bits = ICharCliGetContext()->skillOwnedBits;
    // Clearing a bit that is not set is skipped; there is nothing to change.
    if (owned || bits.GetBit(skill))
        bits.SetBits(skill, 1, owned ? 1 : 0);
}

void CharskillReplaceBits(CBitArray* bits, uint32_t count, const uint32_t* words) {
    // The words replace the whole set: skill n is bit n % 32 of word n / 32, and a count of 0
    // leaves the set empty.
    bits->Truncate(0);
    for (uint32_t k = 0; k < count; ++k)
        bits->Add(words[k]);
    bits->Trim();
}

// A command's map rule: whether it may go, with the map kind that a refusal
// returns.
bool MapAllows(bool outpostRule, uint32_t* kind) {
    *kind = MissionCliGetMap();
    // Bar edits need an outpost, or any map when the synth flag is set. Using a skill needs the
    // game map, and the flag makes no difference there.
    if (outpostRule)
        return *kind == MISSION_CLI_MAP_OUTPOST ||
               (ICharCliGetContext()->clientFlags & CHAR_CLIENT_FLAG_SYNTH);
    return *kind == MISSION_CLI_MAP_GAME;
}

}  // namespace

// ---------------------------------------------------------------------------
// Queries.

void CharCliSkillGetSlot(uint32_t agent, uint32_t hotkey, uint32_t* skill, uint32_t* copy) {
    const CharHotKeyState* state;
    const CharSkillSlot& slot = SlotOf(agent, hotkey, &state);
    *skill = slot.skill;
    *copy = slot.copy;
}

// Returns the shown value, which lags behind the real one after a gain until SettleAdrenaline has
// run.
uint32_t CharCliSkillGetAdrenaline(uint32_t agent, uint32_t hotkey) {
    const CharHotKeyState* state;
    return SlotOf(agent, hotkey, &state).shownAdrenaline;
}

bool CharCliSkillIsSlotFlagged(uint32_t agent, uint32_t hotkey) {
    const CharHotKeyState* state;
    SlotOf(agent, hotkey, &state);
    // The null test comes first, because an agent without a bar has no mask to read.
    return state && (state->flagMask >> hotkey & 1);
}

bool CharCliSkillIsPending(uint32_t agent, uint32_t hotkey) {
    const CharHotKeyState* state;
    const CharSkillSlot& slot = SlotOf(agent, hotkey, &state);
    // Pending entries are kept by skill and copy, not by key, so the state follows a skill that
    // moves to another hot key.
    return state && state->pending.SortedFind(PendingKey(slot.skill, slot.copy), nullptr,
                                              &CharSkillPending::key);
}

bool CharCliSkillIsActive(uint32_t agent, uint32_t hotkey) {
    const CharHotKeyState* state;
    SlotOf(agent, hotkey, &state);
    return state && state->activeSlot == hotkey;
}

// Returns milliseconds: 0 for no recharge, the largest int32 for a disabled skill, and at least 1
// for everything else.
uint32_t CharCliSkillGetRecharge(uint32_t agent, uint32_t hotkey) {
    const CharHotKeyState* state;
    const uint32_t end = SlotOf(agent, hotkey, &state).rechargeEnd;
    if (!end)
        return 0;
    if (end == CHAR_SKILL_DISABLED)
        return 2147483647u;
    // A signed difference stays right when the clock wraps between now and the end.
    const int32_t left = (int32_t)(end - ICharNow());
    // A recharge whose time has run out still reads 1. It becomes 0 when a server message clears
    // rechargeEnd, so the client does not declare a skill ready by itself.
    return left > 0 ? (uint32_t)left : 1;
}

int CharCliSkillInventoryNext(uint32_t* cursor, uint32_t* skill, uint32_t* copies) {
    const CBitArray& bits = ICharCliGetContext()->skillOwnedBits;
    const uint32_t start = *cursor;
    // A cursor beyond the last word ends the walk; the outputs and the cursor are left as they
    // were.
    if (start / 32 >= bits.Count())
        return 0;
    // The mask hides the bits below the cursor in its first word: cursor 37 starts in word 1 with
    // mask 0xFFFFFFE0, so bit 5 is the first looked at.
    const int found = bits.FindFirstSet(start / 32, 0xFFFFFFFFu << (start % 32));
    if (found < 0)
        return 0;
    *skill = (uint32_t)found;
    // Id 0 marks an empty slot, so its bit must not be set in the owned skills.
    ASSERT(*skill);
    *copies = CharCliSkillInventoryGetCopies(*skill);
    // An owned skill has at least one copy, since no count of 0 is ever stored.
    ASSERT(*copies);
    *cursor = *skill + 1;
    return 1;
}

bool CharCliSkillFindByChapterProfession(uint32_t chapter, uint32_t profession, uint32_t* cursor, uint32_t* skill) {
    // A plain scan of the skill table from the cursor. After the last match the cursor rests at
    // CONST_SKILLS, so a further call returns false at once.
    for (uint32_t id = *cursor; id < CONST_SKILLS; ++id) {
        const SkillData* data = ConstSkillGet(id);
        if (data->useClass == 1 && data->chapter == chapter && data->profession == profession) {
            *skill = id;
            *cursor = id + 1;
            return true;
        }
    }
    *cursor = CONST_SKILLS;
    return false;
}

uint32_t CharCliSkillInventoryGetCopies(uint32_t skill) {
    // The owned bit decides before the count is looked at.
    if (!ICharCliGetContext()->skillOwnedBits.GetBit(skill))
        return 0;
    const CharSkillCount* entry = FindCount(skill);
    return entry ? entry->copies : 1;
}

// ---------------------------------------------------------------------------
// Commands.

uint32_t CharCliSkillUseOnTarget(uint32_t agent, uint32_t hotkey, uint32_t target) {
    const CharHotKeyState* state;
    const CharSkillSlot& slot = SlotOf(agent, hotkey, &state);
    // The result is 0 when the command was sent, CHAR_SKILL_NO_BAR without a bar, or the map kind
    // that refused it. Recharge and adrenaline are not checked, and no local state changes here.
    if (!state)
        return CHAR_SKILL_NO_BAR;
    uint32_t kind;
    if (!MapAllows(false, &kind))
        return kind;
    CharMsgSendCommandUseSkillOn(agent, slot.skill, slot.copy, target);
    return 0;
}

uint32_t CharCliSkillUse(uint32_t agent, uint32_t hotkey) {
    const CharHotKeyState* state;
    const CharSkillSlot& slot = SlotOf(agent, hotkey, &state);
    if (!state)
        return CHAR_SKILL_NO_BAR;
    uint32_t kind;
    if (!MapAllows(false, &kind))
        return kind;
    CharMsgSendCommandUseSkill(agent, slot.skill, slot.copy);
    return 0;
}

uint32_t CharCliSkillSetHotkey(uint32_t agent, uint32_t hotkey, uint32_t skill, uint32_t copy) {
    const CharHotKeyState* found;
    // Called for its range check and to learn whether there is a bar. It hands out a const
    // pointer, hence the second lookup before the write.
    SlotOf(agent, hotkey, &found);
    if (!found)
        return CHAR_SKILL_NO_BAR;
    uint32_t kind;
    if (!MapAllows(true, &kind))
        return kind;
    CharMsgSendSkillBarSet(agent, hotkey, skill, copy);
    CharHotKeyState* state = FindState(agent);
    // The local bar changes at once, without waiting for an answer. The new slot starts with no
    // adrenaline, recharge or flag.
    state->hotKey[hotkey] = CharSkillSlot{0, 0, 0, skill, copy};
    state->flagMask &= ~(1u << hotkey);
    PostAgent(CHAR_MSG_SKILL_BAR_CHANGED, agent);
    return 0;
}

uint32_t CharCliSkillSetBar(uint32_t agent, uint32_t count, const uint32_t* skills) {
    CharHotKeyState* state = FindState(agent);
    if (!state)
        return CHAR_SKILL_NO_BAR;
    uint32_t kind;
    if (!MapAllows(true, &kind))
        return kind;
    if (count > CHAR_SKILL_HOTKEYS)
        count = CHAR_SKILL_HOTKEYS;
    CharMsgSendSkillBarSetAll(agent, count, skills);
    // All keys are emptied first, so those past count end up without a skill.
    for (CharSkillSlot& slot : state->hotKey)
        slot = CharSkillSlot{};
    for (uint32_t i = 0; i < count; ++i) {
        // The copy number is how many earlier keys hold the same skill: skills 7, 9, 7 get copies
        // 0, 0 and 1.
        uint32_t copy = 0;
        for (uint32_t j = 0; j < i; ++j)
            copy += skills[j] == skills[i];
        state->hotKey[i].skill = skills[i];
        state->hotKey[i].copy = copy;
    }
    state->flagMask = 0;
    PostAgent(CHAR_MSG_SKILL_BAR_CHANGED, agent);
    return 0;
}

uint32_t CharCliSkillSwapHotkeys(uint32_t agent, uint32_t hotkey1, uint32_t hotkey2) {
    const CharHotKeyState* found;
    // Both calls find the same bar; two are made so that each hot key passes the range check
    // before it is used as an index.
    SlotOf(agent, hotkey1, &found);
    SlotOf(agent, hotkey2, &found);
    if (!found)
        return CHAR_SKILL_NO_BAR;
    CharHotKeyState* state = FindState(agent);
    CharSkillSlot& slot1 = state->hotKey[hotkey1];
    CharSkillSlot& slot2 = state->hotKey[hotkey2];
    // Two filled keys are swapped; with one filled, its skill moves to the other key. Two empty
    // keys send nothing. The messages name skill and copy, so they must go out before the slots
    // change places.
    if (slot1.skill && slot2.skill)
        CharMsgSendSkillBarSwap(agent, slot1.skill, slot1.copy, slot2.skill, slot2.copy);
    else if (slot1.skill)
        CharMsgSendSkillBarMove(agent, slot1.skill, slot1.copy, hotkey2);
    else if (slot2.skill)
        CharMsgSendSkillBarMove(agent, slot2.skill, slot2.copy, hotkey1);
    // Whole slots change places, so adrenaline and recharge travel with their skill.
    const CharSkillSlot held = slot1;
    slot1 = slot2;
    slot2 = held;
    // Both bits are read before either is cleared. With keys 1 and 3 and mask 0b0010, bit1 is 1
    // and bit2 is 0, and the mask becomes 0b1000.
    const uint32_t bit1 = state->flagMask >> hotkey1 & 1;
    const uint32_t bit2 = state->flagMask >> hotkey2 & 1;
    state->flagMask &= ~((1u << hotkey1) | (1u << hotkey2));
    state->flagMask |= bit1 << hotkey2 | bit2 << hotkey1;
    PostAgent(CHAR_MSG_SKILL_BAR_CHANGED, agent);
    return 0;
}

// ---------------------------------------------------------------------------
// Server messages.

void CharCliSkillOnAdrenalineGain(uint32_t agent, uint32_t amount) {
    CharHotKeyState* state = FindState(agent);
    if (!state)
        return;
    bool changed = false;
    for (CharSkillSlot& slot : state->hotKey) {
        // An empty slot gains nothing, nor does one that is recharging or disabled.
        if (slot.rechargeEnd || !slot.skill)
            continue;
        const uint32_t cost = AdrenalineCost(slot.skill);
        if (!cost)
            continue;
        // The sum is 64 bits wide so that a large amount cannot wrap below the cost. With a cost
        // of 100, 90 plus 25 is stored as 100.
        const uint64_t sum = (uint64_t)slot.adrenaline + amount;
        slot.adrenaline = sum < cost ? (uint32_t)sum : cost;
        changed = true;
    }
    if (!changed)
        return;
    CharskillPost(CHAR_MSG_ADRENALINE_GAINED, GainPayload{agent, 25.0f});
    // The shown values wait for SettleAdrenaline. The entry and the scheduled call belong
    // together: each run removes one entry and asserts that there is one.
    ICharCliGetContext()->skillAdrenalineUpdateArray.Add(agent);
    AvRunAfterActions(SettleAdrenaline, nullptr);
}

void CharCliSkillOnAdrenalineClear(uint32_t agent) {
    CharHotKeyState* state = FindState(agent);
    if (!state)
        return;
    // The real value is zeroed too, so a settle run still waiting for this agent copies 0 and does
    // not bring the old amount back.
    for (CharSkillSlot& slot : state->hotKey)
        slot.adrenaline = slot.shownAdrenaline = 0;
    PostAgent(CHAR_MSG_ADRENALINE_CHANGED, agent);
}

void CharCliSkillOnAdrenalineSet(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t value) {
    CharSkillSlot* slot = FindSlot(FindState(agent), skill, copy);
    if (!slot)
        return;
    // Both values change at once, with no settle step, and the value is taken as sent, without the
    // cap that a gain applies.
    slot->adrenaline = slot->shownAdrenaline = value;
    PostAgent(CHAR_MSG_ADRENALINE_CHANGED, agent);
}

void CharCliSkillOnAdrenalineSpend(uint32_t agent, uint32_t skill, uint32_t copy) {
    CharHotKeyState* state = FindState(agent);
    // If the spent skill is not on the bar, the other slots keep their adrenaline as well.
    if (!FindSlot(state, skill, copy))
        return;
    for (CharSkillSlot& slot : state->hotKey) {
        if (!slot.skill)
            continue;
        if (slot.skill == skill && slot.copy == copy) {
            slot.adrenaline = slot.shownAdrenaline = 0;
            continue;
        }
        // The test keeps the unsigned subtraction from wrapping: 10 and 25 become 0, 26 becomes 1
        // and 60 becomes 35. The shown value gets its own test because it may lag behind.
        slot.adrenaline = slot.adrenaline < ADRENALINE_STRIKE + 1 ? 0 : slot.adrenaline - ADRENALINE_STRIKE;
        slot.shownAdrenaline = slot.shownAdrenaline < ADRENALINE_STRIKE + 1
                                   ? 0
                                   : slot.shownAdrenaline - ADRENALINE_STRIKE;
    }
    PostAgent(CHAR_MSG_ADRENALINE_CHANGED, agent);
}

// Fills skillInventoryBits, a set apart from the skillOwnedBits that the inventory queries read,
// and posts nothing.
void CharCliSkillOnOwnedSkillBytes(uint32_t count, const uint32_t* words) {
    CharskillReplaceBits(&ICharCliGetContext()->skillInventoryBits, count, words);
}

void CharCliSkillOnReplace(uint32_t targetSkill, uint32_t sourceSkill, uint32_t sourceCopy) {
    // Everything is checked before anything changes.
    if (targetSkill == sourceSkill) {
        LogMsgA(LOG_DIAGNOSTIC, "Skill message 213 dropped: target and source are skill %u",
                targetSkill);
        return;
    }
    // The target ends up as a single copy numbered 0, so one that already has a count entry is
    // refused.
    if (FindCount(targetSkill)) {
        LogMsgA(LOG_DIAGNOSTIC, "Skill message 213 dropped: target skill %u already has copies",
                targetSkill);
        return;
    }
    CharSkillCount* source = FindCount(sourceSkill);
    const uint32_t copies = source ? source->copies : 1;
    // Copies are numbered from 0, so with 3 copies 0 to 2 are valid. Without an entry the count is
    // 1 and just copy 0 passes.
    if ((int32_t)sourceCopy < 0 || sourceCopy >= copies) {
        LogMsgA(LOG_DIAGNOSTIC, "Skill message 213 dropped: copy %d of skill %u (%u copies)",
                (int32_t)sourceCopy, sourceSkill, copies);
        return;
    }

    SetOwned(targetSkill, true);
    CharskillPost(CHAR_MSG_SKILL_COPY_ADDED, CopyAddedPayload{targetSkill, 0, -1});

    // With several copies the source stays owned and loses one; otherwise its last copy goes and
    // with it the owned bit.
    if (source && source->copies >= 2) {
        --source->copies;
        // One copy left: no entry.
        if (source->copies < 2)
            RemoveCount(sourceSkill);
    } else {
        RemoveCount(sourceSkill);
        SetOwned(sourceSkill, false);
    }
    CharskillPost(CHAR_MSG_SKILL_COPY_REMOVED, CopyRemovedPayload{sourceSkill, sourceCopy});

    const uint32_t agent = CharCliAgentGetControlled();
    // Just the controlled character's bar is updated; agent 0 means there is none. The inventory
    // changes and the final broadcast happen either way.
    if (CharHotKeyState* state = agent ? FindState(agent) : nullptr) {
        if (CharSkillSlot* slot = FindSlot(state, sourceSkill, sourceCopy))
            *slot = CharSkillSlot{0, 0, 0, targetSkill, 0};
        // Closes the gap in the numbering: when copy 1 of 0, 1, 2 is replaced, copy 2 becomes copy
        // 1 and still matches the remaining count.
        for (CharSkillSlot& slot : state->hotKey) {
            if (slot.skill == sourceSkill && slot.copy > sourceCopy)
                --slot.copy;
        }
        PreloadEffects(targetSkill);
        PostAgent(CHAR_MSG_SKILL_BAR_CHANGED, agent);
    }
    ICharBroadcastValue(CHAR_MSG_SKILL_REPLACED, targetSkill);
}

void CharCliSkillOnHotkeySet(uint32_t agent, uint32_t hotkey, uint32_t skill, uint32_t copy) {
    CharHotKeyState* state = FindState(agent);
    if (!state)
        return;
    if (hotkey >= CHAR_SKILL_HOTKEYS) {
        LogMsgA(LOG_DIAGNOSTIC, "Skill message 216 dropped: hot key %u", hotkey);
        return;
    }
    state->hotKey[hotkey] = CharSkillSlot{0, 0, 0, skill, copy};
    // Models are loaded early in the game map alone, where skills can be used.
    if (InGameMap())
        PreloadEffects(skill);
    PostAgent(CHAR_MSG_SKILL_BAR_CHANGED, agent);
}

void CharCliSkillOnBarSet(uint32_t agent, uint32_t skillsCount, const uint32_t* skills,
                          uint32_t copiesCount, const uint32_t* copies, uint32_t createFlag) {
    CharCliContext* context = ICharCliGetContext();
    unsigned index;
    CharHotKeyState* state = FindState(agent, &index);
    // Without createFlag a message for an agent that has no bar is ignored.
    if (!state) {
        if (!createFlag)
            return;
        CharHotKeyState created;
        created.agent = agent;
        created.pending.SetChunkSize(8);
        // index comes from the failed search, so the array stays sorted by agent. The new record
        // is then looked up again, because state must point at the one inside the array.
        context->hotKeyStates.Insert(index, created);
        state = FindState(agent);
        ASSERT(state);
    }
    // A copy of the old bar, taken before the slots are cleared, from which unchanged skills get
    // their state back.
    CharSkillSlot old[CHAR_SKILL_HOTKEYS];
    memcpy(old, state->hotKey, sizeof(old));

    state->activeSlot = CHAR_SKILL_NO_SLOT;
    state->flagMask = 0;
    for (CharSkillSlot& slot : state->hotKey)
        slot = CharSkillSlot{};
    // A key needs both a skill and a copy number, so the shorter list sets the count.
    uint32_t count = skillsCount < copiesCount ? skillsCount : copiesCount;
    if (count > CHAR_SKILL_HOTKEYS)
        count = CHAR_SKILL_HOTKEYS;
    const bool gameMap = InGameMap();
    for (uint32_t i = 0; i < count; ++i) {
        CharSkillSlot& slot = state->hotKey[i];
        slot.skill = skills[i];
        slot.copy = copies[i];
        // An update keeps the adrenaline and recharge of a skill that stays on the bar, even on
        // another key: skill 7 copy 0 moving from key 2 to key 5 keeps its rechargeEnd. With
        // createFlag each slot starts fresh.
        if (!createFlag) {
            for (const CharSkillSlot& kept : old) {
                if (kept.skill == skills[i] && kept.copy == copies[i]) {
                    slot = kept;
                    break;
                }
            }
        }
        if (gameMap)
            PreloadEffects(slot.skill);
    }
    PostAgent(CHAR_MSG_SKILL_BAR_CHANGED, agent);
}

void CharCliSkillOnOwnedSkills(uint32_t count, const uint32_t* words) {
    // Replaces the owned set as a whole; the count entries stay as they are.
    CharskillReplaceBits(&ICharCliGetContext()->skillOwnedBits, count, words);
    ICharBroadcastValue(CHAR_MSG_SKILLS_OWNED, 0);
}

void CharCliSkillOnSkillAdd(uint32_t skill, uint32_t copies) {
    // A count of 0 would set the owned bit for a skill without copies and make the copy number
    // below wrap.
    if (!copies) {
        LogMsgA(LOG_DIAGNOSTIC, "Skill message 219 dropped: skill %u with no copies", skill);
        return;
    }
    SetOwned(skill, true);
    // copies is the new total, not an increase: with 3 the entry becomes 3 and copy 2 is
    // announced.
    StoreCount(skill, copies);
    CharskillPost(CHAR_MSG_SKILL_COPY_ADDED, CopyAddedPayload{skill, copies - 1, -1});
}

void CharCliSkillOnSkillCopies(uint32_t skill, uint32_t copies) {
    // Posts nothing. A count of 0 drops the bit and the entry, 1 keeps the bit without an entry,
    // and 3 stores an entry of 3.
    SetOwned(skill, copies != 0);
    if (copies > 1)
        StoreCount(skill, copies);
    else
        RemoveCount(skill);
}

void CharCliSkillOnSkillRemove(uint32_t skill) {
    SetOwned(skill, false);
    uint32_t copies = 1;
    if (const CharSkillCount* entry = FindCount(skill)) {
        // Read before RemoveCount, which deletes the record that entry points at.
        copies = entry->copies;
        RemoveCount(skill);
    }
    // Announces each copy from the highest down, so 3 copies post 2, 1, 0. The bit and the entry
    // are gone by then, so a listener that asks gets 0 copies.
    for (uint32_t copy = copies; copy-- > 0;)
        CharskillPost(CHAR_MSG_SKILL_COPY_REMOVED, CopyRemovedPayload{skill, copy});
}

void CharCliSkillOnPendingRemove(uint32_t agent, uint32_t skill, uint32_t copy) {
    CharHotKeyState* state = FindState(agent);
    if (!state)
        return;
    unsigned index;
    CharSkillPending* pending =
        state->pending.SortedFind(PendingKey(skill, copy), &index, &CharSkillPending::key);
    if (!pending) {
        LogMsgA(LOG_DIAGNOSTIC, "Pending skill %u copy %d not found", skill, (int32_t)copy);
        return;
    }
    // Entries are inserted with a count of 1 and deleted when it reaches 0, so a stored 0 means
    // the bookkeeping is broken.
    ASSERT(pending->refCount);
    // Several adds may be open for the same copy; the last remove deletes the entry and posts.
    if (--pending->refCount)
        return;
    state->pending.DeleteOrdered(index);
    CharskillPost(CHAR_MSG_SKILL_PENDING, SkillStatePayload{agent, skill, copy, 0});
}

void CharCliSkillOnPendingAdd(uint32_t agent, uint32_t skill, uint32_t copy) {
    CharHotKeyState* state = FindState(agent);
    if (!state)
        return;
    unsigned index;
    const uint32_t key = PendingKey(skill, copy);
    // A repeated add just raises the count. Listeners hear of the first add alone, which pairs
    // with the single post of the last remove.
    if (CharSkillPending* pending = state->pending.SortedFind(key, &index, &CharSkillPending::key)) {
        ++pending->refCount;
        return;
    }
    state->pending.Insert(index, CharSkillPending{key, 1});
    CharskillPost(CHAR_MSG_SKILL_PENDING, SkillStatePayload{agent, skill, copy, 1});
}

void CharCliSkillOnRechargeStart(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t seconds) {
    CharSkillSlot* slot = FindSlot(FindState(agent), skill, copy);
    if (!slot)
        return;
    // A word with the top bit set is a negative time. It is dropped before the adrenaline is
    // touched.
    if ((int32_t)seconds < 0) {
        LogMsgA(LOG_DIAGNOSTIC, "Skill message 228 dropped: %d seconds", (int32_t)seconds);
        return;
    }
    ClearAdrenaline(agent, slot);
    // Zero seconds stores 0, no recharge, since EndTime would give a non-zero mark. The product is
    // 64 bits wide because large values times 1000 do not fit in 32; EndTime then caps it.
    slot->rechargeEnd = seconds ? EndTime((uint64_t)seconds * 1000) : 0;
    CharskillPost(CHAR_MSG_SKILL_RECHARGE,
         RechargePayload{agent, skill, copy, (float)seconds, (float)seconds});
}

void CharCliSkillOnRechargeEnd(uint32_t agent, uint32_t skill, uint32_t copy) {
    // Clears a running recharge and the disabled mark alike, and posts nothing.
    if (CharSkillSlot* slot = FindSlot(FindState(agent), skill, copy))
        slot->rechargeEnd = 0;
}

void CharCliSkillOnDisable(uint32_t agent, uint32_t skill, uint32_t copy) {
    CharSkillSlot* slot = FindSlot(FindState(agent), skill, copy);
    if (!slot)
        return;
    ClearAdrenaline(agent, slot);
    // The mark is not a time, so it does not run out; it stays until another message or a bar
    // change replaces it.
    slot->rechargeEnd = CHAR_SKILL_DISABLED;
    CharskillPost(CHAR_MSG_SKILL_RECHARGE, RechargePayload{agent, skill, copy, HUGE_VALF, HUGE_VALF});
}

void CharCliSkillOnRecharge(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t total,
                            uint32_t remaining) {
    CharSkillSlot* slot = FindSlot(FindState(agent), skill, copy);
    if (!slot)
        return;
    const float seconds = CharskillFloatOf(remaining);
    // Written as a negated test so that NaN is dropped along with negative times.
    if (!(seconds >= 0.0f)) {
        LogMsgA(LOG_DIAGNOSTIC, "Skill message 231 dropped: remaining time %g", (double)seconds);
        return;
    }
    if (seconds == 0.0f) {
        slot->rechargeEnd = 0;
    } else {
        const double ms = (double)seconds * 1000.0;
        // The cap is applied before the cast, because converting infinity or a huge double to an
        // integer is undefined. Adding 0.5 rounds to the nearest millisecond: 0.0625 s is 62.5 ms
        // and becomes 63.
        slot->rechargeEnd = EndTime(ms >= (double)CHAR_SKILL_RECHARGE_MAX_MS
                                        ? CHAR_SKILL_RECHARGE_MAX_MS
                                        : (uint64_t)(ms + 0.5));
    }
    CharskillPost(CHAR_MSG_SKILL_RECHARGE, RechargePayload{agent, skill, copy, CharskillFloatOf(total), seconds});
}

void CharCliSkillOnSlotFlag(uint32_t agent, uint32_t hotkey, uint32_t on) {
    CharHotKeyState* state = FindState(agent);
    if (!state)
        return;
    // The bound also protects the shifts below, which are undefined for 32 and above.
    if (hotkey >= CHAR_SKILL_HOTKEYS) {
        LogMsgA(LOG_DIAGNOSTIC, "Skill message 99 dropped: hot key %u", hotkey);
        return;
    }
    if (on)
        state->flagMask |= 1u << hotkey;
    else
        state->flagMask &= ~(1u << hotkey);
    CharskillPost(CHAR_MSG_SKILL_SLOT_FLAG, FlagPayload{agent, hotkey, on});
}

void CharCliSkillOnSlotFlags(uint32_t agent, uint32_t mask) {
    CharHotKeyState* state = FindState(agent);
    if (!state)
        return;
    // The XOR leaves the bits that differ: from 0b0110 to 0b0011 it is 0b0101, so key 0 is posted
    // as on and key 2 as off, while key 1 stays quiet.
    const uint32_t changed = state->flagMask ^ mask;
    // Stored before the posts, so a listener that asks for any key already sees the new mask.
    state->flagMask = mask;
    for (uint32_t bit = 0; bit < CHAR_SKILL_HOTKEYS; ++bit) {
        if (changed >> bit & 1)
            CharskillPost(CHAR_MSG_SKILL_SLOT_FLAG, FlagPayload{agent, bit, mask >> bit & 1});
    }
}

void CharCliSkillOnActivate(uint32_t agent, uint32_t skill, uint32_t copy) {
    CharHotKeyState* state = FindState(agent);
    unsigned hotkey;
    // FindSlot finds nothing for a null state, so the second test is reached with a valid one.
    // Activating the slot that is already active posts nothing.
    if (!FindSlot(state, skill, copy, &hotkey) || state->activeSlot == hotkey)
        return;
    // One slot is active at a time, so the end of the old one is posted before the start of the
    // new.
    if (state->activeSlot < CHAR_SKILL_HOTKEYS) {
        const CharSkillSlot& old = state->hotKey[state->activeSlot];
        CharskillPost(CHAR_MSG_SKILL_ACTIVE, SkillStatePayload{agent, old.skill, old.copy, 0});
    }
    state->activeSlot = hotkey;
    CharskillPost(CHAR_MSG_SKILL_ACTIVE, SkillStatePayload{agent, skill, copy, 1});
}

void CharCliSkillOnActivateEnd(uint32_t agent) {
    CharHotKeyState* state = FindState(agent);
    if (!state || state->activeSlot >= CHAR_SKILL_HOTKEYS)
        return;
    const CharSkillSlot& old = state->hotKey[state->activeSlot];
    // Reset before the post, so a listener that asks finds no active slot. old still refers to the
    // slot itself, which does not change.
    state->activeSlot = CHAR_SKILL_NO_SLOT;
    CharskillPost(CHAR_MSG_SKILL_ACTIVE, SkillStatePayload{agent, old.skill, old.copy, 0});
}

void CharCliSkillOnAgentForget(uint32_t agent) {
    unsigned index;
    // The pending list goes with the record. An adrenaline run still queued for the agent finds no
    // bar and copies nothing.
    if (FindState(agent, &index))
        ICharCliGetContext()->hotKeyStates.DeleteOrdered(index);
}
