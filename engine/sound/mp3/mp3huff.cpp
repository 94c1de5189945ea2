// Huffman decoding of Layer III: per table a first-level lookup of the next 8
// bits, which resolves every code of at most 8 bits, and a binary tree for the
// longer codes, both built once from the standard's code lists.
#include "engine/sound/mp3/mp3_int.h"

#include <cstring>

#include "base/os/oserr.h"

#include "engine/sound/mp3/mp3huff_tables.inc"

namespace {

struct CodeList {
    const Mp3HuffCode* codes;
    uint16_t count;
    uint8_t linbits;
};

#define VH_CODES(n) s_mp3HuffCodes##n, (uint16_t)(sizeof(s_mp3HuffCodes##n) / sizeof(Mp3HuffCode))
const CodeList s_codeLists[34] = {
    {nullptr, 0, 0}, {VH_CODES(1), 0}, {VH_CODES(2), 0}, {VH_CODES(3), 0},
    {nullptr, 0, 0}, {VH_CODES(5), 0}, {VH_CODES(6), 0}, {VH_CODES(7), 0},
    {VH_CODES(8), 0}, {VH_CODES(9), 0}, {VH_CODES(10), 0}, {VH_CODES(11), 0},
    {VH_CODES(12), 0}, {VH_CODES(13), 0}, {nullptr, 0, 0}, {VH_CODES(15), 0},
    {VH_CODES(16), 1}, {VH_CODES(16), 2}, {VH_CODES(16), 3}, {VH_CODES(16), 4},
    {VH_CODES(16), 6}, {VH_CODES(16), 8}, {VH_CODES(16), 10}, {VH_CODES(16), 13},
    {VH_CODES(24), 4}, {VH_CODES(24), 5}, {VH_CODES(24), 6}, {VH_CODES(24), 7},
    {VH_CODES(24), 8}, {VH_CODES(24), 9}, {VH_CODES(24), 11}, {VH_CODES(24), 13},
    {VH_CODES(32), 0}, {VH_CODES(33), 0},
};
#undef VH_CODES

// A lookup entry: a resolved code (length 1..8, pair) or, with length 0, the
// tree node reached after 8 bits.
struct LookupEntry {
    uint8_t length;
    uint8_t x;
    uint8_t y;
    uint16_t node;
};

// A tree node: two children, or at a leaf the pair.
struct TreeNode {
    uint16_t child[2];
    uint8_t x;
    uint8_t y;
    uint8_t leaf;
};

// The distinct code lists: 0..15 (own), 16 (shared by 16..23), 24 (shared by
// 24..31), 32, 33.
constexpr uint32_t MAX_NODES = 512;
struct Decoder {
    LookupEntry lookup[256];
    TreeNode nodes[MAX_NODES];
    uint32_t nodeCount;
};
Decoder s_decoders[34];

void BuildDecoder(Decoder* dec, const CodeList& list) {
    memset(dec, 0, sizeof(*dec));
    dec->nodeCount = 1;
    for (uint32_t i = 0; i < list.count; ++i) {
        const Mp3HuffCode& c = list.codes[i];
        uint32_t node = 0;
        for (int bit = c.length - 1; bit >= 0; --bit) {
            const uint32_t b = (c.code >> bit) & 1;
            if (!dec->nodes[node].child[b]) {
                ASSERT(dec->nodeCount < MAX_NODES);
                dec->nodes[node].child[b] = (uint16_t)dec->nodeCount++;
            }
            node = dec->nodes[node].child[b];
        }
        dec->nodes[node].leaf = 1;
        dec->nodes[node].x = c.x;
        dec->nodes[node].y = c.y;
        if (c.length <= 8) {
            const uint32_t first = (uint32_t)c.code << (8 - c.length);
            for (uint32_t j = 0; j < (1u << (8 - c.length)); ++j) {
                LookupEntry& e = dec->lookup[first + j];
                e.length = c.length;
                e.x = c.x;
                e.y = c.y;
            }
        }
    }
    // Every 8-bit prefix of a longer code ends at an inner node.
    for (uint32_t p = 0; p < 256; ++p) {
        LookupEntry& e = dec->lookup[p];
        if (e.length)
            continue;
        uint32_t node = 0;
        for (int bit = 7; bit >= 0 && node < dec->nodeCount; --bit)
            node = dec->nodes[node].child[(p >> bit) & 1];
        e.node = (uint16_t)node;
    }
}

inline uint32_t Peek32(const Mp3Bits* bits) {
    const uint8_t* p = bits->data + (bits->pos >> 3);
    const uint32_t word = ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
    const uint32_t next = p[4];
    const uint32_t shift = bits->pos & 7;
    return shift ? (word << shift) | (next >> (8 - shift)) : word;
}

inline void Skip(Mp3Bits* bits, uint32_t count) {
    bits->pos += count;
    if (bits->pos > bits->limit)
        bits->pos = bits->limit;
}

}  // namespace

const Mp3HuffCode* IMp3HuffCodes(uint32_t table, uint32_t* count) {
    ASSERT(table < 34);
    *count = s_codeLists[table].count;
    return s_codeLists[table].codes;
}

uint32_t IMp3HuffLinbits(uint32_t table) {
    ASSERT(table < 34);
    return s_codeLists[table].linbits;
}

void IMp3BuildHuffman() {
    for (uint32_t t = 0; t < 34; ++t) {
        if (s_codeLists[t].codes)
            BuildDecoder(&s_decoders[t], s_codeLists[t]);
    }
}

uint32_t IMp3GetBits(Mp3Bits* bits, uint32_t count) {
    if (!count)
        return 0;
    // Bits beyond the limit read as zeros: the reservoir keeps zero bytes
    // after its valid end, and the position never passes the limit.
    uint32_t value = Peek32(bits) >> (32 - count);
    const uint32_t left = bits->limit - bits->pos;
    if (count > left)
        value &= ~((1u << (count - left)) - 1);
    Skip(bits, count);
    return value;
}

void IMp3HuffDecode(Mp3Bits* bits, uint32_t table, uint32_t* x, uint32_t* y) {
    if (table >= 34 || !s_codeLists[table].codes) {
        *x = *y = 0;
        return;
    }
    const Decoder& dec = s_decoders[table];
    const uint32_t word = Peek32(bits);
    const LookupEntry& e = dec.lookup[word >> 24];
    if (e.length) {
        *x = e.x;
        *y = e.y;
        Skip(bits, e.length);
        return;
    }
    uint32_t node = e.node;
    uint32_t used = 8;
    while (!dec.nodes[node].leaf && used < 32) {
        node = dec.nodes[node].child[(word >> (31 - used)) & 1];
        ++used;
    }
    *x = dec.nodes[node].x;
    *y = dec.nodes[node].y;
    Skip(bits, used);
}
