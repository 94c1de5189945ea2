// The chat channels' calls that the UI makes.
#pragma once

#include <cstdint>

#include "engine/text/text.h"

// Chat channel kinds of local messages.
enum : uint32_t {
    COMM_CHANNEL_NOTICE = 2,
    COMM_CHANNEL_SCREENSHOT = 10,
    COMM_CHANNEL_OBSERVER = 11,
};

// Shows a local message (coded text) in a chat channel.
void CommCliShowMessage(uint32_t channel, const CodedString* text);

// The chat log: the lines of a play session in a file. Reset starts a new
// log; lines written while none is open are dropped; Close ends it.
void ChatLogReset();
void ChatLogWrite(const CodedString* text, uint32_t channel);
void ChatLogClose();
// Empties the chat edit line.
void ChatEditReset();

// The chat lines the character client broadcasts (text is a coded string;
// names are literal text).
struct CommChatLine {          // UI message 0x1000007E
    uint32_t channel;
    const CodedString* text;
};
struct CommAgentChatLine {     // 0x1000007F: an agent speaks
    uint32_t channel;
    const CodedString* text;
    const wchar_t* name;
    uint32_t agent;
    uint32_t reserved;
};
struct CommNamedChatLine {     // 0x10000080: a named sender, with a tag or an empty one
    uint32_t channel;
    const CodedString* text;
    const wchar_t* sender;
    const wchar_t* tag;
};
struct CommPlayerChatLine {    // 0x10000081: a player speaks
    uint32_t channel;
    const CodedString* text;
    uint32_t player;
};
