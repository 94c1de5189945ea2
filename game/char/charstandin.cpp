// The character client before it exists: there is never a current character,
// so a record is not sent. Every call is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/char/charcli.h"

void CharCliSendPrefs(uint32_t bytes, const void*) {
    LogMsgA(LOG_VERBOSE, "Stand-in: CharCliSendPrefs(%u)", bytes);
}

// No player is known before the character client exists.
const wchar_t* CharCliPlayerGetName(uint32_t player) {
    LogMsgA(LOG_VERBOSE, "Stand-in: CharCliPlayerGetName(%u)", player);
    return nullptr;
}
