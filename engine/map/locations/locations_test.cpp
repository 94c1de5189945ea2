// Locations: the bloat of stripped chunks and the load of bloated ones,
// with chunks written byte by byte from the file layout.
#include "engine/map/locations/locations.h"

#include <cstring>
#include <vector>

#include "engine/map/maptest_images.h"
#include "testsupport/vh_test.h"

namespace {

using maptest::Bytes;
using maptest::Put32;
using maptest::PutF32;

// Builds chunks byte by byte and checks the load and the bloat, first apart and then in a row.
// Header starts each chunk, the Put helpers append records, and PutEnd closes a bloated one. The
// corrupt cases begin with a well-formed chunk and spoil one thing, so each failure has a single
// cause where the layout allows it.
Bytes Header() {
    Bytes out;
    Put32(&out, 0x090923F8);
    Put32(&out, 0);
    return out;
}

// Low byte first, as the readers expect; bits above the 16th are dropped.
void LocationsPut16(Bytes* out, uint32_t value) {
    out->push_back((uint8_t)value);
    out->push_back((uint8_t)(value >> 8));
}

// A bloated list record of tag t with its entries.
void PutBloatedList(Bytes* out, uint8_t tag, const std::vector<LocationEntry>& entries) {
    out->push_back(tag);
    // The size counts what follows the 5-byte head: two bytes of count and 16 for each entry, so
    // one entry gives 18.
    Put32(out, 2 + 16 * (uint32_t)entries.size());
    LocationsPut16(out, (uint32_t)entries.size());
    for (const LocationEntry& e : entries) {
        PutF32(out, e.x);
        PutF32(out, e.y);
        PutF32(out, e.value);
        PutF32(out, e.angle);
    }
}

// A bloated end record has a full head, the tag 255 and a size of 0. A stripped one is the tag
// byte alone, which is why the bloat tests push 0xFF themselves.
void PutEnd(Bytes* out) {
    const uint8_t end[] = {0xFF, 0, 0, 0, 0};
    out->insert(out->end(), end, end + 5);
}

Locations* TestLocationsLoad(const Bytes& chunk) {
    return LocationsLoad((unsigned)chunk.size(), chunk.data());
}

// A header alone is corrupt, while a header with the end record is a valid chunk with two empty
// lists.
TEST(LocationsTest, TheEndRecordIsRequired) {
    Bytes chunk = Header();
    EXPECT_EQ(TestLocationsLoad(chunk), nullptr);
    PutEnd(&chunk);
    Locations* locations = TestLocationsLoad(chunk);
    ASSERT_TRUE(locations);
    EXPECT_TRUE(locations->lists[0].empty());
    EXPECT_TRUE(locations->lists[1].empty());
    LocationsDestroy(locations);
}

// A record for list 1 stands between two for list 0, so the test shows that later records add to a
// list in file order and neither replace it nor spill into the other.
TEST(LocationsTest, RecordsOfOneTagAppendToTheirList) {
    Bytes chunk = Header();
    PutBloatedList(&chunk, 0, {{1, 2, 3, 4}});
    PutBloatedList(&chunk, 1, {{9, 9, 9, 9}});
    PutBloatedList(&chunk, 0, {{5, 6, 7, 8}, {10, 11, 12, 13}});
    PutEnd(&chunk);
    Locations* locations = TestLocationsLoad(chunk);
    ASSERT_TRUE(locations);
    ASSERT_EQ(locations->lists[0].size(), 3u);
    EXPECT_EQ(locations->lists[0][0].x, 1.0f);
    EXPECT_EQ(locations->lists[0][1].value, 7.0f);
    EXPECT_EQ(locations->lists[0][2].angle, 13.0f);
    ASSERT_EQ(locations->lists[1].size(), 1u);
    LocationsDestroy(locations);
}

TEST(LocationsTest, CorruptBloatedChunksFail) {
    struct Case {
        const char* name;
        Bytes chunk;
    } cases[] = {
        {"short header", [] { Bytes b = Header(); b.pop_back(); return b; }()},
        {"reserved word", [] { Bytes b = Header(); b[4] = 1; PutEnd(&b); return b; }()},
        {"magic", [] { Bytes b = Header(); b[0] ^= 1; PutEnd(&b); return b; }()},
        {"tag 2", [] { Bytes b = Header(); PutBloatedList(&b, 2, {}); PutEnd(&b); return b; }()},
        {"entry past the record", [] {
             Bytes b = Header();
             PutBloatedList(&b, 0, {{1, 2, 3, 4}});
             // Byte 9 is the low byte of the size, after 8 header bytes and the tag. With 17 in
             // place of 18 the entry no longer fits its record, though the chunk itself has enough
             // bytes.
             b[9] = 2 + 15;  // the record's size one byte short of its entry
             PutEnd(&b);
             return b;
         }()},
        {"count past the chunk", [] {
             Bytes b = Header();
             PutBloatedList(&b, 0, {{1, 2, 3, 4}});
             // Here the size and count are right, but the chunk ends one byte before the entry
             // does.
             b.resize(b.size() - 1);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TestLocationsLoad(c.chunk), nullptr);
    }
}

TEST(LocationsTest, DestroyingNothingIsAProgrammingError) {
    EXPECT_ASSERTS(LocationsDestroy(nullptr), "locations");
}

// --- TestLocationsBloat.

void PutStrippedEntry(Bytes* out, float x, float y, uint8_t angle, uint16_t value) {
    PutF32(out, x);
    PutF32(out, y);
    out->push_back(angle);
    LocationsPut16(out, value);
}

// Copies out whatever was appended, even when the bloat fails, and hands back its result.
bool TestLocationsBloat(const Bytes& chunk, Bytes* out) {
    TArray<uint8_t> target;
    const bool ok = LocationsBloat((unsigned)chunk.size(), chunk.data(), &target);
    out->assign(target.Ptr(), target.Ptr() + target.Count());
    return ok;
}

TEST(LocationsTest, TheBloatConvertsPackedEntriesAndLoads) {
    Bytes chunk = Header();
    chunk.push_back(0);
    LocationsPut16(&chunk, 1);
    // Chosen for easy numbers: angle 128 of 256 is half a turn, 3.1415927, and 1000 x 0.99998474
    // is 999.98474. List 1 is written with a count of 0, so an empty record must pass through as
    // well.
    PutStrippedEntry(&chunk, 10.5f, -20.0f, 128, 1000);
    chunk.push_back(1);
    LocationsPut16(&chunk, 0);
    chunk.push_back(0xFF);
    Bytes bloated;
    ASSERT_TRUE(TestLocationsBloat(chunk, &bloated));

    // Byte for byte: the header, then 5-byte heads with sizes.
    Bytes expect = Header();
    expect.push_back(0);
    Put32(&expect, 18);
    LocationsPut16(&expect, 1);
    PutF32(&expect, 10.5f);
    PutF32(&expect, -20.0f);
    PutF32(&expect, 999.98474f);
    PutF32(&expect, 3.1415927f);
    expect.push_back(1);
    Put32(&expect, 2);
    LocationsPut16(&expect, 0);
    PutEnd(&expect);
    EXPECT_EQ(bloated, expect);

    // Loading the bloat's own output shows that the two halves agree on the layout, not only that
    // the bytes match this test's idea of it.
    Locations* locations = TestLocationsLoad(bloated);
    ASSERT_TRUE(locations);
    ASSERT_EQ(locations->lists[0].size(), 1u);
    EXPECT_EQ(locations->lists[0][0].angle, 3.1415927f);
    EXPECT_EQ(locations->lists[0][0].value, 999.98474f);
    EXPECT_TRUE(locations->lists[1].empty());
    LocationsDestroy(locations);
}

// Stripped records carry no size, so a fault shows only when the bytes run out or a tag is
// unknown. "Missing count" has one of the count's two bytes.
TEST(LocationsTest, CorruptStrippedChunksFailTheBloat) {
    struct Case {
        const char* name;
        Bytes chunk;
    } cases[] = {
        {"short header", [] { Bytes b = Header(); b.pop_back(); return b; }()},
        {"no end", Header()},
        {"tag 2", [] { Bytes b = Header(); b.push_back(2); LocationsPut16(&b, 0); b.push_back(0xFF); return b; }()},
        {"missing count", [] { Bytes b = Header(); b.push_back(0); b.push_back(1); return b; }()},
        {"short entry", [] {
             Bytes b = Header();
             b.push_back(0);
             LocationsPut16(&b, 1);
             PutStrippedEntry(&b, 1, 2, 3, 4);
             // Leaves 10 of the entry's 11 bytes.
             b.pop_back();
             return b;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        EXPECT_FALSE(TestLocationsBloat(c.chunk, &out));
    }
}

}  // namespace
