// The compass: walking across chunk borders with the minimap texture
// (only the entering strips copied) beside a plain copy of the whole window
// from the chunk images every frame; and the marker layout of 64 markers
// beside a plain loop writing the same quads.
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "game/ui/game/compass/cp_int.h"

namespace {

// A world of 4 x 4 chunk images whose blocks name their world block; the
// map covers 1,800 x 1,800 texels of it from texel (100, 100).
constexpr uint32_t kBenchCompassChunks = 4;
// Origin plus map size is 1,900 texels, inside the 4 * 512 = 2,048 the images cover. The origin
// must stay a multiple of 4, or map blocks would no longer line up with the 4 x 4 texel blocks of
// the images.
constexpr int32_t kBenchCompassOrigin = 100;
constexpr int32_t kBenchCompassMapTexels = 1800;
std::vector<CompassImage> s_benchCompassChunks;
std::vector<CompassMarker> s_benchCompassMarkers;
uint32_t s_benchCompassTextures;

// Fills the shared chunk list row by row, so chunk (cx, cy) sits at index cy * 4 + cx; the file
// ids and the plain copy both rely on that order. A second call finds the list filled and leaves
// it.
void BenchCompassMakeWorld() {
    if (!s_benchCompassChunks.empty())
        return;
    for (uint32_t cy = 0; cy < kBenchCompassChunks; ++cy) {
        for (uint32_t cx = 0; cx < kBenchCompassChunks; ++cx) {
            CompassImage image;
            image.width = image.height = COMPASS_CHUNK_TEXELS;
            image.bits.resize(128 * 128 * 8);
            for (uint32_t by = 0; by < 128; ++by) {
                for (uint32_t bx = 0; bx < 128; ++bx) {
                    // The two words differ for every block of the world, so a block copied from
                    // the wrong place shows up in the comparison. The set high bits keep a block
                    // from ever equalling a zero-filled one.
                    const uint32_t words[2] = {(cx * 128 + bx) | 0x57000000u, cy * 128 + by};
                    std::memcpy(&image.bits[(by * 128 + bx) * 8], words, 8);
                }
            }
            s_benchCompassChunks.push_back(std::move(image));
        }
    }
}

void BenchCompassMapRect(float out[4]) {
    out[0] = 0;
    out[1] = 0;
    out[2] = out[3] = 96.0f * kBenchCompassMapTexels;
}
bool BenchCompassNo() {
    return false;
}
uint32_t BenchCompassZero() {
    return 0;
}
void BenchCompassChunkRect(bool, uint32_t out[4]) {
    out[0] = out[1] = kBenchCompassOrigin;
    out[2] = out[3] = kBenchCompassOrigin + kBenchCompassMapTexels;
}
// Chunk (2, 1) gives 1000 + 1 * 4 + 2 = 1006, which the loader turns back into index 6. Outside
// the world the answer is 0, an id the loader refuses.
uint32_t BenchCompassChunkFile(uint32_t, uint32_t cx, uint32_t cy) {
    return cx < kBenchCompassChunks && cy < kBenchCompassChunks ? 1000 + cy * kBenchCompassChunks + cx : 0;
}
bool BenchCompassLoad(uint32_t fileId, CompassImage* out) {
    if (fileId < 1000 || fileId >= 1000 + kBenchCompassChunks * kBenchCompassChunks)
        return false;
    *out = s_benchCompassChunks[fileId - 1000];
    return true;
}
void BenchCompassTexture(const uint8_t*, uint32_t) {
    ++s_benchCompassTextures;
}
// Ids start at 1 and marker id n is at index n - 1, so the list must be filled with consecutive
// ids.
bool BenchCompassMarkerGet(uint32_t id, CompassMarker* out) {
    if (id == 0 || id > s_benchCompassMarkers.size())
        return false;
    *out = s_benchCompassMarkers[id - 1];
    return true;
}
// The cursor is the next index to read and moves on only when a marker is returned.
bool BenchCompassMarkerEnum(uint32_t* cursor, CompassMarker* out) {
    if (*cursor >= s_benchCompassMarkers.size())
        return false;
    *out = s_benchCompassMarkers[(*cursor)++];
    return true;
}
bool BenchCompassYes() {
    return true;
}
void BenchCompassDims(uint32_t* w, uint32_t* h) {
    *w = *h = 0;
}
const uint32_t* BenchCompassBits(uint32_t* words) {
    *words = 0;
    return nullptr;
}

bool BenchCompassPlayer(MathVec2*) {
    return false;
}
MathVec2 BenchCompassLook() {
    return {0, 1};
}

// The entries are matched by position, so their order must follow the members of CompassWorld.
const CompassWorld s_benchCompassWorld = {
    BenchCompassMapRect, BenchCompassNo,   BenchCompassZero,        BenchCompassChunkRect, BenchCompassZero,
    BenchCompassChunkFile, BenchCompassLoad, BenchCompassTexture,   BenchCompassMarkerGet, BenchCompassMarkerEnum,
    BenchCompassYes,     BenchCompassDims, BenchCompassBits,        BenchCompassPlayer,    BenchCompassZero,
    BenchCompassNo,      BenchCompassLook, BenchCompassNo,          nullptr,
};

// Frame i of the walk: a diagonal across the map and back, 40 units a frame.
MathVec2 BenchCompassWalk(int i) {
    // The frame number wraps at 1000: t runs from 0 to 39,960, then jumps back to the start. At 40
    // units a frame, crossing 32 texels (3,072 units) in x takes about 77 frames.
    const float t = static_cast<float>(i % 1000) * 40.0f;
    const float span = 96.0f * (kBenchCompassMapTexels - 200);
    const float d = t < span ? t : 2 * span - t;
    return {96.0f * 100 + d, 96.0f * kBenchCompassMapTexels - 96.0f * 100 - d * 0.7f};
}

// The plain reference: every block of the needed window from its chunk.
void BenchCompassPlainWindow(MathVec2 c, std::vector<uint8_t>* bits) {
    // World y runs against texel y, so it is flipped here, at 96 units a texel.
    const float ax = c.x, ay = 96.0f * kBenchCompassMapTexels - c.y;
    // The window reaches 4,500 units each way and is widened to multiples of 32 texels. For ax =
    // 49,560 the edges are texels 469 and 564, which become 448 and 576. The walk stays far enough
    // from the map's edge that no value is negative, where the division would round the wrong way.
    const int32_t x0 = static_cast<int32_t>(std::floor((ax - 4500) / 96)) / 32 * 32;
    const int32_t y0 = static_cast<int32_t>(std::floor((ay - 4500) / 96)) / 32 * 32;
    const int32_t x1 = (static_cast<int32_t>(std::ceil((ax + 4500) / 96)) + 31) / 32 * 32;
    const int32_t y1 = (static_cast<int32_t>(std::ceil((ay + 4500) / 96)) + 31) / 32 * 32;
    for (int32_t y = y0; y < y1; y += 4) {
        for (int32_t x = x0; x < x1; x += 4) {
            const int32_t wx = x + kBenchCompassOrigin, wy = y + kBenchCompassOrigin;
            const CompassImage& chunk = s_benchCompassChunks[(wy / 512) * kBenchCompassChunks + wx / 512];
            // The target wraps every 128 texels, so a block keeps its place while the window
            // moves. Map texel (452, 320) goes to column 17, row 16; it is read from world texel
            // (552, 420), which is column 10, row 105 of chunk 1.
            std::memcpy(&(*bits)[((y % 128) / 4 * 32 + (x % 128) / 4) * 8],
                        &chunk.bits[((wy % 512) / 4 * 128 + (wx % 512) / 4) * 8], 8);
        }
    }
}

BENCH(compass) {
    BenchCompassMakeWorld();

    // 1,000 frames of walking; the map keeps its window from round to round
    // as a walking player's would.
    CompassMap map(&s_benchCompassWorld);
    // Each side counts its own frames, so both walk the same path however their runs are
    // interleaved.
    int frame = 0;
    std::vector<uint8_t> plain(8192, 0);
    int plainFrame = 0;
    const uint32_t blocksBefore = map.BlocksCopied();
    s_benchCompassTextures = 0;
    for (int i = 0; i < 1000; ++i)
        map.Refresh(BenchCompassWalk(i));
    BenchReport("blocks copied in 1,000 frames", map.BlocksCopied() - blocksBefore, "blocks");
    BenchReport("textures made in 1,000 frames", s_benchCompassTextures, "textures");
    BenchReport("blocks a plain copy would write", 1000.0 * 32 * 32, "blocks");
    BenchCompare(
        "minimap walk per frame", "whole window copied", BenchPerItem("us/frame", 1, 1e6),
        [&] { map.Refresh(BenchCompassWalk(frame++)); },
        [&] { BenchCompassPlainWindow(BenchCompassWalk(plainFrame++), &plain); },
        [&] {
            // Both at the same place: the window's texels agree.
            CompassMap check(&s_benchCompassWorld);
            // 8,192 bytes are 32 x 32 blocks of 8 bytes, one 128 x 128 texel window.
            std::vector<uint8_t> whole(8192, 0);
            for (int i = 0; i < 1000; ++i)
                check.Refresh(BenchCompassWalk(i));
            // At frame 999 the window is 128 texels both ways (448 to 576 by 320 to 448), so this
            // one copy writes every block and the whole buffers can be compared.
            BenchCompassPlainWindow(BenchCompassWalk(999), &whole);
            return check.Bits() == whole;
        });

    // 64 markers spread around the centre, some beyond the rim.
    s_benchCompassMarkers.clear();
    for (uint32_t i = 0; i < 64; ++i) {
        const float a = static_cast<float>(i) * 0.7f;
        // The distance grows from 200 to 7,760 units; from i = 36 (4,520) on, markers lie beyond
        // the 4,500 unit rim.
        const float r = 200.0f + static_cast<float>(i) * 120.0f;
        s_benchCompassMarkers.push_back({i + 1, 20000 + r * std::cos(a), 20000 + r * std::sin(a), 0,
                                         COMPASS_MARKER_SHOWN, 500 + i});
    }
    const MathRect disc{0, 20, 256, 276};
    CompassMarkers markers(&s_benchCompassWorld, disc);
    const MathVec2 centre{20000, 20000}, rot{0.6f, 0.8f};
    std::vector<CompassMarkerVertex> quads[4];
    const auto plainLayout = [&] {
        for (auto& q : quads)
            q.clear();
        // k scales 4,500 units to 0.40625 of the disc's width, which is 104 of its 256 units.
        const float s = 256, half = s * 16 / 256, k = 0.40625f / 4500;
        for (uint32_t i = 0; i < 64; ++i) {
            const CompassMarker& m = s_benchCompassMarkers[i];
            float e = (m.x - centre.x) * k, f = (m.y - centre.y) * k;
            float g = e * e + f * f;
            // g goes in as the squared distance and comes back as the distance.
            MathFastSqrt(&g);
            // A marker past the rim is pulled back onto it along its own direction. g keeps the
            // true distance, which the alpha below needs.
            if (g > 0.40625f) {
                e *= 0.40625f / g;
                f *= 0.40625f / g;
            }
            const uint32_t color = (CompassMarkerAlpha(g, false) << 24) | 0xFFFFFF;
            // Turns the offset so that the direction of rot points along +y. An offset of 2,250
            // units along rot has length 0.203125 and lands at (128, 200), the 20 being the disc's
            // top offset.
            const float x = (e * rot.y - f * rot.x + 0.5f) * s, y = (e * rot.x + f * rot.y + 0.5f) * s + 20;
            // Picks a cell of a 4 x 4 grid: i = 6 is column 2, row 1, so (0.5, 0.25).
            const float cu = static_cast<float>(i % 16 % 4 * 32) / 128, cv = static_cast<float>(i % 16 / 4 * 32) / 128;
            auto& q = quads[i / 16];
            q.push_back({x - half, y + half, 0, color, cu, cv});
            q.push_back({x + half, y + half, 0, color, cu + 0.25f, cv});
            q.push_back({x - half, y - half, 0, color, cu, cv + 0.25f});
            q.push_back({x + half, y - half, 0, color, cu + 0.25f, cv + 0.25f});
        }
    };
    BenchCompare(
        "marker layout, 64 markers", "plain quad loop", BenchPerItem("us/frame", 1, 1e6),
        [&] { markers.Layout(centre, rot); }, plainLayout,
        [&] {
            if (markers.GroupCount() != 4)
                return false;
            for (uint32_t g = 0; g < 4; ++g) {
                const auto& a = markers.GroupVertices(g);
                // Sizes are compared first so that memcmp stays within both arrays. The match is
                // bit for bit, so even a reordered float sum in the plain loop could fail it.
                if (a.size() != quads[g].size() ||
                    std::memcmp(a.data(), quads[g].data(), a.size() * sizeof(CompassMarkerVertex)) != 0)
                    return false;
            }
            return true;
        });
}

}  // namespace
