// Character agents and the controlled character's local movement.
#include "game/char/charagent.h"

#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "game/agentview/av.h"
#include "game/char/charcli.h"
#include "game/char/charcli_int.h"
#include "game/char/charenv.h"
#include "game/char/charmsg.h"
#include "game/item/itemcli.h"
#include "game/mission/missioncli.h"

namespace {

constexpr float TWO_PI = 6.28318530717958647692f;
constexpr float PI = 3.14159265358979323846f;
// The full turning rate: a third of a turn a second.
constexpr float TURN_RATE = TWO_PI / 3.0f;
// Bits of m_timerFlags. Both due times share the single agent timer of the object, so these bits
// tell which of them are armed; Rearm picks the earlier one and TimerEvent handles those that have
// come due.
constexpr uint32_t TIMER_WALK_REFRESH = 1;
constexpr uint32_t TIMER_POSITION_CHECK = 2;
// One more than m_path holds, because the first usable way point goes straight to moveToPoint and
// only the rest are stored: 9 points fetched, 1 in motion, at most 8 kept.
constexpr unsigned WAY_POINTS = CHAR_PATH_POINTS + 1;

const CharAgentSim* Sim() {
    return ICharAgentSim();
}

// Marks an unused slot of m_path. OnNotify asks AgentPointIsValid about slot 0 before it moves on,
// so the first empty slot ends the walk.
AgentPoint EmptyPoint() {
    return AgentPoint{{HUGE_VALF, HUGE_VALF}, 0, 0};
}

bool IsZero(MathVec2 v) {
    return v.x == 0.0f && v.y == 0.0f;
}

// Whether a is due no later than b on a wrapping clock.
bool NotLater(uint32_t a, uint32_t b) {
    // The signed difference keeps the order across the wrap: with a = 5 and b = 0xFFFFFFFB, a - b
    // is 10, so a is later although its number is smaller. This holds while the two times are less
    // than 2^31 ms apart.
    return (int32_t)(a - b) <= 0;
}

// Skips the leading way points within one unit of start on its plane.
unsigned SkipNear(const AgentPoint& start, const AgentPoint* points, unsigned count) {
    unsigned first = 0;
    // The distance is measured from start for every point, not from the point before. The first
    // point on another plane or farther than one unit ends the skip, and near points behind it
    // stay in the path. A result equal to count means that nothing is left to walk to.
    while (first < count && points[first].plane == start.plane &&
           Sim()->pathLength(start, points[first]) <= 1.0f)
        ++first;
    return first;
}

float SpeedFactorOf(uint32_t code) {
    switch (code) {
    case 4:
    case 5:
    case 6:
        return 0.66f;
    case 7:
    case 8:
        return 0.75f;
    default:
        return 1.0f;
    }
}

}  // namespace

// The status already held for the agent is copied directly, without the stops and arming that
// SetServerFlags does on a change. The view and the control of the character follow later, in
// OnCreate.
CharCliChar::CharCliChar(uint32_t agent, uint32_t classId) : m_agent(agent), m_class(classId) {
    for (AgentPoint& point : m_path)
        point = EmptyPoint();
    CharCliContext* context = ICharCliGetContext();
    if (agent < context->agentPools.Count())
        m_serverFlags = context->agentPools[agent].status;
    context->charObjects.Link(this, LIST_LINK_BEFORE, nullptr);
}

CharCliChar::~CharCliChar() {
    // The simulation's timer refers to this object, so it is taken out before the object goes.
    Sim()->timerRemove(this);
}

bool CharCliChar::IsPlayer() const {
    return (m_class & CHAR_CLASS_BASE_MASK) == CHAR_CLASS_PLAYER_BASE;
}

void CharCliChar::ClearPath() {
    // Sequence 0 means that no walk is under way. OnNotify rejects it explicitly, so an arrival
    // with value 0 cannot match a cleared path.
    m_moveSequence = 0;
    for (AgentPoint& point : m_path)
        point = EmptyPoint();
}

// The slots behind the new points are emptied too, so no way point of an earlier walk can follow
// the new ones. With first equal to count the whole path becomes empty.
void CharCliChar::StorePath(const AgentPoint* points, unsigned first, unsigned count) {
    unsigned index = 0;
    for (unsigned k = first; k < count; ++k, ++index) {
        // Holds because the callers limit count to WAY_POINTS (9) and pass first as at least 1,
        // which leaves at most 8 points.
        ASSERT(index < CHAR_PATH_POINTS);  // index < arrsize(m_path)
        m_path[index] = points[k];
    }
    for (; index < CHAR_PATH_POINTS; ++index)
        m_path[index] = EmptyPoint();
}

// How well the way from `from` to `to` lines up with the facing: the cosine
// plus 0.01, held within 0.33 .. 1.
float CharCliChar::Alignment(const AgentPoint& from, const AgentPoint& to) const {
    const float dx = to.position.x - from.position.x;
    const float dy = to.position.y - from.position.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Stays 0 when both points coincide, which avoids the division and gives the lower limit of
    // 0.33.
    float dot = 0.0f;
    if (length > 0.0f)
        dot = (dx * m_facingDir.x + dy * m_facingDir.y) / length;
    // Expects m_facingDir to be about a unit vector. Straight ahead gives 1.01, held to 1; 45
    // degrees off gives about 0.717; a right angle gives 0.01, raised to 0.33. A zero facing would
    // also end at 0.33, so OnNotify leaves this factor out for GoTo walks.
    float alignment = dot + 0.01f;
    if (alignment > 1.0f)
        alignment = 1.0f;
    if (alignment < 0.33f)
        alignment = 0.33f;
    return alignment;
}

void CharCliChar::ArmWalkRefresh() {
    // A refresh that is already armed keeps its due time, so a stream of calls cannot push the
    // turn back. While the character is disabled or blocked nothing is armed; SetServerFlags and
    // OnValue call this again when that state ends.
    if ((m_serverFlags & CHAR_SERVER_DISABLED) || !(m_flags & FLAG_CONTROLLED) ||
        (m_flags & CHAR_FLAG_BLOCKED) || (m_timerFlags & TIMER_WALK_REFRESH))
        return;
    m_timerFlags |= TIMER_WALK_REFRESH;
    m_walkRefreshTime = Sim()->getSyncTime() + CHAR_WALK_REFRESH_MS;
    Rearm();
}

void CharCliChar::ArmPositionCheck() {
    // Being blocked does not matter here, unlike for the walk refresh.
    if (!(m_flags & FLAG_CONTROLLED) || (m_serverFlags & CHAR_SERVER_DISABLED) ||
        (m_timerFlags & TIMER_POSITION_CHECK))
        return;
    m_timerFlags |= TIMER_POSITION_CHECK;
    m_positionCheckTime = Sim()->getSyncTime() + CHAR_POSITION_CHECK_MS;
    Rearm();
}

// Sets the agent timer to the earlier of the armed due times, or takes it
// out when none is armed.
void CharCliChar::Rearm() {
    const bool walk = m_timerFlags & TIMER_WALK_REFRESH;
    const bool check = m_timerFlags & TIMER_POSITION_CHECK;
    if (!walk && !check) {
        Sim()->timerRemove(this);
        return;
    }
    // With both armed at time 1000, the walk refresh is due at 1250 and the position check at
    // 1100, so the timer is set to 1100. TimerEvent then handles the check and its closing Rearm
    // sets the timer for what is still armed.
    uint32_t due = walk ? m_walkRefreshTime : m_positionCheckTime;
    if (walk && check && NotLater(m_positionCheckTime, m_walkRefreshTime))
        due = m_positionCheckTime;
    Sim()->timerSet(this, due);
}

void CharCliChar::TimerEvent() {
    // Read once, so that both due times are judged against the same moment.
    const uint32_t currTime = Sim()->getSyncTime();
    if ((m_timerFlags & TIMER_WALK_REFRESH) && NotLater(m_walkRefreshTime, currTime)) {
        // Cleared before the call, because TurnTowardWalkDir may arm the refresh again and
        // ArmWalkRefresh does nothing while the bit is set.
        m_timerFlags &= ~TIMER_WALK_REFRESH;
        TurnTowardWalkDir();
    }
    if ((m_timerFlags & TIMER_POSITION_CHECK) && NotLater(m_positionCheckTime, currTime)) {
        m_timerFlags &= ~TIMER_POSITION_CHECK;
        ASSERT(m_flags & FLAG_CONTROLLED);
        // Mode 1 is a walk to a point, where the route bends at way points and the walking
        // direction has to follow the actual velocity. WalkDir sets mode 0, and m_walkDir is then
        // left alone.
        if (!(m_serverFlags & CHAR_SERVER_DISABLED) && m_moveMode == 1) {
            const MathVec2 velocity = Sim()->getVelocity(m_agent);
            if (!IsZero(velocity)) {
                // Stored without normalizing; TurnTowardWalkDir uses only its angle.
                m_walkDir = velocity;
                ArmWalkRefresh();
                m_lastMoveTime = currTime;
            }
        }
        // Checks repeat every 100 ms until 2000 ms have passed since the last movement. With none
        // after time 0, the check at 1900 arms another, and the one at 2000 does not, since 2000 <
        // 2000 is false. Each check that sees movement in mode 1 restarts the span.
        if (currTime - m_lastMoveTime < CHAR_POSITION_CHECK_SPAN_MS)
            ArmPositionCheck();
    }
    Rearm();
    ASSERT(!Sim()->timerIsLinked(this) ||
           ((int)(Sim()->timerGetDue(this) - currTime) >= 0));
}

void CharCliChar::TurnTowardWalkDir() {
    ASSERT(m_flags & FLAG_CONTROLLED);
    // These conditions drop the refresh without a new one; SetWalkDir, SetTurnsAllowed and the end
    // of a walk are among the calls that arm it again.
    if ((m_flags & CHAR_FLAG_NO_TURN) || IsZero(m_walkDir) || !(m_flags & CHAR_FLAG_TURNS_ALLOWED))
        return;
    // A moving character or a held turn input only delays the turn, so it is tried again 250 ms
    // later. For a disabled or blocked one ArmWalkRefresh declines, and the end of that state arms
    // it instead.
    if ((m_serverFlags & CHAR_SERVER_DISABLED) || (m_flags & CHAR_FLAG_BLOCKED) ||
        m_turnInput != 0.0f || !IsZero(Sim()->getVelocity(m_agent))) {
        ArmWalkRefresh();
        return;
    }
    const float target = std::atan2(m_walkDir.y, m_walkDir.x);
    const MathVec2 facing = Sim()->getDirection(m_agent);
    float difference = target - std::atan2(facing.y, facing.x);
    // Brings the difference into -PI .. PI so that the size of the shorter turn sets the rate. A
    // target of 3.0 and a facing of -3.0 differ by 6.0, which becomes about -0.28.
    while (difference > PI)
        difference -= TWO_PI;
    while (difference < -PI)
        difference += TWO_PI;
    // Slows small turns down. A turn of 0.2 rad is 0.095 of TURN_RATE (about 2.094), giving factor
    // 0.19; from about 1.05 rad on the factor is 1. A turn of 0.1 rad gives 0.095, below the 0.1
    // limit, and is left out.
    const float fraction = std::fabs(difference) / TURN_RATE;
    const float factor = fraction >= 0.5f ? 1.0f : 2.0f * fraction;
    if (factor < 0.1f)
        return;
    Sim()->rotateTo(m_agent, target, factor * TURN_RATE, 0);
    CharMsgSendRotate(target, factor);
    // Shared with Rotate, which compares against the last rotation sent from either place.
    m_lastRotation[0] = target;
    m_lastRotation[1] = factor;
}

// The last step of the walks: the next walk stop goes out.
int CharCliChar::Reported(int result) {
    // Only valid for the controlled character, as the assertion says. The result passes through
    // unchanged so that the walks can end on this call; the early returns of 0 in WalkDir skip it
    // and leave lastSentPoint as it was.
    CharCliContext* context = ICharCliGetContext();
    ASSERT(this == context->playerControlledChar);
    context->lastSentPoint = CharPointUnset();
    return result;
}

int CharCliChar::WalkDir(const AgentPoint& start, MathVec2 direction, uint32_t code) {
    if ((m_serverFlags & (CHAR_SERVER_ROOTED | CHAR_SERVER_DISABLED)) ||
        (m_flags & CHAR_FLAG_BLOCKED)) {
        // Nothing moves, yet the result is 1: 0 is kept for the case that no way point remains.
        Sim()->trackerReset(m_agent);
        return Reported(1);
    }
    AgentPoint points[WAY_POINTS];
    unsigned count = Sim()->walkDir(start, direction, points, WAY_POINTS);
    if (!count)
        return 0;
    // The reported count is held to the array size before any point is read.
    if (count > WAY_POINTS)
        count = WAY_POINTS;
    const unsigned first = SkipNear(start, points, count);
    if (first == count)
        return 0;
    const float dx = direction.x - m_facingDir.x;
    const float dy = direction.y - m_facingDir.y;
    // For unit vectors 0.0003 is a change of about one degree. The comparison is with the
    // direction last set, not the last one asked for, so a slow drift still adds up until it
    // passes the limit.
    if (dx * dx + dy * dy >= 0.0003f || code != m_facingMode) {
        m_facingDir = direction;
        m_facingMode = code;
        Sim()->setFacing(m_agent, direction, code);
    }
    m_speedFactor = SpeedFactorOf(code);
    // With code 5 and the way point at a right angle this is 0.33 * 0.66 = 0.2178. The code's
    // factor is kept in m_speedFactor for the later way points, whose alignment is worked out anew
    // on arrival.
    const float speed = Alignment(start, points[first]) * m_speedFactor;
    // Raised before the move so that the order carries the new number; an arrival reported for an
    // earlier order then no longer matches in OnNotify.
    ++m_moveSequence;
    m_moveMode = 0;
    Sim()->moveToPoint(m_agent, points[first], speed, 0, m_moveSequence);
    StorePath(points, first + 1, count);
    return Reported(1);
}

int CharCliChar::GoTo(const AgentPoint& point) {
    const AgentPoint current = Sim()->getPoint(m_agent);
    const float dx = point.position.x - current.position.x;
    const float dy = point.position.y - current.position.y;
    // A target at the current position has no direction; the test avoids dividing by zero and
    // keeps the previous m_walkDir.
    if (dx != 0.0f || dy != 0.0f) {
        const float length = std::sqrt(dx * dx + dy * dy);
        m_walkDir = MathVec2{dx / length, dy / length};
        ArmWalkRefresh();
    }
    // Starts the two-second span of position checks even when no walk comes of this call.
    m_lastMoveTime = Sim()->getSyncTime();
    ArmPositionCheck();
    int result = 0;
    if ((m_serverFlags & CHAR_SERVER_ROOTED) || (m_flags & CHAR_FLAG_BLOCKED)) {
        Sim()->trackerReset(m_agent);
    } else if (Sim()->pathLength(current, point) > 1.0f) {
        AgentPoint points[WAY_POINTS];
        unsigned count = Sim()->findPathTo(current, point, 10000.0f, points, WAY_POINTS);
        if (count > WAY_POINTS)
            count = WAY_POINTS;
        const unsigned first = SkipNear(current, points, count);
        if (first < count) {
            ++m_moveSequence;
            // A zero facing tells OnNotify to leave out the alignment, so every way point of this
            // walk is taken at the full speed factor of 1.
            m_facingDir = MathVec2{0, 0};
            m_speedFactor = 1.0f;
            m_facingMode = 1;
            m_moveMode = 1;
            Sim()->moveToPoint(m_agent, points[first], 1.0f, 1, m_moveSequence);
            StorePath(points, first + 1, count);
            result = 1;
        }
    }
    return Reported(result);
}

// Besides resetting the tracker it drops the remaining way points, so a late arrival cannot
// continue the walk. Position checks go on for up to two more seconds. They arm only for the
// controlled character, and only that one broadcasts the stop.
void CharCliChar::Stop() {
    Sim()->trackerReset(m_agent);
    ClearPath();
    m_lastMoveTime = Sim()->getSyncTime();
    ArmPositionCheck();
    if (this == ICharCliGetContext()->playerControlledChar)
        ICharBroadcastValue(CHAR_MSG_CHAR_STOPPED, 0);
}

void CharCliChar::Halt() {
    // The stored way points stay as they are here; a CHAR_NOTIFY_MOVE_DONE notification is what
    // clears them.
    Sim()->stopMovement(m_agent, 0);
}

void CharCliChar::SetWalkDir(MathVec2 direction) {
    // Nothing turns yet. Calls made while a refresh is armed just replace the direction, and the
    // timer uses the latest one.
    m_walkDir = direction;
    ArmWalkRefresh();
}

void CharCliChar::Rotate(float input) {
    if (m_flags & CHAR_FLAG_NO_TURN)
        return;
    if ((m_serverFlags & CHAR_SERVER_DISABLED) || (m_flags & CHAR_FLAG_BLOCKED) ||
        !(m_flags & FLAG_CONTROLLED)) {
        // OnValue sets the blocked flag before it calls Rotate(0), so that call ends here with the
        // input cleared. Left set, the input would hold back TurnTowardWalkDir.
        m_turnInput = 0;
        return;
    }
    m_turnInput = input;
    float target;
    float factor;
    if (input == 0.0f) {
        // On release the current facing becomes the target.
        const MathVec2 facing = Sim()->getDirection(m_agent);
        target = std::atan2(facing.y, facing.x);
        factor = 1.0f;
        Sim()->stopRotation(m_agent, 0);
    } else {
        // An infinite angle cannot be reached, so the turn goes on until another order; the sign
        // gives its direction and the size of the input its rate.
        target = input > 0.0f ? HUGE_VALF : -HUGE_VALF;
        factor = std::fabs(input);
        Sim()->rotateTo(m_agent, target, factor * TURN_RATE, 0);
    }
    // While the character moves, the turn is only local: no message goes out and m_lastRotation
    // keeps the last rotation sent.
    if (!IsZero(Sim()->getVelocity(m_agent)))
        return;
    // Repeated key input gives the same pair, infinities included, and is sent once: 0.5 twice
    // sends one message, a following -0.5 sends another.
    if (target == m_lastRotation[0] && factor == m_lastRotation[1])
        return;
    CharMsgSendRotate(target, factor);
    m_lastRotation[0] = target;
    m_lastRotation[1] = factor;
}

void CharCliChar::SetTurnsAllowed(bool allowed) {
    if (!allowed) {
        // An armed refresh is not taken out; when it comes due, TurnTowardWalkDir finds the flag
        // missing and does nothing.
        m_flags &= ~CHAR_FLAG_TURNS_ALLOWED;
        return;
    }
    m_flags |= CHAR_FLAG_TURNS_ALLOWED;
    if (!AvCharIsTurnBlocked(m_agent))
        ArmWalkRefresh();
}

void CharCliChar::SetServerFlags(uint32_t flags) {
    const uint32_t old = m_serverFlags;
    // Stored before the reactions below, because ArmWalkRefresh tests the new value and would
    // decline while the disabled bit was still set.
    m_serverFlags = flags;
    // Only a change of the bit acts, so a repeated status neither stops the character again nor
    // arms anything.
    if ((old ^ flags) & CHAR_SERVER_DISABLED) {
        if (flags & CHAR_SERVER_DISABLED) {
            Sim()->stopMovement(m_agent, 0);
            Sim()->stopRotation(m_agent, 0);
            m_turnInput = 0;
        } else {
            ArmWalkRefresh();
        }
    }
    if ((flags & CHAR_SERVER_ROOTED) && !(old & CHAR_SERVER_ROOTED))
        Sim()->stopMovement(m_agent, 0);
}

void CharCliChar::OnValue(uint32_t type, uint32_t sourceAgent, uint32_t value) {
    switch (type) {
    case 4:
    case 50:
        if (Sim()->isValid(sourceAgent)) {
            m_actionPoint = Sim()->getPoint(sourceAgent);
            const uint32_t now = Sim()->getSyncTime();
            // Time 0 is stored as 1, so that a recorded action differs from the field's initial 0.
            m_actionTime = now ? now : 1;
        }
        // Cleared even when the source agent is not valid and no action point was taken.
        m_value5 = 0;
        break;
    case 60:
        m_value5 = 0;
        break;
    case 8:
        if (value) {
            m_flags |= CHAR_FLAG_BLOCKED;
            Rotate(0.0f);
        } else {
            m_flags &= ~CHAR_FLAG_BLOCKED;
            // Catches up on a turn toward the walking direction that could not be armed while
            // blocked.
            ArmWalkRefresh();
        }
        break;
    case 13:
        m_value13 = value;
        break;
    default:
        break;
    }
}

void CharCliChar::OnFloat(uint32_t channel, float value) {
    if (channel == 5 || channel == 51 || channel == 61)
        m_value5 = value;
}

void CharCliChar::SetEquip(uint32_t slot, uint32_t item) {
    // Keeps the write inside m_equip: slots 0 to 8 exist, so slot 9 is logged and dropped.
    if (slot >= CHAR_EQUIP_SLOTS) {
        LogMsgA(LOG_DIAGNOSTIC, "Equipment of agent %u dropped: slot %u", m_agent, slot);
        return;
    }
    m_equip[slot] = item;
    if (slot == 0) {
        // An item the item client does not hold (yet) has no type.
        const ItemData* data = item ? ItemCliGetData(item) : nullptr;
        // Looked up at the time of this call; item data that arrives later does not change the
        // type until slot 0 is set again.
        m_weaponType = data ? data->type : CHAR_WEAPON_NONE;
    }
}

// ---------------------------------------------------------------------------
// Notifications.

void CharCliChar::MakeControlled() {
    CharCliContext* context = ICharCliGetContext();
    // The flag and the context's pointer belong together: the arming methods go by the flag,
    // Reported and Stop by the pointer.
    m_flags |= FLAG_CONTROLLED;
    context->playerControlledChar = this;
}

void CharCliChar::OnCreate() {
    CharCliContext* context = ICharCliGetContext();
    const bool valid = Sim()->isValid(m_agent);
    // Starting with the walking direction equal to the facing means that a first refresh finds
    // nothing to turn.
    if (valid)
        m_walkDir = Sim()->getDirection(m_agent);
    // The class holds the kind in its masked bits and an index in the others:
    // CHAR_CLASS_PLAYER_BASE + 3 is player 3.
    const uint32_t base = m_class & CHAR_CLASS_BASE_MASK;
    const uint32_t index = m_class & ~CHAR_CLASS_BASE_MASK;
    if (base == CHAR_CLASS_PLAYER_BASE) {
        // A player id of 0 means that the own player is not known yet. OnPlayerFlags can then make
        // this object the controlled one later.
        if (index == context->playerId && context->playerId) {
            const uint32_t token = valid ? Sim()->getTeamToken(m_agent) : 0;
            if (valid && token == context->playerTeamToken)
                MakeControlled();
            else
                LogMsgA(LOG_DIAGNOSTIC,
                        "Agent %u of the own player %u has team %u, the player's is %u: not "
                        "controlled",
                        m_agent, index, token, context->playerTeamToken);
        }
        AvCreateCharViewEx(m_agent, m_class, index);
    } else if (base == CHAR_CLASS_MONSTER_BASE) {
        AvCreateCharView(m_agent, m_class);
        // A monster index beyond the table leaves the three flags unset; the view has been created
        // all the same.
        if (index < context->monsters.Count()) {
            const uint32_t flags = context->monsters[index].info.word[4];
            if (flags >> 4 & 1)
                m_flags |= CHAR_FLAG_MONSTER_A;
            if (flags >> 5 & 1)
                m_flags |= CHAR_FLAG_MONSTER_B;
            // Makes both Rotate and TurnTowardWalkDir return at once.
            if (flags >> 12 & 1)
                m_flags |= CHAR_FLAG_NO_TURN;
        }
        if (context->agentDisplays.SortedFind(m_agent, nullptr, &CharAgentDisplay::agentId) &&
            MissionCliGetMap() == MISSION_CLI_MAP_GAME)
            m_flags |= CHAR_FLAG_DISPLAYED;
    } else {
        LogMsgA(LOG_DIAGNOSTIC, "Agent %u has class %#x of no known kind", m_agent, m_class);
    }
}

void CharCliChar::OnDestroy() {
    CharCliContext* context = ICharCliGetContext();
    // OnNotify deletes the object right after this method, so the context must not keep its
    // address.
    if (context->playerControlledChar == this) {
        context->playerControlledChar = nullptr;
        context->lastSentPoint = CharPointUnset();
    }
    const uint32_t base = m_class & CHAR_CLASS_BASE_MASK;
    if (base == CHAR_CLASS_MONSTER_BASE) {
        const bool displayed =
            context->agentDisplays.SortedFind(m_agent, nullptr, &CharAgentDisplay::agentId);
        // The extra data outlives the object for displayed agents, and for those with
        // CHAR_FLAG_MONSTER_A in an outpost; otherwise the agent's entry is reset.
        const bool keep = displayed || ((m_flags & CHAR_FLAG_MONSTER_A) &&
                                        MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST);
        if (!keep && m_agent < context->agentExtras.Count())
            context->agentExtras[m_agent] = CharAgentExtra{};
    } else if (base == CHAR_CLASS_PLAYER_BASE) {
        if (Sim()->isValid(m_agent) && Sim()->getTeamToken(m_agent) != context->playerTeamToken)
            AvCharDropTeamDisplay(m_class & ~CHAR_CLASS_BASE_MASK);
    }
    AvDestroyCharView(m_agent);
}

void CharCliChar::OnPlayerFlags(uint32_t flags) {
    if (!IsPlayer()) {
        LogMsgA(LOG_DIAGNOSTIC, "Player flags %#x for agent %u dropped: class %#x is no player",
                flags, m_agent, m_class);
        return;
    }
    CharCliContext* context = ICharCliGetContext();
    const uint32_t player = m_class & ~CHAR_CLASS_BASE_MASK;
    // The bits are handled independently, so flags of 3 do both parts. The view is told of the
    // flags at the end even when the team check below refuses control.
    if (flags & 2) {
        context->lastSentPoint = CharPointUnset();
        ICharBroadcastValue(CHAR_MSG_PLAYER_FLAGS_LIST, 0);
    }
    if (flags & 1) {
        const bool valid = Sim()->isValid(m_agent);
        const uint32_t token = valid ? Sim()->getTeamToken(m_agent) : 0;
        if (!valid || token != context->playerTeamToken) {
            LogMsgA(LOG_DIAGNOSTIC,
                    "Player flags for agent %u dropped: team %u, the player's is %u", m_agent,
                    token, context->playerTeamToken);
        } else {
            context->playerId = player;
            MakeControlled();
            const uint32_t payload[1] = {player};
            ICharBroadcast(CHAR_MSG_CONTROLLED_PLAYER, payload, sizeof(payload));
        }
    }
    AvCharPlayerFlags(m_agent, flags);
}

void CharCliChar::OnNotify(const CharCliCharNotify& notify) {
    ASSERT((notify.code == CHAR_NOTIFY_CREATE) || (notify.targetAgent == m_agent));
    switch (notify.code) {
    case CHAR_NOTIFY_CREATE:
        OnCreate();
        break;
    case CHAR_NOTIFY_DESTROY:
        OnDestroy();
        // No member may be touched after this; the switch ends and the method returns.
        delete this;
        break;
    case CHAR_NOTIFY_PLAYER_FLAGS:
        OnPlayerFlags(notify.value);
        break;
    case CHAR_NOTIFY_LOOK:
        AvCharSetDisplayKind(m_agent, m_class);
        break;
    case CHAR_NOTIFY_WAY_POINT:
        // Goes on only if the arrival belongs to the latest order and a way point is left. A stale
        // number, a cleared sequence or an empty path falls through and ends the walk instead.
        if (notify.value == m_moveSequence && m_moveSequence &&
            AgentPointIsValid(m_path[0])) {
            float speed = m_speedFactor;
            // Measured from where the character actually stands now, so a walk by direction slows
            // for a way point off its facing.
            if (!IsZero(m_facingDir))
                speed = m_speedFactor * Alignment(Sim()->getPoint(m_agent), m_path[0]);
            ++m_moveSequence;
            Sim()->moveToPoint(m_agent, m_path[0], speed, m_moveMode, m_moveSequence);
            // The point just ordered leaves the front and the freed last slot is emptied, so slot
            // 0 is the next way point again.
            for (unsigned k = 1; k < CHAR_PATH_POINTS; ++k)
                m_path[k - 1] = m_path[k];
            m_path[CHAR_PATH_POINTS - 1] = EmptyPoint();
            break;
        }
        [[fallthrough]];
    case CHAR_NOTIFY_MOVE_DONE:
        ClearPath();
        // With the walk over, the character may turn on the spot toward its walking direction 250
        // ms later.
        ArmWalkRefresh();
        break;
    default:
        break;
    }
}

void CharCliCharOnAgentNotify(const AgentNotification* notification) {
    CharCliChar* targetChar = static_cast<CharCliChar*>(notification->targetObject);
    ASSERT(targetChar);
    uint32_t code;
    switch (notification->code) {
    case NOTIFY_CREATE:
        code = CHAR_NOTIFY_CREATE;
        break;
    case NOTIFY_DESTROY:
        code = CHAR_NOTIFY_DESTROY;
        break;
    case NOTIFY_MOVE_STOPPED:
        code = CHAR_NOTIFY_MOVE_DONE;
        break;
    case NOTIFY_MOVE_ARRIVED:
        code = CHAR_NOTIFY_WAY_POINT;
        break;
    default:
        // Other notifications of the agent module do not concern the character object.
        return;
    }
    // Must stay the last use of targetChar, since a destroy notification deletes it.
    targetChar->OnNotify(CharCliCharNotify{code, notification->targetAgent, notification->value});
}

// Walks the whole list of character objects. The object is not handed over: the pointer holds only
// until its destroy notification, so look it up again rather than keep it.
CharCliChar* CharCliCharGet(uint32_t agent) {
    CharCliContext* context = ICharCliGetContext();
    for (CharCliChar* object = context->charObjects.Head(); object;
         object = context->charObjects.Next(object)) {
        if (object->m_agent == agent)
            return object;
    }
    return nullptr;
}
