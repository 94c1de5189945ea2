#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/rtl/str.h"
#include "engine/text/text_test.h"
#include "testsupport/logcapture.h"

namespace {

#include "engine/text/text_test_vectors.inc"

// In-memory string files behind the cache's file seam.
struct FakeFile {
    std::vector<uint8_t> bytes;
    bool present = false;  // opens succeed
    bool loaded = true;    // the read is complete
    uint32_t fileId = 0;
    std::vector<uint32_t> openTimes;  // the cache's clock at each open attempt
    unsigned openHandles = 0;
};

std::map<std::wstring, FakeFile>* s_files;
std::vector<uint32_t>* s_downloads;

void* FakeOpen(const wchar_t* path) {
    FakeFile& file = (*s_files)[path];
    file.openTimes.push_back(ITextGetContext()->cache.now);
    if (!file.present)
        return nullptr;
    ++file.openHandles;
    return &file;
}
bool FakeIsLoaded(void* file) {
    return static_cast<FakeFile*>(file)->loaded;
}
const void* FakeLock(void* file, unsigned* bytes) {
    FakeFile* f = static_cast<FakeFile*>(file);
    *bytes = (unsigned)f->bytes.size();
    return f->bytes.data();
}
void FakeUnlock(void*, const void*) {}
void FakeClose(void* file) {
    --static_cast<FakeFile*>(file)->openHandles;
}
uint32_t FakeFileId(const wchar_t* path) {
    return (*s_files)[path].fileId;
}
const TextTestHooks s_fakeHooks = {FakeOpen, FakeIsLoaded, FakeLock, FakeUnlock, FakeClose, FakeFileId};

void Download(uint32_t fileId) {
    s_downloads->push_back(fileId);
}

struct Result {
    void* param;
    std::wstring text;
};
std::vector<Result>* s_results;

void Collect(void* param, const wchar_t* text) {
    s_results->push_back({param, text});
}

class TextDecodeTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        s_files = &m_files;
        s_downloads = &m_downloads;
        s_results = &m_results;
        TextSetTestHooks(&s_fakeHooks);
        TextSetDownloadFunc(Download, 1024);
        for (unsigned language : {0u, 1u, 2u, 3u}) {
            const unsigned count = language == 3 ? 99 : 1;
            std::vector<std::wstring> paths;
            for (unsigned i = 0; i < count; ++i) {
                paths.push_back(L"L" + std::to_wstring(language) + L"F" + std::to_wstring(i));
                m_files[paths.back()].fileId = 1000 * (language + 1) + i;
            }
            std::vector<const wchar_t*> pointers;
            for (const std::wstring& path : paths)
                pointers.push_back(path.c_str());
            TextSetLanguageFiles(language, count, pointers.data());
        }
    }
    void TearDown() override {
        TextTest::TearDown();
        TextSetTestHooks(nullptr);
        for (const auto& [path, file] : m_files)
            EXPECT_EQ(file.openHandles, 0u) << testing::PrintToString(path);
    }

    FakeFile& File(unsigned language, unsigned index) {
        return m_files[L"L" + std::to_wstring(language) + L"F" + std::to_wstring(index)];
    }
    void Put(unsigned language, unsigned index, const uint8_t* bytes, size_t count) {
        FakeFile& file = File(language, index);
        file.bytes.assign(bytes, bytes + count);
        file.present = true;
    }
    unsigned CachedStrings() {
        unsigned count = 0;
        const auto& hash = ITextGetContext()->cache.stringHash;
        for (TextStringRecord* r = hash.Head(); r; r = hash.Next(r))
            ++count;
        return count;
    }
    // A coded string of one segment with a key.
    static std::wstring Keyed(uint32_t textId, uint64_t key, TextParams params = {}) {
        TextWordArray words;
        ITextWriteValue(textId, &words);
        ITextWriteValue(key, &words);
        const CodedString* tail = TextEncode(0, params);
        for (++tail; *tail; ++tail)
            words.Add(*tail);
        words.Add(0);
        return words.Ptr();
    }

    std::map<std::wstring, FakeFile> m_files;
    std::vector<uint32_t> m_downloads;
    std::vector<Result> m_results;
};

TEST_F(TextDecodeTest, TextIdsMapToFilesAndRecords) {
    Put(3, 1, FILE_LANG3_1, sizeof(FILE_LANG3_1));
    Put(3, 97, FILE_LANG3_97, sizeof(FILE_LANG3_97));
    TextSetLanguage(3);
    TextSetStringCount(100298, nullptr);
    vhtest::LogCapture log;
    for (const TextFileText& t : FILE_LANG3_1_TEXTS) {
        m_results.clear();
        TextDecode(TextEncodeId(t.textId), Collect, nullptr);
        ASSERT_EQ(m_results.size(), 1u);
        EXPECT_EQ(m_results[0].text, t.text);
    }
    for (const TextFileText& t : FILE_LANG3_97_TEXTS) {
        m_results.clear();
        TextDecode(TextEncodeId(t.textId), Collect, nullptr);
        ASSERT_EQ(m_results.size(), 1u);
        EXPECT_EQ(m_results[0].text, t.text);
    }
    EXPECT_EQ(m_results.back().text, L"L3 100297 #969");
    // One download request per file, each file parsed once.
    EXPECT_EQ(m_downloads, (std::vector<uint32_t>{4001, 4097}));
    EXPECT_EQ(File(3, 1).openTimes.size(), 1u);
    // The last file ends after the last string: nothing is wrong with it.
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Invalid text string file data"), 0u);
}

TEST_F(TextDecodeTest, AFileThatEndsBeforeTheKnownStringsIsShort) {
    Put(0, 0, FILE_LANG0, sizeof(FILE_LANG0));
    TextSetStringCount(12, nullptr);
    vhtest::LogCapture log;
    TextDecode(TextEncode(1, {{1, 1u}}), Collect, nullptr);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Invalid text string file data at language 0 string 11"), 1u);
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].text, L"Gain 1 point.");
}

// A result function that asks for more text, as a window does when its
// label arrives.
void DecodeAgain(void* param, const wchar_t* text) {
    s_results->push_back({param, text});
    if (param)
        TextDecode(TextEncode(1, {{1, 8u}}), DecodeAgain, nullptr);
}

TEST_F(TextDecodeTest, AResultFunctionMayStartDecodes) {
    Put(0, 0, FILE_LANG0, sizeof(FILE_LANG0));
    File(0, 0).loaded = false;
    int first;
    TextDecode(TextEncode(1, {{1, 7u}}), DecodeAgain, &first);
    TextDecode(TextEncode(2, {{7, L"egg"}}), DecodeAgain, &first);
    File(0, 0).loaded = true;
    TextUpdate(61000);  // a long stall: nothing in use may be swept
    ASSERT_EQ(m_results.size(), 4u);
    EXPECT_EQ(m_results[0].text, L"Gain 7 points.");
    EXPECT_EQ(m_results[1].text, L"Gain 8 points.");
    EXPECT_EQ(m_results[2].text, L"an egg");
    EXPECT_EQ(m_results[3].text, L"Gain 8 points.");
}

TEST_F(TextDecodeTest, StringsOfEveryKindDecode) {
    Put(0, 0, FILE_LANG0, sizeof(FILE_LANG0));
    vhtest::LogCapture log;
    const std::wstring secret = Keyed(3, TEXT_KEY_A, {{1, 7u}});
    const std::wstring plainSecret = Keyed(4, TEXT_KEY_B);
    const struct {
        const CodedString* coded;
        const wchar_t* text;
    } cases[] = {
        {TextEncodeId(0), L""},
        {TextEncode(1, {{1, 5u}}), L"Gain 5 points."},
        {TextEncode(1, {{1, 1u}}), L"Gain 1 point."},
        {TextEncode(2, {{7, L"apple"}}), L"an apple"},
        {secret.c_str(), L"Secret 7"},
        {plainSecret.c_str(), L"Plain secret"},
        {TextEncodeId(5), L""},
        {TextEncode(8, {{10, TextEncode(10, {{7, L"Bo"}})}, {8, L"[x]"}}), L"Hi Bo, [x]!"},
        {TextEncodeId(9), L"\u3000\u3001"},
        {TextAppend(TextEncode(2, {{7, L"ox"}}), 1, {{1, 2u}}), L"an oxGain 2 points."},
    };
    for (const auto& c : cases) {
        m_results.clear();
        TextDecode(c.coded, Collect, (void*)&c);
        ASSERT_EQ(m_results.size(), 1u);
        EXPECT_EQ(m_results[0].param, (void*)&c);
        EXPECT_EQ(m_results[0].text, c.text);
    }
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Invalid string:"), 0u);
    EXPECT_EQ(m_downloads, (std::vector<uint32_t>{1000}));
}

TEST_F(TextDecodeTest, UnusableTextGivesTheEmptyText) {
    Put(0, 0, FILE_LANG0, sizeof(FILE_LANG0));
    // 6: a carriage return in the finished text; 7: a unit below 10 in the
    // string; 1 with a key: the wrong key deciphers into garbage; 5000: no
    // such string in language 0's one file.
    const std::wstring wrongKey = Keyed(1, 0x1122334455667788ull, {{1, 5u}});
    const CodedString* cases[] = {TextEncodeId(6), TextEncodeId(7), TextEncode(8, {{10, TextEncodeId(7)}}),
                                  TextEncodeId(5000)};
    for (const CodedString* coded : cases) {
        vhtest::LogCapture log;
        m_results.clear();
        TextDecode(coded, Collect, nullptr);
        ASSERT_EQ(m_results.size(), 1u);
        EXPECT_EQ(m_results[0].text, L"");
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Invalid string:") +
                      log.Count(LOG_DIAGNOSTIC, L"Text string 5000 is beyond the string files of language 0"),
                  1u);
    }
    m_results.clear();
    TextDecode(wrongKey.c_str(), Collect, nullptr);
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_NE(m_results[0].text, L"Gain 5 points.");
    // The decode goes on working afterwards.
    m_results.clear();
    TextDecode(TextEncode(1, {{1, 3u}}), Collect, nullptr);
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].text, L"Gain 3 points.");
}

TEST_F(TextDecodeTest, RecordsDecodeAsTheReferenceReadsThem) {
    for (const TextRecordCase& c : TEXT_RECORD_CASES) {
        if (c.key)
            continue;  // enciphered strings decode through files above
        StringHeader header;
        memcpy(&header, c.bytes.data(), sizeof(header));
        ASSERT_EQ(header.bytes, c.bytes.size());
        TArray<wchar_t> text;
        ITextDecodeChars(header, c.bytes.data() + 6, (unsigned)c.bytes.size() - 6, &text);
        EXPECT_STREQ(text.Ptr(), c.text) << testing::PrintToString(c.bytes);
    }
    // Width 8 and 3 bytes: 4 units, the last one the terminator.
    const uint8_t data[] = {0x48, 0x69, 0x21};
    TArray<wchar_t> text;
    ITextDecodeChars(StringHeader{9, 0x20, 8, 0}, data, 3, &text);
    EXPECT_EQ(text.Count(), 4u);
    EXPECT_STREQ(text.Ptr(), L"Hi!");
}

TEST_F(TextDecodeTest, ABadRecordStopsTheParseAndKeepsTheStringsBefore) {
    Put(1, 0, FILE_BAD_THIRD, sizeof(FILE_BAD_THIRD));
    TextSetLanguage(1);
    vhtest::LogCapture log;
    int a, b, c;
    // The string the bad record should hold ends with the empty text.
    TextDecode(TextEncodeId(2), Collect, &c);
    TextDecode(TextEncodeId(0), Collect, &a);
    TextDecode(TextEncodeId(1), Collect, &b);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC,
                        L"Invalid text string file data at language 1 string 2 (file 0x0007d0, record 2)"),
              1u);
    ASSERT_EQ(m_results.size(), 3u);
    EXPECT_EQ(m_results[0].param, &c);
    EXPECT_EQ(m_results[0].text, L"");
    EXPECT_EQ(m_results[1].text, L"first");
    EXPECT_EQ(m_results[2].text, L"second");
    // The file is fixed (downloaded again): the string is parsed on the next
    // request for it, without a new download request.
    static const uint8_t fixed[] = {6, 0, 0x20, 0, 7, 0, 6, 0, 0x20, 0, 7, 0, 8, 0, 0x20, 0, 8, 0, 0x68, 0x69};
    Put(1, 0, fixed, sizeof(fixed));
    TextUpdate(1000);
    EXPECT_EQ(m_results.size(), 3u);
    TextDecode(TextEncodeId(2), Collect, &a);
    ASSERT_EQ(m_results.size(), 4u);
    EXPECT_EQ(m_results[3].param, &a);
    EXPECT_EQ(m_results[3].text, L"hi");
    EXPECT_EQ(m_downloads.size(), 1u);
}

// A damaged file in the middle of a language: the strings before its bad
// record load; every request waiting for a string from the bad record on
// ends once, with the empty text, also one that waits for strings of other
// files too; one line names the file and the record; the language's later
// files still load.
TEST_F(TextDecodeTest, ADamagedFileEndsEveryRequestItCannotServe) {
    // Strings 1024 and 1025, then a record that claims 40 bytes.
    static const uint8_t damaged[] = {8, 0, 0x20, 0, 8, 0, 'o', 'k', 8, 0, 0x20, 0, 8, 0, 'h', 'i',
                                      40, 0, 0x20, 0, 8, 0, 'x', 'y'};
    static const uint8_t later[] = {9, 0, 0x20, 0, 8, 0, 't', 'w', 'o'};  // string 2048
    Put(3, 1, damaged, sizeof(damaged));
    File(3, 1).loaded = false;
    TextSetLanguage(3);
    vhtest::LogCapture log;
    int single, again, pair, before, after;
    TextDecode(TextEncodeId(1030), Collect, &single);
    TextDecode(TextEncodeId(1030), Collect, &again);
    TextDecode(TextAppendId(TextEncodeId(1027), 2048), Collect, &pair);
    TextDecode(TextEncodeId(1025), Collect, &before);
    EXPECT_TRUE(m_results.empty());

    File(3, 1).loaded = true;
    TextUpdate(40);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC,
                        L"Invalid text string file data at language 3 string 1026 (file 0x000fa1, record 2)"),
              1u);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L""), 1u);
    ASSERT_EQ(m_results.size(), 3u);
    std::map<void*, std::wstring> texts;
    for (const Result& r : m_results)
        texts[r.param] = r.text;
    EXPECT_EQ(texts, (std::map<void*, std::wstring>{{&single, L""}, {&again, L""}, {&before, L"hi"}}));

    // The pair still waits for its string of the next file, then ends with
    // the empty text; that file serves other requests as usual.
    Put(3, 2, later, sizeof(later));
    TextUpdate(40);
    ASSERT_EQ(m_results.size(), 4u);
    EXPECT_EQ(m_results[3].param, &pair);
    EXPECT_EQ(m_results[3].text, L"");
    TextDecode(TextEncodeId(2048), Collect, &after);
    ASSERT_EQ(m_results.size(), 5u);
    EXPECT_EQ(m_results[4].param, &after);
    EXPECT_EQ(m_results[4].text, L"two");
    // The records that nobody waits for any more are gone: the sweep is not
    // held up by them.
    EXPECT_EQ(CachedStrings(), 3u);  // 1024, 1025, 2048

    // A string past the end of the language's last file is no fault of the
    // file; it cannot be had either and ends the same way.
    static const uint8_t two[] = {7, 0, 0x20, 0, 8, 0, 'a', 7, 0, 0x20, 0, 8, 0, 'b'};
    Put(2, 0, two, sizeof(two));
    TextSetLanguage(2);
    TextSetStringCount(2, nullptr);
    TextDecode(TextEncodeId(5), Collect, &single);
    ASSERT_EQ(m_results.size(), 6u);
    EXPECT_EQ(m_results[5].text, L"");
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"Text string 5 of language 2 is past the end of its string file"), 1u);
    TextDecode(TextEncodeId(1), Collect, &after);
    EXPECT_EQ(m_results.back().text, L"b");
}

TEST_F(TextDecodeTest, RecordsTheReaderCannotUseAreRefused) {
    const struct {
        std::vector<uint8_t> bytes;
        const wchar_t* line;
    } cases[] = {
        {{8, 0, 0x20, 0, 7, 0, 0x48, 0x00, 8, 0, 0x20, 0, 0, 0, 1, 2}, L"language 2 string 1"},   // width 0
        {{8, 0, 0x20, 0, 7, 0, 0x48, 0x00, 8, 0, 0x20, 0, 17, 0, 1, 2}, L"language 2 string 1"},  // width 17
        {{8, 0, 0x20, 0, 7, 0, 0x48, 0x00, 5, 0, 0x20, 0, 7, 0, 1, 2}, L"language 2 string 1"},   // 5 bytes
        {{8, 0, 0x20, 0, 7, 0, 0x48, 0x00, 8, 0, 0x20}, L"language 2 string 1"},                  // cut header
        {{}, L"language 2 string 0"},                                                              // empty file
    };
    TextSetLanguage(2);
    for (const auto& c : cases) {
        PropContextDestroy(m_context);
        m_context = PropContextCreate(PROP_CREATE_INTERACTIVE);
        PropContextSet(m_context);
        TextSetDownloadFunc(Download, 1024);
        const wchar_t* path = L"L2F0";
        TextSetLanguageFiles(2, 1, &path);
        TextSetLanguage(2);
        Put(2, 0, c.bytes.data(), c.bytes.size());
        vhtest::LogCapture log;
        m_results.clear();
        TextDecode(TextEncodeId(1), Collect, nullptr);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, std::wstring(L"Invalid text string file data at ") + c.line), 1u);
        ASSERT_EQ(m_results.size(), 1u);
        EXPECT_EQ(m_results[0].text, L"");
        if (!c.bytes.empty()) {
            TextDecode(TextEncodeId(0), Collect, nullptr);
            ASSERT_EQ(m_results.size(), 2u);
            EXPECT_EQ(m_results[1].text, L"H");
        }
    }
}

TEST_F(TextDecodeTest, StringsInMemoryCompleteInsideTextDecode) {
    Put(0, 0, FILE_LANG0, sizeof(FILE_LANG0));
    File(0, 0).loaded = false;
    TextDecode(TextEncode(1, {{1, 2u}}), Collect, nullptr);
    TextUpdate(10);
    EXPECT_EQ(m_results.size(), 0u);
    File(0, 0).loaded = true;
    TextUpdate(10);
    EXPECT_EQ(m_results.size(), 0u);  // the next look comes at 32 ms
    TextUpdate(12);
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].text, L"Gain 2 points.");
    TextDecode(TextEncode(1, {{1, 4u}}), Collect, nullptr);
    ASSERT_EQ(m_results.size(), 2u);
    EXPECT_EQ(m_results[1].text, L"Gain 4 points.");
}

TEST_F(TextDecodeTest, ACancelledDecodeNeverCallsBack) {
    int first, second;
    TextDecode(TextEncode(1, {{1, 2u}}), Collect, &first);
    TextDecode(TextEncode(1, {{1, 3u}}), Collect, &second);
    TextDecode(TextEncode(1, {{1, 4u}}), Collect, &first);
    TextDecodeCancel(Collect, &first);
    TextDecodeCancel(Collect, &first);  // nothing left to cancel
    Put(0, 0, FILE_LANG0, sizeof(FILE_LANG0));
    TextUpdate(1000);
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].param, &second);
    EXPECT_EQ(m_results[0].text, L"Gain 3 points.");
    // The requests are recycled.
    const auto& freeRequests = ITextGetContext()->freeRequests;
    unsigned idle = 0;
    for (TextDecodeRequest* r = freeRequests.Head(); r; r = freeRequests.Next(r))
        ++idle;
    EXPECT_EQ(idle, 3u);
    EXPECT_EQ(ITextGetContext()->activeRequests.Head(), nullptr);
}

TEST_F(TextDecodeTest, WaitingFilesArePolledAt32ThenAt128Ms) {
    TextDecode(TextEncodeId(1), Collect, nullptr);
    for (unsigned t = 0; t < 700; ++t)
        TextUpdate(1);
    EXPECT_EQ(File(0, 0).openTimes,
              (std::vector<uint32_t>{0, 1, 32, 64, 96, 128, 160, 192, 224, 256, 384, 512, 640}));
    EXPECT_EQ(m_downloads, (std::vector<uint32_t>{1000}));
    EXPECT_EQ(m_results.size(), 0u);
}

TEST_F(TextDecodeTest, UnusedStringsAreSweptAfterAMinute) {
    Put(3, 1, FILE_LANG3_1, sizeof(FILE_LANG3_1));
    TextSetLanguage(3);
    TextDecode(TextEncodeId(1024), Collect, nullptr);
    EXPECT_EQ(CachedStrings(), 1024u);
    TextUpdate(30000);
    TextDecode(TextEncodeId(1643), Collect, nullptr);  // used again: kept longer
    TextUpdate(30000);
    EXPECT_EQ(CachedStrings(), 1024u);  // exactly a minute: kept
    TextUpdate(1);
    EXPECT_EQ(CachedStrings(), 1024u - 128u);
    for (unsigned i = 0; i < 7; ++i)
        TextUpdate(0);
    EXPECT_EQ(CachedStrings(), 1u);  // only 1643 is younger than a minute
    TextUpdate(30000);
    EXPECT_EQ(CachedStrings(), 0u);
    // A swept string is read again from its file.
    m_results.clear();
    TextDecode(TextEncodeId(1643), Collect, nullptr);
    ASSERT_EQ(m_results.size(), 1u);
    EXPECT_EQ(m_results[0].text, L"L3 1643 #619");
}

}  // namespace
