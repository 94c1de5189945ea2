// The item protocol's server messages over hostile field bytes: the message
// layer decodes them with the item rows' descriptions and the item client's
// handlers run on a world of one inventory with bags and items (no game
// connection, windows or agent views). Nothing may read or write out of
// bounds or assert; a receive that failed stays failed; the timers that the
// messages start run out on the synchronous clock.
//
// Input: a 16-bit row selector (below 0xFF00: the row at selector % 56 of
// the item rows, in id order; else its low byte plus 300 as the id, which
// may have no row), then the bytes that follow the id on the wire; they may
// run on into further messages.
#include <algorithm>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/agent/agent_int.h"
#include "game/item/itemcli_int.h"
#include "game/item/itemmsg.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

constexpr uint32_t GAME_PROTOCOL = 0;
constexpr uint16_t RAW_ID = 0xFF00;
constexpr uint32_t PLAYER = 50;

int OnCallback(void*, uint32_t) {
    return 1;
}

const uint8_t s_private[20] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

struct Setup {
    Setup() {
        const MsgRecvRow* rows = IItemMsgGetRecvRows(&count);
        for (unsigned i = 0; i < count; ++i)
            ids.push_back(rows[i].cmds[0]);
        std::sort(ids.begin(), ids.end());
        unsigned bytes = 0;
        params = MsgGetKeyParams(&bytes);
    }
    std::vector<uint32_t> ids;
    unsigned count = 0;
    const void* params;
};

// The player's inventory with two basic bags, the equipment bag and items
// in them, one loose item and one bag item not in use.
void MakeWorld() {
    ItemCliInventoryCreate(PLAYER, false);
    bool existed = false;
    for (uint32_t id : {7u, 8u, 9u, 12u, 13u}) {
        ItemCliItemSetBasic(id, 1000 + id, id == 9 || id == 12 ? ITEM_TYPE_BAG : 0, 0, 0, 0, 0, 0,
                            0, &existed);
        ItemCliItemSetDetail(id, 0, 2, L"x", 0, nullptr);
    }
    ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, 0, 10, 2, 0);
    ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_BASIC, 1, 11, 1, 9);
    ItemCliBagInit(ItemCliBagCreate(), ITEM_BAG_KIND_EQUIP, ITEM_BAG_SLOTS, 20, ITEM_EQUIP_SLOTS, 0);
    for (uint32_t bag : {10u, 11u, 20u})
        ItemCliInventoryAddBag(PLAYER, bag);
    ItemCliInventoryPlaceItem(PLAYER, 7, 10, 0);
    ItemCliInventoryPlaceItem(PLAYER, 13, 11, 0);
    ItemCliInventoryPlaceItem(PLAYER, 8, 20, 0);
    ItemCliRequestEquipSpec(PLAYER);
}

bool WithinCeilings(const ItemCliContext* ctx) {
    if (ctx->marketPending.size() > ITEM_MARKET_PENDING_MAX)
        return false;
    for (const ItemClient::CBag* bag : ctx->bagArray) {
        if (bag && (bag->Capacity() > ITEM_BAG_CAPACITY_MAX || bag->m_itemCount > bag->Capacity()))
            return false;
    }
    return ctx->itemArray.size() <= ITEM_ID_MAX + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    PropContext* const previous = PropContextGet();
    PropContext* const context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeSetReal(TimeSecondsToFileTime(800000000), 0);
    MakeWorld();
    CFuzzInput in(data, size);
    const uint16_t selector = in.U16();
    const uint16_t id = selector < RAW_ID ? (uint16_t)setup.ids[selector % setup.count]
                                          : (uint16_t)(300 + (selector & 0xFF));
    const std::vector<uint8_t> fields = in.Rest();
    std::vector<uint8_t> stream = {(uint8_t)id, (uint8_t)(id >> 8)};
    stream.insert(stream.end(), fields.begin(), fields.end());

    MsgConn* mc = MsgConnCreate(nullptr, GAME_PROTOCOL, OnCallback, MSG_KEY_PARAMS_BYTES,
                                setup.params, sizeof(s_private), s_private);
    FUZZ_CHECK(mc);
    uint8_t reply[22] = {1, 22};
    FUZZ_CHECK(MsgConnReceive(mc, reply, sizeof(reply), nullptr) == 1);
    MsgCipher server;
    IMsgCipherInit(&server, 20, IMsgConnGetAgreed(mc));
    IMsgCipherProcess(&server, (unsigned)stream.size(), stream.data(), stream.data());
    const int result = MsgConnReceive(mc, stream.data(), (unsigned)stream.size(), nullptr);
    FUZZ_CHECK(result == 0 || result == 1);
    if (!result) {
        const uint8_t more[2] = {0, 0};
        FUZZ_CHECK(MsgConnReceive(mc, more, sizeof(more), nullptr) == 0);
    }
    MsgConnDestroy(mc, 0, 0);
    // The assignments run out; the queries stay safe after whatever came.
    IAgentGetContext()->world[AGENT_WORLD_SYNC].timerQueue.Advance(ITEM_ASSIGN_MS_MAX + 1);
    uint32_t items[64];
    ItemCliInventoryGetItems(PLAYER, 64, items);
    ItemCliFindItemByValue(0, 0);
    FUZZ_CHECK(WithinCeilings(IItemCliGetContext()));
    PropContextDestroy(context);
    PropContextSet(previous);
    return 0;
}
