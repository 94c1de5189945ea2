// Cursors: the system cursor slots, a frame's own cursor image, the choice
// of the image shown, the hardware cursor or the software cursor model drawn
// over the frame tree, and the drag frame that follows the cursor.
#include <cstring>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/grtex2d.h"

// A cursor image: a 32 x 32 texture and the pixel that marks the position.
struct FrameCursor {
    // Column and row in pixels, the row counted from the top; ApplyToModel turns it over because
    // the model's y runs upward.
    int32_t hotspot[2] = {0, 0};
    HGrMaterial material = nullptr;  // made on first use by the software cursor
    // Created by the first SetImage and overwritten by copies after that, so a material built on
    // it stays valid when the picture changes.
    HGrTexture m_texture = nullptr;
    uint32_t dirty = 0;  // 1: the hardware cursor must be set again
};

namespace {

constexpr uint32_t CURSOR_PIXELS = 32;
constexpr uint32_t FORMAT_DXT1 = 15;
constexpr uint32_t CURSOR_TEXTURE_FLAGS = 0x44;
constexpr uint32_t ADAPTER_HARDWARE_CURSOR = 0x40;

struct ArtRecord {
    wchar_t* name;
    HGrTexture texture;
};

FrameCursor s_sysArt[FRAME_CURSORS];
// Decides the image only while s_owner is null; an owner without its own image gets slot 0
// instead.
uint32_t s_sysIndex;
// Points into s_sysArt or at a frame's own image and owns neither. It must be cleared before a
// frame's image is freed.
FrameCursor* s_activeArt;
Frame* s_owner;  // the frame whose member owns the choice (the hover frame), or none
// Doubles as the mode switch: non-null means the software cursor, null means the hardware cursor.
HGrModel s_swCursorModel;
// The cursor is visible while this is 0 or more, so nested hides need as many shows.
int32_t s_showCount;
// Fractions of the screen size; the users multiply by the width and height.
float s_pos[2];
Frame* s_dragFrame;
float s_dragHotspot[2];
FrameSize s_dragSize;
TArray<ArtRecord>* s_artCache;
// Frames between IFrameCursorInit and IFrameCursorFree. The first one runs Startup and the last
// one Shutdown.
uint32_t s_cursorCount;

// The arrow of the default image, one string per row from the top: 'B'
// black, 'W' white, anything else transparent. The tip is pixel (0, 0).
const char* const ARROW[] = {
    "B",
    "BB",
    "BWB",
    "BWWB",
    "BWWWB",
    "BWWWWB",
    "BWWWWWB",
    "BWWWWWWB",
    "BWWWWWWWB",
    "BWWWWWWWWB",
    "BWWWWWWWWWB",
    "BWWWWWWBBBBB",
    "BWWWBWWB",
    "BWWBBWWB",
    "BWB..BWWB",
    "BB...BWWB",
    "B.....BWWB",
    "......BWWB",
    ".......BWWB",
    ".......BWWB",
    "........BB",
};

// The DXT1 index of a pixel: 0 black, 1 white, 3 transparent.
uint32_t ArrowIndex(uint32_t row, uint32_t col) {
    // The rows differ in length, so the column is checked against this row's own string;
    // everything beyond the drawing is transparent.
    if (row >= sizeof(ARROW) / sizeof(ARROW[0]) || col >= std::strlen(ARROW[row]))
        return 3;
    return ARROW[row][col] == 'B' ? 0 : ARROW[row][col] == 'W' ? 1 : 3;
}

// 64 blocks of 8 bytes: colour 0 black, colour 1 white (the three-colour
// mode, as colour 0 <= colour 1), then the 2-bit indices row by row.
void BuildDefaultImage(uint8_t bits[512]) {
    for (uint32_t by = 0; by < 8; ++by) {
        for (uint32_t bx = 0; bx < 8; ++bx) {
            uint8_t* block = bits + (by * 8 + bx) * 8;
            // The low half is colour 0 (0x0000) and the high half colour 1 (0xFFFF), giving the
            // bytes 00 00 FF FF.
            const uint32_t colors = 0xFFFF0000u;
            uint32_t indices = 0;
            for (uint32_t y = 0; y < 4; ++y) {
                // Two bits per pixel, the leftmost pixel lowest. In the first block, row 2 is
                // "BWB" plus a transparent pixel: indices 0, 1, 0, 3 make the byte 0xC4.
                for (uint32_t x = 0; x < 4; ++x)
                    indices |= ArrowIndex(by * 4 + y, bx * 4 + x) << (2 * (y * 4 + x));
            }
            // Written byte by byte, low byte first, so the result does not depend on the byte
            // order of the machine.
            for (uint32_t i = 0; i < 4; ++i) {
                block[i] = (uint8_t)(colors >> (8 * i));
                block[4 + i] = (uint8_t)(indices >> (8 * i));
            }
        }
    }
}

float CursorSize() {
    return CURSOR_PIXELS * FrameGetPixelSize();
}

FrameCursor* ShownImage() {
    // With no active image, as after FrameClearCursor on a frame that is not the owner, the system
    // slot stands in.
    return s_activeArt ? s_activeArt : &s_sysArt[s_sysIndex];
}

// The software model shows the image: its material, and its own transform
// puts the centre of the hotspot pixel on the model's origin.
void ApplyToModel(FrameCursor* image) {
    const float s = CursorSize();
    // Made once per image and kept, since SetImage changes the contents of the texture and not its
    // handle.
    if (!image->material) {
        const uint32_t op = 7, stage = 0;
        image->material = GrMaterialCreate(1, &image->m_texture, &op, &stage, 0, 0, 0x3E0, 11);
    }
    // The quad is built anew on every call, so the previous model has to be closed before its
    // handle is overwritten.
    if (s_swCursorModel)
        HandleClose(s_swCursorModel);
    s_swCursorModel = IFrameQuadModel({0, 0, s, s}, {0, 0}, {1, 1}, image->material);
    GrTransformSetIdentity(2);
    // Half a pixel is 1/64 of the image. With hotspot (0, 0) and s = 32 the offset is (-0.5,
    // -31.5): the quad starts at its lower-left corner, and the centre of the top-left pixel lands
    // on the origin.
    const MathVec3 offset = {-((float)image->hotspot[0] / CURSOR_PIXELS + 1.0f / 64) * s,
                             -(1 - (float)image->hotspot[1] / CURSOR_PIXELS - 1.0f / 64) * s, 0};
    GrTransformTranslate(2, &offset);
    GrModelSetTransform(s_swCursorModel, 0);
}

void PlaceModel() {
    ASSERT_TEXT(s_swCursorModel, "s_swCursorModel");
    const FrameSize screen = FrameGetScreenSize();
    GrTransformSetIdentity(0);
    GrTransformSetIdentity(1);
    // Scales the fractions to the screen: (0.5, 0.25) on 800 x 600 gives (400, 150).
    const MathVec3 pos = {s_pos[0] * screen.width, s_pos[1] * screen.height, 0};
    GrTransformTranslate(1, &pos);
    GrModelAttachView(s_swCursorModel);
}

// Shows the image: on the software model at once, else the hardware cursor
// is set at the next update.
void Show(FrameCursor* image) {
    // Compares the pointer only. New contents in the same image are handled by SetImage, and code
    // that needs the image applied again must clear s_activeArt first.
    if (image == s_activeArt)
        return;
    s_activeArt = image;
    if (s_swCursorModel) {
        ApplyToModel(image);
        PlaceModel();
    } else {
        // IFrameCursorUpdate picks this up, so several changes between two updates lead to one
        // device call.
        image->dirty = 1;
    }
}

// The image of the owner (its own, or slot 0), or the current system slot.
void Choose() {
    if (s_owner)
        Show(s_owner->cursor ? s_owner->cursor : &s_sysArt[0]);
    else
        Show(&s_sysArt[s_sysIndex]);
}

void SetImage(FrameCursor* image, HGrTexture texture, const int32_t hotspot[2]) {
    if (!image->m_texture) {
        // A texture of its own with the given image.
        const uint32_t dims[2] = {CURSOR_PIXELS, CURSOR_PIXELS};
        image->m_texture = GrTextureCreateEmpty(FORMAT_DXT1, dims, 1,
                                                CURSOR_TEXTURE_FLAGS | GR_TEXTURE_FORCE_MIP_LEVELS);
    }
    const int32_t origin[2] = {0, 0};
    // The pixels are copied, so the image does not depend on the source handle afterwards, and two
    // images made from one source can change separately.
    GrTextureCopy(image->m_texture, origin, texture, 0);
    image->hotspot[0] = hotspot[0];
    image->hotspot[1] = hotspot[1];
    // Set even when the image is not the active one; the flag waits until the image is shown by
    // the hardware cursor.
    image->dirty = 1;
    // Show would return early for the image already active, yet the hotspot is part of the model's
    // transform, so the model is rebuilt here.
    if (image == s_activeArt && s_swCursorModel) {
        ApplyToModel(image);
        PlaceModel();
    }
}

// Releases the handles and resets the fields, but not the FrameCursor itself: system slots are
// static, while a frame's image is passed to MemFree by the caller.
void FreeImage(FrameCursor* image) {
    if (image->material)
        HandleClose(image->material);
    if (image->m_texture)
        HandleClose(image->m_texture);
    *image = FrameCursor();
}

// Returns a handle that the cache keeps and Shutdown closes, so callers must not close it. Names
// are compared without regard to case, and a repeated name does not load the file again.
HGrTexture ArtTexture(const wchar_t* filename) {
    if (!s_artCache)
        s_artCache = new (MEM_ALLOC(sizeof(TArray<ArtRecord>), 0)) TArray<ArtRecord>;
    for (unsigned i = 0; i < s_artCache->Count(); ++i) {
        if (!StrCmpI((*s_artCache)[i].name, filename))
            return (*s_artCache)[i].texture;
    }
    // The record outlives the call, so it holds its own copy of the name with the terminator.
    const size_t chars = StrLen(filename) + 1;
    wchar_t* name = static_cast<wchar_t*>(MEM_ALLOC(chars * sizeof(wchar_t), 0));
    std::memcpy(name, filename, chars * sizeof(wchar_t));
    HGrTexture texture = GrTextureCreateFromFile(filename, CURSOR_TEXTURE_FLAGS);
    s_artCache->Add({name, texture});
    return texture;
}

// Gives the frame an own image (from slot 0) when it has none; true when it
// had none.
bool EnsureOwnImage(Frame* frame) {
    if (frame->cursor)
        return false;
    frame->cursor = new (MEM_ALLOC(sizeof(FrameCursor), 0)) FrameCursor;
    // Starting from slot 0 also gives a usable hotspot, which callers that bring only a texture
    // pass on unchanged.
    SetImage(frame->cursor, s_sysArt[0].m_texture, s_sysArt[0].hotspot);
    return true;
}

void AfterOwnChange(Frame* frame, bool wasNew) {
    // Only a new image changes which pointer Choose finds; SetImage has already refreshed an
    // existing one.
    if (frame == s_owner && wasNew)
        Choose();
}

void Startup() {
    uint8_t bits[512];
    BuildDefaultImage(bits);
    const uint32_t dims[2] = {CURSOR_PIXELS, CURSOR_PIXELS};
    const void* levels[2] = {bits, nullptr};  // the one level's table
    HGrTexture image = GrTextureCreate(levels, FORMAT_DXT1, dims, 1, CURSOR_TEXTURE_FLAGS);
    const int32_t tip[2] = {0, 0};
    for (FrameCursor& slot : s_sysArt)
        SetImage(&slot, image, tip);
    // Every slot has its own copy by now, so the source can go.
    HandleClose(image);
    uint32_t caps = 0;
    GrDeviceEnumAdapters(0, 0, 0, nullptr, &caps, nullptr);
    // Null makes the Choose below apply an image, not take Show's early return.
    s_activeArt = nullptr;
    if (!(caps & ADAPTER_HARDWARE_CURSOR)) {
        // The model must exist before Choose, because Show tests it to pick the mode. Slot 0 is
        // then already applied, so Choose does more work only if another slot was selected.
        ApplyToModel(&s_sysArt[0]);
        PlaceModel();
        s_activeArt = &s_sysArt[0];
    }
    s_owner = nullptr;
    Choose();
}

void Shutdown() {
    if (s_swCursorModel)
        HandleClose(s_swCursorModel);
    // Null again, so the next Startup decides the mode afresh from the adapter's flags.
    s_swCursorModel = nullptr;
    for (FrameCursor& slot : s_sysArt)
        FreeImage(&slot);
    if (s_artCache) {
        for (unsigned i = 0; i < s_artCache->Count(); ++i) {
            MemFree((*s_artCache)[i].name);
            HandleClose((*s_artCache)[i].texture);
        }
        // The emptied array stays allocated, and ArtTexture fills it again after a later Startup.
        s_artCache->Truncate(0);
    }
    s_activeArt = nullptr;
    s_owner = nullptr;
    s_sysIndex = 0;
    s_showCount = 0;
}

Frame* CursorFrame(uint32_t frameId) {
    ASSERT_TEXT(frameId, "frameId");
    return FrameFromId(frameId);
}

// The drag frame's lower-left corner goes to the cursor minus its hotspot.
void PlaceDragFrame() {
    // At (0.5, 0.5) on 1024 x 768 with hotspot (16, 8), the corner goes to (496, 376).
    const FrameSize screen = FrameGetScreenSize();
    FrameSetAnchoredRect(s_dragFrame->msg.frameId,
                         {s_pos[0] * screen.width - s_dragHotspot[0], s_pos[1] * screen.height - s_dragHotspot[1]},
                         s_dragSize, FRAME_POS_LEFT | FRAME_POS_BOTTOM);
}

}  // namespace

void IFrameCursorInit(Frame* frame) {
    frame->cursor = nullptr;
    if (s_cursorCount++ == 0)
        Startup();
}

void IFrameCursorFree(Frame* frame) {
    // Giving up ownership first lets Choose move on to the system slot while this frame's image
    // still exists.
    if (frame == s_owner) {
        s_owner = nullptr;
        Choose();
    }
    if (frame->cursor) {
        if (s_activeArt == frame->cursor)
            s_activeArt = nullptr;
        FreeImage(frame->cursor);
        MemFree(frame->cursor);
        frame->cursor = nullptr;
    }
    if (frame == s_dragFrame)
        s_dragFrame = nullptr;
    ASSERT(s_cursorCount);
    // Comes last, after this frame's own image is released, as Shutdown tears down the state
    // shared by all frames.
    if (--s_cursorCount == 0)
        Shutdown();
}

// A null frame is allowed and hands the choice back to the current system slot.
void IFrameCursorActivate(Frame* frame) {
    s_owner = frame;
    Choose();
}

void IFrameCursorSelectSystem(uint32_t cursor) {
    ASSERT_TEXT(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
    s_sysIndex = cursor;
    // With an owner the slot is just remembered, and it appears once the owner is gone.
    if (!s_owner)
        Choose();
}

void IFrameCursorFollow(float x, float y) {
    s_pos[0] = x;
    s_pos[1] = y;
    if (s_swCursorModel)
        PlaceModel();
    if (s_dragFrame)
        PlaceDragFrame();
}

void IFrameCursorShow(int32_t delta) {
    const int32_t old = s_showCount;
    s_showCount += delta;
    // The software cursor needs no device call here; IFrameCursorDraw tests the count itself.
    if (s_swCursorModel)
        return;
    // Going from -2 to -1 also sets the flag, but IFrameCursorUpdate ignores it until the count
    // reaches 0. The mark is needed because hiding removed the image from the device.
    if (delta > 0 && old < 0) {
        ShownImage()->dirty = 1;
    } else if (delta < 0 && old >= 0 && s_cursorCount) {
        const int32_t none[2] = {0, 0};
        GrDeviceSetCursor(nullptr, nullptr, none);
    }
}

void IFrameCursorUpdate() {
    // Returning before the flag is read keeps a pending change for when the cursor is visible
    // again.
    if (s_swCursorModel || s_showCount < 0 || !s_cursorCount)
        return;
    FrameCursor* image = ShownImage();
    ASSERT_TEXT(image->m_texture, "m_texture");
    if (image->dirty) {
        GrDeviceSetCursor(nullptr, image->m_texture, image->hotspot);
        image->dirty = 0;
    }
}

void IFrameCursorDraw(float) {
    if (s_swCursorModel && s_showCount >= 0)
        GrDeviceDrawModels(nullptr, 1, &s_swCursorModel, 1);
}

void IFrameCursorRebuild() {
    if (!s_swCursorModel)
        return;
    ASSERT_TEXT(s_activeArt, "s_activeArt");
    // The quad's size comes from the pixel size and its place from the screen size, so both are
    // computed again from the current values.
    ApplyToModel(s_activeArt);
    PlaceModel();
}

uint32_t IFrameCursorGetSystem() {
    return s_sysIndex;
}

int32_t IFrameCursorGetShowCount() {
    return s_showCount;
}

HGrModel IFrameCursorGetModel() {
    return s_swCursorModel;
}

void FrameShowCursor(int show) {
    IFrameCursorShow(show ? 1 : -1);
}

void FrameSetCursorArt(uint32_t cursor, const wchar_t* filename, const int32_t hotspot[2]) {
    ASSERT_TEXT(cursor < FRAME_CURSORS, "cursor < FRAME_CURSORS");
    ASSERT_TEXT(filename, "filename");
    ASSERT(hotspot);
    // Frames that copied this slot earlier keep the old picture; the slot itself is refreshed at
    // once if it is active.
    SetImage(&s_sysArt[cursor], ArtTexture(filename), hotspot);
}

void FrameSetCursor(uint32_t frameId, uint32_t cursor) {
    ASSERT_TEXT(cursor < FRAME_CURSORS, "cursor < arrsize(s_sysArt)");
    Frame* frame = CursorFrame(frameId);
    const bool wasNew = !frame->cursor;
    if (wasNew)
        frame->cursor = new (MEM_ALLOC(sizeof(FrameCursor), 0)) FrameCursor;
    // Takes a copy of the slot's picture and hotspot as they are now, with no link to later
    // changes of the slot.
    SetImage(frame->cursor, s_sysArt[cursor].m_texture, s_sysArt[cursor].hotspot);
    AfterOwnChange(frame, wasNew);
}

void FrameSetCursorTexture(uint32_t frameId, HGrTexture texture) {
    Frame* frame = CursorFrame(frameId);
    ASSERT_TEXT(texture, "texture");
    const bool wasNew = EnsureOwnImage(frame);
    // The hotspot stays as it was: the frame's earlier one, or that of slot 0 for a new image.
    SetImage(frame->cursor, texture, frame->cursor->hotspot);
    AfterOwnChange(frame, wasNew);
}

void FrameSetCursorFile(uint32_t frameId, const wchar_t* filename) {
    Frame* frame = CursorFrame(frameId);
    ASSERT_TEXT(filename, "filename");
    const bool wasNew = EnsureOwnImage(frame);
    SetImage(frame->cursor, ArtTexture(filename), frame->cursor->hotspot);
    AfterOwnChange(frame, wasNew);
}

void FrameSetCursorArtFile(uint32_t frameId, const wchar_t* filename, const int32_t hotspot[2]) {
    Frame* frame = CursorFrame(frameId);
    ASSERT_TEXT(filename, "filename");
    ASSERT(hotspot);
    if (!frame->cursor)
        frame->cursor = new (MEM_ALLOC(sizeof(FrameCursor), 0)) FrameCursor;
    SetImage(frame->cursor, ArtTexture(filename), hotspot);
    // Unlike the other setters, this makes the frame the owner at once, without waiting for
    // IFrameCursorActivate.
    s_owner = frame;
    Show(frame->cursor);
}

void FrameClearCursor(uint32_t frameId) {
    Frame* frame = CursorFrame(frameId);
    if (!frame->cursor)
        return;
    // Cleared before the memory is freed, so no later comparison or draw uses a dead pointer.
    if (s_activeArt == frame->cursor)
        s_activeArt = nullptr;
    FreeImage(frame->cursor);
    MemFree(frame->cursor);
    frame->cursor = nullptr;
    if (frame == s_owner) {
        // Forces Show to apply slot 0, which Choose picks because the owner no longer has its own
        // image.
        s_activeArt = nullptr;
        Choose();
    }
}

uint32_t FrameCreateDragFrame(uint32_t styles, FrameProc frameProc, void* createParam, FrameSize size,
                              FramePoint hotspot) {
    ASSERT_TEXT(frameProc && !s_dragFrame, "frameProc && !s_dragFrame");
    Frame* frame = IFrameCreate(IFrameGetRoot(), styles | FRAME_STYLE_POPUP, FRAME_CODE_DRAG, frameProc,
                                createParam, nullptr);
    const uint32_t id = frame->msg.frameId;
    // Creation runs the caller's procedure, so the id is looked up again; if it no longer leads to
    // this frame, the pointer is not touched and no drag starts.
    if (IFrameFind(id) != frame)
        return id;
    frame->mouseState.flags = 0;
    s_dragFrame = frame;
    IFrameSetDragFrame(frame);
    s_dragHotspot[0] = hotspot.x;
    s_dragHotspot[1] = hotspot.y;
    s_dragSize = size;
    // Needs s_dragFrame, the hotspot and the size set above. It places the frame at the last known
    // position without waiting for the next move.
    PlaceDragFrame();
    return id;
}

void FrameDestroyDragFrame() {
    IFrameDestroyDragFrame();
}

void IFrameDestroyDragFrame() {
    Frame* frame = s_dragFrame;
    if (!frame)
        return;
    // Cleared before the close, so a nested call finds no drag frame and does not close it twice.
    s_dragFrame = nullptr;
    IFrameClose(frame);
}

void IFrameCursorBuildDefaultImage(uint8_t bits[512]) {
    BuildDefaultImage(bits);
}

bool IFrameIsDragFrame(const Frame* frame) {
    // The null test matters when nothing is dragged: without it a null frame would equal the null
    // s_dragFrame.
    return frame && frame == s_dragFrame;
}
