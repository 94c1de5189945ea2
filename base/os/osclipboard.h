// The system clipboard as UTF-16 text. Both calls open the clipboard for the
// calling thread and close it before they return; another program holding the
// clipboard open makes them do nothing. Call from the thread that owns the
// game window.
#pragma once

#include "base/rtl/array.h"

// Copies at most maxChars - 1 characters of the clipboard's Unicode text
// (up to its terminator) into *text, which must be empty, and always appends
// a terminator; no text on the clipboard, or a clipboard that cannot be
// opened, gives the empty string. Returns text's data. maxChars >= 1.
wchar_t* OsClipboardGetText(unsigned maxChars, TArray<wchar_t>* text);

// Replaces the clipboard's contents with the terminated string text as
// Unicode text.
void OsClipboardSetText(const wchar_t* text);
