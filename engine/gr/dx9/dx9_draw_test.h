// The drawing tests' shared device: one context with its Direct3D device
// (256 x 128, windowed) made through the counting wrapper and the recording
// fake of the graphics layer's queries by the first drawing suite that runs,
// and kept for every later one (making and destroying a device costs a
// fifth of a second under Wine). Each test starts as the first test on a
// fresh device did, whichever suites and tests ran before it: no buffers,
// declarations, shader objects, textures or render target, the device's
// loose states (render, sampler and stage states, transforms, clip planes,
// material, lights, viewport) and the context's settings as the device was
// made, and every cached state at its default. Suites that make or replace
// a device of their own call DxDrawTest::DropSharedDevice first; the test
// program's end drops it too (dx9_test.cpp). The scenes of the
// pixel tests and their expected images come from
// tools/refs/gen_dx9_raster_reference.py.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/dx9/dx9_int.h"
#include "engine/gr/gr.h"
#include "engine/gr/grfvf_int.h"
#include "testsupport/d3dwrap.h"
#include "testsupport/fakeddiqueries.h"
#include "testsupport/vh_test.h"

// A scene vertex in screen pixels (y down).
struct DxRasterVertex {
    float x, y;
    uint32_t color;
    float u, v;
};

// kind 0: flat colours; 1: flat colours through an alpha-blending
// render-state block; 2: one textured stage and a pass operation.
struct DxRasterScene {
    const char* name;
    uint32_t kind;
    uint32_t fvf;  // graphics-layer format of the vertices
    uint32_t background;
    const DxRasterVertex* vertices;
    uint32_t vertexCount;
    const uint32_t* texels;
    uint32_t texWidth, texHeight;
    uint32_t argFlags, colorOp, alphaOp, passOp, texFlags;
    const uint32_t* runs;  // {count, pixel} pairs of the expected region, row by row
    uint32_t runCount;
};

#include "engine/gr/dx9/dxraster_reference.inc"

// The performance graphs of the fake graphics layer (dxperf_test.cpp).
void DxPerfTestGetGraphData(uint32_t graph, const wchar_t** title, uint32_t* seriesCount,
                            const wchar_t* const** seriesNames, const uint32_t** seriesColors,
                            const float** range, uint32_t* toggleCount,
                            const wchar_t* const** toggleNames, uint32_t* toggleMask);
void DxPerfTestSetToggles(uint32_t graph, uint32_t mask);

class DxDrawTest : public ::testing::Test {
public:
    // Destroys the shared device, its context and the Direct3D binding, so
    // that a suite can make a device of its own; the next drawing suite
    // makes the shared one again.
    static void DropSharedDevice() {
        if (!s_wrap)
            return;
        if (DxGetContext(DEVICE))
            Exec(DdiCmd{sizeof(DdiCmd), DDI_CMD_DESTROY_DEVICE});
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        DxShutdown();
        delete s_pristine;
        delete s_queries;
        delete s_wrap;
        s_pristine = nullptr;
        s_queries = nullptr;
        s_wrap = nullptr;
        s_context = nullptr;
    }

protected:
    static constexpr uint32_t DEVICE = 2;
    static constexpr uint32_t WIDTH = 256;
    static constexpr uint32_t HEIGHT = 128;

    static void SetUpTestSuite() {
        if (!s_wrap)
            MakeSharedDevice();
    }

    void SetUp() override {
        ASSERT_TRUE(s_context && s_context->device) << "no device";
        // A suite that made a device of its own without dropping this one
        // first would have replaced the context or the wrapper.
        ASSERT_EQ(DxGetContext(DEVICE), s_context) << "the shared context was replaced";
        ASSERT_EQ(vhtest::CD3dWrap::Current(), s_wrap) << "the shared wrapper was replaced";
        if (s_context->inScene) {
            s_context->device->EndScene();
            s_context->inScene = 0;
        }
        auto& q = queries();
        // The earlier tests' objects and targets go first, then the loose
        // states and settings come back, then the caches' own reset.
        Exec(DdiCmdRenderTarget{{sizeof(DdiCmdRenderTarget), DDI_CMD_RENDER_TARGET},
                                DDI_INVALID_ID, 1});
        DxTargetRelease(s_context);
        IDxTextureReleaseAll(s_context, true);
        IDxShaderDestroyAll(s_context);
        DxBufferFreeAll(s_context);
        DxFvfReleaseDeclarations(s_context);
        DxBatchResetSelected(s_context);
        // The shader objects are gone, but their table keeps the length the
        // highest material id gave it: back to the length it was made with.
        for (CDxShader* shader : s_context->shaderArray)
            ASSERT_EQ(shader, nullptr) << "a shader object outlived the reset";
        s_context->shaderArray.resize(s_pristine->shaderArrayLength);
        DxQueriesSet(q.Table());
        ASSERT_NO_FATAL_FAILURE(s_pristine->Restore(s_context));
        s_context->info.compatFlags &= ~(DX_COMPAT_NO_LOCK_FLAGS | DX_COMPAT_SOFTWARE_SKINNING |
                                         DX_COMPAT_NO_BUMP_MAPPING);
        IDxShaderResetStates(s_context);
        vhtest::CD3dWrap& w = wrap();
        w.calls.clear();
        w.ClearScript();
        q.geosets.clear();
        q.dynasets.clear();
        q.materials.clear();
        q.marks.clear();
        q.passQueries.clear();
        q.deviceConstants.clear();
        q.depthPlanes.clear();
        q.submodelMatrices.clear();
        q.geosetVertexQueries = q.geosetIndexQueries = q.dynasetFills = 0;
        std::fill(std::begin(q.counterSum), std::end(q.counterSum), 0);
    }

    template <class T>
    static uint32_t Exec(const T& record) {
        return DxDdiExecute(DEVICE, sizeof(T), &record);
    }

    static vhtest::CD3dWrap& wrap() { return *s_wrap; }
    static vhtest::CFakeDdiQueries& queries() { return *s_queries; }
    static DxContext* context() { return s_context; }
    static IDirect3DDevice9* device() { return s_context->device; }

    // Clears the back buffer inside an open scene, with the states the
    // scenes share set straight on the device (outside the caches).
    static void BeginFrame(uint32_t background) {
        ASSERT_EQ(DxOpenScene(s_context), DX_OK);
        device()->SetRenderState(D3DRS_LIGHTING, FALSE);
        device()->SetRenderState(D3DRS_ZENABLE, FALSE);
        device()->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
    }

    // Draws a triangle list of screen-space vertices in the graphics-layer
    // format grfvf (position, optional normal, diffuse, one coordinate
    // set) through a dynamic range, the format mapping and the stream cache.
    static void DrawVertices(const DxRasterVertex* vertices, uint32_t count, uint32_t grfvf) {
        const uint32_t fvf = DxFvfFromGr(grfvf);
        const uint32_t stride = DxFvfVertexSize(fvf);
        DxBufferAlloc* alloc = DxBufferAllocate(s_context, true, stride, count, true);
        ASSERT_TRUE(alloc);
        auto* bits = static_cast<uint8_t*>(DxBufferLock(s_context, alloc));
        ASSERT_TRUE(bits);
        for (uint32_t i = 0; i < count; ++i) {
            const DxRasterVertex& v = vertices[i];
            float words[12];
            uint32_t n = 0;
            words[n++] = v.x * 2.0f / WIDTH - 1.0f;
            words[n++] = 1.0f - v.y * 2.0f / HEIGHT;
            words[n++] = 0.5f;
            if (grfvf & 0x4) {
                words[n++] = 0.0f;
                words[n++] = 0.0f;
                words[n++] = -1.0f;
            }
            std::memcpy(&words[n++], &v.color, 4);
            words[n++] = v.u;
            words[n++] = v.v;
            ASSERT_EQ(n * 4, stride);
            std::memcpy(bits + size_t(i) * stride, words, stride);
        }
        DxBufferUnlock(alloc);
        DxBufferSetStream(s_context, alloc);
        DxFvfSet(s_context, fvf);
        uint32_t first, elements;
        DxBufferRange(alloc, &first, &elements);
        ASSERT_EQ(device()->DrawPrimitive(D3DPT_TRIANGLELIST, first, count / 3), D3D_OK);
    }

    // A one-level 32-bit texture with the given texels, in managed memory.
    static IDirect3DTexture9* MakeTexture(const uint32_t* texels, uint32_t width, uint32_t height) {
        IDirect3DTexture9* texture = nullptr;
        if (FAILED(device()->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                           &texture, nullptr)))
            return nullptr;
        D3DLOCKED_RECT locked;
        if (FAILED(texture->LockRect(0, &locked, nullptr, 0))) {
            texture->Release();
            return nullptr;
        }
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                        texels + size_t(y) * width, width * 4);
        texture->UnlockRect(0);
        return texture;
    }

    // Draws a strip of four vertices (stride bytes each) with the shaders
    // set, expects the centre pixel of the back buffer within 1.5 of
    // (r, g, b) x 255, and lets the shaders go again.
    static void ExpectCentreColour(const void* strip, uint32_t stride, double r, double g, double b) {
        device()->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        EXPECT_EQ(device()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, strip, stride), D3D_OK);
        const std::vector<uint32_t> pixels = BackBuffer();
        EXPECT_EQ(pixels.size(), size_t(WIDTH) * HEIGHT);
        if (pixels.size() == size_t(WIDTH) * HEIGHT) {
            const uint32_t p = pixels[size_t(HEIGHT / 2) * WIDTH + WIDTH / 2];
            EXPECT_NEAR(double((p >> 16) & 0xFF), r * 255, 1.5);
            EXPECT_NEAR(double((p >> 8) & 0xFF), g * 255, 1.5);
            EXPECT_NEAR(double(p & 0xFF), b * 255, 1.5);
        }
        device()->SetPixelShader(nullptr);
        device()->SetVertexShader(nullptr);
        s_context->currentPixelShader = nullptr;
        s_context->currentVertexShader = nullptr;
        s_context->currentFvf = 0;
    }

    // Every pixel of the back buffer, alpha forced to 0xFF.
    static std::vector<uint32_t> BackBuffer() {
        std::vector<uint32_t> pixels;
        IDirect3DSurface9* back = nullptr;
        if (FAILED(device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)))
            return pixels;
        D3DSURFACE_DESC desc;
        back->GetDesc(&desc);
        IDirect3DSurface9* copy = nullptr;
        if (SUCCEEDED(device()->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                            D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
            SUCCEEDED(device()->GetRenderTargetData(back, copy))) {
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

    // Compares the back buffer with a scene's expected region (the rest must
    // be its background); describes the first differences.
    static std::string CompareWithScene(const DxRasterScene& scene) {
        const std::vector<uint32_t> pixels = BackBuffer();
        if (pixels.size() != size_t(WIDTH) * HEIGHT)
            return "back buffer of " + std::to_string(pixels.size()) + " pixels";
        std::vector<uint32_t> expected;
        for (uint32_t r = 0; r < scene.runCount; ++r)
            expected.insert(expected.end(), scene.runs[2 * r], scene.runs[2 * r + 1]);
        if (expected.size() != size_t(DX_RASTER_REGION_W) * DX_RASTER_REGION_H)
            return "bad expected image";
        std::string report;
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < HEIGHT; ++y) {
            for (uint32_t x = 0; x < WIDTH; ++x) {
                const bool inside = x < DX_RASTER_REGION_W && y < DX_RASTER_REGION_H;
                const uint32_t want = inside ? expected[y * DX_RASTER_REGION_W + x]
                                             : (scene.background | 0xFF000000u);
                const uint32_t got = pixels[size_t(y) * WIDTH + x];
                if (got != want && ++wrong <= 8) {
                    char line[96];
                    std::snprintf(line, sizeof(line), " (%u,%u) got %08X want %08X;", x, y, got,
                                  want);
                    report += line;
                }
            }
        }
        if (!wrong)
            return {};
        return std::to_string(wrong) + " pixels differ:" + report;
    }

    // The performance display: command 14, command 30 and command 28 for a
    // graph id; a black frame with the display drawn over it.
    static uint32_t PerfOn(uint32_t on) {
        return Exec(DdiCmdOnOff{{sizeof(DdiCmdOnOff), DDI_CMD_PERF_HUD}, on});
    }
    static uint32_t PerfData(uint32_t graph, const float* samples) {
        return Exec(DdiCmdPerfGraph{{sizeof(DdiCmdPerfGraph), DDI_CMD_PERF_GRAPH}, graph, samples});
    }
    static uint32_t PerfDelete(uint32_t graph) {
        return Exec(DdiCmdDestroyId{{sizeof(DdiCmdDestroyId), DDI_CMD_DESTROY_ID},
                                    DDI_ID_PERF_GRAPH, graph});
    }
    static std::vector<uint32_t> PerfDrawOverBlack() {
        BeginFrame(0);
        device()->EndScene();
        s_context->inScene = 0;
        DxPerfDrawOverFrame(s_context);
        return BackBuffer();
    }
    static uint32_t PerfCurrent() { return IDxPerfDisplayCurrent(s_context->perfDisplay); }

private:
    // The device's loose states and the context's settings as the device
    // was made, put back before each test. Only what differs is set again.
    struct Pristine {
        static constexpr DWORD RENDER_STATES = D3DRS_BLENDOPALPHA + 1;
        static constexpr DWORD SAMPLERS = 16, SAMPLER_STATES = D3DSAMP_DMAPOFFSET + 1;
        static constexpr DWORD STAGES = 8, STAGE_STATES = D3DTSS_CONSTANT + 1;
        static constexpr DWORD LIGHTS = 8, CLIP_PLANES = 6;

        DWORD renderStates[RENDER_STATES] = {};
        DWORD samplerStates[SAMPLERS][SAMPLER_STATES] = {};
        DWORD stageStates[STAGES][STAGE_STATES] = {};
        std::vector<std::pair<D3DTRANSFORMSTATETYPE, D3DMATRIX>> transforms;
        float clipPlanes[CLIP_PLANES][4] = {};
        D3DMATERIAL9 material = {};
        BOOL lightEnabled[LIGHTS] = {};
        D3DVIEWPORT9 viewport = {};
        DxContext settings{};  // the plain settings only (see Restore)
        std::vector<float> clipPlaneArray;
        size_t shaderArrayLength = 0;

        static std::vector<D3DTRANSFORMSTATETYPE> TransformTypes() {
            std::vector<D3DTRANSFORMSTATETYPE> types = {D3DTS_VIEW, D3DTS_PROJECTION};
            for (int i = 0; i < 8; ++i)
                types.push_back(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + i));
            for (int i = 0; i < 4; ++i)
                types.push_back(D3DTS_WORLDMATRIX(i));
            return types;
        }

        void Capture(const DxContext* context) {
            IDirect3DDevice9* d = context->device;
            for (DWORD s = 0; s < RENDER_STATES; ++s)
                d->GetRenderState(D3DRENDERSTATETYPE(s), &renderStates[s]);
            for (DWORD i = 0; i < SAMPLERS; ++i)
                for (DWORD s = 1; s < SAMPLER_STATES; ++s)
                    d->GetSamplerState(i, D3DSAMPLERSTATETYPE(s), &samplerStates[i][s]);
            for (DWORD i = 0; i < STAGES; ++i)
                for (DWORD s = 1; s < STAGE_STATES; ++s)
                    d->GetTextureStageState(i, D3DTEXTURESTAGESTATETYPE(s), &stageStates[i][s]);
            for (D3DTRANSFORMSTATETYPE type : TransformTypes()) {
                D3DMATRIX m;
                d->GetTransform(type, &m);
                transforms.push_back({type, m});
            }
            for (DWORD i = 0; i < CLIP_PLANES; ++i)
                d->GetClipPlane(i, clipPlanes[i]);
            d->GetMaterial(&material);
            for (DWORD i = 0; i < LIGHTS; ++i)
                if (FAILED(d->GetLightEnable(i, &lightEnabled[i])))
                    lightEnabled[i] = FALSE;
            d->GetViewport(&viewport);
            CopySettings(&settings, *context);
            clipPlaneArray = context->clipPlaneArray;
            shaderArrayLength = context->shaderArray.size();
        }

        void Restore(DxContext* context) const {
            IDirect3DDevice9* d = context->device;
            for (DWORD s = 0; s < RENDER_STATES; ++s) {
                DWORD value = 0;
                if (SUCCEEDED(d->GetRenderState(D3DRENDERSTATETYPE(s), &value)) &&
                    value != renderStates[s]) {
                    ASSERT_EQ(d->SetRenderState(D3DRENDERSTATETYPE(s), renderStates[s]), D3D_OK) << s;
                }
            }
            for (DWORD i = 0; i < SAMPLERS; ++i) {
                for (DWORD s = 1; s < SAMPLER_STATES; ++s) {
                    DWORD value = 0;
                    if (SUCCEEDED(d->GetSamplerState(i, D3DSAMPLERSTATETYPE(s), &value)) &&
                        value != samplerStates[i][s])
                        d->SetSamplerState(i, D3DSAMPLERSTATETYPE(s), samplerStates[i][s]);
                }
            }
            for (DWORD i = 0; i < STAGES; ++i) {
                for (DWORD s = 1; s < STAGE_STATES; ++s) {
                    DWORD value = 0;
                    if (SUCCEEDED(d->GetTextureStageState(i, D3DTEXTURESTAGESTATETYPE(s), &value)) &&
                        value != stageStates[i][s])
                        d->SetTextureStageState(i, D3DTEXTURESTAGESTATETYPE(s), stageStates[i][s]);
                }
            }
            for (const auto& [type, matrix] : transforms) {
                D3DMATRIX m;
                if (SUCCEEDED(d->GetTransform(type, &m)) && std::memcmp(&m, &matrix, sizeof(m)))
                    d->SetTransform(type, &matrix);
            }
            for (DWORD i = 0; i < CLIP_PLANES; ++i) {
                float plane[4];
                if (SUCCEEDED(d->GetClipPlane(i, plane)) && std::memcmp(plane, clipPlanes[i], sizeof(plane)))
                    d->SetClipPlane(i, clipPlanes[i]);
            }
            D3DMATERIAL9 m;
            if (SUCCEEDED(d->GetMaterial(&m)) && std::memcmp(&m, &material, sizeof(m)))
                d->SetMaterial(&material);
            for (DWORD i = 0; i < LIGHTS; ++i) {
                BOOL enabled = FALSE;
                if (FAILED(d->GetLightEnable(i, &enabled)))
                    enabled = FALSE;
                if (enabled != lightEnabled[i])
                    d->LightEnable(i, lightEnabled[i]);
            }
            D3DVIEWPORT9 v;
            if (SUCCEEDED(d->GetViewport(&v)) && std::memcmp(&v, &viewport, sizeof(v))) {
                ASSERT_EQ(d->SetViewport(&viewport), D3D_OK);
            }
            CopySettings(context, settings);
            context->clipPlaneArray = clipPlaneArray;
        }

        // The context's settings that tests change: capabilities and
        // workarounds, memory, shader and texture options, the budget's
        // bookkeeping, haze, lights, clip planes, viewport, loss, errors and
        // the shader constants.
        static void CopySettings(DxContext* to, const DxContext& from) {
            to->clipPlanes = from.clipPlanes;
            to->depthDisabled = from.depthDisabled;
            to->info = from.info;
            to->devLost = from.devLost;
            to->drawInBatch = from.drawInBatch;
            to->driverError = from.driverError;
            to->videoMemory = from.videoMemory;
            to->frameVideoBytes = from.frameVideoBytes;
            to->maxBones = from.maxBones;
            to->shaderQuality = from.shaderQuality;
            to->softwareVertexProcessing = from.softwareVertexProcessing;
            to->trilinearFilter = from.trilinearFilter;
            to->clipFrustumId = from.clipFrustumId;
            std::memcpy(to->viewport, from.viewport, sizeof(to->viewport));
            to->hazeEnabled = from.hazeEnabled;
            to->hazeColorArgb = from.hazeColorArgb;
            to->hazeHeightEnabled = from.hazeHeightEnabled;
            to->texSupportedFormats = from.texSupportedFormats;
            to->texSupportedRenderTargets = from.texSupportedRenderTargets;
            to->texLodBias = from.texLodBias;
            to->texReducedCount = from.texReducedCount;
            to->texLastOverBudgetFrame = from.texLastOverBudgetFrame;
            std::memcpy(to->hazeColor, from.hazeColor, sizeof(to->hazeColor));
            std::memcpy(to->hazeParams, from.hazeParams, sizeof(to->hazeParams));
            std::memcpy(to->hazeHeight, from.hazeHeight, sizeof(to->hazeHeight));
            std::memcpy(to->lights, from.lights, sizeof(to->lights));
            // The shader constants as last sent: the state reset sends them.
            std::memcpy(to->vsConstantCache, from.vsConstantCache, sizeof(to->vsConstantCache));
            std::memcpy(to->psConstantCache, from.psConstantCache, sizeof(to->psConstantCache));
        }
    };

    static void MakeSharedDevice() {
        s_wrap = new vhtest::CD3dWrap;
        s_queries = new vhtest::CFakeDdiQueries;
        s_queries->Device(DEVICE).mode = GR_MODE_WINDOWED;
        s_queries->Set(DEVICE, GR_MODE_WINDOWED, 6, 10);
        s_queries->Set(DEVICE, GR_MODE_WINDOWED, 7, 40);
        s_queries->Set(DEVICE, GR_MODE_WINDOWED, 10, WIDTH);
        s_queries->Set(DEVICE, GR_MODE_WINDOWED, 11, HEIGHT);
        s_queries->SetSlot(DDI_QUERY_FVF_CONVERT, reinterpret_cast<DdiQueryProc>(IGrFvfConvert));
        s_queries->SetSlot(DDI_QUERY_FVF_PLANE_DISTANCES,
                           reinterpret_cast<DdiQueryProc>(IGrFvfPlaneDistances));
        s_queries->SetSlot(DDI_QUERY_PERF_GRAPH_GET_DATA,
                           reinterpret_cast<DdiQueryProc>(DxPerfTestGetGraphData));
        s_queries->SetSlot(DDI_QUERY_PERF_GRAPH_SET_TOGGLES,
                           reinterpret_cast<DdiQueryProc>(DxPerfTestSetToggles));
        Exec(DdiCmdCreateDevice{{sizeof(DdiCmdCreateDevice), DDI_CMD_CREATE_DEVICE}, 0,
                                s_queries->Table()});
        Exec(DdiCmdApplyChanges{{sizeof(DdiCmdApplyChanges), DDI_CMD_APPLY_CHANGES}, 0x2B8D});
        s_context = DxGetContext(DEVICE);
        if (s_context && s_context->device) {
            s_pristine = new Pristine;
            s_pristine->Capture(s_context);
        }
    }

protected:
    inline static vhtest::CD3dWrap* s_wrap;
    inline static vhtest::CFakeDdiQueries* s_queries;
    inline static DxContext* s_context;

private:
    inline static Pristine* s_pristine;
};
