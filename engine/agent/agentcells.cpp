// Cell maps, obstacles and contacts. Each world keeps a grid of 2048-unit
// cells whose bit arrays say which agents are near which cells; a moving
// agent learns from it, in closed form, when its extents leave their cells
// (the cell event), when its circle meets a path-map obstacle (the obstacle
// event) and when it meets another agent (the contact event). On contact it
// side-steps (at most 6 times a move), arrives at its target agent, or stops
// short.
//
// Like the motion code this module is built without floating-point
// contraction: its times decide when events fall due, and the approximate
// square roots are those of the server.
#include <cmath>

#include "base/os/oserr.h"
#include "engine/agent/agent_int.h"

namespace {

constexpr float CELL_SIZE = AGENT_CELL_SIZE;
// The most side-steps one move may take.
constexpr uint32_t MAX_AVOIDANCE = 6;
// Cell and contact delays are re-examined at least this often.
constexpr float MAX_EVENT_MS = 60000.0f;
// "No contact event": above every capped delay.
constexpr uint32_t NO_EVENT = AGENT_MAX_EVENT_DELAY;

// A cell rectangle before it is clamped into a grid (it may reach past the
// signed-byte range for a huge radius).
struct CellRect {
    int x0, y0, x1, y1;
};

bool IsEmpty(const AgentCellDims& rect) {
    return rect.x0 == rect.x1 || rect.y0 == rect.y1;
}

// floor or ceil of a cell coordinate, held within a range no grid exceeds
// (so that any float, even infinite, gives a usable integer).
int CellFloor(float value) {
    const float cell = std::floor(value / CELL_SIZE);
    return cell < -1000.0f ? -1000 : cell > 1000.0f ? 1000 : (int)cell;
}
int CellCeil(float value) {
    const float cell = std::ceil(value / CELL_SIZE);
    return cell < -1000.0f ? -1000 : cell > 1000.0f ? 1000 : (int)cell;
}

// The cells a circle may touch, end exclusive; an edge lying on a cell
// border also counts the cell beyond it.
CellRect CircleRect(MathVec2 c, float r) {
    return CellRect{CellCeil(c.x - r) - 1, CellCeil(c.y - r) - 1, CellFloor(c.x + r) + 1,
                    CellFloor(c.y + r) + 1};
}

AgentCellDims Clamp(const CellRect& rect, const AgentCellDims& dims) {
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    return AgentCellDims{(int8_t)clamp(rect.x0, dims.x0, dims.x1),
                         (int8_t)clamp(rect.y0, dims.y0, dims.y1),
                         (int8_t)clamp(rect.x1, dims.x0, dims.x1),
                         (int8_t)clamp(rect.y1, dims.y0, dims.y1)};
}

MathRect WorldRect(const AgentCellDims& rect) {
    return MathRect{rect.x0 * CELL_SIZE, rect.y0 * CELL_SIZE, rect.x1 * CELL_SIZE,
                    rect.y1 * CELL_SIZE};
}

bool SamePoint(const AgentPoint& a, const AgentPoint& b) {
    return a.position.x == b.position.x && a.position.y == b.position.y && a.plane == b.plane;
}

float DistanceSq(MathVec2 a, MathVec2 b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dx * dx + dy * dy;
}

MathVec2 NormalizedApprox(MathVec2 v) {
    float scale = v.x * v.x + v.y * v.y;
    if (!(scale > 0.0f))
        return MathVec2{0.0f, 0.0f};
    MathFastRecipSqrt(&scale);
    return MathVec2{v.x * scale, v.y * scale};
}

float SqrtApprox(float value) {
    if (!(value > 0.0f))
        return 0.0f;
    MathFastSqrt(&value);
    return value;
}

float Dot(MathVec2 a, MathVec2 b) {
    return a.x * b.x + a.y * b.y;
}

// A delay in seconds as capped whole milliseconds, rounded up, at least 1.
uint32_t CappedMs(float seconds) {
    float ms = seconds * 1000.0f;
    if (!(ms < MAX_EVENT_MS))
        ms = MAX_EVENT_MS;
    const float up = std::ceil(ms);
    return up < 1.0f ? 1u : (uint32_t)up;
}

// Seconds until two circles at squared distance d2 touch, moving apart by a
// relative velocity (s2 its squared length, dot its product with the distance
// vector); +infinity when they never do.
float ContactTime(float d2, float s2, float dot, float reachSq) {
    if (s2 == 0.0f)
        return HUGE_VALF;
    const float c = d2 - reachSq;
    ASSERT(c >= 0);
    const float disc = dot * dot - s2 * c;
    if (disc <= 0.0f)
        return HUGE_VALF;
    const float t = (-dot - std::sqrt(disc)) / s2;
    return t < 0.0f ? HUGE_VALF : t;
}

// Posts a movement notification from the predicted copy with the movement
// value, which is then used up.
void PostMovement(Agent* agent, uint32_t code, const Agent* other) {
    if (agent->m_world != AGENT_WORLD_ASYNC)
        return;
    const uint32_t value = agent->m_movementValue;
    agent->m_movementValue = 0;
    IAgentNotifyPost(IAgentGetContext(), code, agent, other, value);
}

// Calls visit(id) for every set bit; the set must not change meanwhile.
template <typename Visit>
bool ForEachSet(const CBitArray& bits, Visit visit) {
    for (int bit = bits.FindFirstSet(0, 0xFFFFFFFF); bit >= 0;) {
        if (visit((uint32_t)bit))
            return true;
        const unsigned next = (unsigned)bit + 1;
        bit = bits.FindFirstSet(next / 32, 0xFFFFFFFFu << (next % 32));
    }
    return false;
}

// The other agent of a cell query, checked.
Agent* CellNeighbour(AgentContext* context, uint32_t world, uint32_t id) {
    ASSERT(id);
    Agent* checkPtr = IAgentFind(context, world, id);
    ASSERT(checkPtr);
    ASSERT(!(checkPtr->m_flags & AGENT_FLAG_INVISIBLE));
    return checkPtr;
}

// The contact distance of two agents, squared. Team mates of one kind pass
// each other closer than their bodies; agents of one kind keep a definition
// radius apart.
float CombinedRadiusSq(const AgentContext* context, const Agent* a, const Agent* b) {
    if (a->m_agentDef == b->m_agentDef) {
        if (a->m_teamToken && a->m_teamToken == b->m_teamToken &&
            a->m_targetAgent != b->GetId() && b->m_targetAgent != a->GetId()) {
            const float r = 2.0f * (a->m_teamRadius < b->m_teamRadius ? a->m_teamRadius
                                                                      : b->m_teamRadius);
            return r * r;
        }
        const float r = a->m_boundingRadius + b->m_boundingRadius + context->def[a->m_agentDef].radius;
        return r * r;
    }
    const float r = a->m_boundingRadius + b->m_boundingRadius;
    return r * r;
}

// Whether the cosine between two vectors, normalised approximately, exceeds
// one half (within 60 degrees).
bool Ahead(MathVec2 a, MathVec2 b) {
    return Dot(NormalizedApprox(a), NormalizedApprox(b)) > 0.5f;
}

}  // namespace

// ---------------------------------------------------------------------------
// The grid.

void AgentCellMap::Resize(const AgentCellDims& dims) {
    m_dims = dims;
    const unsigned count = (unsigned)((dims.x1 - dims.x0) * (dims.y1 - dims.y0));
    for (TArray<CBitArray>& cells : m_cells) {
        const unsigned old = cells.Count();
        cells.SetCount(count, count);
        for (unsigned i = old; i < count; ++i)
            cells[i].SetChunkSize(64);
    }
}

bool AgentCellMap::Relink(unsigned link, uint32_t agent, AgentCellDims* stored, AgentCellDims rect) {
    ASSERT(link < AGENT_CELL_LINKS);
    ASSERT_TEXT(rect.x1 >= rect.x0, "rect->x1 >= rect->x0");
    ASSERT_TEXT(rect.y1 >= rect.y0, "rect->y1 >= rect->y0");
    if (IsEmpty(rect)) {
        rect = AgentCellDims{};
    } else {
        rect = Clamp(CellRect{rect.x0, rect.y0, rect.x1, rect.y1}, m_dims);
        ASSERT_TEXT(rect.x1 >= rect.x0, "rect->x1 >= rect->x0");
        ASSERT_TEXT(rect.y1 >= rect.y0, "rect->y1 >= rect->y0");
        if (IsEmpty(rect))
            rect = AgentCellDims{};
    }
    const AgentCellDims old = *stored;
    if (old.x0 == rect.x0 && old.y0 == rect.y0 && old.x1 == rect.x1 && old.y1 == rect.y1)
        return false;
    TArray<CBitArray>& cells = m_cells[link];
    const int width = m_dims.x1 - m_dims.x0;
    auto write = [&](const AgentCellDims& r, unsigned value) {
        if (IsEmpty(r))
            return;
        ASSERT(r.x0 >= m_dims.x0);
        ASSERT(r.y0 >= m_dims.y0);
        ASSERT(r.x1 <= m_dims.x1);
        ASSERT(r.y1 <= m_dims.y1);
        for (int y = r.y0; y < r.y1; ++y) {
            for (int x = r.x0; x < r.x1; ++x)
                cells[(unsigned)((y - m_dims.y0) * width + (x - m_dims.x0))].SetBits(agent, 1, value);
        }
    };
    write(old, 0);
    write(rect, 1);
    *stored = rect;
    return true;
}

void AgentCellMap::Query(CBitArray* result, unsigned link, AgentCellDims rect) const {
    ASSERT(link < AGENT_CELL_LINKS);
    result->Truncate(0);
    if (IsEmpty(rect))
        return;
    rect = Clamp(CellRect{rect.x0, rect.y0, rect.x1, rect.y1}, m_dims);
    const TArray<CBitArray>& cells = m_cells[link];
    const int width = m_dims.x1 - m_dims.x0;
    for (int y = rect.y0; y < rect.y1; ++y) {
        for (int x = rect.x0; x < rect.x1; ++x)
            result->Or(cells[(unsigned)((y - m_dims.y0) * width + (x - m_dims.x0))]);
    }
}

// ---------------------------------------------------------------------------
// Cells.

float Agent::BodyRadius() const {
    return IAgentGetContext()->def[m_agentDef].radius * 0.5f + m_boundingRadius;
}

bool Agent::PlaceInCells(uint32_t time, const AgentPoint& point) {
    AgentContext* context = IAgentGetContext();
    AgentCellMap& cellMap = context->world[m_world].cellMap;
    const bool placed = AgentPointIsValid(point) && IsInWorld();
    const bool invisible = (m_flags & AGENT_FLAG_INVISIBLE) != 0;
    const float radius = BodyRadius();
    CellRect rects[AGENT_CELL_LINKS] = {};
    if (placed) {
        if (!invisible)
            rects[0] = CircleRect(point.position, radius);
        rects[1] = CircleRect(point.position, radius);
    }
    bool changed = false;
    for (unsigned link = 0; link < AGENT_CELL_LINKS; ++link) {
        const CellRect& r = rects[link];
        const AgentCellDims rect =
            r.x0 == r.x1 || r.y0 == r.y1 ? AgentCellDims{} : Clamp(r, cellMap.m_dims);
        if (cellMap.Relink(link, GetId(), &m_cellRect[link], rect))
            changed = true;
    }
    m_timeCellEvent = 0;
    if (!placed)
        return changed;

    // How far the extents may still travel inside their cells, per axis.
    float best = HUGE_VALF;
    const float v[2] = {m_velocity.x, m_velocity.y};
    const float c[2] = {point.position.x, point.position.y};
    for (unsigned axis = 0; axis < 2; ++axis) {
        if (v[axis] == 0.0f)
            continue;
        float distance = HUGE_VALF;
        for (unsigned link = invisible ? 1 : 0; link < AGENT_CELL_LINKS; ++link) {
            const CellRect& r = rects[link];
            // An edge already at the grid's border in the direction of travel
            // cannot take in more cells: the clamped rectangle stays as it is.
            const int edge = v[axis] > 0.0f ? (axis ? r.y1 : r.x1) : (axis ? r.y0 : r.x0);
            const int border = v[axis] > 0.0f ? (axis ? cellMap.m_dims.y1 : cellMap.m_dims.x1)
                                              : (axis ? cellMap.m_dims.y0 : cellMap.m_dims.x0);
            if (v[axis] > 0.0f ? edge >= border : edge <= border)
                continue;
            const float d = v[axis] > 0.0f
                                ? (float)(axis ? r.y1 : r.x1) * CELL_SIZE - (c[axis] + radius)
                                : (c[axis] - radius) - (float)(axis ? r.y0 : r.x0) * CELL_SIZE;
            if (d < distance)
                distance = d;
        }
        if (distance < 0.0f)
            distance = 0.0f;
        float ms = distance * 1000.0f / std::fabs(v[axis]);
        if (!(ms < MAX_EVENT_MS))
            ms = MAX_EVENT_MS;
        const float up = std::ceil(ms);
        const float delay = up < 1.0f ? 1.0f : up;
        if (delay < best)
            best = delay;
    }
    if (best != HUGE_VALF)
        m_timeCellEvent = IAgentTime(time + (uint32_t)best);
    return changed;
}

// ---------------------------------------------------------------------------
// Obstacles.

bool Agent::UpdateObstacleEvent(uint32_t time, const AgentPoint& pointIn) {
    AgentPoint point = pointIn;
    bool hit = false;
    for (;;) {
        if (!IsMoving() || !(m_flags & AGENT_FLAG_COLLIDE)) {
            m_timeObstacleEvent = 0;
            return hit;
        }
        MathVec2 center{};
        float obstacleRadius = 0.0f;
        float timeToEvent = IAgentQueryObstacle(point, m_velocity, m_boundingRadius,
                                                WorldRect(m_cellRect[0]), &center, &obstacleRadius);
        // An obstacle of the map centred where the server put the agent has
        // no side to step to: the agent walks out of it.
        if (timeToEvent != HUGE_VALF && m_point.position.x == center.x &&
            m_point.position.y == center.y)
            timeToEvent = HUGE_VALF;
        const uint32_t ms = timeToEvent > 536870.9375f
                                ? NO_EVENT
                                : (uint32_t)std::floor(timeToEvent * 1000.0f + 0.5f);
        if (ms) {
            m_timeObstacleEvent = ms == NO_EVENT ? 0 : IAgentTime(time + ms);
            return hit;
        }

        // Touching now.
        const float reach = m_boundingRadius + obstacleRadius;
        const float reachSq = reach * reach;
        if (!(m_flags & AGENT_FLAG_AVOID_AT_TARGET) &&
            reachSq > DistanceSq(m_targetPoint.position, center)) {
            // The obstacle covers the destination.
            PostMovement(this, NOTIFY_MOVE_STOPPED, nullptr);
            StopAtPoint(point);
            hit = true;
            continue;
        }
        if (m_avoidanceCount < MAX_AVOIDANCE) {
            ++m_avoidanceCount;
            const AgentPoint step = SideStepPoint(point, center, reachSq);
            if (AgentPointIsValid(step)) {
                StartSegment(step, true, false);
                point = m_point;
                PlaceInCells(time, point);
                hit = true;
                continue;
            }
        }
        m_timeObstacleEvent = 0;
        return true;
    }
}

AgentPoint Agent::SideStepPoint(const AgentPoint& p, MathVec2 c, float reachSq) {
    ASSERT_TEXT(AgentPointIsValid(m_targetPoint), "m_targetPoint.position != AGENT_INVALID_POSITION");
    ASSERT_TEXT(m_targetPoint.position.x != p.position.x || m_targetPoint.position.y != p.position.y,
                "m_targetPoint.position != point.position");
    const AgentPoint invalid = AgentInvalidPoint();
    if (reachSq > DistanceSq(m_targetPoint.position, c))
        return invalid;  // the destination itself is blocked
    const MathVec2 n = NormalizedApprox(MathVec2{p.position.x - m_targetPoint.position.x,
                                                 m_targetPoint.position.y - p.position.y});
    const float distFromLine = n.x * (c.y - p.position.y) + n.y * (c.x - p.position.x);
    // The map's obstacle can lie a little beyond the reach that touches it
    // (its centre and radius come from map data): no side-step then.
    if (!(SqrtApprox(reachSq) + 1.0f >= distFromLine))
        return invalid;
    const float offset = SqrtApprox(reachSq) + 10.0f - std::fabs(distFromLine);
    const MathVec2 side = NormalizedApprox(distFromLine >= 0.0f ? MathVec2{-m_velocity.y, m_velocity.x}
                                                                : MathVec2{m_velocity.y, -m_velocity.x});
    if (side.x == 0.0f && side.y == 0.0f)
        return invalid;
    const AgentPoint candidate{{p.position.x + offset * side.x, p.position.y + offset * side.y},
                               p.plane, 0};
    // A side-step never leaves the world (nor its cells).
    const AgentContext* context = IAgentGetContext();
    const MathRect& world = context->worldDims;
    const MathRect cells = WorldRect(context->world[m_world].cellMap.m_dims);
    const MathVec2& q = candidate.position;
    if (!(q.x >= world.x0 && q.y >= world.y0 && q.x <= world.x1 && q.y <= world.y1 &&
          q.x >= cells.x0 && q.y >= cells.y0 && q.x <= cells.x1 && q.y <= cells.y1))
        return invalid;
    if (!IAgentIsPointOnPath(candidate) || !StepCheck(p, candidate))
        return invalid;
    AgentPoint way[4];
    const unsigned count = IAgentWalkDir(
        p, MathVec2{q.x - p.position.x, q.y - p.position.y}, way, 4);
    for (unsigned i = 0; i < count && i < 4; ++i) {
        if (way[i].plane != p.plane)
            return invalid;
    }
    return candidate;
}

bool Agent::StepCheck(const AgentPoint& p, const AgentPoint& candidate) {
    AgentContext* context = IAgentGetContext();
    const uint32_t now = Now();
    CBitArray& found = context->queryScratch;
    context->world[m_world].cellMap.Query(&found, 0, m_cellRect[0]);
    const MathVec2 step{candidate.position.x - p.position.x, candidate.position.y - p.position.y};
    const bool blocked = ForEachSet(found, [&](uint32_t id) {
        if (id == GetId())
            return false;
        const Agent* other = CellNeighbour(context, m_world, id);
        const MathVec2 q = other->PositionAt(now).position;
        const MathVec2 toOther{q.x - p.position.x, q.y - p.position.y};
        return Ahead(step, toOther) &&
               CombinedRadiusSq(context, this, other) >= DistanceSq(q, p.position);
    });
    if (blocked)
        return false;
    const MathVec2 direction = NormalizedApprox(step);
    const float speed = m_moveSpeed * m_maxSpeed;
    MathVec2 center{};
    float obstacleRadius = 0.0f;
    const float timeToEvent =
        IAgentQueryObstacle(p, MathVec2{direction.x * speed, direction.y * speed}, BodyRadius(),
                            WorldRect(m_cellRect[0]), &center, &obstacleRadius);
    return !(timeToEvent < 0.0005f);
}

// ---------------------------------------------------------------------------
// Contacts.

bool Agent::UpdateContactEvents(uint32_t time, const AgentPoint& pointIn, bool recalcAll,
                                bool includeReceding) {
    AgentContext* context = IAgentGetContext();
    ASSERT_TEXT(recalcAll || !m_timeRadiusEvent || (int32_t)(m_timeRadiusEvent - time) > 0,
                "recalcAll || !m_timeRadiusEvent || ((int)(m_timeRadiusEvent - time) > 0)");
    uint32_t best = recalcAll || !m_timeRadiusEvent ? NO_EVENT : m_timeRadiusEvent - time;
    AgentPoint point = pointIn;
    bool hit = false;
    CBitArray& found = context->contactScratch;
    for (bool restart = true; restart;) {
        restart = false;
        context->world[m_world].cellMap.Query(&found, 0, m_cellRect[1]);
        ForEachSet(found, [&](uint32_t id) {
            if (id == GetId())
                return false;
            Agent* other = CellNeighbour(context, m_world, id);
            const MathVec2 q = other->PositionAt(time).position;
            const MathVec2 d{q.x - point.position.x, q.y - point.position.y};
            const MathVec2 v{other->m_velocity.x - m_velocity.x, other->m_velocity.y - m_velocity.y};
            const float dot = Dot(d, v);
            if (!(dot <= 0.0f || includeReceding) || !IsMoving() ||
                !(m_flags & AGENT_FLAG_COLLIDE) || !(other->m_flags & AGENT_FLAG_COLLIDE) ||
                (q.x == point.position.x && q.y == point.position.y) || !Ahead(m_velocity, d))
                return false;
            const float reachSq = CombinedRadiusSq(context, this, other);
            const float d2 = Dot(d, d);
            if (reachSq >= d2) {
                if (id == m_targetAgent) {
                    PostMovement(this, NOTIFY_MOVE_ARRIVED, other);
                } else {
                    if (!SamePoint(m_point, m_targetPoint) && m_avoidanceCount < MAX_AVOIDANCE) {
                        ++m_avoidanceCount;
                        const AgentPoint step = SideStepPoint(point, q, reachSq);
                        if (AgentPointIsValid(step)) {
                            StartSegment(step, true, false);
                            point = m_point;
                            UpdateObstacleEvent(time, point);
                            point = m_point;
                            PlaceInCells(time, point);
                            hit = true;
                            best = NO_EVENT;
                            restart = true;
                            return true;
                        }
                    }
                    PostMovement(this, NOTIFY_MOVE_STOPPED, nullptr);
                }
                StopAtPoint(point);
                hit = true;
                best = NO_EVENT;
                restart = true;
                return true;
            }
            const float seconds = ContactTime(d2, Dot(v, v), dot, reachSq);
            if (seconds * 1000.0f < (float)best)
                best = CappedMs(seconds);
            return false;
        });
    }
    m_timeRadiusEvent = best == NO_EVENT ? 0 : IAgentTime(time + best);
    return hit;
}

void Agent::UpdateNeighbours(uint32_t time, const AgentPoint& point, bool recalcAll,
                             bool includeReceding) {
    if ((m_flags & AGENT_FLAG_INVISIBLE) && !recalcAll)
        return;
    AgentContext* context = IAgentGetContext();
    CBitArray& found = context->contactScratch;
    context->world[m_world].cellMap.Query(&found, 1, m_cellRect[0]);
    if (!AgentPointIsValid(point))
        return;
    ForEachSet(found, [&](uint32_t id) {
        if (id == GetId())
            return false;
        Agent* other = IAgentFind(context, m_world, id);
        ASSERT(other);
        if (!other->IsMoving() || !(m_flags & AGENT_FLAG_COLLIDE) ||
            !(other->m_flags & AGENT_FLAG_COLLIDE))
            return false;
        const MathVec2 q = other->PositionAt(time).position;
        const MathVec2 d{point.position.x - q.x, point.position.y - q.y};
        const MathVec2 v{m_velocity.x - other->m_velocity.x, m_velocity.y - other->m_velocity.y};
        const float dot = Dot(d, v);
        if (!(dot <= 0.0f || includeReceding) || (d.x == 0.0f && d.y == 0.0f))
            return false;
        const float reachSq = CombinedRadiusSq(context, other, this);
        const float d2 = Dot(d, d);
        const float seconds = reachSq >= d2 ? 0.0f : ContactTime(d2, Dot(v, v), dot, reachSq);
        if (seconds == HUGE_VALF)
            return false;
        const uint32_t event = IAgentTime(time + CappedMs(seconds));
        if (!other->m_timeRadiusEvent || (int32_t)(event - other->m_timeRadiusEvent) < 0) {
            other->m_timeRadiusEvent = event;
            other->Reschedule(time);
        }
        return false;
    });
}
