// The character view: creation over the agent's stored record, the model
// and its transformed form, the per-frame update (water, effects and
// actions, movement, fade, statistics and the overhead bar) and
// destruction; the module's start and end with the placeholder view.
#include "game/agentview/avchar.h"

#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/agentview/avcharint.h"
#include "game/agentview/avenv.h"
#include "game/agentview/avint.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avstandin.h"
#include "game/char/charcli.h"


namespace {

// Height z grows downward here, so a larger z is deeper. With a water level of 100, a view at z
// 110 is in water and one at 125 is in deep water as well.
constexpr float AV_CHAR_DEEP_DEPTH = 24.0f;
constexpr uint32_t AV_CHAR_WAKE_MOVING = 0x58EF8DB8;
constexpr uint32_t AV_CHAR_WAKE_STILL = 0xC45A93E0;
constexpr float AV_CHAR_BAR_STEP = 0.005f;
// The composite scales a view accepts; the class data from the server can
// ask for less (a look byte of 1 to 4 percent) or more.
constexpr float AV_CHAR_SCALE_MIN = 0.05f;
constexpr float AV_CHAR_SCALE_MAX = 20.0f;
constexpr uint32_t AV_CHAR_PLATE_MASKS = AV_FLAG_HOVERED | AV_FLAG_SELECTED | AV_FLAG_TARGETED;

CAgentChar* s_avCharPlaceholder;

// A scale from class data limited to what a view accepts, with a log line.
float AvCharCheckScale(float scale, uint32_t agentId, uint32_t classId) {
    // Both limits are exclusive, so a scale of exactly 0.05 or 20 is replaced too.
    if (scale > AV_CHAR_SCALE_MIN && scale < AV_CHAR_SCALE_MAX)
        return scale;
    // The negated comparison also catches a NaN scale, which ends at the lower limit. The factors
    // keep the result strictly inside the range: 0.0505 at the low end and 19.8 at the high end.
    const float limited = !(scale > AV_CHAR_SCALE_MIN) ? AV_CHAR_SCALE_MIN * 1.01f : AV_CHAR_SCALE_MAX * 0.99f;
    LogMsgA(LOG_WARNING, "Character view %u: class 0x%X scale %g out of range, %g used", agentId, classId,
            (double)scale, (double)limited);
    return limited;
}

// The record is cleared before the hook fills it, because RefreshParty ignores the result and
// still reads the flags.
bool AvCharClassOf(uint32_t classId, AvCharClass* out) {
    *out = {};
    return IAvHooks()->charClass(classId, out);
}

}  // namespace

// ---------------------------------------------------------------------------

CAgentChar::CAgentChar(uint32_t agentId, uint32_t classId, uint32_t allegiance, uint32_t playerId)
    : CAvView(agentId, AV_TYPE_CHAR), m_classId(classId), m_playerId(playerId) {
    CharDataResetRecord(&m_dataVisible);
    m_dataVisible.sitPose = 0;
    m_allegiance = (uint8_t)allegiance;
    // Agent 0 is the placeholder made by AvCharInit. It stops here with no model, and its m_data
    // stays null.
    if (!agentId)
        return;
    // The own flag must be set before BuildModel, which picks the composite flags by it. The test
    // of playerId for zero keeps a character without a player from matching a mission player id of
    // 0.
    if (playerId && playerId == IAvHooks()->missionPlayerId())
        m_charFlags |= AV_CHAR_OWN;
    BuildModel();

    AvCharClass cls;
    const bool hasClass = AvCharClassOf(classId, &cls);
    if (hasClass && CharCliAppearanceGetSlot(6, cls.appearance) == 1)
        m_charFlags |= AV_CHAR_SEX;

    m_data = CharDataGet(agentId);
    // An id beyond the store's ceiling has no record, so the view's spare one stands in and the
    // code below can use m_data without a test.
    if (!m_data) {
        m_data = &m_spareData;
        m_spareData.sitPose = 0;
        CharDataResetRecord(m_data);
    }
    // The level is written to the stored record before the copy below is taken, so both hold it. A
    // level that is already known is kept.
    if (m_data->level == AV_CHAR_LEVEL_UNKNOWN && hasClass)
        m_data->level = (uint8_t)cls.level;
    // From here the view works on its own copy: Update advances energy and health in m_dataVisible
    // and leaves the stored record alone.
    m_dataVisible = *m_data;

    AvCharUpdateWeaponKind(this, 0, 0);
    AvCharAnimArmFidget(this);
    m_currentSkill = 0;
    m_streakClass = 0;

    // The stored status can predate the view, so an agent that is already dead or sitting starts
    // out in that state.
    const uint32_t status = m_dataVisible.statusFlags;
    if ((status & 0x4) && m_model)
        IAvHooks()->modelAddEffect(m_model, 3);
    if (status & AV_CHAR_STATUS_DEAD) {
        m_charFlags |= AV_CHAR_DEAD;
        AvViewSetGroundAligned(this, true);
    }
    if (status & 0x1000)
        AvCharSetSitting(this, true);
    else
        AvCharAnimIdle(this);
    if (status & 0x200)
        AvCharLinkAura(this);
    RefreshParty(true);
}

CAgentChar::~CAgentChar() {
    // The stored record outlives the view for party members and is reset for others. After
    // AvCharShutdown m_data is null, so views destroyed later skip this.
    if (m_agentId && m_data && !(m_charFlags & AV_CHAR_PARTY))
        CharDataResetRecord(m_data);
    FreeEverything();
    if (m_charFlags & AV_CHAR_COMBAT) {
        CancelTriggers(1);
        AvCharCombatLeave(this, true);
    }
    if (m_wake)
        AvCharWakeRelease(this);
    const AvTestHooks* env = IAvHooks();
    if (m_transformedComposite)
        env->compositeClose(m_transformedComposite);
    if (m_composite)
        env->compositeClose(m_composite);
    m_composite = m_transformedComposite = nullptr;
    AvCharVoiceRelease(this);
    AvCharPendingDrop(this);
    if (m_agentId)
        AvCharRemoveEmoteEffect(m_agentId);
    AvCharLinkRemoveAll(this, AV_CHAR_LINK_ANY);
    // The head is read anew on each pass, so the loop depends on AvTriggerDestroy taking the
    // trigger off the list.
    while (CTrigger* trigger = m_triggerList.Head())
        AvTriggerDestroy(trigger);
}

void CAgentChar::BuildModel() {
    AvCharLinkRemoveAll(this, 11);
    const AvTestHooks* env = IAvHooks();
    // The own character gets 2. Another one gets 1 when the map kind is not 1 and full detail is
    // off, otherwise 0.
    uint32_t flags = (m_charFlags & AV_CHAR_OWN) ? 2 : 0;
    if (!(m_charFlags & AV_CHAR_OWN) && env->mapKind() != 1 && !env->fullDetail())
        flags |= 1;
    if (m_composite)
        env->compositeClose(m_composite);
    m_composite = nullptr;
    const float position[3] = {m_position.x, m_position.y, m_position.z};
    HModel model = nullptr;
    float scale = 1.0f;
    m_composite = env->charCreateComposite(m_agentId, m_classId, m_playerId, flags, position, &model, &scale);
    // While transformed, the normal composite is rebuilt but the shown model and scale stay those
    // of the transformed form. Untransform takes the model from m_composite later.
    if (!m_transformId) {
        AvViewSetModel(this, model);
        AvViewSetScale(this, AvCharCheckScale(scale, m_agentId, m_classId), true);
    }
    if (model)
        env->modelClose(model);
}

// The transformed composite is kept beside m_composite, which stays open so that Untransform can
// return to it. A second call replaces the previous transformed form.
void CAgentChar::Transform(uint32_t classId) {
    m_transformId = classId;
    AvCharLinkRemoveAll(this, 11);
    const AvTestHooks* env = IAvHooks();
    if (m_transformedComposite)
        env->compositeClose(m_transformedComposite);
    m_transformedComposite = nullptr;
    // The flash has to come off while m_model is still the old model; once the new one is set
    // below, the effect could no longer be removed from it through this view.
    if (m_charFlags & AV_CHAR_HIT_FLASH) {
        m_charFlags &= ~AV_CHAR_HIT_FLASH;
        if (m_model)
            env->modelRemoveEffect(m_model, 8);
    }
    const float position[3] = {m_position.x, m_position.y, m_position.z};
    HModel model = nullptr;
    float scale = 1.0f;
    m_transformedComposite = env->charCreateComposite(m_agentId, classId, 0, 0, position, &model, &scale);
    AvViewSetModel(this, model);
    AvViewSetScale(this, AvCharCheckScale(scale, m_agentId, classId), true);
    if (model)
        env->modelClose(model);
    AvCharAnimIdle(this);
    AvCharUpdateWeaponKind(this, 0, 0);
}

void CAgentChar::Untransform() {
    ASSERT_TEXT(m_composite || !m_transformId, "m_composite");
    AvCharLinkRemoveAll(this, 11);
    const AvTestHooks* env = IAvHooks();
    if (m_transformedComposite)
        env->compositeClose(m_transformedComposite);
    m_transformedComposite = nullptr;
    HModel model = m_composite ? env->compositeGetModel(m_composite) : nullptr;
    AvViewSetModel(this, model);
    if (model)
        env->modelClose(model);
    m_transformId = 0;
    AvCharAnimIdle(this);
    AvCharUpdateWeaponKind(this, 0, 0);
}

void CAgentChar::ApplyFadeLimit() {
    // The fraction is cut, not rounded: 0.5 gives 127. Within 0 to 1 only full opacity reaches
    // 255, so the scripted state ends exactly when the view is fully opaque again.
    const uint8_t limit = (uint8_t)(m_opacity * 255.0f);
    AvViewSetFadeLimit(this, limit);
    AvViewSetScripted(this, limit < 255);
}

void CAgentChar::SetFade(float target, uint32_t milliseconds) {
    m_opacityTarget = target;
    if (!milliseconds) {
        m_opacity = target;
        m_opacityRate = 0;
    } else {
        // The rate is in opacity per second and carries its sign: fading from 1 to 0 in 500
        // milliseconds gives -2. Update applies it and stops at the target.
        m_opacityRate = (target - m_opacity) / ((float)milliseconds / 1000.0f);
    }
    ApplyFadeLimit();
}

void CAgentChar::SetPlayerAgent(bool on) {
    // UpdateWater tests this flag only at the moment of entering water, so switching it on for a
    // character already in water starts no wake until the next entry.
    m_charFlags = on ? m_charFlags | AV_CHAR_PLAYER_AGENT : m_charFlags & ~AV_CHAR_PLAYER_AGENT;
}

void CAgentChar::RefreshParty(bool creating) {
    const AvTestHooks* env = IAvHooks();
    const uint32_t kind = env->mapKind();
    if (!creating && kind == 0)
        return;
    AvCharClass cls;
    AvCharClassOf(m_classId, &cls);
    bool member;
    if (kind == 1)
        member = env->partyHas(m_agentId, m_playerId, cls.flags);
    else
        member = m_playerId != 0 || (cls.flags & 0x10) != 0;
    const bool was = (m_charFlags & AV_CHAR_PARTY) != 0;
    // Leaving when nothing changed keeps the alert count below from being moved twice for the same
    // membership.
    if (member == was)
        return;
    m_charFlags = member ? m_charFlags | AV_CHAR_PARTY : m_charFlags & ~AV_CHAR_PARTY;
    // The manager's alerts count party members in combat, so a view that changes sides during
    // combat has to add or release its share here.
    if (m_charFlags & AV_CHAR_COMBAT) {
        if (member)
            AvManagerAlertAdd();
        else
            AvManagerAlertRelease();
    }
}

uint32_t CAgentChar::GetProfession(uint32_t which) const {
    // Any nonzero value asks for the secondary profession. For the primary, the class data answers
    // only when the record holds 0 and the class has one of the flag bits in 0x2030.
    if (which)
        return m_dataVisible.secondary;
    if (m_dataVisible.primary)
        return m_dataVisible.primary;
    AvCharClass cls;
    if (AvCharClassOf(m_classId, &cls) && (cls.flags & 0x2030))
        return cls.profession;
    return 0;
}

// ---------------------------------------------------------------------------

void CAgentChar::UpdateWater() {
    const AvTestHooks* env = IAvHooks();
    const float level = env->waterLevel();
    const float z = m_position.z;
    if (z > level + AV_CHAR_DEEP_DEPTH)
        m_charFlags |= AV_CHAR_DEEP_WATER;
    else
        m_charFlags &= ~AV_CHAR_DEEP_WATER;
    // The flag makes this run once per entry rather than on every frame spent in water.
    if (z > level && !(m_charFlags & AV_CHAR_IN_WATER)) {
        m_charFlags |= AV_CHAR_IN_WATER;
        if (m_charFlags & AV_CHAR_PLAYER_AGENT) {
            AvCharWaterEnter(this, env->waterKind());
            // The water and movement code tests m_wake only for null, so the view's own address
            // serves as the mark that a wake exists.
            m_wake = this;
            AvCharWakeSequence(this, (m_animState & AV_CHAR_STATE_MOVING) ? AV_CHAR_WAKE_MOVING : AV_CHAR_WAKE_STILL);
        }
    } else if (z <= level && (m_charFlags & AV_CHAR_IN_WATER)) {
        m_charFlags &= ~AV_CHAR_IN_WATER;
        if (m_wake) {
            AvCharWakeRelease(this);
            m_wake = nullptr;
        }
    }
}

void CAgentChar::UpdateBar() {
    const float shown = CharStatFraction(m_dataVisible.health);
    // At full health the bar is left as last built unless the view is hovered, selected or
    // targeted.
    if (!(m_flags & AV_CHAR_PLATE_MASKS) && shown >= 1.0f)
        return;
    const float fraction = shown < 0 ? 0.0f : (shown > 1.0f ? 1.0f : shown);
    // A last drop to zero may be smaller than the step, for example from 0.003, and would
    // otherwise leave a sliver on the bar.
    const bool toZero = fraction == 0 && m_barFraction != 0;
    // The comparison is with the fraction last built, so small changes add up: from 0.500, a value
    // of 0.503 is skipped and 0.506 builds.
    if (std::fabs(fraction - m_barFraction) >= AV_CHAR_BAR_STEP || toZero) {
        m_barFraction = fraction;
        ++m_barBuilds;
    }
}

void CAgentChar::Update(float seconds) {
    CAvView::Update(seconds);
    if (m_charFlags & AV_CHAR_PLAYER_AGENT)
        AvManagerSetPlayerPoint(&m_position);
    UpdateWater();
    AvCharVoiceUpdate(this);
    // Effects and actions run before the movement choice, so the choice below sees the animation
    // they leave in m_animation.
    PumpEffects();
    PumpActions();

    const uint32_t move = AvCharAnimChooseMove(this);
    if (move == AV_CHAR_ANIM_NONE) {
        // The moving bit limits the return to idle to the first frame after movement stops.
        if (m_animState & AV_CHAR_STATE_MOVING) {
            m_animState &= ~AV_CHAR_STATE_MOVING;
            if (m_playerId)
                AvCharAnimArmFidget(this);
            AvCharAnimIdle(this);
            if (m_wake)
                AvCharWakeSequence(this, AV_CHAR_WAKE_STILL);
        }
    } else if (move != m_animation && AvCharAnimPriority(move) >= AvCharAnimPriority(m_animation)) {
        // Reached only when the move differs from the playing animation and ranks at least as
        // high, so a running walk is not restarted each frame and a stronger animation plays on.
        AvCharAnimPlay(this, move);
        m_animState |= AV_CHAR_STATE_MOVING;
        if (m_wake)
            AvCharWakeSequence(this, AV_CHAR_WAKE_MOVING);
    }

    if (m_opacity != m_opacityTarget) {
        m_opacity += m_opacityRate * seconds;
        // A long frame can overshoot: 0.1 at a rate of -2 over 0.1 seconds gives -0.1, which is
        // set to the target 0. A rate of 0 passes both tests, so the fade ends at once.
        if ((m_opacityRate >= 0 && m_opacity > m_opacityTarget) ||
            (m_opacityRate <= 0 && m_opacity < m_opacityTarget))
            m_opacity = m_opacityTarget;
        ApplyFadeLimit();
    }

    // Emote props and models belong to animations 12 and 13. Clearing both flags makes the removal
    // run once after another animation takes over.
    if ((m_charFlags & (AV_CHAR_EMOTE_PROP | AV_CHAR_EMOTE_MODEL)) && m_animation != 12 && m_animation != 13) {
        if (m_charFlags & AV_CHAR_EMOTE_PROP) {
            AvCharLinkFade(this, 5);
            AvCharLinkFade(this, 1);
        }
        if (m_charFlags & AV_CHAR_EMOTE_MODEL)
            AvCharRemoveEmoteEffect(m_agentId);
        m_charFlags &= ~(AV_CHAR_EMOTE_PROP | AV_CHAR_EMOTE_MODEL);
    }

    // Death freezes the statistics and the bar, while water, queues, movement and fade above still
    // run.
    if (m_charFlags & AV_CHAR_DEAD)
        return;
    CharStatAdvance(&m_dataVisible.energy, seconds);
    CharStatAdvance(&m_dataVisible.health, seconds);
    UpdateBar();
}

void CAgentChar::FinishPending() {
    Flush();
}

bool CAgentChar::Draw(bool culled, float dt, TArray<HGrModel>* models) {
    // The fade advances even for a culled view, so it does not stall while out of sight.
    AvViewUpdateFade(this);
    if (culled || !m_model || !m_fade)
        return false;
    IAvHooks()->modelDraw(m_model, dt, models);
    return true;
}

// ---------------------------------------------------------------------------

CAgentChar* AvCharFind(uint32_t agentId) {
    // Id 0 never reaches the manager; it stands for the placeholder, which is null before
    // AvCharInit and after AvCharShutdown.
    if (!agentId)
        return s_avCharPlaceholder;
    CAvView* view = AvManagerFindCharView(agentId);
    return view ? view->AsCharView() : nullptr;
}

CAgentChar* AvCharPlaceholder() {
    return s_avCharPlaceholder;
}

void AvCharInit() {
    AvStandInRecordStep("AvCharInit");
    AvCharClearLastAction();
    AvCharTakeAttackMark();
    // The test keeps a repeated start from leaking a second placeholder.
    if (!s_avCharPlaceholder)
        s_avCharPlaceholder = new CAgentChar(0, 0, 1, 0);
}

void AvCharShutdown() {
    AvStandInRecordStep("AvCharShutdown");
    // The views outlive this step (the manager destroys them last): they let
    // go of their records and queues now.
    const uint32_t count = AvManagerIsCreated() ? AvManagerGetCount() : 0;
    // The count starts at 1 because AvCharFind(0) would give the placeholder, which is deleted
    // below.
    for (uint32_t agent = 1; agent < count; ++agent) {
        if (CAgentChar* view = AvCharFind(agent)) {
            view->FreeEverything();
            // CharDataShutdown frees the records at the end of this function, so the pointer must
            // be gone before the view's destructor tests it.
            view->m_data = nullptr;
        }
    }
    delete s_avCharPlaceholder;
    s_avCharPlaceholder = nullptr;
    AvCharFreeCallbacks();
    CharDataShutdown();
}

void AvCharFinishPlaceholder() {
    AvStandInRecordStep("AvCharFinishPlaceholder");
    if (s_avCharPlaceholder)
        s_avCharPlaceholder->Flush();
}

void AvCharSetPlayerFlag(CAvView* view, bool on) {
    AvStandInRecordStep("AvCharSetPlayerFlag");
    if (CAgentChar* charView = view ? view->AsCharView() : nullptr)
        charView->SetPlayerAgent(on);
}

CAvView* AvCharViewNew(uint32_t agentId, uint32_t classId, uint32_t allegiance, uint32_t playerId) {
    return new CAgentChar(agentId, classId, allegiance, playerId);
}

uint8_t AvCharViewGetAllegiance(const CAvView* view) {
    CAgentChar* charView = const_cast<CAvView*>(view)->AsCharView();
    // A null answer from AsCharView means the view is no character, and 7 is returned in place of
    // an allegiance.
    return charView ? charView->m_allegiance : 7;
}
