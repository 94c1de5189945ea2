/*
 * While a LogCapture lives, Sink appends each log line to a global list under s_lock, and Lines
 * and Count work on copies of it.
 */
#include "testsupport/logcapture.h"

#include <mutex>

#include "base/rtl/log.h"
#include "testsupport/vh_test.h"

namespace vhtest {
namespace {

std::mutex s_lock;
std::vector<std::pair<int, std::wstring>> s_lines;

void Sink(int severity, const wchar_t* text) {
    std::lock_guard<std::mutex> hold(s_lock);
    s_lines.push_back({severity, text});
}

}  // namespace

LogCapture::LogCapture() {
    {
        // Cleared before the sink is added, so no line logged after registration is lost.
        std::lock_guard<std::mutex> hold(s_lock);
        s_lines.clear();
    }
    EXPECT_TRUE(LogSinkAdd(Sink));
}

LogCapture::~LogCapture() {
    LogSinkRemove(Sink);
}

std::vector<std::pair<int, std::wstring>> LogCapture::Lines() const {
    std::lock_guard<std::mutex> hold(s_lock);
    return s_lines;
}

unsigned LogCapture::Count(int severity, const std::wstring& prefix) const {
    unsigned count = 0;
    // Lines returns a copy, so the lock is not held during the comparison.
    for (const auto& [lineSeverity, text] : Lines())
        if (lineSeverity == severity && text.starts_with(prefix))
            ++count;
    return count;
}

}  // namespace vhtest
