// The models the frame system draws with, before the layer's own model
// module exists: objects that hold the references a caller hands them (their
// geosets and materials) and draw nothing. The model module replaces this
// file.
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "engine/gr/gr.h"

namespace {

constexpr uint32_t MODEL_KEY = HANDLE_KEY("grmd");

class CStandInModel : public CHandleObject {
public:
    ~CStandInModel() override {
        for (unsigned i = 0; i < m_geosets.Count(); ++i)
            HandleClose(m_geosets[i]);
        for (unsigned i = 0; i < m_materials.Count(); ++i)
            HandleClose(m_materials[i]);
    }
    TArray<HGrGeoset> m_geosets;
    TArray<HGrMaterial> m_materials;
    uint32_t m_cached = 0;
};

CStandInModel* ModelOf(HGrModel model) {
    ASSERT(model);
    return static_cast<CStandInModel*>(HandleGetObject(model, MODEL_KEY));
}

}  // namespace

HGrModel GrModelCreate(uint32_t count, const HGrGeoset* geosets, const HGrMaterial* materials, uint32_t, uint32_t) {
    CStandInModel* model = new CStandInModel;
    for (uint32_t i = 0; i < count; ++i) {
        model->m_geosets.Add(HandleDuplicate(geosets[i]));
        model->m_materials.Add(HandleDuplicate(materials[i]));
    }
    return HandleCreate<HGrModel>(model, "HGrModel", MODEL_KEY);
}

void GrModelSetSortKey(HGrModel model, uint32_t) {
    ModelOf(model);
}

void GrModelSetRenderFlags(HGrModel model, uint32_t) {
    ModelOf(model);
}

void GrModelSetTransform(HGrModel model, uint32_t) {
    ModelOf(model);
}

void GrModelAttachView(HGrModel model) {
    ModelOf(model);
}

void GrModelsAttachView(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i)
        ModelOf(models[i]);
}

void GrModelSetSubmodelFlagByte(HGrModel model, uint32_t) {
    ModelOf(model);
}

void GrModelSetSubmodelParam(HGrModel model, uint32_t) {
    ModelOf(model);
}

void GrModelsAddCached(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i)
        ++ModelOf(models[i])->m_cached;
}

void GrModelsReleaseCached(uint32_t count, const HGrModel* models) {
    for (uint32_t i = 0; i < count; ++i) {
        CStandInModel* model = ModelOf(models[i]);
        ASSERT(model->m_cached);
        --model->m_cached;
    }
}

void GrDeviceDrawModels(GrDevice*, uint32_t count, const HGrModel* models, uint32_t) {
    for (uint32_t i = 0; i < count; ++i)
        ModelOf(models[i]);
}
