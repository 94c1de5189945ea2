// Bit streams, least significant bit first: the first field written occupies
// the lowest bits of the first byte, and each later field goes above it.
//
// CBitReader reads fields of 0 to 32 bits from a byte buffer that may come
// from outside: it never reads past the buffer's end. A read that needs bytes
// past the end gets zero bits for the missing part and sets the overrun flag,
// which the caller tests once it has read what it expects.
//
// CBitWriter appends fields to a growable byte array; Flush writes the last
// partial byte with zero bits above the data. Misuse of the writer is a fatal
// assertion. Readers and writers belong to one thread at a time.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

class CBitReader {
public:
    // Starts reading the `bytes` bytes at data (data may be null only when
    // bytes is 0). The buffer must outlive the reads.
    void Init(const void* data, unsigned bytes);
    // Starts reading the bytes of an array; the array must not change or
    // move while it is read.
    void InitArray(const TArray<uint8_t>& bytes);

    // The next bitCount bits (bitCount <= 32) as the low bits of the result;
    // 0 bits give 0. Bits past the end read as zero and set the overrun flag.
    unsigned Read(unsigned bitCount);

    // Bytes loaded so far (whole bytes, including bits not yet read).
    unsigned BytesRead() const { return (unsigned)(m_current - m_start); }

    // True when no bits are held and every byte has been loaded, i.e. the
    // reads used exactly the buffer (rounded up to whole bytes).
    bool IsDone() const { return !m_rackBitCount && m_current == m_end; }

    // Nonzero once a read needed bytes past the end.
    uint32_t m_overrun = 0;

private:
    unsigned m_rackBitCount = 0;  // bits held in the rack
    uint64_t m_rackData = 0;      // the next bit to read is bit 0
    const uint8_t* m_current = nullptr;  // next byte to load
    const uint8_t* m_start = nullptr;
    const uint8_t* m_end = nullptr;  // one past the last byte
};

class CBitWriter {
public:
    // Clears the rack and appends whole bytes to *target from now on. The
    // array must outlive the writes.
    void Init(TArray<uint8_t>* target);

    // Appends the low bitCount bits of value (bitCount <= 32); value must have
    // no bits above them.
    void Write(unsigned bitCount, unsigned value);

    // Appends the bits still in the rack as one byte, zero above the data;
    // nothing when the rack is empty.
    void Flush();

private:
    unsigned m_rackBitCount = 0;  // below 8 between calls
    uint64_t m_rackData = 0;      // the next bit is written above the bits held
    TArray<uint8_t>* m_targetArray = nullptr;
};
