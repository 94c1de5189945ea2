// Which inventory an agent carries and whose an inventory is: the controlled
// character's own, or a commanded hero's. Kept apart from the item helpers
// so that the skill image can ask it without the UI above them.
#include "base/os/oserr.h"
#include "game/char/charcli.h"
#include "game/char/charhero.h"
#include "game/item/itemcli.h"
#include "game/ui/game/gmitemhelpers.h"

uint32_t GmItemGetInventoryAgent(uint32_t inventoryId) {
    ASSERT_TEXT(inventoryId, "inventoryId");
    if (inventoryId == ItemCliGetPlayerInventoryId())
        return CharCliAgentGetControlled();
    uint32_t cursor = 0;
    while (const HeroAgent* hero = CharCliHeroEnum(&cursor)) {
        if (hero->inventoryId == inventoryId)
            return hero->agent;
    }
    return 0;
}

uint32_t GmItemGetAgentInventory(uint32_t agentId) {
    ASSERT_TEXT(agentId, "agentId");
    if (agentId == CharCliAgentGetControlled())
        return ItemCliGetPlayerInventoryId();
    const HeroAgent* hero = CharCliHeroFind(agentId);
    return hero ? hero->inventoryId : 0;
}
