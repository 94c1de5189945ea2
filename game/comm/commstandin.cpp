// The chat before it exists: local messages, the chat log and the edit line
// are only logged ("Stand-in: ..."), with the coded text's units in hexadecimal.
#include <cstdio>
#include <string>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/comm/comm.h"

void CommCliShowMessage(uint32_t channel, const CodedString* text) {
    ASSERT(text);
    std::string units;
    for (const CodedString* unit = text; *unit; ++unit) {
        char hex[8];
        snprintf(hex, sizeof(hex), " %04x", static_cast<unsigned>(static_cast<uint16_t>(*unit)));
        units += hex;
    }
    LogMsgA(LOG_VERBOSE, "Stand-in: CommCliShowMessage(%u)%s", channel, units.c_str());
}

void ChatLogReset() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ChatLogReset()");
}

void ChatLogWrite(const CodedString* text, uint32_t channel) {
    char words[LOG_MAX_CHARS / 2] = "";
    size_t used = 0;
    for (const CodedString* word = text; word && *word && used + 6 < sizeof(words); ++word)
        used += std::snprintf(words + used, sizeof(words) - used, used ? " %04X" : "%04X",
                              static_cast<unsigned>(*word));
    LogMsgA(LOG_VERBOSE, "Stand-in: ChatLogWrite(%u, %s)", channel, words);
}

void ChatLogClose() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ChatLogClose()");
}

void ChatEditReset() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ChatEditReset()");
}
