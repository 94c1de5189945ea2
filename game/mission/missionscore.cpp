// Scores and team parties of a game map, and the team notice lines of
// message 399.
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/const/constcolor.h"
#include "game/mission/missioncli_int.h"

namespace {

// Applies the server's score and team messages to the shared mission context and answers queries
// from what they stored. IMissionOnScore keeps a timer per score that MissionCliScoreGetTime reads
// later, and posts a window message when a score is set or removed. IMissionOnTeam builds the
// parties in two steps: message 428 creates a party, then 427 or 429 adds its account or guild
// details. The party getters look up that state by party id or team token and, through
// AssertGameMap, need a game map. IMissionTeamNotice compares the player's party with the named
// team to pick text and colour, then posts one notice.
constexpr uint32_t SCORE_TIMER = 0x2;
// Set only by this client's timer handling. It decides how MissionScore's timer is read: with the
// bit set it is the clock reading at which the score started, with the bit clear it is the elapsed
// milliseconds.
constexpr uint32_t SCORE_RUNNING = 0x8;
constexpr uint32_t GREEN = 0xFF00FF00;
constexpr uint32_t RED = 0xFFFF0000;
constexpr uint32_t WHITE = 0xFFFFFFFF;

// Called by the team queries, not by the message handlers or the notice. A caller that may run on
// another kind of map has to test the map first, as MissionCliValidateTeam does.
void AssertGameMap() {
    ASSERT_TEXT(IMissionCliGetContext()->map == MISSION_CLI_MAP_GAME,
                "context->map == MISSION_MAP_GAME");
}

// Looks up with find, so an unknown id gives null and leaves no empty entry behind. The map keeps
// ownership of the party returned.
MissionTeamParty* FindParty(uint32_t partyId) {
    MissionCliContext* ctx = IMissionCliGetContext();
    const auto it = ctx->teamParties.find(partyId);
    return it == ctx->teamParties.end() ? nullptr : it->second.get();
}

// Several parties can carry the same token. The one that arrived first stands for the team, so its
// team number decides the name and colour in a notice.
MissionTeamParty* FirstWithToken(uint32_t teamToken) {
    for (MissionTeamParty* party : IMissionCliGetContext()->teamPartyOrder)
        if (party->teamToken == teamToken)
            return party;
    return nullptr;
}

// The rows of the team notice: text ids when not observing (own, other;
// 0 none) and when observing (0 none), and how the colour is chosen.
enum NoticeColor : uint8_t {
    // The colour worked out in IMissionTeamNotice: green for the own team and red for others when
    // playing, the team's own colour when observing. Event 6 overrides it with red for the own
    // team.
    COLOR_STEP2,    // as the team and observing say
    COLOR_RED,
    COLOR_WHITE,
    // The own team is tested before observing, so red wins even for an observer whose party
    // carries the token.
    COLOR_EVENT11,  // own: red; else white when observing, green when not
};
// One row per event. A text id of 0 means that this audience gets no notice at all.
struct NoticeRow {
    uint32_t own;
    uint32_t other;
    uint32_t observing;
    NoticeColor color;
    bool otherWithTeamName;  // the other text carries the team name
};
// Indexed directly by the event number, so the order of rows is fixed and the size must match the
// range check in IMissionTeamNotice. For event 2 a player sees 2630 in green for the own team and
// 2631 in red for another, while an observer sees 2632 in the team's colour.
constexpr NoticeRow s_noticeRows[18] = {
    {2628, 0, 0, COLOR_RED, false},              // 0
    {2629, 0, 0, COLOR_RED, false},              // 1
    {2630, 2631, 2632, COLOR_STEP2, false},      // 2
    {37712, 54519, 54520, COLOR_STEP2, false},   // 3
    {2636, 2638, 0, COLOR_STEP2, true},          // 4: observing as not observing
    {2633, 2634, 2635, COLOR_STEP2, false},      // 5
    {2639, 0, 2640, COLOR_STEP2, false},         // 6: own red
    {2641, 2641, 2641, COLOR_WHITE, false},      // 7
    {2642, 2642, 2642, COLOR_WHITE, false},      // 8
    {2643, 2644, 2645, COLOR_STEP2, false},      // 9
    {28139, 28139, 28139, COLOR_STEP2, false},   // 10
    {54746, 54745, 54747, COLOR_EVENT11, false}, // 11
    {58608, 58608, 58608, COLOR_EVENT11, false}, // 12
    {0, 0, 0, COLOR_WHITE, false},               // 13: nothing
    {2646, 2646, 2646, COLOR_WHITE, false},      // 14: second text 2653
    {2647, 2647, 2647, COLOR_WHITE, false},      // 15
    {2648, 0, 2649, COLOR_STEP2, false},         // 16
    {2650, 0, 2651, COLOR_STEP2, false},         // 17
};

}  // namespace

// ---------------------------------------------------------------------------
// Scores.

int IMissionOnScore(uint32_t id, const void* message) {
    // The score id is the first word of each message handled here, so it is read before the
    // switch. The reader moves forward with each call, so the reads below must stay in the order
    // of the message.
    MissionCliContext* ctx = IMissionCliGetContext();
    CMissionReader in(message);
    const uint32_t score = in.Word();
    switch (id) {
    case 421: {
        MissionScore entry;
        entry.flags = in.Word();
        entry.total = in.Word();
        entry.text1 = in.Text(122);
        entry.word1 = in.Word();
        entry.text2 = in.Text(122);
        entry.word2 = in.Word();
        entry.byte1 = in.Word();
        entry.byte2 = in.Word();
        // The windows get the flags as the server sent them; the running
        // bit is the client's own.
        const uint32_t receivedFlags = entry.flags;
        // A score with a timer starts running on arrival: the timer takes the current clock as its
        // start. Without the timer bit the timer is left alone and MissionCliScoreGetTime returns
        // 0.
        if (entry.flags & SCORE_TIMER) {
            entry.flags |= SCORE_RUNNING;
            entry.timer = IMissionNowMs();
        }
        // A second 421 for the same id replaces the whole entry, which also restarts its timer.
        // The record below must use the stored entry, because the local one has been moved from
        // and the record carries pointers to the text.
        MissionScore& stored = ctx->scores[score] = std::move(entry);
        const uintptr_t record[8] = {receivedFlags, stored.total,
                                     reinterpret_cast<uintptr_t>(stored.text1.c_str()), stored.word1,
                                     reinterpret_cast<uintptr_t>(stored.text2.c_str()), stored.word2,
                                     stored.byte1, stored.byte2};
        MissionScoreMsg msg = {score, record};
        IMissionPost(MISSION_MSG_SCORE, &msg);
        return 1;
    }
    case 422: {
        // Erasing an unknown id does nothing, but the removal is posted all the same.
        ctx->scores.erase(score);
        uint32_t payload = score;
        IMissionPost(MISSION_MSG_SCORE_REMOVED, &payload);
        return 1;
    }
    // Resumes a stopped timer and is ignored if it already runs, since converting twice would
    // corrupt the value. The elapsed time becomes a start time: at clock 50000 with 12000 ms
    // elapsed the timer becomes 38000, so counting goes on from 12000.
    case 423: {
        auto it = ctx->scores.find(score);
        if (it != ctx->scores.end() && (it->second.flags & SCORE_TIMER) &&
            !(it->second.flags & SCORE_RUNNING)) {
            it->second.timer = IMissionNowMs() - it->second.timer;
            it->second.flags |= SCORE_RUNNING;
        }
        return 1;
    }
    // Stops a running timer. The elapsed time comes from the server's message and not from the
    // local clock, so any drift between the two ends here. A score that is already stopped keeps
    // its value.
    case 424: {
        const uint32_t ms = in.Word();
        auto it = ctx->scores.find(score);
        if (it != ctx->scores.end() && (it->second.flags & SCORE_TIMER) &&
            (it->second.flags & SCORE_RUNNING)) {
            it->second.timer = ms;
            it->second.flags &= ~SCORE_RUNNING;
        }
        return 1;
    }
    }
    return IMissionDrop(id, "no score message");
}

uint32_t MissionCliScoreGetTime(uint32_t id) {
    const MissionCliContext* ctx = IMissionCliGetContext();
    const auto it = ctx->scores.find(id);
    // An unknown score and one without a timer both give 0, the same answer as a countdown that
    // has run out.
    if (it == ctx->scores.end() || !(it->second.flags & SCORE_TIMER))
        return 0;
    const MissionScore& s = it->second;
    // Unsigned subtraction keeps the elapsed time right even when the millisecond clock wraps
    // between start and now.
    const uint32_t elapsed = (s.flags & SCORE_RUNNING) ? IMissionNowMs() - s.timer : s.timer;
    // A total makes this a countdown: with total 60000 and 45000 elapsed it returns 15000, and
    // from 60000 on it stays at 0 instead of wrapping. A total of 0 makes it count up without
    // limit.
    if (s.total)
        return elapsed >= s.total ? 0 : s.total - elapsed;
    return elapsed;
}

// ---------------------------------------------------------------------------
// Team parties.

int IMissionOnTeam(uint32_t id, const void* message) {
    // Each team message starts with the party id. The cases check the id and the party's flags
    // before they read more or change anything, so a dropped message leaves the stored parties as
    // they were.
    MissionCliContext* ctx = IMissionCliGetContext();
    CMissionReader in(message);
    const uint32_t partyId = in.Word();
    switch (id) {
    case 428: {
        if (partyId > MISSION_TEAM_PARTY_ID_MAX)
            return IMissionDrop(id, "party id at most 1023");
        // A repeated id is refused, not overwritten: replacing the owner in the map would leave a
        // dangling pointer in teamPartyOrder.
        if (ctx->teamParties.count(partyId))
            return IMissionDrop(id, "!m_tableByPartyId[partyId]");
        auto party = std::make_unique<MissionTeamParty>();
        party->partyId = partyId;
        party->teamToken = in.Word();
        party->flags = in.Word();
        party->team = in.Word();
        party->color = in.Word();
        IMissionCopyName(party->name, in.Text(20), 20);
        // teamPartyOrder holds plain pointers in order of arrival and teamParties owns the
        // objects. The pointer must be taken first, because the move on the next line empties the
        // local owner.
        ctx->teamPartyOrder.push_back(party.get());
        ctx->teamParties.emplace(partyId, std::move(party));
        return 1;
    }
    case 427: {
        MissionTeamParty* party = FindParty(partyId);
        if (!party)
            return IMissionDrop(id, "party");
        // Details are accepted only for a party that announced itself as an account party in 428,
        // so 428 must come first.
        if (!(party->flags & TEAM_PARTY_FLAG_ACCOUNT))
            return IMissionDrop(id, "party->flags & TEAM_PARTY_FLAG_ACCOUNT");
        // The record is made by the first message and filled again in place by later ones, so its
        // address stays the same.
        if (!party->account)
            party->account = std::make_unique<MissionAccountInfo>(MissionAccountInfo{});
        party->account->infoA = in.Word();
        party->account->infoB = in.Word();
        IMissionCopyName(party->account->name, in.Text(20), 20);
        return 1;
    }
    case 429: {
        MissionTeamParty* party = FindParty(partyId);
        if (!party)
            return IMissionDrop(id, "party");
        if (!(party->flags & TEAM_PARTY_FLAG_GUILD))
            return IMissionDrop(id, "party->flags & TEAM_PARTY_FLAG_GUILD");
        if (!party->guild)
            party->guild = std::make_unique<MissionGuildInfo>(MissionGuildInfo{});
        MissionGuildInfo* guild = party->guild.get();
        // The cape words come first in the message, before the two info words, the name and the
        // tag.
        for (uint32_t& word : guild->cape)
            word = in.Word();
        guild->infoA = in.Word();
        guild->infoB = in.Word();
        IMissionCopyName(guild->name, in.Text(32), 32);
        IMissionCopyName(guild->tag, in.Text(6), 5);
        return 1;
    }
    }
    return IMissionDrop(id, "no team message");
}

uint32_t MissionCliTeamPartyGetCount() {
    AssertGameMap();
    return (uint32_t)IMissionCliGetContext()->teamParties.size();
}

uint32_t MissionCliTeamGet(uint32_t teamToken, uint32_t skip) {
    AssertGameMap();
    // The skip count goes down only for parties that carry the token, because the token is tested
    // first. With tokens 5, 7, 5 and skip 1 the third party is returned. A caller can list a team
    // by raising skip from 0 until it gets 0.
    for (MissionTeamParty* party : IMissionCliGetContext()->teamPartyOrder)
        if (party->teamToken == teamToken && skip-- == 0)
            return party->partyId;
    return 0;
}

bool MissionCliTeamTokenExists(uint32_t teamToken) {
    AssertGameMap();
    return FirstWithToken(teamToken) != nullptr;
}

bool MissionCliValidateTeam(uint32_t teamToken) {
    // The map test must stay on the left: MissionCliTeamTokenExists asserts on other maps, while
    // this function answers false there.
    return MissionCliGetMap() == MISSION_CLI_MAP_GAME && MissionCliTeamTokenExists(teamToken);
}

// Adds to the list without clearing it, one token per party in order of arrival. Parties that
// share a token give it repeatedly.
void MissionCliTeamPartyListTokens(std::vector<uint32_t>* out) {
    AssertGameMap();
    ASSERT(out);
    for (MissionTeamParty* party : IMissionCliGetContext()->teamPartyOrder)
        out->push_back(party->teamToken);
}

const CodedString* MissionCliTeamPartyGetName(uint32_t partyId) {
    AssertGameMap();
    const MissionTeamParty* party = FindParty(partyId);
    if (!party)
        return TextEncodeId(3);
    // The flag alone is not enough, since the details arrive in a later message. Until then the
    // party's own name from 428 is shown. If both flags are set, the account comes before the
    // guild.
    if ((party->flags & TEAM_PARTY_FLAG_ACCOUNT) && party->account)
        return TextEncode(8, {{TEXT_PARAM_STR1, party->account->name}});
    if ((party->flags & TEAM_PARTY_FLAG_GUILD) && party->guild)
        return TextEncode(2654, {{TEXT_PARAM_STR1, party->guild->name},
                                 {TEXT_PARAM_STR1 + 1, party->guild->tag}});
    return TextEncode(2656, {{TEXT_PARAM_STR1, party->name}});
}

uint32_t MissionCliTeamPartyGetTeam(uint32_t partyId) {
    AssertGameMap();
    const MissionTeamParty* party = FindParty(partyId);
    return party ? party->team : 0;
}

uint32_t MissionCliTeamPartyGetInfoA(uint32_t partyId) {
    AssertGameMap();
    const MissionTeamParty* party = FindParty(partyId);
    if (!party)
        return 0;
    // Stricter than the name lookup: once the flag is set, the details must already have arrived,
    // or the assertion fails. A party with neither flag gives 0, as does an unknown one.
    if (party->flags & TEAM_PARTY_FLAG_ACCOUNT) {
        ASSERT_TEXT(party->account, "party->accountInfo");
        return party->account->infoA;
    }
    if (party->flags & TEAM_PARTY_FLAG_GUILD) {
        ASSERT_TEXT(party->guild, "party->guildInfo");
        return party->guild->infoA;
    }
    return 0;
}

uint32_t MissionCliTeamPartyGetInfoB(uint32_t partyId) {
    AssertGameMap();
    const MissionTeamParty* party = FindParty(partyId);
    if (!party)
        return 0;
    // Follows the same order and conditions as MissionCliTeamPartyGetInfoA, so both values come
    // from the same record.
    if (party->flags & TEAM_PARTY_FLAG_ACCOUNT) {
        ASSERT_TEXT(party->account, "party->accountInfo");
        return party->account->infoB;
    }
    if (party->flags & TEAM_PARTY_FLAG_GUILD) {
        ASSERT_TEXT(party->guild, "party->guildInfo");
        return party->guild->infoB;
    }
    return 0;
}

const uint32_t* MissionCliTeamPartyGetCape(uint32_t partyId) {
    AssertGameMap();
    const MissionTeamParty* party = FindParty(partyId);
    // Missing guild details give null here and not an assertion, so callers can ask before 429 has
    // arrived. The pointer leads into the party's own record, which a later 429 rewrites in place.
    if (!party || !(party->flags & TEAM_PARTY_FLAG_CAPE) || !party->guild)
        return nullptr;
    return party->guild->cape;
}

uint32_t MissionCliTeamPartyGetColor(uint32_t partyId) {
    AssertGameMap();
    const MissionTeamParty* party = FindParty(partyId);
    // An unknown party gets colour 7, not 0.
    return party ? party->color : 7;
}

// ---------------------------------------------------------------------------
// Team notices.

void IMissionTeamNotice(uint32_t event, uint32_t teamToken) {
    // Event 13 has an empty row and ends quietly, while numbers past the table are reported as
    // dropped. The check also keeps the table index below in range.
    if (event >= 18 || event == 13) {
        if (event >= 18)
            IMissionDrop(399, "team notice event at most 17");
        return;
    }
    MissionCliContext* ctx = IMissionCliGetContext();
    const MissionTeamParty* team = nullptr;
    // Token 0 means a notice without a team, which goes on with no team and own false. A token
    // that no party carries ends the notice.
    if (teamToken) {
        team = FirstWithToken(teamToken);
        if (!team)
            return;
    }
    const MissionCliServices& s = IMissionCliServices();
    const MissionTeamParty* player = FindParty(s.partyGetPlayerPartyId());
    // Compares tokens, not parties, so another party on the player's side also counts as own.
    const bool own = player && team && player->teamToken == team->teamToken;
    const bool observing = ctx->playerFlags & PLAYER_FLAG_OBSERVER;

    uint32_t step2;
    // When playing, this is green for own and red for the rest. An observer gets green without a
    // team, otherwise the team's colour, or green if the team number is 0.
    if (!observing || !team)
        step2 = (own || observing) ? GREEN : RED;
    else
        step2 = team->team ? ConstColorGetTeamColorAlt(team->team) : GREEN;
    const CodedString* teamName = (team && team->team)
                                      ? TextEncodeId(ConstColorGetTeamColorText(team->team))
                                      : TextEncodeId(3);
    // The team name outlives the next encodes only as a copy.
    const std::wstring teamNameCopy = teamName;

    const NoticeRow& row = s_noticeRows[event];
    uint32_t textId;
    bool withTeamName = false;
    // Event 4 has no observing text, so observers take the same path as players. Only the text for
    // another team carries the team name.
    if (event == 4) {
        textId = own ? row.own : row.other;
        withTeamName = !own;
    } else if (observing) {
        textId = row.observing;
        withTeamName = true;
    } else {
        textId = own ? row.own : row.other;
    }
    if (!textId)
        return;
    uint32_t color;
    switch (row.color) {
    case COLOR_RED:
        color = RED;
        break;
    case COLOR_WHITE:
        color = WHITE;
        break;
    case COLOR_EVENT11:
        color = own ? RED : observing ? WHITE : GREEN;
        break;
    default:
        // For event 6 the own team would get green from the step above. This turns it red.
        color = (event == 6 && own && !observing) ? RED : step2;
        break;
    }
    const CodedString* text = withTeamName
                                  ? TextEncode(textId, {{TEXT_PARAM_CODED1, teamNameCopy.c_str()}})
                                  : TextEncodeId(textId);
    // Copied because the second text may be encoded next, which could overwrite the first. The
    // second needs no copy as long as nothing else is encoded before the post.
    const std::wstring textCopy = text;
    const CodedString* second = nullptr;
    if (event == 14) {
        second = TextEncodeId(2653);
    } else if ((event == 16 || event == 17) && !observing) {
        // For events 16 and 17 players get a second line with the number from instanceInfo, except
        // on map types 0, 3 and 16.
        const uint32_t type = MissionCliGetMapType();
        if (type != 0 && type != 3 && type != 16)
            second = TextEncode(2652, {{TEXT_PARAM_NUM1, ctx->instanceInfo}});
    }
    MissionNotice notice = {textCopy.c_str(), second, 0, -1.0f, color};
    IMissionPost(MISSION_MSG_NOTICE, &notice);
}
