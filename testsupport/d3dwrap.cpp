#include "testsupport/d3dwrap.h"

#include <cstring>
#include <stdexcept>

#include "engine/gr/dx9/dx9_int.h"

namespace vhtest {

namespace {

CD3dWrap* s_current;

// The interfaces' routines by their place in the vtable.
enum : int {
    D3D_GET_ADAPTER_IDENTIFIER = 5,
    D3D_CHECK_MULTISAMPLE = 11,
    D3D_GET_DEVICE_CAPS = 14,
    D3D_CREATE_DEVICE = 16,
    D3D_SLOTS = 22,  // with the extended interface's routines
    DEV_TEST_COOPERATIVE_LEVEL = 3,
    DEV_GET_DEVICE_CAPS = 7,
    DEV_RESET = 16,
    DEV_PRESENT = 17,
    DEV_SLOTS = 134,
};

void* s_d3dVtbl[D3D_SLOTS];
void* const* s_d3dReal;
void* s_devVtbl[DEV_SLOTS];
void* const* s_devReal;

template <class F>
F Real(void* const* table, int slot) {
    return reinterpret_cast<F>(table[slot]);
}

bool TakeScripted(std::deque<HRESULT>& results, HRESULT* result) {
    if (results.empty())
        return false;
    *result = results.front();
    results.pop_front();
    return true;
}

bool Refused(const D3DPRESENT_PARAMETERS* params) {
    return (s_current->refuseD24S8 && params->AutoDepthStencilFormat == D3DFMT_D24S8) ||
           (s_current->refuseMultisample && params->MultiSampleType != D3DMULTISAMPLE_NONE);
}

HRESULT STDMETHODCALLTYPE DevTestCooperativeLevel(IDirect3DDevice9* self) {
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
    if (SUCCEEDED(result) && s_current->editCaps)
        s_current->editCaps(*caps);
    return result;
}

HRESULT STDMETHODCALLTYPE DevReset(IDirect3DDevice9* self, D3DPRESENT_PARAMETERS* params) {
    ++s_current->counts.reset;
    HRESULT result;
    if (TakeScripted(s_current->resetResults, &result))
        return result;
    if (Refused(params))
        return D3DERR_NOTAVAILABLE;
    result = Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*)>(
        s_devReal, DEV_RESET)(self, params);
    if (SUCCEEDED(result))
        s_current->lastDepthFormat = params->AutoDepthStencilFormat;
    return result;
}

HRESULT STDMETHODCALLTYPE DevPresent(IDirect3DDevice9* self, const RECT* source, const RECT* dest,
                                     HWND window, const RGNDATA* dirty) {
    ++s_current->counts.present;
    HRESULT result;
    if (TakeScripted(s_current->presentResults, &result))
        return result;
    return Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND,
                                            const RGNDATA*)>(s_devReal, DEV_PRESENT)(
        self, source, dest, window, dirty);
}

void WrapDevice(IDirect3DDevice9* device) {
    void*** object = reinterpret_cast<void***>(device);
    if (*object == s_devVtbl)
        return;
    s_devReal = *object;
    std::memcpy(s_devVtbl, s_devReal, sizeof(s_devVtbl));
    s_devVtbl[DEV_TEST_COOPERATIVE_LEVEL] = reinterpret_cast<void*>(DevTestCooperativeLevel);
    s_devVtbl[DEV_GET_DEVICE_CAPS] = reinterpret_cast<void*>(DevGetDeviceCaps);
    s_devVtbl[DEV_RESET] = reinterpret_cast<void*>(DevReset);
    s_devVtbl[DEV_PRESENT] = reinterpret_cast<void*>(DevPresent);
    *object = s_devVtbl;
}

HRESULT STDMETHODCALLTYPE D3dGetAdapterIdentifier(IDirect3D9* self, UINT adapter, DWORD flags,
                                                  D3DADAPTER_IDENTIFIER9* id) {
    const HRESULT result =
        Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3D9*, UINT, DWORD, D3DADAPTER_IDENTIFIER9*)>(
            s_d3dReal, D3D_GET_ADAPTER_IDENTIFIER)(self, adapter, flags, id);
    if (SUCCEEDED(result) && s_current->identifier) {
        const D3DADAPTER_IDENTIFIER9& chosen = *s_current->identifier;
        id->VendorId = chosen.VendorId;
        id->DeviceId = chosen.DeviceId;
        id->DriverVersion = chosen.DriverVersion;
        std::memcpy(id->Description, chosen.Description, sizeof(id->Description));
    }
    return result;
}

HRESULT STDMETHODCALLTYPE D3dCheckMultisample(IDirect3D9* self, UINT adapter, D3DDEVTYPE type,
                                              D3DFORMAT format, BOOL windowed,
                                              D3DMULTISAMPLE_TYPE samples, DWORD* levels) {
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
    if (TakeScripted(s_current->createResults, &result))
        return result;
    if (Refused(params))
        return D3DERR_NOTAVAILABLE;
    result = Real<HRESULT(STDMETHODCALLTYPE*)(IDirect3D9*, UINT, D3DDEVTYPE, HWND, DWORD,
                                              D3DPRESENT_PARAMETERS*, IDirect3DDevice9**)>(
        s_d3dReal, D3D_CREATE_DEVICE)(self, adapter, type, window, behaviour, params, device);
    if (SUCCEEDED(result)) {
        WrapDevice(*device);
        s_current->lastBehaviour = behaviour;
        s_current->lastDepthFormat = params->AutoDepthStencilFormat;
    }
    return result;
}

IDirect3D9* WINAPI WrapCreate(UINT sdkVersion) {
    if (s_current->throwOnCreate)
        throw std::runtime_error("Direct3DCreate9");
    if (s_current->noDirect3D)
        return nullptr;
    static HMODULE s_module = LoadLibraryW(L"d3d9.dll");
    if (!s_module)
        return nullptr;
    auto create = reinterpret_cast<IDirect3D9*(WINAPI*)(UINT)>(
        reinterpret_cast<void*>(GetProcAddress(s_module, "Direct3DCreate9")));
    IDirect3D9* d3d = create ? create(sdkVersion) : nullptr;
    if (!d3d)
        return nullptr;
    void*** object = reinterpret_cast<void***>(d3d);
    if (*object != s_d3dVtbl) {
        s_d3dReal = *object;
        std::memcpy(s_d3dVtbl, s_d3dReal, sizeof(s_d3dVtbl));
        s_d3dVtbl[D3D_GET_ADAPTER_IDENTIFIER] = reinterpret_cast<void*>(D3dGetAdapterIdentifier);
        s_d3dVtbl[D3D_CHECK_MULTISAMPLE] = reinterpret_cast<void*>(D3dCheckMultisample);
        s_d3dVtbl[D3D_GET_DEVICE_CAPS] = reinterpret_cast<void*>(D3dGetDeviceCaps);
        s_d3dVtbl[D3D_CREATE_DEVICE] = reinterpret_cast<void*>(D3dCreateDevice);
        *object = s_d3dVtbl;
    }
    return d3d;
}

}  // namespace

CD3dWrap::CD3dWrap() {
    s_current = this;
    DxTestHooks hooks{};
    hooks.create9 = WrapCreate;
    DxSetTestHooks(&hooks);
}

CD3dWrap::~CD3dWrap() {
    DxSetTestHooks(nullptr);
    s_current = nullptr;
}

IDirect3D9* WINAPI CD3dWrap::Create(UINT sdkVersion) {
    return WrapCreate(sdkVersion);
}

CD3dWrap* CD3dWrap::Current() {
    return s_current;
}

}  // namespace vhtest
