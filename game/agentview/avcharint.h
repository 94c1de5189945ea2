// What the character view asks of the character modules that come later
// (animation choice, attacks and hits, status, attachments, drawing and
// equipment): until each comes its calls are the stand-ins of
// avcharstandin.cpp, which record them for the tests. Game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/agentview/avchar.h"

// --- Animation: play a row (63: none) of the animation table; the idle
// (61 when dead); the movement choice (63 when standing); a row's priority;
// the idle fidget re-armed.
void AvCharAnimPlay(CAgentChar* view, uint32_t animation);
void AvCharAnimIdle(CAgentChar* view);
uint32_t AvCharAnimChooseMove(CAgentChar* view);
uint32_t AvCharAnimPriority(uint32_t animation);
void AvCharAnimArmFidget(CAgentChar* view);

// --- Combat stance.
void AvCharCombatEnter(CAgentChar* view);
void AvCharCombatLeave(CAgentChar* view, bool cancel);

// --- Actions run by the later modules (attacks, emotes, equipment, skill
// activations): codes 3, 5, 6, 7, 8, 9, 21, 25 and 27. Each removes its
// action when done.
void AvCharRunModuleAction(CAgentChar* view, IAgentView::ActionChar* action);
void AvCharLaunchProjectile(CAgentChar* view, IAgentView::ActionChar* action);
void AvCharHitReaction(CAgentChar* view, uint32_t against, uint32_t flags);
// A trigger kind handled by a later module (2, 3, 4, 5, 9, 10, 13, 16, 18,
// 19, 21).
void AvCharModuleTrigger(CAgentChar* view, IAgentView::CTrigger* trigger);

// --- Attachments: link objects of a kind faded out; every one but kind
// `keep` removed at once; the interrupt effect model and sound; the aura.
void AvCharLinkFade(CAgentChar* view, uint32_t kind);
void AvCharLinkRemoveAll(CAgentChar* view, uint32_t keep);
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

// --- Status and equipment.
void AvCharSetSitting(CAgentChar* view, bool on);
void AvCharUpdateWeaponKind(CAgentChar* view, uint32_t main, uint32_t off);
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

// --- The stand-ins' record ("Anim 7 2", "Action 3 7", "HitReaction 7 3
// 0x10000", ...), oldest first; and forgetting it.
const std::vector<std::string>& AvCharStandInCalls();
void AvCharStandInReset();
