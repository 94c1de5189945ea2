// The character summary: records written by the test auth server's own
// writer (tools/peers/authpeer.py, through uicharsummary_reference.inc)
// read into the fields they hold and written back to the same bytes; the
// records the reader refuses and the defaults they leave; the two short
// forms; and the update's rules of change.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/const/constmission.h"
#include "game/ui/char/uicharsummary.h"
#include "testsupport/vh_test.h"

namespace {

#include "game/ui/char/uicharsummary_reference.inc"

// Returns void because the ASSERT macros return from the function they stand in; a failure here
// ends this helper, not the test that called it.
void UiCharSummaryExpectFields(const UiCharSummary& s, const CharSummaryRefFields& f, const char* name) {
    // Adds the record's name to each failure message below, since many records pass through the
    // same lines.
    SCOPED_TRACE(name);
    EXPECT_EQ(s.appearance, f.appearance);
    EXPECT_EQ(s.chapter, f.chapter);
    EXPECT_EQ(memcmp(s.guildGuid, f.guild, 16), 0);
    EXPECT_EQ(s.level, f.level);
    EXPECT_EQ(s.mapId, f.mapId);
    EXPECT_EQ(s.locationCode, f.locationCode);
    EXPECT_EQ(s.isPvp, f.isPvp);
    EXPECT_EQ(s.profSecondary, f.profSecondary);
    EXPECT_EQ(s.statsVisible3, f.statsVisible3);
    // Fatal, because the loop would index past the end of a shorter list.
    ASSERT_EQ(s.items.size(), f.itemCount);
    for (uint32_t i = 0; i < f.itemCount; ++i) {
        EXPECT_EQ(s.items[i].compositeId, f.items[i][0]) << i;
        EXPECT_EQ(s.items[i].color, f.items[i][1]) << i;
        EXPECT_EQ(s.items[i].extra, f.items[i][2]) << i;
    }
}

// Copies the values without masking, so fields too wide for the record reach Encode as given.
void UiCharSummarySetFields(UiCharSummary* s, const CharSummaryRefFields& f) {
    s->appearance = f.appearance;
    s->chapter = f.chapter;
    memcpy(s->guildGuid, f.guild, 16);
    s->level = f.level;
    s->mapId = f.mapId;
    s->locationCode = f.locationCode;
    s->isPvp = f.isPvp;
    s->profSecondary = f.profSecondary;
    s->statsVisible3 = f.statsVisible3;
    s->items.clear();
    for (uint32_t i = 0; i < f.itemCount; ++i)
        s->items.push_back({f.items[i][0], f.items[i][1], f.items[i][2]});
}

// A summary whose every field differs from the defaults.
UiCharSummary UiCharSummaryBusy() {
    // Decode tests start from this, so a field the decoder should set but leaves alone shows up as
    // an old value, and a field it should keep is told apart from a reset one.
    UiCharSummary s;
    UiCharSummaryInit(&s);
    s.appearance = 0xABCDEF01;
    s.chapter = 4;
    memset(s.guildGuid, 0x5A, 16);
    s.items = {{7, 8, 9}};
    s.level = 17;
    s.mapId = 55;
    s.locationCode = 1234;
    s.isPvp = 1;
    s.profSecondary = 6;
    s.statsVisible3 = 1;
    return s;
}

// Each record goes bytes to fields to bytes. Comparing the fields as well as the bytes catches a
// mistake that reading and writing share, such as two swapped fields.
TEST(UiCharSummaryTest, ReadsAndWritesTheRecordsOfTheServersWriter) {
    for (const CharSummaryRefGood& c : CHAR_SUMMARY_REF_GOOD) {
        UiCharSummary s = UiCharSummaryBusy();
        // Starts at 7 so that the 0 expected afterwards proves Decode wrote to it.
        int32_t invalid = 7;
        ASSERT_TRUE(UiCharSummaryDecode(&s, c.bytes, c.data, &invalid)) << c.name;
        EXPECT_EQ(invalid, 0) << c.name;
        UiCharSummaryExpectFields(s, c.fields, c.name);
        std::vector<uint8_t> out;
        UiCharSummaryEncode(&s, &out);
        // Compares length and content together, so a missing or extra trailing byte fails too.
        EXPECT_EQ(out, std::vector<uint8_t>(c.data, c.data + c.bytes)) << c.name;
    }
}

// Each case has the fields as given, the bytes expected from them, and the fields as kept once the
// record has cut them to their widths.
TEST(UiCharSummaryTest, WritesOnlyWhatEachFieldHolds) {
    for (const CharSummaryRefWide& c : CHAR_SUMMARY_REF_WIDE) {
        UiCharSummary s;
        UiCharSummaryInit(&s);
        UiCharSummarySetFields(&s, c.given);
        std::vector<uint8_t> out = {0xEE};  // appended to, never replaced
        // The byte already in the vector must survive in front of the record.
        UiCharSummaryEncode(&s, &out);
        std::vector<uint8_t> want = {0xEE};
        want.insert(want.end(), c.data, c.data + c.bytes);
        EXPECT_EQ(out, want) << c.name;
        UiCharSummary back;
        UiCharSummaryInit(&back);
        ASSERT_TRUE(UiCharSummaryDecode(&back, c.bytes, c.data, nullptr)) << c.name;
        // Checked against kept, not given: a value wider than its bits does not come back whole.
        UiCharSummaryExpectFields(back, c.kept, c.name);
    }
}

// Starts from the busy summary, because from a fresh one a reset and an untouched field would look
// the same.
TEST(UiCharSummaryTest, RefusedRecordsResetTheLookAndLocationAndKeepTheRest) {
    for (const CharSummaryRefBad& c : CHAR_SUMMARY_REF_BAD) {
        UiCharSummary s = UiCharSummaryBusy();
        int32_t invalid = 7;
        EXPECT_FALSE(UiCharSummaryDecode(&s, c.bytes, c.data, &invalid)) << c.name;
        EXPECT_EQ(invalid, 0) << c.name;
        EXPECT_EQ(s.appearance, 0u) << c.name;
        // The default chapter is 1, not 0; the busy summary held 4.
        EXPECT_EQ(s.chapter, 1u) << c.name;
        EXPECT_EQ(s.level, 0u) << c.name;
        EXPECT_EQ(s.mapId, 0u) << c.name;
        EXPECT_EQ(s.locationCode, (uint32_t)UI_CHAR_SUMMARY_NO_LOCATION) << c.name;
        EXPECT_EQ(s.profSecondary, 0u) << c.name;
        EXPECT_FALSE(UiCharSummaryHasGuildGuid(&s)) << c.name;
        // Items, PvP and the stats bit are not the reset's.
        ASSERT_EQ(s.items.size(), 1u) << c.name;
        // 7, 1 and 1 are the busy summary's own values, while the defaults would be no items, 0
        // and 0.
        EXPECT_EQ(s.items[0].compositeId, 7u) << c.name;
        EXPECT_EQ(s.isPvp, 1u) << c.name;
        EXPECT_EQ(s.statsVisible3, 1u) << c.name;
    }
    // No bytes at all is refused the same way.
    UiCharSummary s = UiCharSummaryBusy();
    // The length alone decides: 0 is neither 8 nor 1, so the call goes on to CharSummaryUnpack.
    // The null last argument also shows that invalid is optional.
    EXPECT_FALSE(UiCharSummaryDecode(&s, 0, "", nullptr));
    EXPECT_EQ(s.appearance, 0u);
}

// Short forms succeed yet touch only the appearance and the place, so the busy summary's other
// values must still be there.
TEST(UiCharSummaryTest, TheShortFormsGiveAnAppearanceAndNoLocation) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        uint32_t appearance;
    };
    // In the first case 78 56 34 12 reads low byte first as 0x12345678; the four FF bytes behind
    // it must have no effect. In the second a single zero byte stands for appearance 0.
    const Case cases[] = {
        {"8 bytes", {0x78, 0x56, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF}, 0x12345678},
        {"one byte 0", {0}, 0},
    };
    for (const Case& c : cases) {
        UiCharSummary s = UiCharSummaryBusy();
        int32_t invalid = 7;
        ASSERT_TRUE(UiCharSummaryDecode(&s, (uint32_t)c.bytes.size(), c.bytes.data(), &invalid)) << c.name;
        EXPECT_EQ(invalid, 0) << c.name;
        EXPECT_EQ(s.appearance, c.appearance) << c.name;
        EXPECT_EQ(s.mapId, 0u) << c.name;
        EXPECT_EQ(s.locationCode, (uint32_t)UI_CHAR_SUMMARY_NO_LOCATION) << c.name;
        // The busy guild id was all 0x5A, so this holds only if the short form cleared it.
        EXPECT_FALSE(UiCharSummaryHasGuildGuid(&s)) << c.name;
        // The rest keeps its values.
        EXPECT_EQ(s.chapter, 4u) << c.name;
        EXPECT_EQ(s.level, 17u) << c.name;
        EXPECT_EQ(s.items.size(), 1u) << c.name;
    }
}

// Covers the accessors on fields set by hand, without going through a record.
TEST(UiCharSummaryTest, ItemsProfessionAndGuildAreReadFromTheFields) {
    UiCharSummary s;
    UiCharSummaryInit(&s);
    EXPECT_EQ(s.chapter, 1u);
    EXPECT_EQ(s.locationCode, (uint32_t)UI_CHAR_SUMMARY_NO_LOCATION);
    EXPECT_FALSE(UiCharSummaryHasGuildGuid(&s));
    s.items = {{10, 11, 12}, {20, 21, 22}};
    uint32_t id = 99, color = 99, extra = 99;
    // Index 1 is the last of two items; index 2, equal to the size, is the first one refused.
    ASSERT_TRUE(UiCharSummaryGetItem(&s, 1, &id, &color, &extra));
    EXPECT_EQ(id, 20u);
    EXPECT_EQ(color, 21u);
    EXPECT_EQ(extra, 22u);
    EXPECT_FALSE(UiCharSummaryGetItem(&s, 2, &id, &color, &extra));
    // The call before left 20, 21 and 22 in the three variables, so a sum of 0 shows that the
    // failed call overwrote them.
    EXPECT_EQ(id + color + extra, 0u);
    // A null extra is accepted; the id and colour are still delivered.
    ASSERT_TRUE(UiCharSummaryGetItem(&s, 0, &id, &color, nullptr));
    EXPECT_EQ(id, 10u);
    // The id and colour are the caller's to take.
    EXPECT_ASSERTS(UiCharSummaryGetItem(&s, 0, nullptr, &color, &extra), "compositeId");
    // The id is valid here, so the first assertion passes and the one for the colour is reached.
    EXPECT_ASSERTS(UiCharSummaryGetItem(&s, 0, &id, nullptr, &extra), "color");
    // The primary profession is slot 3, bits 20-23.
    s.appearance = 0x00900000 | 0x0F0FFFFF;
    // The word is 0x0F9FFFFF: the slots on both sides of bits 20-23 are all ones, so a wrong shift
    // or mask would not give 9.
    EXPECT_EQ(UiCharSummaryGetPrimaryProfession(&s), 0x9u);
    // Any of the guild id's four words counts.
    s.guildGuid[15] = 1;
    // Only the last byte is set, so the scan has to reach the end of the sixteen.
    EXPECT_TRUE(UiCharSummaryHasGuildGuid(&s));
}

// Maps of the mission table: the first whose row keeps no location, the
// first two whose rows do.
uint32_t s_uiCharSummaryMapNoLocation, s_uiCharSummaryMapWithLocation, s_uiCharSummaryMapWithLocation2;
// The two ids differ in their first and last bytes; both are nonzero, so neither equals the
// default.
const uint8_t UI_CHAR_SUMMARY_TEST_GUILD_A[16] = {1};
const uint8_t UI_CHAR_SUMMARY_TEST_GUILD_B[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
// Parallel lists: entry i of each belongs to item i, as Update reads them.
const uint32_t UI_CHAR_SUMMARY_TEST_IDS[] = {100, 101}, UI_CHAR_SUMMARY_TEST_COLORS[] = {5, 6}, UI_CHAR_SUMMARY_TEST_EXTRAS[] = {1, 2};
// The first entries match the lists above and only the second ones differ, so Update has to
// compare beyond item 0 to notice.
const uint32_t UI_CHAR_SUMMARY_OTHER_IDS[] = {100, 102}, UI_CHAR_SUMMARY_OTHER_COLORS[] = {5, 7}, UI_CHAR_SUMMARY_OTHER_EXTRAS[] = {1, 3};

// Picks the maps from the mission table itself, so the test does not depend on particular map
// numbers.
bool UiCharSummaryFindMaps() {
    // MISSIONS, one past the last valid map, marks a map as not found yet.
    s_uiCharSummaryMapNoLocation = s_uiCharSummaryMapWithLocation = s_uiCharSummaryMapWithLocation2 = MISSIONS;
    // Starts at 1 because 0 is the map of a fresh summary, which would hide whether a map was
    // really stored.
    for (uint32_t map = 1; map < MISSIONS; ++map) {
        if (ConstMissionGet(map)->flags & MISSION_FLAG_NO_LOCATION) {
            if (s_uiCharSummaryMapNoLocation == MISSIONS)
                s_uiCharSummaryMapNoLocation = map;
        } else if (s_uiCharSummaryMapWithLocation == MISSIONS) {
            s_uiCharSummaryMapWithLocation = map;
        } else if (s_uiCharSummaryMapWithLocation2 == MISSIONS) {
            s_uiCharSummaryMapWithLocation2 = map;
        }
    }
    // The second map with a location is filled only after the first, so testing the second covers
    // both.
    return s_uiCharSummaryMapNoLocation < MISSIONS && s_uiCharSummaryMapWithLocation2 < MISSIONS;
}

// Each case stores base, applies one change and updates again, then checks the returned answer,
// the place, and the other fields separately, as the place can stay while the rest is taken.
TEST(UiCharSummaryTest, UpdateReportsChangesAndRemembersOnlyPlacesThatMayBeKept) {
    ASSERT_TRUE(UiCharSummaryFindMaps());
    // The state before every case: a character on a map that keeps its
    // location.
    UiCharSummaryUpdateArgs base = {};
    base.isPvp = 0;
    base.locationValid = 1;
    base.mapId = s_uiCharSummaryMapWithLocation;
    base.locationCode = 0x1111;
    base.guildGuid = UI_CHAR_SUMMARY_TEST_GUILD_A;
    // Slot 3 of this word is 3; the appearance case changes it to 4.
    base.appearance = 0x00300000;
    // Not 1, so that turning PvP on alone leaves the chapter as it is; the chapter 1 case sets
    // both.
    base.chapter = 2;
    base.itemCount = 2;
    base.compositeIds = UI_CHAR_SUMMARY_TEST_IDS;
    base.colors = UI_CHAR_SUMMARY_TEST_COLORS;
    base.extras = UI_CHAR_SUMMARY_TEST_EXTRAS;
    base.profSecondary = 4;
    base.level = 10;
    base.statsVisible3 = 0;

    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything; that is why the maps
        // and lists they use stand outside the test.
        void (*change)(UiCharSummaryUpdateArgs*);
        bool changed;
        bool moves;        // the stored place becomes the given one
        uint32_t chapter;  // stored afterwards
    };
    const Case cases[] = {
        {"equal", [](UiCharSummaryUpdateArgs*) {}, false, false, 2},
        {"map without a location", [](UiCharSummaryUpdateArgs* a) { a->mapId = s_uiCharSummaryMapNoLocation; }, true, false, 2},
        {"another map", [](UiCharSummaryUpdateArgs* a) { a->mapId = s_uiCharSummaryMapWithLocation2; }, true, true, 2},
        {"map beyond the table", [](UiCharSummaryUpdateArgs* a) { a->mapId = MISSIONS; }, true, true, 2},
        {"map 900", [](UiCharSummaryUpdateArgs* a) { a->mapId = 900; }, true, true, 2},
        {"location code", [](UiCharSummaryUpdateArgs* a) { a->locationCode = 0x2222; }, true, true, 2},
        {"guild hall", [](UiCharSummaryUpdateArgs* a) { a->guildGuid = UI_CHAR_SUMMARY_TEST_GUILD_B; }, true, true, 2},
        {"location not valid", [](UiCharSummaryUpdateArgs* a) {
             // The map is changed as well, to show that an invalid place is neither compared nor
             // stored: the update reports no change.
             a->locationValid = 0;
             a->mapId = 900;
         }, false, false, 2},
        {"appearance", [](UiCharSummaryUpdateArgs* a) { a->appearance = 0x00400000; }, true, false, 2},
        {"level", [](UiCharSummaryUpdateArgs* a) { a->level = 11; }, true, false, 2},
        {"chapter", [](UiCharSummaryUpdateArgs* a) { a->chapter = 3; }, true, false, 3},
        {"secondary profession", [](UiCharSummaryUpdateArgs* a) { a->profSecondary = 5; }, true, false, 2},
        {"PvP", [](UiCharSummaryUpdateArgs* a) { a->isPvp = 1; }, true, false, 2},
        {"PvP in chapter 1", [](UiCharSummaryUpdateArgs* a) {
             // Both values differ from base, and the stored chapter must be 0 although 1 is given.
             a->isPvp = 1;
             a->chapter = 1;
         }, true, false, 0},
        {"stats bit alone", [](UiCharSummaryUpdateArgs* a) { a->statsVisible3 = 1; }, false, false, 2},
        {"item count", [](UiCharSummaryUpdateArgs* a) { a->itemCount = 1; }, true, false, 2},
        {"item id", [](UiCharSummaryUpdateArgs* a) { a->compositeIds = UI_CHAR_SUMMARY_OTHER_IDS; }, true, false, 2},
        {"item colour", [](UiCharSummaryUpdateArgs* a) { a->colors = UI_CHAR_SUMMARY_OTHER_COLORS; }, true, false, 2},
        {"item extra", [](UiCharSummaryUpdateArgs* a) { a->extras = UI_CHAR_SUMMARY_OTHER_EXTRAS; }, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiCharSummary s;
        UiCharSummaryInit(&s);
        // From a fresh summary base always differs, for example in level 10 against 0, so this
        // first update has to report a change.
        ASSERT_TRUE(UiCharSummaryUpdate(&s, base));
        UiCharSummaryUpdateArgs args = base;
        c.change(&args);
        EXPECT_EQ(UiCharSummaryUpdate(&s, args), c.changed);
        // On a map that keeps no location the update reports a change, yet map, code and guild id
        // must all still be base's.
        const UiCharSummaryUpdateArgs& place = c.moves ? args : base;
        EXPECT_EQ(s.mapId, place.mapId);
        EXPECT_EQ(s.locationCode, place.locationCode);
        EXPECT_EQ(memcmp(s.guildGuid, place.guildGuid, 16), 0);
        EXPECT_EQ(s.chapter, c.chapter);
        // When no change is reported nothing at all is stored. The stats bit case depends on this:
        // the argument is 1 and the summary keeps 0.
        const UiCharSummaryUpdateArgs& kept = c.changed ? args : base;
        EXPECT_EQ(s.appearance, kept.appearance);
        EXPECT_EQ(s.level, kept.level);
        EXPECT_EQ(s.isPvp, kept.isPvp);
        EXPECT_EQ(s.statsVisible3, kept.statsVisible3);
        // Fatal, since the loop below indexes the stored items by the expected count.
        ASSERT_EQ(s.items.size(), kept.itemCount);
        for (uint32_t i = 0; i < kept.itemCount; ++i) {
            EXPECT_EQ(s.items[i].compositeId, kept.compositeIds[i]);
            EXPECT_EQ(s.items[i].color, kept.colors[i]);
            EXPECT_EQ(s.items[i].extra, kept.extras[i]);
        }
        // What was stored is no change the next time, a PvP chapter 1 too
        // (a map that keeps no location stays a change).
        if (s.mapId == args.mapId || !args.locationValid) {
            // For the PvP chapter 1 case the stored 0 is compared with the given 1 turned into 0;
            // comparing the raw 1 would report a change every time.
            EXPECT_FALSE(UiCharSummaryUpdate(&s, args));
        }
    }
}

// Follows the chapter rule through both steps: Update stores 0 and Encode writes it.
TEST(UiCharSummaryTest, APvpCharacterOfChapter1IsWrittenWithChapter0) {
    UiCharSummary s;
    UiCharSummaryInit(&s);
    const uint8_t guild[16] = {};
    // locationValid stays 0, so the place is not taken and the fresh summary's map 0 and missing
    // location remain.
    UiCharSummaryUpdateArgs args = {};
    args.isPvp = 1;
    args.chapter = 1;
    args.guildGuid = guild;
    args.locationCode = UI_CHAR_SUMMARY_NO_LOCATION;
    // Two fields differ from the fresh summary: PvP goes from 0 to 1 and the chapter from 1 to 0.
    ASSERT_TRUE(UiCharSummaryUpdate(&s, args));
    std::vector<uint8_t> out;
    UiCharSummaryEncode(&s, &out);
    // No items, so only the fixed part is written.
    ASSERT_EQ(out.size(), 37u);
    // The packed word starts at 2 + 2 + 4 + 4 + 16 = 28. With level 0 and no secondary profession
    // it is 0x200, written low byte first as 00 02.
    EXPECT_EQ(out[28], 0x00);  // chapter 0
    EXPECT_EQ(out[29], 0x02);  // bit 9: PvP
}

}  // namespace
