// The item name builder: an item's names (for its quantity and for one) and
// its description, composed as coded text from the base name the server
// sent, the type, quantity, flags, value and code words; and the gold
// formatter. One builder per item context, reused for every item: its text
// buffers keep their storage between items.
//
// Code words are server data. Every table index taken from one is checked;
// a word that fails is skipped and the item gets one log line naming the
// first such word. A missing or invalid base name is replaced by text 0
// with a log line.
#include <cstdlib>
#include <initializer_list>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/text/text.h"
#include "game/const/constchar.h"
#include "game/const/constitem.h"
#include "game/const/constskill.h"
#include "game/item/itemcli_int.h"

namespace ItemClient {

namespace {

// Doubles as the mark for "no text" in TypeText, s_lookup, s_colorText and m_itemAttribText.
// Values read from those places are compared with it before they are encoded.
constexpr uint32_t NO_TEXT = 100298;  // TEXTSTRS
constexpr uint32_t CHAR_KINDS = 12;
constexpr uint32_t DAMAGE_TYPES = 14;  // also the damage type of none
constexpr uint32_t CONDITIONS = 9;
// Section 0 is printed first and section 2 last, whatever order the lines were written in, so a
// late code word can still add a line near the top.
constexpr uint32_t SECTIONS = 3;

// Builder flags.
enum : uint32_t {
    BF_OWN_COLOR = 0x1,      // a line took the item's own colour
    BF_DAMAGE_PREFIX = 0x2,  // the damage type named the prefix
    BF_COLORED = 0x4,
    BF_PLURAL = 0x8,         // always the name for a count
    BF_NO_CODE = 0x80,       // the code words are not described
    BF_PRICE = 0x100,
    BF_ALT_COND = 0x200,
    BF_COND_RESTRICT = 0x400,
    BF_TYPE_NOTES = 0x800,
    BF_NO_NAME_PARTS = 0x1000,
    BF_DYED = 0x2000,
};

// Name flags of the caller.
enum : uint32_t {
    NF_COLORED = 0x1,
    NF_PRICE = 0x8,
    NF_TYPE_LINES = 0x20,
    NF_TYPE_NOTES = 0x40,
    NF_VALUE = 0x80,
    NF_NO_NAME_PARTS = 0x100,
    NF_ALT_COND = 0x200,
    NF_PLURAL = 0x400,
};

// Indexed by the colour of a line. Entry 2 is a placeholder for COLOR_OWN: WriteLine replaces that
// colour by one of 3 to 7 before it reads the table, and asserts that it did. Entry 8 serves the
// price line.
const uint32_t s_colorText[] = {2366, 2363, NO_TEXT, 2364, 2370, 2368, 2371, 65820, 71727};
constexpr uint32_t COLOR_COUNT = sizeof(s_colorText) / sizeof(s_colorText[0]);
constexpr uint32_t COLOR_OWN = 2;

const uint32_t s_rankSuffix[] = {2394, 2395, 2396};  // ranks 1..3

// One table shared by four modifiers, each with its own offset: 611 uses Mid as it is, 606 adds 3,
// 609 adds 13, and 615 adds 2 to Lo. For 609 a Mid of 0 gives entry 13, text 69416. Inserting an
// entry in the middle shifts the later ones for all four.
const uint32_t s_lookup[] = {NO_TEXT, 2444,  2445,  2446,  2448,  2449,  2450,  2447,  74690,
                             74699,   NO_TEXT, 84431, 84432, 69416, 69417, 69418, 69419, 69420};
constexpr uint32_t LOOKUP_COUNT = sizeof(s_lookup) / sizeof(s_lookup[0]);

constexpr uint32_t GROUP_FIRST = 45;
// Rows belong to restriction ids from GROUP_FIRST upward: id 47 picks row 47 - 45 = 2, the one
// starting with 2092. The index is bounded by CHAR_ATTRIBS alone, so raising that constant needs a
// matching row here.
const std::initializer_list<uint32_t> s_attribGroup[] = {
    {2104, 2078, 2092, 2098, 2146}, {2078, 2080, 2082, 2084}, {2092, 2086, 2090, 2088},
    {2098, 2094, 2096, 2100, 2102}, {2104, 2106, 2110, 2108}, {2144, 2148, 2150, 2146},
};

// Serves as the range check too: callers treat NO_TEXT as "no such type" and drop the word without
// counting it as a failure. Types such as 0, 13 and 17 have no text here.
uint32_t TypeText(uint32_t type) {
    switch (type) {
    case 1: return 34036;
    case 2: return 931;
    case 3: return 956;
    case 4: return 948;
    case 5: return 946;
    case 6: return 950;
    case 7: return 936;
    case 8: return 940;
    case 9: return 32224;
    case 10: return 960;
    case 11: return 32222;
    case 12: return 952;
    case 14: return 911;
    case 15: return 944;
    case 16: return 942;
    case 19: return 923;
    case 20: return 938;
    case 21: return 958;
    case 23: return 32219;
    case 24: return 32220;
    case 25: return 954;
    case 26: return 38863;
    case 27: return 36382;
    case 28: return 18450;
    case 29: return 51773;
    default: return NO_TEXT;
    }
}

// Layout of a code word: Lo is bits 0 to 7, Mid bits 8 to 17, the modifier bits 20 to 29. Wide
// covers Lo and Mid together, so a modifier reads either the pair or the whole. Bit 18 makes Build
// skip the word and bit 19 closes its group. For example 0x21801403 has modifier 536, Mid 20 and
// Lo 3.
uint32_t ModifierOf(uint32_t word) { return (word >> 20) & 0x3FF; }
uint32_t Lo(uint32_t word) { return word & 0xFF; }
uint32_t Mid(uint32_t word) { return (word >> 8) & 0x3FF; }
uint32_t Wide(uint32_t word) { return word & 0x3FFFF; }
// Bit 17 is the top bit of Mid, so this is a ten-bit two's complement number from -512 to 511: a
// Mid of 1018 has the bit set and gives 1018 - 1024 = -6.
int32_t Sgn(uint32_t word) { return (int32_t)Mid(word) - ((word & 0x20000) ? 1024 : 0); }
// The same rule over all 18 low bits, with a range of -131072 to 131071. Lo is then part of the
// number and holds no separate value.
int32_t Sgn18(uint32_t word) { return (int32_t)Wide(word) - ((word & 0x20000) ? 262144 : 0); }
// The negation is done in 64 bits because the smallest int32_t has no positive counterpart in 32
// bits.
uint32_t Abs(int32_t x) { return x < 0 ? (uint32_t)-(int64_t)x : (uint32_t)x; }

}  // namespace

// A parameter of a line or condition: a number, a text id (written as a
// nested coded string of that one text) or a coded string.
struct NameArg {
    enum Kind { NUM, ID, CODED } kind;
    uint32_t value;
    const wchar_t* coded;
};

// Build resets the state, then feeds the code words one by one to Modifier. Conditions gather in
// m_cond until the next line is written, and lines go to m_sections; prefix and suffix are kept
// aside. BuildName runs after the lines because it reads flags they set. State passes between
// words through members, so the order of the words matters.
class NameBuilder {
public:
    const CodedString* Build(const wchar_t* baseName, uint32_t quantity, uint32_t type,
                             uint32_t scaling, uint32_t nameFlags, uint32_t itemFlags,
                             uint32_t unitValue, uint32_t price, uint32_t codeCount,
                             const uint32_t* code, std::wstring* name,
                             std::wstring* nameSingle, std::wstring* description);
    static void FormatGold(TextWordArray* out, uint32_t amount, bool longFlag);

private:
    static NameArg Num(uint32_t v) { return {NameArg::NUM, v, nullptr}; }
    static NameArg Id(uint32_t t) { return {NameArg::ID, t, nullptr}; }
    static NameArg Coded(const wchar_t* c) { return {NameArg::CODED, 0, c}; }

    static void Join(TextWordArray* out, const TextWordArray& words);
    void Encode(TextWordArray* out, uint32_t textId, std::initializer_list<NameArg> args);
    void Condition(uint32_t textId, std::initializer_list<NameArg> args = {});
    void Line(uint32_t section, uint32_t color, uint32_t textId,
              std::initializer_list<NameArg> args = {});
    void LineCoded(uint32_t section, uint32_t color, const TextWordArray& text);
    void WriteLine();
    // Shorthand for a line in the middle section in the item's own colour. Besides writing the
    // line it makes WriteLine set BF_OWN_COLOR, which can change the colour of the name.
    void B(uint32_t textId, std::initializer_list<NameArg> args = {}) {
        Line(1, COLOR_OWN, textId, args);
    }
    // Picks the text by sign and passes the magnitude, so the number itself carries no minus: -3
    // becomes text 2430 with 3, while 0 counts as positive and takes 2436.
    void S(uint32_t textId, int32_t x) { B(x >= 0 ? 2436 : 2430, {Id(textId), Num(Abs(x))}); }
    void Restriction();
    bool RestrictionSet() const { return m_attribRestrict < CHAR_ATTRIBS; }

    bool Fail(uint32_t word);
    bool FollowsInGroup(uint32_t index, uint32_t modifier) const;
    void Modifier(uint32_t index);
    void NamePart(uint32_t word);
    void SetPrefix(const TextWordArray& text);
    void SetSuffix(const TextWordArray& text);
    void DamageLine(uint32_t word);
    void TypeScaled(uint32_t x, uint32_t textId, uint32_t firstArg);
    void SkillLine(uint32_t skill, uint32_t rank, int mark);
    void BuildName(uint32_t count, std::wstring* out);

    // Marks of the previous word: the kind of name part it was.
    enum Mark { MARK_NONE, MARK_PREFIX, MARK_SUFFIX, MARK_ATTRIB };

    uint32_t m_restrictRank = 0;
    // CHAR_ATTRIBS stands for "no restriction". It comes from the item's first 633 word, which
    // Build reads before the other words.
    uint32_t m_attribRestrict = CHAR_ATTRIBS;
    const wchar_t* m_baseName = nullptr;
    uint32_t m_colorCurr = 1;
    // Set by a 587 word and read by DamageLine, so a damage line written before that word does not
    // name the type.
    uint32_t m_damageType = DAMAGE_TYPES;
    uint32_t m_flags = 0;
    uint32_t m_itemAttribText = NO_TEXT;
    uint32_t m_itemFlags = 0;
    uint32_t m_itemType = 0;
    uint32_t m_scaling = 0;
    // Filled by modifier 8 for a later 546 or 548 word that turns it into a slaying suffix.
    uint32_t m_scratchKind = 0;
    // This and m_scratchValue carry the values of a 579 word to a later 578 word. Modifiers 629
    // and 646 also store a damage type in m_scratchValue for TypeScaled, which overwrites what 579
    // left there.
    uint32_t m_scratchAttrib = 0;
    uint32_t m_scratchValue = 0;
    uint32_t m_section = 2;
    // Conditions waiting for a line. The next line that is written takes all of them and empties
    // this buffer.
    TextWordArray m_cond;
    TextWordArray m_prefix;
    TextWordArray m_line;
    TextWordArray m_sections[SECTIONS];
    TextWordArray m_suffix;

    // Working state of one build.
    const uint32_t* m_code = nullptr;
    uint32_t m_codeCount = 0;
    // Index just past the current group, the limit for the look-ahead in FollowsInGroup and in
    // modifier 644.
    uint32_t m_groupEnd = 0;
    // Lasts for one word: Modifier copies and clears it on entry, and NamePart sets it again. The
    // word right after a name part can thus replace the general text with a more exact one.
    Mark m_mark = MARK_NONE;
    // Indexed by Mark, so entry 0 stays unused. The first name part of each kind wins.
    bool m_seen[4] = {};
    bool m_skipNext = false;
    // Skill of a 600 word that waits for a 601 word to give its rank; CONST_SKILLS means none.
    uint32_t m_rememberedSkill = CONST_SKILLS;
    uint32_t m_failures = 0;
    uint32_t m_firstFailure = 0;
    TextWordArray m_base;
    // Holds the nested strings of ID arguments while Encode runs, one slot per argument position.
    // The parameters point into these buffers, so they must stay unchanged until the outer text is
    // encoded.
    TextWordArray m_args[4];
    // Overwritten by Condition, and by WriteLine when conditions are pending.
    TextWordArray m_tmp;
    // Safe place for a coded argument: Condition, Line and WriteLine leave it alone, so callers
    // can build text here and then pass it through them.
    TextWordArray m_tmp2;
    TextWordArray m_sep2;     // text 2, between lines and sections
    TextWordArray m_sep2475;  // text 2475, between conditions
    // WriteLine overwrites this for a coloured line, so a suffix built here has to be stored with
    // SetSuffix before the next line is written.
    TextWordArray m_wrap;
    TextWordArray m_name;
    TextWordArray m_desc;
};

// Appends a coded string built here (valid already): the sections grow line
// by line, and the encoder's check of the whole buffer on every append would
// make a long description cost the square of its length.
void NameBuilder::Join(TextWordArray* out, const TextWordArray& words) {
    // The last element of a coded string is its terminator. It is replaced by the join mark, and
    // the copied words bring their own terminator. With 5 elements in out and 4 in words the
    // result has 9. The two must be different arrays, and words must not be empty, or out would
    // end on the join mark.
    if (out->Count())
        out->Top() = CONCAT_CODED;
    for (unsigned i = 0; i < words.Count(); ++i)
        out->Add(words[i]);
}

void NameBuilder::Encode(TextWordArray* out, uint32_t textId, std::initializer_list<NameArg> args) {
    TextParam params[4] = {{0, 0u}, {0, 0u}, {0, 0u}, {0, 0u}};
    // Numbers and coded strings are numbered separately, in the order given: {Id, Num, Num}
    // becomes CODED1, NUM1, NUM2. Swapping two arguments of the same kind changes the sentence,
    // while moving a number past a string does not.
    unsigned numKind = TEXT_PARAM_NUM1;
    unsigned codedKind = TEXT_PARAM_CODED1;
    unsigned n = 0;
    for (const NameArg& arg : args) {
        ASSERT(n < 4);
        if (arg.kind == NameArg::NUM) {
            params[n] = TextParam(numKind++, arg.value);
        } else if (arg.kind == NameArg::ID) {
            TextBufferEncodeId(&m_args[n], arg.value);
            params[n] = TextParam(codedKind++, m_args[n].Ptr());
        } else {
            // The pointer is used directly, without a copy, so the caller's string must not live
            // in out or in m_args.
            params[n] = TextParam(codedKind++, arg.coded);
        }
        ++n;
    }
    TextBufferEncode(out, textId, {params[0], params[1], params[2], params[3]});
}

void NameBuilder::Condition(uint32_t textId, std::initializer_list<NameArg> args) {
    // Encoding goes through m_tmp, so a coded argument must not point there.
    Encode(&m_tmp, textId, args);
    if (m_cond.Count())
        Join(&m_cond, m_sep2475);
    Join(&m_cond, m_tmp);
}

void NameBuilder::Line(uint32_t section, uint32_t color, uint32_t textId,
                       std::initializer_list<NameArg> args) {
    Encode(&m_line, textId, args);
    m_section = section;
    m_colorCurr = color;
    WriteLine();
}

void NameBuilder::LineCoded(uint32_t section, uint32_t color, const TextWordArray& text) {
    m_line.Truncate(0);
    TextBufferAppendCoded(&m_line, text.Ptr());
    m_section = section;
    m_colorCurr = color;
    WriteLine();
}

void NameBuilder::WriteLine() {
    // Without a line there is nothing to attach conditions to, so m_cond is left as it is and
    // waits for the next line.
    if (!m_line.Count())
        return;
    TextWordArray& section = m_sections[m_section];
    if (m_colorCurr == COLOR_OWN) {
        // BuildName reads this flag to colour the name with text 2367 instead of 2365 when no item
        // flag decides the colour.
        m_flags |= BF_OWN_COLOR;
        // Resolves the item's own colour to a table entry. An item with just flag 0x10 gets 6,
        // text 2371, the same text BuildName puts round its name; with 0x10000000 as well it gets
        // 7, text 65820. Without any of these flags the entry is 3, text 2364.
        if ((m_itemFlags & 0x10) && (m_itemFlags & 0x10000000))
            m_colorCurr = 7;
        else if (m_itemFlags & 0x10)
            m_colorCurr = 6;
        else if (m_itemFlags & 0x400000)
            m_colorCurr = 4;
        else if (m_itemFlags & 0x20000)
            m_colorCurr = 5;
        else
            m_colorCurr = 3;
    }
    if (section.Count())
        Join(&section, m_sep2);
    if (m_flags & BF_COLORED) {
        ASSERT_TEXT(m_colorCurr < COLOR_COUNT, "m_colorCurr < arrsize(s_colorText)");
        ASSERT_TEXT(s_colorText[m_colorCurr] != NO_TEXT, "s_colorText[m_colorCurr] != TEXTSTRS");
        TextBufferEncode(&m_wrap, s_colorText[m_colorCurr], {{TEXT_PARAM_CODED1, m_line.Ptr()}});
        Join(&section, m_wrap);
    } else {
        Join(&section, m_line);
    }
    m_line.Truncate(0);
    // The conditions follow on the same line, wrapped as one unit by text 2472, with no separator
    // between them and the line. m_wrap can be reused here because the coloured line has already
    // been copied into the section.
    if (m_cond.Count()) {
        TextBufferEncode(&m_tmp, 2472, {{TEXT_PARAM_CODED1, m_cond.Ptr()}});
        if (m_flags & BF_COLORED) {
            // Text 2369 needs both the caller's wish for the alternative look and a restriction
            // among the conditions of this line. BF_COND_RESTRICT is cleared below so that it does
            // not colour the conditions of the next line.
            const uint32_t wrap =
                (m_flags & (BF_ALT_COND | BF_COND_RESTRICT)) == (BF_ALT_COND | BF_COND_RESTRICT)
                    ? 2369
                    : 2366;
            TextBufferEncode(&m_wrap, wrap, {{TEXT_PARAM_CODED1, m_tmp.Ptr()}});
            Join(&section, m_wrap);
        } else {
            Join(&section, m_tmp);
        }
        m_cond.Truncate(0);
        m_flags &= ~BF_COND_RESTRICT;
    }
}

// Adds the item's restriction as a condition and does nothing if there is none. WriteLine consumes
// it, so a modifier that writes two restricted lines calls this before each of them.
void NameBuilder::Restriction() {
    if (!RestrictionSet())
        return;
    ASSERT_TEXT(m_attribRestrict < CHAR_ATTRIBS, "m_attribRestrict < CHAR_ATTRIBS");
    Condition(2473, {Id(ConstAttribGetNameText(m_attribRestrict)), Num(m_restrictRank)});
    m_flags |= BF_COND_RESTRICT;
}

// A word whose value indexes no table row: skipped, counted for the log line.
bool NameBuilder::Fail(uint32_t word) {
    if (!m_failures++)
        m_firstFailure = word;
    return false;
}

// Lets a modifier hold back in favour of a later one in the group. With two 584 words the first
// stays silent and the second writes the damage line. Words that Build would skip for the
// terminator range or bit 18 do not count here either.
bool NameBuilder::FollowsInGroup(uint32_t index, uint32_t modifier) const {
    for (uint32_t i = index + 1; i < m_groupEnd; ++i) {
        const uint32_t word = m_code[i];
        if (word < ITEM_CODE_TERMINATOR && !(word & 0x40000) && ModifierOf(word) == modifier)
            return true;
    }
    return false;
}

void NameBuilder::SetPrefix(const TextWordArray& text) {
    // With flag 0x10 but not 0x10000000 the item's name takes no prefix; SetSuffix applies the
    // same rule.
    if ((m_itemFlags & 0x10) && !(m_itemFlags & 0x10000000))
        return;
    // Clearing first makes the latest text win, which is how a word after a name part replaces the
    // text that the part has just set. The text is copied, so callers may pass a scratch buffer.
    m_prefix.Truncate(0);
    TextBufferAppendCoded(&m_prefix, text.Ptr());
}

void NameBuilder::SetSuffix(const TextWordArray& text) {
    if ((m_itemFlags & 0x10) && !(m_itemFlags & 0x10000000))
        return;
    m_suffix.Truncate(0);
    TextBufferAppendCoded(&m_suffix, text.Ptr());
}

void NameBuilder::NamePart(uint32_t word) {
    if (m_flags & BF_NO_NAME_PARTS) {
        // The word after a name part refines it, so it is dropped together with the part.
        m_skipNext = true;
        return;
    }
    // Bits 1 to 16 are the table index. Bit 0 tells a suffix from a prefix, and bit 17 overrides
    // both: low bits 0x0000B mean suffix 5.
    const uint32_t index = (word >> 1) & 0xFFFF;
    if (index >= ITEM_ATTRIBUTES) {
        Fail(word);
        return;
    }
    const Mark kind = (word & 0x20000) ? MARK_ATTRIB : (word & 1) ? MARK_SUFFIX : MARK_PREFIX;
    // Returning before m_mark is set matters: the word after a repeated name part then cannot
    // replace the text of the first one.
    if (m_seen[kind])
        return;
    // The kind is used up even if the table has no text for the index, so a later part of the same
    // kind does not take its place.
    m_seen[kind] = true;
    const uint32_t text = ConstItemGetAttribute(index);
    if (text == NO_TEXT)
        return;
    m_mark = kind;
    TextBufferEncodeId(&m_tmp2, text);
    if (kind == MARK_ATTRIB) {
        m_itemAttribText = text;
        if (m_itemType != ITEM_TYPE_COMPONENT)
            Line(1, COLOR_OWN, 56261, {Id(text)});
    } else if (kind == MARK_SUFFIX) {
        SetSuffix(m_tmp2);
    } else {
        SetPrefix(m_tmp2);
    }
}

// Writes the range from Lo to Mid into the top section, naming the damage type if a 587 word has
// set one. If that type also named the prefix, the line takes the item's own colour; the flag is
// cleared afterwards, so later damage lines are plain again.
void NameBuilder::DamageLine(uint32_t word) {
    if (m_damageType >= DAMAGE_TYPES) {
        Line(0, 1, 2440, {Id(2382), Num(Lo(word)), Num(Mid(word))});
    } else {
        const uint32_t color = (m_flags & BF_DAMAGE_PREFIX) ? COLOR_OWN : 1;
        Line(0, color, 2441,
             {Id(2382), Id(ConstCharGetDamageTextAlt(m_damageType)), Num(Lo(word)),
              Num(Mid(word))});
    }
    m_flags &= ~BF_DAMAGE_PREFIX;
}

// firstArg: the text id of the line's first parameter, or ~0u for a damage
// type (already checked) passed in m_scratchValue.
void NameBuilder::TypeScaled(uint32_t x, uint32_t textId, uint32_t firstArg) {
    auto line = [&](uint32_t value) {
        // ~0u is a marker and not a text id. The caller must have checked the damage type and put
        // it in m_scratchValue first.
        if (firstArg == ~0u)
            B(textId, {Id(ConstCharGetDamageTextAlt(m_scratchValue)), Num(value)});
        else
            B(textId, {Id(firstArg), Num(value)});
    };
    switch (m_itemType) {
    case 4:
    case 13:
    case 16: line(x); break;
    case 7: line(3 * x); break;
    case 19: line(2 * x); break;
    default:
        Condition(51815);
        line(3 * x);
        Condition(51816);
        line(2 * x);
        Condition(51817);
        line(x);
        break;
    }
}

void NameBuilder::SkillLine(uint32_t skill, uint32_t rank, int mark) {
    const SkillData* row = ConstSkillGet(skill);
    // After a suffix part the skill itself becomes the suffix, with a rank text for ranks 1 to 3
    // and the bare name for others. This is stored before the line is written, because writing a
    // coloured line reuses m_wrap.
    if (mark == MARK_SUFFIX) {
        if (rank >= 1 && rank <= 3) {
            Encode(&m_tmp2, 2443, {Id(row->nameText), Id(s_rankSuffix[rank - 1])});
            Encode(&m_wrap, 8, {Coded(m_tmp2.Ptr())});
        } else {
            Encode(&m_wrap, 8, {Id(row->nameText)});
        }
        SetSuffix(m_wrap);
    }
    if (row->flags & 0x10000)
        Condition(8, {Id(2481)});
    else if (row->flags & 0x20000)
        Condition(8, {Id(2482)});
    // Maps the rank to an attribute rank with integer division: rank 1 gives 1 / 2 = 0, rank 2
    // gives 16 / 2 = 8 and rank 3 gives 31 / 2 = 15. ConstSkillScaleValue turns that into the
    // number shown in the skill's concise text.
    const uint32_t attribRank = rank ? (rank * 15 - 14) / 2 : 0;
    const int32_t value = ConstSkillScaleValue(attribRank, row->value1Base, row->value1Max);
    Encode(&m_tmp2, row->conciseText, {Num((uint32_t)value)});
    Line(1, COLOR_OWN, 8, {Coded(m_tmp2.Ptr())});
}

// Build has already filtered out skipped words. Low modifiers mostly add conditions for the line
// to come, while those above 512 mostly write lines. Checks through the Ok helpers count a bad
// word for the log; a missing lookup or type text drops it silently.
void NameBuilder::Modifier(uint32_t index) {
    const uint32_t word = m_code[index];
    const uint32_t lo = Lo(word), mid = Mid(word), wide = Wide(word);
    const Mark mark = m_mark;
    // Cleared before the switch, so the mark reaches just the next word; NamePart sets it again
    // when this word is itself a name part.
    m_mark = MARK_NONE;
    auto attrOk = [&](uint32_t a) { return a < CHAR_ATTRIBS || Fail(word); };
    auto kindOk = [&](uint32_t k) { return k < CHAR_KINDS || Fail(word); };
    auto dmgOk = [&](uint32_t d) { return d < DAMAGE_TYPES || Fail(word); };
    auto condOk = [&](uint32_t c) { return c < CONDITIONS || Fail(word); };
    auto skillOk = [&](uint32_t s) { return s < CONST_SKILLS || Fail(word); };
    auto attr = [](uint32_t a) { return Id(ConstAttribGetNameText(a)); };
    auto dmg = [](uint32_t d) { return Id(ConstCharGetDamageTextAlt(d)); };
    auto skill = [](uint32_t s) { return Id(ConstSkillGet(s)->nameText); };
    auto bySign = [](int32_t x, uint32_t pos, uint32_t neg) { return x >= 0 ? pos : neg; };
    auto lookup = [](uint32_t i) { return i < LOOKUP_COUNT ? s_lookup[i] : NO_TEXT; };

    switch (ModifierOf(word)) {
    case 1:
        if (attrOk(mid)) {
            Condition(2473, {attr(mid), Num(lo)});
            m_flags |= BF_COND_RESTRICT;
        }
        break;
    case 3: Condition(2477); break;
    case 4: Condition(2480); break;
    case 9: Condition(2484); break;
    case 10: Condition(2496); break;
    case 12: Condition(2489); break;
    case 13: Condition(2495); break;
    case 17: Condition(2490); break;
    case 18: Condition(52062); break;
    case 19: Condition(52064); break;
    case 5:
        // A Mid outside the damage types is accepted here and takes text 3 in place of a type
        // name, without counting as a failure.
        Condition(2476, {mid < DAMAGE_TYPES ? dmg(mid) : Id(3)});
        break;
    case 6:
        // Bit 31 decides between a condition on the next line and a separate line in the last
        // section.
        if (word & 0x80000000) {
            Condition(2473, {Id(2390), Num(mid)});
            m_flags |= BF_COND_RESTRICT;
        } else {
            Line(2, 0, 2474, {Id(2389), Num(mid)});
        }
        break;
    case 7:
    case 595: NamePart(word); break;
    case 8:
        // Keeps the kind as well as writing the condition, since a slaying suffix may need it two
        // words later.
        if (kindOk(mid)) {
            Condition(2479, {Id(ConstCharGetKindText(mid))});
            m_scratchKind = mid;
        }
        break;
    case 11:
    case 20:
        if (TypeText(mid) != NO_TEXT) {
            Condition(ModifierOf(word) == 11 ? 52124 : 52125, {Id(TypeText(mid))});
            m_flags |= BF_COND_RESTRICT;
        }
        break;
    case 14:
        if (attrOk(mid)) {
            Condition(2483, {attr(mid), Num(lo)});
            m_flags |= BF_COND_RESTRICT;
        }
        break;
    case 15: Condition(27726, {Num(mid)}); break;
    case 16: Condition(31874, {Num(mid)}); break;
    case 513:
    case 514:
        Condition(ModifierOf(word) == 513 ? 2484 : 2485);
        B(2430, {Id(2372), Num(lo)});
        break;
    case 515:
    case 516: B(2431, {Id(ModifierOf(word) == 515 ? 2374 : 2375), Num(100 - mid)}); break;
    case 517:
    case 518: B(2431, {Id(ModifierOf(word) == 517 ? 2379 : 2380), Num(lo)}); break;
    case 519:
        Condition(2439, {Id(2376), Num(mid)});
        B(2430, {Id(56143), Num(lo)});
        break;
    case 520:
    case 521:
    case 522: {
        const uint32_t t[] = {2487, 2488, 2490};
        Condition(t[ModifierOf(word) - 520]);
        B(2430, {Id(56143), Num(lo)});
        break;
    }
    case 523:
    case 524:
    case 525:
    case 526: {
        const uint32_t t[] = {2383, 2385, 2386, 2387};
        B(2430, {Id(t[ModifierOf(word) - 523]), Num(lo)});
        break;
    }
    case 527: S(2372, Sgn(word)); break;
    case 546:
    case 548:
        // Recognises the sequence of kind, suffix part, bonus: modifier 8 two words back, the
        // suffix directly before this word. The suffix is then replaced by the slaying text for
        // that kind. The index test keeps the look-back inside the array.
        if (mark == MARK_SUFFIX && index >= 2 && m_code[index - 2] < ITEM_CODE_TERMINATOR &&
            ModifierOf(m_code[index - 2]) == 8 && m_scratchKind < CHAR_KINDS) {
            TextBufferEncodeId(&m_tmp2, ConstCharGetKindSlayingText(m_scratchKind));
            SetSuffix(m_tmp2);
        }
        if (ModifierOf(word) == 546)
            S(2382, Sgn(word));
        else
            B(bySign(Sgn(word), 2437, 2431), {Id(2382), Num(Abs(Sgn(word)))});
        break;
    case 558: S(2072, Sgn(word)); break;
    case 563: S(2069, Sgn(word)); break;
    case 565: S(2070, Sgn(word)); break;
    case 613: S(2071, Sgn(word)); break;
    case 619: S(56143, Sgn(word)); break;
    case 528: B(2436, {Id(2372), Num(lo)}); break;
    case 529:
        if (!dmgOk(mid))
            break;
        Condition(2476, {dmg(mid)});
        B(2436, {Id(2372), Num(lo)});
        break;
    case 532:
        if (!kindOk(mid))
            break;
        Condition(2479, {Id(ConstCharGetKindText(mid))});
        B(2436, {Id(2372), Num(lo)});
        break;
    case 530:
    case 531:
    case 533:
    case 534:
    case 535:
    case 536:
    case 537:
    case 540: {
        uint32_t t = 2477;
        switch (ModifierOf(word)) {
        case 533:
        case 534: t = 2480; break;
        case 535: t = 2484; break;
        case 536: t = 2485; break;
        case 537: t = 2487; break;
        case 540: t = 2488; break;
        default: break;
        }
        Condition(t);
        B(2436, {Id(2372), Num(lo)});
        break;
    }
    case 538:
    case 539:
        Condition(ModifierOf(word) == 538 ? 2492 : 2491, {Id(2386), Num(mid)});
        B(2436, {Id(2372), Num(lo)});
        break;
    case 541: B(2437, {Id(2374), Num(mid)}); break;
    case 542:
    case 543:
        if (!attrOk(mid))
            break;
        // Directly after a suffix part, the attribute and its rank replace the suffix: a Lo of 2
        // takes s_rankSuffix[1], text 2395. A Lo outside 1 to 3 leaves the attribute name alone.
        // SetSuffix copies m_wrap before B can overwrite it.
        if (mark == MARK_SUFFIX) {
            if (lo >= 1 && lo <= 3) {
                Encode(&m_tmp2, 2443, {attr(mid), Id(s_rankSuffix[lo - 1])});
                Encode(&m_wrap, 8, {Coded(m_tmp2.Ptr())});
            } else {
                Encode(&m_wrap, 8, {attr(mid)});
            }
            SetSuffix(m_wrap);
        }
        Condition(ModifierOf(word) == 542 ? 2482 : 2481);
        B(2436, {attr(mid), Num(lo)});
        break;
    case 544:
        Condition(2439, {Id(2376), Num(mid)});
        B(2432, {Id(2375)});
        break;
    case 545:
    case 569:
        if (!attrOk(lo))
            break;
        Condition(2439, {Id(2376), Num(mid)});
        B(2433, {Id(ModifierOf(word) == 545 ? 2375 : 2392), attr(lo)});
        break;
    case 547: B(2437, {Id(2380), Num(lo)}); break;
    case 549:
    case 550:
    case 553:
    case 554: {
        const uint32_t m = ModifierOf(word);
        Condition(m == 549 ? 2478 : m == 550 ? 2487 : m == 553 ? 2488 : 2490);
        B(2437, {Id(2380), Num(lo)});
        break;
    }
    case 551:
    case 552:
        Condition(ModifierOf(word) == 551 ? 2492 : 2491, {Id(2386), Num(mid)});
        B(2437, {Id(2380), Num(lo)});
        break;
    case 555: B(2466, {Num(lo)}); break;
    case 556:
        // Only the last of several such words in a group writes a line. Conditions gathered before
        // the silent ones stay pending for it.
        if (!FollowsInGroup(index, 556))
            Line(0, 1, bySign(Sgn(word), 2436, 2430), {Id(2071), Num(Abs(Sgn(word)))});
        break;
    case 557: B(2436, {Id(2383), Num(lo)}); break;
    case 559:
    case 562:
        Condition(ModifierOf(word) == 559 ? 2487 : 2488);
        B(2436, {Id(2383), Num(lo)});
        break;
    case 560:
    case 561:
        Condition(ModifierOf(word) == 560 ? 2492 : 2491, {Id(2386), Num(mid)});
        B(2436, {Id(2383), Num(lo)});
        break;
    case 564: B(2436, {Id(2386), Num(mid)}); break;
    case 566:
    case 567:
    case 568: {
        const uint32_t t[] = {2487, 2488, 2490};
        Condition(t[ModifierOf(word) - 566]);
        B(2436, {Id(2386), Num(mid)});
        break;
    }
    case 570:
        Condition(2439, {Id(2376), Num(mid)});
        if (lo == 1)
            Line(0, 1, 2432, {Id(2392)});
        else
            B(2432, {Id(2392)});
        break;
    case 571:
    case 602:
        Condition(2439, {Id(2376), Num(lo)});
        B(ModifierOf(word) == 571 ? 2465 : 2467);
        break;
    case 572:
        if (!FollowsInGroup(index, 572))
            Line(0, 1, 2438, {Id(2372), Num(mid)});
        break;
    case 573:
        // A scaling of 0 shows the whole range; otherwise the value is interpolated in twentieths.
        // With Lo 30, Mid 60 and scaling 10 the result is 30 + 10 * 30 / 20 = 45.
        if (m_scaling)
            Line(0, 1, 2438, {Id(2372), Num(lo + m_scaling * (mid - lo) / 20)});
        else
            Line(0, 1, 2440, {Id(2372), Num(lo), Num(mid)});
        Condition(51163);
        break;
    case 574: B(2437, {Id(2373), Num(lo)}); break;
    case 575:
        Condition(2439, {Id(2376), Num(mid)});
        B(2437, {Id(2373), Num(lo)});
        break;
    case 577:
        if (!attrOk(mid))
            break;
        if (mark == MARK_SUFFIX) {
            TextBufferEncodeId(&m_tmp2, ConstAttribGetNameText(mid));
            SetSuffix(m_tmp2);
        }
        Condition(2497, {Num(lo)});
        B(2436, {attr(mid), Num(1)});
        break;
    case 578:
        if (!skillOk(wide))
            break;
        if (mark == MARK_SUFFIX) {
            Encode(&m_tmp2, 8, {skill(wide)});
            SetSuffix(m_tmp2);
        }
        Condition(2494, {skill(wide)});
        // Attribute and amount come from an earlier 579 word. Without one, both are still 0 from
        // the reset in Build.
        B(2436, {attr(m_scratchAttrib), Num(m_scratchValue)});
        break;
    case 579:
        if (attrOk(mid)) {
            // Stores the pair for a later 578 word and writes nothing itself.
            m_scratchValue = lo;
            m_scratchAttrib = mid;
        }
        break;
    case 580: Line(0, 1, 2464, {Num(mid)}); break;
    case 581: Line(1, 0, 2438, {Id(2377), Num(wide)}); break;
    case 582:
    case 583:
        if (!skillOk(wide))
            break;
        Condition(2481);
        B(ModifierOf(word) == 582 ? 2468 : 2471, {skill(wide)});
        break;
    case 584:
        if (!FollowsInGroup(index, 584))
            DamageLine(word);
        break;
    case 585:
        // Mid is a percentage of the normal value, and just the part above 100 is shown: 120
        // writes 20, while 100 or less writes no line.
        if (mid > 100)
            Line(1, 1, 2437, {Id(2380), Num(mid - 100)});
        break;
    case 587:
        if (!dmgOk(mid))
            break;
        // Must come before the damage words, because DamageLine reads the type at the moment it
        // writes.
        m_damageType = mid;
        if (mark == MARK_PREFIX) {
            TextBufferEncodeId(&m_tmp2, ConstCharGetDamageText(mid));
            SetPrefix(m_tmp2);
            m_flags |= BF_DAMAGE_PREFIX;
        }
        if (m_itemType == 8)
            B(2443, {Id(2380), dmg(mid)});
        break;
    case 589:
        if (mid >= ITEM_COLORS) {
            Fail(word);
            break;
        }
        // Colour 0 means undyed: no suffix and no flag. Any other valid colour replaces the
        // suffix, and BF_DYED makes BuildName choose the dyed wording.
        if (!mid)
            break;
        Encode(&m_tmp2, 8, {Id(ConstItemGetColor(mid))});
        SetSuffix(m_tmp2);
        m_flags |= BF_DYED;
        if (mid == 1)
            Line(0, 1, 2442, {Id(2378), Id(ConstItemGetColor(mid))});
        break;
    case 593: B(2438, {Id(2384), Num(lo)}); break;
    case 594: B(2438, {Id(2388), Num(mid)}); break;
    case 596: B(2439, {Id(2391), Num(lo)}); break;
    case 600:
        if (!skillOk(wide))
            break;
        // With a 601 word later in the group the skill waits for its rank; otherwise the line is
        // written now for rank 1.
        if (FollowsInGroup(index, 601))
            m_rememberedSkill = wide;
        else
            SkillLine(wide, 1, mark);
        break;
    case 601:
        if (m_rememberedSkill >= CONST_SKILLS)
            break;  // no 600 word named the skill
        // The rank is stored less one, so a Wide of 0 is rank 1.
        SkillLine(m_rememberedSkill, wide + 1, mark);
        break;
    case 638:
        if (!skillOk(word & 0xFFFF))
            break;
        // Skill and rank share one word here: bits 0 to 15 are the skill, and bits 16 and 17 are
        // the rank less one. Rank 4 is possible and gets no rank text in the suffix.
        SkillLine(word & 0xFFFF, ((word >> 16) & 3) + 1, mark);
        break;
    case 603: {
        const uint32_t text = ItemTypeGetNameText(mid);
        if (text == NO_TEXT)
            break;
        if (m_itemType == 8 && (m_itemFlags & 0x4000000)) {
            Encode(&m_tmp2, 56363, {Id(text)});
            Line(2, 0, 37404, {Coded(m_tmp2.Ptr())});
        } else {
            Line(2, 0, 37404, {Id(text)});
        }
        break;
    }
    case 606:
        if ((m_flags & BF_TYPE_NOTES) && lookup(mid + 3) != NO_TEXT)
            Line(2, 0, lookup(mid + 3));
        break;
    case 607: B(2470); break;
    case 608: B(2469); break;
    case 609:
        if (m_itemType == 5 && lookup(mid + 13) != NO_TEXT)
            Line(2, 0, 69415, {Id(lookup(mid + 13))});
        break;
    case 610: Line(1, 1, 2505); break;
    case 611:
        if (lookup(mid) != NO_TEXT)
            Line(2, 0, lookup(mid));
        break;
    case 615:
        if (lookup(lo + 2) != NO_TEXT)
            Line(2, 1, lookup(lo + 2), {Num(mid)});
        break;
    case 620: TypeScaled(lo, 2436, 2383); break;
    case 621: TypeScaled(mid, 2436, 2386); break;
    case 622:
    case 623:
    case 626: {
        const uint32_t m = ModifierOf(word);
        const uint32_t cond = m == 622 ? 27726 : m == 623 ? 31874 : 52063;
        static const uint32_t odd[] = {1, 3, 5};
        static const uint32_t ranks[] = {1, 2, 3};
        // The conditional picks one of two arrays, which works in a range loop only because both
        // have the same type and length. Each value writes its own condition and line with the
        // same bonus.
        for (uint32_t v : m == 623 ? ranks : odd) {
            Condition(cond, {Num(v)});
            B(2436, {Id(2372), Num(mid)});
        }
        break;
    }
    case 624:
        for (uint32_t t : {2094u, 2096u, 2100u, 2102u}) {
            Condition(2473, {Id(t), Num(lo)});
            B(2436, {Id(2372), Num(mid)});
        }
        break;
    case 625:
        if (TypeText(lo) == NO_TEXT)
            break;
        for (uint32_t v : {1u, 2u, 3u, 4u}) {
            Condition(52126, {Id(TypeText(lo)), Num(v)});
            B(2436, {Id(2372), Num(mid)});
        }
        break;
    case 627:
        // Writes four lines with the same amount at falling thresholds, each under its own
        // condition.
        for (uint32_t v : {80u, 60u, 40u, 20u}) {
            Condition(2491, {Id(2386), Num(v)});
            B(2436, {Id(2372), Num(mid)});
        }
        break;
    case 628:
        Condition(53730);
        B(2436, {Id(2372), Num(mid)});
        break;
    case 629:
    case 646:
        if (!dmgOk(lo))
            break;
        // TypeScaled takes the damage type from here when it is called with ~0u.
        m_scratchValue = lo;
        TypeScaled(mid, 53729, ~0u);
        break;
    case 631:
        // The value 9 is one past the last condition and stands for none. It is tested before the
        // range check so that it does not produce a log line. If either half is 9, neither line is
        // written.
        if (lo == 9 || mid == 9)
            break;
        if (!condOk(lo) || !condOk(mid))
            break;
        Condition(2482);
        B(2471, {Id(ConstCharGetConditionText(lo))});
        Condition(2482);
        B(2471, {Id(ConstCharGetConditionText(mid))});
        break;
    case 632:
        if (wide >= ITEM_DESCRIPTIONS) {
            Fail(word);
            break;
        }
        Line(2, 0, ConstItemGetDescription(wide));
        break;
    case 634:
        // Restriction ids from 45 upward stand for a group of attributes, so the damage line is
        // repeated under each member's own condition: id 46 writes four. Lower ids, and no
        // restriction, take the single line below.
        if (m_attribRestrict >= GROUP_FIRST && m_attribRestrict < CHAR_ATTRIBS) {
            for (uint32_t t : s_attribGroup[m_attribRestrict - GROUP_FIRST]) {
                Condition(2473, {Id(t), Num(m_restrictRank)});
                DamageLine(word);
            }
        } else {
            Restriction();
            DamageLine(word);
        }
        break;
    case 635:
        Restriction();
        Line(0, 1, 2438, {Id(2372), Num(mid)});
        break;
    case 636:
        // Here just the first group is spread out over its members; other restrictions are written
        // as a single condition.
        if (m_attribRestrict == GROUP_FIRST) {
            for (uint32_t t : s_attribGroup[0]) {
                Condition(2473, {Id(t), Num(m_restrictRank)});
                Line(0, 1, bySign(Sgn(word), 2436, 2430), {Id(2071), Num(Abs(Sgn(word)))});
            }
        } else {
            Restriction();
            Line(0, 1, bySign(Sgn(word), 2436, 2430), {Id(2071), Num(Abs(Sgn(word)))});
        }
        break;
    case 637:
    case 641:
        Restriction();
        Line(0, 1, bySign(Sgn(word), 2436, 2430), {Id(2069), Num(Abs(Sgn(word)))});
        // The first line has consumed the condition, so the second line needs it again.
        Restriction();
        B(bySign(Sgn(word), 2436, 2430), {Id(2372), Num(Abs(Sgn(word)))});
        break;
    case 639: B(2430, {Id(56143), Num(mid)}); break;
    case 640:
    case 642: {
        const uint32_t t = ModifierOf(word) == 640 ? 2375 : 2392;
        Condition(2439, {Id(2376), Num(mid)});
        // Without a restriction there is no attribute to name, so a text with one parameter fewer
        // is used.
        if (!RestrictionSet())
            B(56260, {Id(t)});
        else
            B(2433, {Id(t), attr(m_attribRestrict)});
        break;
    }
    case 643:
        Condition(2439, {Id(2376), Num(mid)});
        B(2436, {RestrictionSet() ? attr(m_attribRestrict) : Id(56454), Num(1)});
        break;
    case 644: {
        // The attribute is taken from the first 542 word later in the group. Without one the line
        // uses the general text 56454. The attribute is checked here again because the 542 word
        // has not been processed yet.
        uint32_t later = CHAR_ATTRIBS;
        for (uint32_t i = index + 1; i < m_groupEnd; ++i) {
            const uint32_t w = m_code[i];
            if (w < ITEM_CODE_TERMINATOR && !(w & 0x40000) && ModifierOf(w) == 542) {
                later = Mid(w);
                break;
            }
        }
        if (later != CHAR_ATTRIBS && !attrOk(later))
            break;
        Condition(2481);
        B(2436, {later < CHAR_ATTRIBS ? attr(later) : Id(56454), Num(lo)});
        break;
    }
    case 645:
        if (mid == 9 || !condOk(mid))
            break;
        Condition(2481);
        B(2471, {Id(ConstCharGetConditionText(mid))});
        break;
    // This modifier reads the whole 18 bits as its amount, where 563 uses the ten-bit form with
    // the same text.
    case 649: S(2069, Sgn18(word)); break;
    // Unknown modifiers are ignored without being counted. A 633 word ends up here too, since
    // Build has already read it.
    default: break;
    }
}

// Reads the base, prefix, suffix and flags left by the code words and changes none of them, so
// Build can call it twice. The result stays in m_name; out may be null.
void NameBuilder::BuildName(uint32_t count, std::wstring* out) {
    TextWordArray& name = m_name;
    const bool hasP = m_prefix.Count() != 0;
    const bool hasS = m_suffix.Count() != 0;
    const bool dyed = (m_flags & BF_DYED) != 0;
    // For type 8 the attribute text replaces the whole name, so count, base, prefix and suffix
    // play no part.
    if (m_itemType == 8 && m_itemAttribText != NO_TEXT) {
        Encode(&name, 56261, {Id(m_itemAttribText)});
    } else if (count > 1 || (m_flags & BF_PLURAL)) {
        if (hasP && hasS)
            Encode(&name, dyed ? 2360 : 2359,
                   {Num(count), Coded(m_base.Ptr()), Coded(m_prefix.Ptr()), Coded(m_suffix.Ptr())});
        else if (hasP)
            Encode(&name, 2358, {Num(count), Coded(m_base.Ptr()), Coded(m_prefix.Ptr())});
        else if (hasS)
            Encode(&name, dyed ? 2362 : 2361,
                   {Num(count), Coded(m_base.Ptr()), Coded(m_suffix.Ptr())});
        else
            Encode(&name, 2357, {Num(count), Coded(m_base.Ptr())});
    } else {
        if (hasP && hasS)
            Encode(&name, dyed ? 2354 : 2353,
                   {Coded(m_base.Ptr()), Coded(m_prefix.Ptr()), Coded(m_suffix.Ptr())});
        else if (hasP)
            Encode(&name, 2352, {Coded(m_base.Ptr()), Coded(m_prefix.Ptr())});
        else if (hasS)
            Encode(&name, dyed ? 2356 : 2355, {Coded(m_base.Ptr()), Coded(m_suffix.Ptr())});
        else {
            // With neither prefix nor suffix the base string is itself the name and is copied
            // without a wrapping text.
            name.Truncate(0);
            TextBufferAppendCoded(&name, m_base.Ptr());
        }
    }
    if (m_flags & BF_COLORED) {
        uint32_t wrap = 2365;
        if ((m_itemFlags & 0x10) && (m_itemFlags & 0x10000000))
            wrap = 65820;
        else if (m_itemFlags & 0x10)
            wrap = 2371;
        else if (m_itemFlags & 0x20000)
            wrap = 2368;
        else if (m_itemFlags & 0x400000)
            wrap = 2370;
        else if (m_flags & BF_OWN_COLOR)
            wrap = 2367;
        // Encoded into m_tmp and copied back, because the name cannot be both the input and the
        // output of one encoding.
        Encode(&m_tmp, wrap, {Coded(name.Ptr())});
        name.Truncate(0);
        TextBufferAppendCoded(&name, m_tmp.Ptr());
    }
    if (m_flags & BF_PRICE)
        TextBufferAppendId(&name, 71729);
    if (out)
        out->assign(name.Ptr(), name.Count() - 1);
}

void NameBuilder::FormatGold(TextWordArray* out, uint32_t amount, bool longFlag) {
    // One thousand of the smaller unit make one of the larger. 12345 is written as 12 and 345,
    // 3000 as 3 alone and 500 as 500 alone; an amount of 0 is shown in the smaller unit.
    const uint32_t g = amount / 1000, s = amount % 1000;
    if (!g)
        TextBufferEncode(out, 2498, {{TEXT_PARAM_NUM1, s}});
    else if (!s)
        TextBufferEncode(out, 2499, {{TEXT_PARAM_NUM1, g}});
    else
        TextBufferEncode(out, longFlag ? 2500 : 2501, {{TEXT_PARAM_NUM1, g}, {2u, s}});
}

const CodedString* NameBuilder::Build(const wchar_t* baseName, uint32_t quantity, uint32_t type,
                                      uint32_t scaling, uint32_t nameFlags, uint32_t itemFlags,
                                      uint32_t unitValue, uint32_t price, uint32_t codeCount,
                                      const uint32_t* code, std::wstring* name,
                                      std::wstring* nameSingle, std::wstring* description) {
    // Step 1: reset.
    m_baseName = baseName;
    m_itemFlags = itemFlags;
    m_itemType = type;
    m_scaling = scaling;
    m_attribRestrict = CHAR_ATTRIBS;
    m_restrictRank = 0;
    m_colorCurr = 1;
    m_damageType = DAMAGE_TYPES;
    m_itemAttribText = NO_TEXT;
    m_section = 2;
    m_scratchKind = 0;
    m_scratchAttrib = 0;
    m_scratchValue = 0;
    // Conditions can still be pending from the previous item, and without this they would attach
    // to the first line of the next one.
    m_cond.Truncate(0);
    m_prefix.Truncate(0);
    m_line.Truncate(0);
    for (TextWordArray& section : m_sections)
        section.Truncate(0);
    m_suffix.Truncate(0);
    m_code = code;
    m_codeCount = codeCount;
    m_mark = MARK_NONE;
    for (bool& seen : m_seen)
        seen = false;
    m_skipNext = false;
    m_rememberedSkill = CONST_SKILLS;
    m_failures = 0;
    m_flags = 0;
    if (nameFlags & NF_COLORED)
        m_flags |= BF_COLORED;
    if (nameFlags & NF_ALT_COND)
        m_flags |= BF_ALT_COND;
    if (nameFlags & NF_PLURAL)
        m_flags |= BF_PLURAL;
    if (nameFlags & NF_NO_NAME_PARTS)
        m_flags |= BF_NO_NAME_PARTS;

    // A null or empty base name goes the same way as an invalid one. m_base is therefore filled in
    // either case, which BuildName relies on.
    if (baseName && baseName[0] && TextValidateCoded(baseName)) {
        m_base.Truncate(0);
        TextBufferAppendCoded(&m_base, baseName);
    } else {
        LogMsgA(LOG_WARNING, "Item name: %s; text 0 stands for it",
                baseName ? "the base name is not a valid coded string" : "no base name");
        TextBufferEncodeId(&m_base, 0);
    }

    // The separators are constant, so they are encoded once in the builder's life; both are made
    // together and one test covers them.
    if (!m_sep2.Count()) {
        TextBufferEncodeId(&m_sep2, 2);
        TextBufferEncodeId(&m_sep2475, 2475);
    }

    // Step 2: leading lines.
    if ((nameFlags & NF_PRICE) && price)
        m_flags |= BF_PRICE;
    // This flag controls the closing notes and the lines of modifier 606. The leading note further
    // down depends on NF_TYPE_NOTES instead.
    if (nameFlags & NF_TYPE_LINES)
        m_flags |= BF_TYPE_NOTES;
    if (itemFlags & 0x800000)
        Line(1, COLOR_OWN, 2453);
    // Looks at bits 26 and 27 as a pair: bit 27 must be set and bit 26 clear.
    if (((itemFlags >> 26) & 3) == 2)
        Line(2, COLOR_OWN, 55327);
    if ((itemFlags & 0x2) && (itemFlags & 0x4000) && type != 0)
        Line(2, 1, 70534);
    if (nameFlags & NF_TYPE_NOTES) {
        uint32_t text = NO_TEXT;
        if (type == 0 || type == 17)
            text = 2461;
        else if (type == 8)
            text = 2454;
        else if (type == 21)
            text = 2460;
        else if (type == 11 && !(itemFlags & 0x20100))
            text = (itemFlags & 0x20) ? 2458 : 2457;
        if (text != NO_TEXT)
            Line(0, 1, text);
    }
    if (type == 17)
        m_flags |= BF_NO_CODE;
    if ((itemFlags & 0x200000) && type != 5)
        Line(2, 0, type == 32 ? 2451 : 2452);
    // The restriction is read in a pass of its own because words before the 633 word may already
    // need it. The search ends at the first such word. The count is tested first, so a null array
    // is fine with a count of 0.
    for (uint32_t i = 0; i < codeCount && code[i] != ITEM_CODE_TERMINATOR; ++i) {
        const uint32_t word = code[i];
        if (word >= ITEM_CODE_TERMINATOR || ModifierOf(word) != 633)
            continue;
        // Equality is allowed because CHAR_ATTRIBS itself means no restriction; RestrictionSet
        // then answers false.
        if (Mid(word) <= CHAR_ATTRIBS) {
            m_restrictRank = Lo(word);
            m_attribRestrict = Mid(word);
        } else {
            Fail(word);
        }
        break;
    }

    // Step 3: the code words, group by group.
    if (!(m_flags & BF_NO_CODE)) {
        // The list ends at the terminator or at the count, whichever comes first.
        uint32_t end = 0;
        while (end < codeCount && code[end] != ITEM_CODE_TERMINATOR)
            ++end;
        uint32_t groupStart = 0;
        while (groupStart < end) {
            // A group runs up to and including the first word with bit 19. For words A, B with the
            // bit, and C, the groups are {A, B} and {C}. A last group without the bit ends with
            // the list. Each group holds at least one word, so the loop moves forward.
            m_groupEnd = groupStart;
            while (m_groupEnd < end && !(code[m_groupEnd] & 0x80000))
                ++m_groupEnd;
            if (m_groupEnd < end)
                ++m_groupEnd;  // the word with bit 19 belongs to the group
            for (uint32_t i = groupStart; i < m_groupEnd; ++i) {
                const uint32_t word = code[i];
                if (m_skipNext) {
                    m_skipNext = false;
                    // A skipped word also ends the reach of the mark, so the word after it cannot
                    // replace a prefix or suffix.
                    m_mark = MARK_NONE;
                    continue;
                }
                if (word >= ITEM_CODE_TERMINATOR || (word & 0x40000)) {
                    m_mark = MARK_NONE;
                    continue;
                }
                Modifier(i);
            }
            WriteLine();
            groupStart = m_groupEnd;
        }
    }

    // Step 6: value, price and type notes.
    if ((nameFlags & NF_VALUE) && unitValue && type != 20 && type != 3 && (itemFlags & 0x1)) {
        FormatGold(&m_tmp2, quantity * unitValue, false);
        Line(2, 0, 2442, {Id(2393), Coded(m_tmp2.Ptr())});
    }
    if (m_flags & BF_PRICE) {
        FormatGold(&m_tmp2, price, false);
        Line(2, 8, 2442, {Id(71728), Coded(m_tmp2.Ptr())});
    }
    if (m_flags & BF_TYPE_NOTES) {
        uint32_t text = NO_TEXT;
        switch (type) {
        case 0:
        case 17: text = 2462; break;
        case 8: text = 2455; break;
        case 10: text = 2456; break;
        case 14: text = 2459; break;
        case 31: text = 2463; break;
        case 33: text = 771; break;
        case 34: text = 770; break;
        default: break;
        }
        if (text != NO_TEXT)
            Line(2, 0, text);
    }

    // One line per item however many words failed, so a bad list cannot flood the log.
    if (m_failures)
        LogMsgA(LOG_WARNING,
                "Item name: %u code word(s) with values outside their tables skipped "
                "(first 0x%08x)",
                m_failures, m_firstFailure);

    // Step 7: the names.
    const uint32_t count = type == 20 ? unitValue : quantity;
    BuildName(count, name);
    // Has to be the last BuildName call: both write to m_name, and the return value below relies
    // on the single name being there.
    BuildName(1, nameSingle);

    // Step 8: the description.
    m_desc.Truncate(0);
    for (const TextWordArray& section : m_sections) {
        // Empty sections are skipped before the separator is added, so they leave no blank line.
        if (!section.Count())
            continue;
        if (m_desc.Count())
            Join(&m_desc, m_sep2);
        Join(&m_desc, section);
    }
    if (description) {
        // The count is tested before one is subtracted, since an empty buffer has no terminator to
        // leave out.
        if (m_desc.Count())
            description->assign(m_desc.Ptr(), m_desc.Count() - 1);
        else
            description->clear();
    }
    // The pointer leads into the builder's own buffers. It is good until the next Build or until
    // the builder is freed, so callers that need it longer must copy it.
    return m_desc.Count() ? m_desc.Ptr() : m_name.Ptr();  // the single name, built last
}

NameBuilder* INameBuilderCreate() { return new NameBuilder; }
void INameBuilderFree(NameBuilder* builder) { delete builder; }

}  // namespace ItemClient

using namespace ItemClient;

const CodedString* ItemNameBuild(const wchar_t* baseName, uint32_t quantity, uint32_t type,
                                 uint32_t scaling, uint32_t nameFlags, uint32_t itemFlags,
                                 uint32_t unitValue, uint32_t price, uint32_t codeCount,
                                 const uint32_t* code, std::wstring* name,
                                 std::wstring* nameSingle, std::wstring* description) {
    // The builder is created on first use and kept in the context for later items;
    // INameBuilderFree is its counterpart. The context must exist, as it is used without a test.
    // The result shares the builder's buffers and is overwritten by the next item.
    ItemCliContext* context = IItemCliGetContext();
    if (!context->nameBuilder)
        context->nameBuilder = INameBuilderCreate();
    return context->nameBuilder->Build(baseName, quantity, type, scaling, nameFlags, itemFlags,
                                       unitValue, price, codeCount, code, name, nameSingle,
                                       description);
}

// Uses the same split and texts as NameBuilder::FormatGold, but returns the result of TextEncode
// and needs no builder. A change to one has to be made in the other to keep the amounts alike.
const CodedString* ItemNameFormatGold(uint32_t amount, bool longFlag) {
    const uint32_t g = amount / 1000, s = amount % 1000;
    if (!g)
        return TextEncode(2498, {{TEXT_PARAM_NUM1, s}});
    if (!s)
        return TextEncode(2499, {{TEXT_PARAM_NUM1, g}});
    return TextEncode(longFlag ? 2500 : 2501, {{TEXT_PARAM_NUM1, g}, {2u, s}});
}

void IItemCliBuildNames(CItem* item) {
    // The flags 255 switch on colour, price, value and the type lines and notes. The bits from
    // 0x100 up stay off, so name parts are used and the counted wording needs a quantity above 1.
    // Scaling 0 shows damage as a range. The returned pointer can be dropped because the three
    // strings are copies.
    ItemNameBuild(item->m_baseName.c_str(), item->m_quantity, item->m_data.type, 0, 255,
                  item->m_data.flags, item->m_data.value, item->m_price,
                  (uint32_t)item->m_code.size(), item->m_code.data(), &item->m_name,
                  &item->m_nameSingle, &item->m_description);
}
