// INI-style profiles: text files of [sections] holding keys, each key a
// comma-separated list of values, with ";" comments.
//
// A profile (HProfile) collects one or more files, read through the file
// front end (disk paths and archive file ids alike), and merges them into one
// set of sections and keys. Files are parsed lazily: every reader, setter,
// enumerator creator and ProfileSave first parses the files added so far, in
// the order they were added, and closes them. Later files and later lines
// override values at the same section, key and index. Profiles can also be
// built in memory and saved.
//
// Names: section and key names compare case-insensitively, folding ASCII A-Z
// only. Sections and keys keep the order in which they were first created;
// keys that come before any section header belong to the section with the
// empty name (saved as "[]").
//
// Text format (what ProfileAddFile reads and ProfileSave writes):
//   - UTF-16 little-endian beginning with the byte-order mark; byte-swapped
//     UTF-16 and ANSI files are converted by the file front end's text lock.
//   - Lines end at CR, LF or both; white space is space, tab, CR and LF.
//   - ";" begins a comment, to the end of the line, when the character before
//     it is white space or the byte-order mark. A ";" directly after any other
//     character is text.
//   - "[" at the start of a line begins a section name, which ends at "]" or
//     at the end of the line; the rest of a line after "]" is read as a new
//     line.
//   - Any other line is a key: its name runs to "=", a comment or the line
//     end, less trailing white space. A key without "=" exists with no values.
//   - After "=", values are separated by ",". Leading and trailing white space
//     of each value is dropped. A double quote (") turns quoting on and off
//     and is not stored; inside quotes every character but CR is kept as it
//     stands (commas, semicolons, white space, line feeds and backslashes
//     included), and two double quotes in a row stand for one kept double
//     quote. A "," after an empty value stores an empty value; an empty value
//     at the end of a line stores nothing.
//
// Quoting on save: a value is written as it stands unless it would read back
// differently, that is unless it contains ',', '"', ';', CR or LF, or begins
// or ends with white space; such a value is written between double quotes,
// with each double quote in it doubled. Files without quotes read exactly as
// plain text always did. Of files written before values were quoted, only a
// quoted run containing two adjacent double quotes reads differently: it used
// to close and reopen quoting there (keeping nothing), and now keeps one
// double quote. A CR is the one character no value can carry through a
// file: it is dropped on reading, so a value holding CR LF reads back with LF.
//
// Malformed text never fails: every text parses into some set of sections
// and keys (an unterminated quote takes the rest of the text into its value).
// A NUL character in a text is ignored.
//
// Getters return default for a missing section, key or index and for an
// empty value. Malformed numbers are logged (severity 2 when nothing could be
// read, with the default returned; severity 1 when text follows the number,
// which is returned).
//
// Broken preconditions are fatal assertions: a null profile handle
// ("profile"; "prof" in the enumerator creators), section ("sectionStr"), key
// ("keyStr"), value ("valuestr") or enumerator ("enumerator").
//
// A profile is used by one thread at a time; nothing here locks.
#pragma once

#include "base/rtl/handle.h"

HANDLE_DECLARE(HProfile);
HANDLE_DECLARE(HProfSectionEnum);
HANDLE_DECLARE(HProfKeyEnum);

// An empty profile. Close it with HandleClose; it lives on while an
// enumerator of it is open.
HProfile ProfileCreate();

// Opens path (a disk path or an archive file id path) for reading, waits for
// its contents and queues them for parsing. False, with a log line, when it
// cannot be opened or its read fails; the profile is then unchanged.
bool ProfileAddFile(HProfile profile, const wchar_t* path);

// Value `index` (0 = first) of the key, or defaultValue when the section, key
// or value is missing or the value is empty. The string belongs to the
// profile and stays valid until that value is set again or the profile
// closes.
const wchar_t* ProfileGetString(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr,
                                const wchar_t* defaultValue, unsigned index);

// The value read as a number: integers with base detection (0x hexadecimal,
// a leading 0 octal), floats as StrToFloat reads them.
int ProfileGetInt(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, int defaultValue,
                  unsigned index);
unsigned ProfileGetUnsigned(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr,
                            unsigned defaultValue, unsigned index);
float ProfileGetFloat(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, float defaultValue,
                      unsigned index);

// Creates the section and key when missing, grows the key's list to
// index + 1 values (new ones empty) and replaces value `index` with a copy of
// valuestr.
void ProfileSetString(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr,
                      const wchar_t* valuestr, unsigned index);
// ProfileSetString of the value formatted as a decimal number.
void ProfileSetUnsigned(HProfile profile, const wchar_t* sectionStr, const wchar_t* keyStr, unsigned value,
                        unsigned index);

// Writes the whole profile to path, replacing the file, as UTF-16 text with
// the byte-order mark: per section "[name]" CR LF, then per key "name=" and
// its values joined by "," (quoted as above) and CR LF, then one more CR LF.
// Waits for the write to reach the file: false when the file cannot be
// opened for writing or the write fails (logged).
bool ProfileSave(HProfile profile, const wchar_t* path);

// Enumerators hold a reference to their profile. Sections and keys created
// after an enumerator has passed the end are not returned by it.
HProfSectionEnum ProfileSectionEnumCreate(HProfile prof);
// The next section name, or null at the end. The name belongs to the
// profile.
const wchar_t* ProfileSectionEnumNext(HProfSectionEnum enumerator);

// The keys of one section; empty when the section does not exist.
HProfKeyEnum ProfileKeyEnumCreate(HProfile prof, const wchar_t* sectionStr);
// The next key name, or null at the end.
const wchar_t* ProfileKeyEnumNext(HProfKeyEnum enumerator);
