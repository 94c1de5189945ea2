// The prop collision builder: the path input of every prop, made from its
// model's collision points while the Props chunk is expanded (props_int.h).
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/map/mapprogress.h"
#include "engine/map/props/props_int.h"

namespace {

// Turns packed prop records into path input points. The builder walks the records, loads a named
// model's points once, thins them, moves them into the world and sorts them into a ground list
// (group 0) and a surface list. Running bases shift group and portal numbers so that those of
// different props stay apart, and the owner table leads from a shifted group back to its prop. The
// caller's arrays are filled after the whole run has succeeded, so a failed run adds nothing to
// them, though records may already carry new radii.
constexpr unsigned BIG_STEP = 65536;
// A middle point nearer than this to the line through its neighbours goes.
constexpr float THIN_DISTANCE = 2.0f;

// first and count mark a slice of the builder's m_points. An index is kept rather than a pointer,
// because later loads append to that array and may move it.
struct CacheEntry {
    std::wstring fileName;
    uint32_t count = 0;
    uint32_t first = 0;
    float radius = 0;
};

// Whether a world coordinate can be rounded (NaN cannot): positions and
// model points come from files.
bool InRoundingRange(float value) {
    return value >= -(float)0x001FFFFF && value <= (float)0x001FFFFF;
}

float PropsCollisionReadF32(const uint8_t* data) {
    float value;
    std::memcpy(&value, data, sizeof(value));
    return value;
}

void WriteF32(uint8_t* data, float value) {
    std::memcpy(data, &value, sizeof(value));
}

// The models' collision data. The archive fills on demand: a model file it
// does not hold yet fails this expansion (the map load reports the chunk)
// rather than the client.
bool ModelSource(const wchar_t* fileName, TArray<ModelCollisionPoint>* points, TArray<ModelCollisionShape>* shapes) {
    const uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
    if (fileId && !(ArchiveHasDefault() && ArchiveFileExists(nullptr, fileId, 0))) {
        LogMsgA(LOG_DIAGNOSTIC, "Prop FileExists: %08x", fileId);
        return false;
    }
    // A file that does not open still counts as success: nothing is added, so the prop gets radius
    // 0 and no model points instead of ending the build.
    if (HFile file = ModelOpenCollision(fileName, nullptr)) {
        ModelReadCollision(file, nullptr, nullptr, points, shapes);
        HandleClose(file);
    }
    return true;
}

PropsCollisionSource s_source = ModelSource;

class PropsCollisionBuilder {
public:
    PropsCollisionBuilder() {
        m_points.SetChunkSize(BIG_STEP);
        m_owners.SetChunkSize(BIG_STEP);
        m_ground.SetChunkSize(BIG_STEP);
        m_surface.SetChunkSize(BIG_STEP);
    }

    bool Run(uint32_t count, unsigned recordBytes, uint8_t* records, const std::vector<const wchar_t*>& names,
             MapProgress* progress);

    TArray<ModelCollisionPoint> m_points;  // every cached model's points
    TArray<uint16_t> m_owners;
    TArray<PathInputPoint> m_ground;
    TArray<PathInputPoint> m_surface;

private:
    const CacheEntry* Load(const wchar_t* fileName);
    bool BuildProp(uint32_t k, const MathVec3& position, float scale, float fx, float fy, const CacheEntry& model);

    std::unordered_multimap<uint32_t, std::unique_ptr<CacheEntry>> m_cache;
    TArray<ModelCollisionShape> m_shapes;
    TArray<ModelCollisionPoint> m_tmpPointArray;
    uint32_t m_groupBase = 0;
    uint32_t m_portalBase = 0;
};

// Returns the cached entry for a name, or reads the model and appends its points to m_points. A
// model without points is cached too; a failed read is not, and its partial points are taken back.
const CacheEntry* PropsCollisionBuilder::Load(const wchar_t* fileName) {
    const uint32_t hash = StrHashI(fileName);
    auto range = m_cache.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it)
        if (!StrCmpI(it->second->fileName.c_str(), fileName))
            return it->second.get();
    std::unique_ptr<CacheEntry> entry(new CacheEntry());
    entry->fileName = fileName;
    entry->first = m_points.Count();
    m_shapes.Truncate(0);
    if (!s_source(fileName, &m_points, &m_shapes)) {
        m_points.Truncate(entry->first);
        return nullptr;
    }
    entry->count = m_points.Count() - entry->first;
    // The radius comes from the first shape of kind 0, else from the last shape, else it is 0.
    // Kinds 2, 0, 3 choose the second shape; kinds 2, 3, 1 choose the third.
    const ModelCollisionShape* pick = m_shapes.Count() ? &m_shapes[m_shapes.Count() - 1] : nullptr;
    for (unsigned i = 0; i < m_shapes.Count(); ++i)
        if (m_shapes[i].kind == 0) {
            pick = &m_shapes[i];
            break;
        }
    entry->radius = pick ? pick->a : 0.0f;
    const CacheEntry* result = entry.get();
    m_cache.emplace(hash, std::move(entry));
    return result;
}

// Thins in model space first, so THIN_DISTANCE is measured before scaling, then places the kept
// points in the world. On false some points may already be in the lists, so the builder must not
// be used further.
bool PropsCollisionBuilder::BuildProp(uint32_t k, const MathVec3& position, float scale, float fx, float fy,
                        const CacheEntry& model) {
    ASSERT_TEXT(!m_tmpPointArray.Count(), "!m_tmpPointArray.Count()");
    // Thinning: a run of like points that stay near the line from the anchor
    // to the point after them keeps only its ends.
    const ModelCollisionPoint* points = m_points.Ptr() + model.first;
    const uint32_t n = model.count;
    for (uint32_t i = 0; i < n;) {
        const ModelCollisionPoint& a = points[i];
        m_tmpPointArray.Add(a);
        uint32_t next = i + 1;
        if (!(a.flags & (PATH_INPUT_START | PATH_INPUT_END))) {
            while (next + 1 < n) {
                const ModelCollisionPoint& mid = points[next];
                const ModelCollisionPoint& m = points[next + 1];
                if ((mid.flags & PATH_INPUT_END) || mid.flags != a.flags || mid.group != a.group ||
                    mid.portal != a.portal)
                    break;
                // (ux, uy) is perpendicular to the line from a to m, and recip turns from its
                // squared length into about 1 / length, so off is the signed distance of mid from
                // that line. For a (0, 0), mid (10, 1), m (20, 0) it is -20 / 20 = -1 and mid
                // goes; with mid (10, 3) it is -3 and mid stays.
                const float ux = m.y - a.y, uy = a.x - m.x;
                float recip = ux * ux + uy * uy;
                MathFastRecipSqrt(&recip);
                const float off = ((mid.x - a.x) * ux + (mid.y - a.y) * uy) * recip;
                if (!(std::fabs(off) < THIN_DISTANCE))
                    break;
                ++next;
            }
        }
        // Continues at the first point not dropped, the new anchor. The last point has no
        // successor to form a line with, so it is kept.
        i = next;
    }

    uint32_t maxGroup = 0, maxPortal = 0;
    bool haveLast = false;
    PathInputPoint last = {};
    uint32_t lastGroup = 0;
    for (unsigned i = 0; i < m_tmpPointArray.Count(); ++i) {
        const ModelCollisionPoint& p = m_tmpPointArray[i];
        // Turns the model's +y axis onto (fx, fy): forward (0, 1) leaves a point's direction
        // alone, while forward (1, 0) takes (1, 0) to (0, -1).
        const float wx = position.x + scale * (fy * p.x + fx * p.y);
        const float wy = position.y + scale * (fy * p.y - fx * p.x);
        if (!InRoundingRange(wx) || !InRoundingRange(wy)) {
            LogMsgA(LOG_DIAGNOSTIC, "Props: prop %u has collision points out of range", k);
            m_tmpPointArray.Truncate(0);
            return false;
        }
        const float x = (float)MathRoundToInt(wx);
        const float y = (float)MathRoundToInt(wy);
        const float z = position.z + scale * p.z;
        // Rounding can bring neighbours together; a point equal to the last one written, in the
        // same group, is left out. After an end point it is kept.
        if (haveLast && !(last.flags & PATH_INPUT_END) && last.x == x && last.y == y && last.z == z &&
            lastGroup == p.group)
            continue;
        // Number 0 means none and stays 0; other numbers move up by the bases. With m_groupBase 3,
        // group 2 becomes 5.
        PathInputPoint out = {x, y, z, p.group ? p.group + m_groupBase : 0,
                              p.flags | (p.portal ? PATH_INPUT_PORTAL : 0u),
                              (uint16_t)(p.portal ? p.portal + m_portalBase : 0),
                              (uint16_t)(p.portal && p.portalGroup ? p.portalGroup + m_groupBase : 0)};
        (p.group ? m_surface : m_ground).Add(out);
        if (p.group > maxGroup)
            maxGroup = p.group;
        if (p.portal > maxPortal)
            maxPortal = p.portal;
        last = out;
        lastGroup = p.group;
        haveLast = true;
    }
    m_tmpPointArray.Truncate(0);
    m_portalBase += maxPortal;
    if (maxGroup) {
        const unsigned old = m_owners.Count();
        // The table is indexed by shifted group. With a base of 3 and groups up to 2 it grows to 6
        // entries, and slots 4 and 5 receive k.
        m_owners.SetCount(m_groupBase + maxGroup + 1, m_groupBase + maxGroup + 1);
        for (unsigned j = old; j < m_owners.Count(); ++j)
            m_owners[j] = 0;
        for (uint32_t j = 1; j <= maxGroup; ++j)
            m_owners[m_groupBase + j] = (uint16_t)k;
        m_groupBase += maxGroup;
    }
    return true;
}

// A record is a fixed part followed by its footprint points of 8 bytes, so records can be found
// only by walking them in order.
bool PropsCollisionBuilder::Run(uint32_t count, unsigned recordBytes, uint8_t* records, const std::vector<const wchar_t*>& names,
                  MapProgress* progress) {
    unsigned offset = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // offset never exceeds recordBytes, so the subtraction cannot wrap.
        if (recordBytes - offset < PROP_REC_BYTES)
            return false;
        uint8_t* record = records + offset;
        const uint32_t footprint = record[PROP_REC_FOOTPRINT];
        // Dividing what is left avoids overflow: with 20 bytes after the fixed part, 2 footprint
        // points fit and 3 are refused.
        if ((recordBytes - offset - PROP_REC_BYTES) / 8 < footprint)
            return false;
        uint16_t nameIndex;
        std::memcpy(&nameIndex, record + PROP_REC_NAME, 2);
        if (nameIndex >= names.size())
            return false;
        const CacheEntry* model = Load(names[nameIndex]);
        if (!model)
            return false;
        const uint8_t* vertex = record + PROP_REC_BYTES;
        for (uint32_t v = 0; v < footprint; ++v, vertex += 8)
            m_ground.Add({PropsCollisionReadF32(vertex), PropsCollisionReadF32(vertex + 4), 0.0f, 0, 0, 0, 0});
        // Closes the footprint's chain, so that it does not run on into the ground points that
        // follow.
        if (footprint)
            m_ground[m_ground.Count() - 1].flags = PATH_INPUT_END;
        const float scale = PropsCollisionReadF32(record + PROP_REC_SCALE);
        WriteF32(record + PROP_REC_RADIUS, scale * model->radius);
        if (model->count && !(record[PROP_REC_FLAGS] & PROP_FLAG_NO_COLLISION)) {
            const MathVec3 position = {PropsCollisionReadF32(record + PROP_REC_POSITION), PropsCollisionReadF32(record + PROP_REC_POSITION + 4),
                                       PropsCollisionReadF32(record + PROP_REC_POSITION + 8)};
            if (!BuildProp(i, position, scale, PropsCollisionReadF32(record + PROP_REC_FORWARD),
                           PropsCollisionReadF32(record + PROP_REC_FORWARD + 4), *model))
                return false;
        }
        if (progress)
            MapProgressSet(progress, (float)(i + 1) / (float)count);
        offset += PROP_REC_BYTES + footprint * 8;
    }
    return true;
}

}  // namespace

void PropsSetCollisionSource(PropsCollisionSource source) {
    s_source = source ? source : ModelSource;
}

bool PropsBuildCollision(uint32_t count, unsigned recordBytes, uint8_t* records,
                         const std::vector<const wchar_t*>& names, MapProgress* progress,
                         TArray<PathInputPoint>* collisionPoints, TArray<uint16_t>* owners,
                         TArray<MathVec3>* portalPoints) {
    PropsCollisionBuilder builder;
    if (!builder.Run(count, recordBytes, records, names, progress))
        return false;
    // Ground points go first, surface points after them; the outputs are appended to, not cleared.
    for (unsigned i = 0; i < builder.m_ground.Count(); ++i)
        collisionPoints->Add(builder.m_ground[i]);
    for (unsigned i = 0; i < builder.m_surface.Count(); ++i)
        collisionPoints->Add(builder.m_surface[i]);
    for (unsigned i = 0; i < builder.m_owners.Count(); ++i)
        owners->Add(builder.m_owners[i]);
    // A portal point that ends the ground points has no second end: it
    // makes no segment.
    for (unsigned i = 0; i + 1 < builder.m_ground.Count(); ++i) {
        const PathInputPoint& a = builder.m_ground[i];
        if (!(a.flags & PATH_INPUT_PORTAL))
            continue;
        const PathInputPoint& b = builder.m_ground[i + 1];
        portalPoints->Add({a.x, a.y, a.z});
        portalPoints->Add({b.x, b.y, b.z});
    }
    return true;
}
