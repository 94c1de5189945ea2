// The bridge to the path library (pathengine.h).
#include "engine/map/pathengine/pathengine.h"

#include <cmath>
#include <new>

#include "base/os/oserr.h"
#include "base/os/oslibrary.h"
#include "base/rtl/log.h"
#include "engine/map/pathengine/pathlib.h"

namespace {

// How far from a point the library looks for the mesh under it.
constexpr int32_t POSITION_RANGE = 50000;

// Only the pointer is kept, so a name that is set must stay alive until the next PathEngineCreate
// has used it.
const wchar_t* s_libraryName = L"PathEngine.dll";

// Called by the library from inside its own operations. Null texts become empty ones, so the
// format gets a string either way.
int32_t HandlerError(PathLibObject*, const wchar_t* kind, const wchar_t* text, const void*) {
    LogMsgA(LOG_DIAGNOSTIC, "Path error (%S): %S", kind ? kind : L"", text ? text : L"");
    return 0;
}

void* const s_handlerOps[PATHLIB_HANDLER_OPS] = {(void*)HandlerError};

// Clamps to two thousand million, within int32_t, so that the cast is defined for huge values. The
// test is written as a negation so that NaN fails it as well and ends up at the lower limit.
int32_t Round(float value) {
    if (!(value > -2.0e9f && value < 2.0e9f))
        return value > 0.0f ? 2000000000 : -2000000000;
    return static_cast<int32_t>(std::lround(value));
}

}  // namespace

// Comes in three states: empty without a library; library, handler, root and shape but no mesh; or
// all of them. The queries check only the mesh, since a mesh implies the rest. The bridge owns the
// handler and the library handle; root, shape and mesh are the library's and are never deleted
// here.
struct PathEngineBridge {
    OsLibrary library = nullptr;
    PathLibObject* handler = nullptr;
    PathLibObject* root = nullptr;
    PathLibObject* shape = nullptr;
    PathLibObject* mesh = nullptr;

    PathLibPosition Position(float x, float y) {
        // Starts at -1, the mark for off the mesh that the callers test.
        PathLibPosition p = {0, 0, -1};
        PathLibOp<PathLibPositionOp>(mesh, PATHLIB_MESH_POSITION)(mesh, &p, Round(x), Round(y), POSITION_RANGE);
        return p;
    }
};

void PathEngineSetLibraryName(const wchar_t* fileName) {
    s_libraryName = fileName ? fileName : L"PathEngine.dll";
}

PathEngineBridge* PathEngineCreate() {
    PathEngineBridge* bridge = new PathEngineBridge();
    bridge->library = OsLoadProgramLibrary(s_libraryName);
    if (!bridge->library)
        return bridge;
    auto entry = reinterpret_cast<PathLibEntry>(OsGetLibraryOrdinal(bridge->library, 1));
    if (!entry) {
        LogMsgA(LOG_DIAGNOSTIC, "Path library: no entry");
        OsFreeLibrary(bridge->library);
        bridge->library = nullptr;
        return bridge;
    }
    // Made before the entry call because the library keeps this pointer for later reports; it has
    // to live as long as the root is in use.
    bridge->handler = new PathLibObject{s_handlerOps};
    bridge->root = entry(bridge->handler);
    if (!bridge->root) {
        LogMsgA(LOG_DIAGNOSTIC, "Path library: no root");
        PathEngineDestroy(bridge);
        // Callers read bridge->root without a null check, so a failure here gives a fresh empty
        // bridge instead of null.
        return new PathEngineBridge();
    }
    // Six x, y pairs: a hexagon around the origin, 20 units wide and 20 high.
    static const int32_t SHAPE[12] = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
    bridge->shape = PathLibOp<PathLibShapeOp>(bridge->root, PATHLIB_ROOT_SHAPE)(bridge->root, 6, SHAPE);
    return bridge;
}

// Null is kept for a refused mesh, so a caller can tell bad data from having no library or no
// bytes.
PathEngineBridge* PathEngineLoad(unsigned bytes, const void* data) {
    PathEngineBridge* bridge = PathEngineCreate();
    if (!bridge->root || !bytes)
        return bridge;
    if (bridge->mesh) {
        PathLibOp<PathLibReleaseOp>(bridge->root, PATHLIB_ROOT_RELEASE)(bridge->root);
        bridge->mesh = nullptr;
    }
    bridge->mesh = PathLibOp<PathLibLoadOp>(bridge->root, PATHLIB_ROOT_LOAD)(
        bridge->root, "tok", static_cast<const char*>(data), bytes, nullptr);
    if (!bridge->mesh) {
        LogMsgA(LOG_DIAGNOSTIC, "Path library: the map's mesh (%u bytes) was refused", bytes);
        PathEngineDestroy(bridge);
        return nullptr;
    }
    // Both calls have to come before the first query: the library refuses a route search on a mesh
    // that was not prepared.
    PathLibOp<PathLibPrepareOp>(bridge->mesh, PATHLIB_MESH_COLLISION)(bridge->mesh, bridge->shape, nullptr);
    PathLibOp<PathLibPrepareOp>(bridge->mesh, PATHLIB_MESH_PATHFIND)(bridge->mesh, bridge->shape, nullptr);
    return bridge;
}

// The order matters: the release runs code inside the library, so it must precede the unload, and
// the handler stays until that call is over. Null is accepted.
void PathEngineDestroy(PathEngineBridge* object) {
    if (!object)
        return;
    if (object->root)
        PathLibOp<PathLibReleaseOp>(object->root, PATHLIB_ROOT_RELEASE)(object->root);
    delete object->handler;
    OsFreeLibrary(object->library);
    delete object;
}

bool PathEngineHasMesh(const PathEngineBridge* object) {
    return object && object->mesh;
}

bool PathEngineQueryAltitude(PathEngineBridge* object, float x, float y, float* altitude) {
    *altitude = 0.0f;
    if (!PathEngineHasMesh(object))
        return false;
    // The library's z points upward and the map's downward, hence the sign change below: a mesh
    // height of 95 becomes an altitude of -95.
    const PathLibPosition p = object->Position(x, y);
    if (p.cell == -1)
        return false;
    *altitude = -PathLibOp<PathLibHeightOp>(object->mesh, PATHLIB_MESH_HEIGHT)(object->mesh, &p);
    return true;
}

void PathEngineQueryRoute(PathEngineBridge* object, const PathPoint& start, const PathPoint& goal, bool smooth,
                          uint32_t maxPoints, uint32_t* count, PathPoint* points) {
    *count = 0;
    if (!PathEngineHasMesh(object))
        return;
    PathLibObject* mesh = object->mesh;
    const PathLibPosition from = object->Position(start.x, start.y);
    const PathLibPosition to = object->Position(goal.x, goal.y);
    if (from.cell == -1 || to.cell == -1)
        return;
    PathLibObject* path = PathLibOp<PathLibShortestPathOp>(mesh, PATHLIB_MESH_SHORTEST_PATH)(mesh, object->shape,
                                                                                         nullptr, &from, &to);
    if (!path)
        return;
    if (smooth) {
        PathLibObject* smoothed = PathLibOp<PathLibSmoothPathOp>(mesh, PATHLIB_MESH_SMOOTH_PATH)(
            mesh, object->shape, path, 0, 0, 0, 20, 0.3f, 0.4f);
        // The first path is deleted only once its replacement exists. If smoothing gives nothing,
        // the plain route is used.
        if (smoothed) {
            PathLibOp<PathLibDeleteOp>(path, PATHLIB_PATH_DELETE)(path, 1);
            path = smoothed;
        }
    }
    const uint32_t n = PathLibOp<PathLibCountOp>(path, PATHLIB_PATH_COUNT)(path);
    const PathLibPosition* p = n ? PathLibOp<PathLibPositionsOp>(path, PATHLIB_PATH_POSITIONS)(path) : nullptr;
    // Points run from the start's side, so a small maxPoints cuts off the goal's end. They are
    // copied before the delete below, which frees the array p points to.
    for (uint32_t i = 0; p && i < n && i < maxPoints; ++i)
        points[(*count)++] = {static_cast<float>(p[i].x), static_cast<float>(p[i].y), 0, nullptr};
    PathLibOp<PathLibDeleteOp>(path, PATHLIB_PATH_DELETE)(path, 1);
}

void PathEngineWalkDir(PathEngineBridge* object, const PathPoint& start, float dx, float dy, bool singleStep,
                       uint32_t maxPoints, uint32_t* count, PathPoint* points) {
    *count = 0;
    if (!PathEngineHasMesh(object) || !maxPoints)
        return;
    PathLibObject* mesh = object->mesh;
    PathLibPosition position = object->Position(start.x, start.y);
    if (position.cell == -1)
        return;
    // At most two legs: the walk itself and one slide. A wall met on the slide ends the walk
    // there.
    for (int round = 0; round < 2 && *count < maxPoints; ++round) {
        const int32_t tx = Round(static_cast<float>(position.x) + dx);
        const int32_t ty = Round(static_cast<float>(position.y) + dy);
        int32_t cell = -1;
        PathLibObject* edge = PathLibOp<PathLibFirstCollisionOp>(mesh, PATHLIB_MESH_FIRST_COLLISION)(
            mesh, object->shape, nullptr, &position, tx, ty, &cell);
        if (!edge) {
            points[(*count)++] = {static_cast<float>(tx), static_cast<float>(ty), 0, nullptr};
            return;
        }
        int32_t ends[4];
        PathLibOp<PathLibEndsOp>(edge, PATHLIB_EDGE_ENDS)(edge, ends);
        PathLibOp<PathLibDeleteOp>(edge, PATHLIB_EDGE_DELETE)(edge, 1);
        // Where the walk line meets the edge's line, one unit back toward the
        // start's side of the edge.
        const double px = position.x, py = position.y;
        const double wx = tx - px, wy = ty - py;
        const double ex = double(ends[2]) - ends[0], ey = double(ends[3]) - ends[1];
        const double denominator = wx * ey - wy * ex;
        // A line parallel to the edge has no single meeting point; the walk then stays at its
        // start.
        double t = 0.0;
        // From (-1000, 0) by (2000, 1000) to a wall from (-500, -500) to (-500, 500), the
        // denominator is 2000 * 1000 and t = 500 * 1000 / 2000000 = 0.25, so they meet at (-500,
        // 250). The normal (-1, 0) then gives (-501, 250).
        if (denominator != 0.0)
            t = ((ends[0] - px) * ey - (ends[1] - py) * ex) / denominator;
        t = std::fmin(std::fmax(t, 0.0), 1.0);
        double hx = px + wx * t, hy = py + wy * t;
        const double edgeLength = std::sqrt(ex * ex + ey * ey);
        if (edgeLength > 0.0) {
            // The edge's normal on the start's side.
            double nx = -ey / edgeLength, ny = ex / edgeLength;
            // A negative value means that the normal points away from the start, so it is turned
            // round.
            if ((px - ends[0]) * nx + (py - ends[1]) * ny < 0.0) {
                nx = -nx;
                ny = -ny;
            }
            hx += nx;
            hy += ny;
        }
        points[(*count)++] = {static_cast<float>(hx), static_cast<float>(hy), 0, nullptr};
        // An edge of no length has no direction to slide along and would be divided by below.
        if (singleStep || edgeLength == 0.0)
            return;
        // The step back can leave the mesh in a narrow corner, so the point is looked up again.
        // Without a cell the next collision test could not start.
        const PathLibPosition next = object->Position(static_cast<float>(hx), static_cast<float>(hy));
        if (next.cell == -1)
            return;
        // The rest of the walk, projected on the edge.
        const double rx = tx - hx, ry = ty - hy;
        // The part of the remaining way that runs along the edge, as a multiple of its length. In
        // the example above (1501, 750) is left, along is 750 * 1000 / 1000000 = 0.75, and the
        // slide is (0, 750), ending at (-501, 1000).
        const double along = (rx * ex + ry * ey) / (edgeLength * edgeLength);
        dx = static_cast<float>(ex * along);
        dy = static_cast<float>(ey * along);
        position = next;
    }
}
