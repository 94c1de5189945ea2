// The Attributes window: the doll, the name and professions, the experience
// panel and the three tabs, the last of which shown is kept for the run of
// the program.
#include "game/ui/game/attributes/attrib_int.h"

namespace {

int32_t s_attribLastTab = ATTRIB_TAB_ACCOUNT;

}  // namespace

void AttribFrameResetLastTab() {
    s_attribLastTab = ATTRIB_TAB_ACCOUNT;
}
