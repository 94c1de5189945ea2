// The agent-view stand-in's script for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The one agent whose professions AvGetCharValues answers (0: none).
void AvStandInSetAgent(uint32_t agentId, uint32_t primary, uint32_t secondary);

// The item-view calls received, one line each ("Create 7 12", "Refresh 7",
// "Release 7", "Assignee 7 3", "Value 7 5"), oldest first; and forgetting them.
const std::vector<std::string>& AvStandInItemViewCalls();
void AvStandInResetItemViews();

// The character notices received, one line each ("Professions 7 3 5",
// "Class 7 0x20000004", "ClearClass 7", "Remove 7", "LinkValue 8 2"), oldest
// first; and forgetting them.
const std::vector<std::string>& AvStandInCharCalls();
void AvStandInResetCharCalls();

// The cinematic calls received ("CinematicBegin", "FadeTo 7 0.5 200", ...),
// oldest first; and forgetting them.
const std::vector<std::string>& AvStandInCinematicCalls();
void AvStandInResetCinematic();

// The gadget-view calls received ("GadgetCreate 7 12", "GadgetRelease
// 7", "GadgetReset 7", "GadgetByte 7 3", "GadgetTeam 7 5", "GadgetState 7
// 0x21", "GadgetClear 7 0x20", "GadgetSwitch 7 1"), oldest first; forgetting
// them (the views stay); and whether an agent has a gadget view.
const std::vector<std::string>& AvStandInGadgetCalls();
void AvStandInResetGadgetCalls();
bool AvStandInHasGadgetView(uint32_t agent);

// The agent view's modules that come later: while recording (which empties
// the record) each call appends its name ("AvMusicUpdate", ...); a test's
// fakes may add their own steps in between.
void AvStandInRecordSteps(bool on);
void AvStandInRecordStep(const char* name);
const std::vector<std::string>& AvStandInSteps();

// The one agent whose combo state and character flags the stand-in reports
// (any other agent: state 0, flags 0).
void AvStandInSetCharState(uint32_t agent, uint32_t comboState, uint32_t flags);

// The footprint grid AvGetFootprintGrid answers (width x height words).
void AvStandInSetFootprintGrid(uint32_t width, uint32_t height, const std::vector<uint16_t>& cells);
