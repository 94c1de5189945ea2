// Captures what the log receives while the object lives, for tests that check
// the log line a failure writes. One capture at a time; any thread may log.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vhtest {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line so far: (severity, text).
    std::vector<std::pair<int, std::wstring>> Lines() const;

    // How many lines of this severity begin with prefix.
    unsigned Count(int severity, const std::wstring& prefix) const;
};

}  // namespace vhtest
