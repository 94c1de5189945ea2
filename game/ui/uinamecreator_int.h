// Internals of the name creator, for tests.
#pragma once

#include <cstdint>

constexpr uint32_t RULE_CHECKS = 6;

// The rule checks a mode's rule flags select, in the rows' order; returns
// the count. Flags no row takes are a caller fault ("consumedNameRuleFlags").
uint32_t IUiNameCreatorRuleChecks(uint32_t ruleFlags, uint32_t checks[RULE_CHECKS]);
// The flag bits of a rule check.
uint32_t IUiNameCreatorCheckFlags(uint32_t rulesCheck);
// A rule row's text id for a mode (5: none) before the passed offset.
uint32_t IUiNameCreatorRuleText(uint32_t rulesCheck, uint32_t creatorType, uint32_t nameMode);

// A rule row's state: its shown text id and icon cell.
void IUiNameRuleGetShown(uint32_t rowFrameId, uint32_t* textId, uint32_t* cell);
// The marks the edit box got last (one per character).
const uint32_t* IUiNameCreatorLastMarks(uint32_t frameId, uint32_t* count);
