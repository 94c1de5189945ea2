// Drawing models: the render queue copies the drawable submodels of a call's
// models into one array of draw items, the items are sorted by group and
// each group by its rule, and the sorted items become draw batches (header,
// shader and texture records on change, one draw record per item) with the
// lights of each batch placed in its 32 light slots.
//
// The item array, the keys and the distance tables are shared by every call
// and keep their allocations, so a steady scene allocates nothing.
// Game thread only; not reentrant.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "base/os/oserr.h"
#include "engine/gr/ddicmd.h"
#include "engine/gr/grdev_int.h"
#include "engine/gr/grdyn_int.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grperf_int.h"

namespace {

constexpr uint32_t COUNTER_DRAW_CALLS = 0;
constexpr uint32_t COUNTER_MODELS = 8;
constexpr uint32_t SHADER_LIT = 0x80000;
constexpr uint32_t NO_ID = 0xFFFFFFFF;
constexpr uint32_t BATCH_QUEUE = 2;

// How each sort group is ordered.
enum : uint32_t {
    SORT_NONE = 0,      // the group must stay empty
    SORT_NEAREST = 1,   // by the nearest item of each shader, then of each collage
    SORT_FARTHEST = 2,  // by the item's own depth, farthest first
    SORT_STATE = 3,     // by shader, collage and view ids
};
constexpr uint32_t SORT_TYPE[GR_SORTS] = {
    SORT_NONE,     SORT_NEAREST,  SORT_NEAREST,  SORT_NEAREST,  SORT_FARTHEST, SORT_FARTHEST,
    SORT_FARTHEST, SORT_FARTHEST, SORT_FARTHEST, SORT_FARTHEST, SORT_FARTHEST, SORT_FARTHEST,
    SORT_STATE,    SORT_STATE,    SORT_STATE,    SORT_FARTHEST, SORT_FARTHEST,
};

static_assert(sizeof(GrDevice::m_categoryCounters) / sizeof(float) == GR_CATEGORY_COUNTERS);

constexpr uint32_t GroupsOf(uint32_t sortType) {
    uint32_t groups = 0;
    for (uint32_t group = 0; group < GR_SORTS; ++group)
        groups |= SORT_TYPE[group] == sortType ? 1u << group : 0;
    return groups;
}
constexpr uint32_t NEAREST_GROUPS = GroupsOf(SORT_NEAREST);
constexpr uint32_t FARTHEST_GROUPS = GroupsOf(SORT_FARTHEST);
constexpr uint32_t STATE_GROUPS = GroupsOf(SORT_STATE);
static_assert((NEAREST_GROUPS | FARTHEST_GROUPS | STATE_GROUPS) == (1u << GR_SORTS) - 2);
// Bits of a group in a sort key (groups 1..16 as 0..15).
constexpr uint32_t GROUP_BITS = 4;

// The drawing call's items in the order they were queued, with their survey
// and the nearest depth of each shader and collage id.
GrDrawItems s_items;
// The items' sort keys, and the radix sort's second buffer: the key above,
// the item's index in the low bits; in the sorted order once sorted.
std::vector<uint64_t> s_keys;
std::vector<uint64_t> s_keysSwap;
// For the nearest-first groups: the place of each shader id among the
// shaders of those groups by (distance, id), and of each collage id among
// their collages; the ids ranked.
std::vector<uint32_t> s_shaderRank;
std::vector<uint32_t> s_collageRank;
std::vector<uint32_t> s_ids;

uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

uint32_t BitsFor(uint32_t value) {
    return value ? 32 - uint32_t(__builtin_clz(value)) : 0;
}

uint32_t MaskOf(uint32_t bits) {
    return bits >= 32 ? 0xFFFFFFFF : (1u << bits) - 1;
}

// Ranks the ids noted with items in the nearest-first groups by (nearest
// depth, id) into rank[id]; returns the bits a rank takes.
uint32_t RankIds(const GrDrawIdNote* notes, uint32_t ids, const uint32_t* noted, uint32_t notedCount,
                 std::vector<uint32_t>* rank) {
    s_ids.clear();
    for (uint32_t i = 0; i < notedCount; ++i) {
        if (notes[noted[i]].groups & NEAREST_GROUPS)
            s_ids.push_back(noted[i]);
    }
    std::sort(s_ids.begin(), s_ids.end(), [notes](uint32_t a, uint32_t b) {
        const uint32_t da = FloatBits(notes[a].nearest), db = FloatBits(notes[b].nearest);
        return da != db ? da < db : a < b;
    });
    if (rank->size() < ids)
        rank->resize(ids);
    for (uint32_t r = 0; r < s_ids.size(); ++r)
        (*rank)[s_ids[r]] = r;
    return BitsFor(uint32_t(s_ids.size()) - 1);
}

// What the notes of the ids of one kind tell: the groups of their items,
// the bits of the ids with items together and in common, and the same of
// the nearest depths of the ids with items in the nearest-first groups
// (never negative: their bits order as they do).
struct IdSurvey {
    uint32_t groups = 0;
    uint32_t anyId = 0, allId = 0xFFFFFFFF;
    uint32_t anyNearest = 0, allNearest = 0xFFFFFFFF;
};

IdSurvey SurveyIds(const GrDrawIdNote* notes, const uint32_t* noted, uint32_t notedCount) {
    IdSurvey s;
    for (uint32_t i = 0; i < notedCount; ++i) {
        const uint32_t id = noted[i];
        const uint32_t groups = notes[id].groups;
        s.groups |= groups;
        s.anyId |= id;
        s.allId &= id;
        if (groups & NEAREST_GROUPS) {
            const uint32_t bits = FloatBits(notes[id].nearest);
            s.anyNearest |= bits;
            s.allNearest &= bits;
        }
    }
    return s;
}

// Sorting the keys. Each is unique (the item's index in its low bits), so
// any sort by the whole key gives the one order, equal key bits in index
// order. A least significant digit radix sort takes a pass over the keys per
// digit; only the top bits of the keys, about as many as the index takes and
// a few more but never more than two passes take, are sorted so, and the few
// runs of keys alike in those bits are then sorted by the rest: most runs are
// of one key, and a long run (items alike in their top bits) by the same
// radix sort over the bits that differ within it. (A third pass over a
// large call's keys cost more than the runs it would have shortened.)

// Keys up to this many are sorted by insertion.
constexpr uint32_t INSERTION_MOST = 24;
// The top bits sorted first: the index's bits and this many more, at most
// two passes' digits.
constexpr uint32_t TOP_EXTRA_BITS = 8;
constexpr uint32_t RADIX_MOST_DIGIT_BITS = 11;
constexpr uint32_t RADIX_MOST_PASSES = 6;
constexpr uint32_t TOP_MOST_BITS = 2 * RADIX_MOST_DIGIT_BITS;
// The digits of the runs' sorts.
constexpr uint32_t RUN_DIGIT_BITS = 8;

void InsertionSort(uint64_t* keys, size_t n) {
    for (size_t i = 1; i < n; ++i) {
        const uint64_t key = keys[i];
        size_t at = i;
        for (; at > 0 && keys[at - 1] > key; --at)
            keys[at] = keys[at - 1];
        keys[at] = key;
    }
}

// Sorts the n keys by their bits from low up to low + bits, keeping the
// order of keys equal in them; swap has room for n keys. The digits are of
// at most mostDigitBits, all of one width; a digit the same in every key is
// skipped.
void RadixSort(uint64_t* keys, uint64_t* swap, size_t n, uint32_t low, uint32_t bits, uint32_t mostDigitBits) {
    const uint32_t passes = (bits + mostDigitBits - 1) / mostDigitBits;
    ASSERT(passes <= RADIX_MOST_PASSES);
    const uint32_t digitBits = (bits + passes - 1) / passes;
    const uint32_t buckets = 1u << digitBits;
    const uint64_t digitMask = buckets - 1;
    static uint32_t counts[RADIX_MOST_PASSES][1u << RADIX_MOST_DIGIT_BITS];
    for (uint32_t pass = 0; pass < passes; ++pass)
        memset(counts[pass], 0, buckets * sizeof(uint32_t));
    // The counts of every digit in one pass over the keys; the usual cases
    // with their passes known.
    const auto count = [&](auto passesKnown) {
        constexpr uint32_t KNOWN = decltype(passesKnown)::value;
        for (size_t i = 0; i < n; ++i) {
            const uint64_t key = keys[i] >> low;
            for (uint32_t pass = 0; pass < KNOWN; ++pass)
                ++counts[pass][(key >> (pass * digitBits)) & digitMask];
        }
    };
    if (passes == 1) {
        count(std::integral_constant<uint32_t, 1>());
    } else if (passes == 2) {
        count(std::integral_constant<uint32_t, 2>());
    } else {
        for (size_t i = 0; i < n; ++i) {
            const uint64_t key = keys[i] >> low;
            for (uint32_t pass = 0; pass < passes; ++pass)
                ++counts[pass][(key >> (pass * digitBits)) & digitMask];
        }
    }
    uint64_t* from = keys;
    uint64_t* to = swap;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        uint32_t* count = counts[pass];
        const uint32_t shift = low + pass * digitBits;
        if (count[(from[0] >> shift) & digitMask] == n)
            continue;  // one digit everywhere
        uint32_t sum = 0;
        for (uint32_t bucket = 0; bucket < buckets; ++bucket) {
            const uint32_t c = count[bucket];
            count[bucket] = sum;
            sum += c;
        }
        for (size_t i = 0; i < n; ++i) {
            const uint64_t key = from[i];
            to[count[(key >> shift) & digitMask]++] = key;
        }
        std::swap(from, to);
    }
    if (from != keys)
        memcpy(keys, from, n * sizeof(uint64_t));
}

// Sorts the n unique keys, which arrive in index order; the index takes the
// low indexBits, keyBits of key lie above it.
void SortKeys(uint64_t* keys, uint64_t* swap, size_t n, uint32_t indexBits, uint32_t keyBits) {
    if (n <= INSERTION_MOST) {
        InsertionSort(keys, n);
        return;
    }
    const uint32_t topBits = std::min({keyBits, indexBits + TOP_EXTRA_BITS, TOP_MOST_BITS});
    const uint32_t low = indexBits + keyBits - topBits;
    RadixSort(keys, swap, n, low, topBits, RADIX_MOST_DIGIT_BITS);
    if (low == indexBits)
        return;
    // Runs of keys alike in the top bits, in index order: by the rest.
    for (size_t first = 0; first + 1 < n;) {
        const uint64_t top = keys[first] >> low;
        uint64_t any = keys[first], all = keys[first];
        size_t end = first + 1;
        for (; end < n && keys[end] >> low == top; ++end) {
            any |= keys[end];
            all &= keys[end];
        }
        const size_t run = end - first;
        // A long run by the bits that differ in it, above the index: the
        // bits outside them are the same in each of its keys.
        const uint64_t differ = (any ^ all) >> indexBits;
        if (run > INSERTION_MOST && differ) {
            const uint32_t from = uint32_t(__builtin_ctzll(differ));
            const uint32_t bits = 64 - uint32_t(__builtin_clzll(differ)) - from;
            RadixSort(keys + first, swap, run, indexBits + from, bits, RUN_DIGIT_BITS);
        } else if (run > 1 && run <= INSERTION_MOST) {
            InsertionSort(keys + first, run);
        }
        first = end;
    }
}

// The parts an item's group orders it by, most significant first.
uint32_t KeyParts(const GrDrawItem& item, uint32_t part[5]) {
    const uint32_t group = item.kind & GR_DRAW_ITEM_GROUP;
    switch (SORT_TYPE[group]) {
        case SORT_NEAREST:
            // The nearest item of the shader, the shader id, the nearest item
            // of the collage, the collage id, the view id.
            part[0] = FloatBits(s_items.Shaders()[item.shaderId].nearest);
            part[1] = item.shaderId;
            part[2] = FloatBits(s_items.Collages()[item.collageId].nearest);
            part[3] = item.collageId;
            part[4] = item.viewId;
            return 5;
        case SORT_FARTHEST:
            // The depth farthest first, then shader, collage and view ids.
            part[0] = ~FloatBits(item.depth);
            part[1] = item.shaderId;
            part[2] = item.collageId;
            part[3] = item.viewId;
            return 4;
        case SORT_STATE:
            part[0] = item.shaderId;
            part[1] = item.collageId;
            part[2] = item.viewId;
            return 3;
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 's_sortType[sortGroup]'");
            return 0;
    }
}

// Sorts by comparing: the group, its parts, then the index. For keys wider
// than the packed form takes. The keys become the indices in sorted order.
void SortByComparing(const GrDrawItem* items, uint32_t n) {
    s_keys.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        s_keys[i] = i;
    std::sort(s_keys.begin(), s_keys.end(), [items](uint64_t a, uint64_t b) {
        const GrDrawItem& x = items[a];
        const GrDrawItem& y = items[b];
        const uint32_t gx = x.kind & GR_DRAW_ITEM_GROUP, gy = y.kind & GR_DRAW_ITEM_GROUP;
        if (gx != gy)
            return gx < gy;
        uint32_t px[5], py[5];
        const uint32_t parts = KeyParts(x, px);
        KeyParts(y, py);
        for (uint32_t part = 0; part < parts; ++part) {
            if (px[part] != py[part])
                return px[part] < py[part];
        }
        return a < b;
    });
}

// Sorts the items: by group, each group by its rule, items with equal keys
// in the order they were queued. Each item's key packs its group and its
// parts, each part by the bits in which its values differ (the bits above
// those are the same in every item and do not order them); the nearest-first
// groups' distance and id pairs become their ranks when their distances do
// not fit (ranking sorts the ids: a frame of many collages paid for it). Returns the bits of the
// index below the key in s_keys.
uint32_t SortItems(const GrDrawItem* items, uint32_t n, uint32_t groups, const IdSurvey& shaders,
                   const IdSurvey& collages, const GrDrawSurvey& survey) {
    const uint32_t shaderBits = BitsFor(shaders.anyId ^ shaders.allId);
    const uint32_t collageBits = BitsFor(collages.anyId ^ collages.allId);
    const uint32_t viewBits = BitsFor(survey.anyView ^ survey.allView);
    const uint32_t depthBits = BitsFor(survey.anyDepth ^ survey.allDepth);
    const uint32_t indexBits = BitsFor(n - 1);
    // Each group's parts take the top of the bits below the group, so that
    // the top bits sorted first order every group as far as they reach.
    const uint32_t farthestBits = depthBits + shaderBits + collageBits + viewBits;
    const uint32_t stateBits = shaderBits + collageBits + viewBits;
    uint32_t partBits = 0;
    if (groups & FARTHEST_GROUPS)
        partBits = std::max(partBits, farthestBits);
    if (groups & STATE_GROUPS)
        partBits = std::max(partBits, stateBits);
    // The nearest-first groups' distances by the bits in which they differ
    // when they fit, else the ranks of their distance and id pairs.
    const GrDrawIdNote* const shaderNotes = s_items.Shaders();
    const GrDrawIdNote* const collageNotes = s_items.Collages();
    uint32_t shaderDistanceBits = 0;
    uint32_t collageDistanceBits = 0;
    bool ranked = false;
    uint32_t shaderRankBits = 0;
    uint32_t collageRankBits = 0;
    if (groups & NEAREST_GROUPS) {
        shaderDistanceBits = BitsFor(shaders.anyNearest ^ shaders.allNearest);
        collageDistanceBits = BitsFor(collages.anyNearest ^ collages.allNearest);
        const uint32_t direct = shaderDistanceBits + shaderBits + collageDistanceBits + collageBits + viewBits;
        if (GROUP_BITS + std::max(partBits, direct) + indexBits <= 64) {
            partBits = std::max(partBits, direct);
        } else {
            shaderRankBits = RankIds(shaderNotes, s_items.ShaderIds(), s_items.ShadersNoted(),
                                     s_items.ShadersNotedCount(), &s_shaderRank);
            collageRankBits = RankIds(collageNotes, s_items.CollageIds(), s_items.CollagesNoted(),
                                      s_items.CollagesNotedCount(), &s_collageRank);
            ranked = true;
            partBits = std::max(partBits, shaderRankBits + collageRankBits + viewBits);
        }
    }
    const uint32_t nearestBits = ranked ? shaderRankBits + collageRankBits + viewBits
                                        : shaderDistanceBits + shaderBits + collageDistanceBits + collageBits +
                                              viewBits;
    const uint32_t shaderDistanceMask = MaskOf(shaderDistanceBits);
    const uint32_t collageDistanceMask = MaskOf(collageDistanceBits);
    if (GROUP_BITS + partBits + indexBits > 64) {
        SortByComparing(items, n);
        return 32;
    }
    const uint32_t shaderMask = MaskOf(shaderBits), collageMask = MaskOf(collageBits);
    const uint32_t viewMask = MaskOf(viewBits), depthMask = MaskOf(depthBits);
    const uint32_t* const shaderRank = s_shaderRank.data();
    const uint32_t* const collageRank = s_collageRank.data();
    const uint32_t farthestShift = groups & FARTHEST_GROUPS ? partBits - farthestBits : 0;
    const uint32_t stateShift = groups & STATE_GROUPS ? partBits - stateBits : 0;
    const uint32_t nearestShift = groups & NEAREST_GROUPS ? partBits - nearestBits : 0;
    s_keys.resize(n);
    uint64_t* const keys = s_keys.data();
    bool ordered = true;
    uint64_t last = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const GrDrawItem& item = items[i];
        const uint32_t group = item.kind & GR_DRAW_ITEM_GROUP;
        const uint64_t shader = item.shaderId & shaderMask;
        const uint64_t collage = item.collageId & collageMask;
        const uint64_t view = item.viewId & viewMask;
        uint64_t key;
        uint32_t shift;
        if ((FARTHEST_GROUPS >> group) & 1) {
            key = uint64_t(~FloatBits(item.depth) & depthMask);
            key = (key << shaderBits | shader) << collageBits | collage;
            shift = farthestShift;
        } else if ((NEAREST_GROUPS >> group) & 1) {
            if (ranked) {
                key = uint64_t(shaderRank[item.shaderId]) << collageRankBits | collageRank[item.collageId];
            } else {
                key = FloatBits(shaderNotes[item.shaderId].nearest) & shaderDistanceMask;
                key = (key << shaderBits | shader) << collageDistanceBits |
                      (FloatBits(collageNotes[item.collageId].nearest) & collageDistanceMask);
                key = key << collageBits | collage;
            }
            shift = nearestShift;
        } else {
            key = shader << collageBits | collage;
            shift = stateShift;
        }
        key = (uint64_t(group - 1) << partBits | (key << viewBits | view) << shift) << indexBits;
        ordered &= key >= last;
        last = key;
        keys[i] = key | i;
    }
    if (!ordered) {
        s_keysSwap.resize(n);
        SortKeys(keys, s_keysSwap.data(), n, indexBits, GROUP_BITS + partBits);
    }
    return indexBits;
}

// The items in their sorted order.
class SortedItems {
public:
    SortedItems(const GrDrawItem* items, uint32_t indexBits)
        : m_items(items),
          m_keys(s_keys.data()),
          m_count(s_keys.size()),
          m_indexMask(indexBits >= 64 ? ~uint64_t(0) : (uint64_t(1) << indexBits) - 1),
          m_ahead(m_count * sizeof(GrDrawItem) > CACHED_BYTES ? FAR_AHEAD : NEAR_AHEAD) {}
    const GrDrawItem& operator[](size_t at) const { return m_items[m_keys[at] & m_indexMask]; }
    size_t Count() const { return m_count; }
    // The item some places ahead (or the last), which each pass over the
    // items asks for while it works on one: the sorted order reaches them
    // out of memory order. (The caller prefetches it: a helper doing
    // nothing else was judged free of effects and its calls dropped.) Items
    // that outgrow the second-level cache take longer to arrive than eight
    // items take to write: at 100,000 items, asking 32 ahead cut the
    // writing from about 20 cycles an item to 13.
    const GrDrawItem* Ahead(size_t at) const { return &(*this)[std::min(at + m_ahead, m_count - 1)]; }

private:
    static constexpr size_t NEAR_AHEAD = 8;
    static constexpr size_t FAR_AHEAD = 32;
    static constexpr size_t CACHED_BYTES = size_t(1) << 20;
    const GrDrawItem* m_items;
    const uint64_t* m_keys;
    size_t m_count;
    uint64_t m_indexMask;
    size_t m_ahead;
};

// Whether an item takes lights: a lit shader or the debug mode's override,
// and a normal in its dynamic geometry's vertices.
bool MayBeLit(const GrDevice* device, const GrDrawItem& item) {
    return device->m_debug || (item.shaderFlags & SHADER_LIT);
}

bool IsLit(const GrDevice* device, const GrDrawItem& item) {
    if (!MayBeLit(device, item))
        return false;
    return !(item.kind & GR_DRAW_ITEM_DYNAMIC) || (IGrDynasetGetFormat(item.geometryId) & GR_FVF_NORMAL);
}

// Places the lights of the items from first on into their submodels' light
// masks; returns the end of the batch. A batch holds at least one item,
// whatever its lights.
size_t PlaceLights(const GrDevice* device, const SortedItems& sorted, size_t first) {
    uint32_t used = 0;
    size_t at = first;
    for (; at < sorted.Count(); ++at) {
        __builtin_prefetch(sorted.Ahead(at));
        const GrDrawItem& item = sorted[at];
        GrSubmodel& sub = *item.sub;
        sub.lightMask = 0;
        if (!IsLit(device, item))
            continue;
        const float sphere[4] = {sub.bound.m_center.x, sub.bound.m_center.y, sub.bound.m_center.z,
                                 sub.bound.m_sphereRadius};
        if (!GrLightSelectForDraw(device->m_ddiId, sub.lightSource, sub.extraLightZone, sphere, true,
                                  &sub.lightMask, &used) &&
            at != first)
            break;
    }
    return at;
}

// Records written one after another into room taken from a queue once, in
// stores of up to 16 bytes. A record built whole on the stack and then
// copied would be written by narrow stores and read back by wide loads,
// which the processor cannot forward: every copy waited for its stores to
// retire.
class RecordWriter {
public:
    explicit RecordWriter(uint8_t* at) : m_at(at) {}
    void Word(uint32_t value) { Put(value); }
    // Two words, low first, in one store.
    void Words(uint32_t low, uint32_t high) { Put(uint64_t(high) << 32 | low); }
    void Pointer(const void* value) { Put(value); }
    void Bytes(const void* from, size_t bytes) {
        memcpy(m_at, from, bytes);
        m_at += bytes;
    }
    void Zeros(size_t bytes) {
        memset(m_at, 0, bytes);
        m_at += bytes;
    }
    // A record of two words after its header, kept only when keep is true
    // (written either way: a store is cheaper than a branch the data makes
    // unpredictable; the room holds it).
    void RecordIf(bool keep, uint32_t type, const void* words) {
        Words(16, type);
        memcpy(m_at, words, 8);
        m_at += keep ? 8 : -8;
    }
    uint8_t* At() const { return m_at; }

private:
    template <class T>
    void Put(T value) {
        memcpy(m_at, &value, sizeof(T));
        m_at += sizeof(T);
    }
    uint8_t* m_at;
};

// The writes follow these layouts: words one after another, the geometry
// record's pointer where the words end, padding only at its end; the item
// holds the record's words from the model id to the colour, and the shader
// record's, in their order.
static_assert(sizeof(DdiCmd) == 8 && sizeof(DdiCmdDrawBatch) == 16 && sizeof(DdiCmdDrawShader) == 16 &&
              sizeof(DdiCmdDrawTextures) == 16);
static_assert(offsetof(DdiCmdDrawGeometry, modelId) == 8 && offsetof(DdiCmdDrawGeometry, order) == 32 &&
              offsetof(DdiCmdDrawGeometry, lightMask) == 36 && offsetof(DdiCmdDrawGeometry, constants) == 40 &&
              offsetof(DdiCmdDrawGeometry, constantCount) == 40 + sizeof(void*));
static_assert(offsetof(GrDrawItem, color) - offsetof(GrDrawItem, modelId) == 20 &&
              offsetof(GrDrawItem, shaderFlags) - offsetof(GrDrawItem, shaderId) == 4);
constexpr size_t GEOMETRY_PADDING = sizeof(DdiCmdDrawGeometry) - (44 + sizeof(void*));

// Writes the batch of the sorted items first..end. LIGHTS: some item may be
// lit, and a lit item's light mask is its submodel's; without it every mask
// is 0.
template <bool LIGHTS>
void WriteBatch(GrDevice* device, const SortedItems& sorted, uint32_t ambient, size_t first, size_t end) {
    // Room for the most the batch can take (a shader and a texture record
    // with every item) is taken from the queue in one step, and given back
    // after the records: one queue call per batch, not three per item.
    const size_t most = sizeof(DdiCmdDrawBatch) + (end - first) * (sizeof(DdiCmdDrawShader) +
                                                                   sizeof(DdiCmdDrawTextures) +
                                                                   sizeof(DdiCmdDrawGeometry));
    ASSERT(most <= 0xFFFFFFFFu);
    // Its bytes are not zeroed first: every byte kept is written.
    uint8_t* const start = IGrDeviceTakeRoom(device, BATCH_QUEUE, uint32_t(most));
    // The queue the room came from (queue 0 while queue 2 is being flushed).
    const uint32_t queue = device->m_queueFlushing == BATCH_QUEUE ? 0 : BATCH_QUEUE;
    GrQueueBytes& bytes = device->m_queues[queue];
    const size_t header = size_t(start - bytes.data());
    const GrDrawIdNote* const collageNotes = s_items.Collages();
    const size_t collageCount = s_items.CollageIds();
    RecordWriter out(start);
    out.Words(sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH);
    out.Words(ambient, 0);  // the total, once known
    uint32_t lastShader = NO_ID;
    uint32_t lastCollage = NO_ID;
    uint32_t lastGroup = 0;
    uint32_t order = 0;
    for (size_t at = first; at < end; ++at) {
        __builtin_prefetch(sorted.Ahead(at));
        const GrDrawItem& item = sorted[at];
        out.RecordIf(item.shaderId != lastShader, DDI_CMD_DRAW_SHADER, &item.shaderId);
        lastShader = item.shaderId;
        const float distance = item.collageId < collageCount ? collageNotes[item.collageId].nearest : 0.0f;
        const uint32_t textures[2] = {item.collageId, FloatBits(distance)};
        out.RecordIf(item.collageId != lastCollage, DDI_CMD_DRAW_TEXTURES, textures);
        lastCollage = item.collageId;
        const uint32_t group = item.kind & GR_DRAW_ITEM_GROUP;
        order += (group != lastGroup) | ((FARTHEST_GROUPS >> group) & 1);
        lastGroup = group;
        out.Words(sizeof(DdiCmdDrawGeometry),
                  item.kind & GR_DRAW_ITEM_DYNAMIC ? DDI_CMD_DRAW_DYNASET : DDI_CMD_DRAW_GEOSET);
        out.Bytes(&item.modelId, 24);  // model id, index, geometry id, view id, instance flags, colour
        out.Words(order, LIGHTS && MayBeLit(device, item) ? item.sub->lightMask : 0);
        out.Pointer(item.constants);
        out.Word(item.constantCount);
        out.Zeros(GEOMETRY_PADDING);  // no stray padding bytes in the queue
    }
    const uint32_t total = static_cast<uint32_t>(out.At() - start);
    bytes.resize(header + total);
    memcpy(&bytes[header] + offsetof(DdiCmdDrawBatch, totalBytes), &total, sizeof(total));
}

}  // namespace

void GrDeviceDrawModels(GrDevice* device, uint32_t count, const HGrModel* models, uint32_t flags) {
    GrDevice* ptr = device ? device : GrDeviceFromHandle(nullptr);
    ASSERT_TEXT(ptr, "ptr");
    ASSERT(models || !count);
    IGrDeviceOpenSubFrame(ptr);
    g_grCounters[COUNTER_DRAW_CALLS] += 1;
    g_grCounters[COUNTER_MODELS] += count;

    const bool keepDistances = (flags & GR_DRAW_KEEP_DISTANCES) != 0;
    s_items.Begin(FARTHEST_GROUPS, keepDistances);
    const uint32_t queueFlags = flags & GR_DRAW_LAST_GROUP ? GR_QUEUE_LAST_GROUP : 0;
    // The quality is read once for the call, not once per model.
    const uint32_t quality = count ? GrDeviceGetShaderQuality(ptr->m_ddiId) : 0;
    GrMarkMemo marked;
    IGrModelsQueue(ptr->m_ddiId, count, models, ptr->m_categoryCounters, 0xFFFFFFFF, queueFlags, &s_items,
                   quality, &marked);

    const uint32_t n = s_items.Count();
    const GrDrawItem* const items = s_items.Ptr();
    const GrDrawSurvey& survey = s_items.Survey();
    const IdSurvey shaders = SurveyIds(s_items.Shaders(), s_items.ShadersNoted(), s_items.ShadersNotedCount());
    const IdSurvey collages =
        SurveyIds(s_items.Collages(), s_items.CollagesNoted(), s_items.CollagesNotedCount());
    // Every item has a shader and a collage id: the groups of either kind
    // are the groups of the items.
    const uint32_t groups = shaders.groups;
    ASSERT_TEXT(!(groups & 1), "!array[GR_SORT_DEFAULT].Count()");
    if (!n) {
        s_keys.clear();
        return;
    }
    const SortedItems sorted(items, SortItems(items, n, groups, shaders, collages, survey));

    const uint32_t ambient = GrLightGetGlobalAmbient();
    if (!ptr->m_debug && !(survey.shaderFlags & SHADER_LIT)) {
        // Nothing is lit: one batch, every light mask 0.
        WriteBatch<false>(ptr, sorted, ambient, 0, n);
        return;
    }
    for (size_t first = 0; first < n;) {
        const size_t end = PlaceLights(ptr, sorted, first);
        WriteBatch<true>(ptr, sorted, ambient, first, end);
        first = end;
    }
}
