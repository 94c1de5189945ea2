// Tables indexed by ids from server messages: their ceilings and how they
// grow. Shared by the character client and the agent views, whose tables
// hold the same agents.
#pragma once

#include <cstdint>
#include <type_traits>

#include "base/rtl/array.h"

// Ceilings of the tables that grow to an id a server message names
// (CharTableGrowTo): an id above its ceiling is refused and allocates nothing.
enum : uint32_t {
    CHAR_AGENT_ID_MAX = 0xFFFF,   // agentPools, agentExtras
    CHAR_PLAYER_ID_MAX = 0x3FFF,  // players
    CHAR_MONSTER_ID_MAX = 0xFFFF, // monsters
    CHAR_MARKER_ID_MAX = 0x3FF,   // markers
    CHAR_TITLE_ID_MAX = 0xFF,     // titles
    CHAR_TRACK_ID_MAX = 0xFF,     // titleTracks
};

// The element at id of a table indexed by an id from a server message, grown
// (new elements value-initialised) to hold it; null, allocating nothing, when
// id is above ceiling.
template <class T>
T* CharTableGrowTo(TArray<T>* table, uint32_t id, uint32_t ceiling) {
    if (id > ceiling)
        return nullptr;
    if (id >= table->Count()) {
        const unsigned old = table->Count();
        table->SetCount(id + 1, id + 1);
        if constexpr (std::is_trivially_copyable_v<T>) {
            table->Zero(old, id + 1 - old);
        } else {
            for (unsigned i = old; i <= id; ++i)
                (*table)[i] = T{};
        }
    }
    return &(*table)[id];
}
