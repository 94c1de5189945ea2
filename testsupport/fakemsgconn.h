// A recording message connection: every packed block sent through it is kept
// as it came (the id word first), for the tests of the modules that build
// messages. Modules route their sends here through their test seams
// (Connection and SendData fit the seams' slots). When a real connection is
// set as the forward target, each block also goes through the message layer's
// MsgConnSendData there, so that its layout is checked against the
// registered description.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

struct MsgConn;

namespace vhtest {

class RecordingMsgConn {
public:
    struct Block {
        std::vector<uint8_t> bytes;
        uint32_t Id() const { return Word(0); }
        // The 32-bit word at byte offset 4 * index.
        uint32_t Word(unsigned index) const {
            uint32_t word = 0;
            if (4 * index + 4 <= bytes.size())
                memcpy(&word, bytes.data() + 4 * index, 4);
            return word;
        }
    };

    // A connection token that is never dereferenced.
    static MsgConn* Connection();
    // Records the block (and forwards it, when a target is set).
    static void SendData(MsgConn* mc, unsigned bytes, const void* data);
    static std::vector<Block>& Blocks();
    // The words of every block recorded so far, which it then forgets.
    static std::vector<std::vector<uint32_t>> TakeWords();
    static void Clear();
    // The real connection blocks also go to (null: none).
    static void SetForward(MsgConn* target);
};

}  // namespace vhtest
