/*
 * Reads, writes, creates and deletes registry keys and values through one wide-character interface
 * on both Windows families. A call that passes a name asks OsIsWin9x which road to take: the wide
 * system call, or the narrow one with the name converted by AnsiName and text data by StrToAnsi or
 * StrToWide. Keys from OsRegOpenKey and OsRegCreateKey belong to the caller, who gives them back
 * through OsRegCloseKey. Those two treat a null parent key as a broken precondition; the other
 * calls that take a key tolerate null, so the result of a failed open can be passed straight on.
 */
#include "base/os/osreg.h"

#include <windows.h>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/osstr.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/str.h"

// The access masks go to the system unconverted, so the layer's constants must equal its own.
static_assert(OS_REG_ACCESS_READ == KEY_READ);
static_assert(OS_REG_ACCESS_WRITE == KEY_WRITE);
static_assert(OS_REG_ACCESS_ALL == KEY_ALL_ACCESS);
static_assert(REG_ANSI_NAME_CHARS == MAX_PATH);
// Handles are cast both ways, which loses nothing only while the two types have the same size.
static_assert(sizeof(OsRegKey) == sizeof(HKEY));

namespace {

// A key or value name converted for the narrow calls. A name whose ANSI form
// does not fit is not usable: an empty or cut name would reach the parent
// key or another key.
struct AnsiName {
    explicit AnsiName(const wchar_t* name) {
        // StrToAnsi counts without the terminator, hence the strict comparison: with room for 260,
        // a name of 259 bytes passes and one of 260 is refused.
        usable = StrToAnsi(nullptr, name, 0) < REG_ANSI_NAME_CHARS;
        if (usable)
            StrToAnsi(text, name, REG_ANSI_NAME_CHARS);
        else
            text[0] = 0;
    }
    bool usable;
    char text[REG_ANSI_NAME_CHARS];
};

HKEY Key(OsRegKey key) {
    return (HKEY)key;
}

// A value that changes size between the size query and the read is read
// again; after this many tries the read fails.
constexpr int READ_TRIES = 4;

// Reads a REG_SZ value through the wide call into dst (chars characters).
// False when the value is absent, of another type or keeps changing.
bool ReadStringWide(HKEY key, const wchar_t* value, unsigned chars, wchar_t* dst) {
    for (int attempt = 0; attempt < READ_TRIES; ++attempt) {
        DWORD type = 0;
        DWORD bytes = 0;
        if (RegQueryValueExW(key, value, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
            type != REG_SZ)
            return false;
        // Stored strings need not be terminated, nor of an even length.
        const DWORD units = bytes / sizeof(wchar_t) + 1;
        // The read may fill all units, and the terminator can then land one past them. For 5
        // stored bytes units is 3 and the buffer 4; reading 5 bytes puts the terminator at index
        // 2, which drops the odd byte.
        Scratch<wchar_t> data(units + 1);
        DWORD read = units * sizeof(wchar_t);
        LONG result =
            RegQueryValueExW(key, value, nullptr, &type, (BYTE*)data.Get(), &read);
        // The value grew after its size was taken, so the next pass asks for the size again. Other
        // errors are final.
        if (result == ERROR_MORE_DATA)
            continue;
        // The type is checked again because the value may have been replaced since the size query.
        if (result != ERROR_SUCCESS || type != REG_SZ)
            return false;
        data.Get()[read / sizeof(wchar_t)] = 0;
        StrCopy(dst, data.Get(), chars);
        return true;
    }
    return false;
}

// The same through the narrow call; the ANSI text is converted to wide.
bool ReadStringAnsi(HKEY key, const char* value, unsigned chars, wchar_t* dst) {
    for (int attempt = 0; attempt < READ_TRIES; ++attempt) {
        DWORD type = 0;
        DWORD bytes = 0;
        if (RegQueryValueExA(key, value, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
            type != REG_SZ)
            return false;
        // One spare byte for the read and another for the terminator keep data[read] inside the
        // buffer: for 4 stored bytes the call may write 5 and the buffer holds 6.
        const DWORD room = bytes + 1;
        Scratch<char> data(room + 1);
        DWORD read = room;
        LONG result = RegQueryValueExA(key, value, nullptr, &type, (BYTE*)data.Get(), &read);
        if (result == ERROR_MORE_DATA)
            continue;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            return false;
        data.Get()[read] = 0;
        StrToWide(dst, data.Get(), chars);
        return true;
    }
    return false;
}

}  // namespace

OsRegKey OsRegOpenKey(OsRegKey key, const wchar_t* keyName, uint32_t access) {
    ASSERT(key);
    ASSERT(keyName);
    HKEY opened = nullptr;
    LONG result;
    if (!OsIsWin9x()) {
        result = RegOpenKeyExW(Key(key), keyName, 0, access, &opened);
    } else {
        AnsiName name(keyName);
        if (!name.usable)
            return nullptr;
        result = RegOpenKeyExA(Key(key), name.text, 0, access, &opened);
    }
    return result == ERROR_SUCCESS ? (OsRegKey)opened : nullptr;
}

OsRegKey OsRegCreateKey(OsRegKey key, const wchar_t* keyName, uint32_t access) {
    ASSERT(key);
    ASSERT(keyName);
    HKEY created = nullptr;
    LONG result;
    if (!OsIsWin9x()) {
        // An existing key is simply opened. The last argument is null, so the caller is not told
        // which of the two happened.
        result = RegCreateKeyExW(Key(key), keyName, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                 nullptr, &created, nullptr);
    } else {
        AnsiName name(keyName);
        if (!name.usable)
            return nullptr;
        result = RegCreateKeyExA(Key(key), name.text, 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                 nullptr, &created, nullptr);
    }
    return result == ERROR_SUCCESS ? (OsRegKey)created : nullptr;
}

void OsRegCloseKey(OsRegKey key) {
    if (key)
        RegCloseKey(Key(key));
}

// Returns a system error code, 0 for success, where the other calls return a bool, a key or
// nothing. A null key is an error code too, not an assertion.
int32_t OsRegDeleteKey(OsRegKey key, const wchar_t* keyName) {
    ASSERT(keyName);
    if (!key)
        return ERROR_INVALID_HANDLE;
    if (!OsIsWin9x())
        return RegDeleteKeyW(Key(key), keyName);
    AnsiName name(keyName);
    if (!name.usable)
        return ERROR_FILE_NOT_FOUND;
    return RegDeleteKeyA(Key(key), name.text);
}

void OsRegDeleteValue(OsRegKey key, const wchar_t* value) {
    ASSERT(value);
    if (!key)
        return;
    if (!OsIsWin9x()) {
        RegDeleteValueW(Key(key), value);
        return;
    }
    AnsiName name(value);
    if (name.usable)
        RegDeleteValueA(Key(key), name.text);
}

// Failure is not reported: a null key, an absent value, another type and an unusable name all give
// the empty string. chars counts the terminator, so 5 leaves room for 4 characters.
void OsRegGetString(OsRegKey key, const wchar_t* value, unsigned chars, wchar_t* string) {
    ASSERT(value);
    ASSERT(chars);
    ASSERT(string);
    bool read = false;
    if (key) {
        if (!OsIsWin9x()) {
            read = ReadStringWide(Key(key), value, chars, string);
        } else {
            AnsiName name(value);
            read = name.usable && ReadStringAnsi(Key(key), name.text, chars, string);
        }
    }
    if (!read)
        string[0] = 0;
    string[chars - 1] = 0;
}

bool OsRegGetDword(OsRegKey key, const wchar_t* value, uint32_t* result) {
    ASSERT(value);
    ASSERT(result);
    *result = 0;
    if (!key)
        return false;
    DWORD type = 0;
    DWORD number = 0;
    DWORD bytes = sizeof(number);
    LONG status;
    if (!OsIsWin9x()) {
        status = RegQueryValueExW(Key(key), value, nullptr, &type, (BYTE*)&number, &bytes);
    } else {
        AnsiName name(value);
        if (!name.usable)
            return false;
        status = RegQueryValueExA(Key(key), name.text, nullptr, &type, (BYTE*)&number, &bytes);
    }
    // The size matters as well as the type: a REG_DWORD stored with fewer than 4 bytes would read
    // successfully but fill only part of number.
    if (status != ERROR_SUCCESS || type != REG_DWORD || bytes != sizeof(number))
        return false;
    *result = number;
    return true;
}

bool OsRegSetString(OsRegKey key, const wchar_t* value, const wchar_t* string) {
    ASSERT(value);
    ASSERT(string);
    if (!key)
        return false;
    if (!OsIsWin9x()) {
        // The stored size includes the terminator: "ab" is 3 units, 6 bytes.
        const DWORD bytes = (StrLen(string) + 1) * sizeof(wchar_t);
        return RegSetValueExW(Key(key), value, 0, REG_SZ, (const BYTE*)string, bytes) ==
               ERROR_SUCCESS;
    }
    AnsiName name(value);
    if (!name.usable)
        return false;
    // The data is converted whole: a cut string would be stored silently.
    const unsigned bytes = StrToAnsi(nullptr, string, 0) + 1;
    Scratch<char> data(bytes);
    StrToAnsi(data.Get(), string, bytes);
    return RegSetValueExA(Key(key), name.text, 0, REG_SZ, (const BYTE*)data.Get(),
                          StrLenA(data.Get()) + 1) == ERROR_SUCCESS;
}

bool OsRegSetDword(OsRegKey key, const wchar_t* value, uint32_t number) {
    ASSERT(value);
    if (!key)
        return false;
    const DWORD data = number;
    if (!OsIsWin9x())
        return RegSetValueExW(Key(key), value, 0, REG_DWORD, (const BYTE*)&data, sizeof(data)) ==
               ERROR_SUCCESS;
    AnsiName name(value);
    if (!name.usable)
        return false;
    return RegSetValueExA(Key(key), name.text, 0, REG_DWORD, (const BYTE*)&data, sizeof(data)) ==
           ERROR_SUCCESS;
}

void OsRegGetProgramString(const wchar_t* programName, const wchar_t* valueName, wchar_t* dest,
                           unsigned chars) {
    ASSERT(programName);
    ASSERT(valueName);
    ASSERT(dest);
    ASSERT(chars);
    static const wchar_t PREFIX[] = L"Software\\";
    // The prefix's array size already counts a terminator: 10 plus 3 for a program named "abc"
    // makes 13, enough for 12 characters and the end.
    const unsigned keyChars = (unsigned)(sizeof(PREFIX) / sizeof(PREFIX[0])) + StrLen(programName);
    Scratch<wchar_t> keyName(keyChars);
    StrPrintf(keyName.Get(), keyChars, L"%s%s", PREFIX, programName);

    OsRegKey key = OsRegOpenKey(OS_REG_LOCAL_MACHINE, keyName.Get(), OS_REG_ACCESS_READ);
    // The user's key is tried only when the machine key does not open. A machine key without the
    // value therefore gives the empty string, even if the user's key has it.
    if (!key)
        key = OsRegOpenKey(OS_REG_CURRENT_USER, keyName.Get(), OS_REG_ACCESS_READ);
    // If neither key opened, key is null here; both calls accept that and dest becomes empty.
    OsRegGetString(key, valueName, chars, dest);
    OsRegCloseKey(key);
}
