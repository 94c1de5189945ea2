// Quests, map markers, the explored map and mission completion.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/char/charcli_int.h"
#include "game/char/charenv.h"
#include "game/char/charmsg.h"
#include "game/char/charsrv.h"

namespace {

// Quest ids above this set no bit in the completed-quest set (the set would
// grow to the id).
constexpr uint32_t CHAR_QUEST_DONE_BIT_MAX = 0xFFFF;

CharCliContext* Ctx() {
    return ICharCliGetContext();
}

// The fourth word of the point is set to 0 here, since a received position has only x, y and
// plane. SetPoint copies all of a CharPoint into broadcasts, so that word must hold a known value.
CharPoint PointOf(const CharRecvPoint& position) {
    return CharPoint{position.x, position.y, position.plane, 0};
}

// Relies on challengeSortArray staying in ascending questId order; FindOrInsertQuest and
// CharCliOnQuestRemove keep that order. Returns null on a miss. The pointer leads into the array,
// so don't hold it across an insert or a delete.
CharQuest* FindQuest(uint32_t quest) {
    return Ctx()->challengeSortArray.SortedFind(quest, nullptr, &CharQuest::questId);
}

// A quest the message needs in the log, or null with a log line.
CharQuest* NeedQuest(uint32_t quest, uint32_t message) {
    CharQuest* record = FindQuest(quest);
    if (!record)
        LogMsgA(LOG_DIAGNOSTIC, "Quest message %u: quest %u is not in the log", message, quest);
    return record;
}

// Uses flags only for a new record. A quest already in the log comes back unchanged, so a caller
// that wants its flags replaced must assign them itself, as CharCliOnQuestInfo does.
CharQuest* FindOrInsertQuest(uint32_t quest, uint32_t flags) {
    TArray<CharQuest>& quests = Ctx()->challengeSortArray;
    unsigned index;
    // On a miss, index is the place where the quest belongs, which lets the insert below keep the
    // array sorted.
    if (CharQuest* record = quests.SortedFind(quest, &index, &CharQuest::questId))
        return record;
    CharQuest record;
    record.questId = quest;
    record.flags = flags;
    record.logValue = 0;
    record.markerPoint = CharPointUnset();
    record.markerMap = CHAR_MAP_NONE;
    quests.Insert(index, record);
    // The array holds its own copy of the local record, so the caller must get the element and not
    // the local.
    return &quests[index];
}

// The marker is read from the record, so handlers must store the new point and map before they
// post. The flags come separately because CharCliOnQuestAdd posts those of the message, which can
// differ from the ones stored.
void PostQuest(uint32_t msgId, const CharQuest& quest, uint32_t flags) {
    CharQuestNotice post = {quest.questId,         quest.markerPoint.x, quest.markerPoint.y,
                            quest.markerPoint.plane, quest.markerPoint.reserved, quest.markerMap,
                            flags};
    ICharBroadcast(msgId, &post, sizeof(post));
}

// Copies x, y, plane and the reserved word as raw bits; out must have room for a whole CharPoint.
void SetPoint(uint32_t out[4], const CharPoint& point) {
    memcpy(out, &point, sizeof(CharPoint));
}

// Raw words of a bit set whose word count is fixed (the explored map).
void SetWordCount(CBitArray* bits, unsigned words) {
    // The words are zeroed after the resize so that no bits of an earlier map survive. That
    // matters because the decoder and MarkSpan only ever set bits.
    bits->SetCount(words, words);
    if (words)
        bits->Zero(0, words);
}

// Leaves the array with a count of 0, which CharCliOnMapInitData takes to mean that no image is in
// progress.
void FreeBits(TArray<uint8_t>* data) {
    TArray<uint8_t> empty;
    *data = empty;
    data->Truncate(0);
}

// Sets bits [first, first + count) of words.
void SetRange(uint32_t* words, uint64_t first, uint64_t count) {
    // Each pass fills at most one word. With first 30 and count 5, the first pass sets bits 30 and
    // 31 of word 0, and the second sets the low three bits of word 1 with mask 7.
    while (count) {
        const uint32_t shift = static_cast<uint32_t>(first & 31);
        const uint64_t take = std::min<uint64_t>(count, 32 - shift);
        // A full word gets its own case because shifting a 32-bit value by 32 is undefined in C++.
        const uint32_t mask = take == 32 ? 0xFFFFFFFFu : ((1u << take) - 1) << shift;
        words[first >> 5] |= mask;
        first += take;
        count -= take;
    }
}

// Builds mapDims and mapBits from the collected image. With no image bytes the result is a map of
// the given size with no block explored.
void DecodeImage(CharCliContext* context) {
    const uint32_t x = context->accumMapInitDims[0];
    const uint32_t y = context->accumMapInitDims[1];
    // Checked before anything is written, so a refused width leaves the previous map whole. A
    // width in multiples of 32 makes every row start on a word: 64 by 48 blocks take 2 words a
    // row, 96 in all.
    if (x % 32) {
        LogMsgA(LOG_DIAGNOSTIC, "Explored map: width %u is not a multiple of 32", x);
        return;
    }
    context->mapDims[0] = x;
    context->mapDims[1] = y;
    // Must come before the decode: it gives the array its size and clears it, and the decoder
    // neither checks the size nor clears bits.
    SetWordCount(&context->mapBits, x / 32 * y);
    CharMapDecodeBands(context->accumMapInitData.Ptr(), context->accumMapInitData.Count(), x, y,
                       context->mapBits.Ptr());
}

// Marks count blocks of one row, starting at x. The bit index is x + y * width, so in a map 64
// wide, block (3, 2) is bit 131. The span may not run past the row, or it would mark blocks at the
// start of the next one.
void MarkSpan(CharCliContext* context, uint32_t x, uint32_t y, uint32_t count) {
    ASSERT_TEXT(x + count <= context->mapDims[0], "x + markSpanCount <= context->mapDims.x");
    ASSERT_TEXT(y < context->mapDims[1], "y < context->mapDims.y");
    ASSERT(count);
    SetRange(context->mapBits.Ptr(), x + static_cast<uint64_t>(y) * context->mapDims[0], count);
}

void PostReward(uint32_t msgId, uint32_t first, uint32_t second, uint32_t third) {
    // The record takes the values in the order first, third, second, so the arguments 10, 20, 30
    // are stored as 10, 30, 20.
    const CharRewardRecord record = {4, {first, third, second}};
    const bool present = first || second || third;
    // When all three values are 0, the post goes out with a count of 0 and a null pointer.
    // Otherwise it points at the local record, which is gone once this function returns, so a
    // receiver must copy what it keeps.
    CharMsgReward post = {0, present ? 1u : 0u, present ? &record : nullptr};
    ICharBroadcast(msgId, &post, sizeof(post));
}

// The size is in bytes, so callers that hold a word count multiply by 4. A size of 0 empties the
// set and leaves data unread.
void ReplaceBits(CBitArray* bits, uint32_t bytes, const void* data) {
    if (bytes)
        bits->SetBytes(data, bytes);
    else
        bits->Truncate(0);
}

}  // namespace

// Decodes an image stored in bands of 16 rows. Each band is a 2-byte length followed by run
// lengths that alternate between clear and set, starting with clear. Only set runs are written, so
// words must arrive zeroed with room for x * y bits. Rows after the last whole group of 16 have no
// band and stay clear.
void CharMapDecodeBands(const uint8_t* image, uint32_t bytes, uint32_t x, uint32_t y,
                        uint32_t* words) {
    const uint64_t bandBits = 16ull * x;
    uint32_t pos = 0;
    // pos never passes bytes, so the unsigned subtraction can't wrap. An image that ends early
    // leaves the remaining bands clear.
    for (uint32_t band = 0; band < y / 16 && bytes - pos >= 2; ++band) {
        // The low byte comes first: the bytes 5 and 1 give a length of 261.
        const uint32_t length = image[pos] | static_cast<uint32_t>(image[pos + 1]) << 8;
        pos += 2;
        // Cuts a length that claims more than the image holds down to what is left, which keeps
        // every read below inside the buffer.
        const uint32_t end = pos + std::min(length, bytes - pos);
        const uint64_t bandFirst = band * bandBits;
        uint64_t at = 0;  // within the band
        bool set = false;
        bool first = true;
        while (pos < end) {
            uint64_t run = 0;
            // A byte of 255 means that the run goes on in the next byte, so 255, 10 adds up to 265
            // and 255, 0 to 255. A band that ends on a 255 ends the run there.
            for (;;) {
                const uint8_t byte = image[pos++];
                run += byte;
                if (byte != 255 || pos == end)
                    break;
            }
            // Every run but the first is stored as its length minus one, since only the first can
            // be empty. The bytes 3, 4 mean 3 clear bits and then 5 set ones; a first byte of 0
            // makes the band begin with set bits.
            if (!first)
                ++run;
            first = false;
            // The run is clipped to its band, so an overlong one can't write into the next band or
            // past the end of the map. The test on at also keeps bandBits - at from being zero.
            if (set && at < bandBits)
                SetRange(words, bandFirst + at, std::min(run, bandBits - at));
            at = std::min(at + run, bandBits);
            set = !set;
        }
        pos = end;
    }
}

// ---------------------------------------------------------------------------
// Quests.

void CharCliOnQuestAdd(uint32_t quest, const CharRecvPoint& position, uint32_t map, uint32_t flags,
                       const wchar_t* name, const wchar_t* objective, const wchar_t* logText,
                       uint32_t logValue) {
    // If the quest is already in the log, its stored flags stay as they are, while the broadcast
    // below carries the flags of the message.
    CharQuest* record = FindOrInsertQuest(quest, flags);
    record->name.Set(name);
    record->objective.Set(objective);
    record->markerPoint = PointOf(position);
    record->markerMap = map;
    record->logText.Set(logText);
    record->logValue = logValue;
    // Set before the broadcast, so a receiver that calls CharCliQuestGetActive already gets this
    // quest.
    Ctx()->activeQuest = quest;
    PostQuest(CHAR_MSG_QUEST, *record, flags);
}

void CharCliOnQuestInfo(uint32_t quest, uint32_t flags, const wchar_t* name,
                        const wchar_t* objective, const wchar_t* logText, uint32_t logValue) {
    // This flag is the client's own note that a description is stored; CharCliOnQuestDescription
    // sets it. Taking it from the server would make CharCliQuestGetDescription hand out texts that
    // never arrived.
    if (flags & CHAR_CHALLENGE_FLAG_DESC_FILLED) {
        LogMsgA(LOG_DIAGNOSTIC, "Quest info %u: description flag from the server dropped", quest);
        return;
    }
    CharQuest* record = FindOrInsertQuest(quest, flags);
    // Replaces all flags, which also clears the description flag. CharCliQuestGetDescription then
    // returns false until a new description comes.
    record->flags = flags;
    record->name.Set(name);
    record->objective.Set(objective);
    record->logText.Set(logText);
    record->logValue = logValue;
    // This message has no position, so any earlier marker is dropped until a marker message sets
    // one again. Unlike CharCliOnQuestAdd, this handler leaves the active quest alone.
    record->markerPoint = CharPointUnset();
    record->markerMap = CHAR_MAP_NONE;
    PostQuest(CHAR_MSG_QUEST, *record, flags);
}

void CharCliOnQuestDescription(uint32_t quest, const wchar_t* description, const wchar_t* summary) {
    CharQuest* record = NeedQuest(quest, 75);
    if (!record)
        return;
    record->flags |= CHAR_CHALLENGE_FLAG_DESC_FILLED;
    record->description.Set(description);
    record->summary.Set(summary);
    PostQuest(CHAR_MSG_QUEST_DESCRIPTION, *record, record->flags);
}

void CharCliOnQuestSummary(uint32_t quest, const wchar_t* summary) {
    CharQuest* record = NeedQuest(quest, 83);
    // A summary alone is ignored until the description has arrived, because the two are read
    // together.
    if (!record || !(record->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return;
    record->summary.Set(summary);
    PostQuest(CHAR_MSG_QUEST_DESCRIPTION, *record, record->flags);
}

void CharCliOnQuestMarker(uint32_t quest, const CharRecvPoint& position, uint32_t map) {
    CharQuest* record = NeedQuest(quest, 76);
    if (!record)
        return;
    record->flags |= 2;
    record->markerPoint = PointOf(position);
    record->markerMap = map;
    PostQuest(CHAR_MSG_QUEST_MARKER, *record, record->flags);
}

void CharCliOnQuestMarkerMove(uint32_t quest, const CharRecvPoint& position, uint32_t map) {
    CharQuest* record = NeedQuest(quest, 80);
    if (!record)
        return;
    // The new place is stored for any quest in the log, but only a move of the active quest is
    // broadcast. For the others it shows when they are made active. Unlike CharCliOnQuestMarker,
    // this leaves the flags alone.
    record->markerPoint = PointOf(position);
    record->markerMap = map;
    if (Ctx()->activeQuest == quest)
        PostQuest(CHAR_MSG_QUEST_MOVED, *record, record->flags);
}

// The client's own choice of a quest: it takes effect locally and is broadcast first, then the
// server is told. CharCliOnQuestActive is the server's counterpart and sends nothing back.
void CharCliQuestSetActive(uint32_t quest) {
    CharCliContext* context = Ctx();
    const CharQuest* record =
        context->challengeSortArray.SortedFind(quest, nullptr, &CharQuest::questId);
    if (!record) {
        // The quest log may still show a quest the reset of a map change took.
        LogMsgA(LOG_DIAGNOSTIC, "CharCliQuestSetActive: quest %u is not in the log", quest);
        return;
    }
    context->activeQuest = quest;
    PostQuest(CHAR_MSG_QUEST_MOVED, *record, record->flags);
    // An infinite x is the test for a quest without a marker; the server is then sent 1, otherwise
    // 0.
    const bool noMarker = std::isinf(record->markerPoint.x);
    CharMsgSendQuestSetActive(quest, noMarker ? 1 : 0);
}

void CharCliOnQuestActive(uint32_t quest, const CharRecvPoint& position, uint32_t map) {
    CharQuest* record = NeedQuest(quest, 82);
    if (!record)
        return;
    record->markerPoint = PointOf(position);
    record->markerMap = map;
    Ctx()->activeQuest = quest;
    PostQuest(CHAR_MSG_QUEST_ACTIVE, *record, record->flags);
}

void CharCliOnQuestRemove(uint32_t quest) {
    CharCliContext* context = Ctx();
    unsigned index;
    if (context->challengeSortArray.SortedFind(quest, &index, &CharQuest::questId)) {
        // The ordered delete keeps the array sorted, which SortedFind needs.
        context->challengeSortArray.DeleteOrdered(index);
        if (context->activeQuest == quest)
            context->activeQuest = 0;
    }
    // Sent even if the quest wasn't in the log. The record is already gone by now, so receivers
    // get only the id and can't look the quest up.
    ICharBroadcast(CHAR_MSG_QUEST_REMOVED, &quest, sizeof(quest));
}

// The bit is set before the removal is broadcast, so receivers of that message already find the
// quest among the completed ones. An id above the limit is still removed from the log. The limit
// keeps the set to 65536 bits, or 2048 words.
void CharCliOnQuestDone(uint32_t quest) {
    if (quest > CHAR_QUEST_DONE_BIT_MAX)
        LogMsgA(LOG_DIAGNOSTIC, "Quest done: quest id %u above %u sets no bit", quest,
                CHAR_QUEST_DONE_BIT_MAX);
    else
        Ctx()->questDoneBits.SetBits(quest, 1, 1);
    CharCliOnQuestRemove(quest);
}

void CharCliOnQuestDoneBits(uint32_t count, const uint32_t* words) {
    ReplaceBits(&Ctx()->questDoneBits, count * 4, words);
}

void CharCliOnObjectivePoint(const CharRecvPoint& position) {
    CharCliContext* context = Ctx();
    context->objectivePoint = PointOf(position);
    uint32_t post[4];
    SetPoint(post, context->objectivePoint);
    ICharBroadcast(CHAR_MSG_OBJECTIVE_POINT, post, sizeof(post));
}

// Start with a cursor of 0 and call until -1. Ids come in ascending order. The cursor is a plain
// array index, so adding or removing a quest between calls can repeat or skip one.
int CharCliQuestEnum(uint32_t* cursor) {
    const TArray<CharQuest>& quests = Ctx()->challengeSortArray;
    if (*cursor >= quests.Count())
        return -1;
    return static_cast<int>(quests[(*cursor)++].questId);
}

// The quest must be in the log, for instance an id from CharCliQuestEnum; a missing one is caught
// only by the assertion.
void CharCliQuestGetText(uint32_t quest, const wchar_t** name, const wchar_t** objective,
                         uint32_t* flags) {
    const CharQuest* ptr = FindQuest(quest);
    ASSERT(ptr);
    *name = ptr->name.Get();
    *objective = ptr->objective.Get();
    *flags = ptr->flags;
}

bool CharCliQuestGetDescription(uint32_t quest, const wchar_t** description,
                                const wchar_t** summary, const wchar_t** logText,
                                uint32_t* logValue) {
    const CharQuest* ptr = FindQuest(quest);
    ASSERT(ptr);
    // Until a description has arrived the outputs are left untouched, so the caller must check the
    // result before reading them.
    if (!(ptr->flags & CHAR_CHALLENGE_FLAG_DESC_FILLED))
        return false;
    *description = ptr->description.Get();
    *summary = ptr->summary.Get();
    *logText = ptr->logText.Get();
    *logValue = ptr->logValue;
    return true;
}

// Returns false with quest 0, an unset point and no map when the active id isn't in the log, as
// after the active quest was removed. The outputs are therefore filled in both cases.
bool CharCliQuestGetActive(uint32_t* quest, uint32_t point[4], uint32_t* map) {
    const CharCliContext* context = Ctx();
    if (const CharQuest* record = FindQuest(context->activeQuest)) {
        *quest = record->questId;
        SetPoint(point, record->markerPoint);
        *map = record->markerMap;
        return true;
    }
    *quest = 0;
    SetPoint(point, CharPointUnset());
    *map = CHAR_MAP_NONE;
    return false;
}

const uint32_t* CharCliGetQuestDoneBits(uint32_t* words) {
    *words = Ctx()->questDoneBits.Count();
    return Ctx()->questDoneBits.Ptr();
}

void CharCliGetObjectivePoint(uint32_t point[4]) {
    SetPoint(point, Ctx()->objectivePoint);
}

// ---------------------------------------------------------------------------
// The explored map.

void CharCliOnMapInitStart(uint32_t x, uint32_t y, uint32_t bytes) {
    CharCliContext* context = Ctx();
    // An image still being collected is dropped before the new header is checked. If the header is
    // refused, the buffer stays empty and the pieces that follow are dropped too, while the map
    // decoded earlier stays in place.
    context->accumMapInitOffset = 0;
    FreeBits(&context->accumMapInitData);
    if (x > CHAR_MAP_DIM_MAX || y > CHAR_MAP_DIM_MAX || bytes > CHAR_MAP_IMAGE_BYTES_MAX) {
        LogMsgA(LOG_DIAGNOSTIC, "Explored map: %u x %u blocks in %u bytes is past the limits", x, y,
                bytes);
        context->accumMapInitDims[0] = context->accumMapInitDims[1] = 0;
        return;
    }
    if (x % 32) {
        LogMsgA(LOG_DIAGNOSTIC, "Explored map: width %u is not a multiple of 32", x);
        context->accumMapInitDims[0] = context->accumMapInitDims[1] = 0;
        return;
    }
    context->accumMapInitDims[0] = x;
    context->accumMapInitDims[1] = y;
    // With no bytes to wait for, no piece would ever complete the image, so the blank map is built
    // at once.
    if (!bytes) {
        DecodeImage(context);
        return;
    }
    context->accumMapInitData.SetCount(bytes, bytes);
}

void CharCliOnMapInitData(uint32_t count, const uint32_t* words) {
    CharCliContext* context = Ctx();
    const uint32_t total = context->accumMapInitData.Count();
    if (context->accumMapInitOffset >= total) {
        LogMsgA(LOG_DIAGNOSTIC, "Explored map: a piece without an image in progress dropped");
        return;
    }
    // Pieces come in whole words, but the image may end inside one. With 10 bytes expected, a
    // piece of 3 words gives only its first 10 bytes. The product is 64-bit so that a large count
    // can't wrap.
    const uint32_t take = static_cast<uint32_t>(
        std::min<uint64_t>(4ull * count, total - context->accumMapInitOffset));
    if (take)
        memcpy(context->accumMapInitData.Ptr() + context->accumMapInitOffset, words, take);
    context->accumMapInitOffset += take;
    // The image is decoded only once complete; then the buffer is emptied, so a surplus piece is
    // dropped at the check above.
    if (context->accumMapInitOffset == total) {
        DecodeImage(context);
        context->accumMapInitOffset = 0;
        FreeBits(&context->accumMapInitData);
    }
}

void CharCliOnMapExplore(uint32_t x, uint32_t y) {
    CharCliContext* context = Ctx();
    if (!context->mapBits.Count())
        return;
    const uint32_t dimX = context->mapDims[0];
    const uint32_t dimY = context->mapDims[1];
    if (x >= dimX || y >= dimY) {
        LogMsgA(LOG_DIAGNOSTIC, "Explored map: block (%u, %u) outside %u x %u dropped", x, y, dimX,
                dimY);
        return;
    }
    // Marks the block and its neighbours, cut off at the edges. In a map of 64 by 48, block (0, 5)
    // marks columns 0 to 1 in rows 4 to 6.
    const uint32_t x0 = x ? x - 1 : 0;
    const uint32_t x1 = std::min(x + 1, dimX - 1);
    const uint32_t y0 = y ? y - 1 : 0;
    const uint32_t y1 = std::min(y + 1, dimY - 1);
    for (uint32_t row = y0; row <= y1; ++row)
        MarkSpan(context, x0, row, x1 - x0 + 1);
    ICharBroadcast(CHAR_MSG_MAP_EXPLORED, nullptr, 0);
}

const uint32_t* CharCliGetExploredMapBits(uint32_t* words) {
    *words = Ctx()->mapBits.Count();
    return Ctx()->mapBits.Ptr();
}

void CharCliGetMapDims(uint32_t* x, uint32_t* y) {
    *x = Ctx()->mapDims[0];
    *y = Ctx()->mapDims[1];
}

// ---------------------------------------------------------------------------
// Markers.

void CharCliOnMarkerSet(uint32_t marker, const CharRecvPoint& position, uint32_t value1,
                        uint32_t value2, uint32_t value3, const wchar_t* label) {
    // The id is also the index into the table, which grows as needed up to the limit. An id above
    // it gives null and changes nothing.
    CharMarker* slot = CharTableGrowTo(&Ctx()->markers, marker, CHAR_MARKER_ID_MAX);
    if (!slot) {
        LogMsgA(LOG_DIAGNOSTIC, "Marker %u: id above %u dropped", marker,
                static_cast<unsigned>(CHAR_MARKER_ID_MAX));
        return;
    }
    slot->markerId = marker;
    slot->point = PointOf(position);
    slot->values[0] = value1;
    slot->values[1] = value2;
    slot->values[2] = value3;
    slot->label.Set(label);
    ICharBroadcastValue(CHAR_MSG_MARKER, marker);
}

namespace {

// A slot counts as taken when its stored id equals its index. Slots that the table grew over, or
// that were cleared, don't pass this test for ids above 0.
CharMarker* MarkerSlot(uint32_t marker) {
    TArray<CharMarker>& markers = Ctx()->markers;
    if (marker >= markers.Count() || markers[marker].markerId != marker)
        return nullptr;
    return &markers[marker];
}

void CopyMarker(const CharMarker& marker, CharMarkerCopy* out) {
    out->markerId = marker.markerId;
    SetPoint(out->point, marker.point);
    memcpy(out->values, marker.values, sizeof(out->values));
    out->label = marker.label.Get();
}

}  // namespace

void CharCliOnMarkerRemove(uint32_t marker) {
    // The slot is cleared and not deleted, because deleting would shift the later markers away
    // from their ids. The broadcast is the same as for a change; receivers learn of the removal
    // when CharCliMarkerGet returns false.
    if (CharMarker* slot = MarkerSlot(marker)) {
        *slot = CharMarker{};
        ICharBroadcastValue(CHAR_MSG_MARKER, marker);
    }
}

void CharCliOnMarkerValue1(uint32_t marker, uint32_t value1) {
    if (CharMarker* slot = MarkerSlot(marker)) {
        slot->values[0] = value1;
        ICharBroadcastValue(CHAR_MSG_MARKER, marker);
    }
}

void CharCliOnMarkerValue3(uint32_t marker, uint32_t value3) {
    if (CharMarker* slot = MarkerSlot(marker)) {
        slot->values[2] = value3;
        ICharBroadcastValue(CHAR_MSG_MARKER, marker);
    }
}

bool CharCliMarkerEnum(uint32_t* cursor, CharMarkerCopy* out) {
    const TArray<CharMarker>& markers = Ctx()->markers;
    while (*cursor < markers.Count()) {
        // The cursor moves past the slot before the test, so the next call goes on behind the
        // marker returned. Slots with id 0 are skipped as empty.
        const CharMarker& marker = markers[(*cursor)++];
        if (marker.markerId) {
            CopyMarker(marker, out);
            return true;
        }
    }
    return false;
}

bool CharCliMarkerGet(uint32_t marker, CharMarkerCopy* out) {
    if (const CharMarker* slot = MarkerSlot(marker)) {
        ASSERT_TEXT(slot->markerId == marker, "marker.markerId == markerId");
        CopyMarker(*slot, out);
        return true;
    }
    *out = CharMarkerCopy{};
    // The label is an empty string instead of null, so a caller may use the copy without checking
    // the result.
    out->label = L"";
    return false;
}

// ---------------------------------------------------------------------------
// Missions, completion and locations.

void CharCliOnMissionBits(uint32_t bytes0, const uint32_t* bits0, uint32_t bytes1,
                          const uint32_t* bits1, uint32_t bytes2, const uint32_t* bits2,
                          uint32_t bytes3, const uint32_t* bits3, uint32_t bytes4,
                          const uint32_t* bits4) {
    // The sizes are in bytes here, unlike the word counts of the quest and location sets. Sets 0
    // and 1 feed CharCliMissionGetCompletion, 2 and 3 feed CharCliMissionGetCompletionHard, and 4
    // holds the marks of CharCliOnMissionMark.
    CBitArray* sets = Ctx()->missionBits;
    ReplaceBits(&sets[0], bytes0, bits0);
    ReplaceBits(&sets[1], bytes1, bits1);
    ReplaceBits(&sets[2], bytes2, bits2);
    ReplaceBits(&sets[3], bytes3, bits3);
    ReplaceBits(&sets[4], bytes4, bits4);
    ICharBroadcast(CHAR_MSG_MISSION_BITS, nullptr, 0);
}

void CharCliOnMissionBit(uint32_t mission, uint32_t flags) {
    // Flag 4 picks sets 2 and 3 instead of 0 and 1; flags 1 and 2 then give the two bits. Flags 5
    // set the bit in set 2 and clear it in set 3, so CharCliMissionGetCompletionHard returns 2.
    // Both bits are written each time, so a flag that is absent clears its bit.
    CBitArray* pair = Ctx()->missionBits + ((flags & 4) ? 2 : 0);
    pair[0].SetBits(mission, 1, (flags & 1) ? 1 : 0);
    pair[1].SetBits(mission, 1, (flags & 2) ? 1 : 0);
    ICharBroadcast(CHAR_MSG_MISSION_BITS, nullptr, 0);
}

void CharCliOnMissionMark(uint32_t mission, uint32_t value) {
    Ctx()->missionBits[4].SetBits(mission, 1, 1);
    const uint32_t post[2] = {mission, value};
    ICharBroadcast(CHAR_MSG_MISSION_MARK, post, sizeof(post));
}

// Joins two bits into a number from 0 to 3, with set 0 as the higher bit.
uint32_t CharCliMissionGetCompletion(uint32_t mission) {
    const CBitArray* sets = Ctx()->missionBits;
    return 2 * sets[0].GetBit(mission) + sets[1].GetBit(mission);
}

uint32_t CharCliMissionGetCompletionHard(uint32_t mission) {
    const CBitArray* sets = Ctx()->missionBits;
    return 2 * sets[2].GetBit(mission) + sets[3].GetBit(mission);
}

const uint32_t* CharCliGetMissionBits(uint32_t set, uint32_t* words) {
    ASSERT(set < 5);
    *words = Ctx()->missionBits[set].Count();
    return Ctx()->missionBits[set].Ptr();
}

void CharCliOnCompletionEntry(uint32_t kind, uint32_t value, uint32_t value2, uint32_t value3) {
    TArray<CharCompletionEntry>& entries = Ctx()->accumCompletionEntries;
    // At the limit the whole list is thrown away along with the new entry, and collecting starts
    // over with the next one.
    if (entries.Count() >= CHAR_COMPLETION_ENTRIES_MAX) {
        LogMsgA(LOG_DIAGNOSTIC, "Completion entries: more than %u dropped",
                static_cast<unsigned>(CHAR_COMPLETION_ENTRIES_MAX));
        entries.Truncate(0);
        return;
    }
    entries.Add(CharCompletionEntry{kind, {value, value2, value3}});
}

// Closes the list built by CharCliOnCompletionEntry. The post points into that list, so it may be
// emptied only after the broadcast; emptying it keeps these entries out of the next completion.
void CharCliOnCompletion(uint32_t medal, const wchar_t* text) {
    TArray<CharCompletionEntry>& entries = Ctx()->accumCompletionEntries;
    CharMsgCompletion post = {text, entries.Count(), entries.Ptr(), medal};
    ICharBroadcast(CHAR_MSG_COMPLETION, &post, sizeof(post));
    entries.Truncate(0);
}

void CharCliOnCompletionRecord(uint32_t value, uint32_t value2, uint32_t value3, uint32_t value4,
                               uint32_t value5) {
    // The record stores value3, value5, value4 in that order. The first two arguments don't go
    // into it; their low two bits end the post, value2 before value.
    const CharRewardRecord record = {4, {value3, value5, value4}};
    const bool present = value3 || value5;
    CharMsgCompletionRecord post = {0, present ? 1u : 0u, present ? &record : nullptr, value2 & 3,
                                    value & 3};
    ICharBroadcast(CHAR_MSG_COMPLETION_RECORD, &post, sizeof(post));
}

void CharCliOnCompletionReward(uint32_t value, uint32_t value2, uint32_t value3) {
    PostReward(CHAR_MSG_REWARD, value, value2, value3);
}

void CharCliOnCompletionRewardB(uint32_t value, uint32_t value2, uint32_t value3) {
    PostReward(CHAR_MSG_REWARD_B, value, value2, value3);
}

void CharCliOnLocationBits(uint32_t count, const uint32_t* words) {
    ReplaceBits(&Ctx()->locationBits, count * 4, words);
}

void CharCliOnLocationBit(uint32_t bit, uint32_t value, uint32_t value2) {
    Ctx()->locationBits.SetBits(bit, 1, 1);
    // The middle value is fixed at 0, and the post always has one record, even when both values
    // are 0.
    const CharRewardRecord record = {4, {value, 0, value2}};
    CharMsgReward post = {0, 1, &record};
    ICharBroadcast(CHAR_MSG_LOCATION, &post, sizeof(post));
}

const uint32_t* CharCliGetLocationBits(uint32_t* words) {
    *words = Ctx()->locationBits.Count();
    return Ctx()->locationBits.Ptr();
}
