// Monster composites: a composite base whose model comes from files, or
// from a monster class (its model, its skin, the composite parts of its
// geometry) with the agent's look: a hue shift shared by every monster of
// the class and a scale. Game thread only.
#pragma once

#include <cstdint>

#include "game/composite/cpsbase.h"

class CCompositeMonster : public CCompositeBase {
public:
    explicit CCompositeMonster(HModel model) : CCompositeBase(model) {}
};

// What a monster class gives its composite.
struct CompositeMonsterClass {
    uint32_t modelFileId;  // skeleton or whole model
    uint32_t skinFileId;   // skin texture (blit 0), 0 = none
    uint32_t flags;        // 4: geometry from composite parts; 0x8000: outpost variant
};
enum : uint32_t {
    COMPOSITE_CLASS_PARTS = 0x4,
    COMPOSITE_CLASS_OUTPOST = 0x8000,
};
// The most composite parts a class model takes.
constexpr uint32_t COMPOSITE_MONSTER_PARTS = 8;

// A monster from a skeleton or model file and an optional geometry file (0:
// none). The caller owns the reference the object starts with (its first
// handle takes it over).
CCompositeMonster* CompositeMonsterCreate(uint32_t modelFileId, uint32_t geometryFileId,
                                          const float position[3]);

// A monster of a class: look is the agent's look word (byte 0 hue shift,
// byte 1 saturation and byte 2 value in signed percent, byte 3 scale in
// percent, 0 acting as 100), parts the geometry files of its composite
// parts (used when the class has COMPOSITE_CLASS_PARTS), outpost whether the
// current map is an outpost; *scale (when given) gets the look's scale.
CCompositeMonster* CompositeMonsterCreateForClass(uint32_t classId, const CompositeMonsterClass& cls,
                                                  uint32_t look, const uint32_t* parts,
                                                  uint32_t partCount, bool outpost,
                                                  const float position[3], float* scale);
