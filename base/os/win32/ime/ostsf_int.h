// Internal to the Text Services Framework side of the input method layer:
// the UI element interfaces that the system headers lack, the program's own
// COM objects (text store, sinks, data object) and the test seams.
#pragma once

#include <windows.h>
#include <msctf.h>
#include <textstor.h>

#include "base/os/win32/ime/osime_int.h"
#include "base/rtl/array.h"

// ---- Interfaces and values the MinGW headers lack, as documented.

// {EA1EA138-19DF-11D7-A6D2-00065B84435C}
constexpr IID IID_VhCandidateListUIElement = {
    0xea1ea138, 0x19df, 0x11d7, {0xa6, 0xd2, 0x00, 0x06, 0x5b, 0x84, 0x43, 0x5c}};
// {85FAD185-58CE-497A-9460-355366B64B9A}
constexpr IID IID_VhCandidateListUIElementBehavior = {
    0x85fad185, 0x58ce, 0x497a, {0x94, 0x60, 0x35, 0x53, 0x66, 0xb6, 0x4b, 0x9a}};
// {EA1EA139-19DF-11D7-A6D2-00065B84435C}
constexpr IID IID_VhReadingInformationUIElement = {
    0xea1ea139, 0x19df, 0x11d7, {0xa6, 0xd2, 0x00, 0x06, 0x5b, 0x84, 0x43, 0x5c}};

#ifndef __ITfCandidateListUIElement_INTERFACE_DEFINED__
#define __ITfCandidateListUIElement_INTERFACE_DEFINED__
// COM calls go through vtable slots, so the order of these methods is part of the interface: they
// follow the slots of ITfUIElement and must not be reordered, dropped or added to. The guard
// leaves the definition out when the system headers bring their own.
struct ITfCandidateListUIElement : public ITfUIElement {
    virtual HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDocumentMgr(ITfDocumentMgr** documentMgr) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSelection(UINT* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(UINT index, BSTR* text) = 0;
    // pageCount receives the number of pages whatever size is, so a caller can ask for the count
    // first and then pass an array that is large enough.
    virtual HRESULT STDMETHODCALLTYPE GetPageIndex(UINT* index, UINT size, UINT* pageCount) = 0;
    // The array holds the index of the first candidate of each page. Twenty-five candidates in
    // pages of ten are {0, 10, 20}.
    virtual HRESULT STDMETHODCALLTYPE SetPageIndex(UINT* index, UINT pageCount) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPage(UINT* page) = 0;
};
#endif

#ifndef __ITfCandidateListUIElementBehavior_INTERFACE_DEFINED__
#define __ITfCandidateListUIElementBehavior_INTERFACE_DEFINED__
// An extension that a text service need not offer. Ask for it with QueryInterface and expect a
// refusal, since a plain candidate list has no slots for these three calls.
struct ITfCandidateListUIElementBehavior : public ITfCandidateListUIElement {
    virtual HRESULT STDMETHODCALLTYPE SetSelection(UINT index) = 0;
    virtual HRESULT STDMETHODCALLTYPE Finalize() = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
};
#endif

#ifndef __ITfReadingInformationUIElement_INTERFACE_DEFINED__
#define __ITfReadingInformationUIElement_INTERFACE_DEFINED__
// Its slots differ from those of the candidate list although some names match: GetString takes no
// index here. Use it on a pointer obtained through its own IID, never by casting a candidate list.
struct ITfReadingInformationUIElement : public ITfUIElement {
    virtual HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetContext(ITfContext** context) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(BSTR* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMaxReadingStringLength(UINT* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetErrorIndex(UINT* index) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsVerticalOrderPreferred(BOOL* vertical) = 0;
};
#endif

// One bit of the value that GetUpdatedFlags returns. Other bits may be set with it, so test it
// with & and not with ==.
constexpr DWORD VH_TF_CLUIE_STRING = 0x2;
// A flag for the ActivateEx call of the thread manager.
constexpr DWORD VH_TF_TMAE_UIELEMENTENABLEDONLY = 0x4;

// {372E0716-974F-40AC-A088-08CDC92EBFBC}
constexpr GUID VH_GUID_PROP_MODEBIAS = {
    0x372e0716, 0x974f, 0x40ac, {0xa0, 0x88, 0x08, 0xcd, 0xc9, 0x2e, 0xbf, 0xbc}};
// {6BAB707F-8785-4C39-8B52-96F878303FFB}
constexpr GUID VH_TSATTRID_Text_Orientation = {
    0x6bab707f, 0x8785, 0x4c39, {0x8b, 0x52, 0x96, 0xf8, 0x78, 0x30, 0x3f, 0xfb}};
// {6BBA8195-046F-4EA9-B311-97FD66C4274B}
constexpr GUID VH_TSATTRID_Text_VerticalWriting = {
    0x6bba8195, 0x046f, 0x4ea9, {0xb3, 0x11, 0x97, 0xfd, 0x66, 0xc4, 0x27, 0x4b}};
// The Korean open-state compartment {91656349-4BA9-4143-A1AE-7FBC20B631BC}.
constexpr GUID VH_GUID_COMPARTMENT_KOREAN_OPEN = {
    0x91656349, 0x4ba9, 0x4143, {0xa1, 0xae, 0x7f, 0xbc, 0x20, 0xb6, 0x31, 0xbc}};
// The text service whose candidates carry no number labels
// {037B2C25-480C-4D7F-B027-D6CA6B69788A}.
constexpr GUID VH_GUID_PROFILE_UNLABELLED = {
    0x037b2c25, 0x480c, 0x4d7f, {0xb0, 0x27, 0xd6, 0xca, 0x6b, 0x69, 0x78, 0x8a}};
// The Simplified Chinese candidate element drawn without list style
// {414AC301-8D95-43C8-99D0-3F25E4076945}.
constexpr GUID VH_GUID_CANDIDATE_FLAT = {
    0x414ac301, 0x8d95, 0x43c8, {0x99, 0xd0, 0x3f, 0x25, 0xe4, 0x07, 0x69, 0x45}};

// Releases a COM pointer when the scope ends.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    // Gives back exactly one reference, so the pointer held must come with a reference of its own,
    // as the out parameter of a COM call does. A borrowed pointer stored here would be released
    // once too often.
    ~ComPtr() {
        if (m_p)
            m_p->Release();
    }
    // A copy would hold the same pointer without a reference of its own, and the two destructors
    // would release it twice.
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    // Gives the bare slot to a call that writes an interface pointer. What the slot held before is
    // not released, so use it on an empty ComPtr. A void** parameter still needs a cast.
    T** operator&() { return &m_p; }
    T* operator->() const { return m_p; }
    // The pointer is borrowed: no reference is added. Code that keeps it beyond this scope must
    // call AddRef itself.
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// ---- The framework side's state as the text store and sinks see it.
bool CtfEditFocused();
// While this is true, CTextStore::OnEndEdit posts no composition record.
bool CtfShuttingDown();
// When true, the text services draw their own lists: BeginUIElement answers show with TRUE and no
// candidate records are posted.
bool CtfWindowed();
// Reaches the reader of a candidate record as its labelFlag.
uint32_t CtfLabelFlag();

// ---- Text store over the focused edit text.

constexpr unsigned TSF_COMP_CHARS_MAX = 255;
// Positions count from the start of the edit text, not of the composition. Attributes are kept for
// 0 to 255, so a composition that starts at 300 is posted without runs, however short it is.
constexpr unsigned TSF_ATTR_POSITIONS = 256;

// The framework's view of the edit text. The edit control hands over its text, selection and
// rectangle between locks. The framework reads and writes them inside locks granted through the
// advised sink, and the results go back to the program as records in the input queue. Positions
// are UTF-16 units from 0, and the end of a range is exclusive. The destructor is private, so an
// instance must be made with new and given up with Release.
class CTextStore final : public ITextStoreACP, public ITfContextOwnerCompositionSink {
public:
    // The category and display attribute managers may be null (no
    // attribute lookups then; the mode bias default is atom 0).
    CTextStore(HWND window, ITfCategoryMgr* categoryMgr, ITfDisplayAttributeMgr* displayAttrMgr);

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // ITextStoreACP
    HRESULT STDMETHODCALLTYPE AdviseSink(REFIID riid, IUnknown* sink, DWORD mask) override;
    // Takes the very sink that was advised. Another one gets CONNECT_E_NOCONNECTION and the
    // advised sink stays.
    HRESULT STDMETHODCALLTYPE UnadviseSink(IUnknown* sink) override;
    // The return value says whether the request could be handled, session what became of the lock.
    // A free store calls OnLockGranted before this returns. During a read lock, a read-write
    // request is queued and session is TS_S_ASYNC; with TS_LF_SYNC it cannot wait and session is
    // TS_E_SYNCHRONOUS. Without a sink the call itself returns E_UNEXPECTED.
    HRESULT STDMETHODCALLTYPE RequestLock(DWORD lockFlags, HRESULT* session) override;
    HRESULT STDMETHODCALLTYPE GetStatus(TS_STATUS* status) override;
    HRESULT STDMETHODCALLTYPE QueryInsert(LONG start, LONG end, ULONG count, LONG* resultStart,
                                          LONG* resultEnd) override;
    // There is one selection, asked for as index 0 or TS_DEFAULT_SELECTION; index 2, for example,
    // is E_INVALIDARG. Without a lock the result is TS_E_NOLOCK.
    HRESULT STDMETHODCALLTYPE GetSelection(ULONG index, ULONG count, TS_SELECTION_ACP* selection,
                                           ULONG* fetched) override;
    // Accepts one selection; two are E_INVALIDARG. The caret goes to the active end and positions
    // past the text are clamped: 7..300 over eleven characters becomes 7..11. The change is posted
    // as OSMSG_IME_11 unless a composition runs or the edit document lacks the focus.
    HRESULT STDMETHODCALLTYPE SetSelection(ULONG count, const TS_SELECTION_ACP* selection) override;
    // An end of -1 means the end of the text, and a larger end stops there. A start beyond the
    // length, an end before the start or any other negative position is TS_E_INVALIDPOS. next is
    // the position after the last character copied, so a small buffer can be read in steps.
    HRESULT STDMETHODCALLTYPE GetText(LONG start, LONG end, WCHAR* plain, ULONG plainChars,
                                      ULONG* plainRet, TS_RUNINFO* runs, ULONG runCount,
                                      ULONG* runRet, LONG* next) override;
    // A null text with count 0 deletes start..end.
    HRESULT STDMETHODCALLTYPE SetText(DWORD flags, LONG start, LONG end, const WCHAR* text,
                                      ULONG count, TS_TEXTCHANGE* change) override;
    HRESULT STDMETHODCALLTYPE GetFormattedText(LONG start, LONG end, IDataObject** object) override;
    HRESULT STDMETHODCALLTYPE GetEmbedded(LONG pos, REFGUID service, REFIID riid,
                                          IUnknown** object) override;
    HRESULT STDMETHODCALLTYPE QueryInsertEmbedded(const GUID* service, const FORMATETC* format,
                                                  BOOL* insertable) override;
    HRESULT STDMETHODCALLTYPE InsertEmbedded(DWORD flags, LONG start, LONG end, IDataObject* object,
                                             TS_TEXTCHANGE* change) override;
    // With TS_IAS_QUERYONLY the text stays as it is and start and end receive the range that would
    // be replaced. TS_IAS_NOQUERY allows both pointers to be null. The two flags together are
    // E_INVALIDARG, and so is a null text with a count above 0.
    HRESULT STDMETHODCALLTYPE InsertTextAtSelection(DWORD flags, const WCHAR* text, ULONG count,
                                                    LONG* start, LONG* end,
                                                    TS_TEXTCHANGE* change) override;
    HRESULT STDMETHODCALLTYPE InsertEmbeddedAtSelection(DWORD flags, IDataObject* object,
                                                        LONG* start, LONG* end,
                                                        TS_TEXTCHANGE* change) override;
    HRESULT STDMETHODCALLTYPE RequestSupportedAttrs(DWORD flags, ULONG count,
                                                    const TS_ATTRID* attrs) override;
    HRESULT STDMETHODCALLTYPE RequestAttrsAtPosition(LONG pos, ULONG count, const TS_ATTRID* attrs,
                                                     DWORD flags) override;
    HRESULT STDMETHODCALLTYPE RequestAttrsTransitioningAtPosition(LONG pos, ULONG count,
                                                                  const TS_ATTRID* attrs,
                                                                  DWORD flags) override;
    HRESULT STDMETHODCALLTYPE FindNextAttrTransition(LONG start, LONG halt, ULONG count,
                                                     const TS_ATTRID* attrs, DWORD flags,
                                                     LONG* next, BOOL* found,
                                                     LONG* foundOffset) override;
    // Second half of a two-step protocol: a Request call names the attributes and this call
    // returns their values. The marks in m_attrs therefore have to survive from one call to the
    // next.
    HRESULT STDMETHODCALLTYPE RetrieveRequestedAttrs(ULONG count, TS_ATTRVAL* values,
                                                     ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE GetEndACP(LONG* end) override;
    HRESULT STDMETHODCALLTYPE GetActiveView(TsViewCookie* view) override;
    HRESULT STDMETHODCALLTYPE GetACPFromPoint(TsViewCookie view, const POINT* point, DWORD flags,
                                              LONG* pos) override;
    HRESULT STDMETHODCALLTYPE GetTextExt(TsViewCookie view, LONG start, LONG end, RECT* rect,
                                         BOOL* clipped) override;
    HRESULT STDMETHODCALLTYPE GetScreenExt(TsViewCookie view, RECT* rect) override;
    HRESULT STDMETHODCALLTYPE GetWnd(TsViewCookie view, HWND* window) override;

    // ITfContextOwnerCompositionSink
    HRESULT STDMETHODCALLTYPE OnStartComposition(ITfCompositionView* composition, BOOL* ok) override;
    // rangeNew is the part the text service now works on. The caret moves to its start: for a
    // composition 5..8 narrowed to 6..8 it goes to 6.
    HRESULT STDMETHODCALLTYPE OnUpdateComposition(ITfCompositionView* composition,
                                                  ITfRange* rangeNew) override;
    // Afterwards the selections set by the text service are posted again. If the composition held
    // text, the caret moves to the end of the selection.
    HRESULT STDMETHODCALLTYPE OnEndComposition(ITfCompositionView* composition) override;

    // After every edit: reads the display attributes and posts the
    // composition (kind 12).
    void OnEndEdit(ITfContext* context, TfEditCookie cookie, ITfEditRecord* record);

    // The edit control's side; each is ignored while the store is locked.
    void SetEditText(const wchar_t* text, unsigned count);
    // The two selection ends may come in either order: 11 and 5 are kept as 5..11.
    void SetControlSelection(int caret, int selectionStart, int selectionEnd);
    void SetTextRect(int left, int top, int right, int bottom);

    // The context made over this store (kept for composition termination).
    void SetContext(ITfContext* context) { m_context = context; }
    // Ends the composition of the whole context.
    void TerminateComposition();

    // Test views.
    bool Composing() const { return m_composing; }
    // Leaves out the closing 0. m_text must therefore hold at least that 0, or the subtraction
    // would go below zero.
    unsigned Length() const { return m_text.Count() - 1; }
    const wchar_t* Text() const { return m_text.Ptr(); }
    int Caret() const { return m_caret; }

private:
    ~CTextStore();
    // TS_LF_READWRITE contains the TS_LF_READ bit, so this is true in a write lock as well. A test
    // for writing has to compare against the whole TS_LF_READWRITE mask, because a read lock
    // shares one of its bits.
    bool ReadLocked() const { return m_locked && (m_lockFlags & TS_LF_READ) == TS_LF_READ; }
    void Unlock();
    void MarkRequested(ULONG count, const TS_ATTRID* attrs);
    void Replace(LONG start, LONG end, const wchar_t* chars, unsigned count);
    LONG ClampPos(LONG pos) const;

    struct Attr {
        bool requested;
        GUID id;
        VARIANT value;
        VARIANT defaultValue;
    };

    LONG m_refs = 1;
    HWND m_window;
    ITfCategoryMgr* m_categoryMgr;
    ITfDisplayAttributeMgr* m_displayAttrMgr;
    // One sink at a time. Advising it again changes the mask without taking a second reference; a
    // different one is refused with CONNECT_E_ADVISELIMIT.
    ITextStoreACPSink* m_sink = nullptr;
    DWORD m_sinkMask = 0;
    ITextStoreACPServices* m_services = nullptr;
    bool m_locked = false;
    DWORD m_lockFlags = 0;
    bool m_pendingWrite = false;
    // Edits made under a lock do not call the sink at once. Two edits in one lock lead to one
    // OnLayoutChange after it has ended.
    bool m_layoutChanged = false;
    Attr m_attrs[3];
    ITfContext* m_context = nullptr;  // not owned
    // While set, SetSelection moves the caret but posts no record.
    bool m_composing = false;
    wchar_t m_compString[TSF_COMP_CHARS_MAX + 1] = {};
    unsigned m_compLength = 0;
    LONG m_compStart = 0;
    LONG m_compEnd = 0;
    bool m_attrsPresent = false;
    uint8_t m_posAttr[TSF_ATTR_POSITIONS] = {};
    TArray<wchar_t> m_text;  // ends with a 0 that its count includes
    LONG m_selStart = 0;
    LONG m_selEnd = 0;
    // Also tells which end of the selection is active: a selection 2..4 with TS_AE_START puts it
    // at 2. The control may place it between the ends.
    LONG m_caret = 0;
    // An interim selection reads back with TS_AE_NONE, whichever end it was set with.
    bool m_interim = false;
    RECT m_rect = {};
};

// Watches the edits of one context and hands each edit record to the
// handler.
class CTextEditSink final : public ITfTextEditSink {
public:
    using Handler = void (*)(void* user, ITfContext* context, TfEditCookie cookie,
                             ITfEditRecord* record);
    // user is a bare pointer that goes back to the handler, so it must stay valid as long as the
    // sink is advised.
    CTextEditSink(Handler handler, void* user);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // The edit cookie is good for the length of this call, so the handler must finish its reading
    // before it returns.
    HRESULT STDMETHODCALLTYPE OnEndEdit(ITfContext* context, TfEditCookie cookie,
                                        ITfEditRecord* record) override;

    HRESULT Advise(ITfContext* context);
    void Unadvise();

private:
    ~CTextEditSink();
    LONG m_refs = 1;
    ITfContext* m_pic = nullptr;
    // TF_INVALID_COOKIE stands for no advice in force. Unadvise needs both this and m_pic to undo
    // what Advise did.
    DWORD m_cookie = TF_INVALID_COOKIE;
    Handler m_handler;
    void* m_user;
};

// One UTF-16 string offered as CF_UNICODETEXT in global memory.
class CTextDataObject final : public IDataObject {
public:
    CTextDataObject(const wchar_t* text, unsigned count);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override;
    // Fills a block that the caller brings, where GetData returns a new one that the caller frees.
    // A block too small for the string with its 0 gives STG_E_MEDIUMFULL.
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override;
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override;
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override;
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink,
                                      DWORD* connection) override;
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD connection) override;
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** advise) override;

private:
    ~CTextDataObject();
    LONG m_refs = 1;
    HGLOBAL m_block = nullptr;  // the string with its 0, fixed memory
    unsigned m_bytes = 0;
};

// The UI element sink: turns the text services' candidate list and reading
// elements into records (kinds 4, 5, 6, 9, 10) unless windowed.
class CUIElementSink final : public ITfUIElementSink {
public:
    // Both pointers are kept with a reference; profiles may be null (the
    // language then cannot be read).
    CUIElementSink(ITfUIElementMgr* elementMgr, ITfInputProcessorProfiles* profiles);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // Setting show to FALSE tells the text service not to draw the element, because the program
    // draws it from the records.
    HRESULT STDMETHODCALLTYPE BeginUIElement(DWORD id, BOOL* show) override;
    HRESULT STDMETHODCALLTYPE UpdateUIElement(DWORD id) override;
    // Posts the closing record when no element is left open: two begins need two ends.
    HRESULT STDMETHODCALLTYPE EndUIElement(DWORD id) override;

    HRESULT Advise(ITfThreadMgr* threadMgr);
    void Unadvise();
    // The candidate commands, on the remembered element while one is open.
    void Abort();
    // The index is handed to the element unchanged.
    void Select(UINT index);

private:
    ~CUIElementSink();
    // Pages longer than ten candidates are cut anew through SetPageIndex: 25 candidates in pages
    // of 12 become {0, 10, 20}. A page of three is left alone and reported with a page size of 9.
    void UpdateCandidates(ITfCandidateListUIElement* element);
    void UpdateReading(ITfReadingInformationUIElement* element);

    LONG m_refs = 1;
    ITfThreadMgr* m_ptm = nullptr;  // the advising thread manager
    DWORD m_cookie = TF_INVALID_COOKIE;
    ITfUIElementMgr* m_elementMgr;
    ITfInputProcessorProfiles* m_profiles;
    // An id and not a pointer, so the element itself is reached through m_elementMgr.
    DWORD m_currentId = 0;
    // Decides between OSMSG_IME_CANDIDATE_OPEN for the first record of an element and
    // OSMSG_IME_CANDIDATE for the later ones.
    bool m_listPosted = false;
    unsigned m_openCount = 0;
    uint32_t m_listStyle = 0;
    bool m_readingShown = false;
};

// ---- Test seams.
// The framework side's flags that the store and sinks read, as a test sets
// them (copied; null clears them all).
struct CtfTestHooks {
    // The tests fill this struct by position, as in {true, false, false, 1}. A change of order
    // would compile and swap the flags silently.
    bool editFocused;
    bool shuttingDown;
    bool windowed;
    uint32_t labelFlag;
};
void CtfSetTestHooks(const CtfTestHooks* hooks);
