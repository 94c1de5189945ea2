// What every test program shares: failed assertions become exceptions, so a
// test can see the expression, path and line of a fatal check and go on.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vhtest {

struct AssertionFailure {
    std::string expression;
    std::string path;
    int line;
};

// Runs fn and returns the assertion it raised, if any.
template <typename Fn>
std::optional<AssertionFailure> CatchAssertion(Fn&& fn) {
    try {
        fn();
    } catch (const AssertionFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

}  // namespace vhtest

// The statement must fail the check whose expression text is `text`.
#define EXPECT_ASSERTS(statement, text)                                              \
    do {                                                                             \
        auto vh_failure_ = ::vhtest::CatchAssertion([&] { statement; });             \
        if (vh_failure_)                                                             \
            EXPECT_EQ(vh_failure_->expression, std::string(text));                   \
        else                                                                         \
            ADD_FAILURE() << "no assertion raised; expected \"" << (text) << "\"";   \
    } while (0)
