/*
 * Both helpers work on counted bytes rather than C strings, so a zero byte inside the input does
 * not end it early.
 */
#include "net/diaglib/diagtext.h"

#include <cstring>
#include <string_view>

bool DiagExtractBody(const char* data, size_t bytes, size_t* offset, size_t* length) {
    *offset = *length = 0;
    if (!data || !bytes)
        return false;
    const std::string_view text(data, bytes);
    const size_t open = text.find("<body>");
    if (open == std::string_view::npos)
        return false;
    const size_t start = open + 6;
    // Searching from start skips an end mark that precedes the body; "<body>a</body>" gives start
    // 6, close 7 and length 1.
    const size_t close = text.find("</body>", start);
    if (close == std::string_view::npos)
        return false;
    *offset = start;
    *length = close - start;
    return true;
}

std::string DiagToCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\r' || c == '\0')
            continue;
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}
