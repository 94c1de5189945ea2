// Drag model and model view controls.
#include "engine/controls/ctlmodel.h"

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlinstance.h"
#include "engine/controls/ctllayout.h"
#include "engine/gr/grlight.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/model/model.h"

namespace {

// ---------------------------------------------------------------------------
// Drag model.

constexpr uint32_t DRAG_MODEL_LAYER = CTL_LAYER_THUMB;

// Holds one counted reference to the model it shows. A null handle is a valid state and means
// nothing is drawn.
struct DragModelInstance {
    ~DragModelInstance() { Set(nullptr); }
    // The new reference is taken before the old one is closed, so setting the handle already held
    // works: a count of 1 goes to 2 and back to 1. In the other order it would drop to 0 and the
    // model could be freed before it is duplicated. Null only releases the current model.
    void Set(HGrModel newModel) {
        if (newModel)
            newModel = HandleDuplicate(newModel);
        if (model)
            HandleClose(model);
        model = newModel;
    }
    HGrModel model = nullptr;
};

// ---------------------------------------------------------------------------
// Model view.

constexpr float VIEW_FOV = 0.5235988f;  // 30 degrees
constexpr float VIEW_FAR = 1000.0f;
// Up is negative z, so a larger z in the eye or target is lower in the scene.
constexpr MathVec3 VIEW_UP = {0, 0, -1};

// State of one model view frame. Messages set the eye, target, light and model in any order;
// Render reads them at the next render message, so the setters request no redraw.
class ModelViewInstance {
public:
    explicit ModelViewInstance(uint32_t frameId) : m_frameId(frameId) {
        m_layout.SetFrame(frameId);
        m_drawList.SetChunkSize(64);
    }
    virtual ~ModelViewInstance() {
        ReleaseLight();
        ReleaseModel();
    }
    // Called once after creation; a derived view fills the layout here.
    virtual void OnCreate(Ui::CLayout*) {}

    void SetLight(const Ctl3dModelLight& record);
    void SetModel(const wchar_t* modelFile);
    void PlaySequence(const Ctl3dModelSequence& sequence);
    void Render(const FrameMsgRender& render);

    uint32_t m_frameId;
    Ui::CLayout m_layout;
    MathVec3 m_eye = {0, 0, 0};
    MathVec3 m_target = {0, 0, 0};

private:
    void ReleaseLight();
    void ReleaseModel();

    // The light and its zone are created together in SetLight and released together; both are null
    // while the view is unlit.
    HGrLight m_light = nullptr;
    HGrLightZone m_zone = nullptr;
    HModel m_model = nullptr;
    void CloseDrawList();
    void Draw(float seconds);

    // The model's graphics models of the last animation step (references of ours).
    TArray<HGrModel> m_drawList;
};

// Gives back the references that Draw took. The list is emptied afterwards so that no handle is
// closed twice.
void ModelViewInstance::CloseDrawList() {
    for (unsigned i = 0; i < m_drawList.Count(); ++i)
        HandleClose(m_drawList[i]);
    m_drawList.Truncate(0);
}

// The model's graphics models of a step, each with a reference of ours.
void ModelViewInstance::Draw(float seconds) {
    // ModelDraw fills the list with handles that are not ours, and the loop replaces each with a
    // duplicate. Call CloseDrawList first: references still in the list from an earlier step would
    // be lost or duplicated again, and never closed.
    ModelDraw(m_model, seconds, &m_drawList, 0);
    for (unsigned i = 0; i < m_drawList.Count(); ++i)
        m_drawList[i] = HandleDuplicate(m_drawList[i]);
}

void ModelViewInstance::ReleaseLight() {
    if (m_light)
        HandleClose(m_light);
    if (m_zone)
        HandleClose(m_zone);
    m_light = nullptr;
    m_zone = nullptr;
}

// Also runs when there is no model, from the destructor and from the first SetModel.
void ModelViewInstance::ReleaseModel() {
    CloseDrawList();
    HandleCloseSafe(m_model);
    m_model = nullptr;
}

// The old light goes first, so a record with both intensities 0 switches the view to unlit. One
// nonzero value is enough for a light: light 0 with ambient 0.5 still creates one, and the models
// are drawn with the ambient part alone.
void ModelViewInstance::SetLight(const Ctl3dModelLight& record) {
    ReleaseLight();
    if (record.lightIntensity == 0 && record.ambientIntensity == 0)
        return;
    m_zone = GrLightZoneCreate(1);
    m_light = GrLightCreateInZone(m_zone, GR_LIGHT_DIRECTIONAL, record.lightColor, record.lightIntensity);
    GrLightSetDirection(m_light, &record.direction, false);
    GrLightSetAmbient(m_light, record.ambientColor, record.ambientIntensity);
    // The light stays disabled between frames; Render enables it just around its own draw call, so
    // it does not light other drawing.
    GrLightDisable(m_light);
}

// A model file that gives no graphics model (missing or damaged content)
// leaves the view without a model: it then draws nothing.
void ModelViewInstance::SetModel(const wchar_t* modelFile) {
    ReleaseModel();
    const float origin[3] = {0, 0, 0};
    m_model = ModelCreate(modelFile, origin, CTL_3DMODEL_CREATE_FLAGS, nullptr);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    // A step of 0 seconds tests whether the file yields any graphics models without advancing the
    // animation. The list it fills is kept until the next Render or ReleaseModel closes it.
    Draw(0);
    if (!m_drawList.Count()) {
        FileRef ref;
        FileRefInit(&ref, modelFile);
        LogMsgA(LOG_WARNING, "Model view: model file '%S' gives no graphics model", ref.Str());
        ReleaseModel();
    }
}

// A request made while there is no model is dropped, not remembered, so set the model before its
// sequence.
void ModelViewInstance::PlaySequence(const Ctl3dModelSequence& sequence) {
    if (m_model)
        ModelPlaySequence(m_model, sequence.sequence, sequence.flags);
}

void ModelViewInstance::Render(const FrameMsgRender& render) {
    if (!m_model || !m_light)
        return;
    // The previous step's references are held until here, which keeps those graphics models alive
    // between two renders.
    CloseDrawList();
    Draw(render.seconds);
    // Leaving here is fine because no transform or device state has been pushed yet; any return
    // added further down must undo the pushes.
    const uint32_t count = m_drawList.Count();
    if (!count)
        return;
    GrTransformPush(GR_TRANSFORM_MODEL);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrTransformPush(GR_TRANSFORM_VIEW);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    GrTransformLookAt(GR_TRANSFORM_VIEW, &m_eye, &m_target, &VIEW_UP);
    FrameSetProjection(m_frameId, VIEW_FOV, VIEW_FAR, 0);
    GrModelsAttachView(count, m_drawList.Ptr());
    GrModelsSetLightZone(count, m_drawList.Ptr(), m_zone);
    const GrColor black = {0};
    // Just the depth is cleared: earlier drawing cannot hide the model, and the colours already on
    // screen stay behind it.
    GrDeviceClear(nullptr, GR_CLEAR_DEPTH, &black);
    GrLightEnable(m_light);
    // Fog and haze are turned off inside the pushed state, so the pop below brings back the
    // caller's settings.
    GrDevicePushState(nullptr);
    GrDeviceSetFog(nullptr, &black, 0, 0);
    GrDeviceSetHaze(nullptr, 0, 0);
    GrDeviceDrawModels(nullptr, count, m_drawList.Ptr(), 0);
    GrLightDisable(m_light);
    GrDevicePopState(nullptr);
    GrTransformPop(GR_TRANSFORM_VIEW, 1);
    GrTransformPop(GR_TRANSFORM_MODEL, 1);
}

ModelViewInstance* View(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<ModelViewInstance>(hdr);
}

}  // namespace

int CtlDragModelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        DragModelInstance* inst = CtlInstanceCreate<DragModelInstance>(hdr);
        // The create parameter arrives behind one more pointer: param points to the pointer to the
        // handle. Each level is tested, so a frame created without a model starts empty.
        if (const auto* model = param ? *static_cast<const HGrModel* const*>(param) : nullptr)
            inst->Set(*model);
        FrameSetMouseFlags(hdr->frameId, 0, 0xFF);
        break;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<DragModelInstance>(hdr);
        break;
    case FRAME_MSG_PAINT: {
        // The model is drawn once each time the layer that holds it is rebuilt.
        const DragModelInstance* inst = CtlInstanceFromMsg<DragModelInstance>(hdr);
        // Without the layer test the model would be added again whenever some other layer is
        // rebuilt.
        if ((static_cast<const FrameMsgPaint*>(param)->layers & (1u << DRAG_MODEL_LAYER)) && inst->model)
            FrameAddModels(hdr->frameId, 1, &inst->model, DRAG_MODEL_LAYER);
        break;
    }
    case CTL_DRAG_MODEL_MSG_SET_MODEL:
        ASSERT_TEXT(param, "prop");
        // The pointer must not be null, but the handle it points to may be, which clears the
        // model.
        CtlInstanceFromMsg<DragModelInstance>(hdr)->Set(*static_cast<const HGrModel*>(param));
        FrameInvalidate(hdr->frameId);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int Ctl3dModelProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        // The frame system sends the render message only to viewport frames.
        *static_cast<FrameMsgClassInfo*>(param)->styles |= FRAME_STYLE_VIEWPORT;
        break;
    case FRAME_MSG_CREATE: {
        ModelViewInstance* inst = CtlInstanceCreate<ModelViewInstance>(hdr, id);
        // Called here and not from the constructor, where a virtual call would not reach a derived
        // override.
        inst->OnCreate(&inst->m_layout);
        FrameRegisterBroadcast(id, FRAME_MSG_RENDER);
        return 1;
    }
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<ModelViewInstance>(hdr);
        return 0;
    case FRAME_MSG_RENDER:
        View(hdr)->Render(*static_cast<const FrameMsgRender*>(param));
        return 1;
    case FRAME_MSG_LAYOUT:
        View(hdr)->m_layout.ApplyToClient(*static_cast<const FrameMsgLayout*>(param));
        return 1;
    // When the layout has no answer, the message goes on to the default procedure.
    case FRAME_MSG_MEASURE:
        if (View(hdr)->m_layout.AnswerMeasure(*static_cast<const FrameMsgMeasure*>(param)))
            return 1;
        break;
    case CTL_3DMODEL_MSG_SET_EYE:
        ASSERT_TEXT(param, "eye");
        View(hdr)->m_eye = *static_cast<const MathVec3*>(param);
        return 1;
    case CTL_3DMODEL_MSG_SET_LIGHT:
        ASSERT_TEXT(param, "light");
        View(hdr)->SetLight(*static_cast<const Ctl3dModelLight*>(param));
        return 1;
    case CTL_3DMODEL_MSG_SET_MODEL:
        View(hdr)->SetModel(static_cast<const wchar_t*>(param));
        return 1;
    case CTL_3DMODEL_MSG_PLAY_SEQUENCE:
        ASSERT_TEXT(param, "sequence");
        View(hdr)->PlaySequence(*static_cast<const Ctl3dModelSequence*>(param));
        return 1;
    case CTL_3DMODEL_MSG_SET_TARGET:
        ASSERT_TEXT(param, "target");
        View(hdr)->m_target = *static_cast<const MathVec3*>(param);
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

void Ctl3dModelSetEye(uint32_t frameId, const MathVec3& eye) {
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_EYE, const_cast<MathVec3*>(&eye), nullptr);
}

void Ctl3dModelSetLight(uint32_t frameId, const MathVec3& direction, const uint8_t color[3], float intensity,
                        const uint8_t ambientColor[3], float ambientIntensity) {
    // The fields follow the record's declaration order, ambient part first, not the order of the
    // arguments.
    Ctl3dModelLight record = {{ambientColor[0], ambientColor[1], ambientColor[2]},
                              ambientIntensity,
                              direction,
                              {color[0], color[1], color[2]},
                              intensity};
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_LIGHT, &record, nullptr);
}

void Ctl3dModelSetModel(uint32_t frameId, const wchar_t* modelFile) {
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_MODEL, const_cast<wchar_t*>(modelFile), nullptr);
}

void Ctl3dModelPlaySequence(uint32_t frameId, uint32_t sequence, uint32_t flags) {
    // Flags come first in the record but last in the arguments. Both are uint32_t, so a swap would
    // compile unnoticed.
    Ctl3dModelSequence record = {flags, sequence};
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_PLAY_SEQUENCE, &record, nullptr);
}

void Ctl3dModelSetTarget(uint32_t frameId, const MathVec3& target) {
    FrameSendMessage(frameId, CTL_3DMODEL_MSG_SET_TARGET, const_cast<MathVec3*>(&target), nullptr);
}
