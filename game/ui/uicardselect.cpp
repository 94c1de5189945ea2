// The card selection control.
#include "game/ui/uicardselect.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "game/ui/uiapi.h"
#include "game/ui/uicardselect_int.h"
#include "game/ui/uilanguage.h"

namespace {

constexpr float PI = 3.14159265358979f;

// ---------------------------------------------------------------------------
// Sizes, files and materials.

constexpr float INNER_SCALE = 0.875f;       // the picture within the card
// Negative z lies toward the camera, so these three depths stack the picture, the text and the
// border in front of one another, 0.005 apart. Equal depths would let the layers fight in the
// depth test.
constexpr float FACE_DEPTH = -0.005f;
constexpr float TEXT_DEPTH = -0.01f;        // over the picture, under the border
constexpr float BORDER_DEPTH = -0.015f;
constexpr float BORDER_WIDTH = 0.0234375f;
constexpr float GLOW_INSET = 0.18036f;      // the glow's corners, in from the card's edges
constexpr float GLOW_REACH = 2 * GLOW_INSET;  // how far a corner piece reaches from its corner
constexpr float TEXT_TOP = 0.46875f;        // of the picture's height above its centre
constexpr float TRACK_HEIGHT_FACTOR = 1.2f;
constexpr float EDGE = 0.75f;               // edge scrolling starts beyond this mouse x
// SetCamera uses this both for the projection and for the half width of its rectangle, so the
// field of view depends on the tangent alone.
constexpr float PROJECTION_DEPTH = 100.0f;
constexpr float HIT_SLOPE = 0.01f;

// Smoothing values for MathSmoothDamp, the first member of each MathSmoothDampValue; the current
// value, the target and the velocity follow it.
constexpr float FADE_SMOOTH = 0.2f;
constexpr float SCALE_SMOOTH = 0.1f;
constexpr float SCROLL_SMOOTH = 0.5f;
constexpr float SCALE_SELECTED = 1.2f;
constexpr float SCALE_HOVERED = 1.1f;
// Turns of the border per second: at 0.5 the sheen goes round once in two seconds.
constexpr float SHEEN_SPEED = 0.5f;

constexpr uint32_t FILE_GLOW = 164307;
constexpr uint32_t FILE_BORDER = 164397;
constexpr uint32_t BORDER_TEXTURE_FLAGS = 32;
constexpr uint32_t SOUND_APPEAR = 175326;
constexpr uint32_t SOUND_HOVER = 175324;
constexpr uint32_t SOUND_SELECT = 175330;

constexpr uint32_t MATERIAL_FLAGS = 0x180;
constexpr uint32_t GLOW_SORT = 1;
constexpr uint32_t BORDER_SORT = 15;
// One group per corner of the glow plate. Each has its own model transform, which PlaceCard fills
// with the same index.
constexpr uint32_t GLOW_GROUPS = 4;

constexpr GrColor TEXT_ENABLED = {0xFFFFFFFFu};
constexpr GrColor TEXT_DISABLED = {0xFFA0A0A0u};
constexpr uint32_t LANGUAGE_SIMPLIFIED_CHINESE = 7;

// The arrow keys of the frame system.
constexpr uint32_t KEY_DOWN = 28;
constexpr uint32_t KEY_LEFT = 29;
constexpr uint32_t KEY_RIGHT = 30;
constexpr uint32_t KEY_UP = 31;

// Fade states: not started, the first frame, running.
enum : uint32_t {
    // AdvanceFade moves one state per pre-render and counts time only in the last one.
    // RESTART_FADE returns to the first.
    FADE_NOT_STARTED = 0,
    FADE_FIRST_FRAME = 1,
    FADE_RUNNING = 2,
};

// ---------------------------------------------------------------------------
// Records.

struct Card {
    HGrModel glow = nullptr;     // a clone of the shared glow model
    uint32_t flags = 0;          // UI_CARD_*
    HGrModel face = nullptr;
    float rect[4] = {};          // the picture: x0, y0, x1, y1
    // Starts at rest at 1. PlaceCards chooses the target from the selected and hovered flags.
    MathSmoothDampValue scale = {SCALE_SMOOTH, 1, 1, 0};
    float sheen = 0;             // 0..1 along the border
    HGrModel border = nullptr;
    // The coded text, its terminating 0, then the decoded text.
    TArray<wchar_t> text;
    int32_t decoded = -1;        // where the decoded text starts, -1 none
    // One bounding rectangle per BuildGlyphs call that produced models, not one per model, so its
    // count can be below that of glyphs.
    TArray<FrameRect> glyphRects;
    TArray<HGrModel> glyphs;
    float textOrigin[2] = {};    // in card units
    GrMatrix placement = {};     // the card's world matrix as last placed
};

// The state of one control, reached through the frame's param word. Layout derives the track, the
// field of view and the text scale from the frame's size; each pre-render then advances fade and
// scroll, places the cards and updates hovering; render draws what was placed. Most messages only
// change targets or flags that the next pre-render reads.
struct Instance {
    uint32_t frameId = 0;
    UiCardSelectParams params = {};
    // The picture's rectangle, the card's rectangle scaled by INNER_SCALE about the centre. Each
    // new card copies it.
    float inner[4] = {};
    float card[4] = {};
    float width = 0, height = 0;  // the frame's size
    float fov = UI_CARDSELECT_WIDE_FOV;
    // The last mouse position, in -1..1 across the frame. Hovering and edge scrolling read it at
    // every pre-render, so cards that move under a resting mouse still change.
    float mouse[2] = {};
    // Owned: FreeCard must run for each entry before the array is emptied.
    TArray<Card*> cards;
    // Parallel to cards, one entry per card at the same index. Both arrays must grow and shrink
    // together.
    TArray<MathSmoothDampValue> fade;
    // Borrowed handles from the last render; the cards keep the ownership.
    TArray<HGrModel> renderList;
    // An index into cards or UI_CARDSELECT_NONE. The border and the hover state follow this index,
    // while the enlarged scale follows UI_CARD_SELECTED.
    uint32_t selected = UI_CARDSELECT_NONE;
    // An offset in track units, added to every card's position: a positive value moves the cards
    // toward the track's end at 1.
    MathSmoothDampValue scroll = {SCROLL_SMOOTH, 0, 0, 0};
    IUiCardSelectTrack track = {};
    // The picture's size in the units the text is laid out in, 0 until a layout with a real size.
    // LayoutText builds nothing while either is 0.
    float pixelWidth = 0, pixelHeight = 0;
    // Card units per text unit in x and y. PlaceText uses it to shrink the laid-out glyphs onto
    // the picture.
    float textScale[3] = {1, 1, 1};
    uint32_t fadeState = FADE_NOT_STARTED;
    float fadeTime = 0;
};

// The shared glow model, made with the first card of any control and
// released with the last.
HGrModel s_glow;
// Cards alive in all controls together. The step from 0 to 1 makes s_glow and the step from 1 to 0
// releases it.
uint32_t s_cardCount;
// Every live control, for the test accessors.
TArray<Instance*> s_instances;
// Borrowed from the caller of UiCardSelectSetTestHooks; null when no hooks are set.
const UiCardSelectTestHooks* s_uiCardSelectHooks;

uint32_t TextLanguage() {
    return s_uiCardSelectHooks && s_uiCardSelectHooks->getLanguage ? s_uiCardSelectHooks->getLanguage() : UiGetLanguage(LANGUAGE_USE_TEXT);
}

// Chinese text runs down the card a character at a time; other languages
// turn the line.
bool StacksCharacters() {
    return TextLanguage() == LANGUAGE_SIMPLIFIED_CHINESE;
}

// Null before OnCreate stores the instance and after OnDestroy clears it, so the procedure checks
// the result.
Instance* GetInstance(const FrameMsgHdr* hdr) {
    return static_cast<Instance*>(*hdr->param);
}

Instance* FindInstance(uint32_t frameId) {
    for (uint32_t i = 0; i < s_instances.Count(); ++i)
        if (s_instances[i]->frameId == frameId)
            return s_instances[i];
    return nullptr;
}

void PlaySoundFile(uint32_t fileId) {
    wchar_t path[3];
    FileIdToPath(fileId, path);
    UiPlaySound(path, false);
}

// Whether the frame survived a notification of its parent.
bool StillAlive(uint32_t frameId) {
    // To be asked with a saved frame id: once the frame is gone its instance is freed, and even
    // reading instance->frameId would touch freed memory.
    return FrameIsValid(frameId) && !FrameIsDestroying(frameId);
}

// ---------------------------------------------------------------------------
// Geometry of the models.

struct UvVertex {
    float x, y, z, u, v;
};
// The vertices are handed over as raw memory in the GR_VERTEX_XYZ_UV layout, five packed floats,
// so padding or a reordered field would shift the coordinates.
static_assert(sizeof(UvVertex) == 20);

struct GlowVertex {
    float x, y, z;
    uint32_t group;
    float u, v;
};
// The group index sits between position and texture coordinates, in the order of the vertex format
// flags MakeGlowPlate passes.
static_assert(sizeof(GlowVertex) == 24);

// Two triangles over corners bottom-left, top-left, bottom-right, top-right,
// clockwise as the camera sees them.
constexpr uint16_t QUAD[6] = {0, 1, 2, 2, 1, 3};

// Builds the picture as one quad whose texture window comes from the add message. The material
// stays the sender's and is not closed here; the returned model belongs to the card.
HGrModel MakeFace(const float rect[4], HGrMaterial material, const UiCardSelectAdd& add) {
    const UvVertex vertices[4] = {
        {rect[0], rect[1], FACE_DEPTH, add.left, add.bottom},
        {rect[0], rect[3], FACE_DEPTH, add.left, add.top},
        {rect[2], rect[1], FACE_DEPTH, add.right, add.bottom},
        {rect[2], rect[3], FACE_DEPTH, add.right, add.top},
    };
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, QUAD, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    return model;
}

// A strip of the border's width around the rectangle's inside edge, from the
// top-left corner clockwise; u runs 0..1 around it, v from vInner to vOuter.
HGrGeoset MakeBorderStrip(const float rect[4], float vInner, float vOuter) {
    // The first corner is repeated as the fifth pair, because there u must be 1 while at the start
    // it is 0. That gives 10 vertices, and 4 sides of 6 indices make 24.
    const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
    const float d = BORDER_WIDTH;
    const float outer[5][2] = {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}, {x0, y1}};
    const float inner[5][2] = {{x0 + d, y1 - d}, {x1 - d, y1 - d}, {x1 - d, y0 + d}, {x0 + d, y0 + d},
                               {x0 + d, y1 - d}};
    UvVertex vertices[10];
    for (uint32_t k = 0; k < 5; ++k) {
        // Each side takes a quarter of u whatever its length, so the texture is stretched more
        // along the longer sides.
        const float u = 0.25f * (float)k;
        vertices[2 * k] = {outer[k][0], outer[k][1], BORDER_DEPTH, u, vOuter};
        vertices[2 * k + 1] = {inner[k][0], inner[k][1], BORDER_DEPTH, u, vInner};
    }
    uint16_t indices[24];
    for (uint16_t k = 0; k < 4; ++k) {
        // Vertices alternate outer, inner. For the top side the indices are 0, 2, 1 and 1, 2, 3,
        // both clockwise like QUAD.
        const uint16_t o = (uint16_t)(2 * k), i = (uint16_t)(2 * k + 1);
        const uint16_t o2 = (uint16_t)(o + 2), i2 = (uint16_t)(i + 2);
        const uint16_t tri[6] = {o, o2, i, i, o2, i2};
        memcpy(indices + 6 * k, tri, sizeof(tri));
    }
    return GrGeosetCreate(10, GR_VERTEX_XYZ_UV, vertices, 24, indices, 0);
}

// The last argument names the texture transform the layer reads: -1 for none, 0 for the one
// PlaceCards sets for the sheen.
HGrMaterial MakeBorderMaterial(HGrTexture texture, uint32_t layerFlags, int32_t transform) {
    const uint32_t op = 3;
    const int32_t texArray = 0;
    return GrMaterialCreate(1, &texture, &op, &layerFlags, &texArray, &transform, MATERIAL_FLAGS,
                            BORDER_SORT);
}

HGrModel MakeBorder(const float rect[4]) {
    wchar_t path[3];
    FileIdToPath(FILE_BORDER, path);
    HGrTexture texture = GrTextureCreateFromFile(path, BORDER_TEXTURE_FLAGS);
    // Two strips over the same edge read different halves of the texture: the first v 0.5 to 1 and
    // stands still, the second v 0 to 0.5 and slides around the card with the sheen.
    HGrGeoset strips[2] = {MakeBorderStrip(rect, 0.5f, 1.0f), MakeBorderStrip(rect, 0.0f, 0.5f)};
    HGrMaterial materials[2] = {MakeBorderMaterial(texture, 0x300, -1),
                                MakeBorderMaterial(texture, 0xB00, 0)};
    HGrModel model = GrModelCreate(2, strips, materials, nullptr, nullptr);
    for (uint32_t i = 0; i < 2; ++i) {
        HandleClose(strips[i]);
        HandleClose(materials[i]);
    }
    HandleClose(texture);
    return model;
}

// Fills the image row by row, j down and i across, then makes the texture from it and frees the
// image. The ARGB format must match the packing in IUiCardSelectGlowTexel.
HGrTexture MakeGlowTexture() {
    const uint32_t dims[2] = {UI_CARDSELECT_GLOW_SIZE, UI_CARDSELECT_GLOW_SIZE};
    void* level = nullptr;
    void* bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, &level);
    auto* pixels = static_cast<uint32_t*>(level);
    for (uint32_t j = 0; j < UI_CARDSELECT_GLOW_SIZE; ++j)
        for (uint32_t i = 0; i < UI_CARDSELECT_GLOW_SIZE; ++i)
            pixels[j * UI_CARDSELECT_GLOW_SIZE + i] = IUiCardSelectGlowTexel(i, j);
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 0);
    GrImageFree(bits);
    return texture;
}

// A plate of 3 x 3 quads whose four corner pieces are groups 0-3 (bottom
// left, bottom right, top right, top left), each placed on its own: the
// middle bands stretch between wherever the corners go. A group's vertices
// lie about its own origin, the corner it is placed at.
HGrGeoset MakeGlowPlate() {
    // Columns 0 and 1 are offsets from the left corners, columns 2 and 3 from the right ones; rows
    // work alike from bottom to top. With the corners placed GLOW_INSET inside the card, the reach
    // of twice that carries the glow GLOW_INSET beyond the card's edge.
    const float offset[4] = {-GLOW_REACH, 0, 0, GLOW_REACH};
    // Both middle columns read the texture's centre, so the stretched bands repeat one line of
    // texels and only the corner pieces show the round falloff.
    const float us[4] = {0, 0.5f, 0.5f, 1};
    const float vs[4] = {1, 0.5f, 0.5f, 0};
    GlowVertex vertices[16];
    uint16_t slot[4][4];  // [column][row] -> vertex index
    uint32_t fill[GLOW_GROUPS] = {};
    for (uint32_t c = 0; c < 4; ++c) {
        for (uint32_t r = 0; r < 4; ++r) {
            const bool right = c >= 2, top = r >= 2;
            const uint32_t group = top ? (right ? 2u : 3u) : (right ? 1u : 0u);
            // Vertices are stored group by group, four each. Column 2, row 3 is the top right
            // group 2 and its second vertex there, so it gets index 2 * 4 + 1 = 9.
            const uint32_t index = group * 4 + fill[group]++;
            vertices[index] = {offset[c], offset[r], 0, group, us[c], vs[r]};
            slot[c][r] = (uint16_t)index;
        }
    }
    uint16_t indices[54];
    uint32_t n = 0;
    for (uint32_t c = 0; c < 3; ++c) {
        for (uint32_t r = 0; r < 3; ++r) {
            // The corners are collected in the order QUAD expects: bottom left, top left, bottom
            // right, top right. Nine quads of six indices fill the 54 entries.
            const uint16_t corner[4] = {slot[c][r], slot[c][r + 1], slot[c + 1][r], slot[c + 1][r + 1]};
            for (uint32_t k = 0; k < 6; ++k)
                indices[n++] = corner[QUAD[k]];
        }
    }
    // Group g reads model transform g, which is why PlaceCard sets four transforms on the glow and
    // a single one on the face and the border.
    const uint32_t transforms[GLOW_GROUPS] = {0, 1, 2, 3};
    return GrGeosetCreateGrouped(16, GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_TEXCOORD0, vertices, n,
                                 indices, GLOW_GROUPS, nullptr, GLOW_GROUPS, transforms, 0);
}

// Called by NewCard for the first card. The model has two texture layers, the glow's file and the
// computed round falloff; the local handles are closed once the model is built.
void MakeSharedGlow() {
    wchar_t path[3];
    FileIdToPath(FILE_GLOW, path);
    HGrTexture textures[2] = {GrTextureCreateFromFile(path, 0), MakeGlowTexture()};
    const uint32_t ops[2] = {0, 3};
    const uint32_t layerFlags[2] = {100, 0xE00};
    const int32_t texArray[2] = {0, -3};
    const int32_t texTransform[2] = {-1, 0};
    HGrMaterial material =
        GrMaterialCreate(2, textures, ops, layerFlags, texArray, texTransform, MATERIAL_FLAGS, GLOW_SORT);
    HGrGeoset plate = MakeGlowPlate();
    s_glow = GrModelCreate(1, &plate, &material, nullptr, nullptr);
    HandleClose(plate);
    HandleClose(material);
    HandleClose(textures[0]);
    HandleClose(textures[1]);
    // The second layer reads texture transform 0, which every clone copies.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(s_glow, 0);
}

// ---------------------------------------------------------------------------
// Cards.

void CloseGlyphs(Card* card) {
    // Closes the handles before truncating, and empties the rectangles too so that they do not
    // outlive their glyphs.
    for (uint32_t i = 0; i < card->glyphs.Count(); ++i)
        HandleClose(card->glyphs[i]);
    card->glyphs.Truncate(0);
    card->glyphRects.Truncate(0);
}

// The shared glow must exist before it is cloned, so the count is raised and tested first. The
// card takes its rectangle and enabled state here and has no text until a text message arrives.
Card* NewCard(const Instance& instance, const UiCardSelectAdd& add) {
    if (!s_cardCount++)
        MakeSharedGlow();
    auto* card = new (MEM_ALLOC(sizeof(Card), 0)) Card;
    card->glow = GrModelClone(s_glow);
    memcpy(card->rect, instance.inner, sizeof(card->rect));
    card->flags = add.enabled ? (uint32_t)UI_CARD_ENABLED : 0u;
    card->face = MakeFace(card->rect, add.material, add);
    card->border = MakeBorder(card->rect);
    // Decoded text can be placed before the first pre-render has placed the card, and PlaceText
    // loads this matrix.
    GrMatrixSetIdentity(&card->placement);
    return card;
}

// The card was built with placement new, so its destructor runs by hand before the memory is
// freed. The shared glow goes last, after the card's own clone.
void FreeCard(Card* card) {
    CloseGlyphs(card);
    HandleClose(card->face);
    HandleClose(card->border);
    HandleClose(card->glow);
    card->~Card();
    MemFree(card);
    ASSERT_TEXT(s_cardCount, "s_cardCount");
    if (!--s_cardCount) {
        HandleClose(s_glow);
        s_glow = nullptr;
    }
}

// Empties cards and fade together and drops the selection, whose index would otherwise point past
// the end or at a different card added later.
void ClearCards(Instance* instance) {
    for (uint32_t i = 0; i < instance->cards.Count(); ++i)
        FreeCard(instance->cards[i]);
    instance->cards.Truncate(0);
    instance->fade.Truncate(0);
    instance->selected = UI_CARDSELECT_NONE;
}

float TrackPos(const Instance& instance, uint32_t index) {
    return IUiCardSelectTrackPos(index, instance.cards.Count(), instance.params.visibleCards,
                                 instance.scroll.value);
}

// Both ends count as on the track. IUiCardSelectCurve asserts the same range, so PlaceCards tests
// this before calling PlaceCard.
bool OnTrack(float p) {
    return p >= 0.0f && p <= 1.0f;
}

// ---------------------------------------------------------------------------
// Camera and picking.

float Aspect(const Instance& instance) {
    // Falls back to 1 before the first layout or for an empty frame, which avoids a division by
    // zero and keeps IUiCardSelectLayoutTrack's demand for a positive aspect.
    return instance.width > 0 && instance.height > 0 ? instance.width / instance.height : 1.0f;
}

// Loads the control's projection and camera onto stacks 0 and 1.
void SetCamera(const Instance& instance) {
    // The field of view is horizontal: d is half the width at PROJECTION_DEPTH and d / a half the
    // height. Both stacks are overwritten, so callers push them first and pop them afterwards.
    const float a = Aspect(instance);
    const float d = PROJECTION_DEPTH * std::tan(instance.fov / 2);
    const GrRect rect = {-d, -d / a, d, d / a};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetProjection(GR_TRANSFORM_PROJECTION, &rect, PROJECTION_DEPTH);
    const MathVec3 eye = {0, 0, UI_CARDSELECT_CAMERA_Z};
    const MathVec3 target = {0, 0, 0};
    const MathVec3 up = {0, 1, 0};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
}

// The first card on the track whose face the ray through (x, y) hits, else
// UI_CARDSELECT_NONE. The caller has the camera loaded.
bool HitsFace(const Card& card, const MathVec3& origin, const MathVec3& direction) {
    // FLT_MAX sets no limit on the distance. The face is tested where PlaceCard last put it, so
    // the answer belongs to the last pre-render.
    float dist = FLT_MAX;
    return GrModelIntersectRay(card.face, origin, direction, HIT_SLOPE, &dist, 0);
}

// Reads the projection and view on the transform stacks, so SetCamera must come first. x and y are
// in -1..1 over the frame.
void PickRay(float x, float y, MathVec3* origin, MathVec3* direction) {
    GrTransformUnprojectPoint(origin, x, y, false);
    GrTransformGetPickDirection(direction, x, y);
}

// Where cards overlap, the lowest index wins, not the nearest face.
uint32_t PickCard(const Instance& instance, float x, float y) {
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetCamera(instance);
    MathVec3 origin, direction;
    PickRay(x, y, &origin, &direction);
    uint32_t hit = UI_CARDSELECT_NONE;
    for (uint32_t i = 0; i < instance.cards.Count() && hit == UI_CARDSELECT_NONE; ++i) {
        const Card& card = *instance.cards[i];
        // A card off the track keeps the transform of its last placement. Without the flag test it
        // could be hit where it is no longer drawn.
        if ((card.flags & UI_CARD_ON_TRACK) && HitsFace(card, origin, direction))
            hit = i;
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    return hit;
}

// ---------------------------------------------------------------------------
// Text.

void PlaceText(const Card& card, const float textScale[3]) {
    for (uint32_t i = 0; i < card.glyphs.Count(); ++i) {
        // Reloaded for each glyph model, because the steps below change the top of the stack and
        // would otherwise add up from one glyph to the next.
        GrTransformLoad(GR_TRANSFORM_MODEL, &card.placement);
        const MathVec3 origin = {card.textOrigin[0], card.textOrigin[1], TEXT_DEPTH};
        GrTransformTranslate(GR_TRANSFORM_MODEL, &origin);
        // The scale is the card's (x across, y up), so a turned line is
        // turned before it is scaled.
        const MathVec3 scale = {textScale[0], textScale[1], textScale[2]};
        GrTransformScale(GR_TRANSFORM_MODEL, &scale);
        if ((card.flags & UI_CARD_VERTICAL) && !StacksCharacters()) {
            const MathVec3 axis = {0, 0, 1};
            GrTransformRotate(GR_TRANSFORM_MODEL, -PI / 2, &axis);
        }
        GrModelSetTransform(card.glyphs[i], 0);
    }
}

// Appends the models for one piece of text to the card. Stacked text calls it once per character,
// so earlier glyphs are kept and LayoutText does the clearing.
void BuildGlyphs(const Instance& instance, Card* card, const wchar_t* text, int32_t count,
                 const FrameRect& rect, uint32_t layoutFlags, GrColor color) {
    FrameRect bounds = {};
    FrameTextParams params = {};
    params.flags = FRAME_TEXT_PARAM_BOUNDS;
    params.bounds = &bounds;
    const uint32_t before = card->glyphs.Count();
    FrameBuildText(instance.frameId, text, count, rect, layoutFlags, FRAME_TEXT_STYLE_DEFAULT, 0, color,
                   &params, &card->glyphs);
    // Text that yields no model adds no rectangle, so every stored rectangle belongs to at least
    // one glyph.
    if (card->glyphs.Count() > before)
        card->glyphRects.Add(bounds);
}

// Rebuilds the glyphs from the decoded text. It runs again whenever the text, the frame's size or
// the enabled state changes, since size and colour are built into the models. Without decoded text
// or a size it leaves the card with no glyphs, and a later OnDecoded or Layout fills them in.
void LayoutText(const Instance& instance, Card* card) {
    CloseGlyphs(card);
    if (card->decoded < 0 || instance.pixelWidth <= 0 || instance.pixelHeight <= 0)
        return;
    // Points into the card's own buffer, so card->text must not change until the glyphs are built.
    const wchar_t* text = card->text.Ptr() + card->decoded;
    const GrColor color = (card->flags & UI_CARD_ENABLED) ? TEXT_ENABLED : TEXT_DISABLED;
    const float pw = instance.pixelWidth, ph = instance.pixelHeight;
    card->textOrigin[0] = 0;
    card->textOrigin[1] = 0;
    if (!(card->flags & UI_CARD_VERTICAL)) {
        const FrameRect rect = {-pw / 2, -ph / 2, pw / 2, TEXT_TOP * ph};
        BuildGlyphs(instance, card, text, -1, rect, FRAME_TEXT_CENTRE, color);
    } else if (StacksCharacters()) {
        // One character under the other, top down.
        const float step = FrameGetTextHeight(instance.frameId) + 2 * FrameGetPixelSize();
        float top = TEXT_TOP * ph;
        // With ph 160 the first top is 75; at a step of 16 the tops run 75, 59 and so on down to
        // -69, and the next, -85, is under the bottom edge at -80. Ten characters are built and
        // the rest are dropped.
        for (const wchar_t* c = text; *c && top > -ph / 2; ++c, top -= step) {
            const FrameRect rect = {-pw / 2, -ph / 2, pw / 2, top};
            BuildGlyphs(instance, card, c, 1, rect, FRAME_TEXT_CENTRE | FRAME_TEXT_SINGLE_LINE, color);
        }
    } else {
        // Laid out across the card's height, then turned a quarter clockwise
        // so that it reads downwards with its top at the card's right.
        const FrameRect rect = {-ph / 2, -pw / 2, ph / 2, TEXT_TOP * pw};
        BuildGlyphs(instance, card, text, -1, rect, FRAME_TEXT_CENTRE, color);
    }
    PlaceText(*card, instance.textScale);
}

// Asks for the coded text to be decoded, with the card's index as the tag that OnDecoded uses to
// find the card. Any earlier decoding is cut off and its glyphs are closed, so the card shows no
// text until the answer. The request comes last, when the card is ready to take one.
void RequestText(const Instance& instance, Card* card, uint32_t index) {
    if (!card->text.Count())
        return;
    card->text.Truncate(StrLen(card->text.Ptr()) + 1);
    card->decoded = -1;
    CloseGlyphs(card);
    FrameRequestText(instance.frameId, card->text.Ptr(), index);
}

void SetText(Instance* instance, const UiCardSelectSetText& msg) {
    ASSERT_TEXT(msg.index < instance->cards.Count(), "msg.index < m_cards.Count()");
    Card* card = instance->cards[msg.index];
    // Bit 0 of the message's flags chooses vertical text. It is applied even when the text is
    // empty.
    card->flags = (msg.flags & 1) ? card->flags | UI_CARD_VERTICAL : card->flags & ~UI_CARD_VERTICAL;
    card->text.Truncate(0);
    card->decoded = -1;
    CloseGlyphs(card);
    // A null or empty text leaves the card without text: nothing is requested, and a language
    // change skips it too.
    if (!msg.text || !msg.text[0])
        return;
    // The copy includes the terminator, because RequestText and OnDecoded find the end of the
    // coded part with StrLen.
    const uint32_t length = StrLen(msg.text);
    card->text.SetCount(length + 1, 0);
    for (uint32_t i = 0; i <= length; ++i)
        card->text.Add(msg.text[i]);
    RequestText(*instance, card, msg.index);
}

void OnDecoded(Instance* instance, const FrameMsgText& msg) {
    // An answer can arrive after the cards were cleared, when its tag no longer names a card.
    if (msg.tag >= instance->cards.Count() || !msg.text)
        return;
    Card* card = instance->cards[msg.tag];
    // A card added after the request was made has no coded text to match.
    if (!card->text.Count())
        return;
    // Drops an earlier decoding, so that the new one follows the coded text directly. Coded text
    // of 3 units keeps 4 with its terminator, and decoded becomes 4.
    card->text.Truncate(StrLen(card->text.Ptr()) + 1);
    card->decoded = (int32_t)card->text.Count();
    for (const wchar_t* c = msg.text; *c; ++c)
        card->text.Add(*c);
    card->text.Add(L'\0');
    LayoutText(*instance, card);
}

// ---------------------------------------------------------------------------
// Layout and selection.

void Layout(Instance* instance, float width, float height) {
    // The order matters: the track gives the field of view, which gives the picture's size in text
    // units, which gives the text scale that LayoutText needs.
    instance->width = width;
    instance->height = height;
    IUiCardSelectLayoutTrack(instance->params, Aspect(*instance), &instance->track);
    instance->fov = instance->track.fov;
    IUiCardSelectPixelSize(instance->params, instance->fov, width, height, &instance->pixelWidth,
                           &instance->pixelHeight);
    const float* r = instance->inner;
    if (instance->pixelWidth > 0 && instance->pixelHeight > 0) {
        instance->textScale[0] = (r[2] - r[0]) / instance->pixelWidth;
        instance->textScale[1] = (r[3] - r[1]) / instance->pixelHeight;
    }
    // Line breaks and centring depend on the picture's size, so decoded text is laid out again.
    // Cards still waiting for their text are left to OnDecoded.
    for (uint32_t i = 0; i < instance->cards.Count(); ++i)
        if (instance->cards[i]->decoded >= 0)
            LayoutText(*instance, instance->cards[i]);
}

// Sets only the scroll's target, so AdvanceScroll glides there over the next frames. The first
// card on the track is the reference from which the new place is counted; with no card on it there
// is nothing to do.
void BringIntoView(Instance* instance) {
    const uint32_t count = instance->cards.Count();
    if (instance->selected >= count)
        return;
    uint32_t first = UI_CARDSELECT_NONE;
    for (uint32_t i = 0; i < count && first == UI_CARDSELECT_NONE; ++i)
        if (OnTrack(TrackPos(*instance, i)))
            first = i;
    if (first == UI_CARDSELECT_NONE)
        return;
    instance->scroll.target = IUiCardSelectBringIntoView(count, instance->params.visibleCards,
                                                         instance->scroll.value, instance->selected, first);
}

void Select(Instance* instance, uint32_t index, uint32_t doubleClick) {
    // Saved before the notification, since the parent may destroy the frame and with it the
    // instance.
    const uint32_t id = instance->frameId;
    PlaySoundFile(SOUND_SELECT);
    instance->selected = index;
    UiCardSelectNotify notify = {doubleClick, index};
    FrameNotifyParent(id, UI_CARDSELECT_NOTIFY_CHOSEN, &notify, nullptr);
    // A double click ends here, without moving the selected flag or the scroll. Otherwise the
    // instance may be touched only while the frame still lives.
    if (doubleClick || !StillAlive(id))
        return;
    for (uint32_t i = 0; i < instance->cards.Count(); ++i)
        instance->cards[i]->flags &= ~UI_CARD_SELECTED;
    // Tested again because the parent may have cleared the cards while it was being notified.
    if (index < instance->cards.Count())
        instance->cards[index]->flags |= UI_CARD_SELECTED;
    BringIntoView(instance);
}

TArray<uint8_t> EnabledList(const Instance& instance) {
    TArray<uint8_t> enabled;
    for (uint32_t i = 0; i < instance.cards.Count(); ++i)
        enabled.Add((instance.cards[i]->flags & UI_CARD_ENABLED) ? 1 : 0);
    return enabled;
}

uint32_t FindEnabled(const Instance& instance, uint32_t from, bool forward) {
    const TArray<uint8_t> enabled = EnabledList(instance);
    return IUiCardSelectFindEnabled(enabled.Ptr(), enabled.Count(), from, forward);
}

// Right and up go forward, down and left go back, skipping disabled cards and wrapping at the
// ends. An arrow counts as handled even when no card is enabled; with no cards at all it is left
// to the default procedure.
int OnKey(Instance* instance, const FrameMsgKey& key) {
    if (!instance->cards.Count())
        return 0;
    bool forward;
    switch (key.key) {
    case KEY_RIGHT:
    case KEY_UP:
        forward = true;
        break;
    case KEY_DOWN:
    case KEY_LEFT:
        forward = false;
        break;
    default:
        return 0;
    }
    const uint32_t next = FindEnabled(*instance, instance->selected, forward);
    if (next != UI_CARDSELECT_NONE)
        Select(instance, next, 0);
    return 1;
}

// An enabled card is selected, while a disabled one only tells the parent its index and leaves the
// selection alone. A press beside the cards does nothing.
void OnMouseDown(Instance* instance, const FrameMsgMouse& mouse) {
    const uint32_t hit = PickCard(*instance, mouse.x, mouse.y);
    if (hit == UI_CARDSELECT_NONE)
        return;
    if (instance->cards[hit]->flags & UI_CARD_ENABLED) {
        Select(instance, hit, mouse.doubleClick & 1);
    } else {
        uint32_t index = hit;
        FrameNotifyParent(instance->frameId, UI_CARDSELECT_NOTIFY_DISABLED, &index, nullptr);
    }
}

// ---------------------------------------------------------------------------
// Pre-render: fading, scrolling, placing and hovering.

void AdvanceFade(Instance* instance, float dt) {
    // The first pre-render's time is not counted, so a long first frame cannot skip part of the
    // fade. The second call changes to running and already adds its own time.
    if (instance->fadeState == FADE_NOT_STARTED)
        instance->fadeState = FADE_FIRST_FRAME;
    else if (instance->fadeState == FADE_FIRST_FRAME)
        instance->fadeState = FADE_RUNNING;
    if (instance->fadeState == FADE_RUNNING)
        instance->fadeTime += dt;
    const uint32_t count = instance->cards.Count();
    for (uint32_t i = 0; i < count; ++i) {
        // The strict comparison matters: at time 0 even the first card, whose delay is 0, has not
        // begun.
        if (!(instance->fadeTime > IUiCardSelectFadeDelay(i, count)))
            continue;
        MathSmoothDamp(&instance->fade[i], dt);
        Card* card = instance->cards[i];
        // The flag marks that the card's sound has been played. It stays set until RESTART_FADE
        // clears it, so each run of the fade sounds once per card.
        if (!(card->flags & UI_CARD_FADING)) {
            card->flags |= UI_CARD_FADING;
            PlaySoundFile(SOUND_APPEAR);
        }
    }
}

void AdvanceScroll(Instance* instance, float dt) {
    MathSmoothDampValue& s = instance->scroll;
    const float n = (float)instance->params.visibleCards;
    const float x = instance->mouse[0];
    // Edge scrolling waits until an earlier glide has settled to within 0.001, so it does not work
    // against BringIntoView.
    if (FrameIsMouseOver(instance->frameId) && std::fabs(s.value - s.target) < 0.001f) {
        float change = 0;
        if (x < -EDGE) {
            // k grows from 0 at the edge zone's start to 1 at the frame's border, and its square
            // makes the speed rise gently. With 5 visible cards the speed at x = -1 is 8 / 5 = 1.6
            // track lengths per second; at x = -0.875, k is 0.5 and the speed a quarter of that.
            const float k = (-EDGE - x) * 4;
            change = k * k * 8 / n * dt;
        } else if (x > EDGE) {
            const float k = (x - EDGE) * 4;
            change = -k * k * 8 / n * dt;
        }
        // Value and target move by the same amount, so the scroll still counts as settled in the
        // next frame and the movement can go on.
        s.value += change;
        s.target += change;
    }
    MathSmoothDamp(&s, dt);
    float limit = 0;
    // Applied after damping, so neither an edge scroll nor a target from BringIntoView can leave
    // the range. When there is nothing to scroll, the velocity is cleared too and the row stays
    // centred.
    if (IUiCardSelectScrollLimit(instance->cards.Count(), instance->params.visibleCards, &limit)) {
        s.value = std::fmin(std::fmax(s.value, -limit), limit);
        s.target = std::fmin(std::fmax(s.target, -limit), limit);
    } else {
        s.value = 0;
        s.target = 0;
        s.velocity = 0;
    }
}

void PlaceCard(const Instance& instance, Card* card, float p, float fade) {
    MathVec3 position, direction;
    IUiCardSelectCurve(instance.track, p, &position, &direction);
    // The curve's tangent is zero at exactly p = 0, where its first three control points coincide.
    // The x axis then stands in, as a zero direction would collapse the matrix.
    if (MathNormalize3Self(&direction) < 1e-8f)
        direction = {1, 0, 0};
    const MathVec3 up = {0, 1, 0};
    // The card's x follows the track, its y stays upright and its z is square to both. For a
    // direction of {1, 0, 0} the side is {0, 0, 1}, which points away from the camera.
    const MathVec3 side = Vec3Cross(direction, up);
    const float row0[4] = {direction.x, up.x, side.x, position.x};
    const float row1[4] = {direction.y, up.y, side.y, position.y};
    const float row2[4] = {direction.z, up.z, side.z, position.z};
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrTransformApplyBasis(GR_TRANSFORM_MODEL, row0, row1, row2);
    const MathVec3 xAxis = {1, 0, 0};
    // Tips the card up about its x axis as it fades in: -90 degrees at fade 0, -45 at 0.5 and
    // upright at 1.
    GrTransformRotate(GR_TRANSFORM_MODEL, (fade - 1) * PI / 2, &xAxis);
    GrTransformScaleUniform(GR_TRANSFORM_MODEL, card->scale.value);
    // Saved before the glow's loop replaces the stack's top. The glow's corners and the text both
    // start from this matrix.
    card->placement = *GrTransformGetCurrent(GR_TRANSFORM_MODEL);
    GrModelSetTransform(card->face, 0);
    GrModelSetTransform(card->border, 0);
    const float* r = instance.card;
    // In the order of the glow's groups: bottom left, bottom right, top right, top left. They are
    // taken from the whole card, not from the smaller picture.
    const float corners[GLOW_GROUPS][2] = {{r[0] + GLOW_INSET, r[1] + GLOW_INSET},
                                           {r[2] - GLOW_INSET, r[1] + GLOW_INSET},
                                           {r[2] - GLOW_INSET, r[3] - GLOW_INSET},
                                           {r[0] + GLOW_INSET, r[3] - GLOW_INSET}};
    for (uint32_t g = 0; g < GLOW_GROUPS; ++g) {
        GrTransformLoad(GR_TRANSFORM_MODEL, &card->placement);
        const MathVec3 at = {corners[g][0], corners[g][1], 0};
        GrTransformTranslate(GR_TRANSFORM_MODEL, &at);
        GrModelSetTransform(card->glow, g);
    }
    PlaceText(*card, instance.textScale);
}

void PlaceCards(Instance* instance, float dt) {
    for (uint32_t i = 0; i < instance->cards.Count(); ++i) {
        Card* card = instance->cards[i];
        const float p = TrackPos(*instance, i);
        const float fade = instance->fade[i].value;
        // Cleared first and set again only for a card that gets placed, so picking, hovering and
        // rendering skip the others. Those keep their last transforms, scale and sheen.
        card->flags &= ~UI_CARD_ON_TRACK;
        if (!OnTrack(p) || !(fade > 0))
            continue;
        card->flags |= UI_CARD_ON_TRACK;
        // Selected wins over hovered. The hovered flag comes from the previous pre-render, as
        // UpdateHover runs after the cards are placed.
        card->scale.target = (card->flags & UI_CARD_SELECTED)  ? SCALE_SELECTED
                             : (card->flags & UI_CARD_HOVERED) ? SCALE_HOVERED
                                                               : 1.0f;
        MathSmoothDamp(&card->scale, dt);
        // Kept below 1 so that the offset does not lose precision over a long run.
        card->sheen = std::fmod(card->sheen + dt * SHEEN_SPEED, 1.0f);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        const MathVec3 shift = {-card->sheen, 0, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shift);
        GrModelSetTextureTransform(card->border, 0);
        PlaceCard(*instance, card, p, fade);
    }
}

// Works in two passes: it first flips the flags and collects the changed indices, then restores
// the transform stacks and notifies. A parent's handler can therefore clear cards or destroy the
// frame without disturbing the loop over the cards.
void UpdateHover(Instance* instance) {
    const uint32_t id = instance->frameId;
    const bool over = FrameIsMouseOver(id) != 0;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetCamera(*instance);
    MathVec3 origin = {}, direction = {};
    if (over)
        PickRay(instance->mouse[0], instance->mouse[1], &origin, &direction);
    const uint32_t count = instance->cards.Count();
    TArray<uint32_t> changed;
    for (uint32_t i = 0; i < count; ++i) {
        Card* card = instance->cards[i];
        // The selected card counts as hovered wherever the mouse is. Unlike PickCard this does not
        // stop at the first hit, so overlapping cards can be hovered together.
        const bool hovered = i == instance->selected ||
                             (over && (card->flags & UI_CARD_ON_TRACK) && HitsFace(*card, origin, direction));
        if (hovered != ((card->flags & UI_CARD_HOVERED) != 0)) {
            card->flags ^= UI_CARD_HOVERED;
            changed.Add(i);
        }
    }
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    // Read before the notifications, since a handler may restart the fade or destroy the instance.
    const bool firstFrame = instance->fadeState == FADE_FIRST_FRAME;
    for (uint32_t k = 0; k < changed.Count(); ++k) {
        const uint32_t i = changed[k];
        // A handler may have removed cards; the remaining indices ascend, so all of them are then
        // out of range too.
        if (i >= instance->cards.Count())
            break;
        UiCardSelectNotify notify = {(instance->cards[i]->flags & UI_CARD_HOVERED) ? 1u : 0u, i};
        FrameNotifyParent(id, UI_CARDSELECT_NOTIFY_HOVER, &notify, nullptr);
        if (!StillAlive(id))
            return;
        // The sound plays for entering and leaving alike, but not in the first frame, where a card
        // selected beforehand would set it off.
        if (!firstFrame)
            PlaySoundFile(SOUND_HOVER);
    }
}

// Fade and scroll come first because placing reads them, and hovering follows because it tests the
// placed faces. It must also stay last: its notifications may free the instance.
void OnPreRender(Instance* instance, float dt) {
    AdvanceFade(instance, dt);
    AdvanceScroll(instance, dt);
    PlaceCards(instance, dt);
    UpdateHover(instance);
}

// Rebuilds the list each time, per card from the picture through text and border to the glow. The
// list is kept after drawing for the test accessor.
void OnRender(Instance* instance) {
    TArray<HGrModel>& list = instance->renderList;
    list.Truncate(0);
    for (uint32_t i = 0; i < instance->cards.Count(); ++i) {
        const Card& card = *instance->cards[i];
        if (!(card.flags & UI_CARD_ON_TRACK))
            continue;
        list.Add(card.face);
        for (uint32_t g = 0; g < card.glyphs.Count(); ++g)
            list.Add(card.glyphs[g]);
        // Every card has a border model, but only the selected card's is drawn.
        if (i == instance->selected)
            list.Add(card.border);
        list.Add(card.glow);
    }
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetCamera(*instance);
    // The view is attached while the control's camera is on the stacks; the drawing itself follows
    // after they are restored.
    if (list.Count())
        GrModelsAttachView(list.Count(), list.Ptr());
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    const GrColor clear = {0};
    // The depth buffer is cleared even without cards, so depths drawn earlier do not hide this
    // control's models.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &clear);
    if (list.Count())
        GrDeviceDrawModels(nullptr, list.Count(), list.Ptr(), 0);
}

// ---------------------------------------------------------------------------
// Messages.

void OnCreate(const FrameMsgHdr* hdr, const UiCardSelectParams* params) {
    ASSERT_TEXT(params, "msg.createParam");
    // The track divides by visibleCards - 2 and by visibleCards - 1, so 3 is the least that works.
    ASSERT_TEXT(params->visibleCards >= UI_CARDSELECT_MIN_VISIBLE, "m_params.visibleCards >= 3");
    auto* instance = new (MEM_ALLOC(sizeof(Instance), 0)) Instance;
    *hdr->param = instance;
    instance->frameId = hdr->frameId;
    instance->params = *params;
    instance->fade.SetChunkSize(16);
    instance->renderList.SetChunkSize(64);
    // The card is centred on its origin, so rotation and scaling act about its middle.
    const float w = params->cardWidth / 2, h = params->cardHeight / 2;
    const float card[4] = {-w, -h, w, h};
    memcpy(instance->card, card, sizeof(card));
    for (uint32_t i = 0; i < 4; ++i)
        instance->inner[i] = card[i] * INNER_SCALE;
    // A square aspect stands in until the first layout message, so the track has points and a
    // field of view from the start.
    IUiCardSelectLayoutTrack(instance->params, 1.0f, &instance->track);
    instance->fov = instance->track.fov;
    s_instances.Add(instance);
    const uint32_t id = hdr->frameId;
    FrameRegisterBroadcast(id, FRAME_MSG_LANGUAGE);
    FrameRegisterBroadcast(id, FRAME_MSG_PRE_RENDER);
    // Relies on the four arrow keys having consecutive codes, 28 to 31.
    for (uint32_t key = KEY_DOWN; key <= KEY_UP; ++key)
        FrameRegisterKey(id, key, FRAME_KEY_ANY_MODS);
}

void OnDestroy(const FrameMsgHdr* hdr) {
    Instance* instance = GetInstance(hdr);
    if (!instance)
        return;
    // The array holds plain pointers, so its destructor would not free the cards; this must come
    // before the instance is destroyed.
    ClearCards(instance);
    for (uint32_t i = 0; i < s_instances.Count(); ++i) {
        if (s_instances[i] == instance) {
            // Deleting changes the order and the count, so the loop ends at once.
            s_instances.DeleteUnordered(i);
            break;
        }
    }
    instance->~Instance();
    MemFree(instance);
    *hdr->param = nullptr;
}

// Adds the card and its fade entry together, which keeps the two arrays in step. The fade starts
// at 0 and heads for 1.
void AddCard(Instance* instance, const UiCardSelectAdd& add) {
    instance->cards.Add(NewCard(*instance, add));
    instance->fade.Add({FADE_SMOOTH, 0, 1, 0});
}

// Reads the index that several messages carry as their parameter and asserts that it names a card,
// so callers can use the result directly.
uint32_t CheckedIndex(const Instance& instance, const void* param) {
    ASSERT(param);
    const uint32_t index = *static_cast<const uint32_t*>(param);
    ASSERT_TEXT(index < instance.cards.Count(), "index < m_count");
    return index;
}

void Disable(Instance* instance, uint32_t index) {
    Card* card = instance->cards[index];
    // Cleared before the search below, which could otherwise wrap round to this same card. The
    // text is laid out again for its grey colour.
    card->flags &= ~UI_CARD_ENABLED;
    LayoutText(*instance, card);
    if (instance->selected != index)
        return;
    const uint32_t next = FindEnabled(*instance, index, true);
    // With no enabled card left, the selection stays on the disabled one.
    if (next != UI_CARDSELECT_NONE)
        Select(instance, next, 0);
}

// Returns 1 for a message it handled and 0 for an unknown one.
int OnControlMessage(Instance* instance, uint32_t msgId, void* param, void* out) {
    switch (msgId) {
    case UI_CARDSELECT_MSG_ADD:
        ASSERT(param);
        AddCard(instance, *static_cast<const UiCardSelectAdd*>(param));
        return 1;
    case UI_CARDSELECT_MSG_CLEAR:
        ClearCards(instance);
        return 1;
    case UI_CARDSELECT_MSG_DISABLE:
        Disable(instance, CheckedIndex(*instance, param));
        return 1;
    case UI_CARDSELECT_MSG_ENABLE: {
        Card* card = instance->cards[CheckedIndex(*instance, param)];
        card->flags |= UI_CARD_ENABLED;
        LayoutText(*instance, card);
        return 1;
    }
    case UI_CARDSELECT_MSG_GET_SELECTED:
        ASSERT(out);
        *static_cast<uint32_t*>(out) = instance->selected;
        return 1;
    case UI_CARDSELECT_MSG_IS_ON_TRACK:
        ASSERT(out);
        *static_cast<uint32_t*>(out) = OnTrack(TrackPos(*instance, CheckedIndex(*instance, param))) ? 1 : 0;
        return 1;
    case UI_CARDSELECT_MSG_RESTART_FADE:
        // The loop writes fade with the indices of cards, so the arrays must have the same length.
        ASSERT_TEXT(instance->fade.Count() == instance->cards.Count(), "m_fadeIn.Count() == m_cards.Count()");
        for (uint32_t i = 0; i < instance->cards.Count(); ++i) {
            instance->fade[i] = {FADE_SMOOTH, 0, 1, 0};
            // Lets each card's sound play again in the new run.
            instance->cards[i]->flags &= ~UI_CARD_FADING;
        }
        instance->fadeState = FADE_NOT_STARTED;
        instance->fadeTime = 0;
        return 1;
    case UI_CARDSELECT_MSG_SET_SELECTED:
        // Sets the selection quietly: unlike Select it plays no sound and does not notify the
        // parent.
        instance->selected = CheckedIndex(*instance, param);
        BringIntoView(instance);
        return 1;
    case UI_CARDSELECT_MSG_SET_MATERIAL: {
        ASSERT(param);
        const auto& msg = *static_cast<const UiCardSelectSetMaterial*>(param);
        ASSERT_TEXT(msg.index < instance->cards.Count(), "msg.index < m_cards.Count()");
        // Replaces only the picture's material. The texture window from the add message is part of
        // the geometry and stays.
        GrModelSetSubmodelMaterial(instance->cards[msg.index]->face, 0, msg.material);
        return 1;
    }
    case UI_CARDSELECT_MSG_SET_TEXT:
        ASSERT(param);
        SetText(instance, *static_cast<const UiCardSelectSetText*>(param));
        return 1;
    default:
        return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The pure rules.

float IUiCardSelectTrackPos(uint32_t index, uint32_t count, uint32_t visible, float scroll) {
    // The row is centred on 0.5 with neighbours 1 / (visible - 1) apart. With 5 visible and no
    // scroll, 5 cards stand at 0, 0.25, 0.5, 0.75 and 1, and 3 cards at 0.25, 0.5 and 0.75.
    // Results outside 0..1 are off the track.
    const float span = (float)visible - 1;
    return 0.5f - ((float)count - 1) * 0.5f / span + (float)index / span + scroll;
}

// Gives how far the row may move either way, and whether it may move at all. For 7 cards and 5
// visible the limit is (3 - 0.5) / 4 = 0.625; 3 cards with 5 visible may not scroll, as 5 - 2 is
// not below 3. The limit is written in both cases, so the result must be checked before using it.
bool IUiCardSelectScrollLimit(uint32_t count, uint32_t visible, float* limit) {
    const float n = (float)visible;
    const float m = (0.5f * ((float)count - 1) - (0.5f * n - 2)) / (n - 1);
    *limit = m;
    return m >= 0 && visible - 2 < count;
}

void IUiCardSelectLayoutTrack(const UiCardSelectParams& params, float aspect, IUiCardSelectTrack* track) {
    ASSERT(track && aspect > 0);
    const uint32_t n = params.visibleCards;
    ASSERT_TEXT(n >= UI_CARDSELECT_MIN_VISIBLE, "m_params.visibleCards >= 3");
    const float b = params.cardHeight * TRACK_HEIGHT_FACTOR;
    // At the wide field of view the frame shows a width of 2 and a height of 2 / aspect. If the
    // card's height plus a fifth does not fit, the track and the field of view are widened: at
    // aspect 2 and b = 1.5 the height would be 1, so the width becomes 3.
    if (2 / aspect > b) {
        track->width = 2;
        track->fov = UI_CARDSELECT_WIDE_FOV;
    } else {
        track->width = aspect * b;
        track->fov = 2 * std::atan(aspect * b * 0.3836635f);
    }
    // Half the track's length, with half a card added so that the end positions lie beyond the
    // width's edge. The depth of the arc is scaled by the same length.
    const float e = (params.cardWidth + track->width) / 2;
    const float f = e * (params.trackFarZ - params.trackNearZ);
    track->points.Truncate(0);
    // Places n - 1 points over half a turn. For n = 5 they stand at 0, 60, 120 and 180 degrees,
    // with x at -e, -e/2, e/2 and e. Both ends lie at trackNearZ.
    for (uint32_t k = 0; k < n - 1; ++k) {
        const float t = (float)k / (float)(n - 2) * PI;
        track->points.Add({-e * std::cos(t), 0, f * std::sin(t) + params.trackNearZ});
    }
}

// A Catmull-Rom spline through the track's points, which passes through each of them. The
// direction is the derivative within the segment and is not normalized; PlaceCard does that.
void IUiCardSelectCurve(const IUiCardSelectTrack& track, float t, MathVec3* position, MathVec3* direction) {
    ASSERT_TEXT(t >= 0.0f && t <= 1.0f, "t >= 0.0f && t <= 1.0f");
    const uint32_t m = track.points.Count();
    ASSERT(m >= 2);
    const float u = t * (float)(m - 1);
    const uint32_t i0 = (uint32_t)std::floor(u);
    // At a whole u both indices are the same and x is 0, so the point itself comes out. At t = 1
    // this also keeps i1 within the array.
    const uint32_t i1 = (uint32_t)std::ceil(u);
    ASSERT_TEXT(i0 < m && i1 < m, "i1 < m_count");
    // Past either end the end point is used again in place of the missing neighbour.
    const MathVec3& p0 = track.points[i0 ? i0 - 1 : i0];
    const MathVec3& p1 = track.points[i0];
    const MathVec3& p2 = track.points[i1];
    const MathVec3& p3 = track.points[i1 + 1 < m ? i1 + 1 : i1];
    const float x = u - (float)i0;
    const float a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z};
    const float c[3] = {p2.x, p2.y, p2.z}, d[3] = {p3.x, p3.y, p3.z};
    float pos[3], dir[3];
    for (int k = 0; k < 3; ++k) {
        const float k3 = (-a[k] + 3 * b[k] - 3 * c[k] + d[k]) / 2;
        const float k2 = a[k] - 2.5f * b[k] + 2 * c[k] - 0.5f * d[k];
        const float k1 = (c[k] - a[k]) / 2;
        const float k0 = b[k];
        pos[k] = ((k3 * x + k2) * x + k1) * x + k0;
        dir[k] = 3 * k3 * x * x + 2 * k2 * x + k1;
    }
    *position = {pos[0], pos[1], pos[2]};
    *direction = {dir[0], dir[1], dir[2]};
}

void IUiCardSelectPixelSize(const UiCardSelectParams& params, float fov, float width, float height,
                            float* pixelWidth, float* pixelHeight) {
    *pixelWidth = 0;
    *pixelHeight = 0;
    // Leaves both sizes at 0, which LayoutText and Layout read as not ready. The negated
    // comparisons also turn away NaN.
    if (!(width > 0) || !(height > 0) || !(params.textScale > 0))
        return;
    const float aspect = width / height;
    // The picture's corners lie in the plane z = 0, this far from the camera.
    const float reach = -UI_CARDSELECT_CAMERA_Z * std::tan(fov / 2);
    // The projected sizes are in the -1..1 range, 2 units across the frame. A picture as wide as
    // reach projects to 1, half of a frame 800 wide; with a text scale of 2 that is 200 text
    // units.
    const float projectedWidth = params.cardWidth * INNER_SCALE / reach;
    const float projectedHeight = params.cardHeight * INNER_SCALE * aspect / reach;
    *pixelWidth = projectedWidth / 2 * width / params.textScale;
    *pixelHeight = projectedHeight / 2 * height / params.textScale;
}

// Spreads the starts evenly over half a second: 5 cards begin at 0, 0.125, 0.25, 0.375 and 0.5. A
// single card starts at once, without a division by zero.
float IUiCardSelectFadeDelay(uint32_t index, uint32_t count) {
    return count > 1 ? 0.5f * (float)index / (float)(count - 1) : 0.0f;
}

uint32_t IUiCardSelectFindEnabled(const uint8_t* enabled, uint32_t count, uint32_t from, bool forward) {
    if (!count)
        return UI_CARDSELECT_NONE;
    // Without a valid start, the search begins one step outside, so that the first card looked at
    // is index 0 going forward and the last one going back.
    uint32_t at = from < count ? from : (forward ? count - 1 : 0);
    // Takes count steps and so ends on the starting card itself: from 1 of 3 going forward it
    // looks at 2, 0 and 1. A lone enabled card is thus found again.
    for (uint32_t step = 0; step < count; ++step) {
        // Adding count before subtracting keeps the unsigned value from wrapping below 0.
        at = forward ? (at + 1) % count : (at + count - 1) % count;
        if (enabled[at])
            return at;
    }
    return UI_CARDSELECT_NONE;
}

float IUiCardSelectBringIntoView(uint32_t count, uint32_t visible, float scroll, uint32_t selected,
                                 uint32_t first) {
    // With 9 cards, 5 visible and no scroll, card i stands at -0.5 + i / 4, so the first on the
    // track is 2. Selecting card 6 at 1.0 takes place 2 + 5 - 3 = 4 at 0.5, giving scroll -0.5.
    // Selecting card 2 at 0 takes place 3 at 0.25, giving 0.25. Between 0.1 and 0.9 the scroll
    // stays.
    const float q = IUiCardSelectTrackPos(selected, count, visible, scroll);
    uint32_t place;
    if (q > 0.9f)
        place = first + visible - 3;
    else if (q < 0.1f)
        place = first + 1;
    else
        return scroll;
    return scroll + IUiCardSelectTrackPos(place, count, visible, scroll) - q;
}

uint32_t IUiCardSelectGlowTexel(uint32_t i, uint32_t j) {
    const double size = UI_CARDSELECT_GLOW_SIZE;
    const double x = ((double)i / size - 0.5) * 2;
    const double y = ((double)j / size - 0.5) * 2;
    const double r = std::sqrt(x * x + y * y);
    // Squared below, this fades smoothly to black at the circle's edge and stays black in the
    // corners. The grey level is 200 at the centre and 50 at half the radius; alpha is full
    // throughout.
    const double falloff = r < 1 ? 1 - r : 0;
    const uint32_t v = (uint32_t)std::floor(200 * falloff * falloff);
    return 0xFF000000u | (v << 16) | (v << 8) | v;
}

uint32_t IUiCardSelectGetFlags(uint32_t frameId, uint32_t index) {
    const Instance* instance = FindInstance(frameId);
    ASSERT(instance && index < instance->cards.Count());
    return instance->cards[index]->flags;
}

float IUiCardSelectGetScroll(uint32_t frameId) {
    const Instance* instance = FindInstance(frameId);
    ASSERT(instance);
    return instance->scroll.value;
}

uint32_t IUiCardSelectGetGlyphCount(uint32_t frameId, uint32_t index) {
    const Instance* instance = FindInstance(frameId);
    ASSERT(instance && index < instance->cards.Count());
    return instance->cards[index]->glyphs.Count();
}

// The pointer leads into the control's own list, which the next render rebuilds, so it should not
// be kept. The handles carry no extra reference.
const HGrModel* IUiCardSelectGetRenderList(uint32_t frameId, uint32_t* count) {
    const Instance* instance = FindInstance(frameId);
    ASSERT(instance && count);
    *count = instance->renderList.Count();
    return instance->renderList.Ptr();
}

// Hands out the card's own handles without adding a reference, so the caller must not close them.
void IUiCardSelectGetCardModels(uint32_t frameId, uint32_t index, HGrModel* face, HGrModel* border,
                                HGrModel* glow) {
    const Instance* instance = FindInstance(frameId);
    ASSERT(instance && index < instance->cards.Count());
    const Card& card = *instance->cards[index];
    *face = card.face;
    *border = card.border;
    *glow = card.glow;
}

uint32_t IUiCardSelectGetCardCount() {
    return s_cardCount;
}

// Only the pointer is kept, so the hooks must outlive their use; null restores the normal language
// lookup.
void UiCardSelectSetTestHooks(const UiCardSelectTestHooks* hooks) {
    s_uiCardSelectHooks = hooks;
}

// ---------------------------------------------------------------------------
// The procedure.

int UiCardSelectProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // These messages are handled before the instance is looked up: there is none yet at class info
    // and create, and destroy removes it. After destroy the lookup gives null and the message goes
    // on to the default procedure.
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        // Drawn in its own viewport, with the mouse in -1..1 over it.
        *static_cast<FrameMsgClassInfo*>(param)->styles |= FRAME_STYLE_VIEWPORT;
        break;
    case FRAME_MSG_CREATE:
        OnCreate(hdr, param ? *static_cast<const UiCardSelectParams* const*>(param) : nullptr);
        return 1;
    case FRAME_MSG_DESTROY:
        OnDestroy(hdr);
        break;
    default:
        break;
    }
    // The frame id is tested first, so the param word is read only for a message that belongs to a
    // frame.
    Instance* instance = hdr->frameId ? GetInstance(hdr) : nullptr;
    if (!instance)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN:
        if (OnKey(instance, *static_cast<const FrameMsgKey*>(param)))
            return 1;
        break;
    case FRAME_MSG_MOUSE_DOWN:
        OnMouseDown(instance, *static_cast<const FrameMsgMouse*>(param));
        return 1;
    // Only stores the position and passes the message on; the next pre-render acts on it.
    case FRAME_MSG_MOUSE_MOVE: {
        const auto& mouse = *static_cast<const FrameMsgMouse*>(param);
        instance->mouse[0] = mouse.x;
        instance->mouse[1] = mouse.y;
        break;
    }
    case FRAME_MSG_RENDER:
        OnRender(instance);
        return 1;
    case FRAME_MSG_LAYOUT: {
        const auto& layout = *static_cast<const FrameMsgLayout*>(param);
        Layout(instance, layout.clientWidth, layout.clientHeight);
        break;
    }
    case FRAME_MSG_TEXT:
        OnDecoded(instance, *static_cast<const FrameMsgText*>(param));
        return 1;
    case FRAME_MSG_LANGUAGE:
        // The coded text is kept for this purpose: each card's text is requested again in the new
        // language, and its glyphs return with the answer.
        for (uint32_t i = 0; i < instance->cards.Count(); ++i)
            RequestText(*instance, instance->cards[i], i);
        return 0;
    case FRAME_MSG_PRE_RENDER:
        OnPreRender(instance, static_cast<const FrameMsgPreRender*>(param)->seconds);
        return 0;
    default:
        // The control's own messages take the ten ids from FRAME_MSG_EX; others fall through to
        // the default procedure.
        if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId < FRAME_MSG_EX + 10)
            return OnControlMessage(instance, hdr->msgId, param, out);
        break;
    }
    return FrameDefProc(hdr, param, out);
}
