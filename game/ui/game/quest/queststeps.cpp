// The steps splitter of the quest page.
#include "game/ui/game/quest/queststeps.h"

#include <string>

#include "base/services/tokentable.h"

namespace {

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
    if (!text || !length)
        return;
    // The token table reads up to a terminator: work on a terminated copy
    // that ends at the first zero inside the given length.
    size_t used = 0;
    while (used < length && text[used])
        ++used;
    const std::wstring copy(text, used);
    const wchar_t* const start = copy.c_str();
    const wchar_t* const end = start + used;
    const CTokenTable& tokens = QuestStepTokens();

    const wchar_t* p = start;
    while (p < end) {
        bool done = false;
        int value = -1;
        if (tokens.FindPrefix(&p, &value))
            done = value == 1;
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
