// What the skill helpers, the skill tooltip and the skill bar ask of the
// game (gmskworld.h), bound to the character, mission and comm clients, the
// agent view, the preferences and the frame system's key state.
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/agentview/av.h"
#include "game/char/charattrib.h"
#include "game/char/charcli.h"
#include "game/char/charcmd.h"
#include "game/char/charplayer.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/char/charsrv.h"
#include "game/comm/comm.h"
#include "game/mission/missioncli.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gmskworld.h"

namespace {

// The words of a title record (as the server sends them) that rank a title
// skill: the current track record and the title's maximum points; a track
// record's points are its rank number.
constexpr uint32_t GM_SKILL_WORLD_TITLE_WORD_TRACK = 2;
constexpr uint32_t GM_SKILL_WORLD_TITLE_WORD_MAX = 6;

uint32_t GmSkillWorldUseSkill(uint32_t agent, uint32_t slot, uint32_t target, uint32_t modifier) {
    // The character client refuses silently (outside a game map, a skill
    // not ready, a chapter not owned): nothing is shown either way.
    CharCliPlayerUseSkill(agent, slot, target, modifier);
    return 0;
}

bool GmSkillWorldIsHero(uint32_t agent) {
    return CharCliHeroFind(agent) != nullptr;
}

int32_t GmSkillWorldAttributeLevel(uint32_t agent, uint32_t attribute) {
    const AttribRecord* record = CharAttribGet(agent, attribute);
    return record ? record->value : 0;
}

bool GmSkillWorldTitleGet(uint32_t title, uint32_t* track, uint32_t* maxPoints) {
    uint32_t cursor = 0;
    bool held = false;
    for (int index; (index = CharCliTitleEnum(&cursor)) != -1;)
        held = held || static_cast<uint32_t>(index) == title;
    if (!held)
        return false;
    const uint32_t* words = CharCliTitleGet(title);
    *track = words[GM_SKILL_WORLD_TITLE_WORD_TRACK];
    *maxPoints = words[GM_SKILL_WORLD_TITLE_WORD_MAX];
    return true;
}

uint32_t GmSkillWorldPrimaryProfession(uint32_t agent) {
    uint32_t primary = 0;
    uint32_t secondary = 0;
    if (agent && AvValidate(agent))
        AvGetCharProfessions(agent, &primary, &secondary);
    return primary;
}

void GmSkillWorldProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary) {
    *primary = ProfessionGetPrimary(agent);
    *secondary = ProfessionGetSecondary(agent);
}

bool GmSkillWorldSlotPending(uint32_t agent, uint32_t slot) {
    return CharCliSkillIsPending(agent, slot);
}

// The account's unlocked skills have no reader in the character client
// yet: every skill counts as unlocked for a hero (stand-in, logged).
bool GmSkillWorldHeroSkillUnlocked(uint32_t skill) {
    LogMsgA(LOG_VERBOSE, "Stand-in: the account's unlocked skills (skill %u)", skill);
    return true;
}

void GmSkillWorldShowMessage(uint32_t channel, const wchar_t* text) {
    CommCliShowMessage(channel, text);
}

uint32_t GmSkillWorldHeroCancel(uint32_t agent, uint32_t slot) {
    return CharCliSkillUse(agent, slot);
}

const GmSkillWorld s_gmSkillWorld = {
    CharCliAgentGetControlled,
    CharCliSkillGetSlot,
    GmSkillWorldUseSkill,
    CharCliSkillTargetIsValid,
    GmSkillWorldIsHero,
    GmSkillWorldAttributeLevel,
    CharCliTitleEnum,
    GmSkillWorldTitleGet,
    CharCliTitleTrackGet,
    CharCliIsPvpCharacter,
    GmSkillWorldPrimaryProfession,
    GmSkillWorldProfessions,
    CharCliSkillGetAdrenaline,
    CharCliSkillIsSlotFlagged,
    GmSkillWorldSlotPending,
    CharCliSkillIsActive,
    CharCliSkillGetRecharge,
    CharCliSkillInventoryGetCopies,
    GmSkillWorldHeroSkillUnlocked,
    CharCliSkillSetHotkey,
    CharCliSkillSwapHotkeys,
    CharCliCommandSkillToggle,
    CharCliSkillUseOnTarget,
    GmSkillWorldHeroCancel,
    CharCliSendAgentAction,
    GmSkillWorldShowMessage,
    CharCliSkillBarNotice,
    CharCliAgentGetName,
    MissionCliIsObserver,
    MissionCliGetMap,
    MissionCliGetMapId,
    MissionCliIsPvpMap,
    MissionCliIsRestrictedMap,
    MissionCliGetPvmChapterMask,
    MissionCliGetPvpChapterMask,
    AvValidate,
    AvGetSelectedAgent,
    AvGetAutoTarget,
    AvSetSelectedAgent,
    AvGetTarget,
    AvGetType,
    PrefGetFlag,
    PrefGetValue,
    FrameIsKeyDown,
};

}  // namespace

const GmSkillWorld* IGmSkillWorld() {
    return &s_gmSkillWorld;
}
