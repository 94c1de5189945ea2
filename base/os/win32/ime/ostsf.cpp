// The Text Services Framework side of the input method layer: starts the
// framework in UI-less mode for the game window, and turns the text
// services' candidate lists, reading strings and open state into the same
// OS input records the IMM32 side makes, posted through the raw input queue.
// The text store over the focused edit text is in ostsfstore.cpp.
//
// Threads: everything runs on the thread that owns the game window, which
// also pumps its messages; the framework calls the sinks there.
#include <windows.h>
#include <msctf.h>
#include <olectl.h>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/os/win32/ime/ostsf_int.h"
#include "base/rtl/array.h"
#include "base/rtl/mem.h"

namespace {

// Keeps one thread-wide state, s_ctf, that the free functions and the COM sinks share. CtfInit
// must come first: it creates the framework objects and hooks up the UI element and profile sinks;
// CtfAttachWindow then activates the thread manager, builds the text store's context and starts
// watching compartments. From there the framework calls the sinks, which query it for candidate,
// reading and open state and post records, unless the state says windowed, unfocused or shutting
// down, as the case needs. CtfShutdown releases everything and puts the defaults back.
template <class T>
void SafeRelease(T*& p) {
    if (p)
        p->Release();
    p = nullptr;
}

// Watches compartments of the thread manager and calls the handler with the
// GUID of the one that changed.
class CCompartmentEventSink final : public ITfCompartmentEventSink {
public:
    using Handler = void (*)(void* user, REFGUID guid);
    // The count starts at 1, the creator's own reference, and each AdviseSink adds the
    // framework's. `user` is handed back to the handler as it is and is not owned.
    CCompartmentEventSink(Handler handler, void* user) : m_handler(handler), m_user(user) {
        m_entries.SetChunkSize(10);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object)
            return E_INVALIDARG;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITfCompartmentEventSink)) {
            *object = static_cast<ITfCompartmentEventSink*>(this);
            // COM requires the reference to be counted before the pointer goes out, so the caller
            // owes one Release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // A plain increment is enough because the sink is used on the window's thread alone.
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG refs = --m_refs;
        if (!refs)
            delete this;
        return (ULONG)refs;
    }
    HRESULT STDMETHODCALLTYPE OnChange(REFGUID guid) override {
        if (m_handler)
            m_handler(m_user, guid);
        return S_OK;
    }

    // Watches (again) the compartment of `guid`: a watched GUID is advised
    // anew, a new one is added.
    void Watch(ITfThreadMgr* threadMgr, REFGUID guid) {
        // Stays null when `guid` is not in the list yet, which is what selects the add below.
        Entry* entry = nullptr;
        for (unsigned i = 0; i < m_entries.Count(); ++i) {
            if (IsEqualGUID(m_entries.Ptr()[i].guid, guid))
                entry = &m_entries.Ptr()[i];
        }
        if (!entry) {
            Entry fresh = {guid, nullptr, TF_INVALID_COOKIE};
            // The pointer is taken from the array after Add, since the cookie and compartment must
            // land in the stored entry and not in the local `fresh`.
            const unsigned index = m_entries.Add(fresh);
            entry = &m_entries.Ptr()[index];
        }
        // Drops the old advice before making a new one; otherwise one change would reach the
        // handler twice and the old cookie would be lost. On a fresh entry this does nothing.
        Unadvise(*entry);
        ComPtr<ITfCompartmentMgr> mgr;
        if (FAILED(threadMgr->QueryInterface(IID_ITfCompartmentMgr, (void**)&mgr)) || !mgr)
            return;
        // A failure from here on leaves the entry in the list without a cookie, so a later Watch
        // of the same GUID tries again.
        if (FAILED(mgr->GetCompartment(guid, &entry->compartment)) || !entry->compartment)
            return;
        ComPtr<ITfSource> source;
        if (FAILED(entry->compartment->QueryInterface(IID_ITfSource, (void**)&source)) || !source)
            return;
        if (FAILED(source->AdviseSink(IID_ITfCompartmentEventSink,
                                      static_cast<ITfCompartmentEventSink*>(this), &entry->cookie)))
            entry->cookie = TF_INVALID_COOKIE;
    }

    // Must run before the owner's Release: the advised sources hold references to this sink, and
    // the count cannot reach 0 while they do.
    void StopAll() {
        for (unsigned i = 0; i < m_entries.Count(); ++i)
            Unadvise(m_entries.Ptr()[i]);
        m_entries.Truncate(0);
    }

private:
    // One watched compartment. The entry owns the reference in `compartment`, and Unadvise gives
    // it back.
    struct Entry {
        GUID guid;
        ITfCompartment* compartment;
        DWORD cookie;  // TF_INVALID_COOKIE when not advised
    };

    // Private, so that the sink can be destroyed through Release but not by a plain delete or as a
    // local variable.
    ~CCompartmentEventSink() = default;

    // Leaves the entry in its unwatched form, with no cookie and no compartment, so it may be
    // called again on the same entry. The UnadviseSink result is not looked at.
    void Unadvise(Entry& entry) {
        if (entry.compartment && entry.cookie != TF_INVALID_COOKIE) {
            ComPtr<ITfSource> source;
            if (SUCCEEDED(entry.compartment->QueryInterface(IID_ITfSource, (void**)&source)) &&
                source)
                source->UnadviseSink(entry.cookie);
        }
        entry.cookie = TF_INVALID_COOKIE;
        SafeRelease(entry.compartment);
    }

    LONG m_refs = 1;
    Handler m_handler;
    void* m_user;
    TArray<Entry> m_entries;
};

// Follows the activation of keyboard profiles.
class CProfileActivationSink final : public ITfInputProcessorProfileActivationSink {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object)
            return E_INVALIDARG;
        if (IsEqualIID(riid, IID_IUnknown) ||
            IsEqualIID(riid, IID_ITfInputProcessorProfileActivationSink)) {
            *object = static_cast<ITfInputProcessorProfileActivationSink*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG refs = --m_refs;
        if (!refs)
            delete this;
        return (ULONG)refs;
    }
    HRESULT STDMETHODCALLTYPE OnActivated(DWORD profileType, LANGID langid, REFCLSID clsid,
                                          REFGUID catid, REFGUID guidProfile, HKL layout,
                                          DWORD flags) override;

    // Keeps the thread manager only once the sink is advised. After a failure m_ptm stays null,
    // which makes Unadvise a no-op and satisfies the destructor's check.
    HRESULT Advise(ITfThreadMgr* threadMgr) {
        ComPtr<ITfSource> source;
        HRESULT hr = threadMgr->QueryInterface(IID_ITfSource, (void**)&source);
        if (FAILED(hr) || !source)
            return FAILED(hr) ? hr : E_NOINTERFACE;
        hr = source->AdviseSink(IID_ITfInputProcessorProfileActivationSink,
                                static_cast<ITfInputProcessorProfileActivationSink*>(this),
                                &m_cookie);
        if (FAILED(hr))
            return hr;
        m_ptm = threadMgr;
        m_ptm->AddRef();
        return S_OK;
    }
    // Must be called before the last Release, as the destructor asserts that m_ptm is gone. A
    // second call returns at once.
    void Unadvise() {
        if (!m_ptm)
            return;
        ComPtr<ITfSource> source;
        if (SUCCEEDED(m_ptm->QueryInterface(IID_ITfSource, (void**)&source)) && source)
            source->UnadviseSink(m_cookie);
        m_cookie = TF_INVALID_COOKIE;
        SafeRelease(m_ptm);
    }

private:
    ~CProfileActivationSink() { ASSERT(m_ptm == NULL); }
    LONG m_refs = 1;
    ITfThreadMgr* m_ptm = nullptr;
    DWORD m_cookie = TF_INVALID_COOKIE;
};

// Everything the framework side holds. The interface and sink pointers are owned references, null
// until made, and ReleaseAll gives them back. `activated` records a successful ActivateEx that
// still needs its Deactivate; `windowed` is kept as the opposite of `fullscreen`.
struct CtfState {
    ITfThreadMgr* threadMgr;
    ITfKeystrokeMgr* keystrokeMgr;
    ITfMessagePump* pump;
    ITfUIElementMgr* elementMgr;
    ITfCategoryMgr* categoryMgr;
    ITfDisplayAttributeMgr* displayAttrMgr;
    ITfInputProcessorProfiles* profiles;
    TfClientId clientId;
    bool activated;
    ITfDocumentMgr* emptyDoc;
    ITfDocumentMgr* editDoc;
    bool editFocused;
    bool windowed;
    bool fullscreen;
    bool shuttingDown;
    uint32_t labelFlag;
    CUIElementSink* uiSink;
    CProfileActivationSink* profileSink;
    CCompartmentEventSink* compartmentSink;
    CTextStore* store;
    ITfContext* context;
    TfEditCookie editCookie;
    CTextEditSink* editSink;
};
// The framework starts UI-less: full screen until a device reset says
// otherwise.
CtfState s_ctf = {};

// Overwrites the pointers without releasing them, so ReleaseAll has to run first if any are held.
void ResetState() {
    s_ctf = CtfState();
    s_ctf.fullscreen = true;
    s_ctf.labelFlag = 1;
}

// Sets the defaults during static initialisation, so that CtfSetFullscreen and the getters work
// from `fullscreen` true and label flag 1 even before CtfInit.
const struct CtfStateInit {
    CtfStateInit() { ResetState(); }
} s_ctfStateInit;

// Reads a compartment of the thread manager; false when it cannot be read or
// holds no 32-bit number (a text service's value is not trusted to be one).
bool ReadCompartment(REFGUID guid, LONG* value) {
    *value = 0;
    if (!s_ctf.threadMgr)
        return false;
    ComPtr<ITfCompartmentMgr> mgr;
    ComPtr<ITfCompartment> compartment;
    if (FAILED(s_ctf.threadMgr->QueryInterface(IID_ITfCompartmentMgr, (void**)&mgr)) || !mgr ||
        FAILED(mgr->GetCompartment(guid, &compartment)) || !compartment)
        return false;
    VARIANT var;
    VariantInit(&var);
    // Compared with S_OK and not with SUCCEEDED, because GetValue reports a compartment that has
    // no value with the success code S_FALSE.
    if (compartment->GetValue(&var) != S_OK) {
        VariantClear(&var);
        return false;
    }
    const bool ok = var.vt == VT_I4;
    if (ok)
        *value = var.lVal;
    // The variant may hold a string or an interface when its type is not VT_I4, and clearing it
    // frees that.
    VariantClear(&var);
    return ok;
}

// The low 10 bits of a LANGID are the primary language: 0x0412 & 0x3FF gives 0x12, whatever the
// sublanguage in the upper bits.
bool IsKorean(LANGID langid) {
    return (langid & 0x3FF) == 0x12;
}

// Posts the open state of the input method for `langid`. Korean has its own compartment, where 1
// counts as open and anything else as closed; other languages pass on the value of the keyboard
// open/close compartment. Nothing is posted while the edit document lacks the focus or during
// shutdown.
void SendImeStateFor(LANGID langid) {
    LONG open = 0;
    if (IsKorean(langid)) {
        LONG value = 0;
        open = (ReadCompartment(VH_GUID_COMPARTMENT_KOREAN_OPEN, &value) && value == 1) ? 1 : 0;
    } else {
        // The result needs no check: ReadCompartment sets `open` to 0 before it tries, so an
        // unreadable compartment counts as closed.
        ReadCompartment(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, &open);
    }
    if (!s_ctf.editFocused || s_ctf.shuttingDown)
        return;
    OsMsg record = {};
    record.kind = OSMSG_IME_STATE;
    record.x = 1;
    record.value = (uint32_t)open;
    // The low word of a keyboard layout handle is its language, so the LANGID can stand in for the
    // handle here.
    record.flag = ImeLangFromLayout((HKL)(uintptr_t)langid);
    ImePostRecord(record);
}

// False also before CtfInit has made the profiles object; `langid` is then left as the caller set
// it.
bool CurrentLanguage(LANGID* langid) {
    return s_ctf.profiles && SUCCEEDED(s_ctf.profiles->GetCurrentLanguage(langid));
}

// The handler of the compartment sink. It rereads the state instead of using the GUID's value. In
// Korean, a change of the general open/close compartment is ignored, because the state sent there
// comes from the Korean one.
void OnCompartmentChange(void*, REFGUID guid) {
    LANGID langid = 0;
    if (!CurrentLanguage(&langid))
        return;
    if (IsKorean(langid) && !IsEqualGUID(guid, VH_GUID_COMPARTMENT_KOREAN_OPEN))
        return;
    SendImeStateFor(langid);
}

// Safe to call repeatedly, since Watch renews an entry it already has. Before CtfAttachWindow has
// made the sink it does nothing, though the profile sink may already call it.
void WatchCompartments() {
    if (!s_ctf.compartmentSink || !s_ctf.threadMgr)
        return;
    s_ctf.compartmentSink->Watch(s_ctf.threadMgr, GUID_COMPARTMENT_KEYBOARD_OPENCLOSE);
    s_ctf.compartmentSink->Watch(s_ctf.threadMgr, VH_GUID_COMPARTMENT_KOREAN_OPEN);
}

// Passes the edit sink's notification to the text store given as `user`. That pointer is not
// counted here, so the edit sink must be unadvised before the store is released.
void OnTextEdit(void* user, ITfContext* context, TfEditCookie cookie, ITfEditRecord* record) {
    static_cast<CTextStore*>(user)->OnEndEdit(context, cookie, record);
}

HRESULT CProfileActivationSink::OnActivated(DWORD profileType, LANGID langid, REFCLSID, REFGUID catid,
                                            REFGUID guidProfile, HKL, DWORD flags) {
    // The framework also reports profiles being deactivated; only the one becoming active matters.
    if (!(flags & TF_IPSINK_FLAG_ACTIVE))
        return S_OK;
    // A plain keyboard layout has no text service behind it. Its state is sent with language 0,
    // which takes the non-Korean path in SendImeStateFor.
    if (profileType != TF_PROFILETYPE_INPUTPROCESSOR) {
        SendImeStateFor(0);
        return S_OK;
    }
    // Other categories of text service, such as speech or handwriting, leave the keyboard state as
    // it is.
    if (!IsEqualGUID(catid, GUID_TFCAT_TIP_KEYBOARD))
        return S_OK;
    SendImeStateFor(langid);
    // Decides whether candidate records carry label flag 0 or 1; UpdateCandidates picks it up
    // through CtfLabelFlag.
    s_ctf.labelFlag = IsEqualGUID(guidProfile, VH_GUID_PROFILE_UNLABELLED) ? 0 : 1;
    WatchCompartments();
    return S_OK;
}

// Takes down whatever has been built, in any stage of CtfInit or CtfAttachWindow, since each step
// copes with a null pointer. Sinks are unadvised before their release, and the thread manager goes
// last because the sinks and documents depend on it.
void ReleaseAll() {
    if (s_ctf.editSink) {
        s_ctf.editSink->Unadvise();
        SafeRelease(s_ctf.editSink);
    }
    SafeRelease(s_ctf.context);
    // The framework may still hold the store after our release, so it is told first that its
    // context is gone.
    if (s_ctf.store)
        s_ctf.store->SetContext(nullptr);
    SafeRelease(s_ctf.store);
    SafeRelease(s_ctf.displayAttrMgr);
    SafeRelease(s_ctf.emptyDoc);
    if (s_ctf.editDoc) {
        // Takes the pushed context off the document, so that the document no longer keeps it and
        // the store behind it alive.
        s_ctf.editDoc->Pop(TF_POPF_ALL);
        SafeRelease(s_ctf.editDoc);
    }
    SafeRelease(s_ctf.pump);
    SafeRelease(s_ctf.keystrokeMgr);
    SafeRelease(s_ctf.categoryMgr);
    if (s_ctf.uiSink) {
        s_ctf.uiSink->Unadvise();
        SafeRelease(s_ctf.uiSink);
    }
    if (s_ctf.profileSink) {
        s_ctf.profileSink->Unadvise();
        SafeRelease(s_ctf.profileSink);
    }
    if (s_ctf.compartmentSink) {
        s_ctf.compartmentSink->StopAll();
        SafeRelease(s_ctf.compartmentSink);
    }
    SafeRelease(s_ctf.profiles);
    SafeRelease(s_ctf.elementMgr);
    if (s_ctf.threadMgr) {
        // Deactivate must balance a successful ActivateEx, so it is skipped when CtfInit failed or
        // no window was attached.
        if (s_ctf.activated)
            s_ctf.threadMgr->Deactivate();
        SafeRelease(s_ctf.threadMgr);
    }
}

}  // namespace

// ---------------------------------------------------------------- UI element sink

CUIElementSink::CUIElementSink(ITfUIElementMgr* elementMgr, ITfInputProcessorProfiles* profiles)
    : m_elementMgr(elementMgr), m_profiles(profiles) {
    // The sink takes its own references, because the framework can keep it alive after s_ctf has
    // released both objects. Either may be null; the methods test for that.
    if (m_elementMgr)
        m_elementMgr->AddRef();
    if (m_profiles)
        m_profiles->AddRef();
}

CUIElementSink::~CUIElementSink() {
    // Unadvise has to come before the last Release; it is what clears m_ptm.
    ASSERT(m_ptm == NULL);
    SafeRelease(m_elementMgr);
    SafeRelease(m_profiles);
}

HRESULT CUIElementSink::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_INVALIDARG;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITfUIElementSink)) {
        *object = static_cast<ITfUIElementSink*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CUIElementSink::AddRef() {
    return (ULONG)++m_refs;
}

ULONG CUIElementSink::Release() {
    const LONG refs = --m_refs;
    if (!refs)
        delete this;
    return (ULONG)refs;
}

HRESULT CUIElementSink::Advise(ITfThreadMgr* threadMgr) {
    ComPtr<ITfSource> source;
    HRESULT hr = threadMgr->QueryInterface(IID_ITfSource, (void**)&source);
    if (FAILED(hr) || !source)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    hr = source->AdviseSink(IID_ITfUIElementSink, static_cast<ITfUIElementSink*>(this), &m_cookie);
    if (FAILED(hr))
        return hr;
    // Set after AdviseSink has succeeded, so that Unadvise never hands back a cookie it did not
    // get.
    m_ptm = threadMgr;
    m_ptm->AddRef();
    return S_OK;
}

void CUIElementSink::Unadvise() {
    if (!m_ptm)
        return;
    ComPtr<ITfSource> source;
    if (SUCCEEDED(m_ptm->QueryInterface(IID_ITfSource, (void**)&source)) && source)
        source->UnadviseSink(m_cookie);
    m_cookie = TF_INVALID_COOKIE;
    SafeRelease(m_ptm);
}

// The framework asks here who draws an element. `show` TRUE leaves it to the text service, FALSE
// means the game draws it from the posted records. Each early return keeps TRUE, so an element
// that cannot be read or is of another kind still appears. Nothing is posted yet; the content
// comes with UpdateUIElement.
HRESULT CUIElementSink::BeginUIElement(DWORD id, BOOL* show) {
    if (!show)
        return E_INVALIDARG;
    *show = TRUE;
    if (CtfWindowed() || !m_elementMgr)
        return S_OK;
    ComPtr<ITfUIElement> element;
    if (FAILED(m_elementMgr->GetUIElement(id, &element)) || !element)
        return S_OK;
    ComPtr<ITfCandidateListUIElement> list;
    if (SUCCEEDED(element->QueryInterface(IID_VhCandidateListUIElement, (void**)&list)) && list) {
        *show = FALSE;
        // Abort and Select act on this id, so it follows the list begun or updated last.
        m_currentId = id;
        ++m_openCount;
        // Makes the next UpdateCandidates post the opening message instead of the update one.
        m_listPosted = false;
        LANGID langid = 0;
        m_listStyle = 0;
        if (m_profiles && SUCCEEDED(m_profiles->GetCurrentLanguage(&langid))) {
            const unsigned primary = langid & 0x3FF;
            // The range covers the LANGIDs with sublanguage 2: 0x0804 is inside it, 0x0404 and
            // 0x0C04 are not.
            const bool simplified = langid >= 0x0800 && langid <= 0x0BFF;
            if (primary == 0x11) {
                m_listStyle = 1;
            } else if (primary == 0x04 && !simplified) {
                m_listStyle = 1;
            } else if (primary == 0x04) {
                GUID guid = GUID_NULL;
                // If the element's GUID cannot be read, the list counts as not flat and gets style
                // 1.
                const bool flat =
                    SUCCEEDED(element->GetGUID(&guid)) && IsEqualGUID(guid, VH_GUID_CANDIDATE_FLAT);
                m_listStyle = flat ? 0 : 1;
            }
        }
        return S_OK;
    }
    ComPtr<ITfReadingInformationUIElement> reading;
    if (SUCCEEDED(element->QueryInterface(IID_VhReadingInformationUIElement, (void**)&reading)) &&
        reading) {
        *show = FALSE;
        m_readingShown = true;
    }
    return S_OK;
}

// Builds one record with the current page of the list and posts it. When the strings have changed,
// the page table in the text service is rewritten first, and the page is then read back from the
// service so both sides agree on it. A failed query drops the whole update, except for the
// selection.
void CUIElementSink::UpdateCandidates(ITfCandidateListUIElement* element) {
    DWORD flags = 0;
    if (FAILED(element->GetUpdatedFlags(&flags)))
        return;
    UINT count = 0;
    if (flags & VH_TF_CLUIE_STRING) {
        // Cut the pages anew: 10 a page when any page of the service holds
        // 10 or more, else 9.
        if (FAILED(element->GetCount(&count)))
            return;
        UINT pages = 0;
        if (FAILED(element->GetPageIndex(nullptr, 0, &pages)))
            return;
        TArray<UINT> starts;
        if (pages) {
            // The first call asked for the number of pages, the second fills the array. That
            // second call may report another number, so it is limited to what the array holds.
            starts.SetCount(pages, pages);
            if (FAILED(element->GetPageIndex(starts.Ptr(), pages, &pages)))
                return;
            if (pages > starts.Count())
                pages = starts.Count();
        }
        UINT size = 9;
        for (UINT p = 0; p < pages; ++p) {
            const UINT start = starts.Ptr()[p];
            const UINT end = p + 1 < pages ? starts.Ptr()[p + 1] : count;
            // The test `end > start` guards the unsigned subtraction: a page table that is out of
            // order would otherwise wrap to a huge page length.
            if (end > start && end - start >= 10)
                size = 10;
            if (end >= count)
                break;
        }
        // Rounds up: 23 candidates at 9 a page give (23 + 8) / 9 = 3 pages, starting at 0, 9 and
        // 18. An empty list still gets one page, starting at 0.
        const UINT newPages = count ? (count + size - 1) / size : 1;
        TArray<UINT> fresh(newPages);
        for (UINT p = 0; p < newPages; ++p)
            fresh.Ptr()[p] = p * size;
        if (FAILED(element->SetPageIndex(fresh.Ptr(), newPages)))
            return;
    }
    // Needed on both paths: without the string flag the count has not been read yet.
    if (FAILED(element->GetCount(&count)))
        return;
    UINT selection = 0;
    // A list without a readable selection is still shown, with 0xFFFFFFFF standing for none.
    if (FAILED(element->GetSelection(&selection)))
        selection = (UINT)-1;
    UINT page = 0;
    if (FAILED(element->GetCurrentPage(&page)))
        return;
    // Read anew, because SetPageIndex above may have changed the table.
    UINT pages = 0;
    if (FAILED(element->GetPageIndex(nullptr, 0, &pages)))
        return;
    TArray<UINT> starts;
    if (pages) {
        starts.SetCount(pages, pages);
        if (FAILED(element->GetPageIndex(starts.Ptr(), pages, &pages)))
            return;
        if (pages > starts.Count())
            pages = starts.Count();
    }
    // The last page runs to the end of the list: with starts 0, 9, 18 and 23 candidates, page 2
    // covers 18 to 22. A page number outside the table starts at 0. The two limits after this keep
    // pageStart <= pageEnd <= count.
    UINT pageStart = page < pages ? starts.Ptr()[page] : 0;
    UINT pageEnd = page + 1 < pages ? starts.Ptr()[page + 1] : count;
    if (pageEnd > count)
        pageEnd = count;
    if (pageStart > pageEnd)
        pageStart = pageEnd;
    // Tested before the record is allocated, so there is nothing to free on this way out.
    if (CtfShuttingDown())
        return;
    auto* block = (ImeCandidateInfo*)MEM_ALLOC(sizeof(ImeCandidateInfo), MEM_FLAG_ZERO);
    unsigned used = 0;
    uint32_t copied = 0;
    for (UINT i = pageStart; i < pageEnd && copied < IME_CANDIDATE_PAGE_MAX; ++i, ++copied) {
        BSTR text = nullptr;
        // One unreadable string abandons the record, which has not been posted yet and is
        // therefore freed here.
        if (FAILED(element->GetString(i, &text))) {
            MemFree(block);
            return;
        }
        // A null BSTR is a valid empty string. It still takes its place in the record, so the
        // strings stay in step with the candidate indices.
        const unsigned length = text ? SysStringLen(text) : 0;
        // The strings lie one after another, each with its terminating 0: returned lengths of 2
        // and 3 move `used` to 3 and then to 7, which makes stringBytes 14.
        used += ImeCutCandidate(block->strings + used, text ? text : L"", length) + 1;
        SysFreeString(text);
    }
    block->listStyle = m_listStyle;
    block->count = count;
    block->labelFlag = CtfLabelFlag();
    block->selection = selection;
    block->pageStart = pageStart;
    // The page size is reported as at least 9 even for a short last page: 5 copied strings give
    // pageSize 9 and curPageSize 5.
    block->pageSize = copied < 9 ? 9 : copied;
    block->curPageSize = copied;
    block->stringBytes = used * sizeof(wchar_t);
    // WM_APP + 6 opens the list and WM_APP + 7 changes an open one; m_listPosted tells which is
    // due. The record is not touched after this.
    ImePostPayload(m_listPosted ? WM_APP + 7 : WM_APP + 6, block);
    m_listPosted = true;
}

// Reads the reading string and posts it as a WM_APP + 9 record. The BSTR belongs to this method
// and is freed on each path after GetString succeeded.
void CUIElementSink::UpdateReading(ITfReadingInformationUIElement* element) {
    BSTR text = nullptr;
    if (FAILED(element->GetString(&text)))
        return;
    BOOL vertical = FALSE;
    if (FAILED(element->IsVerticalOrderPreferred(&vertical))) {
        SysFreeString(text);
        return;
    }
    UINT error = 0;
    // Kept when the service has no error position to give; the value means no error.
    uint32_t errorIndex = 0xFFFFFFFFu;
    if (SUCCEEDED(element->GetErrorIndex(&error)))
        errorIndex = error;
    if (!CtfShuttingDown()) {
        const unsigned length = text ? SysStringLen(text) : 0;
        ImePostPayload(WM_APP + 9,
                       ImeBuildReading(vertical ? 0 : 1, text ? text : L"", length, errorIndex));
    }
    SysFreeString(text);
}

// Asks the element for its kind again, as the framework passes nothing but the id. In windowed
// mode the text service draws for itself, so nothing is posted.
HRESULT CUIElementSink::UpdateUIElement(DWORD id) {
    if (CtfWindowed() || !m_elementMgr)
        return S_OK;
    ComPtr<ITfUIElement> element;
    if (FAILED(m_elementMgr->GetUIElement(id, &element)) || !element)
        return S_OK;
    ComPtr<ITfCandidateListUIElement> list;
    if (SUCCEEDED(element->QueryInterface(IID_VhCandidateListUIElement, (void**)&list)) && list) {
        m_currentId = id;
        UpdateCandidates(list.Get());
        return S_OK;
    }
    ComPtr<ITfReadingInformationUIElement> reading;
    if (SUCCEEDED(element->QueryInterface(IID_VhReadingInformationUIElement, (void**)&reading)) &&
        reading)
        UpdateReading(reading.Get());
    return S_OK;
}

HRESULT CUIElementSink::EndUIElement(DWORD id) {
    if (CtfWindowed() || !m_elementMgr)
        return S_OK;
    ComPtr<ITfUIElement> element;
    if (FAILED(m_elementMgr->GetUIElement(id, &element)) || !element)
        return S_OK;
    ComPtr<ITfCandidateListUIElement> list;
    if (SUCCEEDED(element->QueryInterface(IID_VhCandidateListUIElement, (void**)&list)) && list) {
        if (m_openCount)
            --m_openCount;
        // Lists can overlap, so the close message WM_APP + 8 waits for the last one: after two
        // begins, the first end posts nothing.
        if (!m_openCount) {
            m_listPosted = false;
            if (!CtfShuttingDown())
                ImePostPayload(WM_APP + 8, nullptr);
        }
        return S_OK;
    }
    ComPtr<ITfReadingInformationUIElement> reading;
    if (SUCCEEDED(element->QueryInterface(IID_VhReadingInformationUIElement, (void**)&reading)) &&
        reading) {
        m_readingShown = false;
        if (!CtfShuttingDown())
            ImePostPayload(WM_APP + 10, nullptr);
    }
    return S_OK;
}

// Cancels the current candidate list in the text service. The behaviour interface is optional, and
// without it the call has no effect.
void CUIElementSink::Abort() {
    if (!m_openCount || !m_elementMgr)
        return;
    ComPtr<ITfUIElement> element;
    ComPtr<ITfCandidateListUIElementBehavior> behavior;
    if (SUCCEEDED(m_elementMgr->GetUIElement(m_currentId, &element)) && element &&
        SUCCEEDED(element->QueryInterface(IID_VhCandidateListUIElementBehavior, (void**)&behavior)) &&
        behavior)
        behavior->Abort();
}

// `index` goes to the service unchecked, counted over the whole list and not within the page, as
// SetSelection expects.
void CUIElementSink::Select(UINT index) {
    if (!m_openCount || !m_elementMgr)
        return;
    ComPtr<ITfUIElement> element;
    ComPtr<ITfCandidateListUIElementBehavior> behavior;
    if (SUCCEEDED(m_elementMgr->GetUIElement(m_currentId, &element)) && element &&
        SUCCEEDED(element->QueryInterface(IID_VhCandidateListUIElementBehavior, (void**)&behavior)) &&
        behavior)
        behavior->SetSelection(index);
}

// ---------------------------------------------------------------- state

bool CtfEditFocused() {
    return s_ctf.editFocused;
}

bool CtfShuttingDown() {
    return s_ctf.shuttingDown;
}

bool CtfWindowed() {
    return s_ctf.windowed;
}

uint32_t CtfLabelFlag() {
    return s_ctf.labelFlag;
}

// Overwrites the live flags directly. Null clears them all, which also gives full screen, but the
// label flag becomes 0 and not the 1 that ResetState sets.
void CtfSetTestHooks(const CtfTestHooks* hooks) {
    const CtfTestHooks none = {};
    if (!hooks)
        hooks = &none;
    s_ctf.editFocused = hooks->editFocused;
    s_ctf.shuttingDown = hooks->shuttingDown;
    s_ctf.windowed = hooks->windowed;
    s_ctf.fullscreen = !hooks->windowed;
    s_ctf.labelFlag = hooks->labelFlag;
}

// ---------------------------------------------------------------- life cycle

bool CtfInit() {
    ResetState();
    // Each successful CoInitialize, S_FALSE included, needs its CoUninitialize: the failure path
    // below or CtfShutdown makes that call.
    if (FAILED(CoInitialize(nullptr)))
        return false;
    bool ok =
        SUCCEEDED(CoCreateInstance(CLSID_TF_ThreadMgr, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITfThreadMgr, (void**)&s_ctf.threadMgr)) &&
        SUCCEEDED(CoCreateInstance(CLSID_TF_CategoryMgr, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ITfCategoryMgr, (void**)&s_ctf.categoryMgr));
    // `ok &&` stops the chain at the first failure, so a thread manager that was not created is
    // never used.
    ok = ok &&
         SUCCEEDED(s_ctf.threadMgr->QueryInterface(IID_ITfKeystrokeMgr, (void**)&s_ctf.keystrokeMgr)) &&
         SUCCEEDED(s_ctf.threadMgr->QueryInterface(IID_ITfMessagePump, (void**)&s_ctf.pump)) &&
         SUCCEEDED(s_ctf.threadMgr->QueryInterface(IID_ITfUIElementMgr, (void**)&s_ctf.elementMgr)) &&
         SUCCEEDED(CoCreateInstance(CLSID_TF_DisplayAttributeMgr, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITfDisplayAttributeMgr, (void**)&s_ctf.displayAttrMgr));
    ok = ok && SUCCEEDED(s_ctf.threadMgr->CreateDocumentMgr(&s_ctf.emptyDoc)) &&
         SUCCEEDED(s_ctf.threadMgr->CreateDocumentMgr(&s_ctf.editDoc));
    ok = ok && SUCCEEDED(CoCreateInstance(CLSID_TF_InputProcessorProfiles, nullptr,
                                          CLSCTX_INPROC_SERVER, IID_ITfInputProcessorProfiles,
                                          (void**)&s_ctf.profiles));
    if (ok) {
        // Stored in s_ctf before Advise, so that ReleaseAll also disposes of a sink whose Advise
        // failed.
        s_ctf.uiSink = new CUIElementSink(s_ctf.elementMgr, s_ctf.profiles);
        ok = SUCCEEDED(s_ctf.uiSink->Advise(s_ctf.threadMgr));
    }
    if (ok) {
        s_ctf.profileSink = new CProfileActivationSink;
        ok = SUCCEEDED(s_ctf.profileSink->Advise(s_ctf.threadMgr));
    }
    // Undoes a partial start and leaves the threadMgr pointer null, which turns the later Ctf
    // calls into no-ops or failures instead of crashes.
    if (!ok) {
        ReleaseAll();
        CoUninitialize();
        ResetState();
        return false;
    }
    return true;
}

// Second stage of the start, after CtfInit. A step that fails ends the setup without a report;
// what was built up to there stays in s_ctf until CtfShutdown.
void CtfAttachWindow(HWND window) {
    if (!s_ctf.threadMgr)
        return;
    ComPtr<ITfThreadMgrEx> threadMgrEx;
    if (FAILED(s_ctf.threadMgr->QueryInterface(IID_ITfThreadMgrEx, (void**)&threadMgrEx)) ||
        !threadMgrEx ||
        FAILED(threadMgrEx->ActivateEx(&s_ctf.clientId, VH_TF_TMAE_UIELEMENTENABLEDONLY)))
        return;
    // Recorded at once, so that ReleaseAll deactivates the thread manager even if a later step
    // fails.
    s_ctf.activated = true;
    s_ctf.store = new CTextStore(window, s_ctf.categoryMgr, s_ctf.displayAttrMgr);
    if (FAILED(s_ctf.editDoc->CreateContext(s_ctf.clientId, 0,
                                            static_cast<ITextStoreACP*>(s_ctf.store),
                                            &s_ctf.context, &s_ctf.editCookie)) ||
        !s_ctf.context)
        return;
    // The store needs the context before Push, after which the framework may begin to call it.
    s_ctf.store->SetContext(s_ctf.context);
    if (FAILED(s_ctf.editDoc->Push(s_ctf.context)))
        return;
    s_ctf.editSink = new CTextEditSink(OnTextEdit, s_ctf.store);
    if (FAILED(s_ctf.editSink->Advise(s_ctf.context)))
        return;
    s_ctf.compartmentSink = new CCompartmentEventSink(OnCompartmentChange, nullptr);
    WatchCompartments();
}

void CtfShutdown() {
    // The thread manager exists exactly while CtfInit's success stands, so a second call, or one
    // after a failed start, does not unbalance CoUninitialize.
    if (!s_ctf.threadMgr)
        return;
    // Set before the release, since taking things down can make the framework call the sinks, and
    // they must not post records any more.
    s_ctf.shuttingDown = true;
    ReleaseAll();
    CoUninitialize();
    ResetState();
}

void CtfFocusDocument(bool edit) {
    // Set before SetFocus, so that sinks called during the focus change already see the new state.
    // The flag is kept even when there is no thread manager.
    s_ctf.editFocused = edit;
    // The empty document never gets a context, so with it in focus the text services have nothing
    // to write into.
    if (s_ctf.threadMgr)
        s_ctf.threadMgr->SetFocus(edit ? s_ctf.editDoc : s_ctf.emptyDoc);
}

void CtfSendImeState() {
    LANGID langid = 0;
    if (!CurrentLanguage(&langid))
        return;
    SendImeStateFor(langid);
}

void CtfCandidateAbort() {
    if (s_ctf.uiSink)
        s_ctf.uiSink->Abort();
}

void CtfCandidateSelect(uint32_t index) {
    if (s_ctf.uiSink)
        s_ctf.uiSink->Select(index);
}

// Leaves the message in the queue for CtfGetMessage. A missing pump or a failed call looks the
// same as an empty queue.
BOOL CtfPeekMessage(MSG* msg) {
    BOOL result = FALSE;
    if (!s_ctf.pump || FAILED(s_ctf.pump->PeekMessageA(msg, nullptr, 0, 0, PM_NOREMOVE, &result)))
        return FALSE;
    return result;
}

// Returns what GetMessage would: 0 for WM_QUIT and -1 on failure. Key messages are offered to the
// text services, and `consumed` becomes 1 when one has taken the key.
BOOL CtfGetMessage(MSG* msg, int* consumed) {
    *consumed = 0;
    BOOL result = FALSE;
    if (!s_ctf.pump || FAILED(s_ctf.pump->GetMessageA(msg, nullptr, 0, 0, &result)))
        return -1;
    if (result <= 0 || !s_ctf.keystrokeMgr)
        return result;
    BOOL eaten = FALSE;
    if (msg->message == WM_KEYDOWN) {
        // The test call comes first and asks whether a service wants the key; KeyDown then
        // delivers it. Both must report it eaten, as the service can still decline at the second
        // step.
        if (SUCCEEDED(s_ctf.keystrokeMgr->TestKeyDown(msg->wParam, msg->lParam, &eaten)) && eaten &&
            SUCCEEDED(s_ctf.keystrokeMgr->KeyDown(msg->wParam, msg->lParam, &eaten)) && eaten)
            *consumed = 1;
    } else if (msg->message == WM_KEYUP) {
        if (SUCCEEDED(s_ctf.keystrokeMgr->TestKeyUp(msg->wParam, msg->lParam, &eaten)) && eaten &&
            SUCCEEDED(s_ctf.keystrokeMgr->KeyUp(msg->wParam, msg->lParam, &eaten)) && eaten)
            *consumed = 1;
    }
    return result;
}

void CtfSetFullscreen(bool fullscreen) {
    if (fullscreen == s_ctf.fullscreen)
        return;
    // `windowed` changes after the composition has ended, so element callbacks made while it ends
    // still see the old mode. On the way to windowed mode, EndUIElement can thus still post the
    // close of an open list.
    s_ctf.fullscreen = fullscreen;
    CtfTerminateComposition();
    s_ctf.windowed = !fullscreen;
}

// Without a store, that is before CtfAttachWindow, there is no composition to end; the setters
// below skip their work in the same way.
void CtfTerminateComposition() {
    if (s_ctf.store)
        s_ctf.store->TerminateComposition();
}

void CtfSetEditText(const wchar_t* text, unsigned count) {
    if (s_ctf.store)
        s_ctf.store->SetEditText(text, count);
}

void CtfSetSelection(int caret, int selectionStart, int selectionEnd) {
    if (s_ctf.store)
        s_ctf.store->SetControlSelection(caret, selectionStart, selectionEnd);
}

void CtfSetTextRect(int left, int top, int right, int bottom) {
    if (s_ctf.store)
        s_ctf.store->SetTextRect(left, top, right, bottom);
}
