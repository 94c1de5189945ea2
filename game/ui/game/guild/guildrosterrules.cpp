// The roster's rules: how a member record reads, the order of categories and
// rows, the state column, the member menu and its actions, the category
// titles, status lines and invite editors, and the member tip's lines.
#include <cwchar>

#include "base/os/osclock.h"
#include "game/const/consttime.h"
#include "game/guild/guildcli_int.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"

namespace {

// Fallback text for an online state outside the state table and for a category whose rank has no
// heading.
constexpr uint32_t ROSTER_TEXT_EMPTY = 100298;
constexpr uint32_t ROSTER_RULES_COLOUR_NAME = 0xFFFFEAB8;
constexpr uint32_t ROSTER_RULES_COLOUR_GREY = 0xFFA0A0A0;

// Texts of the member menu and the confirmations.
enum : uint32_t {
    GUILD_TEXT_MENU_CHAT = 443,
    GUILD_TEXT_MENU_REMOVE_GUEST = 548,
    GUILD_TEXT_MENU_PROMOTE = 568,
    GUILD_TEXT_MENU_CANCEL_INVITE = 563,
    GUILD_TEXT_MENU_KICK = 562,
    GUILD_TEXT_MENU_DEMOTE = 561,
    GUILD_TEXT_MENU_MAKE_LEADER = 560,
    GUILD_TEXT_MENU_LEADER_LEAVE = 567,
    GUILD_TEXT_MENU_LEADER_STAYS = 641,
    GUILD_TEXT_MENU_ALLIANCE_STAYS = 1852,
    GUILD_TEXT_MENU_LEAVE = 564,
};
// Menu sections: a separator goes between entries of different sections.
enum : uint32_t {
    GUILD_MENU_SECTION_CHAT = 0,
    GUILD_MENU_SECTION_GUEST = 1,
    GUILD_MENU_SECTION_RANK = 2,
    GUILD_MENU_SECTION_OWN = 3,
};

// Category titles and status lines.
enum : uint32_t {
    // Takes the coded heading and one number, the member total. GUILD_TEXT_COUNTED_ONLINE takes
    // the heading and two numbers, online first and the total second.
    ROSTER_TEXT_COUNTED = 33692,
    GUILD_TEXT_COUNTED_ONLINE = 35880,
    GUILD_TEXT_GUESTS_NO_RANK = 36693,
    GUILD_TEXT_GUESTS = 516,
    GUILD_TEXT_INVITED_NO_RANK = 36694,
    GUILD_TEXT_INVITED_LOW_LEVEL = 36695,
    GUILD_TEXT_INVITED = 515,
};

// Tip lines.
enum : uint32_t {
    GUILD_TEXT_TIP_NAME = 8,
    GUILD_TEXT_TIP_ACCOUNT = 559,
    GUILD_TEXT_TIP_INVITED_ON = 553,
    GUILD_TEXT_TIP_JOINED_ON = 554,
    GUILD_TEXT_TIP_INVITER = 555,
    GUILD_TEXT_TIP_SEEN = 38395,
    GUILD_TEXT_TIP_STATE = 557,
};

// Appends one entry, and drops it silently once the entry array is full, so count never passes the
// array's size. The order of calls is the order of entries in the menu.
void AddEntry(GuildMenu* menu, uint32_t section, uint32_t action, uint32_t text, bool named, bool enabled = true) {
    if (menu->count < sizeof(menu->entries) / sizeof(menu->entries[0]))
        menu->entries[menu->count++] = GuildMenuEntry{section, action, text, named, enabled};
}

// Zero and negative ranks both become 0. Without the clamp a negative rank would turn into a huge
// unsigned value and pass every "own > rank" test below.
uint32_t OwnRank() {
    const int32_t rank = GuildCliGetPlayerRank();
    return rank > 0 ? (uint32_t)rank : 0;
}

// A null on either side is unequal, even when both are null. The compare stops at a terminator or
// after chars characters, so a name that fills its whole field needs no terminator.
bool NamesEqual(const wchar_t* a, const wchar_t* b, size_t chars) {
    return a && b && wcsncmp(a, b, chars) == 0;
}

}  // namespace

const wchar_t* GuildMemberShownName(const GuildMember& member) {
    return member.displayName;
}

const wchar_t* GuildMemberInviter(const GuildMember& member) {
    return member.secondName;
}

// A day-and-minute value: the tip passes it through OsTimeFromDayMinute before formatting it as a
// date.
uint32_t GuildMemberDate(const GuildMember& member) {
    return member.memberValue;
}

// 0 is offline and any other value counts as online. The value also indexes the table in
// GuildMemberOnlineText.
uint32_t GuildMemberOnlineState(const GuildMember& member) {
    return member.status;
}

bool GuildMemberIsOnline(const GuildMember& member) {
    return member.status != 0;
}

// Minutes as they stood when the record arrived; 0 means no last-seen time is known.
// GuildMemberElapsed adds the time passed since arrival.
uint32_t GuildMemberLastSeenMinutes(const GuildMember& member) {
    return member.statusValue;
}

// Must come from the same millisecond clock as the nowMs given to GuildMemberElapsed, which
// subtracts one from the other.
uint32_t GuildMemberArrivalMs(const GuildMember& member) {
    return member.statusTime;
}

// An empty own name matches nobody; without that check it would equal any record whose shown name
// is empty.
bool GuildMemberIsPlayer(const GuildMember& member) {
    const wchar_t* own = GuildCliGetPlayerName();
    return own && own[0] && NamesEqual(GuildMemberShownName(member), own, GUILD_MEMBER_NAME_CHARS);
}

// Sort key of a category, lowest first. It is kept apart from the rank's numeric value, which the
// permission checks compare. An unknown rank goes last with 5.
uint32_t GuildMemberCategorySort(uint32_t rank) {
    switch (rank) {
    case GUILD_RANK_LEADER:
        return 0;
    case GUILD_RANK_OFFICER:
        return 1;
    case GUILD_RANK_MEMBER:
        return 2;
    case GUILD_RANK_GUEST:
        return 3;
    case GUILD_RANK_INVITED:
        return 4;
    default:
        return 5;
    }
}

// Indexed directly by rank value, so the table must stay in step with the rank constants. 0 means
// no heading, both for rank 0 and for a rank past the end.
uint32_t GuildMemberHeadingText(uint32_t rank) {
    static const uint32_t s_heading[] = {0, 35881, 36692, 36696, 36699, 36697};
    return rank < sizeof(s_heading) / sizeof(s_heading[0]) ? s_heading[rank] : 0;
}

uint32_t GuildMemberOnlineText(uint32_t state) {
    static const uint32_t s_state[] = {493, 494, 492, 491};
    return state < sizeof(s_state) / sizeof(s_state[0]) ? s_state[state] : ROSTER_TEXT_EMPTY;
}

// Adds the time since the record arrived to the last-seen minutes. With 5 minutes on a record that
// came 90000 ms ago, the sum is 90 + 300 = 390 seconds. The 32-bit subtraction stays right across
// one clock wrap: arrival at 0xFFFFFC18 and now at 1000 give 2000 ms.
TimeUnitCount GuildMemberElapsed(const GuildMember& member, uint32_t nowMs) {
    // The server's minutes are any 32-bit value: sum in 64 bits and keep
    // the largest count the split takes.
    const uint64_t seconds =
        (uint64_t)(uint32_t)(nowMs - GuildMemberArrivalMs(member)) / 1000u + (uint64_t)GuildMemberLastSeenMinutes(member) * 60u;
    TimeUnitCount split = {};
    // The cap matters from 71582789 minutes on: times 60 that is 4294967340, just above the 32-bit
    // limit, and a plain cast would show it as 44 seconds.
    TimeSplitUnits(seconds > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)seconds, &split);
    return split;
}

// True when a belongs strictly below b; equal rows give false both ways, so neither asks to move.
// The order of offline rows depends on the time, so one sort must use a single nowMs for all its
// comparisons.
bool GuildMemberIsAfter(const GuildMember& a, const GuildMember& b, uint32_t nowMs) {
    // Groups: 0 online, 1 offline with a last-seen time, 2 offline without.
    const auto group = [](const GuildMember& m) -> uint32_t {
        if (GuildMemberIsOnline(m))
            return 0;
        return GuildMemberLastSeenMinutes(m) ? 1 : 2;
    };
    const uint32_t ga = group(a);
    const uint32_t gb = group(b);
    if (ga != gb)
        return ga > gb;
    // Compares the split time rather than raw seconds: the unit first, because counts only compare
    // within one unit. Two members whose times split to the same unit and count fall through to
    // the name.
    if (ga == 1) {
        const TimeUnitCount ea = GuildMemberElapsed(a, nowMs);
        const TimeUnitCount eb = GuildMemberElapsed(b, nowMs);
        if (ea.unit != eb.unit)
            return ea.unit > eb.unit;
        if (ea.count != eb.count)
            return ea.count > eb.count;
    }
    // Compares character codes, not the locale's order, so "Zed" sorts before "adam".
    return wcsncmp(GuildMemberShownName(a), GuildMemberShownName(b), GUILD_MEMBER_NAME_CHARS) > 0;
}

// Captures just what the state column displays, so that GuildMemberStateNeedsRedraw can compare
// two captures. An online member has unit and count zeroed, as the column shows no time for one.
GuildMemberShown GuildMemberShownGet(const GuildMember& member, uint32_t nowMs) {
    if (GuildMemberIsOnline(member))
        return GuildMemberShown{GuildMemberOnlineState(member), 0, 0};
    // A count of 0 marks the missing last-seen time, and GuildMemberStateText then shows the plain
    // offline text.
    if (!GuildMemberLastSeenMinutes(member))
        return GuildMemberShown{0, TIME_UNIT_MINUTES, 0};
    const TimeUnitCount elapsed = GuildMemberElapsed(member, nowMs);
    return GuildMemberShown{0, elapsed.unit, elapsed.count};
}

// Compares the state value, not just online against offline, so a change from state 1 to 2 redraws
// too. Unit and count matter only while offline: going from 5 to 6 of the same unit redraws, while
// further seconds inside the same count do not.
bool GuildMemberStateNeedsRedraw(const GuildMemberShown& last, const GuildMemberShown& now, bool forced) {
    if (forced || last.online != now.online)
        return true;
    return !now.online && (last.unit != now.unit || last.count != now.count);
}

// Sets colour on every path, so the caller need not initialise it.
const CodedString* GuildMemberStateText(const GuildMemberShown& shown, uint32_t* colour) {
    if (shown.online) {
        *colour = ROSTER_RULES_COLOUR_NAME;
        return TextEncodeId(GuildMemberOnlineText(shown.online));
    }
    *colour = ROSTER_RULES_COLOUR_GREY;
    if (!shown.count)
        return TextEncodeId(GuildMemberOnlineText(0));
    return ConstTimeFormatElapsedDesc(TimeUnitCount{shown.unit, shown.count});
}

// True only if the player's guild leads the alliance and the alliance holds at least one other
// guild. Without a guild the id is 0 and the answer is false; the early return also keeps 0 from
// matching an alliance leader of 0.
bool GuildLeadsAllianceWithOthers() {
    const uint32_t own = GuildCliGetPlayerGuildId();
    if (!own || GuildCliGetAllianceLeader() != own)
        return false;
    for (const GuildAllianceEntry* entry = GuildCliNextAllianceEntry(nullptr); entry;
         entry = GuildCliNextAllianceEntry(entry)) {
        // Skips entries without a guild id and the player's own guild, which may itself be listed.
        if (entry->guild && entry->guild != own)
            return true;
    }
    return false;
}

// Builds the entries from the player's rank and the target's. The own row offers only leaving;
// other rows may offer chat, then the rank actions. A count of 0 means there is nothing to offer.
GuildMenu GuildMemberMenuBuild(const GuildMember& target) {
    GuildMenu menu = {};
    const uint32_t own = OwnRank();
    if (GuildMemberIsPlayer(target)) {
        if (own < GUILD_RANK_MEMBER)
            return menu;
        // A leader gets exactly one leave entry. It is disabled, with a text of its own, while the
        // guild leads an alliance with others or the upper rank count is above 1. The alliance is
        // tested first, so its text wins when both hold.
        if (own == GUILD_RANK_LEADER) {
            if (GuildLeadsAllianceWithOthers())
                AddEntry(&menu, GUILD_MENU_SECTION_OWN, GUILD_TRANSACTION_LEADER_LEAVE, GUILD_TEXT_MENU_ALLIANCE_STAYS,
                         true, false);
            else if (GuildCliGetUpperRankCount() > 1)
                AddEntry(&menu, GUILD_MENU_SECTION_OWN, GUILD_TRANSACTION_LEADER_LEAVE, GUILD_TEXT_MENU_LEADER_STAYS,
                         true, false);
            else
                AddEntry(&menu, GUILD_MENU_SECTION_OWN, GUILD_TRANSACTION_LEADER_LEAVE, GUILD_TEXT_MENU_LEADER_LEAVE,
                         false);
        } else {
            AddEntry(&menu, GUILD_MENU_SECTION_OWN, GUILD_TRANSACTION_LEAVE, GUILD_TEXT_MENU_LEAVE, false);
        }
        return menu;
    }
    if (GuildMemberIsOnline(target))
        AddEntry(&menu, GUILD_MENU_SECTION_CHAT, GUILD_ACTION_PRIVATE_CHAT, GUILD_TEXT_MENU_CHAT, true);
    // Plain members and lower ranks get at most the chat entry; everything below needs a higher
    // rank.
    if (own <= GUILD_RANK_MEMBER)
        return menu;
    const uint32_t rank = target.rank;
    if (rank == GUILD_RANK_GUEST) {
        AddEntry(&menu, GUILD_MENU_SECTION_GUEST, GUILD_TRANSACTION_REMOVE_GUEST, GUILD_TEXT_MENU_REMOVE_GUEST, true);
        return menu;
    }
    if (rank == GUILD_RANK_MEMBER)
        AddEntry(&menu, GUILD_MENU_SECTION_RANK, GUILD_TRANSACTION_PROMOTE, GUILD_TEXT_MENU_PROMOTE, true);
    // Strictly lower, so an officer cannot kick a fellow officer, while a leader can. For an
    // officer, a member's row therefore holds promote and kick, after chat if the member is
    // online.
    if (rank < own) {
        if (rank == GUILD_RANK_INVITED)
            AddEntry(&menu, GUILD_MENU_SECTION_RANK, GUILD_TRANSACTION_CANCEL_INVITE, GUILD_TEXT_MENU_CANCEL_INVITE,
                     true);
        else if (rank == GUILD_RANK_MEMBER || rank == GUILD_RANK_OFFICER)
            AddEntry(&menu, GUILD_MENU_SECTION_RANK, GUILD_TRANSACTION_KICK, GUILD_TEXT_MENU_KICK, true);
    }
    // Only the leader demotes or hands over leadership, and the hand-over is offered for officers
    // alone.
    if (own == GUILD_RANK_LEADER && rank > GUILD_RANK_INVITED && rank <= GUILD_RANK_LEADER) {
        AddEntry(&menu, GUILD_MENU_SECTION_RANK, GUILD_TRANSACTION_DEMOTE, GUILD_TEXT_MENU_DEMOTE, true);
        if (rank == GUILD_RANK_OFFICER)
            AddEntry(&menu, GUILD_MENU_SECTION_RANK, GUILD_TRANSACTION_MAKE_LEADER, GUILD_TEXT_MENU_MAKE_LEADER, true);
    }
    return menu;
}

// Mirrors the conditions of GuildMemberMenuBuild without building the menu: chat needs an online
// target, rank actions a higher rank than the target's, and leaving the own row. Keep the two in
// step when either changes.
bool GuildMemberMenuEnabled(const GuildMember& member) {
    const uint32_t own = OwnRank();
    return GuildMemberIsOnline(member) || (own > GUILD_RANK_MEMBER && member.rank < own) || GuildMemberIsPlayer(member);
}

// Text id of the question asked before an action. named tells whether the text takes the member's
// name; the two leave actions concern the player, so theirs does not. An action not listed here,
// such as private chat, gives 0 and named false.
uint32_t GuildMemberConfirmText(uint32_t action, bool* named) {
    *named = action != GUILD_TRANSACTION_LEADER_LEAVE && action != GUILD_TRANSACTION_LEAVE;
    switch (action) {
    case GUILD_TRANSACTION_MAKE_LEADER:
        return 608;
    case GUILD_TRANSACTION_DEMOTE:
        return 609;
    case GUILD_TRANSACTION_LEADER_LEAVE:
        return 640;
    case GUILD_TRANSACTION_CANCEL_INVITE:
        return 611;
    case GUILD_TRANSACTION_KICK:
        return 613;
    case GUILD_TRANSACTION_LEAVE:
        return 614;
    case GUILD_TRANSACTION_PROMOTE:
        return 615;
    case GUILD_TRANSACTION_REMOVE_GUEST:
        return 616;
    default:
        *named = false;
        return 0;
    }
}

// Starts the transaction and returns its result, or 0 for an action outside the transaction range.
uint32_t GuildMemberStartAction(uint32_t action, const GuildMember& member) {
    if (action <= TRANSACTION_NONE || action >= TRANSACTIONS)
        return 0;
    // Leaving has no target member, so the operand is null and the guild's name goes along
    // instead, or an empty string when there is none.
    if (action == GUILD_TRANSACTION_LEADER_LEAVE || action == GUILD_TRANSACTION_LEAVE) {
        const wchar_t* guild = GuildCliGetName(0);
        return GuildTransactionStart(action, nullptr, guild ? guild : L"");
    }
    // The name the guild client gave, cut to the operand's length.
    wchar_t name[GUILD_TRANSACTION_NAME_CHARS + 1] = {};
    // Stops at the shorter of the two lengths or at the terminator. The buffer has one zeroed
    // element beyond the operand's length, so the copy is terminated even when the name is cut.
    for (uint32_t k = 0; k < GUILD_MEMBER_NAME_CHARS && k < GUILD_TRANSACTION_NAME_CHARS && member.name[k]; ++k)
        name[k] = member.name[k];
    // The operand points into this function's buffer, so the pointer is valid only until the
    // function returns.
    const GuildTransactionOperand operand = {name, 0};
    return GuildTransactionStart(action, &operand, name);
}

// The leader's category and empty categories show the bare heading. Guests add only their total;
// other ranks add both numbers, so 12 members with 5 online pass 5 and then 12.
const CodedString* GuildMemberCategoryTitle(uint32_t rank, uint32_t members, uint32_t online) {
    const uint32_t heading = GuildMemberHeadingText(rank);
    if (!heading)
        return TextEncodeId(ROSTER_TEXT_EMPTY);
    if (rank == GUILD_RANK_LEADER || !members)
        return TextEncodeId(heading);
    // Holds the encoded heading that the calls below take as a parameter, so it has to live until
    // they have read it.
    TextWordArray title;
    TextBufferEncodeId(&title, heading);
    if (rank == GUILD_RANK_GUEST)
        return TextEncode(ROSTER_TEXT_COUNTED, {{TEXT_PARAM_CODED1, title.Ptr()}, {TEXT_PARAM_NUM1, members}});
    return TextEncode(GUILD_TEXT_COUNTED_ONLINE,
                      {{TEXT_PARAM_CODED1, title.Ptr()}, {TEXT_PARAM_NUM1, online}, {TEXT_PARAM_NUM1 + 1, members}});
}

// Text id of the line under a category, or 0 for none. Only guests and invited have one, and
// observers see none. For the invited, rank is tested before guild level, so a player without the
// rank never gets the low-level text.
uint32_t GuildMemberCategoryStatusText(uint32_t rank) {
    if (MissionCliIsObserver())
        return 0;
    const uint32_t own = OwnRank();
    if (rank == GUILD_RANK_GUEST)
        return own < GUILD_RANK_OFFICER ? GUILD_TEXT_GUESTS_NO_RANK : GUILD_TEXT_GUESTS;
    if (rank == GUILD_RANK_INVITED) {
        if (own <= GUILD_RANK_MEMBER)
            return GUILD_TEXT_INVITED_NO_RANK;
        return GuildCliGetLevel(0) < GUILD_TRAVEL_LEVEL ? GUILD_TEXT_INVITED_LOW_LEVEL : GUILD_TEXT_INVITED;
    }
    return 0;
}

// GUILD_INVITE_TYPES, the count of types, stands for no editor.
uint32_t GuildMemberCategoryEditor(uint32_t rank) {
    if (MissionCliIsObserver())
        return GUILD_INVITE_TYPES;
    const uint32_t own = OwnRank();
    if (rank == GUILD_RANK_GUEST && own > GUILD_RANK_MEMBER)
        return GUILD_INVITE_TYPE_GUEST;
    // The level test is the exact opposite of the one in GuildMemberCategoryStatusText, so the
    // editor never appears beside the low-level text.
    if (rank == GUILD_RANK_INVITED && own >= GUILD_RANK_OFFICER && GuildCliGetLevel(0) > GUILD_TRAVEL_LEVEL - 1)
        return GUILD_INVITE_TYPE_MEMBER;
    return GUILD_INVITE_TYPES;
}

bool GuildRosterShowsGuestGroups() {
    return !MissionCliIsObserver() && OwnRank() >= GUILD_RANK_OFFICER;
}

// Each kind of line has a fixed index, and a line that does not apply stays null, so the caller
// must skip nulls rather than stop at the first. The lines are encoded into the caller's storage,
// which has to outlive their use.
void GuildMemberTipLines(const GuildMember& member, uint32_t nowMs, const CodedString* lines[GUILD_TIP_LINES],
                         TextWordArray storage[GUILD_TIP_LINES]) {
    for (uint32_t k = 0; k < GUILD_TIP_LINES; ++k)
        lines[k] = nullptr;
    const wchar_t* shown = GuildMemberShownName(member);
    lines[0] = TextBufferEncode(&storage[0], GUILD_TEXT_TIP_NAME, {{TEXT_PARAM_STR1, shown}});
    // The second line appears only when the record's name differs from the shown one; otherwise it
    // would repeat the first.
    if (!NamesEqual(member.name, shown, GUILD_MEMBER_NAME_CHARS))
        lines[1] = TextBufferEncode(&storage[1], GUILD_TEXT_TIP_ACCOUNT, {{TEXT_PARAM_STR1, member.name}});
    // Guests and invited have not joined, so their date reads as the invitation's, and their tip
    // ends after the inviter with the note and state lines left null.
    const bool pending = member.rank == GUILD_RANK_GUEST || member.rank == GUILD_RANK_INVITED;
    const wchar_t* date = ConstTimeFormatDateShort(OsTimeFromDayMinute(GuildMemberDate(member)), true);
    lines[2] = TextBufferEncode(&storage[2], pending ? GUILD_TEXT_TIP_INVITED_ON : GUILD_TEXT_TIP_JOINED_ON,
                                {{TEXT_PARAM_CODED1, date}});
    lines[3] = TextBufferEncode(&storage[3], GUILD_TEXT_TIP_INVITER, {{TEXT_PARAM_STR1, GuildMemberInviter(member)}});
    if (pending)
        return;
    if (member.note[0])
        lines[4] = TextBufferEncode(&storage[4], GUILD_TEXT_TIP_NAME, {{TEXT_PARAM_STR1, member.note}});
    TextWordArray state;
    TextBufferEncodeId(&state, GuildMemberOnlineText(GuildMemberOnlineState(member)));
    // Tests the minutes, not the online state: any record with a last-seen time gets the elapsed
    // time beside its state text.
    if (GuildMemberLastSeenMinutes(member)) {
        const wchar_t* elapsed = ConstTimeFormatElapsedDesc(GuildMemberElapsed(member, nowMs));
        lines[5] = TextBufferEncode(&storage[5], GUILD_TEXT_TIP_SEEN,
                                    {{TEXT_PARAM_CODED1, state.Ptr()}, {TEXT_PARAM_CODED1 + 1, elapsed}});
    } else {
        lines[5] = TextBufferEncode(&storage[5], GUILD_TEXT_TIP_STATE, {{TEXT_PARAM_CODED1, state.Ptr()}});
    }
}
