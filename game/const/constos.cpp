// The platform calls behind the rule tables' key names, embedded texts and
// time texts.
#include "base/os/osclock.h"
#include "base/os/osinput.h"
#include "game/const/const_int.h"

const ConstTestHooks CONST_PLATFORM_HOOKS = {
    OsKeyCodeToChar, OsGetCodePageClass, OsGetDefaultLanguage, OsTimeToDesc, OsTimeToLocalDesc,
};
