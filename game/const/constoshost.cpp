// The native build's platform has no keyboard layout, locale or time zone:
// the rule tables' tests there set every hook they reach, and a call that
// reaches the platform is a fault of the test.
#include "base/os/oserr.h"
#include "game/const/const_int.h"

namespace {

unsigned NoKeyboard(uint32_t) {
    ASSERT_TEXT(false, "keyCodeToChar hook set by the test");
    return 0;
}
int NoLocale() {
    ASSERT_TEXT(false, "locale hooks set by the test");
    return 0;
}
void NoTimeZone(uint64_t, OsTimeDesc*) {
    ASSERT_TEXT(false, "time hooks set by the test");
}

}  // namespace

const ConstTestHooks CONST_PLATFORM_HOOKS = {NoKeyboard, NoLocale, NoLocale, NoTimeZone, NoTimeZone};
