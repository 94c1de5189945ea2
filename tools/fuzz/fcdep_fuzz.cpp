// The file dependency table over arbitrary manifests: loading, pair parsing
// and expansion. Nothing may read outside the buffer, fail an assertion or
// loop; the load and the pair parse agree on every manifest, a loaded
// manifest lists each base once, and expanding every base yields every
// record once.
//
// Input: a byte of flags (bit 0: expand a few bases without dependencies
// too), then the manifest.
#include <cstring>
#include <set>
#include <vector>

#include "net/filecli/fcdep.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const uint8_t flags = input.Byte();
    const std::vector<uint8_t> manifest = input.Rest();
    const void* bytes = manifest.empty() ? (const void*)"" : manifest.data();

    FcFilePairArray parsed;
    const unsigned parseError = FcDepParsePairs((unsigned)manifest.size(), bytes, &parsed);
    FcDepFreeAll();
    const unsigned loadError = FcDepLoad((unsigned)manifest.size(), bytes);
    FUZZ_CHECK(loadError == parseError);
    if (loadError) {
        FUZZ_CHECK(parsed.Count() == 0);
        FUZZ_CHECK(FcDepCount() == 0);
        return 0;
    }

    std::set<uint32_t> bases;
    for (unsigned i = 0; i < parsed.Count(); ++i)
        bases.insert(parsed[i].baseId);
    FUZZ_CHECK(FcDepCount() == bases.size());

    FcFilePairArray pairs;
    FcDepList(&pairs);
    // Kept between runs, as the file client keeps it.
    static FcDepSortContext* context = nullptr;
    FcDepExpand(&pairs, &context, false);
    std::set<uint32_t> output;
    for (unsigned i = 0; i < pairs.Count(); ++i)
        FUZZ_CHECK(output.insert(pairs[i].baseId).second);
    FUZZ_CHECK(output == bases);

    if (flags & 1) {
        // A few requested bases, known or not, without dependencies: only
        // the known ones come back, once each, in request order.
        pairs.SetCount(0, 0);
        for (unsigned i = 0; i < parsed.Count() && i < 4; ++i)
            pairs.Add(FcFilePair{0, parsed[parsed.Count() - 1 - i].baseId + (i & 1)});
        std::vector<uint32_t> expected;
        std::set<uint32_t> seen;
        for (unsigned i = 0; i < pairs.Count(); ++i)
            if (bases.count(pairs[i].baseId) && seen.insert(pairs[i].baseId).second)
                expected.push_back(pairs[i].baseId);
        FcDepExpand(&pairs, &context, true);
        FUZZ_CHECK(pairs.Count() == expected.size());
        for (unsigned i = 0; i < pairs.Count(); ++i)
            FUZZ_CHECK(pairs[i].baseId == expected[i]);
    }
    FcDepFreeAll();
    return 0;
}
