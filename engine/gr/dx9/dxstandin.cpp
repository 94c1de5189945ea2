// The parts of the back end that come later (draw batches, render targets,
// clip planes, haze, cursor, read-back, lights, textures, compiled shaders,
// the shader cache, the performance display) as the smallest stand-ins:
// their records are accepted and nothing is drawn; the requests that need
// them to answer (copy and read-back of the frame, render targets) report
// that the device cannot do it; no material has usable compiled shaders, so
// every material draws through fixed-function stages, and the shader cache
// has no vertex shaders yet. Their modules replace this file. The records of
// the buffers and the shader objects go to their modules from here.
#include "base/os/oserr.h"
#include "engine/gr/dx9/dx9_int.h"

uint32_t DxCmdLater(DxContext* context, uint32_t type, const uint8_t* record) {
    switch (type) {
        case DDI_CMD_COPY_TO_TEXTURE:
        case DDI_CMD_READ_PIXELS:
        case DDI_CMD_RENDER_TARGET:
            return DX_UNSUPPORTED;
        case DDI_CMD_CURSOR: {
            const auto cmd = DdiCmdRead<DdiCmdCursor>(record);
            context->cursorTexture = cmd.textureId;
            context->cursorHotspot[0] = uint32_t(cmd.hotspotX);
            context->cursorHotspot[1] = uint32_t(cmd.hotspotY);
            return DX_OK;
        }
        case DDI_CMD_VALIDATE_MATERIAL:
            return DxCmdValidateMaterial(context, record);
        case DDI_CMD_DESTROY_ID: {
            const auto cmd = DdiCmdRead<DdiCmdDestroyId>(record);
            switch (cmd.idType) {
                case DDI_ID_GEOSET:
                    DxBufferReleaseGeoset(context, cmd.id);
                    return DX_OK;
                case DDI_ID_MATERIAL_SHADER:
                    IDxShaderDestroy(context, cmd.id);
                    return DX_OK;
                case DDI_ID_PERF_GRAPH:
                case DDI_ID_TEXTURE:
                    return DX_OK;
                default:
                    ASSERT_TEXT(false, "No valid case for switch variable 'cmd.type'");
                    return DX_OK;
            }
        }
        default:
            return DX_OK;
    }
}

void DxLaterTeardown(DxContext* context, bool destroy) {
    if (destroy)
        IDxShaderDestroyAll(context);
    DxFvfReleaseDeclarations(context);
    DxBufferFreeAll(context);
    context->currentVertexShader = nullptr;
    context->currentPixelShader = nullptr;
}

void DxLaterAfterReset(DxContext* context) {
    IDxShaderResetStates(context);
}

void DxLaterFrameUpkeep(DxContext* context, uint32_t) {
    DxBufferFrameUpkeep(context);
}

void DxLaterReleaseShaders(DxContext* context) {
    IDxShaderDestroyAll(context);
}

// Shader objects are built again at their next use.
void DxLaterRebuildShaders(DxContext*) {}
void DxLaterApplyClipPlanes(DxContext*) {}
void DxLaterRebuildCursor(DxContext*) {}
void DxLaterApplyViewport(DxContext*) {}
void DxLaterTextureOption(DxContext*, uint32_t) {}
