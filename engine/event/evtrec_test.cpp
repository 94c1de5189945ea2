/*
 * Compares the recorder's output and the parser's input with record bytes written out by hand, so
 * a change of the packed format shows as a mismatch. Append tests flatten the chunk list through
 * Bytes, parser tests call EventParseRecord until it returns null, and the save test checks header
 * and records together. The source mark adds 0x80 to an id: key down, 25 or 0x19, appears as 0x99.
 */
#include <cstring>
#include <string>
#include <vector>

#include "engine/event/event_test.h"
#include "testsupport/logcapture.h"
#include "testsupport/fakeexefile.h"

namespace {

using evtest::EventTest;

// Joins the used part of each chunk in list order, which is append order, giving what a save
// writes after its 8-byte header.
std::vector<uint8_t> Bytes(EventRecorder* recorder) {
    std::vector<uint8_t> out;
    for (EventRecChunk* c = recorder->chunks.Head(); c; c = recorder->chunks.Next(c))
        out.insert(out.end(), c->Data(), c->Data() + c->used);
    return out;
}

TEST_F(EventTest, RecordsArePackedByTheirIdsSize) {
    EventRecorder recorder;
    const EventKey key = {65, 0, EVENT_MOD_CTRL};
    ASSERT_TRUE(EventRecorderAppend(&recorder, EVENT_KEY_DOWN, sizeof(key), &key, true));
    uint8_t message[20];
    for (int i = 0; i < 20; ++i)
        message[i] = (uint8_t)(0xB0 + i);
    ASSERT_TRUE(EventRecorderAppend(&recorder, EVENT_MESSAGE, sizeof(message), message, true));
    ASSERT_TRUE(EventRecorderAppend(&recorder, EVENT_QUIT, 0, nullptr, false));

    // Key down has a fixed size, so its 12 payload bytes follow the id directly. The message
    // varies in size: id 35 with the mark, then 20 as a little-endian u16. Quit without the mark
    // is the bare id 6.
    std::vector<uint8_t> expected = {0x99, 65, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0xA3, 0x14, 0x00};
    expected.insert(expected.end(), message, message + 20);
    expected.push_back(0x06);
    EXPECT_EQ(Bytes(&recorder), expected);
    EXPECT_EQ(recorder.total, expected.size());

    EXPECT_ASSERTS(EventRecorderAppend(&recorder, EVENT_KEY_DOWN, 8, &key, true),
                   "s_sizeof[id] == (unsigned)-1 || s_sizeof[id] == bytes");
    EXPECT_ASSERTS(EventRecorderAppend(&recorder, 42, 0, nullptr, true), "id < arrsize(s_sizeof)");
    EventRecorderDiscard(&recorder);
    EXPECT_EQ(recorder.total, 0u);
}

TEST_F(EventTest, RecorderRefusesPastItsLimitAndGrowsChunksForLargeRecords) {
    EventRecorder recorder;
    // An elapsed record takes 1 + 4 bytes, so four fill the limit exactly; even the one-byte quit
    // record would then make 21.
    recorder.limit = 20;
    const uint32_t word = 1;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(EventRecorderAppend(&recorder, EVENT_ELAPSED, 4, &word, true));
    EXPECT_EQ(recorder.total, 20u);  // the limit itself is allowed
    EXPECT_FALSE(EventRecorderAppend(&recorder, EVENT_ELAPSED, 4, &word, true));
    EXPECT_FALSE(EventRecorderAppend(&recorder, EVENT_QUIT, 0, nullptr, true));
    EXPECT_EQ(recorder.total, 20u);
    EventRecorderDiscard(&recorder);

    EventRecorder large;
    std::vector<uint8_t> message(9000, 0);
    // The parser wants this word to equal the bytes after the 12-byte head; the append does not
    // look at it.
    const uint32_t count = 9000 - 12;
    std::memcpy(message.data() + 8, &count, 4);
    ASSERT_TRUE(EventRecorderAppend(&large, EVENT_QUIT, 0, nullptr, true));
    ASSERT_TRUE(EventRecorderAppend(&large, EVENT_MESSAGE, 9000, message.data(), true));
    // The record takes 1 + 2 + 9000 = 9003 bytes, more than the 8191 left in the first chunk, so
    // it gets a chunk of its own, rounded up to 9 x 1024.
    EXPECT_EQ(large.chunks.Tail()->dataSize, 9216u);
    EXPECT_EQ(large.chunks.Head()->used, 1u);
    EXPECT_EQ(Bytes(&large).size(), 1u + 3u + 9000u);
    EventRecorderDiscard(&large);
}

TEST_F(EventTest, ParserStopsAtIncompleteAndInvalidRecords) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        unsigned records;   // complete records before the stop
        bool logsInvalid;
    };
    const std::vector<uint8_t> key = {0x99, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // Puts a valid key record in front, so a count of 1 shows the parser got past it and stopped
    // at the tail.
    auto with = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> bytes = key;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    // A record cut short ends the parse silently; a bad id, size or value also logs. The
    // disagreeing message has 13 payload bytes, 1 past its head, but its count says 2. The clock
    // case has a matching count and fails only because its first two words are zero.
    const Case cases[] = {
        {"empty", {}, 0, false},
        {"one key", key, 1, false},
        {"cut payload", with({0x99, 1, 2}), 1, false},
        {"cut size", with({0xA3, 0x14}), 1, false},
        {"id 42", with({42}), 1, true},
        {"id 127 with source", with({0xFF, 0, 0}), 1, true},
        {"key code 117", with({0x99, 117, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 1, true},
        {"button 5", with({0x9D, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0}), 1, true},
        {"message shorter than its head", with({0xA3, 4, 0, 1, 2, 3, 4}), 1, true},
        {"message count disagrees", with({0xA3, 13, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 9}), 1,
         true},
        {"message count agrees", with({0xA3, 13, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 9}), 2,
         false},
        {"clock without time", with({0x84, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}),
         1, true},
    };
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        const uint8_t* cursor = c.bytes.data();
        const uint8_t* end = cursor + c.bytes.size();
        unsigned records = 0;
        uint32_t id, bytes;
        bool source;
        uint8_t dummy = 0;
        // An empty vector's data() may be null, which the parser asserts against, so an empty
        // range at a real address replaces it.
        if (!cursor)
            cursor = end = &dummy;
        while (EventParseRecord(&cursor, end, &id, &bytes, &source))
            ++records;
        EXPECT_EQ(records, c.records) << c.name;
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Event log file invalid"), c.logsInvalid ? 1u : 0u)
            << c.name;
    }
}

TEST_F(EventTest, FileHeaderNeedsMagicAndEightBytes) {
    // The build bytes read little-endian give 0x91A6 = 37286. The ninth byte lies past the header
    // and shows where the cursor must stop.
    const uint8_t good[] = {'r', 't', 'v', 'e', 0xA6, 0x91, 0, 0, 0x86};
    const uint8_t* cursor = good;
    uint32_t build = 0;
    ASSERT_TRUE(EventReadFileHeader(&cursor, good + sizeof(good), &build));
    EXPECT_EQ(build, 37286u);
    EXPECT_EQ(cursor, good + 8);
    cursor = good;
    EXPECT_FALSE(EventReadFileHeader(&cursor, good + 7, &build));
    const uint8_t bad[] = {'r', 't', 'v', 'f', 0, 0, 0, 0};
    cursor = bad;
    EXPECT_FALSE(EventReadFileHeader(&cursor, bad + 8, &build));
    EXPECT_EQ(cursor, bad);
}

TEST_F(EventTest, SavedFileIsHeaderAndRecords) {
    vhtest::FakeExeFiles files;
    EventRecorder recorder;
    const uint32_t elapsed = 16;
    EventRecorderAppend(&recorder, EVENT_ELAPSED, 4, &elapsed, true);
    const std::wstring path = L"C:\\evt\\session.rec";
    ASSERT_TRUE(EventRecorderSave(&recorder, path.c_str()));
    files.CompleteAll();
    const std::vector<uint8_t> expected = {'r', 't', 'v', 'e', 0xA6, 0x91, 0, 0, 0x81, 16, 0, 0, 0};
    EXPECT_EQ(files.Contents(path), expected);

    const std::wstring locked = L"C:\\evt\\locked.rec";
    files.SetFile(locked, {});
    files.SetReadOnly(locked, 5);
    vhtest::LogCapture log;
    // Saving leaves the chunks in place, so the same recorder can be saved a second time.
    EXPECT_FALSE(EventRecorderSave(&recorder, locked.c_str()));
    EXPECT_EQ(log.Count(LOG_WARNING, L"Event record file"), 1u);
    EventRecorderDiscard(&recorder);
}

}  // namespace
