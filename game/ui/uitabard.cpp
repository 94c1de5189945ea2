/*
 * Draws a cape picture in a UI control and lets controls with the same look share one picture
 * through a process-wide, reference-counted cache. Setting a tabard turns the value, cape words
 * and frame styles into a key, acquires the record for it and keeps the record's id in the
 * control. Painting looks the material up by that id, and the first paint composes it from the
 * key. Destroying the control, or setting another tabard, gives the reference back, and the last
 * release closes the material and frees the id. The cache has no lock, so its callers must stay on
 * one thread.
 */
#include "game/ui/uitabard.h"

#include <cstring>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "engine/gr/grtexmod.h"
#include "game/composite/composite.h"
#include "game/guild/guildcli.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/uitabard_int.h"

namespace {

constexpr uint32_t KEY_FLAG_NO_CAPE = 0x1;
constexpr uint32_t KEY_FLAG_LOW_RES = 0x2;
constexpr uint32_t KEY_FLAG_OVERLAY = 0x4;

constexpr uint32_t OVERLAY_FILE = 107270;
constexpr uint32_t OVERLAY_TEXTURE_FLAGS = 16;
constexpr uint32_t MATERIAL_SORT_FLAGS = 992;
constexpr uint32_t CONTENT_LAYER = 5;
constexpr uint32_t PAINT_CONTENT = 0x20;
// Also limits the height to 128, because the picture is twice as high as wide.
constexpr float MAX_WIDTH = 64;

// Hashed and compared as raw bytes, so every byte must be set: a key has to start zeroed, and the
// fields must leave no padding.
struct TabardKey {
    uint32_t value;
    uint32_t flags;
    uint32_t cape[7];
};
// Nine words of four bytes each; a new field must be matched in UI_TABARD_KEY_WORDS, which the
// test-side hash uses.
static_assert(sizeof(TabardKey) == 36, "a tabard key is 36 bytes");

// Owned by the cache and reachable two ways, through its hash chain and through the id table; both
// links must go before it is deleted.
struct TabardRecord {
    TabardKey key;
    uint32_t hash;
    TabardRecord* next;  // the hash slot's chain
    uint32_t refCount;
    HGrMaterial material;  // null until first drawn
    uint32_t tabardId;
};

// The process-wide cache: records by key hash, and by id.
struct TabardCache {
    TabardRecord* slots[UI_TABARD_HASH_SLOTS] = {};
    std::vector<TabardRecord*> ids{nullptr};  // id 0 reserved
    std::vector<uint32_t> freeIds;             // the most recently freed last
    // Live records, which equals the non-null entries of ids.
    uint32_t count = 0;
};

TabardCache s_cache;
UiTabardTestHooks s_uiTabardHooks;

// Different hashes can share a slot, for example 5 and 1029 with 1024 slots, so the full hash is
// compared first and the bytes decide.
TabardRecord* UiTabardFind(const TabardKey& key, uint32_t hash) {
    for (TabardRecord* r = s_cache.slots[hash % UI_TABARD_HASH_SLOTS]; r; r = r->next) {
        if (r->hash == hash && std::memcmp(&r->key, &key, sizeof(key)) == 0)
            return r;
    }
    return nullptr;
}

// Adds one reference per call, to be returned by one Release. A new record starts at zero
// references and reaches one through the shared increment at the end.
uint32_t Acquire(const TabardKey& key) {
    const uint32_t hash = HashBytes(HASH_BYTES_START, &key, sizeof(key));
    TabardRecord* record = UiTabardFind(key, hash);
    if (!record) {
        record = new TabardRecord{key, hash, nullptr, 0, nullptr, 0};
        TabardRecord** slot = &s_cache.slots[hash % UI_TABARD_HASH_SLOTS];
        record->next = *slot;
        *slot = record;
        // Reusing freed ids keeps the table from growing: after ids 3 and then 7 are freed, the
        // next new record gets 7 and the one after it 3.
        if (!s_cache.freeIds.empty()) {
            record->tabardId = s_cache.freeIds.back();
            s_cache.freeIds.pop_back();
            s_cache.ids[record->tabardId] = record;
        } else {
            record->tabardId = (uint32_t)s_cache.ids.size();
            s_cache.ids.push_back(record);
        }
        ++s_cache.count;
    }
    ++record->refCount;
    return record->tabardId;
}

// Turns a live id into its record; id 0, an id past the table and a freed id all fail the
// assertion.
TabardRecord* Validate(uint32_t tabardId) {
    ASSERT_TEXT(tabardId && tabardId < s_cache.ids.size() && s_cache.ids[tabardId], "m_idMgr.Validate(tabardId)");
    return s_cache.ids[tabardId];
}

void Release(uint32_t tabardId) {
    TabardRecord* record = Validate(tabardId);
    ASSERT_TEXT(record->refCount, "m_refCount");
    if (--record->refCount)
        return;
    s_cache.ids[tabardId] = nullptr;
    s_cache.freeIds.push_back(tabardId);
    // Walks the links rather than the records, so removing the head and removing a later record
    // are the same step. The loop needs no end test because a live record is in its chain.
    TabardRecord** link = &s_cache.slots[record->hash % UI_TABARD_HASH_SLOTS];
    while (*link != record)
        link = &(*link)->next;
    *link = record->next;
    // Still null when no paint came before the last release.
    HandleCloseSafe(record->material);
    delete record;
    --s_cache.count;
}

const uint32_t* OwnCape() {
    return s_uiTabardHooks.ownCape ? s_uiTabardHooks.ownCape() : GuildCliGetCape(0);
}

// Without a default device the answer is false, which sends the caller to the layered material.
bool DeviceAccepts(HGrMaterial material) {
    if (s_uiTabardHooks.validate)
        return s_uiTabardHooks.validate(material);
    return GrDeviceHasDefault() && GrDeviceValidateMaterial(nullptr, material);
}

HGrMaterial CreateMaterial(uint32_t layerCount, const HGrTexture* textures, const uint32_t* ops,
                           const uint32_t* layerFlags) {
    if (s_uiTabardHooks.createMaterial)
        return s_uiTabardHooks.createMaterial(layerCount, textures, ops, layerFlags, MATERIAL_SORT_FLAGS);
    return GrMaterialCreate(layerCount, textures, ops, layerFlags, nullptr, nullptr, MATERIAL_SORT_FLAGS, 0);
}

HGrTexture OverlayTexture() {
    wchar_t path[3];
    if (!FileIdToPath(OVERLAY_FILE, path))
        return nullptr;
    return GrTextureCreateFromFile(path, OVERLAY_TEXTURE_FLAGS);
}

// The composed picture of a key: the one-pass overlay material when the
// device takes it, else the layered one; null, with a log line, when
// neither can be made (the control then shows nothing).
HGrMaterial ComposeMaterial(const TabardKey& key) {
    HGrTexture textures[2] = {CompositeCreateTabardTexture((key.flags & KEY_FLAG_LOW_RES) ? 1u : 0u), nullptr};
    if (!textures[0]) {
        LogMsgA(LOG_WARNING, "Tabard: no composite texture");
        return nullptr;
    }
    // A null cape makes the composite take its colouring from the value instead.
    CompositeBlitTexture(textures[0], (key.flags & KEY_FLAG_LOW_RES) ? 1u : 0u, key.value,
                         (key.flags & KEY_FLAG_NO_CAPE) ? nullptr : key.cape);
    GrTextureUnpack(textures[0], 0);
    uint32_t layers = 1;
    HGrMaterial material = nullptr;
    if (key.flags & KEY_FLAG_OVERLAY) {
        textures[1] = OverlayTexture();
        if (textures[1]) {
            layers = 2;
            const uint32_t ops[2] = {0, 13};
            const uint32_t flags[2] = {0, 0};
            material = CreateMaterial(2, textures, ops, flags);
            // Clearing the refused material leads into the fallback below, which still has both
            // textures and two layers.
            if (material && !DeviceAccepts(material)) {
                HandleClose(material);
                material = nullptr;
            }
        } else {
            LogMsgA(LOG_WARNING, "Tabard: overlay texture %u not available", OVERLAY_FILE);
        }
    }
    // Reached without the overlay style or its texture (one layer, so only the first op counts),
    // or after the one-pass material failed (two layers).
    if (!material) {
        // The flip is in the quad's texture coordinates, so no layer takes
        // a texture transform.
        const uint32_t ops[2] = {7, 13};
        const uint32_t flags[2] = {0, 0};
        material = CreateMaterial(layers, textures, ops, flags);
        if (!material)
            LogMsgA(LOG_WARNING, "Tabard: the device gave no material (value %u, flags 0x%x)", key.value, key.flags);
    }
    // The local texture handles are closed whether or not a material was made.
    for (HGrTexture texture : textures)
        HandleCloseSafe(texture);
    return material;
}

// Holds exactly one cache reference while tabardId is nonzero.
class Tabard : public UiCtlInstance {
public:
    uint32_t tabardId = 0;

    // The value stays in the key even with a cape, so equal capes set with different values get
    // separate records. Styles are read here, so a later style change shows only after the next
    // Set.
    void Set(uint32_t value, const uint32_t* cape) {
        TabardKey key = {};
        key.value = value;
        if (cape)
            std::memcpy(key.cape, cape, sizeof(key.cape));
        else
            key.flags |= KEY_FLAG_NO_CAPE;
        if (FrameTestStyles(frameId, UI_TABARD_STYLE_LOW_RES))
            key.flags |= KEY_FLAG_LOW_RES;
        if (FrameTestStyles(frameId, UI_TABARD_STYLE_OVERLAY))
            key.flags |= KEY_FLAG_OVERLAY;
        // Acquired before the old id is released: setting the same tabard again goes from one
        // reference to two and back, where the other order would delete the record and its
        // material.
        const uint32_t id = Acquire(key);
        if (tabardId)
            Release(tabardId);
        tabardId = id;
        FrameInvalidate(frameId);
    }

    // A null cape leaves the current tabard in place; at creation that means id 0 and nothing
    // drawn.
    void TakeOwnCape() {
        if (const uint32_t* cape = OwnCape())
            Set(0, cape);
    }

    // The data points at the create parameter's pointer, hence the extra dereference. With the
    // own-guild style that parameter is ignored; with neither source the control stays empty until
    // FRAME_MSG_EX.
    void OnCreate(void* data) override {
        if (FrameTestStyles(frameId, UI_TABARD_STYLE_OWN_GUILD)) {
            FrameRegisterBroadcast(frameId, UI_TABARD_MSG_OWN_CAPE);
            TakeOwnCape();
        } else if (const void* create = data ? *static_cast<void* const*>(data) : nullptr) {
            const auto* set = static_cast<const UiTabardSet*>(create);
            Set(set->value, set->cape);
        }
        FrameSetMouseFlags(frameId, 0, 0xffffffffu);
    }

    void OnDestroy() override {
        if (tabardId)
            Release(tabardId);
        tabardId = 0;
    }

    void OnPaint(void* data) override {
        const auto* paint = static_cast<const FrameMsgPaint*>(data);
        if (!(paint->layers & PAINT_CONTENT) || !tabardId)
            return;
        // A failed composition is not remembered, so each later paint tries again.
        const HGrMaterial material = IUiTabardMaterial(tabardId);
        if (!material)
            return;
        const FrameRect rect = IUiTabardPictureRect(paint->clientRect);
        // The composite is stored upside down: the quad reads it from the
        // bottom row up.
        FrameAddMaterial(frameId, rect, material, FramePoint{1, -1}, FramePoint{0, 1}, CONTENT_LAYER,
                         nullptr);
    }

    // Takes the width first and gives way to the height if needed: for 200 by 50 available, 64 by
    // 128 is too high, so the result is 25 by 50.
    void OnMeasure(void* data) override {
        const auto* measure = static_cast<const FrameMsgMeasure*>(data);
        float width = measure->availWidth < MAX_WIDTH ? measure->availWidth : MAX_WIDTH;
        float height = 2 * width;
        if (height > measure->availHeight) {
            height = measure->availHeight;
            width = height / 2;
        }
        *measure->size = FrameSize{width, height};
    }
};

Tabard* TabardOf(const FrameMsgHdr* hdr) {
    return static_cast<Tabard*>(UiCtlInstanceFromMsg(hdr));
}

}  // namespace

// The table is copied, so the caller's need not outlive the call.
void UiTabardSetTestHooks(const UiTabardTestHooks* hooks) {
    s_uiTabardHooks = hooks ? *hooks : UiTabardTestHooks{};
}

uint32_t IUiTabardHashKey36(const uint32_t key[UI_TABARD_KEY_WORDS]) {
    return HashBytes(HASH_BYTES_START, key, UI_TABARD_KEY_WORDS * 4);
}

// The record keeps ownership of the material: callers must not close it, and it is gone after the
// last release of the id.
HGrMaterial IUiTabardMaterial(uint32_t tabardId) {
    TabardRecord* record = Validate(tabardId);
    if (!record->material)
        record->material = ComposeMaterial(record->key);
    return record->material;
}

FrameRect IUiTabardPictureRect(const FrameRect& client) {
    const float w = client.x1 - client.x0;
    const float h = client.y1 - client.y0;
    FrameRect rect = client;
    // For 400 by 100 the picture is 50 wide and starts at x 175; for 40 by 200 it is 80 high and
    // starts at y 60. A zero height skips the division and takes the other branch.
    if (h > 0 && w / h > 0.5f) {
        rect.x0 = client.x0 + (w - h / 2) / 2;
        rect.x1 = rect.x0 + h / 2;
    } else {
        rect.y0 = client.y0 + (h - 2 * w) / 2;
        rect.y1 = rect.y0 + 2 * w;
    }
    return rect;
}

uint32_t IUiTabardRecordCount() {
    return s_cache.count;
}

// Unlike Validate, a bad id is an ordinary answer here, and the outputs are then left untouched.
bool IUiTabardGetRecord(uint32_t tabardId, uint32_t* refCount, HGrMaterial* material) {
    if (!tabardId || tabardId >= s_cache.ids.size() || !s_cache.ids[tabardId])
        return false;
    *refCount = s_cache.ids[tabardId]->refCount;
    *material = s_cache.ids[tabardId]->material;
    return true;
}

uint32_t IUiTabardGetId(uint32_t frameId) {
    uint32_t id = 0;
    FrameSendMessage(frameId, FRAME_MSG_EX + 1, nullptr, &id);
    return id;
}

int UiTabardProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
    case FRAME_MSG_CLASS_UNREGISTER:
        return 0;
    case FRAME_MSG_EX: {
        const auto* set = static_cast<const UiTabardSet*>(param);
        ASSERT(set);
        TabardOf(hdr)->Set(set->value, set->cape);
        return 1;
    }
    case FRAME_MSG_EX + 1:
        *static_cast<uint32_t*>(out) = TabardOf(hdr)->tabardId;
        return 1;
    case UI_TABARD_MSG_OWN_CAPE:
        TabardOf(hdr)->TakeOwnCape();
        return 1;
    // OnMeasure runs last so that the size left for the caller is the tabard's own, while the
    // base's return value is kept.
    case FRAME_MSG_MEASURE: {
        const int result = UiCtlInstanceRun<Tabard>(hdr, param, out);
        TabardOf(hdr)->OnMeasure(param);
        return result;
    }
    default:
        return UiCtlInstanceRun<Tabard>(hdr, param, out);
    }
}
