// The parts of the back end that come later (buffers, draw batches, vertex
// formats, render targets, clip planes, haze, cursor, read-back, lights,
// textures, shaders, the performance display) as the smallest stand-ins:
// their records are accepted and nothing is drawn; the requests that need
// them to answer (copy and read-back of the frame, render targets) report
// that the device cannot do it. Their modules replace this file.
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
        case DDI_CMD_DESTROY_ID: {
            const auto cmd = DdiCmdRead<DdiCmdDestroyId>(record);
            switch (cmd.idType) {
                case DDI_ID_GEOSET:
                case DDI_ID_PERF_GRAPH:
                case DDI_ID_MATERIAL_SHADER:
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

void DxLaterTeardown(DxContext*, bool) {}
void DxLaterAfterReset(DxContext*) {}
void DxLaterFrameUpkeep(DxContext*, uint32_t) {}
void DxLaterReleaseShaders(DxContext*) {}
void DxLaterRebuildShaders(DxContext*) {}
void DxLaterApplyClipPlanes(DxContext*) {}
void DxLaterRebuildCursor(DxContext*) {}
void DxLaterApplyViewport(DxContext*) {}
void DxLaterTextureOption(DxContext*, uint32_t) {}
