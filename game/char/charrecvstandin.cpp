// The table of receiving operations of the character protocol's server
// messages: the built ones, and a stand-in that logs its call for each one
// the character client does not own yet.
#include "base/rtl/log.h"
#include "game/char/charrecv.h"
#include "game/char/charattrib.h"
#include "game/char/charbuff.h"
#include "game/char/charmorale.h"
#include "game/char/charobserver.h"
#include "game/char/charvalue.h"
#include "game/char/charview.h"
#include "game/char/charequip.h"
#include "game/agentview/av.h"
#include "game/char/charhero.h"
#include "game/char/charplayer.h"
#include "game/char/charrecvops.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"

namespace standin {
namespace {

void StandIn(const char* operation) {
    LogMsgA(LOG_VERBOSE, "Stand-in: %s", operation);
}

void CharCliOnServerString(const wchar_t*) {
    StandIn("CharCliOnServerString");
}







void CharCliOnNotice(const wchar_t*, const wchar_t*, uint32_t, uint32_t) {
    StandIn("CharCliOnNotice");
}







void CharCliOnFloatPair(uint32_t, uint32_t) {
    StandIn("CharCliOnFloatPair");
}

void CharCliOnFloatPairAgent(uint32_t, uint32_t, uint32_t) {
    StandIn("CharCliOnFloatPairAgent");
}

void CharCliOnFloatPairPoint(uint32_t, uint32_t, const CharRecvPoint&) {
    StandIn("CharCliOnFloatPairPoint");
}


void CharCliOnQuestAdd(uint32_t, const CharRecvPoint&, uint32_t, uint32_t, const wchar_t*,
                       const wchar_t*, const wchar_t*, uint32_t) {
    StandIn("CharCliOnQuestAdd");
}

void CharCliOnQuestDone(uint32_t) {
    StandIn("CharCliOnQuestDone");
}

void CharCliOnQuestDoneBits(uint32_t, const uint32_t*) {
    StandIn("CharCliOnQuestDoneBits");
}

void CharCliOnQuestDescription(uint32_t, const wchar_t*, const wchar_t*) {
    StandIn("CharCliOnQuestDescription");
}

void CharCliOnQuestMarker(uint32_t, const CharRecvPoint&, uint32_t) {
    StandIn("CharCliOnQuestMarker");
}

void CharCliOnCompletionReward(uint32_t, uint32_t, uint32_t) {
    StandIn("CharCliOnCompletionReward");
}

void CharCliOnQuestInfo(uint32_t, uint32_t, const wchar_t*, const wchar_t*, const wchar_t*,
                        uint32_t) {
    StandIn("CharCliOnQuestInfo");
}

void CharCliOnQuestMarkerMove(uint32_t, const CharRecvPoint&, uint32_t) {
    StandIn("CharCliOnQuestMarkerMove");
}

void CharCliOnQuestRemove(uint32_t) {
    StandIn("CharCliOnQuestRemove");
}

void CharCliOnQuestActive(uint32_t, const CharRecvPoint&, uint32_t) {
    StandIn("CharCliOnQuestActive");
}

void CharCliOnQuestSummary(uint32_t, const wchar_t*) {
    StandIn("CharCliOnQuestSummary");
}

void CharCliOnMessageTextPiece(const wchar_t*) {
    StandIn("CharCliOnMessageTextPiece");
}

void CharCliOnPlayerMessage(uint32_t, uint32_t) {
    StandIn("CharCliOnPlayerMessage");
}

void CharCliOnAgentMessage(uint32_t, uint32_t, const wchar_t*) {
    StandIn("CharCliOnAgentMessage");
}

void CharCliOnNamedMessage(uint32_t, const wchar_t*, const wchar_t*) {
    StandIn("CharCliOnNamedMessage");
}

void CharCliOnPlayerNotice(uint32_t, uint32_t) {
    StandIn("CharCliOnPlayerNotice");
}

void CharCliOnObjectivePoint(const CharRecvPoint&) {
    StandIn("CharCliOnObjectivePoint");
}


void CharCliOnScaledValue(uint32_t, uint32_t) {
    StandIn("CharCliOnScaledValue");
}

void CharCliOnCompletionRewardB(uint32_t, uint32_t, uint32_t) {
    StandIn("CharCliOnCompletionRewardB");
}




void CharCliOnHint(uint32_t, const wchar_t*, uint32_t, uint32_t, uint32_t) {
    StandIn("CharCliOnHint");
}

void CharCliOnValueE0(uint32_t) {
    StandIn("CharCliOnValueE0");
}

void CharCliOnRecordA1(uint32_t, const wchar_t*, uint32_t, uint32_t) {
    StandIn("CharCliOnRecordA1");
}

void CharCliOnDialogTextPiece(const wchar_t*) {
    StandIn("CharCliOnDialogTextPiece");
}

void CharCliOnDialogText(uint32_t) {
    StandIn("CharCliOnDialogText");
}

void CharCliOnSkillNotice(uint32_t, uint32_t) {
    StandIn("CharCliOnSkillNotice");
}

void CharCliOnAgentNotice(uint32_t, uint32_t, uint32_t) {
    StandIn("CharCliOnAgentNotice");
}

void CharCliOnListAppend0(uint32_t, const uint32_t*) {
    StandIn("CharCliOnListAppend0");
}

void CharCliOnListFlush0(uint32_t) {
    StandIn("CharCliOnListFlush0");
}

void CharCliOnListFlushPairs(uint32_t) {
    StandIn("CharCliOnListFlushPairs");
}

void AvManagerReusableRemove(uint32_t) {
    StandIn("AvManagerReusableRemove");
}

void CharCliOnMapInitData(uint32_t, const uint32_t*) {
    StandIn("CharCliOnMapInitData");
}

void CharCliOnMapInitStart(uint32_t, uint32_t, uint32_t) {
    StandIn("CharCliOnMapInitStart");
}

void CharCliOnMapExplore(uint32_t, uint32_t) {
    StandIn("CharCliOnMapExplore");
}

void CharCliOnMarkerSet(uint32_t, const CharRecvPoint&, uint32_t, uint32_t, uint32_t,
                        const wchar_t*) {
    StandIn("CharCliOnMarkerSet");
}

void CharCliOnMarkerRemove(uint32_t) {
    StandIn("CharCliOnMarkerRemove");
}

void CharCliOnMarkerValue1(uint32_t, uint32_t) {
    StandIn("CharCliOnMarkerValue1");
}

void CharCliOnMarkerValue3(uint32_t, uint32_t) {
    StandIn("CharCliOnMarkerValue3");
}


void CharCliOnMissionBit(uint32_t, uint32_t) {
    StandIn("CharCliOnMissionBit");
}

void CharCliOnCompletionRecord(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    StandIn("CharCliOnCompletionRecord");
}

void CharCliOnCompletion(uint32_t, const wchar_t*) {
    StandIn("CharCliOnCompletion");
}

void CharCliOnCompletionEntry(uint32_t, uint32_t, uint32_t, uint32_t) {
    StandIn("CharCliOnCompletionEntry");
}

void CharCliOnMissionMark(uint32_t, uint32_t) {
    StandIn("CharCliOnMissionMark");
}



void CharCliOnValues0C(uint32_t, const wchar_t*, uint32_t, const wchar_t*) {
    StandIn("CharCliOnValues0C");
}





void CharCliOnValues17(uint32_t, const wchar_t*) {
    StandIn("CharCliOnValues17");
}





void CharCliOnTextsClear() {
    StandIn("CharCliOnTextsClear");
}

void CharCliOnPrefData(uint32_t, const uint8_t*) {
    StandIn("CharCliOnPrefData");
}

void CharCliOnFlag146() {
    StandIn("CharCliOnFlag146");
}

void CharCliOnInfoLine(const wchar_t*, uint32_t) {
    StandIn("CharCliOnInfoLine");
}

void CharCliOnInfoClear() {
    StandIn("CharCliOnInfoClear");
}

void CharCliOnTextEntry(uint32_t, uint32_t, const wchar_t*) {
    StandIn("CharCliOnTextEntry");
}

void CharCliOnTextEntryMark(uint32_t) {
    StandIn("CharCliOnTextEntryMark");
}

void CharCliOnTextEntryText(uint32_t, const wchar_t*) {
    StandIn("CharCliOnTextEntryText");
}


void CharCliOnScoreListAppend(uint32_t, const uint32_t*) {
    StandIn("CharCliOnScoreListAppend");
}

void CharCliOnValues158(uint32_t, uint32_t, uint32_t, const wchar_t*, const wchar_t*) {
    StandIn("CharCliOnValues158");
}

void CharCliOnScores(uint32_t, uint32_t) {
    StandIn("CharCliOnScores");
}

void CharCliOnScoreUpdate(uint32_t, uint32_t) {
    StandIn("CharCliOnScoreUpdate");
}

void CharCliOnDialogValue(uint32_t, uint32_t) {
    StandIn("CharCliOnDialogValue");
}

void CharCliOnDialogAgent(uint32_t) {
    StandIn("CharCliOnDialogAgent");
}

void CharCliOnDialogButton(uint32_t, const wchar_t*) {
    StandIn("CharCliOnDialogButton");
}

void CharCliOnDialogNotice(uint32_t, uint32_t) {
    StandIn("CharCliOnDialogNotice");
}

void CharCliOnDialogPair(uint32_t, uint32_t, uint32_t) {
    StandIn("CharCliOnDialogPair");
}

void CharCliOnDialogByte(uint32_t, uint32_t) {
    StandIn("CharCliOnDialogByte");
}

void CharCliOnDialogFloatList(uint32_t, uint32_t) {
    StandIn("CharCliOnDialogFloatList");
}

void CharCliOnDialogFlagList(uint32_t) {
    StandIn("CharCliOnDialogFlagList");
}

void CharCliOnDialogClose(uint32_t) {
    StandIn("CharCliOnDialogClose");
}

void CharCliOnDialogKinded(uint32_t, uint32_t, uint32_t, uint32_t) {
    StandIn("CharCliOnDialogKinded");
}

void CharCliOnDialogCost(uint32_t, uint32_t) {
    StandIn("CharCliOnDialogCost");
}

void CharCliOnListFlushSkills() {
    StandIn("CharCliOnListFlushSkills");
}

void CharCliOnSkillListDone() {
    StandIn("CharCliOnSkillListDone");
}

void CharCliOnListAppend1(uint32_t, const uint32_t*) {
    StandIn("CharCliOnListAppend1");
}

void CharCliOnPrefReset(uint32_t, uint32_t) {
    StandIn("CharCliOnPrefReset");
}

void CharCliOnListAppend(uint32_t, uint32_t, const uint32_t*) {
    StandIn("CharCliOnListAppend");
}

void CharCliOnListFlushBoth(uint32_t) {
    StandIn("CharCliOnListFlushBoth");
}

void CharCliOnStats(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                    uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    StandIn("CharCliOnStats");
}

void CharCliOnStatExtra0(uint32_t) {
    StandIn("CharCliOnStatExtra0");
}

void CharCliOnStatExtra1(uint32_t) {
    StandIn("CharCliOnStatExtra1");
}

void CharCliOnStatExtra2(uint32_t) {
    StandIn("CharCliOnStatExtra2");
}

void CharCliOnStatExtra3(uint32_t) {
    StandIn("CharCliOnStatExtra3");
}

void CharCliOnStatDelta(uint32_t, uint32_t) {
    StandIn("CharCliOnStatDelta");
}

void CharCliOnVisFlags(uint32_t, uint32_t) {
    StandIn("CharCliOnVisFlags");
}



void CharCliOnTitleTrack(uint32_t, uint32_t, uint32_t, const wchar_t*) {
    StandIn("CharCliOnTitleTrack");
}

void CharCliOnTitleValue(uint32_t, uint32_t) {
    StandIn("CharCliOnTitleValue");
}

void CharCliOnTitle(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                    uint32_t, const wchar_t*, const wchar_t*) {
    StandIn("CharCliOnTitle");
}

void CharCliOnPairBB(uint32_t, uint32_t) {
    StandIn("CharCliOnPairBB");
}

void CharCliOnLocationBits(uint32_t, const uint32_t*) {
    StandIn("CharCliOnLocationBits");
}

void CharCliOnLocationBit(uint32_t, uint32_t, uint32_t) {
    StandIn("CharCliOnLocationBit");
}

void CharCliOnEffectCount(uint32_t, uint32_t) {
    StandIn("CharCliOnEffectCount");
}

void CharCliOnNamedValue(const wchar_t*, uint32_t) {
    StandIn("CharCliOnNamedValue");
}


void CharCliOnTriple(uint32_t, uint32_t, const uint32_t*) {
    StandIn("CharCliOnTriple");
}

void AvManagerReusableAdd(uint32_t, uint32_t, uint32_t, const uint32_t*, const uint32_t*,
                          const uint32_t*) {
    StandIn("AvManagerReusableAdd");
}

void AvManagerReusableUpdate(uint32_t, const uint32_t*, const float*) {
    StandIn("AvManagerReusableUpdate");
}

void CharCliOnQuad(uint32_t, uint32_t, uint32_t, const CharMsgKnot*) {
    StandIn("CharCliOnQuad");
}

void CharCliOnPairValue(const CharMsgKnot*, uint32_t) {
    StandIn("CharCliOnPairValue");
}

void CharCliOnMissionBits(uint32_t, const uint32_t*, uint32_t, const uint32_t*, uint32_t,
                          const uint32_t*, uint32_t, const uint32_t*, uint32_t, const uint32_t*) {
    StandIn("CharCliOnMissionBits");
}





void CharCliOnDialogList(uint32_t, uint32_t, uint32_t, const uint32_t*) {
    StandIn("CharCliOnDialogList");
}

}  // namespace
}  // namespace standin

namespace {

// Field order of CharCliRecvOps.
constexpr CharCliRecvOps s_standIns = {
    CharCliOnAcctNameData,
    CharCliOnAcctName,
    CharCliOnAcctValues,
    standin::CharCliOnServerString,
    CharCliOnPartyValue,
    CharCliOnAgentFloats,
    CharAttribOnAck,
    CharAttribOnCreate,
    CharAttribOnPointsAvail,
    CharAttribOnPointsTotal,
    CharAttribOnSetOne,
    standin::CharCliOnNotice,
    CharCliOnAgentRemove,
    BuffSourceAdd,
    BuffSourceRemove,
    BuffTargetAdd,
    BuffTargetAddTimed,
    BuffTargetExtendTimed,
    BuffTargetRemove,
    standin::CharCliOnFloatPair,
    standin::CharCliOnFloatPairAgent,
    standin::CharCliOnFloatPairPoint,
    CharCliOnAgentByte,
    standin::CharCliOnQuestAdd,
    standin::CharCliOnQuestDone,
    standin::CharCliOnQuestDoneBits,
    standin::CharCliOnQuestDescription,
    standin::CharCliOnQuestMarker,
    standin::CharCliOnCompletionReward,
    standin::CharCliOnQuestInfo,
    standin::CharCliOnQuestMarkerMove,
    standin::CharCliOnQuestRemove,
    standin::CharCliOnQuestActive,
    standin::CharCliOnQuestSummary,
    CharCliOnMonsterClass,
    CharCliOnPlayerCharName,
    CharCliOnPlayerRemove,
    CharCliOnClientFlags,
    CharCliOnAgentLink,
    standin::CharCliOnMessageTextPiece,
    standin::CharCliOnPlayerMessage,
    standin::CharCliOnAgentMessage,
    standin::CharCliOnNamedMessage,
    standin::CharCliOnPlayerNotice,
    CharCliSkillOnSlotFlag,
    CharCliSkillOnSlotFlags,
    CommandMoveToPoint,
    standin::CharCliOnObjectivePoint,
    CharCliSkillOnActivate,
    CharCliSkillOnActivateEnd,
    CharCliOnPreloadFile,
    standin::CharCliOnScaledValue,
    standin::CharCliOnCompletionRewardB,
    CharCliOnEquipPair,
    CharCliOnEquipAll,
    CharCliOnEquipOne,
    CharCliOnPartyFormationFlag,
    CharCliOnHenchmanAdd,
    HeroActivate,
    HeroDeactivate,
    HeroDisable,
    HeroEnable,
    HeroSetValueB,
    standin::CharCliOnHint,
    standin::CharCliOnValueE0,
    CharCliOnCharacterValue,
    CharCliOnIgnoredValue,
    standin::CharCliOnRecordA1,
    standin::CharCliOnDialogTextPiece,
    standin::CharCliOnDialogText,
    standin::CharCliOnSkillNotice,
    standin::CharCliOnAgentNotice,
    standin::CharCliOnListAppend0,
    standin::CharCliOnListFlush0,
    standin::CharCliOnListFlushPairs,
    standin::AvManagerReusableRemove,
    standin::CharCliOnMapInitData,
    standin::CharCliOnMapInitStart,
    standin::CharCliOnMapExplore,
    standin::CharCliOnMarkerSet,
    standin::CharCliOnMarkerRemove,
    standin::CharCliOnMarkerValue1,
    standin::CharCliOnMarkerValue3,
    CharCliOnAgentCounter,
    standin::CharCliOnMissionBit,
    standin::CharCliOnCompletionRecord,
    standin::CharCliOnCompletion,
    standin::CharCliOnCompletionEntry,
    standin::CharCliOnMissionMark,
    CharCliOnAgentLook,
    CharCliOnAgentName,
    MoraleSet,
    CharCliOnAgentPoolMax,
    standin::CharCliOnValues0C,
    CharCliOnAgentValue,
    CharCliOnAgentView160,
    CharCliOnAgentFloat,
    CharCliOnAgentPointValue,
    standin::CharCliOnValues17,
    CharCliOnAgentProfessions,
    CharCliOnAgentPair,
    CharCliOnMapSound,
    CharCliOnAgentFile,
    CharCliOnAgentDisplay,
    standin::CharCliOnTextsClear,
    CharCliOnAgentClass,
    CharCliOnOwnPlayerName,
    CharCliOnGroupValue,
    CharCliOnGroupLeader,
    PetAdd,
    PetRemove,
    PetRename,
    standin::CharCliOnPrefData,
    OnProfessionSecondaryBits,
    standin::CharCliOnFlag146,
    standin::CharCliOnInfoLine,
    standin::CharCliOnInfoClear,
    standin::CharCliOnTextEntry,
    standin::CharCliOnTextEntryMark,
    standin::CharCliOnTextEntryText,
    CharCliOnAgentValueShort,
    standin::CharCliOnScoreListAppend,
    standin::CharCliOnValues158,
    standin::CharCliOnScores,
    standin::CharCliOnScoreUpdate,
    standin::CharCliOnDialogValue,
    standin::CharCliOnDialogAgent,
    standin::CharCliOnDialogButton,
    standin::CharCliOnDialogNotice,
    standin::CharCliOnDialogPair,
    standin::CharCliOnDialogByte,
    standin::CharCliOnDialogFloatList,
    standin::CharCliOnDialogFlagList,
    standin::CharCliOnDialogClose,
    standin::CharCliOnDialogKinded,
    standin::CharCliOnDialogCost,
    CharCliSkillOnAdrenalineGain,
    CharCliSkillOnAdrenalineClear,
    CharCliSkillOnAdrenalineSet,
    CharCliSkillOnAdrenalineSpend,
    CharCliSkillOnOwnedSkillBytes,
    standin::CharCliOnListFlushSkills,
    standin::CharCliOnSkillListDone,
    CharCliSkillOnReplace,
    standin::CharCliOnListAppend1,
    CharCliSkillOnHotkeySet,
    CharCliSkillOnBarSet,
    CharCliSkillOnOwnedSkills,
    CharCliSkillOnSkillAdd,
    CharCliSkillOnSkillCopies,
    CharCliSkillOnSkillRemove,
    standin::CharCliOnPrefReset,
    standin::CharCliOnListAppend,
    standin::CharCliOnListFlushBoth,
    CharCliSkillOnPendingRemove,
    CharCliSkillOnRechargeStart,
    CharCliSkillOnRechargeEnd,
    CharCliSkillOnDisable,
    CharCliSkillOnRecharge,
    standin::CharCliOnStats,
    standin::CharCliOnStatExtra0,
    standin::CharCliOnStatExtra1,
    standin::CharCliOnStatExtra2,
    standin::CharCliOnStatExtra3,
    standin::CharCliOnStatDelta,
    standin::CharCliOnVisFlags,
    CharCliOnAgentStatus,
    CharCliOnAgentStatusSet,
    CharCliOnTeamToken,
    standin::CharCliOnTitleTrack,
    CharCliOnPlayerValue,
    standin::CharCliOnTitleValue,
    standin::CharCliOnTitle,
    standin::CharCliOnPairBB,
    CharCliOnAgentForget,
    standin::CharCliOnLocationBits,
    standin::CharCliOnLocationBit,
    standin::CharCliOnEffectCount,
    standin::CharCliOnNamedValue,
    CharAttribOnSetAll,
    CharCliOnMonsterValues,
    CharCliOnPlayerAdd,
    HeroSetAiMode,
    PetSetAiMode,
    HeroSetTarget,
    PetSetTarget,
    HeroDataAdd,
    standin::CharCliOnTriple,
    standin::AvManagerReusableAdd,
    standin::AvManagerReusableUpdate,
    standin::CharCliOnQuad,
    standin::CharCliOnPairValue,
    standin::CharCliOnMissionBits,
    ObserverObserveAgent,
    ObserverObserveLocation,
    AvSelectAgent,
    ProfessionSet,
    CharAttribOnProfessionsChanged,
    standin::CharCliOnDialogList,
    CharCliSkillOnPendingAdd,
};

}  // namespace

const CharCliRecvOps* CharCliGetRecvOps() {
    return &s_standIns;
}
