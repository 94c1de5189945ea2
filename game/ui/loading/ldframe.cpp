// The loading screen: a full-screen frame while the client enters a map. It
// shows a picture of the new map (a rendered view when one was asked for and
// the device can read its target back, else the region's artwork), the
// mission's name, the download progress with a status and a remaining-count
// line, and the game server's address once it is known. One screen exists
// at a time. Game thread only.
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/os/exesocket.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlprogress.h"
#include "engine/gr/gr.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/img/imgscale.h"
#include "engine/map/map.h"
#include "engine/map/mapmission.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/const/constmission.h"
#include "game/download/dnapi.h"
#include "game/mission/missioncli.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/loading/loading.h"
#include "game/ui/loading/loading_int.h"
#include "game/ui/uigame.h"

namespace {

// These codes are how OnLayout and OnTick find the children again through FrameGetChild, so each
// child needs its own code under the frame.
enum : uint32_t {
    CHILD_BANNER = 0,
    CHILD_SERVER = 1,
    CHILD_PROGRESS = 2,
    CHILD_MISSION = 3,
    CHILD_STATUS = 4,
    CHILD_REMAINING = 5,
    CHILD_BACKGROUND = 6,
    CHILD_STRIP = 8,
};

// Dismissing adds FLAG_CLOSING; OnCreate and OnDestroy overwrite the whole word, so a new screen
// never starts out closing.
enum : uint32_t {
    FLAG_UP = 0x1,
    FLAG_CLOSING = 0x2,
};

constexpr uint32_t MISSION_NO_SNAPSHOT = 855;
constexpr uint32_t METRIC_SWAP = 3;
constexpr uint32_t METRIC_RENDER_WIDTH = 10;
constexpr uint32_t METRIC_RENDER_HEIGHT = 11;
constexpr uint32_t METRIC_CAPS = 19;
constexpr uint32_t CAP_READ_BACK = 0x80000;
constexpr uint32_t LOADING_METRIC_VALUE = 60;
constexpr uint32_t TEXT_UPDATE_MS = 100;
constexpr uint32_t BANNER_FILE = 205453;
constexpr uint32_t DEFAULT_ART_FILE = 134761;
// Upper limit of a snapshot texture's side; a frame 2560 wide is shrunk to 1024.
constexpr uint32_t SNAPSHOT_MAX_SIDE = 1024;

// Region artwork, by the mission row's region value (1 to 26).
const uint32_t REGION_ART[27] = {
    DEFAULT_ART_FILE, 134767, 134771, 134773, 134769, 134763, 134775, 134765, 164522,
    164516,           164520, 164518, 205497, 205495, 205491, 205493, 205499, 283969,
    283975,           283971, 283973, 293929, 337363, 337357, 337361, 337359, 369352,
};

// State of the one screen. OnCreate fills it and the helpers below read it directly, so fields
// such as frame and mission must be set before a helper that uses them runs.
struct State {
    int count;
    uint32_t frame;
    uint32_t mission;
    uint32_t flags;
    // Change key of the progress last written to the texts; OnTick skips a key equal to it.
    uint32_t lastChange;
    uint32_t lastTextMs;
    // Milliseconds summed from the ticks' elapsed times, not a system clock; lastTextMs is a
    // reading of it.
    uint32_t clockMs;
    // Metric 3 of device modes 0 and 2 as they were before the screen.
    uint32_t savedMetric[2];
};
State s;
const LoadingTestHooks* s_hooks;
// Kind 0 means no picture, 1 a map snapshot, 2 region artwork. It is kept after the screen is
// destroyed, until the next BuildBackground.
LoadingBackground s_lastBackground;
// The index pairs each mode with its slot in State::savedMetric, so OnCreate and OnDestroy must
// walk both in the same order.
const uint32_t SAVED_MODES[2] = {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED};

// Null for an id outside the mission table, which callers must handle: the name then stays empty
// and the region counts as 0.
const MissionClientData* MissionRow(uint32_t mission) {
    return mission < MISSIONS ? ConstMissionGet(mission) : nullptr;
}

void GetProgress(LoadingProgress* p) {
    if (s_hooks && s_hooks->getProgress) {
        s_hooks->getProgress(p);
        return;
    }
    DownloadGetProgress(&p->changeKey, &p->percent, &p->status, &p->bytes, &p->bytesPerSecond, &p->remaining);
}

// Each hook is optional by itself: a hook table with a null entry here still uses the mission
// client's address.
bool GetServerAddress(ExeAddress* address) {
    if (s_hooks && s_hooks->getServerAddress)
        return s_hooks->getServerAddress(address);
    return MissionCliGetServerAddress(address);
}

// ---------------------------------------------------------------------------
// Background.

HGrTexture ReadBackScaled(uint32_t width, uint32_t height, uint32_t textureDims[2], std::vector<uint32_t>* pixels) {
    // Copies the frame's pixels to memory, scales them to power-of-two sides and makes a texture
    // of the result. The caller owns the returned handle. If the first allocation fails,
    // textureDims is left unwritten, so callers pass zeroed dimensions.
    const uint32_t dims[2] = {width, height};
    void* srcLevels[2] = {};
    void* srcBits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, srcLevels);
    if (!srcBits)
        return nullptr;
    GrDeviceReadPixels(nullptr, GR_FORMAT_ARGB_8888, dims, srcLevels[0]);
    textureDims[0] = ILoadingTextureSide(width);
    textureDims[1] = ILoadingTextureSide(height);
    void* dstLevels[2] = {};
    void* dstBits = GrImageAlloc(GR_FORMAT_ARGB_8888, textureDims, 1, dstLevels);
    HGrTexture texture = nullptr;
    if (dstBits) {
        auto* scaled = static_cast<uint32_t*>(dstLevels[0]);
        ImgScale(scaled, Coord2u{textureDims[0], textureDims[1]}, static_cast<const uint32_t*>(srcLevels[0]),
                 Coord2u{width, height}, 0.5f);
        // The pixels are copied out while scaled is still valid; it points into dstBits, which is
        // freed below.
        if (pixels)
            pixels->assign(scaled, scaled + (size_t)textureDims[0] * textureDims[1]);
        texture = GrTextureCreate(dstLevels, GR_FORMAT_ARGB_8888, textureDims, 1, 48);
        GrImageFree(dstBits);
    }
    GrImageFree(srcBits);
    return texture;
}

HGrMaterial PictureMaterial(HGrTexture texture) {
    const uint32_t bufferOp = 7, stageCount = 1, args = 0x20612, colorOp = 9, alphaOp = 0, layerFlags = 0;
    return GrMaterialCreatePasses(1, &bufferOp, &stageCount, 1, &args, &texture, &colorOp, &alphaOp, &layerFlags,
                                  nullptr, nullptr, 992, 0);
}

// Renders the map from its start view and reads it back into a texture of
// power-of-two sides; null when the device cannot.
HGrTexture Snapshot(uint32_t width, uint32_t height, uint32_t textureDims[2]) {
    // The projection takes its aspect from the render size, 800 x 600 giving 1.333, so height must
    // not be 0. It has to be set before the map is rendered, and the read-back must follow the
    // render at once, while the view is what the frame holds.
    MathVec3 eye, target;
    MapGetStartView(&eye, &target);
    const MathVec3 up = {0.0f, 0.0f, -1.0f};
    GrTransformSetPerspective(0, 1.308997f, 48000.0f, (float)width / (float)height, GR_PERSPECTIVE_DIAGONAL);
    // Push and pop must stay paired around the render; an early return between them would leave
    // the hidden state pushed.
    AvPushHidden();
    MapRenderView(eye, target, up, nullptr);
    AvPopHidden();

    return ReadBackScaled(width, height, textureDims, nullptr);
}

// What the image child needs to draw a picture. The size is the picture's own shape and may differ
// from the texture's sides; the uv pair picks the part of the texture to show. ValidMaterial
// closes the texture handle.
struct Picture {
    HGrTexture texture;
    FrameSize size;
    FramePoint uvSize, uvOrigin;
};

// Tries to render the new map as the picture. False leaves the artwork to be tried next; the quiet
// refusals come before the map check, so the missing-map warning appears just when the device
// itself could have done it.
bool SnapshotPicture(bool snapshot, Picture* picture) {
    if (s.mission == MISSION_NO_SNAPSHOT || !snapshot)
        return false;
    if (!GrDeviceHasDefault() || !(GrDeviceGetMetric(nullptr, METRIC_CAPS) & CAP_READ_BACK))
        return false;
    const uint32_t width = GrDeviceGetMetric(nullptr, METRIC_RENDER_WIDTH);
    const uint32_t height = GrDeviceGetMetric(nullptr, METRIC_RENDER_HEIGHT);
    // A size of 0 would give an empty image and a division by zero in the aspect ratio.
    if (!width || !height)
        return false;
    // The flag comes with the server's loading message; without a map there
    // is nothing to render.
    if (!MapIsCreated()) {
        LogMsgA(LOG_WARNING, "Loading screen: no map to render for mission %u; the region artwork instead",
                s.mission);
        return false;
    }
    uint32_t dims[2] = {};
    picture->texture = Snapshot(width, height, dims);
    if (!picture->texture)
        return false;
    // The size is the frame's, not the texture's: an 800 x 600 frame is stretched into a 1024 x
    // 1024 texture, and drawing the whole of it at 800 x 600 proportions undoes the stretch.
    picture->size = {(float)width, (float)height};
    picture->uvSize = {1.0f, 1.0f};
    picture->uvOrigin = {0.0f, 0.0f};
    s_lastBackground = {1, 0, {dims[0], dims[1]}};
    return true;
}

bool ArtworkPicture(Picture* picture) {
    // An unknown mission has no row and falls to region 0, whose entry is the default artwork.
    const MissionClientData* row = MissionRow(s.mission);
    const uint32_t fileId = ILoadingRegionArtFile(row ? row->region : 0);
    wchar_t path[3];
    if (!FileIdToPath(fileId, path))
        return false;
    picture->texture = GrTextureCreateFromFile(path, 16);
    if (!picture->texture)
        return false;
    // The artwork is shown at 4:3 although its texture is treated as 1024 x 512, so it is
    // stretched by 1.5 in height.
    picture->size = {1024.0f, 768.0f};
    // Inset by half a texel on each side: u runs from 0.5/1024 to 1 - 0.5/1024, which are the
    // centres of the first and last texels. Filtering at the border then takes in nothing from
    // beyond the edge.
    picture->uvSize = {1.0f - 1.0f / 1024.0f, 1.0f - 1.0f / 512.0f};
    picture->uvOrigin = {0.5f / 1024.0f, 0.5f / 512.0f};
    s_lastBackground = {2, fileId, {1024, 512}};
    return true;
}

// A material the device refuses is not shown: what a driver accepts is not
// the client's to decide.
HGrMaterial ValidMaterial(Picture* picture, const char* what) {
    // The texture handle is closed and cleared on every path, even when no material came out, so
    // the same Picture can be filled again by the artwork. The caller must close the returned
    // material.
    HGrMaterial material = PictureMaterial(picture->texture);
    HandleClose(picture->texture);
    picture->texture = nullptr;
    // A material still waiting for its texture file cannot be validated
    // yet; it shows once loaded.
    if (material && GrDeviceHasDefault() && GrMaterialIsReady(material) &&
        !GrDeviceValidateMaterial(nullptr, material)) {
        LogMsgA(LOG_WARNING, "Loading screen: the device refused the material of the %s", what);
        HandleClose(material);
        return nullptr;
    }
    return material;
}

// Tries the snapshot, then the artwork, and ends with an empty image child if neither gives a
// usable material. A refused snapshot material also leads to the artwork, not just a failed
// render.
void BuildBackground(bool snapshot) {
    if (const uint32_t old = FrameGetChild(s.frame, CHILD_BACKGROUND))
        FrameDestroy(old);
    s_lastBackground = {};
    Picture picture = {};
    HGrMaterial material = nullptr;
    if (SnapshotPicture(snapshot, &picture))
        material = ValidMaterial(&picture, "map snapshot");
    if (!material && ArtworkPicture(&picture))
        material = ValidMaterial(&picture, "region artwork");
    // The picture functions record their result before the material is checked, so a refusal has
    // to take that record back.
    if (!material)
        s_lastBackground = {};
    const uint32_t child = FrameCreate(s.frame, 0x2080, CHILD_BACKGROUND, CtlImgProc, nullptr, nullptr);
    // Below the texts and the bar, which sit on layers 1 and 2.
    FrameSetLayer(child, -1);
    FrameSetHideWithUi(child, 0);
    if (material) {
        // The record is a local and is valid only during the send; the material handle is closed
        // right after it.
        const CtlImageRecord record = {material, picture.uvSize, picture.uvOrigin, picture.size};
        FrameSendMessage(child, CTL_IMG_MSG_SET_IMAGE, const_cast<CtlImageRecord*>(&record), nullptr);
        HandleClose(material);
    }
}

// ---------------------------------------------------------------------------
// Children.

HGrMaterial BannerMaterial() {
    // Null when the path or texture cannot be had; CreateChildren then leaves the banner child
    // without a picture, but the child still exists, as OnLayout requires.
    wchar_t path[3];
    if (!FileIdToPath(BANNER_FILE, path))
        return nullptr;
    HGrTexture texture = GrTextureCreateFromFile(path, 48);
    if (!texture)
        return nullptr;
    const uint32_t op = 7, layerFlags = 274;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 992, 0);
    HandleClose(texture);
    return material;
}

// The decorative strip across the frame, on every paint.
int StripProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseFlags(hdr->frameId, 0, 0xffffffffu);
        break;
    case FRAME_MSG_PAINT: {
        // Only a paint that includes layer bit 0 builds the strip; other paints go straight to the
        // default handling.
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        if (paint->layers & 1)
            UiBuildBannerModel(hdr->frameId, FrameSize{paint->clientWidth, paint->clientHeight}, 0);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Creates the text under s.frame, so OnCreate must have stored the frame id first.
uint32_t MakeText(uint32_t styles, uint32_t code, const wchar_t* name, int32_t layer) {
    const uint32_t child = FrameCreate(s.frame, styles, code, CtlTextProc, nullptr, name);
    FrameSetLayer(child, layer);
    return child;
}

void CreateChildren() {
    const uint32_t mission = MakeText(0x24000, CHILD_MISSION, L"Mission", 1);
    FrameSetTextStyle(mission, 8);
    const GrColor white = {0xffffffffu};
    CtlTextSetColor(mission, &white);
    // With no mission row the name stays unset.
    if (const MissionClientData* row = MissionRow(s.mission))
        CtlTextSetCodedText(mission, TextEncodeId(row->nameText));

    const uint32_t bar = FrameCreate(s.frame, 0x2100, CHILD_PROGRESS, UiCtlProgressActionProc, nullptr, nullptr);
    FrameSetLayer(bar, 1);
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, reinterpret_cast<void*>(uintptr_t{1}), nullptr);

    // Both lines start with text 680, the one ILoadingStatusText also gives for an unlisted
    // status, and keep it until OnTick accepts a first change.
    for (const auto& line : {std::pair<uint32_t, uint32_t>{CHILD_STATUS, 0x80100}, {CHILD_REMAINING, 0x8100}}) {
        const uint32_t text = MakeText(line.second, line.first, nullptr, 1);
        CtlMsgSend75(text, reinterpret_cast<const void*>(uintptr_t{8}));
        CtlTextSetCodedText(text, TextEncodeId(680));
    }

    FrameCreate(s.frame, 128, CHILD_STRIP, StripProc, nullptr, nullptr);

    const uint32_t banner = FrameCreate(s.frame, 256, CHILD_BANNER, CtlImgProc, nullptr, nullptr);
    if (HGrMaterial material = BannerMaterial()) {
        CtlImgSetImage(banner, material, FrameSize{8.0f, 32.0f}, FramePoint{1.0f, 1.0f}, FramePoint{0.0f, 0.0f});
        HandleClose(material);
    }
    // Applied last, when the children exist. OnLayout later places the bar, the two lines and the
    // banner itself, but not the mission name or the server address.
    FrameApplyForm(s.frame, L"Loading");
}

// The message parameter points to the creator's pointer, which leads to three words: mission,
// snapshot flag, tracking flag. A null at either level gives zeros for the three.
void OnCreate(const FrameMsgHdr* hdr, void* param) {
    // A second screen while one is up trips this assertion; OnDestroy brings the count back to 0.
    ASSERT_TEXT(!s.count++, "!count++");
    const auto* create = param ? *static_cast<const uint32_t* const*>(param) : nullptr;
    const uint32_t mission = create ? create[0] : 0;
    const uint32_t snapshot = create ? create[1] : 0;
    const uint32_t tracking = create ? create[2] : 0;
    FrameSetMouseFlags(hdr->frameId, 0, 0xffffffffu);
    s.frame = hdr->frameId;

    // Each mode's value is read before it is overwritten, since OnDestroy puts back what was saved
    // here. Without a default device nothing is saved or changed.
    for (unsigned i = 0; i < 2 && GrDeviceHasDefault(); ++i) {
        s.savedMetric[i] = GrDeviceGetModeMetric(nullptr, SAVED_MODES[i], METRIC_SWAP);
        GrDeviceSetModeMetric(nullptr, SAVED_MODES[i], METRIC_SWAP, LOADING_METRIC_VALUE);
    }

    // Created hidden on purpose: OnTick takes the hidden state to mean that the address is still
    // to be found.
    MakeText(FRAME_STYLE_HIDDEN, CHILD_SERVER, L"ServerIp", 2);
    const uint32_t server = FrameGetChild(hdr->frameId, CHILD_SERVER);
    const GrColor grey = {0xff7f7f7fu};
    CtlTextSetColor(server, &grey);
    FrameSetTextStyle(server, 2);

    s.flags = FLAG_UP;
    s.mission = mission;
    // Clock and last text time both start at 0, so the first progress text waits until the ticks
    // add up to 100 ms.
    s.clockMs = 0;
    s.lastTextMs = 0;
    if (mission >= MISSIONS)
        LogMsgA(LOG_WARNING, "Loading screen: mission %u is not known; no name and the default artwork", mission);
    // Needs s.frame and s.mission, both set above.
    BuildBackground(snapshot != 0);
    FrameRegisterBroadcast(hdr->frameId, FRAME_MSG_TICK);

    // Old downloads are cancelled before the new manifests are requested; the other way round, the
    // cancel could take the new requests with it.
    DownloadCancelAll();
    DownloadRequestMapManifests();
    // A start value meant to differ from the first key, so that even key 0 counts as a change.
    s.lastChange = 0xffffffffu;
    DownloadTrackSetState(tracking != 0, true);

    CreateChildren();
}

// Undoes OnCreate: the saved metrics, the download tracking and the tick registration. Clearing
// the frame id makes ILoadingFrame return 0 again.
void OnDestroy(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(s.count && !--s.count, "!--count");
    for (unsigned i = 0; i < 2 && GrDeviceHasDefault(); ++i)
        GrDeviceSetModeMetric(nullptr, SAVED_MODES[i], METRIC_SWAP, s.savedMetric[i]);
    DownloadTrackEnd();
    FrameUnregisterBroadcast(hdr->frameId, FRAME_MSG_TICK);
    s.frame = 0;
    s.flags = 0;
}

// Centres the bar near the top, sets the status at its left end and the remaining count at its
// right end, 4 units below. For 1600 x 900 the bar is offered a width of 1280; if it takes that,
// it spans x 160 to 1440 at y 18.75.
void OnLayout(const FrameMsgHdr* hdr, const FrameMsgLayout* layout) {
    const float w = layout->clientWidth, h = layout->clientHeight;
    const uint32_t bar = FrameGetChild(hdr->frameId, CHILD_PROGRESS);
    const uint32_t status = FrameGetChild(hdr->frameId, CHILD_STATUS);
    const uint32_t remaining = FrameGetChild(hdr->frameId, CHILD_REMAINING);
    const uint32_t banner = FrameGetChild(hdr->frameId, CHILD_BANNER);
    // Until the four children exist nothing is placed.
    if (!bar || !status || !remaining || !banner)
        return;
    const FrameSize barSize = FrameMeasure(bar, FrameSize{0.8f * w, h});
    const FramePoint barPos = {(w - barSize.width) / 2.0f, h / 48.0f};
    FrameSetRect(bar, barPos, barSize);
    const float lineY = barPos.y + barSize.height + 4.0f;
    const FrameSize statusSize = FrameMeasure(status, FrameSize{w, h});
    FrameSetRect(status, FramePoint{barPos.x, lineY}, statusSize);
    const FrameSize remainingSize = FrameMeasure(remaining, FrameSize{w, h});
    const float barRight = barPos.x + barSize.width;
    FrameSetRect(remaining, FramePoint{barRight - remainingSize.width, lineY}, remainingSize);
    // The count is hidden when the status would run into it. With the bar from 160 to 1440, widths
    // of 800 and 500 give 960 > 940 and hide it; 700 and 300 give 860 against 1140 and show it.
    // Edges that just touch still show both.
    FrameShow(remaining, barPos.x + statusSize.width > barRight - remainingSize.width ? 0 : 1);
    // The factor is 100/768, so the banner is 100 units high on a frame 768 high and grows with
    // it.
    FrameSetRect(banner, FramePoint{0.0f, 0.0f}, FrameSize{w, 0.13020833f * h});
}

void OnTick(const FrameMsgHdr* hdr, const FrameMsgTick* tick) {
    // Seconds are rounded to the nearest millisecond, 0.0167 becoming 17. This runs before the
    // closing check, so the clock goes on during the fade.
    if (tick && tick->elapsed > 0.0f)
        s.clockMs += (uint32_t)(tick->elapsed * 1000.0f + 0.5f);
    if (s.flags & FLAG_CLOSING)
        return;
    const uint32_t server = FrameGetChild(hdr->frameId, CHILD_SERVER);
    // Asked again on each tick until an address comes; once the text is shown it is not looked up
    // or changed again.
    if (server && !FrameIsShown(server)) {
        ExeAddress address = {};
        if (GetServerAddress(&address)) {
            wchar_t text[32] = {};
            AddrToString(&address, text, 32, ADDR_FORMAT_ADDRESS);
            CtlTextSetCodedText(server, TextEncode(8, {{TEXT_PARAM_STR1, text}}));
            FrameShow(server, 1);
        }
    }
    LoadingProgress p = {};
    GetProgress(&p);
    // Both conditions must hold: 100 ms since the last text and a new key. A key that comes too
    // early is not stored in lastChange, so it is picked up by a later tick and not lost. The
    // unsigned difference stays right when the clock wraps.
    if (s.clockMs - s.lastTextMs < TEXT_UPDATE_MS || p.changeKey == s.lastChange)
        return;
    s.lastChange = p.changeKey;
    s.lastTextMs = s.clockMs;
    if (const uint32_t bar = FrameGetChild(hdr->frameId, CHILD_PROGRESS))
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_PERCENT, reinterpret_cast<void*>(uintptr_t{p.percent}), nullptr);
    if (const uint32_t status = FrameGetChild(hdr->frameId, CHILD_STATUS))
        CtlTextSetCodedText(status, ILoadingStatusText(p.status, p.bytes, p.bytesPerSecond));
    if (const uint32_t remaining = FrameGetChild(hdr->frameId, CHILD_REMAINING)) {
        // -1 has its own text; the cast below would turn it into 4294967295.
        if (p.remaining == -1)
            CtlTextSetCodedText(remaining, TextEncodeId(1));
        else
            CtlTextSetCodedText(remaining, TextEncode(686, {{TEXT_PARAM_NUM1, (uint32_t)p.remaining}}));
    }
}

}  // namespace

// Only the pointer is kept, so the table must outlive its use; null goes back to the real sources.
void ILoadingSetTestHooks(const LoadingTestHooks* hooks) {
    s_hooks = hooks;
}

uint32_t ILoadingRegionArtFile(uint32_t region) {
    return region < sizeof(REGION_ART) / sizeof(REGION_ART[0]) ? REGION_ART[region] : DEFAULT_ART_FILE;
}

// The smallest power of two not below the side, at most 1024: 300 gives 512, 513 gives 1024, 0 and
// 1 give 1. The limit also ends the loop for huge sides, where the shift would otherwise overflow
// to 0 and never reach them.
uint32_t ILoadingTextureSide(uint32_t side) {
    uint32_t p = 1;
    while (p < side && p < SNAPSHOT_MAX_SIDE)
        p <<= 1;
    return p;
}

const LoadingBackground& ILoadingLastBackground() {
    return s_lastBackground;
}

const wchar_t* ILoadingStatusText(uint32_t status, uint32_t bytes, uint32_t bytesPerSecond) {
    switch (status) {
    case 2: {
        // Cut, not rounded: 1023999 bytes are 999 KB and still use the kilobyte text.
        const uint32_t kb = bytes / 1024;
        // Rounded to the nearest: 1535 gives 1 and 1536 gives 2. The sum is 64-bit because adding
        // 512 near the top of the range would wrap in 32 bits.
        const uint32_t rate = (uint32_t)(((uint64_t)bytesPerSecond + 512) / 1024);
        if (kb < 1000)
            return TextEncode(681, {{TEXT_PARAM_NUM1, kb}, {2, rate}});
        // A megabyte counts as 1000 KB here, so the tenth is a plain decimal digit: 1126400 bytes
        // are 1100 KB, shown as 1 and 1.
        return TextEncode(682, {{TEXT_PARAM_NUM1, kb / 1000}, {2, (kb / 100) % 10}, {3, rate}});
    }
    case 3:
        return TextEncodeId(683);
    case 4:
        return TextEncodeId(684);
    case 5:
        return TextEncodeId(685);
    default:
        return TextEncodeId(680);
    }
}

HGrTexture ILoadingReadBack(uint32_t width, uint32_t height, uint32_t textureDims[2], std::vector<uint32_t>* pixels) {
    return ReadBackScaled(width, height, textureDims, pixels);
}

uint32_t ILoadingFrame() {
    return s.frame;
}

int LoadingScreenProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        OnCreate(hdr, param);
        break;
    case FRAME_MSG_DESTROY:
        OnDestroy(hdr);
        break;
    case FRAME_MSG_LAYOUT: {
        // The form's places first; the code's lines then go over them.
        const int result = FrameDefProc(hdr, param, out);
        OnLayout(hdr, static_cast<const FrameMsgLayout*>(param));
        return result;
    }
    // Handled completely here; ticks do not go on to the default procedure.
    case FRAME_MSG_TICK:
        OnTick(hdr, static_cast<const FrameMsgTick*>(param));
        return 0;
    case LOADING_MSG_DISMISS:
        // From here OnTick changes no text while the opacity runs from 1 to 0. The 1 returned
        // tells the sender that the message was handled.
        s.flags |= FLAG_CLOSING;
        FrameFadeOpacity(hdr->frameId, 1.0f, 0.0f, 1.5f, 1);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

bool ILoadingIsClosing() {
    return (s.flags & FLAG_CLOSING) != 0;
}
