// A buffer whose last byte sits right before an inaccessible page, so that a
// parser reading (or a decoder writing) one byte past it faults at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vhtest {

class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t bytes);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    uint8_t* Data() { return m_data; }

private:
    uint8_t* m_base;
    size_t m_span;
    uint8_t* m_data;
};

}  // namespace vhtest
