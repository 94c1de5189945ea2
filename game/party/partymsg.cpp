// The party protocol: the 27 client and 52 server message descriptions of
// the game protocol, their registration and the handlers of the party
// messages (the search messages 474-480 go to partysearch.cpp).
#include <cstring>

#include "base/rtl/log.h"
#include "game/party/partycli_int.h"

namespace {

constexpr uint32_t GAME_PROTOCOL = 0;

// Field words of the protocol's notation.
constexpr uint32_t U8 = 0x104;
// The three integer words share the low byte 0x04; the next byte is the width on the wire, 1, 2 or
// 4 bytes.
constexpr uint32_t U16 = 0x204;
constexpr uint32_t U32 = 0x404;

// The byte count goes above the low type byte, so Block(16) is 0x05 + 16 * 256 = 0x1005.
constexpr uint32_t Block(uint32_t bytes) {
    return 0x05 + bytes * 256;
}
// The same packing as Block, with the size in characters: Text(20) is 0x17 + 20 * 256 = 0x1417.
constexpr uint32_t Text(uint32_t chars) {
    return 0x17 + chars * 256;
}

// Client messages.
constexpr uint32_t s_send150[] = {150};
// A description starts with the message id, followed by one word for each field in wire order. 175
// therefore has six words for its five fields.
constexpr uint32_t s_send151[] = {151};
constexpr uint32_t s_send152[] = {152};
constexpr uint32_t s_send153[] = {153, U8};
constexpr uint32_t s_send154[] = {154, U16};
constexpr uint32_t s_send155[] = {155, U16};
constexpr uint32_t s_send156[] = {156, U16};
constexpr uint32_t s_send157[] = {157, U16};
constexpr uint32_t s_send158[] = {158, U16};
constexpr uint32_t s_send159[] = {159, Text(20)};
constexpr uint32_t s_send160[] = {160};
constexpr uint32_t s_send161[] = {161};
constexpr uint32_t s_send162[] = {162, U8, Text(64)};
constexpr uint32_t s_send163[] = {163, U8};
constexpr uint32_t s_send164[] = {164, U16, U32, U8};
constexpr uint32_t s_send165[] = {165};
constexpr uint32_t s_send166[] = {166, U16};
constexpr uint32_t s_send167[] = {167, U16};
constexpr uint32_t s_send168[] = {168, U8, Text(32), U16};
constexpr uint32_t s_send169[] = {169};
constexpr uint32_t s_send170[] = {170, U16};
constexpr uint32_t s_send171[] = {171, U16};
constexpr uint32_t s_send172[] = {172, U8};
constexpr uint32_t s_send173[] = {173, U8};
constexpr uint32_t s_send174[] = {174, Block(16), U8};
constexpr uint32_t s_send175[] = {175, U16, U8, U16, U8, U8};
constexpr uint32_t s_send176[] = {176, U8};

// The length is taken from the array itself, so desc must be the array's name and not a pointer to
// it. s_send162 gives 3: the id, U8 and Text(64).
#define ROW(desc) {desc, sizeof(desc) / sizeof(desc[0])}
const MsgSendRow s_sendRows[] = {
    ROW(s_send150), ROW(s_send151), ROW(s_send152), ROW(s_send153), ROW(s_send154),
    ROW(s_send155), ROW(s_send156), ROW(s_send157), ROW(s_send158), ROW(s_send159),
    ROW(s_send160), ROW(s_send161), ROW(s_send162), ROW(s_send163), ROW(s_send164),
    ROW(s_send165), ROW(s_send166), ROW(s_send167), ROW(s_send168), ROW(s_send169),
    ROW(s_send170), ROW(s_send171), ROW(s_send172), ROW(s_send173), ROW(s_send174),
    ROW(s_send175), ROW(s_send176),
};
constexpr unsigned SEND_ROWS = 27;
// SEND_ROWS is what the registration passes on, so this stops the build when a row is added or
// removed without changing the constant. Ids 150 to 176 make 176 - 150 + 1 = 27.
static_assert(sizeof(s_sendRows) / sizeof(s_sendRows[0]) == SEND_ROWS, "27 client messages");

// Server messages.
#define BATTLE U8, U8, Text(32), U32, U8, U32
constexpr uint32_t s_recv433[] = {433, U16, U8};
// 434 and 436 share this field list, and StoreBattle reads it in the same order: index, type,
// name, two values, event id. A change to the list needs the matching change there.
constexpr uint32_t s_recv434[] = {434, BATTLE};
constexpr uint32_t s_recv435[] = {435};
constexpr uint32_t s_recv436[] = {436, BATTLE};
constexpr uint32_t s_recv437[] = {437};
constexpr uint32_t s_recv438[] = {438, U8};
constexpr uint32_t s_recv439[] = {439, U8};
constexpr uint32_t s_recv440[] = {440};
constexpr uint32_t s_recv441[] = {441};
constexpr uint32_t s_recv442[] = {442, U16, U8, Text(122)};
constexpr uint32_t s_recv443[] = {443, U8};
constexpr uint32_t s_recv444[] = {444, U32};
constexpr uint32_t s_recv445[] = {445, U8};
constexpr uint32_t s_recv446[] = {446, U16, U16, Text(20), U8, U8};
constexpr uint32_t s_recv447[] = {447, U16, U16};
constexpr uint32_t s_recv448[] = {448, U16};
constexpr uint32_t s_recv449[] = {449, U16, U16, U16, U8, U8};
constexpr uint32_t s_recv450[] = {450, U16, U16, U16};
constexpr uint32_t s_recv451[] = {451, U16};
constexpr uint32_t s_recv452[] = {452, U16};
constexpr uint32_t s_recv453[] = {453, U16};
constexpr uint32_t s_recv454[] = {454, U16};
constexpr uint32_t s_recv455[] = {455, U16};
constexpr uint32_t s_recv456[] = {456, U16};
constexpr uint32_t s_recv457[] = {457, U8};
constexpr uint32_t s_recv458[] = {458, U16, U16, U8};
constexpr uint32_t s_recv459[] = {459, U16, U16};
constexpr uint32_t s_recv460[] = {460, U16, U16};
constexpr uint32_t s_recv461[] = {461, U16, U16};
constexpr uint32_t s_recv462[] = {462, U16, U16};
constexpr uint32_t s_recv463[] = {463, U16, U16};
// The one player flag message with a third field; OnPlayerFlag reads it in its default branch,
// after the party and player ids that 459 to 462 also carry.
constexpr uint32_t s_recv464[] = {464, U16, U16, U8};
constexpr uint32_t s_recv465[] = {465, U16};
constexpr uint32_t s_recv466[] = {466, U16};
constexpr uint32_t s_recv467[] = {467, Text(122)};
constexpr uint32_t s_recv468[] = {468};
constexpr uint32_t s_recv469[] = {469, U8};
// A 16-bit count of 16-bit values (at most 16), then up to 16 records.
constexpr uint32_t VAR_COUNT16 = 0x1B + 16 * 256;
constexpr uint32_t VAR_BLOCK = 0x06;
constexpr uint32_t LIST16 = 0x0C + 16 * 256;
// The handler reads this row as a count, a fixed block of 32 bytes, a record count and then three
// words for each record. The three U32 at the end describe one record of the list.
constexpr uint32_t s_recv470[] = {470, VAR_COUNT16, VAR_BLOCK, LIST16, U32, U32, U32};
constexpr uint32_t s_recv471[] = {471};
constexpr uint32_t s_recv472[] = {472, U8, U8, Text(122)};
constexpr uint32_t s_recv473[] = {473, U16, U8};
constexpr uint32_t s_recv474[] = {474, U16, U16};
constexpr uint32_t s_recv475[] = {475, U16, U16};
constexpr uint32_t s_recv476[] = {476, U16, U16, U8, U8, U8, U8, U8, Text(32), Text(20), U8, U8, U8,
                                  U32};
constexpr uint32_t s_recv477[] = {477, U16};
constexpr uint32_t s_recv478[] = {478, U16};
constexpr uint32_t s_recv479[] = {479, U16, U8, U8};
constexpr uint32_t s_recv480[] = {480, U16, U8, U8};
constexpr uint32_t s_recv481[] = {481, U8};
constexpr uint32_t s_recv482[] = {482, Text(122)};
constexpr uint32_t s_recv483[] = {483, U8};
constexpr uint32_t s_recv484[] = {484, U8};
#undef BATTLE

// The rows all name the same handler, which finds out from the id at the start of the message
// which one it was given.
#define RECV(desc) {desc, sizeof(desc) / sizeof(desc[0]), IPartyDispatch}
const MsgRecvRow s_recvRows[] = {
    RECV(s_recv433), RECV(s_recv434), RECV(s_recv435), RECV(s_recv436), RECV(s_recv437),
    RECV(s_recv438), RECV(s_recv439), RECV(s_recv440), RECV(s_recv441), RECV(s_recv442),
    RECV(s_recv443), RECV(s_recv444), RECV(s_recv445), RECV(s_recv446), RECV(s_recv447),
    RECV(s_recv448), RECV(s_recv449), RECV(s_recv450), RECV(s_recv451), RECV(s_recv452),
    RECV(s_recv453), RECV(s_recv454), RECV(s_recv455), RECV(s_recv456), RECV(s_recv457),
    RECV(s_recv458), RECV(s_recv459), RECV(s_recv460), RECV(s_recv461), RECV(s_recv462),
    RECV(s_recv463), RECV(s_recv464), RECV(s_recv465), RECV(s_recv466), RECV(s_recv467),
    RECV(s_recv468), RECV(s_recv469), RECV(s_recv470), RECV(s_recv471), RECV(s_recv472),
    RECV(s_recv473), RECV(s_recv474), RECV(s_recv475), RECV(s_recv476), RECV(s_recv477),
    RECV(s_recv478), RECV(s_recv479), RECV(s_recv480), RECV(s_recv481), RECV(s_recv482),
    RECV(s_recv483), RECV(s_recv484),
};
#undef RECV
#undef ROW
constexpr unsigned RECV_ROWS = 52;
// Ids 433 to 484 make 484 - 433 + 1 = 52; as with the client rows, the count passed at
// registration cannot drift from the table.
static_assert(sizeof(s_recvRows) / sizeof(s_recvRows[0]) == RECV_ROWS, "52 server messages");

// The comma expression runs the registration while the program's static objects are initialised,
// so nobody has to call it at startup. The value 1 only gives the variable something to hold.
const int s_registered = (IPartyRegister(), 1);

// May return null. IPartyDispatch tests for that before it calls a handler, and the handlers below
// use the result without a test of their own, so they must be reached through it.
PartyCliContext* PartyMsgCtx() {
    return IPartyCliGetContext();
}

}  // namespace

// Hands over the addresses of the static tables, which live as long as the program. The live test
// calls it again after GcGameUnregister to put the rows back.
void IPartyRegister() {
    MsgChannelRegister(GAME_PROTOCOL, nullptr, s_sendRows, SEND_ROWS, s_recvRows, RECV_ROWS);
}

// Writes the row count through count without a test, so the pointer must not be null.
const MsgSendRow* IPartyGetSendRows(unsigned* count) {
    (void)s_registered;
    *count = SEND_ROWS;
    return s_sendRows;
}

const MsgRecvRow* IPartyGetRecvRows(unsigned* count) {
    (void)s_registered;
    *count = RECV_ROWS;
    return s_recvRows;
}

// ---------------------------------------------------------------------------
// Handlers.

namespace {

// The payload for messages about one member: the party id as the UI knows it, then the member's
// address inside the party.
struct PartyAddress {
    uint32_t party;
    const void* address;
};

// The payload lives on this stack frame and address points into the party's own member list, where
// a later insertion or removal can move entries. Neither may be kept past the post.
void PostAddress(uint32_t msgId, const PartyRecord* party, const void* address) {
    PartyAddress payload = {IPartyUiId(party), address};
    IPartyPost(msgId, &payload);
}

// The party a message names; null after the drop's log line.
PartyRecord* Named(uint32_t id, uint32_t partyId) {
    // Id 0 never reaches the lookup; it counts as an unknown party and is logged. Callers only
    // have to return on null, since the log line is already written.
    PartyRecord* party = partyId ? IPartyFind(partyId) : nullptr;
    if (!party)
        IPartyDrop(id, "no party with that id");
    return party;
}

// The party a message names, the party being built included.
PartyRecord* Target(uint32_t partyId, bool* building) {
    // The record being built wins over a table entry with the same id. While 465 to 466 for party
    // 7 is under way, a 449 for party 7 fills the new record and leaves the old one untouched.
    // *building tells the caller to keep the addition silent. An unknown party gives null without
    // a log line.
    PartyCliContext* ctx = PartyMsgCtx();
    *building = ctx->building && ctx->building->partyId == partyId;
    if (*building)
        return ctx->building;
    return partyId ? IPartyFind(partyId) : nullptr;
}

// Gives a pointer into the party's player list, or null. It stays good only until that list
// changes.
PartyPlayer* FindPlayer(PartyRecord* party, uint32_t player) {
    for (PartyPlayer& entry : party->players)
        if (entry.playerId == player)
            return &entry;
    return nullptr;
}

// Stores the battle of a 434 or 436 in the slot its index names, replacing what was there. The
// fields are read into a local record first, and a record refused by a check is freed on return.
void StoreBattle(uint32_t id, CPartyReader& in) {
    PartyCliContext* ctx = PartyMsgCtx();
    const uint32_t index = in.Word();
    auto battle = std::make_unique<PartyBattle>();
    battle->index = index;
    battle->type = in.Word();
    IPartyCopyText(battle->name, in.Text(32), PARTY_BATTLE_NAME_CHARS);
    battle->value1 = in.Word();
    battle->value2 = in.Word();
    battle->eventId = in.Word();
    // The limit counts slots, filled or empty, and not the slot the message names. Storing index
    // 19 brings the list to 20 slots, and while it has that size further battles are dropped here.
    if (ctx->battles.size() >= PARTY_BATTLE_SLOTS) {
        IPartyDrop(id, "20 battle slots exist");
        return;
    }
    if (index >= PARTY_BATTLE_SLOTS) {
        IPartyDrop(id, "battle index 20 or more");
        return;
    }
    // Kept aside because the move into the slot leaves battle null, and the type is still needed
    // for the test at the end.
    const uint32_t type = battle->type;
    // The list grows up to the index and the gap stays null: index 3 in an empty list makes four
    // slots, 0 to 2 of them empty. Code that walks the battles must expect null entries.
    if (ctx->battles.size() <= index)
        ctx->battles.resize(index + 1);
    ctx->battles[index] = std::move(battle);
    // 436 stores without telling the UI, so a run of them can be followed by one 437, which posts
    // the change. 434 posts at once unless the type is 6.
    if (id == 434 && type != 6)
        IPartyPost(PARTY_MSG_BATTLES, nullptr);
}

void SetBit(uint32_t* word, uint32_t bit, bool on) {
    if (on)
        *word |= bit;
    else
        *word &= ~bit;
}

void PostCode(uint32_t msgId, uint32_t code, const CodedString* text) {
    struct {
        uint32_t code;
        const CodedString* text;
    } payload = {code, text};
    IPartyPost(msgId, &payload);
}

// second carries the notice code for 483 and the fixed value 8 for 481 and 482.
void PostJoin(uint32_t code, uint32_t second, const CodedString* text) {
    struct {
        uint32_t code;
        uint32_t second;
        const CodedString* text;
    } payload = {code, second, text};
    IPartyPost(PARTY_MSG_JOIN_RESULT, &payload);
}

// number comes from message 442; the entry state passes 0 for it.
void PostNotice(const wchar_t* text, uint32_t flag, uint32_t number) {
    struct {
        const wchar_t* text;
        uint32_t flag;
        uint32_t number;
    } payload = {text, flag, number};
    IPartyPost(PARTY_MSG_NOTICE, &payload);
}

// Only the steps between zero and non-zero lock, unlock and post. States 0, 2, 5, 0 lock
// membership once at 2, just store 5, and unlock once at the last 0, so the calls stay paired.
void OnEntryState(uint32_t state, uint32_t flag, const wchar_t* text) {
    PartyCliContext* ctx = PartyMsgCtx();
    // The pending bits and the notice bit are handled before the comparison below, so a message
    // that repeats the current state still ends a pending request.
    ctx->state &= ~(PARTY_STATE_MISSION_PENDING | PARTY_STATE_JOIN_PENDING);
    SetBit(&ctx->state, PARTY_STATE_NOTICE, state != 0 && flag != 0);
    if (state == ctx->entryState)
        return;
    // state cannot be 0 here, because an unchanged state has already returned. This is the step
    // into an entry.
    if (ctx->entryState == 0) {
        PartyCliLockMembership();
        IPartyPostWords(PARTY_MSG_ENTRY, {1});
        if (text[0])
            PostNotice(text, flag, 0);
    } else if (state == 0) {
        IPartyPostWords(PARTY_MSG_ENTRY, {0});
        PartyCliUnlockMembership();
    }
    // Stored after the lock or unlock and the posts, which therefore run while the context still
    // holds the previous state; tournUpdate then sees the new one.
    ctx->entryState = state;
    IPartyCliServices().tournUpdate();
}

// Opens the record that the member messages fill until 466 closes it. One party is received at a
// time, and a refused 465 leaves a build under way as it was.
int OnBuildStart(uint32_t id, uint32_t partyId) {
    PartyCliContext* ctx = PartyMsgCtx();
    if (ctx->building)
        return IPartyDrop(id, "a party is already being received");
    if (partyId == 0)
        return IPartyDrop(id, "party id 0");
    // The new record comes from the pool even when the table already has a party with this id, so
    // a resent party needs one free record until 466 returns it.
    PartyRecord* party = ctx->pool.Alloc();
    if (!party)
        return IPartyDrop(id, "party pool full");
    party->partyId = partyId;
    ctx->building = party;
    return 1;
}

int OnBuildEnd(uint32_t id, uint32_t partyId) {
    PartyCliContext* ctx = PartyMsgCtx();
    PartyRecord* built = ctx->building;
    if (!built)
        return IPartyDrop(id, "no party is being received");
    // A 466 for another id is dropped and the build stays open, so the right 466 can still finish
    // it.
    if (built->partyId != partyId)
        return IPartyDrop(id, "not the party being received");
    ctx->building = nullptr;
    if (partyId < ctx->parties.size() && ctx->parties[partyId]) {
        // The member lists are copied into the existing record instead of swapping the records.
        // ctx->own and the request and invitation lists may refer to that record, and its list
        // membership and value carry over.
        PartyRecord* existing = ctx->parties[partyId];
        existing->players = built->players;
        existing->henchmen = built->henchmen;
        existing->heroes = built->heroes;
        IPartyMarkDirty(existing);
        // The copies are made, so the temporary record goes back to the pool. In the other branch
        // the table takes the record over and it must not be freed.
        ctx->pool.Free(built);
        // Player positions changed: the called targets start again.
        if (existing == ctx->own)
            ctx->callOrder.clear();
    } else {
        // Ids index the table directly: party 7 in an empty table makes eight entries, 0 to 6 of
        // them null. A lookup has to test both the size and the entry.
        if (ctx->parties.size() <= partyId)
            ctx->parties.resize(partyId + 1);
        ctx->parties[partyId] = built;
    }
    // Additions to a party being built refresh no agent, so one refresh at the end covers them
    // all.
    IPartyCliServices().refreshAll();
    return 1;
}

// callOrder holds positions in the own party's player list, so removing a player drops that
// position and moves the higher ones down by one. With {3, 1, 2} and position 1 removed, 3 becomes
// 2, 1 is erased and 2 becomes 1, which leaves {2, 1}. After an erase i stays put, because the
// next entry has moved into its place.
void RemoveCallPosition(PartyCliContext* ctx, uint32_t position) {
    for (size_t i = 0; i < ctx->callOrder.size();) {
        if (ctx->callOrder[i] == position) {
            ctx->callOrder.erase(ctx->callOrder.begin() + (ptrdiff_t)i);
            continue;
        }
        if (ctx->callOrder[i] > position)
            --ctx->callOrder[i];
        ++i;
    }
}

// Flag bit 4 belongs to 459 and 460, bit 1 to 461 and 462, and bit 2 to 464. A player with flags 3
// has 7 after a 460, and 5 after a 464 whose last field is 0. Setting a bit that is already set
// still posts the message.
int OnPlayerFlag(uint32_t id, CPartyReader& in) {
    const uint32_t partyId = in.Word();
    const uint32_t player = in.Word();
    PartyRecord* party = Named(id, partyId);
    if (!party)
        return 1;
    PartyPlayer* entry = FindPlayer(party, player);
    if (!entry)
        return IPartyDrop(id, "player not in the party");
    uint32_t msgId = 0;
    switch (id) {
    case 459:
        entry->flags &= ~4u;
        msgId = PARTY_MSG_PLAYER_FLAG2_CLEAR;
        break;
    case 460:
        entry->flags |= 4u;
        msgId = PARTY_MSG_PLAYER_FLAG2_SET;
        break;
    case 461:
        entry->flags |= 1u;
        msgId = PARTY_MSG_PLAYER_FLAG0_SET;
        break;
    case 462:
        entry->flags &= ~1u;
        msgId = PARTY_MSG_PLAYER_FLAG0_CLEAR;
        break;
    default:
        // 464 sets or clears by its third field. The read belongs in this branch because the rows
        // of 459 to 462 end after the player id.
        SetBit(&entry->flags, 2u, in.Word() != 0);
        msgId = PARTY_MSG_PLAYER_MARK;
        break;
    }
    PostAddress(msgId, party, entry);
    return 1;
}

// Adds and removes henchmen, heroes and players. Additions may go to the party being built and are
// then silent; for a party of the table they are posted to the UI.
int OnMembers(uint32_t id, CPartyReader& in) {
    PartyCliContext* ctx = PartyMsgCtx();
    const PartyCliServices& s = IPartyCliServices();
    const uint32_t partyId = in.Word();
    bool building = false;
    PartyRecord* party = Target(partyId, &building);
    // Removals name only parties of the table.
    if (id == 447 || id == 448 || id == 450 || id == 463) {
        // Looks the party up again without the one being built, so a removal that arrives between
        // 465 and 466 changes the record already in the table.
        party = partyId ? IPartyFind(partyId) : nullptr;
        building = false;
    }
    switch (id) {
    case 446: {
        PartyHenchman h = {};
        h.agentId = in.Word();
        IPartyCopyText(h.name, in.Text(20), PARTY_HENCHMAN_NAME_CHARS);
        h.value1 = in.Word();
        h.value2 = in.Word();
        if (!party)
            return 1;
        // An agent already in the list is ignored without a log line, and the entry keeps its old
        // name and values.
        for (const PartyHenchman& old : party->henchmen)
            if (old.agentId == h.agentId)
                return 1;
        // The limit holds for each member list by itself and not for their sum; heroes and players
        // are tested the same way.
        if (party->henchmen.size() >= PARTY_MEMBERS_MAX)
            return IPartyDrop(id, "party full");
        party->henchmen.push_back(h);
        IPartyMarkDirty(party);
        if (!building) {
            PostAddress(PARTY_MSG_HENCHMAN_ADD, party, &party->henchmen.back());
            s.refreshAgent(h.agentId);
        }
        return 1;
    }
    case 447: {
        const uint32_t agent = in.Word();
        if (!party || building)
            return 1;
        for (size_t i = 0; i < party->henchmen.size(); ++i) {
            if (party->henchmen[i].agentId == agent) {
                party->henchmen.erase(party->henchmen.begin() + (ptrdiff_t)i);
                break;
            }
        }
        // The UI message and the refresh go out even when no henchman had that agent id.
        IPartyMarkDirty(party);
        IPartyPostWords(PARTY_MSG_HENCHMAN_REMOVE, {IPartyUiId(party), agent});
        s.refreshAgent(agent);
        return 1;
    }
    case 448:
        if (!party || building)
            return 1;
        party->henchmen.clear();
        IPartyMarkDirty(party);
        IPartyPostWords(PARTY_MSG_HENCHMEN_CLEAR, {IPartyUiId(party)});
        s.refreshAll();
        return 1;
    case 449: {
        PartyHero hero = {};
        hero.ownerPlayerId = in.Word();
        hero.agentId = in.Word();
        hero.valueA = in.Word();
        hero.valueB = in.Word();
        if (!party)
            return 1;
        if (party->heroes.size() >= PARTY_MEMBERS_MAX)
            return IPartyDrop(id, "party full");
        party->heroes.push_back(hero);
        IPartyMarkDirty(party);
        if (!building) {
            PostAddress(PARTY_MSG_HERO_ADD, party, &party->heroes.back());
            s.refreshAgent(hero.agentId);
        }
        return 1;
    }
    case 450: {
        const uint32_t owner = in.Word();
        // The owner comes first on the wire and has to be read to reach the agent id, which alone
        // picks the hero.
        const uint32_t agent = in.Word();
        (void)owner;
        if (!party || building)
            return 1;
        for (size_t i = 0; i < party->heroes.size(); ++i) {
            if (party->heroes[i].agentId == agent) {
                // Copied before the erase, since the message below still needs the owner and
                // valueA.
                const PartyHero removed = party->heroes[i];
                party->heroes.erase(party->heroes.begin() + (ptrdiff_t)i);
                IPartyMarkDirty(party);
                // A hero whose valueA is 0 leaves the list without a UI message; its agent is
                // still refreshed after the loop.
                if (removed.valueA != 0)
                    IPartyPostWords(PARTY_MSG_HERO_REMOVE, {IPartyUiId(party), agent,
                                                            removed.ownerPlayerId, removed.valueA});
                break;
            }
        }
        s.refreshAgent(agent);
        return 1;
    }
    case 458: {
        PartyPlayer player = {};
        player.playerId = in.Word();
        const uint32_t flags = in.Word();
        // Keeps the two low bits and discards the rest: 7 on the wire is stored as 3. Bit 4 is
        // left to messages 459 and 460.
        player.flags = (flags & 1 ? 1u : 0u) + (flags & 2 ? 2u : 0u);
        // Logged here, while the henchman and hero messages ignore an unknown party silently.
        if (!party)
            return IPartyDrop(id, "no party with that id");
        if (party->players.size() >= PARTY_MEMBERS_MAX)
            return IPartyDrop(id, "party full");
        party->players.push_back(player);
        IPartyMarkDirty(party);
        if (!building)
            PostAddress(PARTY_MSG_PLAYER_ADD, party, &party->players.back());
        return 1;
    }
    default: {  // 463
        const uint32_t player = in.Word();
        if (!party || building)
            return 1;
        for (size_t i = 0; i < party->players.size(); ++i) {
            if (party->players[i].playerId == player) {
                party->players.erase(party->players.begin() + (ptrdiff_t)i);
                // The index of the erased player is the position to drop from the called targets,
                // which exist for the own party alone.
                if (party == ctx->own)
                    RemoveCallPosition(ctx, (uint32_t)i);
                break;
            }
        }
        IPartyMarkDirty(party);
        IPartyPostWords(PARTY_MSG_PLAYER_REMOVE, {IPartyUiId(party), player});
        // An agent id of 0 skips the refresh. In the live test player 11 maps to agent 1011, and
        // that agent is refreshed.
        if (const uint32_t agent = s.playerAgent(player))
            s.refreshAgent(agent);
        return 1;
    }
    }
}

// 451 puts a party on the request list and 452 on the invitation list; 453 and 456 take it off the
// first, 454 and 455 off the second.
int OnList(uint32_t id, uint32_t partyId) {
    PartyCliContext* ctx = PartyMsgCtx();
    PartyRecord* party = Named(id, partyId);
    if (!party)
        return 1;
    switch (id) {
    case 451:
    case 452:
        // A party is on one list at most, so it has to be unlinked before it can join either list,
        // even the same one.
        if (party->list != PARTY_LIST_NONE)
            return IPartyDrop(id, "party already listed");
        IPartyLink(ctx, party, id == 451 ? PARTY_LIST_REQUEST : PARTY_LIST_INVITE);
        IPartyPostWords(id == 451 ? PARTY_MSG_REQUEST_LINKED : PARTY_MSG_INVITE_LINKED,
                        {IPartyUiId(party)});
        return 1;
    default: {
        const bool request = id == 453 || id == 456;
        // The list must match the message: a 453 for a party on the invitation list is dropped and
        // the party stays there.
        if (party->list != (request ? PARTY_LIST_REQUEST : PARTY_LIST_INVITE))
            return IPartyDrop(id, request ? "party not in the request list"
                                          : "party not in the invitation list");
        IPartyUnlink(ctx, party);
        // The reason tells the UI which message removed the party: 454 gives 0, 453 gives 1, 455
        // gives 2 and 456 gives 3.
        const uint32_t reason = id == 453 ? 1 : id == 456 ? 3 : id == 454 ? 0 : 2;
        IPartyPostWords(PARTY_MSG_UNLINKED, {IPartyUiId(party), reason});
        return 1;
    }
    }
}

}  // namespace

// Handler of all the server rows. It takes the id from the message, then reads the fields through
// one CPartyReader, or passes that reader on.
int IPartyDispatch(const void* message, void*) {
    uint32_t id;
    memcpy(&id, message, sizeof(id));
    // Only the low 15 bits are the id, so 0x81B1 and 0x01B1 both arrive at case 433.
    id &= 0x7FFF;
    PartyCliContext* ctx = PartyMsgCtx();
    if (!ctx)
        return 1;
    const PartyCliServices& s = IPartyCliServices();
    // The reader moves forward with each call and starts behind the id. A case must therefore read
    // its fields in the order of its row, including those it does not use.
    CPartyReader in(message);
    switch (id) {
    case 433: {
        const uint32_t partyId = in.Word();
        const uint32_t flag = in.Word();
        // Party 0 leaves ctx->own as it was and only updates the state bits.
        if (partyId != 0) {
            // Looks in the table alone, so the party's 466 must come before this message. A drop
            // returns before the pending bit is cleared and before anything is posted.
            PartyRecord* party = partyId < ctx->parties.size() ? ctx->parties[partyId] : nullptr;
            if (!party)
                return IPartyDrop(id, "own party not received");
            ctx->own = party;
        }
        ctx->state &= ~PARTY_STATE_PENDING;
        SetBit(&ctx->state, PARTY_STATE_CAN_FORM, flag != 0);
        // Carries the id as received and not the UI's id for the party; the live test expects 7
        // here, and 0 in later messages about the same party.
        IPartyPostWords(PARTY_MSG_OWN_SET, {partyId, flag});
        if (flag)
            IPartyPost(PARTY_MSG_CAN_FORM, nullptr);
        s.refreshAll();
        return 1;
    }
    case 434:
    case 436:
        StoreBattle(id, in);
        return 1;
    case 435:
        IPartyFreeBattles(ctx);
        IPartyPost(PARTY_MSG_BATTLES, nullptr);
        return 1;
    case 437:
        IPartyPost(PARTY_MSG_BATTLES, nullptr);
        return 1;
    case 438: {
        const uint32_t index = in.Word();
        // The slot is emptied but the list keeps its size, so the indexes of the other battles
        // stay valid. An index past the end changes nothing, and the UI message is posted all the
        // same.
        if (index < ctx->battles.size())
            ctx->battles[index].reset();
        IPartyPost(PARTY_MSG_BATTLES, nullptr);
        return 1;
    }
    case 439: {
        const uint32_t code = in.Word();
        ctx->state &= ~PARTY_STATE_START_PENDING;
        PostCode(PARTY_MSG_START_RESULT, code, PartyCliGetResultText(code));
        return 1;
    }
    case 440:
        // Membership is locked before the search bit is set and announced; 441 clears the bit and
        // announces the end before it unlocks.
        PartyCliLockMembership();
        ctx->state &= ~PARTY_STATE_START_PENDING;
        ctx->state |= PARTY_STATE_SEARCH;
        IPartyPostWords(PARTY_MSG_SEARCH_MODE, {1});
        return 1;
    case 441:
        IPartyFreeBattles(ctx);
        IPartyPost(PARTY_MSG_BATTLES, nullptr);
        ctx->state &= ~(PARTY_STATE_START_PENDING | PARTY_STATE_SEARCH);
        IPartyPostWords(PARTY_MSG_SEARCH_MODE, {0});
        PartyCliUnlockMembership();
        return 1;
    case 442: {
        const uint32_t number = in.Word();
        const uint32_t flag = in.Word();
        const wchar_t* text = in.Text(PARTY_NOTICE_CHARS);
        SetBit(&ctx->state, PARTY_STATE_NOTICE, flag != 0);
        PostNotice(text, flag, number);
        return 1;
    }
    case 443: {
        const uint32_t code = in.Word();
        PostCode(PARTY_MSG_RESULT, code, PartyCliGetResultText(code));
        return 1;
    }
    case 444:
        ctx->serverFlags = in.Word();
        s.tournUpdate();
        return 1;
    case 445: {
        const uint32_t on = in.Word();
        SetBit(&ctx->state, PARTY_STATE_HARD_MODE, on != 0);
        IPartyPostWords(PARTY_MSG_HARD_MODE, {on});
        return 1;
    }
    case 446: case 447: case 448: case 449: case 450: case 458: case 463:
        return OnMembers(id, in);
    case 451: case 452: case 453: case 454: case 455: case 456:
        return OnList(id, in.Word());
    case 457: {
        const uint32_t flag = in.Word();
        SetBit(&ctx->state, PARTY_STATE_CAN_FORM, flag != 0);
        // Posted whether the flag was set or cleared, while 433 posts this message only for a set
        // flag.
        IPartyPost(PARTY_MSG_CAN_FORM, nullptr);
        return 1;
    }
    case 459: case 460: case 461: case 462: case 464:
        return OnPlayerFlag(id, in);
    case 465:
        return OnBuildStart(id, in.Word());
    case 466:
        return OnBuildEnd(id, in.Word());
    case 467: {
        // The mission notice's record {text address}; the dialog decodes the
        // text, so only coded text is shown.
        const wchar_t* text = in.Text(PARTY_NOTICE_CHARS);
        if (!TextValidateCoded(text))
            return IPartyDrop(id, "the notice is coded text");
        // Passes the address of the local pointer, so the receiver gets a record holding the
        // text's address. That record ends with this case.
        IPartyPost(PARTY_MSG_MISSION_NOTICE, &text);
        return 1;
    }
    case 468:
        ctx->state |= PARTY_STATE_OBSERVE_READY;
        IPartyPost(PARTY_MSG_OBSERVE_READY, nullptr);
        return 1;
    case 469: {
        const uint32_t code = in.Word();
        ctx->state &= ~PARTY_STATE_MISSION_PENDING;
        PostCode(PARTY_MSG_MISSION_RESULT, code, PartyCliGetResultText(code));
        return 1;
    }
    case 470: {
        const uint32_t count = in.Word();
        // The block has its full 32 bytes whatever the count says, and reading all of it brings
        // the reader to the record count.
        const uint8_t* values = in.Block(2 * 16);
        ctx->optionIds.clear();
        // Bounded by the count sent and by the client's own maximum; values beyond the maximum are
        // left out. The records below are limited the same way.
        for (uint32_t i = 0; i < count && i < PARTY_OPTIONS_MAX; ++i) {
            uint16_t v;
            // Copied bytewise because the block need not be aligned for 16-bit access.
            memcpy(&v, values + 2 * i, 2);
            ctx->optionIds.push_back(v);
        }
        const uint32_t records = in.Word();
        ctx->options.clear();
        for (uint32_t i = 0; i < records && i < PARTY_OPTIONS_MAX; ++i) {
            PartyOptionRecord r;
            r.words[0] = in.Word();
            r.words[1] = in.Word();
            r.words[2] = in.Word();
            ctx->options.push_back(r);
        }
        ctx->flags |= 1;
        IPartyPost(PARTY_MSG_OPTIONS, &ctx->optionIds);
        return 1;
    }
    case 471:
        ctx->state |= PARTY_STATE_REDIRECT;
        IPartyPost(PARTY_MSG_REDIRECT, nullptr);
        return 1;
    case 472: {
        // Read into locals first, because C++ does not fix the order in which call arguments are
        // evaluated and the reader depends on it.
        const uint32_t state = in.Word();
        const uint32_t flag = in.Word();
        OnEntryState(state, flag, in.Text(PARTY_NOTICE_CHARS));
        return 1;
    }
    case 473: {
        const uint32_t partyId = in.Word();
        const uint32_t value = in.Word();
        // An unknown party is ignored here without a log line.
        PartyRecord* party = partyId ? IPartyFind(partyId) : nullptr;
        if (!party)
            return 1;
        party->value = value;
        IPartyPostWords(PARTY_MSG_VALUE, {IPartyUiId(party), value});
        return 1;
    }
    case 474: case 475: case 476: case 477: case 478: case 479: case 480:
        // Gets the raw message and not the reader, so the search code reads the fields from the
        // start.
        return IPartySearchDispatch(id, message);
    case 481: {
        const uint32_t code = in.Word();
        ctx->state &= ~PARTY_STATE_JOIN_PENDING;
        PostJoin(code, 8, PartyCliGetResultText(code));
        return 1;
    }
    case 482: {
        // The answer ends the request whatever its text; a text that is not
        // coded text is shown as it came.
        ctx->state &= ~PARTY_STATE_JOIN_PENDING;
        const wchar_t* text = in.Text(PARTY_NOTICE_CHARS);
        if (!TextValidateCoded(text)) {
            LogMsgA(LOG_WARNING, "Party: server message 482: the text is not coded text; shown as plain text");
            text = PartyLiteralText(text);
        }
        // 482 has no result code of its own: the UI gets PARTY_RESULT_ALLOWED and the text holds
        // the answer.
        PostJoin(PARTY_RESULT_ALLOWED, 8, text);
        return 1;
    }
    case 483: {
        const uint32_t code = in.Word();
        ctx->state &= ~PARTY_STATE_JOIN_PENDING;
        // The server's code goes into the second word and picks the notice text; the first word is
        // PARTY_RESULT_ALLOWED, as for 482.
        PostJoin(PARTY_RESULT_ALLOWED, code, PartyCliGetNoticeText(code));
        return 1;
    }
    case 484: {
        const uint32_t code = in.Word();
        // The code is not checked for range here. In the live test 255 gives the same text as
        // PARTY_RESULT_NOT_NOW. Unlike 483, this message leaves a pending join pending.
        PostCode(PARTY_MSG_NOTICE_CODE, code, PartyCliGetNoticeText(code));
        return 1;
    }
    default:
        return IPartyDrop(id, "not a party message");
    }
}
