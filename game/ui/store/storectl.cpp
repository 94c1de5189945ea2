// The store's shared controls: button art and cells, the product flight's
// path and the text fields' filter.
#include "game/ui/store/storectl.h"

#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/gr/grtexmod.h"

// Stateless helpers for the store's controls. A button's styles become a list number, which
// indexes this table and tells StoreButtonArtLeft the side of the art, while styles and mouse
// state together pick the cell. The rest computes the flying picture's rectangle from its
// progress, filters typed characters and builds a picture's material.
const uint32_t s_storeButtonArt[STORE_BUTTON_LISTS] = {200541, 200542, 200543, 200544, 200547};

// The order of the tests settles mixed styles: 0x6000 has both BACK and NEXT and gives 2.
uint32_t StoreButtonArtList(uint32_t styles) {
    if (styles & STORE_BUTTON_STYLE_WIDE)
        return 0;
    if (styles & STORE_BUTTON_STYLE_LARGE)
        return 4;
    if (styles & STORE_BUTTON_STYLE_NEXT)
        return 2;
    if (styles & STORE_BUTTON_STYLE_BACK)
        return 1;
    if (styles & STORE_BUTTON_STYLE_OTHER)
        return 3;
    return 0;
}

// Hover is tested before pressed, so a pressed button under the mouse shows the hover cell. The
// glow cell is not chosen here.
uint32_t StoreButtonCell(uint32_t styles, bool enabled, bool hovered, bool pressed) {
    if (!enabled)
        return STORE_BUTTON_CELL_NORMAL;
    if (hovered)
        return STORE_BUTTON_CELL_HOVER;
    if (pressed && (styles & (STORE_BUTTON_STYLE_WIDE | STORE_BUTTON_STYLE_LARGE)))
        return STORE_BUTTON_CELL_PRESSED;
    return STORE_BUTTON_CELL_NORMAL;
}

bool StoreButtonArtLeft(uint32_t list) {
    ASSERT(list < STORE_BUTTON_LISTS);
    return list == 0 || list == 4;
}

// With start (100, 50), size 80 by 60, end (400, 300) and endSize 20, v = 0.5 gives size 50 by 40
// at x = 250 - 40 = 210, y = 175. At v = 0 and v = 1 the cosine is 1, so x lies half a start width
// right of startX or endX.
void StoreFlightRect(const StoreFlightParam& flight, float v, float out[4]) {
    const float turn = 6.2831855f * v;
    const float width = flight.startWidth + (flight.endSize - flight.startWidth) * v;
    const float height = flight.startHeight + (flight.endSize - flight.startHeight) * v;
    const float x = flight.startX + (flight.endX - flight.startX) * v + flight.startWidth * 0.5f * std::cos(turn);
    const float y = flight.startY + (flight.endY - flight.startY) * v + flight.startHeight * 0.5f * std::sin(turn);
    out[0] = x;
    out[1] = y;
    out[2] = x + width;
    out[3] = y + height;
}

int StoreQuantityFilterProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CHAR && param) {
        const uint32_t ch = static_cast<const FrameMsgKey*>(param)->key;
        // Returning 1 here skips FrameDefProc, which gets everything else.
        if (ch == L'<' || ch == L'>')
            return 1;
    }
    return FrameDefProc(hdr, param, out);
}

HGrMaterial StoreCreatePictureMaterial(uint32_t fileId, const float* adjust) {
    wchar_t path[3];
    if (!fileId || !FileIdToPath(fileId, path))
        return nullptr;
    // Bit 0x40 is added only when the colours are adjusted below.
    const HGrTexture texture = GrTextureCreateFromFile(path, adjust ? 0x70u : 0x30u);
    if (!texture)
        return nullptr;
    if (adjust)
        GrTextureAdjustColor(texture, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
    const uint32_t op = 7;
    const uint32_t layerFlags = 0x12;
    // 0x3E0 is the flags value of every store material; the sort order must
    // stay below 17, and 0 lets the layer choose it.
    const HGrMaterial material = GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, 0x3E0, 0);
    // Closed even if no material was created; the caller receives only the material.
    HandleClose(texture);
    return material;
}
