// The character client's object for every character agent (players,
// monsters, heroes, pets), made by the character agent factory when the
// agent module creates the agent and destroyed with it. For the character the
// player controls it runs the local movement: walking by direction or to a
// point along the map's way points, turning toward the walking direction and
// telling the server (client messages 59, 60 and 62). The agent module moves
// the predicted copy; this object chooses way points, speeds and turns.
// Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/list.h"
#include "engine/agent/agent.h"

// Notifications of a character object: the agent module's creation,
// destruction and movement ends, and the character client's own player-flag
// and look changes.
enum : uint32_t {
    CHAR_NOTIFY_CREATE = 0,
    CHAR_NOTIFY_DESTROY = 1,
    CHAR_NOTIFY_PLAYER_FLAGS = 2,  // value: the flags
    CHAR_NOTIFY_LOOK = 3,
    CHAR_NOTIFY_MOVE_DONE = 4,
    CHAR_NOTIFY_WAY_POINT = 5,  // value: the move sequence
};

struct CharCliCharNotify {
    uint32_t code;
    uint32_t targetAgent;
    uint32_t value;
};

// Bits of m_flags.
enum : uint32_t {
    CHAR_FLAG_BLOCKED = 0x1,        // movement blocked (agent value 8)
    FLAG_CONTROLLED = 0x2,          // the player's character
    CHAR_FLAG_TURNS_ALLOWED = 0x4,  // walking turns allowed
    CHAR_FLAG_MONSTER_A = 0x8,      // from the monster class record
    CHAR_FLAG_MONSTER_B = 0x10,
    CHAR_FLAG_NO_TURN = 0x20,
    CHAR_FLAG_DISPLAYED = 0x40,     // in agentDisplays in a game map
};

// Server flags (agent status).
enum : uint32_t {
    CHAR_SERVER_DISABLED = 0x10,
    CHAR_SERVER_ROOTED = 0x100,
};

// UI broadcasts of the character objects.
enum : uint32_t {
    CHAR_MSG_PLAYER_FLAGS_LIST = 0x10000013,
    CHAR_MSG_CONTROLLED_PLAYER = 0x10000021,  // {player id}
    CHAR_MSG_CHAR_STOPPED = 0x1000004F,       // null parameter
};

constexpr uint32_t CHAR_EQUIP_SLOTS = 9;
// The carry state of a character that carries a bundle (its item in slot 0).
constexpr uint32_t CHAR_CARRY_BUNDLE = 6;
constexpr uint32_t CHAR_PATH_POINTS = 8;
constexpr uint32_t CHAR_WEAPON_NONE = 46;
constexpr uint32_t CHAR_WALK_REFRESH_MS = 250;
constexpr uint32_t CHAR_POSITION_CHECK_MS = 100;
constexpr uint32_t CHAR_POSITION_CHECK_SPAN_MS = 2000;

class CharCliChar : public AgentTimer {
public:
    // CharCliCharCreate: links into the context's list.
    CharCliChar(uint32_t agent, uint32_t classId);
    ~CharCliChar() override;

    // CharCliCharOnTimer.
    void TimerEvent() override;

    void OnNotify(const CharCliCharNotify& notify);
    // Returns 0 when no way point remains.
    int WalkDir(const AgentPoint& start, MathVec2 direction, uint32_t code);  // message 59
    int GoTo(const AgentPoint& point);                                         // message 60
    void Stop();
    void Halt();
    void SetWalkDir(MathVec2 direction);
    void Rotate(float input);
    void SetTurnsAllowed(bool allowed);
    void SetServerFlags(uint32_t flags);
    void OnValue(uint32_t type, uint32_t sourceAgent, uint32_t value);
    void OnFloat(uint32_t channel, float value);
    void SetEquip(uint32_t slot, uint32_t item);

    bool IsPlayer() const;

    uint32_t m_agent;
    uint32_t m_class;
    uint32_t m_unnamed = 0;
    uint32_t m_value13 = 0;
    uint32_t m_equip[CHAR_EQUIP_SLOTS] = {};
    uint32_t m_weaponType = CHAR_WEAPON_NONE;
    MathVec2 m_walkDir = {0, 0};
    MathVec2 m_facingDir = {0, 0};
    uint32_t m_facingMode = 1;
    uint32_t m_moveMode = 1;
    uint32_t m_flags = 0;
    uint32_t m_moveSequence = 0;
    float m_speedFactor = 1.0f;
    AgentPoint m_path[CHAR_PATH_POINTS];
    AgentPoint m_actionPoint = {};
    float m_turnInput = 0;
    float m_lastRotation[2] = {0, 0};
    uint32_t m_serverFlags = 0;
    uint32_t m_timerFlags = 0;  // bit 0 walk refresh, bit 1 position check
    uint32_t m_walkRefreshTime = 0;
    uint32_t m_positionCheckTime = 0;
    uint32_t m_actionTime = 0;
    uint32_t m_lastMoveTime = 0;
    float m_value5 = 0;
    // Set by the server's class message: the monster class whose look and
    // kind the character takes (0: none; the name stays the base class's).
    uint32_t m_overrideClass = 0;
    uint32_t m_valueMask = 0;   // bit i hides entry i of the monster's value list
    uint32_t m_carryState = 0;  // CHAR_CARRY_BUNDLE: carrying a bundle
    TLink<CharCliChar> link;

private:
    void ClearPath();
    // Stores points[first..count) as the remaining way points.
    void StorePath(const AgentPoint* points, unsigned first, unsigned count);
    float Alignment(const AgentPoint& from, const AgentPoint& to) const;
    void ArmWalkRefresh();
    void ArmPositionCheck();
    void Rearm();
    void TurnTowardWalkDir();
    int Reported(int result);
    void OnCreate();
    void OnDestroy();
    void OnPlayerFlags(uint32_t flags);
    void MakeControlled();
};

// The agent module's notification callback of character agents.
void CharCliCharOnAgentNotify(const AgentNotification* notification);

// The character object of an agent (null: none).
CharCliChar* CharCliCharGet(uint32_t agent);
