// Registry access: a thin layer over the Windows registry with wide names.
//
// On the Windows 9x family (OsIsWin9x), which lacks the wide registry calls,
// key names and value names are converted to the ANSI code page (at most
// REG_ANSI_NAME_CHARS bytes with the terminator) and string data to ANSI
// text, and the narrow calls are used. A name too long for the narrow calls
// is refused (the call fails as if the key or value were absent) rather than
// cut, so that a cut name never reaches another key.
//
// Absent keys and values give null, false or empty strings; nothing here logs
// or reports an error text. Null pointer arguments are fatal assertions.
// Any thread may call; the registry does its own locking.
#pragma once

#include <cstdint>

// A registry key, opaque outside the platform layer (the system's HKEY).
using OsRegKey = void*;

// The predefined root keys, as the system defines them (sign-extended on
// 64-bit systems).
#define OS_REG_CLASSES_ROOT  ((OsRegKey)(intptr_t)(int32_t)0x80000000)
#define OS_REG_CURRENT_USER  ((OsRegKey)(intptr_t)(int32_t)0x80000001)
#define OS_REG_LOCAL_MACHINE ((OsRegKey)(intptr_t)(int32_t)0x80000002)

// Access masks: the system's KEY_READ, KEY_WRITE and KEY_ALL_ACCESS.
enum : uint32_t {
    OS_REG_ACCESS_READ = 0x20019,
    OS_REG_ACCESS_WRITE = 0x20006,
    OS_REG_ACCESS_ALL = 0xF003F,
};

// The narrow calls' name buffers (MAX_PATH).
constexpr unsigned REG_ANSI_NAME_CHARS = 260;

// Opens an existing key below `key` (a root or an open key); null when it
// cannot be opened. Asserts "key" and "keyName".
OsRegKey OsRegOpenKey(OsRegKey key, const wchar_t* keyName, uint32_t access);

// Opens the key, creating it (and missing keys on its path) when absent:
// non-volatile, no class, default security. Null on failure. Asserts "key"
// and "keyName".
OsRegKey OsRegCreateKey(OsRegKey key, const wchar_t* keyName, uint32_t access);

// Closes a key from OsRegOpenKey or OsRegCreateKey; null is ignored.
void OsRegCloseKey(OsRegKey key);

// Deletes the key `keyName` below `key` and returns the system's result
// (0 on success; on NT systems a key with subkeys is not deleted). A null
// root deletes nothing and returns 6 (the system's invalid-handle error).
// Asserts "keyName".
int32_t OsRegDeleteKey(OsRegKey key, const wchar_t* keyName);

// Deletes a value ("" is the key's default value); nothing when the key is
// null. Asserts "value".
void OsRegDeleteValue(OsRegKey key, const wchar_t* value);

// Reads a string value into `string` (chars characters): the value when it
// exists and is of the plain string type (REG_SZ), cut to chars - 1
// characters, else an empty string (a null key too). string[chars - 1] is
// always 0. Asserts "value", "chars" and "string".
void OsRegGetString(OsRegKey key, const wchar_t* value, unsigned chars, wchar_t* string);

// Reads a 4-byte number (REG_DWORD). True and the value when one was read;
// else false and *result 0 (a null key too). Asserts "value" and "result".
bool OsRegGetDword(OsRegKey key, const wchar_t* value, uint32_t* result);

// Writes a string value (REG_SZ, the terminator included). False when the
// key is null or the system refuses. Asserts "value" and "string".
bool OsRegSetString(OsRegKey key, const wchar_t* value, const wchar_t* string);

// Writes a 4-byte number (REG_DWORD). False when the key is null or the
// system refuses. Asserts "value".
bool OsRegSetDword(OsRegKey key, const wchar_t* value, uint32_t number);

// Reads the string value `valueName` of "Software\<programName>": from the
// key under HKEY_LOCAL_MACHINE when that key opens for reading, else from
// the one under HKEY_CURRENT_USER. dest is empty when neither key opens or
// the value is absent from the key that opened. Asserts "programName",
// "valueName", "dest" and "chars".
void OsRegGetProgramString(const wchar_t* programName, const wchar_t* valueName, wchar_t* dest,
                           unsigned chars);
