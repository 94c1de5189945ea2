// Character creation on the root frame without a server: the new context's
// random words against an independent computation
// (tools/refs/gen_charcreate_reference.py), the spacing of the profession
// and dye requests on a test clock, the create button's condition, the
// stored slot order, the create message as sent, the created record and the
// play result, the failure dialog, the profession music and the camera.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/random.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctledit.h"
#include "engine/text/text_int.h"
#include "game/char/chardata.h"
#include "game/char/charmsg_int.h"
#include "game/char/charscore.h"
#include "game/item/itemmsg.h"
#include "game/mission/missioncli.h"
#include "game/mission/missioncli_int.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcapistate_int.h"
#include "game/pref/prapi.h"
#include "game/ui/game/charcreate/charcreate.h"
#include "game/ui/game/charcreate/charcreate_int.h"
#include "game/ui/uierror.h"
#include "game/ui/uinamecreator.h"
#include "game/ui/uiroot_fixture_test.h"
#include "testsupport/fakemsgconn.h"
#include "testsupport/missionseam.h"

namespace {

#include "game/ui/game/charcreate/charcreate_reference.inc"

using vhtest::RecordingMsgConn;

// The player agent the hooks report. ProfessionBack sends it as the first word of a server answer,
// and a message with 78 there must be ignored.
constexpr uint32_t PLAYER_AGENT = 77;
// Counted from 0. The stored slot order holds slot + 1, so this slot appears there as the
// character 5.
constexpr uint32_t SCENE_SLOT = 4;

// The test clock in milliseconds, read by the creation code through HOOKS. It moves when a test
// sets it. Setting it alone runs no update, so a test can place a change between two ticks.
uint32_t s_now;
CRandom s_random;
std::vector<uint32_t> s_sounds;
std::vector<std::pair<int32_t, int32_t>> s_pairs;
std::vector<uint32_t> s_cameraModes;
uint32_t s_sceneSlot = SCENE_SLOT;

// The lambdas capture nothing and work on the file's statics, which is why the clock, the random
// source and the recordings live outside the fixture. The entries are matched by position, so
// their order must follow the struct. The fifth gives a repeatable value from 0 to 5: kind 1, race
// 2, profession 3 give 3 + 10 + 21 = 34, and 34 % 6 = 4.
const CharCreateTestHooks HOOKS = {
    []() { return s_now; },
    []() { return s_random.Next(); },
    [](uint32_t fileId) { s_sounds.push_back(fileId); },
    [](int32_t a, int32_t b) { s_pairs.emplace_back(a, b); },
    [](uint32_t kind, uint32_t race, uint32_t profession) { return (3 * kind + 5 * race + 7 * profession) % 6; },
    []() { return PLAYER_AGENT; },
};

// What the root told the Game frame.
struct Notice {
    uint32_t id;
    CharCreateRecord record;
};
std::vector<Notice> s_notices;

int HostProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Notifications below FRAME_NOTIFY_EX go on to the default handling and are not recorded, so
    // the tests can compare the exact number of notices.
    if (hdr->msgId == FRAME_MSG_NOTIFY && static_cast<const FrameMsgNotify*>(param)->notifyId >= FRAME_NOTIFY_EX) {
        const auto& n = *static_cast<const FrameMsgNotify*>(param);
        // The record starts zeroed and is filled for the created notice alone. A logout or cancel
        // notice therefore carries an empty record.
        Notice notice = {n.notifyId, {}};
        if (n.notifyId == CHAR_CREATE_NOTIFY_CREATED && n.param)
            notice.record = *static_cast<const CharCreateRecord*>(n.param);
        s_notices.push_back(notice);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The pre-game scene as the model view: the camera modes it is told and
// the scene slot of the creation.
int ModelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Modes are appended, not overwritten, so a test can check both the latest mode and how many
    // were sent.
    if (hdr->msgId == CHAR_CREATE_MODEL_MSG_CAMERA) {
        s_cameraModes.push_back(*static_cast<const uint32_t*>(param));
        return 1;
    }
    // The answer goes through the out pointer. The create button's slot order test finds this
    // number plus 1 in the stored string.
    if (hdr->msgId == CHAR_CREATE_MODEL_MSG_GET_SLOT) {
        *static_cast<uint32_t*>(out) = s_sceneSlot;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The character, item and mission clients share one recording connection. Their messages land in a
// single list in sending order, which lets a test see profession message 94 followed by the dye
// messages 130.
const CharMsgTestHooks CHAR_HOOKS = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};
const ItemMsgTestHooks ITEM_HOOKS = {RecordingMsgConn::Connection, RecordingMsgConn::SendData};

// Joins two bytes, low byte first, into one character and stops at a zero character or after the
// given count. Bytes 0x57 0x00 give 'W'. The vector must hold offset + 2 * chars bytes unless a
// zero character comes sooner.
std::wstring Wide(const std::vector<uint8_t>& bytes, size_t offset, size_t chars) {
    std::wstring s;
    for (size_t i = 0; i < chars; ++i) {
        const wchar_t c = (wchar_t)(bytes[offset + 2 * i] | (bytes[offset + 2 * i + 1] << 8));
        if (!c)
            break;
        s.push_back(c);
    }
    return s;
}

// Drives the creation frame from outside: notifications stand for clicks, broadcasts stand for the
// server's answers, and the recorded messages, sounds and notices are the results. A test calls
// Open first, since the helpers for pages and context rely on m_frame and m_ctx.
class CharCreateTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        // A fatal assertion leaves just the function it is in, so the base SetUp returns here even
        // when it failed. Without this check the frames below would be created on a missing root.
        if (HasFatalFailure())
            return;
        // The statics outlive a test, so they are all put back here. The clock starts well above
        // 0, which leaves room for the request spacing to have passed already.
        s_now = 100000;
        // The seed must be in place before Open, because the new context draws its appearance
        // words from this source while it is being created.
        s_random.Seed(CR_REFERENCE_SEED);
        s_sounds.clear();
        s_pairs.clear();
        s_cameraModes.clear();
        s_notices.clear();
        s_sceneSlot = SCENE_SLOT;
        CharCreateSetTestHooks(&HOOKS);
        CharMsgSetTestHooks(&CHAR_HOOKS);
        ItemMsgSetTestHooks(&ITEM_HOOKS);
        MissionSeamReset();
        // Static, because its address is handed to the mission client and has to stay valid after
        // SetUp returns.
        static MissionCliServices missionHooks = {};
        missionHooks.getConnection = RecordingMsgConn::Connection;
        missionHooks.sendData = RecordingMsgConn::SendData;
        MissionCliSetTestHooks(&missionHooks);
        RecordingMsgConn::Clear();
        IGcApiReset();
        g_gcApiCharacters.Truncate(0);
        CharCreateStandInClearHeard();
        // The host is the parent of the creation frame and so receives its notifications. The
        // model is a sibling of the host and is passed to the creation as a parameter.
        m_host = FrameCreate(m_root, 0, 42, HostProc, nullptr, L"Host");
        m_model = FrameCreate(m_root, 0, 43, ModelProc, nullptr, L"Model");
    }
    void TearDown() override {
        // The frame goes first, while the hooks are still installed, so its destruction does not
        // run against the real clock and connection. A test that destroyed the frame itself sets
        // m_frame to 0.
        if (m_frame && FrameIsValid(m_frame))
            FrameDestroy(m_frame);
        CharCreateSetTestHooks(nullptr);
        CharMsgSetTestHooks(nullptr);
        ItemMsgSetTestHooks(nullptr);
        MissionSeamReset();
        RecordingMsgConn::Clear();
        IGcApiReset();
        g_gcApiCharacters.Truncate(0);
        UiRootFrameTest::TearDown();
    }

    void Open(uint32_t pvp = 0) {
        // The parameters sit on the stack and are handed over by address for the creation call.
        CharCreateParams params = {pvp, m_model};
        m_frame = FrameCreate(m_host, FRAME_STYLE_FILL_PARENT, 3, CharCreateProc, &params, L"CharCreate");
        ASSERT_TRUE(m_frame);
        m_ctx = CharCreateStandInContext();
        ASSERT_TRUE(m_ctx);
        // Drops whatever was sent while opening, so the next Sent() holds the test's own messages.
        RecordingMsgConn::Clear();
    }
    uint32_t Child(uint32_t code) const {
        // A frame that is being destroyed counts as absent. A dialog that has just been closed can
        // still be found by its code, and the tests must see it as gone.
        const uint32_t child = FrameGetChild(m_frame, code);
        return child && !FrameIsDestroying(child) ? child : 0;
    }
    bool Shown(uint32_t code) const {
        const uint32_t child = Child(code);
        return child && FrameIsShown(child);
    }
    bool Enabled(uint32_t code) const {
        // Gives false for a missing child as well as for a disabled one. Where the difference
        // matters, check Child(code) first, as the create message test does.
        const uint32_t child = Child(code);
        return child && FrameIsEnabled(child);
    }
    void NotifyFrom(uint32_t code, uint32_t id) {
        const uint32_t child = Child(code);
        ASSERT_TRUE(child) << code;
        // Sent from the child to its parent without a parameter, the route a button click or a
        // page's choice takes to the creation frame.
        FrameNotifyParent(child, id, nullptr, nullptr);
    }
    void Update(uint32_t now) {
        // The clock is set before the broadcast, so the code handling the update reads the new
        // time.
        s_now = now;
        FrameMsgUpdate update = {};
        IFrameBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    }
    // The server's answer to a request: an item came into the creation
    // character's equipment (its slot unknown to the item client here), as
    // the item client posts it (the id as the param).
    void ItemBack(uint32_t itemId = 500) {
        // The id travels as the pointer value itself, not as a pointer to an id. Receivers must
        // not dereference it.
        FrameBroadcastMessage(ITEM_UI_VALUE_348, reinterpret_cast<void*>((uintptr_t)itemId), nullptr);
    }
    void ProfessionBack(uint32_t profession) {
        // Agent first, then profession. The agent must equal what the hook reports, or the
        // creation ignores the message.
        uint32_t words[3] = {PLAYER_AGENT, profession, 0};
        FrameBroadcastMessage(CHAR_MSG_PROFESSION, words, nullptr);
    }
    // Every message sent since the last call, as words.
    static std::vector<std::vector<uint32_t>> Sent() { return RecordingMsgConn::TakeWords(); }
    static std::vector<uint32_t> SentIds() {
        // Takes the messages through Sent(), so they are removed from the recording. A message
        // without words counts as id 0.
        std::vector<uint32_t> ids;
        for (const auto& words : Sent())
            ids.push_back(words.empty() ? 0 : words[0]);
        return ids;
    }
    void Event(uint32_t code, const std::vector<uint32_t>& words) {
        // The length is in bytes: one result word gives 4. The words are passed by pointer and are
        // valid for the duration of the broadcast.
        FrameMsgEventMessage message = {code, 0, (uint32_t)(4 * words.size()), words.data()};
        IFrameBroadcast(FRAME_MSG_EVENT_MESSAGE, &message, nullptr);
    }
    uint32_t Query(uint32_t msg) {
        // Starts at 0, so a query that nobody answers reads the same as the answer 0.
        uint32_t answer = 0;
        FrameBroadcastMessage(msg, nullptr, &answer);
        return answer;
    }
    void Created(const wchar_t* name, uint32_t summaryBytes, const uint8_t* summary) {
        // The id words 1 to 4 and the map 549 are fixed, and the play test looks for them again in
        // the record handed to the host.
        Mission391Msg msg = {{1, 2, 3, 4}, name, 549, summaryBytes, summary};
        FrameBroadcastMessage(MISSION_MSG_391, &msg, nullptr);
    }
    // The context in the name state with an acceptable name and nothing
    // outstanding.
    void ReadyToCreate() {
        // Setting the chapter asks for profession 1, and the answer right after it settles that
        // request. Left open, it would keep Create disabled. The final Sent() throws the setup
        // messages away, so tests start with an empty recording.
        const auto failure = vhtest::CatchAssertion([this] {
            CrContextSetChapter(m_ctx, 1);
            ProfessionBack(1);
            CrContextSetState(m_ctx, CREATE_STATE_NAME);
            TypeName(L"Wren Alder");
            CrContextSetNameValid(m_ctx, true);
            Sent();
        });
        // An engine assertion inside the lambda is turned into a normal test failure with its
        // place, rather than ending the run.
        ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    }
    // Types into the name page's name creator, which tells the page.
    void TypeName(const wchar_t* name) {
        // The edit lies two levels down: name page, name creator, edit. The name page must exist
        // by the time this runs.
        const uint32_t creator = FrameGetChild(Child(CHAR_CREATE_CHILD_NAME), CHAR_CREATE_NAME_CHILD_CREATOR);
        ASSERT_TRUE(creator);
        const uint32_t edit = FrameGetChild(creator, UI_NAME_CREATOR_CHILD_EDIT);
        CtlEditSetText(edit, name);
        // The change notice is sent by hand after the text is set. One call gives one change, and
        // the name test counts on exactly one sound for it.
        FrameNotifyParent(edit, CTL_EDIT_NOTIFY_CHANGED, nullptr, nullptr);
    }
    static void AddCharacter(const wchar_t* name, uint32_t deletion = 0) {
        // Zero-initialised, so a test sets just what matters here. A deletion value other than 0
        // marks the character as deleted, and it is then left out of the slot order.
        GcCharSummary c = {};
        StrCopy(c.name, name, GC_NAME_CHARS);
        c.deletion = deletion;
        g_gcApiCharacters.Add(c);
    }

    uint32_t m_host = 0, m_model = 0, m_frame = 0;
    // Set anew by Open. Some tests read or write its fields directly to reach states that would
    // otherwise take a server.
    CharCreateContext* m_ctx = nullptr;
};

TEST_F(CharCreateTest, NewContextDrawsTheWordsOfTheIndependentComputation) {
    // The three flags start as the opposite of what opening must leave (13 becomes 1, 15 and 16
    // become 0), so a flag that is not written shows as a failure. They have to be set before
    // Open.
    PrefSetFlag(13, 0);
    PrefSetFlag(15, 1);
    PrefSetFlag(16, 1);
    Open();
    for (const CrAppearanceCase& c : CR_APPEARANCE_CASES) {
        const uint32_t word = m_ctx->appearance[c.race][c.sex][c.profession];
        SCOPED_TRACE(testing::Message() << "race " << c.race << " sex " << c.sex << " profession " << c.profession);
        if (c.empty) {
            EXPECT_EQ(word, 0u) << "a word of 0 when a list is empty";
            continue;
        }
        // Race 0 stores the choice indices unchanged, so its whole word can be compared with the
        // reference in one step.
        if (c.race == 0) {
            EXPECT_EQ(word, c.word);
            continue;
        }
        // Other races store remapped values: their choice indices must come
        // back, and the fixed properties are the row's.
        const auto index = [&](uint32_t property) {
            // Takes the stored value out of the word and maps it back to the choice index, which
            // is what the reference table holds.
            return CrAppearanceIndex(property, CharDataAppearanceGetSlot(property, word), c.race, c.sex,
                                     c.profession);
        };
        EXPECT_EQ(index(0), c.face);
        EXPECT_EQ(index(2), c.hairStyle);
        EXPECT_EQ(index(1), c.hairColor);
        EXPECT_EQ(index(7), c.skinColor);
        // Property 5 and the profession, race and sex fields are compared as stored, without the
        // mapping back to a choice.
        EXPECT_EQ(CharDataAppearanceGetSlot(5, word), c.bodyBits);
        EXPECT_EQ(CharDataAppearanceGetSlot(CHAR_APPEARANCE_PROFESSION, word), c.profession);
        EXPECT_EQ(CharDataAppearanceGetSlot(CHAR_APPEARANCE_RACE, word), c.race);
        EXPECT_EQ(CharDataAppearanceGetSlot(CHAR_APPEARANCE_SEX, word), c.sex);
    }
    EXPECT_EQ(CrContextGetSex(m_ctx), CR_REFERENCE_SEX);
    EXPECT_EQ(ITextGetContext()->playerFemale, CR_REFERENCE_SEX) << "the text system's grammatical sex";
    for (uint32_t slot = 0; slot < CR_EQUIPMENT_SLOTS; ++slot)
        EXPECT_EQ(CrContextGetSlotColor(m_ctx, slot), CR_REFERENCE_DYE) << slot;
    EXPECT_EQ(PrefGetFlag(13), 1u);
    EXPECT_EQ(PrefGetFlag(15), 0u);
    EXPECT_EQ(PrefGetFlag(16), 0u);
    EXPECT_EQ(PrefGetFlag(14), 0u) << "not a PvP character";
    // A new context starts on the chapter page with profession 1 but chapter 0, which means none
    // chosen yet. ReadyToCreate therefore has to set a chapter.
    EXPECT_EQ(CrContextGetState(m_ctx), (uint32_t)CREATE_STATE_CHAPTER_SELECTION);
    EXPECT_EQ(CrContextGetProfession(m_ctx), 1u);
    EXPECT_EQ(CrContextGetChapter(m_ctx), 0u);
}

// Race 0 keeps choice indices; faces of the other races are numbered after
// race 0's (and race 1's) faces, and every choice maps back.
TEST_F(CharCreateTest, AppearanceValuesMapBackToTheirChoices) {
    // The argument orders differ: the count takes property, race, profession, sex, while
    // CrAppearanceValue takes property, choice, race, sex, profession. Both calls here mean sex 1
    // and profession 2.
    const uint32_t faces0 = ConstCharGetAppearanceCount(0, 0, 2, 1);
    const uint32_t faces1 = ConstCharGetAppearanceCount(0, 1, 2, 1);
    EXPECT_EQ(CrAppearanceValue(0, 3, 0, 1, 2), 3u);
    EXPECT_EQ(CrAppearanceValue(0, 3, 1, 1, 2), 3 + faces0);
    // If race 0 had 5 faces and race 1 had 4, choice 3 of race 2 would be stored as 3 + 5 + 4 =
    // 12.
    EXPECT_EQ(CrAppearanceValue(0, 3, 2, 1, 2), 3 + faces0 + faces1);
    for (uint32_t race = 0; race < 3; ++race) {
        for (uint32_t property : {1u, 2u, 7u}) {
            for (uint32_t profession = 1; profession <= 6; ++profession) {
                // Runs over sex 0 and professions 1 to 6. An empty list gives count 0 and is
                // passed over.
                const uint32_t count = ConstCharGetAppearanceCount(property, race, profession, 0);
                for (uint32_t i = 0; i < count; ++i) {
                    const uint32_t stored = CrAppearanceValue(property, i, race, 0, profession);
                    if (race == 0) {
                        EXPECT_EQ(stored, i);
                    }
                    uint32_t back = CrAppearanceIndex(property, stored, race, 0, profession);
                    // Two choices may share a stored value: the first is found.
                    EXPECT_EQ(CrAppearanceValue(property, back, race, 0, profession), stored)
                        << property << " " << race << " " << profession << " " << i;
                }
            }
        }
    }
}

TEST_F(CharCreateTest, DyeRequestsAreSpacedAndTheLowestQueuedSlotGoesFirst) {
    Open();
    ReadyToCreate();
    // Moves well past the 500 ms spacing, so the setup's own requests cannot delay the first dye.
    s_now += 1000;
    const uint32_t t0 = s_now;
    CrContextSetSlotColor(m_ctx, 3, 2);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u) << "the first change goes at once";
    // The words are message 130, the equip slot and the colour.
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{130, 6, 2})) << "slot 3 dyes equip slot 6";
    // The clock moves without an update. Both changes fall within 500 ms of the first one and are
    // queued, slot 1 before slot 0, so the later result shows that the slot number decides and not
    // the order of queueing.
    s_now = t0 + 100;
    CrContextSetSlotColor(m_ctx, 1, 3);
    s_now = t0 + 200;
    CrContextSetSlotColor(m_ctx, 0, 4);
    EXPECT_TRUE(Sent().empty()) << "the other two wait";
    // A slot counts as busy both while its request is out (slot 3) and while it is still queued
    // (slots 0 and 1).
    EXPECT_TRUE(CrContextIsSlotBusy(m_ctx, 0) && CrContextIsSlotBusy(m_ctx, 1) && CrContextIsSlotBusy(m_ctx, 3));
    EXPECT_FALSE(Enabled(CHAR_CREATE_CHILD_CREATE)) << "requests outstanding";

    Update(t0 + 600);
    EXPECT_TRUE(Sent().empty()) << "the first request has not come back";
    ItemBack();
    Update(t0 + 699);
    EXPECT_TRUE(Sent().empty()) << "500 ms after the last queueing not yet passed";
    // The wait runs from the last queueing at t0 + 200, so 200 + 500 = 700 is the first moment
    // that counts. At 699 one millisecond is missing.
    Update(t0 + 700);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{130, 4, 4}})) << "slot 0 (head) first";
    // 600 ms after the last send the spacing has passed, so the missing answer is what holds slot
    // 1 back. The same time is used again after ItemBack to show that the answer alone releases
    // it.
    Update(t0 + 1300);
    EXPECT_TRUE(Sent().empty()) << "one request at a time";
    ItemBack();
    Update(t0 + 1300);
    EXPECT_EQ(Sent(), (std::vector<std::vector<uint32_t>>{{130, 2, 3}}));
    EXPECT_FALSE(Enabled(CHAR_CREATE_CHILD_CREATE));
    ItemBack();
    Update(t0 + 5000);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Enabled(CHAR_CREATE_CHILD_CREATE)) << "nothing pending or queued";

    // The same colour again asks nothing.
    CrContextSetSlotColor(m_ctx, 0, 4);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CharCreateTest, AProfessionPickedTwiceWithin50MsSendsOnlyTheLast) {
    Open();
    ReadyToCreate();
    s_now += 1000;
    CrContextSelectProfession(m_ctx, 2);
    auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    // Message 94 carries the chapter and then the profession, here chapter 1 from ReadyToCreate
    // and profession 2.
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{94, 1, 2}));
    // Every dyeable slot's colour goes with the profession.
    ASSERT_EQ(sent.size(), 8u);
    // A new context gives every slot the same dye and nothing has changed it since, so slot 0
    // speaks for all seven.
    const uint32_t dye = CrContextGetSlotColor(m_ctx, 0);
    // Indexed by creation slot: slot 0 dyes equip slot 4, slot 1 equip slot 2, slot 3 equip slot
    // 6, matching the dye test. The messages must come in this order.
    const uint32_t equips[] = {4, 2, 3, 6, 5, 0, 1};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(sent[i + 1], (std::vector<uint32_t>{130, equips[i], dye}));
    ProfessionBack(2);
    EXPECT_EQ(CrContextGetProfession(m_ctx), 2u);

    // The time of the last send. The picks at t + 10 and t + 30 are both too close to it, and the
    // second replaces the first and restarts the wait: 30 + 50 = 80.
    const uint32_t t = s_now;
    s_now = t + 10;
    CrContextSelectProfession(m_ctx, 3);
    s_now = t + 30;
    CrContextSelectProfession(m_ctx, 4);
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(CrContextCanCreate(m_ctx)) << "a profession is pending";
    Update(t + 79);
    EXPECT_TRUE(Sent().empty()) << "50 ms from the last pick";
    Update(t + 80);
    sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{94, 1, 4}));
    ProfessionBack(4);
    Update(t + 1000);
    EXPECT_TRUE(Sent().empty()) << "the first pick is never sent";

    // Another agent's profession is not the creation character's.
    uint32_t words[3] = {PLAYER_AGENT + 1, 7, 0};
    // Profession 7 is one that chapter 2 accepts, so it is the agent number 78 that makes the
    // creation ignore this message.
    FrameBroadcastMessage(CHAR_MSG_PROFESSION, words, nullptr);
    EXPECT_EQ(CrContextGetProfession(m_ctx), 4u);
    // A profession out of range from the server is refused.
    ProfessionBack(12);
    EXPECT_EQ(CrContextGetProfession(m_ctx), 4u);
}

TEST_F(CharCreateTest, AChapterChangeResetsTheProfessionUnlessItsChapterKeepsIt) {
    Open();
    // The third number is the profession expected in the request. 7 and 8 survive in chapter 2, 9
    // and 10 in chapter 3, and the other pairs fall back to 1. So {7, 2, 7} keeps its profession
    // and {7, 3, 1} loses it.
    const struct {
        uint32_t profession, chapter, sent;
    } cases[] = {
        {1, 1, 1}, {6, 1, 1}, {6, 2, 1}, {3, 3, 1}, {7, 2, 7}, {8, 2, 8}, {7, 3, 1},
        {9, 3, 9}, {10, 3, 10}, {10, 2, 1}, {9, 1, 1}, {5, 3, 1},
    };
    for (const auto& c : cases) {
        // Changes the context without sending a request: the first message checked below is
        // already the one from the chapter change.
        CrContextSetProfession(m_ctx, c.profession);
        // Without this step the request would be held back by the spacing and Sent() would be
        // empty.
        s_now += 1000;
        CrContextSetChapter(m_ctx, c.chapter);
        const auto sent = Sent();
        ASSERT_FALSE(sent.empty()) << c.profession << " " << c.chapter;
        EXPECT_EQ(sent[0], (std::vector<uint32_t>{94, c.chapter, c.sent})) << c.profession << " " << c.chapter;
        // Races count from 0 and chapters from 1, so chapter 3 gives race 2. The appearance word
        // must carry the same race.
        EXPECT_EQ(CrContextGetRace(m_ctx), c.chapter - 1);
        EXPECT_EQ(CharDataAppearanceGetSlot(CHAR_APPEARANCE_RACE, CrContextGetAppearance(m_ctx)), c.chapter - 1);
        // Answers the request so that the next row does not start with one outstanding.
        ProfessionBack(c.sent);
    }

    // While a request is out the chapter's profession waits; chapter 0
    // forgets it.
    CrContextSetNameValid(m_ctx, true);
    s_now += 1000;
    CrContextSelectProfession(m_ctx, 2);
    Sent();
    CrContextSetChapter(m_ctx, 3);
    EXPECT_TRUE(Sent().empty());
    ProfessionBack(2);
    // The answer for profession 2 has arrived, but chapter 3's profession still waits to be sent
    // and keeps the creation blocked.
    EXPECT_FALSE(CrContextCanCreate(m_ctx));
    CrContextSetChapter(m_ctx, 0);
    // Chapter 0 drops the waiting profession. The name was set valid above, so nothing else stands
    // in the way, and the later update finds nothing to send.
    EXPECT_TRUE(CrContextCanCreate(m_ctx));
    Update(s_now + 1000);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(CharCreateTest, APvpCharacterAsksItsProfessionWithoutAChapter) {
    Open(1);
    EXPECT_EQ(PrefGetFlag(14), 1u);
    EXPECT_TRUE(CrContextIsPvp(m_ctx));
    s_now += 1000;
    CrContextSetChapter(m_ctx, 2);
    const auto sent = Sent();
    ASSERT_FALSE(sent.empty());
    // The chapter word is 0 although chapter 2 was set, and the profession is 1.
    EXPECT_EQ(sent[0], (std::vector<uint32_t>{94, 0, 1}));
    ProfessionBack(1);
    // An empty slot of a PvP character is not dyed.
    s_now += 1000;
    // Adding 1 and wrapping at 14 gives a colour that differs from the current one. The same
    // colour would send nothing anyway and would prove nothing about the empty slot.
    CrContextSetSlotColor(m_ctx, 2, (CrContextGetSlotColor(m_ctx, 2) + 1) % 14);
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(CrContextIsSlotBusy(m_ctx, 2));
}

TEST_F(CharCreateTest, TheStatesShowTheirPagesAndTheCameraFollows) {
    Open();
    // Each row has the state, the codes of the children shown and the latest camera mode. The
    // codes must be in ascending order, because the loop below collects them that way.
    const struct {
        uint32_t state;
        std::vector<uint32_t> shown;
        uint32_t camera;
    } rows[] = {
        {0, {3, 9, 10, 12, 14}, 0},
        {1, {7, 9, 12, 13, 14}, 0},
        {2, {8, 9, 12, 13, 14}, 0},
        {3, {0, 4, 9, 12, 13, 14}, 2},
        {4, {1, 4, 5, 9, 12, 13, 14}, 1},
        {5, {2, 4, 6, 9, 11, 13, 14}, 3},
    };
    // Opening alone tells the model the camera mode, once.
    EXPECT_EQ(s_cameraModes, (std::vector<uint32_t>{0}));
    for (const auto& row : rows) {
        // State 0 is where the frame opens. Each later row is reached by one click on Next, so the
        // rows must stay in state order.
        if (row.state > 0)
            NotifyFrom(CHAR_CREATE_CHILD_NEXT, CTL_BTN_NOTIFY_CLICKED);
        EXPECT_EQ(CrContextGetState(m_ctx), row.state);
        std::vector<uint32_t> shown;
        for (uint32_t code = 0; code < CHAR_CREATE_ROWS; ++code)
            if (Shown(code))
                shown.push_back(code);
        EXPECT_EQ(shown, row.shown) << row.state;
        ASSERT_FALSE(s_cameraModes.empty());
        EXPECT_EQ(s_cameraModes.back(), row.camera) << row.state;
    }
    // Back to the early states: the camera stays at 3 once 3-5 were seen.
    for (uint32_t state = 5; state-- > 0;) {
        // The loop condition lowers the state before the body runs, so it takes the values 4 down
        // to 0 and stops without wrapping the unsigned counter.
        NotifyFrom(CHAR_CREATE_CHILD_PREV, CTL_BTN_NOTIFY_CLICKED);
        EXPECT_EQ(CrContextGetState(m_ctx), state);
    }
    // On the way up states 0 to 2 had mode 0. Coming back through them must leave the camera at 3.
    EXPECT_EQ(s_cameraModes.back(), 3u);
    // The chapter, profession and sex pages move on by their choice.
    for (uint32_t code : {CHAR_CREATE_CHILD_CHAPTER, CHAR_CREATE_CHILD_PROFESSION, CHAR_CREATE_CHILD_SEX})
        NotifyFrom(code, 6);
    EXPECT_EQ(CrContextGetState(m_ctx), (uint32_t)CREATE_STATE_APPEARANCE);
    // One sound for each step: 5 clicks on Next, 5 on Prev and 3 choices on the pages give 13.
    EXPECT_EQ(std::count(s_sounds.begin(), s_sounds.end(), 175328u), 13);
}

TEST_F(CharCreateTest, TheProfessionPageSetsTheProfessionsMusic) {
    Open();
    // Indexed by profession - 1. The hook takes signed numbers, so the values are cast before they
    // are compared.
    const uint32_t music[] = {0xBD8403A2, 0xBFC032E8, 0x84342CB6, 0x4362D1C8, 0xC7B94686,
                              0x57339EEC, 0xA068CDB1, 0xD22A5138, 0xBD6A64DC, 0xBEC4444D};
    EXPECT_TRUE(s_pairs.empty());
    CrContextSetState(m_ctx, CREATE_STATE_PROFESSION);
    // Showing the profession page sets the music of the current profession, which is 1 in a new
    // context.
    EXPECT_EQ(s_pairs, (std::vector<std::pair<int32_t, int32_t>>{{4, (int32_t)music[0]}}));
    s_pairs.clear();
    for (uint32_t p = 1; p <= 10; ++p) {
        CrContextSetProfession(m_ctx, p);
        // Exactly one call per change. Profession 1 is already set when the loop starts, so
        // setting the same profession again also sets its music.
        ASSERT_EQ(s_pairs.size(), 1u) << p;
        EXPECT_EQ(s_pairs.back(), std::make_pair(4, (int32_t)music[p - 1])) << p;
        s_pairs.clear();
    }
    // Leaves the profession page first. Neither this step nor the profession change after it may
    // touch the music.
    CrContextSetState(m_ctx, CREATE_STATE_SEX);
    CrContextSetProfession(m_ctx, 3);
    EXPECT_TRUE(s_pairs.empty()) << "only while the profession page shows";
}

TEST_F(CharCreateTest, TheCreateButtonWaitsForEveryRequest) {
    Open();
    ReadyToCreate();
    EXPECT_TRUE(Enabled(CHAR_CREATE_CHILD_CREATE));
    CrContextSetNameValid(m_ctx, false);
    EXPECT_FALSE(Enabled(CHAR_CREATE_CHILD_CREATE));
    CrContextSetNameValid(m_ctx, true);
    s_now += 1000;
    CrContextSelectProfession(m_ctx, 3);
    EXPECT_FALSE(Enabled(CHAR_CREATE_CHILD_CREATE)) << "a request is out";
    // The dyes that went out with the profession have had no item answer, yet Create is enabled
    // again: the profession's answer settles them too.
    ProfessionBack(3);
    EXPECT_TRUE(Enabled(CHAR_CREATE_CHILD_CREATE));
    // The clock has not moved since the profession and its dyes were sent, so this change is
    // queued instead of going out at once.
    CrContextSetSlotColor(m_ctx, 4, (CrContextGetSlotColor(m_ctx, 4) + 1) % 14);
    EXPECT_FALSE(Enabled(CHAR_CREATE_CHILD_CREATE)) << "queued within 500 ms";
    Update(s_now + 500);
    EXPECT_FALSE(Enabled(CHAR_CREATE_CHILD_CREATE)) << "sent";
    // Create returns on the answer itself, without another update.
    ItemBack();
    EXPECT_TRUE(Enabled(CHAR_CREATE_CHILD_CREATE));
}

TEST_F(CharCreateTest, TheNewCharacterTakesItsPlaceInTheStoredSlotOrder) {
    const wchar_t* names[] = {L"Bram", L"Dara", L"Fenn"};
    // The new entry goes in at the number of names that sort before it. Cato follows Bram alone,
    // so it lands at index 1 of {3, 1, 2}. The entry is slot + 1, since a 0 would end the string.
    // The Abe row shows that a number already in the list is not removed.
    const struct {
        const wchar_t* name;
        std::wstring stored;
        uint32_t count;
        uint32_t slot;
        std::wstring expected;
    } cases[] = {
        {L"Zed", {3, 1, 2}, 3, 4, {3, 1, 2, 5}},   // sorts last: appended
        {L"Cato", {3, 1, 2}, 3, 4, {3, 5, 1, 2}},  // between Bram and Dara
        {L"Abe", {3, 1, 2}, 3, 0, {1, 3, 1, 2}},   // first
        {L"Abe", {}, 0, 2, {3}},                   // no characters
    };
    for (const auto& c : cases) {
        wchar_t out[256];
        CrInsertSlotOrder(c.stored.c_str(), (uint32_t)c.stored.size(), names, c.count, c.name, c.slot, out);
        EXPECT_EQ(std::wstring(out), c.expected) << c.name << " " << c.count;
    }

    // Through the create button: deleted characters do not count, the list
    // is sorted by name first.
    AddCharacter(L"Fenn");
    AddCharacter(L"Bram");
    AddCharacter(L"Gone", 3600);
    AddCharacter(L"Dara");
    // The stored order and the characters are set up before Create is clicked, because the click
    // computes the new order from both.
    PrefSetString(PREF_STRING_SLOT_ORDER, std::wstring{3, 1, 2}.c_str());
    Open();
    ReadyToCreate();
    TypeName(L"Cato");
    NotifyFrom(CHAR_CREATE_CHILD_CREATE, CTL_BTN_NOTIFY_CLICKED);
    // The same result as the Cato row above, now with the slot taken from the model and the names
    // from the character list.
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER)), (std::wstring{3, SCENE_SLOT + 1, 1, 2}));
}

TEST_F(CharCreateTest, NoCharactersStoreTheSingleSlot) {
    Open();
    ReadyToCreate();
    NotifyFrom(CHAR_CREATE_CHILD_CREATE, CTL_BTN_NOTIFY_CLICKED);
    // With no characters the stored string becomes one character, 4 + 1 = 5.
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SLOT_ORDER)), (std::wstring{SCENE_SLOT + 1}));
}

TEST_F(CharCreateTest, CreateSendsTheNameAndAppearanceAndDisablesThePages) {
    Open();
    ReadyToCreate();
    // 8 letters, a space and 10 letters make 19 characters, so the name and its terminator fill
    // the 20 places exactly.
    TypeName(L"Aaaaaaaa Bbbbbbbbbb");
    s_sounds.clear();
    NotifyFrom(CHAR_CREATE_CHILD_CREATE, CTL_BTN_NOTIFY_CLICKED);
    EXPECT_EQ(s_sounds, (std::vector<uint32_t>{175328}));
    auto& blocks = RecordingMsgConn::Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    const auto& b = blocks[0];
    // 4 bytes of message id, 20 characters of 2 bytes, and two more words: 52 bytes in all.
    ASSERT_EQ(b.bytes.size(), 4u + 40u + 8u);
    EXPECT_EQ(b.Id(), 137u);
    EXPECT_EQ(Wide(b.bytes, 4, 20), L"Aaaaaaaa Bbbbbbbbbb") << "20 characters with the terminator";
    // Word 11 starts at byte 44, right behind the id and the name field.
    EXPECT_EQ(b.Word(11), CrContextGetAppearance(m_ctx));
    EXPECT_EQ(b.Word(12), 0u);
    for (uint32_t code = 0; code < CHAR_CREATE_ROWS; ++code) {
        // Children that do not exist are passed over, since Enabled gives false for them and would
        // prove nothing.
        if (Child(code)) {
            EXPECT_FALSE(Enabled(code)) << code;
        }
    }
}

TEST_F(CharCreateTest, TheCreatedCharacterIsPlayedAndHandedToTheGameFrame) {
    // Result 0 hands over the created character, 1 logs out without a dialog, and 25 shows the
    // play error first and logs out once it is confirmed.
    const struct {
        std::vector<uint32_t> result;
        uint32_t notice;
        bool playError;
    } cases[] = {{{0}, CHAR_CREATE_NOTIFY_CREATED, false},
                 {{1}, CHAR_CREATE_NOTIFY_LOGOUT, false},
                 {{25}, CHAR_CREATE_NOTIFY_LOGOUT, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result[0]);
        s_notices.clear();
        Open();
        ReadyToCreate();
        NotifyFrom(CHAR_CREATE_CHILD_CREATE, CTL_BTN_NOTIFY_CLICKED);
        uint8_t summary[64];
        // Multiples of 7 cut to a byte do not repeat within 64 entries (index 37 gives 259 - 256 =
        // 3), so a shifted or partly copied summary would be noticed.
        for (uint32_t i = 0; i < 64; ++i)
            summary[i] = (uint8_t)(i * 7);
        EXPECT_EQ(Query(CHAR_CREATE_MSG_PLAY_PENDING), 0u);
        // Takes the create message away. The empty check further down then covers everything sent
        // from the created record onwards.
        Sent();
        Created(L"Wren Alder", 64, summary);
        EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), L"Wren Alder");
        EXPECT_TRUE(Child(CHAR_CREATE_CHILD_WAIT));
        EXPECT_EQ(Query(CHAR_CREATE_MSG_PLAY_PENDING), 1u);
        EXPECT_EQ(m_ctx->created, 1u);
        // Nothing more is asked of the server.
        s_now += 1000;
        // This pick would normally send message 94 at once. After the creation it must stay
        // silent, even when a later update comes.
        CrContextSelectProfession(m_ctx, 2);
        Update(s_now + 1000);
        EXPECT_TRUE(Sent().empty());

        Event(GC_RESULT_SELECT_CHARACTER, c.result);
        EXPECT_FALSE(Child(CHAR_CREATE_CHILD_WAIT));
        EXPECT_EQ(Query(CHAR_CREATE_MSG_PLAY_PENDING), 0u);
        EXPECT_EQ(Child(CHAR_CREATE_CHILD_PLAY_ERROR) != 0, c.playError);
        if (c.playError) {
            // While the error dialog is open the host has heard nothing. The logout notice follows
            // from the dialog's OK.
            EXPECT_TRUE(s_notices.empty());
            NotifyFrom(CHAR_CREATE_CHILD_PLAY_ERROR, UI_ERROR_NOTIFY_OK);
        }
        ASSERT_EQ(s_notices.size(), 1u);
        EXPECT_EQ(s_notices[0].id, c.notice);
        if (c.notice == CHAR_CREATE_NOTIFY_CREATED) {
            const CharCreateRecord& r = s_notices[0].record;
            const uint32_t words[4] = {1, 2, 3, 4};
            // 16 bytes are the four id words.
            EXPECT_EQ(memcmp(r.id, words, 16), 0);
            EXPECT_EQ(std::wstring(r.name), L"Wren Alder");
            EXPECT_EQ(r.map, 549u);
            EXPECT_EQ(r.summaryBytes, 64u);
            EXPECT_EQ(memcmp(r.summary, summary, 64), 0);
        }
        // The next case opens a new frame and context. Clearing m_frame keeps TearDown from using
        // the destroyed one.
        FrameDestroy(m_frame);
        m_frame = 0;
    }
}

// A created record with a summary over 64 bytes fails the creation: the
// error dialog, no play request.
TEST_F(CharCreateTest, ACreatedRecordOverTheSummaryLimitIsAFailedCreation) {
    Open();
    ReadyToCreate();
    NotifyFrom(CHAR_CREATE_CHILD_CREATE, CTL_BTN_NOTIFY_CLICKED);
    uint8_t summary[65] = {};
    // Has to exist before the record arrives, or the message would be missed.
    vhtest::LogCapture log;
    Created(L"Wren Alder", 65, summary);
    EXPECT_FALSE(Child(CHAR_CREATE_CHILD_WAIT));
    EXPECT_EQ(Query(CHAR_CREATE_MSG_PLAY_PENDING), 0u);
    EXPECT_TRUE(Child(CHAR_CREATE_CHILD_CREATE_ERROR));
    // The context must not count as created, since the player can still edit and try again.
    EXPECT_EQ(m_ctx->created, 0u);
    bool logged = false;
    for (const auto& line : log.Lines())
        logged = logged || line.second.find(L"65 summary bytes") != std::wstring::npos;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(Enabled(CHAR_CREATE_CHILD_NAME)) << "the pages are back";
    // A record without its name or bytes does no harm either.
    NotifyFrom(CHAR_CREATE_CHILD_CREATE_ERROR, UI_ERROR_NOTIFY_OK);
    // The missing name is stored as an empty string, overwriting any earlier one, and the play
    // request still goes ahead. A summary of 0 bytes is within the limit.
    Created(nullptr, 0, nullptr);
    EXPECT_EQ(Query(CHAR_CREATE_MSG_PLAY_PENDING), 1u);
    EXPECT_EQ(std::wstring(PrefGetString(PREF_STRING_SECURITY_CHARACTER_NAME)), L"");
}

TEST_F(CharCreateTest, AFailedCreationOffersRetryAndEditing) {
    Open();
    ReadyToCreate();
    NotifyFrom(CHAR_CREATE_CHILD_CREATE, CTL_BTN_NOTIFY_CLICKED);
    // Reading the ids also removes the create message, so the block found after the retry is the
    // retry's own.
    EXPECT_EQ(SentIds(), (std::vector<uint32_t>{137}));
    uint32_t code = 25;
    // This message takes a pointer to the code, unlike the item messages, which carry the id in
    // the pointer value.
    FrameBroadcastMessage(MISSION_MSG_394, &code, nullptr);
    ASSERT_TRUE(Child(CHAR_CREATE_CHILD_CREATE_ERROR));
    EXPECT_TRUE(Enabled(CHAR_CREATE_CHILD_NAME));
    // Retry: the same name again.
    NotifyFrom(CHAR_CREATE_CHILD_CREATE_ERROR, UI_ERROR_NOTIFY_CANCEL);
    // In this dialog the cancel notification means Retry, and the OK notification further down
    // means Close.
    EXPECT_FALSE(Child(CHAR_CREATE_CHILD_CREATE_ERROR));
    auto& blocks = RecordingMsgConn::Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Id(), 137u);
    EXPECT_EQ(Wide(blocks[0].bytes, 4, 20), L"Wren Alder");
    EXPECT_FALSE(Enabled(CHAR_CREATE_CHILD_NAME));
    // Empties the recording so that the check after closing sees nothing from the retry.
    RecordingMsgConn::Clear();
    // Close: back to editing, nothing sent.
    FrameBroadcastMessage(MISSION_MSG_394, &code, nullptr);
    NotifyFrom(CHAR_CREATE_CHILD_CREATE_ERROR, UI_ERROR_NOTIFY_OK);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Enabled(CHAR_CREATE_CHILD_NAME));
    EXPECT_TRUE(Enabled(CHAR_CREATE_CHILD_CREATE));
}

// Every change of the typed name plays its sound and tells the context at
// once whether the name is acceptable: Create follows.
TEST_F(CharCreateTest, ANameThatBecomesUnacceptableDisablesCreateAtOnce) {
    Open();
    ReadyToCreate();
    TypeName(L"Wren Alder");
    EXPECT_TRUE(Enabled(CHAR_CREATE_CHILD_CREATE));
    // Both recordings are cleared after the valid name, so what they hold next comes from the
    // single change to "W".
    s_sounds.clear();
    CharCreateStandInClearHeard();
    TypeName(L"W");
    EXPECT_FALSE(Enabled(CHAR_CREATE_CHILD_CREATE));
    EXPECT_EQ(s_sounds, (std::vector<uint32_t>{175334}));
    bool heard = false;
    for (uint32_t i = 0; i < CharCreateStandInHeardCount(); ++i)
        heard = heard || CharCreateStandInHeard(i)->msg == CHAR_CREATE_MSG_CAN_CREATE;
    EXPECT_TRUE(heard) << "the pages hear it";
    TypeName(L"Wren Alder");
    EXPECT_TRUE(Enabled(CHAR_CREATE_CHILD_CREATE));
    // The page hands out the typed name.
    wchar_t name[20] = {};
    // The buffer size of 20 characters is passed as the pointer value, and the buffer itself is
    // the out argument.
    FrameSendMessage(Child(CHAR_CREATE_CHILD_NAME), CHAR_CREATE_NAME_MSG_GET, reinterpret_cast<void*>((uintptr_t)20),
                     name);
    EXPECT_EQ(std::wstring(name), L"Wren Alder");
}

TEST_F(CharCreateTest, CancelTellsTheGameFrameAndAnswersTheQuery) {
    Open();
    // The query is asked before and after the click, because an unanswered query would also read
    // 0.
    EXPECT_EQ(Query(CHAR_CREATE_MSG_CANCELLED), 0u);
    NotifyFrom(CHAR_CREATE_CHILD_CANCEL, CTL_BTN_NOTIFY_CLICKED);
    ASSERT_EQ(s_notices.size(), 1u);
    EXPECT_EQ(s_notices[0].id, (uint32_t)CHAR_CREATE_NOTIFY_CANCELLED);
    EXPECT_EQ(Query(CHAR_CREATE_MSG_CANCELLED), 1u);
}

TEST_F(CharCreateTest, ThePagesHearWhatChanged) {
    Open();
    CharCreateStandInClearHeard();
    // The sex is 0 or 1, so 1 minus it gives the other one whichever was drawn.
    CrContextSetSex(m_ctx, 1 - CrContextGetSex(m_ctx));
    EXPECT_EQ(ITextGetContext()->playerFemale, CrContextGetSex(m_ctx));
    CrContextSetFlags(m_ctx, CR_FLAG_SHOW_HEAD);
    // The second identical call must tell the pages nothing. The same holds for the repeated
    // property below, so five calls give three messages.
    CrContextSetFlags(m_ctx, CR_FLAG_SHOW_HEAD);
    const uint32_t face = CrContextGetProperty(m_ctx, 0);
    CrContextSetProperty(m_ctx, 0, face == 0 ? 1 : 0);
    CrContextSetProperty(m_ctx, 0, face == 0 ? 1 : 0);
    std::vector<std::pair<uint32_t, uint32_t>> heard;
    for (uint32_t i = 0; i < CharCreateStandInHeardCount(); ++i) {
        const CharCreatePageHeard* h = CharCreateStandInHeard(i);
        // Counting one page keeps a change from appearing several times when several pages hear
        // it.
        if (h->child == CHAR_CREATE_CHILD_DOLL)
            heard.emplace_back(h->msg, h->param);
    }
    EXPECT_EQ(heard, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {CHAR_CREATE_MSG_SEX, 0}, {CHAR_CREATE_MSG_FLAGS, 0}, {CHAR_CREATE_MSG_APPEARANCE, 0}}));

    // An item the server took away empties its creation slot.
    m_ctx->slotItem[2] = 900;
    // One bit per creation slot: 1 << 2 marks slot 2 as waiting for an answer. Item 900 is placed
    // there by hand to stand for an earlier answer.
    m_ctx->sentSlots = 1u << 2;
    CharCreateStandInClearHeard();
    FrameBroadcastMessage(ITEM_UI_DESTROYED, reinterpret_cast<void*>((uintptr_t)900), nullptr);
    EXPECT_EQ(m_ctx->slotItem[2], 0u);
    // Losing the item also clears the waiting bit. Otherwise the slot would stay busy and keep
    // Create disabled.
    EXPECT_FALSE(CrContextIsSlotBusy(m_ctx, 2));
    bool slotHeard = false;
    for (uint32_t i = 0; i < CharCreateStandInHeardCount(); ++i) {
        const CharCreatePageHeard* h = CharCreateStandInHeard(i);
        // The message's parameter is the creation slot, not the item id.
        slotHeard = slotHeard || (h->msg == CHAR_CREATE_MSG_SLOT && h->param == 2);
    }
    EXPECT_TRUE(slotHeard);
}

}  // namespace
