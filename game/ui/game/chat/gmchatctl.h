// The chat window's two small controls: the state button (BtnStateSwitch)
// and the skin of its tab page (Tabs) with the tab buttons. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The state button: the game button with the cell of the chat state (0 ->
// cell 0, 1 and 2 -> cell 1, 3 -> none; 3 at creation) on content layer 5.
int ChatButtonProc(const FrameMsgHdr* hdr, void* param, void* out);
// The tab page: the game tab page whose tab buttons are ChatTabProc; it
// takes no mouse of its own and keeps the chat state.
int ChatTabsProc(const FrameMsgHdr* hdr, void* param, void* out);
// A tab button: drawn only while pushed, the tab art as a nine-slice of thirds.
int ChatTabProc(const FrameMsgHdr* hdr, void* param, void* out);

// The channel filter bar: six check buttons side by side (child codes 0-5),
// checked while their comm type's lines are shown.
int ChatFiltersProc(const FrameMsgHdr* hdr, void* param, void* out);
constexpr uint32_t CHAT_FILTERS = 6;
// The comm type of filter button index (< CHAT_FILTERS) and its label.
uint32_t GmChatFilterCommType(uint32_t index);
uint32_t GmChatFilterLabel(uint32_t index, bool observing);

// Pushed on the chat window's two edit lines: their keys go to the window
// too (notification 13, out: int handled, then the key is not typed), their
// text is drawn in the colour the window answers (notification 12, out:
// ARGB, 0 for the line's own), and a tip beside the line names why a
// message is refused.
int ChatEditProc(const FrameMsgHdr* hdr, void* param, void* out);
// The tip: markup text on the game's tooltip look, at most 400 wide.
int ChatEditTipProc(const FrameMsgHdr* hdr, void* param, void* out);
// Where the tip goes beside a line: right of it when the line's centre lies
// in the left half of the screen, else left; below it when the centre lies
// in the top half, else above. Rectangles in screen units.
FramePoint GmChatTipPlace(const FrameRect& line, FrameSize tip, FrameSize screen);

enum : uint32_t {
    CHAT_EDIT_NOTIFY_COLOR = 12,  // out: uint32_t ARGB
    CHAT_EDIT_NOTIFY_KEY = 13,    // param: the key record; out: int handled
    CHAT_EDIT_MSG_REPAINT = 84,
    CHAT_EDIT_MSG_TIP = 85,       // param: the text id as a value (100298: no tip)
    CHAT_EDIT_CHILD_TIP = 0x1000000,
};
constexpr float CHAT_EDIT_TIP_MAX_WIDTH = 400.0f;

enum : uint32_t {
    CHAT_BUTTON_MSG_SET_STATE = 81,  // param: the chat state as a value
    CHAT_TABS_MSG_SET_STATE = 79,    // param: the chat state as a value
    CHAT_BUTTON_LAYER_STATE = 5,
    CHAT_BUTTON_ART_FILE = 0x10231A5,
    CHAT_TAB_ART_FILE = 0x1021163,
};

// The button's image cell of a chat state, or -1 for none.
int GmChatButtonCell(uint32_t state);
// The chat state a button or page keeps (3 until told).
uint32_t GmChatControlState(uint32_t frameId);
