// The game view's item helpers before the item windows exist: the player's
// own inventory for the controlled character, no inventory for any other
// agent.
#include "base/os/oserr.h"
#include "game/char/charcli.h"
#include "game/item/itemcli.h"
#include "game/ui/game/gmitem.h"

uint32_t GmItemGetAgentInventory(uint32_t agentId) {
    ASSERT_TEXT(agentId, "agentId");
    if (agentId != CharCliAgentGetControlled())
        return 0;
    return ItemCliGetPlayerInventoryId();
}
