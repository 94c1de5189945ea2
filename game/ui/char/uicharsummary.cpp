// The character summary: the version-6 record (read by the mission
// client's CharSummaryUnpack, which converts versions 3 to 5 and refuses
// anything it cannot read whole) and its two short forms, the 8-byte
// appearance and the empty summary. Summaries come from the auth server:
// nothing here asserts on their bytes.
#include "game/ui/char/uicharsummary.h"

#include <cstring>

#include "base/os/oserr.h"
#include "game/char/charcli.h"
#include "game/const/constmission.h"
#include "game/mission/charsummary.h"

namespace {

// Assembles the value low byte first from single bytes, so the result depends neither on the
// machine's byte order nor on the pointer's alignment: 34 12 gives 0x1234.
uint32_t UiCharSummaryReadU16(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

// Two halves, low half first: 78 56 34 12 gives 0x5678 | 0x1234 << 16 = 0x12345678. The caller
// must have four readable bytes at p.
uint32_t UiCharSummaryReadU32(const uint8_t* p) {
    return UiCharSummaryReadU16(p) | UiCharSummaryReadU16(p + 2) << 16;
}

// Appends the low 16 bits, low byte first; the casts drop anything higher, so 0x12345 is written
// as 45 23.
void UiCharSummaryPutU16(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back((uint8_t)v);
    out->push_back((uint8_t)(v >> 8));
}

void UiCharSummaryPutU32(std::vector<uint8_t>* out, uint32_t v) {
    UiCharSummaryPutU16(out, v & 0xFFFF);
    UiCharSummaryPutU16(out, v >> 16);
}

// Shared by both ways Decode ends without a full record, the short forms and a refusal, so neither
// leaves an old place beside new data.
void UiCharSummaryResetLocation(UiCharSummary* summary) {
    summary->mapId = 0;
    summary->locationCode = UI_CHAR_SUMMARY_NO_LOCATION;
    memset(summary->guildGuid, 0, sizeof summary->guildGuid);
}

}  // namespace

void UiCharSummaryInit(UiCharSummary* summary) {
    summary->appearance = 0;
    summary->chapter = 1;
    memset(summary->guildGuid, 0, sizeof summary->guildGuid);
    summary->items.clear();
    summary->level = 0;
    summary->mapId = 0;
    summary->locationCode = UI_CHAR_SUMMARY_NO_LOCATION;
    summary->isPvp = 0;
    summary->profSecondary = 0;
    summary->statsVisible3 = 0;
}

// Tries the short forms by length first, then hands everything else to CharSummaryUnpack. A full
// record replaces every field; a short form replaces only the appearance and the place.
bool UiCharSummaryDecode(UiCharSummary* summary, uint32_t bytes, const void* data, int32_t* invalid) {
    const uint8_t* d = (const uint8_t*)data;
    if (invalid)
        *invalid = 0;
    // The length is tested before d[0] is read, so zero bytes of data are never looked into. Of
    // the 8-byte form only the first four bytes are used.
    if (bytes == 8 || (bytes == 1 && d[0] == 0)) {
        summary->appearance = bytes == 8 ? UiCharSummaryReadU32(d) : 0;
        UiCharSummaryResetLocation(summary);
        return true;
    }
    // Every version the mission client's reader knows (3 to 6) is read
    // through it; older ones are converted there.
    uint32_t words[CHAR_SUMMARY_WORDS];
    // On refusal the items, isPvp and statsVisible3 keep what they held before; a caller that
    // wants a blank summary calls UiCharSummaryInit first.
    if (!CharSummaryUnpack(bytes, data, words, nullptr)) {
        summary->appearance = 0;
        summary->chapter = 1;
        summary->level = 0;
        summary->profSecondary = 0;
        UiCharSummaryResetLocation(summary);
        return false;
    }
    summary->mapId = words[23];
    summary->locationCode = words[24];
    summary->appearance = words[0];
    // Words 2 to 5 hold the guild id. Each is split low byte first, so 0x04030201 becomes 01 02 03
    // 04 on any machine, the order Encode writes back.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t w = words[2 + i];
        const uint8_t b[4] = {(uint8_t)w, (uint8_t)(w >> 8), (uint8_t)(w >> 16), (uint8_t)(w >> 24)};
        memcpy(summary->guildGuid + 4 * i, b, 4);
    }
    summary->chapter = words[1];
    summary->level = words[22];
    summary->isPvp = words[25];
    summary->profSecondary = words[26];
    summary->statsVisible3 = words[27];
    summary->items.clear();
    // Word 6 is the item count. Ids, colours and extras lie in three runs of five words from 7, 12
    // and 17, so item 1 is words 8, 13 and 18; a count above 5 would run from one list into the
    // next.
    for (uint32_t i = 0; i < words[6]; ++i)
        summary->items.push_back(UiCharSummaryItem{words[7 + i], words[12 + i], words[17 + i]});
    return true;
}

// Fixed part by offset: version 0, map 2, location 4, appearance 8, guild id 12, packed word 28,
// item count 32, four zero bytes 33; items follow from 37, five bytes each.
void UiCharSummaryEncode(const UiCharSummary* summary, std::vector<uint8_t>* out) {
    UiCharSummaryPutU16(out, UI_CHAR_SUMMARY_VERSION);
    UiCharSummaryPutU16(out, summary->mapId & 0xFFFF);
    UiCharSummaryPutU32(out, summary->locationCode);
    UiCharSummaryPutU32(out, summary->appearance);
    out->insert(out->end(), summary->guildGuid, summary->guildGuid + 16);
    // Chapter takes bits 0-3, level 4-8, PvP 9, secondary profession 10-13, the stats bit 14.
    // Chapter 4, level 17, PvP, profession 6 and stats 1 give 0x5B14. The masks keep an oversized
    // value out of its neighbour's bits.
    UiCharSummaryPutU32(out, (summary->chapter & 0xF) | (summary->level & 0x1F) << 4 | (summary->isPvp & 1) << 9 |
                    (summary->profSecondary & 0xF) << 10 | (summary->statsVisible3 & 1) << 14);
    // Capped before the count byte is written, so that byte and the loop agree. Five items make 37
    // + 25 = 62 bytes, within UI_CHAR_SUMMARY_MAX_BYTES.
    uint32_t count = (uint32_t)summary->items.size();
    if (count > UI_CHAR_SUMMARY_MAX_ITEMS)
        count = UI_CHAR_SUMMARY_MAX_ITEMS;
    out->push_back((uint8_t)count);
    UiCharSummaryPutU32(out, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const UiCharSummaryItem& item = summary->items[i];
        UiCharSummaryPutU16(out, item.compositeId & 0xFFFF);
        UiCharSummaryPutU16(out, item.color & 0xFFFF);
        out->push_back((uint8_t)item.extra);
    }
}

bool UiCharSummaryUpdate(UiCharSummary* summary, const UiCharSummaryUpdateArgs& args) {
    // A PvP character keeps chapter 0 for chapter 1; compared in the form it
    // is stored in, so that an unchanged PvP character reports no change.
    uint32_t chapter = args.isPvp && args.chapter == 1 ? 0 : args.chapter;
    // statsVisible3 is left out, so it alone never counts as a change. The place is compared even
    // on a map that is not remembered, so a valid place there that differs from the stored one
    // reports a change on every call.
    bool same = summary->isPvp == args.isPvp && summary->appearance == args.appearance &&
                summary->level == args.level && summary->chapter == chapter &&
                summary->profSecondary == args.profSecondary &&
                (!args.locationValid ||
                 (!memcmp(summary->guildGuid, args.guildGuid, 16) && summary->mapId == args.mapId &&
                  summary->locationCode == args.locationCode)) &&
                summary->items.size() == args.itemCount;
    // Entered only when the sizes matched above, which keeps items[i] in range; it stops at the
    // first difference.
    for (uint32_t i = 0; same && i < args.itemCount; ++i) {
        const UiCharSummaryItem& item = summary->items[i];
        same = item.compositeId == args.compositeIds[i] && item.color == args.colors[i] &&
               item.extra == args.extras[i];
    }
    if (same)
        return false;
    // Maps whose row says so (arenas, the character screens' own maps) are
    // never remembered as where the character stands; maps beyond the
    // table always are.
    const bool remember = args.mapId >= MISSIONS || !(ConstMissionGet(args.mapId)->flags & MISSION_FLAG_NO_LOCATION);
    // The map test above checks the table's end before looking up the row. When the place is not
    // taken, the old map, code and guild id stay together.
    if (args.locationValid && remember) {
        memcpy(summary->guildGuid, args.guildGuid, 16);
        summary->mapId = args.mapId;
        summary->locationCode = args.locationCode;
    }
    summary->appearance = args.appearance;
    summary->level = args.level;
    summary->profSecondary = args.profSecondary;
    summary->chapter = chapter;
    summary->isPvp = args.isPvp;
    summary->statsVisible3 = args.statsVisible3;
    // Items are stored without a cap; only Encode limits them to five.
    summary->items.clear();
    for (uint32_t i = 0; i < args.itemCount; ++i)
        summary->items.push_back(UiCharSummaryItem{args.compositeIds[i], args.colors[i], args.extras[i]});
    return true;
}

bool UiCharSummaryGetItem(const UiCharSummary* summary, uint32_t index, uint32_t* compositeId,
                          uint32_t* color, uint32_t* extra) {
    ASSERT_TEXT(compositeId, "compositeId");
    ASSERT_TEXT(color, "color");
    // Both required pointers are asserted before this, so they are checked even when the index is
    // past the end.
    if (index >= summary->items.size()) {
        *compositeId = *color = 0;
        if (extra)
            *extra = 0;
        return false;
    }
    *compositeId = summary->items[index].compositeId;
    *color = summary->items[index].color;
    if (extra)
        *extra = summary->items[index].extra;
    return true;
}

// For appearance 0x00900000 slot 3 holds 9.
uint32_t UiCharSummaryGetPrimaryProfession(const UiCharSummary* summary) {
    return CharCliAppearanceGetSlot(3, summary->appearance);
}

// An id of sixteen zero bytes means no guild hall; one nonzero byte anywhere is enough.
bool UiCharSummaryHasGuildGuid(const UiCharSummary* summary) {
    for (uint8_t b : summary->guildGuid)
        if (b)
            return true;
    return false;
}
