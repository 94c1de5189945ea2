// The frontier's arithmetic: the influence field, the raster, the zero
// line's chains and the strips along them.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/ui/game/map/gmmapfrontier.h"

namespace {

// A segment narrower than this has no direction to lay its texture along:
// it ends the strip as a transparent one does.
constexpr float kFrontierMinSegmentWidth = 1.0e-3f;
// 16-bit indices: a strip piece needs up to four new vertices.
constexpr size_t kFrontierMaxVertices = 65536 - 4;

// A sample on an edge of the raster: value, gradient and other influence.
struct FrontierEdgeSample {
    // The zero default matters: an edge sample that has a position but no value yet gives a
    // product of zero, so no crossing is found on it.
    float value = 0, gx = 0, gy = 0, other = 0;
    float x = 0, y = 0;
};

// The crossing at the zero of the edge from a to b, when the values' product
// is negative.
bool FrontierCrossing(const FrontierEdgeSample& a, const FrontierEdgeSample& b, MapFrontierNode* node) {
    // The test is strict and negated, so a zero or a NaN on either end yields no crossing and
    // leaves the node untouched.
    if (!(a.value * b.value < 0))
        return false;
    // Linear interpolation along the edge: values 0.3 and -0.1 give t = 0.3 / 0.4 = 0.75, three
    // quarters of the way from a to b. The signs differ here, so the divisor cannot be zero.
    const float t = a.value / (a.value - b.value);
    node->prev = node->next = -1;
    node->x = a.x + t * (b.x - a.x);
    node->y = a.y + t * (b.y - a.y);
    node->gx = a.gx + t * (b.gx - a.gx);
    node->gy = a.gy + t * (b.gy - a.gy);
    node->other = a.other + t * (b.other - a.other);
    return true;
}

// A node without links counts as a head too, which lets the functions below treat a fresh crossing
// as a chain of one.
bool FrontierIsHead(const std::vector<MapFrontierNode>& nodes, int32_t n) {
    return nodes[n].prev < 0;
}

// Reverses the chain that ends in n (n becomes its other end's role).
void FrontierReverse(std::vector<MapFrontierNode>& nodes, int32_t end) {
    // Walk from the end through the chain, swapping the links.
    int32_t n = end;
    // Read before the loop, because the first swap changes what this test would answer. The walk
    // stops at a link of -1, so the chain must be open; a closed loop would never end it.
    const bool fromHead = FrontierIsHead(nodes, end);
    while (n >= 0) {
        MapFrontierNode& node = nodes[n];
        // The next step is taken from the old links; after the swap the same field leads back to
        // where the walk came from.
        const int32_t following = fromHead ? node.next : node.prev;
        std::swap(node.prev, node.next);
        n = following;
    }
}

// Links a waiting end w with a new node c: c becomes the chain's new end.
void FrontierExtend(std::vector<MapFrontierNode>& nodes, int32_t w, int32_t c) {
    // Chains grow at either end, so their direction carries no meaning. An old head gets the new
    // node in front of it, an old tail behind it.
    if (FrontierIsHead(nodes, w)) {
        nodes[c].next = w;
        nodes[w].prev = c;
    } else {
        nodes[w].next = c;
        nodes[c].prev = w;
    }
}

// Joins the chains ending in l and b.
void FrontierJoin(std::vector<MapFrontierNode>& nodes, int32_t l, int32_t b) {
    const bool lHead = FrontierIsHead(nodes, l);
    const bool bHead = FrontierIsHead(nodes, b);
    // Two heads or two tails cannot be linked as they are, since a link needs a tail followed by a
    // head. Turning b's chain around makes them differ. The two ends of one chain always differ,
    // so closing a loop takes the branches below without a reversal.
    if (lHead == bHead) {
        FrontierReverse(nodes, b);
        if (lHead) {  // b is now a tail: b -> l
            nodes[b].next = l;
            nodes[l].prev = b;
        } else {  // b is now a head: l -> b
            nodes[l].next = b;
            nodes[b].prev = l;
        }
    } else if (lHead) {
        nodes[b].next = l;
        nodes[l].prev = b;
    } else {
        nodes[l].next = b;
        nodes[b].prev = l;
    }
}

}  // namespace

CMapFrontierField::CMapFrontierField() {
    // Brings the tail in line with the member defaults: slope 1 / 1000 and offset 1, so influence
    // falls linearly from 1 at the point to 0 at 1000.
    m_tailSlope = m_valueAtStart / (m_falloffEnd - m_falloffStart);
    m_tailOffset = m_falloffEnd * m_tailSlope;
}

bool CMapFrontierField::SetFalloff(float halfDistance, float start, float end, float bias) {
    ASSERT_TEXT(start < end, "falloffStartDistance < falloffEndDistance");
    // The near law is 1 / (k d + 1), which is one half at d = 1 / k, the half distance. The
    // tolerance below therefore applies to this reciprocal and not to the distance itself.
    const float k = 1 / halfDistance;
    // On a refusal nothing is stored, so a series of tiny changes is measured against the last
    // accepted settings and takes effect once their total passes a tolerance.
    if (std::fabs(k - m_nearScale) <= 0.01f && std::fabs(start - m_falloffStart) <= 0.01f &&
        std::fabs(end - m_falloffEnd) <= 0.01f && std::fabs(bias - m_bias) <= 0.0001f)
        return false;
    m_nearScale = k;
    m_falloffStart = start;
    m_falloffEnd = end;
    m_bias = bias;
    // The tail is the straight line from this value at start down to zero at end, so the two laws
    // meet without a jump. With 20, 500 and 1000, k is 0.05, the value at start 1/26 = 0.0385 and
    // the offset 0.0769; at 500 the tail gives 0.0769 - 0.0385 = 0.0385 again.
    m_valueAtStart = 1 / (start * k + 1);
    m_endSquared = end * end;
    m_tailSlope = m_valueAtStart / (end - start);
    m_tailOffset = end * m_tailSlope;
    return true;
}

bool CMapFrontierField::SetControlPoint(uint32_t locationId, uint32_t faction, float x, float y) {
    ASSERT_TEXT(!std::isnan(x), "!isnan(controlPoint->position.x)");
    ASSERT_TEXT(!std::isnan(y), "!isnan(controlPoint->position.y)");
    // An id occurs at most once in the list: a known one is updated in place, and a new one is
    // appended after the loop.
    for (Point& p : m_points) {
        if (p.id != locationId)
            continue;
        if (p.faction == faction && std::fabs(p.x - x) <= 0.001f && std::fabs(p.y - y) <= 0.001f)
            return false;
        p.faction = faction;
        p.x = x;
        p.y = y;
        return true;
    }
    m_points.push_back({locationId, faction, x, y});
    return true;
}

bool CMapFrontierField::RemoveControlPoint(uint32_t locationId) {
    for (size_t i = 0; i < m_points.size(); ++i) {
        if (m_points[i].id == locationId) {
            m_points.erase(m_points.begin() + (std::ptrdiff_t)i);
            return true;
        }
    }
    return false;
}

MapFrontierSample CMapFrontierField::Sample(uint32_t faction, float x, float y) const {
    float sum[2] = {0, 0}, gx[2] = {0, 0}, gy[2] = {0, 0};
    for (const Point& p : m_points) {
        const float dx = x - p.x, dy = y - p.y;
        const float d2 = dx * dx + dy * dy;
        // Points at or beyond the end distance are skipped before the square root is taken; past
        // the end the linear tail would go negative.
        if (!(d2 < m_endSquared))
            continue;
        const float d = std::sqrt(d2);
        float f, g;
        if (d < m_falloffStart) {
            f = 1 / (m_nearScale * d + 1);
            // The slope's size divided by d, so that multiplying by dx and dy below gives a
            // vector. At the point itself no direction exists, and zero avoids the division. The
            // minus sign of the falling slope is left out, so the vector points away from the
            // control point, towards less influence.
            g = d > 0 ? m_nearScale * f * f / d : 0;
        } else {
            f = m_tailOffset - d * m_tailSlope;
            g = d > 0 ? m_tailSlope / d : 0;
        }
        // Every faction other than the one asked for counts as the rival side.
        const int side = p.faction == faction ? 0 : 1;
        sum[side] += f;
        gx[side] += dx * g;
        gy[side] += dy * g;
    }
    MapFrontierSample s;
    // A share maps a sum from 0 upwards into 0 to 1: a sum of 1 gives 0.5, a sum of 3 gives 0.75.
    const float shareF = 1 - 1 / (sum[0] + 1), shareO = 1 - 1 / (sum[1] + 1);
    // Where nothing reaches, the value is exactly minus the bias. With a bias of 0 that is zero,
    // which is no crossing, so no line is drawn where one faction's influence merely runs out.
    s.value = shareF - shareO - m_bias;
    // Points from the asked faction's side towards the rival's, the way the value falls;
    // BuildStrips relies on this sign to choose the side of the strip.
    s.gx = gx[0] / (sum[0] + 1) - gx[1] / (sum[1] + 1);
    s.gy = gy[0] / (sum[0] + 1) - gy[1] / (sum[1] + 1);
    s.other = sum[1];
    return s;
}

uint32_t CMapFrontierField::Alpha(float other) const {
    // The two early returns also keep the division below from meeting an empty band: with low
    // equal to high, a number takes one of them. A band from 1 to 3 and an influence of 2 give
    // 127.5, floored to 127.
    if (other <= m_alphaLow)
        return 0;
    if (other >= m_alphaHigh)
        return 255;
    return std::min<uint32_t>(255, (uint32_t)std::floor((other - m_alphaLow) / (m_alphaHigh - m_alphaLow) * 255));
}

MapFrontierRaster CMapFrontierField::RasterBounds() const {
    MapFrontierRaster raster;
    raster.cellSize = m_cellSize;
    // Zero columns and rows mean nothing to sample; Contour returns without nodes for such a
    // raster.
    if (m_points.empty())
        return raster;
    const float e = std::isnan(m_falloffEnd) ? 1000.0f : m_falloffEnd;
    float x0 = HUGE_VALF, y0 = HUGE_VALF, x1 = -HUGE_VALF, y1 = -HUGE_VALF;
    for (const Point& p : m_points) {
        x0 = std::min(x0, p.x - e);
        y0 = std::min(y0, p.y - e);
        x1 = std::max(x1, p.x + e);
        y1 = std::max(y1, p.y + e);
    }
    const float width = x1 - x0, height = y1 - y0;
    if (std::isnan(width) || std::isnan(height)) {
        LogMsgA(0, "NaN from CalculateRasterBounds: %g, %g, %g, %g, %g, %g\n", x0, x1, y0, y1, width, height);
        return raster;
    }
    raster.x0 = x0;
    raster.y0 = y0;
    // A raster of more samples than a world needs many times over is a
    // setting gone wrong: sample none.
    const double columns = std::ceil(width / m_cellSize), rows = std::ceil(height / m_cellSize);
    // The limit equals 4096 x 4096 samples. The negated comparison also refuses NaN and infinity,
    // such as a cell size of 0 produces, before the casts to integers. Points at x 1000 and 1097
    // with an end of 1000 span 2097, so cells of 100 give 21 columns.
    if (!(columns * rows <= 16.0 * 1024 * 1024)) {
        LogMsgA(0, "Frontier raster of %g x %g samples refused.\n", columns, rows);
        return raster;
    }
    raster.columns = (uint32_t)columns;
    raster.rows = (uint32_t)rows;
    return raster;
}

void CMapFrontierField::SampleRaster(uint32_t faction, const MapFrontierRaster& raster,
                                     std::vector<float>* values) const {
    // Sample (i, j) lands at index (j - 1) * columns + i - 1.
    values->resize((size_t)raster.columns * raster.rows);
    size_t k = 0;
    for (uint32_t j = 1; j <= raster.rows; ++j)
        for (uint32_t i = 1; i <= raster.columns; ++i)
            (*values)[k++] = Sample(faction, raster.x0 + i * raster.cellSize, raster.y0 + j * raster.cellSize).value;
}

void CMapFrontierField::Contour(uint32_t faction, const MapFrontierRaster& raster, std::vector<MapFrontierNode>* out,
                                std::vector<int32_t>* chains) const {
    std::vector<MapFrontierNode>& nodes = *out;
    nodes.clear();
    chains->clear();
    if (!raster.columns || !raster.rows)
        return;
    const float c = raster.cellSize;
    // Column i's sample of the previous row and the chain end waiting on its
    // top edge; the previous sample of this row and the end on its right.
    struct Waiting {
        FrontierEdgeSample sample;
        int32_t end = -1;
    };
    // One row of state is enough, as a cell needs just its left and lower neighbours. Ends are
    // kept as indices because nodes may move in memory when the vector grows.
    std::vector<Waiting> below(raster.columns + 1);
    for (uint32_t i = 0; i <= raster.columns; ++i) {
        below[i].sample.x = raster.x0 + i * c;
        below[i].sample.y = raster.y0;
    }
    for (uint32_t j = 1; j <= raster.rows; ++j) {
        // A fresh left side for each row: no chain end carries over from the end of the previous
        // row, and its zero value keeps the raster's outer edge free of crossings.
        Waiting left;
        left.sample.x = raster.x0;
        left.sample.y = raster.y0 + j * c;
        for (uint32_t i = 1; i <= raster.columns; ++i) {
            FrontierEdgeSample here;
            here.x = raster.x0 + i * c;
            here.y = raster.y0 + j * c;
            const MapFrontierSample s = Sample(faction, here.x, here.y);
            here.value = s.value;
            here.gx = s.gx;
            here.gy = s.gy;
            here.other = s.other;

            MapFrontierNode node;
            int32_t right = -1, top = -1;
            // The cell's right edge runs from the sample below to this one, its top edge from the
            // left sample to this one. Both need the old neighbours, so these are replaced at the
            // end of the step.
            if (FrontierCrossing(below[i].sample, here, &node)) {
                right = (int32_t)nodes.size();
                nodes.push_back(node);
            }
            if (FrontierCrossing(left.sample, here, &node)) {
                top = (int32_t)nodes.size();
                nodes.push_back(node);
            }
            const int32_t l = left.end, b = below[i].end;
            // With crossings on all four edges the left and lower ends are joined here, and the
            // right and top ones form a separate chain below.
            if (l >= 0 && b >= 0) {
                FrontierJoin(nodes, l, b);
            } else if (l >= 0 || b >= 0) {
                // The chain goes on through the right crossing, else the
                // top one; the new end then waits on that edge.
                const int32_t next = right >= 0 ? right : top;
                // Without a way out of the cell the chain simply stays open at this end.
                if (next >= 0)
                    FrontierExtend(nodes, l >= 0 ? l : b, next);
            }
            // Whatever of the new crossings is still unlinked starts a chain.
            const bool rightFree = right >= 0 && nodes[right].prev < 0 && nodes[right].next < 0;
            const bool topFree = top >= 0 && nodes[top].prev < 0 && nodes[top].next < 0;
            // A single free crossing needs no links; it waits as a chain of one for the
            // neighbouring cell.
            if (rightFree && topFree) {
                nodes[top].next = right;
                nodes[right].prev = top;
            }
            left.sample = here;
            // Stored even when -1, as is the end below: an end already used must not be picked up
            // by a second cell.
            left.end = right;
            below[i].sample = here;
            below[i].end = top;
        }
    }

    // The representatives: every head, then one node of every closed loop.
    std::vector<uint8_t> seen(nodes.size(), 0);
    // Heads come first because every open chain has exactly one. What stays unseen afterwards lies
    // on closed loops, where each node has a predecessor.
    for (int32_t n = 0; n < (int32_t)nodes.size(); ++n) {
        if (nodes[n].prev >= 0)
            continue;
        chains->push_back(n);
        for (int32_t k = n; k >= 0 && !seen[k]; k = nodes[k].next)
            seen[k] = 1;
    }
    for (int32_t n = 0; n < (int32_t)nodes.size(); ++n) {
        if (seen[n])
            continue;
        chains->push_back(n);
        for (int32_t k = n; k >= 0 && !seen[k]; k = nodes[k].next)
            seen[k] = 1;
    }
}

void CMapFrontierField::BuildStrips(const std::vector<MapFrontierNode>& nodes, const std::vector<int32_t>& chains,
                                    float widthFactor, std::vector<MapFrontierVertex>* vertices,
                                    std::vector<uint16_t>* indices, MapFrontierStripStats* stats) const {
    MapFrontierStripStats counts;
    // The outer point, middle point and alpha of a node.
    struct Placed {
        float ox, oy, mx, my;
        uint32_t alpha;
    };
    auto place = [this](const MapFrontierNode& n) {
        float nx = 0, ny = 0;
        // A node without a gradient keeps its outer point on the line itself, which narrows the
        // strip there instead of dividing by zero.
        const float len = std::sqrt(n.gx * n.gx + n.gy * n.gy);
        if (len > 0) {
            // Against the gradient, so the strip lies on the side of the faction the field was
            // sampled for.
            nx = -MAP_FRONTIER_STRIP_WIDTH * n.gx / len;
            ny = -MAP_FRONTIER_STRIP_WIDTH * n.gy / len;
        }
        return Placed{n.x + nx, n.y + ny, n.x + nx / 2, n.y + ny / 2, Alpha(n.other)};
    };
    auto emit = [vertices](float x, float y, uint32_t alpha, float u, float v) {
        vertices->push_back({x, y, 0, alpha << 24 | 0xFFFFFF, u, v});
    };
    for (int32_t start : chains) {
        ++counts.chains;
        float u = 0;
        bool restart = true;
        int32_t a = start;
        Placed pa = place(nodes[a]);
        while (a >= 0) {
            const int32_t b = nodes[a].next;
            if (b < 0)
                break;
            // Keeps u small on long chains. Taking off a whole number preserves its fraction,
            // 1000.5 becoming 0.5, but the last vertices still carry the old u, so a new pair must
            // be emitted.
            if (u > 1000) {
                u -= 1000;
                restart = true;
            } else if (u < -1000) {
                u += 1000;
                restart = true;
            }
            const Placed pb = place(nodes[b]);
            const MapFrontierNode& na = nodes[a];
            const MapFrontierNode& nb = nodes[b];
            // The width is measured between the midpoints of the two long sides: 32 when both
            // normals agree, about 22.6 when they are at right angles, 0 when they oppose each
            // other.
            const float wx = (pa.ox + pb.ox) / 2 - (na.x + nb.x) / 2, wy = (pa.oy + pb.oy) / 2 - (na.y + nb.y) / 2;
            const float W = std::sqrt(wx * wx + wy * wy);
            const float lx = pb.mx - pa.mx, ly = pb.my - pa.my;
            const float L = std::sqrt(lx * lx + ly * ly);
            const bool flat = !(W >= kFrontierMinSegmentWidth);
            // The texture advances by length over width, which keeps its proportions: a middle
            // line of 64 at a width of 32 and factor 1 adds 2 to u.
            const float ub = flat ? u : u + L / W * widthFactor;
            // One visible end is enough, so the strip can fade to nothing within a segment. Once
            // the vertex limit is reached further segments are dropped, as 16-bit indices could
            // not address them.
            if ((pa.alpha || pb.alpha) && !flat && vertices->size() < kFrontierMaxVertices) {
                if (restart) {
                    emit(pa.ox, pa.oy, pa.alpha, u, 1);
                    emit(na.x, na.y, pa.alpha, u, 0);
                    restart = false;
                    ++counts.runs;
                }
                emit(pb.ox, pb.oy, pb.alpha, ub, 1);
                emit(nb.x, nb.y, pb.alpha, ub, 0);
                const uint16_t k = (uint16_t)vertices->size();
                ASSERT(k >= 4);
                // The last four vertices are outer and border point of a, then of b. The first
                // segment gives 0 1 2 and 2 1 3; the next adds two vertices and gives 2 3 4 and 4
                // 3 5.
                const uint16_t tri[6] = {(uint16_t)(k - 4), (uint16_t)(k - 3), (uint16_t)(k - 2),
                                         (uint16_t)(k - 2), (uint16_t)(k - 3), (uint16_t)(k - 1)};
                indices->insert(indices->end(), tri, tri + 6);
                ++counts.segments;
            } else {
                // The next visible segment must emit its own starting pair, or it would be
                // stitched to the vertices before the gap.
                restart = true;
            }
            // Advances over skipped segments too, so the texture keeps its place along the line
            // across a gap.
            u = ub;
            a = b;
            pa = pb;
            // A closed loop ends here, after the segment back to its first node has been handled;
            // an open chain ends at the missing next link.
            if (a == start)
                break;
        }
    }
    if (stats)
        *stats = counts;
}
