// The composite data file's parser over crafted files: list answers with
// their chapter fallbacks, records and file slots, and every check of the
// bytes. Runs in the native sanitizer build too.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/composite/data/cpsdata.h"
#include "game/composite/data/cpsdata_test.h"
#include "testsupport/vh_test.h"

namespace {

using cpstest::CompositeDataTest;
using cpstest::CpsFile;
using cpstest::Ids;
using cpstest::Append;
using cpstest::Cut;
using cpstest::Parse;

// What each crafted file must load as: list answers and records.
struct ListCase {
    // The order is that of CompositeDataGetIds, type first, whereas CpsFile::List takes race,
    // profession, type.
    uint32_t type, race, prof;
    std::vector<uint16_t> ids;
};
struct ParseCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool parses;
    uint32_t items;                    // records loaded
    std::vector<ListCase> lists;       // answers of CompositeDataGetIds
    // 0 can stand for no check because CompositeDataGetItem asserts on id 0, so no case could ask
    // for it.
    uint32_t id = 0;                   // a record to check (0: none)
    std::vector<uint32_t> files = {};  // its eleven slots
};

// The cases run one after another in a single test, with no free between them. A file that fails
// must therefore also clear what the file before it loaded: the record cut by one byte follows a
// file with two items and still has to leave none.
TEST_F(CompositeDataTest, CraftedFiles) {
    const std::vector<uint32_t> none(11, 0);
    // The mask 0x401 has bits 0 and 10 set, so two file ids follow the header and land in slots 0
    // and 10. The empty record before it takes id 0, which cannot be asked for, and so gives the
    // record under test id 1. Cutting 1 byte leaves the last id with three bytes; cutting 4
    // removes 710 altogether while the mask still calls for it.
    const auto twoRecords = CpsFile(1).Record(0, {}).Record(0x401, {700, 710}).Bytes();
    // Race 0 and race 1 of a two-race file; race 2 is missing.
    const auto fallbacks = CpsFile(2)
                               .List(1, 8, 10, {5, 6})
                               .List(0, 3, 4, {7})
                               .List(0, 9, 4, {})
                               .List(1, 9, 4, {8})
                               .Record(0, {})
                               .Bytes();
    // Only races 0 and 2 hold ids here. Race 2 answers type 6 of profession 4 from its own list,
    // while race 0 stays empty for it: the fallback leads to the chapter's race and does not
    // search every race for a filled list.
    const auto threeRaces = CpsFile(3).List(0, 3, 4, {9, 10, 11}).List(2, 4, 6, {12}).Bytes();
    const ParseCase cases[] = {
        {"no races, no items", {0}, true, 0, {{0, 0, 0, {}}, {19, 2, 10, {}}, {5, 0, 3, {}}}},
        {"empty file", {}, false, 0, {}},
        {"one race, all lists empty, no items", CpsFile(1).Bytes(), true, 0,
         {{4, 0, 3, {}}, {4, 1, 3, {}}}},
        {"mask 0x401 reads slot 0, then slot 10", twoRecords, true, 2, {}, 1,
         {700, 0, 0, 0, 0, 0, 0, 0, 0, 0, 710}},
        {"1 trailing byte", Append(twoRecords, {0xAA}), true, 2, {}, 1,
         {700, 0, 0, 0, 0, 0, 0, 0, 0, 0, 710}},
        {"2 trailing bytes", Append(twoRecords, {0xAA, 0xBB}), true, 2, {}},
        {"3 trailing bytes", Append(twoRecords, {1, 2, 3}), true, 2, {}},
        {"a record cut in its file ids", Cut(twoRecords, 1), false, 0, {}},
        {"a record whose second id is missing", Cut(twoRecords, 4), false, 0, {}},
        {"a list count past the end", Cut(CpsFile(1).Bytes(), 1), false, 0, {}},
        {"a list's ids past the end", Cut(CpsFile(1).List(0, 10, 19, {1, 2}).Bytes(), 1), false,
         0, {}},
        {"list counts of races that are not there", {3, 0, 0}, false, 0, {}},
        {"a mask-0 header is followed by the next header",
         CpsFile(1).Record(0, {}).Record(0, {}).Record(0x4, {55}).Bytes(), true, 3, {}, 2,
         {0, 0, 55, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"file ids no archive holds count as absent",
         CpsFile(1).Record(0, {}).Record(0x7, {0x80000010, 0xFE010001, 66}).Bytes(), true, 2, {}, 1,
         {0, 0, 66, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Race 0, profession 8 (chapter 2): race 1's list. Profession 9
        // (chapter 3): race 2 is missing, so race 0 again, which is empty.
        {"chapter fallbacks, two races", fallbacks, true, 1,
         {{10, 0, 8, {5, 6}}, {10, 1, 8, {5, 6}}, {4, 0, 9, {}}, {4, 1, 9, {8}}, {4, 0, 3, {7}},
          {4, 1, 3, {7}}, {4, 2, 3, {}}}},
        // Profession 3 (chapter 0) in race 2 answers race 0's list.
        {"chapter 0 falls back to race 0", threeRaces, true, 0,
         {{4, 2, 3, {9, 10, 11}}, {4, 1, 3, {9, 10, 11}}, {6, 2, 4, {12}}, {6, 0, 4, {}}}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.bytes), c.parses);
        // Preset to 99, so that a failed parse passes only if CompositeDataGetItems really writes
        // 0.
        uint32_t items = 99;
        CompositeDataGetItems(&items);
        EXPECT_EQ(items, c.items);
        for (const ListCase& list : c.lists) {
            SCOPED_TRACE(testing::Message() << "type " << list.type << " race " << list.race
                                            << " profession " << list.prof);
            // Ids turns a null answer into an empty vector after checking its count, so {} in a
            // case means a null pointer and a count of 0.
            EXPECT_EQ(Ids(list.type, list.race, list.prof), list.ids);
        }
        if (c.id) {
            const CompositeDataItem& item = CompositeDataGetItem(c.id);
            // The eleven slots are compared as a whole, so an id stored in the wrong slot fails as
            // well as a missing one.
            EXPECT_EQ(std::vector<uint32_t>(item.file, item.file + 11), c.files);
        }
        if (!c.parses) {
            // A refused file must leave no races behind, even where its first byte announced some,
            // as in {3, 0, 0}.
            EXPECT_EQ(CompositeDataGetRaceCount(), 0u);
        }
    }
}

// A pool of more than 65,535 ids: later lists still start where they are.
TEST_F(CompositeDataTest, ListsPastSixteenBitStarts) {
    std::vector<uint16_t> big(40000);
    // The values run from 1 to 40000, each telling its position, so a list read from a wrong start
    // shows wrong ids.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (uint16_t)(i + 1);
    ASSERT_TRUE(Parse(
        CpsFile(1).List(0, 1, 1, big).List(0, 1, 2, big).List(0, 1, 3, {321, 322}).Bytes()));
    // Two lists of 40000 ids come before this one, which puts its start at 80000. Kept in 16 bits
    // that would wrap to 80000 - 65536 = 14464, inside the first list, and the answer would begin
    // with 14465 instead of 321.
    EXPECT_EQ(Ids(3, 0, 1), (std::vector<uint16_t>{321, 322}));
    EXPECT_EQ(Ids(2, 0, 1).size(), 40000u);
    EXPECT_EQ(Ids(2, 0, 1).back(), 40000u);
}

TEST_F(CompositeDataTest, ArgumentFaultsAreFatal) {
    // Two records give ids 0 and 1. Since 0 is never a valid request, 1 is the only id that can be
    // asked for, and 2 is the first past the end.
    ASSERT_TRUE(Parse(CpsFile(1).Record(0, {}).Record(0, {}).Bytes()));
    uint32_t count = 0;
    // 20 and 11 are the first values past the last type and the last profession, so an off-by-one
    // in either bound shows here.
    EXPECT_ASSERTS(CompositeDataGetIds(20, 0, 0, &count), "type < arrsize(s_type[0].count[0])");
    EXPECT_ASSERTS(CompositeDataGetIds(0, 0, 11, &count), "profession < arrsize(s_type[0].count)");
    EXPECT_ASSERTS(CompositeDataGetIds(0, 0, 0, nullptr), "count");
    EXPECT_ASSERTS(CompositeDataGetItem(0), "id != 0");
    EXPECT_ASSERTS(CompositeDataGetItem(2), "id < s_items.Count()");
    // CompositeDataHasItem answers false for the very ids on which CompositeDataGetItem asserts,
    // so a caller can use it to check an id first.
    EXPECT_TRUE(CompositeDataHasItem(1));
    EXPECT_FALSE(CompositeDataHasItem(0));
    EXPECT_FALSE(CompositeDataHasItem(2));
    // Slots run from 0 to 10, like the eleven files of a record.
    EXPECT_ASSERTS(CompositeDataIsTextureFile(11), "file < arrsize(s_fileFlags)");
    wchar_t path[4];
    EXPECT_ASSERTS(CompositeDataFileIdToPath(0, path, 4), "fileId");
    EXPECT_ASSERTS(CompositeDataFileIdToPath(0x80000001, path, 4),
                   "!(fileId & FILE_ID_RESERVED_BIT)");
    // File id 5 passes both id checks above, which leaves the short buffer as the only fault.
    EXPECT_ASSERTS(CompositeDataFileIdToPath(5, path, 3), "pathLength >= FILE_ID_MAX_PATH");
}

}  // namespace
