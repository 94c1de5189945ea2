// The chat before it exists: local messages, the chat log and the edit line
// are only logged ("Stand-in: ..."); a log line with its coded words in hex.
#include <cstdio>

#include "base/rtl/log.h"
#include "game/comm/comm.h"

void CommCliShowMessage(uint32_t channel, const CodedString*) {
    LogMsgA(LOG_VERBOSE, "Stand-in: CommCliShowMessage(%u)", channel);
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
