// CRC-32 of the IEEE 802.3 polynomial (reflected form 0xEDB88320), pre- and
// post-inverted: the checksum of the data archive's streams and of files
// that need to detect damage.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC of data continued from crc: start with 0 for a new checksum. The
// result of one call is the crc argument of the next, so that
// CrcCompute(CrcCompute(0, a), b) is the CRC of a followed by b. data may be
// null only when bytes is 0 (asserts "data || !bytes"). Any thread may call.
uint32_t CrcCompute(uint32_t crc, const void* data, size_t bytes);
