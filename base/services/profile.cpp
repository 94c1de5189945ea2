#include "base/services/profile.h"

#include <cstdint>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

static_assert(sizeof(wchar_t) == 2, "profile text is UTF-16");

namespace {

constexpr unsigned INITIAL_SLOTS = 8;
// Saved texts start with room for this many characters; most profiles fit.
constexpr unsigned SAVE_RESERVE_CHARS = 65536;

bool IsSpace(wchar_t ch) {
    return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n';
}

bool IsLineEnd(wchar_t ch) {
    return ch == L'\r' || ch == L'\n';
}

// The key type of both name tables; lookups go through FindMatch with the
// name's StrHashI and StrCmpI.
struct CProfName {
    wchar_t* m_name = nullptr;  // owned copy

    explicit CProfName(const wchar_t* name) : m_name(StrDup(name)) {}
    ~CProfName() { MemFree(m_name); }
    CProfName(const CProfName&) = delete;
    CProfName& operator=(const CProfName&) = delete;

    uint32_t GetHash() const { return StrHashI(m_name); }
    bool operator==(const CProfName& other) const { return !StrCmpI(m_name, other.m_name); }
};

struct CProfKey : CProfName {
    explicit CProfKey(const wchar_t* name) : CProfName(name) {}
    ~CProfKey() {
        for (unsigned i = 0; i < m_values.Count(); ++i)
            MemFree(m_values[i]);
    }

    // Owned copies; null for an empty value (nothing observable tells an
    // empty value from an absent one, so no block is spent on it).
    TArray<wchar_t*> m_values;
    THashLink<CProfKey> m_link;
};

using KeyTable = THash<CProfKey, CProfName>;

struct CProfSection : CProfName {
    explicit CProfSection(const wchar_t* name) : CProfName(name) {
        m_keys.Init(HASH_LINK_OFFSET(CProfKey, m_link), INITIAL_SLOTS);
    }
    ~CProfSection() {
        while (CProfKey* key = m_keys.Head()) {
            m_keys.Unlink(key);
            delete key;
        }
    }

    CProfKey* FindKey(const wchar_t* name) const {
        return m_keys.FindMatch(StrHashI(name), [name](const CProfKey* key) { return !StrCmpI(key->m_name, name); });
    }

    CProfKey* FindOrAddKey(const wchar_t* name) {
        CProfKey* key = FindKey(name);
        if (!key) {
            key = new CProfKey(name);
            m_keys.Add(key, key->GetHash());
        }
        return key;
    }

    KeyTable m_keys;
    THashLink<CProfSection> m_link;
};

using SectionTable = THash<CProfSection, CProfName>;

class CProfile : public CHandleObject {
public:
    CProfile() { m_sections.Init(HASH_LINK_OFFSET(CProfSection, m_link), INITIAL_SLOTS); }

    ~CProfile() override {
        for (unsigned i = 0; i < m_pending.Count(); ++i)
            HandleClose(m_pending[i]);
        while (CProfSection* section = m_sections.Head()) {
            m_sections.Unlink(section);
            delete section;
        }
    }

    CProfSection* FindSection(const wchar_t* name) const {
        return m_sections.FindMatch(StrHashI(name),
                                    [name](const CProfSection* section) { return !StrCmpI(section->m_name, name); });
    }

    CProfSection* FindOrAddSection(const wchar_t* name) {
        CProfSection* section = FindSection(name);
        if (!section) {
            section = new CProfSection(name);
            m_sections.Add(section, section->GetHash());
        }
        return section;
    }

    const wchar_t* FindValue(const wchar_t* sectionName, const wchar_t* keyName, unsigned index) const {
        const CProfSection* section = FindSection(sectionName);
        const CProfKey* key = section ? section->FindKey(keyName) : nullptr;
        if (!key || index >= key->m_values.Count())
            return nullptr;
        return key->m_values[index];
    }

    void ParsePending();

    SectionTable m_sections;
    TArray<HFile> m_pending;  // opened for reading, not yet parsed

private:
    void ParseText(const wchar_t* text, unsigned chars);
};

// Profiles and enumerators are made with access key 0.
CProfile* ProfileFromHandle(HProfile profile) {
    return static_cast<CProfile*>(HandleGetObject(profile, HANDLE_KEY_ANY));
}

// Values past this index are not stored: the list is indexed by unsigned
// and sized in elements of the allocator's range.
constexpr unsigned MAX_VALUE_INDEX = 0x7FFFFFFEu;

// Replaces value `index` of key with a copy of the first length characters
// of value (null for an empty one), growing the list with empty values.
void SetValue(CProfKey* key, unsigned index, const wchar_t* value, unsigned length) {
    TArray<wchar_t*>& values = key->m_values;
    if (index >= values.Count()) {
        unsigned oldCount = values.Count();
        values.SetCount(index + 1, index + 1);
        values.Zero(oldCount, index + 1 - oldCount);
    }
    MemFree(values[index]);
    values[index] = nullptr;
    if (length) {
        wchar_t* copy = static_cast<wchar_t*>(MEM_ALLOC(((size_t)length + 1) * sizeof(wchar_t), 0));
        for (unsigned i = 0; i < length; ++i)
            copy[i] = value[i];
        copy[length] = 0;
        values[index] = copy;
    }
}

// A growable name or value being collected by the parser.
class CTextBuffer {
public:
    void Clear() { m_chars.Truncate(0); }
    void Append(wchar_t ch) { m_chars.Add(ch); }
    unsigned Length() const { return m_chars.Count(); }
    void Truncate(unsigned length) { m_chars.Truncate(length); }
    // The text, terminated.
    const wchar_t* Terminated() {
        m_chars.Add(0);
        m_chars.Truncate(m_chars.Count() - 1);
        return m_chars.Ptr();
    }

private:
    TArray<wchar_t> m_chars;
};

enum class ParseState {
    Line,
    Comment,
    Section,
    Key,
    Value,
};

void CProfile::ParseText(const wchar_t* text, unsigned chars) {
    unsigned pos = 0;
    if (chars && text[0] == UNICODE_BOM)
        pos = 1;

    // The section the next key goes to: null stands for the empty name,
    // which is created only when a key goes to it.
    CProfSection* section = nullptr;
    CProfKey* key = nullptr;
    ParseState state = ParseState::Line;

    CTextBuffer buffer;
    unsigned valueIndex = 0;
    unsigned kept = 0;     // the value's length without unquoted trailing white space
    bool started = false;  // the value has begun (leading white space is over)
    bool quoted = false;

    auto commentStart = [text](unsigned at) {
        return text[at] == L';' && (at == 0 || text[at - 1] == UNICODE_BOM || IsSpace(text[at - 1]));
    };
    auto finishSection = [&] {
        section = FindOrAddSection(buffer.Terminated());
    };
    auto finishKey = [&] {
        unsigned length = buffer.Length();
        const wchar_t* name = buffer.Terminated();
        while (length && IsSpace(name[length - 1]))
            --length;
        buffer.Truncate(length);
        if (!section)
            section = FindOrAddSection(L"");
        key = section->FindOrAddKey(buffer.Terminated());
    };
    auto startValue = [&] {
        buffer.Clear();
        kept = 0;
        started = false;
        quoted = false;
    };
    auto beginValues = [&] {
        finishKey();
        valueIndex = 0;
        startValue();
        state = ParseState::Value;
    };
    // A value ended by "," is stored even when empty; one ended by the end
    // of the line or text only when not empty. An empty value past the end
    // of the list changes nothing that can be observed and is not stored, so
    // that a line of commas costs no memory.
    auto finishValue = [&](bool atComma) {
        if (valueIndex > MAX_VALUE_INDEX)
            return;
        if (kept || (atComma && valueIndex < key->m_values.Count()))
            SetValue(key, valueIndex, buffer.Terminated(), kept);
    };

    for (; pos < chars; ++pos) {
        const wchar_t ch = text[pos];
        if (!ch)
            continue;
        switch (state) {
        case ParseState::Line:
            if (commentStart(pos)) {
                state = ParseState::Comment;
            } else if (ch == L'[') {
                buffer.Clear();
                state = ParseState::Section;
            } else if (!IsSpace(ch)) {
                // The character begins the key name, which may be empty.
                buffer.Clear();
                state = ParseState::Key;
                if (ch == L'=')
                    beginValues();
                else
                    buffer.Append(ch);
            }
            break;

        case ParseState::Comment:
            if (IsLineEnd(ch))
                state = ParseState::Line;
            break;

        case ParseState::Section:
            if (ch == L']' || IsLineEnd(ch)) {
                finishSection();
                state = ParseState::Line;
            } else {
                buffer.Append(ch);
            }
            break;

        case ParseState::Key:
            if (ch == L'=') {
                beginValues();
            } else if (IsLineEnd(ch)) {
                finishKey();
                state = ParseState::Line;
            } else if (commentStart(pos)) {
                finishKey();
                state = ParseState::Comment;
            } else {
                buffer.Append(ch);
            }
            break;

        case ParseState::Value:
            if (quoted) {
                if (ch == L'"') {
                    if (pos + 1 < chars && text[pos + 1] == L'"') {
                        buffer.Append(L'"');
                        kept = buffer.Length();
                        ++pos;
                    } else {
                        quoted = false;
                    }
                } else if (ch != L'\r') {
                    buffer.Append(ch);
                    kept = buffer.Length();
                }
            } else if (ch == L'"') {
                quoted = true;
                started = true;
            } else if (ch == L',') {
                finishValue(true);
                if (valueIndex <= MAX_VALUE_INDEX)
                    ++valueIndex;
                startValue();
            } else if (IsLineEnd(ch)) {
                finishValue(false);
                state = ParseState::Line;
            } else if (commentStart(pos)) {
                finishValue(false);
                state = ParseState::Comment;
            } else if (IsSpace(ch)) {
                if (started)
                    buffer.Append(ch);
            } else {
                buffer.Append(ch);
                kept = buffer.Length();
                started = true;
            }
            break;
        }
    }

    // The end of the text ends the last line.
    switch (state) {
    case ParseState::Section:
        finishSection();
        break;
    case ParseState::Key:
        finishKey();
        break;
    case ParseState::Value:
        finishValue(false);
        break;
    case ParseState::Line:
    case ParseState::Comment:
        break;
    }
}

void CProfile::ParsePending() {
    // Taken out first, so that each file is parsed and closed exactly once.
    TArray<HFile> files(std::move(m_pending));
    for (unsigned i = 0; i < files.Count(); ++i) {
        unsigned chars = 0;
        wchar_t* text = FileHandleLockText(files[i], &chars);
        if (text) {
            ParseText(text, chars);
            FileHandleUnlock(files[i], text);
        }
        HandleClose(files[i]);
    }
}

CProfile* CheckedProfile(HProfile handle, const wchar_t* sectionStr, const wchar_t* keyStr) {
    CProfile* profile = ProfileFromHandle(handle);
    ASSERT(profile);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    profile->ParsePending();
    return profile;
}

enum class NumberKind {
    Int,
    Unsigned,
    Float,
};

const wchar_t* const NUMBER_WORDS[] = {L"integer", L"unsigned integer", L"float"};

// Reads value `index` as a number into *out. False (with *out untouched)
// when the value is missing or empty, or when no number could be read
// (logged).
template <class T>
bool ReadNumber(HProfile handle, const wchar_t* sectionStr, const wchar_t* keyStr, unsigned index,
                NumberKind kind, T* out) {
    CProfile* profile = CheckedProfile(handle, sectionStr, keyStr);
    const wchar_t* value = profile->FindValue(sectionStr, keyStr, index);
    if (!value || !*value)
        return false;

    const wchar_t* end = value;
    T number = T();
    switch (kind) {
    case NumberKind::Int:
        number = (T)StrToInt(value, &end, 0);
        break;
    case NumberKind::Unsigned:
        number = (T)StrToUnsigned(value, &end, 0);
        break;
    case NumberKind::Float:
        number = (T)StrToFloat(value, &end);
        break;
    }
    if (end == value) {
        LogMsg(LOG_DIAGNOSTIC, L"The profile string [%s]:%s:'%s' is not a valid %s.", sectionStr, keyStr, value,
               NUMBER_WORDS[(int)kind]);
        return false;
    }
    for (const wchar_t* p = end; *p; ++p) {
        if (*p != L' ' && (*p < 0x09 || *p > 0x0D)) {
            LogMsg(LOG_WARNING, L"The profile string [%s]:%s:'%s' contains trailing non-whitespace characters.",
                   sectionStr, keyStr, value);
            break;
        }
    }
    *out = number;
    return true;
}

bool NeedsQuotes(const wchar_t* value, unsigned length) {
    if (!length)
        return false;
    if (IsSpace(value[0]) || IsSpace(value[length - 1]))
        return true;
    for (unsigned i = 0; i < length; ++i) {
        const wchar_t ch = value[i];
        if (ch == L',' || ch == L'"' || ch == L';' || IsLineEnd(ch))
            return true;
    }
    return false;
}

// Room for the saved text, so that it is built without growing: at most
// SAVE_RESERVE_CHARS, the saved size when that is smaller (every value
// counted as if quoted, with each character doubled).
unsigned SaveChars(CProfile* profile) {
    uint64_t chars = 1;
    for (CProfSection* section = profile->m_sections.Head(); section; section = profile->m_sections.Next(section)) {
        chars += StrLen(section->m_name) + 6;
        for (CProfKey* key = section->m_keys.Head(); key; key = section->m_keys.Next(key)) {
            chars += StrLen(key->m_name) + 3;
            for (unsigned i = 0; i < key->m_values.Count(); ++i)
                chars += (key->m_values[i] ? 2ull * StrLen(key->m_values[i]) : 0) + 3;
            if (chars >= SAVE_RESERVE_CHARS)
                return SAVE_RESERVE_CHARS;
        }
    }
    return (unsigned)chars;
}

void AppendText(TArray<wchar_t>* text, const wchar_t* s) {
    for (; *s; ++s)
        text->Add(*s);
}

void AppendValue(TArray<wchar_t>* text, const wchar_t* value) {
    if (!value)
        return;
    const unsigned length = StrLen(value);
    if (!NeedsQuotes(value, length)) {
        AppendText(text, value);
        return;
    }
    text->Add(L'"');
    for (unsigned i = 0; i < length; ++i) {
        if (value[i] == L'"')
            text->Add(L'"');
        text->Add(value[i]);
    }
    text->Add(L'"');
}

// Both enumerator kinds: the profile (one reference) and the next name.
class CProfEnum : public CHandleObject {
public:
    explicit CProfEnum(CProfile* profile) : m_profile(profile) { m_profile->IncRef(); }
    ~CProfEnum() override { m_profile->DecRef(); }

    CProfile* m_profile;
    CProfSection* m_nextSection = nullptr;  // section enumerators
    CProfSection* m_section = nullptr;      // key enumerators: the section walked
    CProfKey* m_nextKey = nullptr;
};

CProfEnum* EnumFromHandle(HandleRec* handle) {
    CProfEnum* enumerator = static_cast<CProfEnum*>(HandleGetObjectRec(handle, HANDLE_KEY_ANY));
    ASSERT(enumerator);
    return enumerator;
}

CProfile* EnumProfile(HProfile handle) {
    CProfile* prof = ProfileFromHandle(handle);
    ASSERT(prof);
    return prof;
}

}  // namespace

HProfile ProfileCreate() {
    return HandleCreate<HProfile>(new CProfile, "HProfile", HANDLE_KEY_ANY);
}

bool ProfileAddFile(HProfile handle, const wchar_t* path) {
    CProfile* profile = ProfileFromHandle(handle);
    ASSERT(profile);
    uint32_t error = 0;
    HFile file = FileHandleOpen(path, FILE_OPEN_READ, &error);
    if (!file)
        return false;
    // A file that opens but cannot be read is not an empty profile: wait for
    // the read (which has started) and refuse the file when it failed.
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    FileHandleUnlock(file, data);
    if (const uint32_t readError = FileHandleGetIoError(file)) {
        LogMsg(LOG_WARNING, L"The profile '%s' could not be read, error %u", path, readError);
        HandleClose(file);
        return false;
    }
    profile->m_pending.Add(file);
    return true;
}

const wchar_t* ProfileGetString(HProfile handle, const wchar_t* sectionStr, const wchar_t* keyStr,
                                const wchar_t* defaultValue, unsigned index) {
    CProfile* profile = CheckedProfile(handle, sectionStr, keyStr);
    const wchar_t* value = profile->FindValue(sectionStr, keyStr, index);
    return value && *value ? value : defaultValue;
}

int ProfileGetInt(HProfile handle, const wchar_t* sectionStr, const wchar_t* keyStr, int defaultValue,
                  unsigned index) {
    int value = defaultValue;
    ReadNumber(handle, sectionStr, keyStr, index, NumberKind::Int, &value);
    return value;
}

unsigned ProfileGetUnsigned(HProfile handle, const wchar_t* sectionStr, const wchar_t* keyStr,
                            unsigned defaultValue, unsigned index) {
    unsigned value = defaultValue;
    ReadNumber(handle, sectionStr, keyStr, index, NumberKind::Unsigned, &value);
    return value;
}

float ProfileGetFloat(HProfile handle, const wchar_t* sectionStr, const wchar_t* keyStr, float defaultValue,
                      unsigned index) {
    float value = defaultValue;
    ReadNumber(handle, sectionStr, keyStr, index, NumberKind::Float, &value);
    return value;
}

void ProfileSetString(HProfile handle, const wchar_t* sectionStr, const wchar_t* keyStr, const wchar_t* valuestr,
                      unsigned index) {
    CProfile* profile = ProfileFromHandle(handle);
    ASSERT(profile);
    ASSERT(sectionStr);
    ASSERT(keyStr);
    ASSERT(valuestr);
    profile->ParsePending();
    CProfKey* key = profile->FindOrAddSection(sectionStr)->FindOrAddKey(keyStr);
    ASSERT(index <= MAX_VALUE_INDEX);
    SetValue(key, index, valuestr, StrLen(valuestr));
}

void ProfileSetUnsigned(HProfile handle, const wchar_t* sectionStr, const wchar_t* keyStr, unsigned value,
                        unsigned index) {
    wchar_t text[16];
    StrPrintf(text, 16, L"%u", value);
    ProfileSetString(handle, sectionStr, keyStr, text, index);
}

bool ProfileSave(HProfile handle, const wchar_t* path) {
    CProfile* profile = ProfileFromHandle(handle);
    ASSERT(profile);
    // Files added and not yet read are part of the profile too.
    profile->ParsePending();

    uint32_t error = 0;
    HFile file = FileHandleOpen(path, FILE_OPEN_WRITE, &error);
    if (!file)
        return false;

    TArray<wchar_t> text;
    text.SetCount(SaveChars(profile), 0);
    text.Add(UNICODE_BOM);
    for (CProfSection* section = profile->m_sections.Head(); section; section = profile->m_sections.Next(section)) {
        text.Add(L'[');
        AppendText(&text, section->m_name);
        AppendText(&text, L"]\r\n");
        for (CProfKey* key = section->m_keys.Head(); key; key = section->m_keys.Next(key)) {
            AppendText(&text, key->m_name);
            text.Add(L'=');
            for (unsigned i = 0; i < key->m_values.Count(); ++i) {
                if (i)
                    text.Add(L',');
                AppendValue(&text, key->m_values[i]);
            }
            AppendText(&text, L"\r\n");
        }
        AppendText(&text, L"\r\n");
    }

    // Queued is not written: the answer waits for the write to land.
    bool written = FileHandleWrite(file, text.Ptr(), text.Bytes());
    if (const uint32_t ioError = FileHandleWaitWritten(file)) {
        LogMsg(LOG_WARNING, L"The profile '%s' could not be written, error %u", path, ioError);
        written = false;
    }
    HandleClose(file);
    return written;
}

HProfSectionEnum ProfileSectionEnumCreate(HProfile handle) {
    CProfile* prof = EnumProfile(handle);
    prof->ParsePending();
    CProfEnum* enumerator = new CProfEnum(prof);
    enumerator->m_nextSection = prof->m_sections.Head();
    return HandleCreate<HProfSectionEnum>(enumerator, "HProfSectionEnum", HANDLE_KEY_ANY);
}

const wchar_t* ProfileSectionEnumNext(HProfSectionEnum handle) {
    CProfEnum* enumerator = EnumFromHandle(HandleToRec(handle));
    CProfSection* section = enumerator->m_nextSection;
    if (!section)
        return nullptr;
    enumerator->m_nextSection = enumerator->m_profile->m_sections.Next(section);
    return section->m_name;
}

HProfKeyEnum ProfileKeyEnumCreate(HProfile handle, const wchar_t* sectionStr) {
    CProfile* prof = EnumProfile(handle);
    ASSERT(sectionStr);
    prof->ParsePending();
    CProfEnum* enumerator = new CProfEnum(prof);
    enumerator->m_section = prof->FindSection(sectionStr);
    if (enumerator->m_section)
        enumerator->m_nextKey = enumerator->m_section->m_keys.Head();
    return HandleCreate<HProfKeyEnum>(enumerator, "HProfKeyEnum", HANDLE_KEY_ANY);
}

const wchar_t* ProfileKeyEnumNext(HProfKeyEnum handle) {
    CProfEnum* enumerator = EnumFromHandle(HandleToRec(handle));
    CProfKey* key = enumerator->m_nextKey;
    if (!key)
        return nullptr;
    enumerator->m_nextKey = enumerator->m_section->m_keys.Next(key);
    return key->m_name;
}
