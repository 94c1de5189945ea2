// Effects files: the acceptance check and the readers over accepted bytes.
#include "engine/model/amet/ametread.h"

#include <cstring>

#include "base/os/oserr.h"

namespace {

// Checks an effects file held in memory, then reads it in place. ModelEffectsCheck runs
// CEffectsChecker over the header, the lists and the entries, and stops at the first failure with
// a reason. CModelEffects later follows the same offsets with no bounds tests against the file
// size, so it may only be built over bytes that passed. GetLayers and GetBinary fill small structs
// with pointers into those bytes, which must therefore outlive them. Stored operations and texture
// flags are converted at each read, leaving the bytes unchanged.
uint32_t LoadU32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Builds the unit from single bytes, low byte first, so the address needs no alignment: bytes 41
// 00 give 0x41.
uint16_t LoadU16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}

// Letters A-Z folded to lower case; the keys are paths written by a tool,
// and the comparison must agree with the one the writer sorted by.
uint32_t FoldUnit(uint32_t c) {
    // Only the 26 ASCII letters change, for example 0x43 to 0x63; accented letters compare by
    // their raw unit value.
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// Compares two UTF-16 strings of the file (folded when fold is set).
int CompareFileStrings(const uint8_t* a, const uint8_t* b, bool fold) {
    // There is no length limit, so both strings must already be known to end inside the file.
    for (;; a += 2, b += 2) {
        uint32_t ca = LoadU16(a), cb = LoadU16(b);
        if (fold)
            ca = FoldUnit(ca), cb = FoldUnit(cb);
        // A terminator is lower than any other unit, so a prefix sorts first: "ab" against "abc"
        // differs at 0 and 'c' and gives -1.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

// A file string against a wide string of the caller.
int CompareKey(const uint8_t* stored, const wchar_t* key, bool fold) {
    for (;; stored += 2, ++key) {
        // Both sides are widened to 32 bits, so the comparison works whatever the width of
        // wchar_t.
        uint32_t ca = LoadU16(stored), cb = (uint32_t)*key;
        if (fold)
            ca = FoldUnit(ca), cb = FoldUnit(cb);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

// The acceptance walk. Every offset is kept in 64 bits, so no sum of a
// position, a rel value and an extent can wrap.
class CEffectsChecker {
public:
    CEffectsChecker(const uint8_t* data, size_t bytes) : m_data(data), m_size(bytes) {}

    bool Run();
    // Set by Fail on each refusal; stays null while the checks pass.
    const char* m_why = nullptr;

private:
    bool Fail(const char* why) {
        m_why = why;
        return false;
    }
    bool Word(uint64_t at, uint32_t* value) const {
        // Testing the position first keeps the subtraction from wrapping. In a file of 100 bytes,
        // position 96 is readable and 97 is not. On failure the value is left as it was.
        if (at > m_size || m_size - at < 4)
            return false;
        *value = LoadU32(m_data + at);
        return true;
    }
    // The target of the rel field at `at`, which must have `extent` bytes
    // inside the file.
    bool Rel(uint64_t at, uint64_t extent, uint64_t* target) const {
        uint32_t raw;
        if (!Word(at, &raw))
            return false;
        // The offset is signed and counts from the field itself: a field at 56 holding 20 leads to
        // 76, while -60 leads to -4 and is refused.
        const int64_t t = (int64_t)at + (int32_t)raw;
        // A target equal to the file size passes only with extent 0, which lets an empty array sit
        // at the very end.
        if (t < 0 || (uint64_t)t > m_size || m_size - (uint64_t)t < extent)
            return false;
        *target = (uint64_t)t;
        return true;
    }
    bool String16(uint64_t at) const {
        // Steps by whole units, so two zero bytes that straddle units do not count as an end: 41
        // 00 00 42 is 0x0041 followed by 0x4200.
        for (uint64_t p = at; p + 2 <= m_size; p += 2)
            if (!m_data[p] && !m_data[p + 1])
                return true;
        return false;
    }
    bool String8(uint64_t at) const {
        // The position test guards both the subtraction and the pointer given to memchr.
        return at < m_size && memchr(m_data + at, 0, (size_t)(m_size - at)) != nullptr;
    }
    // A rel entry pointing to a UTF-16 string that ends inside the file.
    bool RelString16(uint64_t at, uint64_t* target) const {
        // An extent of 2 asks for room for at least the terminator, which is all an empty string
        // has.
        return Rel(at, 2, target) && String16(*target);
    }
    bool SafePath(uint64_t at) const;
    bool CheckLayered(uint64_t entry);
    bool CheckBinary(uint64_t entry);

    const uint8_t* m_data;
    uint64_t m_size;
    // Run fills this and the members below before it checks any entry, because CheckLayered and
    // CheckBinary test against them. The names and values members are byte positions in the file.
    bool m_idMode = false;
    uint32_t m_texCount = 0, m_colorCount = 0;
    uint64_t m_names = 0, m_values = 0;
};

// A path joined to the art root must stay below it: not absolute, no drive,
// and no ".." that climbs above the root.
bool CEffectsChecker::SafePath(uint64_t at) const {
    // The walk has no size limit of its own, so callers must first prove with RelString16 that the
    // string ends.
    const uint32_t first = LoadU16(m_data + at);
    if (first == '\\' || first == '/')
        return false;
    // Counts the folders below the root after each component. "a\..\b" goes 1, 0, 1 and passes;
    // "a\..\..\b" goes 1, 0, -1 and is refused at the second "..", even though a later name would
    // bring it back up.
    int depth = 0;
    uint64_t start = at;
    for (uint64_t p = at;; p += 2) {
        const uint32_t c = LoadU16(m_data + p);
        // Refused anywhere in the path, not just after a leading drive letter.
        if (c == ':')
            return false;
        if (c == '\\' || c == '/' || !c) {
            const uint64_t units = (p - start) / 2;
            if (units == 2 && LoadU16(m_data + start) == '.' && LoadU16(m_data + start + 2) == '.') {
                if (--depth < 0)
                    return false;
            } else if (units && !(units == 1 && LoadU16(m_data + start) == '.')) {
                ++depth;
            }
            start = p + 2;
            if (!c)
                return true;
        }
    }
}

bool CEffectsChecker::CheckLayered(uint64_t entry) {
    uint32_t count = 0;
    // The result can be ignored, because Run has already shown that the 28 bytes of the entry lie
    // in the file.
    Word(entry + 4, &count);
    uint64_t arr[5];
    for (uint32_t k = 0; k < 5; ++k)
        if (!Rel(entry + 8 + 4 * k, (uint64_t)count * 4, &arr[k]))
            return Fail("layered entry: an array lies outside the file");
    for (uint32_t i = 0; i < count; ++i) {
        // Arrays 1, 2 and 4 are the texture types, indices and coordinate sources. The operations
        // and flags in 0 and 3 need only their extent checked, since the converters accept any
        // stored value.
        const uint32_t type = LoadU32(m_data + arr[1] + 4 * i);
        const uint32_t index = LoadU32(m_data + arr[2] + 4 * i);
        const int32_t source = (int32_t)LoadU32(m_data + arr[4] + 4 * i);
        if (type == MODEL_EFFECT_TEX_COLOR && index >= m_colorCount)
            return Fail("layered entry: colour texture index out of range");
        if (type == MODEL_EFFECT_TEX_EFFECT && index >= m_texCount)
            return Fail("layered entry: effect texture index out of range");
        if (type > MODEL_EFFECT_TEX_NONE)
            return Fail("layered entry: unknown texture type");
        // Negative sources are limited to -1, -2 and -3; zero and above pass here without an upper
        // limit.
        if (source < -3)
            return Fail("layered entry: unknown generated texture source");
    }
    return true;
}

bool CEffectsChecker::CheckBinary(uint64_t entry) {
    uint64_t target;
    // In id mode the first word is a file id, not an offset, and must not be followed.
    if (!m_idMode) {
        if (!RelString16(entry, &target))
            return Fail("binary entry: replacement path outside the file");
        // An empty path means that there is no replacement, so there is nothing to check against
        // the root.
        if (LoadU16(m_data + target) && !SafePath(target))
            return Fail("binary entry: replacement path leaves the art root");
    }
    uint32_t texCount = 0, bindCount = 0;
    Word(entry + 4, &texCount);
    Word(entry + 16, &bindCount);
    uint64_t texType, texIndex, bindName, bindType, bindIndex;
    if (!Rel(entry + 8, (uint64_t)texCount * 4, &texType) || !Rel(entry + 12, (uint64_t)texCount * 4, &texIndex))
        return Fail("binary entry: texture arrays outside the file");
    for (uint32_t i = 0; i < texCount; ++i) {
        const uint32_t type = LoadU32(m_data + texType + 4 * i);
        const uint32_t index = LoadU32(m_data + texIndex + 4 * i);
        // An effect texture index must be inside this file's list. The only other type allowed is
        // the replaced one, whose index refers to the replaced material's own textures, and the
        // file does not say how many those are.
        if (type == MODEL_EFFECT_TEX_EFFECT ? index >= m_texCount : type != MODEL_EFFECT_TEX_REPLACED)
            return Fail("binary entry: texture type or index out of range");
    }
    if (!Rel(entry + 20, (uint64_t)bindCount * 4, &bindName) ||
        !Rel(entry + 24, (uint64_t)bindCount * 4, &bindType) ||
        !Rel(entry + 28, (uint64_t)bindCount * 4, &bindIndex))
        return Fail("binary entry: binding arrays outside the file");
    for (uint32_t i = 0; i < bindCount; ++i) {
        const uint32_t name = LoadU32(m_data + bindName + 4 * i);
        const uint32_t type = LoadU32(m_data + bindType + 4 * i);
        const uint32_t index = LoadU32(m_data + bindIndex + 4 * i);
        uint64_t nameTarget;
        // The header gives no count of names, so the index is bounded here: Rel fails if the field
        // at this position is outside the file. The name itself must then end inside it.
        if (!Rel(m_names + 4ull * name, 1, &nameTarget) || !String8(nameTarget))
            return Fail("binary entry: constant name outside the file");
        if (type == MODEL_EFFECT_BIND_VALUE) {
            // Each value takes 16 bytes, so index 2 needs bytes 32 to 47 after the base. The sum
            // is in 64 bits and cannot wrap.
            if (m_values + 16ull * index + 16 > m_size)
                return Fail("binary entry: constant value outside the file");
        } else if (type != MODEL_EFFECT_BIND_ANIMATED) {
            return Fail("binary entry: unknown binding type");
        }
    }
    return true;
}

bool CEffectsChecker::Run() {
    // Once this passes, every Word call on a header offset succeeds, which is why their results
    // are ignored below.
    if (m_size < MODEL_EFFECTS_HEADER_BYTES)
        return Fail("shorter than the header");
    uint32_t magic = 0, version = 0, sizeWord = 0, flags = 0;
    Word(0, &magic);
    Word(4, &version);
    Word(8, &sizeWord);
    Word(12, &flags);
    if (magic != MODEL_EFFECTS_MAGIC)
        return Fail("magic");
    if (version != MODEL_EFFECTS_VERSION)
        return Fail("version");
    if (sizeWord >= m_size)
        return Fail("size word");
    m_idMode = (flags & MODEL_EFFECTS_FLAG_ID_MODE) != 0;

    uint32_t codeCount = 0, keyCount = 0;
    Word(16, &codeCount);
    Word(32, &keyCount);
    Word(52, &m_texCount);
    Word(60, &m_colorCount);
    // The lists only an index names: their bases must lie in the file; each
    // index is checked where it is used.
    if (!Rel(48, 0, &m_names) || !Rel(72, 0, &m_values))
        return Fail("constant lists outside the file");

    uint64_t textures, colors;
    if (!Rel(56, (uint64_t)m_texCount * 4, &textures))
        return Fail("effect textures outside the file");
    for (uint32_t i = 0; i < m_texCount; ++i) {
        uint64_t target;
        if (m_idMode) {
            // A texture must name a file, whereas a replacement id of 0 in a binary entry is
            // allowed and means none.
            if (!LoadU32(m_data + textures + 4 * i))
                return Fail("effect texture id 0");
        } else if (!RelString16(textures + 4 * i, &target)) {
            return Fail("effect texture path outside the file");
        } else if (!SafePath(target)) {
            return Fail("effect texture path leaves the art root");
        }
    }
    if (!Rel(64, (uint64_t)m_colorCount * 4, &colors))
        return Fail("colours outside the file");

    uint64_t codes, layered, binary, keys;
    if (!Rel(20, (uint64_t)codeCount * 4, &codes))
        return Fail("codes outside the file");
    // Strictly ascending order is what FindCode's binary search relies on; it also rules out
    // duplicates. With no codes or one code the loop does not run.
    for (uint32_t i = 1; i < codeCount; ++i)
        if (LoadU32(m_data + codes + 4 * (i - 1)) >= LoadU32(m_data + codes + 4 * i))
            return Fail("codes not sorted");
    if (!Rel(28, (uint64_t)codeCount * 4, &layered))
        return Fail("layered list outside the file");
    for (uint32_t i = 0; i < codeCount; ++i) {
        uint64_t entry;
        // There is one entry per code, at the same index as the code; 28 bytes are its seven
        // words.
        if (!Rel(layered + 4 * i, 28, &entry))
            return Fail("layered entry outside the file");
        if (!CheckLayered(entry))
            return false;
    }

    if (!Rel(36, (uint64_t)keyCount * 4, &keys))
        return Fail("keys outside the file");
    const uint8_t* previous = nullptr;
    for (uint32_t i = 0; i < keyCount; ++i) {
        // Id keys are plain numbers stored in the list itself, so neighbours are compared directly
        // and no string is followed.
        if (m_idMode) {
            if (i && LoadU32(m_data + keys + 4 * (i - 1)) >= LoadU32(m_data + keys + 4 * i))
                return Fail("keys not sorted");
            continue;
        }
        uint64_t target;
        if (!RelString16(keys + 4 * i, &target))
            return Fail("key outside the file");
        // Compared with case folded, as FindKeyName searches. Keys that differ only in case count
        // as equal and are refused.
        if (previous && CompareFileStrings(previous, m_data + target, true) >= 0)
            return Fail("keys not sorted");
        previous = m_data + target;
    }

    if (!Rel(40, (uint64_t)codeCount * 4, &binary))
        return Fail("binary list outside the file");
    for (uint32_t i = 0; i < codeCount; ++i) {
        uint64_t block;
        // Each code has a block with one 32-byte entry per key, in key order, so the entry for key
        // 3 starts at byte 96 of its block.
        if (!Rel(binary + 4 * i, (uint64_t)keyCount * MODEL_EFFECTS_BINARY_BYTES, &block))
            return Fail("binary entries outside the file");
        for (uint32_t j = 0; j < keyCount; ++j)
            if (!CheckBinary(block + (uint64_t)j * MODEL_EFFECTS_BINARY_BYTES))
                return false;
    }
    return true;
}

// Indexed by the stored operation; the limit in ModelConvertTexOp must match the number of
// entries.
const uint8_t s_opTable[13] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6};
// Indexed by bit number, not by flag value; the loop limit in ModelConvertTexFlags must match the
// number of entries.
const uint32_t s_texFlagTable[17] = {0x1,   0x2,    0x8,    0x20,   0x200000, 0x40000,
                                     0x800, 0x80,   0x100,  0x200,  0x400,    0x10,
                                     0x40,  0x4000, 0x8000, 0x20000, 0x80000};

}  // namespace

// Stored texture flags to graphics texture flags, with the clean-ups of
// contradicting pairs.
uint32_t ModelConvertTexFlags(uint32_t stored) {
    uint32_t flags = 0;
    for (uint32_t bit = 0; bit < 17; ++bit)
        if (stored & (1u << bit))
            flags |= s_texFlagTable[bit];
    // When both flags of a pair are set, neither is kept. The three pair tests come before the two
    // group tests because they can empty a group.
    if ((flags & 0x3) == 0x3)
        flags &= ~0x3u;
    if ((flags & 0x28) == 0x28)
        flags &= ~0x28u;
    if ((flags & 0x50) == 0x50)
        flags &= ~0x50u;
    // The groups 0x3 and 0x78 survive only together. Stored 0x5 becomes 0x9 and stays; stored 0x1
    // becomes 0x1 and is cleared for lack of a partner. Stored 0x7 becomes 0xB, loses 0x3 as a
    // pair, then loses 0x8 here and ends as 0.
    if (!(flags & 0x3))
        flags &= ~0x78u;
    if (!(flags & 0x78))
        flags &= ~0x3u;
    return flags;
}

uint32_t ModelConvertTexOp(uint32_t stored) {
    // Stored values of 13 and above give 0, the same result as stored 0.
    return stored < 13 ? s_opTable[stored] : 0;
}

bool ModelEffectsCheck(const uint8_t* data, size_t bytes, const char** why) {
    // Null data counts as zero bytes, whatever size is passed, and is refused as shorter than the
    // header.
    CEffectsChecker checker(data, data ? bytes : 0);
    const bool ok = checker.Run();
    if (why)
        *why = ok ? nullptr : checker.m_why;
    return ok;
}

// ---------------------------------------------------------------------------
// Entries.

uint32_t ModelEffectLayers::Op(uint32_t i) const {
    // Layer indices are not tested in these readers; the caller keeps them below layerCount.
    return ModelConvertTexOp(LoadU32(ops + 4 * i));
}
uint32_t ModelEffectLayers::TexType(uint32_t i) const {
    return LoadU32(texType + 4 * i);
}
uint32_t ModelEffectLayers::TexIndex(uint32_t i) const {
    return LoadU32(texIndex + 4 * i);
}
uint32_t ModelEffectLayers::TexFlags(uint32_t i) const {
    return ModelConvertTexFlags(LoadU32(texFlags + 4 * i));
}
int32_t ModelEffectLayers::TexArray(uint32_t i) const {
    // The sign matters, because the values -1 to -3 select generated sources.
    return (int32_t)LoadU32(texArray + 4 * i);
}

uint32_t ModelEffectBinary::TexType(uint32_t i) const {
    return LoadU32(texType + 4 * i);
}
uint32_t ModelEffectBinary::TexIndex(uint32_t i) const {
    return LoadU32(texIndex + 4 * i);
}
uint32_t ModelEffectBinary::BindName(uint32_t i) const {
    return LoadU32(bindName + 4 * i);
}
uint32_t ModelEffectBinary::BindType(uint32_t i) const {
    return LoadU32(bindType + 4 * i);
}
uint32_t ModelEffectBinary::BindIndex(uint32_t i) const {
    return LoadU32(bindIndex + 4 * i);
}
bool ModelEffectBinary::HasReplacement() const {
    // GetBinary sets the name pointer in name mode only, so a null pointer tells that the id
    // decides. In name mode the pointer is set even for an empty path, so its first unit has to be
    // read.
    return replacementName ? LoadU16(replacementName) != 0 : replacementId != 0;
}

// ---------------------------------------------------------------------------
// The view.

uint32_t CModelEffects::Word(uint32_t offset) const {
    return LoadU32(m_hdr + offset);
}

const uint8_t* CModelEffects::Target(const uint8_t* field) const {
    // The same step as the checker's Rel, but without bounds: the field's address plus its signed
    // value.
    return field + (int32_t)LoadU32(field);
}

bool CModelEffects::IdMode() const {
    return (Word(12) & MODEL_EFFECTS_FLAG_ID_MODE) != 0;
}

uint32_t CModelEffects::CodeCount() const {
    return Word(16);
}

uint32_t CModelEffects::Code(uint32_t index) const {
    ASSERT(index < CodeCount());
    return LoadU32(Target(m_hdr + 20) + 4 * index);
}

bool CModelEffects::FindCode(uint32_t code, uint32_t* index) const {
    // Finds the first code not below the one wanted. With codes 3, 7, 9 and a search for 8, the
    // middle 7 moves lo to 2, then 9 moves hi to 2, and the final test sees 9 and returns false.
    const uint8_t* codes = Target(m_hdr + 20);
    uint32_t lo = 0, hi = CodeCount();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (LoadU32(codes + 4 * mid) < code)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The end test comes first, so nothing is read past the list when it is empty or all codes are
    // lower. The index is left untouched on failure.
    if (lo == CodeCount() || LoadU32(codes + 4 * lo) != code)
        return false;
    *index = lo;
    return true;
}

void CModelEffects::GetLayers(uint32_t codeIndex, ModelEffectLayers* out) const {
    ASSERT(codeIndex < CodeCount());
    // Two steps: the header leads to a list with one rel field per code, and that field leads to
    // the entry.
    const uint8_t* field = Target(m_hdr + 28) + 4 * codeIndex;
    const uint8_t* entry = Target(field);
    out->flags = LoadU32(entry);
    out->layerCount = LoadU32(entry + 4);
    out->ops = Target(entry + 8);
    out->texType = Target(entry + 12);
    out->texIndex = Target(entry + 16);
    out->texFlags = Target(entry + 20);
    out->texArray = Target(entry + 24);
}

uint32_t CModelEffects::KeyCount() const {
    return Word(32);
}

bool CModelEffects::FindKeyName(const wchar_t* key, uint32_t* index) const {
    ASSERT(!IdMode());
    const uint8_t* keys = Target(m_hdr + 36);
    uint32_t lo = 0, hi = KeyCount();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        // The search folds case because the accepted order is the folded one; an exact comparison
        // here could turn the wrong way.
        if (CompareKey(Target(keys + 4 * mid), key, true) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    // The match must be exact, so callers need to pass the key as stored: with "a\b" in the file,
    // "A\b" lands on the right position but returns false.
    if (lo == KeyCount() || CompareKey(Target(keys + 4 * lo), key, false) != 0)
        return false;
    *index = lo;
    return true;
}

bool CModelEffects::FindKeyId(uint32_t fileId, uint32_t* index) const {
    ASSERT(IdMode());
    // The same lower-bound search as FindCode, over ids stored directly in the key list.
    const uint8_t* keys = Target(m_hdr + 36);
    uint32_t lo = 0, hi = KeyCount();
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (LoadU32(keys + 4 * mid) < fileId)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == KeyCount() || LoadU32(keys + 4 * lo) != fileId)
        return false;
    *index = lo;
    return true;
}

void CModelEffects::GetBinary(uint32_t codeIndex, uint32_t keyIndex, ModelEffectBinary* out) const {
    ASSERT(codeIndex < CodeCount());
    ASSERT(keyIndex < KeyCount());
    // The inner call finds the list of blocks, the outer one follows the field of this code to its
    // block.
    const uint8_t* block = Target(Target(m_hdr + 40) + 4 * codeIndex);
    const uint8_t* entry = block + (size_t)keyIndex * MODEL_EFFECTS_BINARY_BYTES;
    // One of the two replacement members is always cleared, which HasReplacement depends on to
    // tell the modes apart.
    if (IdMode()) {
        out->replacementName = nullptr;
        out->replacementId = LoadU32(entry);
    } else {
        out->replacementName = Target(entry);
        out->replacementId = 0;
    }
    out->texCount = LoadU32(entry + 4);
    out->texType = Target(entry + 8);
    out->texIndex = Target(entry + 12);
    out->bindCount = LoadU32(entry + 16);
    out->bindName = Target(entry + 20);
    out->bindType = Target(entry + 24);
    out->bindIndex = Target(entry + 28);
}

const char* CModelEffects::ConstName(uint32_t nameIndex) const {
    // No count exists to assert against, so only a BindName value from an accepted entry is a
    // valid index.
    return (const char*)Target(Target(m_hdr + 48) + 4 * (size_t)nameIndex);
}

void CModelEffects::ConstValue(uint32_t valueIndex, float out[4]) const {
    // Copied as bytes because the file does not promise float alignment. Only the index of a
    // MODEL_EFFECT_BIND_VALUE binding was checked for this list.
    memcpy(out, Target(m_hdr + 72) + 16 * (size_t)valueIndex, 16);
}

uint32_t CModelEffects::TexCount() const {
    return Word(52);
}

const uint8_t* CModelEffects::TexName(uint32_t index) const {
    ASSERT(!IdMode() && index < TexCount());
    // The list holds rel fields in name mode but bare ids in id mode, so using the wrong reader
    // would treat an id as an offset.
    return Target(Target(m_hdr + 56) + 4 * index);
}

uint32_t CModelEffects::TexId(uint32_t index) const {
    ASSERT(IdMode() && index < TexCount());
    return LoadU32(Target(m_hdr + 56) + 4 * index);
}

uint32_t CModelEffects::ColorCount() const {
    return Word(60);
}

uint32_t CModelEffects::Color(uint32_t index) const {
    ASSERT(index < ColorCount());
    return LoadU32(Target(m_hdr + 64) + 4 * index);
}

bool ModelEffectsCopyString(const uint8_t* utf16, wchar_t* out, size_t chars) {
    for (size_t i = 0; i < chars; ++i, utf16 += 2) {
        // Copied unit by unit, since wchar_t may be wider than the two bytes stored.
        out[i] = (wchar_t)LoadU16(utf16);
        if (!out[i])
            return true;
    }
    // A string that does not fit is dropped, not shortened. With chars 4, "abc" fits with its
    // terminator, while "abcd" leaves an empty string and returns false. With chars 0 nothing is
    // written.
    if (chars)
        out[0] = 0;
    return false;
}
