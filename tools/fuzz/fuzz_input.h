// Reads a fuzz input as a few small fields followed by the rest: the fields
// steer the target, the rest is the data under test. A field past the end
// reads as 0, so every input is usable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

class CFuzzInput {
public:
    CFuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t U16() {
        const uint16_t lo = Byte();
        return (uint16_t)(lo | (Byte() << 8));
    }

    // The next count bytes (fewer at the end), as a block of exactly that
    // size on the heap, so that the address sanitizer sees a read past it.
    std::vector<uint8_t> Take(size_t count) {
        if (count > m_size - m_pos)
            count = m_size - m_pos;
        std::vector<uint8_t> bytes(m_data + m_pos, m_data + m_pos + count);
        m_pos += count;
        return bytes;
    }
    std::vector<uint8_t> Rest() { return Take(m_size - m_pos); }

    size_t Left() const { return m_size - m_pos; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Stops the target at once with a message: a property of the module failed.
#define FUZZ_CHECK(expr) \
    ((expr) ? (void)0 : FuzzCheckFailed(#expr, __FILE__, __LINE__))

[[noreturn]] inline void FuzzCheckFailed(const char* expression, const char* path, int line) {
    // stderr: unbuffered, so the line is out before the trap.
    fprintf(stderr, "fuzz check failed: %s at %s(%d)\n", expression, path, line);
    __builtin_trap();
}
