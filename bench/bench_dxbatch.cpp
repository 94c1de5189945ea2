// Draw batches on a real Direct3D 9 device (under Wine): one batch of 200
// items over 4 materials (50 items each, 20 geosets, every item its own
// world matrix), drawn through command 21 beside the same draws issued
// straight on the device without caches: per item the declaration,
// shaders, texture, the pass's stage and sampler states, the render
// states the batch manages, every vertex-shader constant the pass uses,
// the stream and the indices. The two frames must be equal. Also printed:
// the Direct3D calls per item on both sides (state, constant, stream, index,
// declaration and shader calls, as the counting wrapper the device is made
// through records them; draws and texture binding aside).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/dx9/dx9_int.h"
#include "engine/gr/gr.h"
#include "engine/gr/grfvf_int.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgfmt.h"
#include "testsupport/d3dwrap.h"
#include "testsupport/fakeddiqueries.h"

namespace {

constexpr uint32_t DEVICE = 2;
constexpr uint32_t WIDTH = 320;
constexpr uint32_t HEIGHT = 200;
constexpr uint32_t ITEMS = 200;
constexpr uint32_t MATERIALS = 4;
constexpr uint32_t GEOSETS = 20;
constexpr uint32_t VIEW = 3;
constexpr uint32_t FVF = 0x109;  // position, colour, one coordinate set
constexpr uint32_t VERTEX_BYTES = 24;
constexpr int32_t END = 0x7FFFFFFF;

template <class T>
uint32_t Exec(const T& record) {
    return DxDdiExecute(DEVICE, sizeof(T), &record);
}

template <class T>
void Append(std::vector<uint8_t>& out, const T& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    out.insert(out.end(), p, p + sizeof(T));
}

// The corners of a 6 x 6 pixel quad at the origin of clip space, and its
// two triangles.
struct Vertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(Vertex) == VERTEX_BYTES, "vertices are 24 bytes");
const uint16_t QUAD_INDICES[6] = {0, 1, 2, 1, 3, 2};

void QuadVertices(uint32_t geoset, Vertex* out) {
    const float w = 6.0f * 2.0f / WIDTH, h = 6.0f * 2.0f / HEIGHT;
    const uint32_t color = 0xFF000000u | (geoset * 0x0B1D27u & 0xFFFFFFu);
    out[0] = {0, 0, 0.5f, color, 0, 0};
    out[1] = {w, 0, 0.5f, color, 1, 0};
    out[2] = {0, -h, 0.5f, color, 0, 1};
    out[3] = {w, -h, 0.5f, color, 1, 1};
}

// What the device had set at one draw of the batch, read back from it.
struct Captured {
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DBaseTexture9* texture = nullptr;
    DWORD stage[8] = {};
    DWORD sampler[3] = {};
    DWORD render[9] = {};
    std::vector<uint32_t> constantWords;  // register | count << 16
    std::vector<float> constants;
    uint32_t geoset = 0;
};

const D3DTEXTURESTAGESTATETYPE STAGE_STATES[6] = {D3DTSS_COLOROP,   D3DTSS_COLORARG1,
                                                  D3DTSS_COLORARG2, D3DTSS_ALPHAOP,
                                                  D3DTSS_ALPHAARG1, D3DTSS_ALPHAARG2};
const D3DSAMPLERSTATETYPE SAMPLER_STATES[3] = {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER,
                                               D3DSAMP_MIPFILTER};
const D3DRENDERSTATETYPE RENDER_STATES[9] = {
    D3DRS_ZFUNC,     D3DRS_ZWRITEENABLE,     D3DRS_ZENABLE,
    D3DRS_COLORWRITEENABLE, D3DRS_FOGENABLE, D3DRS_TEXTUREFACTOR,
    D3DRS_DEPTHBIAS, D3DRS_ALPHABLENDENABLE, D3DRS_CULLMODE};

std::vector<Captured> s_captured;

HRESULT Capture(DxContext* context, HRESULT real) {
    IDirect3DDevice9* device = context->device;
    Captured c;
    device->GetVertexDeclaration(&c.declaration);
    device->GetVertexShader(&c.vertexShader);
    device->GetPixelShader(&c.pixelShader);
    device->GetTexture(0, &c.texture);
    for (int i = 0; i < 6; ++i)
        device->GetTextureStageState(0, STAGE_STATES[i], &c.stage[i]);
    device->GetTextureStageState(1, D3DTSS_COLOROP, &c.stage[6]);
    device->GetTextureStageState(1, D3DTSS_ALPHAOP, &c.stage[7]);
    for (int i = 0; i < 3; ++i)
        device->GetSamplerState(0, SAMPLER_STATES[i], &c.sampler[i]);
    for (int i = 0; i < 9; ++i)
        device->GetRenderState(RENDER_STATES[i], &c.render[i]);
    const DxSelected& sel = context->selected;
    for (uint32_t n = 0; n < SHADER_BUILTIN_CONSTS; ++n) {
        const uint32_t word = sel.vsRegister[n];
        if (word == 0xFFFFFFFF || !(word >> 16))
            continue;
        const uint32_t reg = word & 0xFFFF;
        const uint32_t count = std::min(word >> 16, uint32_t(SHADER_MAX_VS_CONST) - reg);
        c.constantWords.push_back(reg | count << 16);
        c.constants.insert(c.constants.end(), &context->vsConstantCache[reg][0],
                           &context->vsConstantCache[reg][0] + size_t(count) * 4);
    }
    const auto item = DdiCmdRead<DdiCmdDrawGeometry>(static_cast<const uint8_t*>(sel.item));
    c.geoset = item.geometryId - 100;
    s_captured.push_back(std::move(c));
    return real;
}

void ReleaseCaptured() {
    for (Captured& c : s_captured) {
        if (c.declaration)
            c.declaration->Release();
        if (c.vertexShader)
            c.vertexShader->Release();
        if (c.pixelShader)
            c.pixelShader->Release();
        if (c.texture)
            c.texture->Release();
    }
    s_captured.clear();
}

// The same draws straight on the device: every call for every item.
void DrawUncached(IDirect3DDevice9* device, IDirect3DVertexBuffer9* vertices,
                  IDirect3DIndexBuffer9* indices) {
    for (const Captured& c : s_captured) {
        device->SetVertexDeclaration(c.declaration);
        device->SetVertexShader(c.vertexShader);
        device->SetPixelShader(c.pixelShader);
        device->SetTexture(0, c.texture);
        for (int i = 0; i < 6; ++i)
            device->SetTextureStageState(0, STAGE_STATES[i], c.stage[i]);
        device->SetTextureStageState(1, D3DTSS_COLOROP, c.stage[6]);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, c.stage[7]);
        for (int i = 0; i < 3; ++i)
            device->SetSamplerState(0, SAMPLER_STATES[i], c.sampler[i]);
        for (int i = 0; i < 9; ++i)
            device->SetRenderState(RENDER_STATES[i], c.render[i]);
        const float* data = c.constants.data();
        for (const uint32_t word : c.constantWords) {
            device->SetVertexShaderConstantF(word & 0xFFFF, data, word >> 16);
            data += size_t(word >> 16) * 4;
        }
        device->SetStreamSource(0, vertices, 0, VERTEX_BYTES);
        device->SetIndices(indices);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(c.geoset * 4), 0, 4, 0, 2);
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    device->SetTexture(0, nullptr);
    device->SetPixelShader(nullptr);
    device->SetVertexShader(nullptr);
}

std::vector<uint32_t> BackBuffer(IDirect3DDevice9* device) {
    std::vector<uint32_t> pixels;
    IDirect3DSurface9* back = nullptr;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
        return pixels;
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    IDirect3DSurface9* copy = nullptr;
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                      D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(back, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            for (uint32_t y = 0; y < desc.Height; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(
                    static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch);
                for (uint32_t x = 0; x < desc.Width; ++x)
                    pixels.push_back(row[x] | 0xFF000000u);
            }
            copy->UnlockRect();
        }
    }
    if (copy)
        copy->Release();
    back->Release();
    return pixels;
}

// The layer's side of the scene: textures, materials, geosets, the view and
// one model per item placing its quad on a 20 x 10 grid.
std::vector<uint8_t> MakeScene(vhtest::CFakeDdiQueries& q) {
    for (uint32_t m = 0; m < MATERIALS; ++m) {
        vhtest::FakeTexture t;
        t.type = DDI_TEXTURE_2D;
        t.width = t.height = 4;
        t.formats = {GR_FORMAT_ARGB_8888};
        const uint32_t texel = 0xFF404040u | (0x3Fu << (8 * m));
        std::vector<uint8_t> bits(64);
        for (size_t i = 0; i < 16; ++i)
            std::memcpy(&bits[i * 4], &texel, 4);
        t.bits.push_back(bits);
        q.textures[50 + m] = t;
        q.idLists[60 + m] = {50 + m};
        // Texture times vertex colour.
        q.materials[10 + m].passes = {{DxStageDef{0xC03, 13, 13, 0, 0, 0, -1, -1, -1},
                                       DxStageDef{uint32_t(END), 0, 24, 0, -1, END, END, -1, -1}}};
    }
    for (uint32_t g = 0; g < GEOSETS; ++g) {
        vhtest::FakeGeoset geoset;
        geoset.fvf = FVF;
        geoset.vertexCount = geoset.usedVertices = 4;
        Vertex v[4];
        QuadVertices(g, v);
        const auto* p = reinterpret_cast<const uint8_t*>(v);
        geoset.vertices.assign(p, p + sizeof(v));
        geoset.indices.assign(QUAD_INDICES, QUAD_INDICES + 6);
        q.geosets[100 + g] = geoset;
    }
    vhtest::CFakeDdiQueries::View view{};
    for (int i = 0; i < 4; ++i)
        view.view[i * 5] = view.projection[i * 5] = 1.0f;
    q.views[VIEW] = view;
    // Material flags: plain, item colour as texture factor, depth writes
    // off, plain again.
    const uint32_t flags[MATERIALS] = {0, 0x20000, 0x100, 0};
    std::vector<uint8_t> batch;
    Append(batch, DdiCmdDrawBatch{{sizeof(DdiCmdDrawBatch), DDI_CMD_DRAW_BATCH}, 0xFF202020, 0});
    for (uint32_t i = 0; i < ITEMS; ++i) {
        const uint32_t m = i / (ITEMS / MATERIALS);
        const float x = -1.0f + 2.0f * float(i % 20 * 16 + 2) / WIDTH;
        const float y = 1.0f - 2.0f * float(i / 20 * 20 + 2) / HEIGHT;
        q.modelMatrices[1000 + i] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, 0, 1};
        if (i % (ITEMS / MATERIALS) == 0) {
            Append(batch, DdiCmdDrawTextures{{sizeof(DdiCmdDrawTextures), DDI_CMD_DRAW_TEXTURES},
                                             60 + m, 1.0f});
            Append(batch, DdiCmdDrawShader{{sizeof(DdiCmdDrawShader), DDI_CMD_DRAW_SHADER},
                                           10 + m, flags[m]});
        }
        DdiCmdDrawGeometry draw{};
        draw.hdr = {sizeof(DdiCmdDrawGeometry), DDI_CMD_DRAW_GEOSET};
        draw.modelId = 1000 + i;
        draw.geometryId = 100 + i % GEOSETS;
        draw.viewId = VIEW;
        draw.color = 0xFF000000u | (i * 0x010203u);
        Append(batch, draw);
    }
    const auto total = uint32_t(batch.size());
    std::memcpy(batch.data() + offsetof(DdiCmdDrawBatch, totalBytes), &total, 4);
    return batch;
}

}  // namespace

BENCH(dxbatch) {
    vhtest::CD3dWrap wrap;
    // Direct3D bound by anything earlier in this process (no device holds
    // it) was made without the counting wrapper: bind it again through it,
    // so the call counts below do not depend on what ran before.
    DxShutdown();
    vhtest::CFakeDdiQueries q;
    q.Device(DEVICE).mode = GR_MODE_WINDOWED;
    q.Set(DEVICE, GR_MODE_WINDOWED, 6, 10);
    q.Set(DEVICE, GR_MODE_WINDOWED, 7, 40);
    q.Set(DEVICE, GR_MODE_WINDOWED, 10, WIDTH);
    q.Set(DEVICE, GR_MODE_WINDOWED, 11, HEIGHT);
    q.SetSlot(DDI_QUERY_FVF_CONVERT, reinterpret_cast<DdiQueryProc>(IGrFvfConvert));
    q.SetSlot(DDI_QUERY_FVF_PLANE_DISTANCES, reinterpret_cast<DdiQueryProc>(IGrFvfPlaneDistances));
    Exec(DdiCmdCreateDevice{{sizeof(DdiCmdCreateDevice), DDI_CMD_CREATE_DEVICE}, 0, q.Table()});
    Exec(DdiCmdApplyChanges{{sizeof(DdiCmdApplyChanges), DDI_CMD_APPLY_CHANGES}, 0x2B8D});
    DxContext* context = DxGetContext(DEVICE);
    if (!context || !context->device) {
        std::printf("dxbatch  no Direct3D device: nothing measured\n");
        DxShutdown();
        return;
    }
    IDirect3DDevice9* device = context->device;
    const std::vector<uint8_t> batch = MakeScene(q);
    auto run = [&] {
        wrap.calls.clear();
        DxDdiExecute(DEVICE, uint32_t(batch.size()), batch.data());
    };
    auto clear = [&] {
        DxOpenScene(context);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    };

    // One batch with its caches warm, counting its calls; one more capturing
    // what the device had set at each draw.
    clear();
    run();
    run();
    const size_t calls = wrap.calls.size();
    const DxBatchTestHooks hooks = {nullptr, Capture};
    DxBatchSetTestHooks(&hooks);
    clear();
    run();
    DxBatchSetTestHooks(nullptr);
    const std::vector<uint32_t> ours = BackBuffer(device);

    // The reference's own buffers with the geosets' vertices and indices.
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    device->CreateVertexBuffer(GEOSETS * 4 * VERTEX_BYTES, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED,
                               &vertices, nullptr);
    device->CreateIndexBuffer(sizeof(QUAD_INDICES), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                              D3DPOOL_MANAGED, &indices, nullptr);
    void* bits = nullptr;
    if (vertices && SUCCEEDED(vertices->Lock(0, 0, &bits, 0))) {
        for (uint32_t g = 0; g < GEOSETS; ++g)
            QuadVertices(g, static_cast<Vertex*>(bits) + g * 4);
        vertices->Unlock();
    }
    if (indices && SUCCEEDED(indices->Lock(0, 0, &bits, 0))) {
        std::memcpy(bits, QUAD_INDICES, sizeof(QUAD_INDICES));
        indices->Unlock();
    }
    if (!vertices || !indices || s_captured.size() != ITEMS) {
        std::printf("dxbatch  the uncached reference could not be set up\n");
    } else {
        clear();
        wrap.calls.clear();
        DrawUncached(device, vertices, indices);
        const size_t uncachedCalls = wrap.calls.size();
        const bool same = BackBuffer(device) == ours && !ours.empty();

        auto uncached = [&] {
            wrap.calls.clear();
            DrawUncached(device, vertices, indices);
        };
        BenchCompare("200-item batch of 4 materials", "the same draws uncached on the device",
                     BenchRate("batches/s", 1), run, uncached, [same] { return same; }, 0.2);
        BenchCompare("draws in 200-item batches", "the same draws uncached on the device",
                     BenchRate("k draws/s", ITEMS / 1e3), run, uncached, [same] { return same; },
                     0.2);
        // Counted only when the device was made through the wrapper, and
        // the uncached side must make calls for every item.
        const bool counted = wrap.counts.create > 0 && uncachedCalls >= ITEMS;
        BenchReportChecked("Direct3D calls per item after caching (draws aside)",
                           double(calls) / ITEMS, "calls/item", counted);
        BenchReportChecked("the same uncached", double(uncachedCalls) / ITEMS, "calls/item",
                           counted);
    }
    ReleaseCaptured();
    if (vertices)
        vertices->Release();
    if (indices)
        indices->Release();
    if (context->inScene) {
        device->EndScene();
        context->inScene = 0;
    }
    Exec(DdiCmd{sizeof(DdiCmd), DDI_CMD_DESTROY_DEVICE});
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    DxShutdown();
}
