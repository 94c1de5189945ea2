// The game thread's handler of the game server's events: only the record of
// the closed game connection (code 31, tag 0) resets the cinematic client.
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "game/cinematic/cineclient.h"
#include "game/cinematic/cinetesthost.h"
#include "game/main/maincli_int.h"
#include "game/net/cli/gcgamecmd.h"
#include "testsupport/vh_test.h"

namespace {

TEST(MainCliGameMessage, OnlyTheClosedGameConnectionResetsTheCinematic) {
    const struct {
        uint32_t code, tag, bytes;
        bool resets;
    } cases[] = {
        {GC_CODE_GAME_CLOSED, 0, 16, true},
        {GC_CODE_GAME_CLOSED, 0, 12, true},    // the head alone
        {GC_CODE_GAME_CLOSED, 1, 16, false},   // another poster's code 31
        {GC_CODE_SERVER_TEXT, 0, 16, false},
        {GC_CODE_GAME_CLOSED, 0, 8, false},    // shorter than the head
    };
    CineClientHost* const productHost = CineCliGetHost();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code * 100 + c.tag * 10 + c.bytes);
        CineTestHost host;
        CineCliSetHost(&host);
        CineCliOnStart(0);
        ASSERT_TRUE(CineCliIsPlaying());
        host.broadcasts.clear();
        uint8_t data[16] = {};
        const EventMessageHead head = {c.code, c.tag, 4};
        memcpy(data, &head, sizeof(head));
        uint32_t consumed = 0;
        const EventHdr hdr = {0, EVENT_MESSAGE, c.bytes, &consumed, nullptr};
        IMainCliOnGameMessage(&hdr, data);
        EXPECT_EQ(CineCliIsPlaying(), !c.resets);
        EXPECT_EQ(host.broadcasts,
                  c.resets ? std::vector<uint32_t>{CINE_UI_END} : std::vector<uint32_t>{});
        CineCliDestroyContext(PropGet(PROP_SLOT_CINEMATIC));
        PropSet(PROP_SLOT_CINEMATIC, nullptr);
    }
    CineCliSetHost(productHost);
}

}  // namespace
