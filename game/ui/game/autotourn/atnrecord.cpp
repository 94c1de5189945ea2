// What the tournament window reads of the mission client: the tournament and
// party fields (one table each over the client's positional records), the
// texts that describe a tournament, the party listing and party row texts,
// and the context that remembers the instance last shown per tournament.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "game/const/constdeck.h"
#include "game/const/consttime.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/autotourn/autotourn.h"

namespace {


// ---------------------------------------------------------------------------
// The tournament record. The mission client keeps the words of messages 368
// and 371 in the order f1, f2, f3, f4, f6, f7, f8, f9, f10, f11, f12, f13,
// f14-f18, f19, f21, f20, f22, f23 (word 0 to 21). The window's fields, in
// the record's order:
//
//   field          word  message field
//   id              0    f1  (u32)
//   type            1    f2  (u8, the kind)
//   name            2    f3  (u32 text id)
//   description     3    f4  (u32 text id)
//   start time      4    f6  (u32)
//   end time        5    f7  (u32)
//   next time       6    f8  (u32)
//   round count     9    f11 (u8, the notices' parameter 1)
//   stage kind     10    f12 (u8, the notices' schedule kind)
//   current round  11    f13 (u8, the notices' parameter 2)
//   instance count 12    f14 (u16)
//   type value 1   13    f15 (u16)
//   type value 2   14    f16 (u16)
//   entry value    17    f19 (u32)
//   ticket count   18    f21 (u8)
//   ticket type    19    f20 (u8)
//   period         21    f23 (u8, the notices' state)
//
// Words 7, 8, 15, 16 and 20 (f9, f10, f17, f18, f22) are not shown.
struct AtnTournField {
    size_t offset;  // in AtnTourn
    uint32_t word;  // MISSION_TOURN_ word of MissionTourn
};
const AtnTournField s_atnTournFields[] = {
    {offsetof(AtnTourn, id), MISSION_TOURN_ID},
    {offsetof(AtnTourn, type), MISSION_TOURN_KIND},
    {offsetof(AtnTourn, name), MISSION_TOURN_NAME},
    {offsetof(AtnTourn, description), 3},
    {offsetof(AtnTourn, startTime), 4},
    {offsetof(AtnTourn, endTime), 5},
    {offsetof(AtnTourn, nextTime), MISSION_TOURN_DELAY},
    {offsetof(AtnTourn, roundCount), MISSION_TOURN_PARAM1},
    {offsetof(AtnTourn, stageKind), MISSION_TOURN_SCHEDULE},
    {offsetof(AtnTourn, currentRound), MISSION_TOURN_PARAM2},
    {offsetof(AtnTourn, instanceCount), 12},
    {offsetof(AtnTourn, typeValue1), 13},
    {offsetof(AtnTourn, typeValue2), 14},
    {offsetof(AtnTourn, entryValue), 17},
    {offsetof(AtnTourn, ticketCount), 18},
    {offsetof(AtnTourn, ticketType), 19},
    {offsetof(AtnTourn, period), MISSION_TOURN_STATE},
};
static_assert(sizeof(s_atnTournFields) / sizeof(s_atnTournFields[0]) == sizeof(AtnTourn) / sizeof(uint32_t),
              "every field has its word");

void AtnTournFromRecord(const MissionTourn& record, AtnTourn* out) {
    for (const AtnTournField& field : s_atnTournFields)
        *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(out) + field.offset) = record.words[field.word];
}

// ---------------------------------------------------------------------------
// The party record: a match record of message 375, whose words the mission
// client keeps as field 1, field 4, fields 5-8, 10, 9, 11-14, 16, 15, 17-19,
// the ordinal in the round and field 20 (words 0 to 18), beside the name
// (field 2) and the tag (field 3). The window's fields, in the record's
// order:
//
//   field               words   message fields
//   opponent             1      f4 (u16; -1 at 0xFFFF or more)
//   stat set A (1-6)     2-7    f5, f6, f7, f8 (u8), f10, f9 (u16)
//   stat set B (1-6)     8-13   f11, f12, f13, f14 (u8), f16, f15 (u16)
//   name-line number    14      f17 (u32)
//   still-in flag       15      f18 (u32)
//   first-column number 16      f19 (u32)
//   status              18      f20 (u8)
//
// Word 0 (field 1) and word 17 (the ordinal) are not shown.
enum : uint32_t {
    ATN_MATCH_OPPONENT = 1,
    ATN_MATCH_STAT_A = 2,
    ATN_MATCH_STAT_B = 8,
    ATN_MATCH_NAME_NUMBER = 14,
    ATN_MATCH_STILL_IN = 15,
    ATN_MATCH_FIRST_COLUMN = 16,
    ATN_MATCH_STATUS = 18,
};
static_assert(ATN_MATCH_STATUS < MISSION_MATCH_WORDS, "the status is a word of the record");

// A server's name as a literal of a coded text: the code units below the
// first character the coded strings allow become U+FFFD.
std::wstring AtnLiteral(const wchar_t* text, size_t chars) {
    std::wstring out;
    for (size_t k = 0; k < chars && text[k]; ++k)
        out.push_back(text[k] < STRING_CHAR_FIRST ? (wchar_t)0xFFFD : text[k]);
    return out;
}

// ---------------------------------------------------------------------------
// Descriptions of type 1: per month of the end time {T1, T2a, T2b, T2c, T3}.
const uint32_t s_atnMonthTexts[12][5] = {
    {41160, 39732, 10696, 10690, 10666}, {39738, 22084, 22072, 22078, 10696},
    {10660, 10666, 41564, 39732, 10690}, {10702, 41564, 22078, 22084, 39738},
    {39738, 22078, 22072, 10690, 10666}, {22066, 22084, 10690, 22078, 39732},
    {10660, 22078, 39732, 41564, 39738}, {10702, 10690, 22072, 10666, 41160},
    {41564, 10696, 41160, 22066, 39732}, {22072, 39732, 22084, 10702, 41564},
    {41160, 22078, 10678, 22072, 22084}, {10660, 10696, 10690, 10666, 39732},
};
constexpr uint32_t ATN_TEXT_MONTH_MIDDLE = 88057;
constexpr uint32_t ATN_TEXT_MONTH_NONE = 10666;
const uint32_t s_atnType0Texts[3] = {76871, 76873, 76875};

uint64_t AtnFileTime(uint32_t seconds) {
    return TimeSecondsToFileTime((int64_t)seconds);
}

const uint32_t s_atnStatusTexts[14] = {
    ATN_TEXT_NONE, 61760, 61761, 61762, 61763, 63121, 63126, 61764, 61765, 63123, 63122, ATN_TEXT_NONE, 63125, 63247,
};
constexpr uint32_t ATN_STATUS_NO_PAIR = 5;
constexpr uint32_t ATN_COLOR_GREY = 0xffa0a0a0;

// ---------------------------------------------------------------------------
// The context.

struct AtnContext {
    // Tournament id -> {instance, the stamp of its last setting}.
    std::map<uint32_t, std::pair<uint32_t, uint64_t>> instances;
    uint64_t stamp = 0;
};
AtnContext* s_context;

}  // namespace

// ---------------------------------------------------------------------------
// Reading the mission client.

bool AtnTournRead(uint32_t id, AtnTourn* out) {
    const MissionTourn* record = id ? MissionCliTournGet(id) : nullptr;
    if (!record)
        return false;
    AtnTournFromRecord(*record, out);
    return true;
}

void AtnTournReadAll(std::vector<AtnTourn>* out) {
    out->clear();
    uint32_t cursor = 0;
    while (const MissionTourn* record = MissionCliTournNext(&cursor)) {
        AtnTourn tourn;
        AtnTournFromRecord(*record, &tourn);
        if (tourn.id)
            out->push_back(tourn);
    }
    std::sort(out->begin(), out->end(), [](const AtnTourn& a, const AtnTourn& b) { return a.id < b.id; });
}

uint32_t AtnTournGetState(const AtnTourn& tourn) {
    if (tourn.period == 1)
        return ATN_STATE_REGISTRATION;
    if (tourn.currentRound == 0)
        return ATN_STATE_WAITING;
    return tourn.currentRound >= tourn.roundCount ? ATN_STATE_FINISHED : ATN_STATE_RUNNING;
}

uint32_t AtnTournGetRegisteredInstance(uint32_t tournId) {
    return MissionCliTournGetType(tournId);
}

uint32_t AtnPartyGetCount(uint32_t tournId, uint32_t instance) {
    return MissionCliTournGetMatchCount(tournId, instance);
}

bool AtnPartyGet(uint32_t tournId, uint32_t instance, uint32_t index, AtnParty* out) {
    const MissionMatch* match = MissionCliTournGetMatch(tournId, instance, index);
    if (!match)
        return false;
    const uint32_t* w = match->words;
    out->name = AtnLiteral(match->name, sizeof(match->name) / sizeof(match->name[0]));
    out->tag = AtnLiteral(match->tag, sizeof(match->tag) / sizeof(match->tag[0]));
    out->opponent = (int32_t)w[ATN_MATCH_OPPONENT];
    for (uint32_t k = 0; k < 6; ++k) {
        out->statA[k] = w[ATN_MATCH_STAT_A + k];
        out->statB[k] = w[ATN_MATCH_STAT_B + k];
    }
    out->nameNumber = w[ATN_MATCH_NAME_NUMBER];
    out->stillIn = w[ATN_MATCH_STILL_IN];
    out->firstColumn = w[ATN_MATCH_FIRST_COLUMN];
    out->status = w[ATN_MATCH_STATUS];
    return true;
}

void AtnRequestParties(uint32_t tournId, uint32_t instance) {
    MissionCliTournWatchRound(tournId, instance);
}

// ---------------------------------------------------------------------------
// Texts.

uint32_t AtnMonthOfSeconds(uint32_t seconds) {
    // Days since 1970-01-01 into a civil date (proleptic Gregorian, eras of
    // 400 years from 0000-03-01).
    const int64_t days = (int64_t)(seconds / 86400u) + 11323;
    const int64_t z = days + 719468;
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    return (uint32_t)(mp < 10 ? mp + 3 : mp - 9);
}

const CodedString* AtnTournGetTitle(const AtnTourn& tourn) {
    return TextEncode(61756, {{TEXT_PARAM_CODED1, TextEncodeId(tourn.name)},
                              {TEXT_PARAM_CODED1 + 1, ConstTimeFormatDateShort(AtnFileTime(tourn.startTime), false)}});
}

const CodedString* AtnTournGetDescription(const AtnTourn& tourn) {
    if (tourn.type != 1) {
        return TextEncode(tourn.description, {{TEXT_PARAM_CODED1, TextEncodeId(s_atnType0Texts[0])},
                                              {TEXT_PARAM_CODED1 + 1, TextEncodeId(s_atnType0Texts[1])},
                                              {TEXT_PARAM_CODED1 + 2, TextEncodeId(s_atnType0Texts[2])}});
    }
    const uint32_t month = AtnMonthOfSeconds(tourn.endTime);
    uint32_t t[5] = {ATN_TEXT_MONTH_NONE, ATN_TEXT_MONTH_NONE, ATN_TEXT_MONTH_NONE, ATN_TEXT_MONTH_NONE,
                     ATN_TEXT_MONTH_NONE};
    if (month >= 1 && month <= 12)
        std::copy(s_atnMonthTexts[month - 1], s_atnMonthTexts[month - 1] + 5, t);
    const CodedString* middle = TextEncode(ATN_TEXT_MONTH_MIDDLE, {{TEXT_PARAM_CODED1, TextEncodeId(t[1])},
                                                                   {TEXT_PARAM_CODED1 + 1, TextEncodeId(t[2])},
                                                                   {TEXT_PARAM_CODED1 + 2, TextEncodeId(t[3])}});
    return TextEncode(tourn.description, {{TEXT_PARAM_CODED1, TextEncodeId(t[0])},
                                          {TEXT_PARAM_CODED1 + 1, middle},
                                          {TEXT_PARAM_CODED1 + 2, TextEncodeId(t[4])}});
}

const CodedString* AtnTournGetRoundText(const AtnTourn& tourn) {
    return ConstTournamentGetRoundText(tourn.stageKind, tourn.roundCount, tourn.currentRound);
}

const CodedString* AtnTournGetPageTitle(const AtnTourn& tourn) {
    switch (tourn.period) {
    case 0:
    case 5:
        return TextEncodeId(59860);
    case 1:
        return TextEncodeId(59858);
    default:
        return TextEncode(73505, {{TEXT_PARAM_CODED1, AtnTournGetRoundText(tourn)}});
    }
}

const CodedString* AtnTournGetEntryLine(const AtnTourn& tourn) {
    if (!tourn.entryValue)
        return nullptr;
    return TextEncode(63452, {{TEXT_PARAM_NUM1, tourn.entryValue}});
}

const CodedString* AtnTournGetTicketLine(const AtnTourn& tourn) {
    // A ticket type past the rule table's names shows no name.
    const uint32_t name =
        tourn.ticketType < TOURNAMENT_TICKETS ? ConstTournamentGetTicketName(tourn.ticketType) : ATN_TEXT_NONE;
    return TextEncode(69946, {{TEXT_PARAM_NUM1, tourn.ticketCount}, {TEXT_PARAM_CODED1, TextEncodeId(name)}});
}

const CodedString* AtnTournGetTypeLine(const AtnTourn& tourn) {
    return TextEncode(tourn.type == 1 ? 61748u : 59856u,
                      {{TEXT_PARAM_NUM1, tourn.typeValue1}, {TEXT_PARAM_NUM1 + 1, tourn.typeValue2}});
}

const CodedString* AtnTournGetScheduleLine(const AtnTourn& tourn) {
    const CodedString* schedule = nullptr;
    switch (tourn.period) {
    case 0:
        schedule = TextEncode(
            59861, {{TEXT_PARAM_CODED1, ConstTimeFormatTimeOfDay(AtnFileTime(tourn.startTime), CONST_TIME_AM_PM)},
                    {TEXT_PARAM_CODED1 + 1, ConstTimeFormatDateShort(AtnFileTime(tourn.startTime), true)},
                    {TEXT_PARAM_CODED1 + 2, ConstTimeFormatTimeOfDay(AtnFileTime(tourn.endTime), CONST_TIME_AM_PM)}});
        break;
    case 1:
        schedule = TextEncode(
            59862, {{TEXT_PARAM_CODED1, ConstTimeFormatTimeOfDay(AtnFileTime(tourn.nextTime), CONST_TIME_AM_PM)},
                    {TEXT_PARAM_CODED1 + 1, ConstTimeFormatDateShort(AtnFileTime(tourn.nextTime), true)}});
        break;
    case 2:
    case 3:
        schedule = TextEncode(73510, {{TEXT_PARAM_CODED1, AtnTournGetRoundText(tourn)}});
        break;
    case 4:
        schedule = TextEncode(73511, {{TEXT_PARAM_CODED1, AtnTournGetRoundText(tourn)}});
        break;
    case 5:
        schedule = TextEncodeId(59879);
        break;
    default:
        return nullptr;
    }
    return TextEncode(62465, {{TEXT_PARAM_CODED1, schedule}});
}

int AtnTournCompareRecords(const AtnTourn& a, const AtnTourn& b) {
    if (a.startTime != b.startTime)
        return a.startTime > b.startTime ? 1 : 0;
    return a.id > b.id ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The party listing.

namespace {

void AtnPlanPlain(const std::vector<AtnParty>& parties, uint32_t category, std::vector<AtnPartyRowPlan>* rows) {
    for (uint32_t i = 0; i < (uint32_t)parties.size(); ++i) {
        if (category == 1 && !parties[i].stillIn)
            continue;
        rows->push_back({category, ATN_POS_UNPAIRED, i});
    }
}

void AtnPlanPaired(const std::vector<AtnParty>& parties, uint32_t category, std::vector<AtnPartyRowPlan>* rows) {
    const uint32_t count = (uint32_t)parties.size();
    std::vector<bool> shown(count, false);
    std::vector<uint32_t> unpaired;
    uint32_t band = ATN_POS_PAIR_FIRST_A;
    for (uint32_t i = 0; i < count; ++i) {
        if ((category == 1 && !parties[i].stillIn) || shown[i])
            continue;
        // An opponent outside the instance's parties, or the party itself,
        // makes no pair.
        const int32_t opponent = parties[i].opponent;
        if (opponent < 0 || (uint32_t)opponent >= count || (uint32_t)opponent == i ||
            parties[(uint32_t)opponent].opponent != (int32_t)i ||
            (parties[i].status == ATN_STATUS_NO_PAIR && parties[(uint32_t)opponent].status == ATN_STATUS_NO_PAIR)) {
            unpaired.push_back(i);
            continue;
        }
        rows->push_back({category, band, i});
        rows->push_back({category, band + 1, (uint32_t)opponent});
        shown[i] = shown[(uint32_t)opponent] = true;
        band = band == ATN_POS_PAIR_FIRST_A ? ATN_POS_PAIR_FIRST_B : ATN_POS_PAIR_FIRST_A;
    }
    for (uint32_t i : unpaired)
        if (!shown[i])
            rows->push_back({category, ATN_POS_UNPAIRED, i});
}

}  // namespace

void AtnPartyListPlan(const std::vector<AtnParty>& parties, uint32_t state, uint32_t sortMode,
                      std::vector<AtnPartyRowPlan>* rows) {
    rows->clear();
    if (parties.empty())
        return;
    const bool paired = sortMode == ATN_SORT_PAIRED;
    switch (state) {
    case ATN_STATE_REGISTRATION:
        AtnPlanPlain(parties, 0, rows);
        break;
    case ATN_STATE_WAITING:
        paired ? AtnPlanPaired(parties, 1, rows) : AtnPlanPlain(parties, 1, rows);
        break;
    case ATN_STATE_RUNNING:
        paired ? AtnPlanPaired(parties, 1, rows) : AtnPlanPlain(parties, 1, rows);
        AtnPlanPlain(parties, 2, rows);
        break;
    case ATN_STATE_FINISHED:
        paired ? AtnPlanPaired(parties, 2, rows) : AtnPlanPlain(parties, 2, rows);
        break;
    default:
        break;
    }
}

uint32_t AtnPartyStatusText(uint32_t status) {
    return status < sizeof(s_atnStatusTexts) / sizeof(s_atnStatusTexts[0]) ? s_atnStatusTexts[status] : ATN_TEXT_NONE;
}

uint32_t AtnPartyCategoryGetTitle(uint32_t category, uint32_t state) {
    if (category == 1)
        return 73507;
    if (category == 2)
        return state == ATN_STATE_RUNNING ? 73509 : 73508;
    return ATN_TEXT_NONE;
}

void AtnPartyRowGetTexts(const AtnParty& party, uint32_t category, uint32_t state, AtnPartyRowTexts* out) {
    const CodedString* name = party.tag.empty()
                                  ? TextEncode(8, {{TEXT_PARAM_STR1, party.name.c_str()}})
                                  : TextEncode(2654, {{TEXT_PARAM_STR1, party.name.c_str()},
                                                      {TEXT_PARAM_STR1 + 1, party.tag.c_str()}});
    if (party.nameNumber)
        name = TextEncode(61757, {{TEXT_PARAM_CODED1, name}, {TEXT_PARAM_NUM1, party.nameNumber}});
    else if (state != ATN_STATE_REGISTRATION)
        name = TextEncode(64873, {{TEXT_PARAM_CODED1, name}});
    out->name = name;
    out->firstColumn = party.firstColumn ? TextEncode(4, {{TEXT_PARAM_NUM1, party.firstColumn}}) : TextEncodeId(63455);
    const uint32_t* stat = category == 1 ? party.statB : party.statA;
    out->record = TextEncode(59857, {{TEXT_PARAM_NUM1, stat[0] + stat[3]},
                                     {TEXT_PARAM_NUM1 + 1, stat[1]},
                                     {TEXT_PARAM_NUM1 + 2, stat[2]}});
    wchar_t digits[16];
    swprintf(digits, sizeof(digits) / sizeof(digits[0]), L"%03u", stat[4]);
    out->rating = TextEncode(59855, {{TEXT_PARAM_NUM1, stat[5]}, {TEXT_PARAM_STR1, digits}});
    out->status = TextEncodeId(AtnPartyStatusText(party.status));
    out->color = category == 2 && state == ATN_STATE_RUNNING ? ATN_COLOR_GREY : ATN_COLOR_ROW;
}

// ---------------------------------------------------------------------------
// The context.

void AtnContextCreate() {
    ASSERT_TEXT(!s_context, "!s_context");
    s_context = new AtnContext();
}

void AtnContextDestroy() {
    delete s_context;
    s_context = nullptr;
}

void AtnContextReset() {
    ASSERT_TEXT(s_context, "s_context");
    s_context->instances.clear();
}

uint32_t AtnContextGetInstance(uint32_t tournId) {
    ASSERT_TEXT(s_context, "s_context");
    const auto it = s_context->instances.find(tournId);
    return it == s_context->instances.end() ? 0 : it->second.first;
}

void AtnContextSetInstance(uint32_t tournId, uint32_t instance) {
    ASSERT_TEXT(s_context, "s_context");
    auto& instances = s_context->instances;
    if (instances.find(tournId) == instances.end() && instances.size() >= ATN_CONTEXT_MAX) {
        auto oldest = instances.begin();
        for (auto it = instances.begin(); it != instances.end(); ++it)
            if (it->second.second < oldest->second.second)
                oldest = it;
        instances.erase(oldest);
    }
    instances[tournId] = {instance, ++s_context->stamp};
}

uint32_t AtnContextGetCount() {
    ASSERT_TEXT(s_context, "s_context");
    return (uint32_t)s_context->instances.size();
}
