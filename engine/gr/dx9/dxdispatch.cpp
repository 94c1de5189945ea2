// The commands the device module does not carry out itself, handed to the
// modules that own them, and the device's hooks into those modules.
#include "base/os/oserr.h"
#include "engine/gr/dx9/dx9_int.h"

// Routes a command by its type to the function that carries it out, passing the context and raw
// record through and returning that function's result. Only the destroy command is read here,
// because its owner depends on the kind of id inside the record. The remaining functions fan
// device events (teardown, reset, frame upkeep, shader release and rebuild) out to the target,
// texture, shader, vertex format, buffer and batch code in a fixed order, with the context as the
// shared state.
uint32_t DxCmdLater(DxContext* context, uint32_t type, const uint8_t* record) {
    switch (type) {
        case DDI_CMD_PERF_GRAPH:
            return DxCmdPerfData(context, record);
        case DDI_CMD_DRAW_BATCH:
            return DxCmdDrawBatch(context, record);
        case DDI_CMD_CLIP_PLANES:
            return DxCmdClipPlanes(context, record);
        case DDI_CMD_COPY_TO_TEXTURE:
            return DxCmdCopyBackBuffer(context, record);
        case DDI_CMD_READ_PIXELS:
            return DxCmdReadPixels(context, record);
        case DDI_CMD_RENDER_TARGET:
            return DxCmdRenderTarget(context, record);
        // The names are offset here: the fog type goes to DxCmdHaze, and the haze type to
        // DxCmdHazeHeight.
        case DDI_CMD_FOG:
            return DxCmdHaze(context, record);
        case DDI_CMD_HAZE:
            return DxCmdHazeHeight(context, record);
        case DDI_CMD_VIEWPORT:
            return DxCmdViewport(context, record);
        case DDI_CMD_LIGHTS:
            return DxCmdLight(context, record);
        case DDI_CMD_CURSOR:
            return DxCmdCursor(context, record);
        case DDI_CMD_VALIDATE_MATERIAL:
            return DxCmdValidateMaterial(context, record);
        case DDI_CMD_TEXTURE_USE:
            return DxCmdTextureUse(context, record);
        case DDI_CMD_UPDATE_TEXTURE:
            return DxCmdUpdateTexture(context, record);
        case DDI_CMD_DESTROY_ID: {
            // The destroy calls below yield no result to pass on, so each kind of id answers
            // DX_OK.
            const auto cmd = DdiCmdRead<DdiCmdDestroyId>(record);
            switch (cmd.idType) {
                case DDI_ID_GEOSET:
                    DxBufferReleaseGeoset(context, cmd.id);
                    return DX_OK;
                case DDI_ID_MATERIAL_SHADER:
                    IDxShaderDestroy(context, cmd.id);
                    return DX_OK;
                case DDI_ID_TEXTURE:
                    IDxTextureDestroyId(context, cmd.id);
                    return DX_OK;
                case DDI_ID_PERF_GRAPH:
                    DxPerfDestroyGraph(context, cmd.id);
                    return DX_OK;
                default:
                    ASSERT_TEXT(false, "No valid case for switch variable 'cmd.type'");
                    return DX_OK;
            }
        }
        // An unlisted type is passed over with DX_OK and no assert, whereas an unlisted id kind
        // above asserts.
        default:
            return DX_OK;
    }
}

void DxLaterTeardown(DxContext* context, bool destroy) {
    DxTargetRelease(context);
    IDxTextureReleaseAll(context, destroy);
    // Shaders go only on a full destroy; targets, declarations and buffers are released whatever
    // the flag says.
    if (destroy)
        IDxShaderDestroyAll(context);
    DxFvfReleaseDeclarations(context);
    DxBufferFreeAll(context);
    // Cleared on both paths, so neither pointer can outlast a shader destroyed above.
    context->currentVertexShader = nullptr;
    context->currentPixelShader = nullptr;
}

void DxLaterAfterReset(DxContext* context) {
    IDxTextureRestoreAll(context);
    IDxShaderResetStates(context);
    DxBatchResetSelected(context);
}

// The estimate matters to the texture budget alone.
void DxLaterFrameUpkeep(DxContext* context, uint64_t estimate) {
    DxTargetFrameEnd(context);
    IDxTextureManageBudget(context, estimate);
    DxBufferFrameUpkeep(context);
}

void DxLaterReleaseShaders(DxContext* context) {
    IDxShaderDestroyAll(context);
}

// Shader objects are built again at their next use; the shared program
// cache they draw from, which the release took with them, is made again now.
void DxLaterRebuildShaders(DxContext* context) {
    IDxShaderMakeCache(context);
}
