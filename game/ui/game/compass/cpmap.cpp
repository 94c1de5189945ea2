// The compass's minimap texture: a 128 x 128 texel DXT1 window over the
// current map, one texel per 96 x 96 world units, addressed with
// wrap-around so that moving fills only the strips that come into view.
// Blocks are copied whole from the map's own image or from the world's
// 512 x 512 chunk images; what neither covers shows the default image.
#include <cmath>
#include <cstring>

#include "base/rtl/log.h"
#include "game/ui/game/compass/cp_int.h"

namespace {

// Refresh turns a centre into a window of map texels and, once the current window no longer covers
// it, passes the strips that came into view to Fill. Fill chooses a source for each part of a
// strip and hands it to FillOwnImage, CopyChunk or FillDefault, which all write through PutBlock.
// Three spaces meet here: map texels counted from the map's top left corner, world texels offset
// by the chunk rectangle, and texture texels wrapped by the texture size. Start, run by the first
// Refresh, reads the map rectangle that the later steps and TexTransform depend on.
constexpr uint32_t kCompassMapBlockBytes = 8;

// Floored division and a remainder that is never negative.
int32_t CompassMapFloorDiv(int32_t a, int32_t b) {
    // Integer division rounds toward zero, so an inexact quotient of operands with unlike signs is
    // one too high: -40 / 32 gives -1 with a remainder, and the step down makes it -2.
    int32_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// b must be positive. -4 against 128 leaves -4, which becomes 124, so texels left of or above the
// map still index a real block.
int32_t CompassMapMod(int32_t a, int32_t b) {
    const int32_t r = a % b;
    return r < 0 ? r + b : r;
}

// Clearing the lowest set bit of a power of two leaves nothing: 8 & 7 is 0, but 12 & 11 is 8. Zero
// would pass that test, so it is ruled out first.
bool CompassMapIsPow2(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

// Upper edges are exclusive, and an inverted rectangle counts as empty too, which Fill relies on
// for the strips around the valid region.
bool CompassMapRectEmpty(const CompassTexRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

int32_t CompassMapClamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

// The default image is loaded here, while the texture memory waits for the first Refresh. The
// world pointer is kept and called again later, so the world has to outlive this object.
CompassMap::CompassMap(const CompassWorld* world) : m_world(world) {
    m_worldIndex = world->worldIndex();
    CompassImage image;
    // The size test keeps FillDefault's reads inside bits: an 8 x 8 image is 2 x 2 blocks and
    // needs 32 bytes.
    if (world->loadImage(COMPASS_DEFAULT_IMAGE_FILE, &image) && CompassMapIsPow2(image.width) &&
        CompassMapIsPow2(image.height) && image.width >= 4 && image.height >= 4 &&
        image.bits.size() >= static_cast<size_t>(image.width / 4) * (image.height / 4) * kCompassMapBlockBytes) {
        m_default = std::move(image);
    } else {
        // One white block stands in for a default image that cannot serve.
        m_default.bits.assign(kCompassMapBlockBytes, 0xFF);
        // 4 x 4 texels make one block, so FillDefault's wrapped indices come out as 0 everywhere.
        m_default.width = 4;
        m_default.height = 4;
    }
}

void CompassMap::CacheEntry(uint32_t index, int32_t* cx, int32_t* cy, uint32_t* stamp) const {
    *cx = m_cache[index].cx;
    *cy = m_cache[index].cy;
    *stamp = m_cache[index].stamp;
}

void CompassMap::Start() {
    // A non-zero m_size also tells Refresh that Start has run. The buffer below is 32 x 32 blocks
    // of 8 bytes, 8192 in all.
    m_size = COMPASS_MAP_SIZE;
    m_bits.assign(static_cast<size_t>(m_size / 4) * (m_size / 4) * kCompassMapBlockBytes, 0);
    m_world->mapRect(m_mapRect);
    // The map's size in texels, 19200 world units giving 200. Rounding to nearest keeps a quotient
    // just under a whole number from losing a texel.
    m_valid = {0, 0, static_cast<int32_t>(std::lround((m_mapRect[2] - m_mapRect[0]) / COMPASS_MAP_TEXELS)),
               static_cast<int32_t>(std::lround((m_mapRect[3] - m_mapRect[1]) / COMPASS_MAP_TEXELS))};
}

bool CompassMap::Refresh(MathVec2 centre) {
    if (m_size == 0)
        Start();
    const float texel = static_cast<float>(COMPASS_MAP_TEXELS);
    const float ax = centre.x - m_mapRect[0];
    // World y grows upward but texel rows grow downward, so rows are measured from the map's top
    // edge.
    const float ay = m_mapRect[3] - centre.y;
    // A centre that is not a usable world point (an agent's position from
    // the server) keeps the window as it is.
    constexpr float kCompassMapFar = 96.0f * (1 << 24);
    // The negated less-than also refuses NaN, for which no less-than holds. The limit is 2^24
    // texels, which keeps the casts to int32_t below in range.
    if (!(std::fabs(ax) < kCompassMapFar) || !(std::fabs(ay) < kCompassMapFar))
        return false;
    const auto down32 = [](float v) {
        return CompassMapFloorDiv(static_cast<int32_t>(std::floor(v)), 32) * 32;
    };
    const auto up32 = [](float v) {
        return -CompassMapFloorDiv(-static_cast<int32_t>(std::ceil(v)), 32) * 32;
    };
    // Rounding outward to 32 keeps the edges on block boundaries. At texel 100 a range of 4500
    // units needs 53.125 to 146.875, which becomes 32 to 160. A span of 93.75 can grow to 128 at
    // most, so the window never overlaps itself when wrapped into the texture.
    const CompassTexRect need{down32((ax - COMPASS_RANGE) / texel), down32((ay - COMPASS_RANGE) / texel),
                              up32((ax + COMPASS_RANGE) / texel), up32((ay + COMPASS_RANGE) / texel)};
    const CompassTexRect& old = m_window;
    // Containment is tested, not equality, so a smaller need changes nothing: at texel 112.5 it is
    // 64 to 160, still inside 32 to 160.
    if (need.x0 >= old.x0 && need.x1 <= old.x1 && need.y0 >= old.y0 && need.y1 <= old.y1)
        return false;

    // CopyChunk stamps the chunks it loads with this number, so those loaded in one update share
    // an age.
    ++m_update;
    const auto clipRange = [](int32_t v, int32_t lo, int32_t hi) {
        const int32_t m = v < hi ? v : hi;
        return m > lo ? m : lo;
    };
    // The overlap of the old and new windows; without one it collapses onto an edge of need, and
    // the strips still cover all of need. Moving from texel 100 to 114 makes need 64 to 192 across
    // and kept 64 to 160, so only the right strip, 160 to 192, is filled.
    const CompassTexRect kept{clipRange(old.x0, need.x0, need.x1), clipRange(old.y0, need.y0, need.y1),
                              clipRange(old.x1, need.x0, need.x1), clipRange(old.y1, need.y0, need.y1)};
    const CompassTexRect above{need.x0, need.y0, need.x1, kept.y0};
    const CompassTexRect below{need.x0, kept.y1, need.x1, need.y1};
    if (!CompassMapRectEmpty(above))
        Fill(above);
    if (!CompassMapRectEmpty(below))
        Fill(below);
    if (kept.y0 < kept.y1) {
        const CompassTexRect left{need.x0, kept.y0, kept.x0, kept.y1};
        const CompassTexRect right{kept.x1, kept.y0, need.x1, kept.y1};
        if (!CompassMapRectEmpty(left))
            Fill(left);
        if (!CompassMapRectEmpty(right))
            Fill(right);
    }
    // old refers to m_window, so this has to stay after kept is computed; otherwise kept would
    // equal need and no strip would be filled.
    m_window = need;
    ++m_texturesMade;
    m_world->textureCreate(m_bits.data(), m_size);
    return true;
}

CompassTexTransform CompassMap::TexTransform(MathVec2 centre, MathVec2 rot) const {
    const float across = static_cast<float>(COMPASS_MAP_TEXELS * COMPASS_MAP_SIZE);
    // Coordinates count whole textures and may pass 1, as 24000 / 12288 does, so they rely on the
    // same wrap-around as PutBlock. The map rectangle comes from Start, so a Refresh has to come
    // first.
    return CompassTexTransformTurn(rot, (centre.x - m_mapRect[0]) / across, (m_mapRect[3] - centre.y) / across,
                                   COMPASS_RANGE / across);
}

void CompassMap::PutBlock(int32_t x, int32_t y, const uint8_t* block) {
    const int32_t size = static_cast<int32_t>(m_size);
    // Texel 160 wraps to 32 and lands in block 8, replacing the column 128 texels to its left.
    // Wrapping before dividing keeps negative texels right.
    const int32_t bx = CompassMapMod(x, size) / 4;
    const int32_t by = CompassMapMod(y, size) / 4;
    std::memcpy(&m_bits[(static_cast<size_t>(by) * (m_size / 4) + bx) * kCompassMapBlockBytes], block,
                kCompassMapBlockBytes);
    ++m_blocksCopied;
}

void CompassMap::FillDefault(const CompassTexRect& f) {
    const int32_t bw = static_cast<int32_t>(m_default.width / 4);
    const int32_t bh = static_cast<int32_t>(m_default.height / 4);
    for (int32_t y = f.y0; y < f.y1; y += 4) {
        // Blocks are counted from the map's corner, not from f, so the pattern runs on unbroken
        // across strips filled at different times.
        const int32_t sy = CompassMapMod(CompassMapFloorDiv(y, 4), bh);
        for (int32_t x = f.x0; x < f.x1; x += 4) {
            const int32_t sx = CompassMapMod(CompassMapFloorDiv(x, 4), bw);
            PutBlock(x, y, &m_default.bits[(static_cast<size_t>(sy) * bw + sx) * kCompassMapBlockBytes]);
        }
    }
}

void CompassMap::FillOwnImage(const CompassTexRect& f) {
    // The own image lives in the first cache entry once loaded.
    const CompassImage& image = m_cache[0].image;
    const int32_t w = static_cast<int32_t>(image.width);
    const int32_t h = static_cast<int32_t>(image.height);
    for (int32_t y = f.y0; y < f.y1; y += 4) {
        const int32_t sy = CompassMapMod(y, h) / 4;
        for (int32_t x = f.x0; x < f.x1; x += 4) {
            // The image repeats from the map's corner: with a width of 64, texel 100 reads column
            // 36, which is block 9.
            const int32_t sx = CompassMapMod(x, w) / 4;
            PutBlock(x, y, &image.bits[(static_cast<size_t>(sy) * (w / 4) + sx) * kCompassMapBlockBytes]);
        }
    }
}

void CompassMap::Fill(const CompassTexRect& f) {
    // A strip wholly off the map clamps onto one edge, leaving c empty and the whole strip to the
    // default fill at the end.
    const CompassTexRect c{CompassMapClamp(f.x0, m_valid.x0, m_valid.x1), CompassMapClamp(f.y0, m_valid.y0, m_valid.y1),
                           CompassMapClamp(f.x1, m_valid.x0, m_valid.x1), CompassMapClamp(f.y1, m_valid.y0, m_valid.y1)};
    if (!CompassMapRectEmpty(c)) {
        const uint32_t ownFile = m_world->ownImageFile();
        uint32_t chunkRect[4] = {};
        if (ownFile != 0) {
            if (!m_ownTried) {
                // Set before the load, so a failure is logged once and not tried again for each
                // strip.
                m_ownTried = true;
                CompassImage image;
                if (m_world->loadImage(ownFile, &image) && image.width >= 4 && image.height >= 4 &&
                    image.width % 4 == 0 && image.height % 4 == 0 &&
                    image.bits.size() >= static_cast<size_t>(image.width / 4) * (image.height / 4) * kCompassMapBlockBytes) {
                    m_cache[0].image = std::move(image);
                    m_ownLoaded = true;
                } else {
                    LogMsgA(1, "Compass: the map's minimap image %u does not load; the default image shows.\n",
                            ownFile);
                }
            }
            if (m_ownLoaded)
                FillOwnImage(c);
            else
                FillDefault(c);
        } else if (m_world->chunkRect(m_world->isOutpost(), chunkRect), chunkRect[0] == chunkRect[2]) {
            // The call in the condition fills chunkRect, which starts as zeros; equal left and
            // right edges mean there are no chunks to draw.
            FillDefault(c);
        } else {
            // Shifts map texels to world texels. With an origin of 412, the span 32 to 160 becomes
            // 444 to 572 and is cut at 512 between chunks 0 and 1.
            const int32_t ox = static_cast<int32_t>(chunkRect[0]);
            const int32_t oy = static_cast<int32_t>(chunkRect[1]);
            const CompassTexRect w{c.x0 + ox, c.y0 + oy, c.x1 + ox, c.y1 + oy};
            const int32_t chunk = static_cast<int32_t>(COMPASS_CHUNK_TEXELS);
            for (int32_t cy = CompassMapFloorDiv(w.y0, chunk); cy * chunk < w.y1; ++cy) {
                for (int32_t cx = CompassMapFloorDiv(w.x0, chunk); cx * chunk < w.x1; ++cx) {
                    const CompassTexRect part{w.x0 > cx * chunk ? w.x0 : cx * chunk, w.y0 > cy * chunk ? w.y0 : cy * chunk,
                                              w.x1 < (cx + 1) * chunk ? w.x1 : (cx + 1) * chunk,
                                              w.y1 < (cy + 1) * chunk ? w.y1 : (cy + 1) * chunk};
                    CopyChunk(cx, cy, part, {part.x0 - ox, part.y0 - oy, part.x1 - ox, part.y1 - oy});
                }
            }
        }
    }
    // What of F lies outside the valid region shows the default image.
    const CompassTexRect rest[4] = {
        {f.x0, f.y0, f.x1, c.y0 < f.y1 ? c.y0 : f.y1},
        {f.x0, c.y1 > f.y0 ? c.y1 : f.y0, f.x1, f.y1},
        {f.x0, c.y0, c.x0 < f.x1 ? c.x0 : f.x1, c.y1},
        {c.x1 > f.x0 ? c.x1 : f.x0, c.y0, f.x1, c.y1},
    };
    // The first two strips take the full width above and below c, the last two only the rows
    // beside it. Limiting each to f's own edges matters when f is off the map, since c then lies
    // outside f.
    for (int i = 0; i < 4; ++i) {
        if (i >= 2 && c.y0 >= c.y1)
            break;
        if (!CompassMapRectEmpty(rest[i]))
            FillDefault(rest[i]);
    }
}

void CompassMap::CopyChunk(int32_t cx, int32_t cy, const CompassTexRect& worldRect, const CompassTexRect& mapRect) {
    Chunk* entry = nullptr;
    // A hit leaves the stamp alone, so the age of an entry counts from its load, not its last use.
    for (Chunk& c : m_cache) {
        if (c.cx == cx && c.cy == cy) {
            entry = &c;
            break;
        }
    }
    if (!entry) {
        entry = &m_cache[0];
        for (Chunk& c : m_cache) {
            // The strict comparison gives ties to the lowest index: with all stamps at 1, the
            // first miss takes entry 0 and the next entry 1.
            if (c.stamp < entry->stamp)
                entry = &c;
        }
        // The slot takes the new key even if the load fails, so later hits show the default image
        // without another load or message until it is evicted.
        entry->image = CompassImage{};
        entry->loaded = false;
        entry->cx = cx;
        entry->cy = cy;
        entry->stamp = m_update;
        const uint32_t file = cx < 0 || cy < 0 ? 0
                                               : m_world->chunkFile(m_worldIndex, static_cast<uint32_t>(cx),
                                                                    static_cast<uint32_t>(cy));
        if (file != 0 && m_world->loadImage(file, &entry->image)) {
            if (entry->image.width == COMPASS_CHUNK_TEXELS && entry->image.height == COMPASS_CHUNK_TEXELS &&
                entry->image.bits.size() >= (COMPASS_CHUNK_TEXELS / 4) * (COMPASS_CHUNK_TEXELS / 4) * kCompassMapBlockBytes) {
                entry->loaded = true;
            } else {
                LogMsgA(1, "Compass: world minimap chunk %u is %u x %u, not %u x %u; the default image shows.\n", file,
                        entry->image.width, entry->image.height, COMPASS_CHUNK_TEXELS, COMPASS_CHUNK_TEXELS);
                entry->image = CompassImage{};
            }
        }
    }
    if (!entry->loaded) {
        FillDefault(mapRect);
        return;
    }
    const int32_t chunk = static_cast<int32_t>(COMPASS_CHUNK_TEXELS);
    const uint32_t rowBlocks = COMPASS_CHUNK_TEXELS / 4;
    for (int32_t y = worldRect.y0; y < worldRect.y1; y += 4) {
        const uint32_t sy = static_cast<uint32_t>(CompassMapMod(y, chunk) / 4);
        for (int32_t x = worldRect.x0; x < worldRect.x1; x += 4) {
            const uint32_t sx = static_cast<uint32_t>(CompassMapMod(x, chunk) / 4);
            // The source block follows the world texel and the target the map texel: with an
            // origin of 412, world texel 512 is column 0 of chunk 1 and goes to map texel 100.
            PutBlock(mapRect.x0 + (x - worldRect.x0), mapRect.y0 + (y - worldRect.y0),
                     &entry->image.bits[(static_cast<size_t>(sy) * rowBlocks + sx) * kCompassMapBlockBytes]);
        }
    }
}
