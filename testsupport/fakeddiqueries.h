// A recording fake of the graphics layer's query table, for the back end's
// tests: per device index it keeps the metrics of the three modes and the
// current mode, records every metric the back end writes, counts resets and
// counter additions, and answers the title; it holds geosets, dynasets and
// material passes a test describes, records the ids the back end marks and
// the stage budgets it asks for, and answers constant ids and the device's
// constants.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/gr/ddicmd.h"
#include "engine/gr/dx9/dx9_int.h"

namespace vhtest {

struct FakeMetricWrite {
    uint32_t device;
    uint32_t mode;
    uint32_t metric;
    uint32_t value;
    int raise;
};

struct FakeDdiDevice {
    uint32_t metrics[3][26] = {};
    uint32_t valid[3] = {};
    uint32_t mode = 3;  // none
    int resets = 0;
    std::vector<uint32_t> setModes;  // every mode the back end made current
};

struct FakeGeoset {
    uint32_t fvf = 0;  // graphics-layer format
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indices;
    uint32_t usedVertices = 0;
};

struct FakeDynaset {
    uint32_t fvf = 0;
    uint32_t vertexCount = 0;
    std::vector<uint8_t> vertices;  // copied by the fill
    std::vector<uint16_t> indices;
    uint32_t transformed = 0;  // what the fill answers: vertices already in world space
};

struct FakeMark {
    uint32_t device;
    uint32_t type;
    uint32_t id;
};

struct FakePassQuery {
    uint32_t shaderId;
    uint32_t pass;
    uint32_t budget;
};

// A material as the layer hands its passes over: each pass's definitions,
// the closing one last. A pass that does not fit the stage budget fails
// with the default pass, or, when the material spreads, is cut to the
// budget (its first stages and the closing definition), as a layer that
// moves the rest to later passes does.
struct FakeMaterial {
    uint32_t flags = 0;
    bool spreads = false;
    std::vector<std::vector<DxStageDef>> passes;
};

// A texture as the layer describes it: type (0 2-D, 2 cube), dims, levels,
// flags, the formats it offers (the first is its own; the bits are in that
// one) and the packed bits of every level, face by face for a cube. Blits
// convert through the real image blit, as the layer does.
struct FakeTexture {
    uint32_t type = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t levels = 1;
    uint32_t flags = 0;
    std::vector<uint32_t> formats;
    std::vector<std::vector<uint8_t>> bits;  // [face * levels + level]
};

// One rectangle refresh the back end asked for.
struct FakeBltRect {
    uint32_t id;
    uint32_t rect[4];
    uint32_t levels;
};

class CFakeDdiQueries {
public:
    CFakeDdiQueries();
    ~CFakeDdiQueries();
    CFakeDdiQueries(const CFakeDdiQueries&) = delete;
    CFakeDdiQueries& operator=(const CFakeDdiQueries&) = delete;

    const DdiQueryTable* Table() const { return &m_table; }

    // The device record of an index (made on first use).
    FakeDdiDevice& Device(uint32_t index);
    void Set(uint32_t index, uint32_t mode, uint32_t metric, uint32_t value);
    // The metric of the current mode, or fallback when it holds none.
    uint32_t Get(uint32_t index, uint32_t metric, uint32_t fallback = 0xFFFFFFFFu);

    // Puts a routine of the real layer (or another fake) in a slot.
    void SetSlot(uint32_t slot, DdiQueryProc routine) { m_table.slot[slot] = routine; }

    std::map<uint32_t, FakeGeoset> geosets;
    std::map<uint32_t, FakeDynaset> dynasets;
    std::map<uint32_t, FakeMaterial> materials;
    std::map<std::string, uint32_t> constIds;  // by "name/registers"
    std::vector<float> deviceConstants;        // four per constant
    std::vector<float> depthPlanes;            // four per group
    std::vector<uint8_t> submodelMatrices;     // handed out as they are
    std::vector<FakeMark> marks;
    std::vector<FakePassQuery> passQueries;
    // Draw batches: texture ids by id-list id; the views' row-vector view and
    // projection matrices and eye points by view id; the models' 4x4
    // transforms by model id (every submodel alike); the texture transforms
    // (4x4) and 2x2 matrices handed out by index (low 8 bits).
    std::map<uint32_t, std::vector<uint32_t>> idLists;
    struct View {
        float view[16];
        float projection[16];
        float eye[3];
    };
    std::map<uint32_t, View> views;
    std::map<uint32_t, std::vector<float>> modelMatrices;
    std::vector<float> texTransforms;  // 16 per index
    std::vector<float> extraMatrices;  // 4 per index
    int geosetVertexQueries = 0;
    int geosetIndexQueries = 0;
    int dynasetFills = 0;
    uint32_t lastFillFlags = 0;

    std::map<uint32_t, FakeTexture> textures;
    std::vector<uint32_t> textureBlts;  // ids, one per level (and face) written
    std::vector<FakeBltRect> textureBltRects;
    std::vector<uint32_t> textureTransfers;  // ids whose bits the device took

    std::vector<FakeMetricWrite> writes;
    std::string title = "Untitled";
    uint64_t counterSum[18] = {};

private:
    DdiQueryTable m_table{};
    std::vector<FakeDdiDevice> m_devices;
};

}  // namespace vhtest
