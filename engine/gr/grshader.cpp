// Material shaders: the layers and passes kinds, their intern tables, the
// derived flags and the pass state the back end asks for.

#include "engine/gr/grshader.h"

#include <atomic>
#include <emmintrin.h>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "base/rtl/mem.h"
#include "engine/gr/grfileread.h"
#include "engine/gr/grmatprog.h"

namespace {

constexpr uint32_t SHADER_INITIAL_SLOTS = 8;
// Op 16 marks a stage that leaves alpha alone: IGrShaderCompleteArgs sets up no alpha arguments
// for it, and the passes kind ignores it when looking for the stage that decides a pass's alpha.
// The same value also stands in for a colour op with no argument.
constexpr uint32_t ALPHA_KEEP = 16;

// No bytes leave the hash as it was, so an empty vector adds nothing and the borders between
// vectors are not hashed. Two different requests may therefore collide, and each Equals compares
// the vectors one by one.
uint32_t HashWords(uint32_t h, const void* data, size_t bytes) {
    return bytes ? HashBytes(h, data, (uint32_t)bytes) : h;
}

// Hashes the raw bytes of the elements, so a vector of pointers is hashed by address and T must
// hold no bytes left unset.
template <class T>
uint32_t HashVector(uint32_t h, const std::vector<T>& v) {
    return HashWords(h, v.data(), v.size() * sizeof(T));
}

// One intern table per kind; shaders leave it when they die. The tables (as
// every table and list of this file) are made once and never destroyed: a
// material may be held until the process ends (a dialog's icons) or be
// released by another object's destructor at exit, and its shader must then
// find its table whole. Destroying a table at exit would walk shaders that
// still live and leave it dead for the releases that come after.
THash<CIGrShader, CIGrShader>& Table(int kind) {
    ASSERT(kind >= 0 && kind < 4);
    static THash<CIGrShader, CIGrShader>* const s_tables = [] {
        auto* tables = new THash<CIGrShader, CIGrShader>[4];
        // Each table links its shaders through their own m_hashLink, so it needs the offset of
        // that member before the first lookup or Add.
        for (int k = 0; k < 4; ++k)
            tables[k].Init(HASH_LINK_OFFSET(CIGrShader, m_hashLink), SHADER_INITIAL_SLOTS);
        return tables;
    }();
    return s_tables[kind];
}

// The values index Table's array, whose size and assert must grow with them. A table holds shaders
// of its own kind only, which is what lets Intern cast a node down without a check.
enum { KIND_LAYERS = 0, KIND_PASSES = 1, KIND_BINARY = 2, KIND_PROGRAM = 3 };

// The interned shaders by DDI id, for the back end's queries, which come
// once per pass of every draw: read without the id manager's lock. A slot is
// set when its shader is interned and cleared when it dies, before its id
// goes back to the manager; both on the interactive thread. Pages are made
// on first use and never freed, so a reader on another thread never meets
// freed memory; ids past the last page are looked up through the manager.
class CShaderDirectory {
public:
    // Returns null both for an empty slot and for an id past the last page; the caller must then
    // ask the id manager. With 10 page bits, id 5000 is page 4 (4096 to 5119), slot 904.
    CIGrShader* Find(uint32_t id) const {
        const uint32_t page = id >> PAGE_BITS;
        if (page >= PAGES)
            return nullptr;
        // Acquire pairs with the release store in Set: a reader that sees the page also sees its
        // slots already nulled, and one that sees a shader sees the fields written before it was
        // set.
        const std::atomic<CIGrShader*>* slots = m_pages[page].load(std::memory_order_acquire);
        return slots ? slots[id & PAGE_MASK].load(std::memory_order_acquire) : nullptr;
    }

    void Set(uint32_t id, CIGrShader* shader) {
        const uint32_t page = id >> PAGE_BITS;
        if (page >= PAGES)
            return;
        // Relaxed is enough here because the thread that sets slots is also the one that makes the
        // pages.
        std::atomic<CIGrShader*>* slots = m_pages[page].load(std::memory_order_relaxed);
        if (!slots) {
            // Clearing an id whose page was never made needs no page.
            if (!shader)
                return;
            slots = new std::atomic<CIGrShader*>[PAGE_SIZE];
            // The slots are nulled before the page is published below; in the other order a reader
            // could pick up a slot without a value.
            for (uint32_t i = 0; i < PAGE_SIZE; ++i)
                slots[i].store(nullptr, std::memory_order_relaxed);
            m_pages[page].store(slots, std::memory_order_release);
        }
        slots[id & PAGE_MASK].store(shader, std::memory_order_release);
    }

private:
    static constexpr uint32_t PAGE_BITS = 10;
    static constexpr uint32_t PAGE_SIZE = 1u << PAGE_BITS;
    static constexpr uint32_t PAGE_MASK = PAGE_SIZE - 1;
    // 1024 pages of 1024 slots cover ids 0 to 1048575. The page array is part of the object, so
    // Find needs no lock to reach it.
    static constexpr uint32_t PAGES = 1024;
    std::atomic<std::atomic<CIGrShader*>*> m_pages[PAGES] = {};
};

// Constant-initialised (no pages), so whole before any constructor runs.
constinit CShaderDirectory s_directory;

// The XOR leaves the bits in which the two differ and the mask drops those outside a request. A
// registered shader with derived bits added thus still equals the bare request it came from.
bool SameRequest(uint32_t a, uint32_t b) {
    return ((a ^ b) & GR_SHADER_REQUEST_MASK) == 0;
}

// Bits of the derived flags that any kind computes from its stage records.
uint32_t RecordFlags(const GrStage* records, size_t count) {
    uint32_t flags = 0;
    for (size_t i = 0; i < count; ++i) {
        const GrStage& r = records[i];
        // A record whose alphaOp is GR_TEXOPS closes a pass: its colorOp is the blend and its
        // other fields describe no stage.
        if (r.alphaOp == GR_TEXOPS)
            continue;
        // 0x30C is 0x4, 0x8, 0x100 and 0x200, the bits IGrShaderCompleteArgs sets for constant
        // arguments; 0xC30 below is 0x10, 0x20, 0x400 and 0x800, those it sets for diffuse ones.
        // The two masks must follow that function.
        if (r.args & 0x30C)
            flags |= GR_SHADER_ARG_CONSTANT;
        if (r.args & 0xC30)
            flags |= GR_SHADER_ARG_DIFFUSE;
        if (r.texArray == -2 || r.texArray == -3)
            flags |= GR_SHADER_GENERATED_COORDS;
        if (r.flags & GR_TEXFLAG_OP23)
            flags |= GR_SHADER_OP23;
        if (r.flags & GR_TEXFLAG_NEW_PASS)
            flags |= GR_SHADER_NEW_PASS;
    }
    return flags;
}

// The budgets of passes 0..pass against those a pass record was built for.
inline bool SameBudgets(const uint32_t* kept, const uint32_t* budgets, uint32_t pass) {
    // The budgets of the earlier passes count as well, since the build is given all of them. An
    // entry for pass 2 therefore fits only when entries 0, 1 and 2 are all equal.
    for (uint32_t p = 0; p <= pass; ++p) {
        if (kept[p] != budgets[p])
            return false;
    }
    return true;
}

// Copies a pass's records (at least its closing one) in 16-byte pieces, the
// last piece ending at the last byte: a few moves where the C library's copy
// would be a call through the import table.
inline void CopyStages(GrStage* to, const GrStage* from, uint32_t count) {
    static_assert(sizeof(GrStage) >= 16, "a record is at least one piece");
    ASSERT(count);
    const size_t bytes = count * sizeof(GrStage);
    auto* dst = reinterpret_cast<char*>(to);
    const auto* src = reinterpret_cast<const char*>(from);
    // With 72 bytes the loop moves bytes 0 to 63 in four pieces, and the piece after it moves
    // bytes 56 to 71. Bytes 56 to 63 are written twice with the same values, so the two buffers
    // must not overlap.
    for (size_t at = 0; at + 16 <= bytes; at += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at)));
    // Starts 16 bytes before the end, which lies inside the buffer only because count is at least
    // 1 and a record is at least 16 bytes long.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + bytes - 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + bytes - 16)));
}

// --- Layers ------------------------------------------------------------------

class CIGrShaderLayers : public CIGrShader {
public:
    // The cache owns its entries. Relaxed loads suffice since nobody may be asking a dying shader
    // for its passes.
    ~CIGrShaderLayers() override {
        for (std::atomic<PassCacheEntry*>& slot : m_passCache)
            delete slot.load(std::memory_order_relaxed);
    }

    // On entry stageCounts holds the room for each pass; on success stageCounts[pass] becomes the
    // number of records written, closing one included. A pass kept with the same budgets is copied
    // out, otherwise it is built by BuildPassState and may be kept.
    bool GetPassState(uint32_t pass, uint32_t* stageCounts, GrStage* records,
                      uint32_t* lastPass) override {
        if (pass < CACHED_PASSES) {
            // Acquire pairs with the exchange below, so a thread that sees the entry sees all its
            // fields filled in.
            const PassCacheEntry* entry = m_passCache[pass].load(std::memory_order_acquire);
            if (entry && SameBudgets(entry->budgets, stageCounts, pass)) {
                CopyStages(records, entry->records, entry->count);
                stageCounts[pass] = entry->count;
                *lastPass = entry->lastPass;
                return true;
            }
        }
        uint32_t budgets[CACHED_PASSES];
        // The budgets must be saved before the build, which overwrites stageCounts[pass] with the
        // count. An entry keyed by the count would not match the next call made with the original
        // budget.
        if (pass < CACHED_PASSES)
            MemCopy(budgets, stageCounts, (pass + 1) * sizeof(uint32_t));
        if (!BuildPassState(pass, stageCounts, records, lastPass))
            return false;
        const uint32_t count = stageCounts[pass];
        // Kept only when the walk reached the pass and closed it.
        if (pass < CACHED_PASSES && count <= CACHED_STAGES &&
            records[count - 1].alphaOp == GR_TEXOPS) {
            auto* entry = new PassCacheEntry;
            MemCopy(entry->budgets, budgets, (pass + 1) * sizeof(uint32_t));
            entry->count = count;
            entry->lastPass = *lastPass;
            MemCopy(entry->records, records, count * sizeof(GrStage));
            // The exchange succeeds only on an empty slot. If another thread filled it first, or
            // it holds an entry for other budgets, the new entry is dropped; the caller's records
            // are already complete, so nothing is lost.
            PassCacheEntry* expected = nullptr;
            if (!m_passCache[pass].compare_exchange_strong(expected, entry,
                                                           std::memory_order_release))
                delete entry;
        }
        return true;
    }

    // Lets GrStageBuildPass pick the layers that fit the pass, derives the arguments from their
    // flags, then fills in the texture set and transform of each layer. It changes nothing in the
    // shader, so several threads may build at once.
    bool BuildPassState(uint32_t pass, uint32_t* stageCounts, GrStage* records,
                        uint32_t* lastPass) const {
        const uint32_t n = (uint32_t)m_op.size();
        if (!GrStageBuildPass(n, m_op.data(), m_layerFlags.data(), pass, stageCounts, records,
                              lastPass))
            return false;
        const uint32_t count = stageCounts[pass];
        // A pass with room for no stage would never end the walk.
        if (count < 2)
            return false;
        IGrShaderCompleteArgs(count, records);
        for (uint32_t i = 0; i < count; ++i) {
            GrStage& r = records[i];
            // A record without a layer, such as an untextured stage, has no index into the two
            // arrays, so it must be caught before the lookups below.
            if (r.texLayer < 0) {
                r.texArray = GR_STAGE_NONE;
                r.texTransform = -1;
                continue;
            }
            ASSERT_TEXT((uint32_t)r.texLayer < m_texArray.size(),
                        "curr->texLayer < m_data->normal.texArray.Count()");
            ASSERT_TEXT((uint32_t)r.texLayer < m_texTransform.size(),
                        "curr->texLayer < m_data->normal.texTransform.Count()");
            r.texArray = m_texArray[r.texLayer];
            r.texTransform = m_texTransform[r.texLayer];
        }
        return true;
    }

    // IGrShaderLayersCreate computes this hash by hand from its request on the stack, so the order
    // and widths here must match it. If they drift apart the early lookup finds nothing and each
    // request builds a shader only for Intern to drop it.
    uint32_t Hash() const {
        uint32_t h = HashWords(HASH_BYTES_START, &m_flags, 4);
        h = HashVector(h, m_op);
        h = HashVector(h, m_layerFlags);
        h = HashVector(h, m_texArray);
        return HashVector(h, m_texTransform);
    }
    // Flags compare under the request mask: the derived bits are added when
    // the shader is registered.
    bool Equals(const CIGrShaderLayers& o) const {
        return SameRequest(m_flags, o.m_flags) && m_op == o.m_op && m_layerFlags == o.m_layerFlags &&
               m_texArray == o.m_texArray && m_texTransform == o.m_texTransform;
    }

    // Derived flags and ranges, once the shader is the interned one.
    void Register() {
        const size_t n = m_op.size();
        int32_t maxArray = -1;
        int32_t maxTransform = -1;
        bool anyKeepAlphaMissing = false;
        bool allSameOp = true;
        uint32_t derived = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint32_t f = m_layerFlags[i];
            if (m_texArray[i] > maxArray)
                maxArray = m_texArray[i];
            if ((f & GR_TEXFLAG_TRANSFORM) && m_texTransform[i] > maxTransform)
                maxTransform = m_texTransform[i];
            if (!(f & GR_TEXFLAG_KEEP_ALPHA))
                anyKeepAlphaMissing = true;
            if (m_op[i] != m_op[0])
                allSameOp = false;
            // A layer with the DXTL flag does not count as using the constant argument here; it
            // raises its own flag below.
            if ((f & (GR_TEXFLAG_ARG_COLOR_CONSTANT | GR_TEXFLAG_ARG_ALPHA_CONSTANT)) &&
                !(f & GR_TEXFLAG_DXTL))
                derived |= GR_SHADER_ARG_CONSTANT;
            if (f & GR_TEXFLAG_DXTL)
                derived |= GR_SHADER_DXTL;
            if (f & (GR_TEXFLAG_ARG_COLOR_DIFFUSE | GR_TEXFLAG_ARG_ALPHA_DIFFUSE))
                derived |= GR_SHADER_ARG_DIFFUSE;
            if (m_texArray[i] == -2 || m_texArray[i] == -3)
                derived |= GR_SHADER_GENERATED_COORDS;
            if (f & GR_TEXFLAG_NEW_PASS)
                derived |= GR_SHADER_NEW_PASS;
        }
        // Ranges are one past the highest index in use: sets 0, 2 and -1 give 3. With negative
        // sets only, the maximum stays at -1 and the range is 0.
        m_texArrayRange = (uint32_t)(maxArray + 1);
        m_texTransformRange = (uint32_t)(maxTransform + 1);
        const uint32_t first = m_op[0];
        // The layers are translucent when the first op is above 2, the last is neither 1 nor 2,
        // and some layer lacks the keep-alpha flag. Ops 3, 3 without that flag are translucent; 0,
        // 4 are not, because of the first, and 4, 1 are not, because of the last.
        const uint32_t last = m_op[n - 1];
        const bool translucent =
            first > 2 && last != 1 && last != 2 && anyKeepAlphaMissing;
        if (translucent) {
            derived |= GR_SHADER_TRANSLUCENT;
            // Blending is unmixed only if every layer has the same op and that op is 3 or 13: 3, 3
            // stays plain, while 3, 13 and 4, 4 are both mixed.
            if (!allSameOp || (first != 3 && first != 13))
                derived |= GR_SHADER_MIXED_BLEND;
        }
        if (first != 0)
            derived |= GR_SHADER_NO_OPAQUE_PASS;
        m_flags |= derived;
    }

    std::vector<uint32_t> m_op;
    std::vector<uint32_t> m_layerFlags;
    std::vector<int32_t> m_texArray;
    std::vector<int32_t> m_texTransform;

private:
    // The back end asks for the same passes with the same budgets every
    // frame, from its own thread while others may ask too: the records of
    // each of the first passes are kept as first built for the budgets
    // given. An entry is written once, before it is published, and never
    // changed; a call with other budgets builds the records again.
    static constexpr uint32_t CACHED_PASSES = 4;
    static constexpr uint32_t CACHED_STAGES = 16;
    // For an entry of pass p only budgets 0 to p are filled in, and only the first count records.
    // SameBudgets and CopyStages read no further, so the rest may stay unset.
    struct PassCacheEntry {
        uint32_t budgets[CACHED_PASSES];
        uint32_t count;
        uint32_t lastPass;
        GrStage records[CACHED_STAGES];
    };
    std::atomic<PassCacheEntry*> m_passCache[CACHED_PASSES] = {};
};

// --- Passes ------------------------------------------------------------------

class CIGrShaderPasses : public CIGrShader {
public:
    bool GetPassState(uint32_t pass, uint32_t* stageCounts, GrStage* records,
                      uint32_t* lastPass) override {
        if (pass >= m_passCount.size())
            return false;
        // The count includes the closing record and is at least 1 even for a pass without stages,
        // which CopyStages relies on.
        const uint32_t count = m_passCount[pass];
        // The passes are fixed, so one that does not fit the caller's room is refused rather than
        // split.
        if (stageCounts[pass] < count)
            return false;
        CopyStages(records, m_records.data() + m_passStart[pass], count);
        stageCounts[pass] = count;
        *lastPass = pass + 1 == m_passCount.size() ? 1 : 0;
        return true;
    }

    uint32_t Hash() const {
        uint32_t h = HashWords(HASH_BYTES_START, &m_flags, 4);
        h = HashVector(h, m_passCount);
        return HashVector(h, m_records);
    }
    bool Equals(const CIGrShaderPasses& o) const {
        // The record sizes are compared before the bytes, as MemCmp reads the length of this
        // shader's vector from both.
        return SameRequest(m_flags, o.m_flags) && m_passCount == o.m_passCount &&
               m_records.size() == o.m_records.size() &&
               !MemCmp(m_records.data(), o.m_records.data(), m_records.size() * sizeof(GrStage));
    }

    void Register() {
        // Turns counts into offsets: passes of 3, 2 and 4 records start at 0, 3 and 5.
        // GetPassState reads this table, so a shader must be registered before it is asked for a
        // pass.
        m_passStart.resize(m_passCount.size());
        uint32_t start = 0;
        for (size_t p = 0; p < m_passCount.size(); ++p) {
            m_passStart[p] = start;
            start += m_passCount[p];
        }
        int32_t maxArray = -1;
        int32_t maxTransform = -1;
        uint32_t texArrayBits = 0;
        for (const GrStage& r : m_records) {
            if (r.alphaOp == GR_TEXOPS)
                continue;
            if (r.texArray >= 0) {
                if (r.texArray > maxArray)
                    maxArray = r.texArray;
                // Sets from 32 up get no bit, since a shift by 32 or more is undefined for a
                // 32-bit value.
                if (r.texArray < 32)
                    texArrayBits |= 1u << r.texArray;
            }
            if ((r.flags & GR_TEXFLAG_TRANSFORM) && r.texTransform > maxTransform)
                maxTransform = r.texTransform;
        }
        m_texArrayRange = (uint32_t)(maxArray + 1);
        m_texTransformRange = (uint32_t)(maxTransform + 1);
        // The sets in use must run from 0 without a gap. Sets 0 and 1 give range 2 and bits 3,
        // which agree; sets 0 and 2 give range 3, so 7 is wanted but the bits are 5.
        ASSERT_TEXT(m_texArrayRange < 32 && (1u << m_texArrayRange) - 1 == texArrayBits,
                    "(1u << m_texArrayRange) - 1 == texArrayBits");
        uint32_t derived = RecordFlags(m_records.data(), m_records.size());
        // Translucency: the first pass ending with blend 0 makes it opaque.
        bool translucent = false;
        bool anyOpaqueEnd = false;
        bool keepAlpha = false;
        // keepAlpha follows the last stage of the pass that touches alpha. At the closing record,
        // a blend other than 1, 2, 16, 17 and 18 makes the shader translucent unless that stage
        // keeps alpha. Blends 3 then 0 end up opaque, because the 0 clears the result and stops
        // the walk.
        for (const GrStage& r : m_records) {
            if (r.alphaOp != GR_TEXOPS) {
                if (r.alphaOp != ALPHA_KEEP)
                    keepAlpha = (r.flags & GR_TEXFLAG_KEEP_ALPHA) != 0;
                continue;
            }
            const uint32_t blend = r.colorOp;
            if (blend == 0) {
                translucent = false;
                break;
            }
            if (blend != 1 && blend != 2 && blend != 16 && blend != 17 && blend != 18 &&
                !keepAlpha)
                translucent = true;
            keepAlpha = false;
        }
        for (const GrStage& r : m_records) {
            if (r.alphaOp == GR_TEXOPS && r.colorOp == 0)
                anyOpaqueEnd = true;
        }
        if (translucent) {
            derived |= GR_SHADER_TRANSLUCENT;
            // GR_TEXOPS serves as "no blend seen yet": the blends stored by IGrShaderPassesCreate
            // lie below it. Blends 3, 3 are unmixed; 3, 13 and 4, 4 are mixed.
            uint32_t firstBlend = GR_TEXOPS;
            bool mixed = false;
            for (const GrStage& r : m_records) {
                if (r.alphaOp != GR_TEXOPS)
                    continue;
                if (firstBlend == GR_TEXOPS)
                    firstBlend = r.colorOp;
                if (r.colorOp != firstBlend || (r.colorOp != 3 && r.colorOp != 13))
                    mixed = true;
            }
            if (mixed)
                derived |= GR_SHADER_MIXED_BLEND;
        }
        // Unlike translucency this looks at the passes in any position: one closing record with
        // blend 0 anywhere is enough to leave the flag off.
        if (!anyOpaqueEnd)
            derived |= GR_SHADER_NO_OPAQUE_PASS;
        m_flags |= derived;
    }

    std::vector<uint32_t> m_passCount;  // records per pass (stages + 1)
    std::vector<GrStage> m_records;
    std::vector<uint32_t> m_passStart;  // each pass's first record, once registered
};


// --- Programs ----------------------------------------------------------------

// Pass p reads textureCount[p] textures through its pixel program (and its
// vertex program when given); its closing record names both programs.
class CIGrShaderProgram : public CIGrShader {
public:
    ~CIGrShaderProgram() override {
        // The shader holds one reference on each program, taken in IGrShaderProgramCreate. A
        // duplicate that Intern drops comes through here too and gives its references back.
        for (CIGrMaterialProgram* program : m_pixel)
            program->DecRef();
        for (CIGrMaterialProgram* program : m_vertex) {
            if (program)
                program->DecRef();
        }
    }

    bool GetPassState(uint32_t pass, uint32_t* stageCounts, GrStage* records,
                      uint32_t* lastPass) override {
        if (pass >= m_textureCount.size())
            return false;
        const uint32_t count = m_textureCount[pass] + 1;
        if (stageCounts[pass] < count)
            return false;
        size_t start = 0;
        // Each earlier pass takes its textures plus one closing record. With 2, 1 and 3 textures,
        // pass 2 starts at 3 + 2 = 5 and has 4 records.
        for (uint32_t p = 0; p < pass; ++p)
            start += m_textureCount[p] + 1;
        for (uint32_t i = 0; i < count; ++i)
            records[i] = m_records[start + i];
        stageCounts[pass] = count;
        *lastPass = pass + 1 == m_textureCount.size() ? 1 : 0;
        return true;
    }

    uint32_t Hash() const {
        uint32_t h = HashWords(HASH_BYTES_START, &m_keyFlags, 4);
        h = HashVector(h, m_textureCount);
        h = HashVector(h, m_pixel);
        h = HashVector(h, m_vertex);
        // Only the fields a caller can vary are hashed. args is the same for every stage, texLayer
        // is a running number, and the program ids follow from the program pointers hashed above.
        for (const GrStage& r : m_records) {
            const uint32_t words[5] = {r.colorOp, r.alphaOp, r.flags, (uint32_t)r.texArray,
                                       (uint32_t)r.texTransform};
            h = HashWords(h, words, sizeof(words));
        }
        return h;
    }
    // Must compare the same record fields as Hash uses. m_blend is left out because the closing
    // records carry each blend as their colorOp, and m_requested because it is not part of the
    // key.
    bool Equals(const CIGrShaderProgram& o) const {
        if (m_keyFlags != o.m_keyFlags || m_textureCount != o.m_textureCount ||
            m_pixel != o.m_pixel || m_vertex != o.m_vertex ||
            m_records.size() != o.m_records.size())
            return false;
        for (size_t i = 0; i < m_records.size(); ++i) {
            const GrStage& a = m_records[i];
            const GrStage& b = o.m_records[i];
            if (a.colorOp != b.colorOp || a.alphaOp != b.alphaOp || a.flags != b.flags ||
                a.texArray != b.texArray || a.texTransform != b.texTransform)
                return false;
        }
        return true;
    }

    void Register() {
        ASSERT_TEXT(!m_records.empty(), "stageCount");
        int32_t maxArray = -1;
        int32_t maxTransform = -1;
        uint32_t texArrayBits = 0;
        // Starts from the full request, so the bits left out of the key come back into m_flags
        // once the shader is the interned one.
        uint32_t derived = m_requested;
        for (const GrStage& r : m_records) {
            if (r.alphaOp == GR_TEXOPS)
                continue;
            if (r.texArray >= 0) {
                if (r.texArray > maxArray)
                    maxArray = r.texArray;
                if (r.texArray < 32)
                    texArrayBits |= 1u << r.texArray;
            }
            if ((r.flags & GR_TEXFLAG_TRANSFORM) && r.texTransform > maxTransform)
                maxTransform = r.texTransform;
            if (r.flags & GR_TEXFLAG_OP23)
                derived |= GR_SHADER_OP23;
        }
        m_texArrayRange = (uint32_t)(maxArray + 1);
        m_texTransformRange = (uint32_t)(maxTransform + 1);
        ASSERT_TEXT(m_texArrayRange < 32 && (1u << m_texArrayRange) - 1 == texArrayBits,
                    "(1u << m_texArrayRange) - 1 == texArrayBits");
        // The blend of the first pass alone decides translucency: 0, 1 or 2 there leaves the
        // shader opaque whatever follows. When translucent, a single blend other than 3 or 13
        // marks it mixed, so 3 and 13 together stay unmixed here.
        const uint32_t first = m_blend[0];
        if (first > 2) {
            derived |= GR_SHADER_TRANSLUCENT;
            for (uint32_t blend : m_blend) {
                if (blend != 3 && blend != 13)
                    derived |= GR_SHADER_MIXED_BLEND;
            }
        }
        m_flags |= derived;
    }

    // The flags the shader is found by; the full request is added when the
    // shader is registered.
    uint32_t m_keyFlags = 0;
    uint32_t m_requested = 0;
    std::vector<uint32_t> m_textureCount;
    std::vector<uint32_t> m_blend;
    std::vector<CIGrMaterialProgram*> m_pixel;
    std::vector<CIGrMaterialProgram*> m_vertex;  // null entries for none
    std::vector<GrStage> m_records;
};


// --- AMAT images ---------------------------------------------------------------

class CIGrMaterialSource;

// The file of a file material: pending until it has been read (or found
// missing); the source it fills.
struct MaterialFile {
    std::wstring name;
    std::wstring logName;  // an archive file id as "%#08x"
    HFile file = nullptr;
    bool pending = true;
    std::list<MaterialFile*>::iterator pendingPos;
    CIGrMaterialSource* source = nullptr;
};

// The entries still to be read. The list does not own them: each entry keeps its own position so
// that it can be taken out directly.
std::list<MaterialFile*>& PendingFiles() {
    static auto* const s_pending = new std::list<MaterialFile*>;
    return *s_pending;
}

// File sources by name: later requests for a name share its source.
std::unordered_map<std::wstring, CIGrMaterialSource*>& FileSources() {
    static auto* const s_files = new std::unordered_map<std::wstring, CIGrMaterialSource*>;
    return *s_files;
}

// May be called again for an entry that is already done. The flag guards pendingPos, which is no
// longer a valid iterator after the erase.
void Unpend(MaterialFile* entry) {
    if (entry->pending) {
        PendingFiles().erase(entry->pendingPos);
        entry->pending = false;
    }
}

// An image and what its GRMT says of texture use; shared by equal images
// (memory) or by name (files).
class CIGrMaterialSource : public CHandleObject {
public:
    ~CIGrMaterialSource() override {
        // Only sources made from memory images are linked into Sources(); file sources are found
        // through FileSources() and are taken out there.
        m_hashLink.Unlink();
        if (m_file) {
            FileSources().erase(m_file->name);
            // The entry must leave the pending list before it is deleted, or the next poll would
            // walk over a dead pointer. A source may die while its file is still being read, hence
            // the handle check below.
            Unpend(m_file);
            if (m_file->file)
                HandleClose(m_file->file);
            delete m_file;
        }
    }

    uint32_t Hash() const { return HashVector(HASH_BYTES_START, m_image); }

    // Empty for a file source that has not been read, was not found or failed the image check.
    std::vector<uint8_t> m_image;
    // One mask per quality level, zero until IGrShaderApplyGrmt copies them from the GRMT.
    uint32_t m_textureMask[4] = {};
    MaterialFile* m_file = nullptr;
    THashLink<CIGrMaterialSource> m_hashLink;
};

// Reads a material file entry; 0 only when a file that is not an archive
// file id cannot be opened (it is then pending no more), else 1. An archive
// file that has not arrived stays pending and is tried again each frame.
int ReadHeader(MaterialFile* entry, bool wait) {
    if (!entry->pending)
        return 1;
    bool opened = false;
    // The callback gets the contents once they are there. A bad image is logged and leaves m_image
    // empty, yet counts as read: the entry is unpended below and 1 is returned.
    const GrFileReadResult read = IGrFileReadStep(
        entry->name, &entry->file, wait, &opened, [entry](uint32_t bytes, const void* contents) {
            const auto* image = static_cast<const uint8_t*>(contents);
            const char* why = IGrMaterialCheckImage(image, bytes);
            if (why)
                LogMsgA(2, "Failed to load material from '%S': %s", entry->logName.c_str(), why);
            else
                entry->source->m_image.assign(image, image + bytes);
        });
    if (opened) {
        std::list<MaterialFile*>& pending = PendingFiles();
        // Moves the entry to the tail of the list once its file has been opened. Splicing moves
        // the node itself, so pendingPos stays valid.
        pending.splice(pending.end(), pending, entry->pendingPos);
    }
    if (read == GR_FILE_READ_WAITING)
        return 1;
    Unpend(entry);
    if (read == GR_FILE_READ_MISSING) {
        LogMsg(2, L"Material '%s' file not found", entry->name.c_str());
        return 0;
    }
    return 1;
}

// A file source is read (waiting) before its image is used.
void EnsureRead(CIGrMaterialSource* source) {
    if (source->m_file && source->m_file->pending)
        ReadHeader(source->m_file, true);
}

THash<CIGrMaterialSource, CIGrMaterialSource>& Sources() {
    static auto* const s_sources = [] {
        auto* sources = new THash<CIGrMaterialSource, CIGrMaterialSource>;
        sources->Init(HASH_LINK_OFFSET(CIGrMaterialSource, m_hashLink), SHADER_INITIAL_SLOTS);
        return sources;
    }();
    return *s_sources;
}

class CIGrShaderBinary : public CIGrShader {
public:
    // Gives back the reference that was handed over through BinaryOn.
    ~CIGrShaderBinary() override { m_source->DecRef(); }

    bool GetPassState(uint32_t pass, uint32_t* stageCounts, GrStage* records,
                      uint32_t* lastPass) override {
        // The image may not have arrived yet, so asking for a pass can block on the file.
        EnsureRead(m_source);
        const std::vector<uint8_t>& image = m_source->m_image;
        return IGrMaterialFilePassState(image.data(), (uint32_t)image.size(),
                                        m_texTransform.data(), (uint32_t)m_texTransform.size(),
                                        pass, stageCounts, records, lastPass);
    }
    uint32_t GetTextureMask(uint32_t quality) const override {
        return quality < 4 ? m_source->m_textureMask[quality] : 0xFFFFFFFF;
    }
    bool IsBinary() const override { return true; }

    uint32_t Hash() const {
        const CIGrMaterialSource* source = m_source;
        const uint32_t requested = m_flags & GR_SHADER_REQUEST_MASK;
        // The address of the source stands for its image: equal memory images share one source, as
        // do requests for the same file name. Two files with equal contents remain different
        // sources, and so different shaders.
        uint32_t h = HashWords(HASH_BYTES_START, &source, sizeof(source));
        h = HashWords(h, &requested, 4);
        return HashVector(h, m_texTransform);
    }
    // The flags compare under the request mask: the bits GRMT adds when the
    // material is finished lie outside it.
    bool Equals(const CIGrShaderBinary& o) const {
        return m_source == o.m_source &&
               (m_flags & GR_SHADER_REQUEST_MASK) == (o.m_flags & GR_SHADER_REQUEST_MASK) &&
               m_texTransform == o.m_texTransform;
    }
    // Sets the transform range only; the texture set range and the extra flags come from the GRMT
    // in IGrShaderApplyGrmt.
    void Register() {
        uint32_t range = 0;
        for (uint32_t index : m_texTransform) {
            // Indices 2 and 0 give a range of 3. For 0xFFFFFFFF the sum wraps to 0, so that index
            // does not widen the range.
            if (index + 1 > range)
                range = index + 1;
        }
        m_texTransformRange = range;
    }

    CIGrMaterialSource* m_source = nullptr;
    std::vector<uint32_t> m_texTransform;
};

// Finds an equal shader of the kind or makes `fresh` the interned one.
template <class T>
CIGrShader* Intern(int kind, T* fresh) {
    // The hash is taken before Register, which adds derived bits to m_flags. The layers and passes
    // kinds hash m_flags whole, so a later hash would not match that of a new request.
    const uint32_t hash = fresh->Hash();
    THash<CIGrShader, CIGrShader>& table = Table(kind);
    CIGrShader* found = table.FindMatch(hash, [fresh](const CIGrShader* node) {
        return static_cast<const T*>(node)->Equals(*fresh);
    });
    if (found) {
        delete fresh;
        found->IncRef();
        return found;
    }
    fresh->Register();
    table.Add(fresh, hash);
    // Put into the directory only after Register, so that another thread finding the shader by id
    // meets finished flags, ranges and pass offsets.
    s_directory.Set(fresh->m_ddiId, fresh);
    fresh->IncRef();
    return fresh;
}

void DefaultPass(GrStage* records) {
    // One untextured stage with the diffuse argument for colour (0x10) and alpha left alone, then
    // a closing record with blend 0.
    records[0] = GrStage{0x10, 0, ALPHA_KEEP, 0, -1, -1, -1, -1, -1};
    records[1] = GrStage{0, 0, GR_TEXOPS, 0, -1, -1, -1, -1, -1};
}

}  // namespace

CIGrShader::CIGrShader() : CGrIdObject(DDI_ID_MATERIAL_SHADER) {}

CIGrShader::~CIGrShader() {
    // A duplicate dropped by Intern has an id but was never put into the directory, so the slot is
    // cleared only if it holds this very shader.
    if (s_directory.Find(m_ddiId) == this)
        s_directory.Set(m_ddiId, nullptr);
    m_hashLink.Unlink();
}

uint32_t CIGrShader::GetTextureMask(uint32_t) const {
    return 0xFFFFFFFF;
}

bool CIGrShader::IsBinary() const {
    return false;
}

uint32_t IGrMaterialShaderFlags(uint32_t materialFlags, uint32_t sortOrder) {
    struct Map {
        uint32_t material, shader;
    };
    // Each pair maps one material bit to its shader bits, and several may apply. Material flags
    // 0x401 give 0x2 and 0x20000800, so 0x20000802 before the cull bits. Both 0x400 and 0x8000
    // raise 0x20000000.
    static constexpr Map MAP[] = {
        {0x1, 0x2},           {0x8, 0x20},       {0x10, 0x40},
        {0x20, 0x80},         {0x40, 0x100},     {0x200000, 0x1000000},
        {0x100000, 0x800000}, {0x400000, 0x2000000}, {0x400, 0x800 | 0x20000000},
        {0x8000, 0x8000 | 0x20000000}, {0x800000, 0x20000}, {0x1000000, 0x80000},
    };
    uint32_t flags = 0;
    for (const Map& m : MAP) {
        if (materialFlags & m.material)
            flags |= m.shader;
    }
    // Exactly one cull flag is set. 0x80 wins over 0x200000, though the table above has then still
    // added 0x1000000 for the latter.
    if (materialFlags & 0x80)
        flags |= GR_SHADER_CULL_NONE;
    else if (materialFlags & 0x200000)
        flags |= GR_SHADER_CULL_REVERSED;
    else
        flags |= GR_SHADER_CULL_DEFAULT;
    // 0x700000 covers 0x100000, 0x200000 and 0x400000; any one of them keeps this flag off.
    if ((materialFlags & 0x10000) && !(materialFlags & 0x700000))
        flags |= 0x10000;
    if (sortOrder == 1)
        flags |= GR_SHADER_SORT_1;
    return flags;
}

// Asserts the rules for layer flags as the caller gave them; it changes nothing and returns no
// verdict.
void IGrMaterialCheckLayerFlags(uint32_t count, const uint32_t* layerFlags) {
    bool anyDxtl = false;
    bool anyConstant = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t f = layerFlags[i];
        const uint32_t opArg = f & GR_TEXFLAG_OP_ARG_MASK;
        const uint32_t color = f & GR_TEXFLAG_ARG_COLOR_MASK;
        const uint32_t alpha = f & GR_TEXFLAG_ARG_ALPHA_MASK;
        if (f & GR_TEXFLAG_TEXTURE_IDENTITY)
            ASSERT(opArg);
        // Both sides are turned into booleans: an op argument must come with a colour or alpha
        // argument, and neither may stand alone.
        ASSERT(!opArg == !(color | alpha));
        ASSERT(color != GR_TEXFLAG_ARG_COLOR_MASK);
        ASSERT(alpha != GR_TEXFLAG_ARG_ALPHA_MASK);
        if (f & GR_TEXFLAG_DXTL) {
            ASSERT(!opArg);
            anyDxtl = true;
        }
        if (f & (GR_TEXFLAG_ARG_COLOR_CONSTANT | GR_TEXFLAG_ARG_ALPHA_CONSTANT))
            anyConstant = true;
    }
    // The rule spans the whole material: a DXTL layer and a constant argument may not meet even on
    // different layers.
    ASSERT(!anyDxtl || !anyConstant);
}

namespace {

// A layers request in normalized form, on the stack: an existing equal
// shader is found without making (and registering, then dropping) a new one.
constexpr uint32_t PROBE_LAYERS = 16;
struct LayersRequest {
    uint32_t flags;
    uint32_t count;
    uint32_t op[PROBE_LAYERS];
    uint32_t layerFlags[PROBE_LAYERS];
    int32_t texArray[PROBE_LAYERS];
    int32_t texTransform[PROBE_LAYERS];
};

// Brings a request to one canonical form, so that requests differing only in unused values give
// the same hash and share a shader. A layer without the transform flag gets transform -1 whether
// the caller passed 5 or 7. Null arrays stand for zeros.
void NormalizeLayers(uint32_t layerCount, const uint32_t* texOp, const uint32_t* layerFlags,
                     const int32_t* texArray, const int32_t* texTransform, uint32_t* outFlags,
                     int32_t* outArray, int32_t* outTransform) {
    for (uint32_t i = 0; i < layerCount; ++i) {
        ASSERT_TEXT(texOp[i] < GR_TEXOP_FIRST_EFFECT, "texOp[layer] < GR_TEXOP_FIRST_EFFECT");
        uint32_t f = layerFlags ? layerFlags[i] : 0;
        const uint32_t op = texOp[i];
        // The keep-alpha flag survives only for these ops. With op 3 it is dropped, and such a
        // layer then counts as lacking it in the translucency test.
        if (!(op == 1 || op == 2 || op == 4 || op == 5 || op == 7 || op == 8))
            f &= ~GR_TEXFLAG_KEEP_ALPHA;
        const int32_t set = texArray ? texArray[i] : 0;
        if (set < 0)
            f |= GR_TEXFLAG_NO_COORDS;
        else
            f &= ~0x1000u;
        outArray[i] = set;
        if (f & GR_TEXFLAG_TRANSFORM)
            outTransform[i] = texTransform ? texTransform[i] : 0;
        else
            outTransform[i] = -1;
        outFlags[i] = f;
    }
}

template <class T>
bool SameWords(const std::vector<T>& v, const T* words, uint32_t count) {
    // The size is compared first, so MemCmp stays within both arrays; for a count of zero it is
    // not called at all.
    return v.size() == count && (!count || !MemCmp(v.data(), words, count * sizeof(T)));
}

}  // namespace

CIGrShader* IGrShaderLayersCreate(uint32_t layerCount, const uint32_t* texOp,
                                  const uint32_t* layerFlags, const int32_t* texArray,
                                  const int32_t* texTransform, uint32_t shaderFlags) {
    ASSERT(layerCount && texOp);
    if (layerFlags)
        IGrMaterialCheckLayerFlags(layerCount, layerFlags);
    // A request with more layers than the probe arrays hold skips this lookup. It still ends up
    // shared, since Intern searches the same table.
    if (layerCount <= PROBE_LAYERS) {
        LayersRequest r;
        r.flags = shaderFlags & GR_SHADER_REQUEST_MASK;
        r.count = layerCount;
        MemCopy(r.op, texOp, layerCount * sizeof(uint32_t));
        NormalizeLayers(layerCount, texOp, layerFlags, texArray, texTransform, r.layerFlags,
                        r.texArray, r.texTransform);
        // The hash CIGrShaderLayers::Hash computes of the same request.
        uint32_t h = HashWords(HASH_BYTES_START, &r.flags, 4);
        h = HashWords(h, r.op, layerCount * sizeof(uint32_t));
        h = HashWords(h, r.layerFlags, layerCount * sizeof(uint32_t));
        h = HashWords(h, r.texArray, layerCount * sizeof(int32_t));
        h = HashWords(h, r.texTransform, layerCount * sizeof(int32_t));
        CIGrShader* found = Table(KIND_LAYERS).FindMatch(h, [&r](const CIGrShader* node) {
            const auto* s = static_cast<const CIGrShaderLayers*>(node);
            return SameRequest(s->m_flags, r.flags) && SameWords(s->m_op, r.op, r.count) &&
                   SameWords(s->m_layerFlags, r.layerFlags, r.count) &&
                   SameWords(s->m_texArray, r.texArray, r.count) &&
                   SameWords(s->m_texTransform, r.texTransform, r.count);
        });
        if (found) {
            found->IncRef();
            return found;
        }
    }
    auto* shader = new CIGrShaderLayers;
    shader->m_flags = shaderFlags & GR_SHADER_REQUEST_MASK;
    shader->m_op.assign(texOp, texOp + layerCount);
    shader->m_layerFlags.assign(layerCount, 0);
    shader->m_texArray.assign(layerCount, 0);
    shader->m_texTransform.assign(layerCount, 0);
    NormalizeLayers(layerCount, texOp, layerFlags, texArray, texTransform, shader->m_layerFlags.data(),
                    shader->m_texArray.data(), shader->m_texTransform.data());
    // The fields were normalised first, because Intern hashes and compares them as they stand.
    return Intern(KIND_LAYERS, shader);
}

CIGrShader* IGrShaderPassesCreate(uint32_t passCount, const uint32_t* bufferOp,
                                  const uint32_t* stageCount, uint32_t stageTotalCount,
                                  const int32_t* texLayer, const uint32_t* args,
                                  const uint32_t* texColorOp, const uint32_t* texAlphaOp,
                                  const uint32_t* layerFlags, const int32_t* texArray,
                                  const int32_t* texTransform, uint32_t shaderFlags) {
    ASSERT(passCount && bufferOp && stageCount && stageTotalCount && texLayer && args &&
           texColorOp && texAlphaOp);
    // Maps a pass's buffer op to the blend its closing record stores. 0 to 16 and 23 stay as they
    // are, while 17 to 22 become 1, 2, 4, 5, 7 and 8; so op 19 is stored as 4.
    static constexpr uint32_t BLEND_MAP[GR_TEXOPS] = {0,  1,  2,  3,  4,  5,  6,  7,
                                                      8,  9,  10, 11, 12, 13, 14, 15,
                                                      16, 1,  2,  4,  5,  7,  8,  23};
    auto* shader = new CIGrShaderPasses;
    shader->m_flags = shaderFlags & GR_SHADER_REQUEST_MASK;
    // The stage arrays are flat over all passes, so this index is not reset for each pass. With
    // stage counts 2 and 3, the second pass reads entries 2 to 4.
    uint32_t stage = 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        // Carry and new-pass flags spread forward within a pass: set on its first stage, they show
        // up on the later stages and on the closing record. They start from zero again with the
        // next pass.
        uint32_t carried = 0;
        for (uint32_t s = 0; s < stageCount[p]; ++s, ++stage) {
            ASSERT(stage < stageTotalCount);
            ASSERT_TEXT(texColorOp[stage] < GR_TEXOPS, "texColorOp[stage] < GR_TEXOPS");
            ASSERT_TEXT(texAlphaOp[stage] < GR_TEXOPS, "texAlphaOp[stage] < GR_TEXOPS");
            GrStage r;
            r.args = args[stage];
            r.colorOp = texColorOp[stage];
            r.alphaOp = texAlphaOp[stage];
            r.flags = (layerFlags ? layerFlags[stage] : 0) | carried;
            r.texLayer = texLayer[stage];
            r.texArray = texArray ? texArray[stage] : 0;
            if (r.flags & GR_TEXFLAG_TRANSFORM)
                r.texTransform = texTransform ? texTransform[stage] : 0;
            else
                r.texTransform = -1;
            r.program = -1;
            r.vertexProgram = -1;
            if (r.texArray < 0)
                r.flags |= GR_TEXFLAG_NO_COORDS;
            else
                r.flags &= ~0x1000u;
            if (r.colorOp == 23 || r.alphaOp == 23)
                r.flags |= GR_TEXFLAG_OP23;
            // Taken after the carried bits were merged into r.flags, so a flag keeps travelling to
            // the end of the pass once it has been seen.
            carried |= r.flags & (GR_TEXFLAG_CARRY | GR_TEXFLAG_NEW_PASS);
            shader->m_records.push_back(r);
        }
        ASSERT(bufferOp[p] < GR_TEXOPS);
        shader->m_records.push_back(GrStage{(uint32_t)GR_STAGE_NONE, BLEND_MAP[bufferOp[p]],
                                            GR_TEXOPS, carried, -1, GR_STAGE_NONE,
                                            GR_STAGE_NONE, -1, -1});
        shader->m_passCount.push_back(stageCount[p] + 1);
    }
    return Intern(KIND_PASSES, shader);
}

CIGrShader* IGrShaderProgramCreate(uint32_t passCount, CIGrMaterialProgram* const* pixelPrograms,
                                   CIGrMaterialProgram* const* vertexPrograms,
                                   const uint32_t* textureCount, const uint32_t* layerFlags,
                                   const int32_t* texArray, const int32_t* texTransform,
                                   const uint32_t* frameBlend, uint32_t shaderFlags) {
    ASSERT(passCount && pixelPrograms && textureCount && frameBlend);
    // Picks the request bits that tell program shaders apart. Requests that differ only outside it
    // find the same shader.
    constexpr uint32_t PROGRAM_KEY_MASK = 0x2381B9FE;
    auto* shader = new CIGrShaderProgram;
    bool anyVertex = false;
    uint32_t texture = 0;
    for (uint32_t p = 0; p < passCount; ++p) {
        CIGrMaterialProgram* pixel = pixelPrograms[p];
        CIGrMaterialProgram* vertex = vertexPrograms ? vertexPrograms[p] : nullptr;
        ASSERT_TEXT(pixel, "pixelProgram");
        pixel->IncRef();
        shader->m_pixel.push_back(pixel);
        if (vertex) {
            vertex->IncRef();
            anyVertex = true;
        }
        // A null is stored for a pass without a vertex program, so that the index stays the pass
        // number in this vector as in m_pixel.
        shader->m_vertex.push_back(vertex);
        shader->m_textureCount.push_back(textureCount[p]);
        shader->m_blend.push_back(frameBlend[p]);
        for (uint32_t s = 0; s < textureCount[p]; ++s, ++texture) {
            GrStage r;
            // 3 is the pair of texture bits, 0x1 for colour and 0x2 for alpha, that
            // IGrShaderCompleteArgs also uses.
            r.args = 3;
            r.colorOp = 0;
            r.alphaOp = ALPHA_KEEP;
            r.flags = layerFlags ? layerFlags[texture] : 0;
            // Texture numbers run on across the passes: with 2 textures in pass 0, pass 1 begins
            // at layer 2.
            r.texLayer = (int32_t)texture;
            r.texArray = texArray ? texArray[texture] : 0;
            if (r.flags & GR_TEXFLAG_TRANSFORM)
                r.texTransform = texTransform ? texTransform[texture] : 0;
            else
                r.texTransform = -1;
            r.program = -1;
            r.vertexProgram = -1;
            if (r.texArray < 0)
                r.flags |= GR_TEXFLAG_NO_COORDS;
            shader->m_records.push_back(r);
        }
        // The record names the programs by id. The references taken above keep the programs alive,
        // and so their ids in use, for as long as the shader lives.
        GrStage end{(uint32_t)GR_STAGE_NONE, frameBlend[p], GR_TEXOPS, 0, -1, GR_STAGE_NONE,
                    GR_STAGE_NONE, (int32_t)pixel->m_ddiId,
                    vertex ? (int32_t)vertex->m_ddiId : -1};
        ASSERT_TEXT(end.colorOp < GR_TEXOPS, "stage->colorOp < GR_TEXOPS");
        shader->m_records.push_back(end);
    }
    shader->m_keyFlags = (shaderFlags & PROGRAM_KEY_MASK) | GR_SHADER_PROGRAM |
                         (anyVertex ? (uint32_t)GR_SHADER_VERTEX_PROGRAM : 0u);
    shader->m_requested = shaderFlags;
    shader->m_flags = shader->m_keyFlags;
    return Intern(KIND_PROGRAM, shader);
}

// Adds no reference on the directory path, so the caller must know that the shader stays alive
// while it is used.
CIGrShader* IGrShaderFromId(uint32_t shaderId) {
    if (CIGrShader* shader = s_directory.Find(shaderId))
        return shader;
    // Not interned, or no id: the manager says so (and stops).
    return static_cast<CIGrShader*>(IGrIdDeref(DDI_ID_MATERIAL_SHADER, shaderId));
}

// Rewrites args from each record's flags and adjusts ops that lack an argument. A first textured
// stage with diffuse colour and alpha gets 0x401 and 0x802, together 0xC03; a later textured stage
// using both gets 0x3. The last record is taken as the closing one and keeps its ops.
void IGrShaderCompleteArgs(uint32_t count, GrStage* records) {
    for (uint32_t i = 0; i < count; ++i) {
        GrStage& r = records[i];
        r.program = -1;
        r.vertexProgram = -1;
        r.args = 0;
        if (i + 1 == count)
            break;
        const uint32_t f = r.flags;
        const bool first = i == 0;
        if (r.texLayer < 0) {
            if (f & GR_TEXFLAG_ARG_COLOR_DIFFUSE)
                r.args |= 0x10;
            else if (f & GR_TEXFLAG_ARG_COLOR_CONSTANT)
                r.args |= 0x4;
            else
                r.colorOp = ALPHA_KEEP;
        } else {
            r.args |= 0x1;
            // Only the first textured stage combines with a diffuse or constant argument. With
            // neither there is nothing to combine with, so its op becomes 0.
            if (first) {
                if (f & GR_TEXFLAG_ARG_COLOR_DIFFUSE)
                    r.args |= 0x401;
                else if (f & (GR_TEXFLAG_ARG_COLOR_CONSTANT | GR_TEXFLAG_DXTL))
                    r.args |= 0x101;
                else
                    r.colorOp = 0;
            }
        }
        // Must come after the colour part, which applies to such a stage as well; only the alpha
        // arguments are skipped.
        if (r.alphaOp == ALPHA_KEEP)
            continue;
        if (r.texLayer < 0) {
            if (f & GR_TEXFLAG_ARG_ALPHA_DIFFUSE)
                r.args |= 0x20;
            else if (f & GR_TEXFLAG_ARG_ALPHA_CONSTANT)
                r.args |= 0x8;
            else
                r.alphaOp = ALPHA_KEEP;
        } else {
            r.args |= 0x2;
            if (first) {
                if (f & GR_TEXFLAG_ARG_ALPHA_DIFFUSE)
                    r.args |= 0x802;
                else if (f & GR_TEXFLAG_ARG_ALPHA_CONSTANT)
                    r.args |= 0x202;
                else
                    r.alphaOp = 0;
            }
        }
    }
}

// The back end's entry point: stageCounts gives the room for each pass and gets the count back. On
// failure it returns 0 but still leaves a usable pass of two records, so the caller needs room for
// at least two.
int IGrMaterialGetPassState(uint32_t shaderId, uint32_t pass, uint32_t* stageCounts,
                            GrStage* records, uint32_t* shaderFlags, uint32_t* lastPass) {
    CIGrShader* shader = IGrShaderFromId(shaderId);
    *shaderFlags = shader->m_flags;
    if (shader->GetPassState(pass, stageCounts, records, lastPass))
        return 1;
    DefaultPass(records);
    stageCounts[pass] = 2;
    return 0;
}

int IGrMaterialIsBinary(uint32_t shaderId) {
    return IGrShaderFromId(shaderId)->IsBinary() ? 1 : 0;
}

namespace {

// The AMAT shader on a source whose reference the caller passes on.
CIGrShader* BinaryOn(CIGrMaterialSource* source, uint32_t texTransformCount,
                     const uint32_t* texTransforms, uint32_t shaderFlags) {
    auto* shader = new CIGrShaderBinary;
    shader->m_source = source;
    shader->m_flags = shaderFlags & GR_SHADER_REQUEST_MASK;
    if (texTransformCount)
        shader->m_texTransform.assign(texTransforms, texTransforms + texTransformCount);
    return Intern(KIND_BINARY, shader);
}

}  // namespace

// The flag translation for AMAT materials: 0x61 gives 0x2, 0x80 and 0x100, so 0x182. Unlike
// IGrMaterialShaderFlags it sets no cull flag when 0x80 is absent.
uint32_t IGrMaterialAmatFlags(uint32_t materialFlags) {
    uint32_t flags = 0;
    if (materialFlags & 0x1)
        flags |= 0x2;
    if (materialFlags & 0x80)
        flags |= GR_SHADER_CULL_NONE;
    if (materialFlags & 0x20)
        flags |= 0x80;
    if (materialFlags & 0x40)
        flags |= 0x100;
    if (materialFlags & 0x4000)
        flags |= 0x1000;
    return flags;
}

CIGrShader* IGrShaderFromImage(uint32_t bytes, const void* image, uint32_t texTransformCount,
                               const uint32_t* texTransforms, uint32_t shaderFlags) {
    ASSERT_TEXT(bytes && image, "bytes && data");
    ASSERT(!texTransformCount || texTransforms);
    const auto* data = static_cast<const uint8_t*>(image);
    const uint32_t hash = HashWords(HASH_BYTES_START, data, bytes);
    THash<CIGrMaterialSource, CIGrMaterialSource>& sources = Sources();
    // The bytes are compared in full, as a matching hash alone does not prove the images equal.
    CIGrMaterialSource* source = sources.FindMatch(hash, [&](const CIGrMaterialSource* node) {
        return node->m_image.size() == bytes && !MemCmp(node->m_image.data(), data, bytes);
    });
    if (source) {
        source->IncRef();
    } else {
        source = new CIGrMaterialSource;
        // The source keeps its own copy, so the caller's image may go away after the call.
        source->m_image.assign(data, data + bytes);
        sources.Add(source, hash);
        source->IncRef();
    }
    return BinaryOn(source, texTransformCount, texTransforms, shaderFlags);
}

CIGrShader* IGrShaderFromFile(const wchar_t* filename, uint32_t texTransformCount,
                              const uint32_t* texTransforms, uint32_t shaderFlags, bool* missing) {
    ASSERT(filename);
    ASSERT(!texTransformCount || texTransforms);
    *missing = false;
    std::unordered_map<std::wstring, CIGrMaterialSource*>& files = FileSources();
    auto found = files.find(filename);
    CIGrMaterialSource* source;
    if (found != files.end()) {
        source = found->second;
        source->IncRef();
    } else {
        source = new CIGrMaterialSource;
        source->IncRef();
        auto* entry = new MaterialFile;
        entry->name = filename;
        entry->logName = IGrFileLogName(entry->name);
        entry->source = source;
        std::list<MaterialFile*>& pending = PendingFiles();
        // The entry must be in the pending list and know its source before ReadHeader runs, which
        // may fill the source's image, move the entry within the list or unpend it at once.
        entry->pendingPos = pending.insert(pending.end(), entry);
        source->m_file = entry;
        files[entry->name] = source;
        // The first try does not wait. A file that has not arrived is left to IGrMaterialPollFiles
        // or to the first use of the image, which waits.
        if (!ReadHeader(entry, false))
            *missing = true;
    }
    return BinaryOn(source, texTransformCount, texTransforms, shaderFlags);
}

// Reads a pending file first and so may block; false then means that the file was missing or its
// image was refused.
bool IGrShaderHasImage(CIGrShader* shader) {
    ASSERT(shader->IsBinary());
    CIGrMaterialSource* source = static_cast<CIGrShaderBinary*>(shader)->m_source;
    EnsureRead(source);
    return !source->m_image.empty();
}

const wchar_t* IGrShaderFileName(CIGrShader* shader) {
    ASSERT(shader->IsBinary());
    const MaterialFile* file = static_cast<CIGrShaderBinary*>(shader)->m_source->m_file;
    // Null for a shader made from a memory image. The text belongs to the source and goes away
    // with it.
    return file ? file->logName.c_str() : nullptr;
}

CIGrShader* IGrShaderBinaryWithFlags(CIGrShader* shader, uint32_t shaderFlags) {
    ASSERT(shader->IsBinary());
    auto* binary = static_cast<CIGrShaderBinary*>(shader);
    // BinaryOn takes over a reference, so one is added for the new shader. If the flags are equal
    // under the request mask, the result is the same shader with one more reference.
    binary->m_source->IncRef();
    return BinaryOn(binary->m_source, (uint32_t)binary->m_texTransform.size(),
                    binary->m_texTransform.data(), shaderFlags);
}

void IGrMaterialPollFiles() {
    // A read unlinks its entry: walk a copy.
    const std::list<MaterialFile*> pending = PendingFiles();
    // Does not wait, so files still under way stay pending until a later poll. Reading fills or
    // unpends entries but deletes none, so the pointers in the copy stay valid.
    for (MaterialFile* entry : pending)
        ReadHeader(entry, false);
}

// Needs the image, so a pending file is read first. False means the GRMT could not be parsed, and
// neither the source nor the shader is changed then.
bool IGrShaderApplyGrmt(CIGrShader* shader, GrMaterialGrmt* grmt) {
    ASSERT(shader->IsBinary());
    auto* binary = static_cast<CIGrShaderBinary*>(shader);
    CIGrMaterialSource* source = binary->m_source;
    EnsureRead(source);
    if (!IGrMaterialParseGrmt(source->m_image.data(), (uint32_t)source->m_image.size(), grmt))
        return false;
    for (uint32_t q = 0; q < 4; ++q)
        source->m_textureMask[q] = grmt->textureMask[q];
    binary->m_flags |= grmt->shaderFlags;
    binary->m_texArrayRange = grmt->texArrayRange;
    return true;
}

// Returns a pointer into the source's own image, good only while the source lives and its image
// stays as it is. Null means that the image has no such chunk; the flags and transforms are filled
// in either way.
const void* IGrMaterialGetShaderBinary(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags,
                                       uint32_t* texTransformCount, const uint32_t** texTransforms) {
    CIGrShader* shader = IGrShaderFromId(shaderId);
    ASSERT_TEXT(shader->IsBinary(), "shader->IsBinary()");
    auto* binary = static_cast<CIGrShaderBinary*>(shader);
    *shaderFlags = binary->m_flags;
    *texTransformCount = (uint32_t)binary->m_texTransform.size();
    *texTransforms = binary->m_texTransform.empty() ? nullptr : binary->m_texTransform.data();
    EnsureRead(binary->m_source);
    const std::vector<uint8_t>& image = binary->m_source->m_image;
    uint32_t size = 0;
    const uint8_t* data = IGrMaterialFindChunk(image.data(), (uint32_t)image.size(), chunkId, &size);
    // The back end reads the chunk from its header (id, then size).
    return data ? data - 8 : nullptr;
}
