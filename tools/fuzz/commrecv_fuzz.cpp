// The chat's and the trade client's inputs from outside over hostile bytes:
// the event 35 records of the chat (whispers, notices, friend and guild
// changes), the comm protocol's message 261, the trade protocol's ten server
// messages, and ChatFilterMatch over a list and text from the input. One
// record after another on the same state, so that held whispers, whisper
// names, the log and the trade session build up. Nothing may read or write
// out of bounds or assert; the partner's offer stays under its ceiling.
//
// Input: records of a 16-bit selector and a 16-bit length, then that many
// bytes. Selector % 20: 0-7 the chat records 38, 44, 45, 46, 47, 48, 49, 50;
// 8 message 261; 9-18 trade server message selector - 9; 19 the filter
// (bytes: list, 0 0, text).
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "game/comm/comm_int.h"
#include "game/trade/tradecli_int.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

const uint32_t s_chatCodes[] = {38, 44, 45, 46, 47, 48, 49, 50};

struct Setup {
    Setup() {
        PropSet(PROP_SLOT_TRADE, TradeCliContextCreate());
        CommSetTestHooks(nullptr);
        TradeCliSetTestHooks(nullptr);
        ChatInit();
        ChatEditEnable();
        tradeRows = ITradeGetRecvRows(&tradeCount);
    }
    const MsgRecvRow* tradeRows;
    unsigned tradeCount = 0;
};

// An unpacked message: the id, then each field as a 32-bit word.
void Dispatch(const MsgRecvRow& row, const uint8_t* data, size_t size) {
    uint32_t message[8] = {row.cmds[0]};
    for (unsigned f = 1; f < row.count && f < 8; ++f) {
        uint32_t value = 0;
        if (size >= 4 * f)
            memcpy(&value, data + 4 * (f - 1), 4);
        const uint32_t bytes = (row.cmds[f] >> 8) & 0xFF;
        if (bytes == 1)
            value &= 0xFF;
        message[f] = value;
    }
    row.dispatch(message, nullptr);
}

void Filter(const uint8_t* data, size_t size) {
    std::vector<wchar_t> words(size / 2);
    if (!words.empty())
        memcpy(words.data(), data, words.size() * 2);
    size_t split = 0;
    while (split + 1 < words.size() && (words[split] || words[split + 1]))
        ++split;
    std::vector<wchar_t> list(words.begin(), words.begin() + (ptrdiff_t)split);
    list.push_back(0);
    list.push_back(0);
    std::vector<wchar_t> text(words.begin() + (ptrdiff_t)std::min(split + 2, words.size()), words.end());
    text.push_back(0);
    // Only entries with a kind and a terminator make a list.
    ChatFilterMatch(text.data(), list.data(), (size & 1) != 0);
    ChatFilterMatch(text.data(), list.data(), (size & 1) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    CFuzzInput in(data, size);
    while (in.Left() >= 4) {
        const uint16_t selector = in.U16();
        const uint16_t length = in.U16();
        const std::vector<uint8_t> block = in.Take(length);
        const uint8_t* bytes = block.data();
        const size_t got = block.size();
        const unsigned pick = selector % 20;
        if (pick < 8) {
            IChatOnRecord(s_chatCodes[pick], bytes, (uint32_t)got);
        } else if (pick == 8) {
            uint32_t message[2] = {COMM_MSG_FORWARD, 0};
            if (got >= 4)
                memcpy(&message[1], bytes, 4);
            ICommOnForward(message, nullptr);
        } else if (pick < 19) {
            Dispatch(setup.tradeRows[pick - 9], bytes, got);
        } else {
            Filter(bytes, got);
        }
        if (selector & 0x8000) {
            if (selector & 0x4000)
                ChatLogHold();
            else
                ChatLogSetLive();
        }
        if ((selector & 0x2000) && got) {
            std::vector<wchar_t> line(got / 2 + 1, 0);
            memcpy(line.data(), bytes, (got / 2) * 2);
            CommCliSend(line.data(), selector);
        }
        uint32_t gold, count;
        const TradeItem* items;
        TradeCliGetPartnerOffer(&gold, &count, &items);
        FUZZ_CHECK(count <= TRADE_PARTNER_ENTRIES_MAX);
        TextReleaseBuffers();
    }
    return 0;
}
