// The program's string functions: wide text (wchar_t, UTF-16 code units on
// Windows, no surrogate-pair handling anywhere) with an 8-bit twin of most
// functions whose name ends in A.
//
// Sizes: a "chars" argument counts characters including the terminator; a
// count argument n limits how many characters are looked at, and
// n = STR_NO_LIMIT (all bits set) means no limit. Every function that writes
// into a fixed buffer terminates it whenever its size is not zero, and never
// writes beyond it.
//
// A growable string is a TArray of characters which, when not empty, ends
// with exactly one terminator.
//
// Case folding is the cheap ASCII rule: only A-Z and a-z are folded. Nothing
// here depends on the locale, and nothing locks.
//
// Formatting follows the Microsoft convention in both widths: in a wide
// format %s is a wide string and %S a narrow one; in a narrow format %s is
// narrow and %S wide. %ls and %hs name the width explicitly in either.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "base/rtl/array.h"

constexpr unsigned STR_NO_LIMIT = 0xFFFFFFFFu;

// Lengths: characters before the terminator; bytes including it.
unsigned StrLen(const wchar_t* s);
unsigned StrLenA(const char* s);
unsigned StrBytes(const wchar_t* s);
unsigned StrBytesA(const char* s);

// The first ch within n characters (the terminator ends the search; it is
// found itself when ch is 0), or null.
const wchar_t* StrChr(const wchar_t* s, wchar_t ch, unsigned n = STR_NO_LIMIT);
const char* StrChrA(const char* s, char ch, unsigned n = STR_NO_LIMIT);
wchar_t* StrChr(wchar_t* s, wchar_t ch, unsigned n = STR_NO_LIMIT);
char* StrChrA(char* s, char ch, unsigned n = STR_NO_LIMIT);

// The last ch before the terminator, or null.
const wchar_t* StrChrR(const wchar_t* s, wchar_t ch);
const char* StrChrRA(const char* s, char ch);
wchar_t* StrChrR(wchar_t* s, wchar_t ch);
char* StrChrRA(char* s, char ch);

// Compares at most n characters: 0 equal, 1 when a's character is greater,
// -1 when smaller. Stops after a terminator; n = 0 gives 0. Wide characters
// compare as unsigned values, narrow ones as signed 8-bit values. The I forms
// fold A-Z to a-z on both sides first.
int StrCmp(const wchar_t* a, const wchar_t* b, unsigned n = STR_NO_LIMIT);
int StrCmpA(const char* a, const char* b, unsigned n = STR_NO_LIMIT);
int StrCmpI(const wchar_t* a, const wchar_t* b, unsigned n = STR_NO_LIMIT);
int StrCmpIA(const char* a, const char* b, unsigned n = STR_NO_LIMIT);

// Copies at most dstChars - 1 characters and terminates (when dstChars > 0;
// with 0 nothing is written). StrCopyLen returns the characters copied.
void StrCopy(wchar_t* dst, const wchar_t* src, unsigned dstChars);
void StrCopyA(char* dst, const char* src, unsigned dstChars);
unsigned StrCopyLen(wchar_t* dst, const wchar_t* src, unsigned dstChars);

// Appends src to the string in dst, within dstChars in all, terminated. A dst
// with no terminator within dstChars is left as it is.
void StrPack(wchar_t* dst, const wchar_t* src, unsigned dstChars);
void StrPackA(char* dst, const char* src, unsigned dstChars);

// A copy in a new block of the allocator; the caller frees it with MemFree.
wchar_t* StrDup(const wchar_t* s);
char* StrDupA(const char* s);

// Folds A-Z to a-z in place over at most n - 1 characters (n counts like a
// buffer size; 0 changes nothing).
void StrLower(wchar_t* s, unsigned n = STR_NO_LIMIT);
// StrCopy with A-Z folded to a-z.
void StrLowerCopy(wchar_t* dst, const wchar_t* src, unsigned dstChars);

// The first occurrence of sub in s, or null; an empty sub yields s. The I
// forms fold A-Z.
const wchar_t* StrStr(const wchar_t* s, const wchar_t* sub);
const char* StrStrA(const char* s, const char* sub);
const wchar_t* StrStrI(const wchar_t* s, const wchar_t* sub);
const char* StrStrIA(const char* s, const char* sub);
wchar_t* StrStr(wchar_t* s, const wchar_t* sub);
char* StrStrA(char* s, const char* sub);
wchar_t* StrStrI(wchar_t* s, const wchar_t* sub);
char* StrStrIA(char* s, const char* sub);

// The string hash of string-keyed tables, over at most n characters up to
// the terminator. An empty string hashes to 0x325D1EAE. The narrow form takes
// each byte as a signed value; StrHashI folds a-z to A-Z first and is the hash
// of every case-insensitive table.
uint32_t StrHash(const wchar_t* s, unsigned n = STR_NO_LIMIT);
uint32_t StrHashA(const char* s, unsigned n = STR_NO_LIMIT);
uint32_t StrHashI(const wchar_t* s, unsigned n = STR_NO_LIMIT);

// Formats into a fixed buffer of dstChars characters. Returns the formatted
// length; a text that does not fit is cut, terminated, and dstChars - 1 is
// returned. dstChars 0 writes nothing and returns 0.
int StrPrintf(wchar_t* dst, unsigned dstChars, const wchar_t* format, ...);
int StrPrintfA(char* dst, unsigned dstChars, const char* format, ...)
    __attribute__((format(ms_printf, 3, 4)));
int StrPrintfV(wchar_t* dst, unsigned dstChars, const wchar_t* format, va_list argList);
int StrPrintfVA(char* dst, unsigned dstChars, const char* format, va_list argList);

// Appends formatted text to a growable string (an empty one is started) and
// returns the characters appended. A format that the formatter cannot render
// at all (a conversion error) appends nothing.
unsigned StrPrintfAppend(TArray<wchar_t>* dest, const wchar_t* format, ...);
unsigned StrPrintfAppendA(TArray<char>* dest, const char* format, ...)
    __attribute__((format(ms_printf, 2, 3)));

// Takes the next token at *cursor into dst (at most dstChars - 1 characters
// kept; the rest of a long token is consumed and dropped). Leading delimiters
// are skipped; when a double quote among the delimiters is skipped the token
// is quoted and runs to the next double quote (which is consumed), taking
// other delimiters as text. An unquoted token ends at a delimiter, where the
// cursor stays. Returns true when a character was taken or the token was
// quoted (an empty quoted token counts), false at the end of the text.
bool StrTokenize(const wchar_t** cursor, wchar_t* dst, unsigned dstChars, const wchar_t* delimiters);
// The same into an empty growable string, with no length limit; the
// terminator is always appended.
bool StrTokenizeArray(const wchar_t** cursor, TArray<wchar_t>* destArray, const wchar_t* delimiters);

// Number parsing with the C runtime's rules (leading white space, sign, base
// prefixes for base 0 or 16). *end (when end is not null) receives the
// position after the number, or s when there is none. Values beyond the range
// saturate; StrToUnsigned negates a value given with a minus sign, as the
// runtime's unsigned conversion does.
int32_t StrToInt(const wchar_t* s, const wchar_t** end, int base);
int32_t StrToIntA(const char* s, const char** end, int base);
uint32_t StrToUnsigned(const wchar_t* s, const wchar_t** end, int base);
uint32_t StrToUnsignedA(const char* s, const char** end, int base);
// Parsed as double, then rounded to float.
float StrToFloat(const wchar_t* s, const wchar_t** end);

// UTF-16 to UTF-8, one code unit at a time: 1 byte below 0x80, 2 below 0x800,
// else 3 (a surrogate code unit is encoded on its own, as three bytes). A
// character whose bytes would not fit with room left for the terminator ends
// the conversion. Returns the bytes written before the terminator.
unsigned StrToUtf8(char* dst, const wchar_t* src, unsigned dstBytes);
// Bytes of the UTF-8 form of at most n characters, including the terminator.
unsigned StrUtf8Bytes(const wchar_t* s, unsigned n = STR_NO_LIMIT);
// UTF-8 to UTF-16. A byte 1110xxxx leads a 3-byte sequence, 110xxxxx a 2-byte
// one, 0xxxxxxx is a character; any other lead byte (a stray continuation byte
// or the lead of a 4-byte sequence) is skipped. Within a sequence each
// following byte is consumed: 0x80-0xBF add their 6 low bits, others are
// ignored. The terminator ends the text even inside a sequence, and the
// unfinished character is dropped. Stores at most dstChars - 1 characters,
// terminated; returns the characters stored.
unsigned StrFromUtf8(wchar_t* dst, const char* src, unsigned dstChars);

// Adds 32 to A-Z, 0xC0-0xD6 and 0xD9-0xDD; every other code is unchanged.
wchar_t CharToLower(wchar_t ch);
// "0123456789ABCDEF"[value & 15].
wchar_t StrHexDigit(unsigned value);
