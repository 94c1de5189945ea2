// Professions, pets, player links and score series, through the client's
// receive rows where a message carries them.
#include <string>

#include "game/char/charcli_test.h"
#include "game/char/charscore.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

using namespace chartest;

// A text field of `room` 16-bit units as message words.
std::vector<uint32_t> CharscoreText(const wchar_t* text, unsigned room) {
    // The units start at zero and the copy stops one short of room, so a terminator is left even
    // when the text is cut.
    std::vector<uint16_t> units(room);
    for (unsigned k = 0; text[k] && k + 1 < room; ++k)
        units[k] = (uint16_t)text[k];
    // Two units go into each word: a room of 32 takes 16 words. On a little-endian machine "Rex"
    // begins with 0x00650052, then 0x00000078.
    std::vector<uint32_t> words(room / 2);
    memcpy(words.data(), units.data(), words.size() * 4);
    return words;
}

// Joins the parts in wire order. For message 177 that is the number, pet and owner, then the name
// words, then value1, value2 and the AI mode.
std::vector<uint32_t> CharscoreMessage(std::vector<uint32_t> head, const std::vector<uint32_t>& text,
                              const std::vector<uint32_t>& tail = {}) {
    head.insert(head.end(), text.begin(), text.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

using CharScoreTest = CharCliTest;

// Covers the defaults without a record, the four values of message 182 and the removal of a single
// agent's record.
TEST_F(CharScoreTest, ProfessionsWithAndWithoutARecord) {
    EXPECT_EQ(11u, ProfessionGetPrimary(5));
    EXPECT_EQ(11u, ProfessionGetSecondary(5));
    EXPECT_EQ(0u, ProfessionGetSecondaryBits(5));
    EXPECT_EQ(0u, ProfessionGetFlags(5));
    // 11 is what the getters return for a missing record, yet the agent does not count as having
    // profession 11.
    EXPECT_FALSE(ProfessionHas(5, 11));
    {
        vhtest::LogCapture log;
        // The bits come before message 182 has made a record, so they are logged and lost. The
        // broadcast list below also proves that nothing was posted for them.
        Dispatch({181, 5, 0x3F});
        EXPECT_EQ(1u, log.Count(2, L"OnProfessionSecondaryBits (agent 5, secondaryBits 63): "
                                   L"Agent not found in sort array"));
    }
    Dispatch({182, 5, 2, 7, 1});
    Dispatch({181, 5, 0x3F});
    // Agent 3 arrives after agent 5, so the lookups below cover ids that come in descending order.
    Dispatch({182, 3, 1, 11, 0});
    EXPECT_EQ(2u, ProfessionGetPrimary(5));
    EXPECT_EQ(7u, ProfessionGetSecondary(5));
    EXPECT_EQ(0x3Fu, ProfessionGetSecondaryBits(5));
    EXPECT_EQ(1u, ProfessionGetFlags(5));
    EXPECT_TRUE(ProfessionHas(5, 7));
    EXPECT_FALSE(ProfessionHas(5, 1));
    EXPECT_TRUE(ProfessionHas(3, 1));
    // The fourth value of message 182, the flags, is stored but is not part of the broadcast.
    EXPECT_EQ(m_sim.broadcasts,
              (std::vector<Broadcast>{{CHAR_MSG_PROFESSION, {5, 2, 7}, 0},
                                      {CHAR_MSG_PROFESSION_BITS, {5, 0x3F}, 0},
                                      {CHAR_MSG_PROFESSION, {3, 1, 11}, 0}}));
    Dispatch({247, 5});
    EXPECT_EQ(11u, ProfessionGetPrimary(5));
    EXPECT_EQ(1u, ProfessionGetPrimary(3));
}

TEST_F(CharScoreTest, PetsAreAddedRenamedAndRemovedOnce) {
    struct Case {
        const char* name;
        std::vector<uint32_t> message;
        const wchar_t* log;  // null: none
        uint32_t broadcast;  // 0: none
    };
    // The cases run in order on one pet table and build on each other: the second add and the
    // rename need the pet of the first case.
    const Case cases[] = {
        {"add", CharscoreMessage({177, 30, 10}, CharscoreText(L"Rex", 32), {4, 5, 1}), nullptr, CHAR_MSG_PET_ADDED},
        {"add again",
         CharscoreMessage({177, 30, 11}, CharscoreText(L"Max", 32), {4, 5, 2}),
         L"PetAdd (agent 30, aiMode 2): Pet already added",
         0},
        {"rename", CharscoreMessage({179, 30}, CharscoreText(L"Fang", 32)), nullptr, CHAR_MSG_PET_RENAMED},
        {"rename a stranger",
         CharscoreMessage({179, 31}, CharscoreText(L"Fang", 32)),
         L"PetRename (agent 31): Pet data not reported",
         0},
        {"mode", {97, 30, 2}, nullptr, CHAR_MSG_PET_AI_MODE},
        {"target", {98, 30, 44}, nullptr, CHAR_MSG_PET_TARGET},
        {"remove a stranger", {178, 31}, L"PetRemove (agent 31): Pet not added", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_sim.broadcasts.clear();
        vhtest::LogCapture log;
        Dispatch(c.message);
        if (c.log) {
            EXPECT_EQ(1u, log.Count(2, c.log));
        }
        // An assert, because the next check reads the first broadcast. A refused message must post
        // nothing.
        ASSERT_EQ(c.broadcast ? 1u : 0u, m_sim.broadcasts.size());
        if (c.broadcast) {
            EXPECT_EQ(c.broadcast, m_sim.broadcasts[0].msgId);
        }
    }
    CharPetInfo pet;
    ASSERT_TRUE(PetGet(30, &pet));
    // Owner 10 rather than 11 shows that the refused second add left the record alone. The name
    // comes from message 179, the mode from 97 and the target from 98.
    EXPECT_EQ(10u, pet.ownerAgent);
    EXPECT_STREQ(L"Fang", pet.name);
    EXPECT_EQ(2u, pet.aiMode);
    EXPECT_EQ(44u, pet.lockedTarget);
    EXPECT_EQ(4u, pet.value1);
    EXPECT_EQ(5u, pet.value2);
    // With one pet in the table the first call succeeds and the second reports the end.
    uint32_t cursor = 0;
    EXPECT_TRUE(PetEnum(&cursor, &pet));
    EXPECT_FALSE(PetEnum(&cursor, &pet));

    m_sim.broadcasts.clear();
    Dispatch({178, 30});
    EXPECT_FALSE(PetGet(30, &pet));
    EXPECT_EQ(m_sim.broadcasts, (std::vector<Broadcast>{{CHAR_MSG_PET_REMOVED, {30}, 0}}));
    // 247 takes a pet without a log; a stranger's goes silently too.
    Dispatch(CharscoreMessage({177, 32, 10}, CharscoreText(L"Rex", 32), {0, 0, 0}));
    // The capture starts after the pet is added, so it sees just the two forget messages.
    vhtest::LogCapture log;
    Dispatch({247, 32});
    Dispatch({247, 33});
    EXPECT_FALSE(PetGet(32, &pet));
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(CharScoreTest, PlayerLinksMoveBetweenLists) {
    // Message 176 carries the pointing player and then the target. Player 3 points at 7 first and
    // moves to 9 in the third message.
    Dispatch({176, 3, 7});
    Dispatch({176, 4, 9});
    Dispatch({176, 3, 9});
    EXPECT_EQ(m_sim.broadcasts,
              (std::vector<Broadcast>{{CHAR_MSG_PLAYER_LINK_VALUE, {}, 3},
                                      {CHAR_MSG_PLAYER_LINK_VALUE, {}, 4},
                                      {CHAR_MSG_PLAYER_LINK_VALUE, {}, 3}}));
    // The move took player 3 out of the list of player 7; a stale entry there would show as a
    // count of 1.
    EXPECT_EQ(0u, Context()->players[7].link.pointers.Count());
    ASSERT_EQ(2u, Context()->players[9].link.pointers.Count());
    m_sim.broadcasts.clear();
    Dispatch({176, 3, 9});  // already there: nothing
    // A value set on player 9 is announced once for each player that points at it. Player 7 has no
    // pointers left, so its value posts nothing.
    Dispatch({175, 9, 12});
    Dispatch({175, 7, 13});
    // Player 9's list: 4, then 3.
    EXPECT_EQ(m_sim.broadcasts,
              (std::vector<Broadcast>{{CHAR_MSG_PLAYER_LINK_VALUE, {}, 4},
                                      {CHAR_MSG_PLAYER_LINK_VALUE, {}, 3}}));
    EXPECT_EQ(12u, Context()->players[9].link.value);
    EXPECT_EQ(9u, Context()->players[9].link.playerId);
    // Out of the player table's range: dropped with a log line.
    vhtest::LogCapture log;
    // The target is refused before the old link is touched, so player 3 still points at 9
    // afterwards.
    Dispatch({176, 3, 0xFFFF});
    EXPECT_EQ(1u, log.Count(2, L"Player link dropped"));
    EXPECT_EQ(9u, Context()->players[3].linkTarget);
}

TEST_F(CharScoreTest, ScoreSeriesFillAndGrow) {
    // Mask 0b101 with 4 slices: 12 values for column set 0, then 12 for 2.
    std::vector<uint32_t> data(24);
    for (uint32_t k = 0; k < 24; ++k)
        data[k] = 100 + k;
    // The count must be slices times sets in the mask times three columns: 4 * 2 * 3 = 24.
    EXPECT_TRUE(ScoreSetAll(4, 0x5, 24, data.data()));
    EXPECT_TRUE(m_sim.broadcasts.empty());
    uint32_t cursor = 0;
    uint32_t set;
    std::vector<uint32_t> sets;
    while (ScoreNextSeries(&cursor, &set))
        sets.push_back(set);
    EXPECT_EQ(sets, (std::vector<uint32_t>{0, 2}));
    TArray<uint32_t> column;
    // Set 2 starts at value 12, so column 1 of slice s is 100 + 12 + 3 * s + 1, which gives 113,
    // 116, 119 and 122.
    ScoreGetColumn(2, 1, &column);
    EXPECT_EQ((std::vector<uint32_t>(column.Ptr(), column.Ptr() + column.Count())),
              (std::vector<uint32_t>{113, 116, 119, 122}));

    // Slice 4 extends each masked series to 5 slices.
    const uint32_t slice[6] = {1, 2, 3, 4, 5, 6};
    // The values follow the mask from its low bit: 1, 2, 3 go to set 0 and 4, 5, 6 to set 2.
    EXPECT_TRUE(ScoreAddSlice(4, 0x5, 6, slice));
    EXPECT_EQ(5u, ScoreGetSliceCount());
    EXPECT_EQ(5u, Context()->scoreSeries[0].Count());
    EXPECT_EQ(5u, Context()->scoreSeries[2].Count());
    EXPECT_EQ(4u, Context()->scoreSeries[2][4].value[0]);
    // A new column set gets zeroed slices before its first.
    EXPECT_TRUE(ScoreAddSlice(5, 0x2, 3, slice));
    EXPECT_EQ(6u, Context()->scoreSeries[1].Count());
    EXPECT_EQ(0u, Context()->scoreSeries[1][0].value[2]);
    EXPECT_EQ(3u, Context()->scoreSeries[1][5].value[2]);

    // Wrong counts and slices change nothing.
    struct Case {
        const char* name;
        bool setAll;
        uint32_t slices, mask, count;
    };
    // Each case breaks one rule. Mask 0 expects no values, so just the slice limit can refuse that
    // one. Slice 6 is next, so 5 is behind and 7 ahead, both with a fitting count of 3.
    const Case cases[] = {
        {"192 short by one", true, 4, 0x5, 23},
        {"192 long by one", true, 4, 0x5, 25},
        {"192 with too many slices", true, CHAR_SCORE_MAX_SLICES + 1, 0, 0},
        {"193 short", false, 6, 0x5, 5},
        {"193 for a slice behind", false, 5, 0x1, 3},
        {"193 for a slice ahead", false, 7, 0x1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::LogCapture log;
        // The case with 25 values claims one more than data holds, so it relies on the refusal
        // coming before any value is read.
        EXPECT_FALSE(c.setAll ? ScoreSetAll(c.slices, c.mask, c.count, data.data())
                              : ScoreAddSlice(c.slices, c.mask, c.count, data.data()));
        EXPECT_EQ(1u, log.Count(2, L"Score message"));
        EXPECT_EQ(6u, ScoreGetSliceCount());
        EXPECT_EQ(5u, Context()->scoreSeries[0].Count());
        EXPECT_EQ(6u, Context()->scoreSeries[1].Count());
    }
}

}  // namespace
