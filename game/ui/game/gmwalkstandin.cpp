// The walking controller until it comes: every call is logged
// ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/ui/game/gmwalk.h"

// Writes each walking call with its arguments to the log at verbose level and does nothing else.
// No state is kept, so the calls may come in any order and none of them moves the character.
void GmWalkReset() {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmWalkReset()");
}

void GmWalkSetPlayer(uint32_t playerId) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmWalkSetPlayer(%u)", playerId);
}

// The flag is logged as 1 or 0.
void GmWalkSetDoubleTap(bool enabled) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmWalkSetDoubleTap(%d)", enabled ? 1 : 0);
}

// Three decimals keep milliseconds visible: a step of 0.016 s logs as 0.016.
void GmWalkUpdate(float seconds) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmWalkUpdate(%.3f)", seconds);
}

void GmWalkClickGround(float x, float y) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmWalkClickGround(%.0f, %.0f)", x, y);
}

void GmWalkClickElsewhere() {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmWalkClickElsewhere()");
}

void GmWalkLeftUp() {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmWalkLeftUp()");
}

void GmWalkCursorMoved(float x, float y) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmWalkCursorMoved(%.0f, %.0f)", x, y);
}

void GmWalkSetButtons(uint32_t buttons, bool pressed) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmWalkSetButtons(%u, %d)", buttons, pressed ? 1 : 0);
}

void GmWalkSetDriveVector(float x, float y) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GmWalkSetDriveVector(%.2f, %.2f)", x, y);
}
