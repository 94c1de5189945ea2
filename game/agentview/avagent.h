// The base agent view: what every view of an agent (character, gadget,
// item) shares. It follows its agent's point, direction and velocity each
// frame, places its model on the ground, turns it smoothly, fades it with
// the distance to the camera, keeps the hover and selection rings, decides
// when the name plate shows and answers picking and queries. Game thread
// only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/list.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/model/model.h"
#include "engine/services/partition.h"
#include "game/agentview/avenv.h"

// View types.
enum : uint32_t {
    AV_TYPE_CHAR = 219,
    AV_TYPE_GADGET = 512,
    AV_TYPE_ITEM = 1024,
};

// The view flag word.
enum : uint32_t {
    AV_FLAG_GROUND_FAILED = 0x1,    // the last ground query found nothing
    AV_FLAG_DRAWN = 0x2,            // drawn this frame
    AV_FLAG_SCRIPTED_FADE = 0x4,    // a scripted fade holds the fade limit
    AV_FLAG_UNDER_CURSOR = 0x8,     // on the manager's cursor-tracking list
    AV_FLAG_HOVERED = 0x10,
    AV_FLAG_NEAR_PLAYER = 0x20,     // within 1500 units of the player
    AV_FLAG_GROUND_ALIGNED = 0x40,
    AV_FLAG_SELECTED = 0x80,
    AV_FLAG_TARGETED = 0x100,
    AV_FLAG_HIDDEN = 0x200,         // the hide-all counter
    AV_FLAG_PLATE = 0x400,          // accepted by name-plate mask 1
    AV_FLAG_NO_NEAR_PLATE = 0x800,
    AV_FLAG_NEAR_PLATE = 0x1000,    // accepted by name-plate mask 2
    AV_FLAG_TURN_UP = 0x2000,
    AV_FLAG_TURN_DOWN = 0x4000,
};

// UI messages of the views.
enum : uint32_t {
    AV_MSG_PLATE_SHOWN = 0x10000019,
    AV_MSG_PLATE_GONE = 0x1000001A,
    AV_MSG_PLATE_CHANGED = 0x1000001B,
    AV_MSG_TEXT = 0x1000000D,
    AV_MSG_NUMBER = 0x1000000F,
    AV_MSG_MARKER = 0x10000011,
};

// Name-plate records that a view fills (slot 1).
struct AvPlate {
    const wchar_t* text;  // coded
    uint32_t forced;
    uint32_t color;
    uint32_t nearColor;
    uint32_t word;
};
struct AvPlateExtra {
    const wchar_t* text;
    uint32_t words[4];
};

// The payload of 0x10000019 and 0x1000001B.
struct AvPlateMsg {
    uint32_t agentId;
    uint32_t forced;
    uint32_t forcedAgain;
    const wchar_t* text;
    int32_t style;
    uint32_t color;
    uint32_t word;
    uint32_t hovered;  // 0x100 when hovered
    // The second record's text and its words 2 and 4 (0 when it was not
    // asked for).
    const wchar_t* extraText;
    uint32_t extra[2];
};

// A size pair: the first value and the height, both scaled.
struct AvSizePair {
    float a, b;
};

namespace IAgentView {
class CTrigger;
}

class CAvView {
public:
    CAvView(const CAvView&) = delete;
    CAvView& operator=(const CAvView&) = delete;

    // --- Operations the derived views may replace.
    virtual void GetRingStyle(bool selected, uint32_t* color, uint32_t* art);
    virtual void GetNamePlate(AvPlate* plate, AvPlateExtra* extra);
    virtual ~CAvView();
    virtual void Update(float dt);
    virtual void FinishPending();
    // The pick test along the ray; *distance is lowered to the hit.
    virtual bool RayTest(const MathVec3& origin, const MathVec3& direction, float* distance);
    // Adds the view's models to the list; true when it drew.
    virtual bool Draw(bool culled, float dt, TArray<HGrModel>* models) = 0;
    virtual bool Query(uint32_t kind, uint32_t* priority);
    virtual void OnEvent(uint32_t event);
    // A trigger of the trigger clock fires into the view.
    virtual void OnTrigger(IAgentView::CTrigger* trigger);
    // The character view this is (null for any other view).
    virtual class CAgentChar* AsCharView() { return nullptr; }

    // --- State (read by the manager and the derived views).
    TLink<CAvView> m_typeLink;
    TLink<CAvView> m_selectLink;
    TLink<CAvView> m_trackLink;
    PartitionItem m_partitionItem;  // user[0] visible stamp, user[1] near stamp
    int32_t m_queryStamp = -1;      // of the manager's rectangle queries
    uint32_t m_agentId = 0;
    float m_groundZ = 0;
    AvSizePair m_size[3] = {};
    float m_facing = 0;
    MathVec2 m_direction = {1, 0};
    uint32_t m_flags = 0;
    uint32_t m_plane = 0;
    HModel m_model = nullptr;
    MathVec3 m_groundNormal = {0, 0, -1};
    uint8_t m_fade = 255;
    uint8_t m_fadeLimit = 255;
    float m_queryPoint[3];  // x, y and the plane as a float
    uint32_t m_queryPlane = 0xFFFFFFFF;
    MathVec3 m_position = {0, 0, 0};
    uint16_t m_modelCount = 0;
    uint16_t m_modelFirst = 0;
    float m_scale = 1.0f;
    AvRing m_ring = nullptr;
    uint32_t m_type = 0;
    MathVec3 m_velocity = {0, 0, 0};
    MathVec3 m_forward = {1, 0, 0};
    MathVec3 m_up = {0, 0, -1};

    float Radius() const { return m_size[1].a; }
    float Height() const { return m_size[1].b; }

protected:
    // AvViewInit: the view of the agent (0: none) and type.
    CAvView(uint32_t agentId, uint32_t type);
};

// Operations of every view.
void AvViewSetModel(CAvView* view, HModel model);
void AvViewReleaseModel(CAvView* view);
void AvViewSetScale(CAvView* view, float scale, bool model);
void AvViewSetFadeLimit(CAvView* view, uint8_t limit);
void AvViewSetScripted(CAvView* view, bool on);
void AvViewSetGroundAligned(CAvView* view, bool on);
void AvViewSetFlag(CAvView* view, uint32_t bits, bool on);
void AvViewRefreshPlate(CAvView* view, uint32_t oldFlags, uint32_t newFlags, bool force);
void AvViewSetHover(CAvView* view, bool on);
void AvViewSetSelected(CAvView* view, bool on);
void AvViewSetTargeted(CAvView* view, bool on);
float AvViewGetGround(CAvView* view, const MathVec3* point, uint32_t plane, MathVec3* normal);
void AvViewGetVelocity(CAvView* view, MathVec3* out);
void AvViewGetActionPoint(CAvView* view, uint32_t pointId, MathVec3* out);
void AvViewUpdateFade(CAvView* view);
void AvViewShowText(CAvView* view, uint32_t kind, const wchar_t* text, const float* value, uint32_t a,
                    uint32_t b);
void AvViewShowNumber(CAvView* view, uint32_t a, uint32_t b, uint32_t c);
void AvViewShowMarker(CAvView* view, const wchar_t* text, uint32_t a, uint32_t b, uint32_t c);
// The vertical pick cylinder around the view widened by widening per unit of
// distance, up to limit along the ray.
bool AvViewCylinderTest(const CAvView* view, const MathVec3& origin, const MathVec3& direction,
                        float limit, float widening);
// The base slot 5 cylinder with a radius and a height: true with *distance
// lowered to the nearer crossing.
bool AvUtilRayCylinder(const MathVec3& origin, const MathVec3& direction, float x, float y, float z,
                       float radius, float height, float* distance);
