// The character view's health changes as they are shown: the number, its
// colour and the damage monitor's message, the hit flash and the statistic
// changes of effects 2 and 11.
#include <cmath>

#include "base/rtl/log.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avcharint.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"

namespace {

// Turns a statistic change into what the player sees. AvCharRunStatChange is the entry: energy
// only moves its fraction and plays a model, while health also starts combat and the hit flash on
// a loss and goes on to AvCharShowHealthChange for the number and messages. The hit flash is a
// state held in m_charFlags, set by AvCharHitFlash and cleared by AvCharEndHitFlash.
constexpr uint32_t AV_CHAR_COLOR_HEAL = 0xFF00FFFF;
constexpr uint32_t AV_CHAR_COLOR_HURT = 0xFFFF8080;
constexpr uint32_t AV_CHAR_COLOR_FOE = 0xFFFFFF00;
constexpr uint32_t AV_CHAR_MSG_DAMAGE = 0x1000000B;
constexpr uint32_t AV_CHAR_MSG_FLASH = 0x1000001F;
constexpr float AV_CHAR_FLASH_SECONDS = 0.15f;
constexpr uint32_t AV_CHAR_ALLEGIANCE_HOSTILE = 3;

bool AvCharIsOwn(uint32_t agentId) {
    const CAgentChar* view = agentId ? AvCharFind(agentId) : nullptr;
    return view && (view->m_charFlags & AV_CHAR_OWN);
}

}  // namespace

void AvCharShowHealthChange(CAgentChar* view, uint32_t source, float delta, float applied, uint32_t skill,
                            uint32_t mode) {
    const AvTestHooks* env = IAvHooks();
    const bool observing = env->isObserver();
    const bool own = (view->m_charFlags & AV_CHAR_OWN) != 0;
    const bool bySource = AvCharIsOwn(source);
    // Numbers appear when the viewed character is own or the source is; an observer also gets them
    // for player agents.
    const bool numbers = own || bySource || (observing && (view->m_charFlags & AV_CHAR_PLAYER_AGENT));
    const bool dead = (view->m_dataVisible.statusFlags & AV_CHAR_STATUS_DEAD) != 0;
    if (numbers) {
        // The fraction becomes whole points: -0.25 of 480 is -120. The number uses delta, while
        // the shown fraction below moves by applied.
        const int32_t amount = (int32_t)std::lround(delta * (float)view->m_dataVisible.health.maximum);
        uint32_t color;
        if (mode == 2)
            color = AV_CHAR_COLOR_HEAL;
        else if (observing || view->m_allegiance != AV_CHAR_ALLEGIANCE_HOSTILE)
            color = AV_CHAR_COLOR_HURT;
        else
            color = AV_CHAR_COLOR_FOE;
        if (observing || color == AV_CHAR_COLOR_HURT) {
            // A change that rounds to 0 counts as a gain only in mode 2; in other modes it is
            // still sent, as damage 0.
            const bool gain = mode == 2 ? amount >= 0 : amount > 0;
            if (!gain) {
                const uint32_t msg[2] = {(uint32_t)-amount, skill};
                env->broadcast(AV_CHAR_MSG_DAMAGE, msg, sizeof(msg), 0);
            }
        }
        if (view->m_fade) {
            AvViewShowNumber(view, (uint32_t)amount, source, color);
        } else if (color == AV_CHAR_COLOR_HURT) {
            const uint32_t msg[2] = {color, 1};
            env->broadcast(AV_CHAR_MSG_FLASH, msg, sizeof(msg), 0);
        }
    }
    // A dead character may still get its number, but its shown health stays put.
    if (!dead)
        CharStatChangeShown(&view->m_dataVisible.health, applied);
}

void AvCharHitFlash(CAgentChar* view) {
    // A hit during a running flash does not extend it, and effect 8 is added only once.
    if (!AvManagerIsShown() || (view->m_charFlags & AV_CHAR_HIT_FLASH))
        return;
    view->m_charFlags |= AV_CHAR_HIT_FLASH;
    if (view->m_model)
        IAvHooks()->modelAddEffect(view->m_model, 8);
    view->AddTrigger(AV_CHAR_FLASH_SECONDS, 13, 0, 0);
}

void AvCharEndHitFlash(CAgentChar* view) {
    if (!(view->m_charFlags & AV_CHAR_HIT_FLASH))
        return;
    view->m_charFlags &= ~AV_CHAR_HIT_FLASH;
    if (view->m_model)
        IAvHooks()->modelRemoveEffect(view->m_model, 8);
}

void AvCharRunStatChange(CAgentChar* view, uint32_t source, uint32_t stat, float delta, float applied,
                         uint32_t skill, uint32_t flags) {
    // Source 0 means no agent, so it must not match a player agent id of 0.
    const bool player = (view->m_charFlags & AV_CHAR_PLAYER_AGENT) ||
                        (source && source == AvManagerGetPlayerAgent());
    if (stat == AV_CHAR_STAT_ENERGY) {
        // Bit 0 of flags leaves the statistic alone, yet the model still plays.
        if (!(flags & 1))
            CharStatChangeShown(&view->m_dataVisible.energy, applied);
        AvCharEffectModel(view, "gain", player ? 4 : 0);
        return;
    }
    const char* model = nullptr;
    // A delta of 0 keeps mode 0 and no model, but still reaches AvCharShowHealthChange.
    uint32_t mode = 0;
    if (delta > 0) {
        mode = 2;
        model = "gain";
    } else if (delta < 0) {
        AvCharCombatEnter(view);
        AvCharHitFlash(view);
        model = "loss";
    }
    if (!(flags & 1))
        AvCharShowHealthChange(view, source, delta, applied, skill, mode);
    if (model)
        AvCharEffectModel(view, model, player ? 4 : 0);
}
