/*
 * Gathers reports about a character into pending notifications and drops each one once its delay
 * has run out. A setter finds or makes the entry for its type and character name and fills in one
 * of two names, so several reports about one character meet in a single entry. PersonTick counts
 * the delays down, and PersonCount and PersonGet let a caller look at what is waiting. The context
 * has to be created before any setter runs.
 */
#include "game/ui/game/gmperson.h"

#include <string>

#include "base/os/oserr.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "game/ui/game/gmperson_int.h"

namespace {

// The time in which later reports can still join an entry. It runs from the first report and is
// not restarted by the others.
constexpr float PERSON_DISPATCH_DELAY_SECONDS = 2.0f;

// One entry per pair of type and character name; friendName and guildMemberName stay empty until a
// report supplies them.
struct PersonNotify {
    TLink<PersonNotify> link;
    uint32_t type = 0;
    float secondsUntilDispatch = PERSON_DISPATCH_DELAY_SECONDS;
    std::wstring characterName;
    std::wstring friendName;
    std::wstring guildMemberName;
};

struct PersonContext {
    TList<PersonNotify> nodes;
};

PersonContext* s_personContext;
// Outside the context, so neither a reset nor a destroy sets it back; compare it with an earlier
// reading.
uint32_t s_personDispatched;

void PersonRemoveAll() {
    // The loop ends because each delete takes the head out of the list.
    while (PersonNotify* node = s_personContext->nodes.Head())
        delete node;  // the link's destructor unlinks it
}

// Names are compared without regard to case, so "Anna" and "ANNA" share an entry, which keeps the
// spelling of the first report. The same name under another type gets an entry of its own.
PersonNotify* PersonGetOrAdd(uint32_t type, const wchar_t* characterName) {
    ASSERT_TEXT(type < NOTIFICATION_TYPES, "type < NOTIFICATION_TYPES");
    ASSERT_TEXT(s_personContext, "s_context");
    for (PersonNotify* node = s_personContext->nodes.Head(); node; node = s_personContext->nodes.Next(node))
        if (node->type == type && !StrCmpI(node->characterName.c_str(), characterName))
            return node;
    PersonNotify* node = new PersonNotify;
    node->type = type;
    node->characterName = characterName;
    s_personContext->nodes.Link(node, LIST_LINK_BEFORE, nullptr);
    return node;
}

// A report names the character it is about; one without a name says nothing.
bool PersonNameGiven(const wchar_t* characterName) {
    if (*characterName)
        return true;
    LogMsgA(LOG_WARNING, "Person: a report without a character name is ignored");
    return false;
}

// A second report replaces the friend name and leaves the guild member name and the running delay
// as they are.
void PersonSetFriendOf(uint32_t type, const wchar_t* friendName, const wchar_t* characterName) {
    ASSERT_TEXT(friendName, "friendName");
    ASSERT_TEXT(characterName, "characterName");
    if (PersonNameGiven(characterName))
        PersonGetOrAdd(type, characterName)->friendName = friendName;
}

void PersonSetGuildMemberOf(uint32_t type, const wchar_t* guildMemberName, const wchar_t* characterName) {
    ASSERT_TEXT(guildMemberName, "guildMemberName");
    ASSERT_TEXT(characterName, "characterName");
    if (PersonNameGiven(characterName))
        PersonGetOrAdd(type, characterName)->guildMemberName = guildMemberName;
}

// A due notification is removed unseen: the names are gathered so that a
// notice could be composed from them, but none is shown.
void PersonDispatch(const PersonNotify& node) {
    ASSERT_TEXT(node.type < NOTIFICATION_TYPES, "type < NOTIFICATION_TYPES");
    ASSERT_TEXT(node.secondsUntilDispatch <= 0, "secondsUntilDispatch <= 0");
    ASSERT_TEXT(!node.characterName.empty(), "characterName");
    ++s_personDispatched;
}

}  // namespace

void PersonContextCreate() {
    ASSERT_TEXT(!s_personContext, "!s_context");
    s_personContext = new PersonContext;
    // The list finds the link inside a node by this offset, so it has to be set before the first
    // node is linked.
    s_personContext->nodes.SetLinkOffset(LIST_LINK_OFFSET(PersonNotify, link));
}

void PersonContextDestroy() {
    ASSERT_TEXT(s_personContext, "s_context");
    PersonRemoveAll();
    delete s_personContext;
    s_personContext = nullptr;
}

bool PersonContextExists() {
    return s_personContext != nullptr;
}

// Drops what is pending without counting it as dispatched, and keeps the context ready for new
// reports.
void PersonContextReset() {
    ASSERT_TEXT(s_personContext, "s_context");
    PersonRemoveAll();
}

void PersonSetFriendName(const wchar_t* friendName, const wchar_t* characterName) {
    // The type is the sole difference between the paired setters: 0 here, 1 in the variant below,
    // and likewise for the guild member names.
    PersonSetFriendOf(0, friendName, characterName);
}

void PersonSetFriendName1(const wchar_t* friendName, const wchar_t* characterName) {
    PersonSetFriendOf(1, friendName, characterName);
}

void PersonSetGuildMemberName(const wchar_t* guildMemberName, const wchar_t* characterName) {
    PersonSetGuildMemberOf(0, guildMemberName, characterName);
}

void PersonSetGuildMemberName1(const wchar_t* guildMemberName, const wchar_t* characterName) {
    PersonSetGuildMemberOf(1, guildMemberName, characterName);
}

// May be called without a context and then does nothing. With ticks of 0.5 seconds a new entry
// goes on the fourth, when its 2.0 reaches 0.
void PersonTick(float elapsedSeconds) {
    if (!s_personContext)
        return;
    PersonNotify* node = s_personContext->nodes.Head();
    while (node) {
        // Fetched before the node can be deleted, since its link goes with it.
        PersonNotify* next = s_personContext->nodes.Next(node);
        node->secondsUntilDispatch -= elapsedSeconds;
        if (node->secondsUntilDispatch <= 0) {
            PersonDispatch(*node);
            delete node;
        }
        node = next;
    }
}

uint32_t PersonCount() {
    uint32_t count = 0;
    if (s_personContext)
        for (PersonNotify* node = s_personContext->nodes.Head(); node; node = s_personContext->nodes.Next(node))
            ++count;
    return count;
}

bool PersonGet(uint32_t index, PersonNotifyView* view) {
    if (!s_personContext)
        return false;
    for (PersonNotify* node = s_personContext->nodes.Head(); node; node = s_personContext->nodes.Next(node)) {
        // Counts down while walking: index 2 skips two nodes and stops at the third. An index past
        // the end gives false and leaves the view untouched.
        if (index--)
            continue;
        *view = {node->type, node->secondsUntilDispatch, node->characterName, node->friendName,
                 node->guildMemberName};
        return true;
    }
    return false;
}

uint32_t PersonDispatchedCount() {
    return s_personDispatched;
}
