/*
 * Checks the language rules by table: hand-built UiLanguageContext values go into
 * IUiLanguageAllowed and IUiLanguageStartChoice and the answers are compared, so neither table
 * depends on the real territory, account or UI state. The last test works on live text data
 * instead: it registers the string files under a context of its own and reads the text cache back.
 * A new rule case needs just a new row, whose name is printed when it fails.
 */
#include "game/ui/uilanguage_int.h"

#include "testsupport/vh_test.h"

namespace {

constexpr uint32_t T = LANGUAGE_USE_TEXT;
constexpr uint32_t A = LANGUAGE_USE_AUDIO;
// Kept apart from the refusal reasons 0 to 4, because 0 is itself a reason
// (UI_LANGUAGE_REFUSED_REGION) and could not stand for an allowed language.
constexpr uint32_t OK = 99;  // allowed

struct AllowCase {
    const char* name;
    uint32_t language, use;
    UiLanguageContext ctx;  // {state, registry territory, game master, account territory}
    uint32_t result;        // OK or the reason
};

// The rules overlap, so several rows pin which one wins: Korean text in state 1 with registry
// territory 5 is refused for the region although the game master flag is set, while in state 2 the
// same flag lets text 3 through for an account of territory 5. The last row shows that registry
// territory 5 does not refuse text 2 in state 3.
const AllowCase ALLOW_CASES[] = {
    {"text 7 is never text", 7, T, {2, 0, true, 0}, UI_LANGUAGE_REFUSED_USE},
    {"audio 6 is no audio language", 6, A, {2, 0, false, 0}, UI_LANGUAGE_REFUSED_USE},
    {"audio 8 is no audio language", 8, A, {1, 0, false, 0}, UI_LANGUAGE_REFUSED_USE},
    {"login, free region, French text", 2, T, {1, 0, false, 5}, OK},
    {"login, free region, audio 7", 7, A, {1, 0, false, 0}, OK},
    {"state 10, free region, Russian text", 10, T, {10, 3, false, 0}, OK},
    {"login, region 5, English text", 0, T, {1, 5, false, 0}, UI_LANGUAGE_REFUSED_REGION},
    {"login, region 5, Korean text", 1, T, {1, 5, true, 0}, UI_LANGUAGE_REFUSED_REGION},
    {"login, region 5, audio 0", 0, A, {1, 5, false, 0}, OK},
    {"login, region 5, audio 7", 7, A, {1, 5, false, 0}, OK},
    {"login, region 6, audio 2", 2, A, {1, 6, false, 0}, UI_LANGUAGE_REFUSED_REGION},
    {"state 10, region 6, audio 3", 3, A, {10, 6, false, 0}, UI_LANGUAGE_REFUSED_REGION},
    {"game master, audio 7", 7, A, {2, 0, true, 0}, OK},
    {"game master, state 6, text 11", 11, T, {6, 0, true, 0}, OK},
    {"game master, region 5 account, text 3", 3, T, {2, 0, true, 5}, OK},
    {"state 6, text 6", 6, T, {6, 0, false, 0}, UI_LANGUAGE_REFUSED_STATE},
    {"state 6, text 11", 11, T, {6, 0, false, 0}, UI_LANGUAGE_REFUSED_STATE},
    {"state 6, text 17", 17, T, {6, 0, false, 0}, UI_LANGUAGE_REFUSED_STATE},
    {"state 6, text 10", 10, T, {6, 0, false, 0}, OK},
    {"state 2, text 6", 6, T, {2, 0, false, 0}, OK},
    {"state 2, text 11", 11, T, {2, 0, false, 0}, OK},
    {"free account, audio 7", 7, A, {2, 0, false, 0}, UI_LANGUAGE_REFUSED_ACCOUNT},
    {"free account, audio 4", 4, A, {2, 0, false, 1}, OK},
    {"account 5, audio 7", 7, A, {2, 0, false, 5}, OK},
    {"account 6, audio 0", 0, A, {2, 0, false, 6}, OK},
    {"account 5, text 0", 0, T, {2, 0, false, 5}, UI_LANGUAGE_REFUSED_TERRITORY},
    {"account 6, audio 1", 1, A, {2, 0, false, 6}, UI_LANGUAGE_REFUSED_TERRITORY},
    {"account 5, registry 5 outside login", 2, T, {3, 5, false, 0}, OK},
};

TEST(UiLanguageTest, AllowanceTable) {
    for (const AllowCase& c : ALLOW_CASES) {
        // Neither 0 nor a reason, so the checks below fail if the call leaves it unwritten.
        uint32_t reason = 1234;
        bool allowed = IUiLanguageAllowed(c.language, c.use, c.ctx, &reason);
        if (c.result == OK) {
            EXPECT_TRUE(allowed) << c.name;
            // An allowed language reports 0, the same value as a region refusal; the returned bool
            // is what tells the two apart.
            EXPECT_EQ(reason, 0u) << c.name;
        } else {
            EXPECT_FALSE(allowed) << c.name;
            EXPECT_EQ(reason, c.result) << c.name;
        }
        // The reason is optional: a null pointer has to give the same answer.
        EXPECT_EQ(IUiLanguageAllowed(c.language, c.use, c.ctx, nullptr), allowed) << c.name;
    }
}

}  // namespace

namespace {

// The start's choice: the stored language when allowed, else the first
// allowed of 0 to 10, else none (-1: the current language stays).
TEST(UiLanguageStartTest, StoredOrFirstAllowed) {
    // Registry territory 5 refuses text 2 and the fallback scan finds no other text, hence -1;
    // audio 3 is refused too, but there the scan succeeds at 0. The stored 40 lies outside the 0
    // to 17 that IUiLanguageAllowed takes and still has to end at 0.
    const struct {
        const char* name;
        uint32_t stored, use;
        UiLanguageContext ctx;  // {state, registry territory, game master, account territory}
        int32_t chosen;
    } cases[] = {
        {"allowed text stays", 3, T, {10, 0, false, 0}, 3},
        {"text 7 falls back to English", 7, T, {10, 0, false, 0}, 0},
        {"stored past 17 falls back", 40, T, {10, 0, false, 0}, 0},
        {"registry territory 5: no text at all", 2, T, {10, 5, false, 0}, -1},
        {"registry territory 6: no text at all", 0, T, {10, 6, false, 0}, -1},
        {"registry territory 5: audio 7 stays", 7, A, {10, 5, false, 0}, 7},
        {"registry territory 5: audio 0 stays", 0, A, {10, 5, false, 0}, 0},
        {"registry territory 5: audio 3 becomes 0", 3, A, {10, 5, false, 0}, 0},
        {"audio 8 becomes English", 8, A, {10, 0, false, 0}, 0},
        {"account territory 5 in game: no text language", 2, T,
         {8, 0, false, 5}, -1},
        {"account territory 5 in game: audio 2 becomes 0", 2, A, {8, 0, false, 5}, 0},
        {"store state: text 6 becomes English", 6, T, {6, 0, false, 0}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IUiLanguageStartChoice(c.stored, c.use, c.ctx), c.chosen) << c.name;
}

}  // namespace

#include <string>

#include "base/rtl/prop.h"
#include "engine/text/text_int.h"
#include "game/const/const.h"
#include "game/ui/uilanguage.h"

namespace {

// Each language of the game text gets its text set's string files, in file
// order; the others none.
TEST(UiLanguageTextFiles, EachLanguageGetsItsSetsFiles) {
    // Made current before the registration and destroyed after the last read through cache, which
    // is a reference and not a copy.
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    UiLanguageRegisterTextFiles();
    const TextCache& cache = ITextGetContext()->cache;
    for (uint32_t language = 0; language < LANGUAGES; ++language) {
        SCOPED_TRACE(language);
        // Languages 11 to 16 stay without files. Language 7 is counted in although the allowance
        // table refuses it as text.
        const bool registered = language <= 10 || language == 17;
        // Ends the test on a wrong count, so the loop below does not index past a short array.
        ASSERT_EQ(cache.fileArray[language].Count(), registered ? CONST_TEXT_FILES : 0u);
        if (!registered)
            continue;
        const wchar_t* const* files = ConstTextGetFileIds(language);
        for (uint32_t f = 0; f < CONST_TEXT_FILES; ++f) {
            EXPECT_EQ(std::wstring(cache.fileArray[language][f]->path), std::wstring(files[f])) << f;
            // File f starts at string f * 1024: file 0 at 0, file 1 at 1024, file 2 at 2048.
            EXPECT_EQ(cache.fileArray[language][f]->firstId, f * 1024);
        }
    }
    PropContextDestroy(context);
}

}  // namespace
