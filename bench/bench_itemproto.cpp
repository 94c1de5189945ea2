// The item protocol's server messages: a burst of 200 items, each a basic
// message (349), a detail message with 32 code words (351) and a placement
// in the player's bag (317), after an inventory and a 200-slot bag are made
// (323, 318) and before the inventory goes again (321): 603 messages decoded
// by a game connection with the item rows and handled by the item client,
// names built and UI messages counted; beside a memcpy of the same bytes, in
// one run. Each run first enciphers the burst as the server would.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "bench/bench.h"
#include "game/item/itemcli_int.h"
#include "game/item/itemmsg.h"
#include "net/msg/msg_int.h"
#include "net/msg/msgchannel.h"
#include "net/msg/msgconn.h"

namespace {

constexpr unsigned ITEMS = 200;
constexpr unsigned CODE_WORDS = 32;
constexpr unsigned MESSAGES = ITEMS * 3 + 3;
constexpr uint32_t INVENTORY = 50;
constexpr uint32_t BAG = 10;
constexpr uint32_t FIRST_ITEM = 1000;

uint64_t s_placed;

void CountPost(uint32_t code, const uint32_t*, uint32_t) {
    if (code == ITEM_UI_ITEM_PLACED)
        ++s_placed;
}
const ItemCliTestHooks COUNT_HOOKS = {CountPost};

int Accept(void*, uint32_t) {
    return 1;
}

void Put(std::vector<uint8_t>* out, uint32_t value, unsigned bytes) {
    for (unsigned k = 0; k < bytes; ++k)
        out->push_back((uint8_t)(value >> (8 * k)));
}

void PutText(std::vector<uint8_t>* out, const char* text) {
    const unsigned chars = (unsigned)strlen(text);
    Put(out, chars, 2);
    for (unsigned k = 0; k < chars; ++k)
        Put(out, (uint8_t)text[k], 2);
}

std::vector<uint8_t> MakeBurst() {
    std::vector<uint8_t> out;
    Put(&out, 323, 2);  // the inventory
    Put(&out, INVENTORY, 2);
    Put(&out, 0, 1);
    Put(&out, 318, 2);  // its bag: kind 1, slot 0, 200 slots
    Put(&out, INVENTORY, 2);
    Put(&out, 1, 1);
    Put(&out, 0, 1);
    Put(&out, BAG, 2);
    Put(&out, ITEMS, 1);
    Put(&out, 0, 4);
    for (unsigned n = 0; n < ITEMS; ++n) {
        const uint32_t item = FIRST_ITEM + n;
        Put(&out, 349, 2);
        Put(&out, item, 4);
        Put(&out, 5000 + n, 4);  // file id
        Put(&out, 0, 1);         // type
        Put(&out, 0, 1);         // material
        Put(&out, 0, 2);         // dye word
        Put(&out, 0, 2);         // no formula
        Put(&out, 0, 1);
        Put(&out, 0, 4);         // flags
        Put(&out, 10 + n, 4);    // value
        Put(&out, 351, 2);
        Put(&out, item, 4);
        Put(&out, n, 4);         // detail value
        Put(&out, 1 + n % 250, 4);
        PutText(&out, "Sword");
        Put(&out, CODE_WORDS, 1);
        for (unsigned k = 0; k < CODE_WORDS; ++k)
            Put(&out, (ITEM_MOD_COMPONENT_COUNT << 20) | k, 4);
        Put(&out, 317, 2);
        Put(&out, INVENTORY, 2);
        Put(&out, item, 4);
        Put(&out, BAG, 2);
        Put(&out, n, 1);
    }
    Put(&out, 321, 2);
    Put(&out, INVENTORY, 2);
    return out;
}

}  // namespace

BENCH(item_protocol) {
    PropContext* outer = PropContextGet();
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    TimeSetReal(TimeSecondsToFileTime(800000000), 0);
    ItemCliSetTestHooks(&COUNT_HOOKS);
    // Protocol 0 with the item rows alone.
    MsgChannelUnregister(0, nullptr);
    IItemMsgRegister();

    unsigned bytes = 0;
    const void* params = MsgGetKeyParams(&bytes);
    const uint8_t privateValue[20] = {7};
    MsgConn* conn = MsgConnCreate(nullptr, 0, Accept, bytes, params, sizeof(privateValue),
                                  privateValue);
    const uint8_t reply[22] = {1, 22};
    MsgConnReceive(conn, reply, sizeof(reply), nullptr);
    MsgCipher server;
    IMsgCipherInit(&server, 20, IMsgConnGetAgreed(conn));

    const std::vector<uint8_t> burst = MakeBurst();
    std::vector<uint8_t> wire(burst.size());
    std::vector<uint8_t> copy(burst.size());
    bool received = true;
    uint64_t placed = 0;
    BenchCompare(
        "decode, handle, name and place a burst of 200 items (349, 351, 317)",
        "memcpy of the bytes", BenchRate("msg/s", MESSAGES),
        [&] {
            IMsgCipherProcess(&server, (unsigned)burst.size(), burst.data(), wire.data());
            const uint64_t before = s_placed;
            received = MsgConnReceive(conn, wire.data(), (unsigned)wire.size(), nullptr) == 1 &&
                       received;
            placed = s_placed - before;
        },
        [&] {
            memcpy(copy.data(), burst.data(), burst.size());
            BenchKeep(copy[0]);
        },
        [&] {
            const ItemClient::CItem* last = ItemCliItemFind(FIRST_ITEM + ITEMS - 1);
            return received && placed == ITEMS && last && last->IsDetailHigh() &&
                   !last->m_name.empty();
        });

    MsgConnDestroy(conn, 0, 0);
    ItemCliSetTestHooks(nullptr);
    PropContextSet(outer);
    PropContextDestroy(context);
}
