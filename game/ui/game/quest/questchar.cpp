// The quest log's reading of the character client.
#include "game/char/charsrv.h"
#include "game/ui/game/quest/questpage.h"

namespace {

int QuestCharObjectiveEnum(uint32_t* cursor) {
    return CharCliTextEntryEnum(cursor);
}

// The client asserts that the entry exists: look for it first.
bool QuestCharObjectiveGet(uint32_t id, const wchar_t** codedText, uint32_t* flags) {
    uint32_t cursor = 0;
    for (int held; (held = CharCliTextEntryEnum(&cursor)) != -1;) {
        if ((uint32_t)held == id) {
            CharCliTextEntryGet(id, codedText, flags);
            return true;
        }
    }
    return false;
}

const QuestSource s_questCharSource = {QuestCharObjectiveEnum, QuestCharObjectiveGet};
}  // namespace

void QuestUseCharClient() {
    QuestSetSource(&s_questCharSource);
}
