// Attributes of the agents the server reports: ranks, available and total
// points, the attributes the professions list, and the raises and lowers
// the client predicts until the server acknowledges them. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "game/const/constskill.h"

// UI broadcasts of the attribute state.
enum : uint32_t {
    CHAR_MSG_ATTRIB_HIDDEN = 0x1000002D,       // {agent, attribute id}
    CHAR_MSG_ATTRIB_POINTS_AVAIL = 0x1000002E, // {agent, points available}
    CHAR_MSG_ATTRIB_POINTS_TOTAL = 0x1000002F, // {agent, points total}
    CHAR_MSG_ATTRIB_RECORD = 0x10000030,       // CharAttribRecordMsg
};

struct AttribRecord {
    uint32_t attrib;
    int32_t baseValue;  // the bought rank, never below 0
    int32_t value;      // the rank as the server reports it
    uint32_t rankCost;  // points the last rank cost, 0 at rank 0
    int32_t nextCost;   // points of the next rank; -1 when it cannot be raised
};

struct AttribMod {
    uint32_t sequence;
    uint32_t attrib;
    int32_t rankDelta;    // +1 raise, -1 lower (cut when it would go below 0)
    int32_t pointsDelta;  // minus the cost of a raise, plus the rank cost of a lower
};

struct AttribState {
    uint32_t agent = 0;
    AttribRecord attrib[CHAR_ATTRIBS] = {};
    TArray<AttribMod> pending;        // oldest first
    TArray<uint32_t> freeSequences;   // reused last in, first out
    uint32_t nextSequence = 0;
    TArray<uint32_t> shown;           // sorted attribute ids
    int32_t attribPointsAvail = 0;    // never below 0
    int32_t pointsTotal = 0;
};

struct CharAttribRecordMsg {
    uint32_t agent;
    const AttribRecord* record;
};

// The player's raises and lowers: predicted at once, sent (messages 13, 12)
// and kept pending until acknowledged. Ignored when it cannot be afforded,
// would go below rank 0, or the agent has no state.
void CharAttribRaise(uint32_t agent, uint32_t attrib);
void CharAttribLower(uint32_t agent, uint32_t attrib);
// Sends message 14 with the two lists; no prediction.
void CharAttribSetAll(uint32_t agent, uint32_t count, const uint32_t* attribs,
                      const uint32_t* ranks);

// The next shown attribute's record (cursor from 0), null at the end.
const AttribRecord* CharAttribEnum(uint32_t agent, unsigned* cursor);
// Null without a state or for an id of CHAR_ATTRIBS or more.
const AttribRecord* CharAttribGet(uint32_t agent, uint32_t attrib);
int32_t CharAttribGetPointsAvail(uint32_t agent);
int32_t CharAttribGetPointsTotal(uint32_t agent);
// The state itself, for readers that need the pending changes (null: none).
const AttribState* CharAttribGetState(uint32_t agent);

// Server messages 54-59, 182 and 247. What contradicts the state (a second
// create, an acknowledgement out of order, an unknown agent, an attribute id
// of CHAR_ATTRIBS or more) is logged and dropped.
void CharAttribOnAck(uint32_t agent, uint32_t sequence);                        // 54
void CharAttribOnCreate(uint32_t agent, uint32_t pointsAvail, uint32_t pointsTotal);  // 55
void CharAttribOnPointsAvail(uint32_t agent, uint32_t points);                  // 56
void CharAttribOnPointsTotal(uint32_t agent, uint32_t total);                   // 57
void CharAttribOnSetAll(uint32_t agent, uint32_t count, const uint32_t* ids, const uint32_t* bases,
                        const uint32_t* values);                                // 58
void CharAttribOnSetOne(uint32_t agent, uint32_t attrib, uint32_t base, uint32_t value);  // 59
void CharAttribOnProfessionsChanged(uint32_t agent);                            // 182
void CharAttribOnRemove(uint32_t agent);                                        // 247
