// The embedded texts' narrow bytes read in their code pages by the system's
// converter, against the generator's UTF-16 of the same texts.
#include <windows.h>

#include <string>

#include "game/const/constdata.h"
#include "testsupport/vh_test.h"

namespace {

struct EmbWideCase {
    uint32_t id;
    uint32_t variant;
    uint32_t codePage;
    uint16_t units[40];
};
#include "game/const/consttextcp_reference.inc"

TEST(ConstTextCodePages, TranslatedTextsReadInTheirCodePages) {
    static_assert(EMB_WIDE_MAX == 40);
    ASSERT_GT(sizeof(EMB_WIDE_CASES) / sizeof(EMB_WIDE_CASES[0]), 50u);
    for (const EmbWideCase& c : EMB_WIDE_CASES) {
        SCOPED_TRACE(testing::Message() << "text " << c.id << " variant " << c.variant);
        const char* narrow = s_textEmb[c.id][c.variant];
        wchar_t wide[64] = {};
        const int n = MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, narrow, -1, wide, 64);
        ASSERT_GT(n, 0) << GetLastError();
        std::wstring want;
        for (const uint16_t* u = c.units; *u; ++u)
            want += (wchar_t)*u;
        EXPECT_EQ(std::wstring(wide), want);
    }
}

}  // namespace
