// What the map view's tests share: the recorded graphics calls counted by
// their beginning.
#pragma once

#include <cstddef>
#include <string>

#include "testsupport/fakegr.h"

namespace gmmaptest {

// How many calls recorded since the last reset begin with prefix.
inline size_t CallCount(const std::string& prefix) {
    size_t n = 0;
    for (const std::string& call : vhtest::FakeGrCalls())
        n += call.compare(0, prefix.size(), prefix) == 0;
    return n;
}

}  // namespace gmmaptest
