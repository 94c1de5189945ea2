// A wrapper around the system's real Direct3D 9 for the back end's tests:
// installed as the back end's Direct3DCreate9, it hands out the real
// IDirect3D9 and devices with a few of their routines replaced, forwarding
// every call and injecting the failures a test scripts (lost devices, driver
// errors, refused formats and creations, cleared capability bits, a chosen
// adapter identifier, no Direct3D at all, a creation that throws). Wine
// reports loss only on rare focus events, so loss is tested this way.
#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vhtest {

// One recorded call of the device or of a buffer it made.
enum D3dWrapCallKind : int {
    D3DWRAP_SET_RENDER_STATE,    // a state, b value
    D3DWRAP_SET_SAMPLER_STATE,   // a sampler, b state, c value
    D3DWRAP_SET_STAGE_STATE,     // a stage, b state, c value
    D3DWRAP_SET_FVF,             // a code
    D3DWRAP_SET_DECLARATION,
    D3DWRAP_CREATE_DECLARATION,
    D3DWRAP_CREATE_VERTEX_BUFFER,  // a bytes, b usage, c pool
    D3DWRAP_CREATE_INDEX_BUFFER,   // a bytes, b usage, c pool
    D3DWRAP_LOCK_VERTEX_BUFFER,    // a offset, b bytes, c flags
    D3DWRAP_LOCK_INDEX_BUFFER,     // a offset, b bytes, c flags
    D3DWRAP_SET_STREAM_SOURCE,     // a stride
    D3DWRAP_SET_INDICES,
    D3DWRAP_SET_VS_CONSTANT,       // a register, b count
    D3DWRAP_SET_PS_CONSTANT,       // a register, b count
    D3DWRAP_SET_PIXEL_SHADER,      // a 1 for a shader, 0 for none
    D3DWRAP_SET_VERTEX_SHADER,     // a 1 for a shader, 0 for none
    D3DWRAP_EVICT,
    D3DWRAP_CREATE_TEXTURE,        // a width, b height, c pool
};

struct D3dWrapCall {
    D3dWrapCallKind kind;
    uint32_t a;
    uint32_t b;
    uint32_t c;
};

struct D3dWrapCounts {
    int present = 0;
    int reset = 0;
    int create = 0;
    int testCooperativeLevel = 0;
};

class CD3dWrap {
public:
    // Installs the wrapper as the back end's creation function (and the
    // given clock and sleep, when set); the destructor restores the real ones.
    CD3dWrap();
    ~CD3dWrap();
    CD3dWrap(const CD3dWrap&) = delete;
    CD3dWrap& operator=(const CD3dWrap&) = delete;

    // Results that replace the next calls, first first; the real call is not
    // made for them. Empty: the real call answers.
    std::deque<HRESULT> presentResults;
    std::deque<HRESULT> resetResults;
    std::deque<HRESULT> testCooperativeLevelResults;
    std::deque<HRESULT> createResults;
    // For CreateVertexBuffer and CreateIndexBuffer (the pool of each attempt
    // is in the call log).
    std::deque<HRESULT> createBufferResults;
    // For CreateDepthStencilSurface.
    std::deque<HRESULT> createDepthResults;
    // Refusals by argument: D24S8 depth buffers and multisampling answer
    // D3DERR_NOTAVAILABLE in creation, reset and the multisample check.
    bool refuseD24S8 = false;
    bool refuseMultisample = false;
    // Applied to every capability record the real device reports.
    std::function<void(D3DCAPS9&)> editCaps;
    // Replaces vendor, device, driver version and description of adapters.
    std::optional<D3DADAPTER_IDENTIFIER9> identifier;
    // Direct3DCreate9 answers null, or throws.
    bool noDirect3D = false;
    bool throwOnCreate = false;
    // Forgets the scripted results, refusals, capability edits and
    // identifier above (not noDirect3D and throwOnCreate), for a test that
    // takes over a device an earlier test used.
    void ClearScript();

    D3dWrapCounts counts;
    // The state, format, buffer, stream and constant calls, in order.
    std::vector<D3dWrapCall> calls;
    // The recorded calls of one kind.
    std::vector<D3dWrapCall> CallsOf(D3dWrapCallKind kind) const;
    // Behaviour flags of the last successful CreateDevice and the depth
    // format of the last successful creation or reset.
    DWORD lastBehaviour = 0;
    D3DFORMAT lastDepthFormat = D3DFMT_UNKNOWN;

    static CD3dWrap* Current();
    // The creation function the wrapper installs, for tests that install
    // further hooks beside it.
    static IDirect3D9* WINAPI Create(UINT sdkVersion);
};

}  // namespace vhtest
