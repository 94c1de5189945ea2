// The key-binding page's internals shared with its tests.
#pragma once

#include <cstdint>

enum : uint32_t {
    UI_OPT_KEYS_CHILD_HEADER = 0,
    UI_OPT_KEYS_CHILD_ACTIONS = 2,      // scroll view over the action list
    UI_OPT_KEYS_CHILD_DESCRIPTION = 3,
    UI_OPT_KEYS_CHILD_BOUND = 5,        // the keys bound to the selected action
    UI_OPT_KEYS_CHILD_BINDING = 7,      // what the captured key does now
    UI_OPT_KEYS_CHILD_CAPTURE = 8,
    UI_OPT_KEYS_CHILD_ASSIGN = 9,
    UI_OPT_KEYS_CHILD_REMOVE = 10,
    UI_OPT_KEYS_CHILD_RESET = 11,
    UI_OPT_KEYS_CHILD_UNDO = 12,
    UI_OPT_KEYS_NOTIFY_CAPTURED = 12,   // from the capture field; param: key or -1
};

// The page's working key map, and the captured key (-1 none).
const uint32_t* IUiOptKeysGetTable();
int32_t IUiOptKeysGetCaptured();
