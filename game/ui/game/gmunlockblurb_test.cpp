// The unlock blurb's display time from its description's length (at least
// six seconds), the timer after the fade in, and the texts per type; an
// unknown type from the server is ignored.
#include <string>

#include "game/ui/game/gmunlockblurb.h"
#include "testsupport/vh_test.h"

namespace {

TEST(UnlockBlurb, DisplayTimeIsTheReadingTimeAtLeastSixSeconds) {
    const struct {
        size_t chars;
        float seconds;
    } cases[] = {
        {0, 6.0f},     // no description
        {10, 6.0f},    // 1.75 s of reading
        {66, 6.0f},    // 5.95 s
        {67, 6.025f},  // the first length past the least time
        {120, 10.0f},
    };
    for (const auto& c : cases) {
        const std::wstring text(c.chars, L'a');
        EXPECT_NEAR(UnlockBlurbDisplaySeconds(text.c_str()), c.seconds, 1e-4f) << c.chars;
        EXPECT_NEAR(UnlockBlurbTimerSeconds(UnlockBlurbDisplaySeconds(text.c_str())), c.seconds + 1.0f, 1e-4f)
            << c.chars;
    }
    EXPECT_EQ(UnlockBlurbDisplaySeconds(nullptr), 6.0f);
}

TEST(UnlockBlurb, TextsByTypeAndUnknownTypesIgnored) {
    const struct {
        uint32_t type;
        bool known;
        uint32_t title, chat;
    } cases[] = {
        {UNLOCK_HERO, true, 55785, 55786},  {UNLOCK_ITEM, true, 1154, 1157}, {UNLOCK_MISSION, true, 1155, 1158},
        {UNLOCK_SKILL, true, 1156, 1159},   {4, false, 0, 0},               {0xFFFFFFFF, false, 0, 0},
    };
    for (const auto& c : cases) {
        uint32_t title = 0, chat = 0;
        EXPECT_EQ(UnlockBlurbTexts(c.type, &title, &chat), c.known) << c.type;
        EXPECT_EQ(title, c.title) << c.type;
        EXPECT_EQ(chat, c.chat) << c.type;
    }
}

}  // namespace
