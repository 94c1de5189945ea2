// The skill-list context: a table of remembered group states and a bit
// array of ranked attributes for each of the 39 users.
#include "game/ui/game/controls/gmctlsklistcontext.h"

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/char/charattrib.h"
#include "game/char/charcli.h"
#include "game/char/charhero.h"
#include "game/const/constskill.h"
#include "game/mission/missioncli.h"

namespace {

// The key of a remembered state: three words hashed as their 12 bytes.
struct SkillListStateKey {
    uint32_t m_prefType = 0;
    uint32_t m_sortMethod = 0;
    uint32_t m_groupKey = 0;

    // The hash and operator== must cover the same fields: if equal keys hashed differently, a
    // remembered state could not be found again.
    uint32_t GetHash() const {
        const uint32_t words[3] = {m_prefType, m_sortMethod, m_groupKey};
        return HashCompute12(words);
    }
    bool operator==(const SkillListStateKey& other) const {
        return m_prefType == other.m_prefType && m_sortMethod == other.m_sortMethod &&
               m_groupKey == other.m_groupKey;
    }
};

struct SkillListStateNode : SkillListStateKey {
    // The table is set up with the offset of this link, so the link lives inside the node and the
    // record that owns the table must delete the nodes itself.
    THashLink<SkillListStateNode> m_hashLink;
    uint32_t expanded = 0;
};

struct SkillListUserRecord {
    THash<SkillListStateNode, SkillListStateKey> table;
    TArray<uint32_t> attributeBits;  // one bit per attribute with a rank

    SkillListUserRecord() { table.Init(HASH_LINK_OFFSET(SkillListStateNode, m_hashLink), 8); }
    ~SkillListUserRecord() { Clear(); }

    void Clear() {
        // Each pass takes the current head again, because the previous one is gone. Unlinking
        // comes before delete since the link is part of the node's own memory.
        while (SkillListStateNode* node = table.Head()) {
            table.Unlink(node);
            delete node;
        }
        // With no words left GetBit reads 0 for every attribute, so a later refresh sees each
        // ranked attribute as a change and opens its group again.
        attributeBits.Truncate(0);
    }
    // A word beyond the array reads as 0, so a short array is valid. Attribute 40, for example, is
    // bit 8 of word 1 and reads 0 while only word 0 exists.
    bool GetBit(uint32_t attribute) const {
        const uint32_t word = attribute / 32;
        return word < attributeBits.Count() && (attributeBits[word] >> (attribute % 32)) & 1;
    }
    void SetBit(uint32_t attribute, bool on) {
        const uint32_t word = attribute / 32;
        if (on) {
            // Zero words fill the gap up to the wanted one: attribute 40 on an empty array adds
            // words 0 and 1 before the bit is set.
            while (attributeBits.Count() <= word)
                attributeBits.Add(0);
            attributeBits[word] |= 1u << (attribute % 32);
            return;
        }
        // A bit past the end is already 0, so clearing it must not grow the array.
        if (word >= attributeBits.Count())
            return;
        attributeBits[word] &= ~(1u << (attribute % 32));
        // Trailing zero words are dropped to keep the array as short as its highest set bit needs.
        // With bits 7 and 40 set there are two words; clearing 40 empties word 1 and leaves one.
        unsigned count = attributeBits.Count();
        while (count && !attributeBits[count - 1])
            --count;
        attributeBits.Truncate(count);
    }
};

// The process-wide instance, made before the game starts.
class SkillListContextInstance {
public:
    SkillListContextInstance() {
        users.SetChunkSize(4);
        // All 39 records exist from the start and stay until the destructor, so a checked user
        // index can be used on the array without a null test.
        for (uint32_t i = 0; i < SkillListContext::SKILL_LIST_USERS; ++i)
            users.Add(new SkillListUserRecord);
    }
    ~SkillListContextInstance() {
        for (unsigned i = 0; i < users.Count(); ++i)
            delete users[i];
    }
    // The array holds owning raw pointers, so a copied instance would delete the same records
    // twice.
    SkillListContextInstance(const SkillListContextInstance&) = delete;
    SkillListContextInstance& operator=(const SkillListContextInstance&) = delete;

    TArray<SkillListUserRecord*> users;
};

SkillListContextInstance s_skillListContext;

// The state of a group without a node. Deck with sort 0 and key 7 gives 0, while key 51, or key 5
// under sort 1, gives 1.
uint32_t SkillListContextDefault(uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
    return prefType == GM_CTL_SKILL_LIST_PREF_TYPE_DECK && sortMethod == SKILL_LIST_SORT_ATTRIBUTE &&
                   SkillListIsAttributeGroupKey(groupKey)
               ? 0
               : 1;
}

// Pref type 5 fails the first check too. SkillListContextGetExpanded answers it before coming
// here, but a toggle with it is fatal.
void SkillListContextCheckKey(uint32_t prefType, uint32_t sortMethod) {
    ASSERT_TEXT(prefType < GM_CTL_SKILL_LIST_PREF_TYPES, "m_prefType < GM_CTL_SKILL_LIST_PREF_TYPES");
    ASSERT_TEXT(sortMethod < SKILL_LIST_SORT_METHODS, "m_sortMethod < SKILL_LIST_SORT_METHODS");
}

// An agent that is no user yields index 39, one past the last record, so the assertion has to come
// before the array access.
SkillListUserRecord* SkillListContextUserOf(uint32_t agent) {
    const uint32_t user = SkillListContextUserIndex(agent);
    ASSERT_TEXT(user < SkillListContext::SKILL_LIST_USERS, "skillListUser < SkillListContext::SKILL_LIST_USERS");
    return s_skillListContext.users[user];
}

void SkillListContextBroadcast(uint32_t agent, const SkillListStateNode& node) {
    // The message is a local variable, so a listener has to copy what it wants to keep.
    SkillListGroupExpandedMsg msg = {agent, node.m_prefType, node.m_sortMethod, node.m_groupKey, node.expanded};
    FrameBroadcastMessage(UI_MSG_SKILL_LIST_GROUP_EXPANDED, &msg, nullptr);
}

SkillListStateNode* SkillListContextFindOrAdd(SkillListUserRecord* user, uint32_t prefType, uint32_t sortMethod,
                                              uint32_t groupKey) {
    SkillListStateKey key;
    key.m_prefType = prefType;
    key.m_sortMethod = sortMethod;
    key.m_groupKey = groupKey;
    if (SkillListStateNode* node = user->table.Find(key))
        return node;
    auto* node = new SkillListStateNode;
    node->m_prefType = prefType;
    node->m_sortMethod = sortMethod;
    node->m_groupKey = groupKey;
    // A new node starts at the default, so adding it alone changes no answer and needs no
    // broadcast; the callers change the state and announce it.
    node->expanded = SkillListContextDefault(prefType, sortMethod, groupKey);
    user->table.Add(node, key.GetHash());
    return node;
}

void SkillListContextSetExpanded(SkillListUserRecord* user, uint32_t prefType, uint32_t sortMethod,
                                 uint32_t groupKey, uint32_t expanded, uint32_t agent) {
    SkillListStateKey key;
    key.m_prefType = prefType;
    key.m_sortMethod = sortMethod;
    key.m_groupKey = groupKey;
    SkillListStateNode* node = user->table.Find(key);
    // Without a node the group already shows its default, so asking for that default adds nothing
    // and stays silent. This keeps a refresh at rank 0 from creating a node per attribute.
    if (!node && expanded == SkillListContextDefault(prefType, sortMethod, groupKey))
        return;
    if (!node)
        node = SkillListContextFindOrAdd(user, prefType, sortMethod, groupKey);
    // Only an existing node can stop here. One just added holds the default, which differs from
    // the wanted state, and goes on to the broadcast.
    if (node->expanded == expanded)
        return;
    node->expanded = expanded;
    SkillListContextBroadcast(agent, *node);
}

// Only the step between zero and non-zero counts. Going from rank 2 to 5 leaves the bit set and
// returns early, so a group the player closed by hand stays closed.
void SkillListContextUpdateAttribute(SkillListUserRecord* user, uint32_t attribute, uint32_t agent) {
    ASSERT_TEXT(agent, "currentAgentId");
    const AttribRecord* record = CharAttribGet(agent, attribute);
    // An attribute without a record counts as rank 0, which is how one that went away closes its
    // group.
    const bool ranked = record && record->baseValue != 0;
    if (user->GetBit(attribute) == ranked)
        return;
    // The bit is stored even if the group already stands as wanted after a hand toggle; otherwise
    // the next rank change would be compared with an outdated bit.
    user->SetBit(attribute, ranked);
    // The deck builder sorted by attribute: the attribute is its own group key.
    SkillListContextSetExpanded(user, GM_CTL_SKILL_LIST_PREF_TYPE_DECK, SKILL_LIST_SORT_ATTRIBUTE, attribute,
                                ranked ? 1 : 0, agent);
}

}  // namespace

bool SkillListIsAttributeGroupKey(uint32_t groupKey) {
    return groupKey <= SKILL_LIST_ATTRIBUTE_GROUP_KEY_LAST;
}

uint32_t SkillListContextUserIndex(uint32_t agent) {
    // Agent 0 is refused before the comparison below, since the controlled agent is itself 0 while
    // there is none and would match as user 0.
    if (!agent)
        return SkillListContext::SKILL_LIST_USERS;
    if (agent == CharCliAgentGetControlled())
        return 0;
    if (const HeroAgent* hero = CharCliHeroFind(agent)) {
        // Hero 5 becomes user 6 and hero 37 the last user, 38. Hero 38 would give 39, the value
        // for no user, and is refused.
        if (hero->hero + 1 < SkillListContext::SKILL_LIST_USERS)
            return hero->hero + 1;
    }
    return SkillListContext::SKILL_LIST_USERS;
}

uint32_t SkillListContextGetExpanded(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
    // This must precede the user lookup and the key check, both of which are fatal for these
    // arguments.
    if (!agent || prefType == GM_CTL_SKILL_LIST_PREF_TYPE_NONE)
        return 1;
    SkillListUserRecord* user = SkillListContextUserOf(agent);
    SkillListContextCheckKey(prefType, sortMethod);
    SkillListStateKey key;
    key.m_prefType = prefType;
    key.m_sortMethod = sortMethod;
    key.m_groupKey = groupKey;
    // Reading never adds a node; a group without one gets its computed default.
    if (const SkillListStateNode* node = user->table.Find(key))
        return node->expanded;
    return SkillListContextDefault(prefType, sortMethod, groupKey);
}

void SkillListContextToggleExpanded(uint32_t agent, uint32_t prefType, uint32_t sortMethod, uint32_t groupKey) {
    SkillListUserRecord* user = SkillListContextUserOf(agent);
    SkillListContextCheckKey(prefType, sortMethod);
    SkillListStateNode* node = SkillListContextFindOrAdd(user, prefType, sortMethod, groupKey);
    // The node stays even when it is back at its default. The attribute bits are not touched, so
    // the next change between zero and non-zero rank still decides over the hand's choice.
    node->expanded = node->expanded ? 0 : 1;
    SkillListContextBroadcast(agent, *node);
}

void SkillListContextRefreshAgent(uint32_t agent) {
    const uint32_t user = SkillListContextUserIndex(agent);
    ASSERT_TEXT(user != SkillListContext::SKILL_LIST_USERS, "SkillListContext::SKILL_LIST_USERS != skillListUser");
    // The test runs before the decrement, so the body sees CHAR_ATTRIBS - 1 down to 0 and the
    // unsigned counter ends the loop at 0.
    for (uint32_t attribute = CHAR_ATTRIBS; attribute-- > 0;)
        SkillListContextUpdateAttribute(s_skillListContext.users[user], attribute, agent);
}

void SkillListContextOnAttribute(uint32_t agent, uint32_t attribute) {
    const uint32_t user = SkillListContextUserIndex(agent);
    if (user == SkillListContext::SKILL_LIST_USERS)
        return;
    // Attributes out of range are dropped here, since SetBit would grow the array for whatever
    // number it gets. Agents that are no user have already left without a log line.
    if (attribute >= CHAR_ATTRIBS) {
        LogMsgA(LOG_WARNING, "SkillListContextOnAttribute: attribute %u of agent %u is no attribute", attribute,
                agent);
        return;
    }
    SkillListContextUpdateAttribute(s_skillListContext.users[user], attribute, agent);
}

void SkillListContextOnAgentRecord(const void* payload) {
    struct SkillListAgentRecordMsg {
        uint32_t party;
        const uint32_t* record;  // {agent, owner player id, ...}
    };
    const auto* msg = static_cast<const SkillListAgentRecordMsg*>(payload);
    if (!msg || !msg->record)
        return;
    const uint32_t agent = msg->record[0];
    // Heroes of other players are announced as well; only the own player's have a place in the
    // user table.
    if (msg->record[1] != MissionCliGetPlayerId())
        return;
    // The party may announce a hero before the character client has its
    // record: its attributes arrive with the record, and are taken then.
    if (SkillListContextUserIndex(agent) == SkillListContext::SKILL_LIST_USERS) {
        LogMsgA(LOG_VERBOSE, "SkillListContextOnAgentRecord: agent %u is not known as a hero yet", agent);
        return;
    }
    SkillListContextRefreshAgent(agent);
}

void SkillListContextRefreshAll() {
    if (const uint32_t controlled = CharCliAgentGetControlled())
        SkillListContextRefreshAgent(controlled);
    uint32_t cursor = 0;
    while (const HeroAgent* hero = CharCliHeroEnum(&cursor)) {
        // RefreshAgent is fatal for an agent without a user index, so a hero whose id is too high
        // for the table is skipped here.
        if (SkillListContextUserIndex(hero->agent) != SkillListContext::SKILL_LIST_USERS)
            SkillListContextRefreshAgent(hero->agent);
    }
}

void SkillListContextReset() {
    // The records themselves stay and nothing is broadcast, so a list that is already open hears
    // of the states again only through later changes.
    for (unsigned i = 0; i < s_skillListContext.users.Count(); ++i)
        s_skillListContext.users[i]->Clear();
}

uint32_t ISkillListContextNodeCount(uint32_t user) {
    ASSERT(user < SkillListContext::SKILL_LIST_USERS);
    uint32_t count = 0;
    for (const SkillListStateNode* node = s_skillListContext.users[user]->table.Head(); node;
         node = s_skillListContext.users[user]->table.Next(node))
        ++count;
    return count;
}
