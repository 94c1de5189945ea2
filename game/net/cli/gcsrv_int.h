// Internal to the server connections and the router.
#pragma once

#include <cstdint>

#include "game/net/cli/gcsrv.h"

// The connection procedures of the two protocols.
bool GcAuthConnProc(uint32_t code, ExeSocket* socket, uint32_t bytes, const void* data,
                    void** object);
bool GcGameConnProc(uint32_t code, ExeSocket* socket, uint32_t bytes, const void* data,
                    void** object);

// The event-35 handler.
struct EventHdr;
void GcSrvEventProc(const EventHdr* hdr, const void* data);

// Disconnects the socket of one connection (the close follows as code 6).
void GcConnDisconnectSocket(uint32_t connectionId);

// Forgets the server addresses, the override and the source (tests; no
// connection record may be left).
void IGcConnReset();
