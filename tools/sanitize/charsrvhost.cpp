// The server-text, quest and stat modules of the native build: the friend
// list's ignore check and the agent view's queue as in the product; the chat
// line and the preferences the server keeps are logged (neither the chat's
// windows nor the preference store are built here).
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/char/charsrv.h"
#include "game/friend/friendcli.h"

namespace {

void ShowMessage(uint32_t channel, const CodedString*) {
    LogMsgA(LOG_VERBOSE, "Host: chat line on channel %u", channel);
}

void SetCharacterData(uint32_t bytes, const void*) {
    LogMsgA(LOG_VERBOSE, "Host: character preferences of %u bytes", bytes);
}

void SetValue(uint32_t pref, uint32_t value) {
    LogMsgA(LOG_VERBOSE, "Host: value preference %u = %u", pref, value);
}

void SetFlag(uint32_t pref, uint32_t value) {
    LogMsgA(LOG_VERBOSE, "Host: flag preference %u = %u", pref, value);
}

const CharSrvServices s_services = {
    FriendIsIgnored, ShowMessage,          SetCharacterData,  SetValue,
    SetFlag,         AvRunAfterActions,      AvCharShowExperience, AvCharShowStatGain,
};

}  // namespace

const CharSrvServices& ICharSrvDefaultServices() {
    return s_services;
}
