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
    // A UI message to every listener (FrameBroadcastMessage).
    void (*broadcast)(uint32_t msgId, void* param);
};
// Replaces the non-null slots; null restores every real call.
void GuildUiSetTestHooks(const GuildUiHooks* hooks);

// The chat channel of the transactions' success lines and the sound of a
// joined guild.
constexpr uint32_t GUILD_TRANSACTION_CHAT_CHANNEL = 10;
constexpr uint32_t GUILD_TRANSACTION_JOIN_SOUND = 134892;
// Child codes of the guild window: its content and the error box.
constexpr uint32_t GUILD_CHILD_CONTENT = 0;
constexpr uint32_t GUILD_CHILD_ERROR = 1;
// Child code of an invitation list's row: this plus the invitation id.
constexpr uint32_t GUILD_LIST_ROW_CODE_BASE = 0x100;
// The UI's broadcast through the hooks.
void GuildUiBroadcast(uint32_t msgId, void* param);

// Text ids the window's parts share.
enum : uint32_t {
    GUILD_TEXT_NONE = 537,
    GUILD_TEXT_NUMBER = 4,
    GUILD_TEXT_STATUS = 31242,
    GUILD_TEXT_TRAVEL = 511,
    GUILD_TEXT_TRAVEL_PLAIN = 512,
    GUILD_TEXT_HOURS_LEFT = 519,
    GUILD_TEXT_MINUTES_LEFT = 520,
};
// The map type on which the plain guild travel applies.
constexpr uint32_t GUILD_TRAVEL_PLAIN_MAP_TYPE = 4;
// A guest invitation lasts 480 minutes.
constexpr uint32_t GUILD_INVITE_GUEST_MINUTES = 480;

// Longest name a transaction keeps for its texts.
constexpr uint32_t GUILD_TRANSACTION_NAME_CHARS = 32;
