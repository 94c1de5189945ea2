// Attributes: the per-agent state, the predicted raises and lowers with
// their sequences, and the shown list that follows the professions.
#include "game/char/charattrib.h"

#include "base/rtl/log.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/chardata.h"
#include "game/char/charenv.h"
#include "game/char/charmsg.h"
#include "game/char/charscore.h"
#include "game/const/constchar.h"
#include "game/mission/missioncli.h"

namespace {

// The highest rank RefreshRecord asks the cost lookups for. Raising stops here because the next
// cost at rank 12 is -1, which CharAttribRaise refuses; no raise compares against this constant.
constexpr int32_t ATTRIB_RANK_MAX = 12;

struct AgentValueMsg {
    uint32_t agent;
    uint32_t value;
};

// When the agent is missing, index receives the place where its state belongs in the sorted array,
// which CharAttribOnCreate uses for its insert. The result points into that array, so do not hold
// it across a create or remove.
AttribState* Find(uint32_t agent, unsigned* index = nullptr) {
    return ICharCliGetContext()->attribStates.SortedFind(agent, index, &AttribState::agent);
}

// The state of an operation that needs one; a missing state is logged.
AttribState* Need(const char* operation, uint32_t agent) {
    AttribState* state = Find(agent);
    if (!state)
        LogMsgA(LOG_DIAGNOSTIC, "%s (agent %u): No attribute state for agent", operation, agent);
    return state;
}

bool AttribValid(const char* operation, uint32_t agent, uint32_t attrib) {
    if (attrib < CHAR_ATTRIBS)
        return true;
    LogMsgA(LOG_DIAGNOSTIC, "%s (agent %u, attrib %u): Attribute out of range", operation, agent,
            attrib);
    return false;
}

void PostPointsAvail(uint32_t agent, int32_t points) {
    const AgentValueMsg msg = {agent, (uint32_t)points};
    ICharBroadcast(CHAR_MSG_ATTRIB_POINTS_AVAIL, &msg, sizeof(msg));
}

// The message carries a pointer to the live record, not a copy, so a receiver must not keep it
// beyond the state's life. Refresh the costs before posting, or receivers read the old ones.
void PostRecord(const AttribState& state, uint32_t attrib) {
    const CharAttribRecordMsg msg = {state.agent, &state.attrib[attrib]};
    ICharBroadcast(CHAR_MSG_ATTRIB_RECORD, &msg, sizeof(msg));
}

// Profession 0 means none. Without this test an agent lacking a secondary profession would own
// every attribute whose profession is 0.
bool ProfessionIsSet(uint32_t profession) {
    return profession != 0 && profession < CHAR_ATTRIB_UNOWNED;
}

// Whether the agent's professions give it this attribute: its profession is
// one of the agent's, and a primary attribute only of the primary one.
bool AttribOwned(uint32_t agent, uint32_t attrib) {
    const uint32_t profession = ConstAttribGetProfession(attrib);
    if (!ProfessionIsSet(profession))
        return false;
    const uint32_t primary = ProfessionGetPrimary(agent);
    const uint32_t secondary = ProfessionGetSecondary(agent);
    if (profession != primary && profession != secondary)
        return false;
    // Bit 0 of the flag marks a primary attribute. With professions 1 and 2, the primary attribute
    // of 1 is owned and that of 2 is not, though its other attributes are.
    return profession == primary || !(ConstAttribGetFlag(attrib) & 1);
}

// Derives both costs from baseValue, so it has to run after the rank or the professions change. It
// expects baseValue at 0 or more, since a negative one would turn into a huge unsigned rank.
void RefreshRecord(const AttribState& state, AttribRecord* record) {
    const int32_t base = record->baseValue;
    // Ranks above the last one come only from the server; they cost as much
    // as the last and cannot be raised.
    const uint32_t rank = base > ATTRIB_RANK_MAX ? ATTRIB_RANK_MAX : (uint32_t)base;
    record->rankCost = (uint32_t)CharDataAttribGetPoints(rank);
    record->nextCost = CharDataAttribGetPointsNext(rank);
    // An attribute that is not owned keeps its rankCost, so it can still be lowered for a refund.
    if (!AttribOwned(state.agent, record->attrib))
        record->nextCost = -1;
}

// Adds a prediction to the state, cutting deltas that would go below 0.
void Apply(AttribState* state, AttribMod* mod) {
    AttribRecord& record = state->attrib[mod->attrib];
    // The cut is written back into the modification, so that TakeBack later reverses what was
    // really applied and not what was asked for.
    if (mod->rankDelta < 0 && record.baseValue + mod->rankDelta < 0)
        mod->rankDelta = -record.baseValue;
    if (mod->pointsDelta < 0 && state->attribPointsAvail + mod->pointsDelta < 0)
        mod->pointsDelta = -state->attribPointsAvail;
    record.baseValue += mod->rankDelta;
    // The same delta goes to both ranks, which keeps their distance: a base of 3 with a value of 5
    // becomes 2 and 4 after a lower.
    record.value += mod->rankDelta;
    state->attribPointsAvail += mod->pointsDelta;
    PostPointsAvail(state->agent, state->attribPointsAvail);
}

int32_t NotBelowZero(int64_t value) {
    return value < 0 ? 0 : (int32_t)value;
}

// Takes a prediction back (acknowledged, or dropped by a full report).
void TakeBack(AttribState* state, const AttribMod& mod) {
    AttribRecord& record = state->attrib[mod.attrib];
    // The floor matters because changes are taken back oldest first. From rank 1, a raise and two
    // lowers leave 0; taking back the raise first gives 0 - 1 = -1, which becomes 0.
    record.baseValue = NotBelowZero((int64_t)record.baseValue - mod.rankDelta);
    record.value = NotBelowZero((int64_t)record.value - mod.rankDelta);
    state->attribPointsAvail = NotBelowZero((int64_t)state->attribPointsAvail - mod.pointsDelta);
    PostPointsAvail(state->agent, state->attribPointsAvail);
}

// Prefers the sequence freed last and counts up only when none is free. Sequences return to the
// list when their change leaves pending, so one still waiting is not handed out again.
uint32_t TakeSequence(AttribState* state) {
    const unsigned n = state->freeSequences.Count();
    if (n) {
        const uint32_t sequence = state->freeSequences[n - 1];
        state->freeSequences.Truncate(n - 1);
        return sequence;
    }
    return state->nextSequence++;
}

// Also used for point counts. A plain cast would make 0x80000000 negative; here it becomes
// INT32_MAX.
int32_t ClampServerRank(uint32_t rank) {
    return rank > (uint32_t)INT32_MAX ? INT32_MAX : (int32_t)rank;
}

// A record as the server reports it, with the pending changes on top.
void SetFromServer(AttribState* state, uint32_t attrib, uint32_t base, uint32_t value) {
    AttribRecord& record = state->attrib[attrib];
    record.attrib = attrib;
    record.baseValue = ClampServerRank(base);
    record.value = ClampServerRank(value);
    // The report does not include changes still waiting for their acknowledgement. A report of
    // rank 0 with two pending raises therefore gives 2, and each acknowledgement later takes one
    // off.
    for (unsigned k = 0; k < state->pending.Count(); ++k) {
        AttribMod& mod = state->pending[k];
        if (mod.attrib != attrib)
            continue;
        // The server may report a lower rank than the one the prediction was made on. If it
        // reports 0 under a pending lower, the delta becomes 0 and its acknowledgement changes no
        // rank.
        if (mod.rankDelta < 0 && record.baseValue + mod.rankDelta < 0)
            mod.rankDelta = -record.baseValue;
        record.baseValue += mod.rankDelta;
        record.value += mod.rankDelta;
    }
    RefreshRecord(*state, &record);
}

// For an attribute not in the list, index is its sorted insert position, valid until the list
// changes.
bool IsShown(const AttribState& state, uint32_t attrib, unsigned* index) {
    return state.shown.SortedFind(attrib, index) != nullptr;
}

void Show(AttribState* state, uint32_t attrib) {
    unsigned index;
    if (!IsShown(*state, attrib, &index))
        state->shown.Insert(index, attrib);
}

bool ChapterAllowed(uint32_t agent, uint32_t profession) {
    uint32_t mask = 0xFFFFFFFF;
    // Chapter masks apply to the controlled agent only; for others the mask stays all ones. Bit 0
    // of the profession flags picks the PvP mask over the PvM one.
    if (agent && agent == CharCliAgentGetControlled())
        mask = (ProfessionGetFlags(agent) & 1) ? MissionCliGetPvpChapterMask()
                                               : MissionCliGetPvmChapterMask();
    const uint32_t chapter = ConstCharGetProfessionChapter(profession);
    // The range test must come first, as shifting a 32-bit value by 32 or more is undefined. A
    // mask of 0x5 allows chapters 0 and 2.
    return chapter < 32 && ((mask >> chapter) & 1);
}

void ShowProfession(AttribState* state, uint32_t profession, bool skipPrimary) {
    uint32_t cursor = 0;
    for (;;) {
        const uint32_t attrib = ConstAttribFindByProfession(profession, &cursor);
        if (attrib >= CHAR_ATTRIBS)
            break;
        if (skipPrimary && (ConstAttribGetFlag(attrib) & 1))
            continue;
        unsigned index;
        // An attribute already listed keeps its record. Going on would reset a rank the server has
        // reported to 0.
        if (IsShown(*state, attrib, &index))
            continue;
        state->shown.Insert(index, attrib);
        AttribRecord& record = state->attrib[attrib];
        record.attrib = attrib;
        record.baseValue = 0;
        record.value = 0;
        RefreshRecord(*state, &record);
        PostRecord(*state, attrib);
    }
}

// Brings the list in line with the professions in two passes: first it drops what no longer
// belongs, then it adds what is missing. It can run repeatedly, since listed attributes are left
// in place and only real changes are broadcast.
void RefreshShown(AttribState* state) {
    const uint32_t agent = state->agent;
    const uint32_t primary = ProfessionGetPrimary(agent);
    const uint32_t secondary = ProfessionGetSecondary(agent);
    // Runs from the end so that deleting entry k does not move the entries still to be visited.
    for (unsigned k = state->shown.Count(); k-- > 0;) {
        const uint32_t attrib = state->shown[k];
        const uint32_t profession = ConstAttribGetProfession(attrib);
        const bool keep = AttribOwned(agent, attrib) && ChapterAllowed(agent, profession);
        AttribRecord& record = state->attrib[attrib];
        // An attribute with a rank stays listed even when its profession is lost or its chapter
        // locked, so its points remain visible and can be refunded.
        if (keep || record.baseValue != 0 || record.value != 0) {
            // A kept attribute of a profession the agent lost cannot be raised.
            RefreshRecord(*state, &record);
            continue;
        }
        state->shown.DeleteOrdered(k);
        const AgentValueMsg msg = {agent, attrib};
        ICharBroadcast(CHAR_MSG_ATTRIB_HIDDEN, &msg, sizeof(msg));
    }
    if (ProfessionIsSet(primary) && ChapterAllowed(agent, primary))
        ShowProfession(state, primary, false);
    // The secondary profession lists its attributes without the primary one, matching AttribOwned;
    // otherwise the next refresh would remove it again.
    if (ProfessionIsSet(secondary) && secondary != primary && ChapterAllowed(agent, secondary))
        ShowProfession(state, secondary, true);
}

void Predict(AttribState* state, uint32_t attrib, int32_t rankDelta, int32_t pointsDelta) {
    AttribMod mod = {TakeSequence(state), attrib, rankDelta, pointsDelta};
    // Apply may cut the deltas, so the modification is stored only afterwards. The costs are
    // refreshed before the record is posted because they follow the new rank.
    Apply(state, &mod);
    state->pending.Add(mod);
    RefreshRecord(*state, &state->attrib[attrib]);
    PostRecord(*state, attrib);
    if (rankDelta > 0)
        CharMsgSendAttribRaise(state->agent, mod.sequence, attrib);
    else
        CharMsgSendAttribLower(state->agent, mod.sequence, attrib);
}

}  // namespace

void CharAttribRaise(uint32_t agent, uint32_t attrib) {
    AttribState* state = Need("CharAttribRaise", agent);
    if (!state || !AttribValid("CharAttribRaise", agent, attrib))
        return;
    const int32_t cost = state->attrib[attrib].nextCost;
    // A cost of 0 is what a record never filled in holds, and -1 means not raisable; both are
    // refused.
    if (cost <= 0 || cost > state->attribPointsAvail)
        return;
    Predict(state, attrib, +1, -cost);
}

void CharAttribLower(uint32_t agent, uint32_t attrib) {
    AttribState* state = Need("CharAttribLower", agent);
    if (!state || !AttribValid("CharAttribLower", agent, attrib))
        return;
    const AttribRecord& record = state->attrib[attrib];
    // Tests the bought rank, not value: with base 0 and value 2 there is nothing to refund.
    if (record.baseValue <= 0)
        return;
    Predict(state, attrib, -1, (int32_t)record.rankCost);
}

void CharAttribSetAll(uint32_t agent, uint32_t count, const uint32_t* attribs,
                      const uint32_t* ranks) {
    if (!Need("CharAttribSetAll", agent))
        return;
    CharMsgSendAttribSetAll(agent, count, attribs, ranks);
}

// The cursor is a position in the shown list, so a change to that list between calls can skip or
// repeat an entry.
const AttribRecord* CharAttribEnum(uint32_t agent, unsigned* cursor) {
    const AttribState* state = Find(agent);
    if (!state || *cursor >= state->shown.Count())
        return nullptr;
    return &state->attrib[state->shown[(*cursor)++]];
}

const AttribRecord* CharAttribGet(uint32_t agent, uint32_t attrib) {
    const AttribState* state = Find(agent);
    if (!state || attrib >= CHAR_ATTRIBS)
        return nullptr;
    return &state->attrib[attrib];
}

int32_t CharAttribGetPointsAvail(uint32_t agent) {
    const AttribState* state = Find(agent);
    return state ? state->attribPointsAvail : 0;
}

int32_t CharAttribGetPointsTotal(uint32_t agent) {
    const AttribState* state = Find(agent);
    return state ? state->pointsTotal : 0;
}

const AttribState* CharAttribGetState(uint32_t agent) {
    return Find(agent);
}

void CharAttribOnCreate(uint32_t agent, uint32_t pointsAvail, uint32_t pointsTotal) {
    unsigned index;
    if (Find(agent, &index)) {
        LogMsgA(LOG_DIAGNOSTIC, "CharAttribOnCreate (agent %u): Attribute state exists already",
                agent);
        return;
    }
    AttribState state;
    state.agent = agent;
    state.attribPointsAvail = ClampServerRank(pointsAvail);
    state.pointsTotal = (int32_t)pointsTotal;
    state.pending.SetChunkSize(16);
    state.freeSequences.SetChunkSize(64);
    state.shown.SetChunkSize(64);
    // The shown list starts empty and is filled by the next rank report or profession change.
    ICharCliGetContext()->attribStates.Insert(index, state);
}

void CharAttribOnRemove(uint32_t agent) {
    unsigned index;
    if (Find(agent, &index))
        ICharCliGetContext()->attribStates.DeleteOrdered(index);
}

void CharAttribOnAck(uint32_t agent, uint32_t sequence) {
    AttribState* state = Find(agent);
    if (!state)
        return;
    if (!state->pending.Count() || state->pending[0].sequence != sequence) {
        LogMsgA(LOG_DIAGNOSTIC,
                "CharAttribOnAck (agent %u, sequence %u): Not the oldest pending change", agent,
                sequence);
        return;
    }
    // Copied, because the sequence is still needed after the entry is deleted.
    const AttribMod mod = state->pending[0];
    TakeBack(state, mod);
    state->pending.DeleteOrdered(0);
    state->freeSequences.Add(mod.sequence);
}

void CharAttribOnPointsAvail(uint32_t agent, uint32_t points) {
    AttribState* state = Need("CharAttribOnPointsAvail", agent);
    if (!state)
        return;
    state->attribPointsAvail = ClampServerRank(points);
    // Lays the pending costs over the reported points, oldest first. A report of 100 with raises
    // of 1 and 2 pending leaves 97; a report of 1 leaves 0, with the second cost cut to 0.
    for (unsigned k = 0; k < state->pending.Count(); ++k) {
        AttribMod& mod = state->pending[k];
        if (mod.pointsDelta < 0 && state->attribPointsAvail + mod.pointsDelta < 0)
            mod.pointsDelta = -state->attribPointsAvail;
        state->attribPointsAvail += mod.pointsDelta;
    }
    const AgentValueMsg msg = {agent, points};
    ICharBroadcast(CHAR_MSG_ATTRIB_POINTS_AVAIL, &msg, sizeof(msg));
}

void CharAttribOnPointsTotal(uint32_t agent, uint32_t total) {
    AttribState* state = Need("CharAttribOnPointsTotal", agent);
    if (!state)
        return;
    state->pointsTotal = (int32_t)total;
    const AgentValueMsg msg = {agent, total};
    ICharBroadcast(CHAR_MSG_ATTRIB_POINTS_TOTAL, &msg, sizeof(msg));
}

void CharAttribOnSetOne(uint32_t agent, uint32_t attrib, uint32_t base, uint32_t value) {
    AttribState* state = Need("CharAttribOnSetOne", agent);
    if (!state || !AttribValid("CharAttribOnSetOne", agent, attrib))
        return;
    Show(state, attrib);
    SetFromServer(state, attrib, base, value);
    PostRecord(*state, attrib);
    // Runs last because it judges by the new rank: an attribute reported at 0 that the professions
    // do not give is taken off the list again.
    RefreshShown(state);
}

void CharAttribOnSetAll(uint32_t agent, uint32_t count, const uint32_t* ids, const uint32_t* bases,
                        const uint32_t* values) {
    AttribState* state = Need("CharAttribOnSetAll", agent);
    if (!state)
        return;
    // Checks the whole list before touching anything, so one bad id leaves the state as it was.
    for (unsigned k = 0; k < count; ++k) {
        if (!AttribValid("CharAttribOnSetAll", agent, ids[k]))
            return;
    }
    // Pending changes are dropped here, not laid over the new ranks. Taking them back matters for
    // the points, which this report does not carry; the ranks are cleared just below.
    while (state->pending.Count()) {
        const AttribMod mod = state->pending[0];
        TakeBack(state, mod);
        state->pending.DeleteOrdered(0);
        state->freeSequences.Add(mod.sequence);
    }
    for (uint32_t a = 0; a < CHAR_ATTRIBS; ++a)
        state->attrib[a] = AttribRecord{};
    state->shown.Truncate(0);
    for (unsigned k = 0; k < count; ++k) {
        Show(state, ids[k]);
        SetFromServer(state, ids[k], bases[k], values[k]);
        PostRecord(*state, ids[k]);
    }
    RefreshShown(state);
}

void CharAttribOnProfessionsChanged(uint32_t agent) {
    // Professions come for agents without attributes too.
    if (AttribState* state = Find(agent))
        RefreshShown(state);
}
