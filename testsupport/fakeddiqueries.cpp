/*
 * Answers the graphics layer's queries from data that a test puts into a CFakeDdiQueries object,
 * and records what the back end asks and writes. The table holds plain routines without a context
 * argument, so they reach the object through s_fake, which the constructor sets and the destructor
 * clears. The object must therefore outlive each use of its table. Geosets, dynasets, materials
 * and textures are looked up with at(), so an id the test never described throws std::out_of_range
 * instead of giving an empty answer.
 */
#include "testsupport/fakeddiqueries.h"

#include <algorithm>
#include <cstring>

#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgfmt.h"

namespace vhtest {

namespace {

// Objects must not overlap in time: a second constructor takes this pointer over, and either
// destructor sets it to null.
CFakeDdiQueries* s_fake;

void Nothing() {}

int GetModeMetric(uint32_t device, uint32_t metric, uint32_t* value) {
    FakeDdiDevice& d = s_fake->Device(device);
    // The mode is tested first because 3, the initial value, means none and would index past
    // valid. The last test takes one bit per metric: with valid 0b100, metric 2 passes and metric
    // 1 fails. On failure *value stays untouched.
    if (d.mode >= 3 || metric >= 26 || !(d.valid[d.mode] >> metric & 1))
        return 0;
    *value = d.metrics[d.mode][metric];
    return 1;
}

int GetMode(uint32_t device, uint32_t* mode) {
    FakeDdiDevice& d = s_fake->Device(device);
    if (d.mode >= 3)
        return 0;
    *mode = d.mode;
    return 1;
}

void* GetParentWindow(uint32_t) {
    return nullptr;
}

const char* GetTitle(uint32_t) {
    return s_fake->title.c_str();
}

void SetModeMetric(uint32_t device, uint32_t mode, uint32_t metric, uint32_t value, int raise) {
    // Logged before it is stored, so a write that repeats the present value still shows up. A test
    // that seeds metrics through Set directly leaves no entry here; raise is kept only in the log.
    s_fake->writes.push_back({device, mode, metric, value, raise});
    s_fake->Set(device, mode, metric, value);
}

void SetMode(uint32_t device, uint32_t mode, int) {
    FakeDdiDevice& d = s_fake->Device(device);
    // Stored unchecked: a value of 3 or more puts the device back to having no current mode, and
    // both mode queries then fail.
    d.mode = mode;
    d.setModes.push_back(mode);
}

void MarkReset(uint32_t device) {
    ++s_fake->Device(device).resets;
}

void AddCounter(uint32_t counter, uint32_t amount) {
    if (counter < 18)
        s_fake->counterSum[counter] += amount;
}

// The pointers handed out lead into the geoset's own vectors, so they hold only until the test
// changes that geoset.
void GeosetIndices(uint32_t id, uint32_t* count, const uint16_t** indices, uint32_t* used) {
    FakeGeoset& g = s_fake->geosets.at(id);
    ++s_fake->geosetIndexQueries;
    *count = static_cast<uint32_t>(g.indices.size());
    *indices = g.indices.data();
    *used = g.usedVertices;
}

void GeosetVertices(uint32_t id, uint32_t* count, const void** vertices, uint32_t* fvf) {
    FakeGeoset& g = s_fake->geosets.at(id);
    ++s_fake->geosetVertexQueries;
    *count = g.vertexCount;
    *vertices = g.vertices.data();
    *fvf = g.fvf;
}

uint32_t DynasetFormat(uint32_t id) {
    return s_fake->dynasets.at(id).fvf;
}

uint32_t DynasetVertexCount(uint32_t id) {
    return s_fake->dynasets.at(id).vertexCount;
}

uint32_t DynasetIndexCount(uint32_t id) {
    return static_cast<uint32_t>(s_fake->dynasets.at(id).indices.size());
}

// Copies the whole stored streams, whatever non-zero counts are passed. The caller's buffers must
// be sized from the dynaset's format, vertex count and index count queries.
void DynasetFill(uint32_t vertexCount, void* vertices, uint32_t, uint32_t indexCount,
                 uint16_t* indices, uint32_t id, uint32_t, const void*, uint32_t* transformed,
                 uint32_t flags) {
    FakeDynaset& d = s_fake->dynasets.at(id);
    ++s_fake->dynasetFills;
    s_fake->lastFillFlags = flags;
    // A zero count skips its stream, so the caller may have no buffer for it. A dynaset without
    // vertex bytes leaves the destination as it was.
    if (vertexCount && !d.vertices.empty())
        std::memcpy(vertices, d.vertices.data(), d.vertices.size());
    // Indices are two bytes each: 6 of them copy 12 bytes.
    if (indexCount)
        std::memcpy(indices, d.indices.data(), d.indices.size() * 2);
    *transformed = d.transformed;
}

void SubmodelMatrix(uint32_t, uint32_t, const void** matrices) {
    *matrices = s_fake->submodelMatrices.data();
}

// An unknown list and an empty one give the same answer, zero and null. The count is settled
// first, so the end iterator is never dereferenced.
void IdList(uint32_t id, uint32_t* count, const uint32_t** ids) {
    auto found = s_fake->idLists.find(id);
    *count = found == s_fake->idLists.end() ? 0 : uint32_t(found->second.size());
    *ids = *count ? found->second.data() : nullptr;
}

void ViewMatrices(uint32_t id, const float** view, const float** projection, const float** eye) {
    // Unlike the at() lookups, this makes an all-zero view for an unknown id. Map nodes do not
    // move, so the pointers survive later insertions.
    const CFakeDdiQueries::View& v = s_fake->views[id];
    *view = v.view;
    *projection = v.projection;
    *eye = v.eye;
}

// Sixteen floats make a matrix and a remainder is dropped: 40 floats count as 2. An unknown model
// id counts as 0.
void SubmodelMatrices4(uint32_t model, uint32_t, uint32_t* count, const float** matrices) {
    const std::vector<float>& m = s_fake->modelMatrices[model];
    *count = uint32_t(m.size() / 16);
    *matrices = m.data();
}

// Shared result buffer of the two routines below: what either hands out lasts only until the next
// call of either.
std::vector<float> s_selected;

void TexTransforms4(uint32_t, uint32_t count, const int32_t* indices, const uint32_t*,
                    const float** out) {
    // Zeroing first means that a skipped index yields a zero matrix, not one left from an earlier
    // call.
    s_selected.assign(size_t(count) * 16, 0.0f);
    for (uint32_t i = 0; i < count; ++i) {
        // The low 8 bits select the matrix: index 0x102 takes matrix 2, which starts at float 32.
        const size_t k = size_t(uint32_t(indices[i]) & 0xFF) * 16;
        // The sign is tested on the full index, since -1 would otherwise be masked to 255 and
        // might pick a real matrix. The size test also rejects a matrix stored only in part.
        if (indices[i] >= 0 && k + 16 <= s_fake->texTransforms.size())
            std::copy_n(s_fake->texTransforms.begin() + ptrdiff_t(k), 16,
                        s_selected.begin() + ptrdiff_t(i) * 16);
    }
    *out = s_selected.data();
}

// Works as TexTransforms4 does, with four floats per matrix: index 3 reads floats 12 to 15 and so
// needs at least 16 stored.
void ExtraMatrices2(uint32_t, uint32_t count, const int32_t* indices, const float** out) {
    s_selected.assign(size_t(count) * 4, 0.0f);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t k = size_t(uint32_t(indices[i]) & 0xFF) * 4;
        if (indices[i] >= 0 && k + 4 <= s_fake->extraMatrices.size())
            std::copy_n(s_fake->extraMatrices.begin() + ptrdiff_t(k), 4,
                        s_selected.begin() + ptrdiff_t(i) * 4);
    }
    *out = s_selected.data();
}

void DepthPlanes(uint32_t, uint32_t, uint32_t, const float (**planes)[4]) {
    *planes = reinterpret_cast<const float(*)[4]>(s_fake->depthPlanes.data());
}

void MarkDevice(uint32_t device, uint32_t type, uint32_t id) {
    s_fake->marks.push_back({device, type, id});
}

int IsBinary(uint32_t) {
    return 0;
}

// As the layer does: a pass that needs more definitions than the budget
// allows gives the default pass and a failure.
int PassState(uint32_t id, uint32_t pass, uint32_t* stageCounts, DxStageDef* records,
              uint32_t* flags, uint32_t* lastPass) {
    // The budget is logged before the code below overwrites stageCounts[pass] with the number of
    // definitions given.
    s_fake->passQueries.push_back({id, pass, stageCounts[pass]});
    const FakeMaterial& m = s_fake->materials.at(id);
    *flags = m.flags;
    *lastPass = 0;
    // With a budget of 4 and 3 definitions, all 3 are copied and the count becomes 3. An empty
    // pass fits too, so the branch below never calls back() on an empty vector.
    if (pass < m.passes.size() && m.passes[pass].size() <= stageCounts[pass]) {
        const auto& defs = m.passes[pass];
        std::memcpy(records, defs.data(), defs.size() * sizeof(DxStageDef));
        stageCounts[pass] = static_cast<uint32_t>(defs.size());
        *lastPass = pass + 1 == m.passes.size();
        return 1;
    }
    // A budget of 3 for 5 definitions gives definitions 0, 1 and 4, and the count stays 3. The
    // budget must be at least 1, or budget - 1 would wrap round.
    if (pass < m.passes.size() && m.spreads && stageCounts[pass] >= 1) {
        const auto& defs = m.passes[pass];
        const uint32_t budget = stageCounts[pass];
        std::memcpy(records, defs.data(), (budget - 1) * sizeof(DxStageDef));
        records[budget - 1] = defs.back();
        *lastPass = pass + 1 == m.passes.size();
        return 1;
    }
    // Reached also for a pass number beyond the material's passes. Two records are written
    // whatever the budget, so the caller needs room for two; *lastPass stays 0.
    records[0] = DxStageDef{0x10, 0, 16, 0, -1, -1, -1, -1, -1};
    records[1] = DxStageDef{0, 0, 24, 0, -1, -1, -1, -1, -1};
    stageCounts[pass] = 2;
    return 0;
}

uint32_t ConstGetEx(const char* name, uint32_t registers) {
    // The register count is part of the key, so one name asked for with two sizes gets two ids.
    const std::string key = std::string(name) + "/" + std::to_string(registers);
    auto found = s_fake->constIds.find(key);
    if (found != s_fake->constIds.end())
        return found->second;
    // Taken before the insertion, so ids run 0, 1, 2 in the order of first request.
    const auto id = static_cast<uint32_t>(s_fake->constIds.size());
    s_fake->constIds[key] = id;
    return id;
}

void DeviceConstants(uint32_t, uint32_t* count, const float** constants) {
    *count = static_cast<uint32_t>(s_fake->deviceConstants.size() / 4);
    *constants = s_fake->deviceConstants.data();
}

// Brings routines of differing signatures to the table's one pointer type. The compiler cannot
// check the match, so each routine must have exactly the signature its slot is called with.
template <class F>
DdiQueryProc Slot(F routine) {
    return reinterpret_cast<DdiQueryProc>(routine);
}

}  // namespace

namespace {

uint32_t TextureType(uint32_t id) {
    return s_fake->textures.at(id).type;
}

void TextureInfo(uint32_t id, uint32_t* dims, uint32_t* levels, uint32_t* flags) {
    const FakeTexture& t = s_fake->textures.at(id);
    dims[0] = t.width;
    dims[1] = t.height;
    *levels = t.levels;
    *flags = t.flags;
}

int TextureFormat(uint32_t id, uint32_t alternative, uint32_t* format, uint32_t* bits) {
    const FakeTexture& t = s_fake->textures.at(id);
    // Alternatives count from 0, and the first one past the end fails, so a caller can step
    // through them until it gets 0.
    if (alternative >= t.formats.size()) {
        *format = GR_FORMATS;
        *bits = 0;
        return 0;
    }
    *format = t.formats[alternative];
    *bits = ImgFmtGetBitCount(*format);
    return 1;
}

// Each side halves per level but stops at 1: 64 by 16 at level 5 gives 2 by 1.
Coord2u LevelDims(const FakeTexture& t, uint32_t level) {
    return {std::max(t.width >> level, 1u), std::max(t.height >> level, 1u)};
}

void BltFace(uint32_t id, uint32_t face, void* destBits, uint32_t destFormat, uint32_t destPitch,
             uint32_t level) {
    const FakeTexture& t = s_fake->textures.at(id);
    const uint32_t source = t.formats.at(0);
    // Levels are stored face by face: with 3 levels, face 2 level 1 is entry 7.
    const void* sourceBits = t.bits.at(size_t(face) * t.levels + level).data();
    uint32_t sourcePitch;
    // Asks for a single pitch, starting from this level's own width, because only one level is
    // converted.
    ImgBltCalcPitches(source, LevelDims(t, level).x, 1, &sourcePitch);
    ImgBlt(&destBits, nullptr, destFormat, &destPitch, &sourceBits, nullptr, source, &sourcePitch,
           LevelDims(t, level), 1, 0, nullptr);
    s_fake->textureBlts.push_back(id);
}

void TextureBlt(uint32_t id, void* destBits, uint32_t destFormat, uint32_t destPitch,
                uint32_t level) {
    BltFace(id, 0, destBits, destFormat, destPitch, level);
}

void TextureCubeBlt(uint32_t id, uint32_t face, void* destBits, uint32_t destFormat,
                    uint32_t destPitch, uint32_t level) {
    BltFace(id, face, destBits, destFormat, destPitch, level);
}

void TextureBltRect(uint32_t id, void* const* destBits, uint32_t destFormat,
                    const Coord2u* destPos, const Coord2u* destDims,
                    const uint32_t* destPitches, const Rect2u* sourceRect, uint32_t levels) {
    const FakeTexture& t = s_fake->textures.at(id);
    const uint32_t source = t.formats.at(0);
    std::vector<const void*> sourceBits;
    std::vector<uint32_t> sourcePitches(levels);
    // Uses the first entries of bits, which are face 0, and at() throws if more levels are asked
    // for than are stored.
    for (uint32_t level = 0; level < levels; ++level)
        sourceBits.push_back(t.bits.at(level).data());
    // Here the pitches of the whole chain are derived from the top width, in contrast to BltFace.
    ImgBltCalcPitches(source, t.width, levels, sourcePitches.data());
    ImgBltRect(destBits, nullptr, destFormat, *destPos, *destDims, destPitches, sourceBits.data(),
               nullptr, source, *sourceRect, {t.width, t.height}, sourcePitches.data(), levels, 0,
               nullptr);
    s_fake->textureBltRects.push_back(
        {id, {sourceRect->x0, sourceRect->y0, sourceRect->x1, sourceRect->y1}, levels});
}

void TextureTransfer(uint32_t id) {
    // Only noted: the fake keeps the bits, so a later blit of this texture still works.
    s_fake->textureTransfers.push_back(id);
}

}  // namespace

// Slots not filled here keep the table's initial value; a test supplies them through SetSlot.
CFakeDdiQueries::CFakeDdiQueries() {
    s_fake = this;
    m_table.slot[DDI_QUERY_NOTHING] = Nothing;
    m_table.slot[DDI_QUERY_DEVICE_GET_MODE_METRIC] = Slot(GetModeMetric);
    m_table.slot[DDI_QUERY_DEVICE_GET_MODE] = Slot(GetMode);
    m_table.slot[DDI_QUERY_DEVICE_GET_PARENT_WINDOW] = Slot(GetParentWindow);
    m_table.slot[DDI_QUERY_DEVICE_GET_TITLE] = Slot(GetTitle);
    m_table.slot[DDI_QUERY_DEVICE_SET_MODE_METRIC] = Slot(SetModeMetric);
    m_table.slot[DDI_QUERY_DEVICE_SET_MODE] = Slot(SetMode);
    m_table.slot[DDI_QUERY_DEVICE_MARK_RESET] = Slot(MarkReset);
    m_table.slot[DDI_QUERY_PERF_ADD_COUNTER] = Slot(AddCounter);
    m_table.slot[DDI_QUERY_GEOSET_GET_INDICES] = Slot(GeosetIndices);
    m_table.slot[DDI_QUERY_GEOSET_GET_VERTICES] = Slot(GeosetVertices);
    m_table.slot[DDI_QUERY_DYNASET_GET_FORMAT] = Slot(DynasetFormat);
    m_table.slot[DDI_QUERY_DYNASET_GET_VERTEX_COUNT] = Slot(DynasetVertexCount);
    m_table.slot[DDI_QUERY_DYNASET_GET_INDEX_COUNT] = Slot(DynasetIndexCount);
    m_table.slot[DDI_QUERY_DYNASET_FILL] = Slot(DynasetFill);
    m_table.slot[DDI_QUERY_MODEL_GET_SUBMODEL_MATRIX] = Slot(SubmodelMatrix);
    m_table.slot[DDI_QUERY_ID_LIST_GET] = Slot(IdList);
    m_table.slot[DDI_QUERY_VIEW_GET_MATRICES] = Slot(ViewMatrices);
    m_table.slot[DDI_QUERY_MODEL_GET_SUBMODEL_MATRICES4] = Slot(SubmodelMatrices4);
    m_table.slot[DDI_QUERY_MODEL_GET_TEX_TRANSFORMS4] = Slot(TexTransforms4);
    m_table.slot[DDI_QUERY_MODEL_GET_EXTRA_MATRICES2] = Slot(ExtraMatrices2);
    m_table.slot[DDI_QUERY_VIEW_GET_SUBMODEL_DEPTH_PLANES] = Slot(DepthPlanes);
    m_table.slot[DDI_QUERY_ID_MARK_DEVICE] = Slot(MarkDevice);
    m_table.slot[DDI_QUERY_MATERIAL_IS_BINARY] = Slot(IsBinary);
    m_table.slot[DDI_QUERY_MATERIAL_GET_PASS_STATE] = Slot(PassState);
    m_table.slot[DDI_QUERY_MATERIAL_CONST_GET_EX] = Slot(ConstGetEx);
    m_table.slot[DDI_QUERY_DEVICE_GET_CONSTANTS] = Slot(DeviceConstants);
    m_table.slot[DDI_QUERY_TEXTURE_GET_TYPE] = Slot(TextureType);
    m_table.slot[DDI_QUERY_TEXTURE_GET_INFO] = Slot(TextureInfo);
    m_table.slot[DDI_QUERY_TEXTURE_GET_FORMAT] = Slot(TextureFormat);
    m_table.slot[DDI_QUERY_TEXTURE_BLT] = Slot(TextureBlt);
    m_table.slot[DDI_QUERY_TEXTURE_CUBE_BLT] = Slot(TextureCubeBlt);
    m_table.slot[DDI_QUERY_TEXTURE_BLT_RECT] = Slot(TextureBltRect);
    m_table.slot[DDI_QUERY_TEXTURE_RELEASE_BITS] = Slot(TextureTransfer);
}

CFakeDdiQueries::~CFakeDdiQueries() {
    s_fake = nullptr;
}

// Index 2 on an empty list makes records 0, 1 and 2. Growth may move the records, so a reference
// must not be kept across a call with a higher index.
FakeDdiDevice& CFakeDdiQueries::Device(uint32_t index) {
    if (m_devices.size() <= index)
        m_devices.resize(index + 1);
    return m_devices[index];
}

// Sets the valid bit along with the value, without which GetModeMetric would report the metric as
// missing. The mode must be below 3 and the metric below 26.
void CFakeDdiQueries::Set(uint32_t index, uint32_t mode, uint32_t metric, uint32_t value) {
    FakeDdiDevice& d = Device(index);
    d.metrics[mode][metric] = value;
    d.valid[mode] |= 1u << metric;
}

uint32_t CFakeDdiQueries::Get(uint32_t index, uint32_t metric, uint32_t fallback) {
    uint32_t value;
    // Goes through the table's routine, and so through s_fake; value is read only when that
    // routine has set it.
    return GetModeMetric(index, metric, &value) ? value : fallback;
}

}  // namespace vhtest
