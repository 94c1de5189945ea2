// The friend list: the player's list of other players, each in one of five
// categories with an online status, and the player's own status. Requests go
// to the auth server as auth-layer transactions; its answers and notices
// arrive as engine event 35 records, handled while the list is started.
// Categories 3 and 4 live only on the client. Game thread only.
#pragma once

#include <cstdint>

enum : uint32_t {
    FRIEND_CATEGORY_NONE = 0,  // a request to move a friend here removes it
    FRIEND_CATEGORY_IGNORED = 2,  // the character's chat is dropped
    FRIEND_CATEGORY_SERVER_LAST = 2,  // 1 and 2 are kept by the server, 3 and 4 locally
    FRIEND_CATEGORIES = 5,
};

enum : uint32_t {
    FRIEND_STATUS_OFFLINE = 0,
    FRIEND_STATUS_ONLINE = 1,
    FRIEND_STATUSES = 4,
    FRIEND_STATUS_NONE = 4,  // own status after a clear; a friend's status out of range
};

constexpr unsigned FRIEND_NAME_CHARS = 20;
constexpr unsigned FRIEND_GUID_BYTES = 16;

// UI messages (payloads in order).
enum : uint32_t {
    FRIEND_MSG_ADDED = 0x10000085,    // {const FriendRecord*}
    FRIEND_MSG_FAILED = 0x10000086,   // none: an add or category change failed
    FRIEND_MSG_REMOVED = 0x10000087,  // {uint32_t id}
    FRIEND_MSG_RENAMED = 0x10000088,  // FriendRenameMsg
    FRIEND_MSG_CHANGED = 0x10000089,  // FriendChangeMsg
};

struct FriendRecord {
    uint32_t category;
    uint32_t status;
    uint8_t guid[FRIEND_GUID_BYTES];
    wchar_t friendName[FRIEND_NAME_CHARS];
    wchar_t characterName[FRIEND_NAME_CHARS];
    uint32_t id;
    uint32_t value;  // value of the online notice
};

struct FriendChangeMsg {
    const FriendRecord* record;
    uint32_t categoryBefore;
    uint32_t statusBefore;
};

struct FriendRenameMsg {
    const wchar_t* name;
    uint32_t error;
};

// Clears the table and handles event 35 from now on (the game UI's start).
void FriendListStart();
// Own status 0 (sent to the auth server), stops handling events, clears the
// table (own status 4).
void FriendListStop();
// Removes every friend and sets own status 4 (a new login).
void FriendListClear();

// Both names non-empty (asserted). Categories 0-2 ask the auth server;
// categories 3 and 4 return the friend of that name when there is one, else
// add a local record. A category above 4 is asked for as 3. Returns the
// local record, else null.
const FriendRecord* FriendAdd(const wchar_t* characterName, const wchar_t* friendName,
                              uint32_t category);
void FriendRemove(uint32_t friendId);
void FriendSetCategory(uint32_t friendId, uint32_t category);
// Categories 1 and 2 only; a local friend is not renamed.
void FriendRename(uint32_t friendId, const wchar_t* newName);
// status below FRIEND_STATUSES (asserted).
void FriendSetStatus(uint32_t status);
uint32_t FriendGetStatus();

// friendId must name a friend (asserted).
const FriendRecord* FriendGet(uint32_t friendId);
// Next record after *cursor (start with 0), null at the end.
const FriendRecord* FriendNext(uint32_t* cursor);
const FriendRecord* FriendFindByName(const wchar_t* friendName);
const FriendRecord* FriendFindByCharacter(const wchar_t* characterName);
const FriendRecord* FriendFindByGuid(const uint8_t guid[FRIEND_GUID_BYTES]);
uint32_t FriendGetCategoryCount(uint32_t category);
// True when a friend with that character name has category 2.
bool FriendIsIgnored(const wchar_t* characterName);

// Whether the event handler is registered.
bool FriendListIsStarted();
