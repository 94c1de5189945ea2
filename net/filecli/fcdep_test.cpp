#include "net/filecli/fcdep.h"

#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "base/rtl/random.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace {

// A manifest: words at s_fcDepWords[first], then tailBytes bytes 1, 2, ...
struct FcDepManifestCase {
    unsigned first;
    unsigned count;
    unsigned tailBytes;
    unsigned error;
};

// A request of requestCount base ids at s_fcDepIds[request] on manifest
// `manifest`, and the pairs it expands to at s_fcDepIds[expected].
struct FcDepExpansionCase {
    unsigned manifest;
    unsigned request;
    unsigned requestCount;
    unsigned noDependencies;
    unsigned expected;
    unsigned expectedCount;
};

#include "net/filecli/fcdep_vectors.inc"

std::vector<uint8_t> DepBytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            bytes.push_back((uint8_t)(w >> (8 * i)));
    return bytes;
}

std::vector<std::pair<uint32_t, uint32_t>> ToVector(const FcFilePairArray& pairs) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (unsigned i = 0; i < pairs.Count(); ++i)
        out.emplace_back(pairs[i].fileId, pairs[i].baseId);
    return out;
}

class FcDepTest : public ::testing::Test {
protected:
    void SetUp() override { FcDepFreeAll(); }
    void TearDown() override {
        FcDepSortFree(m_context);
        FcDepFreeAll();
    }

    unsigned Load(const std::vector<uint32_t>& words) {
        const std::vector<uint8_t> bytes = DepBytes(words);
        return FcDepLoad((unsigned)bytes.size(), bytes.data());
    }

    // The base ids requested, expanded; returned as base ids.
    std::vector<uint32_t> Expand(const std::vector<uint32_t>& bases, bool noDependencies) {
        FcFilePairArray pairs;
        for (uint32_t b : bases)
            pairs.Add(FcFilePair{0, b});
        FcDepExpand(&pairs, &m_context, noDependencies);
        std::vector<uint32_t> out;
        for (unsigned i = 0; i < pairs.Count(); ++i) {
            out.push_back(pairs[i].baseId);
            // The file id is the record's.
            EXPECT_EQ(pairs[i].fileId, m_fileOf[pairs[i].baseId]) << pairs[i].baseId;
        }
        return out;
    }

    // A manifest record: file id = base id + 0x1000.
    void Record(std::vector<uint32_t>* words, uint32_t base, const std::vector<uint32_t>& deps) {
        words->push_back(base + 0x1000);
        words->push_back(base);
        m_fileOf[base] = base + 0x1000;
        words->insert(words->end(), deps.begin(), deps.end());
        words->push_back(0);
    }

    FcDepSortContext* m_context = nullptr;
    std::map<uint32_t, uint32_t> m_fileOf;
};

// Every way a manifest is refused: the load result, the table left as it was,
// and the parse report "FcDep2" with the error's line.
TEST_F(FcDepTest, BadManifestsAreRefusedWhole) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        unsigned error;
    };
    const Case cases[] = {
        {"empty", {}, FCDEP_ERR_SHORT},
        {"three bytes", {0, 0, 0}, FCDEP_ERR_SHORT},
        {"record head cut", DepBytes({0, 5}), FCDEP_ERR_SHORT},
        {"stray tail bytes", [] { auto b = DepBytes({0, 5, 6, 0}); b.push_back(0); return b; }(),
         FCDEP_ERR_SHORT},
        {"word 0 not 0", DepBytes({1}), FCDEP_ERR_HEADER},
        {"file id 0", DepBytes({0, 0, 6, 0}), FCDEP_ERR_FILE_ID},
        {"base id 0", DepBytes({0, 5, 0, 0}), FCDEP_ERR_BASE_ID},
        {"list without 0", DepBytes({0, 5, 6, 7}), FCDEP_ERR_UNTERMINATED},
        {"no list at all", DepBytes({0, 5, 6}), FCDEP_ERR_UNTERMINATED},
        {"second record bad", DepBytes({0, 5, 6, 0, 7, 0, 0}), FCDEP_ERR_BASE_ID},
        {"list cut mid-word", [] { auto b = DepBytes({0, 5, 6, 7}); b.resize(b.size() - 1); return b; }(),
         FCDEP_ERR_UNTERMINATED},
        {"old file id", DepBytes({0, 0x80000005u, 6, 0}), FCDEP_ERR_OLD_VERSION_ID},
        {"old base id", DepBytes({0, 5, 0x80000006u, 0}), FCDEP_ERR_OLD_VERSION_ID},
        {"old dependency", DepBytes({0, 5, 6, 0x80000007u, 0}), FCDEP_ERR_OLD_VERSION_ID},
    };
    ASSERT_EQ(Load({0, 0x11, 0x12, 0}), FCDEP_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const void* data = c.bytes.empty() ? "" : (const void*)c.bytes.data();
        EXPECT_EQ(FcDepLoad((unsigned)c.bytes.size(), data), c.error);
        EXPECT_EQ(FcDepCount(), 1u);

        vhtest::LogCapture log;
        FcFilePairArray pairs;
        pairs.Add(FcFilePair{1, 2});
        EXPECT_EQ(FcDepParsePairs((unsigned)c.bytes.size(), data, &pairs), c.error);
        EXPECT_EQ(pairs.Count(), 0u);
        const std::wstring line = L"FcDep2(" + std::to_wstring(256 - c.error) + L")";
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, line), 1u);
    }
}

TEST_F(FcDepTest, ParsePairsKeepsFileOrderAndLeavesTheTable) {
    const std::vector<uint8_t> bytes = DepBytes({0, 0x20, 2, 3, 4, 0, 0x10, 1, 0, 0x20, 2, 0});
    FcFilePairArray pairs;
    vhtest::LogCapture log;
    ASSERT_EQ(FcDepParsePairs((unsigned)bytes.size(), bytes.data(), &pairs), FCDEP_OK);
    EXPECT_EQ(ToVector(pairs), (std::vector<std::pair<uint32_t, uint32_t>>{
                                   {0x20, 2}, {0x10, 1}, {0x20, 2}}));
    EXPECT_EQ(FcDepCount(), 0u);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(FcDepTest, WordZeroAloneLoadsNothing) {
    EXPECT_EQ(Load({0}), FCDEP_OK);
    EXPECT_EQ(FcDepCount(), 0u);
    EXPECT_TRUE(Expand({1, 2}, false).empty());
}

TEST_F(FcDepTest, ListKeepsLoadOrder) {
    std::vector<uint32_t> words{0};
    Record(&words, 9, {});
    Record(&words, 3, {9});
    Record(&words, 7, {});
    ASSERT_EQ(Load(words), FCDEP_OK);
    FcFilePairArray pairs;
    FcDepList(&pairs);
    EXPECT_EQ(ToVector(pairs), (std::vector<std::pair<uint32_t, uint32_t>>{
                                   {0x1009, 9}, {0x1003, 3}, {0x1007, 7}}));
}

// A -> B, C and C -> B: C, pushed last, is expanded first.
TEST_F(FcDepTest, ExpansionPutsDependenciesFirst) {
    const uint32_t A = 0xA, B = 0xB, C = 0xC;
    std::vector<uint32_t> words{0};
    Record(&words, A, {B, C});
    Record(&words, B, {});
    Record(&words, C, {B});
    ASSERT_EQ(Load(words), FCDEP_OK);
    EXPECT_EQ(Expand({A}, false), (std::vector<uint32_t>{B, C, A}));
    EXPECT_EQ(Expand({A}, true), (std::vector<uint32_t>{A}));
    // Input order is kept among requests; each base once; unknown bases
    // yield nothing.
    EXPECT_EQ(Expand({C, 0x77, A, C}, false), (std::vector<uint32_t>{B, C, A}));
    EXPECT_EQ(Expand({C, B}, true), (std::vector<uint32_t>{C, B}));
    EXPECT_TRUE(Expand({0x77}, false).empty());
}

TEST_F(FcDepTest, MissingDependencyIsReportedAndSkipped) {
    std::vector<uint32_t> words{0};
    Record(&words, 1, {0x55, 2});
    Record(&words, 2, {});
    ASSERT_EQ(Load(words), FCDEP_OK);
    vhtest::LogCapture log;
    EXPECT_EQ(Expand({1}, false), (std::vector<uint32_t>{2, 1}));
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"FcDep (0x55, 0x1001:0x1)"), 1u);
}

// A dependency the table lacks is looked for again at every expansion: a
// later load that brings it in makes it part of the next one, and a table
// emptied and loaded anew expands by its new records only.
TEST_F(FcDepTest, DependenciesLoadedLaterAreFoundByTheNextExpansion) {
    std::vector<uint32_t> first{0};
    Record(&first, 1, {2});
    ASSERT_EQ(Load(first), FCDEP_OK);
    EXPECT_EQ(Expand({1}, false), (std::vector<uint32_t>{1}));
    EXPECT_EQ(Expand({1}, false), (std::vector<uint32_t>{1}));
    std::vector<uint32_t> second{0};
    Record(&second, 2, {3});
    Record(&second, 3, {});
    ASSERT_EQ(Load(second), FCDEP_OK);
    EXPECT_EQ(Expand({1}, false), (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(Expand({1}, false), (std::vector<uint32_t>{3, 2, 1}));

    FcDepFreeAll();
    std::vector<uint32_t> third{0};
    Record(&third, 4, {});
    Record(&third, 2, {4});
    Record(&third, 1, {2});
    ASSERT_EQ(Load(third), FCDEP_OK);
    EXPECT_EQ(Expand({1}, false), (std::vector<uint32_t>{4, 2, 1}));
}

TEST_F(FcDepTest, DuplicateBaseKeepsTheFirstRecord) {
    vhtest::LogCapture log;
    ASSERT_EQ(Load({0, 0x100, 5, 6, 0, 0x200, 5, 0, 0x300, 6, 0}), FCDEP_OK);
    EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, L"FcDep dup (0x5, 0x200)"), 1u);
    FcFilePairArray pairs;
    FcDepList(&pairs);
    EXPECT_EQ(ToVector(pairs),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0x100, 5}, {0x300, 6}}));
    pairs.SetCount(0, 0);
    pairs.Add(FcFilePair{0, 5});
    FcDepExpand(&pairs, &m_context, false);
    EXPECT_EQ(ToVector(pairs),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0x300, 6}, {0x100, 5}}));
    // A later load that lists a base again keeps the loaded one too.
    ASSERT_EQ(Load({0, 0x999, 6, 0}), FCDEP_OK);
    FcDepList(&pairs);
    EXPECT_EQ(pairs.Count(), 2u);
    EXPECT_EQ(pairs[1].fileId, 0x300u);
}

TEST_F(FcDepTest, CyclesEndWithAReport) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> records;
        std::vector<uint32_t> request;
        std::vector<uint32_t> expected;
        const wchar_t* report;
    };
    const Case cases[] = {
        {"self", {{1, {1}}}, {1}, {1}, L"FcDep cycle (0x1, 0x1001:0x1)"},
        {"two", {{1, {2}}, {2, {1}}}, {1}, {2, 1}, L"FcDep cycle (0x1, 0x1002:0x2)"},
        {"three", {{1, {2}}, {2, {3}}, {3, {1}}}, {2}, {1, 3, 2},
         L"FcDep cycle (0x2, 0x1001:0x1)"},
        {"cycle below a diamond", {{1, {2, 3}}, {2, {4}}, {3, {4}}, {4, {3}}}, {1}, {4, 3, 2, 1},
         L"FcDep cycle (0x3, 0x1004:0x4)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FcDepFreeAll();
        std::vector<uint32_t> words{0};
        for (const auto& r : c.records)
            Record(&words, r.first, r.second);
        ASSERT_EQ(Load(words), FCDEP_OK);
        vhtest::LogCapture log;
        EXPECT_EQ(Expand(c.request, false), c.expected);
        EXPECT_EQ(log.Count(LOG_DIAGNOSTIC, c.report), 1u);
        // The marks of one expansion do not leak into the next.
        EXPECT_EQ(Expand(c.request, false), c.expected);
    }
}

// Each base depends on the two before it: expanding a base again after it
// was output would take time exponential in the depth.
TEST_F(FcDepTest, SharedDependenciesAreExpandedOnce) {
    const uint32_t depth = 200;
    std::vector<uint32_t> words{0};
    Record(&words, 1, {});
    Record(&words, 2, {1});
    for (uint32_t b = 3; b <= depth; ++b)
        Record(&words, b, {b - 1, b - 2});
    ASSERT_EQ(Load(words), FCDEP_OK);
    std::vector<uint32_t> expected;
    for (uint32_t b = 1; b <= depth; ++b)
        expected.push_back(b);
    EXPECT_EQ(Expand({depth}, false), expected);
}

// Random acyclic manifests: every requested base with a record appears once,
// every dependency of an output base is output before it, and nothing else.
TEST_F(FcDepTest, RandomManifestsExpandToTheirClosure) {
    CRandom random;
    random.Seed(1234);
    for (int round = 0; round < 40; ++round) {
        FcDepFreeAll();
        m_fileOf.clear();
        const uint32_t count = random.Range(1, 60);
        std::map<uint32_t, std::vector<uint32_t>> deps;
        std::vector<uint32_t> words{0};
        for (uint32_t b = 1; b <= count; ++b) {
            std::vector<uint32_t> list;
            const uint32_t n = b > 1 ? random.Range(0, 3) : 0;
            for (uint32_t i = 0; i < n; ++i)
                list.push_back(random.Range(1, b - 1));
            deps[b] = list;
            Record(&words, b, list);
        }
        ASSERT_EQ(Load(words), FCDEP_OK);
        std::vector<uint32_t> request;
        for (int i = 0; i < 3; ++i)
            request.push_back(random.Range(1, count + 5));
        const std::vector<uint32_t> out = Expand(request, false);

        std::set<uint32_t> closure;
        std::vector<uint32_t> todo;
        for (uint32_t r : request)
            if (deps.count(r))
                todo.push_back(r);
        while (!todo.empty()) {
            const uint32_t b = todo.back();
            todo.pop_back();
            if (closure.insert(b).second)
                todo.insert(todo.end(), deps[b].begin(), deps[b].end());
        }
        std::set<uint32_t> seen;
        for (uint32_t b : out) {
            EXPECT_TRUE(closure.count(b)) << b;
            EXPECT_TRUE(seen.insert(b).second) << b;
            for (uint32_t d : deps[b])
                EXPECT_TRUE(seen.count(d)) << d << " before " << b;
        }
        EXPECT_EQ(seen, closure);
    }
}

// Manifests and expansions worked out by an independent reading
// (tools/refs/gen_fcdep_vectors.py), cycles, duplicates and unknown bases among
// them.
TEST_F(FcDepTest, KnownAnswers) {
    std::vector<uint8_t> bytes;
    for (unsigned m = 0; m < std::size(s_fcDepManifests); ++m) {
        SCOPED_TRACE(m);
        const FcDepManifestCase& c = s_fcDepManifests[m];
        std::vector<uint32_t> words(s_fcDepWords + c.first, s_fcDepWords + c.first + c.count);
        bytes = DepBytes(words);
        for (unsigned i = 0; i < c.tailBytes; ++i)
            bytes.push_back((uint8_t)(i + 1));
        FcDepFreeAll();
        const void* data = bytes.empty() ? (const void*)"" : (const void*)bytes.data();
        ASSERT_EQ(FcDepLoad((unsigned)bytes.size(), data), c.error);
        FcFilePairArray parsed;
        EXPECT_EQ(FcDepParsePairs((unsigned)bytes.size(), data, &parsed), c.error);
        for (const FcDepExpansionCase& e : s_fcDepExpansions) {
            if (e.manifest != m)
                continue;
            FcFilePairArray pairs;
            for (unsigned i = 0; i < e.requestCount; ++i)
                pairs.Add(FcFilePair{0, s_fcDepIds[e.request + i]});
            FcDepExpand(&pairs, &m_context, e.noDependencies != 0);
            std::vector<std::pair<uint32_t, uint32_t>> expected;
            for (unsigned i = 0; i < e.expectedCount; ++i)
                expected.emplace_back(s_fcDepIds[e.expected + 2 * i],
                                      s_fcDepIds[e.expected + 2 * i + 1]);
            EXPECT_EQ(ToVector(pairs), expected) << "request at " << e.request;
        }
    }
}

}  // namespace
