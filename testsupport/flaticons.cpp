// Flat one-colour icons and their art list (flaticons.h).
#include "testsupport/flaticons.h"

#include <cstdio>

namespace vhtest {

// The folder must already exist, since opening a file does not create it. An icon whose file
// cannot be opened is left out of art.txt while the rest are still written; the result is then
// false.
bool WriteFlatIcons(const std::wstring& folder, const std::vector<std::pair<uint32_t, uint32_t>>& icons) {
    FILE* list = _wfopen((folder + L"\\art.txt").c_str(), L"w");
    if (!list)
        return false;
    bool written = true;
    for (const auto& icon : icons) {
        std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 32, 8};
        for (int i = 0; i < 64 * 64; ++i) {
            // Lowest byte first: ARGB 0xFF102030 is stored as 30 20 10 FF, the blue, green, red,
            // alpha order of TGA pixels.
            tga.push_back((uint8_t)icon.second);
            tga.push_back((uint8_t)(icon.second >> 8));
            tga.push_back((uint8_t)(icon.second >> 16));
            tga.push_back((uint8_t)(icon.second >> 24));
        }
        const std::string name = std::to_string(icon.first) + ".tga";
        FILE* f = _wfopen((folder + L"\\" + std::wstring(name.begin(), name.end())).c_str(), L"wb");
        if (!f) {
            written = false;
            continue;
        }
        // fwrite stands first so that an earlier failure does not skip this icon's write.
        written = fwrite(tga.data(), 1, tga.size(), f) == tga.size() && written;
        fclose(f);
        fprintf(list, "%u %s\n", icon.first, name.c_str());
    }
    fclose(list);
    return written;
}

}  // namespace vhtest
