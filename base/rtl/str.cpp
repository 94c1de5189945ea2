/*
 * Provides operations on zero-terminated wide and narrow strings, most of them written once as a
 * template that thin exported functions instantiate for each character type. Copying, formatting
 * and conversion into a fixed buffer take its whole size, terminator included, cut what does not
 * fit and write nothing when the size is 0. Formatting goes through StrFormat, either into such a
 * buffer or into an array that grows until the text fits. Tokenize passes characters to a
 * callback, so the buffer and array versions share one set of quoting rules. Nothing is kept
 * between calls: a tokenizer's position lives in the caller's cursor.
 */
#include "base/rtl/str.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <type_traits>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/os/osstr.h"

namespace {

// The value a character compares by: wide characters as unsigned, narrow
// ones as signed 8-bit values.
inline int Ord(wchar_t ch) {
    return (int)(std::make_unsigned_t<wchar_t>)ch;
}
// Byte 0xE9 counts as -23, so StrCmpA puts it before 'A' and even before the end of a string, and
// the hash mixes in the sign-extended value.
inline int Ord(char ch) {
    return (int)(signed char)ch;
}

template <class C>
inline C FoldLower(C ch) {
    return (ch >= 'A' && ch <= 'Z') ? (C)(ch + ('a' - 'A')) : ch;
}

template <class C>
inline C FoldUpper(C ch) {
    return (ch >= 'a' && ch <= 'z') ? (C)(ch - ('a' - 'A')) : ch;
}

template <class C>
unsigned Len(const C* s) {
    const C* p = s;
    while (*p)
        ++p;
    return (unsigned)(p - s);
}

// The match is tested before the terminator, so searching for 0 finds the terminator if it lies
// within the first n characters.
template <class C>
C* Chr(const C* s, C ch, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        if (s[i] == ch)
            return const_cast<C*>(s + i);
        if (!s[i])
            break;
    }
    return nullptr;
}

// Unlike Chr, this stops before comparing the terminator, so searching for 0 gives null.
template <class C>
C* ChrR(const C* s, C ch) {
    const C* found = nullptr;
    for (; *s; ++s) {
        if (*s == ch)
            found = s;
    }
    return const_cast<C*>(found);
}

// Compares at most n characters, so n = 0 means equal. Folding goes to lower case, which also
// decides the order against the punctuation between the two cases: '_' (0x5F) sorts after "A"
// (0x41) in the exact comparison but before it (0x61) in the folding one.
template <bool FOLD, class C>
int Cmp(const C* a, const C* b, unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
        C ca = a[i];
        C cb = b[i];
        if constexpr (FOLD) {
            ca = FoldLower(ca);
            cb = FoldLower(cb);
        }
        if (ca != cb)
            return Ord(ca) > Ord(cb) ? 1 : -1;
        if (!ca)
            break;
    }
    return 0;
}

template <class C>
unsigned Copy(C* dst, const C* src, unsigned dstChars) {
    if (!dstChars)
        return 0;
    unsigned i = 0;
    // One place is held back for the terminator: with room for 4, "hello" is stored as "hel" and 3
    // is returned. The zero check above guarantees that this place exists.
    for (; i + 1 < dstChars && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
    return i;
}

// dstChars is the size of the whole buffer, not the room left. Appending "cdef" to "ab" in a
// buffer of 5 leaves 3 places for Copy and gives "abcd". If no terminator is found within
// dstChars, dst is left untouched.
template <class C>
void Pack(C* dst, const C* src, unsigned dstChars) {
    unsigned len = 0;
    while (len < dstChars && dst[len])
        ++len;
    if (len < dstChars)
        Copy(dst + len, src, dstChars - len);
}

template <class C>
C* Dup(const C* s) {
    // The terminator is part of the copy. Len reads s at once, so s must not be null.
    size_t bytes = ((size_t)Len(s) + 1) * sizeof(C);
    return static_cast<C*>(MemAllocCopy(s, bytes, 0, __FILE__, __LINE__));
}

template <bool FOLD, class C>
C* Str(const C* s, const C* sub) {
    for (;; ++s) {
        unsigned i = 0;
        for (;; ++i) {
            C cs = s[i];
            C cb = sub[i];
            // The end of sub is tested first, so an empty sub matches at s, even when s is empty
            // too. The end of s then differs from any remaining character of sub, so the inner
            // loop never reads past it.
            if (!cb)
                return const_cast<C*>(s);
            if constexpr (FOLD) {
                cs = FoldLower(cs);
                cb = FoldLower(cb);
            }
            if (cs != cb)
                break;
        }
        if (!*s)
            return nullptr;
    }
}

// The 16 words that stir the string hash; used by the string hashes alone.
constexpr uint32_t s_hashTable[16] = {
    0x92B9A528, 0x25D4FC88, 0xEDCBEFB8, 0x51063A80, 0x91341C61, 0x0261229D, 0x726F48ED, 0xCE1C088C,
    0x76253EB5, 0x31E3A0DE, 0xA2AAD215, 0xCA7D6D27, 0xA5F98970, 0x0541C365, 0x3C14FF04, 0x5056AF4F,
};

// Folds to upper case where Cmp folds to lower. Both change ASCII letters only, so strings that
// StrCmpI finds equal over the same n also get equal StrHashI values. An empty string or n = 0
// returns the starting value of r.
template <bool FOLD, class C>
uint32_t Hash(const C* s, unsigned n) {
    uint32_t h = 0xE2C15C9D;
    uint32_t a = 0x2170A28A;
    uint32_t r = 0x325D1EAE;
    for (unsigned i = 0; i < n && s[i]; ++i) {
        C ch = s[i];
        if constexpr (FOLD)
            ch = FoldUpper(ch);
        // The shift leaves h's low three bits to the current character alone; the table index
        // takes its fourth bit from this character and the previous h together.
        h = (uint32_t)Ord(ch) ^ (h << 3);
        a += s_hashTable[h & 15];
        r ^= a + h;
    }
    return r;
}

inline int StrFormat(wchar_t* dst, unsigned chars, const wchar_t* format, va_list args) {
    return OsPrintfV(dst, chars, format, args);
}
inline int StrFormat(char* dst, unsigned chars, const char* format, va_list args) {
    return OsPrintfVA(dst, chars, format, args);
}

template <class C>
int PrintfV(C* dst, unsigned count, const C* format, va_list args) {
    if (!count)
        return 0;
    int result = StrFormat(dst, count, format, args);
    ASSERT(result <= (int)count);
    // A negative result means the formatter failed or ran out of room, and a result equal to count
    // leaves no place for the terminator. Both end as count - 1, so with room for 8 a return of 7
    // can mean an exact fit or a cut text.
    if (result < 0 || result == (int)count) {
        dst[count - 1] = 0;
        return (int)count - 1;
    }
    return result;
}

// Past this much room a formatter that still reports -1 is failing on its
// input, not on the room: growing further would only exhaust memory.
constexpr unsigned APPEND_ROOM_LIMIT = 1u << 20;

// Appends to the text already in dest and returns the number of characters added. With "ab" and
// its terminator in dest, adding "cd" starts at index 2, leaves a count of 5 and returns 2.
template <class C>
unsigned PrintfAppendV(TArray<C>* dest, const C* format, va_list args) {
    unsigned count = dest->Count();
    // An existing terminator is dropped from the count so that the new text overwrites it and the
    // two join into one string.
    if (count && !dest->Top())
        --count;
    int result = -1;
    for (unsigned room = 128; room <= APPEND_ROOM_LIMIT; room *= 2) {
        dest->SetCount(count + room, count);
        // Formatting uses up a va_list, so each attempt needs a fresh copy of args.
        va_list copy;
        va_copy(copy, args);
        result = StrFormat(dest->Ptr() + count, room, format, copy);
        va_end(copy);
        // A result equal to room is also retried, since the terminator would not have fitted.
        if (result >= 0 && (unsigned)result < room)
            break;
        result = -1;
    }
    if (result < 0) {
        // On failure dest still ends as a valid string, holding just its earlier text. The return
        // of 0 is the same as for a format that produces nothing.
        dest->SetCount(count + 1, count + 1);
        dest->Ptr()[count] = 0;
        return 0;
    }
    dest->SetCount(count + (unsigned)result + 1, count + (unsigned)result + 1);
    ASSERT_TEXT(!dest->Top(), "!*dest->Top()");
    return (unsigned)result;
}

inline int64_t ParseSigned(const wchar_t* s, wchar_t** end, int base) { return wcstoll(s, end, base); }
inline int64_t ParseSigned(const char* s, char** end, int base) { return strtoll(s, end, base); }
inline uint64_t ParseUnsigned(const wchar_t* s, wchar_t** end, int base) { return wcstoull(s, end, base); }
inline uint64_t ParseUnsigned(const char* s, char** end, int base) { return strtoull(s, end, base); }

// The 32-bit runtime's rules on every platform: saturate at the range ends.
template <class C>
int32_t ToInt(const C* s, const C** end, int base) {
    C* stop = nullptr;
    errno = 0;
    int64_t value = ParseSigned(s, &stop, base);
    if (end)
        *end = stop;
    // Text beyond 64 bits comes back from the parser already held at the 64-bit limits, so these
    // two tests cover it too. "3000000000" gives 2147483647.
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return (int32_t)value;
}

template <class C>
uint32_t ToUnsigned(const C* s, const C** end, int base) {
    C* stop = nullptr;
    // The parser sets errno on overflow but does not clear it on success, so an old ERANGE would
    // be taken for this call's.
    errno = 0;
    uint64_t value = ParseUnsigned(s, &stop, base);
    bool overflow = errno == ERANGE;
    if (end)
        *end = stop;
    // The parser returns "-5" as 2^64 - 5, which looks like a huge positive number, so the sign
    // has to be read from the text, past the same white space the parser skips.
    const C* p = s;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = stop != s && *p == '-';
    uint64_t magnitude = negative ? (uint64_t)0 - value : value;
    // The magnitude is checked before the sign is applied: "-5" has magnitude 5 and gives
    // 0xFFFFFFFB, while "-4294967296" saturates. The overflow flag is needed because an
    // overflowing parse returns 2^64 - 1, which for negative text would pass as magnitude 1.
    if (overflow || magnitude > UINT32_MAX)
        return UINT32_MAX;
    return negative ? (uint32_t)0 - (uint32_t)magnitude : (uint32_t)magnitude;
}

// The code unit as the converter sees it: at most 16 bits.
inline uint32_t Unit(wchar_t ch) {
    return (uint32_t)(std::make_unsigned_t<wchar_t>)ch & 0xFFFF;
}

// Sizes go by single 16-bit units. Surrogates are not paired up, so each half takes three bytes
// and a pair takes six.
inline unsigned Utf8Size(uint32_t u) {
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

}  // namespace

unsigned StrLen(const wchar_t* s) { return Len(s); }
unsigned StrLenA(const char* s) { return Len(s); }
unsigned StrBytes(const wchar_t* s) { return (Len(s) + 1) * (unsigned)sizeof(wchar_t); }
unsigned StrBytesA(const char* s) { return Len(s) + 1; }

const wchar_t* StrChr(const wchar_t* s, wchar_t ch, unsigned n) { return Chr(s, ch, n); }
const char* StrChrA(const char* s, char ch, unsigned n) { return Chr(s, ch, n); }
wchar_t* StrChr(wchar_t* s, wchar_t ch, unsigned n) { return Chr<wchar_t>(s, ch, n); }
char* StrChrA(char* s, char ch, unsigned n) { return Chr<char>(s, ch, n); }

const wchar_t* StrChrR(const wchar_t* s, wchar_t ch) { return ChrR(s, ch); }
const char* StrChrRA(const char* s, char ch) { return ChrR(s, ch); }
wchar_t* StrChrR(wchar_t* s, wchar_t ch) { return ChrR<wchar_t>(s, ch); }
char* StrChrRA(char* s, char ch) { return ChrR<char>(s, ch); }

int StrCmp(const wchar_t* a, const wchar_t* b, unsigned n) { return Cmp<false>(a, b, n); }
int StrCmpA(const char* a, const char* b, unsigned n) { return Cmp<false>(a, b, n); }
int StrCmpI(const wchar_t* a, const wchar_t* b, unsigned n) { return Cmp<true>(a, b, n); }
int StrCmpIA(const char* a, const char* b, unsigned n) { return Cmp<true>(a, b, n); }

void StrCopy(wchar_t* dst, const wchar_t* src, unsigned dstChars) { Copy(dst, src, dstChars); }
void StrCopyA(char* dst, const char* src, unsigned dstChars) { Copy(dst, src, dstChars); }
unsigned StrCopyLen(wchar_t* dst, const wchar_t* src, unsigned dstChars) { return Copy(dst, src, dstChars); }

void StrPack(wchar_t* dst, const wchar_t* src, unsigned dstChars) { Pack(dst, src, dstChars); }
void StrPackA(char* dst, const char* src, unsigned dstChars) { Pack(dst, src, dstChars); }

wchar_t* StrDup(const wchar_t* s) { return Dup(s); }
char* StrDupA(const char* s) { return Dup(s); }

// n counts the terminator's place, so the character at index n - 1 is never changed: with n = 4,
// only the first three letters of "ABCDE" are folded.
void StrLower(wchar_t* s, unsigned n) {
    for (unsigned i = 0; i + 1 < n && s[i]; ++i)
        s[i] = FoldLower(s[i]);
}

void StrLowerCopy(wchar_t* dst, const wchar_t* src, unsigned dstChars) {
    if (!dstChars)
        return;
    unsigned i = 0;
    for (; i + 1 < dstChars && src[i]; ++i)
        dst[i] = FoldLower(src[i]);
    dst[i] = 0;
}

const wchar_t* StrStr(const wchar_t* s, const wchar_t* sub) { return Str<false>(s, sub); }
const char* StrStrA(const char* s, const char* sub) { return Str<false>(s, sub); }
const wchar_t* StrStrI(const wchar_t* s, const wchar_t* sub) { return Str<true>(s, sub); }
const char* StrStrIA(const char* s, const char* sub) { return Str<true>(s, sub); }
wchar_t* StrStr(wchar_t* s, const wchar_t* sub) { return Str<false, wchar_t>(s, sub); }
char* StrStrA(char* s, const char* sub) { return Str<false, char>(s, sub); }
wchar_t* StrStrI(wchar_t* s, const wchar_t* sub) { return Str<true, wchar_t>(s, sub); }
char* StrStrIA(char* s, const char* sub) { return Str<true, char>(s, sub); }

uint32_t StrHash(const wchar_t* s, unsigned n) { return Hash<false>(s, n); }
uint32_t StrHashA(const char* s, unsigned n) { return Hash<false>(s, n); }
uint32_t StrHashI(const wchar_t* s, unsigned n) { return Hash<true>(s, n); }

int StrPrintfV(wchar_t* dst, unsigned dstChars, const wchar_t* format, va_list argList) {
    return PrintfV(dst, dstChars, format, argList);
}

int StrPrintfVA(char* dst, unsigned dstChars, const char* format, va_list argList) {
    return PrintfV(dst, dstChars, format, argList);
}

int StrPrintf(wchar_t* dst, unsigned dstChars, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    int result = PrintfV(dst, dstChars, format, args);
    va_end(args);
    return result;
}

int StrPrintfA(char* dst, unsigned dstChars, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = PrintfV(dst, dstChars, format, args);
    va_end(args);
    return result;
}

unsigned StrPrintfAppend(TArray<wchar_t>* dest, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    unsigned result = PrintfAppendV(dest, format, args);
    va_end(args);
    return result;
}

unsigned StrPrintfAppendA(TArray<char>* dest, const char* format, ...) {
    va_list args;
    va_start(args, format);
    unsigned result = PrintfAppendV(dest, format, args);
    va_end(args);
    return result;
}

namespace {

// One token at the cursor; put(ch) receives each character taken.
template <class Put>
bool Tokenize(const wchar_t** cursor, const wchar_t* delimiters, Put put) {
    const wchar_t* p = *cursor;
    // Without the test of ch, StrChr would match the delimiters' own terminator and the end of the
    // text would count as a delimiter, sending the skip loop past it.
    auto isDelimiter = [delimiters](wchar_t ch) { return ch && StrChr(delimiters, ch); };
    const bool quoteDelimits = isDelimiter(L'"');

    bool quoted = false;
    while (isDelimiter(*p)) {
        // An opening quote ends the skipping at once, so that delimiters right after it belong to
        // the token.
        if (*p++ == L'"') {
            quoted = true;
            break;
        }
    }

    bool taken = false;
    for (; *p; ++p) {
        if (quoted ? (*p == L'"' && quoteDelimits) : isDelimiter(*p))
            break;
        put(*p);
        taken = true;
    }
    // The closing quote must be passed here, or the next call would take it as an opening one. A
    // delimiter that ends an unquoted token stays under the cursor for the next call to skip.
    if (quoted && *p == L'"')
        ++p;
    *cursor = p;
    // An empty pair of quotes counts as an empty token; false means that only delimiters, or
    // nothing, remained.
    return taken || quoted;
}

}  // namespace

bool StrTokenize(const wchar_t** cursor, wchar_t* dst, unsigned dstChars, const wchar_t* delimiters) {
    unsigned offset = 0;
    bool result = Tokenize(cursor, delimiters, [&](wchar_t ch) {
        // Characters beyond the room are dropped, but the cursor still passes the whole token, so
        // the next call does not resume in its middle. With dstChars 0 the token is just skipped.
        if (offset + 1 < dstChars)
            dst[offset++] = ch;
    });
    if (dstChars) {
        unsigned chars = dstChars;
        ASSERT(offset < chars);
        dst[offset] = 0;
    }
    return result;
}

bool StrTokenizeArray(const wchar_t** cursor, TArray<wchar_t>* destArray, const wchar_t* delimiters) {
    ASSERT(!destArray->Count());
    bool result = Tokenize(cursor, delimiters, [destArray](wchar_t ch) { destArray->Add(ch); });
    // The terminator is added even when no token was found, so the array must be emptied before
    // every further call to satisfy the assertion above.
    destArray->Add(L'\0');
    return result;
}

int32_t StrToInt(const wchar_t* s, const wchar_t** end, int base) { return ToInt(s, end, base); }
int32_t StrToIntA(const char* s, const char** end, int base) { return ToInt(s, end, base); }
uint32_t StrToUnsigned(const wchar_t* s, const wchar_t** end, int base) { return ToUnsigned(s, end, base); }
uint32_t StrToUnsignedA(const char* s, const char** end, int base) { return ToUnsigned(s, end, base); }

float StrToFloat(const wchar_t* s, const wchar_t** end) {
    wchar_t* stop = nullptr;
    // The decimal separator is the one of the current C locale.
    double value = wcstod(s, &stop);
    if (end)
        *end = stop;
    return (float)value;
}

unsigned StrToUtf8(char* dst, const wchar_t* src, unsigned dstBytes) {
    if (!dstBytes)
        return 0;
    unsigned out = 0;
    for (; *src; ++src) {
        uint32_t u = Unit(*src);
        unsigned size = Utf8Size(u);
        // Keeps a byte for the terminator and stops before a character that does not fit whole, so
        // no partial sequence is written. With 4 bytes, 0x20AC takes three and a following 'a' is
        // left out.
        if (out + size + 1 > dstBytes)
            break;
        unsigned char* p = (unsigned char*)dst + out;
        if (size == 1) {
            p[0] = (unsigned char)u;
        } else if (size == 2) {
            p[0] = (unsigned char)(0xC0 | (u >> 6));
            p[1] = (unsigned char)(0x80 | (u & 0x3F));
        } else {
            // 0x20AC splits into 2, 0x02 and 0x2C and is written as E2 82 AC.
            p[0] = (unsigned char)(0xE0 | (u >> 12));
            p[1] = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
            p[2] = (unsigned char)(0x80 | (u & 0x3F));
        }
        out += size;
    }
    dst[out] = 0;
    return out;
}

unsigned StrUtf8Bytes(const wchar_t* s, unsigned n) {
    // Starts at 1 for the terminator, which StrToUtf8's return value leaves out. Both use
    // Utf8Size, so a buffer of this many bytes holds the whole conversion when n covers the
    // string.
    unsigned bytes = 1;
    for (unsigned i = 0; i < n && s[i]; ++i)
        bytes += Utf8Size(Unit(s[i]));
    return bytes;
}

unsigned StrFromUtf8(wchar_t* dst, const char* src, unsigned dstChars) {
    if (!dstChars)
        return 0;
    const unsigned char* p = (const unsigned char*)src;
    unsigned out = 0;
    while (*p && out + 1 < dstChars) {
        unsigned lead = *p++;
        uint32_t value;
        unsigned more;
        if (lead < 0x80) {
            value = lead;
            more = 0;
        } else if ((lead & 0xF0) == 0xE0) {
            value = lead & 0x0F;
            more = 2;
        } else if ((lead & 0xE0) == 0xC0) {
            value = lead & 0x1F;
            more = 1;
        } else {
            // Stray continuation bytes and leads from 0xF0 up are skipped one at a time, so a
            // four-byte sequence produces no output at all.
            continue;
        }
        for (; more; --more) {
            unsigned byte = *p;
            // The terminator is not stepped over, so p never moves past the end of src.
            if (!byte)
                break;
            ++p;
            if ((byte & 0xC0) == 0x80)
                value = (value << 6) | (byte & 0x3F);
        }
        if (more)
            break;  // the terminator cut the character short
        dst[out++] = (wchar_t)value;
    }
    dst[out] = 0;
    return out;
}

// Covers part of Latin-1 besides ASCII, unlike FoldLower: 0xC9 becomes 0xE9. The codes 0xD7, 0xD8
// and 0xDE are returned unchanged.
wchar_t CharToLower(wchar_t ch) {
    uint32_t u = (uint32_t)(std::make_unsigned_t<wchar_t>)ch;
    if ((u >= 0x41 && u <= 0x5A) || (u >= 0xC0 && u <= 0xD6) || (u >= 0xD9 && u <= 0xDD))
        return (wchar_t)(u + 32);
    return ch;
}

wchar_t StrHexDigit(unsigned value) {
    // The mask keeps the index within the 16 digits: 0x1F gives 'F'.
    return L"0123456789ABCDEF"[value & 15];
}
