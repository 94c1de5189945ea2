// The mission client's files and small formats: the mission state store and
// its chunked file, manifest id lists, the reconnect record (against bytes
// built by Python's struct and zlib.crc32), the character summary's versions
// (records built by Python's struct) and the agent timer's earliest deadline.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "base/rtl/prop.h"
#include "base/services/riff.h"
#include "engine/agent/agent_int.h"
#include "game/mission/agenttimerselect.h"
#include "game/mission/charsummary.h"
#include "game/mission/missioncli.h"
#include "game/mission/missionstate.h"
#include "game/ui/char/uicharsummary.h"
#include "testsupport/vh_test.h"

namespace {

// ---------------------------------------------------------------------------
// An archive in memory and set clocks.

std::map<uint32_t, std::vector<uint8_t>> s_files;
// While true, the write slot refuses the data and the file map keeps what it held, as with an
// archive that cannot be opened.
bool s_failWrites;
uint64_t s_nowFiletime;
int32_t s_nowMinutes;
uint32_t s_build;
// Counts calls of the write slot, refused ones included, so a test can tell a skipped write from a
// successful one.
unsigned s_writes;

// The lambdas capture nothing, which lets them convert to plain function pointers; their state
// therefore lives in the variables above. Their order must follow the fields of MissionFileIo:
// read, write, remove, FILETIME, minutes, build. The table has static storage, so the pointer
// passed to MissionSetFileIo stays valid between tests.
const MissionFileIo s_io = {
    [](uint32_t id, std::vector<uint8_t>* out) {
        auto it = s_files.find(id);
        // An absent id reports failure and leaves the output untouched, which is how the loaders
        // see a missing file.
        if (it == s_files.end())
            return false;
        *out = it->second;
        return true;
    },
    [](uint32_t id, const void* data, uint32_t bytes) {
        // Counted before the failure check, so a refused write still shows up in the count.
        ++s_writes;
        if (s_failWrites)
            return false;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // Replaces the whole content, so a shorter second write leaves no tail of the first.
        s_files[id].assign(p, p + bytes);
        return true;
    },
    [](uint32_t id) { s_files.erase(id); },
    [] { return s_nowFiletime; },
    [] { return s_nowMinutes; },
    [] { return s_build; },
};

class MissionFileTest : public testing::Test {
protected:
    // The variables outlive a single test, so files, clocks and counters are put back before the
    // table is installed.
    void SetUp() override {
        s_files.clear();
        s_failWrites = false;
        // In 100 ns units, and far larger than the mask's lifetime of 864000000000, so a test can
        // subtract a day from it without wrapping below zero.
        s_nowFiletime = 133000000000000000ull;
        s_nowMinutes = 13000000;
        s_build = 37286;
        s_writes = 0;
        MissionSetFileIo(&s_io);
    }
    // Null brings back the default slots, so a later test outside this fixture does not read the
    // in-memory files.
    void TearDown() override { MissionSetFileIo(nullptr); }
};

// A store with flags 0, neither loaded nor dirty. This differs from MissionStoreReset, which sets
// the dirty flag; here the first MissionStoreSetValue or MissionStoreLoad still has to read file
// 5.
MissionStore Empty() {
    MissionStore store;
    memset(&store, 0, sizeof(store));
    return store;
}

// ---------------------------------------------------------------------------
// The store.

TEST_F(MissionFileTest, StoreRoundTripsThroughItsChunkedFile) {
    MissionStore store = Empty();
    MissionStoreLoad(&store);  // no file: an empty dirty store
    EXPECT_EQ(store.flags, MISSION_STORE_LOADED | MISSION_STORE_DIRTY);
    // Loading without a file leaves stamp 0, which is more than a day before the set clock. Unless
    // the stamp is moved close to now, the reload further down would drop the mask bits set here.
    store.stamp = s_nowFiletime - 1000;
    // Missions 0 and 876 are the two ends of the range. Mission 876 would expose a mask or version
    // chunk that is cut too short.
    MissionStoreSetValue(&store, 0, 11);
    MissionStoreSetValue(&store, 876, 0xFEDCBA98);
    MissionStoreSetValue(&store, 77, 5);
    ASSERT_EQ(MissionStoreSave(&store), 1);
    EXPECT_EQ(store.flags, MISSION_STORE_LOADED);
    ASSERT_EQ(s_files.count(MISSION_STORE_FILE_ID), 1u);
    const std::vector<uint8_t>& image = s_files[MISSION_STORE_FILE_ID];

    // The chunk reader sees the three chunks.
    ASSERT_EQ(RiffGetType((unsigned)image.size(), image.data()), (unsigned)MISSION_STORE_RIFF_TYPE);
    HRiff riff = RiffOpen(0, (unsigned)image.size(), image.data());
    unsigned bytes = 0;
    // Chunk 0 holds the stamp's low word, its high word and the mission count.
    const uint8_t* head = static_cast<const uint8_t*>(RiffChunkLock(riff, 0, &bytes));
    ASSERT_EQ(bytes, 12u);
    uint32_t words[3];
    // Copied rather than read through a cast pointer: the data starts after a 5-byte file header
    // and an 8-byte chunk header, at byte 13, so its words are not aligned within the image.
    memcpy(words, head, 12);
    EXPECT_EQ(words[0], (uint32_t)store.stamp);
    EXPECT_EQ(words[1], (uint32_t)(store.stamp >> 32));
    EXPECT_EQ(words[2], 877u);
    RiffChunkUnlock(riff, 0);
    const uint8_t* mask = static_cast<const uint8_t*>(RiffChunkLock(riff, 1, &bytes));
    // 877 bits need 110 bytes; the mask is 112 bytes, or 28 whole 32-bit words, which leaves 19
    // bits at the end without a mission.
    ASSERT_EQ(bytes, 112u);
    EXPECT_EQ(mask[0], 0x01);
    // Mission m uses bit m % 8 of byte m / 8. For 77 that is byte 9, bit 5 (0x20); for 876 it is
    // byte 109, bit 4 (0x10).
    EXPECT_EQ(mask[9], 1 << (77 % 8));
    EXPECT_EQ(mask[109], 1 << (876 % 8));
    RiffChunkUnlock(riff, 1);
    const uint8_t* values = static_cast<const uint8_t*>(RiffChunkLock(riff, 2, &bytes));
    // 877 versions of 4 bytes each. The last one starts at offset 3504, so it ends exactly at the
    // chunk's end.
    ASSERT_EQ(bytes, 3508u);
    uint32_t last;
    memcpy(&last, values + 4 * 876, 4);
    EXPECT_EQ(last, 0xFEDCBA98u);
    RiffChunkUnlock(riff, 2);
    HandleClose(riff);

    // A second store with nothing in common with the first, so what it holds after loading can
    // have come only from the file.
    MissionStore back = Empty();
    MissionStoreLoad(&back);
    // Clean after loading: the stamp is 1000 units old, so the mask is kept and there is nothing
    // to write back.
    EXPECT_EQ(back.flags, MISSION_STORE_LOADED);
    EXPECT_EQ(back.stamp, store.stamp);
    EXPECT_EQ(0, memcmp(back.mask, store.mask, sizeof(store.mask)));
    EXPECT_EQ(0, memcmp(back.values, store.values, sizeof(store.values)));
    EXPECT_TRUE(MissionStoreIsCurrent(back, 77));
    // Mission 78 shares mask byte 9 with mission 77, so this catches a test of the whole byte
    // instead of the single bit.
    EXPECT_FALSE(MissionStoreIsCurrent(back, 78));
}

TEST_F(MissionFileTest, TheMaskLivesForExactlyADay) {
    struct Case {
        uint64_t age;
        bool keeps;
    };
    // The limit is inclusive: an age of exactly 864000000000 units keeps the mask, and one second
    // (10000000 units) more drops it.
    const Case cases[] = {
        {0, true},
        {MISSION_STORE_MASK_LIFETIME, true},
        {MISSION_STORE_MASK_LIFETIME + 10000000, false},  // one second older
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.age);
        MissionStore store = Empty();
        MissionStoreReset(&store);
        // Set after the reset, which zeroes the stamp.
        store.stamp = s_nowFiletime - c.age;
        // Bits 0 and 7 of byte 3 are missions 24 and 31. Mission 25, which gets a version on the
        // next line, has no bit, so its version must survive whether or not the mask does.
        store.mask[3] = 0x81;
        store.values[25] = 9;
        std::vector<uint8_t> image;
        MissionStoreBuildImage(store, &image);
        MissionStore back = Empty();
        ASSERT_TRUE(MissionStoreReadImage(&back, (uint32_t)image.size(), image.data(), s_nowFiletime));
        EXPECT_EQ(back.mask[3], c.keeps ? 0x81 : 0);
        EXPECT_EQ(back.values[25], 9u);
        // A dropped mask starts a new day from now. Keeping the old stamp would make the next load
        // drop the mask again, along with bits set in the meantime.
        EXPECT_EQ(back.stamp, c.keeps ? store.stamp : s_nowFiletime);
        // Reading an image does not set the loaded flag; MissionStoreLoad adds that. The dirty
        // flag after an expired mask makes the new stamp reach the file at the next save.
        EXPECT_EQ(back.flags, c.keeps ? 0u : (uint32_t)MISSION_STORE_DIRTY);
    }
}

TEST_F(MissionFileTest, ForeignOrShortStoreFilesBecomeAnEmptyDirtyStore) {
    MissionStore good = Empty();
    MissionStoreReset(&good);
    // A fresh stamp keeps the mask bit through loading, which the last check of this test depends
    // on.
    good.stamp = s_nowFiletime;
    good.mask[0] = 1;
    std::vector<uint8_t> image;
    MissionStoreBuildImage(good, &image);
    // Chunk 0 is the first chunk after the 5-byte header: its count word
    // sits at byte 5 + 8 + 8.
    std::vector<uint8_t> wrongCount = image;
    // The count 877 is 0x036D, stored low byte first. Changing 0x6D to 0x6C makes it 876, a store
    // for a different number of missions.
    wrongCount[21] = 0x6C;
    std::vector<uint8_t> wrongType = image;
    // The last byte of the 5-byte header is the file type, here changed from 4 to 3.
    wrongType[4] = 3;
    std::vector<uint8_t> noValues = image;
    // Cuts off the versions chunk completely, its 3508 data bytes and its 8-byte header; the two
    // chunks before it stay whole.
    noValues.resize(noValues.size() - 3508 - 8);
    std::vector<uint8_t> shortValues = image;
    // The versions chunk keeps its header, but its data ends one byte early.
    shortValues.pop_back();
    const std::vector<uint8_t> cases[] = {{}, {1, 2, 3}, wrongCount, wrongType, noValues, shortValues};
    for (const std::vector<uint8_t>& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        s_files[MISSION_STORE_FILE_ID] = bytes;
        MissionStore store = Empty();
        // Leftover content that a refused file must wipe; without it, a load that simply left the
        // store alone would pass the mask check.
        store.mask[0] = 0xFF;
        MissionStoreLoad(&store);
        EXPECT_EQ(store.flags, MISSION_STORE_LOADED | MISSION_STORE_DIRTY);
        EXPECT_EQ(store.mask[0], 0);
        EXPECT_EQ(store.stamp, 0u);
    }
    // The unedited image still loads, so the refusals above come from the edits and not from the
    // way the image was built.
    s_files[MISSION_STORE_FILE_ID] = image;
    MissionStore store = Empty();
    MissionStoreLoad(&store);
    EXPECT_EQ(store.mask[0], 1);
}

TEST_F(MissionFileTest, AFailedWriteKeepsTheStoreDirty) {
    MissionStore store = Empty();
    // The store is not loaded yet, so this first tries file 5, finds none, and then sets the
    // version in an empty dirty store.
    MissionStoreSetValue(&store, 5, 1);
    s_failWrites = true;
    EXPECT_EQ(MissionStoreSave(&store), 0);
    EXPECT_TRUE(store.flags & MISSION_STORE_DIRTY);
    EXPECT_EQ(s_files.count(MISSION_STORE_FILE_ID), 0u);
    s_failWrites = false;
    EXPECT_EQ(MissionStoreSave(&store), 1);
    EXPECT_FALSE(store.flags & MISSION_STORE_DIRTY);
    ASSERT_EQ(s_files.count(MISSION_STORE_FILE_ID), 1u);
    // Clean: nothing more is written.
    const unsigned writes = s_writes;
    // The return value is 1 both for a completed write and for nothing to write, so the write
    // counter has to show which one happened.
    EXPECT_EQ(MissionStoreSave(&store), 1);
    EXPECT_EQ(s_writes, writes);
}

TEST_F(MissionFileTest, SettingTheSameCurrentVersionLeavesTheStoreClean) {
    MissionStore store = Empty();
    MissionStoreSetValue(&store, 100, 7);
    ASSERT_EQ(MissionStoreSave(&store), 1);
    // Both the version and the mask bit are already as asked, so there is no change to save.
    // Refetching an unchanged mission costs no file write.
    MissionStoreSetValue(&store, 100, 7);
    EXPECT_FALSE(store.flags & MISSION_STORE_DIRTY);
    MissionStoreSetValue(&store, 100, 8);
    EXPECT_TRUE(store.flags & MISSION_STORE_DIRTY);
    EXPECT_EQ(store.values[100], 8u);
}

// ---------------------------------------------------------------------------
// Manifest id lists.

TEST(MissionManifestTest, DeltasAndEscapes) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool ok;
        std::vector<uint32_t> ids;
    };
    // The three delta forms meet without a gap: bytes 0 to 253 add 1 to 254, and 254 with a u16
    // adds 255 to 65790. The full-word form adds its value as it stands, with no offset, and the
    // sum wraps at 32 bits: 255 + 0xFFFFFFFF gives 254.
    const Case cases[] = {
        // Count 3, first 10, deltas 0 and 254 + u16 1.
        {{3, 0, 10, 0, 0, 0, 0, 254, 1, 0}, true, {10, 11, 267}},
        {{}, true, {}},
        {{0, 0}, true, {}},
        {{1, 0, 0xFF, 0xFF, 0xFF, 0xFF}, true, {0xFFFFFFFF}},
        // 253 adds 254; 255 + u32 adds the word (wrapping).
        {{2, 0, 1, 0, 0, 0, 253, 255, 0xFF, 0xFF, 0xFF, 0xFF}, true, {1, 255, 254}},
        // The count only sizes the list.
        {{1, 0, 5, 0, 0, 0, 0, 0}, true, {5, 6, 7}},
        {{3}, false, {}},
        {{3, 0, 10, 0, 0}, false, {}},
        {{3, 0, 10, 0, 0, 0, 254, 1}, false, {}},
        {{3, 0, 10, 0, 0, 0, 255, 1, 2, 3}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        // Starts with an entry that must disappear in every case: a good list replaces the
        // content, and a failed decode leaves the list empty rather than half filled.
        std::vector<uint32_t> ids = {99};
        // For the empty case data() may be null, so the decoder must not touch the pointer when
        // the size is 0.
        EXPECT_EQ(MissionManifestDecode((uint32_t)c.bytes.size(), c.bytes.data(), &ids), c.ok);
        EXPECT_EQ(ids, c.ids);
    }
}

// ---------------------------------------------------------------------------
// The reconnect record.

// Built with Python: struct.pack('<BIIII6III16si', 1, 37286, 0x1234, 250, 1,
// 0x11111111 ... 0x66666666, 0xABCD, 0x77, bytes(range(0xA0, 0xB0)),
// 12345678) followed by struct.pack('<I', zlib.crc32(head, 0)).
const uint8_t s_pythonRecord[73] = {
    0x01, 0xa6, 0x91, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00, 0xfa, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x33, 0x33, 0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x55,
    0x55, 0x55, 0x55, 0x66, 0x66, 0x66, 0x66, 0xcd, 0xab, 0x00, 0x00, 0x77, 0x00, 0x00, 0x00, 0xa0, 0xa1,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xab, 0xac, 0xad, 0xae, 0xaf, 0x4e, 0x61, 0xbc,
    0x00, 0x81, 0x15, 0xfb, 0x28};

// These fields must stay equal to the values packed into s_pythonRecord, because the tests compare
// the built record with it byte for byte.
MissionConnectRecord PythonFields() {
    MissionConnectRecord r = {};
    r.value = 0x1234;
    r.map = 250;
    r.mapFlag = 1;
    for (uint32_t i = 0; i < 6; ++i)
        r.server[i] = 0x11111111u * (i + 1);
    r.word = 0xABCD;
    r.guildMark = 5;  // not part of the record
    r.secondWord = 0x77;
    return r;
}

const uint8_t* PythonId() {
    // Static, so the returned pointer stays valid after the call; repeated calls rewrite the same
    // values A0 to AF.
    static uint8_t id[16];
    for (int i = 0; i < 16; ++i)
        id[i] = (uint8_t)(0xA0 + i);
    return id;
}

// Comparing with bytes made elsewhere fixes the layout itself. A round trip alone would also pass
// if the builder and the parser shared the same mistake in field order or CRC.
TEST_F(MissionFileTest, TheRecordsBytesArePythons) {
    uint8_t bytes[MISSION_RECONNECT_BYTES];
    // The fields before the CRC take 1 + 4 * 4 + 6 * 4 + 2 * 4 + 16 + 4 = 69 bytes without
    // padding, and the CRC brings the record to 73.
    MissionReconnectBuild(PythonFields(), PythonId(), 37286, 12345678, bytes);
    EXPECT_EQ(0, memcmp(bytes, s_pythonRecord, sizeof(bytes)));

    MissionConnectRecord back;
    uint8_t id[16];
    ASSERT_TRUE(MissionReconnectParse(73, s_pythonRecord, 37286, 12345678 + 10, &back, id));
    EXPECT_EQ(back.value, 0x1234u);
    EXPECT_EQ(back.map, 250u);
    EXPECT_EQ(back.mapFlag, 1u);
    EXPECT_EQ(back.server[5], 0x66666666u);
    EXPECT_EQ(back.word, 0xABCDu);
    EXPECT_EQ(back.secondWord, 0x77u);
    EXPECT_EQ(0, memcmp(id, PythonId(), 16));
}

TEST_F(MissionFileTest, TheRecordIsRefusedWhenOldForeignOrBroken) {
    struct Case {
        const char* name;
        int32_t now;
        uint32_t build;
        int flip;  // a byte to change, -1 none
        uint32_t bytes;
        bool ok;
    };
    // Age is accepted from 0 to 10 minutes, both ends included. Byte 20 is the top byte of the
    // first server word, under the CRC; byte 72 is the last byte of the CRC itself. The short case
    // passes intact bytes but a length of 72.
    const Case cases[] = {
        {"just written", 12345678, 37286, -1, 73, true},
        {"ten minutes", 12345678 + 10, 37286, -1, 73, true},
        {"eleven minutes", 12345678 + 11, 37286, -1, 73, false},
        {"from the future", 12345678 - 1, 37286, -1, 73, false},
        {"another build", 12345678, 37287, -1, 73, false},
        {"a changed byte", 12345678, 37286, 20, 73, false},
        {"a changed CRC", 12345678, 37286, 72, 73, false},
        {"short", 12345678, 37286, -1, 72, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t bytes[74] = {};
        memcpy(bytes, s_pythonRecord, 73);
        if (c.flip >= 0)
            bytes[c.flip] ^= 0x40;
        MissionConnectRecord out;
        uint8_t id[16];
        // Filled with a pattern so that the zeroing on refusal can be seen.
        memset(&out, 0xCC, sizeof(out));
        EXPECT_EQ(MissionReconnectParse(c.bytes, bytes, c.build, c.now, &out, id), c.ok);
        if (!c.ok) {
            EXPECT_EQ(out.map, 0u);
            EXPECT_EQ(id[0], 0);
        }
    }
    // Version 2 with a good CRC.
    uint8_t v2[73];
    memcpy(v2, s_pythonRecord, 73);
    v2[0] = 2;
    MissionConnectRecord out;
    uint8_t id[16];
    EXPECT_FALSE(MissionReconnectParse(73, v2, 37286, 12345678, &out, id));
}

TEST_F(MissionFileTest, TheRecordFileIsWrittenOnlyForKeptMaps) {
    MissionConnectRecord fields = PythonFields();
    // The same minute as in s_pythonRecord; with the build from SetUp, the written file must then
    // match it exactly.
    s_nowMinutes = 12345678;
    MissionReconnectWrite(fields, PythonId(), true);
    ASSERT_EQ(s_files.count(MISSION_RECONNECT_FILE_ID), 1u);
    EXPECT_EQ(s_files[MISSION_RECONNECT_FILE_ID], std::vector<uint8_t>(s_pythonRecord, s_pythonRecord + 73));

    MissionConnectRecord back;
    uint8_t id[16];
    // Reading takes the current minute and build from the table, so moving the clock ages the
    // stored file without rewriting it: 10 minutes is still good, 11 is not.
    s_nowMinutes += 10;
    EXPECT_TRUE(MissionReconnectRead(&back, id));
    s_nowMinutes += 1;
    EXPECT_FALSE(MissionReconnectRead(&back, id));
    // Back to an age of 10 minutes, so that the next refusal is due to the build alone.
    s_nowMinutes -= 1;
    s_build = 37287;
    EXPECT_FALSE(MissionReconnectRead(&back, id));
    s_build = 37286;

    // The public queries read the same file.
    uint32_t server[6];
    // Build and clock are valid again at this point, so the query finds a usable record.
    MissionCliGetReconnectServerRecord(server);
    EXPECT_EQ(server[0], 0x11111111u);
    EXPECT_EQ(server[5], 0x66666666u);
    EXPECT_TRUE(MissionCliIsReconnectFor(PythonId()));
    const uint8_t other[16] = {1};
    EXPECT_FALSE(MissionCliIsReconnectFor(other));

    // Map flag 0 or a caller that does not keep it: the file goes.
    fields.mapFlag = 0;
    // Keep is true here, yet map flag 0 still deletes the file written above.
    MissionReconnectWrite(fields, PythonId(), true);
    EXPECT_EQ(s_files.count(MISSION_RECONNECT_FILE_ID), 0u);
    fields.mapFlag = 1;
    // Puts the file back first, so that the call with keep false has something to delete.
    MissionReconnectWrite(fields, PythonId(), true);
    MissionReconnectWrite(fields, PythonId(), false);
    EXPECT_EQ(s_files.count(MISSION_RECONNECT_FILE_ID), 0u);
    EXPECT_FALSE(MissionReconnectRead(&back, id));
    // Without a record the server words come back as zeros; the array still held the earlier
    // record's words before this call.
    MissionCliGetReconnectServerRecord(server);
    EXPECT_EQ(server[0], 0u);
    EXPECT_FALSE(MissionCliIsReconnectFor(PythonId()));
}

// ---------------------------------------------------------------------------
// The character summary.

std::vector<uint8_t> Hex(const char* hex) {
    std::vector<uint8_t> out;
    // The first digit is tested before the second, so the loop does not read past the terminator;
    // a single digit left at the end is dropped.
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        unsigned byte = 0;
        // The width of 2 stops the scan after one byte's digits, and %x needs an unsigned int,
        // hence the separate variable.
        sscanf(hex + i, "%2x", &byte);
        out.push_back((uint8_t)byte);
    }
    return out;
}

// Records built with Python's struct (version 3: '<HHI6IB' and '<HH' entries;
// versions 4 and 5: '<HHII4IIB4x' and '<HH' entries; version 6 the same head
// with '<HHB' entries).
struct SummaryCase {
    const char* name;
    const char* hex;
    std::vector<uint32_t> words;  // the 28 words
    // Whether unpacking must report that it converted an older version: true for versions 3 to 5,
    // false for 6.
    bool upgraded;
};

// Takes index and value pairs and leaves the other words 0. Indexes are not checked and must be
// below CHAR_SUMMARY_WORDS.
std::vector<uint32_t> Words(std::initializer_list<std::pair<int, uint32_t>> set) {
    std::vector<uint32_t> w(CHAR_SUMMARY_WORDS, 0);
    for (const auto& p : set)
        w[p.first] = p.second;
    return w;
}

TEST(CharSummaryTest, EveryVersionReadsToTheCurrentWords) {
    // Word 6 is the entry count; the entries' fields go to three arrays of five, at words 7, 12
    // and 17. The flag word is spread out from its low end: 4 bits to word 1, 5 to word 22, 1 to
    // word 25, 4 to word 26 and 1 to word 27. In the version 6 record it is 0x2635, which gives 5,
    // 3, 1, 9 and 0.
    const SummaryCase cases[] = {
        // Version 3: word 300, 0xDEADBEEF, appearance with profession 8, a
        // dropped word, 10, 20, 30, 40, two entries.
        {"version 3, profession 8",
         "03002c01efbeadde45238100999999990a000000140000001e000000280000000234120201ffff0180",
         Words({{0, 0x00812345}, {1, 2}, {2, 10}, {3, 20}, {4, 30}, {5, 40}, {6, 2}, {7, 0x1234}, {8, 0xFFFF},
                {12, 0x0102}, {13, 0x8001}, {23, 300}, {24, 0xDEADBEEF}, {27, 1}}),
         true},
        // Version 4 with every flag bit set: 4 to 5 keeps bits 0-13 and sets 14.
        {"version 4", "04002800290000000700300001000000020000000300000004000000ff3fffff010000000007000800",
         Words({{0, 0x00300007}, {1, 0xF}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 1}, {7, 7}, {12, 8}, {22, 0x1F},
                {23, 40}, {24, 41}, {25, 1}, {26, 0xF}, {27, 1}}),
         true},
        {"version 5", "05002800290000000700300001000000020000000300000004000000ff5fffff02000000000700080009000a00",
         Words({{0, 0x00300007}, {1, 0xF}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 2}, {7, 7}, {8, 9}, {12, 8},
                {13, 10}, {22, 0x1F}, {23, 40}, {24, 41}, {25, 1}, {26, 7}, {27, 1}}),
         true},
        {"version 6",
         "06002a00a08601000700300001000000020000000300000004000000352600000300000000010002000304000500060700080009",
         Words({{0, 0x00300007}, {1, 5}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 3}, {7, 1}, {8, 4}, {9, 7}, {12, 2},
                {13, 5}, {14, 8}, {17, 3}, {18, 6}, {19, 9}, {22, 3}, {23, 42}, {24, 100000}, {25, 1},
                {26, 9}, {27, 0}}),
         false},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Hex(c.hex);
        uint32_t words[CHAR_SUMMARY_WORDS];
        // Starts as the opposite of the expected answer, so an unpack that does not write it fails
        // the check.
        bool upgraded = !c.upgraded;
        ASSERT_TRUE(CharSummaryUnpack((uint32_t)bytes.size(), bytes.data(), words, &upgraded));
        EXPECT_EQ(std::vector<uint32_t>(words, words + CHAR_SUMMARY_WORDS), c.words);
        EXPECT_EQ(upgraded, c.upgraded);
        // The current version packs back to the same words.
        std::vector<uint8_t> packed;
        CharSummaryPack(words, &packed);
        uint32_t again[CHAR_SUMMARY_WORDS];
        ASSERT_TRUE(CharSummaryUnpack((uint32_t)packed.size(), packed.data(), again, nullptr));
        EXPECT_EQ(0, memcmp(words, again, sizeof(words)));
        // Packing writes the current version, so the bytes can equal the input only when the input
        // was version 6 already.
        if (!c.upgraded) {
            EXPECT_EQ(packed, bytes);
        }
    }
}

TEST(CharSummaryTest, RecordsThatCannotBeReadAreRefused) {
    std::vector<uint32_t> five = Words({{6, 5}, {7, 1}, {11, 5}});
    std::vector<uint8_t> full;
    CharSummaryPack(five.data(), &full);
    // A 37-byte head and five entries of 5 bytes.
    ASSERT_EQ(full.size(), 62u);
    std::vector<uint8_t> oneShort(full.begin(), full.end() - 1);
    std::vector<uint8_t> version7 = full;
    version7[0] = 7;
    std::vector<uint8_t> count6 = full;
    // Byte 32 is the entry count. The record is also lengthened to hold six entries, so it is
    // refused for exceeding the five slots and not for being short.
    count6[32] = 6;
    count6.resize(37 + 30);
    std::vector<uint8_t> version2 = full;
    version2[0] = 2;
    // A version-3 record needs more than 36 bytes before it converts.
    const std::vector<uint8_t> v3Empty = Hex("030011000500000007003000010000000100000002000000030000000400000000");
    // 40 bytes, where a 33-byte head and two 4-byte entries need 41. It is past the 36-byte
    // minimum, so it must fail on the missing byte of the last entry.
    const std::vector<uint8_t> v3Short = Hex("03002c01efbeadde45238100999999990a000000140000001e000000280000000234120201ffff01");
    const std::vector<uint8_t> cases[] = {{}, {6}, oneShort, version7, count6, version2, v3Empty, v3Short};
    for (const std::vector<uint8_t>& bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes.size()));
        uint32_t words[CHAR_SUMMARY_WORDS];
        memset(words, 0xCC, sizeof(words));
        EXPECT_FALSE(CharSummaryUnpack((uint32_t)bytes.size(), bytes.data(), words, nullptr));
        // A refused record clears the words, so a caller that goes on sees no leftovers.
        EXPECT_EQ(words[0], 0u);
    }
    uint32_t words[CHAR_SUMMARY_WORDS];
    // The record that the edited copies came from is still accepted.
    EXPECT_TRUE(CharSummaryUnpack((uint32_t)full.size(), full.data(), words, nullptr));
}

TEST(CharSummaryTest, TheCharacterScreensReadAVersion3Summary) {
    const std::vector<uint8_t> bytes =
        Hex("03002c01efbeadde45238100999999990a000000140000001e000000280000000234120201ffff0180");
    UiCharSummary summary;
    UiCharSummaryInit(&summary);
    // A nonzero start shows that a successful decode writes 0 here.
    int32_t invalid = 5;
    ASSERT_TRUE(UiCharSummaryDecode(&summary, (uint32_t)bytes.size(), bytes.data(), &invalid));
    EXPECT_EQ(invalid, 0);
    EXPECT_EQ(summary.appearance, 0x00812345u);
    EXPECT_EQ(summary.chapter, 2u);
    EXPECT_EQ(summary.statsVisible3, 1u);
    EXPECT_EQ(summary.mapId, 300u);
    EXPECT_EQ(summary.locationCode, 0xDEADBEEFu);
    // The four words 10, 20, 30 and 40 are laid out as 16 bytes, low byte first, so the fourth
    // word begins at byte 12.
    EXPECT_EQ(summary.guildGuid[0], 10);
    EXPECT_EQ(summary.guildGuid[12], 40);
    ASSERT_EQ(summary.items.size(), 2u);
    EXPECT_EQ(summary.items[1].compositeId, 0xFFFFu);
    EXPECT_EQ(summary.items[1].color, 0x8001u);
    // Version 3 entries carry just two 16-bit fields, so the third is filled with 0.
    EXPECT_EQ(summary.items[1].extra, 0u);
    // And what it writes reads back the same.
    std::vector<uint8_t> again;
    UiCharSummaryEncode(&summary, &again);
    UiCharSummary back;
    UiCharSummaryInit(&back);
    ASSERT_TRUE(UiCharSummaryDecode(&back, (uint32_t)again.size(), again.data(), nullptr));
    EXPECT_EQ(back.appearance, summary.appearance);
    EXPECT_EQ(back.items.size(), 2u);
}

// ---------------------------------------------------------------------------
// The agent timer on the earliest deadline.

class CountingTimer : public AgentTimer {
public:
    // The handler takes its own entry out of the queue, so the timer does not stay queued on the
    // deadline it has just reached and can be set again later.
    void TimerEvent() override {
        ++fired;
        AgentTimerQueueRemove(GetQueue(), GetHeapPosition());
    }
    int fired = 0;
};

class AgentTimerEarliestTest : public testing::Test {
protected:
    // The context that was current is remembered, and the new one is made current before Queue()
    // is first used, so that the clock is set in the test's own context.
    void SetUp() override {
        m_outer = PropContextGet();
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        Queue().SetTime(50);
    }
    void TearDown() override {
        // The outer context is restored first, so the one being destroyed is no longer current.
        PropContextSet(m_outer);
        PropContextDestroy(m_context);
    }
    AgentTimerQueue& Queue() { return IAgentGetContext()->world[AGENT_WORLD_SYNC].timerQueue; }

    PropContext* m_outer = nullptr;
    PropContext* m_context = nullptr;
};

TEST_F(AgentTimerEarliestTest, TheEarliestSelectedTimeInWrapAroundOrder) {
    struct Case {
        uint32_t clock;
        uint32_t mask;
        std::vector<uint32_t> times;
        uint32_t due;
    };
    // Entries without a mask bit are ignored even when they are earlier: mask 1 takes 500 over
    // 100. Around the sign change, times compare by distance from the clock: from 0x7FFFFF00,
    // 0x7FFFFFF0 is 240 ms away and 0x80000010 is 272. A plain signed comparison would call the
    // second one earlier. Both orders are tried, so the result cannot depend on position.
    const Case cases[] = {
        {50, 1, {500, 100}, 500},
        {50, 3, {500, 100}, 100},
        {50, 2, {500, 100}, 100},
        {50, 3, {100, 100}, 100},
        {0x7FFFFF00, 3, {0x7FFFFFF0, 0x80000010}, 0x7FFFFFF0},
        {0x7FFFFF00, 3, {0x80000010, 0x7FFFFFF0}, 0x7FFFFFF0},
        // Bit i mod 32 selects entry i: entry 33 goes with bit 1.
        {50, 2, std::vector<uint32_t>(34, 900), 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.due);
        Queue().SetTime(c.clock);
        CountingTimer timer;
        AgentTimerSetEarliest(&timer, c.mask, (uint32_t)c.times.size(), c.times.data());
        EXPECT_TRUE(timer.IsLinked());
        EXPECT_EQ(timer.GetTargetMs(), c.due);
    }
    // Of two equal times the first entry is taken: moving entry 1 later
    // afterwards must not matter, so check with a distinguishing third.
    CountingTimer timer;
    Queue().SetTime(50);
    const uint32_t equal[] = {100, 100, 90};
    // Mask 3 leaves out entry 2, so its earlier time of 90 must not win.
    AgentTimerSetEarliest(&timer, 3, 3, equal);
    EXPECT_EQ(timer.GetTargetMs(), 100u);
    // The timer is still linked for 100; setting it again moves it to 90 without an unlink in
    // between.
    AgentTimerSetEarliest(&timer, 7, 3, equal);
    EXPECT_EQ(timer.GetTargetMs(), 90u);
}

TEST_F(AgentTimerEarliestTest, MaskZeroUnlinksALinkedTimerOnly) {
    CountingTimer unlinked;
    const uint32_t times[] = {200};
    // With no entry selected there is no deadline, and a timer that was not queued must be left
    // alone rather than removed from a queue.
    AgentTimerSetEarliest(&unlinked, 0, 1, times);
    EXPECT_FALSE(unlinked.IsLinked());

    CountingTimer linked;
    AgentTimerSetEarliest(&linked, 1, 1, times);
    ASSERT_TRUE(linked.IsLinked());
    AgentTimerSetEarliest(&linked, 0, 1, times);
    EXPECT_FALSE(linked.IsLinked());
    // Takes the clock from 50 to 1050, past the 200 the timer had been set for, to show that no
    // queue entry was left behind.
    Queue().Advance(1000);
    EXPECT_EQ(linked.fired, 0);
    // Set again, it fires.
    const uint32_t later[] = {1200};
    // 1200 lies between the clock's 1050 and the 2050 reached by the next advance, so the timer
    // fires once, which also shows that unlinking did not spoil it for reuse.
    AgentTimerSetEarliest(&linked, 1, 1, later);
    Queue().Advance(1000);
    EXPECT_EQ(linked.fired, 1);
}

}  // namespace
