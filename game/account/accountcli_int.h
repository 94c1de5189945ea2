// The account client's context and the seams its tests swap. Only the
// account client's own files and tests include this.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/account/accountcli.h"
#include "net/msg/msgchannel.h"

// Promotion thresholds in seconds: bit i of a timer's announced mask.
constexpr unsigned ACCOUNT_PROMOTION_THRESHOLDS = 6;
extern const uint32_t ACCOUNT_PROMOTION_THRESHOLD[ACCOUNT_PROMOTION_THRESHOLDS];

struct AccountFeature {
    uint32_t feature;
    uint32_t total;
    uint32_t used;
};

struct AccountPromotion {
    uint32_t type;
    uint32_t duration;     // seconds
    int64_t endTime;       // TimeGetSeconds
    int64_t deadlineTime;  // TimeGetSeconds
    uint32_t announced;    // bit i: threshold i announced or passed
};

struct AccountUnlockRecord {
    uint32_t unlock;
    uint32_t first;  // index of its first word in the pool
    uint32_t count;
};

// A growable bit set.
struct AccountBits {
    std::vector<uint32_t> words;
    bool Get(uint32_t bit) const {
        return bit / 32 < words.size() && (words[bit / 32] >> (bit % 32) & 1);
    }
    void Set(uint32_t bit) {
        if (bit / 32 >= words.size())
            words.resize(bit / 32 + 1);
        words[bit / 32] |= 1u << (bit % 32);
    }
    void Clear(uint32_t bit) {
        if (bit / 32 < words.size())
            words[bit / 32] &= ~(1u << (bit % 32));
    }
};

struct AccountUnlockStore {
    AccountBits setA;
    std::vector<uint32_t> pool;
    std::vector<AccountUnlockRecord> records;  // sorted by unlock
    AccountBits pvp;
    std::vector<uint32_t> batchPool;
    std::vector<AccountUnlockRecord> batchRecords;  // arrival order
    AccountBits batchPvp;
    AccountBits skills;
    uint32_t flags = 0;  // bit 0: committed at least once
};

// Template and folder records of the store.
class AccountTemplateRecord {
public:
    virtual ~AccountTemplateRecord() = default;
    virtual uint32_t* Data() = 0;
    virtual unsigned DataBytes() const = 0;
    uint32_t id = 0;
    std::wstring name;
    uint32_t store = ACCOUNT_TEMPLATE_STORE_LOCAL;
    uint32_t type = 0;
};

struct AccountTemplateDir {
    uint32_t id = 0;
    std::wstring name;
    uint32_t type = 0;
};

// Ids from 1 upward; a released id is handed out again before a new one.
template <class T>
class CAccountIdMgr {
public:
    uint32_t New(T* object) {
        for (uint32_t i = 0; i < m_slots.size(); ++i) {
            if (!m_slots[i]) {
                m_slots[i] = object;
                return i + 1;
            }
        }
        m_slots.push_back(object);
        return (uint32_t)m_slots.size();
    }
    bool Validate(uint32_t id) const { return id && id <= m_slots.size() && m_slots[id - 1]; }
    T* Get(uint32_t id) const { return Validate(id) ? m_slots[id - 1] : nullptr; }
    void Free(uint32_t id) { m_slots[id - 1] = nullptr; }
    uint32_t Limit() const { return (uint32_t)m_slots.size(); }

private:
    std::vector<T*> m_slots;
};

struct AccountTemplateStore {
    uint32_t m_state[ACCOUNT_TEMPLATE_TYPES] = {};
    CAccountIdMgr<AccountTemplateDir> m_templateDirIdManager;
    std::unordered_map<std::wstring, std::unique_ptr<AccountTemplateDir>> dirs;
    CAccountIdMgr<AccountTemplateRecord> m_templateIdManager;
    std::unordered_map<std::wstring, std::unique_ptr<AccountTemplateRecord>> templates;
};

struct AccountCliContext {
    std::vector<AccountFeature> features;      // sorted by feature
    std::vector<AccountPromotion> promotions;  // the first is running
    AccountTemplateStore templates;
    AccountUnlockStore unlocks;
    ~AccountCliContext();
};

AccountCliContext* IAccountCliGetContext();
void* AccountCliContextCreate();
void AccountCliContextDestroy(void* state);

// Removes every template and folder record (each template removal
// broadcasts 0x10000003).
void IAccountTemplateStoreClear(AccountTemplateStore* store);
// Discards the pending unlock batch.
void IAccountUnlockResetBatch(AccountUnlockStore* store);

// Message handlers of the unlock store, by message id.
int IAccountOnUnlockMessage(uint32_t id, const uint8_t* fields);

// Broadcasts a UI message (FrameBroadcastMessage unless a hook takes it).
void IAccountPost(uint32_t msgId, void* param);
// The clock and the user data folder (hooks or the real calls).
int64_t IAccountNow();
void IAccountUserDataPath(wchar_t* path, unsigned chars);

// The account channel's receive rows (15..29 as indexes 0..14).
constexpr unsigned ACCOUNT_RECV_ROWS = 15;
constexpr uint32_t ACCOUNT_RECV_FIRST = 15;
const MsgRecvRow* IAccountGetRecvRows(unsigned* count);
// Registers those rows on the game protocol (done once at start-up).
void IAccountRegister();

// Seams for tests: every slot may be null (the real call then).
struct AccountCliTestHooks {
    void (*broadcast)(uint32_t msgId, void* param);
    int64_t (*getSeconds)();
    void (*getUserDataPath)(wchar_t* path, unsigned chars);
    // The item client's unlock text builder.
    void (*getUnlockTexts)(uint32_t unlock, uint32_t mode, uint32_t count, const uint32_t* words,
                           const wchar_t** name, const wchar_t** desc);
};
void AccountCliSetTestHooks(const AccountCliTestHooks* hooks);
const AccountCliTestHooks* IAccountGetHooks();
