#include "base/crypt/cptrc4.h"

#include "base/os/oserr.h"

CCryptRc4::CCryptRc4(unsigned bytes, const uint8_t* data) {
    ASSERT(bytes);
    ASSERT(data);
    m_i = 0;
    m_j = 0;
    for (unsigned k = 0; k < 256; ++k)
        m_s[k] = (uint8_t)k;
    uint8_t j = 0;
    for (unsigned k = 0; k < 256; ++k) {
        const unsigned index1 = k % bytes;
        ASSERT(index1 < bytes);
        j = (uint8_t)(j + m_s[k] + data[index1]);
        const uint8_t t = m_s[k];
        m_s[k] = m_s[j];
        m_s[j] = t;
    }
}

void CCryptRc4::Process(unsigned, TArray<uint8_t>* out, unsigned bytes, const uint8_t* data) {
    ASSERT(out);
    ASSERT(data || !bytes);
    out->SetCount(bytes, bytes);
    uint8_t* dst = out->Ptr();
    // Locals let the compiler keep the indices in registers.
    uint8_t i = m_i;
    uint8_t j = m_j;
    uint8_t* s = m_s;
    for (unsigned k = 0; k < bytes; ++k) {
        i = (uint8_t)(i + 1);
        const uint8_t si = s[i];
        j = (uint8_t)(j + si);
        const uint8_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        dst[k] = data[k] ^ s[(uint8_t)(si + sj)];
    }
    m_i = i;
    m_j = j;
}

int CCryptRc4::IsReady() const {
    return 1;
}
