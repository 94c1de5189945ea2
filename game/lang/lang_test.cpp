/*
 * Checks the language rules with the system default passed in as a number, so the results do not
 * depend on the machine: which codes have text or audio, the audio fallback, and the order of the
 * list.
 */
#include <gtest/gtest.h>

#include "game/lang/lang.h"

namespace {

TEST(LangTest, TextAndAudioLanguagesFollowTheirCodes) {
    // Runs past 17 to cover codes outside the list too.
    for (uint32_t code = 0; code < 20; ++code) {
        EXPECT_EQ(LangIsTextLanguage(code), code != 7) << code;
        EXPECT_EQ(LangIsAudioLanguage(code), code <= 5 || code == 7) << code;
    }
}

TEST(LangTest, AudioLanguageFallsBackToTheSystemsThenZero) {
    struct Case {
        uint32_t code;
        int systemDefault;
        uint32_t expected;
    } const cases[] = {
        {9, 8, 0},   // neither has audio
        {9, 3, 3},   // the system's has
        {2, 8, 2},   // the code has
        {7, 0, 7},
        {17, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ILangGetAudioLanguage(c.code, c.systemDefault), c.expected) << c.code;
}

TEST(LangTest, TheSystemsLanguageComesFirstInTheList) {
    ASSERT_EQ(LangGetEnumCount(), 12u);
    // Building the order here also marks it as built, so LangGetEnum does not replace it with the
    // machine's own.
    ILangBuildOrder(9);
    const uint32_t polish[] = {9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 17};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(LangGetEnum(i), polish[i]) << i;
    ILangBuildOrder(12);  // none of the 12: code 0 first, the others in order
    const uint32_t plain[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
    for (uint32_t i = 0; i < 12; ++i)
        EXPECT_EQ(LangGetEnum(i), plain[i]) << i;
}

}  // namespace
