// Server texts, NPC dialogs, quests, the explored map, completion, stats and
// titles: the state the messages leave and the UI messages they post, with
// the chat, ignore list, preferences and agent-view queue scripted.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/agentview/avstandin.h"
#include "game/char/charagent.h"
#include "game/char/charcli.h"
#include "game/char/charcli_test.h"
#include "game/char/charplayer.h"
#include "game/char/charscore.h"
#include "game/char/charsrv.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;
using vhtest::LogCapture;

// One post as the windows see it during the post: the code, the payload's
// words, the value of a post by value and the text it carries (when the
// code has one).
struct CharsrvPost {
    uint32_t msgId;
    std::vector<uint32_t> words;
    uintptr_t value;
    std::wstring text;
    std::vector<uint32_t> list;  // the list a dialog or list post points to
};

std::vector<CharsrvPost> s_charsrvPosts;
std::set<std::wstring> s_ignored;
std::vector<std::pair<uint32_t, std::wstring>> s_lines;
std::vector<std::string> s_charsrvCalls;
std::vector<std::pair<void (*)(void*), void*>> s_queued;
bool s_holdCallbacks = false;

std::wstring TextAt(const void* pointer) {
    const wchar_t* text = *static_cast<const wchar_t* const*>(pointer);
    return text ? std::wstring(text) : std::wstring(L"<null>");
}

void RecordPost(uint32_t msgId, const void* payload, unsigned bytes, uintptr_t value) {
    CharsrvPost post{msgId, {}, value, {}, {}};
    post.words.resize(bytes / 4);
    if (bytes)
        memcpy(post.words.data(), payload, post.words.size() * 4);
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    switch (msgId) {
    case CHAR_MSG_PLAYER_MESSAGE:
    case CHAR_MSG_PLAYER_NOTICE:
        post.text = TextAt(p + offsetof(CharMsgText, text));
        break;
    case CHAR_MSG_NAMED_MESSAGE:
        post.text = TextAt(p + offsetof(CharMsgNamedMessage, text));
        break;
    case CHAR_MSG_DIALOG_TEXT:
        post.text = TextAt(p + offsetof(CharMsgDialogText, text));
        break;
    case CHAR_MSG_TEXT_ENTRY:
        post.text = TextAt(p + offsetof(CharMsgTextEntry, text));
        break;
    case CHAR_MSG_DIALOG: {
        const CharMsgDialog* dialog = static_cast<const CharMsgDialog*>(payload);
        // Kinds 10 (pairs) and 201 (float, count, list) as the tests send them.
        if (dialog->kind == 10)
            post.list.assign(reinterpret_cast<const uint32_t*>(dialog->word[1]),
                             reinterpret_cast<const uint32_t*>(dialog->word[1]) +
                                 2 * dialog->word[0]);
        break;
    }
    case CHAR_MSG_REWARD:
    case CHAR_MSG_REWARD_B:
    case CHAR_MSG_LOCATION: {
        const CharMsgReward* reward = static_cast<const CharMsgReward*>(payload);
        post.words = {reward->zero, reward->present};
        if (reward->record)
            post.list.assign(&reward->record->four, &reward->record->four + 4);
        break;
    }
    default:
        break;
    }
    s_charsrvPosts.push_back(post);
}

std::vector<uint32_t> Codes() {
    std::vector<uint32_t> codes;
    for (const CharsrvPost& post : s_charsrvPosts)
        codes.push_back(post.msgId);
    return codes;
}

std::vector<CharsrvPost> Of(uint32_t msgId) {
    std::vector<CharsrvPost> out;
    for (const CharsrvPost& post : s_charsrvPosts)
        if (post.msgId == msgId)
            out.push_back(post);
    return out;
}

const CharSrvServices s_testServices = {
    [](const wchar_t* name) { return s_ignored.count(name) > 0; },
    [](uint32_t channel, const CodedString* text) { s_lines.push_back({channel, text}); },
    [](uint32_t bytes, const void* data) {
        s_charsrvCalls.push_back("CharacterData " + std::to_string(bytes) + (data ? " data" : " null"));
    },
    [](uint32_t pref, uint32_t value) {
        s_charsrvCalls.push_back("Value " + std::to_string(pref) + " " + std::to_string(value));
    },
    [](uint32_t pref, uint32_t value) {
        s_charsrvCalls.push_back("Flag " + std::to_string(pref) + " " + std::to_string(value));
    },
    [](void (*callback)(void*), void* param) {
        if (s_holdCallbacks)
            s_queued.push_back({callback, param});
        else
            callback(param);
    },
    [](uint32_t agent, uint32_t amount) {
        s_charsrvCalls.push_back("Experience " + std::to_string(agent) + " " + std::to_string(amount));
    },
    [](uint32_t agent, uint32_t kind, uint32_t amount) {
        s_charsrvCalls.push_back("StatGain " + std::to_string(agent) + " " + std::to_string(kind) + " " +
                          std::to_string(amount));
    },
};

const CharEnvHooks s_hooks = {RecordPost, nullptr};

class CharSrvTest : public CharCliTest {
protected:
    void SetUp() override {
        CharCliTest::SetUp();
        CharCliSetEnvHooks(&s_hooks);
        CharSrvSetServices(&s_testServices);
        s_charsrvPosts.clear();
        s_ignored.clear();
        s_lines.clear();
        s_charsrvCalls.clear();
        s_queued.clear();
        s_holdCallbacks = false;
    }
    void TearDown() override {
        CharSrvSetServices(nullptr);
        CharCliSetEnvHooks(nullptr);
        Context()->playerControlledChar = nullptr;
        CharCliTest::TearDown();
    }
    static void RunQueued() {
        std::vector<std::pair<void (*)(void*), void*>> queued;
        queued.swap(s_queued);
        for (auto& [callback, param] : queued)
            callback(param);
    }
    static void AddPlayer(uint32_t player, const wchar_t* charName, uint32_t appearance) {
        CharPlayer* record = CharTableGrowTo(&Context()->players, player, CHAR_PLAYER_ID_MAX);
        ASSERT_NE(nullptr, record);
        record->charName.Set(charName);
        record->displayName.Set(charName);
        record->info.word[3] = appearance;
    }
};

// A valid coded text of four units (a two-word id, a number parameter and
// its value).
std::wstring FourUnitText() {
    const CodedString* coded = TextEncode(0x8000, {{TEXT_PARAM_NUM1, 0x30}});
    return coded;
}

// ---------------------------------------------------------------------------
// Texts in pieces and player messages.

TEST_F(CharSrvTest, TwoPiecesMakeOneTextWithOneTerminator) {
    const std::wstring text = FourUnitText();
    ASSERT_EQ(4u, text.size());
    ASSERT_TRUE(TextValidateCoded(text.c_str()));
    AddPlayer(2, L"Speaker", 0);
    CharCliOnMessageTextPiece(text.substr(0, 2).c_str());
    CharCliOnMessageTextPiece(text.substr(2, 2).c_str());
    EXPECT_EQ(5u, Context()->accumMessageText.Count());
    CharCliOnPlayerNotice(2, 7);
    ASSERT_EQ(1u, s_charsrvPosts.size());
    EXPECT_EQ(CHAR_MSG_PLAYER_NOTICE, s_charsrvPosts[0].msgId);
    EXPECT_EQ(text, s_charsrvPosts[0].text);
    EXPECT_EQ(0u, Context()->accumMessageText.Count());
}

TEST_F(CharSrvTest, PlayerMessageDropsInvalidAndIgnoredButAlwaysEmptiesTheBuffer) {
    const std::wstring text = FourUnitText();
    AddPlayer(3, L"Foe", 0);
    s_ignored.insert(L"Foe");
    {
        LogCapture log;
        CharCliOnMessageTextPiece(L"\x0105\x0003");  // no terminator word: invalid
        CharCliOnPlayerMessage(0, 1);
        EXPECT_EQ(1u, log.Count(2, L"Invalid coded string received from server"));
    }
    EXPECT_TRUE(s_charsrvPosts.empty());
    EXPECT_EQ(0u, Context()->accumMessageText.Count());

    CharCliOnMessageTextPiece(text.c_str());
    CharCliOnPlayerMessage(3, 1);
    EXPECT_TRUE(s_charsrvPosts.empty());
    EXPECT_EQ(0u, Context()->accumMessageText.Count());

    // The next message is not spoilt by the dropped ones.
    AddPlayer(4, L"Friend", 0);
    CharCliOnMessageTextPiece(text.c_str());
    CharCliOnPlayerMessage(4, 6);
    ASSERT_EQ(1u, s_charsrvPosts.size());
    EXPECT_EQ(6u, s_charsrvPosts[0].words[0]);
}

TEST_F(CharSrvTest, GrammarSuffixFollowsTheSpeakersSex) {
    const std::wstring text = FourUnitText();
    // Find an appearance whose sex slot is set.
    uint32_t female = 0;
    for (uint32_t bit = 0; bit < 32 && !female; ++bit)
        if (CharCliAppearanceGetSlot(6, 1u << bit))
            female = 1u << bit;
    ASSERT_NE(0u, female);
    struct Case {
        uint32_t appearance;
        uint32_t player;  // 0: the own player speaks
        wchar_t suffix;
    };
    AddPlayer(5, L"Her", female);
    AddPlayer(6, L"Him", 0);
    Context()->playerId = 5;
    for (const Case& c : {Case{female, 5, 10}, Case{0, 6, 11}, Case{female, 0, 10}}) {
        s_charsrvPosts.clear();
        CharCliOnMessageTextPiece(text.c_str());
        CharCliOnPlayerMessage(c.player, 1);
        ASSERT_EQ(1u, s_charsrvPosts.size());
        const std::wstring& posted = s_charsrvPosts[0].text;
        ASSERT_GE(posted.size(), 2u);
        EXPECT_EQ(text, posted.substr(0, 4));
        EXPECT_EQ(static_cast<wchar_t>(CONCAT_CODED), posted[posted.size() - 2]) << c.player;
        EXPECT_EQ(static_cast<wchar_t>(WORD_VALUE_BASE + c.suffix), posted.back()) << c.player;
    }
    // A notice has no suffix.
    s_charsrvPosts.clear();
    CharCliOnMessageTextPiece(text.c_str());
    CharCliOnPlayerNotice(5, 1);
    ASSERT_EQ(1u, s_charsrvPosts.size());
    EXPECT_EQ(text, s_charsrvPosts[0].text);
}

TEST_F(CharSrvTest, NamedMessageNeedsAText) {
    LogCapture log;
    CharCliOnNamedMessage(1, L"Someone", L"Tag");
    EXPECT_EQ(1u, log.Count(2, L"Invalid coded string received from server"));
    EXPECT_TRUE(s_charsrvPosts.empty());
    s_ignored.insert(L"Someone");
    CharCliOnMessageTextPiece(FourUnitText().c_str());
    CharCliOnNamedMessage(1, L"Someone", L"Tag");
    EXPECT_TRUE(s_charsrvPosts.empty());
    EXPECT_EQ(0u, Context()->accumMessageText.Count());
}

TEST_F(CharSrvTest, TextPastItsLimitIsDroppedAndEmptied) {
    LogCapture log;
    const std::wstring piece(121, L'a');
    for (unsigned i = 0; i < CHAR_ACCUM_TEXT_MAX / 121 + 1; ++i)
        CharCliOnDialogTextPiece(piece.c_str());
    EXPECT_EQ(1u, log.Count(2, L"Dialog text"));
    EXPECT_LT(Context()->accumDialogText.Count(), CHAR_ACCUM_TEXT_MAX);
    s_charsrvPosts.clear();
    for (unsigned i = 0; i < CHAR_ACCUM_LIST_MAX / 16 + 1; ++i) {
        const uint32_t numbers[16] = {};
        CharCliOnListAppend0(16, numbers);
    }
    EXPECT_EQ(1u, log.Count(2, L"Number list 0"));
    EXPECT_LT(Context()->accumIntList[0].Count(), CHAR_ACCUM_LIST_MAX);
}

// ---------------------------------------------------------------------------
// NPC dialogs and lists.

TEST_F(CharSrvTest, DialogFreshOnlyInTheFirstDialogPostAfterTheAgent) {
    CharCliOnDialogAgent(44);
    CharCliOnDialogValue(1, 9);
    CharCliOnDialogPair(2, 3, 4);
    CharCliOnDialogAgent(45);
    CharCliOnDialogNotice(1, 2);  // not a dialog post: fresh stays
    CharCliOnDialogByte(4, 6);
    const std::vector<CharsrvPost> dialogs = Of(CHAR_MSG_DIALOG);
    ASSERT_EQ(3u, dialogs.size());
    const uint32_t expected[3][3] = {{44, 9, 1}, {44, 0, 0}, {45, 0, 1}};
    for (unsigned i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i][0], dialogs[i].words[1]) << i;
        EXPECT_EQ(expected[i][1], dialogs[i].words[2]) << i;
        EXPECT_EQ(expected[i][2], dialogs[i].words[3]) << i;
    }
}

// The open dialog belongs to the map the client was on: after the reset of
// a drop or a map change, and in another thread's context, a dialog post
// names no agent of the old map and is not fresh.
TEST_F(CharSrvTest, TheOpenDialogEndsWithTheResetAndTheContext) {
    CharCliOnDialogAgent(44);
    CharCliContextReset();
    EXPECT_EQ(0u, CharCliDialogGetAgent());
    EXPECT_EQ(0u, CharCliDialogIsFresh());
    CharCliOnDialogByte(3, 5);
    const std::vector<CharsrvPost> dialogs = Of(CHAR_MSG_DIALOG);
    ASSERT_EQ(1u, dialogs.size());
    EXPECT_EQ(0u, dialogs[0].words[1]);
    EXPECT_EQ(0u, dialogs[0].words[3]);

    CharCliOnDialogAgent(46);
    PropContext* previous = PropContextGet();
    PropContext* other = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(other);
    EXPECT_EQ(0u, CharCliDialogGetAgent());
    EXPECT_EQ(0u, CharCliDialogIsFresh());
    PropContextDestroy(other);
    PropContextSet(previous);
    EXPECT_EQ(46u, CharCliDialogGetAgent());
}

TEST_F(CharSrvTest, DialogButtonWithoutNumbersIsDropped) {
    LogCapture log;
    CharCliOnDialogButton(3, L"Ok");
    EXPECT_TRUE(s_charsrvPosts.empty());
    EXPECT_EQ(1u, log.Count(2, L"Dialog button"));
    const uint32_t numbers[3] = {70, 71, 72};
    CharCliOnListAppend0(3, numbers);
    CharCliOnDialogButton(3, L"Ok");
    ASSERT_EQ(1u, s_charsrvPosts.size());
    const CharMsgDialog* posted = reinterpret_cast<const CharMsgDialog*>(s_charsrvPosts[0].words.data());
    EXPECT_EQ(2u, posted->word[1]);
    EXPECT_EQ(70u, posted->word[4]);
    EXPECT_EQ(0u, Context()->accumIntList[0].Count());
}

TEST_F(CharSrvTest, FlagListPostsPairsForKindTenOnly) {
    const uint32_t numbers[2] = {0x80000005, 6};
    CharCliOnListAppend(0, 2, numbers);
    CharCliOnDialogFlagList(11);
    EXPECT_TRUE(s_charsrvPosts.empty());
    EXPECT_EQ(0u, Context()->accumIntList[0].Count());
    CharCliOnListAppend(0, 2, numbers);
    CharCliOnDialogFlagList(10);
    ASSERT_EQ(1u, s_charsrvPosts.size());
    EXPECT_EQ((std::vector<uint32_t>{5, 1, 6, 0}), s_charsrvPosts[0].list);
}

TEST_F(CharSrvTest, PairsOfUnequalListsAreDropped) {
    LogCapture log;
    const uint32_t numbers[2] = {1, 2};
    CharCliOnListAppend0(2, numbers);
    CharCliOnListAppend1(1, numbers);
    CharCliOnListFlushPairs(1);
    EXPECT_TRUE(s_charsrvPosts.empty());
    EXPECT_EQ(1u, log.Count(2, L"Number pairs"));
    EXPECT_EQ(0u, Context()->accumIntList[0].Count());
    EXPECT_EQ(0u, Context()->accumIntList[1].Count());
}

TEST_F(CharSrvTest, ClientHintIdFromTheServerIsDropped) {
    LogCapture log;
    CharCliOnHint(0x10000001, L"h", 2, 3, 4);
    EXPECT_TRUE(s_charsrvPosts.empty());
    CharCliOnHint(0x00000001, L"h", 2, 3, 4);
    ASSERT_EQ(1u, s_charsrvPosts.size());
    const CharMsgHint* hint = reinterpret_cast<const CharMsgHint*>(s_charsrvPosts[0].words.data());
    EXPECT_EQ(2500u, hint->milliseconds);
}

TEST_F(CharSrvTest, TextEntriesKeepTheirFirstText) {
    CharCliOnTextEntry(9, 1, L"nine");
    CharCliOnTextEntry(3, 1, L"three");
    CharCliOnTextEntry(9, 2, L"other");
    ASSERT_EQ(2u, Of(CHAR_MSG_TEXT_ENTRY).size());
    const wchar_t* text;
    uint32_t flags;
    CharCliTextEntryGet(9, &text, &flags);
    EXPECT_STREQ(L"nine", text);
    EXPECT_EQ(1u, flags);
    CharCliOnTextEntryMark(9);
    CharCliOnTextEntryMark(8);  // no entry: nothing
    CharCliTextEntryGet(9, &text, &flags);
    EXPECT_EQ(3u, flags);
    uint32_t cursor = 0;
    EXPECT_EQ(3, CharCliTextEntryEnum(&cursor));
    EXPECT_EQ(9, CharCliTextEntryEnum(&cursor));
    EXPECT_EQ(-1, CharCliTextEntryEnum(&cursor));
    EXPECT_EQ(1u, Of(CHAR_MSG_TEXT_ENTRY_MARK).size());
}

// ---------------------------------------------------------------------------
// Quests.

TEST_F(CharSrvTest, QuestMessagesForAMissingQuestAreDropped) {
    LogCapture log;
    const CharRecvPoint point = {1, 2, 0};
    CharCliOnQuestDescription(5, L"d", L"s");
    CharCliOnQuestMarker(5, point, 3);
    CharCliOnQuestMarkerMove(5, point, 3);
    CharCliOnQuestActive(5, point, 3);
    CharCliOnQuestSummary(5, L"s");
    CharCliOnQuestInfo(6, CHAR_CHALLENGE_FLAG_DESC_FILLED, L"n", L"o", L"l", 0);
    EXPECT_TRUE(s_charsrvPosts.empty());
    EXPECT_EQ(5u, log.Count(2, L"Quest message"));
    EXPECT_EQ(1u, log.Count(2, L"Quest info"));
    EXPECT_EQ(0u, Context()->challengeSortArray.Count());
    // A removal of a missing quest still tells the windows.
    CharCliOnQuestRemove(5);
    ASSERT_EQ(1u, s_charsrvPosts.size());
    EXPECT_EQ(CHAR_MSG_QUEST_REMOVED, s_charsrvPosts[0].msgId);
    EXPECT_EQ(std::vector<uint32_t>{5}, s_charsrvPosts[0].words);
}

TEST_F(CharSrvTest, QuestLogKeepsOrderAndActiveQuest) {
    const CharRecvPoint point = {1, 2, 3};
    CharCliOnQuestAdd(20, point, 7, 0, L"b", L"o", L"l", 1);
    CharCliOnQuestInfo(10, 0, L"a", L"o", L"l", 1);
    uint32_t cursor = 0;
    EXPECT_EQ(10, CharCliQuestEnum(&cursor));
    EXPECT_EQ(20, CharCliQuestEnum(&cursor));
    EXPECT_EQ(-1, CharCliQuestEnum(&cursor));
    uint32_t quest, map, at[4];
    EXPECT_TRUE(CharCliQuestGetActive(&quest, at, &map));
    EXPECT_EQ(20u, quest);
    EXPECT_EQ(7u, map);
    CharCliOnQuestMarkerMove(10, point, 8);  // not active: no post
    EXPECT_TRUE(Of(CHAR_MSG_QUEST_MOVED).empty());
    CharCliOnQuestDone(20);
    EXPECT_FALSE(CharCliQuestGetActive(&quest, at, &map));
    EXPECT_EQ(0u, quest);
    EXPECT_EQ(CHAR_MAP_NONE, map);
    EXPECT_TRUE(Context()->questDoneBits.GetBit(20));
    const wchar_t *d, *s, *l;
    uint32_t v;
    EXPECT_FALSE(CharCliQuestGetDescription(10, &d, &s, &l, &v));
    CharCliOnQuestDescription(10, L"desc", L"sum");
    CharCliOnQuestSummary(10, L"sum2");
    EXPECT_TRUE(CharCliQuestGetDescription(10, &d, &s, &l, &v));
    EXPECT_STREQ(L"sum2", s);
}

// The completed-quest set grows to the bit it sets: an id far past any quest
// would allocate half a gigabyte.
TEST_F(CharSrvTest, QuestDoneFarPastAnyQuestSetsNoBit) {
    LogCapture log;
    const CharRecvPoint point = {1, 2, 3};
    CharCliOnQuestAdd(0xFFFFFFF0, point, 7, 0, L"b", L"o", L"l", 1);
    CharCliOnQuestDone(0xFFFFFFF0);
    EXPECT_EQ(0u, Context()->questDoneBits.Count());
    EXPECT_EQ(1u, log.Count(2, L"Quest done"));
    EXPECT_EQ(0u, Context()->challengeSortArray.Count());
    EXPECT_EQ(1u, Of(CHAR_MSG_QUEST_REMOVED).size());
}

TEST_F(CharSrvTest, CompletionRewardsAndRecords) {
    CharCliOnCompletionReward(0, 0, 0);
    CharCliOnCompletionRewardB(1, 2, 3);
    CharCliOnLocationBit(70, 5, 6);
    ASSERT_EQ(3u, s_charsrvPosts.size());
    EXPECT_EQ((std::vector<uint32_t>{0, 0}), s_charsrvPosts[0].words);
    EXPECT_TRUE(s_charsrvPosts[0].list.empty());
    EXPECT_EQ((std::vector<uint32_t>{0, 1}), s_charsrvPosts[1].words);
    EXPECT_EQ((std::vector<uint32_t>{4, 1, 3, 2}), s_charsrvPosts[1].list);
    EXPECT_EQ((std::vector<uint32_t>{4, 5, 0, 6}), s_charsrvPosts[2].list);
    EXPECT_TRUE(Context()->locationBits.GetBit(70));
}

TEST_F(CharSrvTest, MissionCompletionFromTheTwoSets) {
    CharCliOnMissionBit(1, 2);      // second normal set only
    CharCliOnMissionBit(2, 1);      // first only
    CharCliOnMissionBit(3, 3);      // both
    CharCliOnMissionBit(3, 4 | 1);  // hard pair: first only
    EXPECT_EQ(1u, CharCliMissionGetCompletion(1));
    EXPECT_EQ(2u, CharCliMissionGetCompletion(2));
    EXPECT_EQ(3u, CharCliMissionGetCompletion(3));
    EXPECT_EQ(0u, CharCliMissionGetCompletion(4));
    EXPECT_EQ(2u, CharCliMissionGetCompletionHard(3));
    CharCliOnMissionBit(3, 0);  // clears both normal bits
    EXPECT_EQ(0u, CharCliMissionGetCompletion(3));
}

TEST_F(CharSrvTest, CompletionEntriesAreCollectedThenPosted) {
    CharCliOnCompletionEntry(1, 2, 3, 4);
    CharCliOnCompletionEntry(5, 6, 7, 8);
    CharCliOnCompletion(2, L"done");
    ASSERT_EQ(1u, s_charsrvPosts.size());
    const CharMsgCompletion* posted =
        reinterpret_cast<const CharMsgCompletion*>(s_charsrvPosts[0].words.data());
    EXPECT_EQ(2u, posted->count);
    EXPECT_EQ(2u, posted->medal);
    EXPECT_EQ(0u, Context()->accumCompletionEntries.Count());
}

TEST_F(CharSrvTest, MarkersGrowToTheirCeiling) {
    LogCapture log;
    const CharRecvPoint point = {1, 2, 0};
    CharCliOnMarkerSet(CHAR_MARKER_ID_MAX + 1, point, 1, 2, 3, L"x");
    EXPECT_EQ(0u, Context()->markers.Count());
    EXPECT_EQ(1u, log.Count(2, L"Marker"));
    CharCliOnMarkerSet(4, point, 1, 2, 3, L"x");
    CharCliOnMarkerValue3(4, 9);
    CharCliOnMarkerValue1(3, 9);  // slot without that id: nothing
    CharCliOnMarkerRemove(99);    // past the table: nothing
    CharMarkerCopy copy;
    ASSERT_TRUE(CharCliMarkerGet(4, &copy));
    EXPECT_EQ(9u, copy.values[2]);
    EXPECT_STREQ(L"x", copy.label);
    EXPECT_EQ(2u, Of(CHAR_MSG_MARKER).size());
    CharCliOnMarkerRemove(4);
    EXPECT_FALSE(CharCliMarkerGet(4, &copy));
}

// ---------------------------------------------------------------------------
// The explored map.

std::vector<uint32_t> MapBits() {
    uint32_t words;
    const uint32_t* bits = CharCliGetExploredMapBits(&words);
    return std::vector<uint32_t>(bits, bits + words);
}

TEST_F(CharSrvTest, BandRunsClearThenSet) {
    struct Case {
        std::vector<uint8_t> image;
        uint32_t firstSet;
        uint32_t setCount;
    };
    const Case cases[] = {
        {{2, 0, 3, 2}, 3, 3},                 // three clear, then 2 + 1 set
        {{4, 0, 255, 255, 4, 0}, 514, 1},     // a first run of 514 clear, then 0 + 1 set
        {{5, 0, 0, 255, 255, 4, 0}, 0, 515},  // a later run of 514 + 1
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words(64 * 16 / 32, 0);
        CharMapDecodeBands(c.image.data(), static_cast<uint32_t>(c.image.size()), 64, 16,
                           words.data());
        for (uint32_t bit = 0; bit < 64 * 16; ++bit) {
            const bool set = bit >= c.firstSet && bit < c.firstSet + c.setCount;
            ASSERT_EQ(set, ((words[bit / 32] >> (bit % 32)) & 1) != 0)
                << "bit " << bit << " of a case starting " << c.firstSet;
        }
    }
}

#ifdef VH_CHAR_MAP_BANDS
#include "charmap_bands.inc"

// Images of an encoder written apart from the client, decoded both directly
// and through messages 138 and 137 in pieces of up to 64 words.
TEST_F(CharSrvTest, DecoderMatchesTheIndependentEncoder) {
    for (const BandCase& c : kBandCases) {
        std::vector<uint32_t> words(c.x / 32 * c.y, 0);
        CharMapDecodeBands(c.image, c.bytes, c.x, c.y, words.data());
        EXPECT_EQ(std::vector<uint32_t>(c.words, c.words + words.size()), words)
            << c.x << " x " << c.y;

        CharCliOnMapInitStart(c.x, c.y, c.bytes);
        std::vector<uint32_t> padded((c.bytes + 3) / 4, 0);
        memcpy(padded.data(), c.image, c.bytes);
        for (size_t at = 0; at < padded.size(); at += 64)
            CharCliOnMapInitData(static_cast<uint32_t>(std::min<size_t>(64, padded.size() - at)),
                                 padded.data() + at);
        EXPECT_EQ(words, MapBits()) << c.x << " x " << c.y;
        EXPECT_EQ(0u, Context()->accumMapInitData.Count());
    }
}
#endif

TEST_F(CharSrvTest, EmptyImageClearsTheBitsAtOnce) {
    CharCliOnMapInitStart(32, 16, 4);
    const uint32_t piece = 0x05000002;  // one record: no clear bit, then 5 + 1 set
    CharCliOnMapInitData(1, &piece);
    ASSERT_EQ(16u, MapBits().size());
    EXPECT_EQ(0x3Fu, MapBits()[0]);
    CharCliOnMapInitStart(64, 32, 0);
    EXPECT_EQ(std::vector<uint32_t>(64, 0), MapBits());
    uint32_t x, y;
    CharCliGetMapDims(&x, &y);
    EXPECT_EQ(64u, x);
    EXPECT_EQ(32u, y);
}

TEST_F(CharSrvTest, ExploringMarksTheCorners) {
    CharCliOnMapExplore(0, 0);  // no map yet: nothing
    EXPECT_TRUE(s_charsrvPosts.empty());
    CharCliOnMapInitStart(32, 4, 0);
    CharCliOnMapExplore(0, 0);
    CharCliOnMapExplore(31, 3);
    EXPECT_EQ((std::vector<uint32_t>{0x3, 0x3, 0xC0000000, 0xC0000000}), MapBits());
    EXPECT_EQ(2u, Of(CHAR_MSG_MAP_EXPLORED).size());
    LogCapture log;
    CharCliOnMapExplore(32, 0);
    CharCliOnMapExplore(0, 4);
    EXPECT_EQ(2u, log.Count(2, L"Explored map"));
    EXPECT_EQ(2u, Of(CHAR_MSG_MAP_EXPLORED).size());
}

TEST_F(CharSrvTest, HostileMapMessagesAreDroppedWithoutAllocating) {
    LogCapture log;
    CharCliOnMapInitStart(0xFFFFFFE0, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(0u, Context()->accumMapInitData.Count());
    CharCliOnMapInitStart(33, 16, 8);  // width not a multiple of 32
    EXPECT_EQ(0u, Context()->accumMapInitData.Count());
    const uint32_t piece = 0;
    CharCliOnMapInitData(1, &piece);  // no image in progress
    EXPECT_EQ(3u, log.Count(2, L"Explored map"));
    EXPECT_TRUE(MapBits().empty());
    // A piece after the image is complete.
    CharCliOnMapInitStart(32, 16, 2);
    const uint32_t record = 0;
    CharCliOnMapInitData(1, &record);
    CharCliOnMapInitData(1, &record);
    EXPECT_EQ(4u, log.Count(2, L"Explored map"));
}

// ---------------------------------------------------------------------------
// Stats and titles.

TEST_F(CharSrvTest, DeltasAreAnnouncedOncePerBatch) {
    s_holdCallbacks = true;
    CharCliOnStatDelta(2, 5);
    CharCliOnStatDelta(2, 5);
    CharCliOnStatDelta(4, 1);
    CharCliOnStatDelta(6, 3);
    CharCliOnStatDelta(6, static_cast<uint32_t>(-3));  // back to the announced value
    EXPECT_EQ(1u, s_queued.size());
    EXPECT_TRUE(s_charsrvPosts.empty());
    EXPECT_EQ(0u, CharCliGetStat(2));
    RunQueued();
    EXPECT_EQ((std::vector<uint32_t>{CHAR_MSG_STAT, CHAR_MSG_STAT}), Codes());
    EXPECT_EQ(2u, s_charsrvPosts[0].value);
    EXPECT_EQ(4u, s_charsrvPosts[1].value);
    EXPECT_EQ(10u, CharCliGetStat(2));
    // The next delta queues a new batch.
    CharCliOnStatDelta(2, 1);
    EXPECT_EQ(1u, s_queued.size());
}

TEST_F(CharSrvTest, StatsAfterCreationPostNothing) {
    CharCliOnStats(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    EXPECT_TRUE(s_charsrvPosts.empty());
    CharCliOnStats(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16);
    ASSERT_EQ(1u, s_charsrvPosts.size());
    EXPECT_EQ(14u, s_charsrvPosts[0].value);
    LogCapture log;
    CharCliOnStatDelta(15, 1);
    EXPECT_EQ(1u, log.Count(2, L"Stat delta"));
}

TEST_F(CharSrvTest, StatNineShowsItsBracket) {
    const uint32_t values[][2] = {{10, 5}, {11, 10}, {15, 10}, {16, 15}};
    uint32_t at = 0;
    for (const auto& v : values) {
        s_lines.clear();
        CharCliOnStatDelta(9, v[0] - at);
        at = v[0];
        ASSERT_EQ(1u, s_lines.size()) << v[0];
        EXPECT_EQ(CHAR_STAT_LINE_CHANNEL, s_lines[0].first);
        EXPECT_EQ(std::wstring(TextEncode(CHAR_STAT_LINE_TEXT, {{1, v[0]}, {2, v[1]}})),
                  s_lines[0].second)
            << v[0];
    }
}

TEST_F(CharSrvTest, GainsShowOverTheControlledAgentOnlyWhenPositive) {
    CharCliChar* player = new CharCliChar(12, CHAR_CLASS_PLAYER_BASE + 1);
    Context()->playerControlledChar = player;
    SetControlledPlayer(1, 12);
    CharCliOnStatDelta(0, 100);
    CharCliOnStatDelta(1, 2);
    CharCliOnStatDelta(3, 2);
    CharCliOnStatDelta(5, 2);
    CharCliOnStatDelta(11, 2);
    CharCliOnStatDelta(7, 2);
    CharCliOnStatDelta(1, static_cast<uint32_t>(-1));
    EXPECT_EQ((std::vector<std::string>{"Experience 12 100", "StatGain 12 0 2", "StatGain 12 1 2",
                                        "StatGain 12 3 2", "StatGain 12 2 2"}),
              s_charsrvCalls);
    EXPECT_EQ(1u, CharCliGetStat(1));  // the negative delta is announced
}

TEST_F(CharSrvTest, VisFlagsWithMaskZeroOrTheBitsIn) {
    CharCliOnVisFlags(0x5, 0);
    CharCliOnVisFlags(0x2, 0);
    EXPECT_EQ(0x7u, CharCliGetFeatureFlags());
    CharCliOnVisFlags(0x8, 0x3);
    EXPECT_EQ(0xCu, CharCliGetFeatureFlags());
    EXPECT_TRUE(CharCliIsStatVisible(3));
    EXPECT_FALSE(CharCliIsStatVisible(0));
}

TEST_F(CharSrvTest, TitlesGrowToTheirCeilingAndTakeValuesWhenDescribed) {
    LogCapture log;
    CharCliOnTitle(CHAR_TITLE_ID_MAX + 1, 1, 2, 3, 4, 5, 6, 7, 8, L"n", L"d");
    CharCliOnTitleTrack(CHAR_TRACK_ID_MAX + 1, 0, 0, L"n");
    EXPECT_EQ(0u, Context()->titles.Count());
    EXPECT_EQ(0u, Context()->titleTracks.Count());
    CharCliOnTitle(3, 1, 0, 3, 4, 5, 6, 7, 8, L"n", L"");
    CharCliOnTitleValue(3, 9);  // no description: ignored
    EXPECT_EQ(0u, CharCliTitleGetValue(3));
    CharCliOnTitle(3, 1, 0, 3, 4, 5, 6, 7, 8, L"n", L"d");
    CharCliOnTitleValue(3, 9);
    CharCliOnTitleValue(30, 9);  // past the table: ignored
    EXPECT_EQ(9u, CharCliTitleGetValue(3));
    uint32_t cursor = 0;
    EXPECT_EQ(3, CharCliTitleEnum(&cursor));
    EXPECT_EQ(-1, CharCliTitleEnum(&cursor));
    EXPECT_EQ(3u, Of(CHAR_MSG_TITLE).size());
}

TEST_F(CharSrvTest, ScoresPostTheSliceCountOncePerMessage) {
    const uint32_t data[3] = {1, 2, 3};
    CharCliOnScoreListAppend(3, data);
    CharCliOnScores(1, 1);
    CharCliOnScoreUpdate(5, 1);  // not the next slice: refused, still posted
    ASSERT_EQ(2u, s_charsrvPosts.size());
    EXPECT_EQ(CHAR_MSG_SCORES, s_charsrvPosts[0].msgId);
    EXPECT_EQ(ScoreGetSliceCount(), s_charsrvPosts[0].value);
    EXPECT_EQ(CHAR_MSG_SCORE_UPDATE, s_charsrvPosts[1].msgId);
    EXPECT_EQ(0u, Context()->accumScoreList.Count());
}

TEST_F(CharSrvTest, PreferencesTheServerKeeps) {
    const uint8_t bytes[2] = {1, 2};
    CharCliOnPrefData(0, bytes);
    CharCliOnPrefData(2, bytes);
    CharCliOnPrefReset(77, 0xFFFFFFFF);
    EXPECT_EQ((std::vector<std::string>{"CharacterData 0 null", "CharacterData 2 data",
                                        "Value 34 4294967295", "Value 35 20", "Flag 73 1",
                                        "Flag 74 1", "Flag 75 1", "Flag 76 1", "Flag 77 1"}),
              s_charsrvCalls);
    EXPECT_EQ((std::vector<uint32_t>{0x10000061, 0x1000005E}), Codes());
    EXPECT_EQ(0xFFFFFFFFu, s_charsrvPosts[0].value);
    EXPECT_EQ(std::vector<uint32_t>{77}, s_charsrvPosts[1].words);
}

}  // namespace
