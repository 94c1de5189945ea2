// The player's stats (announced once per batch, in the agent view's event
// order), titles and title tracks, scores, preferences kept by the server
// and the other player values.
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/chardata.h"
#include "game/char/charenv.h"
#include "game/char/charplayer.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/char/charsrv.h"

namespace {

// Value preferences and flags that message 222 resets.
constexpr uint32_t CHAR_PREF_SEALED_SEED = 34;
constexpr uint32_t CHAR_PREF_SEALED_COUNT = 35;
// Written to preference 35 by CharCliOnPrefReset on each reset, whatever value the message
// carries.
constexpr uint32_t CHAR_PREF_SEALED_COUNT_RESET = 20;
// First of an inclusive range: 73 to 77 makes five flags, all set to 1 together.
constexpr uint32_t CHAR_PREF_SEALED_FLAG_FIRST = 73;
constexpr uint32_t CHAR_PREF_SEALED_FLAG_LAST = 77;

CharCliContext* CharStatCtx() {
    return ICharCliGetContext();
}

// The stat-9 line's bracket: 5 below 11, 10 below 16, else 15.
uint32_t StatBracket(uint32_t value) {
    // The first bound that fits wins: 10 gives 5, 11 and 15 give 10, 16 gives 15.
    return value < 11 ? 5 : value < 16 ? 10 : 15;
}

// Queued callback that closes a batch of stat deltas. CharCliOnStatDelta adds to slot 0 of a stat;
// this compares slot 0 with slot 1, the announced value, and broadcasts the stats that differ, in
// index order. Deltas that cancel out, such as +5 then -5 in one batch, announce nothing.
void AnnounceStats(void*) {
    CharCliContext* context = CharStatCtx();
    // If a delta arrives after such a reset, two callbacks are queued for one pending batch: the
    // first to run announces it and the second ends here.
    if (context->pendingStat != 1) {
        // The context was reset after the announcement was queued.
        LogMsgA(LOG_DIAGNOSTIC, "Stat announcement without a pending batch dropped");
        return;
    }
    // Cleared before the broadcasts, so a delta that arrives while a listener runs queues a batch
    // of its own.
    --context->pendingStat;
    ASSERT_TEXT(!context->pendingStat, "!context->pendingStat");
    bool changed[CHAR_STATS] = {};
    // Copies every changed value before the first broadcast, because CharCliGetStat reads slot 1
    // and a listener may ask for stats other than the one being announced.
    for (uint32_t s = 0; s < CHAR_STATS; ++s) {
        if (context->stat[s][0] != context->stat[s][1]) {
            context->stat[s][1] = context->stat[s][0];
            changed[s] = true;
        }
    }
    for (uint32_t s = 0; s < CHAR_STATS; ++s) {
        if (!changed[s])
            continue;
        ICharBroadcastValue(CHAR_MSG_STAT, s);
        // Stat 9 also gets a line of text, after its broadcast: a new value of 12 is shown with
        // bracket 10.
        if (s == 9) {
            const uint32_t value = context->stat[s][1];
            ICharSrvServices().showMessage(
                CHAR_STAT_LINE_CHANNEL,
                TextEncode(CHAR_STAT_LINE_TEXT, {{1, value}, {2, StatBracket(value)}}));
        }
    }
}

}  // namespace

// Takes a full set of stats and announces the differences at once instead of through the queue. It
// replaces both slots, so deltas still waiting for AnnounceStats are overwritten and that callback
// finds no difference in them.
void CharCliOnStats(uint32_t stat0, uint32_t stat1, uint32_t stat2, uint32_t stat3, uint32_t stat4,
                    uint32_t stat5, uint32_t stat6, uint32_t stat7, uint32_t stat8, uint32_t stat9,
                    uint32_t stat10, uint32_t stat11, uint32_t stat12, uint32_t stat13,
                    uint32_t stat14) {
    const uint32_t values[CHAR_STATS] = {stat0, stat1, stat2,  stat3,  stat4,  stat5,  stat6, stat7,
                                         stat8, stat9, stat10, stat11, stat12, stat13, stat14};
    CharCliContext* context = CharStatCtx();
    // Every stat takes its value first: a window that reads the stats while
    // one is announced sees the whole message.
    bool changed[CHAR_STATS] = {};
    for (uint32_t s = 0; s < CHAR_STATS; ++s) {
        const uint32_t announced = context->stat[s][1];
        // An announced value of 0 counts as not yet known: going from 0 to 50 is stored silently,
        // going from 50 to 60 is broadcast.
        changed[s] = announced && announced != values[s];
        context->stat[s][0] = context->stat[s][1] = values[s];
    }
    for (uint32_t s = 0; s < CHAR_STATS; ++s)
        if (changed[s])
            ICharBroadcastValue(CHAR_MSG_STAT, s);
}

// Adds to the running value only; CharCliGetStat keeps returning the old one until AnnounceStats
// runs.
void CharCliOnStatDelta(uint32_t stat, uint32_t delta) {
    // The index comes from the caller and is used on the stat array below, so it must be checked
    // first.
    if (stat >= CHAR_STATS) {
        LogMsgA(LOG_DIAGNOSTIC, "Stat delta: stat %u out of range dropped", stat);
        return;
    }
    CharCliContext* context = CharStatCtx();
    // Unsigned addition wraps, which lets a delta carry a negative change: 0xFFFFFFFB takes 5
    // away.
    context->stat[stat][0] += delta;
    // Read as signed, so that losses show no gain. A delta of 0 passes, and without a controlled
    // character nothing is shown.
    if (context->playerControlledChar && static_cast<int32_t>(delta) >= 0) {
        const uint32_t agent = CharCliAgentGetControlled();
        switch (stat) {
        case 0:
            ICharSrvServices().showExperience(agent, delta);
            break;
        case 1:
            // The second argument is the display's own numbering, not the stat index: stats 1, 3,
            // 5 and 11 map to 0, 1, 3 and 2.
            ICharSrvServices().showStatGain(agent, 0, delta);
            break;
        case 3:
            ICharSrvServices().showStatGain(agent, 1, delta);
            break;
        case 5:
            ICharSrvServices().showStatGain(agent, 3, delta);
            break;
        case 11:
            ICharSrvServices().showStatGain(agent, 2, delta);
            break;
        default:
            break;
        }
    }
    // Only the first delta of a batch queues the callback; later ones just add to slot 0 and are
    // picked up by the same run.
    if (!context->pendingStat) {
        context->pendingStat = 1;
        ICharSrvServices().queueCallback(AnnounceStats, nullptr);
    }
}

namespace {

// Stores before broadcasting, since the message carries no data and listeners have to read the
// value back. The four message ids must stay consecutive from CHAR_MSG_STAT_EXTRA0, in index
// order.
void StatExtra(uint32_t index, uint32_t value) {
    CharStatCtx()->statExtra[index] = value;
    ICharBroadcast(CHAR_MSG_STAT_EXTRA0 + index, nullptr, 0);
}

}  // namespace

void CharCliOnStatExtra0(uint32_t value) {
    StatExtra(0, value);
}

void CharCliOnStatExtra1(uint32_t value) {
    StatExtra(1, value);
}

void CharCliOnStatExtra2(uint32_t value) {
    StatExtra(2, value);
}

void CharCliOnStatExtra3(uint32_t value) {
    StatExtra(3, value);
}

void CharCliOnVisFlags(uint32_t bits, uint32_t mask) {
    CharCliContext* context = CharStatCtx();
    // Bits outside the mask keep their state. With flags 0011, mask 0110 and bits 0100, the old
    // flags reduce to 0001 and the result is 0101.
    context->visFlags = bits | (context->visFlags & ~mask);
    const uint32_t post[2] = {mask, context->visFlags};
    ICharBroadcast(CHAR_MSG_VIS_FLAGS, post, sizeof(post));
}

void CharCliOnTitleTrack(uint32_t track, uint32_t flags, uint32_t tier, const wchar_t* name) {
    // Growing to an id also creates the entries below it: track 5 in a table of two makes six
    // entries, with 2 to 4 left at their defaults until their own message comes.
    CharTitleTrack* record = CharTableGrowTo(&CharStatCtx()->titleTracks, track, CHAR_TRACK_ID_MAX);
    if (!record) {
        LogMsgA(LOG_DIAGNOSTIC, "Title track %u: id above %u dropped", track,
                static_cast<unsigned>(CHAR_TRACK_ID_MAX));
        return;
    }
    record->flags = flags;
    record->tier = tier;
    record->name.Set(name);
}

void CharCliOnTitle(uint32_t title, uint32_t word1, uint32_t word2, uint32_t word3, uint32_t word4,
                    uint32_t word5, uint32_t word6, uint32_t word7, uint32_t word8,
                    const wchar_t* name, const wchar_t* description) {
    CharTitle* record = CharTableGrowTo(&CharStatCtx()->titles, title, CHAR_TITLE_ID_MAX);
    if (!record) {
        LogMsgA(LOG_DIAGNOSTIC, "Title %u: id above %u dropped", title,
                static_cast<unsigned>(CHAR_TITLE_ID_MAX));
        return;
    }
    const uint32_t words[8] = {word1, word2, word3, word4, word5, word6, word7, word8};
    // Word 1 lands in values[0], so word2 becomes values[1], the entry that CharCliOnTitleValue
    // updates and CharCliTitleEnum tests.
    memcpy(record->values, words, sizeof(words));
    record->name.Set(name);
    record->description.Set(description);
    ICharBroadcastValue(CHAR_MSG_TITLE, title);
}

void CharCliOnTitleValue(uint32_t title, uint32_t value) {
    TArray<CharTitle>& titles = CharStatCtx()->titles;
    // A value counts only for a title that CharCliOnTitle has already filled in with a
    // description; entries made merely by table growth are passed over, without a broadcast.
    if (title >= titles.Count() || titles[title].description.IsEmpty())
        return;
    titles[title].values[1] = value;
    ICharBroadcastValue(CHAR_MSG_TITLE, title);
}

// Gathers score values over several messages until CharCliOnScores or CharCliOnScoreUpdate
// consumes them.
void CharCliOnScoreListAppend(uint32_t count, const uint32_t* data) {
    TArray<uint32_t>& list = CharStatCtx()->accumScoreList;
    // Passing the limit discards the values gathered so far along with the new ones, so the next
    // append starts from an empty list.
    if (list.Count() + count > CHAR_SCORE_LIST_MAX) {
        LogMsgA(LOG_DIAGNOSTIC, "Score values: more than %u dropped",
                static_cast<unsigned>(CHAR_SCORE_LIST_MAX));
        list.Truncate(0);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
        list.Add(data[i]);
}

void CharCliOnScores(uint32_t sliceCount, uint32_t columnSetMask) {
    TArray<uint32_t>& list = CharStatCtx()->accumScoreList;
    // Must run before the list is emptied, as the scores are read from it. The broadcast then
    // reports the slice count the score module holds, not the one in the message.
    ScoreSetAll(sliceCount, columnSetMask, list.Count(), list.Ptr());
    ICharBroadcastValue(CHAR_MSG_SCORES, ScoreGetSliceCount());
    TArray<uint32_t> empty;
    list = empty;
}

void CharCliOnScoreUpdate(uint32_t sliceIndex, uint32_t columnSetMask) {
    TArray<uint32_t>& list = CharStatCtx()->accumScoreList;
    // Hands the gathered values over as a single slice; the list is emptied afterwards so that
    // they don't run into the next message's.
    ScoreAddSlice(sliceIndex, columnSetMask, list.Count(), list.Ptr());
    const uint32_t post[1] = {ScoreGetSliceCount()};
    ICharBroadcast(CHAR_MSG_SCORE_UPDATE, post, sizeof(post));
    list.Truncate(0);
}

void CharCliOnEffectCount(uint32_t count, uint32_t mode) {
    CharCliContext* context = CharStatCtx();
    context->effectCount = count;
    context->effectMode = mode;
    const uint32_t post[2] = {count, mode};
    ICharBroadcast(CHAR_MSG_EFFECT_COUNT, post, sizeof(post));
}

void CharCliOnPrefData(uint32_t bytes, const uint8_t* data) {
    // With zero bytes the data pointer is replaced by null, so the service never receives a
    // pointer to nothing.
    ICharSrvServices().prefSetCharacterData(bytes, bytes ? data : nullptr);
}

void CharCliOnPrefReset(uint32_t agent, uint32_t value) {
    const CharSrvServices& services = ICharSrvServices();
    // All preferences are written before either broadcast, so listeners that read them see the
    // reset state. The agent goes only into the second broadcast.
    services.prefSetValue(CHAR_PREF_SEALED_SEED, value);
    services.prefSetValue(CHAR_PREF_SEALED_COUNT, CHAR_PREF_SEALED_COUNT_RESET);
    for (uint32_t flag = CHAR_PREF_SEALED_FLAG_FIRST; flag <= CHAR_PREF_SEALED_FLAG_LAST; ++flag)
        services.prefSetFlag(flag, 1);
    ICharBroadcastValue(CHAR_MSG_PREF_RESET, value);
    ICharBroadcast(CHAR_MSG_SKILL_BAR_CHANGED, &agent, sizeof(agent));
}

// ---------------------------------------------------------------------------
// Accessors.

uint32_t CharCliGetStat(uint32_t stat) {
    ASSERT_TEXT(stat < CHAR_STATS, "stat < arrsize(context->stat)");
    // Slot 1 is the announced value; deltas of a batch still pending are not in it.
    return CharStatCtx()->stat[stat][1];
}

uint32_t CharCliCompareStat1And3() {
    const CharCliContext* context = CharStatCtx();
    const uint32_t stat1 = context->stat[1][1];
    const uint32_t stat3 = context->stat[3][1];
    // Equal gives 4, stat 3 ahead gives 1, stat 1 ahead gives 0. Both sides are announced values.
    return stat1 == stat3 ? 4 : stat3 > stat1 ? 1 : 0;
}

uint32_t CharCliGetStatExtra(uint32_t index) {
    ASSERT(index < 4);
    return CharStatCtx()->statExtra[index];
}

bool CharCliVisIsSet(uint32_t vis) {
    ASSERT_TEXT(vis < CHAR_STATS_VIS, "vis < CHAR_STATS_VIS");
    // One bit per stat; the range check above also keeps the shift count valid.
    return (CharStatCtx()->visFlags >> vis) & 1;
}

bool CharCliIsStatVisible(uint32_t bit) {
    return CharCliVisIsSet(bit);
}

uint32_t CharCliExperienceGetLevelBounds(uint32_t experience, uint64_t* requirement,
                                         uint64_t* nextRequirement) {
    return CharDataExperienceGetLevelBounds(experience, requirement, nextRequirement);
}

uint32_t CharCliGetCharacterValue() {
    return CharStatCtx()->characterValue;
}

uint32_t CharCliGetEffectCount() {
    return CharStatCtx()->effectCount;
}

uint32_t CharCliGetEffectMode() {
    return CharStatCtx()->effectMode;
}

// Walks the titles whose values[1] is not zero. Start the cursor at 0 and call until -1: with
// values 0, 7, 0, 3 the calls return 1, 3 and then -1.
int CharCliTitleEnum(uint32_t* cursor) {
    const TArray<CharTitle>& titles = CharStatCtx()->titles;
    while (*cursor < titles.Count()) {
        // The cursor moves past the title before the test, so the next call resumes behind the one
        // returned.
        const uint32_t title = (*cursor)++;
        if (titles[title].values[1])
            return static_cast<int>(title);
    }
    return -1;
}

// Returns the table's own eight words, not a copy; the id must be inside the table.
const uint32_t* CharCliTitleGet(uint32_t title) {
    const TArray<CharTitle>& titles = CharStatCtx()->titles;
    ASSERT(title < titles.Count());
    return titles[title].values;
}

const wchar_t* CharCliTitleGetName(uint32_t title) {
    const TArray<CharTitle>& titles = CharStatCtx()->titles;
    ASSERT(title < titles.Count());
    return titles[title].name.Get();
}

const wchar_t* CharCliTitleGetDescription(uint32_t title) {
    const TArray<CharTitle>& titles = CharStatCtx()->titles;
    ASSERT(title < titles.Count());
    return titles[title].description.Get();
}

uint32_t CharCliTitleGetValue(uint32_t title) {
    const TArray<CharTitle>& titles = CharStatCtx()->titles;
    // Unlike the other title getters, this accepts an id beyond the table and answers 0.
    return title < titles.Count() ? titles[title].values[1] : 0;
}

// Returns false for a track beyond the table and leaves both outputs untouched.
bool CharCliTitleTrackGet(uint32_t track, uint32_t* flags, uint32_t* tier) {
    const TArray<CharTitleTrack>& tracks = CharStatCtx()->titleTracks;
    if (track >= tracks.Count())
        return false;
    *flags = tracks[track].flags;
    *tier = tracks[track].tier;
    return true;
}

// Bit 0 of the flags splits the tier at its last decimal digit: 47 is passed as 4 and 7. Otherwise
// the tier is passed whole.
const CodedString* CharCliFormatTier(uint32_t flags, uint32_t tier) {
    if (flags & 1)
        return TextEncode(33145, {{1, tier / 10}, {2, tier % 10}});
    return TextEncode(4, {{1, tier}});
}

const CodedString* CharCliTitleTrackGetName(uint32_t track, uint32_t grammar, bool withTier) {
    const TArray<CharTitleTrack>& tracks = CharStatCtx()->titleTracks;
    ASSERT(track < tracks.Count());
    const CharTitleTrack& record = tracks[track];
    const CodedString* name = record.name.Get();
    if (!withTier)
        return name;
    // An empty or malformed name is returned as it is, without the tier, rather than embedded in a
    // larger coded text.
    if (!*name || !TextValidateCoded(name)) {
        LogMsgA(LOG_DIAGNOSTIC, "Title track %u: name is not a valid coded text", track);
        return name;
    }
    const CodedString* tierText = CharCliFormatTier(record.flags, record.tier);
    // Any nonzero grammar selects text 10, zero selects 11; the name and the tier text follow as
    // two consecutive coded parameters.
    return TextAppend(TextEncodeId(grammar ? 10 : 11), 33146,
                      {{TEXT_PARAM_CODED1, name}, {TEXT_PARAM_CODED1 + 1, tierText}});
}
