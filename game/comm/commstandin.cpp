// The chat before it exists: a local message is only logged ("Stand-in: ..."),
// the channel and then the coded text's units in hexadecimal.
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
