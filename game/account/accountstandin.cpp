// The account client before it exists: the account has no unused units.
#include "game/account/accountcli.h"

uint32_t AccountCliFeatureGetAvailable(uint32_t) {
    return 0;
}
