// The item name builder against the known answers of
// tools/refs/gen_item_name_reference.py, the gold formatter, the code words with
// values outside their tables, and the names the item client caches.
#include <cstdint>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "game/item/itemtest.h"
#include "testsupport/logcapture.h"

using namespace ItemClient;
using itemtest::ItemTest;

namespace {

struct ItemGoldVector {
    uint32_t amount;
    bool longForm;
    std::vector<uint16_t> coded;
};

struct ItemNameVector {
    const char* label;
    std::vector<uint16_t> base;
    uint32_t quantity, type, scaling, nameFlags, itemFlags, unitValue, price;
    std::vector<uint32_t> code;
    std::vector<uint16_t> name, single, description;
};

#include "game/item/itemname_reference.inc"

// A coded string of the reference (ending in its final word) as a string.
std::wstring Coded(const std::vector<uint16_t>& words) {
    return std::wstring(words.begin(), words.end() - 1);
}

// The words of a coded string, for readable failures.
std::string Words(const std::wstring& coded) {
    std::string out;
    char text[8];
    for (wchar_t w : coded) {
        std::snprintf(text, sizeof(text), "%x ", (unsigned)(uint16_t)w);
        out += text;
    }
    return out;
}

uint32_t ItemnameWord(uint32_t modifierId, uint32_t value18, bool groupEnd = false) {
    return (modifierId << 20) | value18 | (groupEnd ? 0x80000u : 0u);
}

uint32_t MidLo(uint32_t mid, uint32_t lo) { return (mid << 8) | lo; }

class ItemNameTest : public ItemTest {
protected:
    void TearDown() override {
        TextReleaseBuffers();
        ItemTest::TearDown();
    }

    struct Texts {
        std::wstring name, single, description;
    };
    static Texts Build(const std::wstring& base, uint32_t type, uint32_t nameFlags,
                       const std::vector<uint32_t>& code, uint32_t quantity = 1) {
        Texts t;
        ItemNameBuild(base.c_str(), quantity, type, 0, nameFlags, 0, 0, 0, (uint32_t)code.size(),
                      code.data(), &t.name, &t.single, &t.description);
        return t;
    }
};

// 999 is the rest alone, 1000 the thousands alone, 1500 both in the long or
// short form; the other rows of the reference around them.
TEST_F(ItemNameTest, GoldAmountsMatchTheReference) {
    struct {
        uint32_t amount;
        bool longForm;
        uint32_t text;
        uint32_t first, second;
    } const known[] = {
        {999, false, 2498, 999, 0}, {1000, false, 2499, 1, 0},
        {1500, true, 2500, 1, 500}, {1500, false, 2501, 1, 500},
    };
    for (const auto& k : known) {
        SCOPED_TRACE(k.amount);
        const wchar_t* expected =
            k.second ? TextEncode(k.text, {{TEXT_PARAM_NUM1, k.first}, {2u, k.second}})
                     : TextEncode(k.text, {{TEXT_PARAM_NUM1, k.first}});
        EXPECT_EQ(std::wstring(ItemNameFormatGold(k.amount, k.longForm)), expected);
        EXPECT_EQ(std::wstring(ItemCliFormatGold(k.amount, k.longForm)), expected);
    }
    for (const ItemGoldVector& v : s_goldVectors) {
        SCOPED_TRACE(v.amount);
        EXPECT_EQ(std::wstring(ItemNameFormatGold(v.amount, v.longForm)), Coded(v.coded));
    }
}

// Every fixture (one per modifier pattern, then random code words with
// random flags) gives the reference's names and description.
TEST_F(ItemNameTest, TextsMatchTheReference) {
    for (const ItemNameVector& v : s_itemNameVectors) {
        SCOPED_TRACE(v.label);
        const std::wstring base = Coded(v.base);
        std::wstring name, single, description;
        vhtest::LogCapture log;
        const wchar_t* last = ItemNameBuild(base.c_str(), v.quantity, v.type, v.scaling,
                                            v.nameFlags, v.itemFlags, v.unitValue, v.price,
                                            (uint32_t)v.code.size(), v.code.data(), &name,
                                            &single, &description);
        EXPECT_EQ(Words(name), Words(Coded(v.name)));
        EXPECT_EQ(Words(single), Words(Coded(v.single)));
        EXPECT_EQ(Words(description), Words(Coded(v.description)));
        EXPECT_EQ(std::wstring(last), description.empty() ? single : description);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Item name"), 0u);
        TextReleaseBuffers();
    }
}

// The outputs may be null; the builder is reused with nothing left over.
TEST_F(ItemNameTest, OutputsMayBeNullAndNothingCarriesOver) {
    const ItemNameVector& first = s_itemNameVectors[1];
    const std::wstring base = Coded(first.base);
    ItemNameBuild(base.c_str(), 1, 2, 0, 0xFF, 0, 0, 0, (uint32_t)first.code.size(),
                  first.code.data(), nullptr, nullptr, nullptr);
    const Texts plain = Build(base, 2, 0xFE, {});
    EXPECT_EQ(plain.single, base);
    EXPECT_EQ(plain.name, base);
    EXPECT_TRUE(plain.description.empty());
}

// Values outside their tables (attribute 60, kind 40, colour 20, skill
// 4000, item attribute index 60000, description 400, damage type 20,
// condition 12): the word is skipped with one log line for the item; the
// rest of the item is named as without it.
TEST_F(ItemNameTest, OutOfRangeWordsAreSkippedWithOneLogLine) {
    const std::wstring base = TextEncodeId(30000);
    const uint32_t good[] = {ItemnameWord(528, MidLo(0, 4)), ItemnameWord(527, MidLo(6, 0), true)};
    const uint32_t bad[] = {
        ItemnameWord(1, MidLo(60, 3)),   ItemnameWord(8, MidLo(40, 0)),    ItemnameWord(589, MidLo(20, 0)),
        ItemnameWord(600, 4000),         ItemnameWord(7, 2 * 60000),       ItemnameWord(632, 400),
        ItemnameWord(529, MidLo(20, 1)), ItemnameWord(645, MidLo(12, 0)),  ItemnameWord(633, MidLo(60, 2)),
        ItemnameWord(638, 4000),         ItemnameWord(578, 0x3FFFF),       ItemnameWord(545, MidLo(0, 70)),
    };
    const Texts expected = Build(base, 2, 0xFF, {good[0], good[1]});
    for (uint32_t b : bad) {
        SCOPED_TRACE(b);
        vhtest::LogCapture log;
        const Texts got = Build(base, 2, 0xFF, {b, good[0], b, good[1]});
        EXPECT_EQ(log.Count(LOG_WARNING, L"Item name"), 1u);
        EXPECT_EQ(got.description, expected.description);
        EXPECT_EQ(got.single, expected.single);
    }
}

// A base name that is missing or not a valid coded string (or is empty) is
// named by text 0 with a log line; the rest of the item is named as usual.
TEST_F(ItemNameTest, InvalidBaseNameIsReplacedByTextZero) {
    const uint32_t code[] = {ItemnameWord(528, MidLo(0, 4), true)};
    const Texts expected = Build(TextEncodeId(0), 2, 0xFE, {code[0]}, 3);
    for (const wchar_t* base : {L"", L"Axe", L"\x0104\x0003", static_cast<const wchar_t*>(nullptr)}) {
        vhtest::LogCapture log;
        Texts got;
        const auto failure = vhtest::CatchAssertion([&] {
            ItemNameBuild(base, 3, 2, 0, 0xFE, 0, 0, 0, 1, code, &got.name, &got.single, &got.description);
        });
        ASSERT_FALSE(failure) << failure->expression;
        EXPECT_EQ(got.single, std::wstring(TextEncodeId(0)));
        EXPECT_EQ(got.name, expected.name);
        EXPECT_EQ(got.description, expected.description);
        EXPECT_EQ(log.Count(LOG_WARNING, L"Item name"), 1u);
    }
}

// A group that writes no line leaves its conditions for the first line of a
// later group; a coloured line keeps them after it.
TEST_F(ItemNameTest, ConditionsWaitForTheNextLine) {
    const std::wstring base = TextEncodeId(30000);
    const Texts got = Build(base, 2, 0xFE,
                            {ItemnameWord(3, 0, true), ItemnameWord(4, 0, true), ItemnameWord(528, MidLo(0, 4), true)});
    TextWordArray expected;
    TextBufferEncode(&expected, 2436, {{TEXT_PARAM_CODED1, TextEncodeId(2372)}, {1u, 4u}});
    const wchar_t* conditions = TextAppendId(TextAppendId(TextEncodeId(2477), 2475), 2480);
    TextBufferAppend(&expected, 2472, {{TEXT_PARAM_CODED1, conditions}});
    EXPECT_EQ(Words(got.description), Words(std::wstring(expected.Ptr())));
}

// The item client caches the texts built with name flags 255 when the
// detail arrives, and rebuilds them when the price changes.
TEST_F(ItemNameTest, ItemClientCachesTheBuiltTexts) {
    MakeItem(4, 2, 0x1);
    const std::wstring base = TextEncodeId(30001);
    const uint32_t code[] = {ItemnameWord(527, MidLo(9, 0), true)};
    ASSERT_TRUE(ItemCliItemSetDetail(4, 0, 3, base.c_str(), 1, code));
    const CItem* item = ItemCliItemFind(4);
    std::wstring name, single, description;
    ItemNameBuild(base.c_str(), 3, 2, 0, 255, 0x1, 0, 0, (uint32_t)item->m_code.size(),
                  item->m_code.data(), &name, &single, &description);
    EXPECT_EQ(item->m_name, name);
    EXPECT_EQ(item->m_nameSingle, single);
    EXPECT_EQ(item->m_description, description);
    EXPECT_NE(item->m_name, item->m_nameSingle);
    const std::wstring before = item->m_description;

    ASSERT_TRUE(ItemCliItemSetPrice(4, 2500));
    ItemNameBuild(base.c_str(), 3, 2, 0, 255, 0x1, 0, 2500, (uint32_t)item->m_code.size(),
                  item->m_code.data(), &name, &single, &description);
    EXPECT_EQ(item->m_name, name);
    EXPECT_EQ(item->m_description, description);
    EXPECT_NE(item->m_description, before);  // the price line
}

}  // namespace
