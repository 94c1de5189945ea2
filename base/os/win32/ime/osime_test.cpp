// The IMM32 side of the input method layer, driven through a table of fake
// IMM32 functions: window messages go in through the raw input queue as the
// window procedure would post them, and the records come out of OsInputGet
// as the event layer would read them.
#include <windows.h>
#include <imm.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/osreg.h"
#include "base/os/osinput.h"
#include "base/os/win32/ime/osime_int.h"
#include "base/os/win32/osinput_int.h"
#include "testsupport/vh_test.h"

namespace {

// The handles are marker values that the fakes hand out and compare but do not dereference. They
// differ so that a test can tell which context reached a call.
const HIMC FAKE_CONTEXT = (HIMC)(uintptr_t)0x1234;
const HIMC FAKE_CREATED = (HIMC)(uintptr_t)0x5678;
const HIMC FAKE_OWN = (HIMC)(uintptr_t)0x9ABC;

// The cast through int32_t sign-extends the value where pointers are 64 bits wide: 0xE0010412
// becomes 0xFFFFFFFFE0010412. Layouts made here therefore compare alike however they were widened,
// as long as the widening kept the sign.
HKL Layout(uint32_t bits) {
    return (HKL)(intptr_t)(int32_t)bits;
}

// The low word is the language identifier, such as 0x0412 for Korean. The tests below also read an
// IME number from the high word: 0xE00E0804 has number 14 and 0xE0030404 has number 3.
const HKL KOREAN = Layout(0xE0010412);
const HKL JAPANESE = Layout(0xE0010411);
const HKL ENGLISH = Layout(0x04090409);
const HKL SIMPLIFIED = Layout(0xE00E0804);

// One ImmNotifyIME call without its handle, which FakeNotifyIME checks on the spot.
struct Notify {
    DWORD action, index, value;
};

// What the fake IMM32 answers and what it was asked.
struct FakeImm {
    // The defaults describe an English layout with an open IME in native mode, with no
    // composition, no candidates and no IME file name. A test changes just the answers it depends
    // on.
    HKL layout = ENGLISH;
    BOOL open = TRUE;
    DWORD conversion = IME_CMODE_NATIVE;
    // A missing entry reads as length 0, the same as an empty string. Wide strings, narrow
    // strings, attributes and clause offsets are all kept here as raw bytes.
    std::map<DWORD, std::vector<uint8_t>> comp;  // by GCS_ index
    LONG cursor = 0;
    std::vector<uint8_t> candidates;  // a CANDIDATELIST block
    std::string imeFile;
    // Calls are appended in the order they arrive. Start empties this list after attaching, so
    // index 0 is the first association a test causes itself.
    std::vector<std::pair<HWND, HIMC>> associations;
    std::vector<Notify> notifications;
    UINT virtualKey = 0;
    // These are GetKeyState results, in which the high bit, 0x8000, means that the key is down.
    SHORT ctrl = 0, shift = 0, capital = 0;
    // The major version is in the high word and the minor in the low word, so 5 << 16 | 1 is
    // version 5.1.
    DWORD versionMS = 0;  // 0: the IME file has no readable version
    ImeInputContext context = {};
    std::vector<uint8_t> privateData;
    std::wstring reading;
    INT readingError = -1;
    BOOL readingVertical = FALSE;
};
// The fakes are plain function pointers with no argument for test state, so the state has to be
// global. Start overwrites all of it.
FakeImm g_fakeImm;

HIMC WINAPI FakeGetContext(HWND) {
    return FAKE_CONTEXT;
}
BOOL WINAPI FakeReleaseContext(HWND, HIMC) {
    return TRUE;
}
// The result stands for the context the window had before, and it is the same whatever was
// associated earlier. That lets the shut-down check recognise the window's own context by its
// value.
HIMC WINAPI FakeAssociateContext(HWND window, HIMC himc) {
    g_fakeImm.associations.push_back({window, himc});
    return FAKE_OWN;
}
HIMC WINAPI FakeCreateContext() {
    return FAKE_CREATED;
}
BOOL WINAPI FakeDestroyContext(HIMC) {
    return TRUE;
}
BOOL WINAPI FakeGetConversionStatus(HIMC, LPDWORD conversion, LPDWORD sentence) {
    *conversion = g_fakeImm.conversion;
    *sentence = 0;
    return TRUE;
}
BOOL WINAPI FakeGetOpenStatus(HIMC) {
    return g_fakeImm.open;
}
// Follows the two-step protocol of IMM32: a call with zero bytes asks for the size, and a second
// call copies. The cursor position is the exception, since it comes back as the return value and
// the buffer is not touched.
LONG WINAPI FakeGetCompositionStringW(HIMC, DWORD index, LPVOID buffer, DWORD bytes) {
    if (index == GCS_CURSORPOS)
        return g_fakeImm.cursor;
    auto found = g_fakeImm.comp.find(index);
    if (found == g_fakeImm.comp.end())
        return 0;
    const std::vector<uint8_t>& data = found->second;
    if (!bytes)
        return (LONG)data.size();
    // A buffer smaller than the data gets as much as fits, and the return value is the number of
    // bytes copied, not the full size.
    const size_t n = bytes < data.size() ? bytes : data.size();
    memcpy(buffer, data.data(), n);
    return (LONG)n;
}
DWORD WINAPI FakeGetCandidateListW(HIMC, DWORD index, LPCANDIDATELIST list, DWORD bytes) {
    // Only list 0 exists. An empty block answers 0 to the size query as well, so the caller sees
    // no list at all.
    if (index != 0 || g_fakeImm.candidates.empty())
        return 0;
    if (!bytes)
        return (DWORD)g_fakeImm.candidates.size();
    const size_t n = bytes < g_fakeImm.candidates.size() ? bytes : g_fakeImm.candidates.size();
    memcpy(list, g_fakeImm.candidates.data(), n);
    return (DWORD)n;
}
UINT WINAPI FakeGetIMEFileNameA(HKL, LPSTR name, UINT chars) {
    // The terminator needs room too: "CHAJEI.IME" has 10 characters, so chars must be at least 11.
    // An empty name returns 0, which is how a test gets an IME without a file name.
    if (g_fakeImm.imeFile.empty() || chars <= g_fakeImm.imeFile.size())
        return 0;
    strcpy(name, g_fakeImm.imeFile.c_str());
    return (UINT)g_fakeImm.imeFile.size();
}
UINT WINAPI FakeGetVirtualKey(HWND) {
    return g_fakeImm.virtualKey;
}
BOOL WINAPI FakeNotifyIME(HIMC himc, DWORD action, DWORD index, DWORD value) {
    // The check sits in the fake so that it covers every notification in every test: the commands
    // must go to the context that was created, not to the one FakeGetContext returns.
    EXPECT_EQ(himc, FAKE_CREATED);
    g_fakeImm.notifications.push_back({action, index, value});
    return TRUE;
}
HKL WINAPI FakeGetKeyboardLayout(DWORD) {
    return g_fakeImm.layout;
}
// Keys other than these three read as up and not toggled, so the result does not depend on the
// real keyboard.
SHORT WINAPI FakeGetKeyState(int key) {
    switch (key) {
        case VK_CONTROL: return g_fakeImm.ctrl;
        case VK_SHIFT: return g_fakeImm.shift;
        case VK_CAPITAL: return g_fakeImm.capital;
        default: return 0;
    }
}
bool FakeFileVersion(const char*, VS_FIXEDFILEINFO* info) {
    // Version 0 makes the lookup fail, rather than succeed with a version of 0.0.
    if (!g_fakeImm.versionMS)
        return false;
    *info = {};
    info->dwFileVersionMS = g_fakeImm.versionMS;
    return true;
}
// The handle is ignored. The context's hPrivate field is what leads on to the private data, and
// PrivateBlocks::Build sets it.
ImeInputContext* WINAPI FakeLockIMC(HIMC) {
    return &g_fakeImm.context;
}
BOOL WINAPI FakeUnlockIMC(HIMC) {
    return TRUE;
}
LPVOID WINAPI FakeLockIMCC(HIMCC) {
    // The pointer goes straight into the vector, so resizing or reassigning privateData makes an
    // earlier result stale.
    return g_fakeImm.privateData.data();
}
BOOL WINAPI FakeUnlockIMCC(HIMCC) {
    return TRUE;
}
DWORD WINAPI FakeGetIMCCSize(HIMCC) {
    // This size is the bound for reading the private data. One test shrinks the vector to 6 bytes
    // to make the stored pointer run past it.
    return (DWORD)g_fakeImm.privateData.size();
}
// The return value is the full length in characters, whether or not a buffer was given. The error
// index and the direction are filled in on the size query too.
UINT WINAPI FakeGetReadingString(HIMC, UINT chars, LPWSTR buffer, PINT error, BOOL* vertical,
                                 PUINT maxLength) {
    *error = g_fakeImm.readingError;
    *vertical = g_fakeImm.readingVertical;
    *maxLength = 8;
    // The factor 2 turns UTF-16 characters into bytes. No terminator is written, so the caller has
    // to go by the returned count.
    if (buffer && chars)
        memcpy(buffer, g_fakeImm.reading.data(), std::min<size_t>(chars, g_fakeImm.reading.size()) * 2);
    return (UINT)g_fakeImm.reading.size();
}

// The table starts out zeroed, so whatever is not assigned here stays null: the narrow composition
// and candidate functions and GetReadingString. The variants below start from this table and
// change only what they need.
ImeImm FakeTable() {
    ImeImm t = {};
    t.ImmGetContext = FakeGetContext;
    t.ImmReleaseContext = FakeReleaseContext;
    t.ImmAssociateContext = FakeAssociateContext;
    t.ImmCreateContext = FakeCreateContext;
    t.ImmDestroyContext = FakeDestroyContext;
    t.ImmGetConversionStatus = FakeGetConversionStatus;
    t.ImmGetOpenStatus = FakeGetOpenStatus;
    t.ImmGetCompositionStringW = FakeGetCompositionStringW;
    t.ImmGetCandidateListW = FakeGetCandidateListW;
    t.ImmGetIMEFileNameA = FakeGetIMEFileNameA;
    t.ImmGetVirtualKey = FakeGetVirtualKey;
    t.ImmNotifyIME = FakeNotifyIME;
    t.ImmLockIMC = FakeLockIMC;
    t.ImmUnlockIMC = FakeUnlockIMC;
    t.ImmLockIMCC = FakeLockIMCC;
    t.ImmUnlockIMCC = FakeUnlockIMCC;
    t.ImmGetIMCCSize = FakeGetIMCCSize;
    return t;
}

const ImeImm s_table = FakeTable();

// The bytes pass through unchanged, because lengths are in bytes for both variants. A test that
// uses the narrow table must therefore store text in the layout's code page, not UTF-16.
LONG WINAPI FakeGetCompositionStringA(HIMC himc, DWORD index, LPVOID buffer, DWORD bytes) {
    return FakeGetCompositionStringW(himc, index, buffer, bytes);
}
DWORD WINAPI FakeGetCandidateListA(HIMC himc, DWORD index, LPCANDIDATELIST list, DWORD bytes) {
    return FakeGetCandidateListW(himc, index, list, bytes);
}

// Version 4.0 of the 9x family: only the narrow functions.
ImeImm NarrowTable() {
    ImeImm t = FakeTable();
    // The wide entries must be null here. Otherwise a caller that prefers them would still work
    // and the narrow path would go untested.
    t.ImmGetCompositionStringW = nullptr;
    t.ImmGetCandidateListW = nullptr;
    t.ImmGetCompositionStringA = FakeGetCompositionStringA;
    t.ImmGetCandidateListA = FakeGetCandidateListA;
    return t;
}
const ImeImm s_narrowTable = NarrowTable();

ImeImm ReadingTable() {
    ImeImm t = FakeTable();
    // Only this table offers GetReadingString. With s_table a reading string has to come from the
    // IME's private data instead.
    t.GetReadingString = FakeGetReadingString;
    return t;
}
const ImeImm s_readingTable = ReadingTable();
const ImeSystem s_system = {FakeGetKeyboardLayout, FakeGetKeyState, FakeFileVersion};

// Gives the bytes of the text without a terminator, so the length that the fake reports is exactly
// two bytes for each UTF-16 unit.
std::vector<uint8_t> Utf16Bytes(const std::wstring& text) {
    return std::vector<uint8_t>((const uint8_t*)text.data(),
                                (const uint8_t*)(text.data() + text.size()));
}

// A CANDIDATELIST block as IMM32 hands it out.
std::vector<uint8_t> CandidateBlock(const std::vector<std::wstring>& items, DWORD selection,
                                    DWORD pageStart, DWORD pageSize) {
    // The offset table starts at offsetof(dwOffset), because sizeof would already count the one
    // element the structure declares. For the items "a" and "b" the header is 24 + 2 * 4 = 32
    // bytes, the strings lie at 32 and 36, and the block is 40 bytes long.
    const size_t header = offsetof(CANDIDATELIST, dwOffset) + items.size() * sizeof(DWORD);
    std::vector<uint8_t> block(header);
    std::vector<DWORD> offsets;
    for (const std::wstring& item : items) {
        offsets.push_back((DWORD)block.size());
        std::vector<uint8_t> bytes = Utf16Bytes(item);
        block.insert(block.end(), bytes.begin(), bytes.end());
        // Two zero bytes make one UTF-16 terminator.
        block.push_back(0);
        block.push_back(0);
    }
    // The pointer is taken only after the last string is appended, because growing the vector can
    // move its storage.
    CANDIDATELIST* list = (CANDIDATELIST*)block.data();
    list->dwSize = (DWORD)block.size();
    // The style is the same in every block built here, so the different listStyle values that the
    // tests expect, 1 for Japanese and 0 for Korean, cannot come from it.
    list->dwStyle = IME_CAND_READ;
    list->dwCount = (DWORD)items.size();
    list->dwSelection = selection;
    list->dwPageStart = pageStart;
    list->dwPageSize = pageSize;
    memcpy(block.data() + offsetof(CANDIDATELIST, dwOffset), offsets.data(),
           offsets.size() * sizeof(DWORD));
    return block;
}

// A record as read by the event layer, with its payload copied out.
struct Record {
    // Read the data through the payload vector, not through msg.payload: Drain has already freed
    // what that pointer refers to.
    OsMsg msg;
    std::vector<uint8_t> payload;
};

// The strings lie back to back, each with its terminator, so each one has to be measured to find
// the next. Only curPageSize strings are present, even when the list's count is larger.
std::vector<std::wstring> CandidateStrings(const Record& record) {
    const auto* info = (const ImeCandidateInfo*)record.payload.data();
    std::vector<std::wstring> out;
    const wchar_t* s = info->strings;
    for (uint32_t i = 0; i < info->curPageSize; ++i) {
        out.emplace_back(s);
        s += out.back().size() + 1;
    }
    // The byte count includes the terminators: "abc" and "x" take 4 + 2 characters, which is 12
    // bytes.
    EXPECT_EQ(info->stringBytes, (uint32_t)((s - info->strings) * sizeof(wchar_t)));
    return out;
}

// A test sets the fake's answers, sends messages with Post and collects the result with Drain, or
// does both at once with One. The return value of Post and the records are separate results: a
// message can yield a record without being swallowed, and the other way round.
class ImeTest : public ::testing::Test {
protected:
    // The two windows are made once for the whole suite. They differ in style, overlapped against
    // popup, and the handling of WM_IME_SETCONTEXT and of status notifications depends on that.
    static void SetUpTestSuite() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ImeTestWindow";
        RegisterClassA(&wc);
        s_window = CreateWindowA("ImeTestWindow", "ime", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        s_popup = CreateWindowA("ImeTestWindow", "ime", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    }
    static void TearDownTestSuite() {
        DestroyWindow(s_window);
        DestroyWindow(s_popup);
        ImeSetTestHooks(nullptr);
    }

    // Most tests call Start again with their own layout, and that replaces everything set up here.
    void SetUp() override { Start(ENGLISH); }
    // Frees the payloads of records that a test left in the queue.
    void TearDown() override { Drain(); }

    // The order matters: the fake's answers and the hooks must be in place before the window is
    // attached and enabled, so that this work already runs against the fake functions.
    void Start(HKL layout, const ImeImm* table = &s_table, const FakeImm& fake = FakeImm()) {
        g_fakeImm = fake;
        // The layout argument wins over the layout in the fake that was passed in.
        g_fakeImm.layout = layout;
        OsInputResetForTest();
        const ImeTestHooks hooks = {table, &s_system, s_window};
        ImeSetTestHooks(&hooks);
        ImeAttachWindow(s_window);
        ImeEnable(s_window);
        // Drops the associations made by the set-up above, so that tests count only their own.
        g_fakeImm.associations.clear();
    }

    // A null window stands for s_window. The tests read a result of 1 as a message that was
    // swallowed and 0 as one that goes on to the default procedure.
    int Post(UINT message, WPARAM wParam, LPARAM lParam, HWND window = nullptr) {
        return OsInputPost(window ? window : s_window, message, wParam, lParam);
    }

    // Takes records until the queue is empty. The size of a payload is not stored with the
    // message, so it is worked out from the kind and from the lengths in the payload's own header.
    std::vector<Record> Drain() {
        std::vector<Record> records;
        OsMsg msg = {};
        while (OsInputGet(&msg)) {
            Record record = {msg, {}};
            if (msg.payload) {
                size_t bytes = 0;
                switch (msg.kind) {
                    case OSMSG_IME_CANDIDATE:
                    case OSMSG_IME_CANDIDATE_OPEN:
                        bytes = sizeof(ImeCandidateInfo);
                        break;
                    case OSMSG_IME_COMPOSITION: {
                        const auto* info = (const ImeCompositionInfo*)msg.payload;
                        // A composition payload is a header, then the text with its terminator,
                        // then the attribute runs. The two byte counts in the header cover the
                        // last two parts.
                        bytes = sizeof(*info) + info->textBytes + info->runBytes;
                        break;
                    }
                    case OSMSG_IME_READING:
                        bytes = sizeof(ImeReadingInfo) +
                                ((const ImeReadingInfo*)msg.payload)->readingBytes;
                        break;
                    default:
                        // A new kind of record with a payload must get a case above. Without one
                        // the test fails here and the copy stays empty, though the payload is
                        // still freed.
                        ADD_FAILURE() << "payload on kind " << msg.kind;
                }
                record.payload.assign((const uint8_t*)msg.payload,
                                      (const uint8_t*)msg.payload + bytes);
                // The reader of a record owns its payload, so the copy has to be made before this
                // call.
                MemFree(msg.payload);
            }
            records.push_back(record);
            // Clears the freed pointer, so that a record which leaves the payload unset cannot
            // bring it back and have it freed twice.
            msg = {};
        }
        return records;
    }

    // Posts one message and returns the single record it yields.
    Record One(UINT message, WPARAM wParam, LPARAM lParam) {
        Post(message, wParam, lParam);
        // The whole queue is taken, so a record left over from an earlier Post counts too and
        // makes the next check fail.
        std::vector<Record> records = Drain();
        // An ASSERT_ macro cannot be used in a function that returns a value, so a missing record
        // becomes an empty Record. Its payload is then empty as well.
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? Record{} : records[0];
    }

    // Changes only what the fake answers. Nothing is read until a WM_IME_COMPOSITION is posted,
    // and the string stays in place for later messages until it is replaced or Start runs.
    void SetComposition(const std::wstring& text, LONG cursor) {
        g_fakeImm.comp[GCS_COMPSTR] = Utf16Bytes(text);
        g_fakeImm.cursor = cursor;
    }

    static HWND s_window;
    static HWND s_popup;
};

HWND ImeTest::s_window;
HWND ImeTest::s_popup;

TEST_F(ImeTest, CandidatePageSizeIsCappedAtTen) {
    // The columns are the page size the IME asks for, the page size reported and the number of
    // strings copied. Sizes 12 and 11 lie above the limit, 10 lies on it, and 9 and 3 pass through
    // unchanged.
    const struct {
        DWORD imePageSize;
        uint32_t pageSize;
        uint32_t copied;
    } cases[] = {
        {12, 10, 10},
        {11, 10, 10},
        {10, 10, 10},
        {9, 9, 9},
        {3, 3, 3},
    };
    Start(JAPANESE);
    std::vector<std::wstring> items;
    for (int i = 0; i < 30; ++i)
        items.push_back(L"c" + std::to_wstring(i));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.imePageSize);
        g_fakeImm.candidates = CandidateBlock(items, 0, 0, c.imePageSize);
        // In these notifications lParam is a bit mask of candidate lists, so 1 means list 0.
        EXPECT_EQ(Post(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1), 1);
        std::vector<Record> records = Drain();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].msg.kind, (uint32_t)OSMSG_IME_CANDIDATE_OPEN);
        const auto* info = (const ImeCandidateInfo*)records[0].payload.data();
        // The cap applies to the page only; the count still covers the whole list.
        EXPECT_EQ(info->count, 30u);
        EXPECT_EQ(info->pageSize, c.pageSize);
        EXPECT_EQ(info->curPageSize, c.copied);
        EXPECT_EQ(info->listStyle, 1u);
        EXPECT_EQ(info->selection, 0u);
        std::vector<std::wstring> strings = CandidateStrings(records[0]);
        ASSERT_EQ(strings.size(), c.copied);
        EXPECT_EQ(strings.front(), L"c0");
    }
}

TEST_F(ImeTest, JapanesePageFollowsTheSelection) {
    Start(JAPANESE);
    std::vector<std::wstring> items;
    for (int i = 0; i < 25; ++i)
        items.push_back(L"k" + std::to_wstring(i));
    // The IME says the page starts at 0 but has selected candidate 13: the
    // page shown is the one that holds it.
    g_fakeImm.candidates = CandidateBlock(items, 13, 0, 9);
    Record record = One(WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
    EXPECT_EQ(record.msg.kind, (uint32_t)OSMSG_IME_CANDIDATE);
    const auto* info = (const ImeCandidateInfo*)record.payload.data();
    // Pages are counted from the start of the list in steps of the page size: 13 / 9 is 1, so the
    // page starts at 1 * 9 = 9. The selection stays an index into the whole list.
    EXPECT_EQ(info->pageStart, 9u);
    EXPECT_EQ(info->selection, 13u);
    EXPECT_EQ(CandidateStrings(record).front(), L"k9");
    // The last page is cut at the list's end.
    g_fakeImm.candidates = CandidateBlock(items, 22, 0, 9);
    record = One(WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
    // The pointer must be fetched again, because assigning to record replaced the payload it
    // pointed into.
    info = (const ImeCandidateInfo*)record.payload.data();
    // 22 / 9 is 2, so the page starts at 18, and 25 - 18 leaves 7 candidates.
    EXPECT_EQ(info->pageStart, 18u);
    EXPECT_EQ(info->curPageSize, 7u);
}

TEST_F(ImeTest, SimplifiedChinesePagesAreCutByLength) {
    // The candidates below are 2, 3, 4, 1 and 6 characters long. The first three add up to exactly
    // 9 and a fourth would make 10, so the first page has 3 entries. The last two make 7 and form
    // the second page, which starts at 3. The IME's own page size of 9 is not what gets reported.
    const struct {
        DWORD selection;
        uint32_t pageStart, pageSize;
    } cases[] = {{1, 0, 3}, {2, 0, 3}, {3, 3, 2}, {4, 3, 2}};
    // IME number 4 of a Simplified Chinese layout: pages end before a
    // candidate that would take them past 9 characters.
    Start(Layout(0xE0040804));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection);
        g_fakeImm.candidates =
            CandidateBlock({L"ab", L"cde", L"fghi", L"j", L"klmnop"}, c.selection, 0, 9);
        Record record = One(WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 1);
        const auto* info = (const ImeCandidateInfo*)record.payload.data();
        EXPECT_EQ(info->pageStart, c.pageStart);
        EXPECT_EQ(info->pageSize, c.pageSize);
        EXPECT_EQ(info->curPageSize, c.pageSize);
        EXPECT_EQ(info->selection, 0xFFFFFFFFu);  // the IME is not recognised
        EXPECT_EQ(info->listStyle, 1u);
    }
}

TEST_F(ImeTest, CandidatesAreCutAtTheFirstSpaceOrAt255) {
    Start(JAPANESE);
    // The cut is made on each candidate by itself, so a long or cut candidate does not affect its
    // neighbours.
    const std::wstring longItem(300, L'x');
    std::wstring spaced = std::wstring(400, L'y');
    // The space is at index 254, the last position within the limit of 255. The result is 254
    // characters long, one less than for a candidate without a space.
    spaced[254] = L' ';
    g_fakeImm.candidates = CandidateBlock(
        {L"abc def", longItem, L"tab\there", L"plain", L" lead", spaced}, 0, 0, 9);
    Record record = One(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    std::vector<std::wstring> strings = CandidateStrings(record);
    ASSERT_EQ(strings.size(), 6u);
    EXPECT_EQ(strings[0], L"abc");
    EXPECT_EQ(strings[1], std::wstring(255, L'x'));
    EXPECT_EQ(strings[2], L"tab");
    EXPECT_EQ(strings[3], L"plain");
    // A leading space leaves an empty string, which still takes its place on the page. Dropping it
    // would shift the indexes of the candidates after it.
    EXPECT_EQ(strings[4], L"");
    EXPECT_EQ(strings[5], std::wstring(254, L'y'));
}

TEST_F(ImeTest, BrokenCandidateListGivesNoRecord) {
    Start(JAPANESE);
    // This block is 40 bytes long, so the offset 5000 written next lies far outside it.
    std::vector<uint8_t> block = CandidateBlock({L"a", L"b"}, 0, 0, 9);
    // An offset beyond the block.
    ((CANDIDATELIST*)block.data())->dwOffset[1] = 5000;
    g_fakeImm.candidates = block;
    // One bad offset rejects the whole list, although the first candidate is sound. A shortened
    // page would no longer match the IME's indexes.
    EXPECT_EQ(Post(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1), 0);
    EXPECT_TRUE(Drain().empty());
    // A count the block cannot hold.
    block = CandidateBlock({L"a"}, 0, 0, 9);
    ((CANDIDATELIST*)block.data())->dwCount = 100000;
    // The offset table alone would need 400000 bytes for this count, while the block has 32. The
    // count therefore has to be checked against the block size before any offset is read.
    g_fakeImm.candidates = block;
    EXPECT_EQ(Post(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1), 0);
    EXPECT_TRUE(Drain().empty());
    // A list other than list 0 is left to the default procedure.
    g_fakeImm.candidates = CandidateBlock({L"a"}, 0, 0, 9);
    // The mask 2 names list 1. The block for list 0 is valid here, so it is the mask that keeps
    // the record from being made.
    EXPECT_EQ(Post(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 2), 0);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(ImeTest, KoreanCompositionShowsABlockCaret) {
    Start(KOREAN);
    // The length includes the terminator, so two characters are passed as 3.
    ImeSetEditText(L"ab", 3);
    ImeSetSelection(2, 2, 2);
    SetComposition(L"\xD55C", 0);
    EXPECT_EQ(Post(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_CURSORPOS), 1);
    std::vector<Record> records = Drain();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].msg.kind, (uint32_t)OSMSG_IME_COMPOSITION);
    const auto* info = (const ImeCompositionInfo*)records[0].payload.data();
    EXPECT_EQ(info->blockCaret, 1u);
    EXPECT_EQ(info->composing, 1u);
    EXPECT_EQ(info->start, 2u);
    EXPECT_EQ(info->end, 3u);
    // The caret is the composition start plus the IME's cursor, 2 + 0.
    EXPECT_EQ(info->caret, 2u);
    // Two characters of edit text, one of composition and the terminator make 4 characters, or 8
    // bytes.
    EXPECT_EQ(info->textBytes, 8u);
    EXPECT_EQ(std::wstring((const wchar_t*)(info + 1)), L"ab\xD55C");

    // Korean candidate records carry no selection.
    g_fakeImm.candidates = CandidateBlock({L"\xD55C", L"\x6F22"}, 1, 0, 9);
    Record record = One(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    const auto* candidates = (const ImeCandidateInfo*)record.payload.data();
    // The list itself has candidate 1 selected, so 0xFFFFFFFF shows that the selection was left
    // out on purpose and not merely copied.
    EXPECT_EQ(candidates->selection, 0xFFFFFFFFu);
    EXPECT_EQ(candidates->listStyle, 0u);
}

TEST_F(ImeTest, JapaneseClauseRunsAreOffsetByTheCompositionStart) {
    Start(JAPANESE);
    // The composition goes in at position 3, between "abc" and "XYZ". All positions in the record
    // count from the start of the combined text: the start is 3, the end 3 + 6 = 9 and the caret 3
    // + 2 = 5.
    ImeSetEditText(L"abcXYZ", 7);
    ImeSetSelection(3, 3, 3);
    SetComposition(L"\x3042\x3044\x3046\x3048\x304A\x304B", 2);
    // There is one attribute byte for each character, and both characters of a clause have the
    // same one. The value 0x42 is not a known attribute and has to come out as IME_ATTR_OTHER.
    g_fakeImm.comp[GCS_COMPATTR] = {ATTR_TARGET_CONVERTED, ATTR_TARGET_CONVERTED, ATTR_CONVERTED,
                                 ATTR_CONVERTED, 0x42, 0x42};
    // The values are boundaries, one more than there are clauses: clause i runs from entry i to
    // entry i + 1. With the start of 3 added they give 3 to 5, 5 to 7 and 7 to 9.
    const uint32_t clauses[] = {0, 2, 4, 6};
    g_fakeImm.comp[GCS_COMPCLAUSE].assign((const uint8_t*)clauses, (const uint8_t*)(clauses + 4));
    Record record = One(WM_IME_COMPOSITION, 0, GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE);
    const auto* info = (const ImeCompositionInfo*)record.payload.data();
    EXPECT_EQ(info->start, 3u);
    EXPECT_EQ(info->end, 9u);
    EXPECT_EQ(info->caret, 5u);
    EXPECT_EQ(info->blockCaret, 0u);
    EXPECT_EQ(std::wstring((const wchar_t*)(info + 1)),
              L"abc\x3042\x3044\x3046\x3048\x304A\x304BXYZ");
    ASSERT_EQ(info->runCount, 3u);
    // Each run is three 32-bit values, so three runs take 3 * 12 bytes.
    EXPECT_EQ(info->runBytes, 36u);
    // The runs begin straight after the text and its terminator, so textBytes is the distance from
    // the end of the header.
    const auto* runs = (const ImeAttrRun*)((const uint8_t*)(info + 1) + info->textBytes);
    const ImeAttrRun expected[] = {{3, 5, IME_ATTR_TARGET_CONVERTED},
                                   {5, 7, IME_ATTR_CONVERTED},
                                   {7, 9, IME_ATTR_OTHER}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].start, expected[i].start) << i;
        EXPECT_EQ(runs[i].end, expected[i].end) << i;
        EXPECT_EQ(runs[i].attr, expected[i].attr) << i;
    }

    // A clause list that does not end with the length: the last clause runs
    // to the end with attribute 0.
    const uint32_t open[] = {0, 4};
    g_fakeImm.comp[GCS_COMPCLAUSE].assign((const uint8_t*)open, (const uint8_t*)(open + 2));
    // The end of 9 is the one the first record reported. With it the second composition again
    // covers 3 to 9.
    ImeSetSelection(3, 3, 9);
    // The message announces only the string, yet the new clause list shows up in the runs.
    // Attributes and clauses are therefore read along with the string, whatever the other flags
    // say.
    record = One(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    info = (const ImeCompositionInfo*)record.payload.data();
    ASSERT_EQ(info->runCount, 2u);
    runs = (const ImeAttrRun*)((const uint8_t*)(info + 1) + info->textBytes);
    EXPECT_EQ(runs[0].start, 3u);
    EXPECT_EQ(runs[0].end, 7u);
    EXPECT_EQ(runs[0].attr, (uint32_t)IME_ATTR_TARGET_CONVERTED);
    EXPECT_EQ(runs[1].start, 7u);
    EXPECT_EQ(runs[1].end, 9u);
    // The attribute bytes for these two characters are still 0x42, so the 0 expected here does not
    // come from the attribute string.
    EXPECT_EQ(runs[1].attr, (uint32_t)IME_ATTR_INPUT);
}

TEST_F(ImeTest, NarrowFunctionsAreWidenedWithTheLayoutsCodePage) {
    Start(Layout(0xE0010411), &s_narrowTable);
    // Shift-JIS: two double-byte characters and one single-byte one; the
    // attributes come one per byte, the clauses and cursor in bytes.
    const char sjis[] = "\x82\xA0\x82\xA2" "a";
    // Five bytes are stored, without the terminator.
    g_fakeImm.comp[GCS_COMPSTR].assign(sjis, sjis + 5);
    // Byte 4 lies after two double-byte characters, so the caret has to come out as character 2.
    g_fakeImm.cursor = 4;
    g_fakeImm.comp[GCS_COMPATTR] = {1, 1, 2, 2, 3};
    // The byte boundaries 0, 2, 4 and 5 become the character boundaries 0, 1, 2 and 3. The
    // attribute bytes 1, 1, 2, 2, 3 likewise become 1, 2, 3, one for each character.
    const uint32_t clauses[] = {0, 2, 4, 5};
    g_fakeImm.comp[GCS_COMPCLAUSE].assign((const uint8_t*)clauses, (const uint8_t*)(clauses + 4));
    Record record = One(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    const auto* info = (const ImeCompositionInfo*)record.payload.data();
    EXPECT_EQ(std::wstring((const wchar_t*)(info + 1)), L"\x3042\x3044" L"a");
    EXPECT_EQ(info->end, 3u);
    EXPECT_EQ(info->caret, 2u);
    ASSERT_EQ(info->runCount, 3u);
    const auto* runs = (const ImeAttrRun*)((const uint8_t*)(info + 1) + info->textBytes);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].start, i);
        EXPECT_EQ(runs[i].end, i + 1);
        EXPECT_EQ(runs[i].attr, i + 1);
    }

    // A narrow candidate list is rebuilt with wide strings.
    std::vector<uint8_t> block(offsetof(CANDIDATELIST, dwOffset) + 4);
    const DWORD offset = (DWORD)block.size();
    const char item[] = "\x82\xA0 x";
    // sizeof counts the terminator, so the string in the block is closed. The cast that follows
    // has to wait until after this insertion, which may move the block.
    block.insert(block.end(), item, item + sizeof(item));
    CANDIDATELIST* list = (CANDIDATELIST*)block.data();
    list->dwSize = (DWORD)block.size();
    list->dwCount = 1;
    list->dwPageSize = 9;
    list->dwOffset[0] = offset;
    g_fakeImm.candidates = block;
    record = One(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    // The text is cut at the space here too, so a narrow list follows the same rule as a wide one.
    EXPECT_EQ(CandidateStrings(record), (std::vector<std::wstring>{L"\x3042"}));
}

TEST_F(ImeTest, CompositionAndResultAreCutAt255Characters) {
    Start(JAPANESE);
    SetComposition(std::wstring(300, L'a'), 400);
    Record record = One(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    const auto* info = (const ImeCompositionInfo*)record.payload.data();
    EXPECT_EQ(info->end, 255u);
    EXPECT_EQ(info->caret, 255u);  // a cursor past the string stays at its end
    // The size is that of 255 characters and the terminator, 512 bytes.
    EXPECT_EQ(info->textBytes, 256u * 2);

    // The result replaces the composition and ends it.
    g_fakeImm.comp[GCS_RESULTSTR] = Utf16Bytes(std::wstring(260, L'r'));
    record = One(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    info = (const ImeCompositionInfo*)record.payload.data();
    EXPECT_EQ(info->composing, 0u);
    // An ended composition has its start and end at the same place, just behind the inserted
    // result.
    EXPECT_EQ(info->start, 255u);
    EXPECT_EQ(info->end, 255u);
    EXPECT_EQ(std::wstring((const wchar_t*)(info + 1)), std::wstring(255, L'r'));
}

TEST_F(ImeTest, ResultStringReplacesTheComposition) {
    Start(JAPANESE);
    ImeSetEditText(L"[]", 3);
    ImeSetSelection(1, 1, 1);
    SetComposition(L"\x304B\x306A", 2);
    Drain();
    One(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    // The composition string stays in the fake next to the result; the flags in the message decide
    // which of the two is used.
    g_fakeImm.comp[GCS_RESULTSTR] = Utf16Bytes(L"\x4EEE");
    Record record = One(WM_IME_COMPOSITION, 0, GCS_RESULTSTR);
    const auto* info = (const ImeCompositionInfo*)record.payload.data();
    EXPECT_EQ(std::wstring((const wchar_t*)(info + 1)), L"[\x4EEE]");
    EXPECT_EQ(info->composing, 0u);
    // The result went in at position 1 and is one character long, so both ends move to 2. The two
    // characters composed before are gone.
    EXPECT_EQ(info->start, 2u);
    EXPECT_EQ(info->end, 2u);
    // The end of the composition clears what is left of it.
    record = One(WM_IME_ENDCOMPOSITION, 0, 0);
    info = (const ImeCompositionInfo*)record.payload.data();
    // The position stays where the result ended, while the caret and the runs are cleared.
    EXPECT_EQ(info->start, 2u);
    EXPECT_EQ(info->caret, 0u);
    EXPECT_EQ(info->runCount, 0u);

    // A selection beyond the control's text puts the composition at its end.
    ImeSetSelection(50, 40, 60);
    record = One(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    info = (const ImeCompositionInfo*)record.payload.data();
    // The text now has 3 characters, so the start is limited to 3 and the two composed characters
    // end at 5.
    EXPECT_EQ(info->start, 3u);
    EXPECT_EQ(info->end, 5u);
    EXPECT_EQ(std::wstring((const wchar_t*)(info + 1)), L"[\x4EEE]\x304B\x306A");
}

TEST_F(ImeTest, LayoutChangeReportsTheNewLanguage) {
    Start(JAPANESE);
    // The new layout comes in lParam. The fake still answers Japanese here, so the record has to
    // be taken from the message and not from a query.
    Record record = One(WM_INPUTLANGCHANGE, 0, (LPARAM)ENGLISH);
    EXPECT_EQ(record.msg.kind, (uint32_t)OSMSG_IME_STATE);
    EXPECT_EQ(record.msg.x, 0);
    EXPECT_EQ(record.msg.flag, (uint32_t)IME_LANG_NONE);
    EXPECT_EQ(record.msg.value, 1u);

    // In Korean an open IME in alphanumeric mode counts as closed.
    g_fakeImm.conversion = 0;
    record = One(WM_INPUTLANGCHANGE, 0, (LPARAM)KOREAN);
    EXPECT_EQ(record.msg.flag, (uint32_t)IME_LANG_KOR);
    EXPECT_EQ(record.msg.value, 0u);
    g_fakeImm.conversion = IME_CMODE_NATIVE;
    // The layout is still the Korean one from the message before. Only the native mode has come
    // back, and that alone turns the state to open.
    record = One(WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
    EXPECT_EQ(record.msg.value, 1u);

    // Traditional Chinese reports the layout's IME number.
    g_fakeImm.layout = Layout(0xE0030404);
    // This message carries no layout, so the language has to be asked for, and the fake now
    // answers with the Traditional Chinese one.
    record = One(WM_IME_SETCONTEXT, 1, 0);
    EXPECT_EQ(record.msg.flag, (uint32_t)IME_LANG_CHT);
    // The open flag is in the low word and the IME number, 3 for 0xE0030404, in the high word.
    EXPECT_EQ(record.msg.value, 1u | 3u << 16);
    g_fakeImm.open = FALSE;
    record = One(WM_IME_NOTIFY, IMN_SETCONVERSIONMODE, 0);
    // A closed IME reports 0 as a whole, so the IME number is gone too and not just the open flag.
    EXPECT_EQ(record.msg.value, 0u);
    // WM_IME_SETCONTEXT with wParam 0 makes no record.
    Post(WM_IME_SETCONTEXT, 0, 0);
    EXPECT_TRUE(Drain().empty());
}

TEST_F(ImeTest, SetContextIsSwallowedOnlyInAPopupWindow) {
    // The same two messages go to both windows, so the window style alone explains the different
    // results.
    EXPECT_EQ(Post(WM_IME_SETCONTEXT, 1, 0, s_popup), 1);
    EXPECT_EQ(Post(WM_IME_SETCONTEXT, 1, 0, s_window), 0);
    EXPECT_EQ(Post(WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0, s_popup), 1);
    EXPECT_EQ(Post(WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0, s_window), 0);
    // The start of a composition is swallowed in the overlapped window as well, unlike the
    // messages above.
    EXPECT_EQ(Post(WM_IME_STARTCOMPOSITION, 0, 0), 1);
    EXPECT_EQ(Post(WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 1), 1);
    // Whether a close notification is swallowed depends on the list mask, but whether it makes a
    // record does not, as the count below shows.
    EXPECT_EQ(Post(WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 2), 0);
    EXPECT_EQ(Post(WM_CHAR, 'a', 0), 0);
    std::vector<Record> records = Drain();
    unsigned closes = 0;
    // The messages above leave other kinds of record in the queue too, so only the close records
    // are counted.
    for (const Record& r : records)
        closes += r.msg.kind == OSMSG_IME_CANDIDATE_CLOSE;
    // Both close notifications become records: the translator does not
    // look at the list number.
    EXPECT_EQ(closes, 2u);
}

TEST_F(ImeTest, KeysAnImeProcessesAreWithheldFromIt) {
    // The key is the one ImmGetVirtualKey reports behind VK_PROCESSKEY. The entries that expect 0
    // are mostly the same keys with a modifier missing, which shows that the combination decides
    // and not the key alone: F7 needs Shift, and F10 needs both Ctrl and Shift.
    const struct {
        UINT key;
        bool ctrl, shift;
        int consumed;
    } cases[] = {
        {VK_F7, false, true, 1},   {VK_F10, true, true, 1}, {VK_BACK, true, false, 1},
        {'Y', true, false, 1},     {VK_F2, false, false, 1}, {VK_APPS, false, false, 1},
        {VK_F7, false, false, 0},  {'A', true, false, 0},    {VK_F10, false, true, 0},
        {VK_F6, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        g_fakeImm.virtualKey = c.key;
        g_fakeImm.ctrl = c.ctrl ? (SHORT)0x8000 : 0;
        g_fakeImm.shift = c.shift ? (SHORT)0x8000 : 0;
        // The message goes through the thread's real message queue, because ImeGetMessage takes
        // its input from there and not from OsInputPost.
        PostMessageA(s_window, WM_KEYDOWN, VK_PROCESSKEY, 0);
        MSG msg;
        // The start value is neither 0 nor 1, so a call that leaves the flag unset fails the
        // check.
        int consumed = -1;
        ASSERT_GT(ImeGetMessage(&msg, &consumed), 0);
        EXPECT_EQ(msg.message, (UINT)WM_KEYDOWN);
        EXPECT_EQ(consumed, c.consumed);
    }
    // A key the IME does not process is never withheld.
    g_fakeImm.virtualKey = VK_F7;
    // With these answers VK_PROCESSKEY would be withheld, as the first table entry shows. The
    // message below carries VK_F7 itself, so only wParam makes the difference.
    g_fakeImm.shift = (SHORT)0x8000;
    PostMessageA(s_window, WM_KEYDOWN, VK_F7, 0);
    MSG msg;
    int consumed = -1;
    ASSERT_GT(ImeGetMessage(&msg, &consumed), 0);
    EXPECT_EQ(consumed, 0);
}

TEST_F(ImeTest, CommandsReachTheCreatedContext) {
    // This one call makes two notifications, the selection and the start of the page, both with
    // the value 7. That is why four calls give five entries.
    ImeCandidateSelectPage(0, 7);
    ImeCandidateClose(0);
    ImeCompositionCancel();
    ImeCompositionComplete();
    const Notify expected[] = {
        {NI_SELECTCANDIDATESTR, 0, 7}, {NI_SETCANDIDATE_PAGESTART, 0, 7},
        {NI_CLOSECANDIDATE, 0, 0},     {NI_COMPOSITIONSTR, CPS_CANCEL, 0},
        {NI_COMPOSITIONSTR, CPS_COMPLETE, 0},
    };
    // Has to be an ASSERT_, because the loop indexes the list up to this count.
    ASSERT_EQ(g_fakeImm.notifications.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g_fakeImm.notifications[i].action, expected[i].action) << i;
        EXPECT_EQ(g_fakeImm.notifications[i].index, expected[i].index) << i;
        EXPECT_EQ(g_fakeImm.notifications[i].value, expected[i].value) << i;
    }
    ImeDisable(s_window);
    // Enabling has to bring back the context that was created at the start, after disabling has
    // put null in its place.
    ImeEnable(s_window);
    ASSERT_EQ(g_fakeImm.associations.size(), 2u);
    EXPECT_EQ(g_fakeImm.associations[0].second, (HIMC) nullptr);
    EXPECT_EQ(g_fakeImm.associations[1].second, FAKE_CREATED);
    // Shut-down gives the window its own context back.
    ImeShutdown();
    ASSERT_EQ(g_fakeImm.associations.size(), 3u);
    // This is the handle FakeAssociateContext returned as the earlier one, so it must have been
    // kept since the window was first given another context.
    EXPECT_EQ(g_fakeImm.associations[2].second, FAKE_OWN);
}

TEST_F(ImeTest, SimplifiedChineseCharactersArePostedAsImeCharacters) {
    Start(SIMPLIFIED);
    // Not recognised (no file name), index 14: the open IME decides.
    EXPECT_EQ(Post(WM_CHAR, L'x', 0), 0);
    std::vector<Record> records = Drain();
    // One WM_CHAR yields two records, the IME character first and the ordinary one after it. The
    // message is not swallowed, so the ordinary record still has to come.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].msg.kind, (uint32_t)OSMSG_IME_CHAR);
    EXPECT_EQ(records[0].msg.value, (uint32_t)L'x');
    EXPECT_EQ(records[1].msg.kind, (uint32_t)OSMSG_CHAR);
    g_fakeImm.conversion = 0x500;
    Post(WM_CHAR, L'x', 0);
    // The one record left is the ordinary character; the conversion mode suppresses only the
    // additional one.
    EXPECT_EQ(Drain().size(), 1u);
    // Shift held: never.
    g_fakeImm.conversion = IME_CMODE_NATIVE;
    // The conversion mode is back to the value that gave two records, so the held key alone
    // accounts for the missing one.
    g_fakeImm.shift = (SHORT)0x8000;
    Post(WM_CHAR, L'x', 0);
    EXPECT_EQ(Drain().size(), 1u);
}

TEST_F(ImeTest, MissingFunctionsMakeNoRecords) {
    // Every function pointer is null. Start is not used, because it would also enable the window,
    // and this test only attaches it.
    ImeImm bare = {};
    OsInputResetForTest();
    const ImeTestHooks hooks = {&bare, &s_system, s_window};
    ImeSetTestHooks(&hooks);
    ImeAttachWindow(s_window);
    EXPECT_EQ(Post(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1), 0);
    Post(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    Post(WM_INPUTLANGCHANGE, 0, (LPARAM)JAPANESE);
    ImeCandidateClose(0);
    std::vector<Record> records = Drain();
    // The composition record still copies the (unchanged) edit text.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].msg.kind, (uint32_t)OSMSG_IME_COMPOSITION);
}

TEST_F(ImeTest, RecognisedChineseImeSendsItsReadingString) {
    FakeImm fake;
    fake.imeFile = "CHAJEI.IME";
    fake.versionMS = 5 << 16 | 1;
    fake.reading = L"\x3105\x3106\x3107";
    fake.readingError = 1;
    Start(Layout(0xE0080404), &s_readingTable, fake);
    // Version 5.1 swallows the private notifications 16, 17 and 26 to 28.
    EXPECT_EQ(Post(WM_IME_NOTIFY, IMN_PRIVATE, 16), 1);
    EXPECT_EQ(Post(WM_IME_NOTIFY, IMN_PRIVATE, 2), 0);
    std::vector<Record> records = Drain();
    ASSERT_EQ(records.size(), 2u);
    for (const Record& record : records) {
        EXPECT_EQ(record.msg.kind, (uint32_t)OSMSG_IME_READING);
        const auto* info = (const ImeReadingInfo*)record.payload.data();
        EXPECT_EQ(info->horizontal, 1u);
        EXPECT_EQ(info->count, 3u);
        EXPECT_EQ(info->errorIndex, 1u);
        // Each entry takes two 16-bit words with the character in the first, so word 4 is the
        // third character.
        EXPECT_EQ(((const uint16_t*)(info + 1))[4], 0x3107);
    }
    // No reading string while a candidate list is open.
    g_fakeImm.candidates = CandidateBlock({L"a"}, 0, 0, 9);
    Post(WM_IME_NOTIFY, IMN_OPENCANDIDATE, 1);
    // The notification that gave a reading above now gives none, which leaves the candidate record
    // as the only one.
    Post(WM_IME_NOTIFY, IMN_PRIVATE, 16);
    records = Drain();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].msg.kind, (uint32_t)OSMSG_IME_CANDIDATE_OPEN);
    // A recognised Traditional Chinese IME's records carry the selection.
    EXPECT_EQ(((const ImeCandidateInfo*)records[0].payload.data())->selection, 0u);

    // The same IME without a readable version is not recognised: its
    // composition goes out as a reading string instead.
    fake.versionMS = 0;
    Start(Layout(0xE0080404), &s_readingTable, fake);
    // The return value was 1 for the same notification while the IME was recognised.
    EXPECT_EQ(Post(WM_IME_NOTIFY, IMN_PRIVATE, 16), 0);
    SetComposition(L"\x3105", 1);
    Post(WM_IME_COMPOSITION, 0, GCS_COMPSTR);
    records = Drain();
    // The reading is posted while the message is filtered, before the
    // message itself is queued.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].msg.kind, (uint32_t)OSMSG_IME_READING);
    // The fake's error index is still 1, so 0xFFFFFFFF shows that this reading was made from the
    // composition and not by GetReadingString.
    EXPECT_EQ(((const ImeReadingInfo*)records[0].payload.data())->errorIndex, 0xFFFFFFFFu);
    EXPECT_EQ(((const ImeReadingInfo*)records[0].payload.data())->horizontal, 1u);
    EXPECT_EQ(records[1].msg.kind, (uint32_t)OSMSG_IME_COMPOSITION);
    // The text already goes out as a reading string, so the composition record must not present it
    // a second time as being composed.
    EXPECT_EQ(((const ImeCompositionInfo*)records[1].payload.data())->composing, 0u);
}

// A reading block reached through the private data: a pointer at
// `privateOffset`, then (when blockOffset >= 0) a pointer at blockOffset of
// that block.
struct PrivateBlocks {
    // The fake holds raw pointers into these two buffers, and copying a FakeImm copies just the
    // pointers. The object must therefore live until the last message that reads them has been
    // posted.
    std::vector<uint8_t> outer = std::vector<uint8_t>(0x40);
    std::vector<uint8_t> inner = std::vector<uint8_t>(0xC0);

    // Fills the fake before it is handed to Start, which copies it. With a privateOffset of 4 and
    // a blockOffset of 0x18 the path is private data + 4 to outer, then outer + 0x18 to inner,
    // where the reading block lies.
    void Build(FakeImm* fake, uint32_t privateOffset, int blockOffset, uint32_t privateSize) {
        // The handle only has to be non-null, since FakeLockIMCC ignores its value.
        fake->context.hPrivate = (HIMCC)(uintptr_t)1;
        fake->privateData.assign(privateSize, 0);
        const uint8_t* target = blockOffset >= 0 ? outer.data() : inner.data();
        if (privateOffset + sizeof(void*) <= privateSize)
            memcpy(fake->privateData.data() + privateOffset, &target, sizeof(target));
        if (blockOffset >= 0) {
            const uint8_t* innerPtr = inner.data();
            // A byte copy is used because the offsets need not be aligned for a pointer. The
            // caller has to keep blockOffset plus the pointer size within the 0x40 bytes of outer.
            memcpy(outer.data() + blockOffset, &innerPtr, sizeof(innerPtr));
        }
    }
    void Put32(uint32_t offset, uint32_t value) { memcpy(inner.data() + offset, &value, 4); }
    void PutBytes(uint32_t offset, const void* bytes, size_t n) {
        memcpy(inner.data() + offset, bytes, n);
    }
};

TEST_F(ImeTest, ReadingStringFromThePrivateDataOfOlderImes) {
    // The keyboard mapping is read from the real registry of the current user, so the test writes
    // it there and removes the key again before the later cases run.
    const wchar_t* const key = L"software\\microsoft\\windows\\currentversion\\MSTCIPH";
    OsRegKey reg = OsRegCreateKey(OS_REG_CURRENT_USER, key, OS_REG_ACCESS_ALL);
    ASSERT_TRUE(reg);
    // The mapping decides the direction: 0x22 and 0x24 give a horizontal reading, 0x25 a vertical
    // one.
    for (uint32_t mapping : {0x22u, 0x24u, 0x25u}) {
        SCOPED_TRACE(mapping);
        ASSERT_TRUE(OsRegSetDword(reg, L"keyboard mapping", mapping));
        // Version 5.1 Traditional: two pointers, UTF-16 at 0x40.
        PrivateBlocks blocks;
        FakeImm fake;
        fake.imeFile = "MSTCIPHA.IME";
        fake.versionMS = 5 << 16 | 1;
        // The private block ends right after its pointer, so this is the smallest size that still
        // works.
        blocks.Build(&fake, 4, 0x18, 4 + sizeof(void*));
        const wchar_t reading[] = L"\x3105\x3106\x3107";
        // Six bytes are three characters without a terminator. The length at 0x60 and the error
        // index at 0x64 are what bound the text.
        blocks.PutBytes(0x40, reading, 6);
        blocks.Put32(0x60, 3);
        blocks.Put32(0x64, 2);
        // This table has no GetReadingString, so the reading can only come from the private data.
        Start(Layout(0xE0080404), &s_table, fake);
        EXPECT_EQ(Post(WM_IME_NOTIFY, IMN_PRIVATE, 26), 1);
        std::vector<Record> records = Drain();
        ASSERT_EQ(records.size(), 1u);
        const auto* info = (const ImeReadingInfo*)records[0].payload.data();
        EXPECT_EQ(info->horizontal, mapping == 0x25 ? 0u : 1u);
        EXPECT_EQ(info->count, 3u);
        EXPECT_EQ(info->errorIndex, 2u);
        EXPECT_EQ(((const uint16_t*)(info + 1))[2], 0x3106);
    }
    OsRegDeleteValue(reg, L"keyboard mapping");
    OsRegCloseKey(reg);
    OsRegDeleteKey(OS_REG_CURRENT_USER, key);

    // Version 5.0 Traditional keeps narrow text: a lead and a trail byte
    // make one character, and the error index counts characters.
    {
        PrivateBlocks blocks;
        FakeImm fake;
        fake.imeFile = "MSTCIPHA.IME";
        fake.versionMS = 5 << 16 | 0;
        // Version 5.0 keeps its pointers and fields at other places than 5.1: the pointers at 12
        // and 0x20, the length at 0x50 and the error index at 0x54.
        blocks.Build(&fake, 12, 0x20, 12 + sizeof(void*));
        const uint8_t big5[] = {0xA3, 0x74, 'A'};
        blocks.PutBytes(0x40, big5, 3);
        blocks.Put32(0x50, 3);
        // Byte 2 is the 'A' after the double-byte character, so the error index becomes 1. The 3
        // bytes of text likewise become 2 characters.
        blocks.Put32(0x54, 2);
        Start(Layout(0xE0080404), &s_table, fake);
        Post(WM_IME_NOTIFY, IMN_PRIVATE, 16);
        std::vector<Record> records = Drain();
        ASSERT_EQ(records.size(), 1u);
        const auto* info = (const ImeReadingInfo*)records[0].payload.data();
        ASSERT_EQ(info->count, 2u);
        EXPECT_EQ(info->errorIndex, 1u);
        EXPECT_EQ(((const uint16_t*)(info + 1))[0], 0x3105);
        EXPECT_EQ(((const uint16_t*)(info + 1))[2], 'A');
    }

    // A length beyond the string's field is cut at the field; a private
    // block too small for its pointer gives no reading string.
    {
        PrivateBlocks blocks;
        FakeImm fake;
        fake.imeFile = "MSTCIPHA.IME";
        fake.versionMS = 5 << 16 | 2;
        blocks.Build(&fake, 4, 0x18, 4 + sizeof(void*));
        blocks.Put32(0x60, 100000);
        blocks.Put32(0x64, 0xFFFFFFFF);
        Start(Layout(0xE0080404), &s_table, fake);
        Post(WM_IME_NOTIFY, IMN_PRIVATE, 26);
        std::vector<Record> records = Drain();
        ASSERT_EQ(records.size(), 1u);
        const auto* info = (const ImeReadingInfo*)records[0].payload.data();
        // The text field runs from 0x40 up to the length field at 0x60. That is 32 bytes, so at
        // most 16 characters are taken.
        EXPECT_EQ(info->count, (0x60u - 0x40u) / 2);
        EXPECT_EQ(info->errorIndex, 0xFFFFFFFFu);
        // The pointer starts at offset 4 and needs 4 or 8 bytes, so 6 bytes are too few on either
        // pointer size. The vector is changed in place because Start would reset the fake.
        g_fakeImm.privateData.resize(6);
        Post(WM_IME_NOTIFY, IMN_PRIVATE, 26);
        EXPECT_TRUE(Drain().empty());
    }
}

TEST_F(ImeTest, PostedRecordsAreTakenApart) {
    OsMsg state = {};
    state.kind = OSMSG_IME_STATE;
    state.x = 1;
    state.value = 1;
    state.flag = IME_LANG_JPN;
    ImePostRecord(state);
    // The message number selects the kind of record: WM_APP + 8 closes the candidates, + 9 carries
    // a reading and + 10 gives OSMSG_IME_10. The two posted without a payload must still come out
    // as records.
    ImePostPayload(WM_APP + 8, nullptr);
    ImePostPayload(WM_APP + 10, nullptr);
    const wchar_t reading[] = L"ab";
    // The payload passes from ImeBuildReading through the queue to Drain, which frees it.
    ImePostPayload(WM_APP + 9, ImeBuildReading(1, reading, 2, 1));
    std::vector<Record> records = Drain();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].msg.kind, (uint32_t)OSMSG_IME_STATE);
    EXPECT_EQ(records[0].msg.x, 1);
    EXPECT_EQ(records[0].msg.flag, (uint32_t)IME_LANG_JPN);
    EXPECT_EQ(records[1].msg.kind, (uint32_t)OSMSG_IME_CANDIDATE_CLOSE);
    EXPECT_EQ(records[2].msg.kind, (uint32_t)OSMSG_IME_10);
    EXPECT_EQ(records[3].msg.kind, (uint32_t)OSMSG_IME_READING);
    const auto* info = (const ImeReadingInfo*)records[3].payload.data();
    EXPECT_EQ(info->count, 2u);
    EXPECT_EQ(info->errorIndex, 1u);
    // Two entries of two 16-bit words each make 8 bytes; the checks below find the character in
    // the first word and 0 in the second.
    EXPECT_EQ(info->readingBytes, 8u);
    const uint16_t* entries = (const uint16_t*)(info + 1);
    EXPECT_EQ(entries[0], L'a');
    EXPECT_EQ(entries[1], 0);
    EXPECT_EQ(entries[2], L'b');
}

}  // namespace
