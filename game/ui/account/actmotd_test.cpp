/*
 * Checks the message-of-the-day rules on their own first, as tables of inputs and expected
 * results, then the whole panel inside a root frame. The panel tests share state: archive file 10,
 * written in SetUp, and hook functions that read the s_ variables, so a test sets these before it
 * opens the panel or sends an event that fills it again. Headers are read back from the child
 * frames as coded text, which can be compared without decoding it. TearDown undoes the file, the
 * hooks and the language because they outlive the fixture.
 */
#include "game/ui/account/actmotd.h"

#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/net/cli/gcauthcmd.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

// ---------------------------------------------------------------------------
// Without frames.

TEST(ActMotdRulesTest, FlagTokens) {
    // Each name stands for one bit: languages from bit 0, locations from bit 16. LangGerman is
    // language 3 (0x8) and LocEurope territory 2 (1 << 18 = 0x40000), so the third row gives
    // 0x40008. Names match in either case but only in full, so a bare Loc fails. Quotes group a
    // token and are dropped before the lookup.
    const struct {
        const wchar_t* text;
        bool ok;
        uint32_t bits;
        const wchar_t* bad;
    } cases[] = {
        {L"", true, 0, L""},
        {L"LangEnglish", true, 0x1, L""},
        {L"langgerman\tLOCEUROPE", true, 0x40008, L""},
        {L"  LangCHS LangCHT  LocCHS LocCHN LocCHT LocJPN LocKorea LocAmerica", true, 0x7B00C0, L""},
        {L"LangKorean LangFrench LangItalian LangSpanish LangJPN LangPolish LangRussian", true, 0x736, L""},
        {L"\"LangGerman\" LangFrench", true, 0xC, L""},
        {L"LangGerman LangKlingon", false, 0, L"LangKlingon"},
        {L"\"Lang German\"", false, 0, L"Lang German"},
        {L"Loc", false, 0, L"Loc"},
    };
    for (const auto& c : cases) {
        // No row expects this start value, so a parser that returns true without writing the bits
        // fails even for the empty text, whose result is 0.
        uint32_t bits = 0xdead;
        wchar_t token[64];
        EXPECT_EQ(ActMotdParseFlags(c.text, &bits, token, 64), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(bits, c.bits) << c.text;
        } else {
            EXPECT_STREQ(token, c.bad);
        }
    }
}

// exact and partial as a table over language x territory.
TEST(ActMotdRulesTest, FilterOverLanguageAndTerritory) {
    // A section shows when all bits of exact are in the mask and, unless partial is 0, at least
    // one bit of partial is too. LangGerman LocEurope is 0x40008: language 3 in territory 2 has
    // both bits, but in territory 0 the mask is 0x10008 and the section stays out. Territory 32
    // guards the shift: on x86 a count of 16 + 32 wraps to 16, which would give America's bit.
    const struct {
        const wchar_t* exact;
        const wchar_t* partial;
        uint32_t language;
        int32_t territory;
        bool shown;
    } cases[] = {
        {L"", L"", 0, 0, true},
        {L"", L"", 10, 6, true},
        {L"", L"", 7, -1, true},
        {L"LangGerman LocEurope", L"", 3, 2, true},
        {L"LangGerman LocEurope", L"", 3, 0, false},
        {L"LangGerman LocEurope", L"", 2, 2, false},
        {L"", L"LangGerman LangFrench", 3, 0, true},
        {L"", L"LangGerman LangFrench", 2, 4, true},
        {L"", L"LangGerman LangFrench", 0, 2, false},
        {L"LocKorea", L"LangKorean LangEnglish", 1, 1, true},
        {L"LocKorea", L"LangKorean LangEnglish", 0, 1, true},
        {L"LocKorea", L"LangKorean LangEnglish", 2, 1, false},
        {L"LocKorea", L"LangKorean LangEnglish", 1, 0, false},
        {L"LocAmerica", L"", 0, -1, true},  // no territory counts as America
        {L"LocCHS", L"", 7, 5, true},
        {L"LocCHN", L"", 7, 6, true},
        {L"LocCHS", L"", 7, 6, false},
        {L"LangCHT LocCHT", L"", 6, 3, true},
        {L"LangJPN LocJPN", L"", 8, 4, true},
        // The server's territory word beyond the location bits: no location.
        {L"", L"", 0, 0xC0FFEE, true},
        {L"LocAmerica", L"", 0, 32, false},
        {L"LocAmerica", L"", 0, 16, false},
        {L"LangEnglish", L"", 0, 0x7FFFFFFF, true},
    };
    for (const auto& c : cases) {
        uint32_t exact = 0, partial = 0;
        // A misspelt flag in the table stops the test here instead of passing as a section without
        // conditions.
        ASSERT_TRUE(ActMotdParseFlags(c.exact, &exact, nullptr, 0));
        ASSERT_TRUE(ActMotdParseFlags(c.partial, &partial, nullptr, 0));
        EXPECT_EQ(ActMotdSectionShown(exact, partial, ActMotdMask(c.territory, c.language)), c.shown)
            << c.exact << " / " << c.partial << " language " << c.language << " territory " << c.territory;
    }
}

// One row of the table: the moment, a text that names it in a failure message, and the expected
// entries as a bit set, bit n for entry n.
struct CalendarCase {
    uint64_t fileTime;
    const char* text;
    uint32_t bits;
};
const CalendarCase CALENDAR_CASES[] = {
#include "game/ui/account/actmotd_calendar_reference.inc"
};

// Known answers of Python's datetime in UTC (tools/refs/gen_motd_calendar.py): every
// boundary a second before, at and after it, and the year's turn.
TEST(ActMotdRulesTest, CalendarAgainstPython) {
    for (const CalendarCase& c : CALENDAR_CASES) {
        uint32_t entries[ACT_MOTD_CALENDAR_ENTRIES];
        const uint32_t count = ActMotdCalendarActive(c.fileTime, entries);
        uint32_t bits = 0;
        for (uint32_t i = 0; i < count; ++i) {
            // The bit set built below loses order and repeats. Strictly rising entry numbers rule
            // out both a wrong order and an entry listed twice.
            if (i) {
                EXPECT_LT(entries[i - 1], entries[i]) << c.text << ": table order";
            }
            bits |= 1u << entries[i];
        }
        EXPECT_EQ(bits, c.bits) << c.text;
    }
}

// Entries 3 and 4 carry the same texts on either side of New Year, so an overlap would show the
// announcement twice and a gap would hide it.
TEST(ActMotdRulesTest, YearEndTextsShowOnceFromDecemberTwelfth) {
    uint32_t header = 0, body = 0;
    ActMotdCalendarTexts(3, &header, &body);
    uint32_t header4 = 0, body4 = 0;
    ActMotdCalendarTexts(4, &header4, &body4);
    EXPECT_EQ(header, header4);
    EXPECT_EQ(body, body4);
    // Every hour from 12 December 20:30 to 2 January 19:30 shows the
    // year-end texts exactly once (2026-12-12 20:30 UTC as FILETIME).
    const uint64_t hour = 36000000000ull;
    // A FILETIME counts steps of 100 nanoseconds, so an hour is 3600 x 10,000,000 of them.
    // Starting at half past, the 502 hourly samples never meet midnight, where neither entry is
    // active.
    const uint64_t start = 134415810000000000ull;
    for (uint64_t t = start; t < start + 20 * 24 * hour + 22 * hour; t += hour) {
        uint32_t entries[ACT_MOTD_CALENDAR_ENTRIES];
        const uint32_t count = ActMotdCalendarActive(t, entries);
        unsigned yearEnd = 0;
        for (uint32_t i = 0; i < count; ++i)
            yearEnd += (entries[i] == 3 || entries[i] == 4) ? 1 : 0;
        EXPECT_EQ(yearEnd, 1u) << (t - start) / hour << " hours after the start";
    }
    // Both bounds are strict: the one second of 1 January 00:00:00 belongs to
    // neither entry (2027-01-01 00:00:00 UTC).
    uint32_t entries[ACT_MOTD_CALENDAR_ENTRIES];
    EXPECT_EQ(ActMotdCalendarActive(134432352000000000ull, entries), 0u);
    // One second, 10,000,000 steps, later entry 4 has begun.
    EXPECT_EQ(ActMotdCalendarActive(134432352010000000ull, entries), 1u);
    EXPECT_EQ(entries[0], 4u);
}

// The rotations have separate tables: 24 has a row only in A and 28 only in B, so swapping the two
// functions fails. The output ids are compared only after a hit.
TEST(ActMotdRulesTest, RotationsWithoutATableRowAddNothing) {
    const struct {
        bool a;
        uint32_t value;
        bool found;
        uint32_t header;
    } cases[] = {
        {true, 24, true, 100075}, {true, 132, true, 100083}, {true, 0, false, 0},  {true, 28, false, 0},
        {false, 28, true, 100057}, {false, 30, true, 100061}, {false, 24, false, 0}, {false, ~0u, false, 0},
    };
    for (const auto& c : cases) {
        uint32_t header = 0, body = 0;
        const bool found = c.a ? ActMotdRotationATexts(c.value, &header, &body)
                               : ActMotdRotationBTexts(c.value, &header, &body);
        EXPECT_EQ(found, c.found) << c.a << " " << c.value;
        if (found) {
            EXPECT_EQ(header, c.header);
            EXPECT_EQ(body, c.header + 1);
        }
    }
}

TEST(ActMotdRulesTest, ItemLayoutOpenedAndClosed) {
    // With 10 units above and below the header, a closed item is 10 + 24 + 10 = 44 high. Opening
    // puts the body at y 10 and lifts the header by 100 + 10 to 120, since y grows upwards, and
    // the height gains the same 110. The button follows the header, from 21 to 131.
    const FrameSize header = {310, 24};
    const FrameSize body = {310, 100};
    const ActMotdItemPlaces closed = ActMotdItemLayout(false, header, body);
    EXPECT_FLOAT_EQ(closed.header.x, 20);
    EXPECT_FLOAT_EQ(closed.header.y, 10);
    EXPECT_FLOAT_EQ(closed.button.x, 0);
    EXPECT_FLOAT_EQ(closed.button.y, 10 + 24 - 16 + 3);
    EXPECT_FLOAT_EQ(closed.size.width, 310);
    EXPECT_FLOAT_EQ(closed.size.height, 44);
    const ActMotdItemPlaces opened = ActMotdItemLayout(true, header, body);
    EXPECT_FLOAT_EQ(opened.body.x, 20);
    EXPECT_FLOAT_EQ(opened.body.y, 10);
    EXPECT_FLOAT_EQ(opened.header.y, 120);
    EXPECT_FLOAT_EQ(opened.button.y, 120 + 24 - 16 + 3);
    EXPECT_FLOAT_EQ(opened.size.height, 44 + 110);
}

// ---------------------------------------------------------------------------
// The panel in the root frame, reading archive file 10.

int32_t s_motdTerritory;
uint64_t s_actmotdNow;
uint32_t s_rotationA, s_rotationB;
// Lambdas without captures convert to plain function pointers, so they can reach the test values
// only through variables outside the fixture.
const ActMotdTestHooks MOTD_HOOKS = {
    []() { return s_motdTerritory; },
    []() { return s_actmotdNow; },
    []() { return s_rotationA; },
    []() { return s_rotationB; },
};

// 2026-08-01 12:00 UTC: no calendar entry.
constexpr uint64_t QUIET_DAY = 134300592000000000ull;
// 2027-01-01 12:00 UTC: only entry 4.
constexpr uint64_t NEW_YEAR = 134432784000000000ull;

// The text starts with a byte order mark, whose escape ends at the bracket because that is no hex
// digit. The second chat filter section has a header, so it would show up if section names were
// compared by case. Strange stays out even in German because of its unknown flag.
const wchar_t MOTD_FILE[] =
    L"\xfeff[ChatFilter]\r\nwords=x\r\n"
    L"[Everyone]\r\nheader=For everyone\r\ntext=Body of all\r\n"
    L"[chatFILTER]\r\nheader=not an announcement\r\n"
    L"[GermanEurope]\r\nexact=LangGerman LocEurope\r\nheader=Hallo Europa\r\ntext=x\r\n"
    L"[GermanOrFrench]\r\npartial=LangGerman LangFrench\r\nheader=Bonjour Hallo\r\ntext=y\r\n"
    L"[Strange]\r\nexact=LangGerman LangVulcan\r\nheader=never\r\ntext=z\r\n"
    L"[Korea]\r\nexact=LocKorea\r\nheader=Korea only\r\ntext=k\r\n"
    L"[Links]\r\nheader=Links\r\ntext=<a=1 text=https://news.varnholt.invalid/a>news</a> "
    L"<a=2 text=file:///c:/x>file</a> <a=3 text=javascript:alert(1)>js</a>\r\n";

// A failed ASSERT returns only from this helper, but as SetUp calls it, the test framework then
// skips the test body.
void WriteMotdFile(const wchar_t* text) {
    uint32_t error = 0;
    HFile file = FileHandleOpenId(ACT_MOTD_FILE_ID, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file) << error;
    // The length leaves out the terminating null, so the file holds just the text.
    ASSERT_TRUE(FileHandleWrite(file, text, (unsigned)(wcslen(text) * sizeof(wchar_t))));
    FileHandleWaitWritten(file);
    HandleClose(file);
}

class ActMotdFrameTest : public UiRootFrameTest {
protected:
    // The defaults are a day without calendar entries and rotation values that add nothing, so
    // only the file supplies announcements unless a test changes them.
    void SetUp() override {
        UiRootFrameTest::SetUp();
        s_motdTerritory = 0;
        s_actmotdNow = QUIET_DAY;
        s_rotationA = 0;
        s_rotationB = 0;
        ActMotdSetTestHooks(&MOTD_HOOKS);
        PrefSetFlag(PREF_FLAG_WARN_ON_URL_LAUNCH_GENERIC, 0);
        WriteMotdFile(MOTD_FILE);
    }
    void TearDown() override {
        // One test has deleted the file by now, so this call has to cope with a file that is gone.
        ArchiveDeleteFile(nullptr, ACT_MOTD_FILE_ID);
        ActMotdSetTestHooks(nullptr);
        TextSetLanguage(0);
        UiRootFrameTest::TearDown();
    }
    // The panel fills while it is created, so language, territory, time and rotation values must
    // be set before this call.
    uint32_t Open() {
        m_panel = FrameCreate(m_root, 0, 4, ActMotdProc, nullptr, nullptr);
        return m_panel;
    }
    // The items sit on the page of the list's view, not directly under the list child, so their
    // ids are fetched through that page.
    std::vector<uint32_t> Items() {
        const uint32_t page = CtlViewGetPage(FrameGetChild(m_panel, ACT_MOTD_CHILD_LIST));
        TArray<uint32_t> items;
        CtlFrameListGetItems(page, &items, true);
        return std::vector<uint32_t>(items.Ptr(), items.Ptr() + items.Count());
    }
    std::wstring Header(uint32_t item) {
        TArray<wchar_t> coded;
        CtlTextMlGetCodedText(FrameGetChild(item, ACT_MOTD_ITEM_CHILD_HEADER), &coded);
        // An empty array may have no buffer, and a string must not be built from a null pointer.
        return coded.Count() ? std::wstring(coded.Ptr()) : std::wstring();
    }
    // A header from the file is expected as text 8 with the literal as its parameter, a calendar
    // or rotation header as its bare id.
    static std::wstring Literal(const wchar_t* text) { return TextEncode(8, {{TEXT_PARAM_STR1, text}}); }
    static std::wstring Id(uint32_t id) { return TextEncodeId(id); }
    std::vector<std::wstring> Headers() {
        std::vector<std::wstring> out;
        for (uint32_t item : Items())
            out.push_back(Header(item));
        return out;
    }
    bool Opened(uint32_t item) { return FrameIsShown(FrameGetChild(item, ACT_MOTD_ITEM_CHILD_BODY)); }
    // Goes out as a broadcast, not to m_panel directly, so a panel that no longer listens keeps
    // its old items and fails the test.
    void Event(uint32_t code) {
        FrameMsgEventMessage message = {code, 0, 0, nullptr};
        IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &message, nullptr);
    }
    // The frame system's mouse-down notice of a child (kind 5).
    void Pressed(uint32_t item, uint32_t child) {
        FrameMsgNotify notify = {child, FrameGetCode(child), FRAME_NOTIFY_MOUSE_DOWN, nullptr, nullptr, 0};
        IFrameSend(FrameFromId(item), FRAME_MSG_NOTIFY, &notify, nullptr);
    }
    // Ten steps of 0.1 make one second, enough for the opacity to settle at exactly 0 or 1 before
    // it is compared.
    void Fade() {
        for (int i = 0; i < 10; ++i)
            IFrameContentUpdate(0.1f);
    }

    uint32_t m_panel = 0;
};

TEST_F(ActMotdFrameTest, SectionsForLanguageAndTerritoryTheFirstOpened) {
    // Language 3 in territory 2 gives the mask 0x40008: GermanEurope needs both bits and
    // GermanOrFrench one of its two, while Korea lacks its location bit.
    TextSetLanguage(3);
    s_motdTerritory = 2;
    // Must exist before Open, because the unknown flag is logged while the panel fills.
    vhtest::LogCapture capture;
    Open();
    const std::vector<std::wstring> expected = {Literal(L"For everyone"), Literal(L"Hallo Europa"),
                                                Literal(L"Bonjour Hallo"), Literal(L"Links")};
    EXPECT_EQ(Headers(), expected);
    EXPECT_EQ(capture.Count(LOG_DIAGNOSTIC, L"Unknown flag token 'LangVulcan' in MotD file"), 1u);
    const std::vector<uint32_t> items = Items();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(Opened(items[0]));
    EXPECT_FALSE(Opened(items[1]));
    Fade();
    EXPECT_FLOAT_EQ(FrameGetOpacity(m_panel), 1.0f);
}

// ActMotdMask counts -1 as America, yet the panel must stay empty until the territory is known;
// otherwise a player in Korea would first get the wrong selection.
TEST_F(ActMotdFrameTest, HiddenUntilTheAuthTerritoryArrives) {
    s_motdTerritory = -1;
    Open();
    Fade();
    EXPECT_FLOAT_EQ(FrameGetOpacity(m_panel), 0.0f);
    EXPECT_TRUE(Items().empty());
    s_motdTerritory = 1;
    Event(GC_CODE_SERVER_HELLO);
    const std::vector<std::wstring> expected = {Literal(L"For everyone"), Literal(L"Korea only"), Literal(L"Links")};
    EXPECT_EQ(Headers(), expected);
    Fade();
    EXPECT_FLOAT_EQ(FrameGetOpacity(m_panel), 1.0f);
}

TEST_F(ActMotdFrameTest, CalendarAndRotationsFollowTheFile) {
    // Without the file the other sources still fill the panel, calendar first: entry 4 gives 99859
    // and rotation value 24 gives 100075.
    ArchiveDeleteFile(nullptr, ACT_MOTD_FILE_ID);
    s_actmotdNow = NEW_YEAR;
    s_rotationA = 24;
    s_rotationB = 77;  // no row: nothing
    Open();
    const std::vector<std::wstring> expected = {Id(99859), Id(100075)};
    EXPECT_EQ(Headers(), expected);
    // Nothing at all: the panel stays hidden.
    s_actmotdNow = QUIET_DAY;
    s_rotationA = 0;
    // Filling again has to remove the two items of the first fill, not just add new ones.
    Event(GC_CODE_DATA_FILE_DONE);
    EXPECT_TRUE(Items().empty());
    Fade();
    EXPECT_FLOAT_EQ(FrameGetOpacity(m_panel), 0.0f);
}

TEST_F(ActMotdFrameTest, ItemsToggleAndLinksOpenOnlyWebAddresses) {
    // An ASSERT inside the lambda leaves only the lambda; an assertion raised by the code under
    // test is caught and reported after it.
    const auto failure = vhtest::CatchAssertion([&] {
        Open();
        // Language 0 in territory 0 leaves Everyone, opened as the first, and Links, which starts
        // closed.
        const std::vector<uint32_t> items = Items();
        ASSERT_EQ(items.size(), 2u);
        const uint32_t item = items[1];
        EXPECT_FALSE(Opened(item));
        const uint32_t button = FrameGetChild(item, ACT_MOTD_ITEM_CHILD_BUTTON);
        Pressed(item, button);
        EXPECT_TRUE(Opened(item));
        EXPECT_EQ(CtlBtnIsChecked(button), 1u);
        // A link of a body whose text is not decoded opens nothing.
        FrameNotifyParent(FrameGetChild(item, ACT_MOTD_ITEM_CHILD_BODY), CTLTEXTML_NOTIFY_ANCHOR_CLICKED,
                          reinterpret_cast<void*>(uintptr_t{1}), nullptr);
        EXPECT_TRUE(s_opened.empty());
        // The texts are not decoded here: the body's link reaches the opener
        // with its target or shown text as the markup gives them.
        vhtest::LogCapture capture;
        // The target wins when there is one, so the last row opens although its shown text is a
        // file address. With an empty target the shown text is tried, which gets FILE: refused,
        // and with both empty nothing opens. Five links thus give one opened address and three
        // refusals; the log search heeds case, so file: and FILE: count separately.
        const struct {
            const wchar_t* target;
            const wchar_t* shown;
        } links[] = {
            {L"file:///c:/windows/win.ini", L"see"},
            {L"javascript:alert(1)", L""},
            {L"", L"FILE://server/share"},
            {L"", L""},
            {L"https://news.varnholt.invalid/a", L"file:///x"},
        };
        for (const auto& link : links)
            ActMotdOpenLink(link.target, link.shown);
        ASSERT_EQ(s_opened.size(), 1u);
        EXPECT_EQ(s_opened[0], "https://news.varnholt.invalid/a");
        EXPECT_EQ(capture.Count(LOG_WARNING, L"UiLaunchUrl: refused to open \"file:"), 1u);
        EXPECT_EQ(capture.Count(LOG_WARNING, L"UiLaunchUrl: refused to open \"FILE:"), 1u);
        EXPECT_EQ(capture.Count(LOG_WARNING, L"UiLaunchUrl: refused to open \"javascript:"), 1u);
        // The header closes it again.
        Pressed(item, FrameGetChild(item, ACT_MOTD_ITEM_CHILD_HEADER));
        EXPECT_FALSE(Opened(item));
    });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
}

}  // namespace
