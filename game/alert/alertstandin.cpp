// The alert window before it exists: every call is logged ("Stand-in: ...")
// with the text, and a question is answered yes, so that a run goes on as a
// player who agrees would have it.
#include "base/rtl/log.h"
#include "game/alert/alert.h"

namespace {

const AlertTestHooks* s_hooks;

}  // namespace

void AlertSetTestHooks(const AlertTestHooks* hooks) {
    s_hooks = hooks;
}

void AlertShow(const char* text, uint32_t style) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AlertShow(%s, %u)", text ? text : "", style);
    if (s_hooks && s_hooks->show)
        s_hooks->show(text, style);
}

uint32_t AlertAsk(const char* text, const char* title, uint32_t buttons) {
    LogMsgA(LOG_VERBOSE, "Stand-in: AlertAsk(%s, %s, %u)", text ? text : "", title ? title : "",
            buttons);
    if (s_hooks && s_hooks->ask)
        return s_hooks->ask(text, title, buttons);
    return ALERT_CHOICE_YES;
}
