// The chat input line's state: the history of sent lines (at most 50) with
// a browsing cursor, the unsent message and whisper name, the recent whisper
// names (at most 8, most recent first) and the packed name set for
// completion, rebuilt from them, the own party, the friends and the guild
// members and broadcast (0x1000007D) when it changes.
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "base/os/oserr.h"
#include "game/comm/comm_int.h"

namespace {

// Keeps the chat input state in the single s_edit object; the functions below are small steps on
// it. History is a list with a cursor that the older and newer calls move. Whisper names feed
// ChatEditRebuildNames, which joins them with names from the services into one packed set and
// broadcasts it only if it differs from the last. That part does nothing until ChatEditEnable has
// run, while history and saved fragments work without it.
struct Fragment {
    std::vector<wchar_t> text{0};
    bool hadFocus = false;
};

struct ChatEdit {
    // A list, so that the cursor stays valid while other entries are added or dropped.
    std::list<std::wstring> history;  // newest last
    // The browsing cursor: the entry it stands on; end() when not browsing.
    std::list<std::wstring>::iterator cursor;
    // The cursor may be read only while this is true, since clearing the history leaves it
    // dangling.
    bool browsing = false;
    Fragment message;
    Fragment whisperName;
    std::list<std::wstring> whisperNames;  // most recent first
    std::vector<wchar_t> nameSet;
    bool enabled = false;
};
ChatEdit s_edit;

// Names equal in their first CHAT_NAME_CHARS characters count as the same, which fits the cut that
// Clean makes.
bool Equal20(const std::wstring& a, const wchar_t* b) {
    return wcsncmp(a.c_str(), b, CHAT_NAME_CHARS) == 0;
}

void Store(Fragment* fragment, const wchar_t* text, bool hadFocus) {
    ASSERT_TEXT(text, "text");
    fragment->text.assign(text, text + wcslen(text) + 1);
    fragment->hadFocus = hadFocus;
}

bool Load(const Fragment& fragment, std::vector<wchar_t>* out, bool* hadFocus, const char* what) {
    ASSERT_TEXT(out, "text");
    ASSERT_TEXT(hadFocus, "hadFocus");
    ASSERT_TEXT(!fragment.text.empty(), what);
    *out = fragment.text;
    *hadFocus = fragment.hadFocus;
    // The result repeats the saved focus flag; it does not report success.
    return fragment.hadFocus;
}

void AddName(std::vector<wchar_t>* set, const std::wstring& name) {
    const CodedString* coded = TextEncode(COMM_TEXT_LITERAL, {{TEXT_PARAM_STR1, name.c_str()}});
    set->insert(set->end(), coded, coded + wcslen(coded) + 1);
}

// A null name gives an empty string. Characters below STRING_CHAR_FIRST become U+FFFD one for one,
// so none of them reaches the encoded set.
std::wstring Clean(const wchar_t* name) {
    std::wstring out;
    for (unsigned i = 0; name && name[i] && i < CHAT_NAME_CHARS; ++i)
        out.push_back(name[i] < STRING_CHAR_FIRST ? (wchar_t)0xFFFD : name[i]);
    return out;
}

void ResetFragments() {
    s_edit.message = Fragment();
    s_edit.whisperName = Fragment();
    s_edit.browsing = false;
}

}  // namespace

void IChatEditStart() {
    s_edit.history.clear();
    s_edit.browsing = false;
    s_edit.whisperNames.clear();
    ChatEditRebuildNames();
    ResetFragments();
}

void IChatEditStop() {
    s_edit.history.clear();
    s_edit.browsing = false;
    s_edit.whisperNames.clear();
}

void ChatEditEnable() {
    s_edit.enabled = true;
    ChatEditRebuildNames();
}

void ChatEditDisable() {
    s_edit.enabled = false;
}

void ChatEditReset() {
    ResetFragments();
}

void ChatEditAddHistory(const wchar_t* text) {
    ASSERT_TEXT(text && *text, "length");
    // Sending an entry again while the cursor is on it adds no second copy; the check looks at no
    // other entry.
    if (s_edit.browsing && s_edit.cursor != s_edit.history.end() && *s_edit.cursor == text)
        return;
    s_edit.history.emplace_back(text);
    if (s_edit.history.size() > CHAT_EDIT_HISTORY_MAX) {
        // Dropping the oldest entry would leave a cursor on it dangling, so browsing ends first.
        if (s_edit.browsing && s_edit.cursor == s_edit.history.begin())
            s_edit.browsing = false;
        s_edit.history.pop_front();
    }
}

// With a, b and c sent, calls return c, b, a and then null, with the cursor left on a. An empty
// history gives null at once.
const wchar_t* ChatEditHistoryOlder() {
    if (!s_edit.browsing) {
        s_edit.browsing = true;
        s_edit.cursor = s_edit.history.end();
    }
    if (s_edit.cursor == s_edit.history.begin())
        return nullptr;
    --s_edit.cursor;
    return s_edit.cursor->c_str();
}

const wchar_t* ChatEditHistoryNewer() {
    if (!s_edit.browsing) {
        s_edit.browsing = true;
        s_edit.cursor = s_edit.history.end();
    }
    // This test keeps the cursor from stepping past end(); the one after the step catches leaving
    // the newest entry.
    if (s_edit.cursor == s_edit.history.end())
        return nullptr;
    ++s_edit.cursor;
    if (s_edit.cursor == s_edit.history.end())
        return nullptr;
    return s_edit.cursor->c_str();
}

void ChatEditHistoryStop() {
    s_edit.browsing = false;
}

uint32_t ChatEditHistoryCount() {
    return (uint32_t)s_edit.history.size();
}

void ChatEditSaveMessage(const wchar_t* text, bool hadFocus) {
    Store(&s_edit.message, text, hadFocus);
}

void ChatEditSaveWhisperName(const wchar_t* text, bool hadFocus) {
    Store(&s_edit.whisperName, text, hadFocus);
}

bool ChatEditLoadMessage(std::vector<wchar_t>* out, bool* hadFocus) {
    return Load(s_edit.message, out, hadFocus, "s_fragmentMessage.Count()");
}

bool ChatEditLoadWhisperName(std::vector<wchar_t>* out, bool* hadFocus) {
    return Load(s_edit.whisperName, out, hadFocus, "s_fragmentWhisperName.Count()");
}

void ChatEditGetNameSet(std::vector<wchar_t>* out) {
    ASSERT_TEXT(out, "packedEncodedTextSet");
    *out = s_edit.nameSet;
}

const wchar_t* ChatEditGetLastWhisperName() {
    return s_edit.whisperNames.empty() ? nullptr : s_edit.whisperNames.front().c_str();
}

uint32_t ChatEditGetWhisperNameCount() {
    return (uint32_t)s_edit.whisperNames.size();
}

const wchar_t* ChatEditGetWhisperName(uint32_t index) {
    for (const std::wstring& name : s_edit.whisperNames)
        if (!index--)
            return name.c_str();
    return nullptr;
}

void ChatEditAddWhisperName(const wchar_t* name) {
    ASSERT_TEXT(name, "name");
    if (!s_edit.enabled)
        return;
    for (auto it = s_edit.whisperNames.begin(); it != s_edit.whisperNames.end(); ++it)
        if (Equal20(*it, name)) {
            // Moves the node to the front without copying it. The names are the same as before, so
            // the set is not rebuilt.
            s_edit.whisperNames.splice(s_edit.whisperNames.begin(), s_edit.whisperNames, it);
            return;
        }
    if (s_edit.whisperNames.size() >= CHAT_EDIT_WHISPER_NAMES_MAX)
        s_edit.whisperNames.pop_back();
    s_edit.whisperNames.push_front(Clean(name));
    ChatEditRebuildNames();
}

void ChatEditRebuildNames() {
    if (!s_edit.enabled)
        return;
    const CommServices& s = ICommServices();
    const wchar_t* ownName = s.ownName();
    const std::wstring own = ownName ? ownName : L"";
    std::vector<wchar_t> set;
    for (const std::wstring& name : s_edit.whisperNames)
        if (name != own && !name.empty())
            AddName(&set, name);
    std::vector<std::wstring> others;
    s.collectNames(&others, own.c_str());
    for (const std::wstring& name : others) {
        const std::wstring clean = Clean(name.c_str());
        if (!clean.empty() && clean != own)
            AddName(&set, clean);
    }
    if (set == s_edit.nameSet)
        return;
    // Stored before the broadcast, so a receiver that asks for the name set gets the new one.
    s_edit.nameSet.swap(set);
    // data() of an empty vector may be null, so an empty set is sent as an empty string. The
    // payload is the address of this local pointer, valid during the call only.
    const wchar_t* address = s_edit.nameSet.empty() ? L"" : s_edit.nameSet.data();
    s.broadcast(COMM_MSG_NAME_SET, &address);
}

void ChatEditRebuildNamesNow() {
    ChatEditRebuildNames();
}
