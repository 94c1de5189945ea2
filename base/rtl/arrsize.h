// The element count of an array, as a constant expression. Assertions that
// bound an index by an array name it so in their texts
// ("urlId < arrsize(s_urls)").
#pragma once

#include <cstddef>

template <class T, size_t N>
constexpr size_t arrsize(const T (&)[N]) {
    return N;
}
