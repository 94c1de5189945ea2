// The root UI's former calls into the chat (ChatLogReset, ChatLogWrite,
// ChatLogClose) until it switches to ChatInit, ChatLogAdd and ChatShutdown,
// and the verbose trace lines that the root UI's tests still read ("Stand-in:
// ..."); the lines go when those tests read the log's entries and the posted
// 0x1000007E instead.
#include <cstdio>
#include <string>

#include "base/rtl/log.h"
#include "game/comm/comm_int.h"

void ICommTraceShow(uint32_t channel, const CodedString* text) {
    std::string units;
    for (const CodedString* unit = text; *unit; ++unit) {
        char hex[8];
        snprintf(hex, sizeof(hex), " %04x", static_cast<unsigned>(static_cast<uint16_t>(*unit)));
        units += hex;
    }
    LogMsgA(LOG_VERBOSE, "Stand-in: CommCliShowMessage(%u)%s", channel, units.c_str());
}

void ICommTraceEditReset() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ChatEditReset()");
}

void ChatLogReset() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ChatLogReset()");
    ChatInit();
}

void ChatLogWrite(const CodedString* text, uint32_t channel) {
    char words[LOG_MAX_CHARS / 2] = "";
    size_t used = 0;
    for (const CodedString* word = text; word && *word && used + 6 < sizeof(words); ++word)
        used += std::snprintf(words + used, sizeof(words) - used, used ? " %04X" : "%04X",
                              static_cast<unsigned>(*word));
    LogMsgA(LOG_VERBOSE, "Stand-in: ChatLogWrite(%u, %s)", channel, words);
    if (text)
        ChatLogAdd(text, channel);
}

void ChatLogClose() {
    LogMsgA(LOG_VERBOSE, "Stand-in: ChatLogClose()");
    ChatShutdown();
}
