// What the skill image asks of the game, bound to the agent view, the
// character, item and mission clients, the archive and the device.
#include "base/rtl/file.h"
#include "engine/gr/gr.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/controls/gmctlskimage_int.h"
#include "game/ui/game/gmitemhelpers.h"
#include "game/ui/game/gmtip.h"

namespace {

constexpr uint32_t SKILL_IMAGE_WORLD_METRIC_CAPS = 19;
constexpr uint32_t SKILL_IMAGE_WORLD_MAIN_HAND = 0;

// No inventory, an empty hand, an item that is not shown and an item without data all give the
// same answer, SKILL_IMAGE_NO_WEAPON, so a caller needs just one test.
uint32_t SkillImageWorldMainHandItemType(uint32_t inventoryId) {
    if (!inventoryId)
        return SKILL_IMAGE_NO_WEAPON;
    bool shown = false;
    const uint32_t item = ItemCliEquipGetItem(inventoryId, SKILL_IMAGE_WORLD_MAIN_HAND, &shown);
    if (!item || !shown)
        return SKILL_IMAGE_NO_WEAPON;
    const ItemData* data = ItemCliGetData(item);
    return data ? data->type : SKILL_IMAGE_NO_WEAPON;
}

uint32_t SkillImageWorldAgentInventory(uint32_t agentId) {
    return agentId ? GmItemGetAgentInventory(agentId) : 0;
}

uint32_t SkillImageWorldCharKind(uint32_t agentId) {
    return AvGetCharKind(agentId);
}

uint32_t SkillImageWorldComboState(uint32_t agentId) {
    return AvValidate(agentId) ? AvGetCharComboState(agentId) : 0;
}

// The tests run left to right: a zero id or a missing default archive ends the check before
// ArchiveFileExists is called with a null archive.
bool SkillImageWorldFileExists(uint32_t fileId) {
    return fileId && ArchiveHasDefault() && ArchiveFileExists(nullptr, fileId, 0);
}

// With no default device the metric is not asked for and 0 is returned instead.
uint32_t SkillImageWorldDeviceCaps() {
    return GrDeviceHasDefault() ? GrDeviceGetMetric(nullptr, SKILL_IMAGE_WORLD_METRIC_CAPS) : 0;
}

// The entries match the fields of SkillImageWorld by position. SkillImageWorldCharKind and
// SkillImageWorldComboState share a signature, so swapping them would still compile and give wrong
// answers.
const SkillImageWorld s_skillImageWorld = {
    CharCliAgentGetControlled, AvGetTarget,        AvValidate,
    SkillImageWorldCharKind,   SkillImageWorldComboState, AvGetCharFlags,
    MissionCliIsObserver,      SkillImageWorldAgentInventory, SkillImageWorldMainHandItemType,
    MissionCliUseAltContent,   SkillImageWorldFileExists, SkillImageWorldDeviceCaps,
    TextEncodeId,
    GmTipSkillProc,
};

}  // namespace

const SkillImageWorld* ISkillImageWorld() {
    return &s_skillImageWorld;
}
