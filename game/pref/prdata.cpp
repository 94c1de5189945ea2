// The record codec with its version conversions, and the local file.
#include "game/pref/prdata.h"

#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/services/bitio.h"
#include "base/services/dataupgrade.h"
#include "base/services/profile.h"
#include "game/const/const.h"
#include "game/pref/prapi_int.h"
#include "game/pref/prconst.h"

namespace {

// Turns account and character preferences into byte records and back, and keeps the local ones in
// a profile file. A record is a version word followed by sections, each a tag, a 16-bit length and
// a body; encoders read rows through the preference getters, decoders hand results to the internal
// setters. A record of an older version first goes through the conversions, one version step at a
// time, and is then decoded like a current one. Decoding applies settings as it reads, so a record
// cut short keeps the effect of its earlier sections. Enum rows travel only in the local file,
// window rows and key bindings only in records.
constexpr wchar_t SECTION[] = L"Prefs";
constexpr uint32_t STRING_STORED_CHARS = 254;  // the count byte holds the terminator too
// A value is stored as a 2-bit code w followed by 4 << w bits, so the codes 0 to 3 mean 4, 8, 16
// or 32 bits.
constexpr uint32_t VALUE_WIDTH_BITS = 2;

// The two key tags differ in entry size: 'K' holds words and 'k' holds bytes. Encoding writes 'K';
// 'k' is still read because converted account records carry it.
enum : uint8_t {
    TAG_FLAGS = 'f',
    TAG_KEYS = 'K',
    TAG_KEYS_OLD = 'k',
    TAG_STRINGS = 's',
    TAG_VALUES = 'v',
    TAG_WINDOWS = 'w',
};

// Compact window record: fb bits.
enum : uint8_t {
    // Bits 1 to 4 are not named here: they carry the four pair flags 0x04 to 0x20 of the record,
    // shifted down by one.
    FB_SHOWN = 0x01,
    FB_X_BYTES = 0x20,
    FB_Y_BYTES = 0x40,
};
// PrefWindowRecord flags that choose how a pair is formed.
enum : uint32_t {
    // For each axis the FIRST flag is tested before the SECOND one, so it wins if both are set.
    // With neither set the pair holds the low edge and the sum of both edges.
    WINDOW_X_FIRST = 0x04,  // X from pos1 (left)
    WINDOW_Y_FIRST = 0x08,  // Y from pos2
    WINDOW_X_SECOND = 0x10, // X from pos3 (right)
    WINDOW_Y_SECOND = 0x20,
    WINDOW_DEFAULT_PLACE = 0x02,
};

// Windows reset after an account record of an older version: their meaning
// changed in that version step.
struct WindowReset {
    // The newest record version that still gets the reset: {4, 18} applies to account records of
    // version 4 and older.
    uint32_t version;
    uint32_t pref;
};
const WindowReset WINDOW_RESETS[] = {{4, 18}, {4, 56}, {5, 7}, {6, 73}, {7, 55}};
// Windows hidden by the conversion of account version 3.
constexpr uint32_t HIDE_WINDOWS_FIRST = 44;
// The range is inclusive and counts rows of s_windowInfo, not stored keys, so inserting a row
// before or inside it changes which windows are hidden.
constexpr uint32_t HIDE_WINDOWS_LAST = 72;

// --- Reading bytes that came from outside ----------------------------------------

class CReader {
public:
    // The reader keeps pointers into the caller's bytes and copies nothing, so the buffer must
    // outlive it and whatever Bytes hands out.
    CReader(const uint8_t* data, uint32_t bytes) : m_pos(data), m_end(data + bytes) {}
    uint32_t Left() const { return (uint32_t)(m_end - m_pos); }
    const uint8_t* Pos() const { return m_pos; }
    // A failed read moves nothing and leaves the output unset, so callers must test the result
    // before using it. Word and Bytes keep the same rule.
    bool Byte(uint32_t* out) {
        if (Left() < 1)
            return false;
        *out = *m_pos++;
        return true;
    }
    // Words are stored low byte first whatever the machine's order: the bytes 34 12 give 0x1234.
    bool Word(uint32_t* out) {
        if (Left() < 2)
            return false;
        *out = (uint32_t)m_pos[0] | (uint32_t)m_pos[1] << 8;
        m_pos += 2;
        return true;
    }
    // Comparing the count with what is left, instead of advancing a pointer first, keeps a huge
    // count from forming a pointer past the end. A count of 0 succeeds.
    bool Bytes(uint32_t count, const uint8_t** out) {
        if (Left() < count)
            return false;
        *out = m_pos;
        m_pos += count;
        return true;
    }
    // Skipping more than is left stops at the end of the data and reports nothing; the next read
    // then fails.
    void Skip(uint32_t count) { m_pos += count < Left() ? count : Left(); }

private:
    const uint8_t* m_pos;
    const uint8_t* m_end;
};

void PutByte(TArray<uint8_t>* out, uint32_t value) {
    out->Add((uint8_t)value);
}
// Values above 0xFFFF lose their upper bits here, so callers check or cast beforehand.
void PutWord(TArray<uint8_t>* out, uint32_t value) {
    out->Add((uint8_t)value);
    out->Add((uint8_t)(value >> 8));
}
void PutBytes(TArray<uint8_t>* out, const uint8_t* data, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        out->Add(data[i]);
}

// Opens a section: the tag and room for its body length.
uint32_t BeginSection(TArray<uint8_t>* out, uint8_t tag) {
    // The length is written as 0 and filled in by EndSection. The result is an index and not a
    // pointer, so it stays valid when the array moves as it grows.
    PutByte(out, tag);
    PutWord(out, 0);
    return out->Count();
}
// bodyStart must be what BeginSection returned: the two length bytes sit directly before it, low
// byte first.
void EndSection(TArray<uint8_t>* out, uint32_t bodyStart) {
    const uint32_t length = out->Count() - bodyStart;
    // The length field has 16 bits; a longer body would be written with a truncated length.
    ASSERT(length <= 0xFFFF);
    (*out)[bodyStart - 2] = (uint8_t)length;
    (*out)[bodyStart - 1] = (uint8_t)(length >> 8);
}

// A mask of the keys given: n = 4 bytes per 32-bit word up to the highest.
void PutMask(TArray<uint8_t>* out, const uint8_t* bits, uint32_t highestKey, bool any) {
    // Highest key 40 gives (40 / 32 + 1) * 4 = 8 bytes. No key at all gives a lone count byte of
    // 0. Since the bit arrays have 32 bytes, keys must stay below 256.
    const uint32_t n = any ? (highestKey / 32 + 1) * 4 : 0;
    PutByte(out, n);
    PutBytes(out, bits, n);
}

// Bits are numbered from the low end of each byte: key 10 is bit 2 of byte 1.
bool TestBit(const uint8_t* bits, uint32_t k) {
    return bits[k / 8] >> (k % 8) & 1;
}
void SetBit(uint8_t* bits, uint32_t k) {
    bits[k / 8] |= (uint8_t)(1u << (k % 8));
}

// The first row with the key is taken and the caller checks its location afterwards, so a key
// shared by rows of two locations would reach only the first of them. FindValue and FindWindow
// work the same way.
int FindFlag(uint32_t key) {
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        if (s_flagInfo[pref].key == key)
            return (int)pref;
    }
    return -1;
}
int FindValue(uint32_t key) {
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        if (s_valueInfo[pref].key == key)
            return (int)pref;
    }
    return -1;
}
int FindWindow(uint32_t key) {
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        if (s_windowInfo[pref].key == key)
            return (int)pref;
    }
    return -1;
}

// --- Compact window records -------------------------------------------------------

int32_t Whole16(float value) {
    // NaN compares false with both bounds below, so it needs a test of its own before the
    // conversion to an integer.
    if (std::isnan(value))
        return 0;
    if (value > 2147483647.0f || value < -2147483648.0f)
        return 0;
    // Rounds to the nearest whole number, halves away from zero, then keeps the low 16 bits as a
    // signed number: 1.5 gives 2, and 40000 wraps to -25536.
    return (int16_t)(uint16_t)(uint32_t)(int32_t)std::lround(value);
}

// The first number is written as signed and the second as unsigned, in both widths; ReadPair must
// widen them the same way.
void PutPair(TArray<uint8_t>* out, int32_t first, int32_t second, bool bytes) {
    if (bytes) {
        PutByte(out, (uint8_t)(int8_t)first);
        PutByte(out, (uint8_t)second);
    } else {
        PutWord(out, (uint16_t)(int16_t)first);
        PutWord(out, (uint16_t)second);
    }
}

// The pair of one axis: lowFlag takes the low edge's value first, highFlag
// the high edge's; neither keeps the low value and the sum.
void MakePair(uint32_t flags, uint32_t lowFlag, uint32_t highFlag, int32_t low, int32_t high,
              int32_t* first, int32_t* second) {
    // Edges 100 and 300 give the pair 100, 200 with lowFlag, and 100, 400 with neither flag.
    // FromPair needs the same flags to undo this, which is why they travel in the fb byte.
    if (flags & lowFlag) {
        *first = low;
        *second = high - low;
    } else if (flags & highFlag) {
        *first = high;
        *second = low - high;
    } else {
        *first = low;
        *second = high + low;
    }
    // The second number is stored unsigned, so a negative one would come back as a large positive
    // number.
    if (*second < 0)
        *second = 0;
}

// Chooses the one-byte form for a pair. The first number may run from -126 to 126 and the second
// up to 254; MakePair has already made the second non-negative, so it needs no lower test.
bool InBytes(int32_t first, int32_t second) {
    return second < 255 && (first < 0 ? -first : first) < 127;
}

void PutWindow(TArray<uint8_t>* out, const PrefWindowRecord& record) {
    const int32_t r1 = Whole16(record.pos1), r2 = Whole16(record.pos2);
    const int32_t r3 = Whole16(record.pos3), r4 = Whole16(record.pos4);
    int32_t x1, x2, y1, y2;
    MakePair(record.flags, WINDOW_X_FIRST, WINDOW_X_SECOND, r1, r3, &x1, &x2);
    MakePair(record.flags, WINDOW_Y_FIRST, WINDOW_Y_SECOND, r2, r4, &y1, &y2);
    // The width is chosen per axis, so a record takes 5, 7 or 9 bytes: fb, then the X pair, then
    // the Y pair.
    const bool xBytes = InBytes(x1, x2), yBytes = InBytes(y1, y2);
    // Moves flag bits 2 to 5 down to bits 1 to 4: flags 0x0D become 0x07. WINDOW_DEFAULT_PLACE has
    // no bit in fb, so a record read back has it clear.
    uint32_t fb = (record.flags & 1) | (record.flags >> 2 & 0xF) << 1;
    if (xBytes)
        fb |= FB_X_BYTES;
    if (yBytes)
        fb |= FB_Y_BYTES;
    PutByte(out, fb);
    PutPair(out, x1, x2, xBytes);
    PutPair(out, y1, y2, yBytes);
}

// Sign-extends the first number and leaves the second unsigned: the bytes FF 10 give -1 and 16.
bool ReadPair(CReader* in, bool bytes, int32_t* first, int32_t* second) {
    uint32_t a, b;
    if (bytes) {
        if (!in->Byte(&a) || !in->Byte(&b))
            return false;
        *first = (int8_t)(uint8_t)a;
    } else {
        if (!in->Word(&a) || !in->Word(&b))
            return false;
        *first = (int16_t)(uint16_t)a;
    }
    *second = (int32_t)b;
    return true;
}

void FromPair(uint32_t flags, uint32_t lowFlag, uint32_t highFlag, int32_t first, int32_t second,
              float* low, float* high) {
    // Rebuilds both edges from a pair: 100, 200 with lowFlag gives 100 and 300, and 100, 400 with
    // neither flag gives 100 and 400 - 100 = 300.
    if (flags & lowFlag) {
        *low = (float)first;
        *high = (float)(first + second);
    } else if (flags & highFlag) {
        *high = (float)first;
        *low = (float)(first + second);
    } else {
        *low = (float)first;
        *high = (float)(second - first);
    }
}

// The record is filled in only after both pairs have been read, so on failure it is left as it
// was. The pairs must be read in the order PutWindow writes them.
bool ReadWindow(CReader* in, PrefWindowRecord* record) {
    uint32_t fb;
    int32_t x1, x2, y1, y2;
    if (!in->Byte(&fb) || !ReadPair(in, fb & FB_X_BYTES, &x1, &x2) ||
        !ReadPair(in, fb & FB_Y_BYTES, &y1, &y2))
        return false;
    // The reverse of the packing in PutWindow: fb 0x07 gives flags 0x0D again. The two width bits
    // are dropped, as they describe the storage and not the window.
    record->flags = (fb & FB_SHOWN) | (fb >> 1 & 0xF) << 2;
    FromPair(record->flags, WINDOW_X_FIRST, WINDOW_X_SECOND, x1, x2, &record->pos1, &record->pos3);
    FromPair(record->flags, WINDOW_Y_FIRST, WINDOW_Y_SECOND, y1, y2, &record->pos2, &record->pos4);
    return true;
}

// Skips one compact window record, returning where its fb byte is.
bool SkipWindow(CReader* in, const uint8_t** fbPos) {
    *fbPos = in->Pos();
    uint32_t fb;
    const uint8_t* pair;
    // Only the width bits of fb decide how far to move; the pairs themselves are not interpreted.
    return in->Byte(&fb) && in->Bytes(fb & FB_X_BYTES ? 2 : 4, &pair) &&
           in->Bytes(fb & FB_Y_BYTES ? 2 : 4, &pair);
}

// --- Values -------------------------------------------------------------------

uint32_t WidthCode(uint32_t value) {
    // b becomes the number of bits the value needs, at least 1. The b < 32 test comes first
    // because shifting a 32-bit value by 32 is undefined.
    uint32_t b = 1;
    while (b < 32 && value >> b)
        ++b;
    // The thresholds leave the top bit of the chosen width unused: 7 takes 4 bits, 8 already takes
    // 8, 127 still 8, 128 takes 16, and 32768 takes 32.
    return b >= 16 ? 3 : b >= 8 ? 2 : b >= 4 ? 1 : 0;
}

// --- Encoding -------------------------------------------------------------------

void EncodeFlags(uint32_t location, TArray<uint8_t>* out) {
    // Two bit sets of equal length are built, both indexed by key: which flags are present and
    // what they are. This lets the reader tell a flag that is off from one that was not stored.
    uint8_t mask[32] = {}, values[32] = {};
    uint32_t highest = 0;
    bool any = false;
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        const PrefFlagInfo& info = s_flagInfo[pref];
        if (info.location != location)
            continue;
        SetBit(mask, info.key);
        if (PrefGetFlag(pref))
            SetBit(values, info.key);
        // Rows may come in any key order, so this keeps a running maximum; until any is set, the
        // first matching key is taken as it is.
        highest = any && highest > info.key ? highest : info.key;
        any = true;
    }
    const uint32_t body = BeginSection(out, TAG_FLAGS);
    PutMask(out, mask, highest, any);
    if (any)
        PutBytes(out, values, (highest / 32 + 1) * 4);
    EndSection(out, body);
}

// Stores just the slots that differ from the default bindings. DecodeKeys lays them over the
// bindings in force, so a slot left out is not set back to its default by decoding.
void EncodeKeys(TArray<uint8_t>* out) {
    const uint32_t* keys = PrefGetKeys();
    const uint32_t* defaults = ConstKeyGetDefaultBindings();
    const uint32_t body = BeginSection(out, TAG_KEYS);
    // The number of entries is known only after the loop, so a word is reserved here and
    // overwritten below, again by index.
    const uint32_t countAt = out->Count();
    PutWord(out, 0);
    uint32_t count = 0;
    for (uint32_t slot = 0; slot < KEYS; ++slot) {
        if (keys[slot] == defaults[slot])
            continue;
        // A binding is stored as one word; a larger one would lose its upper bits.
        ASSERT_TEXT(keys[slot] <= 0xFFFF, "*keyPtr <= (word)-1");
        PutWord(out, slot);
        PutWord(out, keys[slot]);
        ++count;
    }
    (*out)[countAt] = (uint8_t)count;
    (*out)[countAt + 1] = (uint8_t)(count >> 8);
    EndSection(out, body);
}

// Strings carry no key: they are matched by their order among the rows of the location.
// Reordering, adding or removing such a row changes what stored strings mean.
void EncodeStrings(uint32_t location, TArray<uint8_t>* out) {
    const uint32_t body = BeginSection(out, TAG_STRINGS);
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location != location)
            continue;
        const wchar_t* string = PrefGetString(pref);
        uint32_t chars = 0;
        while (chars < STRING_STORED_CHARS && string[chars])
            ++chars;
        // The count includes the terminator: "ab" is stored as 3 followed by three words, and an
        // empty string as 1 followed by a zero word. DecodeStrings treats a count of 0
        // differently, as no string given.
        PutByte(out, chars + 1);
        for (uint32_t i = 0; i < chars; ++i)
            PutWord(out, (uint16_t)string[i]);
        PutWord(out, 0);
    }
    EndSection(out, body);
}

// Values are collected by key first and written afterwards, because the reader walks the mask
// upwards and the bit stream holds no keys of its own.
void EncodeValues(uint32_t location, TArray<uint8_t>* out) {
    uint8_t mask[32] = {};
    uint32_t stored[256] = {};
    uint32_t highest = 0;
    bool any = false;
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        const PrefValueInfo& info = s_valueInfo[pref];
        if (info.location != location)
            continue;
        SetBit(mask, info.key);
        stored[info.key] = PrefGetValueStored(pref);
        highest = any && highest > info.key ? highest : info.key;
        any = true;
    }
    const uint32_t body = BeginSection(out, TAG_VALUES);
    PutMask(out, mask, highest, any);
    CBitWriter writer;
    writer.Init(out);
    for (uint32_t key = 0; any && key <= highest; ++key) {
        if (!TestBit(mask, key))
            continue;
        const uint32_t w = WidthCode(stored[key]);
        // The value 9 needs 4 bits, so it gets code 1 and an 8-bit field, 10 bits in all.
        writer.Write(VALUE_WIDTH_BITS, w);
        writer.Write(4u << w, stored[key]);
    }
    // The bits must be flushed before the section is closed, or its length would miss the last
    // partial byte.
    writer.Flush();
    EndSection(out, body);
}

void EncodeWindows(uint32_t location, TArray<uint8_t>* out) {
    uint8_t mask[32] = {};
    // Maps a key back to its table row, so that records can be written in ascending key order even
    // if the table is not sorted by key. The -1 entries are not used, since the mask is tested
    // first.
    int rowOfKey[256];
    for (int& row : rowOfKey)
        row = -1;
    uint32_t highest = 0;
    bool any = false;
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        const PrefWindowInfo& info = s_windowInfo[pref];
        if (info.location != location)
            continue;
        PrefWindowRecord record;
        PrefGetWindow(pref, &record);
        // A shown window in its default place is left out.
        const uint32_t shownInPlace = (uint32_t)PREF_WINDOW_SHOWN | (uint32_t)WINDOW_DEFAULT_PLACE;
        if ((record.flags & shownInPlace) == shownInPlace)
            continue;
        SetBit(mask, info.key);
        rowOfKey[info.key] = (int)pref;
        highest = any && highest > info.key ? highest : info.key;
        any = true;
    }
    const uint32_t body = BeginSection(out, TAG_WINDOWS);
    PutMask(out, mask, highest, any);
    for (uint32_t key = 0; any && key <= highest; ++key) {
        if (!TestBit(mask, key))
            continue;
        PrefWindowRecord record;
        PrefGetWindow((uint32_t)rowOfKey[key], &record);
        PutWindow(out, record);
    }
    EndSection(out, body);
}

// --- Decoding -------------------------------------------------------------------

// Each returns false when the record ran out: the decoding ends there.

bool DecodeFlags(uint32_t location, CReader* in) {
    uint32_t n;
    const uint8_t *mask, *values;
    if (!in->Byte(&n))
        return false;
    // A section without flags ends after its count byte; there are no mask and value bytes to
    // read.
    if (!n)
        return true;
    if (!in->Bytes(n, &mask) || !in->Bytes(n, &values))
        return false;
    for (uint32_t k = 0; k < 8 * n; ++k) {
        if (!TestBit(mask, k))
            continue;
        // Keys that no row has, or that belong to another location, are ignored. Flags missing
        // from the mask are not touched.
        const int pref = FindFlag(k);
        if (pref >= 0 && s_flagInfo[pref].location == location)
            PrefSetFlagInternal((uint32_t)pref, TestBit(values, k), false);
    }
    return true;
}

// Changes are gathered in a copy of the current bindings and handed over in one call, so a section
// that runs out partway changes no binding.
bool DecodeKeys(uint32_t location, CReader* in, bool wide) {
    uint32_t keys[KEYS];
    std::memcpy(keys, PrefGetKeys(), sizeof(keys));
    uint32_t count;
    if (!(wide ? in->Word(&count) : in->Byte(&count)))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t slot, binding;
        const bool read = wide ? in->Word(&slot) && in->Word(&binding)
                               : in->Byte(&slot) && in->Byte(&binding);
        if (!read)
            return false;
        // A slot outside the table ends the section, but the entries read before it still count.
        // With 5 wide entries and a bad one at i = 2, (5 - 2 - 1) * 4 = 8 bytes are skipped, which
        // puts the reader at the next tag.
        if (slot >= KEYS) {
            // The section ends early: the rest of its entries are passed over.
            in->Skip((count - i - 1) * (wide ? 4 : 2));
            break;
        }
        keys[slot] = binding;
    }
    // For another location the section is still read through to keep the reader in step, and its
    // bindings are then dropped.
    if (location == PREF_LOCATION_ACCT)
        PrefSetKeysInternal(KEYS, keys, false);
    return true;
}

// Walks the rows in the same order as EncodeStrings, since position is all that ties a stored
// string to its row.
bool DecodeStrings(uint32_t location, CReader* in) {
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location != location)
            continue;
        uint32_t c;
        if (!in->Byte(&c))
            return false;
        // A count of 0 keeps the string the preference already has; clearing it takes a count of
        // 1.
        if (!c)
            continue;
        // Characters past the record's end are cut; the string always ends.
        const uint32_t present = in->Left() / 2 < c ? in->Left() / 2 : c;
        wchar_t string[PREF_STRING_CHARS];
        const uint8_t* chars = nullptr;
        in->Bytes(present * 2, &chars);
        for (uint32_t i = 0; i < present; ++i)
            string[i] = (wchar_t)(chars[2 * i] | chars[2 * i + 1] << 8);
        string[present < PREF_STRING_CHARS - 1 ? present : PREF_STRING_CHARS - 1] = 0;
        PrefSetStringInternal(pref, string, false);
        // A string cut by the end of the record is still applied in its shortened form, and then
        // decoding stops.
        if (present < c)
            return false;
    }
    return true;
}

bool DecodeValues(uint32_t location, CReader* in) {
    uint32_t n;
    const uint8_t* mask;
    if (!in->Byte(&n) || !in->Bytes(n, &mask))
        return false;
    // The bits may run to the end of the record; the next section starts at
    // the first whole byte after the bits used.
    CBitReader bits;
    bits.Init(in->Pos(), in->Left());
    uint32_t used = 0;
    bool complete = true;
    for (uint32_t k = 0; k < 8 * n; ++k) {
        if (!TestBit(mask, k))
            continue;
        // The width code has to be read even for keys no row has, since it is the only way to find
        // where the next value begins.
        const uint32_t w = bits.Read(VALUE_WIDTH_BITS);
        const uint32_t stored = bits.Read(4u << w);
        // One test after both reads covers a cut in the code as well as in the value. The
        // incomplete value is dropped; the ones before it have been applied.
        if (bits.m_overrun) {
            complete = false;
            break;
        }
        used += VALUE_WIDTH_BITS + (4u << w);
        const int pref = FindValue(k);
        if (pref >= 0 && s_valueInfo[pref].location == location)
            PrefSetValueStored((uint32_t)pref, stored, false);
    }
    // Rounds the bits used up to whole bytes, matching the writer's flush: two 4-bit values take 2
    // * 6 = 12 bits, so 2 bytes are skipped.
    in->Skip((used + 7) / 8);
    return complete;
}

bool DecodeWindows(uint32_t location, CReader* in) {
    uint32_t n;
    const uint8_t* mask;
    if (!in->Byte(&n) || !in->Bytes(n, &mask))
        return false;
    for (uint32_t k = 0; k < 8 * n; ++k) {
        if (!TestBit(mask, k))
            continue;
        PrefWindowRecord record;
        // The record is read before its key is looked up, because the bytes of an unknown window
        // must be consumed too.
        if (!ReadWindow(in, &record))
            return false;
        const int pref = FindWindow(k);
        if (pref >= 0 && s_windowInfo[pref].location == location)
            PrefSetWindowInternal((uint32_t)pref, record, false);
    }
    return true;
}

// Reads sections until the data ends or a decoder runs out of bytes. Sections may come in any
// order, and what was applied before a failure stays applied.
void DecodeSections(uint32_t location, const uint8_t* data, uint32_t bytes) {
    CReader in(data, bytes);
    while (in.Left() >= 1) {
        uint32_t tag, length;
        in.Byte(&tag);
        // For the known tags the length is read but not used as a limit: each decoder finds its
        // own end and must consume exactly its body, or the next tag would be read from the wrong
        // place.
        if (!in.Word(&length))
            return;
        bool more;
        switch (tag) {
        case TAG_FLAGS:
            more = DecodeFlags(location, &in);
            break;
        case TAG_KEYS:
            more = DecodeKeys(location, &in, true);
            break;
        case TAG_KEYS_OLD:
            more = DecodeKeys(location, &in, false);
            break;
        case TAG_STRINGS:
            more = DecodeStrings(location, &in);
            break;
        case TAG_VALUES:
            more = DecodeValues(location, &in);
            break;
        case TAG_WINDOWS:
            more = DecodeWindows(location, &in);
            break;
        default:
            // The length lets a section with an unfamiliar tag be passed over while the rest of
            // the record is still read.
            in.Skip(length);
            more = true;
            break;
        }
        if (!more)
            return;
    }
}

// --- Version conversions ------------------------------------------------------
// Each converts the sections after the version word into the next version's.

bool CopyOldKeys(CReader* in, TArray<uint8_t>* out) {
    // Copies an old key section unchanged: a count byte, then a slot byte and a binding byte per
    // entry. Neither side has a length word, as sections got one only with account version 4 and
    // character version 5.
    uint32_t count;
    const uint8_t* pairs;
    if (!in->Byte(&count) || !in->Bytes(2 * count, &pairs))
        return false;
    PutByte(out, TAG_KEYS_OLD);
    PutByte(out, count);
    PutBytes(out, pairs, 2 * count);
    return true;
}

// Version 1 stored the flags as one word of values. Version 2 puts a mask word before it, so the
// flags covered are now named explicitly.
bool ConvertAccount1(unsigned bytes, const void* data, void*, TArray<uint8_t>* out) {
    CReader in((const uint8_t*)data, bytes);
    uint32_t tag;
    while (in.Byte(&tag)) {
        if (tag == TAG_FLAGS) {
            uint32_t word;
            if (!in.Word(&word))
                return false;
            PutByte(out, TAG_FLAGS);
            // The mask 0x0078 marks keys 3 to 6 as present. Keys 3 to 5 keep their value and key 6
            // is inverted: the old word 0x0048 becomes 0x0008, and 0x0008 becomes 0x0048.
            PutWord(out, 0x0078);
            PutWord(out, (word & 0x0038) | (~word & 0x0040));
        } else if (tag == TAG_KEYS_OLD) {
            if (!CopyOldKeys(&in, out))
                return false;
        } else {
            // These sections have no length, so an unknown tag cannot be stepped over and the
            // whole conversion fails.
            return false;
        }
    }
    return true;
}

// Version 3 adds a count byte before the flag words. It is 2 because the mask and the values take
// two bytes each, which is the form DecodeFlags reads.
bool ConvertAccount2(unsigned bytes, const void* data, void*, TArray<uint8_t>* out) {
    CReader in((const uint8_t*)data, bytes);
    uint32_t tag;
    while (in.Byte(&tag)) {
        if (tag == TAG_FLAGS) {
            const uint8_t* words;
            if (!in.Bytes(4, &words))
                return false;
            PutByte(out, TAG_FLAGS);
            PutByte(out, 2);
            PutBytes(out, words, 4);
        } else if (tag == TAG_KEYS_OLD) {
            if (!CopyOldKeys(&in, out))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Gives each section the length word that version 4 introduced. The body is built separately
// because its size must be written ahead of it.
bool ConvertAccount3(unsigned bytes, const void* data, void*, TArray<uint8_t>* out) {
    CReader in((const uint8_t*)data, bytes);
    uint32_t tag;
    while (in.Byte(&tag)) {
        const uint8_t* start = in.Pos();
        uint32_t n;
        const uint8_t* skipped;
        TArray<uint8_t> body;
        switch (tag) {
        case TAG_FLAGS:
            if (!in.Byte(&n) || !in.Bytes(2 * n, &skipped))
                return false;
            break;
        case TAG_KEYS_OLD:
            if (!in.Byte(&n) || !in.Bytes(2 * n, &skipped))
                return false;
            break;
        case TAG_STRINGS:
            if (!in.Byte(&n) || !in.Bytes(2 * n, &skipped))
                return false;
            break;
        case TAG_WINDOWS: {
            const uint8_t* mask;
            if (!in.Byte(&n) || !in.Bytes(n, &mask))
                return false;
            PutByte(&body, n);
            PutBytes(&body, mask, n);
            for (uint32_t k = 0; k < 8 * n; ++k) {
                if (!TestBit(mask, k))
                    continue;
                const uint8_t* fb;
                if (!SkipWindow(&in, &fb))
                    return false;
                // Remembers where the fb byte lands in the copy, so that the shown bit can be
                // cleared there while the source bytes stay as they are.
                const uint32_t recordStart = body.Count();
                PutBytes(&body, fb, (uint32_t)(in.Pos() - fb));
                const int pref = FindWindow(k);
                // An unknown key gives -1, which falls below the first bound, so its record is
                // copied without change.
                if (pref >= (int)HIDE_WINDOWS_FIRST && pref <= (int)HIDE_WINDOWS_LAST)
                    body[recordStart] &= (uint8_t)~FB_SHOWN;
            }
            break;
        }
        default:
            return false;
        }
        // Other sections are copied whole from just after the tag; the window body has already
        // been assembled above.
        if (tag != TAG_WINDOWS)
            PutBytes(&body, start, (uint32_t)(in.Pos() - start));
        if (body.Count() > 0xFFFF)
            return false;
        PutByte(out, tag);
        PutWord(out, body.Count());
        PutBytes(out, body.Ptr(), body.Count());
    }
    return true;
}

// Serves version steps that kept the byte layout. What changed in them is the meaning of some
// windows, which PrefDecodeRecord handles with WINDOW_RESETS.
bool ConvertSame(unsigned bytes, const void* data, void*, TArray<uint8_t>* out) {
    PutBytes(out, (const uint8_t*)data, bytes);
    return true;
}

// Character version 2 has no tags: one byte of flags, then key pairs up to the end. The pair count
// must fit the count byte of the new key section, hence the limit of 255.
bool ConvertCharacter2(unsigned bytes, const void* data, void*, TArray<uint8_t>* out) {
    CReader in((const uint8_t*)data, bytes);
    uint32_t old;
    if (!in.Byte(&old) || in.Left() % 2 || in.Left() / 2 > 0xFF)
        return false;
    PutByte(out, TAG_FLAGS);
    // Moves the three low bits to flag keys 3, 4 and 5: 5 becomes 0x0028.
    PutWord(out, (old & 1) << 3 | (old >> 1 & 1) << 4 | (old >> 2 & 1) << 5);
    const uint32_t pairs = in.Left() / 2;
    if (pairs) {
        PutByte(out, TAG_KEYS_OLD);
        PutByte(out, pairs);
        PutBytes(out, in.Pos(), 2 * pairs);
    }
    return true;
}

// The word serves as both mask and values, so only flags that were on are named. A flag that was
// off is missing from the mask, and decoding leaves it at whatever it is by then.
bool ConvertCharacter3(unsigned bytes, const void* data, void*, TArray<uint8_t>* out) {
    CReader in((const uint8_t*)data, bytes);
    uint32_t tag;
    while (in.Byte(&tag)) {
        if (tag == TAG_FLAGS) {
            uint32_t word;
            if (!in.Word(&word))
                return false;
            PutByte(out, TAG_FLAGS);
            PutWord(out, word);
            PutWord(out, word);
        } else if (tag == TAG_KEYS_OLD) {
            if (!CopyOldKeys(&in, out))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// Only the flags survive this step; key bindings and windows are read through and dropped.
bool ConvertCharacter4(unsigned bytes, const void* data, void*, TArray<uint8_t>* out) {
    CReader in((const uint8_t*)data, bytes);
    uint32_t tag;
    while (in.Byte(&tag)) {
        if (tag == TAG_FLAGS) {
            const uint8_t* words;
            if (!in.Bytes(4, &words))
                return false;
            PutByte(out, TAG_FLAGS);
            // The body is 5 bytes long: the count byte plus two mask bytes and two value bytes.
            PutWord(out, 5);
            PutByte(out, 2);
            PutBytes(out, words, 4);
        } else if (tag == TAG_KEYS_OLD) {
            // The section is copied into a throwaway array just to move the reader past it.
            TArray<uint8_t> dropped;
            if (!CopyOldKeys(&in, &dropped))
                return false;
        } else if (tag == TAG_WINDOWS) {
            // This older window section has a plain count and a key byte before each record, not a
            // mask. It must be walked record by record because their sizes vary.
            uint32_t count;
            if (!in.Byte(&count))
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t key;
                const uint8_t* fb;
                if (!in.Byte(&key) || !SkipWindow(&in, &fb))
                    return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

// The position is the version an entry converts from, so entry 3 turns version 3 into 4. Raising
// the record version without adding an entry leaves a null one at the end of the table.
const DataUpgradeProc ACCOUNT_CONVERSIONS[PREF_RECORD_VERSION_ACCT] = {
    nullptr, ConvertAccount1, ConvertAccount2, ConvertAccount3,
    ConvertSame, ConvertSame, ConvertSame, ConvertSame};
// The first two places are null: there is no conversion for character versions 0 and 1.
const DataUpgradeProc CHARACTER_CONVERSIONS[PREF_RECORD_VERSION_CHAR] = {
    nullptr, nullptr, ConvertCharacter2, ConvertCharacter3, ConvertCharacter4};

}  // namespace

// Appends to the array without clearing it, so the record begins at whatever length the array had.
// Key bindings belong to the account record alone.
void PrefEncodeRecord(uint32_t location, TArray<uint8_t>* record) {
    ASSERT_TEXT(location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR,
                "location == PREF_LOCATION_ACCT || location == PREF_LOCATION_CHAR");
    ASSERT(record);
    PutWord(record, location == PREF_LOCATION_ACCT ? PREF_RECORD_VERSION_ACCT : PREF_RECORD_VERSION_CHAR);
    EncodeFlags(location, record);
    if (location == PREF_LOCATION_ACCT)
        EncodeKeys(record);
    EncodeStrings(location, record);
    EncodeValues(location, record);
    EncodeWindows(location, record);
}

void PrefDecodeRecord(uint32_t location, uint32_t bytes, const void* data) {
    uint32_t current;
    const DataUpgradeProc* conversions;
    switch (location) {
    case PREF_LOCATION_ACCT:
        current = PREF_RECORD_VERSION_ACCT;
        conversions = ACCOUNT_CONVERSIONS;
        break;
    case PREF_LOCATION_CHAR:
        current = PREF_RECORD_VERSION_CHAR;
        conversions = CHARACTER_CONVERSIONS;
        break;
    default:
        ErrReportAssertion("No valid case for switch variable 'location'", __FILE__, __LINE__);
    }
    // The size is tested before the data is touched; without a full version word the preferences
    // stay as they are.
    if (bytes < 2)
        return;
    const uint8_t* record = (const uint8_t*)data;
    const uint32_t version = (uint32_t)record[0] | (uint32_t)record[1] << 8;
    // A record newer than this code knows is ignored as a whole, since its layout cannot be relied
    // on.
    if (version > current)
        return;
    TArray<uint8_t> converted;
    const uint8_t* sections = record + 2;
    uint32_t sectionBytes = bytes - 2;
    if (version < current) {
        // Conversion finishes before any section is decoded, so a record that cannot be brought to
        // the current version changes no preference.
        if (DataUpgrade(sectionBytes, sections, version, current, conversions, nullptr, &converted) !=
            current)
            return;
        // From here on the sections lie in the converted array, which must live until decoding is
        // done.
        sections = converted.Ptr();
        sectionBytes = converted.Count();
    }
    DecodeSections(location, sections, sectionBytes);
    if (location == PREF_LOCATION_ACCT) {
        // Runs after decoding so that the reset overrides what the old record said. A version 5
        // record resets windows 7, 73 and 55 but not 18 and 56; a record of the current version
        // resets none.
        for (const WindowReset& reset : WINDOW_RESETS) {
            if (version <= reset.version && version < current)
                PrefResetWindowInternal(reset.pref, false);
        }
    }
}

// Builds the profile from the local rows and saves it. Failure to write is logged and not reported
// to the caller.
void PrefSaveLocal() {
    HProfile profile = ProfileCreate();
    for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
        if (s_flagInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, SECTION, s_flagInfo[pref].name, PrefGetFlag(pref) ? 1 : 0, 0);
    }
    for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref) {
        // An enum is saved as its index in the row's value list, so reordering that list changes
        // the meaning of files already saved.
        if (s_enumInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, SECTION, s_enumInfo[pref].name, PrefGetEnumIndex(pref), 0);
    }
    for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
        if (s_valueInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetUnsigned(profile, SECTION, s_valueInfo[pref].name, PrefGetValue(pref), 0);
    }
    for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
        if (s_stringInfo[pref].location == PREF_LOCATION_LOCAL)
            ProfileSetString(profile, SECTION, s_stringInfo[pref].name, PrefGetString(pref), 0);
    }
    wchar_t path[3];
    FileIdToPath(PREF_LOCAL_FILE_ID, path);
    if (!ProfileSave(profile, path))
        LogMsgA(LOG_DIAGNOSTIC, "Failed to write preferences file to archive.");
    HandleClose(profile);
}

// If the file cannot be added, the preferences are left alone. A name missing from it falls back
// to the current setting, which is passed as the default.
void PrefReadLocal() {
    HProfile profile = ProfileCreate();
    wchar_t path[3];
    FileIdToPath(PREF_LOCAL_FILE_ID, path);
    if (ProfileAddFile(profile, path)) {
        for (uint32_t pref = 0; pref < PREF_FLAGS; ++pref) {
            const PrefFlagInfo& info = s_flagInfo[pref];
            if (info.location == PREF_LOCATION_LOCAL)
                PrefSetFlagInternal(pref, ProfileGetUnsigned(profile, SECTION, info.name,
                                                             PrefGetFlag(pref), 0),
                                    false);
        }
        for (uint32_t pref = 0; pref < PREF_ENUMS; ++pref) {
            const PrefEnumInfo& info = s_enumInfo[pref];
            if (info.location != PREF_LOCATION_LOCAL)
                continue;
            const uint32_t index =
                ProfileGetUnsigned(profile, SECTION, info.name, PrefGetEnumIndex(pref), 0);
            // The index comes from a file that may not match the present list: with three values,
            // 0 to 2 are accepted and anything else is logged and ignored.
            if (index < info.valueCount) {
                PrefSetEnumIndexInternal(pref, index, false);
            } else {
                LogMsg(LOG_WARNING, L"Pref: %s index %u is not in its list; the default stays",
                       info.name, index);
            }
        }
        for (uint32_t pref = 0; pref < PREF_VALUES; ++pref) {
            const PrefValueInfo& info = s_valueInfo[pref];
            if (info.location == PREF_LOCATION_LOCAL)
                PrefSetValueStored(pref, ProfileGetUnsigned(profile, SECTION, info.name,
                                                            PrefGetValueStored(pref), 0),
                                   false);
        }
        for (uint32_t pref = 0; pref < PREF_STRINGS; ++pref) {
            const PrefStringInfo& info = s_stringInfo[pref];
            if (info.location == PREF_LOCATION_LOCAL)
                PrefSetStringInternal(pref, ProfileGetString(profile, SECTION, info.name,
                                                             PrefGetString(pref), 0),
                                      false);
        }
    }
    HandleClose(profile);
}
