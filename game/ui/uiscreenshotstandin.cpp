// Screenshots before they exist: the calls are only logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "game/ui/uiscreenshot.h"

void UiScreenshotPrepare(bool keepUi) {
    LogMsgA(LOG_VERBOSE, "Stand-in: UiScreenshotPrepare(%u)", keepUi ? 1u : 0u);
}

void UiScreenshotComplete() {
    LogMsgA(LOG_VERBOSE, "Stand-in: UiScreenshotComplete()");
}
