// The small models frames show: quads over a material, quads of art (a
// region of a texture sheet), nine-slice art whose corners keep their size,
// and dashed outlines. Geometry is in the frame's client coordinates, y up;
// texture coordinates run from the top-left of the texture, so a quad's
// bottom edge takes the larger v. Art textures are loaded once per file
// name (ignoring case) and kept until the cache is emptied.
#include <cmath>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "base/rtl/math.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_int.h"

namespace {

// "frme": the sort key of every frame model.
constexpr uint32_t SORT_KEY = 0x66726d65;
constexpr uint32_t RENDER_FLAGS = 6;
constexpr uint32_t ART_TEXTURE_FLAGS = 48;
constexpr uint32_t MATERIAL_FLAGS = 992;

// The field order and packing are what GR_VERTEX_XYZ_UV describes to GrGeosetCreate in MakeModel,
// so position and texture coordinates have to stay in this order.
struct Vertex {
    float x, y, z, u, v;
};
// Five 4-byte floats with no padding; another field or a wider type would shift each vertex after
// the first in the buffer handed over.
static_assert(sizeof(Vertex) == 20);

// Each entry owns both its copy of the name and its texture handle; IFrameFreeArtCache gives back
// the two together.
struct ArtEntry {
    wchar_t* name;
    HGrTexture texture;
};

// The art cache in the order the names were first used.
TArray<ArtEntry>* s_art;

// Returns the cache's own handle, not an extra reference, so callers must not close it. The list
// itself is made on the first request, and also on the first one after IFrameFreeArtCache.
HGrTexture FrameModelArtTexture(const wchar_t* name) {
    ASSERT(name);
    if (!s_art)
        s_art = new (MEM_ALLOC(sizeof(TArray<ArtEntry>), 0)) TArray<ArtEntry>;
    // A linear search ignoring case: "Panel.dds" and "panel.dds" share the entry made by whichever
    // was asked for first.
    for (unsigned i = 0; i < s_art->Count(); ++i) {
        if (StrCmpI((*s_art)[i].name, name) == 0)
            return (*s_art)[i].texture;
    }
    // The count includes the terminator. The entry needs its own copy because the caller's string
    // may not outlive the call.
    const unsigned chars = StrLen(name) + 1;
    wchar_t* copy = static_cast<wchar_t*>(MEM_ALLOC(chars * sizeof(wchar_t), 0));
    StrCopy(copy, name, chars);
    HGrTexture texture = GrTextureCreateFromFile(name, ART_TEXTURE_FLAGS);
    ASSERT_TEXT(texture, "texture");
    s_art->Add({copy, texture});
    return texture;
}

// Shared last step of the model builders here. The material stays the caller's to close; the
// geoset is created and closed inside.
HGrModel MakeModel(const Vertex* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount,
                   HGrMaterial material) {
    HGrGeoset geoset = GrGeosetCreate(vertexCount, GR_VERTEX_XYZ_UV, vertices, indexCount, indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &material, 0, 0);
    ASSERT_TEXT(model, "model");
    // The local geoset handle is dropped only once the model has been created from it.
    HandleClose(geoset);
    GrModelSetSortKey(model, SORT_KEY);
    GrModelSetRenderFlags(model, RENDER_FLAGS);
    GrTransformSetIdentity(2);
    GrModelSetTransform(model, 0);
    return model;
}

// One axis of the nine-slice: the inner edges and the texture coordinates
// of all four edges. lowBorder and highBorder are the borders at x0 (y0)
// and x1 (y1); size is the art's extent, half half a texel.
void SliceAxis(float p0, float p1, float lowBorder, float highBorder, float size, float half, float edges[4],
               float coords[4]) {
    // The inner edges lie one border inward from each end. For p0 = 0, p1 = 100 and borders 10 and
    // 20 they are 10 and 80; for an axis running from 100 down to 0 they are 90 and 20.
    float inLow;
    float inHigh;
    if (p1 > p0) {
        inLow = p0 + lowBorder;
        inHigh = p1 - highBorder;
    } else {
        inLow = p0 - lowBorder;
        inHigh = p1 + highBorder;
    }
    float cLow;
    float cHigh;
    // The borders fit while the inner edges run in the same direction as the outer ones. An axis
    // with two zero borders takes this branch too, which keeps the division by their sum below
    // away from zero.
    if ((inHigh > inLow) == (p1 > p0)) {
        // The border's share of the art is scaled into the range from half to 1 - half. With size
        // 64 and a border of 16, half is 1/128 and cLow is 0.25 * 63/64 + 1/128 = 0.25390625,
        // while cHigh for the same border is 0.74609375.
        cLow = (lowBorder / size) * (1 - 2 * half) + half;
        cHigh = (1 - highBorder / size) * (1 - 2 * half) + half;
    } else {
        // Borders too large for the axis meet at one point, divided in proportion to their sizes,
        // and the middle slice gets no width. For p0 = 0, p1 = 30 and borders 20 and 40 the split
        // is 30 * 20 / 60 = 10.
        const float split = p0 + (p1 - p0) * lowBorder / (lowBorder + highBorder);
        inLow = inHigh = split;
        // The art is cropped here rather than squeezed: each border shows as many texels as it has
        // units left. With the split at 10 of 30 and size 64, cLow is 10 / 64 = 0.15625 and cHigh
        // is 1 - 20 / 64 = 0.6875.
        cLow = std::fabs(split - p0) / size;
        cHigh = 1 - std::fabs(p1 - split) / size;
    }
    edges[0] = p0;
    edges[1] = inLow;
    edges[2] = inHigh;
    edges[3] = p1;
    // The outer coordinates stop at the centres of the first and last texels, so filtering does
    // not reach past the edge of the art.
    coords[0] = half;
    coords[1] = cLow;
    coords[2] = cHigh;
    coords[3] = 1 - half;
}

// The frame of an adder and its layer.
Frame* AdderFrame(uint32_t frameId, uint32_t layer) {
    ASSERT_TEXT(frameId, "frameId");
    ASSERT_TEXT(layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    return FrameFromId(frameId);
}

// Hands a new model to the layer: the layer takes the only reference, or
// keeps one of its own while the caller gets the other.
void AddModel(Frame* frame, HGrModel model, uint32_t layer, HGrModel* outModel) {
    IFrameContentAddModels(frame, 1, &model, layer, outModel == nullptr);
    if (outModel)
        *outModel = model;
}

// Art sheets must have power-of-two sides and be at least as wide as high: 256 by 64 passes, 64 by
// 256 and 96 by 64 do not.
void CheckArt(const wchar_t* artFilename, FrameDims artDims) {
    ASSERT_TEXT(MathIsPow2(artDims.width), "MathIsPow2(artDims.x)");
    ASSERT_TEXT(MathIsPow2(artDims.height), "MathIsPow2(artDims.y)");
    ASSERT_TEXT(artDims.width >= artDims.height, "artDims.x >= artDims.y");
    ASSERT_TEXT(artFilename, "artFilename");
}

// Zero width or height counts as empty, and so does a rectangle whose edges are swapped.
bool FrameModelIsEmpty(const FrameRect& r) {
    return r.x0 >= r.x1 || r.y0 >= r.y1;
}

}  // namespace

// tl and br are the texture coordinates of the top-left and bottom-right corners. The material is
// only used here, so the caller still has to close its own reference.
HGrModel IFrameQuadModel(const FrameRect& r, FramePoint tl, FramePoint br, HGrMaterial material) {
    ASSERT(material);
    // The order is bottom-left, bottom-right, top-left, top-right; y0 is the bottom edge and
    // therefore takes br.y.
    const Vertex vertices[4] = {
        {r.x0, r.y0, 0, tl.x, br.y}, {r.x1, r.y0, 0, br.x, br.y}, {r.x0, r.y1, 0, tl.x, tl.y}, {r.x1, r.y1, 0, br.x, tl.y}};
    // Both triangles run clockwise with y up, the same winding as the art and nine-slice models; a
    // changed vertex order needs changed indices.
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    return MakeModel(vertices, 4, indices, 6, material);
}

// The caller owns the returned material and closes it. The texture is not closed here because the
// handle belongs to the art cache.
HGrMaterial IFrameArtMaterial(const wchar_t* artFilename, uint32_t textureOp, uint32_t stageFlags) {
    HGrTexture texture = FrameModelArtTexture(artFilename);
    // A caller that sets 0x100000 keeps full control of the stage bits. Otherwise the 0x180 that
    // the art builders pass, for example, becomes 0x192.
    if (!(stageFlags & 0x100000))
        stageFlags |= 0x12;
    return GrMaterialCreate(1, &texture, &textureOp, &stageFlags, 0, 0, MATERIAL_FLAGS, textureOp < 13 ? 0 : 12);
}

// texPos and texSize are in texels of the sheet, measured from its top-left, while r is in frame
// coordinates; the region is stretched to fill r.
HGrModel IFrameArtQuadModel(const FrameRect& r, const wchar_t* artFilename, FrameDims artDims, FramePoint texPos,
                            FramePoint texSize, uint32_t textureOp, uint32_t stageFlags) {
    HGrMaterial material = IFrameArtMaterial(artFilename, textureOp, stageFlags | 0x180);
    const float W = (float)artDims.width;
    const float H = (float)artDims.height;
    // Each side is pulled in by half a texel so that filtering does not mix in neighbouring art on
    // the sheet. For texPos.x = 32, texSize.x = 16 and W = 128, u runs from 32.5 / 128 to 47.5 /
    // 128.
    const float uLeft = (texPos.x + 0.5f) / W;
    const float uRight = (texPos.x + texSize.x) / W - 0.5f / W;
    const float vTop = (texPos.y + 0.5f) / H;
    const float vBottom = (texPos.y + texSize.y) / H - 0.5f / H;
    const Vertex vertices[4] = {{r.x0, r.y0, 0, uLeft, vBottom},
                                {r.x1, r.y0, 0, uRight, vBottom},
                                {r.x1, r.y1, 0, uRight, vTop},
                                {r.x0, r.y1, 0, uLeft, vTop}};
    const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
    HGrModel model = MakeModel(vertices, 4, indices, 6, material);
    // The model has been built by now, so the local material reference can go; the texture stays
    // in the cache for the next use.
    HandleClose(material);
    return model;
}

// A border value counts both frame units and texels of the art, so while the borders fit the
// corners are drawn at about one texel per unit and only the edges and the centre stretch.
HGrModel IFrameNineSliceModel(const FrameRect& r, const FrameInsets& border, const wchar_t* artFilename,
                              FrameDims artDims, uint32_t textureOp, uint32_t stageFlags) {
    HGrMaterial material = IFrameArtMaterial(artFilename, textureOp, stageFlags | 0x180);
    const float W = (float)artDims.width;
    const float H = (float)artDims.height;
    float xs[4];
    float us[4];
    SliceAxis(r.x0, r.x1, border.left, border.right, W, 0.5f / W, xs, us);
    float ys[4];
    float vs[4];
    SliceAxis(r.y0, r.y1, border.bottom, border.top, H, 0.5f / H, ys, vs);
    // Texture v runs down: y0 takes 1 - half, y1 half; the inner edges as
    // the axis computed them, the lower (yB) taking the larger value.
    const float vAt[4] = {vs[3], vs[2], vs[1], vs[0]};
    // Vertex corners as (x index, y index) into xs/ys.
    static const uint8_t corners[16][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {2, 0}, {3, 0}, {3, 1}, {2, 1},
                                           {2, 2}, {3, 2}, {3, 3}, {2, 3}, {0, 2}, {1, 2}, {1, 3}, {0, 3}};
    // The vertices come in four groups of four, one per corner quad: 0-3 bottom-left, 4-7
    // bottom-right, 8-11 top-right, 12-15 top-left. Together they cover each point of the 4 by 4
    // grid once.
    Vertex vertices[16];
    for (int i = 0; i < 16; ++i) {
        const int xi = corners[i][0];
        const int yi = corners[i][1];
        vertices[i] = {xs[xi], ys[yi], 0, us[xi], vAt[yi]};
    }
    // Nine cells of two triangles give 54 indices. The corner cells use their own four vertices,
    // and the edge and centre cells borrow from the groups around them; the centre is 2, 7, 8, 13.
    // When the borders meet, the middle cells have no area but stay in the list.
    static const uint16_t indices[54] = {0,  2,  1,  0,  3,  2,  1,  7,  4,  1,  2,  7,  2,  8,  7,  2,  13, 8,
                                         3,  13, 2,  3,  12, 13, 4,  6,  5,  4,  7,  6,  7,  9,  6,  7,  8,  9,
                                         8,  10, 9,  8,  11, 10, 12, 14, 13, 12, 15, 14, 13, 11, 8,  13, 14, 11};
    HGrModel model = MakeModel(vertices, 16, indices, 54, material);
    HandleClose(material);
    return model;
}

// The dashes come from a small texture built for each call: dashMask is laid out along u, and u
// grows with the distance along an edge.
HGrModel IFrameOutlineModel(const FrameRect& r, GrColor color, uint32_t dashMask) {
    const uint32_t dims[2] = {32, 32};
    void* level = nullptr;
    void* bits = GrImageAlloc(GR_FORMAT_ARGB8888, dims, 1, &level);
    uint32_t* pixels = static_cast<uint32_t*>(level);
    // Bit 0 of the mask is the leftmost column and each row is the same. A mask of 0x0000FFFF
    // colours columns 0 to 15 and leaves 16 to 31 at zero, alpha included.
    for (uint32_t row = 0; row < 32; ++row) {
        for (uint32_t col = 0; col < 32; ++col)
            pixels[row * 32 + col] = (dashMask >> col) & 1 ? color.argb : 0;
    }
    HGrTexture texture = GrTextureCreate(bits, GR_FORMAT_ARGB8888, dims, 1, 48);
    // The pixels are released only after the texture has been created from them.
    GrImageFree(bits);
    const uint32_t op = 7;
    const uint32_t stage = 0x400312;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stage, 0, 0, MATERIAL_FLAGS, 0);
    // Unlike art textures this one is not cached, so the function closes its own handle once the
    // material has been made with it.
    HandleClose(texture);
    // One texel per frame unit, as 0.03125 is 1/32: an edge 100 units long ends at u = 3.125, a
    // little over three pattern lengths.
    const float dx = (r.x1 - r.x0) * 0.03125f;
    const float dy = (r.y1 - r.y0) * 0.03125f;
    // Each edge has its own two vertices, because a corner needs different u values for the two
    // edges meeting there. The top-left corner is u = 0 for the top edge (vertex 2) but u = dy for
    // the left one (vertex 5).
    const Vertex vertices[8] = {{r.x0, r.y0, 0, 0, 0},  {r.x1, r.y0, 0, dx, 0}, {r.x0, r.y1, 0, 0, 0},
                                {r.x1, r.y1, 0, dx, 0}, {r.x0, r.y0, 0, 0, 0},  {r.x0, r.y1, 0, dy, 0},
                                {r.x1, r.y0, 0, 0, 0},  {r.x1, r.y1, 0, dy, 0}};
    // Each triple repeats its second vertex, so it spans one edge and has no area: bottom 0-1, top
    // 2-3, left 4-5, right 6-7.
    const uint16_t indices[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    HGrModel model = MakeModel(vertices, 8, indices, 12, material);
    HandleClose(material);
    return model;
}

// Does nothing when no art was loaded since the last call. Handles returned by
// FrameModelArtTexture must not be used after this.
void IFrameFreeArtCache() {
    if (!s_art)
        return;
    for (unsigned i = 0; i < s_art->Count(); ++i) {
        ASSERT_TEXT((*s_art)[i].texture, "ptr->texture");
        HandleClose((*s_art)[i].texture);
        MemFree((*s_art)[i].name);
    }
    // The array was built with placement new in MEM_ALLOC memory, so it is destroyed by hand
    // before the block is freed. The null pointer afterwards lets the next lookup start a new
    // cache.
    s_art->~TArray<ArtEntry>();
    MemFree(s_art);
    s_art = nullptr;
}

// The image list supplies the material and the region's place in texture coordinates. The material
// reference it returns is closed here, after the model is built.
void FrameAddImage(uint32_t frameId, const FrameRect& rect, HFrameImageList imgList, uint32_t imageIndex,
                   uint32_t layer, HGrModel* outModel) {
    Frame* frame = AdderFrame(frameId, layer);
    FramePoint uvSize;
    FramePoint uvPos;
    HGrMaterial material = FrameImageListGetImage(imgList, imageIndex, &uvSize, &uvPos);
    ASSERT_TEXT(material, "material");
    // uvPos is the top-left of the region, and adding the size gives the bottom-right: 0.25 plus
    // 0.125 ends at 0.375.
    HGrModel model =
        IFrameQuadModel(FrameSnapRect(rect), uvPos, {uvPos.x + uvSize.x, uvPos.y + uvSize.y}, material);
    HandleClose(material);
    AddModel(frame, model, layer, outModel);
}

// Builds the same quad as FrameAddImage, but the material came from the caller and is not closed
// here.
void FrameAddMaterial(uint32_t frameId, const FrameRect& rect, HGrMaterial material, FramePoint uvSize,
                      FramePoint uvPos, uint32_t layer, HGrModel* outModel) {
    Frame* frame = AdderFrame(frameId, layer);
    HGrModel model =
        IFrameQuadModel(FrameSnapRect(rect), uvPos, {uvPos.x + uvSize.x, uvPos.y + uvSize.y}, material);
    AddModel(frame, model, layer, outModel);
}

void FrameAddArt(uint32_t frameId, const FrameRect& rect, const wchar_t* artFilename, FrameDims artDims,
                 FramePoint texPos, FramePoint texSize, uint32_t textureOp, uint32_t stageFlags, uint32_t layer,
                 HGrModel* outModel) {
    Frame* frame = AdderFrame(frameId, layer);
    CheckArt(artFilename, artDims);
    // Cleared before the empty test, so a caller that asked for the model reads null when nothing
    // was added.
    if (outModel)
        *outModel = nullptr;
    // An empty rectangle returns before the art is looked up, so it neither loads a texture nor
    // adds a model.
    if (FrameModelIsEmpty(rect))
        return;
    AddModel(frame, IFrameArtQuadModel(rect, artFilename, artDims, texPos, texSize, textureOp, stageFlags), layer,
             outModel);
}

// Follows the same steps as FrameAddArt: arguments are checked even for an empty rectangle, and
// outModel is null when no model results.
void FrameAddArtNineSlice(uint32_t frameId, const FrameRect& rect, const FrameInsets& border,
                          const wchar_t* artFilename, FrameDims artDims, uint32_t textureOp, uint32_t stageFlags,
                          uint32_t layer, HGrModel* outModel) {
    Frame* frame = AdderFrame(frameId, layer);
    CheckArt(artFilename, artDims);
    if (outModel)
        *outModel = nullptr;
    if (FrameModelIsEmpty(rect))
        return;
    AddModel(frame, IFrameNineSliceModel(rect, border, artFilename, artDims, textureOp, stageFlags), layer,
             outModel);
}

void FrameAddArtNineSliceThirds(uint32_t frameId, const FrameRect& rect, const wchar_t* artFilename,
                                FrameDims artDims, uint32_t textureOp, uint32_t stageFlags, uint32_t layer,
                                HGrModel* outModel) {
    // The art is cut into equal thirds, which need not be whole texels: a width of 64 gives
    // borders of 64 / 3, about 21.33.
    const float w = (float)artDims.width / 3;
    const float h = (float)artDims.height / 3;
    FrameAddArtNineSlice(frameId, rect, {w, h, w, h}, artFilename, artDims, textureOp, stageFlags, layer,
                         outModel);
}

// Takes its arguments as a record and checks them as AdderFrame does. The rectangle is snapped
// before the outline is built, so the dash lengths follow the snapped size.
void FrameAddRectModel(const FrameRectModel& record) {
    ASSERT_TEXT(record.frameId, "frame");
    ASSERT_TEXT(record.layer < FRAME_CONTENT_LAYERS, "layer < FRAME_CONTENT_LAYERS");
    Frame* frame = FrameFromId(record.frameId);
    AddModel(frame, IFrameOutlineModel(FrameSnapRect(record.rect), record.color, record.dashMask), record.layer,
             record.outModel);
}
