// The person notifications: reports about one character within two seconds
// share a notification per type, names compare without regard to case, and
// a report after the dispatch starts a new one.
#include <string>
#include <vector>

#include "game/ui/game/gmperson.h"
#include "game/ui/game/gmperson_int.h"
#include "testsupport/vh_test.h"

namespace {

// Checks how reports about a character collect into pending notifications and when these leave the
// list. The fixture creates the context before each test and destroys it afterwards, so a test
// starts with no pending notifications. Tests make reports through the setters, move time on with
// PersonTick and read the list back through Nodes().
class PersonTest : public ::testing::Test {
protected:
    void SetUp() override { PersonContextCreate(); }
    void TearDown() override { PersonContextDestroy(); }

    static std::vector<PersonNotifyView> Nodes() {
        std::vector<PersonNotifyView> nodes;
        PersonNotifyView view;
        // PersonGet returning false past the last entry ends the loop; view is reused, and
        // push_back copies it.
        for (uint32_t i = 0; PersonGet(i, &view); ++i)
            nodes.push_back(view);
        return nodes;
    }
};

TEST_F(PersonTest, FriendAndGuildReportsWithinTwoSecondsFillOneNode) {
    PersonSetFriendName(L"Old Pal", L"Ada Stone");
    PersonTick(1.5f);
    // The different case must still find the pending node, and the spelling of the first report is
    // the one kept. The second report does not restart the delay: 2.0 - 1.5 leaves 0.5 seconds.
    PersonSetGuildMemberName(L"Ada S", L"ADA STONE");
    auto nodes = Nodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].type, 0u);
    EXPECT_EQ(nodes[0].characterName, L"Ada Stone");
    EXPECT_EQ(nodes[0].friendName, L"Old Pal");
    EXPECT_EQ(nodes[0].guildMemberName, L"Ada S");
    EXPECT_FLOAT_EQ(nodes[0].secondsUntilDispatch, 0.5f);

    // The dispatch counter is never reset, so only its growth is compared.
    const uint32_t dispatched = PersonDispatchedCount();
    PersonTick(0.5f);  // exactly due
    EXPECT_EQ(PersonCount(), 0u);
    EXPECT_EQ(PersonDispatchedCount(), dispatched + 1);

    // A report after the dispatch makes a new node with the full delay.
    PersonSetGuildMemberName(L"Ada S", L"Ada Stone");
    nodes = Nodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].friendName, L"");
    EXPECT_FLOAT_EQ(nodes[0].secondsUntilDispatch, 2.0f);
}

TEST_F(PersonTest, TypesAndCharactersMakeSeparateNodesInOrder) {
    const struct {
        void (*set)(const wchar_t*, const wchar_t*);
        const wchar_t* name;
        const wchar_t* character;
    } reports[] = {
        {PersonSetFriendName, L"f0", L"Bram"},
        {PersonSetFriendName1, L"f1", L"Bram"},
        {PersonSetGuildMemberName1, L"g1", L"bram"},
        {PersonSetGuildMemberName, L"g0", L"Cora"},
        {PersonSetFriendName, L"f0b", L"BRAM"},  // replaces the friend name
    };
    for (const auto& r : reports)
        r.set(r.name, r.character);
    const auto nodes = Nodes();
    // Five reports give three nodes: Bram type 0, Bram type 1 and Cora type 0.
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].type, 0u);
    EXPECT_EQ(nodes[0].characterName, L"Bram");
    EXPECT_EQ(nodes[0].friendName, L"f0b");
    EXPECT_EQ(nodes[1].type, 1u);
    EXPECT_EQ(nodes[1].friendName, L"f1");
    EXPECT_EQ(nodes[1].guildMemberName, L"g1");
    EXPECT_EQ(nodes[2].characterName, L"Cora");
    EXPECT_EQ(nodes[2].guildMemberName, L"g0");
}

TEST_F(PersonTest, TickDispatchesOnlyDueNodesAndResetDropsAll) {
    PersonSetFriendName(L"a", L"First");
    PersonTick(1.0f);
    PersonSetFriendName(L"b", L"Second");
    PersonTick(1.25f);
    // First is due, as 1.0 + 1.25 exceeds 2 seconds; Second has waited only 1.25 and stays.
    auto nodes = Nodes();
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].characterName, L"Second");
    PersonSetFriendName(L"c", L"Third");
    PersonContextReset();
    EXPECT_EQ(PersonCount(), 0u);
    // An empty character name is ignored.
    PersonSetFriendName(L"x", L"");
    EXPECT_EQ(PersonCount(), 0u);
}

// Uses plain TEST because it makes and ends the context itself, to check that nothing exists
// afterwards.
TEST(PersonContext, MissingNamesAreFatal) {
    PersonContextCreate();
    EXPECT_TRUE(vhtest::CatchAssertion([] { PersonSetFriendName(nullptr, L"Ada"); }));
    EXPECT_TRUE(vhtest::CatchAssertion([] { PersonSetGuildMemberName1(L"g", nullptr); }));
    PersonContextDestroy();
    EXPECT_FALSE(PersonContextExists());
}

}  // namespace
