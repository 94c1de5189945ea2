// The pre-game scene: a fixed set of models under their own lights, fog and
// post-processing, the account's characters standing at one spot, a smoothed
// camera orbiting that spot, and the three pre-game screens as children.
#include "game/ui/uipregame.h"
#include "game/ui/uipregame_int.h"

#include <cmath>
#include <cwchar>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/gr/gr.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grpostchain.h"
#include "engine/gr/grpostproc.h"
#include "engine/gr/grtrans.h"
#include "engine/gr/grview.h"
#include "engine/sound/snd.h"
#include "game/char/charcli.h"
#include "game/comm/comm.h"
#include "game/composite/composite.h"
#include "game/const/const.h"
#include "game/download/download.h"
#include "game/ui/game/gmhudstat.h"
#include "game/net/cli/gcapi.h"
#include "game/param/param.h"
#include "game/ui/account/actfrlogin.h"
#include "game/ui/uiapi.h"

namespace {

// The largest index value, so a plain "slot < Count()" test turns it away together with stale
// indices. Code that compares with ">" must test for it first.
constexpr uint32_t UI_PREGAME_NONE = (uint32_t)-1;
constexpr float UI_PREGAME_PI = 3.14159265358979f;
constexpr float FOV_WIDE = 1.3089970f;   // 75 degrees
constexpr float FOV_CLOSE = 0.8726647f;  // 50 degrees
constexpr float PITCH_SELECT = 0.0190058f;
constexpr float FAR_PLANE = 48000.0f;
constexpr float SMOOTH_TIME = 1.0f;
constexpr uint32_t CLEAR_COLOR = 0xFF111523;
constexpr uint32_t STYLES_SCREEN = FRAME_STYLE_FILL_PARENT;
// Broadcasts of the scene.
constexpr uint32_t UI_MSG_SELECTION_SHOWN = 0x10000142;
constexpr uint32_t UI_MSG_LOGIN_SHOWN = 0x10000143;
constexpr uint32_t UI_MSG_RETURN_TO_LOGIN = 0x10000171;
constexpr uint32_t UI_MSG_LEAVE_REQUEST = 0x1000009B;
// The arrow keys the selection steps with.
constexpr uint32_t KEY_FIRST_ARROW = 28;
constexpr uint32_t KEY_LAST_ARROW = 31;
constexpr uint32_t OUTFIT_DYE = 14;
constexpr uint32_t DOWNLOAD_ITEM_FLAGS = DOWNLOAD_FLAG_HIGH_PRIORITY;

struct SceneModel {
    uint32_t fileId;
    uint32_t flags;
};
// Indexed by UI_PREGAME_MODEL_*: SceneCreate stores the model of row i at models[i], so the rows
// must keep the order of those constants.
const SceneModel SCENE_MODELS[UI_PREGAME_MODELS] = {
    {UI_PREGAME_FILE_SCENE, MODEL_CREATE_DEFAULT},
    {UI_PREGAME_FILE_MARKER, MODEL_CREATE_DEFAULT},
    {UI_PREGAME_FILE_ENV_BASIC, MODEL_CREATE_DEFAULT},
    {UI_PREGAME_FILE_ENV_DETAILED, MODEL_CREATE_DEFAULT},
    {UI_PREGAME_FILE_REFLECT, MODEL_CREATE_DEFAULT},
    {UI_PREGAME_FILE_STAND, MODEL_CREATE_DEFAULT},
    {UI_PREGAME_FILE_BACKDROP, MODEL_CREATE_BACKDROP},
    {UI_PREGAME_FILE_PART_A, MODEL_CREATE_DEFAULT},
    {UI_PREGAME_FILE_PART_B, MODEL_CREATE_DEFAULT},
};

// A camera mode: its targets and what the player may do.
struct CameraMode {
    float pitch, distance, fov, blend;
    uint32_t allows;
};
// Indexed by UI_PREGAME_CAMERA_*, with pitch, distance, field of view, blend and the allowed input
// in each row. SetCameraMode turns the numbers into smoothing targets; the last column is asked on
// each mouse message.
const CameraMode CAMERA_MODES[UI_PREGAME_CAMERA_MODES] = {
    {0, 100, FOV_WIDE, 1, 0},
    {PITCH_SELECT, 120.00001f, FOV_WIDE, 0, UI_PREGAME_ALLOW_YAW},
    {PITCH_SELECT, 85, FOV_CLOSE, 0, UI_PREGAME_ALLOW_PITCH | UI_PREGAME_ALLOW_YAW | UI_PREGAME_ALLOW_ZOOM},
    {PITCH_SELECT, 100, FOV_WIDE, 0, UI_PREGAME_ALLOW_PITCH | UI_PREGAME_ALLOW_YAW | UI_PREGAME_ALLOW_ZOOM},
};

// Scene light and light zone.
const uint8_t SCENE_DIFFUSE[3] = {70, 73, 80};
constexpr float SCENE_DIFFUSE_INTENSITY = 0.8f;
const uint8_t SCENE_AMBIENT[3] = {99, 77, 52};
constexpr float SCENE_AMBIENT_INTENSITY = 0.35f;
constexpr float SCENE_ELEVATION = 0.2783089876f;
const uint8_t ZONE_A_DIFFUSE[3] = {87, 146, 183};
constexpr float ZONE_A_DIFFUSE_INTENSITY = 0.5535540f;
const uint8_t ZONE_A_AMBIENT[3] = {139, 85, 43};
constexpr float ZONE_A_AMBIENT_INTENSITY = 0.5035040f;
const MathVec3 ZONE_A_DIRECTION = {-0.2632630f, -0.8018020f, -0.1771770f};
constexpr float ZONE_B_DIFFUSE_INTENSITY = 0.6182184f;

// The one live scene, set by SceneCreate and cleared by SceneDestroy. The helpers below use it
// unchecked; UiPregameProc makes sure that it exists and belongs to the frame before it calls
// them.
UiPregameScene* s_scene;

// A unit vector from one radian of azimuth and the elevation above: about (0.52, 0.81, 0.27).
// Positive z points down in this world, see SetupCamera.
MathVec3 SceneLightDirection() {
    const float c = cosf(SCENE_ELEVATION);
    return {c * cosf(1.0f), c * sinf(1.0f), sinf(SCENE_ELEVATION)};
}

// Gives back the references a render list holds and empties it.
void CloseList(TArray<HGrModel>* list) {
    for (unsigned i = 0; i < list->Count(); ++i)
        HandleClose((*list)[i]);
    // Emptied right after closing, so that a later call cannot close the same handles again.
    list->Truncate(0);
}

// Draws a scene model into a render list that holds references: the
// model system lists its own handles, duplicated here.
void DrawModel(HModel model, float seconds, TArray<HGrModel>* list) {
    // Entries before this index already own their reference. Duplicating them once more would
    // leave references that CloseList never gives back.
    const unsigned first = list->Count();
    ModelDraw(model, seconds, list, 0);
    for (unsigned i = first; i < list->Count(); ++i)
        (*list)[i] = HandleDuplicate((*list)[i]);
}

// Moves value and target together and stops the motion, so the next damping step stays put. Player
// input uses this to act at once, while mode changes set only the target and glide.
void SetSmooth(MathSmoothDampValue* v, float value) {
    v->value = v->target = value;
    v->velocity = 0;
}

void InitSmooth(MathSmoothDampValue* v, float value) {
    v->smoothTime = SMOOTH_TIME;
    SetSmooth(v, value);
}

void FilePath(uint32_t fileId, wchar_t out[3]) {
    FileIdToPath(fileId, out);
}

// A child already being destroyed counts as absent, so a replacement can be created and
// PregameState does not report a dying screen. Returns 0 for none.
uint32_t UiPregameChild(uint32_t code) {
    uint32_t child = FrameGetChild(s_scene->frame, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

void UiPregameDestroyChild(uint32_t code) {
    if (uint32_t child = UiPregameChild(code))
        FrameDestroy(child);
}

void StartTimer(uint32_t code, float seconds) {
    // A running timer of the code would otherwise run beside the new one.
    FrameKillTimer(s_scene->frame, code);
    FrameSetTimer(s_scene->frame, code, seconds);
}

// A null or unknown name gives UI_PREGAME_NONE, which the callers pass on as "no slot". With equal
// names the lowest index wins.
uint32_t FindSlot(const wchar_t* name) {
    if (!name)
        return UI_PREGAME_NONE;
    for (uint32_t i = 0; i < s_scene->slots.Count(); ++i) {
        if (!StrCmp(s_scene->slots[i].name, name, UI_CHAR_NAME_CHARS))
            return i;
    }
    return UI_PREGAME_NONE;
}

// The slot the camera frames: the focused one, else the one being created.
uint32_t FramedSlot() {
    return s_scene->selected != UI_PREGAME_NONE ? s_scene->selected : s_scene->charCreation;
}

// Returns null for UI_PREGAME_NONE, for an index past the end and for a slot without a model, so
// callers need just one test. The slot keeps its reference; the result is borrowed.
Uichmodel* SlotModel(uint32_t slot) {
    return slot < s_scene->slots.Count() ? s_scene->slots[slot].model : nullptr;
}

Uichmodel* CreationModel() {
    return SlotModel(s_scene->charCreation);
}

// The current height a model stands for: its first height, or the default
// while it reports none.
float ModelCurrentHeight(Uichmodel* model) {
    // Both heights being 0 means that the model has reported none yet. UiPregameOnPreRender
    // compares this result with the height the camera was framed for.
    float h[2];
    UichmodelGetSizeRange(model, h, nullptr);
    return h[0] == 0 && h[1] == 0 ? UI_PREGAME_DEFAULT_HEIGHT : h[0];
}

// Drops the jobs of a slot (all of them, or the first only).
void DropJobs(uint32_t slot, bool firstOnly) {
    // erase returns the next job, so the iterator moves on only when nothing was removed.
    for (auto it = s_scene->jobs.begin(); it != s_scene->jobs.end();) {
        if (it->slot != slot) {
            ++it;
            continue;
        }
        it = s_scene->jobs.erase(it);
        if (firstOnly)
            break;
    }
    // The timer serves the jobs of all slots together and stops when the last one goes.
    if (s_scene->jobs.empty())
        FrameKillTimer(s_scene->frame, UI_PREGAME_TIMER_EQUIP);
}

void DropAllJobs() {
    s_scene->jobs.clear();
    FrameKillTimer(s_scene->frame, UI_PREGAME_TIMER_EQUIP);
}

// Empties the slot but keeps it in the array, so the other indices hold. The waiting job goes as
// well, or its items would later be put on whatever model takes this slot next.
void ReleaseSlotModel(uint32_t slot) {
    UiPregameSlot& s = s_scene->slots[slot];
    if (!s.model)
        return;
    DropJobs(slot, true);
    UichmodelDestroy(s.model);
    s.model = nullptr;
}

// Resets the three indices into the array but not createSlot; callers that go on using the scene
// clear that one themselves.
void ReleaseAllSlots() {
    DropAllJobs();
    for (uint32_t i = 0; i < s_scene->slots.Count(); ++i) {
        if (s_scene->slots[i].model)
            UichmodelDestroy(s_scene->slots[i].model);
    }
    s_scene->slots.Truncate(0);
    s_scene->selected = s_scene->savedSelection = UI_PREGAME_NONE;
    s_scene->charCreation = UI_PREGAME_NONE;
}

// With the old field of view flag the same angle is measured along the screen's diagonal instead
// of its height. FrameCamera and CreationExtent share this setup, so their measurements agree with
// the picture.
void SetupProjection(float fov) {
    const EGrPerspectiveType type =
        ParamGetFlag(PARAM_FLAG_OLDFOV) ? GR_PERSPECTIVE_DIAGONAL : GR_PERSPECTIVE_VERTICAL;
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetPerspectiveForDevice(GR_TRANSFORM_PROJECTION, fov, FAR_PLANE, type);
}

void SetupCamera(const MathVec3& eye, const MathVec3& target) {
    // Up is negative z. Heights are therefore subtracted from the spot's z throughout: a head 80
    // units above the ground stands at z - 80.
    const MathVec3 up = {0, 0, -1};
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
}

// Re-frames the camera on the framed character (see IUiPregameLookOffset).
void FrameCamera(bool recompose) {
    UiPregameScene& s = *s_scene;
    // The login view frames no character, so its look offset is fixed and neither the span nor the
    // heights are measured.
    if (s.cameraMode == UI_PREGAME_CAMERA_LOGIN) {
        s.look.target = {-50, 75};
        return;
    }
    // A fixed offset for the measurement below. Without it the result would depend on the previous
    // framing, and repeated calls could drift. The last line replaces it.
    s.look.target = {0, 35};
    MathVec3 eye, target;
    // Works from the targets, not the current values: the framing is computed for where the camera
    // comes to rest and does not shift while it is still gliding there.
    IUiPregameCameraPoints(s.spotPosition, s.yaw.target, s.pitch.target, s.distance.target, s.look.target,
                           &eye, &target);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetupProjection(s.fov.target);
    SetupCamera(eye, {s.spotPosition.x, s.spotPosition.y, target.z});
    MathVec3 bottom, top;
    // The middle of the view's bottom and top edges in world space. Both must be read while the
    // two pushed transforms are in place; the pops then bring back what the caller had.
    GrTransformUnprojectPoint(&bottom, 0, -1, false);
    GrTransformUnprojectPoint(&top, 0, 1, false);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    s.visibleSpan = IUiPregameVisibleSpan(eye, bottom, top, s.spotPosition);

    if (Uichmodel* model = SlotModel(FramedSlot())) {
        // Pending composition is finished before the heights are read, so that a figure whose size
        // has just changed is measured in its new form.
        if (recompose)
            CompositeFlushCache();
        float h[2];
        UichmodelGetSizeRange(model, h, nullptr);
        // The first height fills two entries and the second the last one; IUiPregameLookOffset
        // reads the first entry, or the last for the body view.
        s.heights[0] = h[0];
        s.heights[1] = h[0];
        s.heights[2] = h[1];
        if (h[0] == 0 && h[1] == 0)
            s.heights[0] = s.heights[1] = s.heights[2] = UI_PREGAME_DEFAULT_HEIGHT;
    } else {
        s.heights[0] = s.heights[1] = s.heights[2] = UI_PREGAME_DEFAULT_HEIGHT;
    }
    s.look.target = IUiPregameLookOffset(s.cameraMode, s.heights, s.visibleSpan);
}

void SetCameraMode(uint32_t mode) {
    UiPregameScene& s = *s_scene;
    // The mode can come straight from a message and indexes the table, so an unknown one is logged
    // and the current mode stays.
    if (mode >= UI_PREGAME_CAMERA_MODES) {
        LogMsgA(LOG_WARNING, "Pre-game camera mode %u is not known", mode);
        return;
    }
    const CameraMode& m = CAMERA_MODES[mode];
    // The selection view keeps the pitch and distance the player had, except when it follows the
    // login view. From there it glides to its own row: pitch 0.019, distance 120.
    if (mode != UI_PREGAME_CAMERA_SELECT || s.cameraMode == UI_PREGAME_CAMERA_LOGIN) {
        s.pitch.target = m.pitch;
        s.distance.target = m.distance;
    }
    // The login view keeps turning, so the selection view brings the yaw back to 0 after it, as
    // the close view does from anywhere. The yaw is kept within half a turn either way, so the way
    // back is the short one.
    if (mode == UI_PREGAME_CAMERA_CLOSE ||
        (mode == UI_PREGAME_CAMERA_SELECT && s.cameraMode == UI_PREGAME_CAMERA_LOGIN))
        s.yaw.target = 0;
    s.fov.target = m.fov;
    s.blend.target = m.blend;
    // Stored after the tests above, which need the old mode, and before FrameCamera, which reads
    // the new one.
    s.cameraMode = mode;
    FrameCamera(false);
}

// Places the focus marker at the character's marker link point.
void PlaceMarker(Uichmodel* model) {
    TArray<MathVec3> positions, directions;
    UichmodelQueryModel(model, UI_PREGAME_LINK_MARKER, &positions, &directions);
    // Used when the model has no marker point: 60 units above the spot, facing along y. The offset
    // is relative to the spot, where every figure stands.
    MathVec3 offset = {0, 0, -60}, facing = {0, 1, 0};
    if (positions.Count()) {
        offset = positions[0];
        facing = directions[0];
    }
    ModelSetPositionDir(s_scene->models[UI_PREGAME_MODEL_MARKER], Vec3Add(s_scene->spotPosition, offset),
                        facing);
    // The stand grows and shrinks with the figure on it.
    ModelSetScale(s_scene->models[UI_PREGAME_MODEL_STAND], UichmodelGetAnimScale(model));
}

// Moves the focus to a slot, or to none, and re-frames the camera. Handlers that act on a
// notification from the selection screen pass notify as false, so the screen does not get its own
// choice back.
void FocusSlot(uint32_t slot, bool notify) {
    UiPregameScene& s = *s_scene;
    ASSERT_TEXT(slot == UI_PREGAME_NONE || slot < s.slots.Count(), "index == (unsigned)-1 || index < m_charSlots.Count()");
    // Setting the same slot again changes nothing, and neither the marker nor the camera is
    // touched.
    if (slot == s.selected)
        return;
    // Set before FrameCamera, which finds the character to frame through this index.
    s.selected = slot;
    if (Uichmodel* model = SlotModel(slot))
        PlaceMarker(model);
    FrameCamera(false);
    if (notify && slot != UI_PREGAME_NONE) {
        if (uint32_t select = UiPregameChild(UI_PREGAME_CHILD_SELECT))
            FrameSendMessage(select, UI_CHARSELECT_MSG_FOCUS_NAME, s.slots[slot].name, nullptr);
    }
}

// The archive files that the summary's items need, and whether all are there.
bool ItemFilesPresent(const UiCharSummary& summary, TArray<uint32_t>* missing) {
    uint32_t ids[UI_CHAR_SUMMARY_MAX_ITEMS];
    uint32_t count = 0;
    for (const UiCharSummaryItem& item : summary.items) {
        if (count < UI_CHAR_SUMMARY_MAX_ITEMS)
            ids[count++] = item.compositeId;
    }
    uint32_t files[64];
    // The returned count may be larger than the buffer, in which case only the first 64 ids can be
    // read; the excess is logged and cut off.
    uint32_t fileCount = CompositeGetManifestFiles(count, ids, files, 64);
    if (fileCount > 64) {
        LogMsgA(LOG_WARNING, "Character items need %u files; the first 64 are checked", fileCount);
        fileCount = 64;
    }
    // The loop does not stop at the first absent file, so the caller's list is complete and one
    // request can cover it. A null list asks for the answer alone.
    bool present = true;
    for (uint32_t i = 0; i < fileCount; ++i) {
        if (!DownloadIsFilePresent(files[i])) {
            present = false;
            if (missing)
                missing->Add(files[i]);
        }
    }
    return present;
}

// Dresses the model in the summary's items and body parts.
void ApplySummary(Uichmodel* model, const UiCharSummary& summary) {
    // The appearance's entry 3 is the profession. It decides below which body parts the figure may
    // wear.
    const uint32_t profession = CharCliAppearanceGetSlot(3, summary.appearance);
    for (const UiCharSummaryItem& item : summary.items) {
        // Real items are equipped with their colour; whatever is not an item is treated as a body
        // part and must pass the two tests below.
        if (CompositeIsItem(item.compositeId)) {
            UichmodelEquipItem(model, item.compositeId, item.color, 0);
            continue;
        }
        const uint32_t kind = CompositeGetKind(item.compositeId);
        // Optional head and cape parts are left out unless the summary has statsVisible3 set.
        if ((kind == COMPOSITE_PART_KIND_HEAD_OPTIONAL || kind == COMPOSITE_PART_KIND_CAPE_OPTIONAL) &&
            !summary.statsVisible3)
            continue;
        if (CompositeIsKindForProfession(item.compositeId, profession, 17))
            UichmodelAddBodyPart(model, item.compositeId);
    }
}

void EquipSlot(uint32_t slot, const UiCharSummary& summary) {
    UiPregameScene& s = *s_scene;
    Uichmodel* model = SlotModel(slot);
    ASSERT_TEXT(model, "m_charSlots[slot].model");
    TArray<uint32_t> missing;
    // With every file at hand the figure is dressed at once and no job is needed. Otherwise the
    // files are requested, the summary waits as a job, and the figure wears a starter outfit until
    // OnEquipTimer finds the files.
    if (ItemFilesPresent(summary, &missing)) {
        ApplySummary(model, summary);
        return;
    }
    // At least one file is missing here, so taking the address of the first entry is valid.
    DownloadRequestFiles(missing.Count(), &missing[0], DOWNLOAD_ITEM_FLAGS);
    // Taken before the push: only the first job starts the timer. Restarting it for each further
    // character would push the shared check back every time.
    const bool wasEmpty = s.jobs.empty();
    s.jobs.push_back(UiPregameJob{slot, summary});
    if (wasEmpty)
        StartTimer(UI_PREGAME_TIMER_EQUIP, 1);
    uint32_t chapter = summary.chapter;
    // The summary comes from the server: a profession beyond the table has
    // no chapter.
    const uint32_t profession = CharCliAppearanceGetSlot(3, summary.appearance);
    if (!chapter && profession < CHAR_PROFESSIONS)
        chapter = ConstCharGetProfessionChapter(profession);
    // The last fallback. The order is the summary's own chapter, then the profession's, then 1, so
    // the call below never gets chapter 0.
    if (!chapter)
        chapter = 1;
    UichmodelEquipStarterItems(model, chapter, OUTFIT_DYE);
}

// Checks the waiting jobs and dresses the figures whose files have arrived. A job without a model
// is dropped, and one with files still missing stays for the next round.
void OnEquipTimer() {
    UiPregameScene& s = *s_scene;
    for (auto it = s.jobs.begin(); it != s.jobs.end();) {
        Uichmodel* model = SlotModel(it->slot);
        if (!model) {
            it = s.jobs.erase(it);
            continue;
        }
        if (!ItemFilesPresent(it->summary, nullptr)) {
            ++it;
            continue;
        }
        // Takes the starter outfit off first; otherwise its pieces could stay on where the summary
        // has no item.
        UichmodelClearItems(model);
        ApplySummary(model, it->summary);
        it = s.jobs.erase(it);
    }
    // Armed again only while jobs remain, so the check costs nothing once everyone is dressed.
    if (!s.jobs.empty())
        StartTimer(UI_PREGAME_TIMER_EQUIP, 1);
}

void RegisterArrowKeys() {
    for (uint32_t key = KEY_FIRST_ARROW; key <= KEY_LAST_ARROW; ++key)
        FrameRegisterKey(s_scene->frame, key, FRAME_KEY_ANY_MODS);
}

void ShowSelection() {
    FrameBroadcastMessage(UI_MSG_SELECTION_SHOWN, nullptr, nullptr);
    RegisterArrowKeys();
    // A live selection screen is kept and only the camera changes. The login result handler
    // destroys the old one first when it wants a fresh screen.
    if (!UiPregameChild(UI_PREGAME_CHILD_SELECT))
        FrameCreate(s_scene->frame, STYLES_SCREEN, UI_PREGAME_CHILD_SELECT, UiCharSelectProc, nullptr,
                    L"UiCharSelect");
    SetCameraMode(UI_PREGAME_CAMERA_SELECT);
}

void ReturnToSelection() {
    UiPregameDestroyChild(UI_PREGAME_CHILD_PVPPVM);
    RegisterArrowKeys();
    uint32_t select = UiPregameChild(UI_PREGAME_CHILD_SELECT);
    // The selection screen was disabled and hidden when creation began, not destroyed, so it still
    // knows its choice. It is asked for it, then shown and enabled. If it is gone, a new one is
    // made.
    if (select) {
        // Starts as none, so a screen that does not answer leads to no focus rather than to slot
        // 0.
        uint32_t slot = UI_PREGAME_NONE;
        FrameSendMessage(select, UI_CHARSELECT_MSG_GET_SELECTED, nullptr, &slot);
        if (slot != UI_PREGAME_NONE && slot >= s_scene->slots.Count()) {
            LogMsgA(LOG_WARNING, "Character selection reports slot %u of %u", slot, s_scene->slots.Count());
            slot = UI_PREGAME_NONE;
        }
        FocusSlot(slot, false);
        FrameShow(select, 1);
        FrameEnable(select, 1);
    } else {
        FrameCreate(s_scene->frame, STYLES_SCREEN, UI_PREGAME_CHILD_SELECT, UiCharSelectProc, nullptr,
                    L"UiCharSelect");
    }
    SetCameraMode(UI_PREGAME_CAMERA_SELECT);
}

// Leaves whatever screen is up and returns to a logged-out login. The jobs, keys, screens and
// slots of the old account go first, then the chat and the connection, and only then is the new
// login screen made. The flag is added to the screen's styles.
void ShowLogin(uint32_t flag) {
    UiPregameScene& s = *s_scene;
    FrameKillTimer(s.frame, UI_PREGAME_TIMER_EQUIP);
    DropAllJobs();
    FrameUnregisterAllKeys(s.frame);
    UiPregameDestroyChild(UI_PREGAME_CHILD_SELECT);
    UiPregameDestroyChild(UI_PREGAME_CHILD_PVPPVM);
    ReleaseAllSlots();
    // ReleaseAllSlots leaves this index alone, and the slot it names no longer exists.
    s.createSlot = UI_PREGAME_NONE;
    ChatShutdown();
    GcApiLogout();
    // A login screen still fading out gives way to the new one.
    if (uint32_t old = FrameGetChild(s.frame, UI_PREGAME_CHILD_LOGIN))
        FrameDestroy(old);
    FrameCreate(s.frame, STYLES_SCREEN + flag, UI_PREGAME_CHILD_LOGIN, ActFrLoginProc, nullptr, L"ActFrLogin");
    SetCameraMode(UI_PREGAME_CAMERA_LOGIN);
    FrameBroadcastMessage(UI_MSG_LOGIN_SHOWN, nullptr, nullptr);
}

// The order of the tests matters: the selection screen lives on, hidden, under the creation page,
// so the page must be asked for first or the state would read as selection.
uint32_t PregameState() {
    if (UiPregameChild(UI_PREGAME_CHILD_PVPPVM))
        return UI_PREGAME_STATE_CREATE_PREPARE;
    if (UiPregameChild(UI_PREGAME_CHILD_SELECT))
        return UI_PREGAME_STATE_SELECTION;
    if (UiPregameChild(UI_PREGAME_CHILD_LOGIN))
        return UI_PREGAME_STATE_LOGIN;
    return UI_PREGAME_STATE_NONE;
}

void NotifyGame(uint32_t notifyId, void* param) {
    FrameNotifyParent(s_scene->frame, notifyId, param, nullptr);
}

void AddSlot(const UiCharSelectAddSlot* add) {
    UiPregameScene& s = *s_scene;
    UiPregameSlot slot = {};
    // An incomplete record still adds an empty slot. The selection screen names slots by index,
    // and skipping one would move the later characters out of step with it.
    if (!add || !add->model || !add->entry) {
        s.slots.Add(slot);
        return;
    }
    // The slot takes its own reference, which the release paths give back with UichmodelDestroy,
    // just as they do for a model made by CreationStarts.
    UichmodelAddRef(add->model);
    slot.model = add->model;
    StrCopy(slot.name, add->entry->name, UI_CHAR_NAME_CHARS);
    const uint32_t index = s.slots.Add(slot);
    UichmodelSetPlacement(add->model, s.spotPosition, s.spotFacing);
    UiCharSummary summary;
    UiCharSummaryInit(&summary);
    // A length larger than the record's buffer is taken as 0 bytes, so the decoder is never told
    // to read past the buffer's end.
    const uint32_t bytes = add->entry->summaryBytes <= sizeof add->entry->summary ? add->entry->summaryBytes : 0;
    // A summary that does not decode is only logged; the slot, its name and its model stay, and
    // the race test below decides whether the figure gets a look.
    if (!UiCharSummaryDecode(&summary, bytes, add->entry->summary, nullptr)) {
        char name[64];
        StrToUtf8(name, slot.name, sizeof name);
        LogMsgA(LOG_DIAGNOSTIC,
                "Character summary invalid for '%s'.  Please log in with this character to correct the problem.",
                name);
    }
    // A race beyond the table has no look: the figure stays empty.
    if (CharCliAppearanceGetSlot(4, summary.appearance) >= 3) {
        LogMsgA(LOG_DIAGNOSTIC, "Character summary has no known race; the character is not shown");
        return;
    }
    // The look comes before the equipment, which EquipSlot picks by the same appearance.
    UichmodelSetAppearance(add->model, summary.appearance);
    EquipSlot(index, summary);
}

// Removes a slot; the indices after it move down by one.
void RemoveSlot(uint32_t slot) {
    UiPregameScene& s = *s_scene;
    // Also catches UI_PREGAME_NONE, which FindSlot returns for an unknown name.
    if (slot >= s.slots.Count())
        return;
    // Unfocused while the index is still valid; this also re-frames the camera without the
    // character.
    if (s.selected == slot)
        FocusSlot(UI_PREGAME_NONE, false);
    if (s.slots[slot].model)
        UichmodelDestroy(s.slots[slot].model);
    // The slot's own jobs must go before the renumbering, or they would end up on the neighbour
    // that moves into its place.
    DropJobs(slot, false);
    s.slots.DeleteOrdered(slot);
    // With slot 2 removed, a job for slot 3 now belongs to slot 2, while one for slot 1 stays as
    // it is.
    for (UiPregameJob& job : s.jobs) {
        if (job.slot > slot)
            --job.slot;
    }
    // Applies the same move to a kept index: above the slot it goes down by one, on the slot it
    // becomes none. UI_PREGAME_NONE is larger than any slot, so it is tested for first and stays
    // as it is.
    auto shift = [slot](uint32_t* index) {
        if (*index != UI_PREGAME_NONE && *index > slot)
            --*index;
        else if (*index == slot)
            *index = UI_PREGAME_NONE;
    };
    shift(&s.selected);
    shift(&s.savedSelection);
    shift(&s.charCreation);
    shift(&s.createSlot);
}

void OnSelectNotify(const FrameMsgNotify& n) {
    UiPregameScene& s = *s_scene;
    switch (n.notifyId) {
    case UI_CHARSELECT_NOTIFY_ACCOUNT_DIALOG:
        NotifyGame(UI_PREGAME_NOTIFY_ACCOUNT_DIALOG, n.param);
        break;
    case UI_CHARSELECT_NOTIFY_ADD_SLOT:
        AddSlot(static_cast<const UiCharSelectAddSlot*>(n.param));
        break;
    case UI_CHARSELECT_NOTIFY_CREATE: {
        const uint32_t slot = *static_cast<const uint32_t*>(n.param);
        ASSERT_TEXT(slot < s.slots.Count(), "slot < m_charSlots.Count()");
        const uint32_t select = n.frameId;
        // Disabled and hidden but kept, so that ReturnToSelection can bring it back with its
        // state.
        FrameEnable(select, 0);
        FrameShow(select, 0);
        // Remembered for CreationStarts, which runs later, on a message, once the player has gone
        // past the page made here.
        s.createSlot = slot;
        if (!UiPregameChild(UI_PREGAME_CHILD_PVPPVM))
            FrameCreate(s.frame, STYLES_SCREEN, UI_PREGAME_CHILD_PVPPVM, UiPregamePvpPvmProc, nullptr,
                        L"CharCreate-PvpPvm");
        SetCameraMode(UI_PREGAME_CAMERA_LOGIN);
        FocusSlot(UI_PREGAME_NONE, false);
        break;
    }
    case UI_CHARSELECT_NOTIFY_CLEAR_SLOTS:
        ReleaseAllSlots();
        s.createSlot = UI_PREGAME_NONE;
        // With no slot left the camera falls back to the default height.
        FrameCamera(false);
        break;
    case UI_CHARSELECT_NOTIFY_REMOVE_SLOT:
        RemoveSlot(FindSlot(static_cast<const wchar_t*>(n.param)));
        break;
    case UI_CHARSELECT_NOTIFY_LOGOUT:
        ShowLogin(0);
        break;
    case UI_CHARSELECT_NOTIFY_OPEN_STORE:
        NotifyGame(UI_PREGAME_NOTIFY_OPEN_STORE, n.param);
        break;
    case UI_CHARSELECT_NOTIFY_RENAME: {
        const auto* rename = static_cast<const UiCharSelectRename*>(n.param);
        const uint32_t slot = FindSlot(rename ? rename->oldName : nullptr);
        // A null record gives a null name and so no slot, and the first test then keeps the second
        // from reading through it.
        if (slot != UI_PREGAME_NONE && rename->newName)
            StrCopy(s.slots[slot].name, rename->newName, UI_CHAR_NAME_CHARS);
        break;
    }
    case UI_CHARSELECT_NOTIFY_PLAY:
        NotifyGame(UI_PREGAME_NOTIFY_PLAY, n.param);
        break;
    case UI_CHARSELECT_NOTIFY_FOCUS:
        // A null or unknown name removes the focus.
        FocusSlot(FindSlot(static_cast<const wchar_t*>(n.param)), false);
        break;
    case UI_CHARSELECT_NOTIFY_ACCOUNT_NAME:
        NotifyGame(UI_PREGAME_NOTIFY_ACCOUNT_NAME, n.param);
        break;
    default:
        break;
    }
}

void OnNotify(const FrameMsgNotify& n) {
    switch (n.childCode) {
    case UI_PREGAME_CHILD_LOGIN:
        if (n.notifyId == ACT_FR_LOGIN_NOTIFY_COMPLETE)
            NotifyGame(UI_PREGAME_NOTIFY_LOGIN_COMPLETE, n.param);
        else if (n.notifyId == ACT_FR_LOGIN_NOTIFY_CREATE_ACCOUNT)
            NotifyGame(UI_PREGAME_NOTIFY_ACCOUNT_CREATE, n.param);
        else if (n.notifyId == ACT_FR_LOGIN_NOTIFY_ACCOUNT_DIALOG)
            NotifyGame(UI_PREGAME_NOTIFY_ACCOUNT_DIALOG_2, nullptr);
        break;
    case UI_PREGAME_CHILD_SELECT:
        OnSelectNotify(n);
        break;
    case UI_PREGAME_CHILD_PVPPVM:
        if (n.notifyId == UI_PREGAME_PVP_NOTIFY_BACK)
            ReturnToSelection();
        else if (n.notifyId == UI_PREGAME_PVP_NOTIFY_NEXT)
            NotifyGame(UI_PREGAME_NOTIFY_PREPARE_CREATION, n.param);
        break;
    default:
        break;
    }
}

// Zooms by amount when the mode allows it.
void Zoom(float amount) {
    UiPregameScene& s = *s_scene;
    if (!(IUiPregameModeAllows(s.cameraMode) & UI_PREGAME_ALLOW_ZOOM))
        return;
    // Starts from the current distance, not the target, so zooming during a glide continues from
    // what is on screen and ends the glide.
    float d = s.distance.value + amount;
    d = d < UI_PREGAME_DISTANCE_MIN ? UI_PREGAME_DISTANCE_MIN : d > UI_PREGAME_DISTANCE_MAX ? UI_PREGAME_DISTANCE_MAX : d;
    SetSmooth(&s.distance, d);
}

void OnMouseMotion(const FrameMsgMouse& m) {
    UiPregameScene& s = *s_scene;
    const uint32_t allows = IUiPregameModeAllows(s.cameraMode);
    // With both bits set the drag turns the camera and does not zoom.
    if (m.buttonState & 4) {
        // The yaw may go round without end and is wrapped; the pitch below is held between its two
        // limits, so the camera cannot tip over the figure.
        if (allows & UI_PREGAME_ALLOW_YAW)
            SetSmooth(&s.yaw, IUiPregameWrapAngle(s.yaw.value + m.x * UI_PREGAME_DRAG_RADIANS));
        if (allows & UI_PREGAME_ALLOW_PITCH) {
            float p = s.pitch.value - m.y * UI_PREGAME_DRAG_RADIANS;
            p = p < UI_PREGAME_PITCH_MIN ? UI_PREGAME_PITCH_MIN : p > UI_PREGAME_PITCH_MAX ? UI_PREGAME_PITCH_MAX : p;
            SetSmooth(&s.pitch, p);
        }
    } else if (m.buttonState & 2) {
        Zoom(m.y * UI_PREGAME_DRAG_ZOOM);
    }
}

// Makes one light for the scene and a zone of two for the characters. UiPregameOnPreRender assigns
// the zone to the figures' models, so their lighting can be tuned without touching the scenery.
void CreateLights() {
    UiPregameScene& s = *s_scene;
    s.sceneLight = GrLightCreate(GR_LIGHT_DIRECTIONAL, SCENE_DIFFUSE, SCENE_DIFFUSE_INTENSITY);
    GrLightSetAmbient(s.sceneLight, SCENE_AMBIENT, SCENE_AMBIENT_INTENSITY);
    const MathVec3 direction = SceneLightDirection();
    GrLightSetDirection(s.sceneLight, &direction, false);
    s.zone = GrLightZoneCreate(1);
    s.zoneLights[0] = GrLightCreateInZone(s.zone, GR_LIGHT_DIRECTIONAL, ZONE_A_DIFFUSE, ZONE_A_DIFFUSE_INTENSITY);
    GrLightSetAmbient(s.zoneLights[0], ZONE_A_AMBIENT, ZONE_A_AMBIENT_INTENSITY);
    GrLightSetDirection(s.zoneLights[0], &ZONE_A_DIRECTION, false);
    // The second zone light shares the scene light's colour and direction but has its own
    // intensity, so figures and scenery appear lit from the same side.
    s.zoneLights[1] = GrLightCreateInZone(s.zone, GR_LIGHT_DIRECTIONAL, SCENE_DIFFUSE, ZONE_B_DIFFUSE_INTENSITY);
    GrLightSetDirection(s.zoneLights[1], &direction, false);
}

// Puts the scene light back to its constants. It runs on every pre-render, so a change made to the
// light elsewhere does not outlast the frame.
void ResetSceneLight() {
    UiPregameScene& s = *s_scene;
    GrLightSetDiffuse(s.sceneLight, SCENE_DIFFUSE, SCENE_DIFFUSE_INTENSITY);
    GrLightSetAmbient(s.sceneLight, SCENE_AMBIENT, SCENE_AMBIENT_INTENSITY);
    const MathVec3 direction = SceneLightDirection();
    GrLightSetDirection(s.sceneLight, &direction, false);
}

// Reads the character spot from the scene model's link point.
void FindSpot() {
    UiPregameScene& s = *s_scene;
    // The drawn list is thrown away at once. The draw is there for the model itself, whose link
    // points are read just after.
    DrawModel(s.models[UI_PREGAME_MODEL_SCENE], 0, &s.lists[0]);
    CloseList(&s.lists[0]);
    TArray<MathVec3> positions, directions;
    ModelGetActionPointPositions(s.models[UI_PREGAME_MODEL_SCENE], UI_PREGAME_LINK_SPOT, &positions, &directions);
    s.spotPosition = {0, 0, 0};
    s.spotFacing = {0, 1, 0};
    if (!positions.Count()) {
        LogMsgA(LOG_WARNING, "Pre-game scene model %u has no link point %u", UI_PREGAME_FILE_SCENE,
                UI_PREGAME_LINK_SPOT);
    } else {
        s.spotPosition = positions[0];
        // The vertical part is dropped so that figures stand upright. A link that points straight
        // up or down leaves a zero vector, which has no direction, and the default facing along y
        // stays.
        const MathVec3 flat = {directions[0].x, directions[0].y, 0};
        if (flat.x != 0 || flat.y != 0)
            Vec3Normalized(&s.spotFacing, flat);
    }
    ModelSetPositionDir(s.models[UI_PREGAME_MODEL_STAND], s.spotPosition, s.spotFacing);
}

bool UseDetailedEnvironment() {
    return (GrDeviceGetMetric(nullptr, 19) & 0x10000) && GrDeviceGetMetric(nullptr, 9) > 1;
}

void SceneCreate(uint32_t frame, const wchar_t* account) {
    // The helpers share one static scene, so a second pre-game frame must not be created while the
    // first lives.
    ASSERT_TEXT(!s_scene, "!s_scene");
    s_scene = new UiPregameScene{};
    UiPregameScene& s = *s_scene;
    s.frame = frame;
    // The start values equal the first camera row: pitch 0, distance 100, the wide view, blend 1.
    // The login view therefore opens at rest instead of gliding in.
    InitSmooth(&s.pitch, 0);
    s.look.smoothTime = SMOOTH_TIME;
    s.look.value = s.look.target = {-50, 75};
    s.look.velocity = {0, 0};
    InitSmooth(&s.distance, 100);
    InitSmooth(&s.fov, FOV_WIDE);
    s.heights[0] = s.heights[1] = s.heights[2] = UI_PREGAME_DEFAULT_HEIGHT;
    InitSmooth(&s.yaw, 0);
    InitSmooth(&s.blend, 1);
    // Must be set explicitly: the zeros from the allocation would name slot 0.
    s.charCreation = s.selected = s.savedSelection = s.createSlot = UI_PREGAME_NONE;
    s.slots.SetChunkSize(5);
    s.lists[0].SetChunkSize(64);
    s.lists[1].SetChunkSize(64);
    s.charModels.SetChunkSize(64);

    SndStopAll(500);
    FrameSetHideWithUi(frame, 0);
    FrameRegisterBroadcast(frame, FRAME_MSG_PRE_RENDER);
    FrameSetMouseFlags(frame, FRAME_MOUSE_MIDDLE | FRAME_MOUSE_RIGHT | FRAME_MOUSE_WHEEL, 0);

    ModelSetView(0, 0, 0, 0, 1, 0);
    const float origin[3] = {0, 0, 0};
    for (uint32_t i = 0; i < UI_PREGAME_MODELS; ++i) {
        wchar_t path[3];
        FilePath(SCENE_MODELS[i].fileId, path);
        s.models[i] = ModelCreate(path, origin, SCENE_MODELS[i].flags, nullptr);
    }
    CreateLights();
    PostProcReset();
    PostProcSetTintNow(0, 0xFFFFFFFF, 0.5f);
    ModelSetTextureDetail(1);
    // Needs the models created above, and must come before the screens below, because the figures
    // that a screen adds are placed at this spot.
    FindSpot();

    // A given account name, even an empty one, opens the login screen; a null one goes straight to
    // the character selection.
    if (account)
        FrameCreate(frame, STYLES_SCREEN, UI_PREGAME_CHILD_LOGIN, ActFrLoginProc, const_cast<wchar_t*>(account),
                    L"ActFrLogin");
    else
        ShowSelection();
    const uint32_t stat = FrameCreate(frame, 0, UI_PREGAME_CHILD_DNSTAT, DnStatProc, nullptr, L"DnStat");
    // One layer up, so that the status is not covered by the screens that fill the frame.
    FrameSetLayer(stat, 1);
    FrameApplyForm(frame, L"UiPregame");

    const uint32_t music = UI_PREGAME_FILE_MUSIC;
    // The music may still have to be downloaded. The timer started below with 0 seconds looks for
    // the file and tries again each second until it is there.
    DownloadRequestFiles(1, &music, DOWNLOAD_FLAG_CANCELABLE | DOWNLOAD_FLAG_HIGH_PRIORITY);
    wchar_t path[3];
    FilePath(UI_PREGAME_FILE_AMBIENCE, path);
    SndPlay(path, 0x41);
    StartTimer(UI_PREGAME_TIMER_MUSIC, 0);

    const GrColor fog = {CLEAR_COLOR};
    GrDeviceSetFog(nullptr, &fog, 1190, 13503);
    GrDeviceSetHaze(nullptr, 4999, 5000);
    FrameRegisterBroadcast(frame, UI_MSG_RETURN_TO_LOGIN);
    FrameRegisterBroadcast(frame, UI_MSG_LEAVE_REQUEST);
}

void SceneDestroy() {
    if (!s_scene)
        return;
    UiPregameScene& s = *s_scene;
    // Comes first, because it still uses the frame's timers and the scene's arrays.
    ReleaseAllSlots();
    // The two render lists need no such call, since whoever fills them closes them again before
    // returning.
    CloseList(&s.charModels);
    for (HModel& model : s.models) {
        HandleCloseSafe(model);
        model = nullptr;
    }
    // The lights made in the zone are released before the zone itself.
    HandleClose(s.zoneLights[0]);
    HandleClose(s.zoneLights[1]);
    HandleClose(s.zone);
    HandleClose(s.sceneLight);
    // Undoes the process-wide setting that SceneCreate made.
    ModelSetTextureDetail(0);
    delete s_scene;
    s_scene = nullptr;
}

void UiPregameOnPreRender(float dt) {
    UiPregameScene& s = *s_scene;
    if (Uichmodel* model = SlotModel(FramedSlot())) {
        // A figure's height can change after it was framed, for example when it first reports one
        // in place of the default. Differences of up to 1 unit are ignored, so small variations do
        // not re-frame the camera on every frame.
        if (fabsf(ModelCurrentHeight(model) - s.heights[0]) > 1) {
            PlaceMarker(model);
            FrameCamera(true);
        }
    }
    ResetSceneLight();
    if (s.cameraMode == UI_PREGAME_CAMERA_LOGIN) {
        // Turns 0.01 radians per second, a full circle in about ten and a half minutes. Value and
        // target are set together, so the damping below neither slows the turn nor pulls it back.
        const float yaw = IUiPregameWrapAngle(s.yaw.value + 0.01f * dt);
        s.yaw.value = s.yaw.target = yaw;
    }
    MathSmoothDamp(&s.pitch, dt);
    MathSmoothDamp2(&s.look, dt);
    MathSmoothDamp(&s.distance, dt);
    MathSmoothDamp(&s.fov, dt);
    MathSmoothDamp(&s.yaw, dt);
    MathSmoothDamp(&s.blend, dt);
    s.clock += dt;
    CompositeFlushCache();
    ModelUpdate(dt);
    PostProcSetTintNow(0, 0xFFFFFFFF, 0.5f);
    PostProcUpdate(dt);
    // Every character is animated; the focused one's models are kept for
    // the render, all of them lit by the characters' light zone.
    CloseList(&s.charModels);
    TArray<HGrModel> collected;
    for (uint32_t i = 0; i < s.slots.Count(); ++i) {
        Uichmodel* model = s.slots[i].model;
        if (!model)
            continue;
        // The figure keeps its frame's models; the scene takes its own
        // references.
        TArray<HGrModel> frame;
        // A null-free list is borrowed here: the handles in it still belong to the figure, so they
        // are duplicated before being kept.
        UichmodelUpdate(model, dt, &frame);
        for (unsigned k = 0; k < frame.Count(); ++k)
            collected.Add(HandleDuplicate(frame[k]));
        if (collected.Count())
            GrModelsSetLightZone(collected.Count(), &collected[0], s.zone);
        // The focused figure's references move to charModels, and the list is then emptied without
        // closing them; closing here would release handles that the render still needs. The other
        // figures' references are given back at once.
        if (i == s.selected) {
            for (unsigned k = 0; k < collected.Count(); ++k)
                s.charModels.Add(collected[k]);
            collected.Truncate(0);
        } else {
            CloseList(&collected);
        }
    }
}

void UiPregameOnRender(float seconds) {
    UiPregameScene& s = *s_scene;
    s.lightClock = seconds;
    const float t = s.lightClock;
    MathVec3 light;
    // Two sine waves of unrelated speed make the direction wander without a visible repeat.
    // Normalizing keeps the wind's strength at 5.6 whatever the waves give.
    Vec3Normalized(&light, {sinf(2.223f * t), sinf(3.223f * t + 0.1243123f), 0});
    ModelSetWind(Vec3Scale(light, 5.6f));

    // Uses the smoothed values, where FrameCamera uses the targets. The eye and target are kept in
    // the scene because CreationExtent projects with them between renders.
    IUiPregameCameraPoints(s.spotPosition, s.yaw.value, s.pitch.value, s.distance.value, s.look.value, &s.eye,
                           &s.target);
    MathVec3 facing;
    Vec3Normalized(&facing, Vec3Sub(s.target, s.eye));
    SndSetListener(&s.eye.x, &facing.x);
    GrDeviceEndSubFrame(nullptr);

    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    SetupProjection(s.fov.value);
    HGrTexture target = PostProcGetRenderTarget(3);
    // The override is set again only when the texture has changed, for instance after the targets
    // were rebuilt. Without a target the reflecting model is not drawn at all.
    if (target != s.reflectTarget) {
        s.reflectTarget = target;
        if (target)
            ModelSetTextureOverride(s.models[UI_PREGAME_MODEL_REFLECT], 5, target);
    }
    SetupCamera(s.eye, s.target);
    // The centre of the view and its direction are handed to the model system before the draws
    // below. Both are read from the current transforms, so this must follow SetupCamera.
    MathVec3 nearPoint, direction;
    GrTransformUnprojectPoint(&nearPoint, 0, 0, false);
    GrTransformGetPickDirection(&direction, 0, 0);
    ModelSetView(nearPoint.x, nearPoint.y, nearPoint.z, direction.x, direction.y, direction.z);

    const float time = (float)s.clock;
    DrawModel(s.models[UI_PREGAME_MODEL_SCENE], time, &s.lists[0]);
    DrawModel(s.models[UseDetailedEnvironment() ? UI_PREGAME_MODEL_ENV_DETAILED : UI_PREGAME_MODEL_ENV_BASIC],
              time, &s.lists[0]);
    DrawModel(s.models[UI_PREGAME_MODEL_PART_A], time, &s.lists[0]);
    DrawModel(s.models[UI_PREGAME_MODEL_PART_B], time, &s.lists[0]);
    // Only the focused figure is drawn, with its stand and marker; without a focus the place stays
    // empty.
    if (Uichmodel* model = SlotModel(s.selected)) {
        DrawModel(s.models[UI_PREGAME_MODEL_STAND], time, &s.lists[0]);
        DrawModel(s.models[UI_PREGAME_MODEL_MARKER], time, &s.lists[0]);
        // Empty when the focus has moved since the pre-render collected the models. They are then
        // taken from the figure directly, so that it is not missing for a frame.
        if (!s.charModels.Count()) {
            TArray<HGrModel> frame;
            UichmodelGetModels(model, &frame);
            for (unsigned k = 0; k < frame.Count(); ++k)
                s.charModels.Add(HandleDuplicate(frame[k]));
        }
        // The render list gets references of its own, because it is closed at the end of the
        // render while charModels keeps its handles until the next pre-render.
        for (unsigned i = 0; i < s.charModels.Count(); ++i)
            s.lists[0].Add(HandleDuplicate(s.charModels[i]));
    }
    if (s.reflectTarget)
        DrawModel(s.models[UI_PREGAME_MODEL_REFLECT], time, &s.lists[1]);
    // Binds the models to the camera that is set now, before the backdrop's camera replaces it.
    // The count is tested because an empty list has no first element.
    if (s.lists[0].Count())
        GrModelsAttachView(s.lists[0].Count(), &s.lists[0][0]);
    if (s.lists[1].Count())
        GrModelsAttachView(s.lists[1].Count(), &s.lists[1][0]);

    // The backdrop turns with the camera but never comes nearer.
    const MathVec3 shift = {-s.eye.x, -s.eye.y, 0};
    SetupCamera(Vec3Add(s.eye, shift), Vec3Add(s.target, shift));
    // Marks where the backdrop's models start. Only these are attached to the moved camera;
    // attaching the whole list would move the scene along with them.
    const unsigned backdropFirst = s.lists[0].Count();
    DrawModel(s.models[UI_PREGAME_MODEL_BACKDROP], time, &s.lists[0]);
    if (s.lists[0].Count() > backdropFirst)
        GrModelsAttachView(s.lists[0].Count() - backdropFirst, &s.lists[0][backdropFirst]);

    const GrColor clear = {CLEAR_COLOR};
    PostProcRender(&s.lists[0], &s.lists[1], true, &clear);
    CloseList(&s.lists[0]);
    CloseList(&s.lists[1]);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// The creation model's extent on screen: the projected y of its two heights.
void CreationExtent(float out[2]) {
    // The answer stays 0, 0 when no character is being created or the figure has no heights yet.
    out[0] = out[1] = 0;
    Uichmodel* model = CreationModel();
    if (!model)
        return;
    float h[2];
    UichmodelGetSizeRange(model, h, nullptr);
    if (h[0] == 0 && h[1] == 0)
        return;
    const UiPregameScene& s = *s_scene;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    // Repeats the last render's camera, so that the extent matches the figure as it is seen, also
    // in the middle of a glide.
    SetupProjection(s.fov.value);
    SetupCamera(s.eye, s.target);
    MathVec3 points[2] = {{s.spotPosition.x, s.spotPosition.y, s.spotPosition.z - h[0]},
                          {s.spotPosition.x, s.spotPosition.y, s.spotPosition.z - h[1]}};
    GrTransformPoints(GR_TRANSFORM_VIEW, false, 2, points);
    GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 2, points);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
    float y[2];
    // The perspective division. A point with z 0 cannot be projected and counts as 0.
    for (int i = 0; i < 2; ++i)
        y[i] = points[i].z != 0 ? points[i].y / points[i].z : 0;
    // Sorted, so the smaller value comes first whichever of the two heights projects there.
    out[0] = y[0] < y[1] ? y[0] : y[1];
    out[1] = y[0] < y[1] ? y[1] : y[0];
}

void CreationStarts() {
    UiPregameScene& s = *s_scene;
    // The screens are hidden, not destroyed; CreationEnded shows the page again or, if it is gone,
    // returns to the selection.
    if (s.createSlot != UI_PREGAME_NONE) {
        for (uint32_t code : {UI_PREGAME_CHILD_PVPPVM, UI_PREGAME_CHILD_SELECT}) {
            if (uint32_t child = UiPregameChild(code)) {
                FrameEnable(child, 0);
                FrameShow(child, 0);
            }
        }
    }
    // A creation already under way keeps its slot and model, so this message can come twice
    // without a second figure being made.
    if (s.charCreation == UI_PREGAME_NONE) {
        ASSERT_TEXT(s.createSlot < s.slots.Count(), "m_createSlot < m_charSlots.Count()");
        uint32_t slot = s.createSlot;
        // A slot that already has a figure is not overwritten; the first empty one is used
        // instead. With slots 0 and 1 taken and 2 empty, a request for 1 gives 2; with all three
        // taken a new slot 3 is added.
        if (s.slots[slot].model) {
            slot = UI_PREGAME_NONE;
            for (uint32_t i = 0; i < s.slots.Count() && slot == UI_PREGAME_NONE; ++i) {
                if (!s.slots[i].model)
                    slot = i;
            }
            if (slot == UI_PREGAME_NONE)
                slot = s.slots.Add(UiPregameSlot{});
        }
        s.charCreation = slot;
        Uichmodel* model = UichmodelCreate();
        s.slots[slot].model = model;
        s.slots[slot].name[0] = 0;
        UichmodelSetPlacement(model, s.spotPosition, s.spotFacing);
    }
    // With no slot focused, FramedSlot falls back to the figure being created.
    FocusSlot(UI_PREGAME_NONE, false);
}

void CreationEnded() {
    UiPregameScene& s = *s_scene;
    // A page still alive means that the player steps back to it: it is shown again, and the
    // unfinished figure is released while its slot stays, empty. Without the page the selection
    // comes back.
    if (uint32_t page = UiPregameChild(UI_PREGAME_CHILD_PVPPVM)) {
        FrameShow(page, 1);
        FrameEnable(page, 1);
        if (s.charCreation != UI_PREGAME_NONE) {
            ASSERT_TEXT(SlotModel(s.charCreation), "m_charSlots[m_charCreation].model");
            ReleaseSlotModel(s.charCreation);
            s.charCreation = UI_PREGAME_NONE;
        }
    } else {
        ReturnToSelection();
    }
    FocusSlot(UI_PREGAME_NONE, false);
}

void ShowScreen(bool show) {
    UiPregameScene& s = *s_scene;
    switch (PregameState()) {
    case UI_PREGAME_STATE_LOGIN:
        FrameShow(UiPregameChild(UI_PREGAME_CHILD_LOGIN), show);
        break;
    case UI_PREGAME_STATE_SELECTION:
        FrameShow(UiPregameChild(UI_PREGAME_CHILD_SELECT), show);
        if (!show) {
            // The focus is remembered while the screen is hidden and given back when it is shown.
            // RemoveSlot keeps the saved index in step in between.
            s.savedSelection = s.selected;
            FocusSlot(UI_PREGAME_NONE, false);
        } else {
            // Both none and an index past the end fail this test and leave nothing focused.
            FocusSlot(s.savedSelection < s.slots.Count() ? s.savedSelection : UI_PREGAME_NONE, false);
        }
        break;
    case UI_PREGAME_STATE_CREATE_PREPARE:
        FrameShow(UiPregameChild(UI_PREGAME_CHILD_PVPPVM), show);
        break;
    default:
        break;
    }
}

// Answers the messages that other code sends to the pre-game frame. Returns 1 when the message was
// handled and 0 when it is unknown or, for a new appearance, when no character is being created.
int OnPregameMessage(uint32_t msg, void* param, void* out) {
    UiPregameScene& s = *s_scene;
    switch (msg) {
    case UI_PREGAME_MSG_CREATION_ENDED:
        CreationEnded();
        return 1;
    case UI_PREGAME_MSG_CREATION_STARTS:
        CreationStarts();
        return 1;
    case UI_PREGAME_MSG_CREATION_HEIGHTS: {
        float* h = static_cast<float*>(out);
        h[0] = h[1] = 0;
        if (Uichmodel* model = CreationModel())
            UichmodelGetSizeRange(model, h, nullptr);
        return 1;
    }
    case UI_PREGAME_MSG_CREATION_EXTENT:
        CreationExtent(static_cast<float*>(out));
        return 1;
    case UI_PREGAME_MSG_APPEARANCE: {
        Uichmodel* model = CreationModel();
        if (!model)
            return 0;
        // Without a summary the look stays as it is, and the steps below still bring the figure
        // and its heights up to date.
        if (const UiCharSummary* summary = static_cast<const UiCharSummary*>(param))
            UichmodelSetAppearance(model, summary->appearance);
        CompositeFlushCache();
        // Drawn once at once, so that its heights are known.
        UichmodelUpdate(model, 0, nullptr);
        // The body and close views keep their framing while the player tries out looks, so the
        // picture does not move with each change.
        if (s.cameraMode != UI_PREGAME_CAMERA_BODY && s.cameraMode != UI_PREGAME_CAMERA_CLOSE)
            FrameCamera(false);
        ModelSetScale(s.models[UI_PREGAME_MODEL_STAND], UichmodelGetAnimScale(model));
        return 1;
    }
    case UI_PREGAME_MSG_MODEL_VALUE: {
        const uint32_t* v = static_cast<const uint32_t*>(param);
        if (Uichmodel* model = CreationModel())
            UichmodelSetItemSlot(model, v[0], v[1]);
        return 1;
    }
    case UI_PREGAME_MSG_SELECT_CREATION:
        // Sets the index directly instead of calling FocusSlot. The figure is then drawn or left
        // out, while camera and marker stay where they are.
        s.selected = *static_cast<const uint32_t*>(param) ? s.charCreation : UI_PREGAME_NONE;
        return 1;
    case UI_PREGAME_MSG_GET_CREATION:
        *static_cast<uint32_t*>(out) = s.charCreation;
        return 1;
    case UI_PREGAME_MSG_GET_STATE:
        *static_cast<uint32_t*>(out) = PregameState();
        return 1;
    case UI_PREGAME_MSG_AUTO_LOGIN: {
        const auto* login = static_cast<const UiPregameAutoLogin*>(param);
        ASSERT_TEXT(!UiPregameChild(UI_PREGAME_CHILD_SELECT) && UiPregameChild(UI_PREGAME_CHILD_LOGIN), "IsStateLogin()");
        // The account is the login field's (the command line's `email`)
        // and the character the command line's `character`.
        ActFrLoginSubmitStored(UiPregameChild(UI_PREGAME_CHILD_LOGIN), login->password);
        return 1;
    }
    case UI_PREGAME_MSG_LOGIN_RESULT:
        // An old selection screen is removed first, so that ShowSelection builds a new one for the
        // account just logged in.
        UiPregameDestroyChild(UI_PREGAME_CHILD_SELECT);
        if (uint32_t login = UiPregameChild(UI_PREGAME_CHILD_LOGIN)) {
            // Takes no more input from here on, while it fades out over a quarter of a second
            // above the new screen and is then destroyed.
            FrameEnable(login, 0);
            FrameFadeOpacity(login, 1, 0, 0.25f, FRAME_FADE_DESTROY);
        }
        ShowSelection();
        return 1;
    case UI_PREGAME_MSG_CAMERA_MODE:
        SetCameraMode(*static_cast<const uint32_t*>(param));
        return 1;
    case UI_PREGAME_MSG_REFRESH_SELECTION:
        if (uint32_t select = UiPregameChild(UI_PREGAME_CHILD_SELECT))
            FrameSendMessage(select, UI_CHARSELECT_MSG_REFRESH, nullptr, nullptr);
        return 1;
    case UI_PREGAME_MSG_SHOW:
        ShowScreen(*static_cast<const uint32_t*>(param) != 0);
        return 1;
    default:
        return 0;
    }
}

}  // namespace

// The target is the spot moved by look.x along the yaw direction and raised by look.y; the eye
// stands at the given distance from the target. With the spot at the origin, yaw and pitch 0,
// distance 100 and look (-50, 75), the target is (0, -50, -75) and the eye (0, 50, -75).
void IUiPregameCameraPoints(const MathVec3& spot, float yaw, float pitch, float distance, const MathVec2& look,
                            MathVec3* eye, MathVec3* target) {
    const float sy = sinf(yaw), cy = cosf(yaw);
    const float sp = sinf(pitch), cp = cosf(pitch);
    *target = {spot.x + look.x * sy, spot.y + look.x * cy, spot.z - look.y};
    *eye = {target->x + distance * cp * sy, target->y + distance * cp * cy, target->z - distance * sp};
}

// Brings an angle into the range above -pi up to and including pi. 3.5, for example, becomes about
// -2.78, the same direction. The smoothing takes the yaw as a plain number, so this keeps it near
// 0.
float IUiPregameWrapAngle(float angle) {
    while (angle > UI_PREGAME_PI)
        angle -= 2 * UI_PREGAME_PI;
    while (angle <= -UI_PREGAME_PI)
        angle += 2 * UI_PREGAME_PI;
    return angle;
}

// How much height the view covers at the spot. Starting from the two edge points, it goes d units
// along the rays from the eye, d being the level distance from the bottom point to the spot. With
// the eye at (0, 100, 0), edge points (0, 99, 0.5) and (0, 99, -0.5) and the spot at the origin,
// the result is about 89.5.
float IUiPregameVisibleSpan(const MathVec3& eye, const MathVec3& bottom, const MathVec3& top,
                            const MathVec3& spot) {
    MathVec3 db, dt;
    Vec3Normalized(&db, Vec3Sub(bottom, eye));
    Vec3Normalized(&dt, Vec3Sub(top, eye));
    const float dx = bottom.x - spot.x, dy = bottom.y - spot.y;
    const float d = sqrtf(dx * dx + dy * dy);
    return (bottom.z + d * db.z) - (top.z + d * dt.z);
}

// Decides how high the camera looks. A figure that fits is centred: height 80 in a span of 100
// gives 40. One that does not fit is cut off below, not at the head: height 80 in a span of 50
// gives 55, so the view runs from 30 to 80. The body view counts only 0.8 of the span, which
// leaves room above the head.
MathVec2 IUiPregameLookOffset(uint32_t mode, const float heights[3], float span) {
    const float h = mode == UI_PREGAME_CAMERA_BODY ? heights[2] : heights[0];
    const float s = mode == UI_PREGAME_CAMERA_BODY ? span * 0.8f : span;
    return s < h ? MathVec2{0, h - s / 2} : MathVec2{0, h / 2};
}

// An unknown mode allows no input.
uint32_t IUiPregameModeAllows(uint32_t mode) {
    return mode < UI_PREGAME_CAMERA_MODES ? CAMERA_MODES[mode].allows : 0;
}

// Null before the frame is created and after it is destroyed. The scene stays owned by the frame.
const UiPregameScene* IUiPregameGetScene() {
    return s_scene;
}

// The values jump without a glide, and the limits of the mouse input are not applied.
void IUiPregameSetCameraValues(float pitch, float yaw, float distance) {
    ASSERT(s_scene);
    SetSmooth(&s_scene->pitch, pitch);
    SetSmooth(&s_scene->yaw, yaw);
    SetSmooth(&s_scene->distance, distance);
}

int UiPregameProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Handled in two steps: these three messages arrive while there may be no scene, and the rest
    // need one.
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        // A viewport: the frame draws its own scene on the render message.
        *static_cast<FrameMsgClassInfo*>(param)->styles |= FRAME_STYLE_VIEWPORT;
        return 0;
    case FRAME_MSG_CREATE: {
        // The parameter points to a pointer, so there are two ways to give no account: a null
        // parameter or a null pointer behind it.
        const wchar_t* account = param ? *static_cast<const wchar_t* const*>(param) : nullptr;
        SceneCreate(hdr->frameId, account);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        SceneDestroy();
        return 0;
    default:
        break;
    }
    // Turns away messages that come before the scene exists or after it is gone, or that belong to
    // another frame than the one the scene was built for.
    if (!s_scene || s_scene->frame != hdr->frameId)
        return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_ENABLE: {
        const int enable = FrameIsEnabled(hdr->frameId);
        // Goes through the codes from 0, so the status child must keep the highest code; a child
        // with a larger one would not follow the enabled state.
        for (uint32_t code = 0; code <= UI_PREGAME_CHILD_DNSTAT; ++code) {
            if (uint32_t child = UiPregameChild(code))
                FrameEnable(child, enable);
        }
        return 0;
    }
    case FRAME_MSG_MOUSE_DOWN: {
        if (UiGetState() == UI_STATE_STORE)
            return 0;
        const auto* m = static_cast<const FrameMsgMouse*>(param);
        if ((m->button == 1 && !(m->buttonState & 4)) || (m->button == 2 && !(m->buttonState & 2)))
            FrameCaptureCursor(m->button);
        return 0;
    }
    case FRAME_MSG_MOUSE_MOTION:
        OnMouseMotion(*static_cast<const FrameMsgMouse*>(param));
        return 0;
    case FRAME_MSG_MOUSE_WHEEL: {
        if (UiGetState() == UI_STATE_STORE || s_scene->cameraMode == UI_PREGAME_CAMERA_LOGIN)
            return 0;
        // The wheel message carries its signed movement in the unsigned button field, hence the
        // cast. A delta of 120 gives -1 step and moves the camera nearer, -120 moves it away.
        const int32_t delta = (int32_t) static_cast<const FrameMsgMouse*>(param)->button;
        Zoom((float)delta / -120.0f * UI_PREGAME_WHEEL_ZOOM);
        return 0;
    }
    case FRAME_MSG_NOTIFY:
        OnNotify(*static_cast<const FrameMsgNotify*>(param));
        return 0;
    case FRAME_MSG_RENDER:
        UiPregameOnRender(static_cast<const FrameMsgRender*>(param)->seconds);
        return 0;
    case FRAME_MSG_LAYOUT:
        // A new size can change how much height the view covers, so the framing is computed again.
        FrameCamera(false);
        return 0;
    case FRAME_MSG_TIMER: {
        const uint32_t code = static_cast<const FrameMsgTimer*>(param)->code;
        if (code == UI_PREGAME_TIMER_EQUIP) {
            OnEquipTimer();
        } else if (code == UI_PREGAME_TIMER_MUSIC) {
            if (DownloadIsFilePresent(UI_PREGAME_FILE_MUSIC)) {
                wchar_t path[3];
                FilePath(UI_PREGAME_FILE_MUSIC, path);
                SndPlay(path, 0x43);
            } else {
                StartTimer(UI_PREGAME_TIMER_MUSIC, 1);
            }
        }
        return 0;
    }
    case FRAME_MSG_PRE_RENDER:
        UiPregameOnPreRender(static_cast<const FrameMsgPreRender*>(param)->seconds);
        return 0;
    case UI_MSG_LEAVE_REQUEST: {
        const uint32_t* record = static_cast<const uint32_t*>(param);
        // Acts only on a record whose first value is set; a null record or a zero there is a
        // question to the other listeners and changes nothing here.
        if (record && record[0]) {
            if (PregameState() == UI_PREGAME_STATE_CREATE_PREPARE)
                UiPregameDestroyChild(UI_PREGAME_CHILD_PVPPVM);
            ShowLogin(0);
        }
        return 0;
    }
    case UI_MSG_RETURN_TO_LOGIN: {
        uint32_t record[2] = {0, 0};
        // The scene is registered for this broadcast too. Its own handler sees the zero record and
        // does nothing, unless a listener has filled in the first value by then.
        FrameBroadcastMessage(UI_MSG_LEAVE_REQUEST, record, nullptr);
        return 0;
    }
    default:
        break;
    }
    // UI_PREGAME_MSG_SHOW is the upper end of the range, so a message numbered above it would
    // never reach the handler.
    if (hdr->msgId >= FRAME_MSG_EX && hdr->msgId <= UI_PREGAME_MSG_SHOW)
        return OnPregameMessage(hdr->msgId, param, out);
    return 0;
}
