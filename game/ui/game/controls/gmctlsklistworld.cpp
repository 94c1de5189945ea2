// The skill list's questions bound to the preference store and the
// skill-list context.
#include "game/pref/prapi.h"
#include "game/ui/game/controls/gmctlsklist.h"
#include "game/ui/game/controls/gmctlsklistcontext.h"

namespace {

const SkillListWorld s_skillListWorld = {
    PrefGetFlag,
    PrefGetValue,
    PrefSetValue,
    SkillListContextGetExpanded,
    SkillListContextToggleExpanded,
};

}  // namespace

const SkillListWorld* ISkillListWorld() {
    return &s_skillListWorld;
}
