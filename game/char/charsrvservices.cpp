// The server-text, quest and stat modules bound to the chat, the friend
// list, the preferences and the agent view.
#include "game/agentview/av.h"
#include "game/char/charsrv.h"
#include "game/comm/comm.h"
#include "game/friend/friendcli.h"
#include "game/pref/prapi.h"

namespace {

const CharSrvServices s_services = {
    FriendIsIgnored,      CommCliShowMessage, PrefSetCharacterData, PrefSetValue, PrefSetFlag,
    AvRunAfterActions,      AvCharShowExperience, AvCharShowStatGain,
};

}  // namespace

const CharSrvServices& ICharSrvDefaultServices() {
    return s_services;
}
