// RC4, the stream cipher behind HCryptKey handles (base/crypt/cptapi.h).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/handle.h"

// One RC4 key: the published key schedule and output generator, no bytes
// discarded. Its position in the keystream persists across Process calls.
class CCryptRc4 : public CHandleObject {
public:
    // Runs the key schedule over `bytes` (at least 1, "bytes") key bytes
    // ("data": not null).
    CCryptRc4(unsigned bytes, const uint8_t* data);

    // Sets out to `bytes` elements, each data[k] XOR the next keystream byte.
    // The first argument is ignored.
    virtual void Process(unsigned ignored, TArray<uint8_t>* out, unsigned bytes,
                         const uint8_t* data);

    // Answers 1: the key is ready to process.
    virtual int IsReady() const;

private:
    // The permutation is kept in 32-bit cells: index arithmetic and loads
    // stay in whole registers.
    uint32_t m_i;
    uint32_t m_j;
    uint32_t m_s[256];
};
