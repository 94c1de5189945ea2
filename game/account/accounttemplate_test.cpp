// Build-template codes against the known answers of tools/refs/templatecode.py
// (an encoder and decoder written apart from the client), the edge cases of
// the layout, and outside codes that must never assert.
#include <cstring>
#include <random>
#include <string>

#include "base/services/bitio.h"
#include "game/account/accountcli.h"
#include "game/const/constchar.h"
#include "game/const/constskill.h"
#include "testsupport/vh_test.h"

namespace {

struct TemplateVector {
    uint32_t kind;
    uint32_t words[50];
    const char* code;
};

#include "accounttemplate_vectors.inc"

std::wstring Wide(const char* text) {
    return std::wstring(text, text + strlen(text));
}

// A code's bits from its text.
struct Bits {
    explicit Bits(const std::string& text) {
        AccountTemplateTextToBits(&bytes, text.c_str());
        reader.InitArray(bytes);
    }
    TArray<uint8_t> bytes;
    CBitReader reader;
};

// A code from fields written in order: {bits, value} pairs.
std::string Code(std::initializer_list<std::pair<unsigned, unsigned>> fields) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    for (const auto& f : fields)
        writer.Write(f.first, f.second);
    writer.Flush();
    std::string text;
    AccountTemplateBitsToText(&text, bytes.Ptr(), bytes.Count());
    return text;
}

uint32_t Decode(const std::string& text) {
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    Bits bits(text);
    return AccountTemplateDecode(&bits.reader, &skill, &equip);
}

AccountTemplateDataSkill EmptySkill() {
    AccountTemplateDataSkill data = {};
    data.profPrimary = 1;
    return data;
}

// A player skill (use class 1) of a profession.
uint32_t PlayerSkillOf(uint32_t profession) {
    for (uint32_t id = 1; id < CONST_SKILLS; ++id) {
        const SkillData* row = ConstSkillGet(id);
        if (row->useClass == 1 && row->profession == profession)
            return id;
    }
    return 0;
}

TEST(AccountTemplateCode, EmptySkillTemplateIs94Bits) {
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    AccountTemplateWriteSkill(&writer, EmptySkill());
    writer.Flush();
    EXPECT_EQ(12u, bytes.Count());  // 94 bits
    std::wstring code;
    AccountTemplateEncodeSkill(EmptySkill(), &code);
    EXPECT_EQ(16u, code.size());
    EXPECT_EQ(Wide(ENCODED[0].code), code);  // the Python encoder's
    // The 94th bit is the last one written: a code of 94 bits ends in the
    // twelfth byte, with two zero bits above.
    EXPECT_EQ(0, bytes[11] >> 6);
}

TEST(AccountTemplateCode, SkillIdOf12BitsSetsWidthCode4) {
    AccountTemplateDataSkill data = EmptySkill();
    data.skill[3] = 3000;
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    AccountTemplateWriteSkill(&writer, data);
    writer.Flush();
    CBitReader reader;
    reader.InitArray(bytes);
    reader.Read(8 + 2 + 4 + 4 + 4 + 4);  // header, professions, count, attribute width
    EXPECT_EQ(4u, reader.Read(4));
    for (unsigned i = 0; i < 8; ++i)
        EXPECT_EQ(i == 3 ? 3000u : 0u, reader.Read(12)) << i;
    EXPECT_FALSE(reader.m_overrun);
    EXPECT_EQ((94u + 32 + 7) / 8, bytes.Count());
}

TEST(AccountTemplateCode, MatchesTheIndependentEncoder) {
    for (const TemplateVector& v : ENCODED) {
        std::wstring code;
        if (v.kind == 0) {
            AccountTemplateDataSkill data;
            memcpy(&data, v.words, sizeof(data));
            AccountTemplateEncodeSkill(data, &code);
        } else {
            AccountTemplateDataEquip data;
            memcpy(&data, v.words, sizeof(data));
            AccountTemplateEncodeEquip(data, &code);
        }
        ASSERT_EQ(Wide(v.code), code) << v.code;
        // And back: the record exactly, through the generic and the single
        // kind decoders.
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
        uint32_t error = 99;
        if (v.kind == 0) {
            ASSERT_TRUE(AccountTemplateDecodeSkillText(code.c_str(), &skill, &error)) << v.code;
            EXPECT_EQ(3u, error);
            EXPECT_EQ(0, memcmp(&skill, v.words, sizeof(skill))) << v.code;
        } else {
            ASSERT_TRUE(AccountTemplateDecodeEquipText(code.c_str(), &equip, &error)) << v.code;
            EXPECT_EQ(0, memcmp(&equip, v.words, sizeof(equip))) << v.code;
        }
        EXPECT_EQ(v.kind, AccountCliTemplateDecode(code.c_str(), &skill, &equip)) << v.code;
    }
}

TEST(AccountTemplateCode, ChangedCodesDecodeAsTheIndependentDecoderSays) {
    for (const TemplateVector& v : DECODED) {
        AccountTemplateDataSkill skill;
        AccountTemplateDataEquip equip;
        const uint32_t kind = AccountCliTemplateDecode(Wide(v.code).c_str(), &skill, &equip);
        ASSERT_EQ(v.kind, kind) << v.code;
        if (kind == 0) {
            EXPECT_EQ(0, memcmp(&skill, v.words, sizeof(skill))) << v.code;
        } else if (kind == 1) {
            EXPECT_EQ(0, memcmp(&equip, v.words, sizeof(equip))) << v.code;
        }
    }
}

TEST(AccountTemplateCode, InvalidForms) {
    const uint32_t warrior = 1;
    const uint32_t skill = PlayerSkillOf(warrior);
    const uint32_t third = PlayerSkillOf(3);
    ASSERT_TRUE(skill && third);
    // The primary attribute of profession 2 (23) and another of its
    // attributes (22).
    ASSERT_EQ(2u, ConstAttribGetProfession(23));
    ASSERT_EQ(1u, ConstAttribGetFlag(23));
    ASSERT_EQ(2u, ConstAttribGetProfession(22));
    ASSERT_EQ(0u, ConstAttribGetFlag(22));
    // Header, d = 0, primary 1, secondary 2, one attribute of 6 bits.
    auto skillCode = [&](unsigned version, unsigned attrib, unsigned skillId) {
        return Code({{4, 14}, {4, version}, {2, 0}, {4, 1}, {4, 2}, {4, 1}, {4, 2},
                     {6, attrib}, {4, 5}, {4, 4}, {12, skillId}, {12, 0}, {12, 0},
                     {12, 0}, {12, 0}, {12, 0}, {12, 0}, {12, 0}});
    };
    struct Case {
        const char* what;
        std::string code;
        uint32_t kind;
    } cases[] = {
        {"secondary attribute", skillCode(0, 22, skill), 0},
        {"version 1", skillCode(1, 22, skill), 2},
        {"primary attribute of the secondary", skillCode(0, 23, skill), 2},
        {"skill of a third profession", skillCode(0, 22, third), 2},
        {"equipment", Code({{4, 15}, {4, 0}, {4, 9}, {4, 9}, {3, 1}, {3, 2}, {9, 17},
                            {2, 1}, {4, 5}, {9, 300}}), 1},
        {"equipment colour 1", Code({{4, 15}, {4, 0}, {4, 9}, {4, 9}, {3, 1}, {3, 2},
                                     {9, 17}, {2, 1}, {4, 1}, {9, 300}}), 2},
        {"equipment colour 14", Code({{4, 15}, {4, 0}, {4, 9}, {4, 9}, {3, 1}, {3, 2},
                                      {9, 17}, {2, 1}, {4, 14}, {9, 300}}), 2},
        {"equipment item 340", Code({{4, 15}, {4, 0}, {4, 9}, {4, 9}, {3, 1}, {3, 2},
                                     {9, 340}, {2, 0}, {4, 0}}), 2},
        {"equipment upgrade 390", Code({{4, 15}, {4, 0}, {4, 9}, {4, 9}, {3, 1}, {3, 2},
                                        {9, 1}, {2, 1}, {4, 0}, {9, 390}}), 2},
        {"equipment version 1", Code({{4, 15}, {4, 1}, {4, 9}, {4, 9}, {3, 0}}), 2},
        {"primary 0", Code({{4, 14}, {4, 0}, {2, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 0},
                            {32, 0}, {32, 0}}), 2},
        {"attribute count 12", Code({{4, 14}, {4, 0}, {2, 0}, {4, 1}, {4, 0}, {4, 12},
                                     {4, 0}}), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.kind, Decode(c.code)) << c.what;
}

TEST(AccountTemplateCode, CodeThatEndsEarlyIsInvalidThroughTheOverrun) {
    std::wstring code;
    AccountTemplateEncodeSkill(EmptySkill(), &code);
    // 14 characters carry 84 bits, 11 bytes: short of the 94 bits. Every
    // value read is zero and in range; only the overrun tells. (15
    // characters still fill 12 bytes.)
    const std::string cut(code.begin(), code.end() - 2);
    AccountTemplateDataSkill data;
    Bits bits(cut);
    EXPECT_FALSE(AccountTemplateDecodeSkill(&data, &bits.reader));
    EXPECT_NE(0u, bits.reader.m_overrun);
    EXPECT_EQ(1u, data.profPrimary);
    uint32_t error = 3;
    EXPECT_FALSE(AccountTemplateDecodeSkillText(std::wstring(code.begin(), code.end() - 2).c_str(),
                                                &data, &error));
    EXPECT_EQ(0u, error);
}

TEST(AccountTemplateCode, TextStopsAtTheFirstCharacterOutsideTheAlphabet) {
    std::wstring code;
    AccountTemplateEncodeSkill(EmptySkill(), &code);
    const std::string text(code.begin(), code.end());
    for (const char* tail : {" AAAA", "=", "\n//", "-x"}) {
        TArray<uint8_t> whole, cut;
        AccountTemplateTextToBits(&whole, text.c_str());
        AccountTemplateTextToBits(&cut, (text + tail).c_str());
        ASSERT_EQ(whole.Count(), cut.Count()) << tail;
        EXPECT_EQ(0, memcmp(whole.Ptr(), cut.Ptr(), whole.Count())) << tail;
    }
    // A space in the middle: only the first 8 characters count, too few.
    const std::string broken = text.substr(0, 8) + " " + text.substr(8);
    EXPECT_EQ(2u, Decode(broken));
    EXPECT_EQ(0u, Decode(text + " trailing words"));
    // Sizes: 6 bits per character up, 8 bits per byte down.
    TArray<uint8_t> bytes;
    AccountTemplateTextToBits(&bytes, "ABCDE");
    EXPECT_EQ(4u, bytes.Count());
    std::string back;
    AccountTemplateBitsToText(&back, bytes.Ptr(), bytes.Count());
    EXPECT_EQ(6u, back.size());
}

// The code of a skill template is the text of the layout the bit writer
// writes, up to the largest layout (eleven attributes and eight skills of
// the widest ids).
TEST(AccountTemplateCode, SkillCodesAreTheWrittenLayoutUpToTheLargest) {
    AccountTemplateDataSkill largest = {};
    largest.profPrimary = CHAR_PROFESSIONS - 1;
    largest.profSecondary = CHAR_PROFESSIONS - 1;
    largest.attribCount = ACCOUNT_TEMPLATE_ATTRIBS - 1;
    for (uint32_t i = 0; i < largest.attribCount; ++i)
        largest.attrib[i] = CHAR_ATTRIBS - 1, largest.attribValue[i] = 12;
    for (uint32_t& skill : largest.skill)
        skill = CONST_SKILLS - 1;
    AccountTemplateDataSkill some = EmptySkill();
    some.attribCount = 2;
    some.attrib[0] = 17, some.attribValue[0] = 9;
    some.attrib[1] = 3, some.attribValue[1] = 1;
    some.skill[2] = PlayerSkillOf(1);
    for (const AccountTemplateDataSkill& data : {EmptySkill(), some, largest}) {
        TArray<uint8_t> bytes;
        CBitWriter writer;
        writer.Init(&bytes);
        AccountTemplateWriteSkill(&writer, data);
        writer.Flush();
        std::string text;
        AccountTemplateBitsToText(&text, bytes.Ptr(), bytes.Count());
        std::wstring code;
        AccountTemplateEncodeSkill(data, &code);
        EXPECT_EQ(Wide(text.c_str()), code) << data.attribCount;
    }
}

// Codes decode alike however long the zero characters after them run: on
// both sides of the length the text decoder keeps on the stack (170
// characters fill 128 bytes) and far beyond it.
TEST(AccountTemplateCode, LongCodesDecodeAsTheirStart) {
    AccountTemplateDataSkill skill = EmptySkill();
    skill.skill[0] = PlayerSkillOf(1);
    std::wstring code;
    AccountTemplateEncodeSkill(skill, &code);
    const size_t length = code.size();
    for (size_t total : {length, (size_t)169, (size_t)170, (size_t)171, (size_t)172, (size_t)5000}) {
        const std::wstring padded = code + std::wstring(total - length, L'A');
        AccountTemplateDataSkill data;
        uint32_t error = 3;
        EXPECT_TRUE(AccountTemplateDecodeSkillText(padded.c_str(), &data, &error)) << total;
        EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_NONE, error) << total;
        EXPECT_EQ(0, memcmp(&data, &skill, sizeof data)) << total;
        // The same text cut one character short of its template still ends
        // early at any length of what follows a break in the alphabet.
        const std::wstring broken = code.substr(0, length - 2) + L" " + std::wstring(total - length, L'A');
        EXPECT_FALSE(AccountTemplateDecodeSkillText(broken.c_str(), &data, &error)) << total;
        EXPECT_EQ(ACCOUNT_TEMPLATE_ERROR_CODE, error) << total;
    }
}

TEST(AccountTemplateCode, LegacyHeaders) {
    // h = 1: an equipment body at once.
    const std::string equip = Code({{4, 1}, {4, 9}, {4, 9}, {3, 1}, {3, 4}, {9, 10}, {2, 0},
                                    {4, 3}});
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip data;
    Bits a(equip);
    EXPECT_EQ(1u, AccountTemplateDecode(&a.reader, &skill, &data));
    EXPECT_EQ(1u, data.itemCount);
    EXPECT_EQ(4u, data.item[0].slot);
    EXPECT_EQ(10u, data.item[0].pvpItem);
    EXPECT_EQ(3u, data.item[0].color);
    // Other h: 4 more bits skipped, then a skill body.
    const std::string legacySkill = Code({{4, 7}, {4, 9}, {2, 0}, {4, 1}, {4, 0}, {4, 0},
                                          {4, 0}, {4, 0}, {32, 0}, {32, 0}});
    Bits b(legacySkill);
    EXPECT_EQ(0u, AccountTemplateDecode(&b.reader, &skill, &data));
    EXPECT_EQ(1u, skill.profPrimary);
    // The single-kind decoders: the skill decoder takes h = 1 as a legacy
    // skill, the equipment decoder takes any other h as a legacy equipment
    // body; 14 and 15 each refuse the other kind.
    Bits c(legacySkill);
    EXPECT_TRUE(AccountTemplateDecodeSkill(&skill, &c.reader));
    Bits d(equip);
    EXPECT_TRUE(AccountTemplateDecodeEquip(&data, &d.reader));
    std::wstring skillCode;
    AccountTemplateEncodeSkill(EmptySkill(), &skillCode);
    uint32_t error = 3;
    EXPECT_FALSE(AccountTemplateDecodeEquipText(skillCode.c_str(), &data, &error));
    EXPECT_EQ(0u, error);
    const std::string skillWithH1 = Code({{4, 1}, {4, 0}, {2, 0}, {4, 1}, {4, 0}, {4, 0},
                                          {4, 0}, {4, 0}, {32, 0}, {32, 0}});
    Bits e(skillWithH1);
    EXPECT_TRUE(AccountTemplateDecodeSkill(&skill, &e.reader));
}

TEST(AccountTemplateCode, DropUnusedSecondary) {
    const uint32_t skill2 = PlayerSkillOf(2);
    struct Case {
        const char* what;
        uint32_t attrib;  // 51: none
        uint32_t skill;
        uint32_t secondary;
    } cases[] = {
        {"unused", 51, 0, 0},
        {"attribute of the secondary", 22, 0, 2},
        {"skill of the secondary", 51, skill2, 2},
        {"attribute id out of range", 60, 0, 0},
    };
    for (const Case& c : cases) {
        AccountTemplateDataSkill data = EmptySkill();
        data.profSecondary = 2;
        if (c.attrib != 51) {
            data.attribCount = 1;
            data.attrib[0] = c.attrib;
        }
        data.skill[7] = c.skill;
        EXPECT_EQ(c.secondary != 0, AccountCliTemplateUsesSecondary(data)) << c.what;
        AccountTemplateDropUnusedSecondary(&data);
        EXPECT_EQ(c.secondary, data.profSecondary) << c.what;
    }
}

TEST(AccountTemplateCode, RandomAndFlippedCodesNeverAssert) {
    std::mt19937 rng(1191);
    AccountTemplateDataSkill skill;
    AccountTemplateDataEquip equip;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        if (i % 2) {
            const TemplateVector& v = ENCODED[rng() % (sizeof(ENCODED) / sizeof(ENCODED[0]))];
            text = v.code;
            for (unsigned n = rng() % 3 + 1; n-- > 0;)
                text[rng() % text.size()] = alphabet[rng() % 64];
            if (rng() % 4 == 0)
                text.resize(rng() % text.size());
        } else {
            for (unsigned n = rng() % 120; n-- > 0;)
                text.push_back(alphabet[rng() % 64]);
        }
        const uint32_t kind = AccountCliTemplateDecode(Wide(text.c_str()).c_str(), &skill, &equip);
        ASSERT_LE(kind, 2u);
        // A valid result encodes again (the writers assert on anything out
        // of range).
        std::wstring again;
        if (kind == 0)
            AccountTemplateEncodeSkill(skill, &again);
        else if (kind == 1)
            AccountTemplateEncodeEquip(equip, &again);
    }
}

}  // namespace
