// Account unlocks: set A, the PvP item unlocks with their upgrade words and
// the pending batch, and the skill unlocks. Every id from the server is
// checked before it indexes a table.
#include <algorithm>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/account/accountcli_int.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"

namespace {

// Applies the server's unlock messages to the store in the account context and answers queries
// from it. IAccountOnUnlockMessage reads the packed fields, and the handlers change the store
// before they post a notice, so a receiver that reads the store finds the new state. PvP records
// stay sorted by unlock id and point by first and count into one shared word pool, beside a bit
// set of the unlocks held. A batch gathers in its own records, pool and bits, out of sight of
// lookups, until a commit swaps it in whole.
constexpr uint32_t MSG_SET_A_CLEARED = 0x100000A5;
constexpr uint32_t MSG_PVP_REMOVED = 0x100000A6;
constexpr uint32_t MSG_SKILL_CLEARED = 0x100000A7;
constexpr uint32_t MSG_SET_A_SET = 0x100000BC;
constexpr uint32_t MSG_SET_A_REPLACED = 0x100000BD;
constexpr uint32_t MSG_PVP_ADDED = 0x100000BE;
constexpr uint32_t MSG_SKILL_SET = 0x100000C1;
constexpr uint32_t MSG_SKILLS_REPLACED = 0x100000C2;
constexpr uint32_t MSG_COMMITTED = 0x100000FA;

// Upper limits for the word counts that list messages state; Words applies them before it
// allocates or copies.
constexpr uint32_t SET_A_WORDS = 8;
constexpr uint32_t UPGRADE_WORDS = 64;
constexpr uint32_t SKILL_WORDS = 128;
constexpr uint32_t FLAG_COMMITTED = 1;

// Copies the bytes because a field's address need not be aligned for a uint32_t. The value takes
// the host's byte order.
uint32_t AccountUnlockWord(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, sizeof(value));
    return value;
}

// Returns 1, the same result as an applied message, so a handler can log and leave in one
// statement.
int AccountUnlockDrop(uint32_t id, const char* rule, uint32_t value) {
    LogMsgA(LOG_DIAGNOSTIC, "Account protocol: message %u dropped: %s (%u)", id, rule, value);
    return 1;
}

// A word list field: its count (at most `limit`) and its words.
std::vector<uint32_t> Words(const uint8_t* at, uint32_t limit) {
    // The count comes from the message, so it is cut before it sizes the vector: with a limit of
    // 64, a stated count of 70 yields the first 64 words.
    uint32_t count = AccountUnlockWord(at);
    if (count > limit)
        count = limit;
    std::vector<uint32_t> words(count);
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    if (count)
        memcpy(words.data(), at + 4, count * sizeof(uint32_t));
    return words;
}

AccountUnlockStore& UnlockStore() {
    return IAccountCliGetContext()->unlocks;
}

// Needs records sorted by unlock. The result can be end or a neighbour, so callers compare the id:
// among 3 and 7, a search for 5 gives the position of 7, which is also where inserting 5 keeps the
// order.
std::vector<AccountUnlockRecord>::iterator Find(std::vector<AccountUnlockRecord>& records,
                                                uint32_t unlock) {
    return std::lower_bound(
        records.begin(), records.end(), unlock,
        [](const AccountUnlockRecord& r, uint32_t value) { return r.unlock < value; });
}

void BuildTexts(uint32_t unlock, uint32_t mode, uint32_t count, const uint32_t* words,
                const wchar_t** name, const wchar_t** desc) {
    if (IAccountGetHooks() && IAccountGetHooks()->getUnlockTexts)
        IAccountGetHooks()->getUnlockTexts(unlock, mode, count, words, name, desc);
    else
        ItemCliGetPvpUnlockName(unlock, mode, count, words, name, desc);
}

// Drops pool words no record references once they outnumber the live ones.
void CompactPool(AccountUnlockStore& s) {
    size_t live = 0;
    for (const AccountUnlockRecord& r : s.records)
        live += r.count;
    // With 10 live words, a pool of 20 stays and a pool of 21 is rebuilt. The subtraction relies
    // on records never sharing pool words, so live cannot exceed the pool's size.
    if (s.pool.size() - live <= live)
        return;
    std::vector<uint32_t> pool;
    pool.reserve(live);
    for (AccountUnlockRecord& r : s.records) {
        // The new offset is taken before the append, but first is overwritten only after the old
        // range has been copied.
        const uint32_t first = (uint32_t)pool.size();
        pool.insert(pool.end(), s.pool.begin() + r.first, s.pool.begin() + r.first + r.count);
        r.first = first;
    }
    s.pool.swap(pool);
}

int OnPvpAdded(uint32_t unlock, bool quiet, const std::vector<uint32_t>& words) {
    if (unlock >= ITEM_PVP_UNLOCK_COUNT)
        return AccountUnlockDrop(25, "unlock id out of range", unlock);
    AccountUnlockStore& s = UnlockStore();
    s.pvp.Set(unlock);
    const uint32_t count = (uint32_t)words.size();
    auto at = Find(s.records, unlock);
    if (at != s.records.end() && at->unlock == unlock) {
        if (at->count == count) {
            std::copy(words.begin(), words.end(), s.pool.begin() + at->first);
        } else {
            // The record moves to the end of the pool before compaction, so its old words already
            // count as dead. A lone record going from 3 words to 1 leaves a pool of 4 with 1 live;
            // 3 dead words outnumber it, and the pool shrinks to 1.
            at->count = count;
            at->first = (uint32_t)s.pool.size();
            s.pool.insert(s.pool.end(), words.begin(), words.end());
            CompactPool(s);
        }
    } else {
        // The pool's size is read before the words are appended, which makes it the index of the
        // first of them.
        s.records.insert(at, AccountUnlockRecord{unlock, (uint32_t)s.pool.size(), count});
        s.pool.insert(s.pool.end(), words.begin(), words.end());
    }
    if (quiet)
        return 1;
    // The insert above may have invalidated the iterator, and compaction may have changed first,
    // so the record is looked up again.
    at = Find(s.records, unlock);
    AccountUnlockPvpMsg msg = {unlock, nullptr, nullptr,
                               ConstItemPvpGetUnlock(unlock)->firstValue};
    BuildTexts(unlock, 1, at->count, at->count ? &s.pool[at->first] : nullptr, &msg.name,
               &msg.desc);
    IAccountPost(MSG_PVP_ADDED, &msg);
    return 1;
}

int OnPvpBatched(uint32_t unlock, const std::vector<uint32_t>& words) {
    if (unlock >= ITEM_PVP_UNLOCK_COUNT)
        return AccountUnlockDrop(26, "unlock id out of range", unlock);
    AccountUnlockStore& s = UnlockStore();
    // One record per unlock: a server that repeats unlocks without ever
    // committing the batch cannot grow it past the unlock table.
    if (s.batchPvp.Get(unlock))
        return AccountUnlockDrop(26, "unlock already in the pending batch", unlock);
    s.batchPvp.Set(unlock);
    // Records are appended in arrival order; the sort waits for the commit.
    s.batchRecords.push_back(
        AccountUnlockRecord{unlock, (uint32_t)s.batchPool.size(), (uint32_t)words.size()});
    s.batchPool.insert(s.batchPool.end(), words.begin(), words.end());
    return 1;
}

int OnCommit() {
    AccountUnlockStore& s = UnlockStore();
    // Records, pool and bits must swap together, since each first indexes the pool it came with.
    // The batch replaces the live unlocks instead of merging, so a commit with nothing pending
    // empties them.
    s.pool.swap(s.batchPool);
    s.records.swap(s.batchRecords);
    s.pvp.words.swap(s.batchPvp.words);
    // Lookups bisect: the batch arrives in the server's order.
    std::stable_sort(s.records.begin(), s.records.end(),
                     [](const AccountUnlockRecord& a, const AccountUnlockRecord& b) {
                         return a.unlock < b.unlock;
                     });
    // After the swaps the batch members hold the former live data, which this releases.
    IAccountUnlockResetBatch(&s);
    s.flags |= FLAG_COMMITTED;
    IAccountPost(MSG_COMMITTED, nullptr);
    return 1;
}

int OnPvpRemoved(uint32_t unlock) {
    if (unlock >= ITEM_PVP_UNLOCK_COUNT)
        return AccountUnlockDrop(17, "unlock id out of range", unlock);
    AccountUnlockStore& s = UnlockStore();
    // Removing an unlock that is not held changes nothing and posts nothing.
    if (!s.pvp.Get(unlock))
        return 1;
    s.pvp.Clear(unlock);
    // Only the record goes; its words stay in the pool until a later compaction. A missing record
    // is logged, yet the removal is still posted.
    auto at = Find(s.records, unlock);
    if (at != s.records.end() && at->unlock == unlock)
        s.records.erase(at);
    else
        AccountUnlockDrop(17, "no record for an unlocked id", unlock);
    uint32_t param = unlock;
    IAccountPost(MSG_PVP_REMOVED, &param);
    return 1;
}

}  // namespace

void IAccountUnlockResetBatch(AccountUnlockStore* store) {
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
    std::vector<uint32_t>().swap(store->batchPool);
    std::vector<AccountUnlockRecord>().swap(store->batchRecords);
    std::vector<uint32_t>().swap(store->batchPvp.words);
}

int IAccountOnUnlockMessage(uint32_t id, const uint8_t* fields) {
    AccountUnlockStore& s = UnlockStore();
    switch (id) {
    case 16: {
        uint32_t bit = AccountUnlockWord(fields);
        s.setA.Clear(bit);
        IAccountPost(MSG_SET_A_CLEARED, &bit);
        return 1;
    }
    case 23: {
        AccountUnlockSetMsg msg = {AccountUnlockWord(fields), {AccountUnlockWord(fields + 4), AccountUnlockWord(fields + 8),
                                                  AccountUnlockWord(fields + 12)}};
        s.setA.Set(msg.id);
        // A nonzero last word suppresses the notice, but the bit is set either way.
        if (!AccountUnlockWord(fields + 16))
            IAccountPost(MSG_SET_A_SET, &msg);
        return 1;
    }
    case 24:
        s.setA.words = Words(fields, SET_A_WORDS);
        IAccountPost(MSG_SET_A_REPLACED, nullptr);
        return 1;
    // The unlock is at byte 0, the quiet flag at 4, the word count at 8 and the words from 12.
    case 25: return OnPvpAdded(AccountUnlockWord(fields), AccountUnlockWord(fields + 4) != 0, Words(fields + 8, UPGRADE_WORDS));
    case 26: return OnPvpBatched(AccountUnlockWord(fields), Words(fields + 4, UPGRADE_WORDS));
    case 27: return OnCommit();
    case 17: return OnPvpRemoved(AccountUnlockWord(fields));
    case 18: {
        uint32_t skill = AccountUnlockWord(fields);
        s.skills.Clear(skill);
        IAccountPost(MSG_SKILL_CLEARED, &skill);
        return 1;
    }
    case 28: {
        AccountIdPairMsg msg = {AccountUnlockWord(fields), 0};
        s.skills.Set(msg.id);
        if (!AccountUnlockWord(fields + 4))
            IAccountPost(MSG_SKILL_SET, &msg);
        return 1;
    }
    case 29:
        s.skills.words = Words(fields, SKILL_WORDS);
        IAccountPost(MSG_SKILLS_REPLACED, nullptr);
        return 1;
    default: return AccountUnlockDrop(id, "not an account message", id);
    }
}

// An unlock that is held uses the upgrade words the server sent; any other uses those of the
// constant table. If the bit is set without a record, both outputs stay null.
void AccountCliUnlockGetTexts(uint32_t unlock, uint32_t mode, const wchar_t** name,
                              const wchar_t** desc) {
    ASSERT_TEXT(unlock < ITEM_PVP_UNLOCK_COUNT, "unlock < ITEM_PVP_UNLOCK_COUNT");
    ASSERT(name && desc);
    *name = nullptr;
    *desc = nullptr;
    AccountUnlockStore& s = UnlockStore();
    if (s.pvp.Get(unlock)) {
        auto at = Find(s.records, unlock);
        if (at == s.records.end() || at->unlock != unlock) {
            LogMsgA(LOG_WARNING, "Account unlocks: unlock %u is set without a record", unlock);
            return;
        }
        BuildTexts(unlock, mode, at->count, at->count ? &s.pool[at->first] : nullptr, name, desc);
        return;
    }
    const ItemPvpUnlockData* row = ConstItemPvpGetUnlock(unlock);
    BuildTexts(unlock, mode, row->upgradeCount, row->upgrades, name, desc);
}

// The count is in words, not unlocks. The pointer leads into the live vector, so it must not be
// kept across messages that change the set; a commit frees the old storage.
const uint32_t* AccountCliUnlockGetPvpItems(uint32_t* wordCount) {
    const AccountUnlockStore& s = UnlockStore();
    *wordCount = (uint32_t)s.pvp.words.size();
    return s.pvp.words.data();
}

const uint32_t* AccountCliUnlockGetSkills(uint32_t* wordCount) {
    const AccountUnlockStore& s = UnlockStore();
    *wordCount = (uint32_t)s.skills.words.size();
    return s.skills.words.data();
}

// Becomes true at the first commit; single adds, set A and skill messages do not affect it.
bool AccountCliUnlocksAreReady() {
    return (UnlockStore().flags & FLAG_COMMITTED) != 0;
}
