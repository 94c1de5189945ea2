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
