// Build-template codes: the bit layouts of skill and equipment templates and
// their Base64 text form. Every decoder reads outside input: values are
// range-checked before any table sees them, and the reader's overrun flag
// catches a code that ends early.
#include <cstring>

#include "base/os/oserr.h"
#include "base/services/bitio.h"
#include "game/account/accountcli.h"
#include "game/char/chardata.h"
#include "game/const/constchar.h"
#include "game/const/constitem.h"
#include "game/const/constskill.h"

namespace {

// The order is that of Base64, but bits are packed low end first and no padding is written, so a
// general Base64 decoder gives other bytes. AlphabetIndex is the inverse of this table and must
// change with it.
const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The first four bits of a code name its kind. Current kinds are followed by a four-bit version;
// codes with another header are read as an older form.
constexpr unsigned KIND_SKILL = 14;
constexpr unsigned KIND_EQUIP = 15;
// Tells the older equipment form from the older skill form in AccountTemplateDecode, where the
// caller has not said which kind it expects.
constexpr unsigned KIND_LEGACY_EQUIP = 1;
constexpr unsigned VERSION = 0;
// The rank field is four bits wide and could carry up to 15, so the limit has to be checked.
constexpr uint32_t MAX_RANK = 12;
constexpr uint32_t MAX_COLOR = 13;
// A colour the decoder refuses although it lies within MAX_COLOR.
constexpr uint32_t COLOR_NEVER = 1;
constexpr uint32_t SKILL_USE_CLASS_PLAYER = 1;

// The index of a character in the alphabet, or -1.
int AlphabetIndex(unsigned c) {
    // A negative char turns into a huge unsigned value and falls through to -1. So does the string
    // terminator, which therefore ends a code.
    if (c >= 'A' && c <= 'Z')
        return (int)(c - 'A');
    if (c >= 'a' && c <= 'z')
        return (int)(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return (int)(c - '0' + 52);
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// The bits needed to hold a value: 0 gives 0, 1 gives 1, 5 gives 3 and 255 gives 8.
unsigned BitLength(uint32_t value) {
    unsigned bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

uint32_t Max(uint32_t a, uint32_t b) {
    return a > b ? a : b;
}

// The characters of a code up to the first outside the alphabet (at most
// limit).
template <class Char>
unsigned AccountCodeLength(const Char* text, unsigned limit) {
    unsigned chars = 0;
    // The limit is tested first, so text without a terminator is never read beyond it.
    while (chars < limit && AlphabetIndex((unsigned)text[chars]) >= 0)
        ++chars;
    return chars;
}

// The bytes that chars characters of a code make.
unsigned AccountCodeBytes(unsigned chars) {
    // Rounds up to whole bytes: 3 characters are 18 bits and take 3 bytes, 4 are 24 bits and also
    // take 3. The product is 64-bit because chars * 6 could overflow 32 bits.
    return (unsigned)(((uint64_t)chars * 6 + 7) / 8);
}

// Packs the characters' 6-bit values, low bits first, into
// AccountCodeBytes(chars) bytes (the last one partial when bits remain), as
// a bit writer would.
template <class Char>
void AccountPackCode(const Char* text, unsigned chars, uint8_t* out) {
    uint32_t rack = 0;
    unsigned bits = 0;
    for (unsigned i = 0; i < chars; ++i) {
        rack |= (uint32_t)AlphabetIndex((unsigned)text[i]) << bits;
        bits += 6;
        // One test is enough, since at most 7 bits wait here and 6 are added. For "BC" the values
        // 1 and 2 make 1 + (2 << 6) = 129; that byte goes out and the 4 bits left become a final
        // byte of 0.
        if (bits >= 8) {
            *out++ = (uint8_t)rack;
            rack >>= 8;
            bits -= 8;
        }
    }
    if (bits)
        *out = (uint8_t)rack;
}

template <class Char>
void TextToBits(TArray<uint8_t>* bytesOut, const Char* text, unsigned limit) {
    // The length is settled first and used for both the buffer and the packing, because
    // AccountPackCode checks neither the characters nor the room in its output.
    const unsigned chars = AccountCodeLength(text, limit);
    bytesOut->SetCount(0, AccountCodeBytes(chars));
    AccountPackCode(text, chars, bytesOut->Ptr());
}

// The text of count bytes: 6 bits a character, low bits first, the missing
// high bits of the last character zero (as a bit reader reads them).
template <class Str>
void AccountBitsToCode(Str* textOut, const uint8_t* bytes, unsigned count) {
    // Rounds up to whole characters: 2 bytes are 16 bits and make 3 characters. Turning those back
    // gives 3 bytes, so a round trip can add a trailing zero byte.
    const unsigned groups = (count * 8 + 5) / 6;
    textOut->resize(groups);
    uint32_t rack = 0;
    unsigned bits = 0, at = 0;
    for (unsigned g = 0; g < groups; ++g) {
        // One byte always refills enough, as fewer than 6 bits plus 8 cover a character. Once the
        // bytes run out, the rack's upper bits are already zero.
        if (bits < 6 && at < count) {
            rack |= (uint32_t)bytes[at++] << bits;
            bits += 8;
        }
        (*textOut)[g] = (typename Str::value_type)ALPHABET[rack & 63];
        rack >>= 6;
        // The last character may use fewer than 6 real bits; the count then stops at 0 instead of
        // wrapping.
        bits = bits >= 6 ? bits - 6 : 0;
    }
}

// Whether a skill (below CONST_SKILLS) is a player's skill of one of the
// template's professions or of none.
bool SkillFitsProfessions(uint32_t skill, uint32_t primary, uint32_t secondary) {
    const SkillData* row = ConstSkillGet(skill);
    if (row->useClass != SKILL_USE_CLASS_PLAYER)
        return false;
    // A skill without a profession fits every template. That test also covers a secondary of 0,
    // which matches no further skills.
    return !row->profession || row->profession == primary || row->profession == secondary;
}

// Expects the reader just behind the header bits. A bad value sets valid to false but reading goes
// on, so on failure data holds what the code said, not zeros.
bool DecodeSkillBody(AccountTemplateDataSkill* data, CBitReader* reader) {
    memset(data, 0, sizeof(*data));
    bool valid = true;
    // The two-bit code selects a width of 4, 6, 8 or 10 bits for both professions.
    const unsigned profBits = 4 + 2 * reader->Read(2);
    data->profPrimary = reader->Read(profBits);
    data->profSecondary = reader->Read(profBits);
    // A primary profession is required, while a secondary of 0 means there is none.
    if (data->profPrimary < 1 || data->profPrimary >= CHAR_PROFESSIONS ||
        data->profSecondary >= CHAR_PROFESSIONS)
        valid = false;

    const uint32_t count = reader->Read(4);
    const unsigned attribBits = reader->Read(4) + 4;
    // A count equal to the array size is already refused, matching the writer's assertion. The
    // clamp below keeps the loop inside the arrays even for a refused count.
    if (count >= ACCOUNT_TEMPLATE_ATTRIBS)
        valid = false;
    data->attribCount = count < ACCOUNT_TEMPLATE_ATTRIBS ? count : ACCOUNT_TEMPLATE_ATTRIBS;
    for (uint32_t i = 0; i < data->attribCount; ++i) {
        const uint32_t id = reader->Read(attribBits);
        const uint32_t rank = reader->Read(4);
        data->attrib[i] = id;
        data->attribValue[i] = rank;
        // With something already wrong the tables are left alone, but both fields have been read,
        // so the reader stays in step with the layout.
        if (!valid)
            continue;
        // Must come before the lookups below, which index tables by id.
        if (rank > MAX_RANK || id >= CHAR_ATTRIBS) {
            valid = false;
            continue;
        }
        const uint32_t owner = ConstAttribGetProfession(id);
        // The attribute has to belong to one of the two professions. If bit 0 of its flags is set,
        // it has to belong to the primary: an attribute of the secondary with that flag makes the
        // template invalid.
        if (owner == CHAR_ATTRIB_UNOWNED ||
            (owner != data->profPrimary && owner != data->profSecondary))
            valid = false;
        else if ((ConstAttribGetFlag(id) & 1) && owner != data->profPrimary)
            valid = false;
    }

    const unsigned skillBits = reader->Read(4) + 8;
    for (uint32_t i = 0; i < ACCOUNT_TEMPLATE_SKILLS; ++i) {
        const uint32_t skill = reader->Read(skillBits);
        data->skill[i] = skill;
        // A 0 is an empty slot and is accepted without a lookup.
        if (!skill)
            continue;
        // The order matters: SkillFitsProfessions uses the id as a table index, so the range test
        // has to fail first.
        if (skill >= CONST_SKILLS ||
            !SkillFitsProfessions(skill, data->profPrimary, data->profSecondary))
            valid = false;
    }
    // The overrun flag is looked at once, at the end. Values read after the code ran out may look
    // fine, but the flag still turns the result to false.
    return valid && !reader->m_overrun;
}

bool DecodeEquipBody(AccountTemplateDataEquip* data, CBitReader* reader) {
    memset(data, 0, sizeof(*data));
    bool valid = true;
    // The code carries its own field widths, from 0 to 15 bits, so decoding does not rely on the
    // width this build would write.
    const unsigned indexBits = reader->Read(4);
    const unsigned upgradeBits = reader->Read(4);
    // Three bits hold at most 7, the size of the item array, and the two-bit upgrade count at most
    // 3, the size of the upgrade array. Neither loop needs a clamp as the attributes do; a smaller
    // array would.
    data->itemCount = reader->Read(3);
    for (uint32_t i = 0; i < data->itemCount; ++i) {
        AccountTemplateItem& item = data->item[i];
        item.slot = reader->Read(3);
        item.pvpItem = reader->Read(indexBits);
        item.upgradeCount = reader->Read(2);
        item.color = reader->Read(4);
        for (uint32_t u = 0; u < item.upgradeCount; ++u) {
            item.upgrade[u] = reader->Read(upgradeBits);
            if (item.upgrade[u] >= ITEM_PVP_UNLOCK_COUNT)
                valid = false;
        }
        if (item.pvpItem >= ITEM_PVP_ITEM_COUNT || item.slot > 8 || item.color > MAX_COLOR ||
            item.color == COLOR_NEVER)
            valid = false;
    }
    return valid && !reader->m_overrun;
}

// Codes of up to this many bytes decode from the stack.
constexpr unsigned ACCOUNT_CODE_LOCAL_BYTES = 128;

// Points reader at the bytes of a code: in local when they fit, else in
// bytes.
void DecodeText(const wchar_t* code, CBitReader* reader, TArray<uint8_t>* bytes,
                uint8_t (&local)[ACCOUNT_CODE_LOCAL_BYTES]) {
    // Decoding stops at the first character outside the alphabet, so a trailing space or line end
    // is ignored.
    const unsigned chars = AccountCodeLength(code, (unsigned)wcslen(code));
    const unsigned count = AccountCodeBytes(chars);
    uint8_t* out = local;
    // 170 characters make 128 bytes and still fit in local; 171 make 129 and go to the array. Both
    // buffers belong to the caller and must outlive the reader.
    if (count > ACCOUNT_CODE_LOCAL_BYTES) {
        bytes->SetCount(0, count);
        out = bytes->Ptr();
    }
    AccountPackCode(code, chars, out);
    reader->Init(out, count);
}

void Encode(const TArray<uint8_t>& bytes, std::wstring* code) {
    AccountBitsToCode(code, bytes.Ptr(), bytes.Count());
}

}  // namespace

void AccountTemplateTextToBits(TArray<uint8_t>* bytesOut, const char* text) {
    ASSERT(bytesOut && text);
    TextToBits(bytesOut, text, (unsigned)strlen(text));
}

// The text needs no terminator, as chars bounds the reading. Null is accepted when chars is 0.
void AccountTemplateTextToBitsN(TArray<uint8_t>* bytesOut, const char* text, unsigned chars) {
    ASSERT(bytesOut && (text || !chars));
    TextToBits(bytesOut, text, chars);
}

void AccountTemplateBitsToText(std::string* textOut, const uint8_t* bytes, unsigned count) {
    ASSERT(textOut && (bytes || !count));
    AccountBitsToCode(textOut, bytes, count);
}

namespace {

// The bit layout of a skill template, to a CBitWriter or an
// AccountSkillCodeWriter.
template <class Writer>
void AccountWriteSkillBits(Writer* writer, const AccountTemplateDataSkill& data) {
    ASSERT_TEXT(data.profPrimary < CHAR_PROFESSIONS, "data.profPrimary < CHAR_PROFESSIONS");
    ASSERT_TEXT(data.profSecondary < CHAR_PROFESSIONS, "data.profSecondary < CHAR_PROFESSIONS");
    ASSERT_TEXT(data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS,
                "data.attribCount < arrsize(data.attrib)");
    ASSERT_TEXT(data.attribCount < 16, "data.attribCount < 16");
    writer->Write(4, KIND_SKILL);
    writer->Write(4, VERSION);

    // The larger profession sets the width of both fields. Lengths up to 4 give code 0 (4 bits), 5
    // and 6 give 1 (6 bits), 7 and 8 give 2 (8 bits). The decoder undoes this with 4 + 2 * code.
    const unsigned profLength = BitLength(Max(Max(data.profPrimary, data.profSecondary), 1));
    const unsigned profCode = profLength < 5 ? 0 : (profLength - 3) / 2;
    ASSERT_TEXT(profCode < 4, "bitCountEncoding < 4");
    writer->Write(2, profCode);
    writer->Write(4 + 2 * profCode, data.profPrimary);
    writer->Write(4 + 2 * profCode, data.profSecondary);

    writer->Write(4, data.attribCount);
    // Starting at 1 gives a defined width even with no attributes.
    uint32_t largest = 1;
    for (uint32_t i = 0; i < data.attribCount; ++i)
        largest = Max(largest, data.attrib[i]);
    const unsigned attribLength = BitLength(largest);
    // The stored code is the width less 4. A largest id of 40 needs 6 bits, so 2 is written and
    // each id takes 6 bits; small ids still take 4.
    const unsigned attribCode = attribLength >= 5 ? attribLength - 4 : 0;
    ASSERT_TEXT(attribCode < 16, "bitCountEncoding < 16");
    writer->Write(4, attribCode);
    for (uint32_t i = 0; i < data.attribCount; ++i) {
        ASSERT_TEXT(data.attrib[i] < CHAR_ATTRIBS, "data.attrib[index] < CHAR_ATTRIBS");
        ASSERT_TEXT(data.attribValue[i] <= MAX_RANK, "data.attribValue[index] <= 12");
        writer->Write(attribCode + 4, data.attrib[i]);
        writer->Write(4, data.attribValue[i]);
    }

    largest = 1;
    for (uint32_t i = 0; i < ACCOUNT_TEMPLATE_SKILLS; ++i)
        largest = Max(largest, data.skill[i]);
    const unsigned skillLength = BitLength(largest);
    // As for attributes, but with a minimum of 8 bits: a largest skill of 1000 needs 10 bits, so
    // the code is 2.
    const unsigned skillCode = skillLength >= 9 ? skillLength - 8 : 0;
    ASSERT_TEXT(skillCode < 16, "bitCountEncoding < 16");
    writer->Write(4, skillCode);
    // No count is stored. Every slot is written, empty ones as 0, which keeps each skill in its
    // place on the bar.
    for (uint32_t i = 0; i < ACCOUNT_TEMPLATE_SKILLS; ++i) {
        ASSERT_TEXT(data.skill[i] < CONST_SKILLS, "data.skill[index] < SKILLS");
        writer->Write(skillCode + 8, data.skill[i]);
    }
}

// Writes as a CBitWriter does (low bits first, a partial last byte on
// Flush) into a buffer twice the largest skill layout (about 240 bits),
// so that encoding a skill code allocates nothing.
struct AccountSkillCodeWriter {
    // Left uninitialised; just the first count bytes mean anything.
    uint8_t bytes[64];
    unsigned count = 0;
    uint64_t rack = 0;
    unsigned rackBits = 0;

    void Write(unsigned bitCount, unsigned value) {
        // Fewer than 8 bits are left over from the previous call, so a full 32-bit value fits in
        // the 64-bit rack.
        ASSERT(bitCount <= 32 && rackBits + bitCount <= 64);
        // Extra high bits would spill into the next field. The width is tested first because
        // shifting a 32-bit value by 32 is undefined.
        ASSERT(bitCount >= 32 || !(value >> bitCount));
        rack |= (uint64_t)value << rackBits;
        // Sends out whole bytes, lowest first, and keeps the rest. The header shows it: 14 in four
        // bits and 0 in four bits leave as one byte of value 14.
        for (rackBits += bitCount; rackBits >= 8; rackBits -= 8, rack >>= 8) {
            ASSERT(count < sizeof bytes);
            bytes[count++] = (uint8_t)rack;
        }
    }
    // Needed before bytes is read, or the last few bits are missing. It does nothing when the bits
    // ended on a byte boundary or on a second call.
    void Flush() {
        if (!rackBits)
            return;
        ASSERT(count < sizeof bytes);
        bytes[count++] = (uint8_t)rack;
        rack = 0;
        rackBits = 0;
    }
};

}  // namespace

// Shares its layout with AccountTemplateEncodeSkill through the template, so a layout change
// reaches both. The caller has to flush the writer.
void AccountTemplateWriteSkill(CBitWriter* writer, const AccountTemplateDataSkill& data) {
    AccountWriteSkillBits(writer, data);
}

void AccountTemplateWriteEquip(CBitWriter* writer, const AccountTemplateDataEquip& data) {
    // The widths follow from the table sizes and not from the items, unlike a skill code's. They
    // are written into the code, in four bits each, hence the assertions below 16.
    const unsigned indexBits = BitLength(ITEM_PVP_ITEM_COUNT + 1);
    const unsigned upgradeBits = BitLength(ITEM_PVP_UNLOCK_COUNT + 1);
    ASSERT_TEXT(indexBits < 16, "bitCountPvpItemIndex < 16");
    ASSERT_TEXT(upgradeBits < 16, "bitCountUnlockId < 16");
    ASSERT_TEXT(data.itemCount <= ACCOUNT_TEMPLATE_ITEMS, "data.itemCount <= 7");
    writer->Write(4, KIND_EQUIP);
    writer->Write(4, VERSION);
    writer->Write(4, indexBits);
    writer->Write(4, upgradeBits);
    writer->Write(3, data.itemCount);
    for (uint32_t i = 0; i < data.itemCount; ++i) {
        const AccountTemplateItem& item = data.item[i];
        ASSERT_TEXT(item.slot < 8, "item.slot < 8");
        ASSERT_TEXT(item.pvpItem < ITEM_PVP_ITEM_COUNT, "item.pvpItem < ITEM_PVP_ITEM_COUNT");
        ASSERT_TEXT(item.upgradeCount <= ACCOUNT_TEMPLATE_UPGRADES, "item.upgradeCount <= 3");
        ASSERT_TEXT(item.color <= MAX_COLOR, "item.color <= 13");
        writer->Write(3, item.slot);
        writer->Write(indexBits, item.pvpItem);
        writer->Write(2, item.upgradeCount);
        writer->Write(4, item.color);
        // Writes just the upgrades in use; the decoder finds their number in the two bits written
        // before.
        for (uint32_t u = 0; u < item.upgradeCount; ++u) {
            ASSERT_TEXT(item.upgrade[u] < ITEM_PVP_UNLOCK_COUNT,
                        "item.upgrade[index] < ITEM_PVP_UNLOCK_COUNT");
            writer->Write(upgradeBits, item.upgrade[u]);
        }
    }
}

void AccountTemplateEncodeSkill(const AccountTemplateDataSkill& data, std::wstring* code) {
    ASSERT(code);
    AccountSkillCodeWriter writer;
    AccountWriteSkillBits(&writer, data);
    // The flush has to come first, as it can still raise writer.count.
    writer.Flush();
    AccountBitsToCode(code, writer.bytes, writer.count);
}

void AccountTemplateEncodeEquip(const AccountTemplateDataEquip& data, std::wstring* code) {
    ASSERT(code);
    TArray<uint8_t> bytes;
    CBitWriter writer;
    writer.Init(&bytes);
    AccountTemplateWriteEquip(&writer, data);
    // Moves the last partial byte into the array before Encode takes its size.
    writer.Flush();
    Encode(bytes, code);
}

bool AccountTemplateDecodeSkill(AccountTemplateDataSkill* data, CBitReader* reader) {
    ASSERT(data && reader);
    const unsigned header = reader->Read(4);
    // An equipment code is refused before its body is read, and data is zeroed so that no earlier
    // content remains.
    if (header == KIND_EQUIP) {
        memset(data, 0, sizeof(*data));
        return false;
    }
    if (header == KIND_SKILL) {
        if (reader->Read(4) != VERSION) {
            memset(data, 0, sizeof(*data));
            return false;
        }
    } else {
        // A header other than the two current kinds is taken for the older skill form. Both forms
        // thus have 8 bits before the body, but here the second four are not checked.
        reader->Read(4);  // the legacy form's leading bits
    }
    return DecodeSkillBody(data, reader);
}

bool AccountTemplateDecodeEquip(AccountTemplateDataEquip* data, CBitReader* reader) {
    ASSERT(data && reader);
    const unsigned header = reader->Read(4);
    if (header == KIND_SKILL) {
        memset(data, 0, sizeof(*data));
        return false;
    }
    // The version is read just for the current kind. An older equipment code has no version, so
    // its body starts right after the first four bits; reading four more would shift every field.
    if (header == KIND_EQUIP && reader->Read(4) != VERSION) {
        memset(data, 0, sizeof(*data));
        return false;
    }
    return DecodeEquipBody(data, reader);
}

// Finds out the kind itself and fills the matching struct, leaving the other untouched. With a
// wrong version neither is written, so the result must be checked before either is used.
uint32_t AccountTemplateDecode(CBitReader* reader, AccountTemplateDataSkill* skillData,
                               AccountTemplateDataEquip* equipData) {
    ASSERT(reader && skillData && equipData);
    const unsigned header = reader->Read(4);
    if (header == KIND_SKILL || header == KIND_EQUIP) {
        if (reader->Read(4) != VERSION)
            return ACCOUNT_TEMPLATE_DECODE_INVALID;
        if (header == KIND_SKILL)
            return DecodeSkillBody(skillData, reader) ? ACCOUNT_TEMPLATE_DECODE_SKILL
                                                      : ACCOUNT_TEMPLATE_DECODE_INVALID;
        return DecodeEquipBody(equipData, reader) ? ACCOUNT_TEMPLATE_DECODE_EQUIP
                                                  : ACCOUNT_TEMPLATE_DECODE_INVALID;
    }
    // Must be tested before the fallback below, which treats every remaining header as an older
    // skill code.
    if (header == KIND_LEGACY_EQUIP)
        return DecodeEquipBody(equipData, reader) ? ACCOUNT_TEMPLATE_DECODE_EQUIP
                                                  : ACCOUNT_TEMPLATE_DECODE_INVALID;
    reader->Read(4);  // the legacy skill form's leading bits
    return DecodeSkillBody(skillData, reader) ? ACCOUNT_TEMPLATE_DECODE_SKILL
                                              : ACCOUNT_TEMPLATE_DECODE_INVALID;
}

bool AccountTemplateDecodeSkillText(const wchar_t* code, AccountTemplateDataSkill* skillData,
                                    uint32_t* error) {
    ASSERT(code);
    ASSERT(skillData);
    ASSERT(error);
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    // The reader works on one of these two buffers, so both live until decoding has finished. The
    // array is used when the code is too long for local.
    TArray<uint8_t> bytes;
    uint8_t local[ACCOUNT_CODE_LOCAL_BYTES];
    CBitReader reader;
    DecodeText(code, &reader, &bytes, local);
    if (AccountTemplateDecodeSkill(skillData, &reader))
        return true;
    *error = ACCOUNT_TEMPLATE_ERROR_CODE;
    return false;
}

bool AccountTemplateDecodeEquipText(const wchar_t* code, AccountTemplateDataEquip* equipData,
                                    uint32_t* error) {
    ASSERT(code);
    ASSERT(equipData);
    ASSERT(error);
    *error = ACCOUNT_TEMPLATE_ERROR_NONE;
    TArray<uint8_t> bytes;
    uint8_t local[ACCOUNT_CODE_LOCAL_BYTES];
    CBitReader reader;
    // The same path as for skill text. A skill code fails here with the code error, as its header
    // is refused.
    DecodeText(code, &reader, &bytes, local);
    if (AccountTemplateDecodeEquip(equipData, &reader))
        return true;
    *error = ACCOUNT_TEMPLATE_ERROR_CODE;
    return false;
}

// Clears the secondary profession when no attribute and no skill belongs to it. The rank is not
// looked at, so an attribute listed with rank 0 still keeps the profession.
void AccountTemplateDropUnusedSecondary(AccountTemplateDataSkill* data) {
    ASSERT(data);
    if (!data->profSecondary)
        return;
    // The count comes from the caller and is limited to the array size before it is used as an
    // index.
    const uint32_t count =
        data->attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data->attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    for (uint32_t i = count; i-- > 0;) {
        // Ids out of range are passed over, as they cannot be looked up; the range test has to
        // stay in front.
        if (data->attrib[i] < CHAR_ATTRIBS &&
            ConstAttribGetProfession(data->attrib[i]) == data->profSecondary)
            return;
    }
    for (uint32_t i = ACCOUNT_TEMPLATE_SKILLS; i-- > 0;) {
        if (data->skill[i] < CONST_SKILLS &&
            ConstSkillGet(data->skill[i])->profession == data->profSecondary)
            return;
    }
    data->profSecondary = 0;
}

// The code functions of the account client API.
void AccountCliTemplateEncodeSkill(const AccountTemplateDataSkill& data, std::wstring* code) {
    AccountTemplateEncodeSkill(data, code);
}

void AccountCliTemplateEncodeEquip(const AccountTemplateDataEquip& data, std::wstring* code) {
    AccountTemplateEncodeEquip(data, code);
}

bool AccountCliTemplateDecodeSkillText(const wchar_t* code, AccountTemplateDataSkill* data,
                                       uint32_t* error) {
    return AccountTemplateDecodeSkillText(code, data, error);
}

bool AccountCliTemplateDecodeEquipText(const wchar_t* code, AccountTemplateDataEquip* data,
                                       uint32_t* error) {
    return AccountTemplateDecodeEquipText(code, data, error);
}

void AccountCliTemplateDropUnusedSecondary(AccountTemplateDataSkill* data) {
    AccountTemplateDropUnusedSecondary(data);
}

// Answers without changing the template, whereas AccountTemplateDropUnusedSecondary clears the
// field.
bool AccountCliTemplateUsesSecondary(const AccountTemplateDataSkill& data) {
    CharTemplateBuild build = {};
    build.secondary = data.profSecondary;
    build.attribCount =
        data.attribCount < ACCOUNT_TEMPLATE_ATTRIBS ? data.attribCount : ACCOUNT_TEMPLATE_ATTRIBS;
    // Points into data instead of copying, so build must not be used after data is gone.
    build.attribIds = data.attrib;
    for (uint32_t i = 0; i < ACCOUNT_TEMPLATE_SKILLS; ++i)
        build.skills[i] = data.skill[i];
    return CharDataTemplateUsesSecondary(build);
}
