/*
 * Keeps a process-wide list of message tables, found by protocol id and owner. Registering copies
 * rows into a channel's tables, each at the index of its message id, and works out the largest
 * unpacked receive size, from which a connection sizes its buffer. The list holds one reference to
 * a channel and each acquirer another, so an unregistered channel lives on until its last holder
 * releases it. Lookups take no lock, which works because the tables may change only while nobody
 * but the list holds the channel.
 */
#include "net/msg/msgchannel.h"

#include <atomic>

#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "net/msg/msgdesc.h"

// m_next and the reference count are changed under the channel lock once that exists. Both tables
// are sparse: an index without a message has a row whose count is 0.
class CMsgChannel : public CHandleObject {
public:
    CMsgChannel* m_next = nullptr;  // link in s_channels
    uint32_t protocolId = 0;
    const void* owner = nullptr;
    unsigned largestRecvBytes = 0;
    TArray<MsgSendRow> m_sendMsgs;
    TArray<MsgRecvRow> m_recvMsgs;
};

namespace {

// The channel list; it holds one reference to each channel.
CMsgChannel* s_channels;

// Built during static initialisation; registration may run before it is
// ready, from other modules' initialisers, and then goes unlocked.
struct ChannelLock {
    ChannelLock() {
        CritSectInit(&section);
        // Set last, so nobody enters the section before it is initialised. Until the constructor
        // runs, static zeroing makes the flag read false.
        ready.store(true);
    }
    CCritSect section;
    std::atomic<bool> ready{false};
} s_channelLock;

class ChannelLockScope {
public:
    // m_locked keeps the decision made on entry: ready may turn true during the scope, and the
    // destructor must leave only a section that was entered.
    explicit ChannelLockScope(bool always) : m_locked(always || s_channelLock.ready.load()) {
        if (m_locked)
            CritSectEnter(&s_channelLock.section);
    }
    ~ChannelLockScope() {
        if (m_locked)
            CritSectLeave(&s_channelLock.section);
    }

private:
    bool m_locked;
};

CMsgChannel* ChannelFind(uint32_t protocolId, const void* owner) {
    for (CMsgChannel* channel = s_channels; channel; channel = channel->m_next)
        if (channel->protocolId == protocolId && channel->owner == owner)
            return channel;
    return nullptr;
}

template <typename Row>
unsigned EnterRows(TArray<Row>* table, const Row* rows, unsigned rowCount, unsigned maxFieldBytes) {
    unsigned largest = 0;
    unsigned n = 0;
    // The first pass finds the largest id, so the table grows at most once: ids 200 and 3 need 201
    // rows.
    for (unsigned i = 0; i < rowCount; ++i) {
        ASSERT_TEXT(rows[i].count, "msgs[i].count");
        const unsigned id = rows[i].cmds[0];
        if (id + 1 > n)
            n = id + 1;
    }
    if (table->Count() < n) {
        const unsigned old = table->Count();
        table->SetCount(n, n);
        // New rows are written as empty, since the lookups tell a missing message by count 0. Rows
        // of earlier registrations stay.
        for (unsigned i = old; i < n; ++i)
            (*table)[i] = Row{};
    }
    const unsigned m_count = table->Count();
    for (unsigned i = 0; i < rowCount; ++i) {
        const Row* src = &rows[i];
        const unsigned index = src->cmds[0];
        ASSERT(index < m_count);
        Row* dst = &(*table)[index];
        // A second description for an id would replace the first unnoticed, so it is fatal.
        ASSERT(!dst->count);
        *dst = *src;
        // Also checks the description's rules and the size limit of a single field; the assertion
        // after it limits the whole message.
        const unsigned bytes = MsgDescGetBytes(src->cmds, src->count, maxFieldBytes);
        ASSERT(bytes <= MSG_MAX_BUFFER_SIZE);
        if (bytes > largest)
            largest = bytes;
    }
    return largest;
}

}  // namespace

void MsgChannelRegister(uint32_t protocolId, const void* owner, const MsgSendRow* sendRows,
                        unsigned sendCount, const MsgRecvRow* recvRows, unsigned recvCount) {
    ChannelLockScope lock(false);
    CMsgChannel* channel = ChannelFind(protocolId, owner);
    if (!channel) {
        channel = new CMsgChannel;
        channel->protocolId = protocolId;
        channel->owner = owner;
        channel->IncRef();
        // Walking the link pointers lets an empty list and a filled one be appended to in the same
        // way.
        CMsgChannel** tail = &s_channels;
        while (*tail)
            tail = &(*tail)->m_next;
        *tail = channel;
    }
    // Only the list may hold the channel here. Connections keep pointers to rows and read the
    // tables without the lock, and growing a table could move its rows.
    ASSERT_TEXT(channel->RefCount() == 1, "channel->GetRefCount() == 1");

    const bool wide = owner || (protocolId & 0x80);
    if (sendCount) {
        ASSERT(sendRows);
        EnterRows(&channel->m_sendMsgs, sendRows, sendCount, wide ? 4096u : 512u);
    }
    if (recvCount) {
        ASSERT(recvRows);
        // Checked here because EnterRows serves both row types and knows nothing of handlers.
        for (unsigned i = 0; i < recvCount; ++i) {
            const MsgRecvRow* src = &recvRows[i];
            ASSERT(src->dispatch);
        }
        const unsigned recvMax = (owner && !(protocolId & 0x80)) ? 512u : 4096u;
        const unsigned largest = EnterRows(&channel->m_recvMsgs, recvRows, recvCount, recvMax);
        if (largest > channel->largestRecvBytes)
            channel->largestRecvBytes = largest;
    }
}

void MsgChannelUnregister(uint32_t protocolId, const void* owner) {
    CMsgChannel* channel = nullptr;
    {
        ChannelLockScope lock(false);
        // link points at the pointer that leads to the channel, so the head needs no case of its
        // own. A channel that isn't found is no error.
        for (CMsgChannel** link = &s_channels; *link; link = &(*link)->m_next) {
            if ((*link)->protocolId == protocolId && (*link)->owner == owner) {
                channel = *link;
                *link = channel->m_next;
                channel->m_next = nullptr;
                break;
            }
        }
        if (channel)
            channel->DecRef();
    }
}

CMsgChannel* MsgChannelAcquire(uint32_t protocolId, const void* owner, unsigned* largestRecvBytes) {
    ASSERT(largestRecvBytes);
    ChannelLockScope lock(true);
    CMsgChannel* channel = ChannelFind(protocolId, owner);
    if (!channel) {
        *largestRecvBytes = 0;
        return nullptr;
    }
    // Taken under the same lock as the search, so an unregistration on another thread can't free
    // the channel in between.
    channel->IncRef();
    *largestRecvBytes = channel->largestRecvBytes;
    return channel;
}

void MsgChannelRelease(CMsgChannel* channel) {
    ASSERT(channel);
    ChannelLockScope lock(true);
    channel->DecRef();
}

const MsgSendRow* MsgChannelGetSendMsg(const CMsgChannel* channel, unsigned messageId) {
    ASSERT(channel);
    ASSERT(messageId < channel->m_sendMsgs.Count());
    const MsgSendRow* sendMsg = &channel->m_sendMsgs[messageId];
    // The id comes from our own code, so a missing row is a programming error.
    ASSERT(sendMsg->count);
    return sendMsg;
}

const MsgRecvRow* MsgChannelGetRecvMsg(const CMsgChannel* channel, unsigned messageId) {
    ASSERT(channel);
    // Here the id comes from the peer, so an unknown one is reported to the caller and not
    // asserted.
    if (messageId >= channel->m_recvMsgs.Count())
        return nullptr;
    const MsgRecvRow* row = &channel->m_recvMsgs[messageId];
    return row->count ? row : nullptr;
}

void MsgChannelDestroyAll() {
    ChannelLockScope lock(false);
    // Only the list's references are dropped; a channel that a connection still holds stays until
    // its release.
    while (CMsgChannel* channel = s_channels) {
        s_channels = channel->m_next;
        channel->m_next = nullptr;
        channel->DecRef();
    }
}
