// Two controls that put models into the interface.
//
// The drag model shows one ready-made graphics model; the item windows use
// it as the procedure of the drag frame that follows the cursor. No base
// procedure; transparent to the mouse. Create parameter: a pointer to a
// model handle, or null (the control keeps a reference of its own).
//
// The model view renders one animated model of the model system in a 3-D
// scene of its own, drawn when the frame is rendered: a camera at the eye
// looking at the target, one directional light with an ambient part. It
// draws nothing while it has no model or no light. Built on the control
// instance; no base procedure; no create parameter. Its frame is a viewport
// (FRAME_STYLE_VIEWPORT is added at creation): the render message reaches
// viewport frames only.
#pragma once

#include <cstdint>

#include "base/rtl/math.h"
#include "engine/controls/ctl.h"

enum : uint32_t {
    CTL_DRAG_MODEL_MSG_SET_MODEL = 70,  // param: const HGrModel* (the model or null); redraws
};

int CtlDragModelProc(const FrameMsgHdr* hdr, void* param, void* out);

// Parameter of CTL_3DMODEL_MSG_SET_LIGHT. Both intensities 0: no light.
struct Ctl3dModelLight {
    uint8_t ambientColor[3];  // R, G, B
    float ambientIntensity;
    MathVec3 direction;
    uint8_t lightColor[3];  // R, G, B
    float lightIntensity;
};

// Parameter of CTL_3DMODEL_MSG_PLAY_SEQUENCE.
struct Ctl3dModelSequence {
    uint32_t flags;
    uint32_t sequence;
};

enum : uint32_t {
    CTL_3DMODEL_MSG_SET_EYE = 70,        // param: const MathVec3*
    CTL_3DMODEL_MSG_SET_LIGHT = 71,      // param: const Ctl3dModelLight*
    CTL_3DMODEL_MSG_SET_MODEL = 73,      // param: the model file (archive file id path)
    CTL_3DMODEL_MSG_PLAY_SEQUENCE = 74,  // param: const Ctl3dModelSequence*
    CTL_3DMODEL_MSG_SET_TARGET = 75,     // param: const MathVec3*
};

// The model's flags at creation.
constexpr uint32_t CTL_3DMODEL_CREATE_FLAGS = 50;

int Ctl3dModelProc(const FrameMsgHdr* hdr, void* param, void* out);
void Ctl3dModelSetEye(uint32_t frameId, const MathVec3& eye);
void Ctl3dModelSetLight(uint32_t frameId, const MathVec3& direction, const uint8_t color[3], float intensity,
                        const uint8_t ambientColor[3], float ambientIntensity);
void Ctl3dModelSetModel(uint32_t frameId, const wchar_t* modelFile);
void Ctl3dModelPlaySequence(uint32_t frameId, uint32_t sequence, uint32_t flags);
void Ctl3dModelSetTarget(uint32_t frameId, const MathVec3& target);
