/*
 * Checks the handle layer through its typed templates, while reading the pool's counters and
 * record positions to see where handles land. Compile-time assertions cover type separation and
 * key packing. The fixture demands an empty pool before and after a test, since the pool is shared
 * by the whole process and a leftover handle would shift later placements. Test objects report
 * their destruction through a counter, which shows exactly when the last reference went. Broken
 * contracts are provoked on purpose and the resulting assertion is caught, and the last test
 * repeats the main calls on several threads.
 */
#include "base/rtl/handle.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "base/rtl/handle_int.h"
#include "testsupport/vh_test.h"

namespace {

HANDLE_DECLARE(HTestFile);
HANDLE_DECLARE(HTestModel);

constexpr uint32_t FILE_KEY = HANDLE_KEY("file");

// Distinct handle types never convert to one another, nor to the untyped one.
static_assert(!std::is_convertible_v<HTestFile, HTestModel>);
static_assert(!std::is_convertible_v<HTestModel, HTestFile>);
static_assert(!std::is_convertible_v<HTestFile, HHandle>);
static_assert(!std::is_invocable_v<void (*)(HTestModel), HTestFile>);
// A pointer whose target has no VH_HANDLE_TYPE member makes the concept false instead of failing
// to compile, so int* and void* can be tested here.
static_assert(HandleType<HTestFile> && !HandleType<int*> && !HandleType<void*>);

static_assert(HANDLE_KEY("file") == 0x66696C65);
static_assert(HANDLE_KEY("cryp") == 0x63727970);
// Packing stops at the terminator, so a short tag fills only the low bytes: 0x63, then 0x636D,
// then 0x636D64.
static_assert(HANDLE_KEY("cmd") == 0x00636D64);
static_assert(HANDLE_KEY("mdl ") == 0x6D646C20);

// Counts its deletions.
class CTestObject : public CHandleObject {
public:
    explicit CTestObject(std::atomic<int>* deleted) : m_deleted(deleted) {}
    // Reached through DecRef's delete for heap objects. The counter is written here, so it must
    // outlive the object.
    ~CTestObject() override { ++*m_deleted; }

private:
    std::atomic<int>* m_deleted;
};

HandlePoolInfo PoolInfo() {
    HandlePoolInfo info;
    HandlePoolGetInfo(&info);
    return info;
}

struct Where {
    unsigned chunk;
    unsigned index;
};

Where Locate(HTestFile handle) {
    // HandlePoolLocate leaves its outputs untouched when it finds nothing, so a miss keeps ~0u and
    // cannot pass for chunk 0 or index 0.
    Where where{~0u, ~0u};
    EXPECT_TRUE(HandlePoolLocate(HandleToRec(handle), &where.chunk, &where.index));
    return where;
}

// Every test starts and must end with an empty pool: chunk placement depends
// on the live records of the whole process.
class HandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, whose placement checks would be meaningless on
        // a pool already in use.
        const HandlePoolInfo info = PoolInfo();
        ASSERT_EQ(info.allocCount, 0u);
        ASSERT_EQ(info.chunkCount, 0u);
    }
    void TearDown() override {
        const HandlePoolInfo info = PoolInfo();
        EXPECT_EQ(info.allocCount, 0u);
        EXPECT_EQ(info.chunkCount, 0u);
        EXPECT_EQ(info.chunksLinked, 0u);
        EXPECT_EQ(info.freeRecords, 0u);
    }

    // The object starts with count 0 and belongs to nobody; it is deleted only once a handle or an
    // IncRef has taken a reference and the last one is released.
    CTestObject* NewObject() { return new CTestObject(&m_deleted); }

    std::atomic<int> m_deleted{0};
};

TEST_F(HandleTest, ChunksHold256RecordsAndAreFreedWithTheLastHandle) {
    CTestObject* object = NewObject();
    std::vector<HTestFile> handles;
    for (int i = 0; i < 256; ++i)
        handles.push_back(HandleCreate<HTestFile>(object, "HTestFile", FILE_KEY));
    // A fresh chunk hands out record 0 directly and pushes records 1 to 255 onto a free list. That
    // list is last in, first out, so the second handle gets index 255, and only the first handle's
    // index is checked here.
    EXPECT_EQ(Locate(handles[0]).chunk, 0u);
    EXPECT_EQ(Locate(handles[0]).index, 0u);
    for (HTestFile h : handles)
        EXPECT_EQ(Locate(h).chunk, 0u);
    HandlePoolInfo info = PoolInfo();
    EXPECT_EQ(info.allocCount, 256u);
    EXPECT_EQ(info.chunkCount, 1u);
    EXPECT_EQ(info.freeRecords, 0u);

    // The 257th live handle takes record 0 of a second chunk.
    handles.push_back(HandleCreate<HTestFile>(object, "HTestFile", FILE_KEY));
    EXPECT_EQ(Locate(handles.back()).chunk, 1u);
    EXPECT_EQ(Locate(handles.back()).index, 0u);
    info = PoolInfo();
    EXPECT_EQ(info.allocCount, 257u);
    EXPECT_EQ(info.chunkCount, 2u);
    EXPECT_EQ(info.chunksLinked, 2u);
    // The second chunk's 256 records less the one just taken; the first chunk has none free.
    EXPECT_EQ(info.freeRecords, 255u);
    EXPECT_EQ(object->RefCount(), 257);

    // Closing all but one keeps both chunks.
    for (size_t i = 1; i < handles.size(); ++i)
        HandleClose(handles[i]);
    info = PoolInfo();
    EXPECT_EQ(info.allocCount, 1u);
    EXPECT_EQ(info.chunkCount, 2u);
    EXPECT_EQ(m_deleted, 0);

    // The last one frees every chunk and the object.
    HandleClose(handles[0]);
    info = PoolInfo();
    EXPECT_EQ(info.chunkCount, 0u);
    EXPECT_EQ(info.chunksLinked, 0u);
    EXPECT_EQ(info.freeRecords, 0u);
    EXPECT_EQ(m_deleted, 1);

    // A new pool starts with record 0 of a fresh chunk.
    HTestFile fresh = HandleCreate<HTestFile>(NewObject(), "HTestFile", FILE_KEY);
    EXPECT_EQ(Locate(fresh).chunk, 0u);
    EXPECT_EQ(Locate(fresh).index, 0u);
    HandleClose(fresh);
    EXPECT_EQ(m_deleted, 2);
}

// Closes push onto one free list while creates pop from the other, and the lists swap roles only
// when the second is empty. This test pins down that delay, which lets a stale handle be caught
// for as long as possible.
TEST_F(HandleTest, AClosedRecordFailsUntilTheOtherFreeListRunsDry) {
    CTestObject* object = NewObject();
    // Keeps one record live throughout, so the chunk is not freed and the closed record below can
    // still be read.
    HTestFile keep = HandleCreate<HTestFile>(object, "HTestFile", FILE_KEY);
    HTestFile closed = HandleCreate<HTestFile>(object, "HTestFile", FILE_KEY);
    HandleClose(closed);
    EXPECT_ASSERTS(HandleGetObject(closed, FILE_KEY), "rec->object");
    EXPECT_ASSERTS(HandleClose(closed), "rec->object");
    EXPECT_ASSERTS(HandleDuplicate(closed), "rec->object");

    // The 254 records left of the first chunk are handed out first; only
    // then does the closed record come back.
    std::vector<HTestFile> more;
    for (int i = 0; i < 254; ++i) {
        more.push_back(HandleCreate<HTestFile>(object, "HTestFile", FILE_KEY));
        ASSERT_NE(more.back(), closed);
    }
    EXPECT_ASSERTS(HandleGetObject(closed, FILE_KEY), "rec->object");
    // The other list is now empty, so the lists swap and the closed record is popped. No second
    // chunk is needed: 1 kept, 254 more and this one make 256.
    HTestFile reused = HandleCreate<HTestFile>(object, "HTestFile", FILE_KEY);
    EXPECT_EQ(reused, closed);
    EXPECT_EQ(PoolInfo().chunkCount, 1u);

    HandleClose(reused);
    for (HTestFile h : more)
        HandleClose(h);
    HandleClose(keep);
    EXPECT_EQ(m_deleted, 1);
}

TEST_F(HandleTest, AccessKeys) {
    CTestObject* object = NewObject();
    HTestFile file = HandleCreate<HTestFile>(object, "HTestFile", FILE_KEY);
    HTestModel any = HandleCreate<HTestModel>(object, "HTestModel", HANDLE_KEY_ANY);

    EXPECT_EQ(HandleGetObject(file, FILE_KEY), object);
    for (uint32_t key : {FILE_KEY, HANDLE_KEY("cryp"), 0u, 0xFFFFFFFFu})
        EXPECT_EQ(HandleGetObject(any, key), object);
    EXPECT_EQ(HandleGetObject((HTestFile) nullptr, FILE_KEY), nullptr);

    // The text is at most 78 characters with three full eight-digit numbers, so 80 bytes hold it
    // and its terminator.
    char expected[80];
    snprintf(expected, sizeof(expected),
             "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%x)", 0x63727970u,
             0x66696C65u, (unsigned)(uintptr_t)object);
    EXPECT_ASSERTS(HandleGetObject(file, HANDLE_KEY("cryp")), expected);
    // A caller's key 0 is no wildcard: only the record's is.
    snprintf(expected, sizeof(expected),
             "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%x)", 0u, 0x66696C65u,
             (unsigned)(uintptr_t)object);
    EXPECT_ASSERTS(HandleGetObject(file, 0), expected);

    HandleClose(file);
    HandleClose(any);
}

// Records the procedures' calls.
std::vector<std::pair<HandleRec*, HandleRec*>> s_duplicated;
// The procedures are plain function pointers with no context argument, so their calls are logged
// in namespace-scope vectors, which a test must clear before use.
std::vector<HandleRec*> s_closed;

void RecordDuplicate(HandleRec* oldRecord, HandleRec* newRecord) {
    s_duplicated.emplace_back(oldRecord, newRecord);
}

void RecordClose(HandleRec* record) {
    // The record's object is already null at this point and the record is about to join a free
    // list, so only its address is kept.
    s_closed.push_back(record);
}

TEST_F(HandleTest, DuplicateAndCloseCountReferences) {
    CTestObject* object = NewObject();
    s_duplicated.clear();
    s_closed.clear();

    HTestFile first = HandleCreate<HTestFile>(object, "HTestFile", FILE_KEY, RecordClose,
                                              RecordDuplicate);
    EXPECT_EQ(object->RefCount(), 1);
    HTestFile second = HandleDuplicate(first);
    EXPECT_NE(second, first);
    EXPECT_EQ(object->RefCount(), 2);
    EXPECT_EQ(PoolInfo().allocCount, 2u);
    ASSERT_EQ(s_duplicated.size(), 1u);
    EXPECT_EQ(s_duplicated[0].first, HandleToRec(first));
    EXPECT_EQ(s_duplicated[0].second, HandleToRec(second));
    // The duplicate carries the original's key: another key fails on it too.
    EXPECT_EQ(HandleGetObject(second, FILE_KEY), object);
    EXPECT_TRUE(vhtest::CatchAssertion([&] { HandleGetObject(second, HANDLE_KEY("cryp")); }).has_value());

    // Closing the first keeps the object alive behind the duplicate.
    HandleClose(first);
    EXPECT_EQ(m_deleted, 0);
    EXPECT_EQ(object->RefCount(), 1);
    ASSERT_EQ(s_closed.size(), 1u);
    EXPECT_EQ(s_closed[0], HandleToRec(first));
    EXPECT_EQ(HandleGetObject(second, FILE_KEY), object);

    // An extra owner's reference outlives both handles.
    object->IncRef();
    EXPECT_EQ(HandleCloseSafe(second), 0);
    EXPECT_EQ(m_deleted, 0);
    // The duplicate inherited both procedures from the first record, so its close is logged as
    // well.
    EXPECT_EQ(s_closed.size(), 2u);
    EXPECT_EQ(PoolInfo().allocCount, 0u);
    object->DecRef();
    EXPECT_EQ(m_deleted, 1);
}

TEST_F(HandleTest, BrokenPreconditions) {
    EXPECT_EQ(HandleCloseSafe((HTestFile) nullptr), 0);
    EXPECT_EQ(PoolInfo().chunkCount, 0u);
    EXPECT_ASSERTS(HandleClose((HTestFile) nullptr), "handle");
    EXPECT_ASSERTS(HandleDuplicate((HTestFile) nullptr), "handle");
    // The check comes before any record is taken, so the pool stays empty for TearDown.
    EXPECT_ASSERTS(HandleCreate<HTestFile>(nullptr, "HTestFile", FILE_KEY), "object");

    // A release below zero is fatal.
    CTestObject* object = NewObject();
    object->IncRef();
    object->DecRef();
    EXPECT_EQ(m_deleted, 1);
    std::atomic<int> deleted{0};
    // Lives on the stack, so its count must never fall from 1 to 0, which would delete it. It has
    // its own counter, declared first so that it is still there when the destructor runs.
    CTestObject stray(&deleted);
    // The count is lowered before the assertion is raised, leaving it at -1.
    EXPECT_ASSERTS(stray.DecRef(), "prevCount");
    stray.IncRef();  // back to 0 for its destructor
}

TEST_F(HandleTest, ThreadsCreateDuplicateAndCloseConcurrently) {
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 300;
    constexpr int BATCH = 40;  // live handles per thread per round
    CTestObject* shared = NewObject();
    shared->IncRef();  // the test's own reference keeps it alive throughout

    std::atomic<int> wrongObjects{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            std::vector<HTestFile> handles;
            for (int round = 0; round < ROUNDS; ++round) {
                // Half of the 40 creates target this object, so it always gets a reference and
                // dies when the round's handles are closed.
                CTestObject* own = NewObject();
                for (int i = 0; i < BATCH; ++i) {
                    CTestObject* target = (i + t) % 2 ? own : shared;
                    HTestFile h = HandleCreate<HTestFile>(target, "HTestFile", FILE_KEY);
                    // Where i is a multiple of 3, the duplicate is stored ahead of its original.
                    // That happens for 14 values of i, so a round holds 40 + 14 = 54 handles.
                    handles.push_back(i % 3 ? h : HandleDuplicate(h));
                    if (i % 3 == 0)
                        handles.push_back(h);
                }
                for (HTestFile h : handles) {
                    CHandleObject* o = HandleGetObject(h, FILE_KEY);
                    if (o != own && o != shared)
                        ++wrongObjects;
                }
                // Even threads close in creation order, odd ones in reverse.
                for (size_t k = 0; k < handles.size(); ++k)
                    HandleClose(handles[t % 2 ? handles.size() - 1 - k : k]);
                // The closed handles must not be looked up or closed again in the next round.
                handles.clear();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(wrongObjects, 0);
    // One object per thread and round: 8 * 300 = 2400. The joins above make the totals final.
    EXPECT_EQ(m_deleted, THREADS * ROUNDS);  // every thread's own objects
    EXPECT_EQ(shared->RefCount(), 1);
    shared->DecRef();
    EXPECT_EQ(m_deleted, THREADS * ROUNDS + 1);
}

}  // namespace
