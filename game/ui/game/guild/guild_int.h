// The guild window's test seam.
#pragma once

#include <cstdint>

#include "engine/text/text.h"

struct GuildUiHooks {
    // A local chat line (CommCliShowMessage).
    void (*showChat)(uint32_t commType, const CodedString* text);
    // The UI error box under the guild window (UiErrorCreateDialog).
    void (*showError)(uint32_t parent, const CodedString* text);
    // A UI sound by its archive file id (UiPlaySound of the file's path).
    void (*playSound)(uint32_t fileId);
};
// Replaces the non-null slots; null restores every real call.
void GuildUiSetTestHooks(const GuildUiHooks* hooks);

// The chat channel of the transactions' success lines and the sound of a
// joined guild.
constexpr uint32_t GUILD_TRANSACTION_CHAT_CHANNEL = 10;
constexpr uint32_t GUILD_TRANSACTION_JOIN_SOUND = 134892;
// Child code of the error box under the guild window.
constexpr uint32_t GUILD_CHILD_ERROR = 1;
// Longest name a transaction keeps for its texts.
constexpr uint32_t GUILD_TRANSACTION_NAME_CHARS = 32;
