// The character client's context: creation, the reset when the game
// connection ends, and destruction with the property context.
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/mem.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "engine/agent/agent.h"
#include "engine/sound/snd.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"

namespace {

// Slot in the agent definition table. CharCliContextCreate registers the factory under it, and the
// tests look it up as def[1].
constexpr uint32_t VH_AGENTDEF_CHAR = 1;

// Makes the client-side object for a new agent and hands it back together with the callback that
// will receive the agent's notifications. The caller's float and mask outputs are left as they
// were.
void CharObjectFactory(uint32_t agent, uint32_t userValue, uint32_t, AgentNotifyFunc* func,
                       void** object, float*, uint32_t*) {
    *func = CharCliCharOnAgentNotify;
    *object = new CharCliChar(agent, userValue);
}

template <class T>
void Free(TArray<T>* array) {
    // Goes through the allocation, so the storage is given up as well; Truncate(0), used for the
    // accumulators, drops the elements and leaves storage for reuse.
    array->SetAlloc(0, 0);
}

// Fades out and releases each held sound. The array is emptied last, so the destructor finds no
// handle that was already closed here.
void StopMapSounds(CharCliContext* context) {
    for (unsigned i = 0; i < context->mapSounds.Count(); ++i) {
        HSound sound = context->mapSounds[i];
        if (!sound)
            continue;
        // The stop needs a handle that is still open, so it comes before the close.
        SndStop(sound, CHAR_MAP_SOUND_FADE_MS);
        HandleClose(sound);
    }
    Free(&context->mapSounds);
}

// Static initialisation performs the registration; the int exists only to give the call a place to
// run.
const int s_createSlot = PropSetCreateProc(PROP_SLOT_CHARACTER, CharCliContextCreate);
const int s_destroySlot = PropSetDestroyProc(PROP_SLOT_CHARACTER, CharCliContextDestroy);

}  // namespace

// Null and "" both end as a null m_text. The argument must not point into this object's own text,
// because Clear frees that before the copy is made.
void CharText::Set(const wchar_t* text) {
    Clear();
    if (text && text[0])
        m_text = StrDup(text);
}

void CharText::Clear() {
    MemFree(m_text);
    // Without this, the next Set or Clear would free the same block again.
    m_text = nullptr;
}

// Positive infinity marks "no point", because 0,0 could be a real position.
CharPoint CharPointUnset() {
    return CharPoint{HUGE_VALF, HUGE_VALF, 0, 0};
}

// Both points start unset, the same value the reset restores, so a new context and a reset one
// compare equal.
CharCliContext::CharCliContext() : objectivePoint(CharPointUnset()), lastSentPoint(CharPointUnset()) {
    accumMessageText.SetChunkSize(128);
    accumDialogText.SetChunkSize(128);
    accumIntList[0].SetChunkSize(64);
    accumIntList[1].SetChunkSize(64);
    accumCompletionEntries.SetChunkSize(8);
    accumScoreList.SetChunkSize(64);
    agentPools.SetChunkSize(4);
    agentDisplays.SetChunkSize(21);
    infoLines.SetChunkSize(32);
    questDoneBits.SetChunkSize(64);
    challengeSortArray.SetChunkSize(4);
    preloadFiles.SetChunkSize(64);
    textEntries.SetChunkSize(21);
    henchmanAgents.SetChunkSize(64);
    mapBits.SetChunkSize(64);
    agentCounters.SetChunkSize(32);
    for (CBitArray& bits : missionBits)
        bits.SetChunkSize(64);
    mapSounds.SetChunkSize(64);
    agentExtras.SetChunkSize(4);
    markers.SetChunkSize(6);
    monsters.SetChunkSize(5);
    players.SetChunkSize(3);
    titles.SetChunkSize(6);
    titleTracks.SetChunkSize(21);
    locationBits.SetChunkSize(64);
}

// The body runs before the members are destroyed, so the sound array and the object list can still
// be walked here.
CharCliContext::~CharCliContext() {
    delete acctNameData;
    // Sounds still held are closed without a fade: the sound system may
    // already be gone at this point of the shut-down.
    for (unsigned i = 0; i < mapSounds.Count(); ++i)
        HandleCloseSafe(mapSounds[i]);
    // Character objects left by agents that were never destroyed.
    while (CharCliChar* object = charObjects.Head())
        delete object;  // its link's destructor unlinks it
}

CharCliContext* ICharCliGetContext() {
    (void)s_createSlot;
    (void)s_destroySlot;
    // The lookup goes through the current property context, so one must be set first. The slot
    // owns the result; callers must not delete it.
    CharCliContext* context = static_cast<CharCliContext*>(PropGet(PROP_SLOT_CHARACTER));
    ASSERT(context);
    return context;
}

// The new context reaches its owner only through the return value, so code called from here cannot
// find it with ICharCliGetContext yet.
void* CharCliContextCreate() {
    CharCliContext* context = new CharCliContext;
    AgentRegisterDef(VH_AGENTDEF_CHAR, CharObjectFactory);
    return context;
}

// The cast back gives delete the real type, so the destructor runs; a null state is ignored.
void CharCliContextDestroy(void* state) {
    delete static_cast<CharCliContext*>(state);
}

// Clears in place, so pointers to the context stay valid. Map bits and dimensions, finished
// quests, mission bits, title tracks, location bits and charObjects are left alone.
void CharCliContextReset() {
    CharCliContext* context = ICharCliGetContext();
    delete context->acctNameData;
    // The destructor deletes this pointer too, so it must not keep the freed address.
    context->acctNameData = nullptr;

    context->accumMessageText.Truncate(0);
    context->accumDialogText.Truncate(0);
    // The dialog was open on the map the client leaves.
    context->dialogAgent = 0;
    context->dialogFresh = 0;
    context->accumIntList[0].Truncate(0);
    context->accumIntList[1].Truncate(0);
    context->accumCompletionEntries.Truncate(0);
    context->accumScoreList.Truncate(0);
    Free(&context->accumMapInitData);
    context->accumMapInitDims[0] = context->accumMapInitDims[1] = 0;
    // Cleared along with the data, so no offset is left into an array that is now empty.
    context->accumMapInitOffset = 0;

    Free(&context->agentPools);
    Free(&context->agentDisplays);
    context->objectivePoint = CharPointUnset();

    context->infoLines.Truncate(0);

    context->activeQuest = 0;
    Free(&context->challengeSortArray);
    context->clientFlags = 0;
    Free(&context->preloadFiles);
    // The size is that of the whole member array; it would shrink to a pointer's size if the
    // member became a pointer.
    MemZero(context->pendingEffect, sizeof(context->pendingEffect));
    Free(&context->textEntries);
    Free(&context->henchmanAgents);
    Free(&context->agentCounters);

    context->pendingFloatParam = 0;

    context->lastSentPoint = CharPointUnset();
    context->pendingStat = 0;
    context->playerId = 0;
    context->partyFormationFlag = 0;
    context->characterValue = 0;
    // Only the reference is dropped. The object belongs to charObjects and is freed when its agent
    // is destroyed or the context goes.
    context->playerControlledChar = nullptr;
    context->playerName.Clear();

    context->agentLastValue64 = 0;
    context->playerTeamToken = 0;
    // The pets and the agents' professions were of the map's agents; the
    // score series stay.
    Free(&context->pets);
    Free(&context->professions);
    // The skill bars of the map's agents (agent ids come again on the next
    // map); the settle queue drains through callbacks already queued.
    Free(&context->hotKeyStates);

    // Freeing the array alone would lose the handles while their sounds still play.
    StopMapSounds(context);

    MemZero(context->stat, sizeof(context->stat));
    MemZero(context->statExtra, sizeof(context->statExtra));
    context->visFlags = 0;

    Free(&context->agentExtras);
    Free(&context->markers);
    Free(&context->monsters);
    Free(&context->players);
    Free(&context->titles);

    context->effectCount = 0;
    context->effectMode = 0;

    Free(&context->heroData);
    Free(&context->heroAgents);

    Free(&context->attribStates);
    Free(&context->buffStates);
    MoraleClear();
    ObserverReset();
}
