// Morale: one value per agent, neither bounded nor interpreted here.
#include "game/char/charmorale.h"

#include "game/char/charcli_int.h"
#include "game/char/charenv.h"

// Keeps the values in a table of the client context, sorted by agent: a set adds or overwrites one
// entry and then broadcasts, even when the value is unchanged, while a read of an unknown agent
// stores nothing.
void MoraleSet(uint32_t agent, uint32_t value) {
    TArray<CharMoraleEntry>& table = ICharCliGetContext()->morale;
    unsigned index;
    CharMoraleEntry* entry = table.SortedFind(agent, &index, &CharMoraleEntry::agent);
    if (!entry) {
        // The failed search left the insertion point in index, so the table stays sorted.
        table.Insert(index, CharMoraleEntry{agent, 0});
        entry = &table[index];
    }
    entry->value = (int32_t)value;
    const uint32_t msg[2] = {agent, value};
    ICharBroadcast(CHAR_MSG_MORALE, msg, sizeof(msg));
}

int32_t MoraleGet(uint32_t agent) {
    const CharMoraleEntry* entry =
        ICharCliGetContext()->morale.SortedFind(agent, nullptr, &CharMoraleEntry::agent);
    return entry ? entry->value : 0;
}

void MoraleClear() {
    TArray<CharMoraleEntry>& table = ICharCliGetContext()->morale;
    table = TArray<CharMoraleEntry>();
}
