// The party search: the search entries of the current map, the own entry,
// which entries asked the own entry or were asked by it, the requests
// 168-172 and the messages 474-480.
#include <cstring>

#include "base/rtl/log.h"
#include "game/party/partycli_int.h"

namespace {

// Keeps the client's copy of the map's search entries in a table indexed by entry id, with two bit
// sets over the same ids for the entries asked by the own entry and those that asked it. The
// request functions only send a packet and leave the local state alone. Server messages change it
// in IPartySearchDispatch, which then posts a message to the listeners. The own id from message
// 477 must be in place before 474 and 475, because it decides which bit set they touch.
PartySearchState* PartySearchSearch() {
    return &IPartyCliGetContext()->search;
}

// An id past the end of the vector reads as clear, so the bit sets may stay shorter than the entry
// table. Id 37 is bit 5 of word 1.
bool TestBit(const std::vector<uint32_t>& bits, uint32_t n) {
    return n / 32 < bits.size() && (bits[n / 32] >> (n % 32) & 1) != 0;
}

void PartySearchSetBit(std::vector<uint32_t>* bits, uint32_t n, bool on) {
    if (n / 32 >= bits->size()) {
        if (!on)
            return;
        // The new words are zero, so growing for one id sets no other bit.
        bits->resize(n / 32 + 1);
    }
    if (on)
        (*bits)[n / 32] |= 1u << (n % 32);
    else
        (*bits)[n / 32] &= ~(1u << (n % 32));
}

// Null covers both an id past the table and an empty slot, which a removal or a skipped id leaves
// behind.
PartySearchEntry* Entry(uint32_t id) {
    PartySearchState* s = PartySearchSearch();
    return id < s->entries.size() ? s->entries[id].get() : nullptr;
}

void PostEntry(uint32_t msgId, const PartySearchEntry* entry, uint32_t bits) {
    struct {
        const PartySearchEntry* entry;
        uint32_t bits;
    } payload = {entry, bits};
    IPartyPost(msgId, &payload);
}

bool PartySearchCanForm() {
    return (IPartyCliGetContext()->state & PARTY_STATE_CAN_FORM) != 0;
}

}  // namespace

void IPartySearchReset(PartySearchState* search) {
    search->entries.clear();
}

const PartySearchEntry* PartyCliSearchGetParty(uint32_t id) {
    return Entry(id);
}

// The cursor is the next index to look at; start it at 0. It moves past empty slots and past the
// entry returned, and rests at the table's size once the entries run out.
const PartySearchEntry* PartyCliSearchNext(uint32_t* cursor) {
    PartySearchState* s = PartySearchSearch();
    while (*cursor < s->entries.size()) {
        const PartySearchEntry* entry = s->entries[(*cursor)++].get();
        if (entry)
            return entry;
    }
    return nullptr;
}

uint32_t PartyCliSearchGetOwnId() {
    return PartySearchSearch()->ownSearchId;
}

bool PartyCliSearchIsOutgoing(uint32_t id) {
    return TestBit(PartySearchSearch()->outgoing, id);
}

bool PartyCliSearchIsIncoming(uint32_t id) {
    return TestBit(PartySearchSearch()->incoming, id);
}

void PartyCliSearchAdvertise(uint32_t category, const wchar_t* text, uint32_t id) {
    if (!PartySearchCanForm())
        return;
    // An id that has no entry is sent as 0.
    CPartyPacker(168).Word(category).Text(text, 32).Word(Entry(id) ? id : 0).Send();
}

void PartyCliSearchWithdraw() {
    if (PartySearchCanForm())
        CPartyPacker(169).Send();
}

void PartyCliSearchAsk(uint32_t id) {
    if (Entry(id))
        CPartyPacker(170).Word(id).Send();
}

void PartyCliSearchCancel(uint32_t id) {
    if (Entry(id))
        CPartyPacker(171).Word(id).Send();
}

void PartyCliSearchSetCategory(uint32_t category) {
    if (PartySearchSearch()->ownSearchId != 0)
        CPartyPacker(172).Word(category).Send();
}

int IPartySearchDispatch(uint32_t id, const void* message) {
    PartySearchState* s = PartySearchSearch();
    CPartyReader in(message);
    switch (id) {
    case 474:
    case 475: {
        const uint32_t a = in.Word();
        const uint32_t b = in.Word();
        if (!Entry(a) || !Entry(b))
            return 1;
        const bool set = id == 474;
        // The first id is the asking entry, the second the asked one. A pair in which neither is
        // the own entry changes nothing.
        if (a == s->ownSearchId) {
            PartySearchSetBit(&s->outgoing, b, set);
            if (set)
                IPartyPostWords(PARTY_MSG_SEARCH_OUTGOING, {b, b});
            else
                IPartyPostWords(PARTY_MSG_SEARCH_CLEARED, {b});
        } else if (b == s->ownSearchId) {
            PartySearchSetBit(&s->incoming, a, set);
            if (set)
                IPartyPostWords(PARTY_MSG_SEARCH_INCOMING, {a, b});
            else
                IPartyPostWords(PARTY_MSG_SEARCH_CLEARED, {a});
        }
        return 1;
    }
    case 476: {
        const uint32_t entryId = in.Word();
        // Checked before the resize, since the id from the message sets the size of the table.
        if (entryId > PARTY_SEARCH_ID_MAX)
            return IPartyDrop(id, "search id above its ceiling");
        if (s->entries.size() <= entryId)
            s->entries.resize(entryId + 1);
        // Must be read before the slot is filled: it decides between the add and the change
        // message. A known entry is updated in place, so pointers to it stay valid until it is
        // removed.
        const bool fresh = !s->entries[entryId];
        if (fresh)
            s->entries[entryId] = std::make_unique<PartySearchEntry>();
        PartySearchEntry* e = s->entries[entryId].get();
        e->searchId = entryId;
        // Each read takes the next field of the message, so these statements must keep their
        // order.
        e->value2 = in.Word();
        e->value3 = in.Word();
        e->value4 = in.Word();
        e->value5 = in.Word();
        e->category = in.Word();
        e->value7 = in.Word();
        IPartyCopyText(e->text, in.Text(32), 32);
        IPartyCopyText(e->name, in.Text(20), 20);
        e->value10 = in.Word();
        e->value11 = in.Word();
        e->value12 = in.Word();
        e->value13 = in.Word();
        if (fresh)
            PostEntry(PARTY_MSG_SEARCH_ADD, e, 0);
        else
            PostEntry(PARTY_MSG_SEARCH_CHANGE, e, 0);
        return 1;
    }
    case 477: {
        const uint32_t own = in.Word();
        s->ownSearchId = own;
        // The bits describe asks to and from the former own entry and mean nothing for the new
        // one.
        s->outgoing.clear();
        s->incoming.clear();
        IPartyPostWords(PARTY_MSG_SEARCH_OWN, {own});
        return 1;
    }
    case 478: {
        const uint32_t entryId = in.Word();
        if (entryId >= s->entries.size())
            return IPartyDrop(id, "search id past the entry table");
        // Done before the slot is checked, so that bits on an empty slot go too and a later entry
        // with this id does not inherit them.
        if (TestBit(s->outgoing, entryId) || TestBit(s->incoming, entryId)) {
            PartySearchSetBit(&s->outgoing, entryId, false);
            PartySearchSetBit(&s->incoming, entryId, false);
            IPartyPostWords(PARTY_MSG_SEARCH_CLEARED, {entryId});
        }
        if (!s->entries[entryId])
            return IPartyDrop(id, "no search entry with that id");
        s->entries[entryId].reset();
        IPartyPostWords(PARTY_MSG_SEARCH_REMOVE, {entryId});
        return 1;
    }
    case 479:
    case 480: {
        const uint32_t entryId = in.Word();
        const uint32_t x = in.Word();
        const uint32_t y = in.Word();
        if (entryId >= s->entries.size())
            return IPartyDrop(id, "search id past the entry table");
        PartySearchEntry* e = s->entries[entryId].get();
        if (!e)
            return IPartyDrop(id, "no search entry with that id");
        if (id == 479) {
            e->value4 = x;
            e->value5 = y;
            PostEntry(PARTY_MSG_SEARCH_CHANGE, e, 1);
            return 1;
        }
        // Bit 4 stands for a new category and bit 2 for a new value7, so both together give 6. The
        // comparisons must come before the assignments, and a message that changes neither posts
        // nothing.
        uint32_t bits = 0;
        if (e->category != x)
            bits |= 4;
        if (e->value7 != y)
            bits |= 2;
        e->category = x;
        e->value7 = y;
        if (bits)
            PostEntry(PARTY_MSG_SEARCH_CHANGE, e, bits);
        return 1;
    }
    default:
        return IPartyDrop(id, "not a search message");
    }
}
