// The party client's context, the party records and their member index, the
// queries, the requests of the party protocol and the character client's
// calls.
#include <cstring>

#include "base/rtl/hooktable.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/party/partycli_int.h"

namespace {

// Keeps the client's view of parties in one context found through a property slot: records indexed
// by party id, a pointer to the own party, the invite and request lists, and the state bits.
// Queries resolve an id to a record, and member lookups first rebuild a derived index if the
// record was marked dirty. Requests test the state bits and the own party, then either post a
// refusal or pack and send a message and, for some, set a pending bit. The character client's
// calls change records directly and broadcast the change. Broadcasts, sends and tournament lookups
// go through a replaceable service table.
const int s_createSlot = PropSetCreateProc(PROP_SLOT_PARTY, PartyCliContextCreate);
const int s_destroySlot = PropSetDestroyProc(PROP_SLOT_PARTY, PartyCliContextDestroy);

PartyCliServices s_services;
bool s_servicesSet = false;

PartyCliContext* Ctx() {
    return IPartyCliGetContext();
}

}  // namespace

// ---------------------------------------------------------------------------
// Services and helpers.

const PartyCliServices& IPartyCliServices() {
    // The defaults are filled in on first use, unless PartyCliSetTestHooks has already set the
    // table.
    if (!s_servicesSet) {
        s_services = *IPartyCliDefaultServices();
        s_servicesSet = true;
    }
    return s_services;
}

void PartyCliSetTestHooks(const PartyCliServices* hooks) {
    // Starting again from the defaults drops the hooks of an earlier call, so a null argument
    // restores the plain table.
    s_services = *IPartyCliDefaultServices();
    s_servicesSet = true;
    if (!hooks)
        return;
    HookTableOverlay(&s_services, *hooks);
}

// Many functions here use the result without a null check, so they may be called only while the
// slot holds a context. IPartyFind, PartyCliGetPlayerPartyId and PartyCliReset do check it and
// cope without one.
PartyCliContext* IPartyCliGetContext() {
    (void)s_createSlot;
    (void)s_destroySlot;
    return static_cast<PartyCliContext*>(PropGet(PROP_SLOT_PARTY));
}

void* PartyCliContextCreate() {
    return new PartyCliContext();
}

// The parties are raw pointers handed out by the context's own pool, so they must go back to it
// before the context is deleted. The record still being built is held apart from the table and
// needs its own release.
void PartyCliContextDestroy(void* context) {
    PartyCliContext* ctx = static_cast<PartyCliContext*>(context);
    if (!ctx)
        return;
    for (PartyRecord*& party : ctx->parties) {
        if (party) {
            ctx->pool.Free(party);
            party = nullptr;
        }
    }
    if (ctx->building)
        ctx->pool.Free(ctx->building);
    delete ctx;
}

// The limit counts records handed out, not those in the reserve. At the limit the result is null
// and the caller has to give up the operation, as PartyCliAddMinion does. A reused record is
// overwritten with a blank one, so nothing of its former party survives.
PartyRecord* CPartyPool::Alloc() {
    if (m_inUse >= PARTY_POOL_RECORDS)
        return nullptr;
    ++m_inUse;
    if (m_free.empty())
        return new PartyRecord();
    PartyRecord* record = m_free.back().release();
    m_free.pop_back();
    *record = PartyRecord();
    return record;
}

// The record must have come from Alloc and be freed once, since the count drops without a check. A
// record put in the reserve keeps its old contents until it is handed out again.
void CPartyPool::Free(PartyRecord* record) {
    --m_inUse;
    // A small reserve of freed records is kept for reuse.
    if (m_free.size() < 64) {
        m_free.emplace_back(record);
        return;
    }
    delete record;
}

int IPartyDrop(uint32_t id, const char* rule) {
    LogMsgA(LOG_WARNING, "Party: server message %u dropped: %s", id, rule);
    return 1;
}

void IPartyPost(uint32_t msgId, void* param) {
    IPartyCliServices().broadcast(msgId, param);
}

// The payload is eight words whatever the list's length: {player, target, 0} arrives followed by
// five more zeros, and words past the eighth are dropped. It lives on the stack, so it is valid
// only during the broadcast.
void IPartyPostWords(uint32_t msgId, std::initializer_list<uint32_t> words) {
    uint32_t payload[8] = {};
    size_t n = 0;
    for (uint32_t w : words)
        if (n < 8)
            payload[n++] = w;
    IPartyPost(msgId, payload);
}

void IPartySend(unsigned bytes, const void* message) {
    IPartyCliServices().sendData(bytes, message);
}

// Fills the whole destination: text, then zeros to the end, so no stale characters remain. With
// chars = 4, "abcde" becomes a, b, c, 0. A null source gives all zeros, and chars = 0 writes
// nothing.
void IPartyCopyText(wchar_t* to, const wchar_t* from, unsigned chars) {
    unsigned i = 0;
    for (; from && i + 1 < chars && from[i]; ++i)
        to[i] = from[i];
    for (; i < chars; ++i)
        to[i] = 0;
}

// Looks in the own party. A nonzero player id decides alone; otherwise flag 0x10 selects the
// henchmen and, failing that, 0x20 the heroes, both searched by agent. With neither flag the
// answer is false.
bool IPartyHasCharacter(uint32_t agent, uint32_t playerId, uint32_t classFlags) {
    if (playerId)
        return PartyCliFindPlayer(0, playerId);
    if (classFlags & 0x10)
        return PartyCliFindHenchman(0, agent);
    if (classFlags & 0x20)
        return PartyCliFindHero(0, agent);
    return false;
}

// Id 0 stands for the own party; any other id is a direct index into the table. The result is null
// for an id past the end, an empty slot, a missing own party or a missing context.
PartyRecord* IPartyFind(uint32_t party) {
    PartyCliContext* ctx = Ctx();
    if (!ctx)
        return nullptr;
    if (party == 0)
        return ctx->own;
    return party < ctx->parties.size() ? ctx->parties[party] : nullptr;
}

// The reverse of the id rule in IPartyFind: the own party is reported as 0, not by its real id, so
// that a listener can pass the value straight back to the queries.
uint32_t IPartyUiId(const PartyRecord* party) {
    return party == Ctx()->own ? 0 : party->partyId;
}

// Must follow a change to the players, heroes, henchmen or minions. Rebuild does nothing while the
// flag is clear, so without it the member lookups would keep answering from the old lists.
void IPartyMarkDirty(PartyRecord* party) {
    party->dirty = 1;
}

// The record must not be on a list yet, because it remembers just one and IPartyUnlink removes it
// from that one. The list argument has to be one of the two real lists; whatever is not the invite
// list goes to the request list.
void IPartyLink(PartyCliContext* ctx, PartyRecord* party, uint32_t list) {
    party->list = list;
    (list == PARTY_LIST_INVITE ? ctx->inviteList : ctx->requestList).push_back(party);
}

void IPartyUnlink(PartyCliContext* ctx, PartyRecord* party) {
    if (party->list == PARTY_LIST_NONE)
        return;
    std::vector<PartyRecord*>& list =
        party->list == PARTY_LIST_INVITE ? ctx->inviteList : ctx->requestList;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == party) {
            // Erasing keeps the order of the remaining parties, which is the order in which the id
            // queries report them.
            list.erase(list.begin() + (ptrdiff_t)i);
            break;
        }
    }
    party->list = PARTY_LIST_NONE;
}

// Unlinking comes first, as a list would otherwise keep a pointer to a freed record. The slot in
// ctx->parties is not touched; the caller clears it, as PartyCliReset does.
void IPartyFreeRecord(PartyCliContext* ctx, PartyRecord* party) {
    IPartyUnlink(ctx, party);
    if (ctx->own == party)
        ctx->own = nullptr;
    ctx->pool.Free(party);
}

void IPartyFreeBattles(PartyCliContext* ctx) {
    ctx->battles.clear();
}

// ---------------------------------------------------------------------------
// The derived member index.

namespace {

// In-place quicksort by key, ascending: the middle element as pivot, an
// explicit stack of ranges, the smaller range first.
void SortPairs(std::vector<PartyAgentPair>* pairs) {
    if (pairs->size() < 2)
        return;
    struct Range {
        // The bounds are signed because j can end at -1: for keys 1, 2 the pivot is 1, the first
        // element is swapped with itself and j steps below zero. The range 0..-1 is then skipped
        // by the lo >= hi test.
        int lo, hi;
    };
    Range stack[64];
    int top = 0;
    stack[top++] = {0, (int)pairs->size() - 1};
    PartyAgentPair* a = pairs->data();
    while (top > 0) {
        const Range r = stack[--top];
        if (r.lo >= r.hi)
            continue;
        const uint32_t pivot = a[r.lo + (r.hi - r.lo) / 2].key;
        int i = r.lo;
        int j = r.hi;
        while (i <= j) {
            // Both scans compare strictly, so they stop at an element equal to the pivot. That
            // keeps them inside the range without a bounds check.
            while (a[i].key < pivot)
                ++i;
            while (a[j].key > pivot)
                --j;
            if (i <= j) {
                const PartyAgentPair t = a[i];
                a[i] = a[j];
                a[j] = t;
                ++i;
                --j;
            }
        }
        // Push the larger range first so that the smaller one is sorted
        // first; the stack then never holds more than log2(n) ranges.
        const Range left = {r.lo, j};
        const Range right = {i, r.hi};
        const bool leftSmaller = (left.hi - left.lo) < (right.hi - right.lo);
        stack[top++] = leftSmaller ? right : left;
        stack[top++] = leftSmaller ? left : right;
    }
}

// Lays members out as each player followed by that player's heroes, then henchmen, then minions.
// Players 7 and 9, hero 40 owned by 7 and henchman 50 give positions 0: 7, 1: 40, 2: 9, 3: 50; the
// agent index is {40,1}, {50,3} and the player index {7,0}, {9,2}. A hero whose owner is not among
// the players gets no member entry.
void Rebuild(PartyRecord* party) {
    if (!party->dirty)
        return;
    party->members.clear();
    party->agentIndex.clear();
    party->playerIndex.clear();
    auto addAgent = [party](uint32_t agent) {
        // Taken before the push, so the stored position equals the element's index in members;
        // Search relies on that.
        const uint32_t position = (uint32_t)party->members.size();
        party->members.push_back({position, PARTY_MEMBER_AGENT, agent});
        party->agentIndex.push_back({agent, position});
    };
    for (const PartyPlayer& player : party->players) {
        const uint32_t position = (uint32_t)party->members.size();
        party->members.push_back({position, PARTY_MEMBER_PLAYER, player.playerId});
        party->playerIndex.push_back({player.playerId, position});
        for (const PartyHero& hero : party->heroes)
            if (hero.ownerPlayerId == player.playerId)
                addAgent(hero.agentId);
    }
    for (const PartyHenchman& henchman : party->henchmen)
        addAgent(henchman.agentId);
    for (uint32_t minion : party->minions)
        addAgent(minion);
    // Search halves the index and needs ascending keys, while the pairs were added in member
    // order.
    SortPairs(&party->agentIndex);
    SortPairs(&party->playerIndex);
    party->dirty = 0;
}

// The index must belong to the same party and be freshly rebuilt, as its positions are used on
// party->members unchecked. For keys 10, 20, 30 and key 20, neither halving moves base, which
// stays on 10; the step after the loop takes it to 20, a match.
const PartyMember* Search(const PartyRecord* party, const std::vector<PartyAgentPair>& index,
                          uint32_t key) {
    // The first pair whose key is not below key, the halving without a
    // branch on the comparison (a lookup's keys are not predictable).
    size_t count = index.size();
    if (!count)
        return nullptr;
    const PartyAgentPair* base = index.data();
    while (count > 1) {
        const size_t half = count / 2;
        base = base[half].key < key ? base + half : base;
        count -= half;
    }
    // base is the last pair below key or the first one not below it.
    if (base->key < key)
        ++base;
    // The end test is needed for a key above all others: with keys 10, 20, 30 and key 40, base
    // reaches 30 and is then stepped one past the last pair, which must not be read.
    if (base != index.data() + index.size() && base->key == key)
        return &party->members[base->position];
    return nullptr;
}

}  // namespace

void IPartySortPairsForTest(std::vector<PartyAgentPair>* pairs) {
    SortPairs(pairs);
}

// ---------------------------------------------------------------------------
// Queries.

uint32_t PartyCliGetPlayerPartyId() {
    PartyCliContext* ctx = Ctx();
    return ctx && ctx->own ? ctx->own->partyId : 0;
}

// Defines a count and an element getter for one of the record's arrays. An unknown party counts as
// 0 and gives null elements, so a loop up to the count needs no separate check. The pointer goes
// straight into the vector and is valid until that vector changes.
#define PARTY_ARRAY_QUERY(CountName, GetName, Type, field)            \
    uint32_t CountName(uint32_t party) {                               \
        const PartyRecord* p = IPartyFind(party);                      \
        return p ? (uint32_t)p->field.size() : 0;                      \
    }                                                                  \
    const Type* GetName(uint32_t party, uint32_t index) {              \
        const PartyRecord* p = IPartyFind(party);                      \
        return p && index < p->field.size() ? &p->field[index] : nullptr; \
    }
PARTY_ARRAY_QUERY(PartyCliGetPlayerCount, PartyCliGetPlayer, PartyPlayer, players)
PARTY_ARRAY_QUERY(PartyCliGetHenchmanCount, PartyCliGetHenchman, PartyHenchman, henchmen)
PARTY_ARRAY_QUERY(PartyCliGetHeroCount, PartyCliGetHero, PartyHero, heroes)
PARTY_ARRAY_QUERY(PartyCliGetMinionCount, PartyCliGetMinion, uint32_t, minions)
#undef PARTY_ARRAY_QUERY

const PartyMember* PartyCliGetMember(uint32_t party, uint32_t position) {
    PartyRecord* p = IPartyFind(party);
    if (!p)
        return nullptr;
    // The rebuild has to precede any read of members. It also replaces their contents, so a member
    // pointer should not be kept across a change to the party.
    Rebuild(p);
    return position < p->members.size() ? &p->members[position] : nullptr;
}

const PartyMember* PartyCliGetMemberByAgent(uint32_t party, uint32_t agent) {
    PartyRecord* p = IPartyFind(party);
    if (!p)
        return nullptr;
    Rebuild(p);
    return Search(p, p->agentIndex, agent);
}

const PartyMember* PartyCliGetMemberByPlayer(uint32_t party, uint32_t player) {
    PartyRecord* p = IPartyFind(party);
    if (!p)
        return nullptr;
    Rebuild(p);
    return Search(p, p->playerIndex, player);
}

// Scans the players directly and so does not depend on the derived index. The optional index is
// written only on a hit and is the place in the players array, not the position in members.
bool PartyCliFindPlayer(uint32_t party, uint32_t player, uint32_t* index) {
    const PartyRecord* p = IPartyFind(party);
    if (!p)
        return false;
    for (size_t i = 0; i < p->players.size(); ++i) {
        if (p->players[i].playerId == player) {
            if (index)
                *index = (uint32_t)i;
            return true;
        }
    }
    return false;
}

bool PartyCliFindHenchman(uint32_t party, uint32_t agent, uint32_t* index) {
    const PartyRecord* p = IPartyFind(party);
    if (!p)
        return false;
    for (size_t i = 0; i < p->henchmen.size(); ++i) {
        if (p->henchmen[i].agentId == agent) {
            if (index)
                *index = (uint32_t)i;
            return true;
        }
    }
    return false;
}

// Unlike the player and henchman searches, the optional output is the owner's player id, not an
// index.
bool PartyCliFindHero(uint32_t party, uint32_t agent, uint32_t* owner) {
    const PartyRecord* p = IPartyFind(party);
    if (!p)
        return false;
    for (const PartyHero& hero : p->heroes) {
        if (hero.agentId == agent) {
            if (owner)
                *owner = hero.ownerPlayerId;
            return true;
        }
    }
    return false;
}

// The answer for an unknown party or a player who is not in it is true, so a caller can't take
// true as proof of membership. The second case is logged, the first is not.
bool PartyCliIsPlayerMarked(uint32_t party, uint32_t player) {
    const PartyRecord* p = IPartyFind(party);
    if (!p)
        return true;
    for (const PartyPlayer& entry : p->players)
        if (entry.playerId == player)
            return (entry.flags & 2) != 0;
    LogMsgA(LOG_WARNING, "Party: PartyCliIsPlayerMarked: player %u is not in party %u", player,
            party);
    return true;
}

uint32_t PartyCliGetPartyValue(uint32_t party) {
    const PartyRecord* p = IPartyFind(party);
    return p ? p->value : 0;
}

bool PartyCliIsInRequestList(uint32_t player) {
    for (const PartyRecord* p : Ctx()->requestList)
        for (const PartyPlayer& entry : p->players)
            if (entry.playerId == player)
                return true;
    return false;
}

// Appends to the vector without clearing it; a caller that reuses one has to empty it first.
void PartyCliGetInviteIds(std::vector<uint32_t>* ids) {
    for (const PartyRecord* p : Ctx()->inviteList)
        ids->push_back(p->partyId);
}

void PartyCliGetRequestIds(std::vector<uint32_t>* ids) {
    for (const PartyRecord* p : Ctx()->requestList)
        ids->push_back(p->partyId);
}

// Counts back from the newest call: with callOrder 2, 0, 1, n = 0 gives the player at position 1
// and n = 2 the one at position 2. The stored values are places in the own party's players array,
// hence the range check before use.
const PartyPlayer* PartyCliGetCaller(uint32_t n) {
    PartyCliContext* ctx = Ctx();
    if (!ctx->own || n >= ctx->callOrder.size())
        return nullptr;
    const uint32_t position = ctx->callOrder[ctx->callOrder.size() - 1 - n];
    return position < ctx->own->players.size() ? &ctx->own->players[position] : nullptr;
}

namespace {

// A battle with an event id is offered only while that event exists. Types 6 to 8 need an event in
// any case, so they are hidden when the id is 0; other types without an event are offered.
bool OfferedNow(const PartyBattle& battle) {
    const PartyCliServices& s = IPartyCliServices();
    const bool exists = battle.eventId != 0 && s.tournExists(battle.eventId);
    if (battle.eventId != 0 && !exists)
        return false;
    if (battle.type >= 6 && battle.type <= 8) {
        if (!exists)
            return false;
        const uint32_t type = s.tournType(battle.eventId);
        // Type 6 goes with tournament type 0, types 7 and 8 with a nonzero one.
        if (battle.type == 6 ? type != 0 : type == 0)
            return false;
    }
    return true;
}

}  // namespace

// Start with *cursor at 0. It moves past each slot examined, also the empty and hidden ones, so
// the next call resumes behind the battle just returned. Null means the list is exhausted.
const PartyBattle* PartyCliNextBattle(uint32_t* cursor) {
    PartyCliContext* ctx = Ctx();
    while (*cursor < ctx->battles.size()) {
        const PartyBattle* battle = ctx->battles[(*cursor)++].get();
        if (battle && OfferedNow(*battle))
            return battle;
    }
    return nullptr;
}

const PartyBattle* PartyCliGetBattle(uint32_t index) {
    PartyCliContext* ctx = Ctx();
    return index < ctx->battles.size() ? ctx->battles[index].get() : nullptr;
}

bool PartyCliIsSearchAllowed() {
    return (Ctx()->state & PARTY_STATE_SEARCH) != 0;
}

bool PartyCliIsHardMode() {
    return (Ctx()->state & PARTY_STATE_HARD_MODE) != 0;
}

bool PartyCliCanFormParty() {
    return (Ctx()->state & PARTY_STATE_CAN_FORM) != 0;
}

bool PartyCliIsObserveReady() {
    return (Ctx()->state & PARTY_STATE_OBSERVE_READY) != 0;
}

bool PartyCliIsLocked() {
    return Ctx()->lockCount != 0;
}

bool PartyCliIsEntering() {
    return Ctx()->entryState != 0;
}

bool PartyCliIsEntryBlocked() {
    PartyCliContext* ctx = Ctx();
    return ctx->entryState == 3 || (ctx->serverFlags & 1) != 0;
}

uint32_t PartyCliGetState() {
    return Ctx()->state;
}

uint32_t PartyCliGetEntryState() {
    return Ctx()->entryState;
}

// ---------------------------------------------------------------------------
// Requests.

namespace {

// The own party for a request that needs one; a request without it is
// refused with a log line.
bool HasOwn(const char* request) {
    if (Ctx()->own)
        return true;
    LogMsgA(LOG_WARNING, "Party: %s without an own party; nothing sent", request);
    return false;
}

bool CanForm() {
    return (Ctx()->state & PARTY_STATE_CAN_FORM) != 0;
}

void PostResult(uint32_t code) {
    struct {
        uint32_t code;
        const CodedString* text;
    } result = {code, PartyCliGetResultText(code)};
    IPartyPost(PARTY_MSG_RESULT, &result);
}

void PostJoinResult(uint32_t code) {
    struct {
        uint32_t code;
        uint32_t eight;
        const CodedString* text;
    } result = {code, 8, PartyCliGetResultText(code)};
    IPartyPost(PARTY_MSG_JOIN_RESULT, &result);
}

// searchWanted is the value the search bit must have: clear for request 150, set for 151. A
// pending request is tested first, so busy is reported even when the search bit is wrong too. The
// start-pending bit is set only once the message has gone out.
void StartRequest(uint32_t id, bool searchWanted) {
    PartyCliContext* ctx = Ctx();
    uint32_t code = PARTY_RESULT_ALLOWED;
    if (ctx->state & PARTY_STATE_PENDING)
        code = PARTY_RESULT_BUSY;
    else if (((ctx->state & PARTY_STATE_SEARCH) != 0) != searchWanted)
        code = PARTY_RESULT_NOT_NOW;
    if (code != PARTY_RESULT_ALLOWED) {
        PostResult(code);
        return;
    }
    if (!HasOwn(id == 150 ? "PartyCliRequestStart" : "PartyCliRequestBattleStart"))
        return;
    CPartyPacker(id).Send();
    ctx->state |= PARTY_STATE_START_PENDING;
}

// Gate and send of a join or map-entry request.
void JoinRequest(uint32_t code, CPartyPacker& message) {
    PartyCliContext* ctx = Ctx();
    if (code != PARTY_RESULT_ALLOWED) {
        ctx->state &= ~PARTY_STATE_JOIN_PENDING;
        PostJoinResult(code);
        return;
    }
    if (!HasOwn("join request"))
        return;
    message.Send();
    ctx->state |= PARTY_STATE_JOIN_PENDING;
}

// The first failing test decides the code, so the order matters: a busy client gets busy even for
// an unknown battle. Index 0 is refused outright, which lets PartyCliJoinBattleByEvent use 0 for
// not found.
uint32_t JoinCode(uint32_t index) {
    PartyCliContext* ctx = Ctx();
    if (ctx->state & PARTY_STATE_PENDING)
        return PARTY_RESULT_BUSY;
    if (!(ctx->state & PARTY_STATE_SEARCH) || ctx->entryState != 0)
        return PARTY_RESULT_NOT_NOW;
    if (!(ctx->state & PARTY_STATE_CAN_FORM))
        return PARTY_RESULT_NOT_FOR_PLAYER;
    if (index == 0 || !PartyCliGetBattle(index))
        return PARTY_RESULT_NOT_NOW;
    return PARTY_RESULT_ALLOWED;
}

bool InList(const std::vector<PartyRecord*>& list, uint32_t party) {
    for (const PartyRecord* p : list)
        if (p->partyId == party)
            return true;
    return false;
}

// A player who can't form a party is refused silently, a missing own party is logged, and a party
// no longer listed is both logged and answered with a result. Accept and decline check the invite
// list, cancel the request list.
void ListRequest(uint32_t id, uint32_t party, bool invitation, const char* name) {
    if (!CanForm())
        return;
    if (!HasOwn(name))
        return;
    PartyCliContext* ctx = Ctx();
    if (!InList(invitation ? ctx->inviteList : ctx->requestList, party)) {
        // The party left the list while the click was on its way.
        LogMsgA(LOG_WARNING, "Party: %s: party %u is not listed; refused", name, party);
        PostResult(PARTY_RESULT_NOT_NOW);
        return;
    }
    CPartyPacker(id).Word(party).Send();
}

void FormRequest(uint32_t id, uint32_t value, const char* name) {
    if (CanForm() && HasOwn(name))
        CPartyPacker(id).Word(value).Send();
}

}  // namespace

void PartyCliRequestStart() {
    StartRequest(150, false);
}

void PartyCliRequestBattleStart() {
    StartRequest(151, true);
}

void PartyCliRequestOptions() {
    PartyCliContext* ctx = Ctx();
    // With bit 0 of flags set the option ids are already held here, so the answer is posted
    // locally and nothing is sent.
    if (ctx->flags & 1) {
        IPartyPost(PARTY_MSG_OPTIONS, &ctx->optionIds);
        return;
    }
    CPartyPacker(152).Send();
}

void PartyCliSetHardMode(bool on) {
    if (!HasOwn("PartyCliSetHardMode"))
        return;
    // The local bit changes at once, before the message is sent, so PartyCliIsHardMode reports the
    // new value without waiting for a reply.
    PartyCliContext* ctx = Ctx();
    if (on)
        ctx->state |= PARTY_STATE_HARD_MODE;
    else
        ctx->state &= ~PARTY_STATE_HARD_MODE;
    CPartyPacker(153).Word(on ? 1 : 0).Send();
}

void PartyCliInviteAccept(uint32_t party) {
    ListRequest(154, party, true, "PartyCliInviteAccept");
}

void PartyCliInviteCancel(uint32_t party) {
    ListRequest(155, party, false, "PartyCliInviteCancel");
}

void PartyCliInviteDecline(uint32_t party) {
    ListRequest(156, party, true, "PartyCliInviteDecline");
}

void PartyCliInvitePlayer(uint32_t player) {
    FormRequest(157, player, "PartyCliInvitePlayer");
}

void PartyCliInviteAgent(uint32_t agent) {
    FormRequest(158, agent, "PartyCliInviteAgent");
}

void PartyCliInviteName(const wchar_t* name) {
    if (CanForm() && HasOwn("PartyCliInviteName"))
        CPartyPacker(159).Text(name, PARTY_INVITE_NAME_CHARS).Send();
}

void PartyCliLeave() {
    if (!HasOwn("PartyCliLeave"))
        return;
    const PartyRecord* own = Ctx()->own;
    // A player alone has nothing to leave, so nothing is sent. Minions are not counted: one player
    // with three minions adds up to 1 and is still alone.
    if (own->players.size() + own->heroes.size() + own->henchmen.size() < 2)
        return;
    CPartyPacker(160).Send();
}

void PartyCliRequestMission() {
    PartyCliContext* ctx = Ctx();
    // A mission request is refused while either it or a join is outstanding, which keeps a
    // repeated click from sending it twice.
    if (ctx->state & (PARTY_STATE_MISSION_PENDING | PARTY_STATE_JOIN_PENDING)) {
        PostResult(PARTY_RESULT_NOT_NOW);
        return;
    }
    if (!HasOwn("PartyCliRequestMission"))
        return;
    ctx->state |= PARTY_STATE_MISSION_PENDING;
    CPartyPacker(161).Send();
}

void PartyCliJoinBattle(uint32_t index, const wchar_t* text) {
    CPartyPacker message(162);
    message.Word(index).Text(text, PARTY_JOIN_TEXT_CHARS);
    JoinRequest(JoinCode(index), message);
}

void PartyCliJoinBattleByEvent(uint32_t eventId) {
    uint32_t cursor = 0;
    uint32_t index = 0;
    while (const PartyBattle* battle = PartyCliNextBattle(&cursor)) {
        if (battle->eventId == eventId) {
            // The first offered battle of the event wins. Its index field is then looked up by
            // JoinCode through PartyCliGetBattle, so it has to match the battle's slot in the
            // context.
            index = battle->index;
            break;
        }
    }
    CPartyPacker message(162);
    message.Word(index).Text(nullptr, PARTY_JOIN_TEXT_CHARS);
    // With no battle found, JoinCode(0) is asked just to learn whether the client is busy. Its
    // other refusals, such as not for this player, are all reported as not now.
    JoinRequest(index == 0 ? (JoinCode(0) == PARTY_RESULT_BUSY ? PARTY_RESULT_BUSY
                                                                 : PARTY_RESULT_NOT_NOW)
                           : JoinCode(index),
                message);
}

namespace {

// Like JoinCode, but without the search bit and the battle lookup: entering a map needs only an
// idle client, no entry under way and the right to form a party.
uint32_t EnterCode() {
    PartyCliContext* ctx = Ctx();
    if (ctx->state & PARTY_STATE_PENDING)
        return PARTY_RESULT_BUSY;
    if (ctx->entryState != 0)
        return PARTY_RESULT_NOT_NOW;
    if (!(ctx->state & PARTY_STATE_CAN_FORM))
        return PARTY_RESULT_NOT_FOR_PLAYER;
    return PARTY_RESULT_ALLOWED;
}

}  // namespace

void PartyCliRequestEnterMap(uint32_t map, uint32_t number, uint32_t byte) {
    // Without a map a different, shorter message is sent, and number is dropped.
    if (map == PARTY_NO_MAP) {
        PartyCliRequestEnterNoMap(byte);
        return;
    }
    CPartyPacker message(164);
    message.Word(map).Word(number).Word(byte);
    JoinRequest(EnterCode(), message);
}

void PartyCliRequestEnterNoMap(uint32_t byte) {
    CPartyPacker message(163);
    message.Word(byte);
    JoinRequest(EnterCode(), message);
}

void PartyCliRequestRedirect() {
    PartyCliContext* ctx = Ctx();
    const uint32_t need = PARTY_STATE_REDIRECT | PARTY_STATE_CAN_FORM;
    // Both needed bits must be set, hence the comparison with the whole mask; a plain nonzero test
    // would pass with one of them. A refusal here is silent.
    if ((ctx->state & need) != need || (ctx->state & PARTY_STATE_PENDING) || ctx->entryState != 0)
        return;
    ctx->state |= PARTY_STATE_JOIN_PENDING;
    CPartyPacker(165).Send();
}

void PartyCliHenchmanAction(uint32_t agent) {
    FormRequest(166, agent, "PartyCliHenchmanAction");
}

void PartyCliPlayerAction(uint32_t player) {
    FormRequest(167, player, "PartyCliPlayerAction");
}

void PartyCliRequest173(uint32_t value) {
    if (HasOwn("PartyCliRequest173"))
        CPartyPacker(173).Word(value).Send();
}

// The travel requests, this one and the next two, check neither the own party nor the state bits
// and leave no pending bit behind.
void PartyCliTravelByKey(const uint8_t key[PARTY_TRAVEL_KEY_BYTES], uint32_t value) {
    CPartyPacker(174).Block(key, PARTY_TRAVEL_KEY_BYTES).Word(value).Send();
}

void PartyCliTravelToMap(uint32_t map, uint32_t value1, uint32_t value2, uint32_t value3,
                         uint32_t value4) {
    CPartyPacker(175).Word(map).Word(value1).Word(value2).Word(value3).Word(value4).Send();
}

void PartyCliTravelBack(uint32_t value) {
    CPartyPacker(176).Word(value).Send();
}

// Returns the existing context to its empty state without posting any message. Pointers to
// records, members or battles obtained earlier are invalid afterwards.
void PartyCliReset() {
    PartyCliContext* ctx = Ctx();
    if (!ctx)
        return;
    ctx->lockCount = 0;
    ctx->own = nullptr;
    ctx->state = 0;
    ctx->entryState = 0;
    if (ctx->building) {
        ctx->pool.Free(ctx->building);
        ctx->building = nullptr;
    }
    // The records are freed while the lists are still intact, since IPartyFreeRecord takes each
    // one off its list; the lists are cleared afterwards.
    for (PartyRecord*& party : ctx->parties) {
        if (party) {
            IPartyFreeRecord(ctx, party);
            party = nullptr;
        }
    }
    ctx->parties.clear();
    ctx->inviteList.clear();
    ctx->requestList.clear();
    IPartyFreeBattles(ctx);
    ctx->callOrder.clear();
    ctx->optionIds.clear();
    ctx->options.clear();
    ctx->flags = 0;
    IPartySearchReset(&ctx->search);
}

// ---------------------------------------------------------------------------
// Membership lock.

void PartyCliLockMembership() {
    PartyCliContext* ctx = Ctx();
    // Locks nest and just the outermost pair is announced: lock, lock, unlock, unlock posts 1 at
    // the first call and 0 at the last.
    if (ctx->lockCount++ == 0)
        IPartyPostWords(PARTY_MSG_LOCK, {1});
}

void PartyCliUnlockMembership() {
    PartyCliContext* ctx = Ctx();
    // Without this test the unsigned count would wrap to its largest value and membership would
    // stay locked.
    if (ctx->lockCount == 0) {
        LogMsgA(LOG_WARNING, "Party: membership lock released while not taken; ignored");
        return;
    }
    if (--ctx->lockCount == 0)
        IPartyPostWords(PARTY_MSG_LOCK, {0});
}

// ---------------------------------------------------------------------------
// The character client's calls.

void PartyCliAddMinion(uint32_t party, uint32_t agent) {
    PartyCliContext* ctx = Ctx();
    PartyRecord* p = IPartyFind(party);
    if (!p) {
        // Id 0 reaches this point when there is no own party, and no record can be created for it.
        // The upper limit also bounds the resize below.
        if (party == 0 || party > PARTY_ID_MAX) {
            LogMsgA(LOG_WARNING, "Party: minion %u for party %u: no such party", agent, party);
            return;
        }
        p = ctx->pool.Alloc();
        if (!p) {
            LogMsgA(LOG_WARNING, "Party: minion %u: party pool full; dropped", agent);
            return;
        }
        p->partyId = party;
        // The id is the index, so party 12 with a table of 5 grows it to 13 slots, the new ones
        // null.
        if (ctx->parties.size() <= party)
            ctx->parties.resize(party + 1);
        ctx->parties[party] = p;
    }
    for (uint32_t minion : p->minions)
        if (minion == agent)
            return;
    if (p->minions.size() >= PARTY_MEMBERS_MAX) {
        LogMsgA(LOG_WARNING, "Party: minion %u: party %u is full; dropped", agent, party);
        return;
    }
    p->minions.push_back(agent);
    // Marked before the broadcast, so a listener that looks up members during it already finds the
    // new minion.
    IPartyMarkDirty(p);
    struct {
        uint32_t party;
        // Points into the minions vector, so it is good during the broadcast but not after a later
        // change to the minions.
        const uint32_t* agent;
    } payload = {IPartyUiId(p), &p->minions.back()};
    IPartyPost(PARTY_MSG_MINION_ADD, &payload);
    IPartyCliServices().refreshAgent(agent);
}

void PartyCliRemoveMinion(uint32_t party, uint32_t agent) {
    PartyRecord* p = IPartyFind(party);
    if (!p)
        return;
    for (size_t i = 0; i < p->minions.size(); ++i) {
        if (p->minions[i] == agent) {
            p->minions.erase(p->minions.begin() + (ptrdiff_t)i);
            IPartyMarkDirty(p);
            IPartyPostWords(PARTY_MSG_MINION_REMOVE, {IPartyUiId(p), agent});
            break;
        }
    }
    // The agent is refreshed even if it was not among the minions; only an unknown party skips
    // this.
    IPartyCliServices().refreshAgent(agent);
}

// callOrder holds places in the own party's players array, oldest call first. A player's previous
// entry is removed before a new one is added, so calling again moves the player to the newest
// place instead of listing them twice.
void PartyCliSetCall(uint32_t player, uint32_t target) {
    PartyCliContext* ctx = Ctx();
    uint32_t position = 0;
    if (!ctx->own || !PartyCliFindPlayer(0, player, &position))
        return;
    PartyPlayer& entry = ctx->own->players[position];
    const uint32_t old = entry.calledTarget;
    entry.calledTarget = target;
    bool wasNewest = false;
    if (old != 0) {
        for (size_t i = 0; i < ctx->callOrder.size(); ++i) {
            if (ctx->callOrder[i] == position) {
                // Has to be worked out before the erase, which changes the size it compares with.
                wasNewest = i + 1 == ctx->callOrder.size();
                ctx->callOrder.erase(ctx->callOrder.begin() + (ptrdiff_t)i);
                break;
            }
        }
    }
    if (target != 0) {
        ctx->callOrder.push_back(position);
        IPartyPostWords(PARTY_MSG_CALL, {player, target, 0});
        return;
    }
    // Only the loss of the newest call brings an older one forward. With callOrder 0, 2, the
    // player at 2 clearing the call leaves 0, and the message carries that caller's id and target,
    // then the clearing player. If the player at 0 clears instead, the first two words are 0.
    const PartyPlayer* newest = wasNewest ? PartyCliGetCaller(0) : nullptr;
    IPartyPostWords(PARTY_MSG_CALL,
                    {newest ? newest->playerId : 0, newest ? newest->calledTarget : 0, player});
}
