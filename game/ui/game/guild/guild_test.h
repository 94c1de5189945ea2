// The guild window tests' guild client: what it sends is recorded, and its
// results go to the transaction manager as the guild window routes them.
#pragma once

#include <cstdint>
#include <vector>

#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "game/ui/game/guild/guild.h"

namespace guildtest {

inline std::vector<std::vector<uint8_t>>& Sent() {
    static std::vector<std::vector<uint8_t>> sent;
    return sent;
}

inline const GuildCliServices* CliHooks() {
    static const GuildCliServices hooks = {
        [](unsigned bytes, const void* data) {
            const uint8_t* b = static_cast<const uint8_t*>(data);
            Sent().emplace_back(b, b + bytes);
        },
        [] {},
        [] { return L"Egil"; },
        [] { return 5000u; },
        [](uint32_t code, void* param) {
            if (code == GUILD_MSG_RESULT) {
                const uint32_t* w = static_cast<const uint32_t*>(param);
                GuildTransactionComplete(w[0], w[1]);
            }
        },
    };
    return &hooks;
}

}  // namespace guildtest
