/*
 * Stands between the graphics back end and the real Direct3D 9 to record calls, count them and
 * make chosen ones fail. The constructor hooks the creation routine; the object it yields gets a
 * patched copy of its vtable, and the CreateDevice in that copy does the same to the device. The
 * replacement routines consult the current wrapper and then forward through the saved real table.
 * Buffers are handled differently, with their Lock entry changed in place. Most replacements use
 * the current wrapper without a null check, so wrapped objects must not be used once it is gone.
 */
#include "testsupport/d3dwrap.h"

#include <cstring>
#include <stdexcept>

#include "engine/gr/dx9/dx9_int.h"

namespace vhtest {

namespace {

// The replaced routines have Direct3D's fixed signatures and no room for a context, so they find
// their wrapper here.
CD3dWrap* s_current;

// The interfaces' routines by their place in the vtable.
enum : int {
    // Slots count from the three IUnknown routines at 0 to 2, then follow the order of the
    // interface's declaration: RegisterSoftwareDevice is 3, GetAdapterCount 4 and this one 5.
    D3D_GET_ADAPTER_IDENTIFIER = 5,
    D3D_CHECK_MULTISAMPLE = 11,
    D3D_GET_DEVICE_CAPS = 14,
    D3D_CREATE_DEVICE = 16,
    D3D_SLOTS = 22,  // with the extended interface's routines
    DEV_TEST_COOPERATIVE_LEVEL = 3,
    DEV_EVICT = 5,
    DEV_CREATE_TEXTURE = 23,
    DEV_CREATE_VERTEX_BUFFER = 26,
    DEV_CREATE_INDEX_BUFFER = 27,
    DEV_CREATE_DEPTH_STENCIL = 29,
    DEV_SET_RENDER_STATE = 57,
    DEV_SET_STAGE_STATE = 67,
    DEV_SET_SAMPLER_STATE = 69,
    DEV_CREATE_DECLARATION = 86,
    DEV_SET_DECLARATION = 87,
    DEV_SET_FVF = 89,
    DEV_SET_VERTEX_SHADER = 92,
    DEV_SET_VS_CONSTANT = 94,
    DEV_SET_STREAM_SOURCE = 100,
    DEV_SET_INDICES = 104,
    DEV_SET_PIXEL_SHADER = 107,
    DEV_SET_PS_CONSTANT = 109,
    // Shared by both buffer kinds: three IUnknown routines and eight of IDirect3DResource9 come
    // before Lock in each.
    BUFFER_LOCK = 11,
    DEV_GET_DEVICE_CAPS = 7,
    DEV_RESET = 16,
    DEV_PRESENT = 17,
    // The plain device interface has 119 routines and the extended one adds 15. Copying all of
    // them keeps calls beyond the plain range working.
    DEV_SLOTS = 134,
};

// The copies are static because wrapped objects point at them for the rest of their lives.
void* s_d3dVtbl[D3D_SLOTS];
void* const* s_d3dReal;
void* s_devVtbl[DEV_SLOTS];
void* const* s_devReal;
// The caller names the exact signature, with the object as first parameter and the COM calling
// convention. Nothing checks it against the slot, and a mismatch would pass wrong arguments.
template <class F>
F Real(void* const* table, int slot) {
    return reinterpret_cast<F>(table[slot]);
}

// Each scripted result serves one call: with a single D3DERR_DEVICELOST queued, the first call
// fails and the second goes to Direct3D. An empty queue leaves the result untouched.
bool TakeScripted(std::deque<HRESULT>& results, HRESULT* result) {
    if (results.empty())
        return false;
    *result = results.front();
    results.pop_front();
    return true;
}

// Null until the first buffer of that kind is made; a set pointer means that the Lock entry has
// been dealt with.
void* const* s_vbReal;
void* const* s_ibReal;

void Record(D3dWrapCallKind kind, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    // Without a wrapper the call is simply not recorded. Arguments a caller leaves out are stored
    // as zero.
    if (s_current)
        s_current->calls.push_back(D3dWrapCall{kind, a, b, c});
}

// Buffers keep Direct3D's own table (the device checks it): the wrapper
// swaps the Lock slot of that table in place, once, and puts it back when
// the wrapper goes.
void PatchSlot(void* object, void* const** real, void** saved, int slot, void* routine) {
    // A COM object starts with the pointer to its vtable, so the first word of the buffer leads to
    // the table.
    void** table = *reinterpret_cast<void***>(object);
    // Patching twice would save the replacement as the original, and its forwarding call would
    // then call itself without end.
    if (*real)
        return;
    *real = table;
    *saved = table[slot];
    DWORD protect = 0;
    // The table normally lies in read-only memory, so the page is made writable for this one store
    // and then given its old protection back. If that is refused, the entry stays as it was and
    // locks go unrecorded.
    if (VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &protect)) {
        table[slot] = routine;
        VirtualProtect(&table[slot], sizeof(void*), protect, &protect);
    }
}

void UnpatchSlot(void* const** real, void** saved, int slot) {
    // Nothing to undo when no buffer of this kind was made.
    if (!*real)
        return;
    void** table = const_cast<void**>(*real);
    DWORD protect = 0;
    if (VirtualProtect(&table[slot], sizeof(void*), PAGE_READWRITE, &protect)) {
        table[slot] = *saved;
        VirtualProtect(&table[slot], sizeof(void*), protect, &protect);
    }
    *real = nullptr;
}

// The original Lock routines, kept apart from the tables because the tables' own entries are
// overwritten.
void* s_vbLock;
void* s_ibLock;

HRESULT STDMETHODCALLTYPE VbLock(IDirect3DVertexBuffer9* self, UINT offset, UINT bytes, void** bits,
                                 DWORD flags) {
    Record(D3DWRAP_LOCK_VERTEX_BUFFER, offset, bytes, flags);
    // Forwards through the saved pointer and not through the table: the table's Lock entry now
    // holds this very routine.
    return reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(IDirect3DVertexBuffer9*, UINT, UINT, void**,
                                                        DWORD)>(s_vbLock)(self, offset, bytes,
                                                                          bits, flags);
}

// Index buffers need their own routine because their original Lock is saved separately from that
// of vertex buffers.
HRESULT STDMETHODCALLTYPE IbLock(IDirect3DIndexBuffer9* self, UINT offset, UINT bytes, void** bits,
                                 DWORD flags) {
    Record(D3DWRAP_LOCK_INDEX_BUFFER, offset, bytes, flags);
    return reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(IDirect3DIndexBuffer9*, UINT, UINT, void**,
                                                        DWORD)>(s_ibLock)(self, offset, bytes,
                                                                          bits, flags);
}

HRESULT STDMETHODCALLTYPE DevEvict(IDirect3DDevice9* self) {
    // The recording replacements note the call before they forward it, so a call that Direct3D
    // then rejects is still in the list.
    Record(D3DWRAP_EVICT);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*)>(s_devReal, DEV_EVICT)(self);
}

HRESULT STDMETHODCALLTYPE DevCreateTexture(IDirect3DDevice9* self, UINT width, UINT height,
                                           UINT levels, DWORD usage, D3DFORMAT format,
                                           D3DPOOL pool, IDirect3DTexture9** texture,
                                           HANDLE* shared) {
    // Only the size and the pool are kept; levels, usage and format are passed on but cannot be
    // read from the record.
    Record(D3DWRAP_CREATE_TEXTURE, width, height, pool);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, UINT, UINT, UINT, DWORD, D3DFORMAT,
                                            D3DPOOL, IDirect3DTexture9**, HANDLE*)>(
        s_devReal, DEV_CREATE_TEXTURE)(self, width, height, levels, usage, format, pool, texture,
                                       shared);
}

HRESULT STDMETHODCALLTYPE DevCreateVertexBuffer(IDirect3DDevice9* self, UINT bytes, DWORD usage,
                                                DWORD fvf, D3DPOOL pool,
                                                IDirect3DVertexBuffer9** buffer, HANDLE* shared) {
    // Recorded ahead of the scripted result, so an attempt that is made to fail still counts as a
    // creation call.
    Record(D3DWRAP_CREATE_VERTEX_BUFFER, bytes, usage, pool);
    HRESULT result;
    // Vertex and index buffers draw from the same queue, so a scripted failure hits whichever kind
    // is created next. The output is nulled whatever the code, so even a scripted success hands
    // out no buffer.
    if (TakeScripted(s_current->createBufferResults, &result)) {
        *buffer = nullptr;
        return result;
    }
    result = Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, UINT, DWORD, DWORD, D3DPOOL,
                                              IDirect3DVertexBuffer9**, HANDLE*)>(
        s_devReal, DEV_CREATE_VERTEX_BUFFER)(self, bytes, usage, fvf, pool, buffer, shared);
    // Done only after success, since the table is reached through a real buffer. Later buffers
    // find the patch in place and change nothing.
    if (SUCCEEDED(result))
        PatchSlot(*buffer, &s_vbReal, &s_vbLock, BUFFER_LOCK, reinterpret_cast<void*>(VbLock));
    return result;
}

HRESULT STDMETHODCALLTYPE DevCreateIndexBuffer(IDirect3DDevice9* self, UINT bytes, DWORD usage,
                                               D3DFORMAT format, D3DPOOL pool,
                                               IDirect3DIndexBuffer9** buffer, HANDLE* shared) {
    // The three values have the same meaning as for vertex buffers, bytes, usage and pool, so the
    // index format is not recorded.
    Record(D3DWRAP_CREATE_INDEX_BUFFER, bytes, usage, pool);
    HRESULT result;
    if (TakeScripted(s_current->createBufferResults, &result)) {
        *buffer = nullptr;
        return result;
    }
    result = Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, UINT, DWORD, D3DFORMAT, D3DPOOL,
                                              IDirect3DIndexBuffer9**, HANDLE*)>(
        s_devReal, DEV_CREATE_INDEX_BUFFER)(self, bytes, usage, format, pool, buffer, shared);
    // Uses the index buffers' own pair of saved pointers; mixing them with the vertex pair would
    // send a lock to the wrong routine.
    if (SUCCEEDED(result))
        PatchSlot(*buffer, &s_ibReal, &s_ibLock, BUFFER_LOCK, reinterpret_cast<void*>(IbLock));
    return result;
}

HRESULT STDMETHODCALLTYPE DevSetRenderState(IDirect3DDevice9* self, D3DRENDERSTATETYPE state,
                                            DWORD value) {
    // The state number comes first and its value second, so a test can follow one state through
    // the list.
    Record(D3DWRAP_SET_RENDER_STATE, state, value);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DRENDERSTATETYPE, DWORD)>(
        s_devReal, DEV_SET_RENDER_STATE)(self, state, value);
}

HRESULT STDMETHODCALLTYPE DevSetStageState(IDirect3DDevice9* self, DWORD stage,
                                           D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    // The stage takes the first place here, which moves the state and its value to the second and
    // third.
    Record(D3DWRAP_SET_STAGE_STATE, stage, state, value);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, DWORD, D3DTEXTURESTAGESTATETYPE,
                                            DWORD)>(s_devReal, DEV_SET_STAGE_STATE)(self, stage,
                                                                                   state, value);
}

HRESULT STDMETHODCALLTYPE DevSetSamplerState(IDirect3DDevice9* self, DWORD sampler,
                                             D3DSAMPLERSTATETYPE state, DWORD value) {
    Record(D3DWRAP_SET_SAMPLER_STATE, sampler, state, value);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, DWORD, D3DSAMPLERSTATETYPE, DWORD)>(
        s_devReal, DEV_SET_SAMPLER_STATE)(self, sampler, state, value);
}

HRESULT STDMETHODCALLTYPE DevCreateDeclaration(IDirect3DDevice9* self,
                                               const D3DVERTEXELEMENT9* elements,
                                               IDirect3DVertexDeclaration9** declaration) {
    // Stores just the fact of the call; the elements themselves are not kept.
    Record(D3DWRAP_CREATE_DECLARATION);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, const D3DVERTEXELEMENT9*,
                                            IDirect3DVertexDeclaration9**)>(
        s_devReal, DEV_CREATE_DECLARATION)(self, elements, declaration);
}

HRESULT STDMETHODCALLTYPE DevSetDeclaration(IDirect3DDevice9* self,
                                            IDirect3DVertexDeclaration9* declaration) {
    Record(D3DWRAP_SET_DECLARATION);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, IDirect3DVertexDeclaration9*)>(
        s_devReal, DEV_SET_DECLARATION)(self, declaration);
}

HRESULT STDMETHODCALLTYPE DevSetFvf(IDirect3DDevice9* self, DWORD fvf) {
    Record(D3DWRAP_SET_FVF, fvf);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, DWORD)>(s_devReal, DEV_SET_FVF)(self,
                                                                                           fvf);
}

HRESULT STDMETHODCALLTYPE DevSetVertexShader(IDirect3DDevice9* self,
                                             IDirect3DVertexShader9* shader) {
    // Stored as 1 for a shader and 0 for none, because a pointer would differ from run to run and
    // tell a test nothing.
    Record(D3DWRAP_SET_VERTEX_SHADER, shader ? 1 : 0);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, IDirect3DVertexShader9*)>(
        s_devReal, DEV_SET_VERTEX_SHADER)(self, shader);
}

HRESULT STDMETHODCALLTYPE DevSetVsConstant(IDirect3DDevice9* self, UINT reg, const float* data,
                                           UINT count) {
    // The count is in vectors of four floats, so a 4 x 4 matrix at register 0 is recorded as 0 and
    // 4. The values themselves are not kept.
    Record(D3DWRAP_SET_VS_CONSTANT, reg, count);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, UINT, const float*, UINT)>(
        s_devReal, DEV_SET_VS_CONSTANT)(self, reg, data, count);
}

HRESULT STDMETHODCALLTYPE DevSetPsConstant(IDirect3DDevice9* self, UINT reg, const float* data,
                                           UINT count) {
    // Same layout as for the vertex constants: first register, then number of four-float vectors.
    Record(D3DWRAP_SET_PS_CONSTANT, reg, count);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, UINT, const float*, UINT)>(
        s_devReal, DEV_SET_PS_CONSTANT)(self, reg, data, count);
}

HRESULT STDMETHODCALLTYPE DevSetStreamSource(IDirect3DDevice9* self, UINT stream,
                                             IDirect3DVertexBuffer9* buffer, UINT offset,
                                             UINT stride) {
    // Of the arguments only the stride is kept; stream, buffer and offset are passed on
    // unrecorded.
    Record(D3DWRAP_SET_STREAM_SOURCE, stride);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, UINT, IDirect3DVertexBuffer9*, UINT,
                                            UINT)>(s_devReal, DEV_SET_STREAM_SOURCE)(
        self, stream, buffer, offset, stride);
}

HRESULT STDMETHODCALLTYPE DevSetIndices(IDirect3DDevice9* self, IDirect3DIndexBuffer9* buffer) {
    Record(D3DWRAP_SET_INDICES);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, IDirect3DIndexBuffer9*)>(
        s_devReal, DEV_SET_INDICES)(self, buffer);
}

HRESULT STDMETHODCALLTYPE DevSetPixelShader(IDirect3DDevice9* self, IDirect3DPixelShader9* shader) {
    // As with vertex shaders, the record tells only whether a shader was set or removed.
    Record(D3DWRAP_SET_PIXEL_SHADER, shader ? 1 : 0);
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, IDirect3DPixelShader9*)>(
        s_devReal, DEV_SET_PIXEL_SHADER)(self, shader);
}

// Judges the presentation parameters for both device creation and reset. The two switches are
// independent: with refuseD24S8 alone, a request for D3DFMT_D24S8 is turned down while one for
// D3DFMT_D16 passes, so a caller that tries another depth format gets through.
bool Refused(const D3DPRESENT_PARAMETERS* params) {
    return (s_current->refuseD24S8 && params->AutoDepthStencilFormat == D3DFMT_D24S8) ||
           (s_current->refuseMultisample && params->MultiSampleType != D3DMULTISAMPLE_NONE);
}

HRESULT STDMETHODCALLTYPE DevTestCooperativeLevel(IDirect3DDevice9* self) {
    // Counted before the script is asked, so the number includes calls that never reach Direct3D.
    ++s_current->counts.testCooperativeLevel;
    HRESULT result;
    if (TakeScripted(s_current->testCooperativeLevelResults, &result))
        return result;
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*)>(
        s_devReal, DEV_TEST_COOPERATIVE_LEVEL)(self);
}

HRESULT STDMETHODCALLTYPE DevGetDeviceCaps(IDirect3DDevice9* self, D3DCAPS9* caps) {
    const HRESULT result = Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DCAPS9*)>(
        s_devReal, DEV_GET_DEVICE_CAPS)(self, caps);
    // The edit is applied to what the driver really reported, so a test need change only the
    // fields it cares about. A failed query is left alone.
    if (SUCCEEDED(result) && s_current->editCaps)
        s_current->editCaps(*caps);
    return result;
}

HRESULT STDMETHODCALLTYPE DevReset(IDirect3DDevice9* self, D3DPRESENT_PARAMETERS* params) {
    ++s_current->counts.reset;
    HRESULT result;
    // A scripted result comes first and skips the refusal check. A reset that is refused has
    // therefore found the queue empty and takes nothing from it.
    if (TakeScripted(s_current->resetResults, &result))
        return result;
    if (Refused(params))
        return D3DERR_NOTAVAILABLE;
    result = Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*)>(
        s_devReal, DEV_RESET)(self, params);
    // Updated only when Direct3D accepted the reset, so a refused or scripted attempt leaves the
    // last accepted format in place.
    if (SUCCEEDED(result))
        s_current->lastDepthFormat = params->AutoDepthStencilFormat;
    return result;
}

HRESULT STDMETHODCALLTYPE DevPresent(IDirect3DDevice9* self, const RECT* source, const RECT* dest,
                                     HWND window, const RGNDATA* dirty) {
    ++s_current->counts.present;
    HRESULT result;
    // A scripted result replaces the present altogether: nothing reaches the window, even if the
    // scripted code is a success.
    if (TakeScripted(s_current->presentResults, &result))
        return result;
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND,
                                            const RGNDATA*)>(s_devReal, DEV_PRESENT)(
        self, source, dest, window, dirty);
}

HRESULT STDMETHODCALLTYPE DevCreateDepthStencil(IDirect3DDevice9* self, UINT width, UINT height,
                                                D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                                DWORD quality, BOOL discard,
                                                IDirect3DSurface9** surface, HANDLE* shared) {
    HRESULT result;
    // This routine neither records nor counts; it exists only so that a depth surface can be made
    // to fail. The output is nulled as for the buffers.
    if (TakeScripted(s_current->createDepthResults, &result)) {
        *surface = nullptr;
        return result;
    }
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, UINT, UINT, D3DFORMAT,
                                            D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**,
                                            HANDLE*)>(s_devReal, DEV_CREATE_DEPTH_STENCIL)(
        self, width, height, format, multisample, quality, discard, surface, shared);
}

void WrapDevice(IDirect3DDevice9* device) {
    void*** object = reinterpret_cast<void***>(device);
    // Without this test a second pass would save the patched copy as the real table, and the
    // replacements would then forward to themselves.
    if (*object == s_devVtbl)
        return;
    s_devReal = *object;
    // Starts from a full copy, so routines not replaced below go straight to Direct3D.
    std::memcpy(s_devVtbl, s_devReal, sizeof(s_devVtbl));
    // The table is filled before the object is pointed at it, so the device never runs with a
    // partly patched copy.
    s_devVtbl[DEV_TEST_COOPERATIVE_LEVEL] = reinterpret_cast<void*>(DevTestCooperativeLevel);
    s_devVtbl[DEV_GET_DEVICE_CAPS] = reinterpret_cast<void*>(DevGetDeviceCaps);
    s_devVtbl[DEV_RESET] = reinterpret_cast<void*>(DevReset);
    s_devVtbl[DEV_PRESENT] = reinterpret_cast<void*>(DevPresent);
    s_devVtbl[DEV_EVICT] = reinterpret_cast<void*>(DevEvict);
    s_devVtbl[DEV_CREATE_TEXTURE] = reinterpret_cast<void*>(DevCreateTexture);
    s_devVtbl[DEV_CREATE_VERTEX_BUFFER] = reinterpret_cast<void*>(DevCreateVertexBuffer);
    s_devVtbl[DEV_CREATE_INDEX_BUFFER] = reinterpret_cast<void*>(DevCreateIndexBuffer);
    s_devVtbl[DEV_CREATE_DEPTH_STENCIL] = reinterpret_cast<void*>(DevCreateDepthStencil);
    s_devVtbl[DEV_SET_RENDER_STATE] = reinterpret_cast<void*>(DevSetRenderState);
    s_devVtbl[DEV_SET_STAGE_STATE] = reinterpret_cast<void*>(DevSetStageState);
    s_devVtbl[DEV_SET_SAMPLER_STATE] = reinterpret_cast<void*>(DevSetSamplerState);
    s_devVtbl[DEV_CREATE_DECLARATION] = reinterpret_cast<void*>(DevCreateDeclaration);
    s_devVtbl[DEV_SET_DECLARATION] = reinterpret_cast<void*>(DevSetDeclaration);
    s_devVtbl[DEV_SET_FVF] = reinterpret_cast<void*>(DevSetFvf);
    s_devVtbl[DEV_SET_VERTEX_SHADER] = reinterpret_cast<void*>(DevSetVertexShader);
    s_devVtbl[DEV_SET_VS_CONSTANT] = reinterpret_cast<void*>(DevSetVsConstant);
    s_devVtbl[DEV_SET_PS_CONSTANT] = reinterpret_cast<void*>(DevSetPsConstant);
    s_devVtbl[DEV_SET_STREAM_SOURCE] = reinterpret_cast<void*>(DevSetStreamSource);
    s_devVtbl[DEV_SET_INDICES] = reinterpret_cast<void*>(DevSetIndices);
    s_devVtbl[DEV_SET_PIXEL_SHADER] = reinterpret_cast<void*>(DevSetPixelShader);
    *object = s_devVtbl;
}

HRESULT STDMETHODCALLTYPE D3dGetAdapterIdentifier(IDirect3D9* self, UINT adapter, DWORD flags,
                                                  D3DADAPTER_IDENTIFIER9* id) {
    const HRESULT result =
        Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3D9*, UINT, DWORD, D3DADAPTER_IDENTIFIER9*)>(
            s_d3dReal, D3D_GET_ADAPTER_IDENTIFIER)(self, adapter, flags, id);
    // The real query has already filled the record, so only the four fields below are replaced and
    // the others keep the machine's own values.
    if (SUCCEEDED(result) && s_current->identifier) {
        const D3DADAPTER_IDENTIFIER9& chosen = *s_current->identifier;
        id->VendorId = chosen.VendorId;
        id->DeviceId = chosen.DeviceId;
        id->DriverVersion = chosen.DriverVersion;
        // Copies the whole fixed array, not just up to the terminator, so nothing of the real
        // description remains behind it.
        std::memcpy(id->Description, chosen.Description, sizeof(id->Description));
    }
    return result;
}

HRESULT STDMETHODCALLTYPE D3dCheckMultisample(IDirect3D9* self, UINT adapter, D3DDEVTYPE type,
                                              D3DFORMAT format, BOOL windowed,
                                              D3DMULTISAMPLE_TYPE samples, DWORD* levels) {
    // Matches the refusal at creation and reset, so a caller that asks first and one that simply
    // tries get the same answer. The levels output is not written.
    if (s_current->refuseMultisample)
        return D3DERR_NOTAVAILABLE;
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3D9*, UINT, D3DDEVTYPE, D3DFORMAT, BOOL,
                                            D3DMULTISAMPLE_TYPE, DWORD*)>(
        s_d3dReal, D3D_CHECK_MULTISAMPLE)(self, adapter, type, format, windowed, samples, levels);
}

HRESULT STDMETHODCALLTYPE D3dGetDeviceCaps(IDirect3D9* self, UINT adapter, D3DDEVTYPE type,
                                           D3DCAPS9* caps) {
    const HRESULT result =
        Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3D9*, UINT, D3DDEVTYPE, D3DCAPS9*)>(
            s_d3dReal, D3D_GET_DEVICE_CAPS)(self, adapter, type, caps);
    // The same edit as in the device's own query, so that the capabilities agree before and after
    // the device is made.
    if (SUCCEEDED(result) && s_current->editCaps)
        s_current->editCaps(*caps);
    return result;
}

HRESULT STDMETHODCALLTYPE D3dCreateDevice(IDirect3D9* self, UINT adapter, D3DDEVTYPE type,
                                          HWND window, DWORD behaviour,
                                          D3DPRESENT_PARAMETERS* params,
                                          IDirect3DDevice9** device) {
    ++s_current->counts.create;
    HRESULT result;
    // On a scripted or refused creation the device output is not written, so callers must go by
    // the result code.
    if (TakeScripted(s_current->createResults, &result))
        return result;
    if (Refused(params))
        return D3DERR_NOTAVAILABLE;
    result = Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3D9*, UINT, D3DDEVTYPE, HWND, DWORD,
                                              D3DPRESENT_PARAMETERS*, IDirect3DDevice9**)>(
        s_d3dReal, D3D_CREATE_DEVICE)(self, adapter, type, window, behaviour, params, device);
    if (SUCCEEDED(result)) {
        // Wrapped before it is handed back, so the caller's very first call on the device is
        // already seen.
        WrapDevice(*device);
        // Together with the depth format this describes the last device really created; failed
        // attempts do not change it.
        s_current->lastBehaviour = behaviour;
        s_current->lastDepthFormat = params->AutoDepthStencilFormat;
    }
    return result;
}

IDirect3D9* WINAPI WrapCreate(UINT sdkVersion) {
    // Checked before noDirect3D, so the exception wins when both are set.
    if (s_current->throwOnCreate)
        throw std::runtime_error("Direct3DCreate9");
    if (s_current->noDirect3D)
        return nullptr;
    // Loaded once and never freed, which keeps the real routines valid for the saved tables. A
    // failed load is remembered too, and later calls return null without trying again.
    static HMODULE s_module = LoadLibraryW(L"d3d9.dll");
    if (!s_module)
        return nullptr;
    // The entry point is looked up by name, so a missing export ends in the same null result as
    // noDirect3D.
    auto create = reinterpret_cast<IDirect3D9*(WINAPI*)(UINT)>(
        reinterpret_cast<void*>(GetProcAddress(s_module, "Direct3DCreate9")));
    IDirect3D9* d3d = create ? create(sdkVersion) : nullptr;
    if (!d3d)
        return nullptr;
    void*** object = reinterpret_cast<void***>(d3d);
    // Same guard as for the device: an object that already uses the copy must not have it saved as
    // the real table.
    if (*object != s_d3dVtbl) {
        s_d3dReal = *object;
        std::memcpy(s_d3dVtbl, s_d3dReal, sizeof(s_d3dVtbl));
        s_d3dVtbl[D3D_GET_ADAPTER_IDENTIFIER] = reinterpret_cast<void*>(D3dGetAdapterIdentifier);
        s_d3dVtbl[D3D_CHECK_MULTISAMPLE] = reinterpret_cast<void*>(D3dCheckMultisample);
        s_d3dVtbl[D3D_GET_DEVICE_CAPS] = reinterpret_cast<void*>(D3dGetDeviceCaps);
        // This entry is what leads to the device: without it the device would come back with its
        // own table and none of its calls would be noticed.
        s_d3dVtbl[D3D_CREATE_DEVICE] = reinterpret_cast<void*>(D3dCreateDevice);
        *object = s_d3dVtbl;
    }
    return d3d;
}

}  // namespace

CD3dWrap::CD3dWrap() {
    // Has to be set before the hook goes in, because WrapCreate reads its switches through it
    // without a check.
    s_current = this;
    // Value initialisation leaves the other hooks empty; only the creation routine is replaced.
    DxTestHooks hooks{};
    hooks.create9 = WrapCreate;
    DxSetTestHooks(&hooks);
}

CD3dWrap::~CD3dWrap() {
    // The buffer tables belong to Direct3D and outlive the wrapper, so their Lock entries are put
    // back here. That also lets a later wrapper patch them afresh.
    UnpatchSlot(&s_vbReal, &s_vbLock, BUFFER_LOCK);
    UnpatchSlot(&s_ibReal, &s_ibLock, BUFFER_LOCK);
    DxSetTestHooks(nullptr);
    s_current = nullptr;
}

IDirect3D9* WINAPI CD3dWrap::Create(UINT sdkVersion) {
    // Gives tests the same creation path as the hook, switches included, without going through the
    // back end. It needs a live wrapper.
    return WrapCreate(sdkVersion);
}

// Copies the matching records in the order they were made; the list itself is left as it is.
std::vector<D3dWrapCall> CD3dWrap::CallsOf(D3dWrapCallKind kind) const {
    std::vector<D3dWrapCall> result;
    for (const D3dWrapCall& call : calls) {
        if (call.kind == kind)
            result.push_back(call);
    }
    return result;
}

// Returns later calls to plain forwarding after a test has forced failures. Recorded calls, counts
// and the last accepted formats stay, and so do throwOnCreate and noDirect3D.
void CD3dWrap::ClearScript() {
    presentResults.clear();
    resetResults.clear();
    testCooperativeLevelResults.clear();
    createResults.clear();
    createBufferResults.clear();
    createDepthResults.clear();
    refuseD24S8 = false;
    refuseMultisample = false;
    editCaps = nullptr;
    identifier.reset();
}

// Null when no wrapper is alive.
CD3dWrap* CD3dWrap::Current() {
    return s_current;
}

}  // namespace vhtest
