/*
 * Both classes move bits through a 64-bit rack whose bit 0 is the oldest bit held. The reader
 * loads bytes until the rack covers a field, then shifts the field out at the bottom. The writer
 * adds a field above the held bits and sheds whole bytes from the bottom. A writer needs Init
 * first and Flush last, or up to 7 bits stay in the rack.
 */
#include "base/services/bitio.h"

#include "base/os/oserr.h"

namespace {

// The low bitCount bits set (bitCount <= 32).
uint32_t BitMaskCreate(unsigned bitCount) {
    // Shifting a 32-bit value by 32 is undefined, so the full width has its own case.
    return bitCount >= 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1;
}

}  // namespace

void CBitReader::Init(const void* data, unsigned bytes) {
    ASSERT(data || !bytes);
    m_overrun = 0;
    m_rackBitCount = 0;
    m_rackData = 0;
    m_start = static_cast<const uint8_t*>(data);
    m_current = m_start;
    m_end = m_start + bytes;
}

void CBitReader::InitArray(const TArray<uint8_t>& bytes) {
    Init(bytes.Ptr(), bytes.Count());
}

unsigned CBitReader::Read(unsigned bitCount) {
    ASSERT(bitCount <= 32);
    if (!m_rackBitCount && m_current == m_end) {
        if (bitCount)
            m_overrun = 1;
        return 0;
    }
    while (m_rackBitCount < bitCount) {
        if (m_current == m_end) {
            // The missing high bits are the zeros already above the rack.
            m_overrun = 1;
            // Counts the missing bits as held so the subtraction below ends at 0 and cannot wrap.
            m_rackBitCount = bitCount;
            break;
        }
        // Fewer than 32 bits are held here, so the rack peaks at 39.
        ASSERT(m_rackBitCount + 8 <= 8 * sizeof(m_rackData));
        m_rackData |= (uint64_t)*m_current++ << m_rackBitCount;
        m_rackBitCount += 8;
    }
    unsigned result = (unsigned)(m_rackData & BitMaskCreate(bitCount));
    m_rackData >>= bitCount;
    m_rackBitCount -= bitCount;
    return result;
}

void CBitWriter::Init(TArray<uint8_t>* target) {
    m_rackBitCount = 0;
    m_rackData = 0;
    m_targetArray = target;
}

void CBitWriter::Write(unsigned bitCount, unsigned value) {
    ASSERT(bitCount <= 32);
    ASSERT_TEXT(!(value & ~BitMaskCreate(bitCount)), "!(value & ~MathBitMaskCreate(bitCount))");
    ASSERT(m_targetArray);
    // Earlier calls leave at most 7 bits, so a 32-bit field brings the rack to 39.
    ASSERT(m_rackBitCount + bitCount <= 8 * sizeof(m_rackData));
    m_rackData |= (uint64_t)value << m_rackBitCount;
    m_rackBitCount += bitCount;
    while (m_rackBitCount >= 8) {
        m_targetArray->Add((uint8_t)m_rackData);
        m_rackData >>= 8;
        m_rackBitCount -= 8;
    }
}

void CBitWriter::Flush() {
    ASSERT(m_targetArray);
    ASSERT(m_rackBitCount < 8);
    if (m_rackBitCount) {
        m_targetArray->Add((uint8_t)m_rackData);
        m_rackData = 0;
        m_rackBitCount = 0;
    }
}
