// The file client's calls that the client shell makes.
#pragma once

#include <cstdint>

// The file-server port in use (also the auth connection's).
uint32_t FcGetClientPort();
