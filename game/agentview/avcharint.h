// What the character view asks of the character modules that come later
// (animation choice, attacks and hits, status, attachments, drawing and
// equipment): until each comes its calls are the stand-ins of
// avcharstandin.cpp, which record them for the tests. Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/math.h"
#include "engine/agent/agent.h"
#include "game/agentview/avchar.h"
#include "game/agentview/avsound.h"

// --- Animation: play a row (63: none) of the animation table; the idle
// (61 when dead); the movement choice (63 when standing); a row's priority;
// the idle fidget re-armed.
void AvCharAnimPlay(CAgentChar* view, uint32_t animation);
void AvCharAnimIdle(CAgentChar* view);
uint32_t AvCharAnimChooseMove(CAgentChar* view);
uint32_t AvCharAnimPriority(uint32_t animation);
void AvCharAnimArmFidget(CAgentChar* view);
// The sequence a row resolves to for the character's weapon (-1 when the
// model has none); whether the model has the row; the sequence of a skill
// animation kind (-1 none); a sequence's key time (+infinity without the
// key) and length; a row played with a chosen sequence stretched to a
// duration (0: its own length).
int32_t AvCharAnimResolve(CAgentChar* view, uint32_t animation);
bool AvCharAnimHas(CAgentChar* view, uint32_t animation);
int32_t AvCharAnimFindSkillSequence(CAgentChar* view, uint32_t kind);
float AvCharAnimKeyTime(CAgentChar* view, int32_t sequence, uint32_t key);
float AvCharAnimLength(CAgentChar* view, int32_t sequence);
void AvCharAnimPlaySeq(CAgentChar* view, uint32_t animation, int32_t sequence, float duration);

// --- Combat stance (avcharattack.cpp): entered or renewed for 4 seconds;
// left (cancel: the pending kind-1 trigger goes too, false from that
// trigger itself).
void AvCharCombatEnter(CAgentChar* view);
void AvCharCombatLeave(CAgentChar* view, bool cancel);

// --- Attacks and skills (avcharattack.cpp). A swing: the animation row,
// its sequence and id, whether the attack is marked, its duration and the
// streak classes of the swing and the projectile.
struct AvCharSwing {
    uint32_t animation;
    int32_t sequence;
    uint32_t sequenceId;
    bool marked;
    float duration;
    uint32_t swingStreak;
    uint32_t projectileStreak;
};
// Times the swing so that its key 1 falls on the end moment (duration x
// 0.5, 0.4 when marked) and sets its triggers; the duration and end, and
// the projectile streak of a bow or a spear.
void AvCharPlayAttack(CAgentChar* view, const AvCharSwing& swing, float* outDuration, float* outEnd,
                      uint32_t* outProjectileStreak);
// Actions 3, 21, 24 and 25 and triggers 2, 4, 5 and 18: false for others.
bool AvCharRunAttackAction(CAgentChar* view, IAgentView::ActionChar* action);
bool AvCharAttackTrigger(CAgentChar* view, IAgentView::CTrigger* trigger);
// The sound material flags of the armour in an equipment slot.
uint32_t AvCharArmourSoundFlags(CAgentChar* view, uint32_t slot);
void AvCharStartStreak(CAgentChar* view, uint32_t streakClass, float seconds);
// A spark on the view that was hit, towards the other agent (type 0 plain,
// 1 projectile, 2 strong).
void AvCharSpawnImpact(CAgentChar* view, uint32_t otherAgent, uint32_t type);
// The effect model of an effect row played on the character.
void AvCharPlayEffectOf(CAgentChar* view, uint32_t effectId);

// --- Actions run by the later modules (attacks, emotes, equipment, skill
// activations): codes 3, 5, 6, 7, 8, 9, 21, 25 and 27. Each removes its
// action when done.
void AvCharRunModuleAction(CAgentChar* view, IAgentView::ActionChar* action);
// Action 11 from its end trigger: the projectile flies from the hand to the
// action's point, 24 units above the ground there.
void AvCharLaunchProjectile(CAgentChar* view, IAgentView::ActionChar* action);
// On the attacker's view: the victim's hit sound, spark and flinch (flags
// 1 strong, 0x10000 fatal, 0x40000 no sound, 0x80000 projectile).
void AvCharHitReaction(CAgentChar* view, uint32_t against, uint32_t flags);
// A trigger kind handled by a later module (2, 3, 4, 5, 9, 10, 13, 16, 18,
// 19, 21).
void AvCharModuleTrigger(CAgentChar* view, IAgentView::CTrigger* trigger);

// --- Attachments (avcharlink.cpp): a link object added (flags 1 only one
// of a kind and key, 2 load the file now); those of a kind and key faded
// out (at once when immediate or without a fade-out time); every one of a
// kind faded out; every one but kind `keep` removed at once; every one but
// kind `except` faded out.
void AvCharLinkAdd(CAgentChar* view, uint32_t kind, uint32_t key, const wchar_t* file, float scale,
                   uint32_t flags);
void AvCharLinkRemove(CAgentChar* view, uint32_t kind, uint32_t key, bool immediate);
void AvCharLinkFade(CAgentChar* view, uint32_t kind);
void AvCharLinkRemoveAll(CAgentChar* view, uint32_t keep);
void AvCharLinkFadeAll(CAgentChar* view, uint32_t except);
// The link objects of the view (of a kind; all for AV_CHAR_LINK_ANY).
constexpr uint32_t AV_CHAR_LINK_ANY = 0xFFFFFFFF;
uint32_t AvCharLinkCount(const CAgentChar* view, uint32_t kind);
// Effect models: one played on the character (linked at its default point
// when it has one, else a ghost on the agent) aimed at target (0 none);
// one at a world point with ghost flags. Both wait for their file.
void AvCharPlayEffectModel(CAgentChar* view, const wchar_t* file, uint32_t target);
void AvCharPlayEffectAt(CAgentChar* view, const wchar_t* file, const MathVec3& point, uint32_t flags);
// The effect models waiting for their files (of a view; all for null), and
// those of a view dropped unstarted.
uint32_t AvCharPendingCount(const CAgentChar* view);
void AvCharPendingDrop(const CAgentChar* view);
// The most effect models of one view that wait for their files (the server
// can ask for any number); beyond it the view's oldest is dropped with a
// log line.
constexpr uint32_t AV_CHAR_PENDING_MAX = 64;
// Emotes and level effects: actions 5 to 8 (false for others).
bool AvCharRunEmoteAction(CAgentChar* view, IAgentView::ActionChar* action);
// The registered emote effect of an agent destroyed.
void AvCharRemoveEmoteEffect(uint32_t agentId);
// Triggers 10 (footstep) and 21 (a fade-out ended): false for others.
bool AvCharLinkTrigger(CAgentChar* view, IAgentView::CTrigger* trigger);
void AvCharFootstep(CAgentChar* view, uint32_t foot);
// The voice: played at the character unless one still plays (flag 0x10000
// also moves the mouth), the mouth driven by a sound and stopped, and the
// per-frame follow-up.
void AvCharVoicePlay(CAgentChar* view, const wchar_t* file, uint32_t flags);
void AvCharVoiceLipSync(CAgentChar* view, HSound__* sound);
void AvCharVoiceStopLipSync(CAgentChar* view);
void AvCharVoiceUpdate(CAgentChar* view);
void AvCharVoiceRelease(CAgentChar* view);
void AvCharPlayInterrupt(CAgentChar* view, bool sound);
// A sound file on the character (AvCharPlaySound), until the character
// sounds come.
void AvCharSoundStandIn(CAgentChar* view, const wchar_t* path, uint32_t flags);
void AvCharLinkAura(CAgentChar* view);
// Water: the splash played once and the wake started (water kind); the
// wake's sequence; the wake released.
void AvCharWaterEnter(CAgentChar* view, uint32_t waterKind);
void AvCharWakeSequence(CAgentChar* view, uint32_t sequence);
void AvCharWakeRelease(CAgentChar* view);

// --- Status (avcharstatus.cpp): the status word of effects 17 and 18
// shown; the death completed by the next action pump; the dying animation
// ended; a knock-down of effect 19 and its get-up trigger (kind 19);
// sitting.
void AvCharApplyStatus(CAgentChar* view, uint32_t flags);
void AvCharCompleteDeath(CAgentChar* view);
void AvCharDyingEnded(CAgentChar* view);
void AvCharKnockDown(CAgentChar* view, float seconds);
void AvCharGetUp(CAgentChar* view, IAgentView::CTrigger* trigger);
void AvCharSetSitting(CAgentChar* view, bool on);
// The model glow of a glow row (tint and glow flags, model effect 10 with
// the row's colour); a glow past the table is refused with a log line.
void AvCharSetGlowView(CAgentChar* view, uint32_t glow);

// --- Equipment, shadows and item views before they come
// (avcharstandin.cpp records them): the weapon kind of the hands; the
// weapon bundle and the separate weapon model applied again; a hand's
// composite slot cleared; an item equipped in a hand; the items waiting to
// appear out of the character shown; the shadow faded out; a model
// sequence id's index (-1 when the model lacks it).
void AvCharUpdateWeaponKind(CAgentChar* view, uint32_t main, uint32_t off);
void AvCharApplyBundle(CAgentChar* view);
void AvCharApplyWeaponModel(CAgentChar* view);
void AvCharClearHand(CAgentChar* view, uint32_t slot);
void AvCharSetEquippedItem(CAgentChar* view, uint32_t slot, uint32_t item);
void AvCharReleaseItemSpawns(CAgentChar* view);
void AvCharShadowFadeOut(CAgentChar* view, float seconds);
int32_t AvCharAnimSequenceOf(CAgentChar* view, uint32_t sequenceId);
// The NPC bang over the head (link kind 3) set and cleared.
void AvCharSetBangView(CAgentChar* view, uint32_t index);
void AvCharClearBangView(CAgentChar* view);
// The team marker of players on missions of types 3 and 19 (link kind 2).
void AvCharLinkTeamMarker(CAgentChar* view);
// An effect model played on the character ("gain", "loss", "levelup") with
// its flags.
void AvCharEffectModel(CAgentChar* view, const char* which, uint32_t flags);

// --- The character's health changes as they show (avchareffect.cpp): the
// number, its colour and the damage monitor (mode 2 healing); the hit flash
// on and off; a statistic change of effect 11.
void AvCharShowHealthChange(CAgentChar* view, uint32_t source, float delta, float applied,
                            uint32_t skill, uint32_t mode);
void AvCharHitFlash(CAgentChar* view);
void AvCharEndHitFlash(CAgentChar* view);
void AvCharRunStatChange(CAgentChar* view, uint32_t source, uint32_t stat, float delta, float applied,
                         uint32_t skill, uint32_t flags);

// --- What the animation stand-in answers, for tests: a row's sequence (its
// index is the row) with its length and keys {key id, time}; a skill
// animation kind's sequence; a row's priority; all of it forgotten.
struct AvCharAnimKey {
    uint32_t key;
    float time;
};
void AvCharAnimStandInSet(uint32_t animation, float length, std::vector<AvCharAnimKey> keys);
void AvCharAnimStandInSetSkill(uint32_t kind, uint32_t animation);
void AvCharAnimStandInSetPriority(uint32_t animation, uint32_t priority);
// A model sequence id the stand-in's model has, as the index given.
void AvCharAnimStandInSetSequenceId(uint32_t sequenceId, int32_t index);
void AvCharAnimStandInClear();

// --- The stand-ins' record ("Anim 7 2", "Action 3 7", "HitReaction 7 3
// 0x10000", ...), oldest first; and forgetting it.
const std::vector<std::string>& AvCharStandInCalls();
// Appends a line to that record (the stand-ins of the projectiles, streaks,
// footprints and ghosts write there too; the tests send the agent sounds'
// recorder there, avsound_int.h).
void AvCharStandInRecord(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AvCharStandInReset();

// --- Projectiles, streaks and footprints (until they come,
// avprojstandin.cpp records them; a projectile is an opaque record).
void* AvProjLaunch(const wchar_t* modelFile, const MathVec3& start, const MathVec3& end, float time,
                   uint32_t flags);
void AvProjSetStreak(void* projectile, uint32_t streakClass);
void AvStreakCreate(uint32_t streakClass, HModel model, float seconds, uint32_t flags);
void AvFootprintAdd(const AgentPoint& surface, const MathVec3& position, const MathVec2& facing, float scale,
                    uint32_t kind);

// --- Ghosts: effect models on their own (until they come,
// avghoststandin.cpp records them and counts those alive).
struct AvGhost;
AvGhost* AvGhostCreateFromModel(HModel model, uint32_t sequence, float duration, const MathVec3& point,
                                uint32_t flags);
AvGhost* AvGhostCreateAtAgent(HModel model, uint32_t sequence, float duration, uint32_t agentId, uint32_t flags);
void AvGhostRelease(AvGhost* ghost);
void AvGhostFollowAgent(AvGhost* ghost, uint32_t agentId);
void AvGhostSetBeamTarget(AvGhost* ghost, uint32_t agentId);
void AvGhostSetFaceTarget(AvGhost* ghost, uint32_t agentId);
void AvGhostSetFacing(AvGhost* ghost, const MathVec2& direction);
void AvGhostSetScale(AvGhost* ghost, float scale);
void AvGhostSetParam(AvGhost* ghost, uint32_t parameter);
// The ghosts alive.
uint32_t AvGhostCount();
