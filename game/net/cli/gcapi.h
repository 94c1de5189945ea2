// The client connection API's calls that the client shell makes.
#pragma once

#include <cstdint>

// Replaces the auth server: a dotted IPv4 address with an optional port
// (default 6112). Before any connection exists.
void GcApiSetAuthServer(const wchar_t* address);
// Starts the network client with the file-server port in use; false when it
// cannot start.
bool GcApiInit(uint32_t port);
void GcApiShutdown();
