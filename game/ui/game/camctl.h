// The camera's controllers: each turns one situation (following the player,
// a cinematic, death, observing) into goals for the camera parameters once
// a frame. What they ask of the game comes through CamCtlWorld.
#pragma once

#include <cstdint>

#include "game/ui/game/gmcamobj.h"

struct CamCtlWorld {
    bool (*agentValid)(uint32_t agent);
    MathVec3 (*agentPosition)(uint32_t agent);
    MathVec2 (*agentDirection)(uint32_t agent);
    float (*agentHeight)(uint32_t agent);
    uint32_t (*agentCharFlags)(uint32_t agent);
    // The controlled character's facing, and turning it.
    MathVec2 (*charDirection)();
    void (*charSetDirection)(const MathVec2& dir);
    bool (*charTurnedRecently)();
    // Flag preference 91: keep the view while driving.
    bool (*keepViewPreference)();
    // The cinematic's camera for this frame; returns its flags (bit 0 ended,
    // bit 1 smooth).
    uint32_t (*cineCamera)(float dt, MathVec3* eye, MathVec3* lookAt, float* fov);
    void (*setMode)(uint32_t mode, bool on);
    float (*defaultFov)();
    float (*sensitivity)();
    // A map marker's position (false: no record for it) and the ground.
    bool (*markerGet)(uint32_t marker, MathVec2* pos);
    float (*altitude)(float x, float y);
};
void CamCtlSetWorld(const CamCtlWorld* world);

// The close-up latch shared by every controller: set by zooming fully in
// while following; the distance limits are then [1, 2].
bool CamCloseUpLatched();
float CamCloseUpCounter();
void CamCloseUpClear();

// Defaults: mouse and wheel as the parameters handle them, nothing else.
class CamControllerBase : public CamController {
public:
    void OnMouse(CamParams* params, uint32_t flags, float dx, float dy) override;
    void OnWheel(CamParams* params, float clicks) override;
    void OnEffectAdded(uint32_t) override {}
    void OnEffectRemoved(uint32_t) override {}
    void Detach(CamParams*) override {}
};

// The controller of a kind (null for a kind not made here).
std::unique_ptr<CamController> CamMakeController(CamParams* params, GmCamKind kind, uint32_t agent, uint32_t marker,
                                                 uint32_t faceAgent);

// The overview's weight of the automatic turn after the user's own rotation:
// 0 for 2 s, back to 1 over the next 5.
float CamOverviewTurnWeight(float sinceRotate);
