// The UI context of a session.
#include "game/ui/uicontext.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/time.h"
#include "game/ui/game/gmcontext.h"
#include "game/ui/uidistrictcountscontext.h"

namespace {

UiContext* s_uiContext;
UiContext s_uiContextStorage;

void RestartTimes(UiContext* context) {
    context->playStartMinutes = TimeGetMinutes();
    context->lastNoticeMinutes = context->playStartMinutes;
}

}  // namespace

void UiContextCreate() {
    ASSERT_TEXT(!s_uiContext, "!s_context");
    // The storage is static and reused, so it is cleared here; otherwise a second session would
    // begin with the previous one's account key.
    s_uiContextStorage = UiContext();
    s_uiContext = &s_uiContextStorage;
    RestartTimes(s_uiContext);
    UiDistrictCountsCreate();
    GmContextCreate();
}

void UiContextDestroy() {
    ASSERT_TEXT(s_uiContext, "s_context");
    // Reverse order of creation, with the pointer cleared last, so UiContextGet still answers
    // while both parts shut down.
    GmContextDestroy();
    UiDistrictCountsDestroy();
    s_uiContext = nullptr;
}

UiContext* UiContextGet() {
    ASSERT_TEXT(s_uiContext, "s_context");
    return s_uiContext;
}

void UiContextSetAccount(const uint32_t key[4]) {
    ASSERT_TEXT(s_uiContext, "s_context");
    ASSERT(key);
    if (!std::memcmp(s_uiContext->accountKey, key, sizeof(s_uiContext->accountKey)))
        return;
    // Reached only when the key differs, so setting the same account again keeps the cached counts
    // and the running times.
    UiDistrictCountsReset();
    GmContextReset();
    std::memcpy(s_uiContext->accountKey, key, sizeof(s_uiContext->accountKey));
    RestartTimes(s_uiContext);
}
