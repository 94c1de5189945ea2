// The chat filter: the built-in filter of the chosen level, then the user's
// "ChatFilter.ini" (re-read when it changes, checked at most once a second),
// then, above level 0, the list in the "ChatFilter" section of archive file
// 10. Each source has a suppress list (blanks the message) and a censor
// list (dashes the word).
#include <cstring>
#include <string>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/services/profile.h"
#include "game/comm/comm_int.h"

namespace {

// Runs a chat text in place through three filters in turn and stops once one has blanked it.
// ChatFilterLoadList turns a file's keys into packed lists, Close adds the final zero and marks
// them usable, and ChatFilterMatch walks them. Both sets of lists are cached in s_filter, the
// user's until a newer file is loaded; IChatFilterReset drops both.
constexpr uint32_t RECHECK_MS = 1000;
const wchar_t SECTION[] = L"ChatFilter";

// Each entry is a kind letter, the word and a zero: "spam" in Word mode is stored as "wspam" and a
// zero. One more zero ends the list.
struct FilterLists {
    std::vector<wchar_t> censor;
    std::vector<wchar_t> suppress;
    bool loaded = false;
};

struct FilterState {
    FilterLists user;
    FilterLists archive;
    // Tells the first check from one made at clock value 0.
    bool checked = false;
    uint32_t lastCheckMs = 0;
    int64_t userTime = 0;
};
FilterState s_filter;

bool SameNoCase(const wchar_t* a, const wchar_t* b) {
    for (;; ++a, ++b) {
        wchar_t x = *a, y = *b;
        if (x >= L'A' && x <= L'Z')
            x = (wchar_t)(x + 32);
        if (y >= L'A' && y <= L'Z')
            y = (wchar_t)(y + 32);
        if (x != y)
            return false;
        if (!x)
            return true;
    }
}

// The zero counts, so a word at the very end matches. Characters not listed, such as '!' and
// digits, count as part of a word.
bool IsBoundary(wchar_t c) {
    switch (c) {
    case 0:
    case L' ':
    case L'"':
    case L',':
    case L'-':
    case L'.':
    case L':':
    case L';':
    case L'<':
    case L'>':
        return true;
    default:
        return false;
    }
}

void Close(FilterLists* lists) {
    lists->censor.push_back(0);
    lists->suppress.push_back(0);
    lists->loaded = true;
}

void Apply(wchar_t* text, const FilterLists& lists) {
    if (!lists.loaded)
        return;
    // True means the text was blanked, so there is nothing left to censor.
    if (ChatFilterMatch(text, lists.suppress.data(), false))
        return;
    ChatFilterMatch(text, lists.censor.data(), true);
}

std::wstring UserPath() {
    wchar_t base[1024] = {};
    ICommServices().userDataPath(base, 1024);
    std::wstring path = base;
    if (!path.empty() && path.back() != L'\\' && path.back() != L'/')
        path += L'\\';
    return path + L"ChatFilter.ini";
}

void CheckUserFile() {
    const uint32_t now = ICommServices().timeMs();
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFF00 to 200 is 456 ms, still
    // inside the second.
    if (s_filter.checked && now - s_filter.lastCheckMs < RECHECK_MS)
        return;
    s_filter.checked = true;
    // Noted before the file is touched, so a missing file is also looked for only once a second.
    s_filter.lastCheckMs = now;
    const std::wstring path = UserPath();
    int64_t time = 0;
    if (!ICommServices().fileWriteTime(path.c_str(), &time))
        return;  // a missing file keeps what was loaded
    if (s_filter.user.loaded && time <= s_filter.userTime)
        return;
    // Read into a temporary: if loading fails, the old lists and their time stay, and a later
    // check tries again.
    FilterLists fresh;
    if (!ChatFilterLoadList(path.c_str(), &fresh.censor, &fresh.suppress, false))
        return;
    Close(&fresh);
    s_filter.user = std::move(fresh);
    s_filter.userTime = time;
}

void LoadArchive() {
    // While initState is not zero nothing is marked as loaded, so the next call tries again.
    if (s_filter.archive.loaded || ICommServices().initState() != 0)
        return;
    wchar_t path[64] = {};
    ICommServices().archiveListPath(path, 64);
    FilterLists fresh;
    ChatFilterLoadList(path, &fresh.censor, &fresh.suppress, true);
    // Loaded once: an unreadable file leaves the lists empty for good.
    Close(&fresh);
    s_filter.archive = std::move(fresh);
}

}  // namespace

bool ChatFilterLoadList(const wchar_t* path, std::vector<wchar_t>* censor,
                        std::vector<wchar_t>* suppress, bool logFailure) {
    HProfile profile = ProfileCreate();
    if (!ProfileAddFile(profile, path)) {
        HandleClose(profile);
        if (logFailure)
            LogMsgA(LOG_WARNING, "Failed to load message of the day file.");
        return false;
    }
    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, SECTION);
    while (const wchar_t* key = ProfileKeyEnumNext(keys)) {
        if (!*key)
            continue;
        // The key's value holds the action first and the mode second; a missing action means
        // Censor, and a mode other than Word matches inside words too.
        const wchar_t* action = ProfileGetString(profile, SECTION, key, L"Censor", 0);
        const wchar_t* mode = ProfileGetString(profile, SECTION, key, L"", 1);
        std::vector<wchar_t>* list = nullptr;
        if (SameNoCase(action, L"Censor"))
            list = censor;
        else if (SameNoCase(action, L"Suppress"))
            list = suppress;
        else
            continue;
        list->push_back(SameNoCase(mode, L"Word") ? L'w' : L'a');
        list->insert(list->end(), key, key + wcslen(key));
        list->push_back(0);
    }
    HandleClose(keys);
    HandleClose(profile);
    return true;
}

bool ChatFilterMatch(wchar_t* text, const wchar_t* list, bool censor) {
    ASSERT_TEXT(text, "text");
    ASSERT_TEXT(list, "matches.Count() != 0");
    for (const wchar_t* entry = list; *entry;) {
        const wchar_t kind = entry[0];
        const wchar_t* word = entry + 1;
        const size_t length = wcslen(word);
        // Moved on before the tests below, so that their continue statements cannot stay on one
        // entry.
        entry = word + length + 1;
        if (!length)
            continue;
        wchar_t* found = StrStrI(text, word);
        if (!found)
            continue;
        if (kind == L'w') {
            // The position is tested first, which keeps found[-1] from reading before the text.
            if (found > text && !IsBoundary(found[-1]))
                continue;
            if (!IsBoundary(found[length]))
                continue;
        }
        if (!censor) {
            text[0] = 0;
            return true;
        }
        // The dashes cover the word one for one, so the text keeps its length and its buffer
        // suffices.
        for (size_t i = 0; i < length; ++i)
            found[i] = L'-';
    }
    return false;
}

void ChatFilterText(wchar_t* text, uint32_t level) {
    ASSERT_TEXT(text, "text");
    ICommServices().builtinFilter(text, level);
    if (!text[0])
        return;
    CheckUserFile();
    Apply(text, s_filter.user);
    if (!text[0] || level == 0)
        return;
    LoadArchive();
    Apply(text, s_filter.archive);
}

void IChatFilterReset() {
    s_filter = FilterState();
}
