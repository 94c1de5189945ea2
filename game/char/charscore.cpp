// Professions, pets, player links and score series of the character client.
#include "game/char/charscore.h"

#include <bit>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charenv.h"

namespace {

// Keeps the client's per-agent profession and pet records, the links between players, and the
// score series, all inside the shared context from ICharCliGetContext. Profession and pet records
// are found by agent id in sorted arrays, so a setter looks up the record, changes it, and then
// broadcasts the change. Player records are indexed directly by player id, and each link is held
// at both ends: the target in one record, the pointing player in the other. Scores arrive as a
// full set that replaces everything or as one slice appended to it, and both handlers check the
// message's size before touching stored data.
template <class T>
void CharscorePost(uint32_t msgId, const T& payload) {
    // sizeof on a reference gives the size of T itself, so the whole object is sent as raw bytes.
    ICharBroadcast(msgId, &payload, sizeof(payload));
}

// Returns null on a miss. The optional index is then the slot where a record with this id must be
// inserted to keep the array sorted; on a hit it is the record's own position, usable for
// deletion.
CharProfessionRecord* FindProfession(uint32_t agent, unsigned* index = nullptr) {
    return ICharCliGetContext()->professions.SortedFind(agent, index,
                                                        &CharProfessionRecord::agent);
}

CharPetRecord* FindPet(uint32_t petAgent, unsigned* index = nullptr) {
    return ICharCliGetContext()->pets.SortedFind(petAgent, index, &CharPetRecord::petAgent);
}

CharPetInfo InfoOf(const CharPetRecord& pet) {
    return CharPetInfo{pet.petAgent, pet.ownerAgent, pet.name.Get(), pet.value1,
                       pet.value2,   pet.aiMode,     pet.lockedTarget};
}

// Grows the player table on demand, so a call can move the records and leave earlier CharPlayer
// pointers dangling. Null means the id was refused, and the reason is already logged under the
// caller's label.
CharPlayer* PlayerFor(uint32_t player, const char* what) {
    CharPlayer* record =
        CharTableGrowTo(&ICharCliGetContext()->players, player, CHAR_PLAYER_ID_MAX);
    if (!record)
        LogMsgA(LOG_DIAGNOSTIC, "%s dropped: player %u is out of range", what, player);
    return record;
}

// Deletes the first match only and keeps the order of the rest; an absent player leaves the list
// unchanged.
void RemoveFrom(TArray<uint32_t>* list, uint32_t player) {
    for (unsigned k = 0; k < list->Count(); ++k) {
        if ((*list)[k] == player) {
            list->DeleteOrdered(k);
            return;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Professions.

void ProfessionSet(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flags) {
    unsigned index;
    CharProfessionRecord* record = FindProfession(agent, &index);
    if (!record) {
        // Inserting at the index from the failed lookup keeps the array sorted, which later
        // lookups depend on.
        ICharCliGetContext()->professions.Insert(
            index, CharProfessionRecord{agent, CHAR_PROFESSION_NONE, CHAR_PROFESSION_NONE, 0, 0});
        record = FindProfession(agent);
    }
    // secondaryBits is left alone: an existing record keeps its bits and a new one starts at 0
    // until OnProfessionSecondaryBits fills it.
    record->primary = primary;
    record->secondary = secondary;
    record->flags = flags;
    // The flags are stored but not part of the message; receivers that need them call
    // ProfessionGetFlags.
    const uint32_t payload[3] = {agent, primary, secondary};
    ICharBroadcast(CHAR_MSG_PROFESSION, payload, sizeof(payload));
}

// Works only after ProfessionSet has created the record; bits for an unknown agent are logged and
// dropped, not kept for later.
void OnProfessionSecondaryBits(uint32_t agent, uint32_t bits) {
    CharProfessionRecord* record = FindProfession(agent);
    if (!record) {
        LogMsgA(LOG_DIAGNOSTIC,
                "OnProfessionSecondaryBits (agent %d, secondaryBits %d): Agent not found in sort "
                "array",
                (int)agent, (int)bits);
        return;
    }
    record->secondaryBits = bits;
    const uint32_t payload[2] = {agent, bits};
    ICharBroadcast(CHAR_MSG_PROFESSION_BITS, payload, sizeof(payload));
}

uint32_t ProfessionGetPrimary(uint32_t agent) {
    const CharProfessionRecord* record = FindProfession(agent);
    return record ? record->primary : CHAR_PROFESSION_NONE;
}

uint32_t ProfessionGetSecondary(uint32_t agent) {
    const CharProfessionRecord* record = FindProfession(agent);
    return record ? record->secondary : CHAR_PROFESSION_NONE;
}

uint32_t ProfessionGetSecondaryBits(uint32_t agent) {
    const CharProfessionRecord* record = FindProfession(agent);
    return record ? record->secondaryBits : 0;
}

// Agent id 0 counts as no controlled agent and gives an empty mask.
uint32_t CharCliGetProfessionMask() {
    const uint32_t agent = CharCliAgentGetControlled();
    return agent ? ProfessionGetSecondaryBits(agent) : 0;
}

uint32_t ProfessionGetFlags(uint32_t agent) {
    const CharProfessionRecord* record = FindProfession(agent);
    return record ? record->flags : 0;
}

// An agent without a record has no profession at all, so even CHAR_PROFESSION_NONE gives false
// here, although the getters return that value for it.
bool ProfessionHas(uint32_t agent, uint32_t profession) {
    const CharProfessionRecord* record = FindProfession(agent);
    return record && (record->primary == profession || record->secondary == profession);
}

// ---------------------------------------------------------------------------
// Pets.

void PetAdd(uint32_t petAgent, uint32_t ownerAgent, const wchar_t* name, uint32_t value1,
            uint32_t value2, uint32_t aiMode) {
    unsigned index;
    // A repeated add changes nothing and sends nothing; the first record stays as it was.
    if (FindPet(petAgent, &index)) {
        LogMsgA(LOG_DIAGNOSTIC, "PetAdd (agent %d, aiMode %d): Pet already added", (int)petAgent,
                (int)aiMode);
        return;
    }
    CharPetRecord record{petAgent, ownerAgent, {}, value1, value2, aiMode, 0};
    record.name.Set(name);
    ICharCliGetContext()->pets.Insert(index, record);
    // The name is read back from the stored record, not taken from the caller's pointer or the
    // local copy.
    CharscorePost(CHAR_MSG_PET_ADDED,
         CharPetAddedMsg{petAgent, ownerAgent, FindPet(petAgent)->name.Get(), value1, value2,
                         aiMode});
}

void PetRemove(uint32_t petAgent) {
    unsigned index;
    if (!FindPet(petAgent, &index)) {
        LogMsgA(LOG_DIAGNOSTIC, "PetRemove (agent %d): Pet not added", (int)petAgent);
        return;
    }
    // The record goes first, so a receiver of the message can no longer look the pet up and has
    // only its id.
    ICharCliGetContext()->pets.DeleteOrdered(index);
    CharscorePost(CHAR_MSG_PET_REMOVED, petAgent);
}

void PetRename(uint32_t petAgent, const wchar_t* name) {
    CharPetRecord* pet = FindPet(petAgent);
    if (!pet) {
        LogMsgA(LOG_DIAGNOSTIC, "PetRename (agent %d): Pet data not reported", (int)petAgent);
        return;
    }
    pet->name.Set(name);
    CharscorePost(CHAR_MSG_PET_RENAMED, petAgent);
}

// An unknown pet is ignored without a log entry. For a known one the mode is broadcast even if it
// did not change.
void PetSetAiMode(uint32_t agent, uint32_t mode) {
    CharPetRecord* pet = FindPet(agent);
    if (!pet)
        return;
    pet->aiMode = mode;
    const uint32_t payload[2] = {agent, mode};
    ICharBroadcast(CHAR_MSG_PET_AI_MODE, payload, sizeof(payload));
}

void PetSetTarget(uint32_t agent, uint32_t target) {
    CharPetRecord* pet = FindPet(agent);
    if (!pet)
        return;
    pet->lockedTarget = target;
    const uint32_t payload[2] = {agent, target};
    ICharBroadcast(CHAR_MSG_PET_TARGET, payload, sizeof(payload));
}

// The cursor is a plain array index: start it at 0 and pets come in ascending id order. Removing a
// pet between calls shifts the later ones down, so with the cursor at 1, deleting index 0 makes
// the walk skip the next pet.
bool PetEnum(uint32_t* cursor, CharPetInfo* pet) {
    const TArray<CharPetRecord>& pets = ICharCliGetContext()->pets;
    if (*cursor >= pets.Count())
        return false;
    *pet = InfoOf(pets[(*cursor)++]);
    return true;
}

bool PetGet(uint32_t petAgent, CharPetInfo* pet) {
    const CharPetRecord* record = FindPet(petAgent);
    if (!record)
        return false;
    *pet = InfoOf(*record);
    return true;
}

// A null pet turns the call into an existence test, with the result going to a local.
bool CharCliPetGet(uint32_t agent, CharPetInfo* pet) {
    CharPetInfo info;
    return PetGet(agent, pet ? pet : &info);
}

// Returns 0 once the walk is over.
uint32_t CharCliPetEnum(uint32_t* cursor) {
    CharPetInfo info;
    return PetEnum(cursor, &info) ? info.petAgent : 0;
}

// Drops both records silently, without the message PetRemove sends. Only a pet whose own id is
// this agent goes; pets it owns stay.
void ProfessionPetOnAgentForget(uint32_t agent) {
    CharCliContext* context = ICharCliGetContext();
    unsigned index;
    if (FindProfession(agent, &index))
        context->professions.DeleteOrdered(index);
    if (FindPet(agent, &index))
        context->pets.DeleteOrdered(index);
}

// ---------------------------------------------------------------------------
// Player links.

bool PlayerLinkSet(uint32_t player, uint32_t targetPlayer) {
    // A target of 0 clears the link. True means the link changed; an id out of range and an
    // unchanged target both give false.
    CharPlayer* record = PlayerFor(player, "Player link");
    if (!record || (targetPlayer && !PlayerFor(targetPlayer, "Player link")))
        return false;
    // The lookup of the target may have grown the table and moved its records, so the pointer is
    // fetched again.
    record = &ICharCliGetContext()->players[player];
    if (record->linkTarget == targetPlayer)
        return false;
    TArray<CharPlayer>& players = ICharCliGetContext()->players;
    // The old target must lose this player before linkTarget is overwritten, or it would keep a
    // stale entry and PlayerLinkSetValue would still notify for it.
    if (record->linkTarget && record->linkTarget < players.Count())
        RemoveFrom(&players[record->linkTarget].link.pointers, player);
    record->linkTarget = targetPlayer;
    if (targetPlayer)
        players[targetPlayer].link.pointers.Add(player);
    return true;
}

// Stores the value on the player, then sends one message for each player linked to it. The message
// carries the linking player's id, not the value.
void PlayerLinkSetValue(uint32_t player, uint32_t value) {
    CharPlayer* record = PlayerFor(player, "Player link value");
    if (!record)
        return;
    record->link.playerId = player;
    record->link.value = value;
    // A copy: a receiver may change the links.
    const TArray<uint32_t> pointers = record->link.pointers;
    for (unsigned k = 0; k < pointers.Count(); ++k)
        ICharBroadcastValue(CHAR_MSG_PLAYER_LINK_VALUE, pointers[k]);
}

// ---------------------------------------------------------------------------
// Scores.

bool ScoreSetAll(uint32_t sliceCount, uint32_t columnSetMask, uint32_t count,
                 const uint32_t* data) {
    // Each set bit brings three values per slice: mask 0x5 with 2 slices needs 2 * 3 * 2 = 12. The
    // 64-bit product cannot wrap, even for a slice count the next check refuses.
    const uint64_t needed = (uint64_t)std::popcount(columnSetMask) * 3 * sliceCount;
    if (sliceCount > CHAR_SCORE_MAX_SLICES) {
        LogMsgA(LOG_DIAGNOSTIC, "Score message 192 dropped: %u slices", sliceCount);
        return false;
    }
    if (needed != count) {
        LogMsgA(LOG_DIAGNOSTIC,
                "Score message 192 dropped: %u slices of mask %#x need %llu values, %u came",
                sliceCount, columnSetMask, (unsigned long long)needed, count);
        return false;
    }
    CharCliContext* context = ICharCliGetContext();
    // Every series is emptied, including those outside the mask, because the loop below only
    // appends. This happens after the checks, so a dropped message leaves the old scores intact.
    for (TArray<CharScoreSlice>& series : context->scoreSeries)
        series.SetAlloc(0, 0);
    const uint32_t* cursor = data;
    // Data is grouped by column set, lowest bit first, and mask &= mask - 1 clears the bit just
    // handled. With mask 0x5 and 2 slices, values 0 to 5 go to set 0 and 6 to 11 to set 2.
    for (uint32_t mask = columnSetMask; mask; mask &= mask - 1) {
        TArray<CharScoreSlice>& series = context->scoreSeries[MathLowBitPos(mask)];
        series.SetChunkSize(21);
        for (uint32_t slice = 0; slice < sliceCount; ++slice, cursor += 3)
            series.Add(CharScoreSlice{{cursor[0], cursor[1], cursor[2]}});
    }
    ASSERT(cursor == data + count);
    context->m_timeSliceCount = sliceCount;
    return true;
}

bool ScoreAddSlice(uint32_t sliceIndex, uint32_t columnSetMask, uint32_t count,
                   const uint32_t* data) {
    CharCliContext* context = ICharCliGetContext();
    const uint64_t needed = (uint64_t)std::popcount(columnSetMask) * 3;
    if (needed != count) {
        LogMsgA(LOG_DIAGNOSTIC,
                "Score message 193 dropped: mask %#x needs %llu values, %u came", columnSetMask,
                (unsigned long long)needed, count);
        return false;
    }
    // Slices can only be appended in order: with 3 held, only index 3 is accepted, so repeats and
    // gaps are dropped.
    if (sliceIndex != context->m_timeSliceCount || sliceIndex >= CHAR_SCORE_MAX_SLICES) {
        LogMsgA(LOG_DIAGNOSTIC, "Score message 193 dropped: slice %u, %u slices held", sliceIndex,
                context->m_timeSliceCount);
        return false;
    }
    const uint32_t* cursor = data;
    for (uint32_t mask = columnSetMask; mask; mask &= mask - 1, cursor += 3) {
        TArray<CharScoreSlice>& series = context->scoreSeries[MathLowBitPos(mask)];
        series.SetChunkSize(21);
        // A set missing from earlier slices is padded so that its positions match slice indexes.
        // If set 4 is empty when slice 3 arrives, four default slices are added and the last is
        // then overwritten.
        while (series.Count() < sliceIndex + 1)
            series.Add(CharScoreSlice{});
        series[sliceIndex] = CharScoreSlice{{cursor[0], cursor[1], cursor[2]}};
    }
    ASSERT(cursor == data + count);
    ++context->m_timeSliceCount;
    return true;
}

uint32_t ScoreGetSliceCount() {
    return ICharCliGetContext()->m_timeSliceCount;
}

// Start the cursor at 0. With data in sets 0 and 2, the calls yield 0 (cursor 1), then 2 (cursor
// 3), then false, leaving columnSet untouched.
bool ScoreNextSeries(uint32_t* cursor, uint32_t* columnSet) {
    const CharCliContext* context = ICharCliGetContext();
    for (uint32_t set = *cursor; set < CHAR_SCORE_COLUMN_SETS; ++set) {
        if (context->scoreSeries[set].Count()) {
            *columnSet = set;
            *cursor = set + 1;
            return true;
        }
    }
    *cursor = CHAR_SCORE_COLUMN_SETS;
    return false;
}

// Appends to out without clearing it. The result can be shorter than ScoreGetSliceCount, since a
// set left out of the latest slices is not padded until it appears again.
void ScoreGetColumn(uint32_t columnSet, uint32_t column, TArray<uint32_t>* out) {
    ASSERT(columnSet < CHAR_SCORE_COLUMN_SETS);
    ASSERT(column < 3);
    const TArray<CharScoreSlice>& series = ICharCliGetContext()->scoreSeries[columnSet];
    for (unsigned k = 0; k < series.Count(); ++k)
        out->Add(series[k].value[column]);
}

bool CharCliScoreNextSeries(uint32_t* cursor, uint32_t* columnSet) {
    return ScoreNextSeries(cursor, columnSet);
}

void CharCliScoreGetColumn(uint32_t columnSet, uint32_t column, TArray<uint32_t>* out) {
    ScoreGetColumn(columnSet, column, out);
}

// The count is returned either way, so sliceCount may be null.
uint32_t CharCliScoreGetState(uint32_t* sliceCount) {
    const uint32_t count = ScoreGetSliceCount();
    if (sliceCount)
        *sliceCount = count;
    return count;
}
