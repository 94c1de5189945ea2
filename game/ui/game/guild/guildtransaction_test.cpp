// Guild transactions over the real guild client: numbering, the request
// each type sends with its cookie, the client's own refusals answered at
// once, and the chat line, sound or error box of every result.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildcli_int.h"
#include "game/ui/game/guild/guild.h"
#include "game/ui/game/guild/guild_int.h"
#include "game/ui/game/guild/guild_test.h"
#include "testsupport/logcapture.h"

namespace {

// Runs the transaction functions against the real guild client while hooks catch the bytes sent
// and the texts and sounds produced. Each test sets a rank, starts transactions, feeds results to
// GuildTransactionComplete and compares what the hooks recorded. The recordings are shared by the
// whole file, so SetUp empties them and installs a new client context and manager; ids therefore
// start at 1 in each test.
struct GuildTxShown {
    std::string kind;  // "chat" or "error"
    uint32_t where;    // comm type or parent frame
    std::wstring text;
};

std::vector<GuildTxShown> s_guildTxShown;
std::vector<uint32_t> s_guildTxSounds;
// Refers to the buffer shared with the client hooks in guildtest, so clearing it here also clears
// what those hooks write to.
std::vector<std::vector<uint8_t>>& s_guildTxSent = guildtest::Sent();

// The hooks stand in for the chat line, the error box and the sound, so no frame is needed. The
// last member is null and leaves the broadcast hook as it was.
const GuildUiHooks s_guildTxUiHooks = {
    [](uint32_t commType, const CodedString* text) {
        // The text is copied into a wstring at once, so the recording does not depend on how long
        // the coded string lives.
        s_guildTxShown.push_back({"chat", commType, text});
    },
    [](uint32_t parent, const CodedString* text) {
        s_guildTxShown.push_back({"error", parent, text});
    },
    [](uint32_t fileId) { s_guildTxSounds.push_back(fileId); },
    nullptr,
};

// Reads four bytes at any offset in the machine's own byte order; memcpy avoids an unaligned
// access. The caller must make sure that at + 4 bytes are there.
uint32_t GuildTxWord(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t w = 0;
    memcpy(&w, bytes.data() + at, 4);
    return w;
}

// Given to the manager in SetUp and expected back as the parent of the error boxes.
constexpr uint32_t GUILD_TX_FRAME = 77;

class GuildTransactionTest : public testing::Test {
protected:
    void SetUp() override {
        s_guildTxShown.clear();
        s_guildTxSounds.clear();
        s_guildTxSent.clear();
        // The hooks are in place before the context and the manager are made, so whatever those
        // send is caught as well.
        GuildCliSetTestHooks(guildtest::CliHooks());
        GuildUiSetTestHooks(&s_guildTxUiHooks);
        // The context left in the slot by an earlier test is destroyed before a new one takes its
        // place, so invitations and rank do not carry over.
        GuildCliContextDestroy(PropGet(PROP_SLOT_GUILD));
        PropSet(PROP_SLOT_GUILD, GuildCliContextCreate());
        // Needs the TearDown of the test before it, because Create asserts that no manager exists.
        GuildTransactionMgrCreate(GUILD_TX_FRAME);
    }
    void TearDown() override {
        GuildTransactionMgrDestroy();
        GuildUiSetTestHooks(nullptr);
        GuildCliSetTestHooks(nullptr);
    }
    // Writes the rank straight into the client's context, which decides whether the client refuses
    // a request itself.
    void Rank(int32_t rank) { IGuildCliGetContext()->playerRank = rank; }
    // Puts an invitation into the client's table and returns the id that accept and decline
    // requests use as their index.
    uint32_t AddInvite(uint32_t kind) {
        auto invite = std::make_unique<GuildInvite>();
        memset(invite.get(), 0, sizeof(GuildInvite));
        invite->kind = kind;
        invite->guid[0] = 0xA5;
        // The pointer is taken before ownership moves into the table, since the id is known only
        // afterwards and must still be written into the invitation.
        GuildInvite* raw = invite.get();
        raw->id = IGuildCliGetContext()->invites.Take(std::move(invite));
        return raw->id;
    }
};

// Expected texts are built with the same encoder as the real ones, so comparing the strings checks
// both the text id and the name.
std::wstring GuildTxCoded(uint32_t id, const wchar_t* name) {
    return TextEncode(id, {{TEXT_PARAM_STR1, name}});
}

// ---------------------------------------------------------------------------

TEST_F(GuildTransactionTest, EachTypeSendsItsRequestWithTheIdAsCookie) {
    Rank(5);
    IGuildCliGetContext()->ownGuildIndex = 3;  // 186 goes out from a guild that does not lead
    const uint32_t invite = AddInvite(1);
    // Two operands cover the types that need one: some read the name, the others the index. Types
    // 3, 14 and 15 must get null, or GuildTransactionRequest asserts.
    const GuildTransactionOperand named = {L"Bo", 0};
    const GuildTransactionOperand indexed = {nullptr, invite};
    struct Row {
        uint32_t type;
        const GuildTransactionOperand* operand;
        uint32_t message;
        int32_t kind;     // the kind word after a 32-character name, or -1
    } rows[] = {
        {1, &named, 177, -1},    {2, &named, 178, -1},
        {3, nullptr, 185, -1},   {4, &indexed, 180, -1},
        {5, &indexed, 180, -1},  {6, &named, 179, 0},
        {7, &indexed, 181, -1},  {8, &indexed, 181, -1},
        {9, &named, 179, 1},     {10, &named, 179, 2},
        {11, &named, 182, -1},   {12, &indexed, 183, -1},
        {13, &named, 184, -1},   {14, nullptr, 186, -1},
        {15, nullptr, 185, -1},  {16, &named, 187, -1},
        {17, &named, 189, 0},    {18, &named, 189, 2},
    };
    // Nothing is completed in this loop, so the ids run from 1 to 18 in step with the rows.
    uint32_t expectedId = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        // Emptied for each row, so the size check below counts the messages of this one
        // transaction.
        s_guildTxSent.clear();
        const uint32_t id = GuildTransactionStart(row.type, row.operand, L"Bo");
        EXPECT_EQ(id, expectedId++);
        EXPECT_TRUE(GuildTransactionIsPending(id));
        ASSERT_EQ(s_guildTxSent.size(), 1u);
        const std::vector<uint8_t>& sent = s_guildTxSent[0];
        ASSERT_GE(sent.size(), 8u);
        EXPECT_EQ(GuildTxWord(sent, 0), row.message);
        // The second word is the cookie, the number by which the result finds its record again.
        EXPECT_EQ(GuildTxWord(sent, 4), id);
        if (row.kind >= 0) {  // the kind after the 32 characters of the name
            // Message and cookie take 8 bytes, 32 characters of two bytes take 64 and the kind
            // takes 4, in all 76. The kind therefore starts at 8 + 64 = 72.
            ASSERT_EQ(sent.size(), 8u + 64u + 4u);
            EXPECT_EQ(sent[8], 'B');
            EXPECT_EQ(GuildTxWord(sent, 72), (uint32_t)row.kind);
        }
    }
    // With rank 5 and a valid invitation the client refuses none of these, so no text may have
    // been shown.
    EXPECT_TRUE(s_guildTxShown.empty());
}

// With rank 4 the client turns the request down itself and nothing is sent. The result arrives
// inside GuildTransactionStart, which then returns 0. Text 619 is the table's entry for type 1
// with code 25.
TEST_F(GuildTransactionTest, RefusedRankAnswersAtOnceWithTheErrorBox) {
    Rank(4);
    const GuildTransactionOperand named = {L"Bo", 0};
    EXPECT_EQ(GuildTransactionStart(GUILD_TRANSACTION_MAKE_LEADER, &named, L"Bo"), 0u);
    EXPECT_TRUE(s_guildTxSent.empty());
    ASSERT_EQ(s_guildTxShown.size(), 1u);
    EXPECT_EQ(s_guildTxShown[0].kind, "error");
    EXPECT_EQ(s_guildTxShown[0].where, GUILD_TX_FRAME);
    EXPECT_EQ(s_guildTxShown[0].text, GuildTxCoded(619, L"Bo"));
    // The id 1 was used up by the refused request, but its record is already gone.
    EXPECT_FALSE(GuildTransactionIsPending(1));
    // A missing invitation: result 17 at once (type 8's text 1835).
    const GuildTransactionOperand missing = {nullptr, 99};
    EXPECT_EQ(GuildTransactionStart(GUILD_TRANSACTION_DECLINE_MEMBERSHIP, &missing, L"Gilde"), 0u);
    EXPECT_EQ(s_guildTxShown.back().text, GuildTxCoded(1835, L"Gilde"));
}

TEST_F(GuildTransactionTest, IdsFollowOnAndCompletingOneLeavesTheOther) {
    Rank(5);
    const GuildTransactionOperand named = {L"Bo", 0};
    const uint32_t first = GuildTransactionStart(GUILD_TRANSACTION_PROMOTE, &named, L"Bo");
    // The kept name differs from the operand's on purpose: the success line for this transaction
    // must say Cy, the name passed for display, and not Bo.
    const uint32_t second = GuildTransactionStart(GUILD_TRANSACTION_KICK, &named, L"Cy");
    EXPECT_EQ(second, first + 1);
    // Completing the first record removes it from the unordered array; the second must still be
    // found by its id, wherever it now stands.
    GuildTransactionComplete(first, 0);
    EXPECT_FALSE(GuildTransactionIsPending(first));
    EXPECT_TRUE(GuildTransactionIsPending(second));
    ASSERT_EQ(s_guildTxShown.size(), 1u);
    EXPECT_EQ(s_guildTxShown[0].text, GuildTxCoded(1851, L"Bo"));
    // Results for an id that is not (or no longer) pending are ignored.
    vhtest::LogCapture log;
    GuildTransactionComplete(first, 0);
    // A failure code for an unknown id must not open an error box either, so the count of shown
    // texts stays at 1.
    GuildTransactionComplete(12345, 25);
    EXPECT_EQ(s_guildTxShown.size(), 1u);
    GuildTransactionComplete(second, 0);
    EXPECT_EQ(s_guildTxShown.back().text, GuildTxCoded(1849, L"Cy"));
}

TEST_F(GuildTransactionTest, SuccessLinesGoToChannelTenAndTheJoinPlaysItsSound) {
    Rank(5);
    const GuildTransactionOperand invite5 = {nullptr, AddInvite(2)};
    const GuildTransactionOperand invite4 = {nullptr, AddInvite(1)};
    // Both are started before either is completed, which shows that the sound goes with the type
    // of the record and not with the latest request.
    const uint32_t join = GuildTransactionStart(GUILD_TRANSACTION_ACCEPT_MEMBERSHIP, &invite5, L"Gilde");
    const uint32_t guest = GuildTransactionStart(GUILD_TRANSACTION_ACCEPT_INVITE, &invite4, L"Halle");
    GuildTransactionComplete(join, 0);
    ASSERT_EQ(s_guildTxShown.size(), 1u);
    EXPECT_EQ(s_guildTxShown[0].kind, "chat");
    EXPECT_EQ(s_guildTxShown[0].where, 10u);
    EXPECT_EQ(s_guildTxShown[0].text, GuildTxCoded(1845, L"Gilde"));
    // The sound plays once, for the accepted membership. The count is still 1 after the other
    // invitation is accepted below.
    EXPECT_EQ(s_guildTxSounds, std::vector<uint32_t>{134892});
    GuildTransactionComplete(guest, 0);
    EXPECT_EQ(s_guildTxShown[1].text, GuildTxCoded(1846, L"Halle"));
    EXPECT_EQ(s_guildTxSounds.size(), 1u);
    // Without a name the success text has no parameter.
    const uint32_t leave = GuildTransactionStart(GUILD_TRANSACTION_LEAVE, nullptr, nullptr);
    GuildTransactionComplete(leave, 0);
    EXPECT_EQ(s_guildTxShown[2].text, std::wstring(TextEncodeId(27937)));
}

// Every row of the error table, the catch-all of type 3, code 11 and the
// generic text.
TEST_F(GuildTransactionTest, ErrorTextsByTypeAndCode) {
    Rank(5);
    struct Row {
        uint32_t type;
        uint32_t code;
        uint32_t text;  // 0: the generic text 617
    } rows[] = {
        {1, 25, 619},   {1, 26, 620},   {1, 29, 621},   {1, 30, 0},     {1, 11, 71292},
        {2, 25, 622},   {2, 26, 623},   {2, 29, 0},
        {3, 10, 1852},  {3, 19, 643},   {3, 11, 641},   {3, 99, 641},
        {4, 3, 34372},  {4, 17, 642},   {7, 3, 34372},  {7, 17, 642},   {7, 25, 0},
        {5, 17, 1835},  {8, 17, 1835},  {5, 3, 0},
        {6, 3, 1842},   {6, 4, 32230},  {6, 5, 1843},   {6, 6, 32926},  {6, 7, 28236},
        {6, 13, 28234}, {6, 15, 28235}, {6, 22, 31698}, {6, 23, 28237}, {6, 25, 632},
        {6, 11, 71292}, {6, 8, 0},
        {9, 12, 629},   {9, 14, 625},   {9, 15, 626},   {9, 16, 628},   {9, 18, 627},
        {9, 21, 630},   {9, 23, 631},   {9, 25, 632},   {9, 26, 633},   {10, 12, 629},
        {10, 14, 625},  {10, 15, 626},  {10, 16, 628},  {10, 18, 627},  {10, 21, 630},
        {10, 23, 631},  {10, 25, 632},  {10, 26, 633},  {10, 13, 0},
        {11, 19, 643},  {11, 25, 634},  {11, 26, 635},  {13, 19, 643},  {13, 25, 634},
        {13, 26, 635},  {13, 29, 0},
        {12, 13, 28239}, {12, 25, 28238}, {12, 17, 0},
        {14, 20, 28240}, {14, 19, 0},
        {15, 19, 643},  {15, 20, 28241}, {15, 25, 0},
        {16, 25, 637},  {16, 26, 638},  {16, 29, 639},  {16, 19, 0},
        {17, 17, 1838}, {17, 25, 1839}, {17, 11, 71292},
        {18, 17, 27928}, {18, 25, 27929}, {18, 26, 0},
    };
    // Name texts of the generic error.
    const uint32_t nameText[TRANSACTIONS] = {0,   595, 596, 605, 593, 592, 599, 594, 607, 598,
                                             600, 602, 603, 604, 610, 624, 606, 27532, 27533};
    GuildTransactionOperand named = {L"Bo", 1};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.type << " code " << row.code);
        // These types take no operand, and GuildTransactionRequest asserts that it is null.
        const bool noOperand = row.type == 3 || row.type == 14 || row.type == 15;
        // Types 4, 5, 7 and 8 look up an invitation. Each row gets a new one, because a missing
        // invitation would be answered at once and the id would be 0.
        if (row.type >= 4 && row.type <= 8 && row.type != 6)
            named.index = AddInvite(0);
        const uint32_t id = GuildTransactionStart(row.type, noOperand ? nullptr : &named, L"Name");
        ASSERT_NE(id, 0u);
        // Cleared after the start, so the one text counted below comes from
        // GuildTransactionComplete.
        s_guildTxShown.clear();
        GuildTransactionComplete(id, row.code);
        ASSERT_EQ(s_guildTxShown.size(), 1u);
        EXPECT_EQ(s_guildTxShown[0].kind, "error");
        std::wstring expected;
        // The text for code 11 takes no name, so it is built apart from the other fixed texts.
        if (row.text == 71292)
            expected = TextEncodeId(71292);
        else if (row.text)
            expected = GuildTxCoded(row.text, L"Name");
        else
            expected = TextEncode(617, {{TEXT_PARAM_CODED1, TextEncodeId(nameText[row.type])},
                                        {TEXT_PARAM_STR1 + 1, L"Name"},
                                        {TEXT_PARAM_NUM1, row.code}});
        EXPECT_EQ(s_guildTxShown[0].text, expected);
    }
}

// The record keeps 32 characters of the name, so the 40 passed in come back as 32 in the success
// line. The operand holds a short name, so only the kept copy is tested here.
TEST_F(GuildTransactionTest, KeptNamesAreCutToThirtyTwoCharacters) {
    Rank(5);
    const std::wstring longName(40, L'x');
    const GuildTransactionOperand named = {L"Bo", 0};
    const uint32_t id = GuildTransactionStart(GUILD_TRANSACTION_PROMOTE, &named, longName.c_str());
    GuildTransactionComplete(id, 0);
    EXPECT_EQ(s_guildTxShown.back().text, GuildTxCoded(1851, std::wstring(32, L'x').c_str()));
}

}  // namespace
