// The character modules before they come: animation choice, equipment,
// shadows, item views and water are recorded ("Anim 7 2", ...) and do the
// least the views need; the animation choice answers sequences from a
// table the tests fill. Actions and triggers of the fighting, status and
// attachment modules go to them; every other module action is removed at
// once.
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <map>

#include "base/rtl/log.h"
#include "game/agentview/avcharint.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"

namespace {

// The call list stops growing at 4096 lines and later calls are dropped silently, so a long run
// has to call AvCharStandInReset before the part it wants to look at.
constexpr size_t AV_CHAR_STANDIN_KEPT = 4096;
std::vector<std::string> s_avCharStandInCalls;

struct AvCharAnimSeqStandIn {
    float length;
    std::vector<AvCharAnimKey> keys;
};
// Keyed by animation row. AvCharAnimResolve hands the row itself back as the sequence index, so
// the same key also serves the lookups by sequence.
std::map<uint32_t, AvCharAnimSeqStandIn> s_avCharAnimSeqs;
std::map<uint32_t, uint32_t> s_avCharAnimSkills;
std::map<uint32_t, uint32_t> s_avCharAnimPriorities;
// Maps a sequence id to a sequence index, unlike the skill table above it, which maps a kind to an
// animation row.
std::map<uint32_t, int32_t> s_avCharAnimSequenceIds;

}  // namespace

// Takes printf arguments and keeps at most 159 characters of the result, as vsnprintf cuts the
// rest to leave room for the terminator.
void AvCharStandInRecord(const char* format, ...) {
    if (s_avCharStandInCalls.size() >= AV_CHAR_STANDIN_KEPT)
        return;
    char line[160];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    s_avCharStandInCalls.push_back(line);
}

// Gives out the live list, not a copy: later calls add to it and AvCharStandInReset empties it
// under the caller.
const std::vector<std::string>& AvCharStandInCalls() {
    return s_avCharStandInCalls;
}

// Drops the recorded calls only; the animation tables stay filled until AvCharAnimStandInClear.
void AvCharStandInReset() {
    s_avCharStandInCalls.clear();
}

// Rows 55 to 58 (knock-down) set animation state bit 0x10 while they play.
void AvCharAnimSetRow(CAgentChar* view, uint32_t animation) {
    view->m_animation = animation;
    // Both branches matter: row 56 sets the bit and a following row 2 clears it again, which is
    // how AvCharGetUp can tell that another animation has replaced the knock-down.
    if (animation >= 55 && animation <= 58)
        view->m_animState |= AV_CHAR_STATE_KNOCKED;
    else
        view->m_animState &= ~AV_CHAR_STATE_KNOCKED;
}

void AvCharAnimPlay(CAgentChar* view, uint32_t animation) {
    AvCharAnimSetRow(view, animation);
    AvCharStandInRecord("Anim %u %u", view->m_agentId, animation);
}

// A row counts as present once AvCharAnimStandInSet has stored it; otherwise the answer is -1,
// which the callers test as a negative sequence.
int32_t AvCharAnimResolve(CAgentChar*, uint32_t animation) {
    return s_avCharAnimSeqs.count(animation) ? (int32_t)animation : -1;
}

bool AvCharAnimHas(CAgentChar* view, uint32_t animation) {
    return AvCharAnimResolve(view, animation) >= 0;
}

// The row comes straight from the skill table and is not checked against the sequence table, so it
// may name a row that has no length or keys.
int32_t AvCharAnimFindSkillSequence(CAgentChar*, uint32_t kind) {
    const auto it = s_avCharAnimSkills.find(kind);
    return it == s_avCharAnimSkills.end() ? -1 : (int32_t)it->second;
}

// Returns the time of the first entry with this key. A missing sequence or key gives infinity,
// which compares later than every finite time.
float AvCharAnimKeyTime(CAgentChar*, int32_t sequence, uint32_t key) {
    const auto it = s_avCharAnimSeqs.find((uint32_t)sequence);
    // The sign is tested as well because -1 turns into 0xFFFFFFFF in the cast and could otherwise
    // match a row stored under that number.
    if (sequence >= 0 && it != s_avCharAnimSeqs.end())
        for (const AvCharAnimKey& k : it->second.keys)
            if (k.key == key)
                return k.time;
    return std::numeric_limits<float>::infinity();
}

float AvCharAnimLength(CAgentChar*, int32_t sequence) {
    const auto it = s_avCharAnimSeqs.find((uint32_t)sequence);
    // An unknown or negative sequence counts as one second long, so callers that add or divide
    // lengths still get a usable number.
    return sequence >= 0 && it != s_avCharAnimSeqs.end() ? it->second.length : 1.0f;
}

void AvCharAnimPlaySeq(CAgentChar* view, uint32_t animation, int32_t sequence, float duration) {
    AvCharAnimSetRow(view, animation);
    // The duration is only written down, to four significant digits; nothing here runs for that
    // time or ends by itself.
    AvCharStandInRecord("AnimSeq %u %u %d %.4g", view->m_agentId, animation, sequence, (double)duration);
}

void AvCharAnimStandInSet(uint32_t animation, float length, std::vector<AvCharAnimKey> keys) {
    // A second call for the same row replaces both its length and its keys.
    s_avCharAnimSeqs[animation] = AvCharAnimSeqStandIn{length, std::move(keys)};
}

void AvCharAnimStandInSetSkill(uint32_t kind, uint32_t animation) {
    s_avCharAnimSkills[kind] = animation;
}

void AvCharAnimStandInSetPriority(uint32_t animation, uint32_t priority) {
    s_avCharAnimPriorities[animation] = priority;
}

void AvCharAnimStandInSetSequenceId(uint32_t sequenceId, int32_t index) {
    s_avCharAnimSequenceIds[sequenceId] = index;
}

int32_t AvCharAnimSequenceOf(CAgentChar*, uint32_t sequenceId) {
    const auto it = s_avCharAnimSequenceIds.find(sequenceId);
    return it == s_avCharAnimSequenceIds.end() ? -1 : it->second;
}

// Empties all four animation tables but leaves the recorded calls, which AvCharStandInReset
// clears.
void AvCharAnimStandInClear() {
    s_avCharAnimSequenceIds.clear();
    s_avCharAnimSeqs.clear();
    s_avCharAnimSkills.clear();
    s_avCharAnimPriorities.clear();
}

void AvCharAnimIdle(CAgentChar* view) {
    // Neither 61 nor 2 lies in 55 to 58, so going idle also clears the knocked state bit.
    AvCharAnimPlay(view, view->IsDead() ? 61u : 2u);
}

uint32_t AvCharAnimChooseMove(CAgentChar* view) {
    // Only x and y are looked at, and any value other than exact zero counts as moving. The row is
    // returned to the caller, not played.
    const bool moving = view->m_velocity.x != 0 || view->m_velocity.y != 0;
    return moving ? 20u : AV_CHAR_ANIM_NONE;
}

uint32_t AvCharAnimPriority(uint32_t animation) {
    // A row without an entry has priority 0, so a knock-down can interrupt it unless a test sets a
    // higher value.
    const auto it = s_avCharAnimPriorities.find(animation);
    return it == s_avCharAnimPriorities.end() ? 0 : it->second;
}

void AvCharAnimArmFidget(CAgentChar* view) {
    AvCharStandInRecord("ArmFidget %u", view->m_agentId);
}

void AvCharRunModuleAction(CAgentChar* view, IAgentView::ActionChar* action) {
    // Recorded before the handlers run, so the list shows the action ahead of whatever they record
    // themselves.
    AvCharStandInRecord("Action %u %u", action->code, view->m_agentId);
    // The emote handler is asked only when the attack handler returns false. If either returns
    // true the action is not removed here; if both refuse, it is removed at once.
    if (AvCharRunAttackAction(view, action) || AvCharRunEmoteAction(view, action))
        return;
    view->RemoveAction(action);
}

void AvCharModuleTrigger(CAgentChar* view, IAgentView::CTrigger* trigger) {
    AvCharStandInRecord("Trigger %u %u", view->m_agentId, trigger->m_type);
    if (AvCharAttackTrigger(view, trigger) || AvCharLinkTrigger(view, trigger))
        return;
    // Type 19 is the get-up trigger that AvCharKnockDown adds; it gets here only when the attack
    // and link handlers have both returned false.
    if (trigger->m_type == 19)
        AvCharGetUp(view, trigger);
}

void AvCharPlayInterrupt(CAgentChar* view, bool sound) {
    AvCharStandInRecord("Interrupt %u %d", view->m_agentId, sound ? 1 : 0);
}

void AvCharSoundStandIn(CAgentChar* view, const wchar_t*, uint32_t flags) {
    AvCharStandInRecord("Sound %u %u", view->m_agentId, flags);
}

void AvCharWaterEnter(CAgentChar* view, uint32_t waterKind) {
    AvCharStandInRecord("WaterEnter %u %u", view->m_agentId, waterKind);
}

void AvCharWakeSequence(CAgentChar* view, uint32_t sequence) {
    AvCharStandInRecord("WakeSequence %u 0x%X", view->m_agentId, sequence);
}

void AvCharWakeRelease(CAgentChar* view) {
    AvCharStandInRecord("WakeRelease %u", view->m_agentId);
}

void AvCharUpdateWeaponKind(CAgentChar* view, uint32_t main, uint32_t off) {
    AvCharStandInRecord("WeaponKind %u %u %u", view->m_agentId, main, off);
}

void AvCharApplyBundle(CAgentChar* view) {
    // Reads the bundle from the view's own status word, so callers must store the new bits first.
    // A word of 0x00050000 is recorded as 0x5.
    AvCharStandInRecord("Bundle %u 0x%X", view->m_agentId, view->m_dataVisible.statusFlags >> 16);
}

void AvCharApplyWeaponModel(CAgentChar* view) {
    // Records 1 or 0 for bit 0x8000 as it stands in the view at the time of the call, so this bit
    // too has to be stored beforehand.
    AvCharStandInRecord("WeaponModel %u %d", view->m_agentId, (view->m_dataVisible.statusFlags & 0x8000) ? 1 : 0);
}

void AvCharClearHand(CAgentChar* view, uint32_t slot) {
    AvCharStandInRecord("ClearHand %u %u", view->m_agentId, slot);
}

void AvCharSetEquippedItem(CAgentChar* view, uint32_t slot, uint32_t item) {
    AvCharStandInRecord("Equip %u %u %u", view->m_agentId, slot, item);
}

void AvCharReleaseItemSpawns(CAgentChar* view) {
    AvCharStandInRecord("ItemSpawns %u", view->m_agentId);
}

void AvCharShadowFadeOut(CAgentChar* view, float seconds) {
    AvCharStandInRecord("ShadowFadeOut %u %g", view->m_agentId, (double)seconds);
}

void AvCharEffectModel(CAgentChar* view, const char* which, uint32_t flags) {
    AvCharStandInRecord("EffectModel %u %s %u", view->m_agentId, which, flags);
}

// ---------------------------------------------------------------------------
// The compass colour before the character records come: by the allegiance
// alone (no dead, linked or team colours yet).

AvCharData* AvGetCharData(AvCharData* out, uint32_t agentId, uint32_t alt) {
    (void)alt;
    *out = {};
    const CAvView* view = AvManagerFindCharView(agentId);
    // The record was zeroed above, so an agent without a character view yields all zeros, not the
    // default colour.
    if (!view)
        return out;
    // Only words[0] is filled. Allegiances 3 and 6 have their own colours and every other value
    // shares the default.
    switch (AvCharViewGetAllegiance(view)) {
    case 3:
        out->words[0] = 0xFFFF0000u;
        break;
    case 6:
        out->words[0] = 0xFFA0FF00u;
        break;
    default:
        out->words[0] = 0xFF00FF00u;
        break;
    }
    return out;
}
