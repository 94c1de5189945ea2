// Coded strings read back for tests (codedread.h). The words: a value is
// base-0x7F00 digits offset by 0x100, every digit but the last with bit
// 0x8000; a segment is the text id's value, an optional key value (two
// words or more), then parameters (0x100 + kind, then a value, a literal
// ended by 1 with '[', '\' and ']' escaped by '\', or a nested string
// ended by 1); 2 joins a segment, 3 opens a literal run ended by 1; 0 ends.
#include "testsupport/codedread.h"

#include <cstdint>

namespace vhtest {

namespace {

constexpr unsigned CODED_READ_BASE = 0x100;
constexpr unsigned CODED_READ_MORE = 0x8000;
constexpr unsigned CODED_READ_RADIX = 0x7F00;

struct CodedReader {
    const wchar_t* words;
    size_t at = 0;
    bool bad = false;

    unsigned Word() const { return static_cast<uint16_t>(words[at]); }
    bool IsValue() const { return Word() >= CODED_READ_BASE; }

    uint64_t Value() {
        uint64_t value = 0;
        for (;;) {
            const unsigned w = Word();
            if (w < CODED_READ_BASE) {
                bad = true;
                return value;
            }
            ++at;
            value = value * CODED_READ_RADIX + ((w & ~CODED_READ_MORE) - CODED_READ_BASE);
            if (!(w & CODED_READ_MORE))
                return value;
        }
    }

    std::wstring Literal() {
        std::wstring text;
        for (;;) {
            unsigned w = Word();
            if (w == 0) {
                bad = true;
                return text;
            }
            ++at;
            if (w == 1)
                return text;
            if (w == '\\') {
                w = Word();
                ++at;
            }
            text += static_cast<wchar_t>(w);
        }
    }

    std::wstring Segment() {
        std::wstring out = L"#" + std::to_wstring(Value());
        if (!bad && IsValue() && (Word() & CODED_READ_MORE))
            out += L"/key " + std::to_wstring(Value());
        bool first = true;
        while (!bad && Word() > CODED_READ_BASE && Word() <= CODED_READ_BASE + 15) {
            const unsigned kind = Word() - CODED_READ_BASE;
            ++at;
            out += first ? L"(" : L", ";
            first = false;
            out += std::to_wstring(kind) + L":";
            if (kind >= 7 && kind <= 9) {
                out += L"'" + Literal() + L"'";
            } else if (kind >= 10 && kind <= 12) {
                out += L"[" + String(1) + L"]";
            } else {
                out += std::to_wstring(Value());
            }
        }
        if (!first)
            out += L")";
        return out;
    }

    // Segments and literal runs up to the end word (0 or 1, consumed).
    std::wstring String(unsigned end) {
        std::wstring out;
        bool first = true;
        while (!bad) {
            const unsigned w = Word();
            if (w == end) {
                ++at;
                return out;
            }
            if (!first) {
                if (w != 2 && w != 3) {
                    bad = true;
                    break;
                }
                out += L" + ";
            }
            if (w == 2)
                ++at;
            if (Word() == 3) {
                ++at;
                out += L"'" + Literal() + L"'";
            } else {
                out += Segment();
            }
            first = false;
        }
        return out;
    }
};

}  // namespace

std::wstring CodedRead(const wchar_t* codedString) {
    if (!codedString)
        return L"<null>";
    CodedReader reader{codedString};
    std::wstring out = reader.String(0);
    if (reader.bad)
        return out + L"<bad at " + std::to_wstring(reader.at) + L">";
    return out;
}

}  // namespace vhtest
