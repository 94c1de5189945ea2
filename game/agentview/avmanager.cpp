// The agent view manager.
#include "game/agentview/avmanager.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "game/agentview/av.h"
#include "game/agentview/avint.h"
#include "game/char/chartable.h"

namespace {

// Keeps the agent views in a table indexed by agent id and runs their frame: adding, updating,
// drawing, picking, hiding and target cycling, over one shared state. AvManagerAddView takes
// ownership of a view and puts it in the table, a type list and the map partition;
// AvManagerDestroyView takes it out of each before deleting it. Each frame AvManagerUpdate closes
// released models and moves the views, then AvManagerCollectModels stamps the views in visible
// cells and gathers their models. Picking and the visibility query read those stamps and models,
// so they answer for the last collected frame. The targeting calls share a list of visited views
// and a current one, which destruction keeps valid.
constexpr float AV_MGR_PI = 3.14159265358979f;
constexpr float AV_MGR_TWO_PI = 6.28318530717959f;
// Partition cells of 8 map tiles; the visibility level of such a cell
// (log2 8 - log2 2).
constexpr uint32_t AV_MGR_CELL_TILES = 8;
constexpr uint32_t AV_MGR_VIS_LEVEL = 2;
constexpr float AV_MGR_REACH = 5000.0f;
constexpr float AV_MGR_CONGESTION_AGE = 5.0f;
constexpr float AV_MGR_CONGESTION_CLOCK = 30.0f;
constexpr float AV_MGR_TARGET_LIMIT = 4500.0f;
// This is 10 / pi, so the largest angle difference, pi, adds only 10 to a target score. Against a
// priority step of 750 and distances in the thousands, direction does little more than break near
// ties.
constexpr float AV_MGR_TARGET_ANGLE = 3.1830988f;
constexpr float AV_MGR_TARGET_PRIORITY = 750.0f;

// Where a view's partition record lies within it. A member of a nominal
// node address would be a member access of no object, which the native
// build's checks of polymorphic objects read through: offsetof, which every
// compiler of the program supports for this class (single inheritance, no
// virtual base).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
uint32_t AvMgrItemOffset() {
    return (uint32_t)offsetof(CAvView, m_partitionItem);
}
#pragma GCC diagnostic pop

// The views are owned through the table; the lists and the partition only refer to them. A view's
// destruction must therefore take it out of every one of these before the memory goes.
struct AvManagerState {
    bool created = false;
    TArray<CAvView*> table;
    // This list and the next share one link field, so a view can be in only one of them. The type
    // set when the view is added decides which.
    LIST_DECLARE(CAvView, m_typeLink) charViews;
    LIST_DECLARE(CAvView, m_typeLink) otherViews;
    LIST_DECLARE(CAvView, m_trackLink) tracked;
    // Views already offered by target cycling, in the order of the cycle. A linked m_selectLink is
    // what marks a view as visited.
    LIST_DECLARE(CAvView, m_selectLink) visited;
    IPartition partition;
    uint32_t cellRadius = 0;
    // Raised at each model collection. A view counts as visible when it carries this exact value,
    // so raising it makes the whole previous frame invisible without touching a view.
    int32_t frameStamp = 0;
    int32_t queryStamp = 0;
    std::vector<MapVisCell> visCells;
    // Holds one reference to each model until the next collection or shutdown. Each view remembers
    // its own run of indices here, so the order must not change in between.
    TArray<HGrModel> frameModels;
    TArray<HModel> releaseList;
    TArray<uint32_t> reusableAgents;  // of AvManagerCollectInRect
    uint32_t player = 0;
    uint32_t marker = 0;
    MathVec3 playerPoint = {0, 0, 0};
    uint32_t mode = 0;
    // Zero or more means shown, below zero hidden. Two pushes give -2, and the views return only
    // at the second pop.
    int32_t hidden = 0;
    uint32_t alert = 0;
    uint32_t plateMask[2] = {0, 0};
    uint32_t cycleKind = 0;
    // Null or a view linked in the visited list; stepping starts from its neighbours, so it must
    // not point to an unlinked view.
    CAvView* current = nullptr;
    MathVec2 cyclePlayer = {0, 0};
    float cycleFacing = 0;
};

AvManagerState& AvMgr() {
    static AvManagerState s_avManager;
    return s_avManager;
}

CAvView* AvMgrTagView(const IPartition::Tag* tag) {
    return static_cast<CAvView*>(tag->item);
}

// A view without a model yet (radius 0) still stands in its cell.
constexpr float AV_MGR_LEAST_RADIUS = 1.0f;

// Called for a new view and again after every update, so that the partition follows the view's
// position and radius.
void AvMgrInsert(CAvView* view) {
    AvManagerState& m = AvMgr();
    const float radius = view->Radius() > AV_MGR_LEAST_RADIUS ? view->Radius() : AV_MGR_LEAST_RADIUS;
    if (m.partition.m_created)
        PartitionInsertCircle(&m.partition, view, view->m_position.x, view->m_position.y, radius);
}

bool AvMgrStampsCurrent(const CAvView* view) {
    const int32_t stamp = AvMgr().frameStamp;
    // The two slots are stamped from separate visibility bits of a cell; either one is enough.
    return view->m_partitionItem.user[0] == stamp || view->m_partitionItem.user[1] == stamp;
}

// The player's view position and facing (0..2pi); false without a player
// view.
bool AvMgrPlayerPose(MathVec2* position, float* facing) {
    CAvView* player = AvManagerFindView(AvMgr().player);
    if (!player)
        return false;
    *position = {player->m_position.x, player->m_position.y};
    // atan2 gives -pi to pi, and negative angles move up a full turn to match the range used in
    // scoring. A direction of (0, -1) gives -1.571 and becomes 4.712.
    float a = std::atan2(player->m_direction.y, player->m_direction.x);
    if (a < 0)
        a += AV_MGR_TWO_PI;
    *facing = a;
    return true;
}

// Scores against the player pose stored by the last targeting step, not the present one, and
// leaves the player's own view out. The score may be unset when this returns false.
bool AvMgrScores(const CAvView* view, float* score) {
    AvManagerState& m = AvMgr();
    if (view->m_agentId == m.player)
        return false;
    return AvManagerTargetScore(view, m.cycleKind, m.cyclePlayer, m.cycleFacing, score);
}

void AvMgrResetCycle(uint32_t kind) {
    AvManagerState& m = AvMgr();
    m.visited.UnlinkAll();
    m.current = nullptr;
    m.cycleKind = kind;
}

// A change of kind drops the visited list, since its order belongs to the old kind. The pose is
// then taken once, so that all views of one step are scored from the same place. That reset
// happens even when there is no player view and the step fails.
bool AvMgrStartStep(uint32_t kind) {
    AvManagerState& m = AvMgr();
    if (kind != m.cycleKind)
        AvMgrResetCycle(kind);
    return AvMgrPlayerPose(&m.cyclePlayer, &m.cycleFacing);
}

// The unlinked view of the lowest (or highest) score; of equal scores the
// last in table order.
CAvView* AvMgrBestUnvisited(bool lowest) {
    AvManagerState& m = AvMgr();
    CAvView* best = nullptr;
    float bestScore = 0;
    for (unsigned i = 0; i < m.table.Count(); ++i) {
        CAvView* view = m.table[i];
        float score;
        if (!view || view->m_selectLink.IsLinked() || !AvMgrScores(view, &score))
            continue;
        if (!best || (lowest ? score <= bestScore : score >= bestScore)) {
            best = view;
            bestScore = score;
        }
    }
    return best;
}

// A zero mask clears the flag without asking the view, which is how a plate mask is turned off.
void AvMgrApplyMask(CAvView* view, uint32_t mask, uint32_t flag) {
    uint32_t priority;
    AvViewSetFlag(view, flag, mask && view->Query(mask, &priority));
}

void AvMgrSetHiddenAll(bool hidden) {
    AvManagerState& m = AvMgr();
    for (unsigned i = 0; i < m.table.Count(); ++i)
        if (CAvView* view = m.table[i])
            AvViewSetFlag(view, AV_FLAG_HIDDEN, hidden);
}

// Projects a view for side targeting: screen x and whether it counts.
bool AvMgrScreenX(const CAvView* view, float* x, bool inBox) {
    MathVec3 p;
    IAvHooks()->grProject(view->m_position, &p);
    // A point at or behind the eye has no usable screen position, and dividing by its depth would
    // mirror it or divide by zero.
    if (!(p.z > 0))
        return false;
    *x = p.x / p.z;
    const float y = p.y / p.z;
    return !inBox || (*x >= -1 && *x <= 1 && y >= -1 && y <= 1);
}

}  // namespace

// ---------------------------------------------------------------------------

void AvManagerInit() {
    // A second init starts over: the old views and partition go first, since the code below
    // overwrites the state that refers to them.
    AvManagerState& m = AvMgr();
    if (m.created)
        AvManagerShutdown();
    PartitionInit(&m.partition);
    // The partition reaches a view's record through this offset, so it must be set before the
    // first view is inserted.
    PartitionSetItemOffset(&m.partition, AvMgrItemOffset());
    float rect[4];
    IAvHooks()->mapGetRect(rect);
    PartitionCreate(&m.partition, MathRect{rect[0], rect[1], rect[2], rect[3]}, AV_MGR_CELL_TILES);
    const float cellSize = AV_MGR_CELL_TILES * PARTITION_TILE_SIZE;
    // Rounded up, so that the searched cells cover the whole reach even when it is not a multiple
    // of the cell size.
    m.cellRadius = (uint32_t)std::ceil(AV_MGR_REACH / cellSize);
    m.frameStamp = 0;
    m.player = m.marker = 0;
    m.playerPoint = {0, 0, 0};
    m.plateMask[0] = m.plateMask[1] = 0;
    m.alert = 0;
    m.mode = 0;
    m.hidden = 0;
    m.cycleKind = 0;
    m.current = nullptr;
    m.created = true;
}

bool AvManagerIsCreated() {
    return AvMgr().created;
}

void AvManagerShutdown() {
    AvManagerState& m = AvMgr();
    // AvManagerDestroyView may shorten the table during this loop, so the count is read again at
    // each step. It only cuts empty slots from the end, so no view is passed over.
    for (unsigned i = 0; i < m.table.Count(); ++i)
        if (CAvView* view = m.table[i])
            AvManagerDestroyView(view);
    // Runs after the views are gone, so that models they hand to AvManagerReleaseModel while being
    // destroyed are closed too.
    for (unsigned i = 0; i < m.releaseList.Count(); ++i)
        IAvHooks()->modelClose(m.releaseList[i]);
    for (unsigned i = 0; i < m.frameModels.Count(); ++i)
        IAvHooks()->grModelClose(m.frameModels[i]);
    m.releaseList.Truncate(0);
    m.frameModels.Truncate(0);
    m.table = TArray<CAvView*>();
    m.releaseList = TArray<HModel>();
    m.frameModels = TArray<HGrModel>();
    m.visCells.clear();
    m.visCells.shrink_to_fit();
    AvManagerReusableClear();
    m.player = m.marker = 0;
    m.mode = 0;
    m.hidden = 0;
    m.current = nullptr;
    m.cycleKind = 0;
    // The partition goes last, because destroying a view still removes it from there.
    if (m.created)
        PartitionDestroy(&m.partition);
    m.created = false;
}

// Takes ownership in every case: a refused view is deleted here, so the caller may use only the
// returned pointer. A view is refused before init, when the table cannot grow to its id, or when
// the id already has a view.
CAvView* AvManagerAddView(CAvView* view) {
    AvManagerState& m = AvMgr();
    const uint32_t id = view->m_agentId;
    CAvView** slot = m.created ? CharTableGrowTo(&m.table, id, AV_AGENT_ID_MAX) : nullptr;
    if (!slot || *slot) {
        LogMsgA(LOG_WARNING, "Agentview for agent %u refused", id);
        delete view;
        return nullptr;
    }
    *slot = view;
    if (view->m_type == AV_TYPE_CHAR)
        m.charViews.Link(view, LIST_LINK_BEFORE, nullptr);
    else
        m.otherViews.Link(view, LIST_LINK_BEFORE, nullptr);
    AvMgrInsert(view);
    // The masks were applied only to the views present when they were set, so a newcomer gets its
    // flags here.
    if (m.plateMask[0])
        AvMgrApplyMask(view, m.plateMask[0], AV_FLAG_PLATE);
    if (m.plateMask[1])
        AvMgrApplyMask(view, m.plateMask[1], AV_FLAG_NEAR_PLATE);
    return view;
}

// Deletes the view, so the caller's pointer is dead afterwards. The selection call and
// FinishPending run while the view is still in the table, so a lookup by agent id still finds it
// there.
void AvManagerDestroyView(CAvView* view) {
    AvManagerState& m = AvMgr();
    if (view->m_selectLink.IsLinked()) {
        if (view == m.current) {
            CAvView* next = nullptr;
            float score;
            // When the current target goes, its place passes to the closest visited view that
            // still scores, first forward and then backward. Without this, cycling would go on
            // from a deleted view.
            for (CAvView* v = m.visited.Next(view); v && !next; v = m.visited.Next(v))
                if (AvMgrScores(v, &score))
                    next = v;
            for (CAvView* v = m.visited.Prev(view); v && !next; v = m.visited.Prev(v))
                if (AvMgrScores(v, &score))
                    next = v;
            m.current = next;
        }
        view->m_selectLink.Unlink();
    }
    view->m_trackLink.Unlink();  // off the cursor-tracking list
    AvSelectOnViewGone(view->m_agentId, view->m_type == AV_TYPE_CHAR);
    view->FinishPending();
    view->m_typeLink.Unlink();
    const uint32_t id = view->m_agentId;
    if (id < m.table.Count() && m.table[id] == view) {
        m.table[id] = nullptr;
        // Empty slots at the end are cut so that loops over the table stay short. With views at 5
        // and 9 the count is 10; removing 9 leaves 6.
        if (id + 1 == m.table.Count()) {
            unsigned count = id;
            while (count && !m.table[count - 1])
                --count;
            m.table.Truncate(count);
        }
    }
    // The partition's tags point at the view, so they must go before it is deleted.
    if (m.partition.m_created)
        PartitionRemove(&m.partition, view);
    delete view;
}

CAvView* AvManagerFindView(uint32_t agentId) {
    const TArray<CAvView*>& table = AvMgr().table;
    return agentId < table.Count() ? table[agentId] : nullptr;
}

CAvView* AvManagerFindCharView(uint32_t agentId) {
    CAvView* view = AvManagerFindView(agentId);
    return view && view->m_type == AV_TYPE_CHAR ? view : nullptr;
}

CAvView* AvManagerFindGadgetView(uint32_t agentId) {
    CAvView* view = AvManagerFindView(agentId);
    return view && view->m_type == AV_TYPE_GADGET ? view : nullptr;
}

CAvView* AvManagerFindItemView(uint32_t agentId) {
    CAvView* view = AvManagerFindView(agentId);
    return view && view->m_type == AV_TYPE_ITEM ? view : nullptr;
}

// The length of the table, empty slots included: an upper bound for agent ids, not the number of
// views.
uint32_t AvManagerGetCount() {
    return AvMgr().table.Count();
}

// ---------------------------------------------------------------------------

void AvManagerUpdate(float dt) {
    AvManagerState& m = AvMgr();
    // Models released since the last update are closed only now, so they stay valid for the rest
    // of the frame in which they were released.
    for (unsigned i = 0; i < m.releaseList.Count(); ++i)
        IAvHooks()->modelClose(m.releaseList[i]);
    m.releaseList.Truncate(0);
    CharDataUpdateAll(dt);
    float age, clock;
    // Both limits must be passed: an oldest action of 6 seconds at clock 20 does nothing, at clock
    // 31 it makes the placeholder and all character views finish their pending work.
    if (AvActionOldestAge(&age, &clock) && age > AV_MGR_CONGESTION_AGE && clock > AV_MGR_CONGESTION_CLOCK) {
        LogMsgA(LOG_DIAGNOSTIC, "Sequence queue congestion");
        AvCharFinishPlaceholder();
        for (unsigned i = 0; i < m.table.Count(); ++i)
            if (CAvView* view = m.table[i]; view && view->m_type == AV_TYPE_CHAR)
                view->FinishPending();
    }
    for (unsigned i = 0; i < m.table.Count(); ++i) {
        if (CAvView* view = m.table[i]) {
            // An update must not destroy its own view, because the view is put into the partition
            // right after.
            view->Update(dt);
            AvMgrInsert(view);
        }
    }
}

// Hands the model over to the manager, which closes it at the next update or at shutdown.
void AvManagerReleaseModel(HModel model) {
    AvMgr().releaseList.Add(model);
}

const TArray<HGrModel>& AvManagerGetFrameModels() {
    return AvMgr().frameModels;
}

bool AvManagerIsVisible(const CAvView* view) {
    return AvMgrStampsCurrent(view);
}

uint32_t AvManagerCollectModels(float dt, TArray<HGrModel>* list) {
    AvManagerState& m = AvMgr();
    const AvTestHooks* env = IAvHooks();
    AvCharAdvanceMarker(dt);
    // The previous frame's references end here, so a reader of AvManagerGetFrameModels must
    // duplicate a handle to keep it past the next collection.
    for (unsigned i = 0; i < m.frameModels.Count(); ++i)
        env->grModelClose(m.frameModels[i]);
    m.frameModels.Truncate(0);

    // Visibility.
    const MathVec3 eye = *AvGetViewPoint();
    ++m.frameStamp;
    if (m.partition.m_created) {
        env->mapQueryVisible(&m.partition, eye, m.cellRadius, AV_MGR_VIS_LEVEL, &m.visCells);
        for (const MapVisCell& cell : m.visCells) {
            // A view can have tags in several cells, and one visible cell is enough to stamp it.
            // The stamps must be complete before drawing starts, since drawList culls by them.
            for (IPartition::Tag* tag = cell.cell->tags.Head(); tag; tag = cell.cell->tags.Next(tag)) {
                CAvView* view = AvMgrTagView(tag);
                if (cell.tag & 1)
                    view->m_partitionItem.user[0] = m.frameStamp;
                if (cell.tag & 2)
                    view->m_partitionItem.user[1] = m.frameStamp;
            }
        }
    }

    const auto drawList = [&](CAvView* view) {
        const unsigned before = m.frameModels.Count();
        // Views hidden by the hide-all counter draw nothing, as culled ones.
        const bool culled = !AvMgrStampsCurrent(view) || (view->m_flags & AV_FLAG_HIDDEN);
        view->m_flags &= ~AV_FLAG_DRAWN;
        // Draw is called for culled views as well, with the same dt and the culled flag set. Its
        // result, not the culling, decides whether the view counts as drawn.
        if (view->Draw(culled, dt, &m.frameModels)) {
            view->m_flags |= AV_FLAG_DRAWN;
            // The view's models are one unbroken run in the frame list, which AvManagerPick later
            // tests against the ray. Both numbers are kept in 16 bits, so the list must stay below
            // 65536 entries.
            view->m_modelCount = (uint16_t)(m.frameModels.Count() - before);
            view->m_modelFirst = (uint16_t)before;
        } else {
            view->m_modelCount = view->m_modelFirst = 0;
        }
    };
    if (m.charViews.Head()) {
        // Characters are drawn before everything else, so their models form one run from this
        // index that can be attached to the view in a single call.
        const unsigned before = m.frameModels.Count();
        env->grTransformPush(1);
        env->grTransformPush(0);
        for (CAvView* view = m.charViews.Head(); view; view = m.charViews.Next(view))
            drawList(view);
        env->grSetWindowTarget();
        env->grTransformPop(1, 1);
        env->grTransformPop(0, 1);
        if (m.frameModels.Count() > before)
            env->grModelsAttachView(m.frameModels.Count() - before, m.frameModels.Ptr() + before);
    }
    for (CAvView* view = m.otherViews.Head(); view; view = m.otherViews.Next(view))
        drawList(view);
    // Added after the views, so that the stored runs stay correct. Mannequins belong to no view's
    // run, so picking does not test their models.
    AvMannequinCollect(eye, AV_MGR_REACH, dt, &m.frameModels);

    // The frame list keeps the views' own handles as drawn; it and the
    // caller each hold a reference.
    for (unsigned i = 0; i < m.frameModels.Count(); ++i) {
        m.frameModels[i] = env->grModelDuplicate(m.frameModels[i]);
        list->Add(env->grModelDuplicate(m.frameModels[i]));
    }
    // Counts only this frame's models. The caller's list is appended to, not emptied, and its
    // references are the caller's to close.
    return m.frameModels.Count();
}

// ---------------------------------------------------------------------------

void AvManagerCollect(uint32_t kind, TArray<uint32_t>* out) {
    AvManagerState& m = AvMgr();
    uint32_t priority;
    for (unsigned i = 0; i < m.table.Count(); ++i)
        if (CAvView* view = m.table[i]; view && view->Query(kind, &priority))
            out->Add(view->m_agentId);
}

// Works by whole cells: a view outside the rectangle is still returned when it touches a cell that
// the rectangle covers.
void AvManagerCollectInRect(const MathRect& rect, uint32_t kind, TArray<uint32_t>* out) {
    AvManagerState& m = AvMgr();
    // The scratch list is shared, so a Query that called back into this function would find it in
    // use.
    ASSERT_TEXT(!m.reusableAgents.Count(), "!s_reusableAgentArray.Count()");
    if (!m.partition.m_created)
        return;
    PartitionCellRect cells;
    PartitionGetCellRect(&m.partition, rect, &cells);
    const uint32_t count = PartitionQueryRect(&m.partition, cells);
    const int32_t stamp = ++m.queryStamp;
    uint32_t priority;
    for (uint32_t c = 0; c < count; ++c) {
        IPartition::Cell* cell = m.partition.m_results[c];
        for (IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
            CAvView* view = AvMgrTagView(tag);
            // A view lying in several cells comes up once per cell; the stamp lets it be asked,
            // and returned, only once.
            if (view->m_queryStamp == stamp)
                continue;
            view->m_queryStamp = stamp;
            if (view->Query(kind, &priority))
                m.reusableAgents.Add(view->m_agentId);
        }
    }
    for (unsigned i = 0; i < m.reusableAgents.Count(); ++i)
        out->Add(m.reusableAgents[i]);
    m.reusableAgents.Truncate(0);
}

CAvView* AvManagerPick(uint32_t kind, const int32_t screenPoint[2]) {
    AvManagerState& m = AvMgr();
    const AvTestHooks* env = IAvHooks();
    MathVec3 origin, farPoint;
    env->grUnproject(screenPoint, false, &origin);
    env->grUnproject(screenPoint, true, &farPoint);
    MathVec3 d = {farPoint.x - origin.x, farPoint.y - origin.y, farPoint.z - origin.z};
    float len = d.x * d.x + d.y * d.y + d.z * d.z;
    // With equal near and far points there is no direction to normalize, so nothing is picked.
    if (!(len > 0))
        return nullptr;
    // Turns the squared length into its inverse root in place, which then scales the direction to
    // about unit length.
    MathFastRecipSqrt(&len);
    d = {d.x * len, d.y * len, d.z * len};

    float limit = AV_MGR_REACH;
    float hit = limit;
    // The terrain hit shortens the ray, so views behind a hill lose to the ground in front of
    // them.
    if (env->mapIntersectTerrain(origin, d, &hit) && hit < limit)
        limit = hit;

    float nearLimit = 500.0f;
    if (CAvView* player = AvManagerFindView(m.player)) {
        const float dx = player->m_position.x - origin.x, dy = player->m_position.y - origin.y,
                    dz = player->m_position.z - origin.z;
        // Cylinder hits scoring no more than nine tenths of the way to the player are passed over,
        // so things close to the eye do not cover what lies around the player. With the player
        // 1000 away, a score of 900 is rejected.
        nearLimit = 0.9f * std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    const bool shown = AvManagerIsShown();
    uint32_t priority;
    for (CAvView* view = m.tracked.Head(); view; view = m.tracked.Next(view)) {
        // Staying under the cursor is tested with 0.125, entering below with 0.025. The separate
        // values keep a view at the edge from switching at each call.
        const bool keep = AvMgrStampsCurrent(view) && view->Query(kind, &priority) && shown &&
                          AvViewCylinderTest(view, origin, d, limit, 0.125f);
        if (!keep)
            view->m_flags &= ~AV_FLAG_UNDER_CURSOR;
    }
    // The list is rebuilt in table order by the loop below. Views that kept their flag pass the
    // same conditions there and are linked again.
    m.tracked.UnlinkAll();

    CAvView* cylinderPick = nullptr;
    CAvView* modelPick = nullptr;
    float bestCylinder = limit;
    float bestModel = limit;
    float best = limit;
    for (unsigned i = 0; i < m.table.Count(); ++i) {
        CAvView* view = m.table[i];
        if (!view || !AvMgrStampsCurrent(view) || !view->Query(kind, &priority))
            continue;
        if (shown) {
            if (view->m_flags & AV_FLAG_UNDER_CURSOR) {
                m.tracked.Link(view, LIST_LINK_BEFORE, nullptr);
            } else if (AvViewCylinderTest(view, origin, d, limit, 0.025f)) {
                m.tracked.Link(view, LIST_LINK_BEFORE, nullptr);
                view->m_flags |= AV_FLAG_UNDER_CURSOR;
            }
        }
        float distance = best;
        if (view->RayTest(origin, d, &distance)) {
            // Each priority step costs 200 units of distance. If a view of priority 0 hit at 1300
            // is held, one of priority 2 hit at 1000 scores 1400 and loses although it is nearer.
            float score = (float)priority * 200.0f + distance;
            // Capping keeps a hit whose priority pushes it past the limit pickable when nothing
            // better turns up; among equal scores the later view wins.
            if (score > limit)
                score = limit;
            if (nearLimit < score && score <= bestCylinder) {
                cylinderPick = view;
                bestCylinder = score;
                best = distance;
            }
        }
        // Exact model tests are only a fallback, so they stop once a cylinder hit is held. They
        // need models from the last collection and a nonzero fade.
        if (!cylinderPick && (view->m_flags & AV_FLAG_DRAWN) && view->m_fade && view->m_modelCount) {
            float nearest = limit;
            bool any = false;
            for (unsigned k = 0; k < view->m_modelCount; ++k) {
                const unsigned index = view->m_modelFirst + k;
                // The models of the run share one nearest distance, so each further hit is judged
                // against the closest so far.
                if (index < m.frameModels.Count() &&
                    env->grModelIntersectRay(m.frameModels[index], origin, d, &nearest))
                    any = true;
            }
            if (any) {
                float score = (float)priority * 200.0f + nearest;
                if (score > limit)
                    score = limit;
                if (score > 20.0f && score <= bestModel) {
                    modelPick = view;
                    bestModel = score;
                }
            }
        }
    }
    // A cylinder hit wins over any model hit, whatever their scores.
    return cylinderPick ? cylinderPick : modelPick;
}

// ---------------------------------------------------------------------------

uint32_t AvManagerGetPlayerAgent() {
    const uint32_t player = AvMgr().player;
    // The stored id may have no view yet, or no longer; callers then get 0.
    return AvManagerFindView(player) ? player : 0;
}

uint32_t AvManagerGetPlayerMarker() {
    return AvMgr().marker;
}

const MathVec3* AvManagerGetPlayerPoint() {
    return &AvMgr().playerPoint;
}

void AvManagerSetPlayerPoint(const MathVec3* point) {
    AvMgr().playerPoint = *point;
}

void AvManagerSetPlayerAgent(uint32_t agentId) {
    AvManagerState& m = AvMgr();
    CAvView* old = AvManagerFindCharView(m.player);
    CAvView* now = AvManagerFindCharView(agentId);
    // The old flag is cleared before the new one is set, so that setting the same agent again
    // leaves it on.
    if (old)
        AvCharSetPlayerFlag(old, false);
    if (now)
        AvCharSetPlayerFlag(now, true);
    m.player = agentId;
    m.marker = 0;
    // Only the client's own agent ends observing; no agent or another one turns it on.
    if (agentId && agentId == IAvHooks()->ownPlayerAgent())
        m.mode &= ~AV_MODE_OBSERVING;
    else
        m.mode |= AV_MODE_OBSERVING;
    AvItemViewsCheckOwner();
    // The masks are asked again for both agents once the new player is stored, since a view's
    // answer can depend on being the player.
    if (CAvView* view = AvManagerFindView(agentId))
        AvManagerApplyPlateMasks(view);
    if (old && old != now)
        AvManagerApplyPlateMasks(old);
}

// An unknown marker returns false before anything changes. Otherwise the marker replaces the
// player agent, so at most one of the two is set.
bool AvManagerSetPlayerMarker(uint32_t markerId) {
    AvManagerState& m = AvMgr();
    float x, y;
    uint32_t words[4];
    if (!IAvHooks()->markerGetPoint(markerId, &x, &y, words))
        return false;
    CAvView* old = AvManagerFindCharView(m.player);
    if (old)
        AvCharSetPlayerFlag(old, false);
    m.mode |= AV_MODE_OBSERVING;
    m.player = 0;
    m.marker = markerId;
    m.playerPoint = {x, y, IAvHooks()->mapGetAltitude(x, y, words[2])};
    AvItemViewsCheckOwner();
    if (old)
        AvManagerApplyPlateMasks(old);
    return true;
}

void AvManagerSetMode(uint32_t bits) {
    AvMgr().mode |= bits;
}

void AvManagerClearMode(uint32_t bits) {
    AvMgr().mode &= ~bits;
}

uint32_t AvManagerTestMode(uint32_t bits) {
    return AvMgr().mode & bits;
}

bool AvIsObserving() {
    return IAvHooks()->isObserver() || (AvMgr().mode & AV_MODE_OBSERVING);
}

// ---------------------------------------------------------------------------

void AvManagerPushHidden() {
    AvManagerState& m = AvMgr();
    if (m.hidden != 0) {
        --m.hidden;
        return;
    }
    LogMsgA(LOG_VERBOSE, "AvPushHidden(): the agent views hidden");
    AvSelectStoreState();
    AvMgrSetHiddenAll(true);
    m.hidden = -1;
}

void AvManagerPopHidden() {
    AvManagerState& m = AvMgr();
    ++m.hidden;
    if (m.hidden == 0) {
        // The views are shown before the selection returns, the reverse of the order in
        // AvManagerPushHidden.
        AvMgrSetHiddenAll(false);
        AvSelectRestoreState();
    }
}

bool AvManagerIsShown() {
    return AvMgr().hidden >= 0;
}

// Returns 0 when the mask is unchanged and no view was asked, otherwise the table length, not the
// number of flagged views.
uint32_t AvManagerSetPlateMask(uint32_t kind) {
    AvManagerState& m = AvMgr();
    if (kind == m.plateMask[0])
        return 0;
    m.plateMask[0] = kind;
    for (unsigned i = 0; i < m.table.Count(); ++i)
        if (CAvView* view = m.table[i])
            AvMgrApplyMask(view, kind, AV_FLAG_PLATE);
    return m.table.Count();
}

uint32_t AvManagerSetNearPlateMask(uint32_t kind) {
    AvManagerState& m = AvMgr();
    if (kind == m.plateMask[1])
        return 0;
    m.plateMask[1] = kind;
    for (unsigned i = 0; i < m.table.Count(); ++i)
        if (CAvView* view = m.table[i])
            AvMgrApplyMask(view, kind, AV_FLAG_NEAR_PLATE);
    return m.table.Count();
}

void AvManagerApplyPlateMasks(CAvView* view) {
    AvManagerState& m = AvMgr();
    AvMgrApplyMask(view, m.plateMask[0], AV_FLAG_PLATE);
    AvMgrApplyMask(view, m.plateMask[1], AV_FLAG_NEAR_PLATE);
}

void AvManagerAlertAdd() {
    ++AvMgr().alert;
}

void AvManagerAlertRelease() {
    ASSERT_TEXT(AvMgr().alert, "s_refCountAlert");
    --AvMgr().alert;
}

bool AvManagerIsAlert() {
    return AvMgr().alert != 0;
}

// ---------------------------------------------------------------------------

bool AvManagerTargetScore(const CAvView* view, uint32_t kind, const MathVec2& player, float facing,
                          float* score) {
    uint32_t priority = 0;
    if (!const_cast<CAvView*>(view)->Query(kind, &priority))
        return false;
    const float dx = view->m_position.x - player.x, dy = view->m_position.y - player.y;
    float angle = std::atan2(dy, dx);
    if (angle < 0)
        angle += AV_MGR_TWO_PI;
    float diff = std::fabs(angle - facing);
    // The shorter way round is taken: an angle of 6.1 against a facing of 0.1 differs by 6.0,
    // which becomes about 0.28.
    if (diff > AV_MGR_PI)
        diff = AV_MGR_TWO_PI - diff;
    *score = diff * AV_MGR_TARGET_ANGLE + std::sqrt(dx * dx + dy * dy) + (float)priority * AV_MGR_TARGET_PRIORITY;
    return *score <= AV_MGR_TARGET_LIMIT;
}

// Starts a new cycle with the best view as its first entry. The comparison is strict, so of equal
// scores the first in table order stays, and a score of exactly 4500 is not taken here.
CAvView* AvManagerTargetNearest(uint32_t kind) {
    AvManagerState& m = AvMgr();
    AvMgrResetCycle(kind);
    if (!AvMgrPlayerPose(&m.cyclePlayer, &m.cycleFacing))
        return nullptr;
    CAvView* best = nullptr;
    float bestScore = AV_MGR_TARGET_LIMIT;
    for (unsigned i = 0; i < m.table.Count(); ++i) {
        CAvView* view = m.table[i];
        float score;
        if (view && AvMgrScores(view, &score) && score < bestScore) {
            best = view;
            bestScore = score;
        }
    }
    if (best) {
        m.visited.Link(best, LIST_LINK_BEFORE, nullptr);
        m.current = best;
    }
    return best;
}

// Steps in three stages: the next visited view that still scores, then the best view not yet
// visited, then round again from the oldest. With A, B and C visited and C current, A moves to the
// tail and is returned, and the following call gives B.
CAvView* AvManagerTargetNext(uint32_t kind) {
    AvManagerState& m = AvMgr();
    if (!AvMgrStartStep(kind))
        return nullptr;
    float score;
    CAvView* v = m.current ? m.visited.Next(m.current) : m.visited.Head();
    while (v) {
        CAvView* next = m.visited.Next(v);
        if (AvMgrScores(v, &score)) {
            m.current = v;
            return v;
        }
        // A view that no longer scores leaves the list, so it counts as unvisited if it qualifies
        // again. Its neighbour is read beforehand, as unlinking loses it.
        v->m_selectLink.Unlink();
        v = next;
    }
    if (CAvView* fresh = AvMgrBestUnvisited(true)) {
        m.visited.Link(fresh, LIST_LINK_BEFORE, nullptr);
        m.current = fresh;
        return fresh;
    }
    for (v = m.visited.Head(); v;) {
        CAvView* next = m.visited.Next(v);
        if (AvMgrScores(v, &score)) {
            m.visited.Link(v, LIST_LINK_BEFORE, nullptr);
            m.current = v;
            return v;
        }
        v->m_selectLink.Unlink();
        v = next;
    }
    m.current = nullptr;
    return nullptr;
}

// The mirror of AvManagerTargetNext: it walks toward the head, adds the unvisited view of the
// highest score there, and wraps round from the tail.
CAvView* AvManagerTargetPrevious(uint32_t kind) {
    AvManagerState& m = AvMgr();
    if (!AvMgrStartStep(kind))
        return nullptr;
    float score;
    CAvView* v = m.current ? m.visited.Prev(m.current) : m.visited.Tail();
    while (v) {
        CAvView* prev = m.visited.Prev(v);
        if (AvMgrScores(v, &score)) {
            m.current = v;
            return v;
        }
        v->m_selectLink.Unlink();
        v = prev;
    }
    if (CAvView* fresh = AvMgrBestUnvisited(false)) {
        m.visited.Link(fresh, LIST_LINK_AFTER, nullptr);
        m.current = fresh;
        return fresh;
    }
    for (v = m.visited.Tail(); v;) {
        CAvView* prev = m.visited.Prev(v);
        if (AvMgrScores(v, &score)) {
            m.visited.Link(v, LIST_LINK_AFTER, nullptr);
            m.current = v;
            return v;
        }
        v->m_selectLink.Unlink();
        v = prev;
    }
    m.current = nullptr;
    return nullptr;
}

CAvView* AvManagerTargetSide(uint32_t kind, bool right) {
    AvManagerState& m = AvMgr();
    if (!AvMgrStartStep(kind))
        return nullptr;
    float reference = 0;
    // Without a current view, or with it behind the eye, the middle of the screen is the
    // reference. The current view may lie outside the screen box, candidates may not.
    if (!m.current || !AvMgrScreenX(m.current, &reference, false))
        reference = 0;
    const float s = right ? 1.0f : -1.0f;
    CAvView* nearest = nullptr;
    CAvView* farthest = nullptr;
    float nearestGap = 0, farthestGap = 0;
    float score;
    for (unsigned i = 0; i < m.table.Count(); ++i) {
        CAvView* view = m.table[i];
        float x;
        if (!view || view == m.current || !AvMgrScores(view, &score) || !AvMgrScreenX(view, &x, true))
            continue;
        // The sign makes a positive gap mean the wanted side. Going right from 0.2 with views at
        // 0.5, 0.9 and -0.7, the gaps are 0.3, 0.7 and -0.9, so 0.5 is taken.
        const float gap = s * (x - reference);
        if (gap > 0 && (!nearest || gap < nearestGap)) {
            nearest = view;
            nearestGap = gap;
        }
        // Keeps the view farthest on the other side for wrapping: going right from 0.9, with the
        // others at 0.5 and -0.7, the choice is -0.7.
        if (gap <= 0 && (!farthest || gap < farthestGap)) {
            farthest = view;
            farthestGap = gap;
        }
    }
    CAvView* chosen = nearest ? nearest : farthest;
    // With no other candidate the current target stays, which may be null.
    if (!chosen)
        return m.current;
    // The choice goes to the tail of the visited list, so the next forward step looks for an
    // unvisited view first.
    m.visited.Link(chosen, LIST_LINK_BEFORE, nullptr);
    m.current = chosen;
    return chosen;
}

void AvManagerTargetClear() {
    AvMgrResetCycle(0);
}
