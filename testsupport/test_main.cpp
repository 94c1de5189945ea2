#include "testsupport/vh_test.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/os/oserr.h"

namespace {

[[noreturn]] void ThrowAssertion(const char* expression, const char* path, int line) {
    throw vhtest::AssertionFailure{expression ? expression : "", path ? path : "", line};
}

// An assertion raised on a thread no test catches on (a worker, the socket
// thread) ends the program; say which one, or the run dies without a word.
[[noreturn]] void ReportUncaught() {
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const vhtest::AssertionFailure& failure) {
            std::fprintf(stderr, "Assertion failed outside a test's reach: %s (%s:%d)\n",
                         failure.expression.c_str(), failure.path.c_str(), failure.line);
        } catch (...) {
            std::fprintf(stderr, "Uncaught exception outside a test's reach\n");
        }
        std::fflush(stderr);
    }
    std::abort();
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    static const ErrTestHooks hooks = {ThrowAssertion};
    ErrSetTestHooks(&hooks);
    std::set_terminate(ReportUncaught);
    return RUN_ALL_TESTS();
}
