// The game camera object: the eleven mode flags and the controller kind they
// choose, the controller's rebuild, the effect table, shake, the reverse view
// and the own character's fade. What it asks of the rest of the game comes
// through GmCamHost; the controllers are made by the host's factory. Game
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "game/ui/game/camparams.h"

enum GmCamMode : uint32_t {
    GMCAM_MODE_CINEMATIC,
    GMCAM_MODE_DEATH,
    GMCAM_MODE_FREE_FLY,
    GMCAM_MODE_DRIVE,
    GMCAM_MODE_KEY_WALK,
    GMCAM_MODE_MOUSE_LOOK,
    GMCAM_MODE_MOUSE_WALK,
    GMCAM_MODE_OBSERVER,
    GMCAM_MODE_OVERVIEW,
    GMCAM_MODE_OUTPOST,
    GMCAM_MODE_DUEL,
    GMCAM_MODES
};

// The controller kinds.
enum GmCamKind : uint32_t {
    GMCAM_KIND_FOLLOW,
    GMCAM_KIND_CINEMATIC,
    GMCAM_KIND_DEATH_ORBIT,
    GMCAM_KIND_FREE_FLY,
    GMCAM_KIND_DRIVE_FOLLOW,
    GMCAM_KIND_KEY_WALK_FOLLOW,
    GMCAM_KIND_MOUSE_WALK_FOLLOW,
    GMCAM_KIND_OBSERVER,
    GMCAM_KIND_OVERVIEW,
    GMCAM_KIND_DUEL,
};

// The skill of a removed effect that is not in the table: no skill.
constexpr uint32_t GMCAM_NO_SKILL = 3433;
// The skill whose effect keeps the own character from fading.
constexpr uint32_t GMCAM_SKILL_NO_FADE = 2504;

// Turns an agent or a script into goals for the parameters.
class CamController {
public:
    virtual ~CamController() = default;
    // False: the view could not be placed this frame (the outputs keep the
    // last frame's view).
    virtual bool Update(CamParams* params, float dt, uint32_t agent) = 0;
    virtual void OnMouse(CamParams* params, uint32_t flags, float dx, float dy) = 0;
    virtual void OnWheel(CamParams* params, float clicks) = 0;
    virtual void OnEffectAdded(uint32_t skill) = 0;
    virtual void OnEffectRemoved(uint32_t skill) = 0;
    virtual void Detach(CamParams* params) = 0;
};

struct GmCamHost {
    bool (*agentValid)(uint32_t agent);
    uint32_t (*playerAgent)();
    void (*setFade)(uint32_t agent, uint8_t alpha);
    void (*setOwnHidden)(bool hidden);
    uint32_t (*mapId)();
    float (*randomFloat)();  // in [0, 1)
    // A controller of the kind; agent or marker (the other 0) for the
    // observer kinds, the face agent for the follow kinds.
    // The parameters are the camera's, for the controller to start from.
    std::unique_ptr<CamController> (*make)(CamParams* params, GmCamKind kind, uint32_t agent, uint32_t marker,
                                           uint32_t faceAgent);
};

// The kind that the flags choose: the first of free fly, overview,
// observer, cinematic, death, duel, mouse walk, drive, key walk; else follow.
GmCamKind GmCamKindForModes(const uint8_t modes[GMCAM_MODES]);
// True for the skills of a duel while the map is one of the duel maps.
bool GmCamIsDuelSkill(uint32_t mapId, uint32_t skill);
// The own character's opacity for a squared eye-to-look-at distance; 255
// (and no agent) from 65 units on.
uint8_t GmCamFadeAlpha(float distanceSquared, bool* fade);
// The smooth shake's blend of three successive offsets at t in [0, 1].
MathVec3 Vec3SplineBlend(float t, const MathVec3& p0, const MathVec3& p1, const MathVec3& p2);
// The starting view of a map: look-at 80 above the ground at (x, y), eye 400
// behind it along the yaw at pitch 0.224.
void GmCamGetDefaultView(float x, float y, float groundZ, float yaw, MathVec3* eye, MathVec3* lookAt);

struct GmCamEffect {
    uint32_t skill, level;
};

class GmCamObject {
public:
    explicit GmCamObject(const GmCamHost* host);
    ~GmCamObject();

    void Reset();  // all mode flags off, then the object reset
    void SetMode(uint32_t mode, bool on);
    bool GetMode(uint32_t mode) const;
    void SetAgent(uint32_t agent);
    void ForgetAgent(uint32_t agent);
    void SetMarker(uint32_t marker);
    void SetFaceAgent(uint32_t agent);
    void AddEffect(uint32_t effectId, uint32_t skill, uint32_t level);
    void RemoveEffect(uint32_t effectId);
    void Mouse(uint32_t buttons, float dx, float dy);
    void Wheel(float clicks);
    void SetRotateSpeed(float x, float y);
    void SetReverse(bool on);
    void SetFov(float degrees);
    void SetMouseSensitivity(float factor);
    void Shake(float magnitude, float seconds);
    void ShakeSmooth(float magnitude, float period, float seconds);
    void Update(float dt, MathVec3* eye, MathVec3* lookAt, float* fov);
    void GetView(MathVec3* eye, MathVec3* lookAt, float* fov);

    CamParams& Params() { return m_params; }
    GmCamKind Kind() const { return m_kind; }
    uint32_t Agent() const { return m_agent; }
    uint32_t Marker() const { return m_marker; }
    uint32_t FaceAgent() const { return m_faceAgent; }
    const CamController* Controller() const { return m_controller.get(); }
    float DefaultFov() const { return m_defaultFov; }
    float Sensitivity() const { return m_sensitivity; }

private:
    void ResetObject();
    void Rebuild();
    void ComputeView(bool allowReverse, MathVec3* eye, MathVec3* lookAt, float* fov);
    MathVec3 DrawOffset(float magnitude);
    void Fade(const MathVec3& eye, const MathVec3& lookAt);

    const GmCamHost* m_host;
    uint8_t m_modes[GMCAM_MODES] = {};
    uint32_t m_agent = 0;
    CamParams m_params{};
    std::unique_ptr<CamController> m_controller;
    MathVec2 m_rotateSpeed{0, 0};
    uint32_t m_fadedAgent = 0;
    uint8_t m_fadeAlpha = 255;
    uint32_t m_faceAgent = 0;
    MathVec3 m_lastEye{1, 1, 1}, m_lastTarget{0, 0, 0};
    uint32_t m_marker = 0;
    bool m_reverse = false;
    float m_shakeTime = 0, m_jitterMagnitude = 0, m_shakeSmooth = 0;
    GmCamKind m_kind = GMCAM_KIND_FOLLOW;
    float m_shakeMagnitude = 0, m_shakePeriod = 0, m_shakePhase = 0;
    MathVec3 m_shakePrev{0, 0, 0}, m_shakeCur{0, 0, 0}, m_shakeNext{0, 0, 0};
    std::unordered_map<uint32_t, GmCamEffect> m_effects;
    float m_defaultFov = 75.0f * 3.14159265f / 180.0f;
    float m_sensitivity = 1.0f;
};
