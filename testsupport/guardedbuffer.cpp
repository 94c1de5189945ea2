/*
 * Rounds the size up to whole pages, adds one page without access and places the data flush
 * against it.
 */
#include "testsupport/guardedbuffer.h"

#include <windows.h>

namespace vhtest {

GuardedBuffer::GuardedBuffer(size_t bytes) {
    const size_t page = 4096;
    // For 100 bytes the span is 8192 and the data starts at offset 3996, so it is generally not
    // aligned.
    m_span = (bytes + page - 1) / page * page + page;
    m_base = (uint8_t*)VirtualAlloc(nullptr, m_span, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD previous;
    VirtualProtect(m_base + m_span - page, page, PAGE_NOACCESS, &previous);
    m_data = m_base + m_span - page - bytes;
}

GuardedBuffer::~GuardedBuffer() {
    VirtualFree(m_base, 0, MEM_RELEASE);
}

}  // namespace vhtest
