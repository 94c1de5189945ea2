// The user's language for the preference tests, through the platform
// layer's locale seam (kept here: its header brings the system's names).
#include "base/os/win32/osinput_int.h"

namespace preftest {

void SetUserLanguage(int language) {
    static OsInputTestHooks hooks;
    if (language < 0) {
        OsInputSetTestHooks(nullptr);
        return;
    }
    hooks = {1, language};
    OsInputSetTestHooks(&hooks);
}

}  // namespace preftest
