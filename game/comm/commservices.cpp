// The chat's services in the product: the game and auth connections, the
// UI's broadcast, the character, party, friend, guild and trade clients, the
// preferences, the built-in filter, sound, the clock and the user data
// folder.
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "base/os/ininstall.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/event/event.h"
#include "engine/frame/frame.h"
#include "engine/sound/snd.h"
#include "game/char/charcli.h"
#include "game/char/charplayer.h"
#include "game/comm/comm_int.h"
#include "game/friend/friendcli.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/net/cli/gcgamecmd.h"
#include "game/party/partycli.h"
#include "game/pref/prapi.h"
#include "game/trade/tradecli.h"
#include "net/const/constfilterchat.h"
#include "net/msg/msgconn.h"

namespace {

// Connects the chat to the rest of the client through one constant table of function pointers.
// ICommDefaultServices hands the table out, the comm client copies it, and chat code calls through
// that copy. Some slots point straight at another module's function; the others are small adapters
// that change argument shapes or turn a missing connection, record or name into a plain result
// such as false, -1 or an empty string. The adapters keep no state of their own.
constexpr uint32_t ARCHIVE_MOTD_FILE = 10;
constexpr unsigned GC_FRIEND_NAME_OFFSET = 20;

// Without a connection the line is dropped, not queued. CommCliSend has already put it in its ring
// by then, so a forward request can still find it.
void SendGame(unsigned bytes, const void* data) {
    MsgConn* mc = GcGameGetConnection();
    if (!mc) {
        LogMsgA(LOG_DIAGNOSTIC, "Comm: a chat line not sent: no game connection");
        return;
    }
    MsgConnSendData(mc, bytes, data);
}

void Broadcast(uint32_t msgId, void* param) {
    FrameBroadcastMessage(msgId, param, nullptr);
}

void BuiltinFilter(wchar_t* text, unsigned level) {
    ChatFilterApply(text, level);
}

// Compares names exactly, including case. Players without an entry or a name yet are passed over,
// so they count as no match.
bool IsPartyMember(const wchar_t* name) {
    const uint32_t count = PartyCliGetPlayerCount(0);
    for (uint32_t i = 0; i < count; ++i) {
        const PartyPlayer* player = PartyCliGetPlayer(0, i);
        if (!player)
            continue;
        const wchar_t* playerName = CharCliPlayerGetName(player->playerId);
        if (playerName && !wcscmp(playerName, name))
            return true;
    }
    return false;
}

int32_t FriendCategory(const wchar_t* name) {
    const FriendRecord* record = FriendFindByCharacter(name);
    return record ? (int32_t)record->category : -1;
}

// When the id gives no path the sound is skipped silently.
void PlaySound(uint32_t fileId, uint32_t flags) {
    wchar_t path[3];
    if (FileIdToPath(fileId, path))
        SndPlay(path, flags);
}

void Login() {
    GcApiLogin(nullptr, nullptr, nullptr);
}

// Leaves name untouched on failure. Otherwise it copies up to a zero unit, GC_NAME_CHARS or chars
// - 1, whichever comes first: with chars 4, at most three units and then the terminator. chars
// must be at least 1, because the terminator is written regardless.
bool FriendRecordName(const uint8_t id[16], wchar_t* name, unsigned chars) {
    uint8_t record[GC_FRIEND_RECORD_BYTES];
    if (!GcApiGetFriendRecord(id, record))
        return false;
    unsigned i = 0;
    for (; i + 1 < chars && i < GC_NAME_CHARS; ++i) {
        uint16_t c;
        memcpy(&c, record + GC_FRIEND_NAME_OFFSET + 2 * i, 2);
        if (!c)
            break;
        name[i] = (wchar_t)c;
    }
    name[i] = 0;
    return true;
}

bool FileWriteTime(const wchar_t* path, int64_t* stamp) {
    std::error_code error;
    // The overload with an error code reports a missing file as false instead of throwing. The
    // stamp is the file clock's raw tick count, fit for comparing with other stamps from here but
    // not for display as a date.
    const auto time = std::filesystem::last_write_time(std::filesystem::path(path), error);
    if (error)
        return false;
    *stamp = (int64_t)time.time_since_epoch().count();
    return true;
}

int32_t InitState() {
    return GcApiGetDataFileStatus() == 0 ? 0 : -1;
}

void ArchiveListPath(wchar_t* path, unsigned chars) {
    wchar_t id[3] = {};
    FileIdToPath(ARCHIVE_MOTD_FILE, id);
    wcsncpy(path, id, chars - 1);
    // wcsncpy writes no terminator when it has to cut, so the last element is set by hand; chars
    // must not be 0.
    path[chars - 1] = 0;
}

const wchar_t* OwnName() {
    const wchar_t* name = GuildCliGetPlayerName();
    return name ? name : L"";
}

// Appends party members, then friends, then guild members, without clearing the list or removing
// duplicates: a friend who is also in the guild appears twice. The player is left out by id in the
// party but by name in the other two, so own must not be null.
void CollectNames(std::vector<std::wstring>* names, const wchar_t* own) {
    const uint32_t self = MissionCliGetPlayerId();
    const uint32_t count = PartyCliGetPlayerCount(0);
    for (uint32_t i = 0; i < count; ++i) {
        const PartyPlayer* member = PartyCliGetPlayer(0, i);
        ASSERT_TEXT(member, "member");
        if (!(member->flags & 1) || member->playerId == self)
            continue;
        const wchar_t* chatName = CharCliPlayerGetChatName(member->playerId);
        if (!chatName)
            continue;
        wchar_t cut[CHAT_NAME_CHARS + 1];
        ChatExtractName(cut, chatName, CHAT_NAME_CHARS + 1);
        names->emplace_back(cut);
    }
    uint32_t cursor = 0;
    while (const FriendRecord* record = FriendNext(&cursor))
        if (record->status != 0 && wcscmp(record->characterName, own))
            names->emplace_back(record->characterName);
    // Friends and guild share the cursor, so it has to go back to 0 or the guild walk would begin
    // where the friends ended.
    cursor = 0;
    while (const GuildMember* member = GuildCliNextMember(&cursor))
        if (member->status != 0 && wcscmp(member->name, own))
            names->emplace_back(member->name);
}

// Cancels before starting, for the same callback and param; in the reverse order the cancel would
// apply to the new request.
void Decode(const CodedString* text, TextResultFunc result, void* param) {
    TextDecodeCancel(result, param);
    TextDecode(text, result, param);
}

void CommServicesRegister(void (*handler)(const EventHdr*, const void*)) {
    EventRegisterHandler(EVENT_MESSAGE, handler, 0);
}

void Unregister(void (*handler)(const EventHdr*, const void*)) {
    EventUnregisterHandler(EVENT_MESSAGE, handler);
}

// The entries are matched to the members of CommServices by position alone. Neighbours can share a
// signature, as IsPartyMember and the last two entries show, so a swapped pair may still compile.
const CommServices s_default = {
    SendGame,
    GcApiSendClientText,
    Broadcast,
    CharCliPlayerGetName,
    PrefGetFlag,
    PrefGetChatFilterLevel,
    BuiltinFilter,
    IsPartyMember,
    FriendCategory,
    TradeCliIsPartner,
    PlaySound,
    Login,
    FriendRecordName,
    TimeGetCurrentMs,
    TimeGetCurrentFileTime,
    InGetUserDataPath,
    FileWriteTime,
    InitState,
    ArchiveListPath,
    OwnName,
    CollectNames,
    Decode,
    CommServicesRegister,
    Unregister,
};

}  // namespace

const CommServices* ICommDefaultServices() {
    return &s_default;
}
