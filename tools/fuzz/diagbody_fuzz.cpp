// The network diagnostic's reading of a web page answer and its line-end
// conversion over arbitrary bytes: the body lies inside the answer, right
// after the first "<body>" and before the first "</body>" that follows it;
// the converted log has CR LF line ends only and no zero bytes.
#include <cstring>
#include <string>
#include <string_view>

#include "net/diaglib/diagtext.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = (const char*)data;
    size_t offset = 1, length = 1;
    const bool found = DiagExtractBody(text, size, &offset, &length);
    const std::string_view all(text, size);
    if (found) {
        FUZZ_CHECK(offset >= 6 && offset <= size && length <= size - offset);
        FUZZ_CHECK(all.find("<body>") == offset - 6);
        FUZZ_CHECK(all.substr(offset + length, 7) == "</body>");
        FUZZ_CHECK(all.substr(offset, length).find("</body>") == std::string_view::npos);
    } else {
        FUZZ_CHECK(offset == 0 && length == 0);
        const size_t open = all.find("<body>");
        FUZZ_CHECK(open == std::string_view::npos ||
                   all.find("</body>", open + 6) == std::string_view::npos);
    }

    const std::string log = DiagToCrLf(std::string(text, size));
    for (size_t i = 0; i < log.size(); ++i) {
        FUZZ_CHECK(log[i] != '\0');
        if (log[i] == '\n')
            FUZZ_CHECK(i > 0 && log[i - 1] == '\r');
        if (log[i] == '\r')
            FUZZ_CHECK(i + 1 < log.size() && log[i + 1] == '\n');
    }
    return 0;
}
