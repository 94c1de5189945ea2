// The UI context of a session.
#include "game/ui/uicontext.h"

#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/time.h"
#include "game/ui/game/gm.h"
#include "game/ui/uidistrictcountscontext.h"

namespace {

UiContext* s_context;
UiContext s_storage;

void RestartTimes(UiContext* context) {
    context->playStartMinutes = TimeGetMinutes();
    context->lastNoticeMinutes = context->playStartMinutes;
}

}  // namespace

void UiContextCreate() {
    ASSERT_TEXT(!s_context, "!s_context");
    s_storage = UiContext();
    s_context = &s_storage;
    RestartTimes(s_context);
    UiDistrictCountsCreate();
}

void UiContextDestroy() {
    ASSERT_TEXT(s_context, "s_context");
    UiDistrictCountsDestroy();
    s_context = nullptr;
}

UiContext* UiContextGet() {
    ASSERT_TEXT(s_context, "s_context");
    return s_context;
}

void UiContextSetAccount(const uint32_t key[4]) {
    ASSERT_TEXT(s_context, "s_context");
    ASSERT(key);
    if (!std::memcmp(s_context->accountKey, key, sizeof(s_context->accountKey)))
        return;
    UiDistrictCountsReset();
    GmContextReset();
    std::memcpy(s_context->accountKey, key, sizeof(s_context->accountKey));
    RestartTimes(s_context);
}
