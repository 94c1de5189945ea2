#include "game/ui/store/storefile.h"

#include <set>
#include <vector>

#include "game/ui/store/storecart.h"
#include "game/ui/store/storemsg.h"
#include "testsupport/fakestore.h"
#include "testsupport/vh_test.h"

namespace {

class StoreFileTest : public testing::Test {
protected:
    void SetUp() override { fake.Install(); }
    void TearDown() override {
        StoreFileReleaseAll();
        EXPECT_EQ(fake.openHandles, 0u);
        fake.Uninstall();
    }
    std::vector<uint64_t> Ready() const {
        std::vector<uint64_t> out;
        for (const auto& b : fake.Of(STORE_MSG_FILE_READY))
            out.push_back(b.param);
        return out;
    }
    vhtest::FakeStore fake;
};

using Ids = std::vector<uint32_t>;
using Params = std::vector<uint64_t>;

// A file is requested once, answers 1 once it is loaded and is announced
// once, by the ask that finds it loaded.
TEST_F(StoreFileTest, RequestedOnceAnnouncedOnce) {
    const uint32_t file = 360017;
    EXPECT_EQ(StoreFileIsReady(file, 0), 0u);  // not even openable yet
    EXPECT_EQ(StoreFileIsReady(file, 0), 0u);
    EXPECT_EQ(fake.requests, std::vector<Ids>{{file}});
    EXPECT_EQ(fake.requestFlags, Ids{STORE_FILE_DOWNLOAD_FLAGS});
    EXPECT_EQ(fake.opened, Ids{});
    EXPECT_EQ(IStoreFileGetCount(), 1u);

    fake.openable.insert(file);
    EXPECT_EQ(StoreFileIsReady(file, 0), 0u);  // opened, not loaded
    EXPECT_EQ(StoreFileIsReady(file, 0), 0u);  // the handle stays
    EXPECT_EQ(fake.opened, Ids{file});
    EXPECT_EQ(Ready(), Params{});

    fake.loaded.insert(file);
    EXPECT_EQ(StoreFileIsReady(file, 0), 1u);
    EXPECT_EQ(StoreFileIsReady(file, 1), 1u);  // ready: nothing more happens
    EXPECT_EQ(Ready(), Params{file});
    EXPECT_EQ(fake.closed, Ids{});
    EXPECT_EQ(fake.requests.size(), 1u);
    EXPECT_EQ(fake.opened.size(), 1u);
}

// Asked to close when ready, the ask that finds the file loaded closes its
// handle; the file stays ready.
TEST_F(StoreFileTest, CloseWhenReady) {
    fake.openable = {360018};
    fake.loaded = {360018};
    EXPECT_EQ(StoreFileIsReady(360018, 1), 1u);
    EXPECT_EQ(fake.closed, Ids{360018});
    EXPECT_EQ(fake.openHandles, 0u);
    EXPECT_EQ(StoreFileIsReady(360018, 1), 1u);
    EXPECT_EQ(fake.opened.size(), 1u);
    EXPECT_EQ(Ready(), Params{360018});
}

TEST_F(StoreFileTest, IdZeroIsNone) {
    EXPECT_EQ(StoreFileIsReady(0, 0), 0u);
    EXPECT_EQ(StoreFileIsReady(0, 1), 0u);
    EXPECT_EQ(IStoreFileGetCount(), 0u);
    EXPECT_EQ(fake.requests.size(), 0u);
}

// Releasing forgets every file and closes every handle: the next ask
// requests and announces the file again.
TEST_F(StoreFileTest, ReleaseAllStartsAgain) {
    fake.openable = {360019, 360020};
    fake.loaded = {360019};
    EXPECT_EQ(StoreFileIsReady(360019, 0), 1u);
    EXPECT_EQ(StoreFileIsReady(360020, 0), 0u);
    EXPECT_EQ(fake.openHandles, 2u);
    StoreFileReleaseAll();
    EXPECT_EQ(IStoreFileGetCount(), 0u);
    EXPECT_EQ(fake.openHandles, 0u);
    EXPECT_EQ(std::multiset<uint32_t>(fake.closed.begin(), fake.closed.end()),
              (std::multiset<uint32_t>{360019, 360020}));
    EXPECT_EQ(StoreFileIsReady(360019, 0), 1u);
    EXPECT_EQ(fake.requests, (std::vector<Ids>{{360019}, {360020}, {360019}}));
    EXPECT_EQ(Ready(), (Params{360019, 360019}));
}

// Many files in one table: each found again, none requested twice.
TEST_F(StoreFileTest, ManyFiles) {
    for (uint32_t round = 0; round < 2; ++round)
        for (uint32_t id = 1; id <= 300; ++id)
            EXPECT_EQ(StoreFileIsReady(id * 7919, 0), 0u);
    EXPECT_EQ(IStoreFileGetCount(), 300u);
    EXPECT_EQ(fake.requests.size(), 300u);
}

// A category asks for the four pictures of each of its rows of the current
// variant (variant 0 belongs to every one), without answering or closing.
TEST_F(StoreFileTest, RequestCategory) {
    fake.territory = 2;
    fake.language = 2;  // variant 3
    const StoreCategory category = ConstStoreGetCategory(0);
    std::set<uint32_t> want;
    std::set<uint32_t> rows;
    for (const StoreData* const* at = category.first; at != category.last; ++at) {
        const StoreData* row = *at;
        if (row->variant != 3 && row->variant != 0)
            continue;
        rows.insert(row->index);
        for (uint32_t file : {row->imageFile, row->file2, row->frameFile, row->iconFile})
            if (file)
                want.insert(file);
    }
    ASSERT_GT(rows.size(), 2u);
    ASSERT_LT(rows.size(), 36u);
    for (uint32_t file : want) {
        fake.openable.insert(file);
        fake.loaded.insert(file);
    }
    StoreFileRequestCategory(category);
    std::set<uint32_t> requested;
    for (const Ids& r : fake.requests) {
        ASSERT_EQ(r.size(), 1u);
        EXPECT_TRUE(requested.insert(r[0]).second) << r[0];  // the shared frame file once
    }
    EXPECT_EQ(requested, want);
    EXPECT_EQ(fake.closed, Ids{});
    EXPECT_EQ(fake.openHandles, want.size());
    // They were loaded: announced, and ready without another request.
    EXPECT_EQ(Ready().size(), want.size());
    EXPECT_EQ(StoreFileIsReady(*want.begin(), 1), 1u);
    EXPECT_EQ(fake.requests.size(), want.size());
}

}  // namespace
