#include "base/crypt/cptrc4.h"

#include <cstring>

#include "base/os/oserr.h"

CCryptRc4::CCryptRc4(unsigned bytes, const uint8_t* data) {
    ASSERT(bytes);
    ASSERT(data);
    m_i = 0;
    m_j = 0;
    for (unsigned k = 0; k < 256; ++k)
        m_s[k] = k;
    uint32_t j = 0;
    for (unsigned k = 0; k < 256; ++k) {
        const unsigned index1 = k % bytes;
        ASSERT(index1 < bytes);
        j = (j + m_s[k] + data[index1]) & 0xFF;
        const uint32_t t = m_s[k];
        m_s[k] = m_s[j];
        m_s[j] = t;
    }
}

namespace {

// One keystream byte. i is the index of this byte's s[i], and si its value,
// read before the previous byte's swap: that swap wrote s[i] only when its j
// was this i, and then with its own s[i], so the caller passes that in its
// place. Reading ahead keeps j's chain from waiting on the swap's stores.
inline uint32_t Rc4Step(uint32_t* s, uint32_t* i, uint32_t* j, uint32_t* si) {
    const uint32_t current = *si;
    *j = (*j + current) & 0xFF;
    const uint32_t sj = s[*j];
    const uint32_t next = (*i + 1) & 0xFF;
    const uint32_t ahead = s[next];
    s[*j] = current;
    s[*i] = sj;
    *si = next == *j ? current : ahead;
    *i = next;
    return s[(current + sj) & 0xFF];
}

}  // namespace

void CCryptRc4::Process(unsigned, TArray<uint8_t>* out, unsigned bytes, const uint8_t* data) {
    ASSERT(out);
    ASSERT(data || !bytes);
    out->SetCount(bytes, bytes);
    uint8_t* dst = out->Ptr();
    // Locals let the compiler keep the indices in registers. m_i is the
    // index of the last byte's s[i]; i runs one ahead of it here.
    uint32_t* s = m_s;
    uint32_t i = (m_i + 1) & 0xFF;
    uint32_t j = m_j;
    uint32_t si = s[i];
    unsigned k = 0;
    // Eight keystream bytes gathered into one word, XORed with eight data
    // bytes at once (the targets are little-endian).
    for (; k + 8 <= bytes; k += 8) {
        uint64_t stream = 0;
        for (unsigned b = 0; b < 8; ++b)
            stream |= (uint64_t)Rc4Step(s, &i, &j, &si) << (8 * b);
        uint64_t word;
        memcpy(&word, data + k, 8);
        word ^= stream;
        memcpy(dst + k, &word, 8);
    }
    for (; k < bytes; ++k)
        dst[k] = (uint8_t)(data[k] ^ Rc4Step(s, &i, &j, &si));
    m_i = (i - 1) & 0xFF;
    m_j = j;
}

int CCryptRc4::IsReady() const {
    return 1;
}
