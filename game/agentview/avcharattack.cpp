// Fighting on the character view: the combat stance, attack swings timed so
// that the hit lands when the attack interval says, skill attacks and
// activations with their casting and release animations, projectiles, the
// victim's hit reaction (sound, spark, flinch) and the fighting triggers.
#include <cmath>
#include <cstring>
#include <limits>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avcharenv.h"
#include "game/agentview/avcharint.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"

namespace {

// Stands for an absent key time or an unset activation override. Adding an offset or scaling by a
// positive factor leaves it infinite, so AvCharPlayAttack can shift its key times first and test
// them with isfinite afterwards.
constexpr float AV_CHAR_INF = std::numeric_limits<float>::infinity();
constexpr float AV_CHAR_COMBAT_SECONDS = 4.0f;
constexpr uint32_t AV_CHAR_MSG_SKILL = 0x10000027;
constexpr uint32_t AV_CHAR_POINT_HAND = 0x5F19EA9B;
constexpr uint32_t AV_CHAR_POINT_LAUNCH = 0xAFF10225;
constexpr uint32_t AV_CHAR_ITEM_NONE = 46;
constexpr float AV_CHAR_PROJECTILE_LIFT = 24.0f;
constexpr uint32_t AV_CHAR_STATUS_WEAPON_SHIFT = 24;
// These four are bits of the flags argument of AvCharHitReaction; they are unrelated to the flags
// that go with a spark or are kept on the view.
constexpr uint32_t AV_CHAR_FLAG_STRONG = 0x1;
constexpr uint32_t AV_CHAR_FLAG_FATAL = 0x10000;
constexpr uint32_t AV_CHAR_FLAG_QUIET = 0x40000;
constexpr uint32_t AV_CHAR_FLAG_PROJECTILE = 0x80000;
constexpr uint32_t AV_CHAR_EFFECT_SKILL_ATTACK = 620;
constexpr uint32_t AV_CHAR_EFFECT_TITLE_SHORT = 1587;
constexpr uint32_t AV_CHAR_EFFECT_TITLE_LONG = 1588;
constexpr uint32_t AV_CHAR_EFFECT_BOW_ARROW = 143;
// The spark models of a plain, a projectile and a strong hit, and the
// attack-effect model of the weapon hand.
constexpr uint32_t s_avCharSparkFiles[3] = {0x1D4C1, 0x1D4C2, 0x1D4C3};
constexpr uint32_t AV_CHAR_ATTACK_EFFECT_FILE = 0x1D4C4;
// Hit sounds pick the armour slot at random: three chances in eight for
// slot 2.
constexpr uint32_t s_avCharHitSlots[8] = {2, 2, 2, 3, 3, 4, 5, 6};

struct AvCharSoundBit {
    uint32_t classBit;
    uint32_t soundBit;
};
// Order matters: AvCharArmourSoundFlags stops at the first row whose class bit is set, so a new
// row also takes a priority over those below it.
const AvCharSoundBit s_avCharSoundBits[] = {
    {0x1, 0x1},    {0x800, 0x2},  {0x400, 0x4},  {0x2000, 0x10},
    {0x10, 0x20},  {0x8, 0x40},   {0x80, 0x80},  {0x100, 0x100},
};

// Action words carry floats as raw bits. Copying the bytes keeps the bit pattern without breaking
// the aliasing rules, which a pointer cast would do; a plain conversion would change the value.
float AvCharWordToFloat(uint32_t word) {
    float value;
    memcpy(&value, &word, sizeof(value));
    return value;
}

uint32_t AvCharFloatToWord(float value) {
    uint32_t word;
    memcpy(&word, &value, sizeof(word));
    return word;
}

bool AvCharIsPlayerAgent(const CAgentChar* view) {
    return view && (view->m_charFlags & AV_CHAR_PLAYER_AGENT);
}

// The projectile of a weapon of type 36 that has weapon state 2 (bits 24..30
// of the status) keeps its streak class.
uint32_t AvCharWeaponState(const CAgentChar* view) {
    return (view->m_dataVisible.statusFlags >> AV_CHAR_STATUS_WEAPON_SHIFT) & 0x7F;
}

// The key b of a kind-4 trigger: the sequence index, the streak class, the
// transformed bit and the animation row.
uint32_t AvCharPackSwing(int32_t sequence, uint32_t streak, bool transformed, uint32_t animation) {
    // The masks keep the fields from overlapping: bits 0..15, 16..22, 23 and 24..31. Sequence 12
    // with streak 1, untransformed, on row 41 (0x29) gives 0x2901000C. AvCharAttackTrigger unpacks
    // this by hand, so a change of layout has to be made there too.
    return ((uint32_t)sequence & 0xFFFF) | (streak & 0x7F) << 16 | (transformed ? 1u << 23 : 0) |
           (animation & 0xFF) << 24;
}

// The model the weapon streak follows: the main hand's linked model, else
// the character's own.
HModel AvCharWeaponModel(CAgentChar* view, bool* close) {
    *close = false;
    // While a transformed composite exists it takes the place of the normal one, so the streak and
    // swing sound follow the weapon that belongs to that form.
    HComposite composite = view->m_transformedComposite ? view->m_transformedComposite : view->m_composite;
    if (view->m_mainItemType != AV_CHAR_ITEM_NONE && composite) {
        // The slot model comes with a duty to close it: close is set, and the caller must call
        // modelClose after use. The view's own model, returned further down, leaves close false
        // and must not be closed.
        if (HModel model = IAvCharHooks()->compositeSlotModel(composite, 0)) {
            *close = true;
            return model;
        }
    }
    return view->m_model;
}

}  // namespace

// ---------------------------------------------------------------------------
// Combat stance.

void AvCharCombatEnter(CAgentChar* view) {
    // A view already in the stance just has its timer restarted: the pending type-1 trigger is
    // cancelled before the new one is added below. Without the cancel, the older one would still
    // come due less than 4 seconds after the latest hit.
    if (view->m_charFlags & AV_CHAR_COMBAT) {
        view->CancelFirstTrigger(1);
    } else {
        view->m_charFlags |= AV_CHAR_COMBAT;
        // The alert is added on the change into the stance, not on a renewal, so that it pairs
        // with the single release in AvCharCombatLeave.
        if (view->m_charFlags & AV_CHAR_PARTY)
            AvManagerAlertAdd();
        if (view->m_animation == 2 || view->m_animation == 6)
            AvCharAnimPlay(view, 3);
    }
    view->AddTrigger(AV_CHAR_COMBAT_SECONDS, 1, 0, 0);
}

// Does nothing outside the stance, so a second call cannot release the party alert twice. With
// cancel false, a type-1 trigger that is still pending stays pending.
void AvCharCombatLeave(CAgentChar* view, bool cancel) {
    if (!(view->m_charFlags & AV_CHAR_COMBAT))
        return;
    view->m_charFlags &= ~AV_CHAR_COMBAT;
    if (cancel)
        view->CancelFirstTrigger(1);
    if (view->m_charFlags & AV_CHAR_PARTY)
        AvManagerAlertRelease();
    // Only the stance animations 3 and 7 are replaced; an attack or a skill that is playing runs
    // on undisturbed.
    if (view->m_animation == 3 || view->m_animation == 7)
        AvCharAnimPlay(view, 2);
}

// ---------------------------------------------------------------------------
// Sound material, streaks and sparks.

uint32_t AvCharArmourSoundFlags(CAgentChar* view, uint32_t slot) {
    const AvCharTestHooks* hooks = IAvCharHooks();
    uint32_t classFlags = 0;
    // A player with a composite is judged by the item in the given slot; others are judged by
    // their whole model, whatever the slot. With neither source the class stays 0 and the result
    // is the default 0x8.
    if (view->m_playerId && view->m_composite)
        classFlags = hooks->compositeItemClassFlags(view->m_composite, slot);
    else if (view->m_model)
        classFlags = hooks->modelClassFlags(view->m_model);
    uint32_t flags = 0;
    // One material bit is chosen, and 0x200 may be added to it below. Class flags 0x4410, for
    // example, match the 0x400 row before the 0x10 row and give 0x4, then 0x4000 adds 0x200, for
    // 0x204.
    for (const AvCharSoundBit& bit : s_avCharSoundBits)
        if (classFlags & bit.classBit) {
            flags = bit.soundBit;
            break;
        }
    if (!flags)
        flags = 0x8;
    if (classFlags & 0x4000)
        flags |= 0x200;
    return flags;
}

void AvCharStartStreak(CAgentChar* view, uint32_t streakClass, float seconds) {
    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones.
    if (!(seconds > 0) || !(view->m_flags & AV_FLAG_DRAWN))
        return;
    bool close = false;
    HModel model = AvCharWeaponModel(view, &close);
    AvStreakCreate(streakClass, model, seconds, 0);
    if (close)
        IAvCharHooks()->modelClose(model);
}

// Here view is the character that was hit and otherAgent the one who hit it; the spark appears on
// the side facing the other. The type indexes s_avCharSparkFiles, hence the limit of 2.
void AvCharSpawnImpact(CAgentChar* view, uint32_t otherAgent, uint32_t type) {
    CAgentChar* other = otherAgent ? AvCharFind(otherAgent) : nullptr;
    if (!other || type > 2)
        return;
    float dx = other->m_position.x - view->m_position.x;
    float dy = other->m_position.y - view->m_position.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Two characters on the same spot have no direction between them; the x axis is used instead
    // of dividing by zero.
    if (length > 0) {
        dx /= length;
        dy /= length;
    } else {
        dx = 1;
        dy = 0;
    }
    // The spark sits half a radius out and 45 percent of the height up, subtracted because z grows
    // downwards. A radius of 20 and a height of 80 put it 10 units towards the other and 36 above
    // the position.
    const float reach = view->Radius() * 0.5f;
    const MathVec3 at = {view->m_position.x + dx * reach, view->m_position.y + dy * reach,
                         view->m_position.z - view->Height() * 0.45f};
    const uint32_t flags = (AvCharIsPlayerAgent(view) || AvCharIsPlayerAgent(other)) ? 4 : 0;
    wchar_t path[3];
    if (FileIdToPath(s_avCharSparkFiles[type], path))
        AvCharPlayEffectAt(view, path, at, flags);
}

// ---------------------------------------------------------------------------
// The attack swing.

void AvCharPlayAttack(CAgentChar* view, const AvCharSwing& swing, float* outDuration, float* outEnd,
                      uint32_t* outProjectileStreak) {
    // Times the sequence so that its key 1 falls on end, the moment of the hit, then schedules the
    // triggers around that moment. outDuration and outEnd are always written, but
    // outProjectileStreak just for item types 5 and 28, so the caller must initialise it.
    const float duration = swing.duration;
    float e1 = AvCharAnimKeyTime(view, swing.sequence, 1);
    // A sequence without key 1 counts as hitting almost at once. The small positive value also
    // keeps the division by e1 below defined.
    if (!std::isfinite(e1))
        e1 = 0.001f;
    float e19 = AV_CHAR_INF;
    if (view->m_mainItemType == 5 || view->m_mainItemType == 28)
        *outProjectileStreak = swing.projectileStreak;
    if (view->m_mainItemType == 5)
        e19 = AvCharAnimKeyTime(view, swing.sequence, 19);
    // The hit lands at 40 percent of a marked swing and at half of any other. A plain swing of 2.0
    // s has end 1.0 and g 0.9; a marked one of 2.5 s also has end 1.0.
    const float ratio = swing.marked ? 0.4f : 0.5f;
    const float g = duration * ratio - 0.1f;
    const float end = g + 0.1f;
    float e21 = AvCharAnimKeyTime(view, swing.sequence, 21);
    if (!std::isfinite(e21) && swing.marked)
        e21 = end + duration * 0.3f;

    // With end 1.0 and key 1 at 0.4, the ready pose holds for 0.6 s and trigger 4 then starts the
    // swing at its own pace, so the key falls on 1.0. The later keys move by the same 0.6 s. The
    // streak waits too: the trigger handler starts it.
    if (e1 + 0.05f < end) {
        // The sequence would hit too early: the ready pose holds until the
        // swing has just the time its key 1 needs.
        AvCharAnimPlaySeq(view, 35, AvCharAnimResolve(view, 35), 0);
        const float remaining = end - e1;
        e19 += remaining;
        e21 += remaining;
        view->AddTrigger(remaining, 4, swing.sequenceId,
                         AvCharPackSwing(swing.sequence, swing.swingStreak, view->m_transformId != 0,
                                         swing.animation));
    } else {
        // There is too little time to wait, so the whole sequence is scaled. With key 1 at 1.25
        // and end 1.0, r is 0.8: a sequence of 2.0 s is played in 1.6 s, and keys 19 and 21 scale
        // with it.
        const float r = end / e1;
        AvCharAnimPlaySeq(view, swing.animation, swing.sequence, AvCharAnimLength(view, swing.sequence) * r);
        e19 *= r;
        e21 *= r;
        if (swing.swingStreak && view->m_fade)
            AvCharStartStreak(view, swing.swingStreak, end);
    }
    // Trigger 18 sounds the weapon 0.1 s before the hit and trigger 6 marks the hit itself.
    // AvCharAttackTrigger looks up the pending trigger 6 to learn how long a delayed swing's
    // streak should last, so its time must stay equal to end.
    view->AddTrigger(g, 18, 0, 0);
    view->AddTrigger(g + 0.05f, 8, 0, 0);
    view->AddTrigger(g + 0.1f, 6, 0, 0);
    if (std::isfinite(e19))
        view->AddTrigger(e19, 2, 0, 0);
    if (std::isfinite(e21)) {
        // A key 21 within the first 0.05 s would put its sound before the present, so the delay is
        // held at 0.
        view->AddTrigger(e21 - 0.05f > 0 ? e21 - 0.05f : 0.0f, 18, 0, 0);
        view->AddTrigger(e21, 7, 0, 0);
    }
    *outDuration = duration;
    *outEnd = end;
}

// The attack interval and modifier of an attack: speed and attack arrive
// as separate server messages in either order, so until a speed is set an
// attack takes 1.0 for both, logged once per view.
static void AvCharAttackSpeed(CAgentChar* view, float* interval, float* modifier) {
    *interval = view->m_attackInterval;
    *modifier = view->m_attackModifier;
    // If either value is still 0, both are replaced, so a half-received pair is not mixed with a
    // default.
    if (*interval != 0 && *modifier != 0)
        return;
    if (!view->m_attackSpeedLogged) {
        view->m_attackSpeedLogged = true;
        LogMsgA(LOG_DIAGNOSTIC, "Character view %u: attack before its attack speed; 1.0 s used", view->m_agentId);
    }
    *interval = 1.0f;
    *modifier = 1.0f;
}

// Turns an action into a swing: word 0 is the target, word 2 asks for animation 43 and word 3
// marks the swing. A mark wins over word 2, and word 2 over the follow-up state.
static void AvCharRunAttack(CAgentChar* view, IAgentView::ActionChar* action) {
    float interval, modifier;
    AvCharAttackSpeed(view, &interval, &modifier);
    const bool marked = action->words[3] != 0;
    uint32_t animation;
    if (marked)
        animation = 42;
    else if (action->words[2])
        animation = 43;
    else if (view->m_animState & AV_CHAR_STATE_FOLLOW_UP)
        animation = 44;
    else
        animation = 41;

    AvCharSwing swing = {};
    swing.animation = animation;
    swing.sequence = AvCharAnimResolve(view, animation);
    swing.marked = marked;
    // The longer marked swing and its earlier hit ratio cancel out: at an interval of 2.0 and a
    // modifier of 1, marked gives 2.5 * 0.4 and unmarked 2.0 * 0.5, both hitting at 1.0 s.
    // Changing one factor alone would shift marked hits.
    swing.duration = modifier * interval * (marked ? 1.25f : 1.0f);
    swing.swingStreak = 1;
    swing.projectileStreak = 2;
    uint32_t projectile = 0;
    if (AvCharWeaponState(view) == 2) {
        switch (view->m_mainItemType) {
        case 36:
            swing.swingStreak = 10;
            swing.projectileStreak = 10;
            // Set here directly because AvCharPlayAttack leaves the output alone for item type 36.
            projectile = 10;
            break;
        case 27:
            swing.swingStreak = 10;
            break;
        case 35:
            swing.swingStreak = 9;
            break;
        default:
            break;
        }
        if (view->m_mainItemType == 15)
            swing.swingStreak = 11;
    }
    float duration, end;
    AvCharPlayAttack(view, swing, &duration, &end, &projectile);
    // AvCharLaunchProjectile reads this later. Storing 0 matters as well, since it clears the
    // streak class of an earlier attack.
    view->m_streakClass = (uint8_t)projectile;
    view->m_animState |= AV_CHAR_STATE_BLOCKED;
    // The stance is given to the target, not to the attacker, and an attack with no target or an
    // unknown one still plays.
    if (CAgentChar* target = action->words[0] ? AvCharFind(action->words[0]) : nullptr)
        AvCharCombatEnter(target);
    view->RemoveAction(action);
}

// ---------------------------------------------------------------------------
// Skills.

void AvCharPlayEffectOf(CAgentChar* view, uint32_t effectId) {
    wchar_t path[3];
    if (IAvCharHooks()->effectModelFile(effectId, path))
        AvCharPlayEffectModel(view, path, 0);
}

static void AvCharPreloadSkill(const AvCharSkill& skill) {
    const AvCharTestHooks* hooks = IAvCharHooks();
    for (uint32_t effect : skill.preload) {
        wchar_t path[3];
        // Goes through the skill's effects before its animation is set up, so that their models
        // are already requested when they are due to appear.
        if (effect != AV_CHAR_EFFECT_NONE && hooks->effectModelFile(effect, path))
            hooks->modelPreload(path);
    }
}

// Steps shared by skill attacks and activations: the title effect of a
// type-27 skill used by a player, henchman or hero, and the skill's own
// use effect.
static void AvCharSkillEffects(CAgentChar* view, const AvCharSkill& skill, float activation) {
    if (skill.type == 27) {
        // Zeroed before the lookup, so the flag test reads 0 if the hook fills in nothing.
        AvCharClass cls{};
        IAvHooks()->charClass(view->m_classId, &cls);
        if (view->m_playerId || (cls.flags & 0x30))
            AvCharPlayEffectOf(view, activation < 1.5f ? AV_CHAR_EFFECT_TITLE_SHORT : AV_CHAR_EFFECT_TITLE_LONG);
    }
    if (skill.useEffect && skill.useEffect < AV_CHAR_EFFECT_NONE)
        AvCharPlayEffectOf(view, skill.useEffect);
}

static void AvCharPostSkillMsg(CAgentChar* view, float third, float fourth) {
    // The skill id comes from m_currentSkill, so that must be set before this is called. The two
    // times travel as raw float bits.
    const uint32_t msg[4] = {view->m_agentId, view->m_currentSkill, AvCharFloatToWord(third),
                             AvCharFloatToWord(fourth)};
    IAvHooks()->broadcast(AV_CHAR_MSG_SKILL, msg, sizeof(msg), 0);
}

// Plays the skill's effects, and for type 14 also a swing timed by AvCharPlayAttack. Other types
// end after the message, with their activation time in both time fields.
static void AvCharRunSkillAttack(CAgentChar* view, IAgentView::ActionChar* action) {
    const uint32_t skillId = action->words[2];
    AvCharSkill skill{};
    if (!IAvCharHooks()->skillGet(skillId, &skill)) {
        LogMsgA(LOG_WARNING, "Character view %u: skill %u has no row", view->m_agentId, skillId);
        view->RemoveAction(action);
        return;
    }
    view->m_currentSkill = (uint16_t)skillId;
    AvCharPreloadSkill(skill);
    const float activation = skill.activation;
    AvCharSkillEffects(view, skill, activation);
    if (skill.type != 14) {
        AvCharPostSkillMsg(view, activation, activation);
        view->RemoveAction(action);
        return;
    }
    AvCharPlayEffectOf(view, AV_CHAR_EFFECT_SKILL_ATTACK);
    float interval, modifier;
    AvCharAttackSpeed(view, &interval, &modifier);
    const bool marked = action->words[3] != 0;
    AvCharSwing swing = {};
    swing.animation = 45;
    // The first listed kind that yields a sequence is used. If none does, -1 remains and the plain
    // attack sequence is taken, though the animation row stays 45.
    swing.sequence = -1;
    for (uint32_t kind : skill.animations) {
        if (kind && (swing.sequence = AvCharAnimFindSkillSequence(view, kind)) >= 0)
            break;
    }
    if (swing.sequence < 0)
        swing.sequence = AvCharAnimResolve(view, marked ? 42 : 41);
    swing.marked = marked;
    // An activation time takes the place of the attack interval, while the modifier applies either
    // way. Activation 0 with an interval of 1.5 and a modifier of 1 gives 1.5 s, or 1.875 s when
    // marked.
    swing.duration = modifier * (activation != 0 ? activation : interval) * (marked ? 1.25f : 1.0f);
    swing.swingStreak = 0;
    swing.projectileStreak = skill.streakClass ? skill.streakClass : 2;
    uint32_t projectile = 0;
    float duration, end;
    AvCharPlayAttack(view, swing, &duration, &end, &projectile);
    view->m_streakClass = (uint8_t)projectile;
    view->m_animState |= AV_CHAR_STATE_BLOCKED;
    if (CAgentChar* target = action->words[0] ? AvCharFind(action->words[0]) : nullptr)
        AvCharCombatEnter(target);
    AvCharPostSkillMsg(view, end, duration);
    view->RemoveAction(action);
}

// Plays a casting pose followed by a release sequence whose key 1 falls on the activation time.
// Word 0 is the target and word 1 the skill, unlike a skill attack, which has the skill in word 2.
static void AvCharRunActivation(CAgentChar* view, IAgentView::ActionChar* action) {
    const uint32_t target = action->words[0];
    const uint32_t skillId = action->words[1];
    AvCharSkill skill{};
    if (!IAvCharHooks()->skillGet(skillId, &skill)) {
        LogMsgA(LOG_WARNING, "Character view %u: skill %u has no row", view->m_agentId, skillId);
        view->RemoveAction(action);
        return;
    }
    view->m_currentSkill = (uint16_t)skillId;
    AvCharPreloadSkill(skill);
    float a = skill.activation;
    // The override is left by action 24 and serves one activation: it is reset to infinity as soon
    // as it is used, or the next skill would inherit it.
    if (std::isfinite(view->m_activationOverride)) {
        a = view->m_activationOverride;
        view->m_activationOverride = AV_CHAR_INF;
    }
    AvCharSkillEffects(view, skill, a);
    if (skill.type == 14)
        AvCharPlayEffectOf(view, AV_CHAR_EFFECT_SKILL_ATTACK);
    // Too short to show a cast: trigger 6 and the message still go out, but no animation is
    // started.
    if (a < 0.1f) {
        view->AddTrigger(a, 6, 0, 0);
        AvCharPostSkillMsg(view, a, a);
        view->RemoveAction(action);
        return;
    }
    // A missing target counts as casting on oneself.
    const bool self = !target || target == view->m_agentId;
    uint32_t release, casting;
    if (skill.flags & 0x100) {
        release = skill.type == 22 ? 46 : 47;
        casting = skill.type == 22 ? 38 : 39;
    } else {
        casting = self ? 36 : 37;
        // The release row depends on the activation time and on who is targeted. At 1.0 s on
        // another character it is 51 with casting pose 37; at 2.0 s on oneself it is 48 with pose
        // 36.
        if (a <= 0.667f)
            release = 52;
        else if (a <= 1.5f)
            release = self ? 50 : 51;
        else
            release = self ? 48 : 49;
    }
    int32_t sequence = -1;
    for (uint32_t kind : skill.animations)
        if (kind && (sequence = AvCharAnimFindSkillSequence(view, kind)) >= 0)
            break;
    if (sequence < 0)
        sequence = AvCharAnimResolve(view, release);
    float e1 = AvCharAnimKeyTime(view, sequence, 1);
    if (!std::isfinite(e1))
        e1 = 0;
    // With a of 2.0 and key 1 at 0.5, the casting pose holds until trigger 5 starts the release at
    // 1.5, so the key falls on 2.0. Key b is laid out differently from AvCharPackSwing: the row
    // sits in bits 16..23 and the transformed bit is 24.
    if (a - e1 > 0.1f) {
        AvCharAnimPlaySeq(view, casting, AvCharAnimResolve(view, casting), 0);
        view->AddTrigger(a - e1, 5, 0,
                         ((uint32_t)sequence & 0xFFFF) | (release & 0xFF) << 16 |
                             (view->m_transformId ? 1u << 24 : 0));
    } else {
        // The release is scaled to bring key 1 to a: a length of 2.0 with a 1.0 and e1 1.25 plays
        // in 1.6 s. Without a key 1 the length passed is 0, which avoids dividing by it.
        AvCharAnimPlaySeq(view, release, sequence, e1 > 0 ? AvCharAnimLength(view, sequence) * a / e1 : 0);
    }
    view->AddTrigger(a, 6, 0, 0);
    const float third = (a - e1) + e1;
    AvCharPostSkillMsg(view, third, a);
    view->RemoveAction(action);
}

// ---------------------------------------------------------------------------
// Projectiles and hits.

void AvCharLaunchProjectile(CAgentChar* view, IAgentView::ActionChar* action) {
    const AvTestHooks* env = IAvHooks();
    const AvCharTestHooks* hooks = IAvCharHooks();
    float flight = AvCharWordToFloat(action->words[1]);
    // The negated comparison catches NaN and negative values, isfinite the infinite one. The
    // flight time feeds both the projectile and the delay of trigger 14, so it must be a usable
    // number.
    if (!(flight >= 0) || !std::isfinite(flight)) {
        LogMsgA(LOG_WARNING, "Character view %u: flight time %g refused, 0 used", view->m_agentId, (double)flight);
        flight = 0;
    }
    const uint32_t effectId = action->words[2];
    const float x = AvCharWordToFloat(action->words[3]);
    const float y = AvCharWordToFloat(action->words[4]);
    const uint32_t plane = action->words[5];

    // The launch point when the model has one, else the hand; a model not
    // drawn this frame has no posed points.
    MathVec3 start;
    const bool posed = (view->m_flags & AV_FLAG_DRAWN) && view->m_model;
    if (!(posed && (hooks->modelActionPoint(view->m_model, AV_CHAR_POINT_LAUNCH, &start) ||
                    hooks->modelActionPoint(view->m_model, AV_CHAR_POINT_HAND, &start))))
        start = {view->m_position.x, view->m_position.y, view->m_position.z - view->Height() * 0.5f};
    // z grows downwards: a start below the ground goes 1 unit above it.
    const float ground = env->mapGetAltitude(start.x, start.y, 0);
    if (start.z > ground)
        start.z = ground - 1.0f;

    AvCharLinkFade(view, 0);

    wchar_t path[3] = {};
    bool haveFile = false;
    uint32_t fileId = 0, type = 0;
    // An item of type 36 shooting the standard arrow effect supplies its own projectile file. If
    // itemGet fails, the condition is false and the effect's model is used instead.
    if (view->m_mainItemType == 36 && effectId == AV_CHAR_EFFECT_BOW_ARROW && view->m_mainItem &&
        hooks->itemGet(view->m_mainItem, &fileId, &type))
        haveFile = fileId && FileIdToPath(fileId, path);
    else
        haveFile = hooks->effectModelFile(effectId, path);

    const MathVec3 end = {x, y, env->mapGetAltitude(x, y, plane) - AV_CHAR_PROJECTILE_LIFT};
    if (haveFile) {
        void* projectile = AvProjLaunch(path, start, end, flight, 0);
        if (projectile && view->m_streakClass)
            AvProjSetStreak(projectile, view->m_streakClass);
    } else {
        LogMsgA(LOG_DIAGNOSTIC, "Character view %u: effect %u has no projectile model", view->m_agentId, effectId);
    }
    if (view->m_weaponKind == 4 && flight > 0.25f)
        AvSoundPlayProjectile(flight, &start, &end, AvCharIsPlayerAgent(view));
    // Added even when no projectile model was found, so the arrival still takes place after the
    // flight time. The action is not removed here; that is left to the caller.
    view->AddTrigger(flight, 14, action->words[0], 0);
}

// Here view is the attacker and against the victim, the reverse of the roles in AvCharSpawnImpact,
// which is why the call below swaps them.
void AvCharHitReaction(CAgentChar* view, uint32_t against, uint32_t flags) {
    CAgentChar* victim = against ? AvCharFind(against) : nullptr;
    if (!victim)
        return;
    const uint32_t param = (AvCharIsPlayerAgent(view) &&
                            (view->m_weaponKind == 4 || view->m_weaponKind == 7 || view->m_weaponKind == 8))
                               ? 2000
                               : 0;
    const IAgentView::CCharStat& health = victim->m_dataVisible.health;
    // The lower of the real and the displayed health decides: a value of 0 with 35 still shown
    // already counts as fatal.
    const float shown = health.value < health.shown ? health.value : health.shown;
    const bool fatal = shown <= 0;
    const uint32_t soundClass =
        (flags & AV_CHAR_FLAG_PROJECTILE) ? AvSoundGetWeaponStance(0) : view->m_weaponSoundClass;
    const bool strong = (flags & AV_CHAR_FLAG_STRONG) != 0;
    if (!(flags & AV_CHAR_FLAG_QUIET)) {
        const uint32_t slot = s_avCharHitSlots[RandomUnsigned() % 8];
        AvSoundPlayHit(view->m_model, soundClass, AvCharArmourSoundFlags(victim, slot), &victim->m_position,
                       (float)param, strong, fatal, AvCharIsPlayerAgent(view) || AvCharIsPlayerAgent(victim));
    }
    // The spark comes before the early return, so quiet and fatal hits show it too; those on a
    // dead or knocked-down victim merely skip the flinch.
    AvCharSpawnImpact(victim, view->m_agentId, strong ? 2 : 0);
    if ((flags & AV_CHAR_FLAG_FATAL) || (victim->m_animState & AV_CHAR_STATE_KNOCKED) || victim->IsDead() ||
        (victim->m_dataVisible.statusFlags & AV_CHAR_STATUS_DEAD))
        return;
    const uint32_t flinch = (victim->m_dataVisible.statusFlags & 0x4000) ? 54 : 53;
    const int32_t sequence = AvCharAnimResolve(victim, flinch);
    AvCharStandInRecord("Flinch %u %u %d", victim->m_agentId, flinch, strong ? 1 : 0);
    if (victim->m_model) {
        // Strong hits pass larger values for the four blend parameters than plain ones, using the
        // same sequence.
        if (strong)
            IAvCharHooks()->modelPlayBlend(victim->m_model, sequence, 0, 0.4f, 0.1f, 0.3f, 0.8f);
        else
            IAvCharHooks()->modelPlayBlend(victim->m_model, sequence, 0, 0.25f, 0.05f, 0.2f, 0.5f);
    }
}

// ---------------------------------------------------------------------------
// The module's actions and triggers.

bool AvCharRunAttackAction(CAgentChar* view, IAgentView::ActionChar* action) {
    // Returning true means the action was handled, and the handler has already removed it, so the
    // caller must not use it again. Other codes are left untouched.
    switch (action->code) {
    case 3:
        AvCharRunAttack(view, action);
        return true;
    case 21:
        AvCharRunSkillAttack(view, action);
        return true;
    case 24:
        // Stored for the next activation, so this action has to run before the code 25 it belongs
        // to.
        view->m_activationOverride = AvCharWordToFloat(action->words[0]);
        view->RemoveAction(action);
        return true;
    case 25:
        AvCharRunActivation(view, action);
        return true;
    default:
        return false;
    }
}

bool AvCharAttackTrigger(CAgentChar* view, IAgentView::CTrigger* trigger) {
    switch (trigger->m_type) {
    case 2: {
        wchar_t path[3];
        if (FileIdToPath(AV_CHAR_ATTACK_EFFECT_FILE, path))
            AvCharLinkAdd(view, 0, 0, path, 1.0f, 1);
        return true;
    }
    case 4:
    case 5: {
        const uint32_t b = trigger->m_keyB;
        // Triggers 4 and 5 share this path but pack key b differently, so each field is read
        // according to the type.
        const bool swing = trigger->m_type == 4;
        const uint32_t animation = swing ? b >> 24 : (b >> 16) & 0xFF;
        const bool transformed = swing ? (b >> 23) & 1 : (b >> 24) & 1;
        int32_t sequence = (int32_t)(b & 0xFFFF);
        // The character may have changed form between scheduling and now. The stored sequence
        // index was resolved for the old form, so the animation row is resolved again.
        if (transformed != (view->m_transformId != 0))
            sequence = AvCharAnimResolve(view, animation);
        AvCharAnimPlaySeq(view, animation, sequence, 0);
        const uint32_t streak = swing ? (b >> 16) & 0x7F : 0;
        // The streak should end with the hit, so its length is the time left until trigger 6. If
        // that trigger is no longer pending, no streak is drawn.
        if (streak && view->m_fade)
            if (IAgentView::CTrigger* end = view->FindPendingTrigger(6))
                AvCharStartStreak(view, streak, (float)(end->GetTime() - AvTriggerGetClock()));
        return true;
    }
    case 18:
        if (view->m_flags & AV_FLAG_DRAWN) {
            bool close = false;
            HModel weapon = AvCharWeaponModel(view, &close);
            AvSoundPlayModelSound(weapon, 5, &view->m_position, AvCharIsPlayerAgent(view));
            if (close)
                IAvCharHooks()->modelClose(weapon);
        }
        return true;
    default:
        return false;
    }
}
