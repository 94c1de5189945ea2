// The shader cache of a device context: shader programs shared by content
// between materials, handed out as small ids with reference counts; their
// Direct3D shaders made on first use; one vertex shader per combination of
// shader data and draw options, generated ones simplified until the device
// takes them.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/gr/dx9/dx9_int.h"

namespace {

// Shared by all caches in the process and read at the moment a shader is created. A null member
// means that the device itself is called.
DxShaderCacheTestHooks s_dxShaderCacheHooks;

// No token count goes to the device: Direct3D reads up to the end token, so the stream must
// contain one. The output is nulled first, so a call that fails without writing it leaves null.
HRESULT CreateVertexShader(IDirect3DDevice9* device, const std::vector<uint32_t>& tokens,
                           IDirect3DVertexShader9** shader) {
    *shader = nullptr;
    if (s_dxShaderCacheHooks.createVertexShader)
        return s_dxShaderCacheHooks.createVertexShader(device, tokens.data(), shader);
    return device->CreateVertexShader(reinterpret_cast<const DWORD*>(tokens.data()), shader);
}

HRESULT CreatePixelShader(IDirect3DDevice9* device, const std::vector<uint32_t>& tokens,
                          IDirect3DPixelShader9** shader) {
    *shader = nullptr;
    if (s_dxShaderCacheHooks.createPixelShader)
        return s_dxShaderCacheHooks.createPixelShader(device, tokens.data(), shader);
    return device->CreatePixelShader(reinterpret_cast<const DWORD*>(tokens.data()), shader);
}

struct DxVsEntry;

// One shader program as a record gave it.
struct DxShaderDataEntry {
    // One per AddData call that returned this entry; the entry is deleted when it falls to 0.
    uint32_t refs = 0;
    uint32_t id = 0;
    // Kept so that DeleteData can find the entry's node in the hash table without hashing the
    // content again.
    uint32_t hash = 0;
    bool isPixelShader = false;
    std::vector<uint32_t> tokens;
    std::vector<uint32_t> constants;
    // Own copies, parallel to constants, since the names in DxShaderData belong to the caller.
    std::vector<std::string> names;
    // Pixel shaders: made on first use.
    bool made = false;
    // Null until first use, and null for good once the device has refused the tokens; made tells
    // the two apart.
    IDirect3DPixelShader9* pixelShader = nullptr;
    std::vector<uint32_t> constMap;
    // Vertex shaders: the entries made from this data.
    std::vector<DxVsEntry*> vsEntries;
};

// Made of 32-bit words only, so it has no padding and can be compared as raw memory. Fields and
// coords that are not used must be zero, or equal requests would look different.
struct DxVsKey {
    uint32_t options;
    uint32_t fvf;
    uint32_t dataId;
    uint32_t coordCount;
    uint32_t coords[8];
};

// A null shader records a refusal, so that the same request isn't tried again.
struct DxVsEntry {
    DxVsKey key;
    std::vector<uint32_t> constMap;
    IDirect3DVertexShader9* shader = nullptr;
};

// The XOR ignores the order of coords and leaves out coordCount, so {1, 2} and {2, 1} collide.
// That is allowed, as KeysEqual has the last word. For a key with only a data id the hash is that
// id.
uint32_t KeyHash(const DxVsKey& key) {
    uint32_t h = key.dataId ^ key.fvf ^ key.options;
    for (uint32_t word : key.coords)
        h ^= word;
    return h;
}

bool KeysEqual(const DxVsKey& a, const DxVsKey& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

uint32_t ContentHash(const DxShaderData& data) {
    uint32_t h = HASH_BYTES_START;
    h = HashBytes(h, data.tokens, data.tokenCount * 4);
    h = HashBytes(h, data.constants, data.constantCount * 4);
    // The terminating zero is hashed too, which keeps the names "ab", "c" apart from "a", "bc".
    for (uint32_t i = 0; i < data.constantCount; ++i)
        h = HashBytes(h, data.names[i], uint32_t(std::strlen(data.names[i]) + 1));
    return h;
}

// Equal hashes don't prove equal content, and sharing the wrong program would draw wrongly, so
// everything is compared. The counts go first because the comparisons below rely on them for their
// lengths.
bool ContentEqual(const DxShaderDataEntry& entry, const DxShaderData& data) {
    if (entry.tokens.size() != data.tokenCount || entry.constants.size() != data.constantCount)
        return false;
    if (data.tokenCount &&
        std::memcmp(entry.tokens.data(), data.tokens, data.tokenCount * 4) != 0)
        return false;
    if (data.constantCount &&
        std::memcmp(entry.constants.data(), data.constants, data.constantCount * 4) != 0)
        return false;
    for (uint32_t i = 0; i < data.constantCount; ++i)
        if (entry.names[i] != data.names[i])
            return false;
    return true;
}

// The pairs {constant id, register word} of a record, sorted by id.
std::vector<uint32_t> ConstantMap(const DxShaderDataEntry& entry) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (size_t i = 0; i < entry.constants.size(); ++i) {
        // The high half of the constant word goes into the lookup of the number, while the whole
        // word is kept as the second half of the pair.
        const uint32_t registers = entry.constants[i] >> 16;
        pairs.emplace_back(IDxShaderConstNumber(entry.names[i].c_str(), registers),
                           entry.constants[i]);
    }
    // Stable, so constants with the same number keep the order they have in the record.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Flattened to two words per constant; the getters cast this to pairs and report half its size
    // as the count.
    std::vector<uint32_t> map;
    for (const auto& p : pairs) {
        map.push_back(p.first);
        map.push_back(p.second);
    }
    return map;
}

}  // namespace

// An id is an index into m_shaderData. The two content tables find an existing entry for equal
// data, and m_vsTable finds the vertex shader made for a key. The constant maps handed out point
// into the entries, so a caller may use them only while the entry exists.
class CDxShaderCache {
public:
    explicit CDxShaderCache(IDirect3DDevice9* device) : m_device(device) {}
    ~CDxShaderCache();
    // The members are raw pointers to objects this cache deletes, so a copy would delete them
    // twice.
    CDxShaderCache(const CDxShaderCache&) = delete;
    CDxShaderCache& operator=(const CDxShaderCache&) = delete;

    uint32_t AddData(const DxShaderData& data);
    void Release(uint32_t id);
    IDirect3DPixelShader9* PixelShader(uint32_t id, const uint32_t (**constMap)[2],
                                       uint32_t* mapCount);
    IDirect3DVertexShader9* VertexShader(uint32_t dataId, uint32_t options, uint32_t fvf,
                                         uint32_t coordCount, const uint32_t* coords,
                                         uint32_t boneCount, const uint32_t (**constMap)[2],
                                         uint32_t* mapCount);
    // Gives 0 for an id that was never handed out as well as for one that has been freed.
    uint32_t References(uint32_t id) const {
        return id < m_shaderData.size() && m_shaderData[id] ? m_shaderData[id]->refs : 0;
    }

private:
    void DeleteVsEntry(DxVsEntry* entry);
    void DeleteData(DxShaderDataEntry* entry);

    // Working space for DxShaderGenerate, kept between calls so that its storage can be reused.
    // The contents mean nothing once VertexShader returns.
    std::vector<uint32_t> m_tokens;
    std::vector<uint32_t> m_bindings;
    // No reference is taken on the device, so it must outlive the cache.
    IDirect3DDevice9* m_device;
    // Holds both the shaders made from data and the generated ones; a generated one has 0xFFFFFFFF
    // as its key's dataId.
    std::unordered_multimap<uint32_t, DxVsEntry*> m_vsTable;
    std::vector<DxShaderDataEntry*> m_shaderData;
    // Ids whose slot in m_shaderData is null and may be given out again.
    std::vector<uint32_t> m_freeIds;
    std::unordered_multimap<uint32_t, DxShaderDataEntry*> m_psHash;
    std::unordered_multimap<uint32_t, DxShaderDataEntry*> m_vsHash;
};

CDxShaderCache::~CDxShaderCache() {
    std::vector<DxVsEntry*> entries;
    for (const auto& item : m_vsTable)
        entries.push_back(item.second);
    for (DxVsEntry* entry : entries)
        DeleteVsEntry(entry);
    for (DxShaderDataEntry* entry : m_shaderData)
        if (entry)
            DeleteData(entry);
    // Entries whose id was released but that still hang on (none in
    // practice: an entry goes with its last reference).
}

void CDxShaderCache::DeleteVsEntry(DxVsEntry* entry) {
    const uint32_t hash = KeyHash(entry->key);
    auto range = m_vsTable.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        // Other keys can have the same hash, so the node is picked by its pointer and erased
        // alone; erasing by hash would drop their entries too.
        if (it->second == entry) {
            m_vsTable.erase(it);
            break;
        }
    }
    // Null when the shader was refused.
    if (entry->shader)
        entry->shader->Release();
    delete entry;
}

// The table is chosen by the same flag that AddData chose it by, so the node is looked for where
// it was put.
void CDxShaderCache::DeleteData(DxShaderDataEntry* entry) {
    auto& table = entry->isPixelShader ? m_psHash : m_vsHash;
    auto range = table.equal_range(entry->hash);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == entry) {
            table.erase(it);
            break;
        }
    }
    // The vertex shaders go along with their data because their keys contain its id. If they
    // stayed, new data given the same id would find the old program's shader.
    for (DxVsEntry* vs : entry->vsEntries)
        DeleteVsEntry(vs);
    if (entry->pixelShader)
        entry->pixelShader->Release();
    delete entry;
}

uint32_t CDxShaderCache::AddData(const DxShaderData& data) {
    // The first token is read right below, so an empty program is not allowed.
    ASSERT_TEXT(data.tokens && data.tokenCount, "shader && shader->tokenCount");
    // The version token tells the kind: 0xFFFF in the high half is a pixel shader, as in
    // 0xFFFF0200 for ps_2_0, and 0xFFFE a vertex shader.
    const bool isPixelShader = (data.tokens[0] >> 16) == 0xFFFF;
    const uint32_t hash = ContentHash(data);
    auto& table = isPixelShader ? m_psHash : m_vsHash;
    DxShaderDataEntry* found = nullptr;
    auto range = table.equal_range(hash);
    for (auto it = range.first; it != range.second && !found; ++it)
        if (ContentEqual(*it->second, data))
            found = it->second;
    if (!found) {
        found = new DxShaderDataEntry;
        found->hash = hash;
        found->isPixelShader = isPixelShader;
        // Tokens, constants and names are all copied, so the caller may reuse or free its buffers
        // on return.
        found->tokens.assign(data.tokens, data.tokens + data.tokenCount);
        if (data.constantCount)
            found->constants.assign(data.constants, data.constants + data.constantCount);
        for (uint32_t i = 0; i < data.constantCount; ++i)
            found->names.emplace_back(data.names[i]);
        // The id freed last is used first: after ids 0, 1 and 2, releasing 1 makes the next new
        // program 1 and the one after it 3.
        if (!m_freeIds.empty()) {
            found->id = m_freeIds.back();
            m_freeIds.pop_back();
        } else {
            found->id = uint32_t(m_shaderData.size());
            // Only makes room; the slot is filled just below, in the same way as a reused one.
            m_shaderData.push_back(nullptr);
        }
        m_shaderData[found->id] = found;
        table.emplace(hash, found);
    }
    // A new entry starts at 0, so new and found entries alike gain the one reference that the
    // caller must give back through Release.
    ++found->refs;
    return found->id;
}

void CDxShaderCache::Release(uint32_t id) {
    DxShaderDataEntry* entry = id < m_shaderData.size() ? m_shaderData[id] : nullptr;
    ASSERT_TEXT(entry, "ptr");
    ASSERT_TEXT(entry->refs, "prevCount");
    if (--entry->refs)
        return;
    // The slot is emptied before the entry is deleted, so References answers 0 for the id and no
    // lookup reaches the old entry.
    m_shaderData[id] = nullptr;
    m_freeIds.push_back(id);
    DeleteData(entry);
}

IDirect3DPixelShader9* CDxShaderCache::PixelShader(uint32_t id, const uint32_t (**constMap)[2],
                                                   uint32_t* mapCount) {
    ASSERT_TEXT(id < m_shaderData.size(), "pixelShaderId < m_shaderData.Count()");
    DxShaderDataEntry* entry = m_shaderData[id];
    ASSERT_TEXT(entry && entry->id == id, "ptr->id == pixelShaderId");
    ASSERT_TEXT(entry->isPixelShader, "ptr->isPixelShader");
    if (!entry->made) {
        // Set before the attempt and whatever its outcome, so a refused shader is logged once and
        // not created again on each draw.
        entry->made = true;
        IDirect3DPixelShader9* shader = nullptr;
        const HRESULT result = CreatePixelShader(m_device, entry->tokens, &shader);
        if (FAILED(result)) {
            LogMsgA(2, "Failed to create pixel shader, result = 0x%x.", unsigned(result));
            shader = nullptr;
        }
        entry->pixelShader = shader;
        // Built for a refused shader too; the caller tells a refusal by the null return, not by
        // the map.
        entry->constMap = ConstantMap(*entry);
    }
    *constMap = reinterpret_cast<const uint32_t(*)[2]>(entry->constMap.data());
    *mapCount = uint32_t(entry->constMap.size() / 2);
    return entry->pixelShader;
}

IDirect3DVertexShader9* CDxShaderCache::VertexShader(uint32_t dataId, uint32_t options,
                                                     uint32_t fvf, uint32_t coordCount,
                                                     const uint32_t* coords, uint32_t boneCount,
                                                     const uint32_t (**constMap)[2],
                                                     uint32_t* mapCount) {
    // Zeroed in full, since KeysEqual compares the unused coords as well. With a data id the
    // remaining fields stay zero, so one entry serves that data whatever options, fvf or coords
    // the caller passes.
    DxVsKey key{};
    key.dataId = dataId;
    if (dataId == 0xFFFFFFFFu) {
        ASSERT_TEXT(coordCount < 8, "texGenCount < arrsize(key.texGen)");
        key.options = options;
        key.fvf = fvf;
        key.coordCount = coordCount;
        for (uint32_t i = 0; i < coordCount; ++i)
            key.coords[i] = coords[i];
    }
    const uint32_t hash = KeyHash(key);
    DxVsEntry* entry = nullptr;
    auto range = m_vsTable.equal_range(hash);
    for (auto it = range.first; it != range.second && !entry; ++it)
        if (KeysEqual(it->second->key, key))
            entry = it->second;
    if (!entry) {
        entry = new DxVsEntry;
        // The key keeps the options as they were asked for. A shader simplified below is found
        // again under the full request, without repeating the failed attempts.
        entry->key = key;
        m_vsTable.emplace(hash, entry);
        if (dataId != 0xFFFFFFFFu) {
            DxShaderDataEntry* data = dataId < m_shaderData.size() ? m_shaderData[dataId] : nullptr;
            ASSERT_TEXT(data, "data");
            ASSERT_TEXT(data->id == dataId, "data->id == vertexShaderId");
            ASSERT_TEXT(!data->isPixelShader, "!vsData->isPixelShader");
            // Ties the entry to its data, so that DeleteData removes it with the last reference.
            data->vsEntries.push_back(entry);
            entry->constMap = ConstantMap(*data);
            // The tokens come from a material file: a shader the device
            // refuses is null, and its material keeps to the fixed-function
            // stages.
            const HRESULT result = CreateVertexShader(m_device, data->tokens, &entry->shader);
            if (FAILED(result) || !entry->shader) {
                LogMsgA(2, "Failed to create vertex shader, result = 0x%x.", unsigned(result));
                if (entry->shader)
                    entry->shader->Release();
                entry->shader = nullptr;
            }
        } else {
            // Lowered step by step while the key keeps the original options.
            uint32_t asked = options;
            for (;;) {
                // A generator that reports no fit is handled like a refusal by the device: the
                // next simpler options are tried.
                const bool fits = DxShaderGenerate(m_tokens, m_bindings, asked, fvf, coordCount,
                                                   coords, boneCount);
                IDirect3DVertexShader9* shader = nullptr;
                if (fits && SUCCEEDED(CreateVertexShader(m_device, m_tokens, &shader)) && shader) {
                    entry->shader = shader;
                    // Copied, because the next generated shader overwrites m_bindings.
                    entry->constMap = m_bindings;
                    break;
                }
                LogMsgA(2, "Failed to create vertex shader, reducing complexity.\n");
                // Bits 3 to 5 count down first, then bits 0 to 2. Then bits 6 and 7 are forced to
                // 2 for one last try. Options of 0x4A run through 0x42, 0x41, 0x40 and 0x80, and a
                // failure at 0x80 ends the loop.
                if (asked & 0x38) {
                    asked -= 0x08;
                } else if (asked & 0x07) {
                    asked -= 0x01;
                } else if (((asked >> 6) & 3) == 2) {
                    // Nothing simpler is left. The entry stays in the table with a null shader and
                    // an empty map, and later requests with this key get null at once.
                    break;
                } else {
                    // Clears bits 0 to 6 and sets bit 7, so a field of 0, 1 or 3 becomes 2 while
                    // the bits above it are kept.
                    asked = (asked & ~0x7Fu) | 0x80;
                }
            }
        }
    }
    *constMap = reinterpret_cast<const uint32_t(*)[2]>(entry->constMap.data());
    *mapCount = uint32_t(entry->constMap.size() / 2);
    return entry->shader;
}

CDxShaderCache* IDxShaderCacheCreate(IDirect3DDevice9* device) {
    return new CDxShaderCache(device);
}

void IDxShaderCacheDestroy(CDxShaderCache* cache) {
    delete cache;
}

uint32_t IDxShaderCacheAddData(CDxShaderCache* cache, const DxShaderData& data) {
    return cache->AddData(data);
}

void IDxShaderCacheRelease(CDxShaderCache* cache, uint32_t id) {
    cache->Release(id);
}

uint32_t IDxShaderCacheReferences(const CDxShaderCache* cache, uint32_t id) {
    return cache->References(id);
}

// Returns null when the device refused the tokens. The map is valid until the id's last reference
// is released.
IDirect3DPixelShader9* IDxShaderCacheGetPixelShader(CDxShaderCache* cache, uint32_t id,
                                                    const uint32_t (**constMap)[2],
                                                    uint32_t* mapCount) {
    return cache->PixelShader(id, constMap, mapCount);
}

IDirect3DVertexShader9* IDxShaderCacheGetVertexShader(CDxShaderCache* cache,
                                                      const uint32_t (**constMap)[2],
                                                      uint32_t* mapCount, uint32_t dataId,
                                                      uint32_t options, uint32_t fvf,
                                                      uint32_t coordCount, const uint32_t* coords,
                                                      uint32_t boneCount) {
    return cache->VertexShader(dataId, options, fvf, coordCount, coords, boneCount, constMap,
                               mapCount);
}

// Does nothing when the context already has a cache, so repeated calls keep the ids already handed
// out.
void DxShaderCacheCreate(DxContext* context) {
    if (!context->shaderCache)
        context->shaderCache = IDxShaderCacheCreate(context->device);
}

// Nulling the pointer lets a second call pass without effect and lets DxShaderCacheCreate make a
// new cache later.
void DxShaderCacheDestroy(DxContext* context) {
    IDxShaderCacheDestroy(context->shaderCache);
    context->shaderCache = nullptr;
}

IDirect3DVertexShader9* DxShaderCacheGetVertexShader(DxContext* context, uint32_t dataId,
                                                     uint32_t options, uint32_t fvf,
                                                     uint32_t coordCount, const uint32_t* coords,
                                                     uint32_t maxBones,
                                                     const uint32_t (**constMap)[2],
                                                     uint32_t* mapCount) {
    ASSERT(context->shaderCache);
    return IDxShaderCacheGetVertexShader(context->shaderCache, constMap, mapCount, dataId,
                                         options, fvf, coordCount, coords, maxBones);
}

// The hooks are copied, so the caller's struct need not live on; null puts the device calls back.
// Shaders already made or refused stay as they are, and only a fresh cache or new content meets
// the new hooks.
void DxShaderCacheSetTestHooks(const DxShaderCacheTestHooks* hooks) {
    s_dxShaderCacheHooks = hooks ? *hooks : DxShaderCacheTestHooks{};
}
