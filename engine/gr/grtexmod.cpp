/*
 * Adjusts, blits, copies, shrinks and unpacks the pixels of 2-D textures in system memory, at once
 * or later. A request becomes a heap record that Ask either runs and deletes or hands to
 * GrTexModQueue, which appends it to the lists of its target and, if it has one, its source, and
 * puts those textures on the pending list. IGrTextureProcessMods runs a record only when it heads
 * both lists, which keeps the order across textures, and then follows the other texture's list. A
 * static count of spent units, compared with a limit, can hold back unforced work until the count
 * is reset.
 */
#include "engine/gr/grtexmod.h"

#include <cstring>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex2d_int.h"
#include "engine/gr/img/imgadj.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgmip.h"
#include "engine/gr/img/imgunpack.h"

// One pending modification: in the source's list (when it has a source) and
// in the target's.
struct CIGrTextureMod {
    // The reference is taken in GrTexModQueue and given back in FreeMod; a record that Ask runs
    // directly holds none.
    CIGrTexture2dData* source = nullptr;  // holds one reference
    // Not reference counted, so a target's queued records must be run or freed before its data
    // goes away.
    CIGrTexture2dData* target = nullptr;
    // A std::list iterator stays valid while other elements come and go, so FreeMod can erase the
    // record from either list without a search. GrTexModQueue sets both, this one only when there
    // is a source.
    std::list<CIGrTextureMod*>::iterator inSource;
    std::list<CIGrTextureMod*>::iterator inTarget;
    uint32_t m_modType = 0;
    float color[5] = {};  // brightness, contrast, hue, saturation, value
    uint32_t x = 0, y = 0;  // blit destination
    Rect2u rect = {};      // blit source rectangle as asked
    uint32_t level = 0;    // blit source level
    uint32_t flags = 0;    // blit flags
    uint32_t markChanged = 0;
    uint32_t variant = 0;
};

namespace {

constexpr uint32_t NO_LIMIT = 0xFFFFFFFFu;
constexpr uint32_t BIG_BLEND_SIDE = 64;

// Units spent since the last reset. Forced work adds to it too, so it can go well past the limit.
uint32_t s_modCount;
uint32_t s_modLimit = GR_TEXMOD_FRAME_LIMIT;

// The test comes before the work, not after it, so one piece may overshoot: a blend costing 10
// that starts at 59 ends at 69, and the next request waits.
bool OverBudget() {
    return s_modCount >= s_modLimit;
}

// Halves per level but never below 1: 16 x 2 at level 3 gives 2 x 0, returned as 2 x 1. The shift
// needs a level below 32, so DoBlt calls this only after testing the level against the source's
// level count.
Coord2u GrTexModLevelDims(const Coord2u& dims, uint32_t level) {
    Coord2u out = {dims.x >> level, dims.y >> level};
    if (!out.x)
        out.x = 1;
    if (!out.y)
        out.y = 1;
    return out;
}

Rect2u Whole(const CIGrTexture2dData* data) {
    return Rect2u{0, 0, data->m_dims.x, data->m_dims.y};
}

// Checked again when the work runs, since a record may have waited in between and
// IGrTextureQueueCopy does not pass through TargetOf.
void CheckTarget(const CIGrTexture2dData* t) {
    ASSERT_TEXT(t->m_flags & GR_TEXTURE_ENABLE_MODIFICATION,
                "m_flags & GR_TEXTURE_ENABLE_MODIFICATION");
    ASSERT_TEXT(!(t->m_flags & DDI_TEXTURE_RENDER_TARGET), "!(m_flags & DDI_TEXTURE_RENDER_TARGET)");
}

void DoAdjustColor(CIGrTexture2dData* t, const float color[5]) {
    CheckTarget(t);
    if (!t->m_valid)
        return;
    // Both adjustments are folded into one matrix, so the pixels are transformed once; a neutral
    // group leaves the matrix as it is.
    ImgAdjMatrix matrix;
    ImgAdjMatrixIdentity(&matrix);
    if (color[0] != 0 || color[1] != 1)
        ImgAdjMatrixBrightnessContrast(color[0], color[1], &matrix);
    if (color[2] != 0 || color[3] != 1 || color[4] != 1)
        ImgAdjMatrixHueSaturation(color[2], color[3], color[4], &matrix);
    if (t->m_bits)
        ImgAdjApplyMatrix(t->m_bits, t->m_format, t->m_dims, t->m_levels, &matrix);
    t->AddDirtyRect(Whole(t));
    // Neutral values cost a unit like any others.
    ++s_modCount;
}

void DoBlt(CIGrTexture2dData* t, CIGrTexture2dData* s, uint32_t x, uint32_t y, Rect2u rect,
           uint32_t level, uint32_t flags) {
    // The target's checks come first, then the source's, then the clamping. A blit that returns
    // early marks nothing dirty and costs nothing.
    CheckTarget(t);
    if (!t->m_valid)
        return;
    ASSERT_TEXT(t->m_ready, "m_ready");
    bool newBits = false;
    if (!t->m_bits) {
        t->m_bits = ImgMemAlloc(t->m_format, t->m_dims, t->m_levels, nullptr);
        newBits = true;
        // This compares the size as asked, before clamping. A whole copy from GrTextureCopy has
        // corners 0 and 0xFFFFFFFF, so its width never equals the target's and the new levels are
        // cleared first.
        if (rect.x1 - rect.x0 != t->m_dims.x || rect.y1 - rect.y0 != t->m_dims.y) {
            for (uint32_t i = 0; i < t->m_levels; ++i)
                std::memset(t->m_bits[i], 0, (size_t)ImgCalcFormatLevelSize(t->m_format, t->m_dims, i));
        }
    }
    ASSERT_TEXT(s->m_bits, "source.m_bits");
    ASSERT_TEXT(s->m_ready, "source.m_ready");
    if (!s->m_valid)
        return;
    if (!t->m_levels || level >= s->m_levels) {
        LogMsg(LOG_DIAGNOSTIC, L"ProcessBlt(): Level offset beyond available level data");
        return;
    }
    const Coord2u tdims = t->m_dims;
    const Coord2u sdims = GrTexModLevelDims(s->m_dims, level);
    // Clamping the position first keeps the subtractions below from going negative. A negative
    // position arrives as a huge unsigned value and ends at the target's far edge, which leaves an
    // empty rectangle.
    x = x < tdims.x ? x : tdims.x;
    y = y < tdims.y ? y : tdims.y;
    rect.x1 = rect.x1 < sdims.x ? rect.x1 : sdims.x;
    rect.y1 = rect.y1 < sdims.y ? rect.y1 : sdims.y;
    // Cuts the rectangle to the room right of x in the target. With a target 16 wide, x = 12 and a
    // source span of 0 to 8, the end becomes min(8, 16 + 0 - 12) = 4.
    rect.x1 = rect.x1 < tdims.x + rect.x0 - x ? rect.x1 : tdims.x + rect.x0 - x;
    rect.y1 = rect.y1 < tdims.y + rect.y0 - y ? rect.y1 : tdims.y + rect.y0 - y;
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1) {
        LogMsg(LOG_DIAGNOSTIC, L"ProcessBlt(): Rectangle entirely outside bounds");
        return;
    }
    // Levels left in the source from the chosen one down, capped by the target's: a source of 4
    // levels read from level 1 fills at most 3.
    uint32_t levels = s->m_levels - level;
    if (levels > t->m_levels)
        levels = t->m_levels;
    uint32_t passes = 0;
    // The position needs no test of its own: with rect.x0 = 0, the clamp above limits rect.x1 to
    // tdims.x - x, so it can equal the full width only when x is 0. The same holds for y.
    if (tdims.x == sdims.x && tdims.y == sdims.y && rect.x0 == 0 && rect.y0 == 0 &&
        rect.x1 == sdims.x && rect.y1 == sdims.y) {
        ImgBlt(t->m_bits, nullptr, t->m_format, nullptr, s->m_bits + level, nullptr, s->m_format,
               nullptr, tdims, levels, flags, &passes);
        // The whole-image path replaces the top levels, so those the source could not supply are
        // rebuilt from them.
        if (levels < t->m_levels)
            ImgMipBuild(t->m_bits, t->m_format, tdims, nullptr, levels, t->m_levels);
    } else {
        // The source's own levels bound how far down the rectangle goes.
        ImgBltRect(t->m_bits, nullptr, t->m_format, Coord2u{x, y}, tdims, nullptr,
                   s->m_bits + level, nullptr, s->m_format, rect, sdims, nullptr, levels, flags,
                   &passes);
    }
    if (passes > 1)
        GrPerfReportBlit(__FILE__, __LINE__, "ProcessBlt()", t->m_format, s->m_format, flags);
    // Freshly allocated bits count as a change of the whole texture, not as a dirty rectangle.
    // Otherwise the rectangle is given in target coordinates, with its end exclusive.
    if (newBits)
        t->MarkWholeChanged();
    else if (level)
        t->AddDirtyRect(Whole(t));
    else
        t->AddDirtyRect(Rect2u{x, y, x + rect.x1 - rect.x0, y + rect.y1 - rect.y0});
    // The cost goes by the source's level 0 size, whatever rectangle or level was read. A side of
    // exactly 64 still costs 1.
    if (flags & GR_BLT_BLEND)
        s_modCount += (s->m_dims.x > BIG_BLEND_SIDE || s->m_dims.y > BIG_BLEND_SIDE) ? 10 : 1;
}

void DoRemoveLevel(CIGrTexture2dData* t, uint32_t markChanged) {
    CheckTarget(t);
    if (!t->m_valid)
        return;
    const Coord2u block = ImgFmtGetBlockSize(t->m_format);
    // Either side reaching the block size stops the shrinking, even with levels left: a 4 x 4 DXT1
    // texture keeps its three levels.
    if (t->m_levels > 1 && t->m_dims.x != block.x && t->m_dims.y != block.y) {
        // ImgMemRemoveLevels is given the size and level count of the chain that remains, so both
        // are worked out before the fields change.
        const Coord2u dims = GrTexModLevelDims(t->m_dims, 1);
        if (t->m_bits)
            t->m_bits = ImgMemRemoveLevels(t->m_bits, t->m_format, dims, t->m_levels - 1);
        t->m_dims = dims;
        --t->m_levels;
        if (markChanged)
            t->MarkWholeChanged();
    } else {
        LogMsg(LOG_DIAGNOSTIC, L"ProcessRemoveLevel(): Attempted to remove last level");
    }
}

void DoUnpack(CIGrTexture2dData* t, uint32_t variant) {
    CheckTarget(t);
    if (!t->m_valid)
        return;
    if (t->m_bits)
        ImgUnpack(t->m_bits, t->m_format, t->m_dims, t->m_levels, variant);
    t->AddDirtyRect(Whole(t));
    ++s_modCount;
}

void Run(CIGrTextureMod* mod) {
    CIGrTexture2dData* t = mod->target;
    switch (mod->m_modType) {
    case GR_TEXMOD_ADJUST_COLOR: DoAdjustColor(t, mod->color); break;
    case GR_TEXMOD_BLT: DoBlt(t, mod->source, mod->x, mod->y, mod->rect, mod->level, mod->flags); break;
    case GR_TEXMOD_COPY: IGrTextureDoCopy(t, mod->source); break;
    case GR_TEXMOD_REMOVE_LEVEL: DoRemoveLevel(t, mod->markChanged); break;
    case GR_TEXMOD_UNPACK: DoUnpack(t, mod->variant); break;
    default: ErrReportAssertion("No valid case for switch variable 'm_modType'", __FILE__, __LINE__);
    }
}

// Takes a record out of both lists (a texture whose list empties leaves the
// pending list), releases its source and frees it.
void FreeMod(CIGrTextureMod* mod) {
    // Both pointers are copied out because the record is deleted before the source is released.
    // DecRef comes last, as it may drop the source's final reference and the source's list must no
    // longer name the record by then.
    CIGrTexture2dData* source = mod->source;
    CIGrTexture2dData* target = mod->target;
    target->m_mods.erase(mod->inTarget);
    if (target->m_mods.empty())
        IGrTextureUnlinkPending(target);
    if (source) {
        source->m_mods.erase(mod->inSource);
        if (source->m_mods.empty())
            IGrTextureUnlinkPending(source);
    }
    delete mod;
    if (source)
        source->DecRef();
}

// Appending to both lists at the same moment is what fixes the record's place in the order of each
// texture. The source is linked as pending before the target, so the drain meets it first if
// neither was pending yet.
void GrTexModQueue(CIGrTextureMod* mod, CIGrTexture2dData* target, CIGrTexture2dData* source) {
    ASSERT_TEXT(target, "target");
    ASSERT_TEXT(target != source, "target != source");
    ASSERT_TEXT(!target->IsRenderTarget(), "!target->IsRenderTarget()");
    ASSERT_TEXT(!source || !source->IsRenderTarget(), "!source || !source->IsRenderTarget()");
    mod->target = target;
    mod->source = source;
    if (source) {
        source->IncRef();
        mod->inSource = source->m_mods.insert(source->m_mods.end(), mod);
        IGrTextureLinkPending(source);
    }
    mod->inTarget = target->m_mods.insert(target->m_mods.end(), mod);
    IGrTextureLinkPending(target);
    target->MarkWholeChanged();
}

// Runs the work now when the target (and source) is idle and the budget
// allows, else queues it.
void Ask(CIGrTextureMod* mod, CIGrTexture2dData* target, CIGrTexture2dData* source) {
    // A target with anything queued is not idle even if its pixels are ready; running now would
    // overtake the earlier work.
    const bool idle = target->m_mods.empty() && target->m_ready && (!source || source->IsReady());
    // Removing a level from an idle texture ignores the budget, because it costs no units. Once
    // queued, it waits for the budget like the rest.
    if (idle && (mod->m_modType == GR_TEXMOD_REMOVE_LEVEL || !OverBudget())) {
        // This path enters no list and takes no reference, so a plain delete is enough; FreeMod
        // would erase through iterators that were never set.
        mod->target = target;
        mod->source = source;
        Run(mod);
        delete mod;
        return;
    }
    GrTexModQueue(mod, target, source);
}

// The target of a change: its own data, which must be modifiable.
CIGrTexture2dData* TargetOf(HGrTexture texture, const char* pointerText, const char* flagText) {
    auto* ref = static_cast<CIGrTextureRef*>(HandleGetObject(texture, HANDLE_KEY("grtx")));
    ASSERT_TEXT(ref, pointerText);
    ASSERT_TEXT(ref->m_data->GetType() == DDI_TEXTURE_2D,
                "IGrTextureGetType(texture) == DDI_TEXTURE_2D");
    // Must come before m_data is read, since it can put new data behind the handle.
    IGrTextureMakeUnique(ref);
    auto* data = static_cast<CIGrTexture2dData*>(ref->m_data);
    ASSERT_TEXT(data->GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION, flagText);
    return data;
}

CIGrTexture2dData* TargetOf(HGrTexture texture) {
    return TargetOf(texture, "texturePtr", "data.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
}

}  // namespace

// ---------------------------------------------------------------------------
// Asking for changes.

void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue,
                          float saturation, float value) {
    CIGrTexture2dData* target = TargetOf(texture);
    auto* mod = new CIGrTextureMod;
    mod->m_modType = GR_TEXMOD_ADJUST_COLOR;
    const float color[5] = {brightness, contrast, hue, saturation, value};
    std::memcpy(mod->color, color, sizeof color);
    Ask(mod, target, nullptr);
}

void GrTextureBlt(HGrTexture dst, const int32_t pos[2], HGrTexture src, const int32_t rect[4],
                  uint32_t level, uint32_t flags) {
    ASSERT(pos && rect);
    auto* sourceRef = static_cast<CIGrTextureRef*>(HandleGetObject(src, HANDLE_KEY("grtx")));
    ASSERT_TEXT(sourceRef, "sourcePtr");
    ASSERT_TEXT(sourceRef->m_data->GetType() == DDI_TEXTURE_2D,
                "IGrTextureGetType(source) == DDI_TEXTURE_2D");
    CIGrTexture2dData* target =
        TargetOf(dst, "destPtr", "destData.GetFlags() & GR_TEXTURE_ENABLE_MODIFICATION");
    // Read only after TargetOf, which can replace the data behind a handle.
    auto* source = static_cast<CIGrTexture2dData*>(sourceRef->m_data);
    auto* mod = new CIGrTextureMod;
    mod->m_modType = GR_TEXMOD_BLT;
    mod->x = (uint32_t)pos[0];
    mod->y = (uint32_t)pos[1];
    mod->rect = Rect2u{(uint32_t)rect[0], (uint32_t)rect[1], (uint32_t)rect[2], (uint32_t)rect[3]};
    mod->level = level;
    mod->flags = flags;
    Ask(mod, target, source);
}

void GrTextureCopy(HGrTexture dst, const int32_t pos[2], HGrTexture src, uint32_t flags) {
    // The corners of -1 become 0xFFFFFFFF as unsigned values, and DoBlt clamps them to the
    // source's size.
    const int32_t whole[4] = {0, 0, -1, -1};
    GrTextureBlt(dst, pos, src, whole, 0, flags);
}

void GrTextureRemoveLevel(HGrTexture texture, uint32_t markChanged) {
    CIGrTexture2dData* target = TargetOf(texture);
    auto* mod = new CIGrTextureMod;
    mod->m_modType = GR_TEXMOD_REMOVE_LEVEL;
    mod->markChanged = markChanged;
    Ask(mod, target, nullptr);
}

void GrTextureUnpack(HGrTexture texture, uint32_t variant) {
    CIGrTexture2dData* target = TargetOf(texture);
    auto* mod = new CIGrTextureMod;
    mod->m_modType = GR_TEXMOD_UNPACK;
    mod->variant = variant ? 1 : 0;
    Ask(mod, target, nullptr);
}

void GrTextureLimitModifications(uint32_t on) {
    // The count is left alone, so switching the limit off lets work through at once even after 60
    // units are spent.
    s_modLimit = on ? GR_TEXMOD_FRAME_LIMIT : NO_LIMIT;
}

void GrTextureResetModificationCount() {
    s_modCount = 0;
}

uint32_t IGrTextureGetModificationCount() {
    return s_modCount;
}

// ---------------------------------------------------------------------------
// Running the queue.

void IGrTextureQueueCopy(CIGrTexture2dData* target, CIGrTexture2dData* source) {
    auto* mod = new CIGrTextureMod;
    mod->m_modType = GR_TEXMOD_COPY;
    GrTexModQueue(mod, target, source);
}

void IGrTextureDoCopy(CIGrTexture2dData* t, CIGrTexture2dData* s) {
    // A copy runs even into a texture whose source failed: the copy shows
    // the source's placeholder and takes over its validity.
    CheckTarget(t);
    // The old bits go first because format, size and level count are all about to change, and
    // m_bits must match them.
    if (t->m_bits) {
        MemFree(t->m_bits);
        t->m_bits = nullptr;
    }
    t->m_format = s->m_format;
    t->m_dims = s->m_dims;
    // A full chain is made even from a source with fewer levels: a 16 x 16 source with one level
    // gives a target of five, one copied and four built below.
    t->m_levels = (t->m_flags & GR_TEXTURE_NO_MIPS) || !s->m_dims.x || !s->m_dims.y
                      ? 1
                      : ImgCalcLevelCount(s->m_dims);
    t->m_valid = s->m_valid;
    if (s->m_bits) {
        t->m_bits = ImgMemAlloc(t->m_format, t->m_dims, t->m_levels, nullptr);
        const uint32_t levels = t->m_levels < s->m_levels ? t->m_levels : s->m_levels;
        uint32_t passes = 0;
        ImgBlt(t->m_bits, nullptr, t->m_format, nullptr, s->m_bits, nullptr, s->m_format, nullptr,
               t->m_dims, levels, 0, &passes);
        if (levels < t->m_levels)
            ImgMipBuild(t->m_bits, t->m_format, t->m_dims, nullptr, levels, t->m_levels);
    }
    // Until this is set, IGrTextureProcessMods lets nothing but a leading copy run on the texture,
    // so it also opens the way for the changes queued behind the copy.
    t->m_ready = 1;
    t->MarkWholeChanged();
}

void IGrTextureProcessMods(CIGrTexture2dData* data, bool force) {
    if (data->m_mods.empty())
        return;
    const CIGrTextureMod* first = data->m_mods.front();
    // A texture that is not ready can still be the target of a copy, which is what makes it ready.
    // Other work has to wait for its pixels.
    if (!data->m_ready && !(first->m_modType == GR_TEXMOD_COPY && first->target == data))
        return;
    if (!force && OverBudget())
        return;
    // FreeMod may release the record's reference to this very texture, so the loop holds one of
    // its own.
    data->IncRef();
    while (!data->m_mods.empty()) {
        if (!force && OverBudget())
            break;
        CIGrTextureMod* mod = data->m_mods.front();
        CIGrTexture2dData* other = mod->target == data ? mod->source : mod->target;
        if (other) {
            const bool otherReady =
                other->m_ready || (mod->m_modType == GR_TEXMOD_COPY && mod->target == other);
            // The record must head the other texture's list as well, or it would overtake earlier
            // work there.
            if (other->m_mods.front() != mod || !otherReady) {
                if (force && other->m_file && other->m_file->file && !other->m_ready) {
                    other->LoadNow();
                    // Loading can change the lists, so the front record is fetched and checked
                    // afresh.
                    continue;
                }
                break;
            }
            other->IncRef();
        }
        ASSERT_TEXT(mod->target->m_mods.front() == mod, "m_linkTarget.data->m_modHead == this");
        ASSERT_TEXT(!mod->source || mod->source->m_mods.front() == mod,
                    "!m_linkSource.data || (m_linkSource.data->m_modHead == this)");
        Run(mod);
        FreeMod(mod);
        if (other) {
            // Removing the record may have brought work of the other texture to the front, so its
            // list is followed now, under the same force setting.
            IGrTextureProcessMods(other, force);
            other->DecRef();
        }
    }
    if (data->m_mods.empty())
        IGrTextureUnlinkPending(data);
    data->DecRef();
}

void IGrTextureDrainMods() {
    std::list<CIGrTexture2dData*>& pending = IGrTexturePendingList();
    std::vector<CIGrTexture2dData*> aside;
    while (!pending.empty() && !OverBudget()) {
        CIGrTexture2dData* data = pending.front();
        data->IncRef();
        IGrTextureProcessMods(data, false);
        // Still pending means it is blocked or the budget ran out. Taking it off the list lets the
        // loop reach the next texture and guarantees that it ends; the reference is kept until the
        // second loop.
        if (data->m_inPending) {
            // Not retried this frame.
            IGrTextureUnlinkPending(data);
            aside.push_back(data);
        } else {
            data->DecRef();
        }
    }
    for (CIGrTexture2dData* data : aside) {
        // A texture set aside may have been finished since through another one's list, and then it
        // stays off. The rest go to the front one by one, which reverses them: A, B, C set aside
        // return as C, B, A.
        if (!data->m_mods.empty()) {
            IGrTextureUnlinkPending(data);
            data->m_pendingPos = pending.insert(pending.begin(), data);
            data->m_inPending = true;
        }
        data->DecRef();
    }
}

// Works from the newest record back and stops at the first one whose result can still be seen.
// Given a colour change of this texture followed by a blit from it into an owned one, the blit
// stops the loop and the colour change stays, since the blit reads its result. FreeMod may release
// references to data, so the caller must keep it alive throughout.
void IGrTextureDropUnobservableMods(CIGrTexture2dData* data) {
    while (!data->m_mods.empty()) {
        CIGrTextureMod* mod = data->m_mods.back();
        CIGrTexture2dData* target = mod->target;
        const bool unobservable =
            target == data || (target->m_mods.back() == mod && !target->m_ownerCount);
        if (!unobservable)
            break;
        FreeMod(mod);
    }
}

// Discards the records unrun, whether this texture is their target or their source. The caller
// must keep data alive, as each record that reads from it gives back a reference.
void IGrTextureFreeMods(CIGrTexture2dData* data) {
    while (!data->m_mods.empty())
        FreeMod(data->m_mods.front());
}
