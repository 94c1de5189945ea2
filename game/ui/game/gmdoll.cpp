// The equipment doll: a character in a small scene of its own.
#include "game/ui/game/gmdoll_int.h"

#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grtrans.h"
#include "game/char/chardata.h"
#include "game/item/itemcli.h"
#include "game/ui/uicharmodel.h"

namespace {

// Angles here are radians. A half turn is used for the starting yaw, pi / 2, and the full turn for
// reducing yaws and picking the shorter way round.
constexpr float GM_DOLL_PI = 3.14159265358979f;
constexpr float GM_DOLL_TWO_PI = 6.28318530717959f;
constexpr float GM_DOLL_SMOOTH_CAMERA = 0.25f;
constexpr float GM_DOLL_SMOOTH_ZOOM = 0.5f;
// Scale and rise place the eye of the zoomed-out view in IGmDollEye: slightly closer to the axis
// and 13.4 units higher, since up is negative z in this scene.
constexpr float GM_DOLL_NEAR_SCALE = 0.99254614f;
constexpr float GM_DOLL_NEAR_RISE = 13.405627f;
// A drag of 100 units changes the yaw by 100 * -0.002 = -0.2 radians.
constexpr float GM_DOLL_TURN_PER_UNIT = -0.002f;
// GmDollZoom doubles what it is given, so 500 units of drag or wheel give 500 * 0.001 * 2 = 1, the
// whole zoom range.
constexpr float GM_DOLL_ZOOM_PER_UNIT = 0.001f;
constexpr float GM_DOLL_AGENT_HEIGHT = 72.0f;
constexpr float GM_DOLL_FAR = 250.0f;
constexpr uint32_t GM_DOLL_KIND_PLAYER = 6;
constexpr uint32_t GM_DOLL_KIND_PLAYER_ALT = 7;
constexpr uint32_t GM_DOLL_CURSOR_ART = 122693;
constexpr uint32_t GM_DOLL_BOUNDS_KIND = 2;
constexpr uint32_t GM_DOLL_CAMERA_FOLLOW_PRESET = 3;
constexpr uint32_t GM_DOLL_CAMERA_ZOOM_PRESET = 6;
constexpr uint32_t GM_DOLL_RESTART_SLOT_FLAG = UI_CHAR_MODEL_SLOT_RESTART;
constexpr uint32_t GM_DOLL_BODY_SCALE_SLOT = 5;
constexpr uint32_t GM_DOLL_PROFESSION_SLOT = 3;
constexpr uint32_t GM_DOLL_PROFESSION_DEFAULT = 1;
constexpr uint32_t GM_DOLL_TEXOP_MODULATE = 13;
constexpr uint32_t GM_DOLL_BACKGROUND_MATERIAL_FLAGS = 0x60;  // no depth test, no depth write

// Indexed by camera mode, so the order of the rows is part of the message interface.
// GM_DOLL_FOV_INFINITE is a marker and not an angle: GmDollMeasurePreset replaces it with a field
// of view computed from the model's size.
const GmDollPreset s_gmDollPresets[DOLL_CAMERA_PRESETS] = {
    {36543, 8.7f, 0.22f, 0, 0},
    {36543, -13.5f, 0.51f, 0, 1},
    {39456, -9.5f, 0.53f, 0, 0},
    {39456, 0.1f, GM_DOLL_FOV_INFINITE, 0, 0},
    {39456, 0.0f, 0.09f, 0, 0},
    {39456, 0.1f, 0.18f, -27.7f, 0},
    {2393036, 34.0f, GM_DOLL_FOV_DEFAULT, 0, 0},
    {1595533979, 3.7f, 0.42f, 0, 0},
    {154318968, 3.7f, 0.42f, 0, 0},
    {36543, 0.0f, 0.33f, 0, 0},
    {36543, -20.0f, 0.5f, 0, 0},
    {39456, 0.0f, 0.22f, 0, 0},
    {154313745, 12.0f, 0.4f, 0, 0},
    {154318968, 0.0f, 0.25f, 0, 0},
};

// The turn and tilt are radians relative to the camera's horizontal view direction, so the lights
// go round with the camera instead of staying fixed in the scene.
struct GmDollLightDef {
    uint32_t diffuse;
    float diffuseIntensity;
    uint32_t ambient;
    float ambientIntensity;
    float turn;
    float tilt;
};
// The second light has no turn or tilt and so shines straight along the view; it also adds no
// ambient light.
const GmDollLightDef s_gmDollLights[2] = {
    {0xFFD1A486, 0.347f, 0xFF626270, 1.0f, 0.25387f, 0.50773f},
    {0xFF7DCDFF, 0.32323f, 0x00000000, 0.0f, 0.0f, 0.0f},
};

float GmDollClamp01(float v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}

}  // namespace

// Allocated by the first background colour message and freed with the doll. The colour starts at
// black, so a first colour that is not immediate fades in from black.
struct GmDollBackground {
    MathSmoothDampValue3 color{GM_DOLL_SMOOTH_CAMERA, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    float scroll = 0;
    float alpha = 1.0f;
    HGrModel sphere = nullptr;
};

// State of one doll frame, owned by the frame through its parameter slot. Messages change the
// fields and the composite at once, while IGmDollDraw advances the damped values and derives the
// eye and light directions from them on each render.
struct GmDoll {
    uint32_t frameId = 0;
    uint32_t styles = 0;
    uint32_t appearance = 0;
    GmDollBackground* background = nullptr;
    MathSmoothDampValue3 target{GM_DOLL_SMOOTH_CAMERA, {0, 0, -GM_DOLL_DISTANCE_AGENT},
                                {0, 0, -GM_DOLL_DISTANCE_AGENT}, {0, 0, 0}};
    HComposite compositeBasic = nullptr;  // the composite drawn
    // A set bit hides a part. All bits set also makes IGmDollDraw leave the character out
    // altogether, monster or player.
    uint32_t partMask = 0;
    // The same handle as compositeBasic while a player is shown, and null while a monster is
    // shown. Releasing has to compare the two so as not to close one handle twice.
    HComposite compositePlayer = nullptr;
    MathSmoothDampValue fov{GM_DOLL_SMOOTH_CAMERA, GM_DOLL_FOV_DEFAULT, GM_DOLL_FOV_DEFAULT, 0};
    uint32_t items[DOLL_EQUIP_SLOTS] = {};
    uint32_t dyes[DOLL_EQUIP_SLOTS] = {};
    HGrLightZone zone = nullptr;
    HGrLight lights[2] = {};
    MathVec3 lightDirection[2] = {};
    // Closed by GmDollReleaseComposites for players and monsters alike, and replaced whenever the
    // composite is.
    HModel model = nullptr;
    // Becomes true in the first draw that finds the model loaded and with transforms. Until then
    // nothing can be measured on it, so camera presets wait in pendingPreset.
    bool variantsKnown = false;
    bool rotateEnabled = true;
    // 0 is the default full view and 1 is the view of the applied preset; values between blend the
    // two.
    MathSmoothDampValue zoom{GM_DOLL_SMOOTH_ZOOM, 0, 0, 0};
    // The preset that belongs to the mouse zoom. With DOLL_CAMERA_NONE drag and wheel do not zoom,
    // and the camera glides to presets by damping instead.
    uint32_t cameraMode = DOLL_CAMERA_NONE;
    TArray<HGrModel> models;
    MathSmoothDampValue yaw{GM_DOLL_SMOOTH_CAMERA, GM_DOLL_PI / 2, GM_DOLL_PI / 2, 0};
    float startDelay = 0;
    bool hasTeamColors = false;
    uint32_t teamColors[DOLL_TEAM_COLOR_WORDS] = {};
    uint32_t teamColorId = 0;
    uint32_t flags = 0;
    float zOffset = 0;
    // The preset last measured on the present model. It is reset with the model, because
    // presetPoint and presetFov describe that model alone.
    uint32_t presetApplied = DOLL_CAMERA_NONE;
    // One request is kept, so a later one replaces an earlier one. It outlives a change of model
    // and is applied when the new model is ready.
    uint32_t pendingPreset = DOLL_CAMERA_NONE;
    bool pendingImmediate = false;
    // Set by the narrow monster message and kept from then on; it forces the narrow field of view
    // and selects the other cylinder in GmDollScaleToAgent.
    bool narrow = false;
    bool showsMonster = false;
    // The measured preset: its point and field of view.
    MathVec3 presetPoint{0, 0, 0};
    float presetFov = GM_DOLL_FOV_DEFAULT;
    MathVec3 eye{0, 0, 0};
};

namespace {

uint32_t s_gmDollLive;
// Lets a doll be found by its frame id. The list does not own the dolls; GmDollDestroy takes each
// one out before deleting it.
TArray<GmDoll*> s_gmDollAll;

// --- Real services -----------------------------------------------------------

HComposite GmDollRealCreatePlayer(uint32_t kind, uint32_t option, uint32_t appearance, HModel* model) {
    const float origin[3] = {0, 0, 0};
    return CompositeCreatePlayer(kind, option, appearance, origin, model, nullptr);
}
int GmDollRealSetAppearance(HComposite composite, uint32_t appearance) {
    return CompositeSetAppearance(composite, appearance, nullptr);
}
bool GmDollRealItemKnown(uint32_t itemId) {
    return ItemCliValidate(itemId);
}
HComposite GmDollRealDuplicate(HComposite composite) {
    return HandleDuplicate(composite);
}
void GmDollRealCloseComposite(HComposite composite) {
    HandleCloseSafe(composite);
}
void GmDollRealCloseModel(HModel model) {
    HandleCloseSafe(model);
}
bool GmDollRealIsLoaded(HModel model) {
    return ModelIsLoaded(model) != 0;
}
bool GmDollRealHasTransforms(HModel model) {
    return ModelHasTransforms(model) != 0;
}
void GmDollRealPose(HModel model) {
    // With no time step and no output list nothing is collected for drawing; GmDollMeasurePreset
    // calls this to get transforms it can measure.
    ModelDraw(model, 0, nullptr, 0);
}
bool GmDollRealLinkPoint(HModel model, uint32_t key, MathVec3* position, MathVec3* direction) {
    // A key can yield several points, and the first is used. Without a position both outputs stay
    // as the caller set them, so callers must fill in defaults beforehand.
    TArray<MathVec3> positions, directions;
    ModelGetActionPointPositions(model, key, &positions, &directions);
    if (!positions.Count())
        return false;
    *position = positions[0];
    if (directions.Count())
        *direction = directions[0];
    return true;
}
void GmDollRealDraw(HModel model, float seconds, TArray<HGrModel>* list) {
    ModelDraw(model, seconds, list, 0);
}
uint32_t GmDollRealTextureDetail() {
    return ModelGetTextureDetail();
}
// Declared ahead because the table below needs their addresses, while their bodies use the lights
// and background code further down.
void GmDollRealBeginScene(GmDoll* doll);
void GmDollRealEndScene(GmDoll* doll, bool drawCharacter);

// The initializers are positional and must stay in the order of GmDollEnv's members. Two entries
// of the same signature could be swapped without the compiler noticing.
const GmDollEnv s_gmDollRealEnv = {
    GmDollRealCreatePlayer,
    GmDollRealSetAppearance,
    CompositeGetModel,
    CompositeSetVisibility,
    CompositeSetItem,
    CompositeSetTabard,
    CompositeSetTeamColor,
    CompositeClearTabard,
    UiCharModelSetSlot,
    GmDollRealItemKnown,
    GmDollRealDuplicate,
    GmDollRealCloseComposite,
    GmDollRealCloseModel,
    GmDollRealIsLoaded,
    GmDollRealHasTransforms,
    GmDollRealPose,
    ModelGetUniformScale,
    ModelSetScale,
    ModelGetBoundingCylinder,
    ModelGetBounds,
    GmDollRealLinkPoint,
    ModelSetFadeLevel,
    GmDollRealDraw,
    GmDollRealTextureDetail,
    GmDollRealBeginScene,
    GmDollRealEndScene,
};
// Shared by all dolls. Composite and model work goes through this pointer, so that a test can run
// the doll's logic on replaced services.
const GmDollEnv* s_gmDollEnv = &s_gmDollRealEnv;

// --- Composites --------------------------------------------------------------

void GmDollReleaseComposites(GmDoll* doll) {
    doll->models.Truncate(0);  // the model's own handles, lent for a draw
    if (doll->model)
        s_gmDollEnv->closeModel(doll->model);
    doll->model = nullptr;
    // For a player both fields hold one handle, which the next step closes; only a monster's
    // duplicate is closed here.
    if (doll->compositeBasic && doll->compositeBasic != doll->compositePlayer)
        s_gmDollEnv->closeComposite(doll->compositeBasic);
    if (doll->compositePlayer)
        s_gmDollEnv->closeComposite(doll->compositePlayer);
    doll->compositeBasic = nullptr;
    doll->compositePlayer = nullptr;
    // The new model must load before it can be measured, and the old preset's point no longer
    // applies. A pending preset is deliberately left in place for the next model.
    doll->variantsKnown = false;
    doll->presetApplied = DOLL_CAMERA_NONE;
}

// The first match wins: the own-colours flag, then the full tabard words, then a bare colour id,
// else nothing. It is run again after a change to any of these inputs and for each new composite,
// which starts without them.
void GmDollApplyTeamColors(GmDoll* doll) {
    HComposite composite = doll->compositeBasic;
    if (!composite)
        return;
    if (doll->flags & DOLL_FLAG_OWN_COLORS)
        s_gmDollEnv->clearTabard(composite);
    else if (doll->hasTeamColors)
        s_gmDollEnv->setTabard(composite, doll->teamColors, doll->teamColorId);
    else if (doll->teamColorId)
        s_gmDollEnv->setTeamColor(composite, doll->teamColorId);
    else
        s_gmDollEnv->clearTabard(composite);
}

void GmDollApplyPartMask(GmDoll* doll) {
    // The doll's mask names hidden parts and the call takes visible ones, hence the inversion:
    // mask 0x5 is passed as 0xFFFFFFFA. A monster has no compositePlayer and is not touched.
    if (doll->compositePlayer)
        s_gmDollEnv->setVisibility(doll->compositePlayer, ~doll->partMask, ~0u, ~doll->partMask, ~0u);
}

// The hide flags are worked out afresh for each slot update, so an equip message cannot bring back
// a slot that is hidden.
uint32_t GmDollSlotFlags(const GmDoll* doll) {
    uint32_t flags = 0;
    if (doll->flags & DOLL_FLAG_HIDE_HEAD)
        flags |= UI_CHAR_MODEL_SLOT_EMPTY_4;
    if (doll->flags & DOLL_FLAG_HIDE_SLOT7)
        flags |= UI_CHAR_MODEL_SLOT_EMPTY_7;
    if (doll->flags & DOLL_FLAG_HIDE_SLOT8)
        flags |= UI_CHAR_MODEL_SLOT_EMPTY_8;
    return flags;
}

// Does nothing until a composite and its model exist. That loses nothing, since items and dyes
// stay in the arrays and GmDollApplyEquipment replays them once a model is made.
void GmDollSetSlot(GmDoll* doll, uint32_t slot, uint32_t extraFlags) {
    if (!doll->compositeBasic || !doll->model)
        return;
    s_gmDollEnv->setSlot(doll->compositeBasic, doll->model, doll->items, doll->dyes, slot,
                         GmDollSlotFlags(doll) | extraFlags);
}

// A monster keeps only the items of the weapon slots.
bool GmDollSlotShown(const GmDoll* doll, uint32_t slot) {
    return !doll->showsMonster || slot < 2;
}

// Brings the model to a common height under DOLL_STYLE_AGENT: a cylinder 80 units high gets the
// scale 72 / 80 = 0.9. The cylinder is taken as unscaled, as in GmDollMeasurePreset, so repeated
// calls give the same scale. A height of zero or less leaves the scale alone and avoids the
// division.
void GmDollScaleToAgent(GmDoll* doll) {
    if (!(doll->styles & DOLL_STYLE_AGENT) || !doll->model)
        return;
    float radius = 0, top = 0, bottom = 0;
    s_gmDollEnv->getCylinder(doll->model, doll->narrow ? 1 : 0, &radius, &top, &bottom);
    const float height = top - bottom;
    if (height > 0)
        s_gmDollEnv->setScale(doll->model, GM_DOLL_AGENT_HEIGHT / height);
}

// Replays the whole equipment on a new composite. Items that are unknown, or not shown on a
// monster, are erased from the array and not merely skipped, so a player made afterwards lacks
// them until they are equipped again.
void GmDollApplyEquipment(GmDoll* doll) {
    for (uint32_t slot = 0; slot < DOLL_EQUIP_SLOTS; ++slot) {
        if (doll->items[slot] && !s_gmDollEnv->itemKnown(doll->items[slot]))
            doll->items[slot] = 0;
        if (!GmDollSlotShown(doll, slot))
            doll->items[slot] = 0;
        // Empty slots are sent too, so that whatever the composite holds there is replaced by
        // nothing.
        GmDollSetSlot(doll, slot, 0);
    }
    GmDollScaleToAgent(doll);
    // Slot 0 is set a second time with the restart flag, after all slots are filled and the scale
    // is final.
    GmDollSetSlot(doll, 0, GM_DOLL_RESTART_SLOT_FLAG);
}

// Overwrites the composite and model handles without closing them, so the caller must have
// released the old ones or know that there are none.
void GmDollMakePlayer(GmDoll* doll) {
    const uint32_t kind = (doll->styles & DOLL_STYLE_KIND_ALT) ? GM_DOLL_KIND_PLAYER_ALT : GM_DOLL_KIND_PLAYER;
    const uint32_t option = (doll->styles & DOLL_STYLE_OPTION) ? 1 : 0;
    uint32_t appearance = doll->appearance;
    if (!appearance)
        appearance = CharDataAppearanceMakeSlot(GM_DOLL_PROFESSION_SLOT, GM_DOLL_PROFESSION_DEFAULT);
    HModel model = nullptr;
    doll->compositePlayer = s_gmDollEnv->createPlayer(kind, option, appearance, &model);
    ASSERT_TEXT(doll->compositePlayer, "m_compositePlayer");
    ASSERT_TEXT(model, "m_model");
    doll->model = model;
    doll->compositeBasic = doll->compositePlayer;
    // Must precede GmDollApplyEquipment, which would otherwise still drop every item outside the
    // weapon slots.
    doll->showsMonster = false;
    GmDollApplyTeamColors(doll);
    if (doll->partMask)
        GmDollApplyPartMask(doll);
    GmDollApplyEquipment(doll);
}

// --- Camera --------------------------------------------------------------------

float GmDollDefaultDistance(const GmDoll* doll) {
    return (doll->styles & DOLL_STYLE_AGENT) ? GM_DOLL_DISTANCE_AGENT : GM_DOLL_DISTANCE;
}

// Works out the point, field of view and height offset of a preset for the present model. It
// stores them without moving the camera, except that a follow preset also sets the yaw target. The
// doll must have a model and the mode must be in the table.
void GmDollMeasurePreset(GmDoll* doll, uint32_t mode) {
    const GmDollPreset& preset = IGmDollPreset(mode);
    HModel model = doll->model;
    if (!s_gmDollEnv->hasTransforms(model))
        s_gmDollEnv->pose(model);
    MathVec3 point{0, 0, 0};
    float ratio = 0;
    // The bounds give the point when the model has them. The link point is the fallback, and is
    // also read for its direction when the preset follows.
    const bool bounds = s_gmDollEnv->getBounds(model, GM_DOLL_BOUNDS_KIND, &point, &ratio) != 0;
    if (!bounds || preset.follow) {
        MathVec3 position{0, 0, 0};
        MathVec3 direction{0, 1, 0};
        s_gmDollEnv->getLinkPoint(model, preset.pointId, &position, &direction);
        if (!bounds) {
            point = position;
            // Up is negative z, so subtracting raises the point: height 8.7 turns z = -60 into
            // -68.7.
            point.z -= preset.height;
        }
        if (preset.follow) {
            // The current yaw is reduced modulo 2 pi (the same view), so that
            // the turn to the point's direction is the short way round.
            const float angle = atan2f(-direction.y, -direction.x);
            doll->yaw.value = fmodf(doll->yaw.value, GM_DOLL_TWO_PI);
            doll->yaw.target = IGmDollNearestYaw(angle, doll->yaw.value);
        }
    }
    float fov = preset.fov;
    // An exact comparison is right here, because the marker is copied from the table and never
    // computed.
    if (fov == GM_DOLL_FOV_INFINITE) {
        const float scale = s_gmDollEnv->getScale(model);
        float extent;
        if (bounds) {
            extent = scale * ratio;
        } else {
            float radius = 0, top = 0, bottom = 0;
            s_gmDollEnv->getCylinder(model, 0, &radius, &top, &bottom);
            // Without bounds the extent is 0.7 of the vertical distance from the point to the
            // scaled top of the cylinder. The absolute value is needed because heights are
            // negative.
            extent = 0.7f * fabsf(scale * top - point.z);
        }
        fov = IGmDollComputedFov(extent);
    }
    // Comes last so that it overrides both the table's and the computed field of view.
    if (doll->narrow)
        fov = GM_DOLL_FOV_NARROW;
    doll->presetPoint = point;
    doll->presetFov = fov;
    doll->zOffset = preset.zOffset;
}

// Derives the camera from the zoom alone: zoom 0 gives the default distance and field of view,
// zoom 1 the preset's, and 0.5 the middle of both. Value and target are set together so that
// damping adds no second movement on top of the zoom's own.
void GmDollFitPreset(GmDoll* doll) {
    if (doll->presetApplied == DOLL_CAMERA_NONE)
        return;
    const float t = doll->zoom.value;
    const MathVec3 home{0, 0, -GmDollDefaultDistance(doll)};
    MathVec3 point;
    MathLerp3(&point, home, doll->presetPoint, t);
    const float fov = GM_DOLL_FOV_DEFAULT + (doll->presetFov - GM_DOLL_FOV_DEFAULT) * t;
    doll->target.value = doll->target.target = point;
    doll->fov.value = doll->fov.target = fov;
}

// Measures the preset and starts the move to it. While a camera mode is set, GmDollFitPreset
// overwrites target and field of view in the same or next draw, so the zoom decides the view;
// without one the damped values glide to the targets set here.
void GmDollApplyPreset(GmDoll* doll, uint32_t mode, bool immediate) {
    GmDollMeasurePreset(doll, mode);
    doll->presetApplied = mode;
    // The preset tied to the mouse zooms fully in, and others zoom out. The zoom preset, asked for
    // while another camera mode is set, keeps the user's zoom unless it is above 0.9: 0.95 snaps
    // to 0, while 0.6 stays.
    if (mode == doll->cameraMode) {
        doll->zoom.target = 1;
    } else if (mode != GM_DOLL_CAMERA_ZOOM_PRESET || doll->cameraMode == DOLL_CAMERA_NONE) {
        doll->zoom.target = 0;
    } else if (doll->zoom.value > 0.9f) {
        doll->zoom.value = doll->zoom.target = 0;
    }
    doll->target.target = doll->presetPoint;
    doll->fov.target = doll->presetFov;
    // Must follow the measuring and the zoom choice, because it copies the targets they have just
    // set. Clearing the velocity keeps an earlier glide from carrying the point past its place.
    if (immediate) {
        doll->target.value = doll->target.target;
        doll->target.velocity = {0, 0, 0};
        doll->fov.value = doll->fov.target;
        doll->yaw.value = doll->yaw.target;
        doll->zoom.value = doll->zoom.target;
    }
}

// Applies a preset now if the model can be measured, or leaves it for IGmDollDraw. Modes outside
// the table are logged and dropped here, before IGmDollPreset would assert on them.
void GmDollSelectPreset(GmDoll* doll, uint32_t mode, bool immediate) {
    if (mode >= DOLL_CAMERA_PRESETS) {
        LogMsgA(LOG_DIAGNOSTIC, "GmDoll: camera preset %u ignored", mode);
        return;
    }
    if (!doll->model || !doll->variantsKnown) {
        doll->pendingPreset = mode;
        doll->pendingImmediate = immediate;
        return;
    }
    GmDollApplyPreset(doll, mode, immediate);
}

void GmDollZoom(GmDoll* doll, float amount) {
    // 250 units of movement arrive as 0.25 and move the zoom by 0.5. Setting the target as well
    // stops any zoom under way, so the view stays where the user leaves it.
    const float t = GmDollClamp01(doll->zoom.value + 2 * amount);
    doll->zoom.value = doll->zoom.target = t;
    GmDollFitPreset(doll);
}

// --- Messages -------------------------------------------------------------------

void GmDollSetAppearance(GmDoll* doll, uint32_t appearance) {
    const uint32_t old = doll->appearance;
    doll->appearance = appearance;
    if (doll->showsMonster)
        return;
    if (!doll->compositePlayer) {
        GmDollMakePlayer(doll);
        return;
    }
    // A zero result means that the composite could not take the appearance in place; it is then
    // rebuilt, and equipment, colours and part mask are put back by GmDollMakePlayer.
    if (!s_gmDollEnv->setAppearance(doll->compositePlayer, appearance)) {
        GmDollReleaseComposites(doll);
        GmDollMakePlayer(doll);
        return;
    }
    const uint32_t scaleMask = CharDataAppearanceMakeSlot(GM_DOLL_BODY_SCALE_SLOT, ~0u);
    const uint32_t professionMask = CharDataAppearanceMakeSlot(GM_DOLL_PROFESSION_SLOT, ~0u);
    // A change of body scale under the same profession alters the model's size in place. It is
    // scaled again, and the applied preset is measured again at once, since its point lies
    // elsewhere on the resized body.
    if ((old & scaleMask) != (appearance & scaleMask) &&
        (old & professionMask) == (appearance & professionMask) && doll->variantsKnown) {
        GmDollScaleToAgent(doll);
        if (doll->presetApplied != DOLL_CAMERA_NONE)
            GmDollApplyPreset(doll, doll->presetApplied, true);
    }
}

// Shows a monster, or returns to the player when param is null or points to a null handle. The
// doll works on a duplicate, which it closes itself, and the caller keeps its own handle.
void GmDollSetMonster(GmDoll* doll, const HComposite* param, bool narrow) {
    HComposite monster = param ? *param : nullptr;
    const bool wasMonster = doll->showsMonster;
    if (narrow)
        doll->narrow = true;
    GmDollReleaseComposites(doll);
    if (monster) {
        doll->compositeBasic = s_gmDollEnv->duplicate(monster);
        doll->model = s_gmDollEnv->getModel(doll->compositeBasic);
        ASSERT_TEXT(doll->model, "m_model");
        // Set before the equipment is applied, so that only the weapon slots are kept.
        doll->showsMonster = true;
        GmDollApplyTeamColors(doll);
        GmDollApplyEquipment(doll);
    } else {
        doll->showsMonster = false;
        // If no monster was shown, the doll is left empty here; the next appearance, equip or item
        // model message builds the player.
        if (wasMonster)
            GmDollMakePlayer(doll);
    }
}

void GmDollOnEquip(GmDoll* doll, const GmDollEquip& equip) {
    if (doll->styles & DOLL_STYLE_NO_EQUIP)
        return;
    if (equip.slot >= DOLL_EQUIP_SLOTS) {
        LogMsgA(LOG_DIAGNOSTIC, "GmDoll: equip slot %u ignored", equip.slot);
        return;
    }
    // The item is recorded before the composite is checked, because GmDollMakePlayer replays the
    // arrays and thereby applies this slot too. An item a monster cannot show is stored as 0.
    doll->items[equip.slot] = GmDollSlotShown(doll, equip.slot) ? equip.itemId : 0;
    doll->dyes[equip.slot] = equip.dye;
    if (!doll->compositeBasic)
        GmDollMakePlayer(doll);
    else
        GmDollSetSlot(doll, equip.slot, 0);
}

void GmDollSetMouse(GmDoll* doll, const GmDollMouse& mouse) {
    doll->rotateEnabled = mouse.rotateEnabled != 0;
    // Out-of-range modes become DOLL_CAMERA_NONE, so a stored mode is always a valid table index
    // or none.
    doll->cameraMode = mouse.cameraMode < DOLL_CAMERA_PRESETS ? mouse.cameraMode : DOLL_CAMERA_NONE;
    // Rotation adds 4 to the flags and a camera mode adds 34: 17 + 4 = 21, and 21 + 34 = 55.
    // GM_DOLL creation sets 21, which matches the starting state of rotation without a camera
    // mode.
    uint32_t flags;
    if (doll->cameraMode == DOLL_CAMERA_NONE)
        flags = doll->rotateEnabled ? 21 : 17;
    else
        flags = doll->rotateEnabled ? 55 : 51;
    FrameSetMouseFlags(doll->frameId, flags, ~flags);
    if (mouse.showCursor) {
        wchar_t path[3];
        const int32_t hotspot[2] = {16, 16};
        // If the art has no path, the frame's cursor stays as it was.
        if (FileIdToPath(GM_DOLL_CURSOR_ART, path))
            FrameSetCursorArtFile(doll->frameId, path, hotspot);
    } else {
        FrameClearCursor(doll->frameId);
    }
}

void GmDollSetFlags(GmDoll* doll, const GmDollFlags& change) {
    const uint32_t old = doll->flags;
    // The masked bits are cleared and then the value is added: flags 0110 with mask 0011 and value
    // 0001 become 0101. Bits of the value outside the mask are set as well.
    doll->flags = (doll->flags & ~change.mask) | change.value;
    // Only the flags that really differ cause work, so repeating a message costs nothing. The
    // slots are set again with unchanged items, and GmDollSlotFlags then adds or drops the hiding.
    const uint32_t changed = old ^ doll->flags;
    if (changed & DOLL_FLAG_OWN_COLORS)
        GmDollApplyTeamColors(doll);
    if (changed & DOLL_FLAG_HIDE_HEAD)
        GmDollSetSlot(doll, 4, 0);
    if (changed & DOLL_FLAG_HIDE_SLOT7)
        GmDollSetSlot(doll, 7, 0);
    if (changed & DOLL_FLAG_HIDE_SLOT8)
        GmDollSetSlot(doll, 8, 0);
}

void GmDollSetBackgroundColor(GmDoll* doll, const GmDollBackgroundColor& color) {
    ASSERT_TEXT(doll->styles & DOLL_STYLE_BACKGROUND, "style & DOLL_STYLE_BACKGROUND");
    if (!doll->background)
        doll->background = new GmDollBackground;
    // The channels are red, green and blue from the high end down: 0xFF8000 becomes about (1,
    // 0.502, 0). The top byte is ignored, as the opacity comes from the fade message.
    const MathVec3 rgb{(float)((color.color >> 16) & 0xFF) / 255.0f, (float)((color.color >> 8) & 0xFF) / 255.0f,
                       (float)(color.color & 0xFF) / 255.0f};
    doll->background->color.target = rgb;
    if (color.immediate) {
        doll->background->color.value = rgb;
        doll->background->color.velocity = {0, 0, 0};
    }
}

// Returns 1 for a handled message, even one whose content was rejected, and 0 for an unknown id.
// Appearance, part mask and team colour id travel as numbers inside param; the others pass a
// pointer, which may be null only for the monster and team colour messages.
int GmDollOnMessage(GmDoll* doll, uint32_t msgId, void* param) {
    switch (msgId) {
    case GM_DOLL_MSG_START_DELAY:
        doll->startDelay = *static_cast<const float*>(param);
        return 1;
    case GM_DOLL_MSG_APPEARANCE:
        GmDollSetAppearance(doll, (uint32_t)(uintptr_t)param);
        return 1;
    case GM_DOLL_MSG_BACKGROUND:
        GmDollSetBackgroundColor(doll, *static_cast<const GmDollBackgroundColor*>(param));
        return 1;
    case GM_DOLL_MSG_PART_MASK: {
        const uint32_t mask = (uint32_t)(uintptr_t)param;
        // Kept even without a composite; GmDollMakePlayer applies it when the player is made.
        if (mask != doll->partMask) {
            doll->partMask = mask;
            GmDollApplyPartMask(doll);
        }
        return 1;
    }
    case GM_DOLL_MSG_MONSTER:
    case GM_DOLL_MSG_MONSTER_NARROW:
        GmDollSetMonster(doll, static_cast<const HComposite*>(param), msgId == GM_DOLL_MSG_MONSTER_NARROW);
        return 1;
    case GM_DOLL_MSG_EQUIP:
        GmDollOnEquip(doll, *static_cast<const GmDollEquip*>(param));
        return 1;
    case GM_DOLL_MSG_MOUSE:
        GmDollSetMouse(doll, *static_cast<const GmDollMouse*>(param));
        return 1;
    case GM_DOLL_MSG_FADE: {
        // Clamping comes first so that the conversion to a byte cannot overflow: 0.5 gives
        // floor(127.5) = 127, and 3.0 gives 255. The backdrop fades by the same value.
        const float value = GmDollClamp01(*static_cast<const float*>(param));
        if (doll->model)
            s_gmDollEnv->setFade(doll->model, (uint8_t)floorf(value * 255.0f));
        if (doll->background)
            doll->background->alpha = value;
        return 1;
    }
    case GM_DOLL_MSG_TEAM_COLORS:
        // A null param withdraws the tabard words, and the colours fall back to the team colour
        // id. The words are copied, so the sender's buffer may go away after the call.
        doll->hasTeamColors = param != nullptr;
        if (param)
            memcpy(doll->teamColors, param, sizeof(doll->teamColors));
        GmDollApplyTeamColors(doll);
        return 1;
    case GM_DOLL_MSG_TEAM_COLOR_ID:
        doll->teamColorId = (uint32_t)(uintptr_t)param;
        GmDollApplyTeamColors(doll);
        return 1;
    case GM_DOLL_MSG_FLAGS:
        GmDollSetFlags(doll, *static_cast<const GmDollFlags*>(param));
        return 1;
    case GM_DOLL_MSG_CAMERA: {
        const GmDollCamera& camera = *static_cast<const GmDollCamera*>(param);
        GmDollSelectPreset(doll, camera.mode, camera.immediate != 0);
        return 1;
    }
    case GM_DOLL_MSG_ITEM_MODEL: {
        const GmDollItemModel& item = *static_cast<const GmDollItemModel*>(param);
        // Id 0 and ids from the limit up are refused before a player is built for them.
        if (!item.compositeId || item.compositeId >= DOLL_COMPOSITE_ITEM_LIMIT) {
            LogMsgA(LOG_DIAGNOSTIC, "GmDoll: composite item %u ignored", item.compositeId);
            return 1;
        }
        // An item model needs a player composite, so one is made if the doll is empty. While a
        // monster is shown the message has no effect.
        if (!doll->compositePlayer && !doll->showsMonster)
            GmDollMakePlayer(doll);
        if (doll->compositePlayer)
            s_gmDollEnv->setItem(doll->compositePlayer, item.compositeId, item.color, item.option);
        return 1;
    }
    default:
        return 0;
    }
}

void GmDollOnMouseDown(GmDoll* doll, const FrameMsgMouse& mouse) {
    // Capturing the cursor keeps motion coming to this frame when a drag leaves it.
    if (doll->rotateEnabled && mouse.button <= 2)
        FrameCaptureCursor(mouse.button);
    // The parent gets a copy, so nothing it writes there reaches the caller's const message.
    FrameMsgMouse copy = mouse;
    FrameNotifyParent(doll->frameId, GM_DOLL_NOTIFY_MOUSE_DOWN, &copy, nullptr);
}

// Turning and zooming come from the same drag, horizontal and vertical. Bit 0x2 of doubleClick
// holds back the turn but not the zoom.
void GmDollOnMotion(GmDoll* doll, const FrameMsgMouse& mouse) {
    if (!(mouse.doubleClick & 0x2)) {
        const float yaw = doll->yaw.value + GM_DOLL_TURN_PER_UNIT * mouse.x;
        // Setting the target too makes the turn follow the mouse directly and cancels a turn still
        // being damped.
        doll->yaw.value = doll->yaw.target = yaw;
    }
    if (doll->cameraMode != DOLL_CAMERA_NONE)
        GmDollZoom(doll, mouse.y * GM_DOLL_ZOOM_PER_UNIT);
}

// The lights and zone are still null if no scene was ever begun. The lights are closed before the
// zone they were created in.
void GmDollDestroy(GmDoll* doll) {
    GmDollReleaseComposites(doll);
    for (HGrLight& light : doll->lights)
        HandleCloseSafe(light);
    HandleCloseSafe(doll->zone);
    if (doll->background) {
        HandleCloseSafe(doll->background->sphere);
        delete doll->background;
    }
    // Without this removal IGmDollFromFrame would read a deleted doll. The order of the list has
    // no meaning, so the cheap unordered delete will do.
    for (unsigned i = 0; i < s_gmDollAll.Count(); ++i) {
        if (s_gmDollAll[i] == doll) {
            s_gmDollAll.DeleteUnordered(i);
            break;
        }
    }
    delete doll;
    --s_gmDollLive;
}

// --- Drawing ------------------------------------------------------------------------

void GmDollColorBytes(uint32_t argb, uint8_t out[3]) {
    // Drops the top byte: 0xFFD1A486 becomes D1, A4, 86.
    out[0] = (uint8_t)(argb >> 16);
    out[1] = (uint8_t)(argb >> 8);
    out[2] = (uint8_t)argb;
}

void GmDollMakeLights(GmDoll* doll) {
    // The zone marks that both lights exist, so they are created once per doll, in the first
    // scene. Intensities and directions follow in GmDollUpdateLights.
    if (doll->zone)
        return;
    doll->zone = GrLightZoneCreate(0);
    for (uint32_t i = 0; i < 2; ++i) {
        uint8_t color[3];
        GmDollColorBytes(s_gmDollLights[i].diffuse, color);
        doll->lights[i] = GrLightCreateInZone(doll->zone, GR_LIGHT_DIRECTIONAL, color, 0);
    }
}

// Runs for every scene, because the directions turn with the yaw and the detail setting can
// change. A nonzero texture detail halves the light: 0.347 * 1.5 is about 0.52, or 0.26 at half.
void GmDollUpdateLights(GmDoll* doll) {
    const float detail = s_gmDollEnv->textureDetail() ? 0.5f : 1.0f;
    for (uint32_t i = 0; i < 2; ++i) {
        const GmDollLightDef& def = s_gmDollLights[i];
        uint8_t diffuse[3], ambient[3];
        GmDollColorBytes(def.diffuse, diffuse);
        GmDollColorBytes(def.ambient, ambient);
        GrLightSetDiffuse(doll->lights[i], diffuse, def.diffuseIntensity * 1.5f * detail);
        GrLightSetAmbient(doll->lights[i], ambient, def.ambientIntensity * detail);
        GrLightSetDirection(doll->lights[i], &doll->lightDirection[i], false);
    }
}

// Builds the backdrop once. After a failure the sphere stays null, the backdrop is left out of
// that frame, and the next draw tries again.
void GmDollMakeBackgroundModel(GmDollBackground* background) {
    if (background->sphere)
        return;
    HGrTexture textures[2] = {};
    const uint32_t files[2] = {122669, 122670};
    for (uint32_t i = 0; i < 2; ++i) {
        wchar_t path[3];
        if (FileIdToPath(files[i], path))
            textures[i] = GrTextureCreateFromFile(path, 0);
    }
    // The material needs both textures, so one that did load is released again.
    if (!textures[0] || !textures[1]) {
        HandleCloseSafe(textures[0]);
        HandleCloseSafe(textures[1]);
        return;
    }
    // The first texture times the sphere's colour and alpha, the second
    // modulating it, each through its own texture transform.
    const uint32_t ops[2] = {GR_TEXOP_LOAD, GM_DOLL_TEXOP_MODULATE};
    const uint32_t layerFlags[2] = {GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_OP_ARG_13 | GR_TEXFLAG_ARG_COLOR_CONSTANT |
                                        GR_TEXFLAG_ARG_ALPHA_CONSTANT,
                                    GR_TEXFLAG_TRANSFORM};
    const int32_t texTransform[2] = {0, 1};
    // A backdrop: it neither tests nor writes depth.
    HGrMaterial material =
        GrMaterialCreate(2, textures, ops, layerFlags, nullptr, texTransform, GM_DOLL_BACKGROUND_MATERIAL_FLAGS, 0);
    // The local handles are given up whether or not the material was made, so the return below
    // leaks neither texture.
    HandleClose(textures[0]);
    HandleClose(textures[1]);
    if (!material)
        return;
    const float centre[2] = {0, 0};
    background->sphere = GrBuildSphereModel(centre, 131.2625f, -131.2625f, 131.2625f, 32, material);
    HandleClose(material);
    if (!background->sphere)
        return;
    // Around the origin: its world transform is the identity.
    GrTransformPush(GR_TRANSFORM_MODEL);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrModelSetTransform(background->sphere, 0);
    GrTransformPop(GR_TRANSFORM_MODEL, 1);
}

// Draws the backdrop with its own fixed camera, so that it does not turn or zoom with the
// character. The projection and view are pushed and popped around it, because the character's own
// are still in place.
void GmDollDrawBackground(GmDoll* doll) {
    GmDollBackground* background = doll->background;
    if (!background || !(doll->styles & DOLL_STYLE_BACKGROUND) || GrDeviceGetDebugMode(nullptr))
        return;
    GmDollMakeBackgroundModel(background);
    if (!background->sphere)
        return;
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    FrameSetProjection(doll->frameId, GM_DOLL_FOV_DEFAULT, 48000.0f, 0);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const MathVec3 eye{0, 220.22f, 0}, origin{0, 0, 0}, up{0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &origin, &up);
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    // The layers drift opposite ways at different speeds. Scroll grows by 0.1 a second, so before
    // scaling the first moves 0.04 a second and the second -0.06.
    const MathVec3 shift0{background->scroll * 0.4f, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shift0);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 6.141414f);
    GrModelSetTextureTransform(background->sphere, 0);
    // Reset to identity, or the second layer would inherit the first one's shift and scale.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 shift1{-background->scroll * 0.6f, 0, 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shift1);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, 3.878788f);
    GrModelSetTextureTransform(background->sphere, 1);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
    const MathVec3& c = background->color.value;
    // Clamps before converting, since a negative or large float does not fit the byte: 0.5 gives
    // 127 and 1.2 gives 255. An unclamped channel would spill into its neighbour in the packed
    // colour.
    const auto byte = [](float v) { return (uint32_t)(v < 0 ? 0 : v > 1 ? 255 : v * 255.0f); };
    const GrColor color = {byte(background->alpha) << 24 | byte(c.x) << 16 | byte(c.y) << 8 | byte(c.z)};
    GrModelSetColor(background->sphere, &color);
    GrModelAttachView(background->sphere);
    GrDeviceDrawModels(nullptr, 1, &background->sphere, 0);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

// Sets up the doll's camera and leaves two transforms and a model view pushed. GmDollRealEndScene
// pops them, so the two must be called as a pair.
void GmDollRealBeginScene(GmDoll* doll) {
    GmDollMakeLights(doll);
    GmDollUpdateLights(doll);
    GrTransformPush(GR_TRANSFORM_PROJECTION);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const MathVec3 up{0, 0, -1};
    GrTransformLookAt(GR_TRANSFORM_VIEW, &doll->eye, &doll->target.value, &up);
    FrameSetProjection(doll->frameId, doll->fov.value, GM_DOLL_FAR, 0);
    MathVec3 centre, direction;
    // Read back from the transforms just set, so this must come after the look-at and the
    // projection. The model code then gets the doll's camera as its view instead of the game's.
    GrTransformUnprojectPoint(&centre, 0, 0, false);
    GrTransformGetPickDirection(&direction, 0, 0);
    ModelPushViewCopy();
    ModelSetView(centre.x, centre.y, centre.z, direction.x, direction.y, direction.z);
}

void GmDollRealEndScene(GmDoll* doll, bool drawCharacter) {
    ModelPopView();
    // A model can be present and still have contributed nothing to the list, and then &models[0]
    // must not be taken.
    const bool character = drawCharacter && doll->models.Count();
    if (character) {
        // Must happen while the doll's view is still pushed; GmDollDrawBackground later puts its
        // own in place for the sphere.
        GrModelsAttachView(doll->models.Count(), &doll->models[0]);
        GrModelsSetLightZone(doll->models.Count(), &doll->models[0], doll->zone);
    }
    // Fog and haze are switched off under a pushed state, so the pop below gives the surrounding
    // scene its settings back.
    GrDevicePushState(nullptr);
    const GrColor black = {0};
    GrDeviceSetFog(nullptr, &black, 0, 0);
    GrDeviceSetHaze(nullptr, 0, 0);
    const GrColor clear = {0xFF000000u};
    // Only depth is cleared: what is already on the screen stays visible round the doll but cannot
    // hide it.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &clear);
    // The backdrop writes no depth, so it has to be drawn before the character or it would cover
    // it.
    GmDollDrawBackground(doll);
    if (character)
        GrDeviceDrawModels(nullptr, doll->models.Count(), &doll->models[0], 0);
    GrDevicePopState(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_PROJECTION, 1);
}

}  // namespace

// --- Camera arithmetic ------------------------------------------------------------

const GmDollPreset& IGmDollPreset(uint32_t mode) {
    ASSERT(mode < DOLL_CAMERA_PRESETS);
    return s_gmDollPresets[mode];
}

// Places the eye on a circle around the target. At t = 0 it is nearEye, a little inward and above
// the target; at t = 1 it is farEye, on the full orbit and offset by zOffset. IGmDollDraw passes
// the zoom as t.
MathVec3 IGmDollEye(const MathVec3& target, float yaw, float zOffset, float t) {
    const float c = cosf(yaw), s = sinf(yaw);
    const MathVec3 farEye{target.x + GM_DOLL_ORBIT * c, target.y + GM_DOLL_ORBIT * s, target.z + zOffset};
    const MathVec3 nearEye{target.x + GM_DOLL_ORBIT * GM_DOLL_NEAR_SCALE * c,
                           target.y + GM_DOLL_ORBIT * GM_DOLL_NEAR_SCALE * s, target.z - GM_DOLL_NEAR_RISE};
    MathVec3 eye;
    MathLerp3(&eye, nearEye, farEye, t);
    return eye;
}

// Starts from the horizontal view direction, turns it about the vertical and then tilts it about
// the sideways axis. With zero turn and tilt the result is the view direction itself: yaw 0 gives
// (-1, 0, 0).
MathVec3 IGmDollLightDirection(uint32_t light, float yaw) {
    ASSERT(light < 2);
    const GmDollLightDef& def = s_gmDollLights[light];
    const MathVec3 down{0, 0, -1};
    const MathVec3 view{-cosf(yaw), -sinf(yaw), 0};
    MathVec3 d;
    MathRotateAboutAxis3(&d, view, down, def.turn);
    MathVec3 axis;
    // The direction is still horizontal here and thus never parallel to the vertical, so the cross
    // product has a length to normalize.
    Vec3Normalized(&axis, Vec3Cross(d, down));
    MathVec3 out;
    MathRotateAboutAxis3(&out, d, axis, def.tilt);
    return out;
}

float IGmDollComputedFov(float extent) {
    // Half the angle spans the extent at orbit distance, hence the factor 2: an extent equal to
    // the orbit gives 2 * pi / 4 = pi / 2. Small extents are held at GM_DOLL_FOV_NARROW.
    const float fov = 2.0f * atan2f(extent, GM_DOLL_ORBIT);
    return fov < GM_DOLL_FOV_NARROW ? GM_DOLL_FOV_NARROW : fov;
}

// Expects an angle within one half turn either way, as atan2f gives. For angle 3.0 and current
// -3.0 the candidates are 3.0, 9.28 and -3.28, and -3.28 wins with a turn of 0.28 instead of 6.
// The result is near the reduced current yaw, so the caller must reduce its own yaw likewise.
float IGmDollNearestYaw(float angle, float current) {
    float reduced = fmodf(current, GM_DOLL_TWO_PI);
    const float candidates[3] = {angle, angle + GM_DOLL_TWO_PI, angle - GM_DOLL_TWO_PI};
    float best = candidates[0];
    for (float candidate : candidates)
        if (fabsf(candidate - reduced) < fabsf(best - reduced))
            best = candidate;
    return best;
}

// --- State for the tests and the scene --------------------------------------------------

const GmDollEnv* GmDollSetEnv(const GmDollEnv* env) {
    const GmDollEnv* old = s_gmDollEnv;
    s_gmDollEnv = env ? env : &s_gmDollRealEnv;
    return old;
}

const GmDollEnv* GmDollRealEnv() {
    return &s_gmDollRealEnv;
}

// A table in which calls that change or close a composite do nothing. createPlayer, getModel and
// duplicate remain the real ones, so a caller without composites has to replace those it will
// reach.
GmDollEnv IGmDollEnvWithoutComposites() {
    GmDollEnv env = s_gmDollRealEnv;
    // Reports success, so that GmDollSetAppearance does not rebuild the player.
    env.setAppearance = [](HComposite, uint32_t) { return 1; };
    env.setVisibility = [](HComposite, uint32_t, uint32_t, uint32_t, uint32_t) {};
    env.setItem = [](HComposite, uint32_t, uint32_t, uint32_t) {};
    env.setTabard = [](HComposite, const uint32_t*, uint32_t) {};
    env.setTeamColor = [](HComposite, uint32_t) {};
    env.clearTabard = [](HComposite) {};
    env.setSlot = [](HComposite, HModel, const uint32_t*, const uint32_t*, uint32_t, uint32_t) {};
    env.closeComposite = [](HComposite) {};
    return env;
}

GmDoll* IGmDollFromFrame(uint32_t frameId) {
    for (unsigned i = 0; i < s_gmDollAll.Count(); ++i)
        if (s_gmDollAll[i]->frameId == frameId)
            return s_gmDollAll[i];
    return nullptr;
}

// Copies the present state without advancing it. The eye and the light directions are those of the
// last draw, not of messages received since.
void IGmDollGetView(const GmDoll* doll, GmDollView* view) {
    view->target = doll->target.value;
    view->eye = doll->eye;
    view->fov = doll->fov.value;
    view->fovTarget = doll->fov.target;
    view->yaw = doll->yaw.value;
    view->yawTarget = doll->yaw.target;
    view->zoom = doll->zoom.value;
    view->zoomTarget = doll->zoom.target;
    view->zOffset = doll->zOffset;
    view->cameraMode = doll->cameraMode;
    view->presetApplied = doll->presetApplied;
    view->pendingPreset = doll->pendingPreset;
    view->narrow = doll->narrow;
    view->variantsKnown = doll->variantsKnown;
    view->light[0] = doll->lightDirection[0];
    view->light[1] = doll->lightDirection[1];
}

HComposite IGmDollGetComposite(const GmDoll* doll) {
    return doll->compositeBasic;
}
HModel IGmDollGetModel(const GmDoll* doll) {
    return doll->model;
}
uint32_t IGmDollGetFlags(const GmDoll* doll) {
    return doll->flags;
}
uint32_t IGmDollGetPartMask(const GmDoll* doll) {
    return doll->partMask;
}
uint32_t IGmDollGetItem(const GmDoll* doll, uint32_t slot) {
    ASSERT(slot < DOLL_EQUIP_SLOTS);
    return doll->items[slot];
}
uint32_t IGmDollGetAppearance(const GmDoll* doll) {
    return doll->appearance;
}
// Returns false and leaves the outputs untouched while no background colour has been set.
bool IGmDollGetBackground(const GmDoll* doll, float color[3], float* alpha, float* scroll) {
    if (!doll->background)
        return false;
    color[0] = doll->background->color.value.x;
    color[1] = doll->background->color.value.y;
    color[2] = doll->background->color.value.z;
    *alpha = doll->background->alpha;
    *scroll = doll->background->scroll;
    return true;
}
uint32_t IGmDollGetFrame(const GmDoll* doll) {
    return doll->frameId;
}
// The list is filled and emptied within IGmDollDraw, so it has content only during that call, for
// instance inside endScene.
const TArray<HGrModel>& IGmDollGetDrawList(const GmDoll* doll) {
    return doll->models;
}
int IGmDollDeliver(uint32_t frameId, uint32_t msgId, void* param) {
    GmDoll* doll = IGmDollFromFrame(frameId);
    ASSERT(doll);
    // The header points at this local and not at the frame's real slot, so whatever GmDollProc
    // writes to the slot is lost on return.
    void* slot = doll;
    const FrameMsgHdr hdr = {frameId, msgId, &slot, FrameTestStyles(frameId, ~0u), 0, 0};
    return GmDollProc(&hdr, param, nullptr);
}

uint32_t IGmDollGetLiveCount() {
    return s_gmDollLive;
}

// Renders one frame: damp the values, settle the preset, derive eye and lights, then draw. The
// order matters, because each step reads what the one before it has written.
void IGmDollDraw(GmDoll* doll, float seconds) {
    MathSmoothDamp(&doll->fov, seconds);
    MathSmoothDamp(&doll->yaw, seconds);
    MathSmoothDamp(&doll->zoom, seconds);
    MathSmoothDamp3(&doll->target, seconds);
    if (GmDollBackground* background = doll->background) {
        MathSmoothDamp3(&background->color, seconds);
        // The wrap keeps the scroll small enough for a float to go on resolving the tiny step of
        // each frame.
        background->scroll = fmodf(background->scroll + seconds / 10.0f, 4096.0f);
    }
    if (doll->model && !doll->variantsKnown && s_gmDollEnv->isLoaded(doll->model) &&
        s_gmDollEnv->hasTransforms(doll->model)) {
        doll->variantsKnown = true;
    }
    if (doll->variantsKnown && doll->pendingPreset != DOLL_CAMERA_NONE) {
        const uint32_t mode = doll->pendingPreset;
        // Cleared before applying, so that the request is carried out once.
        doll->pendingPreset = DOLL_CAMERA_NONE;
        GmDollApplyPreset(doll, mode, doll->pendingImmediate);
    }
    if (doll->cameraMode != DOLL_CAMERA_NONE) {
        // Runs after damping, so target and field of view follow this frame's zoom and replace
        // what was damped above.
        GmDollFitPreset(doll);
    } else if (doll->presetApplied == GM_DOLL_CAMERA_FOLLOW_PRESET && doll->variantsKnown) {
        // This preset is measured again every frame, so the target keeps up with the animated
        // model. Only the target is moved; the damping smooths the motion.
        GmDollMeasurePreset(doll, GM_DOLL_CAMERA_FOLLOW_PRESET);
        doll->target.target = doll->presetPoint;
    }
    doll->eye = IGmDollEye(doll->target.value, doll->yaw.value, doll->zOffset, doll->zoom.value);
    for (uint32_t i = 0; i < 2; ++i)
        doll->lightDirection[i] = IGmDollLightDirection(i, doll->yaw.value);

    doll->models.Truncate(0);
    // Without a character the scene is still begun and ended, since the backdrop may have to be
    // drawn.
    const bool drawCharacter = doll->partMask != ~0u && doll->model;
    float step = seconds;
    if (drawCharacter) {
        // The model is drawn but its animation stands still until the delay has run out. With 0.05
        // left and a frame of 0.1 seconds this frame still has step 0, and the next one runs
        // normally. The delay counts down only while the character is drawn.
        if (doll->startDelay > 0) {
            doll->startDelay -= seconds;
            step = 0;
        }
    }
    // beginScene sets the view that draw needs, draw fills the list, and endScene puts the list on
    // the screen.
    s_gmDollEnv->beginScene(doll);
    if (drawCharacter)
        s_gmDollEnv->draw(doll->model, step, &doll->models);
    s_gmDollEnv->endScene(doll, drawCharacter);
    // The handles belong to the model, so none are kept past the frame.
    doll->models.Truncate(0);
}

// The frame's parameter slot holds the doll. Class info, create and destroy are handled first, as
// they do not need an existing doll; any other message without one goes to the default procedure.
int GmDollProc(const FrameMsgHdr* hdr, void* param, void* out) {
    GmDoll* doll = hdr->param ? static_cast<GmDoll*>(*hdr->param) : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->styles |= FRAME_STYLE_VIEWPORT;
        return 0;
    case FRAME_MSG_CREATE: {
        doll = new GmDoll;
        ++s_gmDollLive;
        s_gmDollAll.Add(doll);
        doll->frameId = hdr->frameId;
        doll->styles = hdr->styles;
        *hdr->param = doll;
        // Equals what GmDollSetMouse sets for the doll's defaults, rotation on and no camera mode.
        FrameSetMouseFlags(hdr->frameId, 21, ~21u);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (doll)
            GmDollDestroy(doll);
        *hdr->param = nullptr;
        return 0;
    default:
        break;
    }
    if (!doll)
        return FrameDefProc(hdr, param, out);
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN:
        GmDollOnMouseDown(doll, *static_cast<const FrameMsgMouse*>(param));
        return 1;
    case FRAME_MSG_MOUSE_HOVER: {
        FrameNotifyParent(doll->frameId, GM_DOLL_NOTIFY_HOVER, param, nullptr);
        // The parent is told, and the default procedure still gets the message.
        break;
    }
    case FRAME_MSG_MOUSE_MOTION:
        GmDollOnMotion(doll, *static_cast<const FrameMsgMouse*>(param));
        return 1;
    case FRAME_MSG_MOUSE_WHEEL:
        // The wheel's amount arrives in the button field as a signed number, hence the cast: -120
        // gives -0.12 and moves the zoom by -0.24. Without the cast to int32_t it would be a huge
        // positive value. With no camera mode the wheel is swallowed.
        if (doll->cameraMode != DOLL_CAMERA_NONE)
            GmDollZoom(doll, (float)(int32_t) static_cast<const FrameMsgMouse*>(param)->button * GM_DOLL_ZOOM_PER_UNIT);
        return 1;
    case FRAME_MSG_RENDER:
        IGmDollDraw(doll, static_cast<const FrameMsgRender*>(param)->seconds);
        return 1;
    default:
        // The doll's own messages form one contiguous range, so a new id must lie inside it to
        // reach GmDollOnMessage.
        if (hdr->msgId >= GM_DOLL_MSG_START_DELAY && hdr->msgId <= GM_DOLL_MSG_LAST)
            return GmDollOnMessage(doll, hdr->msgId, param);
        break;
    }
    return FrameDefProc(hdr, param, out);
}
