// The composite characters before they exist: nothing to load; parts, their
// kinds and files are what a test scripts (by default no part is an item,
// every part is of kind 0 and needs no file). Loading and the controlled
// player are logged ("Stand-in: ...").
#include "game/composite/compositestandin.h"

#include <map>

#include "base/os/oserr.h"
#include "base/rtl/log.h"

namespace {

struct Part {
    bool item;
    uint32_t kind;
    uint32_t fileId;
};

std::map<uint32_t, Part> s_parts;
CompositeSummary s_summary;
bool s_hasSummary;
uint32_t s_flushCount;

}  // namespace

void CompositeStandInReset() {
    s_parts.clear();
    s_hasSummary = false;
    s_flushCount = 0;
    CompositeStandInResetUiTextures();
}

void CompositeStandInSetPart(uint32_t partId, bool item, uint32_t kind, uint32_t fileId) {
    s_parts[partId] = Part{item, kind, fileId};
}

void CompositeStandInSetSummary(const CompositeSummary* summary) {
    s_hasSummary = summary != nullptr;
    if (summary)
        s_summary = *summary;
}

uint32_t CompositeStandInFlushCount() {
    return s_flushCount;
}

void CompositeLoadData() {
    LogMsgA(LOG_VERBOSE, "Stand-in: CompositeLoadData()");
}

void CompositeShutdown() {
    LogMsgA(LOG_VERBOSE, "Stand-in: CompositeShutdown()");
}

void CompositeSetControlledPlayer(Composite* composite) {
    LogMsgA(LOG_VERBOSE, "Stand-in: CompositeSetControlledPlayer(%s)", composite ? "composite" : "none");
}

bool CompositeGetSummary(const Composite*, CompositeSummary* out) {
    if (!s_hasSummary)
        return false;
    *out = s_summary;
    return true;
}

bool CompositeIsItem(uint32_t partId) {
    auto it = s_parts.find(partId);
    return it != s_parts.end() && it->second.item;
}

uint32_t CompositeGetPartKind(uint32_t partId) {
    auto it = s_parts.find(partId);
    return it == s_parts.end() ? 0 : it->second.kind;
}

bool CompositeGetBodyPartPath(uint32_t partId, uint32_t, uint32_t) {
    return s_parts.count(partId) != 0;
}

void CompositeFlushCache() {
    ++s_flushCount;
}

uint32_t CompositeGetManifestFiles(uint32_t count, const uint32_t* partIds, uint32_t* out,
                                   uint32_t capacity) {
    uint32_t files = 0;
    for (uint32_t i = 0; i < count; ++i) {
        auto it = s_parts.find(partIds[i]);
        if (it == s_parts.end() || !it->second.fileId)
            continue;
        if (files < capacity)
            out[files] = it->second.fileId;
        ++files;
    }
    return files;
}

// Every part's file, in part order, as CompositeGetManifestFiles gives them.
uint32_t CompositeGetAllManifestFiles(uint32_t* out, uint32_t capacity) {
    uint32_t files = 0;
    for (const auto& part : s_parts) {
        if (!part.second.fileId)
            continue;
        if (files < capacity)
            out[files] = part.second.fileId;
        ++files;
    }
    return files;
}

// ---------------------------------------------------------------------------
// Items whose composite changed: recorded for the tests.

namespace {

std::vector<uint32_t> s_itemsChanged;

}  // namespace

void CompositeItemChanged(uint32_t itemId) {
    ASSERT_TEXT(itemId, "itemId");
    s_itemsChanged.push_back(itemId);
}

const std::vector<uint32_t>& CompositeStandInItemsChanged() {
    return s_itemsChanged;
}

void CompositeStandInResetItemsChanged() {
    s_itemsChanged.clear();
}

// --- UI textures -------------------------------------------------------------

#include "base/rtl/hash.h"

namespace {

// Textures have power-of-two sides: the 56 x 56 icon in one colour fills
// a 64 x 64 texture.
constexpr uint32_t UI_TEXTURE_SIDE = 64;
uint32_t s_uiTextureCount;

HGrTexture OneColorTexture(uint32_t color) {
    static uint32_t bits[UI_TEXTURE_SIDE * UI_TEXTURE_SIDE];
    for (uint32_t& texel : bits)
        texel = color;
    const uint32_t dims[2] = {UI_TEXTURE_SIDE, UI_TEXTURE_SIDE};
    ++s_uiTextureCount;
    // The level table of one level; the texture copies the bits.
    const void* levels[1] = {bits};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, dims, 1, 0);
}

}  // namespace

uint32_t CompositeStandInUiColor(uint32_t fileId, uint32_t flags, uint32_t value, uint32_t extra) {
    const uint32_t words[4] = {fileId, flags, value, extra};
    return 0xff000000u | (HashBytes(HASH_BYTES_START, words, sizeof(words)) & 0xffffffu);
}

void CompositeStandInResetUiTextures() {
    s_uiTextureCount = 0;
}

uint32_t CompositeStandInUiTextureCount() {
    return s_uiTextureCount;
}

HGrTexture CompositeBuildItemUiTexture(uint32_t fileId, uint32_t flags, uint8_t appearance0, uint8_t appearance1) {
    return OneColorTexture(
        CompositeStandInUiColor(fileId, flags, appearance0 | (uint32_t)appearance1 << 8, 0xffffffffu));
}

HGrTexture CompositeBuildUiTexture(uint32_t fileId, uint32_t flags, uint32_t value, uint32_t extra) {
    return OneColorTexture(CompositeStandInUiColor(fileId, flags, value, extra));
}

// ---------------------------------------------------------------------------
// Equipment slots of preview composites: recorded for tests until the
// composites dress their models.

#include <string>

#include "engine/gr/grtex2d.h"

namespace {

std::vector<CompositeStandInSlotCall> s_slotCalls;

}  // namespace

void CompositeSetSlot(Composite* composite, uint32_t slot, uint32_t itemId, uint32_t dye) {
    LogMsgA(LOG_VERBOSE, "Stand-in: CompositeSetSlot(%u, %u, 0x%x)", slot, itemId, dye);
    s_slotCalls.push_back(CompositeStandInSlotCall{composite, slot, itemId, dye});
}

const std::vector<CompositeStandInSlotCall>& CompositeStandInSlotCalls() {
    return s_slotCalls;
}

void CompositeStandInResetSlotCalls() {
    s_slotCalls.clear();
}

// ---------------------------------------------------------------------------
// Tabard textures: one-colour textures until the composites draw capes; the
// cape and tabard blits are recorded for tests, as records and as lines
// "Blit <slot> <cape words 0..6 or none> <team colour id>".

namespace {

uint32_t s_tabardTextureCount;
std::vector<CompositeStandInBlit> s_blits;
std::vector<std::string> s_blitLines;

// A modifiable one-colour texture of the tabard's aspect (the UI unpacks it
// in place).
HGrTexture TabardTexture(uint32_t color, uint32_t width) {
    std::vector<uint32_t> bits(width * width * 2, color);
    const uint32_t dims[2] = {width, width * 2};
    const void* levels[1] = {bits.data()};
    return GrTextureCreate(levels, GR_FORMAT_ARGB8888, dims, 1, GR_TEXTURE_ENABLE_MODIFICATION);
}

}  // namespace

HGrTexture CompositeCreateTexture(bool lowRes) {
    LogMsgA(LOG_VERBOSE, "Stand-in: CompositeCreateTexture(%d)", lowRes ? 1 : 0);
    ++s_tabardTextureCount;
    return lowRes ? TabardTexture(0xff404040u, 32) : TabardTexture(0xff808080u, 64);
}

void CompositeBlitTexture(HGrTexture, uint32_t slot, const uint32_t* tabard, uint32_t teamColorId) {
    ASSERT(teamColorId || tabard);
    std::string line = "Blit " + std::to_string(slot);
    if (tabard) {
        for (unsigned i = 0; i < 7; ++i)
            line += (i ? "." : " ") + std::to_string(tabard[i]);
    } else {
        line += " none";
    }
    line += " " + std::to_string(teamColorId);
    LogMsgA(LOG_VERBOSE, "Stand-in: Composite%s", line.c_str());
    if (s_blits.size() >= 4096)
        return;
    s_blitLines.push_back(line);
    CompositeStandInBlit blit = {};
    blit.slot = slot;
    blit.noCape = tabard == nullptr;
    for (uint32_t i = 0; tabard && i < 7; ++i)
        blit.cape[i] = tabard[i];
    blit.value = teamColorId;
    s_blits.push_back(blit);
}

uint32_t CompositeStandInTabardTextureCount() {
    return s_tabardTextureCount;
}

const std::vector<CompositeStandInBlit>& CompositeStandInBlits() {
    return s_blits;
}

const std::vector<std::string>& CompositeStandInBlitLines() {
    return s_blitLines;
}

void CompositeStandInResetBlits() {
    s_blitLines.clear();
    s_blits.clear();
}

void CompositeStandInResetTabards() {
    s_tabardTextureCount = 0;
    CompositeStandInResetBlits();
}
