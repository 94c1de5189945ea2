// Message channels: the send and receive tables of one protocol (0 game,
// 3 auth), indexed by message id.
//
// Modules register their rows at start-up, before any connection exists; a
// connection (net/msg/msgconn.h) holds a reference to its protocol's channel
// for its life and looks rows up by plain indexing. Registration,
// unregistration, acquisition and release are serialised by one lock and may
// run on any thread; the tables are read without it once complete.
//
// Every failure here is a fatal assertion: a row without words, a receive row
// without a handler, two rows for one id, a description that breaks a rule
// or is larger than MSG_MAX_BUFFER_SIZE, registration while a connection
// holds the channel, a send of an id without a row.
#pragma once

#include <cstdint>

#include "net/msg/msgdesc.h"

// Handles one received message. message is the unpacked layout (valid only
// during the call), param the value given to MsgConnReceive. 0 breaks the
// connection.
using MsgDispatch = int (*)(const void* message, void* param);

struct MsgSendRow {
    const uint32_t* cmds;  // the description
    unsigned count;        // its words, id included; 0 = empty row
};

struct MsgRecvRow {
    const uint32_t* cmds;
    unsigned count;
    MsgDispatch dispatch;
};

class CMsgChannel;

// Finds or creates the channel of (protocolId, owner) and enters both tables
// (either count may be 0); rows may come in any order, each lands at its id.
// Descriptions must stay valid while the channel lives. Sent fields may
// declare up to 512 bytes and received ones up to 4096 (4096 both ways when
// owner is set or bit 7 of protocolId is set; 512 for receive rows when owner
// is set and bit 7 clear).
void MsgChannelRegister(uint32_t protocolId, const void* owner, const MsgSendRow* sendRows,
                        unsigned sendCount, const MsgRecvRow* recvRows, unsigned recvCount);

// Removes the channel; connections holding it go on using it, new ones for
// the protocol can no longer be created.
void MsgChannelUnregister(uint32_t protocolId, const void* owner);

// The channel with one more reference and its largest unpacked receive size,
// or null (and 0).
CMsgChannel* MsgChannelAcquire(uint32_t protocolId, const void* owner, unsigned* largestRecvBytes);

// Drops one reference; the last one frees the channel.
void MsgChannelRelease(CMsgChannel* channel);

// The send row of id; an id without a row is fatal.
const MsgSendRow* MsgChannelGetSendMsg(const CMsgChannel* channel, unsigned id);

// The receive row of id, or null when there is none.
const MsgRecvRow* MsgChannelGetRecvMsg(const CMsgChannel* channel, unsigned id);

// At process exit: releases every channel still registered.
void MsgChannelDestroyAll();
