// The agent view's facade for character views: actions and effects posted
// to a view, its state changed at once, or the agent's stored record
// written when it has no view; the cinematic mode; the character queries.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avcharint.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"

namespace {

// Each payload starts with the agent id. Status adds the shown bits and a mask of those reported
// as changed; the others add the new value or values.
enum : uint32_t {
    AV_API_MSG_STATUS = 0x10000009,
    AV_API_MSG_COMBO = 0x1000000A,
    AV_API_MSG_LEVEL = 0x10000014,
    AV_API_MSG_PROFESSIONS = 0x1000001D,
};
// Status bits outside this mask are stored but never put into a broadcast from here.
constexpr uint32_t AV_API_STATUS_SHOWN = 0x80008892;

bool s_avApiRecording;
// The shadow level from before the cinematic, kept between AvCinematicBegin and AvCinematicEnd.
// There is one slot, so the two calls must come in pairs and not nested.
uint32_t s_avApiCinematicShadow;
std::vector<std::string> s_avApiCalls;

// Declared apart from its definition because GCC does not accept the attribute there. It makes the
// compiler check each argument against the format, which is why callers cast floats to double and
// small integers to unsigned.
void AvApiRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AvApiRecord(const char* format, ...) {
    // Past 4096 entries new calls are dropped, so the list keeps the earliest ones and a recording
    // left on cannot grow without end.
    if (!s_avApiRecording || s_avApiCalls.size() >= 4096)
        return;
    // Longer lines are cut to 199 characters; vsnprintf ends the text with a zero in either case.
    char line[200];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    s_avApiCalls.push_back(line);
}

// Gives the bits of the float, not its number: 1.0f becomes 0x3F800000, where a cast would give 1.
// Action and effect words are integers, so whoever reads such a word has to copy the bits back.
uint32_t AvApiWord(float value) {
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    return word;
}

// The character view of an agent (never the placeholder view).
CAgentChar* AvApiChar(uint32_t agentId) {
    // Agent 0 is answered here without a lookup, so callers handle it the same way as an agent
    // without a view.
    return agentId ? AvCharFind(agentId) : nullptr;
}

void AvApiAssertAgent(uint32_t agentId) {
    ASSERT_TEXT(agentId, "agent");
}

// For calls that make no sense without a view. Both a zero agent and a missing view assert, so
// callers use the result unchecked; a caller handling server data can ask AvCharDispatchAccepts
// first.
CAgentChar* AvApiNeedView(uint32_t agentId) {
    AvApiAssertAgent(agentId);
    CAgentChar* view = AvApiChar(agentId);
    ASSERT_TEXT(view, "agentPtr");
    return view;
}

// Queues the action, then writes the words in the order listed. The length is not checked against
// the array, so a list must fit it; the longest in use has six words, for the cast.
IAgentView::ActionChar* AvApiAction(CAgentChar* view, uint32_t code, std::initializer_list<uint32_t> words) {
    IAgentView::ActionChar* action = view->QueueAction(code);
    uint32_t i = 0;
    for (uint32_t w : words)
        action->words[i++] = w;
    return action;
}

// The counterpart of AvApiAction for the view's effect queue, with the same rule that the list
// must fit the words.
IAgentView::EffectChar* AvApiEffect(CAgentChar* view, uint32_t code, std::initializer_list<uint32_t> words) {
    IAgentView::EffectChar* effect = view->QueueEffect(code);
    uint32_t i = 0;
    for (uint32_t w : words)
        effect->words[i++] = w;
    return effect;
}

// A posted action that effects posted next attach to.
void AvApiActionLast(uint32_t agentId, uint32_t code) {
    if (CAgentChar* view = AvApiChar(agentId)) {
        AvApiAction(view, code, {});
        // Set only once the action is queued. For an agent without a view an earlier last action
        // stays as it was.
        AvCharSetLastAction(code, agentId);
    }
}

// Works on the stored record as well as on a view's visible copy. No record and an unknown
// statistic both give null, so callers need one check; only the unknown statistic is logged.
IAgentView::CCharStat* AvApiStat(IAgentView::CCharData* data, uint32_t stat) {
    if (!data)
        return nullptr;
    if (stat == AV_CHAR_STAT_ENERGY)
        return &data->energy;
    if (stat == AV_CHAR_STAT_HEALTH)
        return &data->health;
    LogMsgA(LOG_WARNING, "Character statistic %u unknown", stat);
    return nullptr;
}

void AvApiSetStatus(IAgentView::CCharData* data, uint32_t flags, bool onlyNew) {
    const bool dead = (flags & AV_CHAR_STATUS_DEAD) != 0;
    // Must be read before the next line overwrites the flags, or a new death could not be told
    // from an old one.
    const bool wasDead = (data->statusFlags & AV_CHAR_STATUS_DEAD) != 0;
    data->statusFlags = flags;
    // Without onlyNew every call with the dead bit empties the shown values again. With it only
    // the change from alive to dead does, so a repeated dead status leaves the shown values alone.
    // The value and valueRate fields are untouched in both cases.
    if (dead && (!onlyNew || !wasDead)) {
        data->energy.shownRate = data->energy.shown = 0;
        data->health.shownRate = data->health.shown = 0;
    }
}

void AvApiBroadcast(uint32_t msgId, std::initializer_list<uint32_t> words) {
    uint32_t payload[4] = {};
    uint32_t i = 0;
    for (uint32_t w : words)
        payload[i++] = w;
    // The size covers the words given and not the whole array: three words send 12 bytes. Four is
    // the most a list may hold.
    IAvHooks()->broadcast(msgId, payload, i * sizeof(uint32_t), 0);
}

// Turns a statistic into what a caller may draw: the fill is held between 0 and 1, so 1.2 comes
// out as 1, and a negative value is reported as 0.
void AvApiFillStat(const IAgentView::CCharStat& stat, uint32_t status, bool view, AvCharStat* out) {
    float fill = CharStatFraction(stat);
    fill = fill < 0 ? 0 : (fill > 1.0f ? 1.0f : fill);
    out->fill = fill;
    out->maximum = stat.maximum;
    out->rate = stat.shownRate;
    out->value = stat.value < 0 ? 0 : stat.value;
    out->flags = status;
    // Death overrides whatever the statistic still holds, so a bar never shows a remainder. The
    // value is replaced by 1 only for data from a view; a stored record keeps its own.
    if (status & AV_CHAR_STATUS_DEAD) {
        out->fill = 0;
        out->rate = 0;
        if (view)
            out->value = 1.0f;
    }
}

// Looks at the view's visible data first, then at the stored record, and otherwise reports a full
// bar with all other fields 0. The visible data comes first because queued effects may not yet
// have brought it level with the record.
void AvApiGetStat(uint32_t agentId, uint32_t stat, AvCharStat* out) {
    ASSERT_TEXT(out, "stat");
    if (CAgentChar* view = AvApiChar(agentId)) {
        const IAgentView::CCharData& d = view->m_dataVisible;
        // Choosing by zero or non-zero relies on AV_CHAR_STAT_ENERGY being 0 and
        // AV_CHAR_STAT_HEALTH not being 0.
        AvApiFillStat(stat ? d.health : d.energy, d.statusFlags, true, out);
        return;
    }
    if (const IAgentView::CCharData* d = CharDataFind(agentId)) {
        AvApiFillStat(stat ? d->health : d->energy, d->statusFlags, false, out);
        return;
    }
    *out = {1.0f, 0, 0, 0, 0};
}

}  // namespace

// ---------------------------------------------------------------------------

void AvCharRecordCalls(bool on) {
    // Switching on and switching off both empty the list, so the calls have to be read before
    // recording is switched off.
    s_avApiRecording = on;
    s_avApiCalls.clear();
}

// The live list and not a copy: a reference kept by the caller grows with later calls and is
// emptied by the next AvCharRecordCalls.
const std::vector<std::string>& AvCharRecordedCalls() {
    return s_avApiCalls;
}

// Turns bad ids from the server into a log line before they reach calls that assert, such as
// AvCharSetWeaponSlot. Pass needsView for calls that go through AvApiNeedView; without it only
// agent 0 is refused.
bool AvCharDispatchAccepts(uint32_t agentId, bool needsView, const char* call) {
    if (!agentId) {
        LogMsgA(LOG_WARNING, "%s: agent 0 from the server ignored", call);
        return false;
    }
    if (needsView && !AvApiChar(agentId)) {
        LogMsgA(LOG_WARNING, "%s: agent %u has no character view", call, agentId);
        return false;
    }
    return true;
}

int32_t AvCharRefreshModel(uint32_t agentId) {
    AvApiRecord("AvCharRefreshModel %u", agentId);
    CAgentChar* view = AvApiChar(agentId);
    if (!view)
        return 0;
    // The model is built first so that the animation started next plays on the new one.
    view->BuildModel();
    AvCharAnimPlay(view, 6);
    return 1;
}

void AvCharPostAction0(uint32_t agentId) {
    AvApiRecord("AvCharPostAction0 %u", agentId);
    AvApiActionLast(agentId, 0);
}

void AvCharPostAction1(uint32_t agentId) {
    AvApiRecord("AvCharPostAction1 %u", agentId);
    AvApiActionLast(agentId, 1);
}

void AvCharPostAction2(uint32_t agentId) {
    AvApiRecord("AvCharPostAction2 %u", agentId);
    // Unlike actions 0 and 1 this neither sets nor clears the last action, so effects posted next
    // still attach to whatever was last before.
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiAction(view, 2, {});
}

void AvCharPostAttack(uint32_t agentId, uint32_t target, uint32_t value) {
    AvApiRecord("AvCharPostAttack %u %u %u", agentId, target, value);
    if (CAgentChar* view = AvApiChar(agentId)) {
        // The fourth word is the mark left by AvCharMarkNextAttack. Neither call passes an agent
        // along with the mark, so the next attack posted on a view takes it, whichever agent that
        // is. An attack for an agent without a view does not reach this and leaves the mark.
        AvApiAction(view, 3, {target, 0, value, AvCharTakeAttackMark()});
        // Ends the attachment, so effects posted after the attack do not join an action from
        // before it.
        AvCharClearLastAction();
    }
}

void AvCharMarkNextAttack(uint32_t agentId) {
    AvApiRecord("AvCharMarkNextAttack %u", agentId);
    // Without a view no attack of this agent would be queued to take the mark, so none is left
    // behind for another agent's attack.
    if (AvApiChar(agentId))
        AvCharSetAttackMark(1);
}

void AvCharPostEffect0(uint32_t agentId, uint32_t a, uint32_t b) {
    AvApiRecord("AvCharPostEffect0 %u %u %u", agentId, a, b);
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 0, {a, b});
}

void AvCharPostEffect1(uint32_t agentId) {
    AvApiRecord("AvCharPostEffect1 %u", agentId);
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 1, {});
}

void AvCharSetBang(uint32_t agentId, uint32_t bang) {
    AvApiRecord("AvCharSetBang %u %u", agentId, bang);
    if (CAgentChar* view = AvApiChar(agentId))
        AvCharSetBangView(view, bang);
}

void AvCharClearBang(uint32_t agentId) {
    AvApiRecord("AvCharClearBang %u", agentId);
    if (CAgentChar* view = AvApiChar(agentId))
        AvCharClearBangView(view);
}

void AvCharSetComboState(uint32_t agentId, uint32_t value) {
    AvApiRecord("AvCharSetComboState %u %u", agentId, value);
    CAgentChar* view = AvApiChar(agentId);
    if (!view)
        return;
    // A combo effect still waiting is taken out first. With 3 queued and 0 arriving next, the 3
    // would otherwise run later and undo the reset.
    if (IAgentView::EffectChar* old = view->FindEffect(3))
        view->RemoveEffect(old);
    // Zero takes effect and is announced at once, while any other value waits its turn in the
    // effect queue.
    if (!value) {
        view->m_comboState = 0;
        AvApiBroadcast(AV_API_MSG_COMBO, {agentId, 0});
    } else {
        AvApiEffect(view, 3, {value});
    }
}

void AvCharChangeHealth(uint32_t agentId, uint32_t source, float delta, uint32_t b, uint32_t flags) {
    AvApiRecord("AvCharChangeHealth %u %u %g %u %u", agentId, source, (double)delta, b, flags);
    AvApiAssertAgent(agentId);
    IAgentView::CCharData* data = CharDataGet(agentId);
    float applied = 0;
    // Bit value 2 in flags keeps the stored health as it is: flags 1 changes it, flags 2 or 3 do
    // not. The effect is posted either way and carries both the requested and the applied change,
    // the latter 0 when nothing was stored.
    if (data && !(flags & 2))
        applied = CharStatChangeShown(&data->health, delta);
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 2, {source, AvApiWord(delta), AvApiWord(applied), b, flags});
}

void AvPostImpact(const AvMapPoint* p, uint32_t a, uint32_t b, uint32_t count, uint32_t c) {
    AvApiRecord("AvPostImpact %g %g %u %u %u %u %u", (double)p->x, (double)p->y, p->plane, a, b, count, c);
    // An impact belongs to a place and not to an agent, so it is posted to the placeholder view;
    // without one it is dropped.
    CAgentChar* placeholder = AvCharPlaceholder();
    if (!placeholder)
        return;
    // Packs three values into one word: plane in the low 16 bits, count in the next 8, c in the
    // top 8. Plane 2, count 300 and c 5 give 0x05FF0002. The count stops at 255, while plane and c
    // simply lose their higher bits.
    const uint32_t bytes = (p->plane & 0xFFFF) | ((count > 255 ? 255 : count) << 16) | ((c & 0xFF) << 24);
    AvApiEffect(placeholder, 10, {a, b, AvApiWord(p->x), AvApiWord(p->y), bytes});
    // Runs the effect at once instead of leaving it queued on the placeholder.
    placeholder->PumpEffects();
}

void AvCharPostEffect9(uint32_t agentId, uint32_t target, uint32_t effectId) {
    AvApiRecord("AvCharPostEffect9 %u %u %u", agentId, target, effectId);
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 9, {target, effectId});
}

void AvCharPostAction5(uint32_t agentId, uint32_t a, uint32_t b, uint32_t flags) {
    AvApiRecord("AvCharPostAction5 %u %u %u 0x%x", agentId, a, b, flags);
    if (CAgentChar* view = AvApiChar(agentId)) {
        // The words are not in the order of the parameters: flags goes before b.
        AvApiAction(view, 5, {a, flags, b});
        AvCharClearLastAction();
    }
}

namespace {

// Shared by actions 6, 7 and 8. The code is printed into the recorded name, so a recording reads
// as if each public function had written its own line.
void AvApiPostLevelAction(uint32_t code, uint32_t agentId, uint32_t a, uint32_t b) {
    AvApiRecord("AvCharPostAction%u %u %u %u", code, agentId, a, b);
    if (CAgentChar* view = AvApiChar(agentId)) {
        AvApiAction(view, code, {a, b});
        AvCharClearLastAction();
    }
}

}  // namespace

void AvCharPostAction6(uint32_t agentId, uint32_t a, uint32_t b) {
    AvApiPostLevelAction(6, agentId, a, b);
}

void AvCharPostAction7(uint32_t agentId, uint32_t a, uint32_t b) {
    AvApiPostLevelAction(7, agentId, a, b);
}

void AvCharPostAction8(uint32_t agentId, uint32_t a, uint32_t b) {
    AvApiPostLevelAction(8, agentId, a, b);
}

void AvCharSetWeaponSlot(uint32_t agentId, uint32_t slot, uint32_t value) {
    AvApiRecord("AvCharSetWeaponSlot %u %u %u", agentId, slot, value);
    // Asserts without a view, unlike most posts here, which quietly do nothing.
    // AvCharRestoreWeapons posts the same action for each slot that has an item.
    AvApiAction(AvApiNeedView(agentId), 9, {slot, value});
    AvCharClearLastAction();
}

void AvCharPostEffect4(uint32_t agentId, uint32_t a) {
    AvApiRecord("AvCharPostEffect4 %u %u", agentId, a);
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 4, {a});
}

void AvCharPostEffect5(uint32_t agentId, uint32_t a, uint32_t b) {
    AvApiRecord("AvCharPostEffect5 %u %u %u", agentId, a, b);
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 5, {a, b});
}

void AvCharSetGlow(uint32_t agentId, uint32_t glow) {
    AvApiRecord("AvCharSetGlow %u %u", agentId, glow);
    if (CAgentChar* view = AvApiChar(agentId))
        AvCharSetGlowView(view, glow);
}

void AvCharSetGuild(uint32_t agentId, uint16_t guildId) {
    AvApiRecord("AvCharSetGuild %u %u", agentId, (unsigned)guildId);
    if (IAgentView::CCharData* data = CharDataGet(agentId))
        data->guildId = guildId;
}

// Writes the same stored field as AvCharSetGuild, but leaves an agent without a view alone.
void AvCharSetGuildNow(uint32_t agentId, uint16_t guildId) {
    AvApiRecord("AvCharSetGuildNow %u %u", agentId, (unsigned)guildId);
    // Used without a check, so every agent with a character view must have a stored record.
    if (AvApiChar(agentId))
        CharDataGet(agentId)->guildId = guildId;
}

void AvCharSetLevel(uint32_t agentId, uint8_t level) {
    AvApiRecord("AvCharSetLevel %u %u", agentId, (unsigned)level);
    if (IAgentView::CCharData* data = CharDataGet(agentId))
        data->level = level;
    // The visible copy is changed directly, without an effect, so the new level can be read from
    // the view as soon as the call returns. The announcement follows with or without a view.
    if (CAgentChar* view = AvApiChar(agentId))
        view->m_dataVisible.level = level;
    AvApiBroadcast(AV_API_MSG_LEVEL, {agentId, level});
}

void AvCharLevelUp(uint32_t agentId, uint8_t level) {
    AvApiRecord("AvCharLevelUp %u %u", agentId, (unsigned)level);
    if (IAgentView::CCharData* data = CharDataGet(agentId))
        data->level = level;
    // The record already has the new level, but the view learns it through the effect, in order
    // with other effects. The broadcast is made here only when there is no view to run one.
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 6, {level});
    else
        AvApiBroadcast(AV_API_MSG_LEVEL, {agentId, level});
}

void AvCharPostEffect7(uint32_t agentId, uint32_t source, uint32_t value) {
    AvApiRecord("AvCharPostEffect7 %u %u %u", agentId, source, value);
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 7, {source, value});
}

void AvCharPostCast(uint32_t agentId, const AvMapPoint* p, float time, uint32_t effectId, uint32_t b) {
    AvApiRecord("AvCharPostCast %u %g %g %u %g %u %u", agentId, (double)p->x, (double)p->y, p->plane,
                (double)time, effectId, b);
    if (CAgentChar* view = AvApiChar(agentId)) {
        // The time and both coordinates travel as float bits, the plane as a plain number. The
        // cast is then kept as the last action, so effects posted next attach to it.
        AvApiAction(view, 11, {b, AvApiWord(time), effectId, AvApiWord(p->x), AvApiWord(p->y), p->plane});
        AvCharSetLastAction(11, agentId);
    }
}

void AvCharPostAction12(uint32_t agentId, uint32_t a, uint32_t b) {
    AvApiRecord("AvCharPostAction12 %u %u %u", agentId, a, b);
    if (CAgentChar* view = AvApiChar(agentId)) {
        AvApiAction(view, 12, {a, b});
        AvCharSetLastAction(12, agentId);
    }
}

void AvCharRefreshPartyState(uint32_t agentId) {
    AvApiRecord("AvCharRefreshPartyState %u", agentId);
    if (CAgentChar* view = AvApiChar(agentId))
        view->RefreshParty(false);
}

void AvRefreshPartyStates() {
    AvApiRecord("AvRefreshPartyStates");
    // The count is asked for only once the manager exists.
    if (!AvManagerIsCreated())
        return;
    const uint32_t count = AvManagerGetCount();
    // The count is an upper bound for agent ids and not the number of character views, so ids
    // without one are met and skipped. Id 0 is no agent.
    for (uint32_t agent = 1; agent < count; ++agent)
        if (CAgentChar* view = AvApiChar(agent))
            view->RefreshParty(false);
}

void AvCharPostAction13(uint32_t agentId, uint32_t a) {
    AvApiRecord("AvCharPostAction13 %u %u", agentId, a);
    if (CAgentChar* view = AvApiChar(agentId)) {
        AvApiAction(view, 13, {a});
        AvCharClearLastAction();
    }
}

void AvCharSetProfessions(uint32_t agentId, uint8_t primary, uint8_t secondary) {
    AvApiRecord("AvCharSetProfessions %u %u %u", agentId, (unsigned)primary, (unsigned)secondary);
    AvApiAssertAgent(agentId);
    if (IAgentView::CCharData* data = CharDataGet(agentId)) {
        data->primary = primary;
        data->secondary = secondary;
    }
    if (CAgentChar* view = AvApiChar(agentId)) {
        view->m_dataVisible.primary = primary;
        view->m_dataVisible.secondary = secondary;
    }
    AvApiBroadcast(AV_API_MSG_PROFESSIONS, {agentId, primary, secondary});
}

void AvCharPostAction15(uint32_t agentId) {
    AvApiRecord("AvCharPostAction15 %u", agentId);
    if (CAgentChar* view = AvApiChar(agentId)) {
        AvApiAction(view, 15, {});
        AvCharClearLastAction();
    }
}

void AvCharSetAllegiance(uint32_t agentId, uint32_t allegiance) {
    AvApiRecord("AvCharSetAllegiance %u %u", agentId, allegiance);
    // Nothing is stored here: for an agent without a view the new allegiance is dropped.
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 8, {allegiance});
}

void AvRunAfterActions(AvCallback callback, void* param) {
    AvApiRecord("AvRunAfterActions");
    // The pointer is handed on as it is, so what it points to must still be there when the
    // callback runs.
    AvCharQueueCallback(callback, param);
}

CAvView* AvFindCharView(uint32_t agentId) {
    AvApiRecord("AvFindCharView %u", agentId);
    // Null for agent 0 and for an agent without a character view. The lookup is recorded, unlike
    // the AvGetChar queries further down.
    return AvApiChar(agentId);
}

void AvCharPostAction17(uint32_t agentId) {
    AvApiRecord("AvCharPostAction17 %u", agentId);
    AvApiActionLast(agentId, 17);
}

void AvCharPostAction18(uint32_t agentId) {
    AvApiRecord("AvCharPostAction18 %u", agentId);
    AvApiActionLast(agentId, 18);
}

void AvCharPostAction19(uint32_t agentId) {
    AvApiRecord("AvCharPostAction19 %u", agentId);
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiAction(view, 19, {});
}

void AvCharPostAttackAlt(uint32_t agentId, uint32_t target, uint32_t skillId) {
    AvApiRecord("AvCharPostAttackAlt %u %u %u", agentId, target, skillId);
    if (CAgentChar* view = AvApiChar(agentId)) {
        // The same layout as action 3, with the skill id in the third word, and it takes the same
        // attack mark.
        AvApiAction(view, 21, {target, 0, skillId, AvCharTakeAttackMark()});
        AvCharClearLastAction();
    }
}

void AvCharChangeStat(uint32_t agentId, uint32_t source, uint32_t stat, float delta, uint32_t b,
                      uint32_t flags) {
    AvApiRecord("AvCharChangeStat %u %u %u %g %u %u", agentId, source, stat, (double)delta, b, flags);
    AvApiAssertAgent(agentId);
    IAgentView::CCharStat* stored = AvApiStat(CharDataGet(agentId), stat);
    // A missing record or unknown statistic ends the call, so the view gets no effect either.
    // AvCharChangeHealth differs: it posts its effect even without a record.
    if (!stored)
        return;
    CAgentChar* view = AvApiChar(agentId);
    // With a view the stored statistic always follows; without one flag bit
    // 0 keeps it.
    if (view) {
        const float applied = CharStatChangeShown(stored, delta);
        AvApiEffect(view, 11, {source, stat, AvApiWord(delta), AvApiWord(applied), b, flags});
    } else if (!(flags & 1)) {
        // Without a view, flags 1 changes nothing and flags 2 still applies the change. The bit
        // AvCharChangeHealth tests is another one, so the flags of the two calls cannot be
        // exchanged.
        CharStatChangeShown(stored, delta);
    }
}

void AvCharPostAction22(uint32_t agentId) {
    AvApiRecord("AvCharPostAction22 %u", agentId);
    AvApiActionLast(agentId, 22);
}

void AvCharPostAction23(uint32_t agentId) {
    AvApiRecord("AvCharPostAction23 %u", agentId);
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiAction(view, 23, {});
}

void AvCharPostAction24(uint32_t agentId, float value) {
    AvApiRecord("AvCharPostAction24 %u %g", agentId, (double)value);
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiAction(view, 24, {AvApiWord(value)});
}

void AvCharPostAction25(uint32_t agentId, uint32_t target, uint32_t skillId) {
    AvApiRecord("AvCharPostAction25 %u %u %u", agentId, target, skillId);
    if (CAgentChar* view = AvApiChar(agentId)) {
        AvApiAction(view, 25, {target, skillId});
        AvCharClearLastAction();
    }
}

void AvCharSetStatValue(uint32_t agentId, uint32_t stat, float value, float rate) {
    AvApiRecord("AvCharSetStatValue %u %u %g %g", agentId, stat, (double)value, (double)rate);
    AvApiAssertAgent(agentId);
    IAgentView::CCharStat* stored = AvApiStat(CharDataGet(agentId), stat);
    if (!stored)
        return;
    // The record has the value and its rate at once; the view follows when the effect runs. The
    // shown value is not touched, that is left to AvCharSetStatShown.
    stored->value = value;
    stored->valueRate = rate;
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 12, {stat, AvApiWord(value), AvApiWord(rate)});
}

void AvCharPostEffect13(uint32_t agentId, uint32_t a, uint32_t value) {
    AvApiRecord("AvCharPostEffect13 %u %u %u", agentId, a, value);
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 13, {a, value});
}

void AvCharSetStatShown(uint32_t agentId, uint32_t stat, float value) {
    AvApiRecord("AvCharSetStatShown %u %u %g", agentId, stat, (double)value);
    AvApiAssertAgent(agentId);
    IAgentView::CCharStat* stored = AvApiStat(CharDataGet(agentId), stat);
    if (!stored)
        return;
    stored->shown = value;
    // Cannot be null here: the statistic passed the same lookup above, and the visible data is
    // part of the view. No effect is queued, so record and view change together.
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiStat(&view->m_dataVisible, stat)->shown = value;
}

void AvCharSetStatRate(uint32_t agentId, uint32_t stat, float rate) {
    AvApiRecord("AvCharSetStatRate %u %u %g", agentId, stat, (double)rate);
    AvApiAssertAgent(agentId);
    IAgentView::CCharStat* stored = AvApiStat(CharDataGet(agentId), stat);
    if (!stored)
        return;
    // Stored now, while the view's copy waits for the effect.
    stored->shownRate = rate;
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 15, {stat, AvApiWord(rate)});
}

void AvCharSetStatMax(uint32_t agentId, uint32_t stat, uint32_t maximum) {
    AvApiRecord("AvCharSetStatMax %u %u %u", agentId, stat, maximum);
    AvApiAssertAgent(agentId);
    IAgentView::CCharData* data = CharDataGet(agentId);
    IAgentView::CCharStat* stored = AvApiStat(data, stat);
    if (!stored)
        return;
    CAgentChar* view = AvApiChar(agentId);
    // With no view to keep in step, only the maximum itself is written.
    if (!view) {
        stored->maximum = maximum;
        return;
    }
    // For a dead character the maximum is written plainly, leaving the emptied shown values alone;
    // for a living one CharStatSetMaximum makes the change.
    if (data->statusFlags & AV_CHAR_STATUS_DEAD)
        stored->maximum = maximum;
    else
        CharStatSetMaximum(stored, maximum);
    IAgentView::CCharStat* visible = AvApiStat(&view->m_dataVisible, stat);
    // A view that has no maximum yet gets it at once instead of waiting for the effect. One that
    // already has a maximum keeps it until the effect runs.
    if (!visible->maximum)
        visible->maximum = maximum;
    // Comes after the maximum is set, so on maps of kind 0 the stored shown value ends at 1
    // whatever the step above made of it. Agents without a view returned earlier and do not get
    // this.
    if (IAvHooks()->mapKind() == 0)
        stored->shown = 1.0f;
    AvApiEffect(view, 14, {stat, maximum});
}

void AvCharChangeEnergy(uint32_t agentId, uint32_t stat, float delta) {
    AvApiRecord("AvCharChangeEnergy %u %u %g", agentId, stat, (double)delta);
    // The statistic is a parameter only because the effect carries it on; any other than energy
    // asserts.
    ASSERT_TEXT(stat == AV_CHAR_STAT_ENERGY, "stat == AV_CHAR_STAT_ENERGY");
    IAgentView::CCharData* data = CharDataGet(agentId);
    if (data)
        CharStatChangeShown(&data->energy, delta);
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 16, {stat, AvApiWord(delta)});
}

void AvCharSetFlags(uint32_t agentId, uint32_t flags) {
    AvApiRecord("AvCharSetFlags %u 0x%x", agentId, flags);
    AvApiAssertAgent(agentId);
    // With onlyNew false a repeated dead status empties the shown values again.
    if (IAgentView::CCharData* data = CharDataGet(agentId))
        AvApiSetStatus(data, flags, false);
    if (CAgentChar* view = AvApiChar(agentId)) {
        AvApiEffect(view, 17, {flags});
        const bool dead = (flags & AV_CHAR_STATUS_DEAD) != 0;
        // The dead flag and the ground alignment change at once, ahead of the queued effect, and
        // both are taken back when the new flags lack the dead bit.
        view->m_charFlags = dead ? view->m_charFlags | AV_CHAR_DEAD : view->m_charFlags & ~AV_CHAR_DEAD;
        AvViewSetGroundAligned(view, dead);
    } else {
        // The mask names all shown bits, so listeners are told of every one, changed or not.
        // AvCharSetFlagsQuiet names just those that differ.
        AvApiBroadcast(AV_API_MSG_STATUS, {agentId, flags & AV_API_STATUS_SHOWN, AV_API_STATUS_SHOWN});
    }
}

void AvCharSetFlagsQuiet(uint32_t agentId, uint32_t flags) {
    AvApiRecord("AvCharSetFlagsQuiet %u 0x%x", agentId, flags);
    AvApiAssertAgent(agentId);
    IAgentView::CCharData* data = CharDataGet(agentId);
    // Read before AvApiSetStatus overwrites it, since the comparison below needs the earlier
    // flags. Without a record it counts as 0.
    const uint32_t old = data ? data->statusFlags : 0;
    if (data)
        AvApiSetStatus(data, flags, true);
    if (CAgentChar* view = AvApiChar(agentId)) {
        AvApiEffect(view, 18, {flags});
    } else if ((flags ^ old) & AV_API_STATUS_SHOWN) {
        // Old flags 0x10 and new flags 0x12 differ in 0x02, which is a shown bit, so the words are
        // the agent, 0x12 and 0x02. Going from 0x10 to 0x11 changes no shown bit and sends
        // nothing.
        AvApiBroadcast(AV_API_MSG_STATUS, {agentId, flags & AV_API_STATUS_SHOWN, (flags ^ old) & AV_API_STATUS_SHOWN});
    }
}

void AvCharPostEffect19(uint32_t agentId, float value) {
    AvApiRecord("AvCharPostEffect19 %u %g", agentId, (double)value);
    if (CAgentChar* view = AvApiChar(agentId))
        AvApiEffect(view, 19, {AvApiWord(value)});
}

uint32_t AvCharSetTeam(uint32_t agentId, uint8_t team) {
    AvApiRecord("AvCharSetTeam %u %u", agentId, (unsigned)team);
    AvApiAssertAgent(agentId);
    IAgentView::CCharData* data = CharDataGet(agentId);
    // The result is 1 only when the stored team really changed, so a caller can limit follow-up
    // work to that case. Setting the same team again gives 0, as does a missing record.
    if (!data || data->teamColor == team)
        return 0;
    data->teamColor = team;
    return 1;
}

void AvCharPostAction27(uint32_t agentId, uint32_t value) {
    AvApiRecord("AvCharPostAction27 %u %u", agentId, value);
    AvApiAction(AvApiNeedView(agentId), 27, {value});
    AvCharClearLastAction();
}

void AvCharSetSitPose(uint32_t agentId, uint8_t pose) {
    AvApiRecord("AvCharSetSitPose %u %u", agentId, (unsigned)pose);
    AvApiAssertAgent(agentId);
    if (IAgentView::CCharData* data = CharDataGet(agentId))
        data->sitPose = pose;
    // Copied into the visible data directly, so the pose does not wait for an effect.
    if (CAgentChar* view = AvApiChar(agentId))
        view->m_dataVisible.sitPose = pose;
}

void AvCharTransform(uint32_t agentId, uint32_t classId) {
    AvApiRecord("AvCharTransform %u 0x%x", agentId, classId);
    AvApiNeedView(agentId)->Transform(classId);
}

void AvCharUntransform(uint32_t agentId) {
    AvApiRecord("AvCharUntransform %u", agentId);
    AvApiNeedView(agentId)->Untransform();
}

void AvCharPlayVoice(uint32_t agentId, const wchar_t* file, uint32_t flags) {
    AvApiRecord("AvCharPlayVoice %u %u", agentId, flags);
    if (CAgentChar* view = AvApiChar(agentId))
        AvCharVoicePlay(view, file, flags);
}

void AvCharStartLipSync(uint32_t agentId, HSound__* sound) {
    AvApiRecord("AvCharStartLipSync %u", agentId);
    if (CAgentChar* view = AvApiChar(agentId))
        AvCharVoiceLipSync(view, sound);
}

void AvCharStopLipSync(uint32_t agentId) {
    AvApiRecord("AvCharStopLipSync %u", agentId);
    if (CAgentChar* view = AvApiChar(agentId))
        AvCharVoiceStopLipSync(view);
}

void AvCharResetStored(uint32_t agentId) {
    AvApiRecord("AvCharResetStored %u", agentId);
    // The record is reset only when no view uses it; with a view the call does nothing.
    if (!AvApiChar(agentId))
        if (IAgentView::CCharData* data = CharDataFind(agentId))
            CharDataResetRecord(data);
}

// The paired comparisons are false for 0 and for NaN alike, and the finite test then catches
// infinities. Negative numbers pass. On refusal the view keeps both of its earlier values.
void AvCharSetAttackSpeed(uint32_t agentId, float base, float modifier) {
    AvApiRecord("AvCharSetAttackSpeed %u %g %g", agentId, (double)base, (double)modifier);
    CAgentChar* view = AvApiNeedView(agentId);
    // The speed comes from the server: a zero (or no number) is refused.
    if (!(base > 0 || base < 0) || !(modifier > 0 || modifier < 0) || !std::isfinite(base) ||
        !std::isfinite(modifier)) {
        LogMsgA(LOG_WARNING, "Attack speed %g x %g of agent %u refused: zero or no number", (double)base,
                (double)modifier, agentId);
        return;
    }
    view->m_attackInterval = base;
    view->m_attackModifier = modifier;
}

uint32_t AvCharFadeTo(uint32_t agentId, float alpha, uint32_t ms) {
    AvApiRecord("AvCharFadeTo %u %g %u", agentId, (double)alpha, ms);
    CAgentChar* view = AvApiChar(agentId);
    if (!view)
        return 0;
    view->SetFade(alpha, ms);
    return 1;
}

int32_t AvCharPlayScriptAnim(uint32_t agentId, uint32_t sequence, bool loop, uint32_t variant) {
    AvApiRecord("AvCharPlayScriptAnim %u %u %d %u", agentId, sequence, loop ? 1 : 0, variant);
    CAgentChar* view = AvApiChar(agentId);
    if (!view)
        return 0;
    // Animation 60 is the looping one and 59 the single run. AvCharEndScript goes by this number,
    // so the two have to be changed together.
    AvCharAnimPlay(view, loop ? 60 : 59);
    return 1;
}

void AvCharEndScript(uint32_t agentId) {
    AvApiRecord("AvCharEndScript %u", agentId);
    CAgentChar* view = AvApiChar(agentId);
    // Only the looping script animation is ended; a character that has since started another one
    // is not pulled back to idle.
    if (view && view->m_animation == 60)
        AvCharAnimIdle(view);
}

// The script's layered sequences on the character's model (1 when the
// character has one).
int32_t AvCharBlendSequence(uint32_t agentId, uint32_t sequence, bool once) {
    AvApiRecord("AvCharBlendSequence %u %u %d", agentId, sequence, once ? 1 : 0);
    CAgentChar* view = AvApiChar(agentId);
    if (!view || !view->m_model)
        return 0;
    ModelBlendSequence(view->m_model, sequence, 1.0f, once ? 4 : 12);
    return 1;
}

int32_t AvCharStopSequence(uint32_t agentId, uint32_t sequence) {
    AvApiRecord("AvCharStopSequence %u %u", agentId, sequence);
    CAgentChar* view = AvApiChar(agentId);
    if (!view || !view->m_model)
        return 0;
    ModelStopSequence(view->m_model, sequence);
    return 1;
}

void AvCharSetSequenceSpeed(uint32_t agentId, uint32_t sequence, float speed) {
    AvApiRecord("AvCharSetSequenceSpeed %u %u %g", agentId, sequence, (double)speed);
    CAgentChar* view = AvApiChar(agentId);
    if (view && view->m_model)
        ModelSetSequenceSpeed(view->m_model, sequence, speed);
}

void AvCharCreatePortrait(uint32_t agentId, HModel* model, HComposite__** composite) {
    AvApiRecord("AvCharCreatePortrait %u", agentId);
    *model = nullptr;
    *composite = nullptr;
}

void AvCharShowCape(uint32_t agentId, bool show) {
    AvApiRecord("AvCharShowCape %u %d", agentId, show ? 1 : 0);
    // The bit means hidden, so showing the cape clears it.
    if (CAgentChar* view = AvApiChar(agentId))
        view->m_charFlags = show ? view->m_charFlags & ~AV_CHAR_CAPE_HIDDEN : view->m_charFlags | AV_CHAR_CAPE_HIDDEN;
}

void AvCharRestoreWeapons(uint32_t agentId, bool clear) {
    AvApiRecord("AvCharRestoreWeapons %u %d", agentId, clear ? 1 : 0);
    CAgentChar* view = AvApiChar(agentId);
    if (!view)
        return;
    for (uint32_t slot = 0; slot < 2; ++slot) {
        // Clearing posts action 27 for both slots without asking what is in them.
        if (clear) {
            AvApiAction(view, 27, {slot});
            continue;
        }
        // A slot for which the hook gives 0 posts nothing: with 0 in slot 0 and item 7 in slot 1
        // the only action is for slot 1, with the words 1 and 7.
        if (const uint32_t item = IAvHooks()->weaponSlot(agentId, slot))
            AvApiAction(view, 9, {slot, item});
    }
    AvCharClearLastAction();
}

// ---------------------------------------------------------------------------

void AvCinematicBegin() {
    AvApiRecord("AvCinematicBegin");
    AvManagerSetMode(AV_MODE_CINEMATIC);
    AvManagerPushHidden();
    // Read before the level is lowered to 1, or the end of the cinematic would restore 1 instead
    // of the earlier level.
    s_avApiCinematicShadow = AvShadowGetLevel();
    AvShadowSetLevel(1);
}

void AvCinematicEnd() {
    AvApiRecord("AvCinematicEnd");
    AvManagerClearMode(AV_MODE_CINEMATIC);
    AvManagerPopHidden();
    // Without a manager the count is 0 and the loop is skipped, but the shadow level below is
    // still put back.
    const uint32_t count = AvManagerIsCreated() ? AvManagerGetCount() : 0;
    for (uint32_t agent = 1; agent < count; ++agent) {
        if (!AvApiChar(agent))
            continue;
        // A looping script animation is ended before the weapons are posted, and the weapons come
        // from the hook, not from anything saved at the start.
        AvCharEndScript(agent);
        AvCharRestoreWeapons(agent, false);
    }
    AvShadowSetLevel(s_avApiCinematicShadow);
}

// ---------------------------------------------------------------------------

void AvGetCharStat(uint32_t agentId, AvCharStat* out) {
    AvApiGetStat(agentId, AV_CHAR_STAT_HEALTH, out);
}

void AvGetCharEnergy(uint32_t agentId, AvCharStat* out) {
    AvApiGetStat(agentId, AV_CHAR_STAT_ENERGY, out);
}

uint32_t AvGetCharFlags(uint32_t agentId) {
    // The visible flags come before the stored ones. AvCharSetFlags writes the record at once and
    // sends the view an effect, so the two can differ for a while.
    if (CAgentChar* view = AvApiChar(agentId))
        return view->m_dataVisible.statusFlags;
    return agentId ? CharDataGetStatusFlags(agentId) : 0;
}

uint8_t AvGetCharLevel(uint32_t agentId) {
    if (CAgentChar* view = AvApiChar(agentId))
        return view->m_dataVisible.level;
    return CharDataGetLevel(agentId);
}

void AvGetCharProfessions(uint32_t agentId, uint32_t* primary, uint32_t* secondary) {
    if (CAgentChar* view = AvApiChar(agentId)) {
        *primary = view->GetProfession(0);
        *secondary = view->GetProfession(1);
        return;
    }
    *primary = agentId ? CharDataGetProfession(agentId, 0) : 0;
    *secondary = agentId ? CharDataGetProfession(agentId, 1) : 0;
}

uint8_t AvGetCharTeam(uint32_t agentId) {
    // Called for its asserts alone: the team is read from the stored record, but only for an agent
    // that has a view.
    AvApiNeedView(agentId);
    return CharDataGet(agentId)->teamColor;
}

uint32_t AvGetCharComboState(uint32_t agentId) {
    CAgentChar* view = AvApiChar(agentId);
    return view ? view->m_comboState : 0;
}

uint32_t AvGetCharPlayerId(uint32_t agentId) {
    CAgentChar* view = AvApiChar(agentId);
    return view ? view->m_playerId : 0;
}

bool AvIsPlayerChar(uint32_t agentId) {
    return AvGetCharPlayerId(agentId) != 0;
}

bool AvIsHenchmanClass(uint32_t agentId) {
    CAgentChar* view = AvApiChar(agentId);
    AvCharClass cls{};
    // The order matters: the hook is asked only when there is a view, and the flags are read only
    // when the hook reports that it filled in the class.
    return view && IAvHooks()->charClass(view->m_classId, &cls) && (cls.flags & 0x10);
}

bool AvHasView(uint32_t agentId) {
    // A stored record is enough, so true does not mean that AvFindCharView returns a view.
    return AvApiChar(agentId) || (agentId && CharDataHasRecord(agentId));
}

// ---------------------------------------------------------------------------
// The character client's calls without a view operation of their own: the
// least they ask (a log line; nothing holds the controlled character back).

void AvCharPlayerFlags(uint32_t agentId, uint32_t flags) {
    AvApiRecord("AvCharPlayerFlags %u 0x%x", agentId, flags);
}

void AvCharDropTeamDisplay(uint32_t playerId) {
    AvApiRecord("AvCharDropTeamDisplay %u", playerId);
}

void AvCharSetDisplayKind(uint32_t agentId, uint32_t kind) {
    AvApiRecord("AvCharSetDisplayKind %u %u", agentId, kind);
}

void AvCharShowExperience(uint32_t agentId, uint32_t amount) {
    AvApiRecord("AvCharShowExperience %u %u", agentId, amount);
}

void AvCharShowStatGain(uint32_t agentId, uint32_t kind, uint32_t amount) {
    AvApiRecord("AvCharShowStatGain %u %u %u", agentId, kind, amount);
}

void AvCharPlayFile(uint32_t agentId, const wchar_t* path, uint32_t flags) {
    std::string units;
    // Each character is written as its number, joined by dots, so "ab" becomes 97.98 and the
    // recorded line stays plain ASCII. A null or empty path leaves the text empty, and a long one
    // is cut by AvApiRecord.
    for (const wchar_t* c = path; c && *c; ++c)
        units += (units.empty() ? "" : ".") + std::to_string((uint32_t)*c);
    AvApiRecord("AvCharPlayFile %u %s %u", agentId, units.c_str(), flags);
}

void AvCharPlaySound(uint32_t agentId, const wchar_t* path, uint32_t flags) {
    AvApiRecord("AvCharPlaySound %u %u", agentId, flags);
    // A null or empty path is recorded but plays nothing.
    if (CAgentChar* view = AvApiChar(agentId); view && path && *path)
        AvCharSoundStandIn(view, path, flags);
}

void AvCharLinkValue(uint32_t agentId, uint32_t value) {
    AvApiRecord("AvCharLinkValue %u %u", agentId, value);
}

bool AvCharIsTurnBlocked(uint32_t) {
    return false;
}
