// The character selection on the root frame, without a server: the list's
// placement by the stored order and the sort orders, what the screen tells
// the pre-game scene, the play, delete and rename paths with the replies
// given as the game-connection client posts them, the account refresh, the
// info panel and the restriction hints.
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctllist.h"
#include "engine/text/text.h"
#include "game/const/constchar.h"
#include "game/const/constmission.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcapistate_int.h"
#include "game/pref/prapi.h"
#include "game/ui/account/actedit.h"
#include "game/ui/char/uichardlg.h"
#include "game/ui/char/uicharselect.h"
#include "game/ui/char/uicharselect_int.h"
#include "game/ui/char/uicharsummary.h"
#include "game/ui/char/uichmodel_int.h"
#include "engine/gr/ddicmd.h"
#include "engine/gr/grtex2d.h"
#include "testsupport/figureenv.h"
#include "testsupport/logcapture.h"
#include "game/ui/dialog/dlgnetcancel.h"
#include "game/ui/uicardselect.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/missionseam.h"

namespace {

// What the screen told its parent.
struct UiCharSelectTestNotice {
    // The fields are copies and not pointers, because the tests read them after the notification
    // has returned.
    uint32_t id;
    // The first name stays empty for an empty slot; the second is filled by a rename alone, with
    // the new name.
    std::wstring name, second;  // names (15, 10, 13, 14, 7)
    uint32_t value = 0;         // 8: the slot; 14: the friend status; 7: 1 for a character
};
// Grows through a whole test. A test that wants only the later notices clears it before the step
// it checks.
std::vector<UiCharSelectTestNotice> s_uiCharSelectTestNotices;

// Records what the screen tells its parent, then answers 1. The rename test also uses it as the
// procedure of a bare frame that takes the dialog's place.
int UiCharSelectTestHostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto& n = *static_cast<const FrameMsgNotify*>(param);
        UiCharSelectTestNotice notice = {n.notifyId, L"", L"", 0};
        // The id decides what the parameter points to, so each case casts to its own type.
        switch (n.notifyId) {
        case UI_CHARSELECT_NOTIFY_ADD_SLOT: {
            const auto* add = static_cast<const UiCharSelectAddSlot*>(n.param);
            // A null entry means an empty slot: value stays 0 and the name empty, which Listed
            // then returns as "".
            notice.value = add->entry ? 1 : 0;
            if (add->entry)
                notice.name = add->entry->name;
            break;
        }
        case UI_CHARSELECT_NOTIFY_CREATE:
            notice.value = *static_cast<const uint32_t*>(n.param);
            break;
        case UI_CHARSELECT_NOTIFY_REMOVE_SLOT:
        case UI_CHARSELECT_NOTIFY_FOCUS:
            // A null parameter is recorded as the empty name, since a std::wstring must not be
            // built from a null pointer.
            notice.name = n.param ? static_cast<const wchar_t*>(n.param) : L"";
            break;
        case UI_CHARSELECT_NOTIFY_RENAME: {
            const auto* r = static_cast<const UiCharSelectRename*>(n.param);
            notice.name = r->oldName;
            notice.second = r->newName;
            break;
        }
        case UI_CHARSELECT_NOTIFY_PLAY: {
            const auto* c = static_cast<const GcCharSummary*>(n.param);
            notice.name = c->name;
            notice.value = c->value;
            break;
        }
        // Other ids are still recorded, with empty fields. Listed needs the clear notice and the
        // restriction test the logout, and both look at the id alone.
        default:
            break;
        }
        s_uiCharSelectTestNotices.push_back(notice);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// A listed character with a summary of these fields.
struct UiCharSelectTestCharacter {
    // The tests fill this struct by position, so a new field belongs at the end: {L"Bram", 1, 0,
    // 1, 107} means chapter 1, not PvP, profession 1, status 107.
    const wchar_t* name;
    uint32_t chapter = 1;
    uint32_t isPvp = 0;
    uint32_t profession = 1;
    // Goes into the record's value, outside the encoded summary, so it can be read even when the
    // summary cannot.
    uint32_t status = 0;
    uint32_t mapId = 0;
    uint32_t level = 20;
    uint32_t secondary = 0;
    // Gives the summary a guild id that is not zero; the info panel is then expected to show text
    // 511 and not the map's name.
    bool guildHall = false;
    // The record keeps its full length and only its version is spoiled, so a reader must turn it
    // down by the version.
    bool unreadable = false;
};

// Builds the record as the client would hold it: name, id and status directly, the rest through
// UiCharSummaryEncode. The id takes only the first letter, so names such as Abel and Aldo get the
// same id.
GcCharSummary UiCharSelectTestRecord(const UiCharSelectTestCharacter& c) {
    GcCharSummary record = {};
    // Copies at most one character less than the array holds; the record was zeroed, so the name
    // is always terminated.
    wcsncpy(record.name, c.name, GC_NAME_CHARS - 1);
    record.id[0] = (uint8_t)c.name[0];
    record.value = c.status;
    UiCharSummary s;
    UiCharSummaryInit(&s);
    // The primary profession sits in bits 20 to 23 of the appearance: profession 3 gives 0x300000.
    // The mask keeps a larger number out of the bits above.
    s.appearance = (c.profession & 0xF) << 20;
    s.chapter = c.chapter;
    s.isPvp = c.isPvp;
    s.mapId = c.mapId;
    s.level = c.level;
    s.profSecondary = c.secondary;
    if (c.guildHall)
        memset(s.guildGuid, 7, sizeof s.guildGuid);
    std::vector<uint8_t> bytes;
    UiCharSummaryEncode(&s, &bytes);
    if (c.unreadable)
        bytes[0] = 9;  // a version no reader knows
    record.summaryBytes = (uint32_t)bytes.size();
    memcpy(record.summary, bytes.data(), bytes.size());
    return record;
}

// Opens the screen under a recording host with the client's state set by hand. A test fills
// characters, products and stored order first, then calls Open, because the screen acts on them
// while it is being created: with no character it presses create at once.
class UiCharSelectTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is asked for
        // here before m_root is used.
        if (HasFatalFailure())
            return;
        s_uiCharSelectTestNotices.clear();
        IGcApiReset();
        g_gcApiCharacters.Truncate(0);
        IGcApiClearCurrentCharacter();
        // With no products the account has two slots. Each unit of product 1 adds one in these
        // tests: {1, 1} gives three slots, {1, 3} gives five.
        SetProducts({});
        g_gcApiRenamesUsed = 0;
        // Both masks must be cleared for the account to count as restricted; the refresh test does
        // so near its end.
        g_gcApiAccessMask[0] = g_gcApiAccessMask[1] = 1;
        // Bits 0 to 7 are set for both kinds, so no chapter from 1 to 5 is restricted unless a
        // test narrows the masks.
        MissionSeamSetChapterMasks(0xFF, 0xFF);
        m_host = FrameCreate(m_root, 0, 42, UiCharSelectTestHostProc, nullptr, L"Host");
    }
    // The screen goes before its host and both before the base's root. Validity is asked first
    // because a test may have destroyed the screen itself, leaving an old id in m_frame.
    void TearDown() override {
        if (m_frame && FrameIsValid(m_frame))
            FrameDestroy(m_frame);
        if (m_host && FrameIsValid(m_host))
            FrameDestroy(m_host);
        IGcApiReset();
        g_gcApiCharacters.Truncate(0);
        IGcApiClearCurrentCharacter();
        SetProducts({});
        MissionSeamReset();
        UiRootFrameTest::TearDown();
    }

    // A product word holds the id in the low 16 bits and the count in the high 16: {1, 3} becomes
    // 0x00030001. An empty list gives no words, hence no products.
    static void SetProducts(std::vector<std::pair<uint32_t, uint32_t>> products) {
        std::vector<uint32_t> words;
        for (const auto& p : products)
            words.push_back(p.first | p.second << 16);
        IGcApiSetProducts(words.data(), (unsigned)words.size());
    }
    static void Add(const UiCharSelectTestCharacter& c) { g_gcApiCharacters.Add(UiCharSelectTestRecord(c)); }
    // Must run before Open for the screen to come up with this character selected.
    static void SetCurrent(const wchar_t* name) { StrCopy(g_gcApiCurrentCharacter, name, GC_NAME_CHARS); }

    void Open() {
        // An assertion raised while the screen is created becomes a test failure that shows its
        // expression.
        const auto failure = vhtest::CatchAssertion(
            [&] { m_frame = FrameCreate(m_host, 0, 3, UiCharSelectProc, nullptr, L"UiCharSelect"); });
        ASSERT_FALSE(failure) << failure->expression;
        ASSERT_TRUE(m_frame);
    }
    // A frame already being destroyed is still found by its code but counts as gone, so a test can
    // check a closed dialog right after the step that closed it.
    uint32_t Child(uint32_t code) const {
        const uint32_t child = FrameGetChild(m_frame, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    // False for a missing child as well as for a hidden one, so a check that something is not
    // shown holds in both cases. Enabled works the same way.
    bool Shown(uint32_t code) const { return Child(code) && FrameIsShown(Child(code)); }
    bool Enabled(uint32_t code) const { return Child(code) && FrameIsEnabled(Child(code)); }
    // The assertion ends only this helper, not the calling test, which goes on with the failure
    // recorded. The notification reaches the screen even if the button is disabled.
    void Click(uint32_t code) {
        ASSERT_TRUE(Child(code)) << code;
        FrameNotifyParent(Child(code), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    }
    // Gives a reply as the client posts it: the code and the data's size in bytes, four per word.
    // {0} is a record of 4 bytes; {} is a record of 0 bytes, which the tests use both for notices
    // without data and for a reply that is too short.
    void Event(uint32_t code, std::vector<uint32_t> words) {
        FrameMsgEventMessage message = {code, 0, (uint32_t)(4 * words.size()), words.data()};
        const auto failure = vhtest::CatchAssertion([&] { IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &message, nullptr); });
        ASSERT_FALSE(failure) << failure->expression;
    }
    void Select(const wchar_t* name) {
        FrameSendMessage(m_frame, UI_CHARSELECT_MSG_FOCUS_NAME, const_cast<wchar_t*>(name), nullptr);
    }
    // Returns the coded text as it was set and not the decoded words, so the tests compare it with
    // the result of the same encoding call. A frame of 0 or one without text gives the empty
    // string.
    static std::wstring Text(uint32_t frame) {
        TArray<wchar_t> text;
        if (frame)
            CtlTextGetCodedText(frame, &text);
        return text.Count() ? std::wstring(text.Ptr()) : std::wstring();
    }
    static std::wstring Coded(const CodedString* text) { return std::wstring(text); }
    // Despite its name it removes nothing: it returns every notice of this id since the last
    // clear. Counts therefore add up through a test, and a size that stays 1 means that nothing
    // new came.
    std::vector<UiCharSelectTestNotice> Take(uint32_t id) {
        std::vector<UiCharSelectTestNotice> out;
        for (const auto& n : s_uiCharSelectTestNotices)
            if (n.id == id)
                out.push_back(n);
        return out;
    }
    // The names the refresh listed, "" for an empty slot.
    std::vector<std::wstring> Listed() {
        std::vector<std::wstring> names;
        // The screen sends a clear notice and then one notice per slot. Starting over at each
        // clear leaves the names of the latest refresh only, even if earlier refreshes are still
        // recorded.
        for (const auto& n : s_uiCharSelectTestNotices) {
            if (n.id == UI_CHARSELECT_NOTIFY_CLEAR_SLOTS)
                names.clear();
            else if (n.id == UI_CHARSELECT_NOTIFY_ADD_SLOT)
                names.push_back(n.name);
        }
        return names;
    }
    static std::wstring Stored() {
        const wchar_t* stored = PrefGetString(PREF_STRING_SLOT_ORDER);
        // A preference that gives null counts as an empty order.
        return stored ? stored : L"";
    }

    uint32_t m_host = 0, m_frame = 0;
};

// The list's own names in list order, "" for an empty entry.
std::vector<std::wstring> UiCharSelectTestNames(const std::vector<UiCharSelectListEntry>& list) {
    std::vector<std::wstring> names;
    for (const auto& e : list)
        names.push_back(IUiCharSelectIsEmpty(e) ? L"" : e.summary.name);
    return names;
}

// Keeps the given order, so a test can pass characters out of name order and see that the code
// sorts them.
std::vector<GcCharSummary> UiCharSelectTestRecords(std::initializer_list<UiCharSelectTestCharacter> list) {
    std::vector<GcCharSummary> out;
    for (const auto& c : list)
        out.push_back(UiCharSelectTestRecord(c));
    return out;
}

// Code i of the stored order belongs to the i-th character by name, here Abel, Bram, Cato, Dara,
// whatever order the records come in. Each case gives five slots to four characters, so one entry
// is always empty.
TEST(UiCharSelectListTest, StoredOrderPlacesTheCharactersAndAnInconsistentOneIsStoredAgain) {
    const auto characters = UiCharSelectTestRecords({{L"Dara"}, {L"Bram"}, {L"Abel"}, {L"Cato"}});
    const struct {
        std::wstring stored;
        std::vector<std::wstring> order;  // by slot
        std::vector<int32_t> slots;
        bool storeAgain;
    } cases[] = {
        // Abel, Bram, Cato in slots 2, 0, 1; Dara takes slot 3 and slot 4 is empty.
        {{3, 1, 2}, {L"Bram", L"Cato", L"Abel", L"Dara", L""}, {0, 1, 2, 3, 4}, false},
        {{}, {L"Abel", L"Bram", L"Cato", L"Dara", L""}, {0, 1, 2, 3, 4}, false},
        {{5, 4, 3, 2, 1}, {L"", L"Dara", L"Cato", L"Bram", L"Abel"}, {0, 1, 2, 3, 4}, false},
        // A slot named twice, a byte of 0 and a slot beyond the list are no
        // index: the character takes the lowest free slot.
        {{2, 2}, {L"Bram", L"Abel", L"Cato", L"Dara", L""}, {0, 1, 2, 3, 4}, true},
        {{0, 1}, {L"Bram", L"Abel", L"Cato", L"Dara", L""}, {0, 1, 2, 3, 4}, true},
        {{6, 1}, {L"Bram", L"Abel", L"Cato", L"Dara", L""}, {0, 1, 2, 3, 4}, true},
        {{0xFFFF, 1}, {L"Bram", L"Abel", L"Cato", L"Dara", L""}, {0, 1, 2, 3, 4}, true},
    };
    for (const auto& c : cases) {
        bool storeAgain = false;
        const auto list = IUiCharSelectBuildList(characters, 5, UI_CHARSELECT_SORT_STORED, c.stored, &storeAgain);
        // Only the length is printed on a failure, because the codes are slot numbers and not
        // readable characters.
        const std::string label(c.stored.begin(), c.stored.end());
        EXPECT_EQ(UiCharSelectTestNames(list), c.order) << label.size();
        std::vector<int32_t> slots;
        for (const auto& e : list)
            slots.push_back(e.slot);
        // The list comes back sorted by slot, so the slots always read 0 to 4; the names above
        // show who stands where.
        EXPECT_EQ(slots, c.slots);
        EXPECT_EQ(storeAgain, c.storeAgain) << label.size();
    }
}

TEST(UiCharSelectListTest, TheStoredOrderIsWrittenInNameOrderUpToTheFirstEmptyEntry) {
    // Starts as true so that a value the call must write can be told from the initial one.
    bool storeAgain = true;
    auto list = IUiCharSelectBuildList(UiCharSelectTestRecords({{L"Dara"}, {L"Bram"}, {L"Abel"}, {L"Cato"}}), 5,
                                       UI_CHARSELECT_SORT_NAME, L"", &storeAgain);
    // The list was built by name and ApplyOrder changes only the slots, so the entries stay in
    // name order. Three codes for four characters are still consistent: Abel takes slot 2, Bram 0,
    // Cato 1, and Dara the lowest free slot, 3.
    EXPECT_TRUE(IUiCharSelectApplyOrder(&list, std::wstring{3, 1, 2}));
    // Read back in list order as slot + 1, Dara's slot 3 gives the added 4. The empty fifth entry
    // ends the string, so its slot is not written.
    EXPECT_EQ(IUiCharSelectStoredOrder(list), (std::wstring{3, 1, 2, 4}));
}

// Six characters in eight slots, two of each kind, so that the order by name within a kind shows
// as well as the order of the kinds. The empty entries come last in both sorts.
TEST(UiCharSelectListTest, SortOrdersByNameAndByKind) {
    const auto characters = UiCharSelectTestRecords({{L"Mira"},
                                                     {L"Zed", 1, 1},
                                                     {L"Bad", 1, 0, 1, 0, 0, 20, 0, false, true},
                                                     {L"Aldo"},
                                                     {L"Kip", 1, 1},
                                                     {L"Ace", 1, 0, 1, 0, 0, 20, 0, false, true}});
    bool storeAgain = true;
    // A stored order is passed in, yet the names alone decide the list, and the flag must come
    // back false.
    auto byName = IUiCharSelectBuildList(characters, 8, UI_CHARSELECT_SORT_NAME, std::wstring{1, 2}, &storeAgain);
    EXPECT_EQ(UiCharSelectTestNames(byName), (std::vector<std::wstring>{L"Ace", L"Aldo", L"Bad", L"Kip", L"Mira", L"Zed", L"", L""}));
    EXPECT_FALSE(storeAgain) << "only the stored order is stored again";
    auto byKind = IUiCharSelectBuildList(characters, 8, UI_CHARSELECT_SORT_KIND, L"", &storeAgain);
    // PvP before the others, summaries that read before those that do not.
    EXPECT_EQ(UiCharSelectTestNames(byKind), (std::vector<std::wstring>{L"Kip", L"Zed", L"Aldo", L"Mira", L"Ace", L"Bad", L"", L""}));
}

TEST(UiCharSelectListTest, RestrictionTextsByChapterAndMask) {
    // The masks hold one bit per chapter: 0x2 allows chapter 1 alone, so chapter 2 (bit 0x4) is
    // refused. For a PvP character the profession decides and the chapter passed in does not
    // count: profession 7 belongs to chapter 2, which 0x4 allows and 0x8 does not.
    const struct {
        uint32_t chapter, isPvp, primary, pvm, pvp, text, shownChapter;
    } cases[] = {
        {1, 0, 1, 0x2, 0, 0, 1},
        {2, 0, 1, 0x2, 0, UI_CHARSELECT_TEXT_RESTRICT_CHAPTER, 2},
        {6, 0, 1, 0x2, 0, UI_CHARSELECT_TEXT_RESTRICT_LATER, 6},
        {0, 0, 1, 0x2, 0, UI_CHARSELECT_TEXT_RESTRICT_NONE, 0},
        // A PvP character's chapter is its primary profession's.
        {3, 1, 7, 0, 0x4, 0, 2},
        {3, 1, 7, 0xFF, 0x8, UI_CHARSELECT_TEXT_RESTRICT_CHAPTER, 2},
        {1, 1, 2, 0xFF, 0, UI_CHARSELECT_TEXT_RESTRICT_NONE, 0},
        // No profession: nothing to test.
        {2, 0, 11, 0, 0, 0, 2},
    };
    for (const auto& c : cases) {
        // No case expects 99, so the check below also proves that the chapter is written when
        // there is no restriction.
        uint32_t shown = 99;
        EXPECT_EQ(IUiCharSelectRestriction(c.chapter, c.isPvp, c.primary, c.pvm, c.pvp, &shown), c.text)
            << c.chapter << " " << c.isPvp << " " << c.primary;
        EXPECT_EQ(shown, c.shownChapter) << c.chapter << " " << c.isPvp << " " << c.primary;
    }
}

// Picture 0 is the default. The first three checks cover the inputs that must not be looked up in
// the mission table: the first id past its end, the largest id, and a valid id with an unreadable
// summary.
TEST(UiCharSelectListTest, CardPictureByRegionAndTheDefault) {
    EXPECT_EQ(IUiCharSelectorPicture(true, MISSIONS), 0u) << "a map beyond the table";
    EXPECT_EQ(IUiCharSelectorPicture(true, 0xFFFFFFFF), 0u);
    EXPECT_EQ(IUiCharSelectorPicture(false, 10), 0u) << "a summary that does not read";
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        const uint32_t region = ConstMissionGet(map)->subRegion;
        const uint32_t picture = IUiCharSelectorPicture(true, map);
        ASSERT_LT(picture, (uint32_t)UI_CHARSELECTOR_PICTURES) << map;
        // Holds in both directions: a region outside the picture table gives the default, and a
        // region inside it must give a picture other than 0.
        EXPECT_EQ(picture == 0, region >= UI_CHARSELECTOR_REGIONS) << map;
    }
}

TEST(UiCharSelectListTest, TheStripKeepsItsEndsAndStretchesItsMiddle) {
    // At 1600 the ends keep 502 pixels and the middle spreads the picture's 20 pixels, 502 to 522,
    // over 596. At exactly 1004 the middle is still returned, with no width. At 800 there are two
    // parts, each squeezing 502 picture pixels into 400.
    const struct {
        float width;
        std::vector<std::vector<float>> parts;  // x0, x1, u0, u1
    } cases[] = {
        {1024, {{0, 502, 0, 502}, {502, 522, 502, 522}, {522, 1024, 522, 1024}}},
        {1600, {{0, 502, 0, 502}, {502, 1098, 502, 522}, {1098, 1600, 522, 1024}}},
        {1004, {{0, 502, 0, 502}, {502, 502, 502, 522}, {502, 1004, 522, 1024}}},
        {800, {{0, 400, 0, 502}, {400, 800, 522, 1024}}},
    };
    for (const auto& c : cases) {
        // Only the first count parts are read, since with two parts nothing is promised about the
        // third.
        IUiCharSelectorStripPart parts[3];
        const uint32_t count = IUiCharSelectorStripParts(c.width, parts);
        std::vector<std::vector<float>> got;
        for (uint32_t i = 0; i < count; ++i)
            got.push_back({parts[i].x0, parts[i].x1, parts[i].u0, parts[i].u1});
        EXPECT_EQ(got, c.parts) << c.width;
    }
}

// Goes through the whole path twice: preference to list on opening, and list back to preference
// when the order did not fit. The same four characters are used both times.
TEST_F(UiCharSelectTest, OpensWithTheListInStoredOrderAndStoresAnInconsistentOrderAgain) {
    for (const wchar_t* name : {L"Dara", L"Bram", L"Abel", L"Cato"})
        Add({name});
    // Three extra slots on top of two make five, so one slot stays empty behind the four
    // characters.
    SetProducts({{1, 3}});
    PrefSetString(PREF_STRING_SLOT_ORDER, std::wstring{3, 1, 2}.c_str());
    Open();
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Bram", L"Cato", L"Abel", L"Dara", L""}));
    // The order names three of the four characters. Dara's slot is not added to it, because a
    // short order is not an inconsistent one.
    EXPECT_EQ(Stored(), (std::wstring{3, 1, 2})) << "a consistent order stays";
    EXPECT_TRUE(Take(UI_CHARSELECT_NOTIFY_CREATE).empty());
    // The first number is the slots, 5, and the second the characters, 4.
    EXPECT_EQ(Text(Child(UI_CHARSELECT_CHILD_SLOT_COUNT)),
              Coded(TextEncode(UI_CHARSELECT_TEXT_SLOT_COUNT, {{TEXT_PARAM_NUM1, 5u}, {TEXT_PARAM_NUM1 + 1, 4u}})));
    // Destroyed first because Open creates the screen again under the same host with the same
    // child code.
    FrameDestroy(m_frame);

    s_uiCharSelectTestNotices.clear();
    // Abel takes slot 1 by the first 2. Bram's 2 is then taken, so Bram gets the lowest free slot,
    // 0; Cato and Dara follow in 2 and 3. Written back in name order as slot + 1, that is {2, 1,
    // 3, 4}.
    PrefSetString(PREF_STRING_SLOT_ORDER, std::wstring{2, 2}.c_str());
    Open();
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Bram", L"Abel", L"Cato", L"Dara", L""}));
    EXPECT_EQ(Stored(), (std::wstring{2, 1, 3, 4})) << "stored again as placed";
}

TEST_F(UiCharSelectTest, TheSortListRefreshesAndKeepsTheOrder) {
    for (const wchar_t* name : {L"Dara", L"Bram"})
        Add({name});
    Add({L"Zed", 1, 1});
    Open();
    // Three characters on an account with two slots: all three are listed and no empty slot
    // follows.
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Bram", L"Dara", L"Zed"}));
    // Setting the selection is followed by the notification, sent by hand as the player's choice
    // would send it; the screen sorts anew on that notification.
    CtlDropListSetSelection(Child(UI_CHARSELECT_CHILD_SORT), UI_CHARSELECT_SORT_KIND);
    FrameNotifyParent(Child(UI_CHARSELECT_CHILD_SORT), CTL_DROPLIST_NOTIFY_SELECT, nullptr, nullptr);
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Zed", L"Bram", L"Dara"}));
    // The choice goes into the preferences as well.
    EXPECT_EQ(PrefGetEnum(PREF_ENUM_CHAR_SORT_ORDER), (int32_t)UI_CHARSELECT_SORT_KIND);
}

// Covers both ways an empty account can open: with a chapter to play, the create notice is sent
// during Open without a click; with none, the hint is shown and creating is disabled.
TEST_F(UiCharSelectTest, NoCharacterPressesCreateAtOnceUnlessTheAccountIsRestricted) {
    Open();
    auto created = Take(UI_CHARSELECT_NOTIFY_CREATE);
    ASSERT_EQ(created.size(), 1u);
    // The create notice names the slot for the new character, here the first.
    EXPECT_EQ(created[0].value, 0u);
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"", L""})) << "two empty slots first";
    EXPECT_FALSE(Child(UI_CHARSELECT_CHILD_ACCT_RESTRICT));
    FrameDestroy(m_frame);

    s_uiCharSelectTestNotices.clear();
    // No bit for any chapter in either mask: the account may play nothing, which is what restricts
    // it.
    MissionSeamSetChapterMasks(0, 0);
    Open();
    EXPECT_TRUE(Take(UI_CHARSELECT_NOTIFY_CREATE).empty());
    ASSERT_TRUE(Shown(UI_CHARSELECT_CHILD_ACCT_RESTRICT));
    // The hint depends on the account type and the products, so the expected text is computed from
    // the same two sources and not fixed here.
    EXPECT_EQ(Text(Child(UI_CHARSELECT_CHILD_ACCT_RESTRICT)),
              Coded(TextEncodeId(ActEdContentNoneText(GcApiGetAccountType(), GcApiGetProductValue))));
    EXPECT_FALSE(Enabled(UI_CHARSELECT_CHILD_CREATE_NO_CHAR));
    EXPECT_FALSE(Enabled(UI_CHARSELECT_CHILD_CREATE));
    // Closing the hint logs out.
    const auto failure = vhtest::CatchAssertion([&] { FrameClose(Child(UI_CHARSELECT_CHILD_ACCT_RESTRICT)); });
    ASSERT_FALSE(failure) << failure->expression << " " << failure->path << ":" << failure->line;
    // Exactly one logout, although the hint is closed and its frame destroyed in the same step.
    EXPECT_EQ(Take(UI_CHARSELECT_NOTIFY_LOGOUT).size(), 1u);
}

// Play and create each have two buttons, one for when a character is selected and one for when
// none is. Only one of a pair is shown at a time, so a test must ask for the one that fits the
// selection.
TEST_F(UiCharSelectTest, ButtonsFollowTheSelection) {
    Add({L"Abel"});
    Open();
    // Opening selects nobody when there is no current character, even with a single character in
    // the list.
    EXPECT_TRUE(Shown(UI_CHARSELECT_CHILD_PLAY_NO_CHAR));
    EXPECT_FALSE(Shown(UI_CHARSELECT_CHILD_PLAY));
    EXPECT_FALSE(Enabled(UI_CHARSELECT_CHILD_PLAY_NO_CHAR));
    EXPECT_FALSE(Enabled(UI_CHARSELECT_CHILD_DELETE));
    EXPECT_TRUE(Enabled(UI_CHARSELECT_CHILD_CREATE_NO_CHAR)) << "1 character in 2 slots";
    Select(L"Abel");
    EXPECT_TRUE(Shown(UI_CHARSELECT_CHILD_PLAY));
    EXPECT_TRUE(Enabled(UI_CHARSELECT_CHILD_PLAY));
    EXPECT_TRUE(Enabled(UI_CHARSELECT_CHILD_DELETE));
    EXPECT_TRUE(Shown(UI_CHARSELECT_CHILD_CREATE));
    EXPECT_FALSE(Shown(UI_CHARSELECT_CHILD_CREATE_NO_CHAR));
    EXPECT_TRUE(Shown(UI_CHARSELECT_CHILD_INFO));
    // No renames bought: the rename button hides.
    EXPECT_FALSE(Shown(UI_CHARSELECT_CHILD_RENAME));
    // An unknown name must keep the old selection, not clear it; clearing would bring back the
    // other play button.
    Select(L"Nobody");
    EXPECT_TRUE(Shown(UI_CHARSELECT_CHILD_PLAY)) << "a name not listed changes nothing";
}

// The character the client already has as current needs no request: the click tells the scene at
// once, and the wait is never created.
TEST_F(UiCharSelectTest, TheCurrentCharacterIsSelectedAndPlaysWithoutARequest) {
    Add({L"Abel"});
    Add({L"Bram"});
    SetCurrent(L"Bram");
    Open();
    auto focus = Take(UI_CHARSELECT_NOTIFY_FOCUS);
    // Asserted first because back() on an empty list is undefined.
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back().name, L"Bram");
    CtlDropListSetSelection(Child(UI_CHARSELECT_CHILD_STATUS), 1);  // appear offline: value 3
    Click(UI_CHARSELECT_CHILD_PLAY);
    auto played = Take(UI_CHARSELECT_NOTIFY_PLAY);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].name, L"Bram");
    // The status sent is the value behind the list entry, not its index: entry 1 stands for 3.
    EXPECT_EQ(played[0].value, 3u);
    EXPECT_FALSE(Child(UI_CHARSELECT_CHILD_PLAY_WAIT));
}

TEST_F(UiCharSelectTest, PlayByStatusAndReply) {
    Add({L"Abel"});
    // The fifth field is the record's status. It decides what a click on play does before anything
    // is sent: 107 opens the rename dialog, 43 the error dialog, and 0 leads to the request.
    Add({L"Bram", 1, 0, 1, 107});
    Add({L"Cato", 1, 0, 1, 43});
    Open();

    // Status 107: the forced rename; another status: the error dialog.
    Select(L"Bram");
    Click(UI_CHARSELECT_CHILD_PLAY);
    EXPECT_TRUE(Child(UI_CHARSELECT_CHILD_RENAME_DLG));
    EXPECT_FALSE(Enabled(UI_CHARSELECT_CHILD_PLAY)) << "the screen waits for the dialog";
    FrameNotifyParent(Child(UI_CHARSELECT_CHILD_RENAME_DLG), UI_CHAR_DLG_NOTIFY_CANCEL, nullptr, nullptr);
    // Cancelling the dialog must give the buttons back, or the next click in this test would start
    // from a waiting screen.
    EXPECT_TRUE(Enabled(UI_CHARSELECT_CHILD_PLAY));
    Select(L"Cato");
    Click(UI_CHARSELECT_CHILD_PLAY);
    EXPECT_TRUE(Child(UI_CHARSELECT_CHILD_ERROR));
    EXPECT_FALSE(Child(UI_CHARSELECT_CHILD_PLAY_WAIT));
    // Neither of the two characters may reach the scene.
    EXPECT_TRUE(Take(UI_CHARSELECT_NOTIFY_PLAY).empty());

    // A playable character: the request under a wait.
    Select(L"Abel");
    Click(UI_CHARSELECT_CHILD_PLAY);
    EXPECT_TRUE(Child(UI_CHARSELECT_CHILD_PLAY_WAIT));
    EXPECT_FALSE(Enabled(UI_CHARSELECT_CHILD_PLAY));
    // A first word of 0 means success; it ends the wait and only then is the scene told to play.
    Event(GC_RESULT_SELECT_CHARACTER, {0});
    EXPECT_FALSE(Child(UI_CHARSELECT_CHILD_PLAY_WAIT));
    EXPECT_TRUE(Enabled(UI_CHARSELECT_CHILD_PLAY));
    auto played = Take(UI_CHARSELECT_NOTIFY_PLAY);
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].name, L"Abel");
    // The record itself was built with status 0, so this 1 comes from the status list and replaces
    // it in what the scene gets.
    EXPECT_EQ(played[0].value, 1u) << "the status list's first entry";

    // A reply nobody waits for changes nothing.
    Event(GC_RESULT_SELECT_CHARACTER, {0});
    // The count is still 1 from the first reply, because Take returns the earlier notices too.
    EXPECT_EQ(Take(UI_CHARSELECT_NOTIFY_PLAY).size(), 1u);

    // Cancelled: nothing; refused: the error dialog; a short record too.
    const struct {
        std::vector<uint32_t> reply;
        bool error;
    } cases[] = {{{1}, false}, {{25}, true}, {{}, true}};
    for (const auto& c : cases) {
        // The error dialog of the round before would satisfy the check by itself, so it is removed
        // before the next click.
        if (const uint32_t error = Child(UI_CHARSELECT_CHILD_ERROR))
            FrameDestroy(error);
        Click(UI_CHARSELECT_CHILD_PLAY);
        ASSERT_TRUE(Child(UI_CHARSELECT_CHILD_PLAY_WAIT));
        Event(GC_RESULT_SELECT_CHARACTER, c.reply);
        EXPECT_EQ(Child(UI_CHARSELECT_CHILD_ERROR) != 0, c.error) << c.reply.size();
        // None of the three replies may add to the one play notice from above.
        EXPECT_EQ(Take(UI_CHARSELECT_NOTIFY_PLAY).size(), 1u);
    }
}

// Follows a delete from the dialog's result through the wait to the reply. The screen must bring
// three things into line: the scene's card, the stored order and the list of slots.
TEST_F(UiCharSelectTest, DeleteRemovesTheCharacterAndItsStoredSlot) {
    for (const wchar_t* name : {L"Abel", L"Bram", L"Cato"})
        Add({name});
    SetProducts({{1, 1}});
    // Abel is in slot 2, Bram in slot 0 and Cato in slot 1, so deleting Bram frees the first slot.
    PrefSetString(PREF_STRING_SLOT_ORDER, std::wstring{3, 1, 2}.c_str());
    Open();
    Select(L"Bram");
    Click(UI_CHARSELECT_CHILD_DELETE);
    ASSERT_TRUE(Child(UI_CHARSELECT_CHILD_DELETE_DLG));
    // The dialog reports the name to delete as its parameter; here it is sent by hand, without
    // typing into the dialog.
    FrameNotifyParent(Child(UI_CHARSELECT_CHILD_DELETE_DLG), UI_CHAR_DLG_NOTIFY_DONE, const_cast<wchar_t*>(L"Bram"),
                      nullptr);
    EXPECT_TRUE(Child(UI_CHARSELECT_CHILD_DELETE_WAIT));
    EXPECT_FALSE(Enabled(UI_CHARSELECT_CHILD_DELETE));
    // The client marks the record as the server's reply arrives.
    IGcApiCharacterEntry(L"Bram", false)->deletion = 3600;
    // Cleared so that the notices read below come from the reply alone.
    s_uiCharSelectTestNotices.clear();
    Event(GC_RESULT_DELETE_CHARACTER, {0});
    auto removed = Take(UI_CHARSELECT_NOTIFY_REMOVE_SLOT);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].name, L"Bram");
    // Bram's code is the second one, by name order. Only that code is taken out; were it left in,
    // Cato would inherit it at the next opening and move to slot 0.
    EXPECT_EQ(Stored(), (std::wstring{3, 2})) << "Abel and Cato keep slots 2 and 1";
    // The freed slot stays in place as an empty one and the cards behind it do not move up.
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"", L"Cato", L"Abel"}));
    EXPECT_TRUE(Take(UI_CHARSELECT_NOTIFY_CREATE).empty());
    EXPECT_FALSE(Child(UI_CHARSELECT_CHILD_DELETE_WAIT));

    // A refusal shows the error; the character stays.
    Select(L"Abel");
    Click(UI_CHARSELECT_CHILD_DELETE);
    FrameNotifyParent(Child(UI_CHARSELECT_CHILD_DELETE_DLG), UI_CHAR_DLG_NOTIFY_DONE, const_cast<wchar_t*>(L"Abel"),
                      nullptr);
    Event(GC_RESULT_DELETE_CHARACTER, {31});
    EXPECT_TRUE(Child(UI_CHARSELECT_CHILD_ERROR));
    // The one notice is Bram's; a refused delete must not add a second.
    EXPECT_TRUE(Take(UI_CHARSELECT_NOTIFY_REMOVE_SLOT).size() == 1u);
}

// After the delete the account is empty, so the screen does the same as when it opens without
// characters.
TEST_F(UiCharSelectTest, DeletingTheLastCharacterPressesCreate) {
    Add({L"Abel"});
    Open();
    Select(L"Abel");
    Click(UI_CHARSELECT_CHILD_DELETE);
    FrameNotifyParent(Child(UI_CHARSELECT_CHILD_DELETE_DLG), UI_CHAR_DLG_NOTIFY_DONE, const_cast<wchar_t*>(L"Abel"),
                      nullptr);
    // The list takes only characters whose deletion mark is 0, so this mark, and not removal from
    // the client's list, is what makes Abel disappear.
    IGcApiCharacterEntry(L"Abel", false)->deletion = 3600;
    Event(GC_RESULT_DELETE_CHARACTER, {0});
    auto created = Take(UI_CHARSELECT_NOTIFY_CREATE);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].value, 0u);
    // With no character left there is no code to store, and the order becomes empty.
    EXPECT_EQ(Stored(), L"");
    EXPECT_FALSE(Shown(UI_CHARSELECT_CHILD_PLAY));
}

TEST_F(UiCharSelectTest, ARenameRenamesTheCardAndTellsTheScene) {
    Add({L"Abel"});
    Add({L"Bram"});
    Open();
    Select(L"Abel");
    // The server renamed the record before the dialog reports.
    StrCopy(IGcApiCharacterEntry(L"Abel", false)->name, L"Abner", GC_NAME_CHARS);
    // Carries both names because the record in the client's list has the new name by now, while
    // the screen and the scene still know the character by the old one.
    UiCharDlgRenamed renamed = {};
    StrCopy(renamed.oldName, L"Abel", UI_CHAR_DLG_NAME_CHARS);
    StrCopy(renamed.newName, L"Abner", UI_CHAR_DLG_NAME_CHARS);
    // A bare frame with the child code of the paid rename dialog is enough: the screen sees only
    // which child reported and what it passed.
    const uint32_t dialog = FrameCreate(m_frame, 0, UI_CHARSELECT_CHILD_PAID_RENAME_DLG, UiCharSelectTestHostProc,
                                        nullptr, nullptr);
    FrameNotifyParent(dialog, UI_CHAR_DLG_NOTIFY_DONE, &renamed, nullptr);
    auto rename = Take(UI_CHARSELECT_NOTIFY_RENAME);
    ASSERT_EQ(rename.size(), 1u);
    EXPECT_EQ(rename[0].name, L"Abel");
    EXPECT_EQ(rename[0].second, L"Abner");
    // The selection follows the character to its new name, so the last focus notice carries it.
    EXPECT_EQ(Take(UI_CHARSELECT_NOTIFY_FOCUS).back().name, L"Abner");
    // The panel's texts end in text 11, appended after the text itself, so the expected value
    // needs the same tail.
    EXPECT_EQ(Text(FrameGetChild(Child(UI_CHARSELECT_CHILD_INFO), UI_CHARINFO_CHILD_NAME)),
              Coded(TextAppendId(TextEncode(8, {{TEXT_PARAM_STR1, L"Abner"}}), 11)));
}

// Changes the account while the screen is open and checks that each of three signals makes it read
// the account again: the broadcast, the masks notice and event 20.
TEST_F(UiCharSelectTest, AccountRefreshAddsBoughtSlotsAndShowsRenames) {
    Add({L"Abel"});
    Open();
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Abel", L""}));
    // Two extra slots make four in all, and one rename is bought.
    SetProducts({{1, 2}, {UI_CHAR_DLG_PRODUCT_RENAMES, 1}});
    FrameBroadcastMessage(UI_CHARSELECT_BROADCAST_ACCOUNT, nullptr, nullptr);
    EXPECT_EQ(Listed(), (std::vector<std::wstring>{L"Abel", L"", L"", L""}));
    EXPECT_EQ(Text(Child(UI_CHARSELECT_CHILD_SLOT_COUNT)),
              Coded(TextEncode(UI_CHARSELECT_TEXT_SLOT_COUNT, {{TEXT_PARAM_NUM1, 4u}, {TEXT_PARAM_NUM1 + 1, 1u}})));
    Select(L"Abel");
    EXPECT_TRUE(Shown(UI_CHARSELECT_CHILD_RENAME));
    // One rename bought and one used leaves none, so the button must hide although the product is
    // still there.
    g_gcApiRenamesUsed = 1;
    Event(GC_NOTICE_MASKS, {});
    EXPECT_FALSE(Shown(UI_CHARSELECT_CHILD_RENAME)) << "no renames left";
    // An account without access is restricted.
    g_gcApiAccessMask[0] = g_gcApiAccessMask[1] = 0;
    Event(20, {});
    EXPECT_TRUE(Shown(UI_CHARSELECT_CHILD_ACCT_RESTRICT));
    // The selected character does not help: a restricted account disables play for it as well.
    EXPECT_FALSE(Enabled(UI_CHARSELECT_CHILD_PLAY));
}

// For each character it checks every child of the panel, both those that must show and those that
// must stay hidden. The three cases are a PvE character, a PvP one with two professions and a
// guild id, and one whose summary cannot be read.
TEST_F(UiCharSelectTest, InfoPanelPerSummary) {
    // A real mission id, because its name text is looked up to build the expected line.
    const uint32_t map = 10;
    const struct {
        UiCharSelectTestCharacter c;
        std::vector<std::pair<uint32_t, std::wstring>> shown;  // child, text before its tail
    } cases[] = {
        {{L"Abel", 2, 0, 3, 0, map, 14, 0},
         {{UI_CHARINFO_CHILD_KIND, Coded(TextEncodeId(456))},
          {UI_CHARINFO_CHILD_CHAPTER, Coded(TextEncodeId(ConstChapterGetName(2)))},
          {UI_CHARINFO_CHILD_LEVEL, Coded(TextEncode(458, {{TEXT_PARAM_NUM1, 14u}}))},
          {UI_CHARINFO_CHILD_MAP,
           Coded(TextEncode(455, {{TEXT_PARAM_CODED1, TextEncodeId(ConstMissionGet(map)->nameText)}}))},
          {UI_CHARINFO_CHILD_PROFESSIONS, Coded(TextEncodeId(ConstCharGetProfessionName(3)))}}},
        {{L"Bram", 1, 1, 4, 0, map, 20, 6, true},
         {{UI_CHARINFO_CHILD_KIND, Coded(TextEncodeId(457))},
          {UI_CHARINFO_CHILD_MAP, Coded(TextEncodeId(511))},
          {UI_CHARINFO_CHILD_PROFESSIONS,
           Coded(TextEncode(767, {{TEXT_PARAM_CODED1, TextEncodeId(ConstCharGetProfessionName(4))},
                                  {TEXT_PARAM_CODED1 + 1, TextEncodeId(ConstCharGetProfessionName(6))}}))}}},
        {{L"Cato", 1, 0, 1, 0, 0, 20, 0, false, true}, {{UI_CHARINFO_CHILD_INVALID, Coded(TextEncodeId(460))}}},
    };
    for (const auto& c : cases)
        Add(c.c);
    Open();
    for (const auto& c : cases) {
        Select(c.c.name);
        const uint32_t info = Child(UI_CHARSELECT_CHILD_INFO);
        ASSERT_TRUE(info);
        // All children start as hidden; only those named for the case are switched on, so an extra
        // line in the panel fails the test too.
        std::vector<bool> expected(UI_CHARINFO_CHILDREN, false);
        expected[UI_CHARINFO_CHILD_NAME] = true;
        for (const auto& s : c.shown) {
            expected[s.first] = true;
            EXPECT_EQ(Text(FrameGetChild(info, s.first)), Coded(TextAppendId(s.second.c_str(), 11)))
                << c.c.name << " child " << s.first;
        }
        // Switches the level on for the two readable characters: Abel by level 14, Bram as PvP.
        // For Cato it stays off.
        if (c.c.level == 14 || c.c.isPvp)
            expected[UI_CHARINFO_CHILD_LEVEL] = true;
        // This leaves Abel alone: a PvP character shows no chapter, and an unreadable one has none
        // to show.
        if (!c.c.isPvp && !c.c.unreadable)
            expected[UI_CHARINFO_CHILD_CHAPTER] = expected[UI_CHARINFO_CHILD_MAP] = true;
        for (uint32_t code = 0; code < UI_CHARINFO_CHILDREN; ++code)
            EXPECT_EQ(FrameIsShown(FrameGetChild(info, code)), expected[code]) << c.c.name << " child " << code;
        // 9 is neither of the two answers, so a message that writes nothing would be noticed.
        uint32_t valid = 9;
        FrameSendMessage(info, UI_CHARINFO_MSG_GET_VALID, nullptr, &valid);
        EXPECT_EQ(valid, c.c.unreadable ? 0u : 1u);
        int32_t chapter = 0;
        FrameSendMessage(info, UI_CHARINFO_MSG_GET_CHAPTER, nullptr, &chapter);
        // -1 tells "cannot be read" apart from chapter 0.
        EXPECT_EQ(chapter, c.c.unreadable ? -1 : (int32_t)c.c.chapter);
    }
}

TEST_F(UiCharSelectTest, InfoPanelTextsStandOneAboveTheOther) {
    Add({L"Abel", 2, 0, 3, 0, 10, 14, 4});
    Open();
    Select(L"Abel");
    const uint32_t info = Child(UI_CHARSELECT_CHILD_INFO);
    ASSERT_TRUE(info);
    // Gives the panel a fixed size, so that the positions do not depend on the screen around it.
    FrameSetRect(info, {0, 0}, {300, 200});
    FrameLayoutPass();
    // The texts arrive as the text layer decodes them, after the first
    // layout.
    for (uint32_t code = 0; code < UI_CHARINFO_CHILDREN; ++code) {
        // Sends the decoded text to each child directly, so the test does not wait for the text
        // layer. All get the same words, hidden children included.
        const FrameMsgText decoded = {0, L"Some text"};
        IFrameSend(FrameFromId(FrameGetChild(info, code)), FRAME_MSG_TEXT, const_cast<FrameMsgText*>(&decoded),
                   nullptr);
    }
    FrameLayoutPass();
    FrameLayoutPass();
    struct Placed {
        uint32_t code;
        float y0, y1;
    };
    std::vector<Placed> placed;
    for (uint32_t code = 0; code < UI_CHARINFO_CHILDREN; ++code) {
        const uint32_t child = FrameGetChild(info, code);
        // Hidden children are left out, since their place does not matter to the player.
        if (!FrameIsShown(child))
            continue;
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(child, &pos, &size, nullptr, nullptr);
        EXPECT_GT(size.height, 0.0f) << code;
        placed.push_back({code, pos.y, pos.y + size.height});
    }
    // Name, kind, chapter, level, map and professions; the line for an unreadable summary is
    // hidden. The count guards the loop below, which would pass with nothing placed.
    ASSERT_EQ(placed.size(), 6u);
    // Looks at each pair once. Two texts may touch, as one ending at 20 and the next starting at
    // 20 do, but not overlap.
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_TRUE(placed[i].y1 <= placed[j].y0 || placed[j].y1 <= placed[i].y0)
                << "children " << placed[i].code << " and " << placed[j].code << " overlap";
}

TEST_F(UiCharSelectTest, RestrictionHintOfTheSelectedCharacter) {
    Add({L"Abel", 1});
    Add({L"Bram", 3});
    Add({L"Cato", 7});
    // PvE characters may play chapter 1 only. Chapter 3 is refused by name, while chapter 7 lies
    // above 5 and gets the general text 1260.
    MissionSeamSetChapterMasks(0x2, 0x1);
    Open();
    Select(L"Abel");
    // No hint for a permitted chapter; the two selections after it show that the same child
    // changes its text with the character.
    EXPECT_FALSE(Shown(UI_CHARSELECT_CHILD_CHAR_RESTRICT));
    Select(L"Bram");
    ASSERT_TRUE(Shown(UI_CHARSELECT_CHILD_CHAR_RESTRICT));
    EXPECT_EQ(Text(Child(UI_CHARSELECT_CHILD_CHAR_RESTRICT)),
              Coded(TextEncode(459, {{TEXT_PARAM_CODED1, TextEncodeId(ConstChapterGetName(3))}})));
    Select(L"Cato");
    EXPECT_EQ(Text(Child(UI_CHARSELECT_CHILD_CHAR_RESTRICT)), Coded(TextEncodeId(1260)));
}

// Starts from what the card control reports and checks the slot it leads to, with an empty slot
// between two characters so that slot and list position differ.
TEST_F(UiCharSelectTest, CardsChooseAndActivate) {
    Add({L"Abel"});
    Add({L"Bram"});
    // Three slots for two characters: Abel's code 3 is slot 2 and Bram's code 1 is slot 0, which
    // leaves slot 1 empty.
    SetProducts({{1, 1}});
    PrefSetString(PREF_STRING_SLOT_ORDER, std::wstring{3, 1}.c_str());
    Open();
    const uint32_t selector = Child(UI_CHARSELECT_CHILD_SELECTOR);
    ASSERT_TRUE(selector);
    const uint32_t cards = FrameGetChild(selector, UI_CHARSELECTOR_CHILD_CARDS);
    ASSERT_TRUE(cards);
    // Bram (slot 0), the empty slot 1, Abel (slot 2).
    UiCardSelectNotify chosen = {0, 2};
    FrameNotifyParent(cards, UI_CARDSELECT_NOTIFY_CHOSEN, &chosen, nullptr);
    EXPECT_EQ(Take(UI_CHARSELECT_NOTIFY_FOCUS).back().name, L"Abel");
    // 9 lies beyond the three slots, so the check sees whether an answer was written.
    uint32_t slot = 9;
    FrameSendMessage(m_frame, UI_CHARSELECT_MSG_GET_SELECTED, nullptr, &slot);
    EXPECT_EQ(slot, 2u);
    // A double click on the empty card creates in its slot.
    chosen = {1, 1};
    FrameNotifyParent(cards, UI_CARDSELECT_NOTIFY_CHOSEN, &chosen, nullptr);
    auto created = Take(UI_CHARSELECT_NOTIFY_CREATE);
    ASSERT_EQ(created.size(), 1u);
    // The new character is meant for the clicked slot 1, in contrast to the automatic create,
    // which uses slot 0.
    EXPECT_EQ(created[0].value, 1u);
}

// ---------------------------------------------------------------------------
// The card selector on the recording device: figures whose services draw one
// graphics model each.

HGrModel s_uiCharSelectorTestDrawn;
// Counts the calls of the test's target maker. It is global because the maker is a plain function
// pointer, and so the lambda given for it can capture nothing.
uint32_t s_uiCharSelectorTestMade;

// Every figure draws the same model; the tests look only at where a figure is drawn and never at
// what it looks like.
HGrModel UiCharSelectorTestDraw(uint32_t) {
    return s_uiCharSelectorTestDrawn;
}

// Runs the card selector alone under the root, without the selection screen. Open adds the cards,
// and Frame runs one preparation step and reads from the recorded device commands which targets
// were used.
class UiCharSelectorTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        if (HasFatalFailure())
            return;
        // One triangle about the spot the card's camera looks at.
        const float vertices[15] = {-5, 0, -60, 0, 0, 5, 0, -60, 1, 0, 0, 0, -50, 0, 1};
        const uint16_t indices[3] = {0, 1, 2};
        // Each vertex takes five floats, three for the position and two for the texture, so 15
        // floats make the three vertices.
        HGrGeoset geoset = GrGeosetCreate(3, GR_VERTEX_XYZ_UV, vertices, 3, indices, 0);
        const GrColor white = {0xFFFFFFFF};
        HGrMaterial material = GrBuildMaterialColor(&white, 0, 0);
        s_uiCharSelectorTestDrawn = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleClose(geoset);
        HandleClose(material);
        s_uiCharSelectorTestMade = 0;
        // The earlier environment is kept because TearDown must put it back for the tests that
        // follow.
        m_oldEnv = UichmodelSetEnv(vhtest::FigureEnv(UiCharSelectorTestDraw));
    }
    // The selector goes first, while the environment and the model its figures draw with still
    // exist. Passing null gives back the normal target maker, and the model is closed last.
    void TearDown() override {
        if (m_selector && FrameIsValid(m_selector))
            FrameDestroy(m_selector);
        IUiCharSelectorSetTargetMaker(nullptr);
        UichmodelSetEnv(m_oldEnv);
        HandleCloseSafe(s_uiCharSelectorTestDrawn);
        UiRootFrameTest::TearDown();
    }

    // The selector with cards for the names ("" an empty slot).
    void Open(std::initializer_list<const wchar_t*> names) {
        const auto failure = vhtest::CatchAssertion(
            [&] { m_selector = FrameCreate(m_root, 0, 44, UiCharSelectorProc, nullptr, L"Selector"); });
        ASSERT_FALSE(failure) << failure->expression;
        // Slots count up from 0 for every name, an empty one included.
        int32_t slot = 0;
        for (const wchar_t* name : names) {
            // An empty name keeps the record all zero and the model null, which is how an empty
            // card is passed to the selector.
            GcCharSummary record = {};
            Uichmodel* model = nullptr;
            if (name[0]) {
                record = UiCharSelectTestRecord({name});
                model = UichmodelCreate();
                UichmodelSetAppearance(model, record.summaryBytes);
            }
            UiCharSelectorAdd add = {slot++, &record, model};
            FrameSendMessage(m_selector, UI_CHARSELECTOR_MSG_ADD, &add, nullptr);
            if (model)
                UichmodelDestroy(model);
        }
    }
    // One frame's preparation; the targets the cards were drawn into, in
    // order (the window's back buffer left out), each followed by a draw.
    std::vector<uint32_t> Frame() {
        // Drops what was recorded before, creation and earlier frames included, so the result
        // holds this frame's targets alone.
        m_rec->Clear();
        FrameMsgPreRender pre = {0.02f};
        const auto failure = vhtest::CatchAssertion([&] { IFrameBroadcast(FRAME_MSG_PRE_RENDER, &pre, nullptr); });
        EXPECT_FALSE(failure) << failure->expression << " " << failure->path << ":" << failure->line;
        std::vector<uint32_t> targets;
        // Tells whether the latest target has had its draw. It starts as true because no target is
        // open yet; a target sets it to false and a draw batch back to true, so two targets in a
        // row without a draw between them fail.
        bool drawn = true;
        for (const auto& call : m_rec->calls) {
            for (const auto& record : vhtest::CRecordingDdi::Records(call.bytes)) {
                // {bytes, type, ...}: a target's record holds its texture id.
                const auto words = vhtest::RecDdiWords(record);
                // Without a second word the record has no type to look at.
                if (words.size() < 2)
                    continue;
                if (words[1] == DDI_CMD_DRAW_BATCH)
                    drawn = true;
                // The back buffer is set with the invalid id. Skipping it here also leaves the
                // drawn state untouched.
                if (words[1] != DDI_CMD_RENDER_TARGET || words.size() < 3 || words[2] == DDI_INVALID_ID)
                    continue;
                EXPECT_TRUE(drawn) << "a target without a draw";
                drawn = false;
                targets.push_back(words[2]);
            }
        }
        // The check inside the loop runs only when another target follows, so the last one needs
        // its own.
        EXPECT_TRUE(drawn) << "the last target has its draw";
        return targets;
    }

    uint32_t m_selector = 0;
    const UichmodelEnv* m_oldEnv = nullptr;
};

TEST_F(UiCharSelectorTest, EachCardInViewIsDrawnIntoTheNextTarget) {
    Open({L"Abel", L"", L"Bram", L"Cato"});
    ASSERT_TRUE(m_selector);
    std::vector<uint32_t> drawn;
    // Three figures a frame over eight targets do not divide evenly, so the wrap falls inside the
    // third frame, which holds draws 6, 7 and 8. Fifteen draws in all are enough to see the first
    // targets used again.
    for (int frame = 0; frame < 5; ++frame) {
        const std::vector<uint32_t> targets = Frame();
        EXPECT_EQ(targets.size(), 3u) << "three figures and an empty card in view; frame " << frame;
        drawn.insert(drawn.end(), targets.begin(), targets.end());
    }
    // Asserted because the checks below index up to 14.
    ASSERT_EQ(drawn.size(), 15u);
    // Eight targets in turn, then the first ones again.
    for (size_t i = 0; i < 8; ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(drawn[i], drawn[j]) << i << " " << j;
    // Draw n uses the same target as draw n - 8: 8 repeats 0, 9 repeats 1 and 14 repeats 6.
    EXPECT_EQ(drawn[8], drawn[0]);
    EXPECT_EQ(drawn[9], drawn[1]);
    EXPECT_EQ(drawn[14], drawn[6]);
}

TEST_F(UiCharSelectorTest, ATargetThatCannotBeMadeDropsThemAll) {
    IUiCharSelectorSetTargetMaker([](const uint32_t dims[2], uint32_t alpha) -> HGrTexture {
        if (++s_uiCharSelectorTestMade == 3)
            return nullptr;
        // The other calls make real targets, so there are two good ones to give up when the third
        // fails.
        return GrTextureCreateRenderTarget(dims, alpha);
    });
    // Set up before Open, because the warning is logged while the selector is being opened.
    vhtest::LogCapture log;
    Open({L"Abel", L"Bram"});
    ASSERT_TRUE(m_selector);
    // The third call fails and no fourth is made. The warning says target 2 because it counts from
    // 0.
    EXPECT_EQ(s_uiCharSelectorTestMade, 3u) << "no target after the one that failed";
    EXPECT_EQ(log.Count(LOG_WARNING, L"Character cards: render target 2 of 8 not made"), 1u);
    // The two targets made before the failure are not used either; the preparation still runs
    // without an assertion.
    EXPECT_TRUE(Frame().empty()) << "no figure is drawn into a target";
}

}  // namespace
