// Bit streams over hostile buffers. The reader reads fields of the widths the
// input chooses over the rest of the input and must never step past the
// buffer: a read past the end gives zero bits and raises the overrun flag.
// The writer writes the same fields and a reader must get them back.
//
// Input: a count byte n, n width bytes (each taken mod 33), then the buffer.
#include <vector>

#include "base/rtl/array.h"
#include "base/services/bitio.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    std::vector<unsigned> widths;
    for (unsigned n = in.Byte(); n; --n)
        widths.push_back(in.Byte() % 33u);
    const std::vector<uint8_t> buffer = in.Rest();

    // Read the buffer, over and over, until the reader runs past its end.
    CBitReader reader;
    reader.Init(buffer.empty() ? nullptr : buffer.data(), (unsigned)buffer.size());
    uint64_t bitsRead = 0;
    std::vector<unsigned> values;
    for (unsigned round = 0; round < 64 && !widths.empty(); ++round) {
        for (unsigned width : widths) {
            const unsigned value = reader.Read(width);
            FUZZ_CHECK(width == 32 || value < (1u << width));
            bitsRead += width;
            if (!reader.m_overrun)
                values.push_back(value);
            FUZZ_CHECK(reader.BytesRead() <= buffer.size());
            FUZZ_CHECK(!reader.m_overrun == (bitsRead <= 8 * buffer.size()));
        }
        if (reader.m_overrun)
            break;
    }
    if (!reader.m_overrun && bitsRead == 8 * buffer.size())
        FUZZ_CHECK(reader.IsDone());

    // The fields read before the overrun, written again, read back the same.
    TArray<uint8_t> written;
    CBitWriter writer;
    writer.Init(&written);
    size_t index = 0;
    for (size_t i = 0; i < values.size(); ++i, index = (index + 1) % widths.size())
        writer.Write(widths[index], values[i]);
    writer.Flush();
    CBitReader check;
    check.InitArray(written);
    index = 0;
    for (size_t i = 0; i < values.size(); ++i, index = (index + 1) % widths.size())
        FUZZ_CHECK(check.Read(widths[index]) == values[i]);
    FUZZ_CHECK(!check.m_overrun);
    return 0;
}
