#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/event/event_test.h"
#include "testsupport/logcapture.h"

namespace {

using evtest::BareContext;
using evtest::EventTest;

struct Record {
    uint32_t id;
    bool source;
    std::vector<uint8_t> payload;
    const void* where;
};

// Reads every record of the queue in one drain.
std::vector<Record> Drain(EventQueue* queue) {
    std::vector<Record> records;
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, queue);
    uint32_t id, bytes;
    bool source;
    while (const void* data = EventQueueReaderNext(&reader, &id, &bytes, &source)) {
        const uint8_t* p = (const uint8_t*)data;
        records.push_back({id, source, std::vector<uint8_t>(p, p + bytes), data});
    }
    EventQueueReaderDetach(&reader);
    return records;
}

class QueueTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        EventQueueInit(&m_queue, true);
    }
    void TearDown() override {
        EventQueueDestroy(&m_queue);
        EventTest::TearDown();
    }
    EventQueue m_queue;
};

TEST_F(QueueTest, QuitClosesTheQueueAfterItsOwnRecord) {
    const uint32_t value = 7;
    EXPECT_TRUE(EventQueuePost(&m_queue, EVENT_ACTIVATE, 4, &value));
    EXPECT_TRUE(EventQueuePost(&m_queue, EVENT_QUIT, 0, nullptr));
    EXPECT_FALSE(EventQueuePost(&m_queue, EVENT_ACTIVATE, 4, &value));
    const uint32_t size = 0;
    const void* piece = &size;
    EXPECT_FALSE(EventQueuePostMessage(&m_queue, 1, 2, 1, &size, &piece));
    const std::vector<Record> records = Drain(&m_queue);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, (uint32_t)EVENT_ACTIVATE);
    EXPECT_EQ(records[1].id, (uint32_t)EVENT_QUIT);
    EXPECT_TRUE(records[1].source);
}

TEST_F(QueueTest, RecordsStartOnMultiplesOfFour) {
    const uint8_t three[3] = {1, 2, 3};
    const uint32_t word = 0xAABBCCDD;
    EventQueuePost(&m_queue, 10, 3, three);
    EventQueuePost(&m_queue, 11, 4, &word);
    EventQueuePost(&m_queue, 12, 1, three, 2, three + 1);  // data then data2
    const std::vector<Record> records = Drain(&m_queue);
    ASSERT_EQ(records.size(), 3u);
    // Header of 4, payload of 3, one byte of alignment.
    EXPECT_EQ((const uint8_t*)records[1].where - (const uint8_t*)records[0].where, 8);
    EXPECT_EQ((const uint8_t*)records[2].where - (const uint8_t*)records[1].where, 8);
    EXPECT_EQ(records[2].payload, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(QueueTest, LargeMessageGetsAChunkOfItsOwnSize) {
    std::vector<uint8_t> data(9000 - 12, 0x5A);
    const uint32_t size = (uint32_t)data.size();
    const void* piece = data.data();
    const uint32_t small = 1;
    EventQueuePost(&m_queue, 10, 4, &small);
    ASSERT_TRUE(EventQueuePostMessage(&m_queue, 3, 4, 1, &size, &piece));
    // A record is never split: the 9004-byte record starts a chunk of 9216.
    EventQueueChunk* last = m_queue.chunks.Tail();
    ASSERT_NE(last, m_queue.chunks.Head());
    EXPECT_EQ(last->dataSize, 9216u);
    EXPECT_EQ(m_queue.chunks.Head()->dataSize, EVENT_CHUNK_BYTES);
    const std::vector<Record> records = Drain(&m_queue);
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[1].payload.size(), 9000u);
    EventMessageHead head;
    std::memcpy(&head, records[1].payload.data(), sizeof(head));
    EXPECT_EQ(head.code, 4u);
    EXPECT_EQ(head.tag, 3u);
    EXPECT_EQ(head.bytes, 9000u - 12);
}

TEST_F(QueueTest, PayloadsPastSixteenBitsAreRefused) {
    // The header keeps the size in 16 bits: a larger post would be cut and
    // the next reader would read the queue out of step.
    struct Case {
        uint32_t bytes;
        uint32_t bytes2;
        bool accepted;
    };
    const Case cases[] = {
        {65535, 0, true},
        {65536, 0, false},
        {60000, 5535, true},
        {60000, 5536, false},
        {0xFFFFFFFF, 2, false},  // sizes that wrap in 32 bits
    };
    std::vector<uint8_t> data(70000, 1);
    for (const Case& c : cases) {
        vhtest::LogCapture log;
        const bool accepted =
            EventQueuePost(&m_queue, 10, c.bytes, data.data(), c.bytes2, data.data(), true);
        EXPECT_EQ(accepted, c.accepted) << c.bytes << " + " << c.bytes2;
        EXPECT_EQ(log.Count(LOG_WARNING, L"Event 10 refused"), c.accepted ? 0u : 1u);
        const std::vector<Record> records = Drain(&m_queue);
        ASSERT_EQ(records.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            EXPECT_EQ(records[0].payload.size(), (size_t)c.bytes + c.bytes2);
        }
    }
}

TEST_F(QueueTest, MessagesPastTheirLimitAreRefused) {
    BareContext context;
    std::vector<uint8_t> data(70000, 2);
    const uint32_t sizes[] = {65523, 65524, 70000};
    for (uint32_t size : sizes) {
        vhtest::LogCapture log;
        const bool accepted = EventPostMessage(context.Get(), 1, 9, data.data(), size);
        EXPECT_EQ(accepted, size <= 65523) << size;
        EXPECT_EQ(log.Count(LOG_WARNING, L"Message 9"), accepted ? 0u : 1u);
    }
    const std::vector<Record> records = Drain(&context->mainQueue);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].payload.size(), 65535u);
}

TEST_F(QueueTest, UnreadRecordsComeBeforeThosePostedDuringTheDrain) {
    for (uint32_t i = 0; i < 4; ++i)
        EventQueuePost(&m_queue, 10, 4, &i);
    EventQueueReader reader;
    EventQueueReaderAttach(&reader, &m_queue);
    uint32_t id, bytes;
    bool source;
    const void* data = EventQueueReaderNext(&reader, &id, &bytes, &source);
    ASSERT_TRUE(data);
    data = EventQueueReaderNext(&reader, &id, &bytes, &source);
    EXPECT_EQ(*(const uint32_t*)data, 1u);
    EventQueueReaderUnread(&reader, id, bytes, source);  // 1 stays unread
    const uint32_t late = 99;
    EventQueuePost(&m_queue, 11, 4, &late);  // not part of this drain
    EventQueueReaderDetach(&reader);

    const std::vector<Record> records = Drain(&m_queue);
    ASSERT_EQ(records.size(), 4u);
    const uint32_t expected[] = {1, 2, 3, 99};
    for (unsigned i = 0; i < 4; ++i) {
        uint32_t value;
        std::memcpy(&value, records[i].payload.data(), 4);
        EXPECT_EQ(value, expected[i]);
    }
    EXPECT_TRUE(EventQueueIsEmpty(&m_queue));
    EXPECT_EQ(EventQueueGetBytes(&m_queue), 0u);
}

TEST_F(QueueTest, StreamRecordsKeepTheirSourceMarkAndStopAtAnIncompleteOne) {
    EventQueue stream;
    EventQueueInit(&stream, false);
    // A live key down, a replayed activation, a message cut short.
    const uint8_t data[] = {
        0x99, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,  // 25 | source
        0x00, 1, 0, 0, 0,                          // 0
        0xA3, 0x10, 0x00, 1, 2, 3,                 // 35, 16 bytes announced
    };
    uint32_t bytes = sizeof(data);
    EXPECT_TRUE(EventQueuePostStream(&stream, data, &bytes));
    EXPECT_EQ(bytes, 18u);
    const std::vector<Record> records = Drain(&stream);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, (uint32_t)EVENT_KEY_DOWN);
    EXPECT_TRUE(records[0].source);
    EXPECT_EQ(records[1].id, (uint32_t)EVENT_ACTIVATE);
    EXPECT_FALSE(records[1].source);
    EventQueueDestroy(&stream);
}

TEST_F(QueueTest, BrokenPostsAreFatal) {
    EXPECT_ASSERTS(EventQueuePost(&m_queue, 10, 4, nullptr), "!bytes || data");
    EXPECT_ASSERTS(EventQueuePost(&m_queue, 0x8001, 0, nullptr), "hdr.id < SOURCE_FLAG");
}

TEST_F(EventTest, PostMessageIntoAReplayDropsLiveTrafficOnly) {
    BareContext context;
    context->replaying = true;
    context->mainQueue.flags &= ~EVENT_QUEUE_SOURCE;
    const uint32_t word = 5;
    EXPECT_TRUE(EventPostMessage(context.Get(), 0, 1, &word, 4));
    EXPECT_TRUE(EventPostMessage(context.Get(), 3, 2, &word, 4));
    const std::vector<Record> records = Drain(&context->mainQueue);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0].source);
    EventMessageHead head;
    std::memcpy(&head, records[0].payload.data(), sizeof(head));
    EXPECT_EQ(head.tag, 3u);
    EXPECT_ASSERTS(EventPostMessage(nullptr, 1, 1, nullptr, 0), "context");
}

// The chunks a drain read to its end serve the next posts: a small record
// lands where the last one was read, a large one in the large chunk.
TEST_F(QueueTest, ReadChunksServeLaterPosts) {
    std::vector<uint8_t> big(9000 - 12, 0x5A);
    const uint32_t bigSize = (uint32_t)big.size();
    const void* bigPiece = big.data();
    const uint32_t small = 1;
    for (int round = 0; round < 3; ++round) {
        EventQueuePost(&m_queue, 10, 4, &small);
        ASSERT_TRUE(EventQueuePostMessage(&m_queue, 3, 4, 1, &bigSize, &bigPiece));
        const std::vector<Record> first = Drain(&m_queue);
        ASSERT_EQ(first.size(), 2u) << round;
        EventQueuePost(&m_queue, 10, 4, &small);
        ASSERT_TRUE(EventQueuePostMessage(&m_queue, 3, 4, 1, &bigSize, &bigPiece));
        const std::vector<Record> again = Drain(&m_queue);
        ASSERT_EQ(again.size(), 2u) << round;
        EXPECT_EQ(again[0].where, first[0].where) << round;
        EXPECT_EQ(again[1].where, first[1].where) << round;
        EXPECT_EQ(again[1].payload, first[1].payload) << round;
    }
}

// Several threads post while the game thread drains: every message arrives
// once, and each thread's messages in the order it posted them. The posting
// threads post their second half only once a drain has taken messages, so
// draining overlaps posting however the threads are scheduled.
std::vector<uint32_t> s_nextPerThread;
uint32_t s_received;
bool s_orderBroken;
std::atomic<bool> s_drainedSome;

void CountMessage(const EventHdr* hdr, const void* data) {
    EventMessageHead head;
    std::memcpy(&head, data, sizeof(head));
    uint32_t payload;
    std::memcpy(&payload, (const uint8_t*)data + sizeof(head), sizeof(payload));
    if (hdr->bytes != sizeof(head) + 4 || head.tag >= s_nextPerThread.size() ||
        head.code != s_nextPerThread[head.tag] || payload != ~head.code)
        s_orderBroken = true;
    else
        ++s_nextPerThread[head.tag];
    ++s_received;
}

TEST_F(EventTest, ConcurrentPostsLoseAndReorderNothing) {
    BareContext context;
    EventRegisterHandler(EVENT_MESSAGE, CountMessage, 0);
    constexpr uint32_t THREADS = 4;
    constexpr uint32_t PER_THREAD = 20000;
    s_nextPerThread.assign(THREADS, 0);
    s_received = 0;
    s_orderBroken = false;
    s_drainedSome = false;

    EventContext* target = context.Get();
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < THREADS; ++t) {
        threads.emplace_back([target, t] {
            for (uint32_t i = 0; i < PER_THREAD; ++i) {
                while (i == PER_THREAD / 2 && !s_drainedSome)
                    std::this_thread::yield();
                const uint32_t payload = ~i;
                EventPostMessage(target, t, i, &payload, 4);
            }
        });
    }
    unsigned drains = 0;
    while (s_received < THREADS * PER_THREAD && !s_orderBroken) {
        EventContextDrainQueue(target, false);
        ++drains;
        if (s_received)
            s_drainedSome = true;
    }
    s_drainedSome = true;  // a broken order ends the loop early: let them finish
    for (std::thread& thread : threads)
        thread.join();
    EventContextDrainQueue(target, false);
    EXPECT_FALSE(s_orderBroken);
    EXPECT_EQ(s_received, THREADS * PER_THREAD);
    for (uint32_t t = 0; t < THREADS; ++t)
        EXPECT_EQ(s_nextPerThread[t], PER_THREAD);
    EXPECT_GT(drains, 1u);
}

}  // namespace
