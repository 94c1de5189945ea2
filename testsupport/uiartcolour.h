// The colour of a cell of the placeholder UI art, as tools/content/make_ui_art.py's
// ui_art_color gives it: cell 0-8 of a nine-slice (row-major from the
// top-left of the sheet), the cell of an image list, or 0 for a whole quad.
// The pixel tests that read that art back compare with it.
#pragma once

#include <cstdint>

namespace vhtest {

// Opaque ARGB (0xff in alpha); channels stay in 0x20..0xDF.
inline uint32_t UiArtColour(uint32_t art, uint32_t cell) {
    const uint32_t key = (uint32_t)((uint64_t)art * 2654435761u + (uint64_t)(cell + 1) * 40503u);
    const uint32_t r = 0x20 + key % 0xC0;
    const uint32_t g = 0x20 + (key >> 8) % 0xC0;
    const uint32_t b = 0x20 + (key >> 16) % 0xC0;
    return 0xff000000u | r << 16 | g << 8 | b;
}

}  // namespace vhtest
