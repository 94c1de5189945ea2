// The unlock blurb's timing and texts: how long it stays up and which
// title and chat texts announce an unlocked hero, item, mission or skill.
#pragma once

#include <cstdint>

enum : uint32_t {
    UNLOCK_HERO = 0,
    UNLOCK_ITEM = 1,
    UNLOCK_MISSION = 2,
    UNLOCK_SKILL = 3,
    UNLOCK_TYPES = 4,
};

// Seconds of the fade in and of the fade out.
constexpr float UNLOCK_BLURB_FADE_SECONDS = 1.0f;
// The least display time; also the time of an item without a description.
constexpr float UNLOCK_BLURB_MIN_SECONDS = 6.0f;

// The display time of a description (null or empty: the least time): its
// reading time, at least UNLOCK_BLURB_MIN_SECONDS.
float UnlockBlurbDisplaySeconds(const wchar_t* description);
// The seconds from the start until the fade out: the display time plus the
// fade in.
float UnlockBlurbTimerSeconds(float displaySeconds);
// The title text and the chat text (channel 10, the name as its parameter)
// of an unlock type. An unknown type (server data) is logged; false then.
bool UnlockBlurbTexts(uint32_t type, uint32_t* titleText, uint32_t* chatText);
