// Heroes: the hero pool (one record per hero the account has) and the
// activated heroes (one per hero that is in the world as an agent). The
// server fills both; the party window, the mercenary roster, the hero
// commander and the compass read them. Values the server sends that break a
// rule of the tables (a hero id outside 1..37, an activation of a hero that is
// not in the pool) are dropped with a log line. Game thread only.
#pragma once

#include <cstdint>

#include "game/char/charrecv.h"

enum : uint32_t {
    HERO_UNUSED = 0,
    HEROES = 38,
    HERO_NAME_CHARS = 20,  // terminator included
    HERO_LOOK_WORDS = 5,
};

// UI broadcast codes (the parameter points to a copy of the record).
enum : uint32_t {
    CHAR_MSG_HERO_ACTIVATED = 0x10000038,    // HeroAgent
    CHAR_MSG_HERO_ADDED = 0x10000039,        // HeroData
    CHAR_MSG_HERO_AI_MODE = 0x1000003A,      // HeroAgent
    CHAR_MSG_HERO_DEACTIVATED = 0x1000003B,  // HeroAgent (already out of the table)
    CHAR_MSG_HERO_DISABLED = 0x1000003C,     // HeroData
    CHAR_MSG_HERO_ENABLED = 0x1000003D,      // HeroData
    CHAR_MSG_HERO_VALUE_B = 0x1000003E,      // HeroData
    CHAR_MSG_HERO_TARGET = 0x1000003F,       // HeroAgent
    CHAR_MSG_HERO_FLAG = 0x1000009E,         // {agent, x, y}
};

// A hero of the pool (sorted by hero id).
struct HeroData {
    uint32_t hero;  // 1..37, row of the hero table
    uint32_t agent;  // while activated, else 0
    uint32_t level;
    uint32_t primaryProfession;
    uint32_t secondaryProfession;
    uint32_t valueA;
    uint32_t valueB;
    uint32_t valueC;
    uint32_t flags;       // bit 0: disabled
    uint32_t lookSource;  // 0: the hero's own look; else look and name are the player's
    uint32_t look[HERO_LOOK_WORDS];  // per armour slot: fileId | material << 16
    uint32_t dye[HERO_LOOK_WORDS];
    wchar_t name[HERO_NAME_CHARS];   // set only with a look source
};

// An activated hero (sorted by agent id).
struct HeroAgent {
    uint32_t hero;
    uint32_t agent;
    uint32_t inventoryId;
    uint32_t aiMode;
    float flagX, flagY;  // +infinity when not flagged
    uint32_t flagPlane;
    uint32_t flagReserved;
    uint32_t lockedTarget;  // 0: none
};

// Server messages.
void HeroDataAdd(const CharRecvHeroData& data);                                           // 114, 115
void HeroActivate(uint32_t hero, uint32_t agent, uint32_t inventoryId, uint32_t aiMode);  // 113
void HeroDeactivate(uint32_t agent);                                                      // 116
void HeroDisable(uint32_t hero);                                                          // 117
void HeroEnable(uint32_t hero);                                                           // 118
void HeroSetValueB(uint32_t hero, uint32_t value);                                        // 120
void HeroSetAiMode(uint32_t agent, uint32_t mode);                                        // 97
void HeroSetTarget(uint32_t agent, uint32_t target);                                      // 98
void CommandMoveToPoint(uint32_t agent, const CharRecvPoint& point);                      // 101
void HeroSetLevel(uint32_t agent, uint32_t level);  // agent value 37
// The agent left the world (message 247): as 116 without its log line.
void HeroOnAgentForget(uint32_t agent);

// Queries: the record after *cursor (start at 0), or null at the end; a
// record by agent or hero id, or null.
const HeroAgent* HeroAgentEnum(uint32_t* cursor);
const HeroData* HeroDataEnum(uint32_t* cursor);
const HeroAgent* HeroAgentFind(uint32_t agent);
const HeroData* HeroDataFind(uint32_t hero);
bool HeroIsDisabled(uint32_t hero);

// Lends the player's look to a hero (source != 0) or gives it back
// (source 0). A hero not in the pool is ignored.
void HeroSetLook(uint32_t hero, uint32_t lookSource);
