#include "testsupport/vh_test.h"

#include "base/os/oserr.h"

namespace {

[[noreturn]] void ThrowAssertion(const char* expression, const char* path, int line) {
    throw vhtest::AssertionFailure{expression ? expression : "", path ? path : "", line};
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    ErrSetAssertionHook(ThrowAssertion);
    return RUN_ALL_TESTS();
}
