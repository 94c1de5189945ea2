// The download manifests, the client's build number, the feats and the
// credits. Constant tables; any thread.
#pragma once

#include <cstdint>

constexpr uint32_t CONST_MANIFESTS = 3;
constexpr uint32_t CONST_FEATS = 13;
constexpr uint32_t CONST_CREDITS = 209;

struct FeatData {
    uint32_t featId;  // the row's index
    uint32_t value;
    uint32_t nameText;
    uint32_t points;
};

struct CreditData {
    uint32_t key;       // the section: 2, 3 or 4
    uint32_t texts[4];  // 100298: empty
};

// The archive file ids of manifest 0..2 and their count; any other value
// asserts "No valid case for switch variable 'manifest'".
const uint32_t* ConstManifestGet(uint32_t manifest, uint32_t* count);

// The program file's id (ProgramGetFileId): the content download compares it
// with the one the file server announces.
uint32_t ConstBuildGetNumber();

const FeatData* ConstFeatGet(uint32_t index);  // asserts "index < arrsize(s_featData)"

// The credit rows of a section key, one per call: *cursor 0 starts with the
// key's first row (found by bisection); each call returns the next row and
// advances *cursor; null when the key's rows are exhausted or none exist.
const CreditData* ConstCreditsFindNext(uint32_t key, uint32_t* cursor);
