// The file-server packet parser over arbitrary byte streams, delivered in
// pieces whose sizes the input chooses, as the socket layer delivers them
// (unused bytes are kept and passed again). Nothing may read outside the
// buffers, fail an assertion or grow without bound; the parser never uses
// more than it was given, makes progress or waits for more, and a complete
// file is exactly as large as its header announced.
//
// Input: a byte of flags (bit 0: the server is in use, bit 1: busy, bit 2:
// speed class 1), a byte per delivery giving its size in 64-byte steps
// (0: one byte), then the stream.
#include <cstring>
#include <vector>

#include "net/filecli/fcframe.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

struct Events : CFcFrameEvents {
    void FcSend(const void* data, unsigned bytes) override {
        FUZZ_CHECK(data && bytes >= 4 && bytes <= 8 + 4 + 8 * FC_REQUEST_MAX_ENTRIES);
    }
    void FcServerInfo(uint32_t, uint32_t, uint32_t) override {}
    void FcFileDone(uint32_t, uint32_t, uint32_t outputBytes, uint32_t compressedBytes,
                    TArray<uint8_t>* data) override {
        FUZZ_CHECK(outputBytes && outputBytes <= FC_FILE_MAX_BYTES);
        FUZZ_CHECK(data->Count() == compressedBytes);
    }
    void FcRequestReset(uint32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const uint8_t flags = input.Byte();
    std::vector<uint8_t> steps = input.Take(8);
    const std::vector<uint8_t> stream = input.Rest();

    Events events;
    CFcFrame frame(&events);
    uint32_t now = 1000;
    frame.Connected(now);
    frame.SetCurrent(flags & 1);
    frame.SetBusy(flags & 2);
    frame.SetSpeedClass((flags >> 2) & 1);

    std::vector<uint8_t> pending;
    size_t at = 0;
    for (unsigned step = 0; at < stream.size(); ++step) {
        const unsigned stepByte = steps.empty() ? 0 : steps[step % steps.size()];
        size_t piece = stepByte ? (size_t)stepByte * 64 : 1;
        if (piece > stream.size() - at)
            piece = stream.size() - at;
        pending.insert(pending.end(), stream.begin() + at, stream.begin() + at + piece);
        at += piece;
        now += 97 * (stepByte & 15);
        bool error = false;
        const unsigned used = frame.Parse(pending.data(), (unsigned)pending.size(), now, &error);
        if (error)
            return 0;
        FUZZ_CHECK(used <= pending.size());
        pending.erase(pending.begin(), pending.begin() + used);
        // Whatever is left is the start of one packet of at most 1460 bytes.
        FUZZ_CHECK(pending.size() < FC_PACKET_IN_PLACE_MAX_BYTES);
        uint32_t received, compressed;
        frame.GetTransfer(&received, &compressed);
        FUZZ_CHECK(received <= compressed);
        if (step % 7 == 3) {
            const FcRequestEntry entry{step, 0};
            frame.SendRequest(1, &entry, now);
        }
    }
    return 0;
}
