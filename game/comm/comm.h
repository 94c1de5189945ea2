// The chat channels' calls that the UI makes.
#pragma once

#include <cstdint>

#include "engine/text/text.h"

// Chat channel kinds of local messages.
enum : uint32_t {
    COMM_CHANNEL_NOTICE = 2,
    COMM_CHANNEL_SCREENSHOT = 10,
};

// Shows a local message (coded text) in a chat channel.
void CommCliShowMessage(uint32_t channel, const CodedString* text);
