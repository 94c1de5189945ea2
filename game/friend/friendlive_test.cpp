// The friend list over the real auth connection against the test auth server
// (tools/peers/authpeer.py, script "friendlist"), which the test runner
// starts: CTest's game_friend_live passes its port as VH_PEER_AUTH. The
// server reports every message it decoded back as server texts (code 46
// with REPORT as first field); client texts "FN name status" and
// "FO name value" make it send a friend's notice (44) and online notice (40).
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/crc.h"
#include "base/rtl/str.h"
#include "game/friend/friendcli.h"
#include "game/friend/friendcli_int.h"
#include "game/net/cli/gc_test.h"
#include "game/net/cli/gcapi.h"
#include "game/net/cli/gcauthlive_test.h"
#include "testsupport/archivefixture.h"

namespace {

// The auth layer opens its data file from the default archive.
const auto* const s_environment = ::testing::AddGlobalTestEnvironment(
    new vhtest::DefaultArchiveEnvironment(L"vh_friendlive_archive"));

// The UI messages the list broadcast: {message, word}.
std::vector<std::pair<uint32_t, uint32_t>> s_ui;

const FriendListServices s_friendliveHooks = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    [](uint32_t code, void* param) {
        uint32_t word = 0;
        if (code == FRIEND_MSG_REMOVED)
            word = *static_cast<const uint32_t*>(param);
        else if (code == FRIEND_MSG_RENAMED)
            word = static_cast<const FriendRenameMsg*>(param)->error;
        s_ui.push_back({code, word});
    },
};

// The GUID the server gives a friend name, worked out here from its rule:
// 0xF0, the name's CRC-32 three times, 0x0F 0xAA 0x55.
std::vector<uint8_t> ServerGuid(const char* name) {
    const uint32_t crc = CrcCompute(0, name, strlen(name));
    std::vector<uint8_t> guid = {0xF0};
    for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 4; ++b)
            guid.push_back((uint8_t)(crc >> (8 * b)));
    guid.insert(guid.end(), {0x0F, 0xAA, 0x55});
    return guid;
}

std::string Hex(const uint8_t* data, size_t bytes) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes; ++i) {
        out += DIGITS[data[i] >> 4];
        out += DIGITS[data[i] & 15];
    }
    return out;
}

class FriendLiveTest : public gctest::AuthLiveTest {
protected:
    const char* CtestName() const override { return "game_friend_live"; }
    void SetUpClient() override {
        gctest::AuthLiveScript() = L"friendlist";
        FriendListSetTestHooks(&s_friendliveHooks);
        s_ui.clear();
    }
    void TearDownClient() override {
        if (FriendListIsStarted())
            FriendListStop();
    }
    void ReleaseClient() override { FriendListSetTestHooks(nullptr); }

    unsigned Ui(uint32_t code) {
        unsigned n = 0;
        for (const auto& m : s_ui)
            n += m.first == code;
        return n;
    }
};

// Adding, renaming, a category change and the own status reach the server as
// its friend transactions; its answers and notices (38, 39, 40, 44) land in
// the list, found by name and by GUID.
TEST_F(FriendLiveTest, RequestsAndEventsOverTheAuthConnection) {
    GcConnStartAuth(0, nullptr);
    ASSERT_TRUE(WaitFor([] { return GcApiCheckAuthConnection() == 0; }));
    Sync();
    FriendListStart();

    // Add by name: the server answers with the friend's GUID (38), then the
    // transaction's own result names the character.
    IGcApiSetNextTransId(700);
    EXPECT_EQ(FriendAdd(L"Me", L"Pal", 1), nullptr);
    ASSERT_TRUE(WaitFor([] {
        const FriendRecord* r = FriendFindByName(L"Pal");
        return r && wcscmp(r->characterName, L"Me") == 0;
    }));
    EXPECT_EQ(ReportsOf("26:"), std::vector<std::string>{"26:700,1,Me,Pal"});
    const FriendRecord* pal = FriendFindByName(L"Pal");
    const std::vector<uint8_t> guid = ServerGuid("Pal");
    ASSERT_EQ(std::vector<uint8_t>(pal->guid, pal->guid + 16), guid);
    EXPECT_EQ(FriendFindByGuid(guid.data()), pal);
    EXPECT_EQ(FriendFindByCharacter(L"Me"), pal);
    EXPECT_EQ(pal->category, 1u);
    EXPECT_EQ(pal->status, FRIEND_STATUS_NONE);
    EXPECT_EQ(Ui(FRIEND_MSG_ADDED), 1u);
    const uint32_t id = pal->id;

    // Renaming goes by GUID (27); its result (39) re-keys the name.
    IGcApiSetNextTransId(710);
    FriendRename(id, L"Buddy");
    ASSERT_TRUE(WaitFor([&] { return Ui(FRIEND_MSG_RENAMED) == 1; }));
    EXPECT_EQ(ReportsOf("27:"),
              std::vector<std::string>{"27:710," + Hex(guid.data(), 16) + ",Buddy"});
    EXPECT_EQ(s_ui.back().second, 0u);
    EXPECT_EQ(FriendFindByName(L"Pal"), nullptr);
    ASSERT_EQ(FriendFindByName(L"Buddy"), FriendGet(id));
    EXPECT_EQ(FriendFindByGuid(guid.data()), FriendGet(id));

    // A category change goes by GUID (12); the answer (38) moves it.
    IGcApiSetNextTransId(720);
    FriendSetCategory(id, FRIEND_CATEGORY_IGNORED);
    ASSERT_TRUE(WaitFor([&] { return FriendGet(id)->category == FRIEND_CATEGORY_IGNORED; }));
    EXPECT_EQ(ReportsOf("12:"), std::vector<std::string>{"12:720,2," + Hex(guid.data(), 16)});
    EXPECT_TRUE(FriendIsIgnored(L"Me"));
    EXPECT_EQ(FriendGetCategoryCount(1), 0u);
    EXPECT_EQ(FriendGetCategoryCount(2), 1u);

    // The own status (14, no transaction).
    FriendSetStatus(3);
    Sync();
    EXPECT_EQ(ReportsOf("14:"), std::vector<std::string>{"14:3"});
    EXPECT_EQ(FriendGetStatus(), 3u);

    // The friend's notices: a status in range is kept, one out of range
    // reads 4; the online notice stores its value.
    GcApiSendClientText(L"FN Buddy 1");
    ASSERT_TRUE(WaitFor([&] { return FriendGet(id)->status == FRIEND_STATUS_ONLINE; }));
    GcApiSendClientText(L"FN Buddy 9");
    ASSERT_TRUE(WaitFor([&] { return FriendGet(id)->status == FRIEND_STATUS_NONE; }));
    GcApiSendClientText(L"FO Buddy 77");
    ASSERT_TRUE(WaitFor([&] { return FriendGet(id)->value == 77u; }));
    EXPECT_EQ(FriendFindByGuid(guid.data()), FriendGet(id));

    // Removing asks for category 0; the answer removes it.
    IGcApiSetNextTransId(730);
    FriendRemove(id);
    ASSERT_TRUE(WaitFor([] { return FriendFindByName(L"Buddy") == nullptr; }));
    EXPECT_EQ(ReportsOf("12:").back(), "12:730,0," + Hex(guid.data(), 16));
    EXPECT_EQ(FriendFindByGuid(guid.data()), nullptr);
    ASSERT_EQ(Ui(FRIEND_MSG_REMOVED), 1u);

    // Stopping sends status 0.
    FriendListStop();
    Sync();
    EXPECT_EQ(ReportsOf("14:").back(), "14:0");
    EXPECT_EQ(FriendGetStatus(), FRIEND_STATUS_NONE);
}

// The local categories stay on the client until moved to a server one; a
// category above 4 is asked for as 3, which the list does not take for a new
// friend; category 0 for a name the list lacks changes nothing.
TEST_F(FriendLiveTest, LocalCategoriesAndOddRequests) {
    GcConnStartAuth(0, nullptr);
    ASSERT_TRUE(WaitFor([] { return GcApiCheckAuthConnection() == 0; }));
    Sync();
    FriendListStart();

    const FriendRecord* local = FriendAdd(L"Me", L"Local", 3);
    ASSERT_NE(local, nullptr);
    const uint32_t localId = local->id;
    EXPECT_EQ(FriendAdd(L"Other", L"Local", 3), local);
    FriendRename(localId, L"Renamed");
    Sync();
    EXPECT_TRUE(ReportsOf("26:").empty());
    EXPECT_TRUE(ReportsOf("27:").empty());
    EXPECT_EQ(FriendFindByName(L"Local"), local);
    EXPECT_EQ(Ui(FRIEND_MSG_ADDED), 1u);

    // Moving it to category 1 asks the server by name; the server's friend
    // takes its place, with a GUID.
    IGcApiSetNextTransId(800);
    FriendSetCategory(localId, 1);
    ASSERT_TRUE(WaitFor([] {
        const FriendRecord* r = FriendFindByName(L"Local");
        return r && r->category == 1u && wcscmp(r->characterName, L"Me") == 0;
    }));
    EXPECT_EQ(ReportsOf("26:"), std::vector<std::string>{"26:800,1,Me,Local"});
    const std::vector<uint8_t> guid = ServerGuid("Local");
    EXPECT_EQ(FriendFindByGuid(guid.data()), FriendFindByName(L"Local"));
    EXPECT_EQ(FriendGetCategoryCount(3), 0u);
    EXPECT_EQ(FriendGetCategoryCount(1), 1u);

    IGcApiSetNextTransId(810);
    EXPECT_EQ(FriendAdd(L"Me", L"Far", 7), nullptr);
    IGcApiSetNextTransId(820);
    EXPECT_EQ(FriendAdd(L"Me", L"Ghost", 0), nullptr);
    Sync();
    EXPECT_EQ(ReportsOf("26:"),
              (std::vector<std::string>{"26:800,1,Me,Local", "26:810,3,Me,Far",
                                        "26:820,0,Me,Ghost"}));
    EXPECT_EQ(FriendFindByName(L"Far"), nullptr);
    EXPECT_EQ(FriendFindByName(L"Ghost"), nullptr);
    EXPECT_EQ(Ui(FRIEND_MSG_REMOVED), 1u);  // the local record that moved
    EXPECT_NE(FriendFindByName(L"Local"), nullptr);
}

}  // namespace
