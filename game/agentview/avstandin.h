// The agent-view stand-in's script for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The item-view calls received, one line each ("Create 7 12", "Refresh 7",
// "Release 7", "Assignee 7 3", "Value 7 5"), oldest first; and forgetting them.
const std::vector<std::string>& AvStandInItemViewCalls();
void AvStandInResetItemViews();

// The observer and gadget-form calls received, one line each
// ("ObserveAgent 7", "ObserveLocation 2", "GadgetPair 7 1 2"), oldest first;
// and forgetting them.
const std::vector<std::string>& AvStandInCharCalls();
void AvStandInResetCharCalls();

// The gadget-view calls received ("GadgetCreate 7 12", "GadgetRelease
// 7", "GadgetReset 7", "GadgetByte 7 3", "GadgetTeam 7 5", "GadgetState 7
// 0x21", "GadgetClear 7 0x20", "GadgetSwitch 7 1"), oldest first; forgetting
// them (the views stay); and whether an agent has a gadget view.
const std::vector<std::string>& AvStandInGadgetCalls();
void AvStandInResetGadgetCalls();
bool AvStandInHasGadgetView(uint32_t agent);

// The agent view's modules that come later: while recording (which empties
// the record) each call appends its name ("AvShadowUpdate", ...); a test's
// fakes may add their own steps in between.
void AvStandInRecordSteps(bool on);
void AvStandInRecordStep(const char* name);
const std::vector<std::string>& AvStandInSteps();

// The footprint grid AvGetFootprintGrid answers (width x height words).
void AvStandInSetFootprintGrid(uint32_t width, uint32_t height, const std::vector<uint16_t>& cells);

// The player link of a character agent (player 0 removes it) and the
// invitable non-player characters that AvGetCharLink and AvIsInvitableNpc
// answer; and forgetting both.
void AvStandInSetCharLink(uint32_t agentId, uint32_t playerId);
void AvStandInSetInvitableNpc(uint32_t agentId, bool invitable);
void AvStandInResetPartyLinks();

// The ghosts: the creates and releases received ("GhostCreate 254695 0 1 2
// 3 inf 2" with file, sequence, point, duration and flags; "GhostRelease
// 254695"), oldest first; forgetting them (the ghosts stay); the ghosts
// alive; the live ghost back places before the newest (0: the newest);
// and ending a ghost as if its time ran out (its end callback, then its
// release).
struct AvGhost;
const std::vector<std::string>& AvStandInGhostCalls();
void AvStandInResetGhostCalls();
size_t AvStandInGhostCount();
AvGhost* AvStandInLastGhost(size_t back);
void AvStandInEndGhost(AvGhost* ghost);
