// The quit question's buttons, apart from the frames.
#pragma once

#include <cstdint>

// A button of the quit question: its child code in the message dialog, the
// dialog message that labels it and the label's text id.
struct IUiScreenButton {
    uint32_t childCode;
    uint32_t labelMsg;
    uint32_t textId;
};

// The buttons of the quit question into out (room for 3), their count: quit
// (6) and cancel (4); in the game quit (6), log out (4) and cancel (2).
uint32_t IUiScreenQuitButtons(bool inGame, IUiScreenButton out[3]);
