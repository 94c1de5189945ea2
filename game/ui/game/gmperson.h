// Person notifications: what the friends list and the guild roster report
// about a character, gathered for two seconds per character and type before
// the report is dispatched.
#pragma once

#include <cstdint>

enum : uint32_t {
    NOTIFICATION_TYPES = 2,
};

// The game UI's context makes and ends the notification list.
void PersonContextCreate();
void PersonContextDestroy();
bool PersonContextExists();
// Removes every pending notification.
void PersonContextReset();

// The friend name (type 0 resp. type 1 notification) or guild-member name
// of the character, whose notification is made when none is pending. Both
// names must be non-null; an empty character name is ignored with a log
// line.
void PersonSetFriendName(const wchar_t* friendName, const wchar_t* characterName);
void PersonSetFriendName1(const wchar_t* friendName, const wchar_t* characterName);
void PersonSetGuildMemberName(const wchar_t* guildMemberName, const wchar_t* characterName);
void PersonSetGuildMemberName1(const wchar_t* guildMemberName, const wchar_t* characterName);

// Counts the pending notifications down by the elapsed seconds and
// dispatches those that are due.
void PersonTick(float elapsedSeconds);
