// The chat log: the last 512 lines with their comm type and time, the
// whispers and server notices that the auth and game connections post as
// event 35 records, the recent whisperers (one sound per new whisperer in
// three minutes), and the comm types' hiding preferences.
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "game/comm/comm_int.h"

namespace {

// Stands for "no preference". ChatCommTypeGetPref turns it into 0 without asking the services, so
// such a type counts as not hidden.
constexpr uint32_t PREF_NONE = 93;
// Indexed by comm type. Types 1 and 11 share preference 9; the server (10) and both whisper
// channels (13, 14) have none, so no preference can keep them out of a dump.
constexpr uint32_t s_typePref[COMM_TYPES] = {4, 9, PREF_NONE, 8, PREF_NONE, PREF_NONE, 6, PREF_NONE,
                                              PREF_NONE, 7, PREF_NONE, 9, 10, PREF_NONE, PREF_NONE};
static_assert(sizeof(s_typePref) / sizeof(s_typePref[0]) == COMM_TYPES, "one per comm type");

constexpr uint32_t MSG_REFRESH_COUNTS = 0x10000146;

struct LogEntry {
    uint32_t type;
    uint64_t time;
    std::wstring text;
};

struct Whisper {
    std::wstring name;  // as the payload gave it, cut to 19 characters
    std::wstring text;  // filtered and checked coded text
};

struct Whisperer {
    uint32_t lastMs;
    uint64_t order;  // position in the time list
};

// The module's whole state, alive from ChatInit to ChatShutdown. Posted records reach it through
// IChatOnRecord, finished lines through ChatLogAdd.
struct ChatLog {
    // The slot the next line goes to. Once the ring is full, it is also the slot of the oldest
    // line.
    uint32_t write = 0;
    bool live = false;
    std::unique_ptr<LogEntry> entries[CHAT_LOG_ENTRIES];
    // Keyed by the name as received, before filtering. A name is in here exactly when it is in
    // byTime, and ShowWhisper has to change both together.
    std::unordered_map<std::wstring, Whisperer> whisperers;
    std::vector<std::wstring> byTime;  // names, least recent first
    // Filled only while live is false and emptied by ChatLogSetLive.
    std::vector<Whisper> held;
};

std::unique_ptr<ChatLog> s_log;

void Refuse(uint32_t code, const char* rule) {
    LogMsgA(LOG_WARNING, "Chat: event %u ignored: %s", code, rule);
}

// A 16-bit text field of chars characters, cut at the first terminator or
// at chars - 1; characters below 10 (format words of coded text) replaced.
std::wstring LiteralField(const uint8_t* at, uint32_t chars) {
    std::wstring out;
    // The last character of the field is not read, so a field of 20 without a terminator gives 19
    // characters. The caller must have checked that the field lies within the record.
    for (uint32_t i = 0; i + 1 < chars; ++i) {
        uint16_t c;
        memcpy(&c, at + 2 * i, 2);
        if (!c)
            break;
        out.push_back(c < STRING_CHAR_FIRST ? (wchar_t)0xFFFD : (wchar_t)c);
    }
    return out;
}

uint32_t Word(const uint8_t* at) {
    // Copied rather than cast, because a payload has no guaranteed alignment.
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}

void Show(uint32_t commType, const CodedString* text) {
    CommCliShowMessage(commType, text);
}

void ShowNamed(uint32_t textId, const std::wstring& name) {
    Show(COMM_CHANNEL_SERVER, TextEncode(textId, {{TEXT_PARAM_STR1, name.c_str()}}));
}

// ---------------------------------------------------------------------------
// Whispers.

bool MayShow(const std::wstring& name) {
    // With the preference off everyone passes. With it on, the sender must be in the party, in
    // friend category 1 or 3, or in category 4 and also a trade partner; an unlisted name (-1)
    // falls to the default and is turned away.
    const CommServices& s = ICommServices();
    if (!s.prefFlag(CHAT_PREF_KNOWN_WHISPERS_ONLY))
        return true;
    if (s.isPartyMember(name.c_str()))
        return true;
    switch (s.friendCategory(name.c_str())) {
    case 1:
    case 3:
        return true;
    case 4:
        return s.isTradePartner(name.c_str());
    default:
        return false;
    }
}

void ShowWhisper(const Whisper& w) {
    // A whisper turned away here leaves no trace: no sound, no entry among the whisperers and no
    // name for the input line.
    if (!MayShow(w.name))
        return;
    const CommServices& s = ICommServices();
    const uint32_t now = s.timeMs();
    // Forgets whisperers whose quiet time is over. byTime runs from the least recent, so the first
    // name still within its time ends the search.
    while (!s_log->byTime.empty()) {
        auto it = s_log->whisperers.find(s_log->byTime.front());
        // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFF00 to
        // 0x100 is 0x200, or 512 ms. A gap of exactly 180000 has already expired.
        if (it != s_log->whisperers.end() && now - it->second.lastMs < CHAT_WHISPER_QUIET_MS)
            break;
        if (it != s_log->whisperers.end())
            s_log->whisperers.erase(it);
        s_log->byTime.erase(s_log->byTime.begin());
    }
    auto it = s_log->whisperers.find(w.name);
    // After the pruning above, a missing name means no shown whisper within the last three
    // minutes, so this one gets the sound.
    if (it == s_log->whisperers.end()) {
        s_log->whisperers.emplace(w.name, Whisperer{now, 0});
        s.playSound(CHAT_WHISPER_SOUND_FILE, CHAT_WHISPER_SOUND_FLAGS);
    } else {
        // The quiet time restarts with each shown whisper, not with the sound: whispers at 0, 2
        // and 4 minutes play it only once.
        it->second.lastMs = now;
        for (size_t i = 0; i < s_log->byTime.size(); ++i)
            if (s_log->byTime[i] == w.name) {
                // The name moves to the end of the list. Left in its old place, it would break the
                // time order that the pruning relies on.
                s_log->byTime.erase(s_log->byTime.begin() + (ptrdiff_t)i);
                break;
            }
    }
    s_log->byTime.push_back(w.name);
    ChatEditAddWhisperName(w.name.c_str());
    // The name is %str1%, the text %str2%.
    Show(COMM_CHANNEL_WHISPER, TextEncode(COMM_TEXT_WHISPER, {{TEXT_PARAM_STR1, w.name.c_str()},
                                                              {TEXT_PARAM_CODED1 + 1, w.text.c_str()}}));
}

void OnWhisper(const uint8_t* data, uint32_t bytes) {
    // The head is 4 + 40 = 44 bytes, so the shortest record accepted is 46 bytes, just enough for
    // a text terminator.
    if (bytes < CHAT_WHISPER_HEAD_BYTES + 2)
        return Refuse(CHAT_EVENT_WHISPER, "record too short");
    const uint8_t* textAt = data + CHAT_WHISPER_HEAD_BYTES;
    // Whole characters only; an odd last byte is dropped.
    const uint32_t room = (bytes - CHAT_WHISPER_HEAD_BYTES) / 2;
    std::vector<wchar_t> text;
    bool ended = false;
    for (uint32_t i = 0; i < room && i < CHAT_WHISPER_TEXT_CHARS; ++i) {
        uint16_t c;
        memcpy(&c, textAt + 2 * i, 2);
        text.push_back((wchar_t)c);
        if (!c) {
            ended = true;
            break;
        }
    }
    // Everything below treats the buffer as a terminated string, so a text without a terminator in
    // its first 256 characters must stop here.
    if (!ended)
        return Refuse(CHAT_EVENT_WHISPER, "text not terminated within the record");
    std::wstring rawName = LiteralField(data + 4, CHAT_NAME_CHARS);
    std::vector<wchar_t> name(rawName.begin(), rawName.end());
    name.push_back(0);
    const uint32_t level = ICommServices().filterLevel();
    // Only a scratch copy of the name is filtered, to learn whether it gets suppressed. The
    // whisper keeps rawName, which the party, friend and whisperer lookups need unchanged.
    ChatFilterText(name.data(), level);
    ChatFilterText(text.data(), level);
    // The filter empties a suppressed text. Either one being empty drops the whisper without a log
    // line.
    if (!name[0] || !text[0])
        return;
    // Checked after the filter, since the filter edits the text in place and the result is what
    // gets embedded as a coded parameter.
    if (!TextValidateCoded(text.data()))
        return Refuse(CHAT_EVENT_WHISPER, "whisper text is not valid coded text");
    Whisper w{rawName, std::wstring(text.data())};
    // Held whispers have passed the filter but not MayShow, which is asked at release with the
    // party and friends of that moment.
    if (!s_log->live) {
        if (s_log->held.size() >= CHAT_HELD_WHISPERS_MAX)
            return Refuse(CHAT_EVENT_WHISPER, "too many held whispers");
        s_log->held.push_back(std::move(w));
        return;
    }
    ShowWhisper(w);
}

// ---------------------------------------------------------------------------
// Notices.

void OnNotice(const uint8_t* data, uint32_t bytes) {
    // Auth message 19 may give the code alone.
    if (bytes < CHAT_NOTICE_BYTES && bytes != 4)
        return Refuse(CHAT_EVENT_NOTICE, "record too short");
    // Two sizes are accepted: exactly 4 bytes, or at least 8 + 4 * 512 = 2056. In the short form
    // the number is 0 and both texts are empty.
    const uint32_t code = Word(data);
    const uint32_t number = bytes >= CHAT_NOTICE_BYTES ? Word(data + 4) : 0;
    const std::wstring name =
        bytes >= CHAT_NOTICE_BYTES ? LiteralField(data + 8, CHAT_NOTICE_TEXT_CHARS) : std::wstring();
    const std::wstring text =
        bytes >= CHAT_NOTICE_BYTES
            ? LiteralField(data + 8 + 2 * CHAT_NOTICE_TEXT_CHARS, CHAT_NOTICE_TEXT_CHARS)
            : std::wstring();
    const uint32_t textId = CommCodeToText(code);
    // Codes without a text stop here, before any of the side effects below.
    if (!textId)
        return;
    // This code gives two lines: the one with the name here, then the general one at the end,
    // which it shares with code 2.
    if (code == 118) {
        ShowNamed(COMM_TEXT_WHISPER_ERROR_NAME, name);
        ChatEditAddWhisperName(name.c_str());
    } else if (code == 2) {
        ChatEditAddWhisperName(name.c_str());
    } else if (code == 123) {
        // Starts a login in place of showing a line.
        ICommServices().login();
        return;
    } else if (code == 231) {
        uint32_t words[3] = {0, 0, 1};
        ICommServices().broadcast(MSG_REFRESH_COUNTS, words);
    }
    // The server's text is a literal: it never acts as coded text.
    Show(COMM_CHANNEL_SERVER, TextEncode(textId, {{TEXT_PARAM_NUM1, number},
                                                  {TEXT_PARAM_STR1, name.c_str()},
                                                  {TEXT_PARAM_STR1 + 1, text.c_str()}}));
}

void OnRefused(const uint8_t* data, uint32_t bytes) {
    if (bytes < 4)
        return Refuse(CHAT_EVENT_REFUSED, "record too short");
    // A word of 0 means there is nothing to report.
    if (Word(data))
        Show(COMM_CHANNEL_WHISPER_ERROR, TextEncodeId(COMM_TEXT_WHISPER_REFUSED));
}

void OnPlayer(const uint8_t* data, uint32_t bytes) {
    if (bytes < 16)
        return Refuse(CHAT_EVENT_PLAYER, "record too short");
    wchar_t name[CHAT_NAME_CHARS + 1] = {};
    // The record carries only a 16-byte id; the name comes from the friend record, and without one
    // nothing is shown.
    if (!ICommServices().friendRecordName(data, name, CHAT_NAME_CHARS + 1))
        return;
    std::wstring clean;
    // Gives the name the same treatment as LiteralField, so that no character of it can act as a
    // format word.
    for (unsigned i = 0; i < CHAT_NAME_CHARS && name[i]; ++i)
        clean.push_back(name[i] < STRING_CHAR_FIRST ? (wchar_t)0xFFFD : name[i]);
    ShowNamed(COMM_TEXT_FRIEND_RECORD, clean);
}

void OnPlayerNotice(const uint8_t* data, uint32_t bytes) {
    if (bytes < 4 + 2 * CHAT_NAME_CHARS)
        return Refuse(CHAT_EVENT_PLAYER_NOTICE, "record too short");
    const uint32_t code = Word(data);
    // Code 0 has its own text here, although CommCodeToText would return 0 for it. Other codes
    // without a text show nothing.
    const uint32_t textId = code == 0 ? COMM_TEXT_NOTICE_PLAYER : CommCodeToText(code);
    if (textId)
        ShowNamed(textId, LiteralField(data + 4, CHAT_NAME_CHARS));
}

void OnCount(const uint8_t* data, uint32_t bytes) {
    // The auth client leaves the word out when the count is 0.
    if (bytes != 0 && bytes < 4)
        return Refuse(CHAT_EVENT_COUNT, "record too short");
    const uint32_t count = bytes ? Word(data) : 0;
    Show(COMM_CHANNEL_SERVER, TextEncode(COMM_TEXT_COUNT, {{TEXT_PARAM_NUM1, count}}));
    // The second line comes on top of the first: 29 gives one line, 30 gives two.
    if (count >= 30)
        Show(COMM_CHANNEL_SERVER, TextEncodeId(COMM_TEXT_COUNT_HIGH));
}

}  // namespace

// ---------------------------------------------------------------------------
// Events.

void IChatOnRecord(uint32_t code, const void* payload, uint32_t bytes) {
    // The handlers below use s_log without testing it, so this check covers them all.
    if (!s_log)
        return;
    const uint8_t* data = static_cast<const uint8_t*>(payload);
    switch (code) {
    case CHAT_EVENT_WHISPER:
        return OnWhisper(data, bytes);
    case CHAT_EVENT_NOTICE:
        return OnNotice(data, bytes);
    case CHAT_EVENT_REFUSED:
        return OnRefused(data, bytes);
    case CHAT_EVENT_PLAYER:
        return OnPlayer(data, bytes);
    case CHAT_EVENT_PLAYER_NOTICE:
        return OnPlayerNotice(data, bytes);
    case CHAT_EVENT_COUNT:
        return OnCount(data, bytes);
    case CHAT_EVENT_FRIEND_RESULT:
    case CHAT_EVENT_FRIEND_NOTICE:
        // The payload is not read; the record only signals that the friend names may have changed.
        return ChatEditRebuildNames();
    default:
        return;
    }
}

void IChatEventProc(const EventHdr* hdr, const void* data) {
    if (hdr->bytes < sizeof(EventMessageHead))
        return;
    EventMessageHead head;
    memcpy(&head, data, sizeof(head));
    // The length in the head is only a claim. It is cut to the bytes that really follow, so a
    // record claiming 100 with 40 present is handled as 40; the handlers' size checks depend on
    // this.
    const uint32_t room = hdr->bytes - (uint32_t)sizeof(head);
    IChatOnRecord(head.code, static_cast<const uint8_t*>(data) + sizeof(head),
                  head.bytes < room ? head.bytes : room);
}

// ---------------------------------------------------------------------------
// The log.

void ChatInit() {
    // Taken before the log is created, because s_log is set afterwards in either case. A repeated
    // call keeps the log and its lines, does not register the handler twice, but does run
    // IChatEditStart again.
    const bool registered = s_log != nullptr;
    if (!s_log)
        s_log = std::make_unique<ChatLog>();
    IChatEditStart();
    if (!registered)
        ICommServices().registerHandler(IChatEventProc);
}

void ChatShutdown() {
    // The handler goes before the state it works on. Without a started chat there is no handler to
    // remove, but the edit state is still ended.
    if (s_log)
        ICommServices().unregisterHandler(IChatEventProc);
    s_log.reset();
    IChatEditStop();
}

bool ChatIsStarted() {
    return s_log != nullptr;
}

void ChatLogAdd(const CodedString* text, uint32_t commType) {
    ASSERT_TEXT(text, "text");
    if (!s_log || commType == COMM_CHANNEL_NEVER_LOGGED)
        return;
    auto entry = std::make_unique<LogEntry>();
    entry->type = commType;
    entry->time = ICommServices().fileTime();
    entry->text = text;
    // Frees the line that was in this slot, and with it any text pointer ChatLogGetEntry returned
    // for it.
    s_log->entries[s_log->write] = std::move(entry);
    s_log->write = (s_log->write + 1) % CHAT_LOG_ENTRIES;
}

const CodedString* ChatLogGetEntry(uint32_t* position, uint32_t* type, uint64_t* time) {
    ASSERT_TEXT(position, "index");
    ASSERT_TEXT(type, "type");
    ASSERT_TEXT(s_log, "s_log");
    while (*position < CHAT_LOG_ENTRIES) {
        // The position counts from the oldest slot. With three lines stored, write is 3: positions
        // 0 to 508 meet empty slots and are skipped, and 509 to 511 give slots 0 to 2.
        const LogEntry* e = s_log->entries[(s_log->write + *position) % CHAT_LOG_ENTRIES].get();
        // Advanced before the return, so the next call goes on behind this entry.
        ++*position;
        if (e) {
            *type = e->type;
            if (time)
                *time = e->time;
            return e->text.c_str();
        }
    }
    *type = COMM_TYPES;
    if (time)
        *time = 0;
    return nullptr;
}

void ChatLogSetLive() {
    ASSERT_TEXT(s_log, "s_log");
    // Set live and empty the held list before showing anything, so a whisper arriving meanwhile is
    // shown directly and cannot change the list being walked.
    s_log->live = true;
    std::vector<Whisper> held;
    held.swap(s_log->held);
    for (const Whisper& w : held)
        ShowWhisper(w);
}

void ChatLogHold() {
    ASSERT_TEXT(s_log, "s_log");
    s_log->live = false;
}

bool ChatLogIsLive() {
    // Unlike ChatLogSetLive and ChatLogHold, this may be called before ChatInit and then gives
    // false.
    return s_log && s_log->live;
}

uint32_t ChatCommTypeGetPrefId(uint32_t commType) {
    ASSERT_TEXT(commType < COMM_TYPES, "commType < COMM_TYPES");
    return s_typePref[commType];
}

uint32_t ChatCommTypeGetPref(uint32_t commType) {
    const uint32_t pref = ChatCommTypeGetPrefId(commType);
    return pref == PREF_NONE ? 0 : ICommServices().prefFlag(pref);
}

void ChatExtractName(wchar_t* dest, const wchar_t* source, unsigned destCharCount) {
    ASSERT_TEXT(dest, "dest");
    ASSERT_TEXT(source, "source");
    ASSERT_TEXT(destCharCount, "destCharCount");
    auto blank = [](wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); };
    // Moves only past complete words, so blanks before a bracket are left out: "Foo Bar (Baz)"
    // ends at 7 and gives "Foo Bar". Blanks at the very start are copied, since the copy begins at
    // source[0].
    size_t end = 0;  // after the last word kept
    size_t at = 0;
    while (source[at]) {
        while (source[at] && blank(source[at]))
            ++at;
        // Tested only where a word begins; a bracket inside a word, as in "a(b", is kept. If the
        // first word begins with one, the result is empty.
        if (!source[at] || source[at] == L'(' || source[at] == L'[')
            break;
        while (source[at] && !blank(source[at]))
            ++at;
        end = at;
    }
    // destCharCount is asserted to be nonzero above; with 0 the subtraction would wrap and the
    // limit would be lost.
    size_t n = end < destCharCount - 1 ? end : destCharCount - 1;
    memcpy(dest, source, n * sizeof(wchar_t));
    dest[n] = 0;
}

uint32_t CommCodeToText(uint32_t code) {
    switch (code) {
    case 2:
    case 118:
        return 1646;
    case 23: return 501;
    case 28: return 715;
    case 31: return 1275;
    case 36: return 499;
    case 37: return 500;
    case 44: return 1268;
    case 52: return 1922;
    case 53: return 1920;
    case 54: return 1921;
    case 55: return 1918;
    case 65: return 1924;
    case 91: return 502;
    case 117: return 1919;
    // OnNotice does not show this text, but it needs a nonzero id here to get as far as its login
    // call.
    case 123: return 1294;
    case 231: return 83574;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------
// Dump.

namespace {

// Receives the decoded text, either from the decode service or directly from ChatLogDump when
// there is nothing to decode.
void DumpDecoded(void*, const wchar_t* text) {
    ASSERT_TEXT(text, "string");
    std::wstring path;
    if (!IChatDumpWrite(text, &path))
        return;
    if (!path.empty())
        Show(COMM_CHANNEL_SERVER, TextEncode(COMM_TEXT_DUMP_WRITTEN, {{TEXT_PARAM_STR1, path.c_str()}}));
}

}  // namespace

void ChatLogDump() {
    ASSERT_TEXT(s_log, "s_log");
    TextWordArray buffer;
    uint32_t position = 0, type = 0;
    while (const CodedString* text = ChatLogGetEntry(&position, &type, nullptr)) {
        // Leaves out the comm types whose hiding preference is set at the time of the dump,
        // whatever it was when the line was logged.
        if (ChatCommTypeGetPref(type))
            continue;
        TextBufferAppendCoded(&buffer, text);
        TextBufferAppendId(&buffer, COMM_TEXT_SEPARATOR);
        TextBufferAppendId(&buffer, COMM_TEXT_SEPARATOR);
    }
    // With no line to write, the decoder is skipped and an empty text goes straight to the writer.
    if (!buffer.Count()) {
        DumpDecoded(nullptr, L"");
        return;
    }
    ICommServices().decode(buffer.Ptr(), DumpDecoded, nullptr);
}

bool IChatDumpPickName(const std::vector<std::wstring>& fileNames, uint32_t* number) {
    bool marked[CHAT_DUMP_NUMBERS] = {};
    // Number 0 counts as taken, so the numbers given out are 1 to 999.
    marked[0] = true;
    uint32_t highest = 0;
    for (const std::wstring& name : fileNames) {
        // "vh???.txt", without case.
        if (name.size() != 9)
            continue;
        auto lower = [](wchar_t c) { return (c >= L'A' && c <= L'Z') ? (wchar_t)(c + 32) : c; };
        if (lower(name[0]) != L'v' || lower(name[1]) != L'h' || name[5] != L'.' ||
            lower(name[6]) != L't' || lower(name[7]) != L'x' || lower(name[8]) != L't')
            continue;
        uint32_t value = 0;
        bool digits = true;
        for (int i = 2; i < 5; ++i) {
            if (name[i] < L'0' || name[i] > L'9')
                digits = false;
            value = value * 10 + (uint32_t)(name[i] - L'0');
        }
        // Must come before value is used as an index: only three real digits guarantee 0 to 999.
        // "VH012.TXT" gives 12.
        if (!digits)
            continue;
        marked[value] = true;
        if (value > highest)
            highest = value;
    }
    // Numbering goes on after the highest file and leaves gaps alone: with 1 and 7 present it
    // gives 8. Only when 999 exists does the search below fill the lowest gap.
    if (highest + 1 < CHAT_DUMP_NUMBERS) {
        *number = highest + 1;
        return true;
    }
    for (uint32_t n = 1; n < CHAT_DUMP_NUMBERS; ++n)
        if (!marked[n]) {
            *number = n;
            return true;
        }
    // All of 1 to 999 are taken; *number is left as it was.
    return false;
}

void IChatDumpShowFull(const wchar_t* folder) {
    Show(COMM_CHANNEL_SERVER, TextEncode(COMM_TEXT_DUMP_FULL, {{TEXT_PARAM_STR1, folder}}));
}
