// The profession and level line by professions and level.
#include "game/ui/game/gmagentname.h"

#include <gtest/gtest.h>

#include <string>

#include "base/rtl/log.h"
#include "game/const/constchar.h"
#include "testsupport/logcapture.h"

namespace {

// The coded text the line should be: textId with the abbreviations of the
// listed professions as nested texts and the level as the first number.
std::wstring GmAgentNameWant(uint32_t textId, std::initializer_list<uint32_t> professions, int32_t level) {
    TextWordArray nested[2];
    unsigned n = 0;
    for (uint32_t p : professions)
        TextBufferEncodeId(&nested[n++], ConstCharGetProfessionAbbrev(p));
    const uint32_t lv = static_cast<uint32_t>(level);
    const CodedString* coded;
    if (n == 2)
        coded = level < 0 ? TextEncode(textId, {{10, nested[0].Ptr()}, {11, nested[1].Ptr()}})
                          : TextEncode(textId, {{10, nested[0].Ptr()}, {11, nested[1].Ptr()}, {1, lv}});
    else if (n == 1)
        coded = level < 0 ? TextEncode(textId, {{10, nested[0].Ptr()}})
                          : TextEncode(textId, {{10, nested[0].Ptr()}, {1, lv}});
    else
        coded = level < 0 ? TextEncodeId(textId) : TextEncode(textId, {{1, lv}});
    return coded;
}

TEST(GmAgentName, ProfessionsAndLevelChooseTheLine) {
    const struct {
        uint32_t primary, secondary;
        int32_t level;
        uint32_t textId;
        std::initializer_list<uint32_t> shown;
        unsigned warnings;
    } cases[] = {
        {1, 2, 20, 826, {1, 2}, 0},
        {1, 2, -1, 826, {1, 2}, 0},
        {0, 5, 3, 826, {0, 5}, 0},  // a secondary profession alone keeps the primary's slot
        {10, 0, 1, 825, {10}, 0},
        {4, 0, -1, 825, {4}, 0},
        {0, 0, 15, 705, {}, 0},
        {0, 0, 0, 705, {}, 0},
        {0, 0, -1, 1, {}, 0},
        {11, 0, 7, 705, {}, 1},      // not known: none, logged
        {3, 200, 7, 825, {3}, 1},
        {99, 98, -1, 1, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.primary << " " << c.secondary << " " << c.level);
        vhtest::LogCapture capture;
        const std::wstring got = GmAgentFormatProfessions(c.primary, c.secondary, c.level);
        EXPECT_EQ(got, GmAgentNameWant(c.textId, c.shown, c.level));
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Agent name: profession"), c.warnings);
    }
}

}  // namespace
