// The character view: the agent view of every character agent (players,
// heroes, henchmen, monsters), the stored record of each character agent
// (kept with or without a view), the view's queue of timed actions with
// their triggers, and its queue of effects. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/list.h"
#include "game/agentview/avagent.h"
#include "game/agentview/avghost.h"
#include "game/composite/composite.h"

namespace IAgentView {

// A statistic of a character: the rates of the value and of the shown
// fraction (fractions per second), the value and the shown fraction (0..1
// of the maximum) and the maximum. The fraction shown is the smaller of
// value and shown.
struct CCharStat {
    float valueRate;
    float shownRate;
    float value;
    float shown;
    uint32_t maximum;
};

// The stored record of a character agent.
struct CCharData {
    uint16_t guildId;
    uint8_t primary;
    uint8_t secondary;
    uint8_t level;  // 255: not yet known
    uint8_t teamColor;
    uint8_t sitPose;
    CCharStat energy;
    CCharStat health;
    uint32_t statusFlags;
};

// A model linked to the character's model (one, or two for kinds 4, 5
// and 7), found by kind and key; fading while its fade-out runs.
struct LinkObject {
    TLink<LinkObject> link;
    uint32_t kind;
    uint32_t key;
    uint32_t fading;
    HModel models[2];
    uint32_t points[2];
};

}  // namespace IAgentView

struct HSound__;

constexpr uint32_t AV_CHAR_STAT_ENERGY = 0;
constexpr uint32_t AV_CHAR_STAT_HEALTH = 1;
constexpr uint32_t AV_CHAR_STATUS_DEAD = 0x10;
constexpr uint8_t AV_CHAR_LEVEL_UNKNOWN = 255;
constexpr uint32_t AV_CHAR_ANIM_NONE = 63;

// The character flag word.
enum : uint32_t {
    AV_CHAR_COMBAT = 0x1,
    AV_CHAR_BANG = 0x2,
    AV_CHAR_OWN = 0x4,
    AV_CHAR_DEAD = 0x8,
    AV_CHAR_EMOTE_PROP = 0x40,
    AV_CHAR_EMOTE_MODEL = 0x80,
    AV_CHAR_SEX = 0x200,
    AV_CHAR_TINT = 0x400,
    AV_CHAR_GLOW = 0x800,
    AV_CHAR_CAPE_HIDDEN = 0x1000,
    AV_CHAR_HIT_FLASH = 0x2000,
    AV_CHAR_IN_WATER = 0x4000,
    AV_CHAR_DEEP_WATER = 0x8000,
    AV_CHAR_DEATH_PENDING = 0x10000,
    AV_CHAR_PARTY = 0x20000,
    AV_CHAR_SITTING = 0x40000,
    AV_CHAR_RESTART_SEQ = 0x100000,
    AV_CHAR_SEQ_ENDED = 0x200000,
    AV_CHAR_PLAYER_AGENT = 0x400000,
};

// Animation state bits.
enum : uint32_t {
    AV_CHAR_STATE_SKILL = 0x1,
    AV_CHAR_STATE_MUSIC = 0x2,
    AV_CHAR_STATE_MOVING = 0x8,
    AV_CHAR_STATE_KNOCKED = 0x10,
    AV_CHAR_STATE_FOLLOW_UP = 0x20,
    AV_CHAR_STATE_STREAK_ANIM = 0x100,
    AV_CHAR_STATE_PACKED_ANIM = 0x200,
    AV_CHAR_STATE_BLOCKED = 0x400,
};

// --- The statistic arithmetic shared by the stored record and the view's
// visible copy.
// value + delta limited to 1.0; a positive value falls at most to 0 and one
// at or below 0 does not fall. *applied (when given) gets the change.
float CharStatAddClamped(float value, float delta, float* applied);
void CharStatAdvance(IAgentView::CCharStat* stat, float seconds);
// shown = AddClamped(min(value, shown), delta); the applied change.
float CharStatChangeShown(IAgentView::CCharStat* stat, float delta);
// A new maximum keeping the missing amount (0 resets the record).
void CharStatSetMaximum(IAgentView::CCharStat* stat, uint32_t maximum);
void CharStatReset(IAgentView::CCharStat* stat);
float CharStatFraction(const IAgentView::CCharStat& stat);

// --- The store of stored records, indexed by agent id (0 to the agent id
// ceiling; ids beyond it have no record: Get answers null).
IAgentView::CCharData* CharDataGet(uint32_t agentId);
// Null without a record.
IAgentView::CCharData* CharDataFind(uint32_t agentId);
void CharDataResetRecord(IAgentView::CCharData* data);
uint8_t CharDataGetLevel(uint32_t agentId);
uint32_t CharDataGetStatusFlags(uint32_t agentId);
bool CharDataHasRecord(uint32_t agentId);
uint32_t CharDataGetProfession(uint32_t agentId, uint32_t which);
void CharDataReset(uint32_t agentId);
// Frees every record and the array.
void CharDataShutdown();
// The number of stored records.
uint32_t CharDataCount();

// The character view.
class CAgentChar : public CAvView {
public:
    using ActionChar = IAgentView::ActionChar;
    using EffectChar = IAgentView::EffectChar;
    using CTrigger = IAgentView::CTrigger;

    CAgentChar(uint32_t agentId, uint32_t classId, uint32_t allegiance, uint32_t playerId);
    ~CAgentChar() override;

    void Update(float seconds) override;
    void FinishPending() override;
    bool Draw(bool culled, float dt, TArray<HGrModel>* models) override;
    void OnTrigger(CTrigger* trigger) override;
    CAgentChar* AsCharView() override { return this; }

    // --- The model.
    void BuildModel();
    void Transform(uint32_t classId);
    void Untransform();
    void SetFade(float target, uint32_t milliseconds);
    void SetPlayerAgent(bool on);
    // Party membership (character flag 0x20000) decided again; on an
    // outpost only at creation.
    void RefreshParty(bool creating);

    // --- Actions (the queue, the global sequence, the triggers).
    ActionChar* QueueAction(uint32_t code);
    void SidelineAction(ActionChar* action, bool leaveSequence);
    void RemoveAction(ActionChar* action);
    void ReleaseActionEffects(ActionChar* action);
    void RemovePlaceholderWait(uint32_t key);
    void PumpActions();
    void ExecuteActions();
    void Flush();
    CTrigger* AddTrigger(float time, uint32_t kind, uint32_t a, uint32_t b);
    CTrigger* FindTrigger(uint32_t kind);
    CTrigger* FindPendingTrigger(uint32_t kind);
    void CancelTriggers(uint32_t kind);
    void CancelFirstTrigger(uint32_t kind);
    void AttachAction(CTrigger* trigger, ActionChar* action);
    void FireTriggersUpToLast();

    // --- Effects.
    EffectChar* QueueEffect(uint32_t code);
    void RemoveEffect(EffectChar* effect);
    void ExecuteEffect(EffectChar* effect);
    void PumpEffects();
    // The first queued effect of a code (null when none).
    EffectChar* FindEffect(uint32_t code);

    uint32_t GetProfession(uint32_t which) const;
    // Frees every queued effect and every queued and sidelined action.
    void FreeEverything();
    bool IsDead() const { return (m_charFlags & AV_CHAR_DEAD) != 0; }

    LIST_DECLARE(ActionChar, queueLink) m_actionQueue;
    LIST_DECLARE(ActionChar, queueLink) m_actionSidelineQueue;
    uint32_t m_animation = AV_CHAR_ANIM_NONE;
    float m_animTimeScale = 1.0f;
    float m_attackInterval = 0.0f;
    float m_attackModifier = 1.0f;
    uint32_t m_classId = 0;
    uint32_t m_transformId = 0;
    HComposite m_composite = nullptr;
    HComposite m_transformedComposite = nullptr;
    IAgentView::CCharData* m_data = nullptr;
    IAgentView::CCharData m_dataVisible;
    LIST_DECLARE(EffectChar, queueLink) m_effectQueue;
    float m_opacity = 1.0f;
    float m_opacityRate = 0.0f;
    float m_opacityTarget = 1.0f;
    uint32_t m_animState = 0;
    uint32_t m_charFlags = 0;
    // The overhead bar's fraction and the number of times its geometry was
    // built.
    float m_barFraction = 1.0f;
    int32_t m_barAlwaysShow = 0;
    uint32_t m_barBuilds = 0;
    uint32_t m_playerId = 0;
    int32_t m_sequenceIndex = -1;
    IAgentView::TriggerList m_triggerList;
    uint8_t m_comboState = 0;
    uint8_t m_allegiance = 0;
    uint8_t m_streakClass = 0;
    uint16_t m_currentSkill = 0;
    uint8_t m_weaponKind = 0;
    // The wake effect registered while in water (null when none).
    void* m_wake = nullptr;
    // The record of an agent beyond the id ceiling (the manager refuses its
    // view).
    IAgentView::CCharData m_spareData;
    // Fighting: the weapon sound class, the item types in the hands (46
    // none) and the main-hand item, the activation-time override of the
    // next skill (+infinity unset), and whether the missing attack speed
    // was logged.
    uint8_t m_weaponSoundClass = 0;
    uint8_t m_mainItemType = 46;
    uint8_t m_offItemType = 46;
    uint32_t m_mainItem = 0;
    float m_activationOverride = __builtin_inff();
    bool m_attackSpeedLogged = false;
    // The linked models, the voice held while it plays and the lip-sync's
    // second handle of a voice.
    LIST_DECLARE(IAgentView::LinkObject, link) m_linkObjects;
    HSound__* m_voice = nullptr;
    HSound__* m_lipSync = nullptr;
    // The view's effect models waiting for their files.
    uint32_t m_pendingCount = 0;

private:
    void WaitOnImpact(ActionChar* action, uint32_t waitFlags);
    // The attack's link objects fade and its first free triggers go.
    void CancelAttack();
    void StopAttack(ActionChar* action);
    void StopSkill(ActionChar* action);
    void RunAction(ActionChar* action);
    void OnImpactTrigger(CTrigger* trigger);
    void UpdateWater();
    void UpdateBar();
    void ApplyFadeLimit();
};

// --- Module functions.
// The character view of an agent (null when the agent has none); the
// placeholder view (agent 0; null outside AvCharInit..AvCharShutdown).
CAgentChar* AvCharFind(uint32_t agentId);
CAgentChar* AvCharPlaceholder();
// The global sequence: the number of records in it, and the callbacks of
// AvRunAfterActions.
uint32_t AvCharSequenceCount();
using AvCharCallback = void (*)(void* param);
void AvCharQueueCallback(AvCharCallback callback, void* param);
// The last posted action (code and agent; agent 0 none) and the pending
// attack mark.
void AvCharSetLastAction(uint32_t code, uint32_t agentId);
void AvCharClearLastAction();
void AvCharSetAttackMark(uint32_t mark);
uint32_t AvCharTakeAttackMark();
// Frees the callbacks still waiting (at the end).
void AvCharFreeCallbacks();
