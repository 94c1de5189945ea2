// Level-0 ground cover: the cluster records of the 4 x 4 groups of the
// level-0 window, their distance fade, and the packing of the part textures
// into one atlas.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainlight.h"
#include "engine/map/zones/zones_int.h"

namespace {

#include "engine/map/zones/zonecluster_programs.inc"

// Classes 0 to 16 double the slot area at each step. Class 0 is 8 x 8, class 1 is 16 x 8, class 2
// is 16 x 16, and class 16 is 2048 x 2048, the largest atlas the packer hands out.
constexpr uint32_t ATLAS_CLASSES = 17;
constexpr float CLUSTER_FADE_RANGE = 768.0f;

// Width doubles on the step to each odd class and height on the step to each even one, so a slot
// is either square or twice as wide as high. Class 5 gives 8 << 3 = 64 by 8 << 2 = 32.
uint32_t ClassWidth(uint32_t k) {
    return 8u << ((k + 1) / 2);
}

uint32_t ClassHeight(uint32_t k) {
    return 8u << (k / 2);
}

// The % operator keeps the sign of the dividend, so cells at negative coordinates need the
// correction: -1 % 8 is -1 and becomes 7. The divisor must be positive.
int32_t Modulo(int32_t value, int32_t n) {
    const int32_t r = value % n;
    return r < 0 ? r + n : r;
}

}  // namespace

// ---------------------------------------------------------------------------
// Cluster records.

void ZoneGridInitClusters(Zones* zones) {
    // One empty record per whole group of 4 x 4 cells. The assignment drops old records without
    // closing their models, so ZoneGridReleaseClusters has to come first if there are models.
    const ZoneLevel& grid = zones->levels[0];
    zones->clusters.assign((size_t)(grid.width / 4) * (grid.height / 4), ZoneCluster{});
}

// Finds the record for the group whose low corner is cell (x, y), or null if no cell of the group
// lies in the active window. The records form a ring in both directions: a group keeps its slot
// while the window moves, and a group entering on one side takes over the slot of one that left on
// the other.
ZoneCluster* ZoneGridClusterAt(Zones* zones, int32_t x, int32_t y) {
    const ZoneLevel& grid = zones->levels[0];
    const int32_t columns = (int32_t)grid.width / 4, rows = (int32_t)grid.height / 4;
    if (!columns || !rows || zones->clusters.empty())
        return nullptr;
    // The upper bounds of active are exclusive. A group that overlaps the window by a single cell
    // still passes, hence x + 4 on the low side.
    if (x + 4 <= grid.active[0] || x >= grid.active[2] || y + 4 <= grid.active[1] || y >= grid.active[3])
        return nullptr;
    // Groups lie at absolute multiples of 4 cells; the window spans at most
    // width / 4 of them, so the group's number modulo the columns is unique.
    const int32_t column = Modulo(x >> 2, columns), row = Modulo(y >> 2, rows);
    return &zones->clusters[(size_t)(columns * row + column)];
}

// Closes the models of the groups touched by the half-open cell rectangle and resets their
// records. Unlike ZoneGridClusterAt it does not test the active window, so it also reaches groups
// the window no longer covers.
void ZoneGridFreeClusters(Zones* zones, const int32_t rect[4]) {
    // Records exist just when both columns and rows are nonzero, so this test also keeps Modulo
    // below from dividing by zero.
    if (zones->clusters.empty())
        return;
    const ZoneLevel& grid = zones->levels[0];
    const int32_t columns = (int32_t)grid.width / 4, rows = (int32_t)grid.height / 4;
    // The mask rounds down to the start of the group, for negative cells too: -3 & ~3 is -4. A
    // rectangle that covers part of a group therefore frees the whole group.
    for (int32_t y = rect[1] & ~3; y < rect[3]; y += 4) {
        for (int32_t x = rect[0] & ~3; x < rect[2]; x += 4) {
            ZoneCluster& cluster = zones->clusters[(size_t)(columns * Modulo(y >> 2, rows) + Modulo(x >> 2, columns))];
            if (cluster.model)
                HandleClose(cluster.model);
            cluster = ZoneCluster{};
        }
    }
}

// Empties the records but keeps the array at its size, so the grid can be filled again without
// ZoneGridInitClusters.
void ZoneGridReleaseClusters(Zones* zones) {
    for (ZoneCluster& cluster : zones->clusters) {
        if (cluster.model)
            HandleClose(cluster.model);
        cluster = ZoneCluster{};
    }
}

// Opacity from 0 to 1 at distance d. The range is rounded down to whole cells of 96 units and
// extended by three, and the last 768 units of it fade linearly. Quality 1 gives (20 + 3) * 96 =
// 2208: opaque up to 1440, half at 1824, gone at 2208. Quality 0 leaves a range of 288, shorter
// than the fade, so there even d = 0 yields 0.375.
float ZoneClusterAlpha(float d, uint32_t quality) {
    const float q = quality < 2 ? 1920.0f * (float)quality : 3840.0f * (float)quality;
    const float r = (std::floor(q / 96.0f) + 3.0f) * 96.0f;
    if (d >= r)
        return 0.0f;
    if (d > r - CLUSTER_FADE_RANGE)
        return std::max(0.0f, 1.0f - (d - (r - CLUSTER_FADE_RANGE)) / CLUSTER_FADE_RANGE);
    return 1.0f;
}

// Recomputes the fade from the horizontal distance between camera and group centre; height plays
// no part. The alpha kept in the record lets an unchanged value skip the colour update on the
// model.
uint8_t ZoneClusterFade(Zones* zones, ZoneCluster* cluster) {
    const float dx = cluster->centre[0] - zones->camera.x, dy = cluster->centre[1] - zones->camera.y;
    float d = dx * dx + dy * dy;
    MathFastSqrt(&d);
    const uint8_t alpha = (uint8_t)MathRoundToUnsigned(ZoneClusterAlpha(d, zones->quality) * 255.0f);
    if (alpha != cluster->alpha) {
        cluster->alpha = alpha;
        if (cluster->model) {
            GrColor color;
            // Alpha sits in the top byte. The colour stays white so that just the opacity changes.
            color.argb = (uint32_t)alpha << 24 | 0xFFFFFF;
            GrModelSetSubmodelColor(cluster->model, 0, &color);
        }
    }
    return alpha;
}

// ---------------------------------------------------------------------------
// The atlas.

uint32_t ZoneAtlasClass(uint32_t width, uint32_t height) {
    // Sizes outside 8 to 512, higher than wide, or more than twice as wide as high fall into class
    // 0, whose slot is 8 x 8.
    if (width < 8 || width > 512 || height < 8 || height > 512 || height > width || width > 2 * height)
        return 0;
    // The class is the whole part of log2(area) minus 6, because an 8 x 8 slot has 64 = 2^6
    // texels. A 64 x 32 texture has 2048 = 2^11 texels and lands in class 5; the largest accepted
    // one, 512 x 512, lands in class 12.
    const uint64_t area = (uint64_t)width * height;
    uint32_t log = 0;
    while ((1ull << (log + 1)) <= area)
        ++log;
    return log >= 6 ? log - 6 : 0;
}

void ZoneAtlasSourceSize(uint32_t width, uint32_t height, uint32_t* copyWidth, uint32_t* copyHeight) {
    const uint32_t k = ZoneAtlasClass(width, height);
    if (k == 0) {
        // Anything that counts as 8 x 8 gives only that much: the rest of
        // it would run over the neighbouring slots.
        *copyWidth = *copyHeight = 8;
        return;
    }
    *copyWidth = width;
    *copyHeight = height;
}

// Assigns each item a position by halving one block again and again, and returns the atlas size.
// It first counts upwards how many blocks of each class are needed, then splits downwards from the
// atlas and hands out blocks to the largest items first.
void ZoneAtlasPack(std::vector<ZoneAtlasItem>* items, uint32_t* atlasWidth, uint32_t* atlasHeight) {
    uint32_t count[ATLAS_CLASSES] = {};
    uint32_t carry[ATLAS_CLASSES] = {};
    for (const ZoneAtlasItem& item : *items)
        ++count[ZoneAtlasClass(item.width, item.height)];
    // Two blocks of one class make up one of the next, so a class needs its own items plus half
    // the need below, rounded up. Three 64 x 64 textures give carry[6] = 3, carry[7] = 2, and 1
    // from class 8 upwards.
    for (uint32_t k = 0; k < ATLAS_CLASSES; ++k)
        carry[k] = count[k] + (k ? (carry[k - 1] + 1) / 2 : 0);
    // Needing two blocks of 2048 x 2048 means the textures do not fit. The items then all share
    // the origin, and the caller still gets a valid atlas size.
    if (carry[ATLAS_CLASSES - 1] >= 2) {
        LogMsg(LOG_DIAGNOSTIC, L"Maximum groundcover texture budget exceeded");
        for (ZoneAtlasItem& item : *items)
            item.x = item.y = 0;
        *atlasWidth = *atlasHeight = 2048;
        return;
    }
    // Shrinks the atlas while a single block of the next smaller class holds everything. With the
    // three 64 x 64 textures it stops at class 8, 128 x 128, because class 7 would need two
    // blocks. Class 1, 16 x 8, is the smallest result; an empty list keeps the full 2048 x 2048.
    uint32_t atlas = ATLAS_CLASSES - 1;
    while (atlas > 1 && carry[atlas - 1] == 1)
        --atlas;
    *atlasWidth = ClassWidth(atlas);
    *atlasHeight = ClassHeight(atlas);

    // Textures by class, largest first.
    std::vector<uint32_t> order(items->size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Items must come in descending class order, since the loop below takes them from the front as
    // it steps down the classes. The stable sort keeps equal classes in list order, which makes
    // the layout repeatable.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return ZoneAtlasClass((*items)[a].width, (*items)[a].height) >
               ZoneAtlasClass((*items)[b].width, (*items)[b].height);
    });
    size_t next = 0;
    std::vector<std::pair<int32_t, int32_t>> blocks{{0, 0}}, below;
    // Each pass holds the free blocks of class k. The condition tests k before decrementing it, so
    // the unsigned counter still runs the pass for class 0 and then stops.
    for (uint32_t k = atlas + 1; k-- > 0;) {
        // The first blocks are reserved for smaller classes, as many as their need requires; items
        // of class k take the ones after them. For the three 64 x 64 textures, class 8 splits one
        // block and class 7 splits two, and class 6 places them at (0, 0), (64, 0) and (0, 64).
        const uint32_t splits = k ? std::min<uint32_t>((carry[k - 1] + 1) / 2, (uint32_t)blocks.size()) : 0;
        below.clear();
        for (uint32_t b = 0; b < splits; ++b) {
            const auto [x, y] = blocks[b];
            below.push_back({x, y});
            // An odd class is twice as wide as high and is cut into left and right squares. An
            // even class is square and is cut into an upper and a lower half.
            if (k & 1)
                below.push_back({x + (int32_t)ClassWidth(k - 1), y});
            else
                below.push_back({x, y + (int32_t)ClassHeight(k - 1)});
        }
        for (size_t b = splits; b < blocks.size(); ++b) {
            if (next >= order.size())
                break;
            ZoneAtlasItem& item = (*items)[order[next]];
            if (ZoneAtlasClass(item.width, item.height) != k)
                break;
            item.x = blocks[b].first;
            item.y = blocks[b].second;
            ++next;
        }
        blocks.swap(below);
    }
}

// Copies each texture into its slot. Entry i of textures belongs to entry i of items, so the array
// must hold at least as many handles as there are items; null handles are passed over.
void ZoneAtlasCopy(HGrTexture atlas, const std::vector<ZoneAtlasItem>& items, const HGrTexture* textures) {
    for (size_t i = 0; i < items.size(); ++i) {
        if (!textures[i])
            continue;
        const ZoneAtlasItem& item = items[i];
        const int32_t pos[2] = {item.x, item.y};
        uint32_t w, h;
        ZoneAtlasSourceSize(item.width, item.height, &w, &h);
        if (w == item.width && h == item.height) {
            GrTextureCopy(atlas, pos, textures[i], 0);
        } else {
            // The part gives up just its top left corner, so that it stays within its 8 x 8 slot.
            const int32_t rect[4] = {0, 0, (int32_t)w, (int32_t)h};
            GrTextureBlt(atlas, pos, textures[i], rect, 0, 0);
        }
    }
}

namespace {

// An opaque white texture of the part's size (the placeholder of a part
// whose file gives no geometry).
HGrTexture WhiteTexture(uint32_t width, uint32_t height) {
    const uint32_t dims[2] = {width, height};
    void* level = nullptr;
    void* bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, &level);
    uint32_t* pixels = static_cast<uint32_t*>(level);
    std::fill(pixels, pixels + (size_t)width * height, 0xFFFFFFFFu);
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0);
    GrImageFree(bits);
    return texture;
}

}  // namespace

namespace {

// The placeholder geometry of a part whose file gives none: a flat quad of
// 32 x 32 units about the prop's origin, its texture spanning the quad.
HGrGeoset PlaceholderQuad() {
    // The v coordinate runs against y: the low-y edge has v = 1 and the high-y edge v = 0.
    struct Vertex {
        float x, y, z, u, v;
    } vertices[4] = {{-16, -16, 0, 0, 1}, {16, -16, 0, 1, 1}, {16, 16, 0, 1, 0}, {-16, 16, 0, 0, 0}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    return GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, indices, 0);
}

}  // namespace

// Loads the parts in use, packs their textures into one atlas, and fills partTable and
// clusterMaterial, which ZoneClusterBuild reads. On an early return both stay empty, and
// ZoneClusterBuild then makes no models. Since the release at the top also drops the cluster
// models, ZoneGridBuildClusters has to run again afterwards.
void ZoneClusterAtlasBuild(Zones* zones) {
    ZoneClusterAtlasRelease(zones);
    std::vector<const wchar_t*> names;
    ZoneDefsListPartFiles(zones, true, &names);
    if (names.empty() || zones->parts.empty())
        return;
    // The registered parts that a definition references, in registration
    // order: part i + 1 is parts[i]. A level-0 file without a registration
    // has no part; a registered part nothing references is not loaded.
    std::vector<uint32_t> loaded;  // part numbers (0-based)
    std::vector<const wchar_t*> files;
    for (uint32_t i = 0; i < zones->parts.size(); ++i) {
        const ZoneClusterPart* part = zones->parts[i];
        bool referenced = false;
        for (const wchar_t* name : names)
            referenced = referenced || ZoneModelFind(zones, name) == part;
        if (referenced) {
            loaded.push_back(i);
            files.push_back(part->name.c_str());
        }
    }
    if (loaded.empty())
        return;
    const uint32_t n = (uint32_t)loaded.size();
    std::vector<HGrGeoset> geosets(n, nullptr);
    std::vector<HGrTexture> textures(n, nullptr);
    std::vector<uint32_t> textureIndex(n, 0), flags(n, 0);
    uint32_t textureCount = 0;
    ModelCreateCluster(n, files.data(), geosets.data(), &textureCount, textureIndex.data(), textures.data(),
                       flags.data());
    // The array was sized for one texture per part, but parts can share textures. Cutting it to
    // the real count keeps it in step with items, so that placeholders appended to both get the
    // same index.
    textures.resize(textureCount);
    // Texture sizes from the first registration that uses each; a part
    // without geometry gets the placeholder and a white texture of its own.
    std::vector<ZoneAtlasItem> items(textureCount, ZoneAtlasItem{8, 8, 0, 0});
    std::vector<bool> sized(textureCount, false);
    for (uint32_t i = 0; i < n; ++i) {
        const ZoneClusterPart* part = zones->parts[loaded[i]];
        const uint32_t w = std::max(part->width, 1u), h = std::max(part->height, 1u);
        if (!geosets[i]) {
            geosets[i] = PlaceholderQuad();
            flags[i] = 0x2;
            // The index must be taken before the push, when the old size is the position the new
            // texture will get.
            textureIndex[i] = (uint32_t)textures.size();
            textures.push_back(WhiteTexture(w, h));
            items.push_back({w, h, 0, 0});
            sized.push_back(true);
        } else if (textureIndex[i] < items.size() && !sized[textureIndex[i]]) {
            items[textureIndex[i]] = {w, h, 0, 0};
            sized[textureIndex[i]] = true;
        }
    }
    uint32_t width, height;
    ZoneAtlasPack(&items, &width, &height);
    const uint32_t dims[2] = {width, height};
    zones->atlas = GrTextureCreateEmpty(GR_FORMAT_DXT3, dims, 0, 0x40);
    zones->atlasSize[0] = width;
    zones->atlasSize[1] = height;
    if (zones->atlas)
        ZoneAtlasCopy(zones->atlas, items, textures.data());
    // From here on zones holds the texture handles, and ZoneClusterAtlasRelease closes them.
    zones->partTextures = textures;
    // The extra entry at index 0 stays empty, because a prop with part number 0 has no part.
    // Entries for parts that were not loaded keep a null geoset, which ZoneClusterBuild skips.
    zones->partTable.assign(zones->parts.size() + 1, Zones::ZonePartEntry{});
    for (uint32_t i = 0; i < n; ++i) {
        const ZoneClusterPart* part = zones->parts[loaded[i]];
        Zones::ZonePartEntry& entry = zones->partTable[loaded[i] + 1];
        entry.geoset = geosets[i];
        entry.flags = flags[i];
        const ZoneAtlasItem& item = textureIndex[i] < items.size() ? items[textureIndex[i]] : ZoneAtlasItem{};
        // Maps the part's 0 to 1 texture coordinates onto its slot. A 64 x 64 part at x = 64 in an
        // atlas 128 wide gets scale 0.5 and offset 0.5, so u runs from 0.5 to 1.
        entry.texRows[0][0] = (float)std::max(part->width, 1u) / (float)width;
        entry.texRows[0][2] = (float)item.x / (float)width;
        entry.texRows[1][1] = (float)std::max(part->height, 1u) / (float)height;
        entry.texRows[1][2] = (float)item.y / (float)height;
    }
    if (zones->atlas) {
        // One layer of the atlas; the lit variant is the same material.
        const uint32_t op = 7, layerFlags = 0x10080;
        zones->clusterMaterial = GrMaterialCreate(1, &zones->atlas, &op, &layerFlags, nullptr, nullptr, 0, 10);
    }
}

// Undoes ZoneClusterAtlasBuild. The cluster models go first because they were made from the
// geosets and the material closed after them. Lists are cleared and handles nulled, so a second
// call finds nothing left to close.
void ZoneClusterAtlasRelease(Zones* zones) {
    ZoneGridReleaseClusters(zones);
    for (Zones::ZonePartEntry& entry : zones->partTable)
        HandleCloseSafe(entry.geoset);
    zones->partTable.clear();
    for (HGrTexture& texture : zones->partTextures)
        HandleCloseSafe(texture);
    zones->partTextures.clear();
    HandleCloseSafe(zones->clusterMaterial);
    zones->clusterMaterial = nullptr;
    HandleCloseSafe(zones->atlas);
    zones->atlas = nullptr;
    zones->atlasSize[0] = zones->atlasSize[1] = 0;
}

// ---------------------------------------------------------------------------
// Cluster models.

namespace {

// The instances of the group being built, shared by every zone set.
struct ClusterScratch {
    // Parallel arrays: entry i of each list describes instance i. rows holds the three rows of its
    // placement matrix with the translation in the fourth column, and texRows the two rows of its
    // atlas mapping.
    std::vector<HGrGeoset> geosets;
    std::vector<std::array<float, 4>> rows[3];
    std::vector<MathVec3> texRows[2];
    void Clear() {
        // Clearing a vector keeps its capacity, so building one group after another soon stops
        // allocating.
        geosets.clear();
        for (auto& r : rows)
            r.clear();
        for (auto& r : texRows)
            r.clear();
    }
};
// Being shared, it allows one ZoneClusterBuild at a time.
ClusterScratch s_scratch;

}  // namespace

// ---------------------------------------------------------------------------
// Cluster materials.

const char* const g_zoneClusterConstants[ZONE_CLUSTER_CONSTANTS] = {
    "grConstColor", "lightAmbient",  "lightDiffusePlusAmbient", "znAfs",         "znConst3",      "znConst1",
    "znConst2",     "grZhot",        "grViewProjT0",            "grViewProjT1",  "grViewProjT2",  "grViewProjT3",
    "grWorldViewT0", "grWorldViewT1", "grWorldViewT2",          "grTexTrans0T0", "grTexTrans0T1"};

namespace {

// The series constants of the sway program, set once the program material
// is accepted.
void SetProgramConstants() {
    // 6.2831855 is 2 pi, and 0.15915494 in three is its reciprocal. The values in two continue the
    // cosine series after 1 and -0.5, highest power first: 0.041666642 is close to 1/24 and
    // -0.0013888397 to -1/720.
    static const float one[4] = {6.2831855f, -3.1415927f, 1.0f, -0.5f};
    static const float two[4] = {-2.5239851e-07f, 2.4760900e-05f, -0.0013888397f, 0.041666642f};
    static const float three[4] = {0.15915494f, 0.25f, 0.001f, 0.0f};
    static const float afs[4] = {0, 0, 0, 0};
    GrDeviceSetConstant(nullptr, GrMaterialConstGet("znConst1"), one);
    GrDeviceSetConstant(nullptr, GrMaterialConstGet("znConst2"), two);
    GrDeviceSetConstant(nullptr, GrMaterialConstGet("znConst3"), three);
    GrDeviceSetConstant(nullptr, GrMaterialConstGet("znAfs"), afs);
}

// Builds the two-texture material with a pixel program, and with a vertex program as well when the
// cluster is lit and the device has the capability. The caller owns the returned handle.
HGrMaterial ProgramMaterial(HGrTexture atlas, HGrTexture light, bool lit, uint32_t caps) {
    HGrMaterialProgram pixel = GrMaterialProgramCreate(GR_PROGRAM_PIXEL, sizeof ZONE_PS_CLUSTER, ZONE_PS_CLUSTER,
                                                       ZONE_CLUSTER_CONSTANTS, g_zoneClusterConstants);
    HGrMaterialProgram vertex = nullptr;
    if (lit && (caps & ZONE_CAP_VERTEX_PROGRAMS))
        vertex = GrMaterialProgramCreate(1, sizeof ZONE_VS_CLUSTER, ZONE_VS_CLUSTER, ZONE_CLUSTER_CONSTANTS,
                                         g_zoneClusterConstants);
    const HGrTexture textures[2] = {atlas, light};
    const uint32_t count[1] = {2};
    const uint32_t words[2] = {0x10080, 0x180};
    // The light texture at the part's world translation (coordinate set 2)
    // through the model's texture transform 0.
    const int32_t sets[2] = {0, 2};
    const int32_t transforms[2] = {-1, 0};
    const uint32_t blend[1] = {0};
    HGrMaterial material = GrMaterialCreateWithProgram(1, &pixel, vertex ? &vertex : nullptr, count, textures,
                                                       words, sets, transforms, blend, 0x10080, 10);
    // These are the function's own references to the programs; they are closed whether or not the
    // material was created.
    HandleCloseSafe(pixel);
    HandleCloseSafe(vertex);
    return material;
}

}  // namespace

// Picks one of four static material images and stores its size in bytes. The caller must not free
// the result.
const uint8_t* ZoneClusterImage(bool lit, bool doubled, uint32_t* bytes) {
    if (lit) {
        *bytes = doubled ? sizeof ZONE_AMAT_LIT_DOUBLED : sizeof ZONE_AMAT_LIT;
        return doubled ? ZONE_AMAT_LIT_DOUBLED : ZONE_AMAT_LIT;
    }
    *bytes = doubled ? sizeof ZONE_AMAT_UNLIT_DOUBLED : sizeof ZONE_AMAT_UNLIT;
    return doubled ? ZONE_AMAT_UNLIT_DOUBLED : ZONE_AMAT_UNLIT;
}

// Chooses the material for a cluster and returns a handle the caller must close, or null. With a
// light texture and multitexturing it uses a prepared image on devices without programs, or the
// program material on devices with them. Whatever fails ends in a duplicate of the shared
// single-layer material. The multitexture flag on the cluster records which kind it got.
HGrMaterial ZoneClusterMaterial(Zones* zones, HGrTexture light, ZoneCluster* cluster, bool lit, uint32_t caps) {
    const bool multitexture = (caps & ZONE_CAP_MULTITEXTURE) == ZONE_CAP_MULTITEXTURE;
    if (light && multitexture && !(caps & ZONE_CAP_PROGRAMS)) {
        uint32_t bytes;
        const uint8_t* image = ZoneClusterImage(lit, (zones->mapFlags & 0x20) != 0, &bytes);
        const HGrTexture textures[2] = {zones->atlas, light};
        const uint32_t transform = 0;
        if (HGrMaterial material = GrMaterialCreateFromData(bytes, image, 2, textures, 1, &transform, 0)) {
            cluster->flags |= CLUSTER_FLAG_MULTITEXTURED | (lit ? CLUSTER_FLAG_LIT : 0);
            return material;
        }
    } else if (light && multitexture && (caps & ZONE_CAP_PROGRAMS) &&
               zones->clusterPrograms != ZONE_PROGRAMS_REFUSED) {
        if (HGrMaterial material = ProgramMaterial(zones->atlas, light, lit, caps)) {
            // The device is asked once, with the first program material, and the answer holds for
            // later clusters. If creating the material fails, the state stays untried and the next
            // cluster tries again.
            if (zones->clusterPrograms == ZONE_PROGRAMS_UNTRIED) {
                if (GrDeviceValidateMaterial(nullptr, material)) {
                    zones->clusterPrograms = ZONE_PROGRAMS_ACCEPTED;
                    SetProgramConstants();
                } else {
                    zones->clusterPrograms = ZONE_PROGRAMS_REFUSED;
                    HandleClose(material);
                    material = nullptr;
                }
            }
            if (material) {
                cluster->flags |= CLUSTER_FLAG_MULTITEXTURED | (lit ? CLUSTER_FLAG_LIT : 0);
                return material;
            }
        }
    }
    // Without this flag, callers know there is no light layer for ZoneClusterSetTexTransform to
    // place.
    cluster->flags &= (uint8_t)~CLUSTER_FLAG_MULTITEXTURED;
    return zones->clusterMaterial ? HandleDuplicate(zones->clusterMaterial) : nullptr;
}

// Places the light texture of the terrain chunk over the cluster. It needs a cluster with a light
// layer; the model is tested separately because the flag is set before the model is created and
// that step can fail.
void ZoneClusterSetTexTransform(ZoneCluster* cluster) {
    ASSERT_TEXT(cluster->flags & CLUSTER_FLAG_MULTITEXTURED, "cluster->flags & CLUSTER_FLAG_MULTITEXTURED");
    if (!(cluster->flags & CLUSTER_FLAG_MULTITEXTURED) || !cluster->model)
        return;
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    // A chunk side is 32 cells of 96 units, 3072 in all, so the texture spans one chunk. The y
    // scale is negative because chunk rows count down from the high-y edge.
    const MathVec3 scale{1.0f / 3072.0f, -1.0f / 3072.0f, 1.0f};
    GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
    const MathVec3 offset{cluster->lightOffset[0], cluster->lightOffset[1], 0.0f};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    GrModelSetTextureTransform(cluster->model, 0);
    // Leave the level again: a push per cluster and frame would run the
    // stack out of levels.
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

// Rebuilds one group from scratch: it gathers the props of its 16 cells, picks a material, and
// merges them into a single model. (gx, gy) is the low corner of the group in cells. A group
// without usable props keeps an empty record.
void ZoneClusterBuild(Zones* zones, int32_t gx, int32_t gy, ZoneCluster* cluster) {
    if (cluster->model)
        HandleClose(cluster->model);
    *cluster = ZoneCluster{};
    if (zones->partTable.empty() || !zones->clusterMaterial)
        return;
    s_scratch.Clear();
    float sum = 0;
    uint8_t flags = 0;
    for (int32_t y = gy; y < gy + 4; ++y) {
        for (int32_t x = gx; x < gx + 4; ++x) {
            uint32_t count, mask;
            const ZoneProp* props;
            ZoneLevelGetProps(zones, 0, x, y, &count, &props, &mask);
            for (uint32_t i = 0; i < count; ++i) {
                const ZoneProp& prop = props[i];
                sum += prop.position.z;
                // Part 0 means no part, and the upper test guards the table against numbers beyond
                // the registered parts.
                if (!prop.part || prop.part >= zones->partTable.size())
                    continue;
                const Zones::ZonePartEntry& entry = zones->partTable[prop.part];
                if (!entry.geoset)
                    continue;
                const MathVec3 f = prop.forward, u = prop.up;
                const MathVec3 side = Vec3Cross(f, u);
                s_scratch.geosets.push_back(entry.geoset);
                // Each row holds one component of the position in fourth place. The x and z
                // columns are negated together, which leaves the sign of the determinant, and so
                // the handedness, unchanged.
                s_scratch.rows[0].push_back({-side.x, side.y, -side.z, prop.position.x});
                s_scratch.rows[1].push_back({-f.x, f.y, -f.z, prop.position.y});
                s_scratch.rows[2].push_back({-u.x, u.y, -u.z, prop.position.z});
                s_scratch.texRows[0].push_back({entry.texRows[0][0], entry.texRows[0][1], entry.texRows[0][2]});
                s_scratch.texRows[1].push_back({entry.texRows[1][0], entry.texRows[1][1], entry.texRows[1][2]});
                // The merged model has a single material, so one lit part makes the whole cluster
                // lit.
                flags |= (uint8_t)(entry.flags & CLUSTER_FLAG_LIT);
            }
        }
    }
    const uint32_t n = (uint32_t)s_scratch.geosets.size();
    if (!n)
        return;
    // A group is 4 * 96 = 384 units wide, so its centre lies 192 from the corner. For gx = 8 that
    // gives 768 + 192 = 960.
    cluster->centre[0] = (float)gx * 96.0f + 192.0f;
    cluster->centre[1] = (float)gy * 96.0f + 192.0f;
    cluster->height = sum / (float)n;
    // The terrain chunk (32 vertices) that holds the group, its columns from
    // the low-x edge of the map and its rows from the high-y edge.
    const ZoneLevel& grid = zones->levels[0];
    // The shift and product round down to the first vertex of the chunk: 70 cells from the edge
    // give 70 >> 5 = 2 and column 64. bounds[3] is exclusive, hence the -1 for rows.
    const int32_t column = ((gx - grid.bounds[0]) >> 5) * 32;
    const int32_t row = ((grid.bounds[3] - 1 - gy) >> 5) * 32;
    cluster->lightOffset[0] = -96.0f * (float)column;
    cluster->lightOffset[1] = -96.0f * (float)row;
    // Must be set before ZoneClusterMaterial, which adds and clears bits in the same field.
    cluster->flags = flags;
    // The light texture of the chunk, by its first vertex.
    HGrTexture light = nullptr;
    const Terrain* terrain = zones->terrain;
    // The signed tests have to precede the casts, since a negative column would turn into a huge
    // unsigned number.
    if (terrain && terrain->type == TERRAIN_TYPE_CLIENT && column >= 0 && row >= 0 &&
        (uint32_t)column < terrain->dims.x && (uint32_t)row < terrain->dims.y) {
        int32_t level = 0;
        light = TerrainGetLightEntry(zones->terrain, {(uint32_t)column, (uint32_t)row}, &level);
    }
    HGrMaterial material = ZoneClusterMaterial(zones, light, cluster, (flags & CLUSTER_FLAG_LIT) != 0,
                                               GrDeviceGetMetric(nullptr, 19));
    HandleCloseSafe(light);
    if (!material)
        return;
    cluster->model = GrModelCreateMerged(
        n, s_scratch.geosets.data(), material,
        reinterpret_cast<const float(*)[4]>(s_scratch.rows[0].data()),
        reinterpret_cast<const float(*)[4]>(s_scratch.rows[1].data()),
        reinterpret_cast<const float(*)[4]>(s_scratch.rows[2].data()), s_scratch.texRows[0].data(),
        s_scratch.texRows[1].data(), (flags & CLUSTER_FLAG_LIT) ? 0x120 : 0);
    HandleClose(material);
    if (!cluster->model)
        return;
    // Record and model must start out agreeing. ZoneClusterFade sends no colour while its result
    // equals the stored alpha, so a near cluster would otherwise keep whatever colour the model
    // began with.
    cluster->alpha = 255;
    const GrColor white{0xFFFFFFFFu};
    GrModelSetSubmodelColor(cluster->model, 0, &white);
    // The instance rows already contain world positions, so the model itself gets the identity.
    // Push and pop preserve the caller's transform.
    GrTransformPush(GR_TRANSFORM_MODEL);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrModelSetTransform(cluster->model, 0);
    GrTransformPop(GR_TRANSFORM_MODEL, 1);
    GrModelSetRenderFlags(cluster->model, 8);
}

// Fills in the groups touched by the half-open cell rectangle that lie in the active window and
// have no model yet. To rebuild an existing one, free it first with ZoneGridFreeClusters.
void ZoneGridBuildClusters(Zones* zones, const int32_t rect[4]) {
    if (zones->clusters.empty() || zones->partTable.empty())
        return;
    for (int32_t y = rect[1] & ~3; y < rect[3]; y += 4) {
        for (int32_t x = rect[0] & ~3; x < rect[2]; x += 4) {
            ZoneCluster* cluster = ZoneGridClusterAt(zones, x, y);
            if (cluster && !cluster->model)
                ZoneClusterBuild(zones, x, y, cluster);
        }
    }
}
