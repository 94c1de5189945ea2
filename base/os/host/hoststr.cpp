// Text services of the native build. The code page is Latin-1: each byte is
// the character of the same value, and a wide character above 0xFF has no
// byte (it becomes '?' in a conversion and fails a print, as a character the
// code page cannot express does in the product).
//
// The print follows the Microsoft conventions the product's runtime has: in
// a wide format %s and %c are wide and %S and %C narrow, in a narrow format the
// other way round; h forces narrow and l or w wide; I, I32 and I64 give the
// argument's size; %n is refused. The result is -1 when the text does not fit
// (the buffer then holds what fitted, unterminated) or cannot be rendered.
#include "base/os/osstr.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "base/os/oserr.h"

// With destChars 0 nothing is written, dest may be null and the result is the length needed
// without the terminator. Otherwise the text is cut to fit, always terminated, and the result is
// the count copied: "hello" into 4 characters gives "hel" and 3. A null src counts as empty.
unsigned StrToAnsi(char* dest, const wchar_t* src, unsigned destChars) {
    ASSERT(destChars != (unsigned)-1);
    if (destChars)
        ASSERT(dest != NULL);
    if (!src)
        src = L"";
    unsigned length = 0;
    while (src[length])
        ++length;
    if (!destChars)
        return length;
    const unsigned copied = length < destChars ? length : destChars - 1;
    for (unsigned i = 0; i < copied; ++i)
        dest[i] = src[i] <= 0xFF ? (char)src[i] : '?';
    dest[copied] = 0;
    return copied;
}

// The counterpart of StrToAnsi, with the same rules for destChars 0, truncation and a null src.
unsigned StrToWide(wchar_t* dest, const char* src, unsigned destChars) {
    ASSERT(destChars != (unsigned)-1);
    if (destChars)
        ASSERT(dest != NULL);
    if (!src)
        src = "";
    const unsigned length = (unsigned)strlen(src);
    if (!destChars)
        return length;
    const unsigned copied = length < destChars ? length : destChars - 1;
    // Going through unsigned char keeps bytes from 0x80 up positive where char is signed: 0xE9
    // becomes the character 0xE9, not a sign-extended value.
    for (unsigned i = 0; i < copied; ++i)
        dest[i] = (wchar_t)(unsigned char)src[i];
    dest[copied] = 0;
    return copied;
}

namespace {

// Collects the output of one print. Characters beyond the buffer are dropped but still counted,
// which is how Finish learns that the text did not fit.
template <typename Ch>
class CPrintOut {
public:
    CPrintOut(Ch* dst, unsigned chars) : m_dst(dst), m_chars(chars) {}

    void Put(unsigned ch) {
        if (m_count < m_chars)
            m_dst[m_count] = (Ch)ch;
        ++m_count;
    }
    void Pad(unsigned count, unsigned ch) {
        for (; count; --count)
            Put(ch);
    }
    // An exact fit succeeds without a terminator. With 4 characters of room, "abc" returns 3 and
    // is terminated, "abcd" returns 4 with no zero after it, and "abcde" returns -1.
    int Finish(bool failed) {
        if (failed || m_count > m_chars)
            return -1;
        if (m_count < m_chars)
            m_dst[m_count] = 0;
        return (int)m_count;
    }

private:
    Ch* m_dst;
    unsigned m_chars;
    unsigned m_count = 0;
};

struct Spec {
    bool left = false;
    bool zero = false;
    int width = 0;
    // Negative means that no precision was given.
    int precision = -1;
};

// Writes a text of count characters padded to the conversion's width.
template <typename Ch, typename Src>
bool PutText(CPrintOut<Ch>& out, const Spec& spec, const Src* text, unsigned count) {
    // The whole text is checked before anything is put out, so a text that cannot be expressed
    // leaves neither padding nor a partial copy.
    if constexpr (sizeof(Ch) == 1 && sizeof(Src) > 1) {
        for (unsigned i = 0; i < count; ++i) {
            if ((unsigned)text[i] > 0xFF)
                return false;
        }
    }
    // Width 5 with 3 characters gives a pad of 2; a text longer than the width is not cut.
    const unsigned pad = spec.width > (int)count ? (unsigned)spec.width - count : 0;
    if (!spec.left)
        out.Pad(pad, spec.zero ? '0' : ' ');
    for (unsigned i = 0; i < count; ++i) {
        if constexpr (sizeof(Src) == 1)
            out.Put((unsigned char)text[i]);
        else
            out.Put((unsigned)text[i]);
    }
    // Padding on the right is spaces even if the zero flag was given, since zeros there would read
    // as part of the text.
    if (spec.left)
        out.Pad(pad, ' ');
    return true;
}

// The precision is tested before the character is read, so "%.3s" looks at no more than three
// characters and its text need not be terminated.
template <typename Src>
unsigned Length(const Src* text, int precision) {
    unsigned length = 0;
    while ((precision < 0 || length < (unsigned)precision) && text[length])
        ++length;
    return length;
}

// Walks the format once. Text, characters and pointers go through PutText, which applies the width
// itself; numbers are rendered by snprintf into a narrow buffer first and then copied. The first
// failure ends the loop, and Finish turns it into -1.
template <typename Ch>
int Format(Ch* dst, unsigned chars, const Ch* format, va_list args) {
    CPrintOut<Ch> out(dst, chars);
    bool failed = false;
    for (const Ch* f = format; *f && !failed; ++f) {
        if (*f != '%') {
            out.Put((unsigned)*f);
            continue;
        }
        ++f;
        Spec spec;
        // The flags are kept twice: in spec for PutText, and as characters here to be pasted into
        // the format given to snprintf. At most 7 fit beside the terminator; further ones are left
        // out of this copy.
        char flags[8];
        unsigned flagCount = 0;
        for (;; ++f) {
            if (*f == '-')
                spec.left = true;
            else if (*f == '0')
                spec.zero = true;
            else if (*f != '+' && *f != ' ' && *f != '#')
                break;
            if (flagCount < sizeof(flags) - 1)
                flags[flagCount++] = (char)*f;
        }
        flags[flagCount] = 0;
        if (*f == '*') {
            spec.width = va_arg(args, int);
            if (spec.width < 0) {
                spec.left = true;
                spec.width = -spec.width;
            }
            ++f;
        } else {
            for (; *f >= '0' && *f <= '9'; ++f)
                spec.width = spec.width * 10 + (*f - '0');
        }
        if (*f == '.') {
            ++f;
            spec.precision = 0;
            if (*f == '*') {
                // A negative argument counts as no precision, both in Length and in snprintf.
                spec.precision = va_arg(args, int);
                ++f;
            } else {
                for (; *f >= '0' && *f <= '9'; ++f)
                    spec.precision = spec.precision * 10 + (*f - '0');
            }
        }
        // Size: 'h' narrow/short, 'l' long/wide, 'q' 64-bit, 'z' pointer-sized,
        // 'L' long double, 'c' char (hh), 'i' int (I32).
        char size = 0;
        if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
            size = 'q';
            f += 3;
        } else if (f[0] == 'I' && f[1] == '3' && f[2] == '2') {
            size = 'i';
            f += 3;
        } else if (*f == 'I' || *f == 'z' || *f == 't' || *f == 'j') {
            size = *f == 'j' ? 'q' : 'z';
            ++f;
        } else if (f[0] == 'h' && f[1] == 'h') {
            size = 'c';
            f += 2;
        } else if (f[0] == 'l' && f[1] == 'l') {
            size = 'q';
            f += 2;
        } else if (*f == 'h' || *f == 'l' || *f == 'w' || *f == 'L') {
            size = *f == 'w' ? 'l' : (char)*f;
            ++f;
        }

        const Ch conversion = *f;
        char number[512];
        // Stays -1 unless a numeric conversion fills number.
        int length = -1;
        switch (conversion) {
        case '%':
            out.Put('%');
            break;
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            const bool isSigned = conversion == 'd' || conversion == 'i';
            long long value;
            // The type read must match what the caller passed, or the later arguments go out of
            // step. Short and char arguments arrive promoted to int, so they are read as int and
            // narrowed below.
            if (size == 'q')
                value = va_arg(args, long long);
            else if (size == 'z')
                value = isSigned ? (long long)va_arg(args, ptrdiff_t) : (long long)va_arg(args, size_t);
            else if (size == 'l')
                value = isSigned ? (long long)va_arg(args, long) : (long long)va_arg(args, unsigned long);
            else
                value = isSigned ? (long long)va_arg(args, int) : (long long)va_arg(args, unsigned);
            // Cuts the value to the size named: "%hd" of 65537 prints 1 and "%hhu" of 300 prints
            // 44. An unsigned int is widened without its sign, so "%x" of -1 prints ffffffff, not
            // sixteen digits.
            if (size == 'h')
                value = isSigned ? (long long)(short)value : (long long)(unsigned short)value;
            else if (size == 'c')
                value = isSigned ? (long long)(signed char)value : (long long)(unsigned char)value;
            else if (size == 0 || size == 'i')
                value = isSigned ? (long long)(int)value : (long long)(unsigned)value;
            char narrow[32];
            // Every integer now goes out as long long. "%08x" becomes "%0*.*llx" with width 8 and
            // precision -1, which snprintf treats as not given.
            snprintf(narrow, sizeof(narrow), "%%%s*.*ll%c", flags, (char)conversion);
            length = snprintf(number, sizeof(number), narrow, spec.width, spec.precision, value);
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'F':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
            char narrow[32];
            // A float arrives promoted to double, so only L needs a different argument type.
            if (size == 'L') {
                snprintf(narrow, sizeof(narrow), "%%%s*.*L%c", flags, (char)conversion);
                length = snprintf(number, sizeof(number), narrow, spec.width, spec.precision,
                                  va_arg(args, long double));
            } else {
                snprintf(narrow, sizeof(narrow), "%%%s*.*%c", flags, (char)conversion);
                length = snprintf(number, sizeof(number), narrow, spec.width, spec.precision,
                                  va_arg(args, double));
            }
            break;
        }
        case 'p': {
            const unsigned long long value = (unsigned long long)(uintptr_t)va_arg(args, void*);
            Spec padded = spec;
            // The address always has its full count of upper-case digits, 16 with 8-byte pointers,
            // and no 0x; a greater width is filled with spaces, not zeros.
            padded.zero = false;
            char digits[32];
            const int count = snprintf(digits, sizeof(digits), "%0*llX", (int)(2 * sizeof(void*)), value);
            failed = !PutText(out, padded, digits, (unsigned)count);
            break;
        }
        case 'c':
        case 'C': {
            // The argument's own width: wide for %c in a wide format and %C in a
            // narrow one, unless h or l says otherwise.
            const bool wideArg = size == 'l' || (size != 'h' && ((conversion == 'c') == (sizeof(Ch) > 1)));
            const int value = va_arg(args, int);
            if (wideArg) {
                const wchar_t ch = (wchar_t)value;
                // The count is given as 1 rather than measured, so a zero character is put out
                // too.
                failed = !PutText(out, spec, &ch, 1);
            } else {
                const char ch = (char)value;
                failed = !PutText(out, spec, &ch, 1);
            }
            break;
        }
        case 's':
        case 'S': {
            // The comparison is true for %s in a wide format and %S in a narrow one; w was already
            // turned into l above.
            const bool wideArg = size == 'l' || (size != 'h' && ((conversion == 's') == (sizeof(Ch) > 1)));
            if (wideArg) {
                const wchar_t* text = va_arg(args, const wchar_t*);
                // The substitute obeys the precision as well: "%.3s" of null prints "(nu".
                if (!text)
                    text = L"(null)";
                failed = !PutText(out, spec, text, Length(text, spec.precision));
            } else {
                const char* text = va_arg(args, const char*);
                if (!text)
                    text = "(null)";
                failed = !PutText(out, spec, text, Length(text, spec.precision));
            }
            break;
        }
        default:
            // %n, an unknown conversion or a format that ends inside a spec.
            failed = true;
            break;
        }
        if (length >= 0) {
            // snprintf returns the length it needed, so 512 or more means that number was cut;
            // "%600d" therefore fails the print. Text conversions have no such limit.
            if ((size_t)length >= sizeof(number))
                failed = true;
            else
                PutText(out, Spec{}, number, (unsigned)length);
        }
        // A format that ends inside a spec leaves f on the terminator; the loop's own increment
        // would step beyond it.
        if (!*f)
            break;
    }
    return out.Finish(failed);
}

}  // namespace

// chars counts characters, not bytes. With 0 nothing is written, and the result is -1 unless the
// output is empty.
int OsPrintfV(wchar_t* dst, unsigned chars, const wchar_t* format, va_list argList) {
    return Format(dst, chars, format, argList);
}

int OsPrintfVA(char* dst, unsigned chars, const char* format, va_list argList) {
    return Format(dst, chars, format, argList);
}

// Gives an empty text and length 0 for every code; chars must leave room for the terminator.
unsigned OsFormatSystemMessage(uint32_t, unsigned chars, wchar_t* dst) {
    ASSERT(chars);
    dst[0] = 0;
    return 0;
}
