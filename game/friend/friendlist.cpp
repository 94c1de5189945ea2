// The friend table: records by id (slot 0 empty, freed ids reused most
// recent first), counts per category, and lookups by friend name, character
// name and user GUID; the requests and the handler of the auth server's
// answers and notices.
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/hooktable.h"
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "game/friend/friendcli_int.h"

namespace {

using Key = std::wstring;

// Owns each record through array, while the three maps hold plain pointers to the same records.
// Every live record has an entry in byFriend and byCharacter, keyed by its current names, and one
// in byGuid only while its GUID is non-zero. A name or GUID must therefore never be written
// without moving the map entry as well.
struct Table {
    std::vector<std::unique_ptr<FriendRecord>> array = std::vector<std::unique_ptr<FriendRecord>>(1);
    std::vector<uint32_t> freeIds;
    uint32_t categoryCount[FRIEND_CATEGORIES] = {};
    std::unordered_multimap<Key, FriendRecord*> byCharacter;
    std::unordered_multimap<Key, FriendRecord*> byFriend;
    std::unordered_multimap<std::string, FriendRecord*> byGuid;
    uint32_t ownStatus = FRIEND_STATUS_NONE;
    bool started = false;

    ~Table();
};

Table s_table;

// Filled from the defaults on first use, or by FriendListSetTestHooks, which sets the flag itself
// so that Services() does not overwrite the hooks.
FriendListServices s_services;
bool s_servicesSet = false;

const FriendListServices& Services() {
    if (!s_servicesSet) {
        s_services = *IFriendListDefaultServices();
        s_servicesSet = true;
    }
    return s_services;
}

void Post(uint32_t msg, void* param) {
    Services().broadcast(msg, param);
}

// An all-zero GUID stands for "not known": such a record is kept out of byGuid.
bool IsZero(const uint8_t guid[FRIEND_GUID_BYTES]) {
    for (unsigned i = 0; i < FRIEND_GUID_BYTES; ++i)
        if (guid[i])
            return false;
    return true;
}

std::string GuidKey(const uint8_t guid[FRIEND_GUID_BYTES]) {
    // The explicit length matters, because a GUID may contain zero bytes and a plain C-string
    // conversion would stop at the first.
    return std::string(reinterpret_cast<const char*>(guid), FRIEND_GUID_BYTES);
}

Key NameKey(const wchar_t* name) {
    // Stops at the terminator or after FRIEND_NAME_CHARS characters, so a full field without
    // terminator is not read past its end.
    size_t n = 0;
    while (n < FRIEND_NAME_CHARS && name[n])
        ++n;
    return Key(name, n);
}

// Cuts at FRIEND_NAME_CHARS - 1 characters and zeroes the rest, so the result is terminated and
// leaves no old characters behind. A null source gives an empty name.
void CopyName(wchar_t* to, const wchar_t* from) {
    size_t i = 0;
    for (; from && from[i] && i + 1 < FRIEND_NAME_CHARS; ++i)
        to[i] = from[i];
    for (; i < FRIEND_NAME_CHARS; ++i)
        to[i] = 0;
}

// Several records may share a key, so the entry is picked by record pointer rather than by erasing
// the key. The caller must pass the key the record was filed under, which means calling this
// before the field changes.
template <class Map>
void Unlink(Map* map, const typename Map::key_type& key, FriendRecord* record) {
    auto range = map->equal_range(key);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == record) {
            map->erase(it);
            return;
        }
    }
}

// Returns one match, in no defined order if several records share the key, or null if there is
// none.
template <class Map>
FriendRecord* Find(const Map& map, const typename Map::key_type& key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

// An empty or null name means the sender has none to report, so the known name stays. Otherwise
// the record is unlinked under the old name, changed, and filed under the new one, in that order.
void SetCharacterName(FriendRecord* record, const wchar_t* name) {
    if (!name || !*name || NameKey(record->characterName) == NameKey(name))
        return;
    Unlink(&s_table.byCharacter, NameKey(record->characterName), record);
    CopyName(record->characterName, name);
    s_table.byCharacter.emplace(NameKey(record->characterName), record);
}

void SetFriendName(FriendRecord* record, const wchar_t* name) {
    if (NameKey(record->friendName) == NameKey(name))
        return;
    Unlink(&s_table.byFriend, NameKey(record->friendName), record);
    CopyName(record->friendName, name);
    s_table.byFriend.emplace(NameKey(record->friendName), record);
}

void SetGuid(FriendRecord* record, const uint8_t guid[FRIEND_GUID_BYTES]) {
    // Callers test for a zero GUID first, since a zero one must not enter byGuid.
    ASSERT_TEXT(!IsZero(guid), "!guid.IsZero()");
    if (!memcmp(record->guid, guid, FRIEND_GUID_BYTES))
        return;
    if (!IsZero(record->guid))
        Unlink(&s_table.byGuid, GuidKey(record->guid), record);
    memcpy(record->guid, guid, FRIEND_GUID_BYTES);
    s_table.byGuid.emplace(GuidKey(guid), record);
}

// Takes the record out of the count and the maps, then frees it without posting anything. The maps
// are searched by the record's own names and GUID, so the reset has to come last; afterwards the
// pointer is dead.
void Remove(FriendRecord* record) {
    const uint32_t id = record->id;
    ASSERT_TEXT(record->category < FRIEND_CATEGORIES, "category < FRIEND_CATEGORIES");
    --s_table.categoryCount[record->category];
    Unlink(&s_table.byCharacter, NameKey(record->characterName), record);
    Unlink(&s_table.byFriend, NameKey(record->friendName), record);
    if (!IsZero(record->guid))
        Unlink(&s_table.byGuid, GuidKey(record->guid), record);
    s_table.freeIds.push_back(id);
    s_table.array[id].reset();
}

// The message carries the id, copied beforehand because the record no longer exists when the
// broadcast runs.
void RemovePosting(FriendRecord* record) {
    uint32_t id = record->id;
    Remove(record);
    Post(FRIEND_MSG_REMOVED, &id);
}

// Creates and files a record but leaves posting to the caller. Both callers look the friend name
// up first; a record still found under that name here is dropped without a message.
FriendRecord* Add(uint32_t category, uint32_t status, const uint8_t guid[FRIEND_GUID_BYTES],
                  const wchar_t* friendName, const wchar_t* characterName) {
    ASSERT_TEXT(category < FRIEND_CATEGORIES, "category < FRIEND_CATEGORIES");
    if (FriendRecord* existing = Find(s_table.byFriend, NameKey(friendName)))
        Remove(existing);
    auto record = std::make_unique<FriendRecord>();
    memset(record.get(), 0, sizeof(FriendRecord));
    record->category = category;
    record->status = status;
    CopyName(record->friendName, friendName);
    // Falls back to the friend name, so a missing character name is not filed as an empty key.
    CopyName(record->characterName, characterName && *characterName ? characterName : friendName);
    uint32_t id;
    // Takes the last freed id, so ids stay dense. With records 1, 2 and 3, removing 1 and then 3
    // gives the next two additions ids 3 and 1.
    if (!s_table.freeIds.empty()) {
        id = s_table.freeIds.back();
        s_table.freeIds.pop_back();
    } else {
        id = (uint32_t)s_table.array.size();
        s_table.array.emplace_back();
    }
    record->id = id;
    // The raw pointer stays good after the move, and when array grows, because only the owning
    // pointers move and not the record.
    FriendRecord* r = record.get();
    s_table.array[id] = std::move(record);
    ++s_table.categoryCount[category];
    s_table.byFriend.emplace(NameKey(r->friendName), r);
    s_table.byCharacter.emplace(NameKey(r->characterName), r);
    if (guid && !IsZero(guid)) {
        memcpy(r->guid, guid, FRIEND_GUID_BYTES);
        s_table.byGuid.emplace(GuidKey(guid), r);
    }
    return r;
}

uint32_t Count() {
    // Leaves out slot 0 and the freed slots: 4 slots with 1 free id make 2 records.
    return (uint32_t)(s_table.array.size() - 1 - s_table.freeIds.size());
}

// Drains byFriend, which reaches every record because each has an entry there. The slots are kept
// and their ids go to freeIds, and no removal messages are posted.
void Clear() {
    while (!s_table.byFriend.empty())
        Remove(s_table.byFriend.begin()->second);
    s_table.ownStatus = FRIEND_STATUS_NONE;
}

// Clear works on s_table, the one instance, whose members are still alive while this body runs.
// The checks then confirm that slots, maps and counts agree that nothing is left.
Table::~Table() {
    Clear();
    ASSERT_TEXT(array.size() == 1 + freeIds.size(), "m_array.Count() == (1 + m_freeId.Count())");
    ASSERT_TEXT(byCharacter.empty(), "!m_characterTable.Head()");
    ASSERT_TEXT(byFriend.empty(), "!m_friendTable.Head()");
    ASSERT_TEXT(byGuid.empty(), "!m_friendUserGuidTable.Head()");
    for (unsigned index = 0; index < FRIEND_CATEGORIES; ++index)
        ASSERT_TEXT(!categoryCount[index], "!m_categoryCount[index]");
}

// Local categories and out-of-range values are all sent as 3, while 0 to 2 go through unchanged.
uint32_t ServerCategory(uint32_t category) {
    return category > FRIEND_CATEGORY_SERVER_LAST ? 3 : category;
}

// Reads an event record's fields; a record too short for them is refused.
class Reader {
public:
    Reader(const void* data, uint32_t bytes)
        : m_at(static_cast<const uint8_t*>(data)), m_left(bytes) {}
    // The read methods do not check the length themselves, so the caller must ask once for the
    // whole record before the first read.
    bool Need(uint32_t bytes) const { return m_left >= bytes; }
    uint32_t U32() {
        uint32_t value;
        memcpy(&value, m_at, 4);
        Skip(4);
        return value;
    }
    void Guid(uint8_t out[FRIEND_GUID_BYTES]) {
        memcpy(out, m_at, FRIEND_GUID_BYTES);
        Skip(FRIEND_GUID_BYTES);
    }
    // A 20-character name field, cut at its last character and with
    // control characters (which the UI would read as format words) replaced.
    void Name(wchar_t out[FRIEND_NAME_CHARS]) {
        for (unsigned i = 0; i < FRIEND_NAME_CHARS; ++i) {
            uint16_t c;
            // Read as 16-bit units by memcpy, since the payload may be unaligned and wchar_t is
            // wider on some platforms. Zero is kept because it ends the name.
            memcpy(&c, m_at + 2 * i, 2);
            out[i] = (wchar_t)(c && c < 10 ? 0xFFFD : c);
        }
        out[FRIEND_NAME_CHARS - 1] = 0;
        Skip(2 * FRIEND_NAME_CHARS);
    }

private:
    void Skip(uint32_t bytes) {
        m_at += bytes;
        m_left -= bytes;
    }
    const uint8_t* m_at;
    uint32_t m_left;
};

constexpr uint32_t NAME_BYTES = 2 * FRIEND_NAME_CHARS;

void Refuse(uint32_t code, const char* rule) {
    LogMsgA(LOG_WARNING, "Friend list: event %u ignored: %s", code, rule);
}

// Handles the answer to an add or category change. The friend name decides the path: a known
// friend is updated, moved or removed, and an unknown one is added if the category, name and table
// size allow it.
void OnResult(Reader& in) {
    const uint32_t error = in.U32();
    const uint32_t category = in.U32();
    uint8_t guid[FRIEND_GUID_BYTES];
    in.Guid(guid);
    wchar_t character[FRIEND_NAME_CHARS];
    wchar_t name[FRIEND_NAME_CHARS];
    in.Name(character);
    in.Name(name);
    if (error) {
        Post(FRIEND_MSG_FAILED, nullptr);
        return;
    }
    if (FriendRecord* record = Find(s_table.byFriend, NameKey(name))) {
        SetCharacterName(record, character);
        if (!IsZero(guid))
            SetGuid(record, guid);
        if (category == FRIEND_CATEGORY_NONE) {
            RemovePosting(record);
            return;
        }
        // Taken before the category is overwritten, so receivers can compare old and new: a move
        // from 2 to 1 posts 2 here while the record already says 1. The message lives on the stack
        // and is valid only during the broadcast.
        FriendChangeMsg msg = {record, record->category, record->status};
        // Any other category leaves the record where it is, but the change is still posted because
        // the names or GUID may have been updated above.
        if (category == 1 || category == 2) {
            --s_table.categoryCount[record->category];
            record->category = category;
            ++s_table.categoryCount[category];
        }
        Post(FRIEND_MSG_CHANGED, &msg);
        return;
    }
    if (category == FRIEND_CATEGORY_NONE)
        return;
    // The value is unsigned, so 0xFFFFFFFF is refused here as well, before it can index
    // categoryCount.
    if (category > FRIEND_CATEGORY_SERVER_LAST) {
        Refuse(38, "category of a new friend not 1 or 2");
        return;
    }
    if (!name[0]) {
        Refuse(38, "empty friend name");
        return;
    }
    if (Count() >= FRIEND_LIST_MAX) {
        Refuse(38, "friend list full");
        return;
    }
    FriendRecord* record = Add(category, FRIEND_STATUS_NONE, guid, name, character);
    Post(FRIEND_MSG_ADDED, record);
}

// Finds the friend by GUID, because the record carries only the new name. FRIEND_MSG_RENAMED is
// posted in every case, with the error code, and after FRIEND_MSG_CHANGED when a record was
// renamed.
void OnRenamed(Reader& in) {
    const uint32_t error = in.U32();
    uint8_t guid[FRIEND_GUID_BYTES];
    in.Guid(guid);
    wchar_t name[FRIEND_NAME_CHARS];
    in.Name(name);
    if (!error && name[0]) {
        if (FriendRecord* record = IsZero(guid) ? nullptr : Find(s_table.byGuid, GuidKey(guid))) {
            FriendChangeMsg msg = {record, record->category, record->status};
            SetFriendName(record, name);
            Post(FRIEND_MSG_CHANGED, &msg);
        }
    }
    FriendRenameMsg msg = {name, error};
    Post(FRIEND_MSG_RENAMED, &msg);
}

void OnOnline(Reader& in) {
    wchar_t name[FRIEND_NAME_CHARS];
    in.Name(name);
    const uint32_t value = in.U32();
    FriendRecord* record = Find(s_table.byFriend, NameKey(name));
    if (!record)
        return;
    FriendChangeMsg msg = {record, record->category, record->status};
    record->value = value;
    Post(FRIEND_MSG_CHANGED, &msg);
}

void OnNotice(Reader& in) {
    uint8_t guid[FRIEND_GUID_BYTES];
    in.Guid(guid);
    wchar_t name[FRIEND_NAME_CHARS];
    wchar_t character[FRIEND_NAME_CHARS];
    // The friend name comes before the character name here, the reverse of the order in OnResult.
    in.Name(name);
    in.Name(character);
    const uint32_t status = in.U32();
    FriendRecord* record = Find(s_table.byFriend, NameKey(name));
    if (!record)
        return;
    FriendChangeMsg msg = {record, record->category, record->status};
    // An out-of-range status from the server is stored as FRIEND_STATUS_NONE, so readers of the
    // record see no unknown number.
    record->status = status < FRIEND_STATUSES ? status : FRIEND_STATUS_NONE;
    SetCharacterName(record, character);
    if (!IsZero(guid))
        SetGuid(record, guid);
    Post(FRIEND_MSG_CHANGED, &msg);
}

}  // namespace

// ---------------------------------------------------------------------------
// Services.

void FriendListSetTestHooks(const FriendListServices* hooks) {
    // Starts from the defaults each time, so slots set by an earlier call do not linger under the
    // new hooks.
    s_services = *IFriendListDefaultServices();
    s_servicesSet = true;
    if (!hooks)
        return;
    HookTableOverlay(&s_services, *hooks);
}

// ---------------------------------------------------------------------------
// Events.

void IFriendListOnRecord(uint32_t code, const void* payload, uint32_t bytes) {
    // Each case checks the full size before its handler reads. With 16-byte GUIDs and 40-byte
    // names, code 38 needs 8 + 16 + 80 = 104 bytes. Longer records are accepted and the extra
    // bytes ignored.
    Reader in(payload, bytes);
    switch (code) {
    case 38:
        if (!in.Need(8 + FRIEND_GUID_BYTES + 2 * NAME_BYTES))
            return Refuse(code, "record too short");
        return OnResult(in);
    case 39:
        if (!in.Need(4 + FRIEND_GUID_BYTES + NAME_BYTES))
            return Refuse(code, "record too short");
        return OnRenamed(in);
    case 40:
        if (!in.Need(NAME_BYTES + 4))
            return Refuse(code, "record too short");
        return OnOnline(in);
    case 44:
        if (!in.Need(FRIEND_GUID_BYTES + 2 * NAME_BYTES + 4))
            return Refuse(code, "record too short");
        return OnNotice(in);
    default:
        return;
    }
}

void IFriendListEventProc(const EventHdr* hdr, const void* data) {
    if (!s_table.started || hdr->bytes < sizeof(EventMessageHead))
        return;
    EventMessageHead head;
    memcpy(&head, data, sizeof(head));
    // Cannot wrap, because events shorter than the head were turned away above. The smaller of the
    // claimed and delivered sizes is used: a head claiming 100000 bytes with 8 behind it yields 8.
    const uint32_t room = hdr->bytes - (uint32_t)sizeof(head);
    IFriendListOnRecord(head.code, static_cast<const uint8_t*>(data) + sizeof(head),
                        head.bytes < room ? head.bytes : room);
}

// ---------------------------------------------------------------------------
// The list.

void FriendListStart() {
    // Starting again while started empties the list but does not register the handler a second
    // time.
    Clear();
    if (!s_table.started)
        Services().registerHandler(IFriendListEventProc);
    s_table.started = true;
}

void FriendListStop() {
    // Goes first so the auth server is told while the list is still running; Clear then resets the
    // stored status to FRIEND_STATUS_NONE.
    FriendSetStatus(FRIEND_STATUS_OFFLINE);
    if (s_table.started)
        Services().unregisterHandler(IFriendListEventProc);
    s_table.started = false;
    Clear();
}

bool FriendListIsStarted() {
    return s_table.started;
}

void FriendListClear() {
    Clear();
}

// Server categories and out-of-range ones only send a request and return null; the record appears
// once event 38 answers. Local categories create the record at once, or return the one already
// under that name with its category unchanged.
const FriendRecord* FriendAdd(const wchar_t* characterName, const wchar_t* friendName,
                              uint32_t category) {
    ASSERT_TEXT(characterName && *characterName, "characterName && *characterName");
    ASSERT_TEXT(friendName && *friendName, "friendName && *friendName");
    if (category <= FRIEND_CATEGORY_SERVER_LAST || category >= FRIEND_CATEGORIES) {
        Services().authAdd(characterName, friendName, ServerCategory(category));
        return nullptr;
    }
    if (FriendRecord* existing = Find(s_table.byFriend, NameKey(friendName)))
        return existing;
    static const uint8_t ZERO[FRIEND_GUID_BYTES] = {};
    FriendRecord* record = Add(category, FRIEND_STATUS_ONLINE, ZERO, friendName, characterName);
    Post(FRIEND_MSG_ADDED, record);
    return record;
}

// A local record goes at once. A server friend stays listed until the server answers with
// FRIEND_CATEGORY_NONE, which OnResult turns into the removal.
void FriendRemove(uint32_t friendId) {
    FriendRecord* record = const_cast<FriendRecord*>(FriendGet(friendId));
    if (record->category > FRIEND_CATEGORY_SERVER_LAST)
        RemovePosting(record);
    else
        Services().authSetCategory(record->guid, record->friendName, FRIEND_CATEGORY_NONE);
}

void FriendSetCategory(uint32_t friendId, uint32_t category) {
    FriendRecord* record = const_cast<FriendRecord*>(FriendGet(friendId));
    if (category == FRIEND_CATEGORY_IGNORED)
        record->value = 0;
    if (record->category > FRIEND_CATEGORY_SERVER_LAST) {
        // The request reads its names from the record, so it must be sent before the record is
        // removed.
        Services().authAdd(record->characterName, record->friendName, ServerCategory(category));
        RemovePosting(record);
    } else {
        Services().authSetCategory(record->guid, record->friendName, ServerCategory(category));
    }
}

void FriendRename(uint32_t friendId, const wchar_t* newName) {
    const FriendRecord* record = FriendGet(friendId);
    // Only friends in server categories 1 and 2 can be renamed; for others the call does nothing.
    if (record->category != 1 && record->category != 2)
        return;
    wchar_t name[FRIEND_NAME_CHARS];
    CopyName(name, newName);
    Services().authRename(record->guid, name);
}

void FriendSetStatus(uint32_t status) {
    ASSERT_TEXT(status < FRIEND_STATUSES, "status < FRIEND_STATUSES");
    // Stored even when not connected, so FriendGetStatus reports the chosen status either way.
    s_table.ownStatus = status;
    if (Services().authConnected())
        Services().authSetStatus(status);
}

uint32_t FriendGetStatus() {
    return s_table.ownStatus;
}

// The id must belong to a live record: slot 0 and freed slots fail the second check. The pointer
// lasts until that record is removed.
const FriendRecord* FriendGet(uint32_t friendId) {
    ASSERT_TEXT(friendId < s_table.array.size(), "friendId < m_array.Count()");
    const FriendRecord* data = s_table.array[friendId].get();
    ASSERT_TEXT(data, "data");
    return data;
}

// Walks ids in ascending order, starting from a cursor of 0 and skipping freed slots. The cursor
// is an id and slots are not shrunk, so removing the current record does not upset the walk.
const FriendRecord* FriendNext(uint32_t* cursor) {
    for (uint32_t id = *cursor + 1; id < s_table.array.size(); ++id) {
        if (s_table.array[id]) {
            *cursor = id;
            return s_table.array[id].get();
        }
    }
    *cursor = (uint32_t)s_table.array.size();
    return nullptr;
}

const FriendRecord* FriendFindByName(const wchar_t* friendName) {
    return friendName ? Find(s_table.byFriend, NameKey(friendName)) : nullptr;
}

const FriendRecord* FriendFindByCharacter(const wchar_t* characterName) {
    return characterName ? Find(s_table.byCharacter, NameKey(characterName)) : nullptr;
}

const FriendRecord* FriendFindByGuid(const uint8_t guid[FRIEND_GUID_BYTES]) {
    return guid ? Find(s_table.byGuid, GuidKey(guid)) : nullptr;
}

uint32_t FriendGetCategoryCount(uint32_t category) {
    ASSERT_TEXT(category < FRIEND_CATEGORIES, "category < FRIEND_CATEGORIES");
    return s_table.categoryCount[category];
}

bool FriendIsIgnored(const wchar_t* characterName) {
    if (!characterName)
        return false;
    // Several friends may share a character name, so all matches are checked; Find would look at
    // just one of them.
    auto range = s_table.byCharacter.equal_range(NameKey(characterName));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->category == FRIEND_CATEGORY_IGNORED)
            return true;
    return false;
}
