/*
 * Table-driven checks of the two text helpers, weighted towards missing or misplaced marks, mixed
 * line ends and zero bytes.
 */
#include "net/diaglib/diagtext.h"

#include <string>

#include "testsupport/vh_test.h"

namespace {

TEST(DiagText, BodyOfAnAnswer) {
    // The case with a zero byte passes explicit lengths (6 + 3 + 7 = 16), because a plain literal
    // would end at that byte.
    struct Case {
        std::string answer;
        bool found;
        std::string body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n<html><body>203.0.113.7</body></html>", true, "203.0.113.7"},
        {"<body></body>", true, ""},
        {"<body>a</body>b</body>", true, "a"},                   // the first end mark
        {"</body><body>x</body>", true, "x"},                    // an end mark before the start
        {"<body>unfinished", false, ""},
        {"no marks at all", false, ""},
        {"</body>", false, ""},
        {"<BODY>upper</BODY>", false, ""},                       // marks are exact
        {std::string("<body>a\0b</body>", 16), true, std::string("a\0b", 3)},
        {"", false, ""},
        {"<body", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // Starting from 99 shows that a failed search really writes zero to both results instead
        // of leaving them alone.
        size_t offset = 99, length = 99;
        EXPECT_EQ(DiagExtractBody(c.answer.data(), c.answer.size(), &offset, &length), c.found);
        if (c.found)
            EXPECT_EQ(c.answer.substr(offset, length), c.body);
        else
            EXPECT_EQ(offset + length, 0u);
    }
    // Null data is refused before any read, yet both results are written first, so they must point
    // to real variables.
    size_t offset, length;
    EXPECT_FALSE(DiagExtractBody(nullptr, 0, &offset, &length));
}

TEST(DiagText, LineEndsBecomeCarriageReturnLineFeed) {
    // "\r\r\n\n" must give two line ends: returns are dropped and each line feed brings its own.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\nb\n", "a\r\nb\r\n"},
        {"a\r\nb", "a\r\nb"},
        {"\r\r\n\n", "\r\n\r\n"},
        {std::string("x\0y\n", 4), "xy\r\n"},
        {"no end", "no end"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiagToCrLf(c.in), c.out);
}

}  // namespace
