/*
 * Splits a block of terminated strings one call at a time: one template scans for the next
 * terminator for both character widths, and the caller's cursor holds all the state between calls.
 */
#include "base/services/strlist.h"

#include "base/os/oserr.h"

namespace {

template <class C>
const C* ListNext(const C** cursor, const C* end) {
    ASSERT(cursor);
    const C* string = *cursor;
    ASSERT(string <= end);
    for (const C* scan = string; scan < end; ++scan) {
        if (!*scan) {
            *cursor = scan + 1;
            return string;
        }
    }
    return nullptr;
}

}  // namespace

const wchar_t* StrListNext(const wchar_t** cursor, const wchar_t* end) {
    return ListNext(cursor, end);
}

const char* StrListNextA(const char** cursor, const char* end) {
    return ListNext(cursor, end);
}
