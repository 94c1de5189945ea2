// The text store of the Text Services Framework side: a copy of the focused
// edit text with its selection, caret and screen rectangle, answering the
// framework's ITextStoreACP calls, following compositions as their owner and
// posting the composition (kind 12) after every edit and a selection set by
// a text service (kind 11). Also the text edit sink and the data object of
// GetFormattedText.
//
// Threads: the framework calls everything here on the thread that owns the
// game window; the lock state is the only protocol.
#include <windows.h>
#include <msctf.h>
#include <olectl.h>
#include <textstor.h>

#include <algorithm>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/os/win32/ime/ostsf_int.h"
#include "base/rtl/mem.h"

namespace {

// The extent of a range in characters of the store; false when the range
// does not tell it.
bool Extent(ITfRange* range, LONG* start, LONG* length) {
    // QueryInterface can report success and still leave the pointer empty, so both are tested
    // before use. The start and length come back in the store's own character positions, which
    // lets callers compare them with m_compEnd or index m_text directly.
    ComPtr<ITfRangeACP> acp;
    if (!range || FAILED(range->QueryInterface(IID_ITfRangeACP, (void**)&acp)) || !acp)
        return false;
    return SUCCEEDED(acp->GetExtent(start, length));
}

// Turns the value of the display attribute property into the small attribute code kept per
// character. The VT_I4 value is a GUID atom: the category manager turns it into a GUID, the
// display attribute manager finds the info object for that GUID, and its bAttr is the result. When
// a step fails, the caller gets back the attribute it passed as previous, so a range without a
// readable value continues the one before it.
uint8_t AttrOf(ITfCategoryMgr* categoryMgr, ITfDisplayAttributeMgr* displayAttrMgr,
               const VARIANT& value, uint8_t previous) {
    if (value.vt != VT_I4 || !categoryMgr || !displayAttrMgr)
        return previous;
    GUID guid;
    if (FAILED(categoryMgr->GetGUID((TfGuidAtom)value.lVal, &guid)))
        return previous;
    ComPtr<ITfDisplayAttributeInfo> info;
    if (FAILED(displayAttrMgr->GetDisplayAttributeInfo(guid, &info, nullptr)) || !info)
        return previous;
    TF_DISPLAYATTRIBUTE attribute;
    if (FAILED(info->GetAttributeInfo(&attribute)))
        return previous;
    // Codes 0 to 5 pass through unchanged and the rest collapse into IME_ATTR_OTHER. A bAttr of 2
    // gives 2, while -1 or 6 gives IME_ATTR_OTHER. The cast to int comes first so that a negative
    // value is caught by the range test and not wrapped by the narrowing to uint8_t.
    const int bAttr = (int)attribute.bAttr;
    return (bAttr >= 0 && bAttr <= 5) ? (uint8_t)bAttr : (uint8_t)IME_ATTR_OTHER;
}

}  // namespace

// ---------------------------------------------------------------- text store

CTextStore::CTextStore(HWND window, ITfCategoryMgr* categoryMgr,
                       ITfDisplayAttributeMgr* displayAttrMgr)
    : m_window(window), m_categoryMgr(categoryMgr), m_displayAttrMgr(displayAttrMgr) {
    if (m_categoryMgr)
        m_categoryMgr->AddRef();
    if (m_displayAttrMgr)
        m_displayAttrMgr->AddRef();
    // The text buffer holds a closing 0 from the start, so an empty text is one element and not
    // none. Replace and SetEditText keep that 0 at the end.
    m_text.SetCount(1, 1);
    m_text.Ptr()[0] = 0;
    TfGuidAtom noBias = 0;
    // The atom of GUID_NULL stands for no mode bias. Without a category manager, or when
    // registering fails, the atom is 0.
    if (!m_categoryMgr || FAILED(m_categoryMgr->RegisterGUID(GUID_NULL, &noBias)))
        noBias = 0;
    const GUID ids[3] = {VH_GUID_PROP_MODEBIAS, VH_TSATTRID_Text_Orientation,
                         VH_TSATTRID_Text_VerticalWriting};
    // The order of ids fixes the type of the defaults: entry 0 is a VT_I4 holding the atom, entry
    // 1 a VT_I4 of 0 and entry 2 a VT_BOOL that is false. None of them owns memory, which is why
    // these variants can be copied by plain assignment and need no VariantClear.
    for (unsigned i = 0; i < 3; ++i) {
        Attr& a = m_attrs[i];
        a.requested = false;
        a.id = ids[i];
        VariantInit(&a.defaultValue);
        if (i == 2) {
            a.defaultValue.vt = VT_BOOL;
            a.defaultValue.boolVal = VARIANT_FALSE;
        } else {
            a.defaultValue.vt = VT_I4;
            a.defaultValue.lVal = i == 0 ? (LONG)noBias : 0;
        }
        a.value = a.defaultValue;
    }
}

// Gives back the references taken in the constructor and in AdviseSink. UnadviseSink sets its two
// pointers to null after releasing them, so they are not released twice here.
CTextStore::~CTextStore() {
    if (m_sink)
        m_sink->Release();
    if (m_services)
        m_services->Release();
    if (m_categoryMgr)
        m_categoryMgr->Release();
    if (m_displayAttrMgr)
        m_displayAttrMgr->Release();
}

// The object carries two interfaces with separate bases, and each cast yields the pointer that
// belongs to the requested one. IUnknown is answered with the same pointer as ITextStoreACP each
// time, because COM compares objects by their IUnknown pointer.
HRESULT CTextStore::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_INVALIDARG;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITextStoreACP))
        *object = static_cast<ITextStoreACP*>(this);
    else if (IsEqualIID(riid, IID_ITfContextOwnerCompositionSink))
        *object = static_cast<ITfContextOwnerCompositionSink*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

// A plain increment is enough as long as all calls stay on the window's thread; the count is not
// protected against other threads.
ULONG CTextStore::AddRef() {
    return (ULONG)++m_refs;
}

ULONG CTextStore::Release() {
    // The new count is kept in a local because m_refs is gone once the object has deleted itself.
    const LONG refs = --m_refs;
    if (!refs)
        delete this;
    return (ULONG)refs;
}

// Connects the one sink the store can have. Advising the same object again changes just the mask,
// and a different object is refused with CONNECT_E_ADVISELIMIT until UnadviseSink has run.
HRESULT CTextStore::AdviseSink(REFIID riid, IUnknown* sink, DWORD mask) {
    if (!sink)
        return E_INVALIDARG;
    if (m_sink) {
        // Two interface pointers to one object may differ, so the comparison goes through
        // IUnknown, whose pointer is the identity of a COM object.
        ComPtr<IUnknown> mine;
        ComPtr<IUnknown> theirs;
        m_sink->QueryInterface(IID_IUnknown, (void**)&mine);
        sink->QueryInterface(IID_IUnknown, (void**)&theirs);
        if (mine.Get() && mine.Get() == theirs.Get()) {
            m_sinkMask = mask;
            return S_OK;
        }
        return CONNECT_E_ADVISELIMIT;
    }
    if (!IsEqualIID(riid, IID_ITextStoreACPSink))
        return E_INVALIDARG;
    if (FAILED(sink->QueryInterface(IID_ITextStoreACPSink, (void**)&m_sink)) || !m_sink)
        return E_UNEXPECTED;
    m_sinkMask = mask;
    // The services interface is optional: a sink without it is still accepted, and m_services
    // stays null.
    if (FAILED(sink->QueryInterface(IID_ITextStoreACPServices, (void**)&m_services)))
        m_services = nullptr;
    return S_OK;
}

HRESULT CTextStore::UnadviseSink(IUnknown* sink) {
    if (!m_sink || !sink)
        return CONNECT_E_NOCONNECTION;
    // The same identity test as in AdviseSink; a sink that is not the connected one must not cut
    // the connection.
    ComPtr<IUnknown> mine;
    ComPtr<IUnknown> theirs;
    m_sink->QueryInterface(IID_IUnknown, (void**)&mine);
    sink->QueryInterface(IID_IUnknown, (void**)&theirs);
    if (!mine.Get() || mine.Get() != theirs.Get())
        return CONNECT_E_NOCONNECTION;
    m_sink->Release();
    m_sink = nullptr;
    if (m_services)
        m_services->Release();
    m_services = nullptr;
    m_sinkMask = 0;
    return S_OK;
}

// Grants the lock by calling OnLockGranted on the sink, which does its work in the store before
// this returns. The return value tells whether the request was handled, and session carries the
// result of the work or the reason the lock was not given. A request made while the lock is held
// is either refused or, for a read lock to be raised to write, put off until Unlock.
HRESULT CTextStore::RequestLock(DWORD lockFlags, HRESULT* session) {
    if (!m_sink)
        return E_UNEXPECTED;
    if (!session)
        return E_INVALIDARG;
    if (!m_locked) {
        m_locked = true;
        // The flags are stored as they came, the sync bit included, so later tests have to mask
        // them with TS_LF_READWRITE.
        m_lockFlags = lockFlags;
        // Keep the store alive while the sink works in it.
        AddRef();
        *session = m_sink->OnLockGranted(lockFlags);
        Unlock();
        Release();
        return S_OK;
    }
    // A synchronous request cannot be put off, and the lock is taken, so the session fails
    // although the call itself succeeds.
    if (lockFlags & TS_LF_SYNC) {
        *session = TS_E_SYNCHRONOUS;
        return S_OK;
    }
    // The one request that can wait is read and write asked for under a read lock. TS_LF_READ is 2
    // and TS_LF_READWRITE is 6: a held value of 3, read plus sync, masks to 2 and qualifies, while
    // a held 6 does not and ends in E_FAIL.
    if ((lockFlags & TS_LF_READWRITE) == TS_LF_READWRITE &&
        (m_lockFlags & TS_LF_READWRITE) == TS_LF_READ) {
        m_pendingWrite = true;
        *session = TS_S_ASYNC;
        return S_OK;
    }
    return E_FAIL;
}

// Ends the lock and then does what had to wait for it: first the postponed write session, then the
// layout notice. The edit control's setters end here too, so they run the same deferred work.
void CTextStore::Unlock() {
    m_locked = false;
    m_lockFlags = 0;
    if (m_pendingWrite) {
        // Cleared before the request, because RequestLock ends in Unlock again; with the flag
        // still set the two would call each other without end.
        m_pendingWrite = false;
        HRESULT session;
        RequestLock(TS_LF_READWRITE, &session);
    }
    // The sink is told with the lock free, so it can ask for a new one from inside the callback.
    // If the postponed write session above ran, its own Unlock has already sent the notice and
    // cleared the flag, and nothing is sent twice.
    if (m_layoutChanged) {
        m_layoutChanged = false;
        if (m_sink)
            m_sink->OnLayoutChange(TS_LC_CHANGE, 0);
    }
}

HRESULT CTextStore::GetStatus(TS_STATUS* status) {
    if (!status)
        return E_INVALIDARG;
    // No dynamic flag means that the document is neither read only nor loading.
    status->dwDynamicFlags = 0;
    status->dwStaticFlags = TS_SS_REGIONS;
    return S_OK;
}

// Accepts a valid range just as it is, whatever the length of the text to be inserted, since the
// store sets no limit of its own here.
HRESULT CTextStore::QueryInsert(LONG start, LONG end, ULONG, LONG* resultStart, LONG* resultEnd) {
    if (start < 0 || end < start || end > (LONG)Length())
        return E_INVALIDARG;
    if (!resultStart || !resultEnd)
        return E_INVALIDARG;
    *resultStart = start;
    *resultEnd = end;
    return S_OK;
}

// Reports the single selection. The active end is worked out from the caret: selection 2 to 5 with
// the caret at 2 gives TS_AE_START, with the caret at 5 TS_AE_END. For an empty selection with the
// caret on it the answer is TS_AE_START, and an interim character has no active end.
HRESULT CTextStore::GetSelection(ULONG index, ULONG count, TS_SELECTION_ACP* selection,
                                 ULONG* fetched) {
    if (!fetched)
        return E_INVALIDARG;
    *fetched = 0;
    if (!ReadLocked())
        return TS_E_NOLOCK;
    // Asking for no selections is valid and succeeds with fetched at 0, even without an output
    // array.
    if (!count)
        return S_OK;
    if (index != (ULONG)TS_DEFAULT_SELECTION && index > 1)
        return E_INVALIDARG;
    if (!selection)
        return E_INVALIDARG;
    selection->acpStart = m_selStart;
    selection->acpEnd = m_selEnd;
    selection->style.ase = m_interim ? TS_AE_NONE : (m_caret == m_selStart ? TS_AE_START : TS_AE_END);
    selection->style.fInterimChar = m_interim;
    *fetched = 1;
    return S_OK;
}

// Brings a position into 0 to the text length, both included, as the place after the last
// character is a valid one. With a length of 5, -3 becomes 0 and 9 becomes 5.
LONG CTextStore::ClampPos(LONG pos) const {
    const LONG length = (LONG)Length();
    return pos < 0 ? 0 : (pos > length ? length : pos);
}

// Takes the selection from a text service. Positions outside the text are clamped and not refused,
// and a count of 0 leaves the selection alone.
HRESULT CTextStore::SetSelection(ULONG count, const TS_SELECTION_ACP* selection) {
    if (!m_locked)
        return TS_E_NOLOCK;
    if (count > 1)
        return E_INVALIDARG;
    if (!count)
        return S_OK;
    if (!selection)
        return E_INVALIDARG;
    m_selStart = ClampPos(selection->acpStart);
    m_selEnd = ClampPos(selection->acpEnd);
    m_interim = selection->style.fInterimChar != FALSE;
    // The inverse of GetSelection: the caret goes to the start when TS_AE_START is given without
    // an interim character, and to the end otherwise. Selection 2 to 5 with TS_AE_START puts it at
    // 2.
    m_caret = (m_interim || selection->style.ase != TS_AE_START) ? m_selEnd : m_selStart;
    // During a composition no selection record is posted; OnEndEdit sends the selection and caret
    // along with the composition instead.
    if (!m_composing && CtfEditFocused() && !CtfShuttingDown()) {
        OsMsg record = {};
        record.kind = OSMSG_IME_11;
        record.x = m_caret;
        record.value = (uint32_t)m_selStart;
        record.flag = (uint32_t)m_selEnd;
        ImePostRecord(record);
    }
    return S_OK;
}

// Copies text from start, at most plainChars characters, and sets next to the position where the
// following call should go on. With 5 characters in the store, start 2, end -1 and room for 2, it
// returns 2 characters and next 4.
HRESULT CTextStore::GetText(LONG start, LONG end, WCHAR* plain, ULONG plainChars, ULONG* plainRet,
                            TS_RUNINFO* runs, ULONG runCount, ULONG* runRet, LONG* next) {
    if (!plainRet || !runRet || !next)
        return E_INVALIDARG;
    *plainRet = 0;
    *runRet = 0;
    if (!ReadLocked())
        return TS_E_NOLOCK;
    const LONG length = (LONG)Length();
    if (start < 0 || start > length)
        return TS_E_INVALIDPOS;
    // The end is checked as the start is: -1 reads to the end of the text,
    // an end past the text stops at it, and an end before the start is no
    // range at all.
    if (end == -1 || end > length)
        end = length;
    if (end < start)
        return TS_E_INVALIDPOS;
    *next = start;
    // Reading at the very end is no error: it yields no characters, no run, and next equal to
    // start.
    if (start == length)
        return S_OK;
    ULONG chars = (ULONG)(end - start);
    if (plain) {
        chars = std::min(chars, plainChars);
        MemCopy(plain, m_text.Ptr() + start, chars * sizeof(WCHAR));
    } else {
        chars = std::min(chars, plainChars);
    }
    *plainRet = chars;
    // The store holds plain characters without hidden or embedded parts, so one run describes the
    // whole piece.
    if (runs && runCount && chars) {
        runs[0].uCount = chars;
        runs[0].type = TS_RT_PLAIN;
        *runRet = 1;
    }
    *next = start + (LONG)chars;
    return S_OK;
}

// Replaces the characters from start up to end with count new ones and keeps the closing 0. For
// "abcde", 6 elements with the 0, replacing 1 to 3 by three characters gives a tail of 3 and a new
// total of 7, and the tail moves from 3 to 4. The caller must pass ordered positions inside the
// text, since nothing is checked here.
void CTextStore::Replace(LONG start, LONG end, const wchar_t* chars, unsigned count) {
    const unsigned total = m_text.Count();
    const unsigned tail = total - (unsigned)end;  // the rest, its 0 included
    const unsigned newTotal = total - (unsigned)(end - start) + count;
    // The order matters: a growing buffer needs its room before the tail moves up, and a shrinking
    // one must move the tail down before the end is cut off, or the last characters would be lost.
    if (newTotal > total) {
        m_text.SetCount(newTotal, newTotal);
        m_text.Move((unsigned)start + count, (unsigned)end, tail);
    } else {
        m_text.Move((unsigned)start + count, (unsigned)end, tail);
        m_text.Truncate(newTotal);
    }
    if (count)
        MemCopy(m_text.Ptr() + start, chars, count * sizeof(wchar_t));
}

// Works by making the range the selection and inserting over it, so afterwards the selection
// covers the new text. The ends may come in either order: 4 and 2 are treated as 2 and 4.
HRESULT CTextStore::SetText(DWORD, LONG start, LONG end, const WCHAR* text, ULONG count,
                            TS_TEXTCHANGE* change) {
    LONG a = ClampPos(start);
    LONG b = ClampPos(end);
    if (b < a)
        std::swap(a, b);
    m_selStart = a;
    m_selEnd = b;
    m_interim = false;
    // An empty replacement deletes the range; it comes without text.
    static const WCHAR s_empty[1] = {0};
    if (!text && !count)
        text = s_empty;
    return InsertTextAtSelection(TS_IAS_NOQUERY, text, count, nullptr, nullptr, change);
}

HRESULT CTextStore::GetFormattedText(LONG start, LONG end, IDataObject** object) {
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    if (!ReadLocked())
        return TS_E_NOLOCK;
    // The range follows the same rules as in GetText. The data object copies the characters, so
    // later edits of the store do not change what it holds.
    const LONG length = (LONG)Length();
    if (start < 0 || start > length)
        return TS_E_INVALIDPOS;
    if (end == -1 || end > length)
        end = length;
    if (end < start)
        return TS_E_INVALIDPOS;
    *object = new CTextDataObject(m_text.Ptr() + start, (unsigned)(end - start));
    return S_OK;
}

HRESULT CTextStore::GetEmbedded(LONG, REFGUID, REFIID, IUnknown**) {
    return E_NOTIMPL;
}

HRESULT CTextStore::QueryInsertEmbedded(const GUID*, const FORMATETC*, BOOL* insertable) {
    if (!insertable)
        return E_INVALIDARG;
    *insertable = FALSE;
    return S_OK;
}

HRESULT CTextStore::InsertEmbedded(DWORD, LONG, LONG, IDataObject*, TS_TEXTCHANGE*) {
    return E_NOTIMPL;
}

// Replaces the selection with the text and leaves the new text selected. Inserting 3 characters
// over the selection 2 to 4 reports start 2, old end 4 and new end 5. With TS_IAS_QUERYONLY it
// tells just the current selection and changes nothing; TS_IAS_NOQUERY leaves start and end
// unwritten and cannot be combined with it.
HRESULT CTextStore::InsertTextAtSelection(DWORD flags, const WCHAR* text, ULONG count, LONG* start,
                                          LONG* end, TS_TEXTCHANGE* change) {
    if (((flags & TS_IAS_NOQUERY) && !text) ||
        ((flags & TS_IAS_NOQUERY) && (flags & TS_IAS_QUERYONLY)))
        return E_INVALIDARG;
    if (!m_locked)
        return TS_E_NOLOCK;
    if (flags & TS_IAS_QUERYONLY) {
        if (start)
            *start = m_selStart;
        if (end)
            *end = m_selEnd;
        return S_OK;
    }
    if (count && !text)
        return E_INVALIDARG;
    // The old end is saved for the change record before the selection is moved onto the new text.
    const LONG oldEnd = m_selEnd;
    Replace(m_selStart, m_selEnd, text, (unsigned)count);
    m_selEnd = m_selStart + (LONG)count;
    // A shorter text may have left the caret behind its end; otherwise the caret stays where it
    // was.
    if (m_caret > (LONG)Length())
        m_caret = (LONG)Length();
    if (change) {
        change->acpStart = m_selStart;
        change->acpOldEnd = oldEnd;
        change->acpNewEnd = m_selEnd;
    }
    if (!(flags & TS_IAS_NOQUERY)) {
        if (start)
            *start = m_selStart;
        if (end)
            *end = m_selEnd;
    }
    // The notice waits for Unlock, as the lock is still held here.
    m_layoutChanged = true;
    return S_OK;
}

HRESULT CTextStore::InsertEmbeddedAtSelection(DWORD, IDataObject*, LONG*, LONG*, TS_TEXTCHANGE*) {
    return E_NOTIMPL;
}

// Marks the known attributes among those asked for, to be collected by RetrieveRequestedAttrs.
// Unknown ids are passed over in silence, and a null list marks nothing.
void CTextStore::MarkRequested(ULONG count, const TS_ATTRID* attrs) {
    for (ULONG i = 0; attrs && i < count; ++i) {
        for (Attr& a : m_attrs) {
            if (IsEqualGUID(attrs[i], a.id)) {
                a.requested = true;
                a.value = a.defaultValue;
            }
        }
    }
}

HRESULT CTextStore::RequestSupportedAttrs(DWORD, ULONG count, const TS_ATTRID* attrs) {
    MarkRequested(count, attrs);
    return S_OK;
}

HRESULT CTextStore::RequestAttrsAtPosition(LONG pos, ULONG count, const TS_ATTRID* attrs, DWORD) {
    if (pos < 0 || pos > (LONG)Length())
        return TS_E_INVALIDPOS;
    MarkRequested(count, attrs);
    return S_OK;
}

HRESULT CTextStore::RequestAttrsTransitioningAtPosition(LONG, ULONG, const TS_ATTRID*, DWORD) {
    return E_NOTIMPL;
}

HRESULT CTextStore::FindNextAttrTransition(LONG, LONG, ULONG, const TS_ATTRID*, DWORD, LONG*, BOOL*,
                                           LONG*) {
    return E_NOTIMPL;
}

// Hands out the attributes marked before, at most count of them, and clears all the marks, so a
// request is answered once. The values are the defaults set in the constructor.
HRESULT CTextStore::RetrieveRequestedAttrs(ULONG count, TS_ATTRVAL* values, ULONG* fetched) {
    if (!fetched || (count && !values))
        return E_INVALIDARG;
    ULONG n = 0;
    for (Attr& a : m_attrs) {
        if (a.requested && n < count) {
            values[n].idAttr = a.id;
            values[n].dwOverlapId = 0;
            VariantInit(&values[n].varValue);
            values[n].varValue = a.defaultValue;
            ++n;
        }
        a.requested = false;
    }
    *fetched = n;
    return S_OK;
}

HRESULT CTextStore::GetEndACP(LONG* end) {
    if (!end)
        return E_INVALIDARG;
    if (!m_locked)
        return TS_E_NOLOCK;
    *end = (LONG)Length();
    return S_OK;
}

// The store has a single view, whose cookie is 0; the methods that take a view refuse other
// values.
HRESULT CTextStore::GetActiveView(TsViewCookie* view) {
    if (!view)
        return E_INVALIDARG;
    *view = 0;
    return S_OK;
}

HRESULT CTextStore::GetACPFromPoint(TsViewCookie, const POINT*, DWORD, LONG*) {
    return E_NOTIMPL;
}

// Answers with the whole rectangle from SetTextRect, whatever range is asked for, turned into
// screen coordinates. With the client area's origin at 300, 200 on the screen, a rectangle of 10,
// 20, 110, 40 becomes 310, 220, 410, 240. Clipped is set as soon as one edge lies outside the
// client area.
HRESULT CTextStore::GetTextExt(TsViewCookie view, LONG, LONG, RECT* rect, BOOL* clipped) {
    if (view != 0 || !rect || !clipped)
        return E_INVALIDARG;
    if (!m_window)
        return TS_E_NOLAYOUT;
    if (!ReadLocked())
        return TS_E_NOLOCK;
    POINT corners[2] = {{m_rect.left, m_rect.top}, {m_rect.right, m_rect.bottom}};
    RECT client;
    if (!GetClientRect(m_window, &client))
        return TS_E_NOLAYOUT;
    *clipped = !(m_rect.left >= client.left && m_rect.top >= client.top &&
                 m_rect.right <= client.right && m_rect.bottom <= client.bottom);
    ClientToScreen(m_window, &corners[0]);
    ClientToScreen(m_window, &corners[1]);
    rect->left = corners[0].x;
    rect->top = corners[0].y;
    rect->right = corners[1].x;
    rect->bottom = corners[1].y;
    return S_OK;
}

HRESULT CTextStore::GetScreenExt(TsViewCookie view, RECT* rect) {
    if (view != 0 || !rect)
        return E_INVALIDARG;
    if (!m_window)
        return TS_E_NOLAYOUT;
    RECT client;
    if (!GetClientRect(m_window, &client))
        return TS_E_NOLAYOUT;
    // The extent of the view is the full client area of the window, not just the edit rectangle,
    // and it can be had without a lock.
    POINT corners[2] = {{client.left, client.top}, {client.right, client.bottom}};
    ClientToScreen(m_window, &corners[0]);
    ClientToScreen(m_window, &corners[1]);
    rect->left = corners[0].x;
    rect->top = corners[0].y;
    rect->right = corners[1].x;
    rect->bottom = corners[1].y;
    return S_OK;
}

HRESULT CTextStore::GetWnd(TsViewCookie view, HWND* window) {
    if (view != 0 || !window)
        return E_INVALIDARG;
    *window = m_window;
    return S_OK;
}

// ---------------------------------------------------------------- compositions

HRESULT CTextStore::OnStartComposition(ITfCompositionView*, BOOL* ok) {
    // A start during a running composition leaves its state alone. Otherwise the attributes of the
    // previous composition are dropped, so that they do not colour the new one. The composition is
    // accepted in both cases.
    if (!m_composing) {
        m_composing = true;
        m_attrsPresent = false;
        m_interim = false;
    }
    if (ok)
        *ok = TRUE;
    return S_OK;
}

// Copies the text under the new range into m_compString and notes where it lies, for OnEndEdit to
// build the attribute runs from. Missing or unreadable ranges leave the known composition as it
// is, and the answer is S_OK in any case.
HRESULT CTextStore::OnUpdateComposition(ITfCompositionView* composition, ITfRange* rangeNew) {
    if (!composition || !rangeNew)
        return S_OK;
    ComPtr<ITfRange> compRange;
    if (FAILED(composition->GetRange(&compRange)) || !compRange)
        return S_OK;
    LONG compStart, compLength, newStart, newLength;
    if (!Extent(compRange.Get(), &compStart, &compLength) ||
        !Extent(rangeNew, &newStart, &newLength))
        return S_OK;
    // A later start together with a shorter length means that the front of the composition has
    // been finished. The caret must not stay behind in that part: going from start 3, length 5 to
    // start 5, length 3 moves a caret at 3 to 5, while one at 7 stays.
    if (compStart < newStart && newLength < compLength)
        m_caret = std::max(m_caret, newStart);
    // The new range is a range of this store's own text.
    newStart = ClampPos(newStart);
    LONG end = ClampPos(newStart + std::max<LONG>(newLength, 0));
    unsigned length = (unsigned)(end - newStart);
    // The cap keeps m_compString within its size, and OnEndEdit relies on it for the size of its
    // run array.
    if (length > TSF_COMP_CHARS_MAX)
        length = TSF_COMP_CHARS_MAX;
    const wchar_t* chars = m_text.Ptr() + newStart;
    if (length == m_compLength && !MemCmp(chars, m_compString, length * sizeof(wchar_t)))
        return S_OK;
    MemCopy(m_compString, chars, length * sizeof(wchar_t));
    m_compString[length] = 0;
    m_compLength = length;
    m_compStart = newStart;
    m_compEnd = newStart + (LONG)length;
    return S_OK;
}

HRESULT CTextStore::OnEndComposition(ITfCompositionView* composition) {
    // Without a range from the composition, the last known end with length 0 is used, and the
    // composition closes at that place.
    LONG start = m_compEnd;
    LONG length = 0;
    ComPtr<ITfRange> range;
    if (composition && SUCCEEDED(composition->GetRange(&range)) && range)
        Extent(range.Get(), &start, &length);
    // If text remains, the caret goes to the end of the selection; if the composition ended empty,
    // it stays where it is.
    if (length > 0)
        m_caret = m_selEnd;
    m_composing = false;
    // The composition collapses to an empty range behind its text: start 4 and length 3 leave both
    // ends at 7.
    m_compStart = m_compEnd = ClampPos(start + std::max<LONG>(length, 0));
    m_compLength = 0;
    m_compString[0] = 0;
    m_attrsPresent = false;
    m_interim = false;
    return S_OK;
}

// Ends the running compositions at the owner's wish. The state is cleared first, so a selection
// set while the services finish is already treated as one outside a composition. The null view
// asks for all compositions of the context.
void CTextStore::TerminateComposition() {
    m_composing = false;
    if (!m_context)
        return;
    ComPtr<ITfContextOwnerCompositionServices> services;
    if (SUCCEEDED(m_context->QueryInterface(IID_ITfContextOwnerCompositionServices,
                                            (void**)&services)) &&
        services)
        services->TerminateComposition(nullptr);
}

// Runs after an edit session. It first reads the changed display attributes into m_posAttr, which
// is indexed by position in the store and not by offset in the composition, then joins them into
// runs and posts the whole state. The cookie is good for reading just during this callback, so the
// property values must be fetched here.
void CTextStore::OnEndEdit(ITfContext* context, TfEditCookie cookie, ITfEditRecord* record) {
    if (context && record) {
        const GUID* props[1] = {&GUID_PROP_ATTRIBUTE};
        ComPtr<IEnumTfRanges> changed;
        ComPtr<ITfProperty> property;
        if (FAILED(record->GetTextAndPropertyUpdates(0, props, 1, &changed)) || !changed ||
            FAILED(context->GetProperty(GUID_PROP_ATTRIBUTE, &property)) || !property)
            return;
        // Carried across the ranges, so a range whose value cannot be resolved takes the attribute
        // of the one read before it. Until one has been resolved, that is IME_ATTR_OTHER.
        uint8_t previous = IME_ATTR_OTHER;
        for (;;) {
            ComPtr<ITfRange> update;
            ULONG got = 0;
            if (changed->Next(1, &update, &got) != S_OK || !got)
                break;
            ComPtr<IEnumTfRanges> values;
            if (FAILED(property->EnumRanges(cookie, &values, update.Get())) || !values)
                return;
            for (;;) {
                ComPtr<ITfRange> range;
                ULONG n = 0;
                if (values->Next(1, &range, &n) != S_OK || !n)
                    break;
                VARIANT value;
                VariantInit(&value);
                uint8_t attr = previous;
                if (SUCCEEDED(property->GetValue(cookie, range.Get(), &value)))
                    attr = AttrOf(m_categoryMgr, m_displayAttrMgr, value, previous);
                VariantClear(&value);
                previous = attr;
                LONG start, length;
                // Empty ranges and those reaching past the end of the composition are passed over,
                // as their positions do not belong to it.
                if (!Extent(range.Get(), &start, &length) || length <= 0 || start < 0 ||
                    start + length > m_compEnd)
                    continue;
                // Positions from TSF_ATTR_POSITIONS on have no slot; the loop that builds the runs
                // stops at the same limit.
                for (LONG p = start; p < start + length && p < (LONG)TSF_ATTR_POSITIONS; ++p)
                    m_posAttr[p] = attr;
                m_attrsPresent = true;
            }
        }
    }
    // The attributes have been taken in by now, but during shutdown nothing more is posted.
    if (CtfShuttingDown())
        return;
    // At worst each character has a run of its own, and the composition is capped at
    // TSF_COMP_CHARS_MAX, so the array cannot overflow.
    ImeAttrRun runs[TSF_COMP_CHARS_MAX];
    unsigned runCount = 0;
    if (m_attrsPresent) {
        const LONG end = std::min<LONG>(m_compStart + (LONG)m_compLength, TSF_ATTR_POSITIONS);
        for (LONG p = m_compStart; p < end; ++p) {
            // Extends the last run while the attribute stays the same and opens a new one when it
            // changes. The ends are exclusive: attributes 1, 1, 2 at positions 4, 5, 6 give the
            // runs 4 to 6 with 1 and 6 to 7 with 2.
            if (runCount && runs[runCount - 1].end == (uint32_t)p &&
                runs[runCount - 1].attr == m_posAttr[p]) {
                runs[runCount - 1].end = (uint32_t)p + 1;
            } else {
                runs[runCount++] = {(uint32_t)p, (uint32_t)p + 1, m_posAttr[p]};
            }
        }
    }
    ImePostPayload(WM_APP + 5,
                   ImeBuildComposition((uint32_t)m_selStart, (uint32_t)m_selEnd, (uint32_t)m_caret,
                                       m_composing, m_interim, m_text.Ptr(), m_text.Count(), runs,
                                       runCount));
}

// ---------------------------------------------------------------- the edit control's side

void CTextStore::SetEditText(const wchar_t* text, unsigned count) {
    // While a service holds the lock the new text is dropped, not queued; changing it underneath
    // would break the positions the service is working with.
    if (m_locked)
        return;
    m_locked = true;
    m_lockFlags = TS_LF_READWRITE;
    unsigned chars = count;
    // The count may include a closing 0, which is not part of the text: "ab" with its 0 has count
    // 3, gives 2 characters and a buffer of 3. One such 0 is taken off at most.
    if (chars && !text[chars - 1])
        --chars;
    m_text.SetCount(chars + 1, chars + 1);
    if (chars)
        MemCopy(m_text.Ptr(), text, chars * sizeof(wchar_t));
    m_text.Ptr()[chars] = 0;
    // The selection stays inside the new text.
    m_selStart = ClampPos(m_selStart);
    m_selEnd = ClampPos(m_selEnd);
    m_caret = ClampPos(m_caret);
    Unlock();
}

void CTextStore::SetControlSelection(int caret, int selectionStart, int selectionEnd) {
    if (m_locked)
        return;
    m_locked = true;
    m_lockFlags = TS_LF_READWRITE;
    m_caret = caret;
    // The control may report a selection made backwards, while the store wants its start first.
    // Start 5 and end 2 with the caret at 2 become 2 to 5, and GetSelection then reports
    // TS_AE_START.
    m_selStart = std::min(selectionStart, selectionEnd);
    m_selEnd = std::max(selectionStart, selectionEnd);
    Unlock();
}

void CTextStore::SetTextRect(int left, int top, int right, int bottom) {
    if (m_locked)
        return;
    m_locked = true;
    m_lockFlags = TS_LF_READWRITE;
    // The rectangle is in client coordinates of the window; GetTextExt converts it to screen
    // coordinates when asked, so a moved window needs no update here.
    m_rect = {left, top, right, bottom};
    Unlock();
}

// ---------------------------------------------------------------- text edit sink

CTextEditSink::CTextEditSink(Handler handler, void* user) : m_handler(handler), m_user(user) {}

CTextEditSink::~CTextEditSink() {
    // Unadvise must have run before the last reference goes, or the context would stay referenced
    // and the connection open.
    ASSERT(m_pic == NULL);
}

HRESULT CTextEditSink::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_INVALIDARG;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITfTextEditSink)) {
        *object = static_cast<ITfTextEditSink*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CTextEditSink::AddRef() {
    return (ULONG)++m_refs;
}

ULONG CTextEditSink::Release() {
    const LONG refs = --m_refs;
    if (!refs)
        delete this;
    return (ULONG)refs;
}

HRESULT CTextEditSink::OnEndEdit(ITfContext* context, TfEditCookie cookie, ITfEditRecord* record) {
    if (m_handler)
        m_handler(m_user, context, cookie, record);
    return S_OK;
}

// Connects to one context at a time, which must not be null. The context is kept and referenced
// after the connection has succeeded, so a failure leaves the object unconnected and ready for
// another try.
HRESULT CTextEditSink::Advise(ITfContext* context) {
    ASSERT(!m_pic);
    ComPtr<ITfSource> source;
    HRESULT hr = context->QueryInterface(IID_ITfSource, (void**)&source);
    if (FAILED(hr) || !source)
        return FAILED(hr) ? hr : E_NOINTERFACE;
    hr = source->AdviseSink(IID_ITfTextEditSink, static_cast<ITfTextEditSink*>(this), &m_cookie);
    if (FAILED(hr))
        return hr;
    m_pic = context;
    m_pic->AddRef();
    return S_OK;
}

// May be called again without harm, as a cleared m_pic makes it return at once. The caller must
// hold its own reference: the source gives up its reference to this object in UnadviseSink, and
// the members are still used after that.
void CTextEditSink::Unadvise() {
    if (!m_pic)
        return;
    ComPtr<ITfSource> source;
    if (SUCCEEDED(m_pic->QueryInterface(IID_ITfSource, (void**)&source)) && source)
        source->UnadviseSink(m_cookie);
    m_cookie = TF_INVALID_COOKIE;
    m_pic->Release();
    m_pic = nullptr;
}

// ---------------------------------------------------------------- data object

CTextDataObject::CTextDataObject(const wchar_t* text, unsigned count) {
    // An empty text gets no block; GetData and GetDataHere handle that case by the byte count of
    // 0.
    if (!count)
        return;
    // The size covers the closing 0: 3 characters take 4 elements, or 8 bytes.
    m_bytes = (count + 1) * sizeof(wchar_t);
    m_block = GlobalAlloc(GMEM_FIXED, m_bytes);
    if (!m_block) {
        m_bytes = 0;
        return;
    }
    // For GMEM_FIXED memory the handle is the pointer itself, so no GlobalLock is needed.
    wchar_t* chars = (wchar_t*)m_block;
    MemCopy(chars, text, count * sizeof(wchar_t));
    chars[count] = 0;
}

CTextDataObject::~CTextDataObject() {
    if (m_block)
        GlobalFree(m_block);
}

HRESULT CTextDataObject::QueryInterface(REFIID riid, void** object) {
    if (!object)
        return E_INVALIDARG;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
        *object = static_cast<IDataObject*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CTextDataObject::AddRef() {
    return (ULONG)++m_refs;
}

ULONG CTextDataObject::Release() {
    const LONG refs = --m_refs;
    if (!refs)
        delete this;
    return (ULONG)refs;
}

// Allocates a block, lets GetDataHere fill it and passes it on. With pUnkForRelease null, the
// receiver owns the block and frees it through ReleaseStgMedium.
HRESULT CTextDataObject::GetData(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || !medium || format->cfFormat != CF_UNICODETEXT)
        return E_INVALIDARG;
    // An empty text still yields one zeroed element, so the receiver finds a closed empty string.
    const SIZE_T bytes = m_bytes ? m_bytes : sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!block)
        return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    medium->pUnkForRelease = nullptr;
    const HRESULT hr = GetDataHere(format, medium);
    if (FAILED(hr)) {
        // On failure the receiver gets nothing to release, so the block is freed here and the
        // handle cleared.
        GlobalFree(block);
        medium->hGlobal = nullptr;
    }
    return hr;
}

// Copies into a block supplied by the caller, which may be larger than needed but not smaller; the
// closing 0 is copied too.
HRESULT CTextDataObject::GetDataHere(FORMATETC* format, STGMEDIUM* medium) {
    if (!format || format->cfFormat != CF_UNICODETEXT)
        return DV_E_CLIPFORMAT;
    if (!medium || !(medium->tymed & TYMED_HGLOBAL))
        return DV_E_TYMED;
    if (GlobalSize(medium->hGlobal) < m_bytes)
        return STG_E_MEDIUMFULL;
    // Returns before the lock, since an empty object has no source block to copy from.
    if (!m_bytes)
        return S_OK;
    void* dest = GlobalLock(medium->hGlobal);
    if (!dest)
        return E_OUTOFMEMORY;
    MemCopy(dest, m_block, m_bytes);
    GlobalUnlock(medium->hGlobal);
    return S_OK;
}

HRESULT CTextDataObject::QueryGetData(FORMATETC* format) {
    if (!format)
        return E_INVALIDARG;
    // Aspect and medium are bit masks, so a request that names several is accepted if the
    // supported one is among them.
    if (!(format->dwAspect & DVASPECT_CONTENT))
        return DV_E_DVASPECT;
    if (format->cfFormat == CF_UNICODETEXT && (format->tymed & TYMED_HGLOBAL))
        return S_OK;
    return DV_E_TYMED;
}

HRESULT CTextDataObject::GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) {
    if (!out)
        return E_INVALIDARG;
    // The caller may go on to use the output, so its device pointer is set even though the return
    // code says that the format is the same as the one passed in.
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

HRESULT CTextDataObject::SetData(FORMATETC*, STGMEDIUM*, BOOL) {
    return E_NOTIMPL;
}

HRESULT CTextDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC**) {
    return E_NOTIMPL;
}

HRESULT CTextDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
    return E_NOTIMPL;
}

HRESULT CTextDataObject::DUnadvise(DWORD) {
    return E_NOTIMPL;
}

HRESULT CTextDataObject::EnumDAdvise(IEnumSTATDATA**) {
    return E_NOTIMPL;
}
