#include "base/os/osalloc.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include <windows.h>

#include "base/os/win32/osalloc_int.h"
#include "testsupport/vh_test.h"

namespace {

bool IsZero(const void* block, size_t bytes) {
    const unsigned char* p = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < bytes; ++i)
        if (p[i])
            return false;
    return true;
}

}  // namespace

TEST(Mem, FreeOfNullDoesNothing) {
    MemFree(nullptr);
}

TEST(Mem, ZeroFlagFillsNewBlocks) {
    void* a = MemAlloc(1000, MEM_FLAG_ZERO, __FILE__, __LINE__);
    EXPECT_TRUE(IsZero(a, 1000));
    EXPECT_GE(MemSize(a), 1000u);
    MemFree(a);

    void* b = MemRealloc(nullptr, 16, MEM_FLAG_ZERO, __FILE__, __LINE__);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(IsZero(b, 16));
    MemFree(b);
}

// Freed large blocks are kept for later requests of their size: a kept
// block must come back zero-filled when asked, and of exactly the size asked
// for (callers size their records and resizes by MemSize).
TEST(Mem, ReusedLargeBlocksAreZeroedAndOfTheAskedSize) {
    const struct {
        size_t first, second;
    } CASES[] = {
        {64 * 1024, 64 * 1024},
        {128 * 1024, 128 * 1024},
        {128 * 1024, 100 * 1024},
        {100 * 1024, 128 * 1024},
        {1 << 20, (1 << 20) - 4096},
        {1 << 20, 600 * 1024},
        {4 << 20, 3 << 20},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        void* a = MemAlloc(c.first, 0, __FILE__, __LINE__);
        memset(a, 0xAB, c.first);
        MemFree(a);
        void* b = MemAlloc(c.second, MEM_FLAG_ZERO, __FILE__, __LINE__);
        EXPECT_EQ(MemSize(b), c.second);
        EXPECT_TRUE(IsZero(b, c.second));
        memset(b, 0xCD, c.second);  // the whole request is usable
        MemFree(b);
    }
}

TEST(Mem, ZeroBytesIsAValidBlock) {
    void* a = MemAlloc(0, 0, __FILE__, __LINE__);
    EXPECT_NE(a, nullptr);
    MemFree(a);
}

TEST(Mem, AllocCopyCopies) {
    const char text[] = "Varnholt";
    char* copy = static_cast<char*>(MemAllocCopy(text, sizeof(text), 0, __FILE__, __LINE__));
    EXPECT_STREQ(copy, text);
    MemFree(copy);
}

TEST(Mem, ReallocKeepsContentsUpToTheSmallerSize) {
    unsigned char* p = static_cast<unsigned char*>(MemAlloc(64, 0, __FILE__, __LINE__));
    for (int i = 0; i < 64; ++i)
        p[i] = (unsigned char)i;
    // Grow far enough that the block is likely to move.
    p = static_cast<unsigned char*>(MemRealloc(p, 1 << 20, MEM_FLAG_ZERO, __FILE__, __LINE__));
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p[i], i);
    p = static_cast<unsigned char*>(MemRealloc(p, 8, 0, __FILE__, __LINE__));
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(p[i], i);
    MemFree(p);
}

TEST(Mem, InPlaceResizeThatCannotGrowLeavesTheBlock) {
    unsigned char* a = static_cast<unsigned char*>(MemAlloc(16, 0, __FILE__, __LINE__));
    void* neighbour = MemAlloc(16, 0, __FILE__, __LINE__);  // sits right after a
    memset(a, 0x5A, 16);
    EXPECT_EQ(MemRealloc(a, 16 << 20, MEM_FLAG_IN_PLACE, __FILE__, __LINE__), nullptr);
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(a[i], 0x5A);

    // Shrinking in place always works and keeps the pointer.
    EXPECT_EQ(MemRealloc(a, 8, MEM_FLAG_IN_PLACE, __FILE__, __LINE__), a);
    MemFree(neighbour);
    MemFree(a);
}

TEST(Mem, SizeLimitIsAnAssertionNotOutOfMemory) {
    EXPECT_ASSERTS(MemAlloc(0x7FFFFFFF, 0, __FILE__, __LINE__), "bytes < MAX_ALLOC");
    void* p = MemAlloc(4, 0, __FILE__, __LINE__);
    auto failure = vhtest::CatchAssertion([&] { MemRealloc(p, 0x80000000u, 0, __FILE__, __LINE__); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "bytes < MAX_ALLOC");
    EXPECT_EQ(failure->path, "base/os/win32/osalloc.cpp");
    MemFree(p);
}

// A heap that refuses requests of one size and serves every other one (the
// test's own strings and the assertion hook allocate too).
constexpr size_t REFUSED_BYTES = 0x123457;
unsigned s_bigFrees;  // blocks of 1 MiB or more given back to the heap

class MemOutOfMemoryTest : public testing::Test {
protected:
    void SetUp() override {
        static const MemHeapOps refusing = {
            [](size_t bytes, bool zero) -> void* {
                return bytes == REFUSED_BYTES ? nullptr : MemGetProcessHeapOps()->alloc(bytes, zero);
            },
            [](void* block, size_t bytes, bool inPlace) -> void* {
                return bytes == REFUSED_BYTES ? nullptr
                                              : MemGetProcessHeapOps()->resize(block, bytes, inPlace);
            },
            [](void* block) {
                if (MemGetProcessHeapOps()->size(block) >= (1 << 20))
                    ++s_bigFrees;
                MemGetProcessHeapOps()->free(block);
            },
            [](const void* block) { return MemGetProcessHeapOps()->size(block); },
        };
        MemResetOutOfMemoryLatch();
        MemSetHeapOps(&refusing);
    }
    void TearDown() override {
        MemSetHeapOps(nullptr);
        MemResetOutOfMemoryLatch();
    }
};

TEST_F(MemOutOfMemoryTest, ReportedAtTheCallersPosition) {
    auto failure = vhtest::CatchAssertion([] { MemAlloc(REFUSED_BYTES, 0, "game/item/itemcli.cpp", 321); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "Out of memory");
    EXPECT_EQ(failure->path, "game/item/itemcli.cpp");
    EXPECT_EQ(failure->line, 321);

    MemResetOutOfMemoryLatch();
    void* block = MemAlloc(16, 0, __FILE__, __LINE__);
    failure = vhtest::CatchAssertion([&] { MemRealloc(block, REFUSED_BYTES, 0, "engine/gr/grtex.cpp", 9); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "Out of memory");
    EXPECT_EQ(failure->path, "engine/gr/grtex.cpp");
    EXPECT_EQ(failure->line, 9);
    MemFree(block);
}

TEST_F(MemOutOfMemoryTest, InPlaceFailureIsNotOutOfMemory) {
    void* block = MemAlloc(16, 0, __FILE__, __LINE__);
    EXPECT_EQ(MemRealloc(block, REFUSED_BYTES, MEM_FLAG_IN_PLACE, __FILE__, __LINE__), nullptr);
    MemFree(block);
}

// The first failure gives the emergency block back to the heap; every later
// one, on any thread, is reported as well (none ends its thread unseen).
DWORD WINAPI AllocateRefused(void* expression) {
    auto failure = vhtest::CatchAssertion([] { MemAlloc(REFUSED_BYTES, 0, __FILE__, __LINE__); });
    if (failure)
        *(std::string*)expression = failure->expression;
    return 0;
}

TEST_F(MemOutOfMemoryTest, FirstFailureGivesTheEmergencyBlockBack) {
    EXPECT_TRUE(MemHasEmergencyBlock());
    MemFree(MemAlloc(256 * 1024, 0, __FILE__, __LINE__));
    EXPECT_GE(IMemGetKeptBytes(), 256u * 1024) << "a freed block of that size is kept";
    const unsigned bigFrees = s_bigFrees;
    auto first = vhtest::CatchAssertion([] { MemAlloc(REFUSED_BYTES, 0, __FILE__, __LINE__); });
    ASSERT_TRUE(first);
    EXPECT_FALSE(MemHasEmergencyBlock());
    EXPECT_EQ(s_bigFrees, bigFrees + 1) << "given back to the heap it came from";
    EXPECT_EQ(IMemGetKeptBytes(), 0u) << "kept blocks, the emergency block among them, go back too";

    std::string expression;
    HANDLE thread = CreateThread(nullptr, 0, AllocateRefused, &expression, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(expression, "Out of memory");
    EXPECT_EQ(s_bigFrees, bigFrees + 1);

    MemResetOutOfMemoryLatch();
    EXPECT_TRUE(MemHasEmergencyBlock());
}

// The bytes in use follow every block's usable size: these cases run on the
// test thread alone, so each change is exactly the blocks' own.
TEST(Mem, BytesInUseFollowAllocReallocAndFree) {
    const size_t start = MemGetBytesInUse();
    void* a = MemAlloc(1000, 0, __FILE__, __LINE__);
    void* neighbour = MemAlloc(16, 0, __FILE__, __LINE__);  // keeps a from growing in place
    EXPECT_EQ(MemGetBytesInUse(), start + MemSize(a) + MemSize(neighbour));

    // In place: shrinking keeps the pointer, and a refused growth changes nothing.
    ASSERT_EQ(MemRealloc(a, 100, MEM_FLAG_IN_PLACE, __FILE__, __LINE__), a);
    EXPECT_EQ(MemGetBytesInUse(), start + MemSize(a) + MemSize(neighbour));
    const size_t shrunk = MemGetBytesInUse();
    EXPECT_EQ(MemRealloc(a, 16 << 20, MEM_FLAG_IN_PLACE, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(MemGetBytesInUse(), shrunk);

    // Moved: the old block's size goes, the new one's comes.
    void* moved = MemRealloc(a, 1 << 20, 0, __FILE__, __LINE__);
    EXPECT_NE(moved, a);
    EXPECT_GE(MemSize(moved), 1u << 20);
    EXPECT_EQ(MemGetBytesInUse(), start + MemSize(moved) + MemSize(neighbour));

    // A null block allocates; frees give everything back.
    void* fresh = MemRealloc(nullptr, 300, MEM_FLAG_ZERO, __FILE__, __LINE__);
    EXPECT_EQ(MemGetBytesInUse(), start + MemSize(moved) + MemSize(neighbour) + MemSize(fresh));
    MemFree(fresh);
    MemFree(moved);
    MemFree(neighbour);
    MemFree(nullptr);
    EXPECT_EQ(MemGetBytesInUse(), start);
}

// A heap whose resize always moves the block, so that the count is checked on
// a move whatever the process heap does.
TEST(Mem, BytesInUseFollowAMovingResize) {
    static const MemHeapOps moving = {
        [](size_t bytes, bool zero) { return MemGetProcessHeapOps()->alloc(bytes, zero); },
        [](void* block, size_t bytes, bool inPlace) -> void* {
            const MemHeapOps* heap = MemGetProcessHeapOps();
            if (inPlace)
                return heap->resize(block, bytes, true);
            void* moved = heap->alloc(bytes, false);
            memcpy(moved, block, std::min(bytes, heap->size(block)));
            heap->free(block);
            return moved;
        },
        [](void* block) { MemGetProcessHeapOps()->free(block); },
        [](const void* block) { return MemGetProcessHeapOps()->size(block); },
    };
    void* a = MemAlloc(64, 0, __FILE__, __LINE__);
    const size_t start = MemGetBytesInUse() - MemSize(a);
    MemSetHeapOps(&moving);
    for (size_t bytes : {4096u, 10u, 70000u}) {
        void* moved = MemRealloc(a, bytes, 0, __FILE__, __LINE__);
        EXPECT_NE(moved, a);
        a = moved;
        EXPECT_EQ(MemGetBytesInUse(), start + MemSize(a)) << bytes;
    }
    MemFree(a);
    MemSetHeapOps(nullptr);
    EXPECT_EQ(MemGetBytesInUse(), start);
}

TEST(Mem, PeakBytesInUseRestartsWhenTaken) {
    MemTakePeakBytesInUse();
    const size_t start = MemGetBytesInUse();
    void* big = MemAlloc(1 << 20, 0, __FILE__, __LINE__);
    const size_t bigBytes = MemSize(big);
    MemFree(big);
    EXPECT_EQ(MemGetBytesInUse(), start);
    EXPECT_EQ(MemTakePeakBytesInUse(), start + bigBytes);
    // The peak starts again from the bytes in use at the last take.
    void* small = MemAlloc(100, 0, __FILE__, __LINE__);
    const size_t smallBytes = MemSize(small);
    MemFree(small);
    EXPECT_EQ(MemTakePeakBytesInUse(), start + smallBytes);
    EXPECT_EQ(MemTakePeakBytesInUse(), start);
}

TEST(Mem, StatusIsPlausible) {
    MemStatus status;
    memset(&status, 0xFF, sizeof(status));
    MemGetStatus(&status);
    EXPECT_GT(status.totalPhysical, 0u);
    EXPECT_LE(status.availPhysical, status.totalPhysical);
    EXPECT_LE(status.memoryLoad, 100u);
    EXPECT_GT(status.totalVirtual, 0u);
}
