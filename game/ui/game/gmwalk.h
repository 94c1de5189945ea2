// The walking controller's calls that the game view makes.
#pragma once

#include <cstdint>

void GmWalkReset();
void GmWalkSetPlayer(uint32_t playerId);
void GmWalkSetDoubleTap(bool enabled);
void GmWalkUpdate(float seconds);
void GmWalkClickGround(float x, float y);
void GmWalkClickElsewhere();
void GmWalkLeftUp();
void GmWalkCursorMoved(float x, float y);
void GmWalkSetButtons(uint32_t buttons, bool pressed);
void GmWalkSetDriveVector(float x, float y);
