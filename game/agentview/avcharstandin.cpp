// The character modules before they come: animation choice, attacks, hits,
// status, attachments and equipment are recorded ("Anim 7 2", ...) and do
// the least the action queue needs: an attack (actions 3 and 21) plays row
// 35 and sets its swing, impact and end triggers half an attack interval
// on; every other module action is removed at once.
#include <cstdarg>
#include <cstdio>

#include "base/rtl/log.h"
#include "game/agentview/avcharint.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"

namespace {

constexpr size_t AV_CHAR_STANDIN_KEPT = 4096;
std::vector<std::string> s_avCharStandInCalls;

void AvCharStandInRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));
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

}  // namespace

const std::vector<std::string>& AvCharStandInCalls() {
    return s_avCharStandInCalls;
}

void AvCharStandInReset() {
    s_avCharStandInCalls.clear();
}

void AvCharAnimPlay(CAgentChar* view, uint32_t animation) {
    view->m_animation = animation;
    AvCharStandInRecord("Anim %u %u", view->m_agentId, animation);
}

void AvCharAnimIdle(CAgentChar* view) {
    AvCharAnimPlay(view, view->IsDead() ? 61u : 2u);
}

uint32_t AvCharAnimChooseMove(CAgentChar* view) {
    const bool moving = view->m_velocity.x != 0 || view->m_velocity.y != 0;
    return moving ? 20u : AV_CHAR_ANIM_NONE;
}

uint32_t AvCharAnimPriority(uint32_t) {
    return 0;
}

void AvCharAnimArmFidget(CAgentChar* view) {
    AvCharStandInRecord("ArmFidget %u", view->m_agentId);
}

void AvCharCombatEnter(CAgentChar* view) {
    if (!(view->m_charFlags & AV_CHAR_COMBAT)) {
        view->m_charFlags |= AV_CHAR_COMBAT;
        if (view->m_charFlags & AV_CHAR_PARTY)
            AvManagerAlertAdd();
    }
}

void AvCharCombatLeave(CAgentChar* view, bool) {
    if (view->m_charFlags & AV_CHAR_COMBAT) {
        view->m_charFlags &= ~AV_CHAR_COMBAT;
        if (view->m_charFlags & AV_CHAR_PARTY)
            AvManagerAlertRelease();
    }
}

void AvCharRunModuleAction(CAgentChar* view, IAgentView::ActionChar* action) {
    AvCharStandInRecord("Action %u %u", action->code, view->m_agentId);
    if (action->code == 3 || action->code == 21) {
        float interval = view->m_attackInterval * view->m_attackModifier;
        if (!(interval > 0))
            interval = 1.0f;
        const float swing = interval * 0.5f;
        AvCharAnimPlay(view, 35);
        view->AddTrigger(swing, 18, 0, 0);
        view->AddTrigger(swing + 0.05f, 8, 0, 0);
        view->AddTrigger(swing + 0.1f, 6, 0, 0);
    }
    view->RemoveAction(action);
}

void AvCharLaunchProjectile(CAgentChar* view, IAgentView::ActionChar* action) {
    AvCharStandInRecord("Launch %u %u", view->m_agentId, action->words[0]);
}

void AvCharHitReaction(CAgentChar* view, uint32_t against, uint32_t flags) {
    AvCharStandInRecord("HitReaction %u %u 0x%x", view->m_agentId, against, flags);
}

void AvCharModuleTrigger(CAgentChar* view, IAgentView::CTrigger* trigger) {
    AvCharStandInRecord("Trigger %u %u", view->m_agentId, trigger->m_type);
}

void AvCharLinkFade(CAgentChar* view, uint32_t kind) {
    AvCharStandInRecord("LinkFade %u %u", view->m_agentId, kind);
}

void AvCharLinkRemoveAll(CAgentChar* view, uint32_t keep) {
    AvCharStandInRecord("LinkRemoveAll %u %u", view->m_agentId, keep);
}

void AvCharPlayInterrupt(CAgentChar* view, bool sound) {
    AvCharStandInRecord("Interrupt %u %d", view->m_agentId, sound ? 1 : 0);
}

void AvCharSoundStandIn(CAgentChar* view, const wchar_t*, uint32_t flags) {
    AvCharStandInRecord("Sound %u %u", view->m_agentId, flags);
}

void AvCharLinkAura(CAgentChar* view) {
    AvCharStandInRecord("Aura %u", view->m_agentId);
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

void AvCharSetSitting(CAgentChar* view, bool on) {
    view->m_charFlags = on ? view->m_charFlags | AV_CHAR_SITTING : view->m_charFlags & ~AV_CHAR_SITTING;
    AvCharStandInRecord("Sitting %u %d", view->m_agentId, on ? 1 : 0);
}

void AvCharUpdateWeaponKind(CAgentChar* view, uint32_t main, uint32_t off) {
    AvCharStandInRecord("WeaponKind %u %u %u", view->m_agentId, main, off);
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
    if (!view)
        return out;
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
