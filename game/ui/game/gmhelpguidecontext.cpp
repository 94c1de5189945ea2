// The help guide's recent missions and skills (gmhelpguide.h), kept with the
// game-UI context.
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "game/const/constmission.h"
#include "game/const/constskill.h"
#include "game/ui/game/gmhelpguide.h"

namespace {

// Both lists are short and bounded: arrays, most recent first.
struct HelpGuideContext {
    TArray<HelpGuideRecentMission> missions;
    TArray<uint32_t> skills;
};

// Null except between HelpGuideContextCreate and HelpGuideContextDestroy, which own the object.
HelpGuideContext* s_helpGuideContext;

// The accessors and the reset go through here, so a call outside the context's lifetime asserts
// instead of reading null.
HelpGuideContext* HelpGuideContextGet() {
    ASSERT_TEXT(s_helpGuideContext, "HelpGuide::s_context");
    return s_helpGuideContext;
}

// Moves the entry at `at` to the head, or puts `value` at the head and
// drops the last past `limit`. False when the head already was it.
template <typename T, typename Same>
bool HelpGuidePushRecent(TArray<T>* list, const T& value, uint32_t limit, Same same) {
    for (uint32_t i = 0; i < list->Count(); ++i) {
        if (!same((*list)[i], value))
            continue;
        // The order would not change, so the callers are told false and send no broadcast.
        if (i == 0)
            return false;
        // `value` must not refer into the list, because the delete shifts the elements before the
        // insert reads it. Both callers pass a local or a parameter.
        list->DeleteOrdered(i);
        list->Insert(0, value);
        return true;
    }
    // Room is made before the insert, so the list never exceeds `limit`: with 5 of 5 held, it is
    // cut to 4 and grows back to 5. A limit of 0 would wrap in `limit - 1`.
    if (list->Count() >= limit)
        list->Truncate(limit - 1);
    list->Insert(0, value);
    return true;
}

}  // namespace

void HelpGuideContextCreate() {
    ASSERT_TEXT(!s_helpGuideContext, "!HelpGuide::s_context");
    s_helpGuideContext = new HelpGuideContext();
}

void HelpGuideContextDestroy() {
    ASSERT_TEXT(s_helpGuideContext, "HelpGuide::s_context");
    delete s_helpGuideContext;
    s_helpGuideContext = nullptr;
}

// Empties both lists but keeps the context. No change message goes out, so listeners hear nothing
// until a later add.
void HelpGuideContextReset() {
    HelpGuideContext* context = HelpGuideContextGet();
    context->missions.Truncate(0);
    context->skills.Truncate(0);
}

bool HelpGuideContextExists() {
    return s_helpGuideContext != nullptr;
}

void HelpGuideAddRecentMission(uint32_t missionId, uint32_t missionMap) {
    HelpGuideContext* context = HelpGuideContextGet();
    // Mission id 0 passes this check; only ids from MISSIONS upward are dropped.
    if (missionId >= MISSIONS || missionMap > HELP_GUIDE_MAP_EXPLORABLE) {
        LogMsgA(LOG_DIAGNOSTIC, "Help guide: map %u (kind %u) names no mission; not a recent mission", missionId,
                missionMap);
        return;
    }
    const HelpGuideRecentMission mission = {missionId, missionMap};
    if (HelpGuidePushRecent(&context->missions, mission, HELP_GUIDE_RECENT_MISSIONS_MAX,
                            [](const HelpGuideRecentMission& a, const HelpGuideRecentMission& b) {
                                // The map kind is part of the identity: mission 12 met as outpost
                                // and as explorable makes two entries.
                                return a.missionId == b.missionId && a.missionMap == b.missionMap;
                            }))
        FrameBroadcastMessage(HELP_GUIDE_MSG_MISSIONS_CHANGED, nullptr, nullptr);
}

void HelpGuideAddRecentSkill(uint32_t skillId) {
    HelpGuideContext* context = HelpGuideContextGet();
    // Skill 0 leaves quietly here, before the range check that logs.
    if (!skillId)
        return;
    if (skillId >= CONST_SKILLS) {
        LogMsgA(LOG_WARNING, "Help guide: skill %u past the skill table; not a recent skill", skillId);
        return;
    }
    if (HelpGuidePushRecent(&context->skills, skillId, HELP_GUIDE_RECENT_SKILLS_MAX,
                            [](uint32_t a, uint32_t b) { return a == b; }))
        FrameBroadcastMessage(HELP_GUIDE_MSG_SKILLS_CHANGED, nullptr, nullptr);
}

uint32_t HelpGuideRecentMissionCount() {
    return HelpGuideContextGet()->missions.Count();
}

HelpGuideRecentMission HelpGuideRecentMissionGet(uint32_t index) {
    HelpGuideContext* context = HelpGuideContextGet();
    // Index 0 is the most recent entry. The result is a copy, so it stays valid when a later add
    // reorders the list.
    ASSERT_TEXT(index < context->missions.Count(), "index < missions");
    return context->missions[index];
}

uint32_t HelpGuideRecentSkillCount() {
    return HelpGuideContextGet()->skills.Count();
}

uint32_t HelpGuideRecentSkillGet(uint32_t index) {
    HelpGuideContext* context = HelpGuideContextGet();
    ASSERT_TEXT(index < context->skills.Count(), "index < skills");
    return context->skills[index];
}
