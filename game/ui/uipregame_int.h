// Internals of the pre-game scene shared with its tests: the camera's
// geometry and framing rules and a view of the scene's state.
#pragma once

#include <cstdint>
#include <list>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/grlight.h"
#include "engine/model/model.h"
#include "game/ui/char/uichmodel.h"
#include "game/ui/char/uicharselect.h"
#include "game/ui/char/uicharsummary.h"
#include "game/ui/uipregame.h"

// Child codes of the scene.
enum : uint32_t {
    UI_PREGAME_CHILD_LOGIN = 0,
    UI_PREGAME_CHILD_SELECT = 1,
    UI_PREGAME_CHILD_PVPPVM = 2,
    UI_PREGAME_CHILD_DNSTAT = 3,
};

// Frame timers of the scene.
enum : uint32_t {
    UI_PREGAME_TIMER_EQUIP = 1,  // applies the items whose files arrived
    UI_PREGAME_TIMER_MUSIC = 2,  // plays the music once its file is there
};

// Archive files of the scene.
enum : uint32_t {
    UI_PREGAME_FILE_SCENE = 301007,
    UI_PREGAME_FILE_MARKER = 301072,
    UI_PREGAME_FILE_ENV_BASIC = 300852,
    UI_PREGAME_FILE_ENV_DETAILED = 300851,
    UI_PREGAME_FILE_REFLECT = 229360,
    UI_PREGAME_FILE_STAND = 164377,
    UI_PREGAME_FILE_BACKDROP = 301069,
    UI_PREGAME_FILE_PART_A = 301016,
    UI_PREGAME_FILE_PART_B = 301026,
    UI_PREGAME_FILE_MUSIC = 134812,
    UI_PREGAME_FILE_AMBIENCE = 96693,
    UI_PREGAME_LINK_SPOT = 36543,    // link point of the scene model: the character spot
    UI_PREGAME_LINK_MARKER = 39456,  // link point of a character: the focus marker
};

// Camera modes and what each lets the player do.
enum : uint32_t {
    UI_PREGAME_CAMERA_LOGIN = 0,
    UI_PREGAME_CAMERA_BODY = 1,
    UI_PREGAME_CAMERA_CLOSE = 2,
    UI_PREGAME_CAMERA_SELECT = 3,
    UI_PREGAME_CAMERA_MODES = 4,
    UI_PREGAME_ALLOW_PITCH = 1,
    UI_PREGAME_ALLOW_YAW = 2,
    UI_PREGAME_ALLOW_ZOOM = 4,
};

constexpr float UI_PREGAME_PITCH_MIN = -0.24504423f;
constexpr float UI_PREGAME_PITCH_MAX = 0.9424779f;
constexpr float UI_PREGAME_DISTANCE_MIN = 85.0f;
constexpr float UI_PREGAME_DISTANCE_MAX = 250.0f;
constexpr float UI_PREGAME_DRAG_RADIANS = 0.0013962634f;  // per unit of mouse movement
constexpr float UI_PREGAME_DRAG_ZOOM = -750.0f;           // per unit of vertical movement
constexpr float UI_PREGAME_WHEEL_ZOOM = 13.75f;           // per notch (120) toward the spot
constexpr float UI_PREGAME_DEFAULT_HEIGHT = 70.0f;

// Where the camera is: eye and target from yaw, pitch, distance and the
// look offset (ox sideways, oy up) around the spot. Negative z is up.
void IUiPregameCameraPoints(const MathVec3& spot, float yaw, float pitch, float distance,
                            const MathVec2& look, MathVec3* eye, MathVec3* target);
// The angle wrapped into (-pi, pi].
float IUiPregameWrapAngle(float angle);
// The vertical span of the view at the spot's horizontal distance from the
// bottom point: eye E, bottom and top centre of the near plane B and T.
float IUiPregameVisibleSpan(const MathVec3& eye, const MathVec3& bottom, const MathVec3& top,
                            const MathVec3& spot);
// The look offset that frames a character of the heights {current, first,
// second} in a view of the span.
MathVec2 IUiPregameLookOffset(uint32_t mode, const float heights[3], float span);
// The interaction bits of a camera mode.
uint32_t IUiPregameModeAllows(uint32_t mode);

// The scene.
enum : uint32_t {
    UI_PREGAME_MODEL_SCENE,
    UI_PREGAME_MODEL_MARKER,
    UI_PREGAME_MODEL_ENV_BASIC,
    UI_PREGAME_MODEL_ENV_DETAILED,
    UI_PREGAME_MODEL_REFLECT,
    UI_PREGAME_MODEL_STAND,
    UI_PREGAME_MODEL_BACKDROP,
    UI_PREGAME_MODEL_PART_A,
    UI_PREGAME_MODEL_PART_B,
    UI_PREGAME_MODELS,
};

struct UiPregameSlot {
    Uichmodel* model;  // null: an empty slot
    wchar_t name[UI_CHAR_NAME_CHARS];
};

// Items waiting for their files.
struct UiPregameJob {
    uint32_t slot;
    UiCharSummary summary;
};

struct UiPregameScene {
    uint32_t frame;
    HGrLight sceneLight;
    HModel models[UI_PREGAME_MODELS];
    MathSmoothDampValue pitch;
    MathSmoothDampValue2 look;
    MathSmoothDampValue distance;
    MathSmoothDampValue fov;
    float heights[3];  // current, first and second height of the framed character
    MathSmoothDampValue yaw;
    MathSmoothDampValue blend;
    double clock;
    float lightClock;
    uint32_t cameraMode;
    MathVec3 eye, target;
    uint32_t charCreation;  // slot of the character being created; -1 none
    MathVec3 spotPosition, spotFacing;
    uint32_t selected, savedSelection;  // -1 none
    TArray<UiPregameSlot> slots;
    uint32_t createSlot;  // chosen for creation; -1 none
    std::list<UiPregameJob> jobs;
    HGrLightZone zone;
    HGrLight zoneLights[2];
    TArray<HGrModel> lists[2];
    TArray<HGrModel> charModels;  // the focused character's models of this frame
    HGrTexture reflectTarget;  // the render target last put into the reflecting surface (not held)
    float visibleSpan;         // of the last framing
};

// The live scene, null when none.
const UiPregameScene* IUiPregameGetScene();
// Puts the camera at pitch, yaw and distance at once (value and target), so
// that a test can start from a known place.
void IUiPregameSetCameraValues(float pitch, float yaw, float distance);
