/*
 * Turns queued connection events into calls on per-protocol procedures, with s_links as the state
 * its functions share. GcSrvEventProc checks a record's length and code, finds or makes its link,
 * and lets the procedure's return value decide whether the socket stays connected. A connect
 * record makes a link; a close only posts a release record, and that release frees the link.
 * GcSrvDisconnectAll and GcSrvDestroyAll work on the same array from outside the event path.
 */
#include "game/net/cli/gcsrv.h"

#include <cstring>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "engine/event/event.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcconn.h"
#include "game/net/cli/gcsrv_int.h"

namespace {

// One connected socket.
struct ServerLink {
    // Matches the tag of the later close, release and data events.
    uint32_t connectionId;
    ExeSocket* socket;  // null in playback
    bool holdsReference;
    bool closedHere;  // GcSrvDisconnectAll closed it: not a loss to report
    void* object;  // the protocol's, owned by its procedure
    GcConnProc proc;
};

// A handful of links at most: a plain array.
TArray<ServerLink*> s_links;

GcConnProc ProcOf(uint32_t protocol) {
    switch (protocol) {
    case GC_PROTOCOL_GAME:
        return GcGameConnProc;
    case GC_PROTOCOL_AUTH:
        return GcAuthConnProc;
    default:
        return nullptr;
    }
}

// Writes index only on a hit, so a caller may use it only after a non-null return.
ServerLink* FindLink(uint32_t connectionId, unsigned* index) {
    for (unsigned i = 0; i < s_links.Count(); ++i) {
        if (s_links[i]->connectionId == connectionId) {
            *index = i;
            return s_links[i];
        }
    }
    return nullptr;
}

void FreeLink(unsigned index) {
    ServerLink* link = s_links[index];
    // The procedure runs first, while the link and its connection reference still exist; it frees
    // its object through the pointer passed here.
    link->proc(GC_PROC_DESTROY, link->socket, 0, nullptr, &link->object);
    if (link->holdsReference)
        GcConnRelease(link->connectionId);
    s_links.DeleteOrdered(index);
    MemFree(link);
}

void Connected(const GcConnectRecord& record) {
    const GcConnProc proc = ProcOf(record.protocol);
    if (!proc) {
        LogMsgA(LOG_WARNING, "GcSrv: connect record of unknown protocol %u ignored",
                record.protocol);
        return;
    }
    unsigned index;
    if (FindLink(record.connectionId, &index)) {
        LogMsgA(LOG_WARNING, "GcSrv: second connect record of connection %u ignored",
                record.connectionId);
        return;
    }
    // Zeroed memory leaves object null, and in playback leaves socket null and holdsReference
    // false, so FreeLink gives back no reference that was never taken.
    ServerLink* link = new (MEM_ALLOC(sizeof(ServerLink), MEM_FLAG_ZERO)) ServerLink();
    link->connectionId = record.connectionId;
    link->proc = proc;
    if (!EventIsPlayback()) {
        link->socket = GcConnGetSocket(record.connectionId);
        link->holdsReference = true;
    }
    // The link joins the array before its procedure runs. A refusal only disconnects the socket;
    // the link stays until its release record arrives.
    s_links.Add(link);
    if (!proc(GC_PROC_CONNECTED, link->socket, sizeof(record), &record, &link->object))
        GcConnDisconnectSocket(link->connectionId);
}

}  // namespace

void GcSrvEventProc(const EventHdr* hdr, const void* data) {
    const EventMessageHead* head = static_cast<const EventMessageHead*>(data);
    if (hdr->bytes < sizeof(*head))
        return;
    const uint8_t* payload = static_cast<const uint8_t*>(data) + sizeof(*head);
    // The smaller of the claimed and the real size counts: with a 12-byte head, a 20-byte event
    // that claims 100 payload bytes yields 8.
    const uint32_t bytes = head->bytes <= hdr->bytes - sizeof(*head)
                               ? head->bytes
                               : hdr->bytes - (uint32_t)sizeof(*head);
    const uint32_t code = head->code;
    // Other messages arrive here too; they leave before the consumed mark and run no transactions.
    if (code < GC_EVENT_CONNECT_FAILED || code > GC_EVENT_LOOKUP_DONE)
        return;
    unsigned index = 0;
    switch (code) {
    case GC_EVENT_CONNECT_FAILED: {
        uint32_t protocol = 0;
        // The comma operator fills protocol before ProcOf reads it; fewer than 4 bytes count as an
        // unknown protocol.
        const GcConnProc proc = bytes >= 4 ? (memcpy(&protocol, payload, 4), ProcOf(protocol))
                                           : nullptr;
        if (proc)
            proc(GC_PROC_CONNECT_FAILED, nullptr, 0, nullptr, nullptr);
        else
            LogMsgA(LOG_WARNING, "GcSrv: connect failure of unknown protocol ignored");
        break;
    }
    case GC_EVENT_CONNECTED: {
        if (bytes != sizeof(GcConnectRecord)) {
            LogMsgA(LOG_WARNING, "GcSrv: connect record of %u bytes ignored", bytes);
            break;
        }
        GcConnectRecord record;
        memcpy(&record, payload, sizeof(record));
        Connected(record);
        break;
    }
    case GC_EVENT_CLOSED:
    case GC_EVENT_RELEASE:
    case GC_EVENT_DATA: {
        ServerLink* link = FindLink(head->tag, &index);
        if (!link) {
            LogMsgA(LOG_WARNING, "GcSrv: event %u for connection %u without a link ignored",
                    code, head->tag);
            break;
        }
        if (code == GC_EVENT_CLOSED) {
            if (!link->closedHere)
                link->proc(GC_PROC_CLOSED, link->socket, 0, nullptr, &link->object);
            // The destroy follows every record of this socket already queued.
            EventPostMessage(EventContextGet(), head->tag, GC_EVENT_RELEASE, nullptr, 0);
        } else if (code == GC_EVENT_RELEASE) {
            // link dangles after this call, so nothing further down may use it.
            FreeLink(index);
        } else if (!link->proc(GC_PROC_DATA, link->socket, bytes, payload, &link->object)) {
            GcConnDisconnectSocket(link->connectionId);
        }
        break;
    }
    default:  // the lookup finished: the transactions see it below
        break;
    }
    // Ignored records in the code range are consumed as well, and the transactions still run after
    // them.
    if (hdr->consumed)
        *hdr->consumed = 1;
    GcApiRunTransactions();
}

void GcSrvInit() {
    EventRegisterHandler(EVENT_MESSAGE, GcSrvEventProc, 1);
}

void GcSrvShutdown() {
    EventUnregisterHandler(EVENT_MESSAGE, GcSrvEventProc);
}

void GcSrvDisconnectAll() {
    for (unsigned i = 0; i < s_links.Count(); ++i) {
        // Set before the disconnect, so the flag is in place when the close event is handled. The
        // links stay in the array until then.
        s_links[i]->closedHere = true;
        GcConnDisconnectSocket(s_links[i]->connectionId);
    }
}

void GcSrvDestroyAll() {
    // Taken from the end, so no remaining link has to move.
    while (s_links.Count())
        FreeLink(s_links.Count() - 1);
}

unsigned GcSrvGetLinkCount() {
    return s_links.Count();
}
