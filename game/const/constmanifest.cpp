// Download manifests, the build number, feats and credits over the
// generated rows (constmanifestdata.cpp).
#include "game/const/constmanifest.h"

#include <cstddef>

#include "base/os/oserr.h"
#include "base/rtl/path.h"
#include "game/const/constdata.h"

namespace {

template <typename T, std::size_t N>
constexpr uint32_t ArrSize(const T (&)[N]) {
    return (uint32_t)N;
}

}  // namespace

// The array is the static table itself, so it is not the caller's to free.
const uint32_t* ConstManifestGet(uint32_t manifest, uint32_t* count) {
    ASSERT(count);
    switch (manifest) {
    case 0:
        *count = ArrSize(s_manifest0);
        return s_manifest0;
    case 1:
        *count = ArrSize(s_manifest1);
        return s_manifest1;
    case 2:
        *count = ArrSize(s_manifest2);
        return s_manifest2;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'manifest'");
        *count = 0;
        return nullptr;
    }
}

uint32_t ConstBuildGetNumber() {
    return ProgramGetFileId();
}

const FeatData* ConstFeatGet(uint32_t index) {
    ASSERT_TEXT(index < ArrSize(s_featData), "index < arrsize(s_featData)");
    return &s_featData[index];
}

const CreditData* ConstCreditsFindNext(uint32_t key, uint32_t* cursor) {
    ASSERT(cursor);
    // The cursor is the index of the next row to look at. After row 0 it is 1, so 0 can only mean
    // a fresh search.
    uint32_t at = *cursor;
    if (!at) {
        // The first row of the key.
        uint32_t lo = 0;
        uint32_t hi = CONST_CREDITS;
        // Finds the lowest index whose key is not below the wanted one, which needs s_credits
        // sorted by key.
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (s_credits[mid].key < key)
                lo = mid + 1;
            else
                hi = mid;
        }
        at = lo;
    }
    // Covers a key without rows, the end of its run and a cursor past the table. Parking the
    // cursor at the end keeps a further call from starting over.
    if (at >= CONST_CREDITS || s_credits[at].key != key) {
        *cursor = CONST_CREDITS;
        return nullptr;
    }
    *cursor = at + 1;
    return &s_credits[at];
}
