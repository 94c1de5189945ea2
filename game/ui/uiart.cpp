// Shared UI art.
#include "game/ui/uiart.h"

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "game/ui/uiart_int.h"

namespace {

constexpr uint32_t FILE_HIGHLIGHTED = 122679;
constexpr uint32_t FILE_SELECTED = 122681;
constexpr uint32_t FILE_SELECTED_HIGHLIGHTED = 122683;
constexpr uint32_t FILE_BANNER = 164426;
constexpr FrameDims BORDER_CELL = {16, 16};
constexpr FrameDims BANNER_DIMS = {256, 64};
constexpr float BANNER_HEIGHT = 64.0f;
constexpr float BORDER_GROWTH = 2.0f;
constexpr uint32_t ART_MATERIAL = 7;
constexpr uint32_t BANNER_STAGE_FLAGS = 18;

}  // namespace

uint32_t IUiArtSelectionFrame(const FrameRect& rect, bool selected, bool highlighted,
                              FrameRect* grown) {
    ASSERT(grown);
    if (!selected && !highlighted)
        return 0;
    *grown = {rect.x0 - BORDER_GROWTH, rect.y0 - BORDER_GROWTH, rect.x1 + BORDER_GROWTH,
              rect.y1 + BORDER_GROWTH};
    if (selected)
        return highlighted ? FILE_SELECTED_HIGHLIGHTED : FILE_SELECTED;
    return FILE_HIGHLIGHTED;
}

int UiArtAddSelectionFrame(uint32_t frameId, const FrameRect& rect, uint32_t layer, bool selected,
                           bool highlighted, HGrModel* outModel) {
    FrameRect grown = {};
    const uint32_t fileId = IUiArtSelectionFrame(rect, selected, highlighted, &grown);
    if (!fileId)
        return 0;
    wchar_t path[3];
    FileIdToPath(fileId, path);
    FrameAddArtNineSliceThirds(frameId, grown, path, BORDER_CELL, ART_MATERIAL, 0, layer, outModel);
    return 1;
}

void UiArtAddBanner(uint32_t frameId, float width, uint32_t layer) {
    wchar_t path[3];
    FileIdToPath(FILE_BANNER, path);
    const FramePoint texSize = {static_cast<float>(BANNER_DIMS.width),
                                static_cast<float>(BANNER_DIMS.height)};
    FrameAddArt(frameId, FrameRect{0, 0, width, BANNER_HEIGHT}, path, BANNER_DIMS, FramePoint{0, 0},
                texSize, ART_MATERIAL, BANNER_STAGE_FLAGS, layer, nullptr);
}
