// The game server's cinematic messages as the message layer hands them over
// (unpacked: the id, 32-bit integers, counted blocks and 80-character name
// slots) reach the client; the rows' descriptions are the protocol's.
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "game/cinematic/cinebind.h"
#include "game/cinematic/cineclient.h"
#include "game/cinematic/cinetesthost.h"
#include "net/msg/msgdesc.h"
#include "testsupport/vh_test.h"

namespace {

struct BindTest : ::testing::Test {
    CineTestHost host;
    unsigned count = 0;
    const MsgRecvRow* rows = CineCliGetRecvRows(&count);
    void SetUp() override { CineCliSetHost(&host); }
    void TearDown() override {
        CineCliDestroyContext(PropGet(PROP_SLOT_CINEMATIC));
        PropSet(PROP_SLOT_CINEMATIC, nullptr);
    }
    const MsgRecvRow& Row(uint32_t id) {
        for (unsigned i = 0; i < count; ++i)
            if (rows[i].cmds[0] == id)
                return rows[i];
        ADD_FAILURE() << id;
        return rows[0];
    }
    // An unpacked message of the row's size: the id, then the words given.
    void Deliver(uint32_t id, const std::vector<uint32_t>& words, const void* tail = nullptr,
                 size_t tailBytes = 0) {
        const MsgRecvRow& row = Row(id);
        std::vector<uint8_t> message(MsgDescGetBytes(row.cmds, row.count, 4096) + 16, 0xEE);
        memcpy(message.data(), &id, 4);
        memcpy(message.data() + 4, words.data(), words.size() * 4);
        if (tail)
            memcpy(message.data() + 4 + words.size() * 4, tail, tailBytes);
        EXPECT_EQ(row.dispatch(message.data(), nullptr), 1);
    }
};

TEST_F(BindTest, RowsAreTheProtocols) {
    struct {
        uint32_t id;
        std::vector<uint32_t> fields;
    } cases[] = {{253, {}},     {254, {0x104, 0x104}},          {255, {0x104}},
                 {256, {0x104}}, {257, {0x404, 0x204, 0x5017}}, {258, {}},
                 {259, {0x4000B, 0x6}}, {260, {}}};
    ASSERT_EQ(count, 8u);
    for (auto& c : cases) {
        const MsgRecvRow& row = Row(c.id);
        EXPECT_EQ(std::vector<uint32_t>(row.cmds + 1, row.cmds + row.count), c.fields) << c.id;
    }
}

TEST_F(BindTest, MessagesReachTheClient) {
    uint8_t chunk[1024] = {0, 1, 0, 0xE8, 0x03, 0, 0, 0, 0, 0, 0};   // Wait at 1 s
    Deliver(259, {11}, chunk, sizeof chunk);
    Deliver(259, {0});
    ASSERT_TRUE(CineCliIsPlaying());
    EXPECT_EQ(CineCliGetScript()->Actions().size(), 1u);
    // A name that fills its slot without a terminator stays inside it.
    wchar_t name[80];
    for (wchar_t& c : name)
        c = L'n';
    Deliver(257, {3, 77}, name, sizeof name);
    Deliver(258, {});
    EXPECT_EQ(host.Count("Broadcast 0x10000075 1"), 1u);
    Deliver(254, {2, 5});
    EXPECT_EQ(host.Count("Broadcast 0x10000074 2 5"), 1u);
    Deliver(255, {0});
    Deliver(260, {});
    CineVec3 eye, look;
    float fov;
    uint32_t flags = 0;
    CineCliGetCamera(1.5f, &eye, &look, &fov, &flags);
    EXPECT_EQ(flags & 1, 1u);
    EXPECT_FALSE(CineCliIsPlaying());
    Deliver(256, {1});
    EXPECT_EQ(host.broadcasts.back(), CINE_UI_NO_SKIP);
    Deliver(253, {});
    EXPECT_TRUE(CineCliGetScript()->EndRequested());
}

}  // namespace
