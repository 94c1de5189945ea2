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
#include "game/char/charsrv.h"

namespace standin {
namespace {

// Common body of the three placeholder operations below. Each passes its own name as a literal, so
// the text has to be kept in step with the function name by hand; nothing ties the two together at
// compile time. The call logs and returns without touching game state, so a message routed to a
// placeholder has no effect beyond its log line.
void StandIn(const char* operation) {
    LogMsgA(LOG_VERBOSE, "Stand-in: %s", operation);
}

// The signature has to fit the table field it fills, because the function is listed there without
// a cast. The parameter stays unnamed since the body ignores it. The enclosing namespace keeps the
// name apart from a global function of the same name, which is why the table entry is written with
// the standin:: prefix.
void AvManagerReusableRemove(uint32_t) {
    StandIn("AvManagerReusableRemove");
}

// The three pointers are neither read nor kept, so null or a short array does no harm here, and
// the caller may reuse its buffers as soon as the call returns. An implementation that reads them
// would bring its own rules on length and lifetime.
void AvManagerReusableAdd(uint32_t, uint32_t, uint32_t, const uint32_t*, const uint32_t*,
                          const uint32_t*) {
    // Only the name is logged, so two calls with different arguments leave identical text.
    StandIn("AvManagerReusableAdd");
}

// Its table entry follows directly after the one for AvManagerReusableAdd. The two differ in
// parameter types, so swapping those entries would fail to compile.
void AvManagerReusableUpdate(uint32_t, const uint32_t*, const float*) {
    StandIn("AvManagerReusableUpdate");
}

}  // namespace
}  // namespace standin

namespace {

// Field order of CharCliRecvOps.
constexpr CharCliRecvOps s_standIns = {
    CharCliOnAcctNameData,
    CharCliOnAcctName,
    CharCliOnAcctValues,
    CharCliOnServerString,
    CharCliOnPartyValue,
    CharCliOnAgentFloats,
    CharAttribOnAck,
    CharAttribOnCreate,
    CharAttribOnPointsAvail,
    CharAttribOnPointsTotal,
    CharAttribOnSetOne,
    CharCliOnNotice,
    CharCliOnAgentRemove,
    BuffSourceAdd,
    BuffSourceRemove,
    BuffTargetAdd,
    BuffTargetAddTimed,
    BuffTargetExtendTimed,
    BuffTargetRemove,
    CharCliOnFloatPair,
    CharCliOnFloatPairAgent,
    CharCliOnFloatPairPoint,
    CharCliOnAgentByte,
    CharCliOnQuestAdd,
    CharCliOnQuestDone,
    CharCliOnQuestDoneBits,
    CharCliOnQuestDescription,
    CharCliOnQuestMarker,
    CharCliOnCompletionReward,
    CharCliOnQuestInfo,
    CharCliOnQuestMarkerMove,
    CharCliOnQuestRemove,
    CharCliOnQuestActive,
    CharCliOnQuestSummary,
    CharCliOnMonsterClass,
    CharCliOnPlayerCharName,
    CharCliOnPlayerRemove,
    CharCliOnClientFlags,
    CharCliOnAgentLink,
    CharCliOnMessageTextPiece,
    CharCliOnPlayerMessage,
    CharCliOnAgentMessage,
    CharCliOnNamedMessage,
    CharCliOnPlayerNotice,
    CharCliSkillOnSlotFlag,
    CharCliSkillOnSlotFlags,
    CommandMoveToPoint,
    CharCliOnObjectivePoint,
    CharCliSkillOnActivate,
    CharCliSkillOnActivateEnd,
    CharCliOnPreloadFile,
    CharCliOnScaledValue,
    CharCliOnCompletionRewardB,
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
    CharCliOnHint,
    CharCliOnValueE0,
    CharCliOnCharacterValue,
    CharCliOnIgnoredValue,
    CharCliOnRecordA1,
    CharCliOnDialogTextPiece,
    CharCliOnDialogText,
    CharCliOnSkillNotice,
    CharCliOnAgentNotice,
    CharCliOnListAppend0,
    CharCliOnListFlush0,
    CharCliOnListFlushPairs,
    standin::AvManagerReusableRemove,
    CharCliOnMapInitData,
    CharCliOnMapInitStart,
    CharCliOnMapExplore,
    CharCliOnMarkerSet,
    CharCliOnMarkerRemove,
    CharCliOnMarkerValue1,
    CharCliOnMarkerValue3,
    CharCliOnAgentCounter,
    CharCliOnMissionBit,
    CharCliOnCompletionRecord,
    CharCliOnCompletion,
    CharCliOnCompletionEntry,
    CharCliOnMissionMark,
    CharCliOnAgentLook,
    CharCliOnAgentName,
    MoraleSet,
    CharCliOnAgentPoolMax,
    CharCliOnValues0C,
    CharCliOnAgentValue,
    CharCliOnAgentView160,
    CharCliOnAgentFloat,
    CharCliOnAgentPointValue,
    CharCliOnValues17,
    CharCliOnAgentProfessions,
    CharCliOnAgentPair,
    CharCliOnMapSound,
    CharCliOnAgentFile,
    CharCliOnAgentDisplay,
    CharCliOnTextsClear,
    CharCliOnAgentClass,
    CharCliOnOwnPlayerName,
    CharCliOnGroupValue,
    CharCliOnGroupLeader,
    PetAdd,
    PetRemove,
    PetRename,
    CharCliOnPrefData,
    OnProfessionSecondaryBits,
    CharCliOnFlag146,
    CharCliOnInfoLine,
    CharCliOnInfoClear,
    CharCliOnTextEntry,
    CharCliOnTextEntryMark,
    CharCliOnTextEntryText,
    CharCliOnAgentValueShort,
    CharCliOnScoreListAppend,
    CharCliOnValues158,
    CharCliOnScores,
    CharCliOnScoreUpdate,
    CharCliOnDialogValue,
    CharCliOnDialogAgent,
    CharCliOnDialogButton,
    CharCliOnDialogNotice,
    CharCliOnDialogPair,
    CharCliOnDialogByte,
    CharCliOnDialogFloatList,
    CharCliOnDialogFlagList,
    CharCliOnDialogClose,
    CharCliOnDialogKinded,
    CharCliOnDialogCost,
    CharCliSkillOnAdrenalineGain,
    CharCliSkillOnAdrenalineClear,
    CharCliSkillOnAdrenalineSet,
    CharCliSkillOnAdrenalineSpend,
    CharCliSkillOnOwnedSkillBytes,
    CharCliOnListFlushSkills,
    CharCliOnSkillListDone,
    CharCliSkillOnReplace,
    CharCliOnListAppend1,
    CharCliSkillOnHotkeySet,
    CharCliSkillOnBarSet,
    CharCliSkillOnOwnedSkills,
    CharCliSkillOnSkillAdd,
    CharCliSkillOnSkillCopies,
    CharCliSkillOnSkillRemove,
    CharCliOnPrefReset,
    CharCliOnListAppend,
    CharCliOnListFlushBoth,
    CharCliSkillOnPendingRemove,
    CharCliSkillOnRechargeStart,
    CharCliSkillOnRechargeEnd,
    CharCliSkillOnDisable,
    CharCliSkillOnRecharge,
    CharCliOnStats,
    CharCliOnStatExtra0,
    CharCliOnStatExtra1,
    CharCliOnStatExtra2,
    CharCliOnStatExtra3,
    CharCliOnStatDelta,
    CharCliOnVisFlags,
    CharCliOnAgentStatus,
    CharCliOnAgentStatusSet,
    CharCliOnTeamToken,
    CharCliOnTitleTrack,
    CharCliOnPlayerValue,
    CharCliOnTitleValue,
    CharCliOnTitle,
    CharCliOnPairBB,
    CharCliOnAgentForget,
    CharCliOnLocationBits,
    CharCliOnLocationBit,
    CharCliOnEffectCount,
    CharCliOnNamedValue,
    CharAttribOnSetAll,
    CharCliOnMonsterValues,
    CharCliOnPlayerAdd,
    HeroSetAiMode,
    PetSetAiMode,
    HeroSetTarget,
    PetSetTarget,
    HeroDataAdd,
    CharCliOnTriple,
    standin::AvManagerReusableAdd,
    standin::AvManagerReusableUpdate,
    CharCliOnQuad,
    CharCliOnPairValue,
    CharCliOnMissionBits,
    ObserverObserveAgent,
    ObserverObserveLocation,
    AvSelectAgent,
    ProfessionSet,
    CharAttribOnProfessionsChanged,
    CharCliOnDialogList,
    CharCliSkillOnPendingAdd,
};

}  // namespace

// Hands out the one constant table by address. It is built at compile time, so it is ready before
// dynamic initialisation runs, and the pointer stays valid for the whole program; callers must not
// free it or write through it. Entries bind to fields by position: a field added in the middle of
// CharCliRecvOps needs its entry at the same place here. The compiler catches a shift only where
// signatures differ, and an entry left off the end becomes null. To replace a placeholder, change
// its entry in place.
const CharCliRecvOps* CharCliGetRecvOps() {
    return &s_standIns;
}
