// The character summary's writer and reader. Older records are converted
// one version at a time (3 to 4, 4 to 5, 5 to 6) into a scratch buffer; the
// reader then takes the fields of the current layout.
#include "game/mission/charsummary.h"

#include <cstring>

namespace {

// The count byte sits at 32; bytes 33 to 36 are written as zero by the packer and ignored by the
// reader, and entries start at 37.
constexpr uint32_t HEAD_BYTES = 37;       // versions 4 to 6
constexpr uint32_t V3_HEAD_BYTES = 33;
constexpr uint32_t V6_ENTRY_BYTES = 5;
constexpr uint32_t OLD_ENTRY_BYTES = 4;
// 37 + 5 * 5 = 62 bytes, which also holds the largest older record (57 bytes in versions 4 and 5,
// 53 in version 3).
constexpr uint32_t MAX_BYTES = HEAD_BYTES + V6_ENTRY_BYTES * CHAR_SUMMARY_ENTRIES;

// Assembled byte by byte, so records are little-endian and need no alignment.
uint16_t Get16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
uint32_t Get32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(v >> (8 * i));
}

// A record under conversion.
struct Record {
    uint8_t bytes[MAX_BYTES];
    uint32_t size;
};

bool Upgrade3To4(const Record& in, Record* out) {
    // Asks for 37 bytes although the head is 33, so a version-3 record without entries still needs
    // four bytes after its count.
    if (in.size <= 36 || Get16(in.bytes) != 3)
        return false;
    const uint32_t count = in.bytes[32];
    if (count > CHAR_SUMMARY_ENTRIES || in.size < V3_HEAD_BYTES + OLD_ENTRY_BYTES * count)
        return false;
    // Clears bytes 33 to 36 of the longer head, which have no source in version 3.
    memset(out->bytes, 0, sizeof(out->bytes));
    Put16(out->bytes, 4);
    memcpy(out->bytes + 2, in.bytes + 2, 6);
    memcpy(out->bytes + 8, in.bytes + 8, 4);
    // The version-3 word at 12 is dropped.
    memcpy(out->bytes + 12, in.bytes + 16, 16);
    // Version 3 holds no flags word, so its low field is derived from bits 20 to 23 of the
    // appearance word: 0x00700000 gives 7 and stores 2, while 0x00100000 gives 1 and stores 1.
    const uint32_t profession = (Get32(in.bytes + 8) >> 20) & 0xF;
    Put32(out->bytes + 28, profession == 7 || profession == 8 ? 2 : 1);
    out->bytes[32] = (uint8_t)count;
    memcpy(out->bytes + HEAD_BYTES, in.bytes + V3_HEAD_BYTES, OLD_ENTRY_BYTES * count);
    out->size = HEAD_BYTES + OLD_ENTRY_BYTES * count;
    return true;
}

// Versions 4 and 5 share the head of version 6 and have 4-byte entries.
bool CheckOld(const Record& in, uint32_t version) {
    // The size test comes first because the count at byte 32 is read next.
    if (in.size < HEAD_BYTES || Get16(in.bytes) != version)
        return false;
    const uint32_t count = in.bytes[32];
    return count <= CHAR_SUMMARY_ENTRIES && in.size >= HEAD_BYTES + OLD_ENTRY_BYTES * count;
}

bool Upgrade4To5(const Record& in, Record* out) {
    if (!CheckOld(in, 4))
        return false;
    const uint32_t count = in.bytes[32];
    // Sized from the count, not from the input, so trailing bytes are dropped here.
    out->size = HEAD_BYTES + OLD_ENTRY_BYTES * count;
    memcpy(out->bytes, in.bytes, out->size);
    Put16(out->bytes, 5);
    // Keeps the fields in bits 0 to 13, sets bit 14 and clears the rest. A version-3 record that
    // got 2 becomes 0x4002, so summary[27] reads 1 for records converted from 3 or 4.
    Put32(out->bytes + 28, (Get32(in.bytes + 28) & 0x3FFF) | 0x4000);
    return true;
}

bool Upgrade5To6(const Record& in, Record* out) {
    if (!CheckOld(in, 5))
        return false;
    const uint32_t count = in.bytes[32];
    memcpy(out->bytes, in.bytes, HEAD_BYTES);
    Put16(out->bytes, 6);
    Put32(out->bytes + 28, Get32(in.bytes + 28) & 0x7FFF);
    // Entries widen from 4 to 5 bytes, so the second moves from offset 41 to 42; the added byte is
    // 0 and ends up in summary[17 + i].
    for (uint32_t i = 0; i < count; ++i) {
        memcpy(out->bytes + HEAD_BYTES + V6_ENTRY_BYTES * i, in.bytes + HEAD_BYTES + OLD_ENTRY_BYTES * i,
               OLD_ENTRY_BYTES);
        out->bytes[HEAD_BYTES + V6_ENTRY_BYTES * i + 4] = 0;
    }
    out->size = HEAD_BYTES + V6_ENTRY_BYTES * count;
    return true;
}

using Converter = bool (*)(const Record& in, Record* out);
// Indexed by the version converted from; none below 3.
constexpr Converter CONVERTERS[CHAR_SUMMARY_VERSION] = {
    nullptr, nullptr, nullptr, Upgrade3To4, Upgrade4To5, Upgrade5To6};

}  // namespace

// The entry fields lie in three parallel runs of five words, from 7, 12 and 17. A count above 5 is
// cut to 5, and values wider than their packed field lose their high bits.
void CharSummaryPack(const uint32_t summary[CHAR_SUMMARY_WORDS], std::vector<uint8_t>* buffer) {
    const uint32_t count = summary[6] <= CHAR_SUMMARY_ENTRIES ? summary[6] : CHAR_SUMMARY_ENTRIES;
    uint8_t out[MAX_BYTES] = {};
    Put16(out, CHAR_SUMMARY_VERSION);
    Put16(out + 2, summary[23]);
    Put32(out + 4, summary[24]);
    Put32(out + 8, summary[0]);
    for (int i = 0; i < 4; ++i)
        Put32(out + 12 + 4 * i, summary[2 + i]);
    // Words 1, 22, 25, 26 and 27 holding 2, 3, 1, 5 and 1 pack to 0x5632. The reader's shifts and
    // masks must mirror this layout.
    const uint32_t flags = (summary[1] & 0xF) | ((summary[22] & 0x1F) << 4) | ((summary[25] & 1) << 9) |
                           ((summary[26] & 0xF) << 10) | ((summary[27] & 1) << 14);
    Put32(out + 28, flags);
    out[32] = (uint8_t)count;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = out + HEAD_BYTES + V6_ENTRY_BYTES * i;
        Put16(e, summary[7 + i]);
        Put16(e + 2, summary[12 + i]);
        e[4] = (uint8_t)summary[17 + i];
    }
    // Only the used part is appended: two entries make 47 bytes.
    buffer->insert(buffer->end(), out, out + HEAD_BYTES + V6_ENTRY_BYTES * count);
}

// All checks come before the first field is stored, so a refused record leaves the summary all
// zero.
bool CharSummaryUnpack(uint32_t bytes, const void* record, uint32_t summary[CHAR_SUMMARY_WORDS],
                       bool* upgraded) {
    memset(summary, 0, CHAR_SUMMARY_WORDS * sizeof(uint32_t));
    if (upgraded)
        *upgraded = false;
    if (!record || bytes < 2)
        return false;
    const uint8_t* data = static_cast<const uint8_t*>(record);
    uint32_t version = Get16(data);
    // Must precede the table lookup, which the version indexes.
    if (version > CHAR_SUMMARY_VERSION)
        return false;
    Record scratch[2];
    const uint8_t* rec = data;
    uint32_t size = bytes;
    if (version < CHAR_SUMMARY_VERSION) {
        if (!CONVERTERS[version])
            return false;
        // Only the bytes a converter can use are copied; it checks the size.
        scratch[0].size = bytes < MAX_BYTES ? bytes : MAX_BYTES;
        memcpy(scratch[0].bytes, data, scratch[0].size);
        int at = 0;
        // Each step writes to the other buffer, since a converter needs separate input and output.
        // From version 3 the result ends in scratch[1], from 4 in scratch[0], from 5 in
        // scratch[1].
        while (version < CHAR_SUMMARY_VERSION) {
            if (!CONVERTERS[version](scratch[at], &scratch[at ^ 1]))
                return false;
            at ^= 1;
            ++version;
        }
        rec = scratch[at].bytes;
        size = scratch[at].size;
        if (upgraded)
            *upgraded = true;
    }
    // Current-version records arrive here straight from the caller's bytes, so the head must be
    // known complete before the count is read.
    if (size < HEAD_BYTES)
        return false;
    const uint32_t count = rec[32];
    // The count limit also keeps the loop below within its five-word runs; extra bytes after the
    // last entry are accepted and ignored.
    if (count > CHAR_SUMMARY_ENTRIES || size < HEAD_BYTES + V6_ENTRY_BYTES * count)
        return false;
    summary[23] = Get16(rec + 2);
    summary[24] = Get32(rec + 4);
    summary[0] = Get32(rec + 8);
    for (int i = 0; i < 4; ++i)
        summary[2 + i] = Get32(rec + 12 + 4 * i);
    const uint32_t flags = Get32(rec + 28);
    summary[1] = flags & 0xF;
    summary[22] = (flags >> 4) & 0x1F;
    summary[25] = (flags >> 9) & 1;
    summary[26] = (flags >> 10) & 0xF;
    summary[27] = (flags >> 14) & 1;
    summary[6] = count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = rec + HEAD_BYTES + V6_ENTRY_BYTES * i;
        summary[7 + i] = Get16(e);
        summary[12 + i] = Get16(e + 2);
        summary[17 + i] = e[4];
    }
    return true;
}
