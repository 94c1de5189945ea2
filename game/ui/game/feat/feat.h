// The feat board: the ranked results of a feat in three category pages,
// with medals and a tip that names the members. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The character client's notice that the server asks for a feat board
// (message 130's kind 2): {agent id, board}. The window (row 12 of the game
// view) takes it as a frame message too.
constexpr uint32_t FEAT_MSG_BOARD_SHOW = 0x10000042;

int FeatBoardProc(const FrameMsgHdr* hdr, void* param, void* out);
