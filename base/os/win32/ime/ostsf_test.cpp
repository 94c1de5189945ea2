// The Text Services Framework side, driven as the framework would drive it:
// the text store through a fake ITextStoreACPSink, the UI element sink
// through a fake UI element manager and candidate element. Records come out
// of the raw input queue as the event layer reads them.
#include <windows.h>
#include <msctf.h>
#include <olectl.h>
#include <textstor.h>

#include <functional>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/osinput.h"
#include "base/os/win32/osinput_int.h"
#include "base/os/win32/ime/ostsf_int.h"
#include "testsupport/vh_test.h"

namespace {

// Takes a braced list. The temporary dies when the call ends, which is fine because
// CtfSetTestHooks copies the values.
void SetCtfState(const CtfTestHooks& state) {
    CtfSetTestHooks(&state);
}

// The framework's side of the store: records the locks it was granted and
// runs what the test asks inside each.
class FakeSink final : public ITextStoreACPSink {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITextStoreACPSink)) {
            *object = static_cast<ITextStoreACPSink*>(this);
            // The reference handed out belongs to the store, which has to give it back on
            // UnadviseSink. The checks of refs against 1 rest on this.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++refs; }
    // Counts but never deletes, because the sink is a fixture member or a local variable.
    ULONG STDMETHODCALLTYPE Release() override { return (ULONG)--refs; }
    HRESULT STDMETHODCALLTYPE OnTextChange(DWORD, const TS_TEXTCHANGE*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSelectionChange() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnLayoutChange(TsLayoutCode code, TsViewCookie view) override {
        // The store has a single view, and its cookie is expected to be 0.
        EXPECT_EQ(code, TS_LC_CHANGE);
        EXPECT_EQ(view, 0u);
        ++layoutChanges;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStatusChange(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnAttrsChange(LONG, LONG, ULONG, const TS_ATTRID*) override {
        return S_OK;
    }
    // Runs while the lock is held, inside the RequestLock call that led to it. The first grant
    // runs inLock[0], the second inLock[1]; a grant without a function is just counted.
    HRESULT STDMETHODCALLTYPE OnLockGranted(DWORD flags) override {
        // Recorded before the function runs, so code inside the first lock already sees a size of
        // 1 and can tell whether a nested request was granted on the spot.
        granted.push_back(flags);
        const size_t index = granted.size() - 1;
        if (index < inLock.size() && inLock[index])
            inLock[index]();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnStartEditTransaction() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnEndEditTransaction() override { return S_OK; }

    LONG refs = 1;
    std::vector<DWORD> granted;
    std::vector<std::function<void()>> inLock;  // run in the n-th granted lock
    int layoutChanges = 0;
};

// Empties the queue. The records are shallow copies, so their payloads now belong to the caller,
// who passes them to FreePayloads.
std::vector<OsMsg> DrainRecords() {
    std::vector<OsMsg> records;
    OsMsg msg = {};
    while (OsInputGet(&msg)) {
        records.push_back(msg);
        // Starts each read from a blank message, so no payload pointer of the previous record can
        // linger in the next one.
        msg = {};
    }
    return records;
}

void FreePayloads(std::vector<OsMsg>& records) {
    for (OsMsg& msg : records) {
        MemFree(msg.payload);
        // Cleared so that the vector holds no dangling pointer if it is looked at or passed in
        // again.
        msg.payload = nullptr;
    }
}

// Gives each test a store over "hello world", eleven characters, with the fake sink advised and
// the edit document focused. Tests that don't want records switch the focus off themselves.
class TextStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Records left by an earlier test would otherwise be counted by this one.
        OsInputResetForTest();
        SetCtfState({true, false, false, 1});
        // No window and no managers: these tests get by without attribute lookups.
        m_store = new CTextStore(nullptr, nullptr, nullptr);
        ASSERT_EQ(m_store->AdviseSink(IID_ITextStoreACPSink, &m_sink, TS_AS_ALL_SINKS), S_OK);
        // The count includes the closing 0: eleven characters and one more.
        m_store->SetEditText(L"hello world", 12);
    }
    void TearDown() override {
        m_store->UnadviseSink(&m_sink);
        m_store->Release();
        // Checked after the store has gone. A count above 1 would mean that the store kept a
        // reference to the sink.
        EXPECT_EQ(m_sink.refs, 1);
        std::vector<OsMsg> rest = DrainRecords();
        FreePayloads(rest);
        // The state is global to the process, so the focus is taken away again for the tests that
        // follow.
        SetCtfState({false, false, false, 1});
    }

    // Runs fn inside a lock of the given flags.
    void Locked(DWORD flags, std::function<void()> fn) {
        // Needed for fn to run at all: OnLockGranted picks the function by the number of grants so
        // far, and after an earlier lock the index would be 1 while inLock has one entry.
        m_sink.granted.clear();
        m_sink.inLock = {fn};
        // Starts as a failure so that the check below proves the store wrote the result.
        HRESULT session = E_FAIL;
        // The lock is granted and fn has finished before this returns, so fn may capture the
        // caller's locals by reference.
        ASSERT_EQ(m_store->RequestLock(flags, &session), S_OK);
        EXPECT_EQ(session, S_OK);
    }

    static TS_SELECTION_ACP Selection(LONG start, LONG end, TsActiveSelEnd ase, BOOL interim) {
        TS_SELECTION_ACP sel = {};
        sel.acpStart = start;
        sel.acpEnd = end;
        sel.style.ase = ase;
        sel.style.fInterimChar = interim;
        return sel;
    }

    CTextStore* m_store = nullptr;
    FakeSink m_sink;
};

TEST_F(TextStoreTest, WriteLockAskedDuringAReadLockIsGrantedAfterIt) {
    HRESULT inner = E_FAIL;
    HRESULT sync = E_FAIL;
    HRESULT read = S_OK;
    HRESULT readResult = S_OK;
    // The first function runs in the read lock, the second in the write lock that was queued
    // during it.
    m_sink.inLock = {[&] {
                         // The call succeeds although no lock is given yet; the outcome is in
                         // inner, checked after the outer request.
                         EXPECT_EQ(m_store->RequestLock(TS_LF_READWRITE, &inner), S_OK);
                         EXPECT_EQ(m_store->RequestLock(TS_LF_READWRITE | TS_LF_SYNC, &sync), S_OK);
                         readResult = m_store->RequestLock(TS_LF_READ, &read);
                         // Still only the read lock.
                         EXPECT_EQ(m_sink.granted.size(), 1u);
                     },
                     [&] {
                         // The queued lock writes.
                         ULONG fetched = 0;
                         TS_SELECTION_ACP sel = Selection(0, 5, TS_AE_END, FALSE);
                         // Writes inside the queued grant, to show that the lock is in force by
                         // the time OnLockGranted runs.
                         EXPECT_EQ(m_store->SetSelection(1, &sel), S_OK);
                         EXPECT_EQ(m_store->GetSelection(TS_DEFAULT_SELECTION, 1, &sel, &fetched), S_OK);
                     }};
    HRESULT session = E_FAIL;
    // Both grants happen inside this one call, the queued one as soon as the read lock ends. The
    // results can therefore be checked right below.
    ASSERT_EQ(m_store->RequestLock(TS_LF_READ, &session), S_OK);
    EXPECT_EQ(inner, TS_S_ASYNC);
    // A synchronous request wants its lock before the call returns, which the running read lock
    // rules out, so it is refused and not queued.
    EXPECT_EQ(sync, TS_E_SYNCHRONOUS);
    // A second read lock is refused even though it would not conflict with the first.
    EXPECT_EQ(readResult, E_FAIL);
    // Two grants for four requests: the synchronous one and the nested read left nothing in the
    // queue.
    ASSERT_EQ(m_sink.granted.size(), 2u);
    EXPECT_EQ(m_sink.granted[0], (DWORD)TS_LF_READ);
    EXPECT_EQ(m_sink.granted[1], (DWORD)TS_LF_READWRITE);

    // Outside any lock nothing can be read; a write lock taken while a
    // write lock is held is refused, not queued.
    TS_SELECTION_ACP sel;
    ULONG fetched = 0;
    EXPECT_EQ(m_store->GetSelection(0, 1, &sel, &fetched), TS_E_NOLOCK);
    HRESULT nested = S_OK;
    Locked(TS_LF_READWRITE, [&] { EXPECT_EQ(m_store->RequestLock(TS_LF_READWRITE, &nested), E_FAIL); });
    // Locked cleared the list, so the one entry is the outer lock: the refused request was not
    // granted later either.
    EXPECT_EQ(m_sink.granted.size(), 1u);
}

TEST_F(TextStoreTest, LockNeedsAnAdvisedSink) {
    // The fixture's store already has its sink, so the cases without one and with a wrong one need
    // a store of their own.
    CTextStore* lonely = new CTextStore(nullptr, nullptr, nullptr);
    HRESULT session;
    // With no sink there is nobody to call OnLockGranted on, so the request fails as a whole and
    // not through session.
    EXPECT_EQ(lonely->RequestLock(TS_LF_READ, &session), E_UNEXPECTED);
    FakeSink other;
    EXPECT_EQ(lonely->AdviseSink(IID_ITextStoreACPServices, &other, 0), E_INVALIDARG);
    EXPECT_EQ(lonely->AdviseSink(IID_ITextStoreACPSink, &other, 1), S_OK);
    // The same sink with another mask is an update. It must not take a second reference, since the
    // single UnadviseSink below has to bring refs back to 1.
    EXPECT_EQ(lonely->AdviseSink(IID_ITextStoreACPSink, &other, 2), S_OK);  // new mask
    // A different sink does not replace the first one.
    EXPECT_EQ(lonely->AdviseSink(IID_ITextStoreACPSink, &m_sink, 1), CONNECT_E_ADVISELIMIT);
    EXPECT_EQ(lonely->UnadviseSink(&m_sink), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(lonely->UnadviseSink(&other), S_OK);
    // One reference was taken and given back; the refused AdviseSink with the wrong interface id
    // took none.
    EXPECT_EQ(other.refs, 1);
    lonely->Release();
}

TEST_F(TextStoreTest, GetTextChecksBothEnds) {
    // Each row is a range, a buffer size and the expected outcome. In the failing rows text and
    // next are placeholders: the loop moves on before it compares them.
    const struct {
        LONG start, end;
        ULONG buffer;
        HRESULT hr;
        const wchar_t* text;
        LONG next;
    } cases[] = {
        {0, -1, 64, S_OK, L"hello world", 11},
        {6, -1, 64, S_OK, L"world", 11},
        {6, 100, 64, S_OK, L"world", 11},   // an end past the text stops at it
        {0, 5, 64, S_OK, L"hello", 5},
        {0, -1, 4, S_OK, L"hell", 4},       // at most the buffer
        {11, -1, 64, S_OK, L"", 11},        // start at the length: nothing
        {5, 3, 64, TS_E_INVALIDPOS, L"", 0},
        {5, -2, 64, TS_E_INVALIDPOS, L"", 0},
        {12, -1, 64, TS_E_INVALIDPOS, L"", 0},
        {-1, 3, 64, TS_E_INVALIDPOS, L"", 0},
    };
    Locked(TS_LF_READ, [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
            WCHAR buffer[64] = {};
            TS_RUNINFO run = {};
            // Starting at 99 shows that the store writes 0 on failure and does not leave the
            // counts alone.
            ULONG plain = 99, runs = 99;
            LONG next = 0;
            EXPECT_EQ(m_store->GetText(c.start, c.end, buffer, c.buffer, &plain, &run, 1, &runs, &next),
                      c.hr);
            if (c.hr != S_OK) {
                // A refused call must still report zero characters, so a caller that ignores the
                // result reads nothing from the buffer.
                EXPECT_EQ(plain, 0u);
                continue;
            }
            // Built from the reported count, so the check does not depend on a closing 0 in the
            // buffer.
            EXPECT_EQ(std::wstring(buffer, plain), c.text);
            EXPECT_EQ(next, c.next);
            // The whole text is one plain run. An empty read, as from 11 to the end, succeeds with
            // no run.
            EXPECT_EQ(runs, plain ? 1u : 0u);
            if (plain) {
                EXPECT_EQ(run.uCount, plain);
                EXPECT_EQ(run.type, TS_RT_PLAIN);
            }
        }
    });
    WCHAR buffer[8];
    ULONG plain, runs;
    LONG next;
    // The same arguments that work inside the lock fail once it is over.
    EXPECT_EQ(m_store->GetText(0, -1, buffer, 8, &plain, nullptr, 0, &runs, &next), TS_E_NOLOCK);
}

// A running composition reports its caret through the composition record, so the selection changes
// that belong to it must not be posted as well.
TEST_F(TextStoreTest, SetSelectionDuringACompositionPostsNothing) {
    BOOL ok = FALSE;
    // The store accepts a null composition view here, which saves a fake.
    ASSERT_EQ(m_store->OnStartComposition(nullptr, &ok), S_OK);
    EXPECT_TRUE(ok);
    Locked(TS_LF_READWRITE, [&] {
        TS_SELECTION_ACP sel = Selection(2, 4, TS_AE_START, FALSE);
        EXPECT_EQ(m_store->SetSelection(1, &sel), S_OK);
    });
    EXPECT_TRUE(DrainRecords().empty());
    // The active end is the start, so the caret is at 2 and not at 4. The store follows the
    // selection even when it posts nothing.
    EXPECT_EQ(m_store->Caret(), 2);

    // With the composition over, the text service's selection is posted.
    ASSERT_EQ(m_store->OnEndComposition(nullptr), S_OK);
    Locked(TS_LF_READWRITE, [&] {
        TS_SELECTION_ACP sel = Selection(7, 300, TS_AE_END, FALSE);
        EXPECT_EQ(m_store->SetSelection(1, &sel), S_OK);
        // The refused pair must not post either: one record is expected from this lock, and it
        // comes from the single selection above.
        TS_SELECTION_ACP two[2] = {sel, sel};
        EXPECT_EQ(m_store->SetSelection(2, two), E_INVALIDARG);
    });
    std::vector<OsMsg> records = DrainRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, (uint32_t)OSMSG_IME_11);
    EXPECT_EQ(records[0].x, 11);      // caret at the active end, clamped
    // value carries the start of the selection and flag its end. The 300 that was asked for
    // arrives as 11, the length of the text.
    EXPECT_EQ(records[0].value, 7u);
    EXPECT_EQ(records[0].flag, 11u);

    // Not while the edit document lacks the focus.
    SetCtfState({false, false, false, 1});
    Locked(TS_LF_READWRITE, [&] {
        TS_SELECTION_ACP sel = Selection(1, 1, TS_AE_END, FALSE);
        m_store->SetSelection(1, &sel);
    });
    EXPECT_TRUE(DrainRecords().empty());
}

// The store has no third state for TS_AE_NONE: without the interim flag it reads back as the end,
// and with the flag every selection reads back as TS_AE_NONE.
TEST_F(TextStoreTest, SelectionReadsBackWithItsActiveEnd) {
    const struct {
        TsActiveSelEnd ase;
        BOOL interim;
        TsActiveSelEnd expected;
    } cases[] = {
        {TS_AE_START, FALSE, TS_AE_START},
        {TS_AE_END, FALSE, TS_AE_END},
        {TS_AE_NONE, FALSE, TS_AE_END},
        {TS_AE_START, TRUE, TS_AE_NONE},
    };
    // Without the focus the selections below are not posted, which keeps the queue out of this
    // test.
    SetCtfState({false, false, false, 1});
    for (const auto& c : cases) {
        Locked(TS_LF_READWRITE, [&] {
            TS_SELECTION_ACP sel = Selection(1, 3, c.ase, c.interim);
            // A failing ASSERT leaves just this function; the loop goes on with the next case.
            ASSERT_EQ(m_store->SetSelection(1, &sel), S_OK);
            TS_SELECTION_ACP back = {};
            ULONG fetched = 0;
            ASSERT_EQ(m_store->GetSelection(TS_DEFAULT_SELECTION, 1, &back, &fetched), S_OK);
            EXPECT_EQ(fetched, 1u);
            EXPECT_EQ(back.acpStart, 1);
            EXPECT_EQ(back.acpEnd, 3);
            EXPECT_EQ(back.style.ase, c.expected);
            EXPECT_EQ(back.style.fInterimChar, c.interim);
            // Index 2 is neither the first selection nor TS_DEFAULT_SELECTION.
            EXPECT_EQ(m_store->GetSelection(2, 1, &back, &fetched), E_INVALIDARG);
        });
    }
}

TEST_F(TextStoreTest, InsertingTextChangesLayoutOnceTheLockEnds) {
    SetCtfState({false, false, false, 1});
    // The caret is 5 and the ends come as 11 and 5. The query below must return them in order,
    // 5..11.
    m_store->SetControlSelection(5, 11, 5);  // the ends in either order
    Locked(TS_LF_READWRITE, [&] {
        TS_TEXTCHANGE change = {};
        // Values that no valid range has, so the query is seen to write both.
        LONG start = -1, end = -1;
        // Asks where an insertion would go. The text is null and the store must not change, which
        // the real insertion from the same range confirms.
        EXPECT_EQ(m_store->InsertTextAtSelection(TS_IAS_QUERYONLY, nullptr, 0, &start, &end, nullptr),
                  S_OK);
        EXPECT_EQ(start, 5);
        EXPECT_EQ(end, 11);
        // A null text that claims one character would make the store read through a null pointer,
        // so it has to be refused.
        EXPECT_EQ(m_store->InsertTextAtSelection(TS_IAS_NOQUERY, nullptr, 1, nullptr, nullptr, &change),
                  E_INVALIDARG);
        EXPECT_EQ(m_store->InsertTextAtSelection(TS_IAS_NOQUERY | TS_IAS_QUERYONLY, L"x", 1, nullptr,
                                                 nullptr, &change),
                  E_INVALIDARG);
        // Replaces the six characters of 5..11 by two. The new end is 5 + 2 = 7, and the length is
        // 11 - 6 + 2 = 7.
        EXPECT_EQ(m_store->InsertTextAtSelection(0, L"!!", 2, &start, &end, &change), S_OK);
        EXPECT_EQ(change.acpStart, 5);
        EXPECT_EQ(change.acpOldEnd, 11);
        EXPECT_EQ(change.acpNewEnd, 7);
        EXPECT_EQ(end, 7);
        LONG length = 0;
        EXPECT_EQ(m_store->GetEndACP(&length), S_OK);
        EXPECT_EQ(length, 7);
        // The sink must not be told of the new layout while the lock is still held.
        EXPECT_EQ(m_sink.layoutChanges, 0);
        // An empty replacement without text deletes the range.
        EXPECT_EQ(m_store->SetText(0, 0, 2, nullptr, 0, &change), S_OK);
    });
    // "hello!!" without its first two characters, which the SetText call removed.
    EXPECT_EQ(std::wstring(m_store->Text()), L"llo!!");
    // The insertion and the deletion share one notification.
    EXPECT_EQ(m_sink.layoutChanges, 1);
    // The edit control's text is ignored while the store is locked.
    Locked(TS_LF_READ, [&] { m_store->SetEditText(L"ignored", 8); });
    EXPECT_EQ(std::wstring(m_store->Text()), L"llo!!");
}

// The object is made inside a lock and read after it, so it has to carry its own copy of the text.
TEST_F(TextStoreTest, FormattedTextIsOfferedAsUnicodeText) {
    IDataObject* object = nullptr;
    Locked(TS_LF_READ, [&] { EXPECT_EQ(m_store->GetFormattedText(6, -1, &object), S_OK); });
    ASSERT_TRUE(object);
    // An lindex of -1 asks for the whole content, and the data comes in global memory.
    FORMATETC format = {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(object->QueryGetData(&format), S_OK);
    STGMEDIUM medium = {};
    ASSERT_EQ(object->GetData(&format, &medium), S_OK);
    // The string is read up to its 0, so the block must contain the terminator.
    EXPECT_EQ(std::wstring((const wchar_t*)GlobalLock(medium.hGlobal)), L"world");
    GlobalUnlock(medium.hGlobal);
    // A block too small for the string.
    STGMEDIUM small = {};
    small.tymed = TYMED_HGLOBAL;
    // Four bytes have room for two characters, while "world" with its 0 takes twelve.
    small.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_EQ(object->GetDataHere(&format, &small), STG_E_MEDIUMFULL);
    GlobalFree(small.hGlobal);
    // The block came from GetData, and the receiver has to free it.
    GlobalFree(medium.hGlobal);
    FORMATETC text = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(object->GetData(&text, &medium), E_INVALIDARG);
    // The two calls refuse a foreign format with different codes; callers that compare results
    // must not expect the same one.
    EXPECT_EQ(object->GetDataHere(&text, &medium), DV_E_CLIPFORMAT);
    FORMATETC icon = {CF_UNICODETEXT, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL};
    // The clipboard format is right here, so the refusal comes from the aspect alone.
    EXPECT_EQ(object->QueryGetData(&icon), DV_E_DVASPECT);
    object->Release();
}

TEST_F(TextStoreTest, EveryEditPostsTheComposition) {
    // A caret between the two ends of the selection, which has to come through as it is and not be
    // moved to an end.
    m_store->SetControlSelection(3, 2, 4);
    // Without a context and an edit record there are no attributes to read; the text and the
    // positions are posted all the same.
    m_store->OnEndEdit(nullptr, 0, nullptr);
    std::vector<OsMsg> records = DrainRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, (uint32_t)OSMSG_IME_COMPOSITION);
    // The payload is one block: the ImeCompositionInfo header, then the text, then the attribute
    // runs. info + 1 is therefore the first character.
    const auto* info = (const ImeCompositionInfo*)records[0].payload;
    // With no composition running, start and end are those of the selection.
    EXPECT_EQ(info->start, 2u);
    EXPECT_EQ(info->end, 4u);
    EXPECT_EQ(info->caret, 3u);
    EXPECT_EQ(info->runCount, 0u);
    // Twelve characters including the 0, two bytes each. The runs would begin this many bytes
    // after the header.
    EXPECT_EQ(info->textBytes, 24u);
    EXPECT_EQ(std::wstring((const wchar_t*)(info + 1)), L"hello world");
    FreePayloads(records);
    // Nothing while shutting down.
    SetCtfState({true, true, false, 1});
    m_store->OnEndEdit(nullptr, 0, nullptr);
    EXPECT_TRUE(DrainRecords().empty());
}

// A range of the store as the framework hands it over: only its extent.
class FakeRange final : public ITfRangeACP {
public:
    // Takes a start and a length, as GetExtent reports them, and not two ends: (5, 3) covers 5..8.
    FakeRange(LONG start, LONG length) : start(start), length(length) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITfRange) ||
            IsEqualIID(riid, IID_ITfRangeACP)) {
            *object = static_cast<ITfRangeACP*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return (ULONG)--refs; }
    // The one range method with real content: it is how the store learns the position. The methods
    // that answer E_NOTIMPL need a body here before the store can rely on them.
    HRESULT STDMETHODCALLTYPE GetExtent(LONG* anchor, LONG* count) override {
        *anchor = start;
        *count = length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetExtent(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetText(TfEditCookie, DWORD, WCHAR*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetText(TfEditCookie, DWORD, const WCHAR*, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFormattedText(TfEditCookie, IDataObject**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEmbedded(TfEditCookie, REFGUID, REFIID, IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InsertEmbedded(TfEditCookie, DWORD, IDataObject*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftStart(TfEditCookie, LONG, LONG*, const TF_HALTCOND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftEnd(TfEditCookie, LONG, LONG*, const TF_HALTCOND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftStartToRange(TfEditCookie, ITfRange*, TfAnchor) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftEndToRange(TfEditCookie, ITfRange*, TfAnchor) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftStartRegion(TfEditCookie, TfShiftDir, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShiftEndRegion(TfEditCookie, TfShiftDir, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsEmpty(TfEditCookie, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Collapse(TfEditCookie, TfAnchor) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsEqualStart(TfEditCookie, ITfRange*, TfAnchor, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsEqualEnd(TfEditCookie, ITfRange*, TfAnchor, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareStart(TfEditCookie, ITfRange*, TfAnchor, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CompareEnd(TfEditCookie, ITfRange*, TfAnchor, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AdjustForInsert(TfEditCookie, ULONG, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGravity(TfGravity*, TfGravity*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetGravity(TfEditCookie, TfGravity, TfGravity) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(ITfRange**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetContext(ITfContext**) override { return E_NOTIMPL; }

    LONG refs = 1;
    LONG start, length;
};

// A composition of a text service over a range.
class FakeComposition final : public ITfCompositionView {
public:
    // Keeps the range without a reference, so the range must outlive the composition; the tests
    // declare it first.
    explicit FakeComposition(FakeRange* range) : range(range) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITfCompositionView)) {
            *object = static_cast<ITfCompositionView*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return (ULONG)--refs; }
    HRESULT STDMETHODCALLTYPE GetOwnerClsid(CLSID* clsid) override {
        *clsid = GUID_NULL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRange(ITfRange** out) override {
        *out = range;
        // The reference goes to the caller. The test ends by checking that compRange.refs is 1
        // again, which catches a range the store forgot to release.
        range->AddRef();
        return S_OK;
    }

    LONG refs = 1;
    FakeRange* range;
};

// Follows one composition from start to end: text is inserted, the composition range is reported,
// narrowed and posted, and then the composition ends. The order matters, because the later
// positions depend on the inserted text.
TEST_F(TextStoreTest, CompositionFollowsTheTextService) {
    // An empty selection between "hello" and " world", where the insertion will go.
    m_store->SetControlSelection(5, 5, 5);
    BOOL ok = FALSE;
    m_store->OnStartComposition(nullptr, &ok);
    Locked(TS_LF_READWRITE, [&] {
        TS_TEXTCHANGE change;
        LONG start, end;
        // The text service writes its text through the store like any other edit; starting a
        // composition does not insert anything.
        EXPECT_EQ(m_store->InsertTextAtSelection(0, L"XYZ", 3, &start, &end, &change), S_OK);
    });
    FakeRange compRange(5, 3);
    FakeComposition composition(&compRange);
    FakeRange whole(5, 3);
    // The whole composition is the new range, so the caret stands at its start.
    ASSERT_EQ(m_store->OnUpdateComposition(&composition, &whole), S_OK);
    EXPECT_EQ(m_store->Caret(), 5);
    // The service narrows its range to the last two characters: the caret
    // moves to the new range's start.
    FakeRange tail(6, 2);
    ASSERT_EQ(m_store->OnUpdateComposition(&composition, &tail), S_OK);
    EXPECT_EQ(m_store->Caret(), 6);

    m_store->OnEndEdit(nullptr, 0, nullptr);
    std::vector<OsMsg> records = DrainRecords();
    ASSERT_EQ(records.size(), 1u);
    const auto* info = (const ImeCompositionInfo*)records[0].payload;
    EXPECT_EQ(info->composing, 1u);
    // start and end cover the whole composition, 5..8, although the last update named 6..8. That
    // narrower range shows in the caret alone.
    EXPECT_EQ(info->start, 5u);
    EXPECT_EQ(info->end, 8u);
    EXPECT_EQ(info->caret, 6u);
    EXPECT_EQ(std::wstring((const wchar_t*)(info + 1)), L"helloXYZ world");
    FreePayloads(records);

    // Ending a composition that held text moves the caret to the selection
    // end; the service's selections are posted again.
    ASSERT_EQ(m_store->OnEndComposition(&composition), S_OK);
    EXPECT_FALSE(m_store->Composing());
    // The end of the selection, which the insertion of three characters at 5 left at 8.
    EXPECT_EQ(m_store->Caret(), 8);
    Locked(TS_LF_READWRITE, [&] {
        TS_SELECTION_ACP sel = Selection(8, 8, TS_AE_END, FALSE);
        // The same call that posts nothing during a composition must give a record now.
        m_store->SetSelection(1, &sel);
    });
    records = DrainRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, (uint32_t)OSMSG_IME_11);
    // The store asked for the extents of all three ranges and must keep none of them.
    EXPECT_EQ(compRange.refs, 1);
    EXPECT_EQ(whole.refs, 1);
    EXPECT_EQ(tail.refs, 1);
}

// IUnknown of a fake that lives on the test's stack: counts, never frees.
#define FAKE_UNKNOWN(Iface, iid)                                                           \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {        \
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid)) {                      \
            *object = static_cast<Iface*>(this);                                           \
            AddRef();                                                                      \
            return S_OK;                                                                   \
        }                                                                                  \
        *object = nullptr;                                                                 \
        return E_NOINTERFACE;                                                              \
    }                                                                                      \
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++refs; }                    \
    ULONG STDMETHODCALLTYPE Release() override { return (ULONG)--refs; }                   \
    LONG refs = 1;

// {00000001-0000-0000-0000-0000000000AA}, {00000002-...}: two display
// attributes of a text service.
constexpr GUID ATTR_TARGET = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0xAA}};
// Nothing but the last byte and the first number are set, enough to tell the two apart.
constexpr GUID ATTR_ODD = {2, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0xAA}};

class FakeAttrInfo final : public ITfDisplayAttributeInfo {
public:
    // Takes an int and not the enum, so that a value outside the enum can be passed.
    explicit FakeAttrInfo(int bAttr) : bAttr(bAttr) {}
    FAKE_UNKNOWN(ITfDisplayAttributeInfo, IID_ITfDisplayAttributeInfo)
    HRESULT STDMETHODCALLTYPE GetGUID(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    // Everything but bAttr is zero, so a run can get its attribute from that field alone.
    HRESULT STDMETHODCALLTYPE GetAttributeInfo(TF_DISPLAYATTRIBUTE* attribute) override {
        *attribute = {};
        attribute->bAttr = (TF_DA_ATTR_INFO)bAttr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAttributeInfo(const TF_DISPLAYATTRIBUTE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
    int bAttr;
};

class FakeAttrMgr final : public ITfDisplayAttributeMgr {
public:
    FAKE_UNKNOWN(ITfDisplayAttributeMgr, IID_ITfDisplayAttributeMgr)
    HRESULT STDMETHODCALLTYPE OnUpdateInfo() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EnumDisplayAttributeInfo(IEnumTfDisplayAttributeInfo**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayAttributeInfo(REFGUID guid, ITfDisplayAttributeInfo** info,
                                                      CLSID*) override {
        FakeAttrInfo* found = IsEqualGUID(guid, ATTR_TARGET) ? &target
                              : IsEqualGUID(guid, ATTR_ODD)  ? &odd
                                                             : nullptr;
        // A GUID that is neither of the two fails, and the out pointer stays unwritten.
        if (!found)
            return E_INVALIDARG;
        // The info objects are members of this manager. The reference handed out must come back,
        // which the test checks on target.
        found->AddRef();
        *info = found;
        return S_OK;
    }
    FakeAttrInfo target{TF_ATTR_TARGET_CONVERTED};
    // 9 is not one of the framework's attribute values, so it must come out as IME_ATTR_OTHER.
    FakeAttrInfo odd{9};
};

class FakeCategoryMgr final : public ITfCategoryMgr {
public:
    FAKE_UNKNOWN(ITfCategoryMgr, IID_ITfCategoryMgr)
    HRESULT STDMETHODCALLTYPE RegisterCategory(REFCLSID, REFGUID, REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterCategory(REFCLSID, REFGUID, REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumCategoriesInItem(REFGUID, IEnumGUID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumItemsInCategory(REFGUID, IEnumGUID**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindClosestCategory(REFGUID, GUID*, const GUID**, ULONG) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RegisterGUIDDescription(REFCLSID, REFGUID, const WCHAR*, ULONG) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnregisterGUIDDescription(REFCLSID, REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGUIDDescription(REFGUID, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterGUIDDWORD(REFCLSID, REFGUID, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterGUIDDWORD(REFCLSID, REFGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGUIDDWORD(REFGUID, DWORD*) override { return E_NOTIMPL; }
    // Every GUID gets the atom 77, which GetGUID below does not know. It therefore cannot be
    // mistaken for one of the two display attributes.
    HRESULT STDMETHODCALLTYPE RegisterGUID(REFGUID, TfGuidAtom* atom) override {
        *atom = 77;
        return S_OK;
    }
    // The way back from the number in a property value to a GUID: the store takes the atom from
    // GetValue, its GUID from here and the attribute from the display attribute manager.
    HRESULT STDMETHODCALLTYPE GetGUID(TfGuidAtom atom, GUID* guid) override {
        if (atom == 1)
            *guid = ATTR_TARGET;
        else if (atom == 2)
            *guid = ATTR_ODD;
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsEqualTfGuidAtom(TfGuidAtom, REFGUID, BOOL*) override { return E_NOTIMPL; }
};

class FakeRangeEnum final : public IEnumTfRanges {
public:
    explicit FakeRangeEnum(std::vector<FakeRange*> ranges) : ranges(std::move(ranges)) {}
    FAKE_UNKNOWN(IEnumTfRanges, IID_IEnumTfRanges)
    HRESULT STDMETHODCALLTYPE Clone(IEnumTfRanges**) override { return E_NOTIMPL; }
    // Returns one range per call however many are asked for, so a caller has to loop until
    // S_FALSE.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, ITfRange** out, ULONG* fetched) override {
        if (!count || next >= ranges.size()) {
            if (fetched)
                *fetched = 0;
            return S_FALSE;
        }
        out[0] = ranges[next++];
        // Each range goes out with a reference; the test looks at r1.refs to see that it came
        // back.
        out[0]->AddRef();
        if (fetched)
            *fetched = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        next = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
    std::vector<FakeRange*> ranges;
    size_t next = 0;
};

// The display attribute property: values by range, each a GUID atom (0 for
// a value that is no atom).
class FakeProperty final : public ITfProperty {
public:
    FAKE_UNKNOWN(ITfProperty, IID_ITfProperty)
    HRESULT STDMETHODCALLTYPE GetType(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumRanges(TfEditCookie, IEnumTfRanges** out, ITfRange*) override {
        // Replaces the enumerator by a fresh one, with its position at 0 and its count at 1. The
        // property has this single enumerator, so a second call would restart one that is still in
        // use.
        values = FakeRangeEnum(ranges);
        values.AddRef();
        *out = &values;
        return S_OK;
    }
    // An atom of 0 leaves the variant as the caller prepared it and still reports success. This is
    // how a range without a usable attribute looks to the store.
    HRESULT STDMETHODCALLTYPE GetValue(TfEditCookie, ITfRange* range, VARIANT* value) override {
        for (size_t i = 0; i < ranges.size(); ++i) {
            // Ranges are matched by address and not by extent, so the store has to pass the
            // pointer it got from the enumerator.
            if (static_cast<ITfRange*>(ranges[i]) == range && atoms[i]) {
                value->vt = VT_I4;
                value->lVal = atoms[i];
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetContext(ITfContext**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindRange(TfEditCookie, ITfRange*, ITfRange**, TfAnchor) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetValueStore(TfEditCookie, ITfRange*, ITfPropertyStore*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetValue(TfEditCookie, ITfRange*, const VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clear(TfEditCookie, ITfRange*) override { return E_NOTIMPL; }
    std::vector<FakeRange*> ranges;
    // Runs parallel to ranges and needs as many entries, because GetValue uses the same index for
    // both.
    std::vector<LONG> atoms;
    FakeRangeEnum values{{}};
};

class FakeEditRecord final : public ITfEditRecord {
public:
    FAKE_UNKNOWN(ITfEditRecord, IID_ITfEditRecord)
    HRESULT STDMETHODCALLTYPE GetSelectionStatus(BOOL* changed) override {
        *changed = FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTextAndPropertyUpdates(DWORD, const GUID** props, ULONG count,
                                                        IEnumTfRanges** out) override {
        // The store must ask about one property, the display attribute, and no other.
        EXPECT_EQ(count, 1u);
        EXPECT_TRUE(IsEqualGUID(*props[0], GUID_PROP_ATTRIBUTE));
        updates.AddRef();
        *out = &updates;
        return S_OK;
    }
    // Reaches past the 310 characters of the test's text, so the reported change covers the whole
    // composition in both cases.
    FakeRange changed{0, 400};
    FakeRangeEnum updates{{&changed}};
};

class FakeContext final : public ITfContext {
public:
    FAKE_UNKNOWN(ITfContext, IID_ITfContext)
    HRESULT STDMETHODCALLTYPE RequestEditSession(TfClientId, ITfEditSession*, DWORD, HRESULT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE InWriteSession(TfClientId, BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSelection(TfEditCookie, ULONG, ULONG, TF_SELECTION*, ULONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetSelection(TfEditCookie, ULONG, const TF_SELECTION*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetStart(TfEditCookie, ITfRange**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetEnd(TfEditCookie, ITfRange**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetActiveView(ITfContextView**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumViews(IEnumTfContextViews**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStatus(TF_STATUS*) override { return E_NOTIMPL; }
    // All the store needs from the context: the property that carries the display attributes.
    HRESULT STDMETHODCALLTYPE GetProperty(REFGUID guid, ITfProperty** out) override {
        EXPECT_TRUE(IsEqualGUID(guid, GUID_PROP_ATTRIBUTE));
        property.AddRef();
        *out = &property;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetAppProperty(REFGUID, ITfReadOnlyProperty**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TrackProperties(const GUID**, ULONG, const GUID**, ULONG,
                                              ITfReadOnlyProperty**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumProperties(IEnumTfProperties**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDocumentMgr(ITfDocumentMgr**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateRangeBackup(TfEditCookie, ITfRange*, ITfRangeBackup**) override {
        return E_NOTIMPL;
    }
    FakeProperty property;
};

// Stands outside the fixture because its stores need a category manager and a display attribute
// manager from the start.
TEST(TextStoreAttributes, DisplayAttributesBecomeRunsOfTheComposition) {
    OsInputResetForTest();
    SetCtfState({true, false, false, 1});
    FakeCategoryMgr categories;
    FakeAttrMgr attributes;
    FakeSink sink;
    // For a composition 2..6 the first range 2..4 is the target, 4..5 has no atom and joins it,
    // and 5..6 is the unknown attribute. That makes the runs 2..5 and 5..6.
    const struct {
        LONG compStart;
        std::vector<ImeAttrRun> runs;
    } cases[] = {
        {2, {{2, 5, IME_ATTR_TARGET_CONVERTED}, {5, 6, IME_ATTR_OTHER}}},
        // A composition at position 300 has no recorded attributes.
        {300, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.compStart);
        CTextStore* store = new CTextStore(nullptr, &categories, &attributes);
        ASSERT_EQ(store->AdviseSink(IID_ITextStoreACPSink, &sink, 0), S_OK);
        // Long enough for the composition at 300 and for the ranges beyond it, which end at 306.
        std::wstring text(310, L'x');
        store->SetEditText(text.c_str(), (unsigned)text.size() + 1);
        BOOL ok;
        store->OnStartComposition(nullptr, &ok);
        // Four characters: 2..6 in the first case, 300..304 in the second.
        FakeRange compRange(c.compStart, 4);
        FakeComposition composition(&compRange);
        store->OnUpdateComposition(&composition, &compRange);
        // Two characters of the target attribute, one whose value is no
        // atom (it takes the one before), one of an unknown attribute, and
        // two past the composition that are left out.
        FakeRange r1(c.compStart, 2), r2(c.compStart + 2, 1), r3(c.compStart + 3, 1),
            r4(c.compStart + 4, 2);
        FakeContext context;
        context.property.ranges = {&r1, &r2, &r3, &r4};
        // In the order of the ranges: the target attribute, no atom, the odd attribute, and the
        // target again past the end of the composition.
        context.property.atoms = {1, 0, 2, 1};
        FakeEditRecord record;
        store->OnEndEdit(&context, 1, &record);
        std::vector<OsMsg> records = DrainRecords();
        ASSERT_EQ(records.size(), 1u);
        const auto* info = (const ImeCompositionInfo*)records[0].payload;
        // Must hold before the loop, which reads as many runs from the payload as the case
        // expects.
        ASSERT_EQ(info->runCount, (uint32_t)c.runs.size());
        // The runs follow the text, so their address is the end of the header plus textBytes,
        // counted in bytes.
        const auto* runs = (const ImeAttrRun*)((const uint8_t*)(info + 1) + info->textBytes);
        for (size_t i = 0; i < c.runs.size(); ++i) {
            EXPECT_EQ(runs[i].start, c.runs[i].start) << i;
            EXPECT_EQ(runs[i].end, c.runs[i].end) << i;
            EXPECT_EQ(runs[i].attr, c.runs[i].attr) << i;
        }
        FreePayloads(records);
        store->UnadviseSink(&sink);
        store->Release();
        // With the store gone, every count must be back at 1; a higher one means a missing Release
        // on the way through the attributes.
        EXPECT_EQ(context.refs, 1);
        EXPECT_EQ(context.property.refs, 1);
        EXPECT_EQ(record.updates.refs, 1);
        EXPECT_EQ(r1.refs, 1);
    }
    EXPECT_EQ(categories.refs, 1);
    EXPECT_EQ(attributes.refs, 1);
    EXPECT_EQ(attributes.target.refs, 1);
    SetCtfState({false, false, false, 1});
}

// ---------------------------------------------------------------- UI elements

// A candidate list element of a text service.
class FakeCandidates final : public ITfCandidateListUIElementBehavior {
public:
    // Offers both candidate interfaces but not the reading one, so the sink has to treat it as a
    // candidate list.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITfUIElement) ||
            IsEqualIID(riid, IID_VhCandidateListUIElement) ||
            IsEqualIID(riid, IID_VhCandidateListUIElementBehavior)) {
            *object = static_cast<ITfCandidateListUIElementBehavior*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return (ULONG)--refs; }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override {
        *guid = GUID_NULL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Show(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsShown(BOOL* shown) override {
        *shown = FALSE;
        return S_OK;
    }
    // The test sets this value before an update to say what has changed since the last one.
    HRESULT STDMETHODCALLTYPE GetUpdatedFlags(DWORD* flags) override {
        *flags = updated;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDocumentMgr(ITfDocumentMgr**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override {
        *count = (UINT)items.size();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSelection(UINT* index) override {
        *index = selection;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetString(UINT index, BSTR* text) override {
        if (index >= items.size())
            return E_INVALIDARG;
        *text = SysAllocStringLen(items[index].data(), (UINT)items[index].size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPageIndex(UINT* index, UINT size, UINT* pageCount) override {
        *pageCount = (UINT)pages.size();
        // Copies no more than fits and accepts a null array, while the full page count has already
        // been written.
        for (UINT i = 0; index && i < size && i < pages.size(); ++i)
            index[i] = pages[i];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPageIndex(UINT* index, UINT pageCount) override {
        // Keeps what the sink sets, so a test can look at the new page starts and later updates
        // work with them.
        pages.assign(index, index + pageCount);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCurrentPage(UINT* page) override {
        *page = current;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSelection(UINT index) override {
        // Commands are collected, so a test can see which index arrived and how often.
        selected.push_back(index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Finalize() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Abort() override {
        ++aborts;
        return S_OK;
    }

    LONG refs = 1;
    DWORD updated = 0;
    std::vector<std::wstring> items;
    UINT selection = 0;
    std::vector<UINT> pages;
    UINT current = 0;
    std::vector<UINT> selected;
    int aborts = 0;
};

// The framework's UI element manager: every id names the one element.
class FakeElementMgr final : public ITfUIElementMgr {
public:
    explicit FakeElementMgr(ITfUIElement* element) : element(element) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ITfUIElementMgr)) {
            *object = static_cast<ITfUIElementMgr*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return (ULONG)++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return (ULONG)--refs; }
    HRESULT STDMETHODCALLTYPE BeginUIElement(ITfUIElement*, BOOL*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UpdateUIElement(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndUIElement(DWORD) override { return E_NOTIMPL; }
    // The id is ignored, so two ids in a test stand for two openings of the same element.
    HRESULT STDMETHODCALLTYPE GetUIElement(DWORD, ITfUIElement** out) override {
        *out = element;
        element->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EnumUIElements(IEnumTfUIElements**) override { return E_NOTIMPL; }

    LONG refs = 1;
    ITfUIElement* element;
};

// Sets up a sink over one fake candidate list. A test fills the list, plays the framework's begin,
// update and end calls on the sink, and reads the resulting records from the queue.
class UIElementTest : public ::testing::Test {
protected:
    void SetUp() override {
        OsInputResetForTest();
        SetCtfState({true, false, false, 1});
        // Without profiles the sink cannot read the input language and has to work without it.
        m_sink = new CUIElementSink(&m_mgr, nullptr);
    }
    void TearDown() override {
        m_sink->Release();
        // The sink held a reference to the manager, and its last Release must return it.
        EXPECT_EQ(m_mgr.refs, 1);
        // The sink gets the element anew from the manager, and every one of those references has
        // to be given back too.
        EXPECT_EQ(m_candidates.refs, 1);
        std::vector<OsMsg> rest = DrainRecords();
        FreePayloads(rest);
        SetCtfState({false, false, false, 1});
    }

    // Makes strings such as "w0 note". The part after the space is there to show that the records
    // leave it out.
    void Items(unsigned count) {
        m_candidates.items.clear();
        for (unsigned i = 0; i < count; ++i)
            m_candidates.items.push_back(L"w" + std::to_wstring(i) + L" note");
    }

    FakeCandidates m_candidates;
    // Declared after m_candidates, whose address it keeps.
    FakeElementMgr m_mgr{&m_candidates};
    CUIElementSink* m_sink = nullptr;
};

TEST_F(UIElementTest, FirstCandidateRecordOfAnElementOpensTheList) {
    Items(25);
    m_candidates.pages = {0, 12, 24};  // the service's pages of 12
    // Tells the sink that the strings are new, as the first update of a list does.
    m_candidates.updated = VH_TF_CLUIE_STRING;
    // Starts as TRUE so that the check shows the sink writing FALSE.
    BOOL show = TRUE;
    ASSERT_EQ(m_sink->BeginUIElement(7, &show), S_OK);
    EXPECT_FALSE(show);
    m_sink->UpdateUIElement(7);
    // The second update reports no new strings, just another page and another selection.
    m_candidates.updated = 0;
    // Page 1 starts at 10 in the pages as cut anew, and candidate 13 lies on it.
    m_candidates.current = 1;
    m_candidates.selection = 13;
    m_sink->UpdateUIElement(7);
    m_sink->EndUIElement(7);
    std::vector<OsMsg> records = DrainRecords();
    // Begin posts nothing by itself: the first update opens the list, the second changes it and
    // the end closes it.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, (uint32_t)OSMSG_IME_CANDIDATE_OPEN);
    EXPECT_EQ(records[1].kind, (uint32_t)OSMSG_IME_CANDIDATE);
    EXPECT_EQ(records[2].kind, (uint32_t)OSMSG_IME_CANDIDATE_CLOSE);
    // A page of 12 is cut to 10: the pages were cut anew.
    EXPECT_EQ(m_candidates.pages, (std::vector<UINT>{0, 10, 20}));
    const auto* first = (const ImeCandidateInfo*)records[0].payload;
    EXPECT_EQ(first->count, 25u);
    EXPECT_EQ(first->pageStart, 0u);
    EXPECT_EQ(first->pageSize, 10u);
    EXPECT_EQ(first->curPageSize, 10u);
    EXPECT_EQ(first->labelFlag, 1u);
    EXPECT_EQ(std::wstring(first->strings), L"w0");  // cut before the space
    const auto* second = (const ImeCandidateInfo*)records[1].payload;
    // Comes from the new page starts {0, 10, 20}; in the service's own pages, page 1 started at
    // 12.
    EXPECT_EQ(second->pageStart, 10u);
    // The selection counts from the start of the whole list and not of the page, where it would be
    // 3.
    EXPECT_EQ(second->selection, 13u);
    // The strings of a record begin with the first candidate of the current page.
    EXPECT_EQ(std::wstring(second->strings), L"w10");
    FreePayloads(records);

    // A new element opens the list again.
    ASSERT_EQ(m_sink->BeginUIElement(8, &show), S_OK);
    m_sink->UpdateUIElement(8);
    records = DrainRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, (uint32_t)OSMSG_IME_CANDIDATE_OPEN);
    FreePayloads(records);
    m_sink->EndUIElement(8);
    records = DrainRecords();
    FreePayloads(records);
}

// A list of one short page: the page size is reported as 9, and curPageSize gives the three
// candidates really there.
TEST_F(UIElementTest, ShortPagesReportNine) {
    Items(3);
    m_candidates.pages = {0};
    m_candidates.updated = VH_TF_CLUIE_STRING;
    BOOL show;
    m_sink->BeginUIElement(1, &show);
    m_sink->UpdateUIElement(1);
    std::vector<OsMsg> records = DrainRecords();
    ASSERT_EQ(records.size(), 1u);
    const auto* info = (const ImeCandidateInfo*)records[0].payload;
    EXPECT_EQ(info->pageSize, 9u);
    EXPECT_EQ(info->curPageSize, 3u);
    // The page of three is within the limit, so the service's pages are not cut anew.
    EXPECT_EQ(m_candidates.pages, (std::vector<UINT>{0}));
    FreePayloads(records);
    m_sink->EndUIElement(1);
    records = DrainRecords();
}

TEST_F(UIElementTest, TwoElementsNeedTwoEnds) {
    Items(5);
    m_candidates.pages = {0};
    BOOL show;
    m_sink->BeginUIElement(1, &show);
    m_sink->BeginUIElement(2, &show);
    m_sink->EndUIElement(2);
    // One element is still open, so the list must not be closed yet.
    EXPECT_TRUE(DrainRecords().empty());
    // The commands act on the element still open.
    m_sink->Select(3);
    m_sink->Abort();
    EXPECT_EQ(m_candidates.selected, (std::vector<UINT>{3}));
    // The end of element 2 did not make the sink forget the list: both commands got through, once
    // each.
    EXPECT_EQ(m_candidates.aborts, 1);
    m_sink->EndUIElement(1);
    std::vector<OsMsg> records = DrainRecords();
    // One closing record for two elements, sent with the last end.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, (uint32_t)OSMSG_IME_CANDIDATE_CLOSE);
    // With no element open the commands do nothing.
    m_sink->Abort();
    EXPECT_EQ(m_candidates.aborts, 1);
}

TEST_F(UIElementTest, WindowedServicesDrawTheirOwnLists) {
    SetCtfState({true, false, true, 1});
    Items(5);
    m_candidates.pages = {0};
    // Starts as FALSE, the opposite of the expected answer, to prove that the sink writes it.
    BOOL show = FALSE;
    m_sink->BeginUIElement(1, &show);
    EXPECT_TRUE(show);
    m_sink->UpdateUIElement(1);
    m_sink->EndUIElement(1);
    // None of the three calls may leave a record, the closing one included: a list that was never
    // opened here must not be closed.
    EXPECT_TRUE(DrainRecords().empty());
}

}  // namespace

namespace {

// Sets the thread's open-close compartment as a text service would.
void SetOpenClose(LONG value) {
    // CoCreateInstance needs COM to be initialised on this thread, which this function does not
    // do. The test calls it after ImeInit.
    ITfThreadMgr* threadMgr = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TF_ThreadMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ITfThreadMgr,
                               (void**)&threadMgr),
              S_OK);
    ITfCompartmentMgr* mgr = nullptr;
    ITfCompartment* compartment = nullptr;
    // The thread manager's compartments are those of the thread, which is where the open state is
    // kept.
    ASSERT_EQ(threadMgr->QueryInterface(IID_ITfCompartmentMgr, (void**)&mgr), S_OK);
    ASSERT_EQ(mgr->GetCompartment(GUID_COMPARTMENT_KEYBOARD_OPENCLOSE, &compartment), S_OK);
    VARIANT var;
    VariantInit(&var);
    // The open-close compartment takes a 32-bit integer: 0 is closed, any other value open.
    var.vt = VT_I4;
    var.lVal = value;
    EXPECT_EQ(compartment->SetValue(0, &var), S_OK);
    compartment->Release();
    mgr->Release();
    threadMgr->Release();
}

// The real start-up, attach and shut-down on the system's framework (the
// test system has one; its text service list is empty): enabling the IME
// sends the open state, a change of the open-close compartment sends it
// again while the edit document has the focus, and nothing fails loudly.
TEST(ImeLifeCycle, FrameworkFollowsTheOpenState) {
    ImeSetTestHooks(nullptr);
    OsInputResetForTest();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ImeLifeCycleWindow";
    RegisterClassA(&wc);
    // Created without WS_VISIBLE, so no window appears during the run.
    HWND window = CreateWindowA("ImeLifeCycleWindow", "ime", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(window);
    ImeInit();
    ImeAttachWindow(window);
    ImeEnable(window);
    std::vector<OsMsg> records = DrainRecords();
    // One record for the three calls together, not one from each.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, (uint32_t)OSMSG_IME_STATE);
    EXPECT_EQ(records[0].x, 1);
    // Closed at first, which makes the switch to 1 below a real change.
    EXPECT_EQ(records[0].value, 0u);

    // The record is expected right after the value is set; the test runs no message loop in
    // between.
    SetOpenClose(1);
    records = DrainRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, (uint32_t)OSMSG_IME_STATE);
    EXPECT_EQ(records[0].value, 1u);
    EXPECT_EQ(records[0].flag, (uint32_t)IME_LANG_NONE);

    // The control's text goes to the store; an edit posts it.
    ImeSetEditText(L"abc", 4);
    ImeSetSelection(1, 2, 1);
    ImeSetTextRect(0, 0, 10, 10);
    ImeFocusGained(window);
    ImeCompositionComplete();
    ImeSetFullscreen(0);

    // With the IME disabled the empty document has the focus: no record.
    ImeDisable(window);
    SetOpenClose(0);
    // The queue was last emptied before the control's calls above, so this also shows that passing
    // on text, selection, rectangle and focus posted nothing.
    records = DrainRecords();
    EXPECT_TRUE(records.empty());
    ImeFocusLost(window);
    ImeShutdown();
    // Shutting down must not leave a last record behind.
    records = DrainRecords();
    EXPECT_TRUE(records.empty());
    FreePayloads(records);
    // The window goes last, after the input method layer has been shut down and no longer needs
    // it.
    DestroyWindow(window);
}

}  // namespace
