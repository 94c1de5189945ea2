// The render cache: the draw list (every visible frame in draw order, with
// its depth) and the command list that turns it into viewport changes,
// batched model draws and render messages. Both are kept from update to
// update and rebuilt only when invalidated, so an update in which nothing
// changed replays the stored commands.
#include <algorithm>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/frame/frame_int.h"

namespace {

enum : uint32_t {
    CMD_MODELS = 0,
    CMD_RENDER_MSG = 1,
    CMD_CLIENT_VIEWPORT = 2,
    CMD_FRAME_VIEWPORT = 3,
};

// For CMD_MODELS, a is the start in RenderCache::models and b the number of models. For the other
// types a is an index into RenderCache::frames and b stays 0.
struct Command {
    uint32_t type, a, b;
};

struct Phase {
    uint32_t firstLayer, lastLayer;
    bool childClip;
};

// Content layers 0 to 3 and layer 9 are clipped to the frame's own rectangle, layers 4 to 8 to its
// child clip rectangle. The phases run in this order, so layer 9 comes after the child-clipped
// ones.
constexpr Phase PHASES[3] = {{0, 3, false}, {4, 8, true}, {9, 9, false}};

struct RenderCache {
    TArray<Frame*> drawList;        // empty: invalid
    TArray<Command> commands;       // empty: not built
    TArray<HGrModel> models;        // referenced by model commands, each cached once
    TArray<Frame*> frames;          // referenced by the other commands
    // Filled by BuildCommands and emptied by Flush; entry n collects the nth non-empty layer of
    // the frames being batched together.
    TArray<HGrModel> batches[FRAME_CONTENT_LAYERS * 3];
    uint32_t batchCount = 0;        // batches holding models
    TArray<Frame*> popups;
    TArray<Frame*> overlays;
    uint32_t builds = 0;
};

RenderCache* s_cache;
// Counts live render nodes, not caches; the cache is freed when it returns to zero.
uint32_t s_cacheCount;

RenderCache& Cache() {
    if (!s_cache)
        s_cache = new (MEM_ALLOC(sizeof(RenderCache), 0)) RenderCache;
    return *s_cache;
}

bool Hidden(const Frame* frame) {
    return (frame->state & FRAME_STATE_HIDING_MASK) != 0;
}

// Needed for popups and overlays: Collect starts at them directly, so it would miss a hidden
// ancestor.
bool VisibleChain(const Frame* frame) {
    for (const Frame* f = frame; f; f = IFrameGetParent(f)) {
        if (Hidden(f))
            return false;
    }
    return true;
}

// Appends frame and its subtree from depth d; returns the largest depth used.
int32_t Collect(RenderCache& cache, Frame* frame, int32_t depth) {
    // Reports that no depth was used, so the next sibling can take the depth this frame would have
    // had.
    if (Hidden(frame))
        return depth - 1;
    // While the UI is hidden a frame hidden with it is left out, but its
    // children that are not hidden with it are still drawn.
    if (FrameIsUiShown() || !(frame->state & FRAME_STATE_HIDE_WITH_UI)) {
        cache.drawList.Add(frame);
        frame->renderNode.depth = depth;
    }
    int32_t max = depth;
    bool first = true;
    int32_t prevLayer = 0;
    int32_t prevDepth = depth;
    const TList<FrameRelation>& children = frame->relation.m_depthList;
    for (FrameRelation* rel = children.Head(); rel; rel = children.Next(rel)) {
        Frame* child = rel->frame;
        // Entries without a frame are walk cursors sitting in the list. Popups and overlays are
        // placed later by BuildDrawList, above the whole ordinary tree.
        if (!child || (child->styles & (FRAME_STYLE_POPUP | FRAME_STYLE_OVERLAY)))
            continue;
        // Neighbours on one layer share a depth so that their models can be batched; a new layer
        // starts above everything used so far. With the parent at 0 and childless children on
        // layers 0, 1, 1, 2, the depths are 1, 2, 2, 3. If the first frame on layer 1 had a child
        // of its own, that child would take 3 and the last frame 4.
        int32_t childDepth;
        if (first)
            childDepth = depth + 1;
        else
            childDepth = rel->layer == prevLayer ? prevDepth : max + 1;
        first = false;
        prevLayer = rel->layer;
        prevDepth = childDepth;
        max = std::max(max, Collect(cache, child, childDepth));
    }
    return max;
}

// Gives the root's tree the lowest depths, then each visible popup in the order IFrameGetPopups
// returns, then overlays by layer. Each of them starts one above the largest depth used before it,
// so their subtrees never mix.
void BuildDrawList(RenderCache& cache) {
    cache.drawList.Truncate(0);
    cache.popups.Truncate(0);
    cache.overlays.Truncate(0);
    IFrameGetPopups(&cache.popups);
    IFrameGetOverlays(&cache.overlays);
    int32_t max = Collect(cache, IFrameGetRoot(), 0);
    for (unsigned i = 0; i < cache.popups.Count(); ++i) {
        Frame* popup = cache.popups[i];
        if (VisibleChain(popup))
            max = Collect(cache, popup, max + 1);
    }
    if (cache.overlays.Count()) {
        std::stable_sort(&cache.overlays[0], &cache.overlays[0] + cache.overlays.Count(),
                         [](const Frame* a, const Frame* b) { return a->relation.layer < b->relation.layer; });
    }
    for (unsigned i = 0; i < cache.overlays.Count(); ++i) {
        Frame* overlay = cache.overlays[i];
        if (VisibleChain(overlay))
            max = Collect(cache, overlay, max + 1);
    }
    if (cache.drawList.Count()) {
        // Collect appends whole subtrees, so depths are not yet ascending. The sort has to be
        // stable to keep frames of equal depth in tree order.
        std::stable_sort(&cache.drawList[0], &cache.drawList[0] + cache.drawList.Count(),
                         [](const Frame* a, const Frame* b) { return a->renderNode.depth < b->renderNode.depth; });
    }
}

FrameRect PhaseRect(const Frame* frame, bool childClip) {
    return childClip ? IFrameSnapOut(frame->geometry.clipRect) : IFrameGetOwnClip(frame);
}

// Turns the pending batches into one model command each, in batch order. It must run before a
// viewport command is added, since pending models belong to the viewport set before it.
void Flush(RenderCache& cache) {
    for (uint32_t b = 0; b < cache.batchCount; ++b) {
        TArray<HGrModel>& batch = cache.batches[b];
        if (!batch.Count())
            continue;
        const uint32_t start = cache.models.Count();
        for (unsigned i = 0; i < batch.Count(); ++i)
            cache.models.Add(batch[i]);
        // The address is taken only after all the adds, because growing the array may move its
        // elements.
        GrModelsAddCached(batch.Count(), &cache.models[start]);
        cache.commands.Add({CMD_MODELS, start, batch.Count()});
        batch.Truncate(0);
    }
    cache.batchCount = 0;
}

// Adds an entry on each call, so a frame with several viewport commands or a render message
// appears more than once.
uint32_t FrameIndex(RenderCache& cache, Frame* frame) {
    return cache.frames.Add(frame);
}

// Walks the draw list by depth and emits a viewport command only where the clip rectangle changes.
// Frames of equal depth and equal rectangle share batches: if two such frames each have models on
// layers 0 and 1, batch 0 holds both layers 0 and batch 1 both layers 1, giving two draws instead
// of four.
void BuildCommands(RenderCache& cache) {
    ++cache.builds;
    const FrameSize screen = FrameGetScreenSize();
    FrameRect last = {0, 0, 0, 0};
    bool lastVisible = false;
    int32_t prevDepth = 0;
    TArray<HGrModel> layerModels;
    for (unsigned i = 0; i < cache.drawList.Count(); ++i) {
        Frame* frame = cache.drawList[i];
        // Batches must not span depths, or models of a higher frame could be drawn before those of
        // a lower one.
        if (i && frame->renderNode.depth != prevDepth)
            Flush(cache);
        prevDepth = frame->renderNode.depth;
        bool renderPending = (frame->styles & FRAME_STYLE_VIEWPORT) != 0;
        uint32_t b = 0;
        bool moreLayers = true;
        for (uint32_t p = 0; p < 3; ++p) {
            const Phase& phase = PHASES[p];
            // A frame that has run out of layers still goes on while its render message is
            // pending, as that is only added in the second phase.
            if (!moreLayers && !renderPending)
                break;
            const FrameRect r = PhaseRect(frame, phase.childClip);
            const bool visible = std::min(r.x1, screen.width) > std::max(r.x0, 0.0f) &&
                                 std::min(r.y1, screen.height) > std::max(r.y0, 0.0f);
            // The all-zero start value of last is safe to match: an empty rectangle is not
            // visible, which agrees with lastVisible starting false.
            if (r.x0 != last.x0 || r.y0 != last.y0 || r.x1 != last.x1 || r.y1 != last.y1) {
                last = r;
                lastVisible = visible;
                if (!visible)
                    continue;
                Flush(cache);
                b = 0;
                cache.commands.Add(
                    {phase.childClip ? CMD_CLIENT_VIEWPORT : CMD_FRAME_VIEWPORT, FrameIndex(cache, frame), 0});
            }
            if (!lastVisible)
                continue;
            // The message is added under the child clip viewport; if that rectangle is off screen,
            // the frame gets none.
            if (renderPending && p == 1) {
                cache.commands.Add({CMD_RENDER_MSG, FrameIndex(cache, frame), 0});
                renderPending = false;
            }
            if (!moreLayers)
                continue;
            for (uint32_t layer = phase.firstLayer; layer <= phase.lastLayer; ++layer) {
                layerModels.Truncate(0);
                // False means the frame has no further layers, which ends the later phases too; an
                // empty result only skips this layer.
                if (!IFrameContentGetLayer(frame, layer, &layerModels)) {
                    moreLayers = false;
                    break;
                }
                if (!layerModels.Count())
                    continue;
                TArray<HGrModel>& batch = cache.batches[b];
                for (unsigned m = 0; m < layerModels.Count(); ++m)
                    batch.Add(layerModels[m]);
                // Counts non-empty layers only, so a frame whose first models are on layer 2 still
                // starts in batch 0.
                ++b;
                cache.batchCount = std::max(cache.batchCount, b);
            }
        }
    }
    if (lastVisible)
        Flush(cache);
    else {
        for (uint32_t b = 0; b < cache.batchCount; ++b)
            cache.batches[b].Truncate(0);
        cache.batchCount = 0;
    }
}

// Reads the frame's rectangle at replay time, as the command stores only the frame. It is scaled
// to the 0 to 1 range: on an 800 by 600 screen, (0, 0, 400, 300) becomes (0, 0, 0.5, 0.5). An
// inverted result is logged, and both the device viewport and current keep their former values.
void ExecuteViewport(const Command& command, const RenderCache& cache, FrameRect* current) {
    const Frame* frame = cache.frames[command.a];
    const FrameRect r = PhaseRect(frame, command.type == CMD_CLIENT_VIEWPORT);
    const FrameSize screen = FrameGetScreenSize();
    FrameRect v = {std::max(0.0f, r.x0 / screen.width), std::max(0.0f, r.y0 / screen.height),
                   std::min(1.0f, r.x1 / screen.width), std::min(1.0f, r.y1 / screen.height)};
    if (v.x1 >= v.x0 && v.y0 <= v.y1) {
        *current = v;
        const float rect[4] = {v.x0, v.y0, v.x1, v.y1};
        GrDeviceSetViewport(nullptr, rect);
    } else if (command.type == CMD_CLIENT_VIEWPORT) {
        LogMsg(1, L"FrCache: ignored invalid client viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)", (double)v.x0,
               (double)v.y0, (double)v.x1, (double)v.y1);
    } else {
        LogMsg(1, L"FrCache: ignored invalid frame viewport rect (%0.6f,%0.6f,%0.6f,%0.6f)", (double)v.x0,
               (double)v.y0, (double)v.x1, (double)v.y1);
    }
}

}  // namespace

// Leaves the commands in place, so a replay in progress runs on; the next draw finds the list
// empty and rebuilds both.
void IFrameRenderInvalidateDrawList() {
    if (s_cache)
        s_cache->drawList.Truncate(0);
}

void IFrameRenderInvalidateCommands() {
    if (!s_cache)
        return;
    RenderCache& cache = *s_cache;
    // The cached models must be released while the array still lists them. The three arrays are
    // then emptied together, because commands hold indices into the other two.
    if (cache.models.Count())
        GrModelsReleaseCached(cache.models.Count(), &cache.models[0]);
    cache.models.Truncate(0);
    cache.frames.Truncate(0);
    cache.commands.Truncate(0);
}

void IFrameRenderNodeInit(Frame*) {
    ++s_cacheCount;
    IFrameRenderInvalidateDrawList();
}

void IFrameRenderNodeFree(Frame*) {
    ASSERT(s_cacheCount);
    IFrameRenderInvalidateDrawList();
    // The commands name frames by address: none may outlive its frame.
    IFrameRenderInvalidateCommands();
    // The cache was built with placement new on MEM_ALLOC memory, hence the explicit destructor
    // call before MemFree. Its cached models were already released above.
    if (!--s_cacheCount && s_cache) {
        s_cache->~RenderCache();
        MemFree(s_cache);
        s_cache = nullptr;
    }
}

void IFrameRenderOnState(Frame*, uint32_t oldState, uint32_t newState) {
    // Only a change between no hiding bit and at least one matters; adding a second hiding bit
    // leaves the list valid.
    if (((oldState & FRAME_STATE_HIDING_MASK) == 0) != ((newState & FRAME_STATE_HIDING_MASK) == 0))
        IFrameRenderInvalidateDrawList();
}

const TArray<Frame*>& IFrameRenderGetDrawList() {
    RenderCache& cache = Cache();
    if (!cache.drawList.Count()) {
        BuildDrawList(cache);
        // The old commands were built from the former list; dropping them makes the next draw
        // build new ones.
        IFrameRenderInvalidateCommands();
    }
    return cache.drawList;
}

uint32_t IFrameRenderBuildCount() {
    return s_cache ? s_cache->builds : 0;
}

void IFrameRenderDraw(float seconds) {
    RenderCache& cache = Cache();
    if (!cache.drawList.Count()) {
        BuildDrawList(cache);
        IFrameRenderInvalidateCommands();
        BuildCommands(cache);
    } else if (!cache.commands.Count()) {
        BuildCommands(cache);
    }
    // The last viewport set, in 0 to 1 units, which render messages receive along with the time.
    FrameRect current = {0, 0, 1, 1};
    for (unsigned i = 0; i < cache.commands.Count(); ++i) {
        // Copied, since a render message handler may empty the command array while this one is
        // being run.
        const Command command = cache.commands[i];
        switch (command.type) {
        case CMD_MODELS:
            GrDeviceDrawModels(nullptr, command.b, &cache.models[command.a], 1);
            break;
        case CMD_RENDER_MSG: {
            Frame* frame = cache.frames[command.a];
            if (!(frame->state & FRAME_STATE_NO_RENDER_MSG)) {
                FrameMsgRender record = {seconds, current};
                IFrameSend(frame, FRAME_MSG_RENDER, &record, nullptr);
            }
            break;
        }
        default:
            ExecuteViewport(command, cache, &current);
            break;
        }
        // A render message may have changed the tree: the commands then
        // name frames that may be gone; the rest waits for the next draw.
        if (!cache.commands.Count())
            break;
    }
    // Later drawing must not inherit the last frame's clip, also when the loop stopped early.
    const float full[4] = {0, 0, 1, 1};
    GrDeviceSetViewport(nullptr, full);
}
