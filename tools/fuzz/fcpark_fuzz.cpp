// The parked-download layout over arbitrary streams: nothing may read
// outside the stream or fail an assertion; a stream that is accepted names
// data inside it, before its trailer, and writing that data back out gives a
// stream that reads the same.
#include <cstring>
#include <vector>

#include "net/filecli/fcpark.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const std::vector<uint8_t> stream = input.Rest();
    FcParked parked;
    if (!FcParkParse(stream.data(), (uint32_t)stream.size(), &parked))
        return 0;
    FUZZ_CHECK(parked.data == stream.data());
    FUZZ_CHECK(parked.dataBytes && parked.dataBytes + FC_PARK_TRAILER_BYTES <= stream.size());
    FUZZ_CHECK(parked.dataBytes ==
               (parked.compressedBytes ? parked.compressedBytes : parked.outputBytes));

    TArray<uint8_t> rebuilt;
    FcParkBuild(&rebuilt, parked.data, parked.dataBytes, parked.checksum, parked.outputBytes,
                parked.compressedBytes);
    FUZZ_CHECK(rebuilt.Count() == ((parked.dataBytes + 3) & ~3u) + FC_PARK_TRAILER_BYTES);
    FcParked again;
    FUZZ_CHECK(FcParkParse(rebuilt.Ptr(), rebuilt.Count(), &again));
    FUZZ_CHECK(again.checksum == parked.checksum && again.outputBytes == parked.outputBytes &&
               again.compressedBytes == parked.compressedBytes &&
               again.dataBytes == parked.dataBytes);
    FUZZ_CHECK(std::memcmp(again.data, parked.data, parked.dataBytes) == 0);
    return 0;
}
