// The agent protocol's side of the game connection: the message tables of
// the server's agent messages 30 to 47 and of the client's stall reports 10
// and 11, whose handling belongs to the agents (engine/agent). Registered
// with the game protocol's own tables (GcGameRegister).
#pragma once

struct MsgSendRow;
struct MsgRecvRow;

// Enters the agent tables into the game protocol's channel and gives the
// agents the send function of their stall reports.
void GcAgentRegister();

// The tables as registered (2 send rows, 18 receive rows in id order).
void GcAgentGetRows(const MsgSendRow** sendRows, unsigned* sendCount, const MsgRecvRow** recvRows,
                    unsigned* recvCount);
