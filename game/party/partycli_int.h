// The party client's state (PartyCliContext in property-context slot
// PROP_SLOT_PARTY) and the services it calls outside itself. Only the party
// client's own files, its tests, fuzz target and benchmark include this
// header.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "game/party/partycli.h"
#include "net/msg/msgchannel.h"

// What the party client asks of other modules. The product binds the real
// modules (partyservices.cpp); tests replace slots with PartyCliSetTestHooks.
struct PartyCliServices {
    void (*sendData)(unsigned bytes, const void* data);
    void (*broadcast)(uint32_t msgId, void* param);
    void (*refreshAgent)(uint32_t agent);   // the agent's party state
    void (*refreshAll)();                   // every character's party state
    uint32_t (*playerAgent)(uint32_t player);
    bool (*tournExists)(uint32_t eventId);
    uint32_t (*tournType)(uint32_t eventId);
    void (*tournUpdate)();
    // Word n of the current map's mission row; false without a row.
    bool (*mapWord)(uint32_t n, uint32_t* value);
};
const PartyCliServices* IPartyCliDefaultServices();
void PartyCliSetTestHooks(const PartyCliServices* hooks);
const PartyCliServices& IPartyCliServices();

// Ceilings of what a server message can make the client hold: party and
// search ids are 16-bit fields; party records come from a fixed pool.
constexpr uint32_t PARTY_ID_MAX = 0xFFFF;
constexpr uint32_t PARTY_POOL_RECORDS = 1024;
constexpr uint32_t PARTY_SEARCH_ID_MAX = 0xFFFF;
constexpr uint32_t PARTY_MEMBERS_MAX = 256;  // players, heroes, henchmen or minions of one party
constexpr uint32_t PARTY_OPTIONS_MAX = 16;

struct PartyAgentPair {
    uint32_t key;
    uint32_t position;
};

struct PartyRecord {
    uint32_t partyId = 0;
    std::vector<PartyPlayer> players;
    std::vector<PartyHenchman> henchmen;
    std::vector<PartyHero> heroes;
    std::vector<uint32_t> minions;
    std::vector<PartyMember> members;
    std::vector<PartyAgentPair> agentIndex;
    std::vector<PartyAgentPair> playerIndex;
    uint32_t value = 0;
    uint32_t dirty = 1;
    uint32_t list = 0;  // 0 unlinked, 1 invitation list, 2 request list
};

enum : uint32_t {
    PARTY_LIST_NONE = 0,
    PARTY_LIST_INVITE = 1,
    PARTY_LIST_REQUEST = 2,
};

// A fixed pool of party records.
class CPartyPool {
public:
    PartyRecord* Alloc();
    void Free(PartyRecord* record);
    uint32_t InUse() const { return m_inUse; }

private:
    std::vector<std::unique_ptr<PartyRecord>> m_free;
    uint32_t m_inUse = 0;
};

struct PartySearchState {
    uint32_t ownSearchId = 0;
    std::vector<uint32_t> outgoing;
    std::vector<uint32_t> incoming;
    std::vector<std::unique_ptr<PartySearchEntry>> entries;
};

struct PartyOptionRecord {
    uint32_t words[3];
};

struct PartyCliContext {
    uint32_t flags = 0;  // bit 0: the option lists have arrived
    // The client proper.
    std::vector<std::unique_ptr<PartyBattle>> battles;
    uint32_t state = 0;
    uint32_t serverFlags = 0;
    std::vector<PartyRecord*> inviteList;
    std::vector<PartyRecord*> requestList;
    uint32_t lockCount = 0;
    std::vector<PartyRecord*> parties;  // by party id
    PartyRecord* building = nullptr;
    PartyRecord* own = nullptr;
    uint32_t entryState = 0;
    CPartyPool pool;
    std::vector<uint32_t> callOrder;
    // Message 470's option lists (optionIds is followed by options, as the
    // UI reads them from the address it is given).
    std::vector<uint32_t> optionIds;
    std::vector<PartyOptionRecord> options;
    PartySearchState search;
};

PartyCliContext* IPartyCliGetContext();
void* PartyCliContextCreate();
void PartyCliContextDestroy(void* context);

// The party with that id (0: the own party), or null.
PartyRecord* IPartyFind(uint32_t party);
// Whether the own party holds a character: a player by its player id, a
// henchman (class flag 0x10) or a hero (0x20) by its agent (the agent
// views' party query).
bool IPartyHasCharacter(uint32_t agent, uint32_t playerId, uint32_t classFlags);
// The party's id as UI payloads carry it: 0 for the own party.
uint32_t IPartyUiId(const PartyRecord* party);
void IPartyPost(uint32_t msgId, void* param);
void IPartyPostWords(uint32_t msgId, std::initializer_list<uint32_t> words);
void IPartyMarkDirty(PartyRecord* party);
void IPartyFreeRecord(PartyCliContext* ctx, PartyRecord* party);
void IPartyLink(PartyCliContext* ctx, PartyRecord* party, uint32_t list);
void IPartyUnlink(PartyCliContext* ctx, PartyRecord* party);
void IPartyFreeBattles(PartyCliContext* ctx);
void IPartySearchReset(PartySearchState* search);
// Drops a server message that breaks a rule: one log line naming the
// message and the rule; returns "handled".
int IPartyDrop(uint32_t id, const char* rule);
// The text ids of a result code (0-80) and of a notice code of messages 483
// and 484 (0-7); 100298 where the code has no text of its own.
uint32_t IPartyResultTextId(uint32_t code);
uint32_t IPartyNoticeTextId(uint32_t code);

// The protocol: rows (partymsg.cpp), registration and dispatch.
void IPartyRegister();
const MsgSendRow* IPartyGetSendRows(unsigned* count);
const MsgRecvRow* IPartyGetRecvRows(unsigned* count);
int IPartyDispatch(const void* message, void* param);
int IPartySearchDispatch(uint32_t id, const void* message);
void IPartySend(unsigned bytes, const void* message);

// Reads an unpacked message field by field.
class CPartyReader {
public:
    explicit CPartyReader(const void* message)
        : m_at(static_cast<const uint8_t*>(message) + sizeof(uint32_t)) {}
    uint32_t Word() {
        uint32_t value;
        memcpy(&value, m_at, sizeof(value));
        m_at += sizeof(value);
        return value;
    }
    const wchar_t* Text(unsigned chars) {
        const wchar_t* const text = reinterpret_cast<const wchar_t*>(m_at);
        m_at += chars * sizeof(wchar_t);
        return text;
    }
    const uint8_t* Block(unsigned bytes) {
        const uint8_t* const block = m_at;
        m_at += bytes;
        return block;
    }

private:
    const uint8_t* m_at;
};

// Builds an unpacked client message.
class CPartyPacker {
public:
    explicit CPartyPacker(uint32_t id) { Word(id); }
    CPartyPacker& Word(uint32_t value) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        memcpy(m_bytes.data() + at, &value, 4);
        return *this;
    }
    CPartyPacker& Text(const wchar_t* text, unsigned chars) {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + 2 * chars);
        for (unsigned i = 0; text && text[i] && i + 1 < chars; ++i) {
            const uint16_t c = (uint16_t)text[i];
            memcpy(m_bytes.data() + at + 2 * i, &c, 2);
        }
        return *this;
    }
    CPartyPacker& Block(const uint8_t* block, unsigned bytes) {
        m_bytes.insert(m_bytes.end(), block, block + bytes);
        return *this;
    }
    void Send() { IPartySend((unsigned)m_bytes.size(), m_bytes.data()); }

private:
    std::vector<uint8_t> m_bytes;
};

// Copies a received text of chars characters into a field of the same size,
// always terminated.
void IPartyCopyText(wchar_t* to, const wchar_t* from, unsigned chars);
