// The game connection of the native build: there is none, so the character
// protocol's senders drop their messages with their log line.
#include "game/net/cli/gcgamecmd.h"

MsgConn* GcGameGetConnection() {
    return nullptr;
}
