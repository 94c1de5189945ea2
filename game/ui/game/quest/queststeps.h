// The steps text of a quest: decoded game text that the server fills, made of
// lines each opened by a step token, "{s}" for an open step and "{sc}" for a
// done one (any case). Text before the first token is an open line of its
// own; a '{' that opens no token begins a new line and stays in its text.
//
// The text comes from outside: the splitter stays inside [text, text +
// length) and stops early at a zero character.
#pragma once

#include <cstddef>

// One line: its characters (not terminated) and whether it is done.
using QuestStepsLineFunc = void (*)(void* param, const wchar_t* line, size_t length, bool done);

// Calls lineFunc for every line of the text, in order. A token with nothing
// after it gives no line.
void QuestStepsSplit(const wchar_t* text, size_t length, QuestStepsLineFunc lineFunc, void* param);
