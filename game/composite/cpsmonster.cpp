// Monster composites.
#include "game/composite/cpsmonster.h"

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex2d.h"
#include "game/composite/cpscache.h"
#include "game/composite/cpstex.h"

namespace {

// The id path of a file id ("" for one beyond the archive's ids, which no
// model loads).
void CpsMonsterPath(uint32_t fileId, wchar_t path[4]) {
    // Written first so that file id 0, which skips the conversion, still yields an empty path.
    path[0] = 0;
    if (fileId)
        FileIdToPath(fileId, path);
}

}  // namespace

// With a geometry file the model file serves as a skeleton that the geometry is added to; without
// one it is loaded as a whole model.
CCompositeMonster* CompositeMonsterCreate(uint32_t modelFileId, uint32_t geometryFileId,
                                          const float position[3]) {
    ASSERT(modelFileId);
    wchar_t path[4];
    CpsMonsterPath(modelFileId, path);
    const HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {};
    HModel model = nullptr;
    if (geometryFileId) {
        model = ModelCreateFromSkeleton(path, position, 0, blits);
        ModelAddGeometryIds(model, 1, &geometryFileId, nullptr);
    }
    if (!model)
        model = ModelCreate(path, position, 0, blits);
    ASSERT(model);
    ModelSetRenderFlags(model, 1);
    return new CCompositeMonster(model);
}

CCompositeMonster* CompositeMonsterCreateForClass(uint32_t classId, const CompositeMonsterClass& cls,
                                                  uint32_t look, const uint32_t* parts,
                                                  uint32_t partCount, bool outpost,
                                                  const float position[3], float* scale) {
    ASSERT(cls.modelFileId);
    // The casts make each byte signed. A look of 0x6400E20A gives hue 10, saturation -30, value 0
    // and scale 100.
    const int8_t hue = (int8_t)(look & 0xFF);
    const int8_t saturation = (int8_t)((look >> 8) & 0xFF);
    const int8_t value = (int8_t)((look >> 16) & 0xFF);
    // A scale of 0 would be refused by the model layer; the class data is the
    // server's, so it reads as 100.
    uint32_t percent = look >> 24;
    if (!percent)
        percent = 100;
    const bool hueShift = hue || saturation || value;

    // The cache is keyed by class alone, so the skin stored by an earlier monster serves later
    // ones whatever hue bytes their own look has.
    HGrTexture skin = CompositeHueCacheGet(classId);
    const bool fromCache = skin != nullptr;
    wchar_t path[4];
    if (!skin && cls.skinFileId) {
        CpsMonsterPath(cls.skinFileId, path);
        skin = GrTextureCreateFromFile(path, GR_TEXTURE_ENABLE_MODIFICATION);
    }
    HGrTexture blits[MODEL_NUM_TEX_BLITIDS] = {skin};
    const uint32_t flags = (cls.flags & COMPOSITE_CLASS_OUTPOST) && outpost ? 4 : 0;

    CpsMonsterPath(cls.modelFileId, path);
    HModel model = nullptr;
    if (cls.flags & COMPOSITE_CLASS_PARTS) {
        uint32_t count = partCount;
        if (count >= COMPOSITE_MONSTER_PARTS) {
            count = COMPOSITE_MONSTER_PARTS;
            LogMsgA(LOG_WARNING,
                    "CharCliCharacterEnumCompositeData() returned more than %u composite ids and "
                    "the model geometry was truncated.",
                    COMPOSITE_MONSTER_PARTS - 1);
        }
        // Without parts the model stays null and the whole-model path below makes it.
        if (count) {
            model = ModelCreateFromSkeleton(path, position, flags, blits);
            ModelAddGeometryIds(model, count, parts, nullptr);
        }
    }
    if (!model)
        model = ModelCreate(path, position, flags, blits);
    ASSERT(model);
    ModelSetRenderFlags(model, 1);
    // The model has been given the skin; from here on the texture is fetched back from it with
    // ModelGetTexture.
    HandleCloseSafe(skin);

    // A cached skin already has its shift, so shifting it again would compound the colours. A
    // class with neither shift nor skin file stores nothing, and its next monster comes through
    // here again.
    if (!fromCache && (hueShift || cls.skinFileId)) {
        HGrTexture texture = nullptr;
        ModelGetTexture(model, 0, &texture, nullptr);
        if (hueShift) {
            if (texture) {
                // Hue 10 becomes 0.628, saturation -30 becomes 0.7 and value 0 becomes 1.0.
                const CompositeColor shift = {{0.0f, 1.0f, hue * 0.0628f, 1.0f + saturation * 0.01f,
                                               1.0f + value * 0.01f}};
                CompositeColorApply(shift, texture);
            } else {
                // Nothing is cached in this case, so the next shifted monster of the class logs it
                // again.
                LogMsgA(LOG_DIAGNOSTIC,
                        "Monster class %u specifies a hue shift but model does not use "
                        "MODEL_TEX_BLITID_SKIN.  FileId=%x.",
                        classId, cls.modelFileId);
            }
        }
        if (texture) {
            CompositeHueCacheAdd(classId, texture);
            // The cache keeps a handle of its own, so this one is closed here.
            HandleClose(texture);
        }
    }

    // Every monster of the class is scaled, also one whose skin came from
    // the cache.
    const float s = (float)percent * 0.01f;
    // At 100 percent the model keeps the scale it was created with, and the caller is told 1.0.
    if (percent != 100)
        ModelSetScale(model, s);
    if (scale)
        *scale = s;
    return new CCompositeMonster(model);
}
