// The quest log's reading of the character client.
#include "game/char/charcmd.h"
#include "game/char/charsrv.h"
#include "game/const/constmission.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/quest/questpage.h"

namespace {

int QuestCharObjectiveEnum(uint32_t* cursor) {
    return CharCliTextEntryEnum(cursor);
}

// The client asserts that the entry exists: look for it first.
bool QuestCharObjectiveGet(uint32_t id, const wchar_t** codedText, uint32_t* flags) {
    uint32_t cursor = 0;
    for (int held; (held = CharCliTextEntryEnum(&cursor)) != -1;) {
        if ((uint32_t)held == id) {
            CharCliTextEntryGet(id, codedText, flags);
            return true;
        }
    }
    return false;
}

// The client asserts that the quest is listed: look for it first.
bool QuestCharIsListed(uint32_t quest) {
    uint32_t cursor = 0;
    for (int held; (held = CharCliQuestEnum(&cursor)) != -1;) {
        if ((uint32_t)held == quest)
            return true;
    }
    return false;
}

bool QuestCharGetInfo(uint32_t quest, QuestInfo* info) {
    if (!QuestCharIsListed(quest))
        return false;
    const wchar_t* description = nullptr;
    const wchar_t* steps = nullptr;
    const wchar_t* location = nullptr;
    uint32_t map = QUEST_MAP_NONE;
    if (!CharCliQuestGetDescription(quest, &description, &steps, &location, &map))
        return false;
    *info = QuestInfo{description, steps, location, map};
    return true;
}

// Nothing for a quest the server has removed meanwhile.
void QuestCharRequestInfo(uint32_t quest) {
    if (QuestCharIsListed(quest))
        CharCliQuestRequestDescription(quest);
}

uint32_t QuestCharMapNameText(uint32_t map) {
    if (map >= MISSIONS)
        return QUEST_TEXT_NONE;
    return ConstMissionGet(map)->nameText;
}

// The client's first text is the quest's category, the second its name.
bool QuestCharGetText(uint32_t quest, const wchar_t** category, const wchar_t** name, uint32_t* flags) {
    if (!QuestCharIsListed(quest))
        return false;
    CharCliQuestGetText(quest, category, name, flags);
    return true;
}

uint32_t QuestCharCurrentMapNameText() {
    return QuestCharMapNameText(MissionCliGetMapId());
}

bool QuestCharGetActive(uint32_t* quest, bool* hasMarker) {
    uint32_t point[4] = {};
    uint32_t map = QUEST_MAP_NONE;
    if (!CharCliQuestGetActive(quest, point, &map))
        return false;
    // An unset marker has infinite x and y.
    const uint32_t infinity = 0x7F800000u;
    *hasMarker = point[0] != infinity || point[1] != infinity;
    return true;
}

void QuestCharSetActive(uint32_t quest) {
    if (QuestCharIsListed(quest))
        CharCliQuestSetActive(quest);
}

void QuestCharClearActive() {
    CharCliQuestSelectOther();
}

// Nothing for a quest the server removed while the confirmation was open.
void QuestCharAbandon(uint32_t quest) {
    if (QuestCharIsListed(quest))
        CharCliQuestAbandon(quest);
}

bool QuestCharInOutpost() {
    return MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST;
}

const QuestSource s_questCharSource = {QuestCharObjectiveEnum, QuestCharObjectiveGet, QuestCharGetInfo,
                                       QuestCharRequestInfo, QuestCharMapNameText, QuestCharGetText,
                                       QuestCharCurrentMapNameText, QuestCharGetActive, QuestCharSetActive,
                                       QuestCharClearActive, QuestCharInOutpost, CharCliQuestEnum,
                                       QuestCharAbandon};
}  // namespace

void QuestUseCharClient() {
    QuestSetSource(&s_questCharSource);
}

int QuestCharProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        QuestUseCharClient();
    return QuestProc(hdr, param, out);
}
