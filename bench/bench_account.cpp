// Skill template codes encoded and decoded per second beside a plain
// table-driven Base64 of the same bytes, in one run. The templates are 256
// valid builds of player skills; the plain Base64 codes the bytes of their
// bit layouts with the standard alphabet and bit order.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/services/bitio.h"
#include "bench/bench.h"
#include "game/account/accountcli.h"
#include "game/const/constchar.h"
#include "game/const/constskill.h"

namespace {

constexpr unsigned TEMPLATES = 256;
// A character's index here is its 6-bit value: PlainEncode indexes the string directly and
// PlainDecode inverts it into a table, so the order must stay as it is.
const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The generator starts from a fixed seed, so each run measures the same builds as long as the
// skill and attribute tables stay the same.
std::vector<AccountTemplateDataSkill> Builds() {
    std::vector<uint32_t> skills;
    for (uint32_t id = 1; id < CONST_SKILLS; ++id) {
        const SkillData* row = ConstSkillGet(id);
        if (row->useClass == 1 && (row->profession == 0 || row->profession == 1))
            skills.push_back(id);
    }
    std::vector<uint32_t> attribs;
    uint32_t cursor = 0;
    // The cursor carries the search position between calls; a result of CHAR_ATTRIBS or above ends
    // the loop.
    for (uint32_t a; (a = ConstAttribFindByProfession(1, &cursor)) < CHAR_ATTRIBS;)
        attribs.push_back(a);
    std::vector<AccountTemplateDataSkill> builds(TEMPLATES);
    uint32_t seed = 13;
    // Steps the generator, then yields its upper 24 bits, as the low bits of a power-of-two
    // generator repeat quickly. From 13 the first state is 1460808642, giving 5706283, so the
    // first build gets 5706283 % 5 = 3 attributes.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (AccountTemplateDataSkill& b : builds) {
        // Attribute entries past attribCount keep this reset state; they matter because the decode
        // check compares whole structs.
        b = {};
        b.profPrimary = 1;
        b.attribCount = next() % 5;
        for (uint32_t i = 0; i < b.attribCount; ++i) {
            b.attrib[i] = attribs[next() % attribs.size()];
            b.attribValue[i] = next() % 13;
        }
        for (uint32_t& s : b.skill)
            s = skills[next() % skills.size()];
    }
    return builds;
}

// Writes no '=' padding: one leftover byte gives two characters and two give three.
std::string PlainEncode(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Packs three bytes with the first on top: 4D 61 6E gives the indices 19, 22, 5, 46,
        // "TWFu".
        const uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out += ALPHABET[v >> 18];
        out += ALPHABET[v >> 12 & 63];
        out += ALPHABET[v >> 6 & 63];
        out += ALPHABET[v & 63];
    }
    // The missing low bytes count as zero: a lone FF gives the indices 63 and 48, "/w".
    if (i < bytes.size()) {
        uint32_t v = bytes[i] << 16;
        if (i + 1 < bytes.size())
            v |= bytes[i + 1] << 8;
        out += ALPHABET[v >> 18];
        out += ALPHABET[v >> 12 & 63];
        if (i + 1 < bytes.size())
            out += ALPHABET[v >> 6 & 63];
    }
    return out;
}

// Stops at the first character outside the alphabet and returns the bytes completed so far;
// leftover bits short of a byte are dropped.
std::vector<uint8_t> PlainDecode(const std::string& text) {
    static int8_t table[256];
    // The static table starts zeroed, so 'B', whose value is 1, shows whether it was filled; 'A'
    // could not, its value being 0.
    if (!table[(uint8_t)'B']) {
        memset(table, -1, sizeof(table));
        for (int i = 0; i < 64; ++i)
            table[(uint8_t)ALPHABET[i]] = (int8_t)i;
    }
    std::vector<uint8_t> out;
    out.reserve(text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = table[(uint8_t)c];
        if (v < 0)
            break;
        acc = acc << 6 | (uint32_t)v;
        bits += 6;
        // At most 6 bits wait before a character, so each completes at most one byte. For "/w",
        // acc is 4080 with 12 bits; shifting by 4 gives FF.
        if (bits >= 8) {
            bits -= 8;
            out.push_back((uint8_t)(acc >> bits));
        }
    }
    return out;
}

}  // namespace

// The encode comparison must run first, since it fills the codes and plainCodes that the decode
// comparison reads.
BENCH(account_template) {
    const std::vector<AccountTemplateDataSkill> builds = Builds();
    std::vector<std::vector<uint8_t>> layouts;
    std::vector<std::wstring> codes(TEMPLATES);
    std::vector<std::string> plainCodes(TEMPLATES);
    // Built before timing, so the plain side pays only for Base64, while ours starts from the
    // struct.
    for (const AccountTemplateDataSkill& b : builds) {
        TArray<uint8_t> bytes;
        CBitWriter writer;
        writer.Init(&bytes);
        AccountTemplateWriteSkill(&writer, b);
        writer.Flush();
        layouts.emplace_back(bytes.Ptr(), bytes.Ptr() + bytes.Count());
    }

    // Each run overwrites these totals, so the check compares the lengths from the last run of
    // each side, not the characters.
    size_t oursChars = 0, plainChars = 0;
    BenchCompare(
        "skill template codes encoded, 256 builds", "plain table-driven Base64 of the bytes",
        BenchRate("code/s", TEMPLATES),
        [&] {
            size_t chars = 0;
            for (unsigned i = 0; i < TEMPLATES; ++i) {
                AccountTemplateEncodeSkill(builds[i], &codes[i]);
                chars += codes[i].size();
            }
            oursChars = chars;
        },
        [&] {
            size_t chars = 0;
            for (unsigned i = 0; i < TEMPLATES; ++i) {
                plainCodes[i] = PlainEncode(layouts[i]);
                chars += plainCodes[i].size();
            }
            plainChars = chars;
        },
        [&] { return oursChars == plainChars && oursChars != 0; });

    bool oursSame = false, plainSame = false;
    BenchCompare(
        "skill template codes decoded, 256 builds", "plain table-driven Base64 of the bytes",
        BenchRate("code/s", TEMPLATES),
        [&] {
            bool same = true;
            for (unsigned i = 0; i < TEMPLATES; ++i) {
                AccountTemplateDataSkill data;
                uint32_t error = 0;
                // memcmp runs only after a successful decode, while &= keeps the loop decoding the
                // remaining codes after a failure.
                same &= AccountTemplateDecodeSkillText(codes[i].c_str(), &data, &error) &&
                        !memcmp(&data, &builds[i], sizeof(data));
            }
            oursSame = same;
        },
        [&] {
            bool same = true;
            for (unsigned i = 0; i < TEMPLATES; ++i)
                same &= PlainDecode(plainCodes[i]) == layouts[i];
            plainSame = same;
        },
        [&] { return oursSame && plainSame; });
}
