/*
 * Checks TIdMgr's numbering, reuse order and fatal assertions, each test on its own manager with
 * ids predicted from the New and Free calls before.
 */
#include "base/rtl/idmgr.h"

#include <vector>

#include "testsupport/vh_test.h"

namespace {

TEST(IdMgr, IdsStartAtOneAndZeroMeansNone) {
    TIdMgr<int> ids;
    int objects[3] = {};
    EXPECT_EQ(ids.Get(0), nullptr);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(ids.New(&objects[i]), i + 1);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(ids.Get(i + 1), &objects[i]);
    EXPECT_EQ(ids.Get(0), nullptr);
}

// Freed ids come back most recent first, before any new id.
TEST(IdMgr, FreedIdsAreReusedLastFreedFirst) {
    TIdMgr<int> ids;
    std::vector<int> objects(12);
    for (unsigned i = 0; i < 10; ++i)
        ids.New(&objects[i]);
    ids.Free(5);
    ids.Free(9);
    EXPECT_EQ(ids.New(&objects[10]), 9u);
    EXPECT_EQ(ids.New(&objects[11]), 5u);
    // Both freed ids are used up, so New appends: slots 0 to 10 exist and the next index is 11.
    EXPECT_EQ(ids.New(&objects[0]), 11u);
    EXPECT_EQ(ids.Get(9), &objects[10]);
    EXPECT_EQ(ids.Get(5), &objects[11]);
    EXPECT_EQ(ids.Get(11), &objects[0]);
}

TEST(IdMgr, MisuseIsFatal) {
    TIdMgr<int> ids;
    int object = 0;
    EXPECT_ASSERTS(ids.New(nullptr), "object");
    const unsigned id = ids.New(&object);
    // One live id makes two slots, so id + 1 = 2 is just out of range.
    EXPECT_ASSERTS(ids.Get(id + 1), "index < m_refArray.Count()");
    EXPECT_ASSERTS(ids.Free(id + 1), "index < m_refArray.Count()");
    // Id 0 is in range but its slot holds null, so it never reaches the freed-id stack.
    EXPECT_ASSERTS(ids.Free(0), "m_refArray[index]");
    ids.Free(id);
    EXPECT_ASSERTS(ids.Get(id), "!index || m_refArray[index]");
    EXPECT_ASSERTS(ids.Free(id), "m_refArray[index]");
    // The failed Free left the freed-id stack as it was: one entry.
    EXPECT_EQ(ids.New(&object), id);
    // A second stack entry would give id again here.
    EXPECT_EQ(ids.New(&object), id + 1);
}

}  // namespace
