// Model preloading over an archive whose reads complete only when the test
// completes them (testsupport/fakeexefile.h): requests that need nothing,
// pending requests, and the trimming of finished entries beyond 32.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/model/mdlfile.h"
#include "engine/model/mdlinst.h"
#include "engine/model/model.h"
#include "engine/model/modelstandin.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/vh_test.h"

#ifndef VH_MODEL_DATA
#error "VH_MODEL_DATA names the folder of the generated model files"
#endif

namespace {

// Drives preloading through its whole life against a fake file layer, so each test decides when a
// read completes. The fixture opens an archive, makes it the default and loads one real model,
// whose bytes Store writes under as many file ids as a test needs. Tests then request those ids,
// complete the reads and call ModelPreloadUpdate, which creates the models and trims the list.
// Return values, the entry count and the pending state show what happened.
constexpr uint32_t FIRST_ID = 0x20000;
// With 33 entries the trim has to drop exactly one, so a test can name the entry that goes.
constexpr uint32_t ENTRIES = 33;  // one more than preloading keeps

std::wstring IdPath(uint32_t fileId) {
    wchar_t path[3];
    EXPECT_TRUE(FileIdToPath(fileId, path));
    return std::wstring(path);
}

// The preload list is global and outlives a test, so TearDown must empty it for the next one.
class ModelPreloadTest : public testing::Test {
protected:
    void SetUp() override {
        ModelStandInReset();
        ModelSetKeepUnusedFiles(0);
        m_archive = ArchiveOpen(L"C:\\vh\\preload.vha", FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_TRUE(m_archive);
        m_fake.CompleteAll();
        ArchiveSetDefault(m_archive);
        std::ifstream in(std::string(VH_MODEL_DATA) + "/prop.mdl", std::ios::binary);
        ASSERT_TRUE(in.good()) << "prop.mdl (made by tools/content/gen_model.py)";
        m_model.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void TearDown() override {
        // The order matters: the preloads hold open files and models, so they go first, then the
        // cached model files, and the archive they came from is closed last.
        ModelPreloadShutdown();
        EXPECT_EQ(ModelPreloadGetCount(), 0u);
        ModelFileFlushAll();
        ArchiveSetDefault(nullptr);
        HandleClose(m_archive);
        m_fake.CompleteAll();
    }
    // The write is completed here, so that later in a test the outstanding operations are the
    // preload's reads.
    void Store(uint32_t fileId, uint32_t stream) {
        HFile file = ArchiveOpenFile(nullptr, fileId, stream, FILE_OPEN_WRITE);
        ASSERT_TRUE(file);
        EXPECT_TRUE(FileHandleWrite(file, m_model.data(), (unsigned)m_model.size()));
        HandleClose(file);
        m_fake.CompleteAll();
    }
    // An id without an entry fails the test and reports false, so a false result alone does not
    // prove that the entry is finished.
    bool Pending(uint32_t fileId) {
        bool pending = false;
        EXPECT_TRUE(ModelPreloadHas(fileId, &pending)) << fileId;
        return pending;
    }

    vhtest::FakeExeFiles m_fake;
    HArchive m_archive = nullptr;
    std::vector<uint8_t> m_model;
};

TEST_F(ModelPreloadTest, RequestsThatNeedNothingMakeNoEntry) {
    Store(FIRST_ID + 1, 0);  // a stored file not expanded yet: no stream 2
    // A result of 1 means there is nothing to wait for, not that a preload was made; the count
    // below tells the two apart.
    EXPECT_EQ(ModelPreload(L"C:\\models\\prop.mdl"), 1);
    EXPECT_EQ(ModelPreload(IdPath(FIRST_ID + 1).c_str()), 1);
    EXPECT_EQ(ModelPreload(IdPath(FIRST_ID + 2).c_str()), 1);  // not in the archive at all
    EXPECT_EQ(ModelPreloadGetCount(), 0u);
    EXPECT_FALSE(ModelPreloadHas(FIRST_ID + 1, nullptr));
}

TEST_F(ModelPreloadTest, PendingUntilTheReadCompletesThenReady) {
    Store(FIRST_ID, 2);
    const std::wstring path = IdPath(FIRST_ID);
    EXPECT_EQ(ModelPreload(path.c_str()), 0);
    EXPECT_TRUE(Pending(FIRST_ID));
    EXPECT_EQ(ModelPreload(path.c_str()), 0) << "a second request while it is read";
    EXPECT_EQ(ModelPreloadGetCount(), 1u);
    // The completed read alone changes nothing in the list: the entry stays pending until an
    // update or a repeated request finishes it.
    m_fake.CompleteAll();
    ModelPreloadUpdate();
    EXPECT_FALSE(Pending(FIRST_ID));
    EXPECT_EQ(ModelPreload(path.c_str()), 1);
    EXPECT_TRUE(ModelFileIsCached(path.c_str())) << "the kept model holds the geometry";
    // A model created now finds the file object the preload keeps.
    const float origin[3] = {0, 0, 0};
    // No reads are completed after this call, so the model can be loaded at once only if its data
    // is already in memory.
    HModel model = ModelCreateSimple(path.c_str(), origin);
    EXPECT_EQ(ModelIsLoaded(model), 1);
    HandleClose(model);
}

TEST_F(ModelPreloadTest, TheOldestFinishedEntryGoesBeyond32) {
    for (uint32_t i = 0; i < ENTRIES; ++i)
        Store(FIRST_ID + i, 2);
    // Requests do not trim the list, so all 33 stay in it, pending, until the update.
    for (uint32_t i = 0; i < ENTRIES; ++i)
        EXPECT_EQ(ModelPreload(IdPath(FIRST_ID + i).c_str()), 0) << i;
    m_fake.CompleteAll();
    ModelPreloadUpdate();
    // The update finishes all 33 entries first and then drops from the front until 32 are left,
    // which removes FIRST_ID.
    EXPECT_EQ(ModelPreloadGetCount(), 32u);
    EXPECT_FALSE(ModelPreloadHas(FIRST_ID, nullptr));
    for (uint32_t i = 1; i < ENTRIES; ++i)
        EXPECT_FALSE(Pending(FIRST_ID + i)) << i;
}

TEST_F(ModelPreloadTest, ARepeatedRequestMovesItLast) {
    for (uint32_t i = 0; i < ENTRIES; ++i)
        Store(FIRST_ID + i, 2);
    for (uint32_t i = 0; i < ENTRIES; ++i)
        EXPECT_EQ(ModelPreload(IdPath(FIRST_ID + i).c_str()), 0) << i;
    // The oldest asked again while pending: it becomes the youngest.
    EXPECT_EQ(ModelPreload(IdPath(FIRST_ID).c_str()), 0);
    // The repeated request moves the existing entry and adds no second one.
    EXPECT_EQ(ModelPreloadGetCount(), ENTRIES);
    m_fake.CompleteAll();
    ModelPreloadUpdate();
    EXPECT_EQ(ModelPreloadGetCount(), 32u);
    EXPECT_TRUE(ModelPreloadHas(FIRST_ID, nullptr));
    // The order is now FIRST_ID + 1 up to FIRST_ID + 32, then FIRST_ID, so the front entry is
    // FIRST_ID + 1.
    EXPECT_FALSE(ModelPreloadHas(FIRST_ID + 1, nullptr));
}

TEST_F(ModelPreloadTest, APendingOldestEntryIsPassedOver) {
    for (uint32_t i = 0; i < ENTRIES; ++i)
        Store(FIRST_ID + i, 2);
    // Starting at 1 gives 32 finished entries, exactly the number kept, so this update drops none.
    for (uint32_t i = 1; i < ENTRIES; ++i)
        ModelPreload(IdPath(FIRST_ID + i).c_str());
    m_fake.CompleteAll();
    ModelPreloadUpdate();
    EXPECT_EQ(ModelPreloadGetCount(), 32u);
    // The first file starts its read now and the others are asked again,
    // so that the pending one is the oldest of 33.
    EXPECT_EQ(ModelPreload(IdPath(FIRST_ID).c_str()), 0);
    // These entries are finished, so each request returns 1 and moves its entry behind FIRST_ID.
    for (uint32_t i = 1; i < ENTRIES; ++i)
        EXPECT_EQ(ModelPreload(IdPath(FIRST_ID + i).c_str()), 1) << i;
    ASSERT_TRUE(Pending(FIRST_ID));
    // The trim meets the pending FIRST_ID at the front, steps over it and drops the next finished
    // entry, which brings 33 down to 32.
    ModelPreloadUpdate();
    EXPECT_EQ(ModelPreloadGetCount(), 32u);
    EXPECT_TRUE(ModelPreloadHas(FIRST_ID, nullptr));
    EXPECT_FALSE(ModelPreloadHas(FIRST_ID + 1, nullptr)) << "the second oldest goes";
    EXPECT_TRUE(ModelPreloadHas(FIRST_ID + 2, nullptr));
    // The entry that was passed over must still be able to finish normally afterwards.
    m_fake.CompleteAll();
    ModelPreloadUpdate();
    EXPECT_FALSE(Pending(FIRST_ID));
}

}  // namespace

#endif  // _WIN32
