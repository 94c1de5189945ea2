// The item file table over the real download API, with the recording fake
// of the file client behind it; and the book page table.
#include <vector>

#include "game/composite/data/cpsdata.h"
#include "game/const/constitem.h"
#include "game/download/dnapi.h"
#include "game/item/itemtest.h"
#include "net/filecli/fcapi.h"
#include "testsupport/fakedownload.h"

using namespace ItemClient;
using itemtest::ItemTest;

namespace {

using ItemfileTrace = std::vector<std::string>;

class ItemFileTest : public ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        m_fc.Install();
    }
    void TearDown() override {
        ItemTest::TearDown();
        m_fc.Uninstall();
    }
    // The file client finishes every request; the download's poll runs the
    // deferred calls.
    void FinishDownloads() {
        m_fc.progress.indexTotal = m_fc.progress.downloadIndex = (uint32_t)m_fc.requests.size();
        m_fc.state = FC_STATUS_DONE;
        uint32_t bytes;
        DownloadGetReceivedBytes(&bytes);
        m_fc.state = 2;
    }
    static void Register(uint32_t itemId, std::vector<uint32_t> fileIds) {
        ItemCliFileTableRegister(itemId, (uint32_t)fileIds.size(), fileIds.data());
    }
    std::vector<uint32_t> RequestIds(size_t index) const { return m_fc.requests.at(index).ids; }

    vhtest::FakeDownloadClient m_fc;
};

// The options of flags 0x14: high priority, the listed files only.
constexpr uint32_t ITEM_FILE_OPTIONS = 2 | FC_REQUEST_NO_DEPENDENCIES;

TEST_F(ItemFileTest, AFileIsRequestedOnceAndItsItemsAnnouncedWhenPresent) {
    ItemCliEnableFileNotify();
    Register(5, {300, 301});
    ASSERT_EQ(m_fc.requests.size(), 1u);
    EXPECT_EQ(RequestIds(0), (std::vector<uint32_t>{300, 301}));
    EXPECT_EQ(m_fc.requests.at(0).options, ITEM_FILE_OPTIONS);
    // The second time: nothing requested, nothing queued.
    Register(6, {301, 300});
    EXPECT_EQ(m_fc.requests.size(), 1u);
    // A call with one new file asks for every file of the call.
    Register(7, {300, 302});
    ASSERT_EQ(m_fc.requests.size(), 2u);
    EXPECT_EQ(RequestIds(1), (std::vector<uint32_t>{300, 302}));
    EXPECT_TRUE(TakeUi().empty());
    FinishDownloads();
    EXPECT_EQ(TakeUi(), (ItemfileTrace{"105 5", "105 7"}));
    EXPECT_EQ(Context()->fileTable.defs.at(302), 1u);
    EXPECT_FALSE(Context()->fileTable.scheduled);
    FinishDownloads();
    EXPECT_TRUE(TakeUi().empty());
}

TEST_F(ItemFileTest, WithNotificationOffFilesAreRequestedAndNothingIsPosted) {
    Register(5, {300});
    EXPECT_EQ(m_fc.requests.size(), 1u);
    FinishDownloads();
    EXPECT_TRUE(TakeUi().empty());
    EXPECT_TRUE(Context()->fileTable.pending.empty());
}

// After a completion the next new file schedules the call again.
TEST_F(ItemFileTest, EachCompletionAnnouncesTheItemsSinceTheLast) {
    ItemCliEnableFileNotify();
    Register(5, {300});
    FinishDownloads();
    Register(6, {301});
    Register(6, {301});
    FinishDownloads();
    EXPECT_EQ(TakeUi(), (ItemfileTrace{"105 5", "105 6"}));
}

// With downloading switched off no download runs: the download runs the
// completion at once, and the item that asked is announced then, not left
// waiting for a later completion.
TEST_F(ItemFileTest, WithDownloadingOffTheItemIsAnnouncedAtOnce) {
    ItemCliEnableFileNotify();
    DownloadEnable(false);
    Register(5, {300});
    EXPECT_TRUE(m_fc.requests.empty());
    EXPECT_EQ(TakeUi(), (ItemfileTrace{"105 5"}));
    EXPECT_TRUE(Context()->fileTable.pending.empty());
    EXPECT_FALSE(Context()->fileTable.scheduled);
}

TEST_F(ItemFileTest, ResetDropsThePendingItems) {
    ItemCliEnableFileNotify();
    Register(5, {300});
    ItemCliReset();
    EXPECT_FALSE(Context()->fileTable.scheduled);
    // The definitions went with the reset: the file is asked for again.
    Register(6, {300});
    EXPECT_EQ(m_fc.requests.size(), 2u);
    FinishDownloads();
    EXPECT_EQ(TakeUi(), (ItemfileTrace{"105 6"}));
}

// Bit 31 of the file word registers the file, unless the item is composite.
TEST_F(ItemFileTest, BasicDataRegistersFlaggedFiles) {
    bool existed;
    ASSERT_TRUE(ItemCliItemSetBasic(1, 0x80000000 | 400, 0, 0, 0, 0, 0, 0, 0, &existed));
    ASSERT_TRUE(ItemCliItemSetBasic(2, 0x80000000 | 401, 0, 0, 0, 0, 0, ITEM_FLAG_COMPOSITE, 0,
                                    &existed));
    ASSERT_TRUE(ItemCliItemSetBasic(3, 402, 0, 0, 0, 0, 0, 0, 0, &existed));
    ASSERT_EQ(m_fc.requests.size(), 1u);
    EXPECT_EQ(RequestIds(0), (std::vector<uint32_t>{400}));
    EXPECT_EQ(ItemCliGetData(1)->fileId, 400u);
}

// A book item registers its pages' files and then the book's own file.
TEST_F(ItemFileTest, BookDetailRegistersTheBooksFiles) {
    uint32_t book = ITEM_BOOKS;
    std::vector<uint32_t> expected;
    for (uint32_t b = 0; b < ITEM_BOOKS && book == ITEM_BOOKS; ++b) {
        const ItemBookData* row = ConstItemGetBook(b);
        std::vector<uint32_t> files;
        for (const ItemBookPage* page = row->pagesBegin; page != row->pagesEnd; ++page) {
            if (page->fileId)
                files.push_back(page->fileId);
        }
        if (row->fileId)
            files.push_back(row->fileId);
        if (files.size() >= 2) {
            book = b;
            expected = files;
        }
    }
    ASSERT_NE(book, ITEM_BOOKS);
    MakeItem(8, ITEM_TYPE_BOOK);
    const uint32_t code[] = {(ITEM_MOD_BOOK << 20) | book};
    ASSERT_TRUE(ItemCliItemSetDetail(8, 0, 1, L"Book", 1, code));
    ASSERT_EQ(m_fc.requests.size(), 1u);
    EXPECT_EQ(RequestIds(0), expected);
    // Book 33 is none; a book index beyond the table is refused.
    MakeItem(9, ITEM_TYPE_BOOK);
    for (uint32_t none : {ITEM_BOOKS, ITEM_BOOKS + 1}) {
        const uint32_t other[] = {(ITEM_MOD_BOOK << 20) | none};
        ASSERT_TRUE(ItemCliItemSetDetail(9, 0, 1, L"Book", 1, other));
    }
    EXPECT_EQ(m_fc.requests.size(), 1u);
}

TEST_F(ItemFileTest, CompositeManifestFilesAreRequested) {
    // A composite table without lists: record 77 an item of kind 14 with
    // its geometry file 900, record 78 one without files.
    std::vector<uint8_t> table{0};
    for (uint32_t id = 0; id < 79; ++id) {
        const uint32_t header = id == 77 ? (14u << 22) | 0x1 : id == 78 ? 14u << 22 : 0;
        for (int i = 0; i < 4; ++i)
            table.push_back((uint8_t)(header >> (8 * i)));
        if (id == 77)
            table.insert(table.end(), {0x84, 0x03, 0, 0});
    }
    ASSERT_TRUE(CompositeDataParse(table.data(), (uint32_t)table.size()));
    ItemCliFileTableRequestComposite(77);
    ItemCliFileTableRequestComposite(78);  // a composite with no files
    ASSERT_EQ(m_fc.requests.size(), 1u);
    EXPECT_EQ(RequestIds(0), (std::vector<uint32_t>{900}));
    EXPECT_EQ(m_fc.requests.at(0).options, 2u);
    CompositeDataFree();
}

// A page message for book 5 page 3 on an empty table: books 0-5, only book 5
// with pages 0-3, only page 3 with texts.
TEST_F(ItemFileTest, BookPagesGrowTheTable) {
    const wchar_t* texts[4] = {L"one", L"twelve chars", nullptr, L""};
    ASSERT_TRUE(ItemCliSetBookPage(5, 3, texts));
    ASSERT_EQ(Context()->books.size(), 6u);
    for (uint32_t book = 0; book < 6; ++book)
        EXPECT_EQ(Context()->books[book].size(), book == 5 ? 4u : 0u);
    const wchar_t* out[4];
    for (uint32_t page = 0; page < 3; ++page) {
        EXPECT_TRUE(ItemCliGetBookPage(5, page, out));
        EXPECT_EQ(out[0], nullptr);
    }
    ASSERT_TRUE(ItemCliGetBookPage(5, 3, out));
    EXPECT_STREQ(out[0], L"one");
    EXPECT_STREQ(out[1], L"twelve c");
    EXPECT_STREQ(out[2], L"");
    EXPECT_STREQ(out[3], L"");
    EXPECT_FALSE(ItemCliGetBookPage(5, 4, out));
    EXPECT_FALSE(ItemCliGetBookPage(4, 0, out));
    EXPECT_EQ(out[0], nullptr);

    // Above the ceilings nothing is allocated.
    EXPECT_FALSE(ItemCliSetBookPage(ITEM_BOOK_INDEX_MAX + 1, 0, texts));
    EXPECT_FALSE(ItemCliSetBookPage(0xFFFFFFFF, 0, texts));
    EXPECT_FALSE(ItemCliSetBookPage(5, ITEM_BOOK_PAGE_MAX + 1, texts));
    EXPECT_EQ(Context()->books.size(), 6u);
    EXPECT_EQ(Context()->books[5].size(), 4u);

    // Through an item: its book modifier names the book.
    MakeItem(3, ITEM_TYPE_BOOK);
    EXPECT_FALSE(ItemCliGetItemBookPage(3, 3, out));  // no detail yet
    const uint32_t code[] = {(ITEM_MOD_BOOK << 20) | 5};
    ASSERT_TRUE(ItemCliItemSetDetail(3, 0, 1, L"", 1, code));
    ASSERT_TRUE(ItemCliGetItemBookPage(3, 3, out));
    EXPECT_STREQ(out[0], L"one");
}

}  // namespace
