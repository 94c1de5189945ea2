// Tournaments: two tables so that a batch refills one while the windows show
// the other, the entries that concern the player, the match records of each
// round and the notice of the nearest tournament the player is entered in.
#include <cstring>
#include <iterator>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/const/constdeck.h"
#include "game/mission/missioncli_int.h"

namespace {

// Keeps the tournament tables current from messages and chooses which tournament to announce to
// the player. Messages 366 and 367 enclose a batch: the first directs writing to the hidden table,
// the second makes that table the displayed one. Outside a batch both pointers name the same
// table, so single changes show at once. The queries read only the displayed table. Handlers that
// change records or entries then run MissionCliTournUpdate, which works out the notice anew.
constexpr uint32_t WATCH_REPEAT_MS = 2000;
constexpr uint32_t WATCH_STALE_MS = 60001;
constexpr uint32_t NOTICE_SHOWN = 0x2;
// Entry values that make a tournament a notice candidate (low five bits).
constexpr uint32_t NOTICE_VALUE_MASK = 0x1FD2;

// Sent with the notice to tell receivers which form it takes; MissionCliTournUpdate starts from
// the plain one.
enum : uint32_t {
    NOTICE_KIND_PLAIN = 4,
    NOTICE_KIND_OPEN = 5,
    NOTICE_KIND_ENTER = 6,
};

// The batch state has no flag of its own; it follows from the two pointers being different.
bool IsBatching(const MissionCliContext* ctx) {
    return ctx->tournFilling != ctx->tournDisplayed;
}

// The first entry of a tournament (array order), or -1.
int FindEntry(const MissionCliContext* ctx, uint32_t key) {
    for (size_t k = 0; k < ctx->tournEntries.size(); ++k)
        if (ctx->tournEntries[k].key == key)
            return (int)k;
    return -1;
}

// Removing moves the last entry into the freed place.
void RemoveEntryAt(MissionCliContext* ctx, size_t index) {
    // Constant work at the cost of order: removing index 1 from A, B, C, D leaves A, D, C. A loop
    // that goes on after a removal would miss the moved entry.
    ctx->tournEntries[index] = ctx->tournEntries.back();
    ctx->tournEntries.pop_back();
}

// Posts and refreshes the notice only if an entry was found. A tournament without an entry cannot
// be the one announced, so otherwise nothing changes for the notice.
bool RemoveFirstEntry(MissionCliContext* ctx, uint32_t key) {
    const int index = FindEntry(ctx, key);
    if (index < 0)
        return false;
    RemoveEntryAt(ctx, (size_t)index);
    IMissionPost(MISSION_MSG_TOURN_ENTRIES, nullptr);
    MissionCliTournUpdate();
    return true;
}

// Stays silent during a batch, since the windows still show the other table; message 367 posts
// once for the whole batch.
void PostTable(const MissionCliContext* ctx) {
    if (!IsBatching(ctx))
        IMissionPost(MISSION_MSG_TOURN_TABLE, nullptr);
}

// Messages 368 and 371: f1..f23 into the positional record.
std::unique_ptr<MissionTournRecord> ReadRecord(const void* message) {
    CMissionReader in(message);
    // Index 0 is left unused so that f[k] is field k of the message.
    uint32_t f[24];
    for (uint32_t k = 1; k <= 23; ++k)
        f[k] = in.Word();
    auto record = std::make_unique<MissionTournRecord>();
    // Gives the field number for each word of the record. Field 5 is left out because it becomes
    // startSecond, and fields 20 and 21 change places: word 18 takes f[21] and word 19 takes
    // f[20].
    const uint32_t order[MISSION_TOURN_WORDS] = {1,  2,  3,  4,  6,  7,  8,  9,  10, 11, 12,
                                                 13, 14, 15, 16, 17, 18, 19, 21, 20, 22, 23};
    for (uint32_t k = 0; k < MISSION_TOURN_WORDS; ++k)
        record->record.words[k] = f[order[k]];
    // The message gives an age in seconds, stored as a fixed point in time: now 1000 and an age of
    // 40 give 960. Later readings therefore need no correction.
    record->record.startSecond = IMissionNowSeconds() - (int64_t)f[5];
    return record;
}

// Writes to the filling table, which is the displayed one outside a batch. A known id is replaced
// even when the table is full; only a new id is refused. The rounds kept with a replaced record go
// with it.
int AddRecord(MissionCliContext* ctx, uint32_t id, std::unique_ptr<MissionTournRecord> record) {
    MissionTournTable* table = ctx->tournFilling;
    const uint32_t tournId = record->record.words[MISSION_TOURN_ID];
    if (table->find(tournId) == table->end() && table->size() >= MISSION_TOURN_MAX)
        return IMissionDrop(id, "tournament table full");
    (*table)[tournId] = std::move(record);
    PostTable(ctx);
    MissionCliTournUpdate();
    return 1;
}

// Message 375's fields 1-20 into the positional match record.
std::unique_ptr<MissionMatch> ReadMatch(const void* message) {
    CMissionReader in(message);
    auto match = std::make_unique<MissionMatch>();
    *match = {};
    uint32_t f[21];
    // Fields 2 and 3 are the two texts, so the numbers continue at field 4 and both texts must be
    // read in between.
    f[1] = in.Word();
    IMissionCopyText(match->name, in.Text(64), 32);
    IMissionCopyText(match->tag, in.Text(6), 5);
    for (uint32_t k = 4; k <= 20; ++k)
        f[k] = in.Word();
    uint32_t* w = match->words;
    w[0] = f[1];
    // Every value from 0xFFFF up is widened to 0xFFFFFFFF, while 0xFFFE stays as it is.
    w[1] = f[4] >= 0xFFFF ? 0xFFFFFFFF : f[4];
    w[2] = f[5];
    w[3] = f[6];
    w[4] = f[7];
    w[5] = f[8];
    // The words do not simply follow the fields: 9 and 10 change places here, and 15 and 16 do so
    // below.
    w[6] = f[10];
    w[7] = f[9];
    w[8] = f[11];
    w[9] = f[12];
    w[10] = f[13];
    w[11] = f[14];
    w[12] = f[16];
    w[13] = f[15];
    w[14] = f[17];
    w[15] = f[18];
    w[16] = f[19];
    w[17] = 0;  // the ordinal, set when moved into a round
    w[18] = f[20];
    return match;
}

const CodedString* ScheduleText(const MissionTourn& t) {
    return ConstTournamentFormatStatus(t.words[MISSION_TOURN_SCHEDULE], t.words[MISSION_TOURN_PARAM1],
                                       t.words[MISSION_TOURN_PARAM2]);
}

}  // namespace

// Messages that build a whole record pass the raw message on to a helper with its own reader, so
// this function's reader must not be expected to have advanced for them.
int IMissionOnTourn(uint32_t id, const void* message) {
    MissionCliContext* ctx = IMissionCliGetContext();
    CMissionReader in(message);
    switch (id) {
    case 366:
        // A second start inside a batch is refused, because it would throw away what has been
        // collected.
        if (IsBatching(ctx))
            return IMissionDrop(id, "!IsBatching()");
        // Picks whichever table is not displayed and empties it, since it may hold remains of
        // earlier use.
        ctx->tournFilling = ctx->tournDisplayed == &ctx->tournTables[0] ? &ctx->tournTables[1]
                                                                        : &ctx->tournTables[0];
        ctx->tournFilling->clear();
        // There is only one entry list, so it is emptied at once, although the displayed table
        // stays until the batch ends.
        ctx->tournEntries.clear();
        return 1;
    case 367:
        if (!IsBatching(ctx))
            return IMissionDrop(id, "IsBatching()");
        // Emptying the old table ends the life of record pointers handed out from it. Setting the
        // pointers equal closes the batch, and the posts follow so that receivers already read the
        // new table.
        ctx->tournDisplayed->clear();
        ctx->tournDisplayed = ctx->tournFilling;
        IMissionPost(MISSION_MSG_TOURN_ENTRIES, nullptr);
        IMissionPost(MISSION_MSG_TOURN_TABLE, nullptr);
        MissionCliTournUpdate();
        return 1;
    case 368:
        return AddRecord(ctx, id, ReadRecord(message));
    case 369: {
        const uint32_t tournId = in.Word();
        auto it = ctx->tournFilling->find(tournId);
        if (it == ctx->tournFilling->end())
            return IMissionDrop(id, "tourn");
        // The entry goes first: the notice update it triggers looks up entries by tournament id.
        RemoveFirstEntry(ctx, tournId);
        ctx->tournFilling->erase(tournId);
        PostTable(ctx);
        return 1;
    }
    case 370: {
        const uint32_t tournId = in.Word();
        auto it = ctx->tournFilling->find(tournId);
        if (it == ctx->tournFilling->end())
            return IMissionDrop(id, "tourn");
        // Keeps the record itself but drops its rounds and the player's first entry for it.
        it->second->rounds.clear();
        RemoveFirstEntry(ctx, tournId);
        PostTable(ctx);
        MissionCliTournUpdate();
        return 1;
    }
    case 371: {
        // Refreshes a known tournament with a newly built record. An unknown id is dropped, which
        // is what separates this from message 368.
        std::unique_ptr<MissionTournRecord> record = ReadRecord(message);
        auto it = ctx->tournFilling->find(record->record.words[MISSION_TOURN_ID]);
        if (it == ctx->tournFilling->end())
            return IMissionDrop(id, "tourn");
        // Erasing first frees a place, so the size test in AddRecord does not refuse the
        // replacement.
        ctx->tournFilling->erase(it);
        return AddRecord(ctx, id, std::move(record));
    }
    case 372: {
        if (ctx->tournEntries.size() >= MISSION_TOURN_ENTRY_MAX)
            return IMissionDrop(id, "tournament entries full");
        MissionTournEntry entry;
        entry.key = in.Word();
        entry.type = in.Word();
        entry.value = in.Word();
        IMissionCopyName(entry.name, in.Text(64), 32);
        ctx->tournEntries.push_back(entry);
        IMissionPost(MISSION_MSG_TOURN_ENTRIES, nullptr);
        MissionCliTournUpdate();
        return 1;
    }
    case 373: {
        const uint32_t key = in.Word();
        const uint32_t type = in.Word();
        for (size_t k = 0; k < ctx->tournEntries.size(); ++k) {
            const MissionTournEntry& entry = ctx->tournEntries[k];
            // A type of 0 matches any entry with the key; otherwise both must agree. Only the
            // first match is removed.
            if (entry.key == key && (!type || entry.type == type)) {
                RemoveEntryAt(ctx, k);
                IMissionPost(MISSION_MSG_TOURN_ENTRIES, nullptr);
                MissionCliTournUpdate();
                break;
            }
        }
        return 1;
    }
    case 374: {
        const uint32_t key = in.Word();
        const int index = FindEntry(ctx, key);
        // An unknown key is no error here, unlike an unknown tournament in messages 369 to 371.
        if (index < 0)
            return 1;
        MissionTournEntry& entry = ctx->tournEntries[(size_t)index];
        entry.type = in.Word();
        entry.value = in.Word();
        IMissionCopyName(entry.name, in.Text(64), 32);
        IMissionPost(MISSION_MSG_TOURN_ENTRIES, nullptr);
        MissionCliTournUpdate();
        return 1;
    }
    case 375:
        // Match records name no round themselves. They wait in the queue until message 376 says
        // which tournament and round they belong to.
        if (ctx->matchQueue.size() >= MISSION_MATCH_QUEUE_MAX)
            return IMissionDrop(id, "match queue full");
        ctx->matchQueue.push_back(ReadMatch(message));
        return 1;
    case 376: {
        const uint32_t tournId = in.Word();
        const uint32_t round = in.Word();
        const uint32_t value = in.Word();
        auto it = ctx->tournFilling->find(tournId);
        if (it == ctx->tournFilling->end()) {
            // The queue is emptied on the failing paths too; otherwise these matches would be
            // added to the next round that arrives.
            ctx->matchQueue.clear();
            return 1;
        }
        if (round > MISSION_TOURN_ROUND_MAX) {
            ctx->matchQueue.clear();
            return IMissionDrop(id, "round id at most 255");
        }
        // Creates the round if it is new. An existing one is stamped again and loses its old
        // matches, so the message always brings the full set.
        MissionRound& slot = it->second->rounds[round];
        slot.stampMs = IMissionNowMs();
        slot.value = value;
        slot.matches.clear();
        uint32_t ordinal = 0;
        for (auto& match : ctx->matchQueue) {
            if (slot.matches.size() >= MISSION_MATCHES_PER_ROUND_MAX)
                break;
            // Ordinals count from 1 in order of arrival: three queued matches get 1, 2 and 3 at
            // indexes 0, 1 and 2.
            match->words[17] = ++ordinal;
            slot.matches.push_back(std::move(match));
        }
        // Removes the emptied owners and also the matches beyond the limit per round.
        ctx->matchQueue.clear();
        uint32_t payload[2] = {tournId, round};
        IMissionPost(MISSION_MSG_TOURN_ROUND, payload);
        return 1;
    }
    }
    return IMissionDrop(id, "no tournament message");
}

// The pointer leads into the displayed table and ends when the record is replaced or erased, or
// when a batch swaps the tables.
const MissionTourn* MissionCliTournGet(uint32_t id) {
    const MissionCliContext* ctx = IMissionCliGetContext();
    const auto it = ctx->tournDisplayed->find(id);
    return it == ctx->tournDisplayed->end() ? nullptr : &it->second->record;
}

// Start with a cursor of 0 and call until null: three records take it to 1, 2 and 3, and the
// fourth call returns null. The cursor is a position, so records added or removed between calls
// can shift what comes next.
const MissionTourn* MissionCliTournNext(uint32_t* cursor) {
    ASSERT(cursor);
    const MissionCliContext* ctx = IMissionCliGetContext();
    // The cursor counts the records already returned, in id order.
    if (*cursor >= ctx->tournDisplayed->size())
        return nullptr;
    auto it = ctx->tournDisplayed->begin();
    std::advance(it, *cursor);
    ++*cursor;
    return &it->second->record;
}

uint32_t MissionCliTournCount() {
    return (uint32_t)IMissionCliGetContext()->tournDisplayed->size();
}

// Looks at the entries, not at the table, so 0 means that no entry names this tournament.
uint32_t MissionCliTournGetType(uint32_t id) {
    const MissionCliContext* ctx = IMissionCliGetContext();
    const int index = FindEntry(ctx, id);
    return index < 0 ? 0 : ctx->tournEntries[(size_t)index].type;
}

// Returns null if the tournament or the round is unknown or the index is past the end. The index
// counts from 0, one below the ordinal in the match.
const MissionMatch* MissionCliTournGetMatch(uint32_t id, uint32_t round, uint32_t index) {
    const MissionCliContext* ctx = IMissionCliGetContext();
    const auto it = ctx->tournDisplayed->find(id);
    if (it == ctx->tournDisplayed->end())
        return nullptr;
    const auto r = it->second->rounds.find(round);
    if (r == it->second->rounds.end() || index >= r->second.matches.size())
        return nullptr;
    return r->second.matches[index].get();
}

uint32_t MissionCliTournGetMatchCount(uint32_t id, uint32_t round) {
    const MissionCliContext* ctx = IMissionCliGetContext();
    const auto it = ctx->tournDisplayed->find(id);
    if (it == ctx->tournDisplayed->end())
        return 0;
    const auto r = it->second->rounds.find(round);
    return r == it->second->rounds.end() ? 0 : (uint32_t)r->second.matches.size();
}

// Asks the server for a round unless it was stamped under two seconds ago, in which case the
// elapsed milliseconds come back. Stamped at 10000, a call at 11500 returns 1500, while one at
// 15000 sends the request and returns 0.
uint32_t MissionCliTournWatchRound(uint32_t id, uint32_t round) {
    MissionCliContext* ctx = IMissionCliGetContext();
    const auto it = ctx->tournDisplayed->find(id);
    if (it == ctx->tournDisplayed->end())
        return 0;
    uint32_t flag = 0;
    const auto r = it->second->rounds.find(round);
    if (r != it->second->rounds.end()) {
        MissionRound& slot = r->second;
        const uint32_t now = IMissionNowMs();
        // The value received with the round is sent back with the request. It is replaced by 0
        // once the stamp is 60001 ms old, and it is 0 from the start for a round not stored.
        flag = slot.value;
        if (slot.stampMs) {
            const uint32_t since = now - slot.stampMs;
            if (since < WATCH_REPEAT_MS)
                return since;
            if (since >= WATCH_STALE_MS)
                flag = 0;
        }
        // The request itself renews the stamp, so repeated calls are held back even before an
        // answer arrives.
        slot.stampMs = now;
    }
    MissionCliSendTournamentWatch(id, round, flag);
    return 0;
}

// Chooses among the displayed tournaments that have an entry the one with the least time left, and
// posts it or withdraws the earlier notice. It rebuilds everything on each call, so callers need
// only call it after a change.
void MissionCliTournUpdate() {
    MissionCliContext* ctx = IMissionCliGetContext();
    // During a batch the entries are already cleared while the old table is still displayed; going
    // on would withdraw a notice that may still hold.
    if (IsBatching(ctx) || ctx->tournDisplayed->empty())
        return;
    const uint32_t mapType = MissionCliGetMapType();
    if (mapType != 4 && mapType != 15)
        return;
    const MissionCliServices& s = IMissionCliServices();
    const int64_t now = IMissionNowSeconds();
    uint32_t best = 0xFFFFFFFF;
    const CodedString* bestText = nullptr;
    uint32_t bestKind = 0;
    uint32_t bestId = 0;
    for (const auto& pair : *ctx->tournDisplayed) {
        const MissionTourn& t = pair.second->record;
        const uint32_t tournId = pair.first;
        const int index = FindEntry(ctx, tournId);
        if (index < 0)
            continue;
        const MissionTournEntry& entry = ctx->tournEntries[(size_t)index];
        const uint32_t kind = t.words[MISSION_TOURN_KIND];
        // Kind 1 counts only on map type 4 and kind 0 only on 15; other kinds pass on both.
        if ((kind == 1 && mapType != 4) || (kind == 0 && mapType != 15))
            continue;
        // Start 960 with a delay of 100 at time 1000 leaves 60 seconds. The 64-bit sum lets a
        // passed time become negative instead of wrapping.
        const int64_t left = t.startSecond + (int64_t)t.words[MISSION_TOURN_DELAY] - now;
        // Passed times become 0 and very long ones stop at 0xFFFFFFFE, so each result is below the
        // starting value of best and can win.
        const uint32_t remaining = left <= 0 ? 0 : left >= 0xFFFFFFFF ? 0xFFFFFFFE : (uint32_t)left;
        // The strict comparison lets the first in table order win a tie. The entry's value must
        // also have its bit in the mask: 1 passes, 2 does not.
        if (remaining >= best || !((NOTICE_VALUE_MASK >> (entry.value & 31)) & 1))
            continue;
        const CodedString* name = TextEncodeId(t.words[MISSION_TOURN_NAME]);
        const uint32_t p1 = t.words[MISSION_TOURN_PARAM1];
        const uint32_t p2 = t.words[MISSION_TOURN_PARAM2];
        const CodedString* text = nullptr;
        uint32_t noticeKind = NOTICE_KIND_PLAIN;
        switch (t.words[MISSION_TOURN_STATE]) {
        case 1:
            text = TextEncode(59884, {{TEXT_PARAM_CODED1, name}});
            break;
        case 3:
            text = TextEncode(59901, {{TEXT_PARAM_CODED1, name},
                                      {TEXT_PARAM_CODED1 + 1, ScheduleText(t)},
                                      {TEXT_PARAM_NUM1, p1},
                                      {TEXT_PARAM_NUM1 + 1, p2}});
            break;
        case 2: {
            uint32_t textId;
            // For state 2 the text depends on the player: an entry value of 1 has its own, and
            // otherwise the party's state decides between the blocked and the open form.
            if (entry.value == 1) {
                textId = 63053;
            } else if (s.partyIsEntryBlocked()) {
                textId = 59885;
                // Although entry is blocked, the notice changes its kind if the party is entering
                // and can be formed; the text stays the same.
                if (s.partyIsEntering() && s.partyCanFormParty())
                    noticeKind = NOTICE_KIND_ENTER;
            } else {
                textId = 61782;
                noticeKind = NOTICE_KIND_OPEN;
            }
            text = TextEncode(textId, {{TEXT_PARAM_NUM1, p1},
                                       {TEXT_PARAM_NUM1 + 1, p2},
                                       {TEXT_PARAM_CODED1, name},
                                       {TEXT_PARAM_STR1 + 1, entry.name},
                                       {TEXT_PARAM_CODED1 + 2, ScheduleText(t)}});
            break;
        }
        default:
            // Goes on with the next tournament before best is touched, so one in another state
            // cannot hide a later candidate.
            continue;
        }
        best = remaining;
        bestText = text;
        bestKind = noticeKind;
        bestId = tournId;
    }
    if (bestText) {
        // The notice lives on the stack and is valid only during the post. It is posted on every
        // call that finds a candidate, even an unchanged one.
        MissionTournNotice notice = {bestText, bestKind, bestId, best};
        IMissionPost(MISSION_MSG_TOURN_NOTICE, &notice);
        ctx->tournNoticeFlags |= NOTICE_SHOWN;
    } else if (ctx->tournNoticeFlags & NOTICE_SHOWN) {
        // Without a candidate an empty notice is posted once; clearing the flag keeps later calls
        // from repeating it.
        MissionTournNotice notice = {nullptr, 0, 0, 0};
        IMissionPost(MISSION_MSG_TOURN_NOTICE, &notice);
        ctx->tournNoticeFlags &= ~NOTICE_SHOWN;
    }
}
