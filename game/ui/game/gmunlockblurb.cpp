/*
 * Supplies the timing and text ids of an unlock announcement without keeping state: the display
 * time goes on into the timer, so a 10 character description gives 6 s and then 7 s.
 */
#include "game/ui/game/gmunlockblurb.h"

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/ui/game/gmapi.h"

namespace {

struct UnlockTexts {
    uint32_t title;
    uint32_t chat;
};

// The unlock type is the index, so the rows must keep the order of the UNLOCK_ values.
constexpr UnlockTexts UNLOCK_TEXTS[UNLOCK_TYPES] = {
    {55785, 55786},  // hero
    {1154, 1157},    // item
    {1155, 1158},    // mission
    {1156, 1159},    // skill
};

}  // namespace

float UnlockBlurbDisplaySeconds(const wchar_t* description) {
    if (!description || !*description)
        return UNLOCK_BLURB_MIN_SECONDS;
    const float seconds = GmTextGetDisplaySeconds(description);
    return seconds < UNLOCK_BLURB_MIN_SECONDS ? UNLOCK_BLURB_MIN_SECONDS : seconds;
}

float UnlockBlurbTimerSeconds(float displaySeconds) {
    return displaySeconds + UNLOCK_BLURB_FADE_SECONDS;
}

bool UnlockBlurbTexts(uint32_t type, uint32_t* titleText, uint32_t* chatText) {
    ASSERT_TEXT(titleText && chatText, "titleText && chatText");
    // Types from 4 up would index past the table; they leave both outputs untouched.
    if (type >= UNLOCK_TYPES) {
        LogMsgA(LOG_WARNING, "Unlock blurb: an unlock of unknown type %u is ignored", type);
        return false;
    }
    *titleText = UNLOCK_TEXTS[type].title;
    *chatText = UNLOCK_TEXTS[type].chat;
    return true;
}
