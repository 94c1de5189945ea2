// The composite data file's reader: crafted files, the archive path of a
// corrupt file, and the generated file against its JSON twin.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "game/composite/data/cpsdata.h"
#include "testsupport/archivefixture.h"
#include "testsupport/vh_test.h"

#ifndef VH_COMPOSITE_DATA
#error "VH_COMPOSITE_DATA names the folder of the generated composite data"
#endif

namespace {

const auto* const s_cpsDataEnvironment = ::testing::AddGlobalTestEnvironment(
    new vhtest::DefaultArchiveEnvironment(L"vh_cpsdata_archive"));

// A crafted file: races of lists (every list empty unless set), then records.
class CpsFile {
public:
    explicit CpsFile(uint32_t races) : m_races(races), m_lists(races * 11 * 20) {}

    CpsFile& List(uint32_t race, uint32_t prof, uint32_t type, std::vector<uint16_t> ids) {
        m_lists[(race * 11 + prof) * 20 + type] = std::move(ids);
        return *this;
    }
    CpsFile& Record(uint32_t header, std::vector<uint32_t> files) {
        m_records.push_back({header, std::move(files)});
        return *this;
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> out{(uint8_t)m_races};
        for (const auto& ids : m_lists) {
            U16(&out, (uint16_t)ids.size());
            for (uint16_t id : ids)
                U16(&out, id);
        }
        for (const auto& record : m_records) {
            U32(&out, record.header);
            for (uint32_t file : record.files)
                U32(&out, file);
        }
        return out;
    }
    static void U16(std::vector<uint8_t>* out, uint16_t v) {
        out->push_back((uint8_t)v);
        out->push_back((uint8_t)(v >> 8));
    }
    static void U32(std::vector<uint8_t>* out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out->push_back((uint8_t)(v >> (8 * i)));
    }

private:
    struct Rec {
        uint32_t header;
        std::vector<uint32_t> files;
    };
    uint32_t m_races;
    std::vector<std::vector<uint16_t>> m_lists;
    std::vector<Rec> m_records;
};

std::vector<uint16_t> Ids(uint32_t type, uint32_t race, uint32_t prof) {
    uint32_t count = 99;
    const uint16_t* ids = CompositeDataGetIds(type, race, prof, &count);
    if (!ids) {
        EXPECT_EQ(count, 0u);
        return {};
    }
    EXPECT_NE(count, 0u);
    return std::vector<uint16_t>(ids, ids + count);
}

bool Parse(const std::vector<uint8_t>& bytes) {
    return CompositeDataParse(bytes.data(), (uint32_t)bytes.size());
}

void StoreFile(uint32_t fileId, const std::vector<uint8_t>& bytes) {
    HFile file = FileHandleOpenId(fileId, FILE_OPEN_WRITE);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileHandleWrite(file, bytes.data(), (unsigned)bytes.size()));
    HandleClose(file);
}

class CompositeDataTest : public ::testing::Test {
protected:
    void TearDown() override { CompositeDataFree(); }
};

// What each crafted file must load as: list answers and records.
struct ListCase {
    uint32_t type, race, prof;
    std::vector<uint16_t> ids;
};
struct ParseCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool parses;
    uint32_t items;                    // records loaded
    std::vector<ListCase> lists;       // answers of CompositeDataGetIds
    uint32_t id = 0;                   // a record to check (0: none)
    std::vector<uint32_t> files = {};  // its eleven slots
};

std::vector<uint8_t> Append(std::vector<uint8_t> bytes, std::vector<uint8_t> tail) {
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

TEST_F(CompositeDataTest, CraftedFiles) {
    const std::vector<uint32_t> none(11, 0);
    const auto twoRecords = CpsFile(1).Record(0, {}).Record(0x401, {700, 710}).Bytes();
    // Race 0 and race 1 of a two-race file; race 2 is missing.
    const auto fallbacks = CpsFile(2)
                               .List(1, 8, 10, {5, 6})
                               .List(0, 3, 4, {7})
                               .List(0, 9, 4, {})
                               .List(1, 9, 4, {8})
                               .Record(0, {})
                               .Bytes();
    const auto threeRaces = CpsFile(3).List(0, 3, 4, {9, 10, 11}).List(2, 4, 6, {12}).Bytes();
    const ParseCase cases[] = {
        {"no races, no items", {0}, true, 0, {{0, 0, 0, {}}, {19, 2, 10, {}}, {5, 0, 3, {}}}},
        {"empty file", {}, false, 0, {}},
        {"one race, all lists empty, no items", CpsFile(1).Bytes(), true, 0,
         {{4, 0, 3, {}}, {4, 1, 3, {}}}},
        {"mask 0x401 reads slot 0, then slot 10", twoRecords, true, 2, {}, 1,
         {700, 0, 0, 0, 0, 0, 0, 0, 0, 0, 710}},
        {"1 trailing byte", Append(twoRecords, {0xAA}), true, 2, {}, 1,
         {700, 0, 0, 0, 0, 0, 0, 0, 0, 0, 710}},
        {"2 trailing bytes", Append(twoRecords, {0xAA, 0xBB}), true, 2, {}},
        {"3 trailing bytes", Append(twoRecords, {1, 2, 3}), true, 2, {}},
        {"a record cut in its file ids", Cut(twoRecords, 1), false, 0, {}},
        {"a record whose second id is missing", Cut(twoRecords, 4), false, 0, {}},
        {"a list count past the end", Cut(CpsFile(1).Bytes(), 1), false, 0, {}},
        {"a list's ids past the end", Cut(CpsFile(1).List(0, 10, 19, {1, 2}).Bytes(), 1), false,
         0, {}},
        {"list counts of races that are not there", {3, 0, 0}, false, 0, {}},
        {"a mask-0 header is followed by the next header",
         CpsFile(1).Record(0, {}).Record(0, {}).Record(0x4, {55}).Bytes(), true, 3, {}, 2,
         {0, 0, 55, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"file ids no archive holds count as absent",
         CpsFile(1).Record(0, {}).Record(0x7, {0x80000010, 0xFE010001, 66}).Bytes(), true, 2, {}, 1,
         {0, 0, 66, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Race 0, profession 8 (chapter 2): race 1's list. Profession 9
        // (chapter 3): race 2 is missing, so race 0 again, which is empty.
        {"chapter fallbacks, two races", fallbacks, true, 1,
         {{10, 0, 8, {5, 6}}, {10, 1, 8, {5, 6}}, {4, 0, 9, {}}, {4, 1, 9, {8}}, {4, 0, 3, {7}},
          {4, 1, 3, {7}}, {4, 2, 3, {}}}},
        // Profession 3 (chapter 0) in race 2 answers race 0's list.
        {"chapter 0 falls back to race 0", threeRaces, true, 0,
         {{4, 2, 3, {9, 10, 11}}, {4, 1, 3, {9, 10, 11}}, {6, 2, 4, {12}}, {6, 0, 4, {}}}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.bytes), c.parses);
        uint32_t items = 99;
        CompositeDataGetItems(&items);
        EXPECT_EQ(items, c.items);
        for (const ListCase& list : c.lists) {
            SCOPED_TRACE(testing::Message() << "type " << list.type << " race " << list.race
                                            << " profession " << list.prof);
            EXPECT_EQ(Ids(list.type, list.race, list.prof), list.ids);
        }
        if (c.id) {
            const CompositeDataItem& item = CompositeDataGetItem(c.id);
            EXPECT_EQ(std::vector<uint32_t>(item.file, item.file + 11), c.files);
        }
        if (!c.parses) {
            EXPECT_EQ(CompositeDataGetRaceCount(), 0u);
        }
    }
}

// A pool of more than 65,535 ids: later lists still start where they are.
TEST_F(CompositeDataTest, ListsPastSixteenBitStarts) {
    std::vector<uint16_t> big(40000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (uint16_t)(i + 1);
    ASSERT_TRUE(Parse(
        CpsFile(1).List(0, 1, 1, big).List(0, 1, 2, big).List(0, 1, 3, {321, 322}).Bytes()));
    EXPECT_EQ(Ids(3, 0, 1), (std::vector<uint16_t>{321, 322}));
    EXPECT_EQ(Ids(2, 0, 1).size(), 40000u);
    EXPECT_EQ(Ids(2, 0, 1).back(), 40000u);
}

TEST_F(CompositeDataTest, ArgumentFaultsAreFatal) {
    ASSERT_TRUE(Parse(CpsFile(1).Record(0, {}).Record(0, {}).Bytes()));
    uint32_t count = 0;
    EXPECT_ASSERTS(CompositeDataGetIds(20, 0, 0, &count), "type < arrsize(s_type[0].count[0])");
    EXPECT_ASSERTS(CompositeDataGetIds(0, 0, 11, &count), "profession < arrsize(s_type[0].count)");
    EXPECT_ASSERTS(CompositeDataGetIds(0, 0, 0, nullptr), "count");
    EXPECT_ASSERTS(CompositeDataGetItem(0), "id != 0");
    EXPECT_ASSERTS(CompositeDataGetItem(2), "id < s_items.Count()");
    EXPECT_TRUE(CompositeDataHasItem(1));
    EXPECT_FALSE(CompositeDataHasItem(0));
    EXPECT_FALSE(CompositeDataHasItem(2));
    EXPECT_ASSERTS(CompositeDataIsTextureFile(11), "file < arrsize(s_fileFlags)");
    wchar_t path[4];
    EXPECT_ASSERTS(CompositeDataFileIdToPath(0, path, 4), "fileId");
    EXPECT_ASSERTS(CompositeDataFileIdToPath(0x80000001, path, 4),
                   "!(fileId & FILE_ID_RESERVED_BIT)");
    EXPECT_ASSERTS(CompositeDataFileIdToPath(5, path, 3), "pathLength >= FILE_ID_MAX_PATH");
}

TEST_F(CompositeDataTest, TextureSlotsAndPaths) {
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
    const auto good = CpsFile(1).List(0, 1, 1, {1}).Record(0, {}).Record(0x1, {77}).Bytes();
    StoreFile(COMPOSITE_DATA_FILE_ID, good);
    CompositeDataLoad(COMPOSITE_DATA_FILE_ID);
    EXPECT_EQ(CompositeDataGetItem(1).file[0], 77u);

    StoreFile(COMPOSITE_DATA_FILE_ID, Cut(CpsFile(1).List(0, 1, 1, {1}).Bytes(), 3));
    auto failure = vhtest::CatchAssertion([] { CompositeDataLoad(COMPOSITE_DATA_FILE_ID); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expression, "Failed to parse composite data file (corrupt)");
    EXPECT_FALSE(ArchiveFileExists(nullptr, COMPOSITE_DATA_FILE_ID, 0));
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
    bool isArray = false;
    int64_t number = 0;
    std::vector<JsonValue> items;
};

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : m_text(text) {}

    // The value of a top-level key.
    JsonValue Key(const std::string& key) {
        const size_t at = m_text.find("\"" + key + "\":");
        EXPECT_NE(at, std::string::npos) << key;
        m_pos = at == std::string::npos ? m_text.size() : at + key.size() + 3;
        return Value();
    }

private:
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
            ++m_pos;
            return value;
        }
        size_t end = m_pos;
        while (end < m_text.size() && (isdigit((unsigned char)m_text[end]) || m_text[end] == '-'))
            ++end;
        EXPECT_GT(end, m_pos) << "a number at " << m_pos;
        value.number = end > m_pos ? std::stoll(m_text.substr(m_pos, end - m_pos)) : 0;
        m_pos = end > m_pos ? end : m_text.size();
        return value;
    }

    const std::string& m_text;
    size_t m_pos = 0;
};

std::string ReadGenerated(const char* name) {
    std::ifstream in(std::string(VH_COMPOSITE_DATA) + "/" + name, std::ios::binary);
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
    ArchiveDeleteFile(nullptr, COMPOSITE_DATA_FILE_ID);

    EXPECT_EQ(CompositeDataGetRaceCount(), (uint32_t)races.number);
    ASSERT_EQ(lists.items.size(), (size_t)races.number * 11 * 20);
    uint32_t emptyLists = 0, fallbacks = 0;
    for (const JsonValue& list : lists.items) {
        ASSERT_EQ(list.items.size(), 4u);
        const uint32_t race = (uint32_t)list.items[0].number;
        const uint32_t prof = (uint32_t)list.items[1].number;
        const uint32_t type = (uint32_t)list.items[2].number;
        std::vector<uint16_t> own;
        for (const JsonValue& id : list.items[3].items)
            own.push_back((uint16_t)id.number);
        const std::vector<uint16_t> answer = Ids(type, race, prof);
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
    ASSERT_EQ(count, items.items.size());
    uint32_t dev = 0, overlay = 0, skinDye = 0, models = 0;
    for (uint32_t id = 0; id < count; ++id) {
        const JsonValue& record = items.items[id];
        ASSERT_EQ(record.items.size(), 2u);
        EXPECT_EQ(table[id].header, (uint32_t)record.items[0].number) << id;
        ASSERT_EQ(record.items[1].items.size(), 11u);
        for (uint32_t slot = 0; slot < 11; ++slot)
            EXPECT_EQ(table[id].file[slot], (uint32_t)record.items[1].items[slot].number)
                << id << " " << slot;
        dev += (table[id].header & COMPOSITE_HEADER_DEV) != 0;
        overlay += (table[id].header & COMPOSITE_HEADER_OVERLAY) != 0;
        skinDye += (table[id].header & COMPOSITE_HEADER_SKIN_DYE) != 0;
        models += table[id].file[COMPOSITE_SLOT_MODEL] != 0;
    }
    EXPECT_GT(dev, 0u);
    EXPECT_GT(overlay, 0u);
    EXPECT_GT(skinDye, 0u);
    EXPECT_GT(models, 0u);
}

}  // namespace
