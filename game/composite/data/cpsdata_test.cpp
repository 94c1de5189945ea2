// The composite data file from the archive: the path of a corrupt file, file
// id paths, and the generated file against its JSON twin.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "game/composite/data/cpsdata.h"
#include "game/composite/data/cpsdata_test.h"
#include "testsupport/archivefixture.h"
#include "testsupport/vh_test.h"

#ifndef VH_COMPOSITE_DATA
#error "VH_COMPOSITE_DATA names the folder of the generated composite data"
#endif

namespace {

// Initialised before main, so the environment is registered by the time the tests run. GoogleTest
// owns the object and deletes it.
const auto* const s_cpsDataEnvironment = ::testing::AddGlobalTestEnvironment(
    new vhtest::DefaultArchiveEnvironment(L"vh_cpsdata_archive"));

using cpstest::CompositeDataTest;
using cpstest::CpsFile;
using cpstest::Cut;
using cpstest::Ids;

// A failed ASSERT_TRUE leaves this helper only; the calling test records the failure and goes on.
void StoreFile(uint32_t fileId, const std::vector<uint8_t>& bytes) {
    HFile file = FileHandleOpenId(fileId, FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
    HandleClose(file);
}

TEST_F(CompositeDataTest, TextureSlotsAndPaths) {
    // Written out again rather than taken from the parser's table, so a changed flag there shows
    // up here.
    const bool texture[11] = {false, true, true, true, true, false, true, true, true, true, false};
    for (uint32_t slot = 0; slot < 11; ++slot)
        EXPECT_EQ(CompositeDataIsTextureFile(slot), texture[slot]) << slot;
    wchar_t path[4] = {};
    wchar_t expected[3] = {};
    ASSERT_TRUE(FileIdToPath(13290, expected));
    ASSERT_TRUE(CompositeDataFileIdToPath(13290, path, 4));
    EXPECT_EQ(std::wstring(path), std::wstring(expected));
}


// The archive path: a good file loads; a corrupt one is deleted and stops
// the program through the fatal report; a later good copy loads again.
TEST_F(CompositeDataTest, CorruptFileIsDeletedAndReported) {
    // Record 0 is a filler, as CompositeDataGetItem refuses id 0. Record 1 has just bit 0 set, so
    // its single id, 77, lands in file[0].
    const auto good = CpsFile(1).List(0, 1, 1, {1}).Record(0, {}).Record(0x1, {77}).Bytes();
    StoreFile(COMPOSITE_DATA_FILE_ID, good);
    CompositeDataLoad(COMPOSITE_DATA_FILE_ID);
    EXPECT_EQ(CompositeDataGetItem(1).file[0], 77u);

    StoreFile(COMPOSITE_DATA_FILE_ID, Cut(CpsFile(1).List(0, 1, 1, {1}).Bytes(), 3));
    // Catches the fatal report as a value, so the test can go on to look at the archive and the
    // tables.
    auto failure = vhtest::CatchAssertion([] { CompositeDataLoad(COMPOSITE_DATA_FILE_ID); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "Failed to parse composite data file (corrupt)");
    // The deletion also sets up the missing-file step below, which loads the same id without
    // storing it again.
    EXPECT_FALSE(ArchiveFileExists(nullptr, COMPOSITE_DATA_FILE_ID, 0));
    // The good file's race is gone too: a failed parse empties the tables instead of keeping the
    // earlier load.
    EXPECT_EQ(CompositeDataGetRaceCount(), 0u);

    // A missing file is fatal without a delete.
    EXPECT_ASSERTS(CompositeDataLoad(COMPOSITE_DATA_FILE_ID), "Failed to open composite data file");

    StoreFile(COMPOSITE_DATA_FILE_ID, good);
    CompositeDataLoad(COMPOSITE_DATA_FILE_ID);
    EXPECT_EQ(CompositeDataGetRaceCount(), 1u);
    ArchiveDeleteFile(nullptr, COMPOSITE_DATA_FILE_ID);
}

// --- The generated file and its twin ----------------------------------------

// A reader of the twin's JSON: numbers and nested arrays, objects by key.
struct JsonValue {
    // Tells which member counts: items when true, number when false.
    bool isArray = false;
    int64_t number = 0;
    std::vector<JsonValue> items;
};

// A recursive reader for compact text: it skips no white space and knows only integers and arrays
// as values. Bad input fails the running test through EXPECT and yields 0 or a short array, so
// reading still ends.
class JsonReader {
public:
    // Keeps a reference, so the string must outlive the reader; a temporary would leave it
    // dangling.
    explicit JsonReader(const std::string& text) : m_text(text) {}

    // The value of a top-level key.
    JsonValue Key(const std::string& key) {
        // Takes the first match anywhere in the text, with the colon directly after the closing
        // quote. The 3 added below covers two quotes and the colon: "races" found at 1 gives 1 + 5
        // + 3 = 9, the first character of its value.
        const size_t at = m_text.find("\"" + key + "\":");
        EXPECT_NE(at, std::string::npos) << key;
        m_pos = at == std::string::npos ? m_text.size() : at + key.size() + 3;
        return Value();
    }

private:
    // Leaves m_pos just past the value it read, which is where the array loop looks for a comma or
    // the closing bracket.
    JsonValue Value() {
        JsonValue value;
        if (m_pos < m_text.size() && m_text[m_pos] == '[') {
            value.isArray = true;
            ++m_pos;
            while (m_pos < m_text.size() && m_text[m_pos] != ']') {
                value.items.push_back(Value());
                if (m_pos < m_text.size() && m_text[m_pos] == ',')
                    ++m_pos;
            }
            // Without a closing bracket this steps beyond the end of the text; reads stay in
            // bounds because each tests m_pos against the size first.
            ++m_pos;
            return value;
        }
        size_t end = m_pos;
        while (end < m_text.size() && (isdigit((unsigned char)m_text[end]) || m_text[end] == '-'))
            ++end;
        EXPECT_GT(end, m_pos) << "a number at " << m_pos;
        value.number = end > m_pos ? std::stoll(m_text.substr(m_pos, end - m_pos)) : 0;
        // On a character that starts no number, jumps to the end. Staying put would make the array
        // loop add zeros for ever.
        m_pos = end > m_pos ? end : m_text.size();
        return value;
    }

    const std::string& m_text;
    size_t m_pos = 0;
};

std::string ReadGenerated(const char* name) {
    // Binary mode keeps the bytes as they are where text mode would translate line ends.
    std::ifstream in(std::string(VH_COMPOSITE_DATA) + "/" + name, std::ios::binary);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A
    // missing file gives an empty string.
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(CompositeDataTest, GeneratedFileEqualsItsTwin) {
    const std::string bytes = ReadGenerated("cpsdata.bin");
    ASSERT_FALSE(bytes.empty());
    const std::string json = ReadGenerated("cpsdata.json");
    JsonReader twin(json);
    const JsonValue races = twin.Key("races");
    const JsonValue lists = twin.Key("lists");
    const JsonValue items = twin.Key("items");

    // Through the archive, as the client loads it.
    StoreFile(COMPOSITE_DATA_FILE_ID, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    CompositeDataLoad(COMPOSITE_DATA_FILE_ID);
    // The tables are in memory by now, and deleting before the first ASSERT below means an early
    // exit cannot leave the file behind for other tests.
    ArchiveDeleteFile(nullptr, COMPOSITE_DATA_FILE_ID);

    EXPECT_EQ(CompositeDataGetRaceCount(), (uint32_t)races.number);
    ASSERT_EQ(lists.items.size(), (size_t)races.number * 11 * 20);
    uint32_t emptyLists = 0, fallbacks = 0;
    // An entry is race, profession, type and the array of ids.
    for (const JsonValue& list : lists.items) {
        ASSERT_EQ(list.items.size(), 4u);
        const uint32_t race = (uint32_t)list.items[0].number;
        const uint32_t prof = (uint32_t)list.items[1].number;
        const uint32_t type = (uint32_t)list.items[2].number;
        std::vector<uint16_t> own;
        for (const JsonValue& id : list.items[3].items)
            own.push_back((uint16_t)id.number);
        const std::vector<uint16_t> answer = Ids(type, race, prof);
        // Only a list with ids of its own must match exactly. For an empty one the answer may come
        // from the fallback race, so it is counted and its ids are not compared.
        if (!own.empty()) {
            EXPECT_EQ(answer, own) << race << " " << prof << " " << type;
            continue;
        }
        ++emptyLists;
        if (!answer.empty())
            ++fallbacks;
    }
    // The file reaches the fallbacks it was made for.
    EXPECT_GT(emptyLists, 0u);
    EXPECT_GT(fallbacks, 0u);

    uint32_t count = 0;
    const CompositeDataItem* table = CompositeDataGetItems(&count);
    // Must stop the test on a mismatch, since the loop indexes the twin's items by the table's
    // count.
    ASSERT_EQ(count, items.items.size());
    uint32_t dev = 0, overlay = 0, skinDye = 0, models = 0;
    for (uint32_t id = 0; id < count; ++id) {
        const JsonValue& record = items.items[id];
        ASSERT_EQ(record.items.size(), 2u);
        EXPECT_EQ(table[id].header, (uint32_t)record.items[0].number) << id;
        // The twin spells out all eleven slots, with 0 for an absent one, while the binary holds
        // ids just for the set mask bits.
        ASSERT_EQ(record.items[1].items.size(), 11u);
        for (uint32_t slot = 0; slot < 11; ++slot)
            EXPECT_EQ(table[id].file[slot], (uint32_t)record.items[1].items[slot].number)
                << id << " " << slot;
        dev += (table[id].header & COMPOSITE_HEADER_DEV) != 0;
        overlay += (table[id].header & COMPOSITE_HEADER_OVERLAY) != 0;
        skinDye += (table[id].header & COMPOSITE_HEADER_SKIN_DYE) != 0;
        models += table[id].file[COMPOSITE_SLOT_MODEL] != 0;
    }
    // These fail if the generated data has no record of one of these kinds, in which case the
    // comparison above would pass without covering it.
    EXPECT_GT(dev, 0u);
    EXPECT_GT(overlay, 0u);
    EXPECT_GT(skinDye, 0u);
    EXPECT_GT(models, 0u);
}

}  // namespace
