// The steps splitter of the quest page.
#include "game/ui/game/quest/queststeps.h"

#include "base/services/tokentable.h"

namespace {

constexpr size_t QUEST_STEP_TOKEN_CHARS_MAX = 4;  // "{sc}"

const TokenDef s_questStepTokenDefs[] = {
    {L"{s}", 0},
    {L"{sc}", 1},
};

struct QuestStepTokenTable {
    QuestStepTokenTable() { table.Init(2, s_questStepTokenDefs); }
    CTokenTable table;
};

const CTokenTable& QuestStepTokens() {
    static const QuestStepTokenTable s_questStepTokens;
    return s_questStepTokens.table;
}

}  // namespace

void QuestStepsSplit(const wchar_t* text, size_t length, QuestStepsLineFunc lineFunc, void* param) {
    if (!text)
        return;
    size_t used = 0;
    while (used < length && text[used])
        ++used;
    const wchar_t* const end = text + used;
    const CTokenTable& tokens = QuestStepTokens();

    const wchar_t* p = text;
    while (p < end) {
        // The token table reads up to a terminator: it looks at a terminated
        // copy of the few characters a token can take, so the reported lines
        // point into the caller's text and nothing past its end is read.
        wchar_t window[QUEST_STEP_TOKEN_CHARS_MAX + 1];
        size_t windowChars = 0;
        while (windowChars < QUEST_STEP_TOKEN_CHARS_MAX && p + windowChars < end) {
            window[windowChars] = p[windowChars];
            ++windowChars;
        }
        window[windowChars] = 0;
        const wchar_t* cursor = window;
        int value = -1;
        bool done = false;
        if (tokens.FindPrefix(&cursor, &value)) {
            p += cursor - window;
            done = value == 1;
        }
        if (p >= end)
            break;
        // The line runs to the next '{' after its first character.
        const wchar_t* next = p + 1;
        while (next < end && *next != L'{')
            ++next;
        lineFunc(param, p, (size_t)(next - p), done);
        p = next;
    }
}
