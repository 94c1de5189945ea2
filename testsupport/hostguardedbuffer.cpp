// The guarded test buffer of the native build: the buffer ends right before a
// page mapped without access.
#include <sys/mman.h>
#include <unistd.h>

#include "base/os/oserr.h"
#include "testsupport/guardedbuffer.h"

namespace vhtest {

GuardedBuffer::GuardedBuffer(size_t bytes) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    const size_t dataPages = (bytes + page - 1) / page;
    m_span = (dataPages + 1) * page;
    void* base = mmap(nullptr, m_span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT(base != MAP_FAILED);
    m_base = static_cast<uint8_t*>(base);
    const int result = mprotect(m_base + dataPages * page, page, PROT_NONE);
    ASSERT(result == 0);
    m_data = m_base + dataPages * page - bytes;
}

GuardedBuffer::~GuardedBuffer() {
    munmap(m_base, m_span);
}

}  // namespace vhtest
