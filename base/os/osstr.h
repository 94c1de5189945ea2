// Text services of the operating system: code-page conversion, the print
// formatter behind the string functions, system messages and window text.
#pragma once

#include <cstdarg>
#include <cstdint>

// A native window, opaque outside the platform layer.
using OsWindow = void*;

// Converts between wide text and the ANSI code page. Returns the characters
// written without the terminator. A text that does not fit is cut (in whole
// bytes or code units), terminated, and destChars - 1 is returned. With
// destChars 0 nothing is written and the length the whole text needs (without
// terminator) is returned. A null src counts as empty text.
unsigned StrToAnsi(char* dest, const wchar_t* src, unsigned destChars);
unsigned StrToWide(wchar_t* dest, const char* src, unsigned destChars);

// The runtime's bounded print into chars characters: the count of characters
// written (the terminator is written when there is room for it), or -1 when
// the text did not fit or could not be rendered (for example a wide %S
// argument the code page cannot express). A result of exactly chars means the
// text filled the buffer with no terminator. Microsoft conventions for %s/%S
// (see base/rtl/str.h).
int OsPrintfV(wchar_t* dst, unsigned chars, const wchar_t* format, va_list argList);
int OsPrintfVA(char* dst, unsigned chars, const char* format, va_list argList);

// The system's message for an error number, carriage returns and line feeds
// replaced by spaces, into chars wide characters. Returns the length; an
// unknown error leaves dst empty and returns 0.
unsigned OsFormatSystemMessage(uint32_t error, unsigned chars, wchar_t* dst);

// A window's title as wide text (through the ANSI call on Windows 9x).
// OsGetWindowText returns the length; dst is empty on failure.
unsigned OsGetWindowText(OsWindow window, wchar_t* dst, unsigned chars);
bool OsSetWindowText(OsWindow window, const wchar_t* text);
