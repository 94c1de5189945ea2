// Line-of-sight build (sight.h, sightbuild.h): the bloated Sight chunk from
// the solids of the models that the props and the ground cover place.
#include "engine/map/sight/sightbuild.h"

#include <cmath>
#include <cstring>
#include <cwctype>
#include <memory>
#include <unordered_map>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/map/mapchunk.h"
#include "engine/map/mapdata.h"
#include "engine/map/props/props.h"
#include "engine/map/zones/zones.h"
#include "engine/model/model.h"

namespace {

// Turns placed models into the three byte blocks of the bloated sight chunk: tree nodes, placement
// records and model solids. SightBloatData collects the placements, SightBuildChunk checks the
// stripped bytes and frames the result, and SightBuildBlocks does the work between them. It loads
// one BuildModel per case-folded name, gives each placement a ground rectangle and inserts it into
// a tree whose split axis alternates by level. Models are then written before placements and
// placements before nodes, because each block stores offsets or indexes that the block before it
// assigned. An offset or index of 0xFFFFFFFF means not written yet.
struct BuildModel {
    std::vector<SightBuildSolid> solids;
    // Set before the vertices are computed, so a model whose hull fails is not tried again for
    // each of its placements.
    bool cached = false;
    std::vector<MathVec3> vertices;  // hull vertices of every solid; empty: left out
    uint32_t byteOffset = 0xFFFFFFFF;
};

// One placement can be listed by several nodes, so the tree holds plain pointers to it and index
// records that its bytes are already written.
struct BuildPlacement {
    BuildModel* model;
    // Low x, low y, high x, high y: rect[axis] and rect[axis + 2] are the two ends on axis 0 or 1.
    float rect[4];
    float rows[3][4];  // model to world
    int32_t id;
    uint32_t index = 0xFFFFFFFF;
};

// Either both children are set or neither is, so testing children[0] is enough to tell a leaf.
// Inner nodes hold placements too, those too large to push down.
struct BuildNode {
    std::unique_ptr<BuildNode> children[2];
    uint32_t byteOffset = 0xFFFFFFFF;
    // A coordinate on the node's own axis: x at even depth, y at odd depth.
    float split;
    float rect[4];
    std::vector<BuildPlacement*> models;
};

// Cross product of the two plane normals; d plays no part.
MathVec3 SightBuildCross(const SightPlane& a, const SightPlane& b) {
    return {a.ny * b.nz - a.nz * b.ny, a.nz * b.nx - a.nx * b.nz, a.nx * b.ny - a.ny * b.nx};
}

float Dot(const SightPlane& a, const MathVec3& v) {
    return a.nx * v.x + a.ny * v.y + a.nz * v.z;
}

// The hull vertices of each solid: every meeting point of three planes
// that lies inside all of them. False when a solid has none.
bool HullVertices(const std::vector<SightBuildSolid>& solids, std::vector<MathVec3>* out) {
    for (const SightBuildSolid& solid : solids) {
        const std::vector<SightPlane>& p = solid.planes;
        const size_t n = p.size();
        bool any = false;
        for (size_t i = 0; i < n; ++i)
            for (size_t j = i + 1; j < n; ++j)
                for (size_t k = j + 1; k < n; ++k) {
                    const MathVec3 jk = SightBuildCross(p[j], p[k]), ki = SightBuildCross(p[k], p[i]), ij = SightBuildCross(p[i], p[j]);
                    // The triple product of the normals. Near zero, the planes are close to
                    // parallel or share a direction, and the division below would give no usable
                    // point.
                    const float det = Dot(p[i], jk);
                    if (std::fabs(det) < 0.01f)
                        continue;
                    // Solves n.v + d = 0 for three planes at once by Cramer's rule. With x = 1, y
                    // = 2 and z = 3 stored as (1,0,0,-1), (0,1,0,-2) and (0,0,1,-3), det is 1 and
                    // v is (1, 2, 3).
                    const MathVec3 v = {-(p[i].d * jk.x + p[j].d * ki.x + p[k].d * ij.x) / det,
                                        -(p[i].d * jk.y + p[j].d * ki.y + p[k].d * ij.y) / det,
                                        -(p[i].d * jk.z + p[j].d * ki.z + p[k].d * ij.z) / det};
                    bool inside = true;
                    // A solid lies on the side of its planes where n.v + d is not positive. The
                    // 0.01 of slack keeps a vertex from being rejected by rounding against the
                    // planes that made it.
                    for (size_t m = 0; m < n && inside; ++m)
                        inside = Dot(p[m], v) + p[m].d <= 0.01f;
                    if (inside) {
                        // A corner where more than three planes meet is added several times;
                        // GroundRect only takes minima and maxima, so repeats change nothing.
                        out->push_back(v);
                        any = true;
                    }
                }
        // One solid without vertices discards those of the others as well, which leaves out the
        // whole model.
        if (!any) {
            out->clear();
            return false;
        }
    }
    return true;
}

// The placement's ground rectangle; false leaves it out.
bool GroundRect(BuildPlacement* placement) {
    BuildModel* model = placement->model;
    if (model->solids.empty())
        return false;
    if (!model->cached) {
        model->cached = true;
        // The result can be ignored: a failure leaves the list empty, and the next test catches
        // that.
        HullVertices(model->solids, &model->vertices);
    }
    if (model->vertices.empty())
        return false;
    float* r = placement->rect;
    // Starts inside out, so the first vertex replaces all four bounds.
    r[0] = r[1] = HUGE_VALF;
    r[2] = r[3] = -HUGE_VALF;
    bool finite = true;
    for (const MathVec3& v : model->vertices) {
        // Only the world x and y rows are applied, since the tree sorts by ground position and
        // ignores height.
        const float x = placement->rows[0][0] * v.x + placement->rows[0][1] * v.y + placement->rows[0][2] * v.z +
                        placement->rows[0][3];
        const float y = placement->rows[1][0] * v.x + placement->rows[1][1] * v.y + placement->rows[1][2] * v.z +
                        placement->rows[1][3];
        r[0] = std::fmin(r[0], x);
        r[2] = std::fmax(r[2], x);
        r[1] = std::fmin(r[1], y);
        r[3] = std::fmax(r[3], y);
        finite = finite && std::isfinite(x) && std::isfinite(y);
    }
    // A position or scale that is not a number (or infinite) gives no ground
    // to sort by (fmin and fmax skip a NaN): such a placement blocks nothing,
    // like one without solids.
    if (!finite) {
        LogMsgA(LOG_WARNING, "Sight: placement %d left out: its position or scale is not finite", (int)placement->id);
        return false;
    }
    return true;
}

// A rectangle of zero width or height is valid and has area 0; GroundRect has already turned away
// bounds that are not finite.
float Area(const float r[4]) {
    ASSERT_TEXT(r[2] >= r[0] && r[3] >= r[1], "MathRectIsValid(rect)");
    return (r[2] - r[0]) * (r[3] - r[1]);
}

// Declared ahead because PushDown and SightBuildInsert call each other.
void SightBuildInsert(BuildNode* node, BuildPlacement* placement, int axis, uint32_t depth);

// Hands a placement to the child on its side of the split, or to both when it straddles. With a
// split of 50, the range 60 to 70 goes to child 1, 10 to 50 to child 0, and 40 to 60 to both. The
// children must exist, and axis must be the one the node splits on.
void PushDown(BuildNode* node, BuildPlacement* placement, int axis, uint32_t depth) {
    const float low = placement->rect[axis], high = placement->rect[axis + 2];
    if (low >= node->split) {
        SightBuildInsert(node->children[1].get(), placement, axis ^ 1, depth + 1);
    } else if (high <= node->split) {
        SightBuildInsert(node->children[0].get(), placement, axis ^ 1, depth + 1);
    } else {
        SightBuildInsert(node->children[0].get(), placement, axis ^ 1, depth + 1);
        SightBuildInsert(node->children[1].get(), placement, axis ^ 1, depth + 1);
    }
}

// Adds a placement at this node or below it. The axis has to match the depth, as node->split was
// computed for it: the root call passes 0 and PushDown flips it per level.
void SightBuildInsert(BuildNode* node, BuildPlacement* placement, int axis, uint32_t depth) {
    const float nodeArea = Area(node->rect);
    const float area = Area(placement->rect);
    const bool leaf = !node->children[0];
    // A leaf at the depth limit keeps what comes: placements that share one
    // spot would otherwise split it for ever.
    if ((leaf && (node->models.size() < 5 || depth >= SIGHT_BUILD_MAX_DEPTH)) || area > 0.25f * nodeArea) {
        node->models.push_back(placement);
        return;
    }
    if (leaf) {
        for (int c = 0; c < 2; ++c) {
            auto child = std::make_unique<BuildNode>();
            // Each child gets one half of the rectangle. A node {0, 0, 100, 60} split at x = 50
            // gives {0, 0, 50, 60} and {50, 0, 100, 60}, and both children then split at y = 30.
            std::memcpy(child->rect, node->rect, sizeof(child->rect));
            if (c == 0)
                child->rect[axis + 2] = node->split;
            else
                child->rect[axis] = node->split;
            const int other = axis ^ 1;
            child->split = (child->rect[other] + child->rect[other + 2]) * 0.5f;
            node->children[c] = std::move(child);
        }
        std::vector<BuildPlacement*> held;
        // Emptying the node first keeps a placement from being listed both here and in a child.
        // All held placements move down, the large ones too.
        held.swap(node->models);
        for (BuildPlacement* p : held)
            PushDown(node, p, axis, depth);
    }
    PushDown(node, placement, axis, depth);
}

// Copies the raw bytes of value, in the machine's byte order and without alignment padding between
// appends. Growing may move the buffer, so callers keep offsets into it and not pointers.
template <typename T>
void SightBuildAppend(std::vector<uint8_t>* buffer, const T& value) {
    const size_t at = buffer->size();
    buffer->resize(at + sizeof(T));
    std::memcpy(buffer->data() + at, &value, sizeof(T));
}

// The nodes in writing order: the root, then the child-1 subtree, then the
// child-0 subtree.
std::vector<BuildNode*> WriteOrder(BuildNode* root) {
    std::vector<BuildNode*> order, stack = {root};
    while (!stack.empty()) {
        BuildNode* node = stack.back();
        stack.pop_back();
        order.push_back(node);
        if (node->children[0]) {
            stack.push_back(node->children[0].get());
            // Pushed last and so popped first, which puts the child-1 subtree ahead of child 0.
            stack.push_back(node->children[1].get());
        }
    }
    return order;
}

// The world-to-model rows: the inverse of the model-to-world matrix, or the
// matrix itself when its determinant is not above 1e-8.
void WorldToModel(const float m[3][4], float out[3][4]) {
    const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                      m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                      m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // Written as a negation so that a NaN determinant is copied too, like a negative one. A
    // uniform scale of 0.002 has a determinant of 8e-9 and also takes this path.
    if (!(det > 1e-8f)) {
        std::memcpy(out, m, sizeof(float) * 12);
        return;
    }
    // From here on the inverse is the matrix of cofactors, transposed, divided by the determinant.
    const float inv = 1.0f / det;
    float a[3][3];
    a[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * inv;
    a[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * inv;
    a[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * inv;
    a[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * inv;
    a[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * inv;
    a[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * inv;
    a[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * inv;
    a[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * inv;
    a[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * inv;
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k)
            out[i][k] = a[i][k];
        // Undoes the translation in model space: with scale 2 and position x = 10 the row is 0.5
        // and -5, so world x = 10 maps back to 0.
        out[i][3] = -(a[i][0] * m[0][3] + a[i][1] * m[1][3] + a[i][2] * m[2][3]);
    }
}

// Makes the key under which spellings that differ only in case share one model; a null name
// becomes the empty key.
std::wstring FoldCase(const wchar_t* name) {
    std::wstring folded(name ? name : L"");
    for (wchar_t& c : folded)
        c = static_cast<wchar_t>(std::towlower(c));
    return folded;
}

// The loader for real model files. The last parameter is there only to fit SightSolidLoader.
bool LoadModelSolids(const wchar_t* name, std::vector<SightBuildSolid>* solids, void*) {
    HFile file = ModelOpenCollision(name, nullptr);
    if (!file)
        return false;
    TArray<uint32_t> flags, counts;
    TArray<ModelCollisionPlane> planes;
    ModelReadCollisionPlanes(file, &flags, &counts, &planes);
    HandleClose(file);
    ASSERT_TEXT(flags.Count() == counts.Count(), "flags.Count() == planeCounts.Count()");
    // The planes of all solids lie in one list, and next runs on across solids: with counts 6 and
    // 4, the second solid takes planes 6 to 9.
    unsigned next = 0;
    for (unsigned i = 0; i < flags.Count(); ++i) {
        SightBuildSolid solid;
        solid.flags = flags[i] & 0xF;
        // The second condition stops at the end of the list when the counts ask for more planes
        // than were read.
        for (uint32_t k = 0; k < counts[i] && next < planes.Count(); ++k, ++next)
            solid.planes.push_back({planes[next].nx, planes[next].ny, planes[next].nz, planes[next].d});
        solids->push_back(std::move(solid));
    }
    return true;
}

}  // namespace

void SightBuildBlocks(const float mapRect[4], const std::vector<SightBuildInput>& inputs, SightSolidLoader loader,
                      void* user, SightBuildBlocksOut* out) {
    // The models and placements own what the tree points to. They are held by unique_ptr so that
    // their addresses stay put while the containers grow.
    std::unordered_map<std::wstring, std::unique_ptr<BuildModel>> models;
    std::vector<std::unique_ptr<BuildPlacement>> placements;
    BuildNode root;
    std::memcpy(root.rect, mapRect, sizeof(root.rect));
    // The root splits on x, matching the axis 0 passed to the first insert.
    root.split = (mapRect[0] + mapRect[2]) * 0.5f;
    for (const SightBuildInput& input : inputs) {
        // A new name yields an empty pointer, so the loader runs once per folded name, with the
        // spelling met first.
        std::unique_ptr<BuildModel>& model = models[FoldCase(input.name.c_str())];
        if (!model) {
            model = std::make_unique<BuildModel>();
            // A failed load keeps an empty model in the map. Later placements of that name are
            // then left out without another attempt.
            if (!loader(input.name.c_str(), &model->solids, user))
                model->solids.clear();
        }
        auto placement = std::make_unique<BuildPlacement>();
        placement->model = model.get();
        placement->id = input.id;
        ModelInterpolateFrame(input.position, input.forward, input.up, input.scale, placement->rows[0],
                              placement->rows[1], placement->rows[2]);
        if (!GroundRect(placement.get()))
            continue;
        SightBuildInsert(&root, placement.get(), 0, 0);
        placements.push_back(std::move(placement));
    }

    const std::vector<BuildNode*> order = WriteOrder(&root);
    out->nodes.clear();
    out->placements.clear();
    out->models.clear();
    // Walking the tree instead of the map writes only models that a kept placement uses, in the
    // order the nodes meet them.
    for (BuildNode* node : order)
        for (BuildPlacement* p : node->models) {
            BuildModel& model = *p->model;
            if (model.byteOffset != 0xFFFFFFFF)
                continue;
            ASSERT_TEXT(!model.solids.empty(), "model.solids.Count()");
            model.byteOffset = static_cast<uint32_t>(out->models.size());
            SightBuildAppend(&out->models, static_cast<uint32_t>(model.solids.size()));
            // A table of one offset per solid follows the solid count and is filled in as the
            // solids are written. In a first model with two solids the table is at bytes 4 and 8,
            // and the first solid starts at 12.
            const size_t slots = out->models.size();
            out->models.resize(slots + 4 * model.solids.size());
            for (size_t s = 0; s < model.solids.size(); ++s) {
                const SightBuildSolid& solid = model.solids[s];
                ASSERT_TEXT(!solid.planes.empty(), "solid.planes.Count()");
                const uint32_t at = static_cast<uint32_t>(out->models.size());
                // The address is taken anew for each solid, since the appends may have moved the
                // buffer.
                std::memcpy(out->models.data() + slots + 4 * s, &at, 4);
                SightBuildAppend(&out->models, solid.flags);
                SightBuildAppend(&out->models, static_cast<uint32_t>(solid.planes.size()));
                for (const SightPlane& plane : solid.planes)
                    SightBuildAppend(&out->models, plane);
            }
        }
    for (BuildNode* node : order)
        for (BuildPlacement* p : node->models) {
            // A straddling placement is met again in another node; it keeps its first record.
            if (p->index != 0xFFFFFFFF)
                continue;
            ASSERT_TEXT(out->placements.size() % SIGHT_PLACEMENT_BYTES == 0,
                        "buffer->Count() % sizeof(StPlacement) == 0");
            ASSERT_TEXT(p->model->byteOffset != 0xFFFFFFFF, "placement.model->byteOffset != (unsigned)-1");
            p->index = static_cast<uint32_t>(out->placements.size() / SIGHT_PLACEMENT_BYTES);
            // The record is the model offset, twelve matrix floats and the id: 4 + 48 + 4 = 56
            // bytes.
            SightBuildAppend(&out->placements, p->model->byteOffset);
            float rows[3][4];
            WorldToModel(p->rows, rows);
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 4; ++k)
                    SightBuildAppend(&out->placements, rows[i][k]);
            SightBuildAppend(&out->placements, p->id);
        }
    for (BuildNode* node : order) {
        ASSERT_TEXT(node->byteOffset == 0xFFFFFFFF, "node->byteOffset == (unsigned)-1");
        node->byteOffset = static_cast<uint32_t>(out->nodes.size());
        // Two slots for the child offsets. They stay 0 until the last loop, because children come
        // after their parent and have no offset yet.
        SightBuildAppend(&out->nodes, uint32_t(0));
        SightBuildAppend(&out->nodes, uint32_t(0));
        SightBuildAppend(&out->nodes, node->split);
        // A node takes 16 bytes plus 4 per placement, so a root with two placements ends at 24,
        // where its child 1 begins if it has one.
        SightBuildAppend(&out->nodes, static_cast<uint32_t>(node->models.size()));
        for (BuildPlacement* p : node->models) {
            ASSERT_TEXT(p->index != 0xFFFFFFFF, "node.models[i]->index != (unsigned)-1");
            SightBuildAppend(&out->nodes, p->index);
        }
    }
    for (BuildNode* node : order) {
        for (int c = 0; c < 2; ++c) {
            const BuildNode* child = node->children[c].get();
            // 0 can stand for no child because offset 0 belongs to the root, which is nobody's
            // child.
            uint32_t offset = 0;
            if (child) {
                ASSERT_TEXT(child->byteOffset != 0xFFFFFFFF, "node->byteOffset != (unsigned)-1");
                offset = child->byteOffset;
            }
            std::memcpy(out->nodes.data() + node->byteOffset + 4 * c, &offset, 4);
        }
    }
}

// All checks on the stripped bytes come before the first append, which is what leaves target
// untouched on failure.
bool SightBuildChunk(const float mapRect[4], unsigned bytes, const void* data,
                     const std::vector<SightBuildInput>& inputs, SightSolidLoader loader, void* user,
                     TArray<uint8_t>* target) {
    ASSERT_TEXT(data || !bytes, "stripData || !stripDataLength");
    ASSERT_TEXT(target, "buffer");
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    uint32_t magic = 0, version = 0;
    if (!MapChunkReadU32(&cursor, end, &magic) || magic != SIGHT_MAGIC ||
        !MapChunkReadU32(&cursor, end, &version) || version != SIGHT_VERSION)
        return false;
    if (!MapChunkRead(MAP_STAGE_STRIP, &cursor, end, 255, nullptr))
        return false;
    SightBuildBlocksOut blocks;
    SightBuildBlocks(mapRect, inputs, loader, user, &blocks);
    ByteArrayAppend(target, &magic, 4);
    ByteArrayAppend(target, &version, 4);
    const std::vector<uint8_t>* parts[3] = {&blocks.nodes, &blocks.placements, &blocks.models};
    // The tag of each block is its place in parts: 0 for nodes, 1 for placements, 2 for models.
    for (uint32_t tag = 0; tag < 3; ++tag) {
        MapChunkWrite(MAP_STAGE_BLOAT, tag, static_cast<uint32_t>(parts[tag]->size()), nullptr, target);
        ByteArrayAppend(target, parts[tag]->data(), static_cast<unsigned>(parts[tag]->size()));
    }
    MapChunkWrite(MAP_STAGE_BLOAT, 255, 0, nullptr, target);
    return true;
}

// Adds to the list without clearing it. A null file name becomes an empty one.
void SightInputsFromPlacements(const TArray<PropsPlacement>& props, const TArray<ZonePlacement>& zones,
                                std::vector<SightBuildInput>* inputs) {
    for (unsigned i = 0; i < props.Count(); ++i) {
        const PropsPlacement& p = props[i];
        if (p.flags & 0x80)
            continue;
        inputs->push_back({p.fileName ? p.fileName : L"", p.position, p.forward, p.up, p.scale,
                           static_cast<int32_t>(p.id)});
    }
    for (unsigned i = 0; i < zones.Count(); ++i) {
        const ZonePlacement& p = zones[i];
        inputs->push_back({p.file ? p.file : L"", p.position, {0, 1, 0}, p.up, p.scale, -1});
    }
}

// Null props or zones leave their list empty, and the chunk is still built from the rest, even
// with no placements at all.
bool SightBloatData(MapBloatState* state, uint32_t, unsigned bytes, const void* data, Props* props, Zones* zones,
                    MapProgress*, TArray<uint8_t>* target) {
    TArray<PropsPlacement> propList;
    TArray<ZonePlacement> zoneList;
    if (props)
        PropsGetPlacements(props, &propList);
    if (zones)
        ZonesGetPlacements(zones, 1, true, &zoneList);
    std::vector<SightBuildInput> inputs;
    SightInputsFromPlacements(propList, zoneList, &inputs);
    const float rect[4] = {state->params.x0, state->params.y0, state->params.x1, state->params.y1};
    return SightBuildChunk(rect, bytes, data, inputs, LoadModelSolids, nullptr, target);
}
