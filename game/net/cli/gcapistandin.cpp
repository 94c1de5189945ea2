// The client connection API before it exists: it connects to nothing and
// starts at once (these calls are logged, "Stand-in: ..."); one transaction
// can wait for its reply (GcApiStandinWait, for the play request and the
// tests), a reply completes it, and the send queue is made on first use and
// flushed when due after every server event. Nothing else runs.
#include "game/net/cli/gcapi.h"

#include "base/rtl/log.h"
#include "game/net/cli/gcapistandin.h"
#include "net/msg/msgconn.h"

namespace {

constexpr uint32_t SEND_QUEUE_MS = 16;

uint32_t s_waiting;
GcApiStandinResult s_result;
MsgQueue* s_sendQueue;

}  // namespace

bool GcApiInit(uint32_t port) {
    LogMsgA(LOG_VERBOSE, "Stand-in: GcApiInit(%u)", port);
    return true;
}

void GcApiShutdown() {
    LogMsgA(LOG_VERBOSE, "Stand-in: GcApiShutdown()");
}

void GcApiRunTransactions() {
    ++s_result.runs;
    if (s_sendQueue && MsgQueueGetFlushDelay(s_sendQueue) <= 0.0f)
        MsgQueueFlush(s_sendQueue);
}

bool GcApiCompleteTransaction(uint32_t transId, uint32_t error) {
    if (!transId || transId != s_waiting)
        return false;
    s_waiting = 0;
    s_result.transId = transId;
    s_result.error = error;
    ++s_result.completed;
    return true;
}

MsgQueue* GcApiGetSendQueue() {
    if (!s_sendQueue)
        s_sendQueue = MsgQueueCreate(SEND_QUEUE_MS);
    return s_sendQueue;
}

void GcApiStandinWait(uint32_t transId) {
    s_waiting = transId;
}

GcApiStandinResult GcApiStandinTakeResult() {
    const GcApiStandinResult result = s_result;
    s_result = GcApiStandinResult();
    return result;
}
