#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/os/osalloc.h"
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
    EventQueueChunk* first = m_queue.start.next.load();
    EventQueueChunk* last = m_queue.tail;
    ASSERT_NE(last, first);
    EXPECT_EQ(last->dataSize, 9216u);
    EXPECT_EQ(first->dataSize, EVENT_CHUNK_BYTES);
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

// A drain does not take the chunk posters write to: the next record lands
// right behind the last one read. Chunks read to their end serve later
// posts: after the first rounds nothing more is allocated.
TEST_F(QueueTest, ReadChunksServeLaterPosts) {
    std::vector<uint8_t> big(9000 - 12, 0x5A);
    const uint32_t bigSize = (uint32_t)big.size();
    const void* bigPiece = big.data();
    const uint32_t small = 1;
    size_t inUse = 0;
    for (int round = 0; round < 8; ++round) {
        EventQueuePost(&m_queue, 10, 4, &small);
        ASSERT_TRUE(EventQueuePostMessage(&m_queue, 3, 4, 1, &bigSize, &bigPiece));
        const std::vector<Record> first = Drain(&m_queue);
        ASSERT_EQ(first.size(), 2u) << round;
        EXPECT_EQ(first[1].payload.size(), 9000u) << round;
        EventQueuePost(&m_queue, 10, 4, &small);
        const std::vector<Record> after = Drain(&m_queue);
        ASSERT_EQ(after.size(), 1u) << round;
        EXPECT_EQ(after[0].where, (const uint8_t*)first[1].where + 9000 + sizeof(EventQueueHdr))
            << round;
        if (round == 2) {
            inUse = MemGetBytesInUse();
        } else if (round > 2) {
            EXPECT_EQ(MemGetBytesInUse(), inUse) << round;
        }
    }
}

// A drain inside a drain takes only what was posted after the outer one
// began; records either leaves unread come back first, the outer's first.
TEST_F(QueueTest, NestedDrainsKeepUnreadRecordsInFront) {
    for (bool innerReadsAll : {true, false}) {
        SCOPED_TRACE(innerReadsAll);
        for (uint32_t i = 1; i <= 3; ++i)
            EventQueuePost(&m_queue, 10, 4, &i);
        EventQueueReader outer;
        EventQueueReaderAttach(&outer, &m_queue);
        uint32_t id, bytes;
        bool source;
        const void* data = EventQueueReaderNext(&outer, &id, &bytes, &source);
        ASSERT_TRUE(data);
        EXPECT_EQ(*(const uint32_t*)data, 1u);
        for (uint32_t i = 4; i <= 5; ++i)
            EventQueuePost(&m_queue, 10, 4, &i);
        {
            EventQueueReader inner;
            EventQueueReaderAttach(&inner, &m_queue);
            data = EventQueueReaderNext(&inner, &id, &bytes, &source);
            ASSERT_TRUE(data);
            EXPECT_EQ(*(const uint32_t*)data, 4u);
            if (innerReadsAll) {
                data = EventQueueReaderNext(&inner, &id, &bytes, &source);
                ASSERT_TRUE(data);
                EXPECT_EQ(*(const uint32_t*)data, 5u);
                EXPECT_FALSE(EventQueueReaderNext(&inner, &id, &bytes, &source));
            }
            EventQueueReaderDetach(&inner);
        }
        data = EventQueueReaderNext(&outer, &id, &bytes, &source);
        ASSERT_TRUE(data);
        EXPECT_EQ(*(const uint32_t*)data, 2u);
        EventQueueReaderUnread(&outer, id, bytes, source);
        EventQueueReaderDetach(&outer);
        const uint32_t six = 6;
        EventQueuePost(&m_queue, 10, 4, &six);
        std::vector<uint32_t> values;
        for (const Record& r : Drain(&m_queue)) {
            uint32_t value;
            std::memcpy(&value, r.payload.data(), 4);
            values.push_back(value);
        }
        EXPECT_EQ(values, innerReadsAll ? (std::vector<uint32_t>{2, 3, 6})
                                        : (std::vector<uint32_t>{2, 3, 5, 6}));
        EXPECT_TRUE(EventQueueIsEmpty(&m_queue));
        EXPECT_EQ(EventQueueGetBytes(&m_queue), 0u);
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

// The stress case below: each thread's record sizes, mostly small (many not
// a multiple of 4), every 97th past a standard chunk, and their bytes.
uint32_t StressSize(uint32_t thread, uint32_t i) {
    return i % 97 == 50 ? 8190 + (i * 13 + thread) % 900 : 8 + (i * 7 + thread) % 57;
}

uint8_t StressByte(uint32_t thread, uint32_t i, uint32_t k) {
    return (uint8_t)(i * 31 + thread * 7 + k);
}

void FillStress(uint8_t* p, uint32_t size, uint32_t thread, uint32_t i) {
    std::memcpy(p, &thread, 4);
    std::memcpy(p + 4, &i, 4);
    for (uint32_t k = 8; k < size; ++k)
        p[k] = StressByte(thread, i, k);
}

bool StressRecordIsNext(uint32_t id, uint32_t bytes, const uint8_t* p,
                        std::vector<uint32_t>* next) {
    if (id < 10 || id - 10 >= next->size())
        return false;
    const uint32_t thread = id - 10;
    const uint32_t i = (*next)[thread];
    if (bytes != StressSize(thread, i))
        return false;
    uint32_t t2, i2;
    std::memcpy(&t2, p, 4);
    std::memcpy(&i2, p + 4, 4);
    if (t2 != thread || i2 != i)
        return false;
    for (uint32_t k = 8; k < bytes; ++k) {
        if (p[k] != StressByte(thread, i, k))
            return false;
    }
    ++(*next)[thread];
    return true;
}

// Several threads post records of many sizes while this thread drains the
// queue itself, now and then stopping early and stepping back over the
// record just read: every record arrives once, each thread's in the order
// it posted them, with its bytes intact. The first drain begins when every
// thread has posted half its records (so that it steps back in a long
// drain), and the threads post the second half only once a drain has taken
// records, so that draining overlaps posting however they are scheduled.
TEST_F(QueueTest, PostsFromSeveralThreadsArriveOnceAndInOrder) {
    constexpr uint32_t THREADS = 4;
    constexpr uint32_t PER_THREAD = 30000;
    std::atomic<bool> drainedSome{false};
    std::atomic<uint32_t> halfway{0}, refused{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < THREADS; ++t) {
        threads.emplace_back([this, t, &drainedSome, &halfway, &refused] {
            std::vector<uint8_t> payload(9100);
            for (uint32_t i = 0; i < PER_THREAD; ++i) {
                if (i == PER_THREAD / 2) {
                    ++halfway;
                    while (!drainedSome)
                        std::this_thread::yield();
                }
                const uint32_t size = StressSize(t, i);
                FillStress(payload.data(), size, t, i);
                if (!EventQueuePost(&m_queue, 10 + t, size, payload.data(), 0, nullptr, true))
                    ++refused;
            }
        });
    }
    std::vector<uint32_t> next(THREADS, 0);
    uint32_t received = 0, drains = 0, stepsBack = 0;
    bool broken = false;
    while (halfway < THREADS)
        std::this_thread::yield();
    while (received < THREADS * PER_THREAD && !broken) {
        EventQueueReader reader;
        EventQueueReaderAttach(&reader, &m_queue);
        ++drains;
        uint32_t id, bytes, taken = 0;
        bool source;
        while (const void* data = EventQueueReaderNext(&reader, &id, &bytes, &source)) {
            // Steps back only over a record with no alignment behind it, as
            // the replay does.
            if (drains % 5 == 1 && taken >= 2 && bytes % 4 == 0) {
                EventQueueReaderUnread(&reader, id, bytes, source);
                ++stepsBack;
                break;
            }
            if (!source || !StressRecordIsNext(id, bytes, (const uint8_t*)data, &next)) {
                broken = true;
                break;
            }
            ++received;
            if (++taken == 3 && drains % 3 == 0)
                break;  // the rest stays for the next drain
        }
        EventQueueReaderDetach(&reader);
        if (received)
            drainedSome = true;
    }
    drainedSome = true;  // a broken order ends the loop early: let them finish
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(broken) << "after " << received << " records";
    EXPECT_EQ(refused.load(), 0u);
    EXPECT_EQ(received, THREADS * PER_THREAD);
    for (uint32_t t = 0; t < THREADS; ++t)
        EXPECT_EQ(next[t], PER_THREAD) << t;
    EXPECT_TRUE(EventQueueIsEmpty(&m_queue));
    EXPECT_EQ(EventQueueGetBytes(&m_queue), 0u);
    EXPECT_GT(drains, 1u);
    EXPECT_GT(stepsBack, 0u);
}

}  // namespace
