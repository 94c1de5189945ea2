// The native build keeps the product's 16-bit wchar_t (-fshort-wchar), while
// the C library's wide functions take 32-bit characters. These definitions
// replace the ones the C++ library and GoogleTest call (std::wstring's traits,
// std::to_wstring, wide string comparisons), so that every wide call in the
// program works on 16-bit units. tools/sanitize/check_wide.sh fails the build
// when a program still takes a wide function from the C library.
//
// Compiled with -fno-builtin: the loops must not become calls to themselves.
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "base/os/osstr.h"

static_assert(sizeof(wchar_t) == 2, "the native build needs -fshort-wchar");

extern "C" {

size_t wcslen(const wchar_t* s) {
    const wchar_t* p = s;
    while (*p)
        ++p;
    return (size_t)(p - s);
}

size_t wcsnlen(const wchar_t* s, size_t max) {
    size_t n = 0;
    while (n < max && s[n])
        ++n;
    return n;
}

int wcscmp(const wchar_t* a, const wchar_t* b) {
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b ? 0 : (*a < *b ? -1 : 1);
}

int wcsncmp(const wchar_t* a, const wchar_t* b, size_t n) {
    for (; n; --n, ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (!*a)
            break;
    }
    return 0;
}

static wchar_t FoldAscii(wchar_t ch) {
    return ch >= L'A' && ch <= L'Z' ? (wchar_t)(ch + 32) : ch;
}

int wcscasecmp(const wchar_t* a, const wchar_t* b) {
    for (; *a && FoldAscii(*a) == FoldAscii(*b); ++a, ++b) {
    }
    const wchar_t x = FoldAscii(*a), y = FoldAscii(*b);
    return x == y ? 0 : (x < y ? -1 : 1);
}

wchar_t* wcschr(const wchar_t* s, wchar_t ch) {
    for (;; ++s) {
        if (*s == ch)
            return const_cast<wchar_t*>(s);
        if (!*s)
            return nullptr;
    }
}

wchar_t* wcsrchr(const wchar_t* s, wchar_t ch) {
    const wchar_t* found = nullptr;
    for (;; ++s) {
        if (*s == ch)
            found = s;
        if (!*s)
            return const_cast<wchar_t*>(found);
    }
}

wchar_t* wcscpy(wchar_t* dst, const wchar_t* src) {
    wchar_t* d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

wchar_t* wcsncpy(wchar_t* dst, const wchar_t* src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i]; ++i)
        dst[i] = src[i];
    for (; i < n; ++i)
        dst[i] = 0;
    return dst;
}

wchar_t* wcscat(wchar_t* dst, const wchar_t* src) {
    wcscpy(dst + wcslen(dst), src);
    return dst;
}

wchar_t* wmemchr(const wchar_t* s, wchar_t ch, size_t n) {
    for (; n; --n, ++s) {
        if (*s == ch)
            return const_cast<wchar_t*>(s);
    }
    return nullptr;
}

int wmemcmp(const wchar_t* a, const wchar_t* b, size_t n) {
    for (; n; --n, ++a, ++b) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
    }
    return 0;
}

wchar_t* wmemcpy(wchar_t* dst, const wchar_t* src, size_t n) {
    memcpy(dst, src, n * sizeof(wchar_t));
    return dst;
}

wchar_t* wmemmove(wchar_t* dst, const wchar_t* src, size_t n) {
    memmove(dst, src, n * sizeof(wchar_t));
    return dst;
}

wchar_t* wmemset(wchar_t* dst, wchar_t ch, size_t n) {
    for (size_t i = 0; i < n; ++i)
        dst[i] = ch;
    return dst;
}

wchar_t* wcsstr(const wchar_t* text, const wchar_t* pattern) {
    if (!*pattern)
        return const_cast<wchar_t*>(text);
    for (; *text; ++text) {
        size_t i = 0;
        while (pattern[i] && text[i] == pattern[i])
            ++i;
        if (!pattern[i])
            return const_cast<wchar_t*>(text);
    }
    return nullptr;
}

}  // extern "C"

namespace {

// Numbers are ASCII: the conversions below parse the text's leading ASCII
// characters with the narrow C function, which sets errno as the wide one
// would, and map its end back onto the wide text.
template <typename Result, typename Parse>
Result ParseNarrow(const wchar_t* text, wchar_t** end, Parse parse) {
    size_t length = 0;
    while (text[length] && text[length] < 0x80)
        ++length;
    char* narrow = static_cast<char*>(malloc(length + 1));
    for (size_t i = 0; i < length; ++i)
        narrow[i] = (char)text[i];
    narrow[length] = 0;
    char* stop = narrow;
    const Result value = parse(narrow, &stop);
    if (end)
        *end = const_cast<wchar_t*>(text) + (stop - narrow);
    free(narrow);
    return value;
}

}  // namespace

extern "C" {

long long wcstoll(const wchar_t* text, wchar_t** end, int base) {
    return ParseNarrow<long long>(text, end, [base](const char* s, char** stop) { return strtoll(s, stop, base); });
}

unsigned long long wcstoull(const wchar_t* text, wchar_t** end, int base) {
    return ParseNarrow<unsigned long long>(text, end,
                                           [base](const char* s, char** stop) { return strtoull(s, stop, base); });
}

long wcstol(const wchar_t* text, wchar_t** end, int base) {
    return ParseNarrow<long>(text, end, [base](const char* s, char** stop) { return strtol(s, stop, base); });
}

unsigned long wcstoul(const wchar_t* text, wchar_t** end, int base) {
    return ParseNarrow<unsigned long>(text, end, [base](const char* s, char** stop) { return strtoul(s, stop, base); });
}

double wcstod(const wchar_t* text, wchar_t** end) {
    return ParseNarrow<double>(text, end, [](const char* s, char** stop) { return strtod(s, stop); });
}

float wcstof(const wchar_t* text, wchar_t** end) {
    return ParseNarrow<float>(text, end, [](const char* s, char** stop) { return strtof(s, stop); });
}

// The C form: the text always terminated, -1 when it does not fit. Only the
// numeric conversions std::to_wstring uses mean the same in both conventions.
int vswprintf(wchar_t* dst, size_t chars, const wchar_t* format, va_list args) {
    if (!chars)
        return -1;
    const unsigned limit = chars > 0x7FFFFFFF ? 0x7FFFFFFF : (unsigned)chars;
    const int result = OsPrintfV(dst, limit, format, args);
    if (result < 0 || (unsigned)result >= limit) {
        dst[limit - 1] = 0;
        return -1;
    }
    return result;
}

int swprintf(wchar_t* dst, size_t chars, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = vswprintf(dst, chars, format, args);
    va_end(args);
    return result;
}

}  // extern "C"
