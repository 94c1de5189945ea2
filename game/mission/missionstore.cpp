// Five small stores of the mission client: features (cached for a minute),
// the clock, configuration values, progress bars and the observe list.
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/mission/missioncli_int.h"

namespace {

// Turns incoming mission messages into stored state in the shared client context and answers
// queries from it. The IMissionOn handlers read the fields strictly in message order, update a
// store and post a notification, while the MissionCli functions read the same stores or send a
// request. Features and the observe list arrive in pieces: single messages collect entries, and a
// closing message announces them. Pointers handed out lead into the stores, so they last only
// until a later message replaces or clears the entry.
constexpr uint32_t FEATURE_CACHE_MS = 60000;
constexpr uint32_t OBSERVE_REQUEST_MS = 15000;

// Packs the pair into one map key: group 2 and id 5 give 0x00020005. Pairs stay distinct as long
// as id fits in 16 bits.
uint32_t FeatureKey(uint32_t group, uint32_t id) {
    return (group << 16) | id;
}

// The details hold raw pointers into the buffers, so both are always dropped together.
void FreeDetails(MissionFeature* feature) {
    feature->details.clear();
    feature->buffers.clear();
}

// A narrow copy (at most 127 characters) of a configuration name.
std::string ConfigName(const wchar_t* name) {
    std::string out;
    // The bound leaves room for a terminator within MISSION_CLI_CONFIG_NAME_CHARS. Longer names
    // are cut, so two names that agree up to the cut share one entry.
    for (size_t i = 0; name[i] && i < MISSION_CLI_CONFIG_NAME_CHARS - 1; ++i)
        out.push_back((char)name[i]);
    return out;
}

// Overwrites the value of a known name and adds an unknown one. The size limit is tested only for
// new names, so a full table still accepts updates to the names it holds.
template <class Table, class Value>
int StoreConfig(uint32_t id, Table* table, const std::string& name, const Value& value) {
    auto it = table->find(name);
    if (it != table->end()) {
        it->second = value;
        return 1;
    }
    if (table->size() >= MISSION_CONFIG_MAX)
        return IMissionDrop(id, "configuration table full");
    table->emplace(name, value);
    return 1;
}

// Splits the two low flag bits into separate fields: flags 6 gives 0 and 1. The caption pointer
// leads into the clock itself, which must therefore exist for the whole post.
void PostClock(const MissionClock& clock) {
    MissionClockMsg msg = {clock.flags & 1, (clock.flags >> 1) & 1, clock.caption.c_str()};
    IMissionPost(MISSION_MSG_CLOCK, &msg);
}

// The payload is a local, so a receiver that wants to keep the id has to copy it.
void PostBar(uint32_t msgId, uint32_t id) {
    uint32_t payload = id;
    IMissionPost(msgId, &payload);
}

// Bar value fields of messages 415 and 417: signed byte, rate, start, colours.
void TakeBarValues(MissionBar* bar, CMissionReader& in) {
    // Only the low byte counts and it is read as signed: 0xFF becomes -1, 0x7F stays 127.
    bar->value = (int8_t)(uint8_t)in.Word();
    const uint32_t rateBits = in.Word();
    const uint32_t startBits = in.Word();
    // The words carry the bit patterns of floats; copying the bytes reinterprets them, where a
    // cast would convert the integer's value.
    memcpy(&bar->rate, &rateBits, sizeof(float));
    memcpy(&bar->fill, &startBits, sizeof(float));
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // up as 0.
    if (!(bar->fill >= 0.0f))
        bar->fill = 0.0f;
    if (bar->fill > 1.0f)
        bar->fill = 1.0f;
    // A rate that is NaN, infinite or huge becomes 0, so the bar stands still instead of feeding
    // such a value into each tick.
    if (!(bar->rate == bar->rate) || bar->rate > 1e30f || bar->rate < -1e30f)
        bar->rate = 0.0f;
    bar->colorA = in.Word();
    bar->colorB = in.Word();
}

// An empty text counts as no caption. The flag keeps that apart, and MissionCliProgressGet turns
// it into a null pointer.
void TakeCaption(std::wstring* caption, bool* has, const wchar_t* text) {
    *has = text[0] != 0;
    caption->assign(*has ? text : L"");
}

}  // namespace

// Empties the tables listed here and leaves the clock and the configuration values alone. Stores
// that refer to one another are cleared together: the observe index with the entries it points at,
// and the list of live bars with the bars.
void IMissionClearInstanceTables(MissionCliContext* ctx) {
    for (MissionTournTable& table : ctx->tournTables)
        table.clear();
    // Equal pointers mean that no tournament batch is open, so a batch that was cut short is
    // forgotten here.
    ctx->tournDisplayed = ctx->tournFilling = &ctx->tournTables[0];
    ctx->tournNoticeFlags = 0;
    ctx->tournEntries.clear();
    ctx->matchQueue.clear();
    ctx->features.clear();
    ctx->teamParties.clear();
    ctx->teamPartyOrder.clear();
    ctx->observeTable.clear();
    ctx->observeByKey.clear();
    ctx->observeReceived.clear();
    ctx->scores.clear();
    for (auto& bar : ctx->bars)
        bar.reset();
    ctx->liveBars.clear();
}

// ---------------------------------------------------------------------------
// Features.

int IMissionOnFeature401(const void* message) {
    MissionCliContext* ctx = IMissionCliGetContext();
    CMissionReader in(message);
    const uint32_t group = in.Word();
    const uint32_t value = in.Word();
    const uint32_t featureId = in.Word();
    const uint32_t index = in.Word();
    const uint32_t word = in.Word();
    const wchar_t* caption = in.Text(64);
    const uint32_t count = in.Word();
    // The index decides how far the detail list is resized below, so it is limited before anything
    // is stored.
    if (index > MISSION_FEATURE_INDEX_MAX)
        return IMissionDrop(401, "detail index at most 63");
    const uint32_t key = FeatureKey(group, featureId);
    auto it = ctx->features.find(key);
    if (it == ctx->features.end()) {
        if (ctx->features.size() >= MISSION_FEATURE_MAX)
            return IMissionDrop(401, "feature table full");
        auto feature = std::make_unique<MissionFeature>();
        feature->group = group;
        feature->featureId = featureId;
        it = ctx->features.emplace(key, std::move(feature)).first;
    }
    MissionFeature* feature = it->second.get();
    // A feature already shown holds a finished set, so this detail starts a new one. Without the
    // reset, old details at indexes the new set does not use would remain.
    if (feature->shown) {
        FreeDetails(feature);
        feature->shown = false;
    }
    // One buffer: the caption, then the sub-texts, each terminated.
    std::vector<wchar_t> buffer;
    // Offsets are noted instead of pointers because the buffer may move while it grows. For the
    // caption "ab" and the sub-text "c" the starts are 0 and 3.
    std::vector<size_t> starts;
    auto append = [&buffer, &starts](const wchar_t* text) {
        starts.push_back(buffer.size());
        for (size_t i = 0; text[i]; ++i)
            buffer.push_back(text[i]);
        buffer.push_back(0);
    };
    append(caption);
    for (uint32_t k = 0; k < count; ++k)
        append(in.Text(20));
    auto detail = std::make_unique<MissionFeatDetail>();
    *detail = {};
    detail->group = group;
    detail->value = value;
    detail->featureId = featureId;
    detail->index = index;
    detail->word = word;
    detail->subTextCount = count;
    // The buffer is complete now. It is handed to the feature first, and the pointers are then
    // taken from the stored copy that will keep the text alive.
    feature->buffers.push_back(std::move(buffer));
    const std::vector<wchar_t>& owned = feature->buffers.back();
    detail->caption = owned.data() + starts[0];
    for (uint32_t k = 0; k < count; ++k)
        detail->subTexts[k] = owned.data() + starts[k + 1];
    // Growing the list leaves null places at indexes not yet received: index 2 as the first detail
    // gives two nulls before it.
    if (feature->details.size() <= index)
        feature->details.resize(index + 1);
    // A second detail with the same index replaces the first; the first one's text stays in
    // buffers until the whole set is freed.
    feature->details[index] = std::move(detail);
    return 1;
}

// Closes the set collected by message 401, stamps it for the cache and announces it. A feature
// that was never stored is ignored and still counts as handled.
int IMissionOnFeature402(const void* message) {
    MissionCliContext* ctx = IMissionCliGetContext();
    CMissionReader in(message);
    const uint32_t group = in.Word();
    const uint32_t featureId = in.Word();
    auto it = ctx->features.find(FeatureKey(group, featureId));
    if (it == ctx->features.end())
        return 1;
    MissionFeature* feature = it->second.get();
    // Still marked as shown means that no detail came since the last close, so the new answer is
    // empty and the old details must go.
    if (feature->shown)
        FreeDetails(feature);
    feature->shown = true;
    feature->shownMs = IMissionNowMs();
    uint32_t payload[2] = {group, featureId};
    IMissionPost(MISSION_MSG_FEATURE, payload);
    return 1;
}

// Returns null for an unknown feature, an index past the end or a gap in the set. The pointer
// lasts until the details are freed or the same index is received again.
const MissionFeatDetail* MissionCliFeatGet(uint32_t group, uint32_t id, uint32_t index) {
    const MissionCliContext* ctx = IMissionCliGetContext();
    const auto it = ctx->features.find(FeatureKey(group, id));
    if (it == ctx->features.end() || index >= it->second->details.size())
        return nullptr;
    return it->second->details[index].get();
}

// Answers from the store if the set was closed less than a minute ago, by posting the same message
// that a fresh answer would cause. Closed at 1000, a request at 60999 is served locally and one at
// 61000 goes out.
void MissionCliFeatRequest(uint32_t group, uint32_t id) {
    const MissionCliContext* ctx = IMissionCliGetContext();
    const auto it = ctx->features.find(FeatureKey(group, id));
    if (it != ctx->features.end() && it->second->shown &&
        IMissionNowMs() - it->second->shownMs < FEATURE_CACHE_MS) {
        uint32_t payload[2] = {group, id};
        IMissionPost(MISSION_MSG_FEATURE, payload);
        return;
    }
    MissionCliSendFeatureRequest(group, id);
}

// ---------------------------------------------------------------------------
// Clock.

int IMissionOnClock(uint32_t id, const void* message) {
    MissionCliContext* ctx = IMissionCliGetContext();
    CMissionReader in(message);
    const uint32_t now = IMissionNowMs();
    switch (id) {
    case 381:
        ctx->clock.reset();
        IMissionPost(MISSION_MSG_CLOCK_REMOVED, nullptr);
        return 1;
    case 383: {
        const wchar_t* caption = in.Text(122);
        const uint32_t flags = in.Word();
        const uint32_t elapsed = in.Word();
        const uint32_t total = in.Word();
        // An existing clock is announced as removed before its successor is posted, so receivers
        // see the two as separate clocks.
        if (ctx->clock) {
            ctx->clock.reset();
            IMissionPost(MISSION_MSG_CLOCK_REMOVED, nullptr);
        }
        ctx->clock = std::make_unique<MissionClock>();
        ctx->clock->total = total;
        ctx->clock->flags = (flags & 3) | 4;
        // Converts elapsed time to a local start: now 10000 with 4000 elapsed gives 6000. Later
        // readings then need only the local time.
        ctx->clock->start = now - elapsed;
        ctx->clock->caption = caption;
        PostClock(*ctx->clock);
        return 1;
    }
    case 382: {
        const uint32_t elapsed = in.Word();
        MissionClock* clock = ctx->clock.get();
        if (!clock)
            return IMissionDrop(382, "a clock exists");
        // For a stopped clock the value is stored as it is, and an unchanged one causes no post.
        if (!(clock->flags & 4)) {
            if (clock->start == elapsed)
                return 1;
            clock->start = elapsed;
        } else {
            // A running clock is only ever corrected towards less elapsed time. With start 6000
            // and now 12000, an elapsed of 5500 gives 6500 and is taken, while 6200 gives 5800 and
            // is ignored.
            const uint32_t start = now - elapsed;
            // Later start: the wrapped difference is positive.
            if ((int32_t)(start - clock->start) <= 0)
                return 1;
            clock->start = start;
        }
        PostClock(*clock);
        return 1;
    }
    case 384: {
        const uint32_t elapsed = in.Word();
        if (!ctx->clock)
            return IMissionDrop(384, "a clock exists");
        // From here on start holds the elapsed time, so the flag has to be cleared in the same
        // step. Of the messages handled here, only 383 sets it again.
        ctx->clock->start = elapsed;
        ctx->clock->flags &= ~4u;
        return 1;
    }
    case 385: {
        const wchar_t* caption = in.Text(122);
        const uint32_t flag = in.Word();
        if (!ctx->clock)
            return IMissionDrop(385, "a clock exists");
        // Replaces bit 1 alone; the second flag and the running state are kept.
        ctx->clock->flags = (ctx->clock->flags & ~1u) | (flag ? 1 : 0);
        ctx->clock->caption = caption;
        PostClock(*ctx->clock);
        return 1;
    }
    }
    return IMissionDrop(id, "no clock message");
}

// Returns 0 and a time of 0 without a clock. Otherwise it gives the time left if there is a total,
// or the time elapsed if the total is 0.
int MissionCliClockGet(uint32_t* outMs) {
    ASSERT(outMs);
    const MissionClock* clock = IMissionCliGetContext()->clock.get();
    if (!clock) {
        *outMs = 0;
        return 0;
    }
    const uint32_t elapsed = (clock->flags & 4) ? IMissionNowMs() - clock->start : clock->start;
    // With a total of 60000, an elapsed time of 45000 gives 15000. Past the total the result stays
    // 0, since the unsigned subtraction would wrap.
    if (clock->total)
        *outMs = elapsed >= clock->total ? 0 : clock->total - elapsed;
    else
        *outMs = elapsed;
    return 1;
}

// ---------------------------------------------------------------------------
// Configuration values.

int IMissionOnConfig(uint32_t id, const void* message) {
    MissionCliContext* ctx = IMissionCliGetContext();
    CMissionReader in(message);
    const std::string name = ConfigName(in.Text(128));
    if (id == 386)
        return StoreConfig(id, &ctx->configNumbers, name, in.Word());
    if (id == 388)
        return StoreConfig(id, &ctx->configValues, name, in.Word());
    return StoreConfig(id, &ctx->configTexts, name, std::wstring(in.Text(256)));
}

// ---------------------------------------------------------------------------
// Progress bars.

int IMissionOnProgress(uint32_t id, const void* message) {
    MissionCliContext* ctx = IMissionCliGetContext();
    CMissionReader in(message);
    const uint32_t bar = in.Word();
    if (bar >= MISSION_CLI_PROGRESS_BARS)
        return IMissionDrop(id, "id < 32");
    std::unique_ptr<MissionBar>& slot = ctx->bars[bar];
    switch (id) {
    case 415: {
        if (slot)
            return IMissionDrop(id, "id >= m_array.Count() || !m_array[id]");
        // The bar is filled completely before it enters its slot, so the post below finds it with
        // captions and values in place.
        auto created = std::make_unique<MissionBar>();
        created->id = bar;
        const wchar_t* caption1 = in.Text(122);
        const wchar_t* caption2 = in.Text(122);
        TakeCaption(&created->caption1, &created->hasCaption1, caption1);
        TakeCaption(&created->caption2, &created->hasCaption2, caption2);
        TakeBarValues(created.get(), in);
        slot = std::move(created);
        ctx->liveBars.push_back(bar);
        PostBar(MISSION_MSG_BAR_ADDED, bar);
        return 1;
    }
    case 416:
        if (!slot)
            return IMissionDrop(id, "the bar exists");
        // Posted while the bar is still in its slot, so a receiver that runs within the post can
        // read it a last time.
        PostBar(MISSION_MSG_BAR_REMOVED, bar);
        slot.reset();
        for (size_t k = 0; k < ctx->liveBars.size(); ++k)
            if (ctx->liveBars[k] == bar) {
                ctx->liveBars.erase(ctx->liveBars.begin() + k);
                break;
            }
        return 1;
    case 417:
        if (!slot)
            return IMissionDrop(id, "the bar exists");
        TakeBarValues(slot.get(), in);
        PostBar(MISSION_MSG_BAR_CHANGED, bar);
        return 1;
    case 418: {
        if (!slot)
            return IMissionDrop(id, "the bar exists");
        const wchar_t* caption1 = in.Text(122);
        const wchar_t* caption2 = in.Text(122);
        TakeCaption(&slot->caption1, &slot->hasCaption1, caption1);
        TakeCaption(&slot->caption2, &slot->hasCaption2, caption2);
        PostBar(MISSION_MSG_BAR_CHANGED, bar);
        return 1;
    }
    }
    return IMissionDrop(id, "no progress message");
}

// The output is zeroed first, so a bad id or an empty slot leaves no old values in it. The caption
// pointers belong to the bar and end with its removal or its next caption change.
int MissionCliProgressGet(uint32_t id, MissionProgress* out) {
    ASSERT(out);
    *out = {};
    const MissionCliContext* ctx = IMissionCliGetContext();
    if (id >= MISSION_CLI_PROGRESS_BARS || !ctx->bars[id])
        return 0;
    const MissionBar& bar = *ctx->bars[id];
    out->id = id;
    out->caption1 = bar.hasCaption1 ? bar.caption1.c_str() : nullptr;
    out->caption2 = bar.hasCaption2 ? bar.caption2.c_str() : nullptr;
    out->value = bar.value;
    out->rate = bar.rate;
    out->fill = bar.fill;
    out->colorA = bar.colorA;
    out->colorB = bar.colorB;
    return 1;
}

// Advances the fill locally between messages and posts nothing; readers fetch it with
// MissionCliProgressGet. A fill of 0.5 with rate 0.1 becomes 0.7 after two seconds, and a negative
// rate lets it fall.
void MissionCliProgressTick(float seconds) {
    MissionCliContext* ctx = IMissionCliGetContext();
    for (uint32_t id : ctx->liveBars) {
        MissionBar& bar = *ctx->bars[id];
        float fill = bar.fill + seconds * bar.rate;
        // Keeps the fill between 0 and 1, with NaN again going to 0.
        if (!(fill >= 0.0f))
            fill = 0.0f;
        if (fill > 1.0f)
            fill = 1.0f;
        bar.fill = fill;
    }
}

// ---------------------------------------------------------------------------
// Observe list.

int IMissionOnObserve(uint32_t id, const void* message) {
    MissionCliContext* ctx = IMissionCliGetContext();
    if (id == 413) {
        ctx->observeTable.clear();
        ctx->observeByKey.clear();
        for (auto& entry : ctx->observeReceived) {
            // The raw pointer is taken before the entry is moved; moving the owner does not change
            // the object's address, so the index may keep it.
            MissionObserveEntry* raw = entry.get();
            auto found = ctx->observeByKey.find(raw->gameKey);
            // An earlier entry with the same key leaves the table. Keys 7, 9, 7 end as 9, 7, with
            // the index pointing at the second 7.
            if (found != ctx->observeByKey.end()) {
                IMissionDrop(413, "one entry per game key (later one kept)");
                for (size_t k = 0; k < ctx->observeTable.size(); ++k)
                    if (ctx->observeTable[k].get() == found->second) {
                        ctx->observeTable.erase(ctx->observeTable.begin() + k);
                        break;
                    }
            }
            ctx->observeByKey[raw->gameKey] = raw;
            ctx->observeTable.push_back(std::move(entry));
        }
        // Only emptied owners are left here; they must go so that the next list starts from
        // nothing.
        ctx->observeReceived.clear();
        IMissionPost(MISSION_MSG_OBSERVE_LIST, nullptr);
        return 1;
    }
    if (ctx->observeReceived.size() >= MISSION_OBSERVE_MAX)
        return IMissionDrop(id, "observe list full");
    CMissionReader in(message);
    auto entry = std::make_unique<MissionObserveEntry>();
    for (uint32_t& field : entry->fields)
        field = in.Word();
    entry->gameKey = entry->fields[0];
    // The seventh field tells how many team blocks follow in the message.
    const uint32_t teams = entry->fields[6];
    std::vector<size_t> starts;
    for (uint32_t t = 0; t < teams; ++t) {
        uint32_t bytes[7];
        for (uint32_t& b : bytes)
            b = in.Word();
        const uint32_t value16 = in.Word();
        const uint32_t last = in.Word();
        const wchar_t* name = in.Text(48);
        // The first value carries two flags, split into words 1 and 2: a 2 gives 0 and 1. The
        // second value moves to word 0, and the remaining five fill words 3 to 7.
        uint32_t* words = entry->teams[t].words;
        words[0] = bytes[1];
        words[1] = bytes[0] & 1;
        words[2] = (bytes[0] >> 1) & 1;
        for (uint32_t k = 0; k < 5; ++k)
            words[3 + k] = bytes[2 + k];
        words[8] = value16;
        words[9] = last;
        // An offset, because names may be reallocated by the teams still to come.
        starts.push_back(entry->names.size());
        for (size_t i = 0; name[i]; ++i)
            entry->names.push_back(name[i]);
        entry->names.push_back(0);
    }
    // The name pointers are set in a second pass, once names has reached its final size.
    for (uint32_t t = 0; t < teams; ++t)
        entry->teams[t].name = entry->names.data() + starts[t];
    ctx->observeReceived.push_back(std::move(entry));
    return 1;
}

uint32_t MissionCliObserveCount() {
    return (uint32_t)IMissionCliGetContext()->observeTable.size();
}

const MissionObserveEntry* MissionCliObserveGetAt(uint32_t index) {
    const MissionCliContext* ctx = IMissionCliGetContext();
    return index < ctx->observeTable.size() ? ctx->observeTable[index].get() : nullptr;
}

// Finds only entries of the published list, not ones still being collected.
const MissionObserveEntry* MissionCliObserveFind(uint32_t gameKey) {
    const MissionCliContext* ctx = IMissionCliGetContext();
    const auto it = ctx->observeByKey.find(gameKey);
    return it == ctx->observeByKey.end() ? nullptr : it->second;
}

// A window may offer a game that a newer list has dropped, so the key is looked up again before
// the request is sent.
void MissionCliObserve(uint32_t gameKey) {
    if (!MissionCliObserveFind(gameKey)) {
        LogMsgA(LOG_WARNING, "Mission client: game %08x is no longer listed; not observed",
                gameKey);
        return;
    }
    const uint32_t msg[2] = {140, gameKey};
    IMissionSendBlock(sizeof(msg), msg);
}

void MissionCliRequestObserveList() {
    MissionCliContext* ctx = IMissionCliGetContext();
    const uint32_t now = IMissionNowMs();
    // A stored time of 0 means that nothing was requested yet. Within 15 seconds of a request the
    // present list is announced again instead: asked at 20000, a call at 34999 sends nothing and
    // one at 35000 does.
    if (ctx->lastObserveRequestMs && now - ctx->lastObserveRequestMs < OBSERVE_REQUEST_MS) {
        IMissionPost(MISSION_MSG_OBSERVE_LIST, nullptr);
        return;
    }
    MissionCliSendObserveListRequest();
    ctx->lastObserveRequestMs = now;
}
