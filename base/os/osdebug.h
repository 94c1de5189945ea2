// The debugger's output: the text channel through which a program tells a
// debugger (or any tool that listens for it) what it is doing.
#pragma once

// Hands a terminated text to the debugger's output (OutputDebugString); with
// no listener the system drops it. Any thread may call; nothing is
// allocated. Asserts "text".
void OsDebugOutput(const wchar_t* text);
