// The per-player connection table of a property context (slot
// PROP_SLOT_MSG_PROPERTIES): connections indexed by player id, for a program
// that serves several players from one context. The client plays one player
// and never fills it, but a connection destroyed with a non-zero player id
// must be the table's entry for that id, and leaves it.
//
// The slot is made and freed with every property context (a static
// initializer registers its creator and destroyer); the default context of a
// thread without one has no table. Runs on the context's thread.
#pragma once

struct MsgConn;

// Clears the entry of playerId, which must hold mc (fatal "prop" when the
// current context has no table, "prop->msgConns[playerId] == msgConn" when
// the entry holds another connection or the id is beyond the table).
void MsgPropRemoveConn(MsgConn* mc, unsigned playerId);
