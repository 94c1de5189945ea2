// The materials a chunk is drawn with: the choice by display mode and device
// capability (a refused option is remembered per terrain and not tried
// again), the public drawing switches of the terrain, and the last texture
// phase that hands a chunk its light texture and material. Game thread only.
#include <cstring>

#include "base/os/oserr.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/map/environment/env.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/cubemap/cubemap.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrainlight.h"
#include "engine/gr/grmatprog.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainchunk.h"

namespace {

#include "engine/map/terrain/terrainmat_programs.inc"

// The validation callback of TerrainTexDefaultDevice. TryOption asks through the callback in
// TerrainTexDevice, so a test can put its own answers in place of the graphics layer's.
bool ValidateOnDefault(HGrMaterial material) {
    return GrDeviceValidateMaterial(nullptr, material);
}

// A one-layer-per-texture material of the graphics layer's layer kind.
HGrMaterial Layers(uint32_t count, const HGrTexture* textures, const uint32_t* ops, const uint32_t* words,
                   const int32_t* sets) {
    // No transforms are passed here, so the overlay materials of mode 1, which need one for the
    // overlay layer, call GrMaterialCreate themselves. The far callers pass null for sets.
    return GrMaterialCreate(count, textures, ops, words, sets, nullptr, 0, 1);
}

// Tries an option whose acceptance is remembered: null when it was refused
// before or is refused now.
HGrMaterial TryOption(TerrainTexState* state, const TerrainTexDevice& device, uint32_t option,
                      HGrMaterial material) {
    // A material that could not be created says nothing about the device, so the remembered state
    // stays as it was and the next chunk tries the option again.
    if (!material)
        return nullptr;
    // The callers test for a refusal before they build the material, which spares the building as
    // well. What arrives here is therefore untried or already accepted.
    uint32_t& known = state->programStates[option];
    // An accepted option skips the device's check; the material itself is still built anew for the
    // chunk.
    if (known == TERRAIN_PROGRAM_ACCEPTED)
        return material;
    // The refusal is written first and overwritten on acceptance, so each path below leaves a
    // settled answer behind.
    known = TERRAIN_PROGRAM_REFUSED;
    if (device.validate(material)) {
        known = TERRAIN_PROGRAM_ACCEPTED;
        return material;
    }
    // TryOption owns a refused material and closes it. The callers assign the null result over
    // their handle and move on to the next option.
    HandleClose(material);
    return nullptr;
}

// The caller owns the returned program and closes it once the material has been created from it.
HGrMaterialProgram TerrainTexMatProgram(const uint8_t* bytes, uint32_t size) {
    // The 15 is the length of g_terrainProgramConstants, written out here and in VertexProgram; a
    // name added to that table needs both calls changed.
    return GrMaterialProgramCreate(GR_PROGRAM_PIXEL, size, bytes, 15, g_terrainProgramConstants);
}

bool HasAll(uint32_t caps, uint32_t bits) {
    // A bare caps & bits would be true for one matching bit. With bits 0x408000, caps of 0x8000
    // gives 0x8000, which differs from 0x408000, so the device does not qualify.
    return (caps & bits) == bits;
}

// The texture is made on first use and then kept in the state. Callers borrow it and must not
// close it.
HGrTexture Blank(TerrainTexState* state) {
    if (!state->blankTexture) {
        const GrColor black = {0};
        state->blankTexture = GrBuildTextureColor(&black);
    }
    return state->blankTexture;
}

// An embedded material file over the given textures.
template <size_t N>
HGrMaterial FromFile(const uint8_t (&image)[N], uint32_t count, const HGrTexture* textures) {
    // N comes from the array's type, so this works for the embedded arrays themselves and not for
    // a pointer to them. The last argument is 0 here, while the reflection files need 0x1000000
    // and call GrMaterialCreateFromData directly.
    return GrMaterialCreateFromData((uint32_t)N, image, count, textures, 0, nullptr, 0);
}

// Works down from the best option to the plainest: embedded file, pixel program, stage passes,
// bare layers. The light texture goes into the file and program materials; the stage and layer
// materials are built without it. The returned material belongs to the caller.
HGrMaterial NearPlain(TerrainTexState* state, const TerrainTexDevice& device, uint32_t word, HGrTexture light) {
    HGrTexture atlas = state->atlas.texture;
    const uint32_t caps = device.caps;
    // Without pixel programs the embedded file is the sole choice. Its material is returned
    // without asking the device, and programStates is neither read nor changed.
    if (!(caps & TERRAIN_CAP_PIXEL_PROGRAMS)) {
        const HGrTexture textures[4] = {atlas, atlas, atlas, light};
        return state->alternate ? FromFile(TERRAIN_AMAT_LIT_BLEND_DOUBLED, 4, textures)
                                : FromFile(TERRAIN_AMAT_LIT_BLEND, 4, textures);
    }
    // The refusal is tested before anything is built, so a device that refused once no longer pays
    // for creating the program and the material with every near chunk.
    if (HasAll(caps, TERRAIN_CAP_PIXEL_PROGRAMS | TERRAIN_CAP_8000 | TERRAIN_CAP_400000) &&
        state->programStates[TERRAIN_OPTION_NEAR_PROGRAM] != TERRAIN_PROGRAM_REFUSED) {
        HGrMaterialProgram program = TerrainTexMatProgram(TERRAIN_PS_BLEND_AND_LIGHT, sizeof(TERRAIN_PS_BLEND_AND_LIGHT));
        const HGrTexture textures[4] = {atlas, atlas, atlas, light};
        const uint32_t count[1] = {4};
        const uint32_t words[4] = {word, word, word, 0x180};
        // The atlas is bound three times, and the slots differ in their texture coordinate set: 0,
        // 1 and 2 for the atlas, 3 for the light.
        const int32_t sets[4] = {0, 1, 2, 3};
        const uint32_t blend[1] = {0};
        HGrMaterial material = GrMaterialCreateWithProgram(1, &program, nullptr, count, textures, words, sets,
                                                           nullptr, blend, 0x1000400, 1);
        // The program handle is needed just for the creation call. Closing it before the check
        // covers the accepting and the refusing path alike.
        HandleCloseSafe(program);
        // After a refusal material is null, its object already closed by TryOption, and control
        // goes on to the stage option.
        if ((material = TryOption(state, device, TERRAIN_OPTION_NEAR_PROGRAM, material)))
            return material;
    }
    // This option asks for fewer capabilities than the program, so it serves devices without
    // 0x8000 or 0x400000 as well as those that refused the program.
    if ((caps & TERRAIN_CAP_PIXEL_PROGRAMS) &&
        state->programStates[TERRAIN_OPTION_NEAR_STAGES] != TERRAIN_PROGRAM_REFUSED) {
        const uint32_t bufferOp[1] = {0};
        const uint32_t stages[1] = {4};
        const uint32_t args[4] = {3, 3, 3, 0x30};
        // One pass of four stages. The fourth stage has no texture, hence the null here, the word
        // 0 and the set -1 in its slot.
        const HGrTexture textures[4] = {atlas, atlas, atlas, nullptr};
        const uint32_t colourOps[4] = {0, 7, 7, 13};
        const uint32_t alphaOps[4] = {0x10, 0x10, 0x10, 0x10};
        const uint32_t words[4] = {word, word, word, 0};
        const int32_t sets[4] = {0, 1, 2, -1};
        HGrMaterial material = GrMaterialCreatePasses(1, bufferOp, stages, 4, args, textures, colourOps, alphaOps,
                                                      words, sets, nullptr, 0x1000000, 1);
        if ((material = TryOption(state, device, TERRAIN_OPTION_NEAR_STAGES, material)))
            return material;
    }
    // The last resort is returned without a check by the device, so a refusal cannot leave the
    // chunk without a material.
    const HGrTexture textures[3] = {atlas, atlas, atlas};
    const uint32_t ops[3] = {0, 7, 7};
    // The added bits turn 0x180 into 0x1E2, and from quality 3 on 0x2180 into 0x21E2.
    const uint32_t words[3] = {word | 0x62, word | 0x62, word | 0x62};
    const int32_t sets[3] = {0, 1, 2};
    return Layers(3, textures, ops, words, sets);
}

// The far counterpart of NearPlain, with one colour image in place of three atlas layers. It has
// no stage option, so a refused program leads straight to the single layer. Its refusal is
// remembered apart from the near one, as the two programs differ.
HGrMaterial FarPlain(TerrainTexState* state, const TerrainTexDevice& device, uint32_t word, HGrTexture colour,
                     HGrTexture light) {
    const uint32_t caps = device.caps;
    if (!(caps & TERRAIN_CAP_PIXEL_PROGRAMS)) {
        const HGrTexture textures[2] = {colour, light};
        return state->alternate ? FromFile(TERRAIN_AMAT_LIT_COLOUR_DOUBLED, 2, textures)
                                : FromFile(TERRAIN_AMAT_LIT_COLOUR, 2, textures);
    }
    if (HasAll(caps, TERRAIN_CAP_PIXEL_PROGRAMS | TERRAIN_CAP_8000 | TERRAIN_CAP_400000) &&
        state->programStates[TERRAIN_OPTION_FAR_PROGRAM] != TERRAIN_PROGRAM_REFUSED) {
        HGrMaterialProgram program =
            TerrainTexMatProgram(TERRAIN_PS_COLOUR_AND_LIGHT, sizeof(TERRAIN_PS_COLOUR_AND_LIGHT));
        const HGrTexture textures[2] = {colour, light};
        const uint32_t count[1] = {2};
        const uint32_t words[2] = {word, 0x180};
        const uint32_t blend[1] = {0};
        // The sets argument is null here, where the near material has to name a set for each of
        // its atlas slots.
        HGrMaterial material = GrMaterialCreateWithProgram(1, &program, nullptr, count, textures, words, nullptr,
                                                           nullptr, blend, 0x1000400, 1);
        HandleCloseSafe(program);
        if ((material = TryOption(state, device, TERRAIN_OPTION_FAR_PROGRAM, material)))
            return material;
    }
    const uint32_t ops[1] = {0};
    const uint32_t words[1] = {word | 0x62};
    // The address of the parameter serves as an array of one texture; this material does not use
    // the light.
    return Layers(1, &colour, ops, words, nullptr);
}

// ---------------------------------------------------------------------------
// Shiny ground: the lit ground with the environment's cube map reflected
// over it, bumped by the shiny texture from quality 3.

HGrMaterialProgram VertexProgram(const uint8_t* bytes, uint32_t size) {
    // Vertex programs get the same table of constant names as the pixel programs, so one list
    // serves both passes of a shiny material.
    return GrMaterialProgramCreate(1, size, bytes, 15, g_terrainProgramConstants);
}

// The shiny texture, once made by either kind of chunk, serves both.
HGrTexture ShinyTexture(TerrainTexState* state, uint32_t fallback) {
    // The first caller's fallback colour stays: when a near chunk comes first, a far chunk gets
    // the near colour too. If TerrainTexSetShiny has already loaded a texture into this field,
    // neither fallback is used.
    if (!state->shinyTexture) {
        const GrColor colour = {fallback};
        state->shinyTexture = GrBuildTextureColor(&colour);
    }
    return state->shinyTexture;
}

// Two program passes: the lit ground of `first` over `groundCount` textures,
// then the reflection (bumped or not) added to it.
HGrMaterial ShinyPasses(const uint8_t* firstBytes, uint32_t firstSize, bool bumped, uint32_t groundCount,
                        const HGrTexture* textures, const uint32_t* words, const int32_t* sets) {
    // The caller's arrays hold both passes one after the other, ground textures first. They must
    // have groundCount + 4 entries when bumped and groundCount + 1 otherwise, and the reflection's
    // part must end in the cube map.
    HGrMaterialProgram pixel[2] = {
        TerrainTexMatProgram(firstBytes, firstSize),
        bumped ? TerrainTexMatProgram(TERRAIN_PS_BUMPED_REFLECTION, sizeof(TERRAIN_PS_BUMPED_REFLECTION))
               : TerrainTexMatProgram(TERRAIN_PS_REFLECTION, sizeof(TERRAIN_PS_REFLECTION))};
    // The ground pass has no vertex program of its own; its slot stays null and needs no closing
    // below.
    HGrMaterialProgram vertex[2] = {
        nullptr, bumped ? VertexProgram(TERRAIN_VS_BUMPED_REFLECTION, sizeof(TERRAIN_VS_BUMPED_REFLECTION))
                        : VertexProgram(TERRAIN_VS_REFLECTION, sizeof(TERRAIN_VS_REFLECTION))};
    // These counts cut the flat arrays into passes: a bumped near chunk has 4 + 4 = 8 entries, an
    // unbumped far chunk 2 + 1 = 3.
    const uint32_t counts[2] = {groundCount, bumped ? 4u : 1u};
    const uint32_t blend[2] = {0, 3};
    HGrMaterial material = GrMaterialCreateWithProgram(2, pixel, vertex, counts, textures, words, sets, nullptr,
                                                       blend, 0x1000400, 1);
    // The three programs are released whether or not the material could be created, and the caller
    // gets the material or null.
    HandleCloseSafe(pixel[0]);
    HandleCloseSafe(pixel[1]);
    HandleCloseSafe(vertex[1]);
    return material;
}

// The shiny material of a near chunk (far: colour and light in place of the
// atlas layers and light), null when the device cannot draw one.
HGrMaterial NearShiny(TerrainTexState* state, const TerrainTexDevice& device, uint32_t word, uint32_t quality,
                      HGrTexture light, HGrTexture cube) {
    const uint32_t caps = device.caps;
    // Null sends TerrainTexNearMaterial on to NearPlain, so a shiny chunk on a lesser device is
    // drawn as ordinary ground.
    if (!HasAll(caps, TERRAIN_CAP_800000 | TERRAIN_CAP_8000))
        return nullptr;
    HGrTexture atlas = state->atlas.texture;
    const bool programs = (caps & TERRAIN_CAP_PIXEL_PROGRAMS) != 0;
    // The bumped form is tried first. If it cannot be created, control falls to the unbumped
    // reflection below. These attempts do not go through TryOption, so a failure is not remembered
    // and the next shiny chunk tries again.
    if (quality >= 3) {
        HGrTexture shiny = ShinyTexture(state, 0xFF0000FFu);
        if (programs) {
            // The last four entries are the bumped pass: the shiny texture in three slots and then
            // the cube map, matching the count of 4 in ShinyPasses.
            const HGrTexture textures[8] = {atlas, atlas, atlas, light, shiny, shiny, shiny, cube};
            const uint32_t words[8] = {word, word, word, 0x180, 0, 0, 0, 0};
            const int32_t sets[8] = {0, 1, 2, 3, 0, 0, 0, 0};
            HGrMaterial material = ShinyPasses(TERRAIN_PS_BLEND_AND_LIGHT, sizeof(TERRAIN_PS_BLEND_AND_LIGHT),
                                               true, 4, textures, words, sets);
            if (material)
                return material;
        } else {
            // The embedded file takes the shiny texture once, so it has 4 + 2 = 6 textures where
            // the program passes have 8.
            const HGrTexture textures[6] = {atlas, atlas, atlas, light, shiny, cube};
            HGrMaterial material = GrMaterialCreateFromData(sizeof(TERRAIN_AMAT_LIT_BLEND_BUMPED_REFLECTION),
                                                            TERRAIN_AMAT_LIT_BLEND_BUMPED_REFLECTION, 6, textures,
                                                            0, nullptr, 0x1000000);
            if (material)
                return material;
        }
    }
    // Reached below quality 3, or when the bumped material could not be created.
    if (programs) {
        const HGrTexture textures[5] = {atlas, atlas, atlas, light, cube};
        const uint32_t words[5] = {word, word, word, 0x180, 0};
        const int32_t sets[5] = {0, 1, 2, 3, 0};
        return ShinyPasses(TERRAIN_PS_BLEND_AND_LIGHT, sizeof(TERRAIN_PS_BLEND_AND_LIGHT), false, 4, textures,
                           words, sets);
    }
    // Without pixel programs this file is the last shiny option; a null result still leaves the
    // caller its plain material.
    const HGrTexture textures[5] = {atlas, atlas, atlas, light, cube};
    return GrMaterialCreateFromData(sizeof(TERRAIN_AMAT_LIT_BLEND_REFLECTION), TERRAIN_AMAT_LIT_BLEND_REFLECTION, 5,
                                    textures, 0, nullptr, 0x1000000);
}

// Follows the same order as NearShiny: bumped first from quality 3, then the plain reflection, by
// program or by embedded file. A change to the order in one of them belongs in the other as well.
HGrMaterial FarShiny(TerrainTexState* state, const TerrainTexDevice& device, uint32_t word, uint32_t quality,
                     HGrTexture colour, HGrTexture light, HGrTexture cube) {
    const uint32_t caps = device.caps;
    if (!HasAll(caps, TERRAIN_CAP_800000 | TERRAIN_CAP_8000))
        return nullptr;
    const bool programs = (caps & TERRAIN_CAP_PIXEL_PROGRAMS) != 0;
    if (quality >= 3) {
        // This colour differs from the near one, and it takes effect only when no near chunk and
        // no loaded file has filled the shared texture before.
        HGrTexture shiny = ShinyTexture(state, 0xFF8080FFu);
        if (programs) {
            // Two ground textures and four for the bumped pass; the counts in ShinyPasses rely on
            // this split.
            const HGrTexture textures[6] = {colour, light, shiny, shiny, shiny, cube};
            const uint32_t words[6] = {word, 0x180, 0, 0, 0, 0};
            const int32_t sets[6] = {0, 0, 0, 0, 0, 0};
            HGrMaterial material = ShinyPasses(TERRAIN_PS_COLOUR_AND_LIGHT, sizeof(TERRAIN_PS_COLOUR_AND_LIGHT),
                                               true, 2, textures, words, sets);
            if (material)
                return material;
        } else {
            const HGrTexture textures[4] = {colour, light, shiny, cube};
            HGrMaterial material = GrMaterialCreateFromData(sizeof(TERRAIN_AMAT_LIT_COLOUR_BUMPED_REFLECTION),
                                                            TERRAIN_AMAT_LIT_COLOUR_BUMPED_REFLECTION, 4, textures,
                                                            0, nullptr, 0x1000000);
            if (material)
                return material;
        }
    }
    if (programs) {
        const HGrTexture textures[3] = {colour, light, cube};
        const uint32_t words[3] = {word, 0x180, 0};
        const int32_t sets[3] = {0, 0, 0};
        return ShinyPasses(TERRAIN_PS_COLOUR_AND_LIGHT, sizeof(TERRAIN_PS_COLOUR_AND_LIGHT), false, 2, textures,
                           words, sets);
    }
    const HGrTexture textures[3] = {colour, light, cube};
    return GrMaterialCreateFromData(sizeof(TERRAIN_AMAT_LIT_COLOUR_REFLECTION), TERRAIN_AMAT_LIT_COLOUR_REFLECTION,
                                    3, textures, 0, nullptr, 0x1000000);
}

}  // namespace

// Shared by the pixel and vertex programs of this file. The length is repeated as a plain 15 where
// programs are created, so the table and those calls must change together.
const char* const g_terrainProgramConstants[15] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldT0",
    "grWorldT1",         "grWorldT2",         "trnShinyHeight",    "trnShinyStep",      "grZhot",
    "trnShinyStrength",  "grCamera",          "trnShinyScale",     "trnConst0",         "trnNScale"};

// Qualities 0 to 2 share one word, and from 3 on bit 0x2000 is added. It is the same threshold at
// which shiny ground becomes bumped.
uint32_t TerrainTexMaterialWord(uint32_t quality) {
    return quality < 3 ? 0x180u : 0x2180u;
}

TerrainTexDevice TerrainTexDefaultDevice() {
    // Metric 19 is the word that the TERRAIN_CAP bits are tested against. A null device is passed
    // for both the metric and the check.
    return {GrDeviceGetMetric(nullptr, 19), ValidateOnDefault};
}

// The caller owns the result, while light and cube are borrowed. A null cube means that the chunk
// is not shiny. Modes 0 and 2 can consult the device and the remembered options; modes 1, 3 and 4
// build one fixed kind of material.
HGrMaterial TerrainTexNearMaterial(TerrainTexState* state, const TerrainTexDevice& device, uint32_t quality,
                                   HGrTexture light, HGrTexture cube) {
    const uint32_t word = TerrainTexMaterialWord(quality);
    HGrTexture atlas = state->atlas.texture;
    switch (state->displayMode) {
        case 0:
            if (cube) {
                // A null shiny material is no error: the chunk then gets the plain one.
                if (HGrMaterial material = NearShiny(state, device, word, quality, light, cube))
                    return material;
            }
            return NearPlain(state, device, word, light);
        case 1: {
            // An overlay texture must be set before mode 1 is chosen, and must stay set while
            // chunks are textured in it.
            ASSERT_TEXT(state->overlayTexture, "m_overlayTexture");
            const HGrTexture textures[4] = {atlas, atlas, atlas, state->overlayTexture};
            const uint32_t ops[4] = {0, 7, 7, 3};
            const uint32_t words[4] = {word, word, word, 0x980};
            const int32_t sets[4] = {0, 1, 2, 3};
            // The overlay layer names transform 0, unlike the ground layers with -1, which is why
            // this material does not go through Layers.
            const int32_t transforms[4] = {-1, -1, -1, 0};
            return GrMaterialCreate(4, textures, ops, words, sets, transforms, 0, 1);
        }
        case 2:
            if (!cube)
                return NearPlain(state, device, word, light);
            // Shiny ground shows as in mode 3.
            [[fallthrough]];
        case 3: {
            // The blank texture takes the light map's place, so light is not used in this mode.
            const HGrTexture textures[4] = {atlas, atlas, atlas, Blank(state)};
            const uint32_t ops[4] = {0, 7, 7, 13};
            const uint32_t words[4] = {word, word, word, 0x400180};
            const int32_t sets[4] = {0, 1, 2, 3};
            return Layers(4, textures, ops, words, sets);
        }
        // This mode uses the embedded files whatever the device's capabilities, and a shiny chunk
        // looks like any other because cube is not consulted.
        case 4: {
            const HGrTexture textures[4] = {atlas, atlas, atlas, light};
            return state->alternate ? FromFile(TERRAIN_AMAT_LIT_BLEND_GREY_DOUBLED, 4, textures)
                                    : FromFile(TERRAIN_AMAT_LIT_BLEND_GREY, 4, textures);
        }
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'm_displayMode'");
            // An unknown mode yields null, which TerrainTexFinish hands to the chunk as its
            // pending material.
            return nullptr;
    }
}

// Handles the same modes as TerrainTexNearMaterial, with the colour image as the one ground layer.
// A new mode has to be added to both, or chunks of one kind end in the default case.
HGrMaterial TerrainTexFarMaterial(TerrainTexState* state, const TerrainTexDevice& device, uint32_t quality,
                                  HGrTexture colour, HGrTexture light, HGrTexture cube) {
    const uint32_t word = TerrainTexMaterialWord(quality);
    switch (state->displayMode) {
        case 0:
            if (cube) {
                if (HGrMaterial material = FarShiny(state, device, word, quality, colour, light, cube))
                    return material;
            }
            return FarPlain(state, device, word, colour, light);
        case 1: {
            ASSERT_TEXT(state->overlayTexture, "m_overlayTexture");
            const HGrTexture textures[2] = {colour, state->overlayTexture};
            const uint32_t ops[2] = {0, 3};
            const uint32_t words[2] = {word, 0x980};
            const int32_t transforms[2] = {-1, 0};
            return GrMaterialCreate(2, textures, ops, words, nullptr, transforms, 0, 1);
        }
        case 2:
            if (!cube)
                return FarPlain(state, device, word, colour, light);
            // Shiny ground shows as in mode 3.
            [[fallthrough]];
        case 3: {
            const HGrTexture textures[2] = {colour, Blank(state)};
            const uint32_t ops[2] = {0, 13};
            const uint32_t words[2] = {word, 0x400180};
            return Layers(2, textures, ops, words, nullptr);
        }
        case 4: {
            const HGrTexture textures[2] = {colour, light};
            return state->alternate ? FromFile(TERRAIN_AMAT_LIT_COLOUR_GREY_DOUBLED, 2, textures)
                                    : FromFile(TERRAIN_AMAT_LIT_COLOUR_GREY, 2, textures);
        }
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'm_displayMode'");
            return nullptr;
    }
}

// ---------------------------------------------------------------------------
// The public drawing switches.

void TerrainSetOverlayMode(Terrain* terrain, uint32_t mode) {
    ASSERT_TEXT(terrain, "terrainPtr");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    // Choosing the current mode costs nothing: no task is run and no chunk is retextured.
    if (mode == terrain->tex.displayMode)
        return;
    // Work queued earlier is finished in the old mode. TerrainTexFinish reads displayMode when it
    // runs, so a leftover task would otherwise build its material in the new mode and then be done
    // again by the refresh.
    TerrainRunAllTasks(terrain);
    terrain->tex.displayMode = mode;
    // The mode must already be stored here, since the tasks queued by this refresh build their
    // materials from it.
    TerrainRefreshRect(terrain, terrain->work->update.activeRect, 1);
    // Running the queue at once means that the window is retextured by the time the call returns.
    TerrainRunAllTasks(terrain);
}

void TerrainSetOverlayTexture(Terrain* terrain, HGrTexture texture) {
    ASSERT_TEXT(terrain, "terrainPtr");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    HGrTexture held = terrain->tex.overlayTexture;
    // The terrain holds a reference of its own, so the caller may close its handle right away.
    // Duplicating before the old one is closed keeps the texture alive when the caller passes the
    // very handle already held.
    terrain->tex.overlayTexture = texture ? HandleDuplicate(texture) : nullptr;
    HandleCloseSafe(held);
    // This queues the window without running the tasks, unlike TerrainSetOverlayMode. There is no
    // test for an unchanged texture, so each call queues the window again.
    TerrainRefreshRect(terrain, terrain->work->update.activeRect, 1);
}

const uint16_t* TerrainGetTileTable(Terrain* terrain, uint32_t* count) {
    ASSERT_TEXT(terrain, "terrainPtr");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    *count = terrain->tex.tileColors.Count();
    // The pointer leads into the terrain's own array and is not a copy. Callers must not free it,
    // and should fetch it again after the array's size changes.
    return terrain->tex.tileColors.Ptr();
}

void TerrainToggleBorderOverlay(Terrain* terrain) {
    // Turns 0 into 1 and any other value into 0. No chunk is retextured for it.
    terrain->mapMgr.debugDisplay = terrain->mapMgr.debugDisplay ? 0 : 1;
}

// ---------------------------------------------------------------------------
// The last texture phase: the chunk's light map and, for a far chunk, its
// low-resolution image become textures. A chunk whose task was cut short of
// an image (which a finished task never is) gets one-colour textures: the
// light-map colour with no darkness, mid grey for the colour.

namespace {

// Widens a 5-6-5 colour to 8 bits a channel. Multiplying before dividing keeps the full range: red
// 31 gives 31 * 255 / 31 = 255, and red 16 gives 131. So 0xF800 becomes 0xFF0000.
HGrTexture PlainLightTexture(const TerrainTexState& state) {
    // The upper 16 bits of the state's colour are not part of this value and would spill into red
    // without the mask.
    const uint32_t c = state.colour & 0xFFFF;
    const uint32_t r = (c >> 11 & 31) * 255 / 31, g = (c >> 5 & 63) * 255 / 63, b = (c & 31) * 255 / 31;
    // The top byte stays 0, in contrast to the opaque grey that replaces a missing colour image.
    const GrColor colour = {r << 16 | g << 8 | b};
    return GrBuildTextureColor(&colour);
}

// The cube map a shiny chunk reflects (borrowed), null for a chunk that is
// not shiny. A terrain outside a loaded map has no environment to reflect.
HGrTexture ShinyCube(const TerrainTexState* state, const TerrainChunk* chunk) {
    // Asked first, so ordinary ground never reaches the map lookup.
    if (!TerrainTexShinyEligible(state, chunk->highest))
        return nullptr;
    const MapData* map = MapGetData();
    if (!map || !map->cubeMap)
        return nullptr;
    // The nearest cube map is sought from the chunk's origin corner at the height of its highest
    // sample, not from its centre.
    const MathVec3 point = {chunk->originX, chunk->originY, chunk->highest};
    return reinterpret_cast<HGrTexture>(MapGetNearestCubeMap(point));
}

}  // namespace

bool TerrainTexShinyEligible(const TerrainTexState* state, float highest) {
    // Heights grow downwards, hence the sign. With shinyHeight -100, a highest of 100 qualifies
    // because -100 >= -100, but 99 does not because -100 < -99. A negative strength counts as set.
    return state->shinyStrength != 0.0f && state->shinyHeight >= -highest;
}

// Returns false when the allowance is too small, before the images, the chunk or the allowance are
// touched, so the same call can be made again later. True means that the chunk has its light
// texture and pending material and the cost is paid.
bool TerrainTexFinish(Terrain* terrain, TerrainChunk* chunk, TerrainAllowance* allowance) {
    // Costs of a far chunk by texture band, the nearest band being the dearest. A band outside 0
    // to 3 is charged as band 0.
    static const int64_t FAR_COSTS[4] = {1300, 900, 90, 50};
    const bool near = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL);
    const int32_t band = chunk->textureBand;
    if (near)
        ASSERT_TEXT(band == 0, "level == 0");
    const int64_t cost = near ? 500 : FAR_COSTS[band > 0 && band < 4 ? band : 0];
    // An allowance of 1000 is enough for the dearest chunk. At band 0 the cost of 1300 then leaves
    // -300, so callers must expect a negative remainder.
    if (*allowance < (cost < 1000 ? cost : 1000))
        return false;
    *allowance -= cost;
    TerrainTexState* state = &terrain->tex;
    const TerrainTexDevice device = TerrainTexDefaultDevice();
    const uint32_t quality = state->quality;
    HGrTexture light = TerrainTexTakeImage(&state->m_lightMap, state->lightLevels, GR_FORMAT_DXT5, state->lightDims,
                                           state->lightLevelCount);
    if (!light)
        light = PlainLightTexture(*state);
    HGrMaterial material;
    // A full-detail chunk also takes the far path while there is no atlas texture, since the near
    // material consists mainly of atlas layers.
    if (near && state->atlas.texture) {
        material = TerrainTexNearMaterial(state, device, quality, light, ShinyCube(state, chunk));
    } else {
        HGrTexture colour = TerrainTexTakeImage(&state->m_loResBuffer, state->loResLevels, GR_FORMAT_DXT1,
                                                state->loResDims, state->loResLevelCount);
        if (!colour) {
            const GrColor grey = {0xFF808080u};
            colour = GrBuildTextureColor(&grey);
        }
        material = TerrainTexFarMaterial(state, device, quality, colour, light, ShinyCube(state, chunk));
        // The colour image reaches the chunk through the material alone, so its handle ends here,
        // while light is still needed for the chunk itself.
        HandleCloseSafe(colour);
    }
    // Must come after both images have been taken. The near path leaves the low-resolution image
    // untaken, and this call serves both paths.
    TerrainTexReleaseImages(state);
    TerrainChunkSetLightTexture(chunk, light);
    TerrainChunkSetPendingMaterial(chunk, material);
    // The handles made here are given up after the chunk has received them, so what the chunk
    // keeps must not depend on them.
    HandleCloseSafe(light);
    HandleCloseSafe(material);
    return true;
}

// ---------------------------------------------------------------------------
// Lighting constants: process-wide, the last terrain to set them decides.

void TerrainTexLightingFromEnv(const EnvLight* light, float directionZ, float ambient[4],
                               float diffusePlusAmbient[4]) {
    // With z 0.5 and intensity 2, w is 1. Diffuse red 1 over ambient 0.25 then gives 1.25, stored
    // as 1, and green 0.5 gives 0.75.
    const float w = directionZ * light->intensity;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const float sum = light->ambient[ch] + w * light->diffuse[ch];
        ambient[ch] = light->ambient[ch];
        diffusePlusAmbient[ch] = sum < 1.0f ? sum : 1.0f;
    }
    // The fourth component is fixed at 1 in both constants and takes no part in the sum.
    ambient[3] = diffusePlusAmbient[3] = 1.0f;
}

// The terrain argument is not read, so null will do. Of the sun's direction just the z component
// counts.
void TerrainSetLighting(Terrain*, const EnvLight* light, const MathVec3& sunDirection) {
    // The map's frame trace lists this step.
    MapStandInRecord("TerrainSetLighting()");
    // The step is recorded before this test, so the trace lists it even without a device.
    // Returning here also puts off the two lookups below until a device exists.
    if (!GrDeviceHasDefault())
        return;
    // The constants are looked up on the first call that gets this far and kept for the life of
    // the process.
    static uint32_t s_ambient = GrMaterialConstGet("lightAmbient");
    static uint32_t s_diffusePlusAmbient = GrMaterialConstGet("lightDiffusePlusAmbient");
    float ambient[4], sum[4];
    TerrainTexLightingFromEnv(light, sunDirection.z, ambient, sum);
    GrDeviceSetConstant(nullptr, s_ambient, ambient);
    GrDeviceSetConstant(nullptr, s_diffusePlusAmbient, sum);
}
