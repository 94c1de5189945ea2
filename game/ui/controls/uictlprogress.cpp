// Progress bar skins: the action, mission, effect and stat looks.
#include "game/ui/controls/uictlprogress.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/math.h"
#include "engine/controls/ctlprogress.h"
#include "engine/gr/gr.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtexmod.h"
#include "engine/gr/grtrans.h"
#include "game/const/constcolor.h"
#include "game/ui/controls/uictl2_int.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictlprogress_int.h"

// ---------------------------------------------------------------------------
// Shared rules

namespace {

// Content layers of a bar. The stat skin swaps two of them: its frame goes into LAYER_TEXT, and
// its caption and arrows into LAYER_BORDER.
constexpr uint32_t LAYER_FILL = 4, LAYER_FILL2 = 5, LAYER_TEXT = 6, LAYER_BORDER = 8, LAYER_OVERLAY = 9;
// The same layers as masks, for the layers a paint asks for and for FrameInvalidateLayers: layer 4
// is 0x10, layer 9 is 0x200.
constexpr uint32_t BIT_FILL = 1u << LAYER_FILL, BIT_FILL2 = 1u << LAYER_FILL2, BIT_TEXT = 1u << LAYER_TEXT;
constexpr uint32_t BIT_BORDER = 1u << LAYER_BORDER, BIT_OVERLAY = 1u << LAYER_OVERLAY;
// Opaque magenta and dark purple, shown where a skin has no fill material, so a bar without art
// still shows its value.
constexpr uint32_t PLACEHOLDER_FILLED = 0xffff00ff;
constexpr uint32_t PLACEHOLDER_EMPTY = 0xff800080;
constexpr uint32_t TEXT_COLOR = 0xfff0f0f0;
// Share of a text line's height that a bar must have to carry a caption: with a line of 20, a bar
// of 17 or more.
constexpr float TEXT_MIN_HEIGHT = 0.85f;

// value / maximum; a value above the maximum (the bar does not stop one)
// fills the bar and no more.
float Fraction(uint32_t value, uint32_t maximum) {
    if (!maximum)
        return 0.0f;
    // Dividing in double matters for large values, as a float holds whole numbers exactly only up
    // to 2^24. 30 of 120 gives 0.25.
    return value >= maximum ? 1.0f : (float)((double)value / (double)maximum);
}

// For messages that carry a number in the parameter itself; such a pointer must not be
// dereferenced.
uint32_t AsValue(const void* param) {
    return (uint32_t)(uintptr_t)param;
}

// Null is ignored. The caller still holds its handle afterwards and must either store it in its
// instance or close it.
void AddAndRelease(uint32_t id, HGrModel model, uint32_t layer) {
    if (!model)
        return;
    FrameAddModels(id, 1, &model, layer);
}

// Clearing the handle lets this be called again on the same field, for example at a redraw and
// later at destruction.
void Release(HGrModel* model) {
    if (*model)
        HandleClose(*model);
    *model = nullptr;
}

// Two coloured quads: the filled part and the rest.
void AddPlaceholder(uint32_t id, const FrameRect& r, float fraction, uint32_t layer, bool vertical) {
    // With r from 0 to 200 and a fraction of 0.25 the split lies at 50.
    const float split = r.x0 + fraction * (r.x1 - r.x0);
    const float parts[2][4] = {{r.x0, r.y0, split, r.y1}, {split, r.y0, r.x1, r.y1}};
    const uint32_t colors[2] = {PLACEHOLDER_FILLED, PLACEHOLDER_EMPTY};
    for (int i = 0; i < 2; ++i) {
        // At fraction 0 the filled part has no width, at 1 the rest has none; an empty quad is not
        // built.
        if (parts[i][2] <= parts[i][0])
            continue;
        HGrGeoset geoset = GrBuildShapeGeoset(parts[i], 0, 0);
        const GrColor color = {colors[i]};
        HGrMaterial material = GrBuildMaterialColor(&color, 0, 0);
        HGrModel model = geoset && material ? GrModelCreate(1, &geoset, &material, nullptr, nullptr) : nullptr;
        // Geoset and material are closed whether or not the model was made; a model that was made
        // lives on by its own references.
        if (geoset)
            HandleClose(geoset);
        if (material)
            HandleClose(material);
        if (model) {
            if (vertical)
                CtlProgressRotateModels(1, &model);
            FrameAddModels(id, 1, &model, layer);
            HandleClose(model);
        }
    }
}

// The rectangle a skin draws in: a vertical bar's turned horizontal.
FrameRect DrawRect(const CtlProgressDrawRecord& record, bool* vertical) {
    FrameRect r = record.paint.clientRect;
    *vertical = CtlProgressRectIsVertical(r);
    // Turning the rectangle lets all the fill code work along x; FinishModel later turns the built
    // model back. Frames, overlays and captions use the unturned client rectangle instead.
    if (*vertical)
        CtlProgressRectToHorizontal(&r);
    return r;
}

// Amounts go left, bottom, right, top, and y points up. Growing {0,0,100,16} by 3, 3, 4, 2 gives
// {-3,-3,104,18}.
FrameRect Grow(const FrameRect& r, float left, float bottom, float right, float top) {
    return {r.x0 - left, r.y0 - bottom, r.x1 + right, r.y1 + top};
}

// For models built in the rectangle from DrawRect; without it a vertical bar's fill would lie on
// its side.
void FinishModel(HGrModel model, bool vertical) {
    if (vertical)
        CtlProgressRotateModels(1, &model);
}

// The text of a bar over r moved down by 1.
float AddBarText(uint32_t id, const wchar_t* text, const FrameRect& r, uint32_t effects, uint32_t layer) {
    // The text call reports the drawn extent here. Starting from zero makes the returned width 0
    // when nothing was drawn, which AddRateArrows takes as "no caption".
    FrameRect bounds = {0, 0, 0, 0};
    FrameTextParams params = {};
    params.flags = FRAME_TEXT_PARAM_BOUNDS;
    params.bounds = &bounds;
    FrameAddText(id, text, -1, {r.x0, r.y0 - 1, r.x1, r.y1 - 1},
                 FRAME_TEXT_CENTRE | FRAME_TEXT_VCENTRE | FRAME_TEXT_SINGLE_LINE, FRAME_TEXT_STYLE_DEFAULT, effects,
                 {TEXT_COLOR}, &params, nullptr, layer);
    return bounds.x1 > bounds.x0 ? bounds.x1 - bounds.x0 : 0.0f;
}

// Rate arrows, shared by the action, mission and stat skins.
HFrameImageList sm_rateArrowImageList;
// Counts registered skin classes, not bars: the image list is loaded for the first class and
// released with the last.
uint32_t sm_referenceCount;
constexpr uint32_t ART_RATE_ARROWS = 31522;

void RateArrowsAddRef() {
    if (sm_referenceCount++ == 0) {
        ASSERT_TEXT(!sm_rateArrowImageList, "!sm_rateArrowImageList");
        sm_rateArrowImageList = IUiCtlImageListLoad(0, 7, 18, {10, 16}, {32, 16}, ART_RATE_ARROWS, 2);
    }
}

void RateArrowsRelease() {
    ASSERT_TEXT(sm_referenceCount, "sm_referenceCount");
    if (--sm_referenceCount == 0)
        IUiCtlImageListRelease(&sm_rateArrowImageList);
}

// Lays a row of arrows outward from the centre of bounds: to the right with image 1 for a positive
// count, to the left with image 0 for a negative one. The sign is the direction, the size the
// number of arrows.
void AddRateArrows(uint32_t id, int32_t count, float textWidth, float arrowHeight, const FrameRect& bounds,
                   uint32_t layer) {
    ASSERT_TEXT(0 != count, "0 != arrows");
    ASSERT_TEXT(arrowHeight > 0.0f, "arrowHeight > 0.0f");
    ASSERT_TEXT(textWidth >= 0.0f, "textWidth >= 0.0f");
    ASSERT_TEXT(layer < FRAME_CONTENT_LAYERS, "contentLayer < FRAME_CONTENT_LAYERS");
    ASSERT_TEXT(bounds.x1 >= bounds.x0 && bounds.y1 >= bounds.y0, "MathRectIsValid(boundingRect)");
    // Widened to 64 bits before the sign change, because the lowest 32-bit number has no positive
    // counterpart in 32 bits.
    const uint32_t n = count < 0 ? (uint32_t)(-(int64_t)count) : (uint32_t)count;
    // Keeps the 10 x 16 shape of the arrow cells: a height of 16 gives a width of 10.
    const float w = arrowHeight * 10 / 16;
    const float cx = (bounds.x0 + bounds.x1) / 2, cy = (bounds.y0 + bounds.y1) / 2;
    // Distance from the centre to the first arrow. With w = 10 and a caption 40 wide it is 20 + 10
    // = 30, a gap of one arrow beside the text; without a caption it is 15.
    const float start = textWidth > 0 ? textWidth / 2 + w : 1.5f * w;
    const float y0 = cy - arrowHeight / 2, y1 = cy + arrowHeight / 2;
    // The cap of 64 bounds the work for a huge count in a very wide bar.
    for (uint32_t i = 0; i < n && i < 64; ++i) {
        FrameRect cell;
        if (count > 0) {
            const float x0 = cx + start + i * w;
            cell = {x0, y0, x0 + w, y1};
        } else {
            const float x1 = cx - start - i * w;
            cell = {x1 - w, y0, x1, y1};
        }
        // Later arrows lie still further out, so the first one that does not fit ends the row;
        // partly visible arrows are not drawn.
        if (cell.x0 < bounds.x0 || cell.x1 > bounds.x1)
            break;
        IUiCtlAddImage(id, cell, sm_rateArrowImageList, count > 0 ? 1 : 0, layer, nullptr);
    }
}

}  // namespace

// Progress of a fade given the time left, not the time gone: 0 when all of duration is left, 1
// when none is, eased at both ends. With 0.225 of 0.3 left, c = 0.25 and the result is 0.15625.
float IUiCtlSmoothFade(float timeLeft, float duration) {
    // A fade without length counts as finished, which also avoids the division by zero.
    if (duration <= 0)
        return 1;
    const float c = 1 - timeLeft / duration;
    const float r = 3 * c * c - 2 * c * c * c;
    // Callers keep timeLeft within 0..duration. Outside it the cubic turns back: c = 2 gives -4
    // and so 0, not 1.
    return r < 0 ? 0 : r > 1 ? 1 : r;
}

// t is the time left of a half-second fade: 0.5 gives a, 0 gives b. All four bytes are blended,
// alpha included.
uint32_t IUiCtlBlendColor(uint32_t a, uint32_t b, float t) {
    const float s = IUiCtlSmoothFade(t, 0.5f);
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float ca = (float)((a >> shift) & 0xff), cb = (float)((b >> shift) & 0xff);
        // Rounds down: halfway from 0 to 255 is 127.5 and becomes 127.
        float c = std::floor(ca + (cb - ca) * s);
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        result |= (uint32_t)c << shift;
    }
    return result;
}

float IUiCtlActionFlashIntensity(float t) {
    if (t < 0.2f)
        return IUiCtlSmoothFade(0.2f - t, 0.2f);
    if (t < 1.2f)
        return IUiCtlSmoothFade(t - 0.2f, 1.0f);
    return 0;
}

// One step of a critically damped spring, so a value released at rest approaches the target
// without swinging past it. halfLife must not be 0. With value 1, target 0, velocity 0, halfLife
// 0.5 and elapsed 0.1: r = 4, x = 0.4, decay is about 0.671, the new value about 0.939 and the new
// velocity about -1.07.
void IUiCtlSpringStep(float* value, float* velocity, float target, float halfLife, float elapsed) {
    const float r = 2 / halfLife;
    const float x = r * elapsed;
    const float d = *value - target;
    // Computed from the old value and velocity before either is overwritten; both results below
    // depend on it.
    const float t = elapsed * (*velocity + r * d);
    // Stands in for e^-x. It stays between 0 and 1 for any positive x, so a long frame cannot make
    // the spring blow up.
    const float decay = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    *value = target + decay * (d + t);
    *velocity = decay * (*velocity - r * t);
}

// Lays one texture cell so that its head, the columns headStart to headEnd, marks the value, and
// stretches the cell's outer edges over what is left of the bar. For r 0..200 at half, cell 256
// and head 180..186: a = 97, b = 103, the cell would run from -83 to 173, so columns fall at 0,
// 173 and 200.
void IUiCtlBuildFillStrip(const IUiCtlFillSource& s, const FrameRect& r, uint32_t value, uint32_t maximum,
                          IUiCtlFillStrip* out) {
    const float f = Fraction(value, maximum);
    // Can be negative: the stat sources have headStart 5 and headEnd 4, which gives -1.
    const float head = s.headEnd - s.headStart;
    // The head travels over the bar's width less its own, so it stays inside at both ends.
    // Rounding keeps it on whole units.
    float a = MathRound(r.x0 + f * ((r.x1 - r.x0) - head));
    float b = a + head;
    // With a negative head width b lands left of a; the swap restores a <= b for the cell edges
    // below.
    if (b < a) {
        const float swap = a;
        a = b;
        b = swap;
    }
    // Where the whole cell would start and end if nothing cut it off.
    const float cs = a - s.headStart;
    const float ce = b + s.cellWidth - s.headEnd;
    const float k = cs > r.x0 ? cs : r.x0;
    float n = ce < r.x1 ? ce : r.x1;
    // If the cell lies wholly outside the bar, the middle piece shrinks to no width instead of
    // folding over.
    if (n < k)
        n = k;
    const float du = s.uMax - s.uMin;
    // At most four columns: the bar's left edge, the visible start and end of the cell, and the
    // bar's right edge. The strip must thus hold 8 vertices of 5 floats and 18 indices.
    float xs[4], us[4];
    uint32_t columns = 0;
    // The cell starts inside the bar, so its first texture column is stretched back to the left
    // edge.
    if (cs > r.x0) {
        xs[columns] = r.x0;
        us[columns++] = s.uMin;
    }
    xs[columns] = k;
    // A cell cut off on the left starts reading that far into the texture: 83 of 256 columns in in
    // the example above.
    us[columns++] = s.uMin + du * (k - cs) / s.cellWidth;
    xs[columns] = n;
    us[columns++] = s.uMax - du * (ce - n) / s.cellWidth;
    if (ce < r.x1) {
        xs[columns] = r.x1;
        us[columns++] = s.uMax;
    }
    out->vertexCount = columns * 2;
    for (uint32_t c = 0; c < columns; ++c) {
        // A column takes ten floats, top vertex then bottom vertex, in the order x, y, z, u, v.
        float* top = out->vertices + c * 10;
        top[0] = xs[c];
        top[1] = r.y1;
        top[2] = 0;
        top[3] = us[c];
        top[4] = s.vTop;
        float* bottom = top + 5;
        bottom[0] = xs[c];
        bottom[1] = r.y0;
        bottom[2] = 0;
        bottom[3] = us[c];
        bottom[4] = s.vBottom;
    }
    out->indexCount = (columns - 1) * 6;
    for (uint32_t q = 0; q + 1 < columns; ++q) {
        const uint16_t i = (uint16_t)(q * 2);
        uint16_t* idx = out->indices + q * 6;
        // Vertex i is top left, i + 1 bottom left, i + 2 top right, i + 3 bottom right; both
        // triangles run the same way round.
        idx[0] = i;
        idx[1] = (uint16_t)(i + 2);
        idx[2] = (uint16_t)(i + 1);
        idx[3] = (uint16_t)(i + 2);
        idx[4] = (uint16_t)(i + 3);
        idx[5] = (uint16_t)(i + 1);
    }
}

// Returns null if the source has no material or a graphics object cannot be made. Otherwise the
// caller owns the model and must close it.
HGrModel IUiCtlFillModel(const IUiCtlFillSource& source, const FrameRect& rect, uint32_t value, uint32_t maximum) {
    if (!source.material)
        return nullptr;
    IUiCtlFillStrip strip;
    IUiCtlBuildFillStrip(source, rect, value, maximum, &strip);
    HGrGeoset geoset =
        GrGeosetCreate(strip.vertexCount, GR_VERTEX_XYZ_UV, strip.vertices, strip.indexCount, strip.indices, 0);
    if (!geoset)
        return nullptr;
    HGrMaterial material = source.material;
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    if (!model)
        return nullptr;
    // The vertices are already in the bar's coordinates, so the model takes an identity transform.
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrModelSetTransform(model, 0);
    GrModelSetRenderFlags(model, 6);
    return model;
}

// ---------------------------------------------------------------------------
// Fill sources

namespace {

constexpr uint32_t ACTION_ART[UI_CTL_PROGRESS_ACTION_SKINS] = {205419, 205420, 205421, 205422};
constexpr uint32_t STAT_ART_TEAM = 205435;
// Stat sources from this index on are the team colours, one per colour id; those below are plain
// art.
constexpr uint32_t TEAM_HEALTH_FIRST = 10;

IUiCtlFillSource s_actionFillSources[UI_CTL_PROGRESS_ACTION_SKINS];
IUiCtlFillSource s_statFillSources[IUI_CTL_STAT_FILL_SOURCES];
// Handed out for an index out of range. Its null material makes the action and stat skins draw the
// placeholder.
const IUiCtlFillSource s_noFillSource = {};
IUiCtlFillSource sm_fillBaseFillSource;
IUiCtlFillSource sm_fillMarkerFillSource;
HFrameImageList s_actionImageList;
HFrameImageList s_statImageList;
// Shared by the action, mission and stat classes, which take one count each.
uint32_t s_fillSourceUsers;

// Indices 0 to 8 map to 205426..205434 and index 9 to 205436; the number between them is the team
// art.
uint32_t StatArt(uint32_t index) {
    return index < 9 ? 205426 + index : 205436;
}

// The team fills are recoloured in place, which the graphics layer allows
// only on textures made modifiable (0x40).
HGrTexture LoadArt(uint32_t artId, uint32_t extraFlags = 0) {
    wchar_t path[3];
    FileIdToPath(artId, path);
    return GrTextureCreateFromFile(path, 48 | extraFlags);
}

// Copies the texture into a new cell of the list and points the source at it.
void FillFromList(HFrameImageList list, HGrTexture texture, FrameDims cell, float headStart, float headEnd,
                  IUiCtlFillSource* source) {
    ASSERT_TEXT(!source->material, "!fillSource->material");
    const uint32_t index = FrameImageListAlloc(list);
    const int32_t at[2] = {0, 0};
    // A texture that failed to load leaves its cell unfilled, yet the source still gets a material
    // and coordinates.
    if (texture)
        FrameImageListBltCell(list, index, texture, at, 0, 0);
    FramePoint uvSize = {0, 0}, uvPos = {0, 0};
    source->material = FrameImageListGetImage(list, index, &uvSize, &uvPos);
    // The cell is one part of a larger image, so the corners come from the list rather than being
    // 0 and 1.
    source->uMin = uvPos.x;
    source->vTop = uvPos.y;
    source->uMax = uvPos.x + uvSize.x;
    source->vBottom = uvPos.y + uvSize.y;
    source->cellWidth = (float)cell.width;
    source->cellHeight = (float)cell.height;
    source->headStart = headStart;
    source->headEnd = headEnd;
}

// The texture is used whole here, so the coordinates run from 0 to 1 and no image list is
// involved. The mission bar's two fills are made this way.
void SingleSource(uint32_t artId, IUiCtlFillSource* source) {
    ASSERT_TEXT(!source->material, "!ptr->material");
    HGrTexture texture = LoadArt(artId);
    const uint32_t op = 7, flags = 410;
    source->material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 992, 0);
    if (texture)
        HandleClose(texture);
    *source = {source->material, 0, 0, 1, 1, 16, 16, 6, 5};
}

void CreateFillSources() {
    if (s_fillSourceUsers++)
        return;
    s_actionImageList = FrameImageListCreate(0, 7, 18, {256, 16});
    for (uint32_t i = 0; i < UI_CTL_PROGRESS_ACTION_SKINS; ++i) {
        HGrTexture texture = LoadArt(ACTION_ART[i]);
        FillFromList(s_actionImageList, texture, {256, 16}, 180, 186, &s_actionFillSources[i]);
        if (texture)
            HandleClose(texture);
    }
    s_statImageList = FrameImageListCreate(0, 7, 18, {16, 16});
    for (uint32_t i = 0; i < IUI_CTL_STAT_FILL_SOURCES; ++i) {
        const bool team = i >= TEAM_HEALTH_FIRST;
        // The team art is loaded anew for each colour id, since recolouring changes the texture
        // itself.
        HGrTexture texture = LoadArt(team ? STAT_ART_TEAM : StatArt(i), team ? 0x40 : 0);
        if (team && texture) {
            // Colour ids 7, 1, 2, ... 7: id 0 shows as 7.
            const uint32_t colorId = i == TEAM_HEALTH_FIRST ? 7 : i - TEAM_HEALTH_FIRST;
            const ColorShift* shift = ConstColorGetTeamColor(colorId);
            GrTextureAdjustColor(texture, shift->c[0], shift->c[1], shift->c[2], shift->c[3], shift->c[4]);
        }
        FillFromList(s_statImageList, texture, {16, 16}, 5, 4, &s_statFillSources[i]);
        if (texture)
            HandleClose(texture);
    }
    SingleSource(198581, &sm_fillBaseFillSource);
    SingleSource(198582, &sm_fillMarkerFillSource);
}

// Emptying the source lets a later CreateFillSources pass the checks that its material is still
// null.
void ReleaseSource(IUiCtlFillSource* source) {
    if (source->material)
        HandleClose(source->material);
    *source = {};
}

void ReleaseFillSources() {
    // Leaves while other classes still use the sources; a call with no users does nothing.
    if (!s_fillSourceUsers || --s_fillSourceUsers)
        return;
    for (IUiCtlFillSource& source : s_actionFillSources)
        ReleaseSource(&source);
    for (IUiCtlFillSource& source : s_statFillSources)
        ReleaseSource(&source);
    ReleaseSource(&sm_fillBaseFillSource);
    ReleaseSource(&sm_fillMarkerFillSource);
    if (s_actionImageList)
        HandleClose(s_actionImageList);
    if (s_statImageList)
        HandleClose(s_statImageList);
    s_actionImageList = nullptr;
    s_statImageList = nullptr;
}

// The bars whose engine bar was set running (a non-zero speed): the tick
// broadcast is the skin's and the bar's alike, so a skin whose own animation
// has ended leaves it registered while the bar still runs.
std::vector<uint32_t> s_progressRunningBars;

// Keeps at most one entry per bar, so a single erase is enough however often a speed was set.
void ProgressNoteSpeed(uint32_t frameId, bool running) {
    auto at = std::find(s_progressRunningBars.begin(), s_progressRunningBars.end(), frameId);
    if (running && at == s_progressRunningBars.end())
        s_progressRunningBars.push_back(frameId);
    else if (!running && at != s_progressRunningBars.end())
        s_progressRunningBars.erase(at);
}

// The skin's animation is over: the tick broadcast goes unless the bar runs.
void ProgressSkinStopTicking(uint32_t frameId) {
    if (std::find(s_progressRunningBars.begin(), s_progressRunningBars.end(), frameId) == s_progressRunningBars.end())
        FrameUnregisterBroadcast(frameId, FRAME_MSG_TICK);
}

// The bar changes its value, range and caption by itself: the skin then
// repaints what its change mask names, as the bar's mask would.
int PassAndRedraw(FrameProc self, const FrameMsgHdr* hdr, void* param, void* out) {
    // Noted before the bar handles the message. A null parameter or a speed of 0 counts as
    // stopped.
    if (hdr->msgId == CTL_PROGRESS_MSG_SET_SPEED && hdr->frameId)
        ProgressNoteSpeed(hdr->frameId, param && *static_cast<const float*>(param) != 0);
    else if (hdr->msgId == FRAME_MSG_DESTROY && hdr->frameId)
        ProgressNoteSpeed(hdr->frameId, false);
    // The bar goes first, because a redraw reads the value, range or caption it has just stored.
    const int result = FrameDefProc(hdr, param, out);
    uint32_t mask = 0;
    switch (hdr->msgId) {
    case CTL_PROGRESS_MSG_SET_CURRENT:
    case CTL_PROGRESS_MSG_SET_PERCENT:
        mask = 0x1;
        break;
    case CTL_PROGRESS_MSG_SET_MAX:
        mask = 0x2;
        break;
    case CTL_PROGRESS_MSG_SET_CAPTION:
    case FRAME_MSG_TEXT:
        mask = 0x4;
        break;
    default:
        break;
    }
    // Handling the message may have destroyed the frame, so it is checked again before the redraw.
    if (mask && hdr->frameId && FrameIsValid(hdr->frameId)) {
        // The redraw goes straight to the skin's own procedure, on a copy of the header with
        // another message id and the mask as the parameter.
        FrameMsgHdr redraw = *hdr;
        redraw.msgId = CTL_PROGRESS_MSG_REDRAW;
        self(&redraw, (void*)(uintptr_t)mask, nullptr);
    }
    return result;
}

template <typename T>
T* InstanceOf(const FrameMsgHdr* hdr) {
    // The header's parameter points to the frame's instance slot. The slot is null before creation
    // and after destruction, which is why ticks and opacity changes test the result.
    ASSERT_TEXT(hdr->param, "hdr.param");
    return static_cast<T*>(*hdr->param);
}

template <typename T>
T* CreateInstance(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param, "hdr.param");
    ASSERT_TEXT(!*hdr->param, "!*hdr.param");
    // Built in place in engine memory, so DestroyInstance has to call the destructor itself and
    // then MemFree.
    T* inst = new (MEM_ALLOC(sizeof(T), 0)) T();
    inst->frameId = hdr->frameId;
    *hdr->param = inst;
    return inst;
}

template <typename T>
void DestroyInstance(const FrameMsgHdr* hdr) {
    T* inst = InstanceOf<T>(hdr);
    if (!inst)
        return;
    // The instances have no destructor that closes handles, so the models must go before the
    // memory does.
    inst->ReleaseModels();
    inst->~T();
    MemFree(inst);
    *hdr->param = nullptr;
}

// Messages every skin answers alike; true when answered.
// The effect skin measures 3 screen pixels high, the others a text line + 2.
bool CommonMessage(const FrameMsgHdr* hdr, void* param, void* out, FrameInsets insets, bool pixelHigh,
                   int* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlProgressProc;
        *result = 0;
        return true;
    case FRAME_MSG_GET_INSETS:
        ASSERT_TEXT(out, "clientBorder");
        *static_cast<FrameInsets*>(out) = insets;
        *result = 1;
        return true;
    case FRAME_MSG_MEASURE: {
        // Takes all the width on offer and a fixed height; a caption does not change the measure.
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        const float height = pixelHigh ? 3 * FrameGetPixelSize() : FrameGetTextHeight(hdr->frameId) + 2;
        *measure->size = {measure->availWidth, height};
        *result = 1;
        return true;
    }
    default:
        return false;
    }
}

}  // namespace

const IUiCtlFillSource& IUiCtlActionFillSource(uint32_t skin) {
    return skin < UI_CTL_PROGRESS_ACTION_SKINS ? s_actionFillSources[skin] : s_noFillSource;
}

const IUiCtlFillSource& IUiCtlStatFillSource(uint32_t index) {
    return index < IUI_CTL_STAT_FILL_SOURCES ? s_statFillSources[index] : s_noFillSource;
}

// Maps skin and colour id to a source; the source count stands for "none". Without a colour id
// skins 0 to 6 map to themselves and 7 and 8 to 8 and 9, stepping over source 7, the marker. With
// one, skin 5 alone has art: id 3 gives 13.
uint32_t IUiCtlStatFillSourceIndex(uint32_t skin, uint32_t colorId) {
    if (colorId >= UI_CTL_PROGRESS_COLOR_IDS) {
        if (skin <= 6)
            return skin;
        if (skin == 7)
            return 8;
        if (skin == 8)
            return 9;
        return IUI_CTL_STAT_FILL_SOURCES;
    }
    return skin == 5 ? TEAM_HEALTH_FIRST + colorId : IUI_CTL_STAT_FILL_SOURCES;
}

// ---------------------------------------------------------------------------
// Action skin

namespace {

constexpr float ACTION_CROSS_FADE = 0.3f;
// Must agree with IUiCtlActionFlashIntensity, which reaches 0 at 0.2 + 1.0 seconds.
constexpr float ACTION_FLASH_END = 1.2f;
// Kinds 0 and 1 choose the art of the flash; 2 means none is running.
constexpr uint32_t ACTION_NO_FLASH = 2;

// Per-bar state. A skin equal to UI_CTL_PROGRESS_ACTION_SKINS means none. The instance owns the
// three models and keeps them so that fades can change their alpha without rebuilding geometry.
struct ActionInstance {
    uint32_t frameId = 0;
    float opacity = 1;
    float crossFadeLeft = 0;
    uint32_t previousSkin = UI_CTL_PROGRESS_ACTION_SKINS;
    HGrModel previousModel = nullptr;
    uint32_t skin = UI_CTL_PROGRESS_ACTION_SKINS;
    HGrModel fillModel = nullptr;
    float flashTime = 0;
    HGrModel flashModel = nullptr;
    float flashIntensity = 0;
    uint32_t flashKind = ACTION_NO_FLASH;
    bool ticking = false;

    void ReleaseModels() {
        Release(&previousModel);
        Release(&fillModel);
        Release(&flashModel);
    }
    // Pushes opacity and fades into the current models; null ones are skipped. The new fill has
    // full strength from the start while the previous one fades out: at opacity 1 with 0.15 of 0.3
    // s left its byte is 127.
    void ApplyAlphas() {
        const float a = opacity * 255;
        if (fillModel)
            GrModelSetSubmodelFlagByte(fillModel, (uint32_t)a);
        if (previousModel)
            GrModelSetSubmodelFlagByte(previousModel,
                                       (uint32_t)(a * (1 - IUiCtlSmoothFade(crossFadeLeft, ACTION_CROSS_FADE))));
        if (flashModel)
            GrModelSetSubmodelFlagByte(flashModel, (uint32_t)(a * flashIntensity));
    }
    // The flag prevents a second registration when a flash starts during a cross-fade.
    void StartTicking() {
        if (!ticking)
            FrameRegisterBroadcast(frameId, FRAME_MSG_TICK);
        ticking = true;
    }
};

void ActionFill(uint32_t id, uint32_t skin, const FrameRect& r, const CtlProgressDrawRecord& record, bool vertical,
                uint32_t layer, HGrModel* keep) {
    // The old model goes first, so on every way out *keep is either null or the model just added.
    Release(keep);
    const IUiCtlFillSource& source = IUiCtlActionFillSource(skin);
    // The placeholder is not kept, so later opacity changes do not reach it.
    if (!source.material) {
        AddPlaceholder(id, r, Fraction(record.current, record.maximum), layer, vertical);
        return;
    }
    HGrModel model = IUiCtlFillModel(source, r, record.current, record.maximum);
    if (!model)
        return;
    FinishModel(model, vertical);
    AddAndRelease(id, model, layer);
    *keep = model;
}

void ActionDraw(ActionInstance* inst, const CtlProgressDrawRecord& record) {
    const uint32_t id = inst->frameId;
    bool vertical = false;
    const FrameRect r = DrawRect(record, &vertical);
    const uint32_t layers = record.paint.layers;
    if (layers & BIT_FILL)
        ActionFill(id, inst->skin, r, record, vertical, LAYER_FILL, &inst->fillModel);
    if (layers & BIT_FILL2) {
        Release(&inst->previousModel);
        // The outgoing skin is drawn with the current value, so both fills show the same position
        // during the fade.
        if (inst->crossFadeLeft > 0 && inst->previousSkin < UI_CTL_PROGRESS_ACTION_SKINS)
            ActionFill(id, inst->previousSkin, r, record, vertical, LAYER_FILL2, &inst->previousModel);
    }
    // Captions are left out on vertical bars and on bars too low for a line of text.
    if ((layers & BIT_TEXT) && record.text && !vertical &&
        (r.y1 - r.y0) >= TEXT_MIN_HEIGHT * FrameGetTextHeight(id))
        AddBarText(id, record.text, r, 64, LAYER_TEXT);
    if (layers & BIT_BORDER)
        IUiCtlAddNineSliceOp(id, Grow(record.paint.clientRect, 3, 3, 4, 2), {16, 16, 16, 16}, 205424, {32, 32}, 7,
                             26, LAYER_BORDER, nullptr);
    if (layers & BIT_OVERLAY) {
        // With no flash running this only drops the model, which clears the layer.
        Release(&inst->flashModel);
        if (inst->flashKind != ACTION_NO_FLASH)
            IUiCtlAddNineSliceOp(id, Grow(record.paint.clientRect, 3, 3, 4, 2), {16, 16, 16, 16},
                                 inst->flashKind == 0 ? 205423 : 205425, {32, 32}, 4, 26, LAYER_OVERLAY,
                                 &inst->flashModel);
    }
    // Models built above know nothing of the opacity or a fade in progress.
    inst->ApplyAlphas();
}

void ActionTick(ActionInstance* inst, float elapsed) {
    if (inst->crossFadeLeft > 0) {
        inst->crossFadeLeft -= elapsed;
        if (inst->crossFadeLeft <= 0) {
            inst->crossFadeLeft = 0;
            // Reset before the layers are invalidated, so the repaint no longer adds the outgoing
            // fill.
            inst->previousSkin = UI_CTL_PROGRESS_ACTION_SKINS;
            FrameInvalidateLayers(inst->frameId, BIT_FILL | BIT_FILL2);
        }
    }
    if (inst->flashKind != ACTION_NO_FLASH) {
        inst->flashTime += elapsed;
        inst->flashIntensity = IUiCtlActionFlashIntensity(inst->flashTime);
        if (inst->flashTime >= ACTION_FLASH_END) {
            inst->flashKind = ACTION_NO_FLASH;
            inst->flashIntensity = 0;
            FrameInvalidateLayers(inst->frameId, BIT_OVERLAY);
        }
    }
    inst->ApplyAlphas();
    // Fade and flash share one tick registration; it can go only when both are over.
    if (inst->crossFadeLeft <= 0 && inst->flashKind == ACTION_NO_FLASH) {
        ProgressSkinStopTicking(inst->frameId);
        inst->ticking = false;
    }
}

}  // namespace

int UiCtlProgressActionProc(const FrameMsgHdr* hdr, void* param, void* out) {
    int result = 0;
    if (CommonMessage(hdr, param, out, {4, 2, 4, 2}, false, &result))
        return result;
    // A case that ends in break also passes its message to the toolkit bar below; one that returns
    // keeps it. Creation, destruction and ticks must reach the bar, so they break.
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        CreateFillSources();
        RateArrowsAddRef();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        RateArrowsRelease();
        ReleaseFillSources();
        break;
    case FRAME_MSG_CREATE:
        CreateInstance<ActionInstance>(hdr);
        FrameSetOpacityNotify(hdr->frameId, true);
        break;
    case FRAME_MSG_DESTROY:
        DestroyInstance<ActionInstance>(hdr);
        break;
    case FRAME_MSG_OPACITY: {
        ActionInstance* inst = InstanceOf<ActionInstance>(hdr);
        const float opacity = param ? *static_cast<const float*>(param) : 1.0f;
        if (inst && opacity != inst->opacity) {
            inst->opacity = opacity;
            inst->ApplyAlphas();
        }
        break;
    }
    case FRAME_MSG_TICK:
        if (ActionInstance* inst = InstanceOf<ActionInstance>(hdr))
            ActionTick(inst, static_cast<const FrameMsgTick*>(param)->elapsed);
        break;
    case UI_CTL_PROGRESS_ACTION_MSG_FLASH:
    case UI_CTL_PROGRESS_ACTION_MSG_FLASH_OTHER: {
        ActionInstance* inst = InstanceOf<ActionInstance>(hdr);
        inst->flashKind = hdr->msgId == UI_CTL_PROGRESS_ACTION_MSG_FLASH ? 0 : 1;
        // A flash sent during another one starts over from darkness.
        inst->flashTime = 0;
        inst->flashIntensity = IUiCtlActionFlashIntensity(0);
        inst->StartTicking();
        FrameInvalidateLayers(hdr->frameId, BIT_OVERLAY);
        return 1;
    }
    case UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN: {
        const uint32_t skin = AsValue(param);
        ASSERT_TEXT(skin <= UI_CTL_PROGRESS_ACTION_SKINS, "skin <= UI_CTL_PROGRESS_ACTION_SKINS");
        ActionInstance* inst = InstanceOf<ActionInstance>(hdr);
        // Without this a repeated skin would fade from itself to itself.
        if (skin == inst->skin)
            return 1;
        // A cross-fade needs a real skin on both sides; a change from or to "none" takes effect at
        // once. A change in mid-fade starts a new fade from the skin set last.
        if (skin < UI_CTL_PROGRESS_ACTION_SKINS && inst->skin < UI_CTL_PROGRESS_ACTION_SKINS) {
            inst->previousSkin = inst->skin;
            inst->crossFadeLeft = ACTION_CROSS_FADE;
            inst->StartTicking();
        } else {
            inst->previousSkin = UI_CTL_PROGRESS_ACTION_SKINS;
            inst->crossFadeLeft = 0;
        }
        inst->skin = skin;
        FrameInvalidateLayers(hdr->frameId, BIT_FILL | BIT_FILL2);
        return 1;
    }
    case CTL_PROGRESS_MSG_DRAW:
        ActionDraw(InstanceOf<ActionInstance>(hdr), *static_cast<const CtlProgressDrawRecord*>(param));
        return 1;
    case CTL_PROGRESS_MSG_REDRAW: {
        const uint32_t mask = AsValue(param);
        uint32_t layers = 0;
        // A new value or maximum moves both fills, since the outgoing one follows the value too.
        if (mask & 0x3)
            layers |= BIT_FILL | BIT_FILL2;
        if (mask & 0x4)
            layers |= BIT_TEXT;
        if (layers)
            FrameInvalidateLayers(hdr->frameId, layers);
        return 1;
    }
    default:
        break;
    }
    return PassAndRedraw(UiCtlProgressActionProc, hdr, param, out);
}

// ---------------------------------------------------------------------------
// Mission skin

namespace {

// IUiCtlBlendColor has the same half second built in; changing one alone would make colours jump.
constexpr float MISSION_COLOR_FADE = 0.5f;

// Frame and fill each have a colour fade of their own: from, to and the time left. White is the
// starting colour of both.
struct MissionInstance {
    uint32_t frameId = 0;
    int32_t rateArrows = 0;
    HGrModel borderModel = nullptr;
    float borderFadeLeft = 0;
    uint32_t borderFrom = 0xffffffff, borderTo = 0xffffffff;
    HGrModel fillModel = nullptr;
    float fillFadeLeft = 0;
    uint32_t fillFrom = 0xffffffff, fillTo = 0xffffffff;
    bool ticking = false;

    void ReleaseModels() {
        Release(&borderModel);
        Release(&fillModel);
    }
    void ApplyColors() {
        if (borderModel) {
            const GrColor c = {IUiCtlBlendColor(borderFrom, borderTo, borderFadeLeft)};
            GrModelSetColor(borderModel, &c);
        }
        if (fillModel) {
            const GrColor c = {IUiCtlBlendColor(fillFrom, fillTo, fillFadeLeft)};
            GrModelSetColor(fillModel, &c);
        }
    }
};

// The new fade starts from the colour on screen, worked out before to and left are overwritten, so
// a change in mid-fade shows no jump.
void MissionSetColor(MissionInstance* inst, uint32_t color, uint32_t* from, uint32_t* to, float* left) {
    *from = IUiCtlBlendColor(*from, *to, *left);
    *to = color;
    *left = MISSION_COLOR_FADE;
    if (!inst->ticking)
        FrameRegisterBroadcast(inst->frameId, FRAME_MSG_TICK);
    inst->ticking = true;
}

void MissionDraw(MissionInstance* inst, const CtlProgressDrawRecord& record) {
    const uint32_t id = inst->frameId;
    bool vertical = false;
    const FrameRect r = DrawRect(record, &vertical);
    const uint32_t layers = record.paint.layers;
    if (layers & BIT_FILL) {
        Release(&inst->fillModel);
        if (HGrModel model = IUiCtlFillModel(sm_fillBaseFillSource, r, record.current, record.maximum)) {
            FinishModel(model, vertical);
            AddAndRelease(id, model, LAYER_FILL);
            inst->fillModel = model;
        }
    }
    if (layers & BIT_FILL2) {
        // The marker fill has the same value and range as the base fill but is not kept, so the
        // fill colour does not tint it.
        if (HGrModel model = IUiCtlFillModel(sm_fillMarkerFillSource, r, record.current, record.maximum)) {
            FinishModel(model, vertical);
            AddAndRelease(id, model, LAYER_FILL2);
            HandleClose(model);
        }
    }
    // No caption is drawn in this skin, hence the text width 0: the first arrow starts 1.5 arrow
    // widths from the centre.
    if ((layers & BIT_TEXT) && inst->rateArrows)
        AddRateArrows(id, inst->rateArrows, 0, FrameGetTextHeight(id), record.paint.clientRect, LAYER_TEXT);
    if (layers & BIT_BORDER) {
        Release(&inst->borderModel);
        IUiCtlAddNineSliceOp(id, Grow(record.paint.clientRect, 3, 3, 3, 3), {5, 5, 5, 5}, 198583, {16, 16}, 7, 26,
                             LAYER_BORDER, &inst->borderModel);
    }
    // The models are new, so the current colours have to be set again.
    inst->ApplyColors();
}

}  // namespace

int UiCtlProgressMissionProc(const FrameMsgHdr* hdr, void* param, void* out) {
    int result = 0;
    if (CommonMessage(hdr, param, out, {2, 2, 2, 2}, false, &result))
        return result;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        CreateFillSources();
        RateArrowsAddRef();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        RateArrowsRelease();
        ReleaseFillSources();
        break;
    case FRAME_MSG_CREATE:
        CreateInstance<MissionInstance>(hdr);
        break;
    case FRAME_MSG_DESTROY:
        DestroyInstance<MissionInstance>(hdr);
        break;
    case FRAME_MSG_TICK: {
        MissionInstance* inst = InstanceOf<MissionInstance>(hdr);
        if (!inst)
            break;
        const float elapsed = static_cast<const FrameMsgTick*>(param)->elapsed;
        // Stops at exactly 0, the point where the blend gives the target colour.
        inst->borderFadeLeft = inst->borderFadeLeft > elapsed ? inst->borderFadeLeft - elapsed : 0;
        inst->fillFadeLeft = inst->fillFadeLeft > elapsed ? inst->fillFadeLeft - elapsed : 0;
        // Comes before the end check, so the final colour is set on the last tick.
        inst->ApplyColors();
        if (inst->borderFadeLeft <= 0 && inst->fillFadeLeft <= 0) {
            ProgressSkinStopTicking(hdr->frameId);
            inst->ticking = false;
        }
        break;
    }
    case UI_CTL_PROGRESS_MISSION_MSG_SET_BORDER_COLOR: {
        ASSERT_TEXT(param, "borderColor");
        MissionInstance* inst = InstanceOf<MissionInstance>(hdr);
        MissionSetColor(inst, *static_cast<const uint32_t*>(param), &inst->borderFrom, &inst->borderTo,
                        &inst->borderFadeLeft);
        inst->ApplyColors();
        return 1;
    }
    case UI_CTL_PROGRESS_MISSION_MSG_SET_FILL_COLOR: {
        ASSERT_TEXT(param, "fillColor");
        MissionInstance* inst = InstanceOf<MissionInstance>(hdr);
        MissionSetColor(inst, *static_cast<const uint32_t*>(param), &inst->fillFrom, &inst->fillTo,
                        &inst->fillFadeLeft);
        inst->ApplyColors();
        return 1;
    }
    case UI_CTL_PROGRESS_MISSION_MSG_SET_RATE:
        InstanceOf<MissionInstance>(hdr)->rateArrows = (int32_t)AsValue(param);
        FrameInvalidateLayers(hdr->frameId, BIT_TEXT);
        return 1;
    case CTL_PROGRESS_MSG_DRAW:
        MissionDraw(InstanceOf<MissionInstance>(hdr), *static_cast<const CtlProgressDrawRecord*>(param));
        return 1;
    case CTL_PROGRESS_MSG_REDRAW:
        // The caption bit is ignored, as this skin shows no caption.
        if (AsValue(param) & 0x3)
            FrameInvalidateLayers(hdr->frameId, BIT_FILL | BIT_FILL2);
        return 1;
    default:
        break;
    }
    return PassAndRedraw(UiCtlProgressMissionProc, hdr, param, out);
}

// ---------------------------------------------------------------------------
// Effect skin

namespace {

// A 1 x 1 quad from 0 to 1 that the effect bars clone; it lives from the first class registration
// to the last removal.
HGrModel sm_whiteRectangleModel;
uint32_t s_effectUsers;

// The bar is two clones of the white quad, moved and tinted in place. Value and maximum are copies
// of the bar's, kept so that a layout can place the foreground without a draw.
struct EffectInstance {
    uint32_t frameId = 0;
    float halfLife = 0.5f;
    float flashValue = 0, flashTarget = 0, flashVelocity = 0;
    float opacity = 1;
    HGrModel background = nullptr, foreground = nullptr;
    uint32_t color = 0xffffffff;
    uint32_t value = 0, maximum = 0;
    bool ticking = false;

    void ReleaseModels() {
        Release(&background);
        Release(&foreground);
    }
    void ApplyColors() {
        // Opacity is squared, so 0.5 gives an alpha of 63. It replaces the alpha byte of the set
        // colour; the background is black at the same alpha.
        const uint32_t alpha = (uint32_t)(opacity * opacity * 255);
        const uint32_t fg = (color & 0x00ffffff) | (alpha << 24);
        const uint32_t bg = alpha << 24;
        const GrColor fc = {IUiCtlEffectBrighten(fg, flashValue)};
        const GrColor bc = {IUiCtlEffectBrighten(bg, flashValue)};
        if (foreground)
            GrModelSetColor(foreground, &fc);
        if (background)
            GrModelSetColor(background, &bc);
    }
};

// Stretches the unit quad over r through its transform, so no geometry is rebuilt when a bar
// changes.
void PlaceQuad(HGrModel model, const FrameRect& r) {
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    const MathVec3 scale = {r.x1 - r.x0, r.y1 - r.y0, 1};
    const MathVec3 at = {r.x0, r.y0, 0};
    GrTransformScaleTranslate(GR_TRANSFORM_MODEL, &scale, &at);
    GrModelSetTransform(model, 0);
    // The model transform is shared state; without the reset the next model set up would inherit
    // this scale.
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
}

void EffectPlace(EffectInstance* inst) {
    const FrameRect client = FrameGetClientRect(inst->frameId);
    // Before the first layout the client area may be empty; the quads then keep their old place.
    if (client.x1 <= client.x0 || client.y1 <= client.y0)
        return;
    const FrameRect fg = IUiCtlEffectForeground(client, Fraction(inst->value, inst->maximum), FrameGetPixelSize());
    if (inst->background)
        PlaceQuad(inst->background, client);
    if (inst->foreground)
        PlaceQuad(inst->foreground, fg);
}

}  // namespace

uint32_t IUiCtlEffectBrighten(uint32_t argb, float flash) {
    uint32_t result = argb & 0xff000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const float c = (float)((argb >> shift) & 0xff);
        // Moves a colour towards white by the share flash: 100 at 0.5 gives 177.5, cut to 177.
        // Alpha is left as it is.
        float v = c + flash * (255 - c);
        v = v < 0 ? 0 : v > 255 ? 255 : v;
        result |= (uint32_t)v << shift;
    }
    return result;
}

FrameRect IUiCtlEffectForeground(const FrameRect& r, float fraction, float pixel) {
    float right = r.x0 + fraction * (r.x1 - r.x0);
    // Rounds the width to whole screen pixels: 33.3 with a pixel of 0.5 becomes 33.5.
    right = r.x0 + std::floor((right - r.x0) / pixel + 0.5f) * pixel;
    // An empty bar keeps a sliver too thin to see, so the quad is not scaled to zero width.
    if (right - r.x0 < 0.001f * pixel)
        right = r.x0 + 0.001f * pixel;
    return {r.x0, r.y0, right, r.y1};
}

int UiCtlProgressEffectProc(const FrameMsgHdr* hdr, void* param, void* out) {
    int result = 0;
    if (CommonMessage(hdr, param, out, {0, 0, 0, 0}, true, &result))
        return result;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        if (!s_effectUsers++) {
            const GrColor white = {0xffffffff};
            HGrMaterial material = GrBuildMaterialColor(&white, 7, 26);
            const float unit[4] = {0, 0, 1, 1};
            HGrGeoset geoset = GrBuildShapeGeoset(unit, 0, 0);
            if (material && geoset)
                sm_whiteRectangleModel = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
            if (geoset)
                HandleClose(geoset);
            if (material)
                HandleClose(material);
        }
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        if (s_effectUsers && !--s_effectUsers)
            Release(&sm_whiteRectangleModel);
        break;
    case FRAME_MSG_CREATE: {
        EffectInstance* inst = CreateInstance<EffectInstance>(hdr);
        FrameSetOpacityNotify(hdr->frameId, true);
        // Without the template the models stay null and the bar draws nothing.
        if (sm_whiteRectangleModel) {
            inst->background = GrModelClone(sm_whiteRectangleModel);
            inst->foreground = GrModelClone(sm_whiteRectangleModel);
        }
        inst->ApplyColors();
        break;
    }
    case FRAME_MSG_DESTROY:
        DestroyInstance<EffectInstance>(hdr);
        break;
    case FRAME_MSG_OPACITY: {
        EffectInstance* inst = InstanceOf<EffectInstance>(hdr);
        if (inst && param) {
            inst->opacity = *static_cast<const float*>(param);
            inst->ApplyColors();
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        if (EffectInstance* inst = InstanceOf<EffectInstance>(hdr))
            EffectPlace(inst);
        break;
    case FRAME_MSG_TICK: {
        EffectInstance* inst = InstanceOf<EffectInstance>(hdr);
        if (!inst)
            break;
        IUiCtlSpringStep(&inst->flashValue, &inst->flashVelocity, inst->flashTarget, inst->halfLife,
                         static_cast<const FrameMsgTick*>(param)->elapsed);
        inst->ApplyColors();
        // Value and velocity must both be small: either alone can be near zero while the spring
        // still moves. Both then snap to rest so the last colour is exact.
        if (std::fabs(inst->flashValue - inst->flashTarget) < 0.001f && std::fabs(inst->flashVelocity) < 0.001f) {
            inst->flashValue = inst->flashTarget;
            inst->flashVelocity = 0;
            inst->ApplyColors();
            ProgressSkinStopTicking(hdr->frameId);
            inst->ticking = false;
        }
        break;
    }
    case UI_CTL_PROGRESS_EFFECT_MSG_FLASH: {
        EffectInstance* inst = InstanceOf<EffectInstance>(hdr);
        // The flash jumps to full white at once and the ticks ease it back to flashTarget, which
        // stays 0.
        inst->flashValue = 1;
        if (!inst->ticking)
            FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_TICK);
        inst->ticking = true;
        inst->ApplyColors();
        return 1;
    }
    case UI_CTL_PROGRESS_EFFECT_MSG_SET_COLOR: {
        ASSERT_TEXT(param, "color");
        EffectInstance* inst = InstanceOf<EffectInstance>(hdr);
        inst->color = *static_cast<const uint32_t*>(param);
        inst->ApplyColors();
        return 1;
    }
    case CTL_PROGRESS_MSG_DRAW: {
        EffectInstance* inst = InstanceOf<EffectInstance>(hdr);
        const auto& record = *static_cast<const CtlProgressDrawRecord*>(param);
        inst->value = record.current;
        inst->maximum = record.maximum;
        if (record.paint.layers & BIT_FILL) {
            EffectPlace(inst);
            // The background is added before the foreground because both share one layer.
            if (inst->background)
                FrameAddModels(hdr->frameId, 1, &inst->background, LAYER_FILL);
            if (inst->foreground)
                FrameAddModels(hdr->frameId, 1, &inst->foreground, LAYER_FILL);
        }
        return 1;
    }
    case CTL_PROGRESS_MSG_REDRAW:
        if (AsValue(param) & 0x3) {
            EffectInstance* inst = InstanceOf<EffectInstance>(hdr);
            // No layer is invalidated: the models are already in the frame, and moving their
            // transforms shows the new value.
            FrameSendMessage(hdr->frameId, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &inst->value);
            inst->maximum = CtlProgressGetMax(hdr->frameId);
            EffectPlace(inst);
        }
        return 1;
    default:
        break;
    }
    return PassAndRedraw(UiCtlProgressEffectProc, hdr, param, out);
}

// ---------------------------------------------------------------------------
// Stat skin

namespace {

constexpr float STAT_FADE = 0.2f;
constexpr uint32_t STAT_MARKER_SOURCE = 7;
constexpr uint32_t STAT_NO_MARKER = 0xffffffff;

// Per-bar state. Source, skin and colour id use their counts for "none"; skin and colour id
// together decide the source. Only the outgoing fill's model is kept, because it alone changes
// alpha between draws.
struct StatInstance {
    uint32_t frameId = 0;
    float fadeLeft = 0;
    uint32_t previousSource = IUI_CTL_STAT_FILL_SOURCES;
    HGrModel previousModel = nullptr;
    uint32_t source = IUI_CTL_STAT_FILL_SOURCES;
    uint32_t marker = STAT_NO_MARKER;
    int32_t rateArrows = 0;
    uint32_t skin = UI_CTL_PROGRESS_STAT_SKINS;
    uint32_t m_teamColorId = UI_CTL_PROGRESS_COLOR_IDS;
    float widestText = 0;
    uint32_t overlay = 0;
    bool ticking = false;

    void ReleaseModels() { Release(&previousModel); }
};

void StatFill(uint32_t id, uint32_t index, const FrameRect& r, uint32_t value, uint32_t maximum, bool vertical,
              uint32_t layer, bool noFade, uint32_t alpha, HGrModel* keep) {
    const IUiCtlFillSource& source = IUiCtlStatFillSource(index);
    if (!source.material) {
        AddPlaceholder(id, r, Fraction(value, maximum), layer, vertical);
        return;
    }
    HGrModel model = IUiCtlFillModel(source, r, value, maximum);
    if (!model)
        return;
    FinishModel(model, vertical);
    // The no-fade style draws its fills at a fixed 60 and ignores the alpha passed in.
    GrModelSetSubmodelFlagByte(model, noFade ? 60 : alpha);
    AddAndRelease(id, model, layer);
    if (keep)
        *keep = model;
    else
        HandleClose(model);
}

// Called after a change of skin or colour id. The fade is between sources, so a change that ends
// at the same source does nothing.
void StatChooseSource(StatInstance* inst, uint32_t styles) {
    const uint32_t next = IUiCtlStatFillSourceIndex(inst->skin, inst->m_teamColorId);
    if (next == inst->source)
        return;
    // Both sources must have art and the style must allow it; otherwise the new fill replaces the
    // old at once.
    const bool fade = next != IUI_CTL_STAT_FILL_SOURCES && inst->source != IUI_CTL_STAT_FILL_SOURCES &&
                      !(styles & UI_CTL_PROGRESS_STAT_STYLE_NO_FADE);
    if (fade) {
        inst->previousSource = inst->source;
        inst->fadeLeft = STAT_FADE;
        if (!inst->ticking)
            FrameRegisterBroadcast(inst->frameId, FRAME_MSG_TICK);
        inst->ticking = true;
    } else {
        inst->previousSource = IUI_CTL_STAT_FILL_SOURCES;
        inst->fadeLeft = 0;
    }
    inst->source = next;
    FrameInvalidateLayers(inst->frameId, BIT_FILL | BIT_FILL2);
}

// Bit 1 alone gives 205439, bit 2 alone 205440 and both 205441. Callers pass a non-zero overlay.
uint32_t OverlayArt(uint32_t overlay) {
    if ((overlay & 3) == 3)
        return 205441;
    return (overlay & 2) ? 205440 : 205439;
}

void StatDraw(StatInstance* inst, uint32_t styles, const CtlProgressDrawRecord& record) {
    const uint32_t id = inst->frameId;
    bool vertical = false;
    const FrameRect r = DrawRect(record, &vertical);
    const uint32_t layers = record.paint.layers;
    const bool noFade = styles & UI_CTL_PROGRESS_STAT_STYLE_NO_FADE;
    if (layers & BIT_FILL)
        StatFill(id, inst->source, r, record.current, record.maximum, vertical, LAYER_FILL, noFade, 255, nullptr);
    if (layers & BIT_FILL2) {
        Release(&inst->previousModel);
        // The marker and the outgoing fill share this layer and the marker wins. One at or above
        // the maximum is not drawn.
        if (inst->marker != STAT_NO_MARKER && inst->marker < record.maximum) {
            StatFill(id, STAT_MARKER_SOURCE, r, inst->marker, record.maximum, vertical, LAYER_FILL2, noFade, 255,
                     nullptr);
        } else if (inst->fadeLeft > 0 && inst->previousSource < IUI_CTL_STAT_FILL_SOURCES) {
            const uint32_t alpha = (uint32_t)(255 * (1 - IUiCtlSmoothFade(inst->fadeLeft, STAT_FADE)));
            StatFill(id, inst->previousSource, r, record.current, record.maximum, vertical, LAYER_FILL2, noFade,
                     alpha, &inst->previousModel);
        }
    }
    const FrameRect& c = record.paint.clientRect;
    if (layers & BIT_TEXT) {
        if (styles & UI_CTL_PROGRESS_STAT_STYLE_WIDE_FRAME)
            IUiCtlAddNineSliceOp(id, Grow(c, 7, 2, 7, 2), {10, 10, 10, 10}, 205437, {32, 32}, 7, 26, LAYER_TEXT,
                                 nullptr);
        else
            IUiCtlAddNineSliceOp(id, Grow(c, 2, 2, 2, 2), {5, 5, 5, 5}, 205438, {16, 16}, 7, 26, LAYER_TEXT,
                                 nullptr);
    }
    if (layers & BIT_BORDER) {
        const float textHeight = FrameGetTextHeight(id);
        const bool always = styles & UI_CTL_PROGRESS_STAT_STYLE_TEXT_ALWAYS;
        float textWidth = 0;
        if (record.text && (always || (!vertical && (r.y1 - r.y0) >= TEXT_MIN_HEIGHT * textHeight))) {
            // Widening both sides alike keeps the centre where it was, while a caption longer than
            // the bar gets room.
            const FrameRect textRect = always ? FrameRect{c.x0 - 5000, c.y0, c.x1 + 5000, c.y1} : c;
            textWidth = AddBarText(id, record.text, textRect, 16, LAYER_BORDER);
            if (textWidth > inst->widestText)
                inst->widestText = textWidth;
        }
        // The caption's width goes along so the arrows start beside it; 0 if no caption was drawn.
        // A zero height would fail the check in AddRateArrows.
        if (inst->rateArrows && textHeight > 0)
            AddRateArrows(id, inst->rateArrows, textWidth, textHeight, c, LAYER_BORDER);
    }
    if ((layers & BIT_OVERLAY) && inst->overlay)
        IUiCtlAddNineSliceOp(id, Grow(c, 2, 2, 2, 2), {5, 5, 5, 5}, OverlayArt(inst->overlay), {16, 16}, 7, 26,
                             LAYER_OVERLAY, nullptr);
}

void StatSetOverlay(const FrameMsgHdr* hdr, uint32_t bit, bool on) {
    StatInstance* inst = InstanceOf<StatInstance>(hdr);
    const uint32_t next = on ? (inst->overlay | bit) : (inst->overlay & ~bit);
    // Setting a bit that is already set causes no repaint.
    if (next != inst->overlay) {
        inst->overlay = next;
        FrameInvalidateLayers(hdr->frameId, BIT_OVERLAY);
    }
}

}  // namespace

int UiCtlProgressStatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    int result = 0;
    const FrameInsets insets =
        (hdr->styles & UI_CTL_PROGRESS_STAT_STYLE_WIDE_FRAME) ? FrameInsets{0, 0, 0, 0} : FrameInsets{2, 2, 2, 2};
    if (CommonMessage(hdr, param, out, insets, false, &result))
        return result;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        CreateFillSources();
        RateArrowsAddRef();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        RateArrowsRelease();
        ReleaseFillSources();
        break;
    case FRAME_MSG_CREATE: {
        StatInstance* inst = CreateInstance<StatInstance>(hdr);
        // Set directly rather than through StatChooseSource, so a new bar starts without a fade.
        inst->source = IUiCtlStatFillSourceIndex(inst->skin, inst->m_teamColorId);
        break;
    }
    case FRAME_MSG_DESTROY:
        DestroyInstance<StatInstance>(hdr);
        break;
    case FRAME_MSG_TICK: {
        StatInstance* inst = InstanceOf<StatInstance>(hdr);
        if (!inst)
            break;
        // A tick may also come because the bar itself runs; the time left then falls below 0 and
        // is put back to 0 below.
        inst->fadeLeft -= static_cast<const FrameMsgTick*>(param)->elapsed;
        if (inst->fadeLeft <= 0) {
            inst->fadeLeft = 0;
            inst->previousSource = IUI_CTL_STAT_FILL_SOURCES;
            ProgressSkinStopTicking(hdr->frameId);
            inst->ticking = false;
            FrameInvalidateLayers(hdr->frameId, BIT_FILL2);
        } else if (inst->previousModel) {
            // Between start and end only the alpha changes, so the kept model is updated without a
            // repaint.
            GrModelSetSubmodelFlagByte(inst->previousModel,
                                       (uint32_t)(255 * (1 - IUiCtlSmoothFade(inst->fadeLeft, STAT_FADE))));
        }
        break;
    }
    case UI_CTL_PROGRESS_STAT_MSG_SET_OVERLAY_1:
        // Whether the parameter is null is the whole message: anything else switches the overlay
        // on.
        StatSetOverlay(hdr, 1, param != nullptr);
        return 1;
    case UI_CTL_PROGRESS_STAT_MSG_SET_OVERLAY_2:
        StatSetOverlay(hdr, 2, param != nullptr);
        return 1;
    case UI_CTL_PROGRESS_STAT_MSG_SET_MARKER:
        InstanceOf<StatInstance>(hdr)->marker = AsValue(param);
        FrameInvalidateLayers(hdr->frameId, BIT_FILL2);
        return 1;
    case UI_CTL_PROGRESS_STAT_MSG_SET_RATE:
        InstanceOf<StatInstance>(hdr)->rateArrows = (int32_t)AsValue(param);
        FrameInvalidateLayers(hdr->frameId, BIT_BORDER);
        return 1;
    case UI_CTL_PROGRESS_STAT_MSG_SET_SKIN: {
        const uint32_t skin = AsValue(param);
        // The count itself is allowed and removes the skin.
        ASSERT_TEXT(skin <= UI_CTL_PROGRESS_STAT_SKINS, "skin <= UI_CTL_PROGRESS_STAT_SKINS");
        StatInstance* inst = InstanceOf<StatInstance>(hdr);
        inst->skin = skin;
        StatChooseSource(inst, hdr->styles);
        return 1;
    }
    case UI_CTL_PROGRESS_STAT_MSG_SET_COLOR_ID: {
        const uint32_t colorId = AsValue(param);
        ASSERT_TEXT(colorId <= UI_CTL_PROGRESS_COLOR_IDS, "colorId <= COLOR_IDS");
        StatInstance* inst = InstanceOf<StatInstance>(hdr);
        inst->m_teamColorId = colorId;
        StatChooseSource(inst, hdr->styles);
        return 1;
    }
    case CTL_PROGRESS_MSG_DRAW:
        StatDraw(InstanceOf<StatInstance>(hdr), hdr->styles, *static_cast<const CtlProgressDrawRecord*>(param));
        return 1;
    case CTL_PROGRESS_MSG_REDRAW: {
        const uint32_t mask = AsValue(param);
        // A new value moves the main fill. A new maximum also moves the marker, whose place is
        // marker / maximum, so both layers go.
        uint32_t layers = (mask & 0x2) ? (BIT_FILL | BIT_FILL2) : (mask & 0x1) ? BIT_FILL : 0;
        // The caption sits in the border layer in this skin, so that is the layer a new caption
        // repaints.
        if (mask & 0x4)
            layers |= BIT_BORDER;
        if (layers)
            FrameInvalidateLayers(hdr->frameId, layers);
        return 1;
    }
    default:
        break;
    }
    return PassAndRedraw(UiCtlProgressStatProc, hdr, param, out);
}
