/*
 * Keeps a copy of each block handed to SendData in one static list shared by Blocks, TakeWords and
 * Clear, so records outlive a test until they are taken or cleared.
 */
#include "testsupport/fakemsgconn.h"

#include <gtest/gtest.h>

#include "net/msg/msgconn.h"

namespace vhtest {

namespace {

MsgConn* s_forward;

}  // namespace

MsgConn* RecordingMsgConn::Connection() {
    static uint32_t token;
    return reinterpret_cast<MsgConn*>(&token);
}

void RecordingMsgConn::SendData(MsgConn* mc, unsigned bytes, const void* data) {
    EXPECT_EQ(mc, Connection());
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The count may carry this flag, which is no part of the length; forwarding passes the count
    // on unmasked.
    const unsigned size = bytes & ~MSGCONN_SEND_RESET_CONTINUATION;
    Blocks().push_back({std::vector<uint8_t>(p, p + size)});
    if (s_forward)
        MsgConnSendData(s_forward, bytes, data);
}

std::vector<RecordingMsgConn::Block>& RecordingMsgConn::Blocks() {
    static std::vector<Block> blocks;
    return blocks;
}

std::vector<std::vector<uint32_t>> RecordingMsgConn::TakeWords() {
    std::vector<std::vector<uint32_t>> out;
    for (const Block& block : Blocks()) {
        // The division drops a tail shorter than four bytes: 10 bytes give 2 words.
        std::vector<uint32_t> words(block.bytes.size() / 4);
        if (!words.empty())
            memcpy(words.data(), block.bytes.data(), words.size() * 4);
        out.push_back(words);
    }
    Clear();
    return out;
}

void RecordingMsgConn::Clear() {
    Blocks().clear();
}

void RecordingMsgConn::SetForward(MsgConn* target) {
    s_forward = target;
}

}  // namespace vhtest
