// The fake DirectSound objects (fakedsound.h).
#include "testsupport/fakedsound.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>

#include "engine/sound/ds/dsdev.h"

namespace vhtest {

namespace {

const GUID IID_BUFFER8 = {0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
const GUID IID_BUFFER = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_LISTENER = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_BUFFER3D = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
const GUID IID_PROPERTYSET = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};

// Null until FakeDsInstall. The fake objects use it without a test, so none of them may be called
// after FakeDsRemove.
FakeDsState* s_state = nullptr;
// The device is called from two threads: buffers are made, counted and freed
// under this lock (DirectSound serialises its own calls likewise).
std::recursive_mutex s_lock;

// Raises a structured exception, not a C++ one, so the code under test needs an __except handler
// to survive it.
void Raise() {
    RaiseException(0xE0D50001, 0, 0, nullptr);
}

// Declared ahead because the faces point to the buffer while the buffer holds the faces by value.
// Face methods that need the buffer are defined after it.
class FakeBuffer;

// The 3-D buffer, listener and property-set faces of one buffer share its
// count.
class Fake3dBuffer final : public IDirectSound3DBuffer {
public:
    explicit Fake3dBuffer(FakeBuffer* owner) : m_owner(owner) {}
    // The faces lead to no other interface; they are all obtained from the buffer's own
    // QueryInterface.
    STDMETHOD_(HRESULT, QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetAllParameters)(LPDS3DBUFFER) override { return E_NOTIMPL; }
    STDMETHOD(GetConeAngles)(LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetConeOrientation)(LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(GetConeOutsideVolume)(LPLONG) override { return E_NOTIMPL; }
    STDMETHOD(GetMaxDistance)(LPD3DVALUE) override { return E_NOTIMPL; }
    STDMETHOD(GetMinDistance)(LPD3DVALUE) override { return E_NOTIMPL; }
    STDMETHOD(GetMode)(LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetPosition)(LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(GetVelocity)(LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(SetAllParameters)(LPCDS3DBUFFER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetConeAngles)(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetConeOrientation)(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetConeOutsideVolume)(LONG, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetMaxDistance)(D3DVALUE d, DWORD) override;
    STDMETHOD(SetMinDistance)(D3DVALUE d, DWORD) override;
    STDMETHOD(SetMode)(DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetPosition)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) override;
    STDMETHOD(SetVelocity)(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }

private:
    // Not counted: the face is a member of its owner and lives exactly as long.
    FakeBuffer* m_owner;
};

class FakeListener final : public IDirectSound3DListener {
public:
    explicit FakeListener(FakeBuffer* owner) : m_owner(owner) {}
    STDMETHOD_(HRESULT, QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetAllParameters)(LPDS3DLISTENER) override { return E_NOTIMPL; }
    STDMETHOD(GetDistanceFactor)(LPD3DVALUE) override { return E_NOTIMPL; }
    STDMETHOD(GetDopplerFactor)(LPD3DVALUE) override { return E_NOTIMPL; }
    STDMETHOD(GetOrientation)(LPD3DVECTOR, LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(GetPosition)(LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(GetRolloffFactor)(LPD3DVALUE) override { return E_NOTIMPL; }
    STDMETHOD(GetVelocity)(LPD3DVECTOR) override { return E_NOTIMPL; }
    STDMETHOD(SetAllParameters)(LPCDS3DLISTENER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetDistanceFactor)(D3DVALUE f, DWORD) override {
        s_state->distanceFactor = f;
        return S_OK;
    }
    STDMETHOD(SetDopplerFactor)(D3DVALUE, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetOrientation)(D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override {
        return S_OK;
    }
    STDMETHOD(SetPosition)(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return S_OK; }
    STDMETHOD(SetRolloffFactor)(D3DVALUE f, DWORD) override {
        s_state->listenerRolloff = f;
        return S_OK;
    }
    STDMETHOD(SetVelocity)(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(CommitDeferredSettings)() override {
        // Counted before the scripted exception, so a commit that raises is included.
        ++s_state->commits;
        if (s_state->script.commitExceptions > 0) {
            // Lowered before raising, since control normally does not come back here. A script
            // value of 2 makes the first two commits raise and the third succeed.
            --s_state->script.commitExceptions;
            Raise();
        }
        return S_OK;
    }

private:
    FakeBuffer* m_owner;
};

class FakeProps final : public IKsPropertySet {
public:
    explicit FakeProps(FakeBuffer* owner) : m_owner(owner) {}
    STDMETHOD_(HRESULT, QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(Get)(REFGUID, ULONG, LPVOID, ULONG, LPVOID, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(Set)(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID data, ULONG bytes) override;
    // Decides by the set alone and ignores the property id. A set not listed in the script gets
    // zero support as well as the error.
    STDMETHOD(QuerySupport)(REFGUID set, ULONG, ULONG* support) override {
        *support = 0;
        for (const GUID& g : s_state->script.supported)
            if (IsEqualGUID(g, set)) {
                *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
                return S_OK;
            }
        return E_NOTIMPL;
    }

private:
    FakeBuffer* m_owner;
};

// One COM buffer object over a record that outlives it. Its methods write what they are told into
// the record or answer from the script, so a test can still inspect the record once the object has
// deleted itself.
class FakeBuffer final : public IDirectSoundBuffer8 {
public:
    explicit FakeBuffer(FakeDsBuffer* rec) : rec(rec), m_3d(this), m_listener(this), m_props(this) {
        // The creator holds this first reference. For a duplicate it also replaces the count
        // copied from the source's record.
        rec->refs = 1;
        // Bit 0x04 marks the buffers counted in liveHardware; Release takes the same bit back off
        // when the object goes.
        if (rec->flags & 0x04)
            ++s_state->liveHardware;
    }
    // Belongs to the state's buffer list, not to this object.
    FakeDsBuffer* rec;

    STDMETHOD_(HRESULT, QueryInterface)(REFIID iid, void** out) override {
        std::lock_guard<std::recursive_mutex> hold(s_lock);
        *out = nullptr;
        // The flags decide which faces exist: 0x10 without 0x01 has the 3-D buffer, 0x11 has the
        // listener instead, and the property set needs 0x04. One buffer therefore never offers
        // both the 3-D buffer and the listener.
        if (IsEqualGUID(iid, IID_BUFFER8) || IsEqualGUID(iid, IID_BUFFER)) {
            *out = static_cast<IDirectSoundBuffer8*>(this);
        } else if (IsEqualGUID(iid, IID_BUFFER3D) && (rec->flags & 0x10) && !(rec->flags & 0x01)) {
            *out = static_cast<IDirectSound3DBuffer*>(&m_3d);
        } else if (IsEqualGUID(iid, IID_LISTENER) && (rec->flags & 0x11) == 0x11 &&
                   !s_state->script.noListener) {
            *out = static_cast<IDirectSound3DListener*>(&m_listener);
        } else if (IsEqualGUID(iid, IID_PROPERTYSET) && (rec->flags & 0x04)) {
            *out = static_cast<IKsPropertySet*>(&m_props);
        } else {
            return E_NOINTERFACE;
        }
        // Takes s_lock a second time on this thread, which works because the mutex is recursive.
        // The reference goes to the shared count, whichever face was handed out.
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override {
        std::lock_guard<std::recursive_mutex> hold(s_lock);
        return (ULONG)++rec->refs;
    }
    STDMETHOD_(ULONG, Release)() override {
        std::lock_guard<std::recursive_mutex> hold(s_lock);
        // Kept in a local so that the return after the delete touches no member. The lock is at
        // file level and outlives the object too.
        const int32_t n = --rec->refs;
        if (n == 0) {
            if (rec->flags & 0x04)
                --s_state->liveHardware;
            delete this;
        }
        return (ULONG)n;
    }
    STDMETHOD(GetCaps)(LPDSBCAPS caps) override {
        caps->dwFlags = rec->flags;
        caps->dwBufferBytes = rec->bytes;
        return S_OK;
    }
    STDMETHOD(GetCurrentPosition)(LPDWORD play, LPDWORD write) override {
        *play = 0;
        if (write)
            *write = 0;
        return S_OK;
    }
    STDMETHOD(GetFormat)(LPWAVEFORMATEX format, DWORD, LPDWORD) override {
        *format = rec->format;
        return S_OK;
    }
    STDMETHOD(GetVolume)(LPLONG) override { return E_NOTIMPL; }
    STDMETHOD(GetPan)(LPLONG) override { return E_NOTIMPL; }
    STDMETHOD(GetFrequency)(LPDWORD) override { return E_NOTIMPL; }
    // A buffer counts as playing once Play has been called on it; Stop does not change that. The
    // status is written even when the script makes the call return a failure.
    STDMETHOD(GetStatus)(LPDWORD status) override {
        *status = rec->plays ? DSBSTATUS_PLAYING : 0;
        return s_state->script.status;
    }
    STDMETHOD(Initialize)(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return E_NOTIMPL; }
    STDMETHOD(Lock)(DWORD offset, DWORD bytes, LPVOID* p1, LPDWORD n1, LPVOID* p2, LPDWORD n2,
                    DWORD flags) override {
        // Counts every attempt, including those that fail below.
        ++rec->locks;
        // The number of lost locks is shared by all buffers: with 1, the next Lock on whichever
        // buffer fails, and the one after goes on. Restore does not affect it.
        if (s_state->script.lostLocks > 0) {
            --s_state->script.lostLocks;
            return DS_ERR_BUFFERLOST;
        }
        // The flag overrides the caller's range, which may then hold anything.
        if (flags & DSBLOCK_ENTIREBUFFER) {
            offset = 0;
            bytes = rec->bytes;
        }
        // A range past the end is refused and not wrapped round, so the second region is always
        // empty. With 1000 bytes, offset 600 allows 400 bytes but not 401.
        if (offset + bytes > rec->pcm.size())
            return DSERR_INVALIDPARAM;
        *p1 = rec->pcm.data() + offset;
        *n1 = bytes;
        if (p2)
            *p2 = nullptr;
        if (n2)
            *n2 = 0;
        return S_OK;
    }
    STDMETHOD(Play)(DWORD, DWORD, DWORD flags) override {
        // Primary buffers, marked by 0x01, are logged as a call and not counted, so their
        // GetStatus never reports playing.
        if (rec->flags & 0x01) {
            s_state->calls.push_back("PrimaryPlay");
            return S_OK;
        }
        // Counted even when the script makes Play return a failure.
        ++rec->plays;
        rec->playFlags = flags;
        return s_state->script.play;
    }
    STDMETHOD(SetCurrentPosition)(DWORD) override { return S_OK; }
    STDMETHOD(SetFormat)(LPCWAVEFORMATEX format) override {
        rec->formatSet = true;
        // Kept apart from the format given at creation, which GetFormat goes on returning.
        rec->primaryFormat = *format;
        return S_OK;
    }
    STDMETHOD(SetVolume)(LONG v) override {
        rec->volume = v;
        return S_OK;
    }
    STDMETHOD(SetPan)(LONG p) override {
        rec->pan = p;
        return S_OK;
    }
    STDMETHOD(SetFrequency)(DWORD f) override {
        rec->frequency = f;
        return S_OK;
    }
    STDMETHOD(Stop)() override { return S_OK; }
    STDMETHOD(Unlock)(LPVOID, DWORD, LPVOID, DWORD) override { return S_OK; }
    STDMETHOD(Restore)() override {
        // Only counted; the sample bytes are left as they were.
        ++rec->restores;
        return S_OK;
    }
    STDMETHOD(SetFX)(DWORD, LPDSEFFECTDESC, LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(AcquireResources)(DWORD, DWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetObjectInPath)(REFGUID, DWORD, REFGUID, LPVOID*) override { return E_NOTIMPL; }

private:
    // Held by value, so handing out a face needs no allocation.
    Fake3dBuffer m_3d;
    FakeListener m_listener;
    FakeProps m_props;
};

// The faces forward to the owner's count, so the last Release may come through a face and then
// destroys the owner together with that face.
ULONG Fake3dBuffer::AddRef() { return m_owner->AddRef(); }
ULONG Fake3dBuffer::Release() { return m_owner->Release(); }
HRESULT Fake3dBuffer::SetMaxDistance(D3DVALUE d, DWORD) {
    m_owner->rec->maxDistance = d;
    return S_OK;
}
HRESULT Fake3dBuffer::SetMinDistance(D3DVALUE d, DWORD) {
    m_owner->rec->minDistance = d;
    return S_OK;
}
HRESULT Fake3dBuffer::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD) {
    m_owner->rec->position[0] = x;
    m_owner->rec->position[1] = y;
    m_owner->rec->position[2] = z;
    return S_OK;
}
ULONG FakeListener::AddRef() { return m_owner->AddRef(); }
ULONG FakeListener::Release() { return m_owner->Release(); }
ULONG FakeProps::AddRef() { return m_owner->AddRef(); }
ULONG FakeProps::Release() { return m_owner->Release(); }
HRESULT FakeProps::Set(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID data, ULONG bytes) {
    FakeDsProperty p;
    p.set = set;
    p.id = id;
    // Copies the bytes, so the caller may reuse its buffer. The property is recorded even when the
    // scripted result is a failure.
    p.data.assign((const uint8_t*)data, (const uint8_t*)data + bytes);
    m_owner->rec->properties.push_back(p);
    return s_state->script.setProperty;
}

// Ids start at 1 and follow creation order. The list owns the record until FakeDsRemove; callers
// hold s_lock because the list may grow.
FakeDsBuffer* NewRecord() {
    FakeDsBuffer* rec = new FakeDsBuffer;
    rec->id = (uint32_t)s_state->buffers.size() + 1;
    s_state->buffers.push_back(rec);
    return rec;
}

// The single device object. Its references are only counted in dsRefs, and reaching zero deletes
// nothing, because s_ds owns it.
class FakeDs final : public IDirectSound8 {
public:
    STDMETHOD_(HRESULT, QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return (ULONG)++s_state->dsRefs; }
    STDMETHOD_(ULONG, Release)() override { return (ULONG)--s_state->dsRefs; }
    STDMETHOD(CreateSoundBuffer)(LPCDSBUFFERDESC desc, LPLPDIRECTSOUNDBUFFER out, IUnknown*) override {
        std::lock_guard<std::recursive_mutex> hold(s_lock);
        const FakeDsScript& sc = s_state->script;
        std::ostringstream call;
        // The size is written before std::hex and so stays decimal: size 36 with flags 0x14 reads
        // "CreateSoundBuffer(36, 0x14)". The call is logged ahead of the refusals, so failed
        // attempts show too.
        call << "CreateSoundBuffer(" << desc->dwSize << ", 0x" << std::hex << desc->dwFlags << ")";
        s_state->calls.push_back(call.str());
        *out = nullptr;
        // Only the exact full size is refused, so a retry with a shorter description gets through.
        if (sc.refuseFullDesc && desc->dwSize == sizeof(DSBUFFERDESC))
            return DSERR_INVALIDPARAM;
        // Primary buffers skip the voice limit and the scripted secondary failure. For the others
        // the limit is tested first: with hardwareVoices 2, a third 0x04 buffer gets
        // DSERR_ALLOCATED until one is released.
        if (desc->dwFlags & 0x01) {
            if (sc.refusePrimary3d && (desc->dwFlags & 0x10))
                return DSERR_CONTROLUNAVAIL;
        } else if ((desc->dwFlags & 0x04) && s_state->liveHardware >= sc.hardwareVoices) {
            return DSERR_ALLOCATED;
        } else if (FAILED(sc.secondaryCreate)) {
            return sc.secondaryCreate;
        }
        // Made only after all refusals, so a failed creation leaves no record behind.
        FakeDsBuffer* rec = NewRecord();
        rec->descSize = desc->dwSize;
        rec->flags = desc->dwFlags;
        rec->bytes = desc->dwBufferBytes;
        if (desc->lpwfxFormat)
            rec->format = *desc->lpwfxFormat;
        // The shorter description ends before this field, and reading it there would run past the
        // caller's structure.
        if (desc->dwSize >= sizeof(DSBUFFERDESC))
            rec->algorithm = desc->guid3DAlgorithm;
        rec->pcm.assign(rec->bytes, 0);
        *out = (IDirectSoundBuffer*)static_cast<IDirectSoundBuffer8*>(new FakeBuffer(rec));
        return S_OK;
    }
    STDMETHOD(GetCaps)(LPDSCAPS) override { return S_OK; }
    STDMETHOD(DuplicateSoundBuffer)(LPDIRECTSOUNDBUFFER original, LPLPDIRECTSOUNDBUFFER out) override {
        std::lock_guard<std::recursive_mutex> hold(s_lock);
        *out = nullptr;
        if (FAILED(s_state->script.duplicate))
            return s_state->script.duplicate;
        // Undoes the cast made at creation, so the original must be a buffer of this fake.
        FakeBuffer* source = static_cast<FakeBuffer*>((IDirectSoundBuffer8*)original);
        FakeDsBuffer* rec = NewRecord();
        // Saved because the next line overwrites the whole record, id included. Copying record 1
        // into new record 2 would otherwise leave two records with id 1.
        const uint32_t id = rec->id;
        *rec = *source->rec;
        rec->id = id;
        rec->duplicate = true;
        // The copy starts with no properties and no plays, and so is not playing. A duplicate with
        // flag 0x04 adds to liveHardware without being held to hardwareVoices.
        rec->properties.clear();
        rec->plays = 0;
        *out = (IDirectSoundBuffer*)static_cast<IDirectSoundBuffer8*>(new FakeBuffer(rec));
        return S_OK;
    }
    STDMETHOD(SetCooperativeLevel)(HWND, DWORD level) override {
        // Raises before the call is logged, so an initialisation that raises leaves no trace in
        // calls.
        if (s_state->script.initException)
            Raise();
        s_state->calls.push_back("SetCooperativeLevel(" + std::to_string(level) + ")");
        if (level == DSSCL_PRIORITY && s_state->script.refusePriority)
            return DSERR_UNSUPPORTED;
        // Holds the last accepted level; a refused priority request is logged but does not change
        // it.
        s_state->cooperativeLevel = level;
        return S_OK;
    }
    STDMETHOD(Compact)() override { return S_OK; }
    STDMETHOD(GetSpeakerConfig)(LPDWORD config) override {
        *config = s_state->script.speakerConfig;
        return S_OK;
    }
    STDMETHOD(SetSpeakerConfig)(DWORD config) override {
        // Only logged: GetSpeakerConfig goes on answering the script's value.
        s_state->calls.push_back("SetSpeakerConfig(" + std::to_string(config) + ")");
        return S_OK;
    }
    STDMETHOD(Initialize)(LPCGUID) override { return S_OK; }
    STDMETHOD(VerifyCertification)(LPDWORD) override { return E_NOTIMPL; }
};

std::unique_ptr<FakeDs> s_ds;

HRESULT Create(IDirectSound8** out) {
    if (FAILED(s_state->script.create))
        return s_state->script.create;
    // Counted here and not in a constructor, so dsRefs returns to zero once each successful Create
    // and AddRef has its Release.
    ++s_state->dsRefs;
    *out = s_ds.get();
    return S_OK;
}

uint32_t Mode3d() {
    return s_state->script.mode3d;
}

const DsDevSeam SEAM = {Create, nullptr, nullptr, Mode3d};

}  // namespace

int32_t FakeDsState::liveBuffers() const {
    int32_t n = 0;
    // The comparison adds 0 or 1 per record: counts of 1, 0 and 2 give 2 live buffers.
    for (const FakeDsBuffer* b : buffers)
        n += b->refs > 0;
    return n;
}

// Matches the flags exactly, not as a mask: 0x04 does not find a buffer made with 0x14. The
// records stay owned by the state.
std::vector<FakeDsBuffer*> FakeDsState::WithFlags(uint32_t flags) const {
    std::vector<FakeDsBuffer*> out;
    for (FakeDsBuffer* b : buffers)
        if (b->flags == flags)
            out.push_back(b);
    return out;
}

FakeDsState* FakeDsInstall(const FakeDsScript& script) {
    // Clears an earlier installation first, which makes the state pointer it returned invalid.
    FakeDsRemove();
    s_state = new FakeDsState;
    s_state->script = script;
    s_ds.reset(new FakeDs);
    // Set last, since Create reads both the state and the device object.
    DsDevSetSeam(&SEAM);
    return s_state;
}

void FakeDsRemove() {
    // Taken out before anything is freed, and even when nothing is installed.
    DsDevSetSeam(nullptr);
    if (!s_state)
        return;
    // Frees the records, not the buffer objects that point to them, so the code under test must
    // have released its buffers by now.
    for (FakeDsBuffer* b : s_state->buffers)
        delete b;
    delete s_state;
    // Makes a repeated call stop at the test above.
    s_state = nullptr;
    s_ds.reset();
}

}  // namespace vhtest
