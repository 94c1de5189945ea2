// For tests: a table of receiving operations for the character protocol's
// server messages that renders every call as "Operation(arguments)" (integers
// in decimal, float arguments as their bits, a text quoted, a list as [values]
// after its count, a point with its plane as (x,y,plane), a record as
// {fields}), the form in which the test server (tools/peers/charproto.py)
// states what it expects.
#pragma once

#include <string>
#include <vector>

#include "game/char/charrecv.h"

// Installs the recorder (calls appended to *calls); null restores the
// client's own operations.
void CharRecvRecorderInstall(std::vector<std::string>* calls);
